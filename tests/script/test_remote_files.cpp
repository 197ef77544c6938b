// Remote script files: loading in the order of the settings, classifying
// lines, saving the list and unloading the last script.
#include "events_fixture.h"
#include "script/exec/script_text.h"
#include "core/options.h"
#include "support/test_support.h"

using events_test::EventsTest;
using events_test::said;

namespace {

// What the classifier wrote into a line's words.
struct ScriptLine {
    StringNode* node = nullptr;
    int kind() const { return static_cast<int>(node->extra[kLineClass]); }
    int number() const { return static_cast<int>(node->extra[kLineNumber]); }
    bool caret() const { return (node->extra[kLineFlags] & kLineFlagCaret) != 0; }
    bool enabled() const { return (node->extra[kLineFlags] & kLineFlagEnabled) != 0; }
    ScriptFile* file() const { return reinterpret_cast<ScriptFile*>(node->extra[kLineScript]); }
};

std::vector<std::string> script_names()
{
    std::vector<std::string> out;
    for (ScriptFile* f = remote_list; f; f = f->next) {
        std::string p = f->path;
        out.push_back(std::to_string(f->kind) + ":" + p.substr(p.find_last_of('/') + 1));
    }
    return out;
}

TEST_F(EventsTest, LoadAllFollowsTheSettingsInOrder)
{
    write_file("a.kst", {"on 1:START:say a"});
    write_file("b.kst", {"on 1:START:say b"});
    struct Case {
        const char* name;
        std::vector<std::string> ini;
        std::vector<std::string> expect;
    } cases[] = {
        {"gap ends the list", {"[rfiles]", "n0=users.ini", "n1=vars.ini", "n2=a.kst", "n3=", "n4=b.kst"},
         {"0:users.ini", "1:vars.ini", "2:a.kst"}},
        {"order kept", {"[rfiles]", "n0=u2.ini", "n1=v2.ini", "n2=b.kst", "n3=a.kst"},
         {"0:u2.ini", "1:v2.ini", "2:b.kst", "2:a.kst"}},
        {"missing skipped", {"[rfiles]", "n2=gone.kst", "n3=a.kst"},
         {"0:users.ini", "1:vars.ini", "2:a.kst"}},
        {"nothing listed", {"[rfiles]"}, {"0:users.ini", "1:vars.ini", "2:remote.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("kest.ini", c.ini);
        remote_files_load_all();
        EXPECT_EQ(script_names(), c.expect);
    }
    // START runs in load order.
    write_file("kest.ini", cases[1].ini);
    remote_files_load_all();
    said.clear();
    script_fire_load_start(kEvStart, conn, 1);
    EXPECT_EQ(said, (std::vector<std::string>{"b", "a"}));
}

TEST_F(EventsTest, ClassifierIndentsAndGroups)
{
    ScriptFile* f = load_script("s.kst", {"  on 1:TEXT:*:#:{", "say a", "if (1) {", "say b", "}",
                                          "    }", "#grp off", "on 1:JOIN:#:say j", "#grp end",
                                          "on ^1:PART:#:say p", "raw 433:*:say r"});
    ASSERT_NE(f, nullptr);
    struct Row {
        const char* text;
        int kind;
        int enabled;
        int caret;
    } rows[] = {
        {"on 1:TEXT:*:#:{", kLineOn, 1, 0}, {"  say a", kLineNone, 1, 0},
        {"  if (1) {", kLineNone, 1, 0},    {"    say b", kLineNone, 1, 0},
        {"  }", kLineNone, 1, 0},           {"}", kLineNone, 1, 0},
        {"#grp off", kLineGroupOff, 1, 0},  {"on 1:JOIN:#:say j", kLineOn, 0, 0},
        {"#grp end", kLineGroupEnd, 1, 0},  {"on ^1:PART:#:say p", kLineOn, 1, 1},
        {"raw 433:*:say r", kLineRaw, 1, 0},
    };
    StringNode* n = f->lines;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_NE(n, nullptr);
        ScriptLine line{n};
        EXPECT_EQ(n->text, r.text);
        EXPECT_EQ(line.kind(), r.kind);
        EXPECT_EQ(line.enabled(), r.enabled == 1);
        EXPECT_EQ(line.caret(), r.caret == 1);
        EXPECT_EQ(line.file(), f);
        n = n->next;
    }
    EXPECT_EQ(ScriptLine{f->lines->next->next->next->next->next->next->next->next->next->next}.number(), 433);
}

TEST_F(EventsTest, SaveListWritesExistingScriptsWithoutGaps)
{
    write_file("kest.ini", {"[rfiles]", "n2=a.kst", "n3=b.kst", "n4=c.kst", "n5=d.kst"});
    write_file("a.kst", {"on 1:TEXT:*:#:say a"});
    write_file("b.kst", {"on 1:TEXT:*:#:say b"});
    write_file("c.kst", {"on 1:TEXT:*:#:say c"});
    remote_files_load_all();
    std::filesystem::remove(dir + "b.kst");
    remote_files_save_list(0);
    std::string v;
    struct Key {
        const char* key;
        const char* value;
    } keys[] = {{"n0", "users.ini"}, {"n1", "vars.ini"}, {"n2", "a.kst"}, {"n3", "c.kst"},
                {"n4", ""}, {"n5", ""}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        ini_read("rfiles", k.key, "", v, 1024, main_ini_path);
        EXPECT_EQ(v, k.value);
    }
}

TEST_F(EventsTest, SaveWritesTheLinesBack)
{
    ScriptFile* f = load_script("s.kst", {"on 1:TEXT:*:#:say a"});
    ASSERT_NE(f, nullptr);
    f->lines->text = "on 1:TEXT:*:#:say changed";
    ASSERT_EQ(remote_file_save(nullptr, f), 1);
    f = load_script_again("s.kst");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->lines, nullptr);
    EXPECT_EQ(f->lines->text, "on 1:TEXT:*:#:say changed");
}

// With the backup option on, saving the users file, the variables file or a
// script first copies
// the file as it stood to a ".bak" beside it, as aliases and popups do:
// the copy is the old file byte for byte, long lines and all. Off, no copy.
TEST_F(EventsTest, SavingUsersAndScriptsKeepsABackupWhenAsked)
{
    const std::string long_entry = "5:" + std::string(5000, 'x') + "!*@*";
    const std::string users_text = "[users]\r\nn0=" + long_entry + "\r\nn1=3:bob\r\n";
    const std::string script_text = "on 1:TEXT:*:#:say a\n";
    for (int backup : {1, 0}) {
        SCOPED_TRACE(backup);
        opt_set(OPT_SCRIPT_BACKUP, backup);
        std::filesystem::remove(dir + "users.bak");
        std::filesystem::remove(dir + "s.bak");
        std::filesystem::remove(dir + "v.bak");
        {
            std::ofstream(dir + "v.ini", std::ios::binary) << "[variables]\nn0=%a 1\n";
            std::ofstream(dir + "users.ini", std::ios::binary) << users_text;
            std::ofstream(dir + "s.kst", std::ios::binary) << script_text;
        }
        ScriptFile* users = remote_file_load(dir + "users.ini", kRemoteUsers, 9999, nullptr);
        ScriptFile* script = remote_file_load(dir + "s.kst", kRemoteScript, 9999, nullptr);
        ScriptFile* vars = remote_file_load(dir + "v.ini", kRemoteVariables, 9999, nullptr);
        ASSERT_NE(users, nullptr);
        ASSERT_NE(script, nullptr);
        ASSERT_NE(vars, nullptr);
        vars->modified = 1;
        ASSERT_NE(users->lines, nullptr);
        users->lines->next->text = "4:carl";
        users->modified = 1;
        script->lines->text = "on 1:TEXT:*:#:say b";
        script->modified = 1;
        ASSERT_EQ(remote_files_save_list(1), 1);
        EXPECT_EQ(std::filesystem::exists(dir + "users.bak"), backup == 1);
        EXPECT_EQ(std::filesystem::exists(dir + "s.bak"), backup == 1);
        EXPECT_EQ(std::filesystem::exists(dir + "v.bak"), backup == 1);
        if (backup) {
            EXPECT_EQ(slurp(dir + "v.bak"), "[variables]\nn0=%a 1\n");
            EXPECT_EQ(slurp(dir + "users.bak"), users_text);
            EXPECT_EQ(slurp(dir + "s.bak"), script_text);
        }
        EXPECT_NE(slurp(dir + "users.ini").find("n1=4:carl"), std::string::npos);
        EXPECT_NE(slurp(dir + "users.ini").find(long_entry), std::string::npos);
    }
    opt_set(OPT_SCRIPT_BACKUP, 0);
}

TEST_F(EventsTest, UnloadingTheOnlyScriptMakesANumberedOne)
{
    write_file("script1.kst", {"; taken"});
    ScriptFile* f = load_script("only.kst", {"on 1:TEXT:*:#:say x"});
    ASSERT_NE(f, nullptr);
    ScriptFile* g = remote_file_unload(f, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->path, dir + "script2.kst");
    EXPECT_TRUE(remote_script_file_is_live(g));
    EXPECT_EQ(event_index.head[kEvText], nullptr);
}

TEST_F(EventsTest, UnloadedScriptIsNoLongerLiveAndLeavesTheIndex)
{
    ScriptFile* a = load_script("a.kst", {"on 1:TEXT:*:#:say a"});
    ScriptFile* b = load_script("b.kst", {"on 1:JOIN:#:say b"});
    ASSERT_TRUE(a && b);
    EXPECT_NE(event_index.head[kEvJoin], nullptr);
    remote_file_unload(b, 0);
    EXPECT_FALSE(remote_script_file_is_live(b));
    EXPECT_TRUE(remote_script_file_is_live(a));
    EXPECT_EQ(event_index.head[kEvJoin], nullptr);
    EXPECT_NE(event_index.head[kEvText], nullptr);
}

} // namespace

// A file of nothing but opening braces: every line is one character, and the
// loaded lines must stay near that size however deep the nesting goes (the
// indent used to grow by two blanks a level and keep its whole capacity).
TEST_F(EventsTest, DeepNestingCostsMemoryInProportionToTheFile)
{
    struct Case {
        int lines;
    } cases[] = {{100}, {5000}, {20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<std::string> text(static_cast<std::size_t>(c.lines), "{");
        text.push_back("  say   deep  ");
        ScriptFile* f = load_script("deep" + std::to_string(c.lines) + ".kst", text);
        ASSERT_NE(f, nullptr);
        std::size_t held = 0;
        std::size_t widest = 0;
        int count = 0;
        StringNode* last = nullptr;
        for (StringNode* n = f->lines; n; n = n->next) {
            held += n->text.capacity();
            widest = std::max(widest, n->text.size());
            last = n;
            ++count;
        }
        ASSERT_EQ(count, c.lines + 1);
        // A blank is never cut from the text that follows it.
        EXPECT_EQ(last->text.substr(last->text.find_first_not_of(' ')), "say   deep  ");
        EXPECT_LE(widest, 140u);
        EXPECT_LE(held, static_cast<std::size_t>(c.lines + 1) * 160);
        // The first lines keep the usual two blanks a level.
        EXPECT_EQ(f->lines->text, "{");
        EXPECT_EQ(f->lines->next->text, "  {");
        EXPECT_EQ(f->lines->next->next->text, "    {");
    }
}

// A script or users file that an editor saved with a UTF-8 mark in front,
// with CRLF or LF line ends, reads its first line as written: the handler
// it holds runs and the user it names has its level. A mark further on
// stays part of its line.
TEST_F(EventsTest, AFileWithAUtf8MarkReadsItsFirstLine)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> said;
    } cases[] = {
        {"mark, LF", mark + "on 5:TEXT:*:#:say first $ulevel\n", {"first 5"}},
        {"mark, CRLF", mark + "on 5:TEXT:*:#:say first $ulevel\r\non 1:JOIN:#:say j\r\n", {"first 5"}},
        {"mark only", mark, {}},
        {"no mark", "on 5:TEXT:*:#:say first $ulevel\n", {"first 5"}},
        {"mark later", "; note\n" + mark + "on 5:TEXT:*:#:say never\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote_files_free_all();
        said.clear();
        {
            std::ofstream out(dir + "users.ini", std::ios::binary);
            out << mark << "[users]\r\nn0=5:bob!*@*\r\n";
        }
        ASSERT_NE(remote_file_load(dir + "users.ini", kRemoteUsers, 9999, nullptr), nullptr);
        {
            std::ofstream out(dir + "m.kst", std::ios::binary);
            out << c.script;
        }
        ASSERT_NE(remote_file_load(dir + "m.kst", kRemoteScript, 9999, nullptr), nullptr);
        EventLine l = text_line("bob", "#c", "hi");
        fire_line(l, "TEXT", kEvText, 0);
        EXPECT_EQ(said, c.said);
    }
}

// A script whose line the reader cut may have lost a "}" and would run the
// lines after it, other handlers among them, as commands of the open block:
// none of its handlers runs, and the user is told the file and line. Braces
// that do not balance as written (a block left open, an extra "}") are the
// user's own text: told, and the script runs as before.
TEST_F(EventsTest, ADamagedScriptRunsNothingAndIsReported)
{
    const std::string tail = " }";
    const std::string at_limit = "on 5:TEXT:*:#:say " + std::string(kLongText - 18, 'L');
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> said;
        std::string warning;  // "" when the file is sound
    } cases[] = {
        {"cut line loses its brace",
         {"on 5:TEXT:*:#:{", "say " + std::string(kLongText, 'x') + tail, "on 5:TEXT:*:#:{", "say swallowed",
          "}"},
         {},
         "* /load: Sıra cok uzun (Satır 2, " + dir + "d.kst)"},
        {"block open at the end", {"on 5:TEXT:*:#:say one", "on 5:TEXT:*:#:{", "say two"}, {"one"},
         "* /load: Satır 2: ayraçlar eşleşmiyor. '" + dir + "d.kst'"},
        {"extra closing brace", {"on 5:TEXT:*:#:{", "say one", "}", "}"}, {"one"},
         "* /load: Satır 4: ayraçlar eşleşmiyor. '" + dir + "d.kst'"},
        {"a line of the longest length", {at_limit}, {at_limit.substr(18)}, ""},
        {"sound", {"on 5:TEXT:*:#:{", "say one", "}"}, {"one"}, ""},
    };
    ASSERT_EQ(at_limit.size(), kLongText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote_files_free_all();
        ASSERT_NE(load_users({"5:bob!*@*"}), nullptr);
        // Loaded twice: a second read of the same file is judged again.
        for (int round = 0; round < 2; ++round) {
            script_output_clear();
            said.clear();
            ASSERT_NE(load_script("d.kst", c.lines), nullptr);
            std::vector<std::string> printed;
            for (const auto& l : script_output_lines())
                printed.push_back(l.text);
            EXPECT_EQ(printed, c.warning.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.warning});
            fire_line(text_line("bob", "#c", "hi"), "TEXT", kEvText, 0);
            EXPECT_EQ(said, c.said);
        }
    }
    // Mended on disk and read again, its handlers run once more.
    script_output_clear();
    said.clear();
    ASSERT_NE(load_script("d.kst", {"on 5:TEXT:*:#:{", "say mended", "}"}), nullptr);
    fire_line(text_line("bob", "#c", "hi"), "TEXT", kEvText, 0);
    EXPECT_EQ(said, std::vector<std::string>{"mended"});
    EXPECT_TRUE(script_output_lines().empty());
}

// Files found damaged while no window can show a word (the scripts read at
// the start) are kept for the first status window, in the order read and
// handed over once. A folder of many damaged files with long names keeps
// only the first few dozen, each cut at a whole letter.
TEST_F(EventsTest, DamagedFilesReadWithoutAWindowAreKeptBoundedForLater)
{
    script_take_held_load_warnings();  // what earlier loads here left
    std::string sub;
    for (int level = 0; level < 4; ++level) {  // a path just under the longest a load takes
        std::string name;
        for (int i = 0; i < 20; ++i)
            name += "çğışöü";
        sub += name + "/";
    }
    std::filesystem::create_directories(dir + sub);
    const std::vector<std::string> damaged = {"on 5:TEXT:*:#:{", "say " + std::string(kLongText, 'x') + " }", "}"};
    const std::size_t files = kHeldLoadWarnings + 10;
    std::vector<std::string> full;
    for (std::size_t i = 0; i < files; ++i) {
        const std::string name = sub + "d" + std::to_string(i) + ".kst";
        ASSERT_NE(load_script(name, damaged), nullptr);
        full.push_back("* /load: Sıra cok uzun (Satır 2, " + dir + name + ")");
    }
    ASSERT_GT(full[0].size(), kHeldLoadWarningBytes);
    const std::vector<std::string> held = script_take_held_load_warnings();
    ASSERT_EQ(held.size(), kHeldLoadWarnings);
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& line = held[i];
        ASSERT_LE(line.size(), kHeldLoadWarningBytes);
        EXPECT_GT(line.size() + 4, kHeldLoadWarningBytes) << "cut to a whole letter, no shorter";
        EXPECT_EQ(full[i].compare(0, line.size(), line), 0) << "the beginning of its own file's line";
        // The next byte starts a letter: none was cut in half.
        EXPECT_NE(static_cast<unsigned char>(full[i][line.size()]) & 0xC0, 0x80);
    }
    EXPECT_TRUE(script_take_held_load_warnings().empty()) << "handed over once";
    // A short line is kept whole.
    ASSERT_NE(load_script("kısa.kst", damaged), nullptr);
    EXPECT_EQ(script_take_held_load_warnings(),
              std::vector<std::string>{"* /load: Sıra cok uzun (Satır 2, " + dir + "kısa.kst)"});
}
