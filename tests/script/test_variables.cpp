// The variable store: names and the first-letter index, duplicate lines,
// empty values, local lists, wildcard unsets, timed entries and the
// one-second tick, scopes, the "%name" rule of the evaluator, and the
// variables file on disk.
#include <gtest/gtest.h>
#include "program/subsystems.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tick.h"
#include "core/ini.h"
#include "core/string_list.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/binary_vars.h"
#include "script/stores/variables.h"
#include "support/hook_guard.h"

namespace {

std::vector<std::string> echoes;

void record_echo(QWidget*, const std::string& text, int)
{
    echoes.push_back(text);
}

int editor_open = 0;
int editor_shows()
{
    return editor_open;
}

class VarStore : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        var_store_free();
        var_file_new("");
        var_hooks = VarHooks();
        script_echo_line = record_echo;
        var_hooks.editor_shows_variables = editor_shows;
        editor_open = 0;
        echoes.clear();
        var_scope_counter = -9;
    }

    void TearDown() override
    {
        var_store_free();
        var_hooks = VarHooks();
    }

    static int set(const std::string& name, const std::string& value, int flags = kVarFlagSet,
                   int count = 0, int show = 0, StringNode* locals = nullptr)
    {
        return var_set(nullptr, name, &value, nullptr, show, flags, 0, count, locals, 0);
    }

    static int unset(const std::string& name, int wildcard = 1, int show = 0,
                     StringNode* locals = nullptr)
    {
        return var_set(nullptr, name, nullptr, nullptr, show, kVarFlagSet, wildcard, 0, locals, 0);
    }

    // The value, or "<none>" for a missing variable.
    static std::string get(const std::string& name, StringNode* locals = nullptr)
    {
        std::string value;
        return var_find(name, &value, locals) ? value : std::string("<none>");
    }

    static std::vector<std::string> file_lines()
    {
        std::vector<std::string> out;
        for (StringNode* n = var_file ? var_file->lines : nullptr; n; n = n->next)
            out.push_back(n->text);
        return out;
    }

    static std::string first_word_of(const std::string& text)
    {
        return text.substr(0, text.find(' '));
    }

    // Replaces the file's lines as a load would give them.
    static void load_lines(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            var_file->lines = strlist_append(var_file->lines, std::string_view(l), 0);
        var_file_scan(var_file);
        var_index_rebuild();
    }
};

TEST_F(VarStore, NamesIgnoreCaseAndKeepTheLatestSpelling)
{
    struct Case {
        const char* set_as;
        const char* read_as;
        const char* value;
    };
    const Case cases[] = {
        {"%A", "%a", "1"},
        {"%abc", "%ABC", "two words"},
        {"%Mixed", "%mIXED", "x"},
        {"%1num", "%1NUM", "head 26"},
        {"%_under", "%_UNDER", "head 26 too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set_as);
        ASSERT_EQ(set(c.set_as, c.value), 1);
        EXPECT_EQ(get(c.read_as), c.value);
    }
    // A later set under another spelling replaces the line and its spelling.
    ASSERT_EQ(set("%a", "new"), 1);
    EXPECT_EQ(get("%A"), "new");
    std::vector<std::string> lines = file_lines();
    EXPECT_EQ(lines.front(), "%a new");
    EXPECT_EQ(lines.size(), 5u);
    // The name without its "%" means the same variable.
    EXPECT_EQ(get("abc"), "two words");
    EXPECT_EQ(var_file->modified, 1);
}

TEST_F(VarStore, TurkishLettersAreOneNameInAnyCase)
{
    // Set under one spelling, read under another: one variable, globally
    // and as a local of a run, and the stored name takes the latest
    // spelling. The dotless ı stays apart from I and i; bytes that form no
    // UTF-8 character (a name typed in another code page) stay apart too.
    struct Case {
        const char* set_as;
        const char* read_as;
        bool same;
    };
    const Case cases[] = {
        {"%Çay", "%çay", true},
        {"%ŞEKER", "%şeker", true},
        {"%ağaçÖĞÜ", "%AĞAÇöğü", true},
        {"%İl", "%il", true},      // the dotted capital is an i
        {"%il2", "%İL2", true},
        {"%x_İ", "%X_i", true},    // not only the first letter
        {"%ılık", "%ILIK", false},  // dotless ı is not I
        {"%ılık2", "%ilik2", false},
        {"%\xe7" "ay", "%\xfe" "ay", false},  // two different Latin-5 bytes
        {"%\xe7" "ay3", "%\xc7" "AY3", false},
    };
    for (int local = 0; local < 2; ++local) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.set_as) + (local ? " local" : " global"));
            StringNode* locals = local ? var_locals_new() : nullptr;
            std::string value = "değer";
            if (local)
                ASSERT_EQ(var_local_set(nullptr, c.set_as, &value, nullptr, 0, kVarFlagSet, 0, locals, 1), 1);
            else
                ASSERT_EQ(set(c.set_as, value), 1);
            EXPECT_EQ(get(c.read_as, locals), c.same ? "değer" : "<none>");
            // A set under the other spelling changes the same variable.
            std::string other = "yeni";
            ASSERT_EQ(set(c.read_as, other, kVarFlagSet, 0, 0, locals), 1);
            EXPECT_EQ(get(c.set_as, locals), c.same ? "yeni" : "değer");
            const std::size_t globals = file_lines().size();
            EXPECT_EQ(globals, local ? (c.same ? 0u : 1u) : (c.same ? 1u : 2u));
            if (local && c.same) {
                EXPECT_EQ(first_word_of(locals->next->text), c.read_as);
            }
            if (!local && c.same) {
                EXPECT_EQ(file_lines().front(), std::string(c.read_as) + " yeni");
            }
            // An unset under either spelling takes it away.
            ASSERT_EQ(unset(c.read_as, 0, 0, locals), 1);
            EXPECT_EQ(get(c.set_as, locals), c.same ? "<none>" : "değer");
            unset("%*", 1, 0, locals);
            EXPECT_TRUE(file_lines().empty());
            if (locals)
                var_locals_free(&locals);
        }
    }
}

TEST_F(VarStore, TurkishNamesMatchPatternsAndTimersInAnyCase)
{
    StringNode* locals = var_locals_new();
    std::string v = "1";
    ASSERT_EQ(var_local_set(nullptr, "%çorba", &v, nullptr, 0, kVarFlagSet, 0, locals, 1), 1);
    ASSERT_EQ(set("%Çay", "demli"), 1);
    ASSERT_EQ(set("%çini", "mavi"), 1);
    ASSERT_EQ(set("%İnce", "x"), 1);
    ASSERT_EQ(set("%ılık", "y"), 1);
    // A pattern in capitals finds the names in small letters, and one of
    // i finds the name begun with İ (its head is that of i).
    ASSERT_EQ(var_set(nullptr, "%İN*", &v, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(get("%ince"), "1");
    // A wildcard unset in capitals takes the local and both globals of ç.
    ASSERT_EQ(unset("%Ç*", 1, 1, locals), 1);
    EXPECT_EQ(get("%çorba", locals), "<none>");
    EXPECT_EQ(get("%çay"), "<none>");
    EXPECT_EQ(get("%ÇİNİ"), "<none>");
    EXPECT_EQ(echoes.back(), "* 3 vars uyumluluğu ayarlanamıyor %Ç*");
    EXPECT_EQ(get("%ılık"), "y");
    EXPECT_EQ(get("%Ilık"), "<none>");
    // A timed unset made under one spelling is cancelled by a plain set
    // under another, and found under either.
    ASSERT_EQ(set("%Şeker", "a", kVarFlagSet, 5), 1);
    ASSERT_NE(var_timed_find("%ŞEKER"), nullptr);
    ASSERT_EQ(set("%şeker", "b"), 1);
    EXPECT_EQ(var_timed_find("%Şeker"), nullptr);
    EXPECT_EQ(var_timed, nullptr);
    ASSERT_EQ(set("%Şeker", "a", kVarFlagSet, 1), 1);
    var_tick(0);
    EXPECT_EQ(get("%şeker"), "<none>");
    var_locals_free(&locals);
}

TEST_F(VarStore, DuplicateLinesReadTheFirstAndUnsetRevealsTheNext)
{
    load_lines({"%x first", "%y other", "%X second", "%x third"});
    EXPECT_EQ(get("%x"), "first");
    ASSERT_EQ(unset("%x", 0), 1);
    EXPECT_EQ(get("%x"), "second");
    ASSERT_EQ(unset("%x", 0), 1);
    EXPECT_EQ(get("%x"), "third");
    ASSERT_EQ(unset("%x", 0), 1);
    EXPECT_EQ(get("%x"), "<none>");
    EXPECT_EQ(get("%y"), "other");
    EXPECT_EQ(file_lines(), std::vector<std::string>({"%y other"}));
}

TEST_F(VarStore, WildcardUnsetRemovesEveryDuplicateToo)
{
    load_lines({"%ab 1", "%ab 2", "%ac 3", "%b 4"});
    ASSERT_EQ(unset("%a*", 1, 1), 1);
    EXPECT_EQ(get("%ab"), "<none>");
    EXPECT_EQ(get("%ac"), "<none>");
    EXPECT_EQ(get("%b"), "4");
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0], "* 3 vars uyumluluğu ayarlanamıyor %a*");
}

TEST_F(VarStore, PatternSetChangesTheFoundVariableUnderItsOwnName)
{
    ASSERT_EQ(set("%alpha", "1"), 1);
    ASSERT_EQ(set("%beta", "2"), 1);
    std::string v = "changed";
    ASSERT_EQ(var_set(nullptr, "%al*", &v, nullptr, 0, kVarFlagSet, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(get("%alpha"), "changed");
    EXPECT_EQ(get("%al*"), "<none>");
    EXPECT_EQ(file_lines(), std::vector<std::string>({"%alpha changed", "%beta 2"}));
    // Without the wildcard flag the pattern is a new name of its own.
    ASSERT_EQ(var_set(nullptr, "%al*", &v, nullptr, 0, kVarFlagSet, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(get("%al*"), "changed");
}

TEST_F(VarStore, EmptyValuesStoreTheNameAlone)
{
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"", "%e"},
        {"\"\"", "%e"},
        {" lead", "%e  lead"},
        {"a  b", "%e a  b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(set("%e", c.value), 1);
        ASSERT_EQ(file_lines().size(), 1u);
        EXPECT_EQ(file_lines()[0], c.line);
        EXPECT_EQ(get("%e"), std::string(c.value) == "\"\"" ? "" : c.value);
    }
    // A stored value of two double quotes (written by hand) reads as empty.
    load_lines({"%q \"\""});
    EXPECT_EQ(get("%q"), "");
}

TEST_F(VarStore, ValuesAreCutAtTheLineLength)
{
    std::string big(5000, 'v');
    ASSERT_EQ(set("%big", big), 1);
    std::string value = get("%big");
    EXPECT_EQ(value.size(), 4150u - 5u);  // "%big " and the value make one 4,150-character line
    EXPECT_EQ(file_lines()[0].size(), 4150u);
}

TEST_F(VarStore, NoVariablesFileStoresNothing)
{
    var_store_free();
    EXPECT_EQ(set("%a", "1"), 0);
    EXPECT_EQ(get("%a"), "<none>");
}

TEST_F(VarStore, WildcardUnsetWalksOneHeadOrAll)
{
    struct Case {
        const char* pattern;
        std::vector<const char*> left;
        int count;
    };
    const Case cases[] = {
        {"%*", {}, 5},
        {"%a*", {"%bx", "%1a", "%_a"}, 2},
        {"%?x", {"%abc", "%axe", "%1a", "%_a"}, 1},
        {"%*a", {"%abc", "%axe", "%bx"}, 2},
        {"%zz*", {"%abc", "%axe", "%bx", "%1a", "%_a"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        var_file_new("");
        echoes.clear();
        for (const char* n : {"%abc", "%axe", "%bx", "%1a", "%_a"})
            ASSERT_EQ(set(n, "v"), 1);
        ASSERT_EQ(unset(c.pattern, 1, 1), 1);
        std::vector<std::string> left;
        for (const std::string& l : file_lines())
            left.push_back(l.substr(0, l.find(' ')));
        std::vector<std::string> want(c.left.begin(), c.left.end());
        EXPECT_EQ(left, want);
        if (c.count > 0) {
            ASSERT_EQ(echoes.size(), 1u);
            EXPECT_EQ(echoes[0], "* " + std::to_string(c.count) + " vars uyumluluğu ayarlanamıyor " +
                                     c.pattern);
        } else {
            EXPECT_TRUE(echoes.empty());
        }
    }
}

TEST_F(VarStore, WildcardNeedsTheFlagAndAStar)
{
    ASSERT_EQ(set("%a1", "v"), 1);
    ASSERT_EQ(set("%a*", "literal"), 1);
    // Without the wildcard flag "%a*" is an ordinary name.
    ASSERT_EQ(unset("%a*", 0), 1);
    EXPECT_EQ(get("%a1"), "v");
    EXPECT_EQ(get("%a*"), "<none>");
    // A name that is not found is ignored silently.
    echoes.clear();
    ASSERT_EQ(unset("%nothere", 0, 1), 1);
    EXPECT_TRUE(echoes.empty());
    ASSERT_EQ(unset("%a1", 0, 1), 1);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0], "* Ayarsız %a1");
}

TEST_F(VarStore, LocalsShadowGlobals)
{
    StringNode* locals = var_locals_new();
    ASSERT_NE(locals, nullptr);
    ASSERT_EQ(set("%a", "global"), 1);
    std::string v = "local";
    ASSERT_EQ(var_local_set(nullptr, "%a", &v, nullptr, 0, 1, 0, locals, 0), 0)
        << "without create no local is made";
    ASSERT_EQ(var_local_set(nullptr, "%A", &v, nullptr, 0, 1, 0, locals, 1), 1);
    EXPECT_EQ(get("%a", locals), "local");
    EXPECT_EQ(get("%a"), "global");
    // A set with the local list changes the local and leaves the global.
    ASSERT_EQ(set("%a", "changed", kVarFlagSet, 0, 0, locals), 1);
    EXPECT_EQ(get("%a", locals), "changed");
    EXPECT_EQ(get("%a"), "global");
    // Unset by exact name removes the local only.
    ASSERT_EQ(unset("%a", 0, 0, locals), 1);
    EXPECT_EQ(get("%a", locals), "global");
    strlist_free(&locals);
}

TEST_F(VarStore, ALocalNameWithABlankMatchesNoLineWhoseStartAgrees)
{
    // A local line is "name value": a looked-up name holding a blank must
    // not match a line whose name and first value word spell it.
    StringNode* locals = var_locals_new();
    ASSERT_NE(locals, nullptr);
    std::string v = "b c";
    ASSERT_EQ(var_local_set(nullptr, "%a", &v, nullptr, 0, 1, 0, locals, 1), 1);
    struct Case { const char* name; const char* want; };
    const Case cases[] = {
        {"%a b", ""}, {"%A B", ""}, {"%a b c", ""}, {"%a", "b c"}, {"%A", "b c"}, {"%a b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get(c.name, locals), *c.want ? c.want : "<none>") << c.name;
        std::string out = "stale";
        const bool found = var_local_find(c.name, &out, 0, locals) != nullptr;
        EXPECT_EQ(found, *c.want != '\0') << c.name;
        EXPECT_EQ(out, c.want) << c.name;
    }
    strlist_free(&locals);
}

TEST_F(VarStore, LocalListMadeAsABareNodeStillTakesVariables)
{
    StringNode* locals = new StringNode;  // a head without the link to its last node
    std::string one = "1", two = "2";
    ASSERT_EQ(var_local_set(nullptr, "%x", &one, nullptr, 0, 1, 0, locals, 1), 1);
    ASSERT_EQ(var_local_set(nullptr, "%y", &two, nullptr, 0, 1, 0, locals, 1), 1);
    EXPECT_EQ(get("%x", locals), "1");
    EXPECT_EQ(get("%y", locals), "2");
    EXPECT_EQ(strlist_count(locals), 3);
    strlist_free(&locals);
}

TEST_F(VarStore, WildcardUnsetCountsLocalsAndGlobalsInOneLine)
{
    StringNode* locals = var_locals_new();
    std::string v = "1";
    var_local_set(nullptr, "%tmp1", &v, nullptr, 0, 1, 0, locals, 1);
    var_local_set(nullptr, "%tmp2", &v, nullptr, 0, 1, 0, locals, 1);
    var_local_set(nullptr, "%keep", &v, nullptr, 0, 1, 0, locals, 1);
    ASSERT_EQ(set("%tmp3", "g"), 1);
    ASSERT_EQ(set("%tmq", "g"), 1);
    ASSERT_EQ(unset("%tmp*", 1, 1, locals), 1);
    EXPECT_EQ(strlist_count(locals), 2);  // placeholder and %keep
    EXPECT_EQ(get("%tmp3"), "<none>");
    EXPECT_EQ(get("%tmq"), "g");
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0], "* 3 vars uyumluluğu ayarlanamıyor %tmp*");
    strlist_free(&locals);
}

TEST_F(VarStore, PlainSetCancelsATimerButIncKeepsIt)
{
    ASSERT_EQ(set("%t", "x", kVarFlagSet, 5), 1);
    ASSERT_NE(var_timed_find("%t"), nullptr);
    EXPECT_EQ(var_timed_find("%T")->number, 5);
    // inc and dec with no count of their own keep the entry.
    ASSERT_EQ(set("%t", "1", kVarFlagInc, 0), 1);
    ASSERT_NE(var_timed_find("%t"), nullptr);
    ASSERT_EQ(set("%t", "0", kVarFlagDec, 0), 1);
    ASSERT_NE(var_timed_find("%t"), nullptr);
    // A plain set drops it.
    ASSERT_EQ(set("%t", "y", kVarFlagSet, 0), 1);
    EXPECT_EQ(var_timed_find("%t"), nullptr);
    for (int i = 0; i < 6; ++i)
        var_tick(0);
    EXPECT_EQ(get("%t"), "y");
}

TEST_F(VarStore, ALaterTimedEntryReplacesTheEarlierOneNewestFirst)
{
    ASSERT_EQ(set("%a", "1", kVarFlagSet, 9), 1);
    ASSERT_EQ(set("%b", "1", kVarFlagSet, 8), 1);
    ASSERT_EQ(set("%A", "2", kVarFlagSet, 3), 1);
    ASSERT_EQ(strlist_count(var_timed), 2);
    EXPECT_EQ(var_timed->text, "%A");
    EXPECT_EQ(var_timed->number, 3);
    EXPECT_EQ(var_timed->next->text, "%b");
}

// The tick over a sequence of seconds: the value after each one.
TEST_F(VarStore, TickStepsCountDownsAndUnsets)
{
    struct Case {
        const char* name;
        const char* start;
        int flags;
        int count;
        std::vector<const char*> after;  // the value after each tick
    };
    const Case cases[] = {
        {"set -z: down to zero, then gone", "3", kVarFlagSet | kVarFlagCountDown, kVarUntilExit,
         {"2", "1", "<none>", "<none>"}},
        {"set -z of a fraction", "2.5", kVarFlagSet | kVarFlagCountDown, kVarUntilExit,
         {"1.5", "0.5", "<none>"}},
        {"dec -z", "2", kVarFlagDec | kVarFlagCountDown, kVarUntilExit, {"1", "<none>"}},
        {"inc -c climbs by one", "5", kVarFlagInc | kVarFlagStep, kVarUntilExit,
         {"6", "7", "8"}},
        {"dec -c goes below zero", "1", kVarFlagDec | kVarFlagStep, kVarUntilExit,
         {"0", "-1", "-2"}},
        {"step and count down: no zero test", "2",
         kVarFlagDec | kVarFlagStep | kVarFlagCountDown, kVarUntilExit, {"1", "0", "-1"}},
        {"seconds: unset when they run out", "v", kVarFlagSet, 3, {"v", "v", "<none>"}},
        {"-z with -u2: the seconds end it first", "9", kVarFlagSet | kVarFlagCountDown, 2,
         {"8", "<none>"}},
        {"a scope id waits for its run", "v", kVarFlagSet, -42, {"v", "v", "v"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        var_store_free();
        var_file_new("");
        ASSERT_EQ(set("%x", c.start, c.flags, c.count), 1);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            var_tick(0);
            EXPECT_EQ(get("%x"), c.after[i]) << "after tick " << i + 1;
        }
    }
}

TEST_F(VarStore, TickReportsEachStepAndTheUnsetWhenShown)
{
    ASSERT_EQ(set("%c", "1", kVarFlagInc | kVarFlagStep, 2, 1), 1);
    echoes.clear();
    var_tick(0);  // one second left: one step
    var_tick(0);  // none left: unset
    ASSERT_EQ(echoes.size(), 2u);
    EXPECT_EQ(echoes[0], "* Inc %c to 2");
    EXPECT_EQ(echoes[1], "* Ayarsız %c");
    EXPECT_EQ(var_timed, nullptr);
}

TEST_F(VarStore, TimedUnsetWaitsWhileTheEditorShowsVariables)
{
    ASSERT_EQ(set("%w", "v", kVarFlagSet, 1), 1);
    editor_open = 1;
    var_tick(0);
    var_tick(0);
    EXPECT_EQ(get("%w"), "v");
    ASSERT_NE(var_timed_find("%w"), nullptr);
    EXPECT_EQ(var_timed_find("%w")->number, 1);
    editor_open = 0;
    var_tick(0);
    EXPECT_EQ(get("%w"), "<none>");
    EXPECT_EQ(var_timed, nullptr);
}

TEST_F(VarStore, ModeOneUnsetsEveryTimedVariable)
{
    ASSERT_EQ(set("%a", "1", kVarFlagSet, 100), 1);
    ASSERT_EQ(set("%b", "1", kVarFlagSet | kVarFlagUntilExit, kVarUntilExit), 1);
    ASSERT_EQ(set("%c", "1", kVarFlagSet, -20), 1);
    ASSERT_EQ(set("%d", "1"), 1);
    var_tick(1);
    EXPECT_EQ(get("%a"), "<none>");
    EXPECT_EQ(get("%b"), "<none>");
    EXPECT_EQ(get("%c"), "<none>");
    EXPECT_EQ(get("%d"), "1");
    EXPECT_EQ(var_timed, nullptr);
}

TEST_F(VarStore, ScopeEndUnsetsOnlyItsOwnEntries)
{
    ASSERT_EQ(set("%a", "1", kVarFlagSet, -10, 1), 1);
    ASSERT_EQ(set("%b", "1", kVarFlagSet, -11), 1);
    ASSERT_EQ(set("%c", "1", kVarFlagSet, 30), 1);
    // Binary variables made in the scope go with it; others stay.
    bvar_free_all();
    ASSERT_NE(bvar_create("&inner", 4, -10), nullptr);
    ASSERT_NE(bvar_create("&outer", 4, -11), nullptr);
    echoes.clear();
    var_scope_end(nullptr, -10);
    EXPECT_EQ(get("%a"), "<none>");
    EXPECT_EQ(get("%b"), "1");
    EXPECT_EQ(get("%c"), "1");
    EXPECT_EQ(strlist_count(var_timed), 2);
    EXPECT_EQ(echoes, std::vector<std::string>({"* Ayarsız %a"}));
    EXPECT_EQ(bvar_find("&inner"), nullptr);
    EXPECT_NE(bvar_find("&outer"), nullptr);
    bvar_free_all();
}

TEST_F(VarStore, ScopeIdsRunDownAndWrapToMinusNine)
{
    EXPECT_EQ(var_next_scope(), -10);
    EXPECT_EQ(var_next_scope(), -11);
    var_scope_counter = -9998;
    EXPECT_EQ(var_next_scope(), -9999);
    EXPECT_EQ(var_next_scope(), -9);
    EXPECT_EQ(var_next_scope(), -10);
    var_scope_counter = 5;  // a counter that went astray starts over
    EXPECT_EQ(var_next_scope(), -9);
}

// An id held by a run in progress is passed over, at the wrap too, until the
// run lets it go; a release of an id not held changes nothing.
TEST_F(VarStore, ScopeIdsPassOverTheIdsOfRunsInProgress)
{
    var_scope_hold(-10);
    var_scope_hold(-9);
    var_scope_hold(-10);
    EXPECT_EQ(var_next_scope(), -11);
    var_scope_counter = -9999;
    EXPECT_EQ(var_next_scope(), -11);
    var_scope_release(-10);
    var_scope_release(-42);
    var_scope_counter = -9;
    EXPECT_EQ(var_next_scope(), -11);   // -10 is held a second time
    var_scope_release(-10);
    var_scope_release(-9);
    var_scope_counter = -9999;
    EXPECT_EQ(var_next_scope(), -9);
    EXPECT_EQ(var_next_scope(), -10);
}

TEST_F(VarStore, ConfirmationTextsFollowTheFlags)
{
    struct Case {
        int flags;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {kVarFlagSet, "5", "* %v 'yı 5 'e ayarla"},
        {kVarFlagInc, "6", "* Inc %v to 6"},
        {kVarFlagDec, "4", "* Dec %v to 4"},
        {kVarFlagDec | kVarFlagStep, "3", "* Dec %v to 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        echoes.clear();
        ASSERT_EQ(set("%v", c.value, c.flags, 0, 1), 1);
        EXPECT_EQ(echoes, std::vector<std::string>({c.text}));
    }
    echoes.clear();
    ASSERT_EQ(set("%v", "quiet", kVarFlagSet, 0, 0), 1);
    EXPECT_TRUE(echoes.empty());
}

TEST_F(VarStore, UnsetAllKeepsLocalsAndClearsTimers)
{
    StringNode* locals = var_locals_new();
    std::string v = "l";
    var_local_set(nullptr, "%loc", &v, nullptr, 0, 1, 0, locals, 1);
    ASSERT_EQ(set("%g", "1", kVarFlagSet, 50), 1);
    ASSERT_EQ(set("%h", "1"), 1);
    var_file->modified = 0;
    var_unset_all(nullptr, 1);
    EXPECT_EQ(get("%g"), "<none>");
    EXPECT_EQ(get("%h"), "<none>");
    EXPECT_EQ(get("%loc", locals), "l");
    EXPECT_EQ(var_timed, nullptr);
    EXPECT_TRUE(file_lines().empty());
    EXPECT_EQ(var_file->modified, 1);
    ASSERT_FALSE(echoes.empty());
    EXPECT_EQ(echoes.back(), "* Variables listesi Temizlendi");
    // The store works again afterwards.
    ASSERT_EQ(set("%h", "2"), 1);
    EXPECT_EQ(get("%h"), "2");
    strlist_free(&locals);
}

TEST_F(VarStore, ManyGlobalsUnderOneLetterStayFast)
{
    // Exact lookups do not walk the head: 20,000 names under "a" set, read
    // and unset well within the test's time.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(set("%a" + std::to_string(i), std::to_string(i)), 1);
    for (int i = 0; i < 20000; i += 997)
        EXPECT_EQ(get("%A" + std::to_string(i)), std::to_string(i));
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(unset("%a" + std::to_string(i), 0), 1);
    EXPECT_TRUE(file_lines().empty());
    EXPECT_EQ(var_index[0], nullptr);
}

// ---- The "%name" rule of the evaluator ----

TEST(VarKeepName, NameOperandsStayAndTheRestIsEvaluated)
{
    // position: the argument's place among the arguments that are not
    // switches, from 1; last: it is the line's last word.
    struct Case {
        const char* command;
        int position;
        const char* token;
        int last;
        int keep;
    };
    const Case cases[] = {
        {"set", 1, "%a", 0, 1},      {"set", 2, "%b", 1, 0},     {"SET", 1, "%a", 0, 1},
        {"inc", 1, "%a", 0, 1},      {"inc", 2, "%b", 1, 0},     {"dec", 1, "%a", 1, 1},
        {"unset", 1, "%a", 0, 1},    {"unset", 2, "%b", 1, 1},
        {"sockread", 1, "%a", 0, 0}, {"sockread", 2, "%b", 1, 1},
        {"echo", 1, "%a", 0, 0},     {"echo", 2, "%missing", 1, 0}, {"setx", 1, "%a", 0, 0},
        {"echo", 1, "%", 1, 1},      {"set", 0, "%a", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.position) + " " + c.token);
        EXPECT_EQ(var_keep_name(c.command, c.position, c.token, c.last), c.keep);
    }
}

// ---- The variables file ----

class VarFileTest : public VarStore {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        VarStore::SetUp();
        char tmpl[] = "/tmp/kest_vars_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        VarStore::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(VarFileTest, LoadReadsTheSectionAndDropsLeadingBlanks)
{
    std::filesystem::path p = dir / "vars.ini";
    {
        std::ofstream out(p);
        out << "[other]\nn0=%zz not mine\n[variables]\nn0=%a 1\nn1=   %b two  words\n"
               "n2=%c \"\"\nn3=%d\nn4=no percent here\n";
    }
    ASSERT_NE(var_file_load(p.string()), nullptr);
    EXPECT_EQ(get("%a"), "1");
    EXPECT_EQ(get("%b"), "two  words");
    EXPECT_EQ(get("%c"), "");
    EXPECT_EQ(get("%d"), "");
    EXPECT_EQ(get("%zz"), "<none>");
    EXPECT_EQ(var_file->modified, 0);
    // Line words: letter, value letter and position.
    StringNode* b = var_find("%b", nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->extra[kVarLineLetter], 'b');
    EXPECT_EQ(b->extra[kVarLineValueLetter], 't');
    EXPECT_EQ(b->extra[kVarLineValuePos], 3);
    StringNode* n = var_file->lines->prev;
    EXPECT_EQ(n->text, "no percent here");
    EXPECT_EQ(n->extra[kVarLineLetter], 0);
}

TEST_F(VarFileTest, SaveAndLoadKeepTheVariablesAndTheRestOfTheFile)
{
    std::filesystem::path p = dir / "vars.ini";
    {
        std::ofstream out(p);
        out << "[keep]\nk=v\n";
    }
    var_file_new(p.string());
    ASSERT_EQ(set("%one", "1"), 1);
    ASSERT_EQ(set("%two", "a  b"), 1);
    ASSERT_EQ(set("%three", ""), 1);
    ASSERT_EQ(var_file_save(nullptr), 1);
    EXPECT_EQ(var_file->modified, 0);
    std::string text = read(p);
    EXPECT_NE(text.find("[keep]"), std::string::npos);
    EXPECT_NE(text.find("[variables]"), std::string::npos);
    EXPECT_NE(text.find("n0=%one 1"), std::string::npos);
    EXPECT_NE(text.find("n1=%two a  b"), std::string::npos);
    EXPECT_NE(text.find("n2=%three"), std::string::npos);

    var_file_load(p.string());
    EXPECT_EQ(get("%one"), "1");
    EXPECT_EQ(get("%two"), "a  b");
    EXPECT_EQ(get("%three"), "");

    // After /unsetall the saved file holds no variables.
    var_unset_all(nullptr, 0);
    ASSERT_EQ(var_file_save(nullptr), 1);
    var_file_load(p.string());
    EXPECT_EQ(get("%one"), "<none>");
    EXPECT_NE(read(p).find("[keep]"), std::string::npos);
}

TEST_F(VarFileTest, AnOlderFileWithBothSpellingsLoadsAndKeepsTheFirst)
{
    // A file written when %Çay and %çay were two variables, by hand with
    // carriage returns: it loads as one variable that reads the first line,
    // as a name repeated in any case does; an unset shows the second, and
    // a save writes both lines back untouched until then.
    std::filesystem::path p = dir / "vars.ini";
    {
        std::ofstream out(p, std::ios::binary);
        out << "[variables]\r\nn0=%Çay demli\r\nn1=%kahve sade\r\nn2=%çay açık\r\n"
               "n3=%ŞEKER iki\r\nn4=%şeker bir\r\n";
    }
    ASSERT_NE(var_file_load(p.string()), nullptr);
    EXPECT_EQ(get("%çay"), "demli");
    EXPECT_EQ(get("%ÇAY"), "demli");
    EXPECT_EQ(get("%Şeker"), "iki");
    EXPECT_EQ(get("%kahve"), "sade");
    ASSERT_EQ(var_file_save(nullptr), 1);
    EXPECT_EQ(read(p), "[variables]\r\nn0=%Çay demli\r\nn1=%kahve sade\r\nn2=%çay açık\r\n"
                       "n3=%ŞEKER iki\r\nn4=%şeker bir\r\n");
    ASSERT_EQ(unset("%çay", 0), 1);
    EXPECT_EQ(get("%Çay"), "açık");
    ASSERT_EQ(unset("%ÇAY", 0), 1);
    EXPECT_EQ(get("%çay"), "<none>");
    EXPECT_EQ(file_lines(), std::vector<std::string>({"%kahve sade", "%ŞEKER iki", "%şeker bir"}));
}

TEST_F(VarFileTest, ValuesComeBackAsTheyWereSet)
{
    // Saved and read again, in an ini file and in a plain one, every value
    // comes back byte for byte: Turkish names and values, inner blank runs,
    // leading and trailing blanks, one character, 4 KB.
    struct Case {
        std::string name;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"%Çay", "demli, şekersiz"},
        {"%ılık", "su"},
        {"%İzmir", "İĞÜŞÖÇ ığüşöç"},
        {"%ara", "  iki   boşluk  "},
        {"%bir", "x"},
        {"%boş", ""},
        {"%uzun", std::string(4096, 'k')},
        {"%uzunç", std::string(2000, '\xc3') + "x"},
    };
    for (const char* file : {"vars.ini", "vars.txt"}) {
        SCOPED_TRACE(file);
        std::filesystem::path p = dir / file;
        var_file_new(p.string());
        for (const Case& c : cases)
            ASSERT_EQ(set(c.name, c.value), 1);
        ASSERT_EQ(var_file_save(nullptr), 1);
        var_file_load(p.string());
        for (const Case& c : cases)
            EXPECT_EQ(get(c.name), c.value) << c.name;
        EXPECT_EQ(file_lines().size(), cases.size());
    }
}

TEST_F(VarFileTest, FiftyThousandVariablesLoadAndSave)
{
    std::filesystem::path p = dir / "vars.ini";
    {
        std::ofstream out(p);
        out << "[variables]\n";
        for (int i = 0; i < 50000; ++i)
            out << "n" << i << "=%değişken" << i << " değer " << i << "\n";
    }
    ASSERT_NE(var_file_load(p.string()), nullptr);
    EXPECT_EQ(file_lines().size(), 50000u);
    for (int i = 0; i < 50000; i += 4999)
        EXPECT_EQ(get("%DEĞİŞKEN" + std::to_string(i)), "değer " + std::to_string(i));
    ASSERT_EQ(set("%değişken49999", "son"), 1);
    ASSERT_EQ(var_file_save(nullptr), 1);
    var_file_load(p.string());
    EXPECT_EQ(file_lines().size(), 50000u);
    EXPECT_EQ(get("%değişken49999"), "son");
    EXPECT_EQ(get("%değişken0"), "değer 0");
}

TEST_F(VarFileTest, PlainFileHoldsOneLinePerVariableAndSaveAsMoves)
{
    std::filesystem::path p = dir / "vars.txt";
    var_file_new(p.string());
    ASSERT_EQ(set("%x", "1"), 1);
    ASSERT_EQ(set("%y", "2"), 1);
    ASSERT_EQ(var_file_save(nullptr), 1);
    EXPECT_EQ(read(p), "%x 1\n%y 2\n");
    std::string other = (dir / "moved.ini").string();
    ASSERT_EQ(var_file_save(&other), 1);
    EXPECT_EQ(var_file->path, other);
    var_file_load(other);
    EXPECT_EQ(get("%y"), "2");
}

TEST_F(VarFileTest, MissingFileGivesAnEmptyStoreWithThatPath)
{
    std::filesystem::path p = dir / "absent.ini";
    ASSERT_NE(var_file_load(p.string()), nullptr);
    EXPECT_EQ(var_file->path, p.string());
    EXPECT_EQ(var_file->lines, nullptr);
    ASSERT_EQ(set("%a", "1"), 1);
    ASSERT_EQ(var_file_save(nullptr), 1);
    var_file_load(p.string());
    EXPECT_EQ(get("%a"), "1");
}

TEST_F(VarFileTest, OverlongLinesInTheFileAreCut)
{
    std::filesystem::path p = dir / "vars.ini";
    {
        std::ofstream out(p);
        out << "[variables]\nn0=%long " << std::string(6000, 'x') << "\n";
    }
    var_file_load(p.string());
    ASSERT_NE(var_file->lines, nullptr);
    EXPECT_LE(var_file->lines->text.size(), 4150u);
    EXPECT_EQ(get("%long").size(), var_file->lines->text.size() - 6);
}

TEST_F(VarFileTest, RelativePathIsTakenInTheSettingsFolder)
{
    std::string saved = settings_dir;
    settings_dir = dir.string() + "/";
    var_file_new("vars.ini");
    ASSERT_EQ(set("%r", "1"), 1);
    EXPECT_EQ(var_file_save(nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "vars.ini"));
    var_file_load("vars.ini");
    EXPECT_EQ(var_file->path, (dir / "vars.ini").string());
    EXPECT_EQ(get("%r"), "1");
    settings_dir = saved;
}

TEST_F(VarFileTest, ExitUnsetsTimedVariablesBeforeSaving)
{
    std::filesystem::path p = dir / "vars.ini";
    var_file_new(p.string());
    ASSERT_EQ(set("%keep", "1"), 1);
    ASSERT_EQ(set("%temp", "1", kVarFlagSet, 100), 1);
    ASSERT_EQ(set("%life", "1", kVarFlagSet | kVarFlagUntilExit, kVarUntilExit), 1);
    ASSERT_EQ(var_store_exit(), 1);
    std::string text = read(p);
    EXPECT_NE(text.find("%keep 1"), std::string::npos);
    EXPECT_EQ(text.find("%temp"), std::string::npos);
    EXPECT_EQ(text.find("%life"), std::string::npos);
    // Nothing changed since: nothing is written.
    std::filesystem::remove(p);
    ASSERT_EQ(var_store_exit(), 1);
    EXPECT_FALSE(std::filesystem::exists(p));
}

TEST_F(VarStore, TheFramesTickCountsTimedVariablesDown)
{
    HookGuard hooks;
    variables_install();
    tick_install();
    ASSERT_TRUE(tick_second.has_priority(kTickVariables));
    ASSERT_EQ(set("%s", "v", kVarFlagSet, 2), 1);
    tick_second.fire();
    EXPECT_EQ(get("%s"), "v");
    tick_second.fire();
    EXPECT_EQ(get("%s"), "<none>");
    tick_second.fire();  // an empty timed list: nothing to do
}

} // namespace
