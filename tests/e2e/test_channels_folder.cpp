// Whole-program test of the channels folder's stored key: a peer on a
// private IRC server keeps a key-protected channel and invites the program,
// which joins on invitation with the key its channels folder keeps for that
// channel. Without the key the server refuses the join.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/program_probe.h"

using namespace e2e;

namespace {

struct ChannelsFolderE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program " << kServerBinary << " is not installed";
        ASSERT_TRUE(server.start()) << "the private IRC server did not start\n" << server.log();
    }
    void TearDown() override { server.stop(); }
    IrcServer server;
};

} // namespace

TEST_F(ChannelsFolderE2e, AnInvitationToAKeyProtectedChannelJoinsWithTheStoredKey)
{
    struct Case {
        const char* what;
        const char* entry;  // the channels folder's entry, or empty for none
        const char* me;
        bool joins;
    } cases[] = {
        {"the key is kept", "#locked,\"our room\",sesame", "kestkey", true},
        {"no entry: no key", "", "kestnokey", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer owner;
        ASSERT_TRUE(owner.login(server.port(), std::string("owner") + (c.joins ? "1" : "2")))
            << joined(owner.history());
        ASSERT_TRUE(owner.join("#locked")) << joined(owner.history());
        owner.send_line("MODE #locked +k sesame");
        ASSERT_TRUE(owner.wait_for("MODE #locked \\+k")) << joined(owner.history());

        KestProgram kest;
        kest.use_server(server.port());
        kest.set("options", "n0", option_line({{0, 1}}));   // connect at start
        kest.set("options", "n3", option_line({{10, 1}}));  // join on invitation
        kest.set("options", "n5", option_line({{15, 1}, {25, 1}}));
        if (*c.entry)
            kest.set("chanfolder", "n0", c.entry);
        kest.log_status();
        ASSERT_TRUE(kest.start({"-n", c.me}));
        std::string state;
        ASSERT_TRUE(probe_until(kest, "$status", "connected", state)) << state << kest.output();

        owner.send_line(std::string("INVITE ") + c.me + " #locked");
        const bool joined_it = owner.wait_for(std::string("^:") + c.me + "!\\S+ JOIN :?#locked$", c.joins ? kWaitMs : 3000);
        EXPECT_EQ(joined_it, c.joins) << joined(owner.history()) << kest.status_log();
        EXPECT_TRUE(kest.process().running()) << kest.output();
        kest.stop(3000);
        owner.close();
    }
}

// The logon join of the folder's marked channels, as the server reads it:
// keyless channels in batches within 401 characters, a keyed one alone,
// entries of another network and unmarked ones left out. With the option
// off nothing of the folder is joined.
TEST(ChannelsFolderLogonE2e, MarkedChannelsAreJoinedInBatchesAtLogon)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "option on" : "option off");
        ScriptedServer server;
        ASSERT_TRUE(server.ok());
        KestProgram kest;
        kest.use_server(server.port());
        // n4 position 19 joins the folder at logon; 36 (the dialog) off.
        kest.set("options", "n4", option_line({{19, on ? 1 : 0}, {36, 0}}));
        std::vector<std::string> keyless;
        int key = 0;
        for (int i = 0; i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "#chan%05d", i);  // ten characters
            keyless.push_back(name);
            kest.set("chanfolder", "n" + std::to_string(key++), std::string(name) + ",,,,1");
        }
        kest.set("chanfolder", "n" + std::to_string(key++), "#keyed,\"with key\",sesame,,1");
        kest.set("chanfolder", "n" + std::to_string(key++), "#ournet,,,\"OtherNet,FakeNet\",1");
        kest.set("chanfolder", "n" + std::to_string(key++), "#othernet,,,\"OtherNet\",1");
        kest.set("chanfolder", "n" + std::to_string(key++), "#unmarked,\"not on connect\"");
        ASSERT_TRUE(kest.start({"-n", "folderme"}));
        LineSocket link;
        ASSERT_TRUE(server.accept_link(link)) << kest.output();
        ASSERT_FALSE(ScriptedServer::welcome(link).empty()) << kest.output();

        std::vector<std::string> joins;
        std::set<std::string> joined;
        bool keyed_alone = false;
        // Read until every expected channel came (on), or a short while (off).
        const std::size_t expected = keyless.size() + 2;
        std::string line;
        while (link.read_line(line, on ? kWaitMs : 3000)) {
            IrcLine l = parse_irc_line(line);
            if (l.command != "JOIN")
                continue;
            joins.push_back(line);
            EXPECT_LE(line.size(), 400u) << line;
            if (l.params.size() >= 2 && l.params[0] == "#keyed" && l.params[1] == "sesame")
                keyed_alone = true;
            std::string list = l.params.empty() ? "" : l.params[0];
            std::size_t pos = 0;
            while (pos <= list.size()) {
                std::size_t end = list.find(',', pos);
                if (end == std::string::npos) end = list.size();
                joined.insert(list.substr(pos, end - pos));
                pos = end + 1;
            }
            if (on && joined.size() >= expected)
                break;
        }
        if (!on) {
            EXPECT_TRUE(joins.empty()) << joins.front();
            kest.stop(3000);
            continue;
        }
        EXPECT_TRUE(keyed_alone) << "the keyed channel on a line of its own";
        for (const std::string& c : keyless)
            EXPECT_TRUE(joined.count(c)) << c;
        EXPECT_TRUE(joined.count("#ournet")) << "its network list names this network";
        EXPECT_FALSE(joined.count("#othernet")) << "another network's entry";
        EXPECT_FALSE(joined.count("#unmarked"));
        EXPECT_GE(joins.size(), 3u) << "a hundred channels need several lines";
        kest.stop(3000);
    }
}

// "/join <folder>" joins that folder's entries (with their keys) on a real
// server, and nothing of another folder.
TEST_F(ChannelsFolderE2e, JoiningAFolderByNameJoinsItsEntries)
{
    Peer owner;
    ASSERT_TRUE(owner.login(server.port(), "folderowner")) << joined(owner.history());
    for (const char* c : {"#f1", "#f2", "#other"})
        ASSERT_TRUE(owner.join(c)) << joined(owner.history());
    owner.send_line("MODE #f2 +k sesame");
    ASSERT_TRUE(owner.wait_for("MODE #f2 \\+k")) << joined(owner.history());

    KestProgram kest;
    kest.use_server(server.port());
    kest.set("options", "n4", option_line({{19, 1}, {36, 0}}));
    kest.set("chanfolder", "n0", "#f1,\"first\",,,,,\"Friends\"");
    kest.set("chanfolder", "n1", "#f2,,sesame,,,,\"friends\"");
    kest.set("chanfolder", "n2", "#other,,,,,,\"Others\"");
    ASSERT_TRUE(kest.start({"-n", "folderjoin"}));
    std::string state;
    ASSERT_TRUE(probe_until(kest, "$status", "connected", state)) << state << kest.output();
    // Not marked for the logon join: nobody came yet.
    EXPECT_FALSE(owner.wait_for("^:folderjoin!\\S+ JOIN", 1500)) << joined(owner.history());

    ASSERT_TRUE(probe_command(kest, "/join FRIENDS"));
    EXPECT_TRUE(owner.wait_for("^:folderjoin!\\S+ JOIN :?#f1$")) << joined(owner.history());
    EXPECT_TRUE(owner.wait_for("^:folderjoin!\\S+ JOIN :?#f2$")) << joined(owner.history());
    EXPECT_FALSE(owner.wait_for("^:folderjoin!\\S+ JOIN :?#other$", 1500)) << joined(owner.history());
    std::string chans;
    EXPECT_TRUE(probe_until(kest, "$chan(0)", "2", chans)) << chans;
    kest.stop(3000);
}

// A connect that brought its own channels (-j) leaves the folder alone for
// that logon only: a later /server without channels joins the folder's
// marked channels again. The mark of the first request stayed on the
// connection, so the folder was never joined on it again.
TEST_F(ChannelsFolderE2e, TheFolderIsJoinedAgainAfterAConnectThatBroughtItsOwnChannels)
{
    Peer owner;
    ASSERT_TRUE(owner.login(server.port(), "folderwatch")) << joined(owner.history());
    for (const char* c : {"#ilk", "#\xc3\xa7" "ayc\xc4\xb1"})
        ASSERT_TRUE(owner.join(c)) << joined(owner.history());

    KestProgram kest;
    kest.use_server(server.port());
    kest.set("options", "n4", option_line({{19, 1}, {36, 0}}));
    kest.set("chanfolder", "n0", "#\xc3\xa7" "ayc\xc4\xb1,\"bizim oda\",,,1");
    ASSERT_TRUE(kest.start({"-n", "foldermark", "-j#ilk"}));
    ASSERT_TRUE(owner.wait_for("^:foldermark!\\S+ JOIN :?#ilk$")) << joined(owner.history()) << kest.output();
    EXPECT_FALSE(owner.wait_for("^:foldermark!\\S+ JOIN :?#\xc3\xa7", 1500))
        << "the request's own channels only" << joined(owner.history());

    ASSERT_TRUE(probe_command(kest, "/server 127.0.0.1:" + std::to_string(server.port())));
    EXPECT_TRUE(owner.wait_for("^:foldermark!\\S+ JOIN :?#\xc3\xa7" "ayc\xc4\xb1$"))
        << joined(owner.history()) << kest.output();
    kest.stop(3000);
    owner.close();
}
