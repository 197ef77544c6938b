// Event firing: user levels and level prefixes, phases and halting, mode
// expansion, field forms, the event index and the nesting bound.
#include "identifiers/event_identifiers.h"
#include "events_fixture.h"

using events_test::EventsTest;
using events_test::said;

namespace {

// With no script loaded, firing returns 1 and hands back the caller's halt flag unchanged, for a
// flag of 0 and of 1 coming in. The ids 79 and -1 with null context pointers also give 1.
TEST_F(EventsTest, NoScriptReturnsOneAndKeepsHalt)
{
    EventLine l = text_line("bob", "#c", "hi");
    for (int halt_in : {0, 1}) {
        SCOPED_TRACE(halt_in);
        int halt = halt_in;
        // Elsewhere in this file a result of 1 goes with firings where nothing halted, and 0 goes
        // with halt, haltdef or a lone "!".
        EXPECT_EQ(fire_line(l, "TEXT", kEvText, 0, &halt), 1);
        EXPECT_EQ(halt, halt_in);
    }
    EXPECT_EQ(event_fire(conn, nullptr, nullptr, "TEXT", 79, 0, nullptr, nullptr), 1);
    EXPECT_EQ(event_fire(conn, nullptr, nullptr, "TEXT", -1, 0, nullptr, nullptr), 1);
}

TEST_F(EventsTest, UserLevelsPickOneLinePerScript)
{
    load_users({"10:ten!*@*", "3:three!*@*", "=5:five!*@*", "friend,5:pal!*@*"});
    load_script("a.kst", {"on 1:TEXT:*:#:say A", "on 5:TEXT:*:#:say B"});
    load_script("b.kst", {"on friend:TEXT:*:#:say F", "on 1:TEXT:*:#:say N"});
    struct Case {
        const char* nick;
        std::vector<std::string> expect;
    } cases[] = {
        {"ten", {"B", "N"}},
        {"three", {"A", "N"}},
        {"five", {"B"}},           // "=5" is exact: level-1 lines do not run
        {"pal", {"B", "F"}},       // later entries are exact: "5" meets only level 5
        {"stranger", {"A", "N"}},  // no entry: default level
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        said.clear();
        EventLine l = text_line(c.nick, "#chan", "hello");
        EXPECT_EQ(fire_line(l, "TEXT", kEvText, 0), 1);
        // said lists lines in the order the scripts were loaded, a.kst before b.kst.
        EXPECT_EQ(said, c.expect);
    }
}

// Level names are Turkish words as often as English ones: their case is
// ignored for the Turkish letters too (Ç/ç, Ş/ş, İ/i, I/ı), while a name that
// differs by a letter still does not pass.
TEST_F(EventsTest, NamedLevelsIgnoreTheCaseOfTurkishLetters)
{
    // For "cay", the lines "çaycı", "ÇAYCI" and "Çaycı" each match its named level "Çaycı", so
    // a.kst, b.kst and c.kst each say one line. In a.kst the named line wins over the level-1
    // "bir". "izci" reaches "İzci" only through the İ/i pair.
    load_users({"=3,Çaycı:cay!*@*", "şoför:sofor!*@*", "İzci:izci!*@*"});
    load_script("a.kst", {"on çaycı:TEXT:*:#:say küçük", "on 1:TEXT:*:#:say bir"});
    load_script("b.kst", {"on ÇAYCI:TEXT:*:#:say büyük"});
    load_script("c.kst", {"on Çaycı:TEXT:*:#:say aynı"});
    load_script("d.kst", {"on ŞOFÖR:TEXT:*:#:say şoför", "on izci:TEXT:*:#:say izci"});
    // "çaydı" differs from "Çaycı" by one letter, so no case expects "başka".
    load_script("e.kst", {"on çaydı:TEXT:*:#:say başka"});
    struct Case {
        const char* nick;
        std::vector<std::string> expect;
    } cases[] = {
        {"cay", {"küçük", "büyük", "aynı"}},
        {"sofor", {"şoför"}},   // a name alone gives no number for level-1 lines
        {"izci", {"izci"}},
        {"stranger", {"bir"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        said.clear();
        EventLine l = text_line(c.nick, "#çay", "merhaba");
        // The result is not checked here; said alone shows which lines ran.
        fire_line(l, "TEXT", kEvText, 0);
        EXPECT_EQ(said, c.expect);
    }
}

TEST_F(EventsTest, StarAndExactAndDefaultRules)
{
    load_users({"7:seven!*@*", "+3:plus!*@*"});
    load_script("a.kst", {"on 5:TEXT:*:#:say five", "on *:TEXT:*:#:say star"});
    load_script("b.kst", {"on +7:TEXT:*:#:say exact7"});
    load_script("c.kst", {"on *:TEXT:*:#:say only"});
    struct Case {
        const char* nick;
        std::vector<std::string> expect;
    } cases[] = {
        {"seven", {"five", "exact7", "only"}},
        {"plus", {"star", "only"}},
        {"x", {"star", "only"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        said.clear();
        EventLine l = text_line(c.nick, "#chan", "hello");
        fire_line(l, "TEXT", kEvText, 0);
        EXPECT_EQ(said, c.expect);
    }
}

// Mode 1 is the caret phase: only the "^" line runs, its halt gives 0 and sets the flag, and the
// level-1 line waits. In phase 0 the "^" line is passed over and the plain line runs with $halted
// reading $true. The result stays 0 because the flag came in set.
TEST_F(EventsTest, CaretLinesRunOnlyInPhaseOneAndHaltTheDefault)
{
    load_script("a.kst", {"on ^1:TEXT:*:#:halt", "on 1:TEXT:*:#:say after $halted"});
    EventLine l = text_line("bob", "#chan", "hello");
    int halt = 0;
    EXPECT_EQ(fire_line(l, "TEXT", kEvText, 1, &halt), 0);
    EXPECT_EQ(halt, 1);
    EXPECT_TRUE(said.empty());
    // The caller passes the flag on to the normal phase.
    EXPECT_EQ(fire_line(l, "TEXT", kEvText, 0, &halt), 0);
    EXPECT_EQ(said, std::vector<std::string>{"after $true"});
}

// With the default level raised to 5, bob reaches every line here. "haltdef" gives 0 but the rest
// of its line still runs, while "halt" gives 0 and cuts the line. A lone "!" gives 0, and the
// level-5 line of the same script says nothing. "=" on a matching level-2 line leaves the result
// at 1 but keeps the level-1 line from running.
TEST_F(EventsTest, HaltCommandsAndBangAndEquals)
{
    user_default_level = 5;
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int result;
        std::vector<std::string> expect;
    } cases[] = {
        {"haltdef goes on", {"on 1:TEXT:*:#:haltdef | say still"}, 0, {"still"}},
        {"halt stops", {"on 1:TEXT:*:#:halt | say never"}, 0, {}},
        {"bang", {"on 1:TEXT:*:#:!", "on 5:TEXT:*:#:say later"}, 0, {}},
        {"equals cancels", {"on 1:TEXT:*:#:say low", "on 2:TEXT:*hello*:#:="}, 1, {}},
        {"plain", {"on 1:TEXT:*:#:say x"}, 1, {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads s.kst again after remote_files_free_all, and only its own lines are
        // expected to fire.
        remote_files_free_all();
        said.clear();
        load_script("s.kst", c.script);
        EventLine l = text_line("bob", "#chan", "hello");
        EXPECT_EQ(fire_line(l, "TEXT", kEvText, 0), c.result);
        EXPECT_EQ(said, c.expect);
    }
}

// In the location field, "#" needs a channel target, "?" a private one, and "#c,#d" lists
// channels. An empty location, a missing or empty command, and a lone "{" with no closing line all
// run nothing. The event word ignores case, and "!" before the level still runs for another nick.
TEST_F(EventsTest, TextFormFields)
{
    struct Case {
        const char* line;
        const char* target;
        const char* text;
        bool runs;
    } cases[] = {
        {"on 1:TEXT:*hi*:#:say x", "#c", "oh hi", true},
        {"on 1:TEXT:*hi*:#:say x", "bob", "oh hi", false},
        {"on 1:TEXT:*hi*:?:say x", "me", "oh hi", true},
        {"on 1:TEXT:*hi*:#:say x", "#c", "nope", false},
        {"on 1:TEXT:*hi*:#c,#d:say x", "#d", "hi", true},
        {"on 1:TEXT:*hi*::say x", "#c", "hi", false},
        {"on 1:TEXT:*hi*:#", "#c", "hi", false},
        {"on 1:TEXT:*hi*:#:", "#c", "hi", false},
        {"on 1:text:*:*:say x", "#c", "hi", true},
        {"on 1:TEXT:*:#:{", "#c", "hi", false},
        {"on !1:TEXT:*:#:say x", "#c", "hi", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        remote_files_free_all();
        said.clear();
        load_script("s.kst", {c.line});
        EventLine l = text_line("bob", c.target, c.text);
        fire_line(l, "TEXT", kEvText, 0);
        EXPECT_EQ(!said.empty(), c.runs);
    }
    // "!" does not run for the own nick.
    remote_files_free_all();
    said.clear();
    load_script("s.kst", {"on !1:TEXT:*:#:say x"});
    // The same "!" line as above, now from "me", the nick these tests treat as the client's own:
    // it stays silent.
    EventLine own = text_line("me", "#c", "hi");
    fire_line(own, "TEXT", kEvText, 0);
    EXPECT_TRUE(said.empty());
}

// The lines between "{" and "}" form one body, and both run with $1- as the whole text and $nick
// as the sender. The JOIN line after the brace is a separate handler that a TEXT firing leaves
// alone.
TEST_F(EventsTest, BlockCommandRunsToItsClosingBrace)
{
    load_script("s.kst", {"on 1:TEXT:*:#:{", "  say one $1-", "  say two $nick", "}",
                          "on 1:JOIN:#:say join"});
    EventLine l = text_line("bob", "#chan", "hello there");
    fire_line(l, "TEXT", kEvText, 0);
    EXPECT_EQ(said, (std::vector<std::string>{"one hello there", "two bob"}));
}

// One MODE line fires RAWMODE first, with $1- as the mode string and its arguments, then one event
// per change in order. $modefirst and $modelast are $true on the first and last change, so a lone
// change has both. A change with no sender nick is fired as kEvServerMode and runs SERVEROP, not
// OP.
TEST_F(EventsTest, ModeLineExpandsIntoRawmodeThenItems)
{
    load_script("s.kst", {"on 1:RAWMODE:#:say RAW $1-",
                          "on 1:OP:#:say OP $opnick $modefirst $modelast",
                          "on 1:SERVEROP:#:say SOP $opnick",
                          "on 1:VOICE:#:say VOICE $vnick $modefirst $modelast"});
    struct Case {
        const char* name;
        bool from_server;
        std::vector<EventModeChange> changes;
        std::vector<std::string> params;
        std::vector<std::string> expect;
    } cases[] = {
        {"op and voice", false, {{'+', 'o', "a"}, {'+', 'v', "b"}}, {"#c", "+ov", "a", "b"},
         {"RAW +ov a b", "OP a $true $false", "VOICE b $false $true"}},
        {"single", false, {{'+', 'v', "b"}}, {"#c", "+v", "b"}, {"RAW +v b", "VOICE b $true $true"}},
        {"server op", true, {{'+', 'o', "a"}}, {"#c", "+o", "a"}, {"RAW +o a", "SOP a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        EventLine l;
        // A server source has no nick or address; only the source text is set.
        l.nick = c.from_server ? "" : "bob";
        l.source = c.from_server ? "irc.server" : "bob!b@host";
        l.address = c.from_server ? "" : "b@host";
        l.command = "MODE";
        l.params = c.params;
        l.target = "#c";
        l.mode_changes = c.changes;
        fire_line(l, "MODE", c.from_server ? kEvServerMode : kEvMode, 0);
        EXPECT_EQ(said, c.expect);
    }
}

TEST_F(EventsTest, IdentifiersOfTheEvent)
{
    load_script("s.kst", {"on 1:TEXT:*:#:say $event $nick $site $wildsite $fulladdress $chan",
                          "raw 433:*:say $event $numeric",
                          "ctcp 1:PING:*:say $event $1-"});
    EventLine l = text_line("bob", "#chan", "hello");
    fire_line(l, "TEXT", kEvText, 0);
    EventLine raw;
    raw.source = "irc.server";
    raw.command = "433";
    raw.params = {"me", "nick", "in use"};
    fire_line(raw, "433", kEvRaw, 0);
    EventLine ctcp = text_line("bob", "me", "PING 123");
    fire_line(ctcp, "PING 123", kEvCtcp, 0);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "text bob host.example *!*@host.example bob!bob@host.example #chan",
                        "433 433", "ctcp PING 123"}));
    // Words that only look like identifier names stay words.
    said.clear();
    // w.kst is loaded beside s.kst, so s.kst's line is said too; back() is w.kst's line since that
    // script was loaded last.
    load_script("w.kst", {"on 1:TEXT:*:#:say chan nick address x $chan"});
    fire_line(l, "TEXT", kEvText, 0);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "chan nick address x #chan");
    // Unknown names go back to the evaluator; no context gives nothing.
    std::string out;
    // A name the event code does not hold returns 2; a known one with a null context returns 0.
    EXPECT_EQ(event_ident_value("$foo", &out, nullptr, 1), 2);
    EXPECT_EQ(event_ident_value("$nick", &out, nullptr, 1), 0);
}

// Each case loads one line and records the largest event id whose index list is non-empty, or -1
// if none. An unknown event word or a line cut short is left out. A "me:" prefix before the level
// still files under JOIN. QUERYOPEN files under OPEN and mp3end under the song-end id.
TEST_F(EventsTest, IndexFilesLinesByEventWord)
{
    struct Case {
        const char* line;
        int id;   // -1: not indexed
    } cases[] = {
        {"on 1:text:*:#:say x", kEvText}, {"on me:1:JOIN:#:say x", kEvJoin},
        {"on 1:FOO:*:say x", -1},         {"on 1:TEXT", -1},
        {"on 1:QUERYOPEN:?:say x", kEvOpen}, {"raw 1:*:say x", kEvRaw},
        {"ctcp 1:PING:say x", kEvCtcp},    {"on 1:mp3end:say x", kEvSongEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        remote_files_free_all();
        load_script("s.kst", {c.line});
        int found = -1;
        for (int id = 0; id < kEventCount; ++id)
            if (event_index.head[id])
                found = id;
        EXPECT_EQ(found, c.id);
    }
    // QUERYOPEN is indexed under OPEN but does not run for OPEN firings.
    remote_files_free_all();
    load_script("s.kst", {"on 1:QUERYOPEN:?:say x"});
    EXPECT_EQ(event_has_handler(kEvOpen), 1);
    EventLine l = text_line("bob", "me", "hi");
    fire_line(l, "OPEN", kEvOpen, 0);
    EXPECT_TRUE(said.empty());
}

// The lines from "#g off" to "#g end" start disabled, so the first firing says nothing; the
// level-5 line stays silent in both firings.
TEST_F(EventsTest, DisabledGroupIsSkippedUntilEnabled)
{
    ScriptFile* f = load_script("s.kst", {"#g off", "on 1:TEXT:*:#:say g", "#g end",
                                          "on 5:TEXT:*:#:say never"});
    EventLine l = text_line("bob", "#c", "hi");
    fire_line(l, "TEXT", kEvText, 0);
    EXPECT_TRUE(said.empty());
    // After the enabled bit is set directly on the line flags, event_index_sync_enabled runs
    // before the next firing, which then reaches the group's line.
    for (StringNode* n = f->lines; n; n = n->next)
        n->extra[kLineFlags] |= kLineFlagEnabled;
    event_index_sync_enabled();
    fire_line(l, "TEXT", kEvText, 0);
    EXPECT_EQ(said, std::vector<std::string>{"g"});
}

// Counts calls to cmd_raise. g_conn gives the command the fixture's connection, since a
// CommandCall is all the command receives.
int g_raised = 0;
Connection* g_conn = nullptr;

// Fires the same SIGNAL "loop" event from inside its own handler, so each run starts one more
// nested firing until the nesting bound ends the chain.
int cmd_raise(CommandCall&)
{
    ++g_raised;
    EventSource src;
    src.text1 = "loop";
    event_fire(g_conn, nullptr, nullptr, "SIGNAL", kEvSignal, 0, nullptr, &src);
    return 1;
}

// The outer firing still returns 1, and the count lands between 10 and kScriptHardNesting.
// script_nesting is back at 0 once every level has unwound.
TEST_F(EventsTest, SelfRaisingEventEndsAtTheNestingBound)
{
    script_register_command("raise", cmd_raise);
    g_conn = conn;
    g_raised = 0;
    load_script("s.kst", {"on 1:SIGNAL:loop:raise"});
    EventSource src;
    src.text1 = "loop";
    EXPECT_EQ(event_fire(conn, nullptr, nullptr, "SIGNAL", kEvSignal, 0, nullptr, &src), 1);
    EXPECT_GT(g_raised, 10);
    EXPECT_LT(g_raised, kScriptHardNesting);
    EXPECT_EQ(script_nesting, 0);
}

// A second kEvLoad firing says nothing, because each script's LOAD and START lines run only once.
// Here the kEvLoad firing also runs START lines, and b.kst, which has no LOAD line, says "start
// b".
TEST_F(EventsTest, LoadAndStartFireOncePerScript)
{
    load_script("a.kst", {"on 1:LOAD:say load a", "on 1:START:say start a"});
    load_script("b.kst", {"on 1:START:say start b"});
    script_fire_load_start(kEvLoad, conn, 1);
    script_fire_load_start(kEvLoad, conn, 1);
    EXPECT_EQ(said, (std::vector<std::string>{"load a", "start a", "start b"}));
    // Loading the same path again starts its states afresh.
    said.clear();
    // Reloading a.kst gives only its new LOAD line; b.kst, already started, stays silent.
    load_script("a.kst", {"on 1:LOAD:say load a2"});
    script_fire_load_start(kEvLoad, conn, 1);
    EXPECT_EQ(said, std::vector<std::string>{"load a2"});
}

} // namespace

