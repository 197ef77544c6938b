// The server list as the Servers page edits it (tree, groups, sort,
// delete, save), and the program's own list written at a first start, all
// against servers files in a temporary settings folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "irc/lists/servers.h"
#include "options/default_servers.h"
#include "options/pages_connection.h"
#include "options/server_list_edit.h"
#include "platform/platform_test_env.h"
#include "support/test_support.h"

namespace {

class ServerListFile : public ::testing::Test {
protected:
    TempSettingsDir settings{"kest_optservers"};
    std::string saved_file;

    void SetUp() override
    {
        platform_test_app();
        ASSERT_TRUE(settings.made());
        saved_file = main_settings.servers_file;
        main_settings.servers_file = settings.path() + "servers.ini";
    }
    void TearDown() override
    {
        StringNode*& list = servers_list();
        strlist_free(&list);
        main_settings.servers_file = saved_file;
    }
    void write_servers(const std::vector<std::string>& entries)
    {
        std::string text = "[servers]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += "n" + std::to_string(i) + "=" + entries[i] + "\n";
        spit(servers_file(), text);
    }
    std::vector<std::string> file_entries()
    {
        std::vector<std::string> out;
        StringNode* list = ini_read_numbered_list("servers", "n", nullptr, servers_file(), 0);
        for (StringNode* n = list; n; n = n->next)
            out.push_back(n->text);
        strlist_free(&list);
        return out;
    }
};

const std::vector<std::string> kEntries = {
    "Alpha oneSERVER:a1.example:6667GROUP:Alpha",
    "LonelySERVER:lonely.example:7000",
    "Beta: Random ServerSERVER:b.example:6667GROUP:beta",
    "Alpha twoSERVER:a2.example:+6697GROUP:alpha",
    "Beta hubSERVER:bh.example:6667GROUP:Beta",
    "Numbered random serverSERVER:r.example:6667GROUP:42",
};

TEST_F(ServerListFile, TheTreeGroupsEntriesCaseIgnoredAndKeepsUngroupedOnTop)
{
    write_servers(kEntries);
    ServerListEdit edit;
    edit.load();
    const std::vector<ServerTreeRow> rows = edit.tree();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Alpha");
    EXPECT_EQ(rows[0].children, (std::vector<int>{0, 3}));
    EXPECT_EQ(rows[1].label, "Lonely");
    EXPECT_EQ(rows[1].entry, 1);
    EXPECT_TRUE(rows[1].children.empty());
    EXPECT_EQ(rows[2].label, "beta");
    EXPECT_EQ(rows[2].children, (std::vector<int>{2, 4}));
    EXPECT_EQ(rows[3].label, "42");
    EXPECT_EQ(rows[3].children, std::vector<int>{5});
}

// Networks named with Turkish letters: the Servers page shows one network
// whatever the case of its letters, sorts its servers together, deletes it
// whole and offers it once to the perform list; a name that only looks
// alike ("Çaylaklar", the dotless "ızmir") stays a network of its own.
TEST_F(ServerListFile, ANetworkWithTurkishLettersIsOneNetworkWhateverTheCase)
{
    const std::vector<std::string> entries = {
        "Çaylak anaSERVER:ana.caylak.test:6667GROUP:Çaylak",
        "İzmir birSERVER:bir.izmir.test:6667GROUP:İzmir",
        "BaşkaSERVER:baska.test:6667GROUP:Çaylaklar",
        "Çaylak yedekSERVER:yedek.caylak.test:6667GROUP:ÇAYLAK",
        "ÖdevSERVER:odev.test:6667GROUP:Ödev",
        "İzmir ikiSERVER:iki.izmir.test:6667GROUP:izmir",
        "Izmir üçSERVER:uc.izmir.test:6667GROUP:ızmir",
        "Çaylak üçSERVER:uc.caylak.test:6667GROUP:çaylak",
    };
    write_servers(entries);
    ServerListEdit edit;
    edit.load();
    const std::vector<ServerTreeRow> rows = edit.tree();
    struct Row {
        const char* label;
        std::vector<int> children;
    } const expected[] = {
        {"Çaylak", {0, 3, 7}}, {"İzmir", {1, 5}}, {"Çaylaklar", {2}}, {"Ödev", {4}}, {"ızmir", {6}},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].children, expected[i].children);
    }

    // The perform list's networks: each once, with its first spelling.
    const std::vector<std::string> names = servers_group_names(entries);
    for (const char* name : {"Çaylak", "İzmir", "Çaylaklar", "Ödev", "ızmir"})
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(name)), 1) << name;
    EXPECT_EQ(names.size(), 5u);
    // ... in the order of the Turkish alphabet.
    EXPECT_EQ(names, (std::vector<std::string>{"Çaylak", "Çaylaklar", "ızmir", "İzmir", "Ödev"}));

    // Sorted, a network's servers stand together; sorting again changes nothing.
    edit.sort();
    auto group_at = [&edit](std::size_t i) { return servers_parse_entry(edit.entries[i]).group; };
    for (const char* host : {"ana.caylak.test", "yedek.caylak.test", "uc.caylak.test"}) {
        const auto at = std::find_if(edit.entries.begin(), edit.entries.end(),
                                     [host](const std::string& t) { return servers_parse_entry(t).host == host; });
        ASSERT_NE(at, edit.entries.end());
        const std::size_t i = static_cast<std::size_t>(at - edit.entries.begin());
        const bool next_same = i + 1 < edit.entries.size() && servers_same_group(group_at(i + 1), "Çaylak");
        const bool prev_same = i > 0 && servers_same_group(group_at(i - 1), "Çaylak");
        EXPECT_TRUE(next_same || prev_same) << host;
    }
    const std::vector<std::string> once = edit.entries;
    edit.sort();
    EXPECT_EQ(edit.entries, once);

    // Deleting the network deletes all three spellings and nothing else.
    edit.remove_group("çAYLAK");
    EXPECT_EQ(edit.entries.size(), entries.size() - 3);
    for (const std::string& t : edit.entries)
        EXPECT_FALSE(servers_same_group(servers_parse_entry(t).group, "Çaylak")) << t;
}

TEST_F(ServerListFile, SortPutsGroupsFirstAndRandomServersFirstInTheirGroup)
{
    write_servers(kEntries);
    ServerListEdit edit;
    edit.load();
    edit.sort();
    EXPECT_EQ(edit.entries, (std::vector<std::string>{
                                "Numbered random serverSERVER:r.example:6667GROUP:42",
                                "Alpha oneSERVER:a1.example:6667GROUP:Alpha",
                                "Alpha twoSERVER:a2.example:+6697GROUP:alpha",
                                "Beta: Random ServerSERVER:b.example:6667GROUP:beta",
                                "Beta hubSERVER:bh.example:6667GROUP:Beta",
                                "LonelySERVER:lonely.example:7000",
                            }));
    // Sorting twice changes nothing more.
    const std::vector<std::string> once = edit.entries;
    edit.sort();
    EXPECT_EQ(edit.entries, once);
}

// Networks come in the order of the Turkish alphabet, each with its
// spellings together, the servers without one last.
TEST_F(ServerListFile, SortOrdersTurkishNetworkNamesByTheAlphabet)
{
    write_servers({
        "zSERVER:z.example:6667GROUP:Zeta",
        "ıSERVER:i1.example:6667GROUP:ıstanbul",
        "çSERVER:c1.example:6667GROUP:Çukurova",
        "yalnızSERVER:y.example:6667",
        "iSERVER:i2.example:6667GROUP:İzmir",
        "aSERVER:a1.example:6667GROUP:Aralık",
        "üSERVER:u2.example:6667GROUP:Ümraniye",
        "ç2SERVER:c2.example:6667GROUP:ÇUKUROVA",
        "a2SERVER:a2.example:6667GROUP:Açık",
        "uSERVER:u1.example:6667GROUP:Uzun",
        "cSERVER:c0.example:6667GROUP:Ceviz",
        "ğSERVER:a3.example:6667GROUP:Ağ",
    });
    ServerListEdit edit;
    edit.load();
    edit.sort();
    std::vector<std::string> groups;
    for (const std::string& t : edit.entries)
        groups.push_back(servers_parse_entry(t).group);
    EXPECT_EQ(groups, (std::vector<std::string>{"Açık", "Ağ", "Aralık", "Ceviz", "ÇUKUROVA", "Çukurova", "ıstanbul",
                                                "İzmir", "Uzun", "Ümraniye", "Zeta", ""}));
    const std::vector<std::string> once = edit.entries;
    edit.sort();
    EXPECT_EQ(edit.entries, once);
}

TEST_F(ServerListFile, EditsStayInTheCopyUntilSaved)
{
    write_servers(kEntries);
    ServerListEdit edit;
    edit.load();
    EXPECT_FALSE(edit.changed);
    edit.remove_group("ALPHA");
    edit.remove_entry(0);  // Lonely
    const int at = edit.put(-1, "NewSERVER:new.example:6667GROUP:Gamma");
    EXPECT_EQ(edit.put(at, "RenamedSERVER:new.example:6668GROUP:Gamma"), at);
    EXPECT_TRUE(edit.changed);
    // Nothing written yet: the file and the loaded list are as they were.
    EXPECT_EQ(file_entries(), kEntries);
    int loaded = 0;
    for (StringNode* n = servers_list(); n; n = n->next)
        ++loaded;
    EXPECT_EQ(loaded, static_cast<int>(kEntries.size()));

    edit.save();
    EXPECT_FALSE(edit.changed);
    const std::vector<std::string> expected = {
        "Beta: Random ServerSERVER:b.example:6667GROUP:beta",
        "Beta hubSERVER:bh.example:6667GROUP:Beta",
        "Numbered random serverSERVER:r.example:6667GROUP:42",
        "RenamedSERVER:new.example:6668GROUP:Gamma",
    };
    EXPECT_EQ(file_entries(), expected);
    EXPECT_EQ(servers_group_entries("gamma"), std::vector<std::string>{expected[3]});
    // Removing what is not there changes nothing.
    edit.remove_entry(17);
    edit.remove_entry(-1);
    edit.remove_group("Nowhere");
    EXPECT_FALSE(edit.changed);
}

TEST_F(ServerListFile, AFirstStartWritesTheProgramsOwnListOnce)
{
    const std::string path = servers_file();
    ASSERT_EQ(servers_write_defaults(path), 1);
    const std::vector<std::string> written = file_entries();
    ASSERT_EQ(static_cast<int>(written.size()), kDefaultServerEntryCount);
    // Every entry parses with a host, ports and a group; Libera.Chat and
    // OFTC come with plain and SSL ports.
    bool libera_plain = false, libera_ssl = false, oftc_plain = false, oftc_ssl = false;
    for (const std::string& t : written) {
        const ServerEntry e = servers_parse_entry(t);
        EXPECT_FALSE(e.host.empty()) << t;
        EXPECT_FALSE(e.ports.empty()) << t;
        EXPECT_FALSE(e.group.empty()) << t;
        EXPECT_EQ(servers_entry_text(e), t);
        const bool ssl = e.ports[0] == '+';
        if (e.group == "Libera.Chat")
            (ssl ? libera_ssl : libera_plain) = true;
        if (e.group == "OFTC")
            (ssl ? oftc_ssl : oftc_plain) = true;
    }
    EXPECT_TRUE(libera_plain && libera_ssl && oftc_plain && oftc_ssl);
    EXPECT_EQ(servers_networks(), (std::vector<std::string>{"Libera.Chat", "OFTC"}));

    // A second start finds the file and leaves it alone, edits and all.
    write_servers({"MineSERVER:mine.example:6667GROUP:Mine"});
    EXPECT_EQ(servers_write_defaults(path), 0);
    EXPECT_EQ(file_entries(), std::vector<std::string>{"MineSERVER:mine.example:6667GROUP:Mine"});
    // An existing empty file is the user's choice too.
    spit(path, "");
    EXPECT_EQ(servers_write_defaults(path), 0);
    EXPECT_EQ(slurp(path), "");
}

// The label under the server list: the group before the description,
// unless the description already begins with it; the host without one.
TEST(ServerLabel, GroupBeforeTheDescriptionOnce)
{
    struct Case {
        const char* host;
        const char* description;
        const char* group;
        const char* label;
    } const cases[] = {
        {"a.example", "Alpha one", "Alpha", "Alpha one"},
        {"b.example", "Random Server", "Beta", "Beta: Random Server"},
        {"c.example", "beta hub", "Beta", "beta hub"},
        {"d.example", "Lonely", "", "Lonely"},
        {"e.example", "", "", "e.example"},
        {"f.example", "", "Gamma", "Gamma: f.example"},
        {"g.example", "X", "X", "X"},
        {"h.example", "Çaylak ana sunucu", "çaylak", "Çaylak ana sunucu"},
        {"i.example", "İzmir bir", "izmir", "İzmir bir"},
        {"j.example", "Izmir bir", "ızmir", "ızmir: Izmir bir"},
        {"k.example", "Ödev", "Öde", "Ödev"},
        {"l.example", "Ana", "Çaylak", "Çaylak: Ana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(page_server_label(c.host, c.description, c.group), c.label);
    }
}

} // namespace
