// Input that runs scripts, with the interpreter installed as the program
// installs it: the test commands "rec" and "shut" for the handlers, tab
// completion that evaluates and raises TABCOMP, Enter through the key
// handler, and the key events of custom windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <string>
#include <vector>

#include "app/child_window.h"
#include "app/window_open.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "program/subsystems.h"
#include "script/events/remote_files.h"
#include "script/exec/executor.h"
#include "script/exec/script_types.h"
#include "support/input_fixture.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace {

// "rec": what it is given goes to input_test_recorded.
int cmd_input_rec(CommandCall& call)
{
    input_test_take_wire();  // what was sent before it, first
    input_test_recorded.emplace_back(call.rest());
    return 1;
}

// "shut": closes the window it runs for.
int cmd_input_shut(CommandCall& call)
{
    win_close(call.window);
    return 1;
}

}  // namespace

// The interpreter as the program installs it, with the commands "rec" and
// "shut" for the tests' handlers.
void input_test_interpreter()
{
    app_install_subsystems();
    script_register_command("rec", cmd_input_rec);
    script_register_command("shut", cmd_input_shut);
}

// Loads the lines as a script file of the settings folder, as the program
// loads its scripts (the interpreter installed first).
void input_test_script(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    static int scripts = 0;
    const std::string path = settings_dir + "input" + std::to_string(++scripts) + ".kst";
    spit(path, text);
    ASSERT_TRUE(remote_file_load(path, kRemoteScript, 9999, nullptr));
}

namespace {

TEST_F(TabCompleteTest, EvaluationOfIdentifiersAndVariables)
{
    input_test_interpreter();
    conn->live_identity[2] = "kestuser";
    run("/set %greet merhaba");
    struct Case {
        const char* typed;
        const char* expect;
    };
    const Case cases[] = {
        {"I am $me", "I am kestuser"},
        {"say %greet", "say merhaba"},
        {"say $calc(2+3)", "say 5"},
        {"#", "#kest"},
        {"x $null", "x $null"},  // evaluated to nothing: the pattern stays
        {"x %nothing", "x %nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(tab(channel, c.typed), c.expect);
    }
    run("/unset %greet");
}

TEST_F(TabCompleteTest, TabcompEventSeesBothStepsAndCanHalt)
{
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    input_test_interpreter();
    // The handler halts the step whose number is in %tabhalt.
    input_test_script({"on *:TABCOMP:#kest:rec $1- | set %tabn $calc(%tabn + 1) | "
                       "if (%tabn == %tabhalt) halt",
                       "on *:TABCOMP:#other:rec other"});
    struct Case {
        const char* what;
        int halt_at;
        int events;
        const char* expect;
        int fired_count;
    };
    const Case cases[] = {
        {"both steps run", 0, 1, "hi alice", 2},
        {"halted at the first step", 1, 1, "hi al", 1},
        {"halted at the final step", 2, 1, "hi al", 2},
        {"remote events off: no event", 1, 0, "hi alice", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_test_recorded.clear();
        run("/set %tabn 0");
        run("/set %tabhalt " + std::to_string(c.halt_at));
        opt_set(OPT_REMOTE_EVENTS, c.events);
        EXPECT_EQ(tab(channel, "hi al"), c.expect);
        EXPECT_EQ(input_test_recorded, std::vector<std::string>(c.fired_count, "hi alice"));
    }
    run("/unset %tabn %tabhalt");
}

TEST_F(InputProcsTest, EnterKeySubmitsWithCtrlAsPlainMode)
{
    // What the interpreter did: the lines it sent and what "rec" was given.
    input_test_interpreter();
    TestWire wire;
    ASSERT_TRUE(wire.ok());
    conn->connected = 1;
    conn->registered = 1;
    wire.attach(conn);
    input_test_wire = &wire;
    struct Detach {
        Connection* conn;
        ~Detach()
        {
            conn->socket = -1;
            input_test_wire = nullptr;
        }
    } detach{conn};
    // The box as the window has it at each step: a submission may remake it
    // (a growing box goes back to a line edit).
    auto box = [&] { return channel->editbox.get(); };
    edit_set_text(box(), "hello");
    press(box(), Qt::Key_Return);
    edit_set_text(box(), "/rec hi");
    press(box(), Qt::Key_Return);
    edit_set_text(box(), "/rec hi");
    press(box(), Qt::Key_Return, Qt::ControlModifier);
    input_test_take_wire();
    EXPECT_EQ(input_test_recorded,
              (std::vector<std::string>{"PRIVMSG #kest :hello\n", "hi", "PRIVMSG #kest :/rec hi\n"}));
    EXPECT_EQ(edit_get_text(box()), "");
}

TEST_F(InputProcsTest, CustomWindowKeyEvents)
{
    input_test_interpreter();
    input_test_script({"on *:KEYDOWN:@pad:*:rec down $keyval $keychar | if ($keyval == 88) shut",
                       "on *:KEYUP:@pad:*:rec up $keyval",
                       "on *:KEYDOWN:#kest:*:rec channel $keyval"});
    win_custom_request = CustomWindowRequest();
    WindowRecord* custom = input_test_open("@pad", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    ASSERT_TRUE(custom->editbox.get() || custom->text_area.get());
    QWidget* target = custom->editbox.get() ? static_cast<QWidget*>(custom->editbox.get())
                                            : static_cast<QWidget*>(custom->text_area.get());
    press(target, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_EQ(input_test_recorded, (std::vector<std::string>{"down 81 q", "up 81"}));

    // A script that closes the window on KEYDOWN leaves no further handling.
    input_test_recorded.clear();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    int result = keydown_handle(custom, &down, kCtlKindEditbox, target);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(win_is_record(custom));
    EXPECT_EQ(input_test_recorded, std::vector<std::string>{"down 88 x"});
    input_test_pump();

    // Ordinary channels raise no key events.
    input_test_recorded.clear();
    press(channel->editbox.get(), Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_TRUE(input_test_recorded.empty());
}

// The letters of a Turkish keyboard that sit on the punctuation keys, and the
// punctuation itself, reach a script with a key number and its repeat flag.
TEST_F(InputProcsTest, TurkishKeyboardKeysHaveNumbers)
{
    input_test_interpreter();
    input_test_script({"on *:KEYDOWN:@pad:*:rec down $keyval $keychar $keyrpt"});
    input_test_script({"on *:KEYDOWN:@pad:186:rec only186 $keychar"});
    win_custom_request = CustomWindowRequest();
    WindowRecord* custom = input_test_open("@pad", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    QWidget* target = custom->editbox.get() ? static_cast<QWidget*>(custom->editbox.get())
                                            : static_cast<QWidget*>(custom->text_area.get());
    struct Case {
        int key;
        quint32 scan;  // the key's place; 0 for a key made by a program
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0x15f, 47, "ş", {"down 186 ş $false", "only186 ş"}},
        {0x11f, 34, "ğ", {"down 219 ğ $false"}},
        {Qt::Key_Udiaeresis, 35, "ü", {"down 221 ü $false"}},
        {Qt::Key_Odiaeresis, 59, "ö", {"down 188 ö $false"}},
        {Qt::Key_Ccedilla, 60, "ç", {"down 190 ç $false"}},
        {Qt::Key_Period, 61, ".", {"down 191 . $false"}},
        {Qt::Key_Asterisk, 20, "*", {"down 189 * $false"}},
        {Qt::Key_Less, 94, "<", {"down 226 < $false"}},
        // Without a place: by the sign.
        {Qt::Key_Comma, 0, ",", {"down 188 , $false"}},
        {Qt::Key_Semicolon, 0, ";", {"down 186 ; $false", "only186 ;"}},
        // Letters and digits keep their own numbers wherever they sit.
        {Qt::Key_M, 47, "m", {"down 77 m $false"}},
        {Qt::Key_I, 48, "i", {"down 73 i $false"}},
        {Qt::Key_5, 14, "5", {"down 53 5 $false"}},
        // A key with neither a number nor a place has none.
        {0x15f, 0, "ş", {"down ş"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        input_test_recorded.clear();
        const QString text = QString::fromUtf8(c.text);
        QKeyEvent down(QEvent::KeyPress, c.key, Qt::NoModifier, c.scan, 0, 0, text);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, c.key, Qt::NoModifier, c.scan, 0, 0, text);
        QCoreApplication::sendEvent(target, &up);
        input_test_pump();
        EXPECT_EQ(input_test_recorded, c.expected);
    }
}

}  // namespace
