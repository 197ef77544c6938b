// Shared set-up of the tests of printed window lines: a frame, a connection
// with its status window, windows opened through the window manager, a fixed
// measurer and a recorder of what reaches the log.
#include "support/lines_fixture.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/window_open.h"
#include "app/window_wiring.h"
#include "bars/tips.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "display/flashing.h"
#include "display/line_marker.h"
#include "display/logging.h"
#include "display/window_queries.h"
#include "display/wrap.h"
#include "irc/link/connections.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

// Ten pixels a character (twelve in bold); combining marks take none.
class LinesFixedMeasurer : public TextMeasurer {
public:
    int run_width(std::string_view run, int utf8, int weight, int) override
    {
        int chars = 0;
        for (std::size_t i = 0; i < run.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(run[i]);
            if (utf8 && (c & 0xC0) == 0x80)
                continue;
            if (utf8 && c >= 0x80 && utf8_char_in_set(run.substr(i)))
                continue;
            ++chars;
        }
        return chars * (weight == 700 ? 12 : 10);
    }
    int line_height() override { return 16; }
    int base_weight() override { return 400; }
};

TextMeasurer* lines_test_measurer()
{
    static LinesFixedMeasurer m;
    return &m;
}

int lines_test_beeps = 0;

std::vector<LoggedLine> lines_test_log;

namespace {

QPointer<QMainWindow> lines_frame;

void lines_ensure_frame()
{
    test_frame_mdi(lines_frame);
}

// What the window's log is given for a printed line: the first part of a
// line of a logging window, the separator without the log stamp in Normal
// text; nothing with no_log.
void lines_log_recorder(const LinePrinted& line)
{
    if (line.event != kPrintStored || !line.first_part || !line.rec->logging || print_options.no_log)
        return;
    if (line.separator)
        lines_test_log.push_back({line.rec, std::string(line.text), 1, kColorNormalText});
    else
        lines_test_log.push_back({line.rec, std::string(line.text), 0, line.colour});
}

int lines_log_recorder_id = 0;

}  // namespace

QMainWindow* lines_test_frame()
{
    return lines_frame.data();
}

void lines_test_pump()
{
    test_drain_events();
}

void lines_test_reset()
{
    lines_ensure_frame();
    static std::string dir = [] {
        char tmpl[] = "/tmp/kest_lines_testXXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp") + "/";
    }();
    settings_dir = dir;
    main_ini_path = dir + "kest.ini";
    std::remove(main_ini_path.c_str());
    ini_write(nullptr, nullptr, nullptr, main_ini_path);  // nothing of the last test comes back
    app_exit_mode = 0;
    print_hooks = PrintHooks();
    // The lines reach no log, marker, flashing or tip here.
    logging_uninstall();
    marker_uninstall();
    flash_uninstall();
    tip_highlight_uninstall();
    options_reset();
    option_set_value(1, 17, 0);  // queries open normally
    beep_play_hook = [](int) { ++lines_test_beeps; };
    lines_test_beeps = 0;
    for (Connection* c = conn_list; c; c = c->next)
        c->socket = -1;
    win_close_all();
    conn_free_all();
    while (win_list)
        win_record_free(win_list);
    win_active = nullptr;
    lines_test_pump();
    app_wire_windows();
    app_wire_text_area();
    line_printed.add_once(lines_log_recorder_id, kPrintedLog, lines_log_recorder);
    lines_test_log.clear();
    main_settings.line_separator = "-";
    time_stamp_format = "[HH:nn]";
    print_options_clear();
    wrap_measurer_override = lines_test_measurer();
    // The colours of the default scheme.
    color_items_init();
    for (ColorItem& item : color_items)
        item.current = item.default_index;
    color_palette_current = color_palette_default;
}

Connection* lines_test_conn()
{
    Connection* conn = conn_new_with_status(conn_list);
    lines_test_pump();
    return conn;
}

WindowRecord* lines_test_open(const std::string& name, int type, int subtype, Connection* conn)
{
    WindowOpenRequest request;
    request.name = name;
    request.type = type;
    request.subtype = subtype;
    request.conn = conn;
    QWidget* hwnd = win_open(request);
    lines_test_pump();
    return win_record_of(hwnd);
}

WindowRecord* lines_test_status(Connection* conn)
{
    return win_record_of(conn ? conn->status_window.data() : nullptr);
}

// Empties a window's buffer.
void lines_test_clear(WindowRecord* rec)
{
    strlist_free(&rec->lines);
    rec->line_count = 0;
    rec->marker_line = nullptr;
    win_recalc_scroll(rec, 1);
}

std::vector<std::string> lines_texts(const WindowRecord* rec)
{
    std::vector<std::string> out;
    for (const StringNode* n = rec->lines; n; n = n->next)
        out.push_back(n->text);
    return out;
}
