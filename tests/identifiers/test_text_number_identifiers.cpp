// Text, number and math identifiers through the evaluator: each case is a
// text as a script writes it and the value it must give, taken from the
// rules' own examples and their boundaries; errors are checked by the
// message the interpreter leaves pending.
#include "script/test_exec_fixture.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <set>
#include <string>

#include "core/encodings.h"
#include "core/random.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "identifiers/number_identifiers.h"
#include "identifiers/text_identifiers.h"
#include "script/exec/script_errors.h"
#include "support/turkish_ctype.h"

using namespace interp_test;

namespace {

struct EvalCase {
    const char* text;
    const char* expected;
};

class BuiltinIdentifiers : public InterpTest {
protected:
    void expect_all(const std::vector<EvalCase>& cases)
    {
        for (const EvalCase& c : cases) {
            SCOPED_TRACE(c.text);
            script_error_clear();
            EXPECT_EQ(eval(c.text), c.expected);
            EXPECT_EQ(script_error_state.text, "");
        }
    }
    // The evaluation fails with the message.
    void expect_error(const std::string& text, const std::string& message)
    {
        SCOPED_TRACE(text);
        errors.clear();
        EXPECT_EQ(eval(text), "<failed>");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), message);
    }
};

TEST_F(BuiltinIdentifiers, CuttingAndMeasuring)
{
    expect_all({
        {"$len(abcdef)", "6"},
        {"$len()", "0"},
        {"$left(abcdef,2)", "ab"},
        {"$left(abcdef,-2)", "abcd"},
        {"$left(abcdef,10)", "abcdef"},
        {"$left(abcdef,0)", ""},
        {"$left(ab,-2)", ""},
        {"$right(abcdef,2)", "ef"},
        {"$right(abcdef,-2)", "cdef"},
        {"$right(abcdef,10)", "abcdef"},
        {"$mid(abcdef,2,3)", "bcd"},
        {"$mid(abcdef,-2)", "ef"},
        {"$mid(abcdef,-7)", ""},
        {"$mid(abcdef,0)", "abcdef"},
        {"$mid(abcdef,3,0)", "4"},
        {"$mid(abcdef,2,-1)", "bcde"},
        {"$mid(abcdef,7)", ""},
        {"$str(ab,3)", "ababab"},
        {"$str(ab,0)", ""},
        {"$pos(aXbXc,x)", "2"},
        {"$poscs(aXbXc,x)", ""},
        {"$pos(aXbXc,x,2)", "4"},
        {"$pos(aXbXc,x,0)", "2"},
        {"$pos(aXbXc,x,3)", ""},
        {"$pos(ab,abc)", ""},
        {"$count(aaaa,aa)", "2"},
        {"$count(aAbB,a,b)", "4"},
        {"$countcs(aAbB,a,b)", "2"},
    });
}

// Counts are bytes: a script that walks a text a byte at a time and joins
// the pieces gets the text back, Turkish letters included.
TEST_F(BuiltinIdentifiers, ByteCutsJoinBackToTheWholeText)
{
    expect_all({
        {"$len(ğüş)", "6"},
        {"$left(ğüş,1) $+ $mid(ğüş,2)", "ğüş"},
        {"$mid(ğüş,1,1) $+ $mid(ğüş,2,1) $+ $mid(ğüş,3,3) $+ $right(ğüş,1)", "ğüş"},
        {"$left(ğüş,3) $+ $right(ğüş,-3)", "ğüş"},
        {"$len($mid(ğüş,2,1))", "1"},
    });
}

// The case of letters changes alike under every locale; under the Turkish
// one the C library would leave "i" and "I" as they are. Turkish letters
// change too, one for one, and bytes that form no character stay.
TEST_F(BuiltinIdentifiers, CaseChangesAlikeUnderATurkishLocale)
{
    const std::vector<EvalCase> cases = {
        {"$upper(istanbul)", "ISTANBUL"},
        {"$lower(IRC)", "irc"},
        {"$upper(\xc3\xa7i)", "\xc3\x87I"},                           // çi
        {"$upper(\xc5\x9f" "eker \xc4\x9f\xc3\xbc\xc3\xb6\xc4\xb1)", "\xc5\x9e" "EKER \xc4\x9e\xc3\x9c\xc3\x96I"},
        {"$lower(\xc3\x87\xc4\xb0\xc3\x87" "EK I\xc5\x9eIK)", "\xc3\xa7i\xc3\xa7" "ek i\xc5\x9fik"},  // ÇİÇEK IŞIK
        {"$lower(\xc4\xb1)", "\xc4\xb1"},                               // ı has no smaller form
        {"$upper(\xc3\xa7)", "\xc3\x87"},                               // one letter
        {"$upper(a\xff\xc3" "b\xc3)", "A\xff\xc3" "B\xc3"},             // not UTF-8: kept
        {"$upper(\xc3\x9f)", "\xc3\x9f"},                               // ß keeps its length
        {"$upper(\xe2\x82\xac" "1)", "\xe2\x82\xac" "1"},                    // no letter
    };
    expect_all(cases);
    TurkishCtype turkish;
    if (!turkish.active())
        GTEST_SKIP() << "no tr_TR locale data (package locales)";
    expect_all(cases);
}

// $isupper and $islower see Turkish letters with their case, as the
// isupper and islower tests of a condition do, under every locale; other
// characters, and bytes that form no character, do not count.
TEST_F(BuiltinIdentifiers, CaseTestsSeeTurkishLetters)
{
    struct CaseTest {
        const char* text;
        bool upper;
        bool lower;
    };
    const CaseTest tests[] = {
        {"\xc4\x9e\xc3\x9c\xc5\x9e", true, false},               // ĞÜŞ
        {"\xc4\x9f\xc3\xbc\xc5\x9f", false, true},               // ğüş
        {"\xc4\xb0STANBUL", true, false},                        // İSTANBUL
        {"\xc4\xb1z", false, true},                              // ız
        {"\xc5\x9e" "ehir", false, false},                       // Şehir
        {"\xc3\x87" "1-", true, false},                          // Ç1-
        {"A\xc3\xa7", false, false},                             // Aç
        {"12 \xe2\x82\xac \xff", true, true},                    // no letter at all
        {"ABC", true, false},
        {"abc", false, true},
    };
    const auto check = [&] {
        for (const CaseTest& t : tests) {
            const std::string text = t.text;
            const char* upper = t.upper ? "$true" : "$false";
            const char* lower = t.lower ? "$true" : "$false";
            expect_all({
                {("$isupper(" + text + ")").c_str(), upper},
                {("$islower(" + text + ")").c_str(), lower},
                {("$iif(" + text + " isupper,$true,$false)").c_str(), upper},
                {("$iif(" + text + " islower,$true,$false)").c_str(), lower},
            });
        }
        expect_all({{"$isupper()", ""}, {"$islower()", ""}});
    };
    check();
    TurkishCtype turkish;
    if (!turkish.active())
        GTEST_SKIP() << "no tr_TR locale data (package locales)";
    check();
}

TEST_F(BuiltinIdentifiers, ChangingTexts)
{
    expect_all({
        {"$remove(a-b-c,-)", "abc"},
        {"$remove(aXbxc,x)", "abc"},
        {"$removecs(aXbxc,x)", "aXbc"},
        {"$remove(abcabc,b,c)", "aa"},
        {"$replace(abc,a,b,b,c)", "ccc"},
        {"$replacex(abc,a,b,b,c)", "bcc"},
        {"$replace(aAa,a,x)", "xxx"},
        {"$replacecs(aAa,a,x)", "xAx"},
        {"$replace(abc,b,)", "ac"},
        // Turkish letters are found in any case, as isin finds them; the
        // dotless ı stays apart from I, the "cs" forms keep every case
        // apart, and a match replaces the bytes it covers ("İ" for "i").
        {"$pos(ŞEKER,şek)", "1"},
        {"$pos(aŞEKER,şek)", "2"},
        {"$poscs(ŞEKER,şek)", ""},
        {"$pos(ILIK,ı)", ""},
        {"$pos(İİx,x)", "5"},
        {"$pos(İiİ,i,0)", "3"},
        {"$pos(İiİ,i,3)", "4"},
        {"$pos(i,İ)", "1"},
        {"$count(ŞEKER şeker Şeker,şeker)", "3"},
        {"$countcs(ŞEKER şeker,şeker)", "1"},
        {"$remove(ÇAYÇAY çay,çay)", " "},
        {"$removecs(ÇAY çay,çay)", "ÇAY "},
        {"$replace(İstanbul,i,I)", "Istanbul"},
        {"$replace(ÇAY çay,çay,süt)", "süt süt"},
        {"$replace(ılık ILIK,ı,i)", "ilik ILIK"},
        {"$replacecs(ÇAY çay,çay,süt)", "ÇAY süt"},
        {"$replacex(İÇ iç,iç,dış,ç,c)", "dış dış"},
        {"$replacex(ÇAÇA,ça,x,a,y)", "xx"},
        {"$replacexcs(ÇAÇA,ça,x,A,y)", "ÇyÇy"},
        // A lone byte of a letter is still found byte for byte.
        {"$pos(aça,\xc3)", "2"},
        {"$count(çç,\xa7)", "2"},
        {"$remove(ça,\xc3)", "\xa7" "a"},
        {"$replace(İi,\xb0,x)", "\xc4" "xi"},
        {"$upper(abc1)", "ABC1"},
        {"$lower(ABC1)", "abc1"},
        {"$qt(a b)", "\"a b\""},
        {"$qt(\"a)", "\"a\""},
        {"$qt()", "\"\""},
        {"$noqt(\"  a\")", "a"},
        {"$strip(\x02" "bold\x02 \x03" "4red\x0f)", "bold red"},
        {"$strip(  \x16" "rev)", "rev"},
        {"$strip(\x02" "b\x1fu,b)", "b\x1fu"},
        {"$asc(a)", "97"},
        {"$asc(\xe9)", "233"},
        {"$chr(97)", "a"},
        {"$chr(0)", ""},
        {"$chr(353)", "a"},
        {"$ord(11)", "11th"},
        {"$ord(21)", "21st"},
        {"$ord(112)", "112th"},
        {"$ord(3)", "3rd"},
        {"$ord(x)", "x"},
        {"$isupper(AB1)", "$true"},
        {"$isupper(Ab)", "$false"},
        {"$islower(ab-)", "$true"},
        {"$islower(aB)", "$false"},
    });
}

// The English ordinal by the last digit, the teens all "th".
// "m" strips what /strip keeps, always; "o" strips as incoming messages are
// stripped, so with the only-over-a-count option a line with few codes
// keeps them.
TEST_F(BuiltinIdentifiers, StripBySettingAndAsMessages)
{
    const int flags = strip_setting_flags, over_only = strip_setting_over_only, over = strip_setting_over_count;
    strip_setting_flags = kStripBold | kStripColour;
    strip_setting_over_only = 1;
    strip_setting_over_count = 2;
    expect_all({
        {"$strip(\x02" "b\x02 \x1f" "u\x1f,m)", "b \x1f" "u\x1f"},
        {"$strip(\x02" "b\x02 \x1f" "u\x1f,M)", "b \x1f" "u\x1f"},
        {"$strip(\x02" "b\x02 \x1f" "u\x1f,o)", "\x02" "b\x02 \x1f" "u\x1f"},
        {"$strip(\x02" "b\x02\x02" "c\x02,o)", "bc"},
        {"$strip(\x02" "b\x02\x02" "c\x02,m)", "bc"},
        // The letters after "m" or "o" add nothing.
        {"$strip(\x02" "b\x1f,mu)", "b\x1f"},
    });
    strip_setting_over_only = 0;
    expect_all({{"$strip(\x02" "b\x02 \x1f" "u\x1f,o)", "b \x1f" "u\x1f"}});
    strip_setting_flags = 0;
    expect_all({{"$strip(\x02" "b\x02,m)", "\x02" "b\x02"}, {"$strip(\x02" "b\x02,o)", "\x02" "b\x02"}});
    strip_setting_flags = flags;
    strip_setting_over_only = over_only;
    strip_setting_over_count = over;
}

TEST_F(BuiltinIdentifiers, OrdinalsByTheLastTwoDigits)
{
    expect_all({
        {"$ord(1)", "1st"},     {"$ord(2)", "2nd"},     {"$ord(3)", "3rd"},     {"$ord(4)", "4th"},
        {"$ord(0)", "0th"},     {"$ord(9)", "9th"},     {"$ord(10)", "10th"},   {"$ord(11)", "11th"},
        {"$ord(12)", "12th"},   {"$ord(13)", "13th"},   {"$ord(14)", "14th"},   {"$ord(19)", "19th"},
        {"$ord(21)", "21st"},   {"$ord(22)", "22nd"},   {"$ord(23)", "23rd"},   {"$ord(101)", "101st"},
        {"$ord(111)", "111th"}, {"$ord(112)", "112th"}, {"$ord(113)", "113th"}, {"$ord(1013)", "1013th"},
        {"$ord(123)", "123rd"}, {"$ord(-3)", "-3rd"},   {"$ord(x1)", "x1st"},   {"$ord(abc)", "abc"},
        {"$ord(3a)", "3a"},     {"$ord()", ""},
    });
}

TEST_F(BuiltinIdentifiers, TextErrorsAndTheLengthLimit)
{
    expect_error("$len(a,b)", "* Çok fazla parametre: $len");
    expect_error("$left(a)", "* Çok az parametre: $left");
    expect_error("$mid(abc)", "* Geçersiz parametre: $mid");
    expect_error("$replace(abc,a)", "* Geçersiz parametre: $replace");
    expect_error("$replace(abc,a,b,c)", "* Geçersiz parametre: $replace");
    expect_error("$count(abc)", "* Geçersiz parametre: $count");
    expect_error("$str(abcdefghij,416)", "* Sıra cok uzun: $str");
    // Just under the limit is fine, and a repeated call gives the same.
    EXPECT_EQ(eval("$len($str(abcdefghij,415))"), "4150");
    EXPECT_EQ(eval("$len($str(abcdefghij,415))"), "4150");
    std::string grow = "$replace($str(a,4000),a,bb)";
    expect_error(grow, "* Sıra cok uzun: $replace");
}

TEST_F(BuiltinIdentifiers, BitsAndBases)
{
    expect_all({
        {"$and(12,10)", "8"},
        {"$or(12,10)", "14"},
        {"$xor(12,10)", "6"},
        {"$and(12)", "12"},
        {"$not(0)", "4294967295"},
        {"$biton(0,32)", "2147483648"},
        {"$biton(0,1)", "1"},
        // Bits outside 1..32 leave the value alone, 33 and 34 included.
        {"$biton(0,33)", "0"},
        {"$biton(0,34)", "0"},
        {"$biton(5,0)", "5"},
        {"$bitoff(7,2)", "5"},
        {"$bitoff(7,33)", "7"},
        {"$isbit(4,3)", "1"},
        {"$isbit(4,2)", "0"},
        {"$isbit(4)", "0"},
        // A value past 32 bits reads as 4294967295, whatever its low bits;
        // a negative one in range wraps.
        {"$and(4294967296,255)", "255"},
        {"$or(4294967296,0)", "4294967295"},
        {"$and(99999999999999999999,1)", "1"},
        {"$isbit(8589934592,1)", "1"},
        {"$and(-1,255)", "255"},
        {"$not(-4294967295)", "4294967294"},
        {"$xor(-4294967296,0)", "4294967295"},
        {"$and(4294967295,4294967295)", "4294967295"},
        {"$rgb(4294967296,0,0)", "255"},
        {"$base(ff,16,10)", "255"},
        {"$base(255,10,2,12)", "000011111111"},
        {"$base(-5,10,10,3)", "-005"},
    });
}

TEST_F(BuiltinIdentifiers, RoundingAndMath)
{
    expect_all({
        {"$round(2.5,0)", "3"},
        {"$round(-2.5,0)", "-3"},
        {"$round(2.5)", "2.5"},
        {"$round(3.10)", "3.1"},
        {"$round(3.14159,2)", "3.14"},
        {"$round(1.23456789,9)", "1.234568"},
        {"$int(3.9)", "3"},
        {"$int(-0.5)", "0"},
        {"$int(-3.9)", "-3"},
        {"$abs(-4.5)", "4.5"},
        {"$ceil(1.2)", "2"},
        {"$floor(-1.2)", "-2"},
        {"$sqrt(16)", "4"},
        {"$sqrt(-1)", ""},
        {"$log(0)", ""},
        {"$log(1)", "0"},
        {"$sin(90).deg", "1"},
        {"$cos(0)", "1"},
        {"$asin(1).deg", "90"},
        {"$abs()", ""},
    });
}

TEST_F(BuiltinIdentifiers, RandomDrawsStayInTheirRange)
{
    rng_init_seeds(1802, 9373);
    EXPECT_EQ(eval("$rand(5,5)"), "5");
    EXPECT_EQ(eval("$rand(-3,3)"), "");   // a negative number reads as a character
    EXPECT_EQ(eval("$rand(a,3)"), "");
    std::set<std::string> numbers, letters;
    for (int i = 0; i < 400; ++i) {
        const std::string n = eval("$r(3,1)");
        ASSERT_TRUE(n == "1" || n == "2" || n == "3") << n;
        numbers.insert(n);
        const std::string c = eval("$rand(a,c)");
        ASSERT_TRUE(c == "a" || c == "b" || c == "c") << c;
        letters.insert(c);
    }
    // Both ends are reachable.
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(letters.size(), 3u);
    const std::string rounded = eval("$rand(1.6,1.6)");
    EXPECT_EQ(rounded, "2");
    // Ends past the range of a double, one or both: nothing, not the text
    // "inf" nor a draw from a range that has no end.
    for (const char* text : {"$rand(1e400,1e400)", "$rand(1e400,1e999)", "$rand(1,1e400)",
                             "$rand(1e400,0)"}) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(eval(text), "") << text;
    }
}

// A drawn character is a whole one: the ends are read as the characters they
// begin with, so Turkish letters draw a Turkish letter, never half of one.
TEST_F(BuiltinIdentifiers, RandomCharactersAreWholeLetters)
{
    rng_init_seeds(1802, 9373);
    const struct {
        const char* text;
        char32_t low, high;
        std::size_t reachable;   // distinct results expected over the draws
    } cases[] = {
        {"$rand(ç,ç)", U'ç', U'ç', 1},
        {"$rand(ğ,ş)", U'ğ', U'ş', 0x15F - 0x11F + 1},
        {"$rand(ş,ğ)", U'ğ', U'ş', 0x15F - 0x11F + 1},
        {"$rand(İstanbul,ı)", U'İ', U'ı', 2},
        {"$rand(y,ü)", U'y', U'ü', 0},
        // The range crosses the code points that have no character.
        {"$rand(a,\xef\xbf\xbd)", U'a', 0xFFFD, 0},
    };
    for (const auto& c : cases) {
        std::set<std::string> seen;
        for (int i = 0; i < 800; ++i) {
            const std::string v = eval(c.text);
            int length = 0;
            const char32_t code = utf8_char_at(v, 0, length);
            ASSERT_TRUE(length > 0 && static_cast<std::size_t>(length) == v.size()) << c.text << " gave " << v;
            ASSERT_GE(code, c.low) << c.text;
            ASSERT_LE(code, c.high) << c.text;
            ASSERT_FALSE(code >= 0xD800 && code <= 0xDFFF) << c.text;
            seen.insert(v);
        }
        if (c.reachable) {
            EXPECT_EQ(seen.size(), c.reachable) << c.text;
        }
    }
    // A byte that begins no character still draws bytes, as before.
    const std::string raw = eval("$rand(\xc4,\xc4)");
    EXPECT_EQ(raw, "\xc4");
}

TEST_F(BuiltinIdentifiers, ColoursAddressesHashesAndBytes)
{
    expect_all({
        {"$rgb(255,0,0)", "255"},
        {"$rgb(0,0,255)", "16711680"},
        {"$rgb(16711680)", "0,0,255"},
        {"$rgb(0,0,0)", "0"},
        {"$rgb(255,,)", ""},
        {"$rgb(,0,0)", ""},
        {"$rgb(,,)", ""},
        {"$longip(1.2.3.4)", "16909060"},
        {"$longip(16909060)", "1.2.3.4"},
        {"$longip(010.0.0.1)", "167772161"},
        {"$longip(255.255.255.255)", "4294967295"},
        {"$longip(1.2.3.999)", ""},
        {"$longip(a.b)", ""},
        {"$crc(abc,0)", "352441C2"},
        {"$bytes(1024)", "1"},
        {"$bytes(1536).suf", "1.5KB"},
        {"$bytes(1234567,b)", "1,234,567"},
        {"$bytes(1048576,k).suf", "1,024KB"},
        // "3" chooses the unit itself, whatever unit letter stands with it.
        {"$bytes(1048576,k3).suf", "1.00MB"},
        {"$bytes(1536,3b).suf", "1.5KB"},
        {"$bytes(500,t3).suf", "500B"},
        {"$bytes(1234567890123,3).suf", "1.12TB"},
        {"$mask(nick!user@host.example.org,0)", "*!user@host.example.org"},
        {"$mask(nick!user@host.example.org,3)", "*!*user@*.example.org"},
        {"$+(a,b,,c)", "abc"},
    });
    expect_error("$rgb(1,2)", "* Geçersiz parametre: $rgb");
    // Joining nothing is an error; joining what evaluates to nothing is not.
    expect_error("$+()", "* Geçersiz parametre: $+");
    expect_error("$+( )", "* Geçersiz parametre: $+");
    expect_all({{"$+($null)", ""}, {"$+(,)", ""}, {"$+(a,$+(b,c))", "abc"}});
}

TEST(TextHash, FollowsTheShiftAndFoldRule)
{
    // By hand: "a" is (0 + 0 + 97) << 8 = 24832, folded 32 - bits times.
    EXPECT_EQ(number_text_hash("a", 32), 24832u);
    std::uint32_t h = 24832u;
    for (int i = 0; i < 16; ++i)
        h = (h >> 1) + (h & 1u);
    EXPECT_EQ(number_text_hash("a", 16), h & 0xffffu);
    EXPECT_LT(number_text_hash("some longer text", 2), 4u);
}

TEST_F(BuiltinIdentifiers, IifTakesOnlyTheBranchItChooses)
{
    expect_all({
        {"$iif(1 == 1,yes,no)", "yes"},
        {"$iif(1 == 2,yes,no)", "no"},
        {"$iif(1 == 2,yes)", ""},
        {"$iif($len(abc) > 2,long,short)", "long"},
        {"$iif(,yes,no)", "no"},
        {"$iif(0,yes,no)", "no"},
        {"$iif(word,yes,no)", "yes"},
        {"$iif($false,yes,no)", "no"},
        // The chosen branch is evaluated after the choice.
        {"$iif(1,$upper(x),$upper(y))", "X"},
    });
    // The branch not taken never runs: an alias that counts its calls.
    alias_add("counted say called | return b");
    echoed.clear();
    EXPECT_EQ(eval("$iif(1 == 1,a,$counted)"), "a");
    EXPECT_TRUE(echoed.empty());
    EXPECT_EQ(eval("$iif(1 == 2,a,$counted)"), "b");
    EXPECT_EQ(echoed.size(), 1u);
    expect_error("$iif(1)", "* Geçersiz parametre: $iif");
    expect_error("$iif(1,a,b,c)", "* Geçersiz parametre: $iif");
}

TEST_F(BuiltinIdentifiers, EvalCountsItsPasses)
{
    run("set %x $!mnick");
    expect_all({
        {"$eval(%x,0)", "%x"},
        {"$eval(%x,1)", "$mnick"},
        {"$eval(%x,2)", "kestuser"},
        {"$eval(%x)", "$mnick"},
        {"$(%x,0)", "%x"},
        {"$evalnext(%x,0)", "$mnick"},
        {"$eval(plain words,5)", "plain words"},
    });
}

} // namespace

namespace {

TEST_F(BuiltinIdentifiers, TimeFormatsInUtc)
{
    expect_all({
        {"$gmt(0,HH:nn)", "00:00"},
        {"$gmt(0)", "Thu Jan 01 00:00:00 1970"},
        {"$gmt(3661,H:n:s)", "1:1:1"},
        {"$gmt(3661,HH:nn:ss)", "01:01:01"},
        {"$gmt(0,yyyy-mm-dd dddd)", "1970-01-01 Thursday"},
        {"$gmt(0,d mmm yy)", "1 Jan 70"},
        {"$gmt(46800,h tt)", "1 pm"},
    });
    // "oo" after a day number gives its ordinal suffix.
    const struct {
        int day;
        const char* expected;
    } ordinals[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {11, "11th"}, {12, "12th"}, {13, "13th"}, {22, "22nd"}};
    for (const auto& o : ordinals) {
        SCOPED_TRACE(o.day);
        EXPECT_EQ(eval("$gmt(" + std::to_string((o.day - 1) * 86400) + ",doo)"), o.expected);
    }
    expect_error("$gmt(1,2,3)", "* Geçersiz parametre: $gmt");
    // A time before 1970 or past the range of the conversion gives nothing;
    // the first second of 1970 is a time.
    expect_all({
        {"$gmt(-1)", ""},
        {"$gmt(-1,yyyy)", ""},
        {"$asctime(-86400)", ""},
        {"$time(-3600,HH:nn)", ""},
        {"$date(-99999999999999999999)", ""},
        {"$gmt(99999999999999999999)", ""},
        {"$gmt(-0,yyyy)", "1970"},
    });
}

TEST_F(BuiltinIdentifiers, DurationsAndDatesGoBothWays)
{
    expect_all({
        {"$duration(3661)", "1hr 1min 1sec"},
        {"$duration(3661,3)", "01:01:01"},
        {"$duration(90,2)", "1min"},
        {"$duration(90)", "1min 30secs"},
        {"$duration(3661.9)", "1hr 1min 1sec"},
        {"$duration(-61)", "-1min 1sec"},
        {"$duration(-61,3)", "-00:01:01"},
        // A mode past the range of a number is no mode 3 by its low bits.
        {"$duration(61,4294967299)", "1min 1sec"},
        {"$duration(61,-4294967293)", "1min 1sec"},
        {"$uptime(nothing,4294967297)", "0"},
        {"$duration(694861)", "1wk 1day 1hr 1min 1sec"},
        {"$duration(1hr 1min 1sec)", "3661"},
        {"$duration(01:01:01)", "3661"},
        {"$ctime(not a date)", ""},
    });
    // A time number written out and read back is the same number, also on
    // a second call.
    for (const char* t : {"1000000", "1234567890", "1700000000"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(eval(std::string("$ctime($asctime(") + t + "))"), t);
        EXPECT_EQ(eval(std::string("$ctime($asctime(") + t + "))"), t);
    }
    // A single argument that is not a number is a format for now.
    const std::string a = eval("$asctime(dd/mm)");
    EXPECT_EQ(a, eval("$date(dd/mm)"));
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(eval("$date"), eval("$date($ctime)"));
}

TEST_F(BuiltinIdentifiers, ClockCounters)
{
    const long long t1 = std::atoll(eval("$ticks").c_str());
    const long long t2 = std::atoll(eval("$ticks").c_str());
    EXPECT_GT(t1, 0);
    EXPECT_GE(t2, t1);
    // Not connected: the server's uptime is zero in every form.
    EXPECT_EQ(eval("$uptime"), "0");
    EXPECT_EQ(eval("$uptime(server)"), "0");
    EXPECT_EQ(eval("$uptime(server,3)"), "0");
    EXPECT_EQ(eval("$uptime(nothing)"), "0");
    const std::string sys = eval("$uptime(system,3)");
    EXPECT_TRUE(!sys.empty() && sys.find_first_not_of("0123456789") == std::string::npos) << sys;
    const long long ms = std::atoll(eval("$uptime(system)").c_str());
    EXPECT_GE(ms / 1000, std::atoll(sys.c_str()));
}

} // namespace

#include "identifiers/window_identifiers.h"

namespace {

TEST(ShapeTests, PointsInsideAndOnTheEdges)
{
    const struct {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"rect inside", shape_in_rect(5, 5, 0, 0, 10, 10), 1},
        {"rect left edge counts", shape_in_rect(0, 0, 0, 0, 10, 10), 1},
        {"rect right edge does not", shape_in_rect(10, 5, 0, 0, 10, 10), 0},
        {"rect fraction cut", shape_in_rect(9.9, 9.9, 0, 0, 10, 10), 1},
        {"ellipse centre", shape_in_ellipse(10, 5, 0, 0, 20, 10), 1},
        {"ellipse left end", shape_in_ellipse(0, 5, 0, 0, 20, 10), 0},
        {"ellipse right end", shape_in_ellipse(20, 5, 0, 0, 20, 10), 0},
        {"ellipse corner of its box", shape_in_ellipse(1, 1, 0, 0, 20, 10), 0},
        {"ellipse of no width", shape_in_ellipse(0, 0, 0, 0, 0, 10), 0},
        {"round rect centre", shape_in_round_rect(50, 50, 0, 0, 100, 100, 20, 20), 1},
        {"round rect cut corner", shape_in_round_rect(0, 0, 0, 0, 100, 100, 20, 20), 0},
        {"round rect edge middle", shape_in_round_rect(0, 50, 0, 0, 100, 100, 20, 20), 1},
        {"round rect outside", shape_in_round_rect(100, 50, 0, 0, 100, 100, 20, 20), 0},
        {"triangle inside", shape_in_polygon(2, 1, {0, 0, 10, 0, 0, 10}), 1},
        {"triangle outside", shape_in_polygon(9, 9, {0, 0, 10, 0, 0, 10}), 0},
        {"no points", shape_in_polygon(1, 1, {}), 0},
        {"crossing squares", shapes_overlap({0, 0, 10, 0, 10, 10, 0, 10}, {5, 5, 15, 5, 15, 15, 5, 15}), 1},
        {"square inside square", shapes_overlap({0, 0, 100, 0, 100, 100, 0, 100}, {40, 40, 60, 40, 60, 60, 40, 60}), 1},
        {"apart", shapes_overlap({0, 0, 10, 0, 10, 10, 0, 10}, {20, 20, 30, 20, 30, 30, 20, 30}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(BuiltinIdentifiers, ShapesStylesAndFileLines)
{
    expect_all({
        {"$inellipse(10,5,0,0,20,10)", "$true"},
        {"$inrect(10,5,0,0,10,10)", "$false"},
        {"$inpoly(2,1,0,0,10,0,0,10)", "$true"},
        {"$onpoly(4,4,0,0,10,0,10,10,0,10,5,5,15,5,15,15,5,15)", "$true"},
        {"$style(2)", "$style(2)"},
        {"$style(1,)", ""},
    });
    expect_error("$inpoly(1,2,3)", "* Geçersiz parametre: $inpoly");
    expect_error("$inrect(1,2,3)", "* Geçersiz parametre: $inrect");
    expect_error("$onpoly(4,4,0,0)", "* Geçersiz parametre: $onpoly");
    char path[] = "/tmp/kest_lines_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "one\ntwo\nthree\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    EXPECT_EQ(eval(std::string("$lines(") + path + ")"), "3");
    unlink(path);
    EXPECT_EQ(eval(std::string("$lines(") + path + ")"), "");
}

} // namespace

#include <fstream>

#include "identifiers/script_identifiers.h"

namespace {

TEST(IniPositions, SectionsAndItemsByNameAndIndex)
{
    char path[] = "/tmp/kest_ini_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out << "[first]\r\na=1\r\nb=2\r\n\r\n[a]b]\r\nc=3\r\nnot an item\r\n[last]  \r\nd=4\r\n";
    }
    const struct {
        const char* section;
        bool has_item;
        const char* item;
        const char* expected;
    } cases[] = {
        {"0", false, "", "3"},
        {"1", false, "", "first"},
        {"2", false, "", "a]b"},
        {"4", false, "", ""},
        {"FIRST", false, "", "1"},
        {"last", false, "", "3"},
        {"missing", false, "", "0"},
        {"a~b", false, "", "2"},
        {"first", true, "0", "2"},
        {"first", true, "2", "b"},
        {"first", true, "3", ""},
        {"first", true, "B", "2"},
        {"first", true, "zz", "0"},
        {"a]b", true, "0", "1"},
        {"2", true, "c", "1"},
        {"missing", true, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.item);
        std::string out = "stale";
        ini_position(path, c.section, c.has_item, c.item, out);
        EXPECT_EQ(out, c.expected);
    }
    unlink(path);
    std::string out = "stale";
    ini_position(path, "0", false, "", out);
    EXPECT_EQ(out, "0");
    ini_position(path, "first", false, "", out);
    EXPECT_EQ(out, "");
}

} // namespace

#include <netinet/in.h>
#include <sys/socket.h>

#include "identifiers/network_identifiers.h"

namespace {

TEST(LinkLines, PartsOfALinksLine)
{
    const struct {
        const char* line;
        const char* prop;
        const char* expected;
    } cases[] = {
        {"\t irc.example.org [10.0.0.1] (2) The info text", "", "irc.example.org"},
        {"irc.example.org [10.0.0.1] (2) The info text", "addr", "irc.example.org"},
        {"irc.example.org [10.0.0.1] (2) The info text", "ip", "10.0.0.1"},
        {"irc.example.org [hidden] (2) The info text", "ip", ""},
        {"irc.example.org [10.0.0.1] (2) The info text", "level", "2"},
        {"irc.example.org [10.0.0.1] The info text", "level", ""},
        {"irc.example.org [10.0.0.1] (2) The info text", "info", " (2) The info text"},
        {"irc.example.org (3) info only", "info", " info only"},
        {"lonely", "", ""},
        {"irc.example.org [10.0.0.1] (2) x", "other", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " ." + c.prop);
        std::string out = "stale";
        link_line_part(c.line, c.prop, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(BuiltinIdentifiers, PortFreeSeesAListener)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const std::string port = std::to_string(ntohs(sa.sin_port));
    EXPECT_EQ(eval("$portfree(" + port + ")"), "$false");
    EXPECT_EQ(eval("$portfree(" + port + ")"), "$false");
    ::close(fd);
    EXPECT_EQ(eval("$portfree(" + port + ")"), "$true");
    EXPECT_EQ(eval("$portfree(0)"), "$false");
    EXPECT_EQ(eval("$portfree(70000)"), "$false");
    // No links window: nothing, not even a count.
    EXPECT_EQ(eval("$link(0)"), "");
}

// A port is free only when nothing at all holds it: a datagram socket, a
// listener on one address, or the local end of a live connection each
// make it taken, and it is free again once they are closed.
TEST_F(BuiltinIdentifiers, PortFreeSeesEveryKindOfHolder)
{
    // Binds a socket of the type to the address and port (0: any port).
    auto bound = [](int type, std::uint32_t address, int* port) {
        const int fd = ::socket(AF_INET, type, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(address);
        sa.sin_port = htons(static_cast<std::uint16_t>(*port));
        if (fd < 0)
            return -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return -1;
        }
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        *port = ntohs(sa.sin_port);
        return fd;
    };
    // A port that nothing at all holds now (the datagram and stream ports of
    // one number are held apart by the system, so one of each kind is asked).
    int port = 0;
    for (int i = 0; i < 100 && !port; ++i) {
        int candidate = 0;
        const int probe = bound(SOCK_DGRAM, INADDR_ANY, &candidate);
        ASSERT_GE(probe, 0);
        ::close(probe);
        if (eval("$portfree(" + std::to_string(candidate) + ")") == "$true")
            port = candidate;
    }
    ASSERT_NE(port, 0);
    const struct {
        const char* holder;
        int type;
        std::uint32_t address;
        bool listens;
    } cases[] = {
        {"a datagram socket on every address", SOCK_DGRAM, INADDR_ANY, false},
        {"a datagram socket on loopback", SOCK_DGRAM, INADDR_LOOPBACK, false},
        {"a listener on loopback", SOCK_STREAM, INADDR_LOOPBACK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        int at = port;
        const int fd = bound(c.type, c.address, &at);
        ASSERT_GE(fd, 0);
        if (c.listens) {
            ASSERT_EQ(::listen(fd, 1), 0);
        }
        EXPECT_EQ(eval("$portfree(" + std::to_string(port) + ")"), "$false");
        ::close(fd);
        EXPECT_EQ(eval("$portfree(" + std::to_string(port) + ")"), "$true");
    }
    // The local end of a connection: taken while the connection lives.
    int server_port = 0;
    const int server = bound(SOCK_STREAM, INADDR_LOOPBACK, &server_port);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::listen(server, 1), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(server_port));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(eval("$portfree(" + std::to_string(ntohs(local.sin_port)) + ")"), "$false");
    ::close(client);
    ::close(server);
}

} // namespace

namespace {

TEST(SpeechTags, AreTakenOutWithTheirValues)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text", "plain text"},
        {"\\spd=5\\fast \\emp\\word\\rst\\ end", "fast word end"},
        {"\\PIT=3\\high", "high"},
        {"\\vol=9", ""},
        {"a \\other\\ b", "a \\other\\ b"},
        {"trailing \\", "trailing \\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out = "stale";
        text_strip_speech_tags(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

} // namespace

#include "identifiers/measure_identifiers.h"

namespace {

// Every character is 10 pixels wide.
int fixed_width(std::string_view s)
{
    return static_cast<int>(s.size()) * 10;
}

TEST(WrapLines, FitsWordsAndBreaks)
{
    const struct {
        const char* text;
        int width;
        bool word;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 100, true, {"short"}},
        // Narrower than width - 1: nine characters fit in 100 pixels.
        {"abcdefghijkl", 100, true, {"abcdefghi", "jkl"}},
        {"hello big world", 100, true, {"hello big", "world"}},
        {"hello big world", 100, false, {"hello big", " world"}},
        {"one\r\ntwo", 1000, true, {"one", "two"}},
        // An empty line between two CR LFs stays empty; the next starts clean.
        {"one\r\n\r\ntwo", 1000, true, {"one", "", "two"}},
        {"\r\nx", 1000, false, {"", "x"}},
        {"abc", 5, true, {"a", "b", "c"}},
        // No width at all: still one character a line.
        {"abc", INT_MIN, true, {"a", "b", "c"}},
        {"", 100, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines{"stale"};
        wrap_text_lines(c.text, c.width, c.word, fixed_width, lines);
        EXPECT_EQ(lines, c.lines);
    }
}

// Every byte is 5 pixels wide, so a Turkish letter (two bytes) is 10 and a
// prefix that ends inside a letter is narrower than the letter.
int byte_width(std::string_view s)
{
    return static_cast<int>(s.size()) * 5;
}

// Lines end between letters, never inside one: a line cut in the middle of
// a letter is not text, and a letter wider than the line still comes whole.
// A prefix that stops inside a letter is measured as the letters before it:
// the first bytes of a letter alone read as a broken character's mark,
// wider than the letter, and pushed letters that fit to the next line.
TEST(WrapLines, ALetterThatFitsIsNotPushedByItsOwnFirstBytes)
{
    // Ten a whole letter; a text that ends inside one, thirty more.
    const auto width_of = [](std::string_view piece) {
        int w = 0;
        std::size_t i = 0;
        while (i < piece.size()) {
            const unsigned char c = static_cast<unsigned char>(piece[i]);
            const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            w += i + n <= piece.size() ? 10 : 30;
            i += n;
        }
        return w;
    };
    const struct {
        const char* text;
        int width;
        bool word;
        std::vector<std::string> lines;
    } cases[] = {
        {"ğüşı", 22, false, {"ğü", "şı"}},
        {"ğüşı", 42, false, {"ğüşı"}},
        {"şekerç şekerç", 62, true, {"şekerç", "şekerç"}},
        {"abcd", 22, false, {"ab", "cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int again = 0; again < 2; ++again) {
            std::vector<std::string> lines;
            wrap_text_lines(c.text, c.width, c.word, width_of, lines);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST(WrapLines, LinesEndBetweenLettersNeverInsideOne)
{
    const struct {
        const char* text;
        int width;
        bool word;
        std::vector<std::string> lines;
    } cases[] = {
        // Three bytes fit: the line ends after the first letter.
        {"ğüş", 17, false, {"ğ", "ü", "ş"}},
        {"ğüş", 17, true, {"ğ", "ü", "ş"}},
        // Not even one byte fits: a whole letter a line.
        {"ğüş", 5, false, {"ğ", "ü", "ş"}},
        {"ıİ", INT_MIN, true, {"ı", "İ"}},
        {"a\xF0\x9F\x98\x80" "b", 5, false, {"a", "\xF0\x9F\x98\x80", "b"}},
        {"aİb", 12, false, {"a", "İ", "b"}},
        // Where the letters fit the cut is the same as before.
        {"ğüşı", 22, false, {"ğü", "şı"}},
        {"çok iyi", 41, true, {"çok", "iyi"}},
        // Stray continuation bytes still make progress, one run a line.
        {"\x80\x80" "a", 5, false, {"\x80\x80", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        wrap_text_lines(c.text, c.width, c.word, byte_width, lines);
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace

namespace {

TEST_F(BuiltinIdentifiers, HugeNumbersStayInsideTheText)
{
    expect_all({
        {"$left(abc,-99999999999999999999)", ""},
        {"$right(abc,-99999999999999999999)", ""},
        {"$left(abc,99999999999999999999)", "abc"},
        {"$mid(abc,-99999999999999999999)", ""},
        {"$mid(abcdef,2,-99999999999999999999)", ""},
        {"$mid(abcdef,99999999999999999999)", ""},
    });
    expect_error("$str(ab,9999999999999999)", "* Sıra cok uzun: $str");
    expect_error("$str(ab,99999999999999999999)", "* Sıra cok uzun: $str");
}

// A long text of short lines: each line measures only prefixes near its own
// length, never the whole rest of the text, so the work grows with the text
// and not with its square.
TEST(WrapLines, ShortLinesOfALongTextMeasureOnlyNearThemselves)
{
    const struct {
        int width;
        std::size_t line_length;
    } cases[] = {{5, 1}, {40, 3}, {150, 14}};
    const std::string text(kLongText, 'a');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        for (int call = 0; call < 2; ++call) {
            std::size_t measured = 0;
            std::vector<std::string> lines;
            wrap_text_lines(text, c.width, false,
                            [&](std::string_view s) {
                                measured += s.size();
                                return fixed_width(s);
                            },
                            lines);
            ASSERT_EQ(lines.size(), (text.size() + c.line_length - 1) / c.line_length);
            EXPECT_EQ(lines.front(), std::string(c.line_length, 'a'));
            EXPECT_LT(measured, text.size() * 8);
        }
    }
}

} // namespace

#include "model/colors.h"

namespace {

TEST_F(BuiltinIdentifiers, CrcOfFilesAndSystemColours)
{
    char path[] = "/tmp/kest_crc_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    const std::string p = path;
    EXPECT_EQ(eval("$crc(" + p + ")"), "352441C2");
    EXPECT_EQ(eval("$crc(" + p + ",2)"), "352441C2");
    unlink(path);
    EXPECT_EQ(eval("$crc(" + p + ")"), "00000000");
    expect_error("$crc(nothing,1)", "* Geçersiz parametre: $crc");
    const ColorRgb saved = color_system_colors[1];
    color_system_colors[1] = 0x00c0c0c0;
    EXPECT_EQ(eval("$rgb(FACE)"), std::to_string(0x00c0c0c0));
    EXPECT_EQ(eval("$rgb(nothing)"), "");
    color_system_colors[1] = saved;
}

} // namespace
