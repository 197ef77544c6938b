// The send path: lines cut at the usable length keep their line feed, a
// socket without room keeps every line in order (partial writes resume on the
// write-ready event), a closed link reports itself. Lines are read back from
// a real link.
#include "model/connection.h"
#include "program/subsystems.h"
#include "app/frame_proc.h"
#include "core/string_list.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/link/send_queue.h"
#include "irc/ssl/ssl_api.h"
#include "irc/ssl/ssl_link.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "platform/sockets.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class SendLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform_test_app();
        conn_ = conn_new(nullptr);
        ASSERT_TRUE(wire_.ok());
        wire_.attach(conn_);
        conn_->connected = 1;
    }
    void TearDown() override
    {
        conn_->socket = -1;
        conn_free(conn_);
    }
    TestWire wire_;
    Connection* conn_ = nullptr;
};

TEST_F(SendLine, EveryWrittenLineEndsInItsLineFeed)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ordinary line", "PRIVMSG #a :hi\n", "PRIVMSG #a :hi\n"},
        {"missing line feed is added", "PING :x", "PING :x\n"},
        {"5,000 characters: first 4,149 and the line feed",
         "PRIVMSG #a :" + std::string(4988, 'x') + "\n",
         ("PRIVMSG #a :" + std::string(4988, 'x')).substr(0, 4149) + "\n"},
        {"exactly 4,150 with its line feed is kept", std::string(4149, 'y') + "\n",
         std::string(4149, 'y') + "\n"},
        {"4,150 without line feed loses its last byte to it", std::string(4150, 'y'),
         std::string(4149, 'y') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire_.clear();
        EXPECT_EQ(irc_send_line(c.in, kLineFlood, conn_), 1);
        ASSERT_EQ(wire_.lines().size(), 1u);
        EXPECT_EQ(wire_.lines()[0], c.out);
        EXPECT_LE(wire_.lines()[0].size(), 4150u);
        EXPECT_EQ(wire_.pending(), "");
    }
}

TEST_F(SendLine, WithoutASocketTheLinkIsClosedAndNothingSent)
{
    conn_->socket = -1;
    EXPECT_EQ(irc_send_line("PING :x\n", 0, conn_), 0);
    EXPECT_EQ(wire_.all(), "");
    EXPECT_EQ(conn_->connected, 0); // the link was closed
    EXPECT_EQ(irc_send_line("PING :x\n", 0, nullptr), 0);
}

// A socket without room keeps every line in the queue, in order, and a
// line sent later goes behind them; the write-ready event sends them on.
TEST_F(SendLine, BlockedLinesResumeInOrder)
{
    ASSERT_TRUE(wire_.fill());
    EXPECT_EQ(irc_send_line("NICK kest\n", 0, conn_), 0); // blocked: queued
    EXPECT_EQ(irc_send_line("USER a b c :d\n", 0, conn_), 0);
    EXPECT_EQ(strlist_count(conn_->send_queue), 2);
    EXPECT_EQ(irc_send_line(std::string(), 0, conn_), 0); // still blocked: untouched
    EXPECT_EQ(strlist_count(conn_->send_queue), 2);
    wire_.clear(); // the server reads again
    EXPECT_EQ(irc_send_line("JOIN #x\n", 0, conn_), 1);
    for (int i = 0; i < 50 && conn_->send_queue; ++i)
        irc_send_line(std::string(), 0, conn_);
    EXPECT_EQ(wire_.all(), "NICK kest\nUSER a b c :d\nJOIN #x\n");
    EXPECT_EQ(conn_->send_queue, nullptr);
}

// The program's own lines (sent while a PacedSends lives) go out in a short
// burst and then wait for the link's clock; other lines keep their place
// behind the waiting ones, except those that must not wait.
TEST_F(SendLine, OwnLinesWaitAfterABurstAndOthersKeepTheirPlace)
{
    std::vector<std::string> burst;
    {
        PacedSends paced(conn_);
        // A fresh link: the clock lets four lines go at once, whatever the
        // time taken between them.
        for (int i = 1; i <= 4; ++i) {
            burst.push_back("JOIN #c" + std::to_string(i) + "\n");
            EXPECT_EQ(irc_send_line(burst.back(), 0, conn_), 1);
        }
        EXPECT_EQ(wire_.lines(), burst);
        // The clock is now far ahead: the next one waits.
        link_state(conn_).pace_clock_ms = time_ticks_ms() + 60000;
        EXPECT_EQ(irc_send_line("JOIN #c5\n", 0, conn_), 1);
    }
    // A typed line goes behind it, and so does a second one.
    EXPECT_EQ(irc_send_line("PRIVMSG a :typed\n", 0, conn_), 1);
    EXPECT_EQ(irc_send_line("PRIVMSG a :again\n", 0, conn_), 1);
    EXPECT_EQ(wire_.lines(), burst);
    std::vector<std::string> waiting;
    for (const LinkState::WaitingLine& l : link_state(conn_).paced_lines)
        waiting.push_back(l.text);
    EXPECT_EQ(waiting, (std::vector<std::string>{"JOIN #c5\n", "PRIVMSG a :typed\n", "PRIVMSG a :again\n"}));
    ASSERT_TRUE(link_state(conn_).pace_timer && link_state(conn_).pace_timer->isActive());

    // These go at once, ahead of the waiting lines, and leave them waiting.
    struct Case {
        const char* name;
        std::string line;
        int kind;
    } at_once[] = {
        {"answer to the server's PING", "PONG :irc.x\n", 0},
        {"answer with blanks before it", "  PONG :irc.y\n", 0},
        {"answer to a PING without a token", "PONG\n", 0},
        {"time-out probe", "PING :TIMEOUTCHECK\n", kLineTimeoutProbe},
        {"flood probe", "PING :FLOODCHECK\n", kLineFlood},
    };
    for (const Case& c : at_once) {
        SCOPED_TRACE(c.name);
        wire_.clear();
        EXPECT_EQ(irc_send_line(c.line, c.kind, conn_), 1);
        EXPECT_EQ(wire_.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(link_state(conn_).paced_lines.size(), 3u);
    }
    // The server's PING is answered at once, with its token or without.
    for (const char* ping : {"PING :tok", "PING"}) {
        SCOPED_TRACE(ping);
        wire_.clear();
        irc_dispatch_line(ping, conn_);
        EXPECT_EQ(wire_.lines(), std::vector<std::string>{std::string(ping[4] ? "PONG :tok\n" : "PONG\n")});
        EXPECT_EQ(link_state(conn_).paced_lines.size(), 3u);
    }
    // Words that only begin like QUIT wait like any other line.
    wire_.clear();
    EXPECT_EQ(irc_send_line("QUITS\n", 0, conn_), 1);
    EXPECT_EQ(irc_send_line("PONGX\n", 0, conn_), 1);
    EXPECT_TRUE(wire_.lines().empty());
    EXPECT_EQ(link_state(conn_).paced_lines.size(), 5u);

    // A QUIT goes at once and the lines still waiting are dropped: the link
    // is ending, and nothing follows the QUIT.
    for (const char* quit : {"QUIT :bye\n", "QUIT\n"}) {
        SCOPED_TRACE(quit);
        wire_.clear();
        EXPECT_EQ(irc_send_line(quit, 0, conn_), 1);
        EXPECT_EQ(wire_.lines(), std::vector<std::string>{quit});
        EXPECT_TRUE(link_state(conn_).paced_lines.empty());
    }
}

// A burst of the user's own lines (a long ban list removed at once) goes
// out as it is sent and moves the link's clock, but by no more than one turn
// past what the server lets ahead: the program's next line, and the lines
// typed behind it, wait one turn at most, not a turn for every line of the
// burst.
TEST_F(SendLine, AUserBurstHoldsTheProgramsNextLineOneTurnAtMost)
{
    for (const int count : {1, 4, 5, 800}) {
        SCOPED_TRACE(count);
        link_state(conn_).pace_clock_ms = 0;
        wire_.clear();
        const std::uint64_t before = time_ticks_ms();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(irc_send_line("MODE #c -b m" + std::to_string(i) + "!*@*\n", 0, conn_), 1);
        EXPECT_EQ(wire_.lines().size(), static_cast<std::size_t>(count));
        const std::uint64_t now = time_ticks_ms();
        const std::uint64_t clock = link_state(conn_).pace_clock_ms;
        EXPECT_LE(clock, now + kPaceAheadMs + kPaceLineMs);
        // It still counts, a turn a line up to that bound.
        EXPECT_GE(clock, before + std::min<std::uint64_t>(count * kPaceLineMs, kPaceAheadMs + kPaceLineMs));
    }
}

// Lines waiting when the link ends are not sent on the next link, and the
// next link starts with a clock of its own.
TEST_F(SendLine, WaitingLinesEndWithTheLink)
{
    {
        PacedSends paced(conn_);
        link_state(conn_).pace_clock_ms = time_ticks_ms() + 60000;
        EXPECT_EQ(irc_send_line("JOIN #old\n", 0, conn_), 1);
    }
    ASSERT_EQ(link_state(conn_).paced_lines.size(), 1u);
    conn_reset_stage(2, conn_);
    EXPECT_TRUE(link_state(conn_).paced_lines.empty());
    EXPECT_FALSE(link_state(conn_).pace_timer && link_state(conn_).pace_timer->isActive());
    wire_.attach(conn_);
    conn_->connected = 1;
    wire_.clear();
    {
        PacedSends paced(conn_);
        EXPECT_EQ(irc_send_line("JOIN #new\n", 0, conn_), 1);
    }
    EXPECT_EQ(wire_.lines(), std::vector<std::string>{"JOIN #new\n"});
}

// An SSL link whose server takes nothing (here it never answers the
// handshake) holds at most its limit of unwritten bytes; the lines past it
// wait in the send queue as behind a full socket buffer, and the link stays.
TEST_F(SendLine, AnSslLinkWhoseServerTakesNothingStopsGrowingAtItsLimit)
{
    TempSettingsDir settings{"kest-sslout"};
    if (!ssl_available())
        GTEST_SKIP() << "OpenSSL 3 is not installed";
    conn_->ssl = 1;
    ASSERT_EQ(ssl_start(conn_->socket, kSslOwnerServer, "irc.test", 6697), 1);
    const auto held = [this] {
        std::lock_guard<std::mutex> lock(ssl_mutex);
        SslLink* link = ssl_link_of_socket(conn_->socket);
        return link ? link->outgoing.size() : std::size_t(0);
    };
    const std::string line = "PRIVMSG #t :" + std::string(3990, 'x') + "\n";
    const int below = static_cast<int>(kSslOutLimit / line.size());
    int taken = 0;
    for (int i = 0; i < below; ++i)
        taken += irc_send_line(line, kLineFlood, conn_);
    EXPECT_EQ(taken, below) << "below the limit every line is taken";
    EXPECT_EQ(held(), below * line.size());
    EXPECT_EQ(conn_->send_queue, nullptr);
    const int beyond = 5;
    for (int i = 0; i < beyond; ++i)
        taken += irc_send_line(line, kLineFlood, conn_);
    EXPECT_GE(held(), kSslOutLimit);
    EXPECT_LT(held(), kSslOutLimit + line.size());
    EXPECT_EQ(strlist_count(conn_->send_queue), below + beyond - taken);
    EXPECT_GE(strlist_count(conn_->send_queue), beyond - 1);
    EXPECT_EQ(conn_->connected, 1) << "a full buffer does not end the link";
    ssl_close_for_socket(conn_->socket);
}

// ---- Against a real socket with a small buffer ----

int listen_loopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int accept_within(int listener, int ms)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return -1;
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

void drain(int fd, std::string& into)
{
    char buf[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

TEST(SendQueueSocket, FullBufferKeepsOrderAndResumesOnWriteReady)
{
    HookGuard hooks;
    platform_test_app();
    frame_proc_install();
    irc_link_install();
    app_wire_irc_link();
    int port = 0;
    int listener = listen_loopback(port);
    ASSERT_GE(listener, 0);
    Connection* conn = conn_new(nullptr);
    int s = sock_create(AF_INET, SOCK_STREAM);
    ASSERT_NE(s, INVALID_SOCKET);
    sock_set_option(s, SOL_SOCKET, SO_SNDBUF, 4096);
    SockAddr addr;
    ASSERT_EQ(sockaddr_from_text("127.0.0.1", port, addr), 1);
    sock_connect(s, addr);
    int peer = accept_within(listener, 3000);
    ASSERT_GE(peer, 0);
    conn->socket = s;
    conn->connected = 1;
    sock_async_select(s, WM_APP_SERVER_SOCKET, FD_READ | FD_WRITE | FD_CLOSE);

    std::string expected;
    bool queued = false;
    for (int i = 0; i < 400; ++i) {
        std::string line = "PRIVMSG #t :" + std::to_string(i) + " " + std::string(900, 'a' + i % 26) + "\n";
        expected += line;
        irc_send_line(line, 0, conn);
        if (conn->send_queue)
            queued = true;
    }
    EXPECT_TRUE(queued) << "the socket buffer never filled";
    std::string got;
    ASSERT_TRUE(pump_until([&] {
        drain(peer, got);
        return got.size() >= expected.size();
    }, 10000));
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "lines lost, doubled or out of order";
    EXPECT_EQ(conn->send_queue, nullptr);
    conn_free(conn);
    ::close(peer);
    ::close(listener);
}

} // namespace
