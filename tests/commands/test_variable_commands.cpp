// /set, /var, /inc, /dec, /unset and /unsetall, run through the interpreter
// (lines) and called directly (switch parsing and errors), and $var.
#include <gtest/gtest.h>
#include "program/subsystems.h"

#include <string>
#include <vector>

#include "model/connection.h"
#include "commands/output_commands.h"
#include "commands/variable_commands.h"
#include "core/string_list.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/variables.h"
#include "support/hook_guard.h"
#include "identifiers/builtin_identifiers.h"

namespace {

// The interpreter's echo lines: the variable store's confirmations and the
// errors, each list cleared on its own.
std::vector<std::string> confirmations;
// Every line routed through the echo seam also lands here; tests that clear `confirmations`
// between steps can still read all errors from this list.
std::vector<std::string> printed_errors;

// Sends each echoed line into both lists, so one list can be cleared on its own while the other
// keeps its history; the widget and the number are ignored.
void record_error(QWidget*, const std::string& text, int)
{
    confirmations.push_back(text);
    printed_errors.push_back(text);
}

class VarCommands : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    // Made fresh in each SetUp and freed in TearDown; both `run` and `call` pass it as the
    // command's connection.
    Connection* conn = nullptr;

    // Empties the variable store, the aliases, the output lines and the error state before each
    // test, so no case sees values, timers or aliases left by an earlier one.
    void SetUp() override
    {
        script_engine_init();
        builtin_identifiers_install();
        variable_commands_register();
        output_commands_register();
        variable_commands_register();
        output_commands_register();
        // The store is freed and a new empty variable file made, so `var_file->lines` starts null;
        // later tests check that it is still null.
        var_store_free();
        var_file_new("");
        var_hooks = VarHooks();
        // Echoed confirmations and errors go to `record_error` instead of a window, which is how
        // the tests read them.
        script_echo_line = record_error;
        confirmations.clear();
        printed_errors.clear();
        output_lines_clear();
        alias_clear_all();
        script_error_clear();
        // A failure here stops SetUp, so no test body runs without a connection.
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
    }

    void TearDown() override
    {
        // Aliases are dropped before the connection is freed, and the store and hooks are reset so
        // the next fixture starts empty.
        alias_clear_all();
        conn_free(conn);
        var_store_free();
        var_hooks = VarHooks();
    }

    // The line goes through the interpreter, so `|` separators, `%name = value`, identifiers and
    // aliases all apply; the result is 1 when the line ran and 0 on an error.
    int run(const std::string& line)
    {
        return script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn);
    }

    // Calls a handler directly with the line cut at single blanks.
    int call(int (*handler)(CommandCall&), const std::string& line, int show = 1,
             StringNode** locals = nullptr, int scope = -50)
    {
        // Builds the call record by hand, skipping the interpreter, so the handler sees the raw
        // line and its tokens exactly as cut here.
        CommandCall c;
        c.conn = conn;
        c.show = show;
        c.locals = locals;
        c.scope = scope;
        c.line = line;
        // Tokens are cut at every single blank, so runs of blanks give empty tokens: "set %a  two"
        // becomes "set", "%a", "", "two". A trailing blank leaves an empty last token.
        std::size_t start = 0;
        for (;;) {
            std::size_t blank = line.find(' ', start);
            c.tokens.push_back(line.substr(start, blank == std::string::npos ? std::string::npos
                                                                              : blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        return handler(c);
    }

    static std::string get(const std::string& name)
    {
        std::string value;
        return var_find(name, &value, nullptr) ? value : std::string("<none>");
    }

    // The texts that /echo printed.
    static std::vector<std::string> echoed()
    {
        // Keeps only the lines of kind `kOutputPrint`, dropping any other output kind.
        std::vector<std::string> out;
        for (const OutputLine& l : output_lines())
            if (l.kind == kOutputPrint)
                out.push_back(l.text);
        return out;
    }
};

TEST_F(VarCommands, SetArithmeticForms)
{
    struct Case {
        const char* line;
        const char* value;
    };
    // Only a single "number operator number" is worked out. Division or modulo by zero, an unknown
    // operator, a non-number operand, a third operand or extra words all store the text as typed.
    // With -n the text is stored as typed, and overflow ("10 ^ 400") stores the empty value.
    const Case cases[] = {
        {"set %a 5 + 3", "8"},
        {"set -n %a 5 + 3", "5 + 3"},
        {"set %a 5 / 0", "5 / 0"},
        {"set %a 7 % 0", "7 % 0"},
        {"set %a 2 ^ 10", "1024"},
        {"set %a 7.5 & 3", "3"},
        {"set %a 10 / 4", "2.5"},
        {"set %a 1 + 2 + 3", "1 + 2 + 3"},
        {"set %a 7 % 3", "1"},
        {"set %a -7 % 3", "-1"},
        {"set %a 2 - 5", "-3"},
        {"set %a 10 / 3", "3.333333"},
        {"set %a -0.0000001 * 1", "0"},
        {"set %a +4 * .5", "2"},
        {"set %a 10 ^ 400", ""},
        {"set %a -1 & 255", "255"},
        {"set %a 4294967295 & 255", "255"},
        {"set %a 1e300 * 1e300", "1e300 * 1e300"},
        {"set %a 5 x 3", "5 x 3"},
        {"set %a a + 3", "a + 3"},
        {"set %a 1.2.3 + 1", "1.2.3 + 1"},
        {"set %a 5 + 3 extra", "5 + 3 extra"},
        {"set %a \"\"", ""},
        {"set %a", ""},
        {"set -s %a 6 * 7", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // %a is unset before each case, so a value seen afterwards comes from this case alone.
        var_set(nullptr, "%a", nullptr, nullptr, 0, 1, 0, 0, nullptr, 0);
        ASSERT_EQ(run(c.line), 1);
        EXPECT_EQ(get("%a"), c.value);
    }
}

// "%name = value" is a /set of the variable; "=" elsewhere is plain text.
TEST_F(VarCommands, AssignmentFormSetsTheVariable)
{
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"%a = 5", "%a", "5"},
        {"%a = 5 + 3", "%a", "8"},
        {"%a = hello there", "%a", "hello there"},
        {"%a = $calc(2 * 21)", "%a", "42"},
        {"%b = %a", "%b", "42"},
        {"%c = ", "%c", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line), 1);
        EXPECT_EQ(get(c.name), c.value);
    }
    // Only as the command word: a value holding "=" is left alone.
    ASSERT_EQ(run("set %d a = b"), 1);
    EXPECT_EQ(get("%d"), "a = b");
}

TEST_F(VarCommands, SetValueKeepsBlankRunsAndIsCut)
{
    // `call` keeps the whole line, so everything after the blank that follows the name is the
    // value: double blanks and the trailing blank survive.
    ASSERT_EQ(call(cmd_set, "set %a  two  blanks "), 1);
    EXPECT_EQ(get("%a"), " two  blanks ");
    std::string big(6000, 'x');
    ASSERT_EQ(call(cmd_set, "set %big " + big), 1);
    // A 6000-byte value is cut; the test pins the stored length at 4145 bytes.
    EXPECT_EQ(get("%big").size(), 4150u - 5u);
}

TEST_F(VarCommands, ErrorsNameTheCommandAndStop)
{
    struct Case {
        int (*handler)(CommandCall&);
        const char* line;
        const char* message;
    };
    // The command named in a message comes from the switches and the typed word, not from the
    // handler: a set with -l reports /var, and `cmd_inc` given "dec" reports /dec.
    const Case cases[] = {
        {cmd_set, "set", "* /set: Yetersiz veya eksik parametre"},
        {cmd_set, "set -s", "* /set: Yetersiz veya eksik parametre"},
        {cmd_set, "set a 1", "* /set: Geçersiz parametre"},
        {cmd_set, "set -l", "* /var: Yetersiz veya eksik parametre"},
        {cmd_set, "set -ls x 1", "* /var: Geçersiz parametre"},
        {cmd_inc, "inc", "* /inc: Yetersiz veya eksik parametre"},
        {cmd_inc, "dec x", "* /dec: Geçersiz parametre"},
        {cmd_inc, "inc -c", "* /inc: Yetersiz veya eksik parametre"},
        {cmd_unset, "unset", "* /unset: Yetersiz veya eksik parametre"},
        {cmd_unset, "unset -s", "* /unset: Yetersiz veya eksik parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared before each case, so the text compared is this case's own error.
        script_error_clear();
        EXPECT_EQ(call(c.handler, c.line), 0);
        EXPECT_EQ(script_error_state.text, c.message);
    }
    // None of the failing calls above stored a line in the variable file.
    EXPECT_EQ(var_file->lines, nullptr) << "a failing command stores nothing";
}

TEST_F(VarCommands, SetConfirmsOnlyWithTheSwitchAndTheShowFlag)
{
    struct Case {
        const char* line;
        int show;
        std::vector<std::string> texts;
    };
    // The cases share one store and depend on their order. The inc case reports 3 because the set
    // cases before it left %a at 1, and the dec case then reports 2.
    const Case cases[] = {
        {"set -s %a 1", 1, {"* %a 'yı 1 'e ayarla"}},
        {"set %a 1", 1, {}},
        {"set -s %a 1", 0, {}},
        {"set -us5 %a 1", 1, {"* %a 'yı 1 'e ayarla"}},
        {"inc -s %a 2", 1, {"* Inc %a to 3"}},
        {"dec -sc %a", 1, {"* Dec %a to 2"}},
        {"unset -s %a", 1, {"* Ayarsız %a"}},
        {"unset -xs %a", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        confirmations.clear();
        std::string line = c.line;
        // `rfind(x, 0) == 0` tests for a prefix. "unset" does not start with "set", so it reaches
        // the second test, and inc or dec lines fall through to `cmd_inc`.
        int (*handler)(CommandCall&) = line.rfind("set", 0) == 0     ? cmd_set
                                       : line.rfind("unset", 0) == 0 ? cmd_unset
                                                                     : cmd_inc;
        // Gives /unset a variable to remove, so its confirmation, or the lack of one with -x, can
        // be checked.
        if (handler == cmd_unset) {
            std::string v = "v";
            var_set(nullptr, "%a", &v, nullptr, 0, 1, 0, 0, nullptr, 0);
        }
        ASSERT_EQ(call(handler, line, c.show), 1);
        EXPECT_EQ(confirmations, c.texts);
    }
}

TEST_F(VarCommands, SetTimersUnsetAndKeep)
{
    // /set -u10: gone ten ticks later.
    ASSERT_EQ(call(cmd_set, "set -u10 %a x"), 1);
    // Nine ticks leave the value and the tenth removes it, so -u10 counts ten ticks.
    for (int i = 0; i < 9; ++i)
        var_tick(0);
    EXPECT_EQ(get("%a"), "x");
    var_tick(0);
    EXPECT_EQ(get("%a"), "<none>");

    // A plain /set cancels the timer; /set -k keeps it.
    ASSERT_EQ(call(cmd_set, "set -u3 %b x"), 1);
    var_tick(0);
    ASSERT_EQ(call(cmd_set, "set -k %b z"), 1);
    ASSERT_NE(var_timed_find("%b"), nullptr);
    EXPECT_EQ(var_timed_find("%b")->number, 2);
    var_tick(0);
    var_tick(0);
    EXPECT_EQ(get("%b"), "<none>");

    ASSERT_EQ(call(cmd_set, "set -u3 %c x"), 1);
    ASSERT_EQ(call(cmd_set, "set %c y"), 1);
    for (int i = 0; i < 5; ++i)
        var_tick(0);
    EXPECT_EQ(get("%c"), "y");

    // -k without a timed entry is a plain set; -k beats -u.
    ASSERT_EQ(call(cmd_set, "set -k %d 1"), 1);
    EXPECT_EQ(var_timed_find("%d"), nullptr);
    ASSERT_EQ(call(cmd_set, "set -u7 %d 1"), 1);
    ASSERT_EQ(call(cmd_set, "set -ku100 %d 2"), 1);
    EXPECT_EQ(var_timed_find("%d")->number, 7);
}

TEST_F(VarCommands, SwitchCountsAndFlags)
{
    struct Case {
        int (*handler)(CommandCall&);
        const char* line;
        int count;  // 0: no timed entry
        int flags;
    };
    const Case cases[] = {
        {cmd_set, "set -u5 %t 1", 5, 1},
        {cmd_set, "set -su5 %t 1", 5, 1},
        {cmd_set, "set -u5s %t 1", 5, 1},
        {cmd_set, "set -u %t 1", -50, 1},
        {cmd_set, "set -u0 %t 1", -50, 1},
        {cmd_set, "set -u-3 %t 1", -50, 1},
        {cmd_set, "set -z %t 3", kVarUntilExit, 17},
        {cmd_set, "set -zu4 %t 3", 4, 17},
        {cmd_set, "set -e %t 3", kVarUntilExit, 33},
        {cmd_set, "set -u99999999999 %t 3", kVarUntilExit, 1},
        {cmd_inc, "inc -c %t", kVarUntilExit, 10},
        {cmd_inc, "inc -r %t", kVarUntilExit, 10},
        {cmd_inc, "dec -c %t", kVarUntilExit, 12},
        {cmd_inc, "dec -z %t", kVarUntilExit, 20},
        {cmd_inc, "inc -e %t", kVarUntilExit, 34},
        {cmd_inc, "inc -cu9 %t", 9, 10},
        {cmd_inc, "inc -u %t", -50, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The store is rebuilt for each case, so `var_timed_find` sees only the entry this case
        // made.
        var_store_free();
        var_file_new("");
        ASSERT_EQ(call(c.handler, c.line), 1);
        const StringNode* timed = var_timed_find("%t");
        if (c.count == 0) {
            EXPECT_EQ(timed, nullptr);
            continue;
        }
        ASSERT_NE(timed, nullptr);
        // A -u with no number, 0 or a negative number gives a count of -50. A count too large to
        // parse gives `kVarUntilExit`, which is also the count of -z, -e, -c and -r without -u.
        EXPECT_EQ(timed->number, c.count);
        EXPECT_EQ(timed->extra[0], c.flags);
    }
}

TEST_F(VarCommands, IncAndDec)
{
    struct Case {
        const char* start;  // null: missing
        const char* line;
        const char* value;
    };
    // A missing or empty value counts as 0, and an amount that is not a number steps by 1 ("inc %n
    // abc" gives 2). A value that is not a single number is left as it was.
    const Case cases[] = {
        {nullptr, "inc %n", "1"},
        {nullptr, "dec %n", "-1"},
        {"", "inc %n", "1"},
        {"1", "inc %n 5", "6"},
        {"1", "dec %n 2.5", "-1.5"},
        {"1", "inc %n abc", "2"},
        {"0.1", "inc %n 0.2", "0.3"},
        {"abc", "inc %n", "abc"},
        {"1 2", "inc %n", "1 2"},
        {"-3", "dec %n -3", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        var_set(nullptr, "%n", nullptr, nullptr, 0, 1, 0, 0, nullptr, 0);
        if (c.start) {
            std::string s = c.start;
            var_set(nullptr, "%n", &s, nullptr, 0, 1, 0, 0, nullptr, 0);
        }
        confirmations.clear();
        ASSERT_EQ(call(cmd_inc, std::string(c.line)), 1);
        EXPECT_EQ(get("%n"), c.value);
    }
}

TEST_F(VarCommands, IncOverflowGivesTheEmptyValue)
{
    // 1e308 plus 1e308 exceeds the largest double, so the sum is stored as the empty value. The
    // later dec treats that empty value as 0 and gives -1.
    const std::string big = "1" + std::string(308, '0');  // 1e308: twice that is no double
    var_set(nullptr, "%n", &big, nullptr, 0, 1, 0, 0, nullptr, 0);
    ASSERT_EQ(call(cmd_inc, "inc %n " + big), 1);
    EXPECT_EQ(get("%n"), "");
    ASSERT_EQ(call(cmd_inc, "dec %n 1"), 1);
    EXPECT_EQ(get("%n"), "-1");
}

TEST_F(VarCommands, IncOnTextReportsNothingEvenWhenAsked)
{
    std::string abc = "abc";
    var_set(nullptr, "%n", &abc, nullptr, 0, 1, 0, 0, nullptr, 0);
    // The value is not a number, so nothing changes and nothing is confirmed, even with -s and the
    // show flag set.
    ASSERT_EQ(call(cmd_inc, "inc -s %n"), 1);
    EXPECT_TRUE(confirmations.empty());
    EXPECT_EQ(get("%n"), "abc");
}

TEST_F(VarCommands, TimedIncAndDecOverTicks)
{
    struct Case {
        const char* start;
        const char* line;
        const char* now;
        std::vector<const char*> ticks;
    };
    // The first step uses the given amount and each tick then steps by 1 (0 → 5 → 6 → 7). -z
    // counts down and removes the variable on the tick that would reach 0. -u2 removes it after
    // two ticks, and -cu2 keeps stepping until then.
    const Case cases[] = {
        {"0", "inc -c %a 5", "5", {"6", "7"}},
        {"10", "dec -r %a 3", "7", {"6", "5"}},
        {"3", "dec -z %a", "2", {"1", "<none>"}},
        {"0", "inc -u2 %a", "1", {"1", "<none>"}},
        {"0", "inc -cu2 %a", "1", {"2", "<none>"}},
        {"5", "set -z %a 3", "3", {"2", "1", "<none>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        var_store_free();
        var_file_new("");
        std::string s = c.start;
        var_set(nullptr, "%a", &s, nullptr, 0, 1, 0, 0, nullptr, 0);
        // Only the last case is a /set; every other line goes to `cmd_inc`, which reads inc or dec
        // from its first token.
        auto* handler = std::string(c.line).rfind("set", 0) == 0 ? cmd_set : cmd_inc;
        ASSERT_EQ(call(handler, c.line), 1);
        EXPECT_EQ(get("%a"), c.now);
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            var_tick(0);
            EXPECT_EQ(get("%a"), c.ticks[i]) << "after tick " << i + 1;
        }
    }
}

TEST_F(VarCommands, IncKeepsAPendingUnsetAndSetCancelsIt)
{
    // A plain inc leaves the pending -u5 timer in place, while the plain set afterwards removes
    // it.
    ASSERT_EQ(run("set -u5 %a 1"), 1);
    ASSERT_EQ(run("inc %a"), 1);
    ASSERT_NE(var_timed_find("%a"), nullptr);
    EXPECT_EQ(get("%a"), "2");
    ASSERT_EQ(run("set %a 7"), 1);
    EXPECT_EQ(var_timed_find("%a"), nullptr);
}

TEST_F(VarCommands, UnsetWithWildcardsAndSeveralNames)
{
    // Six sets in one line joined by `|`; the confirmations they produce are cleared before the
    // unset.
    ASSERT_EQ(run("set %tmp1 a | set %tmp2 b | set %tmq c | set %x 1 | set %y 2 | set %z 3"), 1);
    confirmations.clear();
    // The wildcard matches %tmp1 and %tmp2 but not %tmq, hence the count of 2.
    ASSERT_EQ(run("unset -s %tmp*"), 1);
    EXPECT_EQ(confirmations, std::vector<std::string>({"* 2 vars uyumluluğu ayarlanamıyor %tmp*"}));
    EXPECT_EQ(get("%tmq"), "c");
    // %Y reaches %y because names ignore case, and a name that is not set is passed over without
    // an error.
    ASSERT_EQ(run("unset %x %Y %nothere"), 1);
    EXPECT_EQ(get("%x"), "<none>");
    EXPECT_EQ(get("%y"), "<none>");
    EXPECT_EQ(get("%z"), "3");
    // The name operands are not evaluated: %z names itself, not its value.
    ASSERT_EQ(run("set %ptr z | unset %ptr"), 1);
    EXPECT_EQ(get("%ptr"), "<none>");
    EXPECT_EQ(get("%z"), "3");
}

TEST_F(VarCommands, UnsetAllClearsGlobalsAndTimersButNotLocals)
{
    ASSERT_EQ(run("set %a 1 | set -u100 %b 2 | set -e %c 3"), 1);
    output_lines_clear();
    // The local %loc outlives /unsetall while the global %a is gone; `$+` joins the brackets to
    // the values, so an empty value shows as "<>".
    ASSERT_EQ(run("var %loc = here | unsetall -s | echo -s < $+ %loc $+ > < $+ %a $+ >"), 1);
    EXPECT_EQ(echoed(), std::vector<std::string>({"<here> <>"}));
    EXPECT_EQ(confirmations.back(), "* Variables listesi Temizlendi");
    EXPECT_EQ(var_timed, nullptr);
    EXPECT_EQ(var_file->lines, nullptr);
}

TEST_F(VarCommands, VarFormsAndLocalScope)
{
    ASSERT_EQ(run("set %a global"), 1);
    // Inside the alias, `var` makes a local %a that hides the global one for the rest of that run;
    // $1 is the alias's first word, "in".
    ASSERT_NE(alias_add("t var %a = local | echo -s $1 %a"), nullptr);
    ASSERT_EQ(run("t in | echo -s out %a"), 1);
    EXPECT_EQ(echoed(), std::vector<std::string>({"in local", "out global"}));

    struct Case {
        const char* line;
        const char* shown;
    };
    // Each line is its own run, so its locals start fresh. Commas separate several locals, but
    // only when each part has its own "%name =" ("a, b" stays one value). `var` evaluates
    // arithmetic like /set, and a local taken to 1000 by a while loop still compares and
    // calculates as a number.
    const Case cases[] = {
        {"var %a = 1, %b = 2 | echo -s %a %b", "1 2"},
        {"var %c = 3 + 4 | echo -s %c", "7"},
        {"var %d | echo -s < $+ %d $+ >", "<>"},
        {"var %e = a, b | echo -s %e", "a, b"},
        {"var %f = 1 | inc %f 4 | echo -s %f", "5"},
        {"var %g = x | unset %g | echo -s < $+ %g $+ >", "<>"},
        // A local stepped again and again: through carries, growing, and
        // from below zero.
        {"var %h = 97 | inc %h | inc %h | inc %h | inc %h | echo -s %h", "101"},
        {"var %h = 188 | inc %h | inc %h | inc %h | echo -s %h", "191"},
        {"var %h = -2 | inc %h | inc %h | inc %h | inc %h | echo -s %h", "2"},
        {"var %h = 9 | inc %h | dec %h | inc %h | inc %h 2 | inc %h | echo -s %h", "13"},
        {"var %h = 0 | while (%h < 1000) inc %h | echo -s %h $calc(%h + 0)", "1000 1000"},
        {"var %h = 998 | inc %h | inc %h | inc %h 0.5 | inc %h | echo -s %h", "1001.5"},
        {"var %h = 999999999999998 | inc %h | echo -s %h", "999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        ASSERT_EQ(run(c.line), 1);
        EXPECT_EQ(echoed(), std::vector<std::string>({c.shown}));
    }
    // Locals vanish with their run and never reached the globals.
    for (const char* n : {"%b", "%c", "%d", "%e", "%f", "%g", "%h"})
        EXPECT_EQ(get(n), "<none>") << n;
    EXPECT_EQ(get("%a"), "global");
}

TEST_F(VarCommands, VarShowsAndGlobalForm)
{
    // -s confirms the local just as /set confirms a global. The local is gone after the run, while
    // -g writes a global instead.
    ASSERT_EQ(run("var -s %a = x"), 1);
    EXPECT_EQ(confirmations, std::vector<std::string>({"* %a 'yı x 'e ayarla"}));
    EXPECT_EQ(get("%a"), "<none>");
    ASSERT_EQ(run("var -g %b = kept"), 1);
    EXPECT_EQ(get("%b"), "kept");
}

TEST_F(VarCommands, UnsetAtTheEndOfTheOutermostRun)
{
    // -u without a count removes the variable when the outermost run ends, not the alias, so
    // "after x" still sees it on the same line.
    ASSERT_NE(alias_add("t set -u %a x | echo -s in %a"), nullptr);
    ASSERT_EQ(run("t | echo -s after %a"), 1);
    EXPECT_EQ(echoed(), std::vector<std::string>({"in x", "after x"}));
    EXPECT_EQ(get("%a"), "<none>");
    // A typed line: gone as soon as it has run.
    ASSERT_EQ(run("set -u %b y"), 1);
    EXPECT_EQ(get("%b"), "<none>");
    EXPECT_EQ(var_timed, nullptr);
}

TEST_F(VarCommands, UpperCaseNameReadInLowerCase)
{
    output_lines_clear();
    // The name is stored as typed but read back under any case.
    ASSERT_EQ(run("set %MixedCase 42 | echo -s %mixedcase %MIXEDCASE"), 1);
    EXPECT_EQ(echoed(), std::vector<std::string>({"42 42"}));
}

TEST_F(VarCommands, TurkishNamesInAnyCaseAreOneVariable)
{
    // As a script author writes them: set, inc, var, $var and unset reach
    // one variable whatever the case of its Turkish letters; the dotless ı
    // keeps its own.
    struct Case {
        const char* line;
        const char* shown;
    };
    // Turkish letters fold between their cases, İ with i, but the dotless ı stays its own letter,
    // so %ILIK and %ılık are two different names.
    const Case cases[] = {
        {"set %Çay demli | echo -s %çay %ÇAY", "demli demli"},
        {"set %ŞEKER 1 | inc %şeker 2 | dec %Şeker | echo -s %şEKER", "2"},
        {"var %Öğün = sabah | echo -s %ÖĞÜN %öğün", "sabah sabah"},
        {"var %İl = 34 | inc %il | echo -s %İL", "35"},
        {"set %ılık su | echo -s < $+ %ILIK $+ > %ılık", "<> su"},
        {"echo -s $var(%ç*,0) $var(%ÇAY,1) $var(%çay,1).value", "1 %Çay demli"},
        {"unset %ÇAY %ŞEKER | echo -s < $+ %çay $+ %şeker $+ >", "<>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        ASSERT_EQ(run(c.line), 1);
        EXPECT_EQ(echoed(), std::vector<std::string>({c.shown}));
    }
    EXPECT_EQ(get("%ILIK"), "<none>");
    EXPECT_EQ(get("%Ilık"), "<none>");
    EXPECT_EQ(get("%ılık"), "su");
}

TEST_F(VarCommands, VarIdentifier)
{
    // %a3 carries a 30-tick timer. The local %a1 made on each case's line, together with %a2 and
    // %a3, gives the three %a names, and %b1 makes four in all.
    ASSERT_EQ(run("set %a2 gv | set -u30 %a3 timed | set %b1 other"), 1);
    struct Case {
        const char* expr;
        const char* value;
    };
    // The local %a1 is listed first, so index 1 is the local one. A pattern without % matches as
    // if it had one, `.secs` is the remaining count or 0, an index past the end gives empty, and
    // %*1 matches %a1 and %b1.
    const Case cases[] = {
        {"$var(%a*,0)", "3"},
        {"$var(%a*)", "3"},
        {"$var(a*,1)", "%a1"},
        {"$var(%a*,1).local", "$true"},
        {"$var(%a*,2).local", "$false"},
        {"$var(%a*,2)", "%a2"},
        {"$var(%a*,2).value", "gv"},
        {"$var(%a3,1).secs", "30"},
        {"$var(%a2,1).secs", "0"},
        {"$var(%*,0)", "4"},
        {"$var(%*1,0)", "2"},
        {"$var(%a*,9)", ""},
        {"$var(%z*,0)", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        output_lines_clear();
        ASSERT_EQ(run(std::string("var %a1 = lv | echo -s < $+ ") + c.expr + " $+ >"), 1);
        const std::vector<std::string> want = {std::string("<") + c.value + ">"};
        EXPECT_EQ(echoed(), want);
    }
}

TEST_F(VarCommands, VarIdentifierWithTooManyArgumentsFails)
{
    printed_errors.clear();
    // The failed line prints nothing, returns 0, and its error is echoed starting with the
    // invalid-parameter text for $var.
    EXPECT_EQ(run("echo -s $var(%a,1,2)"), 0);
    EXPECT_TRUE(echoed().empty());
    ASSERT_FALSE(printed_errors.empty());
    EXPECT_EQ(printed_errors.back().rfind("* Geçersiz parametre: $var", 0), 0u) << printed_errors.back();
}

} // namespace
