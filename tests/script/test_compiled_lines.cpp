// Lines the interpreter keeps in a worked-out form between passes, and the
// numbers /inc and /dec keep as whole numbers: every case here must give
// what the plain reading of the text gives, at the edges where the short
// ways stop (the limits of 64-bit integers and of exact doubles, numbers
// written with zeros, signs, points and exponents, values that hold blanks
// or operator words, brackets, braces and quotes around $ and %), and when
// the same line or alias runs again after it changed.
#include "test_exec_fixture.h"

#include "script/exec/script_types.h"

using namespace interp_test;

namespace {

class CompiledLines : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        clear_vars();
    }
    void TearDown() override
    {
        clear_vars();
        InterpTest::TearDown();
    }
    static void clear_vars()
    {
        var_set(nullptr, "%cl*", nullptr, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0);
    }

    struct Case {
        const char* name;
        const char* line;
        std::vector<std::string> expected;  // what "say" printed
        int result = 1;
    };

    // Runs a list of lines as a script's block.
    int run_lines(StringNode* lines)
    {
        ExecArgs a;
        a.lines = lines;
        a.mode = 1;
        a.show = 1;
        a.owns_locals = 1;
        a.conn = conn;
        return script_exec_block(a);
    }

    // Each line runs twice: the second run takes the kept form of its
    // pieces and must print the same.
    void run_cases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(std::string(c.name) + (pass ? " (again)" : ""));
                clear_vars();
                echoed.clear();
                errors.clear();
                EXPECT_EQ(run(c.line), c.result);
                EXPECT_EQ(echoed, c.expected);
            }
        }
    }
};

// /inc and /dec on a variable that holds the first text, by the amount (none:
// the default step).
TEST_F(CompiledLines, IncAndDecKeepTheTextOfNumbers)
{
    const struct {
        const char* start;
        const char* command;
        const char* amount;
        const char* expected;
    } cases[] = {
        {"007", "inc", "", "8"},
        {"+5", "inc", "", "6"},
        {"-5", "inc", "", "-4"},
        {"-1", "inc", "", "0"},
        {"-0", "dec", "0", "0"},
        {"0", "dec", "", "-1"},
        {"00", "dec", "", "-1"},
        {"1.5", "inc", "", "2.5"},
        {"5.", "inc", "", "6"},
        {".5", "inc", "", "1.5"},
        {"2", "inc", "0.25", "2.25"},
        {"2", "inc", "007", "9"},
        {"2", "inc", "+3", "5"},
        {"2", "inc", "-3", "-1"},
        {"2", "dec", "-3", "5"},
        {"2", "inc", "1e2", "3"},       // not a number: the default step
        {"1e3", "inc", "", "1e3"},      // not a number: left as it stands
        {"5x", "inc", "", "5x"},
        {"-", "inc", "", "-"},
        {"", "inc", "", "1"},
        {"", "dec", "", "-1"},
        {"", "inc", "5", "5"},
        // Around 10^15, where whole numbers stop being written the short way.
        {"999999999999998", "inc", "", "999999999999999"},
        {"999999999999999", "inc", "", "1000000000000000"},
        {"-999999999999999", "dec", "", "-1000000000000000"},
        // Around 2^53, the last whole number a double holds exactly.
        {"9007199254740991", "inc", "", "9007199254740992"},
        {"9007199254740992", "inc", "", "9007199254740992"},
        {"9007199254740992", "inc", "2", "9007199254740994"},
        {"-9007199254740992", "dec", "", "-9007199254740992"},
        // Around the 64-bit limits.
        {"9223372036854775807", "inc", "", "9223372036854775808"},
        {"9223372036854775806", "inc", "", "9223372036854775808"},
        {"-9223372036854775808", "dec", "", "-9223372036854775808"},
        {"99999999999999999999", "inc", "", "100000000000000000000"},
        {"1", "inc", "9223372036854775807", "9223372036854775808"},
    };
    for (const auto& c : cases) {
        for (const char* scope : {"set", "var"}) {
            SCOPED_TRACE(std::string(scope) + " " + c.start + " " + c.command + " " + c.amount);
            clear_vars();
            echoed.clear();
            std::string line = std::string(scope) + " %clv " + c.start + " | " + c.command +
                               " %clv " + c.amount + " | say < $+ %clv $+ >";
            EXPECT_EQ(run(line), 1);
            EXPECT_EQ(echoed, (std::vector<std::string>{std::string("<") + c.expected + ">"}));
        }
    }
    // A value too large for a double: /inc empties it, and so does /dec.
    const std::string huge = "1" + std::string(320, '0');
    for (const char* command : {"inc", "dec"}) {
        SCOPED_TRACE(command);
        echoed.clear();
        EXPECT_EQ(run("set %clv " + huge + " | " + command + " %clv | say < $+ %clv $+ >"), 1);
        EXPECT_EQ(echoed, (std::vector<std::string>{"<>"}));
    }
}

// A counter stepped many times over a boundary: every pass is right, and
// the pass that crosses it too.
TEST_F(CompiledLines, CountersCrossingTheExactLimits)
{
    run_cases({
        {"up over 2^53",
         "set %clv 9007199254740989 | while (%clv < 9007199254740993) { inc %clv | say %clv }",
         // the bound reads as 2^53 too: the loop ends there
         {"9007199254740990", "9007199254740991", "9007199254740992"}},
        {"down over 10^15",
         "var %clv = -999999999999998 | while (%clv > -1000000000000000) { dec %clv | say %clv }",
         {"-999999999999999", "-1000000000000000"}},
        {"halves into whole numbers",
         "var %clv = -1 | while (%clv < 1) { inc %clv 0.5 | say %clv }",
         {"-0.5", "0", "0.5", "1"}},
    });
}

TEST_F(CompiledLines, ConditionsOfVariablesAndWords)
{
    run_cases({
        {"operator held by a variable", "set %clop < | if (1 %clop 2) say yes | else say no",
         {"yes"}},
        {"operator word held by a variable",
         "set %clop isin | if (b %clop abc) say yes | else say no", {"yes"}},
        {"a value that looks like a test is one value",
         "set %cla 1 > 2 | if (%cla) say yes | else say no", {"yes"}},
        {"the first value an operator", "set %cla < | if (%cla < 2) say yes $v1 $v2 | else say no",
         {"yes < 2"}},
        {"an empty value before the operator drops out",
         "if (%clnone < 2) say yes | else say no", {"no"}},
        {"an empty value after the operator",
         "set %cla 5 | if (%cla > %clnone) say yes | else say no | say $v1 $v2", {"no", "5"}},
        {"values of several words",
         "set %cla a  b | set %clb a b | if (%cla == %clb) say yes | else say no | "
         "if (%clb == a b) say words",
         {"no", "words"}},
        {"numbers and text mixed", "set %cla 9x | if (%cla < 10) say yes | else say no | say $v1 $v2",
         {"no", "9x 10"}},
        {"numbers with zeros, signs and points",
         "set %cla 007 | set %clb +7.0 | if (%cla == %clb) say yes | if (%cla === 7) say exact",
         {"yes", "exact"}},
        {"exact comparison of texts",
         "set %cla Abc | if (%cla === abc) say yes | else say no | if (%cla == abc) say same",
         {"no", "same"}},
        {"negated operator", "set %cla 3 | if (%cla !== 4) say yes | if (%cla !< 4) say no",
         {"yes"}},
        {"a value alone", "set %cla 0.0 | if (%cla) say yes | else say no | if (%clnone) say yes2",
         {"no"}},
        {"$false and $true held by variables",
         "set %cla $false | if (%cla) say a | set %cla $true | if (%cla) say b", {"b"}},
        {"a lone percent sign and a word with percent inside",
         "set %cla 5 | if (5 % 2) say a | if (x%cla == x%cla) say b", {"a", "b"}},
        {"a word before the variable name", "set %cla 4 | if (a%cla == a4) say yes | else say no",
         {"no"}},
        {"unknown words are values", "if (1 isfoo 2) say yes", {"yes"}},
        {"a missing second value is an error", "set %cla 1 | if (%cla ==) say yes | say after",
         {}, 0},
        {"chains of variables",
         "set %cla 1 | if (%cla == 1) && (%clnone == $null) say yes | if (%cla == 2) || (%cla < 0) say no",
         {"yes"}},
        {"a chain inside one pair of parentheses, the command after it",
         "set %cla 1 | set %clb 2 | if (%cla == 1 && %clb == 2) say both | if (%cla == 2 || %clb == 2) say one | "
         "if (%cla == 2 && %clb == 2) say none | if (%cla == 1 || %clb == 9) say first | "
         "while (%cla < 3 && %clb == 2) inc %cla | say %cla",
         {"both", "one", "first", "3"}},
        {"negated variable", "set %cla 0 | if (!%cla) say yes | if (!%clnone) say empty",
         {"yes", "empty"}},
        {"the values of the last test", "set %cla 3 | set %clb 4 | if (%cla < %clb) say $v1 $v2",
         {"3 4"}},
    });
}

// Comparisons of two whole numbers, which are settled without the general
// test: each must agree with the reading of numbers as doubles, around
// the fifteen digits the short way takes, signs, zeros, -0, and values
// that are not whole numbers at all; with $v1 and $v2 set as always.
TEST_F(CompiledLines, WholeNumberComparisons)
{
    const struct {
        const char* a;
        const char* op;
        const char* b;
        const char* expected;
    } cases[] = {
        {"5", "<", "6", "yes"},
        {"6", "<", "6", "no"},
        {"6", "<=", "6", "yes"},
        {"7", "<=", "6", "no"},
        {"6", ">=", "6", "yes"},
        {"5", ">=", "6", "no"},
        {"6", ">", "5", "yes"},
        {"6", ">", "6", "no"},
        {"6", "=", "6", "yes"},
        {"6", "==", "5", "no"},
        {"-0", "==", "0", "yes"},
        {"-0", "<", "0", "no"},
        {"+0", ">=", "-0", "yes"},
        {"007", "==", "7", "yes"},
        {"-3", "<", "-2", "yes"},
        {"-10", ">", "-9", "no"},
        {"999999999999999", "<", "1000000000000000", "yes"},
        {"-999999999999999", ">", "-1000000000000000", "yes"},
        {"000000000000000999", "==", "999", "yes"},
        // Past what a double holds exactly the numbers read as doubles do.
        {"9007199254740993", "==", "9007199254740992", "yes"},
        {"9007199254740993", ">", "9007199254740992", "no"},
        {"12345678901234567890", ">", "12345678901234567889", "no"},
        // Not whole numbers: points, exponents, text, a lone sign.
        {"1.5", "<", "2", "yes"},
        {"2.0", "==", "2", "yes"},
        {"1e3", ">", "5", "no"},  // compared as text
        {"abc", "<", "abd", "yes"},
        {"10", "<", "9x", "yes"},
        {"-", "<", "1", "yes"},
        {"+", "==", "+", "yes"},
    };
    for (const auto& c : cases) {
        for (const char* scope : {"set", "var"}) {
            const std::string line = std::string(scope) + " %cla " + c.a + " | " + scope + " %clb " +
                                     c.b + " | while (%cla " + c.op +
                                     " %clb) { say yes $v1 $v2 | halt } | say no $v1 $v2";
            const std::string v = std::string(" ") + c.a + " " + c.b;
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(line + (pass ? " (again)" : ""));
                clear_vars();
                echoed.clear();
                run(line);
                EXPECT_EQ(echoed, (std::vector<std::string>{c.expected + v}));
            }
        }
    }
}

TEST_F(CompiledLines, CommandsOfVariablesAndWords)
{
    run_cases({
        {"empty values take no room", "set %cla x | say %clnone %cla %clnone y", {"x y"}},
        {"a value with blank runs", "set %cla x   y | say %cla | set %clb %cla | say < $+ %clb $+ >",
         {"x   y", "<x   y>"}},
        {"a value that is a command line", "set %cla say inner | %cla", {"inner"}},
        {"a value that starts with a percent sign",
         "set %cla %clb | set %clb two | say < $+ %cla $+ >", {"<>"}},
        {"quotes around a variable are text", "set %cla 1 | say \"%cla\" '%cla' (%cla)",
         {"\"%cla\" '%cla' (%cla)"}},
        {"braces around a variable", "set %cla 1 | say {%cla} {x %cla} %cla{", {"{%cla} {x"}},
        {"dollars inside words", "set %cla 1 | say a$me %cla$ $%cla %cla", {"a$me 1"}},
        {"evaluation brackets", "set %cla me | say [ $ $+ [ %cla ] ] [[ %cla ]]",
         {"kestuser [ me ]"}},
        {"set names and %name = value", "%cla = 5 | inc %cla 2 | say %cla | set %clb %cla | say %clb",
         {"7", "7"}},
        {"a variable named by a variable stays a name",
         "set %cla %clb | set %cla 9 | say %cla %clb", {"9"}},
        {"the command word from a variable in a loop",
         "set %clw say | var %cli = 0 | while (%cli < 2) { inc %cli | %clw %cli }", {"1", "2"}},
        {"prefixes kept on the second run", "set %cla 1 | .say %cla | !say %cla | /say %cla",
         {"1", "1", "1"}},
    });
}

// The same text, changed between two runs, runs as it reads now.
// The words a command of plain words and variables hands to its handler:
// a value with blanks is several words, an empty value none, and a command
// with fewer words than the one before it has no words left over.
TEST_F(CompiledLines, WordsHandedToCommands)
{
    run_cases({
        {"a value with blanks", "var %clv = 5, %cls = 3 4 | inc %clv %cls | say %clv", {"8"}},
        {"a value with a blank run", "var %clv = 5 | set %cls 3   4 | inc %clv %cls | say %clv",
         {"8"}},
        {"an empty value", "var %clv = 5 | inc %clv %clnone 3 | say %clv", {"8"}},
        {"fewer words than the command before",
         "var %clv = 5 | inc %clv 3 | inc %clv | say %clv", {"9"}},
        {"in a loop, words changing each pass",
         "var %i = 0, %clv = 0, %cls | while (%i < 3) { inc %i | set %cls %i %cls | "
         "inc %clv %cls | say %clv }",
         {"1", "3", "6"}},
        {"an amount held by a variable", "var %clv = 5, %cls = 3 | inc %clv %cls | say %clv",
         {"8"}},
        {"a command word held by a variable", "set %clw inc | var %clv = 1 | %clw %clv | say %clv",
         {"2"}},
    });
}

TEST_F(CompiledLines, LinesChangedBetweenRunsRunAsTheyReadNow)
{
    StringNode* lines = strlist_append(nullptr, "set %clv 1 | say first %clv", 0);
    strlist_append(lines, "say second", 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        echoed.clear();
        if (round == 1)
            lines->text = "set %clv 2 | say changed %clv";
        if (round == 2)
            lines->next->text = "if (%clv == 2) say still";
        EXPECT_EQ(run_lines(lines), 1);
        if (round == 0)
            EXPECT_EQ(echoed, (std::vector<std::string>{"first 1", "second"}));
        else if (round == 1)
            EXPECT_EQ(echoed, (std::vector<std::string>{"changed 2", "second"}));
        else
            EXPECT_EQ(echoed, (std::vector<std::string>{"changed 2", "still"}));
    }
    strlist_free(&lines);

    // An alias redefined between calls, and a word that turns from a
    // command into an alias and back, inside a running loop's body.
    alias_add("cltest say one $1");
    echoed.clear();
    EXPECT_EQ(run("cltest a | cltest b"), 1);
    alias_remove("cltest");
    alias_add("cltest say two $1");
    EXPECT_EQ(run("cltest c"), 1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"one a", "one b", "two c"}));
    alias_remove("cltest");
}

// A word that becomes an alias while a loop runs is called from then on.
TEST_F(CompiledLines, AliasesAddedAndRemovedInsideALoop)
{
    script_register_command("cladd", [](CommandCall&) {
        alias_add("clword say alias");
        return 1;
    });
    script_register_command("cldrop", [](CommandCall&) {
        alias_remove("clword");
        return 1;
    });
    script_register_command("clword", [](CommandCall&) {
        echoed.emplace_back("command");
        return 1;
    });
    echoed.clear();
    EXPECT_EQ(run("var %cli = 0 | while (%cli < 4) { inc %cli | clword | if (%cli == 1) cladd | "
                  "if (%cli == 3) cldrop }"),
              1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"command", "alias", "alias", "command"}));
    script_register_command("cladd", nullptr);
    script_register_command("cldrop", nullptr);
    script_register_command("clword", nullptr);
}

// Loops whose body is held in their own line and made of commands that are
// the same text on every pass run pass after pass without the run's own
// walk: each case must give what that walk gives, at the places where such
// a loop hands back to it (a false test, an error, a halt, an alias that
// appears or goes, a counter that changes its number of digits or leaves
// the whole numbers, a condition's variable unset by the body, an inner
// loop inside an outer one that breaks and continues).
TEST_F(CompiledLines, LoopsHeldInTheirLine)
{
    alias_add("clstop if (%cli == 3) halt");
    alias_add("clunset unset %cli");
    run_cases({
        {"one digit to two", "var %cli = 7 | while (%cli < 12) { inc %cli } | say %cli", {"12"}},
        {"down through zero", "var %cli = 2 | while (%cli > -11) { dec %cli } | say %cli", {"-11"}},
        {"by an amount, several commands",
         "var %cli = 0, %cln = 0 | while (%cli < 10) { inc %cli 3 | dec %cln 2 } | "
         "say %cli %cln",
         {"12 -8"}},
        {"past fifteen digits the numbers are doubles",
         "var %cli = 999999999999998 | while (%cli < 1000000000000002) { inc %cli } | say %cli",
         {"1000000000000002"}},
        {"an amount past 64 bits",
         "var %cli = 0 | while (%cli < 9223372036854775807) { inc %cli 4611686018427387904 } | "
         "say %cli",
         {"9223372036854775808"}},
        {"stepped past fifteen digits it goes on as a double",
         "var %cli = 1 | while (%cli < 9100000000000000) { inc %cli 999999999999999 } | say %cli",
         {"9999999999999992"}},
        {"a counter set to a text and to a number between steps",
         "var %cli = 0, %cln = 0 | while (%cln < 2) { inc %cln | inc %cli | var %cli = abc | "
         "inc %cli | if (%cli == abc) say text | set %cli 12 | inc %cli | say %cli | dec %cli 13 }",
         {"text", "13", "text", "13"}},
        {"the test fails on its first reading",
         "var %cli = 5 | while (%cli < 3) { inc %cli } | say %cli", {"5"}},
        {"the condition's variable unset by the body",
         "var %cli = 1, %cln = 0 | while (%cli < 5) { inc %cln | inc %cli | unset %cli } | "
         "say %cln < $+ %cli $+ >",
         {"1 <>"}},
        {"the variable unset by an alias the body calls",
         "set %cli 3 | var %cln = 0 | while (%cli) { inc %cln | clunset } | say %cln", {"1"}},
        {"a value alone as the test", "var %cli = 3, %cln = 0 | while (%cli) { dec %cli | inc %cln } | "
         "say %cli %cln",
         {"0 3"}},
        {"a global counter", "set %clg 0 | while (%clg < 25) { inc %clg } | say %clg", {"25"}},
        {"an inner loop inside an outer one that continues and breaks",
         "var %cli = 0, %cln = 0 | while (%cli < 9) { inc %cli | if (%cli == 2) continue | "
         "if (%cli == 4) break | var %clj = 0 | while (%clj < 3) { inc %clj | inc %cln } } | "
         "say %cli %cln",
         {"4 6"}},
        {"an error in the body stops the run",
         "var %cli = 0 | while (%cli < 5) { inc %cli | fail } | say never", {}, 0},
        {"an error in the body goes to the error label at once",
         "var %cli = 0 | while (%cli < 5) { inc %cli | fail } | say never | :error | "
         "say caught %cli",
         {"caught 1"}, 0},
        {"a halt from an alias the body calls",
         "set %cli 0 | while (%cli < 5) { inc %cli | clstop } | say never", {}, 2},
    });
    alias_remove("clstop");
    alias_remove("clunset");
}

// A loop's own line and the line after it changed by a command of the body
// while the loop runs: the loop runs on as it was read, the next line is
// read as it stands when the run reaches it, and the next run of the list
// reads the changed line.
TEST_F(CompiledLines, LinesChangedWhileALoopRuns)
{
    static StringNode* lines = nullptr;
    lines = strlist_append(nullptr, "var %cli = 0 | while (%cli < 3) { inc %cli | cledit }", 0);
    strlist_append(lines, "say after %cli", 0);
    script_register_command("cledit", [](CommandCall&) {
        lines->text = "say changed";
        lines->next->text = "say edited %cli";
        return 1;
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        echoed.clear();
        EXPECT_EQ(run_lines(lines), 1);
        if (round == 0)
            EXPECT_EQ(echoed, (std::vector<std::string>{"edited 3"}));
        else
            EXPECT_EQ(echoed, (std::vector<std::string>{"changed", "edited"}));
    }
    script_register_command("cledit", nullptr);
    strlist_free(&lines);

    // A command that turns into an alias while the loop runs is called as
    // the alias from the next pass on, and back when the alias goes.
    script_register_command("cladd", [](CommandCall&) {
        alias_add("clword say alias");
        return 1;
    });
    script_register_command("cldrop", [](CommandCall&) {
        alias_remove("clword");
        return 1;
    });
    script_register_command("clword", [](CommandCall&) {
        echoed.emplace_back("command");
        return 1;
    });
    echoed.clear();
    EXPECT_EQ(run("var %cli = 0 | while (%cli < 2) { inc %cli | clword | cladd } | "
                  "while (%cli < 4) { inc %cli | clword | cldrop }"),
              1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"command", "alias", "alias", "command"}));
    script_register_command("cladd", nullptr);
    script_register_command("cldrop", nullptr);
    script_register_command("clword", nullptr);
}

} // namespace

namespace {

// The same values reach a condition and a command once as variables (read
// from the line's plan) and once through $eval (the evaluator's own walk):
// both must print the same, whatever the values hold.
TEST_F(CompiledLines, VariablesReadFromThePlanMatchTheEvaluator)
{
    const char* values[] = {"",      "0",    "007",  "7",      "+7.0",  "-1",     "1.5",
                            ".5",    "abc",  "ABC",  "a  b",   "<",     "==",     "&&",
                            "||",    "isin", "!=",   "$false", "$true", "9x",     "1e3",
                            "99999999999999999999", "-",    "%",      "{",      "[ x ]"};
    const char* operators[] = {"==", "===", "<", ">=", "!=", "//", "isin", "iswm", "&", "isnum",
                               "isfoo"};
    auto put = [](const char* name, const std::string& value) {
        var_set(nullptr, name, &value, nullptr, 0, kVarFlagSet, 0, 0, nullptr, 0);
    };
    for (const char* a : values) {
        for (const char* b : values) {
            put("%cla", a);
            put("%clb", b);
            for (const char* op : operators) {
                SCOPED_TRACE(std::string("<") + a + "> " + op + " <" + b + ">");
                const std::string tail = std::string(") say T $v1 | $v2 | else say F");
                echoed.clear();
                errors.clear();
                const int plan_result = run(std::string("if (%cla ") + op + " %clb" + tail);
                const std::vector<std::string> plan_printed = echoed;
                const std::vector<std::string> plan_errors = errors;
                echoed.clear();
                errors.clear();
                const int walk_result =
                    run(std::string("if ($eval(%cla,1) ") + op + " $eval(%clb,1)" + tail);
                EXPECT_EQ(plan_result, walk_result);
                EXPECT_EQ(plan_printed, echoed);
                EXPECT_EQ(plan_errors, errors);
            }
            SCOPED_TRACE(std::string("command <") + a + "> <" + b + ">");
            echoed.clear();
            EXPECT_EQ(run("say %cla x %clb | set %clc %cla %clb | say < $+ %clc $+ >"),
                      run("say $eval(%cla,1) x $eval(%clb,1) | "
                          "set %clc $eval(%cla,1) $eval(%clb,1) | say < $+ %clc $+ >"));
            ASSERT_EQ(echoed.size(), 4u);
            EXPECT_EQ(echoed[0], echoed[2]);
            EXPECT_EQ(echoed[1], echoed[3]);
        }
    }
}

// A while loop whose bound and step live in variables changed by its body:
// every test reads them afresh.
TEST_F(CompiledLines, LoopBoundsReadAfreshOnEveryTest)
{
    run_cases({
        {"bound lowered from inside",
         "var %cli = 0 | var %cln = 5 | while (%cli < %cln) { inc %cli | dec %cln | say %cli %cln }",
         {"1 4", "2 3", "3 2"}},
        {"operator swapped from inside",
         "var %cli = 0 | var %clop = < | while (%cli %clop 3) { inc %cli | say %cli | "
         "if (%cli == 2) var %clop = >= }",
         {"1", "2"}},
        {"a one-line body with a plain command",
         "var %cli = 0 | while (%cli < 3) inc %cli 2 | say %cli", {"4"}},
        {"a false test skips a block that spans pieces",
         "var %cli = 5 | while (%cli < 3) { inc %cli | say in } | say out %cli", {"out 5"}},
        {"if, elseif and else of variables",
         "var %cli = 2 | if (%cli == 1) say one | elseif (%cli == 2) say two | else say other | "
         "elseif (%cli == 2) say never",
         {"two"}},
    });
}

} // namespace

namespace {

// A line with "@" where the condition word after it may take an
// identifier that gives nothing first: without it the condition is read
// from the line's plan, with it the evaluator walks every group (an empty
// value drops out of a group, so both must give the same).
std::string compiled_form(const std::string& line)
{
    std::string out;
    for (char c : line)
        if (c != '@')
            out.push_back(c);
    return out;
}

std::string walked_form(const std::string& line)
{
    std::string out;
    for (char c : line)
        out += c == '@' ? std::string("$left(x,0) ") : std::string(1, c);
    return out;
}

} // namespace

// Every operator, connectives, brackets and negation, on values at the
// edges of numbers and texts: the condition read from the plan gives what
// the evaluator's walk gives, the test, $v1 and $v2 alike (also under a
// locale with a decimal comma, where the test program runs a second time).
TEST_F(CompiledLines, ConditionsFromThePlanMatchTheWalk)
{
    const char* const conditions[] = {
        "(@%cla == %clb)", "(@%cla = %clb)", "(@%cla != %clb)", "(@%cla < %clb)",
        "(@%cla > %clb)", "(@%cla <= %clb)", "(@%cla >= %clb)", "(@%cla === %clb)",
        "(@%cla !== %clb)", "(@%cla // %clb)", "(@%cla \\\\ %clb)", "(@%cla & %clb)",
        "(@%cla isnum)", "(@%cla isnum %clb)", "(@%cla isin %clb)", "(@%cla isincs %clb)",
        "(@%cla iswm %clb)", "(@%cla iswmcs %clb)", "(@%cla !isin %clb)", "(@%cla isalpha)",
        "(@%cla isletter %clb)", "(@%cla isupper)", "(@%cla)", "(@!%cla)", "(@!%clnone)",
        "(@%cla == 3)", "(@3 < %clb)", "(@%cla %clb)", "(@%cla ==)",
        "(@%cla == 3) && (@%clb == 3.0)", "(@%cla == 3) || (@%clb > 2)",
        "(@%cla) && (@!%clb)", "(@!%cla) || (@%clb isnum)",
        "((@%cla < %clb) && (@%clb < 10)) || (@%cla == x)",
        "((@%cla > 0) || (@%clb > 0))",
        "(@%cla < 3) || (@%clb isnum) && (@%cla != %clb)",
        "(@%cla == %clb) && (@%cla isnum) && (@%clb isnum) || (@%cla isin abc)",
        "(@%cla) && (@%clb) && (@%clnone) || (@!%clnone) && (@%cla != %clb)",
        "(@%cla == 1) && ", "(@%cla == 1) || && (@%clb)",
        "(@%cla == $null)", "(@%cla != $NULL) && (@%clb != $null)", "(@$null == %clb)",
        "(@%cla == $true) || (@%clb == $False)", "(@$false)", "(@$true) && (@%cla)",
    };
    const struct {
        const char* a;
        const char* b;
    } values[] = {
        {"3", "3"},       {"3", "3.0"},        {"1.5", "1,5"},     {"2,5", "2.5"},
        {"", ""},         {"", "0"},           {"0", ""},          {"abc", "xABCx"},
        {"a*", "ab"},     {"007", "7"},        {"1e3", "1000"},    {"-0", "0"},
        {"$false", "x"},  {"$true", "$false"}, {"a b", "a b"},     {"<", "2"},
        {"9223372036854775807", "9223372036854775808"},
        {"999999999999999", "1000000000000000"}, {"5", "3-7"},   {"-4", "2"},
    };
    for (const char* condition : conditions) {
        for (const auto& v : values) {
            const std::string line = std::string("if ") + condition +
                                     " say yes $v1 $v2 | else say no $v1 $v2 | say after";
            std::vector<std::vector<std::string>> seen;
            std::vector<int> results;
            for (const std::string& form : {compiled_form(line), walked_form(line)}) {
                for (int pass = 0; pass < 2; ++pass) {
                    clear_vars();
                    const std::string a = v.a, b = v.b;
                    var_set(nullptr, "cla", &a, nullptr, 0, 1, 0, 0, nullptr, 0);
                    var_set(nullptr, "clb", &b, nullptr, 0, 1, 0, 0, nullptr, 0);
                    echoed.clear();
                    errors.clear();
                    results.push_back(run(form));
                    echoed.insert(echoed.end(), errors.begin(), errors.end());
                    seen.push_back(echoed);
                }
            }
            SCOPED_TRACE(line + " with <" + v.a + "> <" + v.b + ">");
            EXPECT_EQ(results[1], results[0]);
            EXPECT_EQ(seen[1], seen[0]);
            EXPECT_EQ(results[2], results[0]);
            EXPECT_EQ(seen[2], seen[0]);
        }
    }
}

// Loops whose body tests conditions read from the plan, against the same
// loops walked by the evaluator and against what they must print: a
// variable that changes from a number to a text and back, one made by
// /set -u or unset inside the loop, /return, /break and /halt inside an if,
// an elseif and else chain, a condition that holds an identifier.
TEST_F(CompiledLines, LoopsWithConditionsFromThePlanMatchTheWalk)
{
    const std::string ret = "clret { var %cli = 0 | while (@%cli < 9) { inc %cli | "
                            "if ((@%cli > 2) && (@%cli isnum)) { return %cli } } }";
    const struct {
        const char* line;
        std::vector<std::string> expected;
        int result;
    } cases[] = {
        {"var %cli = 0, %cln = 0 | while (@%cli < 6) { inc %cli | "
         "if ((@%cli > 1) && (@%cli < 4)) { inc %cln } | elseif (@%cli == 5) || (@%cli == 1) "
         "{ dec %cln } | else { inc %cln 10 } } | say %cli %cln",
         {"6 20"}, 1},
        {"var %cli = 0, %clv = 1 | while (@%cli < 4) { inc %cli | if (@%cli == 2) { set %clv x } | "
         "if (@%cli == 3) { set %clv 2.5 } | if (@%clv isnum) && (@%clv > 2) { say num %clv } | "
         "elseif (@!%clv) { say text %clv } | elseif (@%clv isin xyz) say in %clv }",
         {"in x", "num 2.5", "num 2.5"}, 1},
        {"var %cli = 0 | while (@%cli < 4) { inc %cli | if (@%cli == 2) { set -u %clt x } | "
         "if (@%clt) { say set %cli } | if (@%cli == 3) { unset %clt } | if (@!%clt) say none %cli }",
         {"none 1", "set 2", "set 3", "none 3", "none 4"}, 1},
        {"var %cli = 0 | while (@%cli < 9) { inc %cli | if ((@%cli > 2) || (@%cli == -1)) { break } "
         "| say pass %cli } | say out %cli",
         {"pass 1", "pass 2", "out 3"}, 1},
        {"var %cli = 0 | while (@%cli < 9) { inc %cli | if (@2 // %cli) && (@%cli < 7) { continue } "
         "| say odd %cli }",
         {"odd 1", "odd 3", "odd 5", "odd 7", "odd 8", "odd 9"}, 1},
        {"var %cli = 0 | while (@%cli < 9) { inc %cli | if (@%cli == 2) { halt } | say %cli } | "
         "say never",
         {"1"}, 2},
        {"say $clret | say after", {"3", "after"}, 1},
        {"var %cli = 0 | while (@%cli < 3) { inc %cli | if (@%cli == $calc(1 + 1)) say two }",
         {"two"}, 1},
        // A false test skips a block that spans pieces, the closing brace
        // followed by a command in its own piece, or by no command.
        {"var %cli = 0 | while (@%cli < 4) { inc %cli | if (@%cli == 2) { say two | say again "
         "} say rest %cli }",
         {"rest 1", "two", "again", "rest 2", "rest 3", "rest 4"}, 1},
        {"var %cli = 0 | while (@%cli < 3) { inc %cli | if (@%cli != 2) { say a %cli | "
         "if (@%cli == 3) { say b } | say c } | say d %cli }",
         {"a 1", "c", "d 1", "d 2", "a 3", "b", "c", "d 3"}, 1},
        // The counter set to a text, and unset and made again (a global
        // now) inside the loop; a variable made inside the loop and
        // compared on later passes; a counter stepped under its name
        // spelt otherwise, which the stored name takes.
        {"var %cli = 0, %cln = 0 | while (@%cli < 6) { inc %cli | inc %cln | "
         "if (@%cli == 2) { set %cli x } | if (@%cli == x) { set %cli 3 } | "
         "if (@%cln == 5) { unset %cli | inc %cli } | say %cli %cln }",
         {"1 1", "3 2", "4 3", "5 4", "1 5", "3 6", "4 7", "5 8", "6 9"}, 1},
        {"var %cli = 0 | while (@%cli < 5) { inc %CLI | if (@%cli == 2) { var %clz = 10 } | "
         "if (@%clz > %cli) { dec %clz 3 | say z %clz } } | say %cli $var(%cl*,1) $var(%cl*,2)",
         {"z 7", "z 4", "5 %CLI %clz"}, 1},
    };
    for (const auto& c : cases) {
        for (int walked = 0; walked < 2; ++walked) {
            const std::string line = walked ? walked_form(c.line) : compiled_form(c.line);
            alias_remove("clret");
            alias_add(walked ? walked_form(ret) : compiled_form(ret));
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(line + (pass ? " (again)" : ""));
                clear_vars();
                var_set(nullptr, "%clt", nullptr, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0);
                echoed.clear();
                errors.clear();
                EXPECT_EQ(run(line), c.result);
                EXPECT_EQ(echoed, c.expected);
                EXPECT_EQ(errors, std::vector<std::string>{});
            }
        }
    }
    alias_remove("clret");
}

// An alias called from an if inside a held loop, redefined between runs,
// and a line whose condition changes between runs: each run calls and
// tests what stands at that time.
TEST_F(CompiledLines, ConditionsAndCallsReadAfreshAfterAChange)
{
    StringNode* lines = strlist_append(
        nullptr, "var %cli = 0 | while (%cli < 3) { inc %cli | if (%cli == 2) || (!%cli) { clcall %cli } }",
        0);
    alias_add("clcall say one $1");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        echoed.clear();
        if (round == 1) {
            alias_remove("clcall");
            alias_add("clcall say two $1");
        }
        if (round == 2)
            lines->text = "var %cli = 0 | while (%cli < 3) { inc %cli | if (%cli == 2) && (!%cli) "
                          "{ clcall %cli } | else clcall no }";
        EXPECT_EQ(run_lines(lines), 1);
        if (round == 0)
            EXPECT_EQ(echoed, (std::vector<std::string>{"one 2"}));
        else if (round == 1)
            EXPECT_EQ(echoed, (std::vector<std::string>{"two 2"}));
        else
            EXPECT_EQ(echoed, (std::vector<std::string>{"two no", "two no", "two no"}));
    }
    strlist_free(&lines);
    alias_remove("clcall");
}

// A false test whose block ends on a later line, inside a loop that spans
// lines, and one whose block ends in its own line on one pass and is
// entered on the next: the same lines read from the plan and walked by
// the evaluator print the same, on a first run and again.
TEST_F(CompiledLines, BlocksSkippedPastTheirLine)
{
    const std::vector<std::string> script = {
        "var %cli = 0 | while (@%cli < 4) { inc %cli | if (@%cli == 2) { say two",
        "say again %cli | if (@%cli > 9) { say never } | say more",
        "} say rest %cli | if (@%cli != 3) { say odd %cli } | else { say three }",
        "}",
        "say end %cli",
    };
    const std::vector<std::string> expected = {
        "rest 1", "odd 1", "two", "again 2", "more", "rest 2", "odd 2",
        "rest 3", "three", "rest 4", "odd 4", "end 4"};
    for (int walked = 0; walked < 2; ++walked) {
        StringNode* lines = nullptr;
        for (const std::string& line : script) {
            StringNode* head = strlist_append(lines, walked ? walked_form(line) : compiled_form(line), 0);
            if (!lines)
                lines = head;
        }
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(std::string(walked ? "walked" : "from the plan") + (pass ? " (again)" : ""));
            clear_vars();
            echoed.clear();
            errors.clear();
            EXPECT_EQ(run_lines(lines), 1);
            EXPECT_EQ(echoed, expected);
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
        strlist_free(&lines);
    }
}
