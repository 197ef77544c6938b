// Whole-program tests of the pace of what the program sends on its own at
// logon: a strict InspIRCd connect class (no fake lag, ten lines of
// penalty) ends a client that sends its joins and the mode queries after
// them in one burst with "Excess Flood"; the program joins eight channels
// there without being ended. A scripted server shows the pace itself: a few
// lines at once, the rest after each other and in order, while an answer
// to the server's PING does not wait for them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/net_support.h"
#include "e2e/program_probe.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// Eight channels joined at logon, four by the perform list (a JOIN line for
// each) and four by the command line's list (one JOIN line), then a mode
// query for each, on a connect class that counts every line a client sends
// and ends it at ten without slowing it down first. The program stays, and
// joins each channel once.
TEST(PacedLogonE2e, EightChannelsAtLogonOnAStrictServerAreNoFlood)
{
    if (!InspServer::available())
        GTEST_SKIP() << "InspIRCd is not installed";
    InspServer server("threshold=\"10\" fakelag=\"no\" commandrate=\"1000\" timeout=\"60\" pingfreq=\"120\"");
    ASSERT_TRUE(server.start()) << server.log();
    // A user in every channel sees each join and a quit.
    Peer watcher;
    ASSERT_TRUE(watcher.login(server.peer_port(), "watcher")) << server.log();
    std::vector<std::string> channels;
    for (int i = 1; i <= 8; ++i) {
        channels.push_back((i <= 4 ? "#perf" : "#list") + std::to_string(i));
        ASSERT_TRUE(watcher.join(channels.back())) << joined(watcher.history());
    }
    KestProgram kest;
    // The mode replies counted: the last one means the server has taken
    // every line that went before it.
    kest.add_script("modes.kst", "raw 324:*:inc %modes\n");
    kest.add_perform("All Networks,/join #perf1 | /join #perf2 | /join #perf3 | /join #perf4");
    kest.use_server(server.port());
    ASSERT_TRUE(kest.start({"-n", "kestbot", "-j", "#list5,#list6,#list7,#list8"}));
    std::string modes;
    EXPECT_TRUE(probe_until(kest, "%modes", "8", modes, 3 * kWaitMs)) << modes << joined(watcher.history());
    // Nothing ends the link afterwards either.
    EXPECT_FALSE(watcher.wait_for("^:kestbot!\\S+ QUIT", 1000)) << joined(watcher.history());
    for (const std::string& channel : channels)
        EXPECT_EQ(watcher.count("^:kestbot!\\S+ JOIN :?" + channel + "$"), 1)
            << channel << joined(watcher.history());
    EXPECT_EQ(watcher.count("Excess Flood"), 0) << joined(watcher.history());
    kest.stop(3000);
}

// The pace on the wire: after the welcome a few lines of the program's own
// go at once and the rest follow one after another, in their order. A PING
// of the server meanwhile is answered at once, ahead of the joins still
// waiting; a line the user types meanwhile keeps its place behind them.
TEST(PacedLogonE2e, OwnLinesGoOutAtAPaceThatAPingAnswerDoesNotWaitFor)
{
    ScriptedServer fake;
    ASSERT_TRUE(fake.ok());
    KestProgram kest;
    std::string joins;
    for (int i = 1; i <= 8; ++i)
        joins += (i > 1 ? " | /join #s" : "/join #s") + std::to_string(i);
    kest.add_perform("All Networks," + joins);
    kest.use_server(fake.port());
    ASSERT_TRUE(kest.start({"-n", "kestpace"}));
    LineSocket link;
    ASSERT_TRUE(fake.accept_link(link)) << kest.output();
    ASSERT_EQ(ScriptedServer::welcome(link), "kestpace") << joined(link.history());
    const auto welcomed = Clock::now();
    // The first second: the burst a strict server takes, no more (a slow
    // machine only sends fewer).
    std::string line;
    int first_second = 0;
    while (Clock::now() < welcomed + std::chrono::seconds(1) &&
           link.read_line(line, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    welcomed + std::chrono::seconds(1) - Clock::now()).count())))
        ++first_second;
    EXPECT_GE(first_second, 1);
    EXPECT_LE(first_second, 4) << joined(link.history());
    // With joins still waiting, the server asks and the user types.
    ASSERT_FALSE(link.saw("^JOIN #s8$", 0)) << joined(link.history());
    link.send_line("PING :pacecheck");
    ASSERT_TRUE(probe_command(kest, "/msg someone typed meanwhile"));
    EXPECT_TRUE(link.wait_for("^PONG :?pacecheck$")) << joined(link.history());
    ASSERT_TRUE(link.saw("^PRIVMSG someone :typed meanwhile$", 3 * kWaitMs)) << joined(link.history());
    // Every join came, once, in the order perform gave them; the answer
    // came before the last of them, the typed line after all.
    std::vector<std::string> order;
    int pong_at = -1, typed_at = -1;
    for (const std::string& l : link.history()) {
        if (l.rfind("JOIN #s", 0) == 0)
            order.push_back(l.substr(5));
        else if (l.rfind("PONG", 0) == 0)
            pong_at = static_cast<int>(order.size());
        else if (l.rfind("PRIVMSG someone", 0) == 0)
            typed_at = static_cast<int>(order.size());
    }
    ASSERT_EQ(order.size(), 8u) << joined(link.history());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], "#s" + std::to_string(i + 1));
    EXPECT_LT(pong_at, 8);
    EXPECT_EQ(typed_at, 8);
    kest.stop(3000);
}
