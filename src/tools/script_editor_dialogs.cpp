// The script editor's small dialogs.
#include "tools/script_editor_dialogs.h"

#include "platform/platform_utils.h"
#include "tools/script_editor_commands.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

QString qs(const std::string& s)
{
    // Treats the std::string as UTF-8.
    return QString::fromStdString(s);
}

QPushButton* button(QDialog* d, const QString& text, const char* name)
{
    // Parented to the dialog, which deletes it. The object name lets it be found by name.
    auto* b = new QPushButton(text, d);
    b->setObjectName(name);
    return b;
}

// OK and Cancel in a row under the dialog's fields.
void ok_cancel(QDialog* d, QVBoxLayout* layout, bool with_cancel = true)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* ok = button(d, "Tamam", "DialogOk");
    // OK is the default button, so Enter accepts the dialog.
    ok->setDefault(true);
    row->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    // Without a cancel button, only OK closes by button. Every caller here keeps the default true.
    if (with_cancel) {
        QPushButton* cancel = button(d, "İptal", "DialogCancel");
        row->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    }
    layout->addLayout(row);
}

}  // namespace

int editor_order_move(std::vector<EditorFile>& items, int row, int delta)
{
    const int to = row + delta;
    // Both the row and its target must lie inside the list. For example, with 3 items, row 0 and
    // delta -1 gives -1 and the list is unchanged, while row 0 and delta +1 swaps items 0 and 1
    // and gives 1.
    if (row < 0 || row >= static_cast<int>(items.size()) || to < 0 || to >= static_cast<int>(items.size()))
        return -1;
    std::swap(items[row], items[to]);
    return to;
}

int editor_order_dialog(QWidget* owner, int view)
{
    // The dialog works on this copy. Each move changes it and hands the whole copy to
    // editor_order_apply.
    std::vector<EditorFile> items = editor_order_files(view);
    QDialog d(owner);
    d.setObjectName("EditorOrder");
    d.setWindowTitle("Dosya Sırası");
    auto* layout = new QVBoxLayout(&d);
    auto* body = new QHBoxLayout;
    auto* list = new QListWidget(&d);
    list->setObjectName("OrderList");
    body->addWidget(list, 1);
    auto* side = new QVBoxLayout;
    QPushButton* up = button(&d, "Yukarı", "OrderUp");
    QPushButton* down = button(&d, "Aşağı", "OrderDown");
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch(1);
    body->addLayout(side);
    layout->addLayout(body);
    ok_cancel(&d, layout);

    auto fill = [&](int selected) {
        // The list is rebuilt from items after each move, and the moved file stays selected at its
        // new row.
        list->clear();
        for (const EditorFile& f : items)
            list->addItem(qs(editor_file_title(f)));
        if (selected >= 0 && selected < list->count())
            list->setCurrentRow(selected);
    };
    auto move = [&](int delta) {
        const int row = list->currentRow();
        // With no row selected, currentRow is -1, and that is treated like a move off either end.
        const int to = row < 0 ? -1 : editor_order_move(items, row, delta);
        if (to < 0) {
            beep_error(0);
            return;
        }
        // The order takes effect with every move; OK and Cancel only close.
        editor_order_apply(view, items);
        fill(to);
    };
    // The first row is selected at the start, so Up and Down work without a click.
    fill(0);
    QObject::connect(up, &QPushButton::clicked, &d, [&] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, &d, [&] { move(1); });
    // Only OK versus any other close is reported. The order was already applied move by move.
    return d.exec() == QDialog::Accepted ? 1 : 0;
}

int editor_line_of_text(const std::string& text)
{
    // strtol reads the leading digits only. "12x" gives 12, while "abc", "0" and "-5" all give 1.
    // Values above 1000000000, including strtol's overflow result, are held at 1000000000.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < 1)
        return 1;
    return n > 1000000000L ? 1000000000 : static_cast<int>(n);
}

int editor_line_dialog(QWidget* owner)
{
    QDialog d(owner);
    d.setObjectName("EditorLine");
    d.setWindowTitle("Satıra Git");
    auto* layout = new QVBoxLayout(&d);
    // One size, that of its controls: no resize border along the bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel("Satır:", &d));
    auto* edit = new QLineEdit(&d);
    edit->setObjectName("LineEdit");
    edit->setMaxLength(16);
    layout->addWidget(edit);
    ok_cancel(&d, layout);
    if (d.exec() != QDialog::Accepted)
        return 0;
    // Spaces around the number are trimmed before it is read.
    return editor_line_of_text(edit->text().trimmed().toStdString());
}

int editor_files_dialog(QWidget* owner, int view)
{
    // The combo's items follow this vector, so a combo index plus one is the file's place among
    // the view's files.
    const std::vector<EditorFile> files = editor_view_files(view);
    QDialog d(owner);
    d.setObjectName("EditorFiles");
    d.setWindowTitle("Dosyalar");
    auto* layout = new QVBoxLayout(&d);
    // One size, that of its controls: no resize border along the bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* combo = new QComboBox(&d);
    combo->setObjectName("FilesCombo");
    combo->setEditable(true);
    // NoInsert keeps typed text from ever becoming a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const EditorFile& f : files)
        combo->addItem(qs(editor_file_title(f)));
    // Typing completes the name from the list.
    combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    layout->addWidget(combo);
    ok_cancel(&d, layout);
    if (d.exec() != QDialog::Accepted)
        return 0;
    // The item picked from the list, or the first whose name was typed.
    const int picked = combo->currentIndex();
    // currentIndex can stay on an old item after typing, so it counts only when its text still
    // equals the edit text. Otherwise findText looks for an exact match, which Qt's
    // MatchFixedString makes case-insensitive.
    const int found = picked >= 0 && combo->itemText(picked) == combo->currentText()
                          ? picked
                          : combo->findText(combo->currentText(), Qt::MatchFixedString);
    if (found < 0) {
        beep_error(0);
        // An unmatched name gives the first file when there is one. With no files it gives 0, the
        // same as cancel.
        return files.empty() ? 0 : 1;
    }
    return found + 1;
}
