// Script TCP sockets against real loopback peers: open, listen and accept,
// partial reads and writes, a peer that closes, binary data, the queue's
// bounds, the events in a loaded script with $sockname, $sockerr and $sockbr,
// and hostile peers and names.
#include "extensions/sockets_fixture.h"

#include <QTimer>

#include <sys/resource.h>

#include <cerrno>
#include <mutex>

#include "core/encodings.h"
#include "core/options.h"
#include "dcc/dcc_engine.h"
#include "display/second_tick.h"
#include "script/events/event_fire.h"

using events_test::said;
using namespace sockets_test;

namespace {

class Sockets : public SocketsTest {};

// A connection opened by name: SOCKOPEN, the written line reaches the peer,
// SOCKWRITE, lines read one per /sockread (a partial line waits for its
// end), SOCKCLOSE once when the peer closes; the handlers of another name
// stay silent and the record goes.
TEST_F(Sockets, OpenWriteReadLinesAndPeerClose)
{
    std::atomic<int> step{0};
    std::string peer_got;
    TcpPeer peer([&](int fd) {
        peer_got = recv_some(fd, 7);
        send_all(fd, "one\r\ntwo\n");
        peer_wait(step, 1);
        send_all(fd, "thr");
        peer_wait(step, 2);
        send_all(fd, "ee\r\n");
    });
    load_script("s.kst", {
        "on *:SOCKOPEN:cli:say open $sockname $sockerr $sock(cli).status | sockwrite -n cli hello",
        "on *:SOCKWRITE:cli:say wrote $sockname $sockerr $sock(cli).sent",
        "on *:SOCKREAD:cli:{ say pre $sockerr $sock(cli).rq | sockread %l | say read $sockname < $+ %l $+ > $sockbr $sock(cli).rq }",
        "on *:SOCKCLOSE:cli:say close $sockname $sockerr $sock(cli).rcvd",
        "on *:SOCKREAD:other:say wrong $sockname",
        "on *:SOCKOPEN:other:say wrong $sockname",
    });
    ASSERT_EQ(run("sockopen cli 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_NE(sock_find_by_name("cli"), nullptr);
    EXPECT_EQ(sock_find_by_name("CLI")->status, kSockConnecting);
    ASSERT_TRUE(wait_for([&] { return said_has("read cli <two> 4 0"); })) << testing::PrintToString(said) << testing::PrintToString(echoed);
    step = 1;
    // A partial line is not taken: no value, nothing consumed.
    ASSERT_TRUE(wait_for([&] { return said_has("read cli <> 0 3"); }));
    step = 2;
    ASSERT_TRUE(wait_for([&] { return said_has("close cli 0 16"); }));
    peer.join();
    EXPECT_EQ(peer_got, "hello\r\n");
    EXPECT_EQ(said.front(), "open cli 0 active");
    EXPECT_TRUE(said_has("wrote cli 0 7"));
    EXPECT_TRUE(said_has("read cli <one> 5 4"));
    EXPECT_TRUE(said_has("read cli <three> 7 0"));
    EXPECT_EQ(said_count("close cli 0 16"), 1);
    for (const auto& s : said)
        EXPECT_EQ(s.find("wrong"), std::string::npos) << s;
    EXPECT_EQ(sock_find_by_name("cli"), nullptr);
    EXPECT_TRUE(sock_list().empty());
}

// A refused connection raises SOCKOPEN with kind 3 and the socket error,
// then the record goes.
TEST_F(Sockets, RefusedConnectionReportsKindThreeAndGoes)
{
    int port = 0;
    int s = listen_loopback(&port);
    ::close(s);  // nobody listens there now
    load_script("s.kst", {"on *:SOCKOPEN:r:say open $sockerr $sock(r).wserr $sock(r).wsmsg"});
    ASSERT_EQ(run("sockopen r 127.0.0.1 " + std::to_string(port)), 1);
    ASSERT_TRUE(wait_for([] { return !said.empty(); }));
    EXPECT_EQ(said[0], "open 3 10061 [10061] Bağlantı Kabul Edilmedi veya Bağlanılan yer şu an aktif halde değil");
    EXPECT_TRUE(sock_list().empty());
}

// A connection that cannot even start (its bind address is not ours) is
// reported later, the way a refused one is.
TEST_F(Sockets, StartFailureReportedLikeARefusal)
{
    load_script("s.kst", {"on *:SOCKOPEN:b:say open $sockerr $sock(b).wserr"});
    ASSERT_EQ(run("sockopen -d 192.0.2.1 b 127.0.0.1 9"), 1);
    EXPECT_TRUE(said.empty());
    ASSERT_TRUE(wait_for([] { return !said.empty(); }));
    EXPECT_EQ(said, std::vector<std::string>{"open 3 10061"});
    EXPECT_TRUE(sock_list().empty());
}

// A host name goes through the lookup queue and connects to its address.
TEST_F(Sockets, HostNameIsLookedUpThenConnected)
{
    std::string peer_got;
    TcpPeer peer([&](int fd) { peer_got = recv_some(fd, 4); });
    load_script("s.kst", {"on *:SOCKOPEN:h:say open $sockerr $sock(h).ip $sock(h).addr | sockwrite h ping"});
    ASSERT_EQ(run("sockopen h localhost " + std::to_string(peer.port())), 1);
    EXPECT_EQ(sock_find_by_name("h")->read_state, kReadLookup);
    ASSERT_TRUE(wait_for([] { return !said.empty(); }));
    peer.join();
    // localhost may resolve to ::1 first, where nobody listens: then the
    // open reports kind 3; the IPv4 address connects.
    if (said[0].rfind("open 0 ", 0) == 0) {
        EXPECT_EQ(said[0], "open 0 127.0.0.1 localhost");
        EXPECT_EQ(peer_got, "ping");
    } else {
        EXPECT_EQ(said[0], "open 3 ::1 localhost");
    }
}

// A SOCKOPEN handler that tries a failed name again: the new socket waits
// for the answer to its own lookup. Taken into the walk of the answer that
// failed the first one, it failed at once and raised the event again, so a
// script that always tries again held the program in that walk for ever.
TEST_F(Sockets, ARetryAfterAFailedLookupWaitsForItsOwnAnswer)
{
    load_script("s.kst", {"on *:SOCKOPEN:r:{ inc %tries | say open $sockerr | "
                          "if (%tries < 50) { sockclose r | sockopen r nosuch.invalid 80 } }"});
    ASSERT_EQ(run("sockopen r nosuch.invalid 80"), 1);
    ASSERT_EQ(sock_find_by_name("r")->read_state, kReadLookup);
    ASSERT_TRUE(wait_for([] { return !said.empty(); }));
    EXPECT_EQ(said, std::vector<std::string>{"open 4"}) << "one failure per answer";
    ScriptSocket* again = sock_find_by_name("r");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->read_state, kReadLookup) << "the new socket waits for its own answer";
    // Each later answer fails its own socket, once.
    ASSERT_TRUE(wait_for([] { return said_count("open 4") >= 3; }));
    EXPECT_EQ(run("sockclose r"), 1);
    EXPECT_TRUE(sock_list().empty());
}

// A listener announces each connection; /sockaccept keeps it under a name,
// an unaccepted one is closed, and /sockaccept outside the event fails.
TEST_F(Sockets, ListenAcceptEchoAndUnacceptedClosed)
{
    load_script("s.kst", {
        "on *:SOCKLISTEN:srv:{ say listen $sockname $sockerr | if (%keep) sockaccept in $+ $sock(in*,0) }",
        "on *:SOCKREAD:in*:{ sockread -f %d | say got $sockname %d $sock($sockname).ip | sockwrite -n $sockname echo %d }",
    });
    ASSERT_EQ(run("socklisten srv"), 1);
    ScriptSocket* srv = sock_find_by_name("srv");
    ASSERT_NE(srv, nullptr);
    EXPECT_EQ(srv->status, kSockListening);
    ASSERT_GT(srv->port, 0);
    const int port = srv->port;
    run("set %keep 1");

    std::string reply;
    std::atomic<int> finished{0};
    std::thread client([&] {
        int fd = connect_loopback(port);
        if (fd >= 0) {
            send_all(fd, "ping");
            reply = recv_some(fd, 11);
            ::close(fd);
        }
        finished = 1;
    });
    ASSERT_TRUE(wait_for([&] { return finished.load() == 1; }));
    client.join();
    EXPECT_TRUE(said_has("got in0 ping 127.0.0.1")) << testing::PrintToString(said);
    EXPECT_EQ(reply, "echo ping\r\n");
    EXPECT_TRUE(said_has("listen srv 0"));

    // Not accepted: the client sees the connection close.
    run("unset %keep");
    std::string dropped = "x";
    finished = 0;
    std::thread client2([&] {
        int fd = connect_loopback(port);
        if (fd >= 0) {
            dropped = recv_some(fd, 1);
            ::close(fd);
        }
        finished = 1;
    });
    ASSERT_TRUE(wait_for([&] { return finished.load() == 1; }));
    client2.join();
    EXPECT_EQ(dropped, "");
    EXPECT_EQ(said_count("listen srv 0"), 2);
    // The listener stays; the first client's socket went when it closed.
    ASSERT_TRUE(wait_for([] { return sock_list().size() == 1; }));
    EXPECT_EQ(sock_list()[0], srv);

    echoed.clear();
    EXPECT_EQ(run("sockaccept late"), 0);
    EXPECT_TRUE(echoed_has("* /sockaccept: Soket bulunamıyor"));
}

// /sockread's forms on the same bytes: counts, -f, -n into a binary
// variable, lines into a variable.
TEST_F(Sockets, SockreadForms)
{
    struct Case {
        const char* read;     // the /sockread arguments
        const char* sent;     // what the peer sends (then it waits)
        const char* expect;   // what the handler says after the first read
    };
    const Case cases[] = {
        {"-f 100 &b", "", "len 100 br 100 rq 156"},
        {"0 &b", "", "len 256 br 256 rq 0"},
        {"5000 &b", "", "len 256 br 256 rq 0"},
        {"-n &b", "abc\r\ndef", "len 5 br 5 rq 3 bytes 97 98 99 0 0"},
        {"-n &b", "\r\nabc", "len 2 br 2 rq 3 bytes 0 0"},  // an empty line: its CR goes too
        {"-n &b", "abcdef", "len 0 br 0 rq 6"},
        {"-fn &b", "abcdef", "len 6 br 6 rq 0"},
        // A full buffer without a line end is taken whole, so that reading
        // by lines cannot spin on a buffer that never empties.
        {"-n &b", "5000x", "len 4096 br 4096 rq 0"},
        {"%v", "abc", "v <> br 0 rq 3"},
        {"-f %v", "abc", "v <abc> br 3 rq 0"},
        {"%v", "abc\r\ndef\n", "v <abc> br 5 rq 4"},
        // Without a line end, -f reads up to a zero byte, which it takes too.
        {"-f %v", "zero", "v <ab> br 3 rq 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        said.clear();
        std::string payload = c.sent;
        if (payload == "5000x")
            payload.assign(5000, 'x');
        if (payload == "zero")
            payload.assign("ab\0cd", 5);
        if (payload.empty())
            for (int i = 0; i < 256; ++i)
                payload.push_back(static_cast<char>(i));
        std::atomic<int> done{0};
        TcpPeer peer([&](int fd) {
            send_all(fd, payload);
            peer_wait(done, 1);
        });
        remote_files_free_all();
        const std::string reader = std::string(c.read);
        const bool binary = reader.find('&') != std::string::npos;
        load_script("r.kst", {
            std::string("on *:SOCKREAD:r:{ if (%seen) halt | set %seen 1 | sockread ") + c.read + " | " +
                (binary ? "say len $bvar(&b,0) br $sockbr rq $sock(r).rq $iif($istok(2 5,$bvar(&b,0),32),bytes $bvar(&b,1-5))"
                        : "say v < $+ %v $+ > br $sockbr rq $sock(r).rq") + " }",
        });
        run("unset %seen %v");
        ASSERT_EQ(run("sockopen r 127.0.0.1 " + std::to_string(peer.port())), 1);
        ASSERT_TRUE(wait_for([] { return !said.empty(); })) << testing::PrintToString(echoed);
        std::string got = said[0];
        while (!got.empty() && got.back() == ' ')
            got.pop_back();
        EXPECT_EQ(got, c.expect);
        done = 1;
        run("sockclose r");
    }
}

// A Turkish line longer than the receive buffer is read by lines in pieces
// of whole letters: where the buffer's end falls inside a letter, that
// letter begins the next piece, so each piece shows as text and the pieces
// join to the line again. A line that fills the buffer with whole letters
// is taken whole, as before.
TEST_F(Sockets, ALongLineComesInPiecesOfWholeLetters)
{
    const struct {
        const char* name;
        std::string line;
        std::size_t first;   // the bytes of the first piece
    } cases[] = {
        {"the end inside a letter", "x" + std::string(3000 * 2, '\0'), 4095},
        {"the end between letters", "xy" + std::string(3000 * 2, '\0'), 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        for (std::size_t i = line.find('\0'); i < line.size(); i += 2)
            line.replace(i, 2, "\xC5\x9F");   // ş
        said.clear();
        TcpPeer peer([&](int fd) { send_all(fd, line + "\r\n"); });
        remote_files_free_all();
        load_script("t.kst", {
            "on *:SOCKREAD:t:{ sockread %l | while ($sockbr) { say piece $sockbr %l | sockread %l } }",
        });
        ASSERT_EQ(run("sockopen t 127.0.0.1 " + std::to_string(peer.port())), 1);
        ASSERT_TRUE(wait_for([] { return said.size() >= 2; })) << testing::PrintToString(echoed);
        peer.join();
        ASSERT_EQ(said.size(), 2u);
        std::string joined;
        std::vector<std::size_t> counts;
        for (const std::string& s : said) {
            const std::size_t blank = s.find(' ', 6);
            ASSERT_NE(blank, std::string::npos) << s;
            counts.push_back(std::stoul(s.substr(6, blank - 6)));
            const std::string piece = s.substr(blank + 1);
            EXPECT_EQ(utf8_whole_length(piece), piece.size()) << "a piece ends inside a letter";
            EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << "a piece begins inside a letter";
            joined += piece;
        }
        EXPECT_EQ(counts[0], c.first);
        EXPECT_EQ(counts[0] + counts[1], line.size() + 2);
        EXPECT_EQ(joined, line);
        run("sockclose t");
    }
}

// A SOCKREAD handler that reads nothing: the data it left is gone, no
// second event comes for it, and the count of bytes read stays 0; the next
// event comes with the next data, which a read then takes. Inside the event
// $sock with -1 names the event's socket whatever name is given.
TEST_F(Sockets, DataNoReadTookIsDroppedAndCountsNothing)
{
    std::atomic<int> step{0};
    TcpPeer peer([&](int fd) {
        send_all(fd, "abc\r\n");
        peer_wait(step, 1);
        send_all(fd, "def\r\n");
        peer_wait(step, 2);
    });
    load_script("s.kst", {
        "on *:SOCKREAD:v:{ inc %n | if (%n == 1) { say first $sock(v).rq $sock(v).rcvd $sock(zzz,-1) } "
        "| else { sockread %l | say next %n < $+ %l $+ > $sock(v).rcvd $sock(v).rq } }",
        "on *:SOCKREAD:w:say wrong $sockname",
    });
    run("unset %n %l");
    ASSERT_EQ(run("sockopen v 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return !said.empty(); })) << testing::PrintToString(echoed);
    EXPECT_EQ(said, std::vector<std::string>{"first 5 0 v"});
    EXPECT_EQ(run("set %rq $sock(v).rq | set %rcvd $sock(v).rcvd"), 1);
    EXPECT_EQ(var("%rq") + " " + var("%rcvd"), "0 0") << "the bytes no read took are gone";
    step = 1;
    ASSERT_TRUE(wait_for([] { return said.size() >= 2; })) << testing::PrintToString(echoed);
    EXPECT_EQ(said, (std::vector<std::string>{"first 5 0 v", "next 2 <def> 5 0"}))
        << "one event per arrival, and the dropped line is not read later";
    // Outside any socket event -1 names no socket.
    said.clear();
    run("say $sock(v,-1)");
    EXPECT_EQ(said, std::vector<std::string>{""});
    step = 2;
    run("sockclose v");
}

// Binary data both ways: a binary variable with zero bytes goes out as it
// is, and bytes 0..255 come back into one.
TEST_F(Sockets, BinaryVariablesBothWays)
{
    std::string peer_got;
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    TcpPeer peer([&](int fd) {
        peer_got = recv_some(fd, 4);
        send_all(fd, all);
        recv_some(fd, 1);
    });
    load_script("s.kst", {
        "on *:SOCKOPEN:b:bset &o 1 0 1 255 10 | sockwrite b &o",
        "on *:SOCKREAD:b:{ sockread -f &in | inc %got $bvar(&in,0) | if ($bvar(&in,0) > 0) set %last $bvar(&in,$bvar(&in,0)) }",
    });
    ASSERT_EQ(run("sockopen b 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return var("%got") == "256"; })) << testing::PrintToString(echoed);
    EXPECT_EQ(var("%last"), "255");
    EXPECT_EQ(sock_find_by_name("b")->bytes_read, 256);
    run("sockclose b");
    peer.join();
    EXPECT_EQ(peer_got, std::string("\0\1\xff\n", 4));
}

// What the switches of /sockwrite make of the data: -n ends a text with a
// carriage return and line feed unless it ends with a line feed already, and
// sends them alone without data; -b sends only the first bytes; a binary
// variable goes as it is, unless -t makes its name plain text.
TEST_F(Sockets, WriteSwitchesShapeTheBytesSent)
{
    std::mutex m;
    std::string got;
    std::atomic<int> stop{0};
    TcpPeer peer([&](int fd) {
        char buf[512];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) != 1)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(m);
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    ASSERT_EQ(run("sockopen w 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("w") && sock_find_by_name("w")->status == kSockActive; }));
    struct Case {
        std::string line;
        int result;
        std::string bytes;
    } cases[] = {
        {"sockwrite -n w abc", 1, "abc\r\n"},
        {"sockwrite -n w abc $+ $crlf", 1, "abc\r\n"},
        {"sockwrite -n w abc $+ $lf", 1, "abc\n"},
        {"sockwrite -n w abc $+ $cr", 1, "abc\r\r\n"},
        {"sockwrite -n w a   b", 1, "a b\r\n"},
        {"sockwrite w plain", 1, "plain"},
        {"sockwrite w plain $+ $crlf", 1, "plain\r\n"},
        {"sockwrite -n w", 1, "\r\n"},
        {"sockwrite w", 0, ""},
        {"sockwrite -b w 2 xyz", 1, "xy"},
        {"sockwrite -b w 1 xyz", 1, "x"},
        {"sockwrite -b w 3 xyz", 1, "xyz"},
        {"sockwrite -b w 9 xyz", 1, "xyz"},
        {"sockwrite -b w 0 xyz", 1, "xyz"},
        {"sockwrite -bn w 4 xyz", 1, "xyz\r"},
        {"bset &b 1 65 66 | sockwrite -n w &b", 1, "AB"},
        {"bset &b 1 65 66 | sockwrite -tn w &b", 1, "&b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.result);
        // An end mark after each case: what came before it is the case's.
        ASSERT_EQ(run("sockwrite w END"), 1);
        std::string seen;
        ASSERT_TRUE(wait_for([&] {
            std::lock_guard<std::mutex> lock(m);
            const std::size_t end = got.find("END");
            if (end == std::string::npos)
                return false;
            seen = got.substr(0, end);
            got.erase(0, end + 3);
            return true;
        }));
        EXPECT_EQ(seen, c.bytes);
    }
    stop = 1;
    run("sockclose w");
    peer.join();
}

// The send queue: a write meets an empty queue whole; once data waits, an
// append may fill it to 16,384 bytes and not one byte more.
TEST_F(Sockets, SendQueueBound)
{
    std::atomic<int> done{0};
    TcpPeer peer([&](int) {
        peer_wait(done, 1);
    });
    ASSERT_EQ(run("sockopen q 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("q")->status == kSockActive; }));
    ScriptSocket* q = sock_find_by_name("q");
    // Fill the peer's window until data waits in the queue.
    for (int i = 0; i < 20000 && q->send_queue.empty(); ++i)
        ASSERT_EQ(run("bset &d 8000 97 | sockwrite q &d"), 1) << testing::PrintToString(echoed);
    ASSERT_FALSE(q->send_queue.empty());
    const std::size_t waiting = q->send_queue.size();
    // $sock() counts what waits to go and what waits to be read apart.
    run("set %sq $sock(q).sq | set %rq $sock(q).rq");
    EXPECT_EQ(var("%sq"), std::to_string(waiting));
    EXPECT_EQ(var("%rq"), "0");
    // A write that would pass the bound is refused whole and leaves the queue
    // as it was (it sends nothing either).
    const std::size_t room = kSockQueueMax - waiting;
    echoed.clear();
    EXPECT_EQ(run("bset &d " + std::to_string(room + 1) + " 97 | sockwrite q &d"), 0);
    EXPECT_TRUE(echoed_has("* /sockwrite: 'q' Kuyruk 16384 byeti geçiyor"));
    EXPECT_EQ(q->send_queue.size(), waiting);
    // One that fills it to the bound is taken; the system may take some of
    // it at once, as its buffer empties towards the peer.
    if (room > 0) {
        EXPECT_EQ(run("bset &d " + std::to_string(room) + " 97 | sockwrite q &d"), 1);
        EXPECT_LE(q->send_queue.size(), kSockQueueMax);
    }
    // Whatever waits now, one byte past the bound is refused.
    if (!q->send_queue.empty()) {
        const std::size_t now = q->send_queue.size();
        EXPECT_EQ(run("bset &d " + std::to_string(kSockQueueMax - now + 1) + " 97 | sockwrite q &d"), 0);
        EXPECT_EQ(q->send_queue.size(), now);
    }
    done = 1;
}

// Command errors: the texts as the program prints them, and no record left.
TEST_F(Sockets, CommandErrors)
{
    ASSERT_EQ(run("socklisten l"), 1);
    const std::string port = std::to_string(sock_find_by_name("l")->port);
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"sockopen a 127.0.0.1", "* /sockopen: Yetersiz veya eksik parametre"},
        {"sockopen a 127.0.0.1 65536", "* /sockopen: Geçersiz parametre"},
        {"sockopen -d nothere a 127.0.0.1 80", "* /sockopen: Geçersiz parametre"},
        {"sockopen l 127.0.0.1 80", "* /sockopen: 'l' Soket Kullanılıyor"},
        {"socklisten L", "* /socklisten: 'L' Soket Kullanılıyor"},
        {"socklisten x " + port, "* /socklisten: Bağlantı hatası"},
        {"socklisten x 0", "* /socklisten: Geçersiz parametre"},
        {"sockwrite nosuch hi", "* /sockwrite: 'nosuch' Soket bulunamıyor"},
        {"sockwrite no* hi", "* /sockwrite: 'no*' Uyumlu soket bulunamıyor"},
        {"sockwrite l hi", "* /sockwrite: 'l' Bağlı Değil"},
        {"sockread %x", "* /sockread: Soket bulunamıyor"},
        {"sockrename nosuch y", "* /sockrename: 'nosuch' Soket bulunamıyor"},
        {"sockrename l", "* /sockrename: Yetersiz veya eksik parametre"},
        {"sockrename", "* /sockrename: Yetersiz veya eksik parametre"},
        {"sockpause nosuch", "* /sockpause: 'nosuch' Soket bulunamıyor"},
        {"sockclose", "* /sockclose: Yetersiz veya eksik parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        echoed.clear();
        EXPECT_EQ(run(c.line), 0);
        EXPECT_TRUE(echoed_has(c.message)) << (echoed.empty() ? "(nothing)" : echoed[0]);
        EXPECT_EQ(sock_list().size(), 1u);
    }
    // A name that matches nothing is no error for /sockclose.
    EXPECT_EQ(run("sockclose nosuch"), 1);
}

// Names, marks, masks, the list and $sock's counts and properties.
TEST_F(Sockets, NamesMarksListAndIdentifier)
{
    ASSERT_EQ(run("socklisten -d 127.0.0.1 one"), 1);
    ASSERT_EQ(run("socklisten -d 127.0.0.1 two"), 1);
    ASSERT_EQ(run("socklisten -d 127.0.0.1 other"), 1);
    const std::string p1 = std::to_string(sock_find_by_name("one")->port);

    struct Case {
        const char* expr;
        std::string value;
    };
    run("sockrename other three");
    run("sockmark t* the mark text");
    const Case cases[] = {
        {"$sock(*,0)", "3"},
        {"$sock(t*,0)", "2"},
        {"$sock(t*)", "two"},
        {"$sock(t*,2)", "three"},
        {"$sock(t*,3)", ""},
        {"$sock(ONE).port", p1},
        {"$sock(one).ip", "127.0.0.1"},
        {"$sock(one).bindip", "127.0.0.1"},
        {"$sock(one).type", "tcp"},
        {"$sock(one).status", "listening"},
        {"$sock(one).mark", ""},
        {"$sock(two).mark", "the mark text"},
        {"$sock(three).mark", "the mark text"},
        {"$sock(one).sq", "0"},
        {"$sock(one).rcvd", "0"},
        {"$sock(one).pause", "$false"},
        {"$sock(one).ssl", "$false"},
        {"$sock(one).saddr", ""},
        {"$sock(one).nosuch", ""},
        {"$sock(other)", ""},
        {"$sock(one,-1)", ""},
    };
    fake_now += 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        said.clear();
        run(std::string("say ") + c.expr);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], c.value);
    }
    said.clear();
    run("say $sock(one).to $sock(one).ls");
    EXPECT_EQ(said[0], "42 42");

    run("sockmark two");
    said.clear();
    run("say $sock(two).mark");
    EXPECT_EQ(said[0], "");

    // Only the header is framed as a confirmation; the entries are printed
    // under it (their lines are checked in a real status window by the
    // typed-command tests).
    echoed.clear();
    run("socklist -l t*");
    EXPECT_EQ(echoed, std::vector<std::string>{"* Soketler Açık:"});
    echoed.clear();
    run("socklist -u");
    EXPECT_EQ(echoed, std::vector<std::string>{"* Soketler Açık değil"});

    run("sockclose T*");
    EXPECT_EQ(sock_list().size(), 1u);
    run("sockclose *");
    EXPECT_TRUE(sock_list().empty());
}

// Sockets that name no local port take it from the configured range while
// the "other" ports setting is on: a listener, a UDP socket and the local
// end of an outgoing link, each past the ports already held; with the
// setting off the system chooses, and a port given outright is kept.
TEST_F(Sockets, PortsWithoutANumberComeFromTheConfiguredRange)
{
    struct Restore {
        DccPortSettings ports = dcc_ports;
        int first = opt(OPT_DCC_FIRST_PORT), last = opt(OPT_DCC_LAST_PORT);
        ~Restore()
        {
            dcc_ports = ports;
            opt_set(OPT_DCC_FIRST_PORT, first);
            opt_set(OPT_DCC_LAST_PORT, last);
        }
    } restore;
    // Four ports below the system's own range that nothing holds now.
    int first = 0;
    for (int p = 21000 + static_cast<int>(::getpid() % 400) * 10; p < 29000 && !first; p += 10) {
        bool all_free = true;
        for (int k = 0; k < 4 && all_free; ++k) {
            int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(p + k));
            all_free = ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(probe);
        }
        if (all_free)
            first = p;
    }
    ASSERT_NE(first, 0);
    opt_set(OPT_DCC_FIRST_PORT, first);
    opt_set(OPT_DCC_LAST_PORT, first + 3);
    dcc_ports.other = 1;
    dcc_ports.random = 0;
    dcc_ports.bind = 0;
    auto port_of = [](const char* name) {
        ScriptSocket* s = sock_find_by_name(name);
        return s ? static_cast<int>(s->bind_port) : -1;
    };
    std::atomic<int> accepted{0};
    TcpPeer peer([&](int fd) {
        accepted = 1;
        recv_some(fd, 1);
    });

    ASSERT_EQ(run("socklisten a"), 1);
    EXPECT_EQ(port_of("a"), first);
    ASSERT_EQ(run("sockudp -k u"), 1);
    EXPECT_EQ(port_of("u"), first + 1) << "a port held by a script socket is passed by";
    ASSERT_EQ(run("sockopen c 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([&] { return accepted.load() == 1 && sock_find_by_name("c") &&
                                      sock_find_by_name("c")->status == kSockActive; }));
    EXPECT_EQ(port_of("c"), first + 2);
    ASSERT_EQ(run("socklisten -d 127.0.0.1 d"), 1);
    EXPECT_EQ(port_of("d"), first + 3);
    EXPECT_EQ(sock_find_by_name("d")->bind_ip, "127.0.0.1");
    // The range is full: the system chooses.
    ASSERT_EQ(run("socklisten e"), 1);
    EXPECT_GT(port_of("e"), 0);
    EXPECT_TRUE(port_of("e") < first || port_of("e") > first + 3);
    // A port given outright is kept.
    run("sockclose a");
    ASSERT_EQ(run("socklisten f " + std::to_string(first)), 1);
    EXPECT_EQ(port_of("f"), first);
    run("sockclose *");
    // The configured local address, when binding is on.
    dcc_ports.bind = 1;
    dcc_ports.address = "127.0.0.1";
    ASSERT_EQ(run("socklisten b"), 1);
    EXPECT_EQ(sock_find_by_name("b")->bind_ip, "127.0.0.1");
    EXPECT_EQ(port_of("b"), first);
    dcc_ports.bind = 0;
    run("sockclose *");

    // With the setting off the range is not used.
    dcc_ports.other = 0;
    ASSERT_EQ(run("socklisten g"), 1);
    ASSERT_EQ(run("sockudp -k h"), 1);
    for (const char* name : {"g", "h"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(port_of(name), 0);
        EXPECT_TRUE(port_of(name) < first || port_of(name) > first + 3);
    }
    run("sockclose *");
    peer.join();
}

// A send that fails reports later, to the socket that failed: SOCKWRITE
// with kind 3, once, and the socket goes. A socket made meanwhile on the
// same handle number (the failed one closed in the same line) is not taken
// for it.
TEST_F(Sockets, ALateSendFailureReachesOnlyTheSocketThatFailed)
{
    load_script("s.kst", {"on *:SOCKWRITE:*:say write $sockname $sockerr"});
    for (const bool close_at_once : {false, true}) {
        SCOPED_TRACE(close_at_once);
        said.clear();
        std::atomic<int> step{0};
        TcpPeer peer([&](int fd) {
            peer_wait(step, 1);
            linger hard{1, 0};  // close with a reset
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            step = 2;
        });
        ASSERT_EQ(run("sockopen x 127.0.0.1 " + std::to_string(peer.port())), 1);
        ASSERT_TRUE(wait_for([] { return sock_find_by_name("x") && sock_find_by_name("x")->status == kSockActive; }));
        const int handle = sock_find_by_name("x")->handle;
        step = 1;
        peer_wait(step, 2);
        peer.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reset arrives
        // No events in between: the writes meet the reset at once.
        if (!close_at_once) {
            ASSERT_EQ(run("sockwrite x hello | sockwrite x hello"), 1);
            EXPECT_TRUE(wait_for([] { return !sock_find_by_name("x"); }));
            pump_until([] { return false; }, 100);
            EXPECT_EQ(said, std::vector<std::string>{"write x 3"});
            continue;
        }
        ASSERT_EQ(run("sockwrite x hello | sockwrite x hello | sockclose x | sockudp -k y"), 1);
        ScriptSocket* y = sock_find_by_name("y");
        ASSERT_TRUE(y);
        ASSERT_EQ(y->handle, handle) << "the new socket has the number of the failed one";
        const int id = y->id;
        pump_until([] { return false; }, 300);
        ASSERT_TRUE(sock_is_live(y, id));
        EXPECT_EQ(y->wserr, 0);
        EXPECT_TRUE(said.empty()) << said[0];
        run("sockclose y");
    }
}

// Pausing leaves the data with the system; resuming reads it.
TEST_F(Sockets, PauseAndResume)
{
    std::atomic<int> done{0};
    TcpPeer peer([&](int fd) {
        send_all(fd, "first\n");
        peer_wait(done, 1);
    });
    load_script("s.kst", {
        "on *:SOCKOPEN:p:sockpause p",
        "on *:SOCKREAD:p:{ sockread %l | say line %l }",
    });
    ASSERT_EQ(run("sockopen p 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("p") && sock_find_by_name("p")->paused; }));
    said.clear();
    run("say $sock(p).pause");
    EXPECT_EQ(said[0], "$true");
    // Let several read passes go by: nothing is delivered while paused.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    wait_for([&] { return turns >= 50; });
    EXPECT_FALSE(said_has("line first"));
    run("sockpause -r p");
    ASSERT_TRUE(wait_for([] { return said_has("line first"); }));
    done = 1;
}

// With the events switched off nothing is raised: an incoming connection
// is closed at once.
TEST_F(Sockets, EventsOffClosesIncoming)
{
    load_script("s.kst", {"on *:SOCKLISTEN:srv:say listen | sockaccept kept"});
    ASSERT_EQ(run("socklisten srv"), 1);
    const int port = sock_find_by_name("srv")->port;
    event_switch_events = 0;
    std::string got = "x";
    std::atomic<int> finished{0};
    std::thread client([&] {
        int fd = connect_loopback(port);
        got = fd < 0 ? "refused" : recv_some(fd, 1);
        if (fd >= 0)
            ::close(fd);
        finished = 1;
    });
    ASSERT_TRUE(wait_for([&] { return finished.load() == 1; }));
    client.join();
    EXPECT_EQ(got, "");
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(sock_find_by_name("kept"), nullptr);
}

// A connection record that goes takes its sockets along when no other
// connection is there to take them.
TEST_F(Sockets, SocketsGoWithTheirConnection)
{
    Connection* other = conn_new(nullptr);
    ASSERT_EQ(script_exec_line(nullptr, "socklisten a", nullptr, 1, nullptr, nullptr, other), 1);
    ASSERT_EQ(run("socklisten b"), 1);
    ASSERT_EQ(sock_find_by_name("a")->conn, other);
    conn_free(other);
    // Moved to the remaining connection.
    ASSERT_NE(sock_find_by_name("a"), nullptr);
    EXPECT_EQ(sock_find_by_name("a")->conn, conn);
    EXPECT_EQ(sock_list().size(), 2u);
}

// ---- Hostile peers and names ----

// A 10 KB name is refused by every command that names a socket, no record
// is made, and the identifier answers nothing.
TEST_F(Sockets, HugeNameRefusedEverywhere)
{
    const std::string huge(10240, 'n');
    const std::string cut = huge.substr(0, kSockNameMax) + "...";
    ASSERT_EQ(run("socklisten ok"), 1);
    struct Case {
        std::vector<std::string> tokens;
        int (*handler)(CommandCall&);
        std::string message;
    };
    const Case cases[] = {
        {{"sockopen", huge, "127.0.0.1", "80"}, cmd_sockopen, "* /sockopen: '" + cut + "' İsim çok uzun"},
        {{"socklisten", huge}, cmd_socklisten, "* /socklisten: '" + cut + "' İsim çok uzun"},
        {{"socklisten", std::string(kSockNameMax, 'b')}, cmd_socklisten,
         "* /socklisten: '" + std::string(kSockNameMax, 'b') + "...' İsim çok uzun"},
        {{"sockudp", huge, "127.0.0.1", "9", "x"}, cmd_sockudp, "* /sockudp: '" + cut + "' İsim çok uzun"},
        {{"sockrename", "ok", huge}, cmd_sockrename, "* /sockrename: '" + cut + "' İsim çok uzun"},
        {{"sockrename", huge, "x"}, cmd_sockrename, "* /sockrename: '" + cut + "' Soket bulunamıyor"},
        {{"sockwrite", huge, "hi"}, cmd_sockwrite, "* /sockwrite: '" + cut + "' Soket bulunamıyor"},
        {{"sockpause", huge}, cmd_sockpause, "* /sockpause: '" + cut + "' Soket bulunamıyor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[0]);
        script_error_clear();
        CommandCall call;
        call.tokens = c.tokens;
        call.conn = conn;
        EXPECT_EQ(c.handler(call), 0);
        EXPECT_EQ(script_error_state.text.size(), c.message.size());
        EXPECT_TRUE(script_error_state.text == c.message) << script_error_state.text.substr(0, 80);
        EXPECT_EQ(sock_list().size(), 1u);
    }
    script_error_clear();
    for (auto handler : {cmd_sockclose, cmd_sockmark}) {
        CommandCall call;
        call.tokens = {"sockx", huge, "text"};
        EXPECT_EQ(handler(call), 1);
    }
    EXPECT_EQ(sock_list().size(), 1u);
    EXPECT_FALSE(sock_list()[0]->has_mark);
    // The bound: 255 characters are a name, 256 are not.
    const std::string longest(kSockNameMax - 1, 'a');
    EXPECT_EQ(run("socklisten " + longest), 1);
    EXPECT_EQ(run("socklisten " + std::string(kSockNameMax, 'b')), 0);
    said.clear();
    run("say $sock(" + longest + ").status");
    EXPECT_EQ(said, std::vector<std::string>{"listening"});
    EXPECT_EQ(run("sockclose " + longest), 1);
    EXPECT_EQ(sock_list().size(), 1u);
    // The identifier with the longest name a script line can carry.
    said.clear();
    run("say < $+ $sock(" + huge.substr(0, 3000) + ") $+ >");
    EXPECT_EQ(said, std::vector<std::string>{"<>"});
}

// 100 MB without a line end, read by lines: the buffer never holds more
// than 4,096 bytes, every read takes a full buffer, every byte is counted,
// and the program keeps serving its other events meanwhile.
TEST_F(Sockets, HundredMegabytesWithoutLineEnd)
{
    constexpr std::size_t kTotal = 100u * 1024 * 1024;
    TcpPeer peer([&](int fd) {
        const std::string block(1 << 16, 'x');
        for (std::size_t sent = 0; sent < kTotal; sent += block.size())
            if (!send_all(fd, block))
                return;
    });
    load_script("s.kst", {
        "on *:SOCKREAD:f:{ if ($sock(f).rq > 4096) inc %bad | sockread %l | if ($sockbr != 0) { if ($sockbr != 4096) inc %bad } }",
        "on *:SOCKCLOSE:f:set %total $sock(f).rcvd",
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    ASSERT_EQ(run("sockopen f 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return !var("%total").empty(); }, 120000));
    peer.join();
    EXPECT_EQ(var("%total"), std::to_string(kTotal));
    EXPECT_EQ(var("%bad"), "");
    EXPECT_GT(ticks, 100);
}

// Thousands of connections at once to a listening socket: each one that
// gets through is announced once and closed (none kept), the program keeps
// serving its other events, and afterwards the listener still answers an
// ordinary client.
TEST_F(Sockets, ThousandsOfConnectionsToAListener)
{
    constexpr int kClients = 3000;
    load_script("s.kst", {"on *:SOCKLISTEN:srv:say seen $sockname $sockerr"});
    ASSERT_EQ(run("socklisten srv"), 1);
    const int port = sock_find_by_name("srv")->port;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    std::atomic<int> started{0}, finished{0};
    std::thread clients([&] {
        std::vector<int> fds;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        for (int i = 0; i < kClients; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS)
                ++started;
            fds.push_back(fd);
        }
        // Hold them until the program has seen a good share, then drop all.
        for (int i = 0; i < 20000 && finished.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int fd : fds)
            ::close(fd);
        finished = 2;
    });
    // The clients give up holding after their own time: whichever comes
    // first, they close once, and the thread is joined on every way out.
    auto release = [&] {
        int holding = 0;
        finished.compare_exchange_strong(holding, 1);
    };
    struct JoinAtEnd {
        std::thread& thread;
        std::function<void()> release;
        ~JoinAtEnd()
        {
            release();
            if (thread.joinable())
                thread.join();
        }
    } join_clients{clients, release};
    ASSERT_TRUE(wait_for([&] { return said.size() >= 100; }, 60000)) << said.size();
    release();
    ASSERT_TRUE(wait_for([&] { return finished.load() == 2; }, 60000));
    clients.join();
    EXPECT_EQ(started.load(), kClients);
    EXPECT_GT(ticks, 10);
    for (const auto& line : said)
        ASSERT_EQ(line, "seen srv 0");
    // Nothing was kept: the listener alone.
    ASSERT_EQ(sock_list().size(), 1u);
    EXPECT_EQ(sock_list()[0]->status, kSockListening);

    // An ordinary client afterwards is announced and closed.
    const std::size_t before = said.size();
    std::string got = "x";
    std::atomic<int> done{0};
    std::thread late([&] {
        int fd = connect_loopback(port);
        got = fd < 0 ? "refused" : recv_some(fd, 1);
        if (fd >= 0)
            ::close(fd);
        done = 1;
    });
    struct JoinLate {
        std::thread& thread;
        ~JoinLate()
        {
            if (thread.joinable())
                thread.join();
        }
    } join_late{late};
    ASSERT_TRUE(wait_for([&] { return done.load() == 1; }, 60000));
    late.join();
    EXPECT_EQ(got, "");
    EXPECT_GT(said.size(), before);
    EXPECT_EQ(sock_list().size(), 1u);
}

// Clients that connect while the program is busy (a long script, a
// flood being read) wait in the system's queue of the listener until the
// loop comes round to accept them. A queue that holds only a few leaves the
// others' connects unanswered, each tried again after one, three, seven
// seconds and more, so a burst of clients was served over half a minute.
// Both kinds of listener: on a named port and on one the program chose.
TEST_F(Sockets, ABurstOfClientsWhileTheProgramIsBusyIsTakenAtOnce)
{
    constexpr int kClients = 40;
    load_script("s.kst", {
        "on *:SOCKLISTEN:srv*:sockaccept in $+ $sock(in*,0)",
        "on *:SOCKREAD:in*:{ sockread %l | if ($sockbr) sockwrite -n $sockname ok %l }",
    });
    int free_port = 0;
    const int probe = listen_loopback(&free_port);
    ASSERT_GE(probe, 0);
    ::close(probe);
    ASSERT_EQ(run("socklisten srv1 " + std::to_string(free_port)), 1);
    ASSERT_EQ(run("socklisten srv2"), 1);
    for (const char* name : {"srv1", "srv2"}) {
        SCOPED_TRACE(name);
        said.clear();
        const int port = sock_find_by_name(name)->port;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        // The loop does not run meanwhile: every connect must still complete.
        std::vector<pollfd> fds;
        for (int i = 0; i < kClients; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
            fds.push_back({fd, POLLOUT, 0});
        }
        struct CloseAll {
            std::vector<pollfd>& fds;
            ~CloseAll()
            {
                for (const pollfd& p : fds)
                    ::close(p.fd);
            }
        } close_all{fds};
        int connected = 0;
        std::vector<bool> done(kClients, false);
        for (int round = 0; round < 500 && connected < kClients; ++round) {
            ::poll(fds.data(), fds.size(), 10);
            for (int i = 0; i < kClients; ++i) {
                int err = -1;
                socklen_t len = sizeof err;
                if (!done[i] && (fds[i].revents & POLLOUT) &&
                    ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                    done[i] = true;
                    fds[i].events = 0;
                    ++connected;
                }
            }
        }
        ASSERT_EQ(connected, kClients);
        for (int i = 0; i < kClients; ++i) {
            fds[i].events = POLLIN;
            ASSERT_TRUE(send_all(fds[i].fd, "c" + std::to_string(i) + "\n"));
        }
        // Now the program runs: every client is taken and answered.
        int answered = 0;
        std::vector<std::string> got(kClients);
        ASSERT_TRUE(wait_for([&] {
            for (int i = 0; i < kClients; ++i) {
                char buf[64];
                const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0 && got[i].append(buf, static_cast<std::size_t>(n)).find('\n') != std::string::npos)
                    ++answered;
            }
            return answered >= kClients;
        })) << answered;
        for (int i = 0; i < kClients; ++i)
            EXPECT_EQ(got[i], "ok c" + std::to_string(i) + "\r\n");
        run("sockclose in*");
    }
}

// A listener that cannot take a waiting client because the program has no
// descriptor left reports it once and rests: it is not told again on every
// turn of the loop while the client waits (a busy loop of SOCKLISTEN
// events). The next second's tick lets it listen again, and the client is
// taken once descriptors are free. A rest of one listener leaves another
// listening.
TEST_F(Sockets, AListenerOutOfDescriptorsRestsUntilTheNextSecond)
{
    load_script("s.kst", {"on *:SOCKLISTEN:srv:{ say listen $sockerr | if (!$sockerr) sockaccept got }",
                          "on *:SOCKLISTEN:other:{ say other $sockerr | sockaccept got2 }"});
    ASSERT_EQ(run("socklisten -d 127.0.0.1 srv"), 1);
    ASSERT_EQ(run("socklisten -d 127.0.0.1 other"), 1);
    const int port = sock_find_by_name("srv")->port;
    const int other_port = sock_find_by_name("other")->port;
    // The client waits in the backlog: its connect is done.
    const int client = connect_loopback(port);
    ASSERT_GE(client, 0);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct RestoreLimit {
        rlimit saved;
        ~RestoreLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    } restore{old};
    {
        // The lowest free number becomes the limit: no descriptor is left.
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit low = old;
        low.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        ASSERT_TRUE(wait_for([] { return said_count("listen 2") >= 1; })) << testing::PrintToString(said);
        for (int i = 0; i < 300; ++i)
            QCoreApplication::processEvents();
        ::setrlimit(RLIMIT_NOFILE, &old);
    }
    EXPECT_EQ(said_count("listen 2"), 1) << testing::PrintToString(said);
    EXPECT_EQ(sock_find_by_name("got"), nullptr);
    ASSERT_NE(sock_find_by_name("srv"), nullptr);
    EXPECT_EQ(sock_find_by_name("srv")->status, kSockListening);

    // Another listener is not held by the rest of the first.
    const int second = connect_loopback(other_port);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("got2") != nullptr; })) << testing::PrintToString(said);
    EXPECT_EQ(sock_find_by_name("got"), nullptr);

    // The tick: the waiting client is taken.
    tick_second.fire();
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("got") != nullptr; })) << testing::PrintToString(said);
    EXPECT_TRUE(said_has("listen 0"));
    EXPECT_EQ(said_count("listen 2"), 1);
    ::close(client);
    ::close(second);
}

}  // namespace

namespace {

// A socket line whose rest is "!" stops its script's handling of every
// firing of that event (the later lines of the script do not run); one whose
// rest is "=" cancels the line held before it. Other scripts are not
// touched.
TEST_F(Sockets, BangAndEqualsAloneStandForTheCommandPart)
{
    TcpPeer peer([&](int fd) { send_all(fd, "x\n"); });
    user_default_level = 5;
    load_script("bang.kst", {"on 1:SOCKREAD:!", "on *:SOCKREAD:*:say bang read"});
    load_script("equals.kst", {"on 1:SOCKREAD:*:say equals read", "on 5:SOCKREAD:="});
    load_script("plain.kst", {"on 1:SOCKREAD:*:sockread %l | say plain read $sockname",
                              "on 1:SOCKCLOSE:*:say closed $sockname"});
    ASSERT_EQ(run("sockopen bq 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([&] { return said_has("closed bq"); })) << testing::PrintToString(said);
    peer.join();
    EXPECT_TRUE(said_has("plain read bq"));
    EXPECT_EQ(said_count("bang read"), 0);
    EXPECT_EQ(said_count("equals read"), 0);
    user_default_level = 1;
}

}  // namespace
