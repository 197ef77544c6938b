// A /join of many channels against the private IRC server: the server ends
// the link of a client whose line is longer than the protocol allows, so a
// list that does not fit one line has to reach it as several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/net_support.h"

using namespace e2e;

namespace {

constexpr const char* kMe = "kestlong";

struct LongJoinE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program is not installed";
        ASSERT_TRUE(server.start()) << server.log();
        ASSERT_TRUE(peer.login(server.port(), "watcher")) << joined(peer.history());
    }
    void TearDown() override
    {
        kest.stop(3000);
        server.stop();
    }

    IrcServer server;
    Peer peer;
    KestProgram kest;
};

} // namespace

TEST_F(LongJoinE2e, FortyChannelsAreAllJoinedAndTheLinkStays)
{
    std::vector<std::string> names;
    std::string list;
    for (int i = 0; i < 40; ++i) {
        names.push_back("#çağrı-şölen-ığdır-" + std::to_string(10 + i));
        list += (i ? "," : "") + names.back();
    }
    ASSERT_GT(list.size() + 5, 510u);
    for (const std::string& name : names)
        ASSERT_TRUE(peer.join(name)) << joined(peer.history());

    kest.use_server(server.port());
    kest.set("options", "n0", option_line({{0, 1}}));  // connect at start
    kest.add_script("long.kst", "on *:CONNECT:join " + list + "\n");
    ASSERT_TRUE(kest.start({"-n", kMe}));
    ASSERT_TRUE(peer.wait_for(std::string("^:") + kMe + "!\\S+ JOIN :?" + names.back() + "$"))
        << joined(peer.history()) << kest.output();
    // Still on the server, in all of them.
    peer.send_line(std::string("WHOIS ") + kMe);
    ASSERT_TRUE(peer.wait_for(std::string("^:\\S+ 311 watcher ") + kMe + " ")) << joined(peer.history());
    ASSERT_TRUE(peer.wait_for("^:\\S+ 318 watcher ")) << joined(peer.history());
    for (const std::string& name : names)
        EXPECT_EQ(peer.count(std::string("^:") + kMe + "!\\S+ JOIN :?" + name + "$"), 1) << name;
    EXPECT_EQ(peer.count(std::string("^:") + kMe + "!\\S+ QUIT"), 0) << joined(peer.history());
    EXPECT_TRUE(kest.process().running()) << kest.output();
}
