// The operations over the treebar's tree control: the item parameter
// (folder byte, selection byte, item id), the walking order, a selection
// of several items, expanding, and one look.
#pragma once

#include <cstdint>
#include <functional>

#include <QColor>

class QTreeWidget;
class QTreeWidgetItem;

// ---- The item parameter ----

constexpr int kTreeLeafIdMax = 14999;
constexpr int kTreeFolderIdFirst = 15000;
constexpr int kTreeFolderIdLast = 30000;

constexpr std::uint32_t treeview_make_param(int id, int folder) { return (static_cast<std::uint32_t>(id) << 16) | (folder ? 1u : 0u); }
constexpr int treeview_param_id(std::uint32_t p) { return static_cast<int>(p >> 16); }
constexpr int treeview_param_folder(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
constexpr int treeview_param_selected(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

std::uint32_t treeview_param(const QTreeWidgetItem* item);
void treeview_set_param(QTreeWidgetItem* item, std::uint32_t param);
// The tree's kind: 0 several selected with Ctrl and Shift, 1 the treebar,
// 2 the server tree ("Random" servers first).
int treeview_kind(const QTreeWidget* tree);

// Item data the look reads besides the parameter.
enum TreeItemRole : int {
    kTreeRoleParam = 0x0100,   // Qt::UserRole
    kTreeRoleLevel,            // activity level of the item's text
    kTreeRoleIcon,             // window kind << 8 | subtype; absent: none
    kTreeRoleWindow,           // window number whose icon is drawn
    kTreeRoleBlink,            // the icon is washed while the blink phase is on
    kTreeRoleIconNumber,       // a fixed icon number (notify entries)
    kTreeRoleInsideLevel,      // the strongest level of the items beneath
};

// The level whose colour an item's text takes: its own, and while it is
// collapsed over items, the strongest of its own and theirs (a highlight
// inside a closed folder or network node shows on it; an open one leaves
// that to its items).
int treeview_item_level(const QTreeWidgetItem* item);

// ---- Operations ----

// Style flags of treeview_reset.
enum TreeStyle : int {
    kTreeStateImages = 1,
    kTreeNormalImages = 2,
    kTreeLines = 4,
    kTreeLinesAtRoot = 8,
    kTreeButtons = 0x10,
    kTreeShowSelAlways = 0x20,
    kTreeTrackSel = 0x40,
};

// Stores the kind, deletes every item and sets the styles. 1 on success.
int treeview_reset(QTreeWidget* tree, int style_flags, int kind);
void treeview_set_bk_color(QTreeWidget* tree, const QColor& colour);

// Calls visit(item) on every item in walking order (pre-order) until it
// returns false; false then, else true.
bool treeview_walk(QTreeWidget* tree, const std::function<bool(QTreeWidgetItem*)>& visit);
// Makes the item (or the n-th in walking order, n > 0) the only selected
// one and the current item. The item, or null.
QTreeWidgetItem* treeview_select_item(QTreeWidget* tree, QTreeWidgetItem* item, int n);
// Deletes the item with its subtree (null: all). With reselect, its next
// sibling, else its previous sibling, else its parent becomes selected.
int treeview_delete_item(QTreeWidget* tree, QTreeWidgetItem* item, int reselect);
void treeview_expand_all(QTreeWidget* tree, QTreeWidgetItem* first, int collapse);
void treeview_scroll_to_item(QTreeWidget* tree, QTreeWidgetItem* item);
// Mode 1: the selection byte set to value on the items from a to b; mode 0:
// on every item outside that range.
void treeview_select_range(QTreeWidget* tree, QTreeWidgetItem* a, QTreeWidgetItem* b, int mode, int value);

// ---- Notifications ----

enum TreeNote : int {
    kTreeNoteKey = 1,
    kTreeNoteExpanding,
    kTreeNoteSelChanged,
    kTreeNoteClick,
    kTreeNoteDoubleClick,
    kTreeNoteReturn,
    kTreeNoteRightClick,
};
// What the owner hears after the control has finished (posted): the item,
// the note and, for keys, the key.
using TreeNoteFn = std::function<void(QTreeWidgetItem* item, int note, int key)>;
// Installs the shared handling (selection bytes, the space key swallowed,
// the look) and the owner's listener.
void treeview_install(QTreeWidget* tree, TreeNoteFn owner);
// A click on an item with modifiers (Ctrl, Shift): the selection rule of
// the tree's kind.
void treeview_on_click(QTreeWidget* tree, QTreeWidgetItem* item, int ctrl, int shift);
