// The server list file: ports picked from an entry's list, entries applied
// to a connection, the rotation through a network, and the success and
// recent lists, against a servers.ini in a temporary settings folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/connection.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "core/encodings.h"
#include "irc/lists/servers.h"
#include "irc/numerics/isupport.h"
#include "platform/platform_test_env.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

std::set<std::string> picks(const std::string& ports, const std::string& avoid, int rounds = 300)
{
    std::mt19937 r(12345);
    std::set<std::string> seen;
    for (int i = 0; i < rounds; ++i)
        seen.insert(servers_pick_port(ports, avoid, "6667", r));
    return seen;
}

TEST(ServerPorts, PicksComeFromTheListAndKeepTheirOwnSslMark)
{
    struct Case {
        const char* what;
        const char* ports;
        const char* avoid;
        std::set<std::string> allowed;
        std::size_t at_least;   // distinct results expected
    };
    std::set<std::string> range_or_7000 = {"7000"};
    for (int p = 6660; p <= 6669; ++p)
        range_or_7000.insert(std::to_string(p));
    const Case cases[] = {
        {"a range and a single port", "6660-6669,7000", "", range_or_7000, 11},
        {"the only port, though it was the last one", "7000", "7000", {"7000"}, 1},
        {"an SSL port", "+6697", "", {"+6697"}, 1},
        {"plain and SSL items keep their own mark", "6667,+6697", "", {"6667", "+6697"}, 2},
        {"an SSL item after plain ones", "6660-6662,+7000", "", {"6660", "6661", "6662", "+7000"}, 4},
        {"a plain item after an SSL one", "+6697,6667", "", {"6667", "+6697"}, 2},
        {"an SSL range", "+6697-6698", "", {"+6697", "+6698"}, 2},
        {"a range without its high port", "6660-", "", {"6667"}, 1},
        {"an inverted range", "6669-6660", "", {"6667"}, 1},
        {"a range of one port", "7000-7000", "", {"7000"}, 1},
        {"a range of one SSL port", "+6697-6697", "", {"+6697"}, 1},
        {"a range reaching past the last port", "65534-99999", "", {"65534", "65535"}, 2},
        {"a range wholly past the last port", "70000-70010", "", {"6667"}, 1},
        {"a port past the last one", "70000", "", {"6667"}, 1},
        {"port 0", "0", "", {"6667"}, 1},
        {"not a number", "irc", "", {"6667"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> seen = picks(c.ports, c.avoid);
        for (const std::string& p : seen)
            EXPECT_TRUE(c.allowed.count(p)) << "picked " << p;
        EXPECT_GE(seen.size(), c.at_least);
    }
}

// Ten picks are tried before the last port is taken again: with two ports
// it comes back about once in a thousand picks.
TEST(ServerPorts, TheLastPortIsAvoidedWhenAnotherExists)
{
    std::mt19937 r(777);
    int again = 0;
    for (int i = 0; i < 1000; ++i)
        again += servers_pick_port("6667,7000", "7000", "6667", r) == "7000" ? 1 : 0;
    EXPECT_LE(again, 8);
}

TEST(ServerPorts, APortBelongsToAListOnlyWithTheSameSslMark)
{
    struct Case {
        const char* ports;
        const char* port;
        int in;
    };
    const Case cases[] = {
        {"6660-6669,7000", "6665", 1}, {"6660-6669,7000", "6660", 1}, {"6660-6669,7000", "6669", 1},
        {"6660-6669,7000", "6670", 0}, {"6660-6669,7000", "7000", 1}, {"6667,+6697", "+6697", 1},
        {"6667,+6697", "6697", 0},     {"6667,+6697", "+6667", 0},    {"+6697-6699", "+6698", 1},
        {"6667", "", 0},               {"6667", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ports) + " / " + c.port);
        EXPECT_EQ(servers_ports_contain(c.ports, c.port), c.in);
    }
}

class ServersFile : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        platform_test_app();
        ASSERT_TRUE(settings.made());
        saved_file = main_settings.servers_file;
        main_settings.servers_file.clear();
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        if (conn_is_live(conn))
            conn_free(conn);
        main_settings.servers_file = saved_file;
    }
    void write_servers(const std::vector<std::string>& entries, const std::vector<std::string>& success = {})
    {
        std::string text = "[servers]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += "n" + std::to_string(i) + "=" + entries[i] + "\n";
        if (!success.empty()) {
            text += "[success]\n";
            for (std::size_t i = 0; i < success.size(); ++i)
                text += "n" + std::to_string(i) + "=" + success[i] + "\n";
        }
        spit(settings.path() + "servers.ini", text);
        // A fresh write time each time, so the list is read again.
        std::filesystem::last_write_time(settings.path() + "servers.ini",
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::seconds(++stamp));
    }
    std::vector<std::string> section(const char* name)
    {
        std::vector<std::string> out;
        StringNode* l = ini_read_numbered_list(name, "n", nullptr, settings.path() + "servers.ini", 0);
        for (StringNode* n = l; n; n = n->next)
            out.push_back(n->text);
        strlist_free(&l);
        return out;
    }
    TempSettingsDir settings{"kest-servers"};
    std::string saved_file;
    Connection* conn = nullptr;
    int stamp = 0;
};

TEST_F(ServersFile, AnEntryFillsTheConnectionsServerWithAPortOfItsList)
{
    struct Case {
        const char* entry;
        const char* host;
        const char* description;
        const char* group;
        const char* password;
        std::set<std::string> ports;
        int ssl;
    };
    const Case cases[] = {
        {"Main hubSERVER:irc.one.test:6667GROUP:One", "irc.one.test", "Main hub", "One", "", {"6667"}, 0},
        {"SERVER:irc.two.test:+6697:secretGROUP:Two", "irc.two.test", "irc.two.test", "Two", "secret", {"+6697"}, 1},
        {"Mixed SERVER:irc.mix.test:6667,+6697GROUP:Mix", "irc.mix.test", "Mixed", "Mix", "", {"6667", "+6697"}, -1},
        {"irc.bare.test:7000", "irc.bare.test", "irc.bare.test", "", "", {"7000"}, 0},
        {"irc.noport.test", "irc.noport.test", "irc.noport.test", "", "", {"6667"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        for (int round = 0; round < 20; ++round) {
            conn_apply_server_entry(c.entry, conn);
            EXPECT_EQ(conn->stored_identity[5], c.host);
            EXPECT_EQ(conn->stored_identity[6], c.description);
            EXPECT_EQ(conn->stored_identity[7], c.group);
            EXPECT_EQ(conn->stored_identity[8], c.password);
            EXPECT_TRUE(c.ports.count(conn->stored_identity[9])) << conn->stored_identity[9];
            // Not connected: the server in use follows, its SSL flag from its own port.
            EXPECT_EQ(conn->live_server[0], c.host);
            EXPECT_EQ(conn->live_server[4], conn->stored_identity[9]);
            EXPECT_EQ(conn->ssl, conn->stored_identity[9][0] == '+' ? 1 : 0);
            if (c.ssl >= 0) {
                EXPECT_EQ(conn->ssl, c.ssl);
            }
            EXPECT_EQ(conn->server_name, c.host);
        }
    }
    // A connected link keeps the server in use; only the chosen one moves.
    conn->connected = 1;
    conn_apply_server_entry("SERVER:irc.later.test:6669GROUP:Later", conn);
    EXPECT_EQ(conn->stored_identity[5], "irc.later.test");
    EXPECT_NE(conn->live_server[0], "irc.later.test");
    conn->connected = 0;
}

// A field past what the connection keeps is cut between letters: an odd
// lead byte ('a' before two-byte letters) put the byte limit inside a letter.
TEST_F(ServersFile, LongTurkishFieldsOfAnEntryEndOnAWholeLetter)
{
    auto letters = [](const char* lead, int n) {
        std::string t = lead;
        for (int i = 0; i < n; ++i)
            t += "ş";
        return t;
    };
    const std::string description = letters("a", 200);  // 401 bytes
    const std::string group = letters("Ç", 200);         // 402 bytes, whole at 256
    const std::string password = letters("xy", 200);
    const std::string entry = description + "SERVER:irc.long.test:6667:" + password + "GROUP:" + group;
    conn_apply_server_entry(entry, conn);
    struct Field {
        const std::string& got;
        std::size_t bytes;  // whole letters within 256 bytes
    };
    const Field fields[] = {
        {conn->stored_identity[6], 255},
        {conn->stored_identity[7], 256},
        {conn->stored_identity[8], 256},
        {conn->live_server[1], 255},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.got.size(), f.bytes);
        EXPECT_EQ(utf8_cut_length(f.got, f.got.size()), f.got.size()) << "no half letter at the end";
    }
    EXPECT_EQ(conn->stored_identity[6], description.substr(0, 255));
    // A network chosen by its long name keeps it the same way.
    write_servers({entry});
    ASSERT_EQ(servers_select_group(group, conn), 1);
    EXPECT_EQ(conn->stored_identity[7], group.substr(0, 256));
    // A short field stays as it is.
    conn_apply_server_entry("şSERVER:irc.short.test:6667GROUP:Ğ", conn);
    EXPECT_EQ(conn->stored_identity[6], "ş");
    EXPECT_EQ(conn->stored_identity[7], "Ğ");
}

TEST_F(ServersFile, TheRotationGoesThroughTheNetworkBySuccessAndWraps)
{
    write_servers({"ASERVER:a.net.test:6667GROUP:Net", "OtherSERVER:x.other.test:6667GROUP:Other",
                   "BSERVER:b.net.test:6667GROUP:Net", "CSERVER:c.net.test:6667GROUP:net"},
                  {"c.net.test,5", "b.net.test,2"});
    ASSERT_EQ(servers_select_group("NET", conn), 1);
    // Ordered by success: c, b, then a (no count).
    std::vector<std::string> order;
    order.push_back(conn->stored_identity[5]);
    for (int i = 0; i < 4; ++i) {
        conn_next_server(conn);
        order.push_back(conn->stored_identity[5]);
    }
    const std::vector<std::string> expected = {"c.net.test", "b.net.test", "a.net.test", "c.net.test", "b.net.test"};
    EXPECT_EQ(order, expected);
    // A name no entry has as its group changes nothing.
    const std::string before = conn->stored_identity[5];
    EXPECT_EQ(servers_select_group("plainhost", conn), 0);
    EXPECT_EQ(conn->stored_identity[5], before);
    EXPECT_EQ(servers_group_of_host("B.net.test"), "Net");
    EXPECT_EQ(servers_group_of_host("nowhere.test"), "");
}

// One host serving two networks on their own ports (a bouncer): the network
// of the port in use is the one named, in the caption of a window whose
// link is down and when the retries start walking a network, not the
// network of whichever of the host's entries comes first.
TEST_F(ServersFile, AHostOfTwoNetworksNamesTheNetworkOfItsPort)
{
    write_servers({"Libera bncSERVER:bnc.test:6667GROUP:Libera", "Şeker bncSERVER:bnc.test:6668,+6698GROUP:ŞekerAğ",
                   "Ağ sayıSERVER:bnc.test:7000GROUP:7"});
    struct Case {
        const char* host;
        const char* port;
        const char* group;
    } cases[] = {
        {"bnc.test", "6668", "ŞekerAğ"},
        {"BNC.TEST", "+6698", "ŞekerAğ"},
        {"bnc.test", "6698", "Libera"},  // the plain port is not the SSL one
        {"bnc.test", "6667", "Libera"},
        {"bnc.test", "7000", "7"},
        {"bnc.test", "7001", "Libera"},  // no entry holds it: the host's first
        {"bnc.test", "", "Libera"},
        {"elsewhere.test", "6668", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        EXPECT_EQ(servers_group_of_host(c.host, c.port), c.group);
    }

    irc_state_new_link(conn);
    conn->live_identity[2] = "ben";
    conn->live_server[0] = "bnc.test";
    conn->live_server[4] = "6668";
    EXPECT_EQ(irc_status_caption(conn), "Status: Şu Anda Bir Servere Bağlı Değilsiniz (ben, ŞekerAğ, bnc.test)");
    conn->live_server[4] = "7000";  // a plain number is no network to show
    EXPECT_EQ(irc_status_caption(conn), "Status: Şu Anda Bir Servere Bağlı Değilsiniz (ben, bnc.test)");

    // The retries walk the network of the port in use.
    conn->stored_identity[5] = "bnc.test";
    conn->stored_identity[7].clear();
    conn->stored_identity[9] = "+6698";
    conn_rotation_start(conn);
    ASSERT_NE(conn->rotation_list, nullptr);
    EXPECT_EQ(servers_parse_entry(conn->rotation_list->text).group, "ŞekerAğ");
    EXPECT_EQ(conn->rotation_list->next, nullptr);
    EXPECT_EQ(conn->rotation_list->number, 1);
}

// A network whose name has Turkish letters is one network whatever the
// case of those letters: the user may name it "çaylak" or "ÇAYLAK", and
// entries written "Çaylak" and "çaylak" are walked together. A name that
// only looks alike (the dotless ı, another letter) stays another network.
TEST_F(ServersFile, ANetworkWithTurkishLettersIsOneNetworkWhateverTheCase)
{
    write_servers({"AnaSERVER:ana.caylak.test:6667GROUP:Çaylak", "ŞekerSERVER:seker.test:6667GROUP:Şeker",
                   "YedekSERVER:yedek.caylak.test:6667GROUP:çaylak", "IzmirSERVER:izmir.test:6667GROUP:İzmir",
                   "BaşkaSERVER:baska.test:6667GROUP:Çaylaklar"});
    struct Case {
        const char* name;
        std::vector<std::string> hosts;  // the rotation, from its first server
    } const cases[] = {
        {"çaylak", {"ana.caylak.test", "yedek.caylak.test"}},
        {"ÇAYLAK", {"ana.caylak.test", "yedek.caylak.test"}},
        {"Çaylak", {"ana.caylak.test", "yedek.caylak.test"}},
        {"ŞEKER", {"seker.test"}},
        {"izmir", {"izmir.test"}},
        {"İZMİR", {"izmir.test"}},
        {"ızmir", {}},
        {"caylak", {}},
        {"Çaylakla", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(servers_group_entries(c.name).size(), c.hosts.size());
        conn->stored_identity[5] = "before.test";
        ASSERT_EQ(servers_select_group(c.name, conn), c.hosts.empty() ? 0 : 1);
        if (c.hosts.empty()) {
            EXPECT_EQ(conn->stored_identity[5], "before.test");
            continue;
        }
        std::vector<std::string> order = {conn->stored_identity[5]};
        for (std::size_t i = 1; i < c.hosts.size() + 1; ++i) {
            conn_next_server(conn);
            order.push_back(conn->stored_identity[5]);
        }
        // Every server of the network, then the first again.
        std::vector<std::string> expected = c.hosts;
        expected.push_back(c.hosts.front());
        EXPECT_EQ(order, expected);
    }
}

// A server the user names by host and port, after the network was chosen
// (its first server, with a password): an entry of the list brings its own
// description, network and password, and the retry walks the network; any
// other server stands on its own (another host forgets the network and the
// password) and the retry goes back to it, port and all.
TEST_F(ServersFile, ANamedServerIsWalkedWithItsNetworkOnlyWhenItIsAnEntry)
{
    write_servers({"ASERVER:a.net.test:6667,7000-7002:apassGROUP:Net", "BSERVER:b.net.test:+6697GROUP:Net",
                   "NoportsSERVER:c.net.test:GROUP:Net"},
                  {});
    struct Case {
        const char* what;
        const char* host;
        const char* port;
        const char* description;  // after the choice
        const char* group;
        const char* password;
        const char* port_after;
        const char* retry_host;   // where the retry goes
    };
    const Case cases[] = {
        {"an entry by host and port", "A.net.test", "7001", "A", "Net", "apass", "7001", "b.net.test"},
        {"an entry's SSL port", "b.net.test", "+6697", "B", "Net", "", "+6697", "c.net.test"},
        {"an entry without ports at the default port", "c.net.test", "6667", "Noports", "Net", "", "6667",
         "a.net.test"},
        {"an entry by host alone", "b.net.test", "", "B", "Net", "", "+6697", "c.net.test"},
        {"the entry's host at a port it does not give", "a.net.test", "7003", "A", "Net", "apass", "7003",
         "a.net.test"},
        {"the plain port of an SSL entry", "b.net.test", "6697", "b.net.test", "", "", "6697", "b.net.test"},
        {"another host", "own.test", "6668", "own.test", "", "", "6668", "own.test"},
        {"another host without a port", "own.test", "", "own.test", "", "", "6667", "own.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(servers_select_group("Net", conn), 1);
        ASSERT_EQ(conn->stored_identity[8], "apass");
        conn_choose_server(conn, c.host, c.port);
        EXPECT_EQ(conn->stored_identity[6], c.description);
        EXPECT_EQ(conn->stored_identity[7], c.group);
        EXPECT_EQ(conn->stored_identity[8], c.password);
        EXPECT_EQ(conn->stored_identity[9], c.port_after);
        conn_next_server(conn);
        EXPECT_TRUE(text_equal_nocase(conn->stored_identity[5], c.retry_host)) << conn->stored_identity[5];
        if (text_equal_nocase(c.retry_host, c.host)) {
            EXPECT_EQ(conn->stored_identity[9], c.port_after);
        }
        // Asked again, the retry still stays or walks on.
        const std::string after_one = conn->stored_identity[5];
        conn_next_server(conn);
        EXPECT_EQ(text_equal_nocase(conn->stored_identity[5], after_one), text_equal_nocase(c.retry_host, c.host))
            << conn->stored_identity[5];
    }
}

TEST_F(ServersFile, SuccessCountsGrowStaySortedAndKeepThirty)
{
    std::vector<std::string> many;
    for (int i = 0; i < 31; ++i)
        many.push_back("s" + std::to_string(i) + ".test," + std::to_string(100 - i));
    write_servers({"ASERVER:a.test:6667GROUP:G"}, many);
    servers_record_success("s30.test", 1);  // 70 + 1, stays among the kept
    std::vector<std::string> s = section("success");
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s.front(), "s0.test,100");
    EXPECT_NE(std::find(s.begin(), s.end(), "s30.test,71"), s.end());
    for (std::size_t i = 1; i < s.size(); ++i)
        EXPECT_GE(std::stoi(s[i - 1].substr(s[i - 1].rfind(',') + 1)), std::stoi(s[i].substr(s[i].rfind(',') + 1)));
    // Repeated: one item whose count adds up, case ignored.
    servers_record_success("NEW.test", 1);
    servers_record_success("new.test", 1);
    s = section("success");
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& t) { return t.rfind("new.test", 0) == 0 || t.rfind("NEW.test", 0) == 0; }), 1);
    EXPECT_NE(std::find(s.begin(), s.end(), "new.test,2"), s.end());
}

TEST_F(ServersFile, RecentServersNewestFirstWithoutDuplicatesAtMostTen)
{
    write_servers({"ASERVER:a.test:6667GROUP:G"});
    for (int i = 0; i < 12; ++i)
        servers_add_recent("r" + std::to_string(i));
    servers_add_recent("R5");
    std::vector<std::string> r = section("recent");
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], "R5");
    EXPECT_EQ(r[1], "r11");
    EXPECT_EQ(std::count(r.begin(), r.end(), "r5"), 0);
}

TEST_F(ServersFile, TheServerInUseMovesToTheHeadWhenItsPortIsListed)
{
    write_servers({"ASERVER:a.test:6667GROUP:G", "BSERVER:b.test:6660-6669GROUP:G"});
    conn_apply_server_entry("BSERVER:b.test:6660-6669GROUP:G", conn);
    servers_note_connected(conn);
    std::vector<std::string> list = section("servers");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "BSERVER:b.test:6660-6669GROUP:G");
    EXPECT_EQ(section("recent").front(), "BSERVER:b.test:6660-6669GROUP:G");
    // A port outside the entry's list: the server in use is recorded as it is.
    conn->live_server[4] = "7777";
    servers_note_connected(conn);
    EXPECT_EQ(section("recent").front(), "BSERVER:b.test:7777GROUP:G");
    EXPECT_EQ(section("servers")[0], "BSERVER:b.test:6660-6669GROUP:G");
}

// The welcome of a server notes it (the head of the list and [recent]) only
// while the setting to record the server is on.
TEST_F(ServersFile, TheWelcomeNotesTheServerOnlyWhileThatIsOn)
{
    irc_dispatch_install();
    const int saved = opt(OPT_SERVER_TO_TOP);
    struct Case {
        const char* what;
        int on;
        const char* head;
        std::size_t recent;
    };
    const Case cases[] = {
        {"on", 1, "BSERVER:b.test:6660-6669GROUP:G", 1},
        {"off", 0, "ASERVER:a.test:6667GROUP:G", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_servers({"ASERVER:a.test:6667GROUP:G", "BSERVER:b.test:6660-6669GROUP:G"});
        conn_free(conn);
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        conn_apply_server_entry("BSERVER:b.test:6660-6669GROUP:G", conn);
        conn->live_identity[2] = "kest";
        conn->connected = 1;
        irc_state_new_link(conn);
        opt_set(OPT_SERVER_TO_TOP, c.on);
        irc_dispatch_line(":b.test 001 kest :Welcome", conn);
        ASSERT_TRUE(conn_is_live(conn));
        ASSERT_NE(irc_state(conn), nullptr);
        EXPECT_EQ(irc_state(conn)->registration & 1, 1) << "the welcome was taken";
        std::vector<std::string> list = section("servers");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0], c.head);
        EXPECT_EQ(section("recent").size(), c.recent);
    }
    opt_set(OPT_SERVER_TO_TOP, saved);
}

// A failed attempt walks on to the next server of the network, unless the
// /server request that named the host carried -l: then every retry goes to
// that host (one with a dot: a bare word may be a network's name).
TEST_F(ServersFile, ARetryKeepsToTheHostAServerRequestWithLNamed)
{
    write_servers({"ASERVER:a.net.test:6667GROUP:Net", "BSERVER:b.net.test:6667GROUP:Net", "CSERVER:cnet:6667GROUP:Net"});
    struct Case {
        const char* what;
        int keep_host;
        const char* named;  // the host the request named
        std::vector<std::string> retries;
    };
    const Case cases[] = {
        {"without -l the network is walked", 0, "a.net.test", {"b.net.test", "cnet"}},
        {"with -l the named host stays", 1, "a.net.test", {"a.net.test", "a.net.test"}},
        {"with -l a host without a dot is walked", 1, "cnet", {"a.net.test", "b.net.test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn_free(conn);
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        ASSERT_EQ(servers_select_group("Net", conn), 1);
        conn_choose_server(conn, c.named, "6667");
        ASSERT_EQ(conn->stored_identity[5], c.named);
        link_state(conn).server_l_switch = c.keep_host;
        conn->retry_count = 1;
        for (const std::string& expected : c.retries) {
            conn->connecting = 1;  // the attempt failed before its connect
            ASSERT_EQ(conn_schedule_retry(conn), 1);
            EXPECT_EQ(conn->stored_identity[5], expected);
        }
        conn_kill_connect_timer(conn);
        conn->connecting = 0;
    }
}

// A retry reads the server's entry again: a server of the list is tried at
// another port of its list each time, also when the retry does not walk the
// network; a server that is no entry keeps its port.
TEST_F(ServersFile, ARetryTriesAnotherPortOfTheServersEntry)
{
    const int saved = opt(OPT_RETRY_NEXT_SERVER);
    opt_set(OPT_RETRY_NEXT_SERVER, 0);
    write_servers({"SoloSERVER:solo.test:7000-7009GROUP:Solo"});
    struct Case {
        const char* what;
        const char* host;
        const char* port;
        bool moves;
    };
    const Case cases[] = {
        {"an entry with a range of ports", "solo.test", "7003", true},
        {"a server that is no entry", "own.test", "6668", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn_free(conn);
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        conn->stored_identity[0] = "Full Name";
        conn->stored_identity[1] = "user@example.test";
        conn->stored_identity[2] = "kest";
        conn_choose_server(conn, c.host, c.port);
        conn_identity_copy(0, conn);
        std::string previous = c.port;
        for (int attempt = 0; attempt < 3; ++attempt) {
            conn->connecting = 1;  // the attempt failed before its connect
            ASSERT_EQ(conn_schedule_retry(conn), 1);
            conn_connect_now(1, conn);
            ASSERT_TRUE(conn_is_live(conn));
            const std::string now = conn->live_server[4];
            EXPECT_EQ(conn->live_server[0], c.host);
            if (c.moves) {
                EXPECT_NE(now, previous);
                EXPECT_TRUE(now >= "7000" && now <= "7009" && now.size() == 4) << now;
            } else {
                EXPECT_EQ(now, c.port);
            }
            previous = now;
            conn_close(std::string(), conn);
        }
    }
    opt_set(OPT_RETRY_NEXT_SERVER, saved);
}

} // namespace
