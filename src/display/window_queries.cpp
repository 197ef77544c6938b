/*
 * Answers questions about windows on screen (minimised, visible, in view, watched, needing a
 * highlight), turns names into handles, and raises window activity levels. Inner window widgets
 * are mapped to their QMdiSubWindow frame by win_container, so frame state is always read from
 * that frame. The MDI area and the application-active flag are file-local state set from outside;
 * win_frame_handle, win_is_mdi_child and every seen/unseen test depend on them.
 * win_needs_highlight gates win_raise_activity and win_note_activity, which store the new level
 * and repaint through win_activity_repaint.
 */
#include "display/window_queries.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include "core/options.h"
#include "display/child_controls.h"
#include "display/list_box.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

namespace {

// Set only by win_set_mdi_handle; the QPointer becomes null by itself when the MDI widget is
// destroyed.
QPointer<QWidget> g_mdi;
// While false, win_needs_highlight reports every window as unseen, and win_is_in_view and
// win_is_watched return 0.
bool g_app_active = false;

}  // namespace

// ---- Windows on screen ----

QWidget* win_container(QWidget* hwnd)
{
    if (!hwnd)
        return nullptr;
    // A window inside an MDI area is wrapped by a QMdiSubWindow, and minimised and visible state
    // live on that wrapper, not on the inner widget.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(hwnd->parentWidget()))
        return sub;
    return hwnd;
}

QSize win_frame_extra(QWidget* hwnd)
{
    if (!hwnd)
        return QSize();
    auto* sub = qobject_cast<QMdiSubWindow*>(hwnd->parentWidget());
    if (!sub)
        return QSize();  // a desktop window is its own client area
    // The MDI frame keeps its caption and borders as contents margins
    // around the window; they are known once the frame is polished, shown
    // or not (the sizes of a frame not yet laid out are not).
    sub->ensurePolished();
    const QMargins m = sub->contentsMargins();
    // The sum of opposite margins, clamped at 0; for example margins left 4, top 24, right 4,
    // bottom 4 give QSize(8, 28).
    return QSize(std::max(0, m.left() + m.right()), std::max(0, m.top() + m.bottom()));
}

int win_is_minimised(const QWidget* hwnd)
{
    if (!hwnd)
        return 0;
    QWidget* frame = win_container(const_cast<QWidget*>(hwnd));
    // The const_cast is only for win_container's signature; the frame is only read here.
    return frame->isMinimized() ? 1 : 0;
}

int win_is_visible(const QWidget* hwnd)
{
    if (!hwnd)
        return 0;
    QWidget* frame = win_container(const_cast<QWidget*>(hwnd));
    return frame->isVisible() ? 1 : 0;
}

// Option values 1..16 map to colour index value-1 (0..15), 0 means no colour (-1), and
// out-of-range values fall back to a default per level; for example a message option of 17 becomes
// 5 and returns 4. Unknown levels return -1.
int win_activity_frame_colour(int level)
{
    int value = 0;
    switch (level) {
    case kActivityMessage:
        value = opt(OPT_ACTIVITY_COLOUR_MESSAGE);
        if (value < 0 || value > 16)
            value = 5;
        break;
    case kActivityHighlight:
        value = opt(OPT_ACTIVITY_COLOUR_HIGHLIGHT);
        if (value < 0 || value > 16)
            value = 4;
        break;
    case kActivityText:
        value = opt(OPT_ACTIVITY_COLOUR_EVENT);
        if (value < 0 || value > 16)
            value = 3;
        break;
    default:
        return -1;
    }
    return value == 0 ? -1 : value - 1;
}

void win_paint_iconic_highlight(WindowRecord* rec)
{
    // With rec null every window in win_list is visited, otherwise only rec; only frames that are
    // visible and minimised get a repaint.
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (rec && r != rec)
            continue;
        QWidget* hwnd = r->hwnd.get();
        if (!hwnd)
            continue;
        QWidget* frame = win_container(hwnd);
        if (frame->isVisible() && frame->isMinimized())
            frame->update();
    }
}

int win_post(QWidget* hwnd, int message, uintptr_t wparam, intptr_t lparam)
{
    if (!hwnd)
        return 0;
    return post_app_message_to(hwnd, message, wparam, lparam);
}

int key_modifier_bits(Qt::KeyboardModifiers mods)
{
    int bits = 0;
    if (mods & Qt::ControlModifier)
        bits |= kKeyCtrl;
    if (mods & Qt::ShiftModifier)
        bits |= kKeyShift;
    if (mods & Qt::AltModifier)
        bits |= kKeyAlt;
    return bits;
}
int win_sysmenu_action_id(const QAction* action)
{
    if (!action)
        return 0;
    // The command is the action's data; a window's entries are the only
    // actions of its menus that carry a number.
    QVariant v = action->data();
    // Actions whose data is not an int give 0, the value also returned for a null action.
    return v.typeId() == QMetaType::Int ? v.toInt() : 0;
}

int list_caret_row(const WindowRecord* rec)
{
    const ListBox* list = rec ? rec->listbox.get() : nullptr;
    // -1 when there is no record or the record has no list box.
    return list ? list->currentRow() : -1;
}

// ---- Records and handles ----

QWidget* win_owner_hwnd(QWidget* control)
{
    // The control itself counts, so a window widget returns itself.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        if (win_record_of(w))
            return w;
    }
    return nullptr;
}

void win_redraw(WindowRecord* rec, int erase)
{
    if (!win_is_record(rec))
        return;
    // The text area is repainted in preference to the window widget.
    QWidget* target = rec->text_area.get();
    if (!target)
        target = rec->hwnd.get();
    if (!target)
        return;
    // update() schedules a paint through the event loop; repaint() paints at once.
    if (erase)
        target->update();
    else
        target->repaint();
}

int win_is_mdi_child(const QWidget* hwnd)
{
    if (!hwnd)
        return 0;
    auto* sub = qobject_cast<QMdiSubWindow*>(hwnd->parentWidget());
    if (!sub)
        return 0;
    QMdiArea* area = sub->mdiArea();
    // A subwindow belonging to any QMdiArea other than the registered one returns 0.
    return area && area == win_mdi_handle() ? 1 : 0;
}

QWidget* win_active_if_shown()
{
    QWidget* active = win_active.get();
    // win_active may point at a widget that no longer has a record; that case returns null like a
    // missing one.
    if (!active || !win_record_of(active))
        return nullptr;
    if (win_is_minimised(active))
        return nullptr;
    return active;
}

QWidget* win_hwnd_from_name(const std::string& name, int flags)
{
    if (name.empty())
        return nullptr;
    // Each flag bit enables one kind of name: 0x40 the literal names -1, -2 and -3, 0x20 the kinds
    // from win_special_name_kind, 0x10 a window number after the first character. Several bits can
    // be combined and are tried in that order.
    if (flags & 0x40) {
        if (name == "-1")
            return win_desktop_handle();
        if (name == "-2")
            return win_frame_handle();
        if (name == "-3")
            return win_mdi_handle();
    }
    int kind = win_special_name_kind(name);
    if (flags & 0x20) {
        if (kind == 1)
            return win_desktop_handle();
        if (kind == 2 || kind == 8)
            return win_frame_handle();
        if (kind == 4)
            return win_mdi_handle();
    }
    if ((flags & 0x10) && kind == 16) {
        // At most 9 digits are a number; a longer run names no window.
        if (name.size() - 1 > 9)
            return nullptr;
        int number = std::stoi(name.substr(1));
        WindowRecord* rec = win_record_by_id(number);
        return rec ? rec->hwnd.get() : nullptr;
    }
    return nullptr;
}

QWidget* win_mdi_handle()
{
    return g_mdi.data();
}

QWidget* win_mdi_client_area()
{
    QWidget* mdi = g_mdi.data();
    auto* area = qobject_cast<QMdiArea*>(mdi);
    // Subwindows are drawn on the viewport; without a QMdiArea the registered widget itself is
    // returned.
    return area && area->viewport() ? area->viewport() : mdi;
}

void win_set_mdi_handle(QWidget* mdi)
{
    g_mdi = mdi;
}

int frame_app_active()
{
    return g_app_active ? 1 : 0;
}

void frame_set_app_active(bool active)
{
    g_app_active = active;
}

QWidget* win_desktop_handle()
{
    // Created once on first call after the application exists, never shown, and sized to the
    // primary screen; the QPointer lets a deleted widget be recreated.
    static QPointer<QWidget> desktop;
    if (!desktop && qApp) {
        desktop = new QWidget();
        desktop->setObjectName("#32769");
        desktop->setAttribute(Qt::WA_DontShowOnScreen);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            desktop->setGeometry(screen->geometry());
    }
    return desktop.data();
}

QWidget* win_frame_handle()
{
    static QPointer<QWidget> frame;
    // The top-level window holding the MDI area wins and is cached, so the frame is still found
    // after the MDI area goes; last comes a search of top-level widgets by object name.
    if (QWidget* mdi = win_mdi_handle()) {
        QWidget* top = mdi->window();
        if (top && top != mdi) {
            frame = top;
            return top;
        }
    }
    if (frame)
        return frame.data();
    if (!qApp)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("Kest")) {
            frame = w;
            return w;
        }
    }
    return nullptr;
}

void win_activity_repaint(WindowRecord* rec)
{
    win_paint_iconic_highlight(rec);
    win_list_change(kWinListLook, rec);
}

int win_raise_activity(WindowRecord* rec, int kind)
{
    // Transfer windows never take activity; 1 only when the level actually changes for a window
    // that needs highlighting.
    if (!win_is_record(rec) || rec->type == kWinTransfer)
        return 0;
    int next = win_activity_after(rec->activity, kind);
    if (next == rec->activity)
        return 0;
    if (!win_needs_highlight(rec->hwnd.get()))
        return 0;
    rec->activity = next;
    win_activity_repaint(rec);
    return 1;
}

void win_note_activity(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    // Only a window with no activity is set, so an existing level is never lowered or raised here.
    if (!rec || rec->activity != kActivityNone)
        return;
    if (!win_needs_highlight(hwnd))
        return;
    rec->activity = kActivityMessage;
    win_activity_repaint(rec);
}

int win_is_in_view(QWidget* hwnd)
{
    if (!win_record_of(hwnd) || !frame_app_active())
        return 0;
    // Every condition must hold: application active, window not minimised, visible, the active
    // window, and its top level in the foreground.
    if (win_is_minimised(hwnd) || !win_is_visible(hwnd) || hwnd != win_active.get())
        return 0;
    QWidget* foreground = QApplication::activeWindow();
    if (!foreground)
        return 0;
    if (win_is_mdi_child(hwnd))
        return foreground == win_frame_handle() ? 1 : 0;
    return foreground == hwnd ? 1 : 0;
}

int win_is_watched(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get() || !frame_app_active())
        return 0;
    if (win_active.get() != rec->hwnd.get())
        return 0;
    // A mouse grab or any held button counts as not watched.
    if (QWidget::mouseGrabber() || QApplication::mouseButtons() != Qt::NoButton)
        return 0;
    return 1;
}

QWidget* win_focused_window()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (win_record_of(w))
            return w;
    return nullptr;
}

int win_needs_highlight(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    // Checked in order: application inactive, then minimised or hidden, then not the active window
    // with the option set, then foreground comparison.
    if (!frame_app_active())
        return 1;
    if (win_is_minimised(hwnd) || !win_is_visible(hwnd))
        return 1;
    if (hwnd != win_active.get()) {
        // Option: every window that is not the active one counts as unseen.
        int unseen = opt(OPT_HIGHLIGHT_UNSEEN);
        // Values outside 0..3 count as 1, so such windows are reported unseen.
        if (unseen < 0 || unseen > 3)
            unseen = 1;
        if (unseen)
            return 1;
    }
    QWidget* foreground = QApplication::activeWindow();
    if (win_is_mdi_child(hwnd))
        return foreground != win_frame_handle() ? 1 : 0;
    return foreground != hwnd ? 1 : 0;
}

Signal<void()> frame_title_changed;

void frame_update_title()
{
    QWidget* frame = win_frame_handle();
    if (!frame)
        return;
    // The signal fires on every call that finds a frame, whether or not the text changed.
    win_set_text_if_changed(frame, frame_title());
    frame_title_changed.fire();
}
