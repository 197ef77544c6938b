// Conditions: operator recognition, comparisons, every if-operator (true,
// false and negated), the is-operators that ask channels and lists when
// there are none, taking a condition apart from its command, and "&&" /
// "||" chains.
#include <gtest/gtest.h>
#include "program/subsystems.h"

#include <string>
#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "script/eval/conditions.h"
#include "script/exec/script_types.h"
#include "script/stores/variables.h"
#include "support/hook_guard.h"
#include "commands/output_commands.h"
#include "commands/variable_commands.h"
#include "identifiers/builtin_identifiers.h"

namespace {

// Tests one group of plain values as the interpreter does: v1 alone, v1
// and an operator, or all three.
int evaluate(const std::vector<std::string>& parts, std::string* v1 = nullptr,
             std::string* v2 = nullptr, int* used = nullptr)
{
    // The views point into parts, which outlives the call, so they stay valid while
    // cond_test_values reads them; {"a", "==", "b"} gives three views.
    const std::vector<std::string_view> values(parts.begin(), parts.end());
    std::string a;
    std::string b;
    std::string op;
    // Starts at -1 so a case can tell that the call wrote the flag; the cases read 1 when the
    // middle word was taken as an operator and 0 when it was taken as part of a value.
    int used_operator = -1;
    // Results land in locals first, so every out-pointer of this helper can be null; a and b get
    // the values as the comparison used them, which the cases show may be lower-cased (isin) or
    // left as written (iswm).
    const int r = cond_test_values(values.data(), values.size(), nullptr, a, b, &used_operator, &op);
    if (v1)
        *v1 = a;
    if (v2)
        *v2 = b;
    if (used)
        *used = used_operator;
    return r;
}

// Joins token texts with single spaces, so the spacing of the source is not kept: "( a == b )"
// comes back as "a == b" once the parentheses are gone, and an empty list gives "".
std::string joined(const TokenList& list)
{
    std::string out;
    for (const EvalToken* t = list.head; t; t = t->next) {
        // A space goes in only once out already has text, so there is never a leading space.
        if (!out.empty())
            out.push_back(' ');
        out += t->text;
    }
    return out;
}

// ---------------------------------------------------------------------------

TEST(CondOperators, RecognisesWordsAndSymbolsWithOptionalBang)
{
    // Each token is tried as the middle of "a token b". A single leading "!" negates an operator,
    // but "!" alone and "!!=" are no operator. "====", "=>", "&&" and "||" are not operators
    // either, so they become part of one value.
    const struct {
        const char* token;
        int expected;
    } cases[] = {
        {"==", 1},      {"=", 1},        {"===", 1},     {"<", 1},       {">", 1},
        {"<=", 1},      {">=", 1},       {"//", 1},      {"\\\\", 1},    {"&", 1},
        {"isin", 1},    {"ISIN", 1},     {"isincs", 1},  {"iswm", 1},    {"iswmcs", 1},
        {"ison", 1},    {"isop", 1},     {"ishop", 1},   {"ishelp", 1},  {"isvo", 1},
        {"isvoice", 1}, {"isowner", 1},  {"isreg", 1},   {"isban", 1},   {"isexcept", 1},
        {"isinvite", 1}, {"isalnum", 1}, {"isalpha", 1}, {"isletter", 1}, {"islower", 1},
        {"isupper", 1}, {"isnum", 1},    {"ischan", 1},  {"isaop", 1},   {"isauto", 1},
        {"isavoice", 1}, {"isprotect", 1}, {"isignore", 1}, {"isnotify", 1},
        {"!=", 1},      {"!isin", 1},    {"!==", 1},     {"!iswm", 1},
        {"!", 0},       {"!!=", 0},      {"====", 0},    {"=>", 0},      {"isfoo", 0},
        {"", 0},        {"a", 0},        {"\\", 0},      {"&&", 0},      {"||", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        int used = -1;
        evaluate({"a", c.token, "b"}, nullptr, nullptr, &used);
        EXPECT_EQ(used, c.expected);
    }
}

TEST(CondCompare, NumbersTextsAndEmptyValues)
{
    // kind picks the comparison. kCmpExact compares numbers by value ("1" equals "1.0") and text
    // by bytes ('a' after 'A'). kCmpText folds case, and "10" against "9x" is compared as text, so
    // "1" sorts before "9". kCmpDivides gives kCmpEqual when the second number is a multiple of
    // the first: 3 and 12 are equal, 5 and 12 are less.
    const struct {
        const char* v1;
        const char* v2;
        int kind;
        int expected;
    } cases[] = {
        {"1", "1.0", kCmpExact, kCmpEqual},
        {"10", "9", kCmpText, kCmpGreater},
        {"10", "9x", kCmpText, kCmpLess},        // text: "1" before "9"
        {"-2", "1", kCmpText, kCmpLess},
        {"a", "A", kCmpText, kCmpEqual},
        {"a", "A", kCmpExact, kCmpGreater},       // bytes: 'a' after 'A'
        {"abc", "abd", kCmpText, kCmpLess},
        {"ab", "abc", kCmpText, kCmpLess},
        {"_", "a", kCmpText, kCmpLess},           // letters fold to lower case
        {"", "", kCmpText, kCmpEqual},
        {"", "5", kCmpText, kCmpNotComparable},
        {"5", "", kCmpText, kCmpNotComparable},
        {"", "abc", kCmpText, kCmpLess},
        {"abc", "", kCmpText, kCmpGreater},
        {"3", "12", kCmpDivides, kCmpEqual},
        {"5", "12", kCmpDivides, kCmpLess},
        {"0", "5", kCmpDivides, kCmpLess},
        {"1.5", "4.5", kCmpDivides, kCmpEqual},
        {"a", "b", kCmpDivides, kCmpLess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.v1) + " ? " + c.v2 + " kind " + std::to_string(c.kind));
        // The last two arguments say whether each value is empty, judged by its first byte. {"",
        // "5"} passes true and false and gives kCmpNotComparable, while {"", "abc"} gives
        // kCmpLess.
        EXPECT_EQ(cond_compare(c.v1, c.v2, c.kind, *c.v1 == '\0', *c.v2 == '\0'), c.expected);
    }
}

TEST(CondValue, TruthOfASingleValue)
{
    // Only zero values ("0", "0.0", "-0"), the empty string and $false in any case are false.
    // "0x", "false" and a single space are true.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"0", 0},  {"0.0", 0}, {"", 0},    {"$false", 0}, {"$FALSE", 0}, {"-0", 0},
        {"abc", 1}, {"-1", 1}, {"$true", 1}, {"0x", 1},   {"false", 1},  {" ", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cond_value_true(c.value), c.expected) << "'" << c.value << "'";
        // The same value, given to evaluate as the only part, must get the same truth as
        // cond_value_true, because a condition with one value takes this path.
        EXPECT_EQ(evaluate({c.value}), c.expected) << "'" << c.value << "'";
    }
}

// One row of an operator table; expected is what evaluate returns for v1, op and v2.
struct OpCase {
    const char* v1;
    const char* op;
    const char* v2; // null: no second value
    int expected;
};

// Builds two parts when v2 is null, so the operator is the last word, and three parts otherwise.
void run_op_cases(const std::vector<OpCase>& cases)
{
    for (const auto& c : cases) {
        std::vector<std::string> parts = {c.v1, c.op};
        if (c.v2)
            parts.push_back(c.v2);
        SCOPED_TRACE(std::string(c.v1) + " " + c.op + " " + (c.v2 ? c.v2 : "<none>"));
        EXPECT_EQ(evaluate(parts), c.expected);
    }
}

TEST(CondEvaluate, ComparisonOperators)
{
    // "10" > "9x" is 0 because "9x" is no number, so the two are compared as text, where "1" sorts
    // before "9". "b" > "A" is 1 because the comparison folds case.
    run_op_cases({
        {"a", "==", "A", 1},     {"a", "=", "b", 0},       {"a", "!=", "A", 0},
        {"a", "!==", "b", 1},    {"a", "===", "A", 0},     {"1", "===", "1.0", 1},
        {"a", "===", "a", 1},    {"a", "!===", "A", 1},    {"10", ">", "9", 1},
        {"10", ">", "9x", 0},    {"9", ">", "10", 0},      {"1", "<", "2", 1},
        {"2", "<", "1", 0},      {"2", "!<", "1", 1},      {"2", "<=", "2", 1},
        {"3", "<=", "2", 0},     {"2", ">=", "2", 1},      {"1", ">=", "2", 0},
        {"1", "!>=", "2", 1},    {"b", ">", "A", 1},
    });
}

// The comparisons that ignore case ignore it for Turkish letters too, the
// way $upper and $lower change them; === and isincs still tell them apart.
TEST(CondEvaluate, CaseIgnoringComparisonsFoldTurkishLetters)
{
    // A lone "\xC5" byte is not equal to the two-byte character it begins, so folding works on
    // whole characters, not bytes. "şeker" < "ŞİŞE" holds because both fold to lower case before
    // they are compared.
    run_op_cases({
        {"ŞEKER", "==", "şeker", 1},        {"Ğ", "=", "ğ", 1},
        {"İSTANBUL", "==", "istanbul", 1},  {"ÇAY", "!=", "çay", 0},
        {"ÇAY", "===", "çay", 0},           {"çay", "===", "çay", 1},
        {"çay", "==", "çaydanlık", 0},      {"şeker", "<", "ŞİŞE", 1},
        {"ŞİŞE", ">", "şeker", 1},          {"ÖĞLE", "<=", "öğle", 1},
        {"ÇAY", "isin", "büyük çaydanlık", 1}, {"çay", "isincs", "ÇAYDANLIK", 0},
        {"ÇAY", "!isin", "su", 1},          {"\xC5", "==", "\xC5\x9F", 0},
    });
    std::string v1;
    std::string v2;
    // isin writes its operands back lower-cased, so $v1 and $v2 show the folded text, not the text
    // as written.
    EXPECT_EQ(evaluate({"ÇAY", "isin", "Büyük ÇAYDANLIK"}, &v1, &v2), 1);
    EXPECT_EQ(v1, "çay");
    EXPECT_EQ(v2, "büyük çaydanlik");  // the ASCII I folds to i, as $lower gives
}

// A wildcard test that ignores case ignores it for Turkish letters too, as
// == and isin do; iswmcs still tells them apart, and the values stay as
// written for $v1 and $v2.
TEST(CondEvaluate, WildcardTestFoldsTurkishLetters)
{
    // "ç?y" matches "ÇAY" because ? stands for one whole character, here a two-byte one. "*ğ"
    // fails on "ağaç" because the pattern must match up to the last character. An empty pattern
    // matches nothing, not even "ş".
    run_op_cases({
        {"ÇAY*", "iswm", "çaydanlık", 1},     {"*şeker*", "iswm", "ŞEKERLİ", 1},
        {"İ*UL", "iswm", "istanbul", 1},      {"ç?y", "iswm", "ÇAY", 1},
        {"ÇAY*", "iswmcs", "çaydanlık", 0},   {"ÇAY*", "iswmcs", "ÇAYDANLIK", 1},
        {"ŞEKER", "iswm", "şeker", 1},        {"ŞEKER", "!iswm", "şeker", 0},
        {"şeker", "iswm", "şekerli", 0},      {"*ğ", "iswm", "ağaç", 0},
        {"h*O", "iswm", "hello", 1},          {"", "iswm", "ş", 0},
    });
    std::string v1;
    std::string v2;
    // The match fails because the pattern must match from the start, and the text does not begin
    // with ÇAY; the operands still come back exactly as written.
    EXPECT_EQ(evaluate({"ÇAY*", "iswm", "Büyük ÇAYDANLIK"}, &v1, &v2), 0);
    EXPECT_EQ(v1, "ÇAY*");
    EXPECT_EQ(v2, "Büyük ÇAYDANLIK");
}

TEST(CondEvaluate, EmptyFirstValueAgainstANumberIsFalseForEveryComparison)
{
    // For each comparison, an empty value on either side against a number gives 0, whatever the
    // direction.
    for (const char* op : {"==", "===", "<", ">", "<=", ">="}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(evaluate({"", op, "5"}), 0);
        EXPECT_EQ(evaluate({"5", op, ""}), 0);
    }
    // Two empties are equal, and an empty value compared with text sorts first, as in CondCompare.
    EXPECT_EQ(evaluate({"", "==", ""}), 1);
    EXPECT_EQ(evaluate({"", "<", "abc"}), 1);
}

TEST(CondEvaluate, DivisibilityAndBitAnd)
{
    // "//" is true when the second number is a multiple of the first. The C++ literal "\\\\" is
    // two backslashes and gives the opposite answer, so 0 against 5 and "a" against "b" are true
    // there. "&" is true when the bitwise and is not zero: 6 & 3 is 2, so true; 4 & 3 is 0, so
    // false. "7x" & 1 is still true.
    run_op_cases({
        {"3", "//", "12", 1},   {"5", "//", "12", 0},   {"0", "//", "5", 0},
        {"3", "!//", "12", 0},  {"3", "\\\\", "12", 0}, {"5", "\\\\", "12", 1},
        {"a", "\\\\", "b", 1},  {"0", "\\\\", "5", 1},  {"a", "//", "b", 0},
        {"6", "&", "3", 1},     {"4", "&", "3", 0},     {"4", "!&", "3", 1},
        {"", "&", "3", 0},      {"7x", "&", "1", 1},
    });
}

TEST(CondEvaluate, TextOperators)
{
    // An empty value on either side of isin or isincs is false. "h?" against "hello" fails because
    // ? takes one character and the pattern must cover the whole text. An empty pattern against
    // empty text is false too.
    run_op_cases({
        {"ell", "isin", "HELLO", 1},   {"xyz", "isin", "hello", 0},   {"ELL", "!isin", "hello", 0},
        {"", "isin", "hello", 0},      {"a", "isin", "", 0},          {"ell", "isincs", "hello", 1},
        {"ELL", "isincs", "hello", 0}, {"ELL", "!isincs", "hello", 1}, {"", "isincs", "x", 0},
        {"h*o", "iswm", "HELLO", 1},   {"h?", "iswm", "hello", 0},    {"h*o", "iswmcs", "HELLO", 0},
        {"H*O", "iswmcs", "HELLO", 1}, {"", "iswm", "", 0},           {"*", "!iswm", "x", 0},
    });
}

TEST(CondEvaluate, IsinLowerCasesBothValues)
{
    std::string v1;
    std::string v2;
    // isin folds both operands in place: "ELL" and "HeLLo" come back as "ell" and "hello".
    EXPECT_EQ(evaluate({"ELL", "isin", "HeLLo"}, &v1, &v2), 1);
    EXPECT_EQ(v1, "ell");
    EXPECT_EQ(v2, "hello");
    // == leaves its operands as written, even when the answer is false.
    EXPECT_EQ(evaluate({"A", "==", "B"}, &v1, &v2), 0);
    EXPECT_EQ(v1, "A");
    EXPECT_EQ(v2, "B");
}

TEST(CondEvaluate, CharacterClassOperators)
{
    // isletter with a second value asks whether v1 is one of its letters: "b" is in "abc", "d" is
    // not. With no second value it looks at the first character only, so "a1" is true and "1a" is
    // false. islower and isupper skip characters that are not letters, so "abc-1" counts as lower
    // case and an empty value is true for both.
    run_op_cases({
        {"abc123", "isalnum", nullptr, 1}, {"abc-1", "isalnum", nullptr, 0}, {"", "isalnum", nullptr, 0},
        {"abc", "isalpha", nullptr, 1},    {"ab1", "isalpha", nullptr, 0},   {"ab1", "!isalpha", nullptr, 1},
        {"a1", "isletter", nullptr, 1},    {"1a", "isletter", nullptr, 0},   {"b", "isletter", "abc", 1},
        {"d", "isletter", "abc", 0},       {"", "isletter", nullptr, 0},
        {"abc-1", "islower", nullptr, 1},  {"aBc", "islower", nullptr, 0},   {"", "islower", nullptr, 1},
        {"ABC-1", "isupper", nullptr, 1},  {"AbC", "isupper", nullptr, 0},   {"", "isupper", nullptr, 1},
        {"AbC", "!isupper", nullptr, 1},
    });
}

// Turkish letters arrive as two-byte UTF-8 characters: each is one letter
// with its own case, never two non-letters.
TEST(CondEvaluate, CharacterClassOperatorsTakeTurkishLettersAsLetters)
{
    // A lone first byte of a two-byte sequence, or bytes that form no character, are not letters.
    // "İstanbul" is neither all upper nor all lower case. "ş" isletter "\xC5" is false because a
    // lone first byte is no letter to search in.
    run_op_cases({
        {"çay", "isalpha", nullptr, 1},      {"ığüşöç", "isalpha", nullptr, 1},
        {"İĞÜŞÖÇ", "isalpha", nullptr, 1},   {"çay-", "isalpha", nullptr, 0},
        {"çay2", "isalpha", nullptr, 0},     {"çay2", "isalnum", nullptr, 1},
        {"çay 2", "isalnum", nullptr, 0},    {"\xC3", "isalpha", nullptr, 0},
        {"\xFF\xFE", "isalnum", nullptr, 0}, {"şeker", "isletter", nullptr, 1},
        {"ş", "isletter", "aşk", 1},         {"ç", "isletter", "abc", 0},
        {"ş", "isletter", "\xC5", 0},        {"€", "isletter", nullptr, 0},
        {"ğüş", "islower", nullptr, 1},      {"ğüş", "isupper", nullptr, 0},
        {"ĞÜŞ", "isupper", nullptr, 1},      {"ĞÜŞ", "islower", nullptr, 0},
        {"İstanbul", "isupper", nullptr, 0}, {"İstanbul", "islower", nullptr, 0},
        {"ÇAY-1", "isupper", nullptr, 1},    {"ı", "islower", nullptr, 1},
        {"I", "isupper", nullptr, 1},        {"ğüş", "!isupper", nullptr, 1},
    });
}

TEST(CondEvaluate, IsnumWithValuesAndRanges)
{
    // "a-b" is an inclusive range, so 10 is in "1-10" and 11 is not. "6-" means 6 or more. "-4" is
    // the single number -4, not "up to 4", which is why both 3 and 5 fail it. "-10--1" spans
    // negatives, and "-10-" means -10 or more. A value that is not a number fails every range.
    run_op_cases({
        {"5", "isnum", nullptr, 1},    {"5.5", "isnum", nullptr, 1},  {"-5", "isnum", nullptr, 1},
        {"5x", "isnum", nullptr, 0},   {"", "isnum", nullptr, 0},     {"5x", "!isnum", nullptr, 1},
        {"5", "isnum", "5", 1},        {"5", "isnum", "6", 0},        {"5", "isnum", "1-10", 1},
        {"5", "isnum", "6-", 0},       {"7", "isnum", "6-", 1},       {"5", "isnum", "-4", 0},
        {"3", "isnum", "-4", 0},       {"-5", "isnum", "-10--1", 1},  {"0", "isnum", "-10--1", 0},
        {"10", "isnum", "1-10", 1},    {"11", "isnum", "1-10", 0},    {"5", "!isnum", "1-10", 0},
        {"abc", "isnum", "1-10", 0},   {"-10", "isnum", "-10-", 1},
    });
}

TEST(CondEvaluate, MissingSecondValueAndUnknownOperator)
{
    // Each of these operators needs a second value, so without one the result is kCondInvalid
    // rather than false.
    for (const char* op : {"==", "<", "//", "&", "isin", "iswm", "ison", "isop", "isban", "!isin"}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(evaluate({"a", op}), kCondInvalid);
    }
    // These operators work on one value, so leaving out the second one is not an error.
    for (const char* op : {"isalpha", "isnum", "isletter", "ischan", "isnotify", "isaop"}) {
        SCOPED_TRACE(op);
        EXPECT_NE(evaluate({"a", op}), kCondInvalid);
    }
    // A word that is no operator is part of one value, true as a whole.
    std::string v1;
    // "0 isfoo 0" is one value made of three words; that text is not a zero, so the result is
    // true, and used stays 0 because no operator was found.
    int used = -1;
    EXPECT_EQ(evaluate({"0", "isfoo", "0"}, &v1, nullptr, &used), kCondTrue);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(evaluate({"0", "!isfoo"}, &v1, nullptr, &used), kCondTrue);
    EXPECT_EQ(used, 0);
    // No parts at all is invalid, unlike one empty part, which is false.
    EXPECT_EQ(evaluate({}), kCondInvalid);
}

// ---------------------------------------------------------------------------
// Operators that ask the channel windows and the lists (the channel tests
// with real nick lists are with the protocol tests).

TEST(CondChannelDefaults, WithoutChannelStateEveryChannelTestIsFalse)
{
    // With no channel windows or lists to ask, each of these tests answers 0, not kCondInvalid,
    // even when it has a second value.
    run_op_cases({
        {"nick", "ison", "#chan", 0}, {"nick", "isop", "#chan", 0}, {"#chan", "ischan", nullptr, 0},
        {"a!b@c", "isban", "#chan", 0}, {"a!b@c", "isaop", nullptr, 0}, {"a!b@c", "isignore", nullptr, 0},
        {"nick", "isnotify", nullptr, 0},
    });
}

// ---------------------------------------------------------------------------
// Taking a condition apart from its command.

struct TakeCase {
    // words is split into tokens; condition and rest are the joined group and the tokens left
    // after the take; taken is the return value.
    const char* words;
    const char* condition;
    const char* rest;
    int taken;
};

TEST(CondTake, StripsGroupsAndStopsAtConnectives)
{
    // Only the first condition leaves the list. The rest of a pair that held a chain is put back
    // as new groups of its own, in front of the connective's other side, so the next take can find
    // them. Connectives inside an identifier's parentheses, as in $iif(a && b, 1, 0), are not
    // split.
    const TakeCase cases[] = {
        {"(a == b) echo hi", "a == b", "echo hi", 1},
        {"( a == b ) echo hi", "a == b", "echo hi", 1},
        {"((a == b)) echo", "a == b", "echo", 1},
        {"((a == b) && (c == d)) { echo }", "a == b", "&& (c == d) { echo }", 1},
        {"(a == b) && (c == d) echo", "a == b", "&& (c == d) echo", 1},
        {"(a) || (b) echo", "a", "|| (b) echo", 1},
        // A chain in one pair: the rest of the pair stays a group of its own.
        {"(a == b && c == d) echo hi", "a == b", "&& (c == d) echo hi", 1},
        {"(a || c == d && e) echo", "a", "|| (c == d && e) echo", 1},
        {"(a && (b)) echo", "a", "&& ((b)) echo", 1},
        {"(a && $x(b, c)) echo", "a", "&& ($x(b, c)) echo", 1},
        {"(a && b) {", "a", "&& (b) {", 1},
        {"(a &&) echo", "a", "&& echo", 1},      // nothing after the connective in the pair
        // The first part of a pair is a pair: the rest of the outer pair
        // becomes a group of its own, the command stays outside it.
        {"((a == b) && c == d) echo", "a == b", "&& (c == d) echo", 1},
        {"((a) || b == c && d) echo", "a", "|| (b == c && d) echo", 1},
        {"(((a) && b) || c) echo", "a", "&& (b) || (c) echo", 1},
        {"((a) && (b) && c) {", "a", "&& ((b) && c) {", 1},
        {"((a == b) &&) echo", "a == b", "&& echo", 1},
        {"($calc(1 + 2) == 3) echo", "$calc(1 + 2) == 3", "echo", 1},
        {"($iif(a && b, 1, 0)) echo", "$iif(a && b, 1, 0)", "echo", 1},
        {"(!$iif(a || b, 1, 0)) echo", "!$iif(a || b, 1, 0)", "echo", 1},
        {"(x) {", "x", "{", 1},
        {"() echo", "", "echo", 1},
        {"a == b", "a == b", "", 1},              // no parentheses: up to the end
        {"a == b { echo }", "a == b", "{ echo }", 1},
        {"(a == b", "a == b", "", 1},             // unbalanced: the group runs to the end
        {"", "", "", 0},
        {"&& (a)", "", "&& (a)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TokenList tokens;
        toklist_split(tokens, c.words);
        TokenList group;
        // Returns 0, with an empty group, when the input is empty or starts with a connective, and
        // leaves the tokens untouched in that case.
        EXPECT_EQ(cond_take_condition_tokens(tokens, &group), c.taken);
        EXPECT_EQ(joined(group), c.condition);
        EXPECT_EQ(joined(tokens), c.rest);
        toklist_clear(group);
    }
}

TEST(CondTake, DeepParenthesesAreStrippedWithoutRecursion)
{
    const int depth = 3000;
    // 3000 nested pairs around one value. The test expects every pair to be removed in a single
    // call, with "echo" left as the rest.
    std::string words = std::string(depth, '(') + "1" + std::string(depth, ')') + " echo";
    TokenList tokens;
    toklist_split(tokens, words);
    TokenList group;
    EXPECT_EQ(cond_take_condition_tokens(tokens, &group), 1);
    EXPECT_EQ(joined(group), "1");
    EXPECT_EQ(joined(tokens), "echo");
    toklist_clear(group);
}

// ---------------------------------------------------------------------------
// Chains.

class CondChain : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends
    // Stands in for the identifier evaluator: makes the group's tokens
    // final, "$null" giving an empty value; "FAIL" fails the evaluation.
    // Records every group it is asked for.
    int evaluate_group(TokenList& group)
    {
        // The text is recorded before anything else, so a group that a connective skips never
        // shows up in groups, and a group that fails is still recorded.
        const std::string condition = joined(group);
        groups.push_back(condition);
        // Returning 0 stands for a failed evaluation; the chain turns it into kCondEvalFailed.
        if (condition == "FAIL")
            return 0;
        for (EvalToken* t = group.head; t; t = t->next) {
            // Every token is marked final. "$null" becomes an empty value flagged kTokEmpty, so a
            // comparison sees an empty operand, as in "$null >= 5".
            t->state = kTokFinal;
            if (t->text == "$null") {
                t->text.clear();
                t->flags |= kTokEmpty;
            }
        }
        return 1;
    }

    int run(const std::string& words, std::string* rest = nullptr)
    {
        TokenList tokens;
        toklist_split(tokens, words);
        // Cleared at the start of each run, so each case sees only the groups its own chain
        // evaluated.
        groups.clear();
        v1 = v2 = op = "";
        used = -1;
        // The lambda forwards each group to evaluate_group. v1, v2, used and op receive the
        // operands of the last comparison that had an operator.
        const int r = cond_run_chain_tokens(
            tokens, [this](TokenList& group) { return evaluate_group(group); }, nullptr, v1, v2,
            &used, &op);
        if (rest)
            *rest = joined(tokens);
        return r;
    }

    // Texts of the groups evaluated, in order, used to check which groups the connectives skipped.
    std::vector<std::string> groups;
    std::string v1;
    std::string v2;
    std::string op;
    int used = 0;
};

TEST_F(CondChain, LeftToRightWithoutPrecedence)
{
    const struct {
        const char* words;
        int expected;
        const char* rest;
        std::vector<std::string> evaluated;
    } cases[] = {
        {"(1 == 1) echo hi", 1, "echo hi", {"1 == 1"}},
        {"(1 == 2) echo hi", 0, "echo hi", {"1 == 2"}},
        {"(0) || (1) && (0) echo", 0, "echo", {"0", "1", "0"}},          // (false || true) && false
        {"(1) || (0) && (0) echo", 0, "echo", {"1", "0"}},               // (true || skipped) && false
        {"(1) && (0) || (1) echo", 1, "echo", {"1", "0", "1"}},
        {"(1 == 1) || (2 == 3) echo hi", 1, "echo hi", {"1 == 1"}},     // || after true skips
        {"(1 == 2) && ($x(a b) == y) { echo }", 0, "{ echo }", {"1 == 2"}}, // && after false skips
        {"(1 == 2) && (a) && (b) || (c) echo", 1, "echo", {"1 == 2", "c"}},
        {"(a) && (b) {", 1, "{", {"a", "b"}},
        {"((1) && (0)) echo", 0, "echo", {"1", "0"}},
        {"(1 == 1 && 2 == 2) echo hi", 1, "echo hi", {"1 == 1", "2 == 2"}},
        {"(1 == 2 || 2 == 2) echo hi", 1, "echo hi", {"1 == 2", "2 == 2"}},
        {"(1 == 1 || 2 == 3) echo hi", 1, "echo hi", {"1 == 1"}},       // || after true skips the rest of the pair
        {"(1 == 2 && 2 == 2) echo hi", 0, "echo hi", {"1 == 2"}},       // && after false skips it
        {"(1 && 0 || 1) echo", 1, "echo", {"1", "0", "1"}},
        {"(1 && (0 || 1)) echo", 1, "echo", {"1", "0", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        std::string rest;
        EXPECT_EQ(run(c.words, &rest), c.expected);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(groups, c.evaluated);
    }
}

TEST_F(CondChain, OperandsOfTheLastComparisonWithAnOperator)
{
    EXPECT_EQ(run("(a == b) || (c isin abc) echo"), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(v1, "c");
    EXPECT_EQ(v2, "abc");
    EXPECT_EQ(op, "isin");

    EXPECT_EQ(run("(x == x) && (1) echo"), 1);
    EXPECT_EQ(used, 1);
    // A group with a single value keeps the operands, and used, from the earlier comparison.
    EXPECT_EQ(v1, "x"); // the single value of the second group leaves them
    EXPECT_EQ(v2, "x");

    EXPECT_EQ(run("(1) echo"), 1);
    // With no comparison in the chain, used stays 0.
    EXPECT_EQ(used, 0);

    // "$null" reaches the comparison as an empty value, and an empty value against a number is
    // false.
    EXPECT_EQ(run("($null >= 5) echo"), 0);
    EXPECT_EQ(v1, "");
    EXPECT_EQ(v2, "5");
}

TEST_F(CondChain, Failures)
{
    const struct {
        const char* words;
        int expected;
    } cases[] = {
        {"(a ==) echo", kCondInvalid},
        {"() echo", kCondInvalid},
        {"(a isfoo b) echo", 1},               // "isfoo" is no operator: one value
        {"(1) && echo", 1},                    // "echo" is taken as the next group
        {"(1) &&", kCondAmbiguous},
        {"(0) || {", kCondAmbiguous},
        {"(1) && && (1)", kCondAmbiguous},
        {"(FAIL) echo", kCondEvalFailed},
        {"(1) && (FAIL) echo", kCondEvalFailed},
        {"(1) || (FAIL) echo", 1},             // never evaluated
        {"", kCondInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(run(c.words), c.expected);
    }
}

TEST_F(CondChain, LongChainsEndWithoutRecursion)
{
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += "(0) || ";
    words += "(1) echo";
    std::string rest;
    EXPECT_EQ(run(words, &rest), 1);
    EXPECT_EQ(rest, "echo");
    EXPECT_EQ(groups.size(), 2001u);

    words.clear();
    for (int i = 0; i < 2000; ++i)
        words += "(1) || ";
    words += "(1) echo";
    EXPECT_EQ(run(words, &rest), 1);
    // A true first group makes each following || skip, so only one group is evaluated.
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(rest, "echo");
}

} // namespace

// ---------------------------------------------------------------------------
// Conditions run by the executor, with identifiers evaluated inside them.

namespace {

// Global because cond_mark is a plain function with no captures; run clears it before each line.
std::vector<std::string> marks;

// A command that records its arguments.
int cond_mark(CommandCall& call)
{
    // The arguments are recorded after identifiers are evaluated, as the "found b abc" case shows.
    marks.emplace_back(call.rest());
    return kScriptDone;
}

class CondScript : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        script_engine_init();
        builtin_identifiers_install();
        variable_commands_register();
        output_commands_register();
        script_register_command("condmark", cond_mark);
        // ASSERT_NE ends SetUp on failure, so no test body runs without a connection.
        conn_ = conn_new(nullptr);
        ASSERT_NE(conn_, nullptr);
        marks.clear();
    }
    // Frees every connection made, including conn_.
    void TearDown() override { conn_free_all(); }

    // Runs a command line and returns what condmark recorded, joined by "|".
    std::string run(const std::string& line)
    {
        marks.clear();
        // "a b c" supplies the positional values, so $2 is "b" and $numtok($1-,32) is 3 in the
        // cases below.
        script_exec_line(nullptr, line.c_str(), "a b c", 1, nullptr, nullptr, conn_);
        std::string out;
        // The records are joined by "|", so an empty result means condmark never ran.
        for (const std::string& m : marks)
            out += (out.empty() ? "" : "|") + m;
        return out;
    }

    Connection* conn_ = nullptr;
};

TEST_F(CondScript, OperatorsInIfElseAndChains)
{
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"if (1 === 1.0) condmark yes | else condmark no", "yes"},
        {"if (a === A) condmark yes | else condmark no", "no"},
        {"if (a == A) condmark yes", "yes"},
        {"if (a != A) condmark yes | else condmark no", "no"},
        {"if ($calc(2 * 3) == 6) condmark six", "six"},
        {"if ($calc(10 / 4) isnum 2-3) condmark in range", "in range"},
        {"if ($2 isin abc) condmark found $v1 $v2", "found b abc"},
        {"if (ELL isin HeLLo) condmark $v1 $v2", "ell hello"},
        {"if (0) || (1) && (0) condmark yes | else condmark no", "no"},
        {"if (1) && ($gettok($1-,2,32) == b) { condmark both }", "both"},
        {"if (3 // 12) condmark multiple", "multiple"},
        {"if (5 !isnum 1-10) condmark out | else condmark in", "in"},
        {"if ($null) condmark yes | elseif (abc) condmark second", "second"},
        {"if (x) condmark $numtok($1-,32)", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.expected);
    }
}

TEST_F(CondScript, BadConditionsStopTheRun)
{
    const char* lines[] = {
        "if (a ==) condmark ran",
        "if (1) &&",
        "if () condmark ran",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // " | condmark after" is appended to each line, so an empty result shows that a bad
        // condition stops the rest of the line too, not only its own command.
        EXPECT_EQ(run(std::string(line) + " | condmark after"), "");
    }
}

TEST_F(CondScript, CalcReadsVariables)
{
    std::string value = "21";
    // The expected "42" rests on this value being set, so the test stops if var_set does not
    // return 1.
    ASSERT_EQ(var_set(nullptr, "%calcn", &value, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
    // A variable that was never set counts as 0 in $calc, so the second result is 0.
    EXPECT_EQ(run("condmark $calc(%calcn * 2) $calc(%calcunset * 2)"), "42 0");
    var_set(nullptr, "%calcn", nullptr, nullptr, 0, 0, 0, 0, nullptr, 0);
}

} // namespace
