// The interpreter's busiest paths, run the way scripts run them: loops that
// test their condition again and again, lines of a block taken up on every
// pass, command and alias lookups, and variables read and written in a
// loop. Each case pins down what a loop must see on every pass (values that
// changed, identifiers evaluated afresh, definitions that were replaced).
#include "test_exec_fixture.h"

#include <QWidget>

#include <functional>
#include <memory>

#include "model/window_record.h"
#include "support/test_app.h"

using namespace interp_test;

namespace {

// Fixture for this file's cases: each test starts and ends with the same var_set call on the %hp*
// pattern that every case's variables share, so values from one test are not in place when the
// next one reads them.
class HotPaths : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        var_set(nullptr, "%hp*", nullptr, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0);
    }
    void TearDown() override
    {
        var_set(nullptr, "%hp*", nullptr, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0);
        InterpTest::TearDown();
    }

    // One line run through the interpreter: name tags failures, aliases are defined before the
    // line runs, expected is the full list of what say printed in order, and result is what run
    // returns (1 when the line completes, 0 when an error stops it, as the last ConditionForms
    // case shows).
    struct Case {
        const char* name;
        std::vector<const char*> aliases;
        const char* line;
        std::vector<std::string> expected;  // what "say" printed
        int result;
    };

    // Cases run in order against shared interpreter state, so each pass first clears aliases, the
    // echo and error lists and the %hp* variables, then defines the case's aliases, so nothing a
    // case leaves behind feeds the next.
    void run_cases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // Failures inside the loop carry the case name, since all cases share one test.
            SCOPED_TRACE(c.name);
            alias_clear_all();
            echoed.clear();
            errors.clear();
            var_set(nullptr, "%hp*", nullptr, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0);
            // ASSERT inside the loop returns from run_cases itself, so a failed alias_add ends
            // every case after it too, not just this one.
            for (const char* def : c.aliases)
                ASSERT_NE(alias_add(def), nullptr);
            EXPECT_EQ(run(c.line), c.result);
            // The whole list is compared, so an extra, missing or reordered say fails the case;
            // errors are cleared but not checked here.
            EXPECT_EQ(echoed, c.expected);
        }
    }
};

TEST_F(HotPaths, ConditionForms)
{
    // Some cases need a trace: "1==2" with no blanks is a single non-empty value, so it counts as
    // true and prints c; "if (x)" has no operator and leaves $v1 $v2 at 2 and 1 from "2 > 1"; 9x
    // is not read as a number, so "10 > 9x" prints nothing, while 007 equals 7; "if (1 ==)" is an
    // error, so the run returns 0 and even "say b" after the pipe never prints.
    run_cases({
        {"doubled parentheses", {}, "if ((1 == 1)) say a", {"a"}, 1},
        {"parentheses standing alone", {}, "if ( 1 == 1 ) say b", {"b"}, 1},
        {"no blanks: one value", {}, "if (1==2) say c", {"c"}, 1},
        {"zero is false", {}, "if (0) say d | else say e", {"e"}, 1},
        {"empty against empty", {}, "if (%hpnone == $null) say f", {"f"}, 1},
        {"values of several words", {}, "if (a  b == a b) say g", {"g"}, 1},
        {"identifier holding blanks in its arguments", {},
         "if ($calc(1 + 1) == 2) say h", {"h"}, 1},
        {"negated identifier", {}, "if (!$false) say i", {"i"}, 1},
        {"chain of two groups", {}, "if (1 == 1) && (2 < 3) say j", {"j"}, 1},
        {"skipped group with an identifier", {},
         "if (1 == 2) && ($calc(1 +  1) == 2) say k | else say l", {"l"}, 1},
        {"operands after an isin test", {}, "if (ABC isin xabcx) say $v1 $v2", {"abc xabcx"}, 1},
        {"operands stay from the last test with an operator", {},
         "if (2 > 1) noop | if (x) noop | say $v1 $v2", {"2 1"}, 1},
        {"numbers by value", {},
         "if (10 > 9) say m | if (10 > 9x) say n | if (007 == 7) say o | if (-5 < 3) say p", {"m", "o", "p"}, 1},
        {"signs, points and long numbers", {},
         "if (+5 == 5) say q | if (.5 > 0) say r | if (1.50 == 1.5) say s | "
         "if (99999999999999999999 == 100000000000000000000) say t | "
         "if (123456789012345 < 123456789012346) say u",
         {"q", "r", "s", "t", "u"}, 1},
        {"empty first value against a number", {}, "if (%hpnone >= 0) say v | else say w", {"w"}, 1},
        {"a lone sign is text, not zero", {},
         "if (- == 0) say a | if (+ == 0) say b | if (- == -) say c", {"c"}, 1},
        {"elseif after a true test is skipped", {},
         "if (1) say x | elseif (1) say y | else say z", {"x"}, 1},
        {"block condition then else on the next piece", {},
         "if (%hpnone) { say a } | elseif ($calc(2 * 2) == 4) { say b } | else { say c }", {"b"}, 1},
        {"operator missing its second value", {}, "if (1 ==) say a | say b", {}, 0},
    });
}

TEST_F(HotPaths, LoopsSeeEveryChange)
{
    // Worked passes: $hpnext raises %hpn before each test, so the test sees 1, 2 and 3 (all
    // printed) and stops at 4; steps of 0.25 reach 1 in four passes and print "1", not "1.00";
    // %hpg starts at 0 and gets 1 and then 2 appended, giving "012"; set keeps "a   b" with its
    // blanks, while [ ] collapses them to "a b".
    run_cases({
        {"local counter", {}, "var %hpi = 0 | while (%hpi < 3) { inc %hpi | say %hpi }",
         {"1", "2", "3"}, 1},
        {"one-line body", {}, "var %hpi = 0 | while (%hpi < 3) inc %hpi | say end %hpi",
         {"end 3"}, 1},
        {"identifier evaluated on every test", {"hpnext { inc %hpn | return %hpn }"},
         "set %hpn 0 | while ($hpnext < 4) say %hpn", {"1", "2", "3"}, 1},
        {"variable named by the case it was set in", {},
         "var %HPi = 0 | while (%hpI < 2) { inc %hPi | say %HPI }", {"1", "2"}, 1},
        {"long variable names", {},
         "var %hpAVeryLongVariableName = 0 | while (%hpaverylongvariablename < 2) "
         "{ inc %HPAVERYLONGVARIABLENAME | say %hpAVeryLongVariableName }",
         {"1", "2"}, 1},
        {"global set inside, local outside", {},
         "set %hpg 0 | var %hpl = 0 | while (%hpl < 2) { inc %hpl | set %hpg %hpg $+ %hpl } | say %hpg",
         {"012"}, 1},
        {"counting down through zero", {},
         "var %hpi = 2 | while (%hpi >= -1) { say %hpi | dec %hpi }", {"2", "1", "0", "-1"}, 1},
        {"decimal steps", {}, "var %hpi = 0 | while (%hpi < 1) { inc %hpi 0.25 | say %hpi }",
         {"0.25", "0.5", "0.75", "1"}, 1},
        {"break and continue in a loop of lines",
         {"hploop {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 6) {\n"
          "    inc %hpi\n"
          "    if (%hpi == 2) { continue }\n"
          "    elseif (%hpi == 5) { break }\n"
          "    else { say %hpi }\n"
          "  }\n"
          "  say out %hpi\n"
          "}"},
         "hploop", {"1", "3", "4", "out 5"}, 1},
        {"if, elseif and else on lines of their own",
         {"hpifs {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 4) {\n"
          "    if (%hpi == 0) { say zero }\n"
          "    elseif (%hpi isnum 1-2) { say small %hpi }\n"
          "    else { say big }\n"
          "    inc %hpi\n"
          "  }\n"
          "}"},
         "hpifs", {"zero", "small 1", "small 2", "big"}, 1},
        {"nested loops over lines",
         {"hpnest {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 2) {\n"
          "    inc %hpi\n"
          "    var %hpj = 0\n"
          "    while (%hpj < 2) {\n"
          "      inc %hpj\n"
          "      say %hpi %hpj\n"
          "    }\n"
          "  }\n"
          "}"},
         "hpnest", {"1 1", "1 2", "2 1", "2 2"}, 1},
        {"comment lines inside a loop",
         {"hpcom {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 2) {\n"
          "    ; not a command\n"
          "    /*\n"
          "    say hidden\n"
          "    */\n"
          "    inc %hpi\n"
          "    say %hpi\n"
          "  }\n"
          "}"},
         "hpcom", {"1", "2"}, 1},
        {"$& joins the next line on every pass",
         {"hpjoin {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 2) {\n"
          "    inc %hpi\n"
          "    say %hpi $&\n"
          "      tail\n"
          "  }\n"
          "}"},
         "hpjoin", {"1 tail", "2 tail"}, 1},
        {"a forward goto finds its label whatever the case",
         {"hpfwd {\n"
          "  goto End\n"
          "  say skipped\n"
          "  :end\n"
          "  say reached\n"
          "}"},
         "hpfwd", {"reached"}, 1},
        {"a backward goto finds its label whatever the case",
         {"hpback {\n"
          "  var %hpi = 0\n"
          "  :Again\n"
          "  inc %hpi\n"
          "  if (%hpi < 3) goto AGAIN\n"
          "  say %hpi\n"
          "}"},
         "hpback", {"3"}, 1},
        {"a forward goto to a label named by a variable",
         {"hpvar {\n"
          "  var %hpt = fin\n"
          "  goto %hpt\n"
          "  say skipped\n"
          "  :fin\n"
          "  say reached\n"
          "}"},
         "hpvar", {"reached"}, 1},
        {"a forward goto to a label line that names a variable",
         {"hplbl {\n"
          "  set %hplbl there\n"
          "  goto there\n"
          "  say skipped\n"
          "  :%hplbl\n"
          "  say reached\n"
          "}"},
         "hplbl", {"reached"}, 1},
        {"a false test skips its block of several lines and runs the else after it",
         {"hpelse {\n"
          "  if (0) {\n"
          "    say a\n"
          "    say b\n"
          "  }\n"
          "  else {\n"
          "    say c\n"
          "  }\n"
          "  say d\n"
          "}"},
         "hpelse", {"c", "d"}, 1},
        {"a true test runs its block of several lines and skips the else after it",
         {"hpthen {\n"
          "  if (1) {\n"
          "    say a\n"
          "    say b\n"
          "  }\n"
          "  else {\n"
          "    say c\n"
          "  }\n"
          "  say d\n"
          "}"},
         "hpthen", {"a", "b", "d"}, 1},
        {"break in a one-line while leaves only that loop",
         {"hpone {\n"
          "  var %hpi = 0\n"
          "  while (%hpi < 2) {\n"
          "    inc %hpi\n"
          "    while (1) break\n"
          "    say %hpi\n"
          "  }\n"
          "  say out\n"
          "}"},
         "hpone", {"1", "2", "out"}, 1},
        {"$& joining a line that starts with a closing brace keeps the command after it",
         {"hpclose {\n"
          "  if (1) { say in $&\n"
          "  } say after\n"
          "  say last\n"
          "}"},
         "hpclose", {"in", "after", "last"}, 1},
        {"set keeps blank runs, other commands do not", {},
         "set %hpv a   b | say %hpv | say [ a   b ]", {"a   b", "a b"}, 1},
    });
}

// An alias replaced under the same name must run its new body the next time it is called,
// including inside a loop that calls it again.
TEST_F(HotPaths, ReplacedDefinitionsAreSeenAtOnce)
{
    // The same line list runs again after its alias was replaced by one of
    // the same name: the new body runs.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Removes the previous round's alias first; in round 0 no hpbody exists yet when this
        // runs.
        alias_remove("hpbody");
        // Round 0 builds "if (0 > 0)", which is false, so only "round 0" prints; rounds 1 and 2
        // also print "more".
        std::string def = "hpbody {\n  say round " + std::to_string(round) +
                          "\n  if (" + std::to_string(round) + " > 0) say more\n}";
        ASSERT_NE(alias_add(def), nullptr);
        echoed.clear();
        EXPECT_EQ(run("hpbody"), 1);
        std::vector<std::string> expected{"round " + std::to_string(round)};
        if (round > 0)
            expected.push_back("more");
        EXPECT_EQ(echoed, expected);
    }
    // Two one-line aliases called in turn from a loop: each runs its own body.
    alias_add("hpa say a $1");
    // hpa is a bare one-line body and hpb a braced one with two commands; their return values are
    // not checked, because any failure shows up in the echo list below.
    alias_add("hpb { say b $1 | say bb }");
    echoed.clear();
    EXPECT_EQ(run("var %hpi = 0 | while (%hpi < 2) { inc %hpi | hpa %hpi | hpb %hpi }"), 1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"a 1", "b 1", "bb", "a 2", "b 2", "bb"}));
}

// The command word is resolved on every call: it goes to the server while nothing claims it, to a
// registered handler after registration, to an alias while one exists, and back to the handler
// once the alias is removed.
TEST_F(HotPaths, CommandWordsFollowTheirRegistrationAndAliases)
{
    // An unknown word goes to the server until a handler is registered.
    conn->connected = 1;
    // Clears the wire so sent() holds only this run's output; the unknown word goes out in
    // capitals with its argument and a newline.
    wire.clear();
    EXPECT_EQ(run("hpword one"), 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], "HPWORD one\n");
    // The handlers are captureless lambdas passed like plain functions, so they reach this list
    // through a static rather than a capture; it is cleared before each use because it outlives
    // the test.
    static std::vector<std::string> heard;
    heard.clear();
    script_register_command("hpword", [](CommandCall& call) {
        // The expected list shows tokens[0] reading "hpword" even when the word was typed as
        // HPWORD or HpWord.
        heard.emplace_back(call.tokens[0] + ":" + std::string(call.rest()));
        return 1;
    });
    EXPECT_EQ(run("hpword two | HPWORD three | HpWord four"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"hpword:two", "hpword:three", "hpword:four"}));
    // Still one line on the wire: once the handler exists, none of the three spellings reached the
    // server.
    EXPECT_EQ(sent().size(), 1u);

    // Registering again replaces the handler.
    script_register_command("hpword", [](CommandCall& call) {
        heard.emplace_back("new:" + std::string(call.rest()));
        return 1;
    });
    heard.clear();
    EXPECT_EQ(run("hpword five"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"new:five"}));

    // An alias added later takes the word over; removed, the handler is back.
    echoed.clear();
    heard.clear();
    // The alias is defined in capitals, yet it takes the lowercase word.
    ASSERT_NE(alias_add("HPWORD say alias $1"), nullptr);
    // The "!" prefix passes over the alias, so "seven" reaches the handler while "six" goes to the
    // alias.
    EXPECT_EQ(run("hpword six | !hpword seven"), 1);
    EXPECT_EQ(echoed, (std::vector<std::string>{"alias six"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"new:seven"}));
    alias_remove("hpword");
    heard.clear();
    EXPECT_EQ(run("hpword eight"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"new:eight"}));
    script_register_command("hpword", nullptr);
}

TEST_F(HotPaths, VariablesReadInLoops)
{
    // Traced values: two blanks after the name keep a leading blank, giving "< lead>"; %hpname
    // takes the value %hpother has when it is set, which is empty, so setting %hpother to x
    // afterwards still prints an empty line; a lone % is printed as text.
    run_cases({
        {"local shadows global", {},
         "set %hpx global | var %hpx = local | say %hpx | unset %hpx | say %hpx",
         {"local", "global"}, 1},
        {"two quotes read as empty", {}, "set %hpq \"\" | say < $+ %hpq $+ >", {"<>"}, 1},
        {"value of blanks and text", {}, "set %hpv  lead | say < $+ %hpv $+ >", {"< lead>"}, 1},
        {"names of one letter and names sharing a first letter", {},
         "set %h 1 | set %hp 2 | set %hpz 3 | say %h %hp %hpz", {"1 2 3"}, 1},
        {"a lone % is text", {}, "say 5 % 3", {"5 % 3"}, 1},
        {"variable in a parameter position of set", {},
         "set %hpname %hpother | set %hpother x | say %hpname", {""}, 1},
    });
    // %h falls outside the %hp* pattern, so it is handled here by its own name.
    var_set(nullptr, "%h", nullptr, nullptr, 0, kVarFlagSet, 0, 0, nullptr, 0);
}

TEST_F(HotPaths, RunsKeepTheirOwnParametersLocalsAndPrefixes)
{
    // Worked counts: "hpouter a b c" calls "hpinner b", which prints "inner b 1" ($0 is 1), then
    // "outer a b 3"; a bare hpouter passes an empty $2, so inner sees 0 parameters. For
    // $hpsix(a,b,c d,e,f,g), $0 is 6, $6 is g and $3- is "c d e f g"; $hpsix() still counts one
    // empty argument. The alias named say is passed over only by "!say".
    run_cases({
        {"parameters of nested alias calls",
         {"hpouter { hpinner $2 | say outer $1 $2 $0 }", "hpinner { say inner $1 $0 }"},
         "hpouter a b c | hpouter | hpinner", {"inner b 1", "outer a b 3", "inner 0", "outer 0", "inner 0"}, 1},
        {"locals end with their run",
         {"hpv1 { var %hploc = x | say %hploc }", "hpv2 { say < $+ %hploc $+ > }"},
         "hpv1 | hpv2 | hpv1 | hpv2", {"x", "<>", "x", "<>"}, 1},
        {"the same line inside and outside a comment block",
         {"hpc2 {\n  say a\n  /*\n  say a\n  */\n  say a\n}"}, "hpc2 | hpc2", {"a", "a", "a", "a"}, 1},
        {"prefixes of a command that runs again",
         {"say say alias $1"},
         "var %hpi = 0 | while (%hpi < 2) { inc %hpi | !say %hpi | say %hpi }",
         {"1", "alias 1", "2", "alias 2"}, 1},
        {"tokenize then parameters in a loop", {},
         "tokenize 44 a,b,c | var %hpi = 1 | while (%hpi <= $0) { say [ $ $+ [ %hpi ] ] | inc %hpi }",
         {"a", "b", "c"}, 1},
        {"an alias identifier with many arguments, one holding blanks",
         {"hpsix return $0 $1 $6 $3-"},
         "say $hpsix(a,b,c d,e,f,g) $hpsix(x) $hpsix()", {"6 a g c d e f g 1 x 1"}, 1},
        {"$calc prints whole and other numbers", {},
         "say $calc(0 * -1) $calc(999999999999999 + 1) $calc(-999999999999999) $calc(2 ^ 60) "
         "$calc(10 / 4) $calc(-1 / 3) $calc(0.1 + 0.2)",
         {"0 1000000000000000 -999999999999999 1152921504606846976 2.5 -0.333333 0.3"}, 1},
        {"a name longer than the short copy",
         {},
         "set %hpAVeryLongVariableNameThatIsLongerThan32Chars 7 | "
         "if (%hpaverylongvariablenamethatislongerthan32chars == 7) say %HPAVERYLONGVARIABLENAMETHATISLONGERTHAN32CHARS",
         {"7"}, 1},
    });
    var_set(nullptr, "%hpAVeryLongVariableNameThatIsLongerThan32Chars", nullptr, nullptr, 0,
            kVarFlagSet, 0, 0, nullptr, 0);
}

// Commas inside nested parentheses stay part of an argument: "a (b,c) d" split on blanks (32)
// gives "(b,c)" as token 2; blanks around arguments are dropped, so token 1 is x; text stuck to
// the closing parenthesis, such as "tail" or ".x", does not appear in the result. A token index of
// -1 takes the last token, 2- takes the rest from token 2, and 0 gives the count.
TEST_F(HotPaths, IdentifierArgumentsAreCutAtTopLevelCommas)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$gettok(a (b,c) d,2,32)", "(b,c)"},
        {"$gettok(  x y  ,  1 , 32 )", "x"},
        {"$calc(2 * (3 + 4))tail", "14"},
        {"$calc( (1 + 2) * 3 ).x", "9"},
        {"$gettok(a b c,-1,32) $gettok(a b c,2-,32) $gettok(a.b.c,0,46)", "c b c 3"},
        {"$calc(1 + $gettok(5 6,2,32))", "7"},
        {"[ $calc(1 ] + 2 )", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

// Each text is evaluated as a whole and compared exactly; in "a } $+ b" the brace in the middle
// goes, and $+ still joins a and b into "ab".
TEST_F(HotPaths, JoinAtTheHeadAfterARemovedBrace)
{
    // A "$+" left at the head once a brace token before it was dropped is
    // dropped too; the walk goes on with the tokens that remain.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"} $+ a", "a"},
        {"{ $+ b", "b"},
        {"$+ { x }", "x"},
        {"a } $+ b", "ab"},
        {"$+$me } tail", "tail"},
        {"} $+ [ $ $+ me ] } $+ !", "kestuser!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

TEST_F(HotPaths, ErrorsInsideLoopsStopThemWithTheirMessage)
{
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"var %hpi = 0 | while (%hpi <) { inc %hpi }", "* /while: Geçersiz format"},
        {"var %hpi = 0 | while (%hpi < 3) && { inc %hpi }", "* /While: Belirsiz format"},
        {"var %hpi = 0 | while (%hpi < 3) { if (%hpi <) say x | inc %hpi }",
         "* /if: Geçersiz format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        errors.clear();
        echoed.clear();
        // Each bad line must fail the run with exactly one error; rfind at position 0 checks only
        // that the error starts with the message, so text after it is allowed, but the case of
        // "/while" or "/While" must match.
        EXPECT_EQ(run(c.line), 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
    }
}

} // namespace

namespace {

// What each "where" saw (the window and connection of its call), and what
// "drop" does.
std::vector<std::pair<QWidget*, Connection*>> seen;
// Set anew for each case. The lambdas capture the loop's locals by reference, so drop_what is
// reset before those locals go out of scope at the end of each pass.
std::function<void()> drop_what;

// Records the window and connection the interpreter handed this call, one entry per run of
// "where".
int cmd_where_test(CommandCall& call)
{
    seen.emplace_back(call.window, call.conn);
    return 1;
}

// Runs whatever this case set up to go; with kNothing it only returns 1.
int cmd_drop_test(CommandCall&)
{
    if (drop_what)
        drop_what();
    return 1;
}

} // namespace

// A loop's window or connection may go in the middle of the loop, from the
// loop's own command: the very next command already runs in the
// connection's status window, or on the current connection, and so do the
// passes after it; what went is never touched again.
TEST_F(HotPaths, LoopsFollowTheirWindowAndConnectionWhenTheyGo)
{
    test_app();
    script_register_command("where", cmd_where_test);
    script_register_command("drop", cmd_drop_test);
    // "where" runs on each of the 4 passes and once after the loop, which makes 5 entries; drop
    // runs on pass 2 after that pass's where, so entries 0 and 1 see the first window and
    // connection, and entries 2 to 4 see what replaced them.
    const char* loop = "var %hpi = 0 | while (%hpi < 4) { inc %hpi | where | if (%hpi == 2) drop } | where";

    enum Goes { kRecordFreed, kWidgetDestroyed, kWindowMoved, kConnectionFreed, kNothing };
    struct GoCase {
        const char* name;
        Goes goes;
    };
    const GoCase cases[] = {
        {"the window's record freed", kRecordFreed},
        {"the window destroyed", kWidgetDestroyed},
        {"the record moved to another window", kWindowMoved},
        {"the connection freed", kConnectionFreed},
        {"nothing goes", kNothing},
    };
    for (const GoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds fresh objects: a second connection with a status window and a query
        // window on it, and the loop runs in the query window.
        Connection* other = conn_new(conn);
        ASSERT_NE(other, nullptr);
        WindowRecord* status = win_record_new(1);
        status->type = kWinStatus;
        status->conn = other;
        auto status_widget = std::make_unique<QWidget>();
        status->hwnd = status_widget.get();
        WindowRecord* query = win_record_new(1);
        query->type = kWinQuery;
        query->conn = other;
        auto query_widget = std::make_unique<QWidget>();
        auto elsewhere = std::make_unique<QWidget>();
        query->hwnd = query_widget.get();
        // Kept as a raw pointer because query_widget may be reset by drop, yet the expected
        // entries still compare against the original address.
        QWidget* const window = query_widget.get();
        bool query_freed = false;
        bool other_freed = false;
        switch (c.goes) {
        case kRecordFreed:
            drop_what = [&] { win_record_free(query); query_freed = true; };
            break;
        case kWidgetDestroyed:
            drop_what = [&] { query_widget.reset(); };
            break;
        case kWindowMoved:
            drop_what = [&] { query->hwnd = elsewhere.get(); };
            break;
        case kConnectionFreed:
            drop_what = [&] {
                conn_free(other);
                other_freed = true;
            };
            break;
        case kNothing:
            drop_what = nullptr;
            break;
        }
        seen.clear();
        // The run starts in the query window on the other connection, so every entry before the
        // drop is (window, other).
        EXPECT_EQ(script_exec_line(window, loop, nullptr, 1, nullptr, nullptr, other), 1);
        std::vector<std::pair<QWidget*, Connection*>> expected;
        for (int pass = 0; pass < 5; ++pass) {
            // Matches entry indexes 2 to 4, the ones recorded after the drop; with kNothing every
            // entry keeps its first values.
            const bool after = pass >= 2 && c.goes != kNothing;
            // With its connection gone the window stays.
            if (c.goes == kConnectionFreed)
                expected.emplace_back(window, after ? conn_current() : other);
            else
                expected.emplace_back(after ? status_widget.get() : window, other);
        }
        EXPECT_EQ(seen, expected);
        drop_what = nullptr;
        // These flags keep objects that drop already freed from being freed a second time.
        if (!query_freed)
            win_record_free(query);
        win_record_free(status);
        if (!other_freed)
            conn_free(other);
    }
}
