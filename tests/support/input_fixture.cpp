/*
 * Prepares and clears the state every input test starts from: a main frame, a settings folder of
 * this run, default options, a beep counter and a fresh input and nick list. input_test_reset has
 * to run before input_test_conn and input_test_open, because it frees every connection and window
 * record and empties input_test_recorded. input_test_open opens a window through win_open and
 * pumps events before it looks up the window's record. Lines written to the test's wire reach
 * input_test_recorded only when input_test_take_wire is called.
 */
#include "support/input_fixture.h"

#include <QMainWindow>
#include <QPointer>
#include <QSignalBlocker>

#include <cstdio>
#include <string>
#include <vector>

#include "app/window_open.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/editbox.h"
#include "irc/link/connections.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

int input_test_beeps = 0;
std::vector<std::string> input_test_recorded;
TestWire* input_test_wire = nullptr;

// Moves the lines the program wrote to the test's wire so far into
// input_test_recorded, in the order they were written.
void input_test_take_wire()
{
    // With no wire attached, nothing is moved and input_test_recorded stays as it is.
    if (!input_test_wire)
        return;
    for (const std::string& line : input_test_wire->lines())
        input_test_recorded.push_back(line);
    input_test_wire->clear();
}

namespace {

QPointer<QMainWindow> input_frame;

void input_ensure_frame()
{
    test_frame_mdi(input_frame);
}

}  // namespace

void input_test_pump()
{
    test_drain_events();
}

void input_test_reset()
{
    input_ensure_frame();
    // Settings go to a folder of this run, empty at every reset.
    static TempDir temp("kest_input_test");
    ASSERT_FALSE(temp.path.empty());
    const std::string& dir = temp.path;
    settings_dir = dir;
    main_ini_path = dir + "kest.ini";
    std::remove(main_ini_path.c_str());
    ini_write(nullptr, nullptr, nullptr, main_ini_path);  // nothing of the last test comes back
    options_reset();
    option_set_value(1, 17, 0);  // queries open normally
    // Beeps are counted by the hook and not played; the count goes back to zero just below.
    beep_play_hook = [](int) { ++input_test_beeps; };
    opt_set(OPT_BEEP_BUILTIN_SOUNDS, 1);
    input_test_beeps = 0;
    for (Connection* c = conn_list; c; c = c->next)
        c->socket = -1;
    win_close_all();
    conn_free_all();
    // Frees the records still listed after win_close_all, until the list is empty.
    while (win_list)
        win_record_free(win_list);
    win_active = nullptr;
    input_test_pump();
    remote_files_free_all();
    input_test_recorded.clear();

    editbox_locked_hook = nullptr;
    editbox_last_line.clear();
    main_settings.command_char = "/";
    tabcomp_folder_channels_hook = nullptr;
    nicklist_colour_hook = nullptr;
    nicklist_saved_entry_hook = nullptr;
    nicklist_change_carry = 0;
    nicklist_set_defaults(NicklistDefaults());
    input_paste_confirm_hook = nullptr;
    display_input_install();
    nicklist_install();
}

Connection* input_test_conn()
{
    Connection* conn = conn_new_with_status(conn_list);
    return conn;
}

WindowRecord* input_test_open(const std::string& name, int type, int subtype, Connection* conn)
{
    WindowOpenRequest request;
    request.name = name;
    request.type = type;
    request.subtype = subtype;
    request.conn = conn;
    QWidget* hwnd = win_open(request);
    input_test_pump();
    return win_record_of(hwnd);
}

// The longest run of the pattern a growing box keeps in a line edit at its
// present size.
QString longest_kept(QWidget* box, const QString& pattern)
{
    auto* line = qobject_cast<EditLine*>(box);
    EXPECT_TRUE(line);
    if (!line)
        return QString();
    const QString before = line->text();
    QString kept;
    // Blocks the line edit's signals, so the trial texts set below reach none of its handlers.
    QSignalBlocker block(line);
    // Text n repeats the pattern cyclically ("ab" with n = 3 gives "aba"). The loop stops at the
    // first length that needs more rows, so kept holds the length before it, or stays empty if one
    // character already needs more rows.
    for (int n = 1; n < 1000; ++n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += pattern.at(i % pattern.size());
        line->setText(text);
        if (line->needsRows())
            break;
        kept = text;
    }
    line->setText(before);
    return kept;
}
