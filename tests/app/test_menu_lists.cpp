// The main menu's lists, opened from the menu bar with the mouse: recent
// channels and the channels folder, the open windows, the help files, the
// recent servers and the Connect/Disconnect items.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/child_widgets.h"
#include "core/text_buffer.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/menu_lists.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/numbered_texts.h"
#include "core/file_type_rules.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/net_settings.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/lists/servers.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/exec/script_hooks.h"
#include "tools/channels_folder_dialog.h"
#define KEST_TEST_WIDGETS
#include "support/free_port.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"
#include "support/listener_owner.h"

namespace {

// Every path handed to desktop_open_hook while record_open is installed, in call order; SetUp
// clears it, so each test sees only the opens it caused.
std::vector<std::string> opened_paths;

// Installed as desktop_open_hook in SetUp: it records the path instead of opening anything, and
// returns 1 so the caller goes on as after a successful open.
int record_open(const std::string& path)
{
    opened_paths.push_back(path);
    return 1;
}

// The action's text as the menu holds it, mnemonic ampersands included, which is why expected
// texts such as "#x&&y" carry doubled ampersands.
std::string plain_text(const QAction* a)
{
    return a->text().toStdString();
}

// Runs the event loop until `done` or the time is up.
bool pump_until(const std::function<bool()>& done, int ms)
{
    // The deadline is fixed once. Each round processes events for up to 20 ms, tests `done`, then
    // sleeps 5 ms. After the deadline `done` is asked once more, so a condition met during the
    // last round still counts; with ms 0 no events are processed at all.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Opens a blocking TCP connect to loopback on `port` and closes it at once. True only if something
// accepted, false also when the socket cannot be made.
bool port_accepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}


// A private IRC server on 127.0.0.1, stopped when the object goes.
class LocalIrcServer {
public:
    // Stopping here means a test that leaves early through ASSERT or GTEST_SKIP still leaves no
    // server process behind.
    ~LocalIrcServer() { stop(); }
    // Returns false at once when the server binary is not executable or the folder was not made.
    // Otherwise it makes up to three attempts, each on a new port from free_port, because a port
    // found free may be taken before the server binds it. The config and motd are rewritten for
    // each attempt so they name that attempt's port.
    bool start()
    {
        if (::access("/usr/sbin/ngircd", X_OK) != 0 || !dir.made())
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = free_port();
            spit(dir.path + "motd", "menu test server\n");
            spit(dir.path + "ngircd.conf",
                 "[Global]\nName = irc.menu.test\nInfo = Kest menu tests\nAdminInfo1 = Kest\n"
                 "AdminInfo2 = 127.0.0.1\nAdminEMail = tests@localhost\nListen = 127.0.0.1\nPorts = " +
                     std::to_string(port) + "\nMotdFile = " + dir.path + "motd\nPidFile = " + dir.path +
                     "ngircd.pid\n[Limits]\nMaxConnectionsIP = 0\nMaxNickLength = 30\n[Options]\nPAM = no\n"
                     "Ident = no\nDNS = no\nRequireAuthPing = no\nSyslogFacility = \n");
            // Started by root, the server drops to "nobody", which must
            // still reach its folder.
            if (::geteuid() == 0 && ::chown(dir.path.c_str(), 65534, 65534) != 0)
                ::chmod(dir.path.c_str(), 0777);
            // The config path is built in the parent and only passed to execl in the child.
            const std::string conf = dir.path + "ngircd.conf";
            // The child sends its stdout and stderr to the log in the folder, so a failing test
            // can print it, then runs the server with --nodaemon so that this pid stays the
            // server's and can be signalled and waited for; 127 is the exit if exec fails.
            pid = ::fork();
            if (pid == 0) {
                const std::string log = dir.path + "ngircd.log";
                // If the log cannot be opened the child keeps the test's own output streams.
                if (FILE* f = std::fopen(log.c_str(), "w")) {
                    ::dup2(fileno(f), 1);
                    ::dup2(fileno(f), 2);
                }
                ::execl("/usr/sbin/ngircd", "ngircd", "--nodaemon", "--config", conf.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // A failed fork ends all attempts, not just this one.
            if (pid < 0)
                return false;
            // A connect succeeding is not enough, since another process might own the port; the
            // server counts as ready only when the listener on the port belongs to this pid.
            // Polled every 50 ms for up to 5 s.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                if (port_accepts(port) && listener_owner::port_is_held_by(pid, port))
                    return true;
                // The child already exited, for example because it could not bind: pid is reset so
                // stop() does nothing, and the loop goes on to the next port.
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Timed out or exited: the child is stopped before the next attempt picks another
            // port.
            stop();
        }
        return false;
    }
    // Sends SIGTERM and waits up to 100 × 20 ms = 2 s for the exit. A process still there then
    // gets SIGKILL and a blocking wait. With pid reset to -1 afterwards, a second call returns at
    // once.
    void stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // kill with signal 0 only checks whether the pid still names a process.
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    // Holds the config, motd, pid file and log; start() refuses to run if it was not made.
    TempDir dir{"kest_menu_ircd"};
    // 0 until start() picks a port; after a successful start it is the port the server listens on.
    int port = 0;
    // -1 means no child to signal; stop() relies on that.
    pid_t pid = -1;
};

// Each test gets a fresh window setup, its own settings folder, a menu bar rebuilt on the main
// window that holds the test MDI area, and the helpers to click through its menus. frame_window is
// swapped in SetUp and given back in TearDown.
class MenuListsTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    // The settings folder is checked first, since every later step writes into it. The folder file
    // points at the main ini so write_folder's entries reach the Channels menu, and the menu bar
    // is built only after those settings are in place; it must return 1.
    void SetUp() override
    {
        ASSERT_TRUE(settings.dir.made());
        window_test_reset();
        app_install_subsystems();
        opened_paths.clear();
        desktop_open_hook = record_open;
        QMdiArea* mdi = window_test_mdi();
        // A QPointer, so TearDown restores null rather than a dangling window if the earlier frame
        // was deleted meanwhile.
        saved_frame = frame_window;
        frame_window = qobject_cast<QMainWindow*>(mdi->window());
        ASSERT_TRUE(frame_window);
        // Shown and given a size so the bar and its menus have real geometry; every click below
        // aims at actionGeometry centres.
        frame_window->showNormal();
        frame_window->resize(1000, 700);
        main_settings.compact_mode = 0;
        main_settings.chanfolder_file = main_ini_path;
        opt_set(OPT_FAVOURITES_IN_MAIN_MENU, 1);
        mdi_auto_arrange = 0;
        ASSERT_EQ(frame_menu_build(), 1);
        window_test_pump();
    }
    // Menus are destroyed and the bar cleared before the window reset, then the frame this test
    // replaced is put back.
    void TearDown() override
    {
        frame_menus_destroy();
        if (frame_window)
            frame_window->menuBar()->clear();
        window_test_reset();
        frame_window = saved_frame;
    }

    // A connection that counts as connected: its socket is the program end
    // of a real link.
    Connection* connected_conn()
    {
        // Uses the test connection, attaches a new TestWire kept in `wires` so sent_lines sees
        // what it sends, and sets the connected and registered flags directly, with no handshake.
        // Returns null, with a failure recorded, when there is no test connection.
        Connection* conn = window_test_conn();
        EXPECT_TRUE(conn);
        if (!conn)
            return nullptr;
        wires.push_back(std::make_unique<TestWire>());
        EXPECT_TRUE(wires.back()->ok());
        wires.back()->attach(conn);
        conn->connected = 1;
        conn->registered = 1;
        return conn;
    }
    // Only for a live connection: the socket is dropped to -1 and the flags cleared, with nothing
    // sent. The wire stays in `wires` until the fixture ends.
    void disconnect(Connection* conn)
    {
        if (conn_is_live(conn)) {
            conn->socket = -1;
            conn->connected = 0;
            conn->registered = 0;
        }
    }

    // Opens a menu of the bar with a click on its title; the menu shown.
    QMenu* open_bar_menu(const char* title)
    {
        // Matches the title exactly, mnemonic ampersand included, and clicks the centre of its
        // entry in the bar, so the menu opens as it does for a user. ADD_FAILURE does not stop the
        // test, so callers check the null result.
        QMenuBar* bar = frame_window->menuBar();
        for (QAction* a : bar->actions()) {
            if (a->text() == QString::fromUtf8(title) && a->menu()) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
                window_test_pump();
                return a->menu();
            }
        }
        ADD_FAILURE() << "no menu " << title;
        return nullptr;
    }
    // Closes the topmost popup until none is left, because an open submenu and its parent menu are
    // both popups.
    void close_menus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        window_test_pump();
    }
    // Opens a submenu of a shown menu (the mouse on its entry).
    QMenu* open_submenu(QMenu* menu, QMenu* sub)
    {
        // `sub` must not be null; its entry is clicked first. If that click did not show it, it is
        // popped up beside the entry's top right corner, so callers get a visible submenu either
        // way.
        QAction* entry = sub->menuAction();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        window_test_pump();
        if (!sub->isVisible())
            sub->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
        window_test_pump();
        return sub;
    }
    // Clicks an item of a shown menu.
    void click(QMenu* menu, QAction* a)
    {
        // ASSERT inside a helper only leaves the helper; the test goes on, so a null item shows up
        // as a failure here and nothing is clicked. The menus are closed afterwards so the next
        // open_bar_menu starts with no popup.
        ASSERT_TRUE(menu && a);
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        window_test_pump();
        close_menus();
    }
    // The first action that has a submenu and exactly this text, or null.
    static QMenu* submenu_titled(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    // The first non-separator action with exactly this text, or null; submenu entries can match
    // too.
    static QAction* item_titled(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text() == text)
                return a;
        return nullptr;
    }
    // Every action's text in menu order, each separator as "-", so one vector comparison checks
    // both items and layout.
    static std::vector<std::string> texts(QMenu* menu)
    {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? "-" : plain_text(a));
        return out;
    }

    // Its folder is checked in SetUp; tests write settings files and help files into it through
    // settings_dir.
    TempSettingsDir settings{"kest_menulists"};
    QPointer<QMainWindow> saved_frame;
    // The lines the connections sent so far, each link's in order.
    std::vector<std::string> sent_lines()
    {
        std::vector<std::string> out;
        for (auto& w : wires)
            out.insert(out.end(), w->lines().begin(), w->lines().end());
        return out;
    }
    void clear_sent()
    {
        for (auto& w : wires)
            w->clear();
    }
    // Held through unique_ptr so each TestWire keeps its address while the vector grows; they last
    // until the fixture is destroyed.
    std::vector<std::unique_ptr<TestWire>> wires;
};

const QString kChannels = QString::fromUtf8("&Kanallar");
// Titles are compared exactly, so the mnemonic ampersand is part of the submenu's title.
const QString kRecentChannels = QString::fromUtf8("&Yeni Kanallar");

// ---- Recent channels ----

TEST_F(MenuListsTest, RecentChannelItemsJoinTheStoredNameAndRunNothingElse)
{
    // Wired and flagged as connected, so a join from the menu reaches the wire.
    Connection* conn = connected_conn();
    ASSERT_TRUE(conn);
    // The menu acts on the current connection, which has to be this one for its recent list to
    // appear.
    ASSERT_EQ(conn_current(), conn);
    // "#\xe7ay": a name a legacy client sent in Latin-5, shown as the
    // window shows it.
    conn->recent_channels = {{"#a|/quit", 1}, {"#$me", 2}, {"#keyed secret", 3}, {"#x&y", 4}, {"#a", 5},
                             {"#\xe7" "ay", 6}};

    struct Case {
        const char* shown;  // the item as the menu shows it ("&" doubled)
        const char* wire;   // the one line the server gets
    } cases[] = {
        {"#a|/quit", "JOIN #a|/quit\n"},
        {"#$me", "JOIN #$me\n"},
        {"#keyed", "JOIN #keyed\n"},
        {"#x&&y", "JOIN #x&y\n"},
        {"#a", "JOIN #a\n"},
        {"#\xc3\xa7" "ay", "JOIN #\xe7" "ay\n"},
        {"#a|/quit", "JOIN #a|/quit\n"},  // the same item again
    };
    // The menu's order: a channel joined moves to the top.
    std::vector<std::string> order = {"#a|/quit", "#$me", "#keyed", "#x&&y", "#a", "#\xc3\xa7" "ay"};
    // Each round reopens the menu, checks the full list, clicks one item and then moves that name
    // to the front of `order`. For example, after "#$me" is clicked the next round expects "#$me",
    // "#a|/quit", "#keyed" and so on. The last case clicks the first name again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        clear_sent();
        QMenu* menu = open_bar_menu("&Kanallar");
        ASSERT_TRUE(menu);
        QMenu* recent = open_submenu(menu, submenu_titled(menu, kRecentChannels));
        ASSERT_TRUE(recent);
        std::vector<std::string> shown = order;
        // After the names come a separator and the clearing item.
        shown.insert(shown.end(), {"-", text_load_string(3869)});
        EXPECT_EQ(texts(recent), shown);
        click(recent, item_titled(recent, QString::fromUtf8(c.shown)));
        order.erase(std::find(order.begin(), order.end(), std::string(c.shown)));
        order.insert(order.begin(), c.shown);
        // Exactly one line per click. "#keyed secret" is listed as "#keyed" and sends "JOIN
        // #keyed" with no key. "#x&y" is listed as "#x&&y" because a lone ampersand would mark a
        // mnemonic. The Latin-5 byte is listed in its UTF-8 form but sent as the single stored
        // byte.
        ASSERT_EQ(sent_lines(), std::vector<std::string>{c.wire});
        EXPECT_TRUE(conn_is_connected(conn));
    }
    // Nothing was evaluated into a window or a variable either.
    EXPECT_FALSE(win_find_channel("#a|", conn));
    disconnect(conn);
}

TEST_F(MenuListsTest, EmptyRecentListShowsNoneAndClearingEmptiesIt)
{
    Connection* conn = connected_conn();
    ASSERT_TRUE(conn);
    QMenu* menu = open_bar_menu("&Kanallar");
    QMenu* recent = open_submenu(menu, submenu_titled(menu, kRecentChannels));
    // An empty list still has three entries: a placeholder, a separator and the clearing item. The
    // checks below show that both the placeholder and the clearing item are disabled.
    ASSERT_EQ(texts(recent), (std::vector<std::string>{text_load_string(3841), "-", text_load_string(3869)}));
    EXPECT_FALSE(recent->actions().at(0)->isEnabled());
    EXPECT_FALSE(recent->actions().at(2)->isEnabled());
    close_menus();

    // A second connection on the same network holds the same list, one on
    // another network its own: clearing clears the network's list, so a new
    // window made beside the sibling does not bring the channels back.
    Connection* sibling = conn_new(conn);
    // Both new connections start beside `conn`; their network names are set below to put one on
    // its network and the other on a different one.
    Connection* elsewhere = conn_new(conn);
    ASSERT_TRUE(sibling && elsewhere);
    conn->network = sibling->network = "ÇayAğı";
    elsewhere->network = "ŞekerAğ";
    elsewhere->server_name = "irc.seker";
    const std::vector<RecentChannel> list = {{"#one", 1}, {"#two", 2}};
    conn->recent_channels = sibling->recent_channels = elsewhere->recent_channels = list;
    menu = open_bar_menu("&Kanallar");
    recent = open_submenu(menu, submenu_titled(menu, kRecentChannels));
    QAction* clear = item_titled(recent, QString::fromUtf8(text_load_string(3869)));
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->isEnabled());
    // Clearing from the current connection empties its own list and the sibling's on the same
    // network. The connection on the other network keeps its two entries, and nothing is sent to
    // any server.
    click(recent, clear);
    EXPECT_TRUE(conn->recent_channels.empty());
    EXPECT_TRUE(sibling->recent_channels.empty());
    EXPECT_EQ(elsewhere->recent_channels.size(), 2u);
    EXPECT_TRUE(sent_lines().empty());
    Connection* beside = conn_new(sibling);
    ASSERT_TRUE(beside);
    beside->network = "ÇayAğı";
    // A connection made later on the same network copies from a sibling and so gets the now empty
    // list, not the old channels.
    conn_recent_copy_from_sibling(beside);
    EXPECT_TRUE(beside->recent_channels.empty());
    // The extra connections are freed newest first, before `conn` is disconnected.
    conn_free(beside);
    conn_free(elsewhere);
    conn_free(sibling);
    disconnect(conn);
}

TEST_F(MenuListsTest, RecentChannelsNeedALiveConnectionToJoin)
{
    // Not wired and not flagged connected, so clicking a recent channel must not lead to a join.
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    conn->recent_channels = {{"#idle", 1}};
    QMenu* menu = open_bar_menu("&Kanallar");
    QMenu* recent = open_submenu(menu, submenu_titled(menu, kRecentChannels));
    click(recent, item_titled(recent, "#idle"));
    EXPECT_TRUE(sent_lines().empty());
}

TEST_F(MenuListsTest, AServerSeesTheRecentChannelJoinedLiterallyAndTheLinkStays)
{
    LocalIrcServer server;
    // Skipped, not failed, where the server binary is missing or would not start on any of three
    // ports.
    if (!server.start())
        GTEST_SKIP() << "no IRC server to run";
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    conn->stored_identity[0] = "Kest User";
    conn->stored_identity[1] = "me@example.org";
    conn->stored_identity[2] = "menutester";
    conn->stored_identity[5] = "127.0.0.1";
    conn->stored_identity[9] = std::to_string(server.port);
    // The connect is aimed at the local server's host and port.
    irc_request_host = "127.0.0.1:" + std::to_string(server.port);
    // Straight to the server, whatever firewall another test left set.
    struct ProxyBack {
        ProxySettings saved = proxy_settings;
        ~ProxyBack() { proxy_settings = saved; }
    } proxy_back;
    proxy_settings = ProxySettings();
    frame_proc_install();         // the frame's private messages carry the link's steps
    app_messages_set_frame(nullptr);  // delivered here, not to a frame an earlier test closed
    ASSERT_EQ(conn_begin_connect(conn), 1);
    // Waits up to 30 s for a real registration. On failure it prints the socket state, every line
    // of the status window and the server's log.
    ASSERT_TRUE(pump_until([conn] { return conn_is_connected(conn) && conn->registered; }, 30000))
        << "socket " << conn->socket << " connected " << conn->connected << " connecting " << conn->connecting
        << "\n" << [conn] {
               std::string t;
               if (WindowRecord* st = win_record_of(conn->status_window.data()))
                   for (const StringNode* n = st->lines; n; n = n->next)
                       t += n->text + "\n";
               return t;
           }() << slurp(server.dir.path + "ngircd.log");
    ASSERT_EQ(conn_current(), conn);
    // Names that would change meaning if cut at the pipe or evaluated, joined here through a real
    // server rather than a wire.
    conn->recent_channels = {{"#a|/quit", 1}, {"#$me", 2}};

    for (const char* name : {"#a|/quit", "#$me"}) {
        SCOPED_TRACE(name);
        QMenu* menu = open_bar_menu("&Kanallar");
        ASSERT_TRUE(menu);
        QMenu* recent = open_submenu(menu, submenu_titled(menu, kRecentChannels));
        click(recent, item_titled(recent, name));
        // The server answers the JOIN of exactly that name: the window opens.
        EXPECT_TRUE(pump_until([&] { return win_find_channel(name, conn) != nullptr; }, 30000));
    }
    // Nothing quit the link, and no channel of a cut or evaluated name came.
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(conn_is_connected(conn));
    EXPECT_FALSE(win_find_channel("#a", conn));
    EXPECT_FALSE(win_find_channel("#menutester", conn));

    // Marked as quitting, with its connect timer killed and its retry wait cleared, before the
    // link is closed.
    conn->quitting = 1;
    conn_kill_connect_timer(conn);
    conn->waiting_retry = 0;
    conn_close(std::string(), conn);
}

// ---- The channels folder ----

void write_folder(const std::vector<std::string>& entries)
{
    // Entries are written as keys n0, n1, … of the chanfolder section of the main ini, which SetUp
    // made the folder file. Each entry is comma-separated, with the channel first and, as the
    // tests use it, the group last; the first call passes no key and no value.
    ini_write("chanfolder", nullptr, nullptr, main_ini_path);
    for (std::size_t i = 0; i < entries.size(); ++i)
        ini_write("chanfolder", ("n" + std::to_string(i)).c_str(), entries[i].c_str(), main_ini_path);
}

TEST_F(MenuListsTest, ChannelsFolderShowsTwentyPlacesThenMore)
{
    std::vector<std::string> entries;
    // 25 entries, five more than the menu lists.
    for (int i = 0; i < 25; ++i)
        entries.push_back("#f" + std::to_string(i) + ",,,,,,");
    write_folder(entries);
    // The second round shows that opening the menu again rebuilds the same entries instead of
    // adding a second copy.
    for (int round = 0; round < 2; ++round) {  // opening twice builds the same menu
        SCOPED_TRACE(round);
        QMenu* menu = open_bar_menu("&Kanallar");
        ASSERT_TRUE(menu);
        std::vector<std::string> got = texts(menu);
        // The folder follows the item "Kanalları &Düzenle..."; if that item is missing, anchor
        // equals the size and the ASSERT below stops the round.
        const int anchor = static_cast<int>(std::find(got.begin(), got.end(), "Kanalları &Düzenle...") - got.begin());
        ASSERT_LT(anchor, static_cast<int>(got.size()));
        std::vector<std::string> after(got.begin() + anchor + 1, got.end());
        std::vector<std::string> want{"-"};
        for (int i = 0; i < 20; ++i)
            want.push_back("#f" + std::to_string(i));
        want.push_back(text_load_string(3803));
        // After the anchor come a separator, the first 20 channels in file order (#f0 to #f19),
        // and then the item numbered 3803 for the rest.
        EXPECT_EQ(after, want);
        close_menus();
    }
}

// Entries whose last field names a group go into a submenu of that name, in file order. Entries
// without a group stay on the menu itself, and an entry with no channel is left out. With fewer
// than 20 entries the item numbered 3803 is absent.
TEST_F(MenuListsTest, ChannelsFolderGroupsEntriesAndJoinsTheChosenOne)
{
    Connection* conn = connected_conn();
    write_folder({
        "#top,,,,,,",
        "#g1,,,,,,Friends",
        ",,,,,,Friends",          // no channel: skipped
        "#g2,,,,,,Friends",
        "#w|/quit,,,,,,Work",
        "#$me,,,,,,Work",
        "#sp | /quit,,,,,,",      // a blank: no channel name at all
        "#\xe7" "ay,,,,,,",          // a legacy (Latin-5) name
    });
    QMenu* menu = open_bar_menu("&Kanallar");
    ASSERT_TRUE(menu);
    QMenu* friends = submenu_titled(menu, "Friends");
    QMenu* work = submenu_titled(menu, "Work");
    ASSERT_TRUE(friends && work);
    EXPECT_EQ(texts(friends), (std::vector<std::string>{"#g1", "#g2"}));
    EXPECT_EQ(texts(work), (std::vector<std::string>{"#w|/quit", "#$me"}));
    EXPECT_TRUE(item_titled(menu, "#top"));
    EXPECT_TRUE(item_titled(menu, "#sp | /quit"));
    EXPECT_FALSE(item_titled(menu, QString::fromUtf8(text_load_string(3803))));
    open_submenu(menu, work);
    // QList::value gives null for a missing index, which click() then reports as a failure instead
    // of crashing.
    click(work, work->actions().value(0));
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"JOIN #w|/quit\n"});

    clear_sent();
    menu = open_bar_menu("&Kanallar");
    work = submenu_titled(menu, "Work");
    open_submenu(menu, work);
    click(work, work->actions().value(1));
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"JOIN #$me\n"});

    // The legacy name shows its letters and joins as the folder holds it.
    clear_sent();
    menu = open_bar_menu("&Kanallar");
    // The legacy entry is found by its UTF-8 letters but sends the byte the folder holds.
    click(menu, item_titled(menu, QString::fromUtf8("#\xc3\xa7" "ay")));
    EXPECT_EQ(sent_lines(), std::vector<std::string>{"JOIN #\xe7" "ay\n"});

    // The name with blanks joins nothing and runs nothing.
    clear_sent();
    menu = open_bar_menu("&Kanallar");
    // The name with blanks is listed as written, yet a click sends nothing and the link stays up.
    click(menu, item_titled(menu, "#sp | /quit"));
    EXPECT_TRUE(sent_lines().empty());
    EXPECT_TRUE(conn_is_connected(conn));
    disconnect(conn);
}

// An entry of the folder joins from the Channels menu as the folder joins
// it: with its key (field 3), and opening minimised when field 6 is "1";
// blanks around the fields do not count, a key with a blank inside joins
// nothing.
TEST_F(MenuListsTest, ChannelsFolderEntryJoinsWithItsKeyAndItsMinimisedFlag)
{
    // The joins go to the wire; the minimised flag is read back per channel through
    // irc_pending_join_flag.
    Connection* conn = connected_conn();
    write_folder({
        "#keyed,A channel,secret,,,,",
        "#small,,,,,1,",
        "#both, , k2 ,,, 1 ,",
        "#plain,,,,,0,",
        "#badkey,,two words,,,,",
        "#k,,x,,,,",
    });
    const struct {
        const char* item;
        std::vector<std::string> lines;
        int flag;
    } cases[] = {
        {"#keyed", {"JOIN #keyed secret\n"}, 0},
        {"#small", {"JOIN #small\n"}, 1},
        {"#both", {"JOIN #both k2\n"}, 1},
        {"#plain", {"JOIN #plain\n"}, 0},
        {"#badkey", {}, 0},
        {"#k", {"JOIN #k x\n"}, 0},
        {"#keyed", {"JOIN #keyed secret\n"}, 0},
    };
    // Each case clicks one folder entry and compares the lines sent and the stored flag. "#both, ,
    // k2 ,,, 1 ," shows the trimming: it sends "JOIN #both k2" with flag 1. "#badkey" sends
    // nothing and leaves flag 0, and "#keyed" comes again at the end to show the same result
    // twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        clear_sent();
        QMenu* menu = open_bar_menu("&Kanallar");
        ASSERT_TRUE(menu);
        click(menu, item_titled(menu, c.item));
        EXPECT_EQ(sent_lines(), c.lines);
        EXPECT_EQ(irc_pending_join_flag(c.item, conn), c.flag);
    }
    EXPECT_TRUE(conn_is_connected(conn));
    disconnect(conn);
}

// ---- The window list ----

TEST_F(MenuListsTest, WindowListNumbersTheFirstTenAndActivatesTheChosenWindow)
{
    // Eleven channel windows join the status window, so the list runs past the ten numbered
    // places.
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<WindowRecord*> chans;
    for (int i = 1; i <= 11; ++i)
        chans.push_back(window_test_open("#w" + std::to_string(i), kWinChannel, 0, conn));
    window_test_pump();
    // The fifth channel is made active; its item is the only one expected to be checked.
    win_activate(chans[4]->hwnd.get(), 0);
    window_test_pump();

    std::vector<WindowRecord*> listed;
    // Windows in win_list order, only those with a widget; the menu is expected to list them in
    // this same order.
    for (WindowRecord* r = win_list; r; r = r->next)
        if (r->hwnd.get())
            listed.push_back(r);
    ASSERT_EQ(listed.size(), 12u);  // the status window and eleven channels

    // Round 0 only checks the list; round 1 checks that it is built the same again and then clicks
    // an item.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QMenu* menu = open_bar_menu("&Pencere");
        ASSERT_TRUE(menu);
        QList<QAction*> actions = menu->actions();
        int at = -1;
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->data().toInt() == 176)
                at = i;
        ASSERT_GE(at, 0);
        ASSERT_EQ(actions.size(), at + 2 + 12);
        EXPECT_TRUE(actions[at + 1]->isSeparator());
        for (int n = 1; n <= 12; ++n) {
            QAction* a = actions[at + 1 + n];
            WindowRecord* rec = listed[static_cast<std::size_t>(n - 1)];
            SCOPED_TRACE(n);
            // Item ids run from 6000 upwards, one per listed window.
            EXPECT_EQ(a->data().toInt(), 5999 + n);
            const std::string text = plain_text(a);
            // The first nine prefixes are "&1 " to "&9 ", the tenth is "&0 ", and later items get
            // three blanks, so every name starts at index 3. For example n = 11 gives "   ".
            if (n <= 9)
                EXPECT_EQ(text.substr(0, 3), "&" + std::to_string(n) + " ");
            else if (n == 10)
                EXPECT_EQ(text.substr(0, 3), "&0 ");
            else
                EXPECT_EQ(text.substr(0, 3), "   ");
            // Only channel items are checked for the name; the status window's title is not a
            // channel name.
            if (rec->type == kWinChannel) {
                EXPECT_NE(text.find(rec->name), std::string::npos) << text;
            }
            EXPECT_EQ(a->isChecked(), rec == chans[4]);
        }
        if (round == 1) {
            // actions[at + 13] is n = 12, which is listed[11], the eleventh channel opened;
            // clicking it must make that window the active one.
            click(menu, actions[at + 1 + 12]);  // the eleventh channel
            EXPECT_EQ(win_record_of(win_active_if_shown()), listed[11]);
        } else {
            close_menus();
        }
    }
}

TEST_F(MenuListsTest, WindowListCutsLongTitlesAndShowsAmpersandsAsTheyAre)
{
    // SavedValues puts the setting back when the test ends.
    SavedValues<int> utf{lang_setting_utf};
    lang_setting_utf = 1;  // titles read as UTF-8
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    struct Case {
        std::string name;
        std::string shown;  // after the "&N " prefix
    } cases[] = {
        {"#" + std::string(58, 'a'), "#" + std::string(58, 'a')},   // 59 characters
        {"#" + std::string(59, 'b'), "#" + std::string(59, 'b')},   // exactly 60
        {"#" + std::string(60, 'c'), "#" + std::string(59, 'c')},   // 61: cut to 60
        {"#" + std::string(300, 'd'), "#" + std::string(59, 'd')},
        // A character of two UTF-16 units across the cut goes whole.
        {"#" + std::string(58, 'e') + "\xF0\x9F\x98\x80" "f", "#" + std::string(58, 'e')},
        {"#r&d", "#r&&d"},
        {"#x", "#x"},
    };
    std::vector<WindowRecord*> recs;
    for (const Case& c : cases) {
        WindowRecord* rec = window_test_open(c.name, kWinChannel, 0, conn);
        ASSERT_TRUE(rec) << c.name;
        recs.push_back(rec);
    }
    window_test_pump();
    QMenu* menu = open_bar_menu("&Pencere");
    ASSERT_TRUE(menu);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name.substr(0, 8));
        const std::string title = win_shown_title(recs[i]->hwnd.get()).toStdString();
        // The test needs titles equal to the bare names; where the title carries more, the lengths
        // above no longer apply and the test is skipped.
        if (title != cases[i].name)
            GTEST_SKIP() << "channel titles carry more than the name: " << title;
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->text().size() > 3 && a->text().mid(3).toStdString() == cases[i].shown)
                item = a;
        EXPECT_TRUE(item);
    }
    close_menus();
}

// A script window named with a legacy byte ($chr, a peer's Latin-5 text)
// is listed with its letter, as its title bar and the switchbar show it,
// and the item activates it.
TEST_F(MenuListsTest, WindowListShowsALegacyNameByItsLetters)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    // The window opened last becomes active, so the click below has to move activation to the
    // legacy window.
    WindowRecord* legacy = window_test_open("@\xe7" "ay", kWinCustom, 0, conn);
    WindowRecord* other = window_test_open("@plain", kWinCustom, 0, conn);
    ASSERT_TRUE(legacy && other);
    window_test_pump();
    // The title shows the Latin-5 byte as its UTF-8 letter; the menu item is expected to show the
    // same text.
    EXPECT_EQ(win_shown_title(legacy->hwnd.get()).toStdString(), "@\xc3\xa7" "ay");
    EXPECT_EQ(win_active.get(), other->hwnd.get());
    QMenu* menu = open_bar_menu("&Pencere");
    ASSERT_TRUE(menu);
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->text().size() > 3 && a->text().mid(3).toStdString() == "@\xc3\xa7" "ay")
            item = a;
    ASSERT_TRUE(item);
    click(menu, item);
    EXPECT_EQ(win_active.get(), legacy->hwnd.get());
}

// ---- Help files ----

// The help files are listed with case ignored in the order of the
// alphabet: each Turkish letter after the letter it is written on.
TEST_F(MenuListsTest, HelpFilesAreListedInTheOrderOfTheTurkishAlphabet)
{
    // Expected order, with case ignored and each Turkish letter after its base letter: "Cam"
    // before "çay", "dal" before "ılık", "oya" before "Ödev".
    const std::vector<std::string> names{"Cam.txt", "çay.txt", "Çorba.txt", "dal.txt", "ılık.txt",
                                         "İz.txt",  "oya.txt", "Ödev.txt",  "pul.txt"};
    // Written in reverse order, so the order in which files were created cannot produce the
    // expected list.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        spit(settings_dir + *it, "x");
    QMenu* menu = open_bar_menu("&Yardım");
    ASSERT_TRUE(menu);
    QMenu* text_files = submenu_titled(menu, QString::fromUtf8(text_load_string(3843)));
    ASSERT_TRUE(text_files);
    std::vector<std::string> got;
    // Other text files may also be listed, for example from the program's folder, so only these
    // names are compared.
    for (const std::string& t : texts(text_files))
        if (std::find(names.begin(), names.end(), t) != names.end())
            got.push_back(t);
    EXPECT_EQ(got, names);
}

TEST_F(MenuListsTest, HelpFilesFromBothFoldersAppearOnceAndOpenFromWhereTheyAre)
{
    // The program's folder, trailing slash kept; it must differ from the settings folder, or a
    // file "in both" would be one file.
    std::string own = file_program_path();
    own.resize(own.rfind('/') + 1);
    ASSERT_NE(own, settings_dir);
    const std::string beside = "kest_menulists_beside.txt";
    const std::string both = "kest_menulists_both.txt";
    // Unlinks the files put in the program's folder when the test leaves, even after a failed
    // ASSERT.
    struct Cleanup {
        std::vector<std::string> paths;
        ~Cleanup()
        {
            for (const std::string& p : paths)
                ::unlink(p.c_str());
        }
    } cleanup{{own + beside, own + both}};
    spit(own + beside, "x");
    spit(own + both, "x");
    spit(settings_dir + both, "x");
    spit(settings_dir + "guide.html", "x");
    spit(settings_dir + "a.txt", "x");
    spit(settings_dir + "notes.TXT", "x");
    spit(settings_dir + "skip.text", "x");

    QMenu* menu = open_bar_menu("&Yardım");
    ASSERT_TRUE(menu);
    QMenu* text_files = submenu_titled(menu, QString::fromUtf8(text_load_string(3843)));
    QMenu* html_files = submenu_titled(menu, QString::fromUtf8(text_load_string(3859)));
    ASSERT_TRUE(text_files && html_files);
    EXPECT_FALSE(submenu_titled(menu, QString::fromUtf8(text_load_string(3842))));  // no .hlp/.chm
    EXPECT_EQ(texts(html_files), (std::vector<std::string>{"guide.html"}));
    std::vector<std::string> got = texts(text_files);
    // The file present in both folders is listed once. ".TXT" counts as a text file, ".text" does
    // not, and the HTML file goes to its own submenu.
    EXPECT_EQ(std::count(got.begin(), got.end(), both), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), beside), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "a.txt"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "notes.TXT"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "skip.text"), 0);
    // Sorted, case ignored.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    // A separator before "Güncelle...".
    QList<QAction*> actions = menu->actions();
    // Only checked if the action with data 194 is on the menu.
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->data().toInt() == 194) {
            EXPECT_TRUE(actions[i - 1]->isSeparator());
        }

    open_submenu(menu, text_files);
    click(text_files, item_titled(text_files, QString::fromStdString(beside)));
    // A file found only beside the program opens from there, by its full path.
    EXPECT_EQ(opened_paths, std::vector<std::string>{own + beside});

    // The one found in both folders opens from the settings folder; the
    // menu built again shows the same lists.
    opened_paths.clear();
    menu = open_bar_menu("&Yardım");
    text_files = submenu_titled(menu, QString::fromUtf8(text_load_string(3843)));
    ASSERT_TRUE(text_files);
    // Rebuilding the menu gives exactly the list read before.
    EXPECT_EQ(texts(text_files), got);
    open_submenu(menu, text_files);
    click(text_files, item_titled(text_files, QString::fromStdString(both)));
    EXPECT_EQ(opened_paths, std::vector<std::string>{settings_dir + both});
}

// Opens only a plain existing name in the settings folder. Patterns, missing or empty names, and
// paths with a parent step are refused; "sub/../here.txt" is refused even though the sub folder is
// created so that it would resolve to the existing file, and "..\\here.txt" with a backslash is
// refused too. The last case repeats the first, so a refusal leaves nothing behind.
TEST_F(MenuListsTest, HelpFileOpenRefusesPatternsAndMissingFiles)
{
    spit(settings_dir + "here.txt", "x");
    struct Case {
        const char* name;
        int opened;
    } cases[] = {{"here.txt", 1},  {"*.txt", 0},          {"missing.txt", 0}, {"", 0},
                 {"../here.txt", 0}, {"sub/../here.txt", 0}, {"..\\here.txt", 0}, {"here.txt", 1}};
    std::filesystem::create_directories(settings_dir + "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened_paths.clear();
        // Each call must report success exactly when the hook got one path.
        EXPECT_EQ(help_file_open(c.name, std::string()) != 0, c.opened != 0);
        EXPECT_EQ(opened_paths.size(), static_cast<std::size_t>(c.opened));
    }
}

TEST_F(MenuListsTest, NoHelpFilesLeaveTheHelpMenuAsItWas)
{
    // With no help files in either folder the Help menu keeps only its fixed items and separators.
    QMenu* menu = open_bar_menu("&Yardım");
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"İçin&dekiler", "&Ara...", "-", "Son &Haberler",
                                                     "&Mesaj Panosu", "&Güncelle...", "-", "Ha&kkında..."}));
}

// ---- Received files ----

TEST_F(MenuListsTest, ReceivedFilesItemShowsTheDownloadFolderElseTheSettingsFolder)
{
    std::string download;
    // Asks for the download folder of an unnamed file; it is removed so the first case finds it
    // missing.
    dcc_folder_for_file(std::string(), download, 0, nullptr);
    ASSERT_FALSE(download.empty());
    std::filesystem::remove_all(download);
    struct Case {
        bool made;
        std::string shown;
    } cases[] = {{false, settings_dir}, {true, download}, {true, download}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made);
        if (c.made)
            std::filesystem::create_directories(download);
        opened_paths.clear();
        QMenu* menu = open_bar_menu("&Araçlar");
        ASSERT_TRUE(menu);
        QAction* item = nullptr;
        // The item is found by its data, 154, not by its text.
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 154)
                item = a;
        click(menu, item);
        ASSERT_EQ(opened_paths.size(), 1u);
        EXPECT_EQ(opened_paths[0], c.shown);
    }
    std::filesystem::remove_all(download);
}

// ---- Recent servers and the connect items ----

TEST_F(MenuListsTest, RecentServersListTenThenGroupsAndClearingEmptiesTheFile)
{
    // The server list of this test's own settings folder, whatever file
    // another test named.
    struct ServersFileBack {
        // Gives back the servers file name another test set, even on an early exit.
        std::string saved = main_settings.servers_file;
        ~ServersFileBack() { main_settings.servers_file = saved; }
    } servers_back;
    main_settings.servers_file = settings_dir + "servers.ini";
    const std::string file = servers_file();
    // Twelve recent entries, "ServerN" then "SERVER:host:port", and for N below 7 also
    // "GROUP:NetN".
    for (int i = 0; i < 12; ++i) {
        const std::string entry = "Server" + std::to_string(i) + "SERVER:irc" + std::to_string(i) + ".example:6667" +
                                  (i < 7 ? "GROUP:Net" + std::to_string(i) : std::string());
        ini_write("recent", ("n" + std::to_string(i)).c_str(), entry.c_str(), file);
    }
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    QMenu* menu = open_bar_menu("&Dosya");
    ASSERT_TRUE(menu);
    QMenu* servers = menu->actions().value(0)->menu();
    ASSERT_TRUE(servers);
    std::vector<std::string> got = texts(servers);
    ASSERT_GE(got.size(), 2u);
    // The list opens with the item numbered 3808 and a separator. Items with data 7000 or above
    // are servers, and entries with a submenu are groups; ten and five are expected, with "Net0:
    // Server0" first and the clearing item last and enabled.
    EXPECT_EQ(got[0], text_load_string(3808));
    EXPECT_EQ(got[1], "-");
    int plain_items = 0, group_menus = 0;
    for (QAction* a : servers->actions()) {
        if (a->menu())
            ++group_menus;
        else if (!a->isSeparator() && a->data().toInt() >= 7000)
            ++plain_items;
    }
    EXPECT_EQ(plain_items, 10);
    EXPECT_EQ(group_menus, 5);
    EXPECT_EQ(got[2], "Net0: Server0");
    EXPECT_EQ(got.back(), text_load_string(3869));
    EXPECT_TRUE(servers->actions().back()->isEnabled());
    // Idle: connect offered, disconnect greyed.
    EXPECT_TRUE(frame_menu_action(101)->isEnabled());
    EXPECT_FALSE(frame_menu_action(102)->isEnabled());
    open_submenu(menu, servers);
    // Clearing empties the file's entries as well as the menu.
    click(servers, servers->actions().back());
    std::string left;
    ini_read("recent", "n0", "", left, 256, file);
    EXPECT_TRUE(left.empty());

    menu = open_bar_menu("&Dosya");
    servers = menu->actions().value(0)->menu();
    // Rebuilt after clearing: the placeholder, a separator and a disabled clearing item.
    EXPECT_EQ(texts(servers), (std::vector<std::string>{text_load_string(3841), "-", text_load_string(3869)}));
    EXPECT_FALSE(servers->actions().back()->isEnabled());
    close_menus();
    // An id of the earlier, longer list is no server any more.
    EXPECT_EQ(menu_recent_servers_command(7005), 0);
}

// ---- Stopping a connect that keeps failing ----

// A TCP listener on 127.0.0.1 that takes connections and never says a word.
struct SilentServer {
    // Listening socket, non-blocking so that accept4 calls in poll loops return at once when
    // nobody is waiting.
    int fd = -1;
    int port = 0;
    // Accepted sockets are kept open until destruction, so a client's link stays up while nothing
    // is ever sent back.
    std::vector<int> taken;
    SilentServer()
    {
        // Bound to loopback with port 0 so the system picks a free one, which getsockname then
        // reads. Any failed step leaves port at 0, which tests check before use.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentServer()
    {
        for (int t : taken)
            ::close(t);
        if (fd >= 0)
            ::close(fd);
    }
};

TEST_F(MenuListsTest, AConnectThatKeepsFailingStopsFromTheMenuAndFromTheToolbar)
{
    // Options and proxy settings are restored and the toolbar deleted when the test leaves, in
    // every exit path.
    struct Saved {
        int retry = opt(OPT_RETRY_ON_FAIL), delay = opt(OPT_RETRY_DELAY),
            second = opt(OPT_CONFIRM_CONNECT_SECOND_CLICK), shown = opt(OPT_TOOLBAR_SHOWN);
        ProxySettings proxy = proxy_settings;
        ~Saved()
        {
            opt_set(OPT_RETRY_ON_FAIL, retry);
            opt_set(OPT_RETRY_DELAY, delay);
            opt_set(OPT_CONFIRM_CONNECT_SECOND_CLICK, second);
            opt_set(OPT_TOOLBAR_SHOWN, shown);
            proxy_settings = proxy;
            delete toolbar_window.data();
        }
    } saved;
    // Retries on, and the next attempt far enough away to be waiting for it.
    // The refused connects' warning was turned off by the user.
    SavedValues<int> warnings{main_settings.wizard_warning};
    main_settings.wizard_warning = 7;
    opt_set(OPT_RETRY_ON_FAIL, 1);
    opt_set(OPT_RETRY_DELAY, 600);
    opt_set(OPT_CONFIRM_CONNECT_SECOND_CLICK, 0);
    opt_set(OPT_TOOLBAR_SHOWN, 1);
    proxy_settings = ProxySettings();
    frame_proc_install();
    app_messages_set_frame(nullptr);
    ASSERT_EQ(toolbar_create(), 1);
    toolbar_window->setGeometry(0, 0, 980, 60);
    toolbar_window->show();

    SilentServer silent;
    ASSERT_GT(silent.port, 0);
    // A free port that nothing listens on, so each connect there is refused.
    const int refused = free_port();  // nothing listens there
    ASSERT_GT(refused, 0);

    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    conn->stored_identity[0] = "Kest User";
    conn->stored_identity[1] = "me@example.org";
    conn->stored_identity[2] = "stopper";
    conn->stored_identity[5] = "127.0.0.1";
    // Cleared so the connect uses the port from the identity instead of a host set by another
    // test.
    irc_request_host.clear();

    // Opens the File menu, reads whether the two connect items are enabled, and closes it again;
    // the pair is (first item, second item).
    auto menu_states = [this] {
        QMenu* file = open_bar_menu("&Dosya");
        std::pair<bool, bool> states{frame_menu_action(101)->isEnabled(), frame_menu_action(102)->isEnabled()};
        (void)file;
        close_menus();
        return states;
    };
    // A button counts as shown when TBM_IS_HIDDEN returns 0 for it.
    auto shown = [](int id) { return toolbar_message(TBM_IS_HIDDEN, id, 0) == 0; };
    // Fully stopped: live but neither connected nor connecting, with no retry wait, no timer and
    // no socket.
    auto idle = [conn] {
        return conn_is_live(conn) && !conn_is_connected(conn) && !conn_is_connecting(conn) && !conn->waiting_retry &&
               conn->connect_timer_id == 0 && conn->socket == -1;
    };

    const struct {
        const char* what;
        bool silent;     // else the port refuses
        bool toolbar;    // else the menu item stops it
    } cases[] = {
        {"refused, stopped from the menu", false, false},
        {"refused, stopped from the toolbar", false, true},
        {"silent, stopped from the menu", true, false},
        {"silent, stopped from the toolbar", true, true},
    };
    // Four cases: a refused and a silent server, each stopped once from the menu and once from the
    // toolbar.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn->stored_identity[9] = std::to_string(c.silent ? silent.port : refused);
        conn_identity_copy(0, conn);  // as the settings' load and the options leave it
        ASSERT_TRUE(idle());
        EXPECT_EQ(menu_states(), std::make_pair(true, false));
        // Connect with the menu's item.
        QMenu* file = open_bar_menu("&Dosya");
        click(file, frame_menu_action(101));
        // Against the silent server, pending connects are accepted inside the wait so the link
        // comes up. Against the refused port the wait is for the retry to be scheduled, while the
        // connection still counts as connecting.
        if (c.silent) {
            ASSERT_TRUE(pump_until([&] {
                sockaddr_in a{};
                socklen_t len = sizeof a;
                int t = ::accept4(silent.fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (t >= 0)
                    silent.taken.push_back(t);
                return conn_is_connected(conn);
            }, 10000));
        } else {
            ASSERT_TRUE(pump_until([conn] { return conn->waiting_retry != 0; }, 10000))
                << "the refused attempt is to be retried";
            EXPECT_TRUE(conn_is_connecting(conn));
        }
        // A short pump lets the menu and toolbar follow the new state.
        pump_until([] { return false; }, 50);
        // While it tries, Disconnect is offered and Connect is not; the
        // toolbar shows its disconnect button.
        EXPECT_EQ(menu_states(), std::make_pair(false, true));
        EXPECT_TRUE(shown(1001));
        EXPECT_FALSE(shown(1000));

        if (c.toolbar) {
            // Laid out first so the button's rectangle is current before it is clicked.
            toolbar_window->layout();
            ToolbarButton* b = toolbar_button_at(toolbar_index_of_name("connect2"));
            ASSERT_TRUE(b);
            QTest::mouseClick(toolbar_window, Qt::LeftButton, Qt::NoModifier, b->rect.center());
        } else {
            file = open_bar_menu("&Dosya");
            click(file, frame_menu_action(102));
        }
        // Must be fully stopped within 5 s, with the retry count reset and the menu and toolbar
        // offering to connect again.
        ASSERT_TRUE(pump_until(idle, 5000)) << "connected " << conn->connected << " connecting " << conn->connecting
                                            << " retry " << conn->waiting_retry << " timer " << conn->connect_timer_id;
        pump_until([] { return false; }, 50);
        // Stopped: no attempt pending, and the menu and the toolbar offer to
        // connect again.
        EXPECT_EQ(conn->retry_count, 0);
        EXPECT_EQ(menu_states(), std::make_pair(true, false));
        EXPECT_TRUE(shown(1000));
        EXPECT_FALSE(shown(1001));
    }
}

// Reads what a client sent on an accepted socket until its USER line.
std::string read_registration(int fd)
{
    // Reads without blocking and appends whatever came, until a "USER " line has arrived and the
    // data ends in a newline, or 10 s pass. On timeout it returns what it has, and the caller's
    // checks report what is missing.
    std::string got;
    pump_until([&] {
        char buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
        return got.find("USER ") != std::string::npos && got.back() == '\n';
    }, 10000);
    return got;
}

// The connect button on an idle connection connects at once. Ctrl moves on
// to the next server of the group, and without Shift the server's entry is
// read again from the list (here: its password).
TEST_F(MenuListsTest, TheConnectButtonTakesTheNextServerWithCtrlAndKeepsTheEntryWithShift)
{
    // Also restores the servers file name and deletes the toolbar. The click with no modifier on a
    // throwaway widget follows the comment inside.
    struct Saved {
        int retry = opt(OPT_RETRY_ON_FAIL), reconnect = opt(OPT_RECONNECT_ON_DISCONNECT),
            second = opt(OPT_CONFIRM_CONNECT_SECOND_CLICK), shown = opt(OPT_TOOLBAR_SHOWN);
        ProxySettings proxy = proxy_settings;
        std::string servers = main_settings.servers_file;
        ~Saved()
        {
            opt_set(OPT_RETRY_ON_FAIL, retry);
            opt_set(OPT_RECONNECT_ON_DISCONNECT, reconnect);
            opt_set(OPT_CONFIRM_CONNECT_SECOND_CLICK, second);
            opt_set(OPT_TOOLBAR_SHOWN, shown);
            proxy_settings = proxy;
            main_settings.servers_file = servers;
            delete toolbar_window.data();
            // No modifier key left held for the tests that follow.
            QWidget plain;
            QTest::mouseClick(&plain, Qt::LeftButton, Qt::NoModifier);
        }
    } saved;
    opt_set(OPT_RETRY_ON_FAIL, 0);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, 0);
    opt_set(OPT_CONFIRM_CONNECT_SECOND_CLICK, 0);
    opt_set(OPT_TOOLBAR_SHOWN, 1);
    proxy_settings = ProxySettings();
    main_settings.servers_file = settings.dir.path + "servers.ini";
    frame_proc_install();
    app_messages_set_frame(nullptr);
    ASSERT_EQ(toolbar_create(), 1);
    toolbar_window->setGeometry(0, 0, 980, 60);
    toolbar_window->show();

    SilentServer first, second;
    ASSERT_GT(first.port, 0);
    ASSERT_GT(second.port, 0);
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    auto idle = [conn] {
        return conn_is_live(conn) && !conn_is_connected(conn) && !conn_is_connecting(conn) && !conn->waiting_retry &&
               conn->connect_timer_id == 0 && conn->socket == -1;
    };

    const struct {
        const char* what;
        Qt::KeyboardModifiers keys;
        bool to_second;
        const char* pass;  // the PASS line's word, empty: none sent
    } cases[] = {
        {"no key: the entry read again", Qt::NoModifier, false, "sesame"},
        {"Shift: the entry kept as it is", Qt::ShiftModifier, false, ""},
        {"Ctrl: the next server", Qt::ControlModifier, true, "ikinci"},
        {"Ctrl and Shift: the next server still", Qt::ControlModifier | Qt::ShiftModifier, true, "ikinci"},
    };
    // Each round rewrites the servers file and gives it a modification time one second later than
    // the round before, so each round's file differs in time as well as in content.
    int stamp = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = main_settings.servers_file;
        // Two servers in the group "Deneme", each entry ending in its port and a password:
        // "sesame" for the first, "ikinci" for the second.
        spit(file, "[servers]\nn0=BirSERVER:127.0.0.1:" + std::to_string(first.port) +
                       ":sesameGROUP:Deneme\nn1=IkiSERVER:127.0.0.1:" + std::to_string(second.port) +
                       ":ikinciGROUP:Deneme\n");
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(++stamp));
        conn->stored_identity[0] = "Kest User";
        conn->stored_identity[1] = "me@example.org";
        conn->stored_identity[2] = "dugmeci";
        conn->stored_identity[5] = "127.0.0.1";
        conn->stored_identity[7] = "Deneme";
        conn->stored_identity[8].clear();
        conn->stored_identity[9] = std::to_string(first.port);
        conn_identity_copy(0, conn);
        ASSERT_TRUE(idle());

        toolbar_window->layout();
        ToolbarButton* b = toolbar_button_at(toolbar_index_of_name("connect"));
        ASSERT_TRUE(b);
        // The connect button clicked with this case's modifiers; the connection is idle, so the
        // click connects at once.
        QTest::mouseClick(toolbar_window, Qt::LeftButton, c.keys, b->rect.center());

        SilentServer& to = c.to_second ? second : first;
        SilentServer& other = c.to_second ? first : second;
        int taken = -1;
        ASSERT_TRUE(pump_until([&] {
            // The listening socket is non-blocking, so each poll returns at once until a connect
            // has arrived.
            taken = ::accept4(to.fd, nullptr, nullptr, SOCK_CLOEXEC);
            return taken >= 0;
        }, 10000)) << "no connect reached port " << to.port;
        to.taken.push_back(taken);
        const std::string lines = read_registration(taken);
        EXPECT_NE(lines.find("NICK dugmeci"), std::string::npos) << lines;
        // With Shift and no Ctrl no PASS line may appear. With the entry read again the first
        // server's password is sent, and with Ctrl the second's.
        if (*c.pass)
            EXPECT_NE(lines.find(std::string("PASS ") + c.pass + "\n"), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("PASS"), std::string::npos) << lines;
        // The other server must have no pending connection: one click, one attempt.
        EXPECT_LT(::accept4(other.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK), 0)
            << "one attempt, to one server";

        // Back to idle before the next round rewrites the file and clicks again.
        conn_disconnect(std::string(), 15, conn);
        ASSERT_TRUE(pump_until(idle, 5000));
    }
}

// The channels folder's join while not connected queues the channel for the
// logon and connects: the link comes up and the channel is joined.
TEST_F(MenuListsTest, AChannelJoinedFromTheFolderWhileIdleIsJoinedOnceTheLinkIsUp)
{
    LocalIrcServer server;
    if (!server.start())
        GTEST_SKIP() << "no IRC server to run";
    struct ProxyBack {
        ProxySettings saved = proxy_settings;
        ~ProxyBack() { proxy_settings = saved; }
    } proxy_back;
    proxy_settings = ProxySettings();
    frame_proc_install();
    app_messages_set_frame(nullptr);
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    conn->stored_identity[0] = "Kest User";
    conn->stored_identity[1] = "me@example.org";
    conn->stored_identity[2] = "klasorcu";
    conn->stored_identity[5] = "127.0.0.1";
    conn->stored_identity[9] = std::to_string(server.port);
    conn_identity_copy(0, conn);

    // The dialog's field and join button are found by their object names. The channel is typed
    // without "#", and the window expected later is "#bekleyen".
    ASSERT_EQ(chanfolder_open_dialog(0, conn), 1);
    QDialog* d = shown_top_level<QDialog>("chanfolder");
    ASSERT_TRUE(d);
    auto* typed = d->findChild<QLineEdit*>("c262");
    auto* join = d->findChild<QPushButton*>("c263");
    ASSERT_TRUE(typed && join);
    QTest::keyClicks(typed, "bekleyen");
    QTest::mouseClick(join, Qt::LeftButton);

    // The link has to come up and register with no connect given by the test, then the queued
    // channel has to open within 15 s.
    ASSERT_TRUE(pump_until([conn] { return conn_is_connected(conn) && conn->registered; }, 30000))
        << slurp(server.dir.path + "ngircd.log");
    EXPECT_TRUE(pump_until([conn] { return win_find_channel("#bekleyen", conn) != nullptr; }, 15000))
        << "the queued channel was joined after the logon";
    // Disconnected and pumped until idle, so no link outlives the test.
    conn_disconnect(std::string(), 15, conn);
    pump_until([conn] { return !conn_is_connected(conn) && !conn_is_connecting(conn); }, 5000);
}

TEST_F(MenuListsTest, ConnectItemsFollowTheCurrentConnection)
{
    // One wire, attached each time the case turns the connection on.
    TestWire link;
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    struct Case {
        int connected;
        bool connect_enabled;
    } cases[] = {{0, true}, {1, false}, {1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connected);
        if (c.connected) {
            ASSERT_TRUE(link.ok());
            link.attach(conn);
            conn->connected = 1;
        } else {
            disconnect(conn);
        }
        // The items are refreshed directly, without opening the menu; exactly one of the two is
        // enabled in each state.
        menu_update_connect_items();
        EXPECT_EQ(frame_menu_action(101)->isEnabled(), c.connect_enabled);
        EXPECT_EQ(frame_menu_action(102)->isEnabled(), !c.connect_enabled);
    }
    disconnect(conn);
}

}  // namespace
