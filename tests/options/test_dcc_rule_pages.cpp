// The Folders, Ignore and DCC server pages of the DCC options on their real
// widgets: the file-type rules in the list view and the rule editor, the
// file-type filter's lists by method, and the DCC server restarted only
// when its switch or port changes.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/file_type_rules.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "dcc/dcc_server.h"
#include "irc/lists/ignore_list.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"
#include "options/pages_dcc.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace {

// Fixture for the three rule pages, built like the DCC pages fixture; it also routes beeps to a
// counter so tests can tell a refused action from a silent one.
class DccRulePages : public ::testing::Test {
protected:
    TempSettingsDir settings{"kest_dccrules"};
    QDialog* dialog = nullptr;
    OptionsEdit edit;
    // Beeps counted since a test last reset it to 0.
    int beeps = 0;
    // Static so the captureless lambda in SetUp, which fits the plain function-pointer hook, can
    // reach this fixture's counter.
    static inline int* beep_counter = nullptr;
    // The hook in place before SetUp, restored in TearDown.
    void (*saved_beep)(int) = nullptr;

    void SetUp() override
    {
        platform_test_app();
        options_reset();
        pages_dcc_install();
        dialog = new QDialog;
        for (const auto& [tmpl, first] : {std::pair{261, 563}, std::pair{263, 573}, std::pair{264, 588}}) {
            const OptionsPageDef* def = options_page_find(first);
            ASSERT_TRUE(def && def->page_template) << first;
            ASSERT_EQ(def->page_template->id, tmpl);
            dlg_template_register(*def->page_template);
            ASSERT_EQ(dlg_clone_page(*dialog, tmpl), 0);
        }
        edit.dialog = dialog;
        saved_beep = beep_play_hook;
        beep_counter = &beeps;
        beep_play_hook = [](int) { ++*beep_counter; };
        // The beep counts expected below are taken with sounds switched on.
        opt_set(OPT_SOUNDS_ENABLED, 1);
    }
    void TearDown() override
    {
        // The hook is restored before anything else, so nothing later runs into the old counter.
        beep_play_hook = saved_beep;
        delete dialog;
        pages_dcc_uninstall();
        options_reset();
    }
    void fill(int first) { options_page_find(first)->fill(edit); }
    void apply(int first) { options_page_find(first)->apply(edit); }
    int command(int first, int id) { return options_page_find(first)->command(edit, id); }
    // The rule list view, control 564; null when missing, which shown_types guards against.
    QTreeWidget* view() { return qobject_cast<QTreeWidget*>(dlg_item(dialog, 564)); }

    void write_rules(const std::vector<std::string>& rules)
    {
        // Numbered keys from n0 up are deleted first, so writing two rules after three leaves no
        // stale n2 behind.
        ini_delete_numbered_from("extensions", "n", 0, main_ini_path);
        for (std::size_t i = 0; i < rules.size(); ++i)
            ini_write("extensions", ("n" + std::to_string(i)).c_str(), rules[i].c_str(), main_ini_path);
    }
    std::vector<std::string> shown_types()
    {
        std::vector<std::string> out;
        for (int r = 0; view() && r < view()->topLevelItemCount(); ++r)
            out.push_back(view()->topLevelItem(r)->text(0).toStdString());
        return out;
    }
    // indexOfTopLevelItem returns -1 when nothing is current.
    int selected() { return view()->indexOfTopLevelItem(view()->currentItem()); }
    void select(int row) { view()->setCurrentItem(view()->topLevelItem(row)); }
    // Opens the rule editor through a page button and runs `answer` on it.
    void with_editor(int button, const std::function<void(QDialog*)>& answer, bool* seen_out = nullptr)
    {
        bool seen = false;
        // A timer of this call only: when no editor opens it must not fire
        // into a later test's dialog.
        QTimer timer;
        timer.setSingleShot(true);
        // When it fires, the timer looks for the editor as the active modal widget, answers it,
        // and rejects it if the answer left it open.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            answer(d);
            if (d->isVisible())
                d->reject();
        });
        timer.start(0);
        // Editor commands belong to the page looked up by 563.
        ASSERT_EQ(command(563, button), 1);
        // A caller passing seen_out checks by itself whether an editor opened, e.g. when none
        // should.
        if (seen_out)
            *seen_out = seen;
        else
            EXPECT_TRUE(seen);
    }
    static void click(QDialog* d, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, id));
        ASSERT_TRUE(b) << id;
        b->click();
    }
};

// ---- Folders ----

TEST_F(DccRulePages, FoldersShowTheDefaultRuleFirst)
{
    const std::string s = settings.path();
    const struct {
        std::vector<std::string> stored;
        std::vector<std::string> shown;
    } cases[] = {
        {{"defaultEXTDIR:" + s + "get/", "*.mp3EXTDIR:" + s + "music/"}, {"default", "*.mp3"}},
        // The default rule stored later still shows first.
        {{"*.mp3EXTDIR:" + s + "music/", "defaultEXTDIR:" + s + "get/"}, {"default", "*.mp3"}},
        // No default rule: one for the settings folder is made.
        {{"*.jpg,*.pngEXTDIR:" + s + "pics/"}, {"default", "*.jpg,*.png"}},
        {{}, {"default"}},
    };
    for (const auto& c : cases) {
        write_rules(c.stored);
        fill(563);
        EXPECT_EQ(shown_types(), c.shown);
        EXPECT_EQ(selected(), 0);
        // In these two cases no default rule was stored, so the one made must point at the
        // settings folder itself.
        if (c.stored.size() == 1 || c.stored.empty()) {
            EXPECT_EQ(view()->topLevelItem(0)->text(1).toStdString(), s);
        }
    }
}

// The masks column shows a rule's masks whole while that leaves the folders
// a third of the list; a longer one is cut there, and short ones keep a third.
TEST_F(DccRulePages, FoldersGiveTheMasksTheRoomTheyNeed)
{
    const std::string s = settings.path();
    const struct {
        const char* masks;
        bool whole;      // the masks fit their column
        bool third;      // the column is a third of the list
    } cases[] = {
        {"*.mp3", true, true},
        {"*.wav,*.mid,*.mp3,*.ogg", true, false},
        {"*.wav,*.mid,*.mp3,*.ogg,*.flac,*.aiff,*.opus,*.m4a,*.wma,*.mod,*.s3m", false, false},
    };
    for (const auto& c : cases) {
        // Twice: a page filled again measures again.
        for (int round = 0; round < 2; ++round) {
            write_rules({"defaultEXTDIR:" + s + "get/", std::string(c.masks) + "EXTDIR:" + s + "music/"});
            fill(563);
            QTreeWidget* v = view();
            ASSERT_TRUE(v);
            // The inner width excludes the frame on both sides, hence twice frameWidth.
            const int w = v->width() - 2 * v->frameWidth();
            const int masks = v->columnWidth(0);
            // Together the two columns fill the inner width exactly.
            EXPECT_EQ(masks + v->columnWidth(1), w) << c.masks;
            EXPECT_GE(v->columnWidth(1), w / 3) << c.masks;
            EXPECT_EQ(masks == w / 3, c.third) << c.masks;
            // The masks' width in the view's own font; they fit whole only when this is less than
            // their column.
            const int need = v->fontMetrics().horizontalAdvance(QString::fromUtf8(c.masks));
            EXPECT_EQ(need < masks, c.whole) << c.masks << " needs " << need << " of " << masks;
        }
    }
}

TEST_F(DccRulePages, FirstRowCannotBeDeletedOrMoved)
{
    const std::string s = settings.path();
    write_rules({"defaultEXTDIR:" + s + "get/", "*.aEXTDIR:" + s + "a/", "*.bEXTDIR:" + s + "b/",
                 "*.cEXTDIR:" + s + "c/"});
    const struct {
        int row;     // selected before the button, -1 none
        int button;  // 567 delete, 568 up, 569 down
        std::vector<std::string> after;
        int selected_after;
        int beeps;
    } cases[] = {
        {0, 567, {"default", "*.a", "*.b", "*.c"}, 0, 1},
        {0, 568, {"default", "*.a", "*.b", "*.c"}, 0, 1},
        {0, 569, {"default", "*.a", "*.b", "*.c"}, 0, 1},
        {-1, 567, {"default", "*.a", "*.b", "*.c"}, -1, 1},
        {-1, 568, {"default", "*.a", "*.b", "*.c"}, -1, 1},
        {-1, 569, {"default", "*.a", "*.b", "*.c"}, -1, 1},
        // Row 1 never goes above the default rule, and the last row stays last.
        {1, 568, {"default", "*.a", "*.b", "*.c"}, 1, 0},
        {3, 569, {"default", "*.a", "*.b", "*.c"}, 3, 0},
        {2, 568, {"default", "*.b", "*.a", "*.c"}, 1, 0},
        {1, 569, {"default", "*.b", "*.a", "*.c"}, 2, 0},
        {2, 567, {"default", "*.a", "*.c"}, 2, 0},
        {3, 567, {"default", "*.a", "*.b"}, 2, 0},
    };
    for (const auto& c : cases) {
        fill(563);
        if (c.row < 0) {
            // Both the current item and the selection are cleared, so the page sees no row at all.
            view()->setCurrentItem(nullptr);
            view()->clearSelection();
        } else {
            select(c.row);
        }
        // Counted per case, since each case expects either one beep or none.
        beeps = 0;
        EXPECT_EQ(command(563, c.button), 1);
        EXPECT_EQ(shown_types(), c.after) << c.row << " " << c.button;
        EXPECT_EQ(beeps, c.beeps) << c.row << " " << c.button;
        if (c.selected_after >= 0) {
            EXPECT_EQ(selected(), c.selected_after) << c.row << " " << c.button;
        }
    }
    // The moved whole rule travels with its cells.
    fill(563);
    select(3);
    command(563, 568);
    // Column 2 holds the whole rule text, so after moving row 3 up the *.c rule must sit at row 2
    // and *.b at row 3.
    EXPECT_EQ(view()->topLevelItem(2)->text(2).toStdString(), "*.cEXTDIR:" + s + "c/");
    EXPECT_EQ(view()->topLevelItem(3)->text(2).toStdString(), "*.bEXTDIR:" + s + "b/");
}

TEST_F(DccRulePages, RuleEditorMakesTheRuleText)
{
    const std::string s = settings.path();
    write_rules({"defaultEXTDIR:" + s + "get/", "*.txtEXTDIR:" + s + "text/EXTCOM:echo $1"});
    const struct {
        const char* what;
        int button;
        int row;
        const char* masks;    // typed, null to leave
        const char* folder;   // set, null to leave
        const char* command;  // typed, null to leave
        int by_nick;
        bool accepted;
        std::string rule;     // at the row the editor chose
    } cases[] = {
        {"new", 565, -1, "*.zip  more", "/tmp/z", nullptr, 0, true, "*.zipEXTDIR:/tmp/z/"},
        {"new with command and nick folders", 565, -1, "*.doc", "/tmp/d/", "view $1", 1, true,
         "*.docEXTDIR:/tmp/d/EXTCOM:view $1EXTOPT:1"},
        {"new empty masks", 565, -1, "  ", "/tmp/z", nullptr, 0, false, ""},
        {"new named default", 565, -1, "DEFAULT", "/tmp/z", nullptr, 0, false, ""},
        {"new empty folder", 565, -1, "*.x", "", nullptr, 0, false, ""},
        {"edit keeps command", 566, 1, "*.log", nullptr, nullptr, 0, true, "*.logEXTDIR:" + s + "text/EXTCOM:echo $1"},
        {"edit first row stays default", 566, 0, "*.exe", "/tmp/g", nullptr, 0, true, "defaultEXTDIR:/tmp/g/"},
    };
    for (const auto& c : cases) {
        fill(563);
        if (c.row >= 0)
            select(c.row);
        const int rows_before = view()->topLevelItemCount();
        beeps = 0;
        bool ended_by_ok = false;
        with_editor(c.button, [&](QDialog* d) {
            if (c.button == 565) {
                // A new rule's editor starts with the settings folder.
                EXPECT_EQ(dlg_text(d, 131), s) << c.what;
            }
            if (c.row == 0) {
                EXPECT_TRUE(qobject_cast<QLineEdit*>(dlg_item(d, 130))->isReadOnly());
            }
            if (c.masks)
                dlg_set_text(d, 130, c.masks);
            if (c.folder)
                dlg_set_text(d, 131, c.folder);
            if (c.command)
                dlg_set_text(d, 134, c.command);
            dlg_set_checked(d, 132, c.by_nick);
            click(d, 1);
            // OK closes the editor only for valid input; a refused one stays visible and
            // with_editor then rejects it.
            ended_by_ok = !d->isVisible();
        });
        EXPECT_EQ(ended_by_ok, c.accepted) << c.what;
        EXPECT_EQ(beeps, c.accepted ? 0 : 1) << c.what;
        if (c.accepted) {
            // A new rule is appended after the existing rows and selected; an edited one stays in
            // its row.
            const int row = c.row >= 0 ? c.row : rows_before;
            EXPECT_EQ(view()->topLevelItemCount(), rows_before + (c.row >= 0 ? 0 : 1)) << c.what;
            EXPECT_EQ(view()->topLevelItem(row)->text(2).toStdString(), c.rule) << c.what;
            EXPECT_EQ(selected(), row) << c.what;
        } else {
            EXPECT_EQ(view()->topLevelItemCount(), rows_before) << c.what;
        }
    }
    // Edit without a selection beeps and opens nothing.
    fill(563);
    view()->setCurrentItem(nullptr);
    view()->clearSelection();
    beeps = 0;
    // Starts true, so false afterwards proves that no editor appeared.
    bool seen = true;
    with_editor(566, [](QDialog*) {}, &seen);
    EXPECT_FALSE(seen);
    EXPECT_EQ(beeps, 1);
}

TEST_F(DccRulePages, ApplyWritesTheRowsInOrderAndOnlyThen)
{
    const std::string s = settings.path();
    // The rule folders a and b are made on disk before the rules are applied.
    file_make_dir(s + "a");
    file_make_dir(s + "b");
    write_rules({"defaultEXTDIR:" + s + "get/", "*.aEXTDIR:" + s + "a/", "*.bEXTDIR:" + s + "b/"});
    fill(563);
    select(2);
    command(563, 568);
    // Nothing is stored before OK or Apply.
    EXPECT_EQ(dcc_ext_rule_part(file_type_rules_read()[1], 0), "*.a");
    apply(563);
    const std::vector<std::string> stored = file_type_rules_read();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(dcc_ext_rule_part(stored[0], 0), "default");
    EXPECT_EQ(dcc_ext_rule_part(stored[1], 0), "*.b");
    EXPECT_EQ(dcc_ext_rule_part(stored[2], 0), "*.a");
    // The lookup sees the new order at once; a second apply changes nothing.
    std::string folder;
    // dcc_folder_for_file picks the *.b rule's folder straight after apply.
    dcc_folder_for_file("x.b", folder, 0, nullptr);
    EXPECT_EQ(folder, s + "b/");
    fill(563);
    apply(563);
    // Filling again and applying the unchanged rows writes the same rules.
    EXPECT_EQ(file_type_rules_read(), stored);
}

// ---- Ignore ----

class DccIgnorePage : public DccRulePages {
protected:
    void SetUp() override
    {
        // The live accept list gets *.jpg and *.png and the ignore list *.exe, so each method has
        // a known list to show.
        DccRulePages::SetUp();
        strlist_free(&main_settings.dcc_accept_types);
        strlist_free(&main_settings.dcc_ignore_types);
        for (const char* t : {"*.jpg", "*.png"})
            main_settings.dcc_accept_types = strlist_append(main_settings.dcc_accept_types, t, 0);
        for (const char* t : {"*.exe"})
            main_settings.dcc_ignore_types = strlist_append(main_settings.dcc_ignore_types, t, 0);
    }
    // The editable combo, control 574, that shows the current method's list.
    QComboBox* types() { return qobject_cast<QComboBox*>(dlg_item(dialog, 574)); }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (int i = 0; i < types()->count(); ++i)
            out.push_back(types()->itemText(i).toStdString());
        return out;
    }
    static std::vector<std::string> list(const StringNode* n)
    {
        std::vector<std::string> out;
        for (; n; n = n->next)
            out.push_back(n->text);
        return out;
    }
    void choose_method(int m)
    {
        // Setting the index alone does not run the page's handler, so the combo's command is sent
        // as well.
        qobject_cast<QComboBox*>(dlg_item(dialog, 573))->setCurrentIndex(m);
        command(573, 573);
    }
    void type(const std::string& t) { types()->setEditText(QString::fromStdString(t)); }
};

TEST_F(DccIgnorePage, MethodShowsItsOwnList)
{
    const struct {
        int stored;
        int shown_method;
        std::vector<std::string> list;
        bool enabled;
    } cases[] = {
        {0, 0, {}, false},
        {1, 1, {"*.jpg", "*.png"}, true},
        {2, 2, {"*.exe"}, true},
        {5, 1, {"*.jpg", "*.png"}, true},
        {-1, 1, {"*.jpg", "*.png"}, true},
    };
    for (const auto& c : cases) {
        opt_set(OPT_DCC_FILTER_MODE, c.stored);
        fill(573);
        EXPECT_EQ(dlg_combo_index(dialog, 573), c.shown_method) << c.stored;
        EXPECT_EQ(shown(), c.list) << c.stored;
        EXPECT_EQ(types()->isEnabled(), c.enabled) << c.stored;
    }
}

TEST_F(DccIgnorePage, AddRemoveAndSwitchKeepEachMethodsCopy)
{
    opt_set(OPT_DCC_FILTER_MODE, 1);
    fill(573);
    beeps = 0;
    type("*.gif and more");
    // For text not yet listed only add is enabled; add keeps the first word, so "*.gif and more"
    // adds "*.gif".
    EXPECT_TRUE(dlg_item(dialog, 579)->isEnabled());
    EXPECT_FALSE(dlg_item(dialog, 580)->isEnabled());
    command(573, 579);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.jpg", "*.png", "*.gif"}));
    // Already listed (case ignored): add selects it, and only remove is offered.
    type("*.PNG");
    EXPECT_FALSE(dlg_item(dialog, 579)->isEnabled());
    EXPECT_TRUE(dlg_item(dialog, 580)->isEnabled());
    command(573, 579);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.jpg", "*.png", "*.gif"}));
    // Adding the existing "*.PNG" selects the listed "*.png" at index 1 and adds nothing.
    EXPECT_EQ(types()->currentIndex(), 1);
    type("*.jpg");
    command(573, 580);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.png", "*.gif"}));
    type("*.none");
    command(573, 580);
    // Removing a type that is not listed beeps once and changes nothing.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.png", "*.gif"}));

    // To the ignore list and back: the edited accept list is kept.
    choose_method(2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.exe"}));
    type("*.bat");
    command(573, 579);
    choose_method(0);
    // Method 0 empties and disables the list and its add button, but the two edited copies are
    // kept for when their methods return.
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(types()->isEnabled());
    EXPECT_FALSE(dlg_item(dialog, 579)->isEnabled());
    choose_method(1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"*.png", "*.gif"}));
    // Nothing live moved before OK.
    EXPECT_EQ(list(main_settings.dcc_accept_types), (std::vector<std::string>{"*.jpg", "*.png"}));
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 1);

    choose_method(2);
    // Apply writes both edited copies, not only the one of the chosen method.
    apply(573);
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
    EXPECT_EQ(list(main_settings.dcc_accept_types), (std::vector<std::string>{"*.png", "*.gif"}));
    EXPECT_EQ(list(main_settings.dcc_ignore_types), (std::vector<std::string>{"*.exe", "*.bat"}));
    // The filter uses the new list at once.
    std::string name = "setup.BAT";
    // dcc_ignore_test returns 1 for "setup.BAT" against the new "*.bat" entry, letter case
    // ignored, and 0 for "photo.jpg".
    EXPECT_EQ(dcc_ignore_test(name, 0, 0), 1);
    name = "photo.jpg";
    EXPECT_EQ(dcc_ignore_test(name, 0, 0), 0);
}

TEST_F(DccIgnorePage, ReenableMinutesAndCountdown)
{
    const struct {
        int stored_minutes;
        int shown;  // minutes the list shows
        const char* chosen;
        int timer;
        int stored_after;
    } cases[] = {
        {3, 3, "3", 1, 3},
        {1, 1, "1", 1, 1},
        {60, 60, "60", 0, 60},
        {20, 20, "30", 1, 30},
        {45, 3, "3", 1, 3},   // a value the list lacks shows as 3
    };
    for (const auto& c : cases) {
        opt_set(OPT_DCC_FILTER_MODE, 1);
        opt_set(OPT_DCC_FILTER_REENABLE_MINUTES, c.stored_minutes);
        opt_set(OPT_DCC_FILTER_TIMER, 1);
        fill(573);
        EXPECT_EQ(dlg_text(dialog, 576), std::to_string(c.shown)) << c.stored_minutes;
        auto* minutes = qobject_cast<QComboBox*>(dlg_item(dialog, 576));
        minutes->setCurrentIndex(minutes->findText(c.chosen));
        dlg_set_checked(dialog, 575, c.timer);
        // The countdown is set to 7 just before apply, so any other value afterwards shows apply
        // restarted it.
        opt_set(OPT_DCC_FILTER_COUNTDOWN, 7);
        apply(573);
        EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE_MINUTES), c.stored_after) << c.stored_minutes;
        EXPECT_EQ(opt(OPT_DCC_FILTER_TIMER), c.timer);
        // The countdown restarts as minutes times 60 when the timer box is off or the minutes
        // changed: 20 to 30 gives 1800, 60 with the timer off gives 3600, while 3 kept with the
        // timer on leaves 7.
        const bool changed = c.timer != 1 || c.stored_after != c.stored_minutes;
        EXPECT_EQ(opt(OPT_DCC_FILTER_COUNTDOWN), changed ? c.stored_after * 60 : 7) << c.stored_minutes;
    }
    // Switching the filter off remembers the method for re-enabling.
    opt_set(OPT_DCC_FILTER_MODE, 2);
    opt_set(OPT_DCC_FILTER_REENABLE, 0);
    fill(573);
    // Switching off from method 2 stores 2 as the method to re-enable.
    choose_method(0);
    apply(573);
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 0);
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE), 2);
}

// ---- DCC server ----


bool wait_until(const std::function<bool()>& done, int ms = 3000)
{
    // Processes events in slices of up to 20 ms until done() holds or ms have passed; the result
    // comes from a last check of done().
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class DccServerPage : public DccRulePages {
protected:
    // Initialised when the fixture is built, before SetUp, and written back after the server is
    // stopped.
    DccServerSettings saved = dccserver_settings;
    void TearDown() override
    {
        // The server is stopped before the settings are restored, so nothing keeps listening into
        // a later test.
        dccserver_stop(0);
        dccserver_settings = saved;
        DccRulePages::TearDown();
    }
};

TEST_F(DccServerPage, BoxesAndPortRoundTrip)
{
    const struct {
        int control;
        int DccServerSettings::*field;
    } boxes[] = {
        {592, &DccServerSettings::sends}, {593, &DccServerSettings::chats},
        {594, &DccServerSettings::fserve}, {595, &DccServerSettings::lookup},
    };
    for (const auto& b : boxes)
        for (int stored : {0, 1}) {
            dccserver_settings = DccServerSettings{};
            dccserver_settings.*b.field = stored;
            fill(588);
            EXPECT_EQ(dlg_checked(dialog, b.control), stored) << b.control;
            dlg_set_checked(dialog, b.control, !stored);
            apply(588);
            EXPECT_EQ(dccserver_settings.*b.field, !stored) << b.control;
            // Saved: a fresh load reads it back.
            dccserver_settings = DccServerSettings{};
            // Reloading into defaulted settings proves apply also saved the flag.
            dccserver_load_settings();
            EXPECT_EQ(dccserver_settings.*b.field, !stored) << b.control;
        }
    const struct {
        const char* typed;
        int port;
    } ports[] = {{"59", 59}, {"65535", 65535}, {"1", 1}, {"70000", 59}, {"", 0}};
    for (const auto& p : ports) {
        dccserver_settings = DccServerSettings{};
        fill(588);
        EXPECT_EQ(dlg_text(dialog, 590), "59");
        dlg_set_text(dialog, 590, p.typed);
        apply(588);
        EXPECT_EQ(dccserver_settings.port, p.port) << p.typed;
        // The switch stays off in this loop, so applying a port must not start the server.
        EXPECT_EQ(dccserver_listening(), 0) << "off stays off";
    }
}

TEST_F(DccServerPage, SwitchAndPortRestartTheServerAcceptFlagsDoNot)
{
    const int port = free_port();
    ASSERT_GT(port, 0);
    dccserver_settings = DccServerSettings{};
    fill(588);
    // Control 588 switches the server on; together with the new port, apply starts it listening.
    dlg_set_checked(dialog, 588, 1);
    dlg_set_text(dialog, 590, std::to_string(port));
    apply(588);
    ASSERT_EQ(dccserver_listening(), 1);

    // A caller waits with its request unsent.
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    ASSERT_TRUE(wait_until([&] { return caller.state() == QAbstractSocket::ConnectedState; }));
    // A predicate that never holds turns wait_until into a 200 ms pause that still processes
    // events, giving the server time to accept the caller.
    wait_until([] { return false; }, 200);

    // Only the accept flags change: the server and its caller stay.
    fill(588);
    dlg_set_checked(dialog, 593, 0);
    // Changing only the chat flag must not restart the server, so the still-connected caller is
    // the proof.
    apply(588);
    EXPECT_EQ(dccserver_listening(), 1);
    wait_until([] { return false; }, 200);
    EXPECT_EQ(caller.state(), QAbstractSocket::ConnectedState);
    // Apply again with nothing changed: still the same caller.
    fill(588);
    apply(588);
    wait_until([] { return false; }, 200);
    EXPECT_EQ(caller.state(), QAbstractSocket::ConnectedState);

    // A new port: the server stops completely and listens on the new one.
    const int port2 = free_port();
    ASSERT_GT(port2, 0);
    fill(588);
    dlg_set_text(dialog, 590, std::to_string(port2));
    apply(588);
    EXPECT_EQ(dccserver_listening(), 1);
    // A new port stops the server completely, so the caller on the old port is cut off.
    EXPECT_TRUE(wait_until([&] { return caller.state() == QAbstractSocket::UnconnectedState; }));
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port2));
    EXPECT_TRUE(wait_until([&] { return again.state() == QAbstractSocket::ConnectedState; }));

    // Switched off: nothing listens.
    fill(588);
    dlg_set_checked(dialog, 588, 0);
    apply(588);
    EXPECT_EQ(dccserver_listening(), 0);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port2));
    // With the server off, the connection to port2 must end unconnected.
    EXPECT_TRUE(wait_until([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_NE(refused.state(), QAbstractSocket::ConnectedState);
}

}  // namespace
