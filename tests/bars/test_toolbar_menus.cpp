// The toolbar's right-click menus on an offscreen frame, clicked with the
// mouse: the bar's own menu on its empty part, and the lists of the
// built-in buttons (recent servers, channels, script files, folders).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/connection.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_transfer.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connections.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/menu_lists.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "app/bar_docking.h"
#include "display/bar_windows.h"
#include "display/pictures.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "irc/link/send_queue.h"
#include "display/backgrounds.h"
#include "model/colors.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/popups.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/menu_probe.h"
#include "bars/picture_files.h"

namespace {

// The frame window kept across tests; each SetUp hands it to test_frame_mdi, and being a QPointer
// it reads as null once the window is deleted.
QPointer<QMainWindow> g_frame;
// Paths handed to desktop_open_hook land here, so a test can check which folder would have been
// opened without any desktop program starting.
std::vector<std::string> g_opened;
// Text passed to script_echo_line is collected here instead of being shown.
std::vector<std::string> g_echoed;

// Each test gets its own settings folder, the test frame swapped in as frame_window, a new
// connection, and a toolbar forced visible, at the top and unlocked; TearDown closes popups and
// restores the saved side, lock, toolbar option and frame.
class ToolbarMenus : public ::testing::Test {
protected:
    TempSettingsDir settings{"kest_tbmenus"};
    HookGuard hooks;
    QPointer<QMainWindow> saved_frame;
    // Made in SetUp with a status window; TearDown frees it only if it is still live.
    Connection* conn = nullptr;
    // Values read before SetUp changes them and written back in TearDown.
    int saved_side = 0, saved_lock = 0, saved_shown = 0;

    void SetUp() override
    {
        // Everything below may read or write files in the settings folder, so a folder that could
        // not be made stops the test here.
        ASSERT_TRUE(settings.made());
        test_frame_mdi(g_frame);
        saved_frame = frame_window;
        frame_window = g_frame;
        // The side and lock are saved and then set before toolbar_create, so the bar is built at
        // the top (side 1) and unlocked; the first test relies on both.
        saved_side = dock_bar_side(BAR_TOOLBAR);
        saved_lock = dock_bars_locked();
        saved_shown = opt(OPT_TOOLBAR_SHOWN);
        opt_set(OPT_TOOLBAR_SHOWN, 1);
        opt_set(OPT_MENUBAR_SHOWN, 1);
        dock_set_bar_side(BAR_TOOLBAR, 1);
        dock_set_bars_locked(0);
        app_install_subsystems();
        app_messages_set_frame(nullptr);
        frame_proc_install();
        // Beeps are silenced for the whole test.
        beep_play_hook = [](int) {};
        g_opened.clear();
        desktop_open_hook = [](const std::string& path) {
            g_opened.push_back(path);
            return 1;
        };
        g_echoed.clear();
        script_echo_line = [](QWidget*, const std::string& text, int) { g_echoed.push_back(text); };
        // Both stores are emptied so the script and popup lists start empty whatever an earlier
        // test loaded.
        remote_files_free_all();
        popup_files_free();
        conn = conn_new_with_status(nullptr);
        ASSERT_TRUE(conn);
        // The main menu is built before the toolbar; the channels-folder button shows the same
        // menu as its item 142.
        ASSERT_EQ(frame_menu_build(), 1);
        ASSERT_EQ(toolbar_create(), 1);
        // A fixed 980-pixel width leaves room past the last button, where empty_part() clicks 40
        // pixels to the right.
        toolbar_window->setGeometry(0, 0, 980, 40);
        toolbar_window->show();
        toolbar_window->layout();
        // Show and layout events are processed before any click is sent.
        test_drain_events();
    }
    void TearDown() override
    {
        // Closing the topmost popup can leave another open beneath it, so the loop runs until none
        // is active.
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        menu_popup_reset();
        // Deleting the widget resets the toolbar_window QPointer to null for the next SetUp.
        delete toolbar_window.data();
        frame_menus_destroy();
        remote_files_free_all();
        popup_files_free();
        test_drain_events();
        if (conn_is_live(conn))
            conn_free(conn);
        // Events are drained again so anything deferred by conn_free runs before the saved
        // settings are put back.
        test_drain_events();
        dock_set_bar_side(BAR_TOOLBAR, saved_side);
        dock_set_bars_locked(saved_lock);
        opt_set(OPT_TOOLBAR_SHOWN, saved_shown);
        frame_window = saved_frame;
    }

    QRect rect_of(std::string name)
    {
        // The layout is refreshed first so buttons added during the test, such as one added by
        // /toolbar -a, have current rectangles.
        toolbar_window->layout();
        // The script editor button has two faces by the remote switches.
        if (name == "scripts" && toolbar_message(TBM_IS_HIDDEN, 1009, 0) == 1)
            name = "scripts2";
        // An unknown name yields a null rectangle; callers check isValid() or rely on the click
        // finding no menu.
        ToolbarButton* b = toolbar_button_at(toolbar_index_of_name(name));
        return b ? b->rect : QRect();
    }

    // A right click at a point of the bar; the menu that opened, or null.
    QMenu* rclick_at(QPoint p)
    {
        QTest::mouseClick(toolbar_window, Qt::RightButton, Qt::NoModifier, p);
        test_drain_events();
        // The menu opened by the click is the active popup; the cast gives null when no popup
        // opened or it is not a QMenu.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    QMenu* rclick(const std::string& name) { return rclick_at(rect_of(name).center()); }

    // A file offered by a peer on loopback and received: the offer comes in
    // as a server line, the peer sends `bytes` of the content and hangs up.
    // True when the get ended as received.
    bool receive(const std::string& file, const std::string& content, std::size_t size)
    {
        // The connection is marked connected and registered with the nick "me", which is the
        // target of the offer line below.
        conn->connected = 1;
        conn->registered = 1;
        conn->live_identity[2] = "me";
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port makes bind pick a free one, which getsockname then reads back into the
        // offer.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "no listener";
            return false;
        }
        // The offer names the listener's port and an announced size; announcing more than is sent
        // makes the get end short.
        irc_dispatch_line(":dave!u@h PRIVMSG me :\x01" "DCC SEND " + file + " 2130706433 " +
                              std::to_string(ntohs(a.sin_port)) + " " + std::to_string(size) + "\x01",
                          conn);
        int peer = -1;
        // One 10-second deadline covers the wait to connect and both waits on the transfer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Events are drained between 10 ms polls so the client side can make its connection while
        // the listener waits.
        while (peer < 0 && std::chrono::steady_clock::now() < until) {
            test_drain_events();
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1)
                peer = ::accept(listener, nullptr, nullptr);
        }
        ::close(listener);
        if (peer < 0) {
            ADD_FAILURE() << "the get never connected";
            return false;
        }
        (void)!::write(peer, content.data(), content.size());
        DccTransfer* got = nullptr;
        // Acknowledged, then hung up (a file cut short ends as failed).
        while (std::chrono::steady_clock::now() < until) {
            test_drain_events();
            // The transfer is looked up afresh on each pass by kind and file name, and the last
            // match wins; if none matches, got stays null.
            got = nullptr;
            dcc_each_transfer([&](DccTransfer* t) {
                if (t->kind == kDccGet && t->file == file)
                    got = t;
            });
            if (got && (got->ended || got->position >= static_cast<std::int64_t>(content.size())))
                break;
        }
        ::close(peer);
        while (got && !got->ended && std::chrono::steady_clock::now() < until) {
            test_drain_events();
            got = nullptr;
            dcc_each_transfer([&](DccTransfer* t) {
                if (t->kind == kDccGet && t->file == file)
                    got = t;
            });
        }
        // True only for a get that ended as done; a missing transfer or a short one gives false.
        return got && got->ended && got->done;
    }

    void choose(QMenu* menu, const std::string& text)
    {
        QAction* a = action_named(menu, text);
        // The failure message lists the captions. An ASSERT here returns only from choose, not
        // from the calling test.
        ASSERT_TRUE(a) << text << " in " << ::testing::PrintToString(captions(menu));
        // The item is clicked with the mouse at its own geometry, so selection goes through the
        // menu's click handling rather than trigger().
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        test_drain_events();
    }

    // The empty part of the bar, past its last button.
    QPoint empty_part()
    {
        // The right edge of the rightmost button, plus 40 pixels, at half the bar's height.
        int right = 0;
        for (int i = 0; i < toolbar_count(); ++i)
            right = std::max(right, toolbar_button_at(i)->rect.right());
        return QPoint(right + 40, toolbar_window->height() / 2);
    }

    void write(const std::string& name, const std::vector<std::string>& lines)
    {
        std::ofstream out(settings.path() + name);
        for (const auto& l : lines)
            out << l << "\n";
    }

    int type(const std::string& line)
    {
        // Runs the line as if typed in the connection's status window; the tests expect 1 from
        // each command.
        return script_exec_line(conn->status_window, line.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }
};

TEST_F(ToolbarMenus, EmptyPartShowsTheBarsMenuWhosePositionAndLockChoicesApply)
{
    QMenu* menu = rclick_at(empty_part());
    ASSERT_TRUE(menu) << "no menu on the empty part of the bar";
    EXPECT_EQ(captions(menu), (std::vector<std::string>{"Ark&a Plan", "B&uttonlar", "&Pozisyon", "-",
                                                        "&Barları Kilitle", "-", "&Ayarlar..."}));
    QMenu* place = action_named(menu, "&Pozisyon")->menu();
    ASSERT_TRUE(place);
    // The bar stands at the top: that choice is ticked.
    ASSERT_TRUE(action_named(place, "&Üstte"));
    EXPECT_TRUE(action_named(place, "&Üstte")->isChecked());
    EXPECT_FALSE(action_named(place, "&Sol")->isChecked());
    // The left choice is triggered directly, without opening the submenu; afterwards the bar's
    // side reads 2.
    action_named(place, "&Sol")->trigger();
    test_drain_events();
    EXPECT_EQ(dock_bar_side(BAR_TOOLBAR), 2);
    menu->close();
    test_drain_events();

    // Back on top; then the lock, twice: on, then off again.
    dock_set_bar_side(BAR_TOOLBAR, 1);
    // Starting unlocked from SetUp, the first choice turns the lock on (1) and the second turns it
    // off again (0).
    for (int expected : {1, 0}) {
        toolbar_window->layout();
        menu = rclick_at(empty_part());
        ASSERT_TRUE(menu);
        choose(menu, "&Barları Kilitle");
        EXPECT_EQ(dock_bars_locked(), expected);
    }
}

TEST_F(ToolbarMenus, TheEdgeBetweenTwoButtonsAndADisabledButtonShowNothing)
{
    const QRect a = rect_of("chanfolder"), b = rect_of("chanlist");
    ASSERT_TRUE(a.isValid() && b.isValid());
    // Neighbouring buttons overlap by a pixel: their shared edge is no empty part.
    EXPECT_EQ(rclick_at(QPoint(b.left(), b.center().y())), nullptr);
    for (int id : {1009, 1010})  // the script editor button, both faces
        toolbar_message(TBM_ENABLE, static_cast<uintptr_t>(id), 0);
    EXPECT_EQ(rclick("scripts"), nullptr);
    // A button with no list of its own: nothing.
    EXPECT_EQ(rclick("options"), nullptr);
}

TEST_F(ToolbarMenus, ScriptsButtonListsTheLoadedFilesByGroupAndChoosingOneMakesItCurrent)
{
    // One status-popup entry is written so the popup files have something to load.
    write("popups.ini", {"[cpopup]", "n0=Hi:/echo hi"});
    popup_files_load_all();
    write("one.kst", {"on *:TEXT:*:*:{ }"});
    write("two.kst", {"alias x { }"});
    // Both scripts are loaded through the command line, as a user would load them.
    ASSERT_EQ(type("/load -rs " + settings.path() + "one.kst"), 1);
    ASSERT_EQ(type("/load -rs " + settings.path() + "two.kst"), 1);
    QMenu* menu = rclick("scripts");
    ASSERT_TRUE(menu) << "no script files menu";
    // Popup files by kind, then the scripts by name, each group apart.
    EXPECT_EQ(captions(menu), (std::vector<std::string>{"Statüs", "Kanal", "Özel", "Nick Listesi", "Menu Bar",
                                                        "-", "one.kst", "two.kst"}));
    // Choosing a file marks it selected (1) and leaves the other at 0.
    choose(menu, "two.kst");
    ScriptFile* two = remote_file_find(settings.path() + "two.kst", kRemoteScript);
    ScriptFile* one = remote_file_find(settings.path() + "one.kst", kRemoteScript);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(two->selected, 1);
    EXPECT_EQ(one->selected, 0);

    // Unloaded, a script leaves the list.
    ASSERT_EQ(type("/unload -rs one.kst"), 1);
    menu = rclick("scripts");
    ASSERT_TRUE(menu);
    EXPECT_EQ(action_named(menu, "one.kst"), nullptr);
    EXPECT_TRUE(action_named(menu, "two.kst"));
    menu->close();
    test_drain_events();

    // A restart: the stores are read again from the settings, and the
    // loaded script is listed again.
    remote_files_free_all();
    popup_files_free();
    menu = rclick("scripts");
    EXPECT_EQ(menu, nullptr) << "nothing loaded, nothing listed";
    // Reloading from the settings lists two.kst again, while the unloaded one.kst stays out.
    remote_files_load_all();
    popup_files_load_all();
    menu = rclick("scripts");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(action_named(menu, "two.kst")) << ::testing::PrintToString(captions(menu));
    EXPECT_EQ(action_named(menu, "one.kst"), nullptr);
}

TEST_F(ToolbarMenus, ReceivedFilesButtonListsTheExistingDownloadFoldersAndOpensTheOneChosen)
{
    namespace fs = std::filesystem;
    const std::string pics = settings.path() + "pics/", docs = settings.path() + "docs/";
    fs::create_directories(pics);
    fs::create_directories(docs);
    fs::create_directories(settings.path() + "download");
    // "pics" is given by name only, yet it is listed as the folder under the settings path, while
    // docs is given as a full path.
    ini_write("extensions", "n0", "*.jpg,*.png EXTDIR:pics", main_ini_path);
    ini_write("extensions", "n1", ("*.txt EXTDIR:" + docs).c_str(), main_ini_path);
    ini_write("extensions", "n2", "*.zip EXTDIR:gone", main_ini_path);  // no such folder
    ini_write("extensions", "n3", "*.jpeg EXTDIR:PICS", main_ini_path);  // the same folder again
    QMenu* menu = rclick("rcvdfiles");
    ASSERT_TRUE(menu) << "no folders menu";
    // The default download folder comes first, then each rule's folder in rule order. The missing
    // "gone" folder is left out, and the PICS rule adds no second entry.
    EXPECT_EQ(captions(menu), (std::vector<std::string>{settings.path() + "download/", pics, docs}));
    choose(menu, docs);
    ASSERT_EQ(g_opened.size(), 1u);
    // The opened path must contain the chosen folder without its trailing slash.
    EXPECT_NE(g_opened[0].find(docs.substr(0, docs.size() - 1)), std::string::npos) << g_opened[0];


    // A received file's folder comes first; a get that fails adds nothing.
    opt_set(OPT_DCC_SEND_REQUESTS, 1);  // offers are accepted without asking
    // a.jpg matches the *.jpg rule, so it is saved under pics and pics moves to the front of the
    // list.
    ASSERT_TRUE(receive("a.jpg", "12345", 5));
    EXPECT_EQ(slurp(pics + "a.jpg"), "12345") << "accepted without asking, saved by the rule's folder";
    menu = rclick("rcvdfiles");
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), (std::vector<std::string>{pics, settings.path() + "download/", docs}));
    menu->close();
    test_drain_events();
    // Ten bytes are announced but only three are sent, so the get fails and the order stays as it
    // was.
    ASSERT_FALSE(receive("b.txt", "123", 10)) << "cut short";
    menu = rclick("rcvdfiles");
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), (std::vector<std::string>{pics, settings.path() + "download/", docs}));
    menu->close();
    test_drain_events();
    // The same folder again stays one entry, in front.
    ASSERT_TRUE(receive("c.txt", "abc", 3));
    menu = rclick("rcvdfiles");
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), (std::vector<std::string>{docs, pics, settings.path() + "download/"}));
    menu->close();
    test_drain_events();

    // The list keeps at most 20.
    for (int i = 0; i < 25; ++i) {
        const std::string f = settings.path() + "r" + std::to_string(i) + "/";
        fs::create_directories(f);
        folders_recent_add(f + "x.bin");
    }
    menu = rclick("rcvdfiles");
    ASSERT_TRUE(menu);
    const std::vector<std::string> listed = captions(menu);
    EXPECT_EQ(listed.size(), 20u);
    EXPECT_EQ(listed.front(), settings.path() + "r24/");
}

TEST_F(ToolbarMenus, ConnectAndChannelsFolderButtonsShowTheMainMenusLists)
{
    // The menu is expected to show this entry as "home: Home net".
    write("servers.ini", {"[recent]", "n0=Home netSERVER:irc.home.example:6667GROUP:home"});
    QMenu* menu = rclick("connect");
    ASSERT_TRUE(menu) << "no recent servers menu";
    // The button shows the same menu object as the main menu's recent-servers popup.
    EXPECT_EQ(menu, menu_build_servers_popup());
    EXPECT_TRUE(action_named(menu, "home: Home net")) << ::testing::PrintToString(captions(menu));
    menu->close();
    test_drain_events();
    menu = rclick("chanfolder");
    ASSERT_TRUE(menu) << "no channels menu";
    // The channels-folder button opens the main menu's item 142 itself, and that item has an
    // action.
    EXPECT_EQ(menu, frame_menu_find_item(142, nullptr));
    EXPECT_TRUE(frame_menu_action(142));
}

}  // namespace

namespace {

TEST_F(ToolbarMenus, ScriptButtonWithAPopupShowsItBesideTheButtonAndRunsTheItemChosen)
{
    // The wire attached to the connection captures the lines sent to the server, so the /raw below
    // can be checked.
    TestWire wire;
    ASSERT_TRUE(wire.ok());
    conn->connected = 1;
    wire.attach(conn);
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(0, 120, 0));
    const std::string pic = settings.path() + "b.bmp";
    // A 16x16 solid picture is written for the new button's image.
    ASSERT_TRUE(picture_files::write_bmp(pic, img));
    write("tb.kst", {"menu @tbmenu {", "Hello $1-:/raw HELLO", "}"});
    ASSERT_EQ(type("/load -rs " + settings.path() + "tb.kst"), 1);
    // The button is added with a name, tip, picture, click command and the @tbmenu popup that a
    // right click opens.
    ASSERT_EQ(type("/toolbar -a mine \"Mine\" \"" + pic + "\" \"/echo clicked\" \"@tbmenu\""), 1);
    const QRect r = rect_of("mine");
    ASSERT_TRUE(r.isValid());
    QMenu* menu = rclick("mine");
    ASSERT_TRUE(menu) << "no popup on the script button";
    EXPECT_EQ(popup_context.kind, kPopupCustomToolbar);
    EXPECT_EQ(captions(menu), std::vector<std::string>{"Hello"});
    // Below the button on a bar at the top.
    EXPECT_EQ(menu->pos().y(), toolbar_window->mapToGlobal(QPoint(0, r.bottom() + 1)).y());
    choose(menu, "Hello");
    // Choosing the item runs its /raw command, which puts exactly one line on the wire.
    EXPECT_EQ(wire.lines(), std::vector<std::string>{"HELLO\n"});
    conn->socket = -1;
}

}  // namespace

namespace {

TEST_F(ToolbarMenus, ColoursButtonListsTheSchemesAndTheOneChosenBecomesCurrent)
{
    // The colour items are set up and loaded before the colours button can list the schemes.
    color_items_init();
    color_load();
    // The loop runs for each of the two schemes: choosing one must store it and tick it the next
    // time the menu opens.
    for (const char* name : {"Monochrome State", "Kest Classic"}) {
        SCOPED_TRACE(name);
        QMenu* menu = rclick("colors");
        ASSERT_TRUE(menu) << "no schemes menu";
        ASSERT_TRUE(action_named(menu, name)) << ::testing::PrintToString(captions(menu));
        choose(menu, name);
        std::string theme;
        // The chosen scheme is read back from the main settings file under text/theme.
        ini_read("text", "theme", "", theme, 306, main_ini_path);
        EXPECT_EQ(theme, name);
        menu = rclick("colors");
        ASSERT_TRUE(menu);
        EXPECT_TRUE(action_named(menu, name)->isChecked());
        menu->close();
        test_drain_events();
    }
}

}  // namespace
