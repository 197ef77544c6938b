// Every help topic the program opens (a dialog's Help button, a page of the
// options dialog) has its place in the program's help document: the anchor
// "topic-" and the number, which the desktop's browser jumps to. The topics
// are the options dialog's page table and the numbers the sources hand to
// help_open; the scanner is tried on small pieces of code first.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options/options_dialog.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The topic numbers written as help_open's third argument.
std::vector<int> opened_topics(const std::string& code)
{
    std::vector<int> out;
    const std::string call = "help_open(";
    for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_'))
            continue;
        // The third argument: after two commas at the call's own depth.
        int depth = 0, commas = 0;
        std::size_t i = at + call.size();
        for (; i < code.size(); ++i) {
            const char c = code[i];
            if (c == '(' || c == '{')
                ++depth;
            else if ((c == ')' || c == '}') && depth-- == 0)
                break;
            else if (c == ',' && depth == 0 && ++commas == 2)
                break;
        }
        if (commas != 2)
            continue;
        ++i;
        while (i < code.size() && code[i] == ' ')
            ++i;
        std::size_t end = i;
        while (end < code.size() && std::isdigit(static_cast<unsigned char>(code[end])))
            ++end;
        std::size_t after = end;
        while (after < code.size() && code[after] == ' ')
            ++after;
        if (end > i && after < code.size() && code[after] == ')')
            out.push_back(std::stoi(code.substr(i, end - i)));
    }
    return out;
}

}  // namespace

TEST(HelpTopics, TheScannerFindsTheTopicNumbers)
{
    const struct {
        const char* code;
        std::vector<int> topics;
    } cases[] = {
        {"help_open(\"\", \"\", 240);", {240}},
        {"help_open(std::string(), std::string(), 610); help_open(a, b, 1360 )", {610, 1360}},
        {"help_open(path, keyword, keyword.empty() ? 510 : 0);", {}},
        {"help_open(std::string(), std::string(), topic);", {}},
        {"my_help_open(a, b, 5); help_open(f(1, 2), g(3), 7)", {7}},
        {"int help_open(const std::string& file, const std::string& keyword, int context);", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(opened_topics(c.code), c.topics);
    }
}

TEST(HelpTopics, EveryTopicTheProgramOpensHasItsPlaceInTheHelpDocument)
{
    const std::string help = slurp(fs::path(KEST_SOURCE_DIR) / "resources/help/kest.html");
    ASSERT_FALSE(help.empty());
    std::set<int> topics;
    const OptionsCategory* rows = options_categories();
    for (int i = 0; i < kOptionsCategoryRows; ++i)
        topics.insert(rows[i].help_topic);
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KEST_SOURCE_DIR) / "src")) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
            for (int t : opened_topics(slurp(e.path())))
                topics.insert(t);
    }
    // The scan found the sources' own topics (the window settings' Help button).
    EXPECT_EQ(topics.count(1360), 1u);
    std::string missing;
    for (int t : topics)
        if (t > 0 && help.find("id=\"topic-" + std::to_string(t) + "\"") == std::string::npos)
            missing += " " + std::to_string(t);
    EXPECT_TRUE(missing.empty()) << "topics without their place in the help document:" << missing;
}
