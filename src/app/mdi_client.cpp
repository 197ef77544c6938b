// The MDI client of the child windows.
#include "app/mdi_client.h"
#include "display/window_queries.h"
#include "app/frame_menu.h"
#include "app/child_window.h"
#include "app/child_widgets.h"
#include "app/popup_menus.h"
#include "display/backgrounds.h"
#include "core/main_settings.h"
#include "core/options.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>


int mdi_auto_arrange = 0;
int mdi_arrange_mode = 0;
int mdi_auto_arrange_icons = 0;

void mdi_auto_arrange_set(int on, int mode, int icons)
{
    mdi_auto_arrange = on ? 1 : 0;
    mdi_arrange_mode = mode >= 0 && mode <= 2 ? mode : 0;
    mdi_auto_arrange_icons = icons ? 1 : 0;
    opt_set(OPT_AUTO_ARRANGE, mdi_auto_arrange);
    opt_set(OPT_AUTO_ARRANGE_MODE, mdi_arrange_mode);
    opt_set(OPT_AUTO_ARRANGE_ICONS, mdi_auto_arrange_icons);
}

void mdi_auto_arrange_load()
{
    mdi_auto_arrange = opt(OPT_AUTO_ARRANGE);
    mdi_arrange_mode = opt(OPT_AUTO_ARRANGE_MODE);
    mdi_auto_arrange_icons = opt(OPT_AUTO_ARRANGE_ICONS);
}

void mdi_client_install()
{
    static int load_listener = 0;
    settings_loaded.add_once(load_listener, kLoadAutoArrange, [](SettingsLoad&) { mdi_auto_arrange_load(); });
}

void win_mdi_refresh()
{
    QMdiArea* mdi = mdi_client();
    if (!mdi)
        return;
    QMdiSubWindow* top = mdi->activeSubWindow();
    bool no_frame = false;
    if (top && top->isMaximized() && top->isVisible()) {
        WindowRecord* rec = win_record_of(top->widget());
        no_frame = rec && rec->border_style != 0;
    }
    // Only a change of the frame repaints the client: the area repaints what
    // a window uncovers by itself, and repainting the whole client each time
    // a window is laid out or activated repainted every window in view.
    const int style = no_frame ? QFrame::NoFrame : (QFrame::Box | QFrame::Plain);
    if (mdi->frameStyle() == style)
        return;
    mdi->setFrameStyle(style);
    mdi->viewport()->update();
}

// ---- MDI client ----

namespace {

// Paints the area's background and opens its background menu. It works
// from the viewport it was given and never from the area while no event of
// its own comes: when the area is destroyed, its viewport still receives
// events after the area's own part is gone, and the filter must not touch
// it then. The filter goes with the viewport.
class MdiFilter : public QObject {
public:
    explicit MdiFilter(QWidget* viewport) : QObject(viewport), viewport_(viewport) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QEvent::Type type = event->type();
        if (watched != viewport_ ||
            (type != QEvent::Paint && type != QEvent::MouseButtonRelease && type != QEvent::WindowActivate))
            return false;
        // A checked cast: it fails on an area that is being destroyed.
        auto* mdi = qobject_cast<QMdiArea*>(viewport_->parent());
        if (!mdi || mdi->viewport() != viewport_)
            return false;
        if (type == QEvent::WindowActivate) {
            // The frame takes the activation back from a window on the
            // desktop: its window in front is the active one again, as when
            // it gets the focus. The area keeps that window its own active
            // one, so it tells nobody.
            QTimer::singleShot(0, viewport_, [area = QPointer<QMdiArea>(mdi)] {
                QWidget* apart = win_active.get();
                if (!area || !apart || !apart->isWindow() || !win_record_of(apart) ||
                    QApplication::activeModalWidget() || QApplication::activeWindow() != area->window())
                    return;
                QMdiSubWindow* sub = area->activeSubWindow();
                QWidget* hwnd = sub ? sub->widget() : nullptr;
                if (hwnd && win_record_of(hwnd))
                    win_on_activate(hwnd);
            });
            return false;
        }
        if (type == QEvent::Paint) {
            QPainter painter(viewport_);
            return bg_mdi_paint(painter, mdi) != 0;
        }
        if (type == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::RightButton) {
                menu_build_bar_popup(me->globalPosition().toPoint(), 0);
                return true;
            }
        }
        return false;
    }

private:
    QWidget* viewport_;
};

QMdiSubWindow* unmark_raise();
void mark_for_raise(QMdiSubWindow* frame, QMdiArea* mdi);

}  // namespace

QMdiArea* mdi_client_create(QMdiArea* area)
{
    if (!area)
        return nullptr;
    win_set_mdi_handle(area);
    if (area->property("kestMdiClient").toBool())
        return area;  // taken before: its filter and signal are in place
    area->setProperty("kestMdiClient", true);
    area->setObjectName("mdiclient");
    area->setProperty("className", QStringLiteral("mdiclient"));
    area->setFrameStyle(QFrame::Box | QFrame::Plain);
    area->setLineWidth(1);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (qApp)
        area->setBackground(QApplication::palette().brush(QPalette::Dark));
    auto* filter = new MdiFilter(area->viewport());
    area->viewport()->installEventFilter(filter);
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [area](QMdiSubWindow* sub) {
        // The program sees the frame as it is; the area raises it once more
        // after this signal.
        const QPointer<QMdiSubWindow> marked = unmark_raise();
        if (sub && sub->property(kMinimisingProperty).toBool())
            return;
        if (sub && sub->widget() && win_record_of(sub->widget()))
            win_on_activate(sub->widget());
        if (marked && marked == sub)
            mark_for_raise(sub, area);
    });
    return area;
}

namespace {

// The frame being activated and the frames whose repaint the area's
// deactivation pass skips. Each keeps the updates it had: only frames whose
// updates were on are turned off, and they are turned on again as soon as
// the activated frame's state changes (the area's pass is over by then).
QPointer<QMdiSubWindow> g_activating;
std::vector<QPointer<QMdiSubWindow>> g_held;
// The frame that last began an activation (kept after the pass).
QPointer<QMdiSubWindow> g_last_activating;
// The frame marked as staying on top for the area's raise alone, and
// whether the next pass of the event loop is to take a mark off.
QPointer<QMdiSubWindow> g_raise_marked;
bool g_unmark_posted = false;

void release_held()
{
    g_activating = nullptr;
    for (const QPointer<QMdiSubWindow>& sub : g_held)
        if (sub)
            sub->setAttribute(Qt::WA_UpdatesDisabled, false);
    g_held.clear();
}

// A frame in the normal state, shown and not active, looks the same after
// the pass; the active one, and a minimised or maximised one (the area may
// change its state), repaint.
void hold_inactive_frames(QMdiSubWindow* activating)
{
    release_held();
    QMdiArea* mdi = activating->mdiArea();
    if (!mdi)
        return;
    QMdiSubWindow* active = mdi->activeSubWindow();
    mdi_each_frame(mdi, [&](QMdiSubWindow* sub) {
        if (sub == activating || sub == active || !sub->isVisible() || !sub->updatesEnabled() ||
            (sub->windowState() & (Qt::WindowActive | Qt::WindowMinimized | Qt::WindowMaximized)))
            return;
        sub->setAttribute(Qt::WA_UpdatesDisabled, true);
        g_held.emplace_back(sub);
    });
    g_activating = activating;
}

QMdiSubWindow* unmark_raise()
{
    QMdiSubWindow* frame = g_raise_marked.data();
    g_raise_marked = nullptr;
    if (frame)
        frame->overrideWindowFlags(frame->windowFlags() & ~Qt::WindowStaysOnTopHint);
    return frame;
}

// The area raises a frame when it is added, when it is activated, and when
// its state changes (the one it deactivates for another included): each
// time it first walks all its frames for those that stay on top, looking
// each up in its list of frames, a thousand lookups in a thousand for one
// raise. With no frame on top the walk finds nothing, and the area skips it
// for a frame that stays on top itself, so such a frame is marked so for
// the area's work alone. The mark comes off when the area is done (the
// frame's second state signal, after the area's, or the end of the add),
// for the program's activation handler, and should the area stop short, on
// the next pass of the event loop.
void mark_for_raise(QMdiSubWindow* frame, QMdiArea* mdi)
{
    if (!mdi || frame == g_raise_marked || (frame->windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    unmark_raise();
    // The flag is read first: only a widget kept on top is looked at as a frame.
    for (QObject* o : mdi->viewport()->children())
        if (o->isWidgetType() && (static_cast<QWidget*>(o)->windowFlags() & Qt::WindowStaysOnTopHint) &&
            qobject_cast<QMdiSubWindow*>(o))
            return;
    frame->overrideWindowFlags(frame->windowFlags() | Qt::WindowStaysOnTopHint);
    g_raise_marked = frame;
    if (!g_unmark_posted) {
        g_unmark_posted = true;
        QMetaObject::invokeMethod(mdi, [] {
            g_unmark_posted = false;
            unmark_raise();
        }, Qt::QueuedConnection);
    }
}

}  // namespace

// ---- Frames behind the maximised frame ----

namespace {

// The maximised frame the held frames are behind, and the held frames.
QPointer<QMdiSubWindow> g_top;
std::vector<QPointer<QMdiSubWindow>> g_behind;

std::vector<QPointer<QMdiSubWindow>>::iterator held_at(const QMdiSubWindow* frame)
{
    // A held frame takes no updates: the others are not looked for.
    if (!frame || frame->updatesEnabled())
        return g_behind.end();
    return std::find(g_behind.begin(), g_behind.end(), frame);
}

void let_go(QMdiSubWindow* frame)
{
    auto it = held_at(frame);
    if (it == g_behind.end())
        return;
    *it = std::move(g_behind.back());
    g_behind.pop_back();
    // Repaints the frame and all it holds.
    frame->setUpdatesEnabled(true);
}

void let_all_go()
{
    g_top = nullptr;
    for (const QPointer<QMdiSubWindow>& frame : std::exchange(g_behind, {}))
        if (frame)
            frame->setUpdatesEnabled(true);
}

bool can_hold(const QMdiSubWindow* frame, const QMdiSubWindow* top)
{
    return frame && frame != top && frame->mdiArea() == top->mdiArea() && frame->isVisible() &&
           !frame->isMinimized() && !frame->isMaximized() && frame->updatesEnabled() &&
           !(frame->windowFlags() & Qt::WindowStaysOnTopHint);
}

void hold(QMdiSubWindow* frame)
{
    frame->setUpdatesEnabled(false);
    g_behind.emplace_back(frame);
}

// The area's active frame when it is maximised and shown, else null.
QMdiSubWindow* maximised_top(QMdiSubWindow* frame)
{
    QMdiArea* mdi = frame ? frame->mdiArea() : nullptr;
    QMdiSubWindow* top = mdi ? mdi->activeSubWindow() : nullptr;
    return top && top->isVisible() && top->isMaximized() ? top : nullptr;
}

// The maximised state went from the frame the held frames are behind to
// `top` (an activation moves it): they stay held, behind it now.
void take_over(QMdiSubWindow* top)
{
    if (g_top && g_top != top && !g_behind.empty() && g_top->mdiArea() == top->mdiArea() &&
        !(g_top->isVisible() && g_top->isMaximized()))
        g_top = top;
}

// Settles the held frames once the event that may have changed the
// maximised frame is over.
void settle_later(QObject* context)
{
    if (qApp)
        QTimer::singleShot(0, context, [] { mdi_hold_behind_active({}); });
}

void hold_all_behind(QMdiSubWindow* top)
{
    if (g_top == top)
        return;
    let_all_go();
    g_top = top;
    // The frames of the window kept on top stay above; minimised frames
    // are small and stay as they are.
    for (QMdiSubWindow* sub : top->mdiArea()->subWindowList())
        if (can_hold(sub, top))
            hold(sub);
}

}  // namespace

void mdi_hold_behind_active(const std::vector<QWidget*>& left_behind)
{
    QMdiArea* mdi = mdi_client();
    QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
    QMdiSubWindow* top = maximised_top(active);
    if (!top) {
        // Held frames stay only behind a maximised frame still shown.
        if (!(g_top && g_top->isVisible() && g_top->isMaximized()))
            let_all_go();
        return;
    }
    take_over(top);
    if (g_top != top) {
        hold_all_behind(top);
        return;
    }
    for (QWidget* left : left_behind) {
        auto* frame = qobject_cast<QMdiSubWindow*>(left);
        if (frame && can_hold(frame, top))
            hold(frame);
    }
}

void mdi_frame_state_changed(QMdiSubWindow* frame, Qt::WindowStates old_state)
{
    if (!frame)
        return;
    let_go(frame);
    if (frame->isMaximized() && !(old_state & Qt::WindowMaximized) && frame->isVisible()) {
        take_over(frame);
        // Maximised by itself (not by an activation): the frames behind it
        // are held once the change is over.
        if (g_top != frame)
            settle_later(frame);
        return;
    }
    if (frame != g_top)
        return;
    if ((old_state & Qt::WindowMaximized) && !frame->isMaximized()) {
        // Out of the maximised state because another frame is being
        // activated: that one takes the maximised state, and the held
        // frames stay (the activation settles it). Else they all show.
        if (!(g_activating && g_activating != frame && g_activating->mdiArea() == frame->mdiArea()))
            let_all_go();
    }
}

void mdi_frame_hidden(QMdiSubWindow* frame)
{
    if (!frame)
        return;
    let_go(frame);
    // A hidden window leaves its place to the others.
    if (QWidget* child = frame->widget(); child && !QCoreApplication::closingDown())
        mdi_post_arrange_command(child, 0);
    // The toolkit hides a frame for a moment as it changes its state: what
    // the held frames are behind is looked at once that is over (a frame
    // closed or put away leaves another maximised frame in front, or none).
    if (frame == g_top)
        settle_later(frame->mdiArea() ? static_cast<QObject*>(frame->mdiArea()) : qApp);
}

void mdi_frame_raised(QMdiSubWindow* frame)
{
    let_go(frame);
}

namespace {

// The toolkit connects every frame to the application's focus signal, so
// each focus change called every frame, and a join with a thousand windows
// open called a thousand. A frame acts on that call only when the new focus
// widget is the frame or inside it: one connection hands it on to those
// frames alone. Every child frame is watched, so every one is handed it.
QPointer<QApplication> g_focus_forwarder;

void forward_focus(QWidget* old, QWidget* now)
{
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<ChildFrame*>(w))
            QMetaObject::invokeMethod(frame, "_q_processFocusChanged", Qt::DirectConnection, Q_ARG(QWidget*, old),
                                      Q_ARG(QWidget*, now));
        if (w->isWindow())
            break;
    }
}

void forward_focus_of(QMdiSubWindow* frame)
{
    if (!qApp || !qobject_cast<ChildFrame*>(frame) ||
        !QObject::disconnect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), frame,
                             SLOT(_q_processFocusChanged(QWidget*, QWidget*))))
        return;  // the frame keeps the toolkit's own connection
    if (g_focus_forwarder != qApp) {
        g_focus_forwarder = qApp;
        QObject::connect(qApp, &QApplication::focusChanged, qApp, forward_focus);
    }
}

}  // namespace

void mdi_watch_frame(QMdiSubWindow* frame)
{
    if (!frame)
        return;
    forward_focus_of(frame);
    QObject::connect(frame, &QMdiSubWindow::aboutToActivate, frame, [frame] {
        g_last_activating = frame;
        let_go(frame);
        hold_inactive_frames(frame);
    });
    // Before the area's own handling of the signal (see mdi_add_frame).
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame, [frame] {
        if (g_activating == frame)
            release_held();
        mark_for_raise(frame, frame->mdiArea());
    });
}

// The area gives a frame it is handed its size hint when it has no size
// of its own, then places any frame with a size where it overlaps the
// others least: a search over every frame for each new one. The frames the
// program adds are sized and placed by the program right after, so they
// come in with an empty size, which the area neither sizes nor places.
void mdi_add_frame(QMdiArea* mdi, QMdiSubWindow* frame)
{
    frame->resize(0, 0);
    mark_for_raise(frame, mdi);
    mdi->addSubWindow(frame);
    unmark_raise();
    // After the area's handling of the frame's state signal.
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, frame, [] { unmark_raise(); });
}

void mdi_raise_frame(QMdiSubWindow* frame)
{
    frame->raise();
    if (frame->windowFlags() & Qt::WindowStaysOnTopHint)
        return;
    // The frames kept on top go back above it, in their order (a copy of
    // the list: each raise moves its frame to the end).
    const QWidget* viewport = frame->parentWidget();
    if (!viewport)
        return;
    const QObjectList stack = viewport->children();
    for (QObject* o : stack) {
        auto* sub = qobject_cast<QMdiSubWindow*>(o);
        if (sub && sub != frame && sub != g_raise_marked && !sub->isHidden() &&
            (sub->windowFlags() & Qt::WindowStaysOnTopHint))
            sub->raise();
    }
}

QMdiSubWindow* mdi_last_activating()
{
    return g_last_activating.data();
}

QMdiArea* mdi_client()
{
    return qobject_cast<QMdiArea*>(win_mdi_handle());
}

void mdi_post_arrange_command(QWidget* hwnd, int send)
{
    // Auto-arrange is asked first: the walk over the children is for when
    // it is on (every window that opens comes here).
    if (!mdi_auto_arrange || !win_is_mdi_child(hwnd))
        return;
    QMdiArea* mdi = mdi_client();
    if (!mdi)
        return;
    for (QMdiSubWindow* sub : mdi->subWindowList()) {
        if (sub->isMaximized())
            return;
    }
    const int command = mdi_arrange_mode == 1 ? 171 : (mdi_arrange_mode == 2 ? 172 : 170);
    const bool icons = mdi_auto_arrange_icons != 0;
    auto arrange = [command, icons] {
        // Meanwhile a child may have been maximised, or auto-arrange
        // switched off: then the windows stay as they are.
        QMdiArea* area = mdi_client();
        if (!area || !mdi_auto_arrange)
            return;
        for (QMdiSubWindow* sub : area->subWindowList())
            if (sub->isMaximized())
                return;
        frame_on_command(nullptr, static_cast<uintptr_t>(command), 0);
        if (icons)
            frame_on_command(nullptr, 173, 0);
    };
    // Posted, it runs once the caller is done: a window that is closing or
    // hiding has left the MDI client by then and takes no place.
    if (send)
        arrange();
    else
        QTimer::singleShot(0, mdi, arrange);
}
