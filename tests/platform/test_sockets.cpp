/*
 * Tests the socket layer that reports socket state as application messages: the mapping of system
 * errors to socket error numbers, the error texts, the packing of the event word, numeric address
 * parsing, and how reports arrive on real loopback sockets. The Sockets fixture installs a message
 * handler that records every delivered message into events, and it tracks each socket it opens so
 * TearDown can close the ones still open. Tests start reports with sock_async_select and then use
 * count, first and wait_for on the recorded events to check which reports came, how often, and in
 * what order.
 */
#include "platform/app_messages.h"
#include "platform/sockets.h"
#include "platform_test_env.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace {

// Three different message numbers keep listener, client end and accepted end apart in the record,
// so tests can check which selection produced a report.
constexpr int kListenMsg = WM_APP_IDENT_ACCEPT;
constexpr int kClientMsg = WM_APP_SERVER_SOCKET;
constexpr int kServerMsg = WM_APP_DCCCHAT_SOCKET;

// One delivered report: the socket is taken from the message's w value, and the event and error
// are split out of its l value.
struct SockEvent {
    int message;
    int socket;
    int event;
    int error;
};

class Sockets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform_test_app();
        app_messages_set_frame(nullptr);
        // The handler records every message, whatever its number, and the tests filter the record
        // afterwards by socket and event.
        app_messages_set_handler([this](int m, uintptr_t w, intptr_t l) -> intptr_t {
            events.push_back({m, static_cast<int>(w), WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l)});
            return 0;
        });
        // Every socket call in the tests runs after this, and the fixture stops here unless
        // net_startup returns 1.
        ASSERT_EQ(net_startup(), 1);
    }
    void TearDown() override
    {
        // Some tests close their own sockets, such as the client in the read and close test, so
        // only sockets still open are closed here.
        for (int s : opened)
            if (sock_is_open(s))
                sock_close(s);
        // Gives the loop a moment after the closes while the handler is still installed; the
        // handler is cleared only after that.
        pump_for(5);
        app_messages_set_handler(nullptr);
    }

    // Only valid sockets are tracked; an INVALID_SOCKET result is handed back for the caller to
    // check.
    int make(int family = AF_INET, int type = SOCK_STREAM)
    {
        int s = sock_create(family, type);
        if (s != INVALID_SOCKET)
            opened.push_back(s);
        return s;
    }

    int count(int socket, int event) const
    {
        int n = 0;
        for (const SockEvent &e : events)
            n += e.socket == socket && e.event == event;
        return n;
    }
    // Returns a pointer into events, which the next push_back may move, so callers use it at once.
    const SockEvent *first(int socket, int event) const
    {
        for (const SockEvent &e : events)
            if (e.socket == socket && e.event == event)
                return &e;
        return nullptr;
    }
    // Counts over the whole record, so n = 2 waits for a second report on top of one seen earlier,
    // not for two new ones.
    bool wait_for(int socket, int event, int n = 1, int timeout = 5000)
    {
        return pump_until([=, this] { return count(socket, event) >= n; }, timeout);
    }

    // A listener on 127.0.0.1 with a free port, selected for FD_ACCEPT.
    int listener(int &port)
    {
        int l = make();
        SockAddr any;
        // Port 0 lets the system pick a free port, which is read back from the bound address
        // below.
        EXPECT_EQ(sockaddr_from_text("127.0.0.1", 0, any), 1);
        EXPECT_EQ(sock_bind(l, any), 0);
        EXPECT_EQ(sock_listen(l, 5), 0);
        EXPECT_EQ(sock_async_select(l, kListenMsg, FD_ACCEPT), 0);
        SockAddr local;
        EXPECT_EQ(sock_local_address(l, local), 0);
        port = sockaddr_port(local);
        return l;
    }

    // A connected pair: client selected for everything on kClientMsg, server end on kServerMsg.
    void connected_pair(int &client, int &server)
    {
        int port = 0;
        int l = listener(port);
        client = make();
        // The client is selected before it connects, so the FD_CONNECT report cannot happen before
        // anything listens for it.
        ASSERT_EQ(sock_async_select(client, kClientMsg, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE), 0);
        SockAddr to;
        ASSERT_EQ(sockaddr_from_text("127.0.0.1", port, to), 1);
        int rc = sock_connect(client, to);
        // A non-blocking connect may finish at once or fail with WSAEWOULDBLOCK while under way
        // (EINPROGRESS maps to it, as the error table shows).
        ASSERT_TRUE(rc == 0 || sock_last_error() == WSAEWOULDBLOCK) << sock_last_error();
        ASSERT_TRUE(wait_for(l, FD_ACCEPT));
        SockAddr peer;
        server = sock_accept(l, &peer);
        ASSERT_NE(server, INVALID_SOCKET);
        // The accepted socket does not come from make, so it is added to opened here to be closed
        // in TearDown.
        opened.push_back(server);
        EXPECT_EQ(sockaddr_ip_text(peer), "127.0.0.1");
        // The accepted end is selected only after sock_accept returns it, and it is not selected
        // for FD_CONNECT.
        ASSERT_EQ(sock_async_select(server, kServerMsg, FD_READ | FD_WRITE | FD_CLOSE), 0);
        ASSERT_TRUE(wait_for(client, FD_CONNECT));
        EXPECT_EQ(first(client, FD_CONNECT)->error, 0);
        EXPECT_EQ(first(client, FD_CONNECT)->message, kClientMsg);
    }

    std::string read_all(int s)
    {
        std::string out;
        char buf[256];
        long n;
        // Stops at the first result of 0 or less; on an open socket with nothing left that is
        // SOCKET_ERROR with WSAEWOULDBLOCK.
        while ((n = sock_recv(s, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }

    // Holds every report since SetUp; only the close-before-delivery test clears it.
    std::vector<SockEvent> events;
    std::vector<int> opened;
};

// Several errors can share one number, e.g. EWOULDBLOCK and EINPROGRESS both give WSAEWOULDBLOCK,
// and ECONNRESET and EPIPE both give 10054; an error with no socket meaning gives WSABASEERR.
TEST(SocketErrors, SystemErrorsMapToSocketErrorNumbers)
{
    struct Case {
        int err;
        int expected;
    } cases[] = {
        {0, 0},
        {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way
        {ECONNREFUSED, 10061},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ETIMEDOUT, 10060},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {ECONNABORTED, 10053},
        {ENOBUFS, 10055},
        {EADDRINUSE, 10048},
        {EBADF, WSAENOTSOCK},
        {EMFILE, WSAEMFILE},
        {ENOTCONN, WSAENOTCONN},
        {EDOM, WSABASEERR}, // no socket meaning: the generic number
    };
    for (const Case &c : cases) {
        // Labels any failure with the errno value under test.
        SCOPED_TRACE(c.err);
        EXPECT_EQ(sock_error_from_errno(c.err), c.expected);
    }
}

// Every text starts with the number in brackets; numbers without a text of their own, negative
// ones included, take the same form as 12345 and -1.
TEST(SocketErrors, TextsComeFromTheNumberedTextsWithTheUnknownForm)
{
    struct Case {
        int error;
        const char *expected;
    } cases[] = {
        {10061, "[10061] Bağlantı Kabul Edilmedi veya Bağlanılan yer şu an aktif halde değil"},
        {10054, "[10054] Bağlantı resetlendi. Tekrar Bağlanınız"},
        {10053, "[10053] Softwarede Bağlantı iptal edildi"},
        {10055, "[10055] Boş Alan yok"},
        {10101, "[10101] Host Bağlantısı Kesildi"},
        {11001, "[11001] Host Bulunamadı"},
        {12345, "[12345] Bilinmeyen Hata"},
        {-1, "[-1] Bilinmeyen Hata"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(socket_error_text(c.error), c.expected);
    }
    // Every number the socket layer can report has a text of its own that starts with it.
    for (int e : {10000, 10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10048, 10050, 10060, 10065,
                  10071, 10091, 10092, 10093, 11002, 11003, 11004}) {
        SCOPED_TRACE(e);
        std::string text = socket_error_text(e);
        std::string head = "[" + std::to_string(e) + "] ";
        // rfind with start 0 only matches at the front, so a result of 0 means the text starts
        // with the head.
        EXPECT_EQ(text.rfind(head, 0), 0u);
        // Makes sure none of these numbers falls back to the unknown form.
        EXPECT_EQ(text.find("Bilinmeyen"), std::string::npos);
    }
}

// The event sits in the low 16 bits and the error in the high ones, e.g. FD_CONNECT 16 with error
// 10061 gives (10061 << 16) | 16.
TEST(SocketErrors, SelectWordPacksEventLowAndErrorHigh)
{
    struct Case {
        int event, error;
        intptr_t word;
    } cases[] = {
        {FD_READ, 0, 1},
        {FD_READ, WSAEDISCON, (10101 << 16) | 1},
        {FD_CONNECT, WSAECONNREFUSED, (10061 << 16) | 16},
        {FD_CLOSE, 0, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(WSAMAKESELECTREPLY(c.event, c.error), c.word);
        EXPECT_EQ(WSAGETSELECTEVENT(c.word), c.event);
        EXPECT_EQ(WSAGETSELECTERROR(c.word), c.error);
    }
}

TEST(SockAddrText, ParsesNumericAddressesOnly)
{
    struct Case {
        const char *text;
        int port;
        int ok;
        int family;
        const char *back;
    } cases[] = {
        {"127.0.0.1", 6667, 1, AF_INET, "127.0.0.1"},
        {"::1", 80, 1, AF_INET6, "::1"},
        {"[::1]", 80, 1, AF_INET6, "::1"},
        {"fe80::0:1", 1, 1, AF_INET6, "fe80::1"},
        {"1.2.3", 1, 0, 0, ""},
        {"300.1.1.1", 1, 0, 0, ""},
        {"", 1, 0, 0, ""},
        {"localhost", 1, 0, 0, ""},
        {"127.0.0.1", 70000, 0, 0, ""},
        {"127.0.0.1", -1, 0, 0, ""},
    };
    // A failed parse leaves family 0, empty text and port 0; ports outside 0 to 65535 and host
    // names such as localhost are refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SockAddr a;
        EXPECT_EQ(sockaddr_from_text(c.text, c.port, a), c.ok);
        EXPECT_EQ(sockaddr_family(a), c.family);
        EXPECT_EQ(sockaddr_ip_text(a), c.back);
        EXPECT_EQ(sockaddr_port(a), c.ok ? c.port : 0);
    }
    SockAddr v4 = sockaddr_from_ipv4(0x7F000001u, 113);
    EXPECT_EQ(sockaddr_ip_text(v4), "127.0.0.1");
    EXPECT_EQ(sockaddr_ipv4(v4), 0x7F000001u);
    EXPECT_EQ(sockaddr_port(v4), 113);
}

TEST_F(Sockets, ListenerAcceptsAClientAndTheConnectCompletesWithoutError)
{
    int client = -1, server = -1;
    connected_pair(client, server);
    // Exactly one FD_CONNECT: connected_pair's wait and the later pumping do not add a second one.
    EXPECT_EQ(count(client, FD_CONNECT), 1);
    // FD_WRITE follows the connect; the accepted end reports it too.
    EXPECT_TRUE(wait_for(client, FD_WRITE));
    // The accepted end reports FD_WRITE even though only the client made the connect.
    EXPECT_TRUE(wait_for(server, FD_WRITE));
    SockAddr peer;
    ASSERT_EQ(sock_peer_address(client, peer), 0);
    EXPECT_EQ(sockaddr_ip_text(peer), "127.0.0.1");
}

TEST_F(Sockets, ReadIsReportedOncePerReadAndCloseOnceAfterTheDataIsDrained)
{
    int client = -1, server = -1;
    connected_pair(client, server);

    ASSERT_EQ(sock_send(client, "hello ", 6), 6);
    ASSERT_TRUE(wait_for(server, FD_READ));
    ASSERT_EQ(sock_send(client, "world", 5), 5);
    pump_for(50);
    // A read report is not repeated while unread data is waiting, even after more bytes arrive.
    EXPECT_EQ(count(server, FD_READ), 1); // no second report before the owner reads
    EXPECT_EQ(read_all(server), "hello world");
    // Draining stops on WSAEWOULDBLOCK, not on a close, so the connection is still up.
    EXPECT_EQ(sock_last_error(), WSAEWOULDBLOCK);

    // Data and then the close: the data is reported first, the close after it was read.
    ASSERT_EQ(sock_send(client, "bye", 3), 3);
    ASSERT_EQ(sock_close(client), 0);
    ASSERT_TRUE(wait_for(server, FD_READ, 2));
    // Only the data is reported while the final bytes are unread; the close waits behind them.
    EXPECT_EQ(count(server, FD_CLOSE), 0);
    char buf[16];
    ASSERT_EQ(sock_recv(server, buf, sizeof buf), 3);
    ASSERT_TRUE(wait_for(server, FD_CLOSE));
    pump_for(50);
    EXPECT_EQ(count(server, FD_CLOSE), 1);
    EXPECT_EQ(first(server, FD_CLOSE)->error, 0);
    EXPECT_EQ(first(server, FD_CLOSE)->message, kServerMsg);
    // After the close has been reported, recv returns 0.
    EXPECT_EQ(sock_recv(server, buf, sizeof buf), 0);
}

TEST_F(Sockets, AnAbortiveCloseReportsTheResetError)
{
    int client = -1, server = -1;
    connected_pair(client, server);
    // Linger 0 makes the close send a reset.
    struct linger lg = {1, 0};
    // Linger on with 0 seconds, set with the system setsockopt on the number sock_create returned.
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_LINGER, &lg, sizeof lg), 0);
    ASSERT_EQ(sock_close(client), 0);
    ASSERT_TRUE(wait_for(server, FD_CLOSE));
    // The reset arrives as the error part of FD_CLOSE, not as a failed read.
    EXPECT_EQ(first(server, FD_CLOSE)->error, WSAECONNRESET);
}

TEST_F(Sockets, ConnectToAClosedPortReportsRefusal)
{
    int port = 0;
    int probe = listener(port);
    // Closing the probe listener leaves a port that nothing listens on.
    ASSERT_EQ(sock_close(probe), 0); // now nobody listens there
    int s = make();
    ASSERT_EQ(sock_async_select(s, kClientMsg, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE), 0);
    SockAddr to;
    ASSERT_EQ(sockaddr_from_text("127.0.0.1", port, to), 1);
    // Even on loopback the connect does not fail at once; the refusal comes later as the error of
    // FD_CONNECT.
    EXPECT_EQ(sock_connect(s, to), SOCKET_ERROR);
    EXPECT_EQ(sock_last_error(), WSAEWOULDBLOCK);
    ASSERT_TRUE(wait_for(s, FD_CONNECT));
    EXPECT_EQ(first(s, FD_CONNECT)->error, WSAECONNREFUSED);
    pump_for(30);
    // A failed connect never reports the socket as writable.
    EXPECT_EQ(count(s, FD_WRITE), 0);
    EXPECT_EQ(count(s, FD_CONNECT), 1);
}

TEST_F(Sockets, Ipv6LoopbackWorksTheSameWay)
{
    int l = make(AF_INET6);
    ASSERT_NE(l, INVALID_SOCKET);
    SockAddr any;
    ASSERT_EQ(sockaddr_from_text("::1", 0, any), 1);
    // Hosts without an IPv6 loopback skip the test instead of failing it.
    if (sock_bind(l, any) != 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_EQ(sock_listen(l, 1), 0);
    ASSERT_EQ(sock_async_select(l, kListenMsg, FD_ACCEPT), 0);
    SockAddr local;
    ASSERT_EQ(sock_local_address(l, local), 0);
    int c = make(AF_INET6);
    ASSERT_EQ(sock_async_select(c, kClientMsg, FD_CONNECT), 0);
    // The return value is not checked; success is read from the FD_CONNECT report instead.
    sock_connect(c, local);
    ASSERT_TRUE(wait_for(c, FD_CONNECT));
    EXPECT_EQ(first(c, FD_CONNECT)->error, 0);
    ASSERT_TRUE(wait_for(l, FD_ACCEPT));
    SockAddr peer;
    int a = sock_accept(l, &peer);
    ASSERT_NE(a, INVALID_SOCKET);
    opened.push_back(a);
    EXPECT_EQ(sockaddr_ip_text(peer), "::1");
}

TEST_F(Sockets, AcceptWithNobodyWaitingWouldBlockAndRearmsTheAcceptReport)
{
    int port = 0;
    int l = listener(port);
    // An accept with nothing queued fails with WSAEWOULDBLOCK and does not consume the later
    // report.
    EXPECT_EQ(sock_accept(l, nullptr), INVALID_SOCKET);
    EXPECT_EQ(sock_last_error(), WSAEWOULDBLOCK);
    SockAddr to;
    ASSERT_EQ(sockaddr_from_text("127.0.0.1", port, to), 1);
    for (int i = 0; i < 2; ++i) {
        int c = make();
        sock_connect(c, to);
    }
    ASSERT_TRUE(wait_for(l, FD_ACCEPT));
    pump_for(30);
    // Two connections are queued but only one FD_ACCEPT comes, and that holds until the next
    // accept.
    EXPECT_EQ(count(l, FD_ACCEPT), 1); // reported again only after an accept
    int a = sock_accept(l, nullptr);
    ASSERT_NE(a, INVALID_SOCKET);
    opened.push_back(a);
    // After the first accept, the second queued connection brings a second FD_ACCEPT.
    ASSERT_TRUE(wait_for(l, FD_ACCEPT, 2));
}

TEST_F(Sockets, SendThatWouldBlockReportsWriteWhenRoomIsFree)
{
    int client = -1, server = -1;
    connected_pair(client, server);
    ASSERT_TRUE(wait_for(client, FD_WRITE));
    // A small send buffer makes the buffer fill after fewer 64 KiB sends; the guard caps the loop
    // at 10000 sends.
    sock_set_option(client, SOL_SOCKET, SO_SNDBUF, 4096);
    std::string block(65536, 'x');
    long sent = 0;
    int guard = 0;
    while (guard++ < 10000) {
        long n = sock_send(client, block.data(), block.size());
        if (n == SOCKET_ERROR)
            break;
        sent += n;
    }
    // The loop must have ended because the buffer filled, not because of another error.
    ASSERT_EQ(sock_last_error(), WSAEWOULDBLOCK);
    int writes_before = count(client, FD_WRITE);
    pump_for(30);
    // While the buffer stays full, no new FD_WRITE comes.
    EXPECT_EQ(count(client, FD_WRITE), writes_before); // still full: nothing yet
    // Draining the peer frees room: one FD_WRITE.
    long drained = 0;
    // Each round drains the server end, and the wait ends once a new FD_WRITE appears for the
    // client.
    ASSERT_TRUE(pump_until(
        [&] {
            char buf[65536];
            long n;
            while ((n = sock_recv(server, buf, sizeof buf)) > 0)
                drained += n;
            return count(client, FD_WRITE) > writes_before;
        },
        5000));
    EXPECT_GT(sent, 0);
}

TEST_F(Sockets, SelectingAgainReportsAConditionThatStillHolds)
{
    int client = -1, server = -1;
    connected_pair(client, server);
    ASSERT_EQ(sock_send(client, "x", 1), 1);
    ASSERT_TRUE(wait_for(server, FD_READ));
    // The owner put the read off; selecting again brings the report back.
    ASSERT_EQ(sock_async_select(server, kServerMsg, FD_READ | FD_CLOSE), 0);
    ASSERT_TRUE(wait_for(server, FD_READ, 2));
    // Switched off: nothing more.
    ASSERT_EQ(sock_async_select(server, 0, 0), 0);
    char c;
    ASSERT_EQ(sock_recv(server, &c, 1), 1);
    ASSERT_EQ(sock_send(client, "y", 1), 1);
    pump_for(50);
    EXPECT_EQ(count(server, FD_READ), 2);
}

TEST_F(Sockets, UdpDatagramsAreReportedAsReads)
{
    int a = make(AF_INET, SOCK_DGRAM);
    int b = make(AF_INET, SOCK_DGRAM);
    SockAddr any;
    ASSERT_EQ(sockaddr_from_text("127.0.0.1", 0, any), 1);
    ASSERT_EQ(sock_bind(a, any), 0);
    ASSERT_EQ(sock_async_select(a, WM_APP_SCRIPT_UDP, FD_READ | FD_WRITE), 0);
    SockAddr to;
    ASSERT_EQ(sock_local_address(a, to), 0);
    // b was never bound; sendto sends from it anyway, and the sender's address comes back through
    // recvfrom.
    ASSERT_EQ(sock_sendto(b, "ping", 4, to), 4);
    ASSERT_TRUE(wait_for(a, FD_READ));
    char buf[16];
    SockAddr from;
    ASSERT_EQ(sock_recvfrom(a, buf, sizeof buf, &from), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(sockaddr_ip_text(from), "127.0.0.1");
}

// Rounds of the event loop until a quiet timer of 200 ms fires, at most
// `cap`: a loop with nothing to do sleeps through the wait in one or two.
int loop_rounds_while_idle(int cap)
{
    bool fired = false;
    // Only this timer should end the wait; WaitForMoreEvents blocks until something arrives, so
    // the round count shows how often the loop woke.
    QTimer::singleShot(200, [&fired] { fired = true; });
    int rounds = 0;
    while (!fired && rounds < cap) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++rounds;
    }
    return rounds;
}

// A datagram socket can always be written: that is reported once when it
// is selected, and again only after a send that would block; the loop then
// sleeps instead of being woken for a writable socket over and over.
TEST_F(Sockets, AWritableDatagramSocketIsReportedOnceAndLetsTheLoopSleep)
{
    int a = make(AF_INET, SOCK_DGRAM);
    SockAddr any;
    ASSERT_EQ(sockaddr_from_text("127.0.0.1", 0, any), 1);
    ASSERT_EQ(sock_bind(a, any), 0);
    ASSERT_EQ(sock_async_select(a, WM_APP_SCRIPT_UDP, FD_READ | FD_WRITE | FD_CLOSE), 0);
    ASSERT_TRUE(wait_for(a, FD_WRITE));
    pump_for(20);
    // A socket reported as writable over and over would use up close to the cap of 50 rounds;
    // fewer than 10 shows it sleeps.
    EXPECT_LT(loop_rounds_while_idle(50), 10);
    EXPECT_EQ(count(a, FD_WRITE), 1);
    // Selected again: reported again, once.
    ASSERT_EQ(sock_async_select(a, WM_APP_SCRIPT_UDP, FD_READ | FD_WRITE | FD_CLOSE), 0);
    // Selecting again reports the writable state once more, and the idle check after it shows that
    // happens only once.
    ASSERT_TRUE(wait_for(a, FD_WRITE, 2));
    EXPECT_LT(loop_rounds_while_idle(50), 10);
    EXPECT_EQ(count(a, FD_WRITE), 2);
    // A datagram that arrives still wakes it.
    int b = make(AF_INET, SOCK_DGRAM);
    SockAddr to;
    ASSERT_EQ(sock_local_address(a, to), 0);
    ASSERT_EQ(sock_sendto(b, "ping", 4, to), 4);
    // With write reports quiet, an incoming datagram still gets through as FD_READ.
    ASSERT_TRUE(wait_for(a, FD_READ));
}

TEST_F(Sockets, CallsOnAnUnknownSocketFailWithNotASocket)
{
    char buf[4];
    SockAddr a;
    sockaddr_from_text("127.0.0.1", 1, a);
    struct Case {
        const char *name;
        long result;
    } cases[] = {
        {"recv", sock_recv(987654, buf, sizeof buf)},
        {"send", sock_send(987654, buf, 1)},
        {"connect", sock_connect(987654, a)},
        {"select", sock_async_select(987654, kClientMsg, FD_READ)},
        {"close", sock_close(987654)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, SOCKET_ERROR);
    }
    EXPECT_EQ(sock_last_error(), WSAENOTSOCK);
    // An unknown address family gives INVALID_SOCKET.
    EXPECT_EQ(sock_create(12345, SOCK_STREAM), INVALID_SOCKET);
}

// Drops the reported event of a socket that is closed (and its number reused) after
// the event was queued but before it runs.
class CloseBeforeDelivery : public QObject
{
public:
    // Acts on the first kServerMsg message only: it closes that socket and creates a new one with
    // the same number before the message is delivered.
    bool eventFilter(QObject *, QEvent *e) override
    {
        uintptr_t w = 0;
        // app_message_number returns the message number and writes the socket into w.
        if (app_message_number(e, &w) == kServerMsg && !done) {
            done = true;
            closed = static_cast<int>(w);
            sock_close(closed);
            reused = sock_create(AF_INET, SOCK_STREAM); // takes the lowest free number
            sock_async_select(reused, kServerMsg, FD_READ);
        }
        // Returning false passes the message on, so the frame's own filter still sees it.
        return false;
    }
    bool done = false;
    int closed = -1;
    int reused = -1;
};

TEST_F(Sockets, EventsOfASocketClosedBeforeDeliveryAreDropped)
{
    int client = -1, server = -1;
    connected_pair(client, server);
    // Waits out the reports of setting up and then clears them, so only reports caused by the send
    // below are counted.
    pump_for(30);
    events.clear();
    QObject frame;
    // Sends messages through this object, so event filters installed on it see them.
    app_messages_set_frame(&frame);
    CloseBeforeDelivery spy; // installed after the frame's own filter, so it runs first
    frame.installEventFilter(&spy);
    ASSERT_EQ(sock_send(client, "data", 4), 4);
    ASSERT_TRUE(pump_until([&spy] { return spy.done; }, 5000));
    pump_for(30);
    // The new socket is closed in TearDown like the others.
    opened.push_back(spy.reused);
    EXPECT_EQ(spy.closed, server);
    EXPECT_EQ(spy.reused, server); // the same number, a different socket
    // The queued FD_READ belonged to the closed socket; it is not delivered, even though the new
    // socket has the same number and is selected for FD_READ.
    EXPECT_EQ(count(server, FD_READ), 0);
    // The frame lives only in this test, so it is unset before it goes out of scope.
    app_messages_set_frame(nullptr);
}

} // namespace
