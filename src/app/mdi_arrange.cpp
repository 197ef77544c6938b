// Arranging the MDI children.
#include "app/mdi_arrange.h"

#include "app/child_window.h"
#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/mdi_client.h"
#include "app/system_menu.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/options.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>

namespace {

QMdiArea* area()
{
    return mdi_client();
}

WindowRecord* record_of_sub(QMdiSubWindow* sub)
{
    return sub && sub->widget() ? win_record_of(sub->widget()) : nullptr;
}

bool is_iconic(QMdiSubWindow* sub)
{
    return sub->isMinimized();
}

void redraw_children()
{
    QMdiArea* mdi = area();
    if (!mdi)
        return;
    for (QMdiSubWindow* sub : mdi->subWindowList())
        if (sub->isVisible() && !is_iconic(sub))
            if (WindowRecord* rec = record_of_sub(sub))
                win_redraw(rec, 1);
}

// The children to arrange: visible, not minimised, top of the stack first.
std::vector<QMdiSubWindow*> arrangeable()
{
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* sub : mdi_children_top_first())
        if (!is_iconic(sub))
            out.push_back(sub);
    return out;
}

// Lines the shown minimised children up along the bottom of `room`, row
// upon row from the left, in the order they were made, moving them only
// when `place` is set. The height the rows take.
int icon_rows(const QRect& room, bool place)
{
    QMdiArea* mdi = area();
    int x = room.left();
    int y = room.bottom() + 1;
    int row = 0;
    for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isVisible() || !is_iconic(sub))
            continue;
        const QSize s = sub->size();
        if (x > room.left() && x + s.width() > room.right() + 1) {
            x = room.left();
            y -= row;
            row = 0;
        }
        if (row == 0)
            row = s.height();
        if (place)
            sub->move(x, y - s.height());
        x += s.width();
    }
    return room.bottom() + 1 - (y - row);
}

// The room the children share: the viewport less the rows of icons when
// minimised children are shown.
QRect arrange_room()
{
    QMdiArea* mdi = area();
    QRect room = mdi->viewport()->rect();
    const int rows = icon_rows(room, false);
    if (rows > 0 && room.height() > 2 * rows)
        room.setHeight(room.height() - rows);
    return room;
}

void restore_maximised(const std::vector<QMdiSubWindow*>& subs)
{
    for (QMdiSubWindow* sub : subs)
        if (sub->isMaximized())
            sub->showNormal();
}

}  // namespace

std::vector<QMdiSubWindow*> mdi_children_top_first()
{
    std::vector<QMdiSubWindow*> out;
    QMdiArea* mdi = area();
    if (!mdi)
        return out;
    const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->isVisible())
            out.push_back(*it);
    return out;
}

int mdi_cascade_step()
{
    const int step = win_system_metric(4) + win_system_metric(33) - 2;
    return step > 0 ? step : 20;
}

void mdi_group_by_connection(int ctrl_inverts, int order)
{
    QMdiArea* mdi = area();
    Connection* current = conn_current();
    if (!mdi || !opt(OPT_ARRANGE_GROUP_BY_CONNECTION) || !conn_is_live(current))
        return;
    bool by_creation = opt(OPT_ARRANGE_ORDER_BY_CREATION) != 0;
    if (order == 1)
        by_creation = !by_creation;
    if (ctrl_inverts && (QApplication::keyboardModifiers() & Qt::ControlModifier))
        by_creation = !by_creation;

    // The order source: the window list, or the stack from the top.
    std::vector<QMdiSubWindow*> source;
    if (by_creation) {
        for (WindowRecord* rec = win_list; rec; rec = rec->next)
            if (QWidget* w = rec->hwnd.get())
                if (win_is_mdi_child(w))
                    source.push_back(static_cast<QMdiSubWindow*>(w->parentWidget()));
    } else {
        const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
        source.assign(stack.rbegin(), stack.rend());
    }

    // Current connection, then the others in connection-list order, then the
    // windows of no connection.
    std::vector<QMdiSubWindow*> wanted;
    auto take = [&](auto belongs) {
        for (QMdiSubWindow* sub : source)
            if (WindowRecord* rec = record_of_sub(sub); rec && belongs(rec))
                wanted.push_back(sub);
    };
    auto no_conn = [](WindowRecord* rec) { return rec->shared == 1 || !conn_is_live(rec->conn); };
    take([&](WindowRecord* rec) { return !no_conn(rec) && rec->conn == current; });
    for (Connection* c = conn_list; c; c = c->next)
        if (c != current)
            take([&](WindowRecord* rec) { return !no_conn(rec) && rec->conn == c; });
    take(no_conn);

    // Each one sent to the bottom in turn: the first ends on top.
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it)
        (*it)->raise();
}

void mdi_tile(int flags)
{
    QMdiArea* mdi = area();
    if (!mdi)
        return;
    int order = flags & 0xFFFF;
    if (order != 1)
        order = 0;
    QMdiSubWindow* current = mdi->activeSubWindow();
    mdi_group_by_connection(0, order);
    std::vector<QMdiSubWindow*> subs = arrangeable();
    restore_maximised(subs);
    // Arranged windows that no longer need the scroll bars free their room:
    // a second pass takes the whole client.
    for (int pass = 0; pass < 2; ++pass) {
        const QRect room = arrange_room();
        const int n = static_cast<int>(subs.size());
        if (n > 0 && room.width() > 0 && room.height() > 0) {
            // A grid, filled column by column from the left: as many rows as
            // the whole square root of the count, and the count divided by
            // those rows as columns (horizontal tiling swaps the two); the last
            // column takes every window left over.
            const bool vertical = (flags & 0x10000) != 0;
            int rows = static_cast<int>(std::sqrt(static_cast<double>(n)));
            while ((rows + 1) * (rows + 1) <= n)
                ++rows;
            while (rows * rows > n)
                --rows;
            int columns = n / rows;
            if (!vertical)
                std::swap(rows, columns);
            int i = 0;
            for (int c = 0; c < columns && i < n; ++c) {
                const int in_column = c == columns - 1 ? n - i : rows;
                const int x0 = room.left() + room.width() * c / columns;
                const int x1 = room.left() + room.width() * (c + 1) / columns;
                for (int r = 0; r < in_column && i < n; ++r, ++i) {
                    const int y0 = room.top() + room.height() * r / in_column;
                    const int y1 = room.top() + room.height() * (r + 1) / in_column;
                    subs[static_cast<std::size_t>(i)]->setGeometry(QRect(x0, y0, x1 - x0, y1 - y0));
                }
            }
        }
        // The area settles its scroll bars in the events it posted itself.
        QCoreApplication::sendPostedEvents(mdi, 0);
        if (arrange_room() == room)
            break;
    }
    // The icons line up in the band left for them.
    mdi_arrange_icons();
    if (current && QApplication::activeWindow())
        current->update();
    redraw_children();
}

void mdi_cascade(int order)
{
    QMdiArea* mdi = area();
    if (!mdi)
        return;
    if (order != 1)
        order = 0;
    mdi_group_by_connection(0, order);
    std::vector<QMdiSubWindow*> subs = arrangeable();
    restore_maximised(subs);
    for (int pass = 0; pass < 2; ++pass) {
        const QRect room = arrange_room();
        const int n = static_cast<int>(subs.size());
        const int step = mdi_cascade_step();
        if (n > 0 && room.width() > 0 && room.height() > 0) {
            // The bottom window at the top left, the top window furthest in.
            int fit = std::max(1, std::min(room.width(), room.height()) / 2 / step);
            int w = std::max(room.width() / 2, room.width() - step * std::min(n - 1, fit));
            int h = std::max(room.height() / 2, room.height() - step * std::min(n - 1, fit));
            for (int i = 0; i < n; ++i) {
                const int k = (n - 1 - i) % (fit + 1);
                subs[static_cast<std::size_t>(i)]->setGeometry(room.left() + k * step, room.top() + k * step, w, h);
            }
        }
        // The area settles its scroll bars in the events it posted itself.
        QCoreApplication::sendPostedEvents(mdi, 0);
        if (arrange_room() == room)
            break;
    }
    // The icons line up in the band left for them.
    mdi_arrange_icons();
    redraw_children();
}

void mdi_arrange_icons()
{
    QMdiArea* mdi = area();
    if (!mdi)
        return;
    icon_rows(mdi->viewport()->rect(), true);
}

void mdi_sync_icons()
{
    const bool bars = opt(OPT_SWITCHBAR_SHOWN) || opt(OPT_TREEBAR_SHOWN);
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        QWidget* w = rec->hwnd.get();
        if (!w || !win_is_mdi_child(w))
            continue;
        auto* sub = static_cast<QMdiSubWindow*>(w->parentWidget());
        if (!sub->isMinimized())
            continue;
        if (!bars || rec->keep_icon) {
            if (sub->isHidden()) {
                // A frame hidden while it held the focus takes it back when
                // shown again, which activates it; disabled for the show, it
                // cannot, and the window the user is in keeps the keys.
                const bool enabled = sub->isEnabled();
                sub->setEnabled(false);
                sub->setAttribute(Qt::WA_ShowWithoutActivating, true);
                sub->show();
                sub->setAttribute(Qt::WA_ShowWithoutActivating, false);
                sub->setEnabled(enabled);
            }
        } else if (sub->isVisible()) {
            sub->hide();
        }
    }
}

void mdi_activate_next(int backwards, QMdiArea* in)
{
    QMdiArea* mdi = in ? in : area();
    if (!mdi)
        return;
    // By the stacking, front to back: forwards the first window behind the
    // active one (round from the front), which then goes to the back, so
    // that repeated presses visit every window; backwards the window at the
    // back. Hidden and disabled windows are passed over.
    const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);  // back to front
    QMdiSubWindow* active = mdi->activeSubWindow();
    const qsizetype from = active ? stack.indexOf(active) : -1;
    const qsizetype n = stack.size();
    QMdiSubWindow* target = nullptr;
    for (qsizetype k = 1; k <= n && !target; ++k) {
        // Backwards walks from the back; forwards from just behind the active.
        const qsizetype i = backwards ? k - 1 : ((from < 0 ? n : from) - k + 2 * n) % n;
        QMdiSubWindow* w = stack[i];
        if (w != active && w->isVisible() && w->isEnabled())
            target = w;
    }
    if (!target)
        return;
    mdi->setActiveSubWindow(target);
    if (!backwards && active && mdi->activeSubWindow() == target)
        active->lower();
}

namespace {

// The window holding the keyboard focus, or one of its controls.
bool has_focus(QWidget* hwnd)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == hwnd || hwnd->isAncestorOf(focus));
}

void show_without_activating(QWidget* w, void (QWidget::*show)())
{
    const bool was = w->testAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    (w->*show)();
    w->setAttribute(Qt::WA_ShowWithoutActivating, was);
}

void after_show(QWidget* hwnd)
{
    win_enable_sysmenu_items(hwnd);
    mdi_sync_icons();
    win_mdi_refresh();
}

}  // namespace

QWidget* win_activate_next_in_list(QWidget* hwnd, int backwards)
{
    WindowRecord* from = win_record_of(hwnd);
    if (!from)
        return nullptr;
    const int in_mdi = win_is_mdi_child(hwnd) ? 1 : 0;
    WindowRecord* next = win_list_next(from, backwards, [in_mdi](const WindowRecord* rec) {
        QWidget* w = rec->hwnd.get();
        return w && (win_is_mdi_child(w) ? 1 : 0) == in_mdi && win_is_visible(w) && !win_is_minimised(w);
    });
    if (!next)
        return nullptr;
    QWidget* w = next->hwnd.get();
    win_activate(w, kActivateForeground);
    return w;
}

int win_activate(QWidget* hwnd, int flags)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    if ((flags & kActivateIfUnfocused) && has_focus(hwnd))
        return 1;
    const bool bring = (flags & kActivateForeground) || frame_app_active();
    QWidget* outer = win_container(hwnd);
    auto* sub = qobject_cast<QMdiSubWindow*>(outer);
    QMdiArea* mdi = sub ? sub->mdiArea() : nullptr;

    if (sub && mdi) {
        const bool iconic = sub->isMinimized() || sub->isHidden();
        QMdiSubWindow* top = mdi->activeSubWindow();
        bool maximised = (flags & kActivateMaximised) != 0;
        if (!maximised && !(flags & kActivateRestore)) {
            // The window on top gives the state, itself too when it is up;
            // a window coming back with none up takes its own state from
            // before it was minimised.
            if (top && top->isVisible() && (top != sub || !top->isMinimized()))
                maximised = top->isMaximized();
            else
                maximised = rec->maximised != 0;
        }
        if (maximised) {
            if (iconic)
                sub->showNormal();
            mdi->setActiveSubWindow(sub);
            sub->showMaximized();
        } else {
            // Qt maximises a child that becomes active while the top one is
            // maximised: activate first, then restore. A hidden child would
            // be activated by its show, after the restore: it is shown first
            // held disabled, which the area does not activate.
            if (sub->isHidden()) {
                const bool enabled = sub->isEnabled();
                sub->setEnabled(false);
                show_without_activating(sub, &QWidget::showNormal);
                sub->setEnabled(enabled);
            }
            if (!(flags & kActivateNoFocus))
                mdi->setActiveSubWindow(sub);
            sub->showNormal();
            if (iconic)
                mdi_post_arrange_command(hwnd, 0);
        }
        if (!(flags & kActivateNoFocus)) {
            mdi_raise_frame(sub);
            mdi->setActiveSubWindow(sub);
            // The area tells only of a change of its own active child: one
            // that stayed its active child while a desktop window was in
            // front becomes the program's active window here, and one that
            // stayed the active window while down clears its activity.
            if ((win_active.get() != hwnd || rec->activity != kActivityNone) && mdi->activeSubWindow() == sub)
                win_on_activate(hwnd);
            if (bring) {
                QWidget* frame = mdi->window();
                if (frame->isMinimized())
                    frame->showNormal();
                frame->raise();
                frame->activateWindow();
            }
            win_focus_input(hwnd);
        }
        after_show(hwnd);
        return 1;
    }

    // A desktop window.
    if (flags & kActivateRestore)
        outer->showNormal();
    else if (flags & kActivateMaximised)
        outer->showMaximized();
    else if (outer->isMinimized())
        show_without_activating(outer, &QWidget::showNormal);
    else
        show_without_activating(outer, &QWidget::show);
    if (!(flags & kActivateNoFocus) && bring) {
        outer->raise();
        outer->activateWindow();
        win_focus_input(hwnd);
    }
    after_show(hwnd);
    return 1;
}

int win_minimize(QWidget* hwnd, int flags)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    QWidget* outer = win_container(hwnd);
    auto* sub = qobject_cast<QMdiSubWindow*>(outer);
    QMdiArea* mdi = sub ? sub->mdiArea() : nullptr;
    if (!outer->isMinimized())
        rec->maximised = outer->isMaximized() ? 1 : 0;

    if (sub && mdi) {
        const bool bars = opt(OPT_SWITCHBAR_SHOWN) || opt(OPT_TREEBAR_SHOWN);
        QMdiSubWindow* const was_active = mdi->activeSubWindow();
        const bool was_top = was_active == sub;
        const bool top_maximised = was_active && !was_top && was_active->isMaximized();
        const bool next_comes_up = bars && (flags & 1) && was_top;
        QMdiSubWindow* came_up = nullptr;
        QWidget* const keys = QApplication::focusWidget();
        const bool keys_were_here = keys && sub->isAncestorOf(keys);
        // The area makes a child it minimises its active one; a window
        // minimised from behind is not activated on the way (its activity
        // stays), and the active one stays so.
        if (!was_top)
            sub->setProperty(kMinimisingProperty, true);
        show_without_activating(sub, &QWidget::showMinimized);
        if (next_comes_up) {
            // The next shown child comes up in its place, maximised when
            // this one was: the area stays in the maximised state, and the
            // window comes back from the bars the same way.
            for (QMdiSubWindow* other : mdi_children_top_first()) {
                if (other != sub && !other->isMinimized()) {
                    mdi->setActiveSubWindow(other);
                    if (rec->maximised && !other->isMaximized())
                        other->showMaximized();
                    mdi_raise_frame(other);
                    came_up = other;
                    break;
                }
            }
        }
        if (bars && !rec->keep_icon)
            sub->hide();
        // Typing goes on in the window that came up. The keyboard was in
        // the window going down: the toolkit passed it on to the next
        // control in line, the nick list, which nobody chose.
        if (WindowRecord* up = record_of_sub(came_up); up && keys_were_here) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus == static_cast<QWidget*>(up->listbox.get()))
                focus->clearFocus();
            win_focus_input(up->hwnd.get());
        }
        if (!was_top) {
            sub->setProperty(kMinimisingProperty, QVariant());
            const QPointer<QMdiSubWindow> keep = was_active;
            if (keep && !keep->isMinimized() && keep->isVisible() && mdi->activeSubWindow() != keep) {
                mdi->setActiveSubWindow(keep);
                // The area restores a maximised window when another one
                // becomes active on the way; it is maximised again.
                if (top_maximised && !keep->isMaximized())
                    keep->showMaximized();
                mdi_raise_frame(keep);
            }
        }
        after_show(hwnd);
        return 1;
    }

    outer->showMinimized();
    const bool hide_option = opt(OPT_HIDE_MINIMISED_DESKTOP_WINDOWS) != 0;
    const bool shift = (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    if (hide_option != shift)
        outer->hide();
    after_show(hwnd);
    return 1;
}
