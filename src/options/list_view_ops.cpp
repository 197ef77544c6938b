/*
 * Treats a QTreeWidget as a flat table: rows are top-level items by index, and the column count
 * lives in a "kestColumns" property kept by lv_add_column. lv_add_row splits an entry by kind into
 * cells through lv_set_cell, which appends rows with a serial number from g_serial. The selection
 * helpers keep the selected row sensible after deletes and swaps.
 */
#include "options/list_view_ops.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/file_type_rules.h"
#include "core/text_buffer.h"

namespace {

// Incremented before use, so the first row gets 1; lv_clear does not reset it.
int g_serial = 0;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

QTreeWidgetItem* row_item(QTreeWidget* view, int row)
{
    return view && row >= 0 && row < view->topLevelItemCount() ? view->topLevelItem(row) : nullptr;
}

std::string trimmed_collapsed(std::string text)
{
    text_collapse_char(text, ' ');
    return text;
}

constexpr const char* kNotifyTags[] = {"NETWORK:", "DEFSNDS:", "WAVE2:", "WAVE:", "NOTE:"};

// The text after a notify entry's tag up to the next other tag, or empty
// when the tag is not there.
std::string notify_tag_value(const std::string& text, std::string_view tag)
{
    const std::size_t at = text.find(tag);
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + tag.size();
    std::size_t to = text.size();
    for (std::string_view other : kNotifyTags)
        if (other != tag)
            to = std::min(to, text.find(other, from));
    return trimmed_collapsed(text.substr(from, to - from));
}

// A notify entry's parts: the nick before the first tag, the network and the
// note after their tags.
void notify_parts(const std::string& entry, std::string& nick, std::string& network, std::string& note)
{
    // A leading '+' is dropped before splitting. The nick is the text before the earliest tag, or
    // the whole text when there is none: "+bob NETWORK: x" gives "bob".
    std::string text = entry;
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    std::size_t first = text.size();
    for (std::string_view tag : kNotifyTags)
        first = std::min(first, text.find(tag));
    nick = trimmed_collapsed(text.substr(0, first));
    network = notify_tag_value(text, "NETWORK:");
    note = notify_tag_value(text, "NOTE:");
}

}  // namespace

void lv_clear(QTreeWidget* view)
{
    if (!view)
        return;
    view->clear();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

// Captions and widths are read out, the new one is inserted at the clamped index, and all are set
// again. An index past the end appends and a negative one prepends. Only the property's count is
// read, so columns not added here are lost.
void lv_add_column(QTreeWidget* view, int width, int index, const std::string& caption)
{
    if (!view)
        return;
    const int count = lv_column_count(view);
    const int at = std::clamp(index, 0, count);
    QStringList captions;
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        captions << view->headerItem()->text(i);
        widths.push_back(view->columnWidth(i));
    }
    captions.insert(at, qs(caption));
    widths.insert(widths.begin() + at, width);
    view->setColumnCount(static_cast<int>(captions.size()));
    view->setHeaderLabels(captions);
    for (int i = 0; i < captions.size(); ++i) {
        view->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
        view->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
    }
    view->setProperty("kestColumns", static_cast<int>(captions.size()));
}

int lv_column_count(QTreeWidget* view)
{
    return view ? view->property("kestColumns").toInt() : 0;
}

int lv_set_cell(QTreeWidget* view, const std::string& text, int row, int column)
{
    if (!view)
        return -1;
    if (row < 0) {
        auto* item = new QTreeWidgetItem(view);
        item->setText(0, qs(text));
        item->setData(0, Qt::UserRole, ++g_serial);
        return view->indexOfTopLevelItem(item);
    }
    QTreeWidgetItem* item = row_item(view, row);
    // The bound is at least 1, so a view without added columns still takes column 0.
    if (!item || column < 0 || column >= std::max(1, lv_column_count(view)))
        return -1;
    item->setText(column, qs(text));
    return row;
}

int lv_add_row(QTreeWidget* view, const std::string& entry, int* is_default, int row, int kind)
{
    if (!view)
        return -1;
    if (kind == kListViewFileRule) {
        const std::string types = dcc_ext_rule_part(entry, 0);
        const std::string folder = dcc_ext_rule_part(entry, 1);
        if (types.empty() || folder.empty())
            return -1;
        // The row is named by the first word of the file-types part, and that word alone is tested
        // for the default name. A rule lacking either part adds nothing.
        const std::string first = types.substr(0, types.find(' '));
        if (is_default)
            *is_default = dcc_ext_is_default_name(first) ? 1 : 0;
        const int r = lv_set_cell(view, first, row < 0 ? -1 : row, 0);
        if (r < 0)
            return -1;
        // Column 2 keeps the whole rule text for writing back.
        lv_set_cell(view, folder, r, 1);
        lv_set_cell(view, entry, r, 2);
        return r;
    }
    if (kind == kListViewNotify) {
        std::string nick, network, note;
        notify_parts(entry, nick, network, note);
        const int r = lv_set_cell(view, nick, row < 0 ? -1 : row, 0);
        if (r < 0)
            return -1;
        lv_set_cell(view, network, r, 1);
        lv_set_cell(view, note, r, 2);
        // Column 3 keeps the whole entry, with its '+' if any.
        lv_set_cell(view, entry, r, 3);
        return r;
    }
    return lv_set_cell(view, entry, row < 0 ? -1 : row, 0);
}

int lv_select(QTreeWidget* view, int row)
{
    QTreeWidgetItem* item = row_item(view, row);
    if (!item)
        return 0;
    view->setCurrentItem(item);
    item->setSelected(true);
    view->scrollToItem(item);
    return 1;
}

int lv_selected_index(QTreeWidget* view)
{
    if (!view)
        return -1;
    // The first selected row in index order.
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (view->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

int lv_count(QTreeWidget* view)
{
    return view ? view->topLevelItemCount() : 0;
}

void lv_delete_item(QTreeWidget* view, int row, int reselect)
{
    QTreeWidgetItem* item = row_item(view, row);
    if (!item)
        return;
    // Read before the delete, since later indexes shift. Deleting row 1 of five with row 3
    // selected reselects 2. With reselect, deleting the last row 4 fails at 4 and selects 3.
    const int selected = lv_selected_index(view);
    delete item;
    // The view would move the selection on by itself: only the flag does.
    view->clearSelection();
    if (reselect) {
        if (!lv_select(view, row))
            lv_select(view, row - 1);
    } else if (selected >= 0 && selected != row) {
        lv_select(view, selected > row ? selected - 1 : selected);
    }
}

void lv_swap_items(QTreeWidget* view, int a, int b)
{
    QTreeWidgetItem* x = row_item(view, a);
    QTreeWidgetItem* y = row_item(view, b);
    if (!x || !y || x == y)
        return;
    const int columns = std::max(1, lv_column_count(view));
    for (int c = 0; c < columns; ++c) {
        // Texts are cut to kListViewSwapTextMax characters. The serial, icon and selection move
        // with the text, so each entry keeps its own.
        const QString tx = x->text(c).left(kListViewSwapTextMax);
        x->setText(c, y->text(c).left(kListViewSwapTextMax));
        y->setText(c, tx);
    }
    const QVariant data = x->data(0, Qt::UserRole);
    x->setData(0, Qt::UserRole, y->data(0, Qt::UserRole));
    y->setData(0, Qt::UserRole, data);
    const QIcon icon = x->icon(0);
    x->setIcon(0, y->icon(0));
    y->setIcon(0, icon);
    const bool selected = x->isSelected();
    x->setSelected(y->isSelected());
    y->setSelected(selected);
}
