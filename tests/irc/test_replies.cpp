// NAMES, topic and join-refusal replies fed through the reply handling.
#include "chat_test_support.h"

#include <algorithm>

#include "commands/channel_commands.h"
#include "model/nick_list.h"
#include "core/options.h"
#include "irc/dispatch/membership.h"
#include "irc/dispatch/modes.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/numerics/query_replies.h"

namespace {

class Replies : public ChatLink {};

TEST_F(Replies, NamesStripsEveryAnnouncedPrefixInAnyOrder)
{
    conn->nick_prefixes = "~&@%+";
    conn->prefix_modes = "qaohv";
    WindowRecord* chan = open("#k");
    struct Case {
        const char* entry;
        const char* nick;
        const char* prefixes;  // expected bits as prefix characters
    } cases[] = {
        {"plain", "plain", ""},
        {"@op", "op", "@"},
        {"+@voiceop", "voiceop", "@+"},      // voice listed before op: both stripped
        {"@+opvoice", "opvoice", "@+"},
        {"~&@%+all", "all", "~&@%+"},
        {"+%~mixed", "mixed", "~%+"},
        {"&admin!u@h.example", "admin", "&"},  // UHNAMES form
    };
    std::string names;
    for (const Case& c : cases) names += std::string(names.empty() ? "" : " ") + c.entry;
    ASSERT_EQ(feed(":srv 353 me = #k :" + names), 1);
    EXPECT_EQ(nicklist_count(chan), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        int bits = nicklist_update(c.nick, chan, kNickTest, 0);
        ASSERT_NE(bits, 0) << "nick stored under another name";
        int want = 0;
        for (const char* p = c.prefixes; *p; ++p) want |= nicklist_prefix_bit(conn, *p);
        EXPECT_EQ(bits & ~1, want & ~1);
        EXPECT_EQ(nicklist_find(chan, std::string("@") + c.nick), nullptr);
        EXPECT_EQ(nicklist_find(chan, std::string("+") + c.nick), nullptr);
    }
}

TEST_F(Replies, NamesEntryParseSplitsNickAndAddress)
{
    conn->nick_prefixes = "@+";
    conn->prefix_modes = "ov";
    struct Case {
        const char* entry;
        const char* nick;
        const char* address;
        int bits;
    } cases[] = {
        {"+@n!u@h", "n", "u@h", nicklist_prefix_bit(conn, '@') | nicklist_prefix_bit(conn, '+')},
        {"n", "n", "", 0},
        {"@", "", "", nicklist_prefix_bit(conn, '@')},
        {"%n", "%n", "", 0},  // not a prefix of this server: part of the nick
        {"n!", "n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string nick, address;
        EXPECT_EQ(names_entry_parse(c.entry, conn, nick, address), c.bits);
        EXPECT_EQ(nick, c.nick);
        EXPECT_EQ(address, c.address);
    }
}

TEST_F(Replies, NamesReplyRebuildsTheListOnceAndEndsAtTheEndLine)
{
    conn->nick_prefixes = "@+";
    conn->prefix_modes = "ov";
    WindowRecord* chan = open("#k");
    feed(":srv 353 me = #k :@a b");
    feed(":srv 353 me = #k :c");  // second line of the same reply: adds
    EXPECT_EQ(nicklist_count(chan), 3);
    feed(":srv 366 me #k :End of /NAMES list.");
    feed(":srv 353 me = #k :x y");  // a new reply: the old members go
    EXPECT_EQ(nicklist_count(chan), 2);
    EXPECT_EQ(nicklist_find(chan, "a"), nullptr);
    ASSERT_FALSE(chat_status.empty());
    EXPECT_EQ(chat_status.back(), "#k x y");
}

TEST_F(Replies, NamesWithoutWindowOrWithHostileChannelTouchesNothing)
{
    WindowRecord* chan = open("#k");
    EXPECT_EQ(feed(":srv 353 me = #other :a b"), 1);
    EXPECT_EQ(nicklist_count(chan), 0);
    chat_status.clear();
    EXPECT_EQ(feed(":srv 353 me = #" + std::string(300, 'x') + " :a b"), 1);
    EXPECT_TRUE(chat_status.empty());
}

TEST_F(Replies, TopicAndSetterGoToTheChannelWindow)
{
    WindowRecord* chan = open("#k");
    feed(":srv 332 me #k :\x02hello\x02 world");
    EXPECT_EQ(chan->topic, "\x02hello\x02 world");
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].rec, chan);
    EXPECT_EQ(chat_shown[0].text, "* Topic 'hello world\x0F'");
    feed(":srv 333 me #k alice 1000000000");
    ASSERT_EQ(chat_shown.size(), 2u);
    EXPECT_EQ(chat_shown[1].text.rfind("* alice Tarafından ", 0), 0u);
    EXPECT_TRUE(chat_status.empty());
}

TEST_F(Replies, TopicWithoutWindowGoesToStatusAndSeparatesEndOfNames)
{
    struct Case {
        const char* line;
        const char* shown_prefix;
    } cases[] = {
        {":srv 332 me #none :the topic", "#none the topic"},
        {":srv 331 me #none :No topic is set", "#none No topic is set"},
        {":srv 333 me #none bob 1000000000", "#none Topic  bob tarafından "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        EXPECT_EQ(feed(c.line), 1);
        ASSERT_EQ(chat_status.size(), 1u);
        EXPECT_EQ(chat_status[0].rfind(c.shown_prefix, 0), 0u) << chat_status[0];
    }
    feed(":srv 331 me #none :No topic is set");
    EXPECT_EQ(reply_state(conn)->topic_shown, 1);
    feed(":srv 366 me #none :End of /NAMES list.");
    EXPECT_EQ(reply_state(conn)->topic_shown, 0);
}

// A time past any date the clock can show (a forged or broken reply) gives
// no topic-setter or creation line: shown, it read "tarihinde" or "Yapıldı"
// with an empty place where the date belongs.
TEST_F(Replies, TimesPastAnyDateShowNoEmptyDate)
{
    WindowRecord* chan = open("#k");
    const char* huge[] = {"99999999999999999999", "9223372036854775807", "99999999999999999"};
    for (const char* when : huge) {
        SCOPED_TRACE(when);
        chat_shown.clear();
        chat_status.clear();
        feed(std::string(":srv 333 me #k alice ") + when);
        EXPECT_TRUE(chat_shown.empty()) << chat_shown[0].text;
        reply_state(conn)->topic_shown = 1;
        feed(std::string(":srv 333 me #none bob ") + when);
        EXPECT_TRUE(chat_status.empty()) << chat_status[0];
        EXPECT_EQ(reply_state(conn)->topic_shown, 0);
        feed(std::string(":srv 329 me #none ") + when);
        EXPECT_TRUE(chat_status.empty()) << chat_status[0];
    }
    // A time of this age is still shown, in both places.
    feed(":srv 333 me #k alice 1000000000");
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_NE(chat_shown[0].text.find("2001"), std::string::npos);
    feed(":srv 333 me #none bob 1000000000");
    feed(":srv 329 me #none 1000000000");
    ASSERT_EQ(chat_status.size(), 2u);
    EXPECT_NE(chat_status[0].find("2001"), std::string::npos);
    EXPECT_NE(chat_status[1].find("2001"), std::string::npos);
    (void)chan;
}

TEST_F(Replies, JoinRefusalsAndTheirLookAlikes)
{
    WindowRecord* chan = open("#k");
    struct Case {
        const char* line;
        int handled;
        bool refusal;
    } cases[] = {
        {":srv 471 me #k :Cannot join channel (+l)", 1, true},
        {":srv 474 me #k :Cannot join channel (+b)", 1, true},
        {":srv 477 me #k :You need to be identified to join", 1, false},  // word 3 lacks "join"
        {":srv 489 me #k :You're neither voiced nor channel operator", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        chat_shown.clear();
        EXPECT_EQ(feed(c.line), c.handled);
        if (c.refusal) {
            ASSERT_EQ(chat_status.size(), 1u);
            EXPECT_EQ(chat_status[0].rfind("#k Kanalına tekrar giremezsiniz ", 0), 0u);
            ASSERT_EQ(chat_shown.size(), 1u);
            EXPECT_EQ(chat_shown[0].rec, chan);
        } else {
            EXPECT_TRUE(chat_shown.empty());
        }
    }
}

// A 477 that is no refused join (its word 3 lacks "join", or it has no
// word 3) shows its own text between separator lines in the status window;
// only a server that sends a bare 477 as a plain note gets it without them.
TEST_F(Replies, RestrictedJoinNoteShowsItsTextBetweenSeparators)
{
    WindowRecord* chan = open("#k");
    open("#JoinUs");
    std::vector<std::string> seen;  // status lines in order, "-" for a separator
    int listener = 0;
    line_printed.add_once(listener, 0, [&](const LinePrinted& l) {
        if (l.event != kPrintStored || l.rec != status || !(l.first_part || l.separator)) return;
        seen.emplace_back(l.separator ? "-" : std::string(l.text));
    });
    struct Case {
        const char* line;
        int server_flags;
        std::vector<std::string> status;
    } cases[] = {
        {":srv 477 me #k :You need a registered nick", 0, {"-", "You need a registered nick", "-"}},
        {":srv 477 me #k :Kayıtlı bir takma ad gerekir ğüşıöç", 0, {"-", "Kayıtlı bir takma ad gerekir ğüşıöç", "-"}},
        {":srv 477 me #k :You need a registered nick", kServerPlain477, {"-", "You need a registered nick", "-"}},
        {":srv 477 me", 0, {"-", "srv 477 me", "-"}},
        {":srv 477 me", kServerPlain477, {"srv 477 me"}},
        {":srv 477 me :Bu sunucuda kayıt gerekir", kServerPlain477, {"-", "Bu sunucuda kayıt gerekir", "-"}},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.line) + " round " + std::to_string(round));
            conn->server_flags = c.server_flags;
            irc_status_show(conn, static_cast<int>(kColorNormalText), "önceki satır", 0, 0);
            seen.clear();
            chat_shown.clear();
            EXPECT_EQ(feed(c.line), 1);
            EXPECT_EQ(seen, c.status);
            EXPECT_TRUE(chat_shown.empty()) << "a note is no refusal in the channel window";
        }
    }
    // The refused join beside it keeps its own form.
    conn->server_flags = 0;
    seen.clear();
    chat_shown.clear();
    feed(":srv 477 me #JoinUs :Cannot join channel (+r)");
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                           [](const std::string& s) { return s.rfind("#JoinUs Kanalına tekrar giremezsiniz ", 0) == 0; }),
              seen.end());
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_NE(chat_shown[0].rec, chan);
    line_printed.drop(listener);
}

// Every refusal that has a reason of its own says it, in the status window
// and in the channel's window, each in one pair of parentheses, and no two
// reasons read the same.
TEST_F(Replies, EveryJoinRefusalSaysWhy)
{
    struct Case {
        const char* channel;
        const char* line;
    } cases[] = {
        {"#k", ":srv 405 me #k :You have joined too many channels"},
        {"#k", ":srv 471 me #k :Cannot join channel (+l)"},
        {"#k", ":srv 473 me #k :Cannot join channel (+i)"},
        {"#k", ":srv 474 me #k :Cannot join channel (+b)"},
        {"#k", ":srv 475 me #k :Cannot join channel (+k)"},
        {"#JoinUs", ":srv 477 me #JoinUs :Cannot join channel (+r)"},
        {"#k", ":srv 489 me #k :Cannot join channel (+z)"},
        {"#k", ":srv 556 me #k :Cannot join channel"},
    };
    WindowRecord* k = open("#k");
    WindowRecord* join_us = open("#JoinUs");
    std::vector<std::string> reasons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WindowRecord* chan = std::string(c.channel) == "#k" ? k : join_us;
        chat_status.clear();
        chat_shown.clear();
        EXPECT_EQ(feed(c.line), 1);
        const std::string head = std::string(c.channel) + " Kanalına tekrar giremezsiniz  (";
        ASSERT_EQ(chat_status.size(), 1u);
        const std::string& line = chat_status[0];
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        ASSERT_GT(line.size(), head.size() + 1) << line;
        EXPECT_EQ(line.back(), ')') << line;
        EXPECT_EQ(line.find("(("), std::string::npos) << "a reason in parentheses of its own gets none more";
        EXPECT_EQ(line.find("))"), std::string::npos) << line;
        const std::string reason = line.substr(head.size() - 2);  // " (" and the reason
        EXPECT_EQ(std::count(reasons.begin(), reasons.end(), reason), 0) << reason;
        reasons.push_back(reason);
        ASSERT_EQ(chat_shown.size(), 1u);
        EXPECT_EQ(chat_shown[0].rec, chan);
        EXPECT_EQ(chat_shown[0].text, std::string(c.channel) + " Kanalına giremezsiniz" + reason);
    }
}

// A channel's home page (328) is shown nowhere: its address goes to the URL
// catcher, passed on when the channel's window tracks its addresses, and an
// open channel's window hears of it for its log; with catching off or
// without the address nothing is caught.
TEST_F(Replies, AChannelsHomePageGoesToTheUrlCatcherOnly)
{
    WindowRecord* chan = open("#k");
    struct Caught {
        WindowRecord* rec;
        std::string text;
        int flags;
    };
    std::vector<Caught> caught;
    int listener = 0;
    line_printed.add_once(listener, 1, [&caught](const LinePrinted& l) {
        if (l.event == kPrintCaught) caught.push_back({l.rec, std::string(l.text), l.url_flags});
    });
    // The window's log hears of the home page of an open channel only.
    std::vector<std::pair<WindowRecord*, std::string>> home_pages;
    int home_listener = 0;
    channel_home_page.add_once(home_listener, 1, [&home_pages](WindowRecord* r, const std::string& address) {
        home_pages.emplace_back(r, address);
    });
    struct Case {
        const char* line;
        int catching, tracks;
        std::vector<std::string> texts;
        int flags;
    } cases[] = {
        {":srv 328 me #k :http://home.example.org/", 1, 0, {"http://home.example.org/"}, 1},
        {":srv 328 me #k :http://home.example.org/", 1, 1, {"http://home.example.org/"}, 5},
        {":srv 328 me #elsewhere :http://other.example.org/", 1, 1, {"http://other.example.org/"}, 1},
        {":srv 328 me #k :http://home.example.org/", 0, 0, {}, 0},
        {":srv 328 me #k", 1, 0, {}, 0},
    };
    const int saved_catch = opt(OPT_CATCH_URLS);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " catching " + std::to_string(c.catching) + " tracks " +
                     std::to_string(c.tracks));
        opt_set(OPT_CATCH_URLS, c.catching);
        chan->track_urls = c.tracks;
        caught.clear();
        home_pages.clear();
        chat_shown.clear();
        chat_status.clear();
        feed(c.line);
        const bool open_channel = std::string(c.line).find("#k :") != std::string::npos;
        EXPECT_EQ(home_pages.size(), open_channel ? 1u : 0u);
        if (open_channel && !home_pages.empty()) {
            EXPECT_EQ(home_pages[0].first, chan);
            EXPECT_EQ(home_pages[0].second, "http://home.example.org/");
        }
        std::vector<std::string> texts;
        for (const Caught& k : caught) {
            texts.push_back(k.text);
            EXPECT_EQ(k.flags, c.flags);
            EXPECT_EQ(k.rec, std::string(c.line).find("#k ") != std::string::npos ? chan : nullptr);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(chat_shown.empty());
        EXPECT_TRUE(chat_status.empty());
    }
    opt_set(OPT_CATCH_URLS, saved_catch);
    line_printed.drop(listener);
    channel_home_page.drop(home_listener);
}

// The join asks the server for the modes; that answer and the creation time
// that follows it fill the window without a word in the status window. The
// same replies asked for by the user are shown.
TEST_F(Replies, ModesAndCreationTimeOfOurOwnQueryStayQuiet)
{
    WindowRecord* chan = open("#k");
    ChannelMembership* st = chan_membership(chan);
    st->pending_modes = 1;
    EXPECT_EQ(feed(":srv 324 me #k +tnlk 10 secret"), 1);
    EXPECT_EQ(chan->chan_key, "secret");
    EXPECT_EQ(chan->chan_modes, "[+ntlk 10 secret]");
    EXPECT_EQ(chan_mode_limit(chan), 10);
    EXPECT_EQ(st->pending_modes, 0);
    EXPECT_EQ(st->pending_created, 1);
    EXPECT_EQ(feed(":srv 329 me #k 1700000000"), 1);
    EXPECT_EQ(st->pending_created, 0);
    EXPECT_TRUE(chat_status.empty());

    // Asked for again by the user: both are shown now.
    EXPECT_EQ(feed(":srv 324 me #k +tnk *"), 1);
    EXPECT_EQ(chan->chan_key, "");  // "*" clears the key
    ASSERT_EQ(chat_status.size(), 1u);
    EXPECT_EQ(feed(":srv 329 me #k 1700000000"), 1);
    ASSERT_EQ(chat_status.size(), 2u);
    EXPECT_EQ(chat_status[1].rfind("#k Yapıldı ", 0), 0u);
    EXPECT_EQ(feed(":srv 329 me #k 0"), 1);  // no time: nothing
    EXPECT_EQ(chat_status.size(), 2u);
}

// The creation time the user asks for is noted in the log of a channel
// that logs, also while its log has no file open (it lets go of its file
// between lines when many logs are open, or after each line when so set);
// a channel that does not log gets nothing.
TEST_F(Replies, CreationTimeReachesTheLogOfALoggingChannelWithoutAnOpenFile)
{
    WindowRecord* chan = open("#k");
    std::vector<std::string> logged;
    int listener = 0;
    irc_log_only_line.add_once(listener, 0, [&logged, chan](WindowRecord* rec, const std::string& text, std::uint32_t) {
        if (rec == chan) logged.push_back(text);
    });
    struct Case {
        int logging;
        int file;
        std::size_t logged;
    } cases[] = {{1, -1, 1}, {0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logging);
        logged.clear();
        chan->logging = c.logging;
        chan->log_file = c.file;
        EXPECT_EQ(feed(":srv 329 me #k 1700000000"), 1);
        ASSERT_EQ(logged.size(), c.logged);
        if (c.logged) {
            EXPECT_EQ(logged[0].rfind("#k Yapıldı ", 0), 0u);
        }
    }
    chan->logging = 0;
    irc_log_only_line.drop(listener);
}

// 403 and 442 take the channel off the pending joins; 403 also closes a
// window still waiting for that join (with channels kept open it stays,
// marked as left); a reply that answers channel central's own request is
// not shown.
TEST_F(Replies, NoSuchChannelAndNotOnChannel)
{
    const int saved_keep = opt(OPT_KEEP_CHANNELS_OPEN);
    opt_set(OPT_KEEP_CHANNELS_OPEN, 1);
    WindowRecord* waiting = open("#gone");
    struct Case {
        const char* line;
        const char* pending_request;  // channel central waits for this name
        bool closes;
        bool shown;
    } cases[] = {
        {":srv 403 me #gone :No such channel", "", true, true},
        {":srv 442 me #gone :You're not on that channel", "", false, true},
        {":srv 403 me #gone :No such channel", "#GONE", true, false},
        {":srv 442 me #gone :You're not on that channel", "#gone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        waiting->chan_state = 1;  // its join was sent and not answered
        waiting->chan_left = 0;
        conn->pending_channel = c.pending_request;
        irc_note_joining("#gone", 2, conn);
        EXPECT_EQ(feed(c.line), 1);
        EXPECT_EQ(irc_pending_join_flag("#gone", conn), 0) << "still pending";
        EXPECT_EQ(waiting->chan_left, c.closes ? 1 : 0);
        EXPECT_EQ(waiting->chan_state, c.closes ? 2 : 1);
        EXPECT_EQ(!chat_status.empty(), c.shown);
        EXPECT_TRUE(conn->pending_channel.empty());
    }
    opt_set(OPT_KEEP_CHANNELS_OPEN, saved_keep);
}

// The channel-list state: asked for (1), arriving (2), idle (0).
TEST_F(Replies, ChannelListStateFollowsItsReplies)
{
    struct Case {
        int before;
        const char* line;
        int after;
    } cases[] = {
        {1, ":srv 321 me Channel :Users  Name", 2},
        {2, ":srv 323 me :End of /LIST", 0},
        {2, ":srv 263 me LIST :Server load is temporarily too heavy", 0},
        {1, ":srv 263 me LIST :Server load is temporarily too heavy", 0},
        {0, ":srv 263 me LIST :Server load is temporarily too heavy", 0},
        {1, ":srv 334 me :LIST <channel>", 0},
        {2, ":srv 334 me :LIST <channel>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        conn->chanlist_busy = c.before;
        EXPECT_EQ(feed(c.line), 1);
        EXPECT_EQ(conn->chanlist_busy, c.after);
        EXPECT_FALSE(chat_status.empty());
    }
}

// "/list" marks the list as asked for; "/list stop" sends the stop once.
TEST_F(Replies, ListStopIsSentOnce)
{
    wire.clear();
    conn->registered = 1;
    // A plain LIST: the user-count range form is off.
    const int range = opt(OPT_CHANLIST_RANGE_REQUEST);
    opt_set(OPT_CHANLIST_RANGE_REQUEST, 0);
    EXPECT_EQ(run({"list"}, cmd_list), 1);
    EXPECT_EQ(conn->chanlist_busy, 1);
    EXPECT_EQ(feed(":srv 321 me Channel :Users  Name"), 1);
    EXPECT_EQ(run({"list"}, cmd_list), 0);  // already listing
    EXPECT_EQ(run({"list", "stop"}, cmd_list), 1);
    EXPECT_EQ(run({"list", "STOP"}, cmd_list), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"LIST\n", "LIST stop\n"}));
    EXPECT_EQ(conn->chanlist_busy, 2);  // the end reply finishes it
    EXPECT_EQ(feed(":srv 323 me :End of /LIST"), 1);
    EXPECT_EQ(conn->chanlist_busy, 0);
    opt_set(OPT_CHANLIST_RANGE_REQUEST, range);
    script_error_clear();
}

TEST_F(Replies, UnknownModeIsShown)
{
    EXPECT_EQ(feed(":srv 472 me Z :is unknown mode char to me"), 1);
    ASSERT_EQ(chat_status.size(), 1u);
}

}  // namespace
