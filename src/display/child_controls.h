// The child controls of a window of the window list: the text area with its
// scroll bar and the editboxes; making the text area and the list box (see
// list_box.h) for a window record.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "core/signal.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"

class QPainter;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QContextMenuEvent;
class QMenu;
class QDropEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class ListBox;

// ---- Widgets ----

// Tells those who watch a control's "controlId" (the control index of
// platform/platform_utils.h) that it changed, as the change of a dynamic
// property would.
void control_id_changed(QObject* control);

// Whether a control is out of sight: hidden, or with its updates held (as in
// a window held behind a maximised one). Qt paints such a control whole when
// it is seen again, so what changes meanwhile need not ask for repaints.
inline bool control_out_of_sight(const QWidget* control)
{
    return !control->isVisible() || !control->updatesEnabled();
}

// The text area: shows the window's lines. It paints its background and
// the lines (a subclass may override paintLines()).
class TextArea : public QFrame {
    Q_OBJECT
    // The control id, read and set as the "controlId" property: the class
    // holds it, where a dynamic property would give every control a store
    // of its own. A change is announced as a dynamic property's would be.
    Q_PROPERTY(int controlId READ controlId WRITE setControlId)
public:
    explicit TextArea(QWidget* parent);
    int controlId() const { return control_id_; }
    void setControlId(int id);
    // The window record this text area belongs to (looked up again each time).
    WindowRecord* record() const;
    // Asks for a repaint of new lines: at once when the last paint is
    // kPaintGapMs old, else when that gap is over (one repaint for every
    // line that came in between). A busy channel's lines arrive in bursts
    // far more often than a reader can follow them.
    void updateSoon();
    static constexpr int kPaintGapMs = 40;
    // Whether a repaint waits for the gap to end.
    bool updateWaiting() const { return update_waiting_; }
    // Brings the scroll bar up to the record's end and place once the event
    // loop runs next: one setting for the lines of a burst. A bar nobody
    // sees then (its window hidden, or held behind a maximised one) waits
    // until it is painted.
    void syncBarSoon();
    // Brings the scroll bar up to date now when a setting is owed.
    void syncOwedBar();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Paints the lines. The default fills the background colour, then paints
    // the window's lines.
    virtual void paintLines(QPainter& painter, WindowRecord* rec);

private:
    // Brings every owed scroll bar up to date.
    static void syncOwedBars();
    // Asks for a repaint of the lines' part of the area; false when it has
    // none.
    bool updateLines();
    long long last_paint_ms_ = -1000000;
    bool update_waiting_ = false;
    // A repaint was asked for and has not come yet: asking again adds
    // nothing (every line of a burst asks).
    bool update_asked_ = false;
    bool bar_owed_ = false;    // the scroll bar is behind the record
    bool bar_queued_ = false;  // among the bars the event loop brings up to date
    int control_id_;
};

// A scroll bar that repaints only when what it shows changes. A flood moves
// the range of a window's bar with every line (and with every line cut for
// the view), but a line more or less in a buffer of thousands leaves the
// handle on the same pixels; the style's painting of the bar (a gradient
// filled by Qt's paint helper thread) is then left out.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    SteadyScrollBar(Qt::Orientation orientation, QWidget* parent);
    // Sets the range, the steps and the position as one change (the same
    // calls, in the same order, with the same signals): the bar repaints
    // once, and only when what it shows at the end differs from what it
    // last painted, not for each step between.
    void setAll(int minimum, int maximum, int page_step, int single_step, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the range and the position decide on screen: the handle, and
    // whether it stands at either end or the bar has no range.
    struct Look {
        QRect handle;
        bool at_start = false;
        bool at_end = false;
        bool empty = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    // Whether what the bar shows now differs from what it painted last.
    bool looksChanged() const;
    Look painted_;
    bool has_painted_ = false;
    bool holding_ = false;  // inside setAll()
    bool held_change_ = false;
};

// The clock of paced repaints, in milliseconds (it only goes forward), and
// what is left of the paint gap (TextArea::kPaintGapMs) that began at
// `since` on it: 0 when the gap is over.
long long paint_clock_ms();
int paint_gap_left_ms(long long since);

// What both kinds of input box keep.
struct EditInput {
    int second = 0;    // the window's second box
    int pasting = 0;   // a paste is being inserted: its lines are run after it
    QColor top_line;   // a line of that colour across the top (invalid: none)
    // The box made in this one's place when a growing box changed its kind;
    // until this one is gone, the edit-control layer reaches that one
    // through it (a caller may still hold it in the middle of a change).
    QPointer<QWidget> successor;
    int control_id = 0;  // the box's "controlId" property (as TextArea's)
};

// A multi-line input box: the editbox of a window whose editbox mode is two
// lines or growing. The rest of the program reaches it through the
// edit-control layer (display/edit_control.h).
class EditBox : public QPlainTextEdit, public EditInput {
    Q_OBJECT
    Q_PROPERTY(int controlId READ controlId WRITE setControlId)
public:
    EditBox(QWidget* parent, int second);
    int controlId() const { return control_id; }
    void setControlId(int id);
    WindowRecord* record() const;
    int isSecond() const { return second; }
    // Its text was set by the program (a growing box follows its new lines;
    // emptied, it becomes a single-line box again).
    void textWasSet();
    void setTopLine(const QColor& colour);

protected:
    void showFirstRowIfAllFit();
    bool event(QEvent* event) override;
    // Made tall enough for every row, it shows them from the first.
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Pastes and drops take plain text only; empty or text-less data does nothing.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

// A single-line input box: the editbox of a single-line window, and of a
// growing window while its text is one line that fits in it (it gives way to
// a multi-line box as soon as the text would take a second row). Text that
// comes in by a paste or a drop takes the same way as in a multi-line box:
// several lines are run line by line in a single-line window.
class EditLine : public QLineEdit, public EditInput {
    Q_OBJECT
    Q_PROPERTY(int controlId READ controlId WRITE setControlId)
public:
    EditLine(QWidget* parent, int second);
    int controlId() const { return control_id; }
    void setControlId(int id);
    WindowRecord* record() const;
    int isSecond() const { return second; }
    // The text where the multi-line box has it, with the top line and the
    // frame taken into account.
    void placeText();
    // A sunken frame (the border style 3), else none.
    void setSunken(int sunken);
    // Its text was set by the program.
    void textWasSet();
    // In a growing window: whether the text would take more than one row of
    // a multi-line box of this size (a line break, a character a line edit
    // shows otherwise, or a line that does not fit with room to spare for
    // the caret). Such a text makes the box give way to a multi-line one.
    bool needsRows() const;
    // The desktop's selection pasted by the middle button: lines ask first,
    // as they do pasted by the keys or the menu.
    void pasteSelection(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Files dragged over the box are the window's (its drop rules), not text.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Tab stays in the box (completion).
    bool focusNextPrevChild(bool next) override;

private:
    void pasteText(const QString& text);
    // Asks for a multi-line box in its place when a growing box's text needs
    // rows; `edited` after a change of its text, else of its size or font.
    void checkRows(int edited);
    int sunken_ = 0;
};

// The state of a window's input box of either kind, or null.
EditInput* edit_input(QWidget* box);
const EditInput* edit_input(const QWidget* box);
// The record of an input box of either kind, or null.
WindowRecord* editbox_record(const QWidget* box);
// A line of that colour across the top of an input box; invalid: none.
void editbox_set_top_line(QWidget* box, const QColor& colour);
// An input box's frame: sunken (the border style 3), else none.
void editbox_set_sunken(QWidget* box, int sunken);
// Makes an input box of the kind the mode wants: single-line for mode 0,
// multi-line (wrapping at the box's width) for mode 1, and for mode 2
// single-line unless `rows` (its text takes rows of a multi-line box).
QWidget* editbox_create(QWidget* parent, int second, int mode, int rows = 0);

// A growing window's box wants the other kind: `rows` 1 a multi-line box
// (its text needs a second row), 0 a single-line one (it was emptied);
// `edited` 1 when its text changed (the new box brings the caret into view
// as a box does after an edit), 0 when its size did (the first row shows).
// The listener makes the box anew in its place, keeping text, selection,
// undo step and focus, and sets the old box's successor.
extern Signal<void(QWidget* box, int rows, int edited)> editbox_kind_wanted;
enum EditboxKindOrder {
    kEditboxKindRemake = 0,  // the child window makes the box anew
};

// An input box's right-click menu (undo, redo, cut, copy, paste, delete,
// select all) is about to show: listeners add the items of the box's window
// to its end.
extern Signal<void(QWidget* box, QMenu* menu)> editbox_menu_opening;
enum EditboxMenuOrder {
    kEditboxMenuOptions = 0,  // a channel's boxes: their options dialog
};

// Emitted after a list box was made (owner drawing, sorting, pointer
// tracking), in this order.
enum ListboxMadeOrder {
    kListboxMadeInput = 10,
    kListboxMadeClicks = 20,
    kListboxMadeColours = 30,
};
extern Signal<void(ListBox* list, WindowRecord* rec)> listbox_made;

// The text area and (unless a picture window) its scroll bar. 0 on failure.
int win_create_text_area(WindowRecord* rec);
// Creates or restyles the list box. 0 on failure.
int win_create_listbox(WindowRecord* rec, int style);
// A control's frame: sunken (the border style 3), else none.
void win_set_sunken(QFrame* frame, int sunken);
