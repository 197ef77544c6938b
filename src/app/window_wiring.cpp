/*
 * Plugs the window and display implementations into the function-pointer hooks that lower layers
 * call, such as connections opening status windows, record requests to open or close windows, line
 * cutting, echo and output printing, and nick-list colours. It also runs each part's install and
 * register calls. Each wiring function is independent, and the caller decides their order.
 */
#include "app/window_wiring.h"

#include "app/child_window.h"
#include "app/mdi_client.h"
#include "app/window_open.h"
#include "display/ansi.h"
#include "display/flashing.h"
#include "display/fonts.h"
#include "display/highlight.h"
#include "display/line_marker.h"
#include "display/logging.h"
#include "display/nick_colours.h"
#include "display/print_requests.h"
#include "display/printed_lines.h"
#include "display/text_area.h"
#include "display/text_marking.h"
#include "irc/link/connections.h"
#include "irc/link/outgoing_charset.h"
#include "irc/numerics/replies.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/window_requests.h"
#include "script/exec/script_hooks.h"

void app_wire_windows()
{
    conn_status_window_open = win_open_status_window;
    win_connections_install();
    child_window_install();
    mdi_client_install();
    win_request_open = win_open;
    win_request_message_window = win_open_message_window;
    win_request_close = win_close_request;
    // The printed-lines part is installed before line cutting is pointed at its width and cut
    // functions.
    printed_lines_install();
    line_cut_hooks.area_width = printed_line_width;
    line_cut_hooks.cut = printed_line_cut;
}

// Lines sent to a target that has no window get their font, and so their charset, from this
// lookup.
void app_wire_fonts() { outgoing_target_font = font_of_target; }

void app_wire_text_area()
{
    logging_install();
    script_echo_line = text_area_script_echo;
    output_print = text_area_output_print;
}

void app_wire_text_work()
{
    textsel_install();
    highlight_install();
    // Printing asks the highlight code whether a line matches before the colour and flashing parts
    // are installed.
    print_hooks.highlight_match = highlight_print_match;
    flash_install();
    marker_install();
    nick_colours_install();
    nicklist_colour_hook = cnick_colour_for;
    cnick_register();
    cnick_install();
    ansi_register();
    highlight_register();
    nicklist_saved_entry_hook = reply_names_saved_entry;
}
