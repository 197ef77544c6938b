// Popup definitions: the line grammar, building menus from popup files and
// script "menu" sections (nesting, separators, hidden items, styles,
// dynamic submenus, merging), finding a clicked item's command again, and
// the popup files with their list in the main settings.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "script/exec/script_hooks.h"
#include "script/popup_defaults.h"
#include "script/popups.h"
#include "events_fixture.h"

namespace {

using events_test::EventsTest;

// The menu as text: items by caption, "-" for separators, submenus as
// "caption[...]"; "*" marks greyed entries, "+" checked ones.
std::string shape(const PopupMenu& menu)
{
    std::string out;
    for (const PopupItem& it : menu.items) {
        if (!out.empty())
            out += ",";
        if (it.type == PopupItem::kSeparator) {
            out += "-";
            continue;
        }
        if (it.flags & kMenuChecked)
            out += "+";
        if (it.flags & kMenuGrayed)
            out += "*";
        out += it.caption;
        if (it.type == PopupItem::kSubmenu)
            out += "[" + (it.sub ? shape(*it.sub) : std::string()) + "]";
    }
    return out;
}

const PopupItem* find_caption(const PopupMenu& menu, const std::string& caption)
{
    for (const PopupItem& it : menu.items) {
        if (it.caption == caption)
            return &it;
        if (it.sub)
            if (const PopupItem* f = find_caption(*it.sub, caption))
                return f;
    }
    return nullptr;
}

std::string slurp_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class PopupsTest : public EventsTest {
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        popup_files_free();
        opt_set(OPT_POPUP_FILE_KIND, 0);
    }
    void TearDown() override
    {
        popup_files_free();
        popup_build_ctx.target.clear();
        EventsTest::TearDown();
    }
    // popups.ini with the lines of each section.
    void write_popups(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                      const std::string& name = "popups.ini")
    {
        std::vector<std::string> out;
        for (const auto& [section, lines] : sections) {
            out.push_back(section);
            for (std::size_t i = 0; i < lines.size(); ++i)
                out.push_back("n" + std::to_string(i) + "=" + lines[i]);
        }
        write_file(name, out);
    }
    PopupMenu build(int kind, const std::string& name, const std::string& target = "")
    {
        popup_build_ctx.target = target;
        PopupMenu m = popup_build_menu(popup_lines_of_kind(kind), name, nullptr, conn, nullptr);
        popup_build_ctx.target.clear();
        return m;
    }
    // The command found again for the item of that caption.
    std::string command_of(const PopupMenu& menu, const std::string& caption, int kind,
                           ScriptFile** script = nullptr)
    {
        const PopupItem* it = find_caption(menu, caption);
        if (!it)
            return "(no item " + caption + ")";
        std::string text;
        StringNode* line = nullptr;
        ScriptFile* owner = nullptr;
        if (!popup_command_of_id(it->id, popup_lines_of_kind(kind), &line, &text, &owner))
            return "(not found)";
        if (script)
            *script = owner;
        return text;
    }
};

TEST(PopupGrammar, LineSplitTable)
{
    const struct {
        const char* text;
        const char* caption;
        const char* commands;
    } cases[] = {
        {"Whois:/whois $1", "Whois", "/whois $1"},
        {"Whois   :   /whois", "Whois", "/whois"},
        {"Op {", "Op", "{"},
        {"Op:{", "Op", "{"},
        {"Op {  echo x }", "Op", "{  echo x }"},
        {"a{b", "a{b", ""},              // "{" not after a blank
        {"x {y", "x {y", ""},            // "{" not before a blank or the end
        {"Time: $time:x", "Time", "$time:x"},  // the first ":" ends the caption
        {"Empty:", "Empty", ""},
        {":cmd", "", "cmd"},
        {"Header", "Header", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string caption = "stale";
        EXPECT_EQ(popup_split_line(c.text, &caption), c.commands);
        EXPECT_EQ(caption, c.caption);
    }
}

TEST(PopupGrammar, StyleTable)
{
    const struct {
        const char* caption;
        int style;
        unsigned flags;
        const char* rest;
    } cases[] = {
        {"$style(3) Op", 3, kMenuChecked | kMenuGrayed, "Op"},
        {"$style(1)x", 1, kMenuChecked, "x"},
        {"$style(2)   Greyed", 2, kMenuGrayed, "Greyed"},
        {"$style(0) Plain", 0, 0, "Plain"},
        {"$STYLE(1) Upper", 1, kMenuChecked, "Upper"},
        {"$style(3 unclosed", 0, 0, "$style(3 unclosed"},
        {"Plain $style(3)", 0, 0, "Plain $style(3)"},   // only at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        std::string caption = c.caption;
        unsigned flags = 0;
        EXPECT_EQ(popup_style(caption, &flags), c.style);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(caption, c.rest);
    }
    // Greyed clears disabled.
    std::string caption = "$style(2) x";
    unsigned flags = kMenuDisabled;
    popup_style(caption, &flags);
    EXPECT_EQ(flags, kMenuGrayed);
}

TEST_F(PopupsTest, AFileBuildsNestedItemsAndLeavesOutWhatIsEmpty)
{
    write_popups({{"[lpopup]",
                   {"-", "Whois $1:/whois $1", "-", "-", "Modes", ".Op:/mode # +o $1",
                    ".$style(3) Voice:/mode # +v $1", ".Deep", "..Deeper:/echo deep", ".Back:/echo back",
                    "Nothing", ".%popup_unset:/echo never", "%popup_unset:/echo hidden",
                    "Block {", "  echo -a one", "  echo -a two", "}", "Tail:/echo tail",
                    "Colon only:", "Blanks after:   ", "-"}}});
    ASSERT_TRUE(popup_files_load_all());
    PopupMenu m = build(kPopupFileNicklist, "nicklist", "alice");
    EXPECT_EQ(shape(m),
              "Whois alice,-,Modes[Op,+*Voice,Deep[Deeper],Back],*Nothing[],Block,Tail");
    // Ids are 7000 plus the line's place; each is found again with its command.
    const struct {
        const char* caption;
        int line;
        const char* command;
    } items[] = {
        {"Whois alice", 1, "/whois $1"},
        {"Op", 5, "/mode # +o $1"},
        {"Deeper", 8, "/echo deep"},
        {"Back", 9, "/echo back"},
        {"Block", 13, "{"},
        {"Tail", 17, "/echo tail"},
    };
    for (const auto& it : items) {
        SCOPED_TRACE(it.caption);
        const PopupItem* found = find_caption(m, it.caption);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, kPopupFirstId + it.line);
        EXPECT_EQ(command_of(m, it.caption, kPopupFileNicklist), it.command);
    }
    // An id that no item has finds nothing.
    std::string text;
    EXPECT_EQ(popup_command_of_id(kPopupFirstId + 2, popup_lines_of_kind(kPopupFileNicklist), nullptr,
                                  &text, nullptr),
              0);
    // A block's copy ends with its closing brace.
    StringNode* line = nullptr;
    ASSERT_TRUE(popup_command_of_id(find_caption(m, "Block")->id,
                                    popup_lines_of_kind(kPopupFileNicklist), &line, &text, nullptr));
    StringNode* block = popup_block_copy(line, text);
    std::vector<std::string> texts;
    for (StringNode* n = block; n; n = n->next)
        texts.push_back(n->text);
    strlist_free(&block);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(), "}");
}

TEST_F(PopupsTest, DeepNestingStopsAtItsLimitWithoutLosingItems)
{
    // Each line one level deeper than the one before: far more levels than
    // a menu can hold.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(std::string(static_cast<std::size_t>(i), '.') + "L" + std::to_string(i));
    lines.push_back(std::string(3000, '.') + "Leaf:/echo leaf");
    write_popups({{"[mpopup]", lines}});
    ASSERT_TRUE(popup_files_load_all());
    PopupMenu m = build(kPopupFileStatus, "status");
    int depth = 0;
    const PopupMenu* level = &m;
    while (level->items.size() == 1 && level->items[0].sub) {
        level = level->items[0].sub.get();
        ++depth;
    }
    EXPECT_EQ(depth, 32);
    // The lines past the limit stand in the deepest menu; the leaf is there.
    ASSERT_TRUE(find_caption(*level, "Leaf"));
    EXPECT_EQ(command_of(m, "Leaf", kPopupFileStatus), "/echo leaf");
}

TEST_F(PopupsTest, BuildingTwiceGivesTheSameMenuAndSerialsAdvance)
{
    write_popups({{"[mpopup]", {"One:/echo 1", "Sub", ".Two:/echo 2"}}});
    ASSERT_TRUE(popup_files_load_all());
    PopupMenu first = build(kPopupFileStatus, "status");
    PopupMenu second = build(kPopupFileStatus, "status");
    EXPECT_EQ(shape(first), shape(second));
    EXPECT_EQ(find_caption(first, "Two")->id, find_caption(second, "Two")->id);
    EXPECT_NE(first.items[0].data >> 16, second.items[0].data >> 16);
    // After 9999 the serial starts again at 1.
    popup_build_ctx.serial = 9999;
    PopupMenu third = build(kPopupFileStatus, "status");
    EXPECT_EQ(third.items[0].data >> 16, 1u);
}

TEST_F(PopupsTest, ScriptSectionsMatchByNameAndPatternAndMergeSubmenus)
{
    write_popups({{"[cpopup]", {"Tools", ".From file:/echo file"}}});
    ASSERT_TRUE(popup_files_load_all());
    ASSERT_TRUE(load_script("a.kst", {"menu status,channel {", "Tools", ".From a:/echo a", "}",
                                      "menu query {", "Query only:/echo q", "}"}));
    ASSERT_TRUE(load_script("b.kst", {"menu * {", "sclick:/echo handler", "Tools", ".From b:/echo b",
                                      "Also:/echo b2", "}"}));
    const struct {
        int kind;
        const char* name;
        const char* shape;
    } cases[] = {
        {kPopupFileChannel, "channel", "Tools[From file,-,From a,-,From b],-,Also"},
        {kPopupFileStatus, "status", "Tools[From a,-,From b],Also"},
        {kPopupFileQuery, "query", "Query only,Tools[From b],Also"},
        {kPopupFileNicklist, "nicklist", "Tools[From b],Also"},
        {kPopupFileCustom, "@mywin", "Tools[From b],Also"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PopupMenu m = build(c.kind, c.name);
        EXPECT_EQ(shape(m), c.shape);
    }
    // The owning script of an item is found with its command.
    PopupMenu m = build(kPopupFileChannel, "channel");
    ScriptFile* owner = nullptr;
    EXPECT_EQ(command_of(m, "From a", kPopupFileChannel, &owner), "/echo a");
    ASSERT_TRUE(owner);
    EXPECT_NE(owner->path.find("a.kst"), std::string::npos);
    EXPECT_EQ(command_of(m, "From file", kPopupFileChannel, &owner), "/echo file");
    EXPECT_EQ(owner, nullptr);
}

// Submenus merge with the case of every letter ignored, Turkish letters
// too, and either i for the other: "KANAL ARAÇLARI" (written with caps on)
// joins "Kanal Araçları", "işlemler" and "IŞLEMLER" join "İşlemler"; a
// caption that differs in a letter stays apart.
TEST_F(PopupsTest, SubmenusMergeWithTurkishLettersOfEitherCase)
{
    write_popups({{"[cpopup]", {"Kanal Ara\xc3\xa7lar\xc4\xb1", ".Dosyadan:/echo d",
                                "\xc4\xb0\xc5\x9flemler", ".Bir:/echo 1"}}});
    ASSERT_TRUE(popup_files_load_all());
    ASSERT_TRUE(load_script("t.kst", {"menu channel {", "KANAL ARA\xc3\x87LARI", ".Betikten:/echo b",
                                      "i\xc5\x9flemler", ".\xc4\xb0ki:/echo 2", "I\xc5\x9eLEMLER",
                                      ".\xc3\x9c\xc3\xa7:/echo 3", "\xc4\xb0slemler", ".D\xc3\xb6rt:/echo 4",
                                      "}"}));
    PopupMenu m = build(kPopupFileChannel, "channel");
    EXPECT_EQ(shape(m), "Kanal Ara\xc3\xa7lar\xc4\xb1[Dosyadan,-,Betikten],"
                        "\xc4\xb0\xc5\x9flemler[Bir,-,\xc4\xb0ki,-,\xc3\x9c\xc3\xa7],-,"
                        "\xc4\xb0slemler[D\xc3\xb6rt]");
}

TEST_F(PopupsTest, TheSameLineInTwoFilesIsFoundThroughItsOwnId)
{
    write_popups({{"[cpopup]", {"Same:/echo same"}}});
    ASSERT_TRUE(popup_files_load_all());
    ASSERT_TRUE(load_script("same.kst", {"menu channel {", "Same:/echo same", "}"}));
    PopupMenu m = build(kPopupFileChannel, "channel");
    ASSERT_EQ(shape(m), "Same,-,Same");
    for (int i : {0, 2}) {
        std::string text;
        StringNode* line = nullptr;
        ScriptFile* owner = nullptr;
        ASSERT_TRUE(popup_command_of_id(m.items[static_cast<std::size_t>(i)].id,
                                        popup_lines_of_kind(kPopupFileChannel), &line, &text, &owner));
        EXPECT_EQ(text, "/echo same");
        EXPECT_EQ(owner != nullptr, i == 2) << "item " << i;
    }
    EXPECT_NE(m.items[0].id, m.items[2].id);
}

TEST_F(PopupsTest, SubmenuIdentifierAddsDynamicItems)
{
    ASSERT_TRUE(load_script("dyn.kst",
                            {"alias pop.dyn {", "  if ($1 == 1) return One:/say one",
                             "  if ($1 == 2) return -", "  if ($1 == 3) return Three:/say three",
                             "}", "alias pop.many { if ($1 isnum) return Item $1:/say $1 }",
                             "alias pop.once { return Once:/say once }",
                             "menu status {", "$submenu($pop.dyn($1))", "}",
                             "menu query {", "$submenu($pop.many($1))", "}",
                             "menu nicklist {", "$submenu($pop.once)", "}"}));
    ASSERT_TRUE(popup_files_load_all());
    PopupMenu m = build(kPopupFileStatus, "status");
    EXPECT_EQ(shape(m), "One,-,Three");
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[2].id, m.items[0].id + 1) << "dynamic items take consecutive ids";
    // The item runs in the script whose section made it (its local aliases).
    ScriptFile* owner = nullptr;
    EXPECT_EQ(command_of(m, "Three", kPopupFileStatus, &owner), "/say three");
    ASSERT_TRUE(owner);
    EXPECT_NE(owner->path.find("dyn.kst"), std::string::npos);
    // Found once: the list of the last build is freed by the lookup.
    std::string text;
    EXPECT_EQ(popup_command_of_id(m.items[0].id, nullptr, nullptr, &text, nullptr), 0);

    // At most 250 numbered calls.
    PopupMenu many = build(kPopupFileQuery, "query");
    ASSERT_EQ(many.items.size(), 250u);
    EXPECT_EQ(many.items.back().caption, "Item 250");
    // Without $1 in the call, one call only.
    PopupMenu once = build(kPopupFileNicklist, "nicklist");
    EXPECT_EQ(shape(once), "Once");

    // Outside a build the identifier adds nothing.
    std::string line = "$submenu($pop.once)";
    ident_eval_text(nullptr, &line, nullptr, nullptr, 0, 0, -1, nullptr, conn);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(popup_build_ctx.dynamic.empty());
}

// The "begin" and "end" calls add what they return like the numbered ones:
// a heading item before the list, a separator after it.
TEST_F(PopupsTest, SubmenuBeginAndEndCallsAddTheirLines)
{
    ASSERT_TRUE(load_script("ends.kst",
                            {"alias pop.ends {", "  if ($1 == begin) return Başlık:/say baş",
                             "  if ($1 == 1) return Bir:/say bir", "  if ($1 == end) return -",
                             "}",
                             "alias pop.frame {", "  if ($1 == begin) return -",
                             "  if ($1 == end) return Son öğe:/say son", "}",
                             "menu status {", "Önce:/echo önce", "$submenu($pop.ends($1))",
                             "Sonra:/echo sonra", "}",
                             "alias pop.full {", "  if ($1 == begin) return Baş:/say b",
                             "  if ($1 == end) return Son:/say s", "  return N $1:/say $1", "}",
                             "menu query {", "Önce:/echo önce", "$submenu($pop.frame($1))", "}",
                             "menu nicklist {", "$submenu($pop.full($1))", "}"}));
    ASSERT_TRUE(popup_files_load_all());
    struct Case {
        int kind;
        const char* name;
        const char* shape;
    };
    const Case cases[] = {
        {kPopupFileStatus, "status", "Önce,Başlık,Bir,-,Sonra"},
        // No numbered item: the begin and end lines still stand.
        {kPopupFileQuery, "query", "Önce,-,Son öğe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupMenu m = build(c.kind, c.name);
        EXPECT_EQ(shape(m), c.shape);
    }
    PopupMenu m = build(kPopupFileStatus, "status");
    EXPECT_EQ(command_of(m, "Başlık", kPopupFileStatus), "/say baş");
    // A full list of 250 numbered lines keeps its begin and end lines.
    PopupMenu full = build(kPopupFileNicklist, "nicklist");
    ASSERT_EQ(full.items.size(), 252u);
    EXPECT_EQ(full.items.front().caption, "Baş");
    EXPECT_EQ(full.items[250].caption, "N 250");
    EXPECT_EQ(full.items.back().caption, "Son");
}

TEST_F(PopupsTest, FilesLoadFromTheirSectionsAndTheListIsWritten)
{
    write_popups({{"[mpopup]", {"S:/echo s"}},
                  {"[cpopup]", {"C:/echo c"}},
                  {"[qpopup]", {"Q:/echo q"}},
                  {"[lpopup]", {"L:/echo l"}},
                  {"[bpopup]", {"B:/echo b"}}});
    ASSERT_TRUE(popup_files_load_all());
    const char* expected[] = {"S:/echo s", "C:/echo c", "Q:/echo q", "L:/echo l", "B:/echo b"};
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        StringNode* lines = popup_lines_of_kind(kind);
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->text, expected[kind]);
        EXPECT_EQ(lines->next, nullptr);
    }
    ASSERT_TRUE(popup_files_save_list(0));
    for (int kind = 0; kind <= 4; ++kind) {
        std::string value;
        ini_read("pfiles", ("n" + std::to_string(kind)).c_str(), "", value, 1024, main_ini_path);
        EXPECT_EQ(value, "popups.ini") << kind;
    }
    // A custom window's file is never listed.
    write_popups({{"[upopup]", {"U:/echo u"}}}, "custom.ini");
    ASSERT_TRUE(popup_file_load(dir + "custom.ini", kPopupFileCustom));
    ASSERT_TRUE(popup_files_save_list(0));
    std::string n5;
    ini_read("pfiles", "n5", "", n5, 1024, main_ini_path);
    EXPECT_EQ(n5, "");
    EXPECT_EQ(popup_lines_of_kind(kPopupFileCustom)->text, "U:/echo u");
}

TEST_F(PopupsTest, LoadingAChannelFileReplacesOnlyThatKind)
{
    write_popups({{"[mpopup]", {"S:/echo s"}}, {"[cpopup]", {"C:/echo c"}}});
    write_popups({{"[cpopup]", {"New:/echo new"}}}, "other.ini");
    ASSERT_TRUE(popup_files_load_all());
    PopupFile* channel = popup_file_of_kind(kPopupFileChannel);
    ASSERT_TRUE(channel);
    for (PopupFile* f = popup_files_head; f; f = f->next)
        f->current = f == channel;
    for (int round = 0; round < 2; ++round) {  // the same load twice
        SCOPED_TRACE(round);
        PopupFile* loaded = popup_file_load(dir + "other.ini", kPopupFileChannel);
        ASSERT_TRUE(loaded);
        int count = 0;
        PopupFile* last = nullptr;
        for (PopupFile* f = popup_files_head; f; f = f->next, ++count)
            last = f;
        EXPECT_EQ(count, 5);
        EXPECT_EQ(last, loaded) << "the new record goes to the end";
        EXPECT_EQ(loaded->current, 1) << "the current flag carries over";
        EXPECT_EQ(popup_file_current(), loaded);
        EXPECT_EQ(popup_lines_of_kind(kPopupFileChannel)->text, "New:/echo new");
        EXPECT_EQ(popup_lines_of_kind(kPopupFileStatus)->text, "S:/echo s");
    }
    // An empty path loads nothing; a missing file an empty record.
    EXPECT_EQ(popup_file_load("", kPopupFileQuery), nullptr);
    PopupFile* missing = popup_file_load(dir + "nowhere.ini", kPopupFileQuery);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->lines, nullptr);
}

TEST_F(PopupsTest, SavingWritesTheSectionAndKeepsTheOthers)
{
    write_popups({{"[mpopup]", {"S:/echo s"}}, {"[cpopup]", {"C:/echo c"}}});
    ASSERT_TRUE(popup_files_load_all());
    PopupFile* status = popup_file_of_kind(kPopupFileStatus);
    ASSERT_TRUE(status && status->lines);
    status->lines->text = "Changed:/echo changed";
    status->modified = 1;
    ASSERT_TRUE(popup_file_save(nullptr, kPopupFileStatus));
    EXPECT_EQ(status->modified, 0);
    const std::string file = slurp_file(dir + "popups.ini");
    EXPECT_NE(file.find("Changed:/echo changed"), std::string::npos) << file;
    EXPECT_NE(file.find("C:/echo c"), std::string::npos) << file;
    EXPECT_EQ(file.find("S:/echo s"), std::string::npos) << file;
    // Read again, the file gives the saved lines.
    ASSERT_TRUE(popup_files_load_all());
    EXPECT_EQ(popup_lines_of_kind(kPopupFileStatus)->text, "Changed:/echo changed");
}

}  // namespace

// A popup file or a script whose line the reader had to cut offers none of
// its items: the cut may have taken the "}" of a block, and choosing that
// item would run the items after it as its commands. The user is told at
// the load (a custom window's file, read again at every mouse event of the
// window, is held back without a word); the other sources still build, the
// editor still has the lines to mend, and the file read again whole offers
// its items once more.
TEST_F(PopupsTest, SourcesReadDamagedOfferNoItems)
{
    const std::string cut = "  echo " + std::string(kLongText, 'x') + " }";
    const std::vector<std::string> damaged = {"Block {", cut, "Quit:/quit", "}"};
    const std::vector<std::string> mended = {"Block {", "  echo fine", "}", "Quit:/quit"};
    const struct {
        const char* name;
        int kind;
        const char* section;
        const char* file;
        bool told;
    } cases[] = {
        {"channel", kPopupFileChannel, "[cpopup]", "chan.ini", true},
        {"menubar", kPopupFileMenubar, "[bpopup]", "bar.ini", true},
        {"custom", kPopupFileCustom, "[upopup]", "custom.ini", false},
    };
    write_popups({{"[mpopup]", {"Status:/echo s"}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popup_files_free();
        ASSERT_TRUE(popup_files_load_all());
        for (int round = 0; round < 2; ++round) {  // judged again at every read
            script_output_clear();
            write_popups({{c.section, damaged}}, c.file);
            PopupFile* f = popup_file_load(dir + c.file, c.kind);
            ASSERT_TRUE(f);
            std::vector<std::string> printed;
            for (const auto& l : script_output_lines())
                printed.push_back(l.text);
            EXPECT_EQ(printed, c.told ? std::vector<std::string>{"* /load: Sıra cok uzun (Satır 2, " +
                                                                 dir + c.file + ")"}
                                      : std::vector<std::string>{});
            EXPECT_EQ(shape(build(c.kind, c.name)), "");
            ASSERT_TRUE(f->lines) << "the editor keeps the lines";
            EXPECT_NE(f->lines->next->next->text.find("Quit:/quit"), std::string::npos);
        }
        // No menu-bar menu from a damaged menu-bar file.
        EXPECT_EQ(popup_menubar_sources(nullptr), 0);
        EXPECT_EQ(shape(build(kPopupFileStatus, "status")), "Status") << "other files still build";
        // Mended on disk and read again by the watcher.
        write_popups({{c.section, mended}}, c.file);
        popup_file_of_kind(c.kind)->reload_pending = 1;
        popup_files_reload_pending();
        EXPECT_EQ(shape(build(c.kind, c.name)), "Block,Quit");
        EXPECT_EQ(command_of(build(c.kind, c.name), "Quit", c.kind), "/quit");
        EXPECT_EQ(popup_menubar_sources(nullptr), c.kind == kPopupFileMenubar ? 1 : 0);
    }
    // The program's own popups load sound and without a word.
    std::vector<std::pair<std::string, std::vector<std::string>>> defaults;
    for (int kind = kPopupFileStatus; kind <= kPopupFileMenubar; ++kind)
        defaults.emplace_back(popup_kind_section(kind), popup_default_lines(kind));
    write_popups(defaults);
    script_output_clear();
    ASSERT_TRUE(popup_files_load_all());
    EXPECT_TRUE(script_output_lines().empty());
    for (int kind = kPopupFileStatus; kind <= kPopupFileMenubar; ++kind)
        EXPECT_NE(popup_lines_of_kind(kind), nullptr) << kind;
    // A script's "menu" section: held back with the script, the others stay.
    popup_files_free();
    ASSERT_TRUE(load_script("sound.kst", {"menu channel {", "Fine:/echo fine", "}"}));
    std::vector<std::string> section = {"menu channel {"};
    section.insert(section.end(), damaged.begin(), damaged.end());
    section.push_back("}");
    ASSERT_TRUE(load_script("cut.kst", section));
    EXPECT_EQ(shape(build(kPopupFileChannel, "channel")), "Fine");
    section.erase(section.begin() + 1, section.begin() + 1 + static_cast<std::ptrdiff_t>(damaged.size()));
    section.insert(section.begin() + 1, mended.begin(), mended.end());
    ASSERT_TRUE(load_script("cut.kst", section));
    EXPECT_EQ(shape(build(kPopupFileChannel, "channel")), "Fine,Block,Quit");
}
