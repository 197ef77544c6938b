// Opening and closing windows by type.
#include "app/window_open.h"
#include "display/edit_control.h"
#include "display/window_kinds.h"
#include "display/window_queries.h"
#include "core/main_settings.h"

#include <QFontMetrics>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/child_window.h"
#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/startup.h"
#include "core/encodings.h"
#include "core/hash_table.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "app/frame_layout.h"
#include "app/window_options.h"
#include "display/backgrounds.h"
#include "display/editbox.h"
#include "display/fonts.h"
#include "display/logging.h"
#include "display/nick_list.h"
#include "display/text_area.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/link/close.h"
#include "irc/lists/address_list.h"
#include "irc/services/finger.h"
#include "irc/link/send_queue.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

// Shared creation parameters of the window being made: win_open resets them to their defaults
// before each open, then apply_placement and the creators below fill them before calling
// make_frame.
WinCreateParams win_create_params;
// One-shot flag: win_open_query and win_open_transfer open minimised when it is set and reset it
// to 0; win_open_message_window sets it around its own win_open call.
int win_next_query_minimised = 0;
// One-shot flag read and cleared by win_open_query; while set, OPT_MINIMISE_QUERIES does not
// minimise the new private or messages query.
int win_next_query_shown = 0;
// One-shot flag read by the query, transfer and list creators; win_open_transfer clears it even
// when it was not used.
int win_next_open_inactive = 0;
// -1 leaves the in-MDI choice to placement and options; 0 or 1 makes choose_mdi return that value
// for every creator.
int win_switch_target = -1;
// Filled before a custom window opens; win_open_custom copies it into the record, so the global
// can be reused afterwards.
CustomWindowRequest win_custom_request;
Signal<void(WindowRecord* rec)> win_drop_target_wanted;
// Fired by win_close after the per-type steps and before the record is freed; a listener may free
// the record, so win_close checks win_is_record after it.
Signal<void(WindowRecord* rec)> win_closing;
// Asked by fire_close_event with the pass (1 before, 0 normal); when any listener returns true,
// that pass fires no CLOSE event.
Signal<bool(WindowRecord* rec, int pre)> win_close_event_due;

// Gives the in-MDI flag a new window starts with, read from the option of its type, where 1 means
// inside the MDI client; DCC chat and fserve queries have their own options, and custom or
// unlisted types get 1.
int win_in_mdi_default(int type, int subtype)
{
    switch (type) {
    case kWinStatus:
        return opt(OPT_MDI_STATUS);
    case kWinChannel:
        return opt(OPT_MDI_CHANNEL);
    case kWinQuery:
        if (subtype == kQueryDccChat)
            return opt(OPT_MDI_CHAT);
        if (subtype == kQueryFserve)
            return opt(OPT_MDI_FSERVE);
        return opt(OPT_MDI_QUERY);
    case kWinTransfer:
        return opt(OPT_MDI_TRANSFER);
    case kWinFinger:
        return opt(OPT_MDI_FINGER);
    case kWinNotify:
        return opt(OPT_MDI_NOTIFY);
    case kWinUrls:
        return opt(OPT_MDI_URLS);
    case kWinChanList:
        return opt(OPT_MDI_CHANLIST);
    case kWinLinks:
        return opt(OPT_MDI_LINKS);
    // Custom windows and unknown types fall through to here.
    default:
        return 1;
    }
}

namespace {

// Re-entry guard of win_open, and the close-all state.
bool open_running = false;
// Raised by win_close_all and around closes in win_repoint_connection; program_exiting reports it,
// so win_close then skips its refusals and the channel PART.
bool closing_all = false;

// The steps of a window's kind: what it lets go of when the window closes,
// and whether what it holds survived a close event.
void free_kind(WindowRecord* rec)
{
    // A window with no kind, or a kind without a free step, releases nothing here.
    if (const WindowKind* kind = win_kind_of(rec); kind && kind->free)
        kind->free(rec);
}

// Reports 1 when there is no kind or it has no still_live step, so the close goes ahead by
// default.
int kind_still_live(WindowRecord* rec)
{
    const WindowKind* kind = win_kind_of(rec);
    return kind && kind->still_live ? kind->still_live(rec) : 1;
}

// Falls back to the current connection when the given one is not live; prints nothing when neither
// is live or the connection has no status window.
void print_error_6133(Connection* conn)
{
    if (!conn_is_live(conn))
        conn = conn_current();
    if (!conn_is_live(conn))
        return;
    QWidget* status = conn->status_window.data();
    if (status)
        text_area_info_line(status, text_load_string(6133));
}


// found stays 0 and the coordinates stay kUnsetCoord until a saved entry is loaded; in_mdi starts
// at 1.
struct Placement {
    int found = 0;
    int left = kUnsetCoord, width = kUnsetCoord, top = kUnsetCoord, height = kUnsetCoord;
    int state = 0, in_mdi = 1, on_top = 0;
};

// An empty key returns a not-found Placement without asking win_load_position.
Placement load_key(WindowRecord* rec, const std::string& key)
{
    Placement p;
    if (key.empty())
        return p;
    // The locals start at the same values as the Placement defaults, with mdi at 1.
    int left = 0, width = 0, top = 0, height = 0, state = 0, mdi = 1, top_flag = 0;
    if (win_load_position(rec->hwnd.get(), key, &left, &width, &top, &height, &state, &mdi, &top_flag,
                          rec->conn)) {
        p.found = 1;
        p.left = left;
        p.width = width;
        p.top = top;
        p.height = height;
        p.state = state;
        p.in_mdi = mdi;
        p.on_top = top_flag;
    }
    return p;
}

// Applies a full placement (from the first key of `full` that exists) or a
// size-only key; returns the in-MDI flag to use.
int apply_placement(WindowRecord* rec, const std::vector<std::string>& full,
                    const std::string& size_only)
{
    WinCreateParams& p = win_create_params;
    // The option default is used when no full key is found or when the found key holds only a
    // size.
    int mdi = win_in_mdi_default(rec->type, rec->subtype);
    // Keys are tried in order and the first one found wins: for channel "#a" the keys are {"#a",
    // "wdchannel"}, so "#a" is used when it was saved, else "wdchannel".
    for (const std::string& key : full) {
        Placement pl = load_key(rec, key);
        if (!pl.found)
            continue;
        p.width = pl.width;
        p.height = pl.height;
        // A found entry with both left and top unset gives only a size: width and height are
        // taken, later keys are not tried and the option default is returned.
        if (pl.left == kUnsetCoord && pl.top == kUnsetCoord)
            return mdi;
        p.x = pl.left;
        p.y = pl.top;
        // State 1 opens minimised and 2 maximised; any other state opens normally.
        if (pl.state == 1)
            p.open_minimised = 1;
        else if (pl.state == 2)
            p.open_maximised = 1;
        p.on_top = pl.on_top;
        // A full placement carries its own in-MDI flag, which replaces the option default.
        return pl.in_mdi;
    }
    // Reached only when no full key was found; an empty size_only key loads nothing and leaves the
    // size as it was.
    Placement pl = load_key(rec, size_only);
    if (pl.found) {
        p.width = pl.width;
        p.height = pl.height;
    }
    return mdi;
}

// Clears rec->hwnd before the widget goes, so the record no longer points at it; the record itself
// is kept and win_open frees it. Without a widget nothing else happens.
void destroy_window(WindowRecord* rec)
{
    QWidget* hwnd = rec->hwnd.get();
    rec->hwnd = nullptr;
    if (!hwnd)
        return;
    // The container is hidden at once, and deleteLater leaves the deletion to the event loop.
    QWidget* frame = win_container(hwnd);
    frame->hide();
    frame->deleteLater();
}

// The steps every creator ends with.
QWidget* finish(WindowRecord* rec, int* opened)
{
    // The window's kind makes what it draws with; a kind that cannot fails
    // the window.
    if (const WindowKind* kind = win_kind_of(rec); kind && kind->make && !kind->make(rec)) {
        // A kind whose make step fails loses the frame; the null return makes win_open free the
        // record.
        destroy_window(rec);
        return nullptr;
    }
    QWidget* hwnd = rec->hwnd.get();
    // opened is set only once every creation step has succeeded.
    if (opened)
        *opened = 1;
    // The list order is updated, then the layout is done without a repaint, then the window is
    // shown and its opening logged.
    win_list_change(kWinListOrder);
    win_layout(hwnd, kLayoutNoRepaint);
    win_show_new(rec, 1);
    log_window_open(rec);
    return hwnd;
}

// Makes the frame and the border style; the caller adds the controls.
QWidget* make_frame(WindowRecord* rec, int in_mdi, const char* class_name)
{
    // The class name goes into the shared parameters before the frame is made.
    win_create_params.class_name = class_name;
    // The font first, so that the controls are made with it.
    font_ensure_window(rec);
    // When no frame is made there is nothing to destroy, so the creators just return null.
    QWidget* hwnd = win_create_frame(rec, in_mdi);
    if (!hwnd)
        return nullptr;
    // The border style is read only once the frame exists.
    rec->border_style = win_border_style(rec);
    win_apply_options(rec);
    return hwnd;
}

// Any mode outside 0 to 2 becomes 0, so an option of 5 gives 0.
int editbox_mode_option()
{
    int mode = opt(OPT_EDITBOX_LINES);
    if (mode < 0 || mode > 2)
        mode = 0;
    return mode;
}

// Any split outside 10 to 90 becomes 70: 5 gives 70, and so does 95.
int editbox_split_option()
{
    int split = opt(OPT_EDITBOX_SPLIT);
    if (split < 10 || split > 90)
        split = 70;
    return split;
}

// The side list's pixel width for a width in characters.
int side_width_for(WindowRecord* rec, int chars)
{
    // Zero or negative widths give 0 pixels.
    if (chars <= 0)
        return 0;
    std::string sample;
    for (int i = 0; i < chars && i < 1023; ++i)
        sample += (i % 2) ? 'I' : 'W';
    QWidget* w = rec->hwnd.get();
    // The record's own font is used when one is set, else the widget's font.
    QFontMetrics fm = rec->font ? QFontMetrics(*rec->font) : w->fontMetrics();
    // Three pixels are added to the measured text width.
    return fm.horizontalAdvance(QString::fromLatin1(sample.c_str())) + 3;
}

// A live status window other than the record being closed.
bool is_status_window_of_other(WindowRecord* r, WindowRecord* self)
{
    return r != self && r->type == kWinStatus && r->hwnd.get();
}

// Counts every status window that still has a widget, the one being closed included.
int status_window_count()
{
    int n = 0;
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (r->type == kWinStatus && r->hwnd.get())
            ++n;
    }
    return n;
}

// A close-all, or an exit under way, counts as exiting.
int program_exiting()
{
    if (closing_all)
        return 1;
    return app_exit_under_way();
}

// The CLOSE event is fired only while OPT_REMOTE_EVENTS is set; win_fire_close_event runs both
// passes.
void fire_close(WindowRecord* rec)
{
    if (opt(OPT_REMOTE_EVENTS))
        win_fire_close_event(rec->hwnd.get());
}

// CLOSE for the window: the before pass ("^" lines) or the normal pass.
void fire_close_event(WindowRecord* rec, int pre)
{
    // A listener that takes the pass stops the normal firing.
    if (win_close_event_due.any(rec, pre ? 1 : 0))
        return;
    // The event runs on the window's connection when it is live, else on the current one.
    Connection* conn = conn_is_live(rec->conn) ? rec->conn : conn_current();
    event_fire(conn, rec->hwnd.get(), nullptr, "CLOSE", kEvClose, pre ? 1 : 0, nullptr, nullptr);
}

}  // namespace

// Set to 1 by win_close_request around its frame close and then restored.
int win_closing_by_program = 0;

// An empty result marks a type and subtype that cannot be opened, and win_open refuses such
// requests; transfers accept subtypes 1 and 2 only, custom windows 0 to 2.
std::string win_class_name(int type, int subtype)
{
    switch (type) {
    case kWinStatus:
        return "Kest_Status";
    case kWinChannel:
        return "Kest_Channel";
    case kWinQuery:
        switch (subtype) {
        case kQueryPrivate:
        case kQueryMessages:
            return "Kest_Query";
        case kQueryDccChat:
            return "Kest_Chat";
        case kQueryFserve:
            return "Kest_Fserve";
        default:
            return "";
        }
    case kWinTransfer:
        return subtype == 1 ? "Kest_Send" : subtype == 2 ? "Kest_Get" : "";
    case kWinChanList:
        return "Kest_ChanList";
    case kWinFinger:
        return "Kest_Finger";
    case kWinUrls:
        return "Kest_Urls";
    case kWinNotify:
        return "Kest_Notify";
    case kWinLinks:
        return "Kest_Links";
    case kWinCustom:
        return subtype >= 0 && subtype <= 2 ? "Kest_Custom" : "";
    default:
        return "";
    }
}

// Icon index for each type and subtype; transfer subtype 2 gets 9 and every other transfer subtype
// 8; unknown types get 0.
int win_class_icon(int type, int subtype)
{
    switch (type) {
    case kWinStatus:
        return 4;
    case kWinChannel:
        return 5;
    case kWinQuery:
        if (subtype == kQueryDccChat)
            return 10;
        if (subtype == kQueryFserve)
            return 11;
        return 6;
    case kWinTransfer:
        return subtype == 2 ? 9 : 8;
    case kWinChanList:
        return 7;
    case kWinFinger:
        return 12;
    case kWinUrls:
        return 13;
    case kWinNotify:
        return 14;
    case kWinLinks:
        return 15;
    case kWinCustom:
        return 17;
    default:
        return 0;
    }
}

// Checks the request, makes a record, hands it to the creator of its type and either finishes the
// window or frees the record again and prints text 6133.
QWidget* win_open(const WindowOpenRequest& request)
{
    // opened reads 0 on every early return.
    if (request.opened)
        *request.opened = 0;
    // A nested open returns null at once, without the message.
    if (open_running)
        return nullptr;
    // A dead connection or an unsupported type and subtype is refused before any record is made.
    if (!conn_is_live(request.conn) || win_class_name(request.type, request.subtype).empty()) {
        print_error_6133(request.conn);
        return nullptr;
    }
    open_running = true;
    WindowRecord* rec = win_record_new(1);
    if (!rec) {
        open_running = false;
        print_error_6133(request.conn);
        return nullptr;
    }
    // The name is cut to kMediumText characters.
    rec->name = request.name.size() > kMediumText ? request.name.substr(0, kMediumText) : request.name;
    rec->open_flags = request.flags;
    rec->type = request.type;
    rec->subtype = request.subtype;
    rec->conn = request.conn;
    rec->editbox_split = editbox_split_option();
    if (frame_hidden_asked.any() && win_list)
        win_list->shown = 0;

    // Fresh creation parameters.
    win_create_params = WinCreateParams{};
    win_create_params.title = rec->name;

    QWidget* hwnd = nullptr;
    // The creators ignore this argument; each works out its own in-MDI flag through choose_mdi.
    int in_mdi = 1;
    int* opened = request.opened;
    switch (rec->type) {
    case kWinStatus:
        hwnd = win_open_status(rec, in_mdi, opened);
        break;
    case kWinChannel:
        hwnd = win_open_channel(rec, in_mdi, opened);
        break;
    case kWinQuery:
        hwnd = win_open_query(rec, in_mdi, opened);
        break;
    case kWinTransfer:
        hwnd = win_open_transfer(rec, in_mdi, opened);
        break;
    case kWinChanList:
        hwnd = win_open_chanlist(rec, in_mdi, opened);
        break;
    case kWinFinger:
        hwnd = win_open_finger(rec, in_mdi, opened);
        break;
    case kWinUrls:
        hwnd = win_open_urls(rec, in_mdi, opened);
        break;
    case kWinNotify:
        hwnd = win_open_notify(rec, in_mdi, opened);
        break;
    case kWinLinks:
        hwnd = win_open_links(rec, in_mdi, opened);
        break;
    case kWinCustom:
        hwnd = win_open_custom(rec, in_mdi, opened);
        break;
    default:
        break;
    }

    // Success needs the record to be registered still and to hold the widget that was returned.
    if (hwnd && win_is_record(rec) && rec->hwnd.get() == hwnd) {
        // The new window becomes the active one only when no window is active.
        if (!win_active.get())
            win_active = hwnd;
        win_set_status_icon(rec);
        win_list_change(kWinListLook);
        win_list_change(kWinListTree, nullptr, 2);
        hwnd->update();
        open_running = false;
        return hwnd;
    }
    // On failure, destroy_window does nothing when the creator already cleared the widget, and a
    // record no longer registered is left alone.
    if (win_is_record(rec)) {
        destroy_window(rec);
        win_record_free(rec);
    }
    // finish may have set opened before a later check failed, so it is reset here.
    if (request.opened)
        *request.opened = 0;
    open_running = false;
    print_error_6133(request.conn);
    return nullptr;
}

// The in-MDI flag of a creator: the switch target while a window moves,
// else the placement's.
static int choose_mdi(int placement_mdi)
{
    // A switch target of 0 or 1 wins over everything else, compact mode included.
    if (win_switch_target == 0 || win_switch_target == 1)
        return win_switch_target;
    // Compact mode shows no MDI client: windows open on the desktop.
    if (main_settings.compact_mode)
        return 0;
    return placement_mdi;
}

// Takes its full placement from "status" and its size from "wstatus".
QWidget* win_open_status(WindowRecord* rec, int, int* opened)
{
    WinCreateParams& p = win_create_params;
    p.title = "Status";
    int mdi = choose_mdi(apply_placement(rec, {"status"}, "wstatus"));
    // One-shot flag of the connection module, cleared once it is used.
    if (conn_next_status_minimised) {
        p.open_minimised = 1;
        conn_next_status_minimised = 0;
    }
    rec->editbox_mode = editbox_mode_option();
    if (!make_frame(rec, mdi, "Kest_Status"))
        return nullptr;
    // The text area comes before the edit box; when either fails the frame is destroyed and
    // win_open frees the record.
    if (!win_create_text_area(rec) || !win_create_editbox(rec, 1)) {
        destroy_window(rec);
        return nullptr;
    }
    return finish(rec, opened);
}

QWidget* win_open_channel(WindowRecord* rec, int, int* opened)
{
    WinCreateParams& p = win_create_params;
    // Tries the channel's own name, then "wdchannel"; the size-only key is "wchannel".
    int mdi = choose_mdi(apply_placement(rec, {rec->name, "wdchannel"}, "wchannel"));
    Connection* conn = rec->conn;
    if (conn_is_live(conn)) {
        // The connection can ask for one channel to open minimised; the name is matched without
        // case and cleared once used.
        if (!conn->open_minimised_channel.empty() &&
            text_equal_nocase(conn->open_minimised_channel, rec->name)) {
            p.open_minimised = 1;
            conn->open_minimised_channel.clear();
        }
        // Pending join flags: 1 opens minimised, 2 maximised.
        int flags = conn_take_pending_join_flags(rec->name, conn);
        if (flags == 1)
            p.open_minimised = 1;
        else if (flags == 2)
            p.open_maximised = 1;
    }
    // Default width of the side list in characters, used when the settings give no pixel width.
    rec->side_list_chars = 11;
    // The nick list finds its members through the table's key index; the
    // chains are never walked, so one bucket holds them all.
    hash_init(&rec->nick_hash, 1);
    // A failed table leaves size at 0, and the return comes before any frame is made.
    if (rec->nick_hash.size == 0)
        return nullptr;
    rec->editbox_mode = editbox_mode_option();
    if (!make_frame(rec, mdi, "Kest_Channel"))
        return nullptr;
    if (!win_create_text_area(rec)) {
        destroy_window(rec);
        return nullptr;
    }
    // Edit box settings are loaded after the text area and before the edit box is made.
    editbox_load_settings(rec);
    if (!win_create_editbox(rec, 1) || !win_create_listbox(rec, 2)) {
        destroy_window(rec);
        return nullptr;
    }
    nicklist_load_settings(rec);
    // A width from the settings is kept; otherwise 11 characters give the pixel width of
    // "WIWIWIWIWIW" plus 3.
    if (rec->side_list_width <= 0)
        rec->side_list_width = side_width_for(rec, rec->side_list_chars);
    // Nick list place 2 starts with the side list hidden.
    if (rec->nicklist_place == 2)
        rec->side_list_hidden = 1;
    return finish(rec, opened);
}

QWidget* win_open_query(WindowRecord* rec, int, int* opened)
{
    WinCreateParams& p = win_create_params;
    int mdi = 1;
    // Each subtype has its own key list; an unknown subtype returns null before any frame is made.
    switch (rec->subtype) {
    case kQueryPrivate:
        mdi = apply_placement(rec, {rec->name, "wdquery"}, "wquery");
        break;
    case kQueryMessages:
        mdi = apply_placement(rec, {"wmessage", "wdquery"}, "wquery");
        break;
    case kQueryDccChat:
        mdi = apply_placement(rec, {rec->name, "wdquery"}, "wchat");
        break;
    case kQueryFserve:
        mdi = apply_placement(rec, {rec->name, "wdquery"}, "wserv");
        break;
    default:
        return nullptr;
    }
    mdi = choose_mdi(mdi);
    if (win_next_query_minimised) {
        p.open_minimised = 1;
        win_next_query_minimised = 0;
    }
    if (win_next_open_inactive) {
        p.open_inactive = 1;
        win_next_open_inactive = 0;
    }
    // New queries follow their option unless the user asked for this one.
    const int asked = win_next_query_shown;
    win_next_query_shown = 0;
    if ((rec->subtype == kQueryPrivate || rec->subtype == kQueryMessages) && opt(OPT_MINIMISE_QUERIES) &&
        !asked)
        p.open_minimised = 1;
    if (rec->subtype == kQueryMessages) {
        p.title = "Messages";
        // This text is later put into the messages window's edit box.
        rec->command_text = "/msg ";
    }
    // The kind's opening step runs before the frame is made.
    if (const WindowKind* kind = win_kind_of(rec); kind && kind->opening)
        kind->opening(rec);
    rec->editbox_mode = editbox_mode_option();
    // Matches the names win_class_name gives for each query subtype.
    const char* cls = rec->subtype == kQueryDccChat ? "Kest_Chat"
                      : rec->subtype == kQueryFserve ? "Kest_Fserve" : "Kest_Query";
    if (!make_frame(rec, mdi, cls))
        return nullptr;
    if (!win_create_text_area(rec) || !win_create_editbox(rec, 1)) {
        destroy_window(rec);
        return nullptr;
    }
    QWidget* hwnd = finish(rec, opened);
    if (!hwnd)
        return nullptr;
    // Only the messages window gets the later edit boxes and the prefilled "/msg ", after finish
    // has shown it.
    if (rec->subtype == kQueryMessages)
        win_make_later_editboxes(rec);
    if (rec->subtype == kQueryMessages && rec->editbox.get()) {
        edit_set_text(rec->editbox.get(), rec->command_text);
    }
    return hwnd;
}

QWidget* win_open_transfer(WindowRecord* rec, int, int* opened)
{
    WinCreateParams& p = win_create_params;
    // Only subtypes 1 and 2 are opened; anything else returns null before any placement is loaded.
    if (rec->subtype != 1 && rec->subtype != 2)
        return nullptr;
    // Transfer windows have one full key and no size-only key.
    int mdi = choose_mdi(apply_placement(rec, {rec->subtype == 1 ? "wdccs" : "wdccg"}, ""));
    // Nonzero open flags on the request also open a transfer minimised; the one-shot is cleared
    // here.
    if (win_next_query_minimised || rec->open_flags) {
        p.open_minimised = 1;
        win_next_query_minimised = 0;
    }
    // The inactive flag is cleared whether or not it was used.
    if (rec->quiet_minimise || win_next_open_inactive)
        p.open_inactive = 1;
    win_next_open_inactive = 0;
    if (!make_frame(rec, mdi, rec->subtype == 1 ? "Kest_Send" : "Kest_Get"))
        return nullptr;
    QWidget* hwnd = finish(rec, opened);
    if (!hwnd)
        return nullptr;
    // A frame that is minimised or hidden is moved to the bottom of the stacking order.
    QWidget* frame = win_container(hwnd);
    if (frame->isMinimized() || !frame->isVisible())
        frame->lower();
    return hwnd;
}

// List windows: a list box only.
static QWidget* open_list_window(WindowRecord* rec, int* opened, const char* key,
                                 const char* cls, int shared)
{
    // One full key and no size-only key.
    int mdi = choose_mdi(apply_placement(rec, {key}, ""));
    // The URL and notify windows pass shared as 1 and are marked shared and as following the
    // active window.
    if (shared) {
        rec->shared = 1;
        rec->follows_active = 1;
    }
    if (win_next_open_inactive) {
        win_create_params.open_inactive = 1;
        win_next_open_inactive = 0;
    }
    // The connection's links mode: 1 opens minimised, 2 maximised.
    if (rec->type == kWinLinks && conn_is_live(rec->conn)) {
        if (rec->conn->links_open_mode == 1)
            win_create_params.open_minimised = 1;
        else if (rec->conn->links_open_mode == 2)
            win_create_params.open_maximised = 1;
    }
    if (!make_frame(rec, mdi, cls))
        return nullptr;
    // URL, notify and links windows get list style 2, the channel list style 0.
    int style = (rec->type == kWinUrls || rec->type == kWinNotify || rec->type == kWinLinks) ? 2 : 0;
    if (!win_create_listbox(rec, style)) {
        destroy_window(rec);
        return nullptr;
    }
    return finish(rec, opened);
}

QWidget* win_open_chanlist(WindowRecord* rec, int, int* opened)
{
    return open_list_window(rec, opened, "wlist", "Kest_ChanList", 0);
}

QWidget* win_open_urls(WindowRecord* rec, int, int* opened)
{
    return open_list_window(rec, opened, "wwwwlist", "Kest_Urls", 1);
}

QWidget* win_open_notify(WindowRecord* rec, int, int* opened)
{
    return open_list_window(rec, opened, "wnotify", "Kest_Notify", 1);
}

QWidget* win_open_links(WindowRecord* rec, int, int* opened)
{
    return open_list_window(rec, opened, "wlinks", "Kest_Links", 0);
}

QWidget* win_open_finger(WindowRecord* rec, int, int* opened)
{
    // Finger is a shared window with a text area only.
    win_create_params.title = "Finger";
    int mdi = choose_mdi(apply_placement(rec, {"wfinger"}, ""));
    rec->shared = 1;
    rec->follows_active = 1;
    if (!make_frame(rec, mdi, "Kest_Finger"))
        return nullptr;
    if (!win_create_text_area(rec)) {
        destroy_window(rec);
        return nullptr;
    }
    return finish(rec, opened);
}

QWidget* win_open_custom(WindowRecord* rec, int, int* opened)
{
    WinCreateParams& p = win_create_params;
    // The request is kept in the record, so later custom requests cannot change it.
    rec->custom_request = win_custom_request;
    const CustomWindowRequest& q = rec->custom_request;
    p.x = q.x;
    p.y = q.y;
    p.width = q.width;
    p.height = q.height;
    // Only unset values are filled from the entry saved under the window's name: with x set to 10
    // and the rest unset, y, width and height come from that entry.
    if (p.x == kUnsetCoord || p.y == kUnsetCoord || p.width == kUnsetCoord || p.height == kUnsetCoord) {
        Placement pl = load_key(rec, rec->name);
        if (pl.found) {
            if (p.x == kUnsetCoord)
                p.x = pl.left;
            if (p.y == kUnsetCoord)
                p.y = pl.top;
            if (p.width == kUnsetCoord)
                p.width = pl.width;
            if (p.height == kUnsetCoord)
                p.height = pl.height;
        }
    }
    // The requested style replaces the default only when it holds any of these bits.
    const int frame_bits = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 512;
    if (q.style_bits & frame_bits) {
        p.style = q.style_bits;
        p.style_set = 1;
    }
    // A desktop request gives 0, though a switch target still wins in choose_mdi.
    int mdi = choose_mdi(q.desktop ? 0 : 1);
    // on_top applies only to windows outside the MDI client.
    if (!mdi && q.on_top)
        p.on_top = 1;
    if (q.minimise)
        p.open_minimised = 1;
    else if (q.maximise)
        p.open_maximised = 1;
    if (!q.shown)
        rec->shown = 0;
    rec->bar_flags = q.bar_presence;
    p.centre = q.centre;
    p.client_size = q.client_size;
    rec->tab_stops = q.tab_stops;
    // Subtype 1 has a list only, 2 a text area with a side list, 0 a text area only: a list box
    // with side width 0 gives 1, and a side width of 15 gives 2 even when a list box was asked
    // for.
    if (q.list_box && q.side_list_width == 0)
        rec->subtype = 1;
    else if (q.side_list_width > 0 && rec->subtype != 1)
        rec->subtype = 2;
    if (rec->subtype == 2) {
        // With no width asked for, a side list is 10 characters wide.
        rec->side_list_chars = q.side_list_width > 0 ? q.side_list_width : 10;
        rec->side_list_hidden = q.side_list_hidden;
    }
    rec->picture = q.picture ? 1 : 0;
    // The font is written as "face,size": "Mono,10" gives face Mono and size 10; without a comma
    // the whole string is the face, and a size of 0 or less leaves the size unchanged.
    if (!q.font.empty()) {
        std::size_t comma = q.font.find(',');
        rec->font_face = q.font.substr(0, comma);
        if (comma != std::string::npos) {
            int size = std::atoi(q.font.c_str() + comma + 1);
            if (size > 0)
                rec->font_size = size;
        }
    }
    // Kinds 1 to 3 give modes 0 to 2 and kind 4 the option's mode; other kinds leave the mode and
    // make no edit box.
    switch (q.editbox_kind) {
    case 1:
        rec->editbox_mode = 0;
        break;
    case 2:
        rec->editbox_mode = 1;
        break;
    case 3:
        rec->editbox_mode = 2;
        break;
    case 4:
        rec->editbox_mode = editbox_mode_option();
        break;
    default:
        break;
    }
    if (!make_frame(rec, mdi, "Kest_Custom"))
        return nullptr;
    bool ok = true;
    // Every layout except the list-only one gets a text area.
    if (rec->subtype != 1)
        ok = win_create_text_area(rec) != 0;
    if (ok && rec->subtype != 0) {
        // The list-only layout follows sorted_list, the side list follows sorted_side_list.
        int style = rec->subtype == 1 ? (q.sorted_list ? 1 : 0) : (q.sorted_side_list ? 1 : 0);
        ok = win_create_listbox(rec, style) != 0;
    }
    if (ok && q.editbox_kind >= 1 && q.editbox_kind <= 4)
        ok = win_create_editbox(rec, 1) != 0;
    if (!ok) {
        destroy_window(rec);
        return nullptr;
    }
    // The side width is measured once the frame exists, so the window's font is used.
    if (rec->subtype == 2 && rec->side_list_width <= 0)
        rec->side_list_width = side_width_for(rec, rec->side_list_chars);
    return finish(rec, opened);
}

// ---- Closing ----

int win_fire_close_event(QWidget* hwnd)
{
    // Runs the before pass and then the normal pass, looking the record up again after each, since
    // a handler may close the window; returns 0 when it is gone or its kind reports it not live.
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    fire_close_event(rec, 1);
    rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    if (!kind_still_live(rec))
        return 0;
    fire_close_event(rec, 0);
    rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    return kind_still_live(rec);
}

namespace {

void save_placement(WindowRecord* rec, QWidget* hwnd)
{
    // Loads the window's own saved entry, the "" key, to see whether one exists.
    int l = 0, w = 0, t = 0, h = 0, s = 0, m = 1, o = 0;
    const bool own = win_load_position(hwnd, "", &l, &w, &t, &h, &s, &m, &o, rec->conn) != 0;
    const bool own_unset = own && l == kUnsetCoord && t == kUnsetCoord;
    const char* type_key = nullptr;
    switch (rec->type) {
    case kWinStatus:
        type_key = "wstatus";
        break;
    case kWinChannel:
        type_key = "wchannel";
        break;
    case kWinQuery:
        type_key = rec->subtype == kQueryDccChat ? "wchat"
                   : rec->subtype == kQueryFserve ? "wserv" : "wquery";
        break;
    default:
        break;
    }
    // Status, channel and query windows save under their own entry when they have one, else under
    // the type's key.
    if (type_key) {
        if (own)
            win_save_position(hwnd, -1, "", 0);
        else
            win_save_position(hwnd, -1, type_key, 2);
        return;
    }
    // Transfers and the types numbered from kWinChanList through kWinLinks.
    bool list_or_transfer = rec->type == kWinTransfer ||
                            (rec->type >= kWinChanList && rec->type <= kWinLinks);
    if (list_or_transfer) {
        // Saves only when there is no own entry, or the own entry holds unset coordinates.
        if (!own || own_unset)
            win_save_position(hwnd, -1, "", 0);
        return;
    }
    // Any other type always saves its own entry.
    win_save_position(hwnd, -1, "", 0);
}


// Acts only when the closing window is active: the connection's status window comes first, then
// any other live status window, then the list head if it is not this record; with none of these,
// no window is active.
void choose_next_active(WindowRecord* rec, QWidget* hwnd)
{
    if (win_active.get() != hwnd)
        return;
    QWidget* next = nullptr;
    if (conn_is_live(rec->conn)) {
        QWidget* status = rec->conn->status_window.data();
        if (status && status != hwnd && win_record_of(status))
            next = status;
    }
    if (!next) {
        for (WindowRecord* r = win_list; r; r = r->next) {
            if (is_status_window_of_other(r, rec)) {
                next = r->hwnd.get();
                break;
            }
        }
    }
    if (!next && win_list && win_list != rec && win_list->hwnd.get())
        next = win_list->hwnd.get();
    win_active = next;
    if (next)
        win_bring_to_front(next);
}

}  // namespace

// Returns 1 when the window has closed or has no record, 0 when the close is refused or already
// under way.
int win_close(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 1;
    // A closing value of 2 marks a close in progress, so a nested call is refused.
    if (rec->closing == 2)
        return 0;
    // True only on the first attempt, so a channel sends its PART once.
    int first_request = rec->closing == 0;
    rec->closing = 2;
    // The placement is saved first, even when the close is refused below.
    save_placement(rec, hwnd);
    Connection* conn = conn_is_live(rec->conn) ? rec->conn : nullptr;
    bool exiting = program_exiting() != 0;
    bool free_conn = false;

    switch (rec->type) {
    case kWinStatus:
        // The last status window is refused unless the program is exiting; closing goes back to 0
        // so a later attempt counts as a first request.
        if (!exiting && status_window_count() <= 1) {
            rec->closing = 0;
            beep_error(0);
            return 0;
        }
        if (conn) {
            if (conn->connected || conn_is_connecting(conn)) {
                // The connection is dropped before the CLOSE event runs.
                conn_disconnect("", 7, conn);
            }
            fire_close(rec);
            // Event handlers may have freed the record already; the window counts as closed.
            if (!win_is_record(rec))
                return 1;
            // Only the connection's own status window takes the connection with it.
            if (conn_is_live(conn) && conn->status_window.data() == hwnd) {
                conn->status_window = nullptr;
                free_conn = true;
            }
        }
        break;
    case kWinChannel:
        // PART goes out only on a first request, while not exiting, for a channel not yet left, on
        // a connected and registered connection.
        if (conn && !exiting && first_request && !rec->chan_left && rec->chan_state == 0 &&
            conn_is_connected(conn) && conn->registered) {
            irc_send_line("PART " + rec->name + "\n", 0, conn);
            // A PART line from the user's own nick and address is dispatched as if the server had
            // sent it, so the usual part handling runs.
            irc_dispatch_line(":" + conn_own_nick(conn) + "!" + conn->own_address + " PART " + rec->name, conn);
            if (!win_is_record(rec))
                return 1;
        }
        ial_drop_channel(rec);
        break;
    case kWinQuery:
        // The messages window only unlinks itself from its connection.
        if (rec->subtype == kQueryMessages) {
            if (conn && conn->message_window.data() == hwnd)
                conn->message_window = nullptr;
        } else if (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve) {
            fire_close(rec);
            if (!win_is_record(rec))
                return 1;
            free_kind(rec);
        } else {
            fire_close(rec);
            if (!win_is_record(rec))
                return 1;
        }
        break;
    case kWinTransfer:
        free_kind(rec);
        break;
    case kWinChanList:
        // A channel list still being filled refuses to close unless the program is exiting.
        if (conn && conn->chanlist_busy && !exiting) {
            rec->closing = 0;
            beep_error(0);
            return 0;
        }
        if (conn && conn->chanlist_window.data() == hwnd)
            conn->chanlist_window = nullptr;
        break;
    case kWinFinger:
        finger_close("");
        break;
    case kWinLinks:
        if (conn && conn->links_window.data() == hwnd)
            conn->links_window = nullptr;
        break;
    case kWinCustom:
        fire_close(rec);
        break;
    default:
        break;
    }
    // Checked again, since any of the steps above may have freed the record.
    if (!win_is_record(rec))
        return 1;
    win_closing.fire(rec);
    if (!win_is_record(rec))
        return 1;
    // The connection's pending window is cleared only when it is this one.
    if (conn_is_live(conn) && conn->pending_window.data() == hwnd)
        conn->pending_window = nullptr;

    // The next active window is chosen while the record still exists.
    choose_next_active(rec, hwnd);
    if (win_last_activated.get() == hwnd)
        win_last_activated = nullptr;
    // The record is freed first, and the connection after it, only when its own status window
    // closed.
    win_record_free(rec);
    if (free_conn && conn_is_live(conn))
        conn_free(conn);

    win_list_change(kWinListOrder);
    win_list_change(kWinListLook);
    // With auto-arrange on, a repaint of the bars is posted.
    if (mdi_auto_arrange)
        post_app_message(WM_APP_BARS_REPAINT, 0, 0);
    return 1;
}

// Closes through the frame so the usual close path runs; returns 1 when the record is gone
// afterwards, 0 when the window stays.
int win_close_request(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 1;
    QWidget* frame = win_container(hwnd);
    // The program closes it: no question is asked.
    const int was = win_closing_by_program;
    win_closing_by_program = 1;
    frame->close();
    win_closing_by_program = was;
    return win_record_of(hwnd) ? 0 : 1;
}

void win_save_all_placements()
{
    // Windows already in a close are skipped.
    for (WindowRecord* r = win_list; r; r = r->next)
        if (QWidget* hwnd = r->hwnd.get(); hwnd && r->closing == 0)
            save_placement(r, hwnd);
}

void win_close_all()
{
    // The previous value is restored at the end, so a nested call leaves an outer close-all
    // running.
    bool was = closing_all;
    closing_all = true;
    std::set<WindowRecord*> refused;
    // Every window that is not a status window, from the head after each;
    // then the status windows.
    for (int pass = 0; pass < 2; ++pass) {
        for (;;) {
            WindowRecord* target = nullptr;
            for (WindowRecord* r = win_list; r; r = r->next) {
                if (refused.count(r))
                    continue;
                if (pass == 0 && r->type == kWinStatus)
                    continue;
                target = r;
                break;
            }
            if (!target)
                break;
            QWidget* hwnd = target->hwnd.get();
            // A record with no widget is freed directly.
            if (!hwnd) {
                win_record_free(target);
                continue;
            }
            // A refusal is remembered only while the record still exists.
            if (!win_close_request(hwnd) && win_is_record(target))
                refused.insert(target);
        }
    }
    closing_all = was;
}

// ---- Connections ----

void win_repoint_connection(Connection* freed, Connection* replacement)
{
    // A null connection changes nothing.
    if (!freed)
        return;
    // done stops a record from being handled twice; the scan restarts after each close because
    // closing changes the list.
    std::set<WindowRecord*> done;
    bool again = true;
    while (again) {
        again = false;
        for (WindowRecord* r = win_list; r; r = r->next) {
            if (r->conn != freed || done.count(r))
                continue;
            done.insert(r);
            // Status, channel, channel list and links windows, private and messages queries, and
            // custom windows marked to close with the connection go when the connection goes.
            bool closes = r->type == kWinStatus || r->type == kWinChannel ||
                          r->type == kWinChanList || r->type == kWinLinks ||
                          (r->type == kWinQuery &&
                           (r->subtype == kQueryPrivate || r->subtype == kQueryMessages)) ||
                          (r->type == kWinCustom && r->close_with_conn);
            if (closes) {
                if (r->closing == 2)
                    continue;  // already being closed (the status window itself)
                QWidget* hwnd = r->hwnd.get();
                if (hwnd) {
                    // While the connection is freed its windows go without the
                    // last-status-window rule.
                    bool was = closing_all;
                    closing_all = true;
                    win_close_request(hwnd);
                    closing_all = was;
                    // A window that refused to close stays, moved to the replacement.
                    if (win_is_record(r))
                        r->conn = replacement;
                } else {
                    win_record_free(r);
                }
                again = true;
                break;
            }
            // Windows that stay open move to the replacement, which may be null.
            r->conn = replacement;
            if (r->type == kWinTransfer ||
                (r->type == kWinQuery && (r->subtype == kQueryDccChat || r->subtype == kQueryFserve))) {
                // Transfers and DCC chat or fserve queries become orphans, with shared set to 2.
                r->shared = 2;
                r->orphan = 1;
            } else if (r->type == kWinFinger || r->type == kWinUrls || r->type == kWinNotify ||
                       (r->type == kWinCustom && !r->follows_active)) {
                // It goes on with no connection of its own: $window().anysc
                // says so, and the bars list it with the shared windows.
                r->shared = 1;
            }
        }
    }
}

namespace {
// Handle of the repoint listener, used by add_once and drop.
int g_repoint_listener = 0;
}  // namespace

void win_connections_install()
{
    // Repoints are skipped at exit.
    conn_repoint.add_once(g_repoint_listener, kRepointWindows,
                          [](Connection* freed, Connection* replacement, bool at_exit) {
                              if (!at_exit)
                                  win_repoint_connection(freed, replacement);
                          });
}

void win_connections_uninstall()
{
    conn_repoint.drop(g_repoint_listener);
}

QWidget* win_open_status_window(Connection* conn)
{
    // Opens a status window for the connection through the usual checks of win_open.
    WindowOpenRequest request;
    request.name = "Status Window";
    request.type = kWinStatus;
    request.conn = conn;
    return win_open(request);
}

QWidget* win_open_message_window(Connection* conn, int minimised)
{
    if (!conn_is_live(conn))
        return nullptr;
    // An existing messages window of this connection is reused, and the connection is pointed at
    // it again.
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        if (rec->conn == conn && rec->type == kWinQuery && rec->subtype == kQueryMessages &&
            rec->hwnd.get()) {
            conn->message_window = rec->hwnd.get();
            return rec->hwnd.get();
        }
    WindowOpenRequest request;
    request.name = "Message Window";
    request.type = kWinQuery;
    request.subtype = kQueryMessages;
    request.conn = conn;
    // Set and then cleared, so the flag does not carry over when win_open returns early without
    // using it.
    if (minimised)
        win_next_query_minimised = 1;
    QWidget* w = win_open(request);
    if (minimised)
        win_next_query_minimised = 0;
    // A failed open stores null here.
    conn->message_window = w;
    return w;
}
