// The treebar: the second window switcher, a dockable panel of the frame
// that shows one node per server connection with its windows beneath it
// (sorted into folders by kind when asked), the windows that stand apart
// at the top, and a folder of notify-list entries per connected server.
#pragma once

#include <string>
#include <vector>

#include <QColor>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
struct Connection;
struct WindowRecord;

// One node of the tree as the refresh builds it.
struct TreebarNode {
    std::string text;
    int id = 0;            // window number, folder id or notify entry id
    int folder = 0;
    int blink = 0;
    int level = 0;         // its own window's (or notify entry's) activity level
    int inside = 0;        // the strongest level of the items beneath it
    int conn_state = 0;    // connection nodes: 1 not connected .. 4 registered
    int icon = -1;         // window kind << 8 | subtype; -1 none
    int notify = 0;        // a notify entry
    int picture = 0;       // a notify entry's icon by its state (23 to 25)
    std::vector<TreebarNode> kids;
    bool operator==(const TreebarNode&) const = default;
};

// Makes the panel and its tree (hidden, children of the frame), registers
// it with the frame's bars and shows it when the option is on. Null on
// failure.
QWidget* treebar_create();
// The frame makes the treebar through its bar-making signal; the tree
// follows the window list's changes.
void treebar_install();

// After window changes: mode 5 only redraws, 3 expands all, 4 collapses
// all; 0, 1 and 2 rebuild when the windows changed. Refuses re-entry.
void treebar_refresh(Connection* conn, int mode);
// A refresh (mode 0) once the event loop comes round: the changes of a burst
// of lines are shown by one refresh.
void treebar_refresh_soon();
// A window was hidden (0) or shown (1): its item is dropped or added again.
void treebar_update_window_item(WindowRecord* rec, int visible);
// The tree's background from the Treebar colour item.
void treebar_set_background(const QColor& colour);
// Whether the treebar is made and shown by its option, and whether a listed
// window has an item in it (a status window always; another window when it
// is not hidden from the bars, has an item of its kind and stands apart or
// under its connection's status window).
int treebar_is_on();
int treebar_has_window(WindowRecord* rec);
// The text of a window's item in the tree (a status window: its
// connection's label); empty for a window of a kind the tree leaves out.
std::string treebar_item_text(WindowRecord* rec);
