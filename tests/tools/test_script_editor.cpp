// The script editor and its find and replace, through the real widgets.
#define KEST_TEST_WIDGETS
#include "tools/script_editor.h"

#include "app/dispatch.h"
#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/frame_proc.h"
#include "app/startup.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/string_list.h"
#include "app/dialog_opener.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "script/file_watcher.h"
#include "script/stores/alias_files.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "program/subsystems.h"
#include "support/window_fixture.h"
#include "support/time_limit.h"
#include "tools/script_editor_find.h"
#include "tools/script_editor_options.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

std::vector<std::string> g_messages;

struct EditorFixture : ::testing::Test {
    TempSettingsDir settings{"kest_editor"};
    void (*saved_message)(const std::string&, const std::string&) = message_dialog_hook;

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_app();
        alias_files_free();
        remote_files_free_all();
        opt_set(OPT_ALIAS_FILE_INDEX, 0);
        script_editor_install();
        editor_option_set(kEditorAskSave, 0);
        // A test that turns on the search for the selected word leaves it on.
        editor_option_set(kEditorSearchSelection, 0);
        editor_find_state = EditorFindState{};
        g_messages.clear();
        message_dialog_hook = [](const std::string&, const std::string& text) { g_messages.push_back(text); };
    }
    void TearDown() override
    {
        script_editor_uninstall();
        test_drain_events();
        alias_files_free();
        remote_files_free_all();
        message_dialog_hook = saved_message;
    }
    AliasFile* load_aliases(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string t = "[aliases]\n";
        for (std::size_t i = 0; i < lines.size(); ++i)
            t += "n" + std::to_string(i) + "=" + lines[i] + "\n";
        spit(settings.path() + name, t);
        return alias_file_load(settings.path() + name);
    }
    // The open editor's view tabs.
    static QTabBar* tabs() { return editor_window()->findChild<QTabBar*>("EditorTabs"); }
    static std::string text() { return editor_edit()->toPlainText().toStdString(); }
    static void type(const QString& keys) { QTest::keyClicks(editor_edit(), keys); }
    static void caret_to(int position)
    {
        QTextCursor c = editor_edit()->textCursor();
        c.setPosition(position);
        editor_edit()->setTextCursor(c);
    }
};

// n times the two-byte letter "ş".
std::string tr(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "ş";
    return s;
}

TEST(EditorText, LinesOfText)
{
    struct Case {
        std::string text;
        bool popup;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\rc\nd", false, {"a", "b", "c", "d"}},
        {"a\n\n\n", false, {"a"}},
        {"\n\na", false, {"", "", "a"}},
        {"", false, {}},
        {"x\n   \ny", false, {"x", "   ", "y"}},
        {"x\n   \ny", true, {"x", "", "y"}},
        {"   ", true, {}},
        {std::string(4150, 'a'), false, {std::string(4150, 'a')}},
        {std::string(4151, 'a'), false, {std::string(4150, 'a'), "a"}},
        {"a\r\n\r\nb", false, {"a", "", "b"}},
        // A long Turkish line parts between letters, never inside one.
        {"a" + tr(2075), false, {"a" + tr(2074), tr(1)}},
        {tr(2075), false, {tr(2075)}},
        {tr(2076) + "\n" + tr(2), false, {tr(2075), tr(1), tr(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(editor_lines_of_text(c.text, c.popup), c.lines);
    }
}

TEST(EditorText, TextOfLinesStopsAtTheLimit)
{
    StringNode* lines = nullptr;
    for (const char* t : {"one", "tw\fo\r", "three"})
        lines = strlist_append(lines, t, 0);
    EditorText all = editor_text_of_lines(lines);
    EXPECT_EQ(all.text, "one\ntwo\nthree");
    EXPECT_FALSE(all.partial());
    // Exactly full, and one character short.
    EditorText exact = editor_text_of_lines(lines, all.text.size());
    EXPECT_FALSE(exact.partial());
    EditorText short_one = editor_text_of_lines(lines, all.text.size() - 1);
    EXPECT_TRUE(short_one.partial());
    EXPECT_EQ(short_one.text, "one\ntwo");
    EXPECT_EQ(short_one.lines_loaded, 2);
    EXPECT_EQ(short_one.lines_total, 3);
    strlist_free(&lines);
}

TEST(EditorKeys, HomeAndEnterColumns)
{
    struct Home {
        const char* line;
        int column;
        int to;
    } homes[] = {
        {"    text", 0, 4}, {"    text", 6, 4}, {"    text", 8, 4}, {"    text", 4, 0},
        {"    text", 2, 0}, {"text", 0, 0},     {"text", 3, 0},     {"", 0, 0}, {"   ", 1, 0},
    };
    for (const Home& h : homes) {
        SCOPED_TRACE(std::string(h.line) + " @" + std::to_string(h.column));
        EXPECT_EQ(editor_home_column(h.line, h.column), h.to);
    }
    EXPECT_EQ(editor_enter_indent("  x", 3), "  ");
    EXPECT_EQ(editor_enter_indent("  x", 2), "  ");
    EXPECT_EQ(editor_enter_indent("  x", 1), "");
    EXPECT_EQ(editor_enter_indent("x", 1), "");
}

TEST_F(EditorFixture, OpensAtAView)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    struct Case {
        int asked;
        int shown;
    } cases[] = {{7, kEditorAliases}, {-1, kEditorAliases}, {2, kEditorScripts}, {4, kEditorVariables}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        editor_open(c.asked);
        EXPECT_EQ(editor_view(), c.shown);
        EXPECT_EQ(tabs()->currentIndex(), c.shown);
    }
    EXPECT_EQ(script_editor_shows_variables(), 0);
    editor_open(kEditorVariables);
    EXPECT_EQ(script_editor_shows_variables(), 1);
    // The editor's own icon, not the program's.
    ASSERT_TRUE(editor_window());
    ASSERT_FALSE(img_load_icon(std::string(), 2, 1).isNull());
    EXPECT_EQ(editor_window()->windowIcon().cacheKey(), img_load_icon(std::string(), 2, 1).cacheKey());
    editor_cancel();
    EXPECT_EQ(editor_window(), nullptr);
    EXPECT_EQ(script_editor_shows_variables(), 0);
}

TEST_F(EditorFixture, MenuCommandsOpenTheirViews)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    const std::pair<int, int> cases[] = {{200, 0}, {201, 0}, {202, 1}, {203, 2}};
    for (auto [id, view] : cases) {
        SCOPED_TRACE(id);
        ASSERT_NE(frame_menu_command(id), nullptr);
        frame_menu_command(id)(id, 0);
        EXPECT_EQ(editor_view(), view);
    }
}

TEST_F(EditorFixture, WithoutAFileTheStatusSaysSo)
{
    editor_open(kEditorScripts);
    EXPECT_EQ(editor_status_path(), script_text(4925));
    EXPECT_TRUE(editor_window()->windowTitle().endsWith(QString::fromStdString(script_text(4917))));
    EXPECT_TRUE(editor_edit()->isReadOnly());
}

TEST_F(EditorFixture, TypedAliasTakesEffectAndOkSavesIt)
{
    AliasFile* f = load_aliases("aliases.ini", {"/hi echo hi"});
    ASSERT_NE(f, nullptr);
    editor_open(kEditorAliases);
    EXPECT_EQ(text(), "/hi echo hi");
    EXPECT_EQ(editor_status_path(), script_text(4924, f->path));
    caret_to(static_cast<int>(text().size()));
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    type("/bye echo bye");
    EXPECT_EQ(alias_store_find("bye", nullptr, nullptr), nullptr) << "not before the text is stored";
    tabs()->setCurrentIndex(kEditorPopups);  // switching stores the text
    EXPECT_NE(alias_store_find("bye", nullptr, nullptr), nullptr);
    EXPECT_EQ(slurp(settings.path() + "aliases.ini").find("bye"), std::string::npos) << "saved only by OK";
    tabs()->setCurrentIndex(kEditorAliases);
    EXPECT_EQ(text(), "/hi echo hi\n/bye echo bye");
    QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorOk"), Qt::LeftButton);
    EXPECT_EQ(editor_window(), nullptr);
    EXPECT_NE(slurp(settings.path() + "aliases.ini").find("bye echo bye"), std::string::npos);
}

// The frame's close: a close the user asks for waits while the editor is
// open (the editor closes as by Cancel); a forced close and the shutdown
// keep the typed text (as by OK). With the editor closed nothing waits.
// The frame's close closes the editor first, as its Cancel does: the frame
// waits only while the editor stays open (cancel to the question about its
// changes), and goes on closing once the editor has closed, with or without
// its changes. A forced close and the shutdown's save take the changes.
TEST_F(EditorFixture, TheFramesCloseWaitsForTheEditorOrTakesItsChanges)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    const std::string file = settings.path() + "aliases.ini";
    auto open_and_type = [](const char* line) {
        editor_open(kEditorAliases);
        caret_to(static_cast<int>(text().size()));
        QTest::keyClick(editor_edit(), Qt::Key_Return);
        type(line);
    };
    const struct Case {
        const char* line;
        const char* answer;  // the button to the question; null: no question
        std::function<bool()> close;
        bool held;
        bool kept;
    } cases[] = {
        {"/plain echo p", nullptr, [] { return frame_close_asked.any(false); }, false, false},
        {"/stays echo c", "cancel", [] { return frame_close_asked.any(false); }, true, false},
        {"/dropped echo n", "no", [] { return frame_close_asked.any(false); }, false, false},
        {"/taken echo y", "yes", [] { return frame_close_asked.any(false); }, false, true},
        {"/forced echo f", nullptr, [] { return frame_close_asked.fire(true); }, false, true},
        {"/saved echo s", nullptr,
         [] { shutdown_save.fire_range(kSaveScriptEditor, kSaveScriptEditor + 1); return false; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        editor_option_set(kEditorAskSave, c.answer ? 1 : 0);
        open_and_type(c.line);
        ASSERT_NE(editor_window(), nullptr);
        bool asked = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || asked)
                return;
            asked = true;
            auto* b = d->findChild<QAbstractButton*>(c.answer ? c.answer : "cancel");
            ASSERT_TRUE(b);
            b->click();
        });
        poll.start();
        EXPECT_EQ(c.close(), c.held);
        poll.stop();
        EXPECT_EQ(asked, c.answer != nullptr);
        EXPECT_EQ(editor_window() != nullptr, c.held) << "the frame waits exactly while the editor is open";
        EXPECT_EQ(slurp(file).find(c.line + 1) != std::string::npos, c.kept) << slurp(file);
        if (editor_window()) {
            editor_option_set(kEditorAskSave, 0);
            editor_cancel();
        }
        // Closed, the editor holds nothing and keeps nothing.
        EXPECT_FALSE(frame_close_asked.any(false));
        EXPECT_FALSE(frame_close_asked.fire(true));
        EXPECT_EQ(editor_window(), nullptr);
    }
    editor_option_set(kEditorAskSave, 0);
}

TEST_F(EditorFixture, OnlyTheEditorsWindowStandsApartFromTheApplication)
{
    EXPECT_FALSE(frame_window_apart.any(nullptr));
    QWidget other;
    EXPECT_FALSE(frame_window_apart.any(&other));
    editor_open(kEditorAliases);
    EXPECT_TRUE(frame_window_apart.any(editor_window()));
    EXPECT_FALSE(frame_window_apart.any(&other));
    editor_cancel();
    EXPECT_FALSE(frame_window_apart.any(&other));
    script_editor_uninstall();  // an uninstalled editor is no longer asked
    editor_open(kEditorAliases);
    EXPECT_FALSE(frame_window_apart.any(editor_window()));
    EXPECT_FALSE(frame_close_asked.any(false));
    editor_cancel();
}

// The status line's path is shortened in its middle when it does not fit,
// so that the file's name stays in sight; the tip holds it whole. A path
// that fits shows whole, and a wider window shows more of a long one.
TEST_F(EditorFixture, ALongPathKeepsTheFilesNameInSight)
{
    const std::string folder = settings.path() + std::string("çok uzun bir klasör adı/") + std::string(60, 'k') + "/";
    std::filesystem::create_directories(folder);
    const std::string name = "betiğim şık.ini";
    spit(folder + name, "[aliases]\nn0=/hi echo hi\n");
    ASSERT_TRUE(alias_file_load(folder + name));
    editor_open(kEditorAliases);
    auto* label = editor_window()->findChild<QLabel*>("EditorPath");
    ASSERT_TRUE(label);
    const QString full = QString::fromStdString("Dosya: " + folder + name);
    int narrow_size = 0;
    for (int width : {600, 2600, 600}) {
        SCOPED_TRACE(width);
        editor_window()->resize(width, 300);
        test_drain_events();
        const QString shown = label->text();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width()) << "it fits";
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(name))) << "the name stays: " << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("Dosya: "));
        if (width > 600) {
            EXPECT_EQ(shown, full) << "a path that fits shows whole";
            EXPECT_TRUE(label->toolTip().isEmpty());
            EXPECT_GT(shown.size(), narrow_size) << "a wider window shows more";
        } else {
            EXPECT_NE(shown, full);
            EXPECT_EQ(label->toolTip(), full);
            narrow_size = static_cast<int>(shown.size());
        }
    }
    EXPECT_GT(narrow_size, 0) << "the narrow window shortened the path";
    editor_cancel();
}

TEST_F(EditorFixture, CancelReadsTheFileBack)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    editor_open(kEditorAliases);
    editor_edit()->selectAll();
    type("/gone echo gone");
    tabs()->setCurrentIndex(kEditorScripts);
    ASSERT_NE(alias_store_find("gone", nullptr, nullptr), nullptr);
    QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
    EXPECT_EQ(editor_window(), nullptr);
    EXPECT_EQ(alias_store_find("gone", nullptr, nullptr), nullptr);
    EXPECT_NE(alias_store_find("hi", nullptr, nullptr), nullptr);
    EXPECT_EQ(slurp(settings.path() + "aliases.ini").find("gone"), std::string::npos);
}

TEST_F(EditorFixture, APartlyLoadedFileIsReadOnlyAndNeverSavedShort)
{
    std::vector<std::string> lines;
    const std::string line(1000, 'x');
    for (int i = 0; i < 600; ++i)  // 600,000 characters and more
        lines.push_back("/a" + std::to_string(i) + " " + line);
    load_aliases("big.ini", lines);
    const std::string before = slurp(settings.path() + "big.ini");
    // The warning comes once the editor's window is up: made before it, it
    // stood behind it where nobody saw it.
    static bool window_up;
    window_up = false;
    message_dialog_hook = [](const std::string&, const std::string& text) {
        window_up = editor_window() && editor_window()->isVisible() && editor_window()->isActiveWindow();
        g_messages.push_back(text);
    };
    editor_open(kEditorAliases);
    EXPECT_TRUE(editor_edit()->isReadOnly());
    EXPECT_LE(text().size(), kEditorTextLimit);
    test_drain_events();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("big.ini"), std::string::npos);
    EXPECT_TRUE(window_up);
    type("more");
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    // Nor do the edit menu's items change the part shown.
    const std::string shown = text();
    QApplication::clipboard()->setText("yapıştırılan");
    QMenu* edit_menu = nullptr;
    for (QAction* top : editor_window()->findChild<QMenuBar*>()->actions())
        if (top->text() == "Dü&zen")
            edit_menu = top->menu();
    ASSERT_TRUE(edit_menu);
    for (const char* item : {"&Sil", "&Kes", "Ya&pıştır", "&Geri Al", "&Sil"}) {
        editor_edit()->selectAll();
        bool found = false;
        for (QAction* a : edit_menu->actions())
            if (a->text() == QString::fromUtf8(item)) {
                a->trigger();
                found = true;
            }
        EXPECT_TRUE(found) << item;
        EXPECT_TRUE(text() == shown) << item;
    }
    editor_ok();
    EXPECT_EQ(slurp(settings.path() + "big.ini"), before);
    // The whole file is still loaded.
    EXPECT_NE(alias_store_find("a599", nullptr, nullptr), nullptr);
}

// An edit and OK write back every other line byte for byte: a non-breaking
// space stays one, and a file in a one-byte code page (or with a byte no
// UTF-8 reader takes) keeps its bytes instead of turning them into marks.
TEST_F(EditorFixture, EditingKeepsTheBytesOfTheOtherLines)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        {"non-breaking space", {"/a echo a\xC2\xA0" "b", "/b echo \xC2\xA0"}},
        {"one-byte code page", {"/c echo \xE7\xFE\xFD", "/d echo \xFF"}},
        {"UTF-8 and code page lines", {"/e echo \xC3\xA7", "/f echo \xE7"}},
        {"a cut sequence", {"/g echo \xC3", "/h echo \xC3\xA7"}},
        {"an overlong form", {"/i echo \xC0\xAF"}},
        {"plain", {"/j echo j"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_aliases("aliases.ini", c.lines);
        editor_open(kEditorAliases);
        caret_to(editor_edit()->document()->characterCount() - 1);
        QTest::keyClick(editor_edit(), Qt::Key_Return);
        type("/z echo z");
        editor_ok();
        ASSERT_EQ(editor_window(), nullptr);
        std::string expected = "[aliases]\n";
        std::size_t n = 0;
        for (; n < c.lines.size(); ++n)
            expected += "n" + std::to_string(n) + "=" + c.lines[n] + "\n";
        expected += "n" + std::to_string(n) + "=/z echo z\n";
        EXPECT_EQ(slurp(settings.path() + "aliases.ini"), expected);
        alias_files_free();
    }
}

// Opened again after the save above, the code-page file shows the same text
// and a character typed beyond the byte range is written as UTF-8 beside the
// kept bytes.
TEST_F(EditorFixture, ACodePageFileTakesATypedCharacterBesideItsBytes)
{
    load_aliases("aliases.ini", {"/c echo \xE7"});
    editor_open(kEditorAliases);
    EXPECT_EQ(editor_edit()->toPlainText(), QString::fromUtf8("/c echo \xC3\xA7"));
    caret_to(editor_edit()->document()->characterCount() - 1);
    editor_edit()->insertPlainText(QString::fromUtf8(" \xC5\x9F"));
    editor_ok();
    EXPECT_EQ(slurp(settings.path() + "aliases.ini"), "[aliases]\nn0=/c echo \xE7 \xC5\x9F\n");
}

TEST_F(EditorFixture, SwitchingBackRestoresTheCaret)
{
    load_aliases("aliases.ini", {"/one echo 1", "/two echo 2", "/three echo 3"});
    editor_open(kEditorAliases);
    caret_to(15);
    tabs()->setCurrentIndex(kEditorPopups);
    tabs()->setCurrentIndex(kEditorAliases);
    EXPECT_EQ(editor_edit()->textCursor().position(), 15);
    // Twice, and by the view menu's keys as well.
    editor_open(kEditorScripts);
    editor_open(kEditorAliases);
    EXPECT_EQ(editor_edit()->textCursor().position(), 15);
}

TEST_F(EditorFixture, EnterKeepsTheIndentAndHomeGoesToTheText)
{
    load_aliases("aliases.ini", {"/x {", "echo a", "}"});
    editor_open(kEditorAliases);
    ASSERT_EQ(text(), "/x {\n  echo a\n}");  // the store indents blocks
    caret_to(static_cast<int>(std::string("/x {\n  echo a").size()));
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    type("echo b");
    EXPECT_EQ(text(), "/x {\n  echo a\n  echo b\n}");
    QTest::keyClick(editor_edit(), Qt::Key_Home);
    EXPECT_EQ(editor_edit()->textCursor().positionInBlock(), 2);
    QTest::keyClick(editor_edit(), Qt::Key_Home);
    EXPECT_EQ(editor_edit()->textCursor().positionInBlock(), 0);
    QTest::keyClick(editor_edit(), Qt::Key_Home);
    EXPECT_EQ(editor_edit()->textCursor().positionInBlock(), 2);
    // Within the leading spaces: the new line takes none of them.
    QTest::keyClick(editor_edit(), Qt::Key_Left);
    QTest::keyClick(editor_edit(), Qt::Key_Return);
    EXPECT_EQ(text(), "/x {\n  echo a\n \n echo b\n}");
}

// Answers the modal dialogs in turn: each entry clicks a control id.
void answer_dialogs(std::vector<int> clicks, std::vector<std::string>* seen = nullptr)
{
    auto queue = std::make_shared<std::vector<int>>(std::move(clicks));
    // The waiting timers hold the step; the step holds itself only weakly.
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = step;
    *step = [queue, weak, seen] {
        auto self = weak.lock();
        if (queue->empty())
            return;
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (seen)
                seen->push_back(dlg_text(d, 101));
            const int id = queue->front();
            queue->erase(queue->begin());
            if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, id)))
                b->click();
        }
        QTimer::singleShot(10, [self] { (*self)(); });
    };
    QTimer::singleShot(10, [step] { (*step)(); });
}

// A file shown in part is read-only: a replace asks nothing about its
// places and changes nothing there; through every file of the view the
// replace goes on in the files it can change.
TEST_F(EditorFixture, ReplaceAsksNothingInAFileShownInPart)
{
    std::vector<std::string> lines;
    const std::string line(1000, 'x');
    for (int i = 0; i < 600; ++i)  // 600,000 characters and more
        lines.push_back("/a" + std::to_string(i) + " " + line);
    load_aliases("big.ini", lines);
    load_aliases("small.ini", {"/s echo xx"});
    const std::string big_before = slurp(settings.path() + "big.ini");
    editor_open(kEditorAliases);
    const std::vector<EditorFile> files = editor_view_files(kEditorAliases);
    ASSERT_EQ(files.size(), 2u);
    editor_show_file(files[0]);
    ASSERT_TRUE(editor_edit()->isReadOnly());
    const std::string shown = text();
    // A poller of this test only, stopped before it ends: it answers yes,
    // or cancel to a question about the read-only file, which ends the run.
    int asked = 0;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        ++asked;
        if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, editor_edit()->isReadOnly() ? 2 : 6)))
            b->click();
    });
    answer.start();
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        editor_show_file(files[0]);
        caret_to(0);
        asked = 0;
        editor_find_state = {"xx", "yy", 1, all, 1};
        EXPECT_EQ(editor_search(), all) << "the small file's one place";
        EXPECT_EQ(asked, all) << "asked about the small file's place only";
        if (!all)
            EXPECT_TRUE(text() == shown);
    }
    answer.stop();
    editor_ok();
    EXPECT_TRUE(slurp(settings.path() + "big.ini") == big_before);
    EXPECT_NE(slurp(settings.path() + "small.ini").find("/s echo yy"), std::string::npos);
}

TEST_F(EditorFixture, ReplaceAllWithNothingFindsAdjacentMatches)
{
    load_aliases("aliases.ini", {"/x echo abab ab", "/y echo AB"});
    editor_open(kEditorAliases);
    caret_to(0);
    editor_find_state.find = "ab";
    editor_find_state.replace = "";
    editor_find_state.confirm = 0;
    editor_find_state.replace_mode = 1;
    EXPECT_EQ(editor_search(), 4);
    EXPECT_EQ(text(), "/x echo  \n/y echo ");
    // Once more: nothing left.
    caret_to(0);
    EXPECT_EQ(editor_search(), 0);
}

TEST_F(EditorFixture, ReplaceWithAGrowingTextDoesNotLoop)
{
    load_aliases("aliases.ini", {"/x echo a a"});
    editor_open(kEditorAliases);
    caret_to(0);
    editor_find_state = {"a", "aa", 0, 0, 1};
    {
        // A replace that found its own replacement again would never end.
        TimeLimit limit(60, "replacing a with aa");
        EXPECT_EQ(editor_search(), 2);
    }
    EXPECT_EQ(text(), "/x echo aa aa");
}

// A replace-all over a file near the editor's limit with a place at nearly
// every character ends, replaces each place once and leaves the lines as
// they were otherwise; a second run finds nothing.
TEST_F(EditorFixture, ReplaceAllOverALargeFileReplacesEveryPlaceOnce)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3500; ++i)
        lines.push_back("/a" + std::to_string(i) + " " + std::string(120, 'x'));
    load_aliases("big.ini", lines);
    editor_open(kEditorAliases);
    ASSERT_FALSE(editor_edit()->isReadOnly());
    caret_to(0);
    editor_find_state = {"x", "yX", 0, 0, 1};
    {
        TimeLimit limit(120, "replacing every x of a large file");
        EXPECT_EQ(editor_search(), 3500 * 120);
    }
    const QString shown = editor_edit()->toPlainText();
    EXPECT_EQ(shown.count(u'\n'), 3499);
    EXPECT_EQ(shown.section(u'\n', 3499, 3499).toStdString(), "/a3499 " + [] {
        std::string r;
        for (int i = 0; i < 120; ++i)
            r += "yX";
        return r;
    }());
    editor_find_state = {"x", "yX", 0, 0, 1};
    caret_to(0);
    EXPECT_EQ(editor_search(), 3500 * 120) << "the replacement holds the text: found again from the start";
    editor_find_state = {"q", "", 0, 0, 1};
    caret_to(0);
    EXPECT_EQ(editor_search(), 0);
}

TEST_F(EditorFixture, AllAtTheFirstPlaceAnswersThisRunOnly)
{
    load_aliases("aliases.ini", {"/x echo one one one"});
    editor_open(kEditorAliases);
    caret_to(0);
    editor_find_state = {"one", "two", 1, 0, 1};
    std::vector<std::string> asked;
    answer_dialogs({1}, &asked);  // "all"
    EXPECT_EQ(editor_search(), 3);
    EXPECT_EQ(text(), "/x echo two two two");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(editor_find_state.confirm, 1) << "the next run asks again";
    // The next run: no at the first place, cancel at the second.
    editor_find_state.find = "two";
    editor_find_state.replace = "three";
    caret_to(0);
    asked.clear();
    answer_dialogs({7, 2}, &asked);
    EXPECT_EQ(editor_search(), 0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(text(), "/x echo two two two");
}

// A file read again while a replace waits for its answer (the change
// watcher's question answered meanwhile, a script's /reload) ends the run:
// the places found belong to the text that was shown, so nothing is put
// into the new one. Read again before the first answer, and after one place
// was already replaced (the typed text then stays the shown one).
TEST_F(EditorFixture, AFileReadAgainWhileAReplaceAsksEndsTheRun)
{
    for (int replaced_first : {0, 1}) {
        SCOPED_TRACE(replaced_first);
        load_aliases("aliases.ini", {"/x echo ab ab ab"});
        editor_open(kEditorAliases);
        caret_to(0);
        editor_find_state = {"ab", "XY", 1, 0, 1};
        struct Answering {
            std::string path;
            int read_again_at = 0;  // the question at which the file is read again
            int asked = 0;
            bool stop = false;
        };
        auto state = std::make_shared<Answering>();
        state->path = settings.path() + "aliases.ini";
        state->read_again_at = 1 + replaced_first;
        // Every question is answered yes until the test ends.
        auto step = std::make_shared<std::function<void()>>();
        std::weak_ptr<std::function<void()>> weak = step;
        *step = [state, weak] {
            auto self = weak.lock();
            if (state->stop)
                return;
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (++state->asked == state->read_again_at) {
                    // Changed on disk and read again, as /reload -a does.
                    spit(state->path, "[aliases]\nn0=/y echo cd ab\n");
                    alias_file_load(state->path);
                    script_files_changed.fire(kStoreAliasFiles);
                }
                if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, 6)))
                    b->click();
            }
            QTimer::singleShot(10, [self] { (*self)(); });
        };
        QTimer::singleShot(10, [step] { (*step)(); });
        {
            TimeLimit limit(60, "a replace over a file read again");
            EXPECT_EQ(editor_search(), replaced_first);
        }
        state->stop = true;
        EXPECT_EQ(state->asked, 1 + replaced_first) << "no question after the file was read again";
        EXPECT_EQ(text(), replaced_first ? "/x echo XY ab ab" : "/y echo cd ab");
        test_drain_events();
        editor_cancel();
    }
}

// A place answered with no is passed by the found text, not by the
// replacement: the next place is asked about even when it follows closely.
TEST_F(EditorFixture, NoPassesTheFoundTextOnly)
{
    load_aliases("aliases.ini", {"/x echo ab ab ab"});
    editor_open(kEditorAliases);
    caret_to(0);
    editor_find_state = {"ab", "longer", 1, 0, 1};
    std::vector<std::string> asked;
    answer_dialogs({7, 6, 7}, &asked);
    EXPECT_EQ(editor_search(), 1);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(text(), "/x echo ab longer ab");
}

// An empty replacement is the replacement the dialog shows next time, not
// the older one behind it in the history.
TEST_F(EditorFixture, AnEmptyReplacementStaysTheCurrentOne)
{
    load_aliases("aliases.ini", {"/x echo ab"});
    ini_write("findtext", "n0", "ab", main_ini_path);
    ini_write("findtext", "n10", "older", main_ini_path);
    editor_open(kEditorAliases);
    std::string shown;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTimer::singleShot(10, [&shown, round] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            auto* repl = qobject_cast<QComboBox*>(dlg_item(d, 131));
            shown = repl->currentText().toStdString();
            if (round == 0)
                repl->setEditText("");
            qobject_cast<QAbstractButton*>(dlg_item(d, 1))->click();
        });
        editor_find_open();
        EXPECT_EQ(shown, round == 0 ? "older" : "");
    }
    std::string kept;
    ini_read("findtext", "n11", "", kept, 306, main_ini_path);
    EXPECT_EQ(kept, "older") << "the older replacement stays in the history";
}

// Find and replacement texts with a blank at an end show as typed when the
// dialog opens again (the settings file keeps no blanks at the ends of a
// value), so that the next search does not take the "set" of "reset" for
// " set".
TEST_F(EditorFixture, BlanksAtTheEndsOfTheTextsStayForTheNextSearch)
{
    load_aliases("aliases.ini", {"/a set reset", "/b set reset"});
    editor_open(kEditorAliases);
    std::string shown_find, shown_repl;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        caret_to(0);
        QTimer::singleShot(10, [&, round] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            auto* finds = qobject_cast<QComboBox*>(dlg_item(d, 130));
            auto* repls = qobject_cast<QComboBox*>(dlg_item(d, 131));
            shown_find = finds->currentText().toStdString();
            shown_repl = repls->currentText().toStdString();
            if (round == 0) {
                finds->setEditText(" set");
                repls->setEditText(" koy ");
            }
            qobject_cast<QAbstractButton*>(dlg_item(d, round == 0 ? 134 : 133))->click();
        });
        editor_find_open();
        if (round == 0) {
            EXPECT_EQ(text(), "/a koy  reset\n/b koy  reset");
            continue;
        }
        EXPECT_EQ(shown_find, " set");
        EXPECT_EQ(shown_repl, " koy ");
        EXPECT_FALSE(editor_edit()->textCursor().hasSelection()) << "no \"set\" in \"reset\"";
        EXPECT_EQ(text(), "/a koy  reset\n/b koy  reset");
    }
}

TEST_F(EditorFixture, FindStopsAtTheFirstHitAndGoesOnFromIt)
{
    load_aliases("aliases.ini", {"/x echo Needle", "/y echo needle"});
    editor_open(kEditorAliases);
    caret_to(0);
    editor_find_state = {"needle", "", 0, 0, 0};
    EXPECT_EQ(editor_search(), 1);
    EXPECT_EQ(editor_edit()->textCursor().selectionStart(), 8);
    EXPECT_EQ(editor_search(), 1);
    EXPECT_EQ(editor_edit()->textCursor().blockNumber(), 1);
    EXPECT_EQ(editor_search(), 0);
}

// Case is ignored for Turkish letters too: the capitals "İ" and "I" find
// "i" and "ı" and back, "Ş" finds "ş"; a letter is never taken for another
// ("ş" is not "s"). Find marks the place in the text as written; replace
// and the walk through every file of the view find the same places.
TEST_F(EditorFixture, FindIgnoresTheCaseOfTurkishLetters)
{
    struct Case {
        const char* find;
        int at;  // where the first place starts in the line (-1: none)
        const char* found;
    } cases[] = {
        {"izmir", 19, "İzmir"},  {"İZMİR", 19, "İzmir"}, {"ILIK", 8, "ılık"},  {"ılık", 8, "ılık"},
        {"ŞÖĞÜÇ", 25, "şöğüç"},  {"IĞDIR", 13, "ığdır"}, {"zmır", 20, "zmir"}, {"sogu", -1, ""},
        {"İzmir ş", 19, "İzmir ş"},
    };
    load_aliases("aliases.ini", {"/x echo ılık ığdır İzmir şöğüç"});
    editor_open(kEditorAliases);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        for (int round = 0; round < 2; ++round) {  // found again from the start
            caret_to(0);
            editor_find_state = {c.find, "", 0, 0, 0};
            EXPECT_EQ(editor_search(), c.at < 0 ? 0 : 1);
            const QTextCursor cur = editor_edit()->textCursor();
            EXPECT_EQ(cur.hasSelection() ? cur.selectionStart() : -1, c.at);
            EXPECT_EQ(cur.selectedText().toStdString(), c.found);
        }
    }
    caret_to(0);
    editor_find_state = {"I", "_", 0, 0, 1};
    EXPECT_EQ(editor_search(), 6) << "every i and ı, small or capital";
    EXPECT_EQ(text(), "/x echo _l_k _ğd_r _zm_r şöğüç");
    EXPECT_TRUE(editor_edit()->document()->isModified());

    // In every file of the view: the second file holds the only place.
    load_aliases("other.ini", {"/y echo IŞIK"});
    editor_store_shown();
    editor_find_state = {"ışık", "", 0, 1, 0};
    caret_to(0);
    EXPECT_EQ(editor_search(), 1);
    EXPECT_EQ(editor_file_path(editor_shown_file()), settings.path() + "other.ini");
    EXPECT_EQ(editor_edit()->textCursor().selectedText().toStdString(), "IŞIK");
}

// A find or replacement text longer than its 256 bytes is cut between
// letters: the rest is still the text typed, the search finds it and the
// history keeps it as typed.
TEST_F(EditorFixture, ALongTurkishFindTextIsCutBetweenLetters)
{
    load_aliases("aliases.ini", {"/x echo a" + tr(200)});
    editor_open(kEditorAliases);
    caret_to(0);
    QTimer::singleShot(10, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        qobject_cast<QComboBox*>(dlg_item(d, 130))->setEditText(QString::fromStdString("a" + tr(200)));
        qobject_cast<QComboBox*>(dlg_item(d, 131))->setEditText(QString::fromStdString("b" + tr(200)));
        qobject_cast<QAbstractButton*>(dlg_item(d, 133))->click();
    });
    editor_find_open();
    EXPECT_EQ(editor_find_state.find, "a" + tr(127));
    EXPECT_EQ(editor_find_state.replace, "b" + tr(127));
    EXPECT_EQ(editor_edit()->textCursor().selectedText().toStdString(), "a" + tr(127));
    std::string n0, n10;
    ini_read("findtext", "n0", "", n0, 306, main_ini_path);
    ini_read("findtext", "n10", "", n10, 306, main_ini_path);
    EXPECT_EQ(n0, "a" + tr(127));
    EXPECT_EQ(n10, "b" + tr(127));
}

TEST_F(EditorFixture, FindNextWithoutHistoryOpensTheDialogAndKeepsTheHistory)
{
    load_aliases("aliases.ini", {"/x echo Word word"});
    editor_option_set(kEditorSearchSelection, 1);
    editor_open(kEditorAliases);
    caret_to(9);  // inside "Word"
    bool opened = false;
    QTimer::singleShot(10, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        opened = true;
        auto* finds = qobject_cast<QComboBox*>(dlg_item(d, 130));
        EXPECT_EQ(finds->currentText().toStdString(), "Word") << "the word at the caret";
        qobject_cast<QAbstractButton*>(dlg_item(d, 133))->click();
    });
    editor_find_next();
    EXPECT_TRUE(opened);
    std::string n0;
    ini_read("findtext", "n0", "", n0, 306, main_ini_path);
    EXPECT_EQ(n0, "Word");
    EXPECT_EQ(editor_edit()->textCursor().selectedText().toStdString(), "word");
}

TEST_F(EditorFixture, HistoryKeepsTenWithoutCaseRepeats)
{
    load_aliases("aliases.ini", {"/x echo x"});
    for (int i = 0; i < 10; ++i)
        ini_write("findtext", ("n" + std::to_string(i)).c_str(), ("old" + std::to_string(i)).c_str(), main_ini_path);
    editor_open(kEditorAliases);
    QTimer::singleShot(10, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        qobject_cast<QComboBox*>(dlg_item(d, 130))->setEditText("OLD3");
        qobject_cast<QAbstractButton*>(dlg_item(d, 1))->click();
    });
    editor_find_open();
    std::vector<std::string> keys;
    for (int i = 0; i < 12; ++i) {
        std::string v;
        ini_read("findtext", ("n" + std::to_string(i)).c_str(), "", v, 306, main_ini_path);
        keys.push_back(v);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"OLD3", "old0", "old1", "old2", "old4", "old5", "old6", "old7",
                                              "old8", "old9", "", ""}));
}

}  // namespace

// Without the search-the-selection option the find dialog starts with the
// last find text, not the word under the caret.
TEST_F(EditorFixture, FindStartsFromTheCaretOnlyWithTheOption)
{
    load_aliases("aliases.ini", {"/x echo Word word"});
    ini_write("findtext", "n0", "older", main_ini_path);
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        editor_option_set(kEditorSearchSelection, on);
        editor_open(kEditorAliases);
        caret_to(9);
        std::string shown;
        QTimer::singleShot(10, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            shown = qobject_cast<QComboBox*>(dlg_item(d, 130))->currentText().toStdString();
            d->reject();
        });
        editor_find_open();
        EXPECT_EQ(shown, on ? "Word" : "older");
    }
    editor_option_set(kEditorSearchSelection, 0);
}

// The editor keeps its own keys while it is the active window: Alt and a
// letter show its views, Alt and a digit its files, Ctrl+Tab stays in it;
// the windows of the frame behind it do not switch.
TEST_F(EditorFixture, TheEditorKeepsItsKeysFromTheWindowsBehindIt)
{
    HookGuard hooks;  // the seams back as they were when the test ends
    window_test_reset();
    app_install_subsystems();
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    WindowRecord* a = window_test_open("#a", kWinChannel, 0, conn);
    WindowRecord* b = window_test_open("#b", kWinChannel, 0, conn);
    ASSERT_TRUE(a && b);
    dispatch_set_mdi_area(window_test_mdi());
    win_activate(b->hwnd.get(), 0);
    window_test_pump();
    dispatch_install();  // as the start-up does
    load_aliases("aliases.ini", {"/hi echo hi"});
    editor_open(0);
    QWidget* editor = editor_window();
    ASSERT_TRUE(editor);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QWidget* active_before = win_active.get();

    QTest::keyClick(editor->windowHandle(), Qt::Key_R, Qt::AltModifier);
    window_test_pump();
    EXPECT_EQ(editor_view(), 2) << "Alt+R shows the editor's scripts view";
    EXPECT_EQ(win_active.get(), active_before) << "no window of the frame comes up";
    QTest::keyClick(editor->windowHandle(), Qt::Key_1, Qt::AltModifier);
    window_test_pump();
    EXPECT_EQ(win_active.get(), active_before) << "Alt+1 stays in the editor";
    EXPECT_EQ(QApplication::activeWindow(), editor);
    QTest::keyClick(editor->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
    window_test_pump();
    EXPECT_EQ(win_active.get(), active_before);
    EXPECT_EQ(QApplication::activeWindow(), editor);

    editor_cancel();
    dispatch_uninstall();
    dispatch_set_mdi_area(nullptr);
    window_test_reset();
}

// The editor's own keys while it is active: Alt+A or Alt+D shows the
// aliases, Alt+P the popups, Alt+R the scripts, Alt+U the users and Alt+B
// the variables; Alt and a digit shows the file at that place of the files
// menu; Ctrl+H checks the brackets. Alt with any other letter types nothing.
TEST_F(EditorFixture, TheEditorsKeysShowItsViewsAndFiles)
{
    load_aliases("a.ini", {"/a echo a"});
    load_aliases("b.ini", {"/b { echo b"});
    spit(settings.path() + "s.ini", "[script]\nn0=on *:start:{ echo s }\n");
    ASSERT_TRUE(remote_file_load(settings.path() + "s.ini", 2, 9999, nullptr));
    editor_open(kEditorAliases);
    QWidget* editor = editor_window();
    ASSERT_TRUE(editor);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor_edit()->setFocus();
    auto key = [editor](Qt::Key k, Qt::KeyboardModifiers m) {
        QTest::keyClick(editor->windowHandle(), k, m);
        QApplication::processEvents();
    };
    const struct {
        Qt::Key key;
        int view;
    } views[] = {{Qt::Key_R, kEditorScripts}, {Qt::Key_U, kEditorUsers},   {Qt::Key_B, kEditorVariables},
                 {Qt::Key_P, kEditorPopups},  {Qt::Key_A, kEditorAliases}, {Qt::Key_U, kEditorUsers},
                 {Qt::Key_D, kEditorAliases}, {Qt::Key_D, kEditorAliases}};
    for (const auto& c : views) {
        key(c.key, Qt::AltModifier);
        EXPECT_EQ(editor_view(), c.view) << "Alt+" << QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(tabs()->currentIndex(), c.view);
    }
    const std::vector<EditorFile> files = editor_view_files(kEditorAliases);
    ASSERT_EQ(files.size(), 2u);
    for (int place : {2, 1, 2}) {
        key(static_cast<Qt::Key>(Qt::Key_0 + place), Qt::AltModifier);
        EXPECT_EQ(editor_shown_file(), files[place - 1]) << "Alt+" << place;
    }
    // No ninth file: the file shown stays.
    key(Qt::Key_9, Qt::AltModifier);
    EXPECT_EQ(editor_shown_file(), files[1]);
    const std::string before = text();
    for (Qt::Key k : {Qt::Key_K, Qt::Key_X, Qt::Key_Q})
        key(k, Qt::AltModifier);
    EXPECT_EQ(text(), before) << "a letter with Alt is no text";
    EXPECT_FALSE(editor_edit()->document()->isModified());
    g_messages.clear();
    key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(g_messages.size(), 1u) << "Ctrl+H finds the open brace";
    EXPECT_EQ(text(), before);
    // The items with the desktop's usual keys keep them.
    const std::pair<const char*, QKeySequence> usual[] = {{"&Yeni", QKeySequence(QKeySequence::New)},
                                                          {"&Geri Al", QKeySequence(QKeySequence::Undo)},
                                                          {"&Yinele", QKeySequence(QKeySequence::Redo)}};
    for (const auto& [caption, keys] : usual) {
        QAction* item = nullptr;
        for (QMenu* m : editor->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->text() == QString::fromUtf8(caption))
                    item = a;
        ASSERT_TRUE(item) << caption;
        EXPECT_EQ(item->shortcut(), keys) << caption;
    }
    editor_cancel();
}

// The find dialog opens with the text it starts from selected in the find
// box, so that what the user types replaces it; after the next search the
// typed text alone is sought and stands first in the history.
TEST_F(EditorFixture, TypingInTheFindDialogReplacesTheTextItStartsWith)
{
    load_aliases("aliases.ini", {"/x echo Word word", "/y echo yeni satır"});
    ini_write("findtext", "n0", "older", main_ini_path);
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        editor_option_set(kEditorSearchSelection, on);
        editor_open(kEditorAliases);
        caret_to(9);
        bool typed = false;
        int tries = 0;
        // The dialog is answered once it is up and has given the keyboard
        // out, however long a loaded machine takes; a focus that never comes
        // is still reported after a generous wait.
        std::function<void()> act = [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* finds = d ? qobject_cast<QComboBox*>(dlg_item(d, 130)) : nullptr;
            QWidget* focus = QApplication::focusWidget();
            const bool ready = finds && (focus == finds || focus == finds->lineEdit());
            if (!ready && ++tries < 1000) {
                QTimer::singleShot(10, act);
                return;
            }
            ASSERT_TRUE(d);
            ASSERT_TRUE(finds);
            EXPECT_TRUE(ready) << "the find box has the focus";
            QTest::keyClicks(finds->lineEdit(), "yeni");
            typed = true;
            qobject_cast<QAbstractButton*>(dlg_item(d, 133))->click();
        };
        QTimer::singleShot(0, act);
        editor_find_open();
        EXPECT_TRUE(typed);
        EXPECT_EQ(editor_find_state.find, "yeni");
        EXPECT_EQ(editor_edit()->textCursor().selectedText().toStdString(), "yeni");
        std::string n0;
        ini_read("findtext", "n0", "", n0, 306, main_ini_path);
        EXPECT_EQ(n0, "yeni");
        ini_write("findtext", "n0", "older", main_ini_path);
    }
    editor_option_set(kEditorSearchSelection, 0);
}
