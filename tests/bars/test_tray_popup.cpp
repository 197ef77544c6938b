// The tray icon's popup on an offscreen frame: its connect entry lists the
// recent servers when there are any (choosing one connects the current
// connection to it), and a popup left open elsewhere never takes the
// tray's choices.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTcpServer>

#include <string>
#include <vector>

#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "bars/tray_icon.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "dcc/dcc_toolbar_menus.h"
#include "irc/link/connections.h"
#include "irc/lists/servers.h"
#include "model/connection.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/menu_probe.h"

namespace {

// Shared by every test in this file; as a guarded pointer it reads null once the window is
// deleted, and SetUp hands it to test_frame_mdi on each run.
QPointer<QMainWindow> g_frame;

// Captions are checked against the loaded numbered texts, so the expectations follow whatever
// language those texts are in.
std::string text(int id)
{
    return text_load_string(id);
}

class TrayPopup : public ::testing::Test {
protected:
    TempSettingsDir settings{"kest_traypopup"};
    HookGuard hooks;
    QPointer<QMainWindow> saved_frame;
    // Read when the fixture is constructed, before SetUp points the servers file into the
    // temporary directory; TearDown puts it back.
    std::string saved_servers = main_settings.servers_file;
    Connection* conn = nullptr;
    QTcpServer silent;  // a loopback server that never answers

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_frame_mdi(g_frame);
        // The global frame is swapped for the test frame here and restored last in TearDown.
        saved_frame = frame_window;
        frame_window = g_frame;
        app_install_subsystems();
        app_messages_set_frame(nullptr);
        frame_proc_install();
        beep_play_hook = [](int) {};
        main_settings.servers_file = settings.path() + "servers.ini";
        conn = conn_new_with_status(nullptr);
        ASSERT_TRUE(conn);
        ASSERT_EQ(frame_menu_build(), 1);
        // Port 0 lets the system pick a free port; add_recent_server builds its entry from the
        // port actually bound.
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        test_drain_events();
    }
    void TearDown() override
    {
        // Closing one popup can leave another one active, so the loop runs until no popup remains.
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        menu_popup_reset();
        frame_menus_destroy();
        test_drain_events();
        // A test may already have freed the connection, so it is freed only while still live.
        if (conn_is_live(conn))
            conn_free(conn);
        test_drain_events();
        main_settings.servers_file = saved_servers;
        frame_window = saved_frame;
    }

    void add_recent_server()
    {
        // The description, the loopback address with the silent server's port, and the group,
        // written as the first recent entry of the test's servers file.
        const std::string entry = "Home netSERVER:127.0.0.1:" + std::to_string(silent.serverPort()) + "GROUP:home";
        ini_write("recent", "n0", entry.c_str(), servers_file());
    }
};

TEST_F(TrayPopup, ConnectIsAPlainItemWithoutServersAndTheirListWithThem)
{
    // With no recent server yet, the first entry is a plain item carrying command 2000 and no
    // submenu.
    QMenu* menu = tray_popup();
    ASSERT_TRUE(menu);
    QAction* first = menu->actions().value(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text().toStdString(), text(5602));
    EXPECT_EQ(first->menu(), nullptr);
    EXPECT_EQ(first->data().toInt(), 2000);

    add_recent_server();
    menu = tray_popup();
    ASSERT_TRUE(menu);
    first = menu->actions().value(0);
    ASSERT_TRUE(first && first->menu()) << ::testing::PrintToString(captions(menu));
    EXPECT_EQ(first->text().toStdString(), text(5601));
    EXPECT_EQ(captions(first->menu()),
              (std::vector<std::string>{text(3808), "-", "home: Home net", "home", "-", text(3869)}));
    // Disconnect follows, as before.
    EXPECT_EQ(menu->actions().value(1)->data().toInt(), 2001);
}

TEST_F(TrayPopup, AServerChosenFromTheTrayIsTheCurrentConnectionsNextServer)
{
    // A popup shown elsewhere and closed without a choice is still the open
    // popup for a second; its items share the ids of the server list.
    opt_set(OPT_DCC_SEND_REQUESTS, 2);
    ASSERT_TRUE(menu_build_dcc_popup(nullptr));
    ASSERT_EQ(menu_track_popup(nullptr, kPopupDcc, QPoint(10, 10)), 1);
    test_drain_events();
    // Closed without a choice, the DCC popup stays recorded in popup_context; building the tray
    // popup must clear that record.
    popup_context.menu->close();
    test_drain_events();

    conn->stored_identity[0] = "Me Myself";
    conn->stored_identity[1] = "me@example.org";
    conn->stored_identity[2] = "me";
    add_recent_server();
    QMenu* menu = tray_popup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(popup_context.kind, kPopupNone) << "the other popup still takes commands";
    QMenu* servers = menu->actions().value(0)->menu();
    ASSERT_TRUE(servers);
    QAction* home = action_named(servers, "home: Home net");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->data().toInt(), 7000);
    home->trigger();
    test_drain_events();
    // Choosing the entry copies the server's address and port into the current connection's
    // identity slots 5 and 9.
    EXPECT_EQ(conn->stored_identity[5], "127.0.0.1");
    EXPECT_EQ(conn->stored_identity[9], std::to_string(silent.serverPort()));
    // Still 2 shows that command 7000 went to the server list and not to the closed DCC popup,
    // whose items use the same ids.
    EXPECT_EQ(opt(OPT_DCC_SEND_REQUESTS), 2) << "the DCC settings took the server's id";
    // Connecting is asynchronous, so events are processed in 20 ms slices for up to three seconds
    // until the silent server sees the connection.
    QElapsedTimer waited;
    waited.start();
    while (!silent.hasPendingConnections() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(silent.hasPendingConnections()) << "no connect to the server chosen";
}

}  // namespace
