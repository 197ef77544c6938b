/*
 * Collects facts about windows into caller-owned results: a window's place, state and title, an
 * edit box's text and 1-based selection, a list box's selected rows, the mouse's position, buttons
 * and keys, and the last active MDI child. WindowFacts and MouseFacts are reset first, so fields
 * that do not apply keep their defaults. The boolean functions return false when the window or
 * control is missing, and the list-selection query returns -1.
 */
#include "app/window_facts.h"
#include "display/edit_control.h"
#include "display/window_queries.h"

#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <QScreen>
#include <QMdiSubWindow>
#include <QWidget>

#include "display/child_layout.h"
#include "display/child_controls.h"
#include "display/mouse_clicks.h"
#include "app/child_widgets.h"
#include "app/child_window.h"
#include "app/frame_look.h"
#include "app/mdi_client.h"

// Returns false for a null widget. The state flags come from the container (the MDI subwindow for
// a child), while the screen width and height come from the widget itself.
bool win_facts(QWidget* hwnd, WindowFacts& out)
{
    out = WindowFacts{};
    if (!hwnd)
        return false;
    QWidget* frame = win_container(hwnd);
    win_get_placement_rect(hwnd, out.place);
    // Minimised or hidden, an MDI child reports the place it comes back to,
    // which its frame keeps.
    if (frame->isMinimized() || !frame->isVisible()) {
        const auto* child = qobject_cast<ChildFrame*>(frame);
        if (const QRect back = child ? child->normalRect() : QRect(); back.isValid()) {
            out.place.left = back.x();
            out.place.top = back.y();
            // Here right and bottom hold width and height, not edges: a normal rect at 10,20 of
            // 300 by 200 gives 10, 20, 300, 200. An invalid rect keeps the placement already read.
            out.place.right = back.width();
            out.place.bottom = back.height();
        }
    }
    out.visible = frame->isVisible();
    out.minimised = frame->isMinimized();
    out.maximised = frame->isMaximized();
    out.full_screen = frame->isFullScreen();
    out.mdi_child = win_is_mdi_child(hwnd) != 0;
    out.on_top = (frame->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    const QPoint at = frame->mapToGlobal(QPoint(0, 0));
    out.screen.left = at.x();
    out.screen.top = at.y();
    out.screen.right = hwnd->width();
    out.screen.bottom = hwnd->height();
    WindowRecord* rec = win_record_of(hwnd);
    out.title = rec ? caption_get(rec) : win_shown_title(hwnd).toStdString();
    return true;
}

// A box of 1 or more picks the second edit box, anything else the first. The later edit boxes are
// made first so that the second can exist. Offsets are made 1-based, so 0 and 3 become 1 and 4.
bool win_editbox_facts(WindowRecord* rec, int box, std::string& text, int& sel_start, int& sel_end)
{
    if (rec)
        win_make_later_editboxes(rec);
    QWidget* e = rec ? (box >= 1 ? rec->editbox2.get() : rec->editbox.get()) : nullptr;
    if (!e)
        return false;
    text = edit_get_text(e);
    edit_get_sel(e, &sel_start, &sel_end);
    sel_start += 1;
    sel_end += 1;
    return true;
}

bool win_listbox_facts(WindowRecord* rec, std::vector<std::string>* texts, std::vector<int>& selected)
{
    // selected is cleared even when there is no list box, while texts is then left untouched.
    selected.clear();
    ListBox* list = rec ? rec->listbox.get() : nullptr;
    if (!list)
        return false;
    selected = list->selectedRows();
    // Only the selected rows' texts: a script walking the selection of a
    // long list asks for them again and again.
    if (texts) {
        texts->clear();
        texts->reserve(selected.size());
        for (int row : selected)
            texts->push_back(list->rowTextBytes(row));
    }
    return true;
}

// Returns -1 without a list box, else the number of selected rows. For n of 1 or more, row and
// text must be non-null: row gets the nth selected row, counted from 1, and text is set only when
// that row is not negative. An n of 0 asks for the count alone.
int win_listbox_selection(WindowRecord* rec, int n, int* row, std::string* text)
{
    ListBox* list = rec ? rec->listbox.get() : nullptr;
    if (!list)
        return -1;
    if (n >= 1) {
        *row = list->selectedRowAt(n - 1);
        if (*row >= 0)
            *text = list->rowTextBytes(*row);
    }
    return list->selectedCount();
}

void win_mouse_facts(MouseFacts& out)
{
    out = MouseFacts{};
    // Without the widget application there is no cursor to ask.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // While a window's mouse event runs, its point and window; else the
    // cursor and the window under it.
    const bool recorded = mouse_state.x != -1;
    const QPoint at = recorded ? QPoint(mouse_state.x, mouse_state.y) : QCursor::pos();
    QWidget* under = recorded && win_is_record(mouse_state.rec) ? mouse_state.rec->hwnd.get()
                                                                 : QApplication::widgetAt(at);
    // A recorded dialog area comes first: the point is given relative to it, with the dialog's
    // name, and no record is set.
    if (mouse_state.dialog_area) {
        const QPoint local = mouse_state.dialog_area->mapFromGlobal(at);
        out.dialog = mouse_state.dialog_name;
        out.x = local.x();
        out.y = local.y();
    } else if (under) {
        QWidget* hwnd = win_owner_hwnd(under);
        out.rec = hwnd ? win_record_of(hwnd) : nullptr;
        if (out.rec) {
            // A custom window's point is counted from its text area, as its
            // recorded clicks are and as a picture is drawn: the window's
            // border must not move a script's drawing off the pointer.
            QWidget* area = out.rec->type == kWinCustom ? out.rec->text_area.get() : nullptr;
            const QPoint local = (area ? area : hwnd)->mapFromGlobal(at);
            out.x = local.x();
            out.y = local.y();
            ListBox* list = out.rec->listbox.get();
            out.over_list = list && list->isVisible() && list->rect().contains(list->mapFromGlobal(at));
        }
    }
    // mx and my are relative to the MDI viewport whenever a client exists, whichever branch ran
    // above.
    if (QMdiArea* area = mdi_client()) {
        const QPoint m = area->viewport()->mapFromGlobal(at);
        out.mx = m.x();
        out.my = m.y();
    }
    // dx and dy count from the top-left of the screen under the point, or from 0,0 when no screen
    // contains it.
    QScreen* screen = QGuiApplication::screenAt(at);
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    out.dx = at.x() - origin.x();
    out.dy = at.y() - origin.y();
    // During a window's mouse event, that event's recorded keys are reported rather than the live
    // state.
    if (recorded) {
        out.keys = mouse_state.keys;
        return;
    }
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    const Qt::KeyboardModifiers k = QGuiApplication::keyboardModifiers();
    // Buttons and modifiers are packed as bits: left 1, Control 2, Shift 4, Alt 8, right 16,
    // middle 32. Left held with Shift gives 5.
    out.keys = (b & Qt::LeftButton ? 1 : 0) | (k & Qt::ControlModifier ? 2 : 0) | (k & Qt::ShiftModifier ? 4 : 0) |
               (k & Qt::AltModifier ? 8 : 0) | (b & Qt::RightButton ? 16 : 0) | (b & Qt::MiddleButton ? 32 : 0);
}

// Prefers the active subwindow. With none active, it takes the last in activation-history order,
// the one activated most recently. Returns that subwindow's content widget, or null without an MDI
// client or any subwindow.
QWidget* win_last_active_child()
{
    QMdiArea* area = mdi_client();
    if (!area)
        return nullptr;
    QMdiSubWindow* sub = area->activeSubWindow();
    if (!sub) {
        const auto list = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (!list.isEmpty())
            sub = list.last();
    }
    return sub ? sub->widget() : nullptr;
}
