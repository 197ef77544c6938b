// Tab completion: nicks of the nick list, channel names, the conversation
// partner, evaluation, conversation cycling, and the TABCOMP event.
#include <gtest/gtest.h>

#include <QListWidget>

#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/options.h"
#include "display/editbox.h"
#include "model/nick_list.h"
#include "display/tab_complete.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/input_fixture.h"

namespace {

TEST_F(TabCompleteTest, NickPrefixCyclesThroughMatchesInListOrder)
{
    for (const char* nick : {"zed", "Bart", "bob", "carl", "bashful"})
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    nicklist_update("bob", channel, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    // List order: @bob, Bart, bashful, carl, zed.
    tab_steps(channel, {
        {"first match", true, "hi b", "hi bob"},
        {"next match", false, nullptr, "hi Bart"},
        {"third match", false, nullptr, "hi bashful"},
        {"wraps to the first", false, nullptr, "hi bob"},
        {"prefix only among ops", true, "@b", "@bob"},
        {"wildcard pattern", true, "*ar*", "Bart"},
        {"after a comma", true, "/mode #k +oo bob,ca", "/mode #k +oo bob,carl"},
        {"leading = skipped", true, "=zE", "=zed"},
    });
}

// Members who come or go between two presses neither skip nor repeat a
// nick: the cycle goes on after the nick it gave last.
TEST_F(TabCompleteTest, MembersComingAndGoingBetweenPressesKeepTheCycle)
{
    for (const char* nick : {"al1", "al2", "al3", "zed"})
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    struct Step {
        const char* what;
        const char* leaves;   // before the press
        const char* joins;
        const char* expect;  // null: no press yet
    };
    const Step steps[] = {
        {"first", nullptr, nullptr, "hi al1"},
        {"the nick given leaves", "al1", nullptr, "hi al2"},
        {"one joins above", nullptr, "al0", "hi al3"},
        {"wraps to the newcomer", nullptr, nullptr, "hi al0"},
        {"one above leaves", "zed", nullptr, "hi al2"},
        {"the next one leaves", "al3", nullptr, "hi al0"},
        {"the nick given leaves, one left", "al0", nullptr, "hi al2"},
    };
    tabcomp_set_text(channel, 0, "hi al", 5);
    tabcomp_edit_reset(conn);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.leaves)
            nicklist_update(s.leaves, channel, kNickRemove, 0);
        if (s.joins)
            nicklist_update(s.joins, channel, kNickAddOrChange, 1);
        EXPECT_EQ(tab_again(channel), s.expect);
    }
}

// A member who takes another nick between two presses was given already:
// the next press gives the next member, wherever the new nick stands, and
// the cycle still wraps to that member under the new nick.
TEST_F(TabCompleteTest, AMemberChangingNickBetweenPressesIsNotGivenAgain)
{
    for (const char* nick : {"al1", "al2", "al3", "zed"})
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    struct Step {
        const char* what;
        const char* from;  // a nick change before the press
        const char* to;
        const char* expect;
    };
    const Step steps[] = {
        {"first", nullptr, nullptr, "hi al1"},
        {"it stays in its row", "al1", "al1x", "hi al2"},
        {"it moves to the end", "al2", "zz", "hi al3"},
        {"twice before a press", "al3", "al3a", nullptr},
        {"... staying in its row", "al3a", "al3b", "hi al1x"},
        {"wraps to the new nick", nullptr, nullptr, "hi al3b"},
        {"another member changes", "zed", "al2", "hi al1x"},
        {"it is a member like the others", nullptr, nullptr, "hi al2"},
    };
    tabcomp_set_text(channel, 0, "hi al", 5);
    tabcomp_edit_reset(conn);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.from) {
            tab_nicks_rename(s.from, s.to, conn);
            nicklist_update(s.from, channel, kNickRemove, 0);
            nicklist_update(s.to, channel, kNickAddOrChange, 1);
        }
        if (s.expect)
            EXPECT_EQ(tab_again(channel), s.expect);
    }
}

TEST_F(TabCompleteTest, CaretInTheMiddleCompletesThatWord)
{
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    std::string got = tab(channel, "hi al and more", 5);
    EXPECT_EQ(got, "hi alice and more");
    EXPECT_EQ(tabcomp_caret(channel, 0), 8);
}

// A box holding more than a line's worth of Turkish text is read to the
// last whole letter at the limit: the text after the word stays, never
// losing its tail to half a letter.
TEST_F(TabCompleteTest, TextAtTheLimitKeepsWholeLetters)
{
    nicklist_update("ali", channel, kNickAddOrChange, 1);
    std::string letters;
    for (int i = 0; i < 2100; ++i)
        letters += "ş";
    std::string kept;  // what fits in 4,150 bytes after "ali ": 2,073 letters
    for (int i = 0; i < 2073; ++i)
        kept += "ş";
    struct Case {
        const char* what;
        std::string typed;
        int caret;
        std::string expect;
    };
    const Case cases[] = {
        {"the word before the text", "al " + letters, 2, "ali " + kept},
        {"a text within the limit stays whole", "al " + kept.substr(2), 2, "ali " + kept.substr(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string got = tab(channel, c.typed, c.caret);
        EXPECT_EQ(got.size(), c.expect.size());
        EXPECT_TRUE(got == c.expect) << "the box's text differs";
        EXPECT_EQ(utf8_cut_length(got, got.size()), got.size()) << "a letter was cut";
    }
}

// In a window whose font is of the Turkish character set the box's text is
// read in that set, a Turkish letter one byte: the word at the caret is
// still the one the caret is in, and the caret lands after the nick given.
TEST_F(TabCompleteTest, TurkishCharacterSetWindowCompletesTheWordAtTheCaret)
{
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    nicklist_update("veli", channel, kNickAddOrChange, 1);
    struct Case {
        const char* what;
        int charset;
        int caret;  // in letters
        const char* after;
        int caret_after;
    };
    // "çğış al ve ü": the caret after "al" (7), after "ve" (10).
    const Case cases[] = {
        {"Turkish set, first word", 162, 7, "çğış alice ve ü", 10},
        {"Turkish set, second word", 162, 10, "çğış al veli ü", 12},
        {"default set, first word", 1, 7, "çğış alice ve ü", 10},
    };
    QWidget* box = channel->editbox.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel->font_charset = c.charset;
        channel->font_encoding = 0;
        edit_set_text(box, "çğış al ve ü");
        edit_set_sel(box, c.caret, c.caret);
        tabcomp_edit_reset(conn);
        tabcomp_complete(channel, 0);
        EXPECT_EQ(edit_get_qtext(box), QString::fromUtf8(c.after));
        EXPECT_EQ(edit_get_caret(box), c.caret_after);
    }
    channel->font_charset = 1;
}

TEST_F(TabCompleteTest, NoMatchLeavesTheBoxAloneAndBeeps)
{
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    struct Case {
        const char* what;
        const char* typed;
    };
    const Case cases[] = {
        {"no nick matches", "hi xy"},
        {"caret after a blank", "hi "},
        {"a prefix character alone", "@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_test_beeps = 0;
        EXPECT_EQ(tab(channel, c.typed), c.typed);
        EXPECT_EQ(input_test_beeps, 1);
    }
}

TEST_F(TabCompleteTest, ChannelNamesUseTheConnectionChanTypes)
{
    conn->chan_types = "#!";
    ASSERT_TRUE(input_test_open("#zeta", kWinChannel, 0, conn));
    ASSERT_TRUE(input_test_open("!plus", kWinChannel, 0, conn));
    static const char* folder[] = {"#alpha", "#Zebra"};
    tabcomp_folder_channels_hook = []() {
        StringNode* head = nullptr;
        for (const char* f : folder)
            head = strlist_append(head, f, 0);
        return head;
    };
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    struct Step {
        const char* what;
        WindowRecord* rec;
        bool fresh;
        const char* typed;
        const char* expect;
    };
    const Step steps[] = {
        {"status: sorted, first", status, true, "/join #z", "/join #Zebra"},
        {"status: next", status, false, nullptr, "/join #zeta"},
        {"status: wraps", status, false, nullptr, "/join #Zebra"},
        {"a channel type of the server", status, true, "/join !p", "/join !plus"},
        {"a channel window puts its own name first", channel, true, "/part #", "/part #kest"},
        {"a channel window: own name", channel, true, "#k", "#kest"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::string got = s.fresh ? tab(s.rec, s.typed) : tab_again(s.rec);
        EXPECT_EQ(got, s.expect);
    }
    // "&" is no channel type on this connection: no channel completion.
    input_test_beeps = 0;
    EXPECT_EQ(tab(channel, "&z"), "&z");
}

// A channel word typed with a Turkish capital finds the channel written
// with the small letter (and back), and the presses that follow go on
// through the same word's channels instead of starting over at the one just
// shown. A word typed with either i finds both.
TEST_F(TabCompleteTest, ChannelNamesMatchTurkishLettersWhateverTheirCase)
{
    ASSERT_TRUE(input_test_open("#çay", kWinChannel, 0, conn));
    ASSERT_TRUE(input_test_open("#Çorba", kWinChannel, 0, conn));
    ASSERT_TRUE(input_test_open("#şeker", kWinChannel, 0, conn));
    ASSERT_TRUE(input_test_open("#ırmak", kWinChannel, 0, conn));
    tabcomp_folder_channels_hook = []() { return strlist_append(nullptr, "#İstanbul", 0); };
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    tab_steps(status, {
        {"capital finds both, in the alphabet's order", true, "/join #Ç", "/join #çay"},
        {"the next press goes on", false, nullptr, "/join #Çorba"},
        {"and wraps", false, nullptr, "/join #çay"},
        {"small finds capital", true, "/join #ço", "/join #Çorba"},
        {"ş and Ş", true, "/join #ŞE", "/join #şeker"},
        {"dotted capital İ and i", true, "/join #is", "/join #İstanbul"},
        {"dotless ı and I", true, "/join #IR", "/join #ırmak"},
        {"dotless ı finds the dotted capital", true, "/join #ıs", "/join #İstanbul"},
    });
    // A word no channel begins keeps the box as it is.
    EXPECT_EQ(tab(status, "/join #Ö"), "/join #Ö");
}

// Nicks with Turkish letters complete from a word typed in either case, in
// the channel's list, the message window and a query alike.
TEST_F(TabCompleteTest, NicksMatchTurkishLettersWhateverTheirCase)
{
    for (const char* nick : {"Şükrü1", "şahin", "Özgür", "İsmail", "ırmak", "alice"})
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    // List order (case ignored, the Turkish letters in their places):
    // alice, ırmak, İsmail, Özgür, şahin, Şükrü1.
    tab_steps(channel, {
        {"small ş finds both", true, "selam ş", "selam şahin"},
        {"the next press goes on", false, nullptr, "selam Şükrü1"},
        {"and wraps", false, nullptr, "selam şahin"},
        {"capital Ş finds the small", true, "ŞA", "şahin"},
        {"small ö finds the capital", true, "öz", "Özgür"},
        {"i finds the dotted capital", true, "is", "İsmail"},
        {"capital I finds the dotless", true, "IR", "ırmak"},
        {"ASCII still folds", true, "AL", "alice"},
        // A wildcard pattern takes the Turkish letters in either case too,
        // and the next press goes on from the nick it gave.
        {"a wildcard finds the small letters", true, "*ÜKR*", "Şükrü1"},
        {"capital I in a wildcard finds the dotless", true, "*IRM*", "ırmak"},
        {"a wildcard cycles", true, "*Ş*", "şahin"},
        {"to the next", false, nullptr, "Şükrü1"},
        {"and round", false, nullptr, "şahin"},
    });
    EXPECT_EQ(tab(channel, "ğ"), "ğ");

    WindowRecord* messages = input_test_open("Messages", kWinQuery, kQueryMessages, conn);
    ASSERT_TRUE(messages);
    tab_nicks_add("Çağla", 1, conn);
    EXPECT_EQ(tab(messages, "/msg ça"), "/msg Çağla");
    WindowRecord* query = input_test_open("Ümit", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    EXPECT_EQ(tab(query, "hey ü"), "hey Ümit");
}

TEST_F(TabCompleteTest, QueryPartnerAndMessageWindow)
{
    WindowRecord* query = input_test_open("Bobby", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    EXPECT_EQ(tab(query, "hey bo"), "hey Bobby");
    input_test_beeps = 0;
    EXPECT_EQ(tab(query, "hey zz"), "hey zz");

    WindowRecord* messages = input_test_open("Messages", kWinQuery, kQueryMessages, conn);
    ASSERT_TRUE(messages);
    tab_nicks_add("carla", 1, conn);
    tab_nicks_add("cedric", 1, conn);
    EXPECT_EQ(tab(messages, "/msg ce"), "/msg cedric");
}

TEST_F(TabCompleteTest, EmptyBoxCyclesConversationNicks)
{
    for (const char* n : {"ann", "ben", "cat"})
        tab_nicks_add(n, 1, conn);
    const char* expect[] = {"/msg cat ", "/msg ben ", "/msg ann ", "", "/msg cat "};
    tabcomp_set_text(channel, 0, "", 0);
    tabcomp_reset(conn);
    for (const char* e : expect) {
        SCOPED_TRACE(e);
        tabcomp_complete(channel, 0);
        EXPECT_EQ(edit_get_text(channel->editbox), e);
    }

    // In the message window the wrap leaves "/msg ".
    WindowRecord* messages = input_test_open("Messages", kWinQuery, kQueryMessages, conn);
    ASSERT_TRUE(messages);
    tabcomp_set_text(messages, 0, "", 0);
    tabcomp_reset(conn);
    for (int i = 0; i < 4; ++i)
        tabcomp_complete(messages, 0);
    EXPECT_EQ(edit_get_text(messages->editbox), "/msg ");
}

TEST_F(TabCompleteTest, ConversationListsAddRenameRemove)
{
    conn->server_name = "irc.example.net";
    tab_nicks_add("ann", 1, conn);
    tab_nicks_add("server.name", 1, conn);
    tab_nicks_add("irc.example.net", 1, conn);
    tab_nicks_add("", 1, conn);
    tab_nicks_add("bob", 1, conn);
    tab_nicks_add("ANN", 1, conn);  // moves to the newest place
    tab_nicks_add("zed", 3, conn);  // no such list
    TabState* s = tabcomp_state(conn);
    ASSERT_TRUE(s);
    std::vector<std::string> names;
    for (StringNode* n = s->list1; n; n = n->next)
        names.push_back(n->text);
    EXPECT_EQ(names, (std::vector<std::string>{"bob", "ANN"}));

    for (int i = 0; i < 25; ++i)
        tab_nicks_add("n" + std::to_string(i), 2, conn);
    EXPECT_EQ(strlist_count(s->list2), 20);
    EXPECT_EQ(s->list2->text, "n5");

    tab_nicks_rename("bob", "robert", conn);
    EXPECT_EQ(s->list1->text, "robert");
    std::string robert = "ROBERT";
    EXPECT_EQ(tab_nicks_remove(channel, &robert, conn), 1);
    EXPECT_EQ(strlist_count(s->list1), 1);

    // Ctrl+D on a "/msg <nick> " line made by cycling removes that nick.
    tabcomp_set_text(channel, 0, "", 0);
    tabcomp_reset(conn);
    tabcomp_complete(channel, 0);
    EXPECT_EQ(edit_get_text(channel->editbox), "/msg ANN ");
    EXPECT_EQ(tab_nicks_remove(channel, nullptr, conn), 1);
    EXPECT_EQ(edit_get_text(channel->editbox), "");
    EXPECT_EQ(s->list1, nullptr);
    // Typed text without a cycle: refused.
    tabcomp_set_text(channel, 0, "typed", 5);
    EXPECT_EQ(tab_nicks_remove(channel, nullptr, conn), 0);
}

TEST(TabCompleteText, MsgLineAndWantsTab)
{
    struct Case {
        const char* text;
        int is_msg;
    };
    const Case cases[] = {
        {"/msg ", 1},       {"/MSG    ", 1},     {"/msg bob ", 1},  {"/msg bob   ", 1},
        {"/msg bob", 0},    {"/msg bob hi", 0},  {"/msg $me ", 0},  {"/msg %v ", 0},
        {"/msgx", 0},       {"hello", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tabcomp_is_msg_line(c.text), c.is_msg);
    }
}

TEST_F(TabCompleteTest, WantsTabByTheCharacterBeforeTheCaret)
{
    struct Case {
        const char* text;
        int caret;
        int wants;
    };
    const Case cases[] = {
        {"", 0, 0}, {"/msg bob", 8, 1}, {"hello", 5, 1}, {"hello ", 6, 0},
        {"a b", 2, 0}, {"ab", 0, 1}, {" ab", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tabcomp_set_text(channel, 0, c.text, c.caret);
        EXPECT_EQ(tabcomp_wants_tab(channel, 0), c.wants);
    }
}

}  // namespace
