// The logon sequence after the welcome: user mode, extensions, perform
// entries by network, and auto-join in its order and line sizes.
#include "model/connection.h"
#include "model/window_record.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/logon.h"
#include "irc/numerics/numerics.h"
#include "support/hook_guard.h"
#include "app/frame_proc.h"
#include "commands/channel_commands.h"
#include "commands/messaging_commands.h"
#include "commands/output_commands.h"
#include "printed_lines.h"
#include "script/events/remote_files.h"
#include "script/events/users.h"
#include "support/script_engine.h"
#include "script/exec/script_types.h"
#include "support/test_support.h"
#include "support/test_wire.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_out;  // sent lines and lines shown in the status window, in order
TestWire* g_wire = nullptr;      // the link the sent lines go to

// Takes the lines written to the wire since the last call into g_out.
void take_sent()
{
    if (!g_wire) return;
    for (const std::string& line : g_wire->lines()) g_out.push_back("send " + line);
    g_wire->clear();
}
// Sent lines and lines shown in the status window so far, in order.
const std::vector<std::string>& out()
{
    take_sent();
    return g_out;
}

class Logon : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends
    // The welcome reply writes the server list's success count and recent
    // entry: into this folder, not the one the tests run from.
    TempSettingsDir settings_{"kest_logon_"};
    SavedValues<std::string> servers_file_saved_{main_settings.servers_file};

    void SetUp() override
    {
        ASSERT_TRUE(settings_.made());
        main_settings.servers_file.clear();
        // The perform and join lines run through the real commands.
        script_engine_init();
        output_commands_register();
        channel_commands_register();
        messaging_commands_register();
        irc_dispatch_install();
        saved_events = event_switch_events;
        event_switch_events = 0;
        opt_set(OPT_INVISIBLE_MODE, 1);
        opt_set(OPT_PERFORM_ENABLED, 1);
        opt_set(OPT_REJOIN_ON_CONNECT, 1);
        g_out.clear();
        perform_list.clear();
        conn = conn_new(nullptr);
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        g_wire = &wire;
        conn->server_name = "irc.x";
        conn->live_identity[2] = "me";
        conn->connected = 1;
        irc_state_new_link(conn);
        if (!QCoreApplication::instance()) {
            if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
            static int argc = 1;
            static char name[] = "kest_irc_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        frame_proc_install();  // the frame's messages reach their handlers
        status_ = buffer_window_open(conn, "Status", kWinStatus);
        line_printed.add_once(shown_listener_, 0, [this](const LinePrinted& l) {
            if (l.event == kPrintStored && l.first_part && !l.separator && l.rec == status_) {
                take_sent();  // what was sent before it, first
                g_out.push_back("show " + std::string(l.text));
            }
        });
    }
    void TearDown() override
    {
        for (WindowRecord* rec : waiting_)
            if (win_is_record(rec)) win_record_free(rec);
        waiting_.clear();
        for (const QPointer<QWidget>& w : widgets_) delete w.data();
        widgets_.clear();
        line_printed.drop(shown_listener_);
        buffer_window_free(status_);
        conn->connected = 0;
        conn->socket = -1;
        conn_free(conn);
        g_wire = nullptr;
        perform_list.clear();
        event_switch_events = saved_events;
        opt_set(OPT_INVISIBLE_MODE, opt_default(OPT_INVISIBLE_MODE));
        opt_set(OPT_PERFORM_ENABLED, opt_default(OPT_PERFORM_ENABLED));
        opt_set(OPT_REJOIN_ON_CONNECT, opt_default(OPT_REJOIN_ON_CONNECT));
    }
    // A channel window of the connection left waiting for its rejoin by a
    // lost link, in window-list order after those made before.
    WindowRecord* waiting(const std::string& name, const std::string& network_tag = "", const std::string& key = "")
    {
        WindowRecord* rec = win_record_new(1);
        rec->name = name;
        rec->type = kWinChannel;
        rec->conn = conn;
        rec->network_tag = network_tag;
        rec->chan_key = key;
        rec->chan_state = 2;
        rec->chan_left = 1;
        QWidget* w = new QWidget();
        widgets_.push_back(w);
        rec->hwnd = w;
        waiting_.push_back(rec);
        return rec;
    }
    // The logon sequence the end of the MOTD posted, run.
    static void deliver() { QCoreApplication::sendPostedEvents(); }
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status_ = nullptr;
    int shown_listener_ = 0;
    int saved_events = 1;
    std::vector<WindowRecord*> waiting_;
    std::vector<QPointer<QWidget>> widgets_;
};

TEST_F(Logon, WelcomeToAutoJoinInOrder)
{
    perform_list = {"  TestNet ,/msg a hi", "All Networks,/msg b all", "Other Networks,/echo other",
                    "Elsewhere,/echo no", "nokey", ",/echo empty"};
    conn_queue_autojoin("#one", 0, conn);
    waiting("#two");
    waiting("#keyed", "TestNet", "k");
    waiting("#far", "OtherNet");
    irc_dispatch_line(":irc.x 001 me :Welcome", conn);
    irc_dispatch_line(":irc.x 005 me NAMESX UHNAMES NETWORK=TestNet :are supported", conn);
    irc_dispatch_line(":irc.x 376 me :End of /MOTD command.", conn);
    deliver();
    // The lines sent so far and those still waiting for their pace, and the
    // lines shown, each in their order.
    std::vector<std::string> sent, shown;
    for (const std::string& l : out())
        (l.rfind("send ", 0) == 0 ? sent : shown).push_back(l.substr(5));
    for (const LinkState::WaitingLine& l : link_state(conn).paced_lines)
        sent.push_back(l.text);
    const std::vector<std::string> want_sent = {
        "USERHOST me\n",  // the welcome named no address: ask for ours
        // The sequence runs once the end of the MOTD was handled.
        "MODE me +i\n",
        "PROTOCTL NAMESX\n",
        "PROTOCTL UHNAMES\n",
        "PRIVMSG a :hi\n",
        "PRIVMSG b :all\n",
        "JOIN #one\n",
        "JOIN #two\n",
        "JOIN #keyed k\n",
    };
    const std::vector<std::string> want_shown = {
        "Welcome", "NAMESX UHNAMES NETWORK=TestNet are supported", "End of /MOTD command.", "-> *a* hi", "-> *b* all",
    };
    EXPECT_EQ(sent, want_sent);
    EXPECT_EQ(shown, want_shown);
}

// The logon sequence posted at the end of the MOTD belongs to that link. A
// link that closed before it is handled, with a new attempt already under
// way, is left alone; a link made again and welcomed meanwhile runs its own
// sequence once.
TEST_F(Logon, APostedLogonRunsOnlyForTheLinkThatPostedIt)
{
    // The user mode line of the sequence, sent or waiting for its pace.
    auto mode_lines = [this] {
        take_sent();
        long n = std::count(g_out.begin(), g_out.end(), "send MODE me +i\n");
        for (const LinkState::WaitingLine& l : link_state(conn).paced_lines)
            n += l.text == "MODE me +i\n";
        return n;
    };
    const int socket = conn->socket;
    irc_dispatch_line(":irc.x 001 me :Welcome", conn);
    irc_dispatch_line(":irc.x 376 me :End of /MOTD command.", conn);
    // The link is lost and the record waits for its next connect step.
    conn->connected = 0;
    conn->socket = -1;
    conn->connecting = 1;
    conn->link_closed = 0;
    deliver();
    EXPECT_EQ(conn->connecting, 1) << "the new attempt was ended";
    EXPECT_EQ(conn->link_closed, 0);
    EXPECT_EQ(mode_lines(), 0);

    // The same record welcomed twice over two links before the first
    // sequence is handled: one sequence, the second link's.
    conn->socket = socket;
    conn->connected = 1;
    conn->connecting = 0;
    g_out.clear();
    irc_state_new_link(conn);
    irc_dispatch_line(":irc.x 001 me :Welcome", conn);
    irc_dispatch_line(":irc.x 376 me :End of /MOTD command.", conn);
    irc_state_new_link(conn);
    irc_dispatch_line(":irc.x 001 me :Welcome", conn);
    irc_dispatch_line(":irc.x 376 me :End of /MOTD command.", conn);
    deliver();
    EXPECT_EQ(mode_lines(), 1);
}

// A perform section left in the main settings file by an older build is
// turned once into entries for all networks in "perform.ini" and leaves the
// main file; entries "perform.ini" already held are kept beside them.
TEST_F(Logon, ALegacyPerformSectionIsConvertedOnceAndKeepsTheFilesEntries)
{
    struct Case {
        const char* name;
        std::vector<std::string> file;  // "perform.ini" before
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"only the old section", {}, {"All Networks,/msg a hi", "All Networks,/join #x"}},
        {"both", {"TestNet,/msg nickserv identify pw"},
         {"All Networks,/msg a hi", "All Networks,/join #x", "TestNet,/msg nickserv identify pw"}},
    };
    const std::string main_ini = main_ini_path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((settings_dir + "perform.ini").c_str());
        perform_list = c.file;
        if (!c.file.empty()) {
            ASSERT_TRUE(perform_save());
        }
        {
            std::ofstream out(main_ini, std::ios::app);
            out << "[perform]\nn0=/msg a hi\nn1=/join #x\n";
        }
        perform_list.clear();
        perform_load();
        EXPECT_EQ(perform_list, c.want);
        std::ifstream in(main_ini);
        const std::string main_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(main_text.find("[perform]"), std::string::npos) << main_text;
        // Once: loading again reads the same entries from "perform.ini".
        perform_list.clear();
        perform_load();
        EXPECT_EQ(perform_list, c.want);
    }
}

// The commands of one network run in the order the user wrote them, also
// after the list went through its file: identify before joining.
TEST_F(Logon, PerformFileKeepsEachNetworksCommandOrder)
{
    perform_list = {"TestNet,/msg nickserv identify pw", "all networks,/msg z first", "TestNet,/join #a",
                    "All Networks,/msg a second", "Elsewhere,/echo e", "TestNet,/msg b last"};
    for (int round = 0; round < 2; ++round) {  // saved twice: nothing moves again
        SCOPED_TRACE(round);
        ASSERT_TRUE(perform_save());
        perform_list.clear();
        perform_load();
        const std::vector<std::string> want = {"all networks,/msg z first", "All Networks,/msg a second",
                                               "Elsewhere,/echo e", "TestNet,/msg nickserv identify pw",
                                               "TestNet,/join #a", "TestNet,/msg b last"};
        EXPECT_EQ(perform_list, want);
    }
    opt_set(OPT_INVISIBLE_MODE, 0);
    conn->network = "TestNet";
    conn_logon_sequence(conn);
    std::vector<std::string> sent;
    for (const std::string& l : out())
        if (l.rfind("send ", 0) == 0) sent.push_back(l.substr(5));
    for (const LinkState::WaitingLine& l : link_state(conn).paced_lines) sent.push_back(l.text);
    const std::vector<std::string> want_sent = {"PRIVMSG z :first\n", "PRIVMSG a :second\n",
                                                "PRIVMSG nickserv :identify pw\n", "JOIN #a\n", "PRIVMSG b :last\n"};
    EXPECT_EQ(sent, want_sent);
}

// A list edited in this session (the options dialog puts a network's new
// commands at the end) runs in the order it was saved in, as it does after a
// restart: the order never depends on whether the program was started again.
TEST_F(Logon, PerformRunsInTheSavedOrderBeforeAndAfterARestart)
{
    opt_set(OPT_INVISIBLE_MODE, 0);
    conn->network = "TestNet";
    auto run = [this] {
        g_out.clear();
        link_state(conn).paced_lines.clear();
        conn_logon_sequence(conn);
        std::vector<std::string> sent;
        for (const std::string& l : out())
            if (l.rfind("send ", 0) == 0) sent.push_back(l.substr(5));
        for (const LinkState::WaitingLine& l : link_state(conn).paced_lines) sent.push_back(l.text);
        return sent;
    };
    const std::vector<std::string> want = {"PRIVMSG a :all\n", "PRIVMSG b :all again\n", "PRIVMSG n :net\n"};
    // Each: the list as an edit left it; the run must not follow that order.
    const std::vector<std::vector<std::string>> edits = {
        {"TestNet,/msg n net", "All Networks,/msg a all", "All Networks,/msg b all again"},
        {"All Networks,/msg a all", "TestNet,/msg n net", "All Networks,/msg b all again"},
        {"All Networks,/msg a all", "All Networks,/msg b all again", "TestNet,/msg n net"},
    };
    for (const std::vector<std::string>& edited : edits) {
        SCOPED_TRACE(edited.front());
        perform_list = edited;
        ASSERT_TRUE(perform_save());
        EXPECT_EQ(run(), want) << "in the session that saved it";
        EXPECT_EQ(run(), want) << "a second logon";
        perform_list.clear();
        perform_load();
        EXPECT_EQ(run(), want) << "after a restart";
    }
}

TEST_F(Logon, OtherNetworksRunsOnlyWithoutOwnEntry)
{
    struct Case {
        const char* network;
        const char* server;
        bool runs;
    } cases[] = {{"TestNet", "a.b", false}, {"Plain", "a.b", true}, {"Plain", "IRC.X", false}, {"", "", true}};
    perform_list = {"Other Networks,  /echo other ", "TestNet,/echo t", "irc.x,/echo s"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.network) + "/" + c.server);
        conn->network = c.network;
        conn->server_name = c.server;
        std::string entry = perform_list[0];
        EXPECT_EQ(perform_entry_for_network(entry, conn), c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(entry, "/echo other");
        }
    }
}

TEST_F(Logon, ANetworkKeyMatchesInAnyCaseOfItsLetters)
{
    // The network's name as the server gives it: Ağİki.
    conn->network = "A\xC4\x9F\xC4\xB0ki";
    conn->server_name = "irc.b";
    struct Case {
        const char* key;
        bool runs;
    } cases[] = {
        {"A\xC4\x9F\xC4\xB0ki", true},           // as given
        {"A\xC4\x9E\xC4\xB0K\xC4\xB0", true},  // AĞİKİ
        {" a\xC4\x9Fiki ", true},                 // ağiki, blanks around
        {"IRC.B", true},
        {"agiki", false},
        {"A\xC4\x9F\xC4\xB0ki2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        perform_list = {std::string(c.key) + ",/echo n", "Other Networks,/echo other"};
        std::string entry = perform_list[0];
        EXPECT_EQ(perform_entry_for_network(entry, conn), c.runs ? 1 : 0);
        // "Other Networks" runs only where this network has no entry of its own.
        entry = perform_list[1];
        EXPECT_EQ(perform_entry_for_network(entry, conn), c.runs ? 0 : 1);
    }
}

TEST_F(Logon, FixedKeysAreTranslatedOnlyForDisplay)
{
    const std::string shown = text_load_string(1918);
    EXPECT_EQ(shown, "Bütün Serverlerde");
    EXPECT_EQ(perform_key_internal(shown), "All Networks");
    EXPECT_EQ(perform_key_internal("Başka Serverlerde"), "Other Networks");
    std::string entry = perform_key_internal(shown) + ",/echo x";
    EXPECT_EQ(perform_entry_for_network(entry, conn), 1);
}

TEST_F(Logon, RejoinLinesStayUnderFourHundredAndKeysFlush)
{
    for (int i = 0; i < 50; ++i) {
        if (i == 10) waiting("#locked", "", "key");
        waiting("#channel-number-" + std::to_string(i));
    }
    conn_auto_join(conn);
    int channels = 0;
    bool keyed_alone = false;
    for (const std::string& line : out()) {
        EXPECT_LE(line.size(), 5 + 400u);
        if (line == "send JOIN #locked key\n") keyed_alone = true;
        else channels += static_cast<int>(std::count(line.begin(), line.end(), '#'));
    }
    EXPECT_TRUE(keyed_alone);
    EXPECT_EQ(channels, 50);
    EXPECT_GT(out().size(), 3u);
}

// Channels asked for with a connect (/server -j) are joined as asked; a list
// longer than a server takes in one line goes in lines under 400 characters
// of channel names, each channel with a key on a line of its own with it.
TEST_F(Logon, ALongAutoJoinListGoesInLinesUnderFourHundred)
{
    std::vector<std::string> names;
    std::string many;
    for (int i = 0; i < 60; ++i) {
        names.push_back("#çğış" + std::to_string(10 + i));
        many += (i ? "," : "") + names.back();
    }
    const struct {
        const char* name;
        std::string entry;
        std::vector<std::string> alone;  // lines that must be sent as they are
        int channels;                    // channels in all the lines
    } cases[] = {
        {"a short list goes as written", "#a,#b k1,k2", {"JOIN #a,#b k1,k2\n"}, 2},
        {"sixty channels", many, {}, 60},
        {"sixty channels, two with keys", many + " anahtar,,şifre",
         {"JOIN " + names[0] + " anahtar\n", "JOIN " + names[2] + " şifre\n"}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_out.clear();
        wire.clear();
        link_state(conn).paced_lines.clear();
        conn_queue_autojoin(c.entry, 0, conn);
        conn_auto_join(conn);
        std::vector<std::string> sent;
        for (const std::string& l : out()) sent.push_back(l.substr(5));
        for (const LinkState::WaitingLine& l : link_state(conn).paced_lines) sent.push_back(l.text);
        int channels = 0;
        for (const std::string& line : sent) {
            ASSERT_EQ(line.rfind("JOIN #", 0), 0u) << line;
            EXPECT_LE(line.size(), 5 + 400u + 1) << line;
            channels += static_cast<int>(std::count(line.begin(), line.end(), '#'));
        }
        EXPECT_EQ(channels, c.channels);
        for (const std::string& want : c.alone)
            EXPECT_NE(std::find(sent.begin(), sent.end(), want), sent.end()) << want;
        if (c.channels == 2) {
            EXPECT_EQ(sent, c.alone);
        }
        EXPECT_EQ(conn->autojoin_list, nullptr);
    }
}

// The logs of the connection's windows move to the names that carry the
// network before the CONNECT event runs, so what its handlers print goes to
// the logs under the network's name.
TEST_F(Logon, LogsFollowTheNetworkBeforeTheConnectEvent)
{
    const std::string script = settings_dir + "connect.kst";
    {
        std::ofstream f(script);
        f << "on *:CONNECT:/msg kayıt bağlandı $network\n";
    }
    test_script_engine_install();  // events reach the remote scripts
    ScriptFile* loaded = remote_file_load(script, kRemoteScript, 9999, nullptr);
    ASSERT_NE(loaded, nullptr);
    SavedValues<int, int> events_saved{event_startup_hold, user_default_level};
    event_startup_hold = 0;
    user_default_level = 1;
    event_switch_events = 1;
    int listener = 0;
    irc_logged_on.add_once(listener, 0, [](Connection*) {
        take_sent();
        g_out.push_back("logged on");
    });
    irc_dispatch_line(":irc.x 005 me NETWORK=AğDeneme :are supported", conn);
    conn_logon_sequence(conn);
    conn_logon_sequence(conn);  // run again: each run in the same order
    irc_logged_on.drop(listener);
    remote_file_unload(loaded, 2);
    // What the handler showed, and when the logs moved (its sent line waits
    // for the sequence's pace and goes after).
    std::vector<std::string> seen;
    for (const std::string& l : out())
        if (l == "logged on" || l.rfind("show -> ", 0) == 0) seen.push_back(l);
    const std::string shown = "show -> *kayıt* bağlandı AğDeneme";
    EXPECT_EQ(seen, (std::vector<std::string>{"logged on", shown, "logged on", shown}));
}

TEST_F(Logon, DelayedAutoJoinWaitsForTheTick)
{
    conn_queue_autojoin("#late", 0, conn);
    irc_state(conn)->autojoin_delay = 5;
    opt_set(OPT_INVISIBLE_MODE, 0);
    conn_logon_sequence(conn);
    EXPECT_TRUE(out().empty());
    for (int i = 0; i < 4; ++i) conn_autojoin_tick(conn);
    EXPECT_TRUE(out().empty());
    conn_autojoin_tick(conn);
    EXPECT_EQ(out(), (std::vector<std::string>{"send JOIN #late\n"}));
}

// The recent channels a connection offers after its logon are those of the
// network it is on: a list kept for another network (made beside a
// connection there, or left from before a /server to another network) is
// dropped, one kept for this network stays whatever server of it answered,
// and the connection still on the other network keeps its own.
TEST_F(Logon, RecentChannelsOfAnotherNetworkAreDroppedAtLogon)
{
    struct Case {
        const char* what;
        std::string network, group, server;  // the names the list was kept under
        bool kept;
    };
    const Case cases[] = {
        {"another network", "ÇayAğı", "ÇayAğı", "irc.cay", false},
        {"another server only by name", "", "", "irc.cay", false},
        {"this network, another server", "TestNet", "", "irc.other", true},
        {"this network in other letters' case", "testnet", "", "irc.other", true},
        {"this server, network not known then", "", "", "IRC.X", true},
        {"another network behind the same server name", "Libera", "", "irc.x", false},
        {"nothing to compare", "", "", "", true},
    };
    opt_set(OPT_INVISIBLE_MODE, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection* there = conn_new(nullptr);
        there->network = c.network;
        there->live_server[2] = c.group;
        there->server_name = c.server;
        there->recent_channels = {{"#eski", 1}, {"#çay anahtar", 2}};
        there->recent_network[0] = c.network;
        there->recent_network[1] = c.group;
        there->recent_network[2] = c.server;
        conn->network.clear();
        conn->live_server[2].clear();
        conn->server_name = "irc.x";
        conn->recent_channels.clear();
        for (std::string& n : conn->recent_network) n.clear();
        conn->recent_channels = there->recent_channels;
        for (int i = 0; i < 3; ++i) conn->recent_network[i] = there->recent_network[i];
        irc_dispatch_line(":irc.x 005 me NETWORK=TestNet :are supported", conn);
        conn_logon_sequence(conn);
        conn_logon_sequence(conn);  // a second logon changes nothing more
        EXPECT_EQ(conn->recent_channels.size(), c.kept ? 2u : 0u);
        EXPECT_EQ(conn_recent_find("#çay", conn) != nullptr, c.kept);
        EXPECT_EQ(there->recent_channels.size(), 2u);
        // What is joined now is noted under this network.
        conn_recent_note_joins("#yeni", conn);
        ASSERT_FALSE(conn->recent_channels.empty());
        EXPECT_EQ(conn->recent_channels.front().text, "#yeni");
        EXPECT_EQ(conn->recent_network[0], "TestNet");
        conn_free(there);
    }
}

}  // namespace
