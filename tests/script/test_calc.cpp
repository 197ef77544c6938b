// The arithmetic evaluator: lexer, precedence, failures, number formatting,
// and $calc through the identifier evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/connection.h"
#include "script/eval/calc.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/variables.h"

namespace {

// ---------------------------------------------------------------------------
// $calc through the identifier evaluator.

// A stand-in for a text identifier: the length of its one argument.
int test_length(IdentCall& call)
{
    // The first call hands over any non-negative code unchanged; only a negative one goes on to
    // write the length of argument 0 into the call's value.
    const int r = ident_args_step(call, 1);
    if (r >= 0)
        return r;
    *call.value = std::to_string(ident_arg(call, 0).size());
    return ident_finish(call);
}

// Each test registers the $calc identifier and the test-only length identifier, then opens a fresh
// connection; TearDown frees every connection, so no test sees another's connection.
class CalcIdentifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        calc_register();
        // The registered name carries its opening parenthesis, so the expressions below spell it
        // as $calctestlen(...).
        ident_register("calctestlen(", test_length);
        conn_ = conn_new(nullptr);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override { conn_free_all(); }

    // Evaluates a text; "<null>" when the evaluation failed.
    std::string eval(const std::string& line, const char* param1 = nullptr)
    {
        std::string text = line;
        // param1 reaches the text as $1 (with "21" the case "$calc($1 * 2)" gives 42); the sixth
        // argument is -1 here, and only the last test passes 0, where a failure also prints its
        // message.
        std::string* result = ident_eval_text(nullptr, &text, param1, nullptr, 0, -1, -1,
                                              nullptr, conn_);
        // A null result is mapped to a marker string so failed evaluations compare like any other
        // text.
        return result ? *result : std::string("<null>");
    }

    // $calc of an expression.
    std::string calc(const std::string& expression) { return eval("$calc(" + expression + ")"); }

    Connection* conn_ = nullptr;
};

struct ComputeCase {
    const char* expression;
    const char* expected;
};

TEST_F(CalcIdentifier, PrecedenceAndOperators)
{
    // Worked cases: "2^3^2" is (2^3)^2 = 64 rather than 2^9 = 512, and "-2^2" is (-2)^2 = 4, since
    // the sign is applied to its operand before ^.
    const ComputeCase cases[] = {
        {"1+2*3", "7"},
        {"(1+2)*3", "9"},
        {"7 % 3", "1"},
        {"7/2", "3.5"},
        {"10/3", "3.333333"},
        {"2^-1", "0.5"},
        {".5 + .25", "0.75"},
        {"2^3^2", "64"},        // left-associative
        {"-2^2", "4"},          // the sign binds tighter than ^
        {"2^+2", "4"},
        {"5 - 3 - 1", "1"},     // left-associative
        {"8/4/2", "1"},
        {"10 - 2 * 3", "4"},
        {"2 * (3 + 4) - 5", "9"},
        {"2*-3", "-6"},
        {"-(-5)", "5"},
        {"7.5 % 2", "1.5"},     // real remainder
        {"-7 % 3", "-1"},
        {"2^0.5*2^0.5", "2"},
        {"((((4))))", "4"},
        {"1.2.3 + 0", "1.2"},   // a run of digits and points reads as far as it is a number
        {"1000000", "1000000"},  // zeros of the integer part stay
        {"100/4", "25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

TEST_F(CalcIdentifier, TextAfterASumAndUnknownOperandsCountAsZero)
{
    // "1e3" gives 1 because the reader stops at "e"; "a + 2" gives 0 because the unknown word ends
    // the sum before "+ 2" is reached.
    const ComputeCase cases[] = {
        {"2 a", "2"},          // text after a complete sum is ignored
        {"1e3", "1"},          // "e3" is text after the sum
        {"a + 2", "0"},        // an unknown operand is 0 and stops the sum
        {"1 + $x", "1"},       // a name left unevaluated counts as 0
        {"3 *", "0"},          // a missing operand counts as 0
        {"+5", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

TEST_F(CalcIdentifier, FailuresGiveZero)
{
    // Four hundred nines exceed the largest double (about 1.8e308), so the literal itself
    // overflows.
    const std::string huge_literal(400, '9');
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"1/0", "division by zero"},
        {"7 % 0", "remainder by zero"},
        {"5 / (2 - 2)", "division by a zero sum"},
        {"()", "empty parentheses"},
        {"10^400", "overflow of pow"},
        {"(-8)^0.5", "pow outside its domain"},
        {"0^-1", "pole of pow"},
        {huge_literal, "literal too large for a double"},
        {huge_literal + " - " + huge_literal, "infinite difference"},
    };
    for (const auto& [expression, why] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(calc(expression), "0");
    }
}

TEST_F(CalcIdentifier, MinusZeroAndTinyValuesPrintAsZero)
{
    // Results are rounded to six decimals before zeros are trimmed: 0.0000004 rounds to 0.000000
    // and prints "0", 0.0000006 rounds up to 0.000001, and 1.23456789 becomes 1.234568.
    EXPECT_EQ(calc("-0"), "0");
    EXPECT_EQ(calc("0 - 0.0000001"), "0");
    EXPECT_EQ(calc("0.0000004"), "0");
    EXPECT_EQ(calc("0.0000006"), "0.000001");
    EXPECT_EQ(calc("1.23456789"), "1.234568");
}

TEST_F(CalcIdentifier, UnderflowIsNoFault)
{
    // A value below the smallest double reads as 0 and raises no fault, so each sum still comes to
    // 5.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(calc(tiny + " + 5"), "5");
    EXPECT_EQ(calc("10^-400 + 5"), "5");
    EXPECT_EQ(calc("2^-2000 + 5"), "5");
}

TEST_F(CalcIdentifier, NestingIsBoundedAndNeverOverflowsTheStack)
{
    // Builds depth opening parentheses, a 1, then depth closing ones; kCalcMaxNesting is accepted
    // and one level more gives 0.
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "1" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_EQ(calc(nested(kCalcMaxNesting)), "1");
    EXPECT_EQ(calc(nested(kCalcMaxNesting + 1)), "0");

    // Hostile input straight to the parser, far past any line length.
    std::string lexeme;
    double value = -1.0;
    // A million opening parentheses are refused with 0; two hundred thousand signs before a 1
    // still parse, so neither input may recurse once per character.
    EXPECT_EQ(calc_parse(std::string(1000000, '('), lexeme, value, nullptr), 0);
    EXPECT_EQ(calc_parse(std::string(200000, '-') + "1", lexeme, value, nullptr), 1);
    std::string chain;
    for (int i = 0; i < 100000; ++i)
        chain += "2^";
    chain += "1";
    // The flag is global and stays set until cleared, so it is cleared here to make the check
    // below reflect only this parse.
    calc_math_error_clear();
    // Left to right the chain squares repeatedly: 2^2 = 4, 4^2 = 16, 256, and after ten steps
    // 2^1024, which no double holds.
    EXPECT_EQ(calc_parse(chain, lexeme, value, nullptr), 0); // 2^2^2^... overflows
    EXPECT_EQ(calc_math_error, 1);
}

TEST(CalcParse, MathErrorFlagIsSetByFaultsAndClearedOnRequest)
{
    std::string lexeme;
    double value = 0.0;
    // Order matters: a failing parse sets calc_math_error, only calc_math_error_clear resets it,
    // and a successful parse afterwards leaves it at 0.
    calc_math_error_clear();
    EXPECT_EQ(calc_parse("10^400", lexeme, value, nullptr), 0);
    EXPECT_EQ(calc_math_error, 1);
    calc_math_error_clear();
    EXPECT_EQ(calc_math_error, 0);
    ASSERT_EQ(calc_parse("1 + 2", lexeme, value, nullptr), 1);
    EXPECT_EQ(calc_math_error, 0);
    EXPECT_EQ(value, 3.0);
    // calc_math_check reports 1 for NaN.
    EXPECT_EQ(calc_math_check(std::numeric_limits<double>::quiet_NaN()), 1);
}

// ---------------------------------------------------------------------------

TEST_F(CalcIdentifier, OperatorsNeedABlankAfterThemBesideNames)
{
    // An operator glued to what follows is part of that word: "%3" is a
    // variable (unset, so nothing), "-1" after "^" is a signed exponent.
    const ComputeCase cases[] = {
        {"7%3", "7"},
        {"7 % 3", "1"},
        {"2^-1", "0.5"},
        {"- 1", "-1"},
        {"1.2.3", "1.2"},
        {"$calctestlen(abc)*2", "6"},
        {"($calctestlen(abcd))", "4"},
        {"$calctestlen(a b) + 1", "4"},
        {"$calctestlen((a)) + 1", "4"},
    };
    // "$calctestlen(a b) + 1" gives 4 because the blank stays inside the argument, whose length is
    // 3; "$calctestlen((a))" also sees a three-character argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST(CalcFormat, SixDecimalsWithTrailingZerosRemoved)
{
    // calc_format_number rounds to six decimals and drops trailing zeros; minus zero, values that
    // round to zero, infinity and NaN all print "0", and 1e20 prints every digit with no exponent.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {3.5, "3.5"},
        {10.0 / 3.0, "3.333333"},
        {2.0 / 3.0, "0.666667"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {-0.0, "0"},
        {-0.0000001, "0"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(calc_format_number(c.value), c.expected);
    }
}

TEST(CalcFormat, TrimZerosOnlyAfterAPoint)
{
    // Zeros are trimmed only after a decimal point: "100" and "1e+10" keep theirs, "10." loses its
    // bare point, and a signed zero such as "-0.000" or "+0" becomes "0".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"100", "100"}, {"1.500", "1.5"}, {"2.000", "2"}, {"-0.000", "0"},
        {"+0", "0"},    {"1e+10", "1e+10"}, {"10.", "10"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        calc_trim_zeros(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(CalcNumbers, ReadersFollowTheStandardConversions)
{
    // Leading blanks and trailing text are skipped, but hexadecimal and "inf" give 0, so only
    // decimal forms are read.
    EXPECT_EQ(calc_read_real("  -2.5xyz"), -2.5);
    EXPECT_EQ(calc_read_real("1e3"), 1000.0);
    EXPECT_EQ(calc_read_real("0x10"), 0.0);
    EXPECT_EQ(calc_read_real("inf"), 0.0);
    EXPECT_EQ(calc_read_real("abc"), 0.0);
    // The flag turns true when the value overflows to infinity, and it is false after the
    // underflow to 0.
    bool overflow = false;
    EXPECT_TRUE(std::isinf(calc_read_real(std::string(400, '9'), &overflow)));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(calc_read_real("0." + std::string(400, '0') + "1", &overflow), 0.0);
    EXPECT_FALSE(overflow);

    EXPECT_EQ(calc_read_int(" -42abc"), -42);
    EXPECT_EQ(calc_read_int("abc"), 0);
    // Integers outside the int range are clamped to 2147483647 or to -2147483648.
    EXPECT_EQ(calc_read_int("99999999999999999999"), 2147483647);
    EXPECT_EQ(calc_read_int("-99999999999999999999"), -2147483647 - 1);

    // A number here is an optional sign, then digits with at most one point and at least one
    // digit; a leading blank, an exponent or a second point makes the text not a number.
    const struct {
        const char* text;
        int expected;
    } numbers[] = {{"1", 1}, {"-1.5", 1}, {"+.5", 1}, {"5.", 1}, {"1.2.3", 0}, {".", 0},
                   {"-", 0}, {"", 0},     {"1e3", 0}, {" 1", 0}};
    for (const auto& n : numbers)
        EXPECT_EQ(calc_is_number(n.text), n.expected) << n.text;
}

// ---------------------------------------------------------------------------
// Variables left in an expression.

class CalcVariables : public CalcIdentifier {
protected:
    // The helper returns void so that ASSERT_EQ may be used in it; var_set must report 1 with
    // kVarFlagSet.
    static void set(const std::string& name, const std::string& value)
    {
        ASSERT_EQ(var_set(nullptr, name, &value, nullptr, 0, kVarFlagSet, 0, 0, nullptr, 0), 1);
    }
    void SetUp() override
    {
        CalcIdentifier::SetUp();
        // The store is emptied and a new variable file made before the two variables are set, so
        // each test starts with %n and %neg only.
        var_store_free();
        var_file_new("");
        set("%n", "21");
        set("%neg", "-4.5");
    }
    void TearDown() override
    {
        var_store_free();
        CalcIdentifier::TearDown();
    }
};

TEST_F(CalcVariables, ReadThroughTheStoreAndZeroWhenUnset)
{
    const ComputeCase cases[] = {
        {"%n * 2", "42"}, {"%neg * 2", "-9"}, {"%unset * 2", "0"}, {"(%n)", "21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

// A sign before a negative value turns it round, whether the value was
// typed or came from a variable or an identifier: the signs in a row all
// count, so -%neg is as much as 0 - %neg.
TEST_F(CalcVariables, SignsBeforeANegativeValueTurnItRound)
{
    // Worked cases: "2 ^ -%neg" is 2^4.5 = 22.627417, "1 - -%neg" is 1 - 4.5 = -3.5, and
    // "-$calc(-2) ^ 2" is 2^2 = 4.
    const ComputeCase cases[] = {
        {"-%neg", "4.5"},        {"0 - %neg", "4.5"},     {"2 * -%neg", "9"},
        {"-%neg * 2", "9"},      {"+%neg", "-4.5"},        {"--3", "3"},
        {"- - 3", "3"},          {"+-3", "-3"},            {"-+-3", "3"},
        {"1 - -%neg", "-3.5"},   {"2 ^ -%neg", "22.627417"}, {"-$calc(-2) ^ 2", "4"},
        {"%n - -%neg", "16.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

// A variable's value is computed as it stands: it may hold what cannot be
// written inside the parentheses of $calc.
TEST_F(CalcVariables, UnbalancedParenthesesInAValueGiveZero)
{
    set("%open", "(1+2");
    set("%nested", "((1)");
    set("%closed", "((1+2))");
    // "(1+2" and "((1)" do not balance and give 0, while "((1+2))" computes to 3.
    const ComputeCase cases[] = {{"%open", "0"}, {"%nested", "0"}, {"%closed", "3"}, {"%closed * 2", "6"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(calc(c.expression), c.expected);
    }
}

TEST_F(CalcVariables, ExpressionLongerThanALineGivesZero)
{
    std::string fits = "1";
    int terms = 1;
    // Each " + 1" adds four characters to the first "1", so the loop stops at 1023 additions: 4093
    // characters and 1024 terms.
    while (fits.size() + 4 <= 4100) {  // a variable holds a little less than a line
        fits += " + 1";
        ++terms;
    }
    set("%fits", fits);
    EXPECT_EQ(calc("%fits"), std::to_string(terms));
    // The values are joined with blanks: two of them are longer than a line.
    EXPECT_EQ(calc("%fits + %fits"), "0");
    set("%half", fits.substr(0, 2045));  // 512 terms
    EXPECT_EQ(calc("%half + %half"), "1024");
}

TEST_F(CalcIdentifier, EvaluatesNamesInsideTheExpression)
{
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"$calc(1+2*3)", "7"},
        {"$calc((1+2)*3)", "9"},
        {"$calc(7 % 3)", "1"},
        {"$calc(7/2)", "3.5"},
        {"$calc(10/3)", "3.333333"},
        {"$calc(1/0)", "0"},
        {"$calc(-0)", "0"},
        {"$calc(2^-1)", "0.5"},
        {"$calc(.5 + .25)", "0.75"},
        {"$calc(1e3)", "1"},
        {"$calc($calctestlen(abc) * 2)", "6"},
        {"$calc($calctestlen(abc)*2)", "6"},
        {"$calc($calc(1+1) ^ 3)", "8"},
        {"$calc($1 * 2)", "42"},
        {"x $calc(1 + 1) y", "x 2 y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(eval(c.line, "21"), c.expected);
    }
}

TEST_F(CalcIdentifier, EmptyExpressionFailsTheEvaluation)
{
    // An empty expression, even one holding only a blank, fails the whole evaluation rather than
    // giving 0.
    EXPECT_EQ(eval("$calc()"), "<null>");
    EXPECT_EQ(eval("$calc( )"), "<null>");

    // A top-level evaluation prints the error.
    script_output_clear();
    std::string text = "$calc()";
    EXPECT_EQ(ident_eval_text(nullptr, &text, nullptr, nullptr, 0, 0, -1, nullptr, conn_), nullptr);
    const auto& lines = script_output_lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 only matches at the start, so this checks that the last output line
    // begins with the message.
    EXPECT_EQ(lines.back().text.rfind("* Geçersiz format: $calc", 0), 0u) << lines.back().text;
}

} // namespace
