// The ident server against plain client sockets on loopback: the reply
// line, requests it must not answer, one client at a time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "model/connection.h"
#include "app/frame_proc.h"
#include "core/options.h"
#include "irc/link/bind_address.h"
#include "irc/link/net_settings.h"
#include "irc/services/ident.h"
#include "platform/platform_test_env.h"
#include "support/loopback_client.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/irc_probes.h"

namespace {

int free_loopback_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// What the server sends until it closes the link, ends a line or `ms`
// pass; `closed` tells whether it closed. After a line, what else comes
// at once is read too.
std::string read_reply(int fd, bool& closed, int ms = 30000)
{
    std::string out;
    closed = false;
    const auto read_some = [&] {
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        if (n == 0)
            closed = true;
    };
    pump_until(
        [&] {
            read_some();
            return closed || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0);
        },
        ms);
    if (!closed)
        pump_until(
            [&] {
                read_some();
                return closed;
            },
            200);
    return out;
}

class IdentServer : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        platform_test_app();
        frame_proc_install();
        ident_install();
        saved = ident_settings;
        saved_only = opt(OPT_IDENT_ONLY_WHILE_CONNECTING);
        saved_show = opt(OPT_IDENT_SHOW_REQUESTS);
        opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, 0);
        opt_set(OPT_IDENT_SHOW_REQUESTS, 0);
        ident_settings.enabled = 1;
        ident_settings.userid = "kest.id!";
        ident_settings.system = "UNIX";
        ident_settings.port = free_loopback_port();
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        // The connection's link: a real one to a listener standing for the
        // IRC server, so that its pair of ports is known.
        server_port = free_loopback_port();
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        conn->socket = loopback_connect(server_port);
        ASSERT_GE(conn->socket, 0);
        socklen_t len = sizeof a;
        ASSERT_EQ(::getsockname(conn->socket, reinterpret_cast<sockaddr*>(&a), &len), 0);
        own_port = ntohs(a.sin_port);
        ident_listen(conn);
        ASSERT_TRUE(port_has_listener(ident_settings.port));
    }
    void TearDown() override
    {
        ident_close(nullptr);
        if (conn_is_live(conn)) {
            if (conn->socket >= 0)
                ::close(conn->socket);
            conn->socket = -1;
            conn_free(conn);
        }
        if (listener >= 0)
            ::close(listener);
        ident_settings = saved;
        opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, saved_only);
        opt_set(OPT_IDENT_SHOW_REQUESTS, saved_show);
    }
    // The request for the connection's own link, and the reply naming it.
    std::string own_pair(const char* between) const
    {
        return std::to_string(own_port) + between + std::to_string(server_port);
    }
    std::string named() const { return own_pair(", ") + " : USERID : UNIX : kest.id_\r\n"; }
    IdentSettings saved;
    int saved_only = 0, saved_show = 0;
    Connection* conn = nullptr;
    int listener = -1;
    int server_port = 0, own_port = 0;
};

TEST_F(IdentServer, AnswersWellFormedRequestsAndClosesOnOthers)
{
    struct Case {
        const char* what;
        std::string request;
        std::string reply;   // empty: closed without a reply
    };
    const std::string pair = own_pair(",");
    const std::string reversed = std::to_string(server_port) + "," + std::to_string(own_port);
    const Case cases[] = {
        {"blank before the comma, CR LF", own_pair(" , ") + "\r\n", named()},
        {"no blanks", pair + "\n", named()},
        {"25 bytes is still a request", pair + std::string(23 - pair.size(), ' ') + "\r\n", named()},
        {"26 bytes is too long", pair + std::string(24 - pair.size(), ' ') + "\r\n", ""},
        {"no comma", own_pair(" ") + "\r\n", ""},
        {"nothing after the comma", std::to_string(own_port) + ",\r\n", ""},
        {"one byte", "6", ""},
        {"a pair that is no link of the program", "6667,1025\r\n", "6667, 1025 : ERROR : NO-USER\r\n"},
        {"the own pair the wrong way round", reversed + "\r\n",
         std::to_string(server_port) + ", " + std::to_string(own_port) + " : ERROR : NO-USER\r\n"},
        // A port no TCP link can have is told as such, with the ports as
        // they were asked.
        {"a port above 65535", "70000, 1025\r\n", "70000, 1025 : ERROR : INVALID-PORT\r\n"},
        {"a port of many digits", "6667, 99999999999\r\n", "6667, 99999999999 : ERROR : INVALID-PORT\r\n"},
        {"port 0 is no link of the program", "0,1025\r\n", "0, 1025 : ERROR : NO-USER\r\n"},
        {"the highest port is a port", "65535,1\r\n", "65535, 1 : ERROR : NO-USER\r\n"},
    };
    for (int round = 0; round < 2; ++round) {  // the listener serves again after each
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int fd = loopback_connect(ident_settings.port);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, c.request.data(), c.request.size(), 0), static_cast<ssize_t>(c.request.size()));
            bool closed = false;
            std::string reply = read_reply(fd, closed);
            EXPECT_EQ(reply, c.reply);
            if (c.reply.empty()) {
                EXPECT_TRUE(closed) << "a bad request must close the client";
            }
            ::close(fd);
            ident_close(conn);  // as the countdown would
        }
    }
}

TEST_F(IdentServer, ASecondClientWaitsUntilTheFirstIsClosed)
{
    int first = loopback_connect(ident_settings.port);
    ASSERT_GE(first, 0);
    pump_for(100);
    int second = loopback_connect(ident_settings.port);  // queued by the system
    ASSERT_GE(second, 0);
    const std::string request = own_pair(", ") + "\r\n";
    ASSERT_GT(::send(second, request.data(), request.size(), 0), 0);
    bool closed = false;
    EXPECT_EQ(read_reply(second, closed, 500), "") << "served while the first one is";
    ::close(first);  // the first goes without a request
    std::string reply = read_reply(second, closed);
    EXPECT_EQ(reply, named());
    ::close(second);
}

// While only connecting links keep the server (as by default), a first
// client that goes without an answer (it closes, sends nothing until its
// time runs out, or asks badly) leaves the link still waiting: the queued
// second client, the server's real question, is answered.
TEST_F(IdentServer, AClientGoneWithoutAnAnswerLeavesTheLinkWaiting)
{
    enum How { kCloses, kTimesOut, kAsksBadly, kAsksForNoPort };
    const struct {
        const char* what;
        How how;
    } cases[] = {
        {"the first client closes", kCloses},
        {"the first client's time runs out", kTimesOut},
        {"the first client asks badly", kAsksBadly},
        {"the first client asks for a port no link has", kAsksForNoPort},
    };
    opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ident_close(nullptr);
        ident_conn_start(conn);
        ASSERT_TRUE(port_has_listener(ident_settings.port));
        int first = loopback_connect(ident_settings.port);
        ASSERT_GE(first, 0);
        pump_until([&] { return conn->ident_state == kIdentServing; }, 5000);
        ASSERT_EQ(conn->ident_state, kIdentServing);
        int second = loopback_connect(ident_settings.port);  // queued by the system
        ASSERT_GE(second, 0);
        const std::string request = own_pair(", ") + "\r\n";
        ASSERT_GT(::send(second, request.data(), request.size(), 0), 0);
        if (c.how == kCloses) {
            ::close(first);
            first = -1;
        } else if (c.how == kAsksBadly) {
            ASSERT_GT(::send(first, "no comma\r\n", 10, 0), 0);
        } else if (c.how == kAsksForNoPort) {
            ASSERT_GT(::send(first, "70000, 1\r\n", 10, 0), 0);
            bool first_closed = false;
            EXPECT_EQ(read_reply(first, first_closed), "70000, 1 : ERROR : INVALID-PORT\r\n");
            ::close(first);
            first = -1;
        } else {
            pump_for(100);
            ident_client_done();  // as the one-second tick does when the time runs out
        }
        bool closed = false;
        EXPECT_EQ(read_reply(second, closed), named());
        EXPECT_EQ(conn->ident_state, kIdentNone) << "served";
        ::close(second);
        if (first >= 0)
            ::close(first);
        ident_client_done();
    }
}

TEST_F(IdentServer, OnlyWhileConnectingTheListenerClosesWhenNobodyNeedsIt)
{
    ident_close(nullptr);
    opt_set(OPT_IDENT_ONLY_WHILE_CONNECTING, 1);
    conn->connecting = 0;
    conn->ident_state = kIdentNone;
    ident_listen(conn);
    EXPECT_FALSE(port_has_listener(ident_settings.port)) << "nobody is connecting";
    ident_conn_start(conn);
    EXPECT_TRUE(port_has_listener(ident_settings.port));
    ident_conn_start(conn);  // again: the one listener is kept
    EXPECT_TRUE(port_has_listener(ident_settings.port));
    // Another program's pair: refused, and the connection still waits for
    // its own question, the listener open.
    int fd = loopback_connect(ident_settings.port);
    const std::string stranger = "6667,1025\r\n";
    ASSERT_GT(::send(fd, stranger.data(), stranger.size(), 0), 0);
    bool closed = false;
    EXPECT_EQ(read_reply(fd, closed), "6667, 1025 : ERROR : NO-USER\r\n");
    EXPECT_EQ(conn->ident_state, kIdentWaiting);
    ::close(fd);
    ident_client_done();
    EXPECT_TRUE(port_has_listener(ident_settings.port));
    fd = loopback_connect(ident_settings.port);
    const std::string request = own_pair(",") + "\r\n";
    ASSERT_GT(::send(fd, request.data(), request.size(), 0), 0);
    EXPECT_EQ(read_reply(fd, closed), named());
    EXPECT_EQ(conn->ident_state, kIdentNone) << "served";
    ident_client_done();
    EXPECT_FALSE(port_has_listener(ident_settings.port)) << "served and nobody else waits";
    ::close(fd);
}

// The listener takes the bind address of /bindip as every listener of the
// program does: with binding on it is not reachable at another address of
// the machine.
TEST_F(IdentServer, ListensOnTheBindAddressWhenBindingIsOn)
{
    const DccPortSettings kept = dcc_ports;
    for (int round = 0; round < 2; ++round) {  // each case again after the others
        for (const BindAddressCase& c : kBindAddressCases) {
            SCOPED_TRACE(c.what);
            ident_close(nullptr);
            dcc_ports.bind = c.bind;
            dcc_ports.address = c.address;
            ident_listen(conn);
            EXPECT_TRUE(port_answers_at("127.0.0.1", ident_settings.port));
            EXPECT_EQ(port_answers_at("127.0.0.2", ident_settings.port), c.at_other_address);
        }
    }
    ident_close(nullptr);
    dcc_ports = kept;
    // Served on the bind address as before.
    dcc_ports.bind = 1;
    dcc_ports.address = "127.0.0.1";
    ident_listen(conn);
    int fd = loopback_connect(ident_settings.port);
    ASSERT_GE(fd, 0);
    const std::string request = own_pair(",") + "\r\n";
    ASSERT_GT(::send(fd, request.data(), request.size(), 0), 0);
    bool closed = false;
    EXPECT_EQ(read_reply(fd, closed), named());
    ::close(fd);
    dcc_ports = kept;
}

// A server reached over IPv6 asks from "::1": it is answered for that link
// by the same rules as over IPv4, and an IPv4 server still is.
TEST_F(IdentServer, ServersReachedOverIPv6AreAnsweredAsOverIPv4)
{
    // A second link, to a server listening on ::1.
    int listener6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(listener6, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener6, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(listener6, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int server6_port = ntohs(a.sin6_port);
    Connection* conn6 = conn_new(nullptr);
    ASSERT_NE(conn6, nullptr);
    conn6->socket = loopback_connect(server6_port, AF_INET6);
    ASSERT_GE(conn6->socket, 0);
    len = sizeof a;
    ASSERT_EQ(::getsockname(conn6->socket, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int own6_port = ntohs(a.sin6_port);
    const std::string pair6 = std::to_string(own6_port) + ", " + std::to_string(server6_port);
    const std::string named6 = pair6 + " : USERID : UNIX : kest.id_\r\n";
    const std::string reversed6 = std::to_string(server6_port) + ", " + std::to_string(own6_port);
    const struct {
        const char* what;
        int family;
        std::string request;
        std::string reply;  // empty: closed without a reply
    } cases[] = {
        {"the IPv6 link's pair over IPv6", AF_INET6, pair6 + "\r\n", named6},
        {"the IPv4 link's pair over IPv4", AF_INET, own_pair(" , ") + "\r\n", named()},
        {"the IPv6 link's pair the wrong way round", AF_INET6, reversed6 + "\r\n",
         reversed6 + " : ERROR : NO-USER\r\n"},
        {"a pair of no link of the program", AF_INET6, "6667,1025\r\n", "6667, 1025 : ERROR : NO-USER\r\n"},
        {"a port no TCP link has", AF_INET6, "70000, 1025\r\n", "70000, 1025 : ERROR : INVALID-PORT\r\n"},
        {"26 bytes", AF_INET6, pair6 + std::string(24 - pair6.size(), ' ') + "\r\n", ""},
        {"no comma", AF_INET6, "6667 1025\r\n", ""},
        {"a line of control bytes", AF_INET6, std::string("\x01\x02,\x03\r\n"), ""},
        {"one byte", AF_INET6, "6", ""},
    };
    for (int round = 0; round < 2; ++round) {  // the listener serves again after each
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            int fd = loopback_connect(ident_settings.port, c.family);
            ASSERT_GE(fd, 0) << "nothing listens for this family";
            ASSERT_EQ(::send(fd, c.request.data(), c.request.size(), 0), static_cast<ssize_t>(c.request.size()));
            bool closed = false;
            EXPECT_EQ(read_reply(fd, closed), c.reply);
            if (c.reply.empty()) {
                EXPECT_TRUE(closed) << "a bad request must close the client";
            }
            ::close(fd);
            ident_close(conn);
        }
    }
    ::close(conn6->socket);
    conn6->socket = -1;
    conn_free(conn6);
    ::close(listener6);
}

} // namespace
