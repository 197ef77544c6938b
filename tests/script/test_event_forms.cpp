// Event lines of the less common forms: lines without a command part, a
// match text cut at its first colon, the match text of a query opened by a
// private message, and the relation characters of the level field on
// events that concern a second user.
#define KEST_TEST_WIDGETS
#include "events_fixture.h"
#include "support/test_support.h"

#include <QWidget>

#include <map>

#include "model/window_record.h"
#include "script/events/event_index.h"

using events_test::EventsTest;
using events_test::said;

namespace {

using Lines = std::vector<std::string>;

// A line with no command part runs "/!return": it matches, so within its
// script a later "*" line does not run, while the same "*" line runs after
// a line that does not match.
TEST_F(EventsTest, ALineWithoutCommandsMatchesAndRunsNothing)
{
    struct Case {
        const char* name;
        Lines script;
        const char* word;
        int id;
        Lines expect;
    } cases[] = {
        // A line that ends at its event word is not taken into the index
        // at all: the star line after it runs.
        {"connect without a colon", {"on 1:CONNECT", "on *:CONNECT:say star"}, "CONNECT", kEvConnect, {"star"}},
        {"connect with an empty rest", {"on 1:CONNECT:", "on *:CONNECT:say star"}, "CONNECT", kEvConnect, {}},
        {"connect with blanks after the colon", {"on 1:CONNECT:   ", "on *:CONNECT:say star"}, "CONNECT",
         kEvConnect, {}},
        {"connect with commands", {"on 1:CONNECT:say one", "on *:CONNECT:say star"}, "CONNECT", kEvConnect,
         {"one"}},
        {"a star line alone", {"on *:CONNECT:say star"}, "CONNECT", kEvConnect, {"star"}},
        {"text without a command part never runs", {"on 1:TEXT", "on *:TEXT:*:#:say star"}, "TEXT", kEvText,
         {"star"}},
        {"text without its target and commands", {"on 1:TEXT:*hi*", "on *:TEXT:*:#:say star"}, "TEXT", kEvText,
         {"star"}},
        {"text without commands", {"on 1:TEXT:*hi*:#", "on *:TEXT:*:#:say star"}, "TEXT", kEvText, {"star"}},
        {"text with an empty target list", {"on 1:TEXT:*hi*::say x", "on *:TEXT:*:#:say star"}, "TEXT", kEvText,
         {"star"}},
        {"ctcp word alone", {"ctcp 1:VERSION", "ctcp *:*:say star"}, "VERSION", kEvCtcp, {}},
        {"ctcp word alone, another request", {"ctcp 1:VERSION", "ctcp *:*:say star"}, "PING 1", kEvCtcp, {"star"}},
        {"ctcp word with an empty rest", {"ctcp 1:VERSION:", "ctcp *:*:say star"}, "VERSION", kEvCtcp, {"star"}},
        {"ctcp word with commands", {"ctcp 1:VERSION:say v", "ctcp *:*:say star"}, "VERSION", kEvCtcp, {"v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote_files_free_all();
        said.clear();
        load_script("s.kst", c.script);
        EventLine l = text_line("bob", "#c", "oh hi");
        int halt = 0;
        EXPECT_EQ(fire_line(l, c.word, c.id, 0, &halt), 1);
        EXPECT_EQ(halt, 0);
        EXPECT_EQ(said, c.expect);
    }
}

// The match text of the text form is cut at the first colon: "$(a:b)" is
// not read whole, so it never matches "a:b" (the cut "$(a" does not
// evaluate). A field that fails to evaluate only fails its own line: the
// lines after it, in this firing and the next, evaluate their fields as
// before, and nothing is left pending.
TEST_F(EventsTest, TheTextMatchIsCutAtItsFirstColon)
{
    struct Case {
        const char* line;
        const char* text;
        bool runs;
    } cases[] = {
        {"on 1:TEXT:$(a:b):#:say x", "a:b", false},
        {"on 1:TEXT:$(a:b):#:say x", "a", false},
        {"on 1:TEXT:$(a $+ b):#:say x", "ab", true},
        {"on 1:TEXT:$(a $+ b):#:say x", "a:b", false},
        {"on 1:TEXT:$($lower(AB)):#:say x", "ab", true},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.line) + " / " + c.text + " round " + std::to_string(round));
            remote_files_free_all();
            said.clear();
            load_script("s.kst", {c.line});
            EventLine l = text_line("bob", "#c", c.text);
            fire_line(l, "TEXT", kEvText, 0);
            EXPECT_EQ(!said.empty(), c.runs);
            EXPECT_FALSE(script_error_pending()) << script_error_state.text;
        }
    }
    // One script's failing field, then another's good one, in one firing.
    remote_files_free_all();
    said.clear();
    load_script("a.kst", {"on 1:TEXT:$(a:b):#:say a"});
    load_script("b.kst", {"on 1:TEXT:$(a $+ b):#:say b"});
    EventLine l = text_line("bob", "#c", "ab");
    fire_line(l, "TEXT", kEvText, 0);
    EXPECT_EQ(said, Lines{"b"});
    // An error pending from the run that caused the firing does not fail
    // the field.
    said.clear();
    script_error(nullptr, "outer", "", 0);
    fire_line(l, "TEXT", kEvText, 0);
    EXPECT_EQ(said, Lines{"b"});
    script_error_clear();
}

// A query opened by a private message: the type field names the sender,
// an optional match text before the commands tests the message, and chat
// lines ("=") have no chat record to meet.
TEST_F(EventsTest, AQueryOpenedByAMessageMatchesItsText)
{
    load_script("a.kst", {"on 1:OPEN:?:*hello*:say x $1-"});
    load_script("b.kst", {"on 1:OPEN:?:say y"});
    load_script("c.kst", {"on 1:OPEN:=:say z"});
    load_script("d.kst", {"on 1:OPEN:?:*bye*:say w"});
    load_script("e.kst", {"on 1:OPEN:#:say channel"});
    load_script("f.kst", {"on 1:OPEN:?:*hello*:"});
    EventLine l = text_line("bob", "me", "hello there");
    EXPECT_EQ(fire_line(l, "OPEN", kEvOpen, 0), 1);
    EXPECT_EQ(said, (Lines{"x hello there", "y"}));
    // Another text: only the line without a match text.
    said.clear();
    EventLine other = text_line("bob", "me", "good bye");
    fire_line(other, "OPEN", kEvOpen, 0);
    EXPECT_EQ(said, (Lines{"y", "w"}));
}

// Relation characters in the level field compare the second user's level
// (a kicked user's) with the default user level; without a users-file entry
// for the nick that user has the default level.
TEST_F(EventsTest, RelationCharactersCompareTheKickedUserWithTheDefaultLevel)
{
    // The kicked user is looked up by nick alone.
    load_users({"5:high", "1:one", "0:zero", "7:other!*@*"});
    load_script("above.kst", {"on <*:KICK:#:say above $knick"});
    load_script("equal.kst", {"on =*:KICK:#:say equal $knick"});
    load_script("plain.kst", {"on 1:KICK:#:say plain $knick"});
    struct Case {
        int default_level;
        const char* kicked;
        Lines expect;
    } cases[] = {
        {1, "high", {"above high", "plain high"}},
        {1, "one", {"equal one", "plain one"}},
        {1, "nobody", {"equal nobody", "plain nobody"}},
        // A first level below 1 counts as the default for the relation;
        // the entry itself still does not reach level 1.
        {1, "zero", {"equal zero"}},
        {1, "other", {"equal other", "plain other"}}, // a mask with an address needs one
        // At 0 or below the relation characters have no effect.
        {0, "high", {"above high", "equal high", "plain high"}},
        {0, "zero", {"above zero", "equal zero"}},
        {-1, "one", {"above one", "equal one", "plain one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.default_level) + " " + c.kicked);
        user_default_level = c.default_level;
        said.clear();
        EventLine l;
        l.nick = "op";
        l.address = "op@host.example";
        l.source = "op!op@host.example";
        l.command = "KICK";
        l.params = {"#c", c.kicked, "bye"};
        l.target = "#c";
        l.text = "bye";
        fire_line(l, "KICK", kEvKick, 0);
        EXPECT_EQ(said, c.expect);
    }
    user_default_level = 1;
}

// The identifiers of a ban name its mask and, when that holds no wildcard
// in its nick part, the nick; $address of a line from a server is the
// server's name, of a user's line the user's address.
TEST_F(EventsTest, BanAndAddressIdentifiersFollowTheLine)
{
    load_script("s.kst", {"on 1:BAN:#:say b= $+ $bnick $+ ; $banmask", "raw 433:*:say a= $+ $address",
                          "on 1:TEXT:*:#:say a= $+ $address"});
    for (const char* mask : {"bob!*@*", "*!*@host", "b?b!*@*", "carl"}) {
        SCOPED_TRACE(mask);
        said.clear();
        EventLine l;
        l.nick = "op";
        l.source = "op!o@host";
        l.address = "o@host";
        l.command = "MODE";
        l.params = {"#c", "+b", mask};
        l.target = "#c";
        l.mode_changes = {{'+', 'b', mask}};
        fire_line(l, "MODE", kEvMode, 0);
        const std::string nick = mask[0] == 'b' && mask[1] == 'o' ? "bob" : mask[0] == 'c' ? "carl" : "";
        EXPECT_EQ(said, Lines{"b=" + nick + "; " + mask});
    }
    said.clear();
    EventLine raw;
    raw.source = "irc.server.example";
    raw.command = "433";
    raw.params = {"me", "nick", "in use"};
    fire_line(raw, "433", kEvRaw, 0);
    EventLine text = text_line("bob", "#c", "hi");
    fire_line(text, "TEXT", kEvText, 0);
    EXPECT_EQ(said, (Lines{"a=irc.server.example", "a=bob@host.example"}));
}

// Windows of every kind that an input line or a key can come from.
class EventWindowsTest : public EventsTest {
protected:
    std::map<std::string, WindowRecord*> win;  // by name

    void SetUp() override
    {
        test_app();
        EventsTest::SetUp();
        make("Status Window", kWinStatus, 0);
        make("#kest", kWinChannel, 0);
        make("bob", kWinQuery, kQueryPrivate);
        make("xbob", kWinQuery, kQueryPrivate);
        make("Message Window", kWinQuery, kQueryMessages);
        make("Chat bob", kWinQuery, kQueryDccChat);
        make("Chat carl", kWinQuery, kQueryDccChat);
        make("Serve bob", kWinQuery, kQueryFserve);
        make("@chat1", kWinCustom, 0);
        make("@pad", kWinCustom, 0);
    }
    void TearDown() override
    {
        for (auto& [name, rec] : win) {
            QWidget* w = rec->hwnd.get();
            win_record_free(rec);
            delete w;
        }
        win.clear();
        EventsTest::TearDown();
    }
    void make(const std::string& name, int type, int subtype)
    {
        WindowRecord* rec = win_record_new(1);
        rec->name = name;
        rec->type = type;
        rec->subtype = subtype;
        rec->conn = conn;
        rec->hwnd = new QWidget;
        win[name] = rec;
    }
    // The windows (by name) in which the firing ran the script's line.
    std::vector<std::string> runs_in(const char* word, int id, int key)
    {
        std::vector<std::string> out;
        for (auto& [name, rec] : win) {
            said.clear();
            EventSource src;
            src.text1 = "typed words";
            src.key_value = key;
            event_fire(conn, rec->hwnd.get(), nullptr, word, id, 0, nullptr, &src);
            if (!said.empty())
                out.push_back(name);
        }
        return out;
    }
};

TEST_F(EventWindowsTest, TheWindowFieldOfAnInputLineNamesTheKindOrTheWindow)
{
    struct Case {
        const char* line;
        Lines windows;
    } cases[] = {
        {"on 1:INPUT:#:say x", {"#kest"}},
        {"on 1:INPUT:#k*:say x", {"#kest"}},
        {"on 1:INPUT:=:say x", {"Chat bob", "Chat carl"}},
        {"on 1:INPUT:=bob:say x", {"Chat bob"}},
        {"on 1:INPUT:=c*:say x", {"Chat carl"}},
        {"on 1:INPUT:!:say x", {"Serve bob"}},
        {"on 1:INPUT:!bob:say x", {"Serve bob"}},
        // "?bob" is a mask for the whole name: four letters, not "bob".
        {"on 1:INPUT:?bob:say x", {"xbob"}},
        {"on 1:INPUT:?:say x", {"Message Window", "bob", "xbob"}},
        {"on 1:INPUT:@:say x", {"@chat1", "@pad"}},
        {"on 1:INPUT:@pad:say x", {"@pad"}},
        {"on 1:INPUT:*:say x",
         {"#kest", "@chat1", "@pad", "Chat bob", "Chat carl", "Message Window", "Serve bob", "Status Window", "bob",
          "xbob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        remote_files_free_all();
        load_script("s.kst", {c.line});
        EXPECT_EQ(runs_in("INPUT", kEvInput, 0), c.windows);
    }
    // $target names the window; a chat window by "=" and its partner.
    remote_files_free_all();
    load_script("s.kst", {"on 1:INPUT:*:say $target"});
    for (const auto& [name, target] : std::map<std::string, std::string>{
             {"#kest", "#kest"}, {"Chat bob", "=bob"}, {"Serve bob", "=bob"}, {"bob", "bob"}, {"@pad", "@pad"}}) {
        SCOPED_TRACE(name);
        said.clear();
        EventSource src;
        event_fire(conn, win[name]->hwnd.get(), nullptr, "INPUT", kEvInput, 0, nullptr, &src);
        EXPECT_EQ(said, Lines{target});
    }
    // The line typed is the handler's $1-.
    remote_files_free_all();
    load_script("s.kst", {"on 1:INPUT:#:say $1-"});
    said.clear();
    EventSource src;
    src.text1 = "typed words";
    event_fire(conn, win["#kest"]->hwnd.get(), nullptr, "INPUT", kEvInput, 0, nullptr, &src);
    EXPECT_EQ(said, Lines{"typed words"});
}

TEST_F(EventWindowsTest, KeyLinesNameTheirWindowsAndTheirKeys)
{
    struct Case {
        const char* line;
        int key;
        Lines windows;
    } cases[] = {
        {"on 1:KEYDOWN:@:32,65:say k", 32,
         {"#kest", "@chat1", "@pad", "Chat bob", "Chat carl", "Message Window", "Serve bob", "Status Window", "bob",
          "xbob"}},
        {"on 1:KEYDOWN:@:32,65:say k", 65,
         {"#kest", "@chat1", "@pad", "Chat bob", "Chat carl", "Message Window", "Serve bob", "Status Window", "bob",
          "xbob"}},
        {"on 1:KEYDOWN:@:32,65:say k", 66, {}},
        {"on 1:KEYDOWN:@: 32, ,65:say k", 65,
         {"#kest", "@chat1", "@pad", "Chat bob", "Chat carl", "Message Window", "Serve bob", "Status Window", "bob",
          "xbob"}},
        {"on 1:KEYDOWN:@chat*:*:say k", 66, {"@chat1"}},
        {"on 1:KEYDOWN:@chat*:*:say k", 13, {"@chat1"}},
        {"on 1:KEYDOWN:#kest:13:say k", 13, {"#kest"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " key " + std::to_string(c.key));
        remote_files_free_all();
        load_script("s.kst", {c.line});
        EXPECT_EQ(runs_in("KEYDOWN", kEvKeyDown, c.key), c.windows);
    }
}

// Closing a window: the type field names the kind of window closed, and
// the status window runs only lines whose type field begins with "*".
TEST_F(EventWindowsTest, ClosingAWindowRunsTheLinesOfItsKind)
{
    load_script("a.kst", {"on 1:CLOSE:*:say star"});
    load_script("b.kst", {"on 1:CLOSE:?:say query"});
    load_script("c.kst", {"on 1:CLOSE:@:say custom"});
    load_script("d.kst", {"on 1:CLOSE:*Window:say star window"});
    load_script("e.kst", {"on 1:CLOSE:Status*:say named"});
    const struct {
        const char* window;
        Lines said;
    } cases[] = {
        {"Status Window", {"star", "star window"}},
        {"Message Window", {"star", "query", "star window"}},
        {"bob", {"star", "query"}},
        {"@pad", {"star", "custom"}},
        {"#kest", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        said.clear();
        EXPECT_EQ(event_fire(conn, win[c.window]->hwnd.get(), nullptr, "CLOSE", kEvClose, 0, nullptr, nullptr), 1);
        EXPECT_EQ(said, c.said);
    }
}

// Every event fired in every kind of window without the record or the
// server line its form needs: lines of every form are examined, none runs
// on what is missing, and nothing breaks.
TEST_F(EventWindowsTest, AnEventWithoutItsSourceMatchesNothingItNeeds)
{
    std::vector<std::string> lines;
    for (int id = 0; id < kEventCount; ++id) {
        const char* word = event_word_of_id(id);
        if (!word || !*word)
            continue;
        for (const char* rest : {"*:*:*:*:say x", "*:32:say x", "*:say x", "!", "="})
            lines.push_back(std::string("on 1:") + word + ":" + rest);
    }
    load_script("all.kst", lines);
    for (int round = 0; round < 2; ++round) {
        for (int id = 0; id < kEventCount; ++id) {
            const char* word = event_word_of_id(id);
            if (!word || !*word)
                continue;
            for (auto& [name, rec] : win) {
                SCOPED_TRACE(std::string(word) + " in " + name);
                said.clear();
                int halt = 0;
                const int r = event_fire(conn, rec->hwnd.get(), nullptr, word, id, round, &halt, nullptr);
                EXPECT_TRUE(r == 0 || r == 1);
                EXPECT_FALSE(script_error_pending());
            }
        }
    }
}

// Opening and closing a DCC chat: "=" lines run for a chat, "!" lines for
// a file server's chat, each optionally naming the partner; "?" and "@"
// lines do not run for chats; "*" lines run for all.
TEST_F(EventWindowsTest, ChatsOpenAndCloseTheirOwnLines)
{
    for (const char* word : {"OPEN", "CLOSE"}) {
        const std::string w = word;
        load_script("a.kst", {"on 1:" + w + ":=:say chat"});
        load_script("b.kst", {"on 1:" + w + ":=bob:say chat bob"});
        load_script("c.kst", {"on 1:" + w + ":=carl:say chat carl"});
        load_script("d.kst", {"on 1:" + w + ":!:say fserve"});
        load_script("e.kst", {"on 1:" + w + ":!b*:say fserve b"});
        load_script("f.kst", {"on 1:" + w + ":?:say query"});
        load_script("g.kst", {"on 1:" + w + ":*:say any $nick"});
        const int id = w == "OPEN" ? kEvOpen : kEvClose;
        static int chat_record;  // the chat, as the engine sees it: a token
        const struct {
            const char* window;
            bool chat;
            Lines said;
        } cases[] = {
            {"Chat bob", true, {"chat", "chat bob", "any bob"}},
            {"Serve bob", true, {"fserve", "fserve b", "any bob"}},
            {"bob", false, {"query", "any bob"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(w + " " + c.window);
            said.clear();
            EventLine line;
            line.nick = "bob";
            line.source = "bob!b@host.example";
            line.address = "b@host.example";
            line.target = c.window;
            EventSource src;
            src.line = &line;
            if (c.chat) {
                src.dcc_chat = &chat_record;
                src.requester = "bob";
            }
            EXPECT_EQ(event_fire(conn, win[c.window]->hwnd.get(), nullptr, word, id, 0, nullptr, &src), 1);
            EXPECT_EQ(said, c.said);
        }
        remote_files_free_all();
    }
}

// In an event of a DCC chat (a line said in it, its opening and closing)
// $target is the partner's nick, whatever window the event names; a line
// typed into a chat window (no chat record) names the window as "=" and
// the partner.
TEST_F(EventWindowsTest, TargetOfAChatEventIsThePartner)
{
    static int chat_record;  // the chat, as the engine sees it: a token
    load_script("s.kst", {"on 1:CHAT:*:say chat $target", "on 1:SERV:*:say serv $target",
                          "on 1:OPEN:*:say open $target", "on 1:CLOSE:*:say close $target",
                          "on 1:INPUT:*:say input $target"});
    const struct {
        const char* window;
        const char* word;
        int id;
        bool chat;
        const char* said;
    } cases[] = {
        {"Chat bob", "CHAT", kEvChat, true, "chat bob"},
        {"Serve bob", "SERV", kEvServ, true, "serv bob"},
        {"Chat bob", "OPEN", kEvOpen, true, "open bob"},
        {"Chat carl", "CLOSE", kEvClose, true, "close carl"},
        {"Chat bob", "INPUT", kEvInput, false, "input =bob"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.word) + " " + c.window);
            said.clear();
            const std::string partner = std::string(c.window).substr(std::string(c.window).find(' ') + 1);
            EventLine line;
            line.nick = partner;
            line.source = partner + "!p@host.example";
            line.address = "p@host.example";
            line.text = "merhaba";
            line.target = c.window;
            EventSource src;
            src.line = &line;
            src.text1 = "merhaba";
            if (c.chat) {
                src.dcc_chat = &chat_record;
                src.requester = partner;
            }
            event_fire(conn, win[c.window]->hwnd.get(), nullptr, c.word, c.id, 0, nullptr, &src);
            EXPECT_EQ(said, Lines{c.said});
        }
    }
}

// Match texts are Turkish as often as the messages they meet: a match text
// ignores the case of Turkish letters as of A to Z ("*çay*" hears "ÇAY",
// "*ışık*" hears "IŞIK"), in the text lines and in the message-text lines of
// notices, CTCP replies and raw lines, and so does a CTCP word. A letter
// with a mark stays apart from the one without it ("*çay*" does not hear
// "CAY"), and a regular expression keeps its own case rule. The channel
// field is not such a text.
TEST_F(EventsTest, MatchTextsIgnoreTheCaseOfTurkishLetters)
{
    struct Case {
        const char* line;
        const char* word;
        int id;
        const char* command;
        const char* text;
        bool runs;
    } cases[] = {
        {"on 1:TEXT:*çay*:#:say x", "TEXT", kEvText, "PRIVMSG", "ÇAY VAR MI", true},
        {"on 1:TEXT:*çay*:#:say x", "TEXT", kEvText, "PRIVMSG", "Çay var mı", true},
        {"on 1:TEXT:*çay*:#:say x", "TEXT", kEvText, "PRIVMSG", "CAY VAR MI", false},
        {"on 1:TEXT:*ışık*:#:say x", "TEXT", kEvText, "PRIVMSG", "IŞIK YAK", true},
        {"on 1:TEXT:ŞİMDİ*:#:say x", "TEXT", kEvText, "PRIVMSG", "şimdi geldim", true},
        {"on 1:TEXT:ŞİMDİ*:#:say x", "TEXT", kEvText, "PRIVMSG", "simdi geldim", false},
        {"on 1:TEXT:*merhaba*:#:say x", "TEXT", kEvText, "PRIVMSG", "MERHABA ÇOCUKLAR", true},
        {"on 1:ACTION:*gülüyor*:#:say x", "ACTION", kEvAction, "PRIVMSG", "GÜLÜYOR", true},
        {"on 1:NOTICE:*öğle*:#:say x", "NOTICE", kEvNotice, "NOTICE", "ÖĞLE ARASI", true},
        {"on 1:CTCPREPLY:*ÜRÜN*:say x", "CTCPREPLY", kEvCtcpReply, "NOTICE", "ürün 1", true},
        {"raw NOTICE:*çay*:say x", "NOTICE", kEvRaw, "NOTICE", "ÇAY", true},
        {"ctcp 1:ÇAY:say x", "çAY demle", kEvCtcp, "PRIVMSG", "çAY demle", true},
        {"ctcp 1:ÇAY*:say x", "çAY demle", kEvCtcp, "PRIVMSG", "çAY demle", true},
        {"ctcp 1:ÇAY:say x", "çAYLAR", kEvCtcp, "PRIVMSG", "çAYLAR", false},
        {"ctcp 1:ÇAY:say x", "CAY", kEvCtcp, "PRIVMSG", "CAY", false},
        {"ctcp 1:İZİN:say x", "izin ver", kEvCtcp, "PRIVMSG", "izin ver", true},
        {"on $1:TEXT:/çay/:#:say x", "TEXT", kEvText, "PRIVMSG", "ÇAY", false},
        {"on $1:TEXT:/çay/i:#:say x", "TEXT", kEvText, "PRIVMSG", "bir çay", true},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.line) + " / " + c.text + " round " + std::to_string(round));
            remote_files_free_all();
            said.clear();
            load_script("s.kst", {c.line});
            EventLine l = text_line("bob", "#c", c.text);
            l.command = c.command;
            fire_line(l, c.word, c.id, 0);
            EXPECT_EQ(said, c.runs ? Lines{"x"} : Lines{});
        }
    }
    // A channel is named as the server names it: "#çay" and "#ÇAY" are two
    // channels, and a line for one stays silent in the other, while A to Z
    // match in either case as the server takes them.
    const struct {
        const char* line;
        const char* target;
        bool runs;
    } targets[] = {
        {"on 1:TEXT:*:#çay:say x", "#çay", true},
        {"on 1:TEXT:*:#çay:say x", "#ÇAY", false},
        {"on 1:TEXT:*:#çay:say x", "#Çay", false},
        {"on 1:TEXT:*:#Cay:say x", "#cAY", true},
        {"on 1:TEXT:*:#ç*:say x", "#ÇAY", false},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(std::string(t.line) + " / " + t.target);
        remote_files_free_all();
        said.clear();
        load_script("s.kst", {t.line});
        EventLine l = text_line("bob", t.target, "ÇAY VAR");
        fire_line(l, "TEXT", kEvText, 0);
        EXPECT_EQ(said, t.runs ? Lines{"x"} : Lines{});
    }
}

// A "&" before the level (and before a raw line's word) keeps a line out
// once an earlier script halted the firing; lines without it still run
// and read the halt through $halted.
TEST_F(EventsTest, AmpersandLinesKeepOutOfAHaltedFiring)
{
    load_script("a.kst", {"on *:TEXT:*dur*:#:halt", "raw 332:*dur*:halt"});
    load_script("b.kst", {"on &*:TEXT:*:#:say b", "raw &332:*:say rb"});
    load_script("c.kst", {"on &5:TEXT:*:#:say c5", "on *:TEXT:*:#:say c $halted", "raw 332:*:say rc $halted"});
    EventLine l = text_line("bob", "#c", "dur");
    fire_line(l, "TEXT", kEvText, 0);
    EventLine l2 = text_line("bob", "#c", "git");
    fire_line(l2, "TEXT", kEvText, 0);
    EventLine raw;
    raw.source = "irc.server";
    raw.command = "332";
    raw.params = {"me", "#c", "dur"};
    raw.text = "dur";
    fire_line(raw, "332", kEvRaw, 0);
    EXPECT_EQ(said, (Lines{"c $true", "b", "c $false", "rc $true"}));
}

}  // namespace
