// The Notify List window: one window for all connections that shows who of
// the notify lists is on IRC (a heading per logged-on connection, its
// on-line entries under it, then the off-line entries under one heading).
// The notify list below fires its changes through its hooks; the window
// rebuilds itself from the list's lines. Also the window's right-click menu
// and its commands, the notify nick hotlink's menu commands, the frame menu
// command that opens and closes the window, and $snotify.
#pragma once

#include <string>

class QMenu;
class QPoint;
class QWidget;
struct Connection;
struct NotifyEntry;
struct NotifyWindowLine;
struct WindowRecord;

// Opens the window (flags 1: also activates it) and fills it.
void notify_window_show(int flags);
// Rebuilds the lines of an open window; unchanged lines stay as they are.
void notify_window_rebuild();
void notify_window_close();
// Activity level 1 for the window when it is hidden, minimised or not the
// active window.
void notify_window_mark_activity();
// The open window, or null.
QWidget* notify_window_widget();

// The nick of the selected line when its entry still exists and belongs to
// the connection (the text up to the line's first blank); else empty.
std::string notify_window_selected_nick(Connection* conn);

// The window's right-click menu (the query popup first when an entry line is
// selected, then show-all, reload and settings); 1 when shown.
int notify_window_popup(WindowRecord* rec, const QPoint& point);
// A command picked in that menu or in a notify nick hotlink's menu.
void menu_notify_command(int id, QWidget* window, Connection* conn);

// The notify toolbar buttons' list: the Notify List's connection headings
// (greyed) and on-line entries, ids 7000 upward, at most twenty and then
// "more"; "none" greyed when there is nothing. Deletes itself once closed.
QMenu* notify_toolbar_popup_build(QWidget* owner);
// A choice in that list: 6999 opens the Notify List window; an entry runs
// the Notify List's double-click command for the entry's connection with
// the entry's text as its parameters.
void menu_notify_toolbar_command(int id, const NotifyWindowLine& line);

// Where the notify buttons' menu answers the toolbar: after the URL buttons.
enum NotifyWindowOrder {
    kToolbarMenuNotify = 20,
};
void notify_window_install();
