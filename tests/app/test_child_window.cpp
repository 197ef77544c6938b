// Child windows: geometry, controls, deferred messages, system menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QContextMenuEvent>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "app/child_widgets.h"
#include "app/shared_style.h"
#include "display/window_lines.h"
#include "app/desktop_switch.h"
#include "app/frame_layout.h"
#include "app/startup.h"
#include "app/frame_proc.h"
#include "model/connection.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "program/subsystems.h"
#include "core/ini.h"
#include "core/options.h"
#include "display/editbox.h"
#include "display/find_text.h"
#include "display/fonts.h"
#include "app/system_menu.h"
#include "core/main_settings.h"
#include "display/window_queries.h"
#include "app/window_options.h"
#include "display/logging.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/script_types.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/window_fixture.h"

// Shared set-up of the window tests (test_window_record.cpp).

namespace {

// Moving a window to the desktop and back needs the program's frame, shown;
// the frame the program had before comes back at the end.
struct ShownFrame {
    QPointer<QMainWindow> saved = frame_window;
    ~ShownFrame() { frame_window = saved; }
    bool show()
    {
        frame_window = qobject_cast<QMainWindow*>(window_test_mdi()->window());
        if (!frame_window)
            return false;
        frame_window->show();
        return true;
    }
};

class ChildWindowTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    // Placements and editbox settings go to a settings folder of the test's own.
    TempSettingsDir settings_{"kest_childwin_"};
    void SetUp() override { window_test_reset(); }
    void TearDown() override { window_test_reset(); }
};

// ---- Geometry (pure) ----

WinLayoutInput base_input(int type, int w = 400, int h = 300)
{
    WinLayoutInput in;
    in.client_width = w;
    in.client_height = h;
    in.type = type;
    in.line_height = 14;
    in.editbox_extra = 1;
    in.scroll_bar_width = 16;
    in.has_text_area = 1;
    in.has_scroll_bar = 1;
    in.has_editbox = 1;
    return in;
}

TEST(ChildGeometry, LayoutBySizeTypeAndOptions)
{
    struct Case {
        const char* what;
        std::function<void(WinLayoutInput&)> set;
        QRect text, scroll, edit, edit2, list;
    };
    const Case cases[] = {
        {"status, no border", [](WinLayoutInput& in) { in.type = 0; },
         QRect(0, 0, 400, 283), QRect(384, 0, 16, 283), QRect(0, 283, 400, 17), QRect(), QRect()},
        {"status, thin border", [](WinLayoutInput& in) { in.border_style = 1; },
         QRect(1, 1, 398, 281), QRect(382, 0, 16, 281), QRect(1, 282, 398, 17), QRect(), QRect()},
        {"status, raised border", [](WinLayoutInput& in) { in.border_style = 2; },
         QRect(2, 2, 396, 279), QRect(380, 0, 16, 279), QRect(2, 281, 396, 17), QRect(), QRect()},
        {"status, sunken border", [](WinLayoutInput& in) { in.border_style = 3; },
         QRect(0, 0, 400, 283), QRect(384, 0, 16, 283), QRect(0, 283, 400, 17), QRect(), QRect()},
        {"channel, list right",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_listbox = 1;
             in.side_width = 100;
         },
         QRect(0, 0, 297, 283), QRect(281, 0, 16, 283), QRect(0, 283, 400, 17), QRect(),
         QRect(300, 0, 100, 283)},
        {"channel, list left: the editbox row starts after the list",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_listbox = 1;
             in.side_width = 100;
             in.nicklist_place = 1;
         },
         QRect(103, 0, 297, 283), QRect(281, 0, 16, 283), QRect(103, 283, 297, 17), QRect(),
         QRect(0, 0, 100, 300)},
        {"channel, list placed hidden",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_listbox = 1;
             in.side_width = 100;
             in.nicklist_place = 2;
         },
         QRect(0, 0, 400, 283), QRect(384, 0, 16, 283), QRect(0, 283, 400, 17), QRect(), QRect()},
        {"channel, list auto-hidden",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_listbox = 1;
             in.side_width = 100;
             in.list_shown = 0;
         },
         QRect(0, 0, 400, 283), QRect(384, 0, 16, 283), QRect(0, 283, 400, 17), QRect(), QRect()},
        {"channel, list wider than the window shrinks",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_listbox = 1;
             in.side_width = 500;
         },
         QRect(0, 0, 1, 283), QRect(0, 0, 1, 283), QRect(0, 283, 400, 17), QRect(),
         QRect(4, 0, 396, 283)},
        {"channel, two editboxes at 70 per cent",
         [](WinLayoutInput& in) {
             in.type = 1;
             in.has_editbox2 = 1;
             in.editbox_split = 70;
         },
         QRect(0, 0, 400, 283), QRect(384, 0, 16, 283), QRect(0, 283, 280, 17),
         QRect(284, 283, 116, 17), QRect()},
        {"growing editbox with three lines",
         [](WinLayoutInput& in) {
             in.editbox_mode = 2;
             in.editbox_lines = 3;
         },
         QRect(0, 0, 400, 257), QRect(384, 0, 16, 257), QRect(0, 257, 400, 43), QRect(), QRect()},
        {"growing editbox never passes half the height",
         [](WinLayoutInput& in) {
             in.client_height = 100;
             in.editbox_mode = 2;
             in.editbox_lines = 10;
         },
         QRect(0, 0, 400, 57), QRect(384, 0, 16, 57), QRect(0, 57, 400, 43), QRect(), QRect()},
        {"two-line editbox", [](WinLayoutInput& in) { in.editbox_mode = 1; },
         QRect(0, 0, 400, 269), QRect(384, 0, 16, 269), QRect(0, 269, 400, 31), QRect(), QRect()},
        {"editbox extra and spacing",
         [](WinLayoutInput& in) {
             in.editbox_extra = 3;
             in.editbox_spacing = 3;
         },
         QRect(0, 0, 400, 278), QRect(384, 0, 16, 278), QRect(0, 278, 400, 22), QRect(), QRect()},
        {"finger: text over the whole height",
         [](WinLayoutInput& in) {
             in.type = 5;
             in.has_editbox = 0;
         },
         QRect(0, 0, 400, 300), QRect(384, 0, 16, 300), QRect(), QRect(), QRect()},
        {"list window, thin border one more right and bottom",
         [](WinLayoutInput& in) {
             in.type = 4;
             in.border_style = 1;
             in.has_text_area = 0;
             in.has_scroll_bar = 0;
             in.has_editbox = 0;
             in.has_listbox = 1;
         },
         QRect(), QRect(), QRect(), QRect(), QRect(1, 1, 397, 297)},
        {"custom list only with an editbox",
         [](WinLayoutInput& in) {
             in.type = 9;
             in.subtype = 1;
             in.has_text_area = 0;
             in.has_scroll_bar = 0;
             in.has_listbox = 1;
         },
         QRect(), QRect(), QRect(0, 283, 400, 17), QRect(), QRect(0, 0, 400, 283)},
        {"custom text with a side list",
         [](WinLayoutInput& in) {
             in.type = 9;
             in.subtype = 2;
             in.has_listbox = 1;
             in.side_width = 80;
             in.has_editbox = 0;
         },
         QRect(0, 0, 317, 300), QRect(301, 0, 16, 300), QRect(), QRect(), QRect(320, 0, 80, 300)},
        {"custom text only",
         [](WinLayoutInput& in) {
             in.type = 9;
             in.has_editbox = 0;
         },
         QRect(0, 0, 400, 300), QRect(384, 0, 16, 300), QRect(), QRect(), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WinLayoutInput in = base_input(0);
        c.set(in);
        WinLayout out = win_compute_layout(in);
        EXPECT_EQ(out.text_area, c.text);
        EXPECT_EQ(out.scroll_bar, c.scroll);
        EXPECT_EQ(out.editbox, c.edit);
        EXPECT_EQ(out.editbox2, c.edit2);
        EXPECT_EQ(out.listbox, c.list);
    }
}

TEST(ChildGeometry, EditboxRowHeight)
{
    struct Case {
        int lh, extra, spacing, mode, lines, client_h;
        int row, used;
    } cases[] = {
        {14, 1, 0, 0, 1, 300, 17, 1},
        {14, 3, 0, 0, 5, 300, 19, 1},   // lines count only when growing
        {14, 1, 0, 1, 1, 300, 31, 2},
        {14, 1, 0, 2, 1, 300, 17, 1},
        {14, 1, 0, 2, 3, 300, 43, 3},   // two more lines of 13 pixels
        {14, 1, 0, 2, 3, 80, 30, 2},    // 43 would pass 40: one line dropped
        {14, 1, 0, 2, 3, 20, 17, 1},    // never below one line
        {14, 1, 2, 2, 0, 300, 19, 1},   // a count of 0 is one line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.lines) + "/" +
                     std::to_string(c.client_h));
        int used = -1;
        EXPECT_EQ(win_editbox_row_height(c.lh, c.extra, c.spacing, c.mode, c.lines, c.client_h, &used),
                  c.row);
        EXPECT_EQ(used, c.used);
    }
}

// ---- Real windows ----

// A window made too narrow for its side list (tiled with a hundred others,
// or opened at a small saved size) shows a narrower list for the while;
// the width is the user's and comes back once the window is wide again,
// on the right and on the left, for a channel's nick list and a custom
// window's side list.
TEST_F(ChildWindowTest, ASideListShrunkByANarrowWindowGetsItsWidthBack)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#dar", kWinChannel, 0, a);
    win_custom_request = CustomWindowRequest{};
    win_custom_request.list_box = 1;
    win_custom_request.side_list_width = 12;
    WindowRecord* custom = window_test_open("@yan", kWinCustom, 2, a);
    ASSERT_TRUE(chan && custom);
    struct Case {
        WindowRecord* rec;
        int place;
    } cases[] = {{chan, 0}, {chan, 1}, {custom, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec->name + " " + std::to_string(c.place));
        QWidget* h = c.rec->hwnd.get();
        win_container(h)->resize(500, 400);
        window_test_pump();
        c.rec->side_list_width = 120;
        c.rec->nicklist_place = c.place;
        win_layout(h, kLayoutFull);
        ASSERT_EQ(c.rec->listbox->width(), 120);
        for (int narrow : {90, 60, 90}) {   // and narrow once more
            win_container(h)->resize(narrow, 200);
            window_test_pump();
            win_layout(h, kLayoutFull);
            EXPECT_LT(c.rec->listbox->width(), 120) << "no room for the whole list";
        }
        win_container(h)->resize(600, 400);
        window_test_pump();
        win_layout(h, kLayoutFull);
        EXPECT_EQ(c.rec->listbox->width(), 120);
        EXPECT_EQ(c.rec->side_list_width, 120);
    }
}

TEST_F(ChildWindowTest, LayoutPlacesTheControlsOfARealChannel)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#kest", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* h = r->hwnd.get();
    win_container(h)->resize(500, 400);
    window_test_pump();
    r->side_list_width = 120;
    r->nicklist_place = 0;
    win_layout(h, kLayoutFull);
    QRect list = r->listbox->geometry();
    QRect text = r->text_area->geometry();
    QRect edit = r->editbox->geometry();
    EXPECT_EQ(list.width(), 120);
    EXPECT_EQ(list.right() + 1, h->width() - (r->border_style == 1 ? 1 : r->border_style == 2 ? 2 : 0));
    EXPECT_LT(text.right(), list.left());
    EXPECT_GT(edit.top(), text.bottom());
    EXPECT_TRUE(r->listbox->isVisible());

    // The list moved to the left through a deferred layout.
    r->nicklist_place = 1;
    win_post(h, WM_APP_DEFERRED_LAYOUT, 0, kLayoutFull);
    window_test_pump();
    list = r->listbox->geometry();
    edit = r->editbox->geometry();
    EXPECT_GT(edit.left(), list.right());
    EXPECT_GT(r->text_area->geometry().left(), list.right());

    // Hidden: the text area takes the width.
    r->nicklist_place = 2;
    win_layout(h, kLayoutFull);
    EXPECT_FALSE(r->listbox->isVisible());
    EXPECT_FALSE(r->listbox->isEnabled());

    // The text rectangle leaves out the scroll bar and is never negative.
    WinRect tr;
    EXPECT_EQ(win_text_rect(h, tr, 0), r);
    EXPECT_EQ(tr.right - tr.left, r->text_area->contentsRect().width() - r->scroll_bar->width());
    WinRect with_bar;
    win_text_rect(h, with_bar, 1);
    EXPECT_EQ(with_bar.right - with_bar.left, r->text_area->contentsRect().width());
    EXPECT_EQ(win_text_rect(nullptr, tr, 0), nullptr);
}

TEST_F(ChildWindowTest, GrowingEditboxAddsRowsUpToHalfTheWindow)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#grow", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* h = r->hwnd.get();
    r->editbox_mode = 2;
    ASSERT_EQ(win_create_editbox(r, 1), 1);  // a growing box is a multi-line one
    win_container(h)->resize(500, 600);
    window_test_pump();
    win_layout(h, kLayoutFull);
    int one_line = r->editbox->height();
    int lh = win_line_height(r);

    edit_replace(r->editbox, 0, kEditEnd, "one\ntwo\nthree");
    window_test_pump();
    EXPECT_EQ(r->editbox->height(), one_line + 2 * (lh - 1));
    EXPECT_EQ(r->editbox_lines, 3);

    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "line\n";
    edit_replace(r->editbox, 0, kEditEnd, QString::fromStdString(many));
    window_test_pump();
    EXPECT_LE(r->editbox->height(), h->height() / 2);
    EXPECT_GT(r->editbox->height(), one_line);
}

TEST_F(ChildWindowTest, RecreatingTheEditboxKeepsTextAndCaret)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#keep", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    edit_set_text(r->editbox, "hello wörld");
    edit_set_sel(r->editbox, 2, 7);
    QWidget* old = r->editbox.get();

    r->editbox_mode = 1;
    ASSERT_EQ(win_create_editbox(r, 1), 1);
    QWidget* now = r->editbox.get();
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_EQ(edit_get_text(now), "hello wörld");
    EXPECT_EQ(edit_get_anchor(now), 2);
    EXPECT_EQ(edit_get_caret(now), 7);
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(now), nullptr);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(now)->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // The kept text is cut at 4150 characters.
    edit_set_text(r->editbox, std::string(5000, 'x'));
    win_create_editbox(r, 1);
    EXPECT_EQ(edit_get_text(r->editbox).size(), 4150u);
}

TEST_F(ChildWindowTest, DeferredKeysScrollTheText)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#scroll", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* h = r->hwnd.get();
    win_container(h)->resize(500, 400);
    window_test_pump();
    win_layout(h, kLayoutFull);
    r->line_count = 100;
    win_recalc_scroll(r, 1);
    ASSERT_EQ(r->scroll_end, 99);
    ASSERT_EQ(r->scroll_pos, 99);
    ASSERT_TRUE(r->scroll_bar->isEnabled());
    WinRect tr;
    win_text_rect(h, tr, 0);
    int page = (tr.bottom - tr.top) / win_line_height(r);
    ASSERT_GT(page, 1);

    struct Case {
        const char* what;
        int start;
        int key;
        int expected;
    } cases[] = {
        {"Page Up", 99, 33, 99 - page},
        {"Ctrl+Page Up", 99, 33 | kKeyCtrl, 98},
        {"Page Down", 0, 34, page},
        {"Ctrl+Page Down", 0, 34 | kKeyCtrl, 1},
        {"Page Down at the end", 99, 34, 99},
        {"Page Up at the top", 0, 33, 0},
        {"Home", 50, 36, 0},
        {"End", 50, 35, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->scroll_pos = c.start;
        win_update_vscroll(r);
        win_post(h, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(c.key), 0);
        window_test_pump();
        EXPECT_EQ(r->scroll_pos, c.expected);
        EXPECT_EQ(r->scroll_bar->value(), c.expected);
    }

    // An empty buffer disables the scroll bar and puts the view at 0.
    r->line_count = 0;
    win_recalc_scroll(r, 0);
    EXPECT_EQ(r->scroll_pos, 0);
    EXPECT_FALSE(r->scroll_bar->isEnabled());
}

// Lines printed in several windows before the event loop runs: every
// window's scroll bar is up to date once it has run, also when one of them
// was closed in between.
TEST_F(ChildWindowTest, TheScrollBarsOfSeveralWindowsComeUpToDateTogether)
{
    Connection* a = window_test_conn();
    std::vector<WindowRecord*> recs;
    for (const char* name : {"#bar1", "#bar2", "#bar3", "#bar4"}) {
        WindowRecord* r = window_test_open(name, kWinChannel, 0, a);
        ASSERT_NE(r, nullptr);
        win_container(r->hwnd.get())->resize(500, 400);
        recs.push_back(r);
    }
    window_test_pump();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int lines = round == 0 ? 80 : 1;
        for (WindowRecord* r : recs)
            for (int i = 0; i < lines; ++i)
                print_line(r->hwnd.get(), std::string_view("bir satır daha"), 0);
        if (round == 0) {
            win_close(recs[1]->hwnd.get());
            recs.erase(recs.begin() + 1);
        }
        window_test_pump();
        for (WindowRecord* r : recs) {
            SCOPED_TRACE(r->name);
            ASSERT_TRUE(r->scroll_bar.get());
            EXPECT_GT(r->scroll_end, 0);
            EXPECT_EQ(r->scroll_bar->maximum(), r->scroll_end);
            EXPECT_EQ(r->scroll_bar->value(), r->scroll_pos);
            EXPECT_EQ(r->scroll_pos, r->scroll_end);
        }
    }
}

// After /clear the window holds few lines again: its scroll bar shows the
// view at its end, with the handle where a window that never held more
// lines has it, whatever the window held and wherever its view was before.
// A view the user scrolled back in a full window stays where it is.
TEST_F(ChildWindowTest, AfterClearingTheScrollBarShowsTheViewAtItsEnd)
{
    Connection* a = window_test_conn();
    auto print = [](WindowRecord* r, int lines) {
        for (int i = 0; i < lines; ++i)
            print_line(r->hwnd.get(), std::string_view("yeni bir satır, ğüşiöç"), 0);
    };
    auto part = [](WindowRecord* r, QStyle::SubControl which) {
        QStyleOptionSlider option;
        option.initFrom(r->scroll_bar.get());
        option.orientation = Qt::Vertical;
        option.minimum = r->scroll_bar->minimum();
        option.maximum = r->scroll_bar->maximum();
        option.sliderPosition = r->scroll_bar->sliderPosition();
        option.sliderValue = r->scroll_bar->value();
        option.pageStep = r->scroll_bar->pageStep();
        option.singleStep = r->scroll_bar->singleStep();
        option.upsideDown = false;
        return r->scroll_bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, which, r->scroll_bar.get());
    };
    auto handle = [&](WindowRecord* r) { return part(r, QStyle::SC_ScrollBarSlider); };
    // What the screen shows of the bar, against the bar drawn afresh from
    // its present range and place: a repaint left out shows an old handle.
    auto shown_as_drawn = [](WindowRecord* r) {
        QScrollBar* bar = r->scroll_bar.get();
        const QPoint at = bar->mapToGlobal(QPoint(0, 0));
        const QImage shown = bar->screen()->grabWindow(0, at.x(), at.y(), bar->width(), bar->height()).toImage();
        const QImage drawn = bar->grab().toImage();
        return !shown.isNull() && shown.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32);
    };
    auto groove = [&](WindowRecord* r) { return part(r, QStyle::SC_ScrollBarGroove); };
    struct Case {
        const char* what;
        int before;      // lines before /clear
        bool scrolled;   // the view scrolled back before /clear
        int after;       // lines after it
    } cases[] = {
        {"full, cleared, empty", 200, false, 0},
        {"full, cleared, one line", 200, false, 1},
        {"full, cleared, a few lines", 200, false, 3},
        {"scrolled back, cleared, a few lines", 200, true, 3},
        {"scrolled back, cleared, one line", 200, true, 1},
        {"full, cleared, more lines than fit", 200, false, 120},
        {"scrolled back, cleared, more lines than fit", 200, true, 120},
        {"a few, cleared, a few", 3, false, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "#temiz" + std::to_string(n);
        const std::string fresh_name = "#taze" + std::to_string(n++);
        WindowRecord* r = window_test_open(name.c_str(), kWinChannel, 0, a);
        WindowRecord* fresh = window_test_open(fresh_name.c_str(), kWinChannel, 0, a);
        ASSERT_TRUE(r && fresh);
        win_activate(r->hwnd.get(), 0);  // in front: its bar is seen whole
        for (WindowRecord* w : {r, fresh}) {
            win_container(w->hwnd.get())->resize(500, 400);
            win_clear_buffer(w, 0);
        }
        window_test_pump();
        print(r, c.before);
        window_test_pump();
        if (c.scrolled) {
            win_on_vscroll(r, kScrollTop, 0, 0);
            window_test_pump();
        }
        win_clear_buffer(r, 0);
        window_test_pump();
        print(r, c.after);
        // Each window takes its lines while the user looks at it (no
        // marker line comes between).
        win_activate(fresh->hwnd.get(), 0);
        print(fresh, c.after);
        win_activate(r->hwnd.get(), 0);
        window_test_pump();
        ASSERT_EQ(r->line_count, fresh->line_count);
        for (WindowRecord* w : {r, fresh}) {
            SCOPED_TRACE(w->name);
            EXPECT_EQ(w->scroll_pos, w->scroll_end);
            EXPECT_EQ(w->scroll_bar->maximum(), w->scroll_end);
            EXPECT_EQ(w->scroll_bar->value(), w->scroll_bar->maximum());
            EXPECT_EQ(w->scroll_bar->isEnabled(), w->scroll_end > 0);
        }
        if (r->scroll_end > 0) {
            EXPECT_EQ(r->scroll_bar->pageStep(), fresh->scroll_bar->pageStep());
            // The handle ends where the groove ends: the view is at its end.
            EXPECT_EQ(handle(r).bottom(), groove(r).bottom());
        }
        EXPECT_EQ(handle(r), handle(fresh));
        EXPECT_TRUE(shown_as_drawn(r));
        // The window made smaller and larger again: still at the end.
        win_container(r->hwnd.get())->resize(500, 250);
        window_test_pump();
        win_container(r->hwnd.get())->resize(500, 400);
        window_test_pump();
        EXPECT_EQ(r->scroll_bar->value(), r->scroll_bar->maximum());
        EXPECT_EQ(handle(r), handle(fresh));
        EXPECT_TRUE(shown_as_drawn(r));

        // The side that must not happen: lines coming into a full window
        // whose view the user scrolled back leave the view where it is.
        if (c.after > 60) {
            win_on_vscroll(r, kScrollTop, 0, 0);
            window_test_pump();
            print(r, 5);
            window_test_pump();
            EXPECT_EQ(r->scroll_pos, 0);
            EXPECT_EQ(r->scroll_bar->value(), 0);
            EXPECT_LT(r->scroll_pos, r->scroll_end);
            EXPECT_TRUE(shown_as_drawn(r));
        }
        win_close(r->hwnd.get());
        win_close(fresh->hwnd.get());
        window_test_pump();
    }
}

// A window out of sight (behind a maximised one, or minimised) is not
// painted. Its scroll bar shows the record's end and place as soon as it is
// seen again, whatever lines came in between; a window in sight has its bar
// up to date once the event loop has run.
TEST_F(ChildWindowTest, AScrollBarOutOfSightShowsTheRecordOnceSeenAgain)
{
    Connection* a = window_test_conn();
    WindowRecord* back = window_test_open("#back", kWinChannel, 0, a);
    WindowRecord* front = window_test_open("#front", kWinChannel, 0, a);
    ASSERT_TRUE(back && front);
    auto frame_of = [](WindowRecord* r) { return qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get())); };
    ASSERT_TRUE(frame_of(back) && frame_of(front));
    win_activate(front->hwnd.get(), 0);
    frame_of(front)->showMaximized();
    window_test_pump();
    auto print = [](WindowRecord* r, int lines) {
        for (int i = 0; i < lines; ++i)
            print_line(r->hwnd.get(), std::string_view("bir satır daha"), 0);
    };
    auto shows_record = [](WindowRecord* r) {
        return r->scroll_bar->maximum() == r->scroll_end && r->scroll_bar->value() == r->scroll_pos &&
               r->scroll_bar->isEnabled() == (r->scroll_end > 0);
    };
    struct Step {
        const char* what;
        std::function<void()> run;
        WindowRecord* seen;
        WindowRecord* hidden;
    };
    const std::vector<Step> steps = {
        {"lines into the window behind", [&] { print(back, 60); }, front, back},
        {"lines into both", [&] { print(back, 3); print(front, 40); }, front, back},
        {"the window behind brought forward", [&] { win_activate(back->hwnd.get(), 0); }, back, front},
        {"lines into the one now behind", [&] { print(front, 30); print(back, 1); }, back, front},
        {"it comes forward again", [&] { win_activate(front->hwnd.get(), 0); }, front, back},
        {"activated once more", [&] { win_activate(front->hwnd.get(), 0); }, front, back},
        {"scrolled back behind", [&] { win_on_vscroll(back, kScrollPageUp, 0, 0); print(back, 2); }, front, back},
        {"the maximised one restored: the one behind is seen again, as it was",
         [&] { frame_of(front)->showNormal(); }, back, nullptr},
        {"maximised again, with lines behind it", [&] { frame_of(front)->showMaximized(); window_test_pump(); print(back, 7); },
         front, back},
        {"restored again", [&] { frame_of(front)->showNormal(); }, back, nullptr},
        {"back forward", [&] { win_activate(back->hwnd.get(), 0); }, back, nullptr},
        {"restored, the other minimised with lines to come",
         [&] {
             frame_of(back)->showNormal();
             frame_of(front)->showMinimized();
             window_test_pump();
             print(front, 25);
         },
         back, front},
        {"the minimised one restored", [&] { frame_of(front)->showNormal(); }, front, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        window_test_pump();
        if (step.hidden && step.hidden != step.seen) {
            ASSERT_FALSE(step.hidden->text_area->isVisible() && step.hidden->text_area->updatesEnabled())
                << "the other window is out of sight";
        }
        EXPECT_TRUE(shows_record(step.seen)) << step.seen->name << ": " << step.seen->scroll_bar->maximum() << "/"
                                             << step.seen->scroll_end << " at " << step.seen->scroll_bar->value()
                                             << "/" << step.seen->scroll_pos;
    }
    EXPECT_TRUE(shows_record(back));
    EXPECT_TRUE(shows_record(front));
}

TEST_F(ChildWindowTest, EnterSubmitsTheEditboxItCameFrom)
{
    Connection* a = window_test_conn();
    // [editbox]: #two has the second box.
    ini_write("editbox", "#two", "1,0,\"\",\"\",0", main_ini_path);
    WindowRecord* two = window_test_open("#two", kWinChannel, 0, a);
    WindowRecord* one = window_test_open("#one", kWinChannel, 0, a);
    ASSERT_TRUE(two && one);
    ASSERT_NE(two->editbox2.get(), nullptr);
    // What the interpreter did with the submitted line: a command line runs
    // "ran"; with Ctrl held (mode 3) the text is said as it stands.
    // The lines said go out on the link's wire; they join "ran" in the order
    // they were written.
    static std::vector<std::string> ran;
    static TestWire* wire_now = nullptr;
    static void (*take_sent)() = [] {
        if (!wire_now) return;
        for (const std::string& line : wire_now->lines()) ran.push_back(line);
        wire_now->clear();
    };
    app_install_subsystems();
    script_register_command("ran", [](CommandCall& call) {
        take_sent();
        ran.emplace_back(call.rest());
        return 1;
    });
    TestWire wire;
    ASSERT_TRUE(wire.ok());
    a->connected = 1;
    a->registered = 1;
    wire.attach(a);
    wire_now = &wire;
    struct Case {
        const char* what;
        WindowRecord* rec;
        int key;
        intptr_t second;
        const char* runs;  // what the submitted box's line did
    } cases[] = {
        {"first box", two, 13, 0, "first"},
        {"second box", two, 13, 1, "second"},
        {"second asked, none there", one, 13, 1, "first"},
        {"Ctrl+Enter", one, 13 | kKeyCtrl, 0, "PRIVMSG #one :/ran first\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit_set_text(c.rec->editbox, "/ran first");
        if (c.rec->editbox2.get())
            edit_set_text(c.rec->editbox2, "/ran second");
        take_sent();
        ran.clear();
        win_post(c.rec->hwnd.get(), WM_APP_WINDOW_KEY, static_cast<uintptr_t>(c.key), c.second);
        window_test_pump();
        take_sent();
        EXPECT_EQ(ran, std::vector<std::string>{c.runs});
    }
    wire_now = nullptr;
    a->socket = -1;
}

TEST_F(ChildWindowTest, FunctionKeysRunTheirAliasOrBeep)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#keys", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    static std::vector<std::string> asked;
    static int beeps = 0;
    asked.clear();
    beeps = 0;
    // The interpreter runs the aliases; "asked" notes what ran.
    app_install_subsystems();
    beep_play_hook = [](int) { ++beeps; };
    script_register_command("asked", [](CommandCall& call) {
        asked.emplace_back(call.rest());
        return 1;
    });
    alias_add("F5 asked F5");
    alias_add("cF12 asked cF12");
    struct Case {
        int key;
        const char* ran;  // null: no alias, the error beep
    } cases[] = {
        {116, "F5"},
        {117, nullptr},
        {123 | kKeyCtrl, "cF12"},
        {114 | kKeyShift, nullptr},
        {113 | kKeyAlt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        asked.clear();
        beeps = 0;
        win_post(r->hwnd.get(), WM_APP_WINDOW_KEY, static_cast<uintptr_t>(c.key), 0);
        window_test_pump();
        EXPECT_EQ(asked, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
        EXPECT_EQ(beeps, c.ran ? 0 : 1);
    }
    alias_clear_all();

    // Ctrl+F: the find dialog when the window has lines, else the error beep.
    // The window starts empty (its log's notices cleared as /clear would).
    win_clear_buffer(r, 0);
    ASSERT_EQ(r->line_count, 0);
    beeps = 0;
    win_post(r->hwnd.get(), WM_APP_WINDOW_KEY, 'F' | kKeyCtrl, 0);
    window_test_pump();
    EXPECT_EQ(shown_top_level<QDialog>("findText"), nullptr);
    EXPECT_EQ(beeps, 1);
    print_line(r->hwnd.get(), std::string_view("a line to find"), kColorNormalText);
    ASSERT_GT(r->line_count, 0);
    win_post(r->hwnd.get(), WM_APP_WINDOW_KEY, 'F' | kKeyCtrl, 0);
    window_test_pump();
    QPointer<QDialog> dialog = shown_top_level<QDialog>("findText");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    window_test_pump();
    EXPECT_EQ(shown_top_level<QDialog>("findText"), nullptr);
}

TEST_F(ChildWindowTest, EscapeMinimisesAndActivationFollowUpClearsTheGuard)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#esc", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* h = r->hwnd.get();
    win_post(h, WM_APP_WINDOW_KEY, 27, 0);
    window_test_pump();
    EXPECT_TRUE(win_container(h)->isMinimized());

    // The activation's follow-up is the frame's update: a script's ACTIVE
    // handler runs for the window.
    static std::vector<std::string> followed;
    followed.clear();
    app_install_subsystems();
    event_startup_hold = 0;
    remote_files_free_all();
    opt_set(OPT_REMOTE_EVENTS, 1);
    script_register_command("followed", [](CommandCall& call) {
        followed.emplace_back(call.rest());
        return 1;
    });
    const std::string script = settings_.path() + "active.kst";
    spit(script, "on *:ACTIVE:*:followed $chan\n");
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    WindowRecord* other = window_test_open("#other", kWinChannel, 0, a);
    ASSERT_NE(other, nullptr);
    win_on_activate(other->hwnd.get());
    window_test_pump();
    ASSERT_FALSE(followed.empty());
    EXPECT_EQ(followed.back(), "#other");
    followed.clear();
    win_on_activate(h);
    EXPECT_EQ(r->activation_guard, 1);
    window_test_pump();
    EXPECT_EQ(r->activation_guard, 0);
    ASSERT_FALSE(followed.empty());
    EXPECT_EQ(followed.back(), "#esc");
    remote_files_free_all();
}

// All command ids of a menu and its submenus, with their tick.
void collect_ids(QMenu* menu, std::map<int, bool>& ids, std::set<int>* top = nullptr)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            collect_ids(a->menu(), ids);
            continue;
        }
        int id = win_sysmenu_action_id(a);
        if (id) {
            ids[id] = a->isChecked();
            if (top)
                top->insert(id);
        }
    }
}

TEST_F(ChildWindowTest, SystemMenuEntriesByWindowKind)
{
    Connection* a = window_test_conn();
    static int speech = 0;
    int speech_listener = speech_on_asked.add(0, [] { return speech != 0; });
    struct Case {
        const char* name;
        int type;
        int subtype;
        int picture;
        int speech_on;
        std::vector<int> has;
        std::vector<int> lacks;
    } cases[] = {
        {"#chan", 1, 0, 0, 0,
         {265, 261, 277, 278, 266, 273, 297, 298, 299, 253, 254, 251, 300, 303, 294, 295, 296,
          293, 292, 256, 257, 250, 289, 290, 291, 282, 280, 281, 283, 262, 263, 264, 304, 305, 306,
          275, 285, 258, 274, 279},
         {276, 286}},
        {"#talk", 1, 0, 0, 1, {286, 287, 288}, {}},
        {"Status Window", 0, 0, 0, 0, {265, 277, 253, 294, 262, 282, 258},
         {278, 297, 300, 303, 293, 304, 275, 274, 279}},
        {"Message Window", 2, 2, 0, 0, {277, 297, 303, 262, 279}, {278, 275}},
        {"Nick", 2, 1, 0, 0, {277, 278, 297}, {275, 274}},
        {"Links List", 8, 0, 0, 0, {253, 256, 282, 258}, {251, 254, 294, 277, 262}},
        {"get.txt", 3, 2, 0, 0, {256, 258, 265}, {282, 253, 294, 277}},
        {"Finger", 5, 0, 0, 0, {277, 253, 282}, {294, 262}},
        {"@pic", 9, 0, 1, 0, {276, 256}, {277, 253, 251, 294, 282}},
        {"@list", 9, 1, 0, 0, {253, 294}, {277, 276, 282}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech = c.speech_on;
        win_custom_request = CustomWindowRequest();
        win_custom_request.picture = c.picture;
        if (c.type == 9 && c.subtype == 1)
            win_custom_request.list_box = 1;
        WindowRecord* r = window_test_open(c.name, c.type, c.subtype, a);
        ASSERT_NE(r, nullptr);
        QMenu* menu = win_system_menu(r);
        ASSERT_TRUE(menu);
        std::map<int, bool> ids;
        collect_ids(menu, ids);
        for (int id : c.has)
            EXPECT_TRUE(ids.count(id)) << "missing " << id;
        for (int id : c.lacks)
            EXPECT_FALSE(ids.count(id)) << "unexpected " << id;
        win_close_request(r->hwnd.get());
    }
    speech_on_asked.drop(speech_listener);
}

// A window's entries are made when its frame's system menu first opens,
// with the values of that moment; opening it again adds nothing, and a
// window moved into a new frame shows them there.
TEST_F(ChildWindowTest, SystemMenuIsMadeWhenFirstOpened)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("lazy", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(r, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get()));
    ASSERT_NE(frame, nullptr);
    auto our_entries = [](QMenu* menu) {
        int n = 0;
        for (QAction* act : menu->actions())
            n += win_sysmenu_action_id(act) != 0 || (act->menu() && act->menu()->property("titleId").isValid());
        return n;
    };
    EXPECT_FALSE(r->system_menu);
    EXPECT_FALSE(frame->systemMenu()) << "the frame's own menu waits too";
    QMdiSubWindow bare;
    // Qt's entries but its "Stay on Top", which the window's own entry is.
    const int qt_entries = static_cast<int>(bare.systemMenu()->actions().size()) - 1;

    r->beep = 1;
    int shown = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(window_test_click_system_icon(frame));
        frame->systemMenu()->hide();
        ASSERT_TRUE(r->system_menu);
        QMenu* sys = frame->systemMenu();
        ASSERT_FALSE(sys->actions().isEmpty());
        EXPECT_EQ(win_sysmenu_action_id(sys->actions().first()), 265);
        if (round == 0)
            shown = static_cast<int>(sys->actions().size());
        EXPECT_EQ(shown, qt_entries + r->system_menu->actions().size());
        EXPECT_EQ(sys->actions().size(), shown);
        std::map<int, bool> ids;
        collect_ids(sys, ids);
        ASSERT_TRUE(ids.count(298));
        EXPECT_TRUE(ids[298]);  // beep on, as set before the menu was made
    }

    // Onto the desktop and back: a new frame, the same entries at its top.
    ShownFrame shown_frame;
    ASSERT_TRUE(shown_frame.show());
    QWidget* hwnd = r->hwnd.get();
    QPointer<QMdiSubWindow> old_frame = frame;
    win_toggle_desktop(hwnd, 0);
    window_test_pump();
    win_toggle_desktop(hwnd, 1);
    window_test_pump();
    auto* moved = qobject_cast<QMdiSubWindow*>(win_container(hwnd));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(old_frame.isNull());
    EXPECT_FALSE(moved->systemMenu());
    ASSERT_TRUE(window_test_click_system_icon(moved));
    moved->systemMenu()->hide();
    ASSERT_FALSE(moved->systemMenu()->actions().isEmpty());
    EXPECT_EQ(win_sysmenu_action_id(moved->systemMenu()->actions().first()), 265);
    EXPECT_EQ(our_entries(moved->systemMenu()), our_entries(r->system_menu.get()));
    win_close_request(hwnd);
}

// The frame's system menu is made the first time a user opens it, by
// whichever route: Qt's entries follow the window's own, in Qt's order and
// texts, enabled for the window's state, and both kinds act on the window.
TEST_F(ChildWindowTest, TheFramesSystemMenuWorksWhenFirstOpenedByEachRoute)
{
    Connection* a = window_test_conn();
    QMdiSubWindow bare;
    QList<QAction*> qt = bare.systemMenu()->actions();
    ASSERT_EQ(qt.size(), 8);  // restore, move, size, minimise, maximise, on top, a line, close
    // Qt's "Stay on Top" is not among them: the window's own on-top entry
    // is the menu's, greyed while the window is inside the main window.
    const QString qt_on_top = qt[5]->text();
    ASSERT_EQ(qt_on_top, QCoreApplication::translate("QMdiSubWindow", "Stay on &Top"));
    qt.removeAt(5);
    struct Route {
        const char* what;
        bool maximised;  // the icon in the menu bar of a maximised window
    } routes[] = {
        {"the title bar's icon", false},
        {"the menu bar's icon", true},
    };
    int round = 0;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        WindowRecord* r = window_test_open("#route" + std::to_string(round++), kWinChannel, 0, a);
        ASSERT_NE(r, nullptr);
        auto* frame = qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get()));
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->systemMenu());
        if (route.maximised) {
            frame->showMaximized();
            window_test_pump();
            ASSERT_TRUE(frame->systemMenu()) << "made for the menu bar's icon";
            frame->showSystemMenu();  // what the menu bar's icon calls
            window_test_pump();
        } else {
            ASSERT_TRUE(window_test_click_system_icon(frame));
        }
        QMenu* sys = frame->systemMenu();
        ASSERT_TRUE(sys && sys->isVisible());
        sys->hide();
        ASSERT_TRUE(r->system_menu);
        const QList<QAction*> all = sys->actions();
        const qsizetype ours = r->system_menu->actions().size();
        ASSERT_EQ(all.size(), ours + qt.size());
        EXPECT_EQ(win_sysmenu_action_id(all.first()), 265);
        for (qsizetype i = 0; i < qt.size(); ++i) {
            EXPECT_EQ(all[ours + i]->text(), qt[i]->text()) << i;
            EXPECT_EQ(all[ours + i]->isSeparator(), qt[i]->isSeparator()) << i;
            EXPECT_EQ(all[ours + i]->icon().isNull(), qt[i]->icon().isNull()) << i;
            // Close names Ctrl+F4 alone: Ctrl+W goes to the next channel.
            if (i == 6)
                EXPECT_EQ(all[ours + i]->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4)});
            else
                EXPECT_EQ(all[ours + i]->shortcuts(), qt[i]->shortcuts()) << i;
            EXPECT_TRUE(all[ours + i]->isVisible()) << i;
        }
        QAction* restore = all[ours + 0];
        QAction* minimise = all[ours + 3];
        QAction* maximise = all[ours + 4];
        EXPECT_EQ(restore->isEnabled(), route.maximised);
        EXPECT_EQ(maximise->isEnabled(), !route.maximised);

        // One on-top entry, the window's own, greyed inside the main window.
        int on_top_entries = 0;
        for (QAction* act : all) {
            EXPECT_NE(act->text(), qt_on_top);
            if (win_sysmenu_action_id(act) == 261) {
                ++on_top_entries;
                EXPECT_FALSE(act->isEnabled());
            }
        }
        EXPECT_EQ(on_top_entries, 1);

        minimise->trigger();
        window_test_pump();
        EXPECT_TRUE(frame->isMinimized());
        EXPECT_TRUE(restore->isEnabled());
        restore->trigger();
        window_test_pump();
        EXPECT_FALSE(frame->isMinimized());

        // The window's own "clear buffer", from the frame's menu.
        print_line(r->hwnd.get(), std::string_view("old text"), kColorNormalText);
        ASSERT_GT(r->line_count, 0);
        QAction* clear = nullptr;
        for (QAction* act : all)
            if (act->menu())
                for (QAction* sub : act->menu()->actions())
                    if (win_sysmenu_action_id(sub) == 251)
                        clear = sub;
        ASSERT_TRUE(clear);
        clear->trigger();
        window_test_pump();
        EXPECT_EQ(r->line_count, 0);
        frame->showNormal();
        window_test_pump();
    }
}

// A right click on the title bar, as the window system gives it to the
// frame: with the option that asks for Shift there (on by default), a click
// without Shift rolls the window up to its title bar and the next one rolls
// it back down; with Shift, or with the option off, the system menu opens
// and the height stays.
TEST_F(ChildWindowTest, ARightClickOnTheTitleBarRollsTheWindowUpAndBackDown)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#roll", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get()));
    ASSERT_NE(frame, nullptr);
    frame->setGeometry(10, 10, 300, 200);
    win_activate(r->hwnd.get(), kActivateForeground);
    window_test_pump();
    QWidget* inner = frame->widget();
    const int title = inner->geometry().top();
    ASSERT_GT(title, 4);
    const QPoint on_title(frame->width() / 2, title / 2);

    // The events of a right click in the order the window system gives
    // them: the press, the context request that comes with it, the
    // release. A menu opened by the request runs a loop of its own and takes
    // the release itself; it is counted and closed with Escape.
    int menus = 0;
    bool menu_took_release = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu_took_release)
            return;
        ++menus;
        menu_took_release = true;
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    closer.start();
    auto right_click = [&](Qt::KeyboardModifiers keys) {
        menu_took_release = false;
        QTest::mousePress(frame, Qt::RightButton, keys, on_title);
        QContextMenuEvent request(QContextMenuEvent::Mouse, on_title, frame->mapToGlobal(on_title), keys);
        QApplication::sendEvent(frame, &request);
        if (!menu_took_release)
            QTest::mouseRelease(frame, Qt::RightButton, keys, on_title);
        window_test_pump();
        EXPECT_FALSE(QApplication::activePopupWidget()) << "no menu is left open";
    };

    struct Step {
        const char* what;
        int needs_shift;
        Qt::KeyboardModifiers keys;
        bool rolled;  // after the click
        int menus;    // menus opened so far
    } steps[] = {
        {"rolls up", 1, Qt::NoModifier, true, 0},
        {"rolls back down", 1, Qt::NoModifier, false, 0},
        {"with Shift the menu", 1, Qt::ShiftModifier, false, 1},
        {"rolls up again", 1, Qt::NoModifier, true, 1},
        {"with Shift while rolled: the menu, still rolled", 1, Qt::ShiftModifier, true, 2},
        {"down again", 1, Qt::NoModifier, false, 2},
        {"option off: the menu", 0, Qt::NoModifier, false, 3},
        {"option off, again", 0, Qt::NoModifier, false, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        opt_set(OPT_TITLE_RIGHT_CLICK_NEEDS_SHIFT, step.needs_shift);
        right_click(step.keys);
        EXPECT_EQ(menus, step.menus);
        if (step.rolled) {
            EXPECT_EQ(inner->height(), 0);
            EXPECT_LT(frame->height(), title + 12);
            EXPECT_EQ(r->rollup_height, 200);
        } else {
            EXPECT_EQ(frame->height(), 200);
            EXPECT_GT(inner->height(), 0);
        }
        EXPECT_EQ(frame->width(), 300);
        EXPECT_EQ(frame->pos(), QPoint(10, 10));
    }
    opt_set(OPT_TITLE_RIGHT_CLICK_NEEDS_SHIFT, 1);

    // Rolled up, the window keeps its whole height as its place.
    right_click(Qt::NoModifier);
    ASSERT_EQ(inner->height(), 0);
    win_save_position(r->hwnd.get(), -1, "", 0);
    std::string place;
    ini_read("windows", "#roll", "", place, 1024, main_ini_path);
    EXPECT_EQ(place, "10,300,10,200,0,1,0");
    right_click(Qt::NoModifier);
    EXPECT_EQ(frame->height(), 200);
    closer.stop();
}

TEST_F(ChildWindowTest, SystemMenuTicksAndReachesTheCommandHandler)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#tick", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    r->beep = 1;
    r->flash = 0;
    r->spacing = 3;
    r->timestamp = 2;
    win_build_system_menu(r);
    std::map<int, bool> ids;
    std::set<int> top;
    collect_ids(r->system_menu.get(), ids, &top);
    struct Case {
        int id;
        bool checked;
    } cases[] = {
        {297, false}, {298, true},  {299, false},  // beep on
        {300, false}, {301, false}, {302, true},   // flash off
        {282, false}, {283, true},                 // paragraph spacing
        {262, true},  {263, false},                // timestamp default
        {265, false},                              // an MDI child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(ids.count(c.id));
        EXPECT_EQ(ids[c.id], c.checked);
    }
    // The entries lead the MDI frame's own system menu.
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get()));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(window_test_click_system_icon(frame));
    frame->systemMenu()->hide();
    ASSERT_FALSE(frame->systemMenu()->actions().isEmpty());
    EXPECT_EQ(win_sysmenu_action_id(frame->systemMenu()->actions().first()), 265);

    // "Clear buffer" (251) empties the window it was picked in.
    print_line(r->hwnd.get(), std::string_view("old text"), kColorNormalText);
    ASSERT_GT(r->line_count, 0);
    int triggered = 0;
    for (QAction* act : r->system_menu->findChildren<QAction*>()) {
        if (win_sysmenu_action_id(act) == 251) {
            act->trigger();
            ++triggered;
        }
    }
    window_test_pump();
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(r->line_count, 0);
}

TEST_F(ChildWindowTest, ActivityFrameColoursAndStatusIcons)
{
    struct Colour {
        int level;
        int palette;
    } colours[] = {{0, -1}, {1, 4}, {2, 3}, {3, 2}, {9, -1}};
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(win_activity_frame_colour(c.level), c.palette);
    }
    option_set_value(6, 30, 0);
    EXPECT_EQ(win_activity_frame_colour(2), -1);  // 0: no frame
    option_set_value(6, 30, 99);
    EXPECT_EQ(win_activity_frame_colour(2), 3);   // out of range: the default
    option_set_value(4, 27, 16);
    EXPECT_EQ(win_activity_frame_colour(1), 15);

    Connection* a = window_test_conn();
    struct Icon {
        int connecting, connected, socket, registered;
        int icon;
    } icons[] = {
        {0, 0, -1, 0, 27},
        {1, 0, -1, 0, 28},
        {0, 1, 7, 0, 29},
        {0, 1, 7, 1, 30},
        {0, 1, -1, 1, 27},  // no socket: not connected
    };
    for (const Icon& i : icons) {
        SCOPED_TRACE(i.icon);
        a->connecting = i.connecting;
        a->connected = i.connected;
        a->socket = i.socket;
        a->registered = i.registered;
        EXPECT_EQ(win_status_icon_kind(a), i.icon);
        win_set_status_icon(win_record_of(a->status_window.data()));
        EXPECT_EQ(a->status_window->property("statusIcon").toInt(), i.icon);
    }
    a->socket = -1;
    a->connected = 0;
    a->connecting = 0;
}

TEST_F(ChildWindowTest, FocusGoesToTheEditboxOrTheList)
{
    Connection* a = window_test_conn();
    WindowRecord* c = window_test_open("#f", kWinChannel, 0, a);
    WindowRecord* l = window_test_open("URL List", kWinUrls, 0, a);
    ASSERT_TRUE(c && l);
    window_test_mdi()->window()->activateWindow();
    window_test_pump();
    if (!QApplication::activeWindow())
        GTEST_SKIP() << "the platform gives no active window";
    win_focus_input(c->hwnd.get());
    EXPECT_EQ(win_focus_input(c->hwnd.get()), 1);  // already in the editbox
    EXPECT_EQ(c->last_focus.get(), static_cast<QWidget*>(c->editbox.get()));
}


// After a font change the rows of a list box take the window's item height:
// a nick list keeps the line height, a list window with double or paragraph
// spacing grows its rows. Done twice, the height does not creep.
TEST_F(ChildWindowTest, ListRowsTakeTheItemHeightAfterAFontChange)
{
    Connection* a = window_test_conn();
    struct Case {
        const char* name;
        int type;
        int spacing;
    };
    const Case cases[] = {
        {"#rows", kWinChannel, 1},
        {"URL List", kWinUrls, 1},
        {"URL List", kWinUrls, 3},
        {"URL List", kWinUrls, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " spacing " << c.spacing);
        WindowRecord* r = window_test_open(c.name, c.type, 0, a);
        ASSERT_TRUE(r && r->listbox.get());
        r->spacing = c.spacing;
        ListBox* list = r->listbox.get();
        list->clear();
        for (const char* text : {"alpha", "beta", "gamma"})
            list->insertRow(-1, QString::fromLatin1(text));
        ASSERT_EQ(font_ensure_window(r), 1);
        ASSERT_GT(r->line_height, 0);
        const int expected = font_list_item_height(r, r->line_height);
        for (int round = 0; round < 2; ++round) {
            font_relayout_window(r);
            window_test_pump();
            EXPECT_EQ(list->rowRect(0).height(), expected);
            EXPECT_EQ(list->rowRect(2).top() - list->rowRect(1).top(), expected);
        }
        if (c.type == kWinChannel) {
            EXPECT_EQ(expected, r->line_height);
        } else if (c.spacing == 1) {
            EXPECT_EQ(expected, r->line_height * 2 - 1);
        }
        win_close(r->hwnd.get());
        window_test_pump();
    }
}

// Every frame asks the style for its menu icon and the icons of its system
// menu; with the program's style they are one shared copy, still drawn as
// the style underneath draws them.
// Each kind of window shows its own icon on its frame, and keeps it on the
// desktop and back in the window area; the program's icons are there for
// every number the windows and bars ask for, and for no other.
TEST_F(ChildWindowTest, EachKindOfWindowShowsItsIconOnItsFrameAndOnTheDesktop)
{
    const struct {
        int number;
        bool there;
    } numbers[] = {{1, true},   {2, true},   {4, true},   {5, true},   {6, true},   {7, true},
                   {8, true},   {9, true},   {10, true},  {11, true},  {12, true},  {13, true},
                   {14, true},  {15, true},  {17, true},  {27, true},  {30, true},  {0, false},
                   {3, false},  {16, false}, {18, false}, {26, false}, {31, false}, {-1, false},
                   {1000000, false}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.number);
        for (int size : {16, 32}) {
            const QImage img = img_own_picture(n.number, size);
            EXPECT_EQ(!img.isNull(), n.there);
            if (n.there) {
                EXPECT_EQ(img.size(), QSize(size, size));
            }
        }
        EXPECT_EQ(!img_load_icon(std::string(), n.number, 1).isNull(), n.there);
    }
    // The four states of a status window's link look apart.
    for (int a = 27; a <= 30; ++a)
        for (int b = a + 1; b <= 30; ++b)
            EXPECT_NE(img_own_picture(a, 16), img_own_picture(b, 16)) << a << " " << b;
    {
        // With no icon theme anywhere: the program's icon is drawn and a
        // status window's lamps still show; a kind's picture is missing.
        QTemporaryDir empty;
        ASSERT_TRUE(empty.isValid());
        const QString saved_theme = QIcon::themeName();
        const QStringList saved_paths = QIcon::themeSearchPaths();
        const QByteArray saved_dirs = qgetenv("XDG_DATA_DIRS"), saved_home = qgetenv("XDG_DATA_HOME");
        QIcon::setThemeSearchPaths({empty.path()});
        QIcon::setThemeName("kest-none");
        qputenv("XDG_DATA_DIRS", empty.path().toUtf8());
        qputenv("XDG_DATA_HOME", empty.path().toUtf8());
        EXPECT_FALSE(img_own_picture(1, 16).isNull());
        EXPECT_FALSE(img_own_picture(27, 16).isNull());
        EXPECT_TRUE(img_own_picture(5, 16).isNull());
        for (const auto& [name, value] : {std::pair{"XDG_DATA_DIRS", saved_dirs}, std::pair{"XDG_DATA_HOME", saved_home}})
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        QIcon::setThemeName(saved_theme);
        QIcon::setThemeSearchPaths(saved_paths);
    }
    // Asked twice: the same icon, not a second copy.
    EXPECT_EQ(img_load_icon(std::string(), 5, 1).cacheKey(), img_load_icon(std::string(), 5, 1).cacheKey());

    Connection* a = window_test_conn();
    WindowRecord* channel = window_test_open("#one", kWinChannel, 0, a);
    WindowRecord* query = window_test_open("bob", kWinQuery, kQueryPrivate, a);
    ASSERT_TRUE(channel && query);
    auto frame_icon = [](WindowRecord* r) { return win_container(r->hwnd.get())->windowIcon(); };
    const QIcon channel_icon = img_load_icon(std::string(), 5, 1);
    ASSERT_FALSE(channel_icon.isNull());
    EXPECT_EQ(frame_icon(channel).cacheKey(), channel_icon.cacheKey());
    EXPECT_EQ(frame_icon(query).cacheKey(), img_load_icon(std::string(), 6, 1).cacheKey());
    EXPECT_NE(frame_icon(channel).pixmap(16, 16).toImage(), frame_icon(query).pixmap(16, 16).toImage());

    ShownFrame shown_frame;
    ASSERT_TRUE(shown_frame.show());
    QWidget* hwnd = channel->hwnd.get();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        win_toggle_desktop(hwnd, 0);
        window_test_pump();
        ASSERT_TRUE(hwnd->isWindow());
        EXPECT_EQ(hwnd->windowIcon().cacheKey(), channel_icon.cacheKey());
        win_toggle_desktop(hwnd, 1);
        window_test_pump();
        ASSERT_FALSE(hwnd->isWindow());
        EXPECT_EQ(frame_icon(channel).cacheKey(), channel_icon.cacheKey());
    }
    win_close_request(channel->hwnd.get());
    win_close_request(query->hwnd.get());
    window_test_pump();
}

TEST_F(ChildWindowTest, FramesShareTheStyleIcons)
{
    // Another test may have left the program's own style layer installed:
    // start from a plain style so that the layer made here is the first.
    const QString earlier = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QString before = QApplication::style()->name();
    struct RestoreStyle {
        QString name;
        ~RestoreStyle() { QApplication::setStyle(QStyleFactory::create(name)); }
    } restore{earlier};
    QStyle* style = app_share_style_icons();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(app_share_style_icons(), style);  // asked again: not a second layer
    auto* proxy = qobject_cast<QProxyStyle*>(style);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->baseStyle(), nullptr);
    EXPECT_EQ(proxy->baseStyle()->name(), before);

    Connection* a = window_test_conn();
    WindowRecord* one = window_test_open("#one", kWinChannel, 0, a);
    WindowRecord* two = window_test_open("shared", kWinQuery, kQueryPrivate, a);
    ASSERT_TRUE(one && two);
    auto* f1 = qobject_cast<QMdiSubWindow*>(win_container(one->hwnd.get()));
    auto* f2 = qobject_cast<QMdiSubWindow*>(win_container(two->hwnd.get()));
    ASSERT_TRUE(f1 && f2);
    // A press on the title bar makes the frame's system menu.
    for (QMdiSubWindow* f : {f1, f2}) {
        const QPoint title(f->width() / 2, f->widget()->geometry().top() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, title, f->mapToGlobal(title), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(f, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, title, f->mapToGlobal(title), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(f, &release);
    }
    ASSERT_TRUE(f1->systemMenu() && f2->systemMenu());
    const QList<QAction*> e1 = f1->systemMenu()->actions();
    const QList<QAction*> e2 = f2->systemMenu()->actions();
    ASSERT_EQ(e1.size(), e2.size());
    int with_icon = 0;
    for (qsizetype i = 0; i < e1.size(); ++i) {
        SCOPED_TRACE(e1[i]->text().toStdString());
        EXPECT_EQ(e1[i]->icon().isNull(), e2[i]->icon().isNull());
        if (e1[i]->icon().isNull())
            continue;
        ++with_icon;
        EXPECT_EQ(e1[i]->icon().cacheKey(), e2[i]->icon().cacheKey());
        EXPECT_FALSE(e1[i]->icon().pixmap(16, 16).isNull());
    }
    EXPECT_GE(with_icon, 4);  // restore, minimise, maximise, close

    // Icons that point one way follow the program's direction, also once
    // the other direction's copy is kept.
    struct RestoreDirection {
        Qt::LayoutDirection was = QGuiApplication::layoutDirection();
        ~RestoreDirection() { QGuiApplication::setLayoutDirection(was); }
    } restore_direction;
    auto arrow = [](QStyle* s) {
        return s->standardIcon(QStyle::SP_ArrowBack, nullptr, nullptr).pixmap(16, 16).toImage();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        const QImage left = arrow(style);
        EXPECT_EQ(left, arrow(proxy->baseStyle()));
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        const QImage right = arrow(style);
        EXPECT_EQ(right, arrow(proxy->baseStyle()));
        EXPECT_NE(left, right);
    }
    win_close_request(one->hwnd.get());
    win_close_request(two->hwnd.get());
    window_test_pump();
}

}  // namespace

// Maximised and restored, by the frame's own button as by the program, a
// window comes back at its place and size, the first time and again.
TEST_F(ChildWindowTest, ARestoredWindowComesBackAtItsPlaceAndSize)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#geri", kWinChannel, 0, a);
    WindowRecord* other = window_test_open("#ikinci", kWinChannel, 0, a);
    ASSERT_TRUE(chan && other);
    for (WindowRecord* r : {chan, other, chan}) {
        auto* frame = qobject_cast<QMdiSubWindow*>(win_container(r->hwnd.get()));
        ASSERT_NE(frame, nullptr);
        frame->showNormal();
        frame->setGeometry(30, 40, 420, 260);
        window_test_pump();
        const QRect normal = frame->geometry();
        frame->showMaximized();  // what the frame's maximise button does
        window_test_pump();
        ASSERT_TRUE(frame->isMaximized());
        EXPECT_NE(frame->geometry(), normal);
        frame->showNormal();
        window_test_pump();
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_EQ(frame->geometry(), normal);
    }
}

// The desktop-switch entry is ticked while the window is on the desktop and
// the on-top entry usable only there, whichever way the window moved: the
// program's own moves too, and a move that is refused leaves both as they are.
TEST_F(ChildWindowTest, SystemMenuTicksFollowWhereTheWindowIs)
{
    ShownFrame shown_frame;
    ASSERT_TRUE(shown_frame.show());
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("#ticks", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* hwnd = r->hwnd.get();
    QMenu* menu = win_system_menu(r);
    ASSERT_TRUE(menu);
    auto entry = [menu](int id) -> QAction* {
        for (QAction* act : menu->actions())
            if (win_sysmenu_action_id(act) == id)
                return act;
        return nullptr;
    };
    ASSERT_TRUE(entry(265) && entry(261));
    EXPECT_FALSE(entry(265)->isChecked());
    EXPECT_FALSE(entry(261)->isEnabled());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        win_toggle_desktop(hwnd, 0);
        window_test_pump();
        ASSERT_FALSE(win_is_mdi_child(hwnd));
        EXPECT_TRUE(entry(265)->isChecked());
        EXPECT_TRUE(entry(261)->isEnabled());
        win_toggle_desktop(hwnd, 1);
        window_test_pump();
        ASSERT_TRUE(win_is_mdi_child(hwnd));
        EXPECT_FALSE(entry(265)->isChecked());
        EXPECT_FALSE(entry(261)->isEnabled());
    }
    // Chosen from the menu while the frame is hidden: the window cannot go
    // into the MDI client, and the tick stays.
    win_toggle_desktop(hwnd, 0);
    window_test_pump();
    frame_window->hide();
    entry(265)->trigger();
    window_test_pump();
    EXPECT_FALSE(win_is_mdi_child(hwnd));
    EXPECT_TRUE(entry(265)->isChecked());
    frame_window->show();
    entry(265)->trigger();
    window_test_pump();
    EXPECT_TRUE(win_is_mdi_child(hwnd));
    EXPECT_FALSE(entry(265)->isChecked());
    win_close_request(hwnd);
}

// The logging submenu ticks the mode the window has, however it came: the
// default at opening, the menu's own entries, the modes /log sets, and a
// mode set before the menu was first made. One tick at a time.
TEST_F(ChildWindowTest, LoggingEntriesTickTheWindowsMode)
{
    SavedValues saved(main_settings.log_dir);
    const int saved_channels = opt(OPT_LOG_CHANNELS);
    main_settings.log_dir = settings_.path() + "/kayitlar/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(main_settings.log_dir)));
    opt_set(OPT_LOG_CHANNELS, 1);
    Connection* a = window_test_conn();
    auto ticked = [](WindowRecord* r) {
        std::vector<int> out;
        QMenu* menu = win_system_menu(r);
        if (!menu)
            return out;
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* act : m->actions()) {
                if (act->menu())
                    walk(act->menu());
                const int id = win_sysmenu_action_id(act);
                if ((id == 303 || id == 294 || id == 295) && act->isChecked())
                    out.push_back(id);
            }
        };
        walk(menu);
        return out;
    };
    using Ticks = std::vector<int>;

    WindowRecord* r = window_test_open("#kayit", kWinChannel, 0, a);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->logging, 1);
    EXPECT_EQ(ticked(r), Ticks{303}) << "a channel logging by default";
    struct Step {
        const char* what;
        std::function<void()> act;
        Ticks ticks;
        int logging;
    } const steps[] = {
        {"off from the menu", [r] { menu_sys_command(r->hwnd.get(), 295); }, {295}, 0},
        {"on as /log on sets it", [r] { log_set_window_mode(r, 0, 0, 0, {}, 2, 0); }, {294}, 1},
        {"off as /log off sets it", [r] { log_set_window_mode(r, 0, 0, 0, {}, 3, 0); }, {295}, 0},
        {"default as /log default sets it", [r] { log_set_window_mode(r, 0, 0, 0, {}, 5, 0); }, {303}, 1},
        {"default again", [r] { log_set_window_mode(r, 0, 0, 0, {}, 5, 0); }, {303}, 1},
        {"on from the menu", [r] { menu_sys_command(r->hwnd.get(), 294); }, {294}, 1},
        {"default from the menu", [r] { menu_sys_command(r->hwnd.get(), 303); }, {303}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(win_is_record(r));
        EXPECT_EQ(r->logging, step.logging);
        EXPECT_EQ(ticked(r), step.ticks);
    }

    // Switched off before anyone opened its menu.
    WindowRecord* later = window_test_open("#sonra", kWinChannel, 0, a);
    ASSERT_NE(later, nullptr);
    ASSERT_FALSE(later->system_menu);
    log_set_window_mode(later, 0, 0, 0, {}, 3, 0);
    EXPECT_EQ(ticked(later), Ticks{295});

    // A status window has no default entry: following the default it logs.
    WindowRecord* status = win_record_of(a->status_window.data());
    ASSERT_NE(status, nullptr);
    log_set_window_mode(status, 0, 0, 0, {}, 5, 0);
    EXPECT_EQ(ticked(status), Ticks{294});
    opt_set(OPT_LOG_CHANNELS, saved_channels);
}

// A window the user keeps on top stays on top each time it goes back onto the
// desktop, and arrives there in front and active, not behind the frame; in
// the MDI client it is an ordinary child again.
TEST_F(ChildWindowTest, AWindowKeptOnTopIsOnTopAndInFrontEachTimeItLeavesTheFrame)
{
    ShownFrame shown_frame;
    ASSERT_TRUE(shown_frame.show());
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("ustteki", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(r, nullptr);
    QWidget* hwnd = r->hwnd.get();
    QMenu* menu = win_system_menu(r);
    ASSERT_TRUE(menu);
    auto entry = [menu](int id) -> QAction* {
        for (QAction* act : menu->actions())
            if (win_sysmenu_action_id(act) == id)
                return act;
        return nullptr;
    };
    ASSERT_TRUE(entry(265) && entry(261));
    entry(265)->trigger();
    window_test_pump();
    ASSERT_FALSE(win_is_mdi_child(hwnd));
    entry(261)->trigger();
    window_test_pump();
    ASSERT_TRUE(hwnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        entry(265)->trigger();
        window_test_pump();
        ASSERT_TRUE(win_is_mdi_child(hwnd));
        EXPECT_FALSE(win_container(hwnd)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        frame_window->activateWindow();
        window_test_pump();
        entry(265)->trigger();
        window_test_pump();
        ASSERT_FALSE(win_is_mdi_child(hwnd));
        EXPECT_TRUE(hwnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(entry(261)->isChecked());
        EXPECT_EQ(QApplication::activeWindow(), hwnd);
    }
    // Taken off top, it stays off the next time it leaves the frame.
    entry(261)->trigger();
    window_test_pump();
    entry(265)->trigger();
    window_test_pump();
    entry(265)->trigger();
    window_test_pump();
    ASSERT_FALSE(win_is_mdi_child(hwnd));
    EXPECT_FALSE(hwnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(entry(261)->isChecked());
    win_close_request(hwnd);
}
