// Line framing of the receive loop: reads cut into lines, CR dropped, empty
// lines skipped, overlong lines cut with the rest dropped up to the LF. The
// lines the dispatcher was handed are read from the connection's /debug
// traffic file.
#include "model/connection.h"
#include "app/frame_proc.h"
#include "core/options.h"
#include "irc/link/conn_tick.h"
#include "irc/link/connect.h"
#include "irc/link/receive.h"
#include "irc/ssl/ssl_api.h"
#include "irc/ssl/ssl_checks.h"
#include "irc/ssl/ssl_link.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"
#include "platform/platform_test_env.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/tls_server_link.h"
#include "support/traffic_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class ReceiveFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform_test_app();
        ASSERT_TRUE(settings_.made());
        conn_ = conn_new(nullptr);
        ASSERT_NE(conn_, nullptr);
        ASSERT_TRUE(wire_.ok());
        wire_.attach(conn_);  // a PING is answered on it
        conn_->connected = 1;
        ASSERT_TRUE(traffic_file_start(conn_, "traffic.log"));
    }
    void TearDown() override
    {
        if (conn_is_live(conn_)) {
            conn_->socket = -1;
            conn_free(conn_);
        }
    }
    // The lines the dispatcher was handed since the last call.
    std::vector<std::string> take_lines()
    {
        std::vector<std::string> all = traffic_received(settings_.path() + "traffic.log");
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
        seen_ = all.size();
        return fresh;
    }
    HookGuard hooks_;
    TempSettingsDir settings_{"kest_receive_"};
    TestWire wire_;
    Connection* conn_ = nullptr;
    std::size_t seen_ = 0;
};

struct FramingCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    std::string pending; // what is still being assembled afterwards
};

std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// n times the two-byte letter "ş".
// A text repeated n times.
std::string rep3(const std::string& text, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += text;
    return s;
}

std::string turkish(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\xC5\x9F";
    return s;
}

TEST_F(ReceiveFraming, CutsReadsIntoLines)
{
    std::string burst;
    std::vector<std::string> burst_lines;
    for (int i = 0; i < 300; ++i) {
        burst_lines.push_back(":srv 372 me :line " + std::to_string(i));
        burst += burst_lines.back() + "\r\n";
    }
    const FramingCase cases[] = {
        {"crlf split across reads", {"PING :abc\r", "\n"}, {"PING :abc"}, ""},
        {"text split across reads", {"PRIV", "MSG #a :hi", "\r\n"}, {"PRIVMSG #a :hi"}, ""},
        {"bare line feeds", {"ONE\nTWO\n"}, {"ONE", "TWO"}, ""},
        {"empty lines are skipped", {"\r\n\n\r\nX\r\n\r\n"}, {"X"}, ""},
        {"carriage returns inside a line are dropped", {"A\rB\r\n"}, {"AB"}, ""},
        {"a carriage return past the line feed is the next line's",
         {"A\nB\rC\nD\r"}, {"A", "BC"}, "D"},
        {"a line without its end waits", {"NOTICE x :part"}, {}, "NOTICE x :part"},
        {"600 characters stay one line", {rep('a', 600) + "\r\n"}, {rep('a', 600)}, ""},
        {"601 characters: cut, no empty line after", {rep('a', 601) + "\r\nOK\r\n"},
         {rep('a', 601), "OK"}, ""},
        {"overlong line cut, rest dropped to the LF", {rep('a', 700) + "\r\nNEXT\r\n"},
         {rep('a', 601), "NEXT"}, ""},
        {"overlong line over several reads",
         {rep('a', 400), rep('b', 400), rep('c', 300) + "\nok\n"},
         {rep('a', 400) + rep('b', 201), "ok"}, ""},
        {"dropped tail does not leak into the next line", {rep('z', 650), "tail\r\nGOOD\r\n"},
         {rep('z', 601), "GOOD"}, ""},
        {"a burst of many lines in one read", {burst}, burst_lines, ""},
        // A cut that would split a UTF-8 letter leaves the whole letter out:
        // the line stays readable text, not bytes of no alphabet.
        {"overlong Turkish line cut before a split letter", {"xy" + turkish(300) + "\r\nOK\r\n"},
         {"xy" + turkish(299), "OK"}, ""},
        {"overlong Turkish line ending on a whole letter", {"x" + turkish(310) + "\r\n"},
         {"x" + turkish(300)}, ""},
        {"split letter arriving over two reads", {"xy" + turkish(299) + "\xC5", "\x9F" + turkish(5) + "\n"},
         {"xy" + turkish(299)}, ""},
        // Bytes of another character set keep all 601.
        {"overlong line of another character set", {"\xFE" + rep('\xC5', 700) + "\n"},
         {"\xFE" + rep('\xC5', 600)}, ""},
        // A UTF-8 message in a channel named in Latin-5: the message's
        // split letter goes too, though the line as a whole is no UTF-8.
        {"overlong UTF-8 message to a Latin-5 channel", {":ab PRIVMSG #ka\xFE :" + turkish(300) + "\r\nOK\r\n"},
         {":ab PRIVMSG #ka\xFE :" + turkish(291), "OK"}, ""},
        {"a combining mark split after a Latin-5 nick", {":Bo\xFE PRIVMSG #a :e" + rep3("\xCC\x87", 300) + "\n"},
         {":Bo\xFE PRIVMSG #a :e" + rep3("\xCC\x87", 291)}, ""},
        // Latin-5 text after the message's UTF-8 letters keeps its bytes.
        {"Latin-5 after the letters", {":a PRIVMSG #a :\xC5\x9F" + rep('\xFE', 583) + "\xC5xyz\n"},
         {":a PRIVMSG #a :\xC5\x9F" + rep('\xFE', 583) + "\xC5"}, ""},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        take_lines();
        conn_->recv_line.clear();
        conn_->line_length = 0;
        conn_->line_overflow = 0;
        for (const std::string& r : c.reads)
            ASSERT_EQ(irc_frame_bytes(conn_, r.data(), r.size()), 1);
        EXPECT_EQ(take_lines(), c.lines);
        EXPECT_EQ(conn_->recv_line, c.pending);
        EXPECT_LE(conn_->recv_line.size(), static_cast<std::size_t>(kRecvLineCut));
    }
}

// A line whose handling drops the link stops the framing at once: the lines
// after it in the same read are not dispatched. Here the answer to a PING
// finds the link without its socket, which closes it.
TEST_F(ReceiveFraming, StopsWhenTheLinkDropsDuringADispatch)
{
    conn_->socket = -1;
    std::string data = "A\r\nPING :B\r\nC\r\nD\r\n";
    EXPECT_EQ(irc_frame_bytes(conn_, data.data(), data.size()), 0);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"A", "PING :B"}));
    EXPECT_EQ(conn_->connected, 0);
    EXPECT_EQ(wire_.all(), "");
}

// What a socket message with an error in it does to the link: a failed write
// (an SSL link's worker reports it on the write-ready message and stops) ends
// the link as a failed read does, while a plain write-ready message only
// sends what waits.
TEST_F(ReceiveFraming, ASocketErrorEndsTheLinkWhicheverEventCarriesIt)
{
    const int retry_was = opt(OPT_RETRY_ON_FAIL), reconnect_was = opt(OPT_RECONNECT_ON_DISCONNECT);
    opt_set(OPT_RETRY_ON_FAIL, 0);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, 0);
    struct Case {
        const char* name;
        int event;
        int error;
        bool ends;
    };
    const Case cases[] = {
        {"write ready", FD_WRITE, 0, false},
        {"write failed", FD_WRITE, WSAEDISCON, true},
        {"read failed", FD_READ, WSAEDISCON, true},
        {"reset", FD_CLOSE, WSAECONNRESET, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWire wire;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn_);
        conn_->connected = 1;
        conn_->registered = 1;
        EXPECT_EQ(irc_read_loop(static_cast<uintptr_t>(wire.socket()), WSAMAKESELECTREPLY(c.event, c.error)),
                  c.ends ? 1 : 0);
        ASSERT_TRUE(conn_is_live(conn_));
        EXPECT_EQ(conn_->connected, c.ends ? 0 : 1);
        EXPECT_EQ(wire.linked(), !c.ends);
        if (!c.ends) {
            // The link still carries lines.
            wire.clear();
            EXPECT_EQ(irc_send_line("PING :still\n", 0, conn_), 1);
            EXPECT_EQ(wire.all(), "PING :still\n");
        }
        conn_->socket = -1;
    }
    opt_set(OPT_RETRY_ON_FAIL, retry_was);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, reconnect_was);
}

// A server that sends a great deal at once is read in turns: one socket
// message reads at most a burst of reads and leaves the rest for a later
// message, so the event loop runs other work in between; every line arrives
// in the end, whole and in order.
TEST_F(ReceiveFraming, AGreatDealOfDataIsReadInBurstsWithOtherWorkBetween)
{
    frame_proc_install();  // the frame's messages reach their handlers
    irc_link_install();    // the socket message reaches the read loop
    std::string line(99, 'x');
    std::vector<std::string> sent;
    std::string data;
    // Enough for five bursts of full reads.
    const std::size_t total = static_cast<std::size_t>(kReadsPerBurst) * kLongText * 5;
    while (data.size() < total) {
        sent.push_back(":srv 372 me :" + std::to_string(sent.size()) + line);
        data += sent.back() + "\r\n";
    }
    // The server writes what the link takes while nobody reads; the test
    // waits until that has come in.
    std::size_t written = 0;
    auto say_more = [&] {
        while (written < data.size()) {
            const ssize_t n = ::send(wire_.peer(), data.data() + written, data.size() - written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    };
    int waiting = 0;
    QElapsedTimer clock;
    clock.start();
    const std::size_t burst = static_cast<std::size_t>(kReadsPerBurst) * kLongText;
    while (clock.elapsed() < 20000) {
        const std::size_t before = written;
        say_more();
        ASSERT_EQ(::ioctl(wire_.socket(), FIONREAD, &waiting), 0);
        const auto in = static_cast<std::size_t>(waiting);
        // All of it came in, or the link is full (the server cannot write
        // more) with more than a burst waiting.
        if ((written == data.size() && in == written) || (written == before && in > burst))
            break;
    }
    ASSERT_GT(static_cast<std::size_t>(waiting), burst)
        << "the link did not hold more than one burst";

    // One socket message: one burst, and a further read is on its way.
    EXPECT_EQ(irc_read_loop(static_cast<uintptr_t>(wire_.socket()), WSAMAKESELECTREPLY(FD_READ, 0)), 0);
    const std::size_t first = take_lines().size();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first * (line.size() + 16), burst);
    EXPECT_LT(first, sent.size());
    EXPECT_EQ(sock_defer_poll(WM_APP_SERVER_SOCKET, wire_.socket(), FD_READ, 1), 1);
    EXPECT_EQ(conn_->in_progress[0], 0) << "the loop must not stay entered between bursts";

    // Other work gets its turn between the bursts: a zero timer armed now
    // runs before the rest has been read.
    std::size_t lines_when_other_work_ran = 0;
    bool other_work_ran = false;
    QTimer::singleShot(0, [&] {
        other_work_ran = true;
        lines_when_other_work_ran = traffic_received(settings_.path() + "traffic.log").size();
    });
    std::vector<std::string> got(sent.begin(), sent.begin() + static_cast<long>(first));
    clock.restart();
    while (got.size() < sent.size() && clock.elapsed() < 20000) {
        say_more();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (std::string& l : take_lines())
            got.push_back(std::move(l));
    }
    EXPECT_TRUE(other_work_ran);
    EXPECT_LT(lines_when_other_work_ran, sent.size());
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(conn_->connected);
}

// An SSL link whose read was put off because another link was in the middle
// of its own (a dialog open in the handler of its line, say) is read again
// at the next second: the lines its worker took in come then, without
// waiting for the server to send more.
TEST_F(ReceiveFraming, AnSslLinkPutOffWhileAnotherIsReadIsReadAtTheNextSecond)
{
    if (!ssl_available())
        GTEST_SKIP() << "OpenSSL 3 is not installed";
    TlsServerLink tls;
    ASSERT_TRUE(tls.ok());
    const std::string cert = settings_.path() + "c.pem", key = settings_.path() + "k.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                             "' -subj /CN=localhost -days 2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    SavedValues saved{ssl_settings.show};
    ssl_settings.show = 2;  // the test's own certificate is accepted
    frame_proc_install();
    irc_link_install();
    static std::atomic<int> handshakes{0};
    handshakes = 0;
    frame_set_handler(WM_APP_SERVER_CONNECTED, [](uintptr_t, intptr_t lparam) -> intptr_t {
        if (WSAGETSELECTERROR(lparam) == 0)
            ++handshakes;
        return 0;
    });
    conn_->ssl = 1;
    bool accepted = false;
    std::thread server([&] { accepted = tls.accept(wire_.peer(), cert, key, 20000); });
    ASSERT_EQ(ssl_start(conn_->socket, kSslOwnerServer, "127.0.0.1", 6697), 1);
    const auto wait_until = [](const auto& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    const bool linked = wait_until([] { return handshakes.load() == 1; });
    server.join();
    ASSERT_TRUE(accepted && linked);

    Connection* other = conn_new(nullptr);
    ASSERT_NE(other, nullptr);
    other->in_progress[0] = 1;  // the other link is inside its read loop
    ASSERT_TRUE(tls.write_all(":srv 372 me :bir\r\n:srv 372 me :iki\r\n"));
    EXPECT_TRUE(wait_until([this] { return conn_->reselect_pending == 1; })) << "the read was not put off";
    EXPECT_TRUE(take_lines().empty());
    other->in_progress[0] = 0;
    conn_tick_all(1000);
    std::vector<std::string> got;
    wait_until([&] {
        for (std::string& l : take_lines())
            got.push_back(std::move(l));
        return got.size() >= 2;
    });
    EXPECT_EQ(got, (std::vector<std::string>{":srv 372 me :bir", ":srv 372 me :iki"}));
    EXPECT_EQ(conn_->reselect_pending, 0);
    conn_free(other);
    ssl_close_for_socket(conn_->socket);
    irc_link_install();
}

// A server that ends the link with a reset after its last line: the next
// write fails, and the line that came before is read and handled first (a
// throttled server makes the retry wait a minute), unless another link is in
// the middle of its own lines, whose reader must not be joined.
TEST_F(ReceiveFraming, AFailedWriteHearsTheServersLastLineFirst)
{
    struct Case {
        const char* what;
        bool other_link_reading;
        std::vector<std::string> read;
        bool waits_a_minute;
    };
    const std::string error = "ERROR :Closing Link: x (Throttled: Reconnecting too fast)";
    const Case cases[] = {
        {"no other reader", false, {error}, true},
        {"another link reading", true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWire wire;
        ASSERT_TRUE(wire.ok());
        Connection* conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        wire.attach(conn);
        conn->connected = 1;
        const std::string file = c.other_link_reading ? "write_b.log" : "write_a.log";
        ASSERT_TRUE(traffic_file_start(conn, file));
        conn_->in_progress[0] = c.other_link_reading ? 1 : 0;
        ASSERT_TRUE(wire.say(error + "\r\n"));
        wire.reset_peer();

        EXPECT_EQ(irc_send_line("PRIVMSG #a :hi\n", 0, conn), 0);
        conn_->in_progress[0] = 0;
        EXPECT_EQ(traffic_received(settings_.path() + file), c.read);
        ASSERT_TRUE(conn_is_live(conn));
        EXPECT_EQ(conn->connected, 0);
        EXPECT_EQ(conn->waiting_retry, 1);
        EXPECT_EQ(conn->retry_delay == 60000, c.waits_a_minute) << conn->retry_delay;
        conn->socket = -1;
        conn_free(conn);
    }
}

} // namespace
