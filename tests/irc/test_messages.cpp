// PRIVMSG, NOTICE and ACTION fed as server lines: the window each lands in,
// its form and colour, and the script events around it.
#include "messages_fixture.h"

#include <algorithm>

#include "irc/dispatch/captions.h"
#include "irc/dispatch/messages.h"
#include "irc/numerics/replies.h"

#include "model/colors.h"
#include "core/time_date.h"

namespace chat_test {
namespace {

using MessagesTest = ChatTest;

// A server may send a line from a sender named like a channel: its query
// and the channel of that name are each found again, whichever opened first,
// and a line never opens a second window of the same name and kind.
TEST_F(MessagesTest, AQueryAndAChannelNamedAlikeAreEachFoundAgain)
{
    auto windows = [&](const std::string& name, int type) {
        int n = 0;
        for (WindowRecord* w = win_list; w; w = w->next)
            if (w->hwnd.get() && w->conn == conn && w->type == type && w->name == name) ++n;
        return n;
    };
    auto query = [&](const std::string& name) -> WindowRecord* {
        for (WindowRecord* w = win_list; w; w = w->next)
            if (w->hwnd.get() && w->conn == conn && w->type == kWinQuery && w->subtype == kQueryPrivate && w->name == name)
                return w;
        return nullptr;
    };
    auto has_line = [](const WindowRecord* w, const std::string& part) {
        for (const std::string& l : lines(w))
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    // The channel first, then its namesake's query.
    for (int i = 0; i < 3; ++i) feed(":#c!u@h PRIVMSG me :private " + std::to_string(i));
    pump();
    EXPECT_EQ(windows("#c", kWinQuery), 1);
    EXPECT_EQ(windows("#c", kWinChannel), 1);
    ASSERT_NE(query("#c"), nullptr);
    EXPECT_TRUE(has_line(query("#c"), "private 2"));
    EXPECT_FALSE(has_line(chan, "private"));

    // The query first, then the channel of that name.
    feed(":#y!u@h PRIVMSG me :before the join");
    pump();
    feed(":me!u@h JOIN #y");
    feed(":srv 353 me = #y :@me a");
    feed(":srv 366 me #y :End of /NAMES list.");
    pump();
    WindowRecord* y = win_find_channel("#y", conn);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(query("#y"), nullptr);
    feed(":#y!u@h PRIVMSG me :after the join");
    feed(":x!u@h MODE #y +v a");
    feed(":a!u@h PRIVMSG #y :to the channel");
    feed(":a!u@h PRIVMSG #y :\x01VERSION\x01");
    pump();
    EXPECT_EQ(windows("#y", kWinQuery), 1);
    EXPECT_EQ(windows("#y", kWinChannel), 1);
    EXPECT_TRUE(has_line(query("#y"), "after the join"));
    EXPECT_NE(nicklist_update("a", y, kNickTest, 0) & nicklist_prefix_bit(conn, '+'), 0) << "the MODE missed the channel";
    EXPECT_TRUE(has_line(y, "to the channel"));
    EXPECT_TRUE(has_line(y, "a:#y VERSION]"));
    EXPECT_FALSE(has_line(query("#y"), "to the channel"));
}

TEST_F(MessagesTest, EachLineLandsInItsWindowWithItsFormAndColour)
{
    struct Case {
        const char* line;
        bool in_channel;        // else the status window
        const char* text;
        std::uint32_t colour;
    } cases[] = {
        {":a!u@h PRIVMSG #c :hi there", true, "<a> hi there", kColorNormalText},
        {":a!u@h PRIVMSG @#c :hi", true, "*a:@#c* hi", kColorNoticeText},
        {":a!u@h PRIVMSG ~@#c :hi", true, "*a:~@#c* hi", kColorNoticeText},
        {":a!u@h PRIVMSG #C :case", true, "<a> case", kColorNormalText},
        {":a!u@h PRIVMSG #c :\x01" "ACTION waves\x01", true, "* a waves", kColorActionText},
        {":a!u@h PRIVMSG #c :\x01" "ACTION waves", true, "* a waves", kColorActionText},
        {":a!u@h PRIVMSG $*.net :hi", false, "(a\x0f) hi", kColorNoticeText},
        {":a!u@h PRIVMSG #*.net :mask", false, "(a\x0f) mask", kColorNoticeText},
        {":a!u@h PRIVMSG $*.net :\x01" "ACTION sighs\x01", false, "* (a\x0f) sighs", kColorNoticeText},
        {":a!u@h NOTICE #c :hello", true, "-a:#c- hello", kColorNoticeText},
        {":a!u@h NOTICE @#c :ops", true, "-a:@#c- ops", kColorNoticeText},
        {":srv NOTICE me :Looking up", false, "-srv- Looking up", kColorNoticeText},
        {":srv NOTICE * :*** Checking", false, "-srv- *** Checking", kColorNoticeText},
        {":z!u@h NOTICE me :not on any channel", false, "-z- not on any channel", kColorNoticeText},
        {":a!u@h PRIVMSG #c :\x01" "VERSION\x01", true, "[a:#c VERSION]", kColorCtcpText},
        {":a!u@h NOTICE me :\x01" "VERSION Foo 1.0\x01", false, "[a VERSION tekrarı]: Foo 1.0", kColorCtcpText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clear(chan);
        clear(status());
        feed(c.line);
        WindowRecord* where = c.in_channel ? chan : status();
        WindowRecord* other = c.in_channel ? status() : chan;
        ASSERT_EQ(lines(where), std::vector<std::string>{c.text});
        EXPECT_EQ(last_colour(where), c.colour);
        EXPECT_TRUE(lines(other).empty());
    }
}

// The IRCX lines: a knock and a whisper are shown in their channel (nowhere
// when its window is not open), an event in the status window with its time
// as a date.
TEST_F(MessagesTest, IrcxKnockWhisperAndEventLandInTheirWindows)
{
    conn->server_flags |= kServerIrcx;
    const std::string when = time_ctime_from_text("1700000000", false);
    ASSERT_FALSE(when.empty());
    struct Case {
        std::string line;
        std::vector<std::string> in_channel;
        std::vector<std::string> in_status;
        std::uint32_t colour;
    } cases[] = {
        {":a!u@h KNOCK #c 471", {"* Knock: a (Kanal Dolu)"}, {}, kColorJoinText},
        {":a!u@h KNOCK #C", {"* Knock: a"}, {}, kColorJoinText},
        {":a!u@h KNOCK #c 999", {"* Knock: a"}, {}, kColorJoinText},
        {":a!u@h KNOCK #nope 471", {}, {}, 0},
        {":a!u@h WHISPER #c me :psst there", {"*a* whispers: psst there"}, {}, kColorActionText},
        {":a!u@h WHISPER #nope me :psst", {}, {}, 0},
        {":srv EVENT 1700000000 CHANNEL CREATE #x", {}, {"-srv- CHANNEL CREATE #x (" + when + ")"}, kColorNoticeText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clear(chan);
        clear(status());
        feed(c.line);
        EXPECT_EQ(lines(chan), c.in_channel);
        EXPECT_EQ(lines(status()), c.in_status);
        if (!c.in_channel.empty()) {
            EXPECT_EQ(last_colour(chan), c.colour);
        }
        if (!c.in_status.empty()) {
            EXPECT_EQ(last_colour(status()), c.colour);
        }
    }
}

// On an IRCX server a channel's own text to us is shown in that channel, and
// the group mark before a text comes off; elsewhere neither happens.
TEST_F(MessagesTest, IrcxChannelTextAndGroupMarks)
{
    struct Case {
        bool ircx;
        const char* line;
        std::vector<std::string> in_channel;
        const char* query;   // a query window that must exist afterwards, or null for none
    } cases[] = {
        {true, ":#c PRIVMSG me :welcome", {"<#c> welcome"}, nullptr},
        {true, ":a!u@h PRIVMSG #c :(#G123456789) hi all", {"<a> hi all"}, nullptr},
        {true, ":a!u@h PRIVMSG #c :(#G12345678) x", {"<a> x"}, nullptr},
        {true, ":a!u@h PRIVMSG #c :(#G12345678)x", {"<a> (#G12345678)x"}, nullptr},   // one after the mark
        {true, ":a!u@h PRIVMSG #c :(#G1234567) hi", {"<a> (#G1234567) hi"}, nullptr},    // a mark too short
        {true, ":a!u@h PRIVMSG #c :(#X123456789) hi", {"<a> (#X123456789) hi"}, nullptr},
        {false, ":a!u@h PRIVMSG #c :(#G123456789) hi", {"<a> (#G123456789) hi"}, nullptr},
        {false, ":#c PRIVMSG me :welcome", {}, "#c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.ircx) conn->server_flags |= kServerIrcx;
        else conn->server_flags &= ~kServerIrcx;
        clear(chan);
        feed(c.line);
        EXPECT_EQ(lines(chan), c.in_channel);
        bool query = false;
        for (WindowRecord* w = win_list; w; w = w->next)
            query = query || (w->conn == conn && w->type == kWinQuery && w->name == "#c" && w->hwnd.get());
        EXPECT_EQ(query, c.query != nullptr);
    }
}

// A new topic keeps terminal colour sequences as control codes while the
// ANSI option is on (for the caption, the topic line and the event alike),
// and as sent while it is off.
TEST_F(MessagesTest, TopicTurnsTerminalColoursIntoCodes)
{
    const int ansi_was = opt(OPT_ANSI_COLOURS);
    load_script({"on 1:TOPIC:#:say $1-"});
    const std::string esc = "\x1b";
    struct Case {
        int ansi;
        std::string line;
        std::string topic;
    } cases[] = {
        {1, ":a!u@h TOPIC #c :" + esc + "[31mred" + esc + "[0m topic", "\x03" "04red\x0F topic"},
        {1, ":a!u@h TOPIC #c :plain", "plain"},
        {0, ":a!u@h TOPIC #c :" + esc + "[31mred", esc + "[31mred"},
        {1, ":a!u@h TOPIC #c :", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        opt_set(OPT_ANSI_COLOURS, c.ansi);
        said.clear();
        feed(c.line);
        EXPECT_EQ(chan->topic, c.topic);
        EXPECT_EQ(said, std::vector<std::string>{c.topic});
    }
    opt_set(OPT_ANSI_COLOURS, ansi_was);
}

TEST_F(MessagesTest, UserNoticeGoesToEveryChannelHoldingTheSenderOnce)
{
    WindowRecord* d = open("#d", kWinChannel, 0);
    ASSERT_NE(d, nullptr);
    nicklist_update("a", d, kNickAddOrChange, 1);
    win_active = nullptr;
    clear(chan);
    clear(status());
    feed(":a!u@h NOTICE me :psst");
    EXPECT_EQ(lines(chan), std::vector<std::string>{"-a- psst"});
    EXPECT_EQ(lines(d), std::vector<std::string>{"-a- psst"});
    EXPECT_TRUE(lines(status()).empty());
}

TEST_F(MessagesTest, OneParameterNoticeIsTextToTheOwnNick)
{
    load_script({"on 1:NOTICE:*:?:say $target $1-"});
    clear(status());
    feed(":z!u@h NOTICE me");
    EXPECT_EQ(lines(status()), std::vector<std::string>{"-z- me"});
    EXPECT_EQ(said, std::vector<std::string>{"me me"});
}

TEST_F(MessagesTest, ChannelTextFiresTextAroundTheLineAndHaltSuppressesIt)
{
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::string> shown;
        std::vector<std::string> said;
    } cases[] = {
        {"plain", {"on 1:TEXT:*:#:say $nick $chan $1-"}, {"<a> hi you"}, {"a #c hi you"}},
        {"halted", {"on ^1:TEXT:*:#:halt", "on 1:TEXT:*:#:say after"}, {}, {"after"}},
        {"before then after", {"on ^1:TEXT:*:#:say before", "on 1:TEXT:*:#:say after"}, {"<a> hi you"},
         {"before", "after"}},
        {"private event does not match channel", {"on 1:TEXT:*:?:say wrong"}, {"<a> hi you"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote_files_free_all();
        load_script(c.script);
        said.clear();
        clear(chan);
        feed(":a!u@h PRIVMSG #c :hi you");
        EXPECT_EQ(lines(chan), c.shown);
        EXPECT_EQ(said, c.said);
    }
}

TEST_F(MessagesTest, PrivateTextOpensAQueryWithOpenThenText)
{
    load_script({"on 1:OPEN:?:say open $nick", "on 1:TEXT:*:?:say text $nick $1-"});
    feed(":bob!u@h PRIVMSG me :hello");
    WindowRecord* q = win_find_by_name("bob", conn);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->type, kWinQuery);
    EXPECT_EQ(q->subtype, kQueryPrivate);
    EXPECT_EQ(q->hwnd.get()->objectName().toStdString(), "Kest_Query");
    EXPECT_EQ(lines(q), std::vector<std::string>{"<bob> hello"});
    EXPECT_EQ(said, (std::vector<std::string>{"open bob", "text bob hello"}));
    EXPECT_TRUE(sent().empty());  // no WHOIS unless asked for

    // The second message finds the open query: no OPEN again.
    said.clear();
    feed(":bob!u@h PRIVMSG me :\x01" "ACTION nods\x01");
    EXPECT_EQ(lines(q), (std::vector<std::string>{"<bob> hello", "* bob nods"}));
    EXPECT_EQ(said, std::vector<std::string>{});
}

// A sender whose nick is longer than a window name holds (a server that
// does not bound nicks) names its query with whole letters, and so does a
// query's partner who changes to such a nick: 256 bytes would end in half a
// Turkish letter.
TEST_F(MessagesTest, ALongTurkishNickNamesItsQueryWithWholeLetters)
{
    auto queries = [&]() {
        std::vector<std::string> names;
        for (WindowRecord* w = win_list; w; w = w->next)
            if (w->hwnd.get() && w->conn == conn && w->type == kWinQuery && w->subtype == kQueryPrivate)
                names.push_back(w->name);
        return names;
    };
    auto long_nick = [](const char* head) {
        std::string nick = head;
        for (int i = 0; i < 200; ++i)
            nick += "\xC5\x9F";   // ş
        return nick;
    };
    const std::string first = long_nick("a");   // 1 + 400 bytes
    const std::string second = long_nick("b");
    // 255 bytes: the head and 127 whole letters.
    const std::string first_cut = first.substr(0, 255);
    const std::string second_cut = second.substr(0, 255);

    feed(":" + first + "!u@h PRIVMSG me :merhaba");
    feed(":" + first + "!u@h PRIVMSG me :yine ben");   // found again
    EXPECT_EQ(queries(), std::vector<std::string>{first_cut});

    // A partner on a channel with us changes to a long nick.
    feed(":ali!u@h JOIN #c");
    feed(":ali!u@h PRIVMSG me :selam");
    feed(":ali!u@h NICK :" + second);
    EXPECT_EQ(queries(), (std::vector<std::string>{first_cut, second_cut}));
    EXPECT_NE(nicklist_find(chan, second_cut), nullptr);
}

// A query shows its partner's address in its caption: a sender who shares
// no channel with us is known by nothing but its own lines, so each private
// line (text or action, opening the query or finding it) brings it along; a
// line that carries no address leaves the one shown.
TEST_F(MessagesTest, AQueryCaptionShowsTheAddressItsPartnerWritesFrom)
{
    auto caption = [](WindowRecord* w) { return w->hwnd.get()->windowTitle().toStdString(); };
    auto ends_with = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    struct Case {
        const char* line;
        const char* nick;
        const char* tail;
    } cases[] = {
        {":bob!u@h PRIVMSG me :merhaba", "bob", " (u@h)"},                          // opens the query
        {":bob!yeni@ev.example PRIVMSG me :ikinci", "bob", " (yeni@ev.example)"},  // finds it, new address
        {":bob PRIVMSG me :adressiz", "bob", " (yeni@ev.example)"},                // no address: kept
        {":eda!e@x.y PRIVMSG me :\x01" "ACTION göz kırpıyor\x01", "eda", " (e@x.y)"},  // an action opens it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        WindowRecord* q = win_find_by_name(c.nick, conn);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->type, kWinQuery);
        EXPECT_TRUE(ends_with(caption(q), c.tail)) << caption(q);
    }
}

// A query opened by a logged line writes who it is with into its log: the
// caption, when it names the partner's address. A sender without an address,
// a query that does not log, and a query already open write no such line.
TEST_F(MessagesTest, ANewLoggedQueryLogsItsPartnersAddressOnce)
{
    std::vector<std::pair<WindowRecord*, std::string>> logged;
    int listener = 0;
    irc_log_only_line.add_once(listener, 99, [&](WindowRecord* rec, const std::string& text, std::uint32_t) {
        logged.emplace_back(rec, text);
    });
    struct Case {
        int log_queries;
        const char* line;
        const char* nick;
        const char* expect;  // null: nothing logged
    } cases[] = {
        {1, ":bob!u@h PRIVMSG me :merhaba", "bob", "Ident Oturumu: bob (srv, me) (u@h)"},
        {1, ":bob!u@h PRIVMSG me :yine ben", "bob", nullptr},  // already open
        {1, ":eda!e@x.y PRIVMSG me :\x01" "ACTION selam veriyor\x01", "eda", "Ident Oturumu: eda (srv, me) (e@x.y)"},
        {1, ":adsiz PRIVMSG me :adres yok", "adsiz", nullptr},
        {0, ":cem!c@d PRIVMSG me :kayıt yok", "cem", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        opt_set(OPT_LOG_CHATS, c.log_queries);
        logged.clear();
        feed(c.line);
        WindowRecord* q = win_find_by_name(c.nick, conn);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->logging, c.log_queries);
        if (!c.expect) {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].first, q);
        EXPECT_EQ(logged[0].second, c.expect);
    }
    irc_log_only_line.drop(listener);
}

TEST_F(MessagesTest, HaltedOpenMakesNoQueryAndShowsNothing)
{
    load_script({"on ^1:OPEN:?:halt", "on 1:TEXT:*:?:say text"});
    clear(status());
    feed(":bob!u@h PRIVMSG me :hello");
    EXPECT_EQ(win_find_by_name("bob", conn), nullptr);
    EXPECT_TRUE(said.empty());
}

TEST_F(MessagesTest, WhoisOnQuerySentOnceForANewQuery)
{
    opt_set(OPT_WHOIS_ON_QUERY, 1);
    feed(":bob!u@h PRIVMSG me :one");
    feed(":bob!u@h PRIVMSG me :two");
    EXPECT_EQ(sent(), std::vector<std::string>{"WHOIS bob\n"});
}

TEST_F(MessagesTest, MessageWindowOptionRoutesPrivateText)
{
    opt_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    feed(":bob!u@h PRIVMSG me :hi");
    feed(":eve!u@h PRIVMSG me :yo");
    WindowRecord* m = win_find_by_name("Message Window", conn);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->subtype, kQueryMessages);
    EXPECT_EQ(lines(m), (std::vector<std::string>{"*bob* hi", "*eve* yo"}));
    EXPECT_EQ(win_find_by_name("bob", conn), nullptr);
    EXPECT_EQ(conn->message_window.data(), m->hwnd.get()) << "kept as the connection's message window";
}

// A query opened for a sender takes along what the Messages window holds
// from and to that nick, in the query's own forms; lines of other nicks stay
// behind, and nothing is copied with the option off or into a query that is
// already open.
TEST_F(MessagesTest, ANewQueryTakesAlongTheSendersLinesFromTheMessagesWindow)
{
    opt_set(OPT_TIMESTAMP_EVENTS, 0);
    struct Case {
        const char* name;
        int copy;
        int own_prefix;
        std::vector<std::string> query;
    } cases[] = {
        {"copied", 1, 1,
         {"<bob> one", "* bob waves", "<me> answer", "<bob> a line long enough to be cut in parts",
          "<bob> now a query"}},
        {"own lines without the prefix", 1, 0,
         {"<bob> one", "* bob waves", "> answer", "<bob> a line long enough to be cut in parts",
          "<bob> now a query"}},
        {"option off", 0, 1, {"<bob> now a query"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_set(OPT_COPY_TO_QUERY, c.copy);
        opt_set(OPT_PREFIX_OWN_MESSAGES, c.own_prefix);
        opt_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
        feed(":bob!u@h PRIVMSG me :one");
        feed(":eve!e@h PRIVMSG me :not bob");
        feed(":bob!u@h PRIVMSG me :\x01" "ACTION waves\x01");
        WindowRecord* m = win_find_by_name("Message Window", conn);
        ASSERT_NE(m, nullptr);
        // Our own message to bob, as /msg echoes it there, and a line of
        // bob's cut into parts with their indent.
        print_line(m->hwnd.get(), "-> *bob* answer", kColorOwnText);
        print_options.wrap_mode = 12;
        print_options.indent = 2;
        print_line(m->hwnd.get(), "*bob* a line long enough to be cut in parts", kColorNormalText);
        int parts = 0;
        for (const StringNode* n = m->lines; n; n = n->next)
            if (n->text.find("parts") != std::string::npos || n->text.find("long") != std::string::npos) ++parts;
        ASSERT_GE(parts, 2) << "the line was not cut";

        const std::vector<std::string> held = lines(m);
        opt_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
        feed(":bob!u@h PRIVMSG me :now a query");
        WindowRecord* q = win_find_by_name("bob", conn);
        ASSERT_NE(q, nullptr);
        std::vector<std::string> got;
        for (const std::string& l : lines(q))
            if (l.rfind("<", 0) == 0 || l.rfind("* ", 0) == 0 || l.rfind("> ", 0) == 0) got.push_back(l);
        EXPECT_EQ(got, c.query);
        EXPECT_EQ(lines(m), held) << "the Messages window keeps its lines";

        // A second line to the open query copies nothing again.
        feed(":bob!u@h PRIVMSG me :again");
        EXPECT_EQ(lines(q).size(), c.query.size() + 1);
        EXPECT_EQ(lines(q).back(), "<bob> again");

        // The next case starts without windows of its own.
        win_close(q->hwnd.get());
        win_close(m->hwnd.get());
        pump();
        ASSERT_EQ(win_find_by_name("bob", conn), nullptr);
        ASSERT_EQ(win_find_by_name("Message Window", conn), nullptr);
    }
}

// With WHOIS on query, the Messages window asks the server about each new
// sender once (again when the same nick writes from another address, or
// after five minutes), the replies come to the Messages window, and its
// caption names the last sender.
TEST_F(MessagesTest, TheMessagesWindowAsksAboutEachSenderOnceAndNamesIt)
{
    opt_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    opt_set(OPT_WHOIS_ON_QUERY, 1);
    opt_set(OPT_WHOIS_IN_ACTIVE, 1);
    opt_set(OPT_FLOOD_ANSWER_CTCPS, 0);
    std::string caption;
    int caption_id = 0;
    caption_changed.add_once(caption_id, 999, [&caption](WindowRecord* rec, const std::string& text) {
        if (rec->subtype == kQueryMessages) caption = text;
    });
    struct Step {
        const char* line;
        std::vector<std::string> sent;
        const char* caption_end;
    } steps[] = {
        {":bob!u@h PRIVMSG me :one", {"WHOIS bob\n"}, " (bob!u@h)"},
        {":bob!u@h PRIVMSG me :two", {}, " (bob!u@h)"},
        {":eve!e@h2 PRIVMSG me :yo", {"WHOIS eve\n"}, " (eve!e@h2)"},
        {":bob!v@other PRIVMSG me :three", {"WHOIS bob\n"}, " (bob!v@other)"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        wire.clear();
        feed(st.line);
        EXPECT_EQ(sent(), st.sent);
        ASSERT_GE(caption.size(), std::string(st.caption_end).size());
        EXPECT_EQ(caption.substr(caption.size() - std::string(st.caption_end).size()), st.caption_end);
        EXPECT_EQ(caption.rfind("Messages", 0), 0u) << caption;
    }
    caption_changed.drop(caption_id);

    WindowRecord* m = win_find_by_name("Message Window", conn);
    ASSERT_NE(m, nullptr);
    WindowRecord* status = win_find_by_type(kWinStatus, conn);
    feed(":srv 311 me eve e h2 * :Eve Real");
    feed(":srv 318 me eve :End of /WHOIS list.");
    const std::vector<std::string> in_m = lines(m);
    EXPECT_NE(std::find(in_m.begin(), in_m.end(), "eve Kimlik Bilgisi: e@h2 * Eve Real"), in_m.end());
    // The end took the note: a later reply about eve is not the window's.
    const std::size_t before = lines(m).size();
    feed(":srv 311 me eve e h2 * :Eve Real");
    EXPECT_EQ(lines(m).size(), before);
    const std::vector<std::string> in_status = lines(status);
    EXPECT_EQ(in_status.back(), "eve Kimlik Bilgisi: e@h2 * Eve Real");

    // Five minutes on, eve is asked about again; not a second earlier.
    for (int i = 0; i < 300; ++i) irc_age_asked_senders(conn);
    wire.clear();
    feed(":eve!e@h2 PRIVMSG me :still here");
    EXPECT_TRUE(sent().empty());
    for (int i = 0; i < 301; ++i) irc_age_asked_senders(conn);
    feed(":eve!e@h2 PRIVMSG me :and now");
    EXPECT_EQ(sent(), std::vector<std::string>{"WHOIS eve\n"});
}

// The WHOIS a new query sends is noted for the query alone: once its
// replies ended, a later reply about the nick goes to the status window,
// not to the channel that was active when the query opened.
TEST_F(MessagesTest, AQuerysWhoisLeavesNoNoteForTheActiveChannel)
{
    opt_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
    opt_set(OPT_WHOIS_ON_QUERY, 1);
    opt_set(OPT_WHOIS_IN_ACTIVE, 1);
    opt_set(OPT_FLOOD_ANSWER_CTCPS, 0);
    win_active = chan->hwnd.get();
    feed(":bob!u@h PRIVMSG me :hi");
    EXPECT_EQ(sent(), std::vector<std::string>{"WHOIS bob\n"});
    WindowRecord* query = win_find_by_name("bob", conn);
    ASSERT_NE(query, nullptr);
    feed(":srv 311 me bob u h * :Bob Real");
    feed(":srv 318 me bob :End of /WHOIS list.");
    const std::vector<std::string> in_query = lines(query);
    EXPECT_NE(std::find(in_query.begin(), in_query.end(), "bob Kimlik Bilgisi: u@h * Bob Real"), in_query.end());
    const std::size_t chan_lines = lines(chan).size();
    feed(":srv 311 me bob u h * :Bob Real");
    EXPECT_EQ(lines(chan).size(), chan_lines) << lines(chan).back();
    EXPECT_EQ(lines(win_find_by_type(kWinStatus, conn)).back(), "bob Kimlik Bilgisi: u@h * Bob Real");
}

TEST_F(MessagesTest, ServerNoticeFiresSnoticeNotNotice)
{
    load_script({"on 1:SNOTICE:*:say snotice $1-", "on 1:NOTICE:*:*:say notice $1-"});
    struct Case {
        const char* line;
        const char* said;
    } cases[] = {
        {":srv NOTICE me :Looking up", "snotice Looking up"},
        {":a!u@h NOTICE me :hey", "notice hey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        feed(c.line);
        EXPECT_EQ(said, std::vector<std::string>{c.said});
    }
}

TEST_F(MessagesTest, TargetPrefixesComeOffOnlyBeforeAChannelName)
{
    struct Case {
        const char* target;
        const char* left;
        const char* prefix;
        int result;
    } cases[] = {
        {"@#ops", "#ops", "@", 1},
        {"~@+#x", "#x", "~@+", 1},
        {"#@c", "#@c", "", 1},
        {"@", "", "@", 0},
        {"me", "me", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        IrcMessage msg;
        msg.connection = conn;
        msg.words = {"a", "PRIVMSG", c.target, "x"};
        msg.last_word = 3;
        EXPECT_EQ(irc_message_target_prefix(msg), c.result);
        EXPECT_EQ(msg.words[2], c.left);
        EXPECT_EQ(msg.target_text, c.prefix);
    }
}

TEST_F(MessagesTest, MissingWordsAndClosedChannelsShowNothing)
{
    for (const char* line : {":a!u@h PRIVMSG #c", ":a!u@h PRIVMSG", ":a!u@h PRIVMSG #gone :hi",
                             ":a!u@h NOTICE", ":a!u@h PRIVMSG @ :hi", ":a!u@h PRIVMSG #c :\x01\x01"}) {
        SCOPED_TRACE(line);
        clear(chan);
        clear(status());
        feed(line);
        EXPECT_TRUE(lines(status()).empty());
        if (std::string(line).find("\x01\x01") == std::string::npos) {
            EXPECT_TRUE(lines(chan).empty());
        }
    }
}

// An invitation shows in the active window when invitations go there and that
// window is a channel or query of the same connection; anywhere else, and
// with the option off, it shows in the status window.
TEST_F(MessagesTest, AnInvitationGoesToTheActiveWindowOnlyWhenAskedAndItFits)
{
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_NE(query, nullptr);
    Connection* other_conn = conn_new_with_status(conn_list);
    ASSERT_NE(other_conn, nullptr);
    WindowOpenRequest request;
    request.name = "#baska";
    request.type = kWinChannel;
    request.conn = other_conn;
    WindowRecord* other = win_record_of(win_open(request));
    pump();
    ASSERT_NE(other, nullptr);
    struct Case {
        int option;
        WindowRecord* active;
        WindowRecord* where;
    } cases[] = {
        {0, chan, status()}, {1, chan, chan},       {1, query, query},
        {1, status(), status()}, {1, other, status()}, {1, nullptr, status()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + (c.active ? c.active->name : std::string("none")));
        opt_set(OPT_INVITES_IN_ACTIVE, c.option);
        win_active = c.active ? c.active->hwnd.get() : nullptr;
        for (WindowRecord* w : {chan, query, status(), other})
            clear(w);
        feed(":ayşe!a@h INVITE me :#çay");
        EXPECT_EQ(lines(c.where), std::vector<std::string>{"* ayşe (a@h) Sizi #çay kanalına davet ediyor"});
        EXPECT_EQ(last_colour(c.where), kColorInviteText);
        for (WindowRecord* w : {chan, query, status(), other})
            if (w != c.where) {
                EXPECT_TRUE(lines(w).empty()) << w->name;
            }
    }
    win_active = nullptr;
}

TEST(CtcpUnframe, FramingRules)
{
    struct Case {
        const char* in;
        int result;
        const char* out;
    } cases[] = {
        {"\x01VERSION\x01", 1, "VERSION"},
        {"\x01VERSION", 1, "VERSION"},
        {"\x01VERSION\x01 x", 0, "\x01VERSION\x01 x"},
        {"\x01\x01", 0, "\x01\x01"},
        {"\x01", 0, "\x01"},
        {"plain", 0, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string t = c.in;
        EXPECT_EQ(irc_ctcp_unframe(t), c.result);
        EXPECT_EQ(t, c.out);
    }
}

}  // namespace
}  // namespace chat_test
