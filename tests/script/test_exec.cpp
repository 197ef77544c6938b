/*
 * Drives the script interpreter through the InterpTest fixture to check what lines, aliases,
 * conditions and blocks do. Aliases are added with alias_add, and a line runs through
 * script_exec_line or the fixture's run. The outcome is read from echoed (what "say" printed),
 * errors (error and confirmation lines), sent() (what went out on the wire) and the return code.
 * In these cases 1 means the run went through, 0 that it stopped, and 2 that halt ended it.
 * Aliases, variables and registered handlers outlive a run, so cases clear the lists, and often
 * the aliases, first.
 */
#include "test_exec_fixture.h"

#include "core/main_settings.h"
#include "script/eval/evaluate.h"

using namespace interp_test;

namespace {

// One table row. Mode 0 stands for a typed line, where one leading slash leaves the text
// unevaluated and two evaluate it; mode 1 stands for a line run from a script. params, null in
// every row here, would supply the $-parameters, and result is the return of the run.
struct ExecCase {
    const char* name;
    std::vector<const char*> aliases;  // definitions added before the run
    const char* line;
    int mode;
    const char* params;
    std::vector<std::string> expected; // lines printed by "say"
    int result;
};

// A separate fixture name that groups the table-driven runs; it adds nothing to InterpTest.
class ExecTable : public InterpTest {};

TEST_F(ExecTable, RunsLinesAsExpected)
{
    // "parameters" runs t with a b c: $1- is "a b c", $2-3 is "b c" and $0 is the count, 3. $4 of
    // three words is empty, so "< $4 >" prints "< >". Conditions read left to right: in "(0) ||
    // (1) && (0)", (0)||(1) is 1, then && (0) gives 0, so "no".
    const ExecCase cases[] = {
        {"single slash is not evaluated", {}, "/say $me", 0, nullptr, {"$me"}, 1},
        {"double slash evaluates", {}, "//say $me", 0, nullptr, {"kestuser"}, 1},
        {"typed single slash keeps the bar", {}, "/say a | say b", 0, nullptr, {"a | say b"}, 1},
        {"typed double slash splits", {}, "//say a | say b", 0, nullptr, {"a", "b"}, 1},
        {"parameters", {"t say $1- | say $2-3 | say $0"}, "t a b c", 1, nullptr,
         {"a b c", "b c", "3"}, 1},
        {"parameter past the end is empty", {"p say < $4 > $1:"}, "p a b c", 1, nullptr, {"< > a:"}, 1},
        {"strict equality of numbers", {}, "if (1 === 1.0) say yes | else say no", 1, nullptr,
         {"yes"}, 1},
        {"case-blind text equality", {}, "if (a == A) say yes | else say no", 1, nullptr, {"yes"}, 1},
        {"exact text differs", {}, "if (a === A) say yes | else say no", 1, nullptr, {"no"}, 1},
        {"and chain false", {}, "if (1 == 1) && (2 == 3) say yes | else say no", 1, nullptr,
         {"no"}, 1},
        {"or chain true", {}, "if (1 == 2) || (2 == 2) say yes | else say no", 1, nullptr,
         {"yes"}, 1},
        {"left to right without precedence", {},
         "if (0) || (1) && (0) say yes | else say no", 1, nullptr, {"no"}, 1},
        {"elseif after false", {}, "if (0) say a | elseif (1) say b | else say c", 1, nullptr,
         {"b"}, 1},
        {"else without if is skipped", {}, "else say x | say y", 1, nullptr, {"y"}, 1},
        {"braces and bars inside", {}, "if (1) { say a | say b } | say c", 1, nullptr,
         {"a", "b", "c"}, 1},
        {"false block skipped", {}, "if (0) { say a | say b } | say c", 1, nullptr, {"c"}, 1},
        {"false block then else on the same piece", {}, "if (0) { say a } else { say b }", 1,
         nullptr, {"b"}, 1},
        {"nested blocks", {}, "if (1) { if (0) { say a } | say b } | say c", 1, nullptr,
         {"b", "c"}, 1},
        {"return with a value", {"r return a   b"}, "say $r", 1, nullptr, {"a b"}, 1},
        {"returnex keeps blank runs", {"r returnex a   b"}, "say [ $r ]", 1, nullptr, {"a   b"}, 1},
        {"result of the last alias", {"r return v1"}, "r | say $result", 1, nullptr, {"v1"}, 1},
        {"halt stops callers too", {"h say 1 | halt | say 2"}, "h | say 3", 1, nullptr, {"1"}, 2},
        {"alias named like a built-in calls the built-in", {"say say inner $1"}, "say x", 1,
         nullptr, {"inner x"}, 1},
        {"! skips the alias", {"say say inner $1"}, "!say x", 1, nullptr, {"x"}, 1},
        {"alias as identifier with arguments", {"add return $1 $+ $2"}, "say $add(a,b)", 1, nullptr,
         {"ab"}, 1},
        {"$$ of an empty value stops the line", {}, "say a $$null | say b", 1, nullptr, {}, 0},
        {"$* runs once per parameter", {"each say $* $+ !"}, "each a b c", 1, nullptr,
         {"a!", "b!", "c!"}, 1},
        {"multi-line alias body", {"m {\n  say one\n  say two\n}"}, "m", 1, nullptr,
         {"one", "two"}, 1},
        {"plain text goes to the window", {}, "hello there", 0, nullptr, {}, 0},
        {"typed $ word is refused", {}, "/$me", 0, nullptr, {}, 0},
    };
    // "halt stops callers too": h says 1 and halts, and the run returns 2 without reaching "say
    // 3". "$* runs once per parameter" repeats the body of each for a, b and c in turn.
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Aliases are cleared for every row, since some rows define one named "say".
        alias_clear_all();
        echoed.clear();
        for (const char* def : c.aliases)
            ASSERT_NE(alias_add(def), nullptr);
        EventContext ev;
        // Each row gets its own EventContext and runs on the fixture's connection.
        int r = script_exec_line(nullptr, c.line, c.params, c.mode, &ev, nullptr, conn);
        EXPECT_EQ(echoed, c.expected);
        EXPECT_EQ(r, c.result);
    }
}

// An outer pair whose first part is a pair of its own: the comparison
// after the connective ends with the pair, not with the command.
TEST_F(ExecTable, AChainAfterAnInnerPair)
{
    // "held loop" traced: %a goes 1, 2, 3, and "(%a > 1) && %a < 3" holds only at 2, so only "2"
    // is said. "doubled inner pair" shows that extra parentheses around the first pair change
    // nothing.
    const ExecCase cases[] = {
        {"and, true", {}, "set %a 1 | set %b 2 | if ((%a == 1) && %b == 2) say yes | else say no", 1, nullptr,
         {"yes"}, 1},
        {"and, false", {}, "set %a 1 | set %b 3 | if ((%a == 1) && %b == 2) say yes | else say no", 1, nullptr,
         {"no"}, 1},
        {"or", {}, "if ((1 == 2) || 2 == 2) say yes | else say no", 1, nullptr, {"yes"}, 1},
        {"or, both false", {}, "if ((1 == 2) || 2 == 3) say yes | else say no", 1, nullptr, {"no"}, 1},
        {"three levels", {}, "if (((1 == 2) && 2 == 2) || 3 == 3) say yes | else say no", 1, nullptr, {"yes"}, 1},
        {"doubled inner pair", {}, "if (((1 == 1)) && 2 == 2) say yes | else say no", 1, nullptr, {"yes"}, 1},
        {"held loop", {}, "set %a 0 | while (%a < 3) { inc %a | if ((%a > 1) && %a < 3) say %a }", 1, nullptr,
         {"2"}, 1},
        // As before: pairs of their own, and a block after the condition.
        {"both in pairs", {}, "if ((1 == 1) && (2 == 3)) say yes | else say no", 1, nullptr, {"no"}, 1},
        {"block", {}, "if ((1 == 1) && 2 == 2) { say yes } | else { say no }", 1, nullptr, {"yes"}, 1},
    };
    // Aliases are not cleared in this table; none of its rows defines one.
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        echoed.clear();
        errors.clear();
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_EQ(echoed, c.expected);
        // The streamed message is built only when the check fails, so front() is read only when
        // errors holds a line.
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// An else belongs to the test right before it: a block that ran to its "}"
// leaves no false test behind, whatever its last command tested.
TEST_F(ExecTable, ElseAfterABlockThatRan)
{
    // In most rows an if (1) block ends in a false test and is followed by else, and that else is
    // skipped. "else after the same block twice" runs m twice in one line, and nothing is said
    // either time.
    const ExecCase cases[] = {
        {"closing brace on its own line",
         {"m {\n  if (1) {\n    if (0) { say a }\n  }\n  else { say wrong }\n  say end\n}"}, "m", 1,
         nullptr, {"end"}, 1},
        {"closing brace before else", {"m {\n  if (1) {\n    if (0) say a\n  } else { say wrong }\n  say end\n}"},
         "m", 1, nullptr, {"end"}, 1},
        {"one line", {}, "if (1) { if (0) { say a } } | else { say wrong } | say end", 1, nullptr, {"end"}, 1},
        {"elseif chain", {"m {\n  if (0) say a\n  elseif (1) {\n    if (0) say b\n  }\n  else say wrong\n}"},
         "m", 1, nullptr, {}, 1},
        {"loop body ending in a false test",
         {"m {\n  if (1) {\n    set %eb 0\n    while (%eb < 2) { inc %eb | if (0) say a }\n  }\n  else say wrong\n  say end\n}"},
         "m", 1, nullptr, {"end"}, 1},
        // What must still happen: the else of a false test, and an inner
        // else that follows its own false test inside the block.
        {"else after a false test's block", {"m {\n  if (0) {\n    say a\n  }\n  else { say b }\n}"}, "m", 1,
         nullptr, {"b"}, 1},
        {"inner else inside the block",
         {"m {\n  if (1) {\n    if (0) { say a }\n    else { say b }\n  }\n  else say wrong\n}"}, "m", 1, nullptr,
         {"b"}, 1},
        {"else after the same block twice", {"m {\n  if (1) { if (0) say a }\n  else say wrong\n}"}, "m | m", 1,
         nullptr, {}, 1},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        echoed.clear();
        errors.clear();
        for (const char* def : c.aliases)
            ASSERT_NE(alias_add(def), nullptr);
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_EQ(echoed, c.expected);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// "if (x)", "while (x)", "elseif (x)" and "else" with their "{" on the next
// line: the block there is theirs, skipped when the test is false.
TEST_F(ExecTable, ABlockOpenedOnTheNextLine)
{
    // "one line, bar between" puts the "{" in the next piece of a single line, and it still
    // belongs to the false if. In "comment line between", a ";" line between the test and its "{"
    // is passed over.
    const ExecCase cases[] = {
        {"false if", {"m {\n  if (0)\n  {\n    say wrong\n  }\n  say end\n}"}, "m", 1, nullptr, {"end"}, 1},
        {"true if", {"m {\n  if (1)\n  {\n    say in\n  }\n  say end\n}"}, "m", 1, nullptr, {"in", "end"}, 1},
        {"false if, command after the brace", {"m {\n  if (0)\n  { say wrong\n  }\n  else\n  { say else\n  }\n}"},
         "m", 1, nullptr, {"else"}, 1},
        {"comment line between", {"m {\n  if (0)\n  ; the block\n  {\n    say wrong\n  }\n  say end\n}"}, "m", 1,
         nullptr, {"end"}, 1},
        {"while", {"m {\n  set %nl 0\n  while (%nl < 3)\n  {\n    inc %nl\n  }\n  say %nl\n}"}, "m", 1, nullptr,
         {"3"}, 1},
        {"while whose test is false at once", {"m {\n  set %nl 5\n  while (%nl < 3)\n  {\n    inc %nl\n  }\n  say %nl\n}"},
         "m", 1, nullptr, {"5"}, 1},
        {"nested whiles",
         {"m {\n  set %nl 0\n  set %nk 0\n  while (%nl < 2)\n  {\n    inc %nl\n    set %nj 0\n    while (%nj < 2)\n    {\n      inc %nj\n      inc %nk\n    }\n  }\n  say %nk\n}"},
         "m", 1, nullptr, {"4"}, 1},
        {"elseif and else",
         {"m {\n  if (0)\n  {\n    say a\n  }\n  elseif (1)\n  {\n    say b\n  }\n  else\n  {\n    say c\n  }\n  say end\n}"},
         "m", 1, nullptr, {"b", "end"}, 1},
        {"else after a true test", {"m {\n  if (1)\n  {\n    say a\n  }\n  else\n  {\n    say wrong\n  }\n}"}, "m", 1,
         nullptr, {"a"}, 1},
        {"skipped elseif", {"m {\n  if (1) say a\n  elseif (1)\n  {\n    say wrong\n  }\n  say end\n}"}, "m", 1,
         nullptr, {"a", "end"}, 1},
        {"one line, bar between", {}, "if (0) | { say wrong } | say end", 1, nullptr, {"end"}, 1},
        // A command on the next line is no block: a true test runs on.
        {"true if, no block", {"m {\n  if (1)\n  say next\n}"}, "m", 1, nullptr, {"next"}, 1},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        echoed.clear();
        errors.clear();
        for (const char* def : c.aliases)
            ASSERT_NE(alias_add(def), nullptr);
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_EQ(echoed, c.expected);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// A false test with nothing after it and no "{" below: the block it should
// pass over does not open, and the run says so.
TEST_F(InterpTest, AFalseTestWithoutItsBlockIsAnError)
{
    // Each message is matched as a prefix through rfind(message, 0) == 0, so any text after it is
    // ignored. The run gives 0, says nothing and reports exactly one error. The last row puts the
    // false test on the alias's last line, with nothing below it.
    const struct {
        const char* name;
        const char* body;
        const char* message;
    } cases[] = {
        {"if", "m {\n  if (0)\n  say after\n}", "* /if: Açık ayraç bulunamadı"},
        {"elseif", "m {\n  if (0) say a\n  elseif (0)\n  say after\n}", "* /if: Açık ayraç bulunamadı"},
        {"while", "m {\n  while (0)\n  say after\n}", "* /While: Açık ayraç bulunamadı"},
        {"last line of the alias", "m {\n  if (0)\n}", "* /if: Açık ayraç bulunamadı"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        echoed.clear();
        errors.clear();
        ASSERT_NE(alias_add(c.body), nullptr);
        EXPECT_EQ(run("m"), 0);
        EXPECT_TRUE(echoed.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
    }
}

TEST_F(InterpTest, GotoJumpsForwardAndBackward)
{
    // Traced: %g starts at 0. bump raises it to 1, then 2, jumping back to :top each time, then to
    // 3. There goto done passes over "say skipped", and "say %g" prints 3.
    alias_add("g {\n  :top\n  bump g\n  if (%g < 3) goto top\n  goto done\n  say skipped\n  :done\n  say %g\n}");
    std::string zero = "0";
    // var_set gives %g the value "0" before the alias runs.
    var_set(nullptr, "g", &zero, nullptr, 0, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(run("g"), 1);
    EXPECT_EQ(echoed, std::vector<std::string>{"3"});
}

TEST_F(InterpTest, GotoToMissingLabelFails)
{
    // The failing goto gives 0, ends the alias before "say never" and reports one error naming the
    // label.
    alias_add("g {\n  goto nowhere\n  say never\n}");
    EXPECT_EQ(run("g"), 0);
    EXPECT_TRUE(echoed.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "* /goto: 'nowhere' bulunamadı");
}

TEST_F(InterpTest, WhileBreakContinue)
{
    // Each case starts with %i at 0. "continue" traced: 1 is said, 2 jumps back to the test, 3 and
    // 4 are said, and the test 4 < 4 ends the loop. In the nested case clearv empties %j each
    // outer round, so the inner loop breaks at %j 2 both times.
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain loop", "while (%i < 3) { bump i | say %i }", {"1", "2", "3"}},
        {"one-line body", "while (%i < 3) bump i | say end %i", {"end 3"}},
        {"break leaves the loop",
         "while (1) { bump i | if (%i == 2) break | say %i } | say out %i", {"1", "out 2"}},
        {"continue goes back to the test",
         "while (%i < 4) { bump i | if (%i == 2) continue | say %i }", {"1", "3", "4"}},
        {"nested break leaves only the inner loop",
         "while (%i < 2) { bump i | clearv j | while (1) { bump j | if (%j > 1) break } | say %i %j }",
         {"1 2", "2 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        echoed.clear();
        std::string zero = "0";
        var_set(nullptr, "i", &zero, nullptr, 0, 1, 0, 0, nullptr, 0);
        EXPECT_EQ(run(c.body), 1);
        EXPECT_EQ(echoed, c.expected);
    }
}

// ping and pong call each other by name until the nesting limit ends the run with 0 and one error,
// matched by prefix.
TEST_F(InterpTest, RecursionStopsWithOneNestingError)
{
    alias_add("ping pong");
    alias_add("pong ping");
    EXPECT_EQ(run("ping"), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("* Hafızayı Ayırmada Hata var", 0), 0u) << errors[0];
}

TEST_F(InterpTest, AnAliasIsNotEnteredAgainThroughItsOwnName)
{
    // Inside "deep", $deep is the running alias: empty, no recursion.
    alias_add("deep return < $+ $deep $+ >");
    // "deep" returns "<", the empty $deep and ">" joined with $+, giving "<>", and no error is
    // raised.
    EXPECT_EQ(run("say $deep"), 1);
    EXPECT_EQ(echoed, std::vector<std::string>{"<>"});
    EXPECT_TRUE(errors.empty());
}

// In each row the aliases reach themselves again only through $-identifiers, or through a command
// that calls one. Every row must end in 0 with one error, nothing said and script_nesting back at
// 0.
TEST_F(InterpTest, RecursionThroughIdentifiersIsBounded)
{
    const struct {
        const char* name;
        std::vector<const char*> aliases;
        const char* line;
    } cases[] = {
        {"two identifiers", {"ida return $idb", "idb return $ida"}, "say $ida"},
        {"identifier and command", {"ida idb", "idb say $ida"}, "say $ida"},
        {"identifier with arguments", {"ida return $idb($1)", "idb return $ida($1)"}, "say $ida(x)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        echoed.clear();
        errors.clear();
        for (const char* a : c.aliases)
            ASSERT_NE(alias_add(a), nullptr);
        EXPECT_EQ(run(c.line), 0);
        EXPECT_TRUE(echoed.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("* Hafızayı Ayırmada Hata var", 0), 0u) << errors[0];
        EXPECT_EQ(script_nesting, 0);
        // The engine works again afterwards.
        EXPECT_EQ(run("say ok"), 1);
    }
}

TEST_F(InterpTest, RecursionWithErrorLabelStillEnds)
{
    // The error label turns on the error-handling mode, whose depth clamp
    // must not let the recursion run without end (each level would call
    // twice: the time would double with every level).
    const struct {
        const char* name;
        std::vector<const char*> aliases;
    } cases[] = {
        {"two aliases, both with the label",
         {"loopa {\n  loopb\n  :error\n  loopb\n}", "loopb {\n  loopa\n  :error\n  loopa\n}"}},
        {"one with the label", {"loopa {\n  loopb\n  :error\n  reseterror\n  loopb\n}", "loopb loopa"}},
        {"through an identifier", {"loopa {\n  say $loopb\n  :error\n  say $loopb\n}", "loopb return $loopa"}},
    };
    // Each row runs loopa with the :error label in place and expects the same single nesting error
    // and a nesting count of 0 afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        errors.clear();
        for (const char* a : c.aliases)
            ASSERT_NE(alias_add(a), nullptr);
        EXPECT_EQ(run("loopa"), 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("* Hafızayı Ayırmada Hata var", 0), 0u) << errors[0];
        EXPECT_EQ(script_nesting, 0);
    }
}

TEST_F(InterpTest, PlainCommandModeTakesTextAsItStands)
{
    // script_exec_plain_command prints the text after the command word as it stands. It does no
    // bar splitting and no variable or identifier evaluation, and it drops one or two leading
    // slashes; nothing goes to the wire.
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"say #a | quit", "#a | quit"},
        {"say #$me", "#$me"},
        {"/say %x [ $me ]", "%x [ $me ]"},
        {"//say $me", "$me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        echoed.clear();
        wire.clear();
        EXPECT_EQ(script_exec_plain_command(nullptr, c.command, conn, 1), 1);
        EXPECT_EQ(echoed, std::vector<std::string>{c.expected});
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(InterpTest, UnknownWordsGoToTheServer)
{
    const struct {
        const char* line;
        const char* sent;
    } cases[] = {
        // The word goes out upper-cased whatever case it was typed in.
        {"//privmsg #c :hi $me", "PRIVMSG #c :hi kestuser\n"},
        {"/WHOIS nick", "WHOIS nick\n"},
        {"/Whois nick", "WHOIS nick\n"},
        {"/ytest 1", "YTEST 1\n"},
        {"/zzz", "ZZZ\n"},
    };
    conn->connected = 1;  // a link the server words can go out on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        wire.clear();
        // Mode 0 is the typed form; each line must give exactly one wire line ending in a newline.
        run(c.line, 0);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], c.sent);
    }
}

// A built-in word or identifier whose feature is not built yet answers with
// a local error naming it and stops the run; nothing goes to the server.
TEST_F(InterpTest, BuiltInsWithoutAHandlerAreNotAvailableYet)
{
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"toolbar -d x | say after", "* /toolbar: not available yet"},
        {"TOOLBAR | say after", "* /toolbar: not available yet"},
        {"dccfoo x | say after", "* /dccfoo: not available yet"},
        {"dcc send a b | say after", "* /dcc: not available yet"},
        {"drawrect @w 1 | say after", "* /drawrect: not available yet"},
        {"say $dialog(d,table) | say after", "* $dialog: not available yet"},
        {"say a $agentver b | say after", "* $agentver: not available yet"},
        {"if ($sock(x) == 1) say yes | say after", "* $sock: not available yet"},
    };
    // Two rounds: the reports of the first round must leave no pending error behind, so the second
    // round gives the same single error.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line);
            wire.clear();
            errors.clear();
            echoed.clear();
            EXPECT_EQ(run(c.line), 0);
            EXPECT_TRUE(sent().empty()) << sent()[0];
            EXPECT_TRUE(echoed.empty());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
            EXPECT_FALSE(script_error_pending());
        }
    }
}

// $md5 and $sha1 of a text; a kind they do not know, or a binary variable
// that does not exist, is an invalid parameter that stops the run.
TEST_F(InterpTest, DigestIdentifiersGiveHexOrStop)
{
    // The digests come out as lower-case hex, hence $upper in the third row. "$md5(abc,7)" and
    // "$sha1(&nothing,1)" stop the run before "say after" with one error.
    const struct {
        const char* line;
        std::vector<std::string> said;
        const char* error;
    } cases[] = {
        {"say $md5(abc) | say after", {"900150983cd24fb0d6963f7d28e17f72", "after"}, nullptr},
        {"say $sha1(abc,0)", {"a9993e364706816aba3e25717850c26c9cd0d89d"}, nullptr},
        {"say $upper($md5($sha1(abc)))", {"74076346DEE6D87FFE0F2F069DDA57BB"}, nullptr},
        {"say $md5(abc,7) | say after", {}, "* Geçersiz parametre: $md5"},
        {"say $sha1(&nothing,1) | say after", {}, "* Geçersiz parametre: $sha1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        errors.clear();
        echoed.clear();
        run(c.line);
        EXPECT_EQ(echoed, c.said);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.error);
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
    }
}

TEST_F(InterpTest, DispatchIgnoresCaseAndTimerFamily)
{
    // The lambda captures nothing and records the words it sees in this static vector.
    static std::vector<std::string> timer_words;
    timer_words.clear();
    script_register_command_family("cmd_timer", [](CommandCall& call) {
        timer_words.push_back(call.tokens[0]);
        return 1;
    });
    // SAY, Say and say all reach say. timer1 and timerfoo reach the cmd_timer family, with
    // tokens[0] as typed, while timestamp does not.
    EXPECT_EQ(run("SAY a | Say b | say c | timer1 x | timerfoo | timestamp"), 1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(timer_words, (std::vector<std::string>{"timer1", "timerfoo"}));
    // "timestamp" reaches its own handler, not the timer family.
    script_register_command_family("cmd_timer", nullptr);
}

// Caps Lock on a Turkish keyboard types the dotted capital İ for the i key:
// a command or identifier typed so is the one of its ASCII letters, and a
// word for the server goes out in ASCII. For the program's own names the
// dotless ı is another letter.
TEST_F(InterpTest, WordsTypedWithTurkishCapsLockAreTheProgramsOwn)
{
    static std::vector<std::string> timer_words;
    timer_words.clear();
    script_register_command_family("cmd_timer", [](CommandCall& call) {
        timer_words.push_back(call.tokens[0]);
        return 1;
    });
    // Traced: $MİD(abc,2,1) is "b", $İİF(1,evet,hayır) is "evet" and $mİd(xyz,3,1) is "z", giving
    // one line "b evet z". TİMER1 reaches the family as "timer1".
    EXPECT_EQ(run("TİMER1 x | say $MİD(abc,2,1) $İİF(1,evet,hayır) $mİd(xyz,3,1)"), 1);
    EXPECT_EQ(timer_words, (std::vector<std::string>{"timer1"}));
    EXPECT_EQ(echoed, (std::vector<std::string>{"b evet z"}));
    script_register_command_family("cmd_timer", nullptr);

    const struct {
        const char* line;
        const char* sent;
    } cases[] = {
        {"/WHOİS nick", "WHOIS nick\n"},
        {"/İNFO", "INFO\n"},
        {"/WHOıS nick", "WHOIS nick\n"},  // the server's word upper-cased
        {"/ÇAY İçin", "ÇAY İçin\n"},
    };
    // /WHOİS and /İNFO go out in ASCII, and /WHOıS is upper-cased to WHOIS. /ÇAY İçin matches no
    // ASCII word and goes out as typed.
    conn->connected = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        wire.clear();
        run(c.line, 0);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], c.sent);
    }
    errors.clear();
    echoed.clear();
    // With dotless ı, $mıd is not $mid, so the line must not print "[b]"; what it does print is
    // left unchecked.
    run("say [$mıd(abc,2,1)]");
    EXPECT_NE(echoed, (std::vector<std::string>{"[b]"}));
}

TEST_F(InterpTest, CommandCharacterSetting)
{
    SavedValues<std::string> keep{main_settings.command_char};
    main_settings.command_char = "!";
    // With "!" as the command character, "!say" leaves $me as text, as "/say" does, and "!!say"
    // evaluates it, as "//say" does.
    EXPECT_EQ(run("!say $me", 0), 1);
    EXPECT_EQ(run("!!say $me", 0), 1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"$me", "kestuser"}));
}

TEST_F(InterpTest, VarDeclaresLocalsWithCommaInsideIdentifiers)
{
    static std::vector<std::string> sets;
    sets.clear();
    // Replacing set with a recorder shows the commands var produces, not their effect.
    script_register_command("set", [](CommandCall& call) {
        sets.emplace_back(call.line);
        return 1;
    });
    alias_add("pair return $1 $+ - $+ $2");
    // var splits its list only at top-level commas, so "$pair(1,2)" stays whole and gives "1-2".
    // Each name becomes "set -l" with its value, and "%c" alone gets none.
    EXPECT_EQ(run("var %a = 1, %b = $pair(1,2), %c"), 1);
    EXPECT_EQ(sets, (std::vector<std::string>{"set -l %a 1", "set -l %b 1-2", "set -l %c"}));
}

} // namespace

// "." keeps a command's confirmation back for that command alone; "!" skips
// an alias of the word; "/!." does both, typed or run from a script.
TEST_F(InterpTest, TheQuietPrefixKeepsTheConfirmationBackForOneCommand)
{
    // The rows share %q and run in order. The "the alias runs" rows expect 5 because the alias
    // takes the set. The block rows build on 12, so ".inc %q 2" gives 14 and the loop stops at 16.
    // Confirmations are collected in errors.
    const struct {
        const char* name;
        bool alias;                       // an alias named "set" is there
        const char* line;
        int mode;
        std::vector<std::string> shown;   // confirmations printed
        std::vector<std::string> said;    // lines of the alias
        const char* value;                // %q afterwards
    } cases[] = {
        {"plain", false, "set -s %q 1", 1, {"* %q 'yı 1 'e ayarla"}, {}, "1"},
        {"quiet", false, ".set -s %q 2", 1, {}, {}, "2"},
        {"quiet after a slash", false, "/.set -s %q 3", 1, {}, {}, "3"},
        {"only the one command", false, ".set -s %q 4 | set -s %q 5", 1, {"* %q 'yı 5 'e ayarla"}, {}, "5"},
        {"the alias runs", true, "/set -s %q 6", 1, {}, {"alias -s %q 6"}, "5"},
        {"the alias runs quietly too", true, "/.set -s %q 6", 1, {}, {"alias -s %q 6"}, "5"},
        {"no alias, shown", true, "/!set -s %q 7", 1, {"* %q 'yı 7 'e ayarla"}, {}, "7"},
        {"no alias, quiet", true, "/!.set -s %q 8", 1, {}, {}, "8"},
        {"typed, no alias, quiet", true, "/!.set -s %q 9", 0, {}, {}, "9"},
        {"typed twice, no alias, quiet", true, "//!.set -s %q $calc(5+5)", 0, {}, {}, "10"},
        {"typed twice, no alias, shown", true, "//!set -s %q $calc(5+6)", 0, {"* %q 'yı 11 'e ayarla"}, {}, "11"},
        // Inside a block the command word still loses its prefix before
        // the variable it names is told apart from the values it reads.
        {"quiet in a block", false, "if (1) { .set %q 12 }", 1, {}, {}, "12"},
        {"quiet increase in a block", false, "if (1) { .inc %q 2 }", 1, {}, {}, "14"},
        {"quiet in a loop", false, "while (%q < 16) { .inc %q }", 1, {}, {}, "16"},
        {"no alias in a block", true, "if (1) { !set %q 17 }", 1, {}, {}, "17"},
        {"quiet in a block keeps blank runs", false, "if (1) { .set %q a   b }", 1, {}, {}, "a   b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alias_clear_all();
        if (c.alias) {
            // The alias named set only says its arguments, so a row that reaches it leaves %q
            // unchanged.
            ASSERT_NE(alias_add("set say alias $1-"), nullptr);
        }
        errors.clear();
        echoed.clear();
        // Each row runs in its own mode and must return 1; %q is then read back through eval.
        EXPECT_EQ(run(c.line, c.mode), 1);
        EXPECT_EQ(errors, c.shown);
        EXPECT_EQ(echoed, c.said);
        EXPECT_EQ(eval("%q"), c.value);
    }
}
