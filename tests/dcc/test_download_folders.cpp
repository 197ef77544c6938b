// Download folders: loading and repairing the file-type rules, saving them,
// and the local names of received files (never outside the receive folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/file_type_rules.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "dcc/dcc_dialogs_trusted.h"
#include "dcc/download_folders.h"
#include "dcc/file_types.h"
#include "script/events/remote_files.h"
#include "support/test_support.h"

namespace {

// A missing key reads back as the empty default, which the tests compare against to show that a
// key was removed.
std::string key(const char* section, const char* name)
{
    std::string out;
    ini_read(section, name, "", out, 4200, main_ini_path);
    return out;
}

// Each test gets its own temporary settings folder; main_settings is global, so TearDown clears
// the sound folders that FreshListGetsSoundRules sets, keeping them from reaching later tests.
class DownloadFoldersTest : public ::testing::Test {
protected:
    TempSettingsDir dir{"kest_dccfolders"};
    void SetUp() override { ASSERT_TRUE(dir.made()); }
    void TearDown() override
    {
        main_settings.waves_dir.clear();
        main_settings.midis_dir.clear();
        main_settings.mp3s_dir.clear();
        main_settings.wmas_dir.clear();
        main_settings.oggs_dir.clear();
    }
    // Creates the folder if it is absent (repeated calls are harmless) and returns it with a
    // trailing slash, the form in which dcc_folder_for_file hands folders back.
    std::string folder(const std::string& name)
    {
        std::filesystem::create_directories(dir.path() + name);
        return dir.path() + name + "/";
    }
};

TEST_F(DownloadFoldersTest, FreshSettingsGetADownloadFolderAsTheDefaultRule)
{
    // The load returns the number of rules it keeps: here only the default rule. Its folder is
    // stored relative to the settings folder ("downloads/"), while the lookup gives the full path.
    EXPECT_EQ(dcc_ext_rules_load(), 1);
    EXPECT_EQ(key("extensions", "n0"), "defaultEXTDIR:downloads/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "downloads"));
    std::string out;
    dcc_folder_for_file("a.txt", out, 0, nullptr);
    EXPECT_EQ(out, dir.path() + "downloads/");
    // A second load finds everything in place and changes nothing.
    const std::string before = slurp(main_ini_path);
    EXPECT_EQ(dcc_ext_rules_load(), 1);
    // Comparing the whole ini file byte for byte shows that the second load wrote nothing.
    EXPECT_EQ(slurp(main_ini_path), before);
}

TEST_F(DownloadFoldersTest, DefaultFolderRepairTable)
{
    // Repairs: a rule that points at the settings folder itself is moved to "downloads/", or to
    // "download/" when that folder already exists; a deleted folder is replaced but its EXTAPP
    // part is kept; a folder that still exists stays as it is.
    struct Case {
        const char* name;
        std::string n0;                 // stored default rule
        bool make_download;             // a "download" folder exists beforehand
        std::string expect_n0;
    } cases[] = {
        {"settings folder itself", "defaultEXTDIR:" + dir.path(), false, "defaultEXTDIR:downloads/"},
        {"settings folder, download exists", "defaultEXTDIR:", true, "defaultEXTDIR:download/"},
        {"deleted folder keeps program", "defaultEXTDIR:gone/EXTAPP:/bin/true", false,
         "defaultEXTDIR:downloads/EXTAPP:/bin/true"},
        {"existing folder kept", "defaultEXTDIR:" + folder("keep"), false, "defaultEXTDIR:keep/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both candidate folders are removed first so that each case starts without them;
        // otherwise a folder made by an earlier case would change which name the repair picks.
        std::filesystem::remove_all(dir.path() + "download");
        std::filesystem::remove_all(dir.path() + "downloads");
        if (c.make_download)
            folder("download");
        // A null name clears the whole section, so no n1.. keys remain from earlier cases.
        ini_write("extensions", nullptr, nullptr, main_ini_path);
        ini_write("extensions", "n0", c.n0.c_str(), main_ini_path);
        dcc_ext_rules_load();
        // What load wrote back, or (for a kept folder) what was there.
        std::string n0 = key("extensions", "n0");
        // A kept folder is still stored as an absolute path; its folder part (part 1) is turned
        // into a settings-relative path so that every case compares in one form.
        if (n0.rfind("defaultEXTDIR:/", 0) == 0)
            n0 = "defaultEXTDIR:" + file_relative_to_settings_dir(dcc_ext_rule_part(n0, 1));
        EXPECT_EQ(n0, c.expect_n0);
    }
}

TEST_F(DownloadFoldersTest, OldGetdirBecomesTheDefaultRuleAndIsDeleted)
{
    const std::string old = folder("old");
    // An old single receive folder, stored under dirs/getdir, becomes the default rule, and the
    // key is deleted so the move happens only once.
    ini_write("dirs", "getdir", old.c_str(), main_ini_path);
    dcc_ext_rules_load();
    EXPECT_EQ(key("dirs", "getdir"), "");
    std::string out;
    dcc_folder_for_file("x.bin", out, 0, nullptr);
    EXPECT_EQ(out, old);
}

TEST_F(DownloadFoldersTest, RulesWithoutAFolderAreDroppedAndALaterDefaultIsDropped)
{
    const std::string pics = folder("pics");
    ini_write("extensions", "n0", ("*.jpg,*.gifEXTDIR:" + pics).c_str(), main_ini_path);
    ini_write("extensions", "n1", "junk without a folder", main_ini_path);
    ini_write("extensions", "n2", ("defaultEXTDIR:" + folder("dl")).c_str(), main_ini_path);
    ini_write("extensions", "n3", ("DEFAULTEXTDIR:" + folder("second")).c_str(), main_ini_path);
    ini_write("extensions", "n4", ("*.txt extra wordsEXTDIR:" + folder("texts")).c_str(), main_ini_path);
    // Three rules survive: the junk line n1 has no folder, and n3 is a second default (the word is
    // matched without case), so both are dropped.
    EXPECT_EQ(dcc_ext_rules_load(), 3);
    // Nothing was missing, so nothing was rewritten: repair what we read and
    // save it as the options page would.
    std::vector<std::string> rules = file_type_rules_read();
    ASSERT_EQ(rules.size(), 4u);
    // The read result is reordered so that the dl default comes first, then the pics rule, then
    // the text rule; index 2 is left out.
    std::vector<std::string> kept = {rules[1], rules[0], rules[3]};
    // A folderless entry is inserted to show that save drops it too. The empty n3 and n4
    // afterwards show that save clears keys beyond the rules it writes, and that the extra words
    // after the text mask are gone.
    kept.insert(kept.begin() + 1, "no folder here");
    ASSERT_EQ(dcc_ext_rules_save(kept), 1);
    EXPECT_EQ(key("extensions", "n0"), "defaultEXTDIR:dl/");
    EXPECT_EQ(key("extensions", "n1"), "*.jpg,*.gifEXTDIR:pics/");
    EXPECT_EQ(key("extensions", "n2"), "*.txtEXTDIR:texts/");
    EXPECT_EQ(key("extensions", "n3"), "");
    EXPECT_EQ(key("extensions", "n4"), "");
    std::string out;
    // Masks ignore case, so "a.JPG" matches "*.jpg".
    for (const char* name : {"a.JPG", "b.gif"}) {
        dcc_folder_for_file(name, out, 0, nullptr);
        EXPECT_EQ(out, pics) << name;
    }
}

// A received file goes to the folder of the first rule, in key order, whose
// masks name it (case ignored), wherever the default rule stands; the
// default takes the rest, and the files of a rule whose folder is gone.
TEST_F(DownloadFoldersTest, TheFirstMatchingRuleChoosesTheFolder)
{
    const std::string pics = folder("pics"), photos = folder("photos"), dl = folder("dl");
    const std::string gone = folder("gone"), songs = folder("şarkılar");
    ini_write("extensions", "n0", ("*.jpg,*.gifEXTDIR:" + pics).c_str(), main_ini_path);
    ini_write("extensions", "n1", ("*.jpg,*.pngEXTDIR:" + photos).c_str(), main_ini_path);
    ini_write("extensions", "n2", ("defaultEXTDIR:" + dl).c_str(), main_ini_path);
    ini_write("extensions", "n3", ("*.txtEXTDIR:" + gone).c_str(), main_ini_path);
    ini_write("extensions", "n4", ("*.şarkıEXTDIR:" + songs).c_str(), main_ini_path);
    // The folder of the txt rule is removed after the rule is written, so that rule points at a
    // missing folder.
    std::filesystem::remove_all(gone);
    // Traced: "e.png" skips n0 (no png mask) and takes n1; "f.jpeg" is not matched by "*.jpg";
    // "jpg" has no dot, so no mask names it; "h.txt" falls to the default because its folder is
    // gone; "türkü.şarkılar" does not match "*.şarkı", since the whole extension must match.
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {
        {"a.jpg", pics}, {"b.gif", pics}, {"c.JPG", pics}, {"d.Gif", pics}, {"e.png", photos},
        {"f.jpeg", dl},  {"g.bin", dl},   {"h.txt", dl},   {"jpg", dl},
        {"türkü.şarkı", songs}, {"TÜRKÜ.ŞARKI", songs}, {"türkü.şarkılar", dl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale value shows that a successful lookup overwrites out.
        std::string out = "stale";
        EXPECT_EQ(dcc_folder_for_file(c.name, out, 0, nullptr), 1);
        EXPECT_EQ(out, c.folder);
    }
    // The first rule's folder deleted: its files go to the default folder,
    // not to the next rule that names them.
    std::filesystem::remove_all(pics);
    std::string out;
    dcc_folder_for_file("a.jpg", out, 0, nullptr);
    EXPECT_EQ(out, dl);
    // Only the rule whose folder was deleted is affected; png files still go to photos.
    dcc_folder_for_file("e.png", out, 0, nullptr);
    EXPECT_EQ(out, photos);
}

TEST_F(DownloadFoldersTest, SaveKeepsProgramsCommandsAndOptionsInOrder)
{
    const std::vector<std::string> rules = {
        "defaultEXTDIR:" + folder("dl"),
        "*.mp3EXTDIR:" + folder("music") + "EXTAPP:/usr/bin/player EXTOPT:1",
        "*.logEXTDIR:" + folder("logs") + "EXTCOM:echo done",
    };
    ASSERT_EQ(dcc_ext_rules_save(rules), 1);
    // Save stores the folder relative to the settings folder and keeps the EXTAPP, EXTOPT and
    // EXTCOM tails, in that order, after it.
    EXPECT_EQ(key("extensions", "n1"), "*.mp3EXTDIR:music/EXTAPP:/usr/bin/player EXTOPT:1");
    EXPECT_EQ(key("extensions", "n2"), "*.logEXTDIR:logs/EXTCOM:echo done");
    std::string out;
    int options = -1;
    // With the third argument set to 1, out receives the rule's program rather than its folder,
    // and options receives the EXTOPT value. For the log rule, which has no EXTOPT, options is set
    // back to 0.
    dcc_folder_for_file("song.mp3", out, 1, &options);
    EXPECT_EQ(out, "/usr/bin/player ");
    EXPECT_EQ(options, 1);
    dcc_folder_for_file("a.log", out, 1, &options);
    EXPECT_EQ(out, "/echo done");
    EXPECT_EQ(options, 0);
}

TEST_F(DownloadFoldersTest, FreshListGetsSoundRules)
{
    struct Case {
        const char* name;
        bool same;
        std::vector<std::string> expect;
    } cases[] = {
        {"one folder for all", true, {"*.wav,*.mid,*.mp3,*.wma,*.oggEXTDIR:sounds/"}},
        {"one per type", false,
         {"*.wavEXTDIR:wav/", "*.midEXTDIR:mid/", "*.mp3EXTDIR:mp3/", "*.wmaEXTDIR:wma/", "*.oggEXTDIR:ogg/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini_write("extensions", nullptr, nullptr, main_ini_path);
        main_settings.waves_dir = folder(c.same ? "sounds" : "wav");
        main_settings.midis_dir = folder(c.same ? "sounds" : "mid");
        main_settings.mp3s_dir = folder(c.same ? "sounds" : "mp3");
        main_settings.wmas_dir = folder(c.same ? "sounds" : "wma");
        main_settings.oggs_dir = folder(c.same ? "sounds" : "ogg");
        EXPECT_EQ(dcc_ext_rules_load(), static_cast<int>(1 + c.expect.size()));
        for (std::size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(key("extensions", ("n" + std::to_string(i + 1)).c_str()), c.expect[i]);
    }
    // An existing list gets none.
    main_settings.waves_dir = folder("other");
    const std::string before = slurp(main_ini_path);
    dcc_ext_rules_load();
    EXPECT_EQ(slurp(main_ini_path), before);
}

// ---- Local names of received files ----

TEST_F(DownloadFoldersTest, OfferedNamesAreCleanedOrRefused)
{
    struct Case {
        std::string offered;
        int ok;
        std::string name;
    } cases[] = {
        {"report.pdf", 1, "report.pdf"},
        {"a", 1, "a"},
        {"../../etc/passwd", 1, "passwd"},
        {"..\\..\\boot.ini", 1, "boot.ini"},
        {"/abs/path/file.txt", 1, "file.txt"},
        {".bashrc", 1, "_bashrc"},
        {"  spaced.txt  ", 1, "spaced.txt"},
        {"tab\there\x01.txt", 1, "tab_here_.txt"},
        {"del\x7f.txt", 1, "del_.txt"},
        {"what?<>|.txt", 1, "what____.txt"},
        {"dir/", 0, ""},
        {"..", 0, ""},
        {".", 0, ""},
        {"foo/..", 0, ""},
        {"", 0, ""},
        {"   ", 0, ""},
        {"nul", 0, ""},
        {std::string(255, 'x'), 1, std::string(255, 'x')},
        {std::string(256, 'x'), 0, ""},
        {std::string(5000, 'y'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.substr(0, 40));
        std::string out = "stale";
        EXPECT_EQ(dcc_clean_file_name(c.offered, out), c.ok);
        EXPECT_EQ(out, c.name);
    }
}

TEST_F(DownloadFoldersTest, ReceivePathStaysDirectlyInsideTheFolder)
{
    const std::string dl = folder("dl");
    const std::string outside = folder("outside");
    // A link in the folder named like the offered file points out of it.
    ASSERT_EQ(::symlink((outside + "target").c_str(), (dl + "trap.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (dl + "sub").c_str()), 0);
    struct Case {
        const char* offered;
        int ok;
        const char* path;
    } cases[] = {
        {"file.txt", 1, "file.txt"},
        {"../file.txt", 1, "file.txt"},
        {"trap.txt", 0, ""},
        {"sub/x", 1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        std::string out;
        EXPECT_EQ(dcc_receive_path(dl, c.offered, out), c.ok);
        EXPECT_EQ(out, c.ok ? dl + c.path : std::string());
        if (c.ok) {
            EXPECT_TRUE(file_path_is_inside(out, dl));
        }
    }
    std::string out;
    EXPECT_EQ(dcc_receive_path("", "a.txt", out), 0);
    // An empty folder is refused; a folder given without its trailing slash gets one added before
    // the name is joined.
    EXPECT_EQ(dcc_receive_path(dl.substr(0, dl.size() - 1), "a.txt", out), 1) << "a folder without a slash";
    EXPECT_EQ(out, dl + "a.txt");
}

TEST_F(DownloadFoldersTest, NickFolders)
{
    struct Case {
        std::string nick;
        std::string sub;  // empty: the plain folder
    } cases[] = {
        {"Alice", "Alice/"},
        {"a.b", "a_b/"},
        {"x[]^_`{}()-y", "x[]^_`{}()-y/"},
        {"two words", "two/"},
        {"../up", "___up/"},
        {"", ""},
        {" lead", ""},
        {std::string(255, 'n'), std::string(255, 'n') + "/"},
        {std::string(256, 'n'), ""},
    };
    const std::string base = folder("base");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick.substr(0, 20));
        EXPECT_EQ(dcc_nick_folder(base, c.nick), base + c.sub);
    }
}

// ---- Dangerous types ----

TEST_F(DownloadFoldersTest, DangerousTypesFromTheFixedListAndTheFilter)
{
    // The user's filter is global, so it is saved, replaced by a test list, and restored at the
    // end. strlist_append returns the new head of the list.
    StringNode* saved = main_settings.dcc_ignore_types;
    main_settings.dcc_ignore_types = nullptr;
    main_settings.dcc_ignore_types = strlist_append(main_settings.dcc_ignore_types, "*.iso", 0);
    main_settings.dcc_ignore_types = strlist_append(main_settings.dcc_ignore_types, "*.şey", 0);
    struct Case {
        const char* name;
        int dangerous;
    } cases[] = {
        {"setup.exe", 1}, {"SETUP.EXE", 1}, {"page.html", 1}, {"page.htm", 1}, {"x.kst", 1},
        {"disk.iso", 1},   {"photo.jpg", 0}, {"exe", 0},       {"a.exe.txt", 0}, {"", 0},
        {"RESİM.ŞEY", 1}, {"resim.şey", 1}, {"resim.sey", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dcc_file_is_dangerous(c.name, std::string()), c.dangerous) << c.name;
    strlist_free(&main_settings.dcc_ignore_types);
    main_settings.dcc_ignore_types = saved;
    EXPECT_EQ(dcc_file_is_dangerous("disk.iso", std::string()), 0) << "only while the filter lists it";
}

TEST_F(DownloadFoldersTest, ScriptsLaunchersAndPackagesOfThisDesktopAreDangerousToo)
{
    StringNode* saved = main_settings.dcc_ignore_types;
    main_settings.dcc_ignore_types = nullptr;  // the fixed lists alone
    struct Case {
        const char* name;
        int dangerous;
    } cases[] = {
        {"kur.sh", 1},          {"KUR.SH", 1},           {"oyun.desktop", 1},     {"Oyun.Desktop", 1},
        {"setup.run", 1},       {"SETUP.RUN", 1},        {"app.AppImage", 1},     {"app.appimage", 1},
        {"APP.APPİMAGE", 1},    {"app.appımage", 1},     {"betik.py", 1},         {"BETİK.PY", 1},
        {"betik.pl", 1},        {"araç.jar", 1},         {"ARAÇ.JAR", 1},         {"paket.deb", 1},
        {"PAKET.DEB", 1},       {"paket.rpm", 1},        {"Paket.Rpm", 1},        {"çalıştır.ŞEY.sh", 1},
        {"setup.exe", 1},       {"SETUP.EXE", 1},        {"a.bat", 1},            {"a.com", 1},
        {"a.scr", 1},           {"a.lnk", 1},            {"page.html", 1},        {"notlar.txt", 0},
        {"resim.png", 0},       {"RESİM.PNG", 0},        {"kur.sh.txt", 0},       {"sh", 0},
        {"run", 0},             {"a.shx", 0},            {"a.pyc", 0},            {"paket.debx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dcc_file_is_dangerous(c.name, std::string()), c.dangerous) << c.name;
    main_settings.dcc_ignore_types = saved;
}

TEST_F(DownloadFoldersTest, AFileWithoutAnExtensionIsDangerousWhenItMayBeRun)
{
    namespace fs = std::filesystem;
    StringNode* saved = main_settings.dcc_ignore_types;
    main_settings.dcc_ignore_types = nullptr;
    const std::string base = folder("got");
    // Each file gets a shell script line and then the given permission bits; the second argument
    // to dcc_file_is_dangerous is the path whose bits are checked.
    auto make = [&](const std::string& name, fs::perms mode) {
        std::ofstream(base + name) << "#!/bin/sh\n";
        fs::permissions(base + name, mode);
    };
    using fs::perms;
    make("calistir", perms::owner_read | perms::owner_write | perms::owner_exec);
    make("grupça", perms::owner_read | perms::group_exec);
    make("herkes", perms::owner_read | perms::others_exec);
    make("düz", perms::owner_read | perms::owner_write);
    make("not.txt", perms::owner_read | perms::owner_exec);
    make(".gizli", perms::owner_read | perms::owner_exec);
    fs::create_directories(base + "klasör");
    struct Case {
        const char* name;
        int dangerous;
    } cases[] = {
        {"calistir", 1},  // the owner may run it
        {"grupça", 1},    // any of the three run bits counts
        {"herkes", 1},
        {".gizli", 1},    // a leading dot starts no extension
        {"düz", 0},       // no run bit
        {"not.txt", 0},   // a harmless extension opens in its viewer
        {"klasör", 0},    // a folder is not a program
        {"yok", 0},       // gone from the disk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dcc_file_is_dangerous(c.name, base + c.name), c.dangerous);
        // A second call with the same inputs must give the same answer.
        EXPECT_EQ(dcc_file_is_dangerous(c.name, base + c.name), c.dangerous) << "asked twice";
    }
    // Without a path, an extensionless name cannot be checked for run bits and counts as harmless.
    EXPECT_EQ(dcc_file_is_dangerous("calistir", std::string()), 0) << "no file to look at";
    main_settings.dcc_ignore_types = saved;
}

}  // namespace
