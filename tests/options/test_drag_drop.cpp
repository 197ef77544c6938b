// Files dropped onto windows: the rule lists as the settings file holds
// them, and drops delivered to the real window widgets as the desktop
// delivers them (drag enter, move, drop with a text/uri-list), seen in the
// commands the rules run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/window_wiring.h"
#include "app/child_window.h"
#include "app/child_widgets.h"
#include "app/mdi_client.h"
#include "app/window_open.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "display/child_controls.h"
#include "display/edit_control.h"
#include "display/list_box.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "options/drag_drop.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/script_engine.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/display_probes.h"

namespace {

// Counts beeps made through beep_play_hook; the window fixture resets it to zero and installs a
// hook that increments it, so each test sees only its own beeps.
int beeps = 0;
// Frame handed to test_frame_mdi by the window fixture; being a QPointer, it reads as null once
// the window it points to is deleted.
QPointer<QMainWindow> frame;

// Flattens a linked StringNode list into its texts, in list order, so a whole rule list can be
// compared with one EXPECT_EQ; a null head gives an empty vector.
std::vector<std::string> list_texts(const StringNode* n)
{
    std::vector<std::string> out;
    for (; n; n = n->next)
        out.push_back(n->text);
    return out;
}

// Fixture for the rule lists alone: each test gets its own temporary directory, and main_ini_path
// points at a settings file inside it.
class DragDropRulesTest : public ::testing::Test {
    HookGuard hooks_;
    SavedValues<std::string> saved_{main_ini_path};

protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        test_app();
        // The directory name carries the process id, so test processes running side by side never
        // share a settings file; remove_all first clears one left by an earlier run with the same
        // id.
        dir = std::filesystem::temp_directory_path() / ("kest-dragdrop-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Every dragdrop_load and dragdrop_save in these tests reads or writes this file, which
        // does not exist until a test writes it.
        main_ini_path = (dir / "kest.ini").string();
    }
    void TearDown() override
    {
        // Drop handling is undone before the directory and its settings file are deleted.
        drag_drop_uninstall();
        std::filesystem::remove_all(dir);
    }
};

// A missing section gives both default lists; an n key replaces only the plain list and an s key
// only the Shift list. In the third case n0 and n1 become the plain list, while the Shift list,
// having no s key, keeps its default "*.*:/dcc send $1 $2-".
TEST_F(DragDropRulesTest, AbsentListsTakeTheirDefaultsAndAPresentOneIsKept)
{
    struct Case {
        const char* file;  // the settings file's text
        std::vector<std::string> plain;
        std::vector<std::string> shift;
    } cases[] = {
        {"", {"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"}, {"*.*:/dcc send $1 $2-"}},
        {"[dragdrop]\ns0=*.txt:/play $1 $2-\n",
         {"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"},
         {"*.txt:/play $1 $2-"}},
        {"[dragdrop]\nn0=*.jpg:/echo $2-\nn1=*:/dcc send $1 $2-\n",
         {"*.jpg:/echo $2-", "*:/dcc send $1 $2-"},
         {"*.*:/dcc send $1 $2-"}},
        // The numbering stops at the first missing key.
        {"[dragdrop]\nn0=a:/x\nn2=c:/z\n", {"a:/x"}, {"*.*:/dcc send $1 $2-"}},
    };
    // Each case writes its own file text before loading, so no case sees the lists of the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        spit(main_ini_path, c.file);
        dragdrop_load();
        EXPECT_EQ(list_texts(dragdrop_rules(0)), c.plain);
        EXPECT_EQ(list_texts(dragdrop_rules(1)), c.shift);
    }
}

// The file starts with three plain rules and two Shift rules. After saving one plain rule and two
// Shift rules, n1 and n2 must be gone, s2 must not appear, and the unrelated [other] section must
// survive.
TEST_F(DragDropRulesTest, SaveWritesBothListsAndDropsStaleKeys)
{
    spit(main_ini_path, "[dragdrop]\nn0=a:/1\nn1=b:/2\nn2=c:/3\ns0=d:/4\ns1=e:/5\n[other]\nx=1\n");
    dragdrop_load();
    dragdrop_set_rules(0, {"*.log:/echo $2-"});
    dragdrop_set_rules(1, {"*.png:/a $1", "*.gif:/b $1"});
    dragdrop_save();
    std::string value;
    // ini_read fills value with the key's text, or with the given default when the key is absent.
    ini_read("dragdrop", "n0", "", value, 4150, main_ini_path);
    EXPECT_EQ(value, "*.log:/echo $2-");
    // A default of "none" tells a missing key apart from a key whose value is empty.
    for (const char* gone : {"n1", "n2", "s2"}) {
        ini_read("dragdrop", gone, "none", value, 4150, main_ini_path);
        EXPECT_EQ(value, "none") << gone;
    }
    ini_read("other", "x", "", value, 4150, main_ini_path);
    EXPECT_EQ(value, "1");
    // Read back, both lists come as they were saved; saving twice changes nothing.
    dragdrop_save();
    // The load rebuilds both lists from the file written by the second save, so equality here
    // shows that the file round-trips.
    dragdrop_load();
    EXPECT_EQ(list_texts(dragdrop_rules(0)), std::vector<std::string>{"*.log:/echo $2-"});
    EXPECT_EQ(list_texts(dragdrop_rules(1)), (std::vector<std::string>{"*.png:/a $1", "*.gif:/b $1"}));
}

// A rule is "mask:command". A rule with an empty mask, an empty or blank command, or no colon is
// passed over and the scan goes on to the next rule.
TEST_F(DragDropRulesTest, FirstMatchingRuleWinsAndBrokenRulesNeverMatch)
{
    // The two "*.txt" rules without a command come before "*.TXT:  /first $1", so a .txt name must
    // skip them. The expected command "/first $1" shows that the blanks after the colon are
    // dropped.
    dragdrop_set_rules(0, {":/empty mask", "*.txt:", "*.txt:   ", "*.TXT:  /first $1", "*.txt:/second",
                           "no colon at all", "*.wav:/sound $1 $2-"});
    dragdrop_set_rules(1, {"*:/shifted $2-"});
    struct Case {
        const char* name;
        int shift;
        int found;
        const char* command;
    } cases[] = {
        {"notes.txt", 0, 1, "/first $1"},   // two empty commands skipped; case ignored
        {"NOTES.Txt", 0, 1, "/first $1"},
        {"song.wav", 0, 1, "/sound $1 $2-"},
        {"song.wav", 1, 1, "/shifted $2-"},  // Shift takes the other list
        {"picture.png", 0, 0, ""},
        {"x", 0, 0, ""},                     // one character, no rule
        {"x", 1, 1, "/shifted $2-"},
        {"", 0, 0, ""},
    };
    // out starts as "stale", so the no-match cases prove that dragdrop_find_rule empties it rather
    // than leaving it as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.shift ? " shift" : ""));
        std::string out = "stale";
        // The return value is 1 when a rule matched and 0 otherwise. With Shift, "x" matches the
        // lone "*" mask, while no plain mask matches it, and an empty name matches no plain rule.
        EXPECT_EQ(dragdrop_find_rule(c.name, out, c.shift), c.found);
        EXPECT_EQ(out, c.command);
    }
}

TEST_F(DragDropRulesTest, DefaultsSendSoundsToSoundAndEverythingElseByDcc)
{
    // No test has written kest.ini by now, so the load finds no file and both lists take their
    // defaults.
    dragdrop_load();  // no section at all
    struct Case {
        const char* name;
        int shift;
        const char* command;
    } cases[] = {
        {"a.wav", 0, "/sound $1 $2-"}, {"a.WAV", 0, "/sound $1 $2-"},     {"a.txt", 0, "/dcc send $1 $2-"},
        {"a.wav", 1, "/dcc send $1 $2-"}, {"a.b.c", 1, "/dcc send $1 $2-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(dragdrop_find_rule(c.name, out, c.shift), 1);
        EXPECT_EQ(out, c.command);
    }
    std::string out;
    EXPECT_EQ(dragdrop_find_rule("README", out, 0), 0);  // "*.*" wants a dot
}

// The target and the path are joined by one space, and the path is wrapped in double quotes only
// when it holds a blank; "/ " shows that a trailing blank alone is enough.
TEST(DragDropParamText, APathWithABlankIsQuoted)
{
    struct Case {
        const char* target;
        const char* path;
        const char* text;
    } cases[] = {
        {"#kest", "/tmp/a.wav", "#kest /tmp/a.wav"},
        {"#kest", "/tmp/my song.wav", "#kest \"/tmp/my song.wav\""},
        {"bob", "/x", "bob /x"},
        {"bob", "/ ", "bob \"/ \""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragdrop_param_text(c.target, c.path), c.text);
}

// ---- Drops on the windows ----

class DragDropWindowTest : public ::testing::Test {
    HookGuard hooks_;
    SavedValues<std::string> saved_{main_ini_path};

protected:
    // Connection made in SetUp together with its status window; every window opened by open()
    // belongs to it, and ran() reads its status window.
    Connection* conn = nullptr;
    void SetUp() override
    {
        test_app();
        test_frame_mdi(frame);
        test_script_engine_install();
        app_wire_windows();
        app_wire_text_area();
        beeps = 0;
        // The hook stands in for the real sound: each call counts one beep, and its argument is
        // ignored.
        beep_play_hook = [](int) { ++beeps; };
        drag_drop_install();
        // Every drop shows up as one line in the status window.
        dragdrop_set_rules(0, {"*.txt:/echo -s plain: $1-", "*.wav:/echo -s sound: $1-"});
        dragdrop_set_rules(1, {"*:/echo -s shift: $1-"});
        conn = conn_new_with_status(conn_list);
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(conn_is_live(conn));
    }
    void TearDown() override
    {
        // Windows are closed before the connections are freed; draining events then lets queued
        // work finish before drop handling is removed.
        win_close_all();
        conn_free_all();
        test_drain_events();
        drag_drop_uninstall();
    }

    // Fills a request with the name, type, subtype and the fixture's connection, then drains
    // events so the work queued while opening is done before the test sends events of its own.
    WindowRecord* open(const std::string& name, int type, int subtype)
    {
        WindowOpenRequest request;
        request.name = name;
        request.type = type;
        request.subtype = subtype;
        request.conn = conn;
        WindowRecord* rec = win_record_of(win_open(request));
        test_drain_events();
        return rec;
    }

    // The status window's lines the rules printed.
    std::vector<std::string> ran()
    {
        std::vector<std::string> out;
        WindowRecord* status = win_record_of(conn->status_window.data());
        // Walks every status line; a line holding one of the three markers contributes its text
        // from the marker onward, so whatever the echo put before the marker is dropped. For
        // example, a line ending in "plain: #kest /tmp/x.txt" yields exactly that tail. A missing
        // status window yields an empty vector.
        for (const StringNode* n = status ? status->lines : nullptr; n; n = n->next)
            for (const char* mark : {"plain: ", "sound: ", "shift: "})
                if (std::size_t at = n->text.find(mark); at != std::string::npos)
                    out.push_back(n->text.substr(at));
        return out;
    }

    // Each path becomes a local-file URL, the form a desktop drag carries. The returned object is
    // the caller's to delete, which is why the tests hold it in a unique_ptr.
    static QMimeData* files(const std::vector<std::string>& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        data->setUrls(urls);
        return data;
    }

    // Enter, move and drop at the point of the widget; whether the drop
    // was taken.
    static bool drop(QWidget* w, QPoint at, const QMimeData* data,
                     Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        // All three events are built on the stack and sent synchronously, with the same data,
        // offered actions and keys.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
        QApplication::sendEvent(w, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
        QApplication::sendEvent(w, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
        QApplication::sendEvent(w, &dropped);
        // A drop counts as taken only when both the enter and the drop were accepted.
        return dropped.isAccepted() && enter.isAccepted();
    }
};

// notes.txt matches "*.txt", and its path holds a blank, so it is quoted. x.png matches no rule
// and is skipped. song.WAV matches "*.wav" despite the case. With one file unmatched and others
// run, no beep is made.
TEST_F(DragDropWindowTest, DropOnAChannelRunsTheRuleOfEachFileWithTheChannelName)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan && chan->text_area.get());
    std::unique_ptr<QMimeData> data(files({"/tmp/a b/notes.txt", "/tmp/x.png", "/tmp/song.WAV"}));
    EXPECT_TRUE(drop(chan->text_area.get(), QPoint(20, 20), data.get()));
    EXPECT_EQ(ran(), (std::vector<std::string>{"plain: #kest \"/tmp/a b/notes.txt\"", "sound: #kest /tmp/song.WAV"}));
    EXPECT_EQ(beeps, 0);

    // Shift takes the other list, for every file.
    std::unique_ptr<QMimeData> two(files({"/tmp/x.png", "/tmp/y"}));
    EXPECT_TRUE(drop(chan->text_area.get(), QPoint(20, 20), two.get(), Qt::ShiftModifier));
    const std::vector<std::string> lines = ran();
    // ran() returns every marked line since the start, so the Shift drop adds the third and fourth
    // lines; both files, even the one without an extension, match "*".
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "shift: #kest /tmp/x.png");
    EXPECT_EQ(lines[3], "shift: #kest /tmp/y");
}

// Two files, neither with a plain rule, cost one beep for the whole drop, not one per file.
TEST_F(DragDropWindowTest, NoMatchingFileBeepsAndRunsNothing)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    std::unique_ptr<QMimeData> data(files({"/tmp/x.png", "/tmp/noext"}));
    drop(chan->text_area.get(), QPoint(20, 20), data.get());
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(beeps, 1);
}

// The source learns from the drop what became of its file: a copy whenever
// it allows one, whatever key is held, since a move tells a file manager to
// delete the file the rule goes on reading.
TEST_F(DragDropWindowTest, TheSourceIsToldItsFileWasCopiedNotMoved)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan && chan->text_area.get());
    QWidget* area = chan->text_area.get();
    const QPoint at(20, 20);
    // Whatever the keys, the widget answers Copy whenever the source offers Copy, even alongside
    // Link; only when Move is the sole action offered does it answer Move rather than refuse.
    const struct {
        const char* name;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers keys;
        Qt::DropAction expected;
    } cases[] = {
        {"plain", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, Qt::CopyAction},
        {"shift", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, Qt::CopyAction},
        {"ctrl", Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier, Qt::CopyAction},
        {"copy, move and link", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::NoModifier,
         Qt::CopyAction},
        {"move only", Qt::MoveAction, Qt::NoModifier, Qt::MoveAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> data(files({"/tmp/notes.txt"}));
        QDragEnterEvent enter(at, c.allowed, data.get(), Qt::LeftButton, c.keys);
        QApplication::sendEvent(area, &enter);
        // The chosen action is checked at the enter, the move and the drop alike, since the source
        // may read it at any of them.
        EXPECT_EQ(enter.dropAction(), c.expected);
        QDragMoveEvent move(at, c.allowed, data.get(), Qt::LeftButton, c.keys);
        QApplication::sendEvent(area, &move);
        EXPECT_EQ(move.dropAction(), c.expected);
        QDropEvent dropped(QPointF(at), c.allowed, data.get(), Qt::LeftButton, c.keys);
        QApplication::sendEvent(area, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(dropped.dropAction(), c.expected);
    }
    // Each drop still ran its rule, Shift's list for the one with Shift.
    const std::vector<std::string> lines = ran();
    // All five drops ran one rule each: the second case held Shift, so its line came from the
    // Shift list, and the last, move-only drop still ran the plain rule.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "shift: #kest /tmp/notes.txt");
    EXPECT_EQ(lines[4], "plain: #kest /tmp/notes.txt");
}

// Plain text that names a path, and a URL that is not a local file, are both refused; nothing runs
// and nothing beeps.
TEST_F(DragDropWindowTest, DataWithoutFilesIsRefused)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    QMimeData text;
    text.setText("/tmp/notes.txt");
    EXPECT_FALSE(drop(chan->text_area.get(), QPoint(20, 20), &text));
    QMimeData web;
    web.setUrls({QUrl("http://example.invalid/notes.txt")});
    EXPECT_FALSE(drop(chan->text_area.get(), QPoint(20, 20), &web));
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(beeps, 0);
}

// The input box is part of the window: files dropped on it take the
// window's rules (the channel is the target), and their names never become
// text in the box. Plain text dropped there is the box's own.
TEST_F(DragDropWindowTest, FilesDroppedOnTheEditboxTakeTheWindowsRules)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    const struct {
        const char* name;
        int mode;
        int kind;
    } boxes[] = {{"one line", 0, 1}, {"several lines", 1, 2}};
    std::size_t runs = 0;
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        chan->editbox_mode = b.mode;
        // win_create_editbox returns 1 when the box was made.
        ASSERT_EQ(win_create_editbox(chan, 1), 1);
        test_drain_events();
        QWidget* box = edit_live(chan->editbox.get());
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(edit_kind(box), b.kind) << "the box of that mode";
        // A drag over a multi-line box meets its text's viewport first.
        QWidget* under = box;
        if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
            under = multi->viewport();
        // A file manager offers the file as a list and as its address text.
        std::unique_ptr<QMimeData> data(files({"/tmp/notlar ğ.txt"}));
        data->setText("file:///tmp/notlar ğ.txt");
        // The path holds a blank and a non-ASCII letter; the expected line shows that it arrives
        // quoted and with the letter intact.
        EXPECT_TRUE(drop(under, QPoint(4, 4), data.get()));
        ++runs;
        const std::vector<std::string> lines = ran();
        ASSERT_EQ(lines.size(), runs);
        EXPECT_EQ(lines.back(), "plain: #kest \"/tmp/notlar ğ.txt\"");
        // The box stays empty, so neither the URL list nor the address text reached it.
        EXPECT_EQ(edit_get_text(box), "");
        EXPECT_EQ(beeps, 0);

        QMimeData text;
        text.setText("merhaba dünya");
        // Text with no file list is accepted by the box itself and becomes its text, while the
        // count of run rules stays the same.
        EXPECT_TRUE(drop(under, QPoint(4, 4), &text));
        EXPECT_EQ(edit_get_text(edit_live(chan->editbox.get())), "merhaba dünya");
        EXPECT_EQ(ran().size(), runs) << "text runs no rule";
        // The box is emptied so that the next mode starts from blank text.
        edit_set_text(edit_live(chan->editbox.get()), "");
    }
}

// Rows carry the prefixes listed in nick_prefixes, and the target is the nick without them, so
// "+bob" gives "bob". The dropped row becomes the only selected row.
TEST_F(DragDropWindowTest, NickListDropTargetsTheNickUnderTheCursorOnly)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan && chan->listbox.get());
    conn->nick_prefixes = "@+";  // as the server announced them
    ListBox* list = chan->listbox.get();
    list->clear();
    for (const char* nick : {"@alice", "+bob", "carol"})
        list->insertRow(-1, QString::fromLatin1(nick));
    list->setRowSelected(2, true);  // an older selection is replaced
    list->show();
    test_drain_events();
    QWidget* area = list;
    const QRect bob = list->rowRect(1);
    std::unique_ptr<QMimeData> data(files({"/tmp/n.txt"}));
    EXPECT_TRUE(drop(area, bob.center(), data.get()));
    EXPECT_EQ(ran(), std::vector<std::string>{"plain: bob /tmp/n.txt"});
    EXPECT_TRUE(list->isRowSelected(1));
    EXPECT_FALSE(list->isRowSelected(2));

    // Inside the list but under the last item: no target, a beep.
    const QRect last = list->rowRect(2);
    // This part runs only when the list has room five pixels below its last row; there a drop
    // finds no nick, beeps once and runs nothing.
    if (last.bottom() + 5 < area->height()) {
        drop(area, QPoint(5, last.bottom() + 4), data.get());
        EXPECT_EQ(ran().size(), 1u);
        EXPECT_EQ(beeps, 1);
    }
}

// A notify-list line shows the nick with its address and note; a file
// dropped on it goes to the nick alone, as the line's first word.
TEST_F(DragDropWindowTest, NotifyListDropTargetsTheNickOfTheLineUnderTheCursor)
{
    WindowRecord* notify = open("Notify List", kWinNotify, 0);
    ASSERT_TRUE(notify && notify->listbox.get());
    ListBox* list = notify->listbox.get();
    list->clear();
    for (const char* line : {"irc.yerel.test", "peer85 ~p@127.0.0.1 (arkadaş)", "çiğdem"})
        list->insertRow(-1, QString::fromUtf8(line));
    list->show();
    test_drain_events();
    std::unique_ptr<QMimeData> data(files({"/tmp/n.txt"}));
    EXPECT_TRUE(drop(list, list->rowRect(1).center(), data.get()));
    EXPECT_TRUE(drop(list, list->rowRect(2).center(), data.get()));
    EXPECT_EQ(ran(), (std::vector<std::string>{"plain: peer85 /tmp/n.txt", "plain: çiğdem /tmp/n.txt"}));
    // The selection follows the latest drop, so the row dropped on first is no longer selected.
    EXPECT_TRUE(list->isRowSelected(2));
    EXPECT_FALSE(list->isRowSelected(1));
}

TEST_F(DragDropWindowTest, QueryDropsTargetTheNickAndStatusWindowsTakeNone)
{
    // A query's target is the window's own name, as it was opened.
    WindowRecord* query = open("Bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(query);
    std::unique_ptr<QMimeData> data(files({"/tmp/n.txt"}));
    EXPECT_TRUE(drop(query->text_area.get(), QPoint(10, 10), data.get()));
    EXPECT_EQ(ran(), std::vector<std::string>{"plain: Bob /tmp/n.txt"});

    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    EXPECT_FALSE(drop(status->text_area.get(), QPoint(10, 10), data.get()));
    // Asked directly, a status window has no target: a beep and nothing run.
    const std::vector<std::string> paths{"/tmp/n.txt"};
    // Called directly, dragdrop_handle on a status window returns 0, beeps once and runs no rule.
    EXPECT_EQ(dragdrop_handle(status, &paths, 0, 10, 0), 0);
    EXPECT_EQ(beeps, 1);
    // The one line is the query's; the status window added none.
    EXPECT_EQ(ran().size(), 1u);
}

TEST_F(DragDropWindowTest, RevokedWindowsRefuseAndRegisteringTwiceMakesOneTarget)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    // After dragdrop_register and then dragdrop_revoke_flag with 1, exactly one direct child named
    // kest_drop_target exists, so registering again does not add a second one.
    dragdrop_register(chan);
    dragdrop_revoke_flag(chan, 1);
    EXPECT_EQ(chan->hwnd.get()->findChildren<QObject*>("kest_drop_target", Qt::FindDirectChildrenOnly).size(), 1);
    std::unique_ptr<QMimeData> data(files({"/tmp/n.txt"}));
    dragdrop_revoke(chan);
    // A second revoke finds nothing left to remove; the window then has no target child and
    // refuses drops.
    dragdrop_revoke(chan);  // twice: nothing more happens
    EXPECT_TRUE(chan->hwnd.get()->findChildren<QObject*>("kest_drop_target", Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_FALSE(drop(chan->text_area.get(), QPoint(10, 10), data.get()));
    EXPECT_TRUE(ran().empty());
    // dragdrop_revoke_flag with 1 makes the window take drops again after a revoke.
    dragdrop_revoke_flag(chan, 1);
    EXPECT_TRUE(drop(chan->text_area.get(), QPoint(10, 10), data.get()));
    EXPECT_EQ(ran().size(), 1u);
}

// The window is moved to a second connection, which is then freed; dragdrop_handle returns 0 and
// runs nothing.
TEST_F(DragDropWindowTest, AWindowOfAFreedConnectionRunsNothing)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    Connection* other = conn_new_with_status(conn_list);
    chan->conn = other;
    conn_free(other);
    const std::vector<std::string> paths{"/tmp/n.txt"};
    EXPECT_EQ(dragdrop_handle(chan, &paths, 0, 10, 0), 0);
    EXPECT_TRUE(ran().empty());
}

TEST_F(DragDropWindowTest, HoveringNearTheListEdgesScrollsOneLinePerMove)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan && chan->listbox.get());
    ListBox* list = chan->listbox.get();
    list->clear();
    // Two hundred rows give the list a scroll range, and starting halfway leaves room to scroll
    // either way.
    for (int i = 0; i < 200; ++i)
        list->insertRow(-1, QString("nick%1").arg(i));
    list->show();
    test_drain_events();
    QScrollBar* bar = list_box_bar(list, Qt::Vertical);
    ASSERT_TRUE(bar);
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(bar->maximum() / 2);
    const int start = bar->value();
    std::unique_ptr<QMimeData> data(files({"/tmp/n.txt"}));
    QWidget* area = list;
    QDragEnterEvent enter(QPoint(5, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    for (int i = 0; i < 2; ++i) {
        QDragMoveEvent move(QPoint(5, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    }
    const int up = bar->value();
    EXPECT_LT(up, start);
    // The enter and two moves at y=1 scroll up by exactly two single steps, so each move scrolls
    // one line and the enter none.
    EXPECT_EQ(start - up, 2 * bar->singleStep());
    // In the middle nothing scrolls; at the bottom edge it goes down again.
    QDragMoveEvent middle(QPoint(5, area->height() / 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(area, &middle);
    EXPECT_EQ(bar->value(), up);
    QDragMoveEvent bottom(QPoint(5, area->height() - 1), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(area, &bottom);
    // A move at the bottom edge scrolls down by one single step from where the upward moves left
    // the bar.
    EXPECT_EQ(bar->value(), up + bar->singleStep());
    // Hovering runs nothing.
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(beeps, 0);
    // The drag leaves, as a real one ends: the toolkit forgets the list as
    // its drop target before the window goes (a later test's drag would
    // otherwise be routed to the freed list).
    QDragLeaveEvent leave;
    QApplication::sendEvent(area, &leave);
}

}  // namespace
