// The sender of a channel message is looked up in the channel's nick list
// once; what the handlers and scripts running in between do to the list
// must still show in the line: a member removed, re-ranked or renamed before
// the line is printed is printed as it stands then.
#include "messages_fixture.h"

#include "irc/lists/address_list.h"

namespace chat_test {
namespace {

// What the address-list listener does to the sender when its address is
// learned (which happens after the lookup and before the line is printed).
enum class Change { kNone, kRemove, kVoice, kRenameAway };

Change g_change = Change::kNone;
WindowRecord* g_chan = nullptr;

int change_member(const std::string* nick, Connection*)
{
    if (!nick || !g_chan)
        return 0;
    switch (g_change) {
    case Change::kNone:
        break;
    case Change::kRemove:
        nicklist_update(*nick, g_chan, kNickRemove, 0);
        break;
    case Change::kVoice:
        // Out and back in with only a voice: a new node, other bits.
        nicklist_update(*nick, g_chan, kNickRemove, 0);
        nicklist_update(*nick, g_chan, kNickAddOrChange, 1 | 2);
        break;
    case Change::kRenameAway:
        nicklist_rename(g_chan, *nick, "someone_else");
        break;
    }
    return 0;
}

using SenderMemberTest = ChatTest;

TEST_F(SenderMemberTest, AMemberChangedBeforeThePrintShowsAsItStandsThen)
{
    struct Case {
        const char* name;
        Change change;
        const char* shown;
    } cases[] = {
        {"untouched operator", Change::kNone, "<@a> hi"},
        {"removed", Change::kRemove, "<a> hi"},
        {"back with a voice", Change::kVoice, "<+a> hi"},
        {"renamed away", Change::kRenameAway, "<a> hi"},
    };
    opt_set(OPT_SHOW_NICK_PREFIX, 1);
    int listener = 0;
    ial_changed.add_once(listener, 1, change_member);
    g_chan = chan;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nicklist_update("someone_else", chan, kNickRemove, 0);
        nicklist_update("a", chan, kNickRemove, 0);
        nicklist_update("a", chan, kNickAddOrChange, 1 | 4);
        clear(chan);
        g_change = c.change;
        // A new address each time, so the address list changes and its
        // listeners run.
        feed(":a!u" + std::to_string(++n) + "@h PRIVMSG #c :hi");
        EXPECT_EQ(lines(chan), std::vector<std::string>{c.shown});
    }
    g_change = Change::kNone;
    g_chan = nullptr;
    ial_changed.drop(listener);
}

TEST_F(SenderMemberTest, TheLookupGoesToTheChannelTheLineIsForOnly)
{
    // The same nick as an operator of another channel: its rank does not
    // leak into the line of a channel where it is a plain member, nor the
    // other way round, and a channel it is not on shows it bare.
    WindowRecord* d = open("#d", kWinChannel, 0);
    ASSERT_NE(d, nullptr);
    WindowRecord* e = open("#e", kWinChannel, 0);
    ASSERT_NE(e, nullptr);
    opt_set(OPT_SHOW_NICK_PREFIX, 1);
    nicklist_update("a", chan, kNickAddOrChange, 1);
    nicklist_update("a", d, kNickAddOrChange, 1 | 4);
    struct Case {
        WindowRecord* rec;
        const char* line;
        const char* shown;
    } cases[] = {
        {chan, ":a!u@h PRIVMSG #c :x", "<a> x"},
        {d, ":a!u@h PRIVMSG #d :x", "<@a> x"},
        {e, ":a!u@h PRIVMSG #e :x", "<a> x"},
        {d, ":A!u@h PRIVMSG #D :x", "<@A> x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (WindowRecord* w : {chan, d, e})
            clear(w);
        feed(c.line);
        for (WindowRecord* w : {chan, d, e})
            EXPECT_EQ(lines(w), w == c.rec ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace chat_test
