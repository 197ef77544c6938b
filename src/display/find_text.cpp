#include "display/find_text.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "display/child_layout.h"
#include "display/child_controls.h"
#include "display/draw.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "model/line_buffer.h"
#include "display/wrap.h"
#include "platform/platform_utils.h"

std::string find_text;

namespace {

constexpr std::size_t kFindMax = 256;
constexpr int kHistoryKeys = 15;

QPointer<QDialog> g_dialog;

// The line the last search found (kept through a miss, which leaves the
// view where it was): its window and the serial that all the
// display lines of that printed line share (no pointer into the buffer,
// which rewrapping and trimming replace).
struct Found {
    QPointer<QWidget> window;
    int serial = 0;
    // The start of its first part: serials come round again after 9,000
    // printed lines, and a later line with the same serial is not the one
    // found. A re-cut keeps the first part beginning with the same text.
    std::string head;
} g_found;

constexpr std::size_t kFoundHeadMax = 512;

bool same_serial(const StringNode* a, const StringNode* b)
{
    return a && b && a->serial == b->serial;
}

// The first part of the printed line that `line` is a part of; `index`, when
// given, goes back with it.
template <class Node>
Node* first_part(const WindowRecord* rec, Node* line, int* index = nullptr)
{
    while (line != rec->lines && same_serial(line, line->prev)) {
        line = line->prev;
        if (index)
            --*index;
    }
    return line;
}

void forget_found()
{
    QWidget* old = g_found.window.data();
    g_found = Found();
    if (WindowRecord* rec = old ? win_record_of(old) : nullptr)
        if (TextArea* area = rec->text_area.get())
            area->update();
}

// Case is ignored for every letter, not only A to Z: "izmir" finds
// "İzmir" and "ŞEKER" finds "şeker" (and either i finds the other, as the
// highlight words do). The needle comes folded the same way. The text is
// the whole printed line, its wrapped parts joined without their
// continuation indents, so words that the wrap parted are found too.
bool text_matches(WindowRecord* rec, std::string t, const std::string& needle)
{
    if (t.empty())
        return false;
    text_strip_codes(t, 15);
    // A line in another code page (a peer's Latin-5 text in a window set to
    // Turkish) is searched as the window shows it: the typed text is UTF-8.
    return text_fold_case(display_text_utf8(rec, std::move(t)), true).find(needle) != std::string::npos;
}

class FindDialog : public QDialog {
public:
    explicit FindDialog(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Bul"));
        combo_ = new QComboBox(this);
        combo_->setEditable(true);
        combo_->lineEdit()->setMaxLength(static_cast<int>(kFindMax));
        combo_->setInsertPolicy(QComboBox::NoInsert);
        dlg_set_item_id(combo_, 130);
        auto* up = new QPushButton(QStringLiteral("&Yukarı"), this);
        auto* down = new QPushButton(QStringLiteral("&Aşağı"), this);
        auto* clear = new QPushButton(QStringLiteral("&Temizle"), this);
        auto* ok = new QPushButton(QStringLiteral("Tamam"), this);
        auto* cancel = new QPushButton(QStringLiteral("İptal"), this);
        dlg_set_item_id(up, 135);
        dlg_set_item_id(down, 133);
        dlg_set_item_id(clear, 137);
        dlg_set_item_id(ok, 1);
        dlg_set_item_id(cancel, 2);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {up, down, clear, ok, cancel})
            buttons->addWidget(b);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(combo_);
        layout->addLayout(buttons);
        // The dialog keeps the size its controls ask for: it is not
        // resized, and its frame shows no resize border along its bottom.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        connect(up, &QPushButton::clicked, this, [this] { search(kFindUp); });
        connect(down, &QPushButton::clicked, this, [this] { search(kFindDown); });
        connect(clear, &QPushButton::clicked, this, [this] {
            combo_->clear();
            combo_->setEditText(QString());
            find_text.clear();
            find_text_save_history({});
        });
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(this, &QDialog::finished, this, [this](int) { save(); });

        for (const std::string& h : find_text_load_history())
            combo_->addItem(QString::fromStdString(h));
        if (combo_->count() > 0) {
            find_text = combo_->itemText(0).toStdString();
            combo_->setCurrentIndex(0);
        }
        combo_->setFocus();
    }

    void search(int direction)
    {
        const QString text = combo_->currentText();
        if (text.isEmpty()) {
            beep_error(0);
            return;
        }
        find_text = text.toStdString();
        utf8_cut(find_text, kFindMax);
        // The list holds a text once, whatever the case of its letters.
        const std::string folded = text_fold_case(text.toStdString(), true);
        for (int i = combo_->count() - 1; i >= 0; --i)
            if (text_fold_case(combo_->itemText(i).toStdString(), true) == folded)
                combo_->removeItem(i);
        combo_->insertItem(0, text);
        combo_->setCurrentIndex(0);
        if (!find_text_step(direction))
            beep_error(0);
    }

    void save()
    {
        std::vector<std::string> entries;
        for (int i = 0; i < combo_->count(); ++i)
            entries.push_back(combo_->itemText(i).toStdString());
        find_text_save_history(entries);
    }

private:
    QComboBox* combo_ = nullptr;
};

// Scrolls the found line's last part to the bottom of the view and marks
// the line.
int show_found(WindowRecord* rec, const StringNode* line, int index)
{
    forget_found();
    g_found.window = rec->hwnd.get();
    g_found.serial = line->serial;
    g_found.head = first_part(rec, line)->text.substr(0, kFoundHeadMax);
    rec->scroll_pos = index;
    win_update_vscroll(rec);
    if (TextArea* area = rec->text_area.get())
        area->update();
    return 1;
}

}  // namespace

int find_text_step(int direction, WindowRecord* rec)
{
    if (!rec)
        rec = win_record_of(win_active.get());
    if (!win_is_record(rec) || !rec->text_area.get() || !rec->lines || find_text.empty())
        return 0;
    win_cut_lines_for_view(rec);
    if (rec->scroll_pos >= rec->line_count) {
        beep_error(0);
        return 0;
    }
    StringNode* start = line_from_end(rec, rec->line_count - 1 - rec->scroll_pos);
    if (!start)
        return 0;
    const std::string needle = text_fold_case(find_text, true);
    // The search goes printed line by printed line: the one at the bottom
    // of the view is passed over (so a line just found, whose last part is
    // at the bottom, is not found again through another of its parts), and
    // a found line is shown with its last part at the bottom.
    int index = rec->scroll_pos;
    StringNode* line = start;
    // The printed line from the part at `at`: its joined text, its last
    // part and that part's index.
    auto join_parts = [](StringNode* from, int at, std::string* text, int* last_at) {
        StringNode* last = line_join_wrapped(from, text);
        for (StringNode* p = from; p != last && p; p = p->next)
            ++at;
        *last_at = at;
        return last;
    };
    if (direction == kFindDown) {
        // The parts of the bottom line that lie below the view are not
        // seen yet: a match in them shows the line whole.
        if (same_serial(line, line->next)) {
            std::string rest;
            int last_index = 0;
            StringNode* last = join_parts(line->next, index + 1, &rest, &last_index);
            if (text_matches(rec, std::move(rest), needle))
                return show_found(rec, line, last_index);
            line = last;
            index = last_index;
        }
        for (;;) {
            line = line->next;
            ++index;
            if (!line || index >= rec->line_count)
                return 0;
            std::string joined;
            int last_index = 0;
            StringNode* last = join_parts(line, index, &joined, &last_index);
            if (text_matches(rec, std::move(joined), needle))
                return show_found(rec, line, last_index);
            line = last;
            index = last_index;
        }
    }
    for (;;) {
        // Back to the first part of the printed line.
        line = first_part(rec, line, &index);
        if (line == rec->lines || !line->prev || index <= 0)
            return 0;
        line = line->prev;
        --index;
        const int last_index = index;
        int first_index = index;
        StringNode* first = first_part(rec, line, &first_index);
        std::string joined;
        line_join_wrapped(first, &joined);
        if (text_matches(rec, std::move(joined), needle))
            return show_found(rec, line, last_index);
        line = first;
        index = first_index;
    }
}

int find_text_found_span(WindowRecord* rec, const StringNode* line, int* from, int* to)
{
    if (!rec || !line || !g_found.window || rec->hwnd.get() != g_found.window.data() ||
        line->serial != g_found.serial || line->text.empty())
        return 0;
    const std::string& first = first_part(rec, line)->text;
    const std::size_t n = std::min(first.size(), g_found.head.size());
    if (first.compare(0, n, g_found.head, 0, n) != 0)
        return 0;
    *from = 0;
    *to = static_cast<int>(line->text.size());
    return 1;
}

std::vector<std::string> find_text_load_history()
{
    std::vector<std::string> out;
    for (int n = 0; n < kHistoryKeys; ++n) {
        std::string value;
        const std::string key = "n" + std::to_string(n);
        ini_read("findtext2", key.c_str(), "", value, 306, main_ini_path);
        if (value.empty())
            continue;
        bool seen = false;
        for (const std::string& e : out)
            seen = seen || e == value;
        if (!seen)
            out.push_back(value);
    }
    return out;
}

void find_text_save_history(const std::vector<std::string>& entries)
{
    int n = 0;
    std::vector<std::string> written;
    auto write = [&](std::string text) {
        text_strip_codes(text, 15);
        if (text.empty() || n >= kHistoryKeys)
            return;
        // One entry per text whatever the case of its letters, Turkish
        // ones included: a search finds the same lines with either.
        const std::string folded = text_fold_case(text, true);
        for (const std::string& w : written)
            if (w == folded)
                return;
        const std::string key = "n" + std::to_string(n++);
        ini_write("findtext2", key.c_str(), text.c_str(), main_ini_path);
        written.push_back(folded);
    };
    write(find_text);
    for (const std::string& e : entries)
        write(e);
    ini_delete_numbered_from("findtext2", "n", n, main_ini_path);
}

void find_text_dialog_open(WindowRecord* rec)
{
    if (g_dialog || !win_is_record(rec) || !rec->lines)
        return;
    QWidget* parent = rec->hwnd.get() ? rec->hwnd.get()->window() : nullptr;
    auto* dialog = new FindDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("findText"));
    dialog->setModal(true);
    g_dialog = dialog;
    if (QWidget* over = rec->hwnd.get()) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        dialog->adjustSize();
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
}
