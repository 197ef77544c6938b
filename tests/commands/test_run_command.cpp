// /run driven the way the interpreter calls it: programs start on their own,
// documents and folders go to the desktop's opener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/file_commands.h"
#include "core/string_list.h"
#include "platform/platform_utils.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> opened;
int open_answer = 1;
int record_open(const std::string& path)
{
    opened.push_back(path);
    return open_answer;
}

void write(const std::string& path, const std::string& text, bool program = false)
{
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), program ? 0700 : 0600);
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text of a file once it holds a whole line, or "" after a generous bound.
std::string wait_for_line(const std::string& path)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::string t = read(path);
        if (!t.empty() && t.back() == '\n')
            return t;
        if (std::chrono::steady_clock::now() > end)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class RunCommandTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    TempSettingsDir temp{"kest_run_"};
    std::string dir;
    ExecArgs run_args;

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        dir = temp.path();
        opened.clear();
        open_answer = 1;
        desktop_open_hook = record_open;
        script_error_clear();
        write(dir + "notlar.txt", "çığ\n");
        write(dir + "iki kelime.txt", "öz\n");
        std::filesystem::create_directory(dir + "klasör");
        std::filesystem::create_directory(dir + "iki klasör");
        // A program that writes its working folder and its words.
        write(dir + "yaz.sh", "#!/bin/sh\necho \"$PWD|$*\" > \"" + dir + "yazdı.txt\"\n", true);
    }

    void TearDown() override { script_error_clear(); }

    int run(const std::string& line)
    {
        CommandCall c;
        c.tokens = tok_split(line, ' ');
        c.line = line;
        c.show = 1;
        c.run = &run_args;
        return cmd_run(c);
    }

    std::string pending()
    {
        std::string t = script_error_state.text;
        script_error_clear();
        return t;
    }
};

TEST_F(RunCommandTest, DocumentsAndFoldersGoToTheDesktopOpener)
{
    struct Case {
        const char* line;      // after "run ", with the settings folder for {d}
        const char* opened;    // what the opener gets, after the settings folder
    } cases[] = {
        {"notlar.txt", "notlar.txt"},                // a bare name the settings folder holds
        {"{d}notlar.txt", "notlar.txt"},             // a full path
        {"{d}notlar.txt ek sözcükler", "notlar.txt"},
        {"{d}iki kelime.txt", "iki kelime.txt"},     // a name with a blank in it
        {"\"{d}iki kelime.txt\"", "iki kelime.txt"}, // quoted
        {"{d}klasör", "klasör"},                     // a folder
        {"{d}iki klasör", "iki klasör"},             // a folder with a blank in it
        {"{d}iki klasör ek", "iki klasör"},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        if (const auto p = line.find("{d}"); p != std::string::npos)
            line.replace(p, 3, dir);
        opened.clear();
        EXPECT_EQ(run("run " + line), kScriptDone) << line;
        EXPECT_EQ(pending(), "") << line;
        ASSERT_EQ(opened.size(), 1u) << line;
        EXPECT_EQ(opened[0], dir + c.opened) << line;
    }
    // The same document again is opened again.
    opened.clear();
    EXPECT_EQ(run("run notlar.txt"), kScriptDone);
    EXPECT_EQ(run("run notlar.txt"), kScriptDone);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(RunCommandTest, ADocumentNothingOpensIsReported)
{
    open_answer = 0;
    EXPECT_EQ(run("run " + dir + "notlar.txt"), kScriptFailed);
    EXPECT_EQ(pending(), "* /run: Açılamıyor '" + dir + "notlar.txt'");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(RunCommandTest, ProgramsStartThemselvesAndMissingOnesAreNotOpened)
{
    // A program is started with its words, never handed to the opener.
    EXPECT_EQ(run("run " + dir + "yaz.sh bir iki"), kScriptDone);
    EXPECT_EQ(pending(), "");
    std::string want = dir;
    if (want.size() > 1 && want.back() == '/')
        want.pop_back();
    EXPECT_EQ(wait_for_line(dir + "yazdı.txt"), want + "|bir iki\n");
    // Neither a missing program nor a missing document reaches the opener.
    EXPECT_EQ(run("run " + dir + "yok.txt"), kScriptFailed);
    EXPECT_NE(pending().find("* /run: Açılamıyor"), std::string::npos);
    EXPECT_EQ(run("run kest-olmayan-program-adi"), kScriptFailed);
    EXPECT_NE(pending().find("* /run: Açılamıyor"), std::string::npos);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
