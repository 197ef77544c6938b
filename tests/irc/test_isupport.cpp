// Server capabilities from 005 lines fed through the dispatcher, the
// defaults by server kind, and the prefix rank tests.
#include "model/connection.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/numerics.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


// Each test gets a new connection attached to a TestWire, with server name "s" and new per-link
// state; 005 lines go through the real dispatcher, and the results are read from the connection
// and from irc_state(conn).
class Isupport : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
        wire.clear();
        conn = conn_new(nullptr);
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        conn->server_name = "s";
        irc_state_new_link(conn);
    }
    void TearDown() override
    {
        conn->socket = -1;
        conn_free(conn);
    }
    // Wraps the tokens as a full 005 line, so feed("MODES=40") dispatches ":s 005 me MODES=40 :are
    // supported".
    void feed(const std::string& tokens) { irc_dispatch_line(":s 005 me " + tokens + " :are supported", conn); }
    // The lines sent to the server so far.
    const std::vector<std::string>& sent() { return wire.lines(); }

    TestWire wire;
    Connection* conn = nullptr;
};

TEST_F(Isupport, PrefixTokenGivesCharactersLettersAndBits)
{
    struct Case {
        const char* token;
        const char* chars;
        const char* modes;
        std::vector<int> bits;
    } cases[] = {
        {"PREFIX=(qaohv)~&@%+", "~&@%+", "qaohv", {32, 16, 8, 4, 2}},
        {"PREFIX=(ov)@+", "@+", "ov", {4, 2}},
        {"PREFIX=ov@+", "@%+", "ohv", {8, 4, 2}},        // no parentheses: defaults stay
        {"PREFIX=(o$v)@$+", "@+", "ov", {4, 2}},
        {"PREFIX=(ohv)@+", "@+", "oh", {4, 2}},          // the shorter side counts
        {"PREFIX=(o)@%+", "@", "o", {2}},
        {"PREFIX=(oçv)@!+", "@+", "ov", {4, 2}},        // a letter of two bytes goes with its prefix
        {"PREFIX=(qov)~ş+", "~+", "qv", {4, 2}},
    };
    // Case fields: the PREFIX token, then the prefix characters, the mode letters and the bit of
    // each letter that should result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // A new link state for each case means no PREFIX carries over. The "no parentheses" case
        // depends on this, because it expects the default "@%+" and "ohv".
        irc_state_new_link(conn);
        feed(c.token);
        EXPECT_EQ(conn->nick_prefixes, c.chars);
        EXPECT_EQ(conn->prefix_modes, c.modes);
        // Bits run from high to low with 2 as the lowest. With n letters, letter i gets 2^(n-i):
        // five letters give 32,16,8,4,2 and one letter gives 2.
        for (std::size_t i = 0; i < c.bits.size(); ++i) {
            const char m[2] = {c.modes[i], 0};
            EXPECT_EQ(isupport_mode_bit(m, conn), c.bits[i]);
        }
        // The entry after the last bit is 0 and ends the table.
        EXPECT_EQ(irc_state(conn)->prefix_bits[c.bits.size()], 0);
    }
}

TEST_F(Isupport, HostilePrefixOfThreeHundredCharactersIsClamped)
{
    // Builds 300 letters cycling a to z, paired with printable characters starting at 0x21. Any
    // '$' is swapped for '!'.
    std::string letters, chars;
    for (int i = 0; i < 300; ++i) {
        letters += static_cast<char>('a' + i % 26);
        chars += static_cast<char>(0x21 + i % 90 == '$' ? '!' : 0x21 + i % 90);
    }
    feed("PREFIX=(" + letters + ")" + chars);
    // The list is cut to kMaxPrefixes pairs, and both sides keep equal lengths.
    EXPECT_EQ(static_cast<int>(conn->nick_prefixes.size()), kMaxPrefixes);
    EXPECT_EQ(conn->nick_prefixes.size(), conn->prefix_modes.size());
    const IrcConnState* st = irc_state(conn);
    // Each kept bit must be above 1 and lower than the one before it. Doubling the bits for 300
    // pairs without the cut would overflow an int.
    int prev = 0x7fffffff;
    for (int i = 0; i < kMaxPrefixes; ++i) {
        EXPECT_GT(st->prefix_bits[i], 1);
        EXPECT_LT(st->prefix_bits[i], prev);  // strictly decreasing, no overflow
        prev = st->prefix_bits[i];
    }
    EXPECT_EQ(st->prefix_bits[kMaxPrefixes], 0);
}

TEST_F(Isupport, TokensSetTheirFields)
{
    // The expected results show which values are changed. '@' is dropped from CHANTYPES and the
    // quote from the network name. MODES 40 is cut to 15 and TOPICLEN 5000 to 1024. An empty
    // NOTICE count gives 0, and ELIST is upper-cased. 'e' and 'I' in CHANMODES set has_excepts and
    // has_invex.
    feed("CHANTYPES=#&@ CHANMODES=beI,k,l,imnpst MODES=40 NETWORK=Ex\"am ple TOPICLEN=5000 "
         "TARGMAX=PRIVMSG:4,NOTICE:,WHOIS:1 NAMESX UHNAMES WATCH=128 ELIST=cmt SAFELIST");
    const IrcConnState* st = irc_state(conn);
    EXPECT_EQ(conn->chan_types, "#&");
    EXPECT_EQ(st->chan_modes, "beI,k,l,imnpst");
    EXPECT_EQ(st->has_excepts, 1);
    EXPECT_EQ(st->has_invex, 1);
    EXPECT_EQ(st->modes_per_line, 15);
    EXPECT_EQ(conn->network, "Exam");
    EXPECT_EQ(st->topic_len, 1024);
    EXPECT_EQ(st->privmsg_targets, 4);
    EXPECT_EQ(st->notice_targets, 0);
    EXPECT_EQ(st->whois_targets, 1);
    EXPECT_EQ(st->has_namesx, 1);
    EXPECT_EQ(st->has_uhnames, 1);
    EXPECT_EQ(st->watch_limit, 128);
    EXPECT_EQ(st->elist, "CMT");
    EXPECT_EQ(st->has_safelist, 1);
}

TEST_F(Isupport, NumbersAreClampedAndBareTokensIgnored)
{
    // Each case runs on a new link. An out-of-range, non-numeric or empty value leaves the default
    // 3, 0 and "#&" in place, while "CHANTYPES=#" is taken.
    struct Case {
        const char* token;
        int modes;
        int topic;
        const char* chantypes;
    } cases[] = {
        {"MODES=1", 3, 0, "#&"},
        {"MODES=abc", 3, 0, "#&"},
        {"TOPICLEN=-1", 3, 0, "#&"},
        {"CHANTYPES=", 3, 0, "#&"},
        {"CHANTYPES=#", 3, 0, "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        irc_state_new_link(conn);
        feed(c.token);
        EXPECT_EQ(irc_state(conn)->modes_per_line, c.modes);
        EXPECT_EQ(irc_state(conn)->topic_len, c.topic);
        EXPECT_EQ(conn->chan_types, c.chantypes);
    }
}

TEST_F(Isupport, IrcxAndSplitSendOnce)
{
    // IRCX arrives twice but is sent once, and CAPAB SPLIT follows it. IRCX also switches the
    // prefixes to ".@+" with modes "qov" and adds '%' as a channel type.
    feed("IRCX SPLIT");
    feed("IRCX");
    EXPECT_EQ(sent(), (std::vector<std::string>{"IRCX\n", "CAPAB SPLIT\n"}));
    EXPECT_EQ(conn->nick_prefixes, ".@+");
    EXPECT_EQ(conn->prefix_modes, "qov");
    EXPECT_EQ(conn->chan_types, "#&%");
}

TEST_F(Isupport, NetworkNameKeepsItsLettersWhateverTheirAlphabet)
{
    // The name goes into captions, bar labels, log and list file names: a
    // letter of any alphabet stays a letter (one character, not one "_" per
    // byte), a sign or a broken byte becomes one "_".
    struct Case {
        const char* token;
        const char* network;
    } cases[] = {
        {"NETWORK=A\xC4\x9F\xC4\xB0ki", "A\xC4\x9F\xC4\xB0ki"},
        {"NETWORK=\xC3\x9C\xC3\xA7Net", "\xC3\x9C\xC3\xA7Net"},
        {"NETWORK=\xD0\xA1\xD0\xB5\xD1\x82\xD1\x8C-2.x", "\xD0\xA1\xD0\xB5\xD1\x82\xD1\x8C-2.x"},
        {"NETWORK=a\xE2\x82\xAC" "b", "a_b"},
        {"NETWORK=a\xC4" "b", "a_b"},
        {"NETWORK=a\xC4", "a_"},
        {"NETWORK=../x", ".._x"},
        {"NETWORK=\xF0\x9F\x98\x80", "_"},
    };
    // The cases share one link, so each NETWORK replaces the name from the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        feed(c.token);
        EXPECT_EQ(conn->network, c.network);
    }
    // A long name is cut between characters, never inside one.
    std::string longname;
    for (int i = 0; i < 200; ++i)
        longname += "\xC4\x9F";
    // "x" plus 200 two-byte letters is 401 bytes. The result has 255 bytes, which is "x" plus 127
    // whole letters, so the last two bytes form a complete character.
    feed("NETWORK=x" + longname);
    EXPECT_EQ(conn->network.size(), 255u);
    EXPECT_EQ(conn->network.substr(0, 3), "x\xC4\x9F");
    EXPECT_EQ(conn->network.substr(253), "\xC4\x9F");
}

TEST_F(Isupport, NetworkJavaIsIgnored)
{
    // Once a name is set, a later "JAVA" does not replace it.
    feed("NETWORK=Real");
    feed("NETWORK=JAVA");
    EXPECT_EQ(conn->network, "Real");
}

TEST_F(Isupport, DefaultsFollowServerFlags)
{
    struct Case {
        // Each server_flags value selects its own default prefixes, channel types and CHANMODES,
        // and 0 gives the plain set.
        int flags;
        const char* chars;
        const char* types;
        const char* modes;
    } cases[] = {
        {0, "@%+", "#&", "bIe,k,l"},
        {0x100, "@%+-", "#&", "bI,k,l"},
        {0x80, "@%+", "#&", "bIde,k,l"},
        {0x40, "@%+", "#&+!", "bIe,k,l"},
        {0x04, "@%+", "#&+", "bIe,k,l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        irc_state_new_link(conn);
        conn->server_flags = c.flags;
        conn_set_isupport_defaults(conn);
        EXPECT_EQ(conn->nick_prefixes, c.chars);
        EXPECT_EQ(conn->chan_types, c.types);
        EXPECT_EQ(irc_state(conn)->chan_modes, c.modes);
    }
    // These use the CHANMODES of the last case, "bIe,k,l". 'b' is in group 0, 'k' is not, and
    // group 3 is empty because nothing follows "l".
    EXPECT_EQ(isupport_chanmode_in_group("b", 0, conn), 'b');
    EXPECT_EQ(isupport_chanmode_in_group("k", 0, conn), 0);
    EXPECT_EQ(isupport_chanmode_in_group("l", 3, conn), 0);
}

TEST_F(Isupport, RankTests)
{
    feed("PREFIX=(qaohv)~&@%+");
    // Under (qaohv), h has bit 4, v has bit 2 and o has bit 8. Halfop passes rank 1 but fails rank
    // 3; voice fails rank 1 but passes rank 2.
    const int half = isupport_mode_bit("h", conn);
    const int voice = isupport_mode_bit("v", conn);
    const int op = isupport_mode_bit("o", conn);
    EXPECT_EQ(chan_bits_have_rank(half, 1, conn), 1);
    EXPECT_EQ(chan_bits_have_rank(voice, 1, conn), 0);
    EXPECT_EQ(chan_bits_have_rank(voice, 2, conn), 1);
    EXPECT_EQ(chan_bits_have_rank(half, 3, conn), 0);
    std::string chars;
    // op|voice is 8|2 = 10, and it maps back to "@+", with the higher prefix first.
    EXPECT_EQ(isupport_prefix_chars(chars, op | voice, conn), "@+");
    EXPECT_EQ(isupport_is_chantype("#c", conn), '#');
    EXPECT_EQ(isupport_is_nick_prefix("~x", conn), '~');
    // With "(v)+" as the only prefix, v gets bit 2, and the rank-2 check that voice passed before
    // now fails.
    irc_state_new_link(conn);
    feed("PREFIX=(v)+");
    EXPECT_EQ(chan_bits_have_rank(isupport_mode_bit("v", conn), 2, conn), 0);
}

}  // namespace
