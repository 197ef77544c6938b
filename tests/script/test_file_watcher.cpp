// The watcher of loaded script files: a script changed on disk while the
// program runs is noticed through the folder watch, the real question
// dialog is answered, and the reloaded script's new event runs; "No" keeps
// the old one; the program's own save asks nothing; a file unloaded while
// its question is open runs no command; the folder list is bounded and
// sorted; with the watcher off nothing is watched.
#define KEST_TEST_WIDGETS
#include "events_fixture.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <functional>

#include "app/watcher_dialog.h"
#include "commands/script_file_commands.h"
#include "script/events/remote_files.h"
#include "script/file_watcher.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "script/stores/variables.h"

using events_test::EventsTest;
using events_test::said;

namespace {

class FileWatcherTest : public EventsTest {
protected:
    SavedValues<int, int> saved{watcher_enabled, watcher_check_box};
    std::vector<std::string> questions;  // the texts of the questions shown

    void SetUp() override
    {
        test_app();
        EventsTest::SetUp();
        script_file_commands_register();
        watcher_ask = watcher_ask_dialog;
        watcher_enabled = 1;
        watcher_check_box = 0;
        watcher_stop();
    }
    void TearDown() override
    {
        watcher_stop();
        EventsTest::TearDown();
    }

    // Answers every question the watcher shows from now on with the button
    // ("1" yes, "2" no), running `first` once before the first answer.
    void answer_with(const char* button, std::function<void()> first = {})
    {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [this, button, first]() mutable {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                if (!d || d->objectName() != "watcher_ask" || !d->isVisible())
                    continue;
                if (auto* q = d->findChild<QLabel*>("101"))
                    questions.push_back(q->text().toStdString());
                if (first) {
                    first();
                    first = {};
                }
                if (auto* b = d->findChild<QAbstractButton*>(button))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        timer->start();
        answer_timers.push_back(timer);
    }
    std::vector<QPointer<QTimer>> answer_timers;

    void stop_answering()
    {
        for (auto& t : answer_timers)
            delete t.data();
        answer_timers.clear();
    }

    // Rewrites the file with a last-write time later than the recorded one.
    void change_file(const std::string& name, const std::vector<std::string>& lines)
    {
        struct stat st {};
        ASSERT_EQ(::stat((dir + name).c_str(), &st), 0);
        write_file(name, lines);
        struct utimbuf times {st.st_atime, st.st_mtime + 7};
        ASSERT_EQ(::utime((dir + name).c_str(), &times), 0);
    }

    // Runs the event loop until the condition holds; the bound only stops
    // a stuck test, so a loaded machine does not reach it.
    bool wait_for(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    }

    std::vector<std::string> text_fires()
    {
        said.clear();
        const EventLine line = text_line("bob", "#kest", "hello");
        fire_line(line, "TEXT", kEvText, 0);
        return said;
    }
};

// The question's frame shows its whole caption, "Dosya Değişimi Uyarısı":
// the dialog is at least as wide as the caption drawn bold, a third more for
// frames that draw it larger, with room for the frame's icon and buttons,
// for a short and a long file name.
TEST_F(FileWatcherTest, TheQuestionIsWideEnoughForItsCaption)
{
    for (const char* path : {"/a/b.kst", "/tmp/ayarlar/istatistik ve uzakta betiği.kst"}) {
        SCOPED_TRACE(path);
        std::string caption;
        int width = 0, room = 0;
        QTimer::singleShot(20, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                if (!d || d->objectName() != "watcher_ask" || !d->isVisible())
                    continue;
                caption = d->windowTitle().toStdString();
                QFont bold = d->font();
                bold.setBold(true);
                room = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) * 4 / 3 +
                       4 * QFontMetrics(d->font()).height();
                width = d->width();
                d->reject();
                return;
            }
            ADD_FAILURE() << "no question open";
        });
        EXPECT_EQ(watcher_ask_dialog(path), 0);
        EXPECT_EQ(caption, "Dosya Değişimi Uyarısı");
        EXPECT_GE(width, room);
    }
}

TEST_F(FileWatcherTest, ChangedScriptIsReloadedAfterYesAndItsNewEventFires)
{
    ASSERT_NE(load_script("watch.kst", {"on 1:TEXT:*:*:say old"}), nullptr);
    EXPECT_EQ(text_fires(), std::vector<std::string>{"old"});
    watcher_poll();
    ASSERT_EQ(watcher_watched_folders(), std::vector<std::string>{dir});

    answer_with("1");
    change_file("watch.kst", {"on 1:TEXT:*:*:say new"});
    ASSERT_TRUE(wait_for([this] { return !questions.empty(); })) << "the change was noticed";
    stop_answering();
    EXPECT_EQ(questions, std::vector<std::string>{" 'watch.kst' Dosyası Değiştirilip, Diske Yeniden Kaydedilsin mi?"});
    ASSERT_TRUE(wait_for([this] { return text_fires() == std::vector<std::string>{"new"}; }));
    ASSERT_NE(remote_file_find(dir + "watch.kst", kRemoteScript), nullptr);

    // A second check with nothing changed asks nothing.
    questions.clear();
    answer_with("1");
    watcher_check();
    stop_answering();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(text_fires(), std::vector<std::string>{"new"});
}

TEST_F(FileWatcherTest, NoKeepsTheLoadedScriptAndTheOwnSaveAsksNothing)
{
    ScriptFile* f = load_script("keep.kst", {"on 1:TEXT:*:*:say kept"});
    ASSERT_NE(f, nullptr);
    answer_with("2");
    change_file("keep.kst", {"on 1:TEXT:*:*:say other"});
    watcher_check();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(text_fires(), std::vector<std::string>{"kept"});
    // The same change is not asked about again.
    watcher_check();
    EXPECT_EQ(questions.size(), 1u);

    // The program's own save records the file's new time: no question.
    f = remote_file_find(dir + "keep.kst", kRemoteScript);
    ASSERT_NE(f, nullptr);
    struct utimbuf times {1000, 1000};
    ASSERT_EQ(::utime((dir + "keep.kst").c_str(), &times), 0);
    ASSERT_EQ(remote_file_save(nullptr, f), 1);
    watcher_check();
    stop_answering();
    EXPECT_EQ(questions.size(), 1u);
}

// A file written twice within one second: the second write is noticed as
// well, asked about and loaded; a check with the time unchanged asks nothing.
TEST_F(FileWatcherTest, TwoWritesWithinOneSecondAreBothNoticed)
{
    ASSERT_NE(load_script("twice.kst", {"on 1:TEXT:*:*:say one"}), nullptr);
    const std::string path = dir + "twice.kst";
    auto stamp = [&path](long nanoseconds) {
        const struct timespec times[2] = {{1000, 0}, {1000, nanoseconds}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    answer_with("1");
    write_file("twice.kst", {"on 1:TEXT:*:*:say two"});
    ASSERT_TRUE(stamp(100));
    watcher_check();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(text_fires(), std::vector<std::string>{"two"});

    write_file("twice.kst", {"on 1:TEXT:*:*:say three"});
    ASSERT_TRUE(stamp(900));   // the same second as the write before
    watcher_check();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(text_fires(), std::vector<std::string>{"three"});

    watcher_check();
    stop_answering();
    EXPECT_EQ(questions.size(), 2u);
}

// The popup kinds share one file: a change of it is asked once in a check,
// and the answer reloads every kind that file holds, each from its own
// section. The folder of a popup file is watched like the others.
TEST_F(FileWatcherTest, AChangedPopupFileIsAskedOnceAndEveryKindInItIsReloaded)
{
    write_file("pops.ini", {"[mpopup]", "n0=Old status:/echo s", "[cpopup]", "n0=Old channel:/echo c"});
    ASSERT_NE(popup_file_load(dir + "pops.ini", kPopupFileStatus), nullptr);
    ASSERT_NE(popup_file_load(dir + "pops.ini", kPopupFileChannel), nullptr);
    EXPECT_EQ(watcher_folders(), std::vector<std::string>{dir});
    for (const char* button : {"2", "1"}) {   // no, then yes
        SCOPED_TRACE(button);
        questions.clear();
        answer_with(button);
        change_file("pops.ini", {"[mpopup]", std::string("n0=New status ") + button + ":/echo s", "[cpopup]",
                                 std::string("n0=New channel ") + button + ":/echo c"});
        watcher_check();
        stop_answering();
        EXPECT_EQ(questions, std::vector<std::string>{" 'pops.ini' Dosyası Değiştirilip, Diske Yeniden Kaydedilsin mi?"});
        ASSERT_NE(popup_lines_of_kind(kPopupFileStatus), nullptr);
        ASSERT_NE(popup_lines_of_kind(kPopupFileChannel), nullptr);
        const bool yes = button[0] == '1';
        EXPECT_EQ(popup_lines_of_kind(kPopupFileStatus)->text, yes ? "New status 1:/echo s" : "Old status:/echo s");
        EXPECT_EQ(popup_lines_of_kind(kPopupFileChannel)->text, yes ? "New channel 1:/echo c" : "Old channel:/echo c");
    }
    // Nothing changed since: nothing asked.
    questions.clear();
    answer_with("1");
    watcher_check();
    stop_answering();
    EXPECT_TRUE(questions.empty());
    popup_files_free();
}

// The program's own saves of an alias file and of a popup file shared by
// two kinds record the new times: nothing is asked; a change by another
// program afterwards is.
TEST_F(FileWatcherTest, TheProgramsOwnSavesOfAliasAndPopupFilesAskNothing)
{
    write_file("al.ini", {"[aliases]", "n0=hi echo -a hi"});
    AliasFile* al = alias_file_load(dir + "al.ini");
    ASSERT_NE(al, nullptr);
    write_file("pp.ini", {"[mpopup]", "n0=S:/echo s", "[cpopup]", "n0=C:/echo c"});
    ASSERT_NE(popup_file_load(dir + "pp.ini", kPopupFileStatus), nullptr);
    ASSERT_NE(popup_file_load(dir + "pp.ini", kPopupFileChannel), nullptr);
    for (const char* name : {"al.ini", "pp.ini"}) {
        struct utimbuf times {1000, 1000};
        ASSERT_EQ(::utime((dir + name).c_str(), &times), 0);
    }
    ASSERT_EQ(alias_file_save(nullptr, al), 1);
    ASSERT_EQ(popup_file_save(nullptr, kPopupFileStatus), 1);
    answer_with("2");
    watcher_check();
    EXPECT_TRUE(questions.empty()) << testing::PrintToString(questions);
    change_file("al.ini", {"[aliases]", "n0=hi echo -a changed"});
    watcher_check();
    stop_answering();
    EXPECT_EQ(questions, std::vector<std::string>{" 'al.ini' Dosyası Değiştirilip, Diske Yeniden Kaydedilsin mi?"});
    popup_files_free();
    alias_files_free();
}

// The variables file saved through the variables store (as the script
// editor saves it), whether it was on disk at load or not: the remote
// list's record of that file takes the new time, so nothing is asked; a
// change by another program afterwards is.
TEST_F(FileWatcherTest, TheOwnSaveOfTheVariablesFileAsksNothing)
{
    for (bool on_disk : {false, true}) {
        SCOPED_TRACE(on_disk ? "on disk at load" : "new file");
        const std::string name = on_disk ? "degiskenler.ini" : "yeni_degiskenler.ini";
        if (on_disk) {
            write_file(name, {"[variables]", "n0=%çay demli"});
            struct utimbuf times {1000, 1000};
            ASSERT_EQ(::utime((dir + name).c_str(), &times), 0);
        }
        ASSERT_NE(remote_file_load(dir + name, kRemoteVariables, 9999, nullptr), nullptr);
        ASSERT_NE(var_file, nullptr);
        questions.clear();
        answer_with("2");
        const std::string value = "3,5";
        std::string work;
        ASSERT_EQ(var_set(nullptr, "%zeytin", &value, &work, 0, 0, 0, 0, nullptr, 0), 1);
        ASSERT_EQ(var_file_save(nullptr), 1);
        watcher_check();
        EXPECT_TRUE(questions.empty()) << testing::PrintToString(questions);
        change_file(name, {"[variables]", "n0=%zeytin 7"});
        watcher_check();
        stop_answering();
        EXPECT_EQ(questions, std::vector<std::string>{" '" + name + "' Dosyası Değiştirilip, Diske Yeniden Kaydedilsin mi?"});
    }
}

TEST_F(FileWatcherTest, FileUnloadedWhileAskedRunsNoCommand)
{
    ASSERT_NE(load_script("gone.kst", {"on 1:TEXT:*:*:say gone"}), nullptr);
    ASSERT_NE(load_script("stay.kst", {"on 1:TEXT:*:*:say stay"}), nullptr);
    const std::string gone = dir + "gone.kst";
    answer_with("1", [gone] {
        if (ScriptFile* f = remote_file_find(gone, kRemoteScript))
            remote_file_unload(f, 0);
    });
    change_file("gone.kst", {"on 1:TEXT:*:*:say back"});
    watcher_check();
    stop_answering();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(remote_file_find(gone, kRemoteScript), nullptr) << "not loaded again";
    EXPECT_EQ(text_fires(), std::vector<std::string>{"stay"});
}

// A folder of loaded scripts that is deleted and made again (a checkout or
// an unpacked copy puts the scripts back): the watch takes it up again on
// the next ticks, the file written meanwhile is asked about and its new
// event runs; before the folder is back the ticks ask nothing.
TEST_F(FileWatcherTest, AFolderDeletedAndMadeAgainIsWatchedAgain)
{
    const std::string sub = dir + "geri/";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    ASSERT_NE(load_script("geri/dön.kst", {"on 1:TEXT:*:*:say eski"}), nullptr);
    watcher_poll();
    ASSERT_EQ(watcher_watched_folders(), std::vector<std::string>{sub});

    answer_with("1");
    ASSERT_EQ(::unlink((sub + "dön.kst").c_str()), 0);
    ASSERT_EQ(::rmdir(sub.c_str()), 0);
    ASSERT_TRUE(wait_for([] {
        watcher_poll();
        return watcher_watched_folders().empty();
    })) << "the deleted folder leaves the watch";
    for (int tick = 0; tick < 3; ++tick)
        watcher_poll();
    EXPECT_TRUE(questions.empty());

    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    write_file("geri/dön.kst", {"on 1:TEXT:*:*:say yeni"});
    struct utimbuf times {1000, 1000};
    ASSERT_EQ(::utime((sub + "dön.kst").c_str(), &times), 0);
    ASSERT_TRUE(wait_for([this] {
        watcher_poll();
        return !questions.empty();
    })) << "the folder is watched again and the new file noticed";
    ASSERT_TRUE(wait_for([this] { return text_fires() == std::vector<std::string>{"yeni"}; }));
    EXPECT_EQ(watcher_watched_folders(), std::vector<std::string>{sub});

    // Later writes are heard through the watch alone, without a tick.
    questions.clear();
    change_file("geri/dön.kst", {"on 1:TEXT:*:*:say son"});
    ASSERT_TRUE(wait_for([this] { return !questions.empty(); }));
    stop_answering();
    EXPECT_EQ(questions.size(), 1u);
    ASSERT_TRUE(wait_for([this] { return text_fires() == std::vector<std::string>{"son"}; }));
}

TEST_F(FileWatcherTest, FoldersAreDistinctSortedAndBounded)
{
    // 60 folders, made in reverse order, one script in each.
    std::vector<std::string> folders;
    for (int i = 59; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%02d/", i);
        ASSERT_EQ(::mkdir((dir + name).c_str(), 0700), 0);
        folders.push_back(dir + name);
        ASSERT_NE(load_script(std::string(name) + "s.kst", {"on 1:TEXT:*:*:say x"}), nullptr);
    }
    // A second file in a folder already listed adds none.
    ASSERT_NE(load_script("d00/t.kst", {"on 1:TEXT:*:*:say y"}), nullptr);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(watcher_folders(), folders);
    watcher_restart();
    const std::vector<std::string> first48(folders.begin(), folders.begin() + kWatcherFolderLimit);
    EXPECT_EQ(watcher_watched_folders(), first48);
    // The same list again keeps the watch.
    watcher_restart();
    EXPECT_EQ(watcher_watched_folders(), first48);

    // Off: the next tick stops it and nothing is watched or asked.
    watcher_enabled = 0;
    watcher_poll();
    EXPECT_TRUE(watcher_watched_folders().empty());
}

TEST(WatcherCommands, LoadCommandsByListAndKind)
{
    const struct {
        int list, kind, load;
        const char* command;
    } cases[] = {
        {0, 0, 0, "!.reload -a \"/s/a.ini\""},
        {0, 0, 1, "!.load -a \"/s/a.ini\""},
        {1, 1, 0, "!.reload -pc \"/s/a.ini\""},
        {1, 4, 1, "!.load -pm \"/s/a.ini\""},
        {1, 9, 0, "!.reload -p \"/s/a.ini\""},
        {2, kRemoteUsers, 0, "!.reload -ru \"/s/a.ini\""},
        {2, kRemoteVariables, 0, "!.reload -rv \"/s/a.ini\""},
        {2, kRemoteScript, 1, "!.load -rs \"/s/a.ini\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watcher_command(c.list, c.kind, "/s/a.ini", c.load), c.command);
}

}  // namespace
