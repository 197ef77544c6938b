// Start-up and shutdown: the frame's default placement and show rules, the
// window classes and accelerator tables, a whole start and close in this
// process, and the real program closed by SIGTERM and handed a link.
#include "app/startup.h"
#include "bars/switchbar.h"
#include "bars/toolbar_buttons.h"
#include "bars/tray_icon.h"
#include "bars/treebar.h"
#include "display/window_queries.h"
#include "program/subsystems.h"

#include "app/command_line.h"
#include "app/confirm.h"
#include "app/frame_window.h"
#include "irc/link/identity_settings.h"
#include "core/options.h"
#include "model/connection.h"
#include "app/tick.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "script/exec/script_types.h"
#include "script/popups.h"
#include "script/stores/variables.h"
#include "app/input_dialog.h"
#include "platform/frame_timers.h"
#include "platform/local_ipc.h"
#include "platform/platform_utils.h"
#include "support/time_limit.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "support/hook_guard.h"
#include "support/test_paths.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

fs::path make_temp(const std::string& tag)
{
    static int serial = 0;
    fs::path p = fs::temp_directory_path() /
                 ("kest_st_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

} // namespace

TEST(FramePlacement, DefaultRuleAsATable)
{
    struct Case {
        int w, h;
        int left, top, width, height;
    };
    const Case cases[] = {
        {1024, 738, 128, 53, 768, 632},
        {700, 500, 50, 13, 600, 473},
        {750, 550, 94, 39, 562, 471},
        {749, 549, 53, 14, 642, 520},
        {1920, 1050, 240, 75, 1440, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FramePlacement p = frame_default_placement(c.w, c.h);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

TEST(FramePlacement, ShowRulesAsATable)
{
    struct Case {
        const char* name;
        int saved, start_in_tray, min_to_tray, tray_ok;
        int create_maximised, state, action;
    };
    const Case cases[] = {
        {"normal", 0, 0, 1, 1, 0, 0, kFrameShowCommand},
        {"maximised", 2, 0, 1, 1, 0, 2, kFrameShowMaximized},
        {"minimised to tray", 1, 0, 1, 1, 0, 1, kFrameShowToTray},
        {"minimised, no tray option", 1, 0, 0, 1, 0, 1, kFrameShowMinNoActivate},
        {"minimised, tray cannot be added", 1, 0, 1, 0, 0, 1, kFrameShowMinNoActivate},
        {"tray state without the option", 3, 0, 0, 1, 0, 3, kFrameShowToTray},
        {"tray restoring maximised", 4, 0, 0, 1, 1, 3, kFrameShowToTray},
        {"tray restoring maximised, no tray", 4, 0, 1, 0, 1, 3, kFrameShowMinNoActivate},
        {"start in tray", 2, 1, 0, 1, 0, 3, kFrameShowToTray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameShowChoice r = frame_choose_show(c.saved, c.start_in_tray, c.min_to_tray, c.tray_ok);
        EXPECT_EQ(r.create_maximised, c.create_maximised);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.action, c.action);
    }
}

TEST(WindowClasses, ExactlyKindsOneToFourteen)
{
    for (int kind : {1, 2, 13, 14})
        EXPECT_EQ(app_register_class(kind), 1) << kind;
    for (int kind : {0, 15, 19, -1})
        EXPECT_EQ(app_register_class(kind), 2) << kind;
}

TEST(Accelerators, TablesNinetyAndNinetyOne)
{
    struct Case {
        int table, modifiers, key, command;
    };
    const Case cases[] = {
        {90, kAccelAlt, 'E', 104}, {90, kAccelAlt, 'o', 159}, {90, kAccelAlt, 'X', 177},
        {90, kAccelCtrl, 'E', 0},  {90, kAccelAlt, 'Q', 0},   {91, kAccelAlt, 'A', 330},
        {91, kAccelAlt, 'D', 330}, {91, kAccelCtrl, 'F', 424}, {91, 0, 0x1B, 2},
        {92, kAccelAlt, 'E', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + ":" + std::to_string(c.key));
        EXPECT_EQ(app_accelerator_command(c.table, c.modifiers, c.key), c.command);
    }
    EXPECT_EQ(app_accelerator_table(90).size(), 18u);
    EXPECT_EQ(app_accelerator_table(91).size(), 13u);
}

// ---- The exit question's reasons from other parts ----

// A part that keeps DCC chats, sends or a song answers the exit question
// for its own thing only, and only while the user's option asks about it.
TEST(ExitQuestion, AnAnsweringPartAddsItsReasonWhileItsOptionIsOn)
{
    struct Case {
        const char* name;
        ExitQuestion question;
        OptionId option;
        int reason;
    };
    const Case cases[] = {
        {"DCC chats", kExitDccChatsOpen, OPT_CONFIRM_EXIT_CHAT, 8},
        {"DCC sends", kExitDccSendsRunning, OPT_CONFIRM_EXIT_TRANSFERS, 16},
        {"song", kExitSongPlaying, OPT_CONFIRM_EXIT_SONG, 32},
    };
    options_reset();
    for (OptionId option : {OPT_CONFIRM_EXIT_ALWAYS, OPT_CONFIRM_EXIT_CONNECTED, OPT_CONFIRM_EXIT_CHANNEL,
                       OPT_CONFIRM_EXIT_QUERY})
        opt_set(option, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Case& each : cases)
            opt_set(each.option, 1);
        EXPECT_EQ(frame_exit_reasons(), 0);  // nobody answers: nothing is there
        const int id = frame_exit_question.add(0, [q = c.question](ExitQuestion asked) {
            return asked == q;
        });
        EXPECT_EQ(frame_exit_reasons(), c.reason);
        opt_set(c.option, 0);
        EXPECT_EQ(frame_exit_reasons(), 0);
        frame_exit_question.remove(id);
    }
    options_reset();
}

// ---- A whole start and close in this process ----

namespace {

struct InProcess {
    HookGuard hooks_;  // every seam back as it was when the test ends
    fs::path root;
    std::string saved_runtime;

    // `whole`: the whole program as its entry installs it; else only the
    // settings and the start-up's own steps (the tray of a desktop that has
    // none can then be played by the test).
    explicit InProcess(const std::string& tag, bool whole = true)
    {
        test_app();
        root = make_temp(tag);
        fs::create_directories(root / "settings");
        fs::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        saved_runtime = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        // What the program's entry wires before running.
        if (whole) {
            app_install_subsystems();
        } else {
            // The tray left alone by what an earlier test installed.
            tray_activity_uninstall();
            identity_settings_install();
            frame_window_install();
            startup_install();
            // The frame's bars.
            toolbar_install();
            switchbar_install();
            treebar_install();
        }
    }
    ~InProcess()
    {
        // A real process ends with its run; the tests after this one go on
        // in a program that is not exiting.
        app_exit_mode = 0;
        if (saved_runtime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
        fs::remove_all(root);
    }
    // A remote script loaded with the settings (with the users and
    // variables files beside it).
    void add_script(const std::string& text)
    {
        std::ofstream(root / "settings" / "kest.ini") << "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=life.kst\n";
        std::ofstream(root / "settings" / "life.kst") << text;
    }
    std::string file(const char* name) const
    {
        std::ifstream in(root / "settings" / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int run(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"kest", "-r", (root / "settings").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return app_run(static_cast<int>(args.size()), argv.data(), kShowNormal);
    }
};

// What the check inside the running program saw.
struct Seen {
    bool ran = false;
    bool frame = false;
    std::string frame_name;
    std::string frame_title;
    bool mdi = false;
    bool status = false;
    std::string status_title;
    int starting = -1;
    bool tick_timer = false;
    bool ipc = false;
    bool hidden = false;
    bool maximised_state = false;
    bool restored_maximised = false;
    bool connecting = false;
    std::string server;  // the first connection's server and port
    std::string started;  // %started: START's count
    QSize status_size;    // the status window's frame, after a restore from the tray
};
Seen seen;
int asked_questions = 0;

// Answers the exit question that is about to be asked, with the mouse on
// its "yes" or "no" button.
void answer_exit_question(bool yes)
{
    QTimer::singleShot(0, [yes] {
        auto* box = shown_input_dialog();
        if (!box || !box->isVisible()) {
            answer_exit_question(yes);
            return;
        }
        ++asked_questions;
        auto* button = box->findChild<QPushButton*>(yes ? "yes" : "no");
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            box->reject();
    });
}

// Counts the options dialog asked for at start, in place of the dialog
// itself, while it lives.
struct OptionsAtStart {
    int asked = 0;
    int id = app_options_at_start.add(0, [this] {
        ++asked;
        return true;
    });
    OptionsAtStart() = default;
    OptionsAtStart(const OptionsAtStart&) = delete;
    OptionsAtStart& operator=(const OptionsAtStart&) = delete;
    ~OptionsAtStart() { app_options_at_start.drop(id); }
};

// Runs the checks once the deferred start has run, then closes the frame.
void check_then_close(int flags)
{
    QTimer::singleShot(300, [flags] {
        seen.ran = true;
        seen.frame = frame_window != nullptr;
        if (frame_window) {
            seen.frame_name = frame_window->objectName().toStdString();
            seen.frame_title = frame_window->windowTitle().toStdString();
            seen.hidden = !frame_window->isVisible();
            seen.maximised_state = (frame_window->windowState() & Qt::WindowMaximized) != 0;
        }
        seen.mdi = frame_mdi_client != nullptr && frame_window &&
                   frame_mdi_client->window() == frame_window.data();
        Connection* first = conn_list;
        if (first && first->status_window) {
            seen.status = true;
            seen.status_title = first->status_window->windowTitle().toStdString();
        }
        seen.connecting = first && (first->connecting || first->connected);
        if (first)
            seen.server = first->stored_identity[5] + ":" + first->stored_identity[9];
        var_find("%started", &seen.started, nullptr);
        seen.starting = app_starting;
        seen.tick_timer = frame_timer_is_running(120) != 0;
        seen.ipc = ipc_server_running("Kest") != 0;
        if (frame_window && seen.hidden) {
            // Restore from the tray the way the tray does it.
            frame_window->setWindowState(frame_window->windowState() & ~Qt::WindowMinimized);
            frame_window->show();
            seen.restored_maximised = frame_window->isMaximized();
            if (first && first->status_window)
                seen.status_size = win_container(first->status_window)->size();
        }
        frame_close(flags);
    });
}

} // namespace

TEST(StartupInProcess, StartsWithFrameAndStatusWindowAndClosesInOrder)
{
    InProcess p("whole");
    // START counts itself; EXIT leaves a mark that only the variables saved
    // after it keep.
    p.add_script("on *:START:/inc %started\non *:EXIT:/set %exited yes\n");
    seen = Seen();
    OptionsAtStart dialogs;
    check_then_close(1);

    EXPECT_EQ(p.run({"-noconnect"}), 0);

    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.frame);
    EXPECT_EQ(seen.frame_name, "Kest");
    EXPECT_EQ(seen.frame_title, "Kest");
    EXPECT_TRUE(seen.mdi);
    EXPECT_TRUE(seen.status);
    EXPECT_NE(seen.status_title.find("Status"), std::string::npos) << seen.status_title;
    EXPECT_EQ(seen.starting, 0);
    EXPECT_TRUE(seen.tick_timer);
    EXPECT_TRUE(seen.ipc);
    EXPECT_FALSE(seen.hidden);
    EXPECT_EQ(seen.started, "1");  // the script was loaded; START fired once, even with -noconnect
    EXPECT_FALSE(seen.connecting);
    EXPECT_EQ(dialogs.asked, 0);

    // Torn down in order: EXIT before the scripts are saved.
    const std::string vars = p.file("vars.ini");
    EXPECT_NE(vars.find("%exited yes"), std::string::npos) << vars;
    ASSERT_FALSE(shutdown_trace.empty());
    auto at = [](const char* step) {
        const auto it = std::find(shutdown_trace.begin(), shutdown_trace.end(), step);
        EXPECT_NE(it, shutdown_trace.end()) << step << " did not run";
        return it - shutdown_trace.begin();
    };
    EXPECT_LT(at("ini_save_main_window_pos"), at("hide"));
    EXPECT_LT(at("hide"), at("ini_save_options"));
    EXPECT_LT(at("ini_save_options"), at("notify_save"));
    EXPECT_LT(at("notify_save"), at("ini_save_user_lists"));
    EXPECT_LT(at("ini_save_user_lists"), at("win_close_all"));
    EXPECT_LT(at("win_close_all"), at("script_files_save"));
    EXPECT_LT(at("script_files_save"), at("frame_menus_destroy"));
    EXPECT_LT(at("services_close"), at("fonts_free"));
    EXPECT_EQ(shutdown_trace.back(), "destroy_frame");
    EXPECT_EQ(app_exit_mode, 1);
    EXPECT_TRUE(frame_window.isNull());
    EXPECT_EQ(conn_list, nullptr);
    EXPECT_EQ(ssl_lock, nullptr);
    EXPECT_EQ(frame_timer_is_running(120), 0);
    EXPECT_EQ(frame_timer_is_running(137), 0);
    EXPECT_EQ(ipc_server_running("Kest"), 0);
    EXPECT_TRUE(cmdline_args.empty());
    // The settings went to the folder given by -r.
    EXPECT_EQ(settings_dir, (p.root / "settings").string() + "/");
    EXPECT_EQ(main_ini_path, settings_dir + "kest.ini");
}

// A script loaded with the settings had its START at the start; a later
// /load of another script runs that script's LOAD and START only, never
// the LOAD of the one loaded at the start, however many loads follow.
TEST(StartupInProcess, ALaterLoadRunsOnlyTheNewScriptsLoadHandlers)
{
    InProcess p("laterload");
    p.add_script("on *:LOAD:/inc %loaded\non *:START:/inc %started\n");
    std::ofstream(p.root / "settings" / "yeni ş.kst") << "on *:LOAD:/inc %yeni\non *:START:/inc %yenistart\n";
    struct Look {
        bool ran = false;
        std::string loaded, started, yeni, yenistart;
    };
    static Look look;
    look = Look();
    QTimer::singleShot(300, [] {
        look.ran = true;
        opt_set(OPT_SCRIPT_START_EVENTS, 0);  // no question before the handlers
        for (int i = 0; i < 2; ++i)
            script_exec_line(nullptr, "/load -rs \"yeni ş.kst\"", nullptr, 1, nullptr, nullptr, conn_list);
        var_find("%loaded", &look.loaded, nullptr);
        var_find("%started", &look.started, nullptr);
        var_find("%yeni", &look.yeni, nullptr);
        var_find("%yenistart", &look.yenistart, nullptr);
        frame_close(1);
    });
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    ASSERT_TRUE(look.ran);
    EXPECT_EQ(look.started, "1");
    EXPECT_EQ(look.loaded, "") << "the script loaded at the start saw a LOAD";
    EXPECT_EQ(look.yeni, "2");  // loaded twice: replaced in place, LOAD again
    EXPECT_EQ(look.yenistart, "2");
}

// A script or popup file listed in the settings whose line the reader had
// to cut is held back at the start, before any window exists: the first
// status window tells the user each file once, in the order read; a clean
// start tells nothing, and a status window opened later (with or without
// its own connect) does not tell it again.
TEST(StartupInProcess, FilesHeldBackAtTheStartAreToldInTheFirstStatusWindowOnce)
{
    const std::string cut = "  echo " + std::string(kLongText, 'x') + " }";
    const struct {
        const char* name;
        bool damaged;
        const char* later;  // opens a second status window
    } cases[] = {
        {"clean", false, "/server -n"},
        {"damaged, new status window", true, "/server -n"},
        {"damaged, new connection", true, "/server -m 127.0.0.1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InProcess p("heldback");
        const std::string script = c.damaged ? "alias bozuk {\n" + cut + "\n}\n" : "alias saglam { echo ok }\n";
        const std::string popup = c.damaged ? "[mpopup]\nn0=Blok {\nn1=" + cut + "\nn2=Çık:/quit\nn3=}\n"
                                            : "[mpopup]\nn0=Çık:/quit\n";
        std::ofstream(p.root / "settings" / "kest.ini")
            << "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=bozuk.kst\n[pfiles]\nn0=bozuk açılır.ini\n";
        std::ofstream(p.root / "settings" / "bozuk.kst") << script;
        std::ofstream(p.root / "settings" / "bozuk açılır.ini") << popup;
        struct Look {
            bool ran = false;
            std::vector<std::string> first, first_after, second;
        };
        static Look look;
        look = Look();
        static const char* later;
        later = c.later;
        QTimer::singleShot(300, [] {
            look.ran = true;
            auto told = [](QWidget* window) {
                // Whole printed lines: the display parts of one serial joined.
                std::vector<std::string> lines;
                const WindowRecord* rec = win_record_of(window);
                int serial = -1;
                for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next) {
                    if (n->serial == serial && !lines.empty())
                        lines.back() += n->text.substr(std::min<std::size_t>(n->indent, n->text.size()));
                    else
                        lines.push_back(n->text);
                    serial = n->serial;
                }
                std::vector<std::string> out;
                for (const std::string& line : lines)
                    if (line.find("Sıra cok uzun") != std::string::npos)
                        out.push_back(line);
                return out;
            };
            Connection* first = conn_list;
            QWidget* first_status = first ? first->status_window.get() : nullptr;
            look.first = told(first_status);
            // Who to be, or no new status window opens.
            first->stored_identity[0] = "Deneme Kişi";
            first->stored_identity[1] = "deneme@yerel.test";
            first->stored_identity[2] = "deneme";
            first->stored_identity[3] = "deneme_";
            script_exec_line(first_status, later, nullptr, 1, nullptr, nullptr, first);
            QWidget* second = nullptr;
            for (Connection* c = conn_list; c; c = c->next)
                if (c != first && c->status_window)
                    second = c->status_window.get();
            look.second = second ? told(second) : std::vector<std::string>{"no second status window"};
            look.first_after = told(first_status);
            frame_close(1);
        });
        EXPECT_EQ(p.run({"-noconnect"}), 0);
        ASSERT_TRUE(look.ran);
        const std::string dir = (p.root / "settings").string() + "/";
        const std::vector<std::string> expected =
            c.damaged ? std::vector<std::string>{"* /load: Sıra cok uzun (Satır 2, " + dir + "bozuk açılır.ini)",
                                                 "* /load: Sıra cok uzun (Satır 2, " + dir + "bozuk.kst)"}
                      : std::vector<std::string>{};
        EXPECT_EQ(look.first, expected);
        EXPECT_EQ(look.first_after, expected);
        EXPECT_EQ(look.second, std::vector<std::string>{});
    }
}

TEST(StartupInProcess, AFirstStartWritesItsOwnPopupsAndQtSpeaksTurkish)
{
    InProcess p("firstuse");
    app_wire_popups();  // the popup files load with the settings
    const fs::path file = p.root / "settings" / "popups.ini";
    ASSERT_FALSE(fs::exists(file));
    static int channel_lines = 0, nick_lines = 0;
    static std::string cancel;
    channel_lines = nick_lines = 0;
    cancel.clear();
    seen = Seen();
    QTimer::singleShot(100, [] {
        channel_lines = strlist_count(popup_lines_of_kind(kPopupFileChannel));
        nick_lines = strlist_count(popup_lines_of_kind(kPopupFileNicklist));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        cancel = box.button(QDialogButtonBox::Cancel)->text().toStdString();
    });
    check_then_close(1);
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    ASSERT_TRUE(seen.ran);
    ASSERT_TRUE(fs::exists(file)) << "a first start writes the popups";
    EXPECT_GT(channel_lines, 0) << "and the channel popup comes from it";
    EXPECT_GT(nick_lines, 0);

    // The user's own file stays as it is at the next start.
    std::ofstream(file) << "[cpopup]\nn0=Mine:/echo -s mine\n";
    seen = Seen();
    check_then_close(1);
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    ASSERT_TRUE(seen.ran);
    std::ifstream in(file);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "[cpopup]\nn0=Mine:/echo -s mine\n");

    // Standard buttons speak the interface's language.
    if (!fs::exists("/usr/share/qt6/translations/qtbase_tr.qm"))
        GTEST_SKIP() << "Qt's Turkish translation (qt6-translations-l10n) is not installed";
    EXPECT_EQ(cancel, "İptal");
}

TEST(StartupInProcess, WithoutNoConnectTheConnectDialogOpens)
{
    InProcess p("dialog");
    seen = Seen();
    OptionsAtStart dialogs;
    check_then_close(1);
    EXPECT_EQ(p.run({}), 0);
    ASSERT_TRUE(seen.ran);
    EXPECT_FALSE(seen.connecting);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(app_connect_dialog_at_start, 1);
}

TEST(StartupInProcess, StartServerConnectsInsteadOfTheDialog)
{
    InProcess p("server");
    // The server the command line names: a listening socket of this test.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    seen = Seen();
    OptionsAtStart dialogs;
    check_then_close(1);
    EXPECT_EQ(p.run({"-s" + server}), 0);
    ::close(listener);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.server, server);  // connecting began with the command line's server
    EXPECT_EQ(dialogs.asked, 0);
}

// The DCC server and the DCC ports as the user left them: a start reads the
// server's switch, port and services and the ports' local-address binding
// from the settings and, when the server was on, listens on its port once
// the start is done; one that was off stays closed. Either way the settings
// are still the user's after the close, and the port is free again.
TEST(StartupInProcess, TheDccServerAndPortsStartAsTheirSettingsSay)
{
    SavedValues keep{dccserver_settings, dcc_ports};
    // A loopback port nobody listens on now.
    int port = 0;
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    auto reaches = [port] {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    };
    const std::string p_text = std::to_string(port);
    const struct {
        std::string server;
        const char* ports;
        bool listening;
        int sends;
        int bind;
        const char* address;
    } cases[] = {
        {"1," + p_text + ",0,1,1,1", "bind=on\naddress=127.0.0.1\n", true, 0, 1, "127.0.0.1"},
        {"0," + p_text + ",1,1,0,1", "bind=off\n", false, 1, 0, ""},
        {"1," + p_text + ",1,0,1,0", "", true, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + " " + c.ports);
        InProcess p("dccserver");
        std::ofstream(p.root / "settings" / "kest.ini")
            << "[dccserver]\nn0=" << c.server << "\n[ports]\n" << c.ports;
        struct Look {
            bool done = false, listening = false, answered = false;
            int port = 0, sends = -1, bind = -1;
            std::string address;
        };
        static Look look;
        look = Look();
        QTimer::singleShot(200, [&reaches] {
            look.done = true;
            look.listening = dccserver_listening() != 0;
            look.port = dccserver_settings.port;
            look.sends = dccserver_settings.sends;
            look.bind = dcc_ports.bind;
            look.address = dcc_ports.address;
            look.answered = reaches();
        });
        seen = Seen();
        check_then_close(1);
        EXPECT_EQ(p.run({"-noconnect"}), 0);
        ASSERT_TRUE(look.done);
        EXPECT_EQ(look.listening, c.listening);
        EXPECT_EQ(look.answered, c.listening);
        EXPECT_EQ(look.port, port);
        EXPECT_EQ(look.sends, c.sends);
        EXPECT_EQ(look.bind, c.bind);
        EXPECT_EQ(look.address, c.address);
        EXPECT_NE(p.file("kest.ini").find("n0=" + c.server), std::string::npos) << p.file("kest.ini");
        EXPECT_FALSE(reaches()) << "the server still listens after the close";
    }
}

// With the About box set to show at start, the start waits for it: START has
// not fired and the connect step has not taken the command line's server
// while the box is open; its button finishes the start.
TEST(StartupInProcess, AboutBoxAtStartHoldsTheConnectStepUntilItCloses)
{
    InProcess p("about");
    p.add_script("on *:START:/inc %started\n");
    std::ofstream(p.root / "settings" / "kest.ini", std::ios::app) << "[about]\nshow=yes\n";
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    struct Look {
        bool box = false;
        int starting = -1;
        std::string started;
        bool connecting = true;
        bool after = false;
        std::string started_after;
        bool connecting_after = false;
    };
    static Look look;
    look = Look();
    // The connect step has taken the command line's server.
    static std::string wanted;
    wanted = server;
    auto is_connecting = [] {
        Connection* first = conn_list;
        return first && first->stored_identity[5] + ":" + first->stored_identity[9] == wanted;
    };
    // Looks while the box is open, closes it with its button, then waits for
    // the rest of the start.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&poll, is_connecting] {
        if (!look.box) {
            QDialog* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == "about_box")
                    box = d;
            if (!box) {
                // A start that finished without the box: nothing to wait for.
                std::string started;
                var_find("%started", &started, nullptr);
                if (!started.empty()) {
                    poll.stop();
                    frame_close(1);
                }
                return;
            }
            look.box = true;
            look.starting = app_starting;
            var_find("%started", &look.started, nullptr);
            look.connecting = is_connecting();
            auto* ok = qobject_cast<QAbstractButton*>(dlg_item(box, 1));
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                box->reject();
            return;
        }
        std::string started;
        var_find("%started", &started, nullptr);
        if (started.empty() || !is_connecting())
            return;
        look.after = true;
        look.started_after = started;
        look.connecting_after = true;
        poll.stop();
        frame_close(1);
    });
    poll.start();
    {
        TimeLimit limit(120, "a start with the About box");
        EXPECT_EQ(p.run({"-s" + server}), 0);
    }
    ::close(listener);
    ASSERT_TRUE(look.box) << "the About box did not show at start";
    EXPECT_EQ(look.starting, 1);
    EXPECT_EQ(look.started, "");
    EXPECT_FALSE(look.connecting);
    ASSERT_TRUE(look.after) << "closing the About box did not finish the start";
    EXPECT_EQ(look.started_after, "1");
    EXPECT_TRUE(look.connecting_after);
    EXPECT_EQ(app_starting, 0);
}

TEST(StartupInProcess, SavedStateFourStartsInTheTrayAndRestoresMaximised)
{
    InProcess p("tray", false);
    // Options as the user saved them: the tray icon only while hidden.
    {
        SavedValues keep_path{main_ini_path};
        const int always = opt(OPT_TRAY_ICON_ALWAYS);
        main_ini_path = (p.root / "settings" / "kest.ini").string();
        opt_set(OPT_TRAY_ICON_ALWAYS, 0);
        ini_save_options();
        opt_set(OPT_TRAY_ICON_ALWAYS, always);
    }
    std::ofstream(p.root / "settings" / "kest.ini", std::ios::app) << "[windows]\nmain=20,700,30,500,4,1,0\n";
    seen = Seen();
    static int tray_adds = 0;
    tray_adds = 0;
    // The offscreen desktop has no tray: this listener takes the icon.
    int tray_listener = frame_tray_adding.add(kTrayAddingIcon, [] {
        ++tray_adds;
        return true;
    });
    check_then_close(1);
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.hidden);
    EXPECT_TRUE(seen.maximised_state);
    EXPECT_TRUE(seen.restored_maximised);
    EXPECT_EQ(tray_adds, 1);
    frame_tray_adding.drop(tray_listener);
    opt_set(OPT_TRAY_ICON_ALWAYS, opt_default(OPT_TRAY_ICON_ALWAYS));
}

// Quit from the tray, the program starts hidden in it again: the status
// window it opens there has the size the frame gives it, not the size of a
// frame that was never laid out.
TEST(StartupInProcess, AStartHiddenInTheTrayOpensTheStatusWindowAtItsSize)
{
    InProcess p("traysize", false);
    std::ofstream(p.root / "settings" / "kest.ini", std::ios::app) << "[windows]\nmain=20,800,30,600,3,1,0\n";
    seen = Seen();
    int tray_listener = frame_tray_adding.add(kTrayAddingIcon, [] { return true; });
    check_then_close(1);
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    frame_tray_adding.drop(tray_listener);
    ASSERT_TRUE(seen.ran);
    EXPECT_TRUE(seen.hidden);
    EXPECT_GT(seen.status_size.width(), 400);
    EXPECT_GT(seen.status_size.height(), 250);
}

// A query the user moved is found where it was left at the next start: the
// exit keeps its place under the server's name too, although closing the
// link gives the connection back the typed host first. The key of a window
// that is not open is left alone.
TEST(StartupInProcess, AnExitKeepsAWindowsPlaceUnderItsServersName)
{
    InProcess p("placement");
    std::ofstream(p.root / "settings" / "kest.ini", std::ios::app)
        << "[windows]\nayşe=10,300,20,200,0,1,0\nayşe-sunucu.test=10,300,20,200,0,1,0\n"
           "kapalı-sunucu.test=5,250,6,150,0,1,0\n";
    static bool ran = false;
    ran = false;
    QTimer::singleShot(300, [] {
        Connection* c = conn_list;
        if (!conn_is_live(c)) {
            frame_close(1);
            return;
        }
        // Reached by the typed address; the server calls itself by name.
        c->live_server[0] = "127.0.0.1";
        c->server_name = "sunucu.test";
        c->network.clear();
        c->connecting = 1;
        opt_set(OPT_MINIMISE_QUERIES, 0);
        WindowOpenRequest request;
        request.name = "ayşe";
        request.type = kWinQuery;
        request.subtype = kQueryPrivate;
        request.conn = c;
        QWidget* hwnd = win_open(request);
        if (hwnd) {
            win_container(hwnd)->setGeometry(40, 50, 320, 210);
            ran = true;
        }
        frame_close(1);
    });
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    opt_set(OPT_MINIMISE_QUERIES, opt_default(OPT_MINIMISE_QUERIES));
    ASSERT_TRUE(ran);
    const std::string ini = p.file("kest.ini");
    EXPECT_NE(ini.find("ayşe=40,320,50,210,0,1,"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ayşe-sunucu.test=40,320,50,210,0,1,"), std::string::npos) << ini;
    EXPECT_NE(ini.find("kapalı-sunucu.test=5,250,6,150,0,1,0"), std::string::npos) << ini;
}

// An exit that cannot write the settings (a folder stands where the
// settings file was) tells the user in a box naming the file before the
// program ends, and still ends; an exit that writes them shows no box.
TEST(StartupInProcess, AnExitThatCannotSaveTheSettingsSaysSo)
{
    struct Case {
        const char* what;
        bool blocked;
    };
    const Case cases[] = {{"blocked", true}, {"writable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InProcess p("exitsave");
        struct Look {
            bool blocked = false;
            int boxes = 0;
            std::string title, text;
        };
        static Look look;
        look = Look();
        look.blocked = c.blocked;
        const int saved_always = opt(OPT_CONFIRM_EXIT_ALWAYS);
        const int saved_lines = opt(OPT_BUFFER_LINES);
        // The box, when one comes, is read and closed with its button; the
        // watch ends with the run, so no later dialog is taken for it.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            QDialog* box = shown_input_dialog();
            if (!box)
                return;
            ++look.boxes;
            look.title = box->windowTitle().toStdString();
            if (auto* prompt = box->findChild<QLabel*>("prompt"))
                look.text = prompt->text().toStdString();
            poll.stop();
            if (auto* ok = box->findChild<QPushButton*>("ok"))
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                box->accept();
        });
        QTimer::singleShot(300, [&poll] {
            opt_set(OPT_CONFIRM_EXIT_ALWAYS, 0);  // no question before the close
            opt_set(OPT_BUFFER_LINES, 7777);      // a change the exit must save
            if (look.blocked) {
                fs::remove(main_ini_path);
                fs::create_directories(main_ini_path);
            }
            poll.start();
            frame_close(0);
        });
        EXPECT_EQ(p.run({"-noconnect"}), 0);
        poll.stop();
        opt_set(OPT_CONFIRM_EXIT_ALWAYS, saved_always);
        opt_set(OPT_BUFFER_LINES, saved_lines);
        EXPECT_TRUE(frame_window.isNull()) << "the program did not end";
        EXPECT_EQ(shutdown_trace.back(), "destroy_frame");
        if (c.blocked) {
            EXPECT_EQ(look.boxes, 1);
            EXPECT_EQ(look.title, "Kest");
            EXPECT_EQ(look.text, "* Ayarlar kaydedilemedi: Açılamıyor '" + main_ini_path + "'");
        } else {
            EXPECT_EQ(look.boxes, 0) << look.text;
            EXPECT_NE(p.file("kest.ini").find("n3=7777,"), std::string::npos) << p.file("kest.ini");
        }
    }
}

// The settings file deleted while the program runs (or its whole folder):
// the exit writes it again with every section the program knew, the ones
// the exit itself does not save among them (the firewall, the ident
// settings, a section a hand or a script added), where only the exit's own
// sections were left.
TEST(StartupInProcess, ASettingsFileDeletedWhileRunningComesBackWhole)
{
    const char* const whats[] = {"the file", "the folder"};
    for (const char* what : whats) {
        SCOPED_TRACE(what);
        InProcess p("deleted");
        std::ofstream(p.root / "settings" / "kest.ini")
            << "[socks]\nenabled=no\nhostname=vekil.test\npw=HsIEHM80\n[ident]\nuserid=kullanici\n"
               "[betik]\nsayac=41\n";
        static bool whole_folder;
        whole_folder = std::string(what) == "the folder";
        const int saved_always = opt(OPT_CONFIRM_EXIT_ALWAYS);
        const int saved_lines = opt(OPT_BUFFER_LINES);
        QTimer::singleShot(300, [] {
            opt_set(OPT_CONFIRM_EXIT_ALWAYS, 0);
            opt_set(OPT_BUFFER_LINES, 7777);  // a change the exit must save
            if (whole_folder)
                fs::remove_all(settings_dir);
            else
                fs::remove(main_ini_path);
            frame_close(0);
        });
        EXPECT_EQ(p.run({"-noconnect"}), 0);
        opt_set(OPT_CONFIRM_EXIT_ALWAYS, saved_always);
        opt_set(OPT_BUFFER_LINES, saved_lines);
        const std::string ini = p.file("kest.ini");
        for (const char* kept : {"hostname=vekil.test", "pw=HsIEHM80", "userid=kullanici", "[betik]\nsayac=41",
                                 "n3=7777,"})
            EXPECT_NE(ini.find(kept), std::string::npos) << kept << "\n" << ini;
    }
}

TEST(StartupInProcess, RefusedConfirmationKeepsRunning)
{
    InProcess p("confirm");
    seen = Seen();
    asked_questions = 0;
    const int saved_always = opt(OPT_CONFIRM_EXIT_ALWAYS);
    QTimer::singleShot(300, [] {
        opt_set(OPT_CONFIRM_EXIT_ALWAYS, 1);  // the exit question is asked
        answer_exit_question(false);
        frame_close(0);  // refused
        seen.frame = frame_window != nullptr && app_exit_mode == 0;
        answer_exit_question(true);
        frame_close(2);  // accepted: a restart is asked for
    });
    static int restarts = 0;
    restarts = 0;
    auto saved_restart = app_restart;
    app_restart = [] { ++restarts; };
    EXPECT_EQ(p.run({"-noconnect"}), 0);
    app_restart = saved_restart;
    opt_set(OPT_CONFIRM_EXIT_ALWAYS, saved_always);
    EXPECT_TRUE(seen.frame);
    EXPECT_EQ(asked_questions, 2);
    EXPECT_EQ(app_exit_mode, 2);
    EXPECT_EQ(restarts, 1);  // after everything was released
}

// ---- The real program ----

namespace {

struct Child {
    pid_t pid = -1;
};

std::vector<std::string> child_env(const fs::path& runtime)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

pid_t spawn_kest(const std::vector<std::string>& args, const fs::path& runtime)
{
    std::vector<std::string> all = {KEST_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = child_env(runtime);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, KEST_BINARY, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Waits at most `ms` for the process to end; its exit code, or -1 when it
// is still running, -2 when it died by a signal.
int wait_exit(pid_t pid, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void kill_and_reap(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

bool wait_for_path(const fs::path& p, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(p))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct RealProgram : ::testing::Test {
    void SetUp() override
    {
        root = make_temp("real");
        fs::create_directories(root / "settings");
        fs::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        socket = root / "run" / "kest-kest.sock";
    }
    void TearDown() override
    {
        for (pid_t pid : pids)
            kill_and_reap(pid);
        fs::remove_all(root);
    }
    pid_t start(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"-r", (root / "settings").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_t pid = spawn_kest(args, root / "run");
        if (pid > 0)
            pids.push_back(pid);
        return pid;
    }
    void forget(pid_t pid) { pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end()); }
    fs::path root;
    fs::path socket;
    std::vector<pid_t> pids;
};

} // namespace

TEST_F(RealProgram, SigtermClosesItTheOrderlyWay)
{
    pid_t pid = start({"-noconnect"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_path(socket, 30000)) << "the program did not come up";
    EXPECT_EQ(wait_exit(pid, 300), -1);  // it keeps running by itself
    ::kill(pid, SIGTERM);
    int code = wait_exit(pid, 30000);
    EXPECT_EQ(code, 0);
    if (code != -1)
        forget(pid);
    EXPECT_FALSE(fs::exists(socket));  // the hand-over service went with it
    EXPECT_TRUE(fs::is_directory(root / "settings"));

    // A first start in an empty folder leaves the default settings behind.
    std::ifstream in(root / "settings" / "kest.ini");
    ASSERT_TRUE(in.good()) << "no kest.ini was saved";
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {
             "[options]",
             "n0=0,1,0,1,0,0,300,0,0,0,1,0,0,0,0,0,1,0,0,0,4096,0,1,0,1,1,1,1,0,50,1,0,0,1,0",
             "n5=1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,0,1,0,300,30,10,0,1,29,0,0,1,8192,0,0,0,115,0,1,0,1",
             "n8=1,2,1,168,1,1,1,2,0,0,1,1,0,0,1,1,1,0,0,0,0,0,168,1,0",
             "defport=6667",
             "timestamp=[HH:nn]",
             "[windows]",
         })
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_NE(ini.find("\nmain="), std::string::npos) << "the frame's placement was not saved\n" << ini;
}

// The system ends the session while the exit question waits for an answer:
// the program still closes the orderly way, without the answer, and keeps
// what it would keep at any close (here a variable set since the start).
TEST_F(RealProgram, SigtermWhileTheExitQuestionIsOpenStillClosesAndSaves)
{
    // "Always ask before exit" on; a script sets a variable, notes that it
    // is about to ask, and asks in the same run (the question is open
    // before the program takes any signal).
    std::ofstream(root / "settings" / "kest.ini")
        << "[options]\nn7=1,1,1,1,0,1,0,1,1,1,1,1,1,1,0,0,1,70,0,3,0,1,1,1,1,1,0,0,1,1,1,1,0,0,1,0,1\n"
           "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=soru.kst\n";
    std::ofstream(root / "settings" / "soru.kst")
        << "on *:START:{ set %kalan 42 | .timersoru 1 1 soruyor }\n"
           "alias soruyor { write -c soruyor.txt 1 | exit }\n";
    pid_t pid = start({"-noconnect"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_path(root / "settings" / "soruyor.txt", 30000)) << "the question was not reached";
    ::kill(pid, SIGTERM);
    int code = wait_exit(pid, 20000);
    EXPECT_EQ(code, 0) << "the program kept running behind its question";
    if (code != -1)
        forget(pid);
    std::ifstream in(root / "settings" / "vars.ini");
    std::string vars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(vars.find("%kalan 42"), std::string::npos) << vars;
}

// Every signal that ends a session or a terminal closes the program the
// orderly way: what changed since the start (a variable) is saved, and the
// program ends with 0, not killed by the signal. SIGHUP comes at the end of
// a login session and when the terminal it was started from closes.
TEST_F(RealProgram, SignalsThatEndTheSessionCloseItAndKeepWhatChanged)
{
    struct Case {
        int sig;
        const char* value;
    } cases[] = {{SIGTERM, "terim"}, {SIGINT, "kesme"}, {SIGHUP, "oturum sonu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sig);
        fs::remove_all(root / "settings");
        fs::create_directories(root / "settings");
        std::ofstream(root / "settings" / "kest.ini") << "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=degis.kst\n";
        std::ofstream(root / "settings" / "degis.kst")
            << "on *:START:{ set %degisen " << c.value << " | write -c hazir.txt 1 }\n";
        pid_t pid = start({"-noconnect"});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_path(root / "settings" / "hazir.txt", 30000)) << "the program did not come up";
        ASSERT_TRUE(wait_for_path(socket, 30000));
        ::kill(pid, c.sig);
        int code = wait_exit(pid, 30000);
        EXPECT_EQ(code, 0) << "ended by the signal itself (-2) or still running (-1)";
        if (code != -1)
            forget(pid);
        EXPECT_FALSE(fs::exists(socket));
        std::ifstream in(root / "settings" / "vars.ini");
        std::string vars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(vars.find(std::string("%degisen ") + c.value), std::string::npos) << vars;
        if (code == -1)
            return;
        fs::remove(socket);  // left by a program killed outright
    }
}

// A signal that ends the session while the settings cannot be written:
// no box waits for an answer nobody can give; the program still ends.
TEST_F(RealProgram, ASignalCloseThatCannotSaveStillEnds)
{
    std::ofstream(root / "settings" / "kest.ini") << "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=degis.kst\n";
    std::ofstream(root / "settings" / "degis.kst") << "on *:START:{ set %degisen evet | write -c hazir.txt 1 }\n";
    pid_t pid = start({"-noconnect"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_path(root / "settings" / "hazir.txt", 30000)) << "the program did not come up";
    ASSERT_TRUE(wait_for_path(socket, 30000));
    fs::remove(root / "settings" / "vars.ini");
    fs::create_directories(root / "settings" / "vars.ini");
    ::kill(pid, SIGTERM);
    const int code = wait_exit(pid, 30000);
    EXPECT_EQ(code, 0) << "still running (-1): a box waits at the close";
    if (code != -1)
        forget(pid);
}

// Under a limit on the size of the files it may write (ulimit -f), a save
// that would pass it fails like any other failed save: the program goes on
// running, closes the orderly way, and the settings file stays whole.
TEST_F(RealProgram, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram)
{
    // The settings file grows past the limit at the start; a second script
    // notes afterwards that the program is still there.
    std::ofstream(root / "settings" / "kest.ini")
        << "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=buyut.kst\nn3=hazir.kst\n";
    std::ofstream(root / "settings" / "buyut.kst")
        << "on *:START:{ var %i = 0 | while (%i < 40) { writeini -n kest.ini büyük k $+ %i $str(x,500) | inc %i } }\n";
    std::ofstream(root / "settings" / "hazir.kst") << "on *:START:{ write -c hazir.txt 1 }\n";
    constexpr rlim_t kLimit = 16 * 1024;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    pid_t pid = start({"-noconnect"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_path(root / "settings" / "hazir.txt", 30000)) << "the program did not come up";
    ::kill(pid, SIGTERM);
    const int code = wait_exit(pid, 30000);
    EXPECT_EQ(code, 0) << "ended by a signal (-2) or still running (-1)";
    if (code != -1)
        forget(pid);
    std::ifstream in(root / "settings" / "kest.ini");
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_LE(ini.size(), kLimit);
    EXPECT_NE(ini.find("n2=buyut.kst"), std::string::npos) << ini;
    EXPECT_NE(ini.find("k0=" + std::string(500, 'x')), std::string::npos) << "nothing was written at all";
}

TEST_F(RealProgram, SecondStartHandsAnIrcLinkToTheFirst)
{
    pid_t first = start({"-noconnect"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(wait_for_path(socket, 30000)) << "the first program did not come up";

    pid_t second = start({"irc://nick@server:6667/chan?key"});
    ASSERT_GT(second, 0);
    int code = wait_exit(second, 30000);
    EXPECT_EQ(code, 0);  // handed over, ended quietly
    if (code != -1)
        forget(second);
    EXPECT_EQ(wait_exit(first, 200), -1);  // the first runs on

    // A second start without a link runs as a further instance.
    pid_t third = start({"-noconnect"});
    ASSERT_GT(third, 0);
    EXPECT_EQ(wait_exit(third, 1500), -1);

    for (pid_t pid : {first, third}) {
        ::kill(pid, SIGINT);
        int c = wait_exit(pid, 30000);
        EXPECT_EQ(c, 0);
        if (c != -1)
            forget(pid);
    }
}

namespace {

// The threads of a process that the toolkit's worker pool started.
int pooled_threads(pid_t pid)
{
    int count = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Thread (pooled)")
            ++count;
    }
    return count;
}

} // namespace

// The frame paints fills taller than the toolkit cuts into bands for its
// workers; the program keeps that to one worker, however many processors
// the machine has.
TEST_F(RealProgram, PaintingWakesOneWorkerAtMost)
{
    pid_t pid = start({"-noconnect"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_path(socket, 30000)) << "the program did not come up";
    // Until the first tall fill has called on a worker, then a while more.
    int most = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (most == 0 && std::chrono::steady_clock::now() < end) {
        most = std::max(most, pooled_threads(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(most, 0) << "the frame painted nothing tall";
    for (int i = 0; i < 25; ++i) {
        most = std::max(most, pooled_threads(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(wait_exit(pid, 0), -1) << "it still runs";
}
