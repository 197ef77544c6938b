// The frame's menu bar and commands, MDI arrangement, window placement,
// modes, transparency, the language module and the confirmations.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "app/child_widgets.h"
#include "app/confirm.h"
#include "app/desktop_switch.h"
#include "app/dispatch.h"
#include "model/connection.h"
#include "app/frame_layout.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/input_dialog.h"
#include "app/mdi_arrange.h"
#include "app/window_options.h"
#include "app/window_ops.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "display/input_procs.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

namespace {

std::string editbox_text_of(WindowRecord* rec)
{
    QWidget* box = rec->editbox.get();
    return box ? edit_get_qtext(box).toStdString() : "?";
}

std::string ini_value(const char* section, const char* key)
{
    std::string out;
    ini_read(section, key, "", out, 1024, main_ini_path);
    return out;
}

// A frame with its MDI client made the program's frame, a temporary settings
// folder, and the frame's menus built.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_test_reset();
        app_wire_frame();  // the frame's production wiring
        ASSERT_TRUE(settings.dir.made());
        QMdiArea* mdi = window_test_mdi();
        saved_frame = frame_window;
        frame_window = qobject_cast<QMainWindow*>(mdi->window());
        ASSERT_TRUE(frame_window);
        frame_window->showNormal();
        frame_window->resize(1000, 700);
        main_settings.compact_mode = 0;
        opt_set(OPT_FAVOURITES_IN_MAIN_MENU, 1);
        // Arrangement runs without the program's auto-arrange and grouping.
        mdi_auto_arrange = 0;
        ASSERT_EQ(frame_menu_build(), 1);
        window_test_pump();
    }
    void TearDown() override
    {
        frame_menus_destroy();
        if (frame_window)
            frame_window->menuBar()->clear();
        main_settings.compact_mode = 0;
        opt_set(OPT_FAVOURITES_IN_MAIN_MENU, 1);
        opt_set(OPT_DESKTOP_WINDOWS_ON_TOP, 0);
        window_test_reset();
        frame_window = saved_frame;
    }

    // Opens `n` channels of a connection; their MDI frames in opening order.
    std::vector<QMdiSubWindow*> open_channels(Connection* conn, int n, const std::string& stem = "#c")
    {
        std::vector<QMdiSubWindow*> out;
        for (int i = 0; i < n; ++i) {
            WindowRecord* rec = window_test_open(stem + std::to_string(i), kWinChannel, 0, conn);
            EXPECT_TRUE(rec);
            if (rec)
                out.push_back(qobject_cast<QMdiSubWindow*>(win_container(rec->hwnd.get())));
        }
        window_test_pump();
        return out;
    }

    // Visible, restored MDI frames.
    std::vector<QMdiSubWindow*> restored_children()
    {
        std::vector<QMdiSubWindow*> out;
        for (QMdiSubWindow* sub : mdi_client()->subWindowList())
            if (sub->isVisible() && !sub->isMinimized())
                out.push_back(sub);
        return out;
    }

    void trigger(int id)
    {
        QAction* a = frame_menu_action(id);
        ASSERT_TRUE(a) << id;
        a->trigger();
        window_test_pump();
    }

    HookGuard guard;
    TempSettingsDir settings{"kest_frame"};
    QPointer<QMainWindow> saved_frame;
};

// ---- The menu bar ----

struct MenuItemCase {
    int id;
    const char* text;
    const char* menu;  // the menu of the bar that holds it
};

const MenuItemCase kMenuItems[] = {
    {100, "&Temizle", "&Dosya"},
    {101, "&Bağlan", "&Dosya"},
    {102, "Bağlantıyı &Kes", "&Dosya"},
    {104, "Server S&eç...", "&Dosya"},
    {105, "&Çıkış", "&Dosya"},
    {110, "&Menü Çubuğu", "&Görünüm"},
    {111, "&Araç Çubuğu", "&Görünüm"},
    {112, "&Pencere Çubuğu", "&Görünüm"},
    {210, "A&ğaç Çubuğu", "&Görünüm"},
    {120, "&Ana Menüde", "&Görünüm"},
    {121, "A&raçlar Menüsünde", "&Görünüm"},
    {122, "&Normal", "&Görünüm"},
    {123, "&Kompakt", "&Görünüm"},
    {131, "&Notify Listesi", "&Görünüm"},
    {132, "&URL Listesi", "&Görünüm"},
    {133, "&Renkler...", "&Görünüm"},
    {134, "&Yazı Tipi...", "&Görünüm"},
    {140, "&Temizle", "&Kanallar"},
    {141, "Kanal &Ekle...", "&Kanallar"},
    {142, "Kanalları &Düzenle...", "&Kanallar"},
    {150, "&Kanal Listesi", "&Araçlar"},
    {203, "&Script Editörü", "&Araçlar"},
    {151, "Dosya &Gönder...", "&Araçlar"},
    {152, "DCC &Chat...", "&Araçlar"},
    {154, "Alınan &Dosyalar...", "&Araçlar"},
    {155, "&Log Dosyaları...", "&Araçlar"},
    {156, "Ad&res Defteri...", "&Araçlar"},
    {157, "&Online Zamanlayıcı...", "&Araçlar"},
    {159, "S&eçenekler...", "&Araçlar"},
    {170, "&Yatay Döşe", "&Pencere"},
    {171, "&Dikey Döşe", "&Pencere"},
    {172, "&Basamakla", "&Pencere"},
    {173, "&Simgeleri Düzenle", "&Pencere"},
    {174, "Pencere S&eçenekleri...", "&Pencere"},
    {175, "Pencere S&ırası...", "&Pencere"},
    {176, "Kap&at", "&Pencere"},
    {190, "İçin&dekiler", "&Yardım"},
    {191, "&Ara...", "&Yardım"},
    {192, "Son &Haberler", "&Yardım"},
    {193, "&Mesaj Panosu", "&Yardım"},
    {194, "&Güncelle...", "&Yardım"},
    {195, "Ha&kkında...", "&Yardım"},
};

// The top-level menu of the bar that (through its submenus) holds `action`.
QString bar_menu_of(QAction* action)
{
    for (QAction* top : frame_window->menuBar()->actions()) {
        std::vector<QMenu*> todo{top->menu()};
        while (!todo.empty()) {
            QMenu* m = todo.back();
            todo.pop_back();
            if (!m)
                continue;
            for (QAction* a : m->actions()) {
                if (a == action)
                    return top->text();
                if (a->menu())
                    todo.push_back(a->menu());
            }
        }
    }
    return QString();
}

TEST_F(FrameFixture, MenuBarHoldsEveryFrameCommandUnderItsMenu)
{
    ASSERT_TRUE(frame_window->menuBar()->isVisibleTo(frame_window));
    QStringList tops;
    for (QAction* a : frame_window->menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, QStringList({"&Dosya", "&Görünüm", "&Kanallar", "&Araçlar", "&Pencere", "&Yardım"}));
    for (const MenuItemCase& c : kMenuItems) {
        QAction* a = frame_menu_action(c.id);
        ASSERT_TRUE(a) << c.id;
        EXPECT_EQ(a->text().toStdString(), c.text) << c.id;
        EXPECT_EQ(bar_menu_of(a).toStdString(), c.menu) << c.id;
    }
    int pos = 0;
    EXPECT_EQ(frame_menu_find_item(9999, &pos), nullptr);
    EXPECT_EQ(pos, -1);
}

// The letter of a menu item is typed on a Turkish keyboard while the menu
// is open: the toolkit matches it by the upper case of what the key types,
// the same under every locale, so the key that types "i" matches I and never
// the dotted capital. In each menu of the bar, and each submenu, every
// item's letter is one such key, and no two items share one (the second
// would only be highlighted, never chosen, by its letter).
TEST_F(FrameFixture, EveryMenuItemLetterIsOneKeyOfATurkishKeyboard)
{
    const auto key_of = [](QChar letter) {
        const QChar typed = letter == QChar(0x130) ? QLatin1Char('i') : letter.toLower();
        return typed.toUpper().unicode();
    };
    QStringList problems;
    std::vector<QMenu*> todo;
    for (QAction* top : frame_window->menuBar()->actions())
        todo.push_back(top->menu());
    while (!todo.empty()) {
        QMenu* menu = todo.back();
        todo.pop_back();
        if (!menu)
            continue;
        std::map<int, QString> taken;
        for (QAction* a : menu->actions()) {
            if (a->menu())
                todo.push_back(a->menu());
            const QString text = a->text();
            const int at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            if (at < 0)
                continue;
            const QChar letter = text.at(at + 1);
            const int key = key_of(letter);
            if (QKeySequence::mnemonic(text)[0].key() != key)
                problems << menu->title() + ": " + text + " cannot be chosen by its letter";
            if (taken.count(key))
                problems << menu->title() + ": " + text + " shares its letter with " + taken[key];
            else
                taken[key] = text;
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// A menu item whose dialog or window is not built yet tells the user so in
// the active window, with the error sound; one that is built stays quiet.
TEST_F(FrameFixture, AnItemWhoseWindowIsNotBuiltYetSaysSoInTheActiveWindow)
{
    static int beeps = 0;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    Connection* conn = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    win_activate(chan->hwnd, 0);
    window_test_pump();
    auto last_line = [&] {
        const StringNode* n = chan->lines;
        while (n && n->next)
            n = n->next;
        return n ? n->text : std::string();
    };
    // The three items stand for items not built yet: a handler that serves
    // one is taken off for the test and put back at its end.
    const int unserved[] = {192, 193, 142};
    FrameMenuCommandFn served[3] = {};
    for (int i = 0; i < 3; ++i) {
        served[i] = frame_menu_command(unserved[i]);
        frame_menu_command_register(unserved[i], nullptr);
    }
    app_messages_set_frame(nullptr);  // no frame of another test holds them
    frame_proc_install();  // the frame takes its private messages
    frame_menu_install();  // and handles its own
    for (int round = 0; round < 2; ++round) {  // asked again: said again
        SCOPED_TRACE(round);
        const int lines_before = strlist_count(chan->lines);
        trigger(192);
        EXPECT_EQ(last_line(), "* Son Haberler: not available yet");
        trigger(193);
        EXPECT_EQ(last_line(), "* Mesaj Panosu: not available yet");
        trigger(142);  // posted to the frame first
        EXPECT_EQ(last_line(), "* Kanalları Düzenle...: not available yet");
        EXPECT_EQ(strlist_count(chan->lines), lines_before + 3);
    }
    EXPECT_EQ(beeps, 6);

    static int opened = 0;
    opened = 0;
    ASSERT_EQ(frame_menu_command_register(195, [](int, intptr_t) { ++opened; return 1; }), 1);
    const int lines_before = strlist_count(chan->lines);
    trigger(195);
    frame_menu_command_register(195, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(strlist_count(chan->lines), lines_before);
    EXPECT_EQ(beeps, 6);
    for (int i = 0; i < 3; ++i)
        if (served[i])
            frame_menu_command_register(unserved[i], served[i]);
}

// A part that serves a menu command registers it: the item then runs its
// handler with the id and the lparam its row gives, says nothing, and beeps
// only when the handler answers that its dialog was already open. Ids the
// frame serves itself cannot be taken over.
TEST_F(FrameFixture, RegisteredMenuCommandsRunTheirHandlerWithTheirIdAndLparam)
{
    static int beeps = 0;
    static int answer = 1;
    static std::vector<std::pair<int, intptr_t>> calls;
    beeps = 0;
    calls.clear();
    beep_play_hook = [](int) { ++beeps; };
    Connection* conn = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    win_activate(chan->hwnd, 0);
    window_test_pump();
    const FrameMenuCommandFn record = [](int id, intptr_t lparam) {
        calls.emplace_back(id, lparam);
        return answer;
    };
    // Items of the menu bar are picked there; the others come as the frame
    // command the toolbar and the popups send.
    const struct {
        int item;
        bool in_menu;
        intptr_t lparam;  // what the handler gets
    } cases[] = {{104, true, 0}, {159, true, 0}, {194, true, 0}, {130, false, 2}, {202, false, 0}};
    for (const auto& c : cases)
        ASSERT_EQ(frame_menu_command_register(c.item, record), 1) << c.item;
    for (int own : {101, 105, 133, 176, 999})
        EXPECT_EQ(frame_menu_command_register(own, record), 0) << own << " is not the registry's";

    for (answer = 1; answer >= 0; --answer) {
        SCOPED_TRACE(answer);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.item);
            calls.clear();
            const int lines_before = strlist_count(chan->lines);
            const int beeps_before = beeps;
            if (c.in_menu) {
                trigger(c.item);
            } else {
                EXPECT_EQ(frame_on_command(frame_window, static_cast<uintptr_t>(c.item), 0), 1);
                window_test_pump();
            }
            EXPECT_EQ(calls, (std::vector<std::pair<int, intptr_t>>{{c.item, c.lparam}}));
            EXPECT_EQ(strlist_count(chan->lines), lines_before) << "a served item says nothing";
            EXPECT_EQ(beeps, beeps_before + (answer ? 0 : 1)) << "already open: one beep";
        }
    }

    for (const auto& c : cases) {
        frame_menu_command_register(c.item, nullptr);
        EXPECT_EQ(frame_menu_command(c.item), nullptr);
    }
    calls.clear();
    const int lines_before = strlist_count(chan->lines);
    trigger(194);  // gone again: not available, and no handler runs
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(strlist_count(chan->lines), lines_before + 1);
}

TEST_F(FrameFixture, MenuChecksFollowTheSettingsAndBuildingTwiceKeepsOneBar)
{
    opt_set(OPT_TOOLBAR_SHOWN, 0);
    opt_set(OPT_SWITCHBAR_SHOWN, 1);
    ASSERT_EQ(frame_menu_build(), 1);
    ASSERT_EQ(frame_menu_build(), 1);
    window_test_pump();
    EXPECT_EQ(frame_window->menuBar()->actions().size(), 6);
    EXPECT_FALSE(frame_menu_action(111)->isChecked());
    EXPECT_TRUE(frame_menu_action(112)->isChecked());
    EXPECT_TRUE(frame_menu_action(122)->isChecked());
    EXPECT_FALSE(frame_menu_action(123)->isChecked());
    EXPECT_TRUE(frame_menu_action(120)->isChecked());
    EXPECT_FALSE(frame_menu_action(121)->isChecked());
}

TEST_F(FrameFixture, HiddenMenubarMovesTheMenusIntoTheSystemMenuAfterPosition)
{
    trigger(110);  // the menu bar off, through its own item
    EXPECT_EQ(opt(OPT_MENUBAR_SHOWN), 0);
    EXPECT_FALSE(frame_window->menuBar()->isVisibleTo(frame_window));
    EXPECT_FALSE(ini_value("options", "n5").empty());  // the options were saved
    QMenu* sys = frame_system_menu();
    ASSERT_TRUE(sys);
    const QList<QAction*> items = sys->actions();
    ASSERT_GE(items.size(), 11);
    EXPECT_EQ(items[0]->data().toInt(), 265);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->data().toInt(), 261);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "&Pozisyon");
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text(), "&Dosya");
    EXPECT_EQ(items[10]->text(), "&Yardım");
    // The commands still work from there, and the bar comes back.
    QAction* back = frame_menu_action(110);
    ASSERT_TRUE(back);
    back->trigger();
    window_test_pump();
    EXPECT_EQ(opt(OPT_MENUBAR_SHOWN), 1);
    EXPECT_TRUE(frame_window->menuBar()->isVisibleTo(frame_window));
    EXPECT_EQ(frame_system_menu()->actions().size(), 5);
}

// The title bar belongs to the window manager, which also takes Alt+Space:
// a right click on the menu bar beside its menus opens the frame's system
// menu at the mouse; one on a menu's title leaves it to that menu.
TEST_F(FrameFixture, RightClickBesideTheMenusOpensTheSystemMenuAtTheMouse)
{
    QMenuBar* bar = frame_window->menuBar();
    QMenu* sys = frame_system_menu();
    ASSERT_TRUE(sys);
    const QList<QAction*> titles = bar->actions();
    ASSERT_EQ(titles.size(), 6);
    const QRect last = bar->actionGeometry(titles.back());
    ASSERT_LT(last.right() + 30, bar->width());
    struct Case {
        const char* where;
        QPoint at;
        bool opens;
    };
    const Case cases[] = {
        {"just past the last menu", QPoint(last.right() + 2, last.center().y()), true},
        {"on the first menu's title", bar->actionGeometry(titles.front()).center(), false},
        {"on the last menu's title", last.center(), false},
        {"well beside the menus", QPoint(last.right() + 25, 2), true},
        {"the same place again", QPoint(last.right() + 25, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        sys->hide();
        window_test_pump();
        const QPoint global = bar->mapToGlobal(c.at);
        QContextMenuEvent click(QContextMenuEvent::Mouse, c.at, global);
        QApplication::sendEvent(bar, &click);
        window_test_pump();
        EXPECT_EQ(sys->isVisible(), c.opens);
        if (c.opens) {
            EXPECT_EQ(sys->pos(), global);
            // It is the whole system menu: on top and the position submenu.
            EXPECT_EQ(sys->actions().value(1)->data().toInt(), 261);
            EXPECT_EQ(sys->actions().value(3)->text(), "&Pozisyon");
        }
        for (QAction* title : titles)
            EXPECT_FALSE(title->menu()->isVisible()) << title->text().toStdString();
    }
    sys->hide();
    window_test_pump();
}

// With the menu bar hidden its menus are in the main window's own menu, but
// the window manager keeps Alt+Space and the title bar: Alt pressed and let
// go by itself in the main window opens that menu. Alt with another key, a
// click in between, or a shown menu bar leave it shut.
TEST_F(FrameFixture, AltAloneOpensTheMainWindowsMenuWhileTheMenuBarIsHidden)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    WindowRecord* rec = window_test_open("#c", kWinChannel, 0, conn);
    ASSERT_TRUE(rec && rec->editbox.get());
    QWidget* box = rec->editbox.get();
    dispatch_set_mdi_area(mdi_client());
    dispatch_install();
    QMenu* sys = frame_system_menu();
    ASSERT_TRUE(sys);
    enum Between { kNothing, kKey, kClick };
    struct Case {
        const char* what;
        bool menubar;
        Between between;
        bool opens;
    };
    const Case cases[] = {
        {"alone, bar hidden", false, kNothing, true},
        {"alone again", false, kNothing, true},
        {"with an arrow key", false, kKey, false},
        {"with a click", false, kClick, false},
        {"alone, bar shown", true, kNothing, false},
        {"alone, bar hidden once more", false, kNothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((opt(OPT_MENUBAR_SHOWN) != 0) != c.menubar)
            trigger(110);
        ASSERT_EQ(win_op_menubar_shown(), c.menubar ? 1 : 0);
        sys->hide();
        window_test_pump();
        QKeyEvent alt_down(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(box, &alt_down);
        if (c.between == kKey) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier);
            QApplication::sendEvent(box, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::AltModifier);
            QApplication::sendEvent(box, &up);
        } else if (c.between == kClick) {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)),
                              Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
            QApplication::sendEvent(box, &click);
        }
        QKeyEvent alt_up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(box, &alt_up);
        window_test_pump();
        EXPECT_EQ(sys->isVisible(), c.opens);
        if (c.opens) {
            EXPECT_EQ(sys->pos(), frame_window->mapToGlobal(QPoint(0, 0)));
            EXPECT_EQ(sys->actions().value(5)->text(), "&Dosya");  // the menus are in it
        }
    }
    sys->hide();
    window_test_pump();
    dispatch_uninstall();
}

// Alt+- opens a window's own menu from its input box: inside the main window
// the frame's menu, and on the desktop (where the window manager draws the
// title bar) the window's menu at its top left corner, with the entry that
// takes it back into the main window.
TEST_F(FrameFixture, AltMinusOpensTheWindowsMenuInsideTheMainWindowAndOnTheDesktop)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    WindowRecord* inside = window_test_open("#mdi", kWinChannel, 0, conn);
    WindowRecord* outside = window_test_open("#masa", kWinChannel, 0, conn);
    ASSERT_TRUE(inside && outside);
    win_toggle_desktop(outside->hwnd.get(), 0);
    window_test_pump();
    ASSERT_TRUE(outside->hwnd.get() && !win_is_mdi_child(outside->hwnd.get()));
    dispatch_set_mdi_area(mdi_client());
    dispatch_install();
    for (WindowRecord* rec : {inside, outside}) {
        SCOPED_TRACE(rec->name);
        QWidget* box = rec->editbox.get();
        ASSERT_TRUE(box);
        QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::AltModifier, QStringLiteral("-"));
        QApplication::sendEvent(box, &minus);
        window_test_pump();
        QWidget* outer = win_container(rec->hwnd.get());
        QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(shown);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(outer)) {
            EXPECT_EQ(shown, sub->systemMenu());
        } else {
            EXPECT_EQ(shown, rec->system_menu.get());
            EXPECT_EQ(shown->pos(), outer->mapToGlobal(QPoint(0, 0)));
        }
        bool has_switch = false;
        for (QAction* a : shown->actions())
            has_switch = has_switch || win_sysmenu_action_id(a) == 265;
        EXPECT_TRUE(has_switch);
        shown->hide();
        window_test_pump();
    }
    dispatch_uninstall();
}

TEST_F(FrameFixture, FavouritesMoveTheChannelsMenuIntoToolsOnce)
{
    trigger(121);
    QMenu* tools = frame_menu_find_item(159, nullptr);
    ASSERT_TRUE(tools);
    QMenu* channels = frame_menu_find_item(142, nullptr);
    ASSERT_TRUE(channels);
    EXPECT_EQ(tools->actions().value(0), channels->menuAction());
    EXPECT_TRUE(frame_menu_action(121)->isChecked());
    // The choice is kept in the mode line (its thirteenth number).
    const QStringList fields = QString::fromStdString(ini_value("mode", "normal")).split(',');
    ASSERT_EQ(fields.size(), 15);
    EXPECT_EQ(fields[12], "0");
    // Asked again: nothing moves twice.
    trigger(121);
    int in_tools = 0;
    for (QAction* a : frame_menu_find_item(159, nullptr)->actions())
        if (a->menu() && a->menu()->title() == channels->title())
            ++in_tools;
    EXPECT_EQ(in_tools, 1);
    trigger(120);
    EXPECT_NE(frame_menu_find_item(159, nullptr)->actions().value(0)->text(), "&Kanallar");
    EXPECT_EQ(frame_window->menuBar()->actions().size(), 6);
}

// Where the favourites go is an option: it is saved with the options and a
// new start (the options read again, the menu built again) keeps it, both
// ways and chosen twice over.
TEST_F(FrameFixture, TheFavouritesChoiceOutlivesARestart)
{
    const struct {
        int id;
        bool in_tools;
    } cases[] = {{121, true}, {121, true}, {120, false}, {120, false}, {121, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        trigger(c.id);
        // Kept in the saved options, where the next start reads it.
        const QStringList n7 = QString::fromStdString(ini_value("options", "n7")).split(',');
        ASSERT_GT(n7.size(), 34);
        EXPECT_EQ(n7[34], c.in_tools ? "0" : "1");
        options_reset();
        ASSERT_EQ(opt(OPT_FAVOURITES_IN_MAIN_MENU), 1) << "the default";
        options_load();
        ASSERT_EQ(frame_menu_build(), 1);
        window_test_pump();
        QMenu* tools = frame_menu_find_item(159, nullptr);
        QMenu* channels = frame_menu_find_item(142, nullptr);
        ASSERT_TRUE(tools && channels);
        EXPECT_EQ(tools->actions().value(0) == channels->menuAction(), c.in_tools);
        EXPECT_EQ(frame_window->menuBar()->actions().contains(channels->menuAction()), !c.in_tools);
        EXPECT_EQ(frame_menu_action(121)->isChecked(), c.in_tools);
        EXPECT_EQ(frame_menu_action(120)->isChecked(), !c.in_tools);
    }
}

// ---- Window arrangement ----

TEST_F(FrameFixture, TileHorizontallyAndVerticallyShareTheClientWithoutOverlap)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    open_channels(conn, 2);
    struct Case {
        int id;
        bool side_by_side;
    };
    for (Case c : {Case{170, false}, Case{171, true}}) {
        SCOPED_TRACE(c.id);
        trigger(c.id);
        std::vector<QMdiSubWindow*> subs = restored_children();
        ASSERT_EQ(subs.size(), 3u);  // the status window and two channels
        const QRect room = mdi_client()->viewport()->rect();
        int covered = 0;
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const QRect r = subs[i]->geometry();
            covered += r.width() * r.height();
            if (c.side_by_side) {
                EXPECT_EQ(r.top(), room.top());
                EXPECT_EQ(r.height(), room.height());
            } else {
                EXPECT_EQ(r.left(), room.left());
                EXPECT_EQ(r.width(), room.width());
            }
            for (std::size_t j = i + 1; j < subs.size(); ++j)
                EXPECT_FALSE(r.intersects(subs[j]->geometry())) << i << " " << j;
        }
        EXPECT_EQ(covered, room.width() * room.height());
    }
}

// Many windows are tiled in a grid, as the MDI client tiles them: as many
// columns as the whole square root of the count holds (horizontal tiling:
// that many windows to a column), the last column taking the rest; they
// never become strips too thin to show anything but their captions.
TEST_F(FrameFixture, TilingManyWindowsMakesAGridOfColumns)
{
    struct Case {
        int windows;  // the status window and its channels
        int id;       // 170 horizontal, 171 vertical
        std::vector<int> per_column;
    };
    const Case cases[] = {
        {2, 170, {2}},       {2, 171, {1, 1}},    {3, 170, {3}},       {3, 171, {1, 1, 1}},
        {4, 170, {2, 2}},    {4, 171, {2, 2}},    {5, 170, {2, 3}},    {6, 170, {3, 3}},
        {6, 171, {2, 2, 2}}, {12, 170, {4, 4, 4}}, {12, 171, {3, 3, 3, 3}}, {22, 170, {5, 5, 5, 7}},
    };
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    int open = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windows << " windows, command " << c.id);
        if (c.windows > open) {
            open_channels(conn, c.windows - open, "#t" + std::to_string(open));
            open = c.windows;
        }
        trigger(c.id);
        trigger(c.id);  // a second tiling gives the same grid
        std::vector<QMdiSubWindow*> subs = restored_children();
        ASSERT_EQ(static_cast<int>(subs.size()), c.windows);
        const QRect room = mdi_client()->viewport()->rect();
        std::map<int, std::vector<QRect>> columns;
        int covered = 0;
        for (QMdiSubWindow* sub : subs) {
            columns[sub->x()].push_back(sub->geometry());
            covered += sub->width() * sub->height();
        }
        std::vector<int> counts;
        for (auto& [left, rects] : columns) {
            counts.push_back(static_cast<int>(rects.size()));
            std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
            // Each column is stacked from the top to the bottom of the client.
            EXPECT_EQ(rects.front().top(), room.top()) << left;
            EXPECT_EQ(rects.back().bottom(), room.bottom()) << left;
            for (std::size_t i = 1; i < rects.size(); ++i)
                EXPECT_EQ(rects[i].top(), rects[i - 1].bottom() + 1) << left << " " << i;
        }
        EXPECT_EQ(counts, c.per_column);
        EXPECT_EQ(covered, room.width() * room.height());
    }
}

// A window far off in the client gives it scroll bars; arranging brings
// every window back in, the scroll bars go, and the windows share the whole
// client, not the smaller room the scroll bars had left.
TEST_F(FrameFixture, ArrangingAwayTheScrollBarsFillsTheWholeClient)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 3);
    for (int id : {170, 171, 172}) {
        SCOPED_TRACE(id);
        ch[0]->move(mdi_client()->viewport()->width() + 300, mdi_client()->viewport()->height() + 200);
        window_test_pump();
        ASSERT_TRUE(mdi_client()->verticalScrollBar()->isVisible());
        trigger(id);
        window_test_pump();
        EXPECT_FALSE(mdi_client()->verticalScrollBar()->isVisible());
        EXPECT_FALSE(mdi_client()->horizontalScrollBar()->isVisible());
        const QRect room = mdi_client()->viewport()->rect();
        QRect reach;
        for (QMdiSubWindow* sub : restored_children())
            reach = reach.united(sub->geometry());
        EXPECT_EQ(reach, room);
    }
}

TEST_F(FrameFixture, CascadeStepsEachWindowOneCaptionDownAndRightTopMostLast)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 3);
    ASSERT_EQ(ch.size(), 3u);
    mdi_client()->setActiveSubWindow(ch[1]);
    window_test_pump();
    trigger(172);
    std::vector<QMdiSubWindow*> top_first = mdi_children_top_first();
    ASSERT_EQ(top_first.size(), 4u);
    EXPECT_EQ(top_first.front(), ch[1]);
    const int step = mdi_cascade_step();
    const int n = static_cast<int>(top_first.size());
    for (int i = 0; i < n; ++i) {
        const QRect r = top_first[static_cast<std::size_t>(i)]->geometry();
        EXPECT_EQ(r.topLeft(), QPoint((n - 1 - i) * step, (n - 1 - i) * step)) << i;
        EXPECT_EQ(r.size(), top_first[0]->size());
    }
    // Every window stays inside the client.
    const QRect room = mdi_client()->viewport()->rect();
    for (QMdiSubWindow* sub : top_first)
        EXPECT_TRUE(room.contains(sub->geometry())) << sub->geometry().x();
}

TEST_F(FrameFixture, TilingWithGroupingPutsTheCurrentConnectionFirst)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    ASSERT_TRUE(a && b);
    std::vector<QMdiSubWindow*> of_a = open_channels(a, 2, "#a");
    std::vector<QMdiSubWindow*> of_b = open_channels(b, 2, "#b");
    opt_set(OPT_ARRANGE_GROUP_BY_CONNECTION, 1);
    opt_set(OPT_ARRANGE_ORDER_BY_CREATION, 1);
    // The active window makes b the current connection.
    mdi_client()->setActiveSubWindow(of_b[1]);
    window_test_pump();
    ASSERT_EQ(conn_current(), b);
    trigger(170);
    auto record_conn = [](QMdiSubWindow* sub) { return win_record_of(sub->widget())->conn; };
    std::vector<QMdiSubWindow*> rows = restored_children();
    // Tiling order: the grid's columns from the left, each from the top.
    std::sort(rows.begin(), rows.end(), [](QMdiSubWindow* x, QMdiSubWindow* y) {
        return x->x() != y->x() ? x->x() < y->x() : x->y() < y->y();
    });
    ASSERT_GE(rows.size(), 4u);
    // b's windows come first, then a's, in connection-list order.
    std::size_t first_a = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (record_conn(rows[i]) != b) {
            first_a = i;
            break;
        }
    for (std::size_t i = first_a; i < rows.size(); ++i)
        EXPECT_NE(record_conn(rows[i]), b) << i;
    EXPECT_EQ(first_a, 3u);  // b's status window and its two channels

    // Without grouping the stack decides: the active window stays on top.
    opt_set(OPT_ARRANGE_GROUP_BY_CONNECTION, 0);
    mdi_client()->setActiveSubWindow(of_a[0]);
    window_test_pump();
    trigger(170);
    EXPECT_EQ(of_a[0]->pos(), QPoint(0, 0));
}

TEST_F(FrameFixture, CloseCommandClosesOnlyTheActiveChildAndNothingWithoutOne)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 2);
    mdi_client()->setActiveSubWindow(ch[0]);
    window_test_pump();
    const std::size_t before = mdi_client()->subWindowList().size();
    trigger(176);
    EXPECT_EQ(mdi_client()->subWindowList().size(), before - 1);
    EXPECT_FALSE(win_find_channel("#c0", conn));
    EXPECT_TRUE(win_find_channel("#c1", conn));

    // No active child: nothing closes.
    mdi_client()->setActiveSubWindow(nullptr);
    window_test_pump();
    if (!mdi_client()->activeSubWindow()) {
        const std::size_t now = mdi_client()->subWindowList().size();
        EXPECT_EQ(frame_on_command(frame_window, 176, 0), 1);
        window_test_pump();
        EXPECT_EQ(mdi_client()->subWindowList().size(), now);
    }
}

TEST_F(FrameFixture, ArrangeIconsLinesMinimisedChildrenAlongTheBottom)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 2);
    for (QMdiSubWindow* sub : ch)
        sub->showMinimized();
    window_test_pump();
    for (QMdiSubWindow* sub : ch)
        sub->move(300, 40);
    trigger(173);
    const QRect room = mdi_client()->viewport()->rect();
    EXPECT_EQ(ch[0]->geometry().bottom(), room.bottom());
    EXPECT_EQ(ch[1]->geometry().bottom(), room.bottom());
    EXPECT_EQ(ch[0]->x(), 0);
    EXPECT_EQ(ch[1]->x(), ch[0]->width());
}

// Without the bars the minimised windows are reached by their icons: more
// icons than one row holds make two rows, and tiling or cascading leaves
// both uncovered, the icons lined up along the bottom (one dragged away
// comes back into the rows).
TEST_F(FrameFixture, ArrangingLeavesEveryRowOfIconsUncovered)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    opt_set(OPT_SWITCHBAR_SHOWN, 0);
    opt_set(OPT_TREEBAR_SHOWN, 0);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 14);
    std::vector<QMdiSubWindow*> icons(ch.begin(), ch.begin() + 9);
    for (QMdiSubWindow* sub : icons)
        sub->showMinimized();
    window_test_pump();
    const QRect room = mdi_client()->viewport()->rect();
    const int per_row = room.width() / icons[0]->width();
    ASSERT_GE(per_row, 1);
    ASSERT_LT(per_row, static_cast<int>(icons.size()));  // the icons take two rows or more
    for (int id : {170, 171, 172}) {
        SCOPED_TRACE(id);
        icons[4]->move(room.center());  // one icon dragged up into the client
        window_test_pump();
        trigger(id);
        const std::vector<QMdiSubWindow*> shown = restored_children();
        ASSERT_EQ(shown.size(), 6u);  // the status window and five channels
        int band_top = room.bottom() + 1;
        for (QMdiSubWindow* icon : icons) {
            ASSERT_TRUE(icon->isVisible() && icon->isMinimized());
            EXPECT_TRUE(room.contains(icon->geometry()));
            band_top = std::min(band_top, icon->y());
            for (QMdiSubWindow* sub : shown)
                EXPECT_FALSE(sub->geometry().intersects(icon->geometry()))
                    << win_record_of(icon->widget())->name << " under " << win_record_of(sub->widget())->name;
        }
        EXPECT_LE(band_top, room.bottom() + 1 - 2 * icons[0]->height());  // two rows of them
        for (QMdiSubWindow* sub : shown)
            EXPECT_LE(sub->geometry().bottom(), band_top - 1);
    }
}

TEST_F(FrameFixture, SwitchbarHidesMinimisedIconsAndBringsThemBack)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1);
    opt_set(OPT_SWITCHBAR_SHOWN, 0);
    opt_set(OPT_TREEBAR_SHOWN, 0);
    ch[0]->showMinimized();
    window_test_pump();
    trigger(112);  // switchbar on: the icon goes
    EXPECT_EQ(opt(OPT_SWITCHBAR_SHOWN), 1);
    EXPECT_FALSE(ch[0]->isVisible());
    trigger(112);  // off again: the icon is back
    EXPECT_TRUE(ch[0]->isVisible());
    EXPECT_TRUE(ch[0]->isMinimized());
}

TEST_F(FrameFixture, CompactModeDropsTilingAndTreebarItemsAndRemembersEachMode)
{
    frame_window->setGeometry(50, 60, 900, 650);
    window_test_pump();
    trigger(123);
    EXPECT_EQ(main_settings.compact_mode, 1);
    for (int id : {170, 171, 172, 173, 174, 210})
        EXPECT_EQ(frame_menu_action(id), nullptr) << id;
    QMenu* window_menu = frame_menu_find_item(176, nullptr);
    ASSERT_TRUE(window_menu);
    EXPECT_FALSE(window_menu->actions().value(0)->isSeparator());
    EXPECT_EQ(ini_value("mode", "state"), "compact");
    EXPECT_EQ(ini_value("mode", "normal").substr(0, 11), "50,60,900,6");
    // No saved compact placement: 260 by 400 centred on the work area.
    QRect work;
    win_get_monitor_rects(frame_window, nullptr, &work, nullptr);
    EXPECT_EQ(frame_window->size(), QSize(260, 400));
    EXPECT_EQ(frame_window->geometry().topLeft(),
              QPoint(work.left() + (work.width() - 260) / 2, work.top() + (work.height() - 400) / 2));
    EXPECT_EQ(opt(OPT_TREEBAR_SHOWN), 1);
    EXPECT_EQ(opt(OPT_TREEBAR_SIDE), 1);

    // The same mode again changes and writes nothing.
    const std::string compact_line = ini_value("mode", "compact");
    frame_set_mode(1);
    EXPECT_EQ(ini_value("mode", "compact"), compact_line);

    // Back to normal: its frame and its menu come back.
    trigger(122);
    EXPECT_EQ(main_settings.compact_mode, 0);
    EXPECT_EQ(frame_window->geometry(), QRect(50, 60, 900, 650));
    EXPECT_TRUE(frame_menu_action(170));
    EXPECT_TRUE(frame_menu_action(210));
    EXPECT_EQ(ini_value("mode", "state"), "normal");
    EXPECT_FALSE(ini_value("mode", "compact").empty());
}

// Compact mode has no room for an MDI client: a window cannot be moved into
// it, by its system menu or otherwise, and the entry is not offered until
// normal mode returns.
TEST_F(FrameFixture, CompactModeKeepsWindowsOutOfTheMdiClient)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#tight");
    QWidget* hwnd = ch[0]->widget();
    WindowRecord* rec = win_record_of(hwnd);
    ASSERT_TRUE(rec);
    QMenu* menu = win_system_menu(rec);
    ASSERT_TRUE(menu);
    auto entry = [menu]() -> QAction* {
        for (QAction* act : menu->actions())
            if (win_sysmenu_action_id(act) == 265)
                return act;
        return nullptr;
    };
    ASSERT_TRUE(entry());
    EXPECT_TRUE(entry()->isVisible());
    frame_set_mode(1);
    window_test_pump();
    ASSERT_FALSE(win_is_mdi_child(hwnd));
    EXPECT_FALSE(entry()->isVisible());
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(menu_sys_command(hwnd, 265), 1);
        window_test_pump();
        EXPECT_FALSE(win_is_mdi_child(hwnd));
        EXPECT_EQ(win_toggle_desktop(hwnd, 1), hwnd);
        EXPECT_FALSE(win_is_mdi_child(hwnd));
        EXPECT_TRUE(hwnd->isVisible());
    }
    frame_set_mode(0);
    window_test_pump();
    EXPECT_TRUE(win_is_mdi_child(hwnd));
    EXPECT_TRUE(entry()->isVisible());
}

// Back in normal mode, a window opened during compact mode goes where its
// kind's option puts it; one that was on the desktop before stays there.
TEST_F(FrameFixture, WindowsOpenedInCompactModeTakeTheirKindsSideAfterIt)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> before = open_channels(conn, 1, "#before");
    QWidget* desk = before[0]->widget();
    win_toggle_desktop(desk, 0);
    window_test_pump();
    ASSERT_FALSE(win_is_mdi_child(desk));
    for (int option : {1, 0}) {
        SCOPED_TRACE(option);
        opt_set(OPT_MDI_CHANNEL, option);
        frame_set_mode(1);
        window_test_pump();
        WindowRecord* rec = window_test_open("#during" + std::to_string(option), kWinChannel, 0, conn);
        ASSERT_TRUE(rec);
        QWidget* hwnd = rec->hwnd.get();
        EXPECT_FALSE(win_is_mdi_child(hwnd));
        frame_set_mode(0);
        window_test_pump();
        EXPECT_EQ(win_is_mdi_child(hwnd) != 0, option == 1);
        EXPECT_TRUE(hwnd->isVisible());
        EXPECT_FALSE(win_is_mdi_child(desk));
        win_close_request(hwnd);
        window_test_pump();
    }
    opt_set(OPT_MDI_CHANNEL, 1);
}

TEST_F(FrameFixture, CompactModePutsChildrenOnTheDesktopKeepingTheirTextAndBringsThemBack)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#keep");
    ch[0]->setGeometry(20, 30, 400, 250);
    window_test_pump();
    WindowRecord* rec = win_find_channel("#keep0", conn);
    ASSERT_TRUE(rec);
    QWidget* hwnd = rec->hwnd.get();
    ASSERT_TRUE(rec->editbox.get());
    QTest::keyClicks(rec->editbox.get(), "typed text");
    const std::string typed = "typed text";

    trigger(123);
    EXPECT_FALSE(win_is_mdi_child(hwnd));
    EXPECT_TRUE(hwnd->isWindow());
    EXPECT_TRUE(hwnd->isVisible());
    EXPECT_EQ(rec->hwnd.get(), hwnd);  // the same window, the same record
    EXPECT_EQ(win_find_channel("#keep0", conn), rec);
    EXPECT_EQ(editbox_text_of(rec), typed);
    // Asking again for the kind it already is changes nothing.
    EXPECT_EQ(win_toggle_desktop(hwnd, 0), hwnd);
    EXPECT_TRUE(hwnd->isWindow());

    trigger(122);
    ASSERT_TRUE(win_is_mdi_child(hwnd));
    EXPECT_EQ(win_container(hwnd)->geometry(), QRect(20, 30, 400, 250));
    EXPECT_EQ(editbox_text_of(rec), typed);
    // Closing it still does the closing work once.
    win_container(hwnd)->close();
    window_test_pump();
    EXPECT_FALSE(win_find_channel("#keep0", conn));
}

TEST_F(FrameFixture, OnTopItemTogglesTheFramesStayOnTop)
{
    EXPECT_FALSE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);
    QAction* on_top = nullptr;
    for (QAction* a : frame_system_menu()->actions())
        if (a->data().toInt() == 261)
            on_top = a;
    ASSERT_TRUE(on_top);
    on_top->trigger();
    window_test_pump();
    EXPECT_TRUE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(on_top->isChecked());
    on_top->trigger();
    window_test_pump();
    EXPECT_FALSE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(on_top->isChecked());
}

// The frame's on-top state is its on-top option: item 261 sets and saves
// it, and the start-up's keep-on-top step gives a frame that lost the flag
// its stay-on-top flag again only while the option is set.
TEST_F(FrameFixture, OnTopItemIsTheSavedOnTopOption)
{
    QAction* on_top = nullptr;
    for (QAction* a : frame_system_menu()->actions())
        if (a->data().toInt() == 261)
            on_top = a;
    ASSERT_TRUE(on_top);
    auto stored = [] {
        // Position 20 of option line "n6".
        std::string line = ini_value("options", "n6");
        for (int i = 0; i < 20; ++i) {
            const auto comma = line.find(',');
            if (comma == std::string::npos)
                return std::string("<short>");
            line.erase(0, comma + 1);
        }
        return line.substr(0, line.find(','));
    };
    on_top->trigger();
    window_test_pump();
    EXPECT_EQ(opt(OPT_DESKTOP_WINDOWS_ON_TOP), 1);
    EXPECT_EQ(stored(), "1");
    on_top->trigger();
    window_test_pump();
    EXPECT_EQ(opt(OPT_DESKTOP_WINDOWS_ON_TOP), 0);
    EXPECT_EQ(stored(), "0");

    // Off: keeping the frame on top leaves it alone, however often it runs.
    for (int i = 0; i < 2; ++i)
        frame_keep_topmost();
    EXPECT_FALSE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);

    // On, as read at start-up, with a frame that lacks the flag: it gets it,
    // and a second tick changes nothing.
    opt_set(OPT_DESKTOP_WINDOWS_ON_TOP, 1);
    ASSERT_EQ(frame_menu_build(), 1);
    on_top = nullptr;
    for (QAction* a : frame_system_menu()->actions())
        if (a->data().toInt() == 261)
            on_top = a;
    ASSERT_TRUE(on_top);
    EXPECT_TRUE(on_top->isChecked()) << "the menu shows the option";
    for (int i = 0; i < 2; ++i) {
        frame_keep_topmost();
        window_test_pump();
        EXPECT_TRUE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(frame_window->isVisible()) << "shown as it was";
    }
    // The item then takes it off.
    on_top->trigger();
    window_test_pump();
    EXPECT_FALSE(frame_window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(on_top->isChecked());
}

// ---- Window placement ----

TEST_F(FrameFixture, SavedPlacementComesBackAndTheNetworkKeyWins)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#place");
    ch[0]->setGeometry(40, 30, 300, 200);
    window_test_pump();
    QWidget* hwnd = ch[0]->widget();
    conn->network = "TestNet";
    win_save_position(hwnd, -1, "", 0);
    EXPECT_EQ(ini_value("windows", "#place0"), "40,300,30,200,0,1,0");
    EXPECT_EQ(ini_value("windows", "#place0-TestNet"), "40,300,30,200,0,1,0");

    int l, w, t, h, s, m, o;
    ini_write("windows", "#place0-TestNet", "70,310,80,210,0,1,0", main_ini_path);
    ASSERT_EQ(win_load_position(hwnd, "", &l, &w, &t, &h, &s, &m, &o, conn), 1);
    EXPECT_EQ(QRect(l, t, w, h), QRect(70, 80, 310, 210));
    conn->network.clear();
    ASSERT_EQ(win_load_position(hwnd, "", &l, &w, &t, &h, &s, &m, &o, conn), 1);
    EXPECT_EQ(QRect(l, t, w, h), QRect(40, 30, 300, 200));

    // The window's place survives closing and opening it again.
    ch[0]->setGeometry(90, 50, 320, 220);
    window_test_pump();
    ch[0]->close();
    window_test_pump();
    EXPECT_EQ(ini_value("windows", "#place0"), "90,320,50,220,0,1,0");
    std::vector<QMdiSubWindow*> again = open_channels(conn, 1, "#place");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->geometry(), QRect(90, 50, 320, 220));
}

// A hand-edited place with numbers at or past the ends of the integer range,
// taken back by the system menu's position restore, keeps the window inside
// the MDI client, whole.
TEST_F(FrameFixture, RestoringAPlacementWithHugeNumbersKeepsTheWindowInside)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#huge");
    ASSERT_EQ(ch.size(), 1u);
    const QRect mdi = mdi_client()->viewport()->rect();
    const char* values[] = {
        "100,99999999999,100,99999999999,0,1,0",
        "100,2147483647,100,2147483647,0,1,0",
        "2147483647,300,2147483647,200,0,1,0",
        "-99999999999,300,-99999999999,200,0,1,0",
        "50,-2147483648,60,-99999999999,0,1,0",
    };
    for (const char* v : values) {
        SCOPED_TRACE(v);
        ch[0]->setGeometry(10, 10, 200, 150);
        ini_write("windows", "#huge0", v, main_ini_path);
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_EQ(menu_sys_command(ch[0]->widget(), 256), 1);
            window_test_pump();
            const QRect g = ch[0]->geometry();
            EXPECT_TRUE(mdi.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            EXPECT_GE(g.width(), 10);
            EXPECT_GE(g.height(), 10);
        }
    }
}

// Clearing a window's saved place (for it alone, or for every window) puts
// it back where and as large as a new window with no saved place opens, not
// shrunk to a speck in the corner.
TEST_F(FrameFixture, ClearingAPlacementGivesTheDefaultPlaceAndSize)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    const QRect mdi = mdi_client()->viewport()->rect();
    const int step = mdi_cascade_step();
    for (int id : {250, 291}) {
        SCOPED_TRACE(id);
        std::vector<QMdiSubWindow*> ch = open_channels(conn, 2, "#clear" + std::to_string(id) + "_");
        ASSERT_EQ(ch.size(), 2u);
        for (QMdiSubWindow* sub : ch) {
            sub->setGeometry(200, 150, 300, 200);
            win_save_position(sub->widget(), -1, "", 0);
        }
        window_test_pump();
        win_cascade_reset();
        ASSERT_EQ(menu_sys_command(ch[0]->widget(), id), 1);
        window_test_pump();
        const QRect g = ch[0]->geometry();
        EXPECT_EQ(g.size(), QSize(mdi.width() / 3 + mdi.width() / 2, mdi.height() / 4 + mdi.height() / 2));
        EXPECT_EQ(g.x() % step, 0);
        EXPECT_EQ(g.x(), g.y());
        EXPECT_EQ(ini_value("windows", ("#clear" + std::to_string(id) + "_0").c_str()), "");
        // The other window is cleared only by the command for every window.
        const std::string other = ini_value("windows", ("#clear" + std::to_string(id) + "_1").c_str());
        if (id == 250) {
            EXPECT_EQ(other, "200,300,150,200,0,1,0");
            EXPECT_EQ(ch[1]->geometry(), QRect(200, 150, 300, 200));
        } else {
            EXPECT_EQ(other, "");
            EXPECT_GT(ch[1]->width(), 300);
        }
        for (QMdiSubWindow* sub : ch)
            win_close(sub->widget());
        window_test_pump();
    }
}

// A window that was never shown in the normal state (opened minimised from
// its saved place, or minimised on its way back from the desktop) keeps its
// normal size for the kind's saved size, not the size of its icon.
TEST_F(FrameFixture, AWindowNeverShownRestoredSavesItsNormalSize)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    struct Case {
        const char* what;
        bool via_desktop;
    };
    for (const Case c : {Case{"opened minimised", false}, Case{"minimised back from the desktop", true}}) {
        SCOPED_TRACE(c.what);
        const std::string name = c.via_desktop ? "#back" : "#shut";
        if (!c.via_desktop)
            ini_write("windows", name.c_str(), "40,320,30,210,1,1,0", main_ini_path);
        WindowRecord* rec = window_test_open(name, kWinChannel, 0, conn);
        ASSERT_TRUE(rec);
        window_test_pump();
        QWidget* hwnd = rec->hwnd.get();
        if (c.via_desktop) {
            win_container(hwnd)->setGeometry(40, 30, 320, 210);
            ASSERT_EQ(win_minimize(hwnd, 0), 1);
            window_test_pump();
            // There and back twice: the second trip starts from a frame
            // that was never shown restored.
            for (int trip = 0; trip < 2; ++trip) {
                ASSERT_TRUE(win_toggle_desktop(hwnd, 0));
                window_test_pump();
                EXPECT_EQ(hwnd->normalGeometry().size(), QSize(320, 210)) << trip;
                ASSERT_TRUE(win_toggle_desktop(hwnd, 1));
                window_test_pump();
            }
        }
        ASSERT_TRUE(win_is_mdi_child(hwnd));
        ASSERT_TRUE(win_container(hwnd)->isMinimized());
        for (int twice = 0; twice < 2; ++twice) {
            win_save_position(hwnd, -1, "wchannel", 2);
            EXPECT_EQ(ini_value("windows", "wchannel"), "-1,320,-1,210,1,1,0");
        }
        win_close(hwnd);
        window_test_pump();
    }
}

// A maximised child moved onto the desktop takes its normal place there,
// not the whole MDI client.
TEST_F(FrameFixture, AMaximisedChildGoesToTheDesktopAtItsNormalSize)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#wide");
    ASSERT_EQ(ch.size(), 1u);
    QWidget* hwnd = ch[0]->widget();
    ch[0]->setGeometry(40, 30, 320, 210);
    ch[0]->showMaximized();
    window_test_pump();
    ASSERT_TRUE(win_toggle_desktop(hwnd, 0));
    window_test_pump();
    EXPECT_TRUE(hwnd->isMaximized());
    hwnd->showNormal();
    window_test_pump();
    EXPECT_EQ(hwnd->size(), QSize(320, 210));
    win_close(hwnd);
    window_test_pump();
}

// A window saved while maximised or minimised keeps the place it had in
// the normal state, with the state beside it; saved twice, the same.
TEST_F(FrameFixture, APlacementSavedOutOfTheNormalStateIsTheNormalOne)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#state");
    ASSERT_EQ(ch.size(), 1u);
    QMdiSubWindow* frame = ch[0];
    frame->setGeometry(40, 30, 300, 200);
    window_test_pump();
    const struct {
        const char* what;
        void (QWidget::*show)();
        const char* saved;
    } cases[] = {
        {"maximised", &QWidget::showMaximized, "40,300,30,200,2,1,0"},
        {"minimised", &QWidget::showMinimized, "40,300,30,200,1,1,0"},
        {"normal again", &QWidget::showNormal, "40,300,30,200,0,1,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        (frame->*c.show)();
        window_test_pump();
        for (int twice = 0; twice < 2; ++twice) {
            win_save_position(frame->widget(), -1, "", 0);
            EXPECT_EQ(ini_value("windows", "#state0"), c.saved);
        }
    }
}

struct LoadCase {
    const char* value;
    int result;
    int left, width, top, height;
};

TEST_F(FrameFixture, LoadingPlacementsReadsEdgeCasesAsTheRulesSay)
{
    const QRect mdi = mdi_client()->viewport()->rect();
    const LoadCase cases[] = {
        {"0,0,0,0,0,1,0", 0, 0, 0, 0, 0},                  // counts as none
        {"-1,300,-1,200,0,1,0", 1, kUnsetCoord, 300, kUnsetCoord, 200},  // size only
        {"20,300,10,200,2,1,0", 1, 20, 300, 10, 200},
        {"5000,300,10,200,0,1,0", 1, 0, 300, 10, 200},     // beyond the right edge
        {"-50,300,10,200,0,1,0", 1, 0, 300, 10, 200},      // more than 10 left of it
        {"-8,300,-9,200,0,1,0", 1, -8, 300, -9, 200},      // within 10: kept
        {"30,300,9000,200,0,1,0", 1, 30, 300, 0, 200},     // below the bottom
        {"12,340", 1, 12, 340, 0, 0},                      // a short line
        {"20,4294967396,10,200,0,1,0", 1, 20, INT_MAX, 10, 200},  // past int: the largest
    };
    ASSERT_GT(mdi.width(), 100);
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.value);
        ini_write("windows", "wtest", c.value, main_ini_path);
        int l = -7, w = -7, t = -7, h = -7, s, m, o;
        int r = win_load_position(nullptr, "wtest", &l, &w, &t, &h, &s, &m, &o, nullptr);
        EXPECT_EQ(r, c.result);
        if (r) {
            EXPECT_EQ(l, c.left);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(t, c.top);
            EXPECT_EQ(h, c.height);
        }
    }
    int l, w, t, h, s, m, o;
    EXPECT_EQ(win_load_position(nullptr, "missing", &l, &w, &t, &h, &s, &m, &o, nullptr), 0);
}

TEST(WindowPlacement, ClampKeepsTheRectangleInsideItsBounds)
{
    struct Case {
        QRect in;
        QRect out;
    };
    const QRect b(0, 0, 800, 600);
    const Case cases[] = {
        {QRect(10, 10, 100, 100), QRect(10, 10, 100, 100)},
        {QRect(750, 10, 100, 100), QRect(700, 10, 100, 100)},
        {QRect(-30, -40, 100, 100), QRect(0, 0, 100, 100)},
        {QRect(10, 10, 900, 700), QRect(0, 0, 800, 600)},
        {QRect(10, 10, 3, 2), QRect(10, 10, 10, 10)},
    };
    for (const Case& c : cases) {
        int l = c.in.left(), t = c.in.top(), w = c.in.width(), h = c.in.height();
        win_clamp_rect(&l, &t, &w, &h, b);
        EXPECT_EQ(QRect(l, t, w, h), c.out) << c.in.x() << "," << c.in.y();
    }
    // Places and sizes from a hand-edited settings file at the ends of the
    // integer range: still inside the bounds, no overflow on the way.
    const std::array<int, 8> ends[] = {
        // left, top, width, height -> left, top, width, height
        {100, 100, INT_MAX, INT_MAX, 0, 0, 800, 600},
        {INT_MAX, INT_MAX, 100, 100, 700, 500, 100, 100},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 800, 600},
        {INT_MIN, 5, 100, INT_MIN, 0, 5, 100, 10},
        {INT_MAX, INT_MIN, INT_MAX, INT_MAX, 0, 0, 800, 600},
    };
    for (const auto& e : ends) {
        int l = e[0], t = e[1], w = e[2], h = e[3];
        win_clamp_rect(&l, &t, &w, &h, b);
        EXPECT_EQ((std::array<int, 4>{l, t, w, h}), (std::array<int, 4>{e[4], e[5], e[6], e[7]}))
            << e[0] << "," << e[1] << "," << e[2] << "," << e[3];
    }
}

TEST_F(FrameFixture, FourthNewChildCascadesThreeStepsFromTheFirst)
{
    win_cascade_reset();
    std::vector<QPoint> corners;
    for (int i = 0; i < 4; ++i) {
        int l = kUnsetCoord, t = kUnsetCoord, w = kUnsetCoord, h = kUnsetCoord;
        win_default_position(&l, &t, &w, &h, 1);
        corners.emplace_back(l, t);
    }
    const int step = mdi_cascade_step();
    EXPECT_EQ(corners[3] - corners[0], QPoint(3 * step, 3 * step));
    // Corners already taken by a child are skipped.
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1);
    win_cascade_reset();
    ch[0]->move(0, 0);
    for (QMdiSubWindow* sub : mdi_client()->subWindowList())
        if (sub != ch[0])
            sub->move(500, 400);
    int l = kUnsetCoord, t = kUnsetCoord, w = 100, h = 100;
    win_default_position(&l, &t, &w, &h, 1);
    EXPECT_EQ(QPoint(l, t), QPoint(step, step));
}

// Desktop windows are placed by their outer corner and sized by their client
// area: the window manager's title bar and borders come on top, and must
// still lie on the screen, for every step of the cascade (whatever the
// decoration, none included) and for a window the mode switch puts out onto
// the desktop.
TEST_F(FrameFixture, DesktopWindowsWithTheirDecorationStayOnTheWorkArea)
{
    QRect work;
    const QPoint origin(0, 0);
    win_get_monitor_rects(nullptr, &origin, &work, nullptr);
    ASSERT_GT(work.height(), 200);
    const QMargins real = win_desktop_decoration;
    for (const QMargins& deco : {QMargins(1, 20, 1, 5), QMargins(4, 30, 4, 4), QMargins()}) {
        SCOPED_TRACE(deco.top());
        win_desktop_decoration = deco;
        win_cascade_reset();
        for (int i = 0; i < 60; ++i) {
            int l = kUnsetCoord, t = kUnsetCoord, w = kUnsetCoord, h = kUnsetCoord;
            win_default_position(&l, &t, &w, &h, 0);
            const QRect outer(l, t, w + deco.left() + deco.right(), h + deco.top() + deco.bottom());
            EXPECT_TRUE(work.contains(outer)) << i << ": " << outer.x() << "," << outer.y() << " " << outer.width()
                                              << "x" << outer.height();
        }
    }
    // The decoration the platform really draws around a window, as the main
    // window notes it.
    {
        QWidget probe;
        probe.setGeometry(100, 100, 200, 150);
        probe.show();
        window_test_pump();
        const QRect o = probe.frameGeometry(), i = probe.geometry();
        win_desktop_decoration = QMargins(i.left() - o.left(), i.top() - o.top(), o.right() - i.right(),
                                          o.bottom() - i.bottom());
    }
    ASSERT_FALSE(win_desktop_decoration.isNull());
    // A child as tall as the screen goes out onto the desktop whole.
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#tall");
    ASSERT_EQ(ch.size(), 1u);
    ch[0]->setGeometry(0, 0, mdi_client()->viewport()->width(), work.height());
    QWidget* out = win_toggle_desktop(ch[0]->widget(), 0);
    window_test_pump();
    ASSERT_TRUE(out);
    ASSERT_FALSE(win_is_mdi_child(out));
    const QRect outer = out->frameGeometry();
    EXPECT_TRUE(work.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                      << outer.height();
    win_close(out);
    window_test_pump();
    win_desktop_decoration = real;
}

// Windows opened through the program: the first new child takes the top
// left corner itself (its own frame, not yet placed, does not hold it), and
// the next ones step down from there.
TEST_F(FrameFixture, OpenedChildrenCascadeFromTheTopLeftCorner)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    for (QMdiSubWindow* sub : mdi_client()->subWindowList())
        sub->move(500, 400);
    win_cascade_reset();
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 3, "#k");
    ASSERT_EQ(ch.size(), 3u);
    const int step = mdi_cascade_step();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ch[i]->pos(), QPoint(i * step, i * step)) << i;
}

// ---- Transparency ----

TEST(Transparency, PercentGivesTheOpacityOfTheRule)
{
    const std::pair<int, int> cases[] = {{0, 255}, {75, 63}, {50, 127}, {10, 229}, {76, 255}, {-5, 255}};
    for (auto [percent, opacity] : cases)
        EXPECT_EQ(layer_opacity_of_percent(percent), opacity) << percent;
}

TEST_F(FrameFixture, OldLayersSectionSetsThePercentAndIsRemoved)
{
    ini_write("layers", "enable", "1", main_ini_path);
    ini_write("layers", "others", "40", main_ini_path);
    opt_set(OPT_TRANSPARENCY, 0);
    layer_load_settings();
    EXPECT_EQ(opt(OPT_TRANSPARENCY), 40);
    EXPECT_EQ(ini_value("layers", "others"), "");
    // Without "enable" the percent stays; the section still goes.
    ini_write("layers", "others", "20", main_ini_path);
    layer_load_settings();
    EXPECT_EQ(opt(OPT_TRANSPARENCY), 40);
    EXPECT_EQ(ini_value("layers", "others"), "");

    // Applied to every window: the frame and desktop windows take it; 0
    // makes them opaque again.
    layer_apply(nullptr, 1);
    EXPECT_NEAR(frame_window->windowOpacity(), 153 / 255.0, 0.01);
    opt_set(OPT_TRANSPARENCY, 0);
    layer_apply(nullptr, 1);
    EXPECT_DOUBLE_EQ(frame_window->windowOpacity(), 1.0);
}

TEST_F(FrameFixture, TransparencyReachesTheFrameAndEveryDesktopWindowButNotMdiChildren)
{
    opt_set(OPT_TRANSPARENCY, 50);
    frame_layout();
    EXPECT_NEAR(frame_window->windowOpacity(), 127 / 255.0, 0.01);
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#see");
    QWidget* hwnd = ch[0]->widget();
    EXPECT_DOUBLE_EQ(hwnd->windowOpacity(), 1.0);  // drawn by the frame
    // On the desktop it is its own window and takes the setting.
    win_toggle_desktop(hwnd, 0);
    window_test_pump();
    ASSERT_TRUE(hwnd->isWindow());
    EXPECT_NEAR(hwnd->windowOpacity(), 127 / 255.0, 0.01);
    // Out-of-range settings count as opaque.
    opt_set(OPT_TRANSPARENCY, 90);
    layer_apply(nullptr, 1);
    frame_layout();
    EXPECT_DOUBLE_EQ(hwnd->windowOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(frame_window->windowOpacity(), 1.0);
    opt_set(OPT_TRANSPARENCY, 0);
}

// Moving a window to the desktop from its system menu makes that the
// default of its kind for the windows opened later, and moving it back
// makes the MDI client the default again; channels keep their own option.
TEST_F(FrameFixture, MovingAWindowFromTheSystemMenuSetsItsKindsInMdiDefault)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    QWidget* status = conn->status_window.data();
    ASSERT_TRUE(status);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#kind");
    QWidget* chan = ch[0]->widget();
    opt_set(OPT_MDI_STATUS, 1);
    opt_set(OPT_MDI_CHANNEL, 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(menu_sys_command(status, 265), 1);
        window_test_pump();
        EXPECT_FALSE(win_is_mdi_child(status));
        EXPECT_EQ(opt(OPT_MDI_STATUS), 0);
        // A new connection's status window now opens on the desktop.
        Connection* other = window_test_conn();
        ASSERT_TRUE(other && other->status_window.data());
        EXPECT_FALSE(win_is_mdi_child(other->status_window.data()));
        win_close_request(other->status_window.data());
        window_test_pump();
        ASSERT_EQ(menu_sys_command(status, 265), 1);
        window_test_pump();
        EXPECT_TRUE(win_is_mdi_child(status));
        EXPECT_EQ(opt(OPT_MDI_STATUS), 1);

        ASSERT_EQ(menu_sys_command(chan, 265), 1);
        window_test_pump();
        EXPECT_FALSE(win_is_mdi_child(chan));
        EXPECT_EQ(opt(OPT_MDI_CHANNEL), 1);
        ASSERT_EQ(menu_sys_command(chan, 265), 1);
        window_test_pump();
        EXPECT_TRUE(win_is_mdi_child(chan));
    }
}

// ---- The language module ----

TEST_F(FrameFixture, LanguageModuleIsUsedOnlyForThisVersion)
{
    struct Case {
        std::string version_line;
        bool used;
    };
    const Case cases[] = {
        {std::string("FileVersion=") + lang_program_version(), true},
        {std::string("FileVersion=") + lang_program_version() + "a", false},
        {"FileVersion=", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version_line);
        {
            std::ofstream out(settings.dir.path + "lang.dll");
            out << "[version]\n" << c.version_line << "\n[strings]\n6131=&On Top\n[menu]\n170=Tile &Across\n";
        }
        lang_module_load();
        ASSERT_TRUE(frame_menu_build());
        EXPECT_EQ(lang_module_loaded(), c.used ? 1 : 0);
        EXPECT_EQ(std::string(text_load_string(6131)), c.used ? "&On Top" : "&Üstte");
        EXPECT_EQ(frame_menu_action(170)->text().toStdString(), c.used ? "Tile &Across" : "&Yatay Döşe");
        // Entries the module lacks come from the program's own.
        EXPECT_EQ(std::string(text_load_string(6101)), "&Sıfırla");
        EXPECT_EQ(frame_menu_action(171)->text().toStdString(), "&Dikey Döşe");
    }
    std::remove((settings.dir.path + "lang.dll").c_str());
    lang_module_load();
    EXPECT_EQ(lang_module_loaded(), 0);
    EXPECT_EQ(std::string(text_load_string(6131)), "&Üstte");
}

TEST_F(FrameFixture, EmptyEntriesOfTheLanguageModuleKeepTheProgramsOwnTexts)
{
    // A translation with blank entries (left unfinished, or cut off after the
    // "="): an empty entry is no entry, and the program's own text stays.
    {
        std::ofstream out(settings.dir.path + "lang.dll");
        out << "[version]\nFileVersion=" << lang_program_version() << "\n[strings]\n6131=\n6101=x\n6132=\r\n"
            << "[menu]\n170=\n171=T\n";
    }
    for (int round = 0; round < 2; ++round) {
        lang_module_load();
        ASSERT_TRUE(frame_menu_build());
        ASSERT_EQ(lang_module_loaded(), 1);
        EXPECT_EQ(std::string(text_load_string(6131)), "&Üstte");
        EXPECT_EQ(std::string(text_load_string(6132)), "&Ayrı Olarak Pencerelendir");
        EXPECT_EQ(std::string(text_load_string(6101)), "x");  // one character is a text
        EXPECT_EQ(frame_menu_action(170)->text().toStdString(), "&Yatay Döşe");
        EXPECT_EQ(frame_menu_action(171)->text().toStdString(), "T");
    }
    std::remove((settings.dir.path + "lang.dll").c_str());
    lang_module_load();
}

// ---- Confirmations ----

// Answers the next question of the message dialog with its "yes" or "no"
// button (clicked with the mouse), recording its caption and prompt.
void answer_next_dialog(QMessageBox::StandardButton which, std::string* text)
{
    QTimer::singleShot(0, [which, text] {
        auto* box = shown_input_dialog();
        if (!box || !box->isVisible()) {
            answer_next_dialog(which, text);
            return;
        }
        auto* prompt = box->findChild<QLabel*>("prompt");
        if (text)
            *text = box->windowTitle().toStdString() + "|" + (prompt ? prompt->text().toStdString() : "");
        // A question has exactly these two buttons.
        EXPECT_TRUE(box->findChild<QPushButton*>("yes") && box->findChild<QPushButton*>("no"));
        EXPECT_FALSE(box->findChild<QPushButton*>("ok") || box->findChild<QPushButton*>("cancel"));
        auto* button = box->findChild<QPushButton*>(which == QMessageBox::Yes ? "yes" : "no");
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            box->reject();
    });
}

TEST_F(FrameFixture, ExitQuestionNamesEachReasonAndItsAnswerDecides)
{
    opt_set(OPT_CONFIRM_EXIT_ALWAYS, 0);
    opt_set(OPT_CONFIRM_EXIT_CONNECTED, 1);
    opt_set(OPT_CONFIRM_EXIT_CHANNEL, 1);
    // Nothing to ask about: no dialog, go on.
    EXPECT_EQ(frame_exit_reasons(), 0);
    EXPECT_EQ(frame_confirm_exit(frame_window), 1);

    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    open_channels(conn, 1);
    conn->connected = 1;
    conn->registered = 1;
    EXPECT_EQ(frame_exit_reasons(), 2 | 4);
    std::string asked;
    answer_next_dialog(QMessageBox::No, &asked);
    EXPECT_EQ(frame_confirm_exit(frame_window), 0);
    EXPECT_EQ(asked, std::string(text_load_string(3901)) + "|" + text_load_string(3902) + "\r\n" +
                         text_load_string(3903) + text_load_string(3904));
    answer_next_dialog(QMessageBox::Yes, nullptr);
    EXPECT_EQ(frame_confirm_exit(frame_window), 1);

    // The option off: its reason is gone.
    opt_set(OPT_CONFIRM_EXIT_CHANNEL, 0);
    EXPECT_EQ(frame_exit_reasons(), 2);
    // Only "always": no line break after the message.
    opt_set(OPT_CONFIRM_EXIT_CONNECTED, 0);
    opt_set(OPT_CONFIRM_EXIT_ALWAYS, 1);
    EXPECT_EQ(frame_exit_reasons(), 1);
    EXPECT_EQ(frame_exit_message(1), text_load_string(3902));
    conn->connected = 0;
    conn->registered = 0;
}

TEST_F(FrameFixture, ClosingALoggedOnStatusWindowAsksOnceWithinASecond)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    QWidget* status = conn->status_window.data();
    ASSERT_TRUE(status);
    conn->connected = 1;
    conn->registered = 1;
    opt_set(OPT_CONFIRM_CLOSE_STATUS_ALWAYS, 0);
    opt_set(OPT_CONFIRM_CLOSE_STATUS_CONNECTED, 1);
    // "No" keeps the window open, through its own close.
    std::string asked;
    answer_next_dialog(QMessageBox::No, &asked);
    win_container(status)->close();
    window_test_pump();
    EXPECT_TRUE(win_record_of(status));
    EXPECT_NE(asked.find(text_load_string(3910)), std::string::npos);
    // "Yes", then a second request within the second is not asked again.
    answer_next_dialog(QMessageBox::Yes, nullptr);
    EXPECT_EQ(win_confirm_close_status(status), 1);
    EXPECT_EQ(win_confirm_close_status(status), 1);  // no dialog: it would block here
    // Not logged on: nothing to ask.
    conn->connected = 0;
    conn->registered = 0;
    EXPECT_EQ(win_close_status_reasons(status), 0);
}

}  // namespace

namespace {

TEST(PasteQuestion, LinesAreCountedAsTheRuleSays)
{
    const std::pair<const char*, int> cases[] = {
        {"", 0},
        {"one", 1},
        {"one\n", 1},
        {"one\ntwo", 2},
        {"one\n\r two\n", 2},   // the CR after a LF belongs to it
        {"one\n\ntwo", 3},      // an empty line followed by another counts
        {"one\n\n", 1},         // a trailing empty line is no line
        {"\n", 0},
        {"a\r\nb\r\nc\r\n", 3},
    };
    for (auto [text, lines] : cases)
        EXPECT_EQ(paste_count_lines(text), lines) << text;
}

TEST(PasteQuestion, PreviewIsTrimmedAndCut)
{
    EXPECT_EQ(paste_preview("\r\n  hello\nworld \r\n"), "hello\nworld");
    std::string nine;
    for (int i = 1; i <= 9; ++i)
        nine += "line" + std::to_string(i) + "\n";
    EXPECT_EQ(paste_preview(nine), "line1\nline2\nline3\nline4\nline5\nline6\nline7\nline8 ...");
    const std::string long_one(2000, 'x');
    EXPECT_EQ(paste_preview(long_one), std::string(1003, 'x') + " ...");
    EXPECT_EQ(paste_preview(std::string(1003, 'y')), std::string(1003, 'y'));
    // Cuts never split a letter of two bytes: the one that would cross the
    // limit is left out whole.
    std::string turkish;
    for (int i = 0; i < 600; ++i)
        turkish += "ş";
    std::string half;  // 501 letters: 1002 bytes, within 1003
    for (int i = 0; i < 501; ++i)
        half += "ş";
    EXPECT_EQ(paste_preview(turkish), half + " ...");
    EXPECT_EQ(paste_preview("a" + turkish), "a" + half + " ...");  // the 1003rd byte ends a letter
}

TEST_F(FrameFixture, PastingIntoTheEditboxAsksFromTheThresholdOn)
{
    input_paste_confirm_hook = paste_confirm_lines;
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    std::vector<QMdiSubWindow*> ch = open_channels(conn, 1, "#paste");
    WindowRecord* rec = win_find_channel("#paste0", conn);
    ASSERT_TRUE(rec && rec->editbox.get());
    opt_set(OPT_PASTE_CONFIRM, 1);
    opt_set(OPT_PASTE_CONFIRM_LINES, 3);
    struct Case {
        const char* clip;
        int mode;  // the editbox mode: only a single-line box asks
        bool asks;
        QMessageBox::StandardButton answer;
        bool pasted;
    };
    const Case cases[] = {
        {"a\nb", 0, false, QMessageBox::No, true},    // two lines: below the threshold
        {"a\nb\nc", 0, true, QMessageBox::No, false}, // three: asked, refused
        {"a\nb\nc", 0, true, QMessageBox::Yes, true}, // three: asked, accepted
        // A multi-line box keeps the lines until Enter: nothing is asked.
        {"a\nb\nc", 1, false, QMessageBox::No, true},
        {"a\nb\nc", 2, false, QMessageBox::No, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " mode " + std::to_string(c.mode));
        rec->editbox_mode = c.mode;
        ASSERT_EQ(win_create_editbox(rec, 3), 1);
        // Typed text before the paste: a single-line box runs the pasted
        // lines at once, so only a refusal leaves it as it was.
        edit_set_text(rec->editbox.get(), "x");
        window_test_pump();
        // A growing box that took several lines is a multi-line box: the
        // window's box of the moment takes the keys.
        QWidget* box = rec->editbox.get();
        box->setFocus();
        edit_set_sel(box, kEditEnd, kEditEnd);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        std::string asked;
        if (c.asks) {
            answer_next_dialog(c.answer, &asked);
        } else {
            // A question that should not come is noted and sent away.
            QTimer::singleShot(0, [&asked] {
                if (auto* question = shown_input_dialog(); question && question->isVisible()) {
                    asked = "unexpected";
                    question->reject();
                }
            });
        }
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        window_test_pump();
        EXPECT_EQ(!asked.empty(), c.asks) << asked;
        if (c.asks) {
            EXPECT_NE(asked.find("3 Pastelemek"), std::string::npos) << asked;
        }
        box = rec->editbox.get();
        EXPECT_EQ(edit_get_qtext(box) != QStringLiteral("x"), c.pasted) << edit_get_qtext(box).toStdString();
    }
    // The option off: nothing is asked.
    opt_set(OPT_PASTE_CONFIRM, 0);
    EXPECT_EQ(paste_confirm_lines(rec, "a\nb\nc\nd"), 1);
}

}  // namespace

// With auto-arrange on, a window that opens takes its share at once: the
// windows tile the whole MDI client again, for a second opening too. With
// auto-arrange off, or with a window maximised, an opening moves no other
// window.
TEST_F(FrameFixture, AutoArrangeTakesInAWindowThatOpens)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    const QRect room = mdi_client()->viewport()->rect();
    struct Case {
        int mode;
        int auto_arrange;
        bool maximise_first;
        bool arranged;
    };
    const Case cases[] = {
        {0, 1, false, true},
        {1, 1, false, true},
        {0, 0, false, false},
        {1, 1, true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " auto " << c.auto_arrange << " max "
                                          << c.maximise_first);
        const std::string stem = "#open" + std::to_string(round++) + "_";
        std::vector<QMdiSubWindow*> ch = open_channels(conn, 2, stem);
        ASSERT_EQ(ch.size(), 2u);
        if (QWidget* status = conn->status_window.data())
            win_container(status)->hide();
        mdi_arrange_mode = c.mode;
        mdi_auto_arrange = 0;
        frame_on_command(nullptr, c.mode == 1 ? 171 : 170, 0);
        window_test_pump();
        if (c.maximise_first)
            ch[0]->showMaximized();
        window_test_pump();
        mdi_auto_arrange = c.auto_arrange;
        for (int opened = 1; opened <= 2; ++opened) {
            const QRect before0 = ch[0]->geometry();
            const QRect before1 = ch[1]->geometry();
            std::vector<QMdiSubWindow*> more = open_channels(conn, 1, stem + "yeni" + std::to_string(opened));
            ASSERT_EQ(more.size(), 1u);
            ch.push_back(more[0]);
            window_test_pump();
            if (c.arranged) {
                QRegion covered;
                long long area = 0;
                for (QMdiSubWindow* sub : ch) {
                    covered += sub->geometry();
                    area += static_cast<long long>(sub->width()) * sub->height();
                }
                EXPECT_EQ(covered.boundingRect(), room);
                EXPECT_EQ(area, static_cast<long long>(room.width()) * room.height());
            } else {
                // The maximised one is left to the toolkit's own showing.
                if (!c.maximise_first) {
                    EXPECT_EQ(ch[0]->geometry(), before0);
                }
                EXPECT_EQ(ch[1]->geometry(), before1);
            }
        }
        mdi_auto_arrange = 0;
        for (QMdiSubWindow* sub : ch) {
            sub->showNormal();
            win_close_request(sub->widget());
        }
        window_test_pump();
        if (QWidget* status = conn->status_window.data())
            win_container(status)->show();
    }
}

// With auto-arrange on, closing or hiding a tiled window tiles the ones left over the
// whole MDI client, with no gap where the closed one was; the same for
// each arrange mode, and again for a second close.
TEST_F(FrameFixture, AutoArrangeLeavesNoGapWhereAWindowWent)
{
    Connection* conn = window_test_conn();
    ASSERT_TRUE(conn);
    const QRect room = mdi_client()->viewport()->rect();
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::vector<QMdiSubWindow*> ch = open_channels(conn, 4, "#gap" + std::to_string(mode) + "_");
        ASSERT_EQ(ch.size(), 4u);
        if (QWidget* status = conn->status_window.data())
            win_container(status)->hide();
        mdi_arrange_mode = mode;
        mdi_auto_arrange = 1;
        frame_on_command(nullptr, mode == 1 ? 171 : mode == 2 ? 172 : 170, 0);
        window_test_pump();
        for (int closed = 1; closed <= 2; ++closed) {
            win_close_request(ch[closed - 1]->widget());
            window_test_pump();
            QRegion covered;
            for (std::size_t i = closed; i < ch.size(); ++i)
                covered += ch[i]->geometry();
            if (mode == 2) {
                // Cascaded: the top one reaches the bottom right corner.
                EXPECT_TRUE(covered.contains(QPoint(room.right() - 1, room.bottom() - 1)));
                EXPECT_TRUE(covered.contains(QPoint(room.left() + 1, room.top() + 1)));
            } else {
                EXPECT_EQ(covered.boundingRect(), room);
                long long area = 0;
                for (std::size_t i = closed; i < ch.size(); ++i)
                    area += static_cast<long long>(ch[i]->width()) * ch[i]->height();
                EXPECT_EQ(area, static_cast<long long>(room.width()) * room.height());
            }
        }
        // Minimised with the switchbar on, a window is hidden and leaves
        // its place too; restored, it takes a share again.
        if (mode != 2) {
            opt_set(OPT_SWITCHBAR_SHOWN, 1);
            win_minimize(ch[2]->widget(), 1);
            window_test_pump();
            EXPECT_FALSE(ch[2]->isVisible());
            EXPECT_EQ(ch[3]->geometry(), room);
            win_activate(ch[2]->widget(), 0);
            window_test_pump();
            EXPECT_TRUE(ch[2]->isVisible());
            EXPECT_EQ((QRegion(ch[2]->geometry()) + ch[3]->geometry()).boundingRect(), room);
            EXPECT_FALSE(ch[2]->geometry().intersects(ch[3]->geometry()));
        }
        mdi_auto_arrange = 0;
        for (std::size_t i = 2; i < ch.size(); ++i)
            win_close_request(ch[i]->widget());
        window_test_pump();
        if (QWidget* status = conn->status_window.data())
            win_container(status)->show();
    }
}
