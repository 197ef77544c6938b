// The script file commands driven the way the interpreter calls them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/script_file_commands.h"
#include "commands/user_list_commands.h"
#include "commands/variable_commands.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "display/print_requests.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/alias_files.h"
#include "support/test_support.h"
#include "support/hook_guard.h"

namespace {

std::vector<std::string> printed;
void print_recorder(QWidget*, const std::string& text, int) { printed.push_back(text); }

// The printer's lines, a separator as "-".
std::vector<std::string> listed;
void list_recorder(QWidget*, int, const std::string& text, const EchoPrintOptions&, int kind)
{
    listed.push_back(kind == kOutputSeparator ? "-" : text);
}

// The file names of the loaded remote scripts, in their order, joined by blanks.
std::string loaded_scripts()
{
    std::string out;
    for (const AliasScriptRef& ref : alias_script_files())
        out += (out.empty() ? "" : " ") + alias_file_name_part(ref.path);
    return out;
}

// The file name of the loaded remote file of a kind (users, variables), or "".
std::string loaded_of_kind(int kind)
{
    ScriptFile* f = remote_file_of_kind(kind);
    return f ? alias_file_name_part(f->path) : std::string();
}

class ScriptFileCommandsTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    TempSettingsDir temp{"kest_sfc_"};
    std::string dir;
    ExecArgs run_args;

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        dir = temp.path();
        alias_files_free();
        remote_files_free_all();
        script_echo_line = print_recorder;
        printed.clear();
        script_error_clear();
        ASSERT_EQ(alias_files_load_all(), 1);   // an empty aliases.ini
    }

    void TearDown() override
    {
        alias_files_free();
        remote_files_free_all();
        script_error_clear();
    }

    // Runs a handler with the line cut at blanks; mode 0 = typed.
    int call(int (*handler)(CommandCall&), const std::string& line, int mode = 0, int show = 1)
    {
        CommandCall c;
        c.tokens = tok_split(line, ' ');
        c.line = line;
        c.show = show;
        run_args.mode = mode;
        c.run = &run_args;
        return handler(c);
    }

    std::string pending()
    {
        std::string t = script_error_state.text;
        script_error_clear();
        return t;
    }

    std::string read(const std::string& name)
    {
        std::ifstream in(dir + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::vector<std::string> lines_of(AliasFile* f)
    {
        std::vector<std::string> out;
        for (StringNode* n = f ? f->lines : nullptr; n; n = n->next)
            out.push_back(n->text);
        return out;
    }

    std::string found(const std::string& name)
    {
        StringNode* d = alias_store_find(name, nullptr, nullptr);
        return d ? d->text : "<none>";
    }
};

TEST_F(ScriptFileCommandsTest, AliasAddsReplacesAndRemoves)
{
    AliasFile* f = alias_files_head;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(call(cmd_alias, "alias greet echo hi"), 1);
    EXPECT_EQ(printed.back(), "* 'greet' Aliasi Yenilendi");
    EXPECT_EQ(call(cmd_alias, "alias other echo o"), 1);
    EXPECT_EQ(call(cmd_alias, "alias /greet echo  bye"), 1);   // replaced in place
    EXPECT_EQ(printed.back(), "* Yenilendi: 'greet' alias");
    EXPECT_EQ(lines_of(f), (std::vector<std::string>{"greet echo bye", "other echo o"}));
    EXPECT_EQ(found("greet"), "greet echo bye");
    EXPECT_EQ(f->modified, 1);

    // Removing every one-line definition: typed, reported through the error path.
    f->lines = strlist_append(f->lines, std::string_view("greet echo dup"), 0);
    alias_file_scan(f);
    alias_index_rebuild();
    EXPECT_EQ(call(cmd_alias, "alias greet"), 0);
    EXPECT_EQ(pending(), "* 'greet' aliası Kaldırıldı!");
    EXPECT_EQ(found("greet"), "<none>");
    EXPECT_EQ(lines_of(f), std::vector<std::string>{"other echo o"});

    struct Case {
        const char* line;
        int mode;
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"alias nothere", 0, 0, "* /alias: 'nothere' Aliası Bulunamadı"},
        {"alias nothere", 1, 1, ""},          // from a script: silent
        {"alias", 0, 0, "* /alias: Yetersiz veya eksik parametre"},
        {"alias aliases.ini", 0, 0, "* /alias: Yetersiz veya eksik parametre"},  // a file, no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(call(cmd_alias, c.line, c.mode), c.result);
        EXPECT_EQ(pending(), c.error);
    }
}

// A name with Turkish letters is one alias in any case of them: a new
// definition replaces the old one and a removal finds it.
TEST_F(ScriptFileCommandsTest, AliasReplacesAndRemovesANameInAnyCaseOfItsLetters)
{
    AliasFile* f = alias_files_head;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(call(cmd_alias, "alias şeker echo tatlı"), 1);
    EXPECT_EQ(call(cmd_alias, "alias ŞEKER echo acı"), 1);
    EXPECT_EQ(lines_of(f), std::vector<std::string>{"ŞEKER echo acı"});
    EXPECT_EQ(found("Şeker"), "ŞEKER echo acı");
    EXPECT_EQ(call(cmd_alias, "alias İnce echo i"), 1);
    EXPECT_EQ(call(cmd_alias, "alias şEKER"), 0);
    EXPECT_EQ(found("şeker"), "<none>");
    EXPECT_EQ(call(cmd_alias, "alias ince"), 0);
    EXPECT_EQ(lines_of(f), std::vector<std::string>{});
}

TEST_F(ScriptFileCommandsTest, AliasRefusesBlockDefinitionsAndTargetsANamedFile)
{
    std::ofstream(dir + "two.ini") << "[aliases]\nn0=pre echo p\nn1=big {\nn2=  echo inside\nn3=}\n";
    ASSERT_EQ(call(cmd_load, "load -a two.ini"), 1);
    for (const char* line : {"alias big", "alias big echo new"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(call(cmd_alias, line), 0);
        EXPECT_EQ(pending(), "* /alias: 'big' Dosyası Silindi (satır 2, two.ini)");
    }
    // A script never sees the removal message, but adding still fails.
    EXPECT_EQ(call(cmd_alias, "alias big", 1), 1);
    EXPECT_EQ(call(cmd_alias, "alias big echo x", 1), 0);
    pending();
    EXPECT_EQ(found("big"), "big {");
    // A file named first is the target of a new alias.
    EXPECT_EQ(call(cmd_alias, "alias two.ini fresh echo f"), 1);
    EXPECT_EQ(lines_of(alias_file_find("two.ini")).back(), "fresh echo f");
    EXPECT_EQ(call(cmd_alias, "alias \"two.ini\" quoted echo q"), 1);
    EXPECT_EQ(lines_of(alias_file_find("two.ini")).back(), "quoted echo q");
    // The empty default file, missing on disk, went when two.ini came.
    EXPECT_EQ(alias_files_count(), 1);
}

TEST_F(ScriptFileCommandsTest, LoadAndUnloadAliasFiles)
{
    std::ofstream(dir + "extra.ini") << "[aliases]\nn0=hey echo hey\n";
    EXPECT_EQ(call(cmd_load, "load -a extra.ini"), 1);
    EXPECT_EQ(printed.back(), "* 'extra.ini' Aliasese Yüklendi");
    EXPECT_EQ(found("hey"), "hey echo hey");
    std::string n0;
    ini_read("afiles", "n0", "", n0, 1074, main_ini_path);
    EXPECT_EQ(n0, "extra.ini");   // the empty aliases.ini that was missing is pruned

    // A changed file is written before it goes.
    EXPECT_EQ(call(cmd_alias, "alias more echo m"), 1);
    EXPECT_EQ(call(cmd_unload, "unload -a extra.ini"), 1);
    EXPECT_EQ(printed.back(), "* 'extra.ini' Aliases Kaldırıldı");
    EXPECT_EQ(read("extra.ini"), "[aliases]\nn0=hey echo hey\nn1=more echo m\n");
    EXPECT_EQ(found("hey"), "<none>");
    ASSERT_NE(alias_files_head, nullptr);   // never left empty
    EXPECT_EQ(alias_file_name_part(alias_files_head->path), "aliases1.ini");

    // A script that exists under a path longer than 1,024 characters: the
    // name as typed fits, the whole path is refused.
    std::string deep;
    for (int i = 0; i < 4; ++i)
        deep += std::string(249, static_cast<char>('a' + i)) + "/";
    ASSERT_GT(dir.size() + deep.size() + 5, 1024u);
    ASSERT_TRUE(std::filesystem::create_directories(dir + deep));
    std::ofstream(dir + deep + "e.kst") << "on *:TEXT:*:#:{ }\n";
    struct Case {
        int (*handler)(CommandCall&);
        std::string line;
        const char* error;
    };
    const Case cases[] = {
        {cmd_load, "load -a missing.ini", "* /load: Dosya bulunamadı 'missing.ini'"},
        {cmd_load, "load extra.ini", "* /load: Yetersiz veya eksik parametre"},
        {cmd_load, "load -a", "* /load: Yetersiz veya eksik parametre"},
        {cmd_load, "load - extra.ini", "* /load: Geçersiz parametre"},
        {cmd_load, "load -x extra.ini", "* /load: Geçersiz Değişim"},
        {cmd_load, "load -pz extra.ini", "* /load: Geçersiz Değişim"},
        {cmd_unload, "unload -a nothere.ini", "* /unload: Dosya bulunamadı 'nothere.ini'"},
        {cmd_unload, "unload -q extra.ini", "* /unload: Geçersiz Değişim"},
        {cmd_unload, "unload -a", "* /unload: Yetersiz veya eksik parametre"},
        {cmd_load, "load -rs " + deep + "e.kst", "* /load: Geçersiz parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(call(c.handler, c.line), 0);
        EXPECT_EQ(pending(), c.error);
    }
}

TEST_F(ScriptFileCommandsTest, RemoteStoreRequestsCarryTheirSwitches)
{
    for (const char* name : {"x.kst", "y.kst"})
        std::ofstream(dir + name) << "on *:TEXT:*:#:{ }\n";
    std::ofstream(dir + "u.ini") << "[users]\nn0=10:*!*@a.host\n";
    std::ofstream(dir + "v.ini") << "[variables]\nn0=%v 1\n";
    struct Case {
        int (*handler)(CommandCall&);
        const char* line;
        const char* scripts;     // the loaded scripts afterwards, in order
        const char* users;       // the users file afterwards
        const char* variables;   // the variables file afterwards
        const char* printed;
    };
    const Case cases[] = {
        {cmd_load, "load -rs x.kst", "x.kst", "", "", "* 'x.kst' Remotesi Yüklendi"},
        {cmd_load, "load -rs y.kst", "x.kst y.kst", "", "", "* 'y.kst' Remotesi Yüklendi"},
        {cmd_load, "load -rs2 x.kst", "y.kst x.kst", "", "", "* 'x.kst' Remotesi Yüklendi"},
        {cmd_load, "reload -rs x.kst", "y.kst x.kst", "", "", "* 'x.kst' Remotesi Tekrar Yüklendi"},
        {cmd_load, "load -ru u.ini", "y.kst x.kst", "u.ini", "", "* 'u.ini' Kullanıcılara Yüklendi "},
        {cmd_load, "load -rv v.ini", "y.kst x.kst", "u.ini", "v.ini", "* 'v.ini' Variablese Yüklendi"},
        {cmd_unload, "unload -rs x.kst", "y.kst", "u.ini", "v.ini", "* 'x.kst' Remote Kaldırıldı"},
        {cmd_load, "load -rs x.kst", "y.kst x.kst", "u.ini", "v.ini", "* 'x.kst' Remotesi Yüklendi"},
        {cmd_unload, "unload -rsn x.kst", "y.kst", "u.ini", "v.ini", "* 'x.kst' Remote Kaldırıldı"},
        {cmd_unload, "unload -nrs y.kst", "script1.kst", "u.ini", "v.ini", "* 'y.kst' Remote Kaldırıldı"},
        // Saved under another name, the file goes on under that name.
        {cmd_save, "save -rv out.ini", "script1.kst", "u.ini", "out.ini", "* 'out.ini' Variablese Kaydedildi"},
        {cmd_save, "save -ru out2.ini", "script1.kst", "out2.ini", "out.ini", "* 'out2.ini' Kullanıcılara Kaydedildi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        printed.clear();
        EXPECT_EQ(call(c.handler, c.line), 1);
        EXPECT_EQ(pending(), "");
        EXPECT_EQ(loaded_scripts(), c.scripts);
        EXPECT_EQ(loaded_of_kind(kRemoteUsers), c.users);
        EXPECT_EQ(loaded_of_kind(kRemoteVariables), c.variables);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), c.printed);
    }
    // What /save wrote: the variables and the users of the loaded files.
    EXPECT_NE(read("out.ini").find("%v 1"), std::string::npos);
    EXPECT_NE(read("out2.ini").find("10:*!*@a.host"), std::string::npos);
    // Without the show flag nothing is printed.
    printed.clear();
    EXPECT_EQ(call(cmd_load, "load -rs x.kst", 0, 0), 1);
    EXPECT_TRUE(printed.empty());
    // /save -r with another letter prints its message and succeeds.
    EXPECT_EQ(call(cmd_save, "save -rx out.ini"), 1);
    EXPECT_EQ(printed.back(), "* /save: Geçersiz Değişim");
    EXPECT_EQ(call(cmd_save, "save -q out.ini"), 0);
    EXPECT_EQ(pending(), "* /save: Geçersiz Değişim");
}

// Loading another users or variables file in place of the one in use first
// writes what was changed in the old one since it was read (users added by
// /auser, variables set by /set), as unloading a script does: those edits
// were otherwise gone. Loading the same file again reads it from the disk,
// the way to take up edits made there by hand: the disk copy is not
// written over first.
TEST_F(ScriptFileCommandsTest, LoadingAnotherUsersOrVariablesFileKeepsTheEditsOfTheOldOne)
{
    std::ofstream(dir + "u1.ini") << "[users]\nn0=10:*!*@a.host\n";
    std::ofstream(dir + "u2.ini") << "[users]\nn0=20:*!*@b.host\n";
    std::ofstream(dir + "v1.ini") << "[variables]\nn0=%a 1\n";
    std::ofstream(dir + "v2.ini") << "[variables]\nn0=%b 2\n";
    ASSERT_EQ(call(cmd_load, "load -ru u1.ini"), 1);
    ASSERT_EQ(call(cmd_load, "load -rv v1.ini"), 1);
    ASSERT_EQ(call(cmd_auser, "auser 5 bob"), 1);
    ASSERT_EQ(call(cmd_set, "set %c 3"), 1);
    ASSERT_EQ(call(cmd_load, "load -ru u2.ini"), 1);
    ASSERT_EQ(call(cmd_load, "load -rv v2.ini"), 1);
    EXPECT_EQ(read("u1.ini"), "[users]\nn0=10:*!*@a.host\nn1=5:bob\n");
    EXPECT_NE(read("v1.ini").find("%c 3"), std::string::npos) << read("v1.ini");
    // The new files were read as they are, and stay unwritten.
    EXPECT_EQ(read("u2.ini"), "[users]\nn0=20:*!*@b.host\n");
    EXPECT_EQ(read("v2.ini"), "[variables]\nn0=%b 2\n");
    // Back to the first files: the edits are there.
    ASSERT_EQ(call(cmd_load, "load -ru u1.ini"), 1);
    ASSERT_NE(remote_file_of_kind(kRemoteUsers), nullptr);
    std::vector<std::string> users;
    for (StringNode* n = remote_file_of_kind(kRemoteUsers)->lines; n; n = n->next)
        users.push_back(n->text);
    EXPECT_EQ(users, (std::vector<std::string>{"10:*!*@a.host", "5:bob"}));
    // The same file again: what the disk holds, not written over.
    std::ofstream(dir + "u1.ini") << "[users]\nn0=30:*!*@c.host\n";
    ASSERT_EQ(call(cmd_auser, "auser 6 carl"), 1);
    ASSERT_EQ(call(cmd_load, "load -ru u1.ini"), 1);
    EXPECT_EQ(read("u1.ini"), "[users]\nn0=30:*!*@c.host\n");
    ASSERT_NE(remote_file_of_kind(kRemoteUsers)->lines, nullptr);
    EXPECT_EQ(remote_file_of_kind(kRemoteUsers)->lines->text, "30:*!*@c.host");
}

// A file with a line too long for the reader loads for the editor to mend,
// but none of it runs: /load says so with the file and line and fails,
// where it went on to say the file was loaded. A file whose braces do not
// balance as written still runs, and is told as loaded after its warning;
// a sound file read after a damaged one is loaded again.
TEST_F(ScriptFileCommandsTest, LoadOfAFileReadDamagedDoesNotSayLoaded)
{
    const std::string cut = std::string(kLongText + 10, 'x');
    std::ofstream(dir + "cut.kst") << "alias one { echo " << cut << " }\nalias two { echo 2 }\n";
    std::ofstream(dir + "cut.ini") << "[aliases]\nn0=one { echo " << cut << " }\nn1=two echo 2\n";
    std::ofstream(dir + "cutpop.ini") << "[cpopup]\nn0=Block {\nn1=  echo " << cut << " }\nn2=Quit:/quit\nn3=}\n";
    std::ofstream(dir + "open.kst") << "alias three { echo 3\nalias four { echo 4 }\n";
    std::ofstream(dir + "sound.kst") << "alias five {\n  echo 5\n}\n";
    const struct {
        const char* line;
        int result;
        std::vector<std::string> printed;
    } cases[] = {
        {"load -rs cut.kst", 0, {"* /load: Sıra cok uzun (Satır 1, " + dir + "cut.kst)"}},
        {"reload -rs cut.kst", 0, {"* /load: Sıra cok uzun (Satır 1, " + dir + "cut.kst)"}},
        {"load -a cut.ini", 0, {"* /load: Sıra cok uzun (Satır 1, " + dir + "cut.ini)"}},
        {"load -pc cutpop.ini", 0, {"* /load: Sıra cok uzun (Satır 2, " + dir + "cutpop.ini)"}},
        {"load -rs open.kst", 1,
         {"* /load: Satır 1: ayraçlar eşleşmiyor. '" + dir + "open.kst'", "* 'open.kst' Remotesi Yüklendi"}},
        {"load -rs sound.kst", 1, {"* 'sound.kst' Remotesi Yüklendi"}},
        {"load -rs sound.kst", 1, {"* 'sound.kst' Remotesi Yüklendi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        printed.clear();
        EXPECT_EQ(call(cmd_load, c.line), c.result);
        EXPECT_EQ(pending(), "");
        EXPECT_EQ(printed, c.printed);
    }
    // The damaged files are in their stores, for the editor.
    const ScriptFile* script = remote_file_find(dir + "cut.kst", kRemoteScript);
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->damaged);
    const AliasFile* aliases = alias_file_find(dir + "cut.ini");
    ASSERT_NE(aliases, nullptr);
    EXPECT_TRUE(aliases->damaged);
    EXPECT_EQ(found("two"), "<none>");
}

// A file that is there but cannot be read (here: larger than a list file
// may be) fails to load with the load error, and the copy in use stays
// loaded with its lines: it is not swapped for an empty one. The same file
// at a readable size loads again.
TEST_F(ScriptFileCommandsTest, LoadOfAnUnreadableFileKeepsTheLoadedCopy)
{
    std::ofstream(dir + "x.kst") << "on *:TEXT:*:#:{ }\n";
    std::ofstream(dir + "u.ini") << "[users]\nn0=10:*!*@a.host\n";
    std::ofstream(dir + "v.ini") << "[variables]\nn0=%v 1\n";
    std::ofstream(dir + "a.ini") << "[aliases]\nn0=hey echo hey\n";
    for (const char* line : {"load -rs x.kst", "load -ru u.ini", "load -rv v.ini", "load -a a.ini"})
        ASSERT_EQ(call(cmd_load, line), 1) << line;
    struct Case {
        const char* line;
        const char* file;
        int kind;   // remote kind, -1 for the alias file
    };
    const Case cases[] = {
        {"reload -rs x.kst", "x.kst", kRemoteScript},
        {"load -rs x.kst", "x.kst", kRemoteScript},
        {"load -ru u.ini", "u.ini", kRemoteUsers},
        {"reload -rv v.ini", "v.ini", kRemoteVariables},
        {"load -a a.ini", "a.ini", -1},
    };
    auto record = [&](const Case& c) -> const void* {
        if (c.kind < 0)
            return alias_file_find(dir + c.file);
        return remote_file_find(dir + c.file, c.kind);
    };
    constexpr off_t kTooLarge = 256 * 1024 * 1024 + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const void* before = record(c);
        ASSERT_NE(before, nullptr);
        const std::string path = dir + c.file;
        const std::string text = read(c.file);
        ASSERT_EQ(::truncate(path.c_str(), kTooLarge), 0);   // sparse: no space taken
        const std::string word = std::string(c.line).substr(0, std::string(c.line).find(' '));
        EXPECT_EQ(call(cmd_load, c.line), 0);
        EXPECT_EQ(pending(), "* /" + word + ": Hafıza paylaşmada hata oluştu");
        EXPECT_EQ(record(c), before);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size())), 0);
    }
    EXPECT_EQ(found("hey"), "hey echo hey");
    ASSERT_NE(remote_file_of_kind(kRemoteUsers), nullptr);
    ASSERT_NE(remote_file_of_kind(kRemoteUsers)->lines, nullptr);
    EXPECT_EQ(remote_file_of_kind(kRemoteUsers)->lines->text, "10:*!*@a.host");
    ScriptFile* script = remote_file_find(dir + "x.kst", kRemoteScript);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->lines, nullptr);
    EXPECT_EQ(script->lines->text, "on *:TEXT:*:#:{ }");
    // At its own size again the file loads as before.
    EXPECT_EQ(call(cmd_load, "reload -rs x.kst"), 1);
    EXPECT_EQ(pending(), "");
}

// /save refuses a named pipe (and a device) wherever it lies, before it
// opens it: opening a pipe for writing would wait for a reader. Here a reader
// is there, so a wrong open shows instead of hanging, and the pipe sees no
// open and no byte. A plain file in the same folder is saved as before.
TEST_F(ScriptFileCommandsTest, SaveRefusesAPipeWithoutOpeningIt)
{
    std::filesystem::create_directories(dir + "sub");
    const std::string pipe = dir + "sub/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, pipe.c_str(), IN_OPEN | IN_MODIFY), 0);
    std::ofstream(dir + "v.ini") << "[variables]\nn0=%v 1\n";
    ASSERT_EQ(call(cmd_load, "load -rv v.ini"), 1);
    for (const char* line : {"save -rv sub/pipe", "save -ru sub/pipe", "save -ps sub/pipe", "save -rv sub/pipe"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(call(cmd_save, line), 0);
        EXPECT_EQ(pending(), "* /save: Geçersiz parametre");
    }
    char buf[256];
    EXPECT_LT(::read(watch, buf, sizeof buf), 0) << "the pipe was opened";
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "bytes reached the pipe";
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::close(watch);
    ::close(reader);
    printed.clear();
    EXPECT_EQ(call(cmd_save, "save -rv sub/out.ini"), 1);
    EXPECT_EQ(pending(), "");
    EXPECT_NE(read("sub/out.ini").find("%v 1"), std::string::npos);
}

TEST_F(ScriptFileCommandsTest, RemoteSwitchesAndState)
{
    struct Case {
        const char* line;
        int ctcps, events, raw;
        const char* shown;
    };
    opt_set(OPT_REMOTE_CTCPS, 1);
    opt_set(OPT_REMOTE_EVENTS, 0);
    opt_set(OPT_REMOTE_RAW, 1);
    const Case cases[] = {
        {"remote", 1, 0, 1, "* Remote Açık (Ctcps,Raw)"},
        {"remote maybe", 1, 0, 1, "* Remote Açık (Ctcps,Raw)"},
        {"remote OFF", 0, 0, 0, "* Remote Kapalı"},
        {"remote", 0, 0, 0, "* Remote Kapalı"},
        {"remote on", 1, 1, 1, "* Remote Açık (Ctcps,Events,Raw)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(call(cmd_remote, c.line), 1);
        EXPECT_EQ(opt(OPT_REMOTE_CTCPS), c.ctcps);
        EXPECT_EQ(opt(OPT_REMOTE_EVENTS), c.events);
        EXPECT_EQ(opt(OPT_REMOTE_RAW), c.raw);
        // The switches the script engine tests before raising anything.
        EXPECT_EQ(event_switch_ctcps, c.ctcps);
        EXPECT_EQ(event_switch_events, c.events);
        EXPECT_EQ(event_switch_raw, c.raw);
        EXPECT_EQ(printed.back(), c.shown);
    }
}

TEST_F(ScriptFileCommandsTest, EnableAndDisableGroups)
{
    std::ofstream(dir + "g.kst") << "#away off\nalias back echo b\n#away end\n#auto on\n#other on\n";
    ScriptFile* g = remote_file_load(dir + "g.kst", kRemoteScript, 0, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(found("back"), "<none>");

    struct Case {
        const char* line;
        const char* shown;
        const char* first_line;   // text of the "#away" line afterwards
        const char* back;         // what "back" finds afterwards
        int modified;             // the file is marked for saving
    };
    const Case cases[] = {
        {"enable #aw*", "* Grup(lar) Aktif", "#away on", "alias back echo b", 1},
        {"enable #a*", "* Değiştirelecek Grup Yok", "#away on", "alias back echo b", 0},
        {"disable #away #none", "* Grup(lar) Pasif", "#away off", "<none>", 1},
        {"disable #zz*", "* /disable: Grup(lar) Yok", "#away off", "<none>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g->modified = 0;
        EXPECT_EQ(call(cmd_enable, c.line), 1);
        EXPECT_EQ(printed.back(), c.shown);
        EXPECT_EQ(g->lines->text, c.first_line);
        EXPECT_EQ(found("back"), c.back);
        EXPECT_EQ(g->modified, c.modified);
    }
    // "#auto" matched but was on already: it stays as written.
    EXPECT_EQ(g->lines->next->next->next->text, "#auto on");

    // The listing goes to the printer as plain lines between two
    // separators ("-" here), never as framed confirmations.
    printed.clear();
    listed.clear();
    output_print = list_recorder;
    EXPECT_EQ(call(cmd_groups, "groups -d"), 1);
    EXPECT_EQ(listed, (std::vector<std::string>{"-", "* g.kst Gruplar:", " #away off", "-"}));
    listed.clear();
    EXPECT_EQ(call(cmd_groups, "groups"), 1);
    EXPECT_EQ(listed.size(), 6u);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(call(cmd_enable, "enable"), 0);
    EXPECT_EQ(pending(), "* /enable: Yetersiz veya eksik parametre");
}

TEST_F(ScriptFileCommandsTest, SaveiniWritesChangedAliasFiles)
{
    EXPECT_EQ(call(cmd_alias, "alias keep echo kept"), 1);
    EXPECT_EQ(call(cmd_saveini, "saveini"), 1);
    EXPECT_EQ(read("aliases.ini"), "[aliases]\nn0=keep echo kept\n");
    EXPECT_EQ(alias_files_head->modified, 0);
    // Loaded again from the settings, the alias is there.
    ASSERT_EQ(alias_files_load_all(), 1);
    EXPECT_EQ(found("keep"), "keep echo kept");
}

// /saveini that cannot write a settings file (a folder stands where it
// should be) fails and names the file, each time it is typed; once the file
// can be written again it saves quietly.
TEST_F(ScriptFileCommandsTest, SaveiniThatCannotWriteSaysSoWithTheFile)
{
    ASSERT_TRUE(alias_files_head);
    struct Case {
        const char* what;
        std::string blocked;
        int alias_waits;  // the alias file stays marked changed
    };
    const Case cases[] = {
        {"the main settings file", main_ini_path, 0},
        {"a changed alias file", alias_files_head->path, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(cmd_alias, "alias keep echo kept"), 1);
        std::filesystem::remove(c.blocked);
        std::filesystem::create_directories(c.blocked);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(call(cmd_saveini, "saveini"), 0);
            EXPECT_EQ(pending(), "* /saveini: Açılamıyor '" + c.blocked + "'");
        }
        EXPECT_EQ(alias_files_head->modified, c.alias_waits);
        std::filesystem::remove(c.blocked);
        EXPECT_EQ(call(cmd_saveini, "saveini"), 1);
        EXPECT_EQ(pending(), "");
        EXPECT_EQ(read("aliases.ini"), "[aliases]\nn0=keep echo kept\n");
    }
}

} // namespace
