// The store commands and identifiers that open something for the user,
// typed with real keys into a status window's editbox: /help and /winhelp
// hand a help document to the desktop, $sfile, $msfile and $sdir ask with a
// file dialog (driven here from a timer while it waits), $read and $readini
// with -p run the rest of a line as commands, /filter reads and fills list
// boxes, and /playctrl opens the Play Center whose buttons change the play
// queue. Files stay in a temporary settings folder; nothing reaches a
// network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_widgets.h"
#include "bars/switchbar.h"
#include "model/connection.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "tools/play_queue.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/random.h"
#include "core/string_list.h"
#include "display/editbox.h"
#include "display/window_buffer.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"

namespace {

namespace fs = std::filesystem;

class StoreDialogs : public ::testing::Test {
protected:
    HookGuard hooks_;
    SavedValues<std::string, std::string, std::string> saved_{settings_dir, main_ini_path, program_path_override};

    // The connection registered as "kestme", so played lines go out.
    void go_online()
    {
        conn->live_identity[2] = "kestme";
        conn->connected = 1;
        conn->registered = 1;
    }

    // Types a command that plays, and waits until the play queue is empty.
    void play_typed(const std::string& command)
    {
        type(command);
        ASSERT_TRUE(QTest::qWaitFor([&] { return play_queue_items(conn).empty(); }, 10000));
        window_test_pump();
    }

    void SetUp() override
    {
        window_test_reset();
        dir = fs::temp_directory_path() / ("kest-storedlg-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "prog");
        settings_dir = dir.string() + "/";
        main_ini_path = (dir / "kest.ini").string();
        program_path_override = (dir / "prog" / "kest").string();
        app_install_subsystems();
        opened.clear();
        messages.clear();
        desktop_open_hook = [](const std::string& url) {
            opened.push_back(url);
            return 1;
        };
        message_dialog_hook = [](const std::string& caption, const std::string& text) {
            messages.push_back(caption + "|" + text);
        };
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);  // what is sent goes to the wire, unread
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
    }

    void TearDown() override
    {
        play_stop_all(conn);
        if (QWidget* c = play_center())
            delete c;
        window_test_reset();
        fs::remove_all(dir);
    }

    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // Types the line into the status window's editbox and presses Enter;
    // returns the lines it added to the window (without the blank line
    // that separates what came after another window was active).
    std::vector<std::string> type(const std::string& line)
    {
        const int from = strlist_count(status->lines);
        QWidget* box = status->editbox.get();
        edit_set_text(box, "");
        QTest::keyClicks(box, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        std::vector<std::string> out;
        int i = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++i)
            if (i >= from && !n->text.empty())
                out.push_back(n->text);
        return out;
    }

    // The value of an expression as an echo shows it, in "[" and "]". A
    // play running into the status window may add its own lines meanwhile:
    // only the echo's line, between "<" and ">", is the value.
    std::string echo(const std::string& expr)
    {
        const std::vector<std::string> got = type("//echo -s < $+ " + expr + " $+ >");
        std::vector<std::string> echoed;
        for (const std::string& line : got)
            if (line.size() >= 2 && line.front() == '<' && line.back() == '>')
                echoed.push_back("[" + line.substr(1, line.size() - 2) + "]");
        EXPECT_EQ(echoed.size(), 1u) << ::testing::PrintToString(got);
        return echoed.empty() ? std::string() : echoed.back();
    }

    static QWidget* play_center()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "play_center")
                return w;
        return nullptr;
    }

    static inline std::vector<std::string> opened;
    static inline std::vector<std::string> messages;
    fs::path dir;
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
};

bool has_line(const std::vector<std::string>& lines, const std::string& tail)
{
    for (const std::string& l : lines)
        if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

// ---- /help and /winhelp ----

TEST_F(StoreDialogs, HelpOpensTheDocumentOrSaysItIsMissing)
{
    const std::string sdir = dir.string() + "/", prog = dir.string() + "/prog/";
    const struct {
        std::vector<const char*> files;  // present before the line is typed
        const char* typed;
        const char* opened;              // what reached the desktop; null: nothing
        bool missing_message;
        const char* error;               // the end of an error line, or null
    } cases[] = {
        // No help file anywhere: the missing-file message, nothing opens.
        {{}, "/help", nullptr, true, nullptr},
        {{}, "/help join", nullptr, true, nullptr},
        // The program's own document beside it: at its contents' topic, or at a
        // keyword's anchor (lower-cased, without the command character).
        {{"prog/kest.html"}, "/help", "file://PROG:kest.html#topic-510", false, nullptr},
        {{"prog/kest.html"}, "/help /JOIN now", "file://PROG:kest.html#join", false, nullptr},
        // A kest.chm in the settings folder comes first, opened whole.
        {{"prog/kest.html", "kest.chm"}, "/help join", "SET:kest.chm", false, nullptr},
        {{}, "/winhelp", nullptr, false, "* /winhelp: Yetersiz veya eksik parametre"},
        {{"guide.html"}, "/winhelp guide.html nick change", "file://SET:guide.html#nick", false, nullptr},
        {{"my guide.txt"}, "/winhelp \"my guide.txt\"", "SET:my guide.txt", false, nullptr},
        {{}, "/winhelp other.chm", nullptr, true, nullptr},
        // A missing help file of another kind opens nothing and says nothing.
        {{}, "/winhelp other.txt", nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fs::remove_all(dir);
        fs::create_directories(dir / "prog");
        for (const char* f : c.files)
            write(f, "<html></html>");
        opened.clear();
        messages.clear();
        const std::vector<std::string> shown = type(c.typed);
        if (c.opened) {
            std::string want = c.opened;
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"PROG:", prog}, {"SET:", sdir}}) {
                const std::size_t at = want.find(key);
                if (at != std::string::npos)
                    want.replace(at, key.size(), value);
            }
            EXPECT_EQ(opened, std::vector<std::string>{want});
        } else {
            EXPECT_TRUE(opened.empty()) << ::testing::PrintToString(opened);
        }
        if (c.missing_message)
            EXPECT_EQ(messages, std::vector<std::string>{"Kest Yardım Dosyası|Kest Yardım Dosyası Bulunamadı."});
        else
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        if (c.error) {
            EXPECT_TRUE(has_line(shown, c.error)) << ::testing::PrintToString(shown);
        }
    }
}

// ---- $read -p and $readini -p ----

TEST_F(StoreDialogs, ReadWithPRunsTheRestOfTheLineAfterTheCommand)
{
    write("cmds.txt", "echo -s one $len(abc) | echo -s two $len(ab) | echo -s three\n");
    write("cmds.ini", "[run]\ngo=echo -s ini $len(a) | echo -s ini two\n");
    const struct {
        const char* typed;
        std::vector<std::string> shown;
    } cases[] = {
        // Without p the whole line is one command: the bars are its text.
        {"//$read(cmds.txt, 1)", {"one 3 | echo -s two 2 | echo -s three"}},
        {"//$read(cmds.txt, p, 1) | echo -s after", {"one 3", "two 2", "three", "after"}},
        {"//$read -pl1 cmds.txt", {"one 3", "two 2", "three"}},
        // n keeps the first command as written; the others are evaluated
        // when they run, as any command is.
        {"//$read(cmds.txt, np, 1)", {"one $len(abc)", "two 2", "three"}},
        {"//$readini(cmds.ini, p, run, go)", {"ini 1", "ini two"}},
        {"//$readini -p cmds.ini run go", {"ini 1", "ini two"}},
        {"//$readini(cmds.ini, run, go)", {"ini 1 | echo -s ini two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(type(c.typed), c.shown);
        // A second run gives the same: nothing is left queued.
        EXPECT_EQ(type(c.typed), c.shown);
    }
}

// ---- $sfile, $msfile and $sdir ----

// Runs `act` on the file dialog as soon as it is shown; the timer that
// watches for it goes once it has acted.
QTimer* when_dialog_opens(std::function<void(QFileDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(d);
    });
    timer->start();
    return timer;
}

TEST_F(StoreDialogs, FileDialogsAnswerWithWhatTheUserPicks)
{
    write("pick/a.txt", "a");
    write("pick/b.txt", "b");
    const std::string pick = dir.string() + "/pick/";
    std::string title, button;
    auto choose = [&](const QString& typed) {
        return [&, typed](QFileDialog* d) {
            title = d->windowTitle().toStdString();
            button = d->labelText(QFileDialog::Accept).toStdString();
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(typed);
            QMetaObject::invokeMethod(d, "accept");
        };
    };

    when_dialog_opens(choose("b.txt"));
    EXPECT_EQ(echo("$sfile(pick, Pick one, Use)"), "[" + pick + "b.txt]");
    EXPECT_EQ(title, "Pick one");
    EXPECT_EQ(button, "Use");

    when_dialog_opens([&](QFileDialog* d) {
        title = d->windowTitle().toStdString();
        d->reject();
    });
    EXPECT_EQ(echo("$sfile(pick/*.txt)"), "[]");
    EXPECT_EQ(title, "Dosya Seç");

    when_dialog_opens([&](QFileDialog* d) {
        title = d->windowTitle().toStdString();
        QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(echo("$sdir(pick)"), "[" + pick + "]");
    EXPECT_EQ(title, "Klasör Seç");

    when_dialog_opens(choose("\"a.txt\" \"b.txt\""));
    EXPECT_EQ(echo("$msfile(pick)"), "[2]");
    EXPECT_EQ(echo("$msfile(1) $msfile(2)"), "[" + pick + "a.txt " + pick + "b.txt]");
    EXPECT_EQ(echo("$msfile(3)"), "[]");
    EXPECT_EQ(echo("$msfile(0)"), "[]");
    // A cancelled selection answers 0 and keeps the last list.
    when_dialog_opens([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(echo("$msfile(pick)"), "[0]");
    EXPECT_EQ(echo("$msfile(2)"), "[" + pick + "b.txt]");

    // No dialog opens for a call with too many arguments: the line stops
    // with the identifier's error.
    bool opened_one = false;
    QTimer* watch = when_dialog_opens([&](QFileDialog* d) {
        opened_one = true;
        d->reject();
    });
    for (const char* bad : {"sfile", "msfile", "sdir"}) {
        SCOPED_TRACE(bad);
        const std::vector<std::string> shown = type(std::string("//echo -s $") + bad + "(a, b, c, d) $+ .");
        EXPECT_TRUE(has_line(shown, std::string("* Geçersiz parametre: $") + bad)) << ::testing::PrintToString(shown);
    }
    QTest::qWait(50);
    EXPECT_FALSE(opened_one);
    if (!opened_one)
        delete watch;
}

// ---- $getdir ----

TEST_F(StoreDialogs, GetdirFollowsTheFileTypeRules)
{
    const std::string sdir = dir.string() + "/";
    // No rules and no download folder yet.
    EXPECT_EQ(echo("$getdir"), "[" + sdir + "downloads/]");
    fs::create_directories(dir / "download");
    EXPECT_EQ(echo("$getdir(a.jpg)"), "[" + sdir + "download/]");

    fs::create_directories(dir / "dl");
    fs::create_directories(dir / "pics");
    type("/writeini -n kest.ini extensions n0 defaultEXTDIR:dl");
    type("/writeini -n kest.ini extensions n1 *.jpg,*.gifEXTDIR:picsEXTOPT:1");
    type("/writeini -n kest.ini extensions n2 *.txtEXTDIR:gone");
    type("/writeini -n kest.ini extensions n3 *.jpgEXTDIR:dl");
    const struct {
        const char* expr;
        std::string folder;
    } cases[] = {
        {"$getdir", sdir + "dl/"},
        {"$getdir(photo.JPG)", sdir + "pics/"},        // masks ignore case; the first rule wins
        {"$getdir(/some/where/anim.gif)", sdir + "pics/"},  // the name counts, not its folder
        {"$getdir(notes.txt)", sdir + "dl/"},          // the rule's folder is gone
        {"$getdir(song.mp3)", sdir + "dl/"},           // no rule matches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(echo(c.expr), "[" + c.folder + "]");
    }
}

// ---- /filter with list boxes ----

TEST_F(StoreDialogs, FilterReadsAndFillsListBoxes)
{
    write("fruit.txt", "red apple\ngreen pear\nred cherry\n");
    type("/window -l @list");
    type("/window @text");
    type("/window -l20 @side");
    WindowRecord* list = win_find_by_name("@list", conn);
    WindowRecord* text = win_find_by_name("@text", conn);
    WindowRecord* side = win_find_by_name("@side", conn);
    ASSERT_TRUE(list && text && side);
    auto items = [](WindowRecord* rec) {
        std::vector<std::string> out;
        buffer_list_items(rec, out);
        return out;
    };
    auto text_lines = [](WindowRecord* rec) {
        std::vector<std::string> out;
        for (const StringNode* n = rec->lines; n; n = n->next)
            out.push_back(n->text);
        return out;
    };

    // A list window is always filled through its list box.
    type("/filter -fwn fruit.txt @list red*");
    EXPECT_EQ(items(list), (std::vector<std::string>{"1 red apple", "3 red cherry"}));
    EXPECT_TRUE(text_lines(list).empty());
    // Appended without -c, replaced with it.
    type("/filter -fw fruit.txt @list green*");
    EXPECT_EQ(items(list), (std::vector<std::string>{"1 red apple", "3 red cherry", "green pear"}));
    type("/filter -fwc fruit.txt @list *pear");
    EXPECT_EQ(items(list), (std::vector<std::string>{"green pear"}));

    // A window with a side list: its text unless -L names the list.
    type("/filter -fw fruit.txt @side *cherry");
    EXPECT_EQ(text_lines(side), (std::vector<std::string>{"red cherry"}));
    EXPECT_TRUE(items(side).empty());
    type("/filter -fwL fruit.txt @side *apple");
    EXPECT_EQ(items(side), (std::vector<std::string>{"red apple"}));

    // A list box as the source: the list window whole, the side list with -l.
    type("/filter -fwc fruit.txt @list");
    type("/filter -wwn @list @text *e*r*");
    EXPECT_EQ(text_lines(text), (std::vector<std::string>{"2 green pear", "3 red cherry"}));
    type("/filter -wwcl @side @text");
    EXPECT_EQ(text_lines(text), (std::vector<std::string>{"red apple"}));
    type("/filter -wwc @side @text");
    EXPECT_EQ(text_lines(text), (std::vector<std::string>{"red cherry"}));

    // The same list box as source and target: the kept lines replace it.
    EXPECT_EQ(type("//filter -wwc @list @list red* | echo -s < $+ $filtered $+ >"), std::vector<std::string>{"<2>"});
    EXPECT_EQ(items(list), (std::vector<std::string>{"red apple", "red cherry"}));
    EXPECT_EQ(type("//filter -fw fruit.txt @list zzz | echo -s < $+ $filtered $+ >"), std::vector<std::string>{"<0>"});
    EXPECT_EQ(items(list), (std::vector<std::string>{"red apple", "red cherry"}));

    // Items keep their colour with -z; without it they take the list's own.
    type("/window -l @col");
    type("/aline 4 @col red one");
    type("/aline @col plain");
    auto colours = [](WindowRecord* rec) {
        std::vector<std::string> t;
        std::vector<int> c;
        buffer_list_items(rec, t, &c);
        return c;
    };
    const std::vector<int> own = colours(win_find_by_name("@col", conn));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0], 4);
    type("/filter -wwcz @col @list");
    EXPECT_EQ(colours(list), own);
    type("/filter -wwc @col @list");
    EXPECT_EQ(colours(list), (std::vector<int>{own[1], own[1]}));

    // A script dialog control names a dialog, and none is open.
    const std::vector<std::string> shown = type("/filter -io mydialog 4 @list");
    EXPECT_TRUE(has_line(shown, "* /filter: Geçersiz pencere")) << ::testing::PrintToString(shown);
}

// ---- The Play Center ----

TEST_F(StoreDialogs, PlayCenterShowsAndChangesTheQueue)
{
    write("a.txt", "a1\na2\na3\n");
    write("b.txt", "b1\nb2\n");
    EXPECT_TRUE(type("/playctrl").empty());
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    EXPECT_TRUE(center->isVisible());
    EXPECT_EQ(center->windowTitle().toStdString(), "Play (Çalıştır) Merkezi");
    auto* list = center->findChild<QListWidget*>("101");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 0);
    auto button = [&](int id) { return center->findChild<QPushButton*>(QString::number(id)); };
    for (int id : {102, 103, 104, 105, 106, 107, 108, 1})
        ASSERT_TRUE(button(id)) << id;
    auto click = [&](int id) {
        QTest::mouseClick(button(id), Qt::LeftButton);
        window_test_pump();
    };
    auto select = [&](std::vector<int> rows) {
        list->clearSelection();
        for (int r : rows)
            list->item(r)->setSelected(true);
    };

    // Slow requests: nothing ticks while the test runs.
    type("/play #one a.txt 8900");
    type("/play #two b.txt 60000");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "#one\n0/3 satırlar, 8900ms, a.txt");
    EXPECT_EQ(list->item(1)->text().toStdString(), "#two\n0/2 satırlar, 60000ms, b.txt");
    // Nothing selected: the buttons that need a selection are off.
    for (int id : {103, 104, 106, 107, 108})
        EXPECT_FALSE(button(id)->isEnabled()) << id;

    click(102);
    EXPECT_EQ(button(102)->text().toStdString(), "Devam Et");
    EXPECT_EQ(echo("$play(1).status $play(2).status"), "[paused paused]");
    click(102);
    EXPECT_EQ(button(102)->text().toStdString(), "Durdur");
    EXPECT_EQ(echo("$play(1).status $play(2).status"), "[playing queued]");

    // Re-timing holds the delay within 0..9000.
    select({0, 1});
    EXPECT_FALSE(button(107)->isEnabled());
    EXPECT_TRUE(button(103)->isEnabled());
    click(103);
    EXPECT_EQ(echo("$play(1).delay $play(2).delay"), "[9000 9000]");
    click(103);
    EXPECT_EQ(echo("$play(1).delay $play(2).delay"), "[9000 9000]");
    select({1});
    click(104);
    EXPECT_EQ(echo("$play(1).delay $play(2).delay"), "[9000 8900]");

    // The first request cannot move up.
    select({0});
    click(107);
    EXPECT_EQ(echo("$play(1) $play(2)"), "[#one #two]");

    // Moving the second up stops the first, which waits; moving it down
    // again lets the first go on.
    select({1});
    int from = strlist_count(status->lines);
    click(107);
    EXPECT_EQ(echo("$play(1) $play(2) $play(1).status"), "[#two #one playing]");
    std::vector<std::string> said;
    int i = 0;
    for (const StringNode* n = status->lines; n; n = n->next, ++i)
        if (i >= from)
            said.push_back(n->text);
    EXPECT_TRUE(has_line(said, "* Oynatma isteği durduruluyor...")) << ::testing::PrintToString(said);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().front()), 0);
    from = strlist_count(status->lines);
    click(108);
    EXPECT_EQ(echo("$play(1) $play(2)"), "[#one #two]");
    said.clear();
    i = 0;
    for (const StringNode* n = status->lines; n; n = n->next, ++i)
        if (i >= from)
            said.push_back(n->text);
    EXPECT_TRUE(has_line(said, "* 'a.txt' devam ediyor #one ile 9000ms geciktir")) << ::testing::PrintToString(said);

    // Removing the playing request lets the next one play.
    select({0});
    click(106);
    EXPECT_EQ(echo("$play(0) $play(1) $play(1).status"), "[1 #two playing]");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "#two\n0/2 satırlar, 8900ms, b.txt");

    // The selection stays with its request when the one before it ends.
    write("one.txt", "only\n");
    type("/play -p #fast one.txt 300");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(echo("$play(1)"), "[#fast]");
    select({1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(play_queue_items(conn).size()) == 1; }, 30000));
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->isSelected());

    // Closing keeps the place; /play alone opens it again.
    click(1);
    window_test_pump();
    EXPECT_FALSE(play_center() && play_center()->isVisible());
    std::string place;
    ini_read("windows", "playctrl", "", place, 256, main_ini_path);
    EXPECT_FALSE(place.empty());
    type("/play");
    ASSERT_TRUE(play_center());
    EXPECT_TRUE(play_center()->isVisible());
    EXPECT_EQ(play_center()->findChild<QListWidget*>("101")->count(), 1);
}

// The Play Center changes only the items of what changed: a request added
// to a long queue, or one removed, leaves the items of the others as they
// were (a queue of thousands, each redrawn at every request added and at
// every tick, held the program for minutes), and every item still shows its
// own request.
TEST_F(StoreDialogs, PlayCenterChangesOnlyTheItemsOfWhatChanged)
{
    write("a.txt", "a1\na2\na3\n");
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    auto* list = center->findChild<QListWidget*>("101");
    ASSERT_TRUE(list);
    QTest::mouseClick(center->findChild<QPushButton*>("102"), Qt::LeftButton);
    ASSERT_TRUE(play_queue_paused(conn));
    constexpr int kQueued = 40;
    for (int k = 1; k <= kQueued; ++k)
        type("/play #k" + std::to_string(k) + " a.txt 60000");
    ASSERT_EQ(list->count(), kQueued);

    // Counts how often the list measures an item: a long list measured
    // whole at each change held the program as well.
    struct MeasuringDelegate : QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
        mutable int measured = 0;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            ++measured;
            return QStyledItemDelegate::sizeHint(option, index);
        }
    };
    auto* measuring = new MeasuringDelegate(list);
    list->setItemDelegate(measuring);
    list->doItemsLayout();
    int changed = 0;
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed += to.row() - from.row() + 1; });
    const auto shown_targets = [&] {
        std::vector<std::string> out;
        for (int row = 0; row < list->count(); ++row) {
            const std::string text = list->item(row)->text().toStdString();
            out.push_back(text.substr(0, text.find('\n')));
        }
        return out;
    };
    const auto queued_targets = [&] {
        std::vector<std::string> out;
        for (const PlayItem& it : play_queue_items(conn))
            out.push_back(it.target);
        return out;
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::size_t count;
    } steps[] = {
        {"one added at the end", [&] { type("/play #son a.txt 60000"); }, kQueued + 1},
        {"one added first", [&] { type("/play -p #ilk a.txt 60000"); }, kQueued + 2},
        {"one removed in the middle",
         [&] {
             list->clearSelection();
             list->item(20)->setSelected(true);
             QTest::mouseClick(center->findChild<QPushButton*>("106"), Qt::LeftButton);
             window_test_pump();
         },
         kQueued + 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        changed = 0;
        measuring->measured = 0;
        step.act();
        ASSERT_EQ(static_cast<std::size_t>(list->count()), step.count);
        // The new item is filled in (text, picture); the others stay as
        // they were, but for the playing one, whose place may change.
        EXPECT_LE(changed, 6);
        // The items are alike in height: one measure stands for them all.
        EXPECT_LE(measuring->measured, 6);
        EXPECT_EQ(shown_targets(), queued_targets());
    }
}

// A play started by a script keeps playing when that script is unloaded or
// loaded again mid-play: the lines still to come reach the server (without
// the gone script's context), and while the script lives its local aliases
// serve the played lines.
TEST_F(StoreDialogs, PlayOutlivesTheScriptThatStartedIt)
{
    struct Case {
        const char* name;
        const char* command;  // run by the second played line
    };
    const Case cases[] = {
        {"unloaded", "unload -rs oyna.kst"},
        {"loaded again", "load -rs oyna.kst"},
    };
    go_online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("oyna.kst",
              "alias oyna { play -s satirlar.txt 0 }\n"
              "alias -l yerel { msg #x yerel $1 }\n");
        write("satirlar.txt", std::string("yerel bir\n") + c.command + "\nmsg #x iki\nmsg #x üç\n");
        type("/load -rs oyna.kst");
        wire.clear();
        ASSERT_NO_FATAL_FAILURE(play_typed("/oyna"));
        const std::string sent = wire.all();
        EXPECT_NE(sent.find("PRIVMSG #x :yerel bir"), std::string::npos) << sent;
        EXPECT_NE(sent.find("PRIVMSG #x :iki"), std::string::npos) << sent;
        EXPECT_NE(sent.find("PRIVMSG #x :üç"), std::string::npos) << sent;
        EXPECT_LT(sent.find("PRIVMSG #x :iki"), sent.find("PRIVMSG #x :üç")) << sent;
        type("/unload -rs oyna.kst");
    }
}

// A file saved with a byte-order mark plays as the same file without one:
// the mark goes out with no line, and a count or section on the first line
// is still found.
TEST_F(StoreDialogs, APlayedFileLeavesItsByteOrderMarkBehind)
{
    struct Case {
        const char* name;
        const char* command;
        std::string text;
        std::vector<std::string> sent;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"plain lines", "/play #x bom.txt 0", mark + "bir\niki\n", {"bir", "iki"}},
        {"a count of lines", "/play #x bom.txt 0", mark + "2\nbir\niki\n", {"bir", "iki"}},
        {"a line after the count", "/play -l2 #x bom.txt 0", mark + "2\nbir\niki\n", {"iki"}},
        {"a section", "/play -tkonu #x bom.txt 0", mark + "[konu]\nüç\n[öteki]\ndört\n", {"üç"}},
        {"no mark", "/play #x bom.txt 0", "bir\n", {"bir"}},
    };
    go_online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("bom.txt", c.text);
        wire.clear();
        ASSERT_NO_FATAL_FAILURE(play_typed(c.command));
        std::string expected;
        for (const std::string& line : c.sent)
            expected += "PRIVMSG #x :" + line + "\n";
        EXPECT_EQ(wire.all(), expected);
    }
}

// The section of -t is found whatever the case of its letters, Turkish ones
// too, as $lower makes them alike; a name that differs in more than case is
// not.
TEST_F(StoreDialogs, APlayedSectionIsFoundWhateverTheCaseOfItsLetters)
{
    struct Case {
        const char* command;
        std::vector<std::string> sent;
    };
    write("konular.txt", "[\xC5\x9E" "ark\xC4\xB1]\n\xC3\xA7" "al\n[istanbul]\nbo\xC4\x9F" "az\n[Konu]\nd\xC3\xB6" "rt\n"
                         "[\xC3\x96" "zel]\nbe\xC5\x9F\n");
    // Keys type no Turkish letters here: the names come from a file.
    write("adlar.txt", "\xC5\x9F" "ark\xC4\xB1\n\xC4\xB0STANBUL\n\xC3\xB6ZEL\n\xC5\x9F" "ark\n");
    const Case cases[] = {
        {"//play -t $+ $read(adlar.txt,n,1) #x konular.txt 0", {"\xC3\xA7" "al"}},  // şarkı: [Şarkı]
        {"//play -t $+ $read(adlar.txt,n,2) #x konular.txt 0", {"bo\xC4\x9F" "az"}},  // İSTANBUL: [istanbul]
        {"/play -tkONU #x konular.txt 0", {"d\xC3\xB6" "rt"}},
        {"//play -t $+ $read(adlar.txt,n,3) #x konular.txt 0", {"be\xC5\x9F"}},       // öZEL: [Özel]
        {"/play -tsarki #x konular.txt 0", {}},                                        // s is no ş
        {"//play -t $+ $read(adlar.txt,n,4) #x konular.txt 0", {}},                    // şark: a shorter name
    };
    go_online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        wire.clear();
        const int from = strlist_count(status->lines);
        ASSERT_NO_FATAL_FAILURE(play_typed(c.command));
        std::string expected;
        for (const std::string& line : c.sent)
            expected += "PRIVMSG #x :" + line + "\n";
        EXPECT_EQ(wire.all(), expected);
        bool not_found = false;
        int k = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++k)
            if (k >= from && n->text.find("Topic Bulunamad") != std::string::npos)
                not_found = true;
        EXPECT_EQ(not_found, c.sent.empty());
    }
}

// A played text line goes out as it stands in the file, also to a target
// without a window of its own (sent with /msg or /notice): an identifier in
// it is not evaluated and a "|" in it runs no second command.
TEST_F(StoreDialogs, PlayedLinesAreSentAsWrittenToAnyTarget)
{
    struct Case {
        const char* command;
        const char* sent;
    };
    write("kotu.txt", "dolar $me %x | echo -s ENJEKTE\n");
    const Case cases[] = {
        {"/play uzak kotu.txt 0", "PRIVMSG uzak :dolar $me %x | echo -s ENJEKTE\n"},
        {"/play -n uzak kotu.txt 0", "NOTICE uzak :dolar $me %x | echo -s ENJEKTE\n"},
        {"/play #x kotu.txt 0", "PRIVMSG #x :dolar $me %x | echo -s ENJEKTE\n"},
        // Quietly: the lines go out through the quiet forms of the commands.
        {"/.play uzak kotu.txt 0", "PRIVMSG uzak :dolar $me %x | echo -s ENJEKTE\n"},
        {"/.play -n uzak kotu.txt 0", "NOTICE uzak :dolar $me %x | echo -s ENJEKTE\n"},
        // A custom window that is not open: the line is one command as
        // written (here an unknown one, which goes to the server with its
        // word in capitals).
        {"/play @kapali kotu.txt 0", "DOLAR $me %x | echo -s ENJEKTE\n"},
        {"/.play @kapali kotu.txt 0", "DOLAR $me %x | echo -s ENJEKTE\n"},
    };
    go_online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        wire.clear();
        const int from = strlist_count(status->lines);
        ASSERT_NO_FATAL_FAILURE(play_typed(c.command));
        EXPECT_EQ(wire.all(), c.sent);
        int k = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++k) {
            if (k >= from) {
                EXPECT_NE(n->text.rfind("ENJEKTE", 0), 0u) << "a command of the file ran: " << n->text;
            }
        }
    }
}

// The most memory the test program has held since the last reset (its
// peak resident size, in kilobytes), after resetting that peak to now.
long long peak_kb(bool reset)
{
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

// One line, or one random line, of a large file plays without the file
// being held in memory: a 64 MB file of four million lines took some 190 MB
// to play its second line. The line played is the one asked for.
TEST_F(StoreDialogs, OneLineOfALargeFilePlaysWithoutHoldingTheFile)
{
    {
        std::string text = "4000000\n";
        text.reserve(70u << 20);
        for (int k = 1; k <= 4000000; ++k)
            text += (k % 1000 == 0 ? "" : "sat\xC4\xB1r ") + std::to_string(k) + "\n";
        write("buyuk.txt", text);
    }
    go_online();
    ASSERT_EQ(rng_init_seeds(1802, 9373), 0);
    struct Case {
        const char* command;
        const char* sent;   // null: any line of text of the file
    };
    const Case cases[] = {
        {"/play -l2 #x buyuk.txt 0", "PRIVMSG #x :sat\xC4\xB1r 2\n"},
        {"/play -l4000000 #x buyuk.txt 0", "PRIVMSG #x :4000000\n"},
        {"/play -l4000001 #x buyuk.txt 0", ""},
        {"/play -r #x buyuk.txt 0", nullptr},
        {"/play -r #x buyuk.txt 0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        wire.clear();
        const long long before = peak_kb(true);
        ASSERT_GT(before, 0);
        ASSERT_NO_FATAL_FAILURE(play_typed(c.command));
        EXPECT_LT(peak_kb(false) - before, 16 * 1024);
        if (c.sent) {
            EXPECT_EQ(wire.all(), c.sent);
        } else {
            const std::string sent = wire.all();
            EXPECT_EQ(sent.rfind("PRIVMSG #x :", 0), 0u) << sent;
            EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1) << sent;
        }
    }
}

// /play -r draws among the lines with more than one letter, whether the
// file counts its lines or not: every draw plays one of them, never an empty
// or one-letter line (which played nothing), and the lines after an empty
// one are drawn as well.
TEST_F(StoreDialogs, ARandomPlayDrawsOnlyLinesWithText)
{
    struct Case {
        const char* name;
        const char* text;
        std::set<std::string> drawn;   // what the draws may send, and all do in time
    };
    const Case cases[] = {
        {"no count", "bir\n\nx\niki\n\n\n\xC3\xBC\xC3\xA7\n", {"bir", "iki", "\xC3\xBC\xC3\xA7"}},
        {"a count of two", "2\nbir\n\niki\n\xC3\xBC\xC3\xA7\n", {"bir", "iki"}},
    };
    go_online();
    ASSERT_EQ(rng_init_seeds(1802, 9373), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("sozler.txt", c.text);
        std::set<std::string> seen;
        for (int k = 0; k < 40; ++k) {
            wire.clear();
            ASSERT_NO_FATAL_FAILURE(play_typed("/play -r #x sozler.txt 0"));
            const std::string sent = wire.all();
            const std::string head = "PRIVMSG #x :";
            ASSERT_TRUE(sent.size() > head.size() + 1 && sent.compare(0, head.size(), head) == 0 &&
                        sent.find('\n') == sent.size() - 1)
                << "draw " << k << " sent: " << sent;
            const std::string line = sent.substr(head.size(), sent.size() - head.size() - 1);
            EXPECT_EQ(c.drawn.count(line), 1u) << line;
            seen.insert(line);
        }
        EXPECT_EQ(seen, c.drawn);
    }
}

}  // namespace

namespace {

QWidget* top_level(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Presses the Play Center's Add button: the Add Play dialog, or null.
QWidget* open_add_play(QWidget* center)
{
    QTest::mouseClick(center->findChild<QPushButton*>("105"), Qt::LeftButton);
    window_test_pump();
    return top_level("play_add");
}

// Each Play Center item carries the picture of its target's window kind: a
// channel's for a channel name, a query's for a nick, the status window's
// for a play into it.
TEST_F(StoreDialogs, PlayCenterItemsShowTheKindOfTheirTarget)
{
    write("a.txt", "a1\na2\n");
    type("/play #one a.txt 60000");
    type("/play bob a.txt 60000");
    type("/play -s a.txt 60000");
    ASSERT_EQ(echo("$play(0)"), "[3]");
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    auto* list = center->findChild<QListWidget*>("101");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    const auto drawn = [](WindowRecord* rec, int kind, int subtype) {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        switchbar_draw_window_icon(painter, rec, kind, subtype, 0, 0, nullptr);
        painter.end();
        return picture.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage channel = drawn(nullptr, kWinChannel, 0), query = drawn(nullptr, kWinQuery, kQueryPrivate),
                 status_icon = drawn(status, kWinStatus, 0);
    ASSERT_NE(channel, query);
    ASSERT_NE(channel, status_icon);
    ASSERT_NE(query, status_icon);
    const QImage expected[] = {channel, query, status_icon};
    for (int row = 0; row < 3; ++row) {
        const QIcon icon = list->item(row)->icon();
        ASSERT_FALSE(icon.isNull()) << "row " << row;
        EXPECT_EQ(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), expected[row]) << "row " << row;
    }
}

// Every label of Add Play with a marked letter leads to the field of its
// row: a label without a field shows its "&" as it stands and its letter
// reaches nothing.
TEST_F(StoreDialogs, AddPlayLabelsLeadToTheirFields)
{
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    QWidget* add = open_add_play(center);
    ASSERT_TRUE(add);
    const struct {
        const char* label;
        const char* field;
    } rows[] = {
        {"&Hızlı Seç:", "101"},
        {"&Çalışacak Dosya:", "108"},
        {"&Metodu:", "103"},
    };
    for (const auto& row : rows) {
        QLabel* found = nullptr;
        for (QLabel* l : add->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(row.label))
                found = l;
        ASSERT_TRUE(found) << row.label;
        ASSERT_TRUE(found->buddy()) << row.label << " leads nowhere";
        EXPECT_EQ(found->buddy()->objectName().toStdString(), row.field) << row.label;
    }
    // No other label shows a marked letter without a field to lead to.
    for (QLabel* l : add->findChildren<QLabel*>()) {
        if (l->text().contains('&')) {
            EXPECT_TRUE(l->buddy()) << l->text().toStdString();
        }
    }
}

// Add Play, opened from the Play Center, composes a /play command from its
// form, remembers the named preset and the file, and refuses a form that
// lacks what the method needs.
TEST_F(StoreDialogs, AddPlayComposesAndRemembersARequest)
{
    write("a.txt", "a1\na2\na3\n");
    write("topics.txt", "[greet]\nhi\n[bye]\nbye\n");
    write("marked.txt", "\xEF\xBB\xBF[selam]\r\nmerhaba\r\n[son]\r\ng\xC3\xBCle g\xC3\xBCle\r\n");
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    QWidget* add = open_add_play(center);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->windowTitle().toStdString(), "Play (Çalıştır) Ekle");
    auto* preset = add->findChild<QComboBox*>("101");
    auto* file = add->findChild<QComboBox*>("108");
    auto* browse = add->findChild<QPushButton*>("107");
    auto* method = add->findChild<QComboBox*>("103");
    auto* field = add->findChild<QComboBox*>("104");
    auto* target = add->findChild<QComboBox*>("106");
    auto* delay = add->findChild<QComboBox*>("105");
    auto* hidden = add->findChild<QCheckBox*>("111");
    ASSERT_TRUE(preset && file && browse && method && field && target && delay && hidden);
    EXPECT_EQ(method->currentText().toStdString(), "Dosya");
    EXPECT_EQ(target->currentText().toStdString(), "Active Window");
    EXPECT_EQ(delay->currentText().toStdString(), "1000");
    auto choices = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < field->count(); ++i)
            out.push_back(field->itemText(i).toStdString());
        return out;
    };

    // The field offers what the method can use of the file.
    file->setEditText("a.txt");
    EXPECT_EQ(choices(), (std::vector<std::string>{"1", "3"}));
    method->setCurrentIndex(1);
    EXPECT_EQ(choices(), (std::vector<std::string>{"Rastgele", "1", "3"}));
    file->setEditText("topics.txt");
    method->setCurrentIndex(2);
    EXPECT_EQ(choices(), (std::vector<std::string>{"greet", "bye"}));
    // Saved with a byte-order mark and CR LF: the section on the first line
    // is offered as well, as /play finds it.
    file->setEditText("marked.txt");
    EXPECT_EQ(choices(), (std::vector<std::string>{"selam", "son"}));
    method->setCurrentIndex(3);
    EXPECT_FALSE(file->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_FALSE(field->isEnabled());
    method->setCurrentIndex(0);
    EXPECT_TRUE(file->isEnabled() && browse->isEnabled() && field->isEnabled());

    // A form without a file is refused and stays open.
    file->setEditText("");
    QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(top_level("play_add"), add);
    EXPECT_EQ(echo("$play(0)"), "[0]");

    // The queue is paused first (the Play Center's Pause): the requests stay
    // queued while the test reads them, however slowly the machine runs it.
    QTest::mouseClick(center->findChild<QPushButton*>("102"), Qt::LeftButton);
    ASSERT_TRUE(play_queue_paused(conn));

    // A named, hidden play from line 2 with too short a delay.
    preset->setEditText("mine");
    file->setEditText("a.txt");
    field->setEditText("2");
    target->setEditText("#one extra");
    delay->setEditText("10");
    hidden->setChecked(true);
    const int from = strlist_count(status->lines);
    QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(top_level("play_add"), nullptr);
    EXPECT_EQ(echo("$play(1) $play(1).delay $play(1).lines $play(1).fname"),
              "[#one 50 2 " + dir.string() + "/a.txt]");
    // Hidden: the start was not announced. Beside the echo's own line, only
    // played lines could have come meanwhile.
    {
        int i = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++i) {
            if (i < from || n->text.empty() || n->text.find('<') != std::string::npos)
                continue;
            EXPECT_TRUE(n->text.find("a2") != std::string::npos || n->text.find("a3") != std::string::npos)
                << n->text;
        }
        EXPECT_GE(strlist_count(status->lines), from + 1);
    }
    std::string saved, history;
    ini_read("play", "n0", "", saved, 4150, main_ini_path);
    ini_read("playfile", "n0", "", history, 4150, main_ini_path);
    EXPECT_EQ(saved, "mine,\"a.txt\",0,2,#one,50,0,1");
    EXPECT_EQ(history, "a.txt");

    // Opened again: the preset, the file and the hidden choice are back.
    add = open_add_play(center);
    ASSERT_TRUE(add);
    preset = add->findChild<QComboBox*>("101");
    ASSERT_EQ(preset->count(), 1);
    EXPECT_EQ(add->findChild<QComboBox*>("108")->itemText(0).toStdString(), "a.txt");
    EXPECT_TRUE(add->findChild<QCheckBox*>("111")->isChecked());
    preset->setCurrentIndex(0);
    emit preset->activated(0);
    EXPECT_EQ(add->findChild<QComboBox*>("104")->currentText().toStdString(), "2");
    EXPECT_EQ(add->findChild<QComboBox*>("106")->currentText().toStdString(), "#one");
    EXPECT_EQ(add->findChild<QComboBox*>("105")->currentText().toStdString(), "50");
    // The Active Window target of a status window plays there.
    add->findChild<QComboBox*>("106")->setCurrentIndex(0);
    add->findChild<QCheckBox*>("111")->setChecked(false);
    QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(echo("$play(0) $play(2) $play(2).lines"), "[2 Status Window 2]");

    // Deleting the preset empties the section.
    add = open_add_play(center);
    ASSERT_TRUE(add);
    add->findChild<QComboBox*>("101")->setCurrentIndex(0);
    QTest::mouseClick(add->findChild<QPushButton*>("109"), Qt::LeftButton);
    EXPECT_EQ(add->findChild<QComboBox*>("101")->count(), 0);
    ini_read("play", "n0", "", saved, 4150, main_ini_path);
    EXPECT_EQ(saved, "");
    QTest::mouseClick(add->findChild<QPushButton*>("2"), Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(top_level("play_add"), nullptr);

    // A file whose name holds commas keeps them in the history, first.
    write("b,c,d.txt", "b1\nb2\n");
    add = open_add_play(center);
    ASSERT_TRUE(add);
    add->findChild<QComboBox*>("108")->setEditText("b,c,d.txt");
    add->findChild<QComboBox*>("104")->setEditText("1");
    add->findChild<QComboBox*>("106")->setCurrentIndex(0);
    QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
    window_test_pump();
    ini_read("playfile", "n0", "", history, 4150, main_ini_path);
    EXPECT_EQ(history, "b,c,d.txt");
    ini_read("playfile", "n1", "", history, 4150, main_ini_path);
    EXPECT_EQ(history, "a.txt");
}


// What the user types into the form's fields is what plays: a delay typed
// as 10 stays 10 (and plays as 50), not the longer list entry it begins;
// a file or a target that begins an entry of its list stays as typed.
TEST_F(StoreDialogs, AddPlayKeepsWhatTheUserTypes)
{
    write("a.txt", "a1\na2\n");
    write("a", "x1\nx2\n");
    ini_write("playfile", "n0", "a.txt", main_ini_path);
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    QTest::mouseClick(center->findChild<QPushButton*>("102"), Qt::LeftButton);
    ASSERT_TRUE(play_queue_paused(conn));
    QWidget* add = open_add_play(center);
    ASSERT_TRUE(add);
    auto* file = add->findChild<QComboBox*>("108");
    auto* target = add->findChild<QComboBox*>("106");
    auto* delay = add->findChild<QComboBox*>("105");
    ASSERT_TRUE(file && target && delay && file->lineEdit() && target->lineEdit() && delay->lineEdit());
    ASSERT_EQ(file->itemText(0).toStdString(), "a.txt");
    const struct {
        QComboBox* box;
        const char* typed;
    } cases[] = {{delay, "10"}, {delay, "5"}, {file, "a"}, {target, "Stat"}, {target, "#one"}};
    // The keys reach the field as they do for a user: in the active dialog,
    // to the field with the focus.
    QApplication::setActiveWindow(add);
    for (const auto& c : cases) {
        c.box->lineEdit()->setFocus();
        c.box->lineEdit()->clear();
        QTest::keyClicks(c.box->lineEdit(), QString::fromUtf8(c.typed));
        window_test_pump();
        EXPECT_EQ(c.box->currentText().toStdString(), c.typed) << c.typed;
    }
    // Played: the typed file, target and delay (raised to the least, 50).
    delay->lineEdit()->clear();
    QTest::keyClicks(delay->lineEdit(), "10");
    QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(echo("$play(1) $play(1).delay $play(1).fname"), "[#one 50 " + dir.string() + "/a]");
}

// A preset comes back as it was saved when its name or its section holds a
// comma: "Şiir, sözler" is one name, and the section [a,b] one section.
TEST_F(StoreDialogs, AddPlayPresetKeepsCommasOfItsNameAndSection)
{
    write("konular.txt", "[a,b]\nbir\n[c]\niki\n");
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    QTest::mouseClick(center->findChild<QPushButton*>("102"), Qt::LeftButton);
    ASSERT_TRUE(play_queue_paused(conn));
    const struct {
        const char* name;
        int method;       // 1 line, 2 section
        const char* field;
    } cases[] = {
        {"\xC5\x9E" "iir, s\xC3\xB6zler", 2, "a,b"},   // Şiir, sözler
        {"\"\xC3\xBC\xC3\xA7\" bir,iki", 1, "2"},             // "üç" bir,iki
        {"d\xC3\xBCz", 2, "a,b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* add = open_add_play(center);
        ASSERT_TRUE(add);
        add->findChild<QComboBox*>("101")->setEditText(QString::fromUtf8(c.name));
        add->findChild<QComboBox*>("108")->setEditText("konular.txt");
        add->findChild<QComboBox*>("103")->setCurrentIndex(c.method);
        add->findChild<QComboBox*>("104")->setEditText(c.field);
        add->findChild<QComboBox*>("106")->setEditText("#one");
        add->findChild<QComboBox*>("105")->setEditText("300");
        QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
        window_test_pump();
        ASSERT_EQ(top_level("play_add"), nullptr);

        // Opened again, the newest preset is first and fills the form whole.
        add = open_add_play(center);
        ASSERT_TRUE(add);
        auto* preset = add->findChild<QComboBox*>("101");
        ASSERT_GE(preset->count(), 1);
        EXPECT_EQ(preset->itemText(0).toStdString(), c.name);
        preset->setCurrentIndex(0);
        emit preset->activated(0);
        EXPECT_EQ(add->findChild<QComboBox*>("108")->currentText().toStdString(), "konular.txt");
        EXPECT_EQ(add->findChild<QComboBox*>("103")->currentIndex(), c.method);
        EXPECT_EQ(add->findChild<QComboBox*>("104")->currentText().toStdString(), c.field);
        EXPECT_EQ(add->findChild<QComboBox*>("106")->currentText().toStdString(), "#one");
        EXPECT_EQ(add->findChild<QComboBox*>("105")->currentText().toStdString(), "300");
        QTest::mouseClick(add->findChild<QPushButton*>("2"), Qt::LeftButton);
        window_test_pump();
    }
    // The section with a comma is the one that was queued.
    EXPECT_EQ(echo("$play(1).topic $play(1).lines"), "[[a,b] 1]");
}

// Add Play runs what its form says as names: a file name with "$" or "%"
// in it plays that file, and a section name read from the file that holds
// " | " and an identifier runs no command and evaluates nothing.
TEST_F(StoreDialogs, AddPlayTakesItsFieldsAsNames)
{
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        int method;          // 0 file, 2 section
        int field;           // the field's entry to choose
        const char* sent;    // what reaches the wire
    };
    const Case cases[] = {
        {"a dollar in the file name", "$me.txt", "m1\n", 0, 0, "PRIVMSG #x :m1\n"},
        {"a percent in the file name", "100%x.txt", "y\xC3\xBCzde\n", 0, 0, "PRIVMSG #x :y\xC3\xBCzde\n"},
        // The section is taken to its first blank, as -t takes a name: [a].
        {"a section that names a command", "kotu.txt", "[a]\nb\n[a #x kotu.txt 0 | echo -s ENJEKTE $me]\nc\n", 2, 1,
         "PRIVMSG #x :b\n"},
    };
    go_online();
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file, c.text);
        QWidget* add = open_add_play(center);
        ASSERT_TRUE(add);
        auto* file = add->findChild<QComboBox*>("108");
        auto* method = add->findChild<QComboBox*>("103");
        auto* field = add->findChild<QComboBox*>("104");
        auto* target = add->findChild<QComboBox*>("106");
        auto* delay = add->findChild<QComboBox*>("105");
        ASSERT_TRUE(file && method && field && target && delay);
        file->setEditText(QString::fromUtf8(c.file));
        method->setCurrentIndex(c.method);
        ASSERT_GT(field->count(), c.field);
        field->setCurrentIndex(c.field);
        target->setEditText("#x");
        delay->setEditText("50");
        wire.clear();
        const int from = strlist_count(status->lines);
        QTest::mouseClick(add->findChild<QPushButton*>("1"), Qt::LeftButton);
        window_test_pump();
        ASSERT_TRUE(QTest::qWaitFor([&] { return play_queue_items(conn).empty(); }, 10000));
        window_test_pump();
        EXPECT_EQ(wire.all(), c.sent);
        int k = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++k) {
            if (k >= from) {
                EXPECT_EQ(n->text.find("ENJEKTE"), std::string::npos) << "a command of the form ran: " << n->text;
            }
        }
        if (QWidget* left = top_level("play_add"))
            left->close();
        window_test_pump();
    }
}

// The file field of Add Play shows a file name whole, also when no file has
// been played yet and its list is empty.
TEST_F(StoreDialogs, AddPlayShowsAFileNameWhole)
{
    type("/playctrl");
    QWidget* center = play_center();
    ASSERT_TRUE(center);
    QWidget* add = open_add_play(center);
    ASSERT_TRUE(add);
    auto* file = add->findChild<QComboBox*>("108");
    ASSERT_TRUE(file && file->lineEdit());
    ASSERT_EQ(file->count(), 0);
    const QString name = QString::fromUtf8("\xC5\x9F" "arkilar/eski_sarkilar.txt");
    EXPECT_GE(file->lineEdit()->width(), file->lineEdit()->fontMetrics().horizontalAdvance(name))
        << "the field is " << file->lineEdit()->width() << " pixels wide";
}

}  // namespace
