// The words of shown text that are hotlinks (channels, addresses, nick
// candidates), at their boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/hotlinks.h"
#include "model/connection.h"
#include "support/hook_guard.h"
#include "support/lines_fixture.h"

namespace {

TEST(HotlinkWords, ChannelNamesBalanceTheirTrailingPunctuation)
{
    HookGuard hooks;
    lines_test_reset();
    Connection* conn = lines_test_conn();
    ASSERT_NE(conn, nullptr);
    conn->chan_types = "#&";
    const struct {
        const char* word;
        const char* before;
        const char* name;
    } cases[] = {
        {"#kest)", "see ", "#kest)"},      // no '(' before: kept
        {"#kest)", "see (", "#kest"},      // an unmatched '(' before: removed
        {"#kest))", "((x ", "#kest"},      // two openers: both closers go
        {"#kest)", "() ) ", "#kest"},      // more closers before: one goes
        {"#kest\"", "say \"", "#kest"},    // an odd quote before
        {"#kest\"", "say \"a\" ", "#kest\""},
        {"#kest,#other", "", "#kest"},
        {"#kest:", "", "#kest"},
        {"@+#kest", "", "#kest"},
        {"#k", "", "#k"},                  // two characters: a channel
        {"#", "", ""},                     // one: none
        {"#.", "", ""},
        {"kest", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " after '" + c.before + "'");
        EXPECT_EQ(hotlink_channel_name(c.word, c.before, "@%+", conn), c.name);
    }
    lines_test_reset();
}

TEST(HotlinkWords, AddressesByTheSchemeTable)
{
    const struct {
        const char* word;
        const char* before;
        int shift;
        const char* address;
    } cases[] = {
        {"http:x.y", "", 0, ""},              // scheme plus 3: too short
        {"http:x.yz", "", 0, "http:x.yz"},    // scheme plus 4
        {"HTTPS://Example.com", "", 0, "HTTPS://Example.com"},
        {"www.example", "", 0, ""},           // no further '.'
        {"www.example.com", "", 0, "www.example.com"},
        {"ftp.a.b", "", 0, ""},               // under 8
        {"ftp.ab.cd", "", 0, "ftp.ab.cd"},
        {"me@example.com", "", 0, ""},        // '@' only with Shift
        {"me@example.com", "", 1, "me@example.com"},
        {"<http://a.example/x>", "", 0, "http://a.example/x"},
        {"<http://a.example/x>,", "", 0, "http://a.example/x"},
        {"(http://a.example/x)", "", 0, "http://a.example/x"},
        {"http://a.example/x).", "", 0, "http://a.example/x)"},
        {"http://a.example/x).", "see (", 0, "http://a.example/x"},
        // An address in brackets or quotes followed by punctuation: the
        // punctuation goes first, then the closer of the opener the word
        // began with; another closer stays.
        {"(www.example.com/a_b),", "", 0, "www.example.com/a_b"},
        {"(http://a.example/x).", "", 0, "http://a.example/x"},
        {"\"https://a.example/\xC4\x9F\",", "", 0, "https://a.example/\xC4\x9F"},
        {"[http://a.example/x].", "", 0, "http://a.example/x"},
        {"(http://a.example/x],", "", 0, "http://a.example/x]"},
        {"(http://a.example/x)).", "", 0, "http://a.example/x)"},
        // The quotes of written text (typographic ones, guillemets) come off
        // an address as the ASCII ones do, whole: it was no address when the
        // word began with one, and a closing one went to the browser.
        {"\xE2\x80\x9Chttps://\xC3\xB6rnek.org/sayfa\xE2\x80\x9D", "", 0, "https://\xC3\xB6rnek.org/sayfa"},
        {"\xE2\x80\x9Cwww.example.com\xE2\x80\x9D,", "", 0, "www.example.com"},
        {"\xE2\x80\x98http://a.example/x\xE2\x80\x99.", "", 0, "http://a.example/x"},
        {"\xC2\xABhttp://a.example/\xC4\x9F\xC2\xBB", "", 0, "http://a.example/\xC4\x9F"},
        {"\xE2\x80\xB9http://a.example/x\xE2\x80\xBA", "", 0, "http://a.example/x"},
        {"http://a.example/x\xE2\x80\x9D", "bak \xE2\x80\x9C", 0, "http://a.example/x"},
        {"http://a.example/x\xE2\x80\x9D", "bak ", 0, "http://a.example/x\xE2\x80\x9D"},
        // Another character outside ASCII that is no letter or digit ends
        // the address, as the URL catcher ends it: an ellipsis, a dash or an
        // emoji after it went to the browser with it.
        {"http://a.example/yol\xE2\x80\xA6", "", 0, "http://a.example/yol"},
        {"http://a.example/x.\xE2\x80\xA6", "", 0, "http://a.example/x"},
        {"https://\xC3\xB6rnek.com.tr/\xC4\xB1\xC5\x9F\xC4\xB1k\xF0\x9F\x91\x88", "", 0,
         "https://\xC3\xB6rnek.com.tr/\xC4\xB1\xC5\x9F\xC4\xB1k"},
        {"(www.example.com/a\xE2\x80\x94" "b)", "", 0, "www.example.com/a"},
        {"\xE2\x80\x9Chttp://a.example/x\xE2\x80\x9D\xE2\x80\xA6", "", 0, "http://a.example/x"},
        {"http://a.example/\xE2\x82\xAC", "", 0, "http://a.example/"},
        {"\xE2\x80\xA6http://a.example/x", "", 0, ""},  // no scheme at its start
        {"http://\xE2\x80\xA6", "", 0, ""},
        {"http://\xF6rnek.com.tr/\xE7" "ay\xE2\x80\xA6", "", 0, "http://\xF6rnek.com.tr/\xE7" "ay"},  // Latin-5 letters
        {"\xE2\x80\x9C" "example.com\xE2\x80\x9D", "", 0, ""},  // no scheme
        {"example.com", "", 0, ""},           // no scheme
        {"x", "", 0, ""},
        {"", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(hotlink_address(c.word, c.before, c.shift), c.address);
    }
}

TEST(HotlinkWords, NickCandidates)
{
    const struct {
        const char* word;
        std::vector<std::string> nicks;
    } cases[] = {
        {"Bob", {"bob", "", "", ""}},
        {"@Bob:", {"bob", "", "", ""}},
        {"[bob]", {"[bob]", "bob", "", ""}},
        {"<@bob>", {"<@bob>", "@bob", "bob", ""}},
        {"bob,", {"bob,", "", "bob", ""}},
        {"-bob-", {"-bob-", "bob", "", ""}},
        {"*bob!", {"*bob!", "bob!", "*bob", "bob"}},
        {":bob", {"", "", "", ""}},
        {"b", {"b", "", "", ""}},
        // Marks of more than one byte come off whole, and a letter of
        // another alphabet at either end is part of the nick.
        {"\u201cbob\u201d", {"\u201cbob\u201d", "bob\u201d", "\u201cbob", "bob"}},
        {"bob\u2026", {"bob\u2026", "", "bob", ""}},
        {"\u00abçağrı\u00bb", {"\u00abçağrı\u00bb", "çağrı\u00bb", "\u00abçağrı", "çağrı"}},
        {"barış", {"barış", "", "", ""}},
        {"şahin,", {"şahin,", "", "şahin", ""}},
        {"@ayşe", {"ayşe", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const HotlinkNicks n = hotlink_nick_candidates(c.word, "@%+");
        EXPECT_EQ(std::vector<std::string>(n.nick, n.nick + 4), c.nicks);
    }
}

}  // namespace
