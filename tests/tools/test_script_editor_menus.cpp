// The script editor's alias index and popup preview menus, its help items,
// its place on the screen kept in the settings file, and the window it
// belongs to; through the real menus and buttons.
#define KEST_TEST_WIDGETS
#include "tools/script_editor.h"

#include "app/startup.h"
#include "app/watcher_dialog.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/text_fold.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "support/hook_guard.h"
#include "support/script_engine.h"
#include "support/test_support.h"
#include "tools/help_capture.h"
#include "tools/script_editor_find.h"
#include "tools/script_editor_index.h"
#include "tools/script_editor_options.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {

struct EditorMenus : ::testing::Test {
    TempSettingsDir settings{"kest_editor_menus"};
    void (*saved_message)(const std::string&, const std::string&) = message_dialog_hook;

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_app();
        alias_files_free();
        remote_files_free_all();
        popup_files_free();
        opt_set(OPT_ALIAS_FILE_INDEX, 0);
        script_editor_install();
        editor_option_set(kEditorAskSave, 0);
        editor_find_state = EditorFindState{};
        message_dialog_hook = [](const std::string&, const std::string&) {};
    }
    void TearDown() override
    {
        script_editor_uninstall();
        test_drain_events();
        alias_files_free();
        remote_files_free_all();
        popup_files_free();
        message_dialog_hook = saved_message;
    }
    std::string path(const std::string& name) const { return settings.path() + name; }
    AliasFile* load_aliases(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string t = "[aliases]\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            t += "n" + std::to_string(i) + "=" + lines[i] + "\n";
        spit(path(name), t);
        return alias_file_load(path(name));
    }
    static std::string text() { return editor_edit()->toPlainText().toStdString(); }
    // The 0-based line of the text that starts with the prefix (-1: none).
    static int line_starting(const std::string& prefix)
    {
        for (QTextBlock b = editor_edit()->document()->begin(); b.isValid(); b = b.next())
            if (b.text().trimmed().startsWith(QString::fromStdString(prefix)))
                return b.blockNumber();
        return -1;
    }
    static int caret_line() { return editor_edit()->textCursor().blockNumber(); }
    static int top_line() { return editor_edit()->verticalScrollBar()->value(); }
    // Opens a menu of the editor's menu bar as a click on it would.
    static QMenu* open_menu(const char* name)
    {
        auto* m = editor_window()->findChild<QMenu*>(name);
        if (!m)
            return nullptr;
        m->popup(editor_window()->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        return m;
    }
    // The menu's tree as text: "caption" for an item, "caption[...]" for a
    // submenu, "-" for a separator, joined by ",".
    static std::string tree(const QMenu* m)
    {
        std::string out;
        for (QAction* a : m->actions()) {
            if (!out.empty())
                out += ",";
            if (a->isSeparator())
                out += "-";
            else if (a->menu())
                out += a->text().toStdString() + "[" + tree(a->menu()) + "]";
            else
                out += a->text().toStdString();
        }
        return out;
    }
    static QAction* find_action(const QMenu* m, const QString& caption)
    {
        for (QAction* a : m->actions()) {
            if (a->menu()) {
                if (QAction* in = find_action(a->menu(), caption))
                    return in;
            } else if (a->text() == caption) {
                return a;
            }
        }
        return nullptr;
    }
    // Picks an item of an open menu, as a click on it would.
    static void pick(QMenu* m, const QString& caption)
    {
        QAction* a = find_action(m, caption);
        ASSERT_TRUE(a) << caption.toStdString() << " in " << tree(m);
        a->trigger();
        m->close();
        QApplication::processEvents();
    }
};

TEST(EditorIndex, DefinitionsAndTheirLines)
{
    const std::vector<std::string> lines = {
        "; /commented echo no",  // 1
        "rem /remarked echo no", // 2
        "/Zeta echo z",          // 3
        "  echo inside",         // 4: not at the line's start
        "beta echo b",           // 5: without "/"
        "/nospace",              // 6
        "9lives echo no",        // 7: neither "/" nor a letter
        "/alpha {",              // 8
        "REM x y",               // 9
        "/beta echo again",      // 10
        "",                      // 11
        "remark echo yes",       // 12: "rem" without a space is a name
        "şiir echo yes",         // 13: a letter outside a to z
        "Ödev echo yes",         // 14: lower-cased like the others
        "İlk echo yes",          // 15
        "€uro echo no",          // 16: a sign, not a letter
    };
    const std::vector<EditorAliasEntry> index = editor_alias_index(lines);
    std::vector<std::pair<std::string, int>> got;
    for (const EditorAliasEntry& e : index)
        got.emplace_back(e.name, e.line);
    const std::vector<std::pair<std::string, int>> want = {
        {"alpha", 8}, {"beta", 5}, {"beta", 10}, {"ilk", 15}, {"remark", 12}, {"zeta", 3}, {"ödev", 14}, {"şiir", 13}};
    EXPECT_EQ(got, want);
}

TEST(EditorIndex, GroupsHoldASeventhWithoutSplittingALetter)
{
    struct Case {
        std::vector<std::string> names;  // sorted
        std::vector<std::string> groups; // caption:count
    } cases[] = {
        {{}, {}},
        {{"one"}, {"o-o:1"}},
        // Seven entries: a seventh is one, so each letter is a group.
        {{"a1", "a2", "b", "c", "d", "e", "f"}, {"a-a:2", "b-b:1", "c-c:1", "d-d:1", "e-e:1", "f-f:1"}},
        // Fourteen: two at least; a letter of three stays whole.
        {{"a1", "a2", "a3", "b", "c", "d1", "d2", "e", "f", "g", "h", "i", "j", "k"},
         {"a-a:3", "b-c:2", "d-d:2", "e-f:2", "g-h:2", "i-j:2", "k-k:1"}},
        // Letters spelled in two bytes stay whole in the captions, and two of
        // them that share their first byte ("ğ", "ı") are different letters.
        {{"ilginç", "çiçek", "ğurbet", "ığdır", "şarkı", "şeker"},
         {"i-i:1", "ç-ç:1", "ğ-ğ:1", "ı-ı:1", "ş-ş:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        std::vector<EditorAliasEntry> index;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            index.push_back({c.names[i], static_cast<int>(i) + 1});
        std::vector<std::string> got;
        int next = 0;
        for (const EditorIndexGroup& g : editor_alias_index_groups(index)) {
            EXPECT_EQ(g.first, next) << "groups follow each other";
            next = g.first + g.count;
            got.push_back(g.caption + ":" + std::to_string(g.count));
        }
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(next, static_cast<int>(c.names.size()));
    }
}

// The index lists the shown file's aliases only; choosing one puts its
// line at the top with the caret on it. It follows the text as edited.
TEST_F(EditorMenus, AliasIndexJumpsToTheDefinitionOfTheShownFile)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back("/filler" + std::to_string(i) + " echo " + std::to_string(i));
    lines.insert(lines.begin() + 40, "/Target echo here");
    lines.push_back("; /commented echo no");
    AliasFile* first = load_aliases("first.ini", lines);
    AliasFile* other = load_aliases("other.ini", {"/elsewhere echo no"});
    ASSERT_TRUE(first && other);
    editor_open(kEditorAliases);
    ASSERT_EQ(editor_file_path(editor_shown_file()), first->path);

    QMenu* index = open_menu("EditorAliasIndex");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->menuAction()->isVisible());
    const std::string shown = tree(index);
    EXPECT_NE(shown.find("target"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("elsewhere"), std::string::npos) << "nothing of another file";
    EXPECT_EQ(shown.find("commented"), std::string::npos);
    EXPECT_EQ(shown.find("Target"), std::string::npos) << "names are lower-cased";
    pick(index, "target");
    const int target = line_starting("/Target");
    ASSERT_GT(target, 0);
    EXPECT_EQ(caret_line(), target);
    EXPECT_EQ(top_line(), target);

    // A line typed at the end is listed at once (nothing stored yet).
    QTextCursor c = editor_edit()->textCursor();
    c.movePosition(QTextCursor::End);
    editor_edit()->setTextCursor(c);
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    QTest::keyClicks(editor_edit(), "/newest echo new");
    index = open_menu("EditorAliasIndex");
    pick(index, "newest");
    EXPECT_EQ(caret_line(), editor_edit()->document()->blockCount() - 1);

    // The other file shown: only its own alias.
    editor_show_file(EditorFile{kEditorAliases, other, 0});
    index = open_menu("EditorAliasIndex");
    EXPECT_EQ(tree(index), "e-e[elsewhere]");
    index->close();
}

// The popup view shows the preview menu in place of the alias index: the
// popup file built as its menu, nesting and all; an item leads to its line.
TEST_F(EditorMenus, PopupPreviewShowsTheNestingAndLeadsToTheLine)
{
    spit(path("popups.ini"),
         "[cpopup]\nn0=Top\nn1=.Middle\nn2=..Deep:/echo deep\nn3=.Side:/echo side\nn4=-\nn5=Plain:/echo plain\n");
    ASSERT_TRUE(popup_file_load(path("popups.ini"), kPopupFileChannel));
    load_aliases("a.ini", {"/a echo a"});
    editor_open(kEditorPopups);
    editor_show_file(editor_view_files(kEditorPopups)[kPopupFileChannel]);
    EXPECT_FALSE(editor_window()->findChild<QMenu*>("EditorAliasIndex")->menuAction()->isVisible());

    QMenu* preview = open_menu("EditorPopupPreview");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->menuAction()->isVisible());
    EXPECT_EQ(tree(preview), "Top[Middle[Deep],Side],-,Plain");
    pick(preview, "Deep");
    EXPECT_EQ(caret_line(), line_starting("..Deep"));
    EXPECT_EQ(caret_line(), 2);

    // The preview follows the text as edited, and opening it twice builds
    // the same menu, not a second copy.
    QTextCursor c = editor_edit()->textCursor();
    c.movePosition(QTextCursor::End);
    editor_edit()->setTextCursor(c);
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    QTest::keyClicks(editor_edit(), "Last");
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    QTest::keyClicks(editor_edit(), ".Under:/echo under");
    preview = open_menu("EditorPopupPreview");
    preview->close();
    preview = open_menu("EditorPopupPreview");
    EXPECT_EQ(tree(preview), "Top[Middle[Deep],Side],-,Plain,Last[Under]");
    pick(preview, "Under");
    EXPECT_EQ(caret_line(), editor_edit()->document()->blockCount() - 1);

    // Back in the alias view the preview is gone and the index is there.
    editor_open(kEditorAliases);
    EXPECT_FALSE(preview->menuAction()->isVisible());
    EXPECT_TRUE(editor_window()->findChild<QMenu*>("EditorAliasIndex")->menuAction()->isVisible());
}

// The menu-bar file's first line is the menu's title, not an item.
TEST_F(EditorMenus, MenuBarPreviewLeavesOutTheTitle)
{
    spit(path("bar.ini"), "[bpopup]\nn0=Scripts\nn1=Hello:/echo hi\nn2=More\nn3=.Deep:/echo deep\n");
    ASSERT_TRUE(popup_file_load(path("bar.ini"), kPopupFileMenubar));
    editor_open(kEditorPopups);
    editor_show_file(editor_view_files(kEditorPopups)[kPopupFileMenubar]);
    QMenu* preview = open_menu("EditorPopupPreview");
    ASSERT_TRUE(preview);
    EXPECT_EQ(tree(preview), "Hello,More[Deep]");
    pick(preview, "Deep");
    EXPECT_EQ(caret_line(), 3);
}

// Captions are evaluated as they are when the popup opens: $style greys and
// ticks, $iif shows or hides, identifiers and variables give their values;
// only a caption that evaluates to nothing is left out.
TEST_F(EditorMenus, PopupPreviewEvaluatesTheCaptions)
{
    HookGuard hooks;
    test_script_engine_install();
    Connection* conn = conn_new(nullptr);
    conn->live_identity[2] = "deneme";
    ASSERT_EQ(conn_current(), conn);
    spit(path("popups.ini"), "[cpopup]\nn0=Önce:/echo a\nn1=Alt\nn2=.İç:/echo b\n"
                             "n3=$style(2) Gri:/echo c\nn4=$style(3) İkisi:/echo d\n"
                             "n5=$iif(1,Görünür,):/echo e\nn6=$iif(0,Gizli,):/echo f\n"
                             "n7=Ben $me:/echo g\nn8=Kanal $chr(252) $+ r:/echo i\nn9=Son:/echo h\n");
    ASSERT_TRUE(popup_file_load(path("popups.ini"), kPopupFileChannel));
    editor_open(kEditorPopups);
    editor_show_file(editor_view_files(kEditorPopups)[kPopupFileChannel]);
    for (int round = 0; round < 2; ++round) {
        QMenu* preview = open_menu("EditorPopupPreview");
        ASSERT_TRUE(preview);
        // A byte made with $chr shows its letter, as in the popup itself.
        EXPECT_EQ(tree(preview), "Önce,Alt[İç],Gri,İkisi,Görünür,Ben deneme,Kanal ür,Son") << "round " << round;
        const struct {
            const char* caption;
            bool enabled, checked;
        } cases[] = {{"Önce", true, false}, {"Gri", false, false}, {"İkisi", false, true}, {"Son", true, false}};
        for (const auto& c : cases) {
            QAction* a = find_action(preview, QString::fromUtf8(c.caption));
            ASSERT_TRUE(a) << c.caption;
            EXPECT_EQ(a->isEnabled(), c.enabled) << c.caption;
            EXPECT_EQ(a->isChecked(), c.checked) << c.caption;
        }
        pick(preview, QString::fromUtf8("Gri"));
    }
    QMenu* preview = open_menu("EditorPopupPreview");
    pick(preview, QString::fromUtf8("Son"));
    EXPECT_EQ(caret_line(), line_starting("Son"));
    conn_free(conn);
}

// An empty popup kind previews as an empty menu, not as a crash.
TEST_F(EditorMenus, PopupPreviewOfAKindWithoutLines)
{
    editor_open(kEditorPopups);
    QMenu* preview = open_menu("EditorPopupPreview");
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->actions().size(), 1);
    EXPECT_FALSE(preview->actions()[0]->isEnabled());
    preview->close();
}

// Every help item and the Help button of every view open the help.
TEST_F(EditorMenus, HelpItemsOpenTheirTopics)
{
    load_aliases("a.ini", {"/a echo a"});
    editor_open(kEditorAliases);
    HelpCapture help;
    QMenu* menu = open_menu("EditorHelp");
    ASSERT_TRUE(menu);
    std::map<int, int> topics;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            topics[a->data().toInt()] = a->property("helpTopic").toInt();
    const std::map<int, int> want = {{450, 510}, {451, 0},    {452, 70},    {453, 640}, {454, 480},
                                     {455, 490}, {456, 1130}, {457, 1160}, {458, 1330}};
    EXPECT_EQ(topics, want);
    menu->close();
    std::vector<std::string> all;
    for (const auto& [item, topic] : want) {
        SCOPED_TRACE(item);
        menu = open_menu("EditorHelp");
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == item)
                chosen = a;
        ASSERT_TRUE(chosen);
        chosen->trigger();
        menu->close();
        if (topic > 0) {
            EXPECT_TRUE(HelpCapture::has_topic(topic));
        }
        for (const std::string& s : HelpCapture::expected(topic))
            all.push_back(s);
        EXPECT_EQ(HelpCapture::said(), all);
    }
    for (int view = 0; view < kEditorViews; ++view) {
        SCOPED_TRACE(view);
        editor_open(view);
        QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorHelpButton"), Qt::LeftButton);
        const int view_topics[] = {70, 1130, 1160, 20, 1330};
        EXPECT_TRUE(HelpCapture::has_topic(view_topics[view]));
        for (const std::string& s : HelpCapture::expected(view_topics[view]))
            all.push_back(s);
        EXPECT_EQ(HelpCapture::said(), all);
        EXPECT_TRUE(editor_window()->isVisible()) << "the editor stays open";
    }
}

TEST(EditorPosition, StoredValuesAreKeptOnTheWorkArea)
{
    const QRect bounds(0, 0, 1024, 768);
    struct Case {
        const char* value;
        QRect want;
        int maximised;
    } cases[] = {
        {"100,500,50,300,0,0,0", {100, 50, 500, 300}, 0},
        {"100,500,50,300,2,0,0", {100, 50, 500, 300}, 1},
        {"0,0,0,0,0,0,0", {}, 0},
        {"", {}, 0},
        {"garbage", {}, 0},
        {"100,-500,50,300,0,0,0", {}, 0},
        // Off the area: the corner comes back to it.
        {"5000,600,4000,400,0,0,0", {0, 0, 600, 400}, 0},
        {"-300,600,-300,400,0,0,0", {0, 0, 600, 400}, 0},
        // Within 10 pixels of the right edge counts as off.
        {"1020,600,10,400,0,0,0", {0, 10, 600, 400}, 0},
        // Too large: cut to the area; too small: the editor's least size.
        {"99999999999,99999999999,-99999999999,99999999999,2", {0, 0, 1024, 768}, 1},
        {"900,3000,700,3000,0,0,0", {0, 0, 1024, 768}, 0},
        {"10,50,20,20,0,0,0", {10, 20, 400, 250}, 0},
        {"800,400,600,300,0,0,0", {624, 468, 400, 300}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int maximised = -1;
        EXPECT_EQ(editor_position_rect(c.value, bounds, &maximised), c.want);
        EXPECT_EQ(maximised, c.maximised);
    }
}

// The place is written at close and read at the next open.
TEST_F(EditorMenus, PositionRoundTripsThroughTheSettingsFile)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    editor_open(kEditorAliases);
    QWidget* w = editor_window();
    w->resize(420, 260);
    w->move(work.left() + 30, work.top() + 40);
    QApplication::processEvents();
    QTest::mouseClick(w->findChild<QAbstractButton*>("EditorOk"), Qt::LeftButton);
    std::string stored;
    ini_read("windows", "scripts", "", stored, 256, main_ini_path);
    EXPECT_EQ(stored, std::to_string(work.left() + 30) + ",420," + std::to_string(work.top() + 40) + ",260,0,0,0");

    w = editor_open(kEditorAliases);
    EXPECT_EQ(w->size(), QSize(420, 260));
    EXPECT_EQ(w->pos(), QPoint(work.left() + 30, work.top() + 40));
    // Cancel keeps the place too.
    w->move(work.left() + 5, work.top() + 6);
    QApplication::processEvents();
    QTest::mouseClick(w->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
    ini_read("windows", "scripts", "", stored, 256, main_ini_path);
    EXPECT_EQ(stored.substr(0, stored.find(',')), std::to_string(work.left() + 5));

    // A hostile or off-screen place opens on the screen.
    for (const char* value : {"99999999999,99999999999,-99999999999,99999999999,0,0,0", "-40000,500,90000,300,0,1,1"}) {
        SCOPED_TRACE(value);
        ini_write("windows", "scripts", value, main_ini_path);
        w = editor_open(kEditorAliases);
        EXPECT_TRUE(work.contains(QRect(w->pos(), w->size()))) << w->x() << "," << w->y() << " " << w->width()
                                                               << "x" << w->height();
        EXPECT_GE(w->width(), 400);
        editor_cancel();
    }

    // Nothing stored: centred.
    ini_write("windows", "scripts", nullptr, main_ini_path);
    w = editor_open(kEditorAliases);
    EXPECT_LE(std::abs(w->geometry().center().x() - work.center().x()), 1);
    EXPECT_LE(std::abs(w->geometry().center().y() - work.center().y()), 1);
}

// A window closed maximised opens maximised, and shown normally again it
// stands where it stood before: the place kept is its frame's corner, as
// for a window closed unmaximised, not the inner corner below the title
// bar (which would move it down at every close). Twice, and once opened
// maximised and closed without being shown normally.
TEST_F(EditorMenus, AMaximisedCloseKeepsTheNormalPlace)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint at(work.left() + 30, work.top() + 40);
    const std::string kept = std::to_string(at.x()) + ",420," + std::to_string(at.y()) + ",260,2,0,0";
    QWidget* w = editor_open(kEditorAliases);
    w->resize(420, 260);
    w->move(at);
    QApplication::processEvents();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->isMaximized() && w->width() > 420; }, 20000));
        QTest::mouseClick(w->findChild<QAbstractButton*>("EditorOk"), Qt::LeftButton);
        std::string stored;
        ini_read("windows", "scripts", "", stored, 256, main_ini_path);
        EXPECT_EQ(stored, kept);

        w = editor_open(kEditorAliases);
        EXPECT_TRUE(w->isMaximized());
        if (round == 0) {
            // Closed at once, still maximised.
            QTest::mouseClick(w->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
            ini_read("windows", "scripts", "", stored, 256, main_ini_path);
            EXPECT_EQ(stored, kept);
            w = editor_open(kEditorAliases);
        }
        w->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([w] { return !w->isMaximized() && w->width() == 420; }, 20000));
        EXPECT_EQ(w->pos(), at);
        EXPECT_EQ(w->size(), QSize(420, 260));
    }
    editor_cancel();
}

// The question about a script file changed on disk belongs to the script
// editor while it is open, so that it comes up over the editor instead of
// behind the main window; once the editor is closed it belongs to the main
// window. Open, closed, open again.
TEST_F(EditorMenus, TheFileChangeQuestionBelongsToTheOpenEditor)
{
    QMainWindow main_window;
    QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = &main_window;
    main_window.show();
    const int saved = editor_option(kEditorOnDesktop);
    editor_option_set(kEditorOnDesktop, 1);
    load_aliases("a.ini", {"/a echo a"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const bool open = round != 1;
        if (open)
            editor_open(kEditorAliases);
        QWidget* owner = nullptr;
        bool asked = false;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "watcher_ask" && w->isVisible() && !asked) {
                    asked = true;
                    owner = w->parentWidget();
                    if (auto* no = w->findChild<QAbstractButton*>("2"))
                        QTest::mouseClick(no, Qt::LeftButton);
                }
        });
        answer.start();
        EXPECT_EQ(watcher_ask_dialog(settings.path() + "a.ini"), 0);
        EXPECT_TRUE(asked);
        EXPECT_EQ(owner, open ? editor_window() : static_cast<QWidget*>(&main_window));
        if (open)
            editor_cancel();
        EXPECT_EQ(editor_window(), nullptr);
    }
    editor_option_set(kEditorOnDesktop, saved);
    frame_window = saved_frame;
}

// In every view, the menu bar and each of its menus give every shown item a
// letter of its own after "&", so that one key chooses it, and the menu
// bar leaves the editor's Alt keys to its views; the menus filled from the
// user's files (the alias index, the popup preview) are theirs.
TEST_F(EditorMenus, EveryShownItemHasAKeyOfItsOwn)
{
    load_aliases("a.ini", {"/a echo a"});
    editor_open(kEditorAliases);
    auto key_of = [](const QString& text) -> QString {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            return text_fold_case_units(text.mid(i + 1, 1), false);
        }
        return {};
    };
    auto check = [&key_of](const QList<QAction*>& actions, const std::string& where) {
        std::map<QString, QString> seen;
        for (QAction* a : actions) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            const QString key = key_of(a->text());
            if (key.isEmpty())
                continue;
            const auto [at, fresh] = seen.emplace(key, a->text());
            EXPECT_TRUE(fresh) << where << ": \"" << a->text().toStdString() << "\" and \""
                               << at->second.toStdString() << "\"";
        }
    };
    for (int view = 0; view < kEditorViews; ++view) {
        SCOPED_TRACE(view);
        editor_open(view);
        auto* bar = editor_window()->findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        check(bar->actions(), "menu bar");
        // The editor's Alt keys (its views) are no menu's letter.
        for (QAction* top : bar->actions()) {
            for (const Accelerator& k : app_accelerator_table(91)) {
                if (top->isVisible() && k.modifiers == kAccelAlt) {
                    EXPECT_NE(key_of(top->text()), text_fold_case_units(QString(QChar(k.key)), false))
                        << top->text().toStdString();
                }
            }
        }
        for (QAction* top : bar->actions()) {
            QMenu* menu = top->menu();
            if (!menu || !top->isVisible() || menu->objectName() == "EditorAliasIndex" ||
                menu->objectName() == "EditorPopupPreview")
                continue;
            emit menu->aboutToShow();
            check(menu->actions(), top->text().toStdString());
        }
    }
    editor_cancel();
}

// Without show-on-desktop the editor belongs to the main window; the
// option moves the open editor out to the desktop and back, text and all.
TEST_F(EditorMenus, ShowOnDesktopDecidesTheOwner)
{
    QMainWindow main_window;
    QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = &main_window;
    const int saved = editor_option(kEditorOnDesktop);
    load_aliases("a.ini", {"/a echo a"});
    editor_option_set(kEditorOnDesktop, 0);
    editor_open(kEditorAliases);
    QWidget* w = editor_window();
    EXPECT_EQ(w->parentWidget(), &main_window);
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    QTest::keyClicks(editor_edit(), "x");
    const std::string typed = text();

    QMenu* options = open_menu("EditorOptions");
    ASSERT_TRUE(options);
    QAction* desktop = nullptr;
    for (QAction* a : options->actions())
        if (a->data().toInt() == kEditorOnDesktop)
            desktop = a;
    ASSERT_TRUE(desktop);
    EXPECT_FALSE(desktop->isChecked());
    desktop->trigger();
    options->close();
    QApplication::processEvents();
    EXPECT_EQ(editor_option(kEditorOnDesktop), 1);
    EXPECT_EQ(editor_window(), w) << "the same window, moved";
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_EQ(w->windowType(), Qt::Window);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(text(), typed);

    // Always on top is kept through the change, and back again.
    editor_option_command(kEditorOnTop);
    editor_option_command(kEditorOnDesktop);
    EXPECT_EQ(w->parentWidget(), &main_window);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    editor_option_command(kEditorOnTop);
    editor_cancel();

    // A new editor with the option on stands alone.
    editor_option_set(kEditorOnDesktop, 1);
    EXPECT_EQ(editor_open(kEditorAliases)->parentWidget(), nullptr);
    editor_cancel();
    test_drain_events();
    editor_option_set(kEditorOnDesktop, saved);
    frame_window = saved_frame;
}

// A right click in the text: the editor's own menu, its items enabled as
// the selection, the clipboard and a read-only file allow.
TEST_F(EditorMenus, RightClickMenuActsOnTheText)
{
    load_aliases("a.ini", {"/a echo one two"});
    editor_open(kEditorAliases);
    auto right_click = [] {
        QWidget* port = editor_edit()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), port->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(port, &event);
        QApplication::processEvents();
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "EditorContextMenu" && w->isVisible())
                menu = qobject_cast<QMenu*>(w);
        return menu;
    };
    auto states = [](QMenu* m) {
        std::string out;
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                out += a->isEnabled() ? '1' : '0';
        return out;
    };
    QApplication::clipboard()->clear();
    QMenu* menu = right_click();
    ASSERT_TRUE(menu);
    EXPECT_EQ(tree(menu), "&Geri Al,&Yinele,-,&Kes,K&opyala,&Sil,Ya&pıştır,-,&Tümünü Seç");
    EXPECT_EQ(states(menu), "0000001") << "nothing selected, nothing to paste or undo";
    menu->close();

    // "two" selected: delete takes it away, and undo is offered then.
    QTextCursor c = editor_edit()->textCursor();
    c.setPosition(12);
    c.setPosition(15, QTextCursor::KeepAnchor);
    editor_edit()->setTextCursor(c);
    QApplication::clipboard()->setText("pasted");
    menu = right_click();
    ASSERT_TRUE(menu);
    EXPECT_EQ(states(menu), "0011111");
    pick(menu, "&Sil");
    EXPECT_EQ(text(), "/a echo one ");
    menu = right_click();
    EXPECT_EQ(states(menu), "1000011");
    pick(menu, "Ya&pıştır");
    EXPECT_EQ(text(), "/a echo one pasted");
    QApplication::clipboard()->clear();
}

}  // namespace

// Each file keeps the place the editor last showed it at (the first
// visible line and the caret) while it stays loaded: switching files, a
// close of the editor and a new read of the same file keep it; the other
// file keeps its own; with "return to the saved place" off a file opens at
// its top.
TEST_F(EditorMenus, EachFileKeepsItsPlaceOverACloseAndANewRead)
{
    auto numbered = [](const std::string& stem) {
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i)
            lines.push_back("/" + stem + std::to_string(i) + " echo " + std::to_string(i));
        return lines;
    };
    auto script = [&](const std::string& name) {
        std::string t = "[script]\n";
        int n = 0;
        for (const std::string& l : numbered(name))
            t += "n" + std::to_string(n++) + "=alias " + l.substr(1) + "\n";
        spit(path(name + ".ini"), t);
        return remote_file_load(path(name + ".ini"), kRemoteScript, 9999, nullptr);
    };
    struct Case {
        int view;
        std::string first_path, other_path;
    };
    AliasFile* a1 = load_aliases("bir.ini", numbered("bir"));
    AliasFile* a2 = load_aliases("iki.ini", numbered("iki"));
    ScriptFile* s1 = script("uc");
    ScriptFile* s2 = script("dort");
    ASSERT_TRUE(a1 && a2 && s1 && s2);
    const std::vector<Case> cases = {
        {kEditorAliases, a1->path, a2->path},
        {kEditorScripts, s1->path, s2->path},
    };
    auto file_of = [](int view, const std::string& p) {
        for (const EditorFile& f : editor_view_files(view))
            if (editor_file_path(f) == p)
                return f;
        return EditorFile{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        editor_option_set(kEditorSavedPlace, 1);
        editor_open(c.view);
        editor_show_file(file_of(c.view, c.first_path));
        editor_jump_to_line(200);
        const int top = top_line();
        const int caret = caret_line();
        ASSERT_GT(top, 100);
        ASSERT_EQ(caret, 199);
        editor_show_file(file_of(c.view, c.other_path));
        EXPECT_EQ(top_line(), 0) << "the other file opens at its own top";
        editor_show_file(file_of(c.view, c.first_path));
        EXPECT_EQ(top_line(), top);
        EXPECT_EQ(caret_line(), caret);

        for (int round = 0; round < 2; ++round) {  // closed twice: the place outlives both
            SCOPED_TRACE(round);
            editor_cancel();
            editor_open(c.view);
            editor_show_file(file_of(c.view, c.first_path));
            EXPECT_EQ(top_line(), top);
            EXPECT_EQ(caret_line(), caret);
        }
        editor_show_file(file_of(c.view, c.other_path));
        EXPECT_EQ(top_line(), 0);
        editor_cancel();

        // The same file read again keeps the place.
        if (c.view == kEditorAliases)
            ASSERT_TRUE(alias_file_load(c.first_path));
        else
            ASSERT_TRUE(remote_file_load(c.first_path, kRemoteScript, 0, nullptr));
        editor_open(c.view);
        editor_show_file(file_of(c.view, c.first_path));
        EXPECT_EQ(top_line(), top);
        EXPECT_EQ(caret_line(), caret);
        editor_cancel();

        editor_option_set(kEditorSavedPlace, 0);
        editor_open(c.view);
        editor_show_file(file_of(c.view, c.first_path));
        EXPECT_EQ(top_line(), 0) << "without the option a file opens at its top";
        EXPECT_EQ(caret_line(), 0);
        editor_cancel();
    }
    editor_option_set(kEditorSavedPlace, 1);
}

// What a menu item shows: "&&" is one "&", a lone "&" marks the key letter.
static QString shown_caption(const QAction* a)
{
    QString out;
    const QString t = a->text();
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size())
            ++i;
        out += t[i];
    }
    return out;
}

static std::vector<std::string> shown_items(const QMenu* m)
{
    std::vector<std::string> out;
    for (QAction* a : m->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu())
            for (const std::string& s : shown_items(a->menu()))
                out.push_back(s);
        else
            out.push_back(shown_caption(a).toStdString());
    }
    return out;
}

// File names and alias names are shown as they are written, "&" included:
// the files menu numbers them and the alias index lists them, and an item
// chosen by what it shows leads to its file or line.
TEST_F(EditorMenus, NamesWithAnAmpersandShowWhole)
{
    AliasFile* first = load_aliases("a&b şık.ini", {"/tuz&biber echo 1", "/düz echo 2"});
    AliasFile* second = load_aliases("R&D.ini", {"/x echo 3"});
    ASSERT_TRUE(first && second);
    editor_open(kEditorAliases);
    ASSERT_EQ(editor_file_path(editor_shown_file()), first->path);

    struct Case {
        const char* menu;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"EditorFiles", {"1 a&b şık.ini", "2 R&D.ini", "Diğer Dosyalar..."}},
        {"EditorAliasIndex", {"düz", "tuz&biber"}},
    };
    for (const Case& c : cases) {
        QMenu* m = open_menu(c.menu);
        ASSERT_TRUE(m) << c.menu;
        EXPECT_EQ(shown_items(m), c.shown) << c.menu;
        m->close();
    }

    // Chosen by what they show.
    QMenu* index = open_menu("EditorAliasIndex");
    QAction* alias = nullptr;
    for (QAction* sub : index->actions())
        if (sub->menu())
            for (QAction* a : sub->menu()->actions())
                if (shown_caption(a) == "tuz&biber")
                    alias = a;
    ASSERT_TRUE(alias);
    alias->trigger();
    index->close();
    QApplication::processEvents();
    EXPECT_EQ(caret_line(), 0);

    QMenu* files = open_menu("EditorFiles");
    QAction* other = nullptr;
    for (QAction* a : files->actions())
        if (shown_caption(a) == "2 R&D.ini")
            other = a;
    ASSERT_TRUE(other);
    other->trigger();
    files->close();
    test_drain_events();
    EXPECT_EQ(editor_file_path(editor_shown_file()), second->path);
    editor_cancel();
}
