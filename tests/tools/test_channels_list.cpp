// The channels list against the protocol's real numerics table: the request
// a filter makes, the reply lines it keeps, shows and writes to the list
// file, the list file read back, the network name from the welcome text,
// and a hostile server's flood of long lines.
#include <gtest/gtest.h>

#include <functional>
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "commands/channel_commands.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "irc/chat_test_support.h"
#include "irc/numerics/query_replies.h"
#include "support/cpu_time.h"
#include "support/test_locales.h"
#include "core/ini.h"
#include "core/secret_cipher.h"
#include "tools/channels_list.h"
#include "tools/channels_list_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ChannelsList : public ChatLink {
protected:
    void SetUp() override
    {
        ChatLink::SetUp();
        conn->registered = 1;
        saved_range_ = opt(OPT_CHANLIST_RANGE_REQUEST);
        opt_set(OPT_CHANLIST_RANGE_REQUEST, 0);
        dir_ = std::filesystem::temp_directory_path() / ("kest_chanlist_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        saved_dir_ = main_settings.chans_dir;
        main_settings.chans_dir = dir_.string() + "/";
        // A welcome notes the network among the recent servers: in the test's
        // folder, not in the folder the tests run from.
        saved_servers_ = main_settings.servers_file;
        main_settings.servers_file = dir_.string() + "/servers.ini";
        query_chanlist_entry = chanlist_add_reply_line;
        irc_chanlist_network_from_welcome = chanlist_network_from_welcome_text;
        irc_chanlist_network_from_info = chanlist_network_from_info;
        conn_chanlist_copy_filter = chanlist_copy_filter;
        channels_list_install();
        saved_defaults_ = chanlist_defaults;
        chanlist_defaults = ChannelListFilter{};
        chanlist_defaults.list_file = "test.txt";
        chanlist_copy_filter(0, conn);
        chanlist_changed.add_once(changed_listener_, 50, [this](Connection*, int change) { changes.push_back(change); });
    }
    void TearDown() override
    {
        chanlist_changed.remove(changed_listener_);
        channels_list_uninstall();
        chanlist_defaults = saved_defaults_;
        opt_set(OPT_CHANLIST_RANGE_REQUEST, saved_range_);
        main_settings.chans_dir = saved_dir_;
        main_settings.servers_file = saved_servers_;
        std::filesystem::remove_all(dir_);
        ChatLink::TearDown();
    }

    // The shown channels in the list's order.
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        const ChannelListState& st = chanlist_state(conn);
        for (int row : chanlist_shown_rows(conn)) {
            const std::string& t = st.lines[static_cast<std::size_t>(row)].text;
            out.push_back(t.substr(1, t.find('\t') - 1));
        }
        return out;
    }

    void list_reply(const std::vector<std::string>& entries)
    {
        feed(":srv 321 me Channel :Users  Name");
        for (const std::string& e : entries)
            feed(":srv 322 me " + e);
        feed(":srv 323 me :End of /LIST");
    }

    std::filesystem::path dir_;
    std::string saved_dir_;
    std::string saved_servers_;
    ChannelListFilter saved_defaults_;
    int changed_listener_ = 0;
    int saved_range_ = 0;
    std::vector<int> changes;
};

// ---- The request ----

TEST_F(ChannelsList, RequestLineFollowsTheServersKindAndTheFilter)
{
    struct Case {
        const char* what;
        int server_flags;
        const char* elist;   // null: no ELIST announced
        int safelist;        // SAFELIST announced
        int min, max;
        const char* match;
        int topic_option;
        const char* text;
        const char* line;
        int saves;
    } cases[] = {
        {"plain server", 0, nullptr, 0, 0, 9999, "", 0, "", "LIST\n", 1},
        {"plain server with a minimum still asks plainly", 0, nullptr, 0, 5, 20, "chat", 0, "", "LIST\n", 1},
        {"SAFELIST: the range and the match word", 0, nullptr, 1, 0, 9999, "chat", 0, "", "LIST <10000,*chat*\n", 1},
        {"SAFELIST with a minimum", 0, nullptr, 1, 3, 9, "", 0, "", "LIST >2,<10\n", 1},
        {"SAFELIST yields to the plain-list kind", kServerPlainList, nullptr, 1, 3, 9, "", 0, "", "LIST\n", 1},
        {"SAFELIST with a channel argument", 0, nullptr, 1, 3, 9, "", 0, "#only", "LIST #only\n", 0},
        {"range kind, no minimum", kServerPlusChannels, nullptr, 0, 0, 9999, "", 0, "", "LIST <10000\n", 1},
        {"range kind with a minimum", kServerPlusChannels, nullptr, 0, 5, 20, "", 0, "", "LIST >4,<21\n", 1},
        {"range with the match word", kServerOperModesAa, nullptr, 0, 1, 1, "chat talk", 0, "", "LIST >0,<2,*chat*\n", 1},
        {"match word left out under the topic option", kServerOperModesAa, nullptr, 0, 0, 50, "chat", 1, "",
         "LIST <51\n", 1},
        {"IRCX asks with LISTX", kServerIrcx, nullptr, 0, 0, 9999, "", 0, "", "LISTX <10000\n", 1},
        {"plain-list kind wins over range", kServerPlainList | kServerPlusChannels, nullptr, 0, 3, 9, "", 0, "",
         "LIST\n", 1},
        {"a channel argument is sent and not saved", kServerPlusChannels, nullptr, 0, 3, 9, "", 0, "#only",
         "LIST #only\n", 0},
        {"ELIST U gives the user range", 0, "U", 0, 0, 9999, "", 0, "", "LIST <10000\n", 1},
        {"ELIST MU: range and a starred word as it stands", 0, "MU", 0, 2, 9, "*kest*", 0, "",
         "LIST >1,<10,*kest*\n", 1},
        {"ELIST N: a negated word as it stands", 0, "N", 0, 0, 9999, "!*warez*", 0, "", "LIST !*warez*\n", 1},
        {"ELIST without letters asks plainly", 0, "", 0, 0, 9999, "chat", 0, "", "LIST\n", 1},
        {"ELIST wins over SAFELIST", 0, "", 1, 2, 9, "chat", 0, "", "LIST\n", 1},
        {"ELIST with a text: only the text", 0, "UM", 0, 2, 9, "chat", 0, "#x*", "LIST #x*\n", 0},
    };
    // The stored option of the same settings slot has no say in the request:
    // each case asks the same line under both of its values.
    for (int stored : {0, 1}) {
        opt_set(OPT_CHANLIST_RANGE_REQUEST, stored);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (stored ? " (option on)" : " (option off)"));
            conn->server_flags = c.server_flags;
            IrcConnState* st = irc_state(conn);
            st->elist_given = c.elist != nullptr;
            st->elist = c.elist ? c.elist : "";
            st->has_safelist = c.safelist;
            ChannelListFilter& f = chanlist_state(conn).filter;
            f.min_users = c.min;
            f.max_users = c.max;
            f.match_words = c.match;
            f.topic_option = c.topic_option;
            int save = -1;
            EXPECT_EQ(chanlist_request_line(c.text, conn, &save), c.line);
            EXPECT_EQ(save, c.saves);
        }
    }
}

TEST_F(ChannelsList, ClampingKeepsTheRangeInBounds)
{
    struct Case {
        int min, max, want_min, want_max;
    } cases[] = {
        {-1, 50, 0, 50}, {10000, 50, 0, 50}, {5, -1, 5, 9999}, {40, 10, 40, 40}, {0, 10000, 0, 9999},
        {9999, 9999, 9999, 9999},
    };
    for (const Case& c : cases) {
        ChannelListFilter f;
        f.min_users = c.min;
        f.max_users = c.max;
        chanlist_clamp(f);
        EXPECT_EQ(f.min_users, c.want_min) << c.min << " " << c.max;
        EXPECT_EQ(f.max_users, c.want_max) << c.min << " " << c.max;
    }
    ChannelListFilter t;
    t.created_low = -5;
    t.created_high = 3;
    t.topic_low = -9;
    t.topic_high = -4;
    chanlist_clamp(t);
    EXPECT_EQ(t.created_low, 0);
    EXPECT_EQ(t.created_high, 3);
    EXPECT_EQ(t.topic_low, -9);
    EXPECT_EQ(t.topic_high, 0);
}

// The match and hide words are kept to 1024 bytes, cut between letters:
// short ones as typed, and a cut that would fall inside a two-byte letter
// leaves that letter out whole.
TEST_F(ChannelsList, ClampingCutsTheWordsBetweenLetters)
{
    const std::string s = "\xc5\x9f";  // one two-byte letter
    std::string letters;
    for (int i = 0; i < 600; ++i) letters += s;
    struct Case {
        std::string words;
        std::size_t want;  // bytes kept
    } cases[] = {
        {"kısa çay", std::string("kısa çay").size()},
        {std::string(1024, 'a'), 1024},
        {std::string(1025, 'a'), 1024},
        {letters.substr(0, 1024), 1024},                // exactly at the limit
        {"a" + letters.substr(0, 1024), 1023},          // a letter crosses it
        {letters, 1024},
    };
    for (const Case& c : cases) {
        ChannelListFilter f;
        f.match_words = c.words;
        f.hide_words = c.words;
        chanlist_clamp(f);
        SCOPED_TRACE(c.words.size());
        EXPECT_EQ(f.match_words, c.words.substr(0, c.want));
        EXPECT_EQ(f.hide_words, c.words.substr(0, c.want));
        chanlist_clamp(f);  // a second clamp keeps what the first kept
        EXPECT_EQ(f.match_words.size(), c.want);
    }
}

TEST_F(ChannelsList, ARequestTextIsCutBetweenLetters)
{
    const std::string s = "\xc5\x9f";  // one two-byte letter
    std::string letters;
    for (int i = 0; i < 600; ++i) letters += s;
    struct Case {
        const char* what;
        std::string text;
        std::string sent;  // the text as the LIST line carries it
    } cases[] = {
        {"short text unchanged", "#çay*", "#çay*"},
        {"one letter unchanged", "\xc4\xb0", "\xc4\xb0"},
        {"plain bytes up to the limit", "#" + std::string(1023, 'a'), "#" + std::string(1023, 'a')},
        {"plain bytes past the limit", "#" + std::string(1100, 'a'), "#" + std::string(1023, 'a')},
        {"letters ending at the limit", letters.substr(0, 1024), letters.substr(0, 1024)},
        {"a letter across the limit left out whole", "#" + letters, "#" + letters.substr(0, 1022)},
        {"a three-byte letter across it", std::string(1022, 'a') + "\xe2\x82\xac", std::string(1022, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chanlist_send_list(c.text, conn);
        ASSERT_FALSE(sent().empty());
        EXPECT_EQ(sent().back(), "LIST " + c.sent + "\n");
        feed(":srv 323 me :End of /LIST");
        ASSERT_EQ(conn->chanlist_busy, 0) << "idle for the next case";
    }
}

TEST_F(ChannelsList, ListArgumentsAreCutBetweenLetters)
{
    const std::string s = "\xc5\x9f";  // one two-byte letter
    std::string letters;
    for (int i = 0; i < 200; ++i) letters += s;
    struct Case {
        const char* what;
        const char* elist;  // nullptr: the server announced no ELIST
        std::string arg;
        std::string channel;  // the LIST line's argument; empty: none
        std::string words;    // the match words the listing keeps
    } cases[] = {
        {"a short channel unchanged", nullptr, "#çay", "#çay", ""},
        {"a channel ending at the limit", nullptr, "#" + std::string(255, 'k'), "#" + std::string(255, 'k'), ""},
        {"letters ending at the limit without ELIST", nullptr, letters.substr(0, 256), "", letters.substr(0, 256)},
        {"a channel with a letter across the limit", nullptr, "#" + letters, "#" + letters.substr(0, 254), ""},
        {"words with ELIST, a letter across the limit", "U", "a" + letters, "", "a" + letters.substr(0, 254)},
        {"words with ELIST ending at the limit", "U", letters, "", letters.substr(0, 256)},
        {"one long word without ELIST", nullptr, "a" + letters, "", "a" + letters.substr(0, 254)},
        {"short words without ELIST", nullptr, "*çay*", "", "çay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IrcConnState* st = irc_state(conn);
        st->elist_given = c.elist != nullptr;
        st->elist = c.elist ? c.elist : "";
        ASSERT_EQ(run({"list", c.arg}, cmd_list), 1);
        ASSERT_FALSE(sent().empty());
        if (!c.channel.empty()) {
            EXPECT_EQ(sent().back(), "LIST " + c.channel + "\n");
        }
        EXPECT_EQ(chanlist_state(conn).filter.match_words, c.words);
        feed(":srv 323 me :End of /LIST");
        ASSERT_EQ(conn->chanlist_busy, 0) << "idle for the next case";
    }
}

TEST_F(ChannelsList, ASecondListIsRefusedAndStopIsSentOnce)
{
    ASSERT_EQ(run({"list"}, cmd_list), 1);
    ASSERT_EQ(sent(), std::vector<std::string>{"LIST\n"});
    feed(":srv 321 me Channel :Users  Name");
    run({"list"}, cmd_list);
    EXPECT_EQ(sent().size(), 1u) << "no second LIST while one runs";
    run({"list", "stop"}, cmd_list);
    run({"list", "stop"}, cmd_list);
    EXPECT_EQ(sent(), (std::vector<std::string>{"LIST\n", "LIST stop\n"}));
    feed(":srv 323 me :End of /LIST");
    EXPECT_EQ(conn->chanlist_busy, 0);
    run({"list"}, cmd_list);
    EXPECT_EQ(sent().back(), "LIST\n") << "idle again: a new list may be asked for";
}

// ---- Replies ----

// The saved list's first line names the server and the time with English
// day and month names and a 24-hour clock in every locale (a Turkish one
// wrote its own names there).
TEST_F(ChannelsList, TheSavedHeaderIsTheSameInEveryLocale)
{
    const std::regex header_form("\\S* (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                 "\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}");
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        run({"list"}, cmd_list);
        list_reply({"#a 1 :t"});
        const std::string file = read_file(main_settings.chans_dir + "test.txt");
        const std::string header = file.substr(0, file.find("\r\n"));
        EXPECT_TRUE(std::regex_match(header, header_form)) << header;
        EXPECT_EQ(file.substr(file.find("\r\n") + 2), "#a 1 t\r\n");
    }
}

TEST_F(ChannelsList, RangeAndWordsDecideWhatIsShownAndWhatIsSaved)
{
    ChannelListFilter& f = chanlist_defaults;
    f.min_users = 5;
    f.max_users = 100;
    f.match_words = "chat";
    f.hide_option = 1;
    f.hide_words = "spam";
    run({"list"}, cmd_list);
    list_reply({
        "#chatters 10 :a place",        // in range, matches: shown and saved
        "#small-chat 2 :tiny",          // out of range: saved only
        "#other 50 :nothing here",      // in range, no match: saved only
        "#spamchat 40 :buy",            // hidden: neither
        "#chat100 100 :edge",           // the upper bound counts
        "#chat5 5",                     // the lower bound counts, no topic
        "#chat4 4 :below",              // just below: saved only
    });
    EXPECT_EQ(shown(), (std::vector<std::string>{"#chat100", "#chat5", "#chatters"})) << "sorted by name at the end";
    const std::string file = read_file(main_settings.chans_dir + "test.txt");
    const std::string body = file.substr(file.find("\r\n") + 2);
    EXPECT_EQ(body,
              "#chatters 10 a place\r\n#small-chat 2 tiny\r\n#other 50 nothing here\r\n#chat100 100 edge\r\n"
              "#chat5 5\r\n#chat4 4 below\r\n");
    EXPECT_EQ(file.find("#spamchat"), std::string::npos);
    EXPECT_EQ(chanlist_state(conn).received, 7);
    EXPECT_EQ(chanlist_state(conn).shown, 3);
    EXPECT_EQ(conn->chanlist_busy, 0);
    EXPECT_EQ(conn->chanlist_file, -1) << "the file is closed at the end";
}

// Words and topics in Turkish: the case of every letter is ignored, as it is
// for the letters of English, the dotted capital I included, in the plain
// words, the starred words and the hide words alike.
TEST_F(ChannelsList, TurkishWordsMatchWhateverTheirCase)
{
    struct Case {
        const char* words;
        const char* hide;
        std::vector<std::string> shown;
    } cases[] = {
        {"\xc5\x9f""eker", "", {"#\xc5\x9e""EKER"}},                                 // şeker finds #ŞEKER
        {"\xc3\x87""AY", "", {"#sohbet"}},                                          // ÇAY finds the topic's çay
        {"istanbul", "", {"#ist"}},                                                 // finds İSTANBUL
        {"*\xc4\x9f\xc3\xbcne\xc5\x9f*", "", {"#sohbet"}},                          // *ğüneş* finds ĞÜNEŞ
        {"!*\xc3\xa7""ay*", "", {"#ist", "#\xc5\x9e""EKER"}},                          // all but the çay topic
        {"", "\xc3\xa7""ay \xc5\x9f""eker", {"#ist"}},                                  // hidden whatever their case
        {"kedi", "", {}},                                                           // a word that is nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        ChannelListFilter& f = chanlist_defaults;
        f.min_users = 0;
        f.max_users = 9999;
        f.topic_option = 1;
        f.match_words = c.words;
        f.hide_option = 1;
        f.hide_words = c.hide;
        run({"list"}, cmd_list);
        list_reply({
            "#\xc5\x9e""EKER 3 :tatl\xc4\xb1lar",                        // #ŞEKER tatlılar
            "#sohbet 4 :\xc3\x87""AY ve \xc4\x9e\xc3\x9c""NE\xc5\x9e",   // ÇAY ve ĞÜNEŞ
            "#ist 5 :\xc4\xb0STANBUL",                                 // İSTANBUL
        });
        EXPECT_EQ(shown(), c.shown);
    }
}

// A user count with text after it counts its leading number, a sign
// included; a count without one counts 0.
TEST_F(ChannelsList, AUserCountCountsItsLeadingNumber)
{
    ChannelListFilter& f = chanlist_defaults;
    f.min_users = 0;
    f.max_users = 12;
    run({"list"}, cmd_list);
    list_reply({
        "#twelve 12x :in range",
        "#thirteen 13x :above",
        "#negative -3x :below zero",
        "#none x :no number",
        "#plain 7 :plain",
    });
    EXPECT_EQ(shown(), (std::vector<std::string>{"#none", "#plain", "#twelve"}));
}

TEST_F(ChannelsList, TopicOptionMatchesTheTopicToo)
{
    for (int topic_option : {0, 1}) {
        SCOPED_TRACE(topic_option);
        chanlist_defaults.match_words = "kittens";
        chanlist_defaults.topic_option = topic_option;
        run({"list"}, cmd_list);
        list_reply({"#pets 9 :all about \x02Kittens\x02", "#kittens 3 :x"});
        if (topic_option)
            EXPECT_EQ(shown(), (std::vector<std::string>{"#kittens", "#pets"}));
        else
            EXPECT_EQ(shown(), std::vector<std::string>{"#kittens"});
    }
}

TEST_F(ChannelsList, NamelessChannelsAreNeitherShownNorSaved)
{
    chanlist_defaults.nameless_option = 1;
    run({"list"}, cmd_list);
    // A Turkish letter names a channel as a letter of A to Z does; a sign, or
    // a byte that starts no character, does not.
    list_reply({"#- 3", "#0 3", "#0a 3", "#a 3", "#_x 3", "#00 3", "#\xC3\xA7" "ay 3", "#0\xC5\x9F 3",
                "#\xC4\xB0 3", "#\xE2\x82\xAC 3", "#\xC3 3", "#0\xE2\x82\xAC 3"});
    // In name order, the dotted capital İ folded to the i it stands for and
    // ç between c and d.
    EXPECT_EQ(shown(), (std::vector<std::string>{"#00", "#0a", "#0\xC5\x9F", "#a", "#\xC3\xA7" "ay", "#\xC4\xB0"}))
        << "a zero followed by a digit has a name";
    const std::string file = read_file(main_settings.chans_dir + "test.txt");
    EXPECT_EQ(file.find("#- "), std::string::npos);
    EXPECT_EQ(file.find("#_x"), std::string::npos);
    EXPECT_NE(file.find("#0a 3"), std::string::npos);
}

TEST_F(ChannelsList, ARequestWithAChannelLeavesTheListFileAlone)
{
    run({"list"}, cmd_list);
    list_reply({"#keep 4 :kept"});
    const std::string before = read_file(main_settings.chans_dir + "test.txt");
    ASSERT_NE(before.find("#keep"), std::string::npos);
    run({"list", "#other"}, cmd_list);
    EXPECT_EQ(sent().back(), "LIST #other\n");
    list_reply({"#other 9 :new"});
    EXPECT_EQ(shown(), std::vector<std::string>{"#other"});
    EXPECT_EQ(read_file(main_settings.chans_dir + "test.txt"), before);
}

TEST_F(ChannelsList, WindowHearsTheReplyBeginAddAndEnd)
{
    run({"list"}, cmd_list);
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back("#c" + std::to_string(i) + " 3 :t");
    list_reply(lines);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), kChanListOpen);
    EXPECT_EQ(changes.back(), kChanListEnded);
    const auto adds = std::count(changes.begin(), changes.end(), static_cast<int>(kChanListAdded));
    EXPECT_GE(adds, 2) << "the window is told in batches";
    EXPECT_LE(adds, 121);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), static_cast<int>(kChanListEnded)), 1);
}

TEST_F(ChannelsList, ALostLinkEndsTheListing)
{
    run({"list"}, cmd_list);
    feed(":srv 322 me #a 3 :x");
    ASSERT_EQ(conn->chanlist_busy, 2);
    reply_chanlist_end(conn);
    EXPECT_EQ(conn->chanlist_busy, 0);
    EXPECT_EQ(conn->chanlist_file, -1);
    reply_chanlist_end(conn);  // a second end changes nothing
    EXPECT_EQ(std::count(changes.begin(), changes.end(), static_cast<int>(kChanListEnded)), 1);
}

// ---- Words ----

TEST(ChannelsListWords, MatchWordsTable)
{
    struct Case {
        const char* words;
        const char* text;
        int result;
    } cases[] = {
        {"chat", "#chatroom", 1},
        {"CHAT", "#chatroom", 1},
        {"foo chat", "#chatroom", 1},
        {"foo bar", "#chatroom", 0},
        {"*room*", "#chatroom", 1},
        {"*zoo*", "#chatroom", 0},
        {"!*zoo*", "#chatroom", 1},
        {"!*room*", "#chatroom", 0},
        {"*", "#chatroom", 0},   // a lone star is a plain word
        {"  chat  ", "#chatroom", 1},
        {"", "#chatroom", 0},
        {"chat", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chanlist_match_words(c.words, c.text), c.result) << c.words << " / " << c.text;
}

TEST(ChannelsListWords, SafeNameTable)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Example", "Example"}, {"\"Quoted\"", "Quoted"}, {"two words", "two"},
        {"a/b\\c", "a_b_c"},    {"x-y.z", "x-y.z"},       {"", ""},
        {"'", ""},              {"ü", "ü"},
        // A letter of any alphabet is one letter; a sign or a byte that
        // starts no character is one "_".
        {"Ağİki", "Ağİki"},     {"a€b", "a_b"},           {"a\xC4" "b", "a_b"},
        {"\xC4", "_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chanlist_safe_name(c.in), c.out) << c.in;
}

TEST_F(ChannelsList, NetworkFromTheWelcomeText)
{
    struct Case {
        const char* text;
        const char* saved;
        const char* network;
        const char* file;
    } cases[] = {
        {"Welcome to the ExampleNet IRC Network me", "", "ExampleNet", "ExampleNet.txt"},
        {"Welcome to the ÜçNet IRC Network me", "", "ÜçNet", "ÜçNet.txt"},
        {"  welcome to the   Odd/Net! x", "", "Odd_Net_", "Odd_Net_.txt"},
        {"Welcome to the Internet Relay Network me", "", "", "channels.txt"},
        {"Welcome to the IRC world", "Saved", "Saved", "Saved.txt"},
        {"Hello there", "12345", "", "channels.txt"},
        {"Hello there", "", "", "channels.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        conn->network.clear();
        conn->live_server[2] = c.saved;
        irc_state(conn)->network_from_server = 0;
        chanlist_state(conn).filter.list_file.clear();
        chanlist_network_from_welcome_text(c.text, conn);
        EXPECT_EQ(conn->network, c.network);
        EXPECT_EQ(chanlist_state(conn).filter.list_file, c.file);
    }
}

// Each network keeps its channels in a file of its own: the welcome of a
// server names the file (whatever file the connection had before), and the
// lists asked for after it, one after another, are saved there and leave
// the default file and the other network's file alone.
TEST_F(ChannelsList, EachNetworksListGoesToItsOwnFile)
{
    std::ofstream(main_settings.chans_dir + "test.txt") << "h\n#default 1 kept\n";
    const std::string before = read_file(main_settings.chans_dir + "test.txt");
    struct Case {
        const char* welcome;
        const char* file;
        const char* channel;
    } cases[] = {
        {"Welcome to the BirNet IRC Network me", "BirNet.txt", "#bir"},
        {"Welcome to the İkiNet IRC Network me", "İkiNet.txt", "#iki"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.welcome);
        conn->live_server[2].clear();
        irc_state(conn)->registration = 0;  // a new logon, as after a reconnect
        feed(std::string(":srv 001 me :") + c.welcome);
        EXPECT_EQ(chanlist_state(conn).filter.list_file, c.file);
        for (int round = 0; round < 2; ++round) {
            run({"list"}, cmd_list);
            list_reply({std::string(c.channel) + " " + std::to_string(round + 3) + " :konu"});
            const std::string saved = read_file(main_settings.chans_dir + c.file);
            EXPECT_NE(saved.find(std::string(c.channel) + " " + std::to_string(round + 3) + " konu"), std::string::npos)
                << "round " << round;
        }
    }
    EXPECT_EQ(read_file(main_settings.chans_dir + "test.txt"), before);
    EXPECT_NE(read_file(main_settings.chans_dir + "BirNet.txt").find("#bir 4 konu"), std::string::npos)
        << "the second network's list leaves the first one's file alone";
}

// A network that names itself only in its ISUPPORT line (its welcome says
// "Welcome to the Internet Relay Network") keeps its list in a file of its
// own name: two such networks both wrote channels.txt, each list over the
// other's.
TEST_F(ChannelsList, TheNetworkTheServerAnnouncesNamesTheListFile)
{
    std::ofstream(main_settings.chans_dir + "channels.txt") << "h\n#genel 1 kept\n";
    const std::string before = read_file(main_settings.chans_dir + "channels.txt");
    struct Case {
        const char* network;
        const char* file;
        const char* channel;
    } cases[] = {
        {"\xC3\x9C\xC3\xA7Net", "\xC3\x9C\xC3\xA7Net.txt", "#uc"},
        {"D\xC3\xB6rtNet", "D\xC3\xB6rtNet.txt", "#dort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        conn->live_server[2].clear();
        irc_state(conn)->registration = 0;  // a new logon
        feed(":srv 001 me :Welcome to the Internet Relay Network me");
        feed(std::string(":srv 005 me CHANTYPES=# NETWORK=") + c.network + " :are supported");
        EXPECT_EQ(chanlist_state(conn).filter.list_file, c.file);
        run({"list"}, cmd_list);
        list_reply({std::string(c.channel) + " 3 :konu"});
        EXPECT_NE(read_file(main_settings.chans_dir + c.file).find(std::string(c.channel) + " 3 konu"),
                  std::string::npos);
    }
    EXPECT_EQ(read_file(main_settings.chans_dir + "channels.txt"), before);
}

TEST_F(ChannelsList, AnExistingFileOfTheNetworkIsTaken)
{
    std::ofstream(main_settings.chans_dir + "examplenet-old.txt") << "h\n";
    conn->network.clear();
    conn->live_server[2].clear();
    chanlist_state(conn).filter.list_file.clear();
    chanlist_network_from_welcome_text("Welcome to the ExampleNet x", conn);
    EXPECT_EQ(chanlist_state(conn).filter.list_file, "examplenet-old.txt");
    std::ofstream(main_settings.chans_dir + "EXAMPLENET.txt") << "h\n";
    chanlist_state(conn).filter.list_file.clear();
    chanlist_network_from_welcome_text("Welcome to the ExampleNet x", conn);
    EXPECT_EQ(chanlist_state(conn).filter.list_file, "EXAMPLENET.txt") << "the exact name wins";
}

// ---- The list file ----

TEST_F(ChannelsList, LoadingSkipsLinesWithoutACount)
{
    std::ofstream(main_settings.chans_dir + "test.txt")
        << "srv.example Fri Dec 11 10:00:00 2026\r\n"
        << "#good 12 a topic with  blanks\r\n"
        << "#nocount words here\r\n"
        << "#lonely\r\n"
        << "   #lead -3\n"
        << "#plus +7 t\n";
    ASSERT_EQ(chanlist_load_file(conn), 1);
    const ChannelListState& st = chanlist_state(conn);
    EXPECT_EQ(st.header, "srv.example Fri Dec 11 10:00:00 2026");
    ASSERT_EQ(st.lines.size(), 3u);
    EXPECT_EQ(st.lines[0].text, " #good\t12\ta topic with  blanks");
    EXPECT_EQ(st.lines[0].users, 12);
    EXPECT_EQ(st.lines[1].text, " #lead\t-3");
    EXPECT_EQ(st.lines[1].users, 1) << "no positive count counts as 1";
    EXPECT_EQ(st.lines[2].text, " #plus\t+7\tt");
}

TEST_F(ChannelsList, RefillAppliesTheFilterToTheStoredFile)
{
    std::ofstream(main_settings.chans_dir + "test.txt") << "hdr\n#a 1 x\n#b 50 music\n#c 500 music\n#d 50 other\n";
    chanlist_defaults.min_users = 10;
    chanlist_defaults.max_users = 100;
    chanlist_defaults.match_words = "music";
    chanlist_defaults.topic_option = 1;
    EXPECT_EQ(chanlist_refill(1, conn), 1);
    EXPECT_EQ(shown(), std::vector<std::string>{"#b"});
    chanlist_defaults.match_words.clear();
    EXPECT_EQ(chanlist_refill(0, conn), 2) << "from the kept lines, no reload";
    EXPECT_EQ(shown(), (std::vector<std::string>{"#b", "#d"}));
    std::filesystem::remove(main_settings.chans_dir + "test.txt");
    EXPECT_EQ(chanlist_refill(1, conn), 0) << "a missing file shows nothing";
}

TEST_F(ChannelsList, SaveTextWritesTheShownLines)
{
    run({"list"}, cmd_list);
    list_reply({"#b 3 :bee", "#a 4"});
    const std::string out = main_settings.chans_dir + "saved.txt";
    ASSERT_EQ(chanlist_save_text(conn, out), 1);
    const std::string text = read_file(out);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "#a 4\n#b 3 bee\n");
    EXPECT_EQ(chanlist_save_text(conn, main_settings.chans_dir + "no/such/dir/x.txt"), 0);
}

// Sorting by topic or name goes by the text the list shows: bold and
// colour codes in front of a topic (or inside a name) do not put it first.
TEST_F(ChannelsList, SortingGoesByTheShownTextNotItsCodes)
{
    run({"list"}, cmd_list);
    list_reply({"#b 3 :\x02zebra\x02", "#c 30 :mango", "#a 7 :\x03" "04,01apple\x03", "#\x1f" "z 1 :\x16kiwi"});
    struct Case {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {2, {"#a", "#\x1f" "z", "#c", "#b"}},
        {0, {"#a", "#b", "#c", "#\x1f" "z"}},
    };
    for (const Case& c : cases) {
        chanlist_sort(c.mode, conn);
        EXPECT_EQ(shown(), c.order) << c.mode;
    }
}

TEST_F(ChannelsList, SortModesOrderTheShownLines)
{
    run({"list"}, cmd_list);
    list_reply({"#b 3 :zebra", "#C 30 :apple", "#a 7 :mango"});
    struct Case {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {1, {"#C", "#a", "#b"}},
        {2, {"#C", "#a", "#b"}},
        {0, {"#a", "#b", "#C"}},
        {0, {"#a", "#b", "#C"}},   // sorting twice changes nothing
    };
    for (const Case& c : cases) {
        chanlist_sort(c.mode, conn);
        EXPECT_EQ(shown(), c.order) << c.mode;
    }
}

// Sorting by name or by topic ignores the case of Turkish letters as of
// A to Z and puts them in their places in the alphabet: #İzmir1 stands by
// #izmir2, #ÇAY3 after #çay2, and both after #cay1 and before #dere, not
// after every name in plain letters; a topic in capitals stands by the same
// words in small letters.
TEST_F(ChannelsList, SortingByNameOrTopicIgnoresTheCaseOfTurkishLetters)
{
    run({"list"}, cmd_list);
    list_reply({"#izmir2 1 :\xc3\xa7" "ay 2", "#\xc4\xb0zmir1 2 :jale", "#jale 3 :\xc3\x87" "AY 3",
                "#\xc3\x87" "AY3 4 :\xc4\xb0ZM\xc4\xb0R 1", "#\xc3\xa7" "ay2 5 :izmir 2", "#cay1 6 :dere",
                "#dere 7 :cay"});
    struct Case {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"#cay1", "#\xc3\xa7" "ay2", "#\xc3\x87" "AY3", "#dere", "#\xc4\xb0zmir1", "#izmir2", "#jale"}},
        {2, {"#dere", "#izmir2", "#jale", "#cay1", "#\xc3\x87" "AY3", "#\xc3\xa7" "ay2", "#\xc4\xb0zmir1"}},
        {0, {"#cay1", "#\xc3\xa7" "ay2", "#\xc3\x87" "AY3", "#dere", "#\xc4\xb0zmir1", "#izmir2", "#jale"}},
    };
    for (const Case& c : cases) {
        chanlist_sort(c.mode, conn);
        EXPECT_EQ(shown(), c.order) << c.mode;
    }
}

// ---- A hostile server ----

TEST_F(ChannelsList, AFloodOfLongLinesStaysBounded)
{
    const std::string long_name = "#" + std::string(499, 'x');
    const std::string topic(10 * 1024, 't');
    run({"list"}, cmd_list);
    feed(":srv 321 me Channel :Users  Name");
    const double start = thread_cpu_ms();
    for (int i = 0; i < 100000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0: feed(":srv 322 me " + long_name + n + " 5 :x"); break;         // too long: dropped
        case 1: feed(":srv 322 me #c\x03" "4,1" + n + " 7 :\x01\x02" "ctl"); break;
        case 2: feed(":srv 322 me #t" + n + " 9 :" + topic); break;
        default: feed(":srv 322 me #p" + n + " 1"); break;
        }
    }
    feed(":srv 323 me :End of /LIST");
    const double spent = thread_cpu_ms() - start;
    const ChannelListState& st = chanlist_state(conn);
    EXPECT_EQ(st.received, 75000) << "the over-long names never reach the list";
    EXPECT_EQ(st.shown, 75000);
    EXPECT_LE(st.kept_bytes, kChanListKeptBytes);
    for (const ChannelListLine& l : st.lines)
        ASSERT_LE(l.text.size(), 1 + 50 + 1 + 16 + 1 + kChanListTopicMax);
    EXPECT_LT(spent, 60000.0);
}

// A topic past what a line keeps ends on a whole letter, whether it came
// in a reply or from a stored file: a topic of Turkish letters showed a
// broken sign at its end and the list file kept half a letter.
TEST_F(ChannelsList, ALongTopicIsCutBetweenLetters)
{
    const std::string letters = "a" + [] { std::string t; for (int i = 0; i < 700; ++i) t += "ş"; return t; }();
    ASSERT_GT(letters.size(), kChanListTopicMax);
    for (int from_file = 0; from_file < 2; ++from_file) {
        SCOPED_TRACE(from_file ? "from the file" : "from the reply");
        if (from_file) {
            std::ofstream(main_settings.chans_dir + "test.txt") << "srv Fri\r\n#uzun 5 " << letters << "\r\n";
            chanlist_refill(1, conn);
        } else {
            run({"list"}, cmd_list);
            list_reply({"#uzun 5 :" + letters});
        }
        const ChannelListState& st = chanlist_state(conn);
        ASSERT_EQ(st.lines.size(), 1u);
        const std::string& line = st.lines[0].text;
        const std::string topic = line.substr(line.rfind('\t') + 1);
        EXPECT_LE(topic.size(), kChanListTopicMax);
        EXPECT_GE(topic.size(), kChanListTopicMax - 1);
        EXPECT_EQ(utf8_detect(topic), 2) << "whole letters only";
        EXPECT_EQ(letters.compare(0, topic.size(), topic), 0);
        if (!from_file) {
            // The list file keeps the topic as the list shows it.
            std::ifstream in(main_settings.chans_dir + "test.txt");
            std::string header, saved;
            std::getline(in, header);
            std::getline(in, saved);
            EXPECT_EQ(saved, "#uzun 5 " + topic + "\r");
        }
    }
}

// A server that never ends its list fills neither the memory nor the disk:
// the list file keeps what the window keeps, where every line past the
// window's bound still went to the file, without end.
TEST_F(ChannelsList, AnEndlessReplyLeavesTheListFileBounded)
{
    const std::string topic(1000, 'k');
    // A user count of thousands of digits weighs in the file no more than
    // in the window.
    const std::string huge_count(4000, '4');
    run({"list"}, cmd_list);
    feed(":srv 321 me Channel :Users  Name");
    const int lines = 2 * static_cast<int>(kChanListKeptBytes / topic.size()) + 10000;
    for (int i = 0; i < lines; ++i)
        feed(":srv 322 me #k" + std::to_string(i) + (i % 2 ? " 4 :" + topic : " " + huge_count + " :x"));
    const ChannelListState& st = chanlist_state(conn);
    EXPECT_LE(st.kept_bytes, kChanListKeptBytes);
    EXPECT_GT(st.dropped, 0);
    const std::string path = main_settings.chans_dir + "test.txt";
    // A line end and a header more than the window keeps.
    EXPECT_LE(std::filesystem::file_size(path), kChanListKeptBytes / 10 * 11);
    feed(":srv 323 me :End of /LIST");
    // The file reads back as the lines the window kept.
    const std::size_t kept = st.lines.size();
    EXPECT_LT(kept, static_cast<std::size_t>(lines));
    chanlist_refill(1, conn);
    EXPECT_EQ(st.lines.size(), kept);
}

TEST_F(ChannelsList, ReceivingGrowsLinearly)
{
    auto run_list = [this](int n) {
        run({"list"}, cmd_list);
        feed(":srv 321 me Channel :Users  Name");
        const double start = thread_cpu_ms();
        for (int i = 0; i < n; ++i)
            feed(":srv 322 me #n" + std::to_string(n - i) + " 3 :topic");
        feed(":srv 323 me :End of /LIST");
        return thread_cpu_ms() - start;
    };
    run_list(2000);  // warm up
    const double small = run_list(10000);
    const double large = run_list(40000);
    // Four times the lines: about four times the work, far below sixteen.
    EXPECT_LT(large, small * 9 + 50.0);
}


// ---- The options dialog ----

class ChannelsListOptions : public ChannelsList {
protected:
    void SetUp() override
    {
        ChannelsList::SetUp();
        saved_ini_ = main_ini_path;
        main_ini_path = dir_.string() + "/kest.ini";
        saved_history_ = chanlist_history;
        chanlist_history.clear();
        saved_lock_ = chanlist_lock_password;
        chanlist_lock_password.clear();
    }
    void TearDown() override
    {
        chanlist_history = saved_history_;
        chanlist_lock_password = saved_lock_;
        main_ini_path = saved_ini_;
        ChannelsList::TearDown();
    }

    std::unique_ptr<QDialog> dialog()
    {
        std::unique_ptr<QDialog> d(chanlist_options_create(conn));
        EXPECT_TRUE(d);
        return d;
    }
    template <class T> static T* c(QDialog* d, const char* name)
    {
        T* w = d->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Fills the dialog's fields and presses a button.
    void fill_and_press(QDialog* d, int min, int max, const char* match, const char* hide, int topic, int hide_on,
                        int nameless, const char* file, const char* button)
    {
        c<QSpinBox>(d, "c134")->setValue(min);
        c<QSpinBox>(d, "c135")->setValue(max);
        c<QComboBox>(d, "c130")->setEditText(QString::fromUtf8(match));
        c<QLineEdit>(d, "c137")->setText(QString::fromUtf8(hide));
        c<QCheckBox>(d, "c133")->setChecked(topic != 0);
        c<QCheckBox>(d, "c132")->setChecked(hide_on != 0);
        c<QCheckBox>(d, "c138")->setChecked(nameless != 0);
        c<QComboBox>(d, "c140")->setEditText(QString::fromUtf8(file));
        QTest::mouseClick(c<QPushButton>(d, button), Qt::LeftButton);
    }

    std::string saved_ini_;
    std::vector<std::string> saved_history_;
    std::string saved_lock_;
};

TEST_F(ChannelsListOptions, SettingsRoundTripThroughTheDialog)
{
    // Hide words as long as the filter keeps them (1,024 bytes), in Turkish
    // letters: their enciphered form is a third longer than that.
    std::string longest_hide;
    for (int i = 0; i < 85; ++i)
        longest_hide += "ğüşiöç ";
    longest_hide += "abcd";
    ASSERT_EQ(longest_hide.size(), 1024u);
    struct Case {
        const char* what;
        int min, max;
        const char* match;
        const char* hide;
        int topic, hide_on, nameless;
        const char* file;
        const char* button;
        // What is read back from the settings file.
        int want_min, want_max;
        const char* want_match;
        const char* want_hide;
        const char* want_file;
    } cases[] = {
        {"the widest range", 0, 9999, "", "", 0, 0, 0, "net.txt", "c1", 0, 9999, "", "", "net.txt"},
        {"a one-user range, one-letter words", 1, 1, "a", "b", 1, 1, 1, "x.txt", "c1", 1, 1, "a", "b", "x.txt"},
        {"a maximum below the minimum takes the minimum", 50, 10, "chat", "warez", 0, 1, 0, "a.txt", "c1", 50, 50,
         "chat", "warez", "a.txt"},
        {"blanks are collapsed", 3, 300, "  chat   talk  ", " spam   eggs ", 1, 0, 1, "b.txt", "c1", 3, 300,
         "chat talk", "spam eggs", "b.txt"},
        {"Esc reads everything as well", 7, 70, "news", "", 0, 0, 0, "c.txt", "c2", 7, 70, "news", "", "c.txt"},
        {"an empty file name becomes the default", 0, 9999, "", "", 0, 0, 0, "", "c1", 0, 9999, "", "",
         "channels.txt"},
        {"the longest hide words come back whole", 0, 9999, "", longest_hide.c_str(), 0, 1, 0, "d.txt", "c1", 0,
         9999, "", longest_hide.c_str(), "d.txt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto d = dialog();
        fill_and_press(d.get(), k.min, k.max, k.match, k.hide, k.topic, k.hide_on, k.nameless, k.file, k.button);
        EXPECT_FALSE(d->isVisible());
        // The connection takes the filter at once.
        const ChannelListFilter& mine = chanlist_state(conn).filter;
        EXPECT_EQ(mine.min_users, k.want_min);
        EXPECT_EQ(mine.max_users, k.want_max);
        EXPECT_EQ(mine.match_words, k.want_match);
        EXPECT_EQ(mine.created_low, -9);
        // The settings file holds it: load it back into cleared defaults.
        chanlist_defaults = ChannelListFilter{};
        chanlist_defaults.hide_words = "stale";
        std::ofstream(main_settings.chans_dir + k.want_file) << "srv now\n";
        chanlist_load_settings();
        const ChannelListFilter& f = chanlist_defaults;
        EXPECT_EQ(f.min_users, k.want_min);
        EXPECT_EQ(f.max_users, k.want_max);
        EXPECT_EQ(f.hide_words, k.want_hide);
        EXPECT_EQ(f.topic_option, k.topic);
        EXPECT_EQ(f.hide_option, k.hide_on);
        EXPECT_EQ(f.nameless_option, k.nameless);
        EXPECT_EQ(f.list_file, k.want_file);
        EXPECT_EQ(f.match_words, "") << "the match words start empty; the history keeps them";
        if (*k.want_match) {
            EXPECT_EQ(chanlist_history.front(), k.want_match);
        }
        // The hide words are not stored as plain text.
        if (*k.want_hide) {
            EXPECT_EQ(read_file(main_ini_path).find(k.want_hide), std::string::npos);
        }
    }
}

// The dialog keeps the size its controls ask for: the user cannot resize
// it, and nothing of it is cut.
TEST_F(ChannelsListOptions, TheDialogIsOfAFixedSizeThatHoldsItsControls)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QDialog> d = dialog();
        ASSERT_TRUE(d);
        d->show();
        QApplication::processEvents();
        EXPECT_EQ(d->minimumSize(), d->maximumSize());
        EXPECT_GE(d->width(), d->sizeHint().width());
        EXPECT_GE(d->height(), d->sizeHint().height());
        d->hide();
    }
}

// The dialog keeps its width whatever the history and the folder hold: a
// history entry of 1,024 characters or a long file name made it wider than
// the screen, its buttons out of reach. Its word fields are wide enough to
// show some twenty letters, with no history at all as well.
TEST_F(ChannelsListOptions, LongHistoryEntriesAndFileNamesLeaveTheWidthAlone)
{
    std::string words;
    while (words.size() < 1000)
        words += "kelime" + std::to_string(words.size()) + " ";
    const std::string long_file = std::string(200, 'd') + ".txt";
    struct Case {
        const char* what;
        std::vector<std::string> history;
        bool long_file;
    } cases[] = {
        {"nothing", {}, false},
        {"a long history entry", {"kısa", words}, false},
        {"a long file name", {}, true},
        {"both", {words}, true},
    };
    int plain_width = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        chanlist_history = k.history;
        if (k.long_file)
            std::ofstream(main_settings.chans_dir + long_file) << "h\n";
        std::unique_ptr<QDialog> d = dialog();
        d->show();
        QApplication::processEvents();
        if (!plain_width)
            plain_width = d->width();
        EXPECT_EQ(d->width(), plain_width);
        for (const char* field : {"c130", "c140"}) {
            auto* box = c<QComboBox>(d.get(), field);
            EXPECT_GE(box->width(), 20 * box->fontMetrics().averageCharWidth()) << field;
        }
        d->hide();
        std::filesystem::remove(main_settings.chans_dir + long_file);
    }
    EXPECT_LT(plain_width, 800);
}

TEST_F(ChannelsListOptions, TheDialogShowsTheConnectionsFilter)
{
    ChannelListFilter& f = chanlist_state(conn).filter;
    f.min_users = 12;
    f.max_users = 34;
    f.match_words = "games";
    f.hide_words = "bots";
    f.hide_option = 1;
    f.list_file = "shown.txt";
    chanlist_history = {"older", "oldest"};
    std::ofstream(main_settings.chans_dir + "other.txt") << "h\n";
    auto d = dialog();
    EXPECT_EQ(c<QSpinBox>(d.get(), "c134")->value(), 12);
    EXPECT_EQ(c<QSpinBox>(d.get(), "c135")->value(), 34);
    EXPECT_EQ(c<QComboBox>(d.get(), "c130")->currentText(), "games");
    EXPECT_EQ(c<QComboBox>(d.get(), "c130")->count(), 2);
    EXPECT_EQ(c<QLineEdit>(d.get(), "c137")->text(), "bots");
    EXPECT_TRUE(c<QCheckBox>(d.get(), "c132")->isChecked());
    EXPECT_FALSE(c<QCheckBox>(d.get(), "c133")->isChecked());
    EXPECT_EQ(c<QComboBox>(d.get(), "c140")->currentText(), "shown.txt");
    EXPECT_EQ(c<QComboBox>(d.get(), "c140")->findText("other.txt"), 0) << "the folder's lists are offered";
    EXPECT_FALSE(c<QPushButton>(d.get(), "c142")->isEnabled()) << "no Apply while the file is missing";
    c<QComboBox>(d.get(), "c140")->setEditText("other.txt");
    EXPECT_TRUE(c<QPushButton>(d.get(), "c142")->isEnabled());
    EXPECT_TRUE(c<QPushButton>(d.get(), "c139")->isEnabled());

    conn->registered = 0;
    auto d2 = dialog();
    EXPECT_FALSE(c<QPushButton>(d2.get(), "c139")->isEnabled()) << "no List before logging on";
}

TEST_F(ChannelsListOptions, HistoryIsNewestFirstWithoutDuplicatesAndBounded)
{
    for (int i = 0; i < 25; ++i) {
        auto d = dialog();
        fill_and_press(d.get(), 0, 9999, ("w" + std::to_string(i)).c_str(), "", 0, 0, 0, "h.txt", "c1");
    }
    ASSERT_EQ(chanlist_history.size(), 20u);
    EXPECT_EQ(chanlist_history.front(), "w24");
    EXPECT_EQ(chanlist_history.back(), "w5");
    // The same words again, in other case, pressed twice: one entry, first.
    for (int i = 0; i < 2; ++i) {
        auto d = dialog();
        fill_and_press(d.get(), 0, 9999, "W10", "", 0, 0, 0, "h.txt", "c1");
    }
    ASSERT_EQ(chanlist_history.size(), 20u);
    EXPECT_EQ(chanlist_history[0], "W10");
    EXPECT_EQ(std::count_if(chanlist_history.begin(), chanlist_history.end(),
                            [](const std::string& h) { return h == "w10" || h == "W10"; }),
              1);
    EXPECT_EQ(chanlist_history[1], "w24");
    // Read back from the settings file in the same order.
    const std::vector<std::string> before = chanlist_history;
    chanlist_load_settings();
    EXPECT_EQ(chanlist_history, before);
    // An empty match text leaves the history alone.
    auto d = dialog();
    fill_and_press(d.get(), 0, 9999, "", "", 0, 0, 0, "h.txt", "c1");
    EXPECT_EQ(chanlist_history, before);
}

TEST_F(ChannelsListOptions, ListSendsTheNewFilterAndTheNextListKeepsIt)
{
    conn->server_flags = kServerPlusChannels;
    auto d = dialog();
    fill_and_press(d.get(), 5, 20, "", "", 0, 0, 0, "test.txt", "c139");
    ASSERT_EQ(sent(), std::vector<std::string>{"LIST >4,<21\n"});
    list_reply({"#four 4 :below", "#five 5 :edge", "#twenty 20 :edge", "#big 21 :above"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"#five", "#twenty"}));
    // OK alone sends nothing; the next /list uses what it set.
    auto d2 = dialog();
    fill_and_press(d2.get(), 0, 9, "", "", 0, 0, 0, "test.txt", "c1");
    EXPECT_EQ(sent().size(), 1u);
    run({"list"}, cmd_list);
    EXPECT_EQ(sent().back(), "LIST <10\n");
    list_reply({"#nine 9", "#ten 10", "#zero 0"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"#nine", "#zero"}));
}

TEST_F(ChannelsListOptions, ApplyRefillsFromTheListFileWithTheNewFilter)
{
    std::ofstream(main_settings.chans_dir + "stored.txt")
        << "irc.example Fri\r\n#alpha 3 first\r\n#beta 30 second\r\n#gamma 300 third spam\r\n";
    auto d = dialog();
    fill_and_press(d.get(), 10, 9999, "", "spam", 0, 0, 0, "stored.txt", "c142");
    EXPECT_TRUE(sent().empty()) << "Apply asks the server nothing";
    EXPECT_EQ(shown(), (std::vector<std::string>{"#beta", "#gamma"})) << "hide words are off";
    EXPECT_EQ(chanlist_state(conn).header, "irc.example Fri");
    // Again with the hide words in force and the topic searched: the same
    // file, no reload asked, the kept lines refiltered.
    auto d2 = dialog();
    fill_and_press(d2.get(), 10, 9999, "", "spam", 1, 1, 0, "stored.txt", "c142");
    EXPECT_EQ(shown(), std::vector<std::string>{"#beta"});
    // Another file replaces the lines.
    std::ofstream(main_settings.chans_dir + "second.txt") << "h2\n#delta 40 x\n";
    auto d3 = dialog();
    fill_and_press(d3.get(), 0, 9999, "", "", 0, 0, 0, "second.txt", "c142");
    EXPECT_EQ(shown(), std::vector<std::string>{"#delta"});
}

TEST_F(ChannelsListOptions, RemovingAHistoryEntryLeavesTheOthers)
{
    chanlist_history = {"one", "two", "three"};
    auto d = dialog();
    auto* match = c<QComboBox>(d.get(), "c130");
    match->setEditText("two");
    QTest::mouseClick(c<QPushButton>(d.get(), "c131"), Qt::LeftButton);
    EXPECT_EQ(match->count(), 2);
    EXPECT_EQ(match->findText("two"), -1);
    EXPECT_EQ(match->findText("one"), 0);
    EXPECT_EQ(match->currentText(), "");
}

// A history entry the user removed stays removed: pressing any way out of
// the dialog keeps the history as the combo shows it, in the settings file
// too, and the next opening offers it no more.
TEST_F(ChannelsListOptions, ARemovedHistoryEntryStaysRemoved)
{
    struct Case {
        const char* button;
        const char* typed_after;   // match words typed after the removal
        std::vector<std::string> history;
    };
    const Case cases[] = {
        {"c1", "", {"one", "three"}},
        {"c2", "", {"one", "three"}},
        {"c1", "yeni", {"yeni", "one", "three"}},
        {"c1", "ONE", {"ONE", "three"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.button) + " " + k.typed_after);
        chanlist_history = {"one", "two", "three"};
        chanlist_save_settings();
        auto d = dialog();
        auto* match = c<QComboBox>(d.get(), "c130");
        match->setEditText("two");
        QTest::mouseClick(c<QPushButton>(d.get(), "c131"), Qt::LeftButton);
        match->setEditText(QString::fromUtf8(k.typed_after));
        QTest::mouseClick(c<QPushButton>(d.get(), k.button), Qt::LeftButton);
        EXPECT_EQ(chanlist_history, k.history);
        chanlist_history.clear();
        chanlist_load_settings();
        EXPECT_EQ(chanlist_history, k.history) << "as the settings file keeps it";
        auto again = dialog();
        EXPECT_EQ(c<QComboBox>(again.get(), "c130")->findText("two"), -1);
    }
}

// A lock password or hide words that decipher into no text (enciphered
// under another key text, or typed in by hand) are not taken: the list
// would stay locked by a password nobody knows.
TEST_F(ChannelsListOptions, StoredValuesThatDecipherIntoNoTextAreNotTaken)
{
    std::string foreign = "gizli şifre";
    ASSERT_EQ(crypt_encrypt_text(foreign, "başka"), 1);
    // The program's own form, as its save writes it.
    chanlist_lock_password = "gizli şifre";
    chanlist_save_settings();
    std::string own;
    ini_read("channelslist", "check", "", own, kLongTextSize, main_ini_path);
    ASSERT_FALSE(own.empty());
    struct Case {
        const char* what;
        std::string stored;
        const char* want;
    } cases[] = {
        {"another key text", foreign, ""},
        {"Base64 typed by hand", "QUJDREVGR0g=", ""},
        {"the own form", own, "gizli şifre"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(ini_write("channelslist", "check", k.stored.c_str(), main_ini_path), 1);
        ASSERT_EQ(ini_write("channelslist", "chans", k.stored.c_str(), main_ini_path), 1);
        chanlist_lock_password = "stale";
        chanlist_defaults.hide_words = "stale";
        chanlist_load_settings();
        EXPECT_EQ(chanlist_lock_password, k.want);
        EXPECT_EQ(chanlist_defaults.hide_words, k.want);
    }
}

// The lock password and the hide words are enciphered under the key text of
// every other private value; a file from an earlier build, which used a key
// of the list's own, is read, and its next save uses the common key.
TEST_F(ChannelsListOptions, ValuesAreEncipheredUnderTheCommonKey)
{
    auto deciphered = [&](const char* key, std::string_view cipher_key) {
        std::string v;
        ini_read("channelslist", key, "", v, kLongTextSize, main_ini_path);
        if (v.empty() || !crypt_decrypt_text(v, cipher_key) || !secret_text_readable(v))
            return std::string("-");
        return v;
    };
    chanlist_lock_password = "çay1234";
    chanlist_defaults.hide_words = "spam ılık";
    chanlist_save_settings();
    EXPECT_EQ(deciphered("check", "vultz"), "çay1234");
    EXPECT_EQ(deciphered("chans", "vultz"), "spam ılık");

    std::string pass = "eski şifre", hide = "reklam İzmir";
    ASSERT_EQ(crypt_encrypt_text(pass, "kestc"), 1);
    ASSERT_EQ(crypt_encrypt_text(hide, "kestc"), 1);
    ASSERT_EQ(ini_write("channelslist", "check", pass.c_str(), main_ini_path), 1);
    ASSERT_EQ(ini_write("channelslist", "chans", hide.c_str(), main_ini_path), 1);
    // Read twice: after the save between them the values are in the new form.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        chanlist_lock_password = "stale";
        chanlist_defaults.hide_words = "stale";
        chanlist_load_settings();
        EXPECT_EQ(chanlist_lock_password, "eski şifre");
        EXPECT_EQ(chanlist_defaults.hide_words, "reklam İzmir");
        chanlist_save_settings();
        EXPECT_EQ(deciphered("check", "vultz"), "eski şifre");
        EXPECT_EQ(deciphered("chans", "vultz"), "reklam İzmir");
    }
}

// Older files keep the lock password and the hide words scrambled under
// keys of their own: they are read once, kept enciphered, and the
// scrambled keys leave the file.
TEST_F(ChannelsListOptions, OlderScrambledValuesAreKeptEncipheredOnce)
{
    struct Case {
        const char* what;
        const char* pass;     // scrambled into "pass"
        const char* match;    // scrambled into "match"
        const char* check;    // already in the enciphered form, or null
        const char* want_password;
        const char* want_hide;
    } cases[] = {
        {"both older values", "eski1234", "spam  reklam", nullptr, "eski1234", "spam reklam"},
        {"a one-letter password", "k", "x", nullptr, "k", "x"},
        {"the enciphered value wins over the older one", "eski1234", "", "yeni", "yeni", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ini_write("channelslist", "check", nullptr, main_ini_path);
        ini_write("channelslist", "chans", nullptr, main_ini_path);
        if (k.check) {
            chanlist_lock_password = k.check;
            chanlist_defaults.hide_words.clear();
            chanlist_save_settings();
        }
        std::string pass = k.pass, match = k.match;
        pw_scramble(pass);
        pw_scramble(match);
        ini_write("channelslist", "pass", pass.c_str(), main_ini_path);
        if (!match.empty())
            ini_write("channelslist", "match", match.c_str(), main_ini_path);
        // Loaded twice: the second load finds only the enciphered values.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            chanlist_lock_password = "stale";
            chanlist_defaults.hide_words = "stale";
            chanlist_load_settings();
            EXPECT_EQ(chanlist_lock_password, k.want_password);
            EXPECT_EQ(chanlist_defaults.hide_words, k.want_hide);
            const std::string file = read_file(main_ini_path);
            EXPECT_EQ(file.find("\npass="), std::string::npos) << file;
            EXPECT_EQ(file.find("\nmatch="), std::string::npos) << file;
            EXPECT_NE(file.find("\ncheck="), std::string::npos) << file;
            if (std::string(k.want_password).size() > 3) {
                EXPECT_EQ(file.find(k.want_password), std::string::npos) << "no password in clear";
            }
        }
    }
}

// A settings file of an older build keeps the match-word history under
// "c0", "c1"...: it is read when no "n0" is there, kept under "n0"... at the
// next save, and the older keys leave the file then, so that a history the
// user empties later stays empty.
TEST_F(ChannelsListOptions, AnOlderHistoryIsReadWhenNoNewerOneIsThere)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::string> history;
    } cases[] = {
        {"older keys only", {{"c0", "\xC3\xA7" "ay"}, {"c1", "sohbet m\xC3\xBCzik"}}, {"\xC3\xA7" "ay", "sohbet m\xC3\xBCzik"}},
        {"the newer keys win", {{"c0", "eski"}, {"n0", "yeni"}}, {"yeni"}},
        {"no history", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 20; ++i)
            for (const char* prefix : {"n", "c"})
                ini_write("channelslist", (prefix + std::to_string(i)).c_str(), nullptr, main_ini_path);
        for (const auto& [key, value] : k.keys)
            ini_write("channelslist", key.c_str(), value.c_str(), main_ini_path);
        chanlist_history = {"stale"};
        chanlist_load_settings();
        EXPECT_EQ(chanlist_history, k.history);
        chanlist_save_settings();
        EXPECT_EQ(read_file(main_ini_path).find("\nc0="), std::string::npos) << "the older keys are gone";
        // Emptied by the user, the history stays empty.
        chanlist_history.clear();
        chanlist_save_settings();
        chanlist_history = {"stale"};
        chanlist_load_settings();
        EXPECT_TRUE(chanlist_history.empty());
    }
}

TEST_F(ChannelsListOptions, TheLockKeepsTheHideSettingsUntilThePasswordOpensIt)
{
    auto d = dialog();
    auto* lock = c<QPushButton>(d.get(), "c136");
    // The hide settings can be changed, or (locked) are out of reach and
    // out of sight: the locked words are not there to be read.
    auto enabled = [&] {
        bool open = true, shown = true;
        for (QWidget* w : {static_cast<QWidget*>(c<QCheckBox>(d.get(), "c132")),
                           static_cast<QWidget*>(c<QLineEdit>(d.get(), "c137")),
                           static_cast<QWidget*>(c<QCheckBox>(d.get(), "c138"))}) {
            open = open && w->isEnabled();
            shown = shown && w->isVisibleTo(d.get());
        }
        EXPECT_EQ(open, shown);
        return open && shown;
    };
    EXPECT_TRUE(enabled());
    // Runs the lock dialog with the typed texts; true when it closed.
    auto run_lock = [&](const char* entry, const char* confirm) {
        bool closed_by_ok = false;
        std::function<void()> act = [&] {
            auto* m = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!m || m->objectName() != "chanlist_lock") {
                QTimer::singleShot(10, act);
                return;
            }
            EXPECT_EQ(m->findChild<QLineEdit*>("c133")->isVisibleTo(m), confirm != nullptr);
            m->findChild<QLineEdit*>("c131")->setText(entry);
            if (confirm)
                m->findChild<QLineEdit*>("c133")->setText(confirm);
            QTest::mouseClick(m->findChild<QPushButton*>("c1"), Qt::LeftButton);
            closed_by_ok = !m->isVisible();
            if (!closed_by_ok) {
                // A mismatch: both entries emptied, the dialog stays.
                EXPECT_EQ(m->findChild<QLineEdit*>("c131")->text(), "");
                m->reject();
            }
        };
        QTimer::singleShot(0, act);
        QTest::mouseClick(lock, Qt::LeftButton);
        return closed_by_ok;
    };
    struct Step {
        const char* what;
        const char* entry;
        const char* confirm;  // null: the lock is on, one entry
        bool closes;
        const char* password;  // kept afterwards
    } steps[] = {
        {"two different texts do not lock", "secret", "secreT", false, ""},
        {"the same text twice locks", "secret", "secret", true, "secret"},
        {"a wrong password keeps it locked", "wrong", nullptr, false, "secret"},
        {"the password unlocks", "secret", nullptr, true, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(run_lock(s.entry, s.confirm), s.closes);
        EXPECT_EQ(chanlist_lock_password, s.password);
        EXPECT_EQ(enabled(), *s.password == 0);
    }
    // Locked again, the stored setting holds it for the next start.
    EXPECT_TRUE(run_lock("k", "k"));
    chanlist_lock_password.clear();
    chanlist_load_settings();
    EXPECT_EQ(chanlist_lock_password, "k");
}

}  // namespace
