// The warning before newly loaded scripts run their LOAD and START
// handlers: asked through the script loader's real /load, only while its
// option is on and a handler waits; Yes runs the handlers, No skips them.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program/subsystems.h"
#include "commands/output_commands.h"
#include "commands/script_file_commands.h"
#include "commands/variable_commands.h"
#include "core/options.h"
#include "identifiers/builtin_identifiers.h"
#include "model/connection.h"
#include "options/script_warning.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/events/users.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/alias_files.h"
#include "support/hook_guard.h"
#include "tools/script_editor.h"
#include "support/test_support.h"

namespace {

// Every line the replaced output hooks send during a test lands here; SetUp and each case clear
// it, so printed() only sees what the latest commands produced.
std::vector<std::string> shown;

void record_print(QWidget*, int, const std::string& text, const EchoPrintOptions&, int kind)
{
    // Separator lines are dropped so that only real text is recorded and compared.
    if (kind != kOutputSeparator)
        shown.push_back(text);
}
// Echo lines are recorded whatever window or trailing value they come with, so an "echo -a" in a
// handler shows up the same way as printed output.
void record_echo(QWidget*, const std::string& text, int) { shown.push_back(text); }

// Builds the script engine with the warning wired into loading, captures output and answers the
// warning through a timer; each test then writes its own script files into a temporary settings
// folder.
class ScriptWarning : public ::testing::Test {
protected:
    HookGuard hooks_;
    TempSettingsDir temp{"kest_scriptwarn_"};
    Connection* conn = nullptr;
    // These three copies are taken when the fixture is built, before SetUp replaces the hooks, so
    // TearDown can put back whatever was installed before the test.
    decltype(output_print) saved_print = output_print;
    decltype(script_echo_line) saved_echo = script_echo_line;
    decltype(remote_ask_init_warning) saved_warning = remote_ask_init_warning;

    void SetUp() override
    {
        platform_test_app();
        ASSERT_TRUE(temp.made());
        script_engine_init();
        builtin_identifiers_install();
        variable_commands_register();
        output_commands_register();
        script_file_commands_register();
        events_install();
        app_wire_script_events();
        script_warning_install();
        // Loading now reaches the real warning dialog instead of whatever hook was there before.
        remote_ask_init_warning = script_init_warning;
        output_print = record_print;
        script_echo_line = record_echo;
        script_error_clear();
        user_default_level = 1;
        event_startup_hold = 0;
        event_switch_events = 1;
        // Stores left from an earlier test are freed before the fresh load, which must report 1.
        alias_files_free();
        ASSERT_EQ(alias_files_load_all(), 1);
        ASSERT_EQ(remote_files_load_all(), 1);
        // run() hands this connection to every command; TearDown frees it.
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        shown.clear();
    }
    void TearDown() override
    {
        // Undoes SetUp: the stores and connection are freed, the saved hooks restored, the warning
        // uninstalled and the options reset, so the option a case turned on does not reach the
        // next test.
        remote_files_free_all();
        alias_files_free();
        conn_free(conn);
        output_print = saved_print;
        script_echo_line = saved_echo;
        remote_ask_init_warning = saved_warning;
        script_warning_uninstall();
        script_error_clear();
        options_reset();
    }
    void write(const std::string& name, const std::vector<std::string>& lines)
    {
        // The commands name these files only by their bare names, such as ev.kst, so they are
        // written into the temporary settings folder.
        std::ofstream out(temp.path() + name);
        for (const auto& l : lines)
            out << l << "\n";
    }
    // Runs the command; `answer` 1 or 2 clicks Yes or No in the warning
    // should it open. Returns how many warnings opened.
    int run(const std::string& line, int answer)
    {
        // script_exec_line blocks while a modal warning runs its own event loop, so a
        // zero-interval timer is the only way to act inside it; ticks with no visible warning in
        // front do nothing.
        int opened = 0;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != kScriptWarningName || !d->isVisible())
                return;
            ++opened;
            EXPECT_EQ(d->windowTitle().toStdString(), "Script Uyarısı");
            // Item 2 is No and must be the default button, so pressing Enter refuses the handlers.
            auto* no = qobject_cast<QPushButton*>(dlg_item(d, 2));
            EXPECT_TRUE(no && no->isDefault());
            // Clicking closes the dialog, which ends its modal loop and lets script_exec_line
            // return.
            if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, answer)))
                b->click();
        });
        timer.start();
        script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn);
        timer.stop();
        return opened;
    }
    // Only whole lines match, so "a loaded" is not found in "a loaded twice".
    bool printed(const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); }
};

TEST_F(ScriptWarning, AskedOnlyWhileOnAndAHandlerWaits)
{
    write("ev.kst", {"on *:LOAD:echo -a loaded", "on *:START:echo -a started"});
    write("plain.kst", {"on *:TEXT:*:#:echo -a text"});
    // For example, "option off" answers No yet expects 0 warnings and the handlers run, because
    // with the option off nothing is asked; "no handler waits" loads a script with only a TEXT
    // handler, so nothing is asked and no echoes appear.
    const struct {
        const char* what;
        int option;
        const char* command;
        int answer;
        int warnings;
        bool handlers_ran;
    } cases[] = {
        {"option off", 0, "/load -rs ev.kst", 2, 0, true},
        {"yes", 1, "/load -rs ev.kst", 1, 1, true},
        {"no", 1, "/load -rs ev.kst", 2, 1, false},
        {"no handler waits", 1, "/load -rs plain.kst", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both scripts are unloaded first so each case starts with neither of them loaded; No is
        // given in case an unload asks anything.
        run("/unload -nrs ev.kst", 2);
        run("/unload -nrs plain.kst", 2);
        opt_set(OPT_SCRIPT_START_EVENTS, c.option);
        shown.clear();
        EXPECT_EQ(run(c.command, c.answer), c.warnings);
        EXPECT_EQ(printed("loaded"), c.handlers_ran);
        EXPECT_EQ(printed("started"), c.handlers_ran);
    }
}

TEST_F(ScriptWarning, ARefusedHandlerWaitsForTheNextAcceptedLoad)
{
    // No only skips this firing: the refused script's LOAD and START stay
    // pending, so the next load asks again and, when accepted, runs them.
    write("a.kst", {"on *:LOAD:echo -a a loaded", "on *:START:echo -a a started"});
    write("b.kst", {"on *:LOAD:echo -a b loaded"});
    write("c.kst", {"on *:TEXT:*:#:echo -a text"});
    const struct {
        const char* what;
        // Commands run between the refused load of a.kst and the accepted one, each with its own
        // answer.
        std::vector<std::pair<std::string, int>> before;  // command, answer
        const char* command;
    } cases[] = {
        {"a script with handlers of its own", {}, "/load -rs b.kst"},
        {"a script without handlers", {}, "/load -rs c.kst"},
        {"refused twice", {{"/load -rs c.kst", 2}}, "/load -rs b.kst"},
        {"unloaded and loaded again", {{"/unload -nrs a.kst", 2}}, "/load -rs a.kst"},
    };
    // The option stays on for every case, so each load that finds a waiting handler asks.
    opt_set(OPT_SCRIPT_START_EVENTS, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"a.kst", "b.kst", "c.kst"})
            run(std::string("/unload -nrs ") + f, 2);
        shown.clear();
        // The first load of a.kst asks once and is refused, so none of its handlers may have
        // printed yet.
        EXPECT_EQ(run("/load -rs a.kst", 2), 1);
        EXPECT_FALSE(printed("a loaded"));
        EXPECT_FALSE(printed("a started"));
        for (const auto& [command, answer] : c.before) {
            run(command, answer);
            EXPECT_FALSE(printed("a loaded")) << command;
        }
        shown.clear();
        // One warning is expected even when the loaded script has no handlers of its own, as with
        // c.kst, because a.kst's refused handlers still wait.
        EXPECT_EQ(run(c.command, 1), 1) << "the refused handlers no longer counted as waiting";
        EXPECT_TRUE(printed("a loaded")) << "the refused script lost its LOAD work";
        EXPECT_TRUE(printed("a started")) << "the refused script lost its START work";
        // Run once: nothing waits any more, so a further load neither asks nor runs them.
        shown.clear();
        // c.kst has only a TEXT handler and a.kst's handlers have already run, so reloading it
        // must neither ask nor print.
        EXPECT_EQ(run("/reload -rs c.kst", 1), 0);
        EXPECT_FALSE(printed("a loaded"));
        EXPECT_FALSE(printed("a started"));
    }
}

// A script loaded from the script editor's file menu asks over the editor:
// the question belongs to the editor, whose window stays in front, even
// though the file dialog that had the focus has just closed.
TEST_F(ScriptWarning, AskedOverTheEditorThatLoadedTheScript)
{
    write("ed.kst", {"on *:LOAD:echo -a ed loaded"});
    opt_set(OPT_SCRIPT_START_EVENTS, 1);
    script_editor_install();
    QWidget* editor = editor_open(2);
    ASSERT_TRUE(editor);
    // The editor is made the active window and its events are processed before the menu action, so
    // the later check shows the warning stayed with it.
    editor->activateWindow();
    QApplication::processEvents();
    QWidget* owner = nullptr;
    int opened = 0;
    bool picked = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The file dialog comes first: its name field gets the full path and it is accepted;
        // picked stops a later tick from doing this again.
        if (auto* f = qobject_cast<QFileDialog*>(modal); f && f->isVisible() && !picked) {
            picked = true;
            if (auto* edit = f->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(QString::fromStdString(temp.path() + "ed.kst"));
            static_cast<QDialog*>(f)->accept();
            return;
        }
        auto* d = qobject_cast<QDialog*>(modal);
        if (!d || d->objectName() != kScriptWarningName || !d->isVisible())
            return;
        ++opened;
        // The warning's parent tells which window owns the question.
        owner = d->parentWidget();
        if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, 1)))
            b->click();
    });
    timer.start();
    QAction* load = nullptr;
    // The load action is found by its label with the accelerator ampersand removed.
    for (QAction* a : editor->findChildren<QAction*>())
        if (a->text().remove('&') == "Yükle...")
            load = a;
    ASSERT_TRUE(load);
    // Triggering runs the file dialog, the load and the warning synchronously, and the timer
    // answers both modal dialogs.
    load->trigger();
    timer.stop();
    EXPECT_TRUE(picked);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(owner, editor) << "the question went to the main window, which comes over the editor";
    EXPECT_TRUE(printed("ed loaded"));
    script_editor_uninstall();
}

}  // namespace
