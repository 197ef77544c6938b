// Whole-program test of the ident server: the private IRC server asks the
// program's ident service on port 113 who the connecting user is.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/net_support.h"

using namespace e2e;

namespace {

// Whether port 113 on all addresses can be bound here (root, and free).
bool ident_port_free()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(113);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TEST(IdentE2e, TheServersIdentQueryGetsTheConfiguredUserId)
{
    if (!server_available())
        GTEST_SKIP() << "the IRC server program is not installed";
    if (!ident_port_free())
        GTEST_SKIP() << "port 113 cannot be bound here (not root, or taken)";
    IrcServer server;
    server.ident = true;
    ASSERT_TRUE(server.start()) << server.log();
    Peer watcher;
    ASSERT_TRUE(watcher.login(server.port(), "watcher"));
    // A peer without an ident service is marked with "~" by the server.
    IrcLine self;
    ASSERT_TRUE(wait_nick_present(watcher, "watcher", kWaitMs, &self));
    ASSERT_GE(self.params.size(), 3u);
    EXPECT_EQ(self.params[2].rfind("~", 0), 0u) << self.raw;

    KestProgram k;
    k.set("ident", "active", "yes");
    k.set("ident", "userid", "kestid");
    k.set("ident", "system", "UNIX");
    k.set("ident", "port", "0");  // 0 listens on 113
    k.set("kest", "email", "mailuser@example.org");
    k.log_status();
    ASSERT_TRUE(k.start({"-s", "127.0.0.1:" + std::to_string(server.port()), "-n", "identkest"}));
    IrcLine who;
    ASSERT_TRUE(wait_nick_present(watcher, "identkest", kWaitMs, &who)) << k.status_log() << server.log();
    ASSERT_GE(who.params.size(), 3u);
    EXPECT_EQ(who.params[2], "kestid") << who.raw;
    // The request and the reply are shown in the status window.
    EXPECT_TRUE(wait_status_text(k, "* 127.0.0.1 'den İdentd Talep Edildi")) << k.status_log();
    EXPECT_TRUE(wait_status_text(k, " : USERID : UNIX : kestid")) << k.status_log();
}

namespace {

// Asks an ident service on 127.0.0.1:port about a pair of ports; the reply
// line without its line end, empty when none came.
std::string ask_ident(int port, int own_port, int server_port)
{
    LineSocket client;
    if (!client.connect_to(port))
        return std::string();
    client.send_line(std::to_string(own_port) + " , " + std::to_string(server_port));
    std::string reply;
    client.read_line(reply, kWaitMs);
    return reply;
}

int local_port_of(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
}

int peer_port_of(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
}

} // namespace

// The ident service names the user only for a pair of ports that is one of
// the program's own links; every other pair, though a link of another
// program on the same machine, is answered NO-USER. The server's questions
// are asked by hand while the program's link waits for its welcome.
TEST(IdentE2e, OnlyThePortsOfTheProgramsOwnLinkAreAnswered)
{
    ScriptedServer fake, elsewhere;
    ASSERT_TRUE(fake.ok() && elsewhere.ok());
    const int ident_port = free_port();
    KestProgram k;
    k.set("ident", "active", "yes");
    k.set("ident", "userid", "kestid");
    k.set("ident", "system", "UNIX");
    k.set("ident", "port", std::to_string(ident_port));
    k.use_server(fake.port());
    ASSERT_TRUE(k.start({"-n", "identkest"}));
    LineSocket link;
    ASSERT_TRUE(fake.accept_link(link)) << k.output();
    const int own = peer_port_of(link.fd_for_test());
    ASSERT_GT(own, 0);
    // A link of another program on this machine.
    LineSocket other, other_accepted;
    ASSERT_TRUE(other.connect_to(elsewhere.port()));
    ASSERT_TRUE(elsewhere.accept_link(other_accepted));
    const int other_own = local_port_of(other.fd_for_test());

    struct Case {
        const char* what;
        int own_port;
        int server_port;
        bool named;
    };
    // The program's own pair comes last: once it is answered, nobody needs
    // the service any more and it stops listening.
    const Case cases[] = {
        {"another program's link", other_own, elsewhere.port(), false},
        {"the own port with another server port", own, elsewhere.port(), false},
        {"the server port with another own port", other_own, fake.port(), false},
        {"the own pair the wrong way round", fake.port(), own, false},
        {"no such port", 65535, 0, false},
        {"the program's own link", own, fake.port(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pair = std::to_string(c.own_port) + ", " + std::to_string(c.server_port);
        const std::string reply = ask_ident(ident_port, c.own_port, c.server_port);
        EXPECT_EQ(reply, c.named ? pair + " : USERID : UNIX : kestid" : pair + " : ERROR : NO-USER") << k.output();
    }
}

// Another program holds the ident port (as port 113 is refused to a user
// here): the status window says so, and the link goes on without ident.
TEST(IdentE2e, APortThatCannotBeHeldIsShownAndTheLinkGoesOn)
{
    ScriptedServer fake, holder;
    ASSERT_TRUE(fake.ok() && holder.ok());
    KestProgram k;
    k.set("ident", "active", "yes");
    k.set("ident", "userid", "kestid");
    k.set("ident", "system", "UNIX");
    k.set("ident", "port", std::to_string(holder.port()));
    k.log_status();
    k.use_server(fake.port());
    ASSERT_TRUE(k.start({"-n", "identkest"}));
    LineSocket link;
    ASSERT_TRUE(fake.accept_link(link)) << k.output();
    EXPECT_TRUE(wait_status_text(k, "* Identd başlatılamadı: port " + std::to_string(holder.port()) + " ("))
        << k.status_log();
    EXPECT_EQ(ScriptedServer::welcome(link), "identkest") << k.status_log();
}
