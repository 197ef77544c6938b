// Messaging commands: target batching, /msg, /me and the typed line.
#include "irc/chat_test_support.h"

#include "script/exec/script_hooks.h"
#include "dcc/dcc_chat.h"

#include <algorithm>

namespace {

// chat_batch_lines takes the command prefix, the targets, the text, the suffix ending each line, a
// per-line target limit (0 for none) and a one-target-per-line flag. It returns the finished lines
// in target order.
TEST(ChatBatch, LinesHoldTargetsWithinLimitAndLength)
{
    // A 395-byte text leaves no room for a second target, so each target gets its own line.
    const std::string big(395, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> targets;
        std::string text;
        int limit;
        int one_each;
        std::vector<std::string> lines;
    } cases[] = {
        {"no limit", {"#a", "#b", "#c"}, "hi", 0, 0, {"PRIVMSG #a,#b,#c :hi\n"}},
        {"limit of two", {"#a", "#b", "#c"}, "hi", 2, 0, {"PRIVMSG #a,#b :hi\n", "PRIVMSG #c :hi\n"}},
        {"one per line", {"#a", "#b"}, "hi", 0, 1, {"PRIVMSG #a :hi\n", "PRIVMSG #b :hi\n"}},
        {"nothing to send", {}, "hi", 0, 0, {}},
        // A text that leaves no room: the first line still names its target,
        // no "PRIVMSG  :text" with an empty target goes out.
        {"long text", {"#a", "#b"}, big, 0, 0, {"PRIVMSG #a :" + big + "\n", "PRIVMSG #b :" + big + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chat_batch_lines("PRIVMSG ", c.targets, c.text, " :" + c.text + "\n", c.limit, c.one_each), c.lines);
    }
}

// Sixty targets of 9 or 10 bytes cannot fit in one line, so they are spread over several.
TEST(ChatBatch, LengthRuleSplitsNearFourHundred)
{
    std::vector<std::string> targets;
    for (int i = 0; i < 60; ++i) targets.push_back("#channel" + std::to_string(i));
    auto lines = chat_batch_lines("PRIVMSG ", targets, "hello", " :hello\n", 0, 0);
    ASSERT_GT(lines.size(), 1u);
    std::size_t named = 0;
    for (const std::string& line : lines) {
        // The text "hello" is 5 bytes, so this measures each line without its suffix but with the
        // text. That total must stay within 400.
        EXPECT_LE(line.size() - std::string(" :hello\n").size() + 5, 400u) << line;
        named += static_cast<std::size_t>(std::count(line.begin(), line.end(), '#'));
    }
    // The text holds no '#', so counting '#' counts targets: each target must appear exactly once
    // across all lines.
    EXPECT_EQ(named, targets.size());
}

// This fixture supplies an open connection, windows opened by name, the wire log and chat_shown,
// which records each echo.
class Messaging : public ChatLink {};

TEST_F(Messaging, AmsgBatchesByTargetLimitAndEchoesEveryWindow)
{
    std::vector<WindowRecord*> chans;
    // Six channels are targets. #left is open but marked as left, so /amsg must skip it.
    for (int i = 0; i < 6; ++i) chans.push_back(open("#c" + std::to_string(i)));
    WindowRecord* left = open("#left");
    left->chan_left = 1;  // not on it any more: not a target
    struct Case {
        const char* what;
        int limit;
        int flags;
        std::size_t lines;
    } cases[] = {{"TARGMAX 4", 4, 0, 2}, {"no limit", 0, 0, 1}, {"one target per message", 0, 0x80, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        chat_shown.clear();
        irc_state(conn)->privmsg_targets = c.limit;
        conn->server_flags = c.flags;
        EXPECT_EQ(run({"amsg", "hi"}, cmd_amsg, 1), 1);
        EXPECT_EQ(sent().size(), c.lines);
        std::size_t named = 0;
        for (const std::string& l : sent()) {
            EXPECT_EQ(l.substr(l.size() - 5), " :hi\n");
            EXPECT_EQ(l.find("#left"), std::string::npos);
            named += static_cast<std::size_t>(std::count(l.begin(), l.end(), '#'));
        }
        EXPECT_EQ(named, 6u);
        // Whatever the batching, the text is echoed once in each of the six channel windows.
        EXPECT_EQ(chat_shown.size(), 6u);
    }
    // sent() still holds the lines of the last case, and #c0 comes first because the channels are
    // sent in the order they were opened.
    EXPECT_EQ(sent()[0], "PRIVMSG #c0 :hi\n");
}

// With no channel open, nothing goes out and one note is shown.
TEST_F(Messaging, AmsgWithoutChannelsPrintsTheNote)
{
    EXPECT_EQ(run({"amsg", "hi"}, cmd_amsg, 1), 1);
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].text, "* /amsg: Kanal Penceresinde Değilsiniz");
}

// /msg and /query share cmd_query. -s is taken as a switch, while -n is sent as a target. An @
// prefix is accepted before a channel but not before a nick. Missing text or a closed link returns
// 0 with the error text shown. /query of an open channel returns 1 and sends nothing.
TEST_F(Messaging, MsgSendsOrFails)
{
    WindowRecord* chan = open("#k");
    struct Case {
        std::vector<std::string> tokens;
        int connected;
        int result;
        const char* sent;
        const char* error_part;
    } cases[] = {
        {{"msg", "bob", "hello", "there"}, 1, 1, "PRIVMSG bob :hello there\n", nullptr},
        {{"msg", "-n", "hi"}, 1, 1, "PRIVMSG -n :hi\n", nullptr},  // only /query knows "-n"
        {{"msg", "-s", "bob", "hi"}, 1, 1, "PRIVMSG bob :hi\n", nullptr},
        {{"msg", "@#k", "ops"}, 1, 1, "PRIVMSG @#k :ops\n", nullptr},
        {{"msg", "@bob", "x"}, 1, 0, nullptr, "Geçersiz pencere"},
        {{"msg", "bob"}, 1, 0, nullptr, "Yetersiz"},
        {{"msg", "bob", "hi"}, 0, 0, nullptr, "Servera bağlı değilsiniz"},
        {{"query", "#k"}, 1, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[1]);
        wire.clear();
        script_error_clear();
        conn->connected = c.connected;
        EXPECT_EQ(run(c.tokens, cmd_query), c.result);
        if (c.sent) {
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0], c.sent);
        } else {
            EXPECT_TRUE(sent().empty());
        }
        if (c.error_part) {
            EXPECT_NE(script_error_state.text.find(c.error_part), std::string::npos) << script_error_state.text;
        }
    }
    // The connection is marked open again before /msg to an open channel, which must echo into
    // that channel's window.
    conn->connected = 1;
    chat_shown.clear();
    run({"msg", "#k", "to", "the", "window"}, cmd_query);
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].rec, chan);
}

// A target longer than a name holds is cut between letters: 256 bytes of a
// Turkish nick would end in half a letter, in the line to the server and in
// the name of the query window.
TEST_F(Messaging, ALongTargetIsCutBetweenLetters)
{
    std::string target = "a";
    // The target is "a" followed by 200 two-byte letters, 401 bytes in all.
    for (int i = 0; i < 200; ++i)
        target += "\xC3\xA7";   // ç
    // 256 bytes would split the 128th letter, so the cut falls at 255.
    const std::string cut = target.substr(0, 255);   // the "a" and 127 whole letters
    struct Case {
        std::vector<std::string> tokens;
        CommandHandler handler;
        std::string line;
    } cases[] = {
        {{"msg", target, "merhaba"}, cmd_query, "PRIVMSG " + cut + " :merhaba\n"},
        {{"notice", target, "merhaba"}, cmd_notice, "NOTICE " + cut + " :merhaba\n"},
        {{"describe", target, "el sallar"}, cmd_describe, "PRIVMSG " + cut + " :\x01" "ACTION el sallar\x01\n"},
        {{"query", target, "selam"}, cmd_query, "PRIVMSG " + cut + " :selam\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[0]);
        wire.clear();
        EXPECT_EQ(run(c.tokens, c.handler), 1) << script_error_state.text;
        EXPECT_EQ(sent(), std::vector<std::string>{c.line});
    }
    // /query also opens a query window, and it takes the same cut name.
    WindowRecord* query = win_find_by_name(cut, conn);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->type, kWinQuery);
}

// Our own lines wrap as every message line does, with their continuation
// parts indented: a long line typed into a channel or a query, or sent with
// /query or /omsg, came back with its wrapped parts at the window's edge.
namespace echo_options {
// Holds the print options in effect at each echo, so the test can check the wrap mode and indent
// that every path sets.
struct Seen {
    std::string text;
    int wrap_mode;
    int indent;
};
std::vector<Seen> seen;
}  // namespace echo_options

TEST_F(Messaging, EveryEchoWrapsWithAContinuationIndent)
{
    WindowRecord* chan = open("#k");
    open("bob", kWinQuery, kQueryPrivate);
    nicklist_update("me", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    nicklist_update("op", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    // The seam copies print_options as each echo reaches it, then clears them. That way options
    // left by one echo cannot pass to the next.
    chat_show = [](WindowRecord*, Connection*, std::uint32_t, const std::string& t) {
        echo_options::seen.push_back({t, print_options.wrap_mode, print_options.indent});
        print_options_clear();   // one-shot, as printing leaves them
    };
    struct Case {
        std::vector<std::string> tokens;
        CommandHandler handler;
        // variant is the third argument to run: 1 for /amsg and 12 for /qme.
        int variant;
    } cases[] = {
        {{"say", "typed", "text"}, cmd_say, 0},
        {{"query", "bob", "with", "text"}, cmd_query, 0},
        {{"query", "newcomer", "first", "words"}, cmd_query, 0},
        {{"msg", "#k", "to", "the", "window"}, cmd_query, 0},
        {{"msg", "carol", "elsewhere"}, cmd_query, 0},
        {{"notice", "bob", "notice"}, cmd_notice, 0},
        {{"describe", "bob", "waves"}, cmd_describe, 0},
        {{"me", "nods"}, cmd_me, 0},
        {{"amsg", "all"}, cmd_amsg, 1},
        {{"qme", "all"}, cmd_amsg, 12},
        {{"omsg", "#k", "ops"}, cmd_omsg, 0},
        {{"onotice", "#k", "ops"}, cmd_omsg, 0},
        {{"say", "!op", "song.mp3"}, cmd_say, 0},   // a sound file asked of a member
    };
    // The option is switched on for the "!op song.mp3" case and put back after the loop.
    const int nickfile = opt(OPT_NICKFILE_ANSWER_PRIVATE);
    opt_set(OPT_NICKFILE_ANSWER_PRIVATE, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[0] + " " + c.tokens[1]);
        echo_options::seen.clear();
        print_options_clear();
        // Each case runs with #k as the current window, so /say, /me and /omsg act there.
        chat_current = chan;
        EXPECT_EQ(run(c.tokens, c.handler, c.variant), 1) << script_error_state.text;
        ASSERT_FALSE(echo_options::seen.empty());
        for (const echo_options::Seen& e : echo_options::seen) {
            // Every echo line, including each per-channel echo of /amsg, must carry wrap mode 0
            // and indent 2.
            EXPECT_EQ(e.wrap_mode, 0) << e.text;
            EXPECT_EQ(e.indent, 2) << e.text;
        }
    }
    opt_set(OPT_NICKFILE_ANSWER_PRIVATE, nickfile);
    chat_current = nullptr;
}

// A line break inside a message (a script's variable filled from a socket
// or a file, say) never makes a second line for the server: each command
// sends one line, with blanks where the breaks were.
TEST_F(Messaging, LineBreaksInTheTextStayInOneLine)
{
    WindowRecord* chan = open("#k");
    open("#j");  // a second channel for /amsg
    // /omsg needs the operators of #k: "me" and "op" both have '@', but the expected line goes to
    // op alone.
    nicklist_update("me", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    nicklist_update("op", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    // CR and LF each become one space: "\r\n" gives two spaces, and the trailing "\n" leaves a
    // space before the newline. A NUL byte inside the text becomes a space in the same way.
    const std::string hostile = "hi\r\nQUIT :bye\rJOIN #x\n";
    struct Case {
        std::vector<std::string> tokens;
        CommandHandler handler;
        int variant;
        std::vector<std::string> lines;
    } cases[] = {
        {{"msg", "bob", hostile}, cmd_query, 0, {"PRIVMSG bob :hi  QUIT :bye JOIN #x \n"}},
        {{"msg", "bob\nQUIT", "x"}, cmd_query, 0, {"PRIVMSG bob QUIT :x\n"}},
        {{"query", "#k", hostile}, cmd_query, 0, {"PRIVMSG #k :hi  QUIT :bye JOIN #x \n"}},
        {{"notice", "bob", hostile}, cmd_notice, 0, {"NOTICE bob :hi  QUIT :bye JOIN #x \n"}},
        {{"describe", "bob", hostile}, cmd_describe, 0, {"PRIVMSG bob :\x01" "ACTION hi  QUIT :bye JOIN #x \x01\n"}},
        {{"me", hostile}, cmd_me, 0, {"PRIVMSG #k :\x01" "ACTION hi  QUIT :bye JOIN #x \x01\n"}},
        {{"say", hostile}, cmd_say, 0, {"PRIVMSG #k :hi  QUIT :bye JOIN #x \n"}},
        {{"amsg", hostile}, cmd_amsg, 1, {"PRIVMSG #k,#j :hi  QUIT :bye JOIN #x \n"}},
        {{"omsg", "#k", hostile}, cmd_omsg, 0, {"PRIVMSG op :hi  QUIT :bye JOIN #x \n"}},
        {{"msg", "bob", std::string("a\0b", 3)}, cmd_query, 0, {"PRIVMSG bob :a b\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[0] + " " + c.tokens[1].substr(0, 3));
        wire.clear();
        chat_current = chan;
        EXPECT_EQ(run(c.tokens, c.handler, c.variant), 1) << script_error_state.text;
        EXPECT_EQ(sent(), c.lines);
    }
    chat_current = nullptr;
}

// /queryrn renames a query window without a word to the server, and refuses
// what a query name may not be.
TEST_F(Messaging, QueryrnRenamesTheQueryWindowOnly)
{
    // alice is the query being renamed. #k and carol exist so that a rename onto another window's
    // name can be refused.
    WindowRecord* query = open("alice", kWinQuery, kQueryPrivate);
    open("#k");
    open("carol", kWinQuery, kQueryPrivate);
    std::string long_turkish = "a";
    for (int i = 0; i < 200; ++i)
        long_turkish += "\xC5\x9F";   // ş
    // 256 bytes would end in half a letter: the name keeps 127 whole ones.
    const std::string cut_turkish = long_turkish.substr(0, 255);
    // The steps run in order and each starts from the name the last one left. A refused rename
    // keeps "dave" and sets an error, and no step sends anything.
    struct Case {
        std::vector<std::string> tokens;
        int result;
        const char* name_after;   // the query's name afterwards
        const char* error_part;
    } cases[] = {
        {{"queryrn", "alice", "bob"}, 1, "bob", nullptr},
        {{"queryrn", "BOB", "Bob"}, 1, "Bob", nullptr},               // a change of case only
        {{"queryrn", "-s", "bob", "dave"}, 1, "dave", nullptr},
        {{"queryrn", "dave", "carol"}, 0, "dave", "Geçersiz pencere"},   // another window's name
        {{"queryrn", "dave", "#x"}, 0, "dave", "Geçersiz pencere"},      // a channel name
        {{"queryrn", "dave", "bo?b"}, 0, "dave", "Geçersiz pencere"},
        {{"queryrn", "dave", "bo\xA3" "b"}, 0, "dave", "Geçersiz pencere"},
        {{"queryrn", "dave", "bo\xC2\xA3" "b"}, 0, "dave", "Geçersiz pencere"},   // the pound sign
        {{"queryrn", "dave", long_turkish}, 1, cut_turkish.c_str(), nullptr},   // cut between letters
        {{"queryrn", cut_turkish, "dave"}, 1, "dave", nullptr},
        // Letters whose UTF-8 form holds the byte of the pound sign.
        {{"queryrn", "dave", "Jo\xC3\xA3o"}, 1, "Jo\xC3\xA3o", nullptr},              // João
        {{"queryrn", "Jo\xC3\xA3o", "\xCE\xA3ofia"}, 1, "\xCE\xA3ofia", nullptr},  // Σofia
        {{"queryrn", "\xCE\xA3ofia", "\xC5\xA3" "epe"}, 1, "\xC5\xA3" "epe", nullptr},   // ţepe
        {{"queryrn", "\xC5\xA3" "epe", "dave"}, 1, "dave", nullptr},
        {{"queryrn", "#k", "eve"}, 0, "dave", "Geçersiz pencere"},       // not a query
        {{"queryrn", "nobody", "eve"}, 0, "dave", "Geçersiz pencere"},
        {{"queryrn", "dave"}, 0, "dave", "Yetersiz"},
        {{"queryrn", "dave", std::string(300, 'z')}, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back().substr(0, 20));
        wire.clear();
        script_error_clear();
        EXPECT_EQ(run(c.tokens, cmd_queryrn), c.result);
        EXPECT_TRUE(sent().empty());
        if (c.name_after) {
            EXPECT_EQ(query->name, c.name_after);
        }
        if (c.error_part) {
            EXPECT_NE(script_error_state.text.find(c.error_part), std::string::npos) << script_error_state.text;
        }
    }
    EXPECT_EQ(query->name, std::string(256, 'z'));   // cut to 256 characters
}

// The echo goes to #k in action form: it starts with "* ", holds our nick and ends with the 12
// bytes " waves hello".
TEST_F(Messaging, MeInAChannelSendsTheActionAndEchoesIt)
{
    WindowRecord* chan = open("#k");
    chat_current = chan;
    EXPECT_EQ(run({"me", "waves", "hello"}, cmd_me), 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], "PRIVMSG #k :\x01" "ACTION waves hello\x01\n");
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].rec, chan);
    EXPECT_NE(chat_shown[0].text.find("me"), std::string::npos);
    EXPECT_EQ(chat_shown[0].text.substr(0, 2), "* ");
    EXPECT_EQ(chat_shown[0].text.substr(chat_shown[0].text.size() - 12), " waves hello");
}

// A status window and a messages-type query each refuse /me with their own text. The text is
// written to the window where the command was typed, and nothing goes to the server.
TEST_F(Messaging, MeRefusedOutsideConversations)
{
    struct Case {
        int type;
        int subtype;
        const char* error_part;
    } cases[] = {
        {kWinStatus, 0, "/me Kullanamazsınız"},
        {kWinQuery, kQueryMessages, "/msg Kullanabilirsiniz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_part);
        chat_current = open("w" + std::to_string(c.type), c.type, c.subtype);
        script_error_clear();
        script_output_clear();
        EXPECT_EQ(run({"me", "hi"}, cmd_me), 0);
        EXPECT_TRUE(sent().empty());
        // The error is shown in the window the command was typed in.
        ASSERT_EQ(script_output_lines().size(), 1u);
        EXPECT_EQ(script_output_lines()[0].window, chat_current->hwnd.get());
        EXPECT_NE(script_output_lines()[0].text.find(c.error_part), std::string::npos) << script_output_lines()[0].text;
    }
}

TEST_F(Messaging, TypedLineGoesToTheWindowAndIsEchoed)
{
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    // An empty line with no window returns 0.
    EXPECT_EQ(chat_send_text(nullptr, "", 0, conn), 0);
    EXPECT_EQ(chat_send_text(query->hwnd.get(), "hey", 0, conn), 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], "PRIVMSG bob :hey\n");
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].rec, query);
    WindowRecord* custom = open("custom", kWinCustom);
    // A custom window takes the line and returns 1, but no line is sent, so the count stays at 1.
    EXPECT_EQ(chat_send_text(custom->hwnd.get(), "dropped", 0, conn), 1);
    EXPECT_EQ(sent().size(), 1u);
}

// /msg, /query and /describe to "=nick": a nick without a chat and a chat
// that is not open each give their own text; nothing goes to the server.
TEST_F(Messaging, DccChatTargetsNameWhatIsMissing)
{
    // bob's chat window is in the ended state and ann's is still connecting; neither counts as
    // active.
    for (const char* nick : {"bob", "ann"}) {
        WindowRecord* rec = open(std::string("Chat ") + nick, kWinQuery, kQueryDccChat);
        DccChat& chat = rec->state_slots.get(dcc_chat_slot);
        chat.window = rec;
        chat.conn = conn;
        chat.nick = nick;
        // A "=" target is looked up among these chat windows regardless of case (=ANN finds ann).
        // A missing nick and an inactive chat give different texts. /query of an existing chat
        // window returns 1 with no error. /describe with an empty nick or empty text gives an
        // invalid-parameter error.
        chat.state = std::string(nick) == "bob" ? kChatEnded : kChatConnecting;
    }
    struct Case {
        std::vector<std::string> tokens;
        CommandHandler handler;
        int result;
        const char* error;
    } cases[] = {
        {{"msg", "=zed", "hi"}, cmd_query, 0, "* /msg: Böyle Bir Nick Bulunamadı"},
        {{"msg", "=", "hi"}, cmd_query, 0, "* /msg: Böyle Bir Nick Bulunamadı"},
        {{"msg", "=bob", "hi"}, cmd_query, 0, "* /msg: DCC Chat Aktif Değil"},
        {{"msg", "=ANN", "hi"}, cmd_query, 0, "* /msg: DCC Chat Aktif Değil"},
        {{"msg", "=bob"}, cmd_query, 0, "* /msg: DCC Chat Aktif Değil"},
        {{"query", "=bob"}, cmd_query, 1, ""},
        {{"query", "=zed"}, cmd_query, 0, "* /msg: Böyle Bir Nick Bulunamadı"},
        {{"describe", "=zed", "waves"}, cmd_describe, 0, "* /describe: Böyle Bir Nick Bulunamadı"},
        {{"describe", "=bob", "waves"}, cmd_describe, 0, "* /describe: Pencere Aktif Değil"},
        {{"describe", "=", "waves"}, cmd_describe, 0, "* /describe: Geçersiz parametre"},
        {{"describe", "=bob", ""}, cmd_describe, 0, "* /describe: Geçersiz parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens[0] + " " + c.tokens[1]);
        wire.clear();
        script_error_clear();
        EXPECT_EQ(run(c.tokens, c.handler), c.result);
        // The exact error text is compared, so the empty string in the /query =bob case means no
        // error was set.
        EXPECT_EQ(script_error_state.text, c.error);
        EXPECT_TRUE(sent().empty());
    }
}

}  // namespace
