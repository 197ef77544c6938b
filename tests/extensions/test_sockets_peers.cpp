// Script sockets against awkward loopback peers: Turkish text split across
// reads, a last line without an end when the peer goes, a peer that closes
// while a long write is still under way.
#include "extensions/sockets_fixture.h"

using events_test::said;
using namespace sockets_test;

namespace {

class SocketPeers : public SocketsTest {};

// UTF-8 letters cut between two sends come back whole in one line, and
// Turkish text a script writes goes out as the same UTF-8 bytes.
TEST_F(SocketPeers, TurkishTextSplitAcrossReadsAndWritten)
{
    const std::string word = "I\xc4\x9f" "d\xc4\xb1r \xc5\x9f\xc3\xb6\xc4\x9f\xc3\xbc\xc3\xa7 \xc4\xb0\xc4\xb1";
    std::atomic<int> step{0};
    std::string peer_got;
    TcpPeer peer([&](int fd) {
        // Cut inside the two bytes of the first soft g.
        send_all(fd, word.substr(0, 2));
        peer_wait(step, 1);
        send_all(fd, word.substr(2) + "\r\n");
        peer_got = recv_some(fd, word.size() + 2);
    });
    load_script("s.kst", {
        "on *:SOCKREAD:t:{ inc %events | sockread %l | if (%l != $null) { say got < $+ %l $+ > | sockwrite -n t %l } }",
    });
    run("unset %events");
    ASSERT_EQ(run("sockopen t 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return var("%events") == "1"; })) << testing::PrintToString(echoed);
    step = 1;
    ASSERT_TRUE(wait_for([&] { return !said.empty(); })) << testing::PrintToString(echoed);
    EXPECT_EQ(said[0], "got <" + word + ">");
    peer.join();
    EXPECT_EQ(peer_got, word + "\r\n");
}

// A last line without a line end is still there in SOCKCLOSE, where -f
// takes it; lines that came before it were read in SOCKREAD, and a line
// made only of carriage returns is no line.
TEST_F(SocketPeers, LastLineWithoutEndReadOnClose)
{
    TcpPeer peer([&](int fd) { send_all(fd, "bir\nsatır\r\r\niki\rson"); });
    load_script("s.kst", {
        "on *:SOCKREAD:c:{ sockread %l | if ($sockbr) say read < $+ %l $+ > }",
        "on *:SOCKCLOSE:c:{ sockread -f %l | say close $sockerr < $+ %l $+ > $sockbr }",
    });
    ASSERT_EQ(run("sockopen c 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return said_has("close 0 <iki\rson> 7"); })) << testing::PrintToString(said);
    EXPECT_EQ(said, (std::vector<std::string>{"read <bir>", "read <satır\r>", "close 0 <iki\rson> 7"}));
    EXPECT_EQ(sock_find_by_name("c"), nullptr);
}

// A peer that reads a little and closes while the script still writes:
// the failure is reported once, the socket goes, and nothing is left.
TEST_F(SocketPeers, PeerClosesInTheMiddleOfAWrite)
{
    TcpPeer peer([&](int fd) {
        recv_some(fd, 100);
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    });
    load_script("s.kst", {
        "on *:SOCKOPEN:w:{ bset &big 16000 65 | sockwrite w &big }",
        "on *:SOCKWRITE:w:{ say write $sockerr | if ($sockerr == 0) { bset &big 16000 66 | sockwrite w &big } }",
        "on *:SOCKREAD:w:say read $sockerr",
        "on *:SOCKCLOSE:w:say close $sockerr",
    });
    ASSERT_EQ(run("sockopen w 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return sock_find_by_name("w") == nullptr; })) << testing::PrintToString(said);
    int failures = 0;
    for (const auto& s : said)
        failures += s == "write 3" || s == "read 3" || s == "close 3" || s == "close 0";
    EXPECT_EQ(failures, 1) << testing::PrintToString(said);
    EXPECT_TRUE(sock_list().empty());
}

}  // namespace
