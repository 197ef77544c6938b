// The auto-op, auto-voice and protect lists (matching, edits, and their use
// on JOIN, KICK and MODE), the USERHOST requests answered by 302 replies, and
// the user-level entries of the users file.
#include "messages_fixture.h"
#include "program/subsystems.h"

#include "core/main_settings.h"
#include "core/string_list.h"
#include "irc/dispatch/automode.h"
#include "irc/dispatch/membership.h"
#include "irc/link/close.h"
#include "irc/link/local_address.h"
#include "irc/link/lookups.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ban_lists.h"
#include "irc/lists/user_lists.h"
#include "irc/lists/ignore_list.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/query_replies.h"
#include "irc/numerics/replies.h"
#include "irc/services/finger.h"
#include "script/eval/conditions.h"
#include "script/events/remote_files.h"
#include "support/test_support.h"
#include "script/exec/script_text.h"

#include <algorithm>

namespace chat_test {
namespace {

// What the print path stored: "[text]" when a separator followed it.
std::vector<std::string> printed;
// Counts how often irc_nick_colours_stale fired since SetUp set it to zero; the aop edit test
// expects at least one firing after its edits.
int recolours = 0;   // the nick colours were told to follow a list change

// Copies each node's text from head along the next pointers, so a list can be compared with
// EXPECT_EQ against a vector; a null head gives an empty vector.
std::vector<std::string> texts(const StringNode* head)
{
    std::vector<std::string> out;
    for (const StringNode* n = head; n; n = n->next) out.push_back(n->text);
    return out;
}

// Each test starts with the three user lists empty, the membership and user-list handlers wired so
// fed JOIN, KICK, MODE and 302 lines reach the lists, and listeners on printed lines and on
// nick-colour staleness; TearDown frees what the test left and puts back the saved lists.
class UserLists : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        // Saves the head of each of the three lists userlist_head gives for kinds 0 to 2 and
        // empties it, so set_list and the edits work on lists of their own; TearDown restores
        // these heads.
        for (int k = 0; k < 3; ++k) {
            saved_lists[k] = *userlist_head(k);
            *userlist_head(k) = nullptr;
        }
        // The handlers are installed and then wired to the program, so a 302 reply or a JOIN fed
        // through the fixture reaches the list code.
        irc_membership_install();
        app_wire_irc_membership();
        irc_user_lists_install();
        app_wire_irc_user_lists();
        // Keeps only stored first parts; when a separator follows, the last kept text is wrapped
        // in brackets once (the rfind check skips texts that already start with '['), which is why
        // edit messages are expected as "[* ...]" while request failures appear without brackets.
        line_printed.add_once(printed_listener_, 0, [](const LinePrinted& l) {
            // Other events and continuation parts of a line are not recorded.
            if (l.event != kPrintStored || !l.first_part) return;
            if (!l.separator) printed.emplace_back(l.text);
            else if (!printed.empty() && printed.back().rfind('[', 0) != 0) printed.back() = "[" + printed.back() + "]";
        });
        // Each firing is counted, so a test can tell that a list change asked the nick colours to
        // follow.
        irc_nick_colours_stale.add_once(recolour_listener_, 0, [] { ++recolours; });
        printed.clear();
        // The ignore list is emptied and then pruned, so countdowns of timed ignores from earlier
        // tests are dropped along with their entries.
        strlist_free(&main_settings.ignore_list);
        ignore_prune_timed();
        recolours = 0;
        // Entries tagged "Net" apply on this connection and entries tagged "Other" do not, as the
        // matching and JOIN tests expect.
        conn->network = "Net";
        conn->connected = 1;
        // The op and voice bits are looked up from the connection's prefix table by their '@' and
        // '+' characters rather than taken as fixed numbers.
        op = nicklist_prefix_bit(conn, '@');
        voice = nicklist_prefix_bit(conn, '+');
        // Emptied so sent() shows only what the test body itself makes the connection send.
        wire.clear();
    }
    void TearDown() override
    {
        // Pending USERHOST requests are released while the connection still exists, before
        // ChatTest::TearDown runs.
        userhost_requests_free(conn);
        line_printed.drop(printed_listener_);
        irc_nick_colours_stale.drop(recolour_listener_);
        // Ends any finger query a test started through a userhost reply.
        finger_close(std::string());
        strlist_free(&main_settings.ignore_list);
        ignore_prune_timed();
        conn->connected = 0;
        conn->socket = -1;
        ChatTest::TearDown();
        // Frees whatever the test left in each list before restoring the saved head, so the test's
        // nodes are not lost and the program's lists come back intact.
        for (int k = 0; k < 3; ++k) {
            strlist_free(userlist_head(k));
            *userlist_head(k) = saved_lists[k];
        }
        irc_user_lists_uninstall();
    }
    // Replaces the list of that kind with the given entries in the same order; strlist_append
    // returns the head, which is stored back each time, and an empty vector leaves the list empty.
    void set_list(int kind, const std::vector<std::string>& entries)
    {
        strlist_free(userlist_head(kind));
        for (const std::string& e : entries) *userlist_head(kind) = strlist_append(*userlist_head(kind), e.c_str(), 0);
    }
    // Queues a USERHOST request on the fixture's connection for the channel window; the tests show
    // it returns 1 when the request is taken and USERHOST sent, 0 when refused. Defaults give no
    // text, no channel, no time and action 1, which the ban cases use as the kick flag.
    int ask(const std::string& nick, int purpose, int mask_type, const std::string& text1 = "",
            const std::string& channel = "", int seconds = 0, int action = 1)
    {
        return irc_userhost_request_on(conn, nick, text1, "", channel, mask_type, seconds, chan->hwnd.get(), action,
                                       purpose, 0, 1);
    }
    std::vector<std::string> status_lines() { return lines(status()); }
    int printed_listener_ = 0;
    int recolour_listener_ = 0;

    // Holds the three list heads taken away in SetUp until TearDown puts them back.
    StringNode* saved_lists[3] = {};
    // Nick-list bits for '@' and '+' as the connection's prefix table gives them, filled in SetUp.
    int op = 0, voice = 0;
};

// ---- Entries and matching ----

TEST(UserListEntry, SplitNetworkCutsOnlyAQuotedLastField)
{
    // A text, the network expected back and the text expected to be left behind.
    struct Case {
        const char* text;
        const char* network;
        const char* left;
    } cases[] = {
        {"*!*@h,#a,\"Net\"", "Net", "*!*@h,#a"},
        {"*!*@h,  \"Two Words\"", "Two", "*!*@h"},
        {"*!*@h,#a", "", "*!*@h,#a"},
        {"*!*@h", "", "*!*@h"},
        {"*!*@h,#a,Net\"", "", "*!*@h,#a,Net\""},
    };
    // The network comes from the last comma field only when it is quoted: "*!*@h,#a,\"Net\"" gives
    // "Net" and leaves "*!*@h,#a"; a quoted field with a space gives its first word ("Two") while
    // the whole field is cut; a field with only a closing quote is left as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(userlist_split_network(text), c.network);
        EXPECT_EQ(text, c.left);
    }
    // A 5000-character network comes back cut to 304 characters, yet the whole field with its
    // comma is still removed, leaving "m".
    std::string huge = "m,\"" + std::string(5000, 'n') + "\"";
    EXPECT_EQ(userlist_split_network(huge).size(), 304u);
    EXPECT_EQ(huge, "m");
}

// From the cases: a lookup of "*" applies to any entry, networks compare without case, an entry of
// another network does not apply, and an entry without a network applies unless a network was
// named explicitly.
TEST(UserListEntry, NetworkRule)
{
    struct Case {
        const char* entry;
        const char* lookup;
        bool explicit_net;
        bool applies;
    } cases[] = {
        {"", "*", true, true},       {"Other", "*", false, true}, {"net", "NET", true, true},
        {"Other", "Net", false, false}, {"", "Net", false, true},  {"", "Net", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + "/" + c.lookup);
        EXPECT_EQ(userlist_network_applies(c.entry, c.lookup, c.explicit_net), c.applies);
    }
}

TEST_F(UserLists, AopMatchFiltersByNetworkAndChannelAndTheFirstMaskDecides)
{
    // Order matters: the first mask that matches decides, so "*!*@a.host,#a,#B" hides the wider
    // "*!*@*.host" for a.host on other channels.
    set_list(kUserListAop, {"*!*@other.net,\"Other\"", "*!*@a.host,#a,#B", "*!*@*.host", "bob!*@*,\"Net\""});
    // Channel and network go in as pointers; null means none given, and a null network means the
    // connection's own ("Net").
    const std::string a = "#a", b = "#b", c = "#c", other = "Other";
    struct Case {
        const char* address;
        const std::string* channel;
        const std::string* network;
        const char* entry;   // null: no match
    } cases[] = {
        {"x!u@a.host", &a, nullptr, "*!*@a.host,#a,#B"},
        {"x!u@A.HOST", &b, nullptr, "*!*@a.host,#a,#B"},
        // The first mask that matches decides: its channels do not hold #c.
        {"x!u@a.host", &c, nullptr, nullptr},
        {"x!u@a.host", nullptr, nullptr, "*!*@a.host,#a,#B"},
        {"x!u@b.host", &c, nullptr, "*!*@*.host"},
        // An entry of another network does not apply on ours...
        {"x!u@other.net", nullptr, nullptr, nullptr},
        // ...but does when that network is asked for; entries without one then do not.
        {"x!u@other.net", nullptr, &other, "*!*@other.net,\"Other\""},
        {"x!u@b.host", nullptr, &other, nullptr},
        {"bob!u@nowhere", &c, nullptr, "bob!*@*,\"Net\""},
        {"", nullptr, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.address) + (k.channel ? " " + *k.channel : ""));
        // Returns the deciding list node or null; with a null channel the entry's channel list is
        // not checked.
        StringNode* e = userlist_aop_match(k.address, k.channel, k.network, conn);
        if (!k.entry) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text, k.entry);
        }
    }
    // The voice list is empty, so an address the op list would accept still finds nothing: each
    // list is searched on its own.
    EXPECT_EQ(userlist_avoice_match("x!u@a.host", nullptr, nullptr, conn), nullptr);
}

TEST_F(UserLists, ProtectMatchesANickOrItsAddressFromTheAddressList)
{
    // A bare nick like "Friend" is matched against the nick itself without case, while masks need
    // the nick's address from the address list.
    set_list(kUserListProtect, {"Friend", "*!*@safe.host,#c", "*!*@x.host,\"Other\""});
    const std::string nick_a = "a", addr_a = "u@safe.host", nick_x = "xn", addr_x = "u@x.host";
    // Only "a" and "xn" get addresses, so "b" cannot be matched by its address.
    ial_update(&nick_a, &addr_a, 0, conn);
    ial_update(&nick_x, &addr_x, 0, conn);
    const std::string c = "#c", d = "#d";
    struct Case {
        const char* nick;
        const std::string* channel;
        bool hit;
    } cases[] = {
        {"friend", &d, true},   // a plain nick, any channel
        {"a", &c, true},        // by its address
        {"a", &d, false},       // ...not on another channel
        {"b", &c, false},       // its address is not known
        {"xn", nullptr, false}, // another network's entry
        {"", nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nick);
        // A null network means the connection's, so the "Other" entry for xn never applies here.
        EXPECT_EQ(userlist_protect_match(k.nick, k.channel, nullptr, conn) != nullptr, k.hit);
    }
    // With the address given the list is not asked.
    EXPECT_NE(userlist_protect_match_address("b", "b!u@safe.host", &c, nullptr, conn), nullptr);
}

// ---- Edits ----

TEST_F(UserLists, AopEditsAddUpdateShortenAndRemoveWithTheirTexts)
{
    // Action 1 adds or updates, 2 removes and 0 toggles (bob is removed, then added back); the
    // result is 1 for added or updated, 2 for removed and 0 for nothing done. A bare word with a
    // dot becomes *!*@word, a bare nick nick!*@*.
    struct Step {
        int action;
        const char* mask;
        const char* channels;   // null: none given
        int result;
        const char* message;
        std::vector<std::string> list;
    } steps[] = {
        {1, "bob", nullptr, 1, "[* bob!*@* Oto-op Listesine Eklendi]", {"bob!*@*"}},
        {1, "host.example", "#a", 1, "[* *!*@host.example Oto-op Listesine Eklendi]",
         {"bob!*@*", "*!*@host.example,#a"}},
        {1, "*!*@HOST.example", "#A,#b", 1, "[* *!*@HOST.example Kanalı için Oto-op Güncelleniyor]",
         {"bob!*@*", "*!*@HOST.example,#a,#b"}},
        {1, "bob", nullptr, 1, "[* bob!*@* İçin Oto-oplar Güncelleniyor]", {"*!*@HOST.example,#a,#b", "bob!*@*"}},
        {2, "*!*@host.example", "#a", 2, "[* *!*@host.example Kanalı için Oto-op Güncelleniyor]",
         {"bob!*@*", "*!*@host.example,#b"}},
        {2, "*!*@host.example", "#b", 2, "[* *!*@host.example Otoo-op Listesinden Çıkarıldı]", {"bob!*@*"}},
        {2, "nobody", nullptr, 0, "[* nobody!*@* Oto-op Listesinde Yok]", {"bob!*@*"}},
        {0, "bob", nullptr, 2, "[* bob!*@* Otoo-op Listesinden Çıkarıldı]", {}},
        {0, "bob", nullptr, 1, "[* bob!*@* Oto-op Listesine Eklendi]", {"bob!*@*"}},
        {1, " , ", nullptr, 0, nullptr, {"bob!*@*"}},
    };
    // Each step starts with no printed lines, so exactly that step's message is compared. The
    // third step shows an existing entry is found without case: it takes the new mask's case,
    // while "#A" is taken as the "#a" already listed and only "#b" is added; adding bob again
    // moves its entry to the end.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.mask) + " " + std::to_string(s.action));
        printed.clear();
        const std::string channels = s.channels ? s.channels : "";
        // The argument after the channels chooses whether a message is printed: the protect test
        // passes 0 for its second edit and sees only the first message.
        EXPECT_EQ(userlist_aop_edit(chan->hwnd.get(), s.action, s.mask, s.channels ? &channels : nullptr, 1, conn),
                  s.result);
        if (s.message) {
            EXPECT_EQ(printed, std::vector<std::string>{s.message});
        } else {
            EXPECT_TRUE(printed.empty());
        }
        EXPECT_EQ(texts(main_settings.aop_list), s.list);
    }
    // Adding to the op list turns auto-op on, and the edits asked the nick colours to follow.
    EXPECT_EQ(opt(OPT_AUTO_OP_ENABLED), 1);
    EXPECT_GT(recolours, 0);
}

TEST_F(UserLists, EachListCompletesItsMaskItsOwnWayAndKeepsOtherEntries)
{
    printed.clear();
    // The protect list keeps a bare nick as written ("Guard"), while "guard@h" becomes
    // "*!guard@h".
    EXPECT_EQ(userlist_protect_edit(nullptr, 1, "Guard", nullptr, 1, conn), 1);
    EXPECT_EQ(userlist_protect_edit(nullptr, 1, "guard@h", nullptr, 0, conn), 1);
    EXPECT_EQ(texts(main_settings.protect_list), (std::vector<std::string>{"Guard", "*!guard@h"}));
    EXPECT_EQ(printed, std::vector<std::string>{"[* Guard Koruma Listesine Eklendi]"});
    EXPECT_EQ(opt(OPT_PROTECT_ENABLED), 1);

    // The channels argument may carry only a network field, giving an entry of every channel
    // tagged with that network.
    const std::string net = ",\"Net\"";
    EXPECT_EQ(userlist_avoice_edit(nullptr, 1, "v.example", &net, 0, conn), 1);
    // A full nick!user@host mask is stored as given.
    EXPECT_EQ(userlist_avoice_edit(nullptr, 1, "nick!user@full.host", nullptr, 0, conn), 1);
    EXPECT_EQ(texts(main_settings.avoice_list),
              (std::vector<std::string>{"*!*@v.example,\"Net\"", "nick!user@full.host"}));
    EXPECT_EQ(opt(OPT_AUTO_VOICE_ENABLED), 1);

    // A wider mask already listed is another entry, not this one: adding or
    // removing a narrower mask leaves it alone.
    set_list(kUserListAop, {"*!*@*"});
    // "*!*@*" is only compared as text, so "bob!*@*" is appended as a new entry and removing
    // "amy!*@*" returns 0 without touching the wider one.
    EXPECT_EQ(userlist_aop_edit(nullptr, 1, "bob!*@*", nullptr, 0, conn), 1);
    EXPECT_EQ(texts(main_settings.aop_list), (std::vector<std::string>{"*!*@*", "bob!*@*"}));
    EXPECT_EQ(userlist_aop_edit(nullptr, 2, "amy!*@*", nullptr, 0, conn), 0);
    EXPECT_EQ(texts(main_settings.aop_list), (std::vector<std::string>{"*!*@*", "bob!*@*"}));

    // Giving channels to an entry of every channel keeps its network.
    set_list(kUserListAop, {"*!*@n.host,\"Net\""});
    const std::string chans = "#x";
    // The new channels go in before the network field, giving "*!*@n.host,#x,\"Net\"".
    EXPECT_EQ(userlist_aop_edit(nullptr, 1, "*!*@n.host", &chans, 0, conn), 1);
    EXPECT_EQ(texts(main_settings.aop_list), std::vector<std::string>{"*!*@n.host,#x,\"Net\""});
}

// ---- On the channel ----

TEST_F(UserLists, JoinOfAListedUserGivesOpOrVoiceWhenWeMay)
{
    // own_bits -1 stands for the op bit and -2 for the voice bit, any other value is used as
    // given; queued is the number of delayed mode entries expected.
    struct Case {
        const char* name;
        int aop_on, avoice_on, delay;
        int own_bits;
        std::vector<std::string> aop, avoice;
        std::vector<std::string> sent;
        std::size_t queued;
    } cases[] = {
        {"not op", 1, 0, 0, 1, {"*!*@h.example"}, {}, {}, 0},
        {"op", 1, 0, 0, -1, {"*!*@h.example"}, {}, {"MODE #c +o bob\n"}, 0},
        {"op delayed", 1, 0, 1, -1, {"*!*@h.example"}, {}, {}, 1},
        {"aop off", 0, 0, 0, -1, {"*!*@h.example"}, {}, {}, 0},
        {"other channel", 1, 0, 0, -1, {"*!*@h.example,#x"}, {}, {}, 0},
        {"other network", 1, 0, 0, -1, {"*!*@h.example,\"Other\""}, {}, {}, 0},
        {"voice as voice", 0, 1, 0, -2, {}, {"bob!*@*"}, {"MODE #c +v bob\n"}, 0},
        {"op list first", 1, 1, 0, -1, {"bob!*@*"}, {"bob!*@*"}, {"MODE #c +o bob\n"}, 0},
        {"voice when not in op list", 1, 1, 0, -1, {"amy!*@*"}, {"bob!*@*"}, {"MODE #c +v bob\n"}, 0},
        {"voice without rank", 0, 1, 0, 1, {}, {"bob!*@*"}, {}, 0},
    };
    // Each case sets the options and lists, re-adds our own nick with its bits, empties the
    // delayed modes and the wire, then feeds bob's JOIN; bob is removed at the end so the next
    // JOIN is a new one.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        opt_set(OPT_AUTO_OP_ENABLED, k.aop_on);
        opt_set(OPT_AUTO_VOICE_ENABLED, k.avoice_on);
        opt_set(OPT_AUTO_OP_DELAY, k.delay);
        set_list(kUserListAop, k.aop);
        set_list(kUserListAvoice, k.avoice);
        nicklist_update("me", chan, kNickRemove, 0);
        nicklist_update("me", chan, kNickAddOrChange, k.own_bits == -1 ? op : k.own_bits == -2 ? voice : 1);
        // Drops the delayed entries an earlier case queued, so each case's count is its own.
        conn->state_slots.reset(automode_slot);
        wire.clear();
        feed(":bob!u@h.example JOIN :#c");
        // Results per case: the op list is tried before the voice list, +o needs our op rank and
        // +v is sent even with only voice; with a delay set nothing goes out and one entry "#c
        // bob" waits.
        EXPECT_EQ(sent(), k.sent);
        EXPECT_EQ(automode_entries(conn).size(), k.queued);
        if (k.queued) {
            EXPECT_EQ(automode_entries(conn)[0].text, "#c bob");
        }
        nicklist_update("bob", chan, kNickRemove, 0);
    }
}

TEST_F(UserLists, ProtectedUsersAreAvengedOnKickAndDeop)
{
    // The protected nick and the address "kick by address" relies on, recorded again before each
    // feed.
    const std::string a = "a", addr = "u@safe.host";
    struct Case {
        const char* name;
        int protect_on;
        bool we_op;
        const char* line;
        std::vector<std::string> entries;
        const char* sent;   // null: nothing
    } cases[] = {
        {"kick", 1, true, ":b!x@y KICK #c a :bye", {"a"}, "KICK #c b\n"},
        {"kick by address", 1, true, ":b!x@y KICK #c a :bye", {"*!*@safe.host,#c"}, "KICK #c b\n"},
        {"protect off", 0, true, ":b!x@y KICK #c a :bye", {"a"}, nullptr},
        {"not op", 1, false, ":b!x@y KICK #c a :bye", {"a"}, nullptr},
        {"our own kick", 1, true, ":me!x@y KICK #c a :bye", {"a"}, nullptr},
        {"other channel", 1, true, ":b!x@y KICK #c a :bye", {"a,#x"}, nullptr},
        {"not listed", 1, true, ":b!x@y KICK #c a :bye", {"zed"}, nullptr},
        {"deop", 1, true, ":b!x@y MODE #c -o a", {"a"}, "MODE #c -o b\n"},
        {"deop, not op", 1, false, ":b!x@y MODE #c -o a", {"a"}, nullptr},
    };
    // Each case makes "a" an op, sets our own bits and feeds the line; a protected user kicked or
    // deopped by b is answered with KICK b or MODE -o b, and nothing is sent when protection is
    // off, we are not op, we made the kick, the entry names another channel or "a" is not listed.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        opt_set(OPT_PROTECT_ENABLED, k.protect_on);
        set_list(kUserListProtect, k.entries);
        nicklist_update("me", chan, kNickRemove, 0);
        nicklist_update("me", chan, kNickAddOrChange, k.we_op ? op : 1);
        nicklist_update("a", chan, kNickRemove, 0);
        nicklist_update("a", chan, kNickAddOrChange, op);
        ial_update(&a, &addr, 0, conn);
        wire.clear();
        feed(k.line);
        std::vector<std::string> expected;
        if (k.sent) expected.push_back(k.sent);
        EXPECT_EQ(sent(), expected);
    }
}

// A deop of a protected user is answered by the nick we are on now, when
// it holds the operator's rank or one above it.
TEST_F(UserLists, DeopIsAvengedFromTheNickWeAreOnAtOperatorRankOrAbove)
{
    set_list(kUserListProtect, {"a"});
    opt_set(OPT_PROTECT_ENABLED, 1);
    // "me_" is put in the identity slot this test uses for the alternative nick; nick_index then
    // chooses which nick is ours, 0 giving "me" and 1 giving "me_" in the cases below.
    conn->live_identity[3] = "me_";
    // The owner bit must exist in the prefix table, or the owner cases would test nothing.
    const int owner = nicklist_prefix_bit(conn, '~');
    ASSERT_NE(owner, 0);
    struct Case {
        const char* name;
        int nick_index;
        int me_bits;    // bits of "me"
        int alt_bits;   // bits of "me_"
        bool sent;
    } cases[] = {
        {"operator on the alternative nick", 1, 1, op, true},
        {"owner without operator", 0, owner, 1, true},
        {"owner on the alternative nick", 1, 1, owner, true},
        {"voice only", 0, voice, 1, false},
        {"the main nick is someone else's op", 1, op, 1, false},
        {"plain on the main nick", 0, 1, op, false},
    };
    // The rank checked is that of the nick nick_index selects: op or owner there allows the
    // answer, voice does not, and an op on the other nick does not count.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        conn->nick_index = k.nick_index;
        for (const char* n : {"me", "me_", "a"}) nicklist_update(n, chan, kNickRemove, 0);
        nicklist_update("me", chan, kNickAddOrChange, k.me_bits);
        nicklist_update("me_", chan, kNickAddOrChange, k.alt_bits);
        nicklist_update("a", chan, kNickAddOrChange, op);
        wire.clear();
        feed(":b!x@y MODE #c -o a");
        EXPECT_EQ(sent(), k.sent ? std::vector<std::string>{"MODE #c -o b\n"} : std::vector<std::string>{});
    }
}

TEST_F(UserLists, ScriptConditionsAskTheLists)
{
    // The entry limited to #c is asked once with "#nowhere", which has no channel window, and
    // gives no hit.
    set_list(kUserListAop, {"*!*@h.example,#c"});
    set_list(kUserListAvoice, {"bob!*@*"});
    set_list(kUserListProtect, {"Guard"});
    const std::string c = "#c", nowhere = "#nowhere";
    struct Case {
        int list;
        const char* address;
        const std::string* channel;
        int hit;
    } cases[] = {
        {0, "x!u@h.example", &c, 1},   {0, "x!u@h.example", nullptr, 1}, {0, "x!u@other", &c, 0},
        {0, "x!u@h.example", &nowhere, 0},  // no such channel window
        {1, "bob!u@h", nullptr, 1},    {2, "guard", &c, 1},              {2, "guard!u@h", nullptr, 1},
        {2, "other!u@h", nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.list) + " " + k.address);
        // List 0 is the op list, 1 the voice list and 2 the protect list, as the case data show;
        // "Guard" matches the bare nick "guard" and the address "guard!u@h".
        EXPECT_EQ(userlist_condition_match(k.list, k.address, k.channel, conn), k.hit);
    }
}

// ---- USERHOST requests ----

TEST_F(UserLists, RequestIsSentAndItsReplyCompletesTheCommandQuietly)
{
    // Mask type 2 and channel "#c": the request sends USERHOST and counts one awaited reply.
    ASSERT_EQ(ask("bob", kUhAop, 2, "#c"), 1);
    EXPECT_EQ(sent(), std::vector<std::string>{"USERHOST bob\n"});
    EXPECT_EQ(query_reply_state(conn)->userhost_pending, 1);
    WindowRecord* st = status();
    clear(st);
    // The reply nick differs in case and carries the '*' of the 302 format, yet it still serves
    // the request for "bob".
    feed(":srv 302 me :BOB*=+bob@h.example");
    // Masked by type 2: the host alone.
    EXPECT_EQ(texts(main_settings.aop_list), std::vector<std::string>{"*!*@h.example,#c"});
    EXPECT_EQ(printed, std::vector<std::string>{"[* *!*@h.example Oto-op Listesine Eklendi]"});
    EXPECT_EQ(userhost_request_count(conn), 0);
    EXPECT_EQ(query_reply_state(conn)->userhost_pending, 0);
    // The reply is consumed: only the edit message appears, nothing in the status window.
    EXPECT_TRUE(lines(st).empty());   // the reply itself is not shown
}

TEST_F(UserLists, TwoRequestsForOneNickAreServedOldestFirst)
{
    // Two requests for one nick in different case; each 302 serves only the oldest one left.
    ASSERT_EQ(ask("bob", kUhAop, 2), 1);
    ASSERT_EQ(ask("Bob", kUhProtect, 2), 1);
    feed(":srv 302 me :bob=+u@h.example");
    EXPECT_EQ(texts(main_settings.aop_list), std::vector<std::string>{"*!*@h.example"});
    EXPECT_EQ(main_settings.protect_list, nullptr);
    EXPECT_EQ(userhost_request_count(conn), 1);
    feed(":srv 302 me :bob=+u@h.example");
    EXPECT_EQ(texts(main_settings.protect_list), std::vector<std::string>{"*!*@h.example"});
    EXPECT_EQ(userhost_request_count(conn), 0);
}

TEST_F(UserLists, RequestsAreRefusedForBadNicksDeadWindowsAndAFullList)
{
    // Refused: a 256-character nick, one with a space, one with CR LF, and an empty nick.
    EXPECT_EQ(ask(std::string(256, 'n'), kUhBan, 6), 0);
    EXPECT_EQ(ask("two words", kUhBan, 6), 0);
    EXPECT_EQ(ask("evil\r\nQUIT", kUhBan, 6), 0);
    EXPECT_EQ(ask("", kUhBan, 6), 0);
    // Without a window, or with a widget that is no known window, the request is refused before
    // anything is sent.
    EXPECT_EQ(irc_userhost_request("bob", "", "", "", 6, 0, nullptr, 0, kUhBan, 0, 1), 0);
    QWidget loose;
    EXPECT_EQ(irc_userhost_request("bob", "", "", "", 6, 0, &loose, 0, kUhBan, 0, 1), 0);
    EXPECT_TRUE(sent().empty());
    // 255 characters are accepted, so 255 is the longest nick taken.
    EXPECT_EQ(irc_userhost_request(std::string(255, 'n'), "", "", "", 6, 0, chan->hwnd.get(), 0, kUhBan, 0, 1), 1);
    // Starting at 1 because the 255-character request already holds a place; once
    // kUserhostMaxPending are waiting the next is refused.
    for (int i = 1; i < kUserhostMaxPending; ++i) ASSERT_EQ(ask("n" + std::to_string(i), kUhBan, 6), 1);
    EXPECT_EQ(ask("onemore", kUhBan, 6), 0);
    EXPECT_EQ(userhost_request_count(conn), kUserhostMaxPending);
}

TEST_F(UserLists, RepliesWithoutTheNickFailEveryRequestWhenNoneIsAwaited)
{
    // Three requests, so three replies are awaited; the first two empty replies are not the last
    // awaited and are shown in status as usual.
    ASSERT_EQ(ask("ghost", kUhBan, 6, "", "#c"), 1);
    ASSERT_EQ(ask("shade", kUhGuser, 6), 1);
    ASSERT_EQ(ask("spook", kUhFingerHost, 5), 1);
    WindowRecord* st = status();
    clear(st);
    feed(":srv 302 me :");   // two replies still awaited: shown as usual
    feed(":srv 302 me :");
    EXPECT_EQ(lines(st), (std::vector<std::string>{"userhost: Kullanıcı Bulunamadı ", "userhost: Kullanıcı Bulunamadı "}));
    EXPECT_EQ(printed.size(), 2u) << "nothing but the two replies is shown anywhere";
    clear(st);
    printed.clear();
    // This is the last awaited reply and names none of the nicks, so every request left fails with
    // its command's message, and the finger request starts no query.
    feed(":srv 302 me :other=+o@h");
    EXPECT_EQ(printed, (std::vector<std::string>{"* /ban: Kullanıcı Bulunamadı ghost",
                                                 "* /guser: Kullanıcı Bulunamadı shade",
                                                 "* /finger: Kullanıcı Bulunamadı spook"}));
    EXPECT_EQ(finger_running(), 0) << "the finger's target was dropped, no query started";
    EXPECT_EQ(lines(st), printed) << "the reply itself is not shown";
    EXPECT_EQ(userhost_request_count(conn), 0);
    EXPECT_EQ(query_reply_state(conn)->userhost_pending, 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"USERHOST ghost\n", "USERHOST shade\n", "USERHOST spook\n"}));
}

// The last awaited reply fails the requests left over also when it serves
// one: a request nobody answered cannot take the address of a later
// request for the same nick.
TEST_F(UserLists, TheLastAwaitedReplyServesItsNickAndFailsTheRest)
{
    // Two requests, two replies awaited.
    ASSERT_EQ(ask("ghost", kUhBan, 6, "", "#c"), 1);
    ASSERT_EQ(ask("bob", kUhAop, 2), 1);
    WindowRecord* st = status();
    clear(st);
    wire.clear();
    feed(":srv 302 me :");  // ghost: no such nick, one reply still awaited
    printed.clear();
    // The last awaited reply serves bob and also fails ghost, whose ban then sends nothing.
    feed(":srv 302 me :bob=+u@b.example");
    EXPECT_EQ(texts(main_settings.aop_list), std::vector<std::string>{"*!*@b.example"});
    EXPECT_EQ(printed, (std::vector<std::string>{"[* *!*@b.example Oto-op Listesine Eklendi]",
                                                 "* /ban: Kullanıcı Bulunamadı ghost"}));
    EXPECT_EQ(userhost_request_count(conn), 0);
    EXPECT_EQ(query_reply_state(conn)->userhost_pending, 0);
    EXPECT_TRUE(sent().empty());
    // ghost comes later: the new request alone is served, once.
    ASSERT_EQ(ask("ghost", kUhBan, 2, "", "#c"), 1);
    wire.clear();
    feed(":srv 302 me :ghost=+g@g.example");
    EXPECT_EQ(sent(), std::vector<std::string>{"MODE #c +b *!*@g.example\n"});
    EXPECT_EQ(userhost_request_count(conn), 0);
}

TEST_F(UserLists, BanRequestsBanKickAndTimeOnlyWhatTheyMay)
{
    struct Case {
        const char* name;
        const char* nick;
        int purpose, type, seconds, kick;
        const char* channel;
        std::vector<std::string> sent;
        int timed;   // seconds of the timed ban afterwards
    } cases[] = {
        {"ban, kick, timed", "a", kUhBan, 2, 30, 1, "#c", {"MODE #c +b *!*@h.example\n", "KICK #c a :go\n"}, 30},
        {"not on the channel", "zed", kUhBan, 2, 0, 1, "#c", {"MODE #c +b *!*@h.example\n"}, 0},
        {"seconds 0", "b", kUhBan, 7, 0, 0, "#c", {"MODE #c +b b!*@h.example\n"}, 0},
        {"unban", "b", kUhUnban, 2, 0, 0, "#c", {"MODE #c -b *!*@h.example\n"}, 0},
        {"no window", "a", kUhBan, 2, 30, 1, "#gone", {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the timed ban an earlier case set, so each case's count is its own.
        chan_timed_ban_remove("#c", "*!*@h.example", conn);
        // The last argument is the kick flag, and "go" becomes the kick reason. Type 7 gives
        // "b!*@h.example" where type 2 gives "*!*@h.example"; a nick not on the channel is banned
        // but not kicked, and a channel with no window gets nothing.
        ASSERT_EQ(ask(k.nick, k.purpose, k.type, "go", k.channel, k.seconds, k.kick), 1);
        wire.clear();
        feed(std::string(":srv 302 me :") + k.nick + "=+u@h.example");
        EXPECT_EQ(sent(), k.sent);
        EXPECT_EQ(chan_timed_ban_find("#c", "*!*@h.example", conn), k.timed);
    }
}

TEST_F(UserLists, OtherPurposesHandTheAddressOn)
{
    // Four requests wait at once; each reply below serves the oldest for its nick.
    ASSERT_EQ(ask("f1", kUhFingerUserHost, 5), 1);
    ASSERT_EQ(ask("f2", kUhFingerHost, 5), 1);
    ASSERT_EQ(ask("ig", kUhIgnore, 1, "private,ctcp", "", 120, 1), 1);
    ASSERT_EQ(ask("nobody", kUhIgnore, 3), 1);
    // The finger client starts its query with the address (a loopback one:
    // the query is ended before it could get anywhere).
    auto finger_target = [] {
        StringNode* history = finger_history_load();
        const std::string newest = history ? history->text : std::string();
        strlist_free(&history);
        return newest;
    };
    feed(":srv 302 me :f1=+~fred@127.0.0.1");
    EXPECT_EQ(finger_running(), 1);
    EXPECT_EQ(finger_target(), "fred@127.0.0.1");
    // Ends the query before the next reply starts another.
    finger_close(std::string());
    feed(":srv 302 me :f2=-fred@127.0.0.1");
    EXPECT_EQ(finger_running(), 1);
    EXPECT_EQ(finger_target(), "@127.0.0.1");
    finger_close(std::string());
    feed(":srv 302 me :ig*=+x@i.example");
    // The ignore waited for the address: the mask of type 1 goes on the list
    // with its types, for two minutes; the nick the server did not know adds
    // nothing.
    ASSERT_NE(main_settings.ignore_list, nullptr);
    // Exactly one ignore entry exists after the ig reply.
    EXPECT_EQ(main_settings.ignore_list->next, nullptr);
    const std::string ignored = main_settings.ignore_list->text;
    EXPECT_EQ(ignored.rfind("*!*x@i.example,", 0), 0u) << ignored;
    EXPECT_NE(ignored.find("private"), std::string::npos) << ignored;
    EXPECT_NE(ignored.find("ctcp"), std::string::npos) << ignored;
    EXPECT_EQ(ignore_timed_seconds("*!*x@i.example"), 120);

    // Our own address, asked when the welcome named none.
    conn->local_host.clear();
    wire.clear();
    // With no local host known, asking for our own address sends USERHOST for our nick, and the
    // reply's host becomes local_ip_text.
    EXPECT_EQ(conn_learn_local_address(nullptr, 0, 0, conn), 1);
    EXPECT_EQ(sent(), std::vector<std::string>{"USERHOST me\n"});
    feed(":srv 302 me :me=+me@10.1.2.3");
    EXPECT_EQ(conn->local_ip_text, "10.1.2.3");
    // Cancels any lookup the address handling queued, so no DNS work outlives the test.
    dns_cancel_all();
}

// Our own address as the server names it on a link over IPv6: shown as it
// is, and told to scripts; DCC offers, which carry an IPv4 number, still
// find none. A host that only looks like one changes nothing.
TEST_F(UserLists, OurOwnAddressOverIPv6IsShownWhileDccKeepsToIPv4)
{
    TempSettingsDir settings{"kest_local_v6_"};
    const struct {
        const char* what;
        const char* reply;
        const char* address;  // the address text afterwards
        const char* shown;    // the address part of the status line
    } cases[] = {
        {"loopback", ":srv 302 me :me=+me@::1", "::1", "::1"},
        {"a global address, written long", ":srv 302 me :me=+~me@2001:0db8:0000::0007", "2001:db8::7", "2001:db8::7"},
        {"the leading zero some servers add", ":srv 302 me :me=+me@0::1", "::1", "::1"},
        {"two double colons", ":srv 302 me :me=+me@1::2::3", "", "Bilinmeyen"},
        {"colons and letters", ":srv 302 me :me=+me@gg:hh::1", "", "Bilinmeyen"},
        {"in brackets, as some servers write it", ":srv 302 me :me=+~me@[0::1]", "::1", "::1"},
        {"an opening bracket alone", ":srv 302 me :me=+me@[::1", "", "Bilinmeyen"},
        {"empty brackets", ":srv 302 me :me=+me@[]", "", "Bilinmeyen"},
        {"loopback again", ":srv 302 me :me=+me@::1", "::1", "::1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case clears the local address state and asks afresh, so each reply is judged
        // alone.
        conn->local_host.clear();
        conn->local_ip = 0;
        conn->local_ip_text.clear();
        wire.clear();
        ASSERT_EQ(conn_learn_local_address(nullptr, 0, 1, conn), 1);
        ASSERT_EQ(sent(), std::vector<std::string>{"USERHOST me\n"});
        const std::size_t before = status_lines().size();
        feed(c.reply);
        // IPv6 text is written in short form: "2001:0db8:0000::0007" becomes "2001:db8::7", "0::1"
        // and "[0::1]" become "::1"; two double colons, letters beyond hex, a lone bracket or
        // empty brackets leave it empty.
        EXPECT_EQ(conn->local_ip_text, c.address);
        // The numeric IPv4 address stays 0, so DCC offers still find no local address.
        EXPECT_EQ(conn->local_ip, 0u);
        EXPECT_EQ(conn_has_local_ip(conn), 0) << "a DCC offer would carry an IPv6 address";
        const std::vector<std::string> shown = status_lines();
        ASSERT_GT(shown.size(), before);
        // The last status line is the fixed prefix and the unknown-host word followed by the
        // address part in parentheses; invalid replies show the unknown word there too.
        EXPECT_EQ(shown.back(), std::string("Yerel Sunucu: Bilinmeyen (") + c.shown + ")");
        EXPECT_EQ(dns_queue, nullptr) << "nothing to look up";
    }
    // An IPv4 address the server names afterwards is taken as before.
    conn->local_ip_text.clear();
    wire.clear();
    ASSERT_EQ(conn_learn_local_address(nullptr, 0, 0, conn), 1);
    feed(":srv 302 me :me=+me@10.1.2.3");
    EXPECT_EQ(conn->local_ip_text, "10.1.2.3");
    EXPECT_EQ(conn->local_ip, 0x0A010203u);
    dns_cancel_all();
}

TEST_F(UserLists, DnsOfANickLooksUpTheHostTheServerGave)
{
    // Each DNS request for a nick first sends USERHOST to learn its host.
    userlist_dns_request(conn, chan->hwnd.get(), "bob");
    userlist_dns_request(conn, chan->hwnd.get(), "ghost");
    EXPECT_EQ(sent(), (std::vector<std::string>{"USERHOST bob\n", "USERHOST ghost\n"}));
    // bob's reply queues a command lookup of the reply's host with bob as requester.
    feed(":srv 302 me :bob=+u@10.9.8.7");
    ASSERT_NE(dns_queue, nullptr);
    EXPECT_EQ(dns_queue->requester, "bob");
    EXPECT_EQ(dns_queue->query, "10.9.8.7");
    EXPECT_EQ(dns_queue->kind, kDnsCommand);
    dns_cancel_all();
    // No reply for the other: it completes as a nick that was not found,
    // told in the window that asked.
    clear(chan);
    // This empty reply is the last awaited, so ghost's request completes as not found, told in the
    // channel window that asked.
    feed(":srv 302 me :");
    EXPECT_EQ(dns_queue, nullptr);
    const std::vector<std::string> shown = lines(chan);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("ghost"), std::string::npos);
    // Nothing but the lookup's own lines is shown anywhere.
    EXPECT_EQ(printed, (std::vector<std::string>{"* Dns'ye Bakılıyor 10.9.8.7", shown.back()}));
}

TEST_F(UserLists, ALinkResetDropsThePendingRequests)
{
    ASSERT_EQ(ask("bob", kUhAop, 2), 1);
    ASSERT_EQ(ask("fred", kUhFingerUserHost, 5), 1);
    // Firing the link stage with 2 as here drops both requests, the awaited count and the finger
    // request, so the later 302 adds nothing to the op list.
    irc_link_stage.fire(2, conn);
    EXPECT_EQ(userhost_request_count(conn), 0);
    EXPECT_EQ(query_reply_state(conn)->userhost_pending, 0);
    EXPECT_EQ(finger_running(), 0);
    feed(":srv 302 me :bob=+u@h.example");
    EXPECT_EQ(main_settings.aop_list, nullptr);
}

// ---- User levels ----

TEST(UserLevels, ListOperations)
{
    // Op 0 merges, 1 removes, 2 asks for a shared item; the result is 1 when something happened
    // and 0 otherwise. Merging puts numbers first, highest first ("20,10,friend,op"), and drops
    // duplicates without case, Turkish letters included; a leading '=' on the remove side is
    // ignored. Ops 3 and 4 compare numbers: op 3 gives 1 for 5 against 10, op 4 gives 1 for 50
    // against 10 and 0 for a list with no number.
    struct Case {
        const char* a;
        const char* b;
        int op;
        int result;
        const char* out;   // null: not checked
    } cases[] = {
        {"10,friend", "20,op", 0, 1, "20,10,friend,op"},
        {"10,friend", "10,friend", 0, 0, "10,friend"},
        {"friend,5", "5", 0, 1, "5,friend"},
        {"=5,op", "OP,x", 0, 1, "=5,op,x"},
        {"5,5,op", "op", 0, 1, "5,op"},
        {"10,friend,op", "friend,=op", 1, 1, "10"},
        {"10", "20", 1, 0, "10"},
        {"", "20", 1, 1, ""},
        {"a,=b", "c,B", 2, 1, nullptr},
        {"a", "c", 2, 0, nullptr},
        {"5,Çaycı", "çaycı", 2, 1, nullptr},       // /ulist çaycı finds the Çaycı entry
        {"5,Çaycı", "çaydı", 2, 0, nullptr},
        {"5,Çaycı,şoför", "ÇAYCI", 1, 1, "5,şoför"},   // /ruser ÇAYCI nick takes it out
        {"Çaycı", "çaycı,İzci", 0, 1, "Çaycı,İzci"},   // no second copy in another case
        {"5,name", "10", 3, 1, nullptr},
        {"50", "10,name", 3, 0, nullptr},
        {"50", "10", 4, 1, nullptr},
        {"name", "1", 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b + " op " + std::to_string(c.op));
        // Preset so an unchecked case need not care whether the output was written.
        std::string out = "unchanged";
        EXPECT_EQ(userlist_levels_op(c.a, c.b, &out, c.op), c.result);
        if (c.out) {
            EXPECT_EQ(out, c.out);
        }
    }
    // At most 41 items of each list are read.
    std::string many;
    // Sixty items merged with an empty list come out as 41.
    for (int i = 1; i <= 60; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
    std::string out;
    userlist_levels_op(many, "", &out, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), ',') + 1, 41);
}

TEST_F(UserLists, UsersFileEntriesAreAddedMergedAndRemoved)
{
    // A users file loaded as the program loads it.
    TempDir folder("kest_users_");
    ASSERT_TRUE(folder.made());
    {
        std::ofstream out(folder.path + "users.ini");
        out << "[users]\n";
        int n = 0;
        for (const char* l : {"/* old", "1:bob!*@*", "*/", "10,20:bob!*@*", "30:bob!*@x", "40:bobby!*@*"})
            out << "n" << n++ << "=" << l << "\n";
    }
    // Loaded as the users file, so the edits below find it as the program would.
    ScriptFile* loaded = remote_file_load(folder.path + "users.ini", kRemoteUsers, 0, nullptr);
    ASSERT_NE(loaded, nullptr);
    ScriptFile& users_file = *loaded;
    struct Step {
        int remove;   // 0 users_add_levels, 1 users_remove
        const char* nick;
        const char* levels;
        int mode;
        const char* address;
        const char* info;
        int result;
        std::vector<std::string> shown;
        std::vector<std::string> file;
    } steps[] = {
        {0, "ann", "10", 1, "*!*@a.host", "friend", 1, {"* ann (*!*@a.host) Kullanıcı listesine eklendi"},
         {"/* old", "1:bob!*@*", "*/", "10,20:bob!*@*", "30:bob!*@x", "40:bobby!*@*", "10:*!*@a.host friend"}},
        {0, "ann", "20,op", 0, "*!*@A.host", "", 1, {"* ann Nickine Level Eklendi. (*!*@A.host)"},
         {"/* old", "1:bob!*@*", "*/", "10,20:bob!*@*", "30:bob!*@x", "40:bobby!*@*", "20,10,op:*!*@a.host friend"}},
        {0, "ann", "", 2, "*!*@a.host", "pal", 1, {"* ann Nickinin Bilgileri güncellendi"},
         {"/* old", "1:bob!*@*", "*/", "10,20:bob!*@*", "30:bob!*@x", "40:bobby!*@*", "20,10,op:*!*@a.host pal"}},
        {0, "*!*@a.host", "5", 1, "*!*@a.host", "", 1, {"* *!*@a.host Kullanıcı listesine eklendi"},
         {"/* old", "1:bob!*@*", "*/", "10,20:bob!*@*", "30:bob!*@x", "40:bobby!*@*", "5:*!*@a.host pal"}},
        {1, nullptr, "20", 0, "bob!", nullptr, 1, {"* bob!*@* Nicki Level listesinden çıkarıldı"},
         {"/* old", "1:bob!*@*", "*/", "10:bob!*@*", "30:bob!*@x", "40:bobby!*@*", "5:*!*@a.host pal"}},
        {1, nullptr, "", 0, "bob!", nullptr, 2,
         {"* bob!*@* Nicki Kullanıcı listesinden çıkarıldı", "* bob!*@x Nicki Kullanıcı listesinden çıkarıldı"},
         {"/* old", "1:bob!*@*", "*/", "40:bobby!*@*", "5:*!*@a.host pal"}},
        {1, nullptr, "40", 0, "BOBBY!*@*", nullptr, 1, {"* bobby!*@* Nicki Kullanıcı listesinden çıkarıldı"},
         {"/* old", "1:bob!*@*", "*/", "5:*!*@a.host pal"}},
        {1, nullptr, "", 0, "nobody!", nullptr, 0, {"* Kullanıcı listesinde kimse yok"},
         {"/* old", "1:bob!*@*", "*/", "5:*!*@a.host pal"}},
    };
    // Steps: ann added with level 10 and info "friend"; mode 0 adds levels to the entry found
    // without case ("*!*@A.host") and keeps the info; mode 2 changes only the info; mode 1
    // replaces the levels with 5 and keeps "pal". Removing level 20 from "bob!" leaves "10";
    // removing with no level deletes both bob entries (result 2) but not bobby; removing bobby's
    // only level 40 deletes the line.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.address) + " " + s.levels);
        printed.clear();
        const int r = s.remove ? users_remove(s.address, s.levels, nullptr, 1)
                               : users_add_levels(s.nick, s.levels, s.mode, nullptr, s.address, s.info, 1);
        EXPECT_EQ(r, s.result);
        EXPECT_EQ(printed, s.shown);
        EXPECT_EQ(texts(users_file.lines), s.file);
    }
    // The edits mark the file as changed.
    EXPECT_EQ(users_file.modified, 1);
    // The event engine reads the edited file.
    const std::string addr = "u@a.host";
    // The level now read for ann's address is the 5 the fourth step wrote.
    EXPECT_EQ(user_levels_of_address("ann", &addr, nullptr, nullptr, nullptr), 5);
    // No users file: nothing to add.
    remote_file_unload(loaded, 2);
    // With the users file unloaded, adding returns 0.
    EXPECT_EQ(users_add_levels("x", "1", 1, nullptr, "x!*@*", "", 0), 0);
}

TEST_F(UserLists, GuserAndRuserRequestsEditTheUsersFile)
{
    // An empty users file loaded as the program loads it.
    TempDir folder("kest_users_");
    ASSERT_TRUE(folder.made());
    spit(folder.path + "users.ini", "[users]\n");
    ScriptFile* loaded = remote_file_load(folder.path + "users.ini", kRemoteUsers, 0, nullptr);
    ASSERT_NE(loaded, nullptr);
    ScriptFile& users_file = *loaded;
    // A guser request with level "7" and info "a friend" adds a type-2 line when the reply comes;
    // the ruser request below removes it, leaving no lines.
    ASSERT_EQ(irc_userhost_request_on(conn, "bob", "7", "a friend", "", 2, 0, nullptr, 1, kUhGuser, 0, 0), 1);
    feed(":srv 302 me :bob=+u@b.example");
    EXPECT_EQ(texts(users_file.lines), std::vector<std::string>{"7:*!*@b.example a friend"});
    ASSERT_EQ(irc_userhost_request_on(conn, "bob", "", "", "", 2, 0, nullptr, 0, kUhRuser, 0, 0), 1);
    feed(":srv 302 me :bob=+u@b.example");
    EXPECT_EQ(users_file.lines, nullptr);
    remote_file_unload(loaded, 2);
}


// A script that ignores a flood's hosts for a while fills the list with
// thousands of timed entries; each edit must keep the countdowns of the
// entries that stay and drop those of the entries that went, without
// reading the whole list again for every countdown.
TEST_F(UserLists, ThousandsOfTimedIgnoresKeepTheirCountdownsThroughEdits)
{
    // 2001 is 667 times 3, so removing every third entry (0, 3, ..., 1998) takes away 667, and
    // sel3 coming back leaves 2001 - 667 + 1 = 1335 entries.
    constexpr int kCount = 2001;  // a multiple of three
    const std::string types = "private,notice";
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(ignore_edit(nullptr, 1, "sel" + std::to_string(i), &types, 600, 0, conn), 1);
    // Every third entry goes, named in another case; one of them comes back
    // with a new time, and an update without a time keeps the countdown.
    for (int i = 0; i < kCount; i += 3)
        EXPECT_EQ(ignore_edit(nullptr, 2, "SEL" + std::to_string(i), nullptr, 0, 0, conn), 2);
    // sel3 comes back with a new 90-second countdown, and sel4 updated with time 0 keeps its 600
    // seconds.
    EXPECT_EQ(ignore_edit(nullptr, 1, "sel3", &types, 90, 0, conn), 1);
    EXPECT_EQ(ignore_edit(nullptr, 1, "sel4", &types, 0, 0, conn), 1);

    struct Case {
        int n;
        int seconds;
    } cases[] = {{0, 0}, {1, 600}, {2, 600}, {3, 90}, {4, 600}, {kCount - 1, 600}, {kCount - 3, 0}, {1500, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ignore_timed_seconds("sel" + std::to_string(c.n) + "!*@*"), c.seconds) << c.n;
    int entries = 0;
    for (StringNode* n = main_settings.ignore_list; n; n = n->next) ++entries;
    EXPECT_EQ(entries, kCount - kCount / 3 + 1);

    // Emptying the list drops every countdown, and a tick has nothing left.
    strlist_free(&main_settings.ignore_list);
    // Pruning after freeing the list drops every countdown, so no entry remains for a tick to act
    // on.
    ignore_prune_timed();
    EXPECT_EQ(ignore_timed_seconds("sel1!*@*"), 0);
    // A tick with nothing left adds nothing back to the list.
    ignore_tick_timed(0);
    EXPECT_EQ(main_settings.ignore_list, nullptr);
}

}  // namespace
}  // namespace chat_test
