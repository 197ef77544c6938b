/*
 * Sets up and tears down the shared state of the bar tests and gives them helpers to drive it.
 * SetUp makes a fresh MDI frame, resets options and subsystems, and creates the switchbar and
 * treebar at fixed places. It then attaches a registered connection to the test wire and looks up
 * that connection's status window. feed sends a server line through the real dispatcher and then
 * drains events; join and leave are built on feed. type drives the status editbox, while
 * click_button and button_shows_colour work from a switchbar button's rectangle. TearDown clears
 * every window and connection before deleting the frame that owns the bars.
 */
#define KEST_TEST_WIDGETS
#include "display/edit_control.h"
#include "bar_fixture.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include "app/child_window.h"
#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/frame_proc.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "bars/switchbar.h"
#include "bars/tree_view.h"
#include "bars/treebar.h"
#include "core/options.h"
#include "core/string_list.h"
#include "display/editbox.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/numerics/isupport.h"
#include "platform/frame_timers.h"
#include "script/events/event_fire.h"

namespace {
// A guarded pointer: it turns null when the frame is deleted, so deleting g_frame.data() again
// deletes nothing.
QPointer<QMainWindow> g_frame;
}

void bar_test_clear_windows()
{
    // Each connection's socket is set to -1 before the windows are closed and the connections
    // freed below.
    for (Connection* c = conn_list; c; c = c->next)
        c->socket = -1;
    win_close_all();
    conn_free_all();
    // Frees whatever window records win_close_all left in the list, one at a time, until the list
    // is empty.
    while (win_list)
        win_record_free(win_list);
    win_active = nullptr;
    test_drain_events();
}

void BarTest::pump()
{
    test_drain_events();
}

void BarTest::SetUp()
{
    ASSERT_TRUE(settings.made());
    // The frame made here gives the clearing a frame to work in; pump runs after the delete so
    // events queued for the old frame are delivered before the new one is made.
    test_frame_mdi(g_frame);
    bar_test_clear_windows();
    // A fresh frame for every test, with its bars made as the start makes them.
    delete g_frame.data();
    pump();
    test_frame_mdi(g_frame);
    g_frame->activateWindow();
    options_reset();
    app_install_subsystems();
    // These event flags and the switchbar's extra rows and scroll offset are global, so they are
    // set back here or a previous test's values would carry over.
    event_startup_hold = 0;
    event_switch_events = 1;
    switchbar_set_extra_rows(0);
    switchbar_set_scroll_offset(0);
    bar = switchbar_create();
    panel = treebar_create();
    ASSERT_TRUE(bar && panel);
    tree = panel->findChild<QTreeWidget*>();
    // Where the frame's layout puts them: the switchbar along the top, the
    // treebar at the left.
    bar->setGeometry(0, 0, 1000, switchbar_wanted_thickness());
    panel->setGeometry(0, 40, 200, 600);
    bar->show();
    panel->show();
    conn = conn_new_with_status(conn_list);
    ASSERT_TRUE(conn);
    conn->connected = 1;
    ASSERT_TRUE(wire.ok());
    wire.attach(conn);  // an open link; what is sent goes to the wire, unread
    conn->registered = 1;
    conn->live_identity[2] = "me";
    conn->server_name = "irc.test";
    conn->live_server[4] = "6667";
    irc_state(conn)->registration = 1;
    // conn_new_with_status made this status window, so a null here fails the set-up instead of
    // every later helper.
    status = win_find_by_type(kWinStatus, conn);
    ASSERT_TRUE(status);
    switchbar_repaint();
    pump();
}

void BarTest::remake_treebar()
{
    delete panel;
    panel = treebar_create();
    ASSERT_TRUE(panel);
    tree = panel->findChild<QTreeWidget*>();
    panel->setGeometry(0, 40, 200, 600);
    panel->show();
    // With a null window, the new treebar fills its tree from the windows that already exist.
    treebar_refresh(nullptr, 0);
}

void BarTest::TearDown()
{
    bar_test_clear_windows();
    // The blink timer and its handler are cleared before the frame goes, so no tick runs into a
    // deleted frame.
    frame_timer_stop(FRAME_TIMER_BLINK);
    frame_set_timer_handler(FRAME_TIMER_BLINK, nullptr);
    // The bars go with their frame.
    delete g_frame.data();
    pump();
}

Connection* BarTest::add_connection(const std::string& server)
{
    Connection* c = conn_new_with_status(conn_list);
    if (!c)
        return nullptr;
    c->connected = 1;
    c->registered = 1;
    c->live_identity[2] = "me";
    c->server_name = server;
    irc_state(c)->registration = 1;
    return c;
}

void BarTest::feed(const std::string& line)
{
    irc_dispatch_line(line, conn);
    pump();
}

WindowRecord* BarTest::join(const std::string& channel)
{
    feed(":me!u@h JOIN :" + channel);
    return win_find_channel(channel, conn);
}

void BarTest::leave(const std::string& channel)
{
    feed(":me!u@h PART " + channel + " :bye");
    // A window the PART left open is closed through its hwnd; if the PART already closed it, the
    // lookup gives null and nothing is closed.
    if (WindowRecord* rec = win_find_channel(channel, conn))
        win_op_close(rec->hwnd.get());
    pump();
}

std::string BarTest::type(const std::string& line)
{
    // Counts the status lines before typing. The loop below keeps only later, non-empty lines:
    // with 3 lines before and "a" and "b" printed after, the result is "a\nb\n".
    const int from = strlist_count(status->lines);
    QWidget* box = status->editbox.get();
    if (!box)
        return {};
    // The editbox is emptied first so the keys do not add to leftover text.
    edit_set_text(box, "");
    QTest::keyClicks(box, QString::fromStdString(line));
    QTest::keyClick(box, Qt::Key_Return);
    pump();
    std::string out;
    int i = 0;
    for (const StringNode* n = status->lines; n; n = n->next, ++i)
        if (i >= from && !n->text.empty())
            out += n->text + "\n";
    return out;
}

void BarTest::click_button(WindowRecord* rec, Qt::KeyboardModifiers mods)
{
    SwitchbarButton* b = switchbar_button_of(rec);
    ASSERT_TRUE(b);
    // A button whose place is 0 or less is not clicked; the assertion ends the helper there.
    ASSERT_GT(b->place, 0);
    // Integer midpoint of the rectangle: left 10, right 110, top 2, bottom 28 gives (60, 15) in
    // the bar's coordinates.
    const QPoint centre((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2);
    QTest::mouseClick(bar, Qt::LeftButton, mods, centre);
    pump();
}

QTreeWidgetItem* BarTest::tree_item_of(WindowRecord* rec) const
{
    QTreeWidgetItem* found = nullptr;
    treeview_walk(tree, [&found, rec](QTreeWidgetItem* i) {
        // Only items that carry an icon are compared with the window's number. The callback
        // returns false once an item has matched.
        if (i->data(0, kTreeRoleIcon).isValid() && treeview_param_id(treeview_param(i)) == rec->number)
            found = i;
        return !found;
    });
    return found;
}

bool BarTest::button_shows_colour(WindowRecord* rec, const QColor& colour) const
{
    SwitchbarButton* b = switchbar_button_of(rec);
    if (!b || b->place <= 0)
        return false;
    // The bar is grabbed as it paints. Right and bottom are exclusive here, and both loops also
    // stop at the image's edge.
    const QImage img = bar->grab().toImage();
    for (int y = b->rect.top; y < b->rect.bottom && y < img.height(); ++y)
        for (int x = b->rect.left; x < b->rect.right && x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == colour)
                return true;
    return false;
}
