/*
 * Shows the highlight switch and the highlight list as editable lines, then writes them back. fill
 * loads the switch from the options and each running highlight entry as one line. Add, Edit,
 * double click, Delete, Up and Down change only the list widget and set changed_. apply always
 * stores the switch. Only when changed_ is set does it rebuild the running entries from the lines
 * and save them.
 */
#include "tools/address_book_highlight.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "app/highlight_dialog.h"
#include "core/options.h"
#include "display/highlight.h"
#include "platform/platform_utils.h"

namespace {

QString q(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

// The words of a list line: its text before the tab.
QString words_of(const QString& line)
{
    return line.section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

HighlightPage::HighlightPage()
{
    auto* top = new QVBoxLayout(this);
    enabled = new QCheckBox(QString::fromUtf8("Vurgulamayı aç"));
    dlg_set_item_id(enabled, 245);
    top->addWidget(enabled);
    auto* row = new QHBoxLayout;
    list = new QListWidget;
    dlg_set_item_id(list, 246);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [buttons](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        dlg_set_item_id(b, id);
        buttons->addWidget(b);
        return b;
    };
    add_ = button(247, "Ekle");
    edit_ = button(248, "Düzenle");
    delete_ = button(249, "Sil");
    up_ = button(250, "Yukarı");
    down_ = button(251, "Aşağı");
    buttons->addStretch();
    row->addLayout(buttons);
    top->addLayout(row, 1);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { add_or_edit(true); });
    connect(add_, &QPushButton::clicked, this, [this] { add_or_edit(false); });
    connect(edit_, &QPushButton::clicked, this, [this] { add_or_edit(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(up_, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { move_selected(1); });
    fill();
}

void HighlightPage::fill()
{
    enabled->setChecked(opt(OPT_HIGHLIGHT_ENABLED) != 0);
    list->clear();
    for (const HighlightEntry& e : highlight_entries) list->addItem(q(highlight_entry_text(e, 1)));
    // A freshly loaded list counts as unchanged until the user edits it.
    changed_ = false;
    update_buttons();
}

void HighlightPage::update_buttons()
{
    // Edit, Up and Down act on exactly one selected line; Delete acts on any number of them.
    const int selected = static_cast<int>(list->selectedItems().size());
    add_->setEnabled(true);
    edit_->setEnabled(selected == 1);
    up_->setEnabled(selected == 1);
    down_->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

int HighlightPage::put_line(const QString& line, int replacing_row)
{
    const QString words = words_of(line);
    // Another line with the same words is dropped. If it stood above the row being replaced, that
    // row moves up by one. For example, replacing row 3 with a duplicate at row 1 removes row 1,
    // and the line then goes to row 2.
    for (int i = 0; i < list->count(); ++i) {
        if (i != replacing_row && words_of(list->item(i)->text()) == words) {
            delete list->takeItem(i);
            if (replacing_row > i) --replacing_row;
            break;
        }
    }
    // Row -1, which is what Add passes, or a row past the end appends the line.
    if (replacing_row >= 0 && replacing_row < list->count()) {
        list->item(replacing_row)->setText(line);
        return replacing_row;
    }
    list->addItem(line);
    return list->count() - 1;
}

void HighlightPage::add_or_edit(bool edit)
{
    int row = -1;
    std::string exchange;
    if (edit) {
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        if (chosen.size() != 1) return;
        row = list->row(chosen.front());
        // The chosen line's text is given to the dialog, which returns the edited line in the same
        // string.
        exchange = to_utf8(chosen.front()->text());
    }
    // When the dialog returns false the list stays as it was.
    if (!highlight_edit_dialog(this, exchange)) return;
    row = put_line(q(exchange), row);
    // Only the placed line is left selected, so the buttons follow the new selection.
    list->clearSelection();
    list->setCurrentRow(row);
    list->item(row)->setSelected(true);
    changed_ = true;
}

void HighlightPage::remove_selected()
{
    // Rows are walked from the end, so removing one does not shift the rows still to be checked.
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->isSelected()) {
            delete list->takeItem(i);
            changed_ = true;
        }
    update_buttons();
}

void HighlightPage::move_selected(int step)
{
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.size() != 1) return;
    const int row = list->row(chosen.front());
    const int to = row + step;
    // A move past the top or the bottom does nothing.
    if (to < 0 || to >= list->count()) return;
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentRow(to);
    item->setSelected(true);
    changed_ = true;
}

void HighlightPage::apply()
{
    // The switch is stored even when the list is unchanged.
    opt_set(OPT_HIGHLIGHT_ENABLED, enabled->isChecked() ? 1 : 0);
    if (!changed_) return;
    // The running entries are emptied and rebuilt in the list's order.
    highlight_clear();
    for (int i = 0; i < list->count(); ++i) {
        std::string value = to_utf8(list->item(i)->text());
        const std::size_t tab = value.find('\t');
        // Only the text after the first tab is parsed. A line with no tab, or only blanks after
        // it, is skipped at the next check.
        value = tab == std::string::npos ? std::string() : value.substr(tab + 1);
        const std::size_t start = value.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        HighlightEntry entry;
        // A line that highlight_parse rejects is left out of the rebuilt entries.
        if (highlight_parse(std::string_view(value).substr(start), entry)) highlight_entries.push_back(std::move(entry));
    }
    highlight_save();
    changed_ = false;
}
