// The shared file dialog: what a choice leaves in the shared state, the
// remembered folder that a cancel forgets, the modes that must exist or
// may be missing, the one-at-a-time rule, the filters a remembered pattern
// picks and the picture variant's preview. The real dialog is answered by
// typing into its name field and pressing its accept button.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_dialogs.h"
#include "core/ini.h"
#include "script/exec/script_text.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Acts on the file dialog as soon as it shows; whether it showed.
std::shared_ptr<bool> when_shown(std::function<void(QFileDialog*)> act)
{
    // The flag is shared so the caller can still read it after the modal loop returns. The timer's
    // lambda holds its own copy, so the flag outlives this function. It stays false if the dialog
    // never showed.
    auto shown = std::make_shared<bool>(false);
    // The timer has no parent and frees itself with deleteLater, either on finding the dialog or
    // on giving up. It must be started before the blocking filedlg_open call, because only that
    // call's modal loop runs its ticks.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // Counts the ticks without a dialog. At 5 ms a tick, 400 ticks is about two seconds before
    // polling stops and *shown is left false.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, shown, act] {
        // The dialog that filedlg_open shows is the active modal widget while its loop runs. No
        // modal widget, a modal widget of another type, or one not yet visible all count as not
        // shown yet.
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) {
            if (++*tries > 400) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        // Stopped before act runs. act pumps events (processEvents, mouse clicks, nested
        // filedlg_open calls), so a running timer would call act a second time on the same dialog.
        poll->stop();
        poll->deleteLater();
        *shown = true;
        act(d);
    });
    poll->start();
    return shown;
}

void type_and_accept(QFileDialog* d, const QString& typed)
{
    // The name field is found by the object name that the widget-based QFileDialog gives it.
    // ASSERT_TRUE returns from this function on failure and leaves the dialog up.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(edit);
    // Typed as a user types: with the focus in the field, which the
    // dialog then leaves as it is.
    d->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    edit->setText(typed);
    // accept is virtual, so the call through QDialog still reaches the dialog's own accept and its
    // checks on the typed names. When those checks refuse the names, the dialog is still visible
    // afterwards.
    static_cast<QDialog*>(d)->accept();
}

// The tests press this button in the open, save, picture and send modes alike, so it is looked up
// by its standard role rather than by its text. Gives null when the button box is not found.
QPushButton* ok_button(QFileDialog* d)
{
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// Puts the names into the field and presses OK with the mouse, Alt held
// or not; whether the dialog is still open afterwards.
bool press_ok(QFileDialog* d, const QString& typed, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    // A dialog without the name field or the button answers false, the same answer as a dialog
    // that closed.
    if (!edit || !ok_button(d))
        return false;
    edit->setText(typed);
    // Lets the dialog handle what the new text queued before the click arrives.
    QApplication::processEvents();
    // The modifiers travel with the click, so the dialog sees Alt as held while it handles OK. The
    // Alt test below relies on this to play a file instead of choosing it.
    QTest::mouseClick(ok_button(d), Qt::LeftButton, mods);
    // Accepting hides the dialog, so true here means OK was refused or turned into a play.
    return d->isVisible();
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called before any widget is made in this fixture.
        test_app();
        // A key clicked with Alt in an earlier test leaves Alt held as far as
        // the toolkit knows, and Alt on OK plays the file instead of choosing
        // it: let go of it as a user would.
        {
            // A throwaway widget is the target for the release. QTest updates its idea of the held
            // modifiers from the key events it sends, whatever widget gets them.
            QWidget keys;
            QTest::keyRelease(&keys, Qt::Key_Alt);
        }
        // With Alt still held, every press_ok below would play instead of choose, and later tests
        // would fail for no reason of their own.
        ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
        // The process id in the name keeps concurrently running test processes out of each other's
        // folder. remove_all first clears anything a run that stopped early left behind.
        root = fs::temp_directory_path() / ("kest-filedlg-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "here");
        fs::create_directories(root / "there");
        // "here" holds a.txt and b.wav and "there" holds c.txt. The tests count on exactly these
        // files; for example, "gone.txt" and "new.txt" must not exist.
        touch("here/a.txt");
        touch("here/b.wav");
        touch("there/c.txt");
        // Both folder strings end in "/", the form in which the state stores its folders and in
        // which the tests compare them.
        here = root.string() + "/here/";
        there = root.string() + "/there/";
        // filedlg_state is one state shared by every dialog. It is reset before and after each
        // test so that a remembered folder or selection cannot carry over into the next test.
        filedlg_state() = FileDialogState();
    }
    void TearDown() override
    {
        filedlg_state() = FileDialogState();
        fs::remove_all(root);
    }
    void touch(const std::string& rel)
    {
        std::ofstream(root / rel) << "x";
    }
    fs::path root;
    std::string here, there;
};

// From the cases: each quoted name is taken on its own and empty quotes are dropped. An unclosed
// quote gives no names at all. An unquoted field is a single name with its outer spaces trimmed,
// and a blank field gives nothing.
TEST(FileDialogNames, TheNameFieldSplitsIntoQuotedNamesOrOneName)
{
    struct Case {
        const char* field;
        std::vector<std::string> names;
    } cases[] = {
        {"a.txt", {"a.txt"}},
        {"  spaced name.txt  ", {"spaced name.txt"}},
        {"\"a.txt\" \"b c.wav\"", {"a.txt", "b c.wav"}},
        {"\"only.txt\"", {"only.txt"}},
        {"\"\" \"x\"", {"x"}},
        {"\"open", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(filedlg_split_names(c.field), c.names);
    }
}

TEST(FileDialogNames, TheSelectionListKeepsBareNamesInsideTheFolderAndStopsAtItsLength)
{
    bool too_many = false;
    // Paths inside the folder become relative to it, including those in sub-folders, while paths
    // elsewhere stay whole. The results are joined with tabs.
    EXPECT_EQ(filedlg_collect({"/d/a.txt", "/e/b.txt", "/d/sub/c.txt"}, "/d/", true, &too_many),
              "a.txt\t/e/b.txt\tsub/c.txt");
    EXPECT_FALSE(too_many);
    // The folder itself is not a choice; without several, only the first.
    EXPECT_EQ(filedlg_collect({"/d/", "/d", "/d/a.txt", "/d/b.txt"}, "/d", true, nullptr), "a.txt\tb.txt");
    EXPECT_EQ(filedlg_collect({"/d/a.txt", "/d/b.txt"}, "/d/", false, nullptr), "a.txt");
    // A folder that only starts the same is not the folder.
    EXPECT_EQ(filedlg_collect({"/dd/a.txt"}, "/d/", true, nullptr), "/dd/a.txt");

    // 4,150 characters fit exactly; one more and the entry is left out.
    const std::string first(4000, 'a');
    // Worked: 4000 characters, a tab and 149 characters make 4150, which the list still takes
    // whole.
    const std::string fits(149, 'b');
    EXPECT_EQ(filedlg_collect({"/d/" + first, "/d/" + fits}, "/d/", true, &too_many).size(), 4150u);
    EXPECT_FALSE(too_many);
    // With 150 characters the total would be 4151, so the second entry is dropped entirely rather
    // than cut, and too_many is set.
    const std::string over(150, 'b');
    EXPECT_EQ(filedlg_collect({"/d/" + first, "/d/" + over}, "/d/", true, &too_many), first);
    EXPECT_TRUE(too_many);
}

TEST_F(FileDialogs, SelectedFileAnswersTheCountThePathsAndNothingPastTheEnd)
{
    FileDialogState& s = filedlg_state();
    s.selection_folder = here;
    // Names may hold ":" and "\\" here; a file of a sub-folder is kept
    // relative to the dialog's folder.
    s.selection_list = "a.txt\t" + there + "c.txt\t12:30 kayıt.wav\tx\\y.txt\tsub/d.txt\tb";
    struct Case {
        int n;
        std::string want;
    } cases[] = {
        {0, "6"},
        {1, here + "a.txt"},
        {2, there + "c.txt"},
        {3, here + "12:30 kayıt.wav"},
        {4, here + "x\\y.txt"},
        {5, here + "sub/d.txt"},
        {6, here + "b"},
        {7, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Pre-filling with "stale" shows that out is overwritten even when the answer is empty, as
        // it is for 7 (past the count) and for -1.
        std::string out = "stale";
        filedlg_selected_file(c.n, out);
        EXPECT_EQ(out, c.want);
    }
    s.selection_list.clear();
    std::string out;
    // An empty list counts as 0 entries, not as one empty entry, and asking for entry 1 then gives
    // an empty path.
    filedlg_selected_file(0, out);
    EXPECT_EQ(out, "0");
    filedlg_selected_file(1, out);
    EXPECT_EQ(out, "");
}

TEST_F(FileDialogs, AChoiceIsRememberedAndACancelForgetsIt)
{
    filedlg_state().remembered_folder = here;
    std::string opened_in;
    auto shown = when_shown([&](QFileDialog* d) {
        // The dialog's folder is read before accepting. The "/" is appended to match the form of
        // `here`.
        opened_in = d->directory().absolutePath().toStdString() + "/";
        type_and_accept(d, "a.txt");
    });
    // filedlg_open blocks in the dialog's modal loop, during which the poll timer answers the
    // dialog. From the tests, it returns 1 for a choice and 0 for a cancel.
    ASSERT_EQ(filedlg_open(nullptr, 1, "Pick", nullptr, 4), 1);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(opened_in, here);
    EXPECT_EQ(filedlg_state().remembered_folder, here);
    EXPECT_EQ(filedlg_state().chosen_name, "a.txt");
    EXPECT_EQ(filedlg_state().selection_folder, here);

    // The next dialog opens where the last one was left.
    shown = when_shown([&](QFileDialog* d) {
        opened_in = d->directory().absolutePath().toStdString() + "/";
        d->reject();
    });
    EXPECT_EQ(filedlg_open(nullptr, 1, "Pick", nullptr, 4), 0);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(opened_in, here);
    // The cancel cleared everything, so the one after starts elsewhere.
    EXPECT_EQ(filedlg_state().remembered_folder, "");
    EXPECT_EQ(filedlg_state().chosen_name, "");
    EXPECT_EQ(filedlg_state().selection_list, "");
    shown = when_shown([&](QFileDialog* d) {
        opened_in = d->directory().absolutePath().toStdString() + "/";
        d->reject();
    });
    filedlg_open(nullptr, 1, "Pick", nullptr, 4);
    EXPECT_TRUE(*shown);
    // Only inequality is checked: with nothing remembered, the dialog opens in some folder other
    // than `here`, and the tests do not pin down which.
    EXPECT_NE(opened_in, here);
}

// A name typed with a path into another folder is chosen from that folder:
// the remembered folder and the chosen name join into the file's own path,
// and the next dialog opens there. A bare name stays in the dialog's folder.
TEST_F(FileDialogs, ANameTypedWithItsFolderIsChosenFromThatFolder)
{
    struct Case {
        const char* what;
        std::string typed;
        std::string folder;  // where the choice lies
        std::string name;
    };
    const Case cases[] = {
        {"full path elsewhere", there + "c.txt", there, "c.txt"},
        {"relative path elsewhere", "../there/c.txt", there, "c.txt"},
        {"full path in the same folder", here + "a.txt", here, "a.txt"},
        {"bare name", "a.txt", here, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filedlg_state().remembered_folder = here;
        auto shown = when_shown([&](QFileDialog* d) { type_and_accept(d, QString::fromStdString(c.typed)); });
        ASSERT_EQ(filedlg_open(nullptr, 1, "Pick", nullptr, 4), 1);
        EXPECT_TRUE(*shown);
        const FileDialogState& s = filedlg_state();
        EXPECT_EQ(s.remembered_folder, c.folder);
        EXPECT_EQ(s.chosen_name, c.name);
        // The remembered folder ends in "/", so plain concatenation with the chosen name gives the
        // file's full path.
        EXPECT_EQ(s.remembered_folder + s.chosen_name, c.folder + c.name);
        std::string first;
        filedlg_selected_file(1, first);
        EXPECT_EQ(first, c.folder + c.name);

        // The next dialog opens where the file was.
        std::string opened_in;
        shown = when_shown([&](QFileDialog* d) {
            opened_in = d->directory().absolutePath().toStdString() + "/";
            d->reject();
        });
        EXPECT_EQ(filedlg_open(nullptr, 1, "Pick", nullptr, 4), 0);
        EXPECT_TRUE(*shown);
        EXPECT_EQ(opened_in, c.folder);
    }
}

TEST_F(FileDialogs, AMissingFileIsRefusedUnlessTheModeAllowsIt)
{
    struct Case {
        int mode;
        const char* typed;
        int result;
        const char* list;
    } cases[] = {
        {1, "a.txt", 1, "a.txt"},
        {1, "gone.txt", 0, ""},
        {11, "gone.txt", 1, "gone.txt"},
        {3, "new.txt", 1, "new.txt"},
        {101, "\"a.txt\" \"gone.txt\"", 0, ""},
        {111, "\"a.txt\" \"gone.txt\"", 1, "a.txt\tgone.txt"},
        // One name only without the multi-select flag.
        {11, "\"a.txt\" \"b.wav\"", 1, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed);
        filedlg_state().remembered_folder = here;
        bool still_open = false;
        auto shown = when_shown([&](QFileDialog* d) {
            type_and_accept(d, QString::fromUtf8(c.typed));
            // Read right after accept. Refused names leave the dialog up, and the reject that
            // follows makes filedlg_open return 0.
            still_open = d->isVisible();
            if (still_open)
                d->reject();
        });
        EXPECT_EQ(filedlg_open(nullptr, c.mode, "t", nullptr, 4), c.result);
        EXPECT_TRUE(*shown);
        EXPECT_EQ(still_open, c.result == 0);
        EXPECT_EQ(filedlg_state().selection_list, c.list);
    }
    // A full path elsewhere stays whole; the count and the paths follow.
    filedlg_state().remembered_folder = here;
    // The returned flag is ignored here; the ASSERT on the result below already shows that the
    // dialog was shown and answered.
    when_shown([&](QFileDialog* d) { type_and_accept(d, QString::fromStdString("\"b.wav\" \"" + there + "c.txt\"")); });
    ASSERT_EQ(filedlg_open(nullptr, 111, "t", nullptr, 4), 1);
    std::string out;
    filedlg_selected_file(0, out);
    EXPECT_EQ(out, "2");
    filedlg_selected_file(1, out);
    EXPECT_EQ(out, here + "b.wav");
    filedlg_selected_file(2, out);
    EXPECT_EQ(out, there + "c.txt");
    // In a choice of several, chosen_name holds the first name.
    EXPECT_EQ(filedlg_state().chosen_name, "b.wav");

    // A name holding ":" is a file of the dialog's folder all the same.
    touch("here/12:30 kayıt.wav");
    filedlg_state().remembered_folder = here;
    when_shown([&](QFileDialog* d) { type_and_accept(d, QString::fromUtf8("12:30 kayıt.wav")); });
    ASSERT_EQ(filedlg_open(nullptr, 1, "t", nullptr, 4), 1);
    filedlg_selected_file(1, out);
    EXPECT_EQ(out, here + "12:30 kayıt.wav");
    EXPECT_EQ(filedlg_state().chosen_name, "12:30 kayıt.wav");
}

TEST_F(FileDialogs, ModesOutsideTheTableAndASecondDialogAreRefused)
{
    for (int mode : {7, 8, 9, 20, 21, 200, -1}) {
        SCOPED_TRACE(mode);
        filedlg_state().remembered_folder = here;
        // The "kept" marker shows that a refused mode leaves the selection as it was, just as it
        // leaves the remembered folder.
        filedlg_state().selection_list = "kept";
        // Refused at once: no dialog to answer, and nothing changed.
        EXPECT_EQ(filedlg_open(nullptr, mode, "t", nullptr, 4), 0);
        EXPECT_EQ(filedlg_state().remembered_folder, here);
        EXPECT_EQ(filedlg_state().selection_list, "kept");
        EXPECT_FALSE(filedlg_state().busy);
    }

    // While one dialog is open a second is refused at once, and the first
    // still answers.
    filedlg_state().remembered_folder = here;
    // The -5 and "stale" sentinels show that the nested calls really ran and wrote their answers.
    int second = -5;
    std::vector<std::string> second_chosen{"stale"};
    int second_run = -5;
    when_shown([&](QFileDialog* d) {
        // Both entry points are called inside the first dialog's modal loop, while that dialog is
        // busy. Each is refused without showing anything: file_dialog_run returns -1 and empties
        // its list of chosen names.
        second = filedlg_open(nullptr, 1, "again", nullptr, 4);
        second_run = file_dialog_run(nullptr, kFileDialogFile, there, "again", "", second_chosen);
        type_and_accept(d, "a.txt");
    });
    EXPECT_EQ(filedlg_open(nullptr, 1, "first", nullptr, 4), 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(second_run, -1);
    EXPECT_TRUE(second_chosen.empty());
    EXPECT_EQ(filedlg_state().chosen_name, "a.txt");
    // busy is cleared once the first dialog returns, so the next open is allowed again.
    EXPECT_FALSE(filedlg_state().busy);
}

TEST_F(FileDialogs, ARememberedPatternPicksTheFilterAndTheCaptionFollowsTheMode)
{
    struct Case {
        std::string remembered;
        int mode;
        const char* caption;
        QString filter;  // the filter shown first
        QString button;
    } cases[] = {
        {here + "*.ico", 1, nullptr, "*.ico", ""},
        {here + "*.*", 1, nullptr, QString::fromUtf8("Bütün Dosyalar (*)"), ""},
        {here, 1, nullptr, QString::fromUtf8("Bilinen Dosyalar"), ""},
        {here + "a.txt", 3, nullptr, QString::fromUtf8("Bilinen Dosyalar"), "&Kaydet"},
        {here + "a.txt", 3, "Yaz", QString::fromUtf8("Bilinen Dosyalar"), "Yaz"},
        {here + "a.txt", 1, "Aç", QString::fromUtf8("Bilinen Dosyalar"), QString::fromUtf8("Aç")},
        {here + "a.txt", 2, nullptr, QString::fromUtf8("Bilinen Dosyalar"), QString::fromUtf8("&Gönder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered + " " + std::to_string(c.mode));
        filedlg_state().remembered_folder = c.remembered;
        QString filter, button, name;
        auto shown = when_shown([&](QFileDialog* d) {
            filter = d->selectedNameFilter();
            button = d->labelText(QFileDialog::Accept);
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
                name = edit->text();
            d->reject();
        });
        filedlg_open(nullptr, c.mode, "t", c.caption, 4);
        EXPECT_TRUE(*shown);
        // Checked with startsWith because the filter's text may carry its pattern list after the
        // name.
        EXPECT_TRUE(filter.startsWith(c.filter)) << filter.toStdString();
        // An empty expected button means the label is not checked for that case.
        if (!c.button.isEmpty()) {
            EXPECT_EQ(button, c.button);
        }
        if (c.remembered.ends_with("a.txt")) {
            EXPECT_EQ(name, "a.txt");
        }
    }
}

// Saving a script under another name: the dialog opens on a filter that
// shows the other script files of the folder (".kst" as well as ".ini"),
// so the user sees what a name would overwrite.
// A remembered pattern of several kinds, written with ";" between them
// as callers write it ("*.bmp;*.jpg", "*.pem;*.cer"), lists the files of
// each kind and no others; a single kind still lists just that kind.
TEST_F(FileDialogs, ARememberedPatternOfSeveralKindsListsEachKind)
{
    struct Case {
        std::string pattern;
        std::vector<const char*> listed, hidden;
    } cases[] = {
        {"*.txt;*.wav", {"a.txt", "b.wav"}, {"c.ini", "d.png"}},
        {"*.wav;*.ini;*.png", {"b.wav", "c.ini", "d.png"}, {"a.txt"}},
        {"*.txt", {"a.txt"}, {"b.wav", "c.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        filedlg_state().remembered_folder = here + c.pattern;
        QStringList applied;
        auto shown = when_shown([&](QFileDialog* d) {
            // What the list shows is what its model is told to match.
            if (auto* model = d->findChild<QFileSystemModel*>())
                applied = model->nameFilters();
            d->reject();
        });
        filedlg_open(nullptr, 1, "t", nullptr, 4);
        ASSERT_TRUE(*shown);
        for (const char* name : c.listed)
            EXPECT_TRUE(QDir::match(applied, QString::fromUtf8(name))) << name << " in " << applied.join('|').toStdString();
        for (const char* name : c.hidden)
            EXPECT_FALSE(QDir::match(applied, QString::fromUtf8(name))) << name << " in " << applied.join('|').toStdString();
    }
}

TEST_F(FileDialogs, ASaveAsOfAScriptShowsTheOtherScriptsOfItsFolder)
{
    for (const char* name : {"a.kst", "b.ini"}) {
        SCOPED_TRACE(name);
        filedlg_state().remembered_folder = here + name;
        QString filter;
        auto shown = when_shown([&](QFileDialog* d) {
            filter = d->selectedNameFilter();
            d->reject();
        });
        filedlg_open(nullptr, 3, "t", nullptr, 4);
        ASSERT_TRUE(*shown);
        // The patterns are taken from between the first "(" and the last ")" of the filter text
        // and split on spaces. For example, "X (*.a *.b)" gives "*.a" and "*.b".
        const int open = filter.indexOf(QLatin1Char('('));
        const QStringList patterns =
            filter.mid(open + 1, filter.lastIndexOf(QLatin1Char(')')) - open - 1).split(QLatin1Char(' '));
        EXPECT_TRUE(QDir::match(patterns, QStringLiteral("other.kst"))) << filter.toStdString();
        EXPECT_TRUE(QDir::match(patterns, QStringLiteral("other.ini"))) << filter.toStdString();
        // Rules out a filter that matches every file, which would also pass the two checks above.
        EXPECT_FALSE(QDir::match(patterns, QStringLiteral("other.exe"))) << "not every file: " << filter.toStdString();
    }
}

TEST_F(FileDialogs, TheFolderBrowserLeavesTheFolderOrNothing)
{
    filedlg_state().remembered_folder = root.string() + "/";
    when_shown([&](QFileDialog* d) {
        // Mode 0 is the folder browser; it picks folders, not files.
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        d->setDirectory(QString::fromStdString(there));
        // Invoking accept by name through the meta-object still calls the virtual override, so the
        // dialog's own handling of the choice runs.
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(filedlg_open(nullptr, 0, "Klasör", nullptr, 4), 1);
    // The chosen folder is stored with its trailing "/".
    EXPECT_EQ(filedlg_state().remembered_folder, there);

    when_shown([](QFileDialog* d) { d->reject(); });
    // With a cancel, folderdlg_browse still answers 1, unlike filedlg_open in mode 0 below, and it
    // clears the remembered folder.
    EXPECT_EQ(folderdlg_browse(nullptr, "Klasör"), 1);
    EXPECT_EQ(filedlg_state().remembered_folder, "");
    filedlg_state().remembered_folder = there;
    when_shown([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(filedlg_open(nullptr, 0, "Klasör", nullptr, 4), 0);
}

TEST_F(FileDialogs, ThePicturePreviewFindsAPictureUnderAnotherExtension)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    // Only pic.png exists on disk.
    ASSERT_TRUE(img.save(QString::fromStdString(here + "pic.png")));
    filedlg_state().remembered_folder = here;
    struct Case {
        const char* name;
        bool shows;
    } cases[] = {{"pic.png", true}, {"pic.bmp", true}, {"pic", true}, {"a.txt", false}, {"none.jpg", false}};
    std::vector<bool> seen;
    when_shown([&](QFileDialog* d) {
        // The preview label is found by its object name.
        auto* preview = d->findChild<QLabel*>("139");
        ASSERT_TRUE(preview);
        for (const Case& c : cases) {
            // Emitting currentChanged directly drives the preview as highlighting a name would,
            // without touching the view's selection.
            emit d->currentChanged(QString::fromStdString(here + c.name));
            // A null pixmap means the preview shows nothing.
            seen.push_back(!preview->pixmap().isNull());
        }
        d->reject();
    });
    // Mode 6 opens the picture variant.
    filedlg_open(nullptr, 6, "Resim", nullptr, 4);
    // The size check also catches a dialog that never showed, or a failed ASSERT that left the
    // lambda early.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].shows) << cases[i].name;
}

// ---- The DCC send variant ----

class SendVariant : public FileDialogs {
protected:
    void SetUp() override
    {
        FileDialogs::SetUp();
        // main_ini_path is pointed into the temporary folder so that anything written through it
        // during the test lands there, and it is restored in TearDown.
        saved_ini = main_ini_path;
        main_ini_path = root.string() + "/kest.ini";
        // Three bytes and four bytes, so the size test below expects 3, 4 and 3 + 4 = 7.
        std::ofstream(root / "here/three.txt") << "abc";
        std::ofstream(root / "here/four.txt") << "abcd";
    }
    void TearDown() override
    {
        // Restored before the base TearDown deletes the temporary folder.
        main_ini_path = saved_ini;
        FileDialogs::TearDown();
    }
    std::string saved_ini;
};

TEST_F(SendVariant, OkNeedsANickAndAFileAndLeavesTheChoiceInTheSendState)
{
    // "old" is seeded so that the final check can show where the newer nicks are placed.
    dccnicks_remember("old");
    struct Case {
        const char* name;
        std::string preset;
        QString typed_nick;  // "-": leave the preset
        QString files;
        bool open_after;     // the dialog kept after OK
        std::string nick, list;
    } cases[] = {
        {"blank nick", "", "   ", "three.txt", true, "", ""},
        {"no file", "", " bob ", "", true, "", ""},
        {"missing file", "", "bob", "gone.txt", true, "", ""},
        {"preset nick, two files", "carl", "-", "\"three.txt\" \"four.txt\"", false, "carl", "three.txt\tfour.txt"},
        {"nick trimmed", "", "  dana  ", "three.txt", false, "dana", "three.txt"},
        {"a long nick is cut", "", QString(300, 'n'), "three.txt", false, std::string(256, 'n'), "three.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The all-files pattern lets the .txt files through.
        filedlg_state().remembered_folder = here + "*.*";
        // The send choice is reset for each case, so one case's nick and file list cannot satisfy
        // the next.
        filedlg_state().dcc = DccSendChoice();
        filedlg_state().dcc.nick = c.preset;
        bool open_after = false;
        QString shown_nick;
        auto shown = when_shown([&](QFileDialog* d) {
            // The nick box is found by its object name.
            auto* nick = d->findChild<QComboBox*>("152");
            ASSERT_TRUE(nick);
            shown_nick = nick->currentText();
            if (c.typed_nick != "-")
                nick->setEditText(c.typed_nick);
            open_after = press_ok(d, c.files);
            if (open_after)
                d->reject();
        });
        // Mode 2 with a final argument of 5 opens the send variant.
        const int r = filedlg_open(nullptr, 2, "Kest DCC Send", nullptr, 5);
        EXPECT_TRUE(*shown);
        EXPECT_EQ(open_after, c.open_after);
        EXPECT_EQ(r, c.open_after ? 0 : 1);
        // The preset nick is what the box shows when the dialog opens.
        EXPECT_EQ(shown_nick.toStdString(), c.preset);
        EXPECT_EQ(filedlg_state().dcc.files, c.list);
        if (!c.open_after) {
            EXPECT_EQ(filedlg_state().dcc.nick, c.nick);
            EXPECT_EQ(filedlg_state().dcc.folder, here);
            // The send variant leaves the shared selection alone.
            EXPECT_EQ(filedlg_state().selection_list, "");
            // The nick just accepted comes first in the remembered list.
            EXPECT_EQ(dccnicks_load().front(), c.nick);
        }
    }
    // Each accepted nick went first once; a cancelled one never.
    EXPECT_EQ(dccnicks_load(), (std::vector<std::string>{std::string(256, 'n'), "dana", "carl", "old"}));
}

// The panel's labels lead to their fields (Alt+N, Alt+P), so their "&" is a
// mnemonic and never shown.
TEST_F(SendVariant, TheLabelsLeadToTheirFields)
{
    std::map<QString, QString> buddies;
    auto shown = when_shown([&](QFileDialog* d) {
        for (auto* label : d->findChildren<QLabel*>())
            if (label->text() == "&Nick:" || label->text() == "&Paket:")
                buddies[label->text()] = label->buddy() ? label->buddy()->objectName() : QString();
        d->reject();
    });
    filedlg_open(nullptr, 2, "Kest DCC Send", nullptr, 5);
    EXPECT_TRUE(*shown);
    EXPECT_EQ(buddies, (std::map<QString, QString>{{"&Nick:", "152"}, {"&Paket:", "154"}}));
}

TEST_F(SendVariant, TheOptionsAndThePacketSizeGoInAndComeBack)
{
    struct Case {
        int packet_in;
        int index_in;       // the list entry selected when the dialog opens
        int index_chosen;   // -2: leave it
        int packet_out;
        bool close, fast, fill;
    } cases[] = {
        {4096, 3, -2, 4096, false, true, true},
        {512, 0, 7, 65536, true, false, false},
        {65536, 7, 0, 512, true, true, false},
        {16384, 5, -1, 512, false, false, true},  // nothing selected counts as the first
        {3000, -1, -2, 512, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packet_in);
        filedlg_state().remembered_folder = here;
        filedlg_state().dcc = DccSendChoice();
        filedlg_state().dcc.nick = "bob";
        filedlg_state().dcc.packet_size = c.packet_in;
        // Each flag starts opposite to its wanted value, so every case must click every box. This
        // checks both that the state goes into the boxes and that the clicks come back out.
        filedlg_state().dcc.close_when_done = !c.close;
        filedlg_state().dcc.fast_send = !c.fast;
        filedlg_state().dcc.fill_spaces = !c.fill;
        QStringList sizes;
        int index_in = -5;
        std::vector<bool> boxes_in;
        auto shown = when_shown([&](QFileDialog* d) {
            auto* packet = d->findChild<QComboBox*>("154");
            ASSERT_TRUE(packet);
            for (int i = 0; i < packet->count(); ++i)
                sizes << packet->itemText(i);
            index_in = packet->currentIndex();
            if (c.index_chosen != -2)
                packet->setCurrentIndex(c.index_chosen);
            // The checkbox object names, each paired with the state the case wants.
            const std::pair<int, bool> boxes[] = {{144, c.close}, {151, c.fast}, {146, c.fill}};
            for (auto [id, on] : boxes) {
                auto* box = d->findChild<QCheckBox*>(QString::number(id));
                ASSERT_TRUE(box) << id;
                boxes_in.push_back(box->isChecked());
                // A click toggles the box, so it is clicked only when the state differs from the
                // wanted one.
                if (box->isChecked() != on)
                    QTest::mouseClick(box, Qt::LeftButton);
            }
            // three.txt exists and the nick is set, so OK is accepted.
            press_ok(d, "three.txt");
        });
        ASSERT_EQ(filedlg_open(nullptr, 2, "Kest DCC Send", nullptr, 5), 1);
        EXPECT_TRUE(*shown);
        EXPECT_EQ(sizes, (QStringList{"512", "1024", "2048", "4096", "8192", "16384", "32768", "65536"}));
        EXPECT_EQ(index_in, c.index_in);
        EXPECT_EQ(boxes_in, (std::vector<bool>{!c.close, !c.fast, !c.fill}));
        EXPECT_EQ(filedlg_state().dcc.packet_size, c.packet_out);
        EXPECT_EQ(filedlg_state().dcc.close_when_done, c.close);
        EXPECT_EQ(filedlg_state().dcc.fast_send, c.fast);
        EXPECT_EQ(filedlg_state().dcc.fill_spaces, c.fill);
    }
}

TEST_F(SendVariant, TheCountAndSizeFollowTheNamesAndAFolderChangeClearsThem)
{
    filedlg_state().remembered_folder = here;
    filedlg_state().dcc.nick = "bob";
    auto sized = [](double n) {
        std::string out;
        // Expected sizes are built with num_format_bytes, so the expectations follow whatever text
        // that formatter makes for a byte count.
        num_format_bytes(n, out, 1, 0, 0, 0, 0);
        return QString::fromStdString(out);
    };
    struct Step {
        QString typed;
        QString count;
        QString size;
    } steps[] = {
        {"three.txt", "1 Dosya", sized(3)},
        {"\"three.txt\" \"four.txt\"", "2 Dosya", sized(7)},
        {"\"three.txt\" \"gone.txt\"", "2 Dosya", sized(3)},
        {"four.txt", "1 Dosya", sized(4)},
    };
    QStringList counts, sizes, expected_counts, expected_sizes;
    QString start_count, start_size, after_folder_count, after_folder_field = "unset";
    when_shown([&](QFileDialog* d) {
        auto* count = d->findChild<QLabel*>("153");
        auto* size = d->findChild<QLabel*>("147");
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(count && size && edit);
        start_count = count->text();
        start_size = size->text();
        for (const Step& s : steps) {
            edit->setText(s.typed);
            // The labels are read right after setText with no event processing, so they must
            // follow the text at once.
            counts << count->text();
            sizes << size->text();
        }
        edit->setText("three.txt");
        d->setDirectory(QString::fromStdString(there));
        // The signal is emitted explicitly after setDirectory, as a user's move into the folder
        // would emit it.
        emit d->directoryEntered(QString::fromStdString(there));
        after_folder_count = count->text();
        after_folder_field = edit->text();
        d->reject();
    });
    filedlg_open(nullptr, 2, "Kest DCC Send", nullptr, 5);
    for (const Step& s : steps) {
        expected_counts << s.count;
        expected_sizes << s.size;
    }
    EXPECT_EQ(start_count, "0 Dosya");
    EXPECT_EQ(start_size, "0 Bayt");
    EXPECT_EQ(counts, expected_counts);
    EXPECT_EQ(sizes, expected_sizes);
    // A folder change empties the name field and resets the count to zero.
    EXPECT_EQ(after_folder_field, "");
    EXPECT_EQ(after_folder_count, "0 Dosya");
}

// Alt on OK: one chosen file is played as a sound and the dialog stays;
// in the send variant S held with Alt sends as usual; the picture variant
// never plays.
TEST_F(SendVariant, AltOnOkPlaysOneFileAndKeepsTheDialog)
{
    std::vector<std::string> played;
    // The listener records each path asked to be played. add returns a handle, which is dropped at
    // the end before `played` goes out of scope, since the lambda refers to it.
    int listener = filedlg_sound_asked.add(100, [&](const std::string& p) { played.push_back(p); });
    struct Case {
        int mode;
        QString typed;
        bool alt, s_held;
        bool open_after;
        std::vector<std::string> played;
    } cases[] = {
        {1, "b.wav", true, false, true, {here + "b.wav"}},
        {1, "b.wav", false, false, false, {}},
        {101, "\"a.txt\" \"b.wav\"", true, false, true, {}},
        {3, "new.wav", true, false, true, {here + "new.wav"}},
        {6, "b.wav", true, false, false, {}},
        {2, "b.wav", true, false, true, {here + "b.wav"}},
        {2, "b.wav", true, true, false, {}},
        {2, "b.wav", false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed.toStdString() + (c.alt ? " alt" : "") +
                     (c.s_held ? " S" : ""));
        played.clear();
        filedlg_state().remembered_folder = here;
        filedlg_state().dcc.nick = "bob";
        bool open_after = false;
        // Asked twice: the dialog stays and plays again.
        int plays_per_press = -1;
        when_shown([&](QFileDialog* d) {
            if (c.s_held)
                QTest::keyPress(d, Qt::Key_S, Qt::AltModifier);
            open_after = press_ok(d, c.typed, c.alt ? Qt::AltModifier : Qt::NoModifier);
            if (open_after) {
                plays_per_press = static_cast<int>(played.size());
                // A second Alt press shows that the dialog stays usable and plays again.
                press_ok(d, c.typed, Qt::AltModifier);
                d->reject();
            }
            if (c.s_held)
                QTest::keyRelease(d, Qt::Key_S, Qt::AltModifier);
        });
        filedlg_open(nullptr, c.mode, "t", nullptr, 4);
        EXPECT_EQ(open_after, c.open_after);
        std::vector<std::string> expected = c.played;
        // A second press on a dialog that plays adds the same path once more.
        if (c.open_after && !c.played.empty())
            expected.push_back(c.played.front());
        EXPECT_EQ(played, expected);
        if (c.open_after) {
            EXPECT_EQ(plays_per_press, static_cast<int>(c.played.size()));
        }
    }
    // Dropped so that later emissions no longer reach a lambda that refers to this test's
    // `played`.
    filedlg_sound_asked.drop(listener);
}

}  // namespace
