// The log viewer over log files the logging code itself wrote.
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include "app/frame_menu.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/logging.h"
#include "model/colors.h"
#include "model/window_record.h"
#include "tools/log_viewer.h"
#include "tools/log_viewer_dialog.h"
#include "support/test_locales.h"
#include "support/test_support.h"
#include "tools/help_capture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Puts the modification time t seconds after a base 100000 seconds in the past, so a larger t is
// newer: t=1 gives now minus 99999 s, t=3 now minus 99997 s.
void set_mtime(const std::string& p, long long t)
{
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(100000 - t));
}

// The entries' names in the order returned, for comparing whole lists.
std::vector<std::string> names(const std::vector<LogViewEntry>& v)
{
    std::vector<std::string> out;
    for (const auto& e : v)
        out.push_back(e.name);
    return out;
}

// Each test gets its own temporary root with a logs folder, an ini path and a data folder, all put
// in place of the program's own and restored after.
class LogViewerTest : public ::testing::Test {
protected:
    // Opens the log viewer as its menu item does and runs `act` on it while
    // it is shown; the dialog is closed after.
    static void with_viewer(const std::function<void(QDialog*)>& act)
    {
        bool ran = false;
        // The zero-delay timer is queued before the menu command runs, so it fires from the event
        // loop that runs while the dialog is up; if no dialog named "logview" is shown, act never
        // runs and ran stays false.
        QTimer::singleShot(0, [&] {
            if (QDialog* d = shown_top_level<QDialog>("logview")) {
                ran = true;
                act(d);
                // Rejecting the dialog ends its loop, so the menu command returns and the test can
                // go on.
                d->reject();
            }
        });
        // The viewer is reached through the frame menu's command table, as its menu item reaches
        // it.
        FrameMenuCommandFn open = frame_menu_command(155);
        ASSERT_NE(open, nullptr);
        open(155, 0);
        EXPECT_TRUE(ran) << "the viewer was not shown";
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/kest_logview_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = std::string(tmpl) + "/";
        logs_ = root_ + "logs/";
        // A subfolder under logs, so the searches can show that files in subfolders are not
        // listed.
        fs::create_directories(logs_ + "net1");
        saved_log_dir_ = main_settings.log_dir;
        main_settings.log_dir = logs_;
        saved_ini_ = main_ini_path;
        main_ini_path = root_ + "kest.ini";
        // Whether XDG_DATA_HOME was set at all is kept apart from its value, so TearDown can unset
        // it rather than set it to an empty string.
        const char* x = std::getenv("XDG_DATA_HOME");
        saved_xdg_ = x ? x : "";
        had_xdg_ = x != nullptr;
        ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
        // Options are reset before the two log settings are set to 0, so every test writes its
        // logs under the same options.
        options_reset();
        opt_set(OPT_LOG_TIMESTAMP, 0);
        opt_set(OPT_LOG_COLOURS, 0);
        // The hook is saved before logview_install, which the order test shows sets it, and is put
        // back in TearDown.
        saved_hook_ = sort_logview_order_hook;
        logview_install();
        logview_set_order(0);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse; the error_code form of remove_all keeps a failed removal from
        // throwing out of TearDown.
        logview_uninstall();
        sort_logview_order_hook = saved_hook_;
        main_settings.log_dir = saved_log_dir_;
        main_ini_path = saved_ini_;
        if (had_xdg_)
            ::setenv("XDG_DATA_HOME", saved_xdg_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        options_reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A channel window logs the lines through the logging code, with its
    // opening and closing header lines.
    std::string write_log(const std::string& file, const std::vector<std::string>& lines)
    {
        // A channel record whose log path and log text both point at the file in the test's logs
        // folder.
        WindowRecord* rec = win_record_new(1);
        rec->type = kWinChannel;
        rec->name = "#x";
        rec->log_path = logs_ + file;
        rec->log_text = rec->log_path;
        EXPECT_TRUE(log_open(rec, 1));
        for (const auto& l : lines)
            log_write_line(rec, l, 1, kColorNormalText);
        log_close(rec, 1);
        // A descriptor still open after log_close is closed here so that no file stays open
        // between tests.
        if (rec->log_file != -1)
            ::close(rec->log_file);
        rec->log_file = -1;
        win_record_free(rec);
        return logs_ + file;
    }

    std::string root_, logs_, saved_log_dir_, saved_ini_, saved_xdg_;
    bool had_xdg_ = false;
    int (*saved_hook_)() = nullptr;
};

TEST_F(LogViewerTest, SearchFindsNamesAndContentsOfLogFiles)
{
    // The three top-level .log files, a .txt file holding a searched phrase, and a log in a
    // subfolder; only the first three may ever be listed.
    write_log("#alpha.net1.20081231.log", {"hello world", "Kitten on the keys"});
    write_log("#beta.net2.20081230.log", {"nothing here"});
    write_log("bob.log", {"a private word"});
    std::ofstream(logs_ + "notes.txt") << "hello world\r\n";  // no log: never listed
    write_log("net1/#sub.log", {"hello world"});               // a subfolder: skipped

    struct Case {
        const char* what;
        const char* search;
        int names_only;
        std::vector<std::string> expected;
    } cases[] = {
        {"no search lists every log", "", 0, {"#alpha.net1.20081231.log", "#beta.net2.20081230.log", "bob.log"}},
        {"content, case ignored", "KITTEN", 0, {"#alpha.net1.20081231.log"}},
        {"name substring", "beta", 0, {"#beta.net2.20081230.log"}},
        {"content-only match left out with names only", "kitten", 1, {}},
        {"name wildcard", "*.net?.*", 1, {"#alpha.net1.20081231.log", "#beta.net2.20081230.log"}},
        {"content wildcard", "*private*", 0, {"bob.log"}},
        {"header text is content too", "oturum", 0,
         {"#alpha.net1.20081231.log", "#beta.net2.20081230.log", "bob.log"}},
        {"no match", "zebra", 0, {}},
        {"one character", "k", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same search twice gives the same list, so a refresh keeps nothing from one call that
        // changes the next.
        EXPECT_EQ(names(logview_refresh(logs_, c.search, c.names_only)), c.expected);
        // Asked again, the same answer.
        EXPECT_EQ(names(logview_refresh(logs_, c.search, c.names_only)), c.expected);
    }
}

TEST_F(LogViewerTest, AMatchAcrossABlockBoundaryIsFound)
{
    // 16379 bytes of padding. "needle-end" then puts needle at offsets 16379 to 16384, its last
    // byte the first of the second block. "needl" ends exactly at 16383, and its "e" comes 60
    // bytes later, so no needle.
    const std::string pad(16384 - 5, 'x');
    struct Case {
        const char* what;
        std::string content;
        bool found;
    } cases[] = {
        {"split over the boundary", pad + "needle-end", true},
        {"wholly in the second block", pad + std::string(100, 'y') + "needle", true},
        {"absent", pad + "needl" + std::string(60, 'y') + "e", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "big" + std::to_string(n++) + ".log";
        std::ofstream(logs_ + file, std::ios::binary) << c.content;
        const auto found = names(logview_refresh(logs_, "needle", 0));
        EXPECT_EQ(std::find(found.begin(), found.end(), file) != found.end(), c.found);
        // Each file is removed after its case so the next case's search sees only its own file.
        fs::remove(logs_ + file);
    }
}

// Turkish letters are found whatever their case, in names and in contents,
// and either i finds the other, as a search of a window's text does.
TEST_F(LogViewerTest, SearchIgnoresTheCaseOfTurkishLetters)
{
    // The Turkish locale is active for the whole test, so the case rules of its letters apply to
    // every search below.
    test_locales::LocaleScope scope("tr_TR.UTF-8");
    write_log("#Şişli.log", {"nothing here"});
    write_log("#hava.log", {"bugün ılık bir gün", "ÇAĞRI geldi"});
    write_log("#kent.log", {"İZMİR'den selam"});
    write_log("#seker.log", {"seker ve tuz"});
    // A letter of two bytes that the 16,384-byte block border cuts in half.
    std::ofstream(logs_ + "border.log", std::ios::binary) << std::string(16384 - 1, 'x') << "şeker";

    struct Case {
        const char* what;
        const char* search;
        int names_only;
        std::vector<std::string> expected;
    } cases[] = {
        {"name in capitals", "ŞİŞLİ", 1, {"#Şişli.log"}},
        {"content with dotless capitals", "ILIK", 0, {"#hava.log"}},
        {"content with dotted capitals", "izmir", 0, {"#kent.log"}},
        {"Ç and Ğ in capitals", "çağrı", 0, {"#hava.log"}},
        {"a wildcard in capitals", "*İZMİR'DEN*", 0, {"#kent.log"}},
        {"a letter cut by the block border", "ŞEKER", 0, {"border.log"}},
        {"ş is not s", "SEKER", 0, {"#seker.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(logview_refresh(logs_, c.search, c.names_only)), c.expected);
    }

    // The history holds a text once, whatever the case of its letters.
    std::vector<std::string> h;
    logview_filter_history_add(h, "izmir");
    logview_filter_history_add(h, "İZMİR");
    // Both spellings count as one text, and the later one replaces the earlier at the front.
    EXPECT_EQ(h, std::vector<std::string>{"İZMİR"});
}

TEST_F(LogViewerTest, SearchStopsWhenProgressSaysSo)
{
    // Four files of 40006 bytes each, every one ending with the searched word.
    for (int i = 0; i < 4; ++i)
        std::ofstream(logs_ + "f" + std::to_string(i) + ".log", std::ios::binary)
            << std::string(40000, 'z') << "needle";
    int calls = 0;
    // A callback that returns 0 at its first call stops the search there: it is called once and no
    // file is listed. One that returns 1 lets all four be found.
    const auto stopped = logview_refresh(logs_, "needle", 0, [&](int pct) {
        EXPECT_GE(pct, 0);
        EXPECT_LE(pct, 100);
        ++calls;
        return 0;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stopped.empty());
    EXPECT_EQ(logview_refresh(logs_, "needle", 0, [](int) { return 1; }).size(), 4u);
}

TEST_F(LogViewerTest, OrdersFollowTheChosenSort)
{
    // The three files differ in name, network part, date part, modification time and size, so the
    // sort keys give different lists.
    const std::string a = write_log("#b.zeta.20081230.log", {"x"});
    const std::string b = write_log("#a.alpha.20081231.log", std::vector<std::string>(50, "longer line"));
    const std::string c = write_log("#a.zeta.20081229.log", {"y", "z"});
    set_mtime(a, 3);
    set_mtime(b, 1);
    set_mtime(c, 2);
    struct Case {
        int order;
        int stored;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 0, {"#a.alpha.20081231.log", "#a.zeta.20081229.log", "#b.zeta.20081230.log"}},
        {2, 2, {"#a.alpha.20081231.log", "#a.zeta.20081229.log", "#b.zeta.20081230.log"}},
        {4, 4, {"#a.zeta.20081229.log", "#b.zeta.20081230.log", "#a.alpha.20081231.log"}},
        {6, 6, {"#b.zeta.20081230.log", "#a.zeta.20081229.log", "#a.alpha.20081231.log"}},
        {7, 7, {"#a.alpha.20081231.log", "#a.zeta.20081229.log", "#b.zeta.20081230.log"}},
        {8, 0, {"#a.alpha.20081231.log", "#a.zeta.20081229.log", "#b.zeta.20081230.log"}},
        {-1, 0, {"#a.alpha.20081231.log", "#a.zeta.20081229.log", "#b.zeta.20081230.log"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.order);
        logview_set_order(k.order);
        // Valid orders are stored as given; 8 and -1 are stored as 0 and then list by name. The
        // hook installed in SetUp reports the same stored value.
        EXPECT_EQ(logview_order(), k.stored);
        EXPECT_EQ(sort_logview_order_hook(), k.stored);
        EXPECT_EQ(names(logview_refresh(logs_, "", 0)), k.expected);
    }
}

TEST_F(LogViewerTest, MergeAppendsInOrderOfModificationTime)
{
    const std::string old_one = write_log("old.log", {"first"});
    const std::string new_one = write_log("new.log", {"second"});
    set_mtime(old_one, 1);
    set_mtime(new_one, 2);
    // The merge must hold the older file's bytes first whatever order the sources are given in.
    const std::string expected = slurp(old_one) + slurp(new_one);

    // Into a new target, sources kept.
    ASSERT_EQ(logview_merge(logs_, {"new.log", "old.log"}, "both", 0), 1);
    EXPECT_EQ(slurp(logs_ + "both.log"), expected);
    EXPECT_TRUE(fs::exists(new_one));
    EXPECT_TRUE(fs::exists(old_one));

    // Into one of the sources, the other deleted.
    ASSERT_EQ(logview_merge(logs_, {"new.log", "old.log"}, "new.log", 1), 1);
    EXPECT_EQ(slurp(new_one), expected);
    EXPECT_FALSE(fs::exists(old_one));
    EXPECT_FALSE(fs::exists(logs_ + "new.log.merge.tmp"));
}

TEST_F(LogViewerTest, MergeRefusesNamesOutsideTheFolderAndMissingSources)
{
    write_log("a.log", {"a"});
    const std::string before = slurp(logs_ + "a.log");
    struct Case {
        const char* what;
        std::vector<std::string> sources;
        const char* target;
    } cases[] = {
        {"target climbs out", {"a.log"}, "../out.log"},
        {"target in a folder", {"a.log"}, "net1/x.log"},
        {"source climbs out", {"../kest.ini"}, "x.log"},
        {"no sources", {}, "x.log"},
        {"empty target", {"a.log"}, ""},
        {"missing source into a source", {"a.log", "gone.log"}, "a.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal returns 0 and writes nothing: no file outside the folder or in its
        // subfolder, and a.log unchanged even in the last case, where a.log is itself the target
        // and a source is missing.
        EXPECT_EQ(logview_merge(logs_, c.sources, c.target, 1), 0);
        EXPECT_FALSE(fs::exists(root_ + "out.log"));
        EXPECT_FALSE(fs::exists(logs_ + "net1/x.log"));
        EXPECT_EQ(slurp(logs_ + "a.log"), before);
    }
}

TEST_F(LogViewerTest, RenameAndDeleteStayInTheFolder)
{
    write_log("a.log", {"a"});
    write_log("b.log", {"b"});
    struct Case {
        const char* from;
        const char* to;
        int ok;
    } cases[] = {
        {"a.log", "../a.log", 0}, {"a.log", "b.log", 0}, {"missing.log", "c.log", 0},
        {"a.log", "a.log", 0},   {"a.log", "c.log", 1}, {"a.log", "d.log", 0},  // already renamed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(logview_rename(logs_, c.from, c.to), c.ok);
    }
    EXPECT_FALSE(fs::exists(root_ + "a.log"));
    EXPECT_EQ(names(logview_refresh(logs_, "", 0)), (std::vector<std::string>{"b.log", "c.log"}));

    // Of three names only b.log can be deleted, and the call returns 1. Asked again, when nothing
    // can be deleted, it returns 0.
    EXPECT_EQ(logview_delete(logs_, {"../kest.ini", "b.log", "missing.log"}), 1);
    EXPECT_EQ(names(logview_refresh(logs_, "", 0)), std::vector<std::string>{"c.log"});
    EXPECT_EQ(logview_delete(logs_, {"b.log"}), 0);  // asked twice
}

TEST_F(LogViewerTest, SearchHistoryKeepsTenNewestWithoutDuplicates)
{
    std::vector<std::string> h;
    for (int i = 0; i < 12; ++i)
        logview_filter_history_add(h, "s" + std::to_string(i));
    logview_filter_history_add(h, "S5");
    logview_filter_history_add(h, "");
    // Twelve adds keep the newest ten, s11 down to s2. "S5" matches s5 whatever the case, so s5
    // leaves its place and S5 goes to the front. The empty text is not added, leaving S5, s11 to
    // s6, s4, s3, s2.
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h.front(), "S5");
    EXPECT_EQ(std::count_if(h.begin(), h.end(), [](const std::string& s) { return s == "s5"; }), 0);
    EXPECT_EQ(h.back(), "s2");  // s5 left its place, so s2 stays
    logview_filter_history_save(h, main_ini_path);
    // Saving into the ini file and loading back gives the same list in the same order.
    EXPECT_EQ(logview_filter_history_load(main_ini_path), h);
}

TEST_F(LogViewerTest, TheDialogListsFilesAndEnablesButtonsBySelection)
{
    test_app();
    EXPECT_NE(frame_menu_command(155), nullptr);
    write_log("a.log", {"a"});
    write_log("b.log", {"b"});
    with_viewer([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("files");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        EXPECT_TRUE(list->item(0)->text().startsWith("a.log ("));
        auto* show = d->findChild<QPushButton*>("show");
        auto* rename = d->findChild<QPushButton*>("rename");
        auto* merge = d->findChild<QPushButton*>("merge");
        auto* del = d->findChild<QPushButton*>("delete");
        struct Case {
            std::vector<int> rows;
            bool one, some;
        } cases[] = {{{}, false, false}, {{0}, true, true}, {{0, 1}, false, true}, {{1}, true, true}, {{}, false, false}};
        for (const Case& c : cases) {
            list->clearSelection();
            for (int r : c.rows)
                list->item(r)->setSelected(true);
            EXPECT_EQ(show->isEnabled(), c.one);
            EXPECT_EQ(rename->isEnabled(), c.one);
            EXPECT_EQ(merge->isEnabled(), c.some);
            EXPECT_EQ(del->isEnabled(), c.some);
        }
    });
}

// Each file's size reads with a point and thousands grouped by commas in
// every locale the program may run in (a decimal comma there once gave
// "1,,430,000MB").
TEST_F(LogViewerTest, SizesReadTheSameInEveryLocale)
{
    test_app();
    // Sizes on both sides of the unit steps: 2560 / 1024 = 2.5 KB, and 1500000 / 1048576 = 1.4305,
    // shown as 1.43MB.
    std::ofstream(logs_ + "a.log") << std::string(999, 'a');
    std::ofstream(logs_ + "b.log") << std::string(2560, 'b');
    std::ofstream(logs_ + "c.log") << std::string(1500000, 'c');
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        with_viewer([&](QDialog* d) {
            auto* list = d->findChild<QListWidget*>("files");
            ASSERT_NE(list, nullptr);
            std::vector<std::string> rows;
            for (int i = 0; i < list->count(); ++i)
                rows.push_back(list->item(i)->text().toStdString());
            EXPECT_EQ(rows, (std::vector<std::string>{"a.log (999B)", "b.log (2.5KB)", "c.log (1.43MB)"}));
        });
    }
}

// Renaming a file a window is writing to: the closing line goes into the
// renamed file, and the window goes on logging under its own name, with
// the opening lines; a window writing elsewhere is left alone.
TEST_F(LogViewerTest, RenameClosesAndReopensTheLogOfAWindowWritingToIt)
{
    test_app();
    // Opens a channel log on the file and writes one line, leaving the window logging.
    auto logging_window = [&](const std::string& file) {
        WindowRecord* rec = win_record_new(1);
        rec->type = kWinChannel;
        rec->name = "#" + file;
        rec->log_path = logs_ + file;
        rec->log_text = rec->log_path;
        EXPECT_TRUE(log_open(rec, 1));
        log_write_line(rec, "before in " + file, 1, kColorNormalText);
        return rec;
    };
    WindowRecord* writing = logging_window("a.log");
    WindowRecord* other = logging_window("other.log");
    with_viewer([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("files");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(list->item(i)->data(Qt::UserRole).toString() == "a.log");
        bool asked = false;
        QTimer poll;
        // Every 5 ms the timer looks for the modal rename input. Once it appears the timer stops,
        // the proposed name a.log is checked and b.log is entered.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* input = QApplication::activeModalWidget();
            if (input && input->objectName() == QStringLiteral("input_dialog")) {
                poll.stop();
                asked = true;
                auto* edit = input->findChild<QLineEdit*>(QStringLiteral("edit"));
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->text(), QStringLiteral("a.log"));
                edit->setText(QStringLiteral("b.log"));
                QTest::keyClick(edit, Qt::Key_Return);
            }
        });
        poll.start(5);
        QTest::mouseClick(d->findChild<QPushButton*>("rename"), Qt::LeftButton);
        EXPECT_TRUE(asked);
        const std::string renamed = slurp(logs_ + "b.log");
        EXPECT_NE(renamed.find("before in a.log"), std::string::npos);
        // The renamed file holds the line written before and the start of the close header, so the
        // window's log was closed into the renamed file.
        EXPECT_NE(renamed.find(log_close_header(0).substr(0, 10)), std::string::npos) << renamed;
        EXPECT_EQ(writing->logging, 1);
        log_write_line(writing, "after", 1, kColorNormalText);
        log_flush(writing);
        const std::string fresh = slurp(logs_ + "a.log");
        EXPECT_EQ(fresh.find("before"), std::string::npos);
        EXPECT_NE(fresh.find("after"), std::string::npos);
        // The window still logs: its new lines go into a fresh a.log that starts with the open
        // header and has none of the old lines.
        EXPECT_NE(fresh.find(log_open_header(writing, 0).substr(2, 10)), std::string::npos) << fresh;
        log_flush(other);
        EXPECT_EQ(other->logging, 1);
        // The window writing another file is still logging, and its file got no close header from
        // the rename.
        EXPECT_EQ(slurp(logs_ + "other.log").find(log_close_header(0).substr(0, 10)), std::string::npos);
        for (WindowRecord* rec : {writing, other}) {
            log_close(rec, 0);
            if (rec->log_file != -1)
                ::close(rec->log_file);
            rec->log_file = -1;
            win_record_free(rec);
        }
    });
}

// Show and a double click open the chosen log through the desktop, or say
// why they cannot: the file went meanwhile, or nothing on the desktop opens
// it. Another log is never opened in its place.
TEST_F(LogViewerTest, ShowAndADoubleClickOpenTheLogOrSayWhyNot)
{
    test_app();
    const std::string a = write_log("a.log", {"a"});
    const std::string b = write_log("b.log", {"b"});
    with_viewer([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("files");
        auto* show = d->findChild<QPushButton*>("show");
        ASSERT_TRUE(list && show);
        ASSERT_EQ(list->count(), 2);
        HelpCapture capture;
        // Static so the lambda below, which captures nothing, can read it; each case sets whether
        // the open succeeds.
        static int opens_work = 1;
        desktop_open_hook = [](const std::string& path) {
            HelpCapture::said().push_back("opened " + path);
            return opens_work;
        };
        auto pick = [&](int row) {
            list->clearSelection();
            list->item(row)->setSelected(true);
            list->setCurrentRow(row);
        };
        auto dclick = [&](int row) {
            const QRect r = list->visualItemRect(list->item(row));
            // A double click is a click and then the second press.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        };
        const struct {
            const char* what;
            int row;
            bool by_dclick;
            int opens;
            std::vector<std::string> said;
        } cases[] = {
            {"Show on the second log", 1, false, 1, {"opened " + b}},
            {"a double click on the first", 0, true, 1, {"opened " + a}},
            {"Show with nothing to open logs", 0, false, 0,
             {"opened " + a, "'" + a + "' log dosyası açılamadı: masaüstünde metin dosyalarını açan bir program yok."}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            opens_work = c.opens;
            HelpCapture::said().clear();
            pick(c.row);
            if (c.by_dclick)
                dclick(c.row);
            else
                QTest::mouseClick(show, Qt::LeftButton);
            EXPECT_EQ(HelpCapture::said(), c.said);
        }
        // The file went after the list was made: the user is told, the list
        // follows the folder and nothing is opened.
        opens_work = 1;
        pick(0);
        // The file is removed after the list was built. Show must report that it is gone, refresh
        // the list, and open nothing, not even the other log.
        fs::remove(a);
        HelpCapture::said().clear();
        QTest::mouseClick(show, Qt::LeftButton);
        EXPECT_EQ(HelpCapture::said(), std::vector<std::string>{"'" + a + "' log dosyası artık yok."});
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().startsWith("b.log ("));
    });
}

// Logs named after a peer's Latin-5 channel or nick, and a network folder
// named so, hold bytes that are not UTF-8: the viewer lists them by the
// letters such names show elsewhere and acts on the files themselves.
// Show, rename and merge reached a file of another name (the bytes read as
// a stand-in sign), so the log could be neither opened nor renamed, and a
// merge wrote to a new file beside it.
TEST_F(LogViewerTest, LogsNamedWithALegacyByteAreListedByTheirLettersAndActedOn)
{
    test_app();
    // Names holding bytes that are not valid UTF-8 on their own: a channel log, a nick log and a
    // network folder.
    const std::string chan = "#ka\xfe.log";        // a Latin-5 byte
    const std::string nick = "Y\xc4\xb1\xc5.log";   // a letter, then a cut one
    const std::string net = "a\xfe\xe7";           // a network folder
    const std::string a = write_log(chan, {"kanal"});
    const std::string b = write_log(nick, {"sorgu"});
    fs::create_directories(logs_ + net);
    write_log(net + "/#x.log", {"ag"});
    HelpCapture capture;  // opens are told, not made
    auto row_of = [](QListWidget* list, const QString& start) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(start))
                return i;
        return -1;
    };
    with_viewer([&](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("files");
        auto* folder = d->findChild<QComboBox*>("folder");
        ASSERT_TRUE(list && folder);
        for (int i = 0; i < list->count(); ++i)
            EXPECT_FALSE(list->item(i)->text().contains(QChar(0xFFFD))) << list->item(i)->text().toStdString();
        const struct {
            const char* shown;
            std::string path;
        } cases[] = {{"#ka\u00fe.log (", a}, {"Y\u0131\u00c5.log (", b}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shown);
            const int row = row_of(list, QString::fromUtf8(c.shown));
            ASSERT_GE(row, 0);
            list->clearSelection();
            list->item(row)->setSelected(true);
            HelpCapture::said().clear();
            QTest::mouseClick(d->findChild<QPushButton*>("show"), Qt::LeftButton);
            // Show opens the file by its raw byte path, and a second Show opens the same file.
            EXPECT_EQ(HelpCapture::said(), std::vector<std::string>{"opened " + c.path});
            // Shown again: the same file.
            HelpCapture::said().clear();
            QTest::mouseClick(d->findChild<QPushButton*>("show"), Qt::LeftButton);
            EXPECT_EQ(HelpCapture::said(), std::vector<std::string>{"opened " + c.path});
        }

        // Renamed: the file itself gets the new name.
        const int row = row_of(list, QString::fromUtf8("#ka\u00fe.log ("));
        ASSERT_GE(row, 0);
        list->clearSelection();
        list->item(row)->setSelected(true);
        QTimer poll;
        // Answers the rename input with kanal.log; the file with the legacy bytes in its name must
        // be the one renamed.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* input = QApplication::activeModalWidget();
            if (input && input->objectName() == QStringLiteral("input_dialog")) {
                poll.stop();
                auto* edit = input->findChild<QLineEdit*>(QStringLiteral("edit"));
                ASSERT_NE(edit, nullptr);
                edit->setText(QStringLiteral("kanal.log"));
                QTest::keyClick(edit, Qt::Key_Return);
            }
        });
        poll.start(5);
        QTest::mouseClick(d->findChild<QPushButton*>("rename"), Qt::LeftButton);
        EXPECT_FALSE(fs::exists(a));
        EXPECT_NE(slurp(logs_ + "kanal.log").find("kanal"), std::string::npos);

        // The network folder is listed by its letters and opens its logs.
        const int fi = folder->findText(QString::fromUtf8("a\u00fe\u00e7"));
        ASSERT_GE(fi, 0);
        folder->setCurrentIndex(fi);
        // Choosing the folder refills the list, so the test waits until it holds the folder's one
        // log.
        QTRY_COMPARE(list->count(), 1);
        EXPECT_TRUE(list->item(0)->text().startsWith("#x.log ("));
        list->item(0)->setSelected(true);
        HelpCapture::said().clear();
        QTest::mouseClick(d->findChild<QPushButton*>("show"), Qt::LeftButton);
        // The opened path joins the logs folder, the raw folder name and the log's name.
        EXPECT_EQ(HelpCapture::said(), std::vector<std::string>{"opened " + logs_ + net + "/#x.log"});
    });
}

TEST_F(LogViewerTest, HelpButtonOpensTheHelp)
{
    test_app();
    with_viewer([&](QDialog* d) {
        HelpCapture help;
        QTest::mouseClick(d->findChild<QPushButton*>("help"), Qt::LeftButton);
        // The help button must request the same topic as HelpCapture::expected gives for 610, and
        // that topic must exist.
        EXPECT_EQ(HelpCapture::said(), HelpCapture::expected(610));
        EXPECT_TRUE(HelpCapture::has_topic(610));
    });
}

} // namespace
