// Channel central against the private IRC server: the program's connection
// and windows run in this process, join a channel (where the server makes us
// its operator), set a few bans, and open channel central from the channel
// window's menu. The server's real ban list fills the dialog; removing the
// bans, a new topic and new modes go back to the server, which a second real
// client in the channel sees. What the program writes on the way (the server
// list's success count and recent entries) goes to a temporary settings folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "app/frame_proc.h"
#include "program/subsystems.h"
#include "app/window_options.h"
#include "core/main_settings.h"
#include "e2e/harness.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/connections.h"
#include "irc/link/net_settings.h"
#include "irc/link/send_queue.h"
#include "irc/lists/ban_lists.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "tools/channel_central_dialog.h"

using namespace e2e;

namespace {

struct ChannelCentralE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program " << kServerBinary << " is not installed";
        ASSERT_TRUE(settings_.made());
        main_settings.servers_file.clear();
        test_frame_mdi(frame);
        app_install_subsystems();
        frame_proc_install();
        app_messages_set_frame(nullptr);
        beep_play_hook = [](int) {};
        proxy_settings = ProxySettings();
        ASSERT_TRUE(server.start()) << server.log();
        conn = conn_new_with_status(nullptr);
        ASSERT_NE(conn, nullptr);
        conn->stored_identity[0] = "Kest User";
        conn->stored_identity[1] = "me@example.org";
        conn->stored_identity[2] = "centralme";
        conn->stored_identity[5] = "127.0.0.1";
        conn->stored_identity[9] = std::to_string(server.port());
        irc_request_host = "127.0.0.1:" + std::to_string(server.port());
    }
    void TearDown() override
    {
        if (QDialog* d = shown_top_level<QDialog>("channelCentral")) d->reject();
        if (conn_is_live(conn)) {
            conn->quitting = 1;
            conn_kill_connect_timer(conn);
            conn->waiting_retry = 0;
            conn_close(std::string(), conn);
        }
        server.stop();
    }

    // Opens channel central from the channel window's menu and runs `body`
    // on the dialog once it is shown; true when it ran and the dialog has
    // closed.
    bool open_central(WindowRecord* room, const std::function<void(QDialog*)>& body)
    {
        bool ran = false;
        std::function<void()> act = [&] {
            QDialog* d = shown_top_level<QDialog>("channelCentral");
            if (!d || !d->isVisible()) {
                if (!ran) QTimer::singleShot(10, act);
                return;
            }
            ran = true;
            body(d);
        };
        QTimer::singleShot(0, act);
        if (menu_sys_command(room->hwnd.get(), 284) != 1)
            return false;
        return pump_until([&] { return ran && !shown_top_level<QDialog>("channelCentral"); }, 2 * kWaitMs);
    }

    // Connects, joins the channel and gives its window; null (with the
    // reason) when either fails.
    WindowRecord* connect_and_join(const std::string& channel);

    TempSettingsDir settings_{"kest_central_e2e"};
    SavedValues<std::string> servers_file_saved_{main_settings.servers_file};
    HookGuard hooks_;
    SavedValues<ProxySettings> proxy_saved_{proxy_settings};
    QPointer<QMainWindow> frame;
    IrcServer server;
    Connection* conn = nullptr;
};

// Where the link stands and what its status window says, for a failed wait.
std::string link_report(Connection* conn, const IrcServer& server)
{
    std::string out = "connecting=" + std::to_string(conn->connecting) + " connected=" +
                      std::to_string(conn->connected) + " registered=" + std::to_string(conn->registered) +
                      " ssl=" + std::to_string(conn->ssl) + " waiting_retry=" + std::to_string(conn->waiting_retry) +
                      " server=" + conn->live_server[0] + ":" + conn->live_server[4] + "\n";
    if (const WindowRecord* status = win_record_of(conn->status_window.data()))
        for (const StringNode* n = status->lines; n; n = n->next)
            out += n->text + "\n";
    return out + server.log();
}


WindowRecord* ChannelCentralE2e::connect_and_join(const std::string& channel)
{
    if (conn_begin_connect(conn) != 1 ||
        !pump_until([&] { return conn_is_connected(conn) && conn->registered; }, kWaitMs)) {
        ADD_FAILURE() << link_report(conn, server);
        return nullptr;
    }
    irc_send_line("JOIN " + channel + "\n", 0, conn);
    if (!pump_until([&] { return win_find_channel(channel, conn) != nullptr; }, kWaitMs)) {
        ADD_FAILURE() << "no window for " << channel;
        return nullptr;
    }
    return win_find_channel(channel, conn);
}

} // namespace

TEST_F(ChannelCentralE2e, TheServersBanListIsShownAndTheChangesReachTheChannel)
{
    WindowRecord* room = connect_and_join("#central");
    ASSERT_NE(room, nullptr);
    irc_send_line("TOPIC #central :the first topic\n", 0, conn);
    irc_send_line("MODE #central +bbb one!*@* two!*@* three!*@*\n", 0, conn);
    irc_send_line("MODE #central +bbb four!*@* five!*@* six!*@*\n", 0, conn);
    irc_send_line("MODE #central +bt seven!*@*\n", 0, conn);

    Peer bob;
    ASSERT_TRUE(bob.login(server.port(), "bobwatch")) << joined(bob.history());
    ASSERT_TRUE(bob.join("#central")) << joined(bob.history());
    ASSERT_TRUE(pump_until([&] { return room->topic == "the first topic" && room->chan_modes.find('t') != std::string::npos; },
                           kWaitMs))
        << room->topic << " " << room->chan_modes;

    // The channel window's menu item runs /channel; the dialog opens when the
    // server's ban list has ended.
    int rows = -1, rows_after = -1;
    ASSERT_TRUE(open_central(room, [&](QDialog* d) {
        auto* list = qobject_cast<QTreeWidget*>(dlg_item(d, kCentralList));
        rows = list->topLevelItemCount();
        list->selectAll();
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, kCentralRemove)), Qt::LeftButton);
        // The list is asked for again and comes back empty.
        pump_until([&] { return list->topLevelItemCount() == 0 &&
                                qobject_cast<QPushButton*>(dlg_item(d, kCentralBansButton))->isEnabled(); },
                   kWaitMs);
        rows_after = list->topLevelItemCount();
        auto* topic = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic));
        topic->lineEdit()->selectAll();
        QTest::keyClicks(topic->lineEdit(), "set from channel central");
        qobject_cast<QCheckBox*>(dlg_item(d, kCentralTopicLock))->setChecked(false);
        qobject_cast<QCheckBox*>(dlg_item(d, kCentralModerated))->setChecked(true);
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
    }));
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(rows_after, 0);

    // The second client sees every ban removed, then the topic and the modes.
    EXPECT_TRUE(bob.wait_for("TOPIC #central :set from channel central")) << joined(bob.history());
    for (const char* mask : {"one", "two", "three", "four", "five", "six", "seven"})
        EXPECT_TRUE(bob.saw(std::string("MODE #central -b ") + mask + "!\\*@\\*$", 0)) << mask << joined(bob.history());
    EXPECT_TRUE(bob.wait_for("MODE #central \\+m-t")) << joined(bob.history());
    EXPECT_EQ(strlist_count(room->chan_lists[kChanListBans]), 0);
    bob.close();
}

// Five long masks on a server that takes five a line: removing them all
// keeps the link, where one line of 570 bytes made the server close it
// ("Request too long") and no ban was lifted.
TEST_F(ChannelCentralE2e, RemovingLongBansKeepsTheLinkAndLiftsThemAll)
{
    WindowRecord* room = connect_and_join("#uzun");
    ASSERT_NE(room, nullptr);
    for (int i = 1; i <= 5; ++i)
        irc_send_line("MODE #uzun +b uzun" + std::to_string(i) + std::string(20, 'n') + "!kullanici@" +
                          std::string(70, 'h') + ".test\n",
                      0, conn);
    Peer bob;
    ASSERT_TRUE(bob.login(server.port(), "bobuzun")) << joined(bob.history());
    ASSERT_TRUE(bob.join("#uzun")) << joined(bob.history());

    int rows = -1, rows_after = -1;
    ASSERT_TRUE(open_central(room, [&](QDialog* d) {
        auto* list = qobject_cast<QTreeWidget*>(dlg_item(d, kCentralList));
        rows = list->topLevelItemCount();
        list->selectAll();
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, kCentralRemove)), Qt::LeftButton);
        pump_until([&] { return !shown_top_level<QDialog>("channelCentral") ||
                                (list->topLevelItemCount() == 0 &&
                                 qobject_cast<QPushButton*>(dlg_item(d, kCentralBansButton))->isEnabled()); },
                   kWaitMs);
        if (shown_top_level<QDialog>("channelCentral")) {
            rows_after = list->topLevelItemCount();
            d->reject();
        }
    }));
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(rows_after, 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(bob.saw("MODE #uzun -b.* uzun" + std::to_string(i) + "n")) << i << joined(bob.history());
    EXPECT_TRUE(conn_is_connected(conn)) << link_report(conn, server);
    bob.close();
}

// A topic as long as the server takes, on a channel with a long name: the
// TOPIC line keeps within the protocol and the link stays, where the line
// of 531 bytes made the server close it ("Request too long").
TEST_F(ChannelCentralE2e, ALongTopicOnALongChannelNameKeepsTheLink)
{
    const std::string channel = "#" + std::string(40, 'k');
    WindowRecord* room = connect_and_join(channel);
    ASSERT_NE(room, nullptr);
    Peer bob;
    ASSERT_TRUE(bob.login(server.port(), "bobkonu")) << joined(bob.history());
    ASSERT_TRUE(bob.join(channel)) << joined(bob.history());

    std::string typed;
    for (int i = 0; i < 245; ++i) typed += "ş";  // the 490 bytes the server's TOPICLEN takes
    ASSERT_TRUE(open_central(room, [&](QDialog* d) {
        QLineEdit* edit = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->lineEdit();
        edit->setText(QString::fromUtf8(typed.c_str()));
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
    }));
    EXPECT_TRUE(bob.wait_for("TOPIC " + channel + " :(ş)+$")) << joined(bob.history());
    EXPECT_TRUE(conn_is_connected(conn)) << link_report(conn, server);
    bob.close();
}

// A ban edited to a mask of hundreds of bytes goes as "-b old" and "+b new"
// on lines of their own: the link stays and the old ban is lifted, where the
// one "-b+b old new" line passed 510 bytes and the server closed the link.
TEST_F(ChannelCentralE2e, EditingABanToALongMaskKeepsTheLink)
{
    WindowRecord* room = connect_and_join("#duzen");
    ASSERT_NE(room, nullptr);
    irc_send_line("MODE #duzen +b eski!*@*\n", 0, conn);
    Peer bob;
    ASSERT_TRUE(bob.login(server.port(), "bobduzen")) << joined(bob.history());
    ASSERT_TRUE(bob.join("#duzen")) << joined(bob.history());
    const std::string long_mask = "yeni!*@" + std::string(480, 'h') + ".test";

    ASSERT_TRUE(open_central(room, [&](QDialog* d) {
        auto* list = qobject_cast<QTreeWidget*>(dlg_item(d, kCentralList));
        pump_until([&] { return list->topLevelItemCount() == 1; }, kWaitMs);
        if (list->topLevelItemCount() != 1) {
            d->reject();
            return;
        }
        list->setCurrentItem(list->topLevelItem(0));
        list->topLevelItem(0)->setSelected(true);
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* e = qobject_cast<QDialog*>(w);
                if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                qobject_cast<QLineEdit*>(dlg_item(e, kCentralEditMask))->setText(QString::fromStdString(long_mask));
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
            }
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, kCentralEdit)), Qt::LeftButton);
        pump_until([&] { return bob.saw("MODE #duzen -b eski"); }, kWaitMs);
        if (shown_top_level<QDialog>("channelCentral")) d->reject();
    }));
    EXPECT_TRUE(bob.saw("MODE #duzen -b eski")) << joined(bob.history());
    EXPECT_TRUE(pump_until([&] { return bob.saw("MODE #duzen \\+b yeni"); }, kWaitMs)) << joined(bob.history());
    EXPECT_TRUE(conn_is_connected(conn)) << link_report(conn, server);
    bob.close();
}
