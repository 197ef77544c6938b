// Whole-program tests of the server link: the real program against a private
// IRC server (or a scripted one) on 127.0.0.1, watched by plain peers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <regex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/net_support.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// Reads what the program sends on a scripted link until a line matches
// `last` or `ms` pass; every line read, in order.
std::vector<std::string> collect_until(LineSocket& link, const std::string& last, int ms)
{
    // The returned history holds every line read on this link, including the registration lines
    // read before this call, so callers cut off that prefix themselves.
    link.wait_for(last, ms);
    return link.history();
}

// Index of the first line matching the pattern, -1 when none does.
int index_of(const std::vector<std::string>& lines, const std::string& pattern)
{
    // The pattern is compiled on each call. regex_search matches anywhere in a line, so patterns
    // without ^ or $ also match in the middle of a line.
    std::regex re(pattern);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::regex_search(lines[i], re))
            return static_cast<int>(i);
    return -1;
}


// A private server with a watching peer; skipped when the server program
// is not installed.
struct LinkE2e : ::testing::Test {
    // The steps run in this order: skip, start the server, then log the watcher in. The watcher's
    // connection is what the wait_nick_* helpers query, so every test needs it logged in first.
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program " << kServerBinary << " is not installed";
        ASSERT_TRUE(server.start()) << "the private IRC server did not start\n" << server.log();
        ASSERT_TRUE(watcher.login(server.port(), "watcher")) << joined(watcher.history());
    }
    void TearDown() override
    {
        // The program is stopped while the server still runs, so its link ends before the server
        // goes away.
        kest.stop(3000);
        server.stop();
    }
    std::string host_entry() const { return "E2ESERVER:127.0.0.1:" + std::to_string(server.port()) + "GROUP:E2E"; }
    std::string server_arg() const { return "127.0.0.1:" + std::to_string(server.port()); }
    int server_port() const { return server.port(); }
    // Starts its own program instance with one nick source, checks the WHOIS reply, then checks
    // that the nick is released after the program stops.
    void check_registers(const char* name, bool from_command_line);

    IrcServer server;
    Peer watcher;
    KestProgram kest;
};

// A scripted one-shot server; no server program needed.
struct ScriptedLinkE2e : ::testing::Test {
    void TearDown() override { kest.stop(3000); }
    int server_port() const { return fake.port(); }
    ScriptedServer fake;
    KestProgram kest;
};

} // namespace

// ---- Registration ----

void LinkE2e::check_registers(const char* name, bool from_command_line)
{
    // Wrapping the two arguments in a one-element case list lets SCOPED_TRACE tag every failure
    // with the case's name.
    struct Case {
        const char* name;
        bool from_command_line;
    };
    for (const Case& c : {Case{name, from_command_line}}) {
        SCOPED_TRACE(c.name);
        // This is a local instance, not the fixture's kest. TearDown never stops it, so the
        // explicit stop below is what ends it.
        KestProgram k;
        k.set("kest", "user", "Kest Tester");
        k.set("kest", "email", "kuser@example.org");
        std::vector<std::string> args;
        if (c.from_command_line) {
            // The settings carry a different nick, so registering as kestcli shows that -n
            // overrides the settings and -s supplies the server.
            k.set("kest", "nick", "wrongnick");
            args = {"-s", server_arg(), "-n", "kestcli"};
        } else {
            k.set("kest", "nick", "kestini");
            k.set("kest", "anick", "kestini2");
            // Without command-line arguments, the server comes from the settings host entry. The
            // n0 option line sets field 0 to 1, which the case name calls connecting on start-up.
            k.set("kest", "host", host_entry());
            k.set("options", "n0", option_line({{0, 1}}));
        }
        const std::string nick = c.from_command_line ? "kestcli" : "kestini";
        ASSERT_TRUE(k.start(args));
        IrcLine who;
        // On success, who receives the 311 WHOIS line for the nick, which is then checked below.
        EXPECT_TRUE(wait_nick_present(watcher, nick, kWaitMs, &who))
            << "the program never registered as " << nick << "\nprogram output:\n" << k.output()
            << "\npeer saw:\n" << joined(watcher.history());
        // 311 <me> <nick> <user> <host> * :<real name>
        if (who.params.size() >= 6) {
            EXPECT_EQ(who.params[3], "127.0.0.1");
            EXPECT_FALSE(who.params[2].empty());
        }
        // The program must still be running after registering, not have exited once the link was
        // made.
        EXPECT_TRUE(k.process().running()) << "the program ended early\n" << k.output();
        k.stop(3000);
        // Its nick is free again once it is gone.
        EXPECT_TRUE(wait_nick_absent(watcher, nick))
            << "the nick stayed taken after the program ended\npeer saw:\n" << joined(watcher.history())
            << "\nserver log:\n" << server.log();
    }
}

TEST_F(LinkE2e, RegistersWithTheHostAndNickOfTheSettings)
{
    check_registers("host and nick of the settings, connect on start-up", false);
}

TEST_F(LinkE2e, RegistersWithTheServerAndNickOfTheCommandLine)
{
    check_registers("-s and -n on the command line", true);
}

// The server a connect goes to is kept in the settings as the link is
// made, not only at an orderly end: a program killed while connected
// goes back to that server at its next start.
TEST_F(LinkE2e, TheServerOfAConnectIsKeptWhenTheProgramIsKilled)
{
    kest.set("kest", "user", "Kest Tester");
    kest.set("kest", "email", "kuser@example.org");
    kest.set("kest", "nick", "kestkept");
    kest.set("options", "n0", option_line({{0, 1}}));
    ASSERT_TRUE(kest.start({"-s", server_arg()}));
    ASSERT_TRUE(wait_nick_present(watcher, "kestkept")) << kest.output();
    // The settings file is read while the program is still connected and before any orderly stop,
    // so this entry proves the server was written at connect time.
    const std::string ini = read_file(kest.settings() / "kest.ini");
    EXPECT_NE(ini.find("host=127.0.0.1SERVER:127.0.0.1:" + std::to_string(server_port()) + "\n"),
              std::string::npos)
        << ini;
    // Killing the process skips any shutdown saving. The wait below confirms that the server has
    // dropped the old link before the restart.
    kest.process().kill_now();
    ASSERT_TRUE(wait_nick_absent(watcher, "kestkept")) << joined(watcher.history());
    // Started again without a server: the one kept.
    ASSERT_TRUE(kest.start_again({}));
    EXPECT_TRUE(wait_nick_present(watcher, "kestkept"))
        << "the program did not go back to its server\n" << kest.output();
}

TEST_F(LinkE2e, TakesTheAlternativeNickWhenItsNickIsInUse)
{
    Peer squatter;
    // The squatter takes kestbot first, so the program's first choice in the comma list
    // "kestbot,kestalt" gets a nick-in-use reply.
    ASSERT_TRUE(squatter.login(server.port(), "kestbot"));
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot,kestalt"}));
    EXPECT_TRUE(wait_nick_present(watcher, "kestalt"))
        << "the program did not register under its alternative nick\n" << kest.output();
    // The first holder keeps its nick.
    IrcLine who;
    ASSERT_TRUE(wait_nick_present(watcher, "kestbot", kWaitMs, &who)) << joined(watcher.history());
    ASSERT_GE(who.params.size(), 3u);
    // params[2] is the user field of the 311 reply. It must still contain "kestbot", as the
    // squatter's connection is expected to have, rather than belong to the program.
    EXPECT_NE(who.params[2].find("kestbot"), std::string::npos) << who.raw;
}

// ---- Logon: the CONNECT event, perform and auto-join ----

TEST_F(LinkE2e, PerformAndAutoJoinBringItIntoTheChannels)
{
    Peer other;
    // Two peers are used because each one observes only the channel it is in: other sees the
    // perform join of #perf, and watcher sees the -j join of #auto plus the CONNECT message.
    ASSERT_TRUE(other.login(server.port(), "other"));
    ASSERT_TRUE(watcher.join("#auto"));
    ASSERT_TRUE(other.join("#perf"));
    kest.add_perform("All Networks,/join #perf");
    kest.add_script("e2e.kst", "on *:CONNECT:/privmsg watcher :connect-event\n");
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot", "-j", "#auto"}));

    // ":?" accepts the channel written either as a plain parameter or as a trailing one.
    EXPECT_TRUE(other.saw("^:kestbot!\\S+ JOIN :?#perf$"))
        << "the perform line did not join #perf\n" << kest.output();
    EXPECT_TRUE(watcher.saw("^:kestbot!\\S+ PRIVMSG watcher :connect-event$"))
        << "the CONNECT event of the remote script did not run";
    EXPECT_TRUE(watcher.saw("^:kestbot!\\S+ JOIN :?#auto$"))
        << "the channel of the command line was not joined\n" << joined(watcher.history());
}

// START runs once the start-up is over, before the connection at start:
// what it sets is there when CONNECT runs.
TEST_F(LinkE2e, TheStartEventRunsBeforeTheConnectionAtStart)
{
    // $+ joins "started-" to the variable's value with no space. If START had not run first,
    // %started would be unset and the expected text "started-yes" would not appear.
    kest.add_script("e2e.kst",
                    "on *:START:/set %started yes\n"
                    "on *:CONNECT:/privmsg watcher :started- $+ %started\n");
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot"}));
    EXPECT_TRUE(watcher.saw("^:kestbot!\\S+ PRIVMSG watcher :started-yes$"))
        << "the START event did not run before CONNECT\n" << joined(watcher.history());
}

TEST_F(ScriptedLinkE2e, LogonStepsComeInTheirOrderAfterTheWelcome)
{
    ASSERT_TRUE(fake.ok());
    kest.add_perform("All Networks,/join #perf");
    kest.add_script("e2e.kst", "on *:CONNECT:/privmsg #log :connect-event\n");
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot", "-j", "#auto"}));
    LineSocket link;
    ASSERT_TRUE(fake.accept_link(link)) << "the program never connected\n" << kest.output();
    ASSERT_EQ(ScriptedServer::welcome(link), "kestbot") << joined(link.history());
    // Marks where the welcome exchange ends, so the order checks below only look at what the
    // program sends after registering.
    const std::size_t registered = link.history().size();
    std::vector<std::string> lines = collect_until(link, "^JOIN :?#auto", kWaitMs);
    // The cast gives the iterator offset a signed type.
    std::vector<std::string> after(lines.begin() + static_cast<long>(registered), lines.end());
    const char* steps[] = {
        "^PRIVMSG #log :connect-event$",  // the CONNECT event
        "^MODE kestbot :?\\+i$",          // invisible on connect
        "^JOIN :?#perf$",                 // perform
        "^JOIN :?#auto$",                 // auto-join
    };
    // A missing step gives -1, which fails the > check, and previous is left unchanged. With
    // indexes 0, 2, 3, 5 all pass. If MODE were missing, it fails, and JOIN #perf at 3 is still
    // compared against 0.
    int previous = -1;
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        int at = index_of(after, step);
        EXPECT_GT(at, previous) << "out of order or missing\n" << joined(after);
        if (at >= 0)
            previous = at;
    }
    // No protocol extension is asked for when the server offered none.
    EXPECT_EQ(index_of(after, "^PROTOCTL"), -1) << joined(after);
}

TEST_F(ScriptedLinkE2e, PerformRunsTheEntriesOfThisNetworkOnly)
{
    ASSERT_TRUE(fake.ok());
    // The scripted server calls its network "FakeNet".
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::string> joined_channels;
        std::vector<std::string> skipped_channels;
    };
    // In the first case the padded key " FakeNet " still matches, All Networks always runs, and
    // Other Networks is skipped because this network has its own entry. In the second, Other
    // Networks is used. In the third, "nokey /join #bad" has no comma, so it is not run.
    const Case cases[] = {
        {"own network, blanks around the key, other networks skipped",
         {"  FakeNet  ,/join #net", "OtherNet,/join #wrong", "Other Networks,/join #other", "All Networks,/join #all"},
         {"#net", "#all"},
         {"#wrong", "#other"}},
        {"other networks when this one has no entry",
         {"OtherNet,/join #wrong", "Other Networks,/join #other"},
         {"#other"},
         {"#wrong"}},
        {"the server name counts as a key", {"fake.e2e.test,/join #srv", "nokey /join #bad"}, {"#srv"}, {"#bad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestProgram k;
        for (const std::string& e : c.entries)
            k.add_perform(e);
        // A last join marks the end of the logon.
        k.use_server(server_port());
        ASSERT_TRUE(k.start({"-n", "kestbot", "-j", "#end"}));
        // Each case takes a new accepted link from the same scripted server, for the new program
        // instance.
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        ASSERT_EQ(ScriptedServer::welcome(link), "kestbot");
        std::vector<std::string> lines = collect_until(link, "^JOIN :?#end", kWaitMs);
        // #end is asserted first so that absent joins mean skipped entries, not a logon cut short.
        ASSERT_GE(index_of(lines, "^JOIN :?#end"), 0) << joined(lines);
        for (const std::string& ch : c.joined_channels)
            EXPECT_GE(index_of(lines, "^JOIN :?" + ch + "$"), 0) << ch << " not joined\n" << joined(lines);
        for (const std::string& ch : c.skipped_channels)
            EXPECT_EQ(index_of(lines, "JOIN :?" + ch + "$"), -1) << ch << " joined\n" << joined(lines);
        k.stop(3000);
    }
}

// ---- A lost link ----

TEST_F(ScriptedLinkE2e, AClosedLinkIsShownAndRetriedAsTheSettingsSay)
{
    ASSERT_TRUE(fake.ok());
    struct Case {
        const char* name;
        int reconnect;  // reconnect when a registered link drops
        bool reset;     // the server resets the link instead of closing it
        bool expect_retry;
    };
    const Case cases[] = {
        {"reconnect on", 1, false, true},
        {"reconnect off", 0, false, false},
        {"reset, reconnect off", 0, true, false},
    };
    // The status log must contain this exact line when the link is reset.
    const std::string reset_line = "* [10054] Bağlantı resetlendi. Tekrar Bağlanınız";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestProgram k;
        k.log_status();
        k.set("options", "n3", option_line({{4, c.reconnect}}));
        k.set("options", "n7", option_line({{19, 1}}));  // retry after one second
        k.use_server(server_port());
        ASSERT_TRUE(k.start({"-n", "kestbot"}));
        {
            LineSocket link;
            ASSERT_TRUE(fake.accept_link(link)) << k.output();
            ASSERT_EQ(ScriptedServer::welcome(link), "kestbot");
            ASSERT_TRUE(link.wait_for("^MODE kestbot", kWaitMs)) << joined(link.history());
            if (c.reset) {
                linger hard{1, 0};  // closing now sends a reset
                // The option has to be set on the descriptor before close so that close uses it.
                ASSERT_EQ(::setsockopt(link.fd_for_test(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
            }
            link.close();  // the server drops the link
        }
        // The status log is polled every 100 ms, up to the harness's wait.
        auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        bool shown = false;
        while (!shown && Clock::now() < end) {
            shown = k.status_log().find("Bağlantınız Kesildi") != std::string::npos;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(shown) << "the status window did not show the lost link\n" << k.status_log();
        // A reset names its error first; a plain close shows no error line.
        const std::string log = k.status_log();
        const std::size_t lost = log.find("* Bağlantınız Kesildi");
        const std::size_t error = log.find("* [");
        if (c.reset) {
            EXPECT_NE(log.find(reset_line), std::string::npos) << log;
            // If the reset line is missing, find returns npos and this check fails too, alongside
            // the one above.
            EXPECT_LT(log.find(reset_line), lost) << log;
        } else {
            // A plain close must leave no error line starting with "* [" anywhere in the log.
            EXPECT_EQ(error, std::string::npos) << log;
        }
        LineSocket again;
        // When no retry is expected, this waits 5000 ms. That is well past the one-second retry
        // set in n7, so a retry would have arrived in time to be seen.
        bool retried = fake.accept_link(again, c.expect_retry ? kWaitMs : 5000);
        EXPECT_EQ(retried, c.expect_retry);
        if (retried && c.expect_retry) {
            EXPECT_EQ(ScriptedServer::welcome(again), "kestbot") << joined(again.history());
        }
        EXPECT_TRUE(k.process().running()) << k.output();
        k.stop(3000);
    }
}

TEST_F(LinkE2e, AStoppedServerIsShownAsALostLink)
{
    kest.log_status();
    // Field 4 of n3 is 0, as in the "reconnect off" case above, so the program stays down after
    // the server goes away.
    kest.set("options", "n3", option_line({{4, 0}}));
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot"}));
    ASSERT_TRUE(wait_nick_present(watcher, "kestbot")) << kest.output();
    server.stop();
    // The watcher's own link closing confirms the server has actually gone before the status log
    // is polled.
    EXPECT_TRUE(watcher.wait_closed());
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    bool shown = false;
    while (!shown && Clock::now() < end) {
        shown = kest.status_log().find("Bağlantınız Kesildi") != std::string::npos;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown) << kest.status_log();
    EXPECT_TRUE(kest.process().running()) << kest.output();
}

// ---- Leaving ----

TEST_F(LinkE2e, SigtermSendsQuitBeforeTheProgramEnds)
{
    // In IRC, a QUIT reaches only clients that share a channel with the quitting client, so the
    // watcher joins #auto and the script makes the program join it too.
    ASSERT_TRUE(watcher.join("#auto"));
    kest.use_server(server_port());
    kest.add_script("e2e.kst", "on *:CONNECT:/join #auto\n");
    ASSERT_TRUE(kest.start({"-n", "kestbot"}));
    ASSERT_TRUE(watcher.wait_for("^:kestbot!\\S+ JOIN :?#auto$")) << kest.output();
    ASSERT_TRUE(kest.process().signal(SIGTERM));
    EXPECT_TRUE(watcher.wait_for("^:kestbot!\\S+ QUIT( |$)"))
        << "the peer in the shared channel never saw the QUIT\n" << joined(watcher.history());
    // SIGTERM is expected to end the program normally, with exit code 0.
    EXPECT_EQ(kest.process().wait_exit(kWaitMs), 0) << kest.output();
}

// The script drives the program on its own: on connect it writes what it
// knows to a file and ends the program.
TEST_F(LinkE2e, ARemoteScriptWritesItsResultsAndExits)
{
    const fs::path result = kest.settings() / "result.txt";
    // The CONNECT handler is a braced block: write appends "connected $me $server" to the result
    // file, then exit -n ends the program.
    kest.add_script("drive.kst", "on *:CONNECT:{\n  write \"" + result.string() +
                                     "\" connected $me $server\n  exit -n\n}\n");
    kest.use_server(server_port());
    ASSERT_TRUE(kest.start({"-n", "kestbot"}));
    // The server's name comes from IrcServer::kName, and $server must report that name.
    EXPECT_TRUE(wait_for_file_text(result, "connected kestbot " + std::string(IrcServer::kName)))
        << read_file(result);
    // The exit comes from the script alone, and it must return code 0.
    EXPECT_EQ(kest.process().wait_exit(kWaitMs), 0);
}
