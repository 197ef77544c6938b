// /ban, /ial, /ialmark, /ialclear and /clearial, /uwho and /abook, run in
// a real channel window of a live connection.
#include "irc/messages_fixture.h"
#include "program/subsystems.h"

#include "commands/list_commands.h"
#include "commands/script_file_commands.h"
#include "commands/user_list_commands.h"
#include "script/events/remote_files.h"
#include "support/test_support.h"
#include "core/encodings.h"
#include "irc/dispatch/modes.h"
#include "irc/link/close.h"
#include "irc/link/local_address.h"
#include "irc/link/lookups.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ban_lists.h"
#include "irc/lists/user_lists.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/query_replies.h"
#include "irc/numerics/replies.h"
#include "script/eval/conditions.h"
#include "support/irc_probes.h"

namespace chat_test {
namespace {

// Records each dialog seam call as one string: the page number and name for the address book,
// "uwho " plus the nick for the user dialog. It sits at namespace scope because the seam lambdas
// set in SetUp capture nothing.
std::vector<std::string> dialogs;   // uwho and abook seam calls

class ListCommands : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // The IAL default is a global that /ial can change, so it is saved here and put back in
        // TearDown.
        saved_ial_default = ial_default_on;
        irc_user_lists_install();
        app_wire_irc_user_lists();
        abook_open = [](int page, const std::string& name) { dialogs.push_back(std::to_string(page) + " " + name); };
        uwho_dialog_open = [](const std::string& nick, Connection*) { dialogs.push_back("uwho " + nick); };
        dialogs.clear();
        conn->connected = 1;
        ial_default_on = 1;
        // With the list on, ial_update stores "a" so that /ban and /ialmark can look up its
        // address without asking the server.
        ial_set_on(1, conn);
        const std::string a = "a", addr = "~u@h.example";
        ial_update(&a, &addr, 0, conn);
        // Setting up the connection and the IAL may write to the wire or the channel; both are
        // emptied so each test sees only its own output.
        wire.clear();
        clear(chan);
    }
    void TearDown() override
    {
        // /ban of a nick missing from the IAL leaves a USERHOST request pending; it is freed
        // before the connection is marked closed.
        userhost_requests_free(conn);
        conn->connected = 0;
        conn->socket = -1;
        ChatTest::TearDown();
        irc_user_lists_uninstall();
        ial_default_on = saved_ial_default;
    }
    // Runs a command typed in a window (the channel when none is given).
    int run(const std::vector<std::string>& tokens, CommandHandler handler, QWidget* window = nullptr)
    {
        CommandCall call;
        call.tokens = tokens;
        call.conn = conn;
        // Without an explicit window the command runs in #c, so a /ban that names no channel takes
        // #c from the window.
        call.window = window ? window : chan->hwnd.get();
        return handler(call);
    }
    std::string mark_of(const std::string& nick)
    {
        std::string out;
        // Reads the ".mark" value the IAL holds for the nick into a string; a nick without a note
        // gives "".
        ial_query(nick, "", 1, ".mark", 1, out, conn);
        return out;
    }

    int saved_ial_default = 1;
};

TEST_F(ListCommands, BanBuildsTheMaskFromAnAddressOrTheAddressList)
{
    struct Case {
        std::vector<std::string> tokens;
        std::vector<std::string> sent;
    } cases[] = {
        {{"ban", "a"}, {"MODE #c +b a!*u@h.example\n"}},
        {{"ban", "#c", "a", "2"}, {"MODE #c +b *!*@h.example\n"}},
        {{"ban", "-k", "#c", "a", "2", "go", "away"}, {"MODE #c +b *!*@h.example\n", "KICK #c a :go away\n"}},
        {{"ban", "-K", "a", "away"}, {"MODE #c +b a!*u@h.example\n", "KICK #c a :away\n"}},
        {{"ban", "-r", "#c", "*!*@host"}, {"MODE #c -b *!*@host\n"}},
        {{"ban", "-rk", "a", "0"}, {"MODE #c -b *!~u@h.example\n"}},
        {{"ban", "#c", "host.example"}, {"MODE #c +b *!*@host.example\n"}},
        {{"ban", "#c", "bob!u@h.example", "2"}, {"MODE #c +b *!*@h.example\n"}},
        {{"ban", "#c", "user@h.example"}, {"MODE #c +b *!user@h.example\n"}},
        {{"ban", "-k", "#c", "bob!u@h.example", "2", "x"}, {"MODE #c +b *!*@h.example\n", "KICK #c bob :x\n"}},
        {{"ban", "-k", "#c", "*!u@h.example", "x"}, {"MODE #c +b *!u@h.example\n"}},   // no nick to kick
        {{"ban", "#c", "ghost"}, {"USERHOST ghost\n"}},
    };
    // Every case returns 1. Only the "ghost" case, the one nick missing from the IAL, sends
    // USERHOST in place of MODE.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back());
        wire.clear();
        EXPECT_EQ(run(c.tokens, cmd_ban), 1);
        EXPECT_EQ(sent(), c.sent);
    }
    // Exactly one of the cases leaves a pending request, the one for "ghost".
    EXPECT_EQ(userhost_request_count(conn), 1);
}

// Each case must fail with 0 and send nothing. The cases are: no arguments, an unknown channel, a
// channel with no nick, a switch alone, a status window with no channel named, a nick holding CR
// LF, and a closed link.
TEST_F(ListCommands, BanErrors)
{
    struct Case {
        std::vector<std::string> tokens;
        bool from_status;
        int connected;
    } cases[] = {
        {{"ban"}, false, 1},
        {{"ban", "#nochan", "a"}, false, 1},
        {{"ban", "#c"}, false, 1},
        {{"ban", "-k"}, false, 1},
        {{"ban", "a"}, true, 1},      // the current window is no channel
        {{"ban", "#c", "a\r\nQUIT"}, false, 1},
        {{"ban", "#c", "a"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.size());
        // The last case alone runs disconnected. connected is set on every pass so that the
        // earlier cases stay connected.
        conn->connected = c.connected;
        wire.clear();
        EXPECT_EQ(run(c.tokens, cmd_ban, c.from_status ? status()->hwnd.get() : nullptr), 0);
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(ListCommands, TimedBanIsListedAndLiftedWhenItsTimeRunsOut)
{
    // Our own nick is added back with the '@' prefix bit, so we are an operator in #c before the
    // timed bans are set.
    nicklist_update("me", chan, kNickRemove, 0);
    nicklist_update("me", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    struct Case {
        const char* sw;
        int seconds;
    } cases[] = {{"-u", 60}, {"-u5", 5}, {"-u0", 1}, {"-ku90", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        ASSERT_EQ(run({"ban", c.sw, "#c", "a"}, cmd_ban), 1);
        // chan_timed_ban_find returns the remaining seconds of the entry for that channel and
        // mask; each run with the same mask replaces the earlier entry.
        EXPECT_EQ(chan_timed_ban_find("#c", "a!*u@h.example", conn), c.seconds);
    }
    // The last one stands (one entry per channel and mask); -u alone lasts a minute.
    ASSERT_EQ(run({"ban", "-u", "#c", "a"}, cmd_ban), 1);
    int lifted_at = 0;
    // Each tick counts as one second. The loop stops at the first tick that sends the -b for the
    // mask, or after 61 ticks.
    for (int second = 1; second <= 61 && !lifted_at; ++second) {
        wire.clear();
        chan_timed_ban_tick(conn);
        if (sent() == std::vector<std::string>{"MODE #c -b a!*u@h.example\n"}) lifted_at = second;
    }
    EXPECT_GE(lifted_at, 59);
    EXPECT_LE(lifted_at, 60);
    // Once the ban is lifted, its entry is gone and the lookup gives 0.
    EXPECT_EQ(chan_timed_ban_find("#c", "a!*u@h.example", conn), 0);
}

TEST_F(ListCommands, BanOfAnUnknownNickFinishesWithItsUserhostReply)
{
    // Neither ghost nor wisp is in the IAL, so both bans wait on USERHOST. The -ku ban keeps its
    // type 2, its kick reason and its one-minute timer until the reply comes.
    ASSERT_EQ(run({"ban", "-ku", "#c", "ghost", "2", "bye", "now"}, cmd_ban), 1);
    ASSERT_EQ(run({"ban", "-r", "#c", "wisp"}, cmd_ban), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"USERHOST ghost\n", "USERHOST wisp\n"}));
    // ghost is put into the #c nick list before its reply arrives, and the finished ban then both
    // sets the mode and kicks.
    nicklist_update("ghost", chan, kNickAddOrChange, 1);
    wire.clear();
    feed(":srv 302 me :ghost=+g@g.example");
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #c +b *!*@g.example\n", "KICK #c ghost :bye now\n"}));
    // The timer starts with the delayed ban: -u with no number gives the same 60 seconds as a
    // direct ban.
    EXPECT_EQ(chan_timed_ban_find("#c", "*!*@g.example", conn), 60);
    wire.clear();
    feed(":srv 302 me :wisp=+w@w.example");
    // The -r with no type uses the nick!*user@host form built from the reply, and removing a ban
    // leaves no timed entry.
    EXPECT_EQ(sent(), std::vector<std::string>{"MODE #c -b wisp!*w@w.example\n"});
    EXPECT_EQ(chan_timed_ban_find("#c", "wisp!*w@w.example", conn), 0);
}

// A kick reason too long for one protocol line got the link closed by the
// server ("Request too long"): the KICK of /ban -k, sent at once or when the
// USERHOST reply comes, is cut between letters to what the server passes on.
TEST_F(ListCommands, BanKickWithALongReasonFitsOneLineBetweenLetters)
{
    std::string reason;
    // Each "ş" is two bytes in UTF-8, so the reason runs to 600 bytes, more than one line can
    // hold.
    for (int k = 0; k < 300; ++k) reason += "ş";
    // Our own address sets the length of the ":nick!user@host " prefix the server puts in front
    // when it relays the KICK.
    conn->own_address = "~u@h.example";
    struct Case {
        std::vector<std::string> tokens;
        const char* reply;  // the USERHOST reply that finishes the ban, if any
        std::string kick;   // how the KICK line begins
    } cases[] = {
        {{"ban", "-k", "#c", "a", "2", reason}, nullptr, "KICK #c a :"},
        {{"ban", "-k", "#c", "bob!u@h.example", "2", "x" + reason}, nullptr, "KICK #c bob :x"},
        {{"ban", "-k", "#c", "ghost", "2", reason}, ":srv 302 me :ghost=+g@g.example", "KICK #c ghost :"},
    };
    nicklist_update("ghost", chan, kNickAddOrChange, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kick);
        wire.clear();
        ASSERT_EQ(run(c.tokens, cmd_ban), 1);
        if (c.reply) {
            wire.clear();
            feed(c.reply);
        }
        const std::vector<std::string> out = sent();
        // The second line is the KICK; the first is the MODE +b.
        ASSERT_EQ(out.size(), 2u);
        const std::string& line = out[1];
        ASSERT_EQ(line.compare(0, c.kick.size(), c.kick), 0) << line.substr(0, 40);
        ASSERT_EQ(line.back(), '\n');
        // The prefix is 17 bytes, so the KICK line, newline included, may be at most 494 bytes. It
        // must also be more than 400, so the reason is shortened but not dropped.
        EXPECT_LE(std::string(":me!~u@h.example ").size() + line.size(), 511u);
        EXPECT_GT(line.size(), 400u);
        // utf8_whole_length is compared with the byte length; they differ when the cut leaves a
        // partial multibyte letter at the end.
        EXPECT_EQ(utf8_whole_length(line), line.size()) << "a letter cut in two";
    }
    // A short reason goes whole.
    wire.clear();
    ASSERT_EQ(run({"ban", "-k", "#c", "a", "2", "çık", "dışarı"}, cmd_ban), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #c +b *!*@h.example\n", "KICK #c a :çık dışarı\n"}));
}

// cmd_ialclear also serves /ial. Turning the list off empties it, and turning it back on does not
// bring entries back. A word that is neither on nor off leaves the state as it is. Each step
// prints the current state.
TEST_F(ListCommands, IalSwitchEmptiesTheListWhenItChanges)
{
    struct Step {
        std::vector<std::string> tokens;
        int on;
        int count;
        const char* shown;
    } steps[] = {
        {{"ial"}, 1, 1, "* IAL şu an Açık"},
        {{"ial", "ON"}, 1, 1, "* IAL şu an Açık"},   // already on: kept
        {{"ial", "off"}, 0, 0, "* IAL şu an Kapalı"},
        {{"ial", "maybe"}, 0, 0, "* IAL şu an Kapalı"},
        {{"ial", "on"}, 1, 0, "* IAL şu an Açık"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tokens.back());
        clear(chan);
        EXPECT_EQ(run(s.tokens, cmd_ialclear), 1);
        EXPECT_EQ(ial_is_on(conn), s.on);
        EXPECT_EQ(ial_count(conn), s.count);
        EXPECT_EQ(lines(chan), std::vector<std::string>{s.shown});
    }
    // The global default is expected to end at 0 even though the last step switched the list back
    // on; TearDown restores it.
    EXPECT_EQ(ial_default_on, 0);
}

// The nick is matched regardless of case ("A" finds "a"). A nick with no text clears the note. An
// unknown nick still returns 1 but prints the failure text. With no nick the command returns 0 and
// leaves the mark alone.
TEST_F(ListCommands, IalmarkSetsAndClearsTheNote)
{
    struct Step {
        std::vector<std::string> tokens;
        int result;
        const char* shown;   // null: nothing (an error)
        const char* mark;
    } steps[] = {
        {{"ialmark", "A", "the", "friend"}, 1, "* A ile 'the friend' işarelendi", "the friend"},
        {{"ialmark", "a"}, 1, "* a ile '' işarelendi", ""},
        {{"ialmark", "nobody", "x"}, 1, "* nobody İşaretlenemedi", ""},
        {{"ialmark"}, 0, nullptr, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tokens.size());
        clear(chan);
        EXPECT_EQ(run(s.tokens, cmd_ialclear), s.result);
        if (s.shown) {
            EXPECT_EQ(lines(chan), std::vector<std::string>{s.shown});
        }
        EXPECT_EQ(mark_of("a"), s.mark);
    }
    IalResult r;
    // After the note was cleared, the entry for "a" remains but reports no note.
    ASSERT_NE(ial_lookup("a", r, conn), nullptr);
    EXPECT_FALSE(ial_lookup("a", r, conn)->has_note);
}

// With one nick named, /ialclear removes only that entry. /clearial with no nick empties the whole
// list and prints nothing in the channel.
TEST_F(ListCommands, IalclearForgetsANickOrEverything)
{
    const std::string b = "b", addr = "u@b.example";
    ial_update(&b, &addr, 0, conn);
    ASSERT_EQ(ial_count(conn), 2);
    // "a" shares #c with us, and still goes.
    EXPECT_EQ(run({"ialclear", "a"}, cmd_ialclear), 1);
    IalResult r;
    EXPECT_EQ(ial_lookup("a", r, conn), nullptr);
    EXPECT_EQ(ial_count(conn), 1);
    EXPECT_EQ(run({"clearial"}, cmd_ialclear), 1);
    EXPECT_EQ(ial_count(conn), 0);
    EXPECT_TRUE(lines(chan).empty());
}

// The uwho word is handled by cmd_abook. A second word equal to the nick apart from case is passed
// on to WHOIS, while irc.example is dropped. With no nick the dialog opens empty and nothing is
// sent. A closed link returns 0 and opens no dialog.
TEST_F(ListCommands, UwhoAsksForTheWhoisAndSaysSo)
{
    struct Case {
        std::vector<std::string> tokens;
        int connected;
        int result;
        std::vector<std::string> sent;
        std::vector<std::string> dialogs;
        std::vector<std::string> shown;
    } cases[] = {
        {{"uwho", "bob"}, 1, 1, {"WHOIS bob\n"}, {"uwho bob"}, {"* bob Nickli kişinin kişisel bilgilerine bakılıyor..."}},
        {{"uwho", "bob", "BOB"}, 1, 1, {"WHOIS bob BOB\n"}, {"uwho bob"},
         {"* bob Nickli kişinin kişisel bilgilerine bakılıyor..."}},
        {{"uwho", "bob", "irc.example"}, 1, 1, {"WHOIS bob\n"}, {"uwho bob"},
         {"* bob Nickli kişinin kişisel bilgilerine bakılıyor..."}},
        {{"uwho"}, 1, 1, {}, {"uwho "}, {}},
        {{"uwho", "bob"}, 0, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.size());
        conn->connected = c.connected;
        wire.clear();
        dialogs.clear();
        clear(chan);
        EXPECT_EQ(run(c.tokens, cmd_abook), c.result);
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(dialogs, c.dialogs);
        // Lines are checked only for the cases that succeed.
        if (c.result) {
            EXPECT_EQ(lines(chan), c.shown);
        }
    }
}

// The page follows the last letter of the switch: w gives 1, h gives 5, c or C gives 3, L gives 4,
// and an unknown letter or no switch gives 0. The word after the switch becomes the name.
TEST_F(ListCommands, AbookOpensOnThePageOfItsLastSwitch)
{
    struct Case {
        std::vector<std::string> tokens;
        const char* opened;
    } cases[] = {
        {{"abook"}, "0 "},
        {{"abook", "-w", "bob"}, "1 bob"},
        {{"abook", "-hw"}, "5 "},
        {{"abook", "-nC", "amy"}, "3 amy"},
        {{"abook", "-L"}, "4 "},
        {{"abook", "-x", "z"}, "0 z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        dialogs.clear();
        EXPECT_EQ(run(c.tokens, cmd_abook), 1);
        EXPECT_EQ(dialogs, std::vector<std::string>{c.opened});
    }
}

// /flush takes out the users-file entries of nicks that are on none of the
// connection's channels, only those with the levels given, or only those
// levels with -l. Masks with "!" stay, and so do the lines the user turned
// off inside a "/*" ... "*/" block: they are not entries, and /flush
// deleted them for good.
TEST_F(ListCommands, FlushTakesOutAbsentNicksAndLeavesCommentedLines)
{
    // The users file has a commented block (n0 to n2) holding a level-9 line, two entries with
    // levels 6,op and 4,op, and plain entries for here, away and a "!" mask. Only "here" is on #c.
    TempDir folder("kest_flush_");
    ASSERT_TRUE(folder.made());
    spit(folder.path + "users.ini", "[users]\nn0=/* kapalı\nn1=9:yorumdaki\nn2=*/\nn3=5:here\n"
                                    "n4=6,op:gone\nn5=7:away\nn6=8:*!*@h.example\nn7=4,op:uzakta\n");
    ScriptFile* users = remote_file_load(folder.path + "users.ini", kRemoteUsers, 0, nullptr);
    ASSERT_NE(users, nullptr);
    nicklist_update("here", chan, kNickAddOrChange, 1);
    user_list_commands_register();   // /flush -l hands each nick to /ruser
    // The listener counts how many times the nick-colour stale signal fires during each step.
    int recolours = 0;
    int recolour_listener = 0;
    irc_nick_colours_stale.add_once(recolour_listener, 0, [&recolours] { ++recolours; });
    // It is static so that the captureless echo lambda can write to it.
    static std::vector<std::string> said;
    said.clear();
    script_echo_line = [](QWidget*, const std::string& text, int) { said.push_back(text); };
    const std::vector<std::string> comment{"/* kapalı", "9:yorumdaki", "*/"};
    struct Step {
        std::vector<std::string> tokens;
        std::vector<std::string> left;   // after the comment block
        const char* said;
    } steps[] = {
        {{"flush", "-l", "9"}, {"5:here", "6,op:gone", "7:away", "8:*!*@h.example", "4,op:uzakta"},
         "* Fışkıracak Nick Yok"},
        {{"flush", "-l", "op"}, {"5:here", "6:gone", "7:away", "8:*!*@h.example", "4:uzakta"}, "* 2 Nickler Fışkırdı"},
        {{"flush", "5"}, {"5:here", "6:gone", "7:away", "8:*!*@h.example", "4:uzakta"}, "* Fışkıracak Nick Yok"},
        {{"flush", "7,4"}, {"5:here", "6:gone", "8:*!*@h.example"}, "* 2 Nickler Fışkırdı"},
        {{"flush"}, {"5:here", "8:*!*@h.example"}, "* 1 Nickler Fışkırdı"},
        {{"flush"}, {"5:here", "8:*!*@h.example"}, "* Fışkıracak Nick Yok"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.tokens.back());
        said.clear();
        const int recolours_before = recolours;
        EXPECT_EQ(run(st.tokens, cmd_flush), 1);
        // The nick colours follow the users file when entries went.
        EXPECT_EQ(recolours > recolours_before, std::string(st.said) != "* Fışkıracak Nick Yok");
        // Each step reads the file now registered for the users kind, rather than the pointer
        // returned by the first load.
        users = remote_file_of_kind(kRemoteUsers);
        ASSERT_NE(users, nullptr);
        std::vector<std::string> want = comment;
        want.insert(want.end(), st.left.begin(), st.left.end());
        std::vector<std::string> have;
        for (const StringNode* n = users->lines; n; n = n->next)
            have.push_back(n->text);
        EXPECT_EQ(have, want);
        EXPECT_EQ(said, std::vector<std::string>{st.said});
    }
    irc_nick_colours_stale.drop(recolour_listener);
    // The listener is dropped before the file is unloaded, so later tests do not count recolours.
    remote_file_unload(users, 2);
}

// script_exec_line finds each handler from the first word of the line, including the -c switch of
// abook and the clearial alias.
TEST_F(ListCommands, CommandsAreReachedByTheirWords)
{
    EXPECT_EQ(script_exec_line(chan->hwnd.get(), "ialmark a via the engine", nullptr, 1, nullptr, nullptr, conn), 1);
    EXPECT_EQ(mark_of("a"), "via the engine");
    wire.clear();
    EXPECT_EQ(script_exec_line(chan->hwnd.get(), "ban -r #c *!*@x", nullptr, 1, nullptr, nullptr, conn), 1);
    EXPECT_EQ(sent(), std::vector<std::string>{"MODE #c -b *!*@x\n"});
    dialogs.clear();
    EXPECT_EQ(script_exec_line(chan->hwnd.get(), "abook -c amy", nullptr, 1, nullptr, nullptr, conn), 1);
    EXPECT_EQ(dialogs, std::vector<std::string>{"3 amy"});
    EXPECT_EQ(script_exec_line(chan->hwnd.get(), "clearial", nullptr, 1, nullptr, nullptr, conn), 1);
    EXPECT_EQ(ial_count(conn), 0);
}

}  // namespace
}  // namespace chat_test
