// Terminal colour sequences to control codes and back.
#include <gtest/gtest.h>

#include <string>

#include "display/ansi.h"

namespace {

// E starts each terminal sequence. K is the colour code, followed by text digits and optionally
// ",background".
const std::string E = "\x1B";
const std::string K = "\x03";

// Traced from the cases: 31 alone gives 04, but with 1 before or after it gives 13. 44 then 33
// writes one code "08,02", while 33 then 44 writes "08" and then "99,02", since a background that
// comes after a written colour is paired with text colour 99.
TEST(AnsiToCodes, SequencesBecomeCodesOrVanish)
{
    struct Case {
        const char* what;
        std::string in, out;
    } const cases[] = {
        {"bold then red is one bright code", E + "[1;31mx", K + "13x"},
        {"red then bold turns the code bright", E + "[31;1mx", K + "13x"},
        {"background then foreground share one code", E + "[44;33mx", K + "08,02x"},
        {"foreground then background are two codes", E + "[33;44mx", K + "08" + K + "99,02x"},
        {"a second foreground overwrites the first", E + "[31;32mx", K + "03x"},
        {"faint turns a bright code back", E + "[1;31;2mx", K + "04x"},
        {"faint alone is light grey", E + "[2mx", K + "15x"},
        {"reset, underline and reverse", E + "[0;4;7mx", "\x0F\x1F\x16x"},
        {"an empty sequence is plain", "a" + E + "[mb", "a\x0F" "b"},
        {"runs of separators count once", E + "[;;31;;mx", K + "04x"},
        {"unknown parameters write nothing", E + "[5;38mx", "x"},
        {"clear screen vanishes", "a" + E + "[2Jb", "ab"},
        {"cursor position vanishes", "a" + E + "[10;20Hb", "ab"},
        {"escape before another letter leaves the letter", "a" + E + "Xb", "aXb"},
        {"an unfinished sequence is dropped", "a" + E + "[31", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = c.in;
        // ansi_to_codes rewrites the string in place. Each case therefore copies its input first.
        ansi_to_codes(t);
        EXPECT_EQ(t, c.out);
    }
}

// A 256-colour or direct-colour selection carries its own numbers after
// 38 (foreground), 48 (background) or 58 (underline colour); those numbers
// are arguments, never parameters of their own: index 4 is no underline,
// 0 no reset, 7 no reverse, 31 no red.
TEST(AnsiToCodes, ArgumentsOfExtendedColoursAreNotParameters)
{
    // After 38, 48 or 58, a "5" takes one more number and a "2" takes three. "38;5" at the end
    // takes nothing, and "38;31" has no kind, so 31 is still read as red, giving 04.
    struct Case {
        const char* what;
        std::string in, out;
    } const cases[] = {
        {"256-colour foreground index 4", E + "[38;5;4mx", "x"},
        {"256-colour background index 7", E + "[48;5;7mx", "x"},
        {"256-colour index 0 is no reset", "a" + E + "[38;5;0mb", "ab"},
        {"256-colour index 1 is no bright", E + "[38;5;1mx", "x"},
        {"256-colour index 31 is no red", E + "[38;5;31mx", "x"},
        {"underline colour index 4", E + "[58;5;4mx", "x"},
        {"direct colour black", "a" + E + "[38;2;0;0;0mb", "ab"},
        {"direct colour with values that look like codes", E + "[48;2;4;7;31mx", "x"},
        {"parameters after the selection still count", E + "[38;5;196;4;31mx", "\x1F" + K + "04x"},
        {"parameters before it still count", E + "[1;38;5;4;44mx", K + "00" + K + "99,02x"},
        {"two selections in one sequence", E + "[38;5;4;48;5;7;7mx", "\x16x"},
        {"a selection cut short by the end", E + "[38;5mx", "x"},
        {"a selection without its kind leaves the next number alone", E + "[38;31mx", K + "04x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = c.in;
        ansi_to_codes(t);
        EXPECT_EQ(t, c.out);
    }
}

// Brightness set by "[1m" stays on across later sequences in the same call, so green 32 gives 09.
// After "[0m" writes the plain code, green gives 03 again. A new call starts without brightness.
TEST(AnsiToCodes, BrightLastsAcrossSequencesUntilCleared)
{
    std::string t = E + "[1ma" + E + "[32mb" + E + "[0mc" + E + "[32md";
    ansi_to_codes(t);
    EXPECT_EQ(t, K + "00a" + K + "09b\x0F" "c" + K + "03d");
    // A new text starts without brightness.
    std::string u = E + "[32mx";
    ansi_to_codes(u);
    EXPECT_EQ(u, K + "03x");
}

TEST(AnsiToCodes, TextWithoutEscapeIsUntouchedAndOutputIsBounded)
{
    std::string long_plain(5000, 'a');
    std::string t = long_plain;
    ansi_to_codes(t);
    EXPECT_EQ(t, long_plain);

    // 3000 sequences of five parameters, plus one parameter of 10000 digits. The result must stay
    // at or below 4150 bytes.
    std::string hostile;
    for (int i = 0; i < 3000; ++i)
        hostile += E + "[31;44;1;4;7m";
    hostile += E + "[" + std::string(10000, '1') + "mtail";
    ansi_to_codes(hostile);
    EXPECT_LE(hostile.size(), 4150u);
}

TEST(CodesToAnsi, ConvertingBackAndAgainGivesTheSameCodes)
{
    // Each text colour 0 to 15 is combined with no background (-1) or backgrounds 1 and 4, plus
    // bold, underline, reverse and plain codes.
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg : {-1, 1, 4}) {
            // The trace is fg*100+bg, so fg 7 with no background shows as 699 and with background
            // 4 as 704.
            SCOPED_TRACE(fg * 100 + bg);
            std::string codes = K + std::to_string(fg);
            if (bg >= 0)
                codes += "," + std::to_string(bg);
            codes += "text\x02" "bold\x02\x1Fu\x1F\x16r\x16\x0F" "end";
            std::string first = codes_to_ansi(codes);
            EXPECT_EQ(first.find('\x03'), std::string::npos);
            ansi_to_codes(first);
            std::string second = codes_to_ansi(first);
            ansi_to_codes(second);
            // Only a second trip must match the first. The first trip back need not reproduce the
            // starting codes.
            EXPECT_EQ(second, first);
        }
    }
    // The eight terminal colours survive the trip exactly.
    for (int c = 30; c <= 37; ++c) {
        std::string a = E + "[" + std::to_string(c) + "mx";
        ansi_to_codes(a);
        std::string b = codes_to_ansi(a);
        ansi_to_codes(b);
        EXPECT_EQ(b, a) << c;
    }
}

}  // namespace
