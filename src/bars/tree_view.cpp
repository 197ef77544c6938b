/*
 * Gives the tree controls their shared behaviour. Each item's parameter sits in the param role and
 * holds an id, a folder byte and a selection byte, and the delegate draws the highlight from that
 * selection byte. Selections go through treeview_select_item and set_selected_byte, and items
 * whose byte was set are recorded in a SelectedMarks child of the tree, so making one item the
 * only selected one clears just the marked ones. treeview_install hooks a key filter and the
 * control's signals to a TreeNoteHandler, which posts each note to the owner through the event
 * loop and drops it when its item has left the tree. While the code itself clears, deletes or
 * moves the current item, g_deleting is above zero so those changes are not taken as a user's
 * choice.
 */
#include "bars/tree_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "model/window_record.h"
#include "bars/switchbar.h"
#include "display/backgrounds.h"
#include "platform/platform_utils.h"
#include "model/colors.h"

namespace {

// Counter rather than flag, so guarded sections may nest; the currentItemChanged handler returns
// at once while it is above zero.
int g_deleting = 0;
int g_expanding = 0;
// Start of a Shift range, meaningful only for the tree held here; the QPointer reads null once
// that tree is deleted, and the raw item is checked with item_in_tree before each use.
QPointer<QTreeWidget> g_anchor_tree;
QTreeWidgetItem* g_anchor = nullptr;

// The items of a tree whose selection byte was set, so that making one item
// the only selected one clears the others without a walk of every item. An
// entry whose item went, or whose byte was cleared since, is passed over.
class SelectedMarks : public QObject {
public:
    // Parented to the tree, so the marks go with it; the object name is how marks_of finds it
    // again.
    explicit SelectedMarks(QTreeWidget* tree) : QObject(tree) { setObjectName(name()); }
    static QString name() { return QStringLiteral("treeSelectedMarks"); }
    std::vector<QPersistentModelIndex> items;
};

SelectedMarks* marks_of(QTreeWidget* tree)
{
    // Only direct children are searched; the first call on a tree makes its marks object.
    QObject* found = tree->findChild<QObject*>(SelectedMarks::name(), Qt::FindDirectChildrenOnly);
    return found ? static_cast<SelectedMarks*>(found) : new SelectedMarks(tree);
}

// A byte set on an item outside any tree is not marked: the next selection
// walks every item once more.
bool g_unmarked = false;

// The byte was set on the item: it is marked.
void mark_selected(QTreeWidgetItem* item)
{
    QTreeWidget* tree = item->treeWidget();
    // An item not yet inserted has no tree and no index to record.
    if (!tree) {
        // Forces the next treeview_select_item to walk every item instead of trusting the marks.
        g_unmarked = true;
        return;
    }
    std::vector<QPersistentModelIndex>& marks = marks_of(tree)->items;
    // Entries that no longer stand for a selected item are dropped once
    // they are many.
    if (marks.size() >= 64)
        std::erase_if(marks, [tree](const QPersistentModelIndex& i) {
            QTreeWidgetItem* it = i.isValid() ? tree->itemFromIndex(i) : nullptr;
            return !it || !treeview_param_selected(treeview_param(it));
        });
    marks.push_back(QPersistentModelIndex(tree->indexFromItem(item)));
}

void set_selected_byte(QTreeWidgetItem* item, int on)
{
    // Clears bits 8 to 15 and keeps the id and the folder byte: 0x00050001 turned on gives
    // 0x00050101. treeview_set_param marks the item when the byte turns on, and Qt's own selection
    // is set to match.
    std::uint32_t p = treeview_param(item) & ~0xFF00u;
    if (on)
        p |= 0x0100u;
    treeview_set_param(item, p);
    item->setSelected(on != 0);
}

// Each step costs the same however many siblings an item has (a step that
// looked the item's place up among them made a walk of a thousand windows
// under one connection half a million comparisons).
bool walk_items(QTreeWidgetItem* item, const std::function<bool(QTreeWidgetItem*)>& visit)
{
    // Pre-order: the item before its children; a false from visit stops the whole walk, not just
    // this subtree.
    if (!visit(item))
        return false;
    for (int k = 0, count = item->childCount(); k < count; ++k)
        if (!walk_items(item->child(k), visit))
            return false;
    return true;
}

// The item still belongs to the tree.
bool item_in_tree(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // treeview_walk returns false exactly when the visitor stopped at the item, so the negation is
    // true when found; the cost is a walk up to the item.
    return !treeview_walk(tree, [item](QTreeWidgetItem* i) { return i != item; });
}

// Index of the item in walking order, -1 when absent.
int walk_index(QTreeWidget* tree, QTreeWidgetItem* item)
{
    int k = 0;
    // k counts the items visited before the one sought: the third item in walking order gives 2.
    const bool absent = treeview_walk(tree, [item, &k](QTreeWidgetItem* i) {
        if (i == item)
            return false;
        ++k;
        return true;
    });
    return absent ? -1 : k;
}

QColor rgb_of(ColorRgb c)
{
    return QColor(color_rgb_red(c), color_rgb_green(c), color_rgb_blue(c));
}

// The shared look: the selection byte decides the highlight; in the
// treebar the window's icon and the activity colour of the item's level.
class TreeItemDelegate : public QStyledItemDelegate {
public:
    explicit TreeItemDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Kind 1 (the treebar) takes its colours from the colour table, and the activity colour of
        // the item's level (its own, or the strongest beneath while collapsed) replaces the text
        // colour.
        const int kind = treeview_kind(tree_);
        const std::uint32_t param = index.data(kTreeRoleParam).toUInt();
        const bool selected = treeview_param_selected(param) != 0;
        QColor bg = option.palette.color(QPalette::Base);
        QColor fg = option.palette.color(QPalette::Text);
        if (kind == 1) {
            bg = rgb_of(color_rgb(kColorTreebar));
            fg = rgb_of(color_rgb(kColorTreebarText));
            QColor activity;
            if (switchbar_activity_colour(treeview_item_level(tree_->itemFromIndex(index)), &activity))
                fg = activity;
        }
        p->save();
        const QRect r = option.rect;
        int x = r.left();
        const QVariant icon = index.data(kTreeRoleIcon);
        const QVariant icon_number = index.data(kTreeRoleIconNumber);
        if (icon.isValid()) {
            // High byte window kind, low byte subtype; the 16-pixel icon is centred vertically in
            // the row.
            const int v = icon.toInt();
            WindowRecord* rec = win_record_by_id(index.data(kTreeRoleWindow).toInt());
            QColor wash = option.palette.color(QPalette::Button);
            // While the blink flag is set, the icon is drawn washed with the Button colour.
            const bool blink = index.data(kTreeRoleBlink).toInt() != 0;
            switchbar_draw_window_icon(*p, rec, v >> 8, v & 0xFF, x + 1, r.top() + (r.height() - 16) / 2,
                                       blink ? &wash : nullptr);
            // 16 pixels of icon plus margin; the text box starts after them.
            x += 18;
        } else if (icon_number.isValid()) {
            const QIcon own = img_load_icon(std::string(), icon_number.toInt(), 1);
            if (!own.isNull())
                p->drawPixmap(x + 1, r.top() + (r.height() - 16) / 2, own.pixmap(16, 16));
            x += 18;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        const QFontMetrics fm(option.font);
        // The box spans only the text width plus padding, so the highlight covers the text, not
        // the row.
        const QRect box(x + 2, r.top(), fm.horizontalAdvance(text) + 5, r.height());
        if (selected) {
            p->fillRect(box, option.palette.color(QPalette::Highlight));
            fg = option.palette.color(QPalette::HighlightedText);
        } else if (kind != 1 || !bar_bg_has(kBarBgTreebar)) {
            p->fillRect(box, bg);  // over a treebar picture the text stands on the picture
        }
        p->setPen(fg);
        p->setFont(option.font);
        p->drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // Focus shows as a dotted frame round the same box.
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            p->drawRect(box.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 18 pixels high to fit the 16-pixel icons; the extra width leaves room for the
        // icon column and the box padding.
        s.setHeight(std::max(s.height(), 18));
        s.setWidth(s.width() + 24);
        return s;
    }

private:
    QTreeWidget* tree_;
};

// The tree's own style: the selection is the text box the delegate fills,
// so the indentation and the branch lines beside a selected item keep the
// tree's background.
class TreeSelectionStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        // Without this the style would also highlight the indentation and branch area beside a
        // selected item.
        if (hint == QStyle::SH_ItemView_ShowDecorationSelected)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Turns the control's notifications into the owner's, after the control
// has finished.
class TreeNoteHandler : public QObject {
public:
    TreeNoteHandler(QTreeWidget* tree, TreeNoteFn owner) : QObject(tree), tree_(tree), owner_(std::move(owner)) {}

    void post(QTreeWidgetItem* item, int note, int key)
    {
        // The tree may be gone by the time the queued call runs; the QPointer turns that into an
        // early return.
        QPointer<QTreeWidget> tree = tree_;
        QMetaObject::invokeMethod(
            this,
            [this, tree, item, note, key] {
                if (!tree || !owner_)
                    return;
                // The raw pointer is only compared, never read, until item_in_tree finds it still
                // in the tree; a deleted item drops the note, while a null item (a right click on
                // empty space) is passed on as null.
                QTreeWidgetItem* live = item && item_in_tree(tree, item) ? item : nullptr;
                if (item && !live)
                    return;
                owner_(live, note, key);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == tree_ && e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            QTreeWidgetItem* current = tree_->currentItem();
            // Space is swallowed so the control does nothing with it; the owner hears it as a key
            // note.
            if (k->key() == Qt::Key_Space) {
                post(current, kTreeNoteKey, k->key());
                return true;
            }
            // In the treebar, Return never reaches the control, and it is posted only when the
            // current item's selection byte is set.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && treeview_kind(tree_) == 1) {
                if (current && treeview_param_selected(treeview_param(current)))
                    post(current, kTreeNoteReturn, k->key());
                return true;
            }
            // Other keys are posted and still go on to the control, so arrows keep moving the
            // current item.
            post(current, kTreeNoteKey, k->key());
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QTreeWidget* tree_;
    TreeNoteFn owner_;
};

}  // namespace

// ---- Parameters ----

std::uint32_t treeview_param(const QTreeWidgetItem* item)
{
    // A null item reads as parameter 0.
    return item ? item->data(0, kTreeRoleParam).toUInt() : 0;
}

void treeview_set_param(QTreeWidgetItem* item, std::uint32_t param)
{
    if (!item)
        return;
    // Only a change from unselected to selected marks the item, so setting an already selected
    // parameter adds no entry.
    const bool was_selected = treeview_param_selected(treeview_param(item)) != 0;
    item->setData(0, kTreeRoleParam, param);
    if (treeview_param_selected(param) && !was_selected)
        mark_selected(item);
}

int treeview_kind(const QTreeWidget* tree)
{
    // A dynamic property that treeview_reset stores; a tree never reset reads as kind 0.
    return tree ? tree->property("treeKind").toInt() : 0;
}

int treeview_item_level(const QTreeWidgetItem* item)
{
    if (!item)
        return 0;
    const int own = item->data(0, kTreeRoleLevel).toInt();
    // A leaf or an open item shows its own level; a closed item with children combines it with the
    // strongest level beneath.
    if (item->childCount() == 0 || item->isExpanded())
        return own;
    return win_activity_after(own, item->data(0, kTreeRoleInsideLevel).toInt());
}

// ---- Set-up ----

int treeview_reset(QTreeWidget* tree, int style_flags, int kind)
{
    if (!tree)
        return 0;
    // The kind is stored first so that anything reacting to the clear already sees it.
    tree->setProperty("treeKind", kind);
    // clear() can change the current item; the guard keeps that from reaching the owner as a
    // selection.
    ++g_deleting;
    tree->clear();
    --g_deleting;
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated((style_flags & (kTreeLinesAtRoot | kTreeButtons)) != 0);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Kind 0 lets Qt extend the selection; the treebar and the server tree select one item.
    tree->setSelectionMode(kind == 0 ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    tree->setItemDelegate(new TreeItemDelegate(tree));
    // One style object serves every tree and lives under the application; the QPointer makes a new
    // one if that was deleted.
    static QPointer<TreeSelectionStyle> tree_style;
    if (!tree_style) {
        tree_style = new TreeSelectionStyle;
        tree_style->setParent(QCoreApplication::instance());  // lives as long as the trees
    }
    tree->setStyle(tree_style);
    tree->setMouseTracking((style_flags & kTreeTrackSel) != 0);
    return 1;
}

void treeview_set_bk_color(QTreeWidget* tree, const QColor& colour)
{
    if (!tree)
        return;
    QPalette pal = tree->palette();
    pal.setColor(QPalette::Base, colour);
    tree->setPalette(pal);
    tree->viewport()->update();
}

// ---- Walking ----

bool treeview_walk(QTreeWidget* tree, const std::function<bool(QTreeWidgetItem*)>& visit)
{
    // A null tree counts as a walk that ran to the end.
    if (!tree)
        return true;
    for (int k = 0, count = tree->topLevelItemCount(); k < count; ++k)
        if (!walk_items(tree->topLevelItem(k), visit))
            return false;
    return true;
}

// ---- Selection ----

QTreeWidgetItem* treeview_select_item(QTreeWidget* tree, QTreeWidgetItem* item, int n)
{
    if (!tree)
        return nullptr;
    // n counts from 1 in walking order: n = 3 stops at the third item visited. With fewer than n
    // items, item stays null and nothing is selected.
    if (n > 0) {
        int k = 0;
        item = nullptr;
        treeview_walk(tree, [n, &k, &item](QTreeWidgetItem* i) {
            if (++k < n)
                return true;
            item = i;
            return false;
        });
    }
    if (!item)
        return nullptr;
    // Every other item whose byte is set was marked when it was set.
    SelectedMarks* marks = marks_of(tree);
    // Some byte may have been set without a mark, so every item is checked once.
    if (g_unmarked) {
        g_unmarked = false;
        treeview_walk(tree, [item](QTreeWidgetItem* i) {
            if (i != item && treeview_param_selected(treeview_param(i)))
                set_selected_byte(i, 0);
            return true;
        });
    } else {
        std::vector<QPersistentModelIndex> was;
        // The swap empties the marks before the loop; clearing a byte never marks, so nothing is
        // added meanwhile.
        was.swap(marks->items);
        for (const QPersistentModelIndex& index : was) {
            QTreeWidgetItem* i = index.isValid() ? tree->itemFromIndex(index) : nullptr;
            if (i && i != item && treeview_param_selected(treeview_param(i)))
                set_selected_byte(i, 0);
        }
    }
    // In the walk branch the old entries are still here and must go.
    marks->items.clear();
    // An item already selected keeps its mark, since set_selected_byte below marks only on a
    // change.
    if (treeview_param_selected(treeview_param(item)))
        marks->items.push_back(QPersistentModelIndex(tree->indexFromItem(item)));
    if (tree->currentItem() != item) {
        ++g_deleting;  // the control's own change is not a user's choice
        tree->setCurrentItem(item);
        --g_deleting;
    }
    // Set last, after the current item moved.
    set_selected_byte(item, 1);
    return item;
}

void treeview_select_range(QTreeWidget* tree, QTreeWidgetItem* a, QTreeWidgetItem* b, int mode, int value)
{
    if (!tree)
        return;
    int ia = walk_index(tree, a);
    int ib = walk_index(tree, b);
    // Both ends must be in the tree, else nothing changes; the order of a and b does not matter.
    if (ia < 0 || ib < 0)
        return;
    if (ia > ib)
        std::swap(ia, ib);
    int k = 0;
    treeview_walk(tree, [&](QTreeWidgetItem* i) {
        const bool inside = k >= ia && k <= ib;
        // Mode 1 touches the items inside the range, mode 0 those outside: with ia = 2 and ib = 4,
        // mode 0 sets every item except places 2 to 4.
        if (inside == (mode == 1))
            set_selected_byte(i, value);
        ++k;
        return true;
    });
}

void treeview_on_click(QTreeWidget* tree, QTreeWidgetItem* item, int ctrl, int shift)
{
    if (!tree || !item)
        return;
    // An anchor from another tree does not carry over.
    if (g_anchor_tree != tree) {
        g_anchor_tree = tree;
        g_anchor = nullptr;
    }
    if (g_anchor && !item_in_tree(tree, g_anchor))
        g_anchor = nullptr;
    const int kind = treeview_kind(tree);
    // Kinds 1 and 2, or a click without modifiers, select just the item; a plain click in kind 0
    // also drops the anchor, so the next Shift starts from the current item.
    if (kind != 0 || (!ctrl && !shift)) {
        if (kind == 0)
            g_anchor = nullptr;
        treeview_select_item(tree, item, 0);
        return;
    }
    if (shift) {
        if (!g_anchor)
            g_anchor = tree->currentItem() ? tree->currentItem() : item;
        // The range is set, then everything outside it cleared: the selection ends as exactly the
        // range.
        treeview_select_range(tree, g_anchor, item, 1, 1);
        treeview_select_range(tree, g_anchor, item, 0, 0);
        return;
    }
    // The first Ctrl click sets the anchor; each Ctrl click toggles the item's byte.
    if (!g_anchor)
        g_anchor = item;
    set_selected_byte(item, treeview_param_selected(treeview_param(item)) ? 0 : 1);
}

// ---- Deleting and expanding ----

int treeview_delete_item(QTreeWidget* tree, QTreeWidgetItem* item, int reselect)
{
    if (!tree)
        return 0;
    // Deleting the current item moves the current item, which the guard keeps from the owner.
    ++g_deleting;
    if (!item) {
        tree->clear();
        g_anchor = nullptr;
        --g_deleting;
        return 1;
    }
    QTreeWidgetItem* parent = item->parent();
    // The neighbours are taken before the delete, while the item still has its place.
    const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    auto sibling = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
    QTreeWidgetItem* next = index >= 0 && index + 1 < count ? sibling(index + 1) : nullptr;
    QTreeWidgetItem* prev = index > 0 ? sibling(index - 1) : nullptr;
    // Only the anchor itself is cleared here; an anchor deep in a deleted subtree is caught later
    // by item_in_tree.
    if (g_anchor == item)
        g_anchor = nullptr;
    delete item;
    --g_deleting;
    if (reselect) {
        // Next sibling, else previous, else parent; a lone top-level item leaves nothing selected.
        QTreeWidgetItem* pick = next ? next : (prev ? prev : parent);
        if (pick)
            treeview_select_item(tree, pick, 0);
    }
    return 1;
}

namespace {
void expand_under(QTreeWidgetItem* item, bool expand)
{
    // Only items with children are expanded or collapsed; leaves are left as they are.
    if (item->childCount())
        item->setExpanded(expand);
    for (int i = 0; i < item->childCount(); ++i)
        expand_under(item->child(i), expand);
}
}  // namespace

void treeview_expand_all(QTreeWidget* tree, QTreeWidgetItem* first, int collapse)
{
    if (!tree)
        return;
    // Starts at first and goes over its later siblings with their subtrees; a null first means
    // every top-level item. A missing index of -1 is clamped to 0.
    QTreeWidgetItem* parent = first ? first->parent() : nullptr;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    int from = 0;
    if (first)
        from = parent ? parent->indexOfChild(first) : tree->indexOfTopLevelItem(first);
    for (int i = std::max(0, from); i < count; ++i)
        expand_under(parent ? parent->child(i) : tree->topLevelItem(i), collapse == 0);
}

void treeview_scroll_to_item(QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (!tree)
        return;
    // A null item means the current item.
    if (!item)
        item = tree->currentItem();
    if (!item)
        return;
    const QRect r = tree->visualItemRect(item);
    // An empty rectangle (an item under a closed parent) or one outside the viewport scrolls it to
    // the centre; an item already in view does not move.
    if (r.isEmpty() || r.top() < 0 || r.bottom() > tree->viewport()->height())
        tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// ---- Notifications ----

void treeview_install(QTreeWidget* tree, TreeNoteFn owner)
{
    if (!tree)
        return;
    // The handler is parented to the tree, and every connection below is made against it, so they
    // all end with the tree.
    auto* h = new TreeNoteHandler(tree, std::move(owner));
    tree->installEventFilter(h);
    // With a custom policy the control emits customContextMenuRequested instead of showing a menu
    // itself.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tree, &QTreeWidget::itemExpanded, h, [h](QTreeWidgetItem* item) {
        g_expanding = 0;
        // The key carries the new state: 1 expanded, 0 collapsed.
        h->post(item, kTreeNoteExpanding, 1);
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, h, [h](QTreeWidgetItem* item) {
        h->post(item, kTreeNoteExpanding, 0);
    });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, h, [tree, h](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // Changes the code makes itself, and a tree left with no current item, send no note.
        if (g_deleting || !now)
            return;
        // In single-selection kinds, keys moving the current item also move the selection byte.
        if (treeview_kind(tree) != 0)
            treeview_select_item(tree, now, 0);
        h->post(now, kTreeNoteSelChanged, 0);
    });
    QObject::connect(tree, &QTreeWidget::itemClicked, h, [tree, h](QTreeWidgetItem* item, int) {
        // The modifiers are read as the signal arrives, not when the posted note runs.
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        treeview_on_click(tree, item, (m & Qt::ControlModifier) ? 1 : 0, (m & Qt::ShiftModifier) ? 1 : 0);
        h->post(item, kTreeNoteClick, 0);
    });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, h,
                     [h](QTreeWidgetItem* item, int) { h->post(item, kTreeNoteDoubleClick, 0); });
    QObject::connect(tree, &QTreeWidget::customContextMenuRequested, h, [tree, h](const QPoint& pos) {
        // itemAt gives null over empty space, and the owner gets that null item.
        h->post(tree->itemAt(pos), kTreeNoteRightClick, 0);
    });
}
