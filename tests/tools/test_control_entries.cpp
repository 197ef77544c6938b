// The address book's control and nick-colour pages: the entry texts their
// dialogs build and their lists show, the page operations (kinds kept
// apart, a moved line keeping its value), and OK handing the lists to the
// running program and to "control.ini" and [cnicks].
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/test_support.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "model/window_record.h"
#include "display/draw.h"
#include "display/nick_colours.h"
#include "irc/chat_test_support.h"
#include "irc/lists/ignore_list.h"
#include "platform/platform_utils.h"
#include "tools/address_book_dialog.h"
#include "tools/control_entries.h"
#include "tools/control_pages.h"

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes, so a test can compare what was saved byte for byte with an earlier
// save.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Follows the next pointers from the head until null, copying each text in order; a null head
// gives an empty vector. This lets a list be compared with a plain vector.
std::vector<std::string> texts(StringNode* n)
{
    std::vector<std::string> out;
    for (; n; n = n->next) out.push_back(n->text);
    return out;
}

// One row of the display table: the entry text as stored, its kind, the value kept beside it, and
// the text the page should show for it.
struct DisplayCase {
    const char* entry;
    int kind;
    std::uint32_t value;
    const char* shown;
};

TEST(ControlEntryText, ThePageShowsKindsChannelsNumberAndNetwork)
{
    // The shown form puts the kind letters in brackets, then the low half of the value in square
    // brackets when it is not zero, then " - " and the network. For example, "*!*@h,dcc,\"Net\""
    // with 0x10000 | 120 gives "(d) [120] - Net", while 0x10000 alone shows no number. The fully
    // ticked row shows that the letters come in a fixed order, whatever order the words were
    // stored in.
    const DisplayCase cases[] = {
        {"*!*@h.example", kControlIgnore, 0x10000, "*!*@h.example (all)"},
        {"*!*@h.example,ctcp,private", kControlIgnore, 0x10000, "*!*@h.example (pt)"},
        {"a!*@*,exclude,codes,invite,dcc,ctcp,notice,channel,private", kControlIgnore, 0,
         "a!*@* (pcntdikx)"},
        {"*!*@h,dcc,\"Net\"", kControlIgnore, 0x10000 | 120, "*!*@h (d) [120] - Net"},
        {"*!*@h,\"Net\"", kControlIgnore, 0, "*!*@h (all) - Net"},
        {"*!*@h", kControlOp, 0x10000 | 5, "*!*@h"},  // the number is an ignore's only
        {"*!*@h,#a,#b", kControlVoice, 0, "*!*@h (#a,#b)"},
        {"bob,#a,\"Net\"", kControlProtect, 0, "bob (#a) - Net"},
    };
    // Streaming the entry names the failing row in the test output.
    for (const DisplayCase& c : cases)
        EXPECT_EQ(control_entry_display(c.entry, c.kind, c.value), c.shown) << c.entry;
}

// value_in is passed by reference to control_entry_build, and value_out is what the call must
// leave in it.
struct BuildCase {
    int kind;
    ControlEntryForm form;
    std::uint32_t value_in;
    const char* entry;
    std::uint32_t value_out;
};

TEST(ControlEntryText, TheDialogBuildsTheEntry)
{
    // Packs the six form fields into one call, so each case fits on one row.
    auto form = [](const char* mask, const char* channels, int kinds, bool timed, int seconds, const char* net) {
        ControlEntryForm f;
        f.mask = mask;
        f.channels = channels;
        f.kinds = kinds;
        f.timed = timed;
        f.seconds = seconds;
        f.network = net;
        return f;
    };
    // The cases trace the rules. Only the first word of the mask and of the network is used. Kinds
    // 1 | 8 give "private,ctcp" and 4 gives "notice". Timed 60 with 0x30000 gives 0x3003C, because
    // 0x3C is 60 in the low half and 0x30000 is kept. Untimed 0x2002A drops 0x2A and gives
    // 0x20000. Channels are split on spaces and commas, and empty pieces are dropped.
    const BuildCase cases[] = {
        // Nothing ticked: the mask alone (every kind).
        {kControlIgnore, form("*!*@h.example", "", 0, false, 0, ""), 0x10000, "*!*@h.example", 0x10000},
        {kControlIgnore, form("  x!y@h.example  more", "", 1 | 8, false, 0, ""), 0x10000,
         "*!*@h.example,private,ctcp", 0x10000},
        // Timed: the low half takes the seconds, the high half stays.
        {kControlIgnore, form("*!*@h", "", 0, true, 60, " Net extra"), 0x30000, "*!*@h,\"Net\"", 0x3003C},
        // Not timed clears an earlier number.
        {kControlIgnore, form("*!*@h", "", 4, false, 60, ""), 0x2002A, "*!*@h,notice", 0x20000},
        // A full address becomes its host mask; a bare nick a nick mask.
        {kControlOp, form("nick!user@host.example", "", 0, false, 0, ""), 0, "*!*@host.example", 0},
        {kControlOp, form("nick", "", 0, false, 0, ""), 0, "nick!*@*", 0},
        {kControlVoice, form("a", " #a  #b,,#c ,", 0, false, 0, ""), 0, "a!*@*,#a,#b,#c", 0},
        // A wildcard mask is already a mask: it stays as typed.
        {kControlVoice, form("nick!*@*.example", "", 0, false, 0, ""), 0, "nick!*@*.example", 0},
        // A bare nick on the protect list stays a bare nick; with an address it does not.
        {kControlProtect, form("bob", "#x", 0, false, 0, "Net"), 0, "bob,#x,\"Net\"", 0},
        {kControlProtect, form("bob!b@h", "", 0, false, 0, ""), 0, "*!*@h", 0},
        // The mask is cut at a comma.
        {kControlOp, form("*!*@h,#sneaky", "", 0, false, 0, ""), 0, "*!*@h", 0},
    };
    for (const BuildCase& c : cases) {
        // Copied because the build writes the new value back into v.
        std::uint32_t v = c.value_in;
        EXPECT_EQ(control_entry_build(c.form, c.kind, v), c.entry) << c.form.mask;
        EXPECT_EQ(v, c.value_out) << c.form.mask;
    }
    // Both calls below return an empty entry. A blank mask gives "" even with channels, kinds, a
    // timer and a network set. A mask that starts with a comma is cut to nothing.
    std::uint32_t v = 7;
    EXPECT_EQ(control_entry_build(form("  ", "#a", 1, true, 30, "Net"), kControlIgnore, v), "");
    EXPECT_EQ(control_entry_build(form(",x", "", 0, false, 0, ""), kControlOp, v), "");
}

TEST(ControlEntryText, TheDialogOpensWithTheEntrysFieldsAndBuildsItAgain)
{
    // The third argument holds the channel type characters. The unknown word "bogus" is dropped,
    // and ctcp and private become kinds 1 | 8.
    ControlEntryForm f = control_entry_form("*!*@h,ctcp,private,bogus,\"Net\"", kControlIgnore, "#&");
    EXPECT_EQ(f.mask, "*!*@h");
    EXPECT_EQ(f.kinds, 1 | 8);
    EXPECT_EQ(f.network, "Net");
    std::uint32_t v = 0x10000;
    // Rebuilding writes the kinds in the builder's own order, private before ctcp, and the network
    // last in quotes.
    EXPECT_EQ(control_entry_build(f, kControlIgnore, v), "*!*@h,private,ctcp,\"Net\"");

    // Only words starting with a channel type are channels.
    f = control_entry_form("*!*@h,#a,notachan,&b", kControlOp, "#&");
    EXPECT_EQ(f.channels, "#a,&b");
    // With only "&" as a channel type, "#a" is not a channel, so nothing is kept.
    f = control_entry_form("*!*@h,#a", kControlOp, "&");
    EXPECT_EQ(f.channels, "");
}

TEST(CnickEntryText, TheDialogBuildsTheRuleLine)
{
    CnickEntryForm f;
    // The nine fields are the mask, colour, modes, levels, the two mode flags, lists, method and
    // idle. An empty form gets colour 99, and both mode flags are set.
    EXPECT_EQ(cnick_entry_build(f), ",99,,,1,1,0,0,0") << "a rule that tests nothing matches every nick";
    // The build writes the flags it chose back into the form it was given.
    EXPECT_TRUE(f.any_mode && f.no_mode);

    f = CnickEntryForm();
    f.lists = 16;
    EXPECT_EQ(cnick_entry_build(f), ",99,,,0,0,16,0,0") << "a list is a test";

    f = CnickEntryForm();
    // The values below trace the trimming. The mask is cut at the first comma or space, giving
    // "bob*". Modes keep their first word. Levels drop empty pieces and are joined with spaces, so
    // "10,, friend ," becomes "10 friend". A negative idle becomes 0.
    f.use_mask = true;
    f.mask = " bob*,x  other";
    f.colour = 4;
    f.use_modes = true;
    f.modes = "@+ extra";
    f.use_levels = true;
    f.levels = "10,, friend ,";
    f.method = 2;
    f.idle = -5;
    EXPECT_EQ(cnick_entry_build(f), "bob*,4,@+,10 friend,0,0,0,2,0");

    // Unticked boxes keep their texts out of the rule.
    f.use_mask = f.use_modes = f.use_levels = false;
    // An out-of-range colour 16 becomes 99 and method 7 becomes 0, while idle 30 is kept.
    f.colour = 16;
    f.idle = 30;
    f.method = 7;
    EXPECT_EQ(cnick_entry_build(f), ",99,,,1,1,0,0,30");

    CnickEntryForm back;
    // Reading a line back ticks each box whose text is present and shows the levels
    // comma-separated. Building the result again gives the same line.
    ASSERT_TRUE(cnick_entry_form("bob*,4,@+,10 friend,0,1,6,1,20", back));
    EXPECT_TRUE(back.use_mask && back.use_modes && back.use_levels);
    EXPECT_EQ(back.levels, "10,friend");
    EXPECT_EQ(back.lists, 6);
    EXPECT_EQ(cnick_entry_build(back), "bob*,4,@+,10 friend,0,1,6,1,20");
    // An empty line does not parse, for the dialog's reader or for the rule parser.
    EXPECT_FALSE(cnick_entry_form("", back));
    NickColorRule rule;
    ASSERT_TRUE(cnick_rule_parse(rule, "x,12,,,0,0,0,0,0"));
    EXPECT_EQ(rule.color, 12);
    EXPECT_FALSE(cnick_rule_parse(rule, ""));
}

// A settings folder of its own and a live connection.
class ControlPages : public ChatLink {
protected:
    // The base link comes up first. The folder name carries the process id, and anything left in
    // it from an earlier run is removed.
    void SetUp() override
    {
        ChatLink::SetUp();
        dir_ = fs::temp_directory_path() / ("kest_control_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The old paths are kept so TearDown can restore them. Pointing the paths into the folder
        // makes the saves under test land there, not in the user's settings.
        saved_dir_ = settings_dir;
        saved_ini_ = main_ini_path;
        settings_dir = dir_.string() + "/";
        main_ini_path = (dir_ / "kest.ini").string();
        saved_rules_ = cnick_rules;
        // All four lists start empty. Only ignore and auto-op get one line each, so the voice and
        // protect pages start empty.
        for (StringNode** h : heads()) strlist_free(h);
        main_settings.ignore_list = strlist_append(nullptr, std::string_view("*!*@old.example,ctcp"), 0);
        main_settings.aop_list = strlist_append(nullptr, std::string_view("*!*@op.example,#a"), 0);
        // Every option a test may change is saved here and put back in TearDown.
        for (OptionId o : {OPT_IGNORE_ENABLED, OPT_AUTO_OP_ENABLED, OPT_AUTO_VOICE_ENABLED, OPT_PROTECT_ENABLED,
                           OPT_AUTO_OP_DELAY, OPT_NICK_COLOURS_ENABLED})
            saved_opts_.push_back({o, opt(o)});
        // The two kinds start with different flags, so a test can see that the enabled box follows
        // the kind on show.
        opt_set(OPT_IGNORE_ENABLED, 1);
        opt_set(OPT_AUTO_OP_ENABLED, 0);
    }
    void TearDown() override
    {
        ignore_tick_timed(2);
        ignore_tick_timed(0);
        // The lists are freed and the options, rules and paths restored before the base link goes
        // down.
        for (StringNode** h : heads()) strlist_free(h);
        for (auto& [o, v] : saved_opts_) opt_set(o, v);
        cnick_rules = saved_rules_;
        settings_dir = saved_dir_;
        main_ini_path = saved_ini_;
        fs::remove_all(dir_);
        ChatLink::TearDown();
    }
    // The four list heads a control page edits, freed together in SetUp, TearDown and the reload
    // test.
    static std::vector<StringNode**> heads()
    {
        return {&main_settings.ignore_list, &main_settings.aop_list, &main_settings.avoice_list,
                &main_settings.protect_list};
    }
    // The row texts in order, for comparing a whole list at once.
    static std::vector<std::string> rows(QListWidget* l)
    {
        std::vector<std::string> out;
        for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
        return out;
    }
    fs::path dir_;
    std::string saved_dir_, saved_ini_;
    std::vector<NickColorRule> saved_rules_;
    std::vector<std::pair<OptionId, int>> saved_opts_;
};

TEST_F(ControlPages, EachKindKeepsItsOwnLinesAndFlag)
{
    // A new page shows the ignore kind first. The stored ",ctcp" shows as "(t)", and the box
    // follows OPT_IGNORE_ENABLED, which SetUp set to 1.
    ControlPage page("#&");
    EXPECT_EQ(rows(page.list), (std::vector<std::string>{"*!*@old.example (t)"}));
    EXPECT_TRUE(page.enabled->isChecked());
    // The value's low half, 30, shows as "[30]" on the row.
    page.add_line("*!*@new.example", 0x10000 | 30);
    page.enabled->setChecked(false);

    // Switching kinds shows that kind's lines and its own flag; auto-op was set to 0.
    page.control_page_show(kControlOp);
    EXPECT_EQ(rows(page.list), (std::vector<std::string>{"*!*@op.example (#a)"}));
    EXPECT_FALSE(page.enabled->isChecked());
    page.enabled->setChecked(true);
    page.control_page_show(kControlVoice);
    EXPECT_EQ(page.list->count(), 0);

    page.control_page_show(kControlIgnore);
    // Coming back shows the added line and the unticked box, so each kind keeps its edits while
    // the page is open.
    EXPECT_EQ(rows(page.list), (std::vector<std::string>{"*!*@old.example (t)", "*!*@new.example (all) [30]"}));
    EXPECT_FALSE(page.enabled->isChecked());
    // Switching twice to the same kind changes nothing.
    page.control_page_show(kControlIgnore);
    EXPECT_EQ(page.list->count(), 2);
    // Nothing has reached the program yet.
    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@old.example,ctcp"}));
    EXPECT_EQ(opt(OPT_IGNORE_ENABLED), 1);
}

TEST_F(ControlPages, ButtonsFollowTheSelectionAndMovesKeepTheValue)
{
    ControlPage page("#&");
    // The lines are appended after the stored one, so the rows are old, b, a.
    page.add_line("*!*@b.example", 0x10000 | 60);
    page.add_line("*!*@a.example", 0x10000);
    struct Case {
        std::vector<int> selected;
        bool edit, del, move;
    };
    // The cases cover no selection, one row, and two rows: editing and moving need exactly one
    // selected row, while deleting needs at least one.
    const Case cases[] = {{{}, false, false, false}, {{1}, true, true, true}, {{0, 2}, false, true, false}};
    for (const Case& c : cases) {
        page.list->clearSelection();
        for (int r : c.selected) page.list->item(r)->setSelected(true);
        EXPECT_TRUE(page.add->isEnabled());
        EXPECT_EQ(page.edit->isEnabled(), c.edit);
        EXPECT_EQ(page.del->isEnabled(), c.del);
        EXPECT_EQ(page.up->isEnabled(), c.move);
        EXPECT_EQ(page.down->isEnabled(), c.move);
        EXPECT_TRUE(page.sort->isEnabled());
    }
    page.list->clearSelection();
    page.list->item(1)->setSelected(true);
    // Moves b from row 1 to row 0; the value role travels with the text.
    page.move_selected(-1);
    EXPECT_EQ(page.list->item(0)->data(kControlValueRole).toUInt(), 0x10000u | 60);
    EXPECT_EQ(page.list->item(0)->text().toStdString(), "*!*@b.example (all) [60]");
    page.move_selected(-1);  // already first: stays
    EXPECT_EQ(page.list->item(0)->data(kControlValueRole).toUInt(), 0x10000u | 60);

    // Sorting orders the rows by text, and each value stays with its line.
    page.control_page_sort();
    EXPECT_EQ(rows(page.list), (std::vector<std::string>{"*!*@a.example (all)", "*!*@b.example (all) [60]",
                                                         "*!*@old.example (t)"}));
    EXPECT_EQ(page.list->item(1)->data(kControlValueRole).toUInt(), 0x10000u | 60);

    // Deleting two lines selects the one above the first.
    page.list->clearSelection();
    page.list->item(1)->setSelected(true);
    page.list->item(2)->setSelected(true);
    page.delete_selected();
    EXPECT_EQ(rows(page.list), (std::vector<std::string>{"*!*@a.example (all)"}));
    EXPECT_TRUE(page.list->item(0)->isSelected());
    // With one line left, there is nothing to sort.
    EXPECT_FALSE(page.sort->isEnabled());
}

TEST_F(ControlPages, ApplyingReplacesTheListsSavesThemAndTimesTheIgnores)
{
    // Registers a 500-second timer for the stored line before the page opens, so the page reads it
    // into the value.
    ignore_timed_add("*!*@old.example", "*", 500, 0);
    ControlPage page("#&");
    // The low 16 bits of the value hold the seconds.
    EXPECT_EQ(page.list->item(0)->data(kControlValueRole).toUInt() & 0xFFFF, 500u);
    page.list->item(0)->setSelected(true);
    page.delete_selected();
    page.add_line("*!*@t.example,dcc", 0x10000 | 120);
    // Lines are added to two kinds, so apply must write both. Auto-op is left alone and must keep
    // its line.
    page.control_page_show(kControlProtect);
    page.add_line("bob,#x", 0x10000);
    page.enabled->setChecked(true);
    // The random delay box sets OPT_AUTO_OP_DELAY, as checked below.
    page.random_delay->setChecked(true);
    page.apply();

    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@t.example,dcc"}));
    EXPECT_EQ(texts(main_settings.aop_list), (std::vector<std::string>{"*!*@op.example,#a"}));
    EXPECT_EQ(texts(main_settings.protect_list), (std::vector<std::string>{"bob,#x"}));
    EXPECT_EQ(opt(OPT_PROTECT_ENABLED), 1);
    EXPECT_EQ(opt(OPT_AUTO_OP_DELAY), 1);
    // Apply registers timers from the values: 120 for the new line, and none for the deleted one.
    EXPECT_EQ(ignore_timed_seconds("*!*@t.example"), 120);
    EXPECT_EQ(ignore_timed_seconds("*!*@old.example"), 0) << "a deleted entry keeps no timer";

    // The lists are saved to "control.ini" in the settings folder set up by SetUp.
    const std::string file = read_file(dir_ / "control.ini");
    EXPECT_NE(file.find("*!*@t.example,dcc"), std::string::npos) << file;
    EXPECT_NE(file.find("bob,#x"), std::string::npos) << file;
    EXPECT_EQ(file.find("old.example"), std::string::npos) << file;

    // The file reads back into the same lists; applying again changes nothing.
    for (StringNode** h : heads()) strlist_free(h);
    ini_load_user_lists();
    EXPECT_EQ(texts(main_settings.protect_list), (std::vector<std::string>{"bob,#x"}));
    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@t.example,dcc"}));
    ControlPage again("#&");
    again.apply();
    EXPECT_EQ(read_file(dir_ / "control.ini"), file);
    EXPECT_EQ(texts(main_settings.aop_list), (std::vector<std::string>{"*!*@op.example,#a"}));
}

TEST_F(ControlPages, OkKeepsWhetherATimedIgnoreShowsItsExpiry)
{
    // "/ignore -u" shows the expiry of its entry; a timer set silently
    // stays silent. The address book's OK, which registers the timers
    // again, changes neither, however often it is pressed.
    win_active = status->hwnd.get();
    const std::string shown_types = "private";
    // Sets a timed ignore through the command path, the one that shows its expiry.
    ASSERT_EQ(ignore_edit(nullptr, 1, "shown", &shown_types, 2, 1, conn), 1);
    main_settings.ignore_list = strlist_append(main_settings.ignore_list, std::string_view("quiet!*@*,ctcp"), 0);
    // Adds a second line with a timer set directly, the silent way.
    ignore_timed_add("quiet!*@*", "*", 2, 0);
    // Two separate OKs; each re-registers both timers from what its page read.
    for (int ok = 0; ok < 2; ++ok) {
        ControlPage page("#&");
        page.apply();
    }
    // Both timers still have 2 seconds, so neither OK moved them.
    EXPECT_EQ(ignore_timed_seconds("shown!*@*"), 2);
    EXPECT_EQ(ignore_timed_seconds("quiet!*@*"), 2);
    // The first tick leaves 1 second and prints nothing.
    chat_status.clear();
    ignore_tick_timed(0);
    EXPECT_TRUE(chat_status.empty()) << chat_status.front();
    // The second tick removes both lines, and only the shown one reports it.
    ignore_tick_timed(0);
    EXPECT_EQ(chat_status, (std::vector<std::string>{"* shown!*@* Rededilenler (Ignore) Listesinden Çıkarıldı"}));
    // Only the line SetUp stored remains.
    EXPECT_EQ(texts(main_settings.ignore_list), (std::vector<std::string>{"*!*@old.example,ctcp"}));
    win_active = nullptr;
}

TEST_F(ControlPages, NickColourPageRebuildsTheRulesInOrder)
{
    // Two rules are set up directly, and the option is off, so the page's box must start unticked.
    cnick_rules.clear();
    NickColorRule r;
    ASSERT_TRUE(cnick_rule_parse(r, "alice,4,,,0,0,0,0,0"));
    cnick_rules.push_back(r);
    ASSERT_TRUE(cnick_rule_parse(r, ",9,@,,0,0,0,1,0"));
    cnick_rules.push_back(r);
    opt_set(OPT_NICK_COLOURS_ENABLED, 0);

    // The page lists the rules in order and selects the first row; the value role holds each
    // rule's colour.
    CnickPage page;
    ASSERT_EQ(page.list->count(), 2);
    EXPECT_TRUE(page.list->item(0)->isSelected());
    EXPECT_EQ(page.list->item(0)->data(kControlValueRole).toInt(), 4);
    EXPECT_EQ(page.list->item(1)->text().toStdString(), "Any nick (@) [M]");
    EXPECT_FALSE(page.enabled->isChecked());

    // The selection follows the moved row.
    page.move_selected(1);  // alice goes second, keeping its colour
    EXPECT_EQ(page.list->item(1)->data(kControlValueRole).toInt(), 4);
    EXPECT_TRUE(page.list->item(1)->isSelected());
    // An unparsable line still gets a row with value 99, but apply leaves it out, which is why
    // three rules are checked and not four.
    page.add_line("");  // does not parse: shown, not kept
    EXPECT_EQ(page.list->item(2)->data(kControlValueRole).toInt(), 99);
    page.add_line("bob,12,,,0,0,16,2,10");
    page.enabled->setChecked(true);
    // Apply rebuilds cnick_rules in row order and sets the option from the box.
    page.apply();

    ASSERT_EQ(cnick_rules.size(), 3u);
    EXPECT_EQ(cnick_rule_value(cnick_rules[0]), ",9,@,,0,0,0,1,0");
    EXPECT_EQ(cnick_rule_value(cnick_rules[1]), "alice,4,,,0,0,0,0,0");
    EXPECT_EQ(cnick_rule_value(cnick_rules[2]), "bob,12,,,0,0,16,2,10");
    EXPECT_EQ(opt(OPT_NICK_COLOURS_ENABLED), 1);

    // Saved to [cnicks]: a fresh load gives the same rules.
    cnick_rules.clear();
    cnick_load();
    ASSERT_EQ(cnick_rules.size(), 3u);
    EXPECT_EQ(cnick_rule_value(cnick_rules[1]), "alice,4,,,0,0,0,0,0");
}

// A rule's row is drawn in its palette colour, 0 to 15 alike; any other
// value, and a line that does not parse, in the list's own text colour.
TEST_F(ControlPages, NickColourRowsAreDrawnInTheirPaletteColour)
{
    // An empty rule list makes the page start empty, so the last row is always the line just
    // added.
    cnick_rules.clear();
    CnickPage page;
    // The brush that rows without a palette colour must keep.
    const QBrush plain = page.list->palette().brush(QPalette::Text);
    struct Case {
        std::string line;
        int value;
        int palette;  // -1: the list's own colour
    } cases[] = {
        {"a,0,,,0,0,0,0,0", 0, 0},    {"b,1,,,0,0,0,0,0", 1, 1},   {"c,14,,,0,0,0,0,0", 14, 14},
        {"d,15,,,0,0,0,0,0", 15, 15}, {"e,16,,,0,0,0,0,0", 99, -1}, {"f,99,,,0,0,0,0,0", 99, -1},
        {"g,-1,,,0,0,0,0,0", 99, -1}, {"", 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        page.add_line(c.line);
        // The newest row is the last one.
        QListWidgetItem* item = page.list->item(page.list->count() - 1);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->data(kControlValueRole).toInt(), c.value);
        if (c.palette >= 0)
            EXPECT_EQ(item->foreground().color(), draw_palette_colour(c.palette));
        else
            EXPECT_EQ(item->foreground(), plain);
    }
    // The entry dialog's colour keeps 0 to 15 and makes anything else 99.
    for (const int colour : {-1, 0, 15, 16, 99}) {
        SCOPED_TRACE(colour);
        CnickEntryForm f;
        f.colour = colour;
        const std::string line = cnick_entry_build(f);
        const int kept = colour >= 0 && colour <= 15 ? colour : 99;
        NickColorRule rule;
        ASSERT_TRUE(cnick_rule_parse(rule, line));
        EXPECT_EQ(rule.color, kept);
        CnickEntryForm back;
        ASSERT_TRUE(cnick_entry_form(line, back));
        EXPECT_EQ(back.colour, kept);
    }
}

TEST_F(ControlPages, TheEntryDialogsFillAndReadTheirControls)
{
    // The dialog opens on an ignore entry: the mask is shown as stored, kinds[0] is private, and
    // the quoted network fills the network box.
    ControlEntryDialog d(kControlIgnore, "x!y@h.example,private,\"Net\"", true, "#", nullptr);
    EXPECT_EQ(d.mask->text().toStdString(), "x!y@h.example");
    EXPECT_TRUE(d.kinds[0]->isChecked());
    EXPECT_FALSE(d.kinds[1]->isChecked());
    EXPECT_EQ(d.network->text().toStdString(), "Net");
    // As the result below shows, kinds[7] adds "exclude". The timer text 240 becomes the value's
    // low half, and the high half 0x10000 stays.
    d.kinds[7]->setChecked(true);
    d.timed->setChecked(true);
    d.seconds->setCurrentText("240");
    std::uint32_t v = 0x10000;
    EXPECT_EQ(d.result(v), "*!*@h.example,private,exclude,\"Net\"");
    EXPECT_EQ(v, 0x10000u | 240);

    CnickEntryForm f;
    // A new rule offers the given prefixes in the modes box, with the box left unticked.
    CnickEntryDialog n(f, false, "@+", nullptr);
    EXPECT_EQ(n.modes->text().toStdString(), "@+") << "a new rule offers the prefixes, unticked";
    EXPECT_FALSE(n.use_modes->isChecked());
    EXPECT_EQ(n.colour->count(), 17);
    EXPECT_EQ(n.colour->currentIndex(), 0);
    // Typing in the modes box ticks it and clears any_mode, and clicking any_mode again unticks
    // the modes. The mask box ticks itself when text is typed and unticks when it is emptied.
    n.any_mode->click();
    QTest::keyClicks(n.modes, "o");
    EXPECT_TRUE(n.use_modes->isChecked());
    EXPECT_FALSE(n.any_mode->isChecked()) << "modes and any mode exclude each other";
    n.any_mode->click();
    EXPECT_FALSE(n.use_modes->isChecked());
    QTest::keyClicks(n.mask, "z");
    EXPECT_TRUE(n.use_mask->isChecked());
    n.mask->selectAll();
    QTest::keyClick(n.mask, Qt::Key_Backspace);
    EXPECT_FALSE(n.use_mask->isChecked());
    // As the expected line shows, colour index 16 gives colour 15, idle index 3 gives 30, and
    // any_mode stays ticked.
    n.colour->setCurrentIndex(16);
    n.idle->setCurrentIndex(3);
    CnickEntryForm out = n.form();
    EXPECT_EQ(cnick_entry_build(out), ",15,,,1,0,0,0,30");
}

// Tab walks the entry dialog's boxes in the order they are shown: after the
// mask come the ignore kinds and the removal time, or the channels, and only
// then the network, so a channel typed after Tab is kept as a channel.
TEST_F(ControlPages, TabWalksTheEntryDialogInTheOrderItIsShown)
{
    // The numbers are the controls' ids, in the order Tab should reach them, one list for each
    // kind.
    const struct {
        int kind;
        std::vector<int> order;
    } cases[] = {
        {kControlIgnore, {101, 103, 104, 105, 106, 107, 108, 111, 112, 109, 110, 113, 1, 2}},
        {kControlOp, {101, 102, 113, 1, 2}},
        {kControlVoice, {101, 102, 113, 1, 2}},
        {kControlProtect, {101, 102, 113, 1, 2}},
    };
    // Focus can land on a child of a control, such as a combo's editor, so this walks up the
    // parents to the first one that carries an id.
    auto id_of = [](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w->property("controlId").isValid()) return w->property("controlId").toInt();
        return 0;
    };
    for (const auto& c : cases) {
        ControlEntryDialog d(c.kind, "", false, "#&", nullptr);
        d.show();
        // Focus and Tab only work in the active window, so the test waits for it.
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.mask->setFocus();
        std::vector<int> order{id_of(d.focusWidget())};
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            QWidget* at = d.focusWidget();
            ASSERT_TRUE(at) << c.kind;
            QTest::keyClick(at, Qt::Key_Tab);
            order.push_back(id_of(d.focusWidget()));
        }
        EXPECT_EQ(order, c.order) << "kind " << c.kind;
        // An ignore entry has no channel box to type into.
        if (c.kind == kControlIgnore) continue;
        // What the user types after one Tab is the channel list.
        d.mask->setFocus();
        QTest::keyClicks(d.mask, "esin");
        QTest::keyClick(d.mask, Qt::Key_Tab);
        QTest::keyClicks(d.focusWidget(), "#deneme");
        std::uint32_t v = 0x10000;
        const std::string want = c.kind == kControlProtect ? "esin,#deneme" : "esin!*@*,#deneme";
        EXPECT_EQ(d.result(v), want) << "kind " << c.kind;
        EXPECT_EQ(control_entry_display(d.result(v), c.kind, v), (c.kind == kControlProtect ? "esin" : "esin!*@*") + std::string(" (#deneme)"));
    }
}

// Editing an ignore line opens the dialog with its removal time ticked and
// shown; OK without a change keeps the line timed, and only unticking the
// box makes it permanent. A line without a time opens unticked.
TEST_F(ControlPages, EditingATimedIgnoreKeepsItsRemovalTime)
{
    // Row 0, the stored line, gets a 599-second timer, and row 1 is added without one.
    ignore_timed_add("*!*@old.example", "*", 599, 0);
    ControlPage page("#&");
    page.add_line("*!*@plain.example,private", 0x10000);
    struct Case {
        const char* what;
        int row;
        bool untick;          // the user unticks the removal box
        bool shown_ticked;    // what the dialog shows on opening
        const char* shown_seconds;
        std::uint32_t value;  // the line's removal time afterwards
        const char* line;
    };
    // The cases run in order on the same page. The unticking case makes row 0 permanent, so the
    // next case opens unticked.
    const Case cases[] = {
        {"a timed line, OK at once", 0, false, true, "599", 599, "*!*@old.example (t) [599]"},
        {"the same line again", 0, false, true, "599", 599, "*!*@old.example (t) [599]"},
        {"the box unticked", 0, true, true, "599", 0, "*!*@old.example (t)"},
        {"then it opens unticked", 0, false, false, nullptr, 0, "*!*@old.example (t)"},
        {"a line that never had a time", 1, false, false, nullptr, 0, "*!*@plain.example (p)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.list->clearSelection();
        page.list->item(c.row)->setSelected(true);
        bool ran = false;
        // The edit click opens the dialog modally and only returns once it is closed. This
        // callback therefore polls every 10 ms from inside the dialog's event loop until the modal
        // dialog is visible.
        std::function<void()> act = [&] {
            auto* d = dynamic_cast<ControlEntryDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) {
                QTimer::singleShot(10, act);
                return;
            }
            ran = true;
            EXPECT_EQ(d->timed->isChecked(), c.shown_ticked);
            if (c.shown_seconds) {
                EXPECT_EQ(d->seconds->currentText().toStdString(), c.shown_seconds);
            }
            if (c.untick) QTest::mouseClick(d->timed, Qt::LeftButton);
            // Presses the button with id 1, the button these tests use as OK.
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
        };
        QTimer::singleShot(0, act);
        QTest::mouseClick(page.edit, Qt::LeftButton);
        // Makes sure the dialog really appeared and was answered.
        ASSERT_TRUE(ran);
        // The row keeps 599 until the box is unticked, and from then on shows no number.
        EXPECT_EQ(page.list->item(c.row)->data(kControlValueRole).toUInt() & 0xFFFF, c.value);
        EXPECT_EQ(page.list->item(c.row)->text().toStdString(), c.line);
    }
}

// Through the address book: /abook -c opens the control page; OK hands the
// edited list to the program, Cancel drops it.
TEST_F(ControlPages, TheAddressBookShowsThePagesAndOkAppliesThem)
{
    // Installs the address book, so that abook_dialog_run opens it with the status window active.
    address_book_dialog_install();
    win_active = status->hwnd.get();
    ASSERT_EQ(conn_current(), conn);
    // Cancel runs first, so its check that no "control.ini" exists is made before any OK has
    // written one.
    for (bool ok : {false, true}) {
        bool ran = false;
        std::function<void()> act = [&] {
            // Polls until the address book named "addressBook" is the visible modal window, since
            // the run below blocks inside it.
            QDialog* d = shown_top_level<QDialog>("addressBook");
            if (!d || !d->isVisible() || QApplication::activeModalWidget() != d) {
                QTimer::singleShot(10, act);
                return;
            }
            ran = true;
            // Ids 101 and 207 are the page list and the control page's line list; the line list's
            // parent is the ControlPage itself.
            auto* pages = qobject_cast<QListWidget*>(dlg_item(d, 101));
            auto* list = qobject_cast<QListWidget*>(dlg_item(d, 207));
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(list->isVisible()) << "the control page is shown";
            EXPECT_EQ(pages->currentItem()->text().toStdString(), "Kontrol");
            auto* page = static_cast<ControlPage*>(list->parentWidget());
            page->add_line("*!*@added.example", 0x10000);
            // Switches to the nick-colour page by its label before closing. The added line must
            // reach the program only through OK, even after the page is left.
            pages->setCurrentRow(pages->row(pages->findItems(QString::fromUtf8("Nick Renkleri"), Qt::MatchExactly).value(0)));
            EXPECT_TRUE(dlg_item(d, 225)->isVisible()) << "the nick-colour page";
            if (ok)
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            else
                d->reject();
        };
        QTimer::singleShot(0, act);
        // The run returns 1 whether the book closed with OK or Cancel.
        ASSERT_EQ(abook_dialog_run(kAbookControl, ""), 1);
        EXPECT_TRUE(ran);
        const std::vector<std::string> want =
            ok ? std::vector<std::string>{"*!*@old.example,ctcp", "*!*@added.example"}
               : std::vector<std::string>{"*!*@old.example,ctcp"};
        EXPECT_EQ(texts(main_settings.ignore_list), want) << (ok ? "OK" : "Cancel");
        // Only OK saves the file.
        EXPECT_EQ(fs::exists(dir_ / "control.ini"), ok);
    }
    address_book_dialog_uninstall();
}

}  // namespace

namespace {

// While the address book is open its pages hold copies of the lists: a
// timed ignore that runs out then, and the DCC filter's countdown, wait at
// one second, so that the entry the page shows is not gone behind it (and
// told gone in the status window) only to be put back by OK. Closed, the
// countdowns go on: Cancel lets the held second run out, OK times the entry
// again from what the page showed.
TEST_F(ControlPages, TimedIgnoresAndTheDccFilterWaitWhileTheAddressBookIsOpen)
{
    address_book_dialog_install();
    win_active = status->hwnd.get();
    ASSERT_EQ(conn_current(), conn);
    // The fixture does not save the DCC filter options, so they are saved here and restored at the
    // end.
    std::vector<std::pair<OptionId, int>> saved;
    for (OptionId o : {OPT_DCC_FILTER_TIMER, OPT_DCC_FILTER_MODE, OPT_DCC_FILTER_REENABLE,
                       OPT_DCC_FILTER_REENABLE_MINUTES, OPT_DCC_FILTER_COUNTDOWN})
        saved.push_back({o, opt(o)});
    struct Case {
        const char* what;
        bool ok;
        int ticks_until_gone;   // after the dialog closed
    };
    // ticks_until_gone counts the ticks after closing. Cancel lets the held second end on the
    // first tick. OK times the line again from the 2 seconds the page read on opening, so it takes
    // two ticks.
    const Case cases[] = {
        {"Cancel", false, 1},
        {"OK", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh: the earlier case removed the line and moved the filter.
        strlist_free(&main_settings.ignore_list);
        main_settings.ignore_list = strlist_append(nullptr, std::string_view("*!*@old.example,ctcp"), 0);
        ignore_timed_add("*!*@old.example", "*", 2, 0);
        // The filter is turned off with its timer on and a countdown of 2, and OPT_DCC_FILTER_MODE
        // 2 is the mode it must come back to.
        opt_set(OPT_DCC_FILTER_TIMER, 1);
        opt_set(OPT_DCC_FILTER_MODE, 2);
        opt_set(OPT_DCC_FILTER_REENABLE, 0);
        dcc_ignore_set_mode(0);
        opt_set(OPT_DCC_FILTER_COUNTDOWN, 2);
        bool ran = false;
        std::function<void()> act = [&] {
            QDialog* d = shown_top_level<QDialog>("addressBook");
            if (!d || !d->isVisible() || QApplication::activeModalWidget() != d) {
                QTimer::singleShot(10, act);
                return;
            }
            ran = true;
            // Five ticks while the book is open must leave both countdowns held at 1, with the
            // line still listed and the filter still off.
            for (int second = 0; second < 5; ++second) {
                ignore_tick_timed(0);
                dcc_ignore_tick();
            }
            EXPECT_EQ(texts(main_settings.ignore_list), std::vector<std::string>{"*!*@old.example,ctcp"});
            EXPECT_EQ(ignore_timed_seconds("*!*@old.example"), 1);
            EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 0) << "the filter stays off while the book is open";
            EXPECT_EQ(opt(OPT_DCC_FILTER_COUNTDOWN), 1);
            if (c.ok)
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            else
                d->reject();
        };
        QTimer::singleShot(0, act);
        ASSERT_EQ(abook_dialog_run(kAbookControl, ""), 1);
        ASSERT_TRUE(ran);
        // For OK, the tick before the last one must leave the line in place.
        for (int second = 1; second < c.ticks_until_gone; ++second) {
            ignore_tick_timed(0);
            EXPECT_EQ(texts(main_settings.ignore_list).size(), 1u) << "second " << second;
        }
        // One more tick removes the line and lets the filter's countdown finish, which brings mode
        // 2 back.
        ignore_tick_timed(0);
        dcc_ignore_tick();
        EXPECT_TRUE(texts(main_settings.ignore_list).empty());
        EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2) << "the filter comes back once the book is closed";
    }
    for (auto& [o, v] : saved) opt_set(o, v);
    address_book_dialog_uninstall();
}

}  // namespace
