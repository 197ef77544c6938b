// The bars follow the window changes without starting over: the switchbar
// lays itself out once a pass of the event loop (and sooner for whatever
// reads it), the window list takes a changed window into its place, the
// treebar changes only the places that changed. Each must show what a
// layout, a sort and a tree made from nothing show.
#define KEST_TEST_WIDGETS
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_layout.h"
#include "app/startup.h"
#include "app/mdi_arrange.h"
#include "display/window_queries.h"
#include "app/window_ops.h"
#include "bar_fixture.h"
#include "bars/switchbar.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "bars/tree_view.h"
#include "bars/treebar.h"
#include "core/list_sort.h"
#include "core/options.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/numerics/isupport.h"
#include "model/connection.h"
#include "model/window_order.h"
#include "model/window_record.h"

namespace bars_follow {

using BarsFollowTest = BarTest;

// Every button as the bar holds it, in list order: label, place, group
// start and rectangle (reading a button lays the bar out when it is due).
std::string buttons_state()
{
    std::string out;
    for (WindowRecord* r = win_list; r; r = r->next) {
        const SwitchbarButton* b = switchbar_button_of(r);
        const char* label = switchbar_button_label(r);
        out += std::string(label ? label : "-") + " place=" + std::to_string(b->place) +
               " group=" + std::to_string(b->group_start) + " rect=" + std::to_string(b->rect.left) + "," +
               std::to_string(b->rect.top) + "," + std::to_string(b->rect.right) + "," +
               std::to_string(b->rect.bottom) + "\n";
    }
    out += "rows=" + std::to_string(switchbar_extra_rows());
    return out;
}

std::vector<WindowRecord*> listed()
{
    std::vector<WindowRecord*> out;
    for (WindowRecord* r = win_list; r; r = r->next)
        out.push_back(r);
    return out;
}

// The list as a whole stable sort of it gives.
std::vector<WindowRecord*> fully_sorted(std::vector<WindowRecord*> list)
{
    const StringNode* order = winlist_order_hook ? winlist_order_hook() : nullptr;
    const int by_name = opt(OPT_SWITCHBAR_SORT);
    std::stable_sort(list.begin(), list.end(), [&](const WindowRecord* a, const WindowRecord* b) {
        return winlist_compare(winlist_sort_key(a), winlist_sort_key(b), order, by_name) < 0;
    });
    return list;
}

// Every item of the tree in walking order with its depth, text and
// parameter (id, folder and selection byte), and the current item.
std::string items_state(QTreeWidget* tree)
{
    std::string out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
               " param=" + std::to_string(treeview_param(item)) + (tree->currentItem() == item ? " current" : "") +
               "\n";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

struct Step {
    const char* what;
    std::function<void()> run;
};

// The toolbar's connect button acts on the active window's connection, so
// it shows that one's state: activating a window of a connection that is
// not connected offers to connect, one of a connected connection to
// disconnect, each time the active window moves from one to the other.
TEST_F(BarsFollowTest, TheConnectButtonFollowsTheActiveWindowsConnection)
{
    Connection* idle = conn_new_with_status(conn_list);
    ASSERT_TRUE(idle);
    WindowRecord* idle_status = win_find_by_type(kWinStatus, idle);
    WindowRecord* chan = join("#a");
    ASSERT_TRUE(idle_status && chan);
    ASSERT_TRUE(conn_is_connected(conn));
    ASSERT_FALSE(conn_is_connected(idle) || conn_is_connecting(idle));
    ASSERT_EQ(toolbar_create(), 1);
    const struct {
        const char* what;
        WindowRecord* window;
        bool connected;
    } steps[] = {
        {"the idle connection's status window", idle_status, false},
        {"a channel of the connected one", chan, true},
        {"the idle one again", idle_status, false},
        {"the same window again", idle_status, false},
        {"the connected one's status window", status, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        win_activate(s.window->hwnd.get(), 0);
        pump();
        ASSERT_EQ(conn_current(), s.window->conn);
        EXPECT_EQ(toolbar_message(TBM_IS_HIDDEN, 1000, 0), s.connected ? 1 : 0);  // connect
        EXPECT_EQ(toolbar_message(TBM_IS_HIDDEN, 1001, 0), s.connected ? 0 : 1);  // disconnect
        EXPECT_EQ(toolbar_message(TBM_IS_HIDDEN, 1002, 0), 1);
    }
    delete toolbar_window.data();
    pump();
}

}  // namespace bars_follow

using namespace bars_follow;

// After every step of a session, with the bar on each side and with more
// buttons than fit: the buttons equal a fresh layout's, the window list a
// whole sort's (with places rising along it), the tree a tree built from
// nothing (its one selected item the active window's).
TEST_F(BarsFollowTest, BarsAfterEveryChangeEqualAFreshLayoutSortAndBuild)
{
    struct Place {
        const char* what;
        int side;
        int width;
        int height;
        int scroll;
    } places[] = {
        {"top", 1, 1000, 29, 0},
        {"bottom, narrow: several rows", 0, 400, 29, 0},
        {"left", 2, 115, 700, 0},
        {"right, short: scrolled", 3, 115, 180, 2},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        bar_test_clear_windows();
        conn = add_connection("irc.test");
        ASSERT_TRUE(conn);
        wire.attach(conn);
        status = win_find_by_type(kWinStatus, conn);
        opt_set(OPT_SWITCHBAR_SORT, 1);
        opt_set(OPT_SWITCHBAR_SIDE, place.side);
        switchbar_set_extra_rows(0);
        switchbar_set_scroll_offset(place.scroll);
        bar->setGeometry(0, 0, place.width, place.height);
        pump();

        Connection* other = nullptr;
        auto feed_other = [&](const std::string& line) {
            irc_dispatch_line(line, other);
            pump();
        };
        const std::vector<Step> steps = {
            {"joins out of order", [&] { join("#m"); join("#b"); join("#x"); }},
            {"a join that sorts first", [&] { join("#a"); }},
            {"a query", [&] { feed(":peer!u@h PRIVMSG me :hi"); }},
            {"the query renamed to sort first", [&] { feed(":peer!u@h NICK :aaron"); }},
            {"an older channel activated", [&] { win_activate(win_find_channel("#b", conn)->hwnd.get(), 0); pump(); }},
            {"the same activation again", [&] { win_activate(win_find_channel("#b", conn)->hwnd.get(), 0); pump(); }},
            {"a part in the middle", [&] { leave("#m"); }},
            {"a second connection", [&] {
                 other = add_connection("irc.other");
                 ASSERT_TRUE(other);
                 feed_other(":me!u@h JOIN :#b");
                 feed_other(":me!u@h JOIN :#a");
             }},
            {"minimised", [&] { win_minimize(win_find_channel("#x", conn)->hwnd.get(), 1); pump(); }},
            {"restored", [&] { win_activate(win_find_channel("#x", conn)->hwnd.get(), 0); pump(); }},
            {"more than fit, in one pass", [&] {
                 for (int i = 0; i < 30; ++i)
                     irc_dispatch_line(":me!u@h JOIN :#n" + std::to_string(29 - i), conn);
                 pump();
             }},
            {"a close on the first connection", [&] {
                 win_op_close(win_find_channel("#n7", conn)->hwnd.get());
                 pump();
             }},
            {"a part on the second", [&] { feed_other(":me!u@h PART #b :bye"); }},
            {"the status active", [&] { win_activate(status->hwnd.get(), 0); pump(); }},
        };
        for (const Step& step : steps) {
            step.run();
            const std::string kept = buttons_state();
            const std::vector<WindowRecord*> order = listed();
            EXPECT_EQ(order, fully_sorted(order)) << "after: " << step.what;
            std::uint64_t last_place = 0;
            for (WindowRecord* r : order) {
                EXPECT_GT(win_list_place(r), last_place) << "after: " << step.what << ", " << r->name;
                last_place = win_list_place(r);
            }
            const std::string tree_kept = items_state(tree);
            EXPECT_NE(tree_kept.find(" current"), std::string::npos) << "after: " << step.what;

            switchbar_layout();
            EXPECT_EQ(kept, buttons_state()) << "after: " << step.what;
            ASSERT_NO_FATAL_FAILURE(remake_treebar());
            EXPECT_EQ(tree_kept, items_state(tree)) << "after: " << step.what;
        }
        EXPECT_NE(buttons_state().find("#n29"), std::string::npos);
        if (place.side >= 2)
            EXPECT_FALSE(bar->findChildren<QToolButton*>().isEmpty()) << "more buttons than fit scroll";
        else
            EXPECT_GT(switchbar_extra_rows(), 0) << "more buttons than fit take rows";
    }
    opt_set(OPT_SWITCHBAR_SORT, 0);
}

// What reads the bar right after a change, before the event loop comes
// round, reads the new layout: the buttons, the rows the frame gives the bar,
// a click, and the picture.
TEST_F(BarsFollowTest, ReadingTheBarRightAfterAChangeSeesTheNewLayout)
{
    opt_set(OPT_SWITCHBAR_SORT, 1);
    opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, 1);
    WindowRecord* last = join("#z");
    join("#b");
    ASSERT_TRUE(last);
    ASSERT_EQ(switchbar_extra_rows(), 0);
    const SwitchbarButton before = *switchbar_button_of(last);

    // Not pumped: the join's layout is still due when it is read.
    irc_dispatch_line(":me!u@h JOIN :#c", conn);
    WindowRecord* added = win_find_channel("#c", conn);
    ASSERT_TRUE(added);
    const SwitchbarButton* now = switchbar_button_of(added);
    EXPECT_GT(now->place, 0) << "the new window has its button at once";
    EXPECT_GT(switchbar_button_of(last)->rect.left, before.rect.left) << "the later button moved on";
    const std::string read = buttons_state();
    switchbar_layout();
    EXPECT_EQ(read, buttons_state());

    // A click where a button stood, right after a change moved another
    // button there, reaches the window whose button stands there now.
    const WinRect old_z = switchbar_button_of(last)->rect;
    irc_dispatch_line(":me!u@h JOIN :#e", conn);
    WindowRecord* e = win_find_channel("#e", conn);
    WindowRecord* b = win_find_channel("#b", conn);
    ASSERT_TRUE(e && b);
    win_activate(b->hwnd.get(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint((old_z.left + old_z.right) / 2, (old_z.top + old_z.bottom) / 2));
    pump();
    EXPECT_EQ(win_active.get(), e->hwnd.get()) << "#e took the place #z had";

    // Enough buttons for more rows, painted before anything else reads the
    // bar: the picture is the one after the pass.
    for (int i = 0; i < 30; ++i)
        irc_dispatch_line(":me!u@h JOIN :#r" + std::to_string(i), conn);
    const QImage painted = bar->grab().toImage();
    EXPECT_GT(switchbar_extra_rows(), 0);
    EXPECT_GT(switchbar_wanted_thickness(), 29);
    pump();
    switchbar_layout();
    EXPECT_EQ(painted, bar->grab().toImage()) << "painted at once as after the pass";
    opt_set(OPT_SWITCHBAR_SORT, 0);
}

// A change that gives the bar another row takes the room from the frame's
// windows at once: what reads their area next (a script's event, the next
// window's place) finds it as the user sees it once the pass is over. The
// same number of rows leaves the area as it was.
TEST_F(BarsFollowTest, NewRowsMoveTheFramesWindowsAtOnce)
{
    opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, 1);
    // The frame lays its bars out as the program's main window.
    struct FrameAsMain {
        QPointer<QMainWindow> saved = frame_window;
        ~FrameAsMain() { frame_window = saved; }
    } as_main;
    frame_window = qobject_cast<QMainWindow*>(bar->window());
    ASSERT_TRUE(frame_window);
    frame_layout();
    pump();
    // The windows' area: the client's viewport, inside the bars.
    auto* client = qobject_cast<QMdiArea*>(win_mdi_handle());
    ASSERT_TRUE(client);
    QWidget* mdi = client->viewport();
    ASSERT_EQ(switchbar_extra_rows(), 0);
    const QRect one_row = mdi->geometry();
    for (int i = 0; i < 3; ++i)
        irc_dispatch_line(":me!u@h JOIN :#s" + std::to_string(i), conn);
    EXPECT_EQ(mdi->geometry(), one_row) << "three more buttons fit the one row";
    for (int i = 0; i < 40; ++i)
        irc_dispatch_line(":me!u@h JOIN :#t" + std::to_string(i), conn);
    // Read before the event loop runs and before anything reads the bar.
    const QRect at_once = mdi->geometry();
    pump();
    EXPECT_EQ(at_once, mdi->geometry());
    EXPECT_LT(at_once.height(), one_row.height()) << "the new rows took room from the windows";
    EXPECT_GT(switchbar_extra_rows(), 0);
}

// The list takes opened, renamed and moved windows into their places, one
// or many at a time, as a whole sort orders it; a second sort changes
// nothing.
TEST_F(BarsFollowTest, WindowListOrderEqualsAWholeSort)
{
    opt_set(OPT_SWITCHBAR_SORT, 1);
    for (const char* c : {"#d", "#h", "#l", "#p", "#t", "#x"})
        join(c);
    Connection* other = conn_new_with_status(conn_list);
    ASSERT_TRUE(other);
    auto named = [](const char* name) {
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->name == name)
                return r;
        return static_cast<WindowRecord*>(nullptr);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing changed", [] {}},
        {"renamed to sort first", [&] { named("#p")->name = "#a"; }},
        {"renamed to sort last", [&] { named("#d")->name = "#z"; }},
        {"renamed to the same place", [&] { named("#h")->name = "#i"; }},
        {"two renamed the other way round", [&] { named("#a")->name = "#y"; named("#z")->name = "#b"; }},
        {"moved to the other connection", [&] { named("#l")->conn = other; }},
        {"moved back", [&] { named("#l")->conn = conn; }},
        {"one listed last", [&] {
             WindowRecord* r = win_record_new(1);
             r->type = kWinChannel;
             r->name = "#c";
             r->conn = conn;
         }},
        {"every name reversed: more out of place than are taken out",
         [&] {
             std::vector<WindowRecord*> chans;
             for (WindowRecord* r = win_list; r; r = r->next)
                 if (r->type == kWinChannel)
                     chans.push_back(r);
             for (std::size_t i = 0; i < chans.size(); ++i)
                 chans[i]->name = "#" + std::string(1, static_cast<char>('z' - i));
             for (int i = 0; i < 10; ++i) {
                 WindowRecord* r = win_record_new(1);
                 r->type = kWinChannel;
                 r->name = "#" + std::string(1, static_cast<char>('a' + i));
                 r->conn = conn;
             }
         }},
        {"sorting by creation", [] { opt_set(OPT_SWITCHBAR_SORT, 0); }},
    };
    for (const Case& c : cases) {
        c.change();
        const std::vector<WindowRecord*> expected = fully_sorted(listed());
        winlist_sort_windows();
        EXPECT_EQ(listed(), expected) << c.what;
        std::uint64_t last_place = 0;
        for (WindowRecord* r = win_list; r; r = r->next) {
            EXPECT_GT(win_list_place(r), last_place) << c.what << ": " << r->name;
            last_place = win_list_place(r);
        }
        winlist_sort_windows();
        EXPECT_EQ(listed(), expected) << c.what << ", sorted twice";
    }
    // A window made after the list was sorted is listed after every other.
    WindowRecord* fresh = win_record_new(1);
    fresh->type = kWinChannel;
    fresh->name = "#0";
    fresh->conn = conn;
    EXPECT_EQ(listed().back(), fresh);
    EXPECT_GT(win_list_place(fresh), win_list_place(listed()[listed().size() - 2]));
}

// The bar counts its buttons in a walk of the list that looks each
// connection's status window up once a run of its windows; what the walk
// counts must be what each window alone answers, wherever a run breaks. After
// every step the laid buttons are the windows that get one, and the rows
// that a whole repaint settles at once (before the event loop comes round)
// are those of a fresh layout.
TEST_F(BarsFollowTest, CountedButtonsEqualWhatEachWindowAnswers)
{
    opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, 1);
    opt_set(OPT_SWITCHBAR_SIDE, 1);
    bar->setGeometry(0, 0, 420, 29);
    std::vector<WindowRecord*> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(join("#f" + std::to_string(i)));
    Connection* other = add_connection("irc.other");
    ASSERT_TRUE(other);
    WindowRecord* status2 = win_find_by_type(kWinStatus, other);
    ASSERT_TRUE(status2);
    std::vector<WindowRecord*> second;
    for (int i = 0; i < 10; ++i) {
        irc_dispatch_line(":me!u@h JOIN :#s" + std::to_string(i), other);
        second.push_back(win_find_channel("#s" + std::to_string(i), other));
        ASSERT_TRUE(second.back());
    }
    pump();

    const std::vector<Step> steps = {
        {"both groups open", [] {}},
        {"the first group collapsed", [&] { status->status_expanded = 0; }},
        {"the same again", [&] { status->status_expanded = 0; }},
        // Not sorted again: the list runs second, first, second.
        {"a window of the second moved to the first, amid the second's", [&] { second[4]->conn = conn; }},
        {"the second group collapsed too", [&] { status2->status_expanded = 0; }},
        {"the first group opened", [&] { status->status_expanded = 1; }},
        {"a window with no connection", [&] { first[2]->conn = nullptr; }},
        {"the second opened, a window of the first in its run", [&] {
             status2->status_expanded = 1;
             first[6]->conn = other;
         }},
    };
    std::vector<int> rows_seen;
    for (const Step& step : steps) {
        step.run();
        switchbar_repaint();
        // Read before anything lays the bar out: the rows the repaint settled.
        const int rows_at_once = opt(OPT_SWITCHBAR_ROWS);
        switchbar_layout();
        EXPECT_EQ(rows_at_once, opt(OPT_SWITCHBAR_ROWS)) << "after: " << step.what;
        rows_seen.push_back(rows_at_once);
        int placed = 0;
        for (WindowRecord* r = win_list; r; r = r->next) {
            const bool wanted = switchbar_button_label(r) && switchbar_button_shown(r);
            EXPECT_EQ(switchbar_button_of(r)->place > 0, wanted) << "after: " << step.what << ", " << r->name;
            placed += wanted ? 1 : 0;
        }
        EXPECT_GT(placed, 0) << "after: " << step.what;
        pump();
    }
    std::sort(rows_seen.begin(), rows_seen.end());
    EXPECT_GT(std::unique(rows_seen.begin(), rows_seen.end()) - rows_seen.begin(), 1)
        << "the steps change the rows";
}
