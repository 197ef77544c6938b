// The settings layer on real files in a temporary folder: single keys,
// numbered lists, list files, the settings location and the default files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/ini_cache.h"
#include "core/string_list.h"
#include "support/bytes_read.h"
#include "support/cpu_time.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::pair<long long, long> mtime_of(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {0, 0};
    return {static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

std::vector<std::string> texts(const StringNode* head)
{
    std::vector<std::string> out;
    for (const StringNode* n = head; n; n = n->next)
        out.push_back(n->text);
    return out;
}

StringNode* make_list(const std::vector<std::string>& items)
{
    StringNode* head = nullptr;
    for (const std::string& s : items)
        head = strlist_append(head, std::string_view(s), 0);
    return head;
}

std::string read(const char* section, const char* key, const std::string& file = std::string(),
                 const char* def = nullptr, std::size_t size = 4200)
{
    std::string out;
    ini_read(section, key, def, out, size, file);
    return out;
}

std::vector<std::string> temp_files_left(const std::string& dir)
{
    std::vector<std::string> out;
    std::regex temp_name("kest[0-9]+\\.tm_");
    for (const auto& e : fs::directory_iterator(dir))
        if (std::regex_match(e.path().filename().string(), temp_name))
            out.push_back(e.path().string());
    return out;
}

int g_replaces = 0;

class SettingsIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
        saved_user_dir_ = user_settings_dir;
        saved_flags_ = {settings_to_user_dir, ini_to_user_dir, program_dir_writable};
        fs::create_directories(root_ + "home");
        ::setenv("HOME", (root_ + "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
        ::unsetenv("U3_HOST_EXEC_PATH");
        ::unsetenv("U3_APP_DATA_PATH");
        g_replaces = 0;
        file_replace_hook = [](const std::string&, const std::string&) {
            ++g_replaces;
            return 1;
        };
    }

    void TearDown() override
    {
        user_settings_dir = saved_user_dir_;
        settings_to_user_dir = saved_flags_[0];
        ini_to_user_dir = saved_flags_[1];
        program_dir_writable = saved_flags_[2];
        program_path_override.clear();
        file_replace_hook = nullptr;
        settings_startup_check = nullptr;
    }

    // Asserts that an action leaves the file exactly as it was: same content,
    // same inode, no rename onto it.
    template <class F>
    void expect_untouched(const std::string& path, F action)
    {
        std::string before = slurp(path);
        ino_t inode = inode_of(path);
        auto mtime = mtime_of(path);
        int replaces = g_replaces;
        action();
        EXPECT_EQ(slurp(path), before);
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_EQ(mtime_of(path), mtime);
        EXPECT_EQ(g_replaces, replaces);
    }

    HookGuard hooks_;  // the safe save's replace step and the start-up check
    TempSettingsDir temp_{"kest-ini-"};
    SavedEnv env_{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "U3_HOST_EXEC_PATH", "U3_APP_DATA_PATH"};
    std::string root_;
    std::string saved_user_dir_;
    std::vector<int> saved_flags_;
};

// ---------------------------------------------------------------------------
// Single keys

TEST_F(SettingsIni, WriteThenReadIgnoresCaseOfSectionAndKey)
{
    ASSERT_EQ(ini_write("Options", "Nick", "kestuser", ""), 1);
    EXPECT_EQ(slurp(main_ini_path), "[Options]\nNick=kestuser\n");
    struct Case {
        const char* section;
        const char* key;
    };
    const Case cases[] = {{"options", "nick"}, {"OPTIONS", "NICK"}, {"oPtIoNs", "nICK"}, {" options ", " nick "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        std::string out;
        EXPECT_EQ(ini_read(c.section, c.key, "def", out, 4200, main_ini_path), 8);
        EXPECT_EQ(out, "kestuser");
    }
    // A write through another spelling updates the same key, keeping its name.
    ASSERT_EQ(ini_write("OPTIONS", "NICK", "other", main_ini_path), 1);
    EXPECT_EQ(slurp(main_ini_path), "[Options]\nNick=other\n");
    EXPECT_EQ(read("options", "absent", "", "fallback"), "fallback");
    EXPECT_EQ(read("nosection", "nick", "", nullptr), "");
    EXPECT_EQ(read("options", "nick", root_ + "missing.ini", "d"), "d");
}

// Names of Turkish (or any) letters ignore their case as A to Z do: a script's
// section and key written in capitals are read and written again in small
// letters, in one section of one key; the dotless ı stays apart from i.
TEST_F(SettingsIni, NamesOfTurkishLettersIgnoreTheirCase)
{
    const std::string file = root_ + "türkçe.ini";
    ASSERT_EQ(ini_write("ŞEHİR", "ÜLKE", "Türkiye", file.c_str()), 1);
    ASSERT_EQ(ini_write("ÇAY", "IRMAK", "1.5", file.c_str()), 1);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"şehir", "ülke", "Türkiye"},
        {"ŞEHİR", "Ülke", "Türkiye"},
        {"Şehir", "ÜLKE", "Türkiye"},
        {"çay", "irmak", "1.5"},
        {"çay", "ırmak", "none"},     // the dotless ı is another letter
        {"cay", "irmak", "none"},     // and so is a letter without its cedilla
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(read(c.section, c.key, file, "none"), c.value);
    }
    ASSERT_EQ(ini_write("şehir", "ülke", "TR", file.c_str()), 1);
    ASSERT_EQ(ini_write("şehir", "il", "İzmir", file.c_str()), 1);
    EXPECT_EQ(slurp(file), "[ŞEHİR]\nÜLKE=TR\nil=İzmir\n\n[ÇAY]\nIRMAK=1.5\n");
    // A whole section removed through another spelling.
    ASSERT_NE(ini_write("şEhİr", nullptr, nullptr, file.c_str()), 0);
    EXPECT_EQ(slurp(file), "[ÇAY]\nIRMAK=1.5\n");
}

TEST_F(SettingsIni, ReadsHandWrittenFiles)
{
    const std::string file = root_ + "hand.ini";
    spit(file,
         "; a comment line\n"
         "top=before any section\n"
         "[ Spaced ]\n"
         "  key one  =  value with blanks  \n"
         "quoted=\"in quotes\"\n"
         "single='x'\n"
         "lone='\n"
         "lonedouble=\"\n"
         "bare=''\n"
         "half=\"open\n"
         "a line without equals\n"
         "empty=\n"
         "dup=first\n"
         "DUP=second\n"
         ";hidden=comment\n"
         "[spaced]\n"
         "later=second section of the same name\n"
         "[crlf]\r\n"
         "k=v\r\n"
         "[last]\n"
         "nolf=end");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"spaced", "key one", "value with blanks"},
        {"spaced", "quoted", "in quotes"},
        {"spaced", "single", "x"},
        {"spaced", "lone", "'"},        // one quote character is the value itself
        {"spaced", "lonedouble", "\""},
        {"spaced", "bare", ""},
        {"spaced", "half", "\"open"},
        {"spaced", "a line without equals", "<def>"},
        {"spaced", "empty", ""},
        {"spaced", "dup", "first"},
        {"spaced", "hidden", "<def>"},
        {"spaced", "later", "<def>"},  // the first section of a name wins
        {"crlf", "k", "v"},
        {"last", "nolf", "end"},
        {"", "top", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(read(c.section, c.key, file, "<def>"), c.expected);
    }
}

// A value ends at its first zero byte, as text does everywhere else: a file
// with a zero byte in a line gave scripts a value with the byte inside,
// which compared unequal to the text before it, and reached other files
// whole. The keys after it read as usual, one by one or as a section.
TEST_F(SettingsIni, ValueEndsAtItsFirstZeroByte)
{
    const std::string file = root_ + "zero.ini";
    static const char kText[] = "[s]\nk=ab\0cd\nq=\"x\0y\"\nstart=\0rest\nnext=çay\n";
    spit(file, std::string(kText, sizeof kText - 1));
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {{"k", "ab"}, {"q", "x"}, {"start", ""}, {"next", "çay"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(read("s", c.key, file, "<def>"), c.expected);
    }
    std::vector<std::pair<std::string, std::string>> keys;
    ASSERT_EQ(ini_read_section("s", 32778, kLongTextSize, keys, file), 4);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].first);
        EXPECT_EQ(keys[i].second, cases[i].expected);
    }
}

// A value that is a lone quote character, or has one at one end only, is
// written and read back as it is, and writing it again changes nothing.
TEST_F(SettingsIni, LoneQuotesSurviveAWriteAndARead)
{
    const std::string file = root_ + "quotes.ini";
    for (const char* v : {"'", "\"", "a'", "'b", "\"c"}) {
        SCOPED_TRACE(v);
        ASSERT_EQ(ini_write("q", "k", v, file), 1);
        EXPECT_EQ(read("q", "k", file, "<def>"), v);
        const std::string before = slurp(file);
        ASSERT_EQ(ini_write("q", "k", v, file), 1);
        EXPECT_EQ(slurp(file), before);
    }
}

TEST_F(SettingsIni, ValueIsCutAtTheUsableLengthOfTheSize)
{
    const std::string long_value(5000, 'v');
    spit(main_ini_path, "[s]\nk=" + long_value + "\n");
    struct Case {
        std::size_t size;
        std::size_t length;
    };
    const Case cases[] = {{4200, 4150}, {4150, 4150}, {1074, 1024}, {1024, 1024}, {306, 256},
                          {256, 256},   {100, 99},    {1, 0},       {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string out;
        EXPECT_EQ(ini_read("s", "k", nullptr, out, c.size, ""), static_cast<int>(c.length));
        EXPECT_EQ(out.size(), c.length);
    }
    // The default is cut the same way, and loses its trailing blanks.
    std::string out;
    EXPECT_EQ(ini_read("s", "missing", "abcdef   ", out, 4, ""), 3);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(read("s", "missing", "", "padded   "), "padded");
}

// A value of Turkish letters longer than the buffer ends on a whole letter:
// the half of one would come back as a broken byte on every later read and
// write of the setting.
TEST_F(SettingsIni, LongTurkishValueIsCutBeforeALetter)
{
    std::string letters;
    for (int i = 0; i < 700; ++i)
        letters += "\xC5\x9F";  // ş, two bytes
    struct Case {
        const char* lead;
        std::size_t size;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 256, 256},     {"a", 256, 255},   {"", 1024, 1024}, {"a", 1024, 1023},
        {"a", 1074, 1023},  {"ab", 306, 256},  {"a", 100, 99},   {"", 100, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lead) + " " + std::to_string(c.size));
        const std::string value = c.lead + letters;
        spit(main_ini_path, "[s]\nk=" + value + "\n");
        std::string out;
        EXPECT_EQ(ini_read("s", "k", nullptr, out, c.size, ""), static_cast<int>(c.length));
        EXPECT_EQ(out, value.substr(0, c.length));
    }
    // Bytes that are no UTF-8 are cut at the limit as before.
    spit(main_ini_path, "[s]\nk=" + std::string(300, '\xFF') + "\n");
    std::string out;
    EXPECT_EQ(ini_read("s", "k", nullptr, out, 256, ""), 256);
}

TEST_F(SettingsIni, NamesAndValuesAreCleaned)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* line;  // as stored
    };
    const Case cases[] = {
        {"s", "a=b[c]d", "v", "a~b~c~d=v"},
        {"s", "\x02" "bold\x02" "key", "v", "boldkey=v"},
        {"s", "multi", "one\r\ntwo", "multi=one~~two"},
        {"s", "coloured", "\x03" "4,12red\x0f text", "coloured=red text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove(main_ini_path);
        ASSERT_EQ(ini_write(c.section, c.key, c.value, ""), 1);
        EXPECT_EQ(slurp(main_ini_path), std::string("[s]\n") + c.line + "\n");
    }
    // The same cleaning on reading finds the keys again.
    fs::remove(main_ini_path);
    ini_write("s", "a=b", "found", "");
    EXPECT_EQ(read("s", "a=b"), "found");
    EXPECT_EQ(read("s", "a~b"), "found");
    // A section name with brackets.
    ini_write("we[ir]d", "k", "v", "");
    EXPECT_NE(slurp(main_ini_path).find("[we~ir~d]\nk=v\n"), std::string::npos);
    EXPECT_EQ(read("we[ir]d", "k"), "v");
    // Names that are empty after cleaning: nothing to do, nothing read.
    std::string out = "junk";
    EXPECT_EQ(ini_read("\x03" "4", "k", "def", out, 4200, ""), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ini_read("s", "\x02\x02", "def", out, 4200, ""), 0);
    expect_untouched(main_ini_path, [] { EXPECT_EQ(ini_write("\x02", "k", "v", ""), 1); });
    // A key that looks like a comment is found again: writing it twice doesn't
    // grow the file.
    ASSERT_EQ(ini_write("s", ";odd", "1", ""), 1);
    std::string once = slurp(main_ini_path);
    expect_untouched(main_ini_path, [] { EXPECT_EQ(ini_write("s", ";odd", "1", ""), 1); });
    EXPECT_EQ(ini_write("s", ";odd", "2", ""), 1);
    EXPECT_EQ(slurp(main_ini_path).size(), once.size());
    EXPECT_EQ(read("s", ";odd"), "2");
}

TEST_F(SettingsIni, WritesThatChangeNothingLeaveTheFileAlone)
{
    spit(main_ini_path, "[text]\nquit=bye\nempty=\n[bare]\n; only a comment\n");
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"same value", "text", "quit", "bye"},
        {"same value other case of key", "TEXT", "QUIT", "bye"},
        {"value of colour codes only", "text", "quit", "\x03" "4\x03"},
        {"delete an absent key", "text", "absent", nullptr},
        {"delete with an empty value", "text", "absent", ""},
        {"delete a key stored empty", "text", "empty", nullptr},
        {"delete in an absent section", "nosuch", "k", nullptr},
        {"delete a section without keys", "bare", nullptr, nullptr},
        {"delete an absent section", "nosuch", nullptr, nullptr},
        {"all null", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_untouched(main_ini_path, [&] { EXPECT_EQ(ini_write(c.section, c.key, c.value, ""), 1); });
    }
    EXPECT_EQ(read("text", "quit"), "bye");
    // A value that differs only in case is written.
    EXPECT_EQ(ini_write("text", "quit", "Bye", ""), 1);
    EXPECT_EQ(read("text", "quit"), "Bye");
}

TEST_F(SettingsIni, WriteKeepsTheRestOfTheFile)
{
    spit(main_ini_path,
         "; settings\n"
         "[a]\n"
         "x=1\n"
         "; keep this\n"
         "y=2\n"
         "\n"
         "[b]\n"
         "z=3\n");
    ASSERT_EQ(ini_write("a", "new", "n", ""), 1);
    ASSERT_EQ(ini_write("a", "x", "changed", ""), 1);
    ASSERT_EQ(ini_write("c", "k", "v", ""), 1);
    EXPECT_EQ(slurp(main_ini_path),
              "; settings\n"
              "[a]\n"
              "x=changed\n"
              "; keep this\n"
              "y=2\n"
              "new=n\n"
              "\n"
              "[b]\n"
              "z=3\n"
              "\n"
              "[c]\n"
              "k=v\n");
    ASSERT_EQ(ini_write("a", "y", nullptr, ""), 1);
    ASSERT_EQ(ini_write("b", nullptr, nullptr, ""), 1);
    EXPECT_EQ(slurp(main_ini_path),
              "; settings\n"
              "[a]\n"
              "x=changed\n"
              "; keep this\n"
              "new=n\n"
              "\n"
              "[c]\n"
              "k=v\n");
    // A file with CR LF lines keeps them.
    const std::string dos = root_ + "dos.ini";
    spit(dos, "[s]\r\nk=v\r\n");
    ASSERT_EQ(ini_write("s", "k2", "v2", dos), 1);
    EXPECT_EQ(slurp(dos), "[s]\r\nk=v\r\nk2=v2\r\n");
}

TEST_F(SettingsIni, WriteFailuresAreReported)
{
    EXPECT_EQ(ini_write("s", "k", "v", root_ + "no/such/folder/x.ini"), 0);
    EXPECT_EQ(ini_write("s", "k", "v", root_ + "con.ini"), 0);
    EXPECT_EQ(ini_write(nullptr, "k", "v", ""), 0);
    fs::create_directories(root_ + "adir.ini");
    EXPECT_EQ(ini_write("s", "k", "v", root_ + "adir.ini"), 0);
    // A file that can't be read is never replaced by a new one.
    fs::create_symlink("loop.ini", root_ + "loop.ini");
    EXPECT_EQ(ini_write("s", "k", "v", root_ + "loop.ini"), 0);
    EXPECT_EQ(ini_write("s", "k", nullptr, root_ + "loop.ini"), 0);
    EXPECT_TRUE(fs::is_symlink(root_ + "loop.ini"));
    if (::geteuid() != 0) {
        spit(root_ + "secret.ini", "[s]\nk=kept\n");
        ::chmod((root_ + "secret.ini").c_str(), 0200);
        EXPECT_EQ(ini_write("s", "other", "v", root_ + "secret.ini"), 0);
        ::chmod((root_ + "secret.ini").c_str(), 0600);
        EXPECT_EQ(slurp(root_ + "secret.ini"), "[s]\nk=kept\n");
    }
    spit(main_ini_path, "[s]\nk=old\n");
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(ini_write("s", "k", "new", ""), 0);
    EXPECT_EQ(slurp(main_ini_path), "[s]\nk=old\n");
}

TEST_F(SettingsIni, CrashBetweenWriteAndRenameKeepsTheOldSettings)
{
    spit(main_ini_path, "[options]\nnick=before\nother=kept\n");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        file_replace_hook = [](const std::string&, const std::string&) -> int { ::_exit(0); };
        ini_write("options", "nick", "after", "");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(main_ini_path), "[options]\nnick=before\nother=kept\n");
    EXPECT_EQ(read("options", "nick"), "before");
    // The next run writes past the leftover temporary file.
    EXPECT_EQ(ini_write("options", "nick", "after", ""), 1);
    EXPECT_EQ(read("options", "nick"), "after");
    EXPECT_EQ(read("options", "other"), "kept");
}

TEST_F(SettingsIni, KeyAndSectionNameLists)
{
    spit(main_ini_path, "[one]\na=1\nb=2\nnot a key\n[two]\n[three]\nc=3\n");
    std::string out;
    EXPECT_EQ(ini_read("one", nullptr, nullptr, out, 4200, ""), 4);
    EXPECT_EQ(out, std::string("a\0b\0", 4));
    EXPECT_EQ(ini_read(nullptr, nullptr, nullptr, out, 4200, ""), 14);
    EXPECT_EQ(out, std::string("one\0two\0three\0", 14));
    EXPECT_EQ(ini_read("two", nullptr, nullptr, out, 4200, ""), 0);
    // Only whole names that fit are given.
    EXPECT_EQ(ini_read(nullptr, nullptr, nullptr, out, 10, ""), 8);
    EXPECT_EQ(out, std::string("one\0two\0", 8));
    // Comment lines are not listed as keys, nor a line without a name, whose
    // empty entry would end the list before the keys after it.
    spit(main_ini_path, "[one]\n;note=x\na=1\n=lost\n = \nb=2\n");
    EXPECT_EQ(ini_read("one", nullptr, nullptr, out, 4200, ""), 4);
    EXPECT_EQ(out, std::string("a\0b\0", 4));
}

TEST_F(SettingsIni, SectionLineTest)
{
    struct Case {
        const char* line;
        int expected;
    };
    const Case cases[] = {
        {"[text]", 1},     {"[text]  \t", 1}, {"[text]\r\n", 1}, {"[a]b]", 1},   {"[a] b", 0},
        {" [text]", 0},    {"[text", 0},      {"text]", 0},      {"", 0},        {"[]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ini_is_section_line(c.line), c.expected);
    }
    EXPECT_EQ(ini_is_section_line(nullptr), 0);
}

TEST_F(SettingsIni, ClearReadOnly)
{
    spit(root_ + "ro.ini", "[s]\nk=v\n");
    ::chmod((root_ + "ro.ini").c_str(), 0444);
    file_clear_readonly("ro.ini");
    struct stat st;
    ASSERT_EQ(::stat((root_ + "ro.ini").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(ini_write("s", "k", "w", root_ + "ro.ini"), 1);
    EXPECT_EQ(read("s", "k", root_ + "ro.ini"), "w");
    file_clear_readonly("");
    file_clear_readonly(root_ + "missing");
}

// ---------------------------------------------------------------------------
// Numbered lists

TEST_F(SettingsIni, NumberedListStopsAtTheFirstGap)
{
    spit(main_ini_path, "[list]\nn0=a\nn1=b\nn3=d\n[other]\nn2=x\n");
    StringNode* list = ini_read_numbered_list("list", "n", nullptr, "", 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b"}));
    // The old list is freed and replaced.
    list = ini_read_numbered_list("LIST", "N", list, "", 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "b"}));
    strlist_free(&list);
    expect_untouched(main_ini_path, [] { EXPECT_EQ(ini_delete_numbered_from("list", "n", 2, ""), 1); });
    EXPECT_EQ(ini_delete_numbered_from("list", "n", 1, ""), 1);
    EXPECT_EQ(slurp(main_ini_path), "[list]\nn0=a\nn3=d\n[other]\nn2=x\n");
    // An empty value ends the list as a missing one does.
    spit(main_ini_path, "[list]\nn0=a\nn1=\nn2=c\n");
    list = ini_read_numbered_list("list", "n", nullptr, "", 0);
    EXPECT_EQ(texts(list), std::vector<std::string>{"a"});
    strlist_free(&list);
    EXPECT_EQ(ini_read_numbered_list("nosuch", "n", nullptr, "", 0), nullptr);
    EXPECT_EQ(ini_read_numbered_list("list", "n", nullptr, root_ + "missing.ini", 0), nullptr);
}

TEST_F(SettingsIni, NumberedListModes)
{
    spit(main_ini_path,
         "[servers]\n"
         "n0=Random serverSERVER:irc.example.net:6667GROUP:Example\n"
         "n1=irc.bare.org:6667,6668\n"
         "n2=nocolon\n"
         "n3=trailing:\n"
         "n4=Home page URL:http://example.net\n"
         "n5=a : b\n"
         "n6=a:b\n");
    struct Case {
        int mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0,
         {"Random serverSERVER:irc.example.net:6667GROUP:Example", "irc.bare.org:6667,6668", "nocolon", "trailing:",
          "Home page URL:http://example.net", "a : b", "a:b"}},
        {1,
         {"Random serverSERVER:irc.example.net:6667GROUP:Example", "irc.bare.orgSERVER:irc.bare.org:6667,6668",
          "Home page URLSERVER:Home page URL:http://example.net", "a SERVER:a : b", "aSERVER:a:b"}},
        {2, {"Home page URL:http://example.net"}},
        {3, {"a : b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        StringNode* list = ini_read_numbered_list("servers", "n", nullptr, "", c.mode);
        EXPECT_EQ(texts(list), c.expected);
        strlist_free(&list);
    }
}

TEST_F(SettingsIni, WritingANumberedListKeepsItContiguous)
{
    spit(main_ini_path, "[list]\nn0=old0\nn1=old1\nn2=old2\nn3=old3\nn4=old4\nn5=\nn6=beyond the gap\n");
    StringNode* list = make_list({"first", "", "second", "\x03" "4", "third"});
    EXPECT_EQ(ini_write_numbered_list(list, "list", "n", 0, ""), 1);
    EXPECT_EQ(slurp(main_ini_path), "[list]\nn0=first\nn1=second\nn2=third\nn5=\nn6=beyond the gap\n");
    StringNode* back = ini_read_numbered_list("list", "n", nullptr, "", 0);
    EXPECT_EQ(texts(back), (std::vector<std::string>{"first", "second", "third"}));
    strlist_free(&back);

    // Writing the same list again changes nothing.
    expect_untouched(main_ini_path, [&] { EXPECT_EQ(ini_write_numbered_list(list, "list", "n", 0, ""), 1); });
    strlist_free(&list);

    // An empty list deletes the stale keys.
    EXPECT_EQ(ini_write_numbered_list(nullptr, "list", "n", 0, ""), 1);
    EXPECT_EQ(slurp(main_ini_path), "[list]\nn5=\nn6=beyond the gap\n");
}

TEST_F(SettingsIni, NumberedListLimitAndOneRewrite)
{
    std::vector<std::string> items;
    for (int i = 0; i < 30; ++i)
        items.push_back("nick" + std::to_string(i));
    StringNode* list = make_list(items);
    g_replaces = 0;
    EXPECT_EQ(ini_write_numbered_list(list, "dccnicks", "n", 20, ""), 1);
    EXPECT_EQ(g_replaces, 1);
    StringNode* back = ini_read_numbered_list("dccnicks", "n", nullptr, "", 0);
    EXPECT_EQ(strlist_count(back), 21);  // the entry numbered 20 is the last written
    EXPECT_EQ(back->prev->text, "nick20");
    strlist_free(&back);
    strlist_free(&list);

    // A long list is written with one rewrite of the file and read back whole.
    items.clear();
    for (int i = 0; i < 5000; ++i)
        items.push_back("entry number " + std::to_string(i));
    list = make_list(items);
    g_replaces = 0;
    EXPECT_EQ(ini_write_numbered_list(list, "big", "n", 0, ""), 1);
    EXPECT_EQ(g_replaces, 1);
    back = ini_read_numbered_list("big", "n", nullptr, "", 0);
    EXPECT_EQ(texts(back), items);
    strlist_free(&back);
    strlist_free(&list);
    EXPECT_EQ(read("dccnicks", "n20"), "nick20");
}

// ---------------------------------------------------------------------------
// List files

TEST_F(SettingsIni, SaveListFileIntoIniFiles)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        std::vector<std::string> list;
        std::optional<std::string> after;   // nullopt: still no file
    };
    const Case cases[] = {
        {"missing file", std::nullopt, {"a", "b"}, "[urls]\nn0=a\nn1=b\n"},
        {"empty file", "", {"a"}, "[urls]\nn0=a\n"},
        {"last line text without line feed", "[x]\nk=v", {"a"}, "[x]\nk=v\n[urls]\nn0=a\n"},
        {"last line text with line feed", "[x]\nk=v\n", {"a"}, "[x]\nk=v\n\n[urls]\nn0=a\n"},
        {"ends with an empty line", "[x]\nk=v\n\n", {"a"}, "[x]\nk=v\n[urls]\nn0=a\n"},
        {"replaces the section in place of order",
         "[first]\nf=1\n\n[urls]\nn0=old\nn1=old\n\n[last]\nl=1\n",
         {"new"},
         "[first]\nf=1\n\n[last]\nl=1\n\n[urls]\nn0=new\n"},
        {"removes every copy of the section", "[urls]\nn0=1\n[keep]\nk=1\n[URLS]\nn0=2\n", {"z"},
         "[keep]\nk=1\n\n[urls]\nn0=z\n"},
        {"empty list keeps the header", "[urls]\nn0=x\n", {}, "[urls]\n"},
        {"empty list without a file", std::nullopt, {}, std::nullopt},
        {"runs of empty lines become one", "\n\n[a]\n\n\n\nk=1\n\n\n", {"v"}, "[a]\n\nk=1\n[urls]\nn0=v\n"},
        {"line ends in entries are replaced", std::nullopt, {"one\ntwo"}, "[urls]\nn0=one~two\n"},
    };
    const std::string path = root_ + "urls.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.before)
            spit(path, *c.before);
        StringNode* list = make_list(c.list);
        EXPECT_EQ(ini_save_list_file(path, "[urls]", list), 1);
        strlist_free(&list);
        ASSERT_EQ(fs::exists(path), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(slurp(path), *c.after);
        }
    }
}

TEST_F(SettingsIni, SaveListFileOtherForms)
{
    StringNode* list = make_list({"alias1 /echo one", "", "alias2 /echo two"});
    EXPECT_EQ(ini_save_list_file(root_ + "aliases.kst", "[aliases]", list), 1);
    EXPECT_EQ(slurp(root_ + "aliases.kst"), "alias1 /echo one\n\nalias2 /echo two\n");
    EXPECT_EQ(ini_save_list_file(root_ + "plain.INI", nullptr, list), 1);
    EXPECT_EQ(slurp(root_ + "plain.INI"), "n0=alias1 /echo one\nn1=\nn2=alias2 /echo two\n");
    EXPECT_EQ(ini_save_list_file("", "[x]", list), 0);
    EXPECT_EQ(ini_save_list_file(root_ + "nul.ini", "[x]", list), 0);
    EXPECT_EQ(ini_save_list_file(root_ + "no/folder/x.ini", "[x]", list), 0);
    strlist_free(&list);
}

TEST_F(SettingsIni, FailedSectionRemovalAddsNoDuplicate)
{
    const std::string path = root_ + "control.ini";
    const std::string before = "[ignore]\nn0=*!*@bad\n[op]\nn0=friend\n";
    spit(path, before);
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(ini_remove_section(path, "[ignore]"), -1);
    EXPECT_EQ(slurp(path), before);
    StringNode* list = make_list({"*!*@worse"});
    EXPECT_EQ(ini_save_list_file(path, "[ignore]", list), 0);
    EXPECT_EQ(slurp(path), before);
    // A file that can't be read is a failure too, not an empty file.
    file_replace_hook = nullptr;
    fs::create_directories(root_ + "dir.ini");
    EXPECT_EQ(ini_remove_section(root_ + "dir.ini", "[ignore]"), -1);
    EXPECT_EQ(ini_save_list_file(root_ + "dir.ini", "[ignore]", list), 0);
    fs::create_symlink("loop.ini", root_ + "loop.ini");
    EXPECT_EQ(ini_remove_section(root_ + "loop.ini", "[ignore]"), -1);
    EXPECT_EQ(ini_save_list_file(root_ + "loop.ini", "[ignore]", list), 0);
    EXPECT_TRUE(fs::is_symlink(root_ + "loop.ini"));
    // Once writing works the section is replaced, not repeated.
    EXPECT_EQ(ini_save_list_file(path, "[ignore]", list), 1);
    EXPECT_EQ(slurp(path), "[op]\nn0=friend\n\n[ignore]\nn0=*!*@worse\n");
    strlist_free(&list);
}

// A file an editor saved with a UTF-8 byte-order mark: the mark is not part
// of the first line, so the first section is found and replaced (not kept
// and repeated, which would bring the old entries back at the next load), a
// script's first line reads as written, and the mark stays at the start.
TEST_F(SettingsIni, ListFilesWithAByteOrderMark)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string control = root_ + "control.ini";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"section first", bom + "[ignore]\r\nn0=old\r\n\r\n[op]\r\nn0=x\r\n",
         bom + "[op]\r\nn0=x\r\n\r\n[ignore]\r\nn0=new\r\n"},
        {"section later", bom + "[op]\nn0=x\n[ignore]\nn0=old\n", bom + "[op]\nn0=x\n\n[ignore]\nn0=new\n"},
        {"section alone", bom + "[ignore]\nn0=old\n", bom + "[ignore]\nn0=new\n"},
        {"mark alone", bom, bom + "[ignore]\nn0=new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(control, c.before);
        StringNode* list = make_list({"new"});
        EXPECT_EQ(ini_save_list_file(control, "[ignore]", list), 1);
        strlist_free(&list);
        EXPECT_EQ(slurp(control), c.after);
        list = ini_load_list_file(control, "[ignore]", 0, 0);
        EXPECT_EQ(texts(list), (std::vector<std::string>{"new"}));
        strlist_free(&list);
        // Saved again: still one section, the mark still first.
        list = make_list({"again"});
        EXPECT_EQ(ini_save_list_file(control, "[ignore]", list), 1);
        strlist_free(&list);
        const std::string again = slurp(control);
        EXPECT_EQ(again.find("[ignore]"), again.rfind("[ignore]"));
        EXPECT_EQ(again.rfind(bom), 0u);
        list = ini_load_list_file(control, "[ignore]", 0, 0);
        EXPECT_EQ(texts(list), (std::vector<std::string>{"again"}));
        strlist_free(&list);
    }

    spit(control, bom + "[ignore]\nn0=a\n[op]\nn0=b\n");
    EXPECT_EQ(ini_remove_section(control, "[ignore]"), 0);
    EXPECT_EQ(slurp(control), bom + "[op]\nn0=b\n");

    const std::string script = root_ + "script.kst";
    spit(script, bom + "on *:CONNECT:{\r\n  echo hi\r\n}\r\n");
    StringNode* lines = ini_load_list_file(script, nullptr, 1, 0);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"on *:CONNECT:{", "  echo hi", "}"}));
    strlist_free(&lines);
    spit(script, bom);
    EXPECT_EQ(ini_load_list_file(script, nullptr, 1, 0), nullptr);
}

// A script file written whole keeps what the file had: its byte-order mark
// and its line ends; a new file gets line feeds and no mark.
TEST_F(SettingsIni, WholeListFileKeepsItsMarkAndLineEnds)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        const char* file;
        std::string before;  // empty: no file yet
        std::string after;
    };
    const Case cases[] = {
        {"mark and CR LF", "a.kst", bom + "alias eski {\r\n  echo -a ğ\r\n}\r\n",
         bom + "alias yeni {\r\n  echo -a İı\r\n}\r\n"},
        {"CR LF, no mark", "b.kst", "on *:TEXT:*:#:{ }\r\n", "alias yeni {\r\n  echo -a İı\r\n}\r\n"},
        {"mark, line feeds", "c.kst", bom + "x\n", bom + "alias yeni {\n  echo -a İı\n}\n"},
        {"mark alone", "d.kst", bom, bom + "alias yeni {\n  echo -a İı\n}\n"},
        {"plain", "e.kst", "x\n", "alias yeni {\n  echo -a İı\n}\n"},
        {"new file", "f.kst", "", "alias yeni {\n  echo -a İı\n}\n"},
        {"ini without a header", "g.ini", bom + "n0=x\r\n", bom + "n0=alias yeni {\r\nn1=  echo -a İı\r\nn2=}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root_ + c.file;
        if (!c.before.empty())
            spit(path, c.before);
        StringNode* list = make_list({"alias yeni {", "  echo -a İı", "}"});
        for (int round = 0; round < 2; ++round) {  // saved twice: the same bytes
            ASSERT_EQ(ini_save_list_file(path, nullptr, list), 1);
            EXPECT_EQ(slurp(path), c.after);
        }
        strlist_free(&list);
        list = ini_load_list_file(path, nullptr, 1, 0);
        EXPECT_EQ(texts(list), (std::vector<std::string>{"alias yeni {", "  echo -a İı", "}"}));
        strlist_free(&list);
    }
}

TEST_F(SettingsIni, SaveListFileReplacesTheFileInOneStep)
{
    const std::string path = root_ + "perform.ini";
    spit(path, "[perform]\nn0=old\n");
    ino_t before = inode_of(path);
    StringNode* list = make_list({"new"});
    g_replaces = 0;
    EXPECT_EQ(ini_save_list_file(path, "[perform]", list), 1);
    EXPECT_EQ(g_replaces, 1);
    EXPECT_NE(inode_of(path), before);
    EXPECT_EQ(slurp(path), "[perform]\nn0=new\n");
    strlist_free(&list);
}

TEST_F(SettingsIni, RemoveSectionResult)
{
    struct Case {
        const char* before;
        const char* after;
        int result;
    };
    const Case cases[] = {
        {"[a]\nk=1\n\n[gone]\nx=1\n", "[a]\nk=1\n", 1},
        {"[gone]\nx=1\n[a]\nk=1\n", "[a]\nk=1\n", 0},
        {"[a]\nk=1", "[a]\nk=1", 0},
        {"[gone]\nx=1\n", "", 1},
        {"[GONE]\nx=1\n\n[b]\n", "[b]\n", 0},
    };
    const std::string path = root_ + "r.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        spit(path, c.before);
        EXPECT_EQ(ini_remove_section(path, "[gone]"), c.result);
        EXPECT_EQ(slurp(path), c.after);
    }
    EXPECT_EQ(ini_remove_section(root_ + "missing.ini", "[gone]"), 1);
    EXPECT_FALSE(fs::exists(root_ + "missing.ini"));
    EXPECT_EQ(ini_remove_section("", "[gone]"), 1);
    EXPECT_EQ(ini_remove_section(path, ""), 1);
}

TEST_F(SettingsIni, LoadListFile)
{
    const std::string ini = root_ + "urls.ini";
    spit(ini,
         "[other]\n"
         "n0=not this\n"
         "[URLS]\n"
         "n0=Kest URL:http://kest.example\n"
         "n1=plain entry\n"
         "no equals here\n"
         "n2=\n"
         "n3=x=y\n"
         "n4=\n"
         "\n"
         "[next]\n"
         "n0=after\n");
    struct Case {
        const char* name;
        const char* header;
        int mode;
        int whole;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"values", "[urls]", 0, 0, {"Kest URL:http://kest.example", "plain entry", "x=y"}},
        {"urls only", "[urls]", 2, 0, {"Kest URL:http://kest.example"}},
        {"empty entries kept inside, dropped at the end", "[urls]", 1, 0,
         {"Kest URL:http://kest.example", "plain entry", "", "x=y"}},
        {"whole lines", "[urls]", 0, 1, {"n0=Kest URL:http://kest.example", "n1=plain entry", "n2=", "n3=x=y", "n4="}},
        {"no header starts at the top, where a section line ends it", "", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringNode* list = ini_load_list_file(ini, c.header, c.mode, c.whole);
        EXPECT_EQ(texts(list), c.expected);
        strlist_free(&list);
    }
    EXPECT_EQ(ini_load_list_file(ini, "[absent]", 0, 0), nullptr);
    EXPECT_EQ(ini_load_list_file(root_ + "missing.ini", "[urls]", 0, 0), nullptr);
    EXPECT_EQ(ini_load_list_file("", "[urls]", 0, 0), nullptr);
    spit(root_ + "bare.ini", "n0=a\nn1=b\n[sec]\nn0=c\n");
    StringNode* bare = ini_load_list_file(root_ + "bare.ini", nullptr, 0, 0);
    EXPECT_EQ(texts(bare), (std::vector<std::string>{"a", "b"}));
    strlist_free(&bare);

    const std::string plain = root_ + "script.kst";
    spit(plain, "on *:TEXT:*:#:{\r\n\r\n  echo hi\r\n}\r\n\r\n\r\n");
    StringNode* list = ini_load_list_file(plain, "[aliases]", 1, 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"on *:TEXT:*:#:{", "", "  echo hi", "}"}));
    strlist_free(&list);
    list = ini_load_list_file(plain, nullptr, 0, 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"on *:TEXT:*:#:{", "  echo hi", "}"}));
    strlist_free(&list);
}

// A list file edited by hand: the section under an indented header, or the
// section written twice. Whatever the load reads is what a save writes back
// and the next load reads again; no entry is left behind or dropped.
TEST_F(SettingsIni, HandEditedListSectionsSurviveASave)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> read;
    } cases[] = {
        {"indented header", "  [users]\nn0=5:alfa\nn1=6:beta\n[other]\nk=v\n", {"5:alfa", "6:beta"}},
        {"header with a tab and a note", "\t[Users] ; levels\nn0=5:alfa\n", {"5:alfa"}},
        {"section twice", "[users]\nn0=5:alfa\n[other]\nk=v\n[users]\nn0=14:theta\n", {"5:alfa", "14:theta"}},
        {"section twice, both indented", " [users]\nn0=1:a\n\n [users]\nn0=2:b\n", {"1:a", "2:b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root_ + "users.ini";
        spit(path, c.text);
        StringNode* list = ini_load_list_file(path, "[users]", 1, 0);
        EXPECT_EQ(texts(list), c.read);
        StringNode* grown = strlist_append(list, "3:yeni", 0);
        ASSERT_NE(grown, nullptr);
        list = grown;
        ASSERT_EQ(ini_save_list_file(path, "[users]", list), 1);
        strlist_free(&list);
        std::vector<std::string> want = c.read;
        want.push_back("3:yeni");
        // Saved twice: the second save finds the section the first wrote.
        for (int round = 0; round < 2; ++round) {
            list = ini_load_list_file(path, "[users]", 1, 0);
            EXPECT_EQ(texts(list), want) << slurp(path);
            ASSERT_EQ(ini_save_list_file(path, "[users]", list), 1);
            strlist_free(&list);
        }
        const std::string saved = slurp(path);
        // Other sections stay as they were.
        if (c.text.find("[other]") != std::string::npos) {
            EXPECT_NE(saved.find("[other]\nk=v\n"), std::string::npos) << saved;
        }
    }
    // Taking a section out of a file follows the same rule.
    const std::string path = root_ + "perform.ini";
    spit(path, "  [perform]\nn0=a\n[keep]\nx=1\n[perform]\nn0=b\n");
    ini_remove_section(path, "[perform]");
    EXPECT_EQ(slurp(path), "[keep]\nx=1\n");
}

TEST_F(SettingsIni, LongLinesNeverTurnIntoExtraEntries)
{
    // The tail of an overlong line is dropped; it is not read as a line of its own.
    const std::string path = root_ + "long.ini";
    std::string tail = "=phantom[fake]";
    spit(path, "[list]\nn0=" + std::string(9000, 'x') + tail + "\nn1=real\n");
    StringNode* list = ini_load_list_file(path, "[list]", 0, 0);
    std::vector<std::string> got = texts(list);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(4150, 'x'));
    EXPECT_EQ(got[1], "real");
    strlist_free(&list);

    // An entry of the longest length survives a save and a load whole.
    std::string longest(4150, 'y');
    list = make_list({longest, "next"});
    ASSERT_EQ(ini_save_list_file(path, "[list]", list), 1);
    strlist_free(&list);
    list = ini_load_list_file(path, "[list]", 0, 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{longest, "next"}));
    strlist_free(&list);
}

// A line longer than a list line holds is read cut; writing the list back
// after a change elsewhere keeps such a line whole, in every list-file form.
// Only a line changed by hand is written as it now reads.
TEST_F(SettingsIni, SavingAListNeverShortensALineNobodyChanged)
{
    // Characters, not bytes: the Turkish letters take two bytes each.
    auto long_line = [](const std::string& head, std::size_t chars) {
        const std::string letters[] = {"ç", "ğ", "ı", "ö", "ş", "ü", "İ", " ", "a", "Ğ"};
        std::string s = head;
        for (std::size_t i = head.size(); i < chars; ++i)
            s += letters[i % 10];
        return s;
    };
    const std::string l5000 = long_line("alias uzun1 echo -a ", 5000);
    const std::string l10000 = long_line("alias uzun2 echo -a ", 10000);
    const std::string indented = "    " + long_line("echo -a içeride ", 6000);
    const std::string flat = long_line("echo -a girintisiz ", 7000);
    const std::vector<std::string> lines = {"; Türkçe yorum: çğıöşü İĞÜŞÖÇ", l5000, "alias kisa echo -a dünya",
                                            l10000, "alias blok {", indented, flat, "}", l5000};
    const struct {
        const char* file;
        const char* header;
        bool numbered;  // the lines as "n0=" ... entries
    } forms[] = {
        {"script.kst", "[script]", false},
        {"script.ini", "[script]", true},
        {"plain.ini", nullptr, true},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.file);
        const std::string path = root_ + f.file;
        auto file_of = [&](const std::vector<std::string>& ls) {
            std::string t = f.header && f.numbered ? std::string(f.header) + "\n" : "";
            for (std::size_t i = 0; i < ls.size(); ++i)
                t += (f.numbered ? "n" + std::to_string(i) + "=" : "") + ls[i] + "\n";
            return t;
        };
        spit(path, file_of(lines));
        StringNode* list = ini_load_list_file(path, f.header, 1, 0);
        std::vector<std::string> got = texts(list);
        ASSERT_EQ(got.size(), lines.size());
        ASSERT_LE(got[1].size(), 4150u);  // held cut, as the limit wants
        ASSERT_LE(got[3].size(), 4150u);

        // A change elsewhere, and the loader's new indent on the inner line.
        StringNode* n = list;
        n = n->next->next;
        n->text = "alias kisa echo -a dünya değişti";
        n = n->next->next->next;
        ASSERT_EQ(n->text.compare(0, 4, "    "), 0);
        n->text.erase(0, 2);
        // More blanks put in front push the line over the limit: cut again.
        n = n->next;
        n->text = "  " + n->text;
        n->text.resize(4150);
        std::vector<std::string> expected = lines;
        expected[2] = "alias kisa echo -a dünya değişti";
        expected[5] = indented.substr(2);
        expected[6] = "  " + flat;
        for (int round = 0; round < 2; ++round) {  // a save of the saved file too
            SCOPED_TRACE(round);
            ASSERT_EQ(ini_save_list_file(path, f.header, list), 1);
            EXPECT_EQ(slurp(path), file_of(expected));
        }
        strlist_free(&list);

        // Changed by hand: a letter inside, or the end shortened. Such a line
        // is written as it reads now; the untouched copy stays whole.
        const struct {
            const char* what;
            std::function<void(std::string&)> edit;
        } edits[] = {
            {"a word changed", [](std::string& t) { t.replace(0, 5, "komut"); }},
            {"the end shortened", [](std::string& t) { t.resize(t.size() - 10); }},
            {"emptied", [](std::string& t) { t.clear(); }},
        };
        for (const auto& e : edits) {
            SCOPED_TRACE(e.what);
            spit(path, file_of(lines));
            list = ini_load_list_file(path, f.header, 1, 0);
            ASSERT_NE(list, nullptr);
            std::string& edited = list->next->text;
            e.edit(edited);
            std::vector<std::string> want = lines;
            want[1] = edited;
            ASSERT_EQ(ini_save_list_file(path, f.header, list), 1);
            EXPECT_EQ(slurp(path), file_of(want));
            strlist_free(&list);
        }
    }
}

// ---------------------------------------------------------------------------
// File and folder settings

TEST_F(SettingsIni, FolderSetting)
{
    fs::create_directories(root_ + "logs");
    fs::create_directories(root_ + "abs folder");
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", root_},
        {"logs", root_ + "logs/"},
        {"logs\\", root_ + "logs/"},
        {"logs//", root_ + "logs/"},
        {root_ + "abs folder", root_ + "abs folder/"},
        {"missing", root_},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string p = c.input;
        file_folder_setting(p);
        EXPECT_EQ(p, c.expected);
    }
}

TEST_F(SettingsIni, FileSettingPath)
{
    fs::create_directories(root_ + "sub");
    fs::create_directories(root_ + "elsewhere");
    spit(root_ + "sub/servers.ini", "x");
    spit(root_ + "moved.ini", "x");
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", root_ + "servers.ini"},
        {"sub\\servers.ini", root_ + "sub/servers.ini"},
        {root_ + "sub/servers.ini", root_ + "sub/servers.ini"},
        {root_ + "elsewhere/moved.ini", root_ + "moved.ini"},  // same name in the settings folder
        {"moved.ini", root_ + "moved.ini"},
        {root_ + "elsewhere/absent.ini", root_ + "servers.ini"},
        {"absent.ini", root_ + "servers.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string p = c.input;
        file_setting_path(p, "servers.ini");
        EXPECT_EQ(p, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Settings location and default files

TEST_F(SettingsIni, UserDir)
{
    std::string out;
    EXPECT_EQ(file_user_dir(out, 1 | 4), 1);
    EXPECT_EQ(out, root_ + "config/kest/");
    EXPECT_TRUE(fs::is_directory(root_ + "config"));    // the base folder is made
    EXPECT_FALSE(fs::exists(root_ + "config/kest"));   // the subfolder is not
    EXPECT_EQ(file_user_dir(out, 1), 1);
    EXPECT_EQ(out, root_ + "config/");
    EXPECT_EQ(file_user_dir(out, 2 | 4), 1);
    EXPECT_EQ(out, root_ + "data/kest/");
    EXPECT_EQ(file_user_dir(out, 3), 1);
    EXPECT_EQ(out, root_ + "config/");
    EXPECT_EQ(file_user_dir(out, 4), 0);
    EXPECT_EQ(out, "");
    // Without the variable the home folder's ".config" is used.
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(file_user_dir(out, 1 | 4), 1);
    EXPECT_EQ(out, root_ + "home/.config/kest/");
    // A relative value of the variable is ignored.
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(file_user_dir(out, 1), 1);
    EXPECT_EQ(out, root_ + "home/.config/");
}

TEST_F(SettingsIni, LocateSettings)
{
    fs::create_directories(root_ + "bin");
    program_path_override = root_ + "bin/kest";
    struct Case {
        const char* name;
        bool ini_beside_program;
        int expected_moves;
    };
    const Case cases[] = {
        {"no kest.ini beside the program", false, 1},
        {"kest.ini beside a writable program", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root_ + "bin/kest.ini");
        if (c.ini_beside_program)
            spit(root_ + "bin/kest.ini", "[kest]\n");
        settings_dir = "stale";
        ASSERT_EQ(settings_locate(), 1);
        EXPECT_EQ(settings_dir, root_ + "bin/");
        EXPECT_EQ(main_ini_path, root_ + "bin/kest.ini");
        EXPECT_EQ(user_settings_dir, root_ + "config/kest/");
        EXPECT_EQ(program_dir_writable, 1);
        EXPECT_EQ(settings_to_user_dir, c.expected_moves);
        EXPECT_EQ(ini_to_user_dir, c.expected_moves);
        EXPECT_TRUE(temp_files_left(root_ + "bin").empty());
    }

    // The start-up check may end start-up.
    settings_startup_check = [](const std::string& program) -> int {
        return program.find("/bin/kest") == std::string::npos ? 1 : 0;
    };
    EXPECT_EQ(settings_locate(), 0);
    settings_startup_check = nullptr;

    // The launcher's variables decide alone.
    ::setenv("U3_HOST_EXEC_PATH", (root_ + "bin").c_str(), 1);
    ::setenv("U3_APP_DATA_PATH", (root_ + "u3data").c_str(), 1);
    ASSERT_EQ(settings_locate(), 1);
    EXPECT_EQ(settings_dir, root_ + "u3data/");
    EXPECT_EQ(main_ini_path, root_ + "u3data/kest.ini");
    EXPECT_EQ(user_settings_dir, "");
    EXPECT_EQ(settings_to_user_dir + ini_to_user_dir + program_dir_writable, 0);
    ::unsetenv("U3_HOST_EXEC_PATH");
    ASSERT_EQ(settings_locate(), 1);  // one variable alone does not count
    EXPECT_EQ(settings_dir, root_ + "bin/");
}

TEST_F(SettingsIni, DefaultsFillAnEmptySettingsFolderOnce)
{
    fs::create_directories(root_ + "bin/defaults/scripts");
    spit(root_ + "bin/defaults/kest.ini", "[kest]\nnick=newbie\n");
    spit(root_ + "bin/defaults/servers.ini", "[servers]\n");
    spit(root_ + "bin/defaults/scripts/start.kst", "on *:START:{ }\n");
    ::chmod((root_ + "bin/defaults/kest.ini").c_str(), 0444);
    program_path_override = root_ + "bin/kest";

    ASSERT_EQ(settings_locate(), 1);
    ASSERT_EQ(settings_to_user_dir, 1);
    ASSERT_EQ(ini_copy_defaults(), 1);
    const std::string user = root_ + "config/kest/";
    EXPECT_EQ(settings_dir, user);
    EXPECT_EQ(main_ini_path, user + "kest.ini");
    EXPECT_EQ(slurp(user + "kest.ini"), "[kest]\nnick=newbie\n");
    EXPECT_EQ(slurp(user + "servers.ini"), "[servers]\n");
    EXPECT_EQ(slurp(user + "scripts/start.kst"), "on *:START:{ }\n");
    // The main file is writable even though the default copy was not.
    EXPECT_EQ(ini_write("kest", "nick", "changed", ""), 1);
    EXPECT_EQ(read("kest", "nick"), "changed");

    // A folder that holds anything is left alone.
    fs::remove(user + "servers.ini");
    ASSERT_EQ(settings_locate(), 1);
    ASSERT_EQ(ini_copy_defaults(), 1);
    EXPECT_FALSE(fs::exists(user + "servers.ini"));
    EXPECT_EQ(read("kest", "nick"), "changed");

    // Without move flags (e.g. a settings folder named on the command line) the
    // settings folder stays, and is filled when empty.
    fs::create_directories(root_ + "portable");
    settings_dir = root_ + "portable/";
    main_ini_path = settings_dir + "kest.ini";
    settings_to_user_dir = ini_to_user_dir = 0;
    ASSERT_EQ(ini_copy_defaults(), 1);
    EXPECT_EQ(settings_dir, root_ + "portable/");
    EXPECT_TRUE(fs::exists(root_ + "portable/servers.ini"));
}

}  // namespace

// A whole section written at once: the old copy of the section goes, the
// other sections stay in their place, names and values are cleaned as
// single keys are, empty values are left out; writing the same again
// changes nothing.
TEST_F(SettingsIni, WriteSectionReplacesTheSectionInOneRewrite)
{
    const std::string file = root_ + "table.ini";
    {
        std::ofstream(file) << "[before]\na=1\n\n[Table]\nold=gone\nx=9\n\n[after]\nb=2\n";
    }
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"x", "1"}, {"br[ack]et", "v"}, {"eq=key", "line\nbreak"}, {"empty", ""}, {"\x02" "bold", "b"}};
    ASSERT_EQ(ini_write_section("table", keys, file), 1);
    EXPECT_EQ(slurp(file), "[before]\na=1\n\n[after]\nb=2\n\n[table]\nx=1\nbr~ack~et=v\neq~key=line~break\nbold=b\n");
    EXPECT_EQ(read("table", "old", file), "");
    EXPECT_EQ(read("TABLE", "x", file), "1");
    expect_untouched(file, [&] { EXPECT_EQ(ini_write_section("table", keys, file), 1); });
    // An empty list removes the section and nothing else.
    ASSERT_EQ(ini_write_section("table", {}, file), 1);
    EXPECT_EQ(slurp(file).find("[table]"), std::string::npos) << slurp(file);
    EXPECT_EQ(read("after", "b", file), "2");
}

// Several keys of a section (a window's place under its own name and under
// its network's) go to disk with one rewrite; keys it does not name stay.
TEST_F(SettingsIni, WriteKeysSetsAndDeletesInOneRewrite)
{
    const std::string file = root_ + "keys.ini";
    {
        std::ofstream(file) << "[windows]\nstatus=1,2,3,4,0,1,0\n@w-Net=old\n\n[other]\n@w=stay\n";
    }
    g_replaces = 0;
    ASSERT_EQ(ini_write_keys("windows", {{"@w", "5,6,7,8,0,1,0"}, {"@w-Net", "5,6,7,8,0,1,0"}}, file), 1);
    EXPECT_EQ(g_replaces, 1);
    EXPECT_EQ(slurp(file), "[windows]\nstatus=1,2,3,4,0,1,0\n@w-Net=5,6,7,8,0,1,0\n@w=5,6,7,8,0,1,0\n\n"
                           "[other]\n@w=stay\n");
    // The same values again change nothing; names and values are cleaned as
    // single writes clean them.
    expect_untouched(file, [&] {
        EXPECT_EQ(ini_write_keys("WINDOWS", {{"@W", "5,6,7,8,0,1,0"}, {"@w-net", "5,6,7,8,0,1,0"}}, file), 1);
    });
    ASSERT_EQ(ini_write_keys("windows", {{"a=b", "x\ny"}, {"@w", ""}}, file), 1);
    EXPECT_EQ(read("windows", "a~b", file), "x~y");
    EXPECT_EQ(read("windows", "@w", file), "");
    EXPECT_EQ(read("windows", "@w-Net", file), "5,6,7,8,0,1,0");
    // Deleting keys that are not there leaves the file alone.
    expect_untouched(file, [&] { EXPECT_EQ(ini_write_keys("windows", {{"@w", ""}, {"gone", ""}}, file), 1); });
    expect_untouched(file, [&] { EXPECT_EQ(ini_write_keys("absent", {{"@w", ""}}, file), 1); });
    g_replaces = 0;
    ASSERT_EQ(ini_write_keys("windows", {{"@w-Net", ""}, {"status", ""}, {"a~b", ""}}, file), 1);
    EXPECT_EQ(g_replaces, 1);
    EXPECT_EQ(read("windows", nullptr, file), std::string());
    EXPECT_EQ(read("other", "@w", file), "stay");
}

// Reads are served from memory while the file is unchanged: every way the
// file can change under a kept copy must show in the next read, and a kept
// copy never lets a read or a write through to something that is no longer a
// plain settings file.
TEST_F(SettingsIni, KeptCopiesFollowEveryChangeOfTheFile)
{
    const std::string file = root_ + "kept.ini";
    struct Change {
        const char* what;
        bool shows_in_status;  // always changes the file's status, even within one clock tick
        std::function<void(const std::string& value)> apply;
    };
    const Change changes[] = {
        // Same size, same file, within the same clock tick as the read.
        {"rewritten in place", false, [&](const std::string& v) { spit(file, "[s]\nk=" + v + "\n"); }},
        // Same size, the old times put back after the change.
        {"times restored", false,
         [&](const std::string& v) {
             struct stat st;
             ASSERT_EQ(::stat(file.c_str(), &st), 0);
             spit(file, "[s]\nk=" + v + "\n");
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }},
        // Same size, a new file renamed over the old one.
        {"replaced by rename", true,
         [&](const std::string& v) {
             spit(file + ".new", "[s]\nk=" + v + "\n");
             fs::rename(file + ".new", file);
         }},
        {"our own write", true, [&](const std::string& v) { ASSERT_EQ(ini_write("s", "k", v.c_str(), file), 1); }},
    };
    const long long saved_settle = ini_cache_settle_ms;
    struct Restore {
        long long value;
        ~Restore() { ini_cache_settle_ms = value; }
    } restore{saved_settle};
    // As the program runs, and with every kept copy trusted at once (the
    // status checks alone, for the changes that always show in the status).
    for (long long settle : {saved_settle, 0LL}) {
        ini_cache_settle_ms = settle;
        for (const Change& c : changes) {
            if (settle == 0 && !c.shows_in_status)
                continue;
            SCOPED_TRACE(std::string(c.what) + ", settled after " + std::to_string(settle) + " ms");
            spit(file, "[s]\nk=start\n");
            EXPECT_EQ(read("s", "k", file), "start");
            // Repeated changes, each read right after it, each value as long as the last.
            for (const char* v : {"aaaaa", "bbbbb", "aaaaa", "ccccc"}) {
                SCOPED_TRACE(v);
                c.apply(v);
                EXPECT_EQ(read("s", "k", file), v);
                EXPECT_EQ(read("S", "K", file), v);
            }
        }
    }
    ini_cache_settle_ms = 0;

    // A file gone, then back with other content.
    spit(file, "[s]\nk=there\n");
    EXPECT_EQ(read("s", "k", file), "there");
    fs::remove(file);
    EXPECT_EQ(read("s", "k", file, "gone"), "gone");
    spit(file, "[s]\nk=again\n");
    EXPECT_EQ(read("s", "k", file), "again");

    // The kept path turns into a folder or a link to a device: nothing is
    // read from it and nothing written through it.
    fs::remove(file);
    fs::create_directories(file);
    EXPECT_EQ(read("s", "k", file, "none"), "none");
    EXPECT_EQ(ini_write("s", "k", "v", file), 0);
    fs::remove(file);
    spit(file, "[s]\nk=plain\n");
    EXPECT_EQ(read("s", "k", file), "plain");
    fs::remove(file);
    fs::create_symlink("/dev/null", file);
    EXPECT_EQ(read("s", "k", file, "none"), "none");
    EXPECT_EQ(ini_write("s", "k", "v", file), 0);
    EXPECT_TRUE(fs::is_symlink(file));
}

// The main settings file deleted while the program runs (or its whole
// folder) is written again whole by the next write: the sections the
// program read or wrote before stay, where only the key written was left
// and every setting saved only by other steps (a firewall password, the
// ident settings) was gone after the exit. A script's own file deleted
// starts afresh, and a dropped copy restores nothing.
TEST_F(SettingsIni, TheMainFileDeletedWhileRunningIsWrittenAgainWhole)
{
    const std::string folder = root_ + "ayarlar/";
    fs::create_directories(folder);
    SettingsLocation location(folder);
    const std::string other = folder + "betik.ini";
    struct Case {
        const char* what;
        std::function<void()> remove;
    } cases[] = {
        {"the file", [&] { fs::remove(main_ini_path); }},
        {"the whole folder", [&] { fs::remove_all(folder); }},
    };
    // The first write after the deletion: a key, a list saved as a section
    // (the perform list), a section taken out; each leaves its mark.
    StringNode* list = strlist_append(nullptr, "/join #kanal", 0);
    struct Write {
        const char* what;
        std::function<int()> run;
        std::vector<std::string> holds;  // besides the hand's note and the firewall
        const char* gone;
    } writes[] = {
        {"a key", [] { return ini_write("options", "n0", "1", main_ini_path); },
         {"\n[ident]\nuserid=kişi\n", "\n[options]\nn0=1\n"}, nullptr},
        {"a list", [&] { return ini_save_list_file(main_ini_path, "[perform]", list); },
         {"\n[ident]\nuserid=kişi\n", "\n[perform]\nn0=/join #kanal\n"}, nullptr},
        {"a section out", [] { return ini_remove_section(main_ini_path, "[ident]") >= 0 ? 1 : 0; }, {},
         "[ident]"},
    };
    for (const Case& c : cases) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(c.what) + ", then " + w.what);
            fs::create_directories(folder);
            spit(main_ini_path, "; elle yazıldı\n[socks]\npw=gizli\n");
            EXPECT_EQ(read("socks", "pw", main_ini_path), "gizli");
            ASSERT_EQ(ini_write("ident", "userid", "kişi", main_ini_path), 1);
            ASSERT_EQ(ini_write("s", "k", "v", other), 1);
            // Twice, each time after another deletion.
            for (int round = 0; round < 2; ++round) {
                c.remove();
                ASSERT_EQ(w.run(), 1);
                const std::string now = slurp(main_ini_path);
                EXPECT_EQ(now.rfind("; elle yazıldı\n[socks]\npw=gizli\n", 0), 0u) << now;
                for (const std::string& part : w.holds)
                    EXPECT_NE(now.find(part), std::string::npos) << part << "\n" << now;
                if (w.gone) {
                    EXPECT_EQ(now.find(w.gone), std::string::npos) << now;
                }
                read("socks", "pw", main_ini_path);  // the program reads on
            }
        }
        // A script's own file starts afresh.
        fs::remove(other);
        ASSERT_EQ(ini_write("t", "k", "w", other), 1);
        EXPECT_EQ(slurp(other), "[t]\nk=w\n");
    }
    strlist_free(&list);
    // The copies dropped (/flushini), the file deleted: nothing comes back.
    ASSERT_EQ(ini_write(nullptr, nullptr, nullptr, main_ini_path), 1);
    fs::remove(main_ini_path);
    ASSERT_EQ(ini_write("options", "n0", "3", main_ini_path), 1);
    EXPECT_EQ(slurp(main_ini_path), "[options]\nn0=3\n");
}

// Reading the keys of a large section one by one costs each read a lookup,
// not a pass over the whole section; a write, a change by another program
// and a read of another file or section in between are all seen.
TEST_F(SettingsIni, KeysOfALargeSectionReadOneByOne)
{
    const std::string file = root_ + "large.ini";
    const std::string other = root_ + "other.ini";
    std::string text = "[önce]\nk1=başka\n[büyük]\n";
    for (int k = 0; k < 40000; ++k)
        text += "k" + std::to_string(k) + "=değer" + std::to_string(k) + "\n";
    spit(file, text);
    spit(other, "[büyük]\nk1=öteki\n");
    ASSERT_EQ(read("büyük", "k7", file), "değer7");
    const double start = thread_cpu_ms();
    int right = 0;
    for (int k = 0; k < 2000; ++k)
        right += read("büyük", ("k" + std::to_string(k * 20)).c_str(), file) == "değer" + std::to_string(k * 20);
    const double used = thread_cpu_ms() - start;
    EXPECT_EQ(right, 2000);
    EXPECT_LT(used, 1500.0) << "2000 reads of a section of 40000 keys";

    EXPECT_EQ(read("önce", "k1", file), "başka");
    EXPECT_EQ(read("BÜYÜK", "K1", file), "değer1");
    EXPECT_EQ(read("büyük", "k1", other), "öteki");
    EXPECT_EQ(read("büyük", "k1", file), "değer1");
    ASSERT_EQ(ini_write("büyük", "k1", "yeni", file), 1);
    EXPECT_EQ(read("büyük", "k1", file), "yeni");
    spit(file, "[büyük]\nk1=elle\n");
    EXPECT_EQ(read("büyük", "k1", file), "elle");
    EXPECT_EQ(read("büyük", "k2", file, "yok"), "yok");
}

// A file too large to keep with the others (a script's store of thousands
// of entries) is split once for a run of reads, not once per key: 300 reads
// of a 1.5 MB file read it a few times, where each read used to read and
// split the whole file again. Changes are seen as in a small file, and two
// large files read in turn each give their own values.
TEST_F(SettingsIni, KeysOfAFileTooLargeToKeepWithTheOthers)
{
    SavedValues<long long> settle{ini_cache_settle_ms};
    ini_cache_settle_ms = 0;
    const std::string file = root_ + "store.ini";
    const std::string second = root_ + "second.ini";
    std::string text = "[kayıtlar]\n";
    for (int k = 0; k < 30000; ++k)
        text += "anahtar" + std::to_string(k) + "=değer " + std::to_string(k) + " ve biraz daha metin burada\n";
    ASSERT_GT(text.size(), 1400000u);
    spit(file, text);
    spit(second, "[kayıtlar]\nanahtar5=ikinci\n" + text.substr(12));
    const long long before = bytes_read_so_far();
    ASSERT_GE(before, 0) << "no count of the bytes read";
    int right = 0;
    for (int k = 0; k < 300; ++k) {
        const std::string key = "anahtar" + std::to_string(k * 100);
        right += read("kayıtlar", key.c_str(), file) == "değer " + std::to_string(k * 100) + " ve biraz daha metin burada";
    }
    EXPECT_EQ(right, 300);
    EXPECT_LT(bytes_read_so_far() - before, 10 * static_cast<long long>(text.size()));

    EXPECT_EQ(read("kayıtlar", "anahtar5", second), "ikinci");
    EXPECT_EQ(read("kayıtlar", "anahtar5", file), "değer 5 ve biraz daha metin burada");
    EXPECT_EQ(read("kayıtlar", "anahtar5", second), "ikinci");
    ASSERT_EQ(ini_write("kayıtlar", "anahtar5", "yeni", file), 1);
    EXPECT_EQ(read("kayıtlar", "anahtar5", file), "yeni");
    std::ofstream(file, std::ios::app) << "eklenen=sonradan\n";
    EXPECT_EQ(read("kayıtlar", "eklenen", file), "sonradan");
    spit(file + ".new", "[kayıtlar]\nanahtar5=elle\n");
    fs::rename(file + ".new", file);
    EXPECT_EQ(read("kayıtlar", "anahtar5", file), "elle");
    EXPECT_EQ(read("kayıtlar", "anahtar6", file, "yok"), "yok");
    fs::remove(second);
    EXPECT_EQ(read("kayıtlar", "anahtar5", second, "yok"), "yok");
}

// Writes through the list-file functions and a flush request are seen by the
// next read of the same file; many files read in turn each give their own
// values (the memory kept is bounded, the answers are not).
TEST_F(SettingsIni, KeptCopiesAndOtherWritersOfTheSameFile)
{
    const std::string file = root_ + "lists.ini";
    spit(file, "[urls]\nn0=old\n\n[s]\nk=v\n");
    ASSERT_EQ(read("urls", "n0", file), "old");
    StringNode* list = make_list({"new"});
    ASSERT_EQ(ini_save_list_file(file, "[urls]", list), 1);
    strlist_free(&list);
    EXPECT_EQ(read("urls", "n0", file), "new");
    EXPECT_EQ(read("s", "k", file), "v");
    ASSERT_EQ(ini_remove_section(file, "[urls]"), 1);
    EXPECT_EQ(read("urls", "n0", file, "none"), "none");
    EXPECT_EQ(read("s", "k", file), "v");

    EXPECT_EQ(ini_write(nullptr, nullptr, nullptr, file), 1);
    EXPECT_EQ(read("s", "k", file), "v");
    EXPECT_EQ(slurp(file), "[s]\nk=v\n");

    std::vector<std::string> files;
    for (int i = 0; i < 150; ++i) {
        files.push_back(root_ + "many" + std::to_string(i) + ".ini");
        spit(files.back(), "[s]\nk=" + std::to_string(i) + "\n");
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 150; ++i)
            ASSERT_EQ(read("s", "k", files[static_cast<std::size_t>(i)]), std::to_string(i)) << pass;

    // Large files: one past the size a kept copy may have, and several just
    // under it, more than the cache holds in all; each read and changed in turn.
    const std::string padding = "[pad]\n" + std::string(900 * 1024, 'x') + "\n";
    std::vector<std::string> large;
    for (int i = 0; i < 12; ++i) {
        large.push_back(root_ + "large" + std::to_string(i) + ".ini");
        spit(large.back(), padding + (i == 0 ? padding : std::string()) + "[s]\nk=" + std::to_string(i) + "\n");
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(std::to_string(pass) + " " + std::to_string(i));
            const std::string& f = large[static_cast<std::size_t>(i)];
            ASSERT_EQ(read("s", "k", f), std::to_string(i + pass * 100));
            ASSERT_EQ(ini_write("s", "k", std::to_string(i + (pass + 1) * 100).c_str(), f), 1);
            ASSERT_EQ(read("s", "k", f), std::to_string(i + (pass + 1) * 100));
        }
    }
}
