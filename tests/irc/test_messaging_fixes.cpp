// Messaging faults found against a real server: text too long for one
// protocol line, /omsg and /onotice from a user who is not an operator and
// their "@#channel" form, and the text that ACTION events see.
#include "chat_test_support.h"
#include "messages_fixture.h"

#include "commands/channel_commands.h"
#include "core/encodings.h"
#include "core/options.h"
#include "irc/link/flood.h"
#include "irc/numerics/query_replies.h"
#include "media/sound_events.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "model/nick_list.h"

#include <QEvent>

#include <algorithm>
#include <map>

namespace {

// ---- Cutting a text into whole lines ----

TEST(ChatSplit, PiecesFitTheRoomAndLoseNothingButTheBlankAtACut)
{
    const std::string e2 = "\xc3\xa9";  // a two-byte character
    struct Case {
        const char* what;
        std::string text;
        std::size_t room;
        std::vector<std::string> pieces;
    } cases[] = {
        {"fits", "hello there", 20, {"hello there"}},
        {"exactly the room", "abcdefghij", 10, {"abcdefghij"}},
        {"empty", "", 10, {}},
        {"at the last blank, which is dropped", "aaaa bbbb cccc dddd", 10, {"aaaa bbbb", "cccc dddd"}},
        {"a blank right at the room", "aaaaaaaaaa bbb", 10, {"aaaaaaaaaa", "bbb"}},
        {"a blank only early on: cut at the room", "a bbbbbbbbbbbbbbbbb", 10, {"a bbbbbbbb", "bbbbbbbbb"}},
        {"no blank at all", "abcdefghijklmnopqrstuvwxy", 10, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"never inside a character", "a" + e2 + e2 + e2 + e2 + e2, 4, {"a" + e2, e2 + e2, e2 + e2}},
        {"a colour code stays whole", "abcdefg\x03" "12,04red", 10, {"abcdefg", "\x03" "12,04red"}},
        {"a colour code ended before the cut stays", "abcdef\x03" "4xyz", 10, {"abcdef\x03" "4xy", "z"}},
        {"runs of blanks keep all but one", "aaaaaa    bbbb", 8, {"aaaaaa  ", " bbbb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> got = chat_split_text(c.text, c.room);
        EXPECT_EQ(got, c.pieces);
        for (const std::string& p : got) {
            EXPECT_FALSE(p.empty());
            EXPECT_LE(p.size(), c.room);
        }
    }
}

class MessagingFixes : public ChatLink {};

TEST_F(MessagingFixes, RoomCountsTheNickAndTheAddressTheServerPutsBefore)
{
    const std::string head = "PRIVMSG bob :";  // 13
    // ":me!" address " " head text within 510.
    conn->own_address = "u@host.example";  // 14
    EXPECT_EQ(chat_text_room(conn, head.size()), 510u - (1 + 2 + 1 + 14 + 1 + 13));
    conn->own_address.clear();  // not known yet: a generous address
    EXPECT_EQ(chat_text_room(conn, head.size()), 510u - (1 + 2 + 1 + 75 + 1 + 13));
    EXPECT_EQ(chat_text_room(conn, 2000), 64u);
    // On the third nick, that nick is the one the server puts in front.
    conn->live_identity[4] = "third_nick";  // 10
    conn->nick_index = 2;
    EXPECT_EQ(chat_text_room(conn, head.size()), 510u - (1 + 10 + 1 + 75 + 1 + 13));
    conn->nick_index = 0;
}

// Every command of the family sends a long text as lines that stay whole
// when the server passes them on, and shows each line it sent.
TEST_F(MessagingFixes, LongTextGoesOutAsWholeLines)
{
    conn->own_address = "user@a.rather.long.host.name.example";
    const std::string prefix = ":me!" + conn->own_address + " ";
    std::string text;
    for (int i = 0; text.size() < 1500; ++i)
        text += (text.empty() ? "" : " ") + std::string("word") + std::to_string(i);
    WindowRecord* chan = open("#k");
    nicklist_update("me", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    nicklist_update("op", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    open("#l");
    struct Case {
        const char* what;
        std::vector<std::string> words;  // the command and its arguments before the text
        CommandHandler handler;
        int variant;
        bool action;
        std::vector<std::string> targets;
    } cases[] = {
        {"/msg", {"msg", "bob"}, cmd_query, 0, false, {"bob"}},
        {"/notice", {"notice", "bob"}, cmd_notice, 0, false, {"bob"}},
        {"/describe", {"describe", "bob"}, cmd_describe, 0, true, {"bob"}},
        {"/me", {"me"}, cmd_me, 0, true, {"#k"}},
        {"/amsg", {"amsg"}, cmd_amsg, 1, false, {"#k", "#l"}},
        {"/ame", {"ame"}, cmd_amsg, 3, true, {"#k", "#l"}},
        {"/omsg", {"omsg", "#k"}, cmd_omsg, 0, false, {"op"}},
        {"typed", {}, nullptr, 0, false, {"#k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        chat_shown.clear();
        chat_current = chan;
        if (c.handler) {
            std::vector<std::string> tokens = c.words;
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t blank = text.find(' ', at);
                if (blank == std::string::npos) blank = text.size();
                tokens.push_back(text.substr(at, blank - at));
                at = blank + 1;
            }
            EXPECT_EQ(run(tokens, c.handler, c.variant), 1);
        } else {
            EXPECT_EQ(chat_send_text(chan->hwnd.get(), text, 0, conn), 1);
        }
        // What each target received, piece by piece.
        std::map<std::string, std::string> received;
        std::size_t deliveries = 0;
        for (const std::string& line : sent()) {
            ASSERT_EQ(line.back(), '\n');
            EXPECT_LE(prefix.size() + line.size() - 1, 510u) << line;
            const std::size_t t = line.find(' ') + 1;
            const std::size_t colon = line.find(" :");
            std::string piece = line.substr(colon + 2, line.size() - colon - 3);
            if (c.action) {
                ASSERT_EQ(piece.substr(0, 8), "\x01" "ACTION ");
                ASSERT_EQ(piece.back(), '\x01');
                piece = piece.substr(8, piece.size() - 9);
            }
            EXPECT_FALSE(piece.empty());
            std::string list = line.substr(t, colon - t);
            for (std::size_t from = 0; from <= list.size();) {
                std::size_t comma = std::min(list.find(',', from), list.size());
                std::string& got = received[list.substr(from, comma - from)];
                got += (got.empty() ? "" : " ") + piece;
                ++deliveries;
                from = comma + 1;
            }
        }
        EXPECT_GE(sent().size(), 3u);
        ASSERT_EQ(received.size(), c.targets.size());
        for (const std::string& target : c.targets)
            EXPECT_EQ(received[target], text) << target;
        // One echo per piece and window.
        EXPECT_EQ(chat_shown.size(), deliveries);
    }
}

// A long Turkish text to a window of the Turkish code page goes out in that
// page, one byte a letter: every line the server passes on stays within its
// 510 bytes, holds whole letters only, and is as long as the server takes
// (the next word would not have fitted); the peer reads back every letter.
// A UTF-8 window's lines are cut by their UTF-8 bytes as before.
TEST_F(MessagingFixes, LongTurkishTextFillsLinesByTheBytesOfTheWindowsPage)
{
    conn->own_address = "user@a.rather.long.host.name.example";
    const std::string prefix = ":me!" + conn->own_address + " ";
    const char* words[] = {"çığlıkçı", "Şöğüş", "İğdır'da", "ılık", "güneş", "ÇAĞRI", "öğün", "a"};
    std::string text;
    for (int i = 0; text.size() < 3000; ++i)
        text += (text.empty() ? "" : " ") + std::string(words[i % 8]) + std::to_string(i % 7);
    for (const char* name : {"#tr", "#tr2", "kuzu"}) {
        WindowRecord* w = open(name, name[0] == '#' ? kWinChannel : kWinQuery, name[0] == '#' ? 0 : kQueryPrivate);
        w->font_charset = 162;
    }
    WindowRecord* tr = win_find_by_name("#tr", conn);
    WindowRecord* utf = open("#u");
    utf->font_charset = 162;
    utf->font_encoding = 2;
    struct Case {
        const char* what;
        std::vector<std::string> words;
        CommandHandler handler;
        int variant;
        bool action;
        WindowRecord* from;
        std::string target;  // as on the wire
        bool page;           // the text goes in the Turkish page
    } cases[] = {
        {"typed", {}, nullptr, 0, false, tr, "#tr", true},
        {"/say", {"say"}, ::cmd_say, 0, false, tr, "#tr", true},
        {"/msg", {"msg", "#tr"}, cmd_query, 0, false, utf, "#tr", true},
        {"/msg @#channel", {"msg", "@#tr"}, cmd_query, 0, false, tr, "@#tr", true},
        {"/query", {"query", "kuzu"}, cmd_query, 0, false, tr, "kuzu", true},
        {"/notice", {"notice", "#tr"}, cmd_notice, 0, false, utf, "#tr", true},
        {"/notice @#channel", {"notice", "@#tr"}, cmd_notice, 0, false, tr, "@#tr", true},
        {"/describe", {"describe", "kuzu"}, cmd_describe, 0, true, tr, "kuzu", true},
        {"/me", {"me"}, cmd_me, 0, true, tr, "#tr", true},
        {"/action", {"action"}, cmd_me, 0, true, tr, "#tr", true},
        {"/qme", {"qme"}, cmd_amsg, 12, true, tr, "kuzu", true},
        {"/msg to a UTF-8 window", {"msg", "#u"}, cmd_query, 0, false, tr, "#u", false},
        {"/me in a UTF-8 window", {"me"}, cmd_me, 0, true, utf, "#u", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        chat_current = c.from;
        if (c.handler) {
            std::vector<std::string> tokens = c.words;
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t blank = text.find(' ', at);
                if (blank == std::string::npos) blank = text.size();
                tokens.push_back(text.substr(at, blank - at));
                at = blank + 1;
            }
            EXPECT_EQ(run(tokens, c.handler, c.variant), 1);
        } else {
            EXPECT_EQ(chat_send_text(c.from->hwnd.get(), text, 0, conn), 1);
        }
        const std::string head = (c.what == std::string("/notice") || c.what == std::string("/notice @#channel")
                                      ? "NOTICE "
                                      : "PRIVMSG ") + c.target + " :";
        std::vector<std::string> pieces;  // as the peer reads them, in UTF-8
        std::vector<std::size_t> lengths; // the lines' bytes as the server passes them on
        for (const std::string& line : sent()) {
            ASSERT_EQ(line.substr(0, head.size()), head) << line;
            ASSERT_EQ(line.back(), '\n');
            std::string piece = line.substr(head.size(), line.size() - head.size() - 1);
            if (c.action) {
                ASSERT_EQ(piece.substr(0, 8), "\x01" "ACTION ");
                ASSERT_EQ(piece.back(), '\x01');
                piece = piece.substr(8, piece.size() - 9);
            }
            if (c.page) {
                // Code-page bytes only: not one UTF-8 letter left in the line.
                EXPECT_EQ(utf8_detect(piece), 0) << piece;
                ASSERT_EQ(charset_to_utf8(1254, piece), 0);
            } else {
                EXPECT_NE(utf8_detect(piece), 0) << "a letter cut in two: " << piece;
            }
            pieces.push_back(piece);
            lengths.push_back(prefix.size() + line.size() - 1);
            EXPECT_LE(lengths.back(), 510u) << line;
        }
        ASSERT_GE(pieces.size(), 2u);
        std::string joined;
        for (const std::string& p : pieces) joined += (joined.empty() ? "" : " ") + p;
        EXPECT_EQ(joined, text);
        // Full lines: the first word of the next piece would have passed 510.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            std::string next = pieces[i + 1].substr(0, pieces[i + 1].find(' '));
            if (c.page) ASSERT_EQ(utf8_to_charset(1254, next), 0);
            EXPECT_GT(lengths[i] + 1 + next.size(), 510u) << "line " << i << " could have taken " << next;
        }
    }
    chat_current = nullptr;
}

// ---- /join with a long list ----

// A /join longer than one protocol line goes in several JOIN lines of whole
// channel names, in their order, each key with its channel; a short one goes
// exactly as typed, and a name longer than any line goes on a line alone.
TEST_F(MessagingFixes, LongJoinGoesInLinesTheServerTakes)
{
    conn->own_address = "user@a.rather.long.host.name.example";
    std::vector<std::string> names;
    std::string forty, keyed_names, keyed_keys;
    std::map<std::string, std::string> keys_of;
    for (int i = 0; i < 40; ++i) {
        names.push_back("#çağrı-şölen-ığdır-" + std::to_string(10 + i));
        forty += (i ? "," : "") + names.back();
        keyed_names += (i ? "," : "") + names.back();
        const std::string key = i % 3 == 0 ? "şifre" + std::to_string(i) : std::string();
        keyed_keys += (i ? "," : "") + key;
        if (!key.empty()) keys_of[names.back()] = key;
    }
    const std::string huge = "#" + std::string(600, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::vector<std::string> want;           // the lines exactly, when given
        std::vector<std::string> channels;       // every channel once, in this order
        std::map<std::string, std::string> keys;  // channel -> key
        std::string alone;                       // a channel that must be on a line alone
    } cases[] = {
        {"a short list goes as typed", {"join", "#a,#b", "k1,k2"}, {"JOIN #a,#b k1,k2\n"}, {"#a", "#b"},
         {{"#a", "k1"}, {"#b", "k2"}}, ""},
        {"one channel", {"join", "#ç"}, {"JOIN #ç\n"}, {"#ç"}, {}, ""},
        {"forty channels", {"join", forty}, {}, names, {}, ""},
        {"forty channels, some with keys", {"join", keyed_names, keyed_keys}, {}, {}, keys_of, ""},
        {"a name longer than a line", {"join", "#a," + huge + ",#b"}, {}, {"#a", "#b"}, {}, huge.substr(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        EXPECT_EQ(run(c.words, cmd_join), 1);
        if (!c.want.empty()) {
            EXPECT_EQ(sent(), c.want);
        }
        std::vector<std::string> got_channels;
        std::map<std::string, std::string> got_keys;
        bool alone_seen = false;
        for (const std::string& line : sent()) {
            ASSERT_EQ(line.rfind("JOIN ", 0), 0u) << line;
            EXPECT_LE(line.size() - 1, 510u) << line;
            const std::string body = line.substr(5, line.size() - 6);
            const std::size_t blank = body.find(' ');
            const std::string list = body.substr(0, blank);
            const std::string keys = blank == std::string::npos ? std::string() : body.substr(blank + 1);
            if (!c.alone.empty() && list.rfind(c.alone, 0) == 0) {
                EXPECT_EQ(list.find(','), std::string::npos) << line;
                alone_seen = true;
                continue;
            }
            std::vector<std::string> ks;
            for (std::size_t from = 0; !keys.empty() && from <= keys.size();) {
                const std::size_t comma = std::min(keys.find(',', from), keys.size());
                ks.push_back(keys.substr(from, comma - from));
                from = comma + 1;
            }
            std::size_t n = 0;
            for (std::size_t from = 0; from <= list.size(); ++n) {
                const std::size_t comma = std::min(list.find(',', from), list.size());
                const std::string name = list.substr(from, comma - from);
                got_channels.push_back(name);
                if (n < ks.size() && !ks[n].empty()) got_keys[name] = ks[n];
                from = comma + 1;
            }
        }
        if (!c.channels.empty()) {
            EXPECT_EQ(got_channels, c.channels);
        }
        EXPECT_EQ(got_keys, c.keys);
        if (c.keys.size() > 2) {
            std::vector<std::string> sorted = got_channels;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::string> all = names;
            std::sort(all.begin(), all.end());
            EXPECT_EQ(sorted, all);  // every channel once
        }
        EXPECT_EQ(alone_seen, !c.alone.empty());
        if (c.channels.size() > 2 || c.keys.size() > 2) {
            EXPECT_GT(sent().size(), 1u);
        }
    }
}

// ---- /omsg and /onotice ----

TEST_F(MessagingFixes, OperatorMessagesNeedTheUserToBeAnOperator)
{
    WindowRecord* chan = open("#k");
    const int op = nicklist_prefix_bit(conn, '@');
    const int voice = nicklist_prefix_bit(conn, '+');
    nicklist_update("op", chan, kNickAddOrChange, op);
    struct Case {
        const char* what;
        int own_bits;  // the own nick's modes in the channel (0: not listed)
        const char* user_modes;
        int result;
        const char* sent;
    } cases[] = {
        {"a plain member", 1, "[+]", 0, nullptr},
        {"a voiced member", voice, "[+]", 0, nullptr},
        {"not in the list", 0, "[+]", 0, nullptr},
        {"a channel operator", op, "[+]", 1, "PRIVMSG op :hi\n"},
        {"an operator who also has a voice", op | voice, "[+]", 1, "PRIVMSG op :hi\n"},
        {"an IRC operator who is a plain member", 1, "+io", 1, "PRIVMSG op :hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nicklist_update("me", chan, kNickRemove, 0);
        if (c.own_bits) nicklist_update("me", chan, kNickAddOrChange, c.own_bits);
        conn->user_modes = c.user_modes;
        wire.clear();
        script_error_clear();
        EXPECT_EQ(run({"omsg", "#k", "hi"}, cmd_omsg), c.result);
        if (c.sent) {
            EXPECT_EQ(sent(), std::vector<std::string>{c.sent});
        } else {
            EXPECT_TRUE(sent().empty());
            EXPECT_NE(script_error_state.text.find("/omsg: #k Kanalında Op Olmalısınız"), std::string::npos)
                << script_error_state.text;
        }
    }
}

TEST_F(MessagingFixes, OperatorMessagesTakeTheAtFormWhereTheServerDoes)
{
    WindowRecord* chan = open("#k");
    const int op = nicklist_prefix_bit(conn, '@');
    nicklist_update("me", chan, kNickAddOrChange, op);
    nicklist_update("op1", chan, kNickAddOrChange, op);
    nicklist_update("op2", chan, kNickAddOrChange, op);
    nicklist_update("plain", chan, kNickAddOrChange, 1);
    struct Case {
        const char* what;
        int flags;
        int wallchops;
        const char* omsg;
        const char* onotice;
    } cases[] = {
        {"no flag", 0, 0, "PRIVMSG op1,op2 :hi\n", "NOTICE op1,op2 :hi\n"},
        {"0x2", 0x2, 0, "PRIVMSG @#k :hi\n", "NOTICE @#k :hi\n"},
        {"0x10 serves /onotice only", 0x10, 0, "PRIVMSG op1,op2 :hi\n", "NOTICE @#k :hi\n"},
        {"0x80", 0x80, 0, "PRIVMSG @#k :hi\n", "NOTICE @#k :hi\n"},
        {"WALLCHOPS serves /onotice only", 0, 1, "PRIVMSG op1,op2 :hi\n", "NOTICE @#k :hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn->server_flags = c.flags;
        irc_state(conn)->has_wallchops = c.wallchops;
        for (const char* word : {"omsg", "onotice"}) {
            wire.clear();
            chat_shown.clear();
            EXPECT_EQ(run({word, "#k", "hi"}, cmd_omsg), 1);
            EXPECT_EQ(sent(), std::vector<std::string>{std::string(word) == "omsg" ? c.omsg : c.onotice});
            ASSERT_EQ(chat_shown.size(), 1u);
            EXPECT_EQ(chat_shown[0].text, "-> Ops #k: hi");
        }
    }
}


// Lines sent by event scripts go out with the script's origin as their kind
// (automatic replies, which the flood protection treats apart); typed ones
// with 0. With the flood protection waiting for its check reply, typed lines
// still go out and automatic ones are held. A script's /query does not take
// the focus.
TEST_F(MessagingFixes, LinesCarryTheOriginOfTheirRun)
{
    static int activated = 0;
    // The query window brought up: shown by the window manager.
    struct ShowWatch : QObject {
        using QObject::QObject;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                ++activated;
            return false;
        }
    };
    options_reset();
    opt_set(OPT_FLOOD_PROTECTION, 1);
    opt_set(OPT_FLOOD_HOLD_OWN, 0);
    WindowRecord* chan = open("#c");
    WindowRecord* query = open("bob", kWinQuery, 1);
    query->hwnd->installEventFilter(new ShowWatch(query->hwnd.get()));
    chat_current = chan;
    struct Case {
        std::vector<std::string> tokens;
        CommandHandler handler;
    } cases[] = {
        {{"msg", "bob", "hi"}, cmd_query},
        {{"notice", "bob", "hi"}, cmd_notice},
        {{"me", "waves"}, cmd_me},
        {{"describe", "bob", "waves"}, cmd_describe},
        {{"say", "hello"}, cmd_say},
        {{"query", "bob", "hi"}, cmd_query},
    };
    for (int origin : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tokens[0] + " from origin " + std::to_string(origin));
            wire.clear();
            flood_clear(conn, 1);
            conn->flood_check_out = 1;
            activated = 0;
            query->hwnd->hide();
            CommandCall call;
            call.tokens = c.tokens;
            call.conn = conn;
            call.origin = origin;
            call.window = chan->hwnd.get();
            EXPECT_EQ(c.handler(call), 1);
            if (origin == 0) {
                EXPECT_FALSE(sent().empty());
                EXPECT_EQ(flood_queue_size(conn), 0);
            } else {
                EXPECT_TRUE(sent().empty());
                EXPECT_GT(flood_queue_size(conn), 0);
            }
            if (c.tokens[0] == "query") {
                EXPECT_EQ(activated, origin == 0 ? 1 : 0);
            }
        }
    }
    flood_clear(conn, 1);
    conn->flood_check_out = 0;
    options_reset();
}

// ---- Coming back from away by speaking ----

// With the option on, speaking to a channel or a nick (typed text, /me,
// /describe) ends the away state: "AWAY" follows the message. /msg, /notice
// and /amsg leave it as it is, and so does everything with the option off.
TEST_F(MessagingFixes, SpeakingEndsTheAwayStateOnlyWhereItShould)
{
    WindowRecord* chan = open("#c");
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    struct Case {
        const char* what;
        WindowRecord* window;
        std::vector<std::string> tokens;  // empty: typed text
        CommandHandler handler;
        int variant;
        int option;
        bool ends_away;
    } cases[] = {
        {"typed in a channel", chan, {}, nullptr, 0, 1, true},
        {"typed in a query", query, {}, nullptr, 0, 1, true},
        {"/me", chan, {"me", "yemekte"}, cmd_me, 0, 1, true},
        {"/describe", chan, {"describe", "bob", "el sallar"}, cmd_describe, 0, 1, true},
        {"/msg", chan, {"msg", "bob", "selam"}, cmd_query, 0, 1, false},
        {"/notice", chan, {"notice", "bob", "selam"}, cmd_notice, 0, 1, false},
        {"/amsg", chan, {"amsg", "herkese"}, cmd_amsg, 1, 1, false},
        {"typed, option off", chan, {}, nullptr, 0, 0, false},
        {"/me, option off", chan, {"me", "yemekte"}, cmd_me, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options_reset();
        opt_set(OPT_AWAY_CANCEL_ON_MESSAGE, c.option);
        feed(":irc.test 306 me :You have been marked as being away");
        ASSERT_EQ(query_is_away(conn), 1);
        chat_current = c.window;
        // Said twice: only the first time, while away, asks to come back.
        for (int round = 0; round < 2; ++round) {
            wire.clear();
            if (c.handler) EXPECT_EQ(run(c.tokens, c.handler, c.variant), 1);
            else EXPECT_EQ(chat_send_text(c.window->hwnd.get(), "çay içiyorum", 0, conn), 1);
            ASSERT_FALSE(sent().empty());
            const bool asked = sent().back() == "AWAY\n";
            EXPECT_EQ(asked, c.ends_away && round == 0) << "round " << round;
            // The message itself goes first, and "AWAY" only once.
            EXPECT_NE(sent().front(), "AWAY\n");
            EXPECT_EQ(query_is_away(conn), c.ends_away ? 0 : 1);
        }
    }
    options_reset();
}

}  // namespace

// ---- The text of ACTION events ----

namespace chat_test {
namespace {

using ActionEvents = ChatTest;

TEST_F(ActionEvents, HandlersSeeTheActionWithoutItsCtcpWord)
{
    load_script({"on ^*:ACTION:hides*:#:haltdef",
                 "on *:ACTION:*:#:say in $1-",
                 "on *:ACTION:*:?:say pm $1-"});
    struct Case {
        const char* line;
        const char* said;
        bool shown;
    } cases[] = {
        {":a!u@h PRIVMSG #c :\x01" "ACTION waves hello\x01", "in waves hello", true},
        {":a!u@h PRIVMSG #c :\x01" "ACTION hides away\x01", "in hides away", false},
        {":a!u@h PRIVMSG me :\x01" "ACTION pokes you\x01", "pm pokes you", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        clear(chan);
        feed(c.line);
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        if (std::string(c.line).find("#c") != std::string::npos) {
            EXPECT_EQ(lines(chan).size(), c.shown ? 1u : 0u);
        }
    }
}

// ---- The sound of a new conversation ----

// The private-message sound (event 0) marks a conversation that begins: a
// query or the Messages window opened by a sender's line. The lines that
// follow in it are no new conversation and play nothing.
using NewQuerySound = ChatTest;

TEST_F(NewQuerySound, PlaysWhenAConversationOpensNotForEachLine)
{
    static int beeps = 0;
    // A nick prompt of an earlier test may have left the repeated beeps
    // running; they are no conversation's sound.
    frame_timer_stop(FRAME_TIMER_BEEP);
    beep_play_hook = [](int) { ++beeps; };
    sound_events_install();
    opt_set(OPT_BEEP_PRIVATE_MESSAGES, 0);  // the query's own beep is apart
    struct Case {
        const char* what;
        const char* value;  // the sound of event 0
        int message_window;
        std::vector<std::string> lines;
        int beeps;
    } cases[] = {
        {"a new query, then more lines and an action in it", "beep", 0,
         {":bob!u@h PRIVMSG me :merhaba", ":bob!u@h PRIVMSG me :nasılsın",
          ":bob!u@h PRIVMSG me :\x01" "ACTION el sallar\x01", ":bob!u@h PRIVMSG me :çay?"}, 1},
        {"two senders, two queries", "beep", 0,
         {":cem!u@h PRIVMSG me :bir", ":deniz!u@h PRIVMSG me :iki", ":cem!u@h PRIVMSG me :üç"}, 2},
        {"a query opened by an action", "beep", 0,
         {":ece!u@h PRIVMSG me :\x01" "ACTION dans eder\x01", ":ece!u@h PRIVMSG me :selam"}, 1},
        {"the Messages window opens once for every sender", "beep", 1,
         {":fil!u@h PRIVMSG me :bir", ":fil!u@h PRIVMSG me :iki", ":gul!u@h PRIVMSG me :üç"}, 1},
        {"no sound set", "", 0, {":hale!u@h PRIVMSG me :bir", ":hale!u@h PRIVMSG me :iki"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound_set_event_file(kSoundEventQuery, c.value);
        opt_set(OPT_SINGLE_MESSAGE_WINDOW, c.message_window);
        beeps = 0;
        for (const std::string& line : c.lines) {
            feed(line);
            pump();
        }
        EXPECT_EQ(beeps, c.beeps);
    }
    sound_set_event_file(kSoundEventQuery, "");
}

}  // namespace
}  // namespace chat_test
