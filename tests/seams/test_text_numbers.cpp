// Every numbered text the program fetches by a number written in its
// sources must be in the string table: a missing number reads as an empty
// text, which a user sees as a blank menu row, an empty message or a button
// without a caption. The sources are read and the numbers handed to the
// fetching calls are looked up; the scanner is tried on small pieces of
// code first, then on src/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct OwnEntry {
    int number;
    const char* text;
};

const OwnEntry kOwnTable[] = {
#include "resources/string_table.inc"
};

// The calls that take a text's number, and which of their arguments it is
// (0 the first).
const struct Fetch {
    const char* name;
    int argument;
} kFetches[] = {
    {"text_load_string", 0},
    {"text_fill_id", 0},
    {"numbered", 0},
    {"menu_popup_add_fixed", 1},
    {"add_fixed", 1},
};

bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The literal numbers the code hands to a fetching call: "name(" not part of
// a longer word, then the argument's text when it is a plain number.
std::vector<int> fetched_numbers(const std::string& code)
{
    std::vector<int> out;
    for (const Fetch& f : kFetches) {
        const std::string call = std::string(f.name) + "(";
        for (std::size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
            if (at > 0 && word_char(code[at - 1]))
                continue;
            std::size_t i = at + call.size();
            // Skip the arguments before the number (no nested brackets in them).
            bool plain = true;
            for (int skip = 0; skip < f.argument && plain; ++skip) {
                while (i < code.size() && code[i] != ',' && code[i] != ')' && code[i] != '(')
                    ++i;
                plain = i < code.size() && code[i] == ',';
                ++i;
            }
            if (!plain)
                continue;
            while (i < code.size() && code[i] == ' ')
                ++i;
            std::size_t end = i;
            while (end < code.size() && std::isdigit(static_cast<unsigned char>(code[end])))
                ++end;
            if (end == i || end - i > 5)
                continue;
            std::size_t after = end;
            while (after < code.size() && code[after] == ' ')
                ++after;
            if (after < code.size() && (code[after] == ')' || code[after] == ','))
                out.push_back(std::stoi(code.substr(i, end - i)));
        }
    }
    return out;
}

std::set<int> table_numbers()
{
    std::set<int> out;
    for (const OwnEntry& e : kOwnTable)
        out.insert(e.number);
    return out;
}

}  // namespace

TEST(TextNumbers, TheScannerFindsTheNumbersHandedToTheFetchingCalls)
{
    const struct {
        const char* code;
        std::vector<int> numbers;
    } cases[] = {
        {"x = text_load_string(3806);", {3806}},
        {"menu_popup_add_fixed(menu, 3805, 6996);", {3805}},
        {"add_fixed(menu,  12 , 7000)", {12}},
        {"text_fill_id(5017, {t->file, t->nick})", {5017}},
        // Not a number, part of a longer word, a number further on, an
        // expression.
        {"text_load_string(id); my_text_load_string(99); text_load_string(kText);", {}},
        {"menu_popup_add_fixed(make(1, 2), 3805, 1)", {}},
        {"text_load_string(5300 + slot)", {}},
        {"text_load_string(123456)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fetched_numbers(c.code), c.numbers);
    }
}

TEST(TextNumbers, EveryTextFetchedByItsNumberIsInTheTable)
{
    const std::set<int> table = table_numbers();
    ASSERT_GT(table.size(), 500u);
    std::string missing;
    std::size_t files = 0, calls = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KEST_SOURCE_DIR) / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc"))
            continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        for (int n : fetched_numbers(text.str())) {
            ++calls;
            if (!table.count(n))
                missing += "\n  " + fs::relative(e.path(), KEST_SOURCE_DIR).string() + ": " + std::to_string(n);
        }
    }
    EXPECT_GT(files, 100u);
    EXPECT_GT(calls, 300u);
    EXPECT_TRUE(missing.empty()) << "texts fetched by a number the string table lacks:" << missing;
}
