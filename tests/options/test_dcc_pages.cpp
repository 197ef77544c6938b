// The DCC requests, completion and file-server pages of the options
// dialog on their real widgets: filled from the options, changed and
// applied, with the bounds the pages keep.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "dcc/dcc_dialogs_trusted.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"
#include "options/pages_dcc.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "support/test_support.h"

namespace {

// Fixture that clones three page templates into one real QDialog so each page's fill, apply and
// command callbacks work on live widgets; every test starts and ends with options_reset so stored
// values do not leak between tests.
class DccPages : public ::testing::Test {
protected:
    // Gives each test its own settings folder; later tests build folder paths from its path() and
    // compare the page's browse start against settings_dir.
    TempSettingsDir settings{"kest_dccpages"};
    QDialog* dialog = nullptr;
    // Passed to every page callback; its dialog member is set at the end of SetUp, after all three
    // pages' controls exist in that dialog.
    OptionsEdit edit;

    void SetUp() override
    {
        // A QApplication has to exist before any QDialog is built, so the test application is set
        // up first.
        platform_test_app();
        options_reset();
        // The pages must be installed before options_page_find can return them below.
        pages_dcc_install();
        dialog = new QDialog;
        // Each pair holds a template id and the value its page is looked up by; the looked-up page
        // must carry that very template, which is registered and then cloned into the same dialog,
        // so all three pages share one set of controls.
        for (const auto& [tmpl, first] : {std::pair{240, 500}, std::pair{260, 533}, std::pair{262, 518}}) {
            const OptionsPageDef* def = options_page_find(first);
            // A fatal failure in SetUp stops gtest from running the test body, so the helpers
            // below never see a missing page.
            ASSERT_TRUE(def && def->page_template) << first;
            ASSERT_EQ(def->page_template->id, tmpl);
            dlg_template_register(*def->page_template);
            // dlg_clone_page returns 0 when the template's controls were added to the dialog.
            ASSERT_EQ(dlg_clone_page(*dialog, tmpl), 0);
        }
        edit.dialog = dialog;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the widgets go before the pages are uninstalled, then options
        // are reset for the next test.
        delete dialog;
        pages_dcc_uninstall();
        options_reset();
    }
    // No null check: SetUp has already asserted that each of the three lookups finds its page.
    void fill(int first) { options_page_find(first)->fill(edit); }
    void apply(int first) { options_page_find(first)->apply(edit); }
};

TEST_F(DccPages, RequestRadiosShowOneChoiceAndStoreIt)
{
    // Each request setting lists its three radio ids in the order of the stored values 0, 1 and 2.
    const struct {
        OptionId option;
        int radios[3];
    } settings_[] = {
        {OPT_DCC_SEND_REQUESTS, {501, 503, 502}},
        {OPT_DCC_CHAT_REQUESTS, {509, 510, 512}},
    };
    for (const auto& s : settings_) {
        // Stored values 3 and -1 lie outside the three choices and check how fill treats them.
        for (int stored : {0, 1, 2, 3, -1}) {
            opt_set(s.option, stored);
            fill(500);
            // Out-of-range stored values show the first radio: 3 and -1 both give shown 0, while
            // 0, 1 and 2 show their own radio.
            const int shown = stored < 0 || stored > 2 ? 0 : stored;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(dlg_checked(dialog, s.radios[i]), i == shown) << stored << " " << s.radios[i];
            // For each choice the other two radios are unchecked, so after apply the stored value
            // must equal the index of the single checked radio.
            for (int chosen = 0; chosen < 3; ++chosen) {
                for (int i = 0; i < 3; ++i)
                    dlg_set_checked(dialog, s.radios[i], i == chosen);
                apply(500);
                EXPECT_EQ(opt(s.option), chosen);
            }
        }
    }
    // The other setting is not moved by one's radios.
    opt_set(OPT_DCC_CHAT_REQUESTS, 2);
    fill(500);
    // Per the table, 503 is the send setting's radio for value 1; the chat setting was filled as 2
    // and must come back unchanged.
    dlg_set_checked(dialog, 501, 0);
    dlg_set_checked(dialog, 503, 1);
    apply(500);
    EXPECT_EQ(opt(OPT_DCC_SEND_REQUESTS), 1);
    EXPECT_EQ(opt(OPT_DCC_CHAT_REQUESTS), 2);
}

TEST_F(DccPages, FileExistsComboShowsOutOfRangeAsAsk)
{
    // Stored 4 and -1 lie outside the four combo entries and must show as index 0; 3 is the
    // highest value shown as itself.
    for (int stored : {0, 1, 2, 3, 4, -1}) {
        opt_set(OPT_DCC_FILE_EXISTS, stored);
        fill(500);
        EXPECT_EQ(dlg_combo_index(dialog, 506), stored < 0 || stored > 3 ? 0 : stored);
        // Picking index 3 after each fill checks that apply stores the combo index even when the
        // filled value was out of range.
        qobject_cast<QComboBox*>(dlg_item(dialog, 506))->setCurrentIndex(3);
        apply(500);
        EXPECT_EQ(opt(OPT_DCC_FILE_EXISTS), 3);
    }
}

TEST_F(DccPages, CompletionBoxesAndBoundedNumbers)
{
    const struct {
        int control;
        OptionId option;
    } boxes[] = {
        {535, OPT_DCC_BEEP_SEND_END}, {536, OPT_DCC_BEEP_GET_END},     {537, OPT_DCC_BEEP_CHAT_END},
        {539, OPT_DCC_CLOSE_SEND_ON_END}, {540, OPT_DCC_CLOSE_GET_ON_END}, {541, OPT_DCC_CLOSE_CHAT_ON_END},
        {551, OPT_DCC_FILL_FILES},    {553, OPT_DCC_PASSIVE},
    };
    for (const auto& b : boxes)
        for (int stored : {0, 1}) {
            opt_set(b.option, stored);
            fill(533);
            EXPECT_EQ(dlg_checked(dialog, b.control), stored) << b.control;
            // The box is set to the opposite of what fill showed, so the expected stored value can
            // only come from apply.
            dlg_set_checked(dialog, b.control, !stored);
            apply(533);
            EXPECT_EQ(opt(b.option), !stored) << b.control;
        }
    const struct {
        int control;
        OptionId option;
        const char* typed;
        int stored;
    } numbers[] = {
        {544, OPT_DCC_GET_CHAT_TIMEOUT, "4", 5},  {544, OPT_DCC_GET_CHAT_TIMEOUT, "5", 5},
        {544, OPT_DCC_GET_CHAT_TIMEOUT, "60", 60}, {546, OPT_DCC_SEND_TIMEOUT, "0", 5},
        {546, OPT_DCC_SEND_TIMEOUT, "120", 120},  {548, OPT_FSERVE_IDLE_LIMIT, "", 5},
        {550, OPT_DCC_MAX_SENDS, "0", 1},         {550, OPT_DCC_MAX_SENDS, "1", 1},
        {550, OPT_DCC_MAX_SENDS, "20", 20},
    };
    for (const auto& n : numbers) {
        // Refilled before each entry so the page's other fields hold the stored values and not
        // text typed in an earlier row.
        fill(533);
        dlg_set_text(dialog, n.control, n.typed);
        apply(533);
        EXPECT_EQ(opt(n.option), n.stored) << n.control << " " << n.typed;
    }
}

TEST_F(DccPages, FileServerLimitsAndSendRate)
{
    const struct {
        const char* rate;
        int stored;
    } rates[] = {{"0", 0}, {"-5", 0}, {"1", 512}, {"100", 512}, {"511", 512}, {"512", 512}, {"513", 513},
                 {"", 0}};
    for (const auto& r : rates) {
        fill(518);
        dlg_set_text(dialog, 527, r.rate);
        apply(518);
        EXPECT_EQ(opt(OPT_DCC_MAX_SEND_RATE), r.stored) << r.rate;
        // A second fill shows the stored number as text, e.g. typed "100" comes back as "512".
        fill(518);
        EXPECT_EQ(dlg_text(dialog, 527), std::to_string(r.stored));
    }
    const struct {
        int control;
        OptionId option;
        const char* typed;
        int stored;
    } numbers[] = {
        {519, OPT_FSERVE_MAX_TRANSFERS, "0", 1}, {519, OPT_FSERVE_MAX_TRANSFERS, "10", 10},
        {521, OPT_FSERVE_GETS_PER_PEER, "0", 1}, {521, OPT_FSERVE_GETS_PER_PEER, "20", 20},
        {521, OPT_FSERVE_GETS_PER_PEER, "21", 20},
    };
    for (const auto& n : numbers) {
        fill(518);
        dlg_set_text(dialog, n.control, n.typed);
        apply(518);
        EXPECT_EQ(opt(n.option), n.stored) << n.control << " " << n.typed;
    }
}

// The trusted-list dialog the requests page opens: it edits a working copy
// that only OK or Apply of the options dialog puts in place.
class TrustedDialog : public DccPages {
protected:
    // Gives the live trusted list two known entries with trust off and asking on, so every test
    // can see both flags and the list change.
    void SetUp() override
    {
        DccPages::SetUp();
        // Freed first so the entries are not appended to whatever list earlier code left behind.
        strlist_free(&dcc_trusted_list);
        for (const char* e : {"*!*@old.example", "ops"})
            dcc_trusted_list = strlist_append(dcc_trusted_list, e, 0);
        opt_set(OPT_DCC_TRUST, 0);
        opt_set(OPT_DCC_ASK_UNTRUSTED, 1);
    }
    void TearDown() override
    {
        strlist_free(&dcc_trusted_list);
        DccPages::TearDown();
    }
    // Walks a string list into a vector so it can be compared in a single EXPECT.
    static std::vector<std::string> entries(const StringNode* n)
    {
        std::vector<std::string> out;
        for (; n; n = n->next)
            out.push_back(n->text);
        return out;
    }
    static std::vector<std::string> combo_entries(QDialog* d)
    {
        std::vector<std::string> out;
        // Control 101 is the dialog's editable combo; a missing combo yields an empty vector and
        // not a crash.
        auto* c = qobject_cast<QComboBox*>(dlg_item(d, 101));
        for (int i = 0; c && i < c->count(); ++i)
            out.push_back(c->itemText(i).toStdString());
        return out;
    }
    static void click(QDialog* d, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, id));
        // A failed ASSERT returns only from this helper; the calling lambda carries on.
        ASSERT_TRUE(b) << id;
        b->click();
    }
    static void type(QDialog* d, const std::string& text)
    {
        auto* c = qobject_cast<QComboBox*>(dlg_item(d, 101));
        ASSERT_TRUE(c);
        // Sets the combo's edit text, as typing would, without adding an item.
        c->setEditText(QString::fromStdString(text));
    }
    // Opens the dialog through the page's button and runs `answer` on it.
    void with_dialog(const std::function<void(QDialog*)>& answer)
    {
        bool seen = false;
        // The dialog is modal and runs its own event loop inside command, so the answer is queued
        // on a zero timer that fires inside that loop and finds the dialog as the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            answer(d);
            // A dialog that `answer` left open is rejected so that command can return.
            if (d->isVisible())
                d->reject();
        });
        // 507 is the requests page's button that opens the dialog; command returns 1 when the page
        // handled it.
        ASSERT_EQ(options_page_find(500)->command(edit, 507), 1);
        // Still false when no modal dialog was active when the timer fired, meaning nothing was
        // opened.
        EXPECT_TRUE(seen);
    }
};

TEST_F(TrustedDialog, AddAndRemoveEditTheShownList)
{
    const struct {
        const char* button;   // "add" or "remove"
        const char* typed;
        std::vector<std::string> after;
    } cases[] = {
        {"add", "bob!b@host.example extra words", {"*!*@old.example", "ops", "bob!b@host.example"}},
        {"add", "u@host.example", {"*!*@old.example", "ops", "*!u@host.example"}},
        {"add", "nick!user", {"*!*@old.example", "ops", "nick!user@*"}},
        {"add", "  friends", {"*!*@old.example", "ops", "friends"}},
        {"add", "OPS", {"*!*@old.example", "ops"}},
        {"add", "*!*@OLD.example", {"*!*@old.example", "ops"}},
        {"add", "", {"*!*@old.example", "ops"}},
        {"add", "   ", {"*!*@old.example", "ops"}},
        {"remove", "ops", {"*!*@old.example"}},
        {"remove", "*!*@Old.Example", {"ops"}},
        {"remove", "missing", {"*!*@old.example", "ops"}},
        {"remove", "", {"*!*@old.example", "ops"}},
    };
    for (const auto& c : cases) {
        // Refilled for each case: every dialog is rejected, so a fresh fill must show the two live
        // entries again, as the first check inside confirms.
        fill(500);
        with_dialog([&](QDialog* d) {
            EXPECT_EQ(combo_entries(d), (std::vector<std::string>{"*!*@old.example", "ops"}));
            type(d, c.typed);
            // 102 adds and 103 removes, as chosen by the case's button.
            click(d, std::string(c.button) == "add" ? 102 : 103);
            EXPECT_EQ(combo_entries(d), c.after) << c.button << " '" << c.typed << "'";
            // The same button again changes nothing more.
            type(d, c.typed);
            click(d, std::string(c.button) == "add" ? 102 : 103);
            if (std::string(c.button) == "add") {
                EXPECT_EQ(combo_entries(d), c.after) << "again: " << c.typed;
            }
        });
    }
    // No dialog was accepted and nothing was applied, so the live list still holds its two SetUp
    // entries.
    EXPECT_EQ(entries(dcc_trusted_list), (std::vector<std::string>{"*!*@old.example", "ops"}));
}

TEST_F(TrustedDialog, OnlyOkOfBothDialogsReplacesTheLiveListAndFlags)
{
    const std::vector<std::string> before{"*!*@old.example", "ops"};
    const std::vector<std::string> edited{"ops", "*!*@new.example"};
    const struct {
        bool dialog_ok;
        bool page_apply;
        bool replaced;
    } cases[] = {
        {true, true, true},
        {true, false, false},
        {false, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        strlist_free(&dcc_trusted_list);
        for (const auto& e : before)
            dcc_trusted_list = strlist_append(dcc_trusted_list, e.c_str(), 0);
        // Saving the starting list gives trusted_load at the end a file to read in cases where
        // nothing is replaced.
        trusted_save();
        opt_set(OPT_DCC_TRUST, 0);
        opt_set(OPT_DCC_ASK_UNTRUSTED, 1);
        fill(500);
        with_dialog([&](QDialog* d) {
            // Boxes 104 and 105 show the trust flag (0) and the ask flag (1) set just above.
            EXPECT_EQ(dlg_checked(d, 104), 0);
            EXPECT_EQ(dlg_checked(d, 105), 1);
            // Removing the old entry and adding the new one gives {"ops", "*!*@new.example"},
            // because additions go to the end.
            type(d, "*!*@old.example");
            click(d, 103);
            type(d, "*!*@new.example");
            click(d, 102);
            dlg_set_checked(d, 104, 1);
            dlg_set_checked(d, 105, 0);
            // Button 1 ends the dialog with OK and 2 cancels it.
            click(d, c.dialog_ok ? 1 : 2);
        });
        if (c.page_apply)
            apply(500);
        else
            options_page_find(500)->cancel(edit);
        const auto& want = c.replaced ? edited : before;
        EXPECT_EQ(entries(dcc_trusted_list), want) << c.dialog_ok << c.page_apply;
        // The flags follow the same rule as the list: trust becomes 1 and ask becomes 0 only when
        // replaced.
        EXPECT_EQ(opt(OPT_DCC_TRUST), c.replaced ? 1 : 0);
        EXPECT_EQ(opt(OPT_DCC_ASK_UNTRUSTED), c.replaced ? 0 : 1);
        // What was saved is what is live.
        strlist_free(&dcc_trusted_list);
        // Loading from the file into an emptied list proves the file was written to match the live
        // list.
        trusted_load();
        EXPECT_EQ(entries(dcc_trusted_list), want) << "saved " << c.dialog_ok << c.page_apply;
    }
}

TEST_F(TrustedDialog, ApplyTwiceAndReopenKeepTheEditedCopy)
{
    fill(500);
    with_dialog([&](QDialog* d) {
        type(d, "pal!*@*");
        click(d, 102);
        click(d, 1);
    });
    // Applying twice must not add the entry twice.
    apply(500);
    apply(500);
    const std::vector<std::string> want{"*!*@old.example", "ops", "pal!*@*"};
    EXPECT_EQ(entries(dcc_trusted_list), want);
    // Opened again in the same options dialog it shows the edited copy.
    with_dialog([&](QDialog* d) { EXPECT_EQ(combo_entries(d), want); });
    // Edits to the live list after a fresh fill are what the dialog shows.
    dcc_trusted_list = strlist_append(dcc_trusted_list, "late", 0);
    // Only this refill takes a new working copy; without it the dialog would still show the
    // earlier edited copy.
    fill(500);
    with_dialog([&](QDialog* d) { EXPECT_EQ(combo_entries(d).back(), "late"); });
}

}  // namespace

namespace {

// Reads one key of the main ini file, with an empty default; values longer than the 1024 limit are
// not read in full.
std::string ini_value(const char* section, const char* key)
{
    std::string v;
    ini_read(section, key, "", v, 1024, main_ini_path);
    return v;
}

// What the file-server page's pickers answer, and what they were asked.
struct Pickers {
    // All members are static so the captureless functions below can be assigned to the page's
    // plain function-pointer hooks.
    static inline std::string folder, file;
    static inline bool confirm = true;
    static inline int asked_folder = 0, asked_file = 0, asked_confirm = 0;
    static inline std::string confirm_text, start;
    static std::string pick_folder(QWidget*, const std::string& s)
    {
        ++asked_folder;
        // The folder the picker was asked to start in, so tests can compare it with settings_dir.
        start = s;
        return folder;
    }
    static std::string pick_file(QWidget*, const std::string& s)
    {
        ++asked_file;
        start = s;
        return file;
    }
    static bool ask(QWidget*, const std::string& caption, const std::string& text)
    {
        ++asked_confirm;
        // Caption and text are joined with "|" so one comparison checks both.
        confirm_text = caption + "|" + text;
        return confirm;
    }
};

class FileServerFields : public DccPages {
protected:
    // The page's original hooks, kept here to be put back in TearDown.
    std::string (*old_folder)(QWidget*, const std::string&) = nullptr;
    std::string (*old_file)(QWidget*, const std::string&) = nullptr;
    bool (*old_confirm)(QWidget*, const std::string&, const std::string&) = nullptr;
    void SetUp() override
    {
        DccPages::SetUp();
        // The originals are saved before they are replaced, so TearDown can restore them.
        old_folder = pages_dcc_pick_folder;
        old_file = pages_dcc_pick_file;
        old_confirm = pages_dcc_confirm;
        pages_dcc_pick_folder = Pickers::pick_folder;
        pages_dcc_pick_file = Pickers::pick_file;
        pages_dcc_confirm = Pickers::ask;
        // Static members outlive each test, so counts, answers and texts are reset here.
        Pickers::asked_folder = Pickers::asked_file = Pickers::asked_confirm = 0;
        Pickers::folder = Pickers::file = Pickers::confirm_text = Pickers::start = "";
        Pickers::confirm = true;
        // Cleared so that fill starts the file-server fields empty.
        main_settings.fserve_home.clear();
        main_settings.fserve_welcome.clear();
    }
    void TearDown() override
    {
        pages_dcc_pick_folder = old_folder;
        pages_dcc_pick_file = old_file;
        pages_dcc_confirm = old_confirm;
        main_settings.fserve_home.clear();
        main_settings.fserve_welcome.clear();
        DccPages::TearDown();
    }
    // Runs a command of the file-server page; returns 1 when the page handled the id, 0 when it
    // did not.
    int press(int id) { return options_page_find(518)->command(edit, id); }
};

TEST_F(FileServerFields, HomeFolderIsConfirmedBeforeItStays)
{
    const std::string shared = settings.path() + "shared";
    const struct {
        const char* picked;   // "" = the browser was cancelled
        bool confirmed;
        std::string shown;
        int confirms;
    } cases[] = {
        {"shared", true, shared + "/", 1},
        {"shared", false, "", 1},
        {"", true, "", 0},
    };
    for (const auto& c : cases) {
        Pickers::asked_confirm = 0;
        // An empty picked value makes the folder picker return "", as a cancelled browser would.
        Pickers::folder = *c.picked ? shared : "";
        Pickers::confirm = c.confirmed;
        fill(518);
        EXPECT_EQ(press(523), 1);
        EXPECT_EQ(dlg_text(dialog, 523), c.shown) << c.picked << " " << c.confirmed;
        EXPECT_EQ(Pickers::asked_confirm, c.confirms);
        // The folder browser starts at the settings folder in every case.
        EXPECT_EQ(Pickers::start, settings_dir);
    }
    // The last confirmation's caption and text are the two loaded strings, joined in the form
    // Pickers::ask records.
    EXPECT_EQ(Pickers::confirm_text,
              std::string(text_load_string(1702)) + "|" + text_load_string(1701));
    // The field filled, a click clears it without asking for a folder.
    Pickers::folder = shared;
    Pickers::confirm = true;
    fill(518);
    press(523);
    ASSERT_EQ(dlg_text(dialog, 523), shared + "/");
    // The count is taken before the second press, so any extra folder request would show as a
    // difference.
    const int asked = Pickers::asked_folder;
    press(523);
    EXPECT_EQ(dlg_text(dialog, 523), "");
    EXPECT_EQ(Pickers::asked_folder, asked);
    // A button of another page is not this page's.
    EXPECT_EQ(press(519), 0);
}

TEST_F(FileServerFields, FieldsAndWarningsAreStoredRelativeAndReadBack)
{
    const std::string home = settings.path() + "share/";
    const std::string welcome = settings.path() + "hello.txt";
    fill(518);
    Pickers::folder = home;
    press(523);
    Pickers::file = welcome;
    press(525);
    EXPECT_EQ(Pickers::start, settings_dir);
    // Still one: only the home-folder press asked, because the welcome-file press does not
    // confirm.
    EXPECT_EQ(Pickers::asked_confirm, 1);   // the welcome file needs no confirmation
    // Unchecking 526 switches the file-server warning off; the ini entry below records it as
    // "off".
    dlg_set_checked(dialog, 526, false);
    apply(518);
    // main_settings keeps full paths, while the ini keeps them relative to the settings folder:
    // "share/" and "hello.txt".
    EXPECT_EQ(main_settings.fserve_home, home);
    EXPECT_EQ(main_settings.fserve_welcome, welcome);
    EXPECT_EQ(main_settings.warn_fserve, 0);
    EXPECT_EQ(ini_value("fileserver", "homedir"), "share/");
    EXPECT_EQ(ini_value("fileserver", "welcome"), "hello.txt");
    EXPECT_EQ(ini_value("warn", "fserve"), "off");

    // Both cleared and the warning back on: nothing left to serve.
    fill(518);
    // Fill reads back the full paths, and the warning box stays unchecked.
    EXPECT_EQ(dlg_text(dialog, 523), home);
    EXPECT_EQ(dlg_text(dialog, 525), welcome);
    EXPECT_FALSE(dlg_checked(dialog, 526));
    // Pressed while filled, each button clears its field, as the earlier test showed for the home
    // folder.
    press(523);
    press(525);
    dlg_set_checked(dialog, 526, true);
    apply(518);
    // A second apply of the cleared fields leaves them empty.
    apply(518);
    EXPECT_EQ(main_settings.fserve_home, "");
    EXPECT_EQ(main_settings.fserve_welcome, "");
    EXPECT_EQ(ini_value("fileserver", "homedir"), "");
    EXPECT_EQ(ini_value("warn", "fserve"), "on");
    EXPECT_EQ(main_settings.warn_fserve, 1);
}

TEST_F(DccPages, FileWarningBoxWritesItsFlag)
{
    for (bool on : {false, true, false}) {
        // The flag is set opposite to `on`, so the box fills as !on; after apply it is 1 with ini
        // "on", or 0 with "off".
        main_settings.warn_dcc = on ? 0 : 1;
        fill(533);
        EXPECT_EQ(dlg_checked(dialog, 552), !on);
        dlg_set_checked(dialog, 552, on);
        apply(533);
        EXPECT_EQ(main_settings.warn_dcc, on ? 1 : 0);
        EXPECT_EQ(ini_value("warn", "dcc"), on ? "on" : "off");
    }
}

// Auto-accept of offered files asks first; anything but yes puts the
// choice back to ask.
TEST_F(DccPages, AutoAcceptAsksAndOnlyYesKeepsIt)
{
    const struct {
        int button;   // 1 yes, 2 no, 0 closed
        bool kept;
    } cases[] = {{1, true}, {2, false}, {0, false}};
    for (const auto& c : cases) {
        opt_set(OPT_DCC_SEND_REQUESTS, 0);
        fill(500);
        // The radios are switched to 503 by hand before its command runs, as a real click would
        // have done.
        dlg_set_checked(dialog, 501, false);
        dlg_set_checked(dialog, 503, true);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            if (c.button)
                qobject_cast<QAbstractButton*>(dlg_item(d, c.button))->click();
            else
                d->reject();
        });
        EXPECT_EQ(options_page_find(500)->command(edit, 503), 1);
        EXPECT_TRUE(seen);
        // When the answer is not yes, the page puts the first radio back on, so apply stores 0.
        EXPECT_EQ(dlg_checked(dialog, 503), c.kept) << c.button;
        EXPECT_EQ(dlg_checked(dialog, 501), !c.kept) << c.button;
        apply(500);
        EXPECT_EQ(opt(OPT_DCC_SEND_REQUESTS), c.kept ? 1 : 0);
    }
    // Choosing ask or ignore asks nothing.
    for (int id : {501, 502}) {
        fill(500);
        for (int r : {501, 502, 503})
            dlg_set_checked(dialog, r, r == id);
        bool asked = false;
        // Set up as before, but here no dialog is expected.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                d->reject();
            }
        });
        options_page_find(500)->command(edit, id);
        // Lets the zero timer fire after command returns; asked stays false only if no modal
        // dialog was active at that moment.
        QApplication::processEvents();
        EXPECT_FALSE(asked) << id;
        EXPECT_TRUE(dlg_checked(dialog, id));
    }
}

}  // namespace
