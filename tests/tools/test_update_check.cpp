// The update check: the reply's fields, the version compare, the schedule,
// a whole check against a local service, and the dialog's download.
#define KEST_TEST_WIDGETS
#include "tools/update_check.h"

#include "program/subsystems.h"
#include "model/connection.h"
#include "app/tick.h"
#include "options/options_dialog.h"
#include "options/tool_dialogs.h"
#include "support/hook_guard.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/ini.h"
#include "display/second_tick.h"
#include "app/dialog_opener.h"
#include "platform/platform_utils.h"
#include "script/exec/script_errors.h"
#include "support/test_support.h"
#include "tools/local_http_server.h"
#include "tools/update_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// The fixed "now" in seconds for every test; the expected schedules below are this value plus
// whole days of 86400 seconds.
constexpr long long kNow = 1700000000;
// Installed as tick_clock in SetUp, so every schedule the check writes can be compared with exact
// numbers such as kNow + 86400.
long long fixed_clock() { return kNow; }

// Reads a key of the [update] section from the main settings file into a 256-byte limit; a key
// that is absent reads as the empty string, which several expectations compare against.
std::string read_key(const char* key)
{
    std::string v;
    ini_read("update", key, "", v, 256, main_ini_path);
    return v;
}

// A settings folder, the fixed clock and a clean check state.
struct UpdateFixture : ::testing::Test {
    TempSettingsDir settings{"kest_update"};
    // Captured when the fixture is built, before SetUp swaps in fixed_clock, so TearDown can put
    // the program's own clock back.
    long long (*saved_clock)() = tick_clock;
    LocalHttpServer server;

    // The check state is shared by all tests, so each test starts from a cleared check with silent
    // and reply_missing at zero; the tests assert on both.
    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_app();
        tick_clock = fixed_clock;
        update_check_clear();
        update_check.silent = 0;
        update_check.reply_missing = 0;
    }
    // The check is cleared before the clock is restored, so no check from this test is left
    // running into the next one.
    void TearDown() override
    {
        update_check_clear();
        tick_clock = saved_clock;
    }
    // Every check reads its address from the url key of [update], so writing it here aims the next
    // start at this test's local server.
    void point_at(const std::string& path)
    {
        ini_write("update", "url", server.url(path).c_str(), main_ini_path);
    }
    // Polls once a (simulated) second until the check has ended.
    void poll_to_end()
    {
        // Waits in real time, up to 20 seconds, for the worker's status to leave kDownloadRunning,
        // and then makes one poll to take in the finished reply; if the time runs out, that poll
        // still happens with the worker unfinished.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (update_check.reply.status.load() == kDownloadRunning && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        update_check_poll();
    }
};

// Per these cases, field names match without regard to case ("GET" finds get=), values may be
// single- or double-quoted, and an unclosed quote runs to the end. CR LF and LF separate fields
// like spaces. A name must match whole ("subversion" is not "version"), and a name with no "=", an
// empty reply or an empty name yields "".
TEST(UpdateReply, Fields)
{
    struct Case {
        const char* reply;
        const char* name;
        const char* value;
    } cases[] = {
        {"version=2.5 get=http://x/p.zip", "version", "2.5"},
        {"version=2.5 get=http://x/p.zip", "GET", "http://x/p.zip"},
        {"  VERSION=3.1  ", "version", "3.1"},
        {"news=\"two words\" next=3", "news", "two words"},
        {"news='single quoted' next=3", "news", "single quoted"},
        {"news=\"never closed", "news", "never closed"},
        {"a=1\r\nnext=7\r\n", "next", "7"},
        {"a=1\nnext=7", "next", "7"},
        {"version= get=x", "version", ""},
        {"version=", "version", ""},
        {"subversion=9 version=2", "version", "2"},
        {"subversion=9", "version", ""},
        {"version 2.5", "version", ""},
        {"", "version", ""},
        {"x=1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " / " + c.name);
        EXPECT_EQ(update_reply_field(c.reply, c.name), c.value);
    }
}

TEST(UpdateReply, VersionCompare)
{
    struct Case {
        const char* own;
        const char* offered;
        int newer;
    } cases[] = {
        {"2.3", "2.21", 0},  // 2.30 against 2.21
        {"2.3", "2.31", 1},
        {"2.3", "2.3", 0},
        {"2.30", "2.3", 0},
        {"2.5", "2.49", 0},
        {"0.1", "0.2", 1},
        {"0.1", "0.09", 0},
        {"1.99", "2.0", 1},
        {"2.0", "1.99", 0},
        {"2.0", "", 0},
        {"2.0", "junk", 0},
        {"2.0", "3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " vs " + c.offered);
        EXPECT_EQ(update_version_newer(c.own, c.offered), c.newer);
    }
}

// Due when next is zero or not after now, and not due for any later value up to 31 days minus one
// second. From kNow + 31 days onward it is due again: kNow + 2678399 gives 0, while kNow + 2678400
// gives 1.
TEST(UpdateReply, Due)
{
    constexpr long long day = 86400;
    struct Case {
        long long next;
        int due;
    } cases[] = {
        {0, 1}, {kNow, 1}, {kNow - 1, 1}, {kNow + 1, 0}, {kNow + day, 0},
        {kNow + 30 * day, 0}, {kNow + 31 * day - 1, 0}, {kNow + 31 * day, 1}, {kNow + 40 * day, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next - kNow);
        EXPECT_EQ(update_check_due(kNow, c.next), c.due);
    }
}

// A check starts only when check=1 and next is due, or when forced, whatever check says. Each
// start makes exactly one request and rewrites next to now plus one day; a check that does not
// start leaves next as it was written.
TEST_F(UpdateFixture, ScheduleStartsOnlyWhenDueOrForced)
{
    server.set_file("/u", "version=0.0");
    point_at("/u");
    struct Case {
        const char* check;
        long long next;
        int forced;
        bool starts;
    } cases[] = {
        {"1", kNow + 10, 0, false},
        {"1", kNow, 0, true},
        {"1", kNow + 40 * 86400, 0, true},
        {"0", 0, 0, false},
        {"0", kNow + 10, 1, true},
        {"1", kNow + 10, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.check) + " " + std::to_string(c.next - kNow));
        update_check_clear();
        ini_write("update", "check", c.check, main_ini_path);
        ini_write("update", "next", std::to_string(c.next).c_str(), main_ini_path);
        // Counted before the start so that each case checks only its own request, since the server
        // keeps every request of the test.
        const std::size_t asked = server.requests().size();
        update_check_start(c.forced);
        EXPECT_EQ(update_check.running, c.starts ? 1 : 0);
        poll_to_end();
        EXPECT_EQ(server.requests().size(), asked + (c.starts ? 1 : 0));
        EXPECT_EQ(read_key("next"), c.starts ? std::to_string(kNow + 86400) : std::to_string(c.next));
    }
}

// At start the check waits while the options dialog or the About box is
// open, and starts on the first second after it closed.
TEST_F(UpdateFixture, TheCheckAtStartWaitsForTheOptionsDialogAndTheAboutBox)
{
    HookGuard hooks;
    app_install_subsystems();  // the tick, the dialogs and the check as the program joins them
    Connection* conn = conn_new(nullptr);
    ASSERT_TRUE(conn);
    server.set_file("/u", "version=0.0");
    point_at("/u");
    ini_write("update", "check", "1", main_ini_path);
    struct Case {
        const char* what;
        std::function<void()> open;  // opens the dialog and returns once it closed
        QString name;                // the dialog's name
    } cases[] = {
        {"the options dialog", [] { options_dialog_open(0); }, QString()},
        {"the About box", [] { about_box(nullptr, 0); }, kAboutBoxName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        update_check_clear();
        ini_write("update", "next", "0", main_ini_path);
        // Set as at program start; with next=0 the check would be due, so only the open dialog can
        // hold it back.
        tick_update_check_pending = 1;
        const std::size_t asked = server.requests().size();
        bool was_open = false;
        int started_while_open = -1;
        // c.open() blocks in the dialog's own event loop, so this zero-delay timer runs inside
        // that loop while the dialog is showing. The options dialog is found by its accessor and
        // the About box by its object name among the visible top-level windows.
        QTimer::singleShot(0, [&] {
            QDialog* dialog = c.name.isEmpty() ? options_dialog_window() : nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!dialog && !c.name.isEmpty() && w->objectName() == c.name && w->isVisible())
                    dialog = qobject_cast<QDialog*>(w);
            was_open = dialog != nullptr;
            // Two seconds pass while the dialog is open; neither may start the check.
            frame_tick();
            frame_tick();
            started_while_open = update_check.running;
            // Closing the dialog lets c.open() return to the loop below.
            if (dialog)
                dialog->reject();
        });
        c.open();
        test_drain_events();
        ASSERT_TRUE(was_open);
        EXPECT_EQ(started_while_open, 0);
        // The pending flag survives the ticks made while the dialog was open, so the start is
        // postponed, not lost.
        EXPECT_EQ(tick_update_check_pending, 1);
        frame_tick();
        EXPECT_EQ(update_check.running, 1) << "the first second after it closed";
        EXPECT_EQ(tick_update_check_pending, 0);
        poll_to_end();
        EXPECT_EQ(server.requests().size(), asked + 1);
        // Once per run: later seconds start nothing.
        frame_tick();
        EXPECT_EQ(update_check.running, 0);
    }
    conn_free_all();
}

TEST_F(UpdateFixture, RepliesDecideTheResult)
{
    // The CRC32 of the running program file, in lowercase hex with no leading zeros, so that an
    // update line can name this very program.
    const std::string own_crc = [] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", crc32_file(file_program_path()));
        return std::string(hex);
    }();
    ASSERT_FALSE(file_program_path().empty());
    // In these cases, next=3 schedules three days ahead, while 45 and 0 fall back to one day. An
    // update line holds comma-separated checksum, version, address, package checksum and news.
    // When its checksum matches our program, result is 0 but the address is kept. When it names
    // another program, result is 2 and the line's address is dropped, unless a named get= field
    // supplies one.
    struct Case {
        const char* name;
        std::string reply;
        int result;      // after the poll, with the dialog closed
        std::string url;
        long long next;  // [update] next after the check
    } cases[] = {
        {"newer", "version=99.1 get=http://h/p.zip crc=1a2b news=\"new things\"", 2, "http://h/p.zip", kNow + 86400},
        {"older", "version=0.0 get=http://h/p.zip", 0, "http://h/p.zip", kNow + 86400},
        {"next in range", "version=0.0 next=3", 0, "", kNow + 3 * 86400},
        {"next of 45", "version=0.0 next=45", 0, "", kNow + 86400},
        {"next of 0", "version=0.0 next=0", 0, "", kNow + 86400},
        {"update line, same program", "update=" + own_crc + ",0.0,http://h/u.zip,ff,old news", 0,
         "http://h/u.zip", kNow + 86400},
        {"update line, other program", "update=1234,0.0,http://h/u.zip,ff,news", 2, "", kNow + 86400},
        {"named fields override", "update=1234,0.0,http://h/u.zip,ff,news get=http://h/named.zip", 2,
         "http://h/named.zip", kNow + 86400},
        {"empty reply", "", 0, "", kNow + 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update_check_clear();
        server.set_file("/u", c.reply);
        point_at("/u");
        update_check_start(1);
        poll_to_end();
        EXPECT_EQ(update_check.running, 0);
        EXPECT_EQ(update_check.reply_missing, 0);
        EXPECT_EQ(update_check.result, c.result);
        EXPECT_EQ(update_check.url, c.url);
        EXPECT_EQ(read_key("next"), std::to_string(c.next));
    }
}

TEST_F(UpdateFixture, TheNamedFieldsAndTheUpdateLineFillTheState)
{
    // Reads a reply directly, with no server or poll. The line's checksum "abc" is read as hex
    // 0xABC, and the named version and news replace the line's. Reading alone leaves result 1,
    // where the poll in RepliesDecideTheResult ended at 2 for a newer version.
    update_check_read_reply("update=abc,5.12,http://h/u.zip,DEADBEEF,line news version=7.1 news='named news'", kNow);
    EXPECT_EQ(update_check.version, "7.1");
    EXPECT_EQ(update_check.news, "named news");
    // Our program file is not the one the line names: its package is not
    // ours to take, so the address and checksum from the line are dropped.
    EXPECT_EQ(update_check.url, "");
    EXPECT_EQ(update_check.package_crc, 0u);
    EXPECT_EQ(update_check.program_crc, 0xABCu);
    EXPECT_EQ(update_check.result, 1);
}

// A server error, a redirect to that error and a path the server does not serve each end with
// reply_missing set, no version and result 0. The 500 reply's body, which holds a version, must
// not be read.
TEST_F(UpdateFixture, AFailedReplyLeavesNoResult)
{
    server.set("/down", {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 11\r\n\r\nversion=9.9"});
    server.set("/moved", {"HTTP/1.1 302 Found\r\nLocation: /down\r\nContent-Length: 0\r\n\r\n"});
    for (const char* path : {"/down", "/moved", "/missing"}) {
        SCOPED_TRACE(path);
        update_check_clear();
        point_at(path);
        update_check_start(1);
        poll_to_end();
        EXPECT_EQ(update_check.running, 0);
        EXPECT_EQ(update_check.result, 0);
        EXPECT_EQ(update_check.reply_missing, 1);
        EXPECT_TRUE(update_check.version.empty());
    }
}

TEST_F(UpdateFixture, ASilentServerIsGivenUpAfterAMinuteAndItsWorkerJoined)
{
    // The reply announces 100 bytes of body but holds far fewer, so the reply never completes.
    server.set("/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nversion=9", true});
    point_at("/stall");
    update_check_start(1);
    // Each poll counts as one second of the check. It must stay running for kUpdateCheckGiveUp - 1
    // polls, and the next poll gives up.
    for (int second = 1; second < kUpdateCheckGiveUp; ++second) {
        update_check_poll();
        ASSERT_EQ(update_check.running, 1) << second;
    }
    update_check_poll();
    EXPECT_EQ(update_check.running, 0);
    EXPECT_EQ(update_check.reply_missing, 1);
    // Giving up joins the worker and resets its status to 0; both are needed before a new start
    // can run, as the start below shows.
    EXPECT_FALSE(update_check.reply.worker.joinable());
    EXPECT_EQ(update_check.reply.status.load(), 0);
    EXPECT_EQ(update_check.result, 0);
    // A second start is allowed again at once.
    server.set_file("/u", "version=0.0");
    point_at("/u");
    update_check_start(1);
    EXPECT_EQ(update_check.running, 1);
    poll_to_end();
    EXPECT_EQ(update_check.reply_missing, 0);
}

TEST_F(UpdateFixture, ACheckWhileOneRunsDoesNothing)
{
    // While the first check stalls, a second forced start must not rewrite next; the 5 written
    // between the two starts survives. Clearing must then join the stalled worker.
    server.set("/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", true});
    point_at("/stall");
    update_check_start(1);
    ini_write("update", "next", "5", main_ini_path);
    update_check_start(1);
    EXPECT_EQ(read_key("next"), "5");
    update_check_clear();
    EXPECT_FALSE(update_check.reply.worker.joinable());
}

// Runs `step` inside the modal dialog once it shows, then closes it.
void with_dialog(int param, const std::function<void(QDialog&)>& step)
{
    // Posted before update_dialog_open, which blocks in its modal loop, so the timer fires inside
    // that loop and activeModalWidget is the update dialog. If the step left it open, done(2)
    // closes it so the open call returns.
    QTimer::singleShot(0, [step] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        step(*d);
        if (d->isVisible())
            d->done(2);
    });
    update_dialog_open(param);
}

// QTest::qWait keeps processing events while it waits, so the dialog's updates and the workers'
// results are shown. The last check of done() lets callers assert on timeouts.
bool wait_for(const std::function<bool()>& done, int seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until)
        QTest::qWait(20);
    return done();
}

QString label(QDialog& d, int id)
{
    return dlg_widget_text(dlg_item(&d, id));
}

TEST_F(UpdateFixture, DialogChecksDownloadsAndOnlyShowsThePackage)
{
    test_app();
    update_dialog_install();
    const std::string package = "package bytes";
    char crc[16];
    // The checksum is taken over the exact bytes the server will send, so the download passes the
    // dialog's checksum test.
    std::snprintf(crc, sizeof crc, "%x", crc32_buffer(package.data(), static_cast<std::ptrdiff_t>(package.size())));
    server.set_file("/u", std::string("version=99.0 get=") + server.url("/dl/kest.tar.gz") + " crc=" + crc +
                              " news=\"much better\"");
    server.set_file("/dl/kest.tar.gz", package);
    point_at("/u");
    ini_write("update", "check", "1", main_ini_path);
    std::vector<std::string> opened;
    auto* saved_open = desktop_open_hook;
    // The hook is a plain function pointer, so its lambda cannot capture; a static pointer carries
    // the list it records into.
    static std::vector<std::string>* g_opened;
    g_opened = &opened;
    desktop_open_hook = [](const std::string& what) {
        g_opened->push_back(what);
        return 1;
    };

    with_dialog(0, [&](QDialog& d) {
        // While one dialog is open, a second open returns 0 at once instead of showing another.
        EXPECT_EQ(update_dialog_open(0), 0) << "only one dialog";
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5650));
        ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5651));
        EXPECT_EQ(label(d, 102).toStdString(), "Kest 99.0");
        EXPECT_EQ(label(d, 103).toStdString(), "much better");
        auto* one = qobject_cast<QAbstractButton*>(dlg_item(&d, 1));
        ASSERT_TRUE(one);
        EXPECT_EQ(one->text().toStdString(), script_text(5656));
        // Beside the download button the dialog can still be closed.
        EXPECT_FALSE(dlg_item(&d, 105)->isHidden());
        // The download button is enabled only some time after the check ends, so the click waits
        // for it.
        ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
        QTest::mouseClick(one, Qt::LeftButton);
        EXPECT_EQ(update_check.package.update, true);
        // Text 5657 stays in label 100 while the download runs; the wait ends when any other text
        // replaces it.
        ASSERT_TRUE(wait_for([&] { return label(d, 100).toStdString() != script_text(5657); }));
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5658));
        EXPECT_EQ(one->text().toStdString(), script_text(5660));
        // The package keeps its name (it is not an ".exe": "update.exe").
        EXPECT_EQ(update_check.package.local_path, update_package_folder() + "update.exe");
        EXPECT_EQ(slurp(update_package_folder() + "update.exe"), package);
        // The second click on button 1 closes the dialog and makes the one desktop open checked
        // after it.
        QTest::mouseClick(one, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("updates"), std::string::npos) << opened[0];
    EXPECT_EQ(update_dialog_is_open(), 0);
    // After the dialog, silent is 1, while SetUp set it to 0.
    EXPECT_EQ(update_check.silent, 1);
    // Restored before uninstalling, so later tests use the program's own desktop open.
    desktop_open_hook = saved_open;
    update_dialog_uninstall();
}

TEST_F(UpdateFixture, DialogRefusesAPackageWithAnotherChecksum)
{
    test_app();
    update_dialog_install();
    // The announced checksum does not match the bytes the server sends for the package.
    server.set_file("/u", "version=99.0 get=" + server.url("/p.zip") + " crc=12345678");
    server.set_file("/p.zip", "tampered");
    point_at("/u");
    ini_write("update", "check", "1", main_ini_path);
    with_dialog(0, [&](QDialog& d) {
        ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
        auto* one = qobject_cast<QAbstractButton*>(dlg_item(&d, 1));
        ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
        QTest::mouseClick(one, Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return label(d, 100).toStdString() != script_text(5657); }));
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5659));
        EXPECT_EQ(one->text().toStdString(), script_text(5654));
        // One close button, not two.
        EXPECT_TRUE(dlg_item(&d, 105)->isHidden());
        EXPECT_FALSE(file_exists(update_package_folder() + "update.exe", 1));
        // Unticking the box is kept when the dialog closes.
        dlg_set_checked(&d, 104, 0);
    });
    EXPECT_EQ(read_key("check"), "0");
    update_dialog_uninstall();
}

TEST_F(UpdateFixture, DialogCancelStopsAStalledPackage)
{
    test_app();
    update_dialog_install();
    server.set_file("/u", "version=99.0 get=" + server.url("/slow.zip"));
    // The package reply announces 1000 bytes but sends only a few, so the download stays running
    // until it is cancelled.
    server.set("/slow.zip", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nbeginning", true});
    point_at("/u");
    with_dialog(0, [&](QDialog& d) {
        ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
        auto* one = qobject_cast<QAbstractButton*>(dlg_item(&d, 1));
        ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
        QTest::mouseClick(one, Qt::LeftButton);
        // A count above zero means some bytes have arrived, so the cancel below hits a download
        // that is in progress.
        ASSERT_TRUE(wait_for([&] { return update_check.package.count.load() > 0; }));
        EXPECT_EQ(one->text().toStdString(), script_text(5655));
        QTest::mouseClick(one, Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
        // By the time the button is enabled again, the download worker has been joined and no
        // partial file remains.
        EXPECT_FALSE(update_check.package.worker.joinable());
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5659));
        EXPECT_FALSE(file_exists(update_package_folder() + "update.exe", 1));
    });
    update_dialog_uninstall();
}

// Cancel asks the download to stop and returns to the user at once: the
// button waits, disabled, until the worker has ended, and the end is shown
// then. Closing the dialog in the middle of a download leaves no file.
TEST_F(UpdateFixture, DialogCancelDoesNotWaitForTheWorker)
{
    test_app();
    update_dialog_install();
    server.set_file("/u", "version=99.0 get=" + server.url("/slow.zip"));
    server.set("/slow.zip", {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nbeginning", true});
    point_at("/u");
    // Each run either cancels with button 1 or closes the whole dialog with done(2) while the
    // package is still arriving.
    for (bool close_instead : {false, true}) {
        SCOPED_TRACE(close_instead ? "closed" : "cancelled");
        with_dialog(0, [&](QDialog& d) {
            ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
            auto* one = qobject_cast<QAbstractButton*>(dlg_item(&d, 1));
            ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
            QTest::mouseClick(one, Qt::LeftButton);
            ASSERT_TRUE(wait_for([&] { return update_check.package.count.load() > 0; }));
            if (close_instead) {
                d.done(2);
                return;
            }
            QTest::mouseClick(one, Qt::LeftButton);
            // Right after the click the button is disabled and label 100 still shows 5657: the
            // click returned without waiting for the worker.
            EXPECT_FALSE(one->isEnabled()) << "button 1 waits for the end";
            EXPECT_EQ(label(d, 100).toStdString(), script_text(5657));
            ASSERT_TRUE(wait_for([&] { return one->isEnabled(); }));
            EXPECT_EQ(label(d, 100).toStdString(), script_text(5659));
            EXPECT_EQ(one->text().toStdString(), script_text(5654));
            EXPECT_FALSE(update_check.package.worker.joinable());
            EXPECT_FALSE(file_exists(update_package_folder() + "update.exe", 1));
        });
        // After the dialog is closed, the download must still end as failed and leave no file
        // behind.
        ASSERT_TRUE(wait_for([] { return update_check.package.status.load() == kDownloadFailed; }));
        EXPECT_FALSE(file_exists(update_package_folder() + "update.exe", 1));
    }
    update_dialog_uninstall();
}

// The service's texts are shown as written: markup in them is no markup
// (a picture tag would make the dialog read a local file, a pipe or a
// device, on the user-interface thread).
TEST_F(UpdateFixture, DialogShowsTheServiceTextsAsPlainText)
{
    test_app();
    update_dialog_install();
    const std::string version = "99.0<br>a<br>b<br>c";
    const std::string news = "<h1>Yeni</h1><br><br><br>sürüm <img src='/dev/null'>";
    // The version is single-quoted and the news double-quoted, so the single quotes inside the
    // news stay part of its value.
    server.set_file("/u", "version='" + version + "' news=\"" + news + "\"");
    point_at("/u");
    with_dialog(0, [&](QDialog& d) {
        ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5651));
        struct Shown {
            int id;
            std::string text;
        };
        for (const Shown& s : {Shown{102, "Kest " + version}, Shown{103, news}}) {
            SCOPED_TRACE(s.id);
            auto* l = qobject_cast<QLabel*>(dlg_item(&d, s.id));
            ASSERT_TRUE(l);
            EXPECT_EQ(l->text().toStdString(), s.text);
            // One line of text, not the lines the tags would make.
            const int one_line = l->fontMetrics().height();
            // A word-wrapping label is measured at its current width; any other label is measured
            // by its size hint.
            const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            EXPECT_LT(needed, one_line * 2) << "the text was read as markup";
        }
    });
    update_dialog_uninstall();
}

TEST_F(UpdateFixture, DialogWithoutAServiceSaysItCannotBeReached)
{
    test_app();
    update_dialog_install();
    // With no service address written, the check has nowhere to go.
    ini_write("update", "url", nullptr, main_ini_path);
    with_dialog(0, [&](QDialog& d) {
        ASSERT_TRUE(wait_for([&] { return !update_check.running; }));
        // Label 100 then reads 5653, button 1 reads 5654, item 105 stays hidden and the server
        // never receives a request.
        EXPECT_EQ(label(d, 100).toStdString(), script_text(5653));
        EXPECT_EQ(dlg_widget_text(dlg_item(&d, 1)).toStdString(), script_text(5654));
        EXPECT_TRUE(dlg_item(&d, 105)->isHidden());
    });
    EXPECT_TRUE(server.requests().empty());
    update_dialog_uninstall();
}

}  // namespace
