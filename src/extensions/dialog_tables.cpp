// The dialog table language: finding a table among the loaded scripts and
// building the controls and the menu bar of a dialog window from it.
#include "extensions/dialog_tables.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>
#include <type_traits>

#include "app/frame_look.h"
#include "app/menu_mnemonics.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "display/dialog_units.h"
#include "display/pictures.h"
#include "extensions/dialog_runtime.h"
#include "extensions/picture_files.h"
#include "model/connection.h"
#include "platform/platform_utils.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

// Keeps the list of open script dialogs and turns a dialog table, a braced block of keyword lines
// in a loaded script, into the controls, pictures, tabs and menus of a dialog's window. dialog_new
// registers a ScriptDialog here and dialog_free removes and deletes it; the lookups search this
// list or one dialog's vectors. dialog_is_live checks that a raw pointer is still registered,
// because evaluating a line's identifiers may close the dialog in the middle of a build.
// ParseDialogTable finds the header through find_table and, when the dialog has a window, hands
// the body to Builder. Builder reads each line by its first word, creates the widget, records a
// DialogControl or menu entry and wires it to the window.
std::vector<ScriptDialog*> script_dialogs;

// Copies at most kShortText + 8 bytes and lets utf8_cut bring it to kShortText. Names and table
// names are stored only in this cut form, so every lookup must cut its key the same way before
// comparing.
std::string dialog_name_cut(std::string_view name)
{
    std::string out(name.substr(0, kShortText + 8));
    utf8_cut(out, kShortText);
    return out;
}

// The comparison folds case, and dialogs are searched in the order they were opened. dialog_new
// does not refuse a duplicate name, so the earliest dialog with a name shadows any later one.
ScriptDialog* dialog_find(std::string_view name)
{
    // A name is kept cut as it was opened: the same cut finds it.
    const std::string key = dialog_name_cut(name);
    for (ScriptDialog* d : script_dialogs)
        if (text_equal_folded(d->name, key))
            return d;
    return nullptr;
}

// A pointer that dialog_free has removed is no longer in the list, so callbacks holding a raw
// ScriptDialog* test it here before touching it. The search is linear over the open dialogs.
bool dialog_is_live(const ScriptDialog* d)
{
    return d && std::find(script_dialogs.begin(), script_dialogs.end(), d) != script_dialogs.end();
}

// The new dialog has no window or controls yet; it stays registered until dialog_free is called
// with it.
ScriptDialog* dialog_new(std::string_view name, std::string_view table)
{
    auto* d = new ScriptDialog;
    d->name = dialog_name_cut(name);
    d->table = dialog_name_cut(table);
    script_dialogs.push_back(d);
    return d;
}

// A pointer not in the list makes this return at once, so a second call with the same value does
// nothing. The list entry is erased before the window is hidden, so dialog_is_live is already
// false for anything the hide sets off.
void dialog_free(ScriptDialog* d)
{
    auto it = std::find(script_dialogs.begin(), script_dialogs.end(), d);
    if (it == script_dialogs.end())
        return;
    script_dialogs.erase(it);
    // deleteLater leaves the window's deletion to the event loop, so a handler of that window that
    // is running now can still return through it.
    if (d->window) {
        d->window->hide();
        d->window->deleteLater();
    }
    delete d;
}

// The pointer points into d->controls and holds only until that vector next grows, as it does with
// each control the Builder pushes.
DialogControl* dialog_control(ScriptDialog* d, int id)
{
    if (!d)
        return nullptr;
    for (DialogControl& c : d->controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// An id of 0 or less never matches: a menu line with an empty id piece is stored with id 0, and it
// cannot be found here or named as a parent.
DialogMenuEntry* dialog_menu_entry(ScriptDialog* d, int id)
{
    if (!d || id <= 0)
        return nullptr;
    for (DialogMenuEntry& m : d->menus)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Unlike the lookups above, d must not be null here. Pictures are matched by id; the window icon's
// picture has id 0.
DialogPicture* dialog_picture(ScriptDialog* d, int id)
{
    for (DialogPicture& p : d->pictures)
        if (p.id == id)
            return &p;
    return nullptr;
}

// A tab_page of -1 marks a control on no tab page, which shows whatever page is current.
bool dialog_control_on_page(const ScriptDialog* d, const DialogControl& c)
{
    return c.tab_page < 0 || c.tab_page == d->current_page;
}

// Controls are searched before menu entries, and 0 means no match, which no real id uses since
// read_id takes only ids from 1 up. Every tab control holds the same tab bar widget, so for the
// bar this returns the first tab's id.
int dialog_id_of(const ScriptDialog* d, const QObject* widget)
{
    if (!d || !widget)
        return 0;
    for (const DialogControl& c : d->controls)
        if (c.widget == widget)
            return c.id;
    for (const DialogMenuEntry& m : d->menus)
        if (m.action == widget)
            return m.id;
    return 0;
}

// An index outside tab_ids is ignored. The counter is raised around the tab bar change and the
// visibility changes, and lowered again on return.
void dialog_show_page(ScriptDialog* d, int page)
{
    if (page < 0 || page >= static_cast<int>(d->tab_ids.size()))
        return;
    d->current_page = page;
    d->suppressed++;
    if (d->tabs && d->tabs->currentIndex() != page)
        d->tabs->setCurrentIndex(page);
    // Only controls on some page are touched. For example, with tab_ids {10, 20} and page 1, a
    // shown control with tab_page 1 becomes visible and one with tab_page 0 is hidden.
    for (DialogControl& c : d->controls) {
        if (c.tab_page < 0 || !c.widget)
            continue;
        // For links and icons, enabled records whether the control shows at all, so a hidden or
        // disabled one stays hidden even on its own page.
        const bool placeholder = c.kind == kDlgLink || c.kind == kDlgIcon;
        const bool show = c.tab_page == page && c.shown && (!placeholder || c.enabled);
        c.widget->setVisible(show);
    }
    d->suppressed--;
}

namespace {

// A button of the table drawn as its style words ask: a check box or a
// radio button with "push" looks like a push button that stays pressed while
// checked; with "multi" the text wraps onto more lines within the control.
template <class Base>
class DialogButtonLook : public Base {
public:
    // Base is QPushButton, QCheckBox or QRadioButton; push and multi are fixed when the control is
    // made.
    DialogButtonLook(const QString& text, QWidget* parent, bool push, bool multi)
        : Base(text, parent), push_(push), multi_(multi)
    {
    }

protected:
    // Once the button is drawn by hand, the whole rectangle takes the click rather than only the
    // areas the style's default hit test uses.
    bool hitButton(const QPoint& p) const override
    {
        return push_ || multi_ ? this->rect().contains(p) : Base::hitButton(p);
    }

    // Builds the style option by hand and draws frame or indicator first, then the wrapped text,
    // when the base painting would not match the style words.
    void paintEvent(QPaintEvent* e) override
    {
        constexpr bool is_push = std::is_base_of_v<QPushButton, Base>;
        constexpr bool is_radio = std::is_base_of_v<QRadioButton, Base>;
        // A push button without "multi", or a check or radio without "push" or "multi", is drawn
        // by the base class unchanged.
        if (!multi_ && (is_push || !push_)) {
            Base::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyle* st = this->style();
        QStyleOptionButton opt;
        // Only a push button fills its option from initStyleOption; for check and radio boxes the
        // option gets the widget's state, its text and the pressed state.
        if constexpr (is_push) {
            this->initStyleOption(&opt);
        } else {
            opt.initFrom(this);
            opt.text = this->text();
            if (this->isDown())
                opt.state |= QStyle::State_Sunken;
        }
        // With "multi" the style draws no text, and the wrapped text is drawn last with
        // drawItemText.
        if (multi_)
            opt.text.clear();
        // The check state maps to the style's on, off and no-change states; a radio only has on
        // and off.
        if constexpr (std::is_base_of_v<QCheckBox, Base>) {
            const Qt::CheckState cs = this->checkState();
            opt.state |= cs == Qt::Checked ? QStyle::State_On
                         : cs == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                      : QStyle::State_Off;
        } else if (!is_push) {
            opt.state |= this->isChecked() ? QStyle::State_On : QStyle::State_Off;
        }
        QRect text_rect;
        Qt::Alignment align = Qt::AlignCenter;
        // A check or radio with "push" is drawn as a push button, sunken while checked and raised
        // otherwise unless flat.
        if (is_push || push_) {
            if (this->isChecked() && !is_push)
                opt.state |= QStyle::State_Sunken;
            if (!(opt.state & QStyle::State_Sunken) && !(opt.features & QStyleOptionButton::Flat))
                opt.state |= QStyle::State_Raised;
            painter.drawControl(QStyle::CE_PushButton, opt);
            text_rect = st->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
        } else {
            const auto indicator = is_radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
            const auto contents = is_radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
            QStyleOptionButton mark = opt;
            mark.rect = st->subElementRect(indicator, &opt, this);
            painter.drawPrimitive(is_radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, mark);
            text_rect = st->subElementRect(contents, &opt, this);
            align = Qt::AlignVCenter | Qt::AlignLeading;
        }
        // visualAlignment flips the alignment for a right-to-left layout, which the "left" style
        // word sets; word wrap and mnemonic underlining apply here.
        if (multi_)
            painter.drawItemText(text_rect, QStyle::visualAlignment(this->layoutDirection(), align) |
                                 Qt::TextWordWrap | Qt::TextShowMnemonic,
                                 this->palette(), this->isEnabled(), this->text(), QPalette::ButtonText);
    }

private:
    bool push_;
    bool multi_;
};

// A three-state box goes unchecked, checked, indeterminate, as a click
// turns it.
class DialogCheckBox : public DialogButtonLook<QCheckBox> {
public:
    using DialogButtonLook<QCheckBox>::DialogButtonLook;

protected:
    // With tri-state on, the cycle is unchecked, checked, indeterminate, which differs from
    // QCheckBox's own order of unchecked, indeterminate, checked.
    void nextCheckState() override
    {
        // A plain box a script made indeterminate: a click checks it, and
        // it is a plain box again.
        if (property("plain_box").toBool()) {
            setProperty("plain_box", false);
            setTristate(false);
            setCheckState(Qt::Checked);
            return;
        }
        // Without tri-state the box just toggles as QCheckBox does.
        if (!isTristate()) {
            QCheckBox::nextCheckState();
            return;
        }
        const Qt::CheckState s = checkState();
        setCheckState(s == Qt::Unchecked ? Qt::Checked : (s == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked));
    }
};

// A combo without "drop": its edit line on top and its list always shown
// under it, over the whole rectangle of the table line; no list drops down.
class DialogSimpleCombo : public QComboBox {
public:
    // Always editable. The list view shares the combo's model, so every item added to the combo
    // also appears in the list.
    explicit DialogSimpleCombo(QWidget* parent) : QComboBox(parent)
    {
        setEditable(true);
        list_ = new QListView(this);
        list_->setObjectName("dlgsimplelist");
        list_->setModel(model());
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_->setFocusPolicy(Qt::NoFocus);
        // A click on a row picks it and emits activated as a pick from a popup would; clicks on no
        // row are ignored.
        connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) {
            if (!i.isValid())
                return;
            setCurrentIndex(i.row());
            emit activated(i.row());
        });
        // Keeps the list's highlighted row in step with the current index; -1, as when the combo
        // is emptied, clears the selection.
        connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
            if (row < 0)
                list_->clearSelection();
            else
                list_->setCurrentIndex(model()->index(row, modelColumn()));
        });
        // The combo lays its edit part out over its whole height at times
        // of its own choosing: it goes back to the top line each time.
        if (QLineEdit* e = lineEdit())
            e->installEventFilter(this);
    }

    // No popup ever opens: the list under the edit line is the only list.
    void showPopup() override {}

protected:
    // The combo handles the edit's events first, then the edit is put back on the top line after
    // any resize or move.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const bool done = QComboBox::eventFilter(o, e);
        if (o == lineEdit() && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
            place();
        return done;
    }
    // A new size or a change of style or font can change the line height, so the edit and list are
    // placed again.
    void resizeEvent(QResizeEvent* e) override
    {
        QComboBox::resizeEvent(e);
        place();
    }
    void changeEvent(QEvent* e) override
    {
        QComboBox::changeEvent(e);
        place();
    }
    // Paints only a sunken line-edit frame over the top line; the edit and the list are child
    // widgets and paint themselves.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = QRect(0, 0, width(), line_height());
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    }

private:
    // As high as the closed box of a drop-down combo.
    int line_height() const { return std::min(height(), QComboBox::sizeHint().height()); }
    // May run before the list exists, since the base class sends events while the constructor is
    // still setting up; the guard covers that.
    void place()
    {
        if (!list_)
            return;
        const int line = line_height();
        // For example, width 200, line height 24 and frame width 2 give the edit (2, 2, 196, 20)
        // and the list (0, 24, 200, height − 24).
        const int fw = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        const QRect edit(fw, fw, std::max(0, width() - 2 * fw), std::max(0, line - 2 * fw));
        if (QLineEdit* e = lineEdit(); e && e->geometry() != edit)
            e->setGeometry(edit);
        list_->setGeometry(0, line, width(), std::max(0, height() - line));
    }

    QListView* list_ = nullptr;
};

// A multi-line edit with "limit": what the user types or pastes stops at
// that many characters, as in a one-line edit; a script's own text is not
// held to it.
class DialogMultiEdit : public QPlainTextEdit {
public:
    DialogMultiEdit(const QString& text, QWidget* parent, int limit) : QPlainTextEdit(text, parent), limit_(limit) {}

protected:
    // A key that would insert text is dropped when there is less room than its text; navigation
    // and deletion keys carry no printable text and always pass.
    void keyPressEvent(QKeyEvent* e) override
    {
        const QString typed = e->text();
        // Return, Enter and Tab count as inserting although they are not printable characters.
        const bool inserts = !typed.isEmpty() && (typed.at(0).isPrint() || e->key() == Qt::Key_Return ||
                                                  e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab);
        // A limit of 0 means none, and a read-only edit is not checked. With limit 10, ten
        // characters and no selection, room is 0 and a typed letter is dropped; with three
        // selected, room is 3 and it replaces them.
        if (limit_ > 0 && inserts && !isReadOnly() && room() < typed.size())
            return;
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        // Without a limit or without text in the data, the base class pastes as usual.
        if (limit_ <= 0 || !source || !source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        // A line break counts as one character, as the user sees it.
        QString text = source->text();
        text.replace("\r\n", "\n");
        // Room can be negative when a script's text is already over the limit; it is clamped to 0,
        // and then nothing is inserted.
        text.truncate(std::max(0, room()));
        if (!text.isEmpty())
            textCursor().insertText(text);
    }

private:
    // Characters that may still be typed in place of the selection.
    int room() const
    {
        // characterCount includes the closing paragraph separator, hence the −1.
        const QTextCursor c = textCursor();
        const int length = document()->characterCount() - 1;
        // The selection is counted as free since typing replaces it: limit 20, text 15, selection
        // 5 gives 20 − (15 − 5) = 10.
        return limit_ - (length - (c.selectionEnd() - c.selectionStart()));
    }

    int limit_;
};

// A picture control: the picture fitted into the control's rectangle with
// its alignment (an icon at the top-left), framed unless "noborder".
class DialogPictureBox : public QWidget {
public:
    // Holds the dialog and the picture id, not the picture, and looks the picture up at each
    // paint, because d->pictures may reallocate as more pictures are pushed.
    DialogPictureBox(ScriptDialog* d, int id, QWidget* parent) : QWidget(parent), d_(d), id_(id) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The dialog may already be freed while the widget still receives a paint.
        if (!dialog_is_live(d_))
            return;
        DialogPicture* p = dialog_picture(d_, id_);
        if (!p)
            return;
        QPainter painter(this);
        if (!p->image.isNull()) {
            QRect box = rect();
            // dialog_load_picture sets index to −1 for a picture file; an icon keeps its own index
            // and is drawn unscaled from the top-left, clipped to the box.
            if (p->index != -1) {
                painter.drawImage(QPoint(0, 0), p->image, QRect(QPoint(0, 0), box.size()));
            } else {
                // A picture file is fitted into the box whatever the size
                // words say: they choose the size of an icon.
                QRect out;
                img_fit_size(p->image.size(), box, out, p->align);
                painter.drawImage(out, p->image);
            }
        }
        // The frame is pulled in one pixel at right and bottom so that drawRect stays inside the
        // widget.
        if (p->border) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    ScriptDialog* d_;
    int id_;
};

// A box's "&" marks its access key, which gives the focus to the next
// control that takes the focus by tab, as a text's does ("&&" shows one
// "&"); the box itself holds no controls to focus.
class DialogGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // A Shortcut event comes when the box's access key is pressed; it is handled here and
    // swallowed, and every other event goes to QGroupBox.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Shortcut)
            return QGroupBox::event(e);
        if (QWidget* next = access_key_next_control(this))
            next->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
};

// A radio list draws a round mark where a check list draws its box.
class RadioListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The check state comes from the same CheckStateRole a check list uses, so only the drawing
    // differs.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // With the check indicator feature cleared, the panel draws no check box of its own.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const int side = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        QStyleOptionButton mark;
        // The mark is side by side pixels, 2 pixels in from the left and centred vertically; the
        // text starts side + 4 pixels past the left edge.
        mark.rect = QRect(opt.rect.x() + 2, opt.rect.y() + (opt.rect.height() - side) / 2, side, side);
        mark.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &mark, painter, w);
        QRect text = opt.rect.adjusted(side + 4, 0, 0, 0);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, opt.text);
    }
};

// ---------------------------------------------------------------------------
// Reading a line.

std::string evaluate(ScriptDialog* d, std::string_view text)
{
    // Text is cut to kLongText; when it holds no '$' or '%' it is returned as it is and nothing is
    // evaluated.
    std::string t(text.substr(0, kLongText));
    if (t.find_first_of("$%") == std::string::npos)
        return t;
    QWidget* w = d->window ? static_cast<QWidget*>(d->window.data()) : nullptr;
    // A failed evaluation yields an empty string, so the caller sees empty text rather than an
    // error.
    if (!ident_eval_text(w, &t, nullptr, nullptr, 0, 1, -1, d->script, d->conn))
        return std::string();
    return t;
}

// Strips leading blanks with text_skip_blanks and trailing spaces, tabs and carriage returns.
std::string trim(std::string_view s)
{
    s = text_skip_blanks(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// The text up to the next comma (the rest after it in `rest`); false when
// there is no comma.
bool cut_comma(std::string_view& rest, std::string_view& piece)
{
    // For example "Ok, 5, 1 2 3 4" gives piece "Ok" and rest "5, 1 2 3 4"; without a comma the
    // whole rest becomes the piece and rest is left empty.
    std::size_t c = rest.find(',');
    if (c == std::string_view::npos) {
        piece = rest;
        rest = {};
        return false;
    }
    piece = rest.substr(0, c);
    rest = text_skip_blanks(rest.substr(c + 1));
    return true;
}

// A control's text: double-quoted and literal, or up to the first comma and
// evaluated. False when nothing follows it.
bool read_text(ScriptDialog* d, std::string_view& rest, std::string& text)
{
    rest = text_skip_blanks(rest);
    // A quoted text is literal and may hold commas: "\"a, b\", 3, ..." gives text "a, b". An
    // unclosed quote falls through to the comma path.
    if (!rest.empty() && rest[0] == '"') {
        std::size_t q = rest.find('"', 1);
        if (q != std::string_view::npos) {
            text.assign(rest.substr(1, q - 1));
            rest = text_skip_blanks(rest.substr(q + 1));
            if (!rest.empty() && rest[0] == ',')
                rest = text_skip_blanks(rest.substr(1));
            // True only when something follows, since every caller still needs at least an id
            // after the text.
            return !rest.empty();
        }
    }
    std::string_view piece;
    bool more = cut_comma(rest, piece);
    text = evaluate(d, trim(piece));
    return more && !rest.empty();
}

// Reads up to four whole numbers (64-bit, so that no product overflows).
int read_numbers(std::string_view text, long long* out, int want)
{
    // Blanks here are spaces only. A number may have a sign; characters after its digits up to the
    // next space are skipped, so "12px" reads 12.
    int n = 0;
    std::size_t i = 0;
    while (n < want) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t start = i;
        if (text[i] == '-' || text[i] == '+')
            ++i;
        std::size_t digits = i;
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits stop adding once the value reaches 10^12, so a long run of digits saturates
            // near there instead of overflowing.
            if (v < 1'000'000'000'000LL)
                v = v * 10 + (text[i] - '0');
            ++i;
        }
        // Reading stops at the first piece without digits: "1 x 3" yields one number, and a lone
        // "-" yields none.
        if (i == digits)
            break;
        out[n++] = text[start] == '-' ? -v : v;
        while (i < text.size() && text[i] != ' ')
            ++i;
    }
    return n;
}

// An x dialog unit is a quarter of the base width and a y unit an eighth of the base height: with
// base 8×16, 100 becomes 200 in both.
long long conv_x(long long v, const DialogBaseUnits& b) { return v * b.width / 4; }
long long conv_y(long long v, const DialogBaseUnits& b) { return v * b.height / 8; }

// The number after a style word (blanks skipped), or the fallback.
bool number_after(std::string_view style, std::string_view word, long long& out)
{
    // Only the first occurrence of the word counts. On false, out is left as the caller set it.
    std::size_t p = style.find(word);
    if (p == std::string_view::npos)
        return false;
    std::string_view rest = style.substr(p + word.size());
    return read_numbers(rest, &out, 1) == 1;
}

// A plain substring test: a style word matches anywhere in the lowercased text, also inside a
// longer word.
bool has(std::string_view style, std::string_view word)
{
    return style.find(word) != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Errors.

struct TableError {
    // keyword and id belong to the line being read; line() resets them and read_id sets the id, so
    // the default message names the line.
    ScriptDialog* d;
    std::string keyword;
    int id = 0;

    // Always returns 0, so callers can write return err_.fail(...) to end the build.
    int fail(int code, std::string_view extra = {})
    {
        std::string msg;
        switch (code) {
        case 1651: msg = script_format("* $dialog: '%s' Geçersiz id '%s'", d->table, extra); break;
        case 1652: msg = script_format("* $dialog: '%s' Benzer id '%d'", d->table, extra); break;
        case 1653: msg = script_format("* $dialog: '%s' Icon Yüklemede Hata '%s'", d->table, extra); break;
        case 1654: msg = script_format("* $dialog: '%s' Geçersiz Ön ek (prefix) '%s'", d->table, extra); break;
        case 1656:
            msg = script_format("* $dialog: '%s' Geçersiz Tablo", d->table) + ", Boyutu Belli değil";
            break;
        default: {
            msg = script_format("* $dialog: '%s' Geçersiz Tablo", d->table);
            // A keyword over 256 characters is cut and marked with "..."; the id is added only
            // once read_id has set a positive one.
            std::string word = keyword.size() > 256 ? keyword.substr(0, 256) + "..." : keyword;
            msg += ", in '" + word + "'";
            if (id > 0)
                msg += " " + std::to_string(id);
            if (!extra.empty())
                msg += ": " + std::string(extra);
            break;
        }
        }
        // The message is cut to kLongText before it is handed to script_error_set.
        script_error_set(msg.substr(0, kLongText));
        return 0;
    }
};

// ---------------------------------------------------------------------------
// Finding the table.

// Whether a header names the table; *local set for "-l".
bool header_matches(std::string_view text, const ScriptDialog* d, ScriptFile* file,
                    std::string_view& after)
{
    // The word "dialog" is matched without regard to case. "-l" with either case of l must be
    // followed by a space, and restricts the header to the dialog's own script.
    text = text_skip_blanks(text);
    if (!text_starts_with_nocase(text, "dialog"))
        return false;
    text = text_skip_blanks(text.substr(6));
    bool local = false;
    if (text.size() >= 3 && text[0] == '-' && (text[1] == 'l' || text[1] == 'L') && text[2] == ' ') {
        local = true;
        text = text_skip_blanks(text.substr(3));
    }
    if (local && file != d->script)
        return false;
    // The names end at the first blank or brace, and after keeps the text from there.
    std::size_t end = text.find_first_of(" {");
    std::string_view names = text.substr(0, end);
    after = end == std::string_view::npos ? std::string_view() : text.substr(end);
    // A comma list; blanks after a comma are skipped.
    std::string list(names);
    std::size_t p = 0;
    while (p <= list.size()) {
        std::size_t c = list.find(',', p);
        std::string one = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
        one = trim(one);
        // Each name matches exactly, folding case, or as a wildcard: in "dialog -l opts,set* {"
        // the name "set*" matches table "settings", with after " {".
        if (!one.empty() && (text_equal_folded(one, d->table) || wild_match_folded(one, d->table, false)))
            return true;
        if (c == std::string::npos)
            break;
        p = c + 1;
        while (p < list.size() && list[p] == ' ')
            ++p;
    }
    return false;
}

// The table's header line, or null.
StringNode* find_table(ScriptDialog* d, bool with_window)
{
    // If the dialog's script has any dialog header, two passes run: the first takes only that
    // script's headers, the second only others'. Otherwise one pass takes all headers in index
    // order.
    EventIndexEntry* head = event_index.head[kEvDialogDef];
    bool own_first = false;
    if (d->script)
        for (EventIndexEntry* e = head; e; e = e->next)
            if (e->script == d->script) {
                own_first = true;
                break;
            }
    for (int pass = 0; pass < 2; ++pass) {
        for (EventIndexEntry* e = head; e; e = e->next) {
            // Disabled entries and entries without a line are skipped.
            if (!e->enabled || !e->line)
                continue;
            if (own_first && (pass == 0) != (e->script == d->script))
                continue;
            std::string_view after;
            if (!header_matches(e->line->text, d, e->script, after))
                continue;
            // Without a window, the first header naming the table is enough: the caller only asks
            // whether a table exists.
            if (!with_window)
                return e->line;
            std::string tail = trim(after);
            // With a window the header must have nothing after the names but "{", since the body
            // is read from the lines that follow it.
            if (tail != "{")
                continue;
            // A dialog with no script takes the one whose table it uses; "-l" checks and picture
            // lookup use it afterwards.
            if (!d->script)
                d->script = e->script;
            return e->line;
        }
        if (!own_first)
            break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Building.

class Builder {
public:
    // One Builder reads one table. base_ is read once here, so every conversion in a build uses
    // the same base units.
    explicit Builder(ScriptDialog* d) : d_(d), err_{d, {}, 0}, base_(dialog_base_units()) {}
    int build(StringNode* header);

private:
    int line(std::string_view keyword, std::string_view rest);
    int title(std::string_view rest);
    int size(std::string_view rest);
    int option(std::string_view rest);
    int control(int kind, std::string_view rest);
    int icon_control(std::string_view rest);
    // The page named by "tab n" among the style words: -1 when none or
    // while the table has no tab yet; 0 after the error for a tab that
    // does not exist.
    int read_tab_page(std::string_view style, int& page);
    // Texts take their access keys once every control is made.
    void text_access_keys();
    int tab(std::string_view rest);
    int menu(std::string_view rest);
    int item(std::string_view rest);
    int read_id(std::string_view& rest, int& id);
    int read_rect(std::string_view& rest, QRect& r);
    int id_in_use(int id) const { return dialog_control(d_, id) || dialog_menu_entry(d_, id); }
    void common(DialogControl& c, QWidget* w, std::string_view style);
    void take_flags(std::string& text, int& flags);

    // have_size_ makes the size line required; menu_count_ counts menu and item lines against
    // kDialogMaxMenus; tab_rect_ is set by the first tab line.
    ScriptDialog* d_;
    TableError err_;
    DialogBaseUnits base_;
    bool have_size_ = false;
    int menu_count_ = 0;
    QRect tab_rect_;
};

int Builder::build(StringNode* header)
{
    // The brace depth starts from the header and is updated by each line before it is read; the
    // loop ends after the line that brings it to 0.
    int depth = script_brace_depth(header->text, 0, 0);
    for (StringNode* n = header->next; n && depth > 0; n = n->next) {
        depth = script_brace_depth(n->text, depth, 0);
        std::string_view text = text_skip_blanks(n->text);
        std::size_t sp = text.find(' ');
        // A line with no blank after its first word, such as a lone brace, is skipped, as is one
        // with nothing after the word.
        if (sp == std::string_view::npos)
            continue;
        std::string_view rest = text_skip_blanks(text.substr(sp));
        if (rest.empty())
            continue;
        // The first failing line ends the build with 0; its error is already set through err_.
        if (!line(text.substr(0, sp), rest))
            return 0;
        // An identifier of the line may have closed the dialog.
        if (!dialog_is_live(d_) || !d_->window || d_->ending)
            return 0;
    }
    // A table that never gave a size line fails here with code 1656.
    if (!have_size_)
        return err_.fail(1656);
    text_access_keys();
    // With tabs, the first page is shown so that controls on other pages are hidden.
    if (!d_->tab_ids.empty())
        dialog_show_page(d_, 0);
    return 1;
}

void Builder::text_access_keys()
{
    // A text's "&" marks its access key, which gives the focus to the next
    // control of the table that takes the focus by tab ("&&" shows one "&").
    std::vector<DialogControl>& cs = d_->controls;
    const std::size_t n = cs.size();
    // Each text searches the controls after it in table order, wrapping to the start, for the
    // first with a widget that takes the focus by tab. Tab entries are passed over since they all
    // share the bar.
    for (std::size_t i = 0; i < n; ++i) {
        auto* label = qobject_cast<QLabel*>(cs[i].widget.data());
        if (cs[i].kind != kDlgText || !label)
            continue;
        for (std::size_t k = 1; k < n; ++k) {
            const DialogControl& next = cs[(i + k) % n];
            if (next.widget && next.kind != kDlgTab && (next.widget->focusPolicy() & Qt::TabFocus)) {
                // QLabel's buddy takes the focus when the label's access key is pressed; a text
                // last in the table wraps to the first focusable control.
                label->setBuddy(next.widget);
                break;
            }
        }
    }
}

int Builder::line(std::string_view keyword, std::string_view rest)
{
    err_.keyword.assign(keyword);
    err_.id = 0;
    // Keywords are matched without regard to case.
    std::string kw = text_lower_copy(keyword);
    static const struct {
        const char* word;
        int kind;
    } kinds[] = {{"text", kDlgText}, {"link", kDlgLink},     {"edit", kDlgEdit},
                 {"button", kDlgButton}, {"check", kDlgCheck}, {"radio", kDlgRadio},
                 {"box", kDlgBox},   {"scroll", kDlgScroll}, {"list", kDlgList},
                 {"combo", kDlgCombo}};
    if (kw == "title")
        return title(rest);
    if (kw == "size")
        return size(rest);
    if (kw == "option")
        return option(rest);
    if (kw == "icon") {
        // A first value that is an integer makes an icon control.
        std::string_view first = rest;
        std::string_view piece;
        // "icon file, index" sets the window's icon, and "icon id, rect, file ..." makes an icon
        // control; the first value tells them apart.
        cut_comma(first, piece);
        std::string v = evaluate(d_, trim(piece));
        if (!text_is_integer(v)) {
            std::string file = v;
            // A quoted file name is kept with its quotes, which dialog_load_picture strips, and it
            // is not evaluated.
            if (!piece.empty() && piece[0] == '"')
                file = trim(piece);
            long long index = 0;
            read_numbers(evaluate(d_, first), &index, 1);
            DialogPicture p;
            p.id = 0;
            // A negative index loads index 0. A window icon that fails to load is ignored and the
            // line still succeeds.
            if (dialog_load_picture(d_, file, index < 0 ? 0 : static_cast<int>(index), p)) {
                d_->pictures.push_back(p);
                d_->window->setWindowIcon(QIcon(QPixmap::fromImage(p.image)));
            }
            return 1;
        }
        return icon_control(rest);
    }
    if (kw == "tab")
        return tab(rest);
    if (kw == "menu")
        return menu(rest);
    if (kw == "item")
        return item(rest);
    for (const auto& k : kinds)
        if (kw == k.word)
            return control(k.kind, rest);
    // Not a kind: the line is still read before the prefix is named.
    std::string text;
    int id = 0;
    QRect r;
    // An unknown keyword still has its text, id and rectangle read, so errors in those are
    // reported before the unknown prefix.
    if (!read_text(d_, rest, text))
        return err_.fail(1655);
    if (!read_id(rest, id) || !read_rect(rest, r))
        return 0;
    return err_.fail(1654, keyword);
}

int Builder::title(std::string_view rest)
{
    std::string text;
    std::string t = trim(rest);
    // A quoted title is literal; anything else is evaluated, and an empty result gives a fixed
    // default title.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        text = t.substr(1, t.size() - 2);
    else
        text = evaluate(d_, t);
    d_->window->setWindowTitle(QString::fromStdString(text.empty() ? "Kest" : text));
    return 1;
}

int Builder::size(std::string_view rest)
{
    // The whole rest is evaluated first and then cut at its first comma, so the four numbers x, y,
    // w and h come before any comma.
    std::string v = evaluate(d_, trim(rest));
    std::string_view text = v;
    std::size_t comma = text.find(',');
    if (comma != std::string_view::npos)
        text = text.substr(0, comma);
    long long n[4];
    if (read_numbers(text, n, 4) < 4)
        return err_.fail(1655, "dört sayı gerekli");
    // In dialog units only w and h are converted, and −1 stays −1: with base 8×16, "-1 -1 200 100"
    // gives w 400 and h 200.
    if (d_->dbu) {
        if (n[2] != -1)
            n[2] = conv_x(n[2], base_);
        if (n[3] != -1)
            n[3] = conv_y(n[3], base_);
    }
    // The range check runs on the converted values.
    for (long long v4 : n)
        if (v4 < -kDialogMaxCoord || v4 > kDialogMaxCoord)
            return err_.fail(1655, "boyut sınırların dışında");
    // −1 is the only negative width or height allowed; x and y may be negative within
    // kDialogMaxCoord.
    if ((n[2] < 0 && n[2] != -1) || (n[3] < 0 && n[3] != -1))
        return err_.fail(1655, "boyut sınırların dışında");
    d_->x = static_cast<int>(n[0]);
    d_->y = static_cast<int>(n[1]);
    d_->w = static_cast<int>(n[2]);
    d_->h = static_cast<int>(n[3]);
    have_size_ = true;
    return 1;
}

int Builder::option(std::string_view rest)
{
    std::string v = text_lower_copy(evaluate(d_, trim(rest)));
    if (has(v, "dbu")) {
        // An option line after the size line converts the width and height already read, capped at
        // kDialogMaxCoord, so the two lines may come in either order.
        if (!d_->dbu && have_size_) {
            if (d_->w != -1)
                d_->w = static_cast<int>(std::min<long long>(conv_x(d_->w, base_), kDialogMaxCoord));
            if (d_->h != -1)
                d_->h = static_cast<int>(std::min<long long>(conv_y(d_->h, base_), kDialogMaxCoord));
        }
        d_->dbu = 1;
    }
    // Checked after "dbu", so a line with both words ends in pixels.
    if (has(v, "pixels"))
        d_->dbu = 0;
    if (has(v, "notheme"))
        d_->no_theme = 1;
    return 1;
}

int Builder::read_id(std::string_view& rest, int& id)
{
    std::string_view piece;
    cut_comma(rest, piece);
    std::string v = trim(evaluate(d_, trim(piece)));
    long long n = 0;
    // Ids run from 1 to kDialogMaxId; the evaluated text is shown in the error.
    if (read_numbers(v, &n, 1) != 1 || n < 1 || n > kDialogMaxId)
        return err_.fail(1651, v);
    id = static_cast<int>(n);
    // Set before the duplicate check, so later messages for the line name the id.
    err_.id = id;
    // Controls and menu entries share one id space.
    if (id_in_use(id))
        return err_.fail(1652, std::to_string(id));
    return 1;
}

int Builder::read_rect(std::string_view& rest, QRect& r)
{
    std::string_view piece;
    cut_comma(rest, piece);
    std::string v = evaluate(d_, trim(piece));
    long long n[4];
    if (read_numbers(v, n, 4) < 4)
        return err_.fail(1655, "dört sayı gerekli");
    // In dialog units all four values are converted: with base 8×16, "10 20 40 12" gives (20, 40,
    // 80, 24).
    if (d_->dbu) {
        n[0] = conv_x(n[0], base_);
        n[1] = conv_y(n[1], base_);
        n[2] = conv_x(n[2], base_);
        n[3] = conv_y(n[3], base_);
    }
    for (long long v4 : n)
        if (v4 < -kDialogMaxCoord || v4 > kDialogMaxCoord)
            return err_.fail(1655, "yer sınırların dışında");
    // A negative width or height becomes 0.
    r = QRect(static_cast<int>(n[0]), static_cast<int>(n[1]), std::max(0, static_cast<int>(n[2])),
              std::max(0, static_cast<int>(n[3])));
    return 1;
}

// The common style words of every kind.
void Builder::common(DialogControl& c, QWidget* w, std::string_view style)
{
    c.widget = w;
    // The object name "dlg<id>" ties the widget to its control id.
    w->setObjectName(QString("dlg%1").arg(c.id));
    if (has(style, "disable"))
        w->setEnabled(false);
    if (has(style, "result"))
        d_->result_id = c.id;
    // A '%' starts a variable name running to the next blank or comma, bound to the control's id.
    // Since style is lowercased the name is lowercase, and a lone '%' binds nothing.
    std::size_t pc = style.find('%');
    if (pc != std::string_view::npos) {
        std::size_t e = style.find_first_of(" ,", pc);
        std::string var(style.substr(pc, e == std::string_view::npos ? std::string_view::npos : e - pc));
        if (var.size() > 1)
            d_->bindings.push_back({var, c.id});
    }
    // shown records the "hide" word; the caller decides actual visibility with the page and, for
    // links, with enabled.
    c.shown = has(style, "hide") ? 0 : 1;
    // "notheme" on the option line: the control is drawn in the plain style.
    if (d_->no_theme)
        theme_unset_window_theme(w);
}

int Builder::read_tab_page(std::string_view style, int& page)
{
    // The number after the first "tab" in the style is a tab's id, and page is its index in
    // tab_ids: with tabs 100 and 200, "tab 200" gives page 1.
    page = -1;
    long long tab_id = 0;
    std::size_t tp = style.find("tab");
    // Before the first tab line, "tab n" is ignored and the control lands on no page, so tab lines
    // must come before the controls that name them.
    if (tp != std::string::npos && read_numbers(style.substr(tp + 3), &tab_id, 1) == 1 && !d_->tab_ids.empty()) {
        auto it = std::find(d_->tab_ids.begin(), d_->tab_ids.end(), static_cast<int>(tab_id));
        if (it == d_->tab_ids.end())
            return err_.fail(1655, "böyle bir sekme yok");
        page = static_cast<int>(it - d_->tab_ids.begin());
    }
    return 1;
}

int Builder::control(int kind, std::string_view rest)
{
    std::string text;
    // List and combo lines have no text and start with the id.
    if (kind != kDlgList && kind != kDlgCombo) {
        if (!read_text(d_, rest, text))
            return err_.fail(1655);
    }
    int id = 0;
    QRect r;
    if (!read_id(rest, id) || !read_rect(rest, r))
        return 0;
    // Lowercasing makes every style word case-insensitive.
    std::string style = text_lower_copy(rest);
    int page = -1;
    if (!read_tab_page(style, page))
        return 0;
    QWidget* parent = d_->window->client();
    const QString qtext = QString::fromStdString(text);
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.tab_page = page;
    QWidget* w = nullptr;
    // "center" wins over "right", and left is the fallback.
    auto align = [&](Qt::Alignment base) {
        if (has(style, "center"))
            return Qt::AlignHCenter | base;
        if (has(style, "right"))
            return Qt::AlignRight | base;
        return Qt::AlignLeft | base;
    };
    switch (kind) {
    case kDlgText: {
        auto* l = new QLabel(qtext, parent);
        l->setAlignment(align(Qt::AlignTop));
        // "nowrap" only counts for left-aligned text; centred or right-aligned text always wraps.
        l->setWordWrap(!has(style, "center") && !has(style, "right") ? !has(style, "nowrap") : true);
        l->setTextFormat(Qt::PlainText);
        // Passing mouse events through lets clicks reach whatever lies under the text.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = l;
        break;
    }
    case kDlgLink: {
        auto* l = new QLabel(qtext, parent);
        l->setAlignment(align(Qt::AlignTop));
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0x9B));
        l->setPalette(pal);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        c.text = text;
        // A hidden or disabled link is one that does not show.
        c.enabled = has(style, "hide") || has(style, "disable") ? 0 : 1;
        w = l;
        break;
    }
    case kDlgEdit: {
        const bool multi = has(style, "multi");
        c.multi_line = multi ? 1 : 0;
        long long limit = 0;
        // A limit outside 0 to 30000 becomes 0, which means none.
        if (number_after(style, "limit", limit) && (limit < 0 || limit > 30000))
            limit = 0;
        if (multi) {
            auto* e = new DialogMultiEdit(qtext, parent, static_cast<int>(limit));
            e->setReadOnly(has(style, "read"));
            e->setLineWrapMode(has(style, "hsbar") || has(style, "autohs") ? QPlainTextEdit::NoWrap
                                                                          : QPlainTextEdit::WidgetWidth);
            e->setVerticalScrollBarPolicy(has(style, "vsbar") ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
            // Tab moves the focus on instead of being typed into the text.
            e->setTabChangesFocus(true);
            e->document()->setModified(false);
            w = e;
        } else {
            auto* e = new QLineEdit(qtext, parent);
            e->setReadOnly(has(style, "read"));
            if (has(style, "pass"))
                e->setEchoMode(QLineEdit::Password);
            if (has(style, "number"))
                e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
            e->setAlignment(align(Qt::AlignVCenter));
            if (limit > 0)
                e->setMaxLength(static_cast<int>(limit));
            e->setModified(false);
            w = e;
        }
        // The property records the "return" word on the widget; a one-line and a multi-line edit
        // both carry it.
        w->setProperty("wants_return", has(style, "return"));
        break;
    }
    case kDlgButton: {
        auto* b = new DialogButtonLook<QPushButton>(qtext, parent, false, has(style, "multi"));
        // Without auto-default, a button that only has the focus does not become the default
        // button.
        b->setAutoDefault(false);
        b->setFlat(has(style, "flat"));
        // Only the first button with "default" becomes the default button.
        if (has(style, "default") && !d_->default_id) {
            d_->default_id = id;
            b->setDefault(true);
        }
        // "ok" wins over "cancel" when a style has both.
        if (has(style, "ok"))
            d_->ok_id = id;
        else if (has(style, "cancel"))
            d_->cancel_id = id;
        w = b;
        break;
    }
    case kDlgCheck: {
        auto* b = new DialogCheckBox(qtext, parent, has(style, "push"), has(style, "multi"));
        b->setTristate(has(style, "3state"));
        // A right-to-left layout puts the mark on the right of the text.
        if (has(style, "left"))
            b->setLayoutDirection(Qt::RightToLeft);
        w = b;
        break;
    }
    case kDlgRadio: {
        auto* b = new DialogButtonLook<QRadioButton>(qtext, parent, has(style, "push"), has(style, "multi"));
        // Exclusivity comes from the QButtonGroup, not from sharing a parent widget.
        b->setAutoExclusive(false);
        if (has(style, "left"))
            b->setLayoutDirection(Qt::RightToLeft);
        // A group runs from a radio with "group" (or the first) to the next.
        if (!d_->radio_group || has(style, "group"))
            d_->radio_group = new QButtonGroup(d_->window);
        d_->radio_group->addButton(b);
        w = b;
        break;
    }
    case kDlgBox: {
        auto* g = new DialogGroupBox(qtext, parent);
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = g;
        break;
    }
    case kDlgScroll: {
        const bool horiz = has(style, "horiz");
        auto* s = new QScrollBar(horiz ? Qt::Horizontal : Qt::Vertical, parent);
        s->setSingleStep(1);
        s->setPageStep(5);
        s->setRange(0, 100);
        // The bar is as thick as the style's scroll bar extent, placed at the bottom of the
        // rectangle unless "top" or at its right unless "left": rect (10, 10, 100, 50) with
        // thickness 16 gives a vertical bar from x 94, 16 wide.
        const int thick = parent->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (horiz) {
            if (!has(style, "top"))
                r.setTop(r.bottom() + 1 - thick);
            r.setHeight(thick);
        } else {
            if (!has(style, "left"))
                r.setLeft(r.right() + 1 - thick);
            r.setWidth(thick);
        }
        std::size_t rp = style.find("range");
        if (rp != std::string::npos) {
            long long n[2] = {0, 0};
            int got = read_numbers(std::string_view(style).substr(rp + 5), n, 2);
            // "range 5 50" gives 5 to 50 and "range 50" gives 0 to 50; values are clamped into int
            // range.
            long long lo = got == 2 ? n[0] : 0, hi = got == 2 ? n[1] : (got == 1 ? n[0] : 0);
            lo = std::clamp<long long>(lo, -1'000'000'000LL, 1'000'000'000LL);
            hi = std::clamp<long long>(hi, -1'000'000'000LL, 1'000'000'000LL);
            // A range of 0 to 0 keeps the default range of 0 to 100.
            if (lo || hi)
                s->setRange(static_cast<int>(lo), static_cast<int>(hi));
        }
        w = s;
        break;
    }
    case kDlgList: {
        auto* l = new QListWidget(parent);
        if (has(style, "check"))
            c.list_kind = 1;
        else if (has(style, "radio"))
            c.list_kind = 2;
        // A radio list always selects a single row; "extsel" wins over "multsel".
        if (c.list_kind != 2 && has(style, "extsel"))
            l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        else if (c.list_kind != 2 && has(style, "multsel"))
            l->setSelectionMode(QAbstractItemView::MultiSelection);
        else
            l->setSelectionMode(QAbstractItemView::SingleSelection);
        if (has(style, "sort"))
            l->setProperty("sorted", true);
        l->setVerticalScrollBarPolicy(has(style, "vsbar") ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        // A horizontal bar appears only with "hsbar".
        l->setHorizontalScrollBarPolicy(has(style, "hsbar") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        l->setProperty("list_kind", c.list_kind);
        if (c.list_kind == 2)
            l->setItemDelegate(new RadioListDelegate(l));
        w = l;
        break;
    }
    case kDlgCombo: {
        const bool drop = has(style, "drop");
        // Without "drop" a simple combo, which has an edit part too.
        auto* cb = drop ? new QComboBox(parent) : new DialogSimpleCombo(parent);
        // A "drop" combo is editable only with "edit"; a simple combo always is.
        cb->setEditable(!drop || has(style, "edit"));
        cb->setInsertPolicy(QComboBox::NoInsert);
        // The edit part keeps what is typed: no item is filled in after the
        // typed letters, and Return goes on to the dialog's default button.
        if (cb->isEditable())
            cb->setCompleter(nullptr);
        if (has(style, "sort"))
            cb->setProperty("sorted", true);
        long long limit = 0;
        if (number_after(style, "limit", limit) && (limit < 0 || limit > 30000))
            limit = 0;
        // The limit applies only to an editable combo, which has a line edit.
        if (limit > 0 && cb->lineEdit())
            cb->lineEdit()->setMaxLength(static_cast<int>(limit));
        w = cb;
        break;
    }
    default:
        return err_.fail(1655);
    }
    // A drop-down combo's rectangle holds its dropped list too: the closed
    // box is as high as one line.
    if (kind == kDlgCombo && has(style, "drop"))
        r.setHeight(std::min(r.height(), w->sizeHint().height()));
    w->setGeometry(r);
    // Boxes, texts, links and scroll bars keep their own focus policies; other controls take the
    // focus by click and by tab.
    if (kind != kDlgBox && kind != kDlgText && kind != kDlgLink && kind != kDlgScroll)
        w->setFocusPolicy(Qt::StrongFocus);
    // Any control with "group" ends the radios' group before it.
    if (has(style, "group") && kind != kDlgRadio)
        d_->radio_group = nullptr;
    common(c, w, style);
    // common disabled the widget for "disable", but for a link that word only hides it, recorded
    // in c.enabled.
    if (kind == kDlgLink && has(style, "disable"))
        w->setEnabled(true);
    // A box is lowered so that it stays behind the controls drawn inside it.
    if (kind == kDlgBox)
        w->lower();
    const bool visible = c.shown && (kind != kDlgLink || c.enabled) && dialog_control_on_page(d_, c);
    w->setVisible(visible);
    // The window is wired to the copy stored in the vector, which dialog_control later returns.
    d_->controls.push_back(c);
    d_->window->wire(d_->controls.back());
    return 1;
}

int Builder::icon_control(std::string_view rest)
{
    int id = 0;
    QRect r;
    // The line reads "icon id, rect, file, ...", with the id and rectangle before the file.
    if (!read_id(rest, id) || !read_rect(rest, r))
        return 0;
    std::string_view file_piece;
    cut_comma(rest, file_piece);
    std::string file = evaluate(d_, trim(file_piece));
    std::string after = evaluate(d_, rest);
    std::string style = text_lower_copy(after);
    int page = -1;
    if (!read_tab_page(style, page))
        return 0;
    long long index = 0;
    // The index is the first number of the evaluated rest, if it has one.
    read_numbers(after, &index, 1);
    DialogPicture p;
    p.id = id;
    p.border = has(style, "noborder") ? 0 : 1;
    static const struct {
        const char* word;
        int bit;
    } sizes[] = {{"small", 1}, {"large", 2}, {"actual", 4}}, aligns[] = {{"left", 1}, {"right", 2}, {"top", 4}, {"bottom", 8}};
    // When several size words appear, the one furthest along the style wins.
    std::size_t last = std::string::npos;
    for (const auto& s : sizes) {
        std::size_t at = style.find(s.word);
        if (at != std::string::npos && (last == std::string::npos || at > last)) {
            last = at;
            p.size_flags = s.bit;
        }
    }
    // Alignment words are combined as bits, so "right bottom" gives 2 | 8.
    for (const auto& a : aligns)
        if (has(style, a.word))
            p.align |= a.bit;
    if (has(style, "disable"))
        p.enabled = 0;
    // The size words choose the size an icon is loaded at.
    if (!file.empty()) {
        if (!dialog_load_picture(d_, file, index < 0 ? 0 : static_cast<int>(index), p))
            return err_.fail(1653, file);
    }
    DialogControl c;
    c.id = id;
    c.kind = kDlgIcon;
    c.tab_page = page;
    auto* l = new DialogPictureBox(d_, id, d_->window->client());
    l->setGeometry(r);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    c.widget = l;
    l->setObjectName(QString("dlg%1").arg(id));
    // As with links, enabled decides whether the picture shows at all.
    c.enabled = has(style, "hide") || has(style, "disable") ? 0 : 1;
    d_->pictures.push_back(p);
    d_->controls.push_back(c);
    d_->window->wire(d_->controls.back());
    l->setVisible(c.enabled != 0 && dialog_control_on_page(d_, c));
    return 1;
}

int Builder::tab(std::string_view rest)
{
    std::string text;
    if (!read_text(d_, rest, text))
        return err_.fail(1655);
    int id = 0;
    if (!read_id(rest, id))
        return 0;
    // The count is checked after the id is read, so a duplicate id fails first.
    if (static_cast<int>(d_->tab_ids.size()) >= kDialogMaxTabs)
        return err_.fail(1655, "çok fazla sekme");
    QWidget* parent = d_->window->client();
    // Only the first tab line reads a rectangle; it places the one tab bar and page frame that
    // later tabs share.
    if (d_->tab_ids.empty()) {
        QRect r;
        if (!read_rect(rest, r))
            return 0;
        // The rectangle is moved down 5 pixels and kept at least 10 wide and 25 high.
        tab_rect_ = QRect(r.x(), r.y() + 5, std::max(10, r.width()), std::max(25, r.height()));
        auto* bar = new QTabBar(parent);
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        // The bar is one row high, 24 pixels when it gives no size hint; the frame fills the rest
        // less 9 pixels: rect (5, 5, 200, 150) with row 24 gives a bar at (5, 10) and a frame at
        // (5, 34, 200, 117).
        const int row = bar->sizeHint().height() > 0 ? bar->sizeHint().height() : 24;
        bar->setGeometry(tab_rect_.x(), tab_rect_.y(), tab_rect_.width(), row);
        bar->setObjectName("dlgtabs");
        d_->tabs = bar;
        auto* area = new QFrame(parent);
        area->setFrameStyle(QFrame::Box | QFrame::Plain);
        area->setGeometry(tab_rect_.x(), tab_rect_.y() + row, tab_rect_.width(),
                          std::max(0, tab_rect_.height() - row - 9));
        area->setAttribute(Qt::WA_TransparentForMouseEvents);
        area->lower();
        d_->page_area = area;
    }
    // Adding the first tab makes it current and the bar signals the change; the counter is raised
    // around it.
    d_->suppressed++;
    d_->tabs->addTab(QString::fromStdString(text));
    d_->suppressed--;
    DialogControl c;
    c.id = id;
    c.kind = kDlgTab;
    // page is the tab's index, the same number read_tab_page gives controls naming its id.
    c.page = static_cast<int>(d_->tab_ids.size());
    c.text = text;
    c.widget = d_->tabs;
    d_->tab_ids.push_back(id);
    d_->controls.push_back(c);
    d_->window->wire(d_->controls.back());
    return 1;
}

// A "$style(n)" prefix: the menu flags (1 checked, 2 greyed) and the text
// without it.
void Builder::take_flags(std::string& text, int& flags)
{
    flags = 0;
    // "$style(3)Open" gives flags 3 and text "Open"; only the low two bits are kept.
    if (text_starts_with_nocase(text, "$style(")) {
        std::size_t close = text.find(')');
        long long n = 0;
        read_numbers(std::string_view(text).substr(7), &n, 1);
        flags = static_cast<int>(n & 3);
        // Without a closing parenthesis the text becomes empty.
        text = close == std::string::npos ? std::string() : std::string(text_skip_blanks(std::string_view(text).substr(close + 1)));
    }
}

int Builder::menu(std::string_view rest)
{
    // Menus and items are counted together against kDialogMaxMenus.
    if (++menu_count_ > kDialogMaxMenus)
        return err_.fail(1655, "çok fazla menü");
    std::string text;
    bool more = read_text(d_, rest, text);
    int id = 0;
    long long parent_id = 0;
    bool has_parent = false;
    if (more) {
        std::string_view piece;
        std::string_view copy = rest;
        cut_comma(copy, piece);
        // An empty id piece is allowed and leaves the menu with id 0, so no item or menu can name
        // it as its parent.
        if (!trim(piece).empty() && !read_id(rest, id))
            return 0;
        if (trim(piece).empty())
            rest = copy;
        std::string v = evaluate(d_, trim(rest));
        has_parent = read_numbers(v, &parent_id, 1) == 1;
    }
    int flags = 0;
    take_flags(text, flags);
    QMenu* parent_popup = nullptr;
    int depth = 1;
    // A parent must be a menu already made, since only menus have a popup, and nesting stops at
    // kDialogMaxMenuDepth.
    if (has_parent) {
        DialogMenuEntry* p = dialog_menu_entry(d_, static_cast<int>(parent_id));
        if (!p || !p->popup)
            return err_.fail(1655, "böyle bir menü yok");
        parent_popup = p->popup;
        depth = p->depth + 1;
        if (depth > kDialogMaxMenuDepth)
            return err_.fail(1655, "menüler çok derin iç içe");
    }
    QMenuBar* bar = d_->window->menu_bar();
    auto* popup = new QMenu(QString::fromStdString(text), d_->window);
    // A menu without a parent goes onto the window's menu bar.
    QAction* a = parent_popup ? parent_popup->addMenu(popup) : bar->addMenu(popup);
    dialog_menu_check(a, flags & 1);
    a->setEnabled(!(flags & 2));
    d_->menus.push_back({id, a, popup, parent_popup, depth});
    // Item lines without a menu id go into the menu made last.
    d_->current_menu = popup;
    return 1;
}

int Builder::item(std::string_view rest)
{
    if (++menu_count_ > kDialogMaxMenus)
        return err_.fail(1655, "çok fazla menü");
    std::string text;
    if (!read_text(d_, rest, text))
        return err_.fail(1655, "id yok");
    int id = 0;
    if (!read_id(rest, id))
        return 0;
    std::string tail = text_lower_copy(evaluate(d_, trim(rest)));
    long long menu_id = 0;
    QMenu* popup = d_->current_menu;
    // A number after the id picks the menu by its id; otherwise the current menu is used.
    if (read_numbers(tail, &menu_id, 1) == 1) {
        DialogMenuEntry* p = dialog_menu_entry(d_, static_cast<int>(menu_id));
        if (!p || !p->popup)
            return err_.fail(1655, "böyle bir menü yok");
        popup = p->popup;
    }
    if (!popup)
        return err_.fail(1655, "menü yok");
    int flags = 0;
    take_flags(text, flags);
    QAction* a;
    // The text "break", in any case, makes a separator; empty text becomes one blank.
    if (text_equal_nocase(text, "break"))
        a = popup->addSeparator();
    else
        a = popup->addAction(QString::fromStdString(text.empty() ? " " : text));
    dialog_menu_check(a, flags & 1);
    a->setEnabled(!(flags & 2));
    if (has(tail, "ok"))
        d_->ok_id = id;
    else if (has(tail, "cancel"))
        d_->cancel_id = id;
    // Items store depth 0 and no popup, so an item cannot be named as a parent menu.
    d_->menus.push_back({id, a, nullptr, popup, 0});
    dialog_menu_wire(d_, a, id);
    return 1;
}

}  // namespace

void dialog_menu_check(QAction* a, bool on)
{
    // Only a checked entry is checkable, so clearing the check also makes the entry plain.
    a->setCheckable(on);
    a->setChecked(on);
}

void dialog_menu_wire(ScriptDialog* d, QAction* a, int id)
{
    // The window is the context object, so the connection goes when the window is destroyed; the
    // lambda still checks that d is registered before sending the event.
    QObject::connect(a, &QAction::triggered, d->window, [d, a, id]() {
        // The menu turned the check of a checked item off before telling:
        // the check is the script's to change.
        if (a->isCheckable())
            a->setChecked(true);
        if (dialog_is_live(d))
            dialog_event(d, "menu", id);
    });
}

int dialog_load_picture(ScriptDialog* d, const std::string& file_in, int index, DialogPicture& out)
{
    // Surrounding quotes are stripped; an empty name loads nothing and returns 0.
    std::string file = trim(file_in);
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    if (file.empty())
        return 0;
    std::vector<std::string> tries;
    // The script may have been unloaded since the dialog opened.
    bool script_loaded = false;
    // d->script is used only while it is still in remote_list.
    for (ScriptFile* f = remote_list; f && d->script; f = f->next)
        script_loaded |= f == d->script;
    if (script_loaded) {
        QFileInfo info(QString::fromStdString(d->script->path));
        // The first try is the file's bare name in the directory of the dialog's script, dropping
        // any directory the name carried.
        tries.push_back(info.absolutePath().toStdString() + "/" + QFileInfo(QString::fromStdString(file)).fileName().toStdString());
    }
    std::string resolved;
    if (file_resolve_file_path(file, resolved))
        tries.push_back(resolved);
    for (const std::string& path : tries) {
        QImage img;
        int idx = index;
        if (img_is_picture_file(path)) {
            // A picture file is loaded with the window colour passed in, and its index is set to
            // −1, which the picture control later reads as "not an icon".
            img_load_file(path, img, img_colour(QApplication::palette().color(QPalette::Window).rgb()), 0);
            idx = -1;
        } else if (QFileInfo::exists(QString::fromStdString(path)) && !file_is_device(path)) {
            // A named pipe or a device would hold the program in its open
            // or its reads.
            img = picture_load_icon(path, idx, img_icon_size(out.size_flags));
        }
        // The first path that gives an image wins; out is changed only on success.
        if (img.isNull())
            continue;
        out.image = img;
        out.file = path;
        out.index = idx;
        return 1;
    }
    return 0;
}

int ParseDialogTable(ScriptDialog* d)
{
    // Nothing is read without a live connection.
    if (!d->conn || !conn_is_live(d->conn))
        return 0;
    const bool with_window = d->window != nullptr;
    StringNode* header = find_table(d, with_window);
    if (!header)
        return 0;
    // A dialog without a window only asks whether its table exists.
    if (!with_window)
        return 1;
    // Raised for the whole build; build may free the dialog, so they are lowered only while it is
    // still registered.
    d->suppressed++;
    d->building = 1;
    Builder b(d);
    int ok = b.build(header);
    if (dialog_is_live(d)) {
        d->suppressed--;
        d->building = 0;
    }
    return ok;
}
