#include "test_exec_fixture.h"

#include <cstring>

#include "script/eval/evaluate.h"
#include "script/eval/identifier_table.h"
#include "script/exec/script_text.h"

using namespace interp_test;

namespace {

TEST_F(InterpTest, EvaluatesTextsAsExpected)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a $+ b", "ab"},
        {"$+ a", "a"},
        {"a $+", "a"},
        {"x $+ $null", "x"},
        {"a $+ b $+ c d", "abc d"},
        {"[ $ $+ me ]", "kestuser"},
        {"[[ x ]]", "[ x ]"},
        {"a [ ] b", "a b"},
        {"$!me", "$me"},
        {"$$!me", "$$me"},
        {"a $null b", "a b"},
        {"$PI and $pi", "3.14159265358979323846 and 3.14159265358979323846"},
        {"$true $false $yes", "$true $false $yes"},
        {"$ $$ $~", "$ $$ $~"},
        {"$calc(1+2*3)", "7"},
        {"$calc( 1 + 2 ) tail", "3 tail"},
        {"$calc($calc(2*3) + 1)", "7"},
        {"$ialx $jfoo $zfoo", ""},
        {"#", ""},
        {"{ } a", "a"},
        {"$me $+ !", "kestuser!"},
        {"$mnick $anick", "kestuser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
}

// A variable's name built in brackets, "%v. [ $+ [ $sockname ] ]": the "$+"
// that opens its group joins the name's start with the group's text, and the
// whole name is read as one variable, not "%v." (empty) followed by a word.
TEST_F(InterpTest, BracketsBuildAVariableName)
{
    const std::string count = "42", who = "7";
    var_set(nullptr, "cnt.web", &count, nullptr, 0, 1, 0, 0, nullptr, 0);
    var_set(nullptr, "cnt.kestuser", &who, nullptr, 0, 1, 0, 0, nullptr, 0);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%cnt. [ $+ [ web ] ]", "42"},
        {"%cnt. [ $+ web ]", "42"},
        {"%cnt. [ $+ [ $me ] ] x", "7 x"},
        {"a %cnt. [ $+ [ web ] ] b %cnt. [ $+ web ]", "a 42 b 42"},
        {"%cnt. [ $+ [ none ] ]", ""},
        {"[ $+ web ]", "web"},
        {"[ $ $+ me ]", "kestuser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
    // The same name is the one /set and /inc write.
    run("set %cnt. [ $+ [ web ] ] 43");
    run("inc %cnt. [ $+ [ $me ] ] 2");
    EXPECT_EQ(eval("%cnt.web %cnt.kestuser %cnt."), "43 9");
}

TEST_F(InterpTest, ParameterForms)
{
    const std::vector<std::string> params = {"", "a", "b", "c"};
    const struct {
        const char* ref;
        char prefix;
        const char* expected;
    } cases[] = {
        {"1-", 0, "a b c"}, {"2-3", 0, "b c"}, {"4", 0, ""}, {"0", 0, "3"},
        {"1", '#', "#a"},   {"1:", 0, "a:"},   {"3-1", 0, "c"}, {"2-", '#', "#b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        std::string out;
        arg_param_range(c.ref, out, params, c.prefix, conn);
        EXPECT_EQ(out, c.expected);
    }
}

// A "$+" whose joined text would pass 4,150 characters fails the line as
// any identifier error does: its command does not run and the run stops
// there. A join of exactly 4,150 characters is whole.
TEST_F(InterpTest, JoinPastTheLineLimitFailsTheCommand)
{
    const std::string half(2075, 'a');
    const std::string more(2076, 'b');
    const std::string rest(2071, 'd');  // "say " and both halves fill a line
    var_set(nullptr, "ja", &half, nullptr, 0, 1, 0, 0, nullptr, 0);
    var_set(nullptr, "jb", &half, nullptr, 0, 1, 0, 0, nullptr, 0);
    var_set(nullptr, "jc", &more, nullptr, 0, 1, 0, 0, nullptr, 0);
    var_set(nullptr, "jd", &rest, nullptr, 0, 1, 0, 0, nullptr, 0);
    const struct {
        const char* line;
        int result;
        std::vector<std::string> said;
    } cases[] = {
        {"say x | say %ja $+ %jd | say after", 1, {"x", half + rest, "after"}},
        {"say $len(%ja $+ %jb) | say after", 1, {"4150", "after"}},
        {"say x | say %ja $+ %jc | say after", 0, {"x"}},
        {"say $len(%ja $+ %jc) | say after", 0, {}},
        {"say x $+ %ja $+ %jc | say after", 0, {}},
        {"say %ja $+ %jc | say after | :error | reseterror | say caught", 1, {"caught"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        echoed.clear();
        errors.clear();
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_EQ(echoed, c.said);
        if (c.result == 0) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("* Sıra cok uzun: $+", 0), 0u) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        script_error_clear();
    }
}

// "$N-" runs to the last parameter however many a line holds (a line of
// one-letter words holds up to 2,075).
TEST_F(InterpTest, OpenParameterRangesReachTheLastOfManyParameters)
{
    std::string words;
    for (int k = 1; k <= 1500; ++k)
        words += (k == 1500 ? "z" : (k == 1000 ? "m," : "a,"));
    std::string all;
    for (int k = 1; k <= 1500; ++k)
        all += std::string(k == 1 ? "" : " ") + (k == 1500 ? "z" : (k == 1000 ? "m" : "a"));
    ASSERT_NE(alias_add("count say $0 $1-"), nullptr);
    const struct {
        const char* line;
        std::string said;
    } cases[] = {
        {"say $0", "1500"},
        {"say $1-", all},
        {"say $1000-", all.substr(2 * 999)},
        {"say $1499-", "a z"},
        {"say $1500-", "z"},
        {"say $1501-", ""},
        {"say $999-1000", "a m"},
        {"count $1-", "1500 " + all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        echoed.clear();
        EXPECT_EQ(run("tokenize 44 " + words + " | " + c.line), 1);
        ASSERT_EQ(echoed.size(), 1u);
        EXPECT_EQ(echoed[0], c.said);
    }
}

TEST_F(InterpTest, AliasesAsIdentifiers)
{
    alias_add("twice return $1 $+ $1");
    alias_add("propname return $prop $isid");
    alias_add("nothing noop");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$twice(ab)", "abab"},
        {"$$twice(x)", "xx"},
        {"$propname().upper", "upper $true"},
        {"$nothing", ""},
        {"$noalias", ""},
        {"$~twice(ab)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.expected);
    }
    script_ident_warnings = 1;
    EXPECT_EQ(eval("$noalias"), "<failed>");
    script_ident_warnings = 0;
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "* Tanımlama Yok: $noalias");
}

TEST_F(InterpTest, ValueOver4150IsCutAtTokenBoundary)
{
    std::string a(4000, 'a'), b(151, 'b');
    alias_add("longa return " + a);
    alias_add("longb return " + b);
    EXPECT_EQ(eval("$longa $longb"), a);
    EXPECT_EQ(eval("$longa $longb").size(), 4000u);
    std::string joined = eval("$longa $+ $longb");
    EXPECT_EQ(joined, "<failed>");
}

// A text cut at 4,150 bytes (a handler's longer value, a variable's line in
// the store) keeps its last UTF-8 character whole: the character that
// would cross the limit is left out. Other bytes are cut at the limit.
TEST_F(InterpTest, TextCutAtTheLimitKeepsItsLastCharacterWhole)
{
    auto repeat = [](const char* unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const std::string s2 = "\xC5\x9F";        // s with cedilla, two bytes
    const std::string s3 = "\xE2\x82\xAC";    // euro sign, three bytes
    const std::string s4 = "\xF0\x9F\x98\x80"; // four bytes
    // $qt of a join of exactly 4,150 bytes passes the limit by two bytes.
    const struct {
        std::string a, b;    // the two halves of the join
        std::string expected;
    } cases[] = {
        {repeat(s2.c_str(), 1037), repeat(s2.c_str(), 1038), "\"" + repeat(s2.c_str(), 2074)},
        {"a" + repeat(s3.c_str(), 691), repeat(s3.c_str(), 692), "\"a" + repeat(s3.c_str(), 1382)},
        {"y" + repeat(s4.c_str(), 518), "y" + repeat(s4.c_str(), 519),
         "\"y" + repeat(s4.c_str(), 518) + "y" + repeat(s4.c_str(), 518)},
        // Plain and Latin bytes: cut at the limit as before.
        {std::string(2075, 'a'), std::string(2075, 'b'),
         "\"" + std::string(2075, 'a') + std::string(2074, 'b')},
        {std::string(2075, '\xE7'), std::string(2075, '\xE7'), "\"" + std::string(4149, '\xE7')},
        {std::string(2075, '\xA0'), std::string(2075, '\xA0'), "\"" + std::string(4149, '\xA0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_EQ(c.a.size() + c.b.size(), 4150u);
        var_set(nullptr, "ca", &c.a, nullptr, 0, 1, 0, 0, nullptr, 0);
        var_set(nullptr, "cb", &c.b, nullptr, 0, 1, 0, 0, nullptr, 0);
        const std::string value = eval("$qt(%ca $+ %cb)");
        EXPECT_EQ(value.size(), c.expected.size());
        EXPECT_EQ(value, c.expected);
        EXPECT_TRUE(errors.empty());
    }
    // A variable's line ("%wid " and the value) is cut the same way when
    // it is stored, made or changed.
    const std::string wide = repeat(s2.c_str(), 2075);
    for (int round = 0; round < 2; ++round) {
        var_set(nullptr, "wid", &wide, nullptr, 0, 1, 0, 0, nullptr, 0);
        std::string stored;
        ASSERT_NE(var_find("wid", &stored, nullptr), nullptr);
        EXPECT_EQ(stored, repeat(s2.c_str(), 2072));
        EXPECT_EQ(eval("$len(%wid)"), "4144");
    }
}

// A command line or an evaluated text longer than 4,150 bytes is read up to
// the limit without splitting its last UTF-8 character.
TEST_F(InterpTest, TextOverTheLimitIsReadUpToItsLastWholeCharacter)
{
    const std::string s2 = "\xC5\x9F";  // s with cedilla
    const struct {
        std::string head;   // fills the line up to one byte short of the limit
        std::string said;   // what "say" gets
    } cases[] = {
        {std::string(4145, 'a'), std::string(4145, 'a')},
        {std::string(4144, 'a') + "b", std::string(4144, 'a') + "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        echoed.clear();
        // "say ", the head and a two-byte character: 4,151 bytes.
        EXPECT_EQ(run("say " + c.head + s2), 1);
        ASSERT_EQ(echoed.size(), 1u);
        EXPECT_EQ(echoed[0], c.said);
        EXPECT_EQ(eval(c.head + "xxxx" + s2 + " more"), c.head + "xxxx");
    }
    // Plain bytes: read up to the limit as before.
    echoed.clear();
    EXPECT_EQ(run("say " + std::string(4146, 'a') + "bcd"), 1);
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0], std::string(4146, 'a'));
    EXPECT_EQ(eval(std::string(4150, 'a') + "b"), std::string(4150, 'a'));
}

// "#$1-" puts "#" before the parameters: the text passes 4,150 bytes by one
// and is cut there without splitting a UTF-8 character.
TEST_F(InterpTest, PrefixedParametersCutKeepTheirLastCharacterWhole)
{
    const std::string s2 = "\xC5\x9F";  // s with cedilla
    const struct {
        std::string params;
        std::string said;   // the length of "#$1-", and its second parameter
    } cases[] = {
        // The character's second byte would be the 4,151st.
        {std::string(4147, 'a') + " " + s2, "4149"},
        // It ends on the limit: kept.
        {std::string(4146, 'a') + " " + s2, "4150 " + s2},
        // Plain bytes: cut at the limit.
        {std::string(4147, 'a') + " bc", "4150 b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        echoed.clear();
        EXPECT_EQ(run("say $len(#$1-) $gettok(#$1-,2,32)", 1, c.params.c_str()), 1);
        ASSERT_EQ(echoed.size(), 1u);
        EXPECT_EQ(echoed[0], c.said);
    }
}

TEST_F(InterpTest, IdentifierArgumentErrors)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"$calc(1,2)", "* Çok fazla parametre: $calc"},
        {"$calc(1", "* Geçersiz format: $calc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        EXPECT_EQ(eval(c.text), "<failed>");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
    }
}

TEST_F(InterpTest, ConditionNegation)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"0", "1"}, {"5", "0"}, {"", "$true"}, {"$false", "$true"},
                 {"$TRUE", "$false"}, {"abc", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ident_negate(c.in), c.out);
    }
    echoed.clear();
    run("if (!$true) say a | else say b | if (!$calc(0)) say c");
    EXPECT_EQ(echoed, (std::vector<std::string>{"b", "c"}));
}

TEST(IdentifierTable, NamesReachTheirFamilies)
{
    const struct {
        const char* name;
        const char* family;
    } cases[] = {
        {"script", "id_script"},       {"script(1)", "id_script_of"}, {"scriptdir", "id_script"},
        {"script.x", "id_script"},     {"PI", "id_value"},            {"calc(1)", "id_calc"},
        {"chan(1)", "id_chan_of"},     {"ialchan(a,#b,1)", "id_ialchan"},
        {"ial", "id_value"},           {"ial(x)", "id_ial"},          {"mouse.x", "id_mouse"},
        {"agentver", "id_agent"},      {"+(a,b)", "id_plus"},         {"sdir=x", "id_select_dialog"},
        {"READ(f)", "ident_read"},     {"read", "id_read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentEntry* e = ident_lookup(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->family, c.family);
    }
    for (const char* none : {"ialx", "agent", "jfoo", "kfoo", "zfoo", "mee"}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(ident_lookup(none), nullptr);
    }
    EXPECT_GE(ident_table_size(), 390);
}

} // namespace
