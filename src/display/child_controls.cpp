// The child controls of a window: the text area with its scroll bar and the
// editboxes, and making the text area and the list box.
#include "display/child_controls.h"
#include "display/list_box.h"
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
#include <QStyleOptionSlider>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QWheelEvent>

#include <utility>
#include <vector>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "model/colors.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

Signal<void(ListBox*, WindowRecord*)> listbox_made;
Signal<void(QWidget*, int, int)> editbox_kind_wanted;
Signal<void(QWidget*, QMenu*)> editbox_menu_opening;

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

void control_id_changed(QObject* control)
{
    QDynamicPropertyChangeEvent changed("controlId");
    QCoreApplication::sendEvent(control, &changed);
}

void win_set_sunken(QFrame* frame, int sunken)
{
    if (sunken)
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        frame->setFrameStyle(QFrame::NoFrame);
}

// ---- Widgets ----

TextArea::TextArea(QWidget* parent) : QFrame(parent), control_id_(kCtlTextArea)
{
    setObjectName(QStringLiteral("Static"));
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a button reach the mouse hook too (the hotlink hover).
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TextArea::setControlId(int id)
{
    control_id_ = id;
    control_id_changed(this);
}

WindowRecord* TextArea::record() const
{
    return win_record_of(win_owner_hwnd(const_cast<TextArea*>(this)));
}

long long paint_clock_ms()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

int paint_gap_left_ms(long long since)
{
    const long long gone = paint_clock_ms() - since;
    return gone >= TextArea::kPaintGapMs || gone < 0 ? 0 : static_cast<int>(TextArea::kPaintGapMs - gone);
}

void TextArea::updateSoon()
{
    if (update_waiting_ || update_asked_)
        return;
    const int left = paint_gap_left_ms(last_paint_ms_);
    if (left == 0) {
        update_asked_ = updateLines();
        return;
    }
    update_waiting_ = true;
    QTimer::singleShot(left, this, [this] {
        update_waiting_ = false;
        updateLines();
    });
}

namespace {
// The areas whose scroll bars wait for the event loop, in the order they
// asked.
std::vector<QPointer<TextArea>> g_bars_owed;
}  // namespace

void TextArea::syncBarSoon()
{
    bar_owed_ = true;
    if (bar_queued_)
        return;
    bar_queued_ = true;
    // One posted call brings every owed bar up to date: a line seen in a
    // thousand channels owes a thousand bars, and a posted call each cost
    // more than the bars.
    if (g_bars_owed.empty())
        QMetaObject::invokeMethod(qApp, &TextArea::syncOwedBars, Qt::QueuedConnection);
    g_bars_owed.emplace_back(this);
}

void TextArea::syncOwedBars()
{
    for (const QPointer<TextArea>& area : std::exchange(g_bars_owed, {})) {
        if (!area)
            continue;
        area->bar_queued_ = false;
        // A bar out of sight is set when it is painted, once, whatever came
        // in between.
        if (!control_out_of_sight(area))
            area->syncOwedBar();
    }
}

void TextArea::syncOwedBar()
{
    if (!bar_owed_)
        return;
    bar_owed_ = false;
    if (WindowRecord* rec = record())
        win_update_vscroll(rec);
}

bool TextArea::updateLines()
{
    // The scroll bar on the area repaints itself when its range or place
    // changes; new lines alone leave it as it is.
    QRegion region(rect());
    for (QObject* child : children())
        if (auto* bar = qobject_cast<QScrollBar*>(child); bar && bar->isVisible())
            region -= bar->geometry();
    if (region.isEmpty())
        return false;
    update(region);
    return true;
}

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.at_start = value() == minimum();
    l.at_end = value() == maximum();
    l.empty = minimum() == maximum();
    return l;
}

bool SteadyScrollBar::looksChanged() const
{
    return !has_painted_ || !isVisible() || look() != painted_;
}

void SteadyScrollBar::setAll(int minimum, int maximum, int page_step, int single_step, int value)
{
    holding_ = true;
    held_change_ = false;
    setRange(minimum, maximum);
    setPageStep(page_step);
    setSingleStep(single_step);
    setValue(value);
    holding_ = false;
    if (held_change_ && looksChanged())
        update();
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (holding_) {
        held_change_ = true;
        return;
    }
    // What was painted last is still what the bar shows: nothing to paint.
    // (The orientation is never changed on these bars; were it, it repaints.)
    if (change != SliderOrientationChange && !looksChanged())
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    if (auto* area = qobject_cast<TextArea*>(parentWidget()))
        area->syncOwedBar();
    painted_ = look();
    has_painted_ = true;
    QScrollBar::paintEvent(event);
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
    // Ctrl+Home and Ctrl+End move the caret of a box that shows several
    // lines; from any other box they take the text to its ends.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && (mods & Qt::ControlModifier) &&
        !(mods & Qt::ShiftModifier) && (one_line || edit_get_length(box) == 0)) {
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

// Dragged data that holds files of this machine: those go to the window's
// drop rules, never into an input box as their addresses' text.
bool carries_local_files(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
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
    setObjectName(QStringLiteral("Edit"));
    control_id = second ? kCtlEditBox2 : kCtlEditBox;
    setTabChangesFocus(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(2);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { input_box_changed(this); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showFirstRowIfAllFit(); });
}

void EditBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    showFirstRowIfAllFit();
}

// The box's height gives each row the line height less one, which leaves
// no room for the document's bottom margin under the last row: the scroll
// range then still lets the first row go out of view (as the caret is kept
// in view while the box was a row short, or on each key). Once every row
// fits above that blank margin, the box shows them from the first.
void EditBox::showFirstRowIfAllFit()
{
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() == 0)
        return;
    const int room = viewport()->height();
    const int most = room / std::max(1, fontMetrics().lineSpacing()) + 1;
    if (document()->blockCount() > most)
        return;
    // The rows' own heights, below the top margin.
    qreal rows = document()->documentMargin();
    for (QTextBlock b = document()->begin(); b.isValid() && rows <= room; b = b.next()) {
        const QTextLayout* layout = b.layout();
        rows += layout && layout->lineCount() > 0 ? layout->boundingRect().height()
                                                  : fontMetrics().lineSpacing();
    }
    if (rows <= room)
        bar->setValue(0);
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

void EditBox::setControlId(int id)
{
    control_id = id;
    control_id_changed(this);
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

void EditBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste asks about lines first, as the keys do.
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste"))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        QPointer<EditBox> self(this);
        connect(action, &QAction::triggered, this, [self] {
            QClipboard* clip = QGuiApplication::clipboard();
            if (!self || !clip || self->isReadOnly())
                return;
            const QString text = clip->text();
            if (input_paste_allowed(editbox_record(self), text) && self)
                input_box_paste(self, text);
        });
    }
    editbox_menu_opening.fire(this, menu);
    menu->popup(event->globalPos());
}

bool EditBox::canInsertFromMimeData(const QMimeData* source) const
{
    return source && !carries_local_files(source) && source->hasText() && !source->text().isEmpty();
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
    setObjectName(QStringLiteral("Edit"));
    control_id = second ? kCtlEditBox2 : kCtlEditBox;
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

void EditLine::setControlId(int id)
{
    control_id = id;
    control_id_changed(this);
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
        event->accept();
        pasteSelection(clip->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void EditLine::pasteSelection(const QString& text)
{
    QPointer<EditLine> self(this);
    if (input_paste_allowed(editbox_record(this), text) && self)
        pasteText(text);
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
            QClipboard* clip = QGuiApplication::clipboard();
            if (!self || !clip)
                return;
            // Lines ask first, as they do pasted with the keys.
            const QString text = clip->text();
            if (input_paste_allowed(editbox_record(self), text) && self)
                self->pasteText(text);
        });
    }
    editbox_menu_opening.fire(this, menu);
    menu->popup(event->globalPos());
}

void EditLine::dragEnterEvent(QDragEnterEvent* event)
{
    if (carries_local_files(event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void EditLine::dragMoveEvent(QDragMoveEvent* event)
{
    if (carries_local_files(event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void EditLine::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (carries_local_files(data)) {
        event->ignore();
        return;
    }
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
        auto* bar = new SteadyScrollBar(Qt::Vertical, area);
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
    // Nick lists, script windows' lists and the URL, notify and links lists
    // hold several selected lines.
    bool extended = rec->type == kWinChannel || rec->type == kWinCustom || rec->type == kWinUrls ||
                    rec->type == kWinNotify || rec->type == kWinLinks || (style & 2);
    list->setExtendedSelection(extended);
    list->setSorted((style & 1) != 0);
    // The tool lists and a script's lists draw their lines' colour and bold
    // codes as a text window does.
    list->setFormattedRows(rec->type == kWinCustom || is_list_window(rec->type), rec->type == kWinCustom);
    if (rec->font)
        list->setFont(*rec->font);
    // The tool lists and a script's lists lay their columns out at tab stops.
    // The Channels List's lines (a blank, the channel, the user count and
    // the topic) keep 22 characters for the channel and room for "99999"
    // and a blank for the count, a blank after each, so that short and long
    // names line up.
    if (rec->type == kWinChanList) {
        std::array<int, 50> stops{};
        stops[0] = 1 + 22 + 1;
        stops[1] = stops[0] + 6;
        list->setTabStops(stops);
    } else if (is_list_window(rec->type) || rec->type == kWinCustom)
        list->setTabStops(rec->tab_stops);
    if (is_list_window(rec->type))
        rec->list_extent = 1;
    listbox_made.fire(list, rec);
    list->show();
    return 1;
}

