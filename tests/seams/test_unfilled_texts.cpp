// Numbered texts with a place to fill ("%s", "%d", ...) are never shown as
// they stand: a user would read "* /%s: ..." in a window. The sources are
// read and every fetch of such a text by its number must be filled where it
// is fetched:
// - text_load_string(N) as the pattern of a formatter (snprintf,
//   text_fill_pattern, script_format), or kept in a variable that is given to
//   one (or whose "%s" is replaced by hand) right after;
// - the same for a file's own helper that takes the number and hands out the
//   text without filling it (a getter, or one that prints it): each of its
//   calls with such a number must be filled where it is made.
// The scanner is tried on small pieces of code first, then on src/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

// Whether a text holds a printf place: "%" with optional flags, width,
// precision and length, then a conversion letter ("%%" is not one).
bool has_place(const std::string& t)
{
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '%')
            continue;
        std::size_t j = i + 1;
        if (t[j] == '%') {
            i = j;
            continue;
        }
        while (j < t.size() && std::strchr("-+ #0", t[j]))
            ++j;
        while (j < t.size() && (std::isdigit(static_cast<unsigned char>(t[j])) || t[j] == '.'))
            ++j;
        while (j < t.size() && std::strchr("lLh", t[j]))
            ++j;
        if (j < t.size() && std::strchr("sdiucxXf", t[j]))
            return true;
    }
    return false;
}

std::map<int, std::string> placed_texts()
{
    std::map<int, std::string> out;
    for (const OwnEntry& e : kOwnTable)
        if (has_place(e.text))
            out[e.number] = e.text;
    return out;
}

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The word (with "::" parts) that ends just before `end`, blanks skipped.
std::string word_before(const std::string& s, std::size_t end)
{
    std::size_t e = end;
    while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    std::size_t b = e;
    while (b > 0 && (is_word_char(s[b - 1]) || s[b - 1] == ':'))
        --b;
    return s.substr(b, e - b);
}

// The position of the bracket that closes the one opened at `open`.
std::size_t matching(const std::string& s, std::size_t open)
{
    const char o = s[open];
    const char c = o == '(' ? ')' : o == '{' ? '}' : ']';
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == o)
            ++depth;
        else if (s[i] == c && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// The name of the call whose argument list holds `pos`; empty when the
// statement holds it outside any call.
std::string enclosing_call(const std::string& s, std::size_t pos)
{
    int depth = 0;
    for (std::size_t i = pos; i-- > 0;) {
        const char c = s[i];
        if (c == ')')
            ++depth;
        else if (c == '(') {
            if (depth == 0)
                return word_before(s, i);
            --depth;
        } else if ((c == ';' || c == '{' || c == '}') && depth == 0) {
            return std::string();
        }
    }
    return std::string();
}

bool is_formatter(const std::string& name)
{
    for (const char* f : {"snprintf", "std::snprintf", "vsnprintf", "text_fill_pattern", "script_format",
                          "QString::asprintf"})
        if (name == f)
            return true;
    return false;
}

// Whether a body of code fills a pattern somewhere.
bool fills(const std::string& code)
{
    for (const char* f : {"snprintf(", "text_fill_pattern(", "script_format(", "asprintf(", "find(\"%"})
        if (code.find(f) != std::string::npos)
            return true;
    return false;
}

// Whether a variable given a text at `end` is filled within the next few
// lines: a formatter takes it, or its "%s" is looked for to be replaced.
bool variable_filled(const std::string& s, const std::string& var, std::size_t end)
{
    if (var.empty())
        return false;
    const std::string after = s.substr(end, 1500);
    for (std::size_t at = after.find(var); at != std::string::npos; at = after.find(var, at + 1)) {
        if ((at > 0 && is_word_char(after[at - 1])) || is_word_char(after[at + var.size()]))
            continue;
        if (is_formatter(enclosing_call(after, at)) ||
            after.compare(at + var.size(), 7, ".find(\"") == 0)
            return true;
    }
    return false;
}

// Whether the text fetched at [start, end) is filled there: the pattern of
// a formatter, or a variable's first value that is filled right after.
bool filled_at(const std::string& s, std::size_t start, std::size_t end)
{
    if (is_formatter(enclosing_call(s, start)))
        return true;
    std::size_t i = start;
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])))
        --i;
    if (i >= 12 && s.compare(i - 12, 12, "std::string(") == 0)
        i -= 12;
    while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])))
        --i;
    return i > 0 && s[i - 1] == '=' && variable_filled(s, word_before(s, i - 1), end);
}

// The integer literals of a piece of code.
std::vector<int> literals(const std::string& code)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < code.size();) {
        if (std::isdigit(static_cast<unsigned char>(code[i])) && (i == 0 || (!is_word_char(code[i - 1]) && code[i - 1] != '.'))) {
            std::size_t j = i;
            while (j < code.size() && std::isdigit(static_cast<unsigned char>(code[j])))
                ++j;
            if ((j >= code.size() || (!is_word_char(code[j]) && code[j] != '.')) && j - i <= 6)
                out.push_back(std::stoi(code.substr(i, j - i)));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// The top-level comma-separated pieces of an argument list.
std::vector<std::string> split_args(const std::string& list)
{
    std::vector<std::string> out(1);
    int depth = 0;
    for (char c : list) {
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            --depth;
        if (c == ',' && depth == 0)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// A function or lambda of the file that takes a text number (an int
// parameter) and fetches its text without filling it.
struct RawHelper {
    std::string name;
    std::size_t arg = 0;           // the number's place among the arguments
    std::size_t from = 0, to = 0;  // its own definition
};

// The function or lambda whose body holds `pos`, when its parameter
// `param` is an int: its name, the parameter's place and its body.
bool helper_around(const std::string& s, std::size_t pos, const std::string& param, RawHelper& out,
                   std::string& body)
{
    int depth = 0;
    for (std::size_t i = pos; i-- > 0;) {
        if (s[i] == '}') {
            ++depth;
            continue;
        }
        if (s[i] != '{')
            continue;
        if (depth > 0) {
            --depth;
            continue;
        }
        // An opening brace around the place: a body when a parameter list
        // (not a condition or a loop's head) stands before it.
        std::size_t k = i;
        while (k > 0 && std::isspace(static_cast<unsigned char>(s[k - 1])))
            --k;
        if (s.compare(k >= 5 ? k - 5 : 0, 5, "const") == 0)
            k -= 5;
        while (k > 0 && std::isspace(static_cast<unsigned char>(s[k - 1])))
            --k;
        if (k == 0 || s[k - 1] != ')')
            continue;
        int d = 0;
        std::size_t open = k - 1;
        for (; open > 0; --open) {
            if (s[open] == ')')
                ++d;
            else if (s[open] == '(' && --d == 0)
                break;
        }
        std::string name = word_before(s, open);
        if (name == "if" || name == "for" || name == "while" || name == "switch" || name == "catch")
            continue;
        if (name.empty() && open > 0) {
            // A lambda: "auto name = [...](...) {".
            std::size_t b = open;
            while (b > 0 && std::isspace(static_cast<unsigned char>(s[b - 1])))
                --b;
            if (b == 0 || s[b - 1] != ']')
                return false;
            std::size_t lb = s.rfind('[', b - 1);
            if (lb == std::string::npos)
                return false;
            std::size_t e = lb;
            while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1])))
                --e;
            if (e == 0 || s[e - 1] != '=')
                return false;
            name = word_before(s, e - 1);
        }
        if (name.empty())
            return false;
        const std::vector<std::string> params = split_args(s.substr(open + 1, k - 1 - open - 1));
        for (std::size_t p = 0; p < params.size(); ++p) {
            const std::string& text = params[p];
            const std::size_t at = text.rfind(param);
            if (at == std::string::npos || text.find("int") == std::string::npos)
                continue;
            const std::size_t after = at + param.size();
            if ((at > 0 && is_word_char(text[at - 1])) || (after < text.size() && is_word_char(text[after])))
                continue;
            const std::size_t close = matching(s, i);
            if (close == std::string::npos)
                return false;
            out.name = name;
            out.arg = p;
            out.from = open;
            out.to = close;
            body = s.substr(i, close - i);
            return true;
        }
        return false;
    }
    return false;
}

// The places of one source file that show a text with a place unfilled,
// as "line N: text number" notes.
std::vector<std::string> unfilled(const std::string& s, const std::map<int, std::string>& placed)
{
    std::vector<std::string> found;
    auto line_of = [&s](std::size_t pos) { return 1 + std::count(s.begin(), s.begin() + static_cast<long>(pos), '\n'); };
    const std::string fetch = "text_load_string(";
    std::vector<RawHelper> helpers;
    for (std::size_t at = s.find(fetch); at != std::string::npos; at = s.find(fetch, at + 1)) {
        if (at > 0 && is_word_char(s[at - 1]))
            continue;
        const std::size_t open = at + fetch.size() - 1;
        const std::size_t close = matching(s, open);
        if (close == std::string::npos)
            continue;
        const std::string arg = s.substr(open + 1, close - open - 1);
        if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
            const int n = std::atoi(arg.c_str());
            // With a second argument, the text goes into the variable named.
            const std::vector<std::string> args = split_args(arg);
            std::string into = args.size() > 1 ? args[1] : std::string();
            into.erase(0, into.find_first_not_of(" &"));
            const bool kept = !into.empty() && variable_filled(s, into, close + 1);
            if (placed.count(n) && !kept && !filled_at(s, at, close + 1))
                found.push_back("line " + std::to_string(line_of(at)) + ": " + std::to_string(n));
            continue;
        }
        if (arg.empty() || !(std::isalpha(static_cast<unsigned char>(arg[0])) || arg[0] == '_'))
            continue;
        RawHelper h;
        std::string body;
        if (helper_around(s, at, arg, h, body) && !fills(body))
            helpers.push_back(h);
    }
    for (const RawHelper& h : helpers) {
        for (std::size_t at = s.find(h.name + "("); at != std::string::npos; at = s.find(h.name + "(", at + 1)) {
            if ((at > 0 && (is_word_char(s[at - 1]) || s[at - 1] == '.' || s[at - 1] == '>' || s[at - 1] == ':')) ||
                (at >= h.from && at <= h.to))
                continue;
            const std::size_t open = at + h.name.size();
            const std::size_t close = matching(s, open);
            if (close == std::string::npos)
                continue;
            const std::vector<std::string> args = split_args(s.substr(open + 1, close - open - 1));
            if (h.arg >= args.size())
                continue;
            for (int n : literals(args[h.arg]))
                if (placed.count(n) && !filled_at(s, at, close + 1))
                    found.push_back("line " + std::to_string(line_of(at)) + ": " + std::to_string(n) + " through " +
                                    h.name);
        }
    }
    return found;
}

} // namespace

// The scanner on pieces of code, with text 2227 ("* /%s: ...") as the
// text with a place and 2228 as one without.
TEST(UnfilledTexts, TheScannerTellsFilledFromUnfilled)
{
    const std::map<int, std::string> placed = {{2227, "* /%s: Yerel Sunucu Çözülemiyor"}};
    struct Case {
        const char* what;
        const char* code;
        std::size_t faults;
    };
    const Case cases[] = {
        {"shown as it stands", "void f() { irc_status_echo(conn, 4, text_load_string(2227)); }", 1},
        {"a text without a place", "void f() { echo_line(w, text_load_string(2228), 4); }", 0},
        {"the pattern of snprintf",
         "void f() { std::snprintf(buf, sizeof buf, text_load_string(2227), word.c_str()); }", 0},
        {"filled by pattern", "void f() { show(text_fill_pattern(text_load_string(2227), {w})); }", 0},
        {"kept, then filled",
         "void f() { const char* f = text_load_string(2227);\n std::snprintf(b, 9, f, w); }", 0},
        {"kept, then replaced by hand",
         "void f() { std::string note = text_load_string(2227);\n auto at = note.find(\"%s\"); }", 0},
        {"kept and shown", "void f() { std::string note = text_load_string(2227);\n echo(note); }", 1},
        {"written into a variable, then replaced by hand",
         "void f() { std::string p;\n text_load_string(2227, &p);\n auto at = p.find(\"%s\"); }", 0},
        {"written into a variable and shown", "void f() { std::string p;\n text_load_string(2227, &p);\n echo(p); }",
         1},
        {"a helper that prints the number's text",
         "void say(Window* w, int id) { echo_line(w, text_load_string(id)); }\n"
         "void g() { say(w, 2227); say(w, 2228); }",
         1},
        {"a lambda that prints it",
         "void g() { auto say = [&](int text_id) { echo(text_load_string(text_id)); };\n say(2227); }", 1},
        {"a getter whose text is filled where it is asked for",
         "std::string text_of(int id) { return text_load_string(id); }\n"
         "void g() { show(text_fill_pattern(text_of(2227), {w})); }",
         0},
        {"a getter whose text is shown", "std::string text_of(int id) { return text_load_string(id); }\n"
                                         "void g() { show(text_of(2227)); }",
         1},
        {"a helper that fills", "void say(int id, const char* w) { char b[99]; snprintf(b, 99, text_load_string(id), w); }\n"
                                "void g() { say(2227, \"dcc\"); }",
         0},
        {"either number of a choice", "std::string text_of(int id) { return text_load_string(id); }\n"
                                      "void g() { show(text_of(x ? 2228 : 2227)); }",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unfilled(c.code, placed).size(), c.faults);
    }
}

TEST(UnfilledTexts, NoTextWithAPlaceIsShownUnfilled)
{
    const std::map<int, std::string> placed = placed_texts();
    ASSERT_GT(placed.size(), 100u);
    std::vector<std::string> faults;
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KEST_SOURCE_DIR) / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc"))
            continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        for (const std::string& f : unfilled(text.str(), placed))
            faults.push_back(fs::relative(e.path(), KEST_SOURCE_DIR).string() + " " + f + " \"" +
                             placed.at(std::atoi(f.substr(f.find(": ") + 2).c_str())) + "\"");
    }
    EXPECT_GT(files, 100u);
    std::string all;
    for (const std::string& f : faults)
        all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "texts shown with their places unfilled:" << all;
}
