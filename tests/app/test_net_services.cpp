// The server list read by scripts through $server(, and the ident server
// closed when the server's welcome ends the need for it.
#include <gtest/gtest.h>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/connection.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/net_settings.h"
#include "irc/link/send_queue.h"
#include "irc/services/ident.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"
#include "support/irc_probes.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the server-list and ident tests. saved_ holds the three globals the tests overwrite,
// and SetUp points the ini and server-list paths into a per-process temporary directory.
class NetServices : public ::testing::Test {
    HookGuard hooks_;
    SavedValues<std::string, std::string, IdentSettings> saved_{main_ini_path, main_settings.servers_file,
                                                                ident_settings};

protected:
    void SetUp() override
    {
        window_test_reset();
        app_install_subsystems();
        // The directory name carries the process id, so two runs of the test binary at once do not
        // share files.
        dir = fs::temp_directory_path() / ("kest-netsvc-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        main_ini_path = (dir / "kest.ini").string();
        main_settings.servers_file = (dir / "servers.ini").string();
        // window_test_reset and app_install_subsystems run first, so the status window this
        // connection owns exists before its editbox is checked.
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
        // Kept so TearDown can put the option back, since the ident test switches it on and off.
        saved_only = opt(OPT_IDENT_ONLY_WHILE_CONNECTING);
    }
    void TearDown() override
    {
        // The ident server is closed before the option is restored and the windows are reset, so
        // no listener outlives the test.
        ident_close(nullptr);
        opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, saved_only);
        window_test_reset();
        fs::remove_all(dir);
    }
    // Types the line into the status window; the last line it shows.
    std::string type(const std::string& text)
    {
        QTest::keyClicks(status->editbox.get(), QString::fromStdString(text));
        QTest::keyClick(status->editbox.get(), Qt::Key_Return);
        window_test_pump();
        // Walks the status window's list to its end; if the window shows no lines, the result is
        // an empty string.
        std::string last;
        for (const StringNode* n = status->lines; n; n = n->next)
            last = n->text;
        return last;
    }
    void write_servers(const std::vector<std::string>& entries)
    {
        // Entry i is written as key n<i>, so the first entry is $server(1). For example, three
        // entries give n0, n1 and n2.
        std::string text = "[servers]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += "n" + std::to_string(i) + "=" + entries[i] + "\n";
        const std::string path = main_settings.servers_file;
        const bool existed = fs::exists(path);
        // The previous write time is kept only when the file already existed. The bump below moves
        // it 2 seconds past that time, so the reader that reloads on change sees the rewrite.
        const auto before = existed ? fs::last_write_time(path) : fs::file_time_type{};
        spit(path, text);
        // A new write time even within the clock's resolution.
        if (existed)
            fs::last_write_time(path, before + std::chrono::seconds(2));
    }

    fs::path dir;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
    int saved_only = 0;
};

TEST_F(NetServices, ServerListEntriesByPositionOrAddress)
{
    // Each entry is a description, then SERVER:address:ports with an optional :password, then
    // GROUP:name. The third entry has no group.
    write_servers({"Random serverSERVER:irc.a.test:6667,+6697GROUP:Alpha",
                   "Beta OneSERVER:irc.b.test:7000-7002:secretGROUP:Beta", "Plain SERVER:plain.test:6667"});
    // Index 0 and negative indexes give the count. Lookup by address ignores case, as with
    // IRC.B.test. Past the end, an unknown address or an unknown property all give an empty value.
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        {"$server(0)", "3"},
        {"$server(-1)", "3"},
        {"$server(1)", "irc.a.test"},
        {"$server(1).addr", "irc.a.test"},
        {"$server(1).desc", "Random server"},
        {"$server(1).port", "6667,+6697"},
        {"$server(1).group", "Alpha"},
        {"$server(2).port", "7000-7002"},
        {"$server(2).pass", "secret"},
        {"$server(IRC.B.test).group", "Beta"},
        {"$server(plain.test).desc", "Plain"},
        {"$server(3).group", ""},
        {"$server(4)", ""},
        {"$server(99999)", ""},
        {"$server(nowhere.test)", ""},
        {"$server(2).bogus", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        // $+ joins the value to the bar, so an empty value reads as just "|".
        EXPECT_EQ(type(std::string("//echo -a ") + c.expr + " $+ |"), std::string(c.value) + "|");
    }
    // The file is read again when it changed.
    write_servers({"OnlySERVER:only.test:6667GROUP:Only"});
    // After the rewrite the count is 1, and irc.a.test is gone. Its empty value leaves "1
    // only.test " right before the bar.
    EXPECT_EQ(type("//echo -a $server(0) $server(1) $server(irc.a.test) $+ |"), "1 only.test |");
}

TEST_F(NetServices, TheWelcomeClosesTheIdentServerWhenNobodyNeedsIt)
{
    // With option 1, the ident server is meant to live only while some connection is still
    // connecting.
    opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, 1);
    ident_settings.enabled = 1;
    ident_settings.userid = "kestid";
    ident_settings.port = 0;
    // A free port for the listener.
    {
        // Binding to port 0 on loopback lets the system pick a free port, which getsockname reads
        // back. The socket is then closed so ident_listen can bind that port.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ident_settings.port = ntohs(a.sin_port);
        ::close(fd);
    }
    Connection* other = conn_new(nullptr);
    ASSERT_TRUE(other);
    // One wire each for conn, other and the third connection made later.
    TestWire links[3];
    for (const TestWire& link : links) ASSERT_TRUE(link.ok());
    // Both connections are connected, connecting and waiting for ident, so the listener stays
    // needed until both have had the 001 welcome.
    for (Connection* c : {conn, other}) {
        c->connected = 1;
        links[c == conn ? 0 : 1].attach(c);
        c->connecting = 1;
        c->ident_state = kIdentWaiting;
    }
    ident_listen(conn);
    ASSERT_TRUE(port_has_listener(ident_settings.port));

    // The other connection still waits: the server stays.
    irc_dispatch_line(":irc.test 001 kestme :Welcome kestme!u@h", conn);
    EXPECT_TRUE(port_has_listener(ident_settings.port));
    // A second welcome on the same link changes nothing.
    irc_dispatch_line(":irc.test 001 kestme :Welcome kestme!u@h", conn);
    EXPECT_TRUE(port_has_listener(ident_settings.port));
    // The last one welcomed: nobody needs it any more.
    irc_dispatch_line(":irc.test 001 kestme :Welcome kestme!u@h", other);
    EXPECT_FALSE(port_has_listener(ident_settings.port));

    // With the server kept open all the time the welcome leaves it be.
    opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, 0);
    // The option is now 0. The third connection is never marked connecting, yet its welcome leaves
    // the listener open.
    ident_listen(conn);
    ASSERT_TRUE(port_has_listener(ident_settings.port));
    Connection* third = conn_new(nullptr);
    ASSERT_TRUE(third);
    third->connected = 1;
    links[2].attach(third);
    irc_dispatch_line(":irc.test 001 kestme :Welcome kestme!u@h", third);
    EXPECT_TRUE(port_has_listener(ident_settings.port));
}

} // namespace
