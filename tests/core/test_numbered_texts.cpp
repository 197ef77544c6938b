/*
 * Checks the lookup of numbered texts. text_load_string takes an id's text from the language table
 * set by text_set_language_table when that table has it, otherwise from the program's own table
 * built from string_table.inc, and gives an empty string for ids in neither. Without a destination
 * it returns one of five buffers used in turn, so a sixth call overwrites the first result. With a
 * std::string it fills that string, returns its c_str and does not move the turn. Every text is
 * cut to 4150 characters, a module text whose printf places differ from the own text is passed
 * over, and the fixture clears the language table around each test.
 */
#include "core/numbered_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

// Same shape as the entries of string_table.inc, so including that file below gives the program's
// own table to compare against.
struct OwnEntry {
    int number;
    const char* text;
};

const OwnEntry kOwnTable[] = {
#include "resources/string_table.inc"
};

// An id that the program's own table does not hold.
int unknown_id()
{
    // Starting at 1 keeps the result positive even when every number is lower; otherwise it is one
    // past the highest number, e.g. a highest of 3503 gives 3504.
    int id = 1;
    for (const OwnEntry& e : kOwnTable)
        id = std::max(id, e.number + 1);
    return id;
}

class NumberedTextsTest : public ::testing::Test {
protected:
    // Cleared before and after each test, so a module table set by one test, even one that stopped
    // on a failed assertion, never changes what the next test loads.
    void SetUp() override { text_clear_language_table(); }
    void TearDown() override { text_clear_language_table(); }
};

TEST_F(NumberedTextsTest, EveryOwnEntryLoadsItsText)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(std::size(kOwnTable), 0u);
    std::set<int> numbers;
    for (const OwnEntry& e : kOwnTable) {
        SCOPED_TRACE(e.number);
        EXPECT_TRUE(numbers.insert(e.number).second) << "number used twice";
        // substr leaves texts of up to 4150 characters whole and cuts longer ones, which is what
        // the loader is expected to give.
        const std::string expected = std::string(e.text).substr(0, 4150);
        EXPECT_EQ(std::string(text_load_string(e.number)), expected);
        // The old content must be replaced, not appended to.
        std::string dest = "old content";
        const char* returned = text_load_string(e.number, &dest);
        // With a destination, the returned pointer is that string's own storage, not one of the
        // turning buffers.
        EXPECT_EQ(returned, dest.c_str());
        EXPECT_EQ(dest, expected);
    }
}

TEST_F(NumberedTextsTest, UnknownIdGivesEmptyText)
{
    // One past the highest own number, zero and negative ids all have no text.
    for (int id : {unknown_id(), 0, -1, -4200}) {
        SCOPED_TRACE(id);
        const char* text = text_load_string(id);
        // The result must never be null, so callers can pass it straight on as a C string.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
        std::string dest = "left over";
        EXPECT_STREQ(text_load_string(id, &dest), "");
        EXPECT_TRUE(dest.empty());
    }
}

TEST_F(NumberedTextsTest, SixthCallWithoutBufferReusesTheFirst)
{
    text_set_language_table({{900001, "one"}, {900002, "two"}, {900003, "three"},
                             {900004, "four"}, {900005, "five"}, {900006, "six"}});
    const char* results[6];
    for (int i = 0; i < 6; ++i)
        results[i] = text_load_string(900001 + i);

    // The first entry reads "six" because the sixth call wrote into the buffer that the first
    // result points at.
    const char* expected[6] = {"six", "two", "three", "four", "five", "six"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(results[i], expected[i]);
    }
    EXPECT_EQ(results[5], results[0]);
    // The first five pointers are all different, which shows five buffers used in turn. The check
    // holds whichever buffer the turn started from.
    for (int i = 1; i < 5; ++i) {
        for (int j = 0; j < i; ++j)
            EXPECT_NE(results[i], results[j]) << i << " " << j;
    }
}

TEST_F(NumberedTextsTest, CallsWithDestinationDoNotTurnTheBuffers)
{
    text_set_language_table({{900001, "kept"}, {900002, "other"}});
    // kept points at whichever buffer is next in turn.
    const char* kept = text_load_string(900001);
    std::string dest;
    // If these ten calls moved the turn, they would go round the five buffers twice and overwrite
    // kept.
    for (int i = 0; i < 10; ++i)
        text_load_string(900002, &dest);
    EXPECT_EQ(dest, "other");
    const char* later[4];
    for (const char*& p : later)
        p = text_load_string(900002);
    EXPECT_STREQ(kept, "kept");
    for (const char* p : later)
        EXPECT_NE(p, kept);
    EXPECT_EQ(text_load_string(900002), kept); // the fifth turns back to it
    // The shared buffer now holds the text of that fifth call.
    EXPECT_STREQ(kept, "other");
}

TEST_F(NumberedTextsTest, LongEntryIsCutAndReusedBufferHoldsNoRemains)
{
    // 5000 characters is longer than the 4150 that every loaded text is cut to.
    const std::string long_text(5000, 'x');
    text_set_language_table({{900010, long_text}, {900011, "ab"}});

    std::string dest;
    text_load_string(900010, &dest);
    EXPECT_EQ(dest, long_text.substr(0, 4150));

    const char* first = text_load_string(900010);
    EXPECT_EQ(std::strlen(first), 4150u);
    // Four more calls use the other four buffers, so the next call lands in the buffer that first
    // points at.
    for (int i = 0; i < 4; ++i)
        text_load_string(900011);
    const char* reused = text_load_string(900011);
    // ASSERT makes sure the zero check below reads the reused buffer. That check reads 4200 bytes,
    // so each buffer must be at least that long.
    ASSERT_EQ(reused, first);
    EXPECT_STREQ(reused, "ab");
    // The buffer was cleared whole before the short text went in.
    EXPECT_TRUE(std::all_of(reused + 2, reused + 4200, [](char c) { return c == '\0'; }));
}

TEST_F(NumberedTextsTest, LanguageTableFirstThenOwnTable)
{
    ASSERT_GT(std::size(kOwnTable), 1u);
    const OwnEntry& replaced = kOwnTable[0];
    const OwnEntry& untouched = kOwnTable[1];
    // Before any module table is set, the own text is given, and 900020 has none.
    EXPECT_STREQ(text_load_string(replaced.number), replaced.text);
    EXPECT_STREQ(text_load_string(900020), "");

    // Replaces one own id and adds an id that the own table lacks.
    text_set_language_table({{replaced.number, "replacement"}, {900020, "only in the module"}});
    struct Case {
        int id;
        std::string text;
    };
    // The untouched id falls back to the own table, and the last id is in neither table, so it
    // gives an empty text.
    const Case with_module[] = {
        {replaced.number, "replacement"},
        {untouched.number, untouched.text},
        {900020, "only in the module"},
        {unknown_id() + 100000, ""},
    };
    for (const Case& c : with_module) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(std::string(text_load_string(c.id)), c.text);
    }

    // Clearing brings back the own text, and the module-only id loses its text.
    text_clear_language_table();
    EXPECT_STREQ(text_load_string(replaced.number), replaced.text);
    EXPECT_STREQ(text_load_string(900020), "");
}

// Texts of the program with places are filled by printf-style formatting:
// a module text is taken only when its places are the program's own, in
// order (fewer at the end are allowed), so that a broken or hostile
// language file cannot make the formatting read or write what it should
// not. Anything else keeps the program's own text.
TEST_F(NumberedTextsTest, ModuleTextsWithOtherPlacesKeepTheOwnText)
{
    // Read while the language table is cleared, so these are the own texts.
    const std::string own_805 = text_load_string(805);   // one %d
    const std::string own_2201 = text_load_string(2201); // one %s
    ASSERT_NE(own_805.find("%d"), std::string::npos);
    ASSERT_NE(own_2201.find("%s"), std::string::npos);
    // A module text is taken when it has the same places, a literal %% that is not a place, or no
    // places at all. The own text is kept when the module text has another conversion, an extra
    // place, %n, a length modifier or a lone % at the end. 900040 has no own text, so only a text
    // without places is taken; otherwise the result is empty.
    const struct {
        int id;
        const char* module;
        bool taken;
    } cases[] = {
        {805, "* %d ileti bekliyor", true},
        {805, "* %%d yüzde, %d ileti", true},
        {805, "hiç yer yok", true},
        {805, "* %s ileti", false},
        {805, "* %d %d", false},
        {805, "* %n", false},
        {805, "* %ld ileti", false},
        {805, "* sonda yüzde %", false},
        {2201, "* /%s: parametre eksik ğüş", true},
        {2201, "* /%d:", false},
        {2201, "* /%s %s %s %s", false},
        {900040, "yalnız modülde", true},
        {900040, "yalnız modülde %s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        // Each case replaces the whole table with its single entry.
        text_set_language_table({{c.id, c.module}});
        const std::string own = c.id == 805 ? own_805 : c.id == 2201 ? own_2201 : "";
        EXPECT_EQ(std::string(text_load_string(c.id)), c.taken ? std::string(c.module) : own);
    }
}

TEST_F(NumberedTextsTest, LanguageTextStopsAtZeroByte)
{
    // The explicit length keeps the bytes after the zero inside the std::string.
    text_set_language_table({{900030, std::string("before\0after", 12)}});
    std::string dest;
    text_load_string(900030, &dest);
    EXPECT_EQ(dest, "before");
    EXPECT_STREQ(text_load_string(900030), "before");
}

} // namespace

// Each "%s" or "%d" takes the next argument; places without one stay empty,
// and the result is cut like every long text.
TEST(TextFill, PlacesTakeTheArgumentsInTurn)
{
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* want;
    };
    // Missing arguments leave their place empty. A % followed by a space, or by nothing, stays as
    // written.
    const Case cases[] = {
        {"* %s joined %s", {"bob", "#a"}, "* bob joined #a"},
        {"%d/%d channels", {"3", "10"}, "3/10 channels"},
        {"%s and %s", {"one"}, "one and "},
        {"no places", {"x"}, "no places"},
        {"100% sure %s", {"yes"}, "100% sure yes"},
        {"ends in %", {}, "ends in %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(text_fill_pattern(c.pattern, c.args), c.want);
    }
    const std::string big(5000, 'x');
    // Two brackets plus 5000 characters make 5002, which is cut to 4150.
    EXPECT_EQ(text_fill_pattern("<%s>", {big}).size(), 4150u);
    // The pattern is the own text of id 3503, with its %s filled.
    EXPECT_EQ(text_fill_id(3503, {"#k"}), "* #k Kanalına Tekrar Giriliyor");
}
