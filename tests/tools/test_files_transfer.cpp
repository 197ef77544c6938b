// The files and settings copier over real folders.
#include "tools/files_transfer.h"

#include "app/command_line.h"
#include "core/files.h"
#include "core/ini.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

namespace {

std::string state_of(const std::string& state)
{
    std::string v;
    ini_read("update", "state", "", v, 256, state);
    return v;
}

struct TransferFolders {
    TempDir dir{"kest_transfer"};
    std::string store, data, state;
    TransferFolders()
    {
        store = dir.path + "store/";
        data = dir.path + "data/";
        state = dir.path + "update.ini";
        file_make_dir(store);
        file_make_dir(store + "logs");
        file_make_dir(store + "logs/old");
        spit(store + "kest.ini", "[kest]\nuser=me\n");
        spit(store + "logs/#chan.log", "a line\n");
        spit(store + "logs/old/x.log", "older\n");
        spit(store + ".hidden", "secret");
        spit(store + "kest.exe", "program");
        spit(store + "readme.txt", "read me");
    }
    void write_state(const std::string& save)
    {
        ini_write("update", "state", "started", state);
        ini_write("update", "store", store.c_str(), state);
        ini_write("update", "data", data.c_str(), state);
        ini_write("update", "save", save.c_str(), state);
    }
};

TEST(FilesTransfer, MovesTheUserFilesAndLeavesTheProgramFiles)
{
    TransferFolders f;
    ASSERT_TRUE(f.dir.made());
    f.write_state("0");
    EXPECT_EQ(files_transfer_copy(f.state), 1);
    EXPECT_EQ(state_of(f.state), "finished");
    EXPECT_EQ(slurp(f.data + "kest.ini"), "[kest]\nuser=me\n");
    EXPECT_EQ(slurp(f.data + "logs/#chan.log"), "a line\n");
    EXPECT_EQ(slurp(f.data + "logs/old/x.log"), "older\n");
    EXPECT_FALSE(file_exists(f.data + "kest.exe", 1));
    EXPECT_FALSE(file_exists(f.data + "readme.txt", 1));
    EXPECT_FALSE(file_exists(f.data + ".hidden", 1));
    EXPECT_TRUE(file_exists(f.store + "kest.exe", 1));
    EXPECT_FALSE(file_exists(f.store + "logs", 2)) << "emptied folders are removed";
    EXPECT_FALSE(file_exists(f.store + "kest.ini", 1));
}

std::string link_text(const std::string& path)
{
    char buf[1024];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

bool is_link(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A settings folder as users keep it: Turkish names with blanks, folders
// nested deeper than one level, a read-only file, links (one leading out of
// the folder) and a hidden file below the root.
TEST(FilesTransfer, DeepFoldersLinksAndHiddenNamesMoveWholeAndTwice)
{
    for (const char* save : {"0", "1"}) {
        SCOPED_TRACE(std::string("save ") + save);
        TransferFolders f;
        ASSERT_TRUE(f.dir.made());
        const std::string deep = "çalışma alanı/iç içe/derin/";
        file_make_dir(f.store + "çalışma alanı");
        file_make_dir(f.store + "çalışma alanı/iç içe");
        file_make_dir(f.store + deep);
        spit(f.store + deep + "b.txt", "yeni");
        spit(f.store + deep + "kilitli.txt", "salt okunur");
        ::chmod((f.store + deep + "kilitli.txt").c_str(), 0444);
        spit(f.store + "logs/.keep", "");
        ASSERT_EQ(::symlink("logs", (f.store + "günlük bağı").c_str()), 0);
        ASSERT_EQ(::symlink("/etc", (f.store + "logs/dış bağ").c_str()), 0);
        // The target already holds the deep file (nothing one level up).
        file_make_dir(f.data);
        file_make_dir(f.data + "çalışma alanı");
        file_make_dir(f.data + "çalışma alanı/iç içe");
        file_make_dir(f.data + deep);
        spit(f.data + deep + "b.txt", "eski");
        f.write_state(save);

        EXPECT_EQ(files_transfer_copy(f.state), 1);
        EXPECT_EQ(state_of(f.state), "finished");
        EXPECT_EQ(slurp(f.data + deep + "b.txt"), "yeni");
        EXPECT_EQ(slurp(f.data + deep + "kilitli.txt"), "salt okunur");
        EXPECT_EQ(slurp(f.data + "logs/#chan.log"), "a line\n");
        if (std::string(save) == "1") {
            EXPECT_EQ(slurp(f.data + "backup/vista/" + deep + "b.txt"), "eski");
        }
        // Links move as links: never followed, never copied through.
        EXPECT_TRUE(is_link(f.data + "günlük bağı"));
        EXPECT_EQ(link_text(f.data + "günlük bağı"), "logs");
        EXPECT_TRUE(is_link(f.data + "logs/dış bağ"));
        EXPECT_EQ(link_text(f.data + "logs/dış bağ"), "/etc");
        EXPECT_FALSE(is_link(f.store + "günlük bağı"));
        // The hidden name stays behind, in the folder that keeps it.
        EXPECT_TRUE(file_exists(f.store + "logs/.keep", 1));
        EXPECT_FALSE(file_exists(f.data + "logs/.keep", 1));
        EXPECT_FALSE(file_exists(f.store + "logs/#chan.log", 1));
        EXPECT_FALSE(file_exists(f.store + "çalışma alanı", 2));

        // The same move again: nothing left to move, nothing lost or doubled.
        f.write_state(save);
        EXPECT_EQ(files_transfer_copy(f.state), 1);
        EXPECT_EQ(state_of(f.state), "finished");
        EXPECT_EQ(slurp(f.data + deep + "b.txt"), "yeni");
        EXPECT_EQ(slurp(f.data + "logs/#chan.log"), "a line\n");
        EXPECT_EQ(link_text(f.data + "logs/dış bağ"), "/etc");
        EXPECT_FALSE(file_exists(f.data + "backup/vista/kest.ini", 1) && std::string(save) == "0");
    }
}

// A target inside the store (or the store itself) would make the walk move
// the store into itself, folder in folder, until paths grow too long: the
// files end up buried thousands of characters deep. Such a move is refused
// before anything moves.
TEST(FilesTransfer, ATargetInsideTheStoreIsRefusedUntouched)
{
    const struct {
        const char* name;
        const char* data;  // under the store folder ("" is the store itself)
        bool through_dots;
    } cases[] = {
        {"inside", "yeni/", false},
        {"deeper", "çalışma alanı/yeni/", false},
        {"the store itself", "", false},
        {"inside, spelled with ..", "yeni/", true},
        {"inside, folders that are not there yet", "yeni/iç/dış/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferFolders f;
        ASSERT_TRUE(f.dir.made());
        f.data = c.through_dots ? f.dir.path + "logs_yok/../store/" + c.data : f.store + c.data;
        file_make_dir(f.dir.path + "logs_yok");
        f.write_state("0");
        EXPECT_EQ(files_transfer_copy(f.state), 0);
        EXPECT_EQ(state_of(f.state), "failed");
        EXPECT_EQ(slurp(f.store + "kest.ini"), "[kest]\nuser=me\n");
        EXPECT_EQ(slurp(f.store + "logs/old/x.log"), "older\n");
        EXPECT_FALSE(file_exists(f.store + "yeni", 2)) << "the refused target is not left behind";
    }
}

TEST(FilesTransfer, BackupKeepsWhatWouldBeReplaced)
{
    TransferFolders f;
    ASSERT_TRUE(f.dir.made());
    file_make_dir(f.data);
    file_make_dir(f.data + "logs");
    spit(f.data + "kest.ini", "[kest]\nuser=before\n");
    spit(f.data + "logs/#chan.log", "earlier line\n");
    f.write_state("1");
    EXPECT_EQ(files_transfer_copy(f.state), 1);
    EXPECT_EQ(slurp(f.data + "kest.ini"), "[kest]\nuser=me\n");
    EXPECT_EQ(slurp(f.data + "backup/vista/kest.ini"), "[kest]\nuser=before\n");
    EXPECT_EQ(slurp(f.data + "backup/vista/logs/#chan.log"), "earlier line\n");
    // Without save nothing is kept.
    TransferFolders g;
    file_make_dir(g.data);
    spit(g.data + "kest.ini", "old");
    g.write_state("0");
    EXPECT_EQ(files_transfer_copy(g.state), 1);
    EXPECT_FALSE(file_exists(g.data + "backup", 2));
}

// A move that stopped half-way (killed, or a store whose files could be
// copied but not removed) leaves the target holding the store's own copy,
// with the user's earlier file already kept in the backup. Running the move
// again must not put that copy into the backup over the earlier file.
TEST(FilesTransfer, AnotherRunKeepsTheBackupOfTheFirst)
{
    TransferFolders f;
    ASSERT_TRUE(f.dir.made());
    file_make_dir(f.data);
    file_make_dir(f.data + "backup");
    file_make_dir(f.data + "backup/vista");
    file_make_dir(f.data + "backup/vista/logs");
    spit(f.data + "backup/vista/kest.ini", "[kest]\nuser=before\n");
    spit(f.data + "backup/vista/logs/#chan.log", "earlier line\n");
    // The first run got as far as copying these two.
    spit(f.data + "kest.ini", "[kest]\nuser=me\n");
    file_make_dir(f.data + "logs");
    spit(f.data + "logs/#chan.log", "a line\n");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        f.write_state("1");
        EXPECT_EQ(files_transfer_copy(f.state), 1);
        EXPECT_EQ(state_of(f.state), "finished");
        EXPECT_EQ(slurp(f.data + "kest.ini"), "[kest]\nuser=me\n");
        EXPECT_EQ(slurp(f.data + "logs/#chan.log"), "a line\n");
        EXPECT_EQ(slurp(f.data + "backup/vista/kest.ini"), "[kest]\nuser=before\n");
        EXPECT_EQ(slurp(f.data + "backup/vista/logs/#chan.log"), "earlier line\n");
        EXPECT_FALSE(file_exists(f.store + "kest.ini", 1));
    }
}

TEST(FilesTransfer, MissingFieldsOrStoreFail)
{
    struct Case {
        const char* name;
        bool store, data, store_exists;
    } cases[] = {
        {"no store key", false, true, true},
        {"no data key", true, false, true},
        {"store missing", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("kest_transfer_bad");
        const std::string state = dir.path + "update.ini";
        const std::string store = dir.path + "store/";
        if (c.store_exists) {
            file_make_dir(store);
            spit(store + "kest.ini", "x");
        }
        ini_write("update", "state", "started", state);
        if (c.store)
            ini_write("update", "store", store.c_str(), state);
        if (c.data)
            ini_write("update", "data", (dir.path + "data/").c_str(), state);
        EXPECT_EQ(files_transfer_copy(state), 0);
        EXPECT_EQ(state_of(state), "failed");
        EXPECT_FALSE(file_exists(dir.path + "data/kest.ini", 1));
    }
}

// A move cut off while it copied a file leaves the part copy under a
// temporary name in the target; the next run takes it away, but never a
// temporary file another save may still be writing.
TEST(FilesTransfer, ARunAfterACutOffCopyRemovesThePartCopy)
{
    TransferFolders f;
    ASSERT_TRUE(f.dir.made());
    file_make_dir(f.data);
    file_make_dir(f.data + "logs");
    file_make_dir(f.data + "logs/old");
    const std::time_t now = std::time(nullptr);
    const struct {
        std::string path;
        std::time_t stamp;
        bool stays;
    } temps[] = {
        {f.data + "logs/kest3.tm_", now - 3600, false},
        {f.data + "logs/old/kest9.tm_", now - 3600, false},
        {f.data + "kest4.tm_", now + 3600, true},
    };
    for (const auto& t : temps) {
        spit(t.path, "part of a copy");
        const struct utimbuf stamp{t.stamp, t.stamp};
        ASSERT_EQ(::utime(t.path.c_str(), &stamp), 0);
    }
    f.write_state("0");
    EXPECT_EQ(files_transfer_copy(f.state), 1);
    EXPECT_EQ(slurp(f.data + "logs/#chan.log"), "a line\n");
    EXPECT_EQ(slurp(f.data + "logs/old/x.log"), "older\n");
    for (const auto& t : temps)
        EXPECT_EQ(file_exists(t.path, 1) != 0, t.stays) << t.path;
}

// A target whose folders are not there yet (a new settings folder under a
// configuration folder a fresh system has not made) is made whole.
TEST(FilesTransfer, ATargetUnderMissingFoldersIsMade)
{
    for (const char* save : {"0", "1"}) {
        SCOPED_TRACE(save);
        TransferFolders g;
        ASSERT_TRUE(g.dir.made());
        g.data = g.dir.path + "yeni/ayar klasörü/kest/";
        g.write_state(save);
        EXPECT_EQ(files_transfer_copy(g.state), 1);
        EXPECT_EQ(state_of(g.state), "finished");
        EXPECT_EQ(slurp(g.data + "kest.ini"), "[kest]\nuser=me\n");
        EXPECT_EQ(slurp(g.data + "logs/old/x.log"), "older\n");
    }
}

// A state file written by hand names its folders as a shell does: relative
// ones are the working folder's, not the program's.
TEST(FilesTransfer, RelativeFoldersAreTheWorkingFolders)
{
    TransferFolders f;
    ASSERT_TRUE(f.dir.made());
    SavedValues<std::string> dir_{settings_dir};
    settings_dir = f.dir.path + "program/";
    file_make_dir(settings_dir);
    ini_write("update", "state", "started", f.state);
    ini_write("update", "store", "store/", f.state);
    ini_write("update", "data", "yeni klasör", f.state);
    ini_write("update", "save", "0", f.state);
    char* was = ::getcwd(nullptr, 0);
    ASSERT_TRUE(was);
    ASSERT_EQ(::chdir(f.dir.path.c_str()), 0);
    EXPECT_EQ(files_transfer_copy(f.state), 1);
    EXPECT_EQ(::chdir(was), 0);
    std::free(was);
    EXPECT_EQ(state_of(f.state), "finished");
    EXPECT_EQ(slurp(f.dir.path + "yeni klasör/kest.ini"), "[kest]\nuser=me\n");
    EXPECT_EQ(slurp(f.dir.path + "yeni klasör/logs/old/x.log"), "older\n");
    EXPECT_FALSE(file_exists(f.store + "kest.ini", 1));
    EXPECT_FALSE(file_exists(settings_dir + "yeni klasör", 2)) << "nothing is made in the program's folder";
}

TEST(FilesTransfer, StartUpCheckRunsTheCopierOnlyForItsArgument)
{
    TransferFolders f;
    f.write_state("0");
    // A settings file whose name begins with "update", and one named after
    // the word: the program starts as usual and neither file is written.
    const std::string settings = f.dir.path + "s.ini";
    spit(settings, "[options]\nn0=1\n");
    const std::vector<std::string> saved = cmdline_args;
    struct Case {
        std::vector<std::string> args;
        int go_on;
    } cases[] = {
        {{}, 1},
        {{"-noconnect"}, 1},
        {{"update"}, 1},
        {{"updates.ini"}, 1},
        {{"update" + f.dir.path + "missing.ini"}, 1},
        {{"update" + settings}, 1},
        {{"update", settings}, 1},
        // The state file named as a shell user names it, from its folder.
        {{"update", "update.ini"}, 0},
        {{"updateupdate.ini"}, 0},
        {{"update" + f.state}, 0},
    };
    // A relative name is taken from the working folder: the test's own.
    // Start-up checks while the settings folder is still the program's.
    SavedValues<std::string> dir_{settings_dir};
    settings_dir = f.dir.path + "program/";
    char* was = ::getcwd(nullptr, 0);
    ASSERT_TRUE(was);
    ASSERT_EQ(::chdir(f.dir.path.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string() : c.args[0]);
        cmdline_args = c.args;
        EXPECT_EQ(files_transfer_check("/prog/kest"), c.go_on);
    }
    EXPECT_EQ(::chdir(was), 0);
    std::free(was);
    EXPECT_EQ(slurp(settings), "[options]\nn0=1\n");
    EXPECT_FALSE(file_exists(f.dir.path + "missing.ini", 1));
    EXPECT_EQ(state_of(f.state), "finished");
    EXPECT_TRUE(file_exists(f.data + "kest.ini", 1));
    // Run again with a separate argument: only the program's own files are
    // left in the store; nothing moves and what was moved stays.
    cmdline_args = {"update", f.state};
    EXPECT_EQ(files_transfer_check("/prog/kest"), 0);
    EXPECT_EQ(state_of(f.state), "finished");
    EXPECT_EQ(slurp(f.data + "kest.ini"), "[kest]\nuser=me\n");
    EXPECT_TRUE(file_exists(f.store + "kest.exe", 1));
    cmdline_args = saved;
}

}  // namespace
