// Channel ban, except and invite lists: the list replies (367/368, 348/349,
// 346/347) fed as server lines into real channel windows, MODE changes,
// silent fetches, timed bans and the $ibl/$banlist/$iel/$iil identifiers.
#include "messages_fixture.h"
#include "program/subsystems.h"

#include <ctime>
#include <set>

#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "irc/lists/ban_lists.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/replies.h"
#include "printed_lines.h"
#include "support/cpu_time.h"

namespace chat_test {
namespace {

// The entry whose mask (text up to the tab) equals the mask, case ignored;
// null when none.
const StringNode* chan_list_find(const StringNode* head, const std::string& mask)
{
    for (const StringNode* n = head; n; n = n->next)
        if (text_equal_nocase(n->text.substr(0, chan_list_mask_end(n->text)), mask)) return n;
    return nullptr;
}

// The raw events' words, said by the script.
std::vector<std::string>& raw_words = said;

class BanLists : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        saved_raw_switch = event_switch_raw;
        app_wire_irc_ban_lists();
        event_switch_raw = 1;
        load_script({"raw *:*:say $event"});
        printed.clear();
        raw_words.clear();
    }
    void TearDown() override
    {
        event_switch_raw = saved_raw_switch;
        ChatTest::TearDown();
    }
    static std::vector<std::string> entries(const WindowRecord* rec, int index)
    {
        std::vector<std::string> out;
        for (const StringNode* n = rec->chan_lists[index]; n; n = n->next) out.push_back(n->text);
        return out;
    }
    // The lines shown in the status window since the last clear, with the
    // separators stored around each.
    std::vector<PrintedLines::Framed> status_lines() { return printed.framed_texts(status()); }
    std::vector<std::string> shown() { return printed.in(status()); }
    std::string eval(const std::string& text)
    {
        std::string t = text;
        std::string* r = ident_eval_text(nullptr, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return r ? *r : std::string("<failed>");
    }
    void give_own_rank(WindowRecord* rec, char prefix)
    {
        nicklist_update("me", rec, kNickAddOrChange, nicklist_prefix_bit(conn, prefix));
    }

    int saved_raw_switch = 0;
    PrintedLines printed;
};

TEST_F(BanLists, ReplyLinesStoreTheEntryAndShowTheSetter)
{
    const std::string date = time_ctime_from_text("1234567890", false);
    struct Case {
        const char* line;
        const char* stored;  // empty: nothing stored
        const char* shown;
    } cases[] = {
        {":srv 367 me #c *!*@bad.host op!o@h.example 1234567890", "*!*@bad.host\top (o@h.example) 1234567890", nullptr},
        {":srv 367 me #c *!*@nick.only op", "*!*@nick.only\top", "#c *!*@nick.only set by op"},
        {":srv 367 me #c *!*@empty.addr op! 77", "*!*@empty.addr\top 77", nullptr},
        {":srv 367 me #c *!*@bare", "*!*@bare", "#c *!*@bare"},
        {":srv 367 me #c", "", "#c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        printed.clear();
        raw_words.clear();
        feed(c.line);
        const std::vector<std::string> list = entries(chan, kChanListBans);
        if (*c.stored) {
            ASSERT_FALSE(list.empty());
            EXPECT_EQ(list.back(), c.stored);
        }
        ASSERT_EQ(status_lines().size(), 1u);
        if (c.shown) {
            EXPECT_EQ(status_lines()[0].text, c.shown);
        }
        EXPECT_EQ(raw_words, std::vector<std::string>{"367"});
    }
    // The full form shows the setter as sent and the date without its year.
    printed.clear();
    feed(":srv 367 me #d *!*@x op!o@h.example 1234567890");
    ASSERT_EQ(status_lines().size(), 1u);
    EXPECT_EQ(status_lines()[0].text, "#d *!*@x set by op!o@h.example (" + date + ")");
    EXPECT_EQ(status_lines()[0].before + status_lines()[0].after, 0);
    // Every line of one reply was kept, in arrival order.
    EXPECT_EQ(entries(chan, kChanListBans).size(), 4u);
    EXPECT_EQ(chan_list_state(chan, kChanListBans), 1);
}

TEST_F(BanLists, EndNumericsCompleteEmptyOrHandOverTheList)
{
    WindowRecord* other = open("#d", kWinChannel, 0);
    ASSERT_NE(other, nullptr);
    // A list learned from MODE before any reply.
    feed(":x!u@h MODE #c +b *!*@old");
    ASSERT_EQ(entries(chan, kChanListBans).size(), 1u);

    // An end with no reply line before it empties the list.
    feed(":srv 368 me #c :End of Channel Ban List");
    EXPECT_TRUE(entries(chan, kChanListBans).empty());
    EXPECT_EQ(chan_list_state(chan, kChanListBans), 2);
    ASSERT_EQ(status_lines().size(), 1u);
    EXPECT_EQ(status_lines()[0].text, "#c End of Channel Ban List");
    EXPECT_EQ(status_lines()[0].after, 1);

    // Two runs: the first line of the second run clears what the first kept.
    feed(":srv 367 me #c a!*@* op 1");
    feed(":srv 367 me #c b!*@* op 2");
    feed(":srv 368 me #c :End");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 2u);
    feed(":srv 367 me #c c!*@* op 3");
    feed(":srv 368 me #c :End");
    EXPECT_EQ(entries(chan, kChanListBans), std::vector<std::string>{"c!*@*\top 3"});

    // A duplicate mask (any case) within one reply is stored once.
    feed(":srv 367 me #c D!*@* op 4");
    feed(":srv 367 me #c d!*@* op 5");
    feed(":srv 368 me #c :End");
    EXPECT_EQ(entries(chan, kChanListBans), std::vector<std::string>{"D!*@*\top 4"});

    // Channel Central's pending request takes the end line: nothing shown.
    printed.clear();
    raw_words.clear();
    conn->pending_channel = "#D";
    feed(":srv 368 me #d :End");
    EXPECT_TRUE(status_lines().empty());
    EXPECT_TRUE(raw_words.empty());
    EXPECT_TRUE(conn->pending_channel.empty());
    EXPECT_EQ(chan_list_state(other, kChanListBans), 2);

    // A halted raw event shows nothing but the list still completes.
    load_script({"raw *:*:say $event | halt"});
    feed(":srv 367 me #d e!*@* op 6");
    feed(":srv 368 me #d :End");
    EXPECT_TRUE(status_lines().empty());
    EXPECT_EQ(entries(other, kChanListBans).size(), 1u);
}

// While we were off a channel (kicked, parted by a hop, a lost link) its
// masks changed unseen: our join into the window again forgets what it held,
// so the lists are fetched anew rather than shown stale. Another user's join,
// and the lists of another channel, are left alone.
TEST_F(BanLists, OurRejoinForgetsTheChannelsLists)
{
    WindowRecord* other = open("#d", kWinChannel, 0);
    ASSERT_NE(other, nullptr);
    nicklist_update("me", other, kNickAddOrChange, 1);
    for (const char* ch : {"#c", "#d"}) {
        feed(std::string(":srv 367 me ") + ch + " *!*@kötü.tr op 1");
        feed(std::string(":srv 368 me ") + ch + " :End");
        feed(std::string(":srv 348 me ") + ch + " *!*@iyi.tr op 1");
        feed(std::string(":srv 349 me ") + ch + " :End");
    }
    feed(":yeni!u@h JOIN #c");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 1u);
    EXPECT_EQ(chan_list_state(chan, kChanListBans), 2);

    feed(":me!u@h JOIN #c");
    for (int index : {kChanListBans, kChanListExcepts, kChanListInvites}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(entries(chan, index).empty());
        EXPECT_EQ(chan_list_state(chan, index), 0);
    }
    EXPECT_EQ(eval("$ibl(#c,0)"), "0");
    EXPECT_EQ(entries(other, kChanListBans).size(), 1u);
    EXPECT_EQ(chan_list_state(other, kChanListExcepts), 2);

    // The next reply fills the list as a first one does.
    feed(":srv 367 me #c *!*@yeni.tr op 2");
    feed(":srv 368 me #c :End");
    EXPECT_EQ(entries(chan, kChanListBans), std::vector<std::string>{"*!*@yeni.tr\top 2"});
    EXPECT_EQ(chan_list_state(chan, kChanListBans), 2);
}

TEST_F(BanLists, EachNumericReachesItsOwnList)
{
    struct Case {
        const char* reply;
        const char* end;
        int index;
        const char* stored;
    } cases[] = {
        {":srv 367 me #c m!*@b op 1", ":srv 368 me #c :End", kChanListBans, "m!*@b\top 1"},
        {":srv 348 me #c m!*@e op 2", ":srv 349 me #c :End", kChanListExcepts, "m!*@e\top 2"},
        {":srv 348 me #c n!*@e op 3", ":srv 380 me #c :End", kChanListExcepts, "n!*@e\top 3"},
        {":srv 346 me #c m!*@i op 4", ":srv 347 me #c :End", kChanListInvites, "m!*@i\top 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        feed(c.reply);
        feed(c.end);
        EXPECT_EQ(entries(chan, c.index), std::vector<std::string>{c.stored});
        EXPECT_EQ(chan_list_state(chan, c.index), 2);
    }
    EXPECT_EQ(entries(chan, kChanListBans).size(), 1u);
    EXPECT_EQ(entries(chan, kChanListInvites).size(), 1u);
    EXPECT_EQ(chan_list_index_of(366), -1);
}

TEST_F(BanLists, RepliesWithoutAWindowAreShownButNotStored)
{
    feed(":srv 367 me #nowhere *!*@x op!o@h 5");
    feed(":srv 368 me #nowhere :End");
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1], "#nowhere End");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chan->chan_lists[i], nullptr);
        EXPECT_EQ(chan_list_state(chan, i), 0);
    }
}

TEST_F(BanLists, IrcxServersFillTheListsButNeverMarkThemComplete)
{
    for (int flag : {0x20, 0x400}) {
        SCOPED_TRACE(flag);
        conn->server_flags = flag;
        feed(":srv 367 me #c *!*@a op 1");
        feed(":srv 367 me #c *!*@b op 2");
        feed(":srv 368 me #c :End");
        EXPECT_EQ(entries(chan, kChanListBans).size(), 2u);
        EXPECT_EQ(chan_list_state(chan, kChanListBans), 0);
    }
    // Not complete, so the next reply starts afresh.
    feed(":srv 367 me #c *!*@c op 3");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 1u);
}

TEST_F(BanLists, ModeChangesEditSingleEntries)
{
    const long before = static_cast<long>(std::time(nullptr));
    feed(":x!u@h MODE #c +bI *!*@one *!*@inv");
    feed(":srv.example MODE #c +be *!*@two *!*@exc");
    const long after = static_cast<long>(std::time(nullptr));
    struct Case {
        int index;
        std::size_t pos;
        const char* prefix;
    } cases[] = {
        {kChanListBans, 0, "*!*@two\tsrv.example "},  // newest first, no address for a server
        {kChanListBans, 1, "*!*@one\tx (u@h) "},
        {kChanListExcepts, 0, "*!*@exc\tsrv.example "},
        {kChanListInvites, 0, "*!*@inv\tx (u@h) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::vector<std::string> list = entries(chan, c.index);
        ASSERT_GT(list.size(), c.pos);
        const std::string& e = list[c.pos];
        ASSERT_EQ(e.rfind(c.prefix, 0), 0u) << e;
        const long when = std::atol(e.c_str() + std::string(c.prefix).size());
        EXPECT_GE(when, before);
        EXPECT_LE(when, after);
    }
    // Setting a mask again (any case) replaces its entry; removing drops it.
    feed(":y!v@w MODE #c +b *!*@ONE");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 2u);
    EXPECT_EQ(entries(chan, kChanListBans)[0].rfind("*!*@ONE\ty (v@w) ", 0), 0u);
    feed(":y!v@w MODE #c -b-I *!*@one *!*@inv");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 1u);
    EXPECT_TRUE(entries(chan, kChanListInvites).empty());

    // chan_list_set itself: empty mask and removal give 0.
    EXPECT_EQ(chan_list_set(chan, "n", "", "", 1, kChanListBans), 0);
    EXPECT_EQ(chan_list_set(chan, "n", "", "*!*@two", 0, kChanListBans), 0);
    EXPECT_EQ(chan_list_set(chan, "", "", "*!*@q", 1, kChanListBans), 0);
    EXPECT_EQ(chan_list_set(chan, "n", "", "*!*@q", 1, 3), 0);
    EXPECT_TRUE(entries(chan, kChanListBans).empty());
    EXPECT_NE(chan_list_set(chan, "n", "", "*!*@q", 1, kChanListBans), 0);
    EXPECT_NE(chan_list_find(chan->chan_lists[kChanListBans], "*!*@Q"), nullptr);
    EXPECT_EQ(chan_list_find(chan->chan_lists[kChanListBans], "*!*@"), nullptr);
}

TEST_F(BanLists, AModeDuringAReplyKeepsTheDuplicateTestRight)
{
    feed(":srv 367 me #c *!*@a op 1");
    feed(":x!u@h MODE #c -b *!*@a");
    feed(":srv 367 me #c *!*@a op 1");  // removed meanwhile: stored again
    feed(":x!u@h MODE #c +b *!*@b");
    feed(":srv 367 me #c *!*@b op 2");  // set meanwhile: already there
    feed(":srv 368 me #c :End");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 2u);
    EXPECT_NE(chan_list_find(chan->chan_lists[kChanListBans], "*!*@a"), nullptr);
}

// A server takes a mask with a tab in it (a ban on a real name): the whole
// mask is the entry's mask in the reply, in a MODE change and for the
// identifiers, so that lifting it finds its entry. The mask ended at its own
// tab before: the lifted ban stayed in the list, and the rest of the mask
// was read as the setter.
TEST_F(BanLists, AMaskHoldingATabStaysOneMask)
{
    struct Case {
        const char* set;     // the line that stores the entry
        const char* by;      // $ibl(#c,1).by
        const char* ctime;   // $ibl(#c,1).ctime
    } cases[] = {
        {":srv 367 me #c r:a\tb* op!o@h 1234567890", "op!o@h", "1234567890"},
        {":srv 367 me #c r:a\tb*", "", ""},
        {":x!u@h MODE #c +b r:a\tb*", "x!u@h", nullptr},
        // A setter with a tab of its own does not move the mask's end.
        {":srv 367 me #c r:a\tb* o\tp!o\tx@h 1234567890", "o", "1234567890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        feed(":srv 368 me #c :End");
        feed(c.set);
        EXPECT_EQ(eval("$ibl(#c,0)"), "1");
        EXPECT_EQ(eval("$ibl(#c,1)"), "r:a\tb*");
        EXPECT_EQ(eval("< $+ $ibl(#c,1).by $+ >"), std::string("<") + c.by + ">");
        if (c.ctime) {
            EXPECT_EQ(eval("< $+ $ibl(#c,1).ctime $+ >"), std::string("<") + c.ctime + ">");
        }
        EXPECT_EQ(chan_list_find(chan->chan_lists[kChanListBans], "r:a"), nullptr);
        // Set again, the one entry is replaced; lifted, it goes.
        feed(":y!v@w MODE #c +b R:A\tB*");
        EXPECT_EQ(eval("$ibl(#c,0)"), "1");
        feed(":y!v@w MODE #c -b r:a\tb*");
        EXPECT_EQ(eval("$ibl(#c,0)"), "0");
        // A reply line after a MODE finds the entry the MODE made.
        feed(":y!v@w MODE #c +b r:a\tb*");
        feed(":srv 367 me #c r:a\tb* op 1");
        EXPECT_EQ(eval("$ibl(#c,0)"), "1");
        feed(":y!v@w MODE #c -b r:a\tb*");
        EXPECT_EQ(eval("$ibl(#c,0)"), "0");
    }
}

// A server that refuses to show a list to a member without the rank it asks
// for answers with 482 and then the list's end (InspIRCd's hidden lists):
// that end closes no list. It emptied the list and marked it complete, so
// the channel's exceptions read as none ($chan().iel $true, $iel 0) and a
// Channel central opened later as an operator showed the empty list
// without asking.
TEST_F(BanLists, AnEndAfterARefusalLeavesTheListAsItWas)
{
    struct Case {
        int index;
        const char* entry_line;
        const char* end_line;
        const char* count;
        const char* state;
    } cases[] = {
        {kChanListExcepts, ":srv 348 me #c *!*@e op 1", ":srv 349 me #c :End of Channel Exception List", "$iel(#c,0)",
         "$chan(#c).iel"},
        {kChanListInvites, ":srv 346 me #c *!*@i op 1", ":srv 347 me #c :End of Channel Invite Exception List",
         "$iil(#c,0)", "$chan(#c).iil"},
        {kChanListBans, ":srv 367 me #c *!*@b op 1", ":srv 368 me #c :End of Channel Ban List", "$ibl(#c,0)",
         "$chan(#c).ibl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end_line);
        chan_lists_forget(chan);
        // Never fetched: the refusal and its end leave it so.
        feed(":srv 482 me #c :You must be a channel voice or higher to view the channel list.");
        feed(c.end_line);
        EXPECT_EQ(chan_list_state(chan, c.index), 0);
        EXPECT_EQ(eval(c.state), "$false");
        // A list held in full stays whole and complete.
        feed(c.entry_line);
        feed(c.end_line);
        ASSERT_EQ(eval(c.count), "1");
        feed(":srv 482 me #c :You must be a channel voice or higher to view the channel list.");
        feed(c.end_line);
        EXPECT_EQ(eval(c.count), "1");
        EXPECT_EQ(eval(c.state), "$true");
        // Only the end right after a refusal: a later empty reply empties it.
        feed(c.end_line);
        EXPECT_EQ(eval(c.count), "0");
        EXPECT_EQ(eval(c.state), "$true");
        // A reply given after a refusal (another command was refused) is
        // taken whole.
        feed(":srv 482 me #c :You're not channel operator");
        feed(c.entry_line);
        feed(c.end_line);
        EXPECT_EQ(eval(c.count), "1");
        EXPECT_EQ(eval(c.state), "$true");
    }
}

TEST_F(BanLists, TimedBansAreFoundReplacedAndRemovedByChannelAndMask)
{
    chan_timed_ban_add("#c", "*!*@a", 30, conn);
    chan_timed_ban_add("#c", "*!*@b", 40, conn);
    chan_timed_ban_add("#C", "*!*@A", 50, conn);  // replaces the first
    chan_timed_ban_add("", "*!*@z", 10, conn);    // refused
    EXPECT_EQ(strlist_count(conn->timed_bans), 2);
    struct Case {
        const char* channel;
        const char* mask;
        int seconds;
    } cases[] = {
        {"#c", "*!*@a", 50}, {"#c", "*!*@B", 40}, {"#d", "*!*@a", 0}, {"#c", "*!*@", 0}, {"#c", "*!*@a b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + c.mask);
        EXPECT_EQ(chan_timed_ban_find(c.channel, c.mask, conn), c.seconds);
    }
    EXPECT_EQ(chan_timed_ban_remove("#C", "*!*@b", conn), 1);
    EXPECT_EQ(chan_timed_ban_remove("#c", "*!*@b", conn), 0);
    // Lifting a ban by MODE drops its timed entry.
    feed(":x!u@h MODE #c -b *!*@a");
    EXPECT_EQ(conn->timed_bans, nullptr);
}

TEST_F(BanLists, TheTickLiftsExpiredBansWhereWeHoldARank)
{
    give_own_rank(chan, '@');
    WindowRecord* plain = open("#p", kWinChannel, 0);
    ASSERT_NE(plain, nullptr);
    nicklist_update("me", plain, kNickAddOrChange, 1);
    WindowRecord* voiced = open("#v", kWinChannel, 0);
    ASSERT_NE(voiced, nullptr);
    give_own_rank(voiced, '+');

    chan_timed_ban_add("#c", "*!*@one", 1, conn);
    chan_timed_ban_add("#c", "*!*@two", 2, conn);
    chan_timed_ban_add("#p", "*!*@plain", 1, conn);     // no rank there: dropped silently
    chan_timed_ban_add("#gone", "*!*@gone", 1, conn);   // no window: dropped silently
    chan_timed_ban_add("#v", "*!*@voiced", 0, conn);    // voice cannot lift a ban: dropped silently

    wire.clear();
    chan_timed_ban_tick(conn);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #c -b *!*@one\n"}));
    EXPECT_EQ(strlist_count(conn->timed_bans), 1);
    EXPECT_EQ(chan_timed_ban_find("#c", "*!*@two", conn), 1);

    wire.clear();
    chan_timed_ban_tick(conn);
    EXPECT_EQ(sent(), std::vector<std::string>{"MODE #c -b *!*@two\n"});
    EXPECT_EQ(conn->timed_bans, nullptr);
}

TEST_F(BanLists, IdentifiersReadTheLists)
{
    WindowRecord* other = open("#d", kWinChannel, 0);
    ASSERT_NE(other, nullptr);
    feed(":srv 367 me #c *!*@full op!o@h.example 1234567890");
    feed(":srv 367 me #c *!*@nick op");
    feed(":srv 367 me #c *!*@bare");
    feed(":srv 368 me #c :End");
    feed(":srv 348 me #c *!*@exc op 9");
    feed(":srv 346 me #c *!*@inv1 op 8");
    feed(":srv 346 me #c *!*@inv2 op 7");
    std::string date = "mmm doo h:nntt";
    time_format_user(1234567890, date, 0);
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"$ibl(#c,0)", "3"},
        {"$banlist(#C,-4)", "3"},
        {"$ibl(#c,1)", "*!*@full"},
        {"$ibl(#c,1).by", "op!o@h.example"},
        {"$ibl(#c,2).by", "op"},
        {"< $+ $ibl(#c,3).by $+ >", "<>"},
        {"$ibl(#c,1).ctime", "1234567890"},
        {"$ibl(#c,1).date", date},
        {"< $+ $ibl(#c,2).date $+ >", "<>"},
        {"$ibl(#c,3)", "*!*@bare"},
        {"< $+ $ibl(#c,4) $+ >", "<>"},
        {"< $+ $ibl(#nowhere,0) $+ >", "<>"},
        {"$iel(#c,0) $iel(#c,1)", "1 *!*@exc"},
        {"$iil(#c,0) $iil(#c,2)", "2 *!*@inv2"},
        {"$iil(#d,0)", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

TEST_F(BanLists, EntryPartsOfHandMadeEntries)
{
    struct Case {
        const char* text;
        const char* parts[4];
    } cases[] = {
        {"m\tnick (u@h) 42", {"m", "nick!u@h", nullptr, "42"}},
        {"m\t  nick   (u@h", {"m", "nick!u@h", nullptr, ""}},
        {"m\tnick 0", {"m", "nick", "", ""}},
        {"m\tnick 12x", {"m", "nick", "", ""}},
        {"m", {"m", "", "", ""}},
        {"m\t(x) 5", {"m", "(x)", nullptr, "5"}},
        // A server that gives no setter: the word after the tab is the
        // setter's place, and a mask is no time either.
        {"m\t42", {"m", "42", "", ""}},
        {"42", {"42", "", "", ""}},
        {"m 42", {"m 42", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StringNode node;
        node.text = c.text;
        for (int part = 0; part < 4; ++part) {
            if (!c.parts[part]) continue;
            std::string out = "old";
            const int r = chan_list_entry_part(&node, out, part);
            EXPECT_EQ(out, c.parts[part]) << "part " << part;
            EXPECT_EQ(r, out.empty() ? 0 : 1);
        }
    }
}

TEST_F(BanLists, AFloodOfReplyLinesStaysBounded)
{
    const int total = kChanListMaxEntries + 50;
    for (int i = 0; i < total; ++i) {
        IrcMessage msg;
        msg.raw = ":srv 367 me #c m" + std::to_string(i) + "!*@* op 1";
        msg.connection = conn;
        irc_message_tokenize(msg);
        msg.numeric = 367;
        chan_list_reply(msg, kChanListBans);
    }
    EXPECT_EQ(strlist_count(chan->chan_lists[kChanListBans]), kChanListMaxEntries);
    EXPECT_EQ(chan->chan_lists[kChanListBans]->text, "m0!*@*\top 1");
    // MODE keeps the newest when the list is full.
    feed(":x!u@h MODE #c +b newest!*@*");
    EXPECT_EQ(strlist_count(chan->chan_lists[kChanListBans]), kChanListMaxEntries);
    EXPECT_EQ(chan->chan_lists[kChanListBans]->text.rfind("newest!*@*\t", 0), 0u);
}

// MODE lines of many list changes against a full list: each change finds
// its entry by a lookup, so a line costs about the same whatever the list
// holds, and the list stays whole: one entry per mask, the newest first.
TEST_F(BanLists, ModeLinesAgainstAFullListCostALookupPerChange)
{
    event_switch_raw = 0;
    // One line of `n` changes, masks stem0.. stem(n-1).
    auto line = [](char sign, const std::string& stem, int from, int n) {
        std::string modes(1, sign), params;
        for (int i = from; i < from + n; ++i) {
            modes += 'b';
            params += " " + stem + std::to_string(i) + "!*@*";
        }
        return ":x!u@h MODE #c " + modes + params;
    };
    // Processor time of `rounds` lines that take off the `per` oldest masks
    // and set as many new ones, with the list holding `size` masks.
    auto churn_ms = [&](int size, int rounds, int per) {
        feed(":srv 368 me #c :End");  // an empty reply empties the list
        for (int i = 0; i < size; i += per) feed(line('+', "m", i, std::min(per, size - i)));
        EXPECT_EQ(strlist_count(chan->chan_lists[kChanListBans]), size);
        const double start = thread_cpu_ms();
        for (int r = 0; r < rounds; ++r) {
            feed(line('-', "m", r * per, per));
            feed(line('+', "n", r * per, per));
        }
        const double ms = thread_cpu_ms() - start;
        EXPECT_EQ(strlist_count(chan->chan_lists[kChanListBans]), size);
        EXPECT_EQ(chan_list_find(chan->chan_lists[kChanListBans], "m0!*@*"), nullptr);
        EXPECT_NE(chan_list_find(chan->chan_lists[kChanListBans], "N0!*@*"), nullptr);
        return ms;
    };
    const int per = 100;
    // The better of two runs each: a busy machine only ever adds time.
    const double small = std::min(churn_ms(2 * per, 2, per), churn_ms(2 * per, 2, per));
    const double full = std::min(churn_ms(kChanListMaxEntries, 2, per), churn_ms(kChanListMaxEntries, 2, per));
    EXPECT_LT(full, 5 * std::max(small, 1.0)) << small << " ms against " << 2 * per << " masks, " << full
                                               << " ms against " << kChanListMaxEntries;

    // A full list takes one more: the oldest goes, each mask stays once.
    feed(":x!u@h MODE #c +b-b+b extra!*@* N0!*@* EXTRA!*@*");
    const std::vector<std::string> list = entries(chan, kChanListBans);
    EXPECT_EQ(static_cast<int>(list.size()), kChanListMaxEntries - 1);
    EXPECT_EQ(list.front().rfind("EXTRA!*@*\t", 0), 0u);
    std::set<std::string> masks;
    for (const std::string& e : list) EXPECT_TRUE(masks.insert(text_lower_copy(e.substr(0, e.find('\t')))).second) << e;
    feed(line('+', "z", 0, 2));
    EXPECT_EQ(strlist_count(chan->chan_lists[kChanListBans]), kChanListMaxEntries);
    EXPECT_EQ(chan_list_find(chan->chan_lists[kChanListBans], "m201!*@*"), nullptr) << "the oldest stayed";
    EXPECT_NE(chan_list_find(chan->chan_lists[kChanListBans], "m202!*@*"), nullptr);
    // A reply then replaces the list, and a MODE after it finds the reply's masks.
    feed(":srv 367 me #c r1!*@* op 1");
    feed(":srv 367 me #c r2!*@* op 1");
    feed(":srv 368 me #c :End");
    feed(":x!u@h MODE #c -b+b R1!*@* r3!*@*");
    EXPECT_EQ(entries(chan, kChanListBans).size(), 2u);
    EXPECT_EQ(chan_list_find(chan->chan_lists[kChanListBans], "r1!*@*"), nullptr);
}

}  // namespace
}  // namespace chat_test
