// The reach check. The program is linked once more with the linker's garbage
// collection on and every object of the layers in (kest_reach_link in
// tests/CMakeLists.txt); the linker names every section that nothing in the
// program reaches. A function of src/ among them is code the user can never
// run: it is called where its feature needs it, deleted, moved into
// tests/support when only tests use it, or named on
// tests/seams/unreached_reviewed.inc with the reason it stays. The list must
// stay true: an entry the program reaches, or that no test uses, fails too.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

// Sanitized builds make no reach link (they keep functions alive for their
// own reasons): the reach check runs on the plain build.
#ifdef KEST_UNREACHED
constexpr bool kReachLinked = true;
#else
#define KEST_UNREACHED ""
constexpr bool kReachLinked = false;
#endif

namespace {

struct ReviewedEntry {
    const char* name;     // "name", "Class::name", or "*suffix" for a family
    const char* reason;
};

const ReviewedEntry kReviewed[] = {
#include "seams/unreached_reviewed.inc"
    {nullptr, nullptr},
};

const char kListFile[] = "tests/seams/unreached_reviewed.inc";

// One function the linker dropped: its name as the source spells it
// (qualified, without parameters) and the object file it came from.
struct Dropped {
    std::string name;
    std::string object;
    bool operator<(const Dropped& o) const { return name != o.name ? name < o.name : object < o.object; }
};

// The demangled name of a symbol, "" when it cannot be demangled.
std::string demangle(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string();
}

void erase_all(std::string& s, const std::string& what)
{
    for (std::size_t at; (at = s.find(what)) != std::string::npos;)
        s.erase(at, what.size());
}

// The function a dropped code section holds, as a source file names it;
// "" for what is not a function written under src/ on its own: the
// library's and the compiler's copies of templates, lambdas and other local
// entities, clones of a function made by the optimizer, destructors (gone
// with whatever made the object), and what the meta-object compiler writes.
std::string function_of_section(const std::string& section)
{
    static const char* const kText[] = {".text.unlikely.", ".text.hot.", ".text.startup.", ".text.exit.", ".text."};
    std::string symbol;
    for (const char* prefix : kText)
        if (section.rfind(prefix, 0) == 0) {
            symbol = section.substr(std::string(prefix).size());
            break;
        }
    if (symbol.empty() || symbol.find('.') != std::string::npos)
        return {};
    if (symbol.rfind("_Z", 0) != 0)
        return symbol;   // a function with C linkage
    for (const char* skip : {"_ZSt", "_ZNSt", "_ZNKSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx", "_ZZ", "_ZTh", "_ZTv",
                             "_ZTc", "_ZGV", "_ZTI", "_ZTS", "_ZTV"})
        if (symbol.rfind(skip, 0) == 0)
            return {};
    std::string name = demangle(symbol);
    if (name.empty())
        return {};
    erase_all(name, "(anonymous namespace)::");
    erase_all(name, "[abi:cxx11]");
    const std::size_t open = name.find('(');
    name = name.substr(0, open);
    if (name.find('<') != std::string::npos || name.find("::~") != std::string::npos)
        return {};
    const std::size_t last = name.rfind("::");
    const std::string bare = last == std::string::npos ? name : name.substr(last + 2);
    for (const char* moc : {"qt_static_metacall", "qt_metacall", "qt_metacast", "metaObject"})
        if (bare == moc)
            return {};
    return name;
}

// One note line of the linker (gold: "removing unused section from '<s>'
// in file '<f>'", the classic linker: "removing unused section '<s>' in
// file '<f>'"): the dropped function and its object, when the line names a
// function of the program's own objects.
std::optional<Dropped> dropped_function(const std::string& line)
{
    if (line.find("removing unused section") == std::string::npos)
        return std::nullopt;
    const std::size_t s0 = line.find('\'');
    const std::size_t s1 = s0 == std::string::npos ? s0 : line.find('\'', s0 + 1);
    const std::size_t in_file = s1 == std::string::npos ? s1 : line.find(" in file '", s1);
    if (in_file == std::string::npos || line.back() != '\'')
        return std::nullopt;
    const std::string section = line.substr(s0 + 1, s1 - s0 - 1);
    const std::size_t f0 = in_file + 10;
    const std::string file = line.substr(f0, line.size() - 1 - f0);
    // The layers' archives, "libkest_ui.a(tab_complete.cpp.o)", and the
    // program's own entry.
    std::string object;
    const std::size_t lib = file.find("libkest_");
    const std::size_t paren = file.find('(');
    if (lib != std::string::npos && paren != std::string::npos && file.back() == ')')
        object = file.substr(paren + 1, file.size() - paren - 2);
    else if (file.find("kest_reach_link.dir/") != std::string::npos)
        object = fs::path(file).filename().string();
    else
        return std::nullopt;
    std::string name = function_of_section(section);
    if (name.empty())
        return std::nullopt;
    return Dropped{name, object};
}

bool matches(const std::string& entry, const std::string& name)
{
    if (!entry.empty() && entry[0] == '*') {
        const std::string suffix = entry.substr(1);
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return entry == name;
}

// The source file an object was compiled from, for the messages.
std::string source_of(const std::string& object, const std::map<std::string, std::string>& sources)
{
    std::string stem = object;
    if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, ".o") == 0)
        stem.resize(stem.size() - 2);
    auto it = sources.find(stem);
    return it == sources.end() ? object : it->second;
}

// Every .cpp and .h under a folder, by path relative to the source root.
std::map<std::string, std::string> read_sources(const fs::path& root, const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".inc"))
            out[fs::relative(e.path(), root).generic_string()] = slurp(e.path().string());
    }
    return out;
}

bool ident_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether the text names the function's last name as a whole word; with
// `calls`, only where it is called (followed by "(") and not declared or
// defined (a type word before it).
bool names(const std::string& text, const std::string& bare, bool calls)
{
    for (std::size_t at = text.find(bare); at != std::string::npos; at = text.find(bare, at + 1)) {
        const std::size_t end = at + bare.size();
        if ((at > 0 && ident_char(text[at - 1])) || (end < text.size() && ident_char(text[end])))
            continue;
        if (!calls)
            return true;
        std::size_t after = end;
        while (after < text.size() && text[after] == ' ')
            ++after;
        if (after >= text.size() || text[after] != '(')
            continue;
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '*' || text[before - 1] == '&'))
            --before;
        std::size_t word = before;
        while (word > 0 && ident_char(text[word - 1]))
            --word;
        const std::string prev = text.substr(word, before - word);
        if (prev == "void" || prev == "int" || prev == "bool" || prev == "string")
            continue;
        return true;
    }
    return false;
}

std::string bare_name(const std::string& name)
{
    const std::size_t last = name.rfind("::");
    return last == std::string::npos ? name : name.substr(last + 2);
}

// What the reach link dropped, read once.
const std::set<Dropped>& dropped_by_the_link()
{
    static const std::set<Dropped> dropped = [] {
        std::set<Dropped> out;
        std::istringstream notes(slurp(KEST_UNREACHED));
        for (std::string line; std::getline(notes, line);)
            if (auto d = dropped_function(line))
                out.insert(*d);
        return out;
    }();
    return dropped;
}

}  // namespace

// The notes of both linkers, and which of them name a function of the
// program's own sources.
TEST(ReachNotes, NameOnlyTheProgramsOwnFunctions)
{
    struct Case {
        const char* line;
        const char* name;     // "" when the line names none
        const char* object;
    };
    const Case cases[] = {
        {"/usr/bin/ld.gold: removing unused section from '.text._Z13tab_nicks_addRKNSt7__cxx1112basic_stringIcSt11"
         "char_traitsIcESaIcEEEiP10Connection' in file 'libkest_ui.a(tab_complete.cpp.o)'",
         "tab_nicks_add", "tab_complete.cpp.o"},
        {"/usr/bin/ld: removing unused section '.text._Z13tab_nicks_addRKNSt7__cxx1112basic_stringIcSt11"
         "char_traitsIcESaIcEEEiP10Connection' in file 'libkest_ui.a(tab_complete.cpp.o)'",
         "tab_nicks_add", "tab_complete.cpp.o"},
        // The cold part of a function names it too.
        {"/usr/bin/ld: removing unused section '.text.unlikely._Z9win_countv' in file "
         "'libkest_core.a(window_record.cpp.o)'",
         "win_count", "window_record.cpp.o"},
        // A member, const, and a function of a file's own namespace.
        {"ld: removing unused section '.text._ZNK7ListBox9rowColourEi' in file 'libkest_ui.a(list_box.cpp.o)'",
         "ListBox::rowColour", "list_box.cpp.o"},
        {"ld: removing unused section '.text._ZN12_GLOBAL__N_111remove_fromEPP10StringNodeRKNSt7__cxx1112basic_"
         "stringIcSt11char_traitsIcESaIcEEE' in file 'libkest_ui.a(tab_complete.cpp.o)'",
         "remove_from", "tab_complete.cpp.o"},
        // The program's entry object.
        {"ld: removing unused section '.text._Z5probev' in file 'tests/CMakeFiles/kest_reach_link.dir/src/program/main.cpp.o'",
         "probe", "main.cpp.o"},
        // Not the program's own: the start files and other libraries.
        {"ld: removing unused section '.text' in file '/usr/lib/x86_64-linux-gnu/crti.o'", "", ""},
        {"ld: removing unused section '.text._Z5probev' in file '/usr/lib/libother.a(x.o)'", "", ""},
        // Data, an optimizer's clone, a library template, a lambda, a
        // destructor, a template of the program and meta-object code.
        {"ld: removing unused section '.rodata._Z9win_countv' in file 'libkest_core.a(w.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._Z9win_countv.isra.0' in file 'libkest_core.a(w.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._ZSt4swapIiEvRT_S1_' in file 'libkest_core.a(w.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._ZZ4mainENKUlvE_clEv' in file 'libkest_core.a(w.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._ZN12ChanListScanD2Ev' in file 'libkest_net.a(b.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._ZN6SignalIFvvEE6removeEi' in file 'libkest_net.a(b.cpp.o)'", "", ""},
        {"ld: removing unused section '.text._ZNK7ListBox10metaObjectEv' in file 'libkest_ui.a(l.cpp.o)'", "", ""},
        // Cut short.
        {"ld: removing unused section '.text._Z9win_countv' in file 'libkest_core.a(w.cpp.o)", "", ""},
        {"ld: removing unused section '.text._Z9win_countv'", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Dropped> d = dropped_function(c.line);
        if (!*c.name) {
            EXPECT_FALSE(d.has_value()) << d->name;
            continue;
        }
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->name, c.name);
        EXPECT_EQ(d->object, c.object);
    }
}

TEST(ReachNotes, AFamilyEntryMatchesItsSuffixOnly)
{
    EXPECT_TRUE(matches("*_uninstall", "flash_uninstall"));
    EXPECT_FALSE(matches("*_uninstall", "_uninstall"));
    EXPECT_FALSE(matches("*_uninstall", "flash_uninstall_all"));
    EXPECT_TRUE(matches("win_count", "win_count"));
    EXPECT_FALSE(matches("win_count", "win_counts"));
}

#ifdef KEST_UNREACHED

// Every function the program never reaches is on the reviewed list.
TEST(ReachCheck, EveryFunctionTheProgramCannotReachIsReviewed)
{
    if (!kReachLinked)
        GTEST_SKIP() << "a sanitized build makes no reach link";
    const std::string notes = slurp(KEST_UNREACHED);
    ASSERT_NE(notes.find("removing unused section"), std::string::npos)
        << KEST_UNREACHED << " holds no notes of the linker: the reach link did not run with --print-gc-sections";
    const fs::path root = KEST_SOURCE_DIR;
    std::map<std::string, std::string> sources;   // "tab_complete.cpp" -> "src/display/tab_complete.cpp"
    for (const auto& e : fs::recursive_directory_iterator(root / "src"))
        if (e.is_regular_file() && e.path().extension() == ".cpp")
            sources[e.path().filename().string()] = fs::relative(e.path(), root).generic_string();

    for (const Dropped& d : dropped_by_the_link()) {
        bool reviewed = false;
        for (const ReviewedEntry* r = kReviewed; r->name && !reviewed; ++r)
            reviewed = matches(r->name, d.name);
        EXPECT_TRUE(reviewed) << d.name << " (" << source_of(d.object, sources)
                              << ") is never reached by the program. Call it where its feature needs it, delete it, "
                                 "move it into tests/support if only tests use it, or name it on "
                              << kListFile << " with the reason it stays.";
    }
}

// Each entry names functions the program drops and the tests use.
TEST(ReachCheck, TheReviewedListHoldsOnlyWhatTheTestsUseAndTheProgramDoes)
{
    if (!kReachLinked)
        GTEST_SKIP() << "a sanitized build makes no reach link";
    const fs::path root = KEST_SOURCE_DIR;
    const std::map<std::string, std::string> tests = read_sources(root, "tests");
    const std::map<std::string, std::string> src = read_sources(root, "src");
    const std::set<Dropped>& dropped = dropped_by_the_link();
    ASSERT_FALSE(dropped.empty()) << "the reach link names no function at all: " << KEST_UNREACHED;

    std::set<std::string> seen;
    for (const ReviewedEntry* r = kReviewed; r->name; ++r) {
        SCOPED_TRACE(r->name);
        EXPECT_TRUE(seen.insert(r->name).second) << "listed twice in " << kListFile;
        EXPECT_GT(std::string(r->reason).size(), 10u) << "an entry of " << kListFile << " says why it stays";
        std::set<std::string> hits;
        for (const Dropped& d : dropped)
            if (matches(r->name, d.name))
                hits.insert(d.name);
        EXPECT_FALSE(hits.empty()) << r->name << " is reached by the program (or is gone): remove it from "
                                   << kListFile;
        for (const std::string& name : hits) {
            const std::string bare = bare_name(name);
            bool used = false;
            for (const auto& [path, text] : tests)
                if (path.rfind("tests/seams/unreached_reviewed.inc", 0) != 0 && names(text, bare, false)) {
                    used = true;
                    break;
                }
            for (auto it = src.begin(); !used && it != src.end(); ++it)
                used = names(it->second, bare, true);
            EXPECT_TRUE(used) << name << " is called by neither the program nor a test: delete it";
        }
    }
}

#endif
