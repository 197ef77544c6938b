// Whole-program tests of where and when the program tries again after a
// server ended the link: a server that throttles makes the next attempt wait
// a minute, any other ERROR keeps the ordinary retry delay, and a server that
// redirects (numeric 010) sends the program to the server it names, and a
// retry goes only where the user chose: the server named, or the network
// when the user picked it or one of its servers. The servers are scripted
// listeners on loopback addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/program_probe.h"

using namespace e2e;

namespace {

const char* const kMe = "kestbot";

// The ordinary retry delay of these tests, in seconds.
constexpr int kRetrySeconds = 1;

// The program connecting to a scripted server, retrying after the short delay.
void start_against(KestProgram& kest, int port)
{
    kest.use_server(port);
    probe_plain_status_log(kest);
    kest.set("options", "n7", option_line({{19, kRetrySeconds}}));
    ASSERT_TRUE(kest.start({"-n", kMe}));
}

// Reads the registration of a fresh link: the nick it asks for, empty when
// NICK and USER did not both come.
std::string registration(LineSocket& link)
{
    std::string nick, line;
    bool user = false;
    while ((nick.empty() || !user) && link.read_line(line, kWaitMs)) {
        const IrcLine l = parse_irc_line(line);
        if (l.command == "NICK" && !l.params.empty())
            nick = l.params[0];
        else if (l.command == "USER")
            user = true;
    }
    return user ? nick : std::string();
}

// The seconds the status window's caption counts down to the next attempt;
// -1 when it shows none.
int caption_retry_seconds(const std::string& caption)
{
    std::smatch m;
    static const std::regex re("Nicki İçin Bağlanma Tekrarı Yapılan Süre \\((\\d+)\\)");
    return std::regex_search(caption, m, re) ? std::stoi(m[1]) : -1;
}

} // namespace

// ERROR lines that end a link before its registration, as servers send them
// to a client that comes back too fast and for other reasons. Only the
// throttled one makes the program wait a minute, and says so.
TEST(RetryE2e, AThrottledServerMakesTheNextAttemptWaitAMinute)
{
    struct Case {
        const char* what;
        const char* error;
        bool throttled;
    };
    const Case cases[] = {
        {"throttled", "ERROR :Closing Link: kestbot[127.0.0.1] (Throttled: Reconnecting too fast) -Email x@y.z", true},
        {"throttled, other case", "ERROR :Trying to reconnect too fast: THROTTLED", true},
        {"another reason", "ERROR :Closing Link: kestbot[127.0.0.1] (Connection timed out)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram kest;
        ASSERT_NO_FATAL_FAILURE(start_against(kest, fake.port()));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << kest.output();
        ASSERT_EQ(registration(link), kMe) << joined(link.history());
        link.send_line(c.error);
        link.close();

        const int lost = probe_status_line(kest, "\\* Bağlantınız Kesildi");
        ASSERT_GE(lost, 0) << kest.status_log();
        LineSocket again;
        if (c.throttled) {
            // The status window says how long, and its caption counts the
            // minute down.
            EXPECT_GE(probe_status_line(kest, "\\* 60 Saniye bekleniliyor\\.\\.\\.\\."), 0) << kest.status_log();
            std::string caption;
            EXPECT_TRUE(probe_until(kest, "$window(Status Window).title", ".*Yapılan Süre \\(\\d+\\).*", caption))
                << caption;
            EXPECT_GE(caption_retry_seconds(caption), 50) << caption;
            // No new attempt after the ordinary delay.
            EXPECT_FALSE(fake.accept_link(again, (kRetrySeconds + 4) * 1000)) << kest.status_log();
        } else {
            // The ordinary delay: the program is back at once.
            ASSERT_TRUE(fake.accept_link(again, kRetrySeconds * 1000 + kWaitMs)) << kest.status_log();
            EXPECT_EQ(registration(again), kMe) << joined(again.history());
            EXPECT_LT(log_index(kest.status_log(), "\\* \\d+ Saniye bekleniliyor.*"), 0) << kest.status_log();
        }
        kest.stop(3000);
    }
}

// A redirect during the logon: the program leaves the first server by
// itself and registers on the one the reply names, without going back.
TEST(RedirectE2e, TheProgramGoesToTheServerTheRedirectNames)
{
    ScriptedServer first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    KestProgram kest;
    ASSERT_NO_FATAL_FAILURE(start_against(kest, first.port()));
    LineSocket link;
    ASSERT_TRUE(first.accept_link(link)) << kest.output();
    ASSERT_EQ(registration(link), kMe) << joined(link.history());
    link.send_line(":first.e2e.test 010 kestbot 127.0.0.1 " + std::to_string(second.port()) +
                   " :Server full, try this one");
    // The program ends the first link itself.
    EXPECT_TRUE(link.wait_closed()) << kest.status_log();

    LineSocket moved;
    ASSERT_TRUE(second.accept_link(moved, kRetrySeconds * 1000 + kWaitMs)) << kest.status_log();
    EXPECT_EQ(ScriptedServer::welcome(moved), kMe) << joined(moved.history());
    std::string server;
    EXPECT_TRUE(probe_until(kest, "$server $port", "fake\\.e2e\\.test " + std::to_string(second.port()), server))
        << server;
    // Nothing goes back to the first server.
    LineSocket back;
    EXPECT_FALSE(first.accept_link(back, (kRetrySeconds + 2) * 1000));
    kest.stop(3000);
}

// Where each attempt goes, started from a fresh settings folder whose server
// list holds one network of two servers (the first start picks it, the only
// one there is). A server the user names that is not an entry of the list
// gets every retry, and the network it was picked from is forgotten; the
// network is walked only when the user chose it or one of its servers. Every
// server closes each link at once, so the program keeps trying.
TEST(RetryE2e, EveryRetryGoesWhereTheUserChose)
{
    // One server on another loopback address (a host the list does not
    // hold), two of the network, and one on the network's host at a port
    // the list does not give.
    ScriptedServer own("127.0.0.2"), first, second, apart;
    ASSERT_TRUE(own.ok() && first.ok() && second.ok() && apart.ok());
    const std::string own_port = std::to_string(own.port());
    const std::string first_port = std::to_string(first.port());
    const std::string second_port = std::to_string(second.port());
    const std::string apart_port = std::to_string(apart.port());
    enum { kOwn, kFirst, kSecond, kApart };
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string command;       // typed once the program runs
        std::vector<int> targets;  // the first attempt and three retries
        std::string saved;         // the host line saved at exit (a pattern)
    };
    const Case cases[] = {
        {"a server of its own on the command line", {"-s127.0.0.2:" + own_port}, "",
         {kOwn, kOwn, kOwn, kOwn}, "127\\.0\\.0\\.2SERVER:127\\.0\\.0\\.2:" + own_port},
        {"the network's host at another port, in a new window", {"-noconnect"},
         "/server -m 127.0.0.1 " + apart_port, {kApart, kApart, kApart, kApart}, ""},
        {"the network's host at another port", {"-s127.0.0.1:" + apart_port}, "",
         {kApart, kApart, kApart, kApart}, "Loop oneSERVER:127\\.0\\.0\\.1:" + apart_port + "GROUP:Loopnet"},
        {"the network by its name", {"-sLoopnet"}, "", {kFirst, kSecond, kFirst, kSecond},
         "Loop (one|two)SERVER:127\\.0\\.0\\.1:\\d+GROUP:Loopnet"},
        {"a server of the network", {"-s127.0.0.1:" + second_port}, "", {kSecond, kFirst, kSecond, kFirst},
         "Loop (one|two)SERVER:127\\.0\\.0\\.1:\\d+GROUP:Loopnet"},
    };
    std::vector<ScriptedServer*> servers = {&own, &first, &second, &apart};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestProgram kest;
        probe_plain_status_log(kest);
        kest.set("options", "n7", option_line({{19, kRetrySeconds}}));
        ASSERT_TRUE(write_file(kest.settings() / "servers.ini",
                               "[networks]\nn0=Loopnet\n[servers]\n"
                               "n0=Loop oneSERVER:127.0.0.1:" + first_port + "GROUP:Loopnet\n"
                               "n1=Loop twoSERVER:127.0.0.1:" + second_port + "GROUP:Loopnet\n"));
        std::vector<std::string> args = c.args;
        args.push_back("-n" + std::string(kMe));
        ASSERT_TRUE(kest.start(args));
        if (!c.command.empty()) {
            ASSERT_TRUE(probe_command(kest, c.command)) << kest.output();
        }
        for (std::size_t attempt = 0; attempt < c.targets.size(); ++attempt) {
            LineSocket link;
            const int at = ScriptedServer::accept_first(servers, link, kRetrySeconds * 1000 + kWaitMs);
            EXPECT_EQ(at, c.targets[attempt]) << "attempt " << attempt << kest.status_log();
            if (at != c.targets[attempt])
                break;
        }
        EXPECT_EQ(kest.stop(), 0);
        if (!c.saved.empty()) {
            const std::string ini = read_file(kest.settings() / "kest.ini");
            EXPECT_TRUE(std::regex_search(ini, std::regex("\nhost=" + c.saved + "\n"))) << ini;
        }
        // Links still on their way when the program ended are not attempts.
        for (ScriptedServer* server : servers) {
            LineSocket late;
            while (server->accept_link(late, 0))
                late.close();
        }
    }
}

// A server that ends every link at once is asked again only after the retry
// delay (four seconds here), whether it ended the link after its welcome or
// before it; with retries off, a link ended before the welcome still comes
// back (the reconnect option), though never sooner than the delay.
TEST(RetryE2e, AServerThatEndsEveryLinkIsNotAskedAgainSoonerThanTheRetryDelay)
{
    constexpr int kDelaySeconds = 4;
    struct Case {
        const char* what;
        bool welcome;  // the link is ended after the welcome
        bool retry;    // the retry option
    };
    const Case cases[] = {
        {"ended after the welcome", true, true},
        {"ended before the welcome, retries off", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram kest;
        kest.use_server(fake.port());
        kest.set("options", "n7", option_line({{19, kDelaySeconds}}));
        if (!c.retry)
            kest.set("options", "n4", option_line({{14, 0}}));
        ASSERT_TRUE(kest.start({"-n", kMe}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << kest.output();
        if (c.welcome) {
            ASSERT_EQ(ScriptedServer::welcome(link), kMe) << joined(link.history());
        } else {
            ASSERT_EQ(registration(link), kMe) << joined(link.history());
        }
        link.close();
        const auto closed = std::chrono::steady_clock::now();
        LineSocket again;
        ASSERT_TRUE(fake.accept_link(again, kDelaySeconds * 1000 + kWaitMs)) << kest.output();
        const auto gap = std::chrono::steady_clock::now() - closed;
        // The timer may end a twentieth early, as the toolkit's coarse
        // timers do; a fixed shorter wait would be far below.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count(), kDelaySeconds * 900);
        kest.stop(3000);
    }
}

// The network a link was on is the network of that link only: the next link
// of the same connection, to another network or back to the same one, starts
// with the network of its own server, as the first link did. A LOGON handler
// written for one network (one that sends that network's password) must not
// run for a server of another; the server of the first link calls its
// network FakeNet in its welcome, a name no server list entry has.
TEST(RetryE2e, TheNextLinkDoesNotTakeTheNetworkOfTheLastOne)
{
    struct Case {
        const char* what;
        bool by_command;           // the user goes on with /server İkinci
        const char* next_network;  // the network the next link's LOGON sees
    };
    const Case cases[] = {
        {"the user moves to another network", true, "İkinci"},
        {"the link drops and the program comes back", false, "Birinci"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer first, second;
        ASSERT_TRUE(first.ok() && second.ok());
        KestProgram kest;
        probe_plain_status_log(kest);
        kest.set("options", "n7", option_line({{19, kRetrySeconds}}));
        ASSERT_TRUE(write_file(kest.settings() / "servers.ini",
                               "[servers]\n"
                               "n0=Bir birSERVER:127.0.0.1:" + std::to_string(first.port()) + "GROUP:Birinci\n"
                               "n1=İki birSERVER:127.0.0.1:" + std::to_string(second.port()) + "GROUP:İkinci\n"));
        kest.add_script("logon.kst", "on *:LOGON:Birinci:{ echo -s LOGON-AĞI Birinci }\n"
                                     "on *:LOGON:İkinci:{ echo -s LOGON-AĞI İkinci }\n"
                                     "on *:LOGON:FakeNet:{ echo -s LOGON-AĞI FakeNet }\n");
        ASSERT_TRUE(kest.start({"-sBirinci", "-n" + std::string(kMe)}));
        LineSocket link;
        ASSERT_TRUE(first.accept_link(link)) << kest.output();
        ASSERT_EQ(ScriptedServer::welcome(link), kMe) << joined(link.history());
        std::string network;
        ASSERT_TRUE(probe_until(kest, "$network", "FakeNet", network)) << network;
        const int first_logon = probe_status_line(kest, "LOGON-AĞI Birinci");
        ASSERT_GE(first_logon, 0) << kest.status_log();

        LineSocket next;
        if (c.by_command) {
            ASSERT_TRUE(probe_command(kest, "/server İkinci"));
            ASSERT_TRUE(second.accept_link(next, kRetrySeconds * 1000 + kWaitMs)) << kest.status_log();
        } else {
            link.close();
            ASSERT_TRUE(first.accept_link(next, kRetrySeconds * 1000 + kWaitMs)) << kest.status_log();
        }
        ASSERT_EQ(registration(next), kMe) << joined(next.history());
        EXPECT_GE(probe_status_line(kest, std::string("LOGON-AĞI ") + c.next_network,
                                    static_cast<std::size_t>(first_logon) + 1),
                  0)
            << kest.status_log();
        EXPECT_LT(log_index(kest.status_log(), "LOGON-AĞI FakeNet"), 0) << kest.status_log();
        kest.stop(3000);
    }
}
