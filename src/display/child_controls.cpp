// The child controls of a window: the text area with its scroll bar, the
// editboxes and the list box, and making the text area and the list box.
#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/mouse_clicks.h"
#include "display/text_area.h"
#include "display/window_queries.h"

#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/colors.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

Signal<void(ListBox*, WindowRecord*)> listbox_made;
Signal<void(QWidget*, int, int)> editbox_kind_wanted;

namespace {

int key_to_vk(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

// Sets a control's object name (its class) and control id.
void tag_control(QWidget* control, const char* class_name, int id)
{
    control->setObjectName(QLatin1String(class_name));
    dlg_set_item_id(control, id);
}

}  // namespace

void win_set_sunken(QFrame* frame, int sunken)
{
    if (sunken)
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        frame->setFrameStyle(QFrame::NoFrame);
}

// ---- Widgets ----

TextArea::TextArea(QWidget* parent) : QFrame(parent)
{
    tag_control(this, "Static", kCtlTextArea);
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a button reach the mouse hook too (the hotlink hover).
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

WindowRecord* TextArea::record() const
{
    return win_record_of(win_owner_hwnd(const_cast<TextArea*>(this)));
}

namespace {

// Milliseconds on a clock that only goes forward.
long long paint_clock_ms()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}  // namespace

void TextArea::updateSoon()
{
    if (update_waiting_ || update_asked_)
        return;
    const long long since = paint_clock_ms() - last_paint_ms_;
    if (since >= kPaintGapMs || since < 0) {
        update_asked_ = true;
        update();
        return;
    }
    update_waiting_ = true;
    QTimer::singleShot(static_cast<int>(kPaintGapMs - since), this, [this] {
        update_waiting_ = false;
        update();
    });
}

void TextArea::paintEvent(QPaintEvent* event)
{
    last_paint_ms_ = paint_clock_ms();
    update_asked_ = false;
    {
        QPainter painter(this);
        paintLines(painter, record());
    }
    QFrame::paintEvent(event);
}

void TextArea::paintLines(QPainter& painter, WindowRecord* rec)
{
    painter.fillRect(rect(), colour_window_background(rec));
    if (rec)
        text_area_paint_window(this, painter, rec);
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    WindowRecord* rec = record();
    if (rec && input_text_area_key(this, event, rec))
        return;
    int key = event->key();
    if (rec && key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt) {
        int vk = key_to_vk(key);
        bool plain_f = vk == 'F' && !(event->modifiers() & Qt::ControlModifier);
        if (vk && !plain_f)
            win_post(rec->hwnd.get(), WM_APP_WINDOW_KEY,
                     static_cast<uintptr_t>(vk | key_modifier_bits(event->modifiers())), 0);
    }
    QFrame::keyPressEvent(event);
}

void TextArea::wheelEvent(QWheelEvent* event)
{
    WindowRecord* rec = record();
    if (!rec) {
        QFrame::wheelEvent(event);
        return;
    }
    int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches) * 3; ++i)
        win_on_vscroll(rec, notches > 0 ? kScrollLineUp : kScrollLineDown, 0, 0);
    event->accept();
}

void TextArea::mousePressEvent(QMouseEvent* event)
{
    WindowRecord* rec = record();
    if (rec && clicks_text_area_mouse(this, event, rec))
        return;
    QFrame::mousePressEvent(event);
}

void TextArea::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<TextArea> self(this);
    WindowRecord* rec = record();
    if (!(rec && clicks_text_area_mouse(this, event, rec)))
        QFrame::mouseReleaseEvent(event);
    // A click in the text (a marking, a word, a menu) leaves typing in the
    // window's input box: the focus goes back to the box used last.
    if (!self)
        return;
    rec = record();
    if (!rec || !hasFocus())
        return;
    QWidget* box = rec->editbox2.get() && rec->last_focus.get() == static_cast<QWidget*>(rec->editbox2.get())
                       ? static_cast<QWidget*>(rec->editbox2.get())
                       : static_cast<QWidget*>(rec->editbox.get());
    if (box && box->isVisible())
        box->setFocus(Qt::MouseFocusReason);
}

void TextArea::mouseMoveEvent(QMouseEvent* event)
{
    WindowRecord* rec = record();
    if (rec && clicks_text_area_mouse(this, event, rec))
        return;
    QFrame::mouseMoveEvent(event);
}

void TextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    WindowRecord* rec = record();
    if (rec && clicks_text_area_mouse(this, event, rec))
        return;
    QFrame::mouseDoubleClickEvent(event);
}

void TextArea::leaveEvent(QEvent* event)
{
    if (WindowRecord* rec = record())
        clicks_text_area_leave(this, rec);
    QFrame::leaveEvent(event);
}

// ---- Input boxes ----

EditInput* edit_input(QWidget* box)
{
    if (auto* line = qobject_cast<EditLine*>(box))
        return line;
    if (auto* multi = qobject_cast<EditBox*>(box))
        return multi;
    return nullptr;
}

const EditInput* edit_input(const QWidget* box)
{
    return edit_input(const_cast<QWidget*>(box));
}

WindowRecord* editbox_record(const QWidget* box)
{
    if (!edit_input(box))
        return nullptr;
    return win_record_of(win_owner_hwnd(const_cast<QWidget*>(box)));
}

namespace {

// The keys an input box of either kind acts on before the control's own
// handling. 1 when the key was used.
int input_box_key(QWidget* box, const EditInput* input, QKeyEvent* event)
{
    WindowRecord* rec = editbox_record(box);
    if (!rec)
        return 0;
    if (input_editbox_key(box, event, rec)) {
        event->accept();
        return 1;
    }
    int key = event->key();
    Qt::KeyboardModifiers mods = event->modifiers();
    int bits = key_modifier_bits(mods);
    QWidget* hwnd = rec->hwnd.get();
    intptr_t second = input->second;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if ((mods & Qt::AltModifier) && rec->editbox_mode != 0) {
            edit_insert_text(box, QStringLiteral("\n"));
            return 1;
        }
        editbox_submit(rec, box, 5, (mods & Qt::ControlModifier) ? 3 : 1);
        event->accept();
        return 1;
    }
    // The history takes Up and Down in a box that shows one line (a
    // single-line box, or a growing one that holds one line), and with
    // Ctrl in any box; otherwise they move the caret between lines.
    const bool one_line = rec->editbox_mode == 0 || (rec->editbox_mode == 2 && edit_line_count(box) <= 1);
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(mods & Qt::ShiftModifier) &&
        (one_line || (mods & Qt::ControlModifier))) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(key_to_vk(key) | bits), second);
        return 1;
    }
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && !(mods & Qt::ShiftModifier)) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(key_to_vk(key) | bits), second);
        return 1;
    }
    if ((key == Qt::Key_Home || key == Qt::Key_End) && (mods & Qt::ControlModifier) &&
        !(mods & Qt::ShiftModifier) && (rec->editbox_mode == 0 || edit_get_length(box) == 0)) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(key_to_vk(key) | bits), second);
        return 1;
    }
    if (key == Qt::Key_Escape) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(27 | bits), second);
        return 1;
    }
    if (key == Qt::Key_Tab && !(mods & Qt::ControlModifier)) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(9 | bits), second);
        return 1;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>(key_to_vk(key) | bits), second);
        return 1;
    }
    if (key == Qt::Key_F && (mods & Qt::ControlModifier)) {
        win_post(hwnd, WM_APP_WINDOW_KEY, static_cast<uintptr_t>('F' | bits), second);
        return 1;
    }
    return 0;
}

// The box's text changed by typing or a paste.
void input_box_changed(QWidget* box)
{
    // A box that gave way to one of the other kind meanwhile: the change is
    // that one's.
    box = edit_live(box);
    const EditInput* input = edit_input(box);
    WindowRecord* rec = editbox_record(box);
    if (!rec || !input || input->pasting)
        return;
    editbox_on_changed(box, rec);
}

// Text that came in by a paste or a drop, at the caret (over the selection).
// Several lines in a one-line box are run line by line once the paste is
// in, not from inside the insertion.
void input_box_paste(QWidget* box, const QString& text)
{
    EditInput* input = edit_input(box);
    if (!input || text.isEmpty())
        return;
    QPointer<QWidget> self(box);
    input->pasting = 1;
    edit_insert_text(box, text);
    if (!self)
        return;
    input->pasting = 0;
    // A growing box may have given way to a multi-line one for the text.
    box = edit_live(box);
    self = box;
    if (edit_text_lines(box) > 1)
        QMetaObject::invokeMethod(
            box, [self] { if (self) input_box_changed(self); }, Qt::QueuedConnection);
    else
        input_box_changed(box);
}

// A key sent to a box that gave way to one of the other kind (sent before
// the change, or to the box a caller still holds) goes to the box that took
// its place. 1 when it went there.
int forward_key(QWidget* box, QKeyEvent* event)
{
    const EditInput* input = edit_input(box);
    if (!input || !input->successor)
        return 0;
    QCoreApplication::sendEvent(edit_live(box), event);
    return 1;
}

void focus_came(QWidget* box)
{
    if (WindowRecord* rec = editbox_record(box))
        rec->last_focus = box;
}

void paint_top_line(QWidget* box, const QColor& colour)
{
    if (!colour.isValid())
        return;
    QPainter painter(box);
    painter.setPen(colour);
    painter.drawLine(0, 0, box->width() - 1, 0);
}

}  // namespace

void editbox_set_top_line(QWidget* box, const QColor& colour)
{
    if (auto* multi = qobject_cast<EditBox*>(box)) {
        multi->setTopLine(colour);
    } else if (auto* line = qobject_cast<EditLine*>(box)) {
        line->top_line = colour;
        line->placeText();
        line->update();
    }
}

void editbox_set_sunken(QWidget* box, int sunken)
{
    if (auto* multi = qobject_cast<EditBox*>(box))
        win_set_sunken(multi, sunken);
    else if (auto* line = qobject_cast<EditLine*>(box))
        line->setSunken(sunken);
}

QWidget* editbox_create(QWidget* parent, int second, int mode, int rows)
{
    if (mode == 0 || (mode == 2 && !rows))
        return new EditLine(parent, second);
    auto* box = new EditBox(parent, second);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return box;
}

// ---- The multi-line box ----

EditBox::EditBox(QWidget* parent, int second_box) : QPlainTextEdit(parent)
{
    second = second_box ? 1 : 0;
    tag_control(this, "Edit", second ? kCtlEditBox2 : kCtlEditBox);
    setTabChangesFocus(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { input_box_changed(this); });
}

void EditBox::setTopLine(const QColor& colour)
{
    top_line = colour;
    setViewportMargins(0, colour.isValid() ? 1 : 0, 0, 0);
    update();
}

bool EditBox::event(QEvent* event)
{
    const bool done = QPlainTextEdit::event(event);
    // The box's own paint (its frame); the text is painted on the viewport.
    if (event->type() == QEvent::Paint)
        paint_top_line(this, top_line);
    return done;
}

WindowRecord* EditBox::record() const
{
    return editbox_record(this);
}

void EditBox::textWasSet()
{
    // A growing box follows its new line count (emptied after a submission
    // it shrinks back at once).
    WindowRecord* rec = record();
    if (!rec || rec->editbox_mode != 2 || !rec->hwnd.get())
        return;
    win_post(rec->hwnd.get(), WM_APP_DEFERRED_LAYOUT, 0, kLayoutEditboxCheck);
    // Emptied by the program (its undo history goes with the text), it
    // becomes a single-line box again once the caller is done with it. A
    // box the user emptied stays: Ctrl+Z may still bring its text back.
    if (document()->isEmpty() && !successor) {
        QPointer<EditBox> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self || self->successor || !self->document()->isEmpty() ||
                    self->document()->isUndoAvailable() || self->document()->isRedoAvailable())
                    return;
                WindowRecord* now = self->record();
                if (now && now->editbox_mode == 2)
                    editbox_kind_wanted.fire(self, 0, 1);
            },
            Qt::QueuedConnection);
    }
}

void EditBox::keyPressEvent(QKeyEvent* event)
{
    if (forward_key(this, event))
        return;
    if (input_box_key(this, this, event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void EditBox::focusInEvent(QFocusEvent* event)
{
    focus_came(this);
    QPlainTextEdit::focusInEvent(event);
}

bool EditBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText() && !source->text().isEmpty();
}

void EditBox::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    // The text is read once and kept: the clipboard's data is not read again
    // while the box changes. An empty clipboard, or data that holds no text,
    // inserts nothing.
    input_box_paste(this, source->hasText() ? source->text() : QString());
}

// ---- The single-line box ----

EditLine::EditLine(QWidget* parent, int second_box) : QLineEdit(parent)
{
    second = second_box ? 1 : 0;
    tag_control(this, "Edit", second ? kCtlEditBox2 : kCtlEditBox);
    setFrame(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edit_limit_text(this, 0);
    placeText();
    connect(this, &QLineEdit::textChanged, this, [this] {
        QPointer<EditLine> self(this);
        input_box_changed(this);
        if (self)
            checkRows(1);
    });
}

WindowRecord* EditLine::record() const
{
    return editbox_record(this);
}

namespace {

int sunken_width(const QWidget* box)
{
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.frameShape = QFrame::StyledPanel;
    opt.state |= QStyle::State_Sunken;
    return box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
}

}  // namespace

void EditLine::placeText()
{
    // The multi-line box has its text 2 pixels in from its viewport (the
    // document's margin), the viewport below the top line and inside the
    // frame; a line edit adds 2 pixels across and 1 down itself.
    const int frame = sunken_ ? sunken_width(this) : 0;
    const int top = top_line.isValid() ? 1 : 0;
    setTextMargins(frame, frame + top + 1, frame, frame);
}

void EditLine::setSunken(int sunken)
{
    sunken_ = sunken ? 1 : 0;
    placeText();
    update();
    checkRows(0);
}

void EditLine::textWasSet()
{
    checkRows(1);
}

bool EditLine::needsRows() const
{
    const QString line = text();
    if (line.isEmpty())
        return false;
    // A line break, a tab, a control code or a separator: a line edit shows
    // these as blanks where the multi-line box breaks the line or shows them
    // its own way.
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029 || u == 0xFFFC)
            return true;
    }
    // The room a line has in the multi-line box (inside its frame and the
    // document's margins) is the room this box gives it too; the line edit
    // scrolls once the text and the caret no longer fit, the multi-line box
    // wraps once the text does not. A few pixels to spare make the change
    // come before either, never after.
    constexpr int kSpare = 4;
    const QMargins margins = textMargins();
    const int room = contentsRect().width() - margins.left() - margins.right() - 4;
    QTextLayout layout(line, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    if (row.isValid())
        row.setLineWidth(INT_MAX / 256);
    layout.endLayout();
    const qreal width = row.isValid() ? row.naturalTextWidth() : 0;
    return width + kSpare > room;
}

void EditLine::checkRows(int edited)
{
    if (successor)
        return;
    WindowRecord* rec = record();
    if (!rec || rec->editbox_mode != 2 || text().isEmpty())
        return;
    // A box not on screen has no width of its own yet: its line breaks
    // count, its width once it shows.
    if (!isVisible() && !text().contains(QLatin1Char('\n')))
        return;
    if (needsRows())
        editbox_kind_wanted.fire(this, 1, edited);
}

void EditLine::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    checkRows(0);
}

void EditLine::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    checkRows(0);
}

void EditLine::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        checkRows(0);
}

void EditLine::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (sunken_) {
        QPainter painter(this);
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.frameShape = QFrame::StyledPanel;
        opt.state |= QStyle::State_Sunken;
        opt.lineWidth = sunken_width(this);
        opt.midLineWidth = 0;
        style()->drawControl(QStyle::CE_ShapedFrame, &opt, &painter, this);
    }
    paint_top_line(this, top_line);
}

void EditLine::keyPressEvent(QKeyEvent* event)
{
    if (forward_key(this, event))
        return;
    if (input_box_key(this, this, event))
        return;
    const bool paste = event->matches(QKeySequence::Paste) ||
                       (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier)) ||
                       (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier));
    if (paste) {
        event->accept();
        if (QClipboard* clip = QGuiApplication::clipboard())
            pasteText(clip->text());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditLine::focusInEvent(QFocusEvent* event)
{
    focus_came(this);
    QLineEdit::focusInEvent(event);
}

void EditLine::mouseReleaseEvent(QMouseEvent* event)
{
    QClipboard* clip = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clip && clip->supportsSelection() && !isReadOnly()) {
        // The selection's text, at the caret the press put under the pointer.
        deselect();
        pasteText(clip->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void EditLine::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste is the action connected to the line edit's paste
    // (by name in this Qt, by member in others): it pastes our way instead.
    for (QAction* action : menu->actions()) {
        const bool pastes = disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
                            disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
        if (!pastes)
            continue;
        QPointer<EditLine> self(this);
        connect(action, &QAction::triggered, this, [self] {
            if (QClipboard* clip = QGuiApplication::clipboard(); self && clip)
                self->pasteText(clip->text());
        });
    }
    menu->popup(event->globalPos());
}

void EditLine::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // A move within the box is the line edit's own; text from elsewhere
    // takes the paste's way.
    if (event->source() == this) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString text = data && data->hasText() ? data->text() : QString();
    QDragLeaveEvent leave;
    QLineEdit::dragLeaveEvent(&leave);  // the drop caret goes
    if (text.isEmpty() || isReadOnly()) {
        event->ignore();
        return;
    }
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    event->acceptProposedAction();
    pasteText(text);
}

bool EditLine::focusNextPrevChild(bool)
{
    return false;
}

void EditLine::pasteText(const QString& text)
{
    if (!isReadOnly())
        input_box_paste(this, text);
}

ListBox::ListBox(QWidget* parent) : QFrame(parent)
{
    tag_control(this, "ListBox", kCtlListBox);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    metrics_ = fontMetrics();
    syncBars();
}

WindowRecord* ListBox::record() const
{
    return win_record_of(win_owner_hwnd(const_cast<ListBox*>(this)));
}

void ListBox::holdPaints()
{
    if (paints_held_)
        return;
    paints_held_ = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(TextArea::kPaintGapMs, this, [this] {
        paints_held_ = false;
        setUpdatesEnabled(true);
    });
}

// ---- Rows ----

QString ListBox::rowText(int row) const
{
    return valid(row) ? rows_[row].text : QString();
}

std::string ListBox::rowTextBytes(int row) const
{
    if (!valid(row))
        return std::string();
    const QByteArray b = rows_[row].text.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool ListBox::rowHasData(int row) const
{
    return valid(row) && (rows_[row].flags & kHasData);
}

std::uint32_t ListBox::rowData(int row) const
{
    return rowHasData(row) ? rows_[row].data : 0;
}

void ListBox::setRowData(int row, std::uint32_t data)
{
    if (!valid(row))
        return;
    Row& r = rows_[row];
    r.data = data;
    r.flags |= kHasData;
}

QColor ListBox::rowColour(int row) const
{
    if (!valid(row) || !(rows_[row].flags & kHasColour))
        return QColor();
    return QColor::fromRgba(rows_[row].colour);
}

void ListBox::setRowColour(int row, const QColor& colour)
{
    if (!valid(row))
        return;
    Row& r = rows_[row];
    const std::uint8_t flags = colour.isValid() ? (r.flags | kHasColour) : (r.flags & ~kHasColour);
    const QRgb rgba = colour.isValid() ? colour.rgba() : 0;
    if (flags == r.flags && rgba == r.colour)
        return;
    r.flags = flags;
    r.colour = rgba;
    repaintRow(row);
}

void ListBox::setRowText(int row, const QString& text)
{
    if (!valid(row))
        return;
    Row& r = rows_[row];
    if (r.text == text)
        return;
    if (sorted_) {
        // The row takes its place in the order again, with what it held.
        Row keep = r;
        const bool was_caret = caret_ == row;
        keep.text = text;
        keep.width = -1;
        const bool selected = keep.flags & kSelected;
        const QString aside = rowAside(row);
        removeRow(row);
        const int at = insertRow(sortedPlace(text), text, keep.data, QColor());
        Row& n = rows_[at];
        n.flags = keep.flags & ~kSelected;
        n.colour = keep.colour;
        if (!aside.isNull())
            setRowAside(at, aside);
        if (selected)
            setRowSelected(at, true);
        if (was_caret)
            setCaretQuiet(at);
        return;
    }
    widthRemoved(r.width);
    r.text = text;
    r.width = -1;
    if (!widest_dirty_)
        widthAdded(measure(r));
    syncBars();
    repaintRow(row);
}

QString ListBox::rowAside(int row) const
{
    return valid(row) && row < asides_.size() ? asides_[row]
                                                                         : QString();
}

void ListBox::setRowAside(int row, const QString& text)
{
    if (!valid(row))
        return;
    if (asides_.size() < rows_.size())
        asides_.resize(rows_.size());
    asides_[row] = text;
}

bool ListBox::rowBold(int row) const
{
    return valid(row) && (rows_[row].flags & kBold);
}

void ListBox::setRowBold(int row, bool on)
{
    if (!valid(row) || rowBold(row) == on)
        return;
    Row& r = rows_[row];
    r.flags = on ? (r.flags | kBold) : (r.flags & ~kBold);
    widthRemoved(r.width);
    r.width = -1;
    if (!widest_dirty_)
        widthAdded(measure(r));
    syncBars();
    repaintRow(row);
}

int ListBox::measure(Row& row) const
{
    if (row.width < 0) {
        if (row.flags & kBold) {
            QFont bold = font();
            bold.setBold(true);
            row.width = QFontMetrics(bold).horizontalAdvance(row.text);
        } else {
            row.width = metrics_.horizontalAdvance(row.text);
        }
    }
    return row.width;
}

int ListBox::widestRow() const
{
    if (widest_dirty_) {
        auto* self = const_cast<ListBox*>(this);
        int widest = 0;
        int rows = 0;
        for (Row& r : self->rows_) {
            const int w = measure(r);
            if (w > widest) {
                widest = w;
                rows = 1;
            } else if (w == widest) {
                ++rows;
            }
        }
        self->widest_ = widest;
        self->widest_rows_ = rows;
        self->widest_dirty_ = false;
    }
    return widest_;
}

void ListBox::widthAdded(int width)
{
    if (widest_dirty_)
        return;
    if (width > widest_) {
        widest_ = width;
        widest_rows_ = 1;
    } else if (width == widest_) {
        ++widest_rows_;
    }
}

void ListBox::widthRemoved(int width)
{
    if (widest_dirty_)
        return;
    if (width < 0 || (width >= widest_ && --widest_rows_ <= 0))
        widest_dirty_ = true;
}

int ListBox::sortedPlace(const QString& text) const
{
    // Before the first row that does not sort below it (equal texts: the
    // new row goes first).
    auto it = std::lower_bound(rows_.begin(), rows_.end(), text, [](const Row& r, const QString& t) {
        return r.text.compare(t, Qt::CaseSensitive) < 0;
    });
    return static_cast<int>(it - rows_.begin());
}

int ListBox::insertRow(int row, const QString& text)
{
    if (sorted_)
        row = sortedPlace(text);
    else if (row < 0 || row > count())
        row = count();
    Row r;
    r.text = text;
    if (!widest_dirty_ && (hbar_allowed_ || hbar_))
        widthAdded(measure(r));
    else
        widest_dirty_ = true;
    rows_.insert(row, std::move(r));
    if (!asides_.empty())
        asides_.insert(std::min<qsizetype>(row, asides_.size()), QString());
    if (caret_ >= row)
        ++caret_;
    if (anchor_ >= row)
        ++anchor_;
    if (soft_row_ >= row)
        ++soft_row_;
    syncBars();
    if (row < top_ + visibleRows() + 1)
        update();
    return row;
}

int ListBox::insertRow(int row, const QString& text, std::uint32_t data, const QColor& colour)
{
    const int at = insertRow(row, text);
    Row& r = rows_[at];
    r.data = data;
    r.flags |= kHasData;
    if (colour.isValid()) {
        r.flags |= kHasColour;
        r.colour = colour.rgba();
    }
    return at;
}

void ListBox::removeRow(int row)
{
    if (!valid(row))
        return;
    const Row& r = rows_[row];
    const bool selected = r.flags & kSelected;
    widthRemoved(r.width);
    rows_.remove(row);
    if (row < asides_.size())
        asides_.remove(row);
    if (selected)
        --selected_count_;
    const int old_caret = caret_;
    if (caret_ > row || (caret_ == row && caret_ >= count()))
        --caret_;
    if (anchor_ > row || (anchor_ == row && anchor_ >= count()))
        --anchor_;
    if (soft_row_ == row)
        soft_row_ = -1;
    else if (soft_row_ > row)
        --soft_row_;
    if (pressed_row_ >= count())
        pressed_row_ = -1;
    if (top_ > maxTop())
        top_ = maxTop();
    syncBars();
    update();
    if (selected)
        emit selectionChanged();
    if (old_caret == row)
        emit currentRowChanged(caret_);
}

void ListBox::clear()
{
    const bool had_selection = selected_count_ > 0;
    const bool had_caret = caret_ >= 0;
    rows_.clear();
    asides_ = QList<QString>();
    selected_count_ = 0;
    caret_ = anchor_ = pressed_row_ = soft_row_ = -1;
    top_ = 0;
    left_ = 0;
    widest_ = 0;
    widest_rows_ = 0;
    widest_dirty_ = false;
    syncBars();
    update();
    if (had_selection)
        emit selectionChanged();
    if (had_caret)
        emit currentRowChanged(-1);
}

// ---- Selection and caret ----

bool ListBox::isRowSelected(int row) const
{
    return valid(row) && (rows_[row].flags & kSelected);
}

void ListBox::setRowSelected(int row, bool on)
{
    soft_row_ = -1;
    selectRow(row, on);
}

void ListBox::selectRow(int row, bool on)
{
    if (!valid(row))
        return;
    ranging_ = false;
    Row& r = rows_[row];
    if (((r.flags & kSelected) != 0) == on)
        return;
    if (on && !extended_ && selected_count_ > 0) {
        for (int i = 0; i < count(); ++i)
            if (i != row && (rows_[i].flags & kSelected)) {
                rows_[i].flags &= ~kSelected;
                --selected_count_;
                repaintRow(i);
            }
    }
    r.flags = on ? (r.flags | kSelected) : (r.flags & ~kSelected);
    selected_count_ += on ? 1 : -1;
    repaintRow(row);
    emit selectionChanged();
}

std::vector<int> ListBox::selectedRows() const
{
    std::vector<int> out;
    if (selected_count_ <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(selected_count_));
    for (int i = 0; i < count(); ++i)
        if (rows_[i].flags & kSelected)
            out.push_back(i);
    return out;
}

void ListBox::clearSelection()
{
    soft_row_ = -1;
    ranging_ = false;
    if (selected_count_ <= 0)
        return;
    for (Row& r : rows_)
        r.flags &= ~kSelected;
    selected_count_ = 0;
    update();
    emit selectionChanged();
}

void ListBox::selectAll()
{
    soft_row_ = -1;
    ranging_ = false;
    if (!extended_ || rows_.empty() || selected_count_ == count())
        return;
    for (Row& r : rows_)
        r.flags |= kSelected;
    selected_count_ = count();
    update();
    emit selectionChanged();
}

void ListBox::setExtendedSelection(bool on)
{
    extended_ = on;
    if (!on && selected_count_ > 1) {
        const int keep = isRowSelected(caret_) ? caret_ : selectedRows().front();
        clearSelection();
        setRowSelected(keep, true);
    }
}

void ListBox::setCaretQuiet(int row)
{
    if (row == caret_)
        return;
    const int old = caret_;
    caret_ = row;
    repaintRow(old);
    repaintRow(row);
}

void ListBox::setCaret(int row)
{
    if (!valid(row))
        row = -1;
    if (row == caret_)
        return;
    setCaretQuiet(row);
    emit currentRowChanged(caret_);
}

void ListBox::setCurrentRow(int row)
{
    if (!valid(row))
        return;
    // An extended list keeps what was selected before, less the row the
    // last call of this selected.
    if (!extended_)
        clearSelection();
    else if (valid(soft_row_) && soft_row_ != row)
        selectRow(soft_row_, false);
    const bool was = isRowSelected(row);
    selectRow(row, true);
    soft_row_ = extended_ && !was ? row : (extended_ && soft_row_ == row ? row : -1);
    anchor_ = row;
    setCaret(row);
    if (isVisible())
        scrollToRow(row);
}

void ListBox::selectOnly(int row)
{
    if (!valid(row))
        return;
    clearSelection();
    setRowSelected(row, true);
    anchor_ = row;
    setCaret(row);
    if (isVisible())
        scrollToRow(row);
}

void ListBox::selectRange(int from, int to)
{
    soft_row_ = -1;
    if (from > to)
        std::swap(from, to);
    if (!ranging_) {
        for (Row& r : rows_)
            r.flags = (r.flags & kSelected) ? (r.flags | kBase) : (r.flags & ~kBase);
        ranging_ = true;
    }
    bool changed = false;
    for (int i = 0; i < count(); ++i) {
        Row& r = rows_[i];
        const bool was = r.flags & kSelected;
        const bool want = (i >= from && i <= to) || (r.flags & kBase);
        if (want != was) {
            r.flags = want ? (r.flags | kSelected) : (r.flags & ~kSelected);
            selected_count_ += want ? 1 : -1;
            changed = true;
        }
    }
    if (changed) {
        update();
        emit selectionChanged();
    }
}

// ---- Order ----

void ListBox::setSorted(bool on)
{
    if (on == sorted_)
        return;
    sorted_ = on;
    if (!on || rows_.size() < 2)
        return;
    const int caret = caret_;
    const QString caret_text = rowText(caret);
    std::vector<std::size_t> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return rows_[a].text.compare(rows_[b].text, Qt::CaseSensitive) < 0;
    });
    ListBoxRows sorted;
    sorted.reserve(rows_.size());
    QList<QString> sorted_asides;
    for (std::size_t i : order) {
        sorted.push_back(std::move(rows_[static_cast<qsizetype>(i)]));
        if (!asides_.empty())
            sorted_asides.push_back(static_cast<qsizetype>(i) < asides_.size() ? std::move(asides_[static_cast<qsizetype>(i)]) : QString());
    }
    rows_ = std::move(sorted);
    asides_ = std::move(sorted_asides);
    if (caret >= 0)
        caret_ = sortedPlace(caret_text);
    anchor_ = caret_;
    update();
}

// ---- Geometry and scrolling ----

int ListBox::rowHeight() const
{
    if (fixed_height_ > 0)
        return fixed_height_;
    if (style_height_ <= 0) {
        QStyleOptionViewItem opt;
        opt.initFrom(this);
        opt.font = font();
        opt.fontMetrics = fontMetrics();
        opt.features = QStyleOptionViewItem::HasDisplay;
        opt.text = QStringLiteral("Wg");
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), this);
        style_height_ = std::max(1, size.height());
    }
    return style_height_;
}

void ListBox::setRowHeight(int height)
{
    fixed_height_ = height > 0 ? height : 0;
    syncBars();
    update();
}

void ListBox::setHorizontalBarAllowed(bool on)
{
    if (hbar_allowed_ == on)
        return;
    hbar_allowed_ = on;
    if (on)
        widest_dirty_ = true;
    syncBars();
    update();
}

QRect ListBox::rowArea() const
{
    return area_;
}

int ListBox::visibleRows() const
{
    return std::max(1, rowArea().height() / rowHeight());
}

int ListBox::maxTop() const
{
    return std::max(0, count() - visibleRows());
}

void ListBox::setTopRow(int row)
{
    row = std::clamp(row, 0, maxTop());
    if (row == top_)
        return;
    top_ = row;
    if (vbar_) {
        syncing_ = true;
        vbar_->setValue(top_);
        syncing_ = false;
    }
    update();
}

int ListBox::rowAt(const QPoint& point) const
{
    const QRect area = rowArea();
    if (!area.contains(point))
        return -1;
    const int row = top_ + (point.y() - area.top()) / rowHeight();
    return valid(row) ? row : -1;
}

QRect ListBox::rowRect(int row) const
{
    if (!valid(row))
        return QRect();
    const QRect area = rowArea();
    const int width = std::max(area.width(), hbar_allowed_ ? widestRow() + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) : 0);
    return QRect(area.left() - left_, area.top() + (row - top_) * rowHeight(), width, rowHeight());
}

void ListBox::scrollToRow(int row)
{
    if (!valid(row))
        return;
    if (row < top_)
        setTopRow(row);
    else if (row >= top_ + visibleRows())
        setTopRow(row - visibleRows() + 1);
}

void ListBox::scrollBy(int code)
{
    const int page = visibleRows();
    switch (code) {
    case kScrollLineUp: setTopRow(top_ - 1); break;
    case kScrollLineDown: setTopRow(top_ + 1); break;
    case kScrollPageUp: setTopRow(top_ - page); break;
    case kScrollPageDown: setTopRow(top_ + page); break;
    case kScrollTop: setTopRow(0); break;
    case kScrollBottom: setTopRow(maxTop()); break;
    default: break;
    }
}

void ListBox::syncBars()
{
    if (syncing_)
        return;
    syncing_ = true;
    const QRect inside = contentsRect();
    const int height = rowHeight();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // Each bar takes room from the other's side: two rounds settle both.
    bool need_v = false;
    bool need_h = false;
    for (int round = 0; round < 3; ++round) {
        const int w = inside.width() - (need_v ? extent : 0);
        const int h = inside.height() - (need_h ? extent : 0);
        need_v = count() > std::max(1, h / height);
        need_h = hbar_allowed_ && count() > 0 && widestRow() + margin > w;
    }
    if (need_v && !vbar_) {
        vbar_ = new QScrollBar(Qt::Vertical, this);
        vbar_->setFocusPolicy(Qt::NoFocus);
        vbar_->setSingleStep(1);
        connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
            if (syncing_)
                return;
            top_ = std::clamp(value, 0, maxTop());
            update();
        });
    }
    if (need_h && !hbar_) {
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        hbar_->setFocusPolicy(Qt::NoFocus);
        connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) {
            left_ = value;
            update();
        });
    }
    if (vbar_)
        vbar_->setVisible(need_v);
    if (hbar_)
        hbar_->setVisible(need_h);
    placeBars(inside, extent);
    area_ = inside;
    if (need_v)
        area_.setRight(area_.right() - vbar_->width());
    if (need_h)
        area_.setBottom(area_.bottom() - hbar_->height());
    const int page = std::max(1, rowArea().height() / height);
    const int max_top = std::max(0, count() - page);
    top_ = std::clamp(top_, 0, max_top);
    if (vbar_) {
        vbar_->setRange(0, need_v ? max_top : 0);
        vbar_->setPageStep(page);
        vbar_->setValue(top_);
    }
    const int max_left = need_h ? std::max(0, widestRow() + margin - rowArea().width()) : 0;
    left_ = std::clamp(left_, 0, max_left);
    if (hbar_) {
        hbar_->setRange(0, max_left);
        hbar_->setPageStep(std::max(1, rowArea().width()));
        hbar_->setSingleStep(std::max(1, metrics_.averageCharWidth() * 2));
        hbar_->setValue(left_);
    }
    syncing_ = false;
}

void ListBox::placeBars(const QRect& inside, int extent)
{
    const bool v = vbar_ && !vbar_->isHidden();
    const bool h = hbar_ && !hbar_->isHidden();
    if (v)
        vbar_->setGeometry(inside.right() - extent + 1, inside.top(), extent,
                           inside.height() - (h ? extent : 0));
    if (h)
        hbar_->setGeometry(inside.left(), inside.bottom() - extent + 1,
                           inside.width() - (v ? extent : 0), extent);
}

void ListBox::repaintRow(int row)
{
    if (!valid(row) || row < top_ || row > top_ + visibleRows())
        return;
    update(rowRect(row).intersected(rowArea()));
}

void ListBox::fontChanged()
{
    metrics_ = fontMetrics();
    style_height_ = 0;
    for (Row& r : rows_)
        r.width = -1;
    widest_dirty_ = true;
    syncBars();
    update();
}

// ---- Events ----

bool ListBox::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        fontChanged();
    else if (event->type() == QEvent::ContentsRectChange)
        syncBars();
    return QFrame::event(event);
}

void ListBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        fontChanged();
    QFrame::changeEvent(event);
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    syncBars();
}

void ListBox::paintEvent(QPaintEvent* event)
{
    const QRect area = rowArea();
    if (!rows_.empty() && area.isValid()) {
        QPainter painter(this);
        painter.setClipRect(area.intersected(event->rect()));
        // The rows are drawn as the style draws an item view's items.
        QStyleOptionViewItem base;
        base.initFrom(this);
        base.state &= ~QStyle::State_MouseOver;
        base.font = font();
        if (!hasFocus())
            base.state &= ~QStyle::State_Active;
        base.state &= ~QStyle::State_HasFocus;
        const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
        base.decorationSize = QSize(icon, icon);
        base.decorationPosition = QStyleOptionViewItem::Left;
        base.decorationAlignment = Qt::AlignCenter;
        base.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        base.textElideMode = Qt::ElideRight;
        base.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
        base.locale = locale();
        base.locale.setNumberOptions(QLocale::OmitGroupSeparator);
        base.widget = this;
        base.features = QStyleOptionViewItem::HasDisplay;
        base.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
        const QBrush text_brush = base.palette.brush(QPalette::Text);
        const bool focus = hasFocus() && caret_ >= 0;
        const int height = rowHeight();
        const int first = std::max(top_ + (event->rect().top() - area.top()) / height, top_);
        const int last = std::min(count() - 1, top_ + (event->rect().bottom() - area.top()) / height);
        for (int i = first; i <= last; ++i) {
            const Row& r = rows_[i];
            QStyleOptionViewItem opt = base;
            opt.rect = rowRect(i);
            if (r.flags & kSelected)
                opt.state |= QStyle::State_Selected;
            if (focus && i == caret_)
                opt.state |= QStyle::State_HasFocus;
            opt.palette.setBrush(QPalette::Text, (r.flags & kHasColour) ? QBrush(QColor::fromRgba(r.colour)) : text_brush);
            if (r.flags & kBold) {
                opt.font.setBold(true);
                opt.fontMetrics = QFontMetrics(opt.font);
            }
            opt.text = r.text;
            if (opt.text.contains(QLatin1Char('\n')))
                opt.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, this);
        }
    }
    QFrame::paintEvent(event);
}

void ListBox::moveCaret(int row, Qt::KeyboardModifiers mods, bool from_mouse)
{
    (void)from_mouse;
    if (!valid(row))
        return;
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (!extended_) {
        if (!ctrl) {
            clearSelection();
            setRowSelected(row, true);
        }
        anchor_ = row;
    } else if (shift) {
        if (!valid(anchor_))
            anchor_ = caret_ >= 0 ? caret_ : row;
        selectRange(anchor_, row);
    } else if (!ctrl) {
        clearSelection();
        setRowSelected(row, true);
        anchor_ = row;
        ranging_ = false;
    } else {
        anchor_ = row;  // the caret alone moves; a range starts from it
        ranging_ = false;
    }
    setCaret(row);
    scrollToRow(row);
}

void ListBox::clickRow(int row, Qt::KeyboardModifiers mods)
{
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (!valid(row)) {
        if (extended_ && !shift && !ctrl)
            clearSelection();
        return;
    }
    if (!extended_) {
        if (ctrl && isRowSelected(row))
            setRowSelected(row, false);
        else if (!isRowSelected(row)) {
            clearSelection();
            setRowSelected(row, true);
        }
        anchor_ = row;
    } else if (shift) {
        if (!valid(anchor_))
            anchor_ = row;
        selectRange(anchor_, row);
    } else if (ctrl) {
        setRowSelected(row, !isRowSelected(row));
        anchor_ = row;
    } else {
        if (selected_count_ != 1 || !isRowSelected(row)) {
            clearSelection();
            setRowSelected(row, true);
        }
        anchor_ = row;
        ranging_ = false;
    }
    setCaret(row);
    scrollToRow(row);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    WindowRecord* rec = record();
    if (rec && input_listbox_key(this, event, rec)) {
        event->accept();
        return;
    }
    if (rec && event->key() == Qt::Key_Escape) {
        win_post(rec->hwnd.get(), WM_APP_WINDOW_KEY, 27, 0);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int page = visibleRows();
    const int from = caret_ >= 0 ? caret_ : -1;
    int row = -2;
    switch (event->key()) {
    case Qt::Key_Up: row = from < 0 ? 0 : from - 1; break;
    case Qt::Key_Down: row = from < 0 ? 0 : from + 1; break;
    case Qt::Key_PageUp: row = from < 0 ? 0 : from - std::max(1, page - 1); break;
    case Qt::Key_PageDown: row = from < 0 ? 0 : from + std::max(1, page - 1); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    case Qt::Key_Space:
        if (valid(caret_)) {
            if ((mods & Qt::ControlModifier) && extended_)
                setRowSelected(caret_, !isRowSelected(caret_));
            else if (!isRowSelected(caret_)) {
                if (!extended_)
                    clearSelection();
                setRowSelected(caret_, true);
            }
        }
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
    if (rows_.empty())
        return;
    moveCaret(std::clamp(row, 0, count() - 1), mods, false);
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!rowArea().contains(p)) {
        QFrame::mousePressEvent(event);
        return;
    }
    const int row = rowAt(p);
    pressed_row_ = row;
    dragging_ = event->button() == Qt::LeftButton && extended_ && valid(row) &&
                !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    clickRow(row, event->modifiers());
    event->accept();
}

void ListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton) || rows_.empty()) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    // A drag with the button down selects from the pressed row to the row
    // under the pointer, scrolling past the edges a row at a time.
    const QRect area = rowArea();
    const QPoint p = event->position().toPoint();
    int row;
    if (p.y() < area.top()) {
        setTopRow(top_ - 1);
        row = top_;
    } else if (p.y() > area.bottom()) {
        setTopRow(top_ + 1);
        row = std::min(count() - 1, top_ + visibleRows() - 1);
    } else {
        row = std::min(count() - 1, top_ + (p.y() - area.top()) / rowHeight());
    }
    if (valid(anchor_) && row != caret_) {
        selectRange(anchor_, row);
        setCaret(row);
    }
    event->accept();
}

void ListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was_dragging = dragging_;
    dragging_ = false;
    const int row = rowAt(event->position().toPoint());
    const int pressed = pressed_row_;
    pressed_row_ = -1;
    (void)was_dragging;
    if (valid(row) && row == pressed)
        emit rowClicked(row);
    event->accept();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press selects as a press does, then the row is double-clicked.
    const QPoint p = event->position().toPoint();
    const int row = rowAt(p);
    pressed_row_ = row;
    if (rowArea().contains(p))
        clickRow(row, event->modifiers());
    if (valid(row) && event->button() == Qt::LeftButton)
        emit rowDoubleClicked(row);
    event->accept();
}

void ListBox::wheelEvent(QWheelEvent* event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || count() <= visibleRows()) {
        event->ignore();
        return;
    }
    setTopRow(top_ - notches * QApplication::wheelScrollLines());
    event->accept();
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    if (WindowRecord* rec = record()) {
        if (rec->editbox.get())
            rec->last_focus = static_cast<QWidget*>(rec->editbox.get());
        else
            rec->last_focus = this;
    }
    // Keyboard focus on a list without a caret puts it on the first row.
    if (caret_ < 0 && !rows_.empty() && event->reason() != Qt::MouseFocusReason)
        setCaret(0);
    repaintRow(caret_);
    QFrame::focusInEvent(event);
}

void ListBox::focusOutEvent(QFocusEvent* event)
{
    update();
    QFrame::focusOutEvent(event);
}

int win_create_text_area(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    if (TextArea* area = rec->text_area.get()) {
        win_set_sunken(area, rec->border_style == 3);
        return 1;
    }
    auto* area = new TextArea(rec->hwnd.get());
    win_set_sunken(area, rec->border_style == 3);
    rec->text_area = area;
    if (!rec->picture) {
        auto* bar = new QScrollBar(Qt::Vertical, area);
        tag_control(bar, "ScrollBar", kCtlScrollBar);
        bar->setRange(0, 0);
        bar->setEnabled(false);
        QPointer<QWidget> owner = rec->hwnd.get();
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [owner, bar](int action) {
            WindowRecord* r = win_record_of(owner.data());
            if (!r)
                return;
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = kScrollLineUp;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = kScrollLineDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = kScrollPageUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = kScrollPageDown;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = kScrollTop;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = kScrollBottom;
                break;
            case QAbstractSlider::SliderMove:
                code = kScrollThumbTrack;
                break;
            default:
                break;
            }
            if (code >= 0) {
                // The slider moves itself after this signal; the record's
                // position decides, so the bar is set back from it.
                win_on_vscroll(r, code, bar->sliderPosition(), 1);
                QMetaObject::invokeMethod(bar, [owner] {
                    if (WindowRecord* rr = win_record_of(owner.data()))
                        win_update_vscroll(rr);
                }, Qt::QueuedConnection);
            }
        });
        rec->scroll_bar = bar;
    }
    area->show();
    return 1;
}

int win_create_listbox(WindowRecord* rec, int style)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    ListBox* list = rec->listbox.get();
    if (!list) {
        list = new ListBox(rec->hwnd.get());
        rec->listbox = list;
    }
    win_set_sunken(list, rec->border_style == 3);
    bool extended = rec->type == kWinChannel || rec->type == kWinUrls ||
                    rec->type == kWinNotify || rec->type == kWinLinks || (style & 2);
    list->setExtendedSelection(extended);
    list->setSorted((style & 1) != 0);
    if (rec->font)
        list->setFont(*rec->font);
    if (is_list_window(rec->type))
        rec->list_extent = 1;
    listbox_made.fire(list, rec);
    list->show();
    return 1;
}

