// Paths, devices, copying and moving and safe saving, on real files in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files.h"
#include "core/ini.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns only the permission bits, since the mask 07777 drops the file-type bits, so a regular
// file made with 0600 compares equal to 0600u. A failed stat gives 0, which no test expects, so a
// missing file fails the comparison instead of passing by chance.
mode_t mode_of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Lists the full paths of the entries directly in dir, without recursing, whose whole name is
// "kest", one or more digits, then ".tm_". regex_match must cover the whole name, so
// "kest1.tm_.ini" or "kest.tm_" are not counted. Tests call it after copies, moves and saves to
// check that no temporary file is left behind.
std::vector<std::string> temp_files_in(const std::string& dir)
{
    std::vector<std::string> out;
    std::regex temp_name("kest[0-9]+\\.tm_");
    for (const auto& e : fs::directory_iterator(dir))
        if (std::regex_match(e.path().filename().string(), temp_name))
            out.push_back(e.path().string());
    return out;
}

// Each test gets its own settings folder, whose path is held in root_. Names are appended to root_
// directly, as in root_ + "home", and the sibling check in AbsoluteForms strips its last
// character, so root_ is expected to end with "/".
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops this test before any file work if the folder could not be made.
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
        // HOME and the XDG data and config folders are pointed inside the test folder, with
        // overwrite set to 1, so trash and config writes stay within it; DeleteToTrash later finds
        // data/Trash there. Only home is created here.
        fs::create_directories(root_ + "home");
        ::setenv("HOME", (root_ + "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    }

    // The file_* hooks and the shell setting are globals that tests assign. Resetting them here
    // keeps a replace hook, trash answer or shell name from one test out of the next.
    void TearDown() override
    {
        file_replace_hook = nullptr;
        file_trash_confirm = nullptr;
        file_command_shell.clear();
    }

    HookGuard hooks_;  // the safe save's replace step and the trash question
    TempSettingsDir temp_{"kest-files-"};
    // Takes the same three variable names that SetUp overwrites with setenv.
    SavedEnv env_{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    std::string root_;
};

// ---------------------------------------------------------------------------
// Paths

TEST_F(SettingsFiles, ResolvePathTakesRelativePathsFromTheSettingsFolder)
{
    // result is 1 for an accepted path and 0 for a refused one. An empty expected means the output
    // string must end up empty.
    struct Case {
        const char* input;
        bool file_only;
        int result;
        std::string expected;  // relative to the settings folder unless it starts with "/"
    };
    const std::string long_name(1100, 'x');
    // Backslashes become slashes and a relative input is put under the settings folder. A trailing
    // "/" is accepted by file_resolve_path but refused by file_resolve_file_path, as are ".." and
    // "sub/.", which name no file. A leading dot or a missing extension is still a file name.
    const Case cases[] = {
        {"name.txt", false, 1, "name.txt"},
        {"sub/x.ini", false, 1, "sub/x.ini"},
        {"sub\\x.ini", false, 1, "sub/x.ini"},
        {"/abs/x.log", false, 1, "/abs/x.log"},
        {"\\abs\\x.log", false, 1, "/abs/x.log"},
        {"", false, 0, ""},
        {"folder/", false, 1, "folder/"},
        {"folder/", true, 0, ""},
        {"..", true, 0, ""},
        {"sub/.", true, 0, ""},
        {".hidden", true, 1, ".hidden"},
        {"noext", true, 1, "noext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Starts as "junk" so that a refused call is seen to clear the output rather than leave it
        // as it was.
        std::string out = "junk";
        int r = c.file_only ? file_resolve_file_path(c.input, out) : file_resolve_path(c.input, out);
        EXPECT_EQ(r, c.result);
        // For example, "sub\\x.ini" expects root_ + "sub/x.ini", while "/abs/x.log" and "" are
        // compared as written.
        std::string want = c.expected.empty() || c.expected[0] == '/' ? c.expected : root_ + c.expected;
        EXPECT_EQ(out, want);
    }
    // A path is never cut to fit: a result over 1,024 characters is refused.
    std::string out;
    // Even before the settings folder is put in front, 1,100 characters is past the limit.
    EXPECT_EQ(file_resolve_path(long_name, out), 0);
    // "/" plus 1,023 characters is exactly 1,024 and is accepted; one more character, in the next
    // call, is refused.
    EXPECT_EQ(file_resolve_path("/" + std::string(1023, 'y'), out), 1);
    EXPECT_EQ(file_resolve_path("/" + std::string(1024, 'y'), out), 0);
}

TEST_F(SettingsFiles, TrailingSlashes)
{
    // removed is the count the stripping call returns, and added is what file_add_trailing_slash
    // gives for the same original input. In "/a/b// " the trailing space goes as well, yet the
    // count is 2. Stripping keeps backslashes ("\\a\\b"), while adding turns them into slashes
    // ("/a/b/"). A lone "/" strips to "" and "" gains "/".
    struct Case {
        const char* input;
        const char* stripped;
        int removed;
        const char* added;
    };
    const Case cases[] = {
        {"/a/b/", "/a/b", 1, "/a/b/"},
        {"/a/b// ", "/a/b", 2, "/a/b/"},
        {"/a/b", "/a/b", 0, "/a/b/"},
        {"\\a\\b\\", "\\a\\b", 1, "/a/b/"},
        {"/", "", 1, "/"},
        {"", "", 0, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Both operations start from a fresh copy of the input, so neither sees the other's
        // result.
        std::string s = c.input;
        EXPECT_EQ(file_strip_trailing_slash(s), c.removed);
        EXPECT_EQ(s, c.stripped);
        std::string a = c.input;
        file_add_trailing_slash(a);
        EXPECT_EQ(a, c.added);
    }
}

TEST_F(SettingsFiles, AbsoluteForms)
{
    // The relative part has its backslash turned into a slash and is placed under the settings
    // folder; an absolute path comes back unchanged.
    std::string p = "logs\\today.log";
    EXPECT_EQ(file_abs_settings_dir(p), root_ + "logs/today.log");
    p = "/etc/x";
    EXPECT_EQ(file_abs_settings_dir(p), "/etc/x");

    // With the override set, the executable's folder is root_ + "bin/", so "defaults" resolves
    // beside the overridden program file "kest". The override is cleared before the /proc/self/exe
    // check.
    program_path_override = root_ + "bin/kest";
    p = "defaults";
    EXPECT_EQ(file_abs_exe_dir(p), root_ + "bin/defaults");
    program_path_override.clear();
    // Without the override the program file is the running executable.
    EXPECT_EQ(file_program_path(), fs::read_symlink("/proc/self/exe").string());

    // Paths under the settings folder come back relative to it, and anything else comes back
    // whole.
    EXPECT_EQ(file_relative_to_settings_dir(root_ + "logs/a.log"), "logs/a.log");
    EXPECT_EQ(file_relative_to_settings_dir("/elsewhere/a.log"), "/elsewhere/a.log");
    // A folder whose name only begins like the settings folder is not inside it.
    std::string sibling = root_.substr(0, root_.size() - 1) + "x/a.log";
    EXPECT_EQ(file_relative_to_settings_dir(sibling), sibling);
}

TEST_F(SettingsFiles, SamePathAndLongPath)
{
    spit(root_ + "a.txt", "a");
    spit(root_ + "b.txt", "b");
    ASSERT_EQ(::link((root_ + "a.txt").c_str(), (root_ + "hard.txt").c_str()), 0);
    fs::create_directories(root_ + "sub");
    // A relative path is taken from the settings folder, and ".." and "." are resolved. A hard
    // link counts as the same file, so the comparison is by file identity and not by the text.
    // "A.txt" does not exist here, so case differences give 0.
    EXPECT_EQ(file_same_path(root_ + "a.txt", "a.txt"), 1);
    EXPECT_EQ(file_same_path(root_ + "sub/../a.txt", root_ + "./a.txt"), 1);
    EXPECT_EQ(file_same_path(root_ + "hard.txt", root_ + "a.txt"), 1);
    EXPECT_EQ(file_same_path(root_ + "a.txt", root_ + "b.txt"), 0);
    // Names differing in case are different files here.
    EXPECT_EQ(file_same_path(root_ + "a.txt", root_ + "A.txt"), 0);

    std::string p = root_ + "sub/../sub";
    // A path to an existing folder comes back canonical with a trailing "/". A path that does not
    // exist yields 0.
    ASSERT_EQ(file_long_path(p), 1);
    EXPECT_EQ(p, fs::canonical(root_ + "sub").string() + "/");
    p = root_ + "missing.txt";
    EXPECT_EQ(file_long_path(p), 0);
}

// A ".." after a link to a folder climbs out of the folder linked to, so
// "lnk/../b.txt" and "b.txt" read the same and are two files: a move that
// must not replace refuses, a copy that must not replace refuses, and both
// files keep what they held. Without the second file the rename goes ahead.
TEST_F(SettingsFiles, ADotDotAfterALinkNamesAnotherFile)
{
    fs::create_directories(root_ + "home/d");
    fs::create_directories(root_ + "far/sub");
    // home/d/lnk leads to far/sub, so "lnk/.." is far while a textual collapse would give home/d.
    // Reading via_link must return far/b.txt's content before anything else is checked.
    ASSERT_EQ(::symlink((root_ + "far/sub").c_str(), (root_ + "home/d/lnk").c_str()), 0);
    spit(root_ + "home/d/b.txt", "precious");
    spit(root_ + "far/b.txt", "other");
    const std::string via_link = root_ + "home/d/lnk/../b.txt";
    const std::string local = root_ + "home/d/b.txt";
    ASSERT_EQ(slurp(via_link), "other");

    EXPECT_EQ(file_same_path(via_link, local), 0);
    EXPECT_EQ(file_same_path(via_link, root_ + "far/./b.txt"), 1);
    // With flag 1, the move refuses with 1 and the copy refuses with 2: the two calls use
    // different codes for a target that is already there.
    EXPECT_EQ(file_move(via_link, local, 1), 1);
    EXPECT_EQ(file_copy(via_link, local, 1), 2);
    EXPECT_EQ(slurp(local), "precious");
    EXPECT_EQ(slurp(root_ + "far/b.txt"), "other");

    fs::remove(local);
    // With the local file gone, the move takes far/b.txt, the file the link path really names, and
    // renames it to home/d/b.txt.
    EXPECT_EQ(file_move(via_link, local, 1), 0);
    EXPECT_EQ(slurp(local), "other");
    EXPECT_FALSE(fs::exists(root_ + "far/b.txt"));
}

TEST_F(SettingsFiles, PathInsideFolder)
{
    fs::create_directories(root_ + "dl/sub");
    fs::create_directories(root_ + "outside");
    fs::create_directory_symlink(root_ + "outside", root_ + "dl/escape");
    struct Case {
        std::string path;
        int inside;
    };
    // "dl/sub/new/file.txt" does not exist yet and still counts as inside. The escape link is
    // followed to where it leads. "dlx" only shares a prefix. The folder itself, with or without a
    // slash, is not inside itself.
    const Case cases[] = {
        {root_ + "dl/file.txt", 1},
        {root_ + "dl/sub/new/file.txt", 1},
        {root_ + "dl/../file.txt", 0},
        {root_ + "dl/sub/../../outside/x", 0},
        {root_ + "dl/escape/x", 0},  // a link that leads out of the folder
        {root_ + "dl", 0},           // the folder itself
        {root_ + "dl/", 0},
        {root_ + "dlx/file", 0},
        {"dl/sub/x", 1},  // relative to the settings folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_path_is_inside(c.path, root_ + "dl"), c.inside);
    }
}

TEST_F(SettingsFiles, SanitizeName)
{
    struct Case {
        const char* input;
        const char* expected;
        bool four_dos;
        bool keep_first = false;  // the first character is a channel type of the connection
    };
    // Path separators, ":*?<>|^\"" and control characters become "_", and only the first of two
    // leading dots is replaced ("..", "_."). Non-ASCII letters, spaces, "-", "(" and "#" stay.
    // With four_dos, "-", "." and " " are replaced too. keep_first spares only a non-dot first
    // character.
    const Case cases[] = {
        {".hidden", "_hidden", false},
        {".hidden", "_hidden", false, true},  // a leading "." goes even then
        {"..", "_.", false},
        {"a/b\\c:d*e?f<g>h|i^j\"k", "a_b_c_d_e_f_g_h_i_j_k", false},
        {"tab\there\x01\x1f", "tab_here__", false},
        {"#chan name.log", "#chan name.log", false, true},
        {"ok-name (1).txt", "ok-name (1).txt", false},
        {"Türkçe.txt", "Türkçe.txt", false},
        {"a-b.c d", "a_b_c_d", true},
        {"#a-b", "#a_b", true, true},  // the channel-type character stays
        {"#a-b", "_a_b", true},        // not a channel type: it goes as well
        {"&a:b", "&a_b", false, true},
        {"", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Set for every case, including back to "", so one case's shell choice cannot carry over
        // into the next.
        file_command_shell = c.four_dos ? "4dos.com" : "";
        std::string name = c.input;
        file_sanitize_name(name, c.keep_first);
        EXPECT_EQ(name, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Devices

TEST_F(SettingsFiles, ReservedDeviceNames)
{
    struct Case {
        std::string name;
        int device;
    };
    // The name before the first dot is compared without regard to case, so "Con.Log.1" and
    // "CLOCK$.x" count. A trailing space still matches ("nul "), and so does a reserved name after
    // a folder, with either separator. Only com1 to com9 and lpt1 to lpt9 count. Anything under
    // /dev counts, even when reached through "..", but "/devices" only shares a prefix.
    std::vector<Case> cases = {
        {"con", 1},        {"CON", 1},         {"con.txt", 1},      {"Con.Log.1", 1},     {"aux", 1},
        {"clock$", 1},     {"CLOCK$.x", 1},    {"com1", 1},         {"com9.dat", 1},      {"lpt1", 1},
        {"LPT9", 1},       {"nul", 1},         {"prn.ini", 1},      {"nul ", 1},          {"sub/aux.txt", 1},
        {"sub\\nul", 1},   {"console", 0},     {"com10", 0},        {"com0", 0},          {"lpt", 0},
        {"prnx.txt", 0},   {"auxx", 0},        {"my.con", 0},       {"notes.txt", 0},     {"", 0},
        {"/dev/null", 1},  {"/dev/shm/x", 1},  {"/dev", 1},         {"/tmp/../dev/zero", 1},
        {"/devices/x", 0},
    };
    // Adds com1.log to com9.log and Lpt1 to Lpt9 in mixed case, 18 cases on top of the fixed list.
    for (int i = 1; i <= 9; ++i) {
        cases.push_back({"com" + std::to_string(i) + ".log", 1});
        cases.push_back({"Lpt" + std::to_string(i), 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(file_is_device(c.name), c.device);
    }
}

TEST_F(SettingsFiles, SpecialFilesCountAsDevices)
{
    ASSERT_EQ(::mkfifo((root_ + "pipe").c_str(), 0600), 0);
    // An ordinary-looking name that links to /dev/null is judged by what it leads to.
    fs::create_symlink("/dev/null", root_ + "looks-plain.txt");
    spit(root_ + "plain.txt", "x");
    fs::create_directories(root_ + "folder");
    EXPECT_EQ(file_is_device(root_ + "pipe"), 1);
    EXPECT_EQ(file_is_device(root_ + "looks-plain.txt"), 1);
    EXPECT_EQ(file_is_device(root_ + "plain.txt"), 0);
    // A relative name is looked up in the settings folder, where plain.txt was just written.
    EXPECT_EQ(file_is_device("plain.txt"), 0);
    EXPECT_EQ(file_is_device(root_ + "folder"), 0);
    // A pipe is never opened, so nothing here can block.
    EXPECT_EQ(file_exists(root_ + "pipe", 3), 0);
    // The copy fails with 1, the code a missing source gets in CopyResults, and file_read_all
    // gives -1, the code it gives a folder.
    EXPECT_EQ(file_copy(root_ + "pipe", root_ + "copy", 1), 1);
    std::string text;
    EXPECT_EQ(file_read_all(root_ + "pipe", text, 100), -1);
}

TEST_F(SettingsFiles, AvoidDeviceName)
{
    struct Case {
        const char* input;
        const char* expected;
        int result;
    };
    // The last character of the base name before the first dot becomes "_": "aux.txt" gives
    // "au_.txt" and "con.tar.gz" gives "co_.tar.gz". With no dot, "_" is appended instead ("nul"
    // gives "nul_"). A name that is not a device is left alone and still returns 1. "/dev/null" is
    // renamed yet returns 0.
    const Case cases[] = {
        {"aux.txt", "au_.txt", 1},
        {"nul", "nul_", 1},
        {"notes.txt", "notes.txt", 1},
        {"sub/con.tar.gz", "sub/co_.tar.gz", 1},
        {"sub\\PRN", "sub/PRN_", 1},
        {"/dev/null", "/dev/null_", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string name = c.input;
        EXPECT_EQ(file_avoid_device_name(name), c.result);
        EXPECT_EQ(name, c.expected);
    }
}

TEST_F(SettingsFiles, ExistsByKind)
{
    spit(root_ + "file.txt", "x");
    spit(root_ + "con.txt", "a real file under a reserved name");
    fs::create_directories(root_ + "folder");
    struct Case {
        std::string path;
        int kinds;
        int expected;
    };
    // kinds acts as 1 for files, 2 for folders and 3 for either. A real file under a reserved name
    // reports 0. Wildcards are not expanded. A trailing "/" fails on a file but passes on a
    // folder. An empty path is 0.
    const Case cases[] = {
        {root_ + "file.txt", 1, 1},  {root_ + "file.txt", 2, 0},  {root_ + "file.txt", 3, 1},
        {"file.txt", 1, 1},          {root_ + "folder", 1, 0},    {root_ + "folder", 2, 1},
        {root_ + "folder/", 2, 1},   {root_ + "file.txt/", 1, 0}, {root_ + "con.txt", 1, 0},
        {root_ + "*.txt", 1, 0},     {root_ + "file.tx?", 1, 0},  {root_ + "missing", 3, 0},
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " kinds " + std::to_string(c.kinds));
        EXPECT_EQ(file_exists(c.path, c.kinds), c.expected);
    }
}

TEST_F(SettingsFiles, MakeDir)
{
    // Creates only the last level: a missing parent or an existing plain file under that name
    // gives 0. A relative path with a backslash lands in the settings folder.
    EXPECT_EQ(file_make_dir(root_ + "new/"), 1);
    EXPECT_TRUE(fs::is_directory(root_ + "new"));
    EXPECT_EQ(file_make_dir(root_ + "new"), 1);  // an existing folder counts as made
    EXPECT_EQ(file_make_dir("rel\\"), 1);
    EXPECT_TRUE(fs::is_directory(root_ + "rel"));
    EXPECT_EQ(file_make_dir(root_ + "missing/parent/child"), 0);
    spit(root_ + "plain", "x");
    EXPECT_EQ(file_make_dir(root_ + "plain"), 0);
}

// ---------------------------------------------------------------------------
// Copy, move, backup, delete

TEST_F(SettingsFiles, CopyResults)
{
    std::string big;
    // The bytes vary, for example i = 1 gives 7919 & 0xff = 239, so a copy that lost or reordered
    // data would not match. At 30,000 bytes the file is well past a few bytes.
    for (int i = 0; i < 30000; ++i)
        big += static_cast<char>((i * 7919) & 0xff);
    spit(root_ + "src.bin", big);
    spit(root_ + "existing.bin", "old");
    fs::create_directories(root_ + "folder");

    // The return codes seen here are 1 for an unusable source (missing or a folder), 2 for a
    // target refused under flag 1, 3 for a target that cannot be written or for flag 0, and 0 for
    // success. Flag 2 replaces and flag 4 appends.
    EXPECT_EQ(file_copy(root_ + "missing", root_ + "t1", 1), 1);
    EXPECT_EQ(file_copy(root_ + "folder", root_ + "t1", 1), 1);
    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "existing.bin", 1), 2);
    EXPECT_EQ(slurp(root_ + "existing.bin"), "old");
    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "t1", 0), 3);
    EXPECT_FALSE(fs::exists(root_ + "t1"));
    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "folder", 2), 3);
    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "no/such/folder/t", 1), 3);
    // Copying a file onto itself with replace reports success and leaves the content whole.
    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "src.bin", 2), 0);  // same file
    EXPECT_EQ(slurp(root_ + "src.bin"), big);

    EXPECT_EQ(file_copy(root_ + "src.bin", root_ + "new.bin", 1), 0);
    EXPECT_EQ(slurp(root_ + "new.bin"), big);
    EXPECT_EQ(file_copy(root_ + "src.bin", "existing.bin", 2), 0);
    EXPECT_EQ(slurp(root_ + "existing.bin"), big);
    spit(root_ + "log.txt", "one\n");
    spit(root_ + "more.txt", "two\n");
    EXPECT_EQ(file_copy(root_ + "more.txt", root_ + "log.txt", 4), 0);
    EXPECT_EQ(slurp(root_ + "log.txt"), "one\ntwo\n");
    // Neither the replacing copy nor the appending copy leaves a kest temporary file behind.
    EXPECT_TRUE(temp_files_in(root_).empty());
}

TEST_F(SettingsFiles, CopyMakesAReadOnlyTargetWritable)
{
    spit(root_ + "src", "new");
    spit(root_ + "ro", "old");
    ::chmod((root_ + "ro").c_str(), 0444);
    // A copy that is refused (the target is there) or fails (no source)
    // leaves the target's read-only mark as it was.
    EXPECT_EQ(file_copy(root_ + "src", root_ + "ro", 1), 2);
    EXPECT_EQ(mode_of(root_ + "ro"), 0444u);
    EXPECT_EQ(file_copy(root_ + "missing", root_ + "ro", 2), 1);
    EXPECT_EQ(mode_of(root_ + "ro"), 0444u);
    EXPECT_EQ(slurp(root_ + "ro"), "old");
    EXPECT_EQ(file_copy(root_ + "src", root_ + "ro", 2), 0);
    EXPECT_EQ(slurp(root_ + "ro"), "new");
    EXPECT_TRUE(mode_of(root_ + "ro") & S_IWUSR);
}

TEST_F(SettingsFiles, MoveFlags)
{
    struct Case {
        const char* name;
        int flags;
        bool target_exists;
        int result;
        const char* target_after;
        bool source_after;
    };
    // Flags 1, 2 and 4 mean refuse, replace and append, as with file_copy. Appending to a missing
    // target creates it. Flag 0 fails with 1 here, where file_copy gives 3.
    const Case cases[] = {
        {"refuse existing", 1, true, 1, "target", true},
        {"move to new", 1, false, 0, "source", false},
        {"replace existing", 2, true, 0, "source", false},
        {"append", 4, true, 0, "targetsource", false},
        {"append to new", 4, false, 0, "source", false},
        {"no mode", 0, true, 1, "target", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = root_ + "s.txt", dst = root_ + "d.txt";
        // The source and target are rebuilt for each case, so the outcome of one case never feeds
        // the next.
        fs::remove(dst);
        spit(src, "source");
        if (c.target_exists)
            spit(dst, "target");
        EXPECT_EQ(file_move(src, dst, c.flags), c.result);
        EXPECT_EQ(slurp(dst), c.target_after);
        EXPECT_EQ(fs::exists(src), c.source_after);
        EXPECT_TRUE(temp_files_in(root_).empty());
    }
}

TEST_F(SettingsFiles, MoveReplacesInOneStep)
{
    // The replaced target is the source file itself (same inode): there is no
    // moment without a target.
    spit(root_ + "s", "new");
    spit(root_ + "d", "old");
    // inode_of comes from the test support code. After the move, the target has the source's
    // inode, so the file was renamed over the target and not copied into it.
    ino_t source_inode = inode_of(root_ + "s");
    EXPECT_EQ(file_move(root_ + "s", root_ + "d", 2), 0);
    EXPECT_EQ(inode_of(root_ + "d"), source_inode);
    // Same path: a rename onto itself, the file stays.
    EXPECT_EQ(file_move(root_ + "d", root_ + "./d", 1), 0);
    EXPECT_EQ(slurp(root_ + "d"), "new");
    EXPECT_EQ(file_move(root_ + "gone", root_ + "gone", 1), 1);
}

TEST_F(SettingsFiles, MoveAcrossFileSystems)
{
    struct stat a, b;
    // The test runs only when /dev/shm is writable and on a different device from the test folder,
    // since a rename(2) between file systems fails with EXDEV. A failed stat or access also skips
    // it.
    if (::stat("/dev/shm", &b) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(root_.c_str(), &a) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move from";
    std::string src = "/dev/shm/kest-move-test-" + std::to_string(::getpid());
    spit(src, "travelling");
    EXPECT_EQ(file_move(src, root_ + "arrived", 1), 0);
    EXPECT_EQ(slurp(root_ + "arrived"), "travelling");
    EXPECT_FALSE(fs::exists(src));
    ::unlink(src.c_str());
}

TEST_F(SettingsFiles, Backup)
{
    struct Case {
        const char* name;
        const char* backup;
    };
    // The text after the last dot becomes "bak", and a name without a dot gets ".bak" appended. A
    // lone leading dot is not taken as an extension, so ".hidden" gives ".hidden.bak". An older
    // backup is overwritten, and a missing file gives 0.
    const Case cases[] = {
        {"servers.ini", "servers.bak"},
        {"noext", "noext.bak"},
        {"two.dots.kst", "two.dots.bak"},
        {".hidden", ".hidden.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(root_ + c.name, std::string("content of ") + c.name);
        spit(root_ + c.backup, "older copy");
        EXPECT_EQ(file_backup(root_ + c.name), 1);
        EXPECT_EQ(slurp(root_ + c.backup), std::string("content of ") + c.name);
    }
    EXPECT_EQ(file_backup(root_ + "missing.ini"), 0);
}

TEST_F(SettingsFiles, TempNamesAndDeleteViaTemp)
{
    std::string a = file_temp_name();
    std::string b = file_temp_name();
    std::smatch ma, mb;
    std::regex form("kest([0-9]+)\\.tm_");
    ASSERT_TRUE(std::regex_match(a, ma, form));
    ASSERT_TRUE(std::regex_match(b, mb, form));
    // Two calls in a row differ by exactly one in the number, so each call advances a counter. For
    // example, kest12.tm_ is followed by kest13.tm_.
    EXPECT_EQ(std::stoul(mb[1]), std::stoul(ma[1]) + 1);

    spit(root_ + "victim", "x");
    // Here 0 is success and 1 is failure, the reverse of file_delete below. A folder is not
    // deleted, and it stays under its own name with no kest temporary left behind.
    EXPECT_EQ(file_delete_via_temp(root_ + "victim"), 0);
    EXPECT_FALSE(fs::exists(root_ + "victim"));
    EXPECT_EQ(file_delete_via_temp(root_ + "victim"), 1);
    fs::create_directories(root_ + "folder");
    EXPECT_EQ(file_delete_via_temp(root_ + "folder"), 1);
    EXPECT_TRUE(fs::is_directory(root_ + "folder"));  // renamed back
    EXPECT_TRUE(temp_files_in(root_).empty());
    spit(root_ + "mode0", "x");
    // Mode 0 deletes the file outright and returns 1. A missing file then gives 0, even with mode
    // 7.
    EXPECT_EQ(file_delete(root_ + "mode0", 0), 1);
    EXPECT_FALSE(fs::exists(root_ + "mode0"));
    EXPECT_EQ(file_delete(root_ + "mode0", 7), 0);
}

TEST_F(SettingsFiles, DeleteToTrash)
{
    spit(root_ + "old notes.txt", "keep me somewhere");
    EXPECT_EQ(file_delete(root_ + "old notes.txt", 1), 1);
    EXPECT_FALSE(fs::exists(root_ + "old notes.txt"));
    // XDG_DATA_HOME was set to root_ + "data", so the trash is here. The info file records the
    // path with the space written as %20, followed by the deletion date.
    std::string trash = root_ + "data/Trash/";
    EXPECT_EQ(slurp(trash + "files/old notes.txt"), "keep me somewhere");
    std::string info = slurp(trash + "info/old notes.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath="), std::string::npos);
    EXPECT_NE(info.find("old%20notes.txt\nDeletionDate="), std::string::npos);

    // A second file of the same name does not replace the first.
    spit(root_ + "old notes.txt", "second");
    // The second file of the same name arrives as "old notes.txt.2" and the first stays in place.
    EXPECT_EQ(file_delete(root_ + "old notes.txt", 2), 1);
    EXPECT_EQ(slurp(trash + "files/old notes.txt.2"), "second");

    spit(root_ + "kept.txt", "x");
    // A trash question answered 0 keeps the file, and the call reports 0.
    file_trash_confirm = [](const std::string&) { return 0; };
    EXPECT_EQ(file_delete(root_ + "kept.txt", 2), 0);
    EXPECT_TRUE(fs::exists(root_ + "kept.txt"));
}

// ---------------------------------------------------------------------------
// Listing, sizes

TEST_F(SettingsFiles, SizeAndDiskSpace)
{
    spit(root_ + "sized", std::string(12345, 'z'));
    // Starts at 1 so that the reset to 0 on the failed call below can be seen.
    std::uint64_t size = 1;
    EXPECT_EQ(file_size64(root_ + "sized", size), 1);
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(file_size64(root_ + "missing", size), 0);
    EXPECT_EQ(size, 0u);
    // Kind 1 gives the total and 0 the free space, so free can never exceed total. Kind 2 and a
    // missing folder both give 0.
    std::uint64_t total = file_disk_space(root_, 1);
    std::uint64_t free_bytes = file_disk_space(root_, 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_bytes, total);
    EXPECT_EQ(file_disk_space(root_, 2), 0u);
    EXPECT_EQ(file_disk_space(root_ + "missing/folder", 1), 0u);
}

// ---------------------------------------------------------------------------
// Safe save

TEST_F(SettingsFiles, SafeSaveModesAndBackup)
{
    // A relative name goes into the settings folder, and a new file gets mode 0600.
    EXPECT_EQ(file_safe_save("fresh.ini", "[a]\nk=v\n", 0), 1);
    EXPECT_EQ(slurp(root_ + "fresh.ini"), "[a]\nk=v\n");
    EXPECT_EQ(mode_of(root_ + "fresh.ini"), 0600u);

    spit(root_ + "shared.txt", "old");
    ::chmod((root_ + "shared.txt").c_str(), 0644);
    // Flag 1 keeps the old content in shared.bak, and the file's 0644 mode is carried over to the
    // new content.
    EXPECT_EQ(file_safe_save(root_ + "shared.txt", "new", 1), 1);
    EXPECT_EQ(slurp(root_ + "shared.txt"), "new");
    EXPECT_EQ(mode_of(root_ + "shared.txt"), 0644u);
    EXPECT_EQ(slurp(root_ + "shared.bak"), "old");

    // A link stays a link; the file it leads to gets the new content.
    fs::create_directories(root_ + "real");
    spit(root_ + "real/target.ini", "before");
    fs::create_symlink(root_ + "real/target.ini", root_ + "link.ini");
    EXPECT_EQ(file_safe_save(root_ + "link.ini", "after", 0), 1);
    EXPECT_TRUE(fs::is_symlink(root_ + "link.ini"));
    EXPECT_EQ(slurp(root_ + "real/target.ini"), "after");

    // A missing folder, a reserved device name and a folder path with a trailing slash all fail.
    // No temporary is left in either the link's folder or its target's folder.
    EXPECT_EQ(file_safe_save(root_ + "no/such/folder/x.ini", "x", 0), 0);
    EXPECT_EQ(file_safe_save(root_ + "con.ini", "x", 0), 0);
    EXPECT_EQ(file_safe_save(root_ + "folder/", "x", 0), 0);
    EXPECT_TRUE(temp_files_in(root_).empty());
    EXPECT_TRUE(temp_files_in(root_ + "real").empty());
}

TEST_F(SettingsFiles, SafeSaveSkipsLeftoverTemporaryNames)
{
    // Temporary files left by an earlier crash are never overwritten or used:
    // the names the counter hands out next already exist.
    std::smatch m;
    // Uses up one number from the counter; the next five numbers are made into files that exist
    // before the save runs. For example, probe kest12.tm_ gives leftovers kest13 to kest17.
    std::string probe = file_temp_name();
    ASSERT_TRUE(std::regex_match(probe, m, std::regex("kest([0-9]+)\\.tm_")));
    unsigned long next = std::stoul(m[1]) + 1;
    std::vector<std::string> leftovers;
    for (unsigned long i = next; i < next + 5; ++i) {
        std::string name = root_ + "kest" + std::to_string(i) + ".tm_";
        spit(name, "leftover");
        leftovers.push_back(name);
    }
    EXPECT_EQ(file_safe_save(root_ + "x.ini", "content", 0), 1);
    EXPECT_EQ(slurp(root_ + "x.ini"), "content");
    // The save succeeded and every leftover still holds "leftover", so none was reused or
    // overwritten.
    for (const std::string& name : leftovers)
        EXPECT_EQ(slurp(name), "leftover");
}

TEST_F(SettingsFiles, CrashBeforeRenameLeavesTheOldFileWhole)
{
    const std::string target = root_ + "kest.ini";
    const std::string old_content = "[options]\nn0=1,2,3\n";
    spit(target, old_content);

    // A real crash: the child dies between writing the temporary file and the
    // rename.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook ends the child with status 0 the moment the replace step is reached, so a
        // status of 1 means the save returned without reaching it. _exit skips the atexit handlers
        // and stdio flushing that the child shares with the test runner.
        file_replace_hook = [](const std::string&, const std::string&) -> int { ::_exit(0); };
        file_safe_save(target, "[options]\nn0=9,9,9\n", 0);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not reach the rename";
    // The target still holds the old content, and exactly one temporary holds the unfinished new
    // content.
    EXPECT_EQ(slurp(target), old_content);
    std::vector<std::string> temps = temp_files_in(root_);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(slurp(temps[0]), "[options]\nn0=9,9,9\n");

    // The same stop inside this process reports failure and changes nothing.
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(file_safe_save(target, "other", 0), 0);
    EXPECT_EQ(slurp(target), old_content);
    file_replace_hook = nullptr;
    EXPECT_EQ(file_safe_save(target, "finally", 0), 1);
    EXPECT_EQ(slurp(target), "finally");
}

TEST_F(SettingsFiles, ReadAll)
{
    // The content has an embedded NUL byte, which must come back whole, so the byte count is given
    // explicitly.
    spit(root_ + "bin", std::string("a\0b", 3));
    std::string out;
    EXPECT_EQ(file_read_all(root_ + "bin", out, 100), 1);
    EXPECT_EQ(out, std::string("a\0b", 3));
    EXPECT_EQ(file_read_all(root_ + "missing", out, 100), 0);
    // A 3-byte file over a 2-byte limit gives -1 and an empty output. A folder gives -1 as well,
    // while a missing file gives 0.
    EXPECT_EQ(file_read_all(root_ + "bin", out, 2), -1);  // over the limit
    EXPECT_TRUE(out.empty());
    fs::create_directories(root_ + "dir");
    EXPECT_EQ(file_read_all(root_ + "dir", out, 100), -1);
}


}  // namespace

// The start-up sweep: only old, unlocked regular files of our own temporary
// naming go; the one a running save holds, a young one, other names, folders
// and links stay. A second sweep finds nothing more.
TEST_F(SettingsFiles, StaleTemporariesAreSweptAndNothingElse)
{
    const std::string dir = root_ + "sweep/";
    fs::create_directories(dir);
    spit(root_ + "elsewhere.txt", "kept");
    struct Case {
        const char* name;
        // Ages are measured against the maximum age of 30 passed to the sweep: 31 seconds is
        // removed and 0 stays. Only a plain file named "kest", digits, ".tm_" that is old and not
        // locked goes, so 2 of the 10 cases.
        int age;          // seconds since its last write
        bool locked;      // a save holds it
        char kind;        // 'f' file, 'd' folder, 'l' link to elsewhere.txt
        bool removed;
    } cases[] = {
        {"kest3.tm_", 3600, false, 'f', true},
        {"kest0.tm_", 31, false, 'f', true},
        {"kest4.tm_", 0, false, 'f', false},
        {"kest5.tm_", 3600, true, 'f', false},
        {"kest6.tm_", 3600, false, 'd', false},
        {"kest7.tm_", 3600, false, 'l', false},
        {"kest.tm_", 3600, false, 'f', false},
        {"kestx1.tm_", 3600, false, 'f', false},
        {"kest1.tm_.ini", 3600, false, 'f', false},
        {"other1.tm_", 3600, false, 'f', false},
    };
    std::vector<int> locks;
    for (const Case& c : cases) {
        std::string path = dir + c.name;
        if (c.kind == 'd')
            fs::create_directories(path);
        else if (c.kind == 'l')
            fs::create_symlink(root_ + "elsewhere.txt", path);
        else
            spit(path, "partial");
        if (c.locked) {
            // flock takes an exclusive lock even on a read-only descriptor. The lock is held until
            // the descriptor is closed below.
            int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            locks.push_back(fd);
        }
        // utimes follows links, so setting times on the link would change elsewhere.txt instead.
        // Both the access and modification times are set to now minus the age.
        if (c.kind != 'l') {
            struct timeval tv[2] = {};
            tv[0].tv_sec = tv[1].tv_sec = std::time(nullptr) - c.age;
            ASSERT_EQ(::utimes(path.c_str(), tv), 0);
        }
    }
    int expected = 0;
    for (const Case& c : cases)
        expected += c.removed ? 1 : 0;
    EXPECT_EQ(file_remove_stale_temps(dir, 30), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink_status checks the link itself, not elsewhere.txt, which must keep its content.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir + c.name)), !c.removed);
    }
    EXPECT_EQ(slurp(root_ + "elsewhere.txt"), "kept");
    EXPECT_EQ(file_remove_stale_temps(dir, 30), 0);
    // The save lets go: its file is swept like any other.
    for (int fd : locks)
        ::close(fd);
    // Once the lock is released, the locked file, which is 3,600 seconds old, is the only one left
    // to sweep.
    EXPECT_EQ(file_remove_stale_temps(dir, 30), static_cast<int>(locks.size()));
    EXPECT_FALSE(fs::exists(dir + "kest5.tm_"));
}

// A save killed after writing leaves its temporary file, unlocked once the
// process is gone; the sweep takes it and the saved file is untouched.
TEST_F(SettingsFiles, SweepTakesTheTemporaryOfAKilledSave)
{
    const std::string target = root_ + "killed.ini";
    spit(target, "old");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        file_replace_hook = [](const std::string&, const std::string&) -> int { ::_exit(0); };
        file_safe_save(target, "new", 0);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The killed child left exactly one temporary, written just now.
    std::vector<std::string> temps = temp_files_in(root_);
    ASSERT_EQ(temps.size(), 1u);
    // Young, it may be a save on its way: it stays until it is old enough.
    EXPECT_EQ(file_remove_stale_temps(root_, 30), 0);
    EXPECT_EQ(file_remove_stale_temps(root_, 0), 1);
    EXPECT_TRUE(temp_files_in(root_).empty());
    EXPECT_EQ(slurp(target), "old");
    // No age asked: taken even when the file's time runs ahead of the
    // clock (the file system's stamp may be a second past time()).
    spit(root_ + "kest77.tm_", "ahead");
    // Five seconds in the future: an age limit of 30 keeps the file, and 0 takes it in spite of
    // the negative age.
    const struct timeval ahead[2] = {{std::time(nullptr) + 5, 0}, {std::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimes((root_ + "kest77.tm_").c_str(), ahead), 0);
    EXPECT_EQ(file_remove_stale_temps(root_, 30), 0);
    EXPECT_EQ(file_remove_stale_temps(root_, 0), 1);
    EXPECT_TRUE(temp_files_in(root_).empty());
}
