// The script editor's file commands through its menus and dialogs: new,
// load, unload, save as, the file order, the font, the jump to a line and
// the other-files dialog; files on disk and the running lists checked.
#define KEST_TEST_WIDGETS
#include "tools/script_editor.h"

#include "app/menu_lists.h"
#include "app/frame_menu.h"
#include "app/popup_menubar.h"
#include "app/startup.h"

#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "platform/platform_utils.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/events/users.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/file_watcher.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/hook_guard.h"
#include "program/subsystems.h"
#include "tools/script_editor_commands.h"
#include "tools/script_editor_dialogs.h"
#include "tools/script_editor_find.h"
#include "tools/script_editor_options.h"
#include "script/stores/variables.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The editor's checkable menu item of that command, or null.
QAction* switch_item(int item)
{
    QAction* found = nullptr;
    for (QAction* x : editor_window()->findChildren<QAction*>())
        if (x->data().toInt() == item && x->isCheckable())
            found = x;
    return found;
}

std::vector<std::string> g_messages;
int g_beeps = 0;

// Acts on the next modal dialog of that kind (and object name, when one is
// given) as soon as it shows; whether it showed.
template <class D>
std::shared_ptr<bool> when_modal(std::function<void(D*)> act, const char* name = nullptr)
{
    auto shown = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, shown, act, name] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || (name && d->objectName() != name)) {
            if (++*tries > 600) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        *shown = true;
        act(d);
    });
    poll->start();
    return shown;
}

// Types a name into the file dialog and accepts it.
std::shared_ptr<bool> choose_file(const std::string& path)
{
    return when_modal<QFileDialog>([path](QFileDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(edit);
        d->activateWindow();
        edit->setFocus();
        QApplication::processEvents();
        edit->setText(QString::fromStdString(path));
        static_cast<QDialog*>(d)->accept();
    });
}

// Answers the question dialog: yes or no.
std::shared_ptr<bool> answer(bool yes)
{
    return when_modal<QDialog>([yes](QDialog* d) {
        auto* b = d->findChild<QAbstractButton*>(yes ? "yes" : "no");
        ASSERT_TRUE(b) << d->objectName().toStdString();
        b->click();
    }, "input_dialog");
}

struct EditorFiles : ::testing::Test {
    TempSettingsDir settings{"kest_editor_files"};
    void (*saved_message)(const std::string&, const std::string&) = message_dialog_hook;
    void (*saved_beep)(int) = beep_play_hook;
    int saved_sounds = opt(OPT_SOUNDS_ENABLED);

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_app();
        alias_files_free();
        remote_files_free_all();
        opt_set(OPT_ALIAS_FILE_INDEX, 0);
        opt_set(OPT_SOUNDS_ENABLED, 1);
        script_editor_install();
        editor_option_set(kEditorAskSave, 0);
        editor_find_state = EditorFindState{};
        g_messages.clear();
        g_beeps = 0;
        message_dialog_hook = [](const std::string&, const std::string& text) { g_messages.push_back(text); };
        beep_play_hook = [](int) { ++g_beeps; };
    }
    void TearDown() override
    {
        script_editor_uninstall();
        test_drain_events();
        alias_files_free();
        remote_files_free_all();
        var_store_free();  // variables a test set are no change for the next one
        message_dialog_hook = saved_message;
        beep_play_hook = saved_beep;
        opt_set(OPT_SOUNDS_ENABLED, saved_sounds);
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
    ScriptFile* load_script(const std::string& name, const std::string& text)
    {
        spit(path(name), text);
        return remote_file_load(path(name), kRemoteScript, 9999, nullptr);
    }
    static std::string text() { return editor_edit()->toPlainText().toStdString(); }
    static std::vector<std::string> alias_names()
    {
        std::vector<std::string> out;
        for (AliasFile* a = alias_files_head; a; a = a->next)
            out.push_back(alias_file_name_part(a->path));
        return out;
    }
    static std::vector<std::string> script_names()
    {
        std::vector<std::string> out;
        for (ScriptFile* s = remote_list; s; s = s->next)
            if (s->kind == kRemoteScript)
                out.push_back(alias_file_name_part(s->path));
        return out;
    }
    static std::string ini(const char* section, const char* key)
    {
        std::string v;
        ini_read(section, key, "", v, 1024, main_ini_path);
        return v;
    }
    // The editor's menu item of that text (the "&" ignored).
    static QAction* item(const QString& text)
    {
        for (QAction* a : editor_window()->findChildren<QAction*>())
            if (a->text().remove('&') == text)
                return a;
        return nullptr;
    }
};

TEST_F(EditorFiles, NewTakesTheFirstFreeNumberAndIsMadeOnDisk)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    spit(path("aliases1.ini"), "[aliases]\n");  // on disk, not loaded
    load_aliases("aliases2.ini", {});            // loaded
    editor_open(kEditorAliases);
    item("Yeni")->trigger();
    EXPECT_EQ(editor_file_title(editor_shown_file()), "aliases3.ini");
    EXPECT_TRUE(fs::exists(path("aliases3.ini")));
    EXPECT_EQ(alias_names(), (std::vector<std::string>{"aliases.ini", "aliases2.ini", "aliases3.ini"}));
    EXPECT_EQ(ini("afiles", "n2"), "aliases3.ini") << "the list is saved";
    // Again: the next number, and the shown file is the new one.
    item("Yeni")->trigger();
    EXPECT_EQ(editor_file_title(editor_shown_file()), "aliases4.ini");
    EXPECT_EQ(static_cast<AliasFile*>(editor_shown_file().record)->current, 1);

    // Scripts take "script%d" and the current script's extension.
    load_script("mine.kst", "alias one echo 1\n");
    editor_open(kEditorScripts);
    item("Yeni")->trigger();
    EXPECT_EQ(editor_file_title(editor_shown_file()), "script1.kst");
    EXPECT_EQ(script_names(), (std::vector<std::string>{"mine.kst", "script1.kst"}));

    // Views without a file list: New, Unload and Order do nothing.
    for (int view : {kEditorPopups, kEditorUsers, kEditorVariables}) {
        SCOPED_TRACE(view);
        editor_open(view);
        EXPECT_FALSE(item("Yeni")->isEnabled());
        EXPECT_FALSE(item("Kaldır")->isEnabled());
        EXPECT_FALSE(item("Sıra...")->isEnabled());
        EXPECT_EQ(editor_new_file_path(view), "");
        editor_new();
    }
    EXPECT_EQ(script_names().size(), 2u);
    EXPECT_EQ(alias_names().size(), 4u);
    editor_open(kEditorAliases);
    EXPECT_TRUE(item("Yeni")->isEnabled());
}

TEST_F(EditorFiles, WithNoFileNewGoesToTheSettingsFolderAsIni)
{
    EXPECT_EQ(editor_new_file_path(kEditorScripts), settings_dir + "script1.ini");
    EXPECT_EQ(editor_load_start(kEditorScripts), settings_dir + "*.ini");
    load_script("a.kst", "");
    EXPECT_EQ(editor_load_start(kEditorScripts), settings.path() + "*.kst");
}

TEST_F(EditorFiles, LoadPutsTheFileIntoTheRunningLists)
{
    load_aliases("aliases.ini", {"/hi echo hi"});
    spit(path("more.ini"), "[aliases]\nn0=/more echo more\n");
    editor_open(kEditorAliases);
    auto shown = choose_file(path("more.ini"));
    item("Yükle...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(editor_file_title(editor_shown_file()), "more.ini");
    EXPECT_EQ(text(), "/more echo more");
    EXPECT_NE(alias_store_find("more", nullptr, nullptr), nullptr) << "as /load does";
    EXPECT_EQ(ini("afiles", "n1"), "more.ini");

    // A script: its aliases work at once.
    spit(path("tools.kst"), "alias greet echo hello\n");
    editor_open(kEditorScripts);
    shown = choose_file(path("tools.kst"));
    item("Yükle...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(script_names(), (std::vector<std::string>{"tools.kst"}));
    EXPECT_NE(alias_store_find("greet", nullptr, nullptr), nullptr);
    EXPECT_EQ(editor_file_title(editor_shown_file()), "tools.kst");

    // A file that is not there loads nothing.
    shown = choose_file(path("missing.kst"));
    item("Yükle...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(script_names(), (std::vector<std::string>{"tools.kst"}));
    EXPECT_EQ(g_beeps, 1);
}

TEST_F(EditorFiles, LoadInThePopupViewReplacesTheShownKind)
{
    spit(path("chan.ini"), "[cpopup]\nn0=Op:/mode # +o $1\n");
    editor_open(kEditorPopups);
    editor_show_file(editor_view_files(kEditorPopups)[1]);  // channel
    auto shown = choose_file(path("chan.ini"));
    item("Yükle...")->trigger();
    ASSERT_TRUE(*shown);
    PopupFile* f = popup_file_of_kind(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(alias_file_name_part(f->path), "chan.ini");
    EXPECT_EQ(editor_shown_file().popup_kind, 1);
    EXPECT_EQ(popup_file_of_kind(0) == nullptr || alias_file_name_part(popup_file_of_kind(0)->path) != "chan.ini",
              true)
        << "the other kinds keep their files";
}

// A file the editor shows joins the toolbar's recent script files, even
// past the ten of its kind the list takes by itself.
TEST_F(EditorFiles, AShownFileJoinsTheRecentScriptFiles)
{
    for (int i = 1; i <= 10; ++i)
        load_aliases("b" + std::to_string(10 + i) + ".ini", {});
    load_aliases("a00.ini", {});  // the eleventh of its kind
    auto recent = [] {
        std::vector<std::string> out;
        if (QMenu* menu = menu_build_scripts_popup()) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    out.push_back(a->text().toStdString());
            delete menu;
        }
        return out;
    };
    auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // The alias files listed (other kinds may be there too).
    auto aliases = [](const std::vector<std::string>& list) {
        return std::count_if(list.begin(), list.end(), [](const std::string& n) {
            return n == "a00.ini" || (n.size() == 7 && n[0] == 'b' && n.compare(3, 4, ".ini") == 0);
        });
    };
    std::vector<std::string> before = recent();
    EXPECT_EQ(aliases(before), 10);
    EXPECT_FALSE(has(before, "a00.ini"));

    editor_open(kEditorAliases);
    EXPECT_FALSE(has(recent(), "a00.ini")) << "the editor shows the first file";
    QAction* choice = item("a00.ini");
    ASSERT_TRUE(choice) << "no item of the file in the editor's menu";
    choice->trigger();
    test_drain_events();
    ASSERT_EQ(editor_file_title(editor_shown_file()), "a00.ini");
    const std::vector<std::string> after = recent();
    EXPECT_TRUE(has(after, "a00.ini")) << ::testing::PrintToString(after);
    EXPECT_EQ(aliases(after), 10) << "still ten of its kind";
}

TEST_F(EditorFiles, UnloadAsksSavesTheEditsAndShowsTheNext)
{
    load_aliases("a.ini", {"/a echo a"});
    load_aliases("b.ini", {"/b echo b"});
    editor_open(kEditorAliases);
    editor_show_file(editor_view_files(kEditorAliases)[0]);
    editor_edit()->selectAll();
    QTest::keyClicks(editor_edit(), "/a echo changed");

    // No: nothing happens, twice.
    for (int i = 0; i < 2; ++i) {
        auto asked = answer(false);
        item("Kaldır")->trigger();
        ASSERT_TRUE(*asked);
        EXPECT_EQ(alias_names(), (std::vector<std::string>{"a.ini", "b.ini"}));
    }
    auto asked = answer(true);
    item("Kaldır")->trigger();
    ASSERT_TRUE(*asked);
    EXPECT_EQ(alias_names(), (std::vector<std::string>{"b.ini"}));
    EXPECT_NE(slurp(path("a.ini")).find("echo changed"), std::string::npos) << "the edit is not lost";
    EXPECT_EQ(alias_store_find("a", nullptr, nullptr), nullptr);
    EXPECT_EQ(editor_file_title(editor_shown_file()), "b.ini");
    EXPECT_EQ(text(), "/b echo b");
    EXPECT_EQ(ini("afiles", "n0"), "b.ini");
    EXPECT_EQ(ini("afiles", "n1"), "");
}

// Unloading a changed file that cannot be written keeps it loaded with the
// typed text and says so; once it can be written, Unload saves and unloads.
TEST_F(EditorFiles, UnloadKeepsAFileWhoseChangesCannotBeWritten)
{
    const struct {
        int view;
        const char* name;
    } cases[] = {{kEditorAliases, "a.ini"}, {kEditorScripts, "s.kst"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(path("sub"));
        const std::string where = path("sub/") + c.name;
        if (c.view == kEditorAliases) {
            ASSERT_NE(load_aliases(std::string("sub/") + c.name, {"/a echo a"}), nullptr);
            ASSERT_NE(load_aliases("other.ini", {"/o echo o"}), nullptr);
        } else {
            ASSERT_NE(load_script(std::string("sub/") + c.name, "alias a echo a\n"), nullptr);
            ASSERT_NE(load_script("other.kst", "alias o echo o\n"), nullptr);
        }
        editor_open(c.view);
        editor_show_file(editor_view_files(c.view)[0]);
        ASSERT_EQ(editor_file_path(editor_shown_file()), where);
        editor_edit()->moveCursor(QTextCursor::End);
        editor_edit()->insertPlainText(QString::fromUtf8("\n; değişti İ"));
        fs::remove_all(path("sub"));
        spit(path("sub"), "not a folder\n");

        auto asked = answer(true);
        item("Kaldır")->trigger();
        ASSERT_TRUE(*asked);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_NE(g_messages[0].find(where), std::string::npos);
        EXPECT_EQ(editor_file_path(editor_shown_file()), where);
        EXPECT_NE(text().find("; değişti İ"), std::string::npos);
        EXPECT_EQ(editor_view_files(c.view).size(), 2u);

        fs::remove(path("sub"));
        fs::create_directories(path("sub"));
        g_messages.clear();
        asked = answer(true);
        item("Kaldır")->trigger();
        ASSERT_TRUE(*asked);
        EXPECT_TRUE(g_messages.empty());
        EXPECT_EQ(editor_view_files(c.view).size(), 1u);
        EXPECT_NE(slurp(where).find("; değişti İ"), std::string::npos);
        editor_ok();
        alias_files_free();
        remote_files_free_all();
    }
}

TEST_F(EditorFiles, UnloadAScriptTakesItsAliasesAway)
{
    load_script("one.kst", "alias one echo 1\n");
    load_script("two.kst", "alias two echo 2\n");
    editor_open(kEditorScripts);
    editor_show_file(editor_view_files(kEditorScripts)[0]);
    auto asked = answer(true);
    item("Kaldır")->trigger();
    ASSERT_TRUE(*asked);
    EXPECT_EQ(script_names(), (std::vector<std::string>{"two.kst"}));
    EXPECT_EQ(alias_store_find("one", nullptr, nullptr), nullptr);
    EXPECT_NE(alias_store_find("two", nullptr, nullptr), nullptr);
    EXPECT_EQ(editor_file_title(editor_shown_file()), "two.kst");
    EXPECT_TRUE(fs::exists(path("one.kst"))) << "unloading deletes nothing";
}

TEST_F(EditorFiles, SaveAsRefusesAnotherLoadedFileAndAsksBeforeReplacing)
{
    load_aliases("a.ini", {"/a echo a"});
    load_aliases("b.ini", {"/b echo b"});
    const std::string b_before = slurp(path("b.ini"));
    editor_open(kEditorAliases);
    editor_show_file(editor_view_files(kEditorAliases)[0]);

    // The name of the other loaded file: refused, nothing written.
    auto shown = choose_file(path("b.ini"));
    item("Farklı Kaydet...")->trigger();
    ASSERT_TRUE(*shown);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], script_text(4928, path("b.ini")));
    EXPECT_EQ(slurp(path("b.ini")), b_before);
    EXPECT_EQ(editor_file_path(editor_shown_file()), path("a.ini"));

    // An existing file that is not ".ini": No leaves it, Yes replaces it.
    spit(path("keep.txt"), "precious\n");
    shown = choose_file(path("keep.txt"));
    auto asked = answer(false);
    item("Farklı Kaydet...")->trigger();
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(*asked);
    EXPECT_EQ(slurp(path("keep.txt")), "precious\n");
    EXPECT_EQ(editor_file_path(editor_shown_file()), path("a.ini"));

    shown = choose_file(path("keep.txt"));
    asked = answer(true);
    item("Farklı Kaydet...")->trigger();
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(*asked);
    EXPECT_NE(slurp(path("keep.txt")).find("/a echo a"), std::string::npos);
    EXPECT_EQ(editor_file_path(editor_shown_file()), path("keep.txt"));
    EXPECT_EQ(editor_status_path(), script_text(4924, path("keep.txt")));

    // A new ".ini" name: no question; the edited text goes with it.
    editor_edit()->selectAll();
    QTest::keyClicks(editor_edit(), "/a echo new");
    shown = choose_file(path("fresh.ini"));
    item("Farklı Kaydet...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_NE(slurp(path("fresh.ini")).find("/a echo new"), std::string::npos);
    EXPECT_NE(slurp(path("keep.txt")).find("/a echo a"), std::string::npos) << "the old copy stays as it was";
    EXPECT_EQ(ini("afiles", "n0"), "fresh.ini");
    EXPECT_EQ(g_messages.size(), 1u);

    // A place that cannot be written: said so, and the file stays where it was.
    spit(path("blocker"), "not a folder\n");
    shown = choose_file(path("blocker/x.ini"));
    item("Farklı Kaydet...")->trigger();
    ASSERT_TRUE(*shown);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_NE(g_messages[1].find(path("blocker/x.ini")), std::string::npos) << g_messages[1];
    EXPECT_EQ(editor_file_path(editor_shown_file()), path("fresh.ini"));
}

// A Save As to a place that cannot be written (its folder is a file) fails
// and leaves each kind of file where it was: the lists still name the file
// on disk, and OK then saves the edited text there.
TEST_F(EditorFiles, SaveAsThatCannotWriteKeepsTheFileWhereItWas)
{
    spit(path("blocker"), "not a folder\n");
    struct Case {
        int view;
        const char* name;
        const char* section;
        const char* key;
    } cases[] = {
        {kEditorAliases, "a.ini", "afiles", "n0"},
        {kEditorScripts, "s.ini", "rfiles", "n2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.view == kEditorAliases)
            ASSERT_NE(load_aliases(c.name, {"/a echo a"}), nullptr);
        else
            ASSERT_NE(load_script(c.name, "[script]\nn0=on *:TEXT:*:#:echo a\n"), nullptr);
        editor_open(c.view);
        ASSERT_EQ(editor_file_path(editor_shown_file()), path(c.name));
        editor_edit()->selectAll();
        QTest::keyClicks(editor_edit(), "; edited");
        editor_store_shown();
        EXPECT_EQ(editor_save_as(editor_shown_file(), path("blocker/x.ini")), kSaveAsFailed);
        EXPECT_EQ(editor_file_path(editor_shown_file()), path(c.name));
        EXPECT_EQ(ini(c.section, c.key), c.name);
        editor_ok();
        EXPECT_NE(slurp(path(c.name)).find("; edited"), std::string::npos);
        EXPECT_EQ(ini(c.section, c.key), c.name);
        alias_files_free();
        remote_files_free_all();
    }
}

// A file that cannot be written (its folder is gone) is named in a message
// by Save, Save All and OK, and OK keeps the editor open with the typed
// text; with the folder back, OK writes it and closes without a word.
TEST_F(EditorFiles, AFileThatCannotBeWrittenIsReportedAndTheEditorStaysOpen)
{
    const struct {
        int view;
        const char* name;
    } cases[] = {{kEditorAliases, "a.ini"}, {kEditorScripts, "s.kst"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(path("sub"));
        const std::string where = path("sub/") + c.name;
        if (c.view == kEditorAliases)
            ASSERT_NE(load_aliases(std::string("sub/") + c.name, {"/a echo a"}), nullptr);
        else
            ASSERT_NE(load_script(std::string("sub/") + c.name, "alias a echo a\n"), nullptr);
        editor_open(c.view);
        ASSERT_EQ(editor_file_path(editor_shown_file()), where);
        editor_edit()->moveCursor(QTextCursor::End);
        QTest::keyClick(editor_edit(), Qt::Key_Return);
        editor_edit()->insertPlainText(QString::fromUtf8("; düzenlendi ğİ"));
        fs::remove_all(path("sub"));
        spit(path("sub"), "not a folder\n");

        for (const char* menu : {"Kaydet", "Tümünü Kaydet"}) {
            SCOPED_TRACE(menu);
            g_messages.clear();
            item(menu)->trigger();
            ASSERT_EQ(g_messages.size(), 1u);
            EXPECT_NE(g_messages[0].find(where), std::string::npos) << g_messages[0];
        }
        g_messages.clear();
        editor_ok();
        ASSERT_NE(editor_window(), nullptr);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_NE(g_messages[0].find(where), std::string::npos);
        EXPECT_NE(text().find("; düzenlendi ğİ"), std::string::npos);

        fs::remove(path("sub"));
        fs::create_directories(path("sub"));
        g_messages.clear();
        editor_ok();
        EXPECT_EQ(editor_window(), nullptr);
        EXPECT_TRUE(g_messages.empty());
        EXPECT_NE(slurp(where).find("; düzenlendi ğİ"), std::string::npos);
        alias_files_free();
        remote_files_free_all();
    }
}

// A script that unloads the shown file and loads another while the editor
// holds typed text: the text never goes into the other file, whatever place
// in memory the new file takes. The same file loaded again (a reload) takes
// the typed text.
TEST_F(EditorFiles, TextOfAnUnloadedFileGoesOnlyToTheSameFile)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(load_aliases("c.ini", {"/c echo c"}), nullptr);
        AliasFile* a = load_aliases("a.ini", {"/a echo a"});
        ASSERT_NE(a, nullptr);
        editor_open(kEditorAliases);
        editor_show_file(editor_view_files(kEditorAliases)[1]);
        editor_edit()->selectAll();
        QTest::keyClicks(editor_edit(), "/typed echo typed");
        spit(path("b.ini"), "[aliases]\nn0=/b echo b\n");
        const std::string b_before = slurp(path("b.ini"));
        alias_file_unload(a, 0);
        ASSERT_NE(alias_file_load(path("b.ini")), nullptr);
        editor_ok();
        EXPECT_EQ(slurp(path("b.ini")), b_before);
        EXPECT_NE(alias_store_find("b", nullptr, nullptr), nullptr);
        EXPECT_EQ(alias_store_find("typed", nullptr, nullptr), nullptr);
        alias_files_free();
    }
    load_aliases("a.ini", {"/a echo a"});
    editor_open(kEditorAliases);
    editor_edit()->selectAll();
    QTest::keyClicks(editor_edit(), "/typed echo typed");
    ASSERT_NE(alias_file_load(path("a.ini")), nullptr);
    editor_ok();
    EXPECT_NE(slurp(path("a.ini")).find("/typed echo typed"), std::string::npos);
    EXPECT_NE(alias_store_find("typed", nullptr, nullptr), nullptr);
}

// The menu-bar popup edited and confirmed with OK shows on the main menu
// bar at once: a menu made from nothing, a title changed, the menu taken
// away when its lines are gone; the same OK twice changes nothing more.
TEST_F(EditorFiles, OkPutsTheEditedMenuBarPopupOnTheBarAtOnce)
{
    QMdiArea* mdi = window_test_mdi();
    ASSERT_TRUE(mdi);
    QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = qobject_cast<QMainWindow*>(mdi->window());
    ASSERT_TRUE(frame_window);
    const int saved_shown = opt(OPT_MENUBAR_SHOWN);
    opt_set(OPT_MENUBAR_SHOWN, 1);
    spit(path("popups.ini"), "[mpopup]\nn0=Status:/echo -s s\n[bpopup]\n");
    popup_files_load_all();
    ASSERT_EQ(frame_menu_build(), 1);
    auto titles = [] {
        std::vector<std::string> out;
        for (QAction* a : frame_window->menuBar()->actions())
            out.push_back(a->text().toStdString());
        return out;
    };
    auto has = [&titles](const std::string& t) {
        const std::vector<std::string> all = titles();
        return std::find(all.begin(), all.end(), t) != all.end();
    };
    const std::vector<std::string> plain = titles();
    ASSERT_FALSE(has("&Betik Şey"));
    const struct {
        const char* text;
        const char* shown;  // the title on the bar, or none
    } cases[] = {
        {"&Betik Şey\nSelam:/echo -a selam", "&Betik Şey"},
        {"&Betik Şey\nSelam:/echo -a selam", "&Betik Şey"},  // the same again
        {"Araçlar İğ\nSelam:/echo -a selam", "Araçlar İğ"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        editor_open(kEditorPopups);
        editor_show_file(editor_view_files(kEditorPopups)[kPopupFileMenubar]);
        ASSERT_EQ(editor_shown_file().popup_kind, kPopupFileMenubar);
        editor_edit()->setPlainText(QString::fromUtf8(c.text));
        editor_edit()->document()->setModified(true);  // as typed
        editor_ok();
        if (c.shown) {
            EXPECT_TRUE(has(c.shown)) << ::testing::PrintToString(titles());
            EXPECT_EQ(titles().size(), plain.size() + 1);
        } else {
            EXPECT_EQ(titles(), plain);
        }
    }
    popup_files_free();
    popup_menubar_rebuild(0, 0);
    frame_menus_destroy();
    frame_window->menuBar()->clear();
    opt_set(OPT_MENUBAR_SHOWN, saved_shown);
    frame_window = saved_frame;
}

TEST_F(EditorFiles, SaveAsTakenTable)
{
    AliasFile* a = load_aliases("a.ini", {"/a echo a"});
    load_aliases("b.ini", {});
    ScriptFile* s = load_script("s.kst", "");
    const EditorFile fa{kEditorAliases, a, 0};
    const EditorFile fs_{kEditorScripts, s, 0};
    struct Case {
        const EditorFile* file;
        std::string name;
        int taken;
    } cases[] = {
        {&fa, "a.ini", 0},      // its own name
        {&fa, "A.INI", 0},      // its own name, other case
        {&fa, "b.ini", 1},      // another alias file
        {&fa, "s.kst", 1},      // a script file
        {&fs_, "a.ini", 1},     // an alias file, from the scripts view
        {&fs_, "s.kst", 0},
        {&fa, "new.ini", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor_path_taken(*c.file, path(c.name)), c.taken);
        if (c.taken) {
            EXPECT_EQ(editor_save_as(*c.file, path(c.name)), kSaveAsTaken);
        }
    }
    EXPECT_EQ(a->path, path("a.ini"));
}

TEST_F(EditorFiles, OrderMovesApplyAtOnceAndTheEndsBeep)
{
    load_aliases("a.ini", {"/same echo a"});
    load_aliases("b.ini", {"/same echo b"});
    load_aliases("c.ini", {});
    editor_open(kEditorAliases);
    const auto owner_of_same = [] {
        for (const AliasIndexEntry& e : alias_index_head(alias_index_head_of("same")))
            if (e.name == "same")
                return alias_file_name_part(static_cast<const AliasFile*>(e.owner)->path);
        return std::string();
    };
    EXPECT_EQ(owner_of_same(), "a.ini");
    auto shown = when_modal<QDialog>([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("OrderList");
        auto* up = d->findChild<QAbstractButton*>("OrderUp");
        auto* down = d->findChild<QAbstractButton*>("OrderDown");
        ASSERT_TRUE(list && up && down);
        EXPECT_EQ(list->currentRow(), 0);
        up->click();  // the top cannot go up
        EXPECT_EQ(g_beeps, 1);
        EXPECT_EQ(alias_names(), (std::vector<std::string>{"a.ini", "b.ini", "c.ini"}));
        down->click();
        EXPECT_EQ(alias_names(), (std::vector<std::string>{"b.ini", "a.ini", "c.ini"})) << "at once";
        EXPECT_EQ(list->item(1)->text().toStdString(), "a.ini");
        EXPECT_EQ(list->currentRow(), 1);
        down->click();
        down->click();  // the bottom cannot go down
        EXPECT_EQ(g_beeps, 2);
        EXPECT_EQ(alias_names(), (std::vector<std::string>{"b.ini", "c.ini", "a.ini"}));
        d->findChild<QAbstractButton*>("DialogCancel")->click();  // the order stays
    });
    item("Sıra...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(alias_names(), (std::vector<std::string>{"b.ini", "c.ini", "a.ini"}));
    EXPECT_EQ(owner_of_same(), "b.ini") << "the index follows the order";
    EXPECT_EQ(ini("afiles", "n0"), "b.ini");
    EXPECT_EQ(ini("afiles", "n2"), "a.ini");
}

TEST_F(EditorFiles, ScriptOrderKeepsTheUsersFileFirstAndMatchesRecordsNotNames)
{
    spit(path("users.ini"), "[users]\n");
    ASSERT_NE(remote_file_load(path("users.ini"), kRemoteUsers, 0, nullptr), nullptr);
    fs::create_directories(path("other"));
    ScriptFile* first = load_script("x.kst", "alias x1 echo 1\n");
    load_script("y.kst", "");
    ScriptFile* twin = load_script("other/x.kst", "alias x2 echo 2\n");  // the same name elsewhere
    std::vector<EditorFile> items = editor_order_files(kEditorScripts);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(editor_order_move(items, 2, -1), 1);
    EXPECT_EQ(editor_order_move(items, 1, -1), 0);
    EXPECT_EQ(editor_order_move(items, 0, -1), -1);
    EXPECT_EQ(editor_order_move(items, 2, 1), -1);
    editor_order_apply(kEditorScripts, items);
    ASSERT_NE(remote_list, nullptr);
    EXPECT_EQ(remote_list->kind, kRemoteUsers);
    ASSERT_NE(remote_list->next, nullptr);
    EXPECT_EQ(remote_list->next, twin) << "the moved file, not the first of that name";
    EXPECT_EQ(remote_list->next->next, first);
    EXPECT_EQ(script_names(), (std::vector<std::string>{"x.kst", "x.kst", "y.kst"}));
}

TEST_F(EditorFiles, JumpClampsTheLineAndPutsItOnTop)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; ++i)
        lines.push_back("/l" + std::to_string(i) + " echo " + std::to_string(i));
    load_aliases("a.ini", lines);
    editor_open(kEditorAliases);
    struct Case {
        const char* typed;
        int line;
    } cases[] = {{"50", 50}, {"0", 1}, {"abc", 1}, {"999", 200}, {"1", 1}, {"200", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto shown = when_modal<QDialog>([&c](QDialog* d) {
            d->findChild<QLineEdit*>("LineEdit")->setText(c.typed);
            d->findChild<QAbstractButton*>("DialogOk")->click();
        });
        item("Satıra Git...")->trigger();
        ASSERT_TRUE(*shown);
        EXPECT_EQ(editor_edit()->textCursor().blockNumber() + 1, c.line);
        EXPECT_EQ(editor_edit()->textCursor().positionInBlock(), 0);
    }
    editor_jump_to_line(50);
    EXPECT_EQ(editor_edit()->verticalScrollBar()->value(), 49);
    // Cancel leaves the caret.
    auto shown = when_modal<QDialog>([](QDialog* d) {
        d->findChild<QLineEdit*>("LineEdit")->setText("3");
        d->findChild<QAbstractButton*>("DialogCancel")->click();
    });
    item("Satıra Git...")->trigger();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(editor_edit()->textCursor().blockNumber() + 1, 50);
}

TEST_F(EditorFiles, OtherFilesShowsTheChosenOne)
{
    load_aliases("first.ini", {"/f echo f"});
    load_aliases("second.ini", {"/s echo s"});
    editor_open(kEditorAliases);
    editor_show_file(editor_view_files(kEditorAliases)[0]);

    struct Case {
        const char* typed;
        bool ok;
        const char* shown;
        int beeps;
    } cases[] = {
        {"SECOND.INI", true, "second.ini", 0},  // case ignored
        {"first.ini", false, "second.ini", 0},  // cancel
        {"nothing", true, "first.ini", 1},      // no choice: the first, with a beep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_beeps = 0;
        QAction* other = editor_window()->findChild<QAction*>("EditorOtherFiles");  // the menu is rebuilt
        ASSERT_NE(other, nullptr);
        auto shown = when_modal<QDialog>([&c](QDialog* d) {
            auto* combo = d->findChild<QComboBox*>("FilesCombo");
            ASSERT_EQ(combo->count(), 2);
            combo->setEditText(c.typed);
            d->findChild<QAbstractButton*>(c.ok ? "DialogOk" : "DialogCancel")->click();
        });
        other->trigger();
        test_drain_events();
        ASSERT_TRUE(*shown);
        EXPECT_EQ(editor_file_title(editor_shown_file()), c.shown);
        EXPECT_EQ(g_beeps, c.beeps);
    }
    EXPECT_EQ(text(), "/f echo f");
}

TEST_F(EditorFiles, FontSettingGivesSizeAndWeight)
{
    load_aliases("a.ini", {"/a echo a"});
    struct Case {
        const char* setting;
        int pixels;
        bool bold;
    } cases[] = {{"Courier New,712", 12, true}, {"Courier New,412", 12, false}, {"Courier New", 12, false},
                 {"Courier New,20", 20, false}, {"Courier New,100", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        editor_font_save(c.setting);
        editor_open(kEditorAliases);
        EXPECT_EQ(editor_edit()->font().pixelSize(), c.pixels);
        EXPECT_EQ(editor_edit()->font().bold(), c.bold);
        editor_cancel();
    }
    EXPECT_EQ(editor_font_setting_text("Mono", 14, 700, 1), "Mono,714,1");
    EXPECT_EQ(editor_font_setting_text("Mono", 14, 400, 0), "Mono,414,0");

    // The font dialog's choice is saved and shown.
    editor_font_save("Courier New,412");
    editor_open(kEditorAliases);
    // A face that has a bold style, so that the dialog can offer it.
    QString face;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::styles(family).contains("Bold")) {
            face = family;
            break;
        }
    ASSERT_FALSE(face.isEmpty());
    auto shown = when_modal<QFontDialog>([face](QFontDialog* d) {
        QFont f(face);
        f.setPixelSize(17);
        f.setBold(true);
        d->setCurrentFont(f);
        d->accept();
    });
    item("Yazı Tipi...")->trigger();
    ASSERT_TRUE(*shown);
    const std::string saved = editor_font_setting();
    EXPECT_NE(saved.find(",717,1"), std::string::npos) << saved;
    EXPECT_TRUE(editor_edit()->font().bold());
    EXPECT_EQ(editor_edit()->font().pixelSize(), 17);
}

// The font dialog opens at the font the editor shows: accepted untouched it
// changes neither the face the user sees nor the size, whether the stored
// face is installed or stands for another.
TEST_F(EditorFiles, TheFontDialogOpensAtTheEditorsFont)
{
    load_aliases("a.ini", {"/a echo a"});
    // An installed face with the two styles the dialog names for the weights.
    QString face;
    for (const QString& family : QFontDatabase::families()) {
        const QStringList styles = QFontDatabase::styles(family);
        if (!QFontDatabase::isPrivateFamily(family) && styles.contains("Bold") && styles.contains("Regular")) {
            face = family;
            break;
        }
    }
    struct Case {
        std::string setting;
        int pixels;
        bool bold;
    };
    std::vector<Case> cases = {{"Böyle Bir Yazı Tipi Yok,412", 12, false}};
    if (!face.isEmpty()) {
        cases.push_back({face.toStdString() + ",420", 20, false});
        cases.push_back({face.toStdString() + ",714", 14, true});
        cases.push_back({face.toStdString() + ",413", 13, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        editor_font_save(c.setting);
        editor_open(kEditorAliases);
        const QString seen_family = QFontInfo(editor_edit()->font()).family();
        ASSERT_EQ(editor_edit()->font().pixelSize(), c.pixels);
        QString offered;
        bool slanted = true;
        auto shown = when_modal<QFontDialog>([&offered, &slanted](QFontDialog* d) {
            offered = d->currentFont().family();
            slanted = d->currentFont().italic();
            d->accept();
        });
        item("Yazı Tipi...")->trigger();
        ASSERT_TRUE(*shown);
        EXPECT_EQ(offered, seen_family) << "the dialog offers the face the editor shows";
        EXPECT_FALSE(slanted) << "an upright face is offered upright";
        EXPECT_EQ(QFontInfo(editor_edit()->font()).family(), seen_family);
        EXPECT_EQ(editor_edit()->font().pixelSize(), c.pixels);
        EXPECT_EQ(editor_edit()->font().bold(), c.bold);
        const std::string saved = editor_font_setting();
        EXPECT_NE(saved.find(std::string(c.bold ? ",7" : ",4") + std::to_string(c.pixels) + ","), std::string::npos)
            << saved;
        editor_cancel();
    }
}

TEST_F(EditorFiles, ScriptFileEntriesSortByStoreKindAndPath)
{
    AliasFile* alias = load_aliases("zz.ini", {});
    ScriptFile* script = load_script("aa.kst", "");
    spit(path("p.ini"), "[cpopup]\nn0=x:/echo x\n");
    PopupFile* popup = popup_file_load(path("p.ini"), 1);
    ASSERT_TRUE(alias && script && popup);
    int dead = 0;
    const void* records[] = {&dead, script, popup, alias};
    StringNode* list = nullptr;
    for (const void* r : records) {
        list = strlist_append(list, std::string_view(), 0);
        StringNode* last = list;
        while (last->next)
            last = last->next;
        last->extra[3] = reinterpret_cast<std::intptr_t>(r);
    }
    list = strlist_sort(list, 8);
    std::vector<const void*> order;
    for (StringNode* n = list; n; n = n->next)
        order.push_back(reinterpret_cast<const void*>(n->extra[3]));
    strlist_free(&list);
    EXPECT_EQ(order, (std::vector<const void*>{alias, popup, script, &dead}));
    int kind = -1, popup_kind = -1;
    std::string p;
    EXPECT_EQ(editor_script_file_of_record(reinterpret_cast<std::intptr_t>(popup), &kind, &popup_kind, &p), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(popup_kind, 1);
    EXPECT_EQ(p, path("p.ini"));
    EXPECT_EQ(editor_script_file_of_record(reinterpret_cast<std::intptr_t>(&dead), &kind, &popup_kind, &p), 0);
    EXPECT_EQ(editor_script_file_of_record(0, &kind, &popup_kind, &p), 0);
}

}  // namespace

// Load and Save As write the text and folder settings; a failed load or a
// refused name, and New, leave them as they were on disk.
TEST_F(EditorFiles, LoadAndSaveAsSaveTheTextAndFolderSettings)
{
    load_aliases("a.ini", {"/a echo a"});
    load_aliases("b.ini", {"/b echo b"});
    spit(path("c.ini"), "[aliases]\nn0=/c echo c\n");
    spit(path("e.ini"), "[aliases]\nn0=/e echo e\n");
    const std::string saved_quit = main_settings.quit_message;
    const std::string saved_logs = main_settings.log_dir;
    fs::create_directories(path("logs"));
    main_settings.log_dir = path("logs/");
    struct Case {
        const char* what;
        std::function<bool()> act;  // whether the step succeeded
        bool saved;
        bool succeeds = saved;
    };
    const Case cases[] = {
        {"load", [&] { return editor_load_file(kEditorAliases, 0, path("c.ini")).record != nullptr; }, true},
        {"load refused (no such popup kind)",
         [&] { return editor_load_file(kEditorPopups, 5, path("c.ini")).record != nullptr; }, false},
        {"load of no name", [&] { return editor_load_file(kEditorAliases, 0, "").record != nullptr; }, false},
        {"save as", [&] { return editor_save_as(editor_view_files(kEditorAliases)[0], path("d.ini")) == kSaveAsDone; },
         true},
        {"save as another loaded file's name",
         [&] { return editor_save_as(editor_view_files(kEditorAliases)[0], path("b.ini")) == kSaveAsDone; }, false},
        {"new", [&] { return editor_new_file(kEditorAliases).record != nullptr; }, false, true},
        {"load again", [&] { return editor_load_file(kEditorAliases, 0, path("e.ini")).record != nullptr; }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini_write("text", "quit", "before", main_ini_path);
        ini_write("dirs", "logdir", "old", main_ini_path);
        main_settings.quit_message = "after " + std::to_string(++n);
        const bool done = c.act();
        EXPECT_EQ(done, c.succeeds);
        if (c.saved) {
            EXPECT_EQ(ini("text", "quit"), main_settings.quit_message);
            EXPECT_NE(ini("dirs", "logdir").find("logs"), std::string::npos) << "the folders are written too";
        } else {
            EXPECT_EQ(ini("text", "quit"), "before");
            EXPECT_EQ(ini("dirs", "logdir"), "old");
        }
    }
    main_settings.quit_message = saved_quit;
    main_settings.log_dir = saved_logs;
}

// The bracket check over the shown file: the line where the braces go wrong
// is selected and reported; balanced files report nothing and select the
// caret's line. The edited text is what is checked.
TEST_F(EditorFiles, BracketCheckFindsTheLineThatGoesWrong)
{
    struct Case {
        const char* what;
        const char* text;  // lines joined by '\n'
        int line;          // the line reported, 0 none
    };
    const Case cases[] = {
        {"matched", "/a {\n  echo a\n}", 0},
        {"nested", "/a {\n  if (1) {\n    echo a\n  }\n}\n/b echo b", 0},
        {"an extra close", "/a {\n  echo a\n}\n}", 4},
        {"left open", "/a echo a\n/b {\n  echo b", 2},
        {"nested, one left open: the outer block, counted back from the end", "/a {\n  if (1) {\n    echo a\n}", 1},
        {"braces inside text do not count", "/a echo x{y}z {z", 0},
        {"a close inside text does not count", "/a {\n  echo a}b\n}", 0},
        {"an empty file", "", 0},
        {"one character: open", "{", 1},
        {"one character: close", "}", 1},
        {"one character: a letter", "a", 0},
    };
    load_aliases("a.ini", {"/x echo x"});
    editor_open(kEditorAliases);
    QAction* check = item("Ayraçları Denetle");
    ASSERT_TRUE(check);
    auto* button = editor_window()->findChild<QPushButton*>("EditorCheck");
    ASSERT_TRUE(button);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor_edit()->selectAll();
        editor_edit()->insertPlainText(QString::fromUtf8(c.text));
        // Caret on the first line, so a balanced file selects that line.
        QTextCursor at = editor_edit()->textCursor();
        at.setPosition(0);
        editor_edit()->setTextCursor(at);
        // Checked twice: by the menu and by the button; the same answer.
        for (int pass = 0; pass < 2; ++pass) {
            g_messages.clear();
            if (pass == 0)
                check->trigger();
            else
                button->click();
            const QTextCursor sel = editor_edit()->textCursor();
            const std::string first_line = QString::fromUtf8(c.text).section('\n', 0, 0).toStdString();
            if (c.line == 0) {
                EXPECT_TRUE(g_messages.empty()) << pass;
                EXPECT_EQ(sel.blockNumber(), 0) << pass;
                EXPECT_EQ(sel.selectedText().toStdString(), first_line) << pass;
            } else {
                ASSERT_EQ(g_messages.size(), 1u) << pass;
                EXPECT_EQ(g_messages[0], script_text(4912, std::to_string(c.line)));
                EXPECT_EQ(sel.blockNumber(), c.line - 1) << pass;
                EXPECT_EQ(sel.selectedText(), sel.block().text()) << pass;
            }
            EXPECT_EQ(editor_check_brackets(), c.line) << "called directly";
        }
    }
}

// The found line stands four lines below the top; the users view has no
// check (menu item and button off), the variables view neither.
TEST_F(EditorFiles, BracketCheckScrollsAndIsOffInTheUsersView)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back("/a" + std::to_string(i) + " echo " + std::to_string(i));
    lines[150] = "/broken {";
    load_aliases("a.ini", lines);
    editor_open(kEditorAliases);
    editor_window()->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(editor_check_brackets(), 151);
    EXPECT_EQ(editor_edit()->verticalScrollBar()->value(), 150 - 4);
    EXPECT_EQ(editor_edit()->textCursor().blockNumber(), 150);

    auto* button = editor_window()->findChild<QPushButton*>("EditorCheck");
    for (int view : {kEditorUsers, kEditorVariables}) {
        SCOPED_TRACE(view);
        editor_open(view);
        g_messages.clear();
        if (view == kEditorUsers) {
            EXPECT_FALSE(item("Ayraçları Denetle")->isEnabled());
            EXPECT_FALSE(button->isEnabled());
        }
        EXPECT_EQ(editor_check_brackets(), 0);
        EXPECT_TRUE(g_messages.empty());
    }
    editor_open(kEditorUsers);
    EXPECT_TRUE(button->isHidden());
    editor_open(kEditorAliases);
    EXPECT_TRUE(item("Ayraçları Denetle")->isEnabled());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(editor_check_brackets(), 151) << "the aliases view checks again";
}

// The line-number margin: its parts from the width of the line count's text
// and its colours from the window colour (a channel that would leave 0..255
// goes the other way).
TEST(EditorMargin, LayoutAndColours)
{
    struct Layout {
        int text_width, width, number_right, text_left;
    };
    for (const Layout& c : {Layout{0, 8, 4, 13}, Layout{1, 9, 5, 14}, Layout{21, 29, 25, 34}, Layout{-3, 8, 4, 13}}) {
        SCOPED_TRACE(c.text_width);
        const EditorMargin m = editor_margin(c.text_width);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.number_right, c.number_right);
        EXPECT_EQ(m.text_left, c.text_left);
    }
    struct Colours {
        QRgb window, numbers, separator;
    };
    const Colours cases[] = {
        {qRgb(255, 255, 255), qRgb(159, 159, 159), qRgb(223, 223, 223)},
        {qRgb(0, 0, 0), qRgb(96, 96, 96), qRgb(32, 32, 32)},
        // The boundary: 96 goes to 0, 95 cannot and goes up.
        {qRgb(96, 95, 31), qRgb(0, 191, 127), qRgb(64, 63, 63)},
        {qRgb(32, 31, 200), qRgb(128, 127, 104), qRgb(0, 63, 168)},
    };
    for (const Colours& c : cases) {
        SCOPED_TRACE(c.window);
        const EditorMarginColors got = editor_margin_colors(c.window);
        EXPECT_EQ(got.numbers, c.numbers);
        EXPECT_EQ(got.separator, c.separator);
        EXPECT_NE(got.background, c.window) << "the margin stands apart from the text";
    }
}

// The text area starts right of the margin, which widens when the line
// count gains a digit and narrows when it loses one.
TEST_F(EditorFiles, LineNumberMarginFollowsTheLineCount)
{
    load_aliases("a.ini", {"/a echo a"});
    editor_open(kEditorAliases);
    QApplication::processEvents();
    QPlainTextEdit* edit = editor_edit();
    auto* numbers = edit->findChild<QWidget*>("EditorLineNumbers");
    ASSERT_TRUE(numbers);
    const QFontMetrics fm(edit->font());
    auto text_left = [&] { return edit->viewport()->geometry().left() - edit->contentsRect().left(); };
    struct Case {
        int lines;
    };
    for (const Case& c : {Case{9}, Case{10}, Case{100}, Case{9}, Case{1}}) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << "x";
        edit->setPlainText(lines.join('\n'));
        QApplication::processEvents();
        const EditorMargin m = editor_margin(fm.horizontalAdvance(QString::number(c.lines)));
        EXPECT_EQ(text_left(), m.text_left);
        EXPECT_EQ(numbers->width(), m.text_left);
    }
}

// The check button and its menu item in each view: braces that check, or in
// the variables view an arrow that sorts; hidden in the users view.
TEST_F(EditorFiles, CheckButtonIconAndTipFollowTheView)
{
    load_aliases("a.ini", {"/a echo 1"});
    spit(path("vars.ini"), "[variables]\nn0=%b 2\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    struct Case {
        int view;
        bool shown;
        bool enabled;
        int icon_kind;
        const char* tip;
        const char* item_text;
    };
    const Case cases[] = {
        {kEditorAliases, true, true, 4, "Ayraçları denetle", "Ayraçları Denetle"},
        {kEditorPopups, true, true, 4, "Ayraçları denetle", "Ayraçları Denetle"},
        {kEditorScripts, true, true, 4, "Ayraçları denetle", "Ayraçları Denetle"},
        {kEditorVariables, true, true, 5, "Değişkenleri sırala", "Değişkenleri Sırala"},
        {kEditorUsers, false, false, 4, "Ayraçları denetle", "Ayraçları Denetle"},
        {kEditorAliases, true, true, 4, "Ayraçları denetle", "Ayraçları Denetle"},  // and back
    };
    editor_open(kEditorAliases);
    auto* button = editor_window()->findChild<QPushButton*>("EditorCheck");
    ASSERT_TRUE(button);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        editor_open(c.view);
        EXPECT_EQ(!button->isHidden(), c.shown);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->property("iconKind").toInt(), c.icon_kind);
        EXPECT_EQ(button->toolTip().toStdString(), c.tip);
        QAction* a = item(c.item_text);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->isEnabled(), c.enabled);
    }
}

// The variables sort orders: by the line, the line reversed, the value, the
// value reversed; equal keys keep their order; a line without a value sorts
// as an empty value.
TEST(EditorVariablesSort, OrdersTable)
{
    const std::vector<std::string> lines = {"%b 2", "%a 3", "%c 1", "%d", "%e  2"};
    struct Case {
        int order;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {2, {"%a 3", "%b 2", "%c 1", "%d", "%e  2"}},
        {21, {"%e  2", "%d", "%c 1", "%b 2", "%a 3"}},
        {22, {"%d", "%c 1", "%b 2", "%e  2", "%a 3"}},
        {23, {"%a 3", "%b 2", "%e  2", "%c 1", "%d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(editor_sort_variable_lines(lines, c.order), c.want);
    }
    EXPECT_TRUE(editor_sort_variable_lines({}, 2).empty());
    // Case is ignored, as in every list sort.
    EXPECT_EQ(editor_sort_variable_lines({"%B 1", "%a 2"}, 2), (std::vector<std::string>{"%a 2", "%B 1"}));
}

// Names and values sort in the order of the alphabet, case ignored: each
// Turkish letter after the letter it is written on, ı before i, both
// capital i's with i.
TEST(EditorVariablesSort, TurkishLettersStandInTheirPlaces)
{
    const std::vector<std::string> lines = {"%Çorba ş", "%dere s", "%çay Ü", "%cam u", "%İnci ğ", "%ılık g",
                                            "%Irmak ö", "%oya o"};
    struct Case {
        int order;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {2, {"%cam u", "%çay Ü", "%Çorba ş", "%dere s", "%ılık g", "%İnci ğ", "%Irmak ö", "%oya o"}},
        {21, {"%oya o", "%Irmak ö", "%İnci ğ", "%ılık g", "%dere s", "%Çorba ş", "%çay Ü", "%cam u"}},
        {22, {"%ılık g", "%İnci ğ", "%oya o", "%Irmak ö", "%dere s", "%Çorba ş", "%cam u", "%çay Ü"}},
        {23, {"%çay Ü", "%cam u", "%Çorba ş", "%dere s", "%Irmak ö", "%oya o", "%İnci ğ", "%ılık g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(editor_sort_variable_lines(lines, c.order), c.want);
    }
}

// Each press sorts by the next order, round and round; the variables keep
// their values and the shown text is the sorted file.
TEST_F(EditorFiles, VariablesButtonCyclesTheSortOrders)
{
    spit(path("vars.ini"), "[variables]\nn0=%b 2\nn1=%a 3\nn2=%c 1\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    var_index_rebuild();
    editor_open(kEditorVariables);
    auto* button = editor_window()->findChild<QPushButton*>("EditorCheck");
    ASSERT_TRUE(button);
    struct Step {
        int order;
        const char* text;
    };
    const Step steps[] = {
        {2, "%a 3\n%b 2\n%c 1"},
        {21, "%c 1\n%b 2\n%a 3"},
        {22, "%c 1\n%b 2\n%a 3"},
        {23, "%a 3\n%b 2\n%c 1"},
        {2, "%a 3\n%b 2\n%c 1"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.order);
        button->click();
        EXPECT_EQ(text(), st.text);
        std::string value;
        ASSERT_TRUE(var_find("%b", &value, nullptr));
        EXPECT_EQ(value, "2");
        ASSERT_TRUE(var_find("%a", &value, nullptr));
        EXPECT_EQ(value, "3");
    }
    EXPECT_TRUE(g_messages.empty()) << "sorting reports nothing";
    // A new editor starts again at the first order.
    editor_cancel();
    editor_open(kEditorVariables);
    EXPECT_EQ(editor_sort_variables(), 2);
    // Out of the variables view the same command checks braces, it sorts nothing.
    editor_open(kEditorUsers);
    EXPECT_EQ(editor_sort_variables(), 0);
}

// Cancel takes back what was edited in the editor, and only that: what
// scripts changed while it was open (variables set, an alias added to
// another alias file by /alias) stays, with the question answered no or
// without the question, each time.
TEST_F(EditorFiles, CancelKeepsWhatScriptsChangedMeanwhile)
{
    spit(path("vars.ini"), "[variables]\nn0=%sayac 1\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    var_index_rebuild();
    load_aliases("a.ini", {"/hi echo hi"});
    load_aliases("b.ini", {"/other echo other"});
    HookGuard hooks;  // the seams back as they were when the test ends
    window_test_reset();
    app_install_subsystems();
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    const struct {
        bool ask;
        const char* answer;
    } cases[] = {{false, nullptr}, {true, "no"}, {false, nullptr}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        ++round;
        editor_option_set(kEditorAskSave, c.ask ? 1 : 0);
        editor_open(kEditorAliases);
        ASSERT_EQ(alias_file_name_part(alias_file_current()->path), "a.ini");
        // The user edits a.ini and leaves its view, which stores it.
        QTextCursor cur = editor_edit()->textCursor();
        cur.movePosition(QTextCursor::End);
        editor_edit()->setTextCursor(cur);
        QTest::keyClick(editor_edit(), Qt::Key_Return);
        QTest::keyClicks(editor_edit(), "/edited echo e");
        editor_open(kEditorScripts);
        ASSERT_NE(alias_store_find("edited", nullptr, nullptr), nullptr);
        // Meanwhile scripts run.
        const std::string count = std::to_string(100 + round);
        ASSERT_EQ(var_set(nullptr, "%sayac", &count, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
        const std::string word = "değer " + std::to_string(round);
        ASSERT_EQ(var_set(nullptr, "%yeni" + std::to_string(round), &word, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
        const std::string added = "/alias b.ini added" + std::to_string(round) + " echo eklendi";
        ASSERT_EQ(script_exec_line(nullptr, added.c_str(), nullptr, 1, nullptr, nullptr, conn), 1)
            << script_error_state.text;
        ASSERT_NE(alias_store_find("added" + std::to_string(round), nullptr, nullptr), nullptr);

        QTimer answer;
        answer.setInterval(5);
        bool asked = false;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || asked || !c.answer)
                return;
            asked = true;
            if (auto* b = d->findChild<QAbstractButton*>(c.answer))
                b->click();
        });
        answer.start();
        QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
        answer.stop();
        EXPECT_EQ(asked, c.ask);
        EXPECT_EQ(editor_window(), nullptr);

        EXPECT_EQ(alias_store_find("edited", nullptr, nullptr), nullptr) << "the editor's edit is taken back";
        EXPECT_NE(alias_store_find("hi", nullptr, nullptr), nullptr);
        std::string value;
        ASSERT_TRUE(var_find("%sayac", &value, nullptr));
        EXPECT_EQ(value, count);
        ASSERT_TRUE(var_find("%yeni" + std::to_string(round), &value, nullptr));
        EXPECT_EQ(value, word);
        for (int r = 1; r <= round; ++r)
            EXPECT_NE(alias_store_find("added" + std::to_string(r), nullptr, nullptr), nullptr) << r;
        EXPECT_NE(alias_store_find("other", nullptr, nullptr), nullptr);
        test_drain_events();
    }
    editor_option_set(kEditorAskSave, 0);
    window_test_reset();
}

// Cancel after an edit in the variables view takes back that edit and
// nothing else: the values scripts set during the run (kept in memory
// until the program exits) stay, though the file on disk still holds the
// older ones; with the question answered no or without it.
TEST_F(EditorFiles, CancelInTheVariablesViewKeepsTheValuesScriptsSet)
{
    spit(path("vars.ini"), "[variables]\nn0=%sayac 1\nn1=%ad eski\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    var_index_rebuild();
    HookGuard hooks;
    window_test_reset();
    app_install_subsystems();
    auto value_of = [](const std::string& name) {
        std::string value;
        return var_find(name, &value, nullptr) ? value : std::string("(yok)");
    };
    const struct {
        bool ask;
        const char* answer;
    } cases[] = {{false, nullptr}, {true, "no"}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        ++round;
        editor_option_set(kEditorAskSave, c.ask ? 1 : 0);
        // Scripts counted before the editor opened, and while it is open.
        const std::string before = std::to_string(10 * round);
        ASSERT_EQ(var_set(nullptr, "%sayac", &before, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
        const std::string fresh = "yeni " + std::to_string(round);
        ASSERT_EQ(var_set(nullptr, "%taze", &fresh, nullptr, 0, 0, 0, 0, nullptr, 0), 1);
        editor_open(kEditorVariables);
        ASSERT_NE(editor_edit()->toPlainText().indexOf("%sayac " + QString::fromStdString(before)), -1);
        // The user changes a value and sorts (which stores the text).
        QString text = editor_edit()->toPlainText();
        text.replace("%ad eski", "%ad değişti");
        editor_edit()->selectAll();
        editor_edit()->insertPlainText(text);
        editor_sort_variables();
        ASSERT_EQ(value_of("%ad"), "değişti");
        QTimer answer;
        answer.setInterval(10);
        bool asked = false;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || asked || !c.answer)
                return;
            asked = true;
            if (auto* b = d->findChild<QAbstractButton*>(c.answer))
                b->click();
        });
        answer.start();
        QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
        answer.stop();
        EXPECT_EQ(asked, c.ask);
        EXPECT_EQ(editor_window(), nullptr);
        EXPECT_EQ(value_of("%ad"), "eski") << "the edit is taken back";
        EXPECT_EQ(value_of("%sayac"), before) << "what scripts counted stays";
        EXPECT_EQ(value_of("%taze"), fresh);
        EXPECT_EQ(slurp(path("vars.ini")), "[variables]\nn0=%sayac 1\nn1=%ad eski\n") << "nothing written";
        test_drain_events();
    }
    editor_option_set(kEditorAskSave, 0);
    window_test_reset();
}

// The same in the aliases, users and scripts views: Cancel takes back the
// edit, and an alias defined by /alias in the same file, a user added by
// /auser or a group turned off by /disable before it (kept in memory until
// the program writes the file) stays.
TEST_F(EditorFiles, CancelInTheOtherViewsKeepsWhatCommandsChanged)
{
    spit(path("users.ini"), "[users]\nn0=1:eski!*@*\n");
    ASSERT_TRUE(remote_file_load(path("users.ini"), kRemoteUsers, 9999, nullptr));
    ASSERT_TRUE(load_script("s.ini", "[script]\nn0=#grup on\nn1=on *:TEXT:*:#:echo s\nn2=#grup end\n"));
    AliasFile* aliases = load_aliases("a.ini", {"/hi echo hi"});
    ASSERT_TRUE(aliases);
    HookGuard hooks;
    window_test_reset();
    app_install_subsystems();
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    auto run = [&](const std::string& line) {
        EXPECT_EQ(script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn), 1)
            << line << ": " << script_error_state.text;
    };
    auto lines_of = [](int kind) {
        std::string out;
        const StringNode* first =
            kind < 0 ? alias_files_head->lines : remote_file_of_kind(kind)->lines;
        for (const StringNode* n = first; n; n = n->next)
            out += n->text + "|";
        return out;
    };
    editor_option_set(kEditorAskSave, 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::string added = "yeni" + std::to_string(round);
        run("/auser 5 " + added + "!*@*");
        run(round == 1 ? "/disable #grup" : "/enable #grup");
        run("/alias a.ini tanımlı" + std::to_string(round) + " echo t");
        const std::string users_before = lines_of(kRemoteUsers);
        const std::string script_before = lines_of(kRemoteScript);
        const std::string aliases_before = lines_of(-1);
        ASSERT_NE(users_before.find(added), std::string::npos);
        ASSERT_NE(aliases_before.find("tanımlı"), std::string::npos);
        for (int view : {kEditorAliases, kEditorUsers, kEditorScripts}) {
            editor_open(view);
            QTextCursor cur = editor_edit()->textCursor();
            cur.movePosition(QTextCursor::End);
            editor_edit()->setTextCursor(cur);
            editor_edit()->insertPlainText(view == kEditorUsers     ? "\n9:düzenlenen!*@*"
                                           : view == kEditorScripts ? "\nalias düzen echo d"
                                                                    : "\n/düzen echo d");
        }
        editor_open(kEditorAliases);  // leaving the view stores its text
        ASSERT_NE(lines_of(kRemoteUsers).find("düzenlenen"), std::string::npos);
        ASSERT_NE(lines_of(kRemoteScript).find("alias düzen"), std::string::npos);
        ASSERT_NE(lines_of(-1).find("/düzen"), std::string::npos);
        editor_cancel();
        EXPECT_EQ(editor_window(), nullptr);
        EXPECT_EQ(lines_of(kRemoteUsers), users_before) << "the user added stays, the edit goes";
        EXPECT_EQ(lines_of(kRemoteScript), script_before) << "the group stays as turned, the edit goes";
        EXPECT_EQ(lines_of(-1), aliases_before) << "the alias defined stays, the edit goes";
        EXPECT_NE(alias_store_find("tanımlı" + std::to_string(round), nullptr, nullptr), nullptr);
        EXPECT_EQ(alias_store_find("düzen", nullptr, nullptr), nullptr);
        test_drain_events();
    }
    EXPECT_EQ(slurp(path("users.ini")), "[users]\nn0=1:eski!*@*\n") << "nothing written";
    EXPECT_EQ(slurp(path("a.ini")), "[aliases]\nn0=/hi echo hi\n");
    window_test_reset();
}

// The close asks about what was edited in the editor, not about what
// scripts changed meanwhile: a variable set, an alias added by /alias, a
// user added by /auser, a group turned off leave the question out, while
// an edit of a file in the editor (the variables sorted too) still asks.
TEST_F(EditorFiles, TheCloseAsksOnlyAboutTheEditorsOwnChanges)
{
    spit(path("vars.ini"), "[variables]\nn0=%sayac 1\nn1=%abc 2\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    var_index_rebuild();
    spit(path("users.ini"), "[users]\nn0=1:eski\n");
    ASSERT_TRUE(remote_file_load(path("users.ini"), kRemoteUsers, 9999, nullptr));
    ASSERT_TRUE(load_script("s.ini", "[script]\nn0=#grup on\nn1=on *:TEXT:*:#:echo s\nn2=#grup end\n"));
    load_aliases("a.ini", {"/hi echo hi"});
    HookGuard hooks;  // the seams back as they were when the test ends
    window_test_reset();
    app_install_subsystems();
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    editor_option_set(kEditorAskSave, 1);
    auto run = [conn](const std::string& line) {
        EXPECT_EQ(script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn), 1)
            << line << ": " << script_error_state.text;
    };
    // Closes with Cancel, answering a question with no; whether it asked.
    auto close_asked = [] {
        bool asked = false;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || asked)
                return;
            asked = true;
            if (auto* b = d->findChild<QAbstractButton*>("no"))
                b->click();
        });
        answer.start();
        QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorCancel"), Qt::LeftButton);
        answer.stop();
        test_drain_events();
        return asked;
    };
    const char* const scripted[] = {"/set %sayac 5", "/alias a.ini added echo eklendi", "/auser 5 yeni",
                                    "/disable #grup", "/inc %sayac"};
    for (const char* line : scripted) {
        SCOPED_TRACE(line);
        editor_open(kEditorAliases);
        run(line);
        EXPECT_FALSE(close_asked());
        EXPECT_EQ(editor_window(), nullptr);
    }
    // The side that still asks: the editor's own edits.
    editor_open(kEditorAliases);
    QTest::keyClicks(editor_edit(), "x");
    editor_open(kEditorScripts);
    EXPECT_TRUE(close_asked()) << "an alias file edited";
    editor_open(kEditorVariables);
    ASSERT_EQ(editor_sort_variables(), 2);
    EXPECT_TRUE(close_asked()) << "the variables sorted";
    std::string value;
    ASSERT_TRUE(var_find("%sayac", &value, nullptr));
    EXPECT_EQ(value, "6") << "the scripts' variables stay";
    editor_option_set(kEditorAskSave, 0);
    window_test_reset();
}

// A script loaded or unloaded by a command while the editor shows the
// scripts is listed in (or taken out of) its file menu at once; the shown
// file that goes gives way to the view's current file, and the text the
// user had typed in a file that stays is kept. A command for another store
// leaves the shown text alone.
TEST_F(EditorFiles, LoadAndUnloadCommandsKeepTheOpenEditorInStep)
{
    HookGuard hooks;
    window_test_reset();
    app_install_subsystems();
    script_editor_install();  // the editor listens as the program joins it
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(load_script("bir.txt", "on *:TEXT:*:#:echo bir\n"));
    spit(path("iki ğ.txt"), "on *:TEXT:*:#:echo iki\n");
    auto run = [&](const std::string& line) {
        EXPECT_EQ(script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn), 1)
            << line << ": " << script_error_state.text;
        test_drain_events();
    };
    auto files_menu = [] {
        std::vector<std::string> out;
        for (QAction* a : editor_window()->findChild<QMenuBar*>()->actions())
            if (a->menu() && a->text() == "D&osyalar")
                for (QAction* item : a->menu()->actions())
                    if (item->isCheckable())
                        out.push_back(item->text().toStdString() + (item->isChecked() ? "*" : ""));
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        editor_open(kEditorScripts);
        ASSERT_EQ(editor_shown_file().view, kEditorScripts);
        EXPECT_EQ(files_menu(), (std::vector<std::string>{"&1 bir.txt*"}));
        // Typed into the shown script, not stored yet.
        QTextCursor cur = editor_edit()->textCursor();
        cur.movePosition(QTextCursor::End);
        editor_edit()->setTextCursor(cur);
        QTest::keyClicks(editor_edit(), " yazdim");

        run("/load -rs \"" + path("iki ğ.txt") + "\"");
        EXPECT_EQ(files_menu(), (std::vector<std::string>{"&1 bir.txt*", "&2 iki ğ.txt"}));
        EXPECT_NE(text().find("echo bir yazdim"), std::string::npos) << "the typed text stays";

        // An alias file loaded meanwhile is not this view's business.
        load_aliases("a.ini", {"/hi echo hi"});
        run("/load -a " + path("a.ini"));
        EXPECT_NE(text().find("echo bir yazdim"), std::string::npos);

        run("/unload -rs bir.txt");
        EXPECT_EQ(files_menu(), (std::vector<std::string>{"&1 iki ğ.txt*"}));
        EXPECT_EQ(text(), "on *:TEXT:*:#:echo iki");
        EXPECT_NE(editor_window()->windowTitle().indexOf("iki ğ.txt"), -1);

        // Back as it was for the next round.
        run("/load -rs " + path("bir.txt"));
        run("/unload -rs \"iki ğ.txt\"");
        run("/unload -a a.ini");
        EXPECT_EQ(files_menu(), (std::vector<std::string>{"&1 bir.txt*"}));
        editor_cancel();
    }
    window_test_reset();
}

// Every switch of the options and listen menus turns over from its menu
// item, is saved where it is kept, and touches no other switch; a second
// turn brings it back.
TEST_F(EditorFiles, OptionSwitchesToggleAndSave)
{
    struct Case {
        int item;
        const char* key;  // under "editor", or null when kept among the main options
        OptionId option;
    };
    const Case cases[] = {
        {kEditorListenCtcps, nullptr, OPT_REMOTE_CTCPS},
        {kEditorListenEvents, nullptr, OPT_REMOTE_EVENTS},
        {kEditorListenRaws, nullptr, OPT_REMOTE_RAW},
        {kEditorLoadWarning, "loadwarn", OPT_REMOTE_RAW},
        {kEditorAskSave, "asksave", OPT_REMOTE_RAW},
        {kEditorCheckChanges, "checkchanges", OPT_REMOTE_RAW},
        {kEditorIdentityWarning, nullptr, OPT_IDENTIFIER_WARNING},
        {kEditorOnDesktop, nullptr, OPT_N6_23},
        {kEditorOnTop, "ontop", OPT_REMOTE_RAW},
        {kEditorSavedPlace, "saveplace", OPT_REMOTE_RAW},
        {kEditorSearchSelection, nullptr, OPT_N6_29},
    };
    editor_open(kEditorScripts);
    std::vector<int> all = editor_listen_items();
    for (int i : editor_option_items())
        all.push_back(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* a = switch_item(c.item);
        ASSERT_TRUE(a);
        std::map<int, int> before;
        for (int i : all)
            before[i] = editor_option(i);
        a->trigger();
        EXPECT_EQ(editor_option(c.item), !before[c.item]);
        if (c.key)
            EXPECT_EQ(ini("editor", c.key), before[c.item] ? "0" : "1");
        else
            EXPECT_EQ(opt(c.option), !before[c.item]);
        for (int i : all) {
            if (i != c.item) {
                EXPECT_EQ(editor_option(i), before[i]) << "item " << i << " moved";
            }
        }
        a->trigger();
        EXPECT_EQ(editor_option(c.item), before[c.item]);
    }
    // The main option lines were written with the listen switches.
    editor_option_set(kEditorListenCtcps, 0);
    EXPECT_EQ(ini("options", "n2"), options_line_text(2));
    editor_option_set(kEditorListenCtcps, 1);
}

// The check for file changes is the switch of the watcher of the loaded
// script files: turned off from its menu item the watch stops (no question
// about a changed file comes), on again it watches the files' folder; the
// stored switch holds after the next start's settings load.
TEST_F(EditorFiles, TheCheckForFileChangesTurnsTheWatcher)
{
    const int saved_enabled = watcher_enabled;
    editor_option_set(kEditorCheckChanges, 1);
    load_aliases("a.ini", {"/hi echo hi"});
    watcher_stop();
    watcher_poll();
    ASSERT_EQ(watcher_watched_folders(), std::vector<std::string>{settings.path()});
    editor_open(kEditorAliases);
    QAction* item = switch_item(kEditorCheckChanges);
    ASSERT_TRUE(item);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        item->trigger();
        EXPECT_EQ(editor_option(kEditorCheckChanges), 0);
        watcher_poll();
        EXPECT_TRUE(watcher_watched_folders().empty()) << "turned off, nothing is watched";
        item->trigger();
        EXPECT_EQ(editor_option(kEditorCheckChanges), 1);
        watcher_poll();
        EXPECT_EQ(watcher_watched_folders(), std::vector<std::string>{settings.path()});
    }
    editor_cancel();
    // A start reads the stored switch.
    for (int stored : {0, 1, 0}) {
        SCOPED_TRACE(stored);
        ini_write("editor", "checkchanges", stored ? "1" : "0", main_ini_path);
        watcher_enabled = !stored;
        SettingsLoad load;
        settings_loaded.fire_range(kLoadFileWatch, kLoadFileWatch + 1, load);
        EXPECT_EQ(watcher_enabled, stored);
    }
    watcher_stop();
    watcher_enabled = saved_enabled;
}

// A listen switch turned from its menu item is the very switch the script
// engine tests before it raises events, ctcp or raw handlers: off at once,
// on again at the second turn; the other two stay as they were.
TEST_F(EditorFiles, ListenSwitchesReachTheEngine)
{
    struct Case {
        int item;
        int* engine;
    };
    const Case cases[] = {
        {kEditorListenCtcps, &event_switch_ctcps},
        {kEditorListenEvents, &event_switch_events},
        {kEditorListenRaws, &event_switch_raw},
    };
    for (const Case& c : cases) {
        opt_set(static_cast<OptionId>(c.item == kEditorListenCtcps    ? OPT_REMOTE_CTCPS
                                      : c.item == kEditorListenEvents ? OPT_REMOTE_EVENTS
                                                                      : OPT_REMOTE_RAW),
                1);
        *c.engine = 1;
    }
    editor_open(kEditorScripts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* a = switch_item(c.item);
        ASSERT_TRUE(a);
        a->trigger();
        EXPECT_EQ(*c.engine, 0) << "turned off";
        for (const Case& o : cases) {
            if (o.engine != c.engine) {
                EXPECT_EQ(*o.engine, 1) << "item " << o.item << " moved";
            }
        }
        a->trigger();
        EXPECT_EQ(*c.engine, 1) << "turned on again";
    }
}

// The identifier warning is the evaluator's own switch: off until the user
// turns it on, kept among the main options, on at once when its item is
// turned and off again at the second turn; a settings load gives the engine
// the stored value.
TEST_F(EditorFiles, IdentifierWarningItemReachesTheEvaluator)
{
    const int saved = opt(OPT_IDENTIFIER_WARNING);
    const int saved_engine = script_ident_warnings;
    opt_set(OPT_IDENTIFIER_WARNING, 0);
    script_ident_warnings = 0;
    editor_open(kEditorScripts);
    QAction* a = switch_item(kEditorIdentityWarning);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text().toStdString(), "&Kimlik Uyarısı");
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(editor_option(kEditorIdentityWarning), 0);
    for (int turn : {1, 0, 1}) {
        SCOPED_TRACE(turn);
        a->trigger();
        EXPECT_EQ(opt(OPT_IDENTIFIER_WARNING), turn);
        EXPECT_EQ(script_ident_warnings, turn);
    }
    script_ident_warnings = 0;
    event_switches_follow_options();
    EXPECT_EQ(script_ident_warnings, 1) << "the stored option after a settings load";
    opt_set(OPT_IDENTIFIER_WARNING, 0);
    event_switches_follow_options();
    EXPECT_EQ(script_ident_warnings, 0);
    opt_set(OPT_IDENTIFIER_WARNING, saved);
    script_ident_warnings = saved_engine;
}

// The user level is the default user level: shown in its item as ": %d",
// kept within 1..999, and the level the events give a user without a
// users-file line.
TEST_F(EditorFiles, UserLevelItemShowsAndLimitsTheLevel)
{
    const int saved = opt(OPT_DEFAULT_USER_LEVEL);
    const int saved_level = user_default_level;
    struct Case {
        int set;
        int want;
    };
    for (const Case& c : {Case{5, 5}, Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{999, 999}, Case{1000, 999}}) {
        SCOPED_TRACE(c.set);
        editor_option_set(kEditorUserLevel, c.set);
        EXPECT_EQ(opt(OPT_DEFAULT_USER_LEVEL), c.want);
        EXPECT_EQ(editor_option_caption(kEditorUserLevel), "K&ullanıcı Düzeyi: " + std::to_string(c.want));
        EXPECT_EQ(user_default_level, c.want);
    }
    EXPECT_EQ(editor_option_toggle(kEditorUserLevel), 999) << "the level is not a switch";
    opt_set(OPT_DEFAULT_USER_LEVEL, saved);
    user_default_level = saved_level;
}

// The listen menu belongs to the remote views only.
TEST_F(EditorFiles, ListenMenuOnlyInTheRemoteViews)
{
    editor_open(kEditorAliases);
    auto* listen = editor_window()->findChild<QMenu*>("EditorListen");
    auto* options = editor_window()->findChild<QMenu*>("EditorOptions");
    ASSERT_TRUE(listen && options);
    const std::pair<int, bool> cases[] = {{kEditorAliases, false}, {kEditorPopups, false}, {kEditorScripts, true},
                                          {kEditorUsers, true},    {kEditorVariables, true}, {kEditorAliases, false}};
    for (const auto& [view, shown] : cases) {
        SCOPED_TRACE(view);
        editor_open(view);
        EXPECT_EQ(listen->menuAction()->isVisible(), shown);
        EXPECT_TRUE(options->menuAction()->isVisible());
    }
}

// With return-to-the-saved-place off, switching back starts at the top;
// with it on, the caret comes back.
TEST_F(EditorFiles, SavedPlaceOptionDecidesTheCaretOnReturn)
{
    load_aliases("a.ini", {"/one echo 1", "/two echo 2", "/three echo 3"});
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        editor_option_set(kEditorSavedPlace, on);
        editor_open(kEditorAliases);
        QTextCursor c = editor_edit()->textCursor();
        c.setPosition(15);
        editor_edit()->setTextCursor(c);
        editor_open(kEditorPopups);
        editor_open(kEditorAliases);
        EXPECT_EQ(editor_edit()->textCursor().position(), on ? 15 : 0);
    }
    editor_option_set(kEditorSavedPlace, 1);
}

// Always on top applies to the open window at once, and back.
TEST_F(EditorFiles, OnTopOptionAppliesAtOnce)
{
    editor_option_set(kEditorOnTop, 0);
    editor_open(kEditorAliases);
    EXPECT_FALSE(editor_window()->windowFlags() & Qt::WindowStaysOnTopHint);
    editor_option_command(kEditorOnTop);
    EXPECT_TRUE(editor_window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(editor_window()->isVisible());
    editor_option_command(kEditorOnTop);
    EXPECT_FALSE(editor_window()->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Cancel with ask-when-saving on: a change in the shown file or in another
// file asks first; yes saves like OK, no reads the files back, cancel keeps
// the editor open; with nothing changed there is no question.
TEST_F(EditorFiles, CancelAsksAboutChangesWhenTheOptionIsOn)
{
    editor_option_set(kEditorAskSave, 1);
    struct Case {
        const char* answer;     // the button, or null when no question is expected
        bool change_shown;      // else another view's file is changed
        bool change;            // anything changed at all
        bool open_after;
        bool saved;
        const char* question;   // the text asked
    };
    const Case cases[] = {
        {"yes", true, true, false, true, "Gösterilen dosya değişti. Değişiklikler kaydedilsin mi?"},
        {"no", true, true, false, false, "Gösterilen dosya değişti. Değişiklikler kaydedilsin mi?"},
        {"cancel", true, true, true, false, "Gösterilen dosya değişti. Değişiklikler kaydedilsin mi?"},
        {"yes", false, true, false, true, "Bazı dosyalar değişti. Değişiklikler kaydedilsin mi?"},
        {nullptr, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer ? c.answer : "none") + (c.change_shown ? " shown" : " other"));
        alias_files_free();
        load_aliases("a.ini", {"/hi echo hi"});
        editor_open(kEditorAliases);
        if (c.change) {
            QTextCursor cur = editor_edit()->textCursor();
            cur.movePosition(QTextCursor::End);
            editor_edit()->setTextCursor(cur);
            QTest::keyClicks(editor_edit(), " there");
            if (!c.change_shown)
                editor_open(kEditorScripts);  // stores the alias file, shows another
        }
        // A poller of this case only: it must not outlive it.
        std::string asked;
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || shown)
                return;
            shown = true;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    asked = l->text().toStdString();
            auto* b = d->findChild<QAbstractButton*>(c.answer ? c.answer : "cancel");
            ASSERT_TRUE(b);
            b->click();
        });
        poll.start();
        editor_cancel();
        poll.stop();
        EXPECT_EQ(shown, c.answer != nullptr);
        if (c.answer) {
            EXPECT_EQ(asked, c.question);
        }
        EXPECT_EQ(editor_window() != nullptr, c.open_after);
        EXPECT_EQ(slurp(path("a.ini")).find("hi there") != std::string::npos, c.saved);
        if (editor_window()) {
            EXPECT_NE(text().find("hi there"), std::string::npos) << "the edit is kept";
            editor_option_set(kEditorAskSave, 0);
            editor_cancel();
            editor_option_set(kEditorAskSave, 1);
        }
        test_drain_events();
    }
    editor_option_set(kEditorAskSave, 0);
}

// No to the save question reads the stored files back from disk: they hold
// what the disk holds again, so the editor reopened and closed untouched
// asks nothing, and the next close asks only about a new edit.
TEST_F(EditorFiles, NoToTheSaveQuestionLeavesNoChangeBehind)
{
    struct Case {
        int view;
        const char* name;
        const char* on_disk;  // what the disk and the reopened editor hold
    };
    const Case cases[] = {
        {kEditorAliases, "a.ini", "/hi echo hi"},
        {kEditorScripts, "remote.ini", "alias selam echo -a Günaydın"},
        {kEditorPopups, "p.ini", "Selamla:/say Günaydın"},
    };
    editor_option_set(kEditorAskSave, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alias_files_free();
        remote_files_free_all();
        popup_files_free();
        if (c.view == kEditorAliases) {
            ASSERT_TRUE(load_aliases(c.name, {c.on_disk}));
        } else if (c.view == kEditorScripts) {
            ASSERT_TRUE(load_script(c.name, std::string("[script]\nn0=") + c.on_disk + "\n"));
        } else {
            spit(path(c.name), std::string("[cpopup]\nn0=") + c.on_disk + "\n");
            ASSERT_TRUE(popup_file_load(path(c.name), kPopupFileChannel));
        }
        auto open = [&c] {
            editor_open(c.view);
            if (c.view == kEditorPopups)
                editor_show_file(editor_view_files(kEditorPopups)[kPopupFileChannel]);
        };
        const std::string disk = slurp(path(c.name));
        // The close asks, and is answered each time with the button given;
        // whether it asked.
        auto close_answering = [](const char* button) {
            bool shown = false;
            QTimer poll;
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!d || !d->isVisible() || shown)
                    return;
                shown = true;
                auto* b = d->findChild<QAbstractButton*>(button);
                ASSERT_TRUE(b);
                b->click();
            });
            poll.start();
            editor_cancel();
            poll.stop();
            test_drain_events();
            return shown;
        };
        open();
        QTextCursor cur = editor_edit()->textCursor();
        cur.movePosition(QTextCursor::End);
        editor_edit()->setTextCursor(cur);
        QTest::keyClicks(editor_edit(), " yazdik");
        // Another view stores the edit into the file, which then counts as changed.
        editor_open(c.view == kEditorAliases ? kEditorScripts : kEditorAliases);
        EXPECT_TRUE(close_answering("no"));
        EXPECT_EQ(editor_window(), nullptr);
        EXPECT_EQ(slurp(path(c.name)), disk) << "no writes nothing";
        EXPECT_EQ(editor_any_file_changed(), 0);
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again);
            open();
            EXPECT_EQ(text().find("yazdik"), std::string::npos) << "the edit is gone";
            EXPECT_NE(text().find(c.on_disk), std::string::npos);
            EXPECT_FALSE(close_answering("cancel")) << "nothing changed, nothing to ask";
            EXPECT_EQ(editor_window(), nullptr);
        }
        // A new edit after that is asked about again, and no still writes nothing.
        open();
        QTest::keyClicks(editor_edit(), "x");
        editor_open(c.view == kEditorAliases ? kEditorScripts : kEditorAliases);
        EXPECT_TRUE(close_answering("no"));
        EXPECT_EQ(slurp(path(c.name)), disk);
        open();
        EXPECT_FALSE(close_answering("cancel"));
        EXPECT_EQ(editor_window(), nullptr);
    }
    popup_files_free();
    editor_option_set(kEditorAskSave, 0);
}

// A script with lines longer than the editor shows (4,150 characters): the
// editor shows them cut, but an edit of another line and OK, twice, leave
// them whole on disk. The long line that was edited by hand is written as
// it was shown and edited.
// Save As writes the long lines nobody changed whole into the new file, as
// a save under the same name does; a line edited goes as shown.
TEST_F(EditorFiles, SaveAsKeepsTheLongLinesWhole)
{
    std::string turkish;
    for (int i = 0; i < 3000; ++i)
        turkish += i % 2 ? "ğ" : "İ";
    const std::string long_line = "alias uzun echo -a " + turkish;
    spit(path("vars.ini"), "[variables]\nn0=%uzun " + turkish + "\n");
    ASSERT_TRUE(remote_file_load(path("vars.ini"), kRemoteVariables, 9999, nullptr));
    var_index_rebuild();
    ASSERT_NE(load_aliases("a.ini", {"/kisa echo a", "/" + long_line.substr(6)}), nullptr);
    ASSERT_NE(load_script("s.kst", "alias kisa echo a\n" + long_line + "\n"), nullptr);
    const struct {
        int view;
        const char* name;
        std::string whole;  // how the long line reads in the file
    } cases[] = {
        {kEditorAliases, "a2.ini", "n1=/" + long_line.substr(6)},
        {kEditorScripts, "s2.kst", long_line},
        {kEditorVariables, "v2.ini", "n0=%uzun " + turkish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor_open(c.view);
        ASSERT_LE(editor_edit()->toPlainText().toUtf8().size(), 4150 + 40) << "shown cut";
        editor_edit()->moveCursor(QTextCursor::End);
        editor_edit()->insertPlainText(QString::fromUtf8(c.view == kEditorVariables ? "\n%yeni çalıştı" : "\n; yeni satır"));
        editor_store_shown();
        ASSERT_EQ(editor_save_as(editor_shown_file(), path(c.name)), kSaveAsDone);
        const std::string saved = slurp(path(c.name));
        EXPECT_NE(saved.find(c.whole + "\n"), std::string::npos);
        EXPECT_NE(saved.find(c.view == kEditorVariables ? "çalıştı" : "; yeni satır"), std::string::npos);
        editor_ok();
    }
}

TEST_F(EditorFiles, AnEditElsewhereKeepsTheLongLinesWhole)
{
    auto long_line = [](const std::string& head, std::size_t chars) {
        const char* letters[] = {"ş", "ı", "ğ", "ü", "ö", "ç", "İ", " ", "x", "Ş"};
        std::string s = head;
        for (std::size_t i = head.size(); i < chars; ++i)
            s += letters[i % 10];
        return s;
    };
    const std::string l5000 = long_line("alias uzun1 echo -a ", 5000);
    const std::string l10000 = long_line("alias uzun2 echo -a ", 10000);
    const std::string file = "; Türkçe: çğıöşü İĞÜŞÖÇ\n" + l5000 + "\nalias kisa { echo -a Merhaba dünya }\n" + l10000 +
                             "\non *:TEXT:*:#:echo -a şimdi geldi\n";
    ASSERT_NE(load_script("uzun.kst", file), nullptr);
    std::string expected = file;
    for (const char* added : {"alias yeni { echo -a çalıştı }", "alias bir { echo -a daha }"}) {
        SCOPED_TRACE(added);
        editor_open(kEditorScripts);
        ASSERT_EQ(editor_file_path(editor_shown_file()), path("uzun.kst"));
        // Shown cut, as the editor's line limit wants.
        const QStringList shown = editor_edit()->toPlainText().split('\n');
        ASSERT_GE(shown.size(), 5);
        EXPECT_LE(shown[1].toUtf8().size(), 4150);
        QTextCursor c = editor_edit()->textCursor();
        c.movePosition(QTextCursor::End);
        editor_edit()->setTextCursor(c);
        QTest::keyClick(editor_edit(), Qt::Key_Return);
        editor_edit()->insertPlainText(QString::fromUtf8(added));
        editor_ok();
        ASSERT_EQ(editor_window(), nullptr);
        expected += std::string(added) + "\n";
        EXPECT_EQ(slurp(path("uzun.kst")), expected);
    }
    // The long line edited at its start: written as shown, the rest of the
    // file untouched.
    editor_open(kEditorScripts);
    QTextCursor c = editor_edit()->textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::Down);
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 6);
    editor_edit()->setTextCursor(c);
    QTest::keyClick(editor_edit(), Qt::Key_Delete);
    const std::string shown_line = editor_edit()->toPlainText().split('\n')[1].toStdString();
    editor_ok();
    const std::string saved = slurp(path("uzun.kst"));
    EXPECT_NE(saved.find("\n" + shown_line + "\n"), std::string::npos);
    EXPECT_EQ(saved.find(l5000), std::string::npos);
    EXPECT_NE(saved.find("\n" + l10000 + "\n"), std::string::npos);
}

// A users file written in the editor: lines inside a "/*" ... "*/" block
// give nobody a level once OK is pressed, as after a load of the file, and
// the first line after the block that names the user does.
TEST_F(EditorFiles, UsersCommentedOutInTheEditorGetNoLevel)
{
    spit(path("users.ini"), "[users]\nn0=5:bob\n");
    ASSERT_TRUE(remote_file_load(path("users.ini"), kRemoteUsers, 9999, nullptr));
    editor_open(kEditorUsers);
    QTextCursor cur = editor_edit()->textCursor();
    cur.select(QTextCursor::Document);
    cur.insertText(QString::fromUtf8("/*\n9:bob\n9,şef:*!*@*.example\n*/\n  =2,dost:bob\n4:*!*@host.example\n"));
    QTest::mouseClick(editor_window()->findChild<QAbstractButton*>("EditorOk"), Qt::LeftButton);
    ASSERT_EQ(editor_window(), nullptr);
    struct Case {
        const char* nick;
        const char* address;
        int level;
        const char* list;
    } const cases[] = {
        {"bob", nullptr, 2, "=2,dost"},
        {"bob", "bob@host.example", 2, "=2,dost"},
        {"amy", "amy@host.example", 4, "4"},
        {"amy", "amy@other.example", 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + (c.address ? c.address : ""));
        const std::string address = c.address ? c.address : "";
        std::string list, mask;
        EXPECT_EQ(user_levels_of_address(c.nick, c.address ? &address : nullptr, &list, &mask, nullptr), c.level);
        EXPECT_EQ(list, c.list);
    }
    EXPECT_NE(slurp(path("users.ini")).find("n1=9:bob"), std::string::npos) << "the block is kept as written";
}
