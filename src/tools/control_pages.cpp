/*
 * The address book's control and nick-colour pages and their entry dialogs. ControlPage loads a
 * working copy of the four user lists and shows one kind at a time. Each row keeps its raw entry
 * text and 32-bit value in item data roles, while the row's label is the display text built from
 * them. Switching kind or applying first copies the shown rows back into the working copy, and
 * apply then passes everything to control_working_apply. CnickPage keeps rule lines directly in
 * its rows, coloured by each rule's colour, and hands them with the enabled flag to
 * cnick_lines_apply. On both pages, adding or editing beeps instead of opening a dialog when there
 * is no live connection.
 */
#include "tools/control_pages.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_limits.h"
#include "display/colour_widgets.h"
#include "display/draw.h"
#include "display/nick_colours.h"
#include "model/connection.h"
#include "platform/platform_utils.h"

namespace {

QString q(const std::string& s)
{
    // fromUtf8 on c_str() reads up to the first zero byte, so any bytes after an embedded zero are
    // dropped.
    return QString::fromUtf8(s.c_str());
}

std::string s_of(const QString& t)
{
    return to_utf8(t);
}

QPushButton* button(QWidget* page, const char* text, int id)
{
    // The page owns the button through Qt parenting, so the page deletes it.
    auto* b = new QPushButton(QString::fromUtf8(text), page);
    dlg_set_item_id(b, id);
    return b;
}

// The selected rows, in order.
std::vector<int> selected_rows(QListWidget* list)
{
    // Rows are scanned in ascending order, so the result is sorted. remove_selected relies on
    // this: it deletes from the back and reselects near front().
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

void select_only(QListWidget* list, int row)
{
    list->clearSelection();
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    }
}

void remove_selected(QListWidget* list)
{
    const std::vector<int> rows = selected_rows(list);
    if (rows.empty()) return;
    // Rows are deleted from the highest first, so the lower indices still waiting stay valid. For
    // selection {2, 5}, taking row 2 first would shift row 5 to 4, and the wrong item would go.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete list->takeItem(*it);
    // Selects the row just above the first one removed. Removing rows 3 and 4 of six selects row
    // 2, and removing row 0 selects the new row 0. When the list is now empty, select_only selects
    // nothing.
    select_only(list, std::max(0, rows.front() - 1));
}

void move_row(QListWidget* list, int step)
{
    const std::vector<int> rows = selected_rows(list);
    // Moving needs exactly one selected row and does nothing at either end of the list.
    if (rows.size() != 1) return;
    const int to = rows.front() + step;
    if (to < 0 || to >= list->count()) return;
    QListWidgetItem* item = list->takeItem(rows.front());
    // With one item taken out, inserting at `to` puts it exactly there. Moving row 3 of five down
    // takes it out, leaving four, and inserts it at 4, the last place.
    list->insertItem(to, item);
    select_only(list, to);
}

Connection* live_connection()
{
    // Returns null unless conn_is_live accepts the current connection; both run_dialog methods
    // beep on null.
    Connection* c = conn_current();
    return conn_is_live(c) ? c : nullptr;
}

}  // namespace

// ---- Control page ----

ControlPage::ControlPage(std::string chan_types, QWidget* parent)
    : QWidget(parent), working(control_working_load()), chan_types_(std::move(chan_types))
{
    auto* grid = new QGridLayout(this);
    kinds = new QComboBox(this);
    dlg_set_item_id(kinds, 205);
    for (const char* k : {"Ignore", "Op", "Voice", "Protect"}) kinds->addItem(QString::fromUtf8(k));
    enabled = new QCheckBox(QString::fromUtf8("Açık"), this);
    dlg_set_item_id(enabled, 206);
    list = new QListWidget(this);
    dlg_set_item_id(list, 207);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    add = button(this, "Ekle", 208);
    edit = button(this, "Düzenle", 209);
    del = button(this, "Sil", 210);
    up = button(this, "Yukarı", 212);
    down = button(this, "Aşağı", 213);
    sort = button(this, "Sırala", 214);
    random_delay = new QCheckBox(QString::fromUtf8("Rastgele gecikme"), this);
    dlg_set_item_id(random_delay, 211);
    random_delay->setChecked(working.random_delay);
    grid->addWidget(kinds, 0, 0);
    grid->addWidget(enabled, 0, 1);
    // The list spans rows 1 to 7 of column 0, beside the six buttons in rows 1 to 6 of column 1.
    // The random-delay box takes row 8 across both columns.
    grid->addWidget(list, 1, 0, 7, 1);
    int row = 1;
    for (QPushButton* b : {add, edit, del, up, down, sort}) grid->addWidget(b, row++, 1);
    grid->addWidget(random_delay, 8, 0, 1, 2);

    // activated fires only on a user's choice, not on the setCurrentIndex inside
    // control_page_show, so showing a kind does not call itself again.
    connect(kinds, &QComboBox::activated, this, [this](int k) { control_page_show(k); });
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { control_page_buttons(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        if (edit->isEnabled()) run_dialog(true);
    });
    connect(add, &QPushButton::clicked, this, [this] { run_dialog(false); });
    connect(edit, &QPushButton::clicked, this, [this] { run_dialog(true); });
    connect(del, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(up, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move_selected(1); });
    connect(sort, &QPushButton::clicked, this, [this] { control_page_sort(); });
    // A kind of -1 skips take_back, which would otherwise overwrite the loaded working copy from
    // the still empty list. It then fills the list for the current kind.
    control_page_show(-1);
}

void ControlPage::take_back()
{
    // Rebuilds the current kind's working list from the rows' stored entry text, not their labels.
    // This must run before kind changes, or the shown kind's edits are lost.
    std::vector<ControlLine>& lines = working.lines[kind];
    lines.clear();
    for (int i = 0; i < list->count(); ++i) {
        // Blanks are collapsed again, and rows that end up empty are dropped, not stored.
        const std::string text = control_collapse_blanks(s_of(list->item(i)->data(kControlTextRole).toString()));
        if (text.empty()) continue;
        lines.push_back({text, list->item(i)->data(kControlValueRole).toUInt()});
    }
    working.enabled[kind] = enabled->isChecked();
}

void ControlPage::control_page_show(int new_kind)
{
    // Any value outside 0 to 3 only redraws the current kind from the working copy, without
    // storing the shown rows.
    if (new_kind >= 0 && new_kind < 4) {
        take_back();
        kind = new_kind;
    }
    kinds->setCurrentIndex(kind);
    list->clear();
    for (const ControlLine& l : working.lines[kind]) {
        // The label is the display text; the entry text and value go into data roles, which
        // take_back, run_dialog and replace_selected read back.
        auto* item = new QListWidgetItem(q(control_entry_display(l.text, kind, l.value)));
        item->setData(kControlTextRole, q(l.text));
        item->setData(kControlValueRole, static_cast<unsigned>(l.value));
        list->addItem(item);
    }
    enabled->setChecked(working.enabled[kind]);
    list->clearSelection();
    control_page_buttons();
}

void ControlPage::control_page_buttons()
{
    const std::size_t n = selected_rows(list).size();
    add->setEnabled(true);
    // Edit, up and down need exactly one selected row, delete needs at least one, and sort needs
    // at least two rows.
    edit->setEnabled(n == 1);
    up->setEnabled(n == 1);
    down->setEnabled(n == 1);
    del->setEnabled(n >= 1);
    sort->setEnabled(list->count() >= 2);
}

void ControlPage::control_page_sort()
{
    // Sorts by the shown labels, ascending, and clears the selection so no stale row stays marked.
    list->sortItems();
    list->clearSelection();
    control_page_buttons();
}

void ControlPage::add_line(const std::string& entry, std::uint32_t value)
{
    // The entry is stored blank-collapsed, the same form take_back produces; an all-blank entry
    // adds nothing.
    const std::string text = control_collapse_blanks(entry);
    if (text.empty()) return;
    auto* item = new QListWidgetItem(q(control_entry_display(text, kind, value)));
    item->setData(kControlTextRole, q(text));
    item->setData(kControlValueRole, static_cast<unsigned>(value));
    list->addItem(item);
    select_only(list, list->count() - 1);
    control_page_buttons();
}

void ControlPage::replace_selected(const std::string& entry, std::uint32_t value)
{
    const std::vector<int> rows = selected_rows(list);
    const std::string text = control_collapse_blanks(entry);
    // Replaces the single selected row in place, keeping its position. With no selected row or an
    // empty entry, nothing changes.
    if (rows.size() != 1 || text.empty()) return;
    QListWidgetItem* item = list->item(rows.front());
    item->setText(q(control_entry_display(text, kind, value)));
    item->setData(kControlTextRole, q(text));
    item->setData(kControlValueRole, static_cast<unsigned>(value));
}

void ControlPage::delete_selected()
{
    remove_selected(list);
    control_page_buttons();
}

void ControlPage::move_selected(int step)
{
    move_row(list, step);
    control_page_buttons();
}

void ControlPage::apply()
{
    // take_back comes first so that edits to the kind on screen reach the working copy before it
    // is handed over.
    take_back();
    working.random_delay = random_delay->isChecked();
    control_working_apply(working);
}

void ControlPage::run_dialog(bool editing)
{
    Connection* conn = live_connection();
    if (!conn) {
        beep_error(0);
        return;
    }
    std::string entry;
    // A new entry starts with the same value as a default ControlLine: low 16 bits 0, so an ignore
    // has no removal time.
    std::uint32_t value = 0x10000;
    if (editing) {
        const std::vector<int> rows = selected_rows(list);
        if (rows.size() != 1) return;
        entry = s_of(list->item(rows.front())->data(kControlTextRole).toString());
        value = list->item(rows.front())->data(kControlValueRole).toUInt();
    }
    // Channel-type characters come from the connection, or "#&" when it reports none; they decide
    // which words of the entry control_entry_form treats as channels.
    ControlEntryDialog d(kind, entry, editing, conn->chan_types.empty() ? "#&" : conn->chan_types, this, value);
    if (d.exec() != QDialog::Accepted) return;
    // result writes the built value through `value`, so the row gets the value matching the new
    // entry.
    const std::string out = d.result(value);
    // An empty result leaves the list untouched; the dialog's OK normally prevents this.
    if (out.empty()) return;
    if (editing)
        replace_selected(out, value);
    else
        add_line(out, value);
}

// ---- Control entry dialog ----

ControlEntryDialog::ControlEntryDialog(int kind_, const std::string& entry, bool editing,
                                       const std::string& chan_types, QWidget* parent, std::uint32_t value)
    : QDialog(parent), kind(kind_)
{
    setWindowTitle(q(text_load_string(editing ? 216 : 204)));
    auto* grid = new QGridLayout(this);
    // One size, that of its controls: no resize border along the bottom.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    mask = new QLineEdit(this);
    dlg_set_item_id(mask, 101);
    // The mask and channel boxes share the kMediumText limit; the network box below uses the
    // shorter kShortText.
    mask->setMaxLength(static_cast<int>(kMediumText));
    grid->addWidget(new QLabel(QString::fromUtf8("Maske:")), 0, 0);
    grid->addWidget(mask, 0, 1, 1, 3);
    int row = 1;
    const ControlEntryForm f = control_entry_form(entry, kind, chan_types);
    mask->setText(q(f.mask));
    if (kind == kControlIgnore) {
        // Box i matches bit i of the form's kinds, four boxes to a row over two grid rows, so
        // `row` advances by 2 after them.
        static const int ids[8] = {103, 104, 105, 106, 107, 108, 111, 112};
        static const char* const labels[8] = {"Özel", "Kanal", "Notice", "CTCP", "DCC", "Davet", "Kodlar", "Hariç"};
        for (int i = 0; i < 8; ++i) {
            kinds[i] = new QCheckBox(QString::fromUtf8(labels[i]), this);
            dlg_set_item_id(kinds[i], ids[i]);
            kinds[i]->setChecked(f.kinds & (1 << i));
            grid->addWidget(kinds[i], row + i / 4, i % 4);
        }
        row += 2;
        timed = new QCheckBox(QString::fromUtf8("Kaldır (saniye):"), this);
        dlg_set_item_id(timed, 109);
        seconds = new QComboBox(this);
        dlg_set_item_id(seconds, 110);
        // Editable, so any number of seconds can be typed besides the listed ones.
        seconds->setEditable(true);
        for (const char* s : {"30", "60", "120", "180", "240", "300"}) seconds->addItem(QString::fromUtf8(s));
        // The removal time is the value's low 16 bits. A value of 0x1003C gives 60: the box is
        // checked and 60 is shown. A value of 0x10000 gives 0 and leaves the box unchecked.
        if (const std::uint32_t number = value & 0xFFFF) {
            timed->setChecked(true);
            seconds->setCurrentText(QString::number(number));
        }
        grid->addWidget(timed, row, 0);
        grid->addWidget(seconds, row++, 1);
    } else {
        channels = new QLineEdit(this);
        dlg_set_item_id(channels, 102);
        channels->setMaxLength(static_cast<int>(kMediumText));
        channels->setText(q(f.channels));
        grid->addWidget(new QLabel(QString::fromUtf8("Kanallar:")), row, 0);
        grid->addWidget(channels, row++, 1, 1, 3);
    }
    // Made after the kinds or channels so that Tab walks the boxes in the
    // order they are shown: a channel typed after the mask must not land in
    // the network box.
    network = new QLineEdit(this);
    dlg_set_item_id(network, 113);
    network->setMaxLength(static_cast<int>(kShortText));
    network->setText(q(f.network));
    grid->addWidget(new QLabel(QString::fromUtf8("Ağ:")), row, 0);
    grid->addWidget(network, row++, 1, 1, 3);
    auto* ok = new QPushButton(QString::fromUtf8("Tamam"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("İptal"), this);
    dlg_set_item_id(ok, 1);
    dlg_set_item_id(cancel, 2);
    ok->setDefault(true);
    grid->addWidget(ok, row, 2);
    grid->addWidget(cancel, row, 3);
    // Builds into a scratch value only to test for an empty result. On empty, the dialog beeps and
    // stays open; the caller then calls result again with the real value.
    connect(ok, &QPushButton::clicked, this, [this] {
        std::uint32_t v = 0;
        if (result(v).empty()) {
            beep_error(0);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads back only the widgets made for this kind. The ignore boxes and the channel box never both
// exist, so the kind check keeps null widgets from being read.
std::string ControlEntryDialog::result(std::uint32_t& value) const
{
    ControlEntryForm f;
    f.mask = s_of(mask->text());
    f.network = s_of(network->text());
    if (kind == kControlIgnore) {
        for (int i = 0; i < 8; ++i)
            if (kinds[i]->isChecked()) f.kinds |= 1 << i;
        f.timed = timed->isChecked();
        // Text that is not a number gives 0 seconds.
        f.seconds = seconds->currentText().toInt();
    } else {
        f.channels = s_of(channels->text());
    }
    return control_entry_build(f, kind, value);
}

// ---- Nick-colour page ----

CnickPage::CnickPage(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    enabled = new QCheckBox(QString::fromUtf8("Nick renkleri açık"), this);
    dlg_set_item_id(enabled, 231);
    // The enabled box starts from the stored option; apply passes its state on.
    enabled->setChecked(opt(OPT_NICK_COLOURS_ENABLED) != 0);
    list = new QListWidget(this);
    dlg_set_item_id(list, 225);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    add = button(this, "Ekle", 226);
    edit = button(this, "Düzenle", 227);
    del = button(this, "Sil", 228);
    up = button(this, "Yukarı", 229);
    down = button(this, "Aşağı", 230);
    grid->addWidget(enabled, 0, 0, 1, 2);
    grid->addWidget(list, 1, 0, 6, 1);
    int row = 1;
    for (QPushButton* b : {add, edit, del, up, down}) grid->addWidget(b, row++, 1);
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { cnick_page_buttons(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        if (edit->isEnabled()) run_dialog(true);
    });
    connect(add, &QPushButton::clicked, this, [this] { run_dialog(false); });
    connect(edit, &QPushButton::clicked, this, [this] { run_dialog(true); });
    connect(del, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(up, &QPushButton::clicked, this, [this] { move_selected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move_selected(1); });
    cnick_page_fill(cnick_lines_load());
}

namespace {

QListWidgetItem* cnick_item(QListWidget* list, const std::string& line)
{
    // When parsing fails, the row shows the raw line and gets colour 99, but it is still listed.
    NickColorRule r;
    const bool ok = cnick_rule_parse(r, line);
    auto* item = new QListWidgetItem(q(ok ? cnick_rule_text(r) : line));
    // The raw line is always kept in the text role, so lines() and the edit dialog use exactly
    // what was loaded or built, not the shown rule text.
    item->setData(kControlTextRole, q(line));
    const int colour = ok ? r.color : 99;
    item->setData(kControlValueRole, colour);
    // Only colours 0 to 15 get a palette colour; 99 and any other value use the list's normal text
    // brush.
    item->setForeground(colour >= 0 && colour <= 15 ? QBrush(draw_palette_colour(colour))
                                                    : list->palette().brush(QPalette::Text));
    return item;
}

}  // namespace

void CnickPage::cnick_page_fill(const std::vector<std::string>& ls)
{
    list->clear();
    for (const std::string& l : ls) list->addItem(cnick_item(list, l));
    // Starts with the first rule selected, or with nothing selected when there are no rules.
    select_only(list, 0);
    cnick_page_buttons();
}

void CnickPage::cnick_page_buttons()
{
    const std::size_t n = selected_rows(list).size();
    add->setEnabled(true);
    edit->setEnabled(n == 1);
    up->setEnabled(n == 1);
    down->setEnabled(n == 1);
    del->setEnabled(n >= 1);
}

void CnickPage::add_line(const std::string& line)
{
    list->addItem(cnick_item(list, line));
    select_only(list, list->count() - 1);
    cnick_page_buttons();
}

void CnickPage::replace_selected(const std::string& line)
{
    const std::vector<int> rows = selected_rows(list);
    if (rows.size() != 1) return;
    // The item is rebuilt rather than relabelled, because both its label and its foreground colour
    // come from parsing the new line.
    delete list->takeItem(rows.front());
    list->insertItem(rows.front(), cnick_item(list, line));
    select_only(list, rows.front());
    cnick_page_buttons();
}

void CnickPage::delete_selected()
{
    remove_selected(list);
    cnick_page_buttons();
}

void CnickPage::move_selected(int step)
{
    move_row(list, step);
    cnick_page_buttons();
}

std::vector<std::string> CnickPage::lines() const
{
    std::vector<std::string> out;
    // Returns every row in order, unparsable ones included; cnick_lines_apply keeps only the lines
    // that parse.
    for (int i = 0; i < list->count(); ++i) out.push_back(s_of(list->item(i)->data(kControlTextRole).toString()));
    return out;
}

void CnickPage::apply()
{
    cnick_lines_apply(lines(), enabled->isChecked());
}

void CnickPage::run_dialog(bool editing)
{
    Connection* conn = live_connection();
    if (!conn) {
        beep_error(0);
        return;
    }
    CnickEntryForm form;
    // A new rule starts from a default form (colour 99, method 0). A selected line that does not
    // parse beeps instead of opening with blank fields.
    if (editing) {
        const std::vector<int> rows = selected_rows(list);
        if (rows.size() != 1) return;
        if (!cnick_entry_form(s_of(list->item(rows.front())->data(kControlTextRole).toString()), form)) {
            beep_error(0);
            return;
        }
    }
    // The connection's nick prefixes are offered as the default mode text for a new rule.
    CnickEntryDialog d(form, editing, conn->nick_prefixes, this);
    if (d.exec() != QDialog::Accepted) return;
    CnickEntryForm out = d.form();
    // cnick_entry_build may change the form to match any mode and no mode when nothing is tested.
    // The line is always added, with no check for emptiness.
    const std::string line = cnick_entry_build(out);
    if (editing)
        replace_selected(line);
    else
        add_line(line);
}

// ---- Nick-colour entry dialog ----

CnickEntryDialog::CnickEntryDialog(const CnickEntryForm& f, bool editing, const std::string& prefixes,
                                   QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(q(text_load_string(editing ? 1341 : 204)));
    auto* grid = new QGridLayout(this);
    // One size, that of its controls: no resize border along the bottom.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto check = [this](const char* text, int id) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        dlg_set_item_id(c, id);
        return c;
    };
    auto edit_box = [this](int id) {
        auto* e = new QLineEdit(this);
        dlg_set_item_id(e, id);
        e->setMaxLength(static_cast<int>(kMediumText));
        return e;
    };
    colour = new QComboBox(this);
    dlg_set_item_id(colour, 101);
    // Index 0 of the 17 entries means no colour, and colour n sits at index n + 1. Colour 4 shows
    // index 5, and 99 or any value outside 0 to 15 shows index 0.
    colour_combo_fill(colour, 17, 1, f.colour >= 0 && f.colour <= 15 ? f.colour + 1 : 0);
    method = new QComboBox(this);
    dlg_set_item_id(method, 102);
    for (int id : {217, 218, 219}) method->addItem(q(text_load_string(id)));
    // A stored method outside the three entries falls back to the first.
    method->setCurrentIndex(f.method >= 0 && f.method <= 2 ? f.method : 0);
    use_mask = check("Maske", 103);
    mask = edit_box(104);
    use_modes = check("Kanal modları", 105);
    modes = edit_box(106);
    use_levels = check("Kullanıcı seviyeleri", 107);
    levels = edit_box(108);
    any_mode = check("Herhangi bir mod", 109);
    no_mode = check("Modsuz", 110);
    static const char* const kLists[5] = {"Ignore", "Op", "Voice", "Protect", "Notify"};
    for (int b = 0; b < 5; ++b) lists[b] = check(kLists[b], 111 + b);
    idle = new QComboBox(this);
    dlg_set_item_id(idle, 116);
    idle->setEditable(true);
    idle->addItem(QString::fromUtf8("never"));
    for (int m = 10; m <= 60; m += 10) idle->addItem(QString::number(m));

    mask->setText(q(f.mask));
    // Each use box is set from whether its text is non-empty, not from the form's use flags.
    use_mask->setChecked(!f.mask.empty());
    if (editing) {
        modes->setText(q(f.modes));
        use_modes->setChecked(!f.modes.empty());
    } else {
        // A new rule pre-fills the modes box with the server's prefixes but leaves the box
        // unchecked, so the modes are only tested once chosen.
        modes->setText(q(prefixes));
        use_modes->setChecked(false);
    }
    levels->setText(q(f.levels));
    use_levels->setChecked(!f.levels.empty());
    any_mode->setChecked(f.any_mode);
    no_mode->setChecked(f.no_mode);
    for (int b = 0; b < 5; ++b) lists[b]->setChecked(f.lists & (1 << b));
    // An idle of 0 or less keeps the first item, "never".
    if (f.idle > 0) idle->setCurrentText(QString::number(f.idle));

    // textEdited fires only on typing, not on the setText calls above, so the initial checks stay
    // as loaded.
    connect(mask, &QLineEdit::textEdited, this, [this](const QString& t) { use_mask->setChecked(!t.isEmpty()); });
    connect(levels, &QLineEdit::textEdited, this, [this](const QString& t) { use_levels->setChecked(!t.isEmpty()); });
    // Typed modes and "any mode" exclude each other. Typing modes or checking use_modes clears
    // any_mode, and checking any_mode clears use_modes.
    connect(modes, &QLineEdit::textEdited, this, [this](const QString& t) {
        use_modes->setChecked(!t.isEmpty());
        if (!t.isEmpty()) any_mode->setChecked(false);
    });
    connect(use_modes, &QCheckBox::clicked, this, [this](bool on) {
        if (on) any_mode->setChecked(false);
    });
    connect(any_mode, &QCheckBox::clicked, this, [this](bool on) {
        if (on) use_modes->setChecked(false);
    });

    int row = 0;
    grid->addWidget(colour, row, 0);
    grid->addWidget(method, row++, 1);
    grid->addWidget(use_mask, row, 0);
    grid->addWidget(mask, row++, 1);
    grid->addWidget(use_modes, row, 0);
    grid->addWidget(modes, row++, 1);
    grid->addWidget(use_levels, row, 0);
    grid->addWidget(levels, row++, 1);
    grid->addWidget(any_mode, row, 0);
    grid->addWidget(no_mode, row++, 1);
    // Five list boxes, two to a row, fill three grid rows, hence row += 3.
    for (int b = 0; b < 5; ++b) grid->addWidget(lists[b], row + b / 2, b % 2);
    row += 3;
    grid->addWidget(new QLabel(QString::fromUtf8("Boşta (dakika):")), row, 0);
    grid->addWidget(idle, row++, 1);
    auto* ok = new QPushButton(QString::fromUtf8("Tamam"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("İptal"), this);
    dlg_set_item_id(ok, 1);
    dlg_set_item_id(cancel, 2);
    ok->setDefault(true);
    grid->addWidget(ok, row, 0);
    grid->addWidget(cancel, row, 1);
    // OK accepts with no check; an empty rule is handled by cnick_entry_build.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CnickEntryForm CnickEntryDialog::form() const
{
    CnickEntryForm f;
    f.use_mask = use_mask->isChecked();
    f.mask = s_of(mask->text());
    f.use_modes = use_modes->isChecked();
    f.modes = s_of(modes->text());
    f.use_levels = use_levels->isChecked();
    f.levels = s_of(levels->text());
    f.any_mode = any_mode->isChecked();
    f.no_mode = no_mode->isChecked();
    for (int b = 0; b < 5; ++b)
        if (lists[b]->isChecked()) f.lists |= 1 << b;
    // The reverse of the colour combo fill: index 0 gives 99, and index 5 gives colour 4.
    f.colour = colour->currentIndex() <= 0 ? 99 : colour->currentIndex() - 1;
    f.method = method->currentIndex();
    // "never" and other non-numeric text give 0, and a negative number is clamped to 0.
    f.idle = std::max(0, idle->currentText().toInt());
    return f;
}
