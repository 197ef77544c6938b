// The small option dialogs as a user reaches them: the options dialog is
// opened, the page is chosen from the category list, the page's button is
// clicked and the small dialog answered with clicks and keys. What it
// changed must reach the running settings and the file only with the
// options dialog's OK; its own Cancel and the options dialog's Cancel
// change nothing.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/dispatch.h"
#include "app/frame_dde.h"
#include "app/frame_layout.h"
#include "app/frame_proc.h"
#include "app/startup.h"
#include "app/menu_mnemonics.h"
#include "app/window_options.h"
#include "bars/tips.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "irc/dispatch/membership.h"
#include "irc/lists/servers.h"
#include "irc/services/finger.h"
#include "irc/ssl/ssl_checks.h"
#include "media/agent_settings.h"
#include "model/connection.h"
#include "model/tip_events.h"
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "options/options_pages.h"
#include "options/page_connect.h"
#include "platform/app_messages.h"
#include "platform/local_ipc.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/irc_probes.h"
#include "support/test_support.h"

namespace {

int beeps = 0;
int helps_opened = 0;

constexpr int id(int line, int position)
{
    return option_id(line, position);
}

class SmallOptionDialogs : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_smallopt"};
    SavedValues<MainSettings, DdeSettings> saved{main_settings, dde_settings};
    std::string runtime_dir, saved_runtime;
    bool had_runtime = false;

    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        // The program's service (the DDE settings' OK) is served in a
        // runtime folder of the test's own.
        char dir[] = "/tmp/kest-smallopt-run-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        runtime_dir = dir;
        const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
        had_runtime = old_runtime != nullptr;
        if (old_runtime)
            saved_runtime = old_runtime;
        setenv("XDG_RUNTIME_DIR", dir, 1);
        main_settings.servers_file = settings.path() + "servers.ini";
        spit(servers_file(), "[servers]\nn0=Yerel sunucuSERVER:127.0.0.1:6667GROUP:Yerel\n");
        options_reset();
        // Every group open, so every page is listed.
        for (int p = 3; p <= 9; ++p)
            option_set_value(6, p, 1);
        conn = conn_new(nullptr);
        ASSERT_TRUE(conn);
        beep_play_hook = [](int) { ++beeps; };
        options_dialog_install();
        page_connect_install();
        options_pages_install();
    }
    void TearDown() override
    {
        dde_stop();
        if (had_runtime)
            setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(runtime_dir, ec);
        options_pages_uninstall();
        page_connect_uninstall();
        options_dialog_uninstall();
        conn_free_all();
        StringNode*& list = servers_list();
        strlist_free(&list);
        options_reset();
        test_drain_events();
    }

    // Opens the options dialog and runs `act` in it; the dialog is
    // cancelled afterwards when `act` left it open.
    void run(const std::function<void(QDialog*)>& act)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            seen = true;
            act(d);
            if (QDialog* left = options_dialog_window(); left && left->isVisible())
                click(left, 2);
        });
        options_dialog_open(0);
        test_drain_events();
        ASSERT_TRUE(seen) << "the options dialog did not open";
    }
    // Shows the page and clicks its button; `answer` gets the small dialog
    // that opens (which is cancelled if it is still open afterwards).
    static void open_small(QDialog* d, int page, int button, const std::function<void(QDialog*)>& answer)
    {
        show_page(d, page);
        QDialog* seen = nullptr;
        QTimer::singleShot(0, [&] {
            auto* sub = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sub || sub == d)
                return;
            seen = sub;
            answer(sub);
            if (sub->isVisible())
                sub->reject();
        });
        click(d, button);
        EXPECT_TRUE(seen) << "no dialog opened from button " << button;
    }
    static void show_page(QDialog* d, int first_control)
    {
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
        ASSERT_TRUE(list);
        const int row = options_category_row_of(first_control);
        ASSERT_GE(row, 0) << first_control;
        QListWidgetItem* it = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(it).center());
        ASSERT_TRUE(dlg_item(d, first_control)->isVisible()) << first_control;
    }
    static void click(QWidget* d, int control)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, control));
        ASSERT_TRUE(b) << control;
        ASSERT_TRUE(b->isVisible()) << control;
        if (qobject_cast<QCheckBox*>(b))
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        else
            QTest::mouseClick(b, Qt::LeftButton);
    }
    static void type(QWidget* d, int control, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(dlg_item(d, control));
        ASSERT_TRUE(e) << control;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    std::string ini(const char* section, const char* key)
    {
        std::string out;
        ini_read(section, key, "", out, 4150, main_ini_path);
        return out;
    }

    Connection* conn = nullptr;
};

// Each box of each dialog, clicked once, flips the position it names (a
// box stored inverted as well: ticked holds 0); the positions of the boxes
// not clicked stay.
struct BoxCase {
    const char* dialog;
    int page;
    int button;
    int control;
    int option;
};

const BoxCase kBoxes[] = {
    {"keys", 440, 446, 101, id(3, 1)},   {"keys", 440, 446, 102, id(4, 0)},   {"keys", 440, 446, 103, id(6, 24)},
    {"keys", 440, 446, 104, id(6, 28)},  {"keys", 440, 446, 105, id(1, 30)},  {"keys", 440, 446, 106, id(2, 31)},
    {"keys", 440, 446, 107, id(2, 32)},  {"keys", 440, 446, 108, id(2, 34)},
    {"confirm", 440, 449, 101, id(0, 34)}, {"confirm", 440, 449, 102, id(7, 22)}, {"confirm", 440, 449, 103, id(7, 23)},
    {"confirm", 440, 449, 104, id(7, 24)}, {"confirm", 440, 449, 105, id(7, 25)}, {"confirm", 440, 449, 106, id(7, 0)},
    {"confirm", 440, 449, 107, id(7, 1)},  {"confirm", 440, 449, 108, id(7, 2)},  {"confirm", 440, 449, 109, id(7, 3)},
    {"confirm", 440, 449, 110, id(7, 8)},  {"confirm", 440, 449, 111, id(7, 7)},  {"confirm", 440, 449, 112, id(7, 15)},
    {"confirm", 440, 449, 113, id(1, 34)},
    {"windows", 420, 430, 102, id(5, 0)},  {"windows", 420, 430, 105, id(5, 1)},  {"windows", 420, 430, 103, id(5, 2)},
    {"windows", 420, 430, 106, id(5, 3)},  {"windows", 420, 430, 108, id(5, 4)},  {"windows", 420, 430, 112, id(5, 5)},
    {"windows", 420, 430, 111, id(5, 6)},  {"windows", 420, 430, 110, id(5, 7)},  {"windows", 420, 430, 109, id(5, 8)},
    {"windows", 420, 430, 107, id(5, 9)},  {"windows", 420, 430, 104, id(5, 16)}, {"windows", 420, 430, 113, id(2, 33)},
    {"windows", 420, 430, 115, id(6, 19)}, {"windows", 420, 430, 114, id(6, 20)}, {"windows", 420, 430, 116, id(8, 8)},
    {"finger", 440, 448, 101, id(3, 28)},  {"finger", 440, 448, 102, id(2, 17)},
    {"tray", 420, 431, 101, id(1, 26)},    {"tray", 420, 431, 102, id(6, 11)},    {"tray", 420, 431, 103, id(6, 12)},
    {"tray", 420, 431, 107, id(6, 17)},    {"tray", 420, 431, 108, id(8, 13)},
};

int value(int option)
{
    return option_value(option_id_line(option), option_id_position(option), 0);
}

TEST_F(SmallOptionDialogs, EachBoxFlipsItsPositionWithTheOptionsOkOnly)
{
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(std::string(c.dialog) + " box " + std::to_string(c.control));
        // The boxes an "always" box disables are reached with it cleared.
        if (c.button == 449) {
            opt_set(static_cast<OptionId>(id(7, 25)), 0);
            opt_set(static_cast<OptionId>(id(7, 3)), 0);
        }
        // Every other box of the dialog must keep its position.
        std::vector<std::pair<int, int>> others;
        for (const BoxCase& o : kBoxes)
            if (o.button == c.button && o.control != c.control)
                others.emplace_back(o.option, value(o.option));
        const int before = value(c.option);
        const int want = before ? 0 : 1;
        bool shown_as = false;

        // Clicked, and the options dialog cancelled: nothing changes.
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) {
                shown_as = dlg_checked(sub, c.control);
                click(sub, c.control);
                click(sub, 1);
            });
            EXPECT_EQ(value(c.option), before) << "live before the options dialog's OK";
            click(d, 2);
        });
        EXPECT_EQ(value(c.option), before);

        // Clicked and the small dialog cancelled: the options OK keeps it.
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) {
                click(sub, c.control);
                click(sub, 2);
            });
            click(d, 1);
        });
        EXPECT_EQ(value(c.option), before);

        // Clicked, OK and OK: live and in the file.
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) {
                click(sub, c.control);
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(value(c.option), want);
        EXPECT_EQ(ini("options", ("n" + std::to_string(option_id_line(c.option))).c_str()),
                  options_line_text(option_id_line(c.option)));
        for (const auto& [option, was] : others)
            EXPECT_EQ(value(option), was) << "position " << option_id_line(option) << "." << option_id_position(option);

        // Opened again, the box shows the new value.
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) { EXPECT_NE(dlg_checked(sub, c.control), shown_as); });
        });
    }
}

// The keys dialog names the Shift-only hotlink option as the option is
// named, whole on its line.
TEST_F(SmallOptionDialogs, TheShiftHotlinkBoxReadsAsTheOptionIsNamed)
{
    run([&](QDialog* d) {
        open_small(d, 440, 446, [&](QDialog* sub) {
            auto* box = qobject_cast<QAbstractButton*>(dlg_item(sub, 103));
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), QString::fromUtf8("&Sadece Shift Tuşlarında Hotlinkler Sıkıştırılsın"));
            EXPECT_GE(box->width(), box->sizeHint().width()) << "the whole text shows";
        });
    });
}

// Alt with an i letter reaches a control of its letter in the options
// dialog and its small dialogs with the program's window keys in place (they
// take every other Alt key that no control claims): the Keys dialog's
// "&ister" box flips with Alt+i and, as no box there has the dotless I, with
// Alt+ı too; the options dialog's "Yard&ım" opens the help with Alt+ı. A
// letter of the toolkit's own still flips its box, and Alt with a letter no
// control has types nothing and flips nothing.
TEST_F(SmallOptionDialogs, AltWithAnILetterReachesItsControlWithTheWindowKeysInPlace)
{
    // As the start-up does: the access keys with the subsystems, the
    // window keys after them.
    menu_mnemonics_install();
    dispatch_install();
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    const auto press = [](QWidget* w, Qt::Key key, const char* text) {
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), key, QString::fromUtf8(text), Qt::AltModifier);
        QTest::qWait(300);  // an animated click lets go after a moment
        test_drain_events();
    };
    const struct {
        Qt::Key key;
        const char* text;
        int flipped;  // the box that flips, 0 none
    } cases[] = {
        {Qt::Key_I, "i", 105},
        {Qt::Key_I, "ı", 105},
        {Qt::Key_E, "e", 101},
        {Qt::Key_X, "x", 0},
    };
    run([&](QDialog* d) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            open_small(d, 440, 446, [&](QDialog* sub) {
                sub->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(sub));
                std::vector<int> before;
                for (int id = 101; id <= 108; ++id)
                    before.push_back(dlg_checked(sub, id));
                press(sub, c.key, c.text);
                for (int id = 101; id <= 108; ++id)
                    EXPECT_EQ(dlg_checked(sub, id), before[id - 101] ^ (id == c.flipped ? 1 : 0)) << id;
            });
        }
        message_dialog_hook = [](const std::string&, const std::string&) { ++helps_opened; };
        desktop_open_hook = [](const std::string&) {
            ++helps_opened;
            return 1;
        };
        helps_opened = 0;
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        press(d, Qt::Key_I, "ı");
        EXPECT_EQ(helps_opened, 1) << "the help opens once";
    });
}

TEST_F(SmallOptionDialogs, AnAlwaysBoxDisablesTheOthersOfItsGroup)
{
    run([&](QDialog* d) {
        open_small(d, 440, 449, [&](QDialog* sub) {
            struct Case {
                int always;
                std::vector<int> group;
                std::vector<int> untouched;
            } cases[] = {
                {105, {102, 103, 104}, {106, 109, 101}},
                {109, {106, 107, 108, 110, 111, 112}, {102, 105, 113}},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.always);
                dlg_set_checked(sub, c.always, 0);
                for (int g : c.group)
                    EXPECT_TRUE(dlg_item(sub, g)->isEnabled()) << g;
                click(sub, c.always);
                for (int g : c.group)
                    EXPECT_FALSE(dlg_item(sub, g)->isEnabled()) << g;
                for (int u : c.untouched)
                    EXPECT_TRUE(dlg_item(sub, u)->isEnabled()) << u;
                click(sub, c.always);
                for (int g : c.group)
                    EXPECT_TRUE(dlg_item(sub, g)->isEnabled()) << g;
            }
        });
    });
}

TEST_F(SmallOptionDialogs, NumbersAndChoicesKeepTheirBounds)
{
    struct Case {
        const char* typed;
        int want;
    } lines[] = {{"12", 12}, {"0", 0}, {"1", 1}};
    for (const Case& c : lines) {
        SCOPED_TRACE(c.typed);
        run([&](QDialog* d) {
            open_small(d, 440, 449, [&](QDialog* sub) {
                type(sub, 114, c.typed);
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(opt(static_cast<OptionId>(id(1, 35))), c.want);
    }

    // The transparency: sixteen steps of five, shown as percentages.
    struct Step {
        int index;
        int percent;
    } steps[] = {{0, 0}, {1, 5}, {5, 25}, {5, 25}, {15, 75}, {0, 0}};
    // The main window takes each new value at once.
    QMainWindow main_window;
    const QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = &main_window;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.percent);
        run([&](QDialog* d) {
            open_small(d, 420, 430, [&](QDialog* sub) {
                auto* combo = qobject_cast<QComboBox*>(dlg_item(sub, 118));
                ASSERT_TRUE(combo);
                ASSERT_EQ(combo->count(), 16);
                EXPECT_EQ(combo->itemText(15), "75%");
                combo->setCurrentIndex(s.index);
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(opt(OPT_TRANSPARENCY), s.percent);
        EXPECT_NEAR(main_window.windowOpacity(), s.percent ? layer_opacity_of_percent(s.percent) / 255.0 : 1.0, 0.01);
        run([&](QDialog* d) {
            open_small(d, 420, 430, [&](QDialog* sub) { EXPECT_EQ(dlg_combo_index(sub, 118), s.index); });
        });
    }
    frame_window = saved_frame;
}

TEST_F(SmallOptionDialogs, TheDdeServerSettingsGoToTheirSectionOnOk)
{
    dde_settings = DdeSettings();
    struct Case {
        const char* name;
        const char* delay;
        std::string want_name;
        int want_delay;
    } cases[] = {
        {"Sohbet", "3", "Sohbet", 3},
        {"", "0", "Kest", 0},
        {"x", "12", "x", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run([&](QDialog* d) {
            open_small(d, 440, 447, [&](QDialog* sub) {
                type(sub, 102, QString::fromUtf8(c.name));
                type(sub, 103, c.delay);
                click(sub, 101);
                click(sub, 104);
                click(sub, 1);
            });
            EXPECT_NE(dde_settings.service, c.want_name == "Kest" ? "" : c.want_name);
            click(d, 1);
        });
        EXPECT_EQ(dde_settings.service, c.want_name);
        EXPECT_EQ(ini("dde", "ServiceName"), c.want_name);
        EXPECT_EQ(opt(OPT_DDE_DELAY), c.want_delay);
    }
    // The boxes were clicked three times: off, on, off.
    EXPECT_EQ(dde_settings.server_on, 0);
    EXPECT_EQ(ini("dde", "ServerStatus"), "off");
    EXPECT_EQ(dde_settings.check_name, 1);
    EXPECT_EQ(ini("dde", "CheckName"), "on");

    // Cancelled: the section stays.
    run([&](QDialog* d) {
        open_small(d, 440, 447, [&](QDialog* sub) {
            type(sub, 102, "Baska");
            click(sub, 1);
        });
        click(d, 2);
    });
    EXPECT_EQ(dde_settings.service, "x");
    EXPECT_EQ(ini("dde", "ServiceName"), "x");
}

// OK with a changed DDE switch or name serves the program's service under
// its new name at once, or stops serving it: a service turned off answers
// no other program any more.
TEST_F(SmallOptionDialogs, TheDdeServiceFollowsItsSwitchAndNameOnOk)
{
    const std::string first = "kestopt" + std::to_string(getpid());
    const std::string renamed = "Sohbet" + std::to_string(getpid());
    dde_settings = DdeSettings{1, first, 0};
    ASSERT_EQ(dde_start_server(), 1);
    ASSERT_EQ(ipc_server_running(first), 1);

    auto set = [&](const std::string& name, bool toggle) {
        run([&](QDialog* d) {
            open_small(d, 440, 447, [&](QDialog* sub) {
                type(sub, 102, QString::fromStdString(name));
                if (toggle)
                    click(sub, 101);
                click(sub, 1);
            });
            click(d, 1);
        });
    };
    set(renamed, false);
    EXPECT_EQ(dde_registered_name(), renamed);
    EXPECT_EQ(ipc_server_running(renamed), 1);
    EXPECT_EQ(ipc_server_running(first), 0);
    set(renamed, true);  // off
    EXPECT_EQ(dde_registered_name(), "");
    EXPECT_EQ(ipc_server_running(renamed), 0);
    set(renamed, true);  // on again
    EXPECT_EQ(ipc_server_running(renamed), 1);
}

TEST_F(SmallOptionDialogs, TheFingerFileButtonClearsASetFile)
{
    main_settings.finger_file = settings.path() + "finger.txt";
    spit(main_settings.finger_file, "merhaba\n");
    run([&](QDialog* d) {
        open_small(d, 440, 448, [&](QDialog* sub) {
            auto* b = qobject_cast<QAbstractButton*>(dlg_item(sub, 104));
            ASSERT_TRUE(b);
            EXPECT_EQ(b->text().toStdString(), main_settings.finger_file);
            click(sub, 104);
            EXPECT_EQ(b->text(), "(yok)");
            // With no file, editing it beeps.
            const int was = beeps;
            click(sub, 103);
            EXPECT_EQ(beeps, was + 1);
            click(sub, 1);
        });
        EXPECT_FALSE(main_settings.finger_file.empty());
        click(d, 1);
    });
    EXPECT_EQ(main_settings.finger_file, "");
    EXPECT_EQ(ini("files", "finger"), "");
}

// The finger server's switch takes effect with the options dialog's OK: it
// starts listening or stops at once, an OK that changes nothing keeps it as
// it is, and a cancelled options dialog leaves it alone.
TEST_F(SmallOptionDialogs, TheFingerServerFollowsItsSwitchAtTheOptionsOk)
{
    SavedValues keep{finger_port};
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        finger_port = probe.serverPort();
    }
    app_messages_set_frame(nullptr);
    frame_proc_install();
    // The finger server's start message reaches it for this test only.
    ASSERT_EQ(frame_set_handler(WM_APP_FINGERD_START, finger_server_listen), 1);
    struct StartHandler {
        ~StartHandler()
        {
            finger_server_close_client(0);
            frame_set_handler(WM_APP_FINGERD_START, nullptr);
        }
    } handler;
    finger_server_close_client(0);
    opt_set(OPT_FINGER_SERVER, 0);
    struct Case {
        const char* what;
        bool click_box;
        int options_button;  // 1 OK, 2 Cancel
        bool listening;
    };
    const Case cases[] = {
        {"switched on, options cancelled", true, 2, false},
        {"switched on", true, 1, true},
        {"OK again without a change", false, 1, true},
        {"switched off, options cancelled", true, 2, true},
        {"switched off", true, 1, false},
        {"OK again while off", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run([&](QDialog* d) {
            if (c.click_box)
                open_small(d, 440, 448, [&](QDialog* sub) {
                    click(sub, 101);
                    click(sub, 1);
                });
            click(d, c.options_button);
        });
        if (c.listening) {
            EXPECT_TRUE(pump_until([] { return port_has_listener(finger_port); }, 5000));
        } else {
            test_drain_events();
            EXPECT_FALSE(port_has_listener(finger_port));
        }
    }
}

// The SSL dialog's file buttons show each path itself, shortened with an
// ellipsis in the middle only when it does not fit; a button without a file
// shows the empty mark, and clicking a path clears it for good on OK while
// the other paths stay.
TEST_F(SmallOptionDialogs, TheSslFileButtonsShowTheirPathsShortenedToFit)
{
    SavedValues<SslSettings> keep{ssl_settings};
    const std::string long_path = "/tmp/" + std::string(80, 'k') + "/istemci-sertifikasi.pem";
    const struct {
        const char* what;
        std::string cert;
        bool whole;
    } cases[] = {
        {"short path", "/k/a.pem", true},
        {"path with Turkish letters", "/ş/ı.pem", true},
        {"long path", long_path, false},
        {"no file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ssl_settings = SslSettings();
        ssl_settings.cert = c.cert;
        ssl_settings.key = "/k/anahtar.pem";
        run([&](QDialog* d) {
            open_small(d, 175, 186, [&](QDialog* sub) {
                auto* cert = qobject_cast<QAbstractButton*>(dlg_item(sub, 102));
                auto* key = qobject_cast<QAbstractButton*>(dlg_item(sub, 103));
                ASSERT_TRUE(cert && key);
                const QString shown = cert->text();
                if (c.cert.empty()) {
                    EXPECT_EQ(shown, QString::fromUtf8("(yok)"));
                } else if (c.whole) {
                    EXPECT_EQ(shown.toStdString(), c.cert);
                } else {
                    EXPECT_NE(shown.toStdString(), c.cert);
                    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                    EXPECT_TRUE(shown.startsWith(QStringLiteral("/tmp/"))) << shown.toStdString();
                    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pem"))) << shown.toStdString();
                    EXPECT_LE(cert->fontMetrics().horizontalAdvance(shown), cert->width());
                }
                EXPECT_EQ(key->text().toStdString(), "/k/anahtar.pem");
                if (!c.cert.empty()) {
                    click(sub, 102);
                    EXPECT_EQ(cert->text(), QString::fromUtf8("(yok)"));
                }
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(ssl_settings.cert, "");
        EXPECT_EQ(ssl_settings.key, "/k/anahtar.pem");
    }
}

TEST_F(SmallOptionDialogs, TheEventsButtonOpensTheGlobalEventsDialog)
{
    run([&](QDialog* d) {
        open_small(d, 230, 248, [&](QDialog* sub) {
            // The global choices: no "default" entry at the top.
            EXPECT_EQ(sub->objectName(), "events_dialog");
            auto* joins = sub->findChild<QComboBox*>("joins");
            ASSERT_TRUE(joins);
            EXPECT_NE(joins->itemText(0), QString::fromUtf8("Varsayılan"));
            EXPECT_EQ(joins->itemText(0), QString::fromUtf8("Kanalda"));
        });
    });
}

// The global choices of the events dialog are kept in the settings file
// when its OK is pressed, and read back at the next start; the choices it
// was not asked to change (modes in the status window, topics hidden) stay
// as stored. Its Cancel stores nothing.
TEST_F(SmallOptionDialogs, TheGlobalEventChoicesAreStoredWithTheEventsOk)
{
    SavedValues<MembershipSettings> keep{membership_settings};
    int defaults[kWinEventCount];
    std::copy(std::begin(win_events_default), std::end(win_events_default), defaults);
    ini_write("events", "default", "0,0,0,0,1,2,0,0", main_ini_path);
    win_events_load_default();
    auto answer = [&](int button, int joins, int quits) {
        run([&](QDialog* d) {
            open_small(d, 230, 248, [&](QDialog* sub) {
                sub->findChild<QComboBox*>("joins")->setCurrentIndex(joins);
                sub->findChild<QComboBox*>("quits")->setCurrentIndex(quits);
                if (button)
                    QTest::mouseClick(sub->findChild<QAbstractButton*>(button == 1 ? "ok" : "cancel"),
                                      Qt::LeftButton);
            });
            click(d, 2);
        });
    };
    answer(1, 1, 2);
    EXPECT_EQ(ini("events", "default"), "1,0,2,0,1,2,0,0");
    answer(2, 0, 0);
    answer(0, 0, 0);
    EXPECT_EQ(ini("events", "default"), "1,0,2,0,1,2,0,0");
    membership_settings = MembershipSettings();
    win_events_load_default();
    EXPECT_EQ(membership_settings.joins_in, 1);
    EXPECT_EQ(membership_settings.quits_in, 2);
    EXPECT_EQ(membership_settings.modes_in, 1);
    EXPECT_EQ(membership_settings.topics_in, 2);
    std::copy(std::begin(defaults), std::end(defaults), win_events_default);
}

}  // namespace

// The tips button of the Display Options page opens the tips options: each
// box flips its own option only; the maximum and the seconds keep their
// bounds whatever is typed. Unlike the other small dialogs its OK makes the
// choice live and saved at once; its Cancel changes nothing.
TEST_F(SmallOptionDialogs, TheTipsDialogSetsEachTipOptionWithTheOptionsOk)
{
    tipopts_load();
    // Types into a combo box's own edit field.
    auto type_combo = [](QWidget* sub, int control, const QString& text) {
        auto* combo = qobject_cast<QComboBox*>(dlg_item(sub, control));
        ASSERT_TRUE(combo && combo->lineEdit()) << control;
        QLineEdit* e = combo->lineEdit();
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    };
    int before[TIPOPT_COUNT];
    tip_options_apply(before, 0);
    for (int n = 1; n <= 21; ++n) {
        SCOPED_TRACE(n);
        // The tips OK and the options dialog cancelled: nothing changes.
        const std::string file = ini("options", "tipopts");
        run([&](QDialog* d) {
            open_small(d, 420, 433, [&](QDialog* sub) {
                click(sub, 99 + n);
                click(sub, 1);
            });
            EXPECT_EQ(tipopt(n), before[n - 1]) << "live before the options dialog's OK";
            // Opened again before the options OK, it shows the choice made.
            open_small(d, 420, 433, [&](QDialog* sub) { EXPECT_EQ(dlg_checked(sub, 99 + n), !before[n - 1]); });
            click(d, 2);
        });
        for (int k = 1; k <= TIPOPT_COUNT; ++k)
            EXPECT_EQ(tipopt(k), before[k - 1]) << k;
        EXPECT_EQ(ini("options", "tipopts"), file);

        run([&](QDialog* d) {
            open_small(d, 420, 433, [&](QDialog* sub) {
                click(sub, 99 + n);
                click(sub, 1);
            });
            click(d, 1);
        });
        for (int k = 1; k <= TIPOPT_COUNT; ++k)
            EXPECT_EQ(tipopt(k), k == n ? !before[k - 1] : before[k - 1]) << k;
        // Clicked again, it is back.
        run([&](QDialog* d) {
            open_small(d, 420, 433, [&](QDialog* sub) {
                EXPECT_EQ(dlg_checked(sub, 99 + n), !before[n - 1]);
                click(sub, 99 + n);
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(tipopt(n), before[n - 1]);
    }

    const struct {
        const char* max;
        const char* seconds;
        int want_max, want_seconds;
    } numbers[] = {
        {"4", "2", 5, 3},   {"5", "3", 5, 3},     {"50", "60", 50, 60},
        {"51", "61", 50, 60}, {"17", "9", 17, 9}, {"", "x", 5, 3},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.max);
        run([&](QDialog* d) {
            open_small(d, 420, 433, [&](QDialog* sub) {
                auto* max = qobject_cast<QComboBox*>(dlg_item(sub, 121));
                auto* seconds = qobject_cast<QComboBox*>(dlg_item(sub, 122));
                ASSERT_TRUE(max && seconds);
                EXPECT_EQ(max->itemText(0), "5");
                EXPECT_EQ(max->itemText(1), "50");
                EXPECT_EQ(seconds->itemText(0), "3");
                EXPECT_EQ(seconds->itemText(1), "60");
                type_combo(sub, 121, QString::fromUtf8(c.max));
                type_combo(sub, 122, QString::fromUtf8(c.seconds));
                click(sub, 123);
                click(sub, 1);
            });
            click(d, 1);
        });
        EXPECT_EQ(tipopt(TIPOPT_MAX_TIPS), c.want_max);
        EXPECT_EQ(tipopt(TIPOPT_SECONDS), c.want_seconds);
        const std::string saved = ini("options", "tipopts");
        EXPECT_NE(saved.find("," + std::to_string(c.want_max) + "," + std::to_string(c.want_seconds) + ","),
                  std::string::npos)
            << saved;
        // Opened again, the fields show the kept values.
        run([&](QDialog* d) {
            open_small(d, 420, 433, [&](QDialog* sub) {
                EXPECT_EQ(dlg_text(sub, 121), std::to_string(c.want_max));
                EXPECT_EQ(dlg_text(sub, 122), std::to_string(c.want_seconds));
            });
        });
    }

    // Cancel leaves every option and the file as they were.
    int kept[TIPOPT_COUNT];
    tip_options_apply(kept, 0);
    const std::string file = ini("options", "tipopts");
    run([&](QDialog* d) {
        open_small(d, 420, 433, [&](QDialog* sub) {
            click(sub, 100);
            click(sub, 104);
            type_combo(sub, 121, "40");
            click(sub, 2);
        });
        click(d, 1);
    });
    for (int k = 1; k <= TIPOPT_COUNT; ++k)
        EXPECT_EQ(tipopt(k), kept[k - 1]) << k;
    EXPECT_EQ(ini("options", "tipopts"), file);
}

// Every field of every small dialog that a page opens says what it holds:
// a label names it (the label's buddy), or it stands on the row of the box
// that it belongs to. A bare number or list without a name leaves the user
// guessing what it sets.
struct SubDialogCase {
    const char* dialog;
    int page;
    int button;
};

const SubDialogCase kSubDialogs[] = {
    {"reconnect", 175, 183}, {"ports", 175, 184},   {"perform", 175, 185},      {"ssl", 175, 186},
    {"events", 230, 248},    {"marker", 420, 428},  {"style", 420, 429},        {"windows", 420, 430},
    {"tray", 420, 431},      {"multi", 420, 432},   {"tips", 420, 433},         {"keys", 440, 446},
    {"dde", 440, 447},       {"finger", 440, 448},  {"confirm", 440, 449},      {"agent events", 623, 633},
    {"lexicon", 623, 634},   {"speech", 623, 635},  {"server", 140, 143},       {"lock", 598, 606},
};

std::vector<std::string> unnamed_fields(QDialog* sub)
{
    std::vector<std::string> out;
    for (QWidget* w : sub->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w) ||
                           (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
                            !qobject_cast<QAbstractSpinBox*>(w->parentWidget()));
        if (!field || !w->isVisible())
            continue;
        bool named = false;
        for (QLabel* l : sub->findChildren<QLabel*>())
            named = named || (l->isVisible() && l->buddy() == w && !l->text().trimmed().isEmpty());
        const QRect f(w->mapTo(sub, QPoint(0, 0)), w->size());
        for (QAbstractButton* b : sub->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)))
                continue;
            const QRect r(b->mapTo(sub, QPoint(0, 0)), b->size());
            named = named || (r.right() <= f.left() && r.top() <= f.center().y() && r.bottom() >= f.center().y());
        }
        if (!named)
            out.push_back(std::to_string(w->property("controlId").toInt()) + " " + w->metaObject()->className());
    }
    return out;
}

TEST_F(SmallOptionDialogs, EveryFieldOfASmallDialogIsNamedByALabelOrItsBox)
{
    for (const SubDialogCase& c : kSubDialogs) {
        SCOPED_TRACE(c.dialog);
        std::vector<std::string> unnamed{"<not opened>"};
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) { unnamed = unnamed_fields(sub); });
        });
        std::string list;
        for (const std::string& u : unnamed)
            list += u + "; ";
        EXPECT_TRUE(unnamed.empty()) << list;
    }
}

// Tab walks every small dialog as it is read: each next stop lies on the
// same row or lower, or in a column to the right; OK and Cancel are
// stops after every field, so the dialog does not open with Tab on its
// buttons.
TEST_F(SmallOptionDialogs, TabWalksEverySmallDialogAsItIsRead)
{
    for (const SubDialogCase& c : kSubDialogs) {
        SCOPED_TRACE(c.dialog);
        std::vector<QWidget*> stops;
        std::string order;
        run([&](QDialog* d) {
            open_small(d, c.page, c.button, [&](QDialog* sub) {
                for (QWidget* w = sub->nextInFocusChain(); w && w != sub; w = w->nextInFocusChain()) {
                    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                        continue;
                    stops.push_back(w);
                }
                QRect prev;
                for (QWidget* w : stops) {
                    const QRect r(w->mapTo(sub, QPoint(0, 0)), w->size());
                    QString text;
                    if (auto* b = qobject_cast<QAbstractButton*>(w))
                        text = b->text().remove(QLatin1Char('&'));
                    order += " " + std::to_string(w->property("controlId").toInt()) + "/" + text.toStdString();
                    if (!prev.isNull()) {
                        EXPECT_TRUE(r.top() >= prev.top() - 4 || r.left() >= prev.right())
                            << w->property("controlId").toInt() << " comes after a control below it";
                    }
                    prev = r;
                }
                // OK (id 1; "OK" on a button box without the program's
                // translations) comes after every field, followed by buttons only.
                std::size_t ok = stops.size();
                for (std::size_t i = 0; i < stops.size() && ok == stops.size(); ++i) {
                    auto* b = qobject_cast<QAbstractButton*>(stops[i]);
                    if (stops[i]->property("controlId").toInt() == 1 || (b && b->text() == QStringLiteral("OK")))
                        ok = i;
                }
                ASSERT_LT(ok, stops.size()) << order;
                EXPECT_GE(ok, 1u) << order;
                for (std::size_t i = ok; i < stops.size(); ++i)
                    EXPECT_TRUE(qobject_cast<QPushButton*>(stops[i])) << order;
            });
        });
    }
}

// The speech dialog names its languages in Turkish, in Turkish alphabetical
// order; a stored language is chosen, and one that is not in the list
// chooses the first English entry.
TEST_F(SmallOptionDialogs, TheSpeechLanguagesAreNamedAndSortedInTurkish)
{
    const AgentSettings kept = agent_settings;
    struct Case {
        int stored;
        const char* chosen;
    };
    const Case cases[] = {{1055, "Türkçe"}, {1031, "Almanca"}, {2057, "İngilizce (Birleşik Krallık)"},
                          {9999, "İngilizce (ABD)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        agent_settings.lang = c.stored;
        std::vector<std::string> names;
        std::string chosen;
        run([&](QDialog* d) {
            open_small(d, 623, 635, [&](QDialog* sub) {
                auto* combo = qobject_cast<QComboBox*>(dlg_item(sub, 114));
                ASSERT_TRUE(combo);
                for (int i = 0; i < combo->count(); ++i)
                    names.push_back(combo->itemText(i).toStdString());
                chosen = combo->currentText().toStdString();
            });
        });
        EXPECT_EQ(chosen, c.chosen);
        ASSERT_EQ(names.size(), 31u);
        const std::vector<std::string> in_order = {"Almanca", "Arapça", "Baskça", "Çekçe", "Çince (Basitleştirilmiş)",
                                                   "Danca", "Hırvatça", "İbranice", "İngilizce (ABD)", "İsveççe",
                                                   "İtalyanca", "Japonca", "Slovence", "Tayca", "Türkçe", "Yunanca"};
        std::size_t at = 0;
        for (const std::string& want : in_order) {
            const auto it = std::find(names.begin() + at, names.end(), want);
            EXPECT_NE(it, names.end()) << want << " missing or out of order";
            if (it != names.end())
                at = static_cast<std::size_t>(it - names.begin());
        }
    }
    agent_settings = kept;
}
