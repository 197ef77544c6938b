// The main settings load and save on real files in a temporary settings
// folder: the first start, the rules of each section, the move of the user
// lists into "control.ini", the order of the other parts' loaders, and the
// savers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/connection.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const StringNode* head)
{
    std::vector<std::string> out;
    for (const StringNode* n = head; n; n = n->next)
        out.push_back(n->text);
    return out;
}

// Joins the texts in list order with "|" between them and none before the first. Nodes "*.a" and
// "*.b" give "*.a|*.b", and a null head gives "", so the text tests can compare a whole list as
// one string.
std::string joined(const StringNode* head)
{
    std::string out;
    for (const StringNode* n = head; n; n = n->next)
        out += (out.empty() ? "" : "|") + n->text;
    return out;
}

// The first connection as the load is given it (null: none is live).
Connection* g_first = nullptr;

// The names of the listeners called, in order.
std::vector<std::string> g_calls;

// Each test runs on a fresh temporary settings folder. The global settings are reset before and
// after the test. Every listener a test adds to the shared settings_loaded and settings_saving
// registries is dropped in TearDown, so no listener from one test is called in a later one.
class MainSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT_TRUE ends the test here when the folder could not be made, so no test body runs
        // without a settings folder.
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
        reset_state();
        // Listeners compare load.first against g_first to tell whether the load was given this
        // fixture's own connection.
        g_first = &first_;
        g_calls.clear();
    }

    void TearDown() override
    {
        // Every id kept by on_load and on_save is dropped from the registry it came from, before
        // the state is reset.
        for (int& id : load_listeners_)
            settings_loaded.drop(id);
        for (int& id : save_listeners_)
            settings_saving.drop(id);
        reset_state();
        // first_ is destroyed with the fixture, so the pointer is cleared rather than left
        // pointing at it.
        g_first = nullptr;
    }

    // A listener of the load at a step, dropped when the test ends.
    void on_load(int step, std::function<void(SettingsLoad&)> fn)
    {
        // The id that add returns is kept so TearDown can drop this listener.
        load_listeners_.push_back(settings_loaded.add(step, std::move(fn)));
    }

    // A listener that writes its name into g_calls.
    void record_load(int step, const std::string& name)
    {
        // The name is captured by value because the lambda is called during a later load, after
        // this call has returned.
        on_load(step, [name](SettingsLoad&) { g_calls.push_back(name); });
    }

    void on_save(int step, std::function<void()> fn)
    {
        // Kept for TearDown, as with the load listeners.
        save_listeners_.push_back(settings_saving.add(step, std::move(fn)));
    }

    static void reset_state()
    {
        // The lists are freed before main_settings is replaced with a default-built value. The
        // timestamp formats live outside main_settings, so they are reset on their own: the stamp
        // to "[HH:nn]", the default the first-start test expects, and the log stamp to empty.
        main_settings_free_lists();
        main_settings = MainSettings{};
        options_reset();
        time_stamp_format = "[HH:nn]";
        time_log_stamp_format.clear();
    }

    std::string read(const char* section, const char* key, const std::string& file = std::string())
    {
        std::string out;
        // An empty file argument means the main settings file. The default is "", so an absent key
        // and a key with an empty value both read back as "", and tests cannot tell the two apart.
        ini_read(section, key, "", out, 4200, file.empty() ? main_ini_path : file);
        return out;
    }

    // The section names of a file, in order.
    std::vector<std::string> sections(const std::string& file)
    {
        // Each line that starts with '[' is kept whole, brackets included, in file order. This
        // lets tests check which sections a file holds, such as "[op]" and "[protect]".
        std::vector<std::string> out;
        std::stringstream ss(slurp(file));
        std::string line;
        while (std::getline(ss, line))
            if (!line.empty() && line[0] == '[')
                out.push_back(line);
        return out;
    }

    void save_all()
    {
        // Writes the options, the text settings, the folders and the user lists. The argument 0
        // selects all four user lists, as UserListsSaveBySelection shows.
        ini_save_options();
        ini_save_text_settings();
        ini_save_dirs();
        ini_save_user_lists(0);
    }

    // root_ ends with a path separator: tests join it directly to names such as "logs/", and the
    // send folder with no setting equals root_ itself.
    TempSettingsDir temp_{"kest_mainsettings_"};
    std::string root_;
    // Its address stands for the first connection the load is given.
    Connection first_;
    std::vector<int> load_listeners_;
    std::vector<int> save_listeners_;
};

// ---------------------------------------------------------------------------
// The first start.

TEST_F(MainSettingsTest, FirstStartInAnEmptyFolderWritesTheDefaults)
{
    // A load in an empty folder returns 1. save_all then writes every section, so the file holds
    // all the defaults the checks below read.
    EXPECT_EQ(settings_load_all(g_first), 1);
    save_all();
    const std::string file = slurp(main_ini_path);

    // Whole option lines are matched, newline included, so a field added, lost or moved fails the
    // check.
    EXPECT_NE(file.find("n0=0,1,0,1,0,0,300,0,0,0,1,0,0,0,0,0,1,0,0,0,4096,0,1,0,1,1,1,1,0,50,1,0,0,1,0\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("n5=1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,0,1,0,300,30,10,0,1,29,0,0,1,8192,0,0,0,115,0,1,0,1\n"),
              std::string::npos);
    EXPECT_NE(file.find("n8=1,2,1,168,1,1,1,2,0,0,1,1,0,0,1,1,1,0,0,0,0,0,168,1,0\n"), std::string::npos);

    struct Key {
        const char* section;
        const char* key;
        std::string value;
    };
    // Each default is read back by section and key. An expected "" also passes when the key was
    // not written at all.
    const Key keys[] = {
        {"text", "defport", "6667"},
        {"text", "commandchar", "/"},
        {"text", "linesep", "-"},
        {"text", "timestamp", "[HH:nn]"},
        {"text", "logstamp", "[HH:nn]"},
        {"text", "accept", kDefaultDccAcceptTypes},
        {"text", "ignore", kDefaultDccIgnoreTypes},
        {"text", "quit", ""},
        {"files", "servers", "servers.ini"},
        {"files", "urls", "urls.ini"},
        {"files", "addrbk", "addrbk.ini"},
        {"files", "browser", ""},
        {"files", "trayicon", ""},
        {"dirs", "logdir", "logs/"},
        {"dirs", "waves", "sounds/"},
        {"dirs", "midis", "sounds/"},
        {"dirs", "oggs", "sounds/"},
        {"dirs", "senddir", ""},
        {"dirs", "chans", ""},
        {"about", "version", kProgramVersionText},
        {"kest", "host", ""},
    };
    for (const Key& k : keys)
        EXPECT_EQ(read(k.section, k.key), k.value) << k.section << "/" << k.key;

    // The first start makes the three default folders under the settings folder.
    for (const char* dir : {"logs", "sounds", "channels"})
        EXPECT_TRUE(fs::is_directory(root_ + dir)) << dir;
    // Empty user lists create no file.
    EXPECT_FALSE(fs::exists(root_ + "control.ini"));

    // Folder and file settings are held as whole paths under root_. With no setting, the send
    // folder is the settings folder itself, and the channel-folder file is the main settings file.
    EXPECT_EQ(main_settings.log_dir, root_ + "logs/");
    EXPECT_EQ(main_settings.chans_dir, root_ + "channels/");
    EXPECT_EQ(main_settings.send_dir, root_);
    EXPECT_EQ(main_settings.servers_file, root_ + "servers.ini");
    EXPECT_EQ(main_settings.chanfolder_file, main_ini_path);
    EXPECT_EQ(main_settings.trayicon_file, "");
    EXPECT_EQ(main_settings.finger_file, "");
    EXPECT_EQ(main_settings.fserve_home, "");
    // The default accept list has 12 patterns, the ones listed in the "accept default" case below,
    // and the ignore list has 16.
    EXPECT_EQ(strlist_count(main_settings.dcc_accept_types), 12);
    EXPECT_EQ(strlist_count(main_settings.dcc_ignore_types), 16);
    EXPECT_EQ(main_settings.warn_fserve, 1);
    EXPECT_EQ(main_settings.warn_dcc, 1);
    EXPECT_EQ(main_settings.warn_link, 1);
    EXPECT_EQ(main_settings.compact_mode, 0);
}

TEST_F(MainSettingsTest, SecondStartReadsWhatTheFirstWrote)
{
    // The first load and save build a settings file. After a reset, a second load and save of that
    // file must give it back byte for byte, so what is saved loads into the same values.
    settings_load_all(g_first);
    save_all();
    const std::string after_first = slurp(main_ini_path);
    reset_state();
    settings_load_all(g_first);
    save_all();
    EXPECT_EQ(slurp(main_ini_path), after_first);
}

// ---------------------------------------------------------------------------
// Section "text".

TEST_F(MainSettingsTest, TextSectionRules)
{
    struct Case {
        const char* name;
        const char* file;  // the "[text]" lines
        std::function<std::string()> got;
        std::string expected;
    };
    // Each getter reads the global at call time, after that case's load, not when the lambda is
    // made.
    auto port = [] { return main_settings.default_port; };
    auto sep = [] { return main_settings.line_separator; };
    auto stamp = [] { return time_stamp_format; };
    auto logstamp = [] { return time_log_stamp_format; };
    auto cmd = [] { return main_settings.command_char; };
    auto accept = [] { return joined(main_settings.dcc_accept_types); };
    auto ignore = [] { return joined(main_settings.dcc_ignore_types); };
    // The port falls back to "6667" when it is not a positive number, but "6667,7000" is kept as
    // written, since the port is held as text. The separator names "none" and "space" match in any
    // case. Runs of blanks in a stamp shrink to one, so "[HH    :  nn]" gives "[HH : nn]". With no
    // logstamp key, the log stamp takes the timestamp. A multi-byte letter as the command
    // character is refused and "/" stays. The accept list is split on commas, trimmed, and empty
    // items dropped: "*.a, *.b,,*.c " gives three entries.
    const Case cases[] = {
        {"port not a number", "defport=abc\n", port, "6667"},
        {"port zero", "defport=0\n", port, "6667"},
        {"port negative", "defport=-5\n", port, "6667"},
        {"port empty", "defport=\n", port, "6667"},
        {"port number", "defport=7000\n", port, "7000"},
        {"port list kept as text", "defport=6667,7000\n", port, "6667,7000"},
        {"separator absent", "", sep, "-"},
        {"separator none", "linesep=none\n", sep, ""},
        {"separator NONE", "linesep=NONE\n", sep, ""},
        {"separator space", "linesep=Space\n", sep, " "},
        {"separator text", "linesep=~*~\n", sep, "~*~"},
        {"timestamp empty", "timestamp=\n", stamp, "[HH:nn]"},
        {"timestamp blanks", "timestamp=[HH    :  nn]\n", stamp, "[HH : nn]"},
        {"logstamp follows timestamp", "timestamp=(HH  nn)\n", logstamp, "(HH nn)"},
        {"logstamp blanks", "logstamp=<HH   nn   ss>\n", logstamp, "<HH nn ss>"},
        {"command char absent", "", cmd, "/"},
        {"command char empty", "commandchar=\n", cmd, "/"},
        {"command char", "commandchar=!\n", cmd, "!"},
        {"command char a Turkish letter", "commandchar=ç\n", cmd, "/"},
        {"command char a capital Turkish letter", "commandchar=Ö\n", cmd, "/"},
        {"command char a letter of another lead byte", "commandchar=ş\n", cmd, "/"},
        {"accept list", "accept=*.a, *.b,,*.c \n", accept, "*.a|*.b|*.c"},
        {"accept default", "accept=\n", accept,
         "*.jpg|*.gif|*.png|*.bmp|*.txt|*.log|*.wav|*.mid|*.mp3|*.wma|*.ogg|*.zip"},
        {"ignore list", "ignore=*.exe\n", ignore, "*.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture and the file is rewritten each time, so the reset keeps a
        // value loaded in one case from showing in the next.
        reset_state();
            spit(main_ini_path, std::string("[text]\n") + c.file);
        settings_load_all(g_first);
        EXPECT_EQ(c.got(), c.expected);
    }
}

TEST_F(MainSettingsTest, TextSettingsRoundTrip)
{
    settings_load_all(g_first);
    // Only ini_save_text_settings runs below, so each field checked after the reload must be one
    // that it writes, non-ASCII text included.
    main_settings.default_port = "7000";
    main_settings.app_title = "Başlık";
    main_settings.command_char = "!";
    main_settings.quit_message = "güle güle";
    main_settings.finger_text = "finger me";
    main_settings.last_reset = "Mon Jan 1";
    time_stamp_format = "<HH:nn:ss>";
    time_log_stamp_format = "[dd HH]";
    // The default list is freed before a two-entry list built with strlist_append replaces it.
    strlist_free(&main_settings.dcc_accept_types);
    main_settings.dcc_accept_types = strlist_append(strlist_append(nullptr, "*.a", 0), "*.b", 0);
    ini_save_text_settings();

    reset_state();
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.default_port, "7000");
    EXPECT_EQ(main_settings.app_title, "Başlık");
    EXPECT_EQ(main_settings.command_char, "!");
    EXPECT_EQ(main_settings.quit_message, "güle güle");
    EXPECT_EQ(main_settings.finger_text, "finger me");
    EXPECT_EQ(main_settings.last_reset, "Mon Jan 1");
    EXPECT_EQ(time_stamp_format, "<HH:nn:ss>");
    EXPECT_EQ(time_log_stamp_format, "[dd HH]");
    EXPECT_EQ(joined(main_settings.dcc_accept_types), "*.a|*.b");
}

TEST_F(MainSettingsTest, SeparatorIsWrittenByName)
{
    struct Case {
        const char* separator;
        const char* stored;
        const char* loaded;
    };
    // Blanks alone are a blank line as one blank is, and come back as one:
    // the settings file keeps no blanks at the ends of a value.
    const Case cases[] = {{"", "none", ""},       {" ", "space", " "},     {"  ", "space", " "},
                          {" \t ", "space", " "}, {"=-=", "=-=", "=-="}, {"ş", "ş", "ş"}};
    // In round 0 the separator is set from the case. In round 1 it keeps what the load gave, so
    // the loaded value must save under the same name again. For example, "  " is stored as
    // "space", loads as " ", and " " is stored as "space" once more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        for (int round = 0; round < 2; ++round) {
            main_settings.line_separator = round ? main_settings.line_separator : c.separator;
            ini_save_text_settings();
            EXPECT_EQ(read("text", "linesep"), c.stored);
            settings_load_all(g_first);
            EXPECT_EQ(main_settings.line_separator, c.loaded);
        }
    }
}

TEST_F(MainSettingsTest, FileTypeListIsCutAfterTheEntryThatReaches1024)
{
    // The entries run from "*.e100" to "*.e399", each 6 characters.
    StringNode* list = nullptr;
    for (int i = 0; i < 300; ++i)
        list = strlist_append(list, "*.e" + std::to_string(100 + i), 0);  // 6 characters each
    main_settings.dcc_ignore_types = list;
    ini_save_text_settings();
    const std::string stored = read("text", "ignore");
    // 146 entries of 6 plus 145 commas make 1,021; the 147th brings 1,028.
    EXPECT_EQ(stored.size(), 1028u);
    // Entry 147 is "*.e" followed by 100+146, that is "*.e246". The entry that crosses 1,024 is
    // kept and every later one is dropped.
    EXPECT_EQ(stored.substr(stored.size() - 6), "*.e246");
}

// ---------------------------------------------------------------------------
// Files, folders, the file server.

TEST_F(MainSettingsTest, FolderRules)
{
    fs::create_directories(root_ + "mylogs");
    fs::create_directories(root_ + "snd");
    fs::create_directories(root_ + "in/coming");
    spit(main_ini_path,
         "[dirs]\n"
         "senddir=in\\coming\n"
         "pics=nosuchfolder\n"
         "logdir=mylogs\n"
         "waves=snd\n"
         "mp3s=" + root_ + "mylogs\n");
    settings_load_all(g_first);
    // The backslash in "in\coming" becomes "/", and relative folders are resolved against root_
    // with a trailing "/".
    EXPECT_EQ(main_settings.send_dir, root_ + "in/coming/");
    EXPECT_EQ(main_settings.pics_dir, root_);  // a folder that does not exist
    EXPECT_EQ(main_settings.log_dir, root_ + "mylogs/");
    EXPECT_EQ(main_settings.waves_dir, root_ + "snd/");
    // midis has no key in the file, so it takes the waves folder. mp3s is a whole path inside the
    // settings folder and is accepted as given.
    EXPECT_EQ(main_settings.midis_dir, root_ + "snd/");  // empty: the sound folder
    EXPECT_EQ(main_settings.mp3s_dir, root_ + "mylogs/");
    EXPECT_EQ(main_settings.chans_dir, root_ + "channels/");
    EXPECT_TRUE(fs::is_directory(root_ + "channels"));
    // Only missing default folders are made.
    EXPECT_FALSE(fs::exists(root_ + "logs"));
    EXPECT_FALSE(fs::exists(root_ + "sounds"));
    // The load writes the folders back relative to the settings folder.
    EXPECT_EQ(read("dirs", "senddir"), "in/coming/");
    EXPECT_EQ(read("dirs", "logdir"), "mylogs/");
    EXPECT_EQ(read("dirs", "midis"), "snd/");
    EXPECT_EQ(read("dirs", "pics"), "");
}

TEST_F(MainSettingsTest, MissingLogFolderSettingTakesTheLogsFolder)
{
    // waves is present but empty, and logdir is absent. Both take their defaults, and the log
    // folder is made.
    spit(main_ini_path, "[dirs]\nwaves=\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.log_dir, root_ + "logs/");
    EXPECT_TRUE(fs::is_directory(root_ + "logs"));
    EXPECT_EQ(main_settings.waves_dir, root_ + "sounds/");
    EXPECT_EQ(main_settings.oggs_dir, root_ + "sounds/");
}

// The default folders the settings name (as every start after the first
// writes them) are made again when they are gone: a log folder moved away
// or deleted left every window unable to log, start after start.
TEST_F(MainSettingsTest, DefaultFoldersNamedInTheSettingsAreMadeWhenGone)
{
    // Each of these lines names a default folder: with or without a trailing separator, and with
    // "\" in place of "/".
    const struct {
        const char* line;
        const char* folder;
    } cases[] = {
        {"logdir=logs/", "logs"},
        {"logdir=logs", "logs"},
        {"waves=sounds/", "sounds"},
        {"chans=channels\\", "channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // remove_all with an error_code reports, rather than throws, when a folder is already
        // gone.
        std::error_code ec;
        for (const char* dir : {"logs", "sounds", "channels"})
            fs::remove_all(root_ + dir, ec);
        spit(main_ini_path, std::string("[dirs]\n") + c.line + "\n");
        settings_load_all(g_first);
        EXPECT_TRUE(fs::is_directory(root_ + c.folder));
    }
    // The same name given as a whole path is the default folder too.
    std::error_code ec;
    // Removes only the log folder, so the check shows that the whole-path form alone brings it
    // back.
    fs::remove_all(root_ + "logs", ec);
    spit(main_ini_path, "[dirs]\nlogdir=" + root_ + "logs\n");
    settings_load_all(g_first);
    EXPECT_TRUE(fs::is_directory(root_ + "logs"));
    EXPECT_EQ(main_settings.log_dir, root_ + "logs/");
    // A folder of the user's own that is gone is not made.
    spit(main_ini_path, "[dirs]\nlogdir=arsiv\n");
    // "arsiv" is not a default folder name, so its absence is left as it is.
    settings_load_all(g_first);
    EXPECT_FALSE(fs::exists(root_ + "arsiv"));
}

TEST_F(MainSettingsTest, FileSettings)
{
    fs::create_directories(root_ + "lists");
    spit(root_ + "lists/my.ini", "");
    spit(root_ + "book.ini", "");
    spit(main_ini_path,
         "[files]\n"
         "servers=lists\\my.ini\n"
         "addrbk=/nowhere/book.ini\n"
         "urls=/nowhere/u.ini\n"
         "trayicon=icons/k.ico\n"
         "finger=finger.txt\n"
         "browser=/usr/bin/old\n");
    settings_load_all(g_first);
    // The relative path with a backslash resolves under root_ to an existing file.
    EXPECT_EQ(main_settings.servers_file, root_ + "lists/my.ini");
    // The given path does not exist, but a file of the same name does in the settings folder, so
    // that one is taken.
    EXPECT_EQ(main_settings.addrbk_file, root_ + "book.ini");  // same name in the settings folder
    EXPECT_EQ(main_settings.urls_file, root_ + "urls.ini");    // neither exists: the default
    // The tray icon and finger files are taken as given, resolved under root_, although neither
    // file exists.
    EXPECT_EQ(main_settings.trayicon_file, root_ + "icons/k.ico");
    EXPECT_EQ(main_settings.finger_file, root_ + "finger.txt");
    // The load deletes the old browser key.
    EXPECT_EQ(read("files", "browser"), "");

    ini_save_text_settings();
    // Saving writes the file settings back relative to the settings folder, with "/" as the
    // separator.
    EXPECT_EQ(read("files", "servers"), "lists/my.ini");
    EXPECT_EQ(read("files", "trayicon"), "icons/k.ico");
    EXPECT_EQ(read("files", "finger"), "finger.txt");
}

TEST_F(MainSettingsTest, BrowserIsLookedUpAfterTheOldKeyIsDeleted)
{
    spit(main_ini_path, "[files]\nbrowser=/usr/bin/old\n");
    main_settings.browser_path = "stale";
    // The listener records both the browser key and browser_path as they stand at this step.
    // "browser::" shows that the key is already deleted and that the "stale" path has been emptied
    // before the step runs.
    on_load(kLoadBrowser, [](SettingsLoad&) {
        std::string v;
        ini_read("files", "browser", "", v, 1074, main_ini_path);
        g_calls.push_back("browser:" + v + ":" + main_settings.browser_path);
        main_settings.browser_path = "/usr/bin/new";
    });
    settings_load_all(g_first);
    // The value the listener sets is the one left after the load ends.
    EXPECT_EQ(g_calls, std::vector<std::string>{"browser::"});
    EXPECT_EQ(main_settings.browser_path, "/usr/bin/new");
}

TEST_F(MainSettingsTest, UrlListTakesOnlyAddressEntries)
{
    // n1 has no address and is dropped. The kept entries stay whole, index prefix and title
    // included.
    spit(root_ + "urls.ini", "[urls]\nn0=0:Home URL:http://a.example\nn1=no address\nn2=1:Two URL:ftp://b\n");
    settings_load_all(g_first);
    EXPECT_EQ(texts(main_settings.url_list),
              (std::vector<std::string>{"0:Home URL:http://a.example", "1:Two URL:ftp://b"}));
}

TEST_F(MainSettingsTest, FileServerSettings)
{
    fs::create_directories(root_ + "share");
    // The home folder is resolved under root_ with a trailing "/". The welcome file is resolved
    // under root_ although it does not exist.
    spit(main_ini_path, "[fileserver]\nhomedir=share\nwelcome=welcome.txt\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.fserve_home, root_ + "share/");
    EXPECT_EQ(main_settings.fserve_welcome, root_ + "welcome.txt");
}

TEST_F(MainSettingsTest, FileServerWarningMovesToItsNewPlace)
{
    struct Case {
        const char* file;
        int flag;
        const char* stored;  // "warn"/"fserve" afterwards
    };
    // An old [fileserver] warning takes the place of [warn] fserve, which is then written as "off"
    // or "on" whatever the old value's case. The old value wins even when fserve is set: "yes"
    // over "off" stores "on". With no old key, fserve is read without case ("Off" clears the flag)
    // and left as written. Empty or absent fserve leaves the flag at 1.
    const Case cases[] = {
        {"[fileserver]\nwarning=off\n", 0, "off"},
        {"[fileserver]\nwarning=OFF\n[warn]\nfserve=on\n", 0, "off"},
        {"[fileserver]\nwarning=yes\n[warn]\nfserve=off\n", 1, "on"},
        {"[warn]\nfserve=Off\n", 0, "Off"},
        {"[warn]\nfserve=\n", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        spit(main_ini_path, c.file);
        settings_load_all(g_first);
        // No reset is made between cases, so the flag must be set by each load, from 0 back to 1
        // as well.
        EXPECT_EQ(main_settings.warn_fserve, c.flag);
        EXPECT_EQ(read("warn", "fserve"), c.stored);
        // The old key is gone after every load, whether or not it was there.
        EXPECT_EQ(read("fileserver", "warning"), "");
    }
}

TEST_F(MainSettingsTest, WarningFlagsAndWizardNumber)
{
    // "OFF" and "off" both clear a warning. The wizard value "12x" gives 12 from its leading
    // digits.
    spit(main_ini_path, "[warn]\ndcc=OFF\nlink=off\n[wizard]\nwarning=12x\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.warn_dcc, 0);
    EXPECT_EQ(main_settings.warn_link, 0);
    EXPECT_EQ(main_settings.wizard_warning, 12);
}

TEST_F(MainSettingsTest, OldLinkSectionIsDeletedOnlyWhenItNamesAProgram)
{
    // A [kestlink] section whose exe is not empty is deleted entirely, and the sections around it
    // are kept.
    spit(main_ini_path, "[kestlink]\nexe=link.exe\npath=c:\\x\n[keep]\na=1\n");
    settings_load_all(g_first);
    EXPECT_EQ(read("kestlink", "path"), "");
    EXPECT_EQ(read("keep", "a"), "1");

    // With an empty exe, the section stays.
    spit(main_ini_path, "[kestlink]\nexe=\npath=c:\\x\n");
    settings_load_all(g_first);
    EXPECT_EQ(read("kestlink", "path"), "c:\\x");
}

// ---------------------------------------------------------------------------
// The user lists.

TEST_F(MainSettingsTest, UserListsMoveToControlIni)
{
    // The main file holds three old lists. control.ini already holds the voice list, so the load
    // must combine lists from both files.
    spit(main_ini_path,
         "[kest]\nnick=n\n\n"
         "[ignore]\nn0=*!*@spam.example,all\nn1=bad!*@*\n\n"
         "[autoop]\nn0=*!*@friend,#chan\n\n"
         "[protect]\nn0=*!*@me\n\n"
         "[text]\nquit=bye\n");
    spit(root_ + "control.ini", "[voice]\nn0=*!*@voiced\n");
    settings_load_all(g_first);

    // Each list is loaded from where it was. The old "autoop" list becomes aop_list and is stored
    // in control.ini as "[op]".
    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@spam.example,all", "bad!*@*"}));
    EXPECT_EQ(texts(main_settings.aop_list), std::vector<std::string>{"*!*@friend,#chan"});
    EXPECT_EQ(texts(main_settings.avoice_list), std::vector<std::string>{"*!*@voiced"});
    EXPECT_EQ(texts(main_settings.protect_list), std::vector<std::string>{"*!*@me"});

    const std::vector<std::string> main_sections = sections(main_ini_path);
    for (const char* gone : {"[ignore]", "[autoop]", "[protect]"})
        EXPECT_EQ(std::find(main_sections.begin(), main_sections.end(), gone), main_sections.end()) << gone;
    EXPECT_EQ(read("kest", "nick"), "n");
    EXPECT_EQ(read("text", "quit"), "bye");

    // After the move, control.ini holds all four lists. The main file keeps its other sections but
    // not the old list sections.
    const std::string control = root_ + "control.ini";
    EXPECT_EQ(read("ignore", "n0", control), "*!*@spam.example,all");
    EXPECT_EQ(read("ignore", "n1", control), "bad!*@*");
    EXPECT_EQ(read("op", "n0", control), "*!*@friend,#chan");
    EXPECT_EQ(read("voice", "n0", control), "*!*@voiced");
    EXPECT_EQ(read("protect", "n0", control), "*!*@me");

    // A second start reads the same lists from control.ini alone.
    main_settings_free_lists();
    // Loading the user lists alone, with the old sections now gone from the main file, must read
    // them all from control.ini.
    ini_load_user_lists();
    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@spam.example,all", "bad!*@*"}));
    EXPECT_EQ(texts(main_settings.protect_list), std::vector<std::string>{"*!*@me"});
}

TEST_F(MainSettingsTest, OldUserListStaysWhenControlIniCannotBeWritten)
{
    // A folder at control.ini's path means the file cannot be written.
    fs::create_directories(root_ + "control.ini");  // a folder where the file should be
    spit(main_ini_path, "[ignore]\nn0=keep!*@*\n");
    // The list still loads from the main file, and the old section stays there, since it is
    // removed only when the move to control.ini takes place.
    ini_load_user_lists();
    EXPECT_EQ(texts(main_settings.ignore_list), std::vector<std::string>{"keep!*@*"});
    EXPECT_EQ(read("ignore", "n0"), "keep!*@*");
}

TEST_F(MainSettingsTest, UserListsSaveBySelection)
{
    main_settings.ignore_list = strlist_append(nullptr, "i!*@*", 0);
    main_settings.aop_list = strlist_append(nullptr, "o!*@*", 0);
    main_settings.avoice_list = strlist_append(nullptr, "v!*@*", 0);
    main_settings.protect_list = strlist_append(nullptr, "p!*@*", 0);
    const std::string control = root_ + "control.ini";

    // Bit 2 selects the op list and bit 8 the protect list. With only those set, control.ini holds
    // just those two sections, in that order.
    ini_save_user_lists(2 | 8);
    EXPECT_EQ(sections(control), (std::vector<std::string>{"[op]", "[protect]"}));
    // 0 writes all four. Only their presence and count are checked, not their order.
    ini_save_user_lists(0);
    const std::vector<std::string> all = sections(control);
    EXPECT_EQ(all.size(), 4u);
    for (const char* h : {"[ignore]", "[op]", "[voice]", "[protect]"})
        EXPECT_NE(std::find(all.begin(), all.end(), h), all.end()) << h;

    // An emptied list keeps its header with no entries.
    strlist_free(&main_settings.aop_list);
    // Saving only the op list rewrites it empty and leaves the voice section as it was.
    ini_save_user_lists(2);
    EXPECT_EQ(read("op", "n0", control), "");
    EXPECT_EQ(read("voice", "n0", control), "v!*@*");
}

// ---------------------------------------------------------------------------
// The other parts' loaders and the last steps.

TEST_F(MainSettingsTest, LoadersRunInTheirOrder)
{
    // The main file holds an option line and an old ignore list, so the listeners can see whether
    // the options and user lists have been read yet.
    spit(main_ini_path, "[options]\nn0=1\n[ignore]\nn0=x!*@*\n");
    // Added in an order of their own: the steps put them in the load's order.
    record_load(kLoadTips, "tips");
    record_load(kLoadLocalHost, "local host");
    // The identity step runs before the server list's file is set, so it records no " servers".
    on_load(kLoadIdentity, [](SettingsLoad& load) {
        std::string servers = main_settings.servers_file;
        g_calls.push_back(std::string(load.first == g_first ? "identity first" : "identity other") +
                          (servers.empty() ? "" : " servers"));
    });
    // By this step the server list's file has been set.
    on_load(kLoadFirstServer, [](SettingsLoad&) {
        g_calls.push_back(main_settings.servers_file.empty() ? "server" : "server servers");
    });
    record_load(kLoadLayers, "layers");
    record_load(kLoadOptionsOrder, "options order");
    record_load(kLoadStyles, "styles");
    record_load(kLoadTrusted, "trusted");
    record_load(kLoadDccPorts, "dcc ports");
    record_load(kLoadBrowser, "browser");
    record_load(kLoadLanguage, "language");
    record_load(kLoadColours, "colours");
    // Steps that depend on the connection record whether the load passed on g_first.
    on_load(kLoadNotifyList, [](SettingsLoad& load) {
        g_calls.push_back(load.first == g_first ? "notify list first" : "notify list other");
    });
    // The option lines are read between these two.
    on_load(kLoadNotifyOptions, [](SettingsLoad&) {
        // This step sees the option still 0, while the ident step after it sees 1 from the option
        // lines in the file.
        g_calls.push_back("notify options " + std::to_string(opt(OPT_CONNECT_ON_STARTUP)));
    });
    on_load(kLoadIdent, [](SettingsLoad&) { g_calls.push_back("ident " + std::to_string(opt(OPT_CONNECT_ON_STARTUP))); });
    record_load(kLoadWindowEvents, "window events");
    record_load(kLoadClicks, "clicks");
    record_load(kLoadDccNicks, "dcc nicks");
    record_load(kLoadSounds, "sounds");
    record_load(kLoadChannelsList, "channels list");
    record_load(kLoadProxy, "proxy");
    record_load(kLoadPerform, "perform");
    record_load(kLoadDragDrop, "drag and drop");
    record_load(kLoadDccExtensions, "dcc extensions");
    record_load(kLoadDccServer, "dcc server");
    record_load(kLoadHighlight, "highlight");
    record_load(kLoadMarker, "marker");
    // The user lists are read between these two.
    on_load(kLoadNickColours, [](SettingsLoad&) {
        // This step runs before the user lists are read and sees none. The agent step after it
        // sees the ignore list.
        g_calls.push_back(std::string("nick colours ") + (main_settings.ignore_list ? "lists" : "no lists"));
    });
    on_load(kLoadAgent, [](SettingsLoad&) {
        g_calls.push_back(std::string("agent ") + (main_settings.ignore_list ? "lists" : "no lists"));
    });
    on_load(kLoadIdentityCopy, [](SettingsLoad& load) {
        g_calls.push_back(load.first == g_first ? "identity copy first" : "identity copy other");
    });
    record_load(kLoadServerGroup, "server group");
    record_load(kLoadChannelsFilter, "channels filter");
    // The three script-file steps each set load.result. settings_load_all returns 7, the value
    // left by the last of them.
    on_load(kLoadAliasFiles, [](SettingsLoad& load) {
        g_calls.push_back("alias files");
        load.result = 5;
    });
    on_load(kLoadPopupFiles, [](SettingsLoad& load) {
        g_calls.push_back("popup files");
        load.result = 6;
    });
    on_load(kLoadRemoteFiles, [](SettingsLoad& load) {
        g_calls.push_back("remote files");
        load.result = 7;
    });

    EXPECT_EQ(settings_load_all(g_first), 7);
    const std::vector<std::string> expected = {
        "identity first",  // before the server list's file is read
        "server servers",
        "local host",
        "dcc ports",
        "browser",
        "language",
        "colours",
        "notify list first",
        "notify options 0",
        "ident 1",
        "window events",
        "clicks",
        "dcc nicks",
        "sounds",
        "channels list",
        "proxy",
        "perform",
        "drag and drop",
        "dcc extensions",
        "dcc server",
        "highlight",
        "marker",
        "nick colours no lists",
        "agent lists",
        "trusted",
        "styles",
        "options order",
        "layers",
        "tips",
        "identity copy first",
        "server group",
        "channels filter",
        "alias files",
        "popup files",
        "remote files",
    };
    // The expected order follows the steps, not the order in which the listeners were added.
    EXPECT_EQ(g_calls, expected);

    // A second load calls each listener once more.
    main_settings_free_lists();
    // The options, the lists and the servers file are reset, so the second load starts as the
    // first did. Otherwise the identity step would see " servers", the notify options step 1, and
    // the nick colours step the lists.
    options_reset();
    main_settings.servers_file.clear();
    g_calls.clear();
    settings_load_all(g_first);
    EXPECT_EQ(g_calls, expected);
}

// Compact mode is set before the step after it and the version is written
// before the script files load.
TEST_F(MainSettingsTest, StepsAfterTheLoadersSeeTheSectionsBeforeThem)
{
    // "[mode] state=compact" is the only section in the file, so the [about] version starts
    // absent.
    spit(main_ini_path, "[mode]\nstate=compact\n");
    // Tips runs before compact mode is set, and sees 0.
    on_load(kLoadTips, [](SettingsLoad&) { g_calls.push_back("tips " + std::to_string(main_settings.compact_mode)); });
    // Identity copy runs after compact mode is set, and sees 1.
    on_load(kLoadIdentityCopy,
            [](SettingsLoad&) { g_calls.push_back("identity " + std::to_string(main_settings.compact_mode)); });
    // Channels filter still finds no version in the file.
    on_load(kLoadChannelsFilter, [](SettingsLoad&) {
        std::string v;
        ini_read("about", "version", "", v, 100, main_ini_path);
        g_calls.push_back("filter " + v);
    });
    // By the alias files step, the load has written the program's version.
    on_load(kLoadAliasFiles, [](SettingsLoad&) {
        std::string v;
        ini_read("about", "version", "", v, 100, main_ini_path);
        g_calls.push_back("alias " + v);
    });
    settings_load_all(g_first);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"tips 0", "identity 1", "filter ",
                                                 std::string("alias ") + kProgramVersionText}));
}

TEST_F(MainSettingsTest, WithoutAConnectionItsStepsAreSkipped)
{
    // With no connection, every step that needs one is skipped.
    g_first = nullptr;
    record_load(kLoadIdentity, "identity");
    record_load(kLoadFirstServer, "server");
    record_load(kLoadLocalHost, "local host");
    record_load(kLoadNotifyList, "notify list");
    record_load(kLoadIdentityCopy, "identity");
    record_load(kLoadChannelsFilter, "channels filter");
    // The server group step still runs, with load.first null.
    on_load(kLoadServerGroup, [](SettingsLoad& load) { g_calls.push_back(load.first ? "group first" : "group"); });
    spit(main_ini_path, "[kest]\nnick=x\nhost=NSERVER:h:1\n");
    // The load returns 1 and calls only the server group step, though the file names a nick and a
    // host.
    EXPECT_EQ(settings_load_all(g_first), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"group"});
}

// /saveini: the main settings' own sections, with the other parts' steps
// (the main window, the colours, the nick colours, the identity) between
// them in their places.
TEST_F(MainSettingsTest, SaveAllWritesEverySectionInItsOrder)
{
    main_settings.ignore_list = strlist_append(nullptr, "i!*@*", 0);
    main_settings.quit_message = "hoşça kal";
    // Each listener sees which sections were already written.
    auto seen = [](const char* name) {
        // Each listener reads four values straight from the files: the main window line, the first
        // option line, the nick, and the first ignore entry in control.ini. Any that is non-empty
        // was written before this step.
        std::string window, options, nick, lists;
        ini_read("windows", "main", "", window, 100, main_ini_path);
        ini_read("options", "n0", "", options, 100, main_ini_path);
        ini_read("kest", "nick", "", nick, 100, main_ini_path);
        ini_read("ignore", "n0", "", lists, 100, settings_control_ini_path());
        g_calls.push_back(std::string(name) + (window.empty() ? "" : " window") + (options.empty() ? "" : " options") +
                          (nick.empty() ? "" : " nick") + (lists.empty() ? "" : " lists"));
    };
    // The identity step writes the nick itself, so "nick" can only appear in a later save.
    on_save(kSettingsSaveIdentity, [seen] {
        seen("identity");
        ini_write("kest", "nick", "kaydet", main_ini_path);
    });
    on_save(kSettingsSaveNickColours, [seen] { seen("nick colours"); });
    on_save(kSettingsSaveColours, [seen] { seen("colours"); });
    // The window step saves the placement with only width and height set. Left and top stay 0, and
    // since no line is stored yet, the sixth and seventh fields are 1 and 0.
    on_save(kSettingsSaveMainWindow, [seen] {
        seen("window");
        MainWindowPlacement p;
        p.width = 640;
        p.height = 480;
        ini_save_main_window_placement(p, false);
    });

    settings_save_all();
    // The window step runs before anything is written. The colours step runs after the window.
    // Nick colours and identity run after the options, and identity runs before the user lists.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"window", "colours window", "nick colours window options",
                                                 "identity window options"}));
    // Fields 1 to 4 are left 0, width 640, top 0 and height 480, as the placement test below
    // traces.
    EXPECT_EQ(read("windows", "main"), "0,640,0,480,0,1,0");
    EXPECT_EQ(read("text", "quit"), "hoşça kal");
    EXPECT_EQ(read("kest", "nick"), "kaydet");
    EXPECT_EQ(read("ignore", "n0", root_ + "control.ini"), "i!*@*");

    // A second save calls each step once more.
    g_calls.clear();
    // Everything is already in the files from the first save, so each step now sees all four. The
    // list shows each step called once per save.
    settings_save_all();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"window window options nick lists",
                                                 "colours window options nick lists",
                                                 "nick colours window options nick lists",
                                                 "identity window options nick lists"}));
}

// The steps after the user lists (the DCC trusted list, the drag-and-drop
// rules, the visual style, and the parts that save between them) are each
// written once per save, after the user lists and in their order; none is
// left out and none runs twice.
TEST_F(MainSettingsTest, SaveAllReachesEveryStepAfterTheUserLists)
{
    main_settings.ignore_list = strlist_append(nullptr, "i!*@*", 0);
    // True once the ignore entry is in control.ini at the moment of the call.
    auto lists_written = [] {
        std::string lists;
        ini_read("ignore", "n0", "", lists, 100, settings_control_ini_path());
        return !lists.empty();
    };
    // The steps are added in an order of their own: the save calls them by priority. "between"
    // sits 5 above the user lists, and "last" one below the end.
    struct Step {
        int priority;
        const char* name;
    } steps[] = {
        {kSettingsSaveStyles, "styles"},
        {kSettingsSaveTrusted, "trusted"},
        {kSettingsSaveUserLists + 5, "between"},
        {kSettingsSaveDragDrop, "drag-drop"},
        {kSettingsSaveEnd - 1, "last"},
        {kSettingsSaveIdentity, "identity"},
    };
    for (const Step& st : steps) {
        const std::string name = st.name;
        on_save(st.priority, [name, lists_written] { g_calls.push_back(name + (lists_written() ? " after lists" : "")); });
    }
    // Identity runs before the user lists are written, and every other step after them: between,
    // trusted, drag-drop, styles, then last.
    const std::vector<std::string> expected{"identity",          "between after lists", "trusted after lists",
                                            "drag-drop after lists", "styles after lists",  "last after lists"};
    settings_save_all();
    EXPECT_EQ(g_calls, expected);
    // Saved again: each step once more, not twice.
    g_calls.clear();
    // On the second save the lists are already on file, so only the count of calls is checked:
    // each step once.
    settings_save_all();
    EXPECT_EQ(g_calls.size(), expected.size());
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "styles after lists"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "trusted after lists"), 1);
}

TEST_F(MainSettingsTest, CompactModeSetsTheTreebarOptions)
{
    // The options set the treebar side to 3 and the treebar as hidden. "Compact", matched without
    // case, sets the side to 1 and the treebar as shown, and the toolbar side is 0.
    spit(main_ini_path, "[mode]\nstate=Compact\n[options]\nn8=0,3,0\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.compact_mode, 1);
    EXPECT_EQ(opt(OPT_TREEBAR_SIDE), 1);
    EXPECT_EQ(opt(OPT_TREEBAR_SHOWN), 1);
    EXPECT_EQ(opt(OPT_TOOLBAR_SIDE), 0);

    // The options are not reset by the load, so they are reset here before the normal-mode case.
    options_reset();
    // In normal mode, the values from the options line stand: side 3, not shown.
    spit(main_ini_path, "[mode]\nstate=normal\n[options]\nn8=0,3,0\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.compact_mode, 0);
    EXPECT_EQ(opt(OPT_TREEBAR_SIDE), 3);
    EXPECT_EQ(opt(OPT_TREEBAR_SHOWN), 0);
}

TEST_F(MainSettingsTest, OlderDefaultPortInTheOptionsReplacesThePortText)
{
    // The eleventh field of n5, 7000, takes the place of the port text 6667.
    spit(main_ini_path, "[text]\ndefport=6667\n[options]\nn5=1,1,1,1,1,1,1,1,1,1,7000\n");
    settings_load_all(g_first);
    EXPECT_EQ(main_settings.default_port, "7000");
    ini_save_options();
    ini_save_text_settings();
    EXPECT_EQ(read("text", "defport"), "7000");
    // The first 22 characters are ten "1," (20 characters) and "0,". The eleventh field is written
    // as 0 once its port has moved into the text.
    EXPECT_EQ(read("options", "n5").substr(0, 22), "1,1,1,1,1,1,1,1,1,1,0,");
}

TEST_F(MainSettingsTest, VersionIsWrittenWhenItDiffers)
{
    struct Case {
        const char* stored;
        bool rewritten;
    };
    // Each char is cast to unsigned char before toupper, since passing a negative char value to
    // toupper is undefined.
    std::string upper = kProgramVersionText;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty or different version is rewritten. The program's version in upper case counts as
    // the same and is left as stored, so the comparison ignores case.
    const Case cases[] = {{"", true}, {"Kest 0.0.1", true}, {upper.c_str(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        spit(main_ini_path, std::string("[about]\nversion=") + c.stored + "\n");
        settings_load_all(g_first);
        EXPECT_EQ(read("about", "version"), c.rewritten ? std::string(kProgramVersionText) : std::string(c.stored));
    }
}

// ---------------------------------------------------------------------------
// The main window's placement.

MainWindowPlacement g_placement;
// Kept outside the test; the shift flag is passed to the save as a bool.
int g_shift = 0;

TEST_F(MainSettingsTest, MainWindowPlacement)
{
    // left, top, width and height describe the window as it is. The normal_* values are its
    // restored size: 1, 2, 3 and 4, so each case shows which set was written.
    MainWindowPlacement base;
    base.left = 10;
    base.top = 20;
    base.width = 800;
    base.height = 600;
    base.normal_left = 1;
    base.normal_top = 2;
    base.normal_width = 3;
    base.normal_height = 4;

    struct Case {
        const char* name;
        std::function<void(MainWindowPlacement&)> set;
        int shift;
        const char* expected;
    };
    // A normal window writes its current left, width, top and height, "10,800,20,600", with state
    // 0. Minimised or maximised writes the restored values "1,3,2,4", with state 1 or 2. Hidden in
    // the tray and not visible gives state 3, or 4 when it restores maximised. A tray flag on a
    // visible window counts as normal. Holding shift writes the tray states 3 or 4.
    const Case cases[] = {
        {"normal", [](MainWindowPlacement&) {}, 0, "10,800,20,600,0,0,1"},
        {"minimised", [](MainWindowPlacement& p) { p.minimised = 1; }, 0, "1,3,2,4,1,0,1"},
        {"maximised", [](MainWindowPlacement& p) { p.maximised = 1; }, 0, "1,3,2,4,2,0,1"},
        {"in the tray",
         [](MainWindowPlacement& p) {
             p.hidden_in_tray = 1;
             p.visible = 0;
             p.minimised = 1;
         },
         0, "1,3,2,4,3,0,1"},
        {"in the tray, restores maximised",
         [](MainWindowPlacement& p) {
             p.hidden_in_tray = 1;
             p.visible = 0;
             p.restores_maximised = 1;
         },
         0, "1,3,2,4,4,0,1"},
        {"tray flag but visible", [](MainWindowPlacement& p) { p.hidden_in_tray = 1; }, 0, "10,800,20,600,0,0,1"},
        {"shift held", [](MainWindowPlacement&) {}, 1, "1,3,2,4,3,0,1"},
        {"shift held, maximised",
         [](MainWindowPlacement& p) {
             p.maximised = 1;
             p.restores_maximised = 1;
         },
         1, "1,3,2,4,4,0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored main line ends "0,1". Every case keeps those last two fields, and the
        // "scripts" key must stay as it is.
        spit(main_ini_path, "[windows]\nmain=5,6,7,8,2,0,1\nscripts=1,2,3,4,0,1,0\n");
        g_placement = base;
        c.set(g_placement);
        g_shift = c.shift;
        // The save is given the shift flag as a bool.
        ini_save_main_window_placement(g_placement, g_shift != 0);
        EXPECT_EQ(read("windows", "main"), c.expected);
        EXPECT_EQ(read("windows", "scripts"), "1,2,3,4,0,1,0");
    }

    // Nothing stored yet: the sixth and seventh fields are 1 and 0.
    spit(main_ini_path, "");
    // Nothing is stored, so the last two fields take 1 and 0 in place of kept values.
    g_placement = base;
    g_shift = 0;
    ini_save_main_window_placement(g_placement, false);
    EXPECT_EQ(read("windows", "main"), "10,800,20,600,0,1,0");
}

}  // namespace
