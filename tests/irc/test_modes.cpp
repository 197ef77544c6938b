// MODE lines fed as server lines: the channel's mode text, key and limit,
// nick prefixes, the events RAWMODE, MODE and the per-letter events, and the
// own user modes.
#include "messages_fixture.h"

#include "core/string_list.h"
#include "irc/lists/ban_lists.h"
#include "irc/dispatch/server_commands.h"

#include "model/colors.h"

namespace chat_test {
namespace {

using ModesTest = ChatTest;

TEST_F(ModesTest, PrefixModesUpdateTheNickListAndFireRawmodeThenEachLetter)
{
    load_script({"on 1:RAWMODE:#:say RAW $1-", "on 1:MODE:#:say MODE $1-",
                 "on 1:OP:#:say OP $opnick $modefirst $modelast",
                 "on 1:VOICE:#:say VOICE $vnick $modefirst $modelast",
                 "on 1:DEOP:#:say DEOP $opnick", "on 1:SERVEROP:#:say SOP $opnick"});
    const int op = nicklist_prefix_bit(conn, '@');
    const int voice = nicklist_prefix_bit(conn, '+');
    ASSERT_NE(op, 0);
    ASSERT_NE(voice, 0);
    struct Case {
        const char* line;
        std::vector<std::string> said;
        int a_bits;   // bits of a afterwards (besides the plain 1)
        int b_bits;
    } cases[] = {
        {":x!u@h MODE #c +ov a b", {"RAW +ov a b", "OP a $true $false", "VOICE b $false $true"}, op, voice},
        {":x!u@h MODE #c :+o b", {"RAW +o b", "OP b $true $true"}, op, voice | op},
        {":x!u@h MODE #c -o+v-v a a b", {"RAW -o+v-v a a b", "DEOP a", "VOICE a $false $false"}, voice, op},
        {":srv MODE #c +o a", {"RAW +o a", "SOP a"}, voice | op, op},
        {":x!u@h MODE #c +o nobody", {"RAW +o nobody"}, voice | op, op},
        {":x!u@h MODE #c o a", {"RAW o a"}, voice | op, op},  // no sign: consumed, not applied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        feed(c.line);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(nicklist_update("a", chan, kNickTest, 0) & ~1, c.a_bits);
        EXPECT_EQ(nicklist_update("b", chan, kNickTest, 0) & ~1, c.b_bits);
    }
}

TEST_F(ModesTest, ChannelModesKeyAndLimitWithTheServersParameterGroups)
{
    struct Case {
        const char* line;
        const char* modes;
        const char* key;
        int limit;
        int a_op;   // whether a holds @ afterwards
    } cases[] = {
        {":x!u@h MODE #c +nt", "[+nt]", "", 0, 0},
        {":x!u@h MODE #c +k secret", "[+ntk secret]", "secret", 0, 0},
        {":x!u@h MODE #c +l 25", "[+ntlk 25 secret]", "secret", 25, 0},
        // "L" is in the always-parameter group: its parameter is not a's.
        {":x!u@h MODE #c +Lo #over a", "[+Lntlk 25 secret]", "secret", 25, 1},
        {":x!u@h MODE #c -L+i #over", "[+intlk 25 secret]", "secret", 25, 1},
        {":x!u@h MODE #c -k+m secret", "[+imntl 25]", "", 25, 1},
        {":x!u@h MODE #c -l-o a", "[+imnt]", "", 0, 0},
        {":x!u@h MODE #c +l", "[+imnt]", "", 0, 0},
        {":x!u@h MODE #c +k *", "[+imntk]", "", 0, 0},
        {":x!u@h MODE #c +k pw", "[+imntk pw]", "pw", 0, 0},
        // The IRCX member key is a key like any other.
        {":x!u@h PROP #c MEMBERKEY :", "[+imnt]", "", 0, 0},
        {":x!u@h PROP #c MEMBERKEY :newkey", "[+imntk newkey]", "newkey", 0, 0},
        {":x!u@h PROP #c MEMBERKEY :  ", "[+imnt]", "", 0, 0},
        {":x!u@h PROP #c MEMBERKEY pw", "[+imntk pw]", "pw", 0, 0},
        {":x!u@h MODE #c -k *", "[+imnt]", "", 0, 0},
        {":x!u@h MODE #c +b-b+e *!*@x *!*@y *!*@z", "[+imnt]", "", 0, 0},
        {":x!u@h MODE #c -imnt", "[+]", "", 0, 0},
    };
    const int op = nicklist_prefix_bit(conn, '@');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        EXPECT_EQ(chan->chan_modes, c.modes);
        EXPECT_EQ(chan->chan_key, c.key);
        EXPECT_EQ(chan_mode_limit(chan), c.limit);
        EXPECT_EQ((nicklist_update("a", chan, kNickTest, 0) & op) != 0, c.a_op != 0);
    }
}

// "-k" takes its parameter (the key, which the server repeats) even though
// nothing is set by it: the parameter after it belongs to the next letter.
TEST_F(ModesTest, RemovingTheKeyTakesItsParameterBeforeTheNextLetter)
{
    const int op = nicklist_prefix_bit(conn, '@');
    const int voice = nicklist_prefix_bit(conn, '+');
    struct Case {
        const char* line;
        const char* key;
        const char* nick;   // the nick whose prefix is checked
        int bits;           // its prefix bits afterwards
    } cases[] = {
        {":x!u@h MODE #c +k secret", "secret", "a", 0},
        {":x!u@h MODE #c -k+o secret a", "", "a", op},
        {":x!u@h MODE #c +k pw", "pw", "b", 0},
        {":x!u@h MODE #c -k+v pw b", "", "b", voice},
        {":x!u@h MODE #c +k again", "again", "a", op},
        {":x!u@h MODE #c -ko again a", "", "a", 0},   // and "-o" takes the nick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        EXPECT_EQ(chan->chan_key, c.key);
        EXPECT_EQ(nicklist_update(c.nick, chan, kNickTest, 0) & (op | voice), c.bits);
    }
}

// Handlers bound to one channel stay silent for every other channel.
TEST_F(ModesTest, ChannelBoundHandlersStaySilentForAnotherChannel)
{
    load_script({"on *:MODE:#mine:say MODE $chan", "on *:JOIN:#mine:say JOIN $chan $nick",
                 "on *:PART:#mine:say PART $chan $nick", "on *:KICK:#mine:say KICK $chan $knick",
                 "on *:TOPIC:#mine:say TOPIC $chan $1-"});
    WindowRecord* mine = open("#mine", kWinChannel, 0);
    ASSERT_NE(mine, nullptr);
    for (WindowRecord* w : {chan, mine})
        for (const char* n : {"a", "b", "x"})
            nicklist_update(n, w, kNickAddOrChange, 1);
    struct Case {
        const char* line;
        const char* heard;   // what the #mine handler says, or null for the other channel
    } cases[] = {
        {":x!u@h MODE #c +m", nullptr},
        {":x!u@h MODE #mine +m", "MODE #mine"},
        {":y!u@h JOIN #c", nullptr},
        {":y!u@h JOIN :#mine", "JOIN #mine y"},
        {":a!u@h PART #c :bye", nullptr},
        {":a!u@h PART #mine :bye", "PART #mine a"},
        {":x!u@h KICK #c b :out", nullptr},
        {":x!u@h KICK #mine b :out", "KICK #mine b"},
        {":x!u@h TOPIC #c :elsewhere", nullptr},
        {":x!u@h TOPIC #mine :here now", "TOPIC #mine here now"},
        {":x!u@h MODE #MINE -m", "MODE #MINE"},   // the name matches without case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        feed(c.line);
        if (c.heard)
            EXPECT_EQ(said, std::vector<std::string>{c.heard});
        else
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    }
}

// The own nick is the nick in use: after the logon took the alternative
// nick (the main one was taken), a "me:" handler hears the user's own acts
// under that nick and not under the main nick; with the main nick in use,
// the other way round.
TEST_F(ModesTest, TheOwnNickIsTheNickInUseWhetherMainOrAlternative)
{
    load_script({"on me:*:MODE:#:say SEN $nick"});
    conn->live_identity[3] = "alt";
    nicklist_update("alt", chan, kNickAddOrChange, 1);
    struct Case {
        int nick_index;
        const char* actor;
        bool heard;
    } const cases[] = {
        {1, "alt", true}, {1, "me", false}, {0, "me", true}, {0, "alt", false}, {1, "ALT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actor) + " with nick " + std::to_string(c.nick_index));
        conn->nick_index = c.nick_index;
        said.clear();
        feed(std::string(":") + c.actor + "!u@h MODE #c +m");
        if (c.heard)
            EXPECT_EQ(said, std::vector<std::string>{std::string("SEN ") + c.actor});
        else
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    }
}

TEST_F(ModesTest, ListModesReachTheListsAndTheirEvents)
{
    load_script({"on 1:BAN:#:say BAN $banmask", "on 1:UNBAN:#:say UNBAN $banmask"});
    chan_list_set(chan, "old", "o@h", "*!*@y", 1, kChanListBans);
    feed(":x!u@h MODE #c +b-b+e *!*@x *!*@y *!*@z");
    // Each list holds "mask<tab>setter (address) time", newest first.
    struct Case {
        int index;
        std::vector<std::string> starts;
    } cases[] = {
        {kChanListBans, {"*!*@x\tx (u@h) "}},
        {kChanListExcepts, {"*!*@z\tx (u@h) "}},
        {kChanListInvites, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<std::string> entries;
        for (StringNode* n = chan->chan_lists[c.index]; n; n = n->next) entries.push_back(n->text);
        ASSERT_EQ(entries.size(), c.starts.size()) << ::testing::PrintToString(entries);
        for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].rfind(c.starts[i], 0), 0u) << entries[i];
    }
    EXPECT_EQ(said, (std::vector<std::string>{"BAN *!*@x", "UNBAN *!*@y"}));
}

// A letter that is a list mode on this server (the quiet list "q" of some
// networks) is no rank: "+q mask" raises no OWNER with the mask for a nick,
// and $mode counts no owner in it. On a server where "q" is the owner prefix
// the same letter raises OWNER for the nick.
TEST_F(ModesTest, AQuietListLetterIsNoOwnerChange)
{
    load_script({"on 1:OWNER:#:say OWNER $opnick", "on 1:DEOWNER:#:say DEOWNER $opnick",
                 "on 1:BAN:#:say BAN $banmask $mode(0).owner $mode(0)",
                 "on 1:RAWMODE:#:say RAW $1- owners $mode(0).owner"});
    struct Case {
        const char* isupport;
        const char* line;
        std::vector<std::string> said;
    } cases[] = {
        {"PREFIX=(ov)@+ CHANMODES=eIbq,k,flj,imnpst", ":x!u@h MODE #c +qb-q *!*@quiet *!*@ban *!*@gone",
         {"RAW +qb-q *!*@quiet *!*@ban *!*@gone owners 0", "BAN *!*@ban 0 1"}},
        {"PREFIX=(qov)~@+ CHANMODES=beI,k,l,imnpst", ":x!u@h MODE #c +q-q a a",
         {"RAW +q-q a a owners 1", "OWNER a", "DEOWNER a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(std::string(":srv 005 me ") + c.isupport + " :are supported");
        said.clear();
        feed(c.line);
        EXPECT_EQ(said, c.said);
    }
}

// A member the channel's names reply listed with a prefix is a member like one
// who joined: when a MODE takes its last prefix it is a plain member, on the
// channel for the conditions and in its alphabetical place among the other
// plain members, not at the end of the list.
TEST_F(ModesTest, AMemberWhoseLastPrefixGoesIsAPlainMemberInItsPlace)
{
    load_script({"on 1:DEOP:#:say DEOP $opnick $iif($opnick ison #c,on,off) $iif($opnick isreg #c,reg,notreg)",
                 "on 1:DEVOICE:#:say DEVOICE $vnick $iif($vnick ison #c,on,off) $iif($vnick isreg #c,reg,notreg)"});
    feed(":srv 353 me = #c :~@ada +bob me zed @cem");
    feed(":srv 366 me #c :End of NAMES list");
    auto order = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < nicklist_count(chan); ++i) out.push_back(nicklist_entry_at(chan, i)->text);
        return out;
    };
    ASSERT_EQ(order(), (std::vector<std::string>{"ada", "cem", "bob", "me", "zed"}));
    struct Case {
        const char* line;
        std::vector<std::string> said;
        std::vector<std::string> order;
        const char* plain;  // the member that is plain afterwards
    } cases[] = {
        {":x!u@h MODE #c -o cem", {"DEOP cem on reg"}, {"ada", "bob", "cem", "me", "zed"}, "cem"},
        {":x!u@h MODE #c -v bob", {"DEVOICE bob on reg"}, {"ada", "bob", "cem", "me", "zed"}, "bob"},
        {":x!u@h MODE #c -qo ada ada", {"DEOP ada on reg"}, {"ada", "bob", "cem", "me", "zed"}, "ada"},
        // The same change again leaves the member where it is.
        {":x!u@h MODE #c -o ada", {"DEOP ada on reg"}, {"ada", "bob", "cem", "me", "zed"}, "ada"},
        // Given back and taken again, through a member who joined plain.
        {":x!u@h MODE #c +o zed", {}, {"zed", "ada", "bob", "cem", "me"}, "ada"},
        {":x!u@h MODE #c -o zed", {"DEOP zed on reg"}, {"ada", "bob", "cem", "me", "zed"}, "zed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        feed(c.line);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(nicklist_update(c.plain, chan, kNickTest, 0), 1);
    }
}

TEST_F(ModesTest, ModeLineIsShownAndModeOrServermodeFires)
{
    load_script({"on 1:MODE:#:say MODE $nick", "on 1:SERVERMODE:#:say SERVERMODE $nick",
                 "on ^1:RAWMODE:#:if ($1 == +s) halt"});
    struct Case {
        const char* line;
        std::vector<std::string> said;
        std::vector<std::string> shown;
    } cases[] = {
        {":x!u@h MODE #c +n", {"MODE x"}, {"* x mod değiştirdi:+n"}},
        {":srv MODE #c +t", {"SERVERMODE srv"}, {"* srv mod değiştirdi:+t"}},
        {":x!u@h MODE #c +s", {"MODE x"}, {}},   // halted in the before phase
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        said.clear();
        clear(chan);
        feed(c.line);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(lines(chan), c.shown);
        if (!c.shown.empty()) {
            EXPECT_EQ(last_colour(chan), kColorModeText);
        }
    }
}

TEST_F(ModesTest, HugeModeLinesStayBoundedAndApplyInOrder)
{
    // 300 nicks and 300 "o": all applied; one "o" with 300 nicks: one applied.
    std::string nicks;
    for (int i = 0; i < 300; ++i) {
        nicklist_update("n" + std::to_string(i), chan, kNickAddOrChange, 1);
        nicks += " n" + std::to_string(i);
    }
    load_script({"on 1:OP:#:say $opnick"});
    const int op = nicklist_prefix_bit(conn, '@');
    feed(":x!u@h MODE #c +" + std::string(300, 'o') + nicks);
    ASSERT_EQ(said.size(), 300u);
    EXPECT_EQ(said.front(), "n0");
    EXPECT_EQ(said.back(), "n299");
    EXPECT_NE(nicklist_update("n299", chan, kNickTest, 0) & op, 0);

    said.clear();
    feed(":x!u@h MODE #c -o" + nicks);
    EXPECT_EQ(said.size(), 0u);
    EXPECT_EQ(nicklist_update("n0", chan, kNickTest, 0) & op, 0);
    EXPECT_NE(nicklist_update("n1", chan, kNickTest, 0) & op, 0);

    // A mode string of thousands of letters without parameters.
    feed(":x!u@h MODE #c +" + std::string(3000, 'i'));
    EXPECT_EQ(chan->chan_modes, "[+i]");
}

TEST_F(ModesTest, OwnOpAsksForTheModesOnceWhenTheyAreUnknown)
{
    struct Case {
        const char* modes_before;
        const char* key_before;
        const char* line;
        std::vector<std::string> sent;
    } cases[] = {
        {"", "", ":x!u@h MODE #c +oo me me", {"MODE #c\n"}},
        {"[+nt]", "", ":x!u@h MODE #c +o me", {}},
        {"[+ntk]", "", ":x!u@h MODE #c +o me", {"MODE #c\n"}},
        {"[+ntk]", "pw", ":x!u@h MODE #c +o me", {}},
        {"", "", ":x!u@h MODE #c +o a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chan->chan_modes = c.modes_before;
        chan->chan_key = c.key_before;
        wire.clear();
        feed(c.line);
        EXPECT_EQ(sent(), c.sent);
    }
}

// The modes asked for on our own op come back as the modes asked for at a
// join do: into the channel's caption, with nothing in the status window;
// a modes reply that nobody asked for afterwards (typed /mode #c) is shown.
TEST_F(ModesTest, TheModesAskedForOnOwnOpComeBackQuietly)
{
    chan->chan_modes.clear();
    chan->chan_key.clear();
    WindowRecord* st = status();
    ASSERT_NE(st, nullptr);
    feed(":x!u@h MODE #c +o me");
    ASSERT_EQ(sent(), std::vector<std::string>{"MODE #c\n"});
    clear(st);
    feed(":srv 324 me #c +ntk sır");
    feed(":srv 329 me #c 1700000000");
    EXPECT_EQ(lines(st), std::vector<std::string>{});
    EXPECT_EQ(chan->chan_modes, "[+ntk sır]");
    EXPECT_EQ(chan->chan_key, "sır");

    // Asked for by hand: the reply is the user's to see.
    feed(":srv 324 me #c +ntk sır");
    EXPECT_NE(lines(st), std::vector<std::string>{});
}

// On the alternative or third nick (the main one was taken at logon) an op
// given to us is ours: the modes are asked for. One given to whoever holds
// the main nick now is not.
TEST_F(ModesTest, OwnOpIsKnownOnTheNickWeAreOn)
{
    conn->live_identity[3] = "me_";
    conn->live_identity[4] = "me3";
    for (const char* n : {"me_", "me3"}) nicklist_update(n, chan, kNickAddOrChange, 1);
    struct Case {
        int nick_index;
        const char* line;
        std::vector<std::string> sent;
    } cases[] = {
        {1, ":x!u@h MODE #c +o me_", {"MODE #c\n"}},
        {1, ":x!u@h MODE #c +o ME_", {"MODE #c\n"}},
        {2, ":x!u@h MODE #c +o me3", {"MODE #c\n"}},
        {1, ":x!u@h MODE #c +o me", {}},
        {2, ":x!u@h MODE #c +o me_", {}},
        {0, ":x!u@h MODE #c +o me", {"MODE #c\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        conn->nick_index = c.nick_index;
        chan->chan_modes.clear();
        chan->chan_key.clear();
        wire.clear();
        feed(c.line);
        EXPECT_EQ(sent(), c.sent);
    }
}

// The IRCX reply changes the server's kind, and with it the default
// prefixes, only while no channel is open: the members of an open channel
// keep the ranks they were read with.
TEST_F(ModesTest, IrcxReplyWhileAChannelIsOpenLeavesThePrefixesAlone)
{
    irc_state(conn)->prefix_given = 0;
    irc_state(conn)->chantypes_given = 0;
    conn_set_isupport_defaults(conn);
    ASSERT_EQ(conn->nick_prefixes, "@%+");
    nicklist_update("a", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    feed(":srv 800 me 1 0 ANON 512 * :IRCX");
    EXPECT_EQ(conn->server_flags & kServerIrcx, 0);
    EXPECT_EQ(conn->nick_prefixes, "@%+");
    EXPECT_EQ(conn->chan_types, "#&");
    EXPECT_TRUE(chan_nick_has_rank("a", chan, 0));
    win_close(chan->hwnd.get());
    pump();
    chan = nullptr;
    feed(":srv 800 me 1 0 ANON 512 * :IRCX");
    EXPECT_NE(conn->server_flags & kServerIrcx, 0);
    EXPECT_EQ(conn->nick_prefixes, ".@+");
    EXPECT_EQ(conn->chan_types, "#&%");
}

// A limit past the int range is held at its end, read the same from a MODE
// line and from the channel modes reply; it never wraps round.
TEST_F(ModesTest, LimitsPastTheIntRangeReadTheSameFromModeAndTheModesReply)
{
    struct Case {
        const char* param;
        int limit;
    } cases[] = {
        {"7", 7},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"4294967297", 2147483647},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647},
        {"x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        const std::string shown = c.limit ? "[+l " + std::to_string(c.limit) + "]" : "[+]";
        for (const std::string& line : {":x!u@h MODE #c +l " + std::string(c.param),
                                        ":srv 324 me #c +l " + std::string(c.param)}) {
            SCOPED_TRACE(line);
            feed(":x!u@h MODE #c -l");
            ASSERT_EQ(chan_mode_limit(chan), 0);
            feed(line);
            EXPECT_EQ(chan_mode_limit(chan), c.limit);
            EXPECT_EQ(chan->chan_modes, shown);
        }
    }
}

// A server may announce its prefixes again while channels are open (a
// module loaded or unloaded): each member keeps the rank of its mode letter,
// a letter that went takes its rank along, and the list stays in rank order.
TEST_F(ModesTest, ALaterPrefixTokenKeepsEachMembersRankByItsLetter)
{
    int own_changes = 0;
    const int listener = irc_own_prefix_changed.add(99, [&](WindowRecord* w) { own_changes += w == chan; });
    // The members in list order, each with every prefix it holds.
    auto shown = [&] {
        std::string out;
        for (const NickEntry* e = chan->nick_list; e; e = e->next) {
            std::string pre;
            out += (out.empty() ? "" : " ") + isupport_prefix_chars(pre, e->number, conn) + e->text;
        }
        return out;
    };
    // The members that count as operators.
    auto ops = [&] {
        std::string out;
        for (const NickEntry* e = chan->nick_list; e; e = e->next)
            if (chan_nick_has_rank(e->text, chan, 0)) out += (out.empty() ? "" : " ") + e->text;
        return out;
    };
    feed(":srv 005 me PREFIX=(qaohv)~&@%+ :are supported");
    feed(":srv 353 me = #c :~q &a @o %h +v @+ov %me");
    feed(":srv 366 me #c :End of /NAMES list.");
    struct Case {
        const char* token;
        const char* shown;
        const char* ops;
        int own_changes;
    } cases[] = {
        {"PREFIX=(qaohv)~&@%+", "~q &a @o @+ov %h %me +v", "q a o ov", 0},
        // Half-op and the ranks above op go: "%" members must not become
        // operators by the bit "@" now has.
        {"PREFIX=(ov)@+", "@o @+ov +v a h me q", "o ov", 1},
        {"PREFIX=(ov)@+", "@o @+ov +v a h me q", "o ov", 0},  // the same again: nothing moves
        {"PREFIX=(qaohv)~&@%+", "@o @+ov +v a h me q", "o ov", 0},
        {"PREFIX=(v)+", "+ov +v a h me o q", "", 0},
        {"PREFIX=(ohv)@%+", "+ov +v a h me o q", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        own_changes = 0;
        feed(std::string(":srv 005 me ") + c.token + " :are supported");
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(ops(), c.ops);
        EXPECT_EQ(own_changes, c.own_changes);
        for (const NickEntry* e = chan->nick_list; e; e = e->next)
            EXPECT_EQ(nicklist_find(chan, e->text), e);
    }
    // Modes given after the change use the new bits.
    feed(":x!u@h MODE #c +o h");
    EXPECT_TRUE(chan_nick_has_rank("h", chan, 0));
    EXPECT_EQ(nicklist_top_prefix(conn, nicklist_update("h", chan, kNickTest, 0)), '@');
    irc_own_prefix_changed.remove(listener);
}

// The highest of thirty prefixes has its rank like the others: read from a
// names reply and from a mode, and shown.
TEST_F(ModesTest, TheHighestOfThirtyPrefixesHasItsRank)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCD";
    const std::string chars = "!\"#%&'()*,-./0123456789;<=>?[]";
    ASSERT_EQ(letters.size(), static_cast<std::size_t>(kMaxPrefixes));
    ASSERT_EQ(chars.size(), static_cast<std::size_t>(kMaxPrefixes));
    feed(":srv 005 me PREFIX=(" + letters + ")" + chars + " :are supported");
    ASSERT_EQ(conn->nick_prefixes, chars);
    feed(":srv 353 me = #c :!top ]low plain me");
    feed(":srv 366 me #c :End of /NAMES list.");
    const int top = 1 << kMaxPrefixes;
    EXPECT_EQ(nicklist_prefix_bit(conn, '!'), top);
    EXPECT_EQ(nicklist_prefix_bit(conn, ']'), 2);
    ASSERT_NE(nicklist_find(chan, "top"), nullptr) << "the prefix was taken for part of the nick";
    EXPECT_EQ(nicklist_find(chan, "!top"), nullptr);
    // Its prefix bit beside the plain member's 1.
    EXPECT_EQ(nicklist_update("top", chan, kNickTest, 0), top | 1);
    EXPECT_EQ(nicklist_top_prefix(conn, top), '!');
    EXPECT_EQ(chan->nick_list->text, "top");  // ranked first
    feed(":x!u@h MODE #c +a plain");
    EXPECT_EQ(nicklist_update("plain", chan, kNickTest, 0) & top, top);
    EXPECT_EQ(nicklist_top_prefix(conn, nicklist_update("plain", chan, kNickTest, 0)), '!');
    // Its only prefix gone, it is a plain member still on the channel.
    feed(":x!u@h MODE #c -a top");
    EXPECT_EQ(nicklist_update("top", chan, kNickTest, 0), 1);
}

// A server whose PREFIX or CHANTYPES holds a letter of several bytes: that
// letter is no prefix nor channel kind, so Turkish nicks that begin with a
// byte of it keep their first letter and no rank, and are no channels.
TEST_F(ModesTest, PrefixAndChannelCharactersOfSeveralBytesLeaveTurkishNicksWhole)
{
    feed(":srv 005 me PREFIX=(qov)~ç+ CHANTYPES=#ö& :are supported");
    EXPECT_EQ(conn->nick_prefixes, "~+");
    EXPECT_EQ(conn->prefix_modes, "qv");
    EXPECT_EQ(conn->chan_types, "#&");
    feed(":srv 353 me = #c :Çağrı ~ömer +Ülkü me");
    feed(":srv 366 me #c :End of /NAMES list.");
    const int owner = isupport_mode_bit("q", conn);
    const int voice = isupport_mode_bit("v", conn);
    ASSERT_NE(owner, 0);
    ASSERT_NE(voice, 0);
    struct Case {
        const char* nick;
        int bits;
    } cases[] = {{"Çağrı", 1}, {"ömer", owner | 1}, {"Ülkü", voice | 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        ASSERT_NE(nicklist_find(chan, c.nick), nullptr) << "a byte of the first letter was taken for a prefix";
        EXPECT_EQ(nicklist_update(c.nick, chan, kNickTest, 0), c.bits);
        EXPECT_FALSE(chan_nick_has_rank(c.nick, chan, 0));
        EXPECT_EQ(isupport_is_chantype(c.nick, conn), 0);
    }
    EXPECT_NE(isupport_is_chantype("#c", conn), 0);
    // A token of only such letters leaves the channel kinds to the defaults.
    feed(":srv 005 me CHANTYPES=öç :are supported");
    EXPECT_EQ(conn->chan_types, "#&");
}

TEST_F(ModesTest, OwnUserModes)
{
    load_script({"on 1:USERMODE:say USERMODE $1-"});
    struct Case {
        const char* line;
        const char* modes;
    } cases[] = {
        {":me MODE me :+iw", "[+iw]"},
        {":me MODE me +x-w", "[+ix]"},
        {":me MODE me +ii", "[+ix]"},
        {":me MODE me -ix+o", "[+o]"},
        {":me MODE other +i", "[+o]"},   // another user's modes change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        EXPECT_EQ(conn->user_modes, c.modes);
    }
    EXPECT_EQ(said.size(), 4u);
}

// A new link starts from no user modes: what the server gave the last link
// (operator among them) must not come back with the first mode line of the
// next, nor be reported by $usermode or the operator test.
TEST_F(ModesTest, UserModesOfTheLastLinkAreGoneOnTheNext)
{
    feed(":srv 221 me +iow");
    feed(":me MODE me :+x");
    ASSERT_EQ(conn->user_modes, "[+iowx]");
    ASSERT_EQ(irc_is_oper(conn), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        irc_state_new_link(conn);   // what the logon of a new link does
        EXPECT_EQ(conn->user_modes, "[+]");
        EXPECT_EQ(irc_is_oper(conn), 0);
        feed(":me MODE me :+i");
        EXPECT_EQ(conn->user_modes, "[+i]");
        EXPECT_EQ(irc_is_oper(conn), 0);
        EXPECT_EQ(irc_state(conn)->user_modes_text, "[+i]");
    }
}

}  // namespace
}  // namespace chat_test
