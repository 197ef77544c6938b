/*
 * Tests the UTF-8, UTF-16, code-page, Shift-JIS and ISO-2022-JP conversions against hand-written
 * cases and, where it can, against iconv itself. The string conversions work in place and return 0
 * or -1, and a failure leaves the text as it was. The pointer-based UTF-8/UTF-16 coders move their
 * source and target pointers and report one of the kConv results. Charset numbers reach code pages
 * through charset_codepage_of, wrapped by cp, and kLongText bounds every growing result. The last
 * test feeds biased random bytes through each operation and checks that the lengths and the
 * detectors agree.
 */
#include "core/encodings.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "core/text_limits.h"
#include "support/hook_guard.h"

namespace {

// Independent reference conversion straight through iconv (UTF-8 in).
std::string iconv_from_utf8(const char* to, const std::string& utf8)
{
    // Converts in one iconv call into a buffer four times the input plus slack, enough for any
    // target used here; an unknown encoding gives an empty string after a failed expectation.
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::vector<char> out(utf8.size() * 4 + 32);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inleft = utf8.size();
    char* op = out.data();
    std::size_t outleft = out.size();
    const std::size_t r = iconv(cd, &in, &inleft, &op, &outleft);
    EXPECT_NE(r, static_cast<std::size_t>(-1)) << "reference conversion failed";
    // The flushing call with no input writes any pending shift sequence, so an ISO-2022-JP result
    // ends with its return to ASCII, as sjis_to_jis's output does.
    iconv(cd, nullptr, nullptr, &op, &outleft);
    iconv_close(cd);
    return std::string(out.data(), static_cast<std::size_t>(op - out.data()));
}

std::size_t count_of(const std::string& hay, const std::string& needle)
{
    std::size_t n = 0;
    // Searching again from p + 1 rather than past the match also counts overlapping matches.
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// The code page of a charset as a caller gives it: none (-1) for a negative
// charset.
int cp(int charset)
{
    return charset < 0 ? -1 : charset_codepage_of(charset);
}

// ---------------------------------------------------------------------------
// UTF-8 byte classes.

TEST(Utf8Detect, AsciiMultibyteAndInvalid)
{
    struct Case {
        std::string text;
        int expected;
    };
    // Expected 1 means ASCII only (the empty text included), 2 means at least one well-formed
    // multibyte sequence, and 0 means any malformed byte.
    const Case cases[] = {
        {"", 1},
        {"plain ASCII text 123", 1},
        {"caf\xC3\xA9", 2},                   // e-acute in UTF-8
        {"\xC4\x9F\xC3\xBC\xC5\x9F", 2},      // Turkish letters
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2},      // Japanese
        {"\xF0\x9F\x98\x80", 2},              // four-byte form
        {"\xE9", 0},                          // a lone Latin-1 byte
        {"caf\xE9 ok", 0},
        {"caf\xC3", 0},                       // cut at the end
        {"a\x80" "b", 0},                     // stray continuation
        {"\xE2\x82" "a", 0},                  // continuation missing
        {"\xFE", 0},
        {"\xFF\xFE", 0},
        // Detection checks the lead forms only: an overlong form passes.
        {"\xC0\x80", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8_detect(c.text), c.expected);
    }
    // The e-acute case again, passed as a string literal instead of a std::string.
    EXPECT_EQ(utf8_detect("caf\xC3\xA9"), 2);
}

TEST(Utf8SequenceAt, WalksWellFormedCharacters)
{
    // "a" (1 byte) at 0, e-acute (2 bytes) at 1, the euro (3 bytes) at 3, then a stray
    // continuation byte at 6.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\x80";
    EXPECT_EQ(utf8_sequence_at(text, 0), 1);
    EXPECT_EQ(utf8_sequence_at(text, 1), 2);
    EXPECT_EQ(utf8_sequence_at(text, 2), 0); // inside a character
    EXPECT_EQ(utf8_sequence_at(text, 3), 3);
    EXPECT_EQ(utf8_sequence_at(text, 6), 0); // stray
    EXPECT_EQ(utf8_sequence_at(text, 7), 0); // past the end
    // A three-byte form cut short at the end of the text gives 0 as well.
    EXPECT_EQ(utf8_sequence_at("\xE2\x82", 0), 0);
}

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16.

// A cut never splits a character: one that crosses the limit is left out
// whole; bytes that form no character are cut where the limit falls.
TEST(Utf8Cut, LeavesOutACharacterThatCrossesTheLimit)
{
    const std::string sh = "\xC5\x9F", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const struct {
        std::string text;
        std::size_t limit, length;
    } cases[] = {
        {"abc", 3, 3},
        {"abc", 5, 3},
        {"ab" + sh, 3, 2},
        {"ab" + sh, 4, 4},
        {"a" + euro, 2, 1},
        {"a" + euro, 3, 1},
        {"a" + euro, 4, 4},
        {"a" + smile + "b", 4, 1},
        {"a" + smile + "b", 5, 5},
        {std::string(8, '\x80'), 4, 4},   // no characters at all
        {"a" + sh + "\x9F\x9F", 4, 4},    // stray tail bytes after a whole one
        {"", 0, 0},
    };
    // Example: for "a" + euro with limit 3, the euro takes bytes 1 to 3, one byte past the limit,
    // so only "a" (length 1) is kept; a limit of 4 keeps all four bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes at " << c.limit);
        EXPECT_EQ(utf8_cut_length(c.text, c.limit), c.length);
        std::string cut = c.text;
        utf8_cut(cut, c.limit);
        EXPECT_EQ(cut, c.text.substr(0, c.length));
    }
}

// A full buffer gives back the first bytes of a character it stopped in.
TEST(Utf8Cut, WholeLengthLeavesAnUnfinishedCharacterForTheNextPiece)
{
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"abc", 3},
        {"ab\xC5", 2},
        {"ab\xC5\x9F", 4},
        {"a\xE2\x82", 1},
        {"a\xE2\x82\xAC", 4},
        {"a\xF0\x9F\x98", 1},
        {"a\xF0\x9F\x98\x80", 5},
        {"\x80\x80\x80\x80", 4},  // no character: kept as it is
        {"\xF0", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(utf8_whole_length(c.text), c.length);
    }
}

TEST(Utf8ToUtf16, StrictAndLenientResults)
{
    struct Case {
        std::string src;
        bool lenient;
        int result;
        std::u16string out;     // what was written
        std::size_t consumed;   // source bytes taken
    };
    // Strict mode stops at a surrogate or a code point above U+10FFFF with src still on its first
    // byte, while lenient mode writes U+FFFD and moves on. Overlong forms, stray or missing
    // continuations are illegal in both modes. A text ending inside a character reports
    // kConvSourceExhausted after converting the complete part.
    const Case cases[] = {
        {"A\xC3\xA9", false, kConvOk, u"A\u00E9", 3},
        {"\xF0\x9F\x98\x80", false, kConvOk, u"\U0001F600", 4},
        {"a\xED\xA0\x80", false, kConvSourceIllegal, u"a", 1},      // surrogate, strict
        {"a\xED\xA0\x80", true, kConvOk, u"a\uFFFD", 4},            // surrogate, lenient
        {"\xF4\x90\x80\x80", false, kConvSourceIllegal, u"", 0},    // above U+10FFFF
        {"\xF4\x90\x80\x80", true, kConvOk, u"\uFFFD", 4},
        {"\xF8\x88\x80\x80\x80", true, kConvOk, u"\uFFFD", 5},      // five-byte form
        {"a\xC0\x80", true, kConvSourceIllegal, u"a", 1},           // overlong, either way
        {"a\xE0\x80\x80", true, kConvSourceIllegal, u"a", 1},
        {"a\x80", true, kConvSourceIllegal, u"a", 1},
        {"a\xC3\x41", true, kConvSourceIllegal, u"a", 1},
        {"ab\xE2\x82", true, kConvSourceExhausted, u"ab", 2},       // cut inside a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.src) + (c.lenient ? " lenient" : " strict"));
        char16_t buf[16] = {};
        const unsigned char* src = reinterpret_cast<const unsigned char*>(c.src.data());
        const unsigned char* begin = src;
        char16_t* dst = buf;
        // src and dst are moved through the references, so the written units and the consumed
        // bytes are read from how far they moved.
        EXPECT_EQ(utf8_to_utf16(src, src + c.src.size(), dst, buf + 16, c.lenient), c.result);
        EXPECT_EQ(std::u16string(buf, static_cast<std::size_t>(dst - buf)), c.out);
        EXPECT_EQ(static_cast<std::size_t>(src - begin), c.consumed);
    }
}

TEST(Utf8ToUtf16, TargetFullStopsBeforeTheCharacter)
{
    const std::string src = "a\xF0\x9F\x98\x80";
    char16_t buf[2] = {};
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src.data());
    char16_t* d = buf;
    // Room for "a" and one more unit: the surrogate pair does not fit.
    EXPECT_EQ(utf8_to_utf16(s, s + src.size(), d, buf + 2, false), kConvTargetExhausted);
    // Both pointers stop after "a": none of the emoji is written or consumed.
    EXPECT_EQ(d - buf, 1);
    EXPECT_EQ(s - reinterpret_cast<const unsigned char*>(src.data()), 1);
}

TEST(Utf16ToUtf8, SurrogatesStrictAndLenient)
{
    struct Case {
        std::u16string src;
        bool lenient;
        int result;
        std::string out;
    };
    // A lone low or high surrogate is illegal in strict mode; lenient mode writes it as its own
    // three-byte form. A high surrogate as the last unit reports kConvSourceExhausted, since its
    // partner may still follow.
    const Case cases[] = {
        {u"A\u00E9\u20AC", false, kConvOk, "A\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", false, kConvOk, "\xF0\x9F\x98\x80"},
        {std::u16string(u"x") + char16_t(0xDC00), false, kConvSourceIllegal, "x"},
        {std::u16string(u"x") + char16_t(0xDC00), true, kConvOk, "x\xED\xB0\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"y", false, kConvSourceIllegal, ""},
        {std::u16string(1, char16_t(0xD800)) + u"y", true, kConvOk, "\xED\xA0\x80y"},
        {std::u16string(u"z") + char16_t(0xD83D), true, kConvSourceExhausted, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.out) + (c.lenient ? " lenient" : " strict"));
        unsigned char buf[32] = {};
        const char16_t* src = c.src.data();
        unsigned char* dst = buf;
        EXPECT_EQ(utf16_to_utf8(src, src + c.src.size(), dst, buf + sizeof buf, c.lenient), c.result);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(dst - buf)), c.out);
    }
    // Target full: nothing of the character that does not fit is written.
    const std::u16string euro = u"\u20AC";
    unsigned char small[2];
    const char16_t* s = euro.data();
    unsigned char* d = small;
    // The euro needs three bytes and the target holds only two.
    EXPECT_EQ(utf16_to_utf8(s, s + 1, d, small + 2, true), kConvTargetExhausted);
    EXPECT_EQ(d, small);
    EXPECT_EQ(s, euro.data());
}

TEST(Utf16Alloc, RoundTripsAndFailures)
{
    const std::string turkish = "\xC3\x87" "a\xC4\x9Fr\xC4\xB1 \xC5\x9F\xC3\xB6yle \xC4\xB0stanbul \xF0\x9F\x98\x80";
    auto wide = utf8_to_utf16_alloc(turkish);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, u"\u00C7a\u011Fr\u0131 \u015F\u00F6yle \u0130stanbul \U0001F600");
    auto back = utf16_to_utf8_alloc(*wide);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, turkish);

    // An empty input gives no value, as does illegal UTF-8 or a text cut inside a character.
    EXPECT_FALSE(utf8_to_utf16_alloc("").has_value());
    EXPECT_FALSE(utf16_to_utf8_alloc(u"").has_value());
    EXPECT_FALSE(utf8_to_utf16_alloc("ok \xE9").has_value());      // illegal source
    EXPECT_FALSE(utf8_to_utf16_alloc("cut \xE2\x82").has_value());  // ends inside a character
    // The second argument caps how much input is taken: 3 of "abcdef" gives "abc", and a cap past
    // the end takes all of it.
    EXPECT_EQ(*utf8_to_utf16_alloc("abcdef", 3), u"abc");
    EXPECT_EQ(*utf8_to_utf16_alloc("abc", 99), u"abc");
    EXPECT_EQ(*utf16_to_utf8_alloc(u"abcdef", 2), "ab");
    // Lenient: a surrogate decoded from UTF-8 becomes U+FFFD.
    EXPECT_EQ(*utf8_to_utf16_alloc("\xED\xA0\x80"), u"\uFFFD");
}

// ---------------------------------------------------------------------------
// Code pages.

class CodePageTest : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
    }
    void TearDown() override
    {
    }

private:
};

TEST_F(CodePageTest, RoundTripThroughCharsets)
{
    struct Case {
        const char* name;
        int charset;
        std::string utf8;
        std::string bytes;
    };
    // Each case must convert from UTF-8 to the page's bytes and back unchanged; in the Shift-JIS
    // case ASCII passes through as single bytes between two-byte kanji.
    const Case cases[] = {
        {"Turkish 1254", 162, "\xC4\x9F\xC3\xBC\xC5\x9F\xC4\xB1\xC3\xB6\xC3\xA7\xC4\x9E\xC3\x9C\xC5\x9E\xC4\xB0\xC3\x96\xC3\x87",
         "\xF0\xFC\xFE\xFD\xF6\xE7\xD0\xDC\xDE\xDD\xD6\xC7"},
        {"Western 1252", 0, "caf\xC3\xA9 \xE2\x82\xAC 5 \xC3\x9F", "caf\xE9 \x80 5 \xDF"},
        {"Cyrillic 1251", 204, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Greek 1253", 161, "\xCE\xB1\xCE\xB2\xCE\xB3", "\xE1\xE2\xE3"},
        {"Shift-JIS 932", 128, "\xE6\x97\xA5\xE6\x9C\xAC" "abc", "\x93\xFA\x96\x7B" "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.utf8;
        ASSERT_EQ(utf8_to_charset(cp(c.charset), text), 0);
        EXPECT_EQ(text, c.bytes);
        ASSERT_EQ(charset_to_utf8(cp(c.charset), text), 0);
        EXPECT_EQ(text, c.utf8);
    }
}

TEST_F(CodePageTest, CompositesAndMissingCharacters)
{
    struct Case {
        const char* name;
        int charset;
        std::string utf8;
        std::string bytes;
    };
    const Case cases[] = {
        // A base letter with a separate combining mark is sent precomposed.
        {"e + acute", 0, "e\xCC\x81", "\xE9"},
        {"s + cedilla", 162, "s\xCC\xA7" "a", "\xFE" "a"},
        {"I + dot above", 162, "I\xCC\x87", "\xDD"},
        // A character the code page lacks becomes '?'.
        {"kanji in 1254", 162, "a\xE6\x97\xA5" "b", "a?b"},
        {"emoji in 1252", 0, "x\xF0\x9F\x98\x80y", "x?y"},
        {"lone mark", 0, "\xCC\x81", "?"},
    };
    // All of these succeed: composing a mark and substituting '?' do not count as failures.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.utf8;
        ASSERT_EQ(utf8_to_charset(cp(c.charset), text), 0);
        EXPECT_EQ(text, c.bytes);
    }
}

TEST_F(CodePageTest, FailuresLeaveTheTextAlone)
{
    struct Case {
        const char* name;
        int codepage;
        std::string text;
        bool to_utf8;
    };
    // One byte over kLongText is refused before any conversion.
    const std::string too_long(kLongText + 1, 'a');
    const std::string grows(3000, '\xE9'); // 3000 bytes become 6000 in UTF-8
    // cp(2) gives code page 42, which has no iconv name, so it fails like -1 does in both
    // directions.
    const Case cases[] = {
        {"negative charset", cp(-1), "abc", true},
        {"negative charset back", cp(-1), "abc", false},
        {"symbol page", cp(2), "abc", true},
        {"undefined byte in 1252", cp(0), "a\x81z", true},
        {"cut double-byte character", cp(128), "ab\x93", true},
        {"illegal UTF-8 source", cp(162), "a\xE9z", false},
        {"a window that is no record", -1, "abc", true},
        {"input over the limit", cp(0), too_long, true},
        {"result over the limit", cp(0), grows, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        const int r = c.to_utf8 ? charset_to_utf8(c.codepage, text) : utf8_to_charset(c.codepage, text);
        EXPECT_EQ(r, -1);
        // Every failure returns -1 and leaves the text exactly as it was given.
        EXPECT_EQ(text, c.text);
    }
    // An empty text succeeds even with no code page, since there is nothing to convert.
    std::string empty;
    EXPECT_EQ(charset_to_utf8(cp(162), empty), 0);
    EXPECT_EQ(utf8_to_charset(cp(-1), empty), 0);
}

TEST_F(CodePageTest, TheCharsetTableGivesTheCodePage)
{
    struct Case {
        int charset;
        int codepage;
    };
    // Charset 1 and unknown ones such as 999 or -7 give 0, the system page. 77 gives 2, named
    // MACINTOSH below, and 2 gives 42, which has no name.
    const Case cases[] = {
        {1, 0},      {0, 1252},   {77, 2},     {255, 1},    {2, 42},     {128, 932},  {162, 1254},
        {204, 1251}, {161, 1253}, {163, 1258}, {130, 1361}, {999, 0},    {-7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(charset_codepage_of(c.charset), c.codepage) << c.charset;

    // The code page given decides, whatever charset the text came from.
    std::string text = "\xFD";
    // Passing a code page directly skips the charset table, so the same kind of byte reads as
    // whatever that page defines.
    ASSERT_EQ(charset_to_utf8(1254, text), 0);
    EXPECT_EQ(text, "\xC4\xB1");
    text = "\xCF";
    ASSERT_EQ(charset_to_utf8(1251, text), 0);
    EXPECT_EQ(text, "\xD0\x9F");
}

TEST(CodePageNames, IconvNames)
{
    struct Case {
        int codepage;
        const char* name;
    };
    // Windows pages map to their CP names, 2 to MACINTOSH and 65001 to UTF-8; 42, unknown numbers
    // and -1 have no name.
    const Case cases[] = {{1254, "CP1254"}, {1252, "CP1252"}, {932, "CP932"}, {874, "CP874"},
                          {1361, "CP1361"}, {2, "MACINTOSH"}, {65001, "UTF-8"}, {42, ""},
                          {12345, ""},      {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepage);
        EXPECT_EQ(codepage_iconv_name(c.codepage), c.name);
    }
    // The system page is whatever the locale says, and iconv must know it.
    const std::string system = codepage_iconv_name(0);
    ASSERT_FALSE(system.empty());
    iconv_t cd = iconv_open("UTF-8", system.c_str());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

TEST_F(CodePageTest, MixedTextBecomesUtf8)
{
    struct Case {
        const char* name;
        int charset;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        // The UTF-8 "c-cedilla" stays, the 1254 byte 0xFD becomes dotless i.
        {"1254 bytes and UTF-8", 162, "\xC3\xA7" "ay s\xFD" "cak", "\xC3\xA7" "ay s\xC4\xB1" "cak"},
        {"only code page", 0, "caf\xE9", "caf\xC3\xA9"},
        {"only UTF-8", 0, "caf\xC3\xA9", "caf\xC3\xA9"},
        // A run the code page cannot read is kept as it was.
        {"undefined byte kept", 0, "a\x81" "b \xC3\xBC", "a\x81" "b \xC3\xBC"},
        // A broken UTF-8 sequence is a run of code-page bytes.
        {"cut sequence", 162, "\xC3" "a", "\xC3\x83" "a"},
        {"empty", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // The mixed conversion returns 0 in every case here, because a run it cannot read is kept
        // rather than failing the whole text.
        EXPECT_EQ(charset_to_utf8_mixed(cp(c.charset), text), 0);
        EXPECT_EQ(text, c.expected);
    }
}

// Whether the text is UTF-8 as the Unicode standard allows it, by iconv's
// own reading (no overlong form, no surrogate, nothing above U+10FFFF).
bool strict_utf8(const std::string& text)
{
    // The text passes only if iconv takes every byte in one call. A sequence cut at the end also
    // fails, because iconv stops before it and inleft stays above zero.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> out(text.size() * 4 + 8);
    char* in = const_cast<char*>(text.data());
    std::size_t inleft = text.size();
    char* op = out.data();
    std::size_t outleft = out.size();
    const bool ok = iconv(cd, &in, &inleft, &op, &outleft) != static_cast<std::size_t>(-1) && inleft == 0;
    iconv_close(cd);
    return ok;
}

// The system page of a UTF-8 locale (and 65001) cannot read legacy bytes
// through iconv: they are read as the display shows them, Windows-1252 with
// every byte a character, so what a UTF-8-sending window sends is UTF-8.
TEST_F(CodePageTest, MixedTextInAUtf8CodePageIsAlwaysUtf8)
{
    struct Case {
        const char* name;
        int codepage;
        std::string text;
        std::string expected;
    };
    // In 65001 any byte outside a well-formed letter becomes its Windows-1252 character in UTF-8,
    // even a byte that page leaves undefined (0x81 becomes C2 81). Overlong, surrogate and
    // five-byte forms are taken as separate bytes.
    const Case cases[] = {
        {"legacy byte beside a letter", 65001, "\xFE" "eker \xC4\x9F", "\xC3\xBE" "eker \xC4\x9F"},
        {"undefined 1252 byte", 65001, "a\x81" "b", "a\xC2\x81" "b"},
        {"euro sign", 65001, "\x80" "5", "\xE2\x82\xAC" "5"},
        {"lone continuation and 0xFF", 65001, "\xBF\xFF", "\xC2\xBF\xC3\xBF"},
        {"cut letter at the end", 65001, "\xC3\xA7\xC4", "\xC3\xA7\xC3\x84"},
        {"overlong slash", 65001, "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", 65001, "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"five-byte form", 65001, "\xF8\x88", "\xC3\xB8\xCB\x86"},
        {"only letters", 65001, "\xC4\xB1\xC5\x9F", "\xC4\xB1\xC5\x9F"},
        // Overlong forms and surrogates are code-page bytes in any page.
        {"overlong in 1254", 1254, "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate in 1254", 1254, "x\xED\xA0\x80", "x\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(charset_to_utf8_mixed(c.codepage, text), 0);
        EXPECT_EQ(text, c.expected);
        // Each result must also pass iconv's strict reading, not only utf8_detect, which lets
        // overlong forms through.
        EXPECT_TRUE(strict_utf8(text));
    }
    // Any bytes at all, in the UTF-8 page.
    std::mt19937 rng(1254);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 1 to 97 bytes, each byte drawn uniformly.
        std::string text(static_cast<std::size_t>(round % 97 + 1), '\0');
        for (char& ch : text) ch = static_cast<char>(byte(rng));
        std::string converted = text;
        charset_to_utf8_mixed(65001, converted);
        ASSERT_TRUE(strict_utf8(converted)) << round;
    }
}

TEST_F(CodePageTest, MixedTextStopsGrowingOnACharacterBoundary)
{
    std::string text;
    // 1500 repeats make 4500 bytes, and each lone 0xE9 grows to two bytes, 6000 in all, so the
    // result is cut at the limit.
    for (int i = 0; i < 1500; ++i) text += "\xC3\xA9\xE9"; // UTF-8 e-acute, then 1252 e-acute
    ASSERT_EQ(charset_to_utf8_mixed(cp(0), text), 0);
    // The cut falls between characters: at kLongText exactly, or one byte short when a two-byte
    // letter would cross it.
    EXPECT_LE(text.size(), kLongText);
    EXPECT_GE(text.size(), kLongText - 1);
    EXPECT_EQ(utf8_detect(text), 2);
    // No raw 0xE9 remains in front of a UTF-8 lead, so every byte kept was converted.
    EXPECT_EQ(text.find("\xE9\xC3"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Combining characters and spans.

TEST(CombiningSet, Members)
{
    struct Case {
        unsigned cp;
        int expected;
    };
    // Each range is probed at its first and last member and at the first code point after it, e.g.
    // 0x0300 to 0x034F in and 0x0350 out, with 767 (0x02FF) just below; 0x10000 is outside the
    // set.
    const Case cases[] = {
        {0x0041, 0}, {767, 0},     {0x0300, 1}, {0x0301, 1}, {0x034F, 1}, {0x0350, 0}, {0x0360, 1},
        {0x036F, 1}, {0x0370, 0},  {0x05BF, 1}, {0x05C0, 0}, {0x05C4, 1}, {0x0670, 1}, {0x0671, 0},
        {0x0E31, 1}, {0x0E32, 0},  {0x17D3, 1}, {0x17D4, 0}, {0x20D0, 1}, {0x20EB, 0}, {0x3099, 1},
        {0x309B, 0}, {0xFB1E, 1},  {0xFE00, 1}, {0xFE0F, 1}, {0xFE10, 0}, {0xFE23, 1}, {0xFE24, 0},
        {0xFFFF, 0}, {0x10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        EXPECT_EQ(utf16_in_char_set(c.cp), c.expected);
    }
}

TEST(CombiningSet, Utf8CharInSet)
{
    struct Case {
        std::string text;
        int expected;
    };
    // Only the first character counts: a mark after a base letter gives 0, as do a cut sequence
    // and the empty text.
    const Case cases[] = {
        {"\xCC\x81" "abc", 1},     // U+0301
        {"\xE3\x82\x99", 1},       // U+3099
        {"\xC3\xA9", 0},           // a base letter
        {"a\xCC\x81", 0},          // the mark is not first
        {"\xCC", 0},               // cut
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8_char_in_set(c.text), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Shift-JIS and ISO-2022-JP.

TEST(SjisDetect, Decisions)
{
    struct Case {
        std::string bytes;
        int expected;
    };
    // 1 means a kanji pair shows Shift-JIS and -1 means nothing is decided, as for ASCII,
    // half-width katakana, 0xE0-0xEF leads or empty text. 0 means bytes Shift-JIS cannot hold,
    // such as a lone lead at the end or a second byte out of range.
    const Case cases[] = {
        {"plain", -1},
        {"\x93\xFA\x96\x7B", 1},          // two kanji
        {"\xB1\xB2\xB3", -1},             // half-width katakana only
        {"\xE0\x40", -1},                 // lead 0xE0-0xEF decides nothing
        {"\x8E\xA1", -1},                 // 0x8E with a second byte above 0xA0
        {"\x8E\x9F", 1},
        {"\x80", 0},
        {"a\xF0\x40", 0},
        {"\xFF", 0},
        {"ok\x93", 0},                    // lead at the end
        {"\x81\x30", 0},                  // second byte too low
        {"\x81\xFD", 0},                  // second byte too high
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sjis_detect(c.bytes), c.expected);
    }
}

TEST(SjisJis, RoundTripsMatchIconv)
{
    const char* texts[] = {
        ("abc\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "def"),                      // kanji between ASCII
        "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF",         // hiragana only
        "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A test \xE6\xBC\xA2\xE5\xAD\x97", // two runs
        "\xE3\x80\x8C\xE3\x80\x80\xE3\x80\x81\xE3\x80\x82\xE3\x80\x8D",        // ideographic space and punctuation
    };
    for (const char* utf8 : texts) {
        SCOPED_TRACE(utf8);
        // iconv gives both encodings of each text; sjis_to_jis must match its ISO-2022-JP output
        // exactly, escapes included, and jis_to_sjis must restore the Shift-JIS bytes.
        const std::string sjis = iconv_from_utf8("CP932", utf8);
        const std::string jis = iconv_from_utf8("ISO-2022-JP", utf8);
        ASSERT_FALSE(sjis.empty());
        std::string text = sjis;
        sjis_to_jis(text);
        EXPECT_EQ(text, jis);
        jis_to_sjis(text);
        EXPECT_EQ(text, sjis);
    }
}

TEST(SjisJis, EscapesAroundEachRun)
{
    const std::string sjis = iconv_from_utf8("CP932", "ab\xE6\x97\xA5\xE6\x9C\xAC" "cd");
    std::string text = sjis;
    sjis_to_jis(text);
    // One kanji run gets a single ESC $ B before it and a single ESC ( B after it.
    EXPECT_EQ(count_of(text, "\x1b$B"), 1u);
    EXPECT_EQ(count_of(text, "\x1b(B"), 1u);
    // Five bytes: the two ASCII letters and the three-byte escape.
    EXPECT_EQ(text.substr(0, 5), "ab\x1b$B");
    EXPECT_EQ(text.substr(text.size() - 5), "\x1b(Bcd");
}

TEST(SjisJis, LineEnds)
{
    const std::string nihon = "\x93\xFA\x96\x7B";
    struct Case {
        const char* name;
        std::string sjis;
        std::string jis;
    };
    // sjis_to_jis turns CR LF into a bare LF, placed after the return to ASCII.
    const Case cases[] = {
        {"CR LF becomes LF", nihon + "\r\nx", "\x1b$BF|K\\\x1b(B\nx"},
        {"trailing CR LF", nihon + "\r\n", "\x1b$BF|K\\\x1b(B\n"},
        // A lone CR would add a line feed: the text stays as it was.
        {"lone CR", nihon + "\rx", nihon + "\rx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.sjis;
        sjis_to_jis(text);
        EXPECT_EQ(text, c.jis);
    }

    struct Back {
        std::string jis;
        std::string sjis;
    };
    // Going back, a bare LF becomes CR LF and an existing CR LF is kept as it is, not doubled.
    const Back backs[] = {
        {"\nabc", "\r\nabc"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\x1b$BF|K\\\x1b(B\n", nihon + "\r\n"},
    };
    for (const Back& b : backs) {
        SCOPED_TRACE(testing::PrintToString(b.jis));
        std::string text = b.jis;
        jis_to_sjis(text);
        EXPECT_EQ(text, b.sjis);
    }
}

TEST(SjisJis, EscapeVariantsAndHostileInput)
{
    struct Case {
        const char* name;
        std::string jis;
        std::string sjis;
    };
    const Case cases[] = {
        {"ESC $ @ and ESC ( J", "\x1b$@$\"\x1b(Jab", "\x82\xA0" "ab"},
        {"ESC $ D and ESC ( I", "\x1b$D$\"\x1b(Iab", "\x82\xA0" "ab"},
        {"odd byte at the end", "\x1b$B$\"!", "\x82\xA0!"},
        {"pair broken by a control", "\x1b$B!\n", "!\r\n"},
        {"cut escape", "ab\x1b$", "ab\x1b$"},
        {"lone escape", "\x1b", "\x1b"},
        {"unknown escape", "\x1b(Zx", "\x1b(Zx"},
        {"high bytes in double-byte mode", "\x1b$B\xFF\xFE", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.jis;
        jis_to_sjis(text);
        EXPECT_EQ(text, c.sjis);
    }
    std::string bad = "\x80\x93"; // cannot be Shift-JIS
    sjis_to_jis(bad);
    // Text that cannot be Shift-JIS is left untouched by sjis_to_jis.
    EXPECT_EQ(bad, "\x80\x93");
}

TEST(SjisJis, OutputStopsAtTheLimit)
{
    // 4000 line feeds would become 8000 bytes; the output stops at kLongText and begins with whole
    // CR LF pairs.
    std::string lines(4000, '\n');
    jis_to_sjis(lines);
    EXPECT_LE(lines.size(), kLongText);
    EXPECT_EQ(lines.substr(0, 4), "\r\n\r\n");

    // Every kanji run costs six bytes of escapes: the text outgrows the limit.
    std::string sjis;
    // 1300 runs of one kanji plus 'a' are 3900 bytes; each run becomes 3 + 2 + 3 + 1 = 9 bytes,
    // 11700 in all, so the output must be cut.
    for (int i = 0; i < 1300; ++i) sjis += "\x93\xFA" "a";
    std::string text = sjis;
    sjis_to_jis(text);
    EXPECT_LE(text.size(), kLongText);
    // The cut keeps within one nine-byte unit of the limit and never leaves a run open, so entries
    // and returns pair up.
    EXPECT_GT(text.size(), kLongText - 9);
    EXPECT_EQ(count_of(text, "\x1b$B"), count_of(text, "\x1b(B"));
    jis_to_sjis(text);
    EXPECT_EQ(sjis.compare(0, text.size(), text), 0); // a prefix of the original
}

// ---------------------------------------------------------------------------
// Hostile bytes: random texts through every operation. Nothing may read out
// of bounds (the sanitizers watch), and the results must agree.

std::string random_bytes(std::mt19937& rng, std::size_t n)
{
    // Biased towards the bytes that matter: high bytes, continuation bytes,
    // escapes and line ends.
    static const unsigned char kSpecial[] = {0x1B, '\r', '\n', '$', '(', 'B', '@', 0x80, 0xBF, 0xC0,
                                             0xC3, 0xE2, 0xED, 0xF0, 0xF4, 0xF8, 0xFC, 0xFE, 0xFF, 0x81,
                                             0x93, 0x9F, 0xE0, 0xEF, 0x21, 0x7E, 0xCC, 0x81, ':', ' '};
    // One draw in three takes any byte; the other two take a byte from kSpecial.
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<std::size_t> special(0, std::size(kSpecial) - 1);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(pick(rng) == 0 ? any(rng) : kSpecial[special(rng)]);
    return s;
}

TEST(HostileBytes, EveryOperationStaysInBoundsAndAgrees)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 80);
    for (int round = 0; round < 3000; ++round) {
        // Every hundredth round uses 5000 bytes to reach the length limits; the others use up to
        // 80.
        const std::size_t n = round % 100 == 0 ? 5000 : length(rng);
        const std::string text = random_bytes(rng, n);
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));

        const int detect = utf8_detect(text);
        // For short texts, walks character by character with utf8_sequence_at and requires
        // utf8_detect to agree: 0 if any position starts no character, 2 if any character is
        // longer than a byte, otherwise 1.
        if (n <= 80) {
            bool broken = false, multi = false;
            for (std::size_t i = 0; i < n && !broken;) {
                const int len = utf8_sequence_at(text, i);
                ASSERT_GE(len, 0);
                ASSERT_LE(static_cast<std::size_t>(len), n - i);
                broken = len == 0;
                multi = multi || len > 1;
                i += static_cast<std::size_t>(len);
            }
            ASSERT_EQ(detect, broken ? 0 : (multi ? 2 : 1));
        }

        // Any UTF-16 result must convert back, and a non-empty ASCII text must always convert.
        auto wide = utf8_to_utf16_alloc(text);
        if (wide) {
            ASSERT_TRUE(utf16_to_utf8_alloc(*wide).has_value());
        }
        if (detect == 1 && n > 0) {
            ASSERT_TRUE(wide.has_value());
        }

        std::string a = text;
        charset_to_utf8_mixed(cp(162), a);
        ASSERT_LE(a.size(), kLongText);
        std::string b = text;
        // A successful code page 932 conversion must produce text that utf8_detect accepts.
        const int rb = charset_to_utf8(cp(128), b);
        if (rb == 0) {
            ASSERT_NE(utf8_detect(b), 0);
        }
        std::string c = text;
        utf8_to_charset(cp(162), c);
        std::string d = text;
        jis_to_sjis(d);
        ASSERT_LE(d.size(), kLongText);
        std::string e = text;
        sjis_to_jis(e);
        // sjis_to_jis can leave an input longer than kLongText unchanged, so its bound is the
        // larger of the two lengths.
        ASSERT_LE(e.size(), std::max(n, kLongText));
        // Their results go unchecked; these calls only run for their reads over the bytes.
        sjis_detect(text);
        utf8_char_in_set(text);
    }
}

} // namespace
