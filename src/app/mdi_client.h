// The MDI client: the frame's MDI area taken as the parent of the child
// windows, its rectangle, refreshing it and auto-arranging its children.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <vector>

#include "model/window_record.h"

// Takes the MDI area that the frame made (its central widget) as the MDI
// client. Returns it, or null.
QMdiArea* mdi_client_create(QMdiArea* area);
QMdiArea* mdi_client();
// For an MDI child while no child is maximised and auto-arrange is on: the
// arrange command (170, 171 or 172 by the arrange mode) and 173 when asked.
void mdi_post_arrange_command(QWidget* hwnd, int send);
void win_mdi_refresh();

// Set on a frame while it is minimised from behind the active one: the
// area makes it active on the way, which the program does not take as the
// user's activation.
inline constexpr char kMinimisingProperty[] = "kestMinimising";

// Watches a frame's activation; call before the frame is added to the area.
// The area deactivates every other frame when one is activated, and each of
// them repaints its title bar and border: only the one that was active
// changes. The others keep their painting through that pass, so a join with
// a thousand windows open does not repaint a thousand frames.
void mdi_watch_frame(QMdiSubWindow* frame);
// Adds a frame that the caller sizes and places itself.
void mdi_add_frame(QMdiArea* mdi, QMdiSubWindow* frame);
// Raises a frame above the others, except the frames kept on top, which
// stay above it (as the area raises a frame it activates).
void mdi_raise_frame(QMdiSubWindow* frame);
// The watched frame that last began an activation, or null.
QMdiSubWindow* mdi_last_activating();

// Calls f(frame) for each frame of the area, bottom of the stack first. It
// reads the area's viewport's own list of children, without the copy of the
// area's list of frames, so the walks of a window open stay cheap with a
// thousand frames open. f must not restack, add or remove frames.
template <class F>
void mdi_each_frame(const QMdiArea* mdi, F&& f)
{
    for (QObject* o : mdi->viewport()->children())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(o))
            f(sub);
}

// Frames wholly behind the area's maximised active frame take no repaints:
// every line a channel behind it printed marked its text, its scroll bar and
// its nick list for a paint that the toolkit then clipped away against every
// frame above, so a NICK seen in a thousand channels cost more per window the
// more windows there were. A held frame takes repaints again, and repaints
// whole, as soon as anything may show it: when it is activated, raised or
// changes state, and every held frame when the maximised frame leaves that
// state or goes (unless another frame is being activated in its place).
//
// After an activation: with the active frame maximised, the frames the
// activation left behind are held (every frame behind it, when it is the
// first activation of that maximised frame); with it not, none are.
void mdi_hold_behind_active(const std::vector<QWidget*>& left_behind);
// The frame's state changed: a maximised active frame holds the frames
// behind it; a frame that was the maximised one lets them all go.
void mdi_frame_state_changed(QMdiSubWindow* frame, Qt::WindowStates old_state);
// The frame is hidden or raised (it takes repaints again; when it was the
// maximised one, every held frame does).
void mdi_frame_hidden(QMdiSubWindow* frame);
void mdi_frame_raised(QMdiSubWindow* frame);

// Auto-arrange of the MDI children (set by the frame's Window menu): on or
// off, the arrangement (0 tile, 1 tile the other way, 2 cascade), and
// whether the icons are arranged too.
extern int mdi_auto_arrange;
extern int mdi_arrange_mode;
extern int mdi_auto_arrange_icons;
// Sets the three and keeps them in the option lines, so that they are saved
// with the other options and come back at the next start.
void mdi_auto_arrange_set(int on, int mode, int icons);
// Takes the three from the option lines (after the settings are loaded).
void mdi_auto_arrange_load();
// Listens for the settings load.
void mdi_client_install();
