// The child controls of a window of the window list: the text area with its
// scroll bar, the editboxes and the list box; making the text area and the
// list box for a window record.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QList>
#include <QRgb>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/signal.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"

class QPainter;
class QScrollBar;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QContextMenuEvent;
class QDropEvent;

// ---- Widgets ----

// The text area: shows the window's lines. It paints its background and
// the lines (a subclass may override paintLines()).
class TextArea : public QFrame {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent);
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
    long long last_paint_ms_ = -1000000;
    bool update_waiting_ = false;
    // A repaint was asked for and has not come yet: asking again adds
    // nothing (every line of a burst asks).
    bool update_asked_ = false;
};

// What both kinds of input box keep.
struct EditInput {
    int second = 0;    // the window's second box
    int pasting = 0;   // a paste is being inserted: its lines are run after it
    QColor top_line;   // a line of that colour across the top (invalid: none)
    // The box made in this one's place when a growing box changed its kind;
    // until this one is gone, the edit-control layer reaches that one
    // through it (a caller may still hold it in the middle of a change).
    QPointer<QWidget> successor;
};

// A multi-line input box: the editbox of a window whose editbox mode is two
// lines or growing. The rest of the program reaches it through the
// edit-control layer (display/edit_control.h).
class EditBox : public QPlainTextEdit, public EditInput {
    Q_OBJECT
public:
    EditBox(QWidget* parent, int second);
    WindowRecord* record() const;
    int isSecond() const { return second; }
    // Its text was set by the program (a growing box follows its new lines;
    // emptied, it becomes a single-line box again).
    void textWasSet();
    void setTopLine(const QColor& colour);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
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
public:
    EditLine(QWidget* parent, int second);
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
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

// A row of a list box. Rows move in memory as they are (a row that comes or
// goes shifts the rows below it in one block).
struct ListBoxRow {
    QString text;
    std::uint32_t data = 0;
    QRgb colour = 0;
    int width = -1;  // the text's width, -1 until measured
    std::uint8_t flags = 0;
};
Q_DECLARE_TYPEINFO(ListBoxRow, Q_RELOCATABLE_TYPE);

// The rows of a list box, each held apart and reached through a pointer: a
// row that comes or goes in a long list shifts one pointer per row below it,
// not the rows themselves (a busy channel's members come and go all the time).
// Plain pointers, so that the shift is one block move.
class ListBoxRows {
    using Held = std::vector<ListBoxRow*>;

public:
    ListBoxRows() = default;
    ListBoxRows(const ListBoxRows&) = delete;
    ListBoxRows& operator=(const ListBoxRows&) = delete;
    ListBoxRows(ListBoxRows&& other) noexcept : held_(std::move(other.held_)) { other.held_.clear(); }
    ListBoxRows& operator=(ListBoxRows&& other) noexcept
    {
        if (this != &other) {
            clear();
            held_.swap(other.held_);
        }
        return *this;
    }
    ~ListBoxRows() { clear(); }

    template <typename Base, typename Value>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ListBoxRow;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iter() = default;
        explicit Iter(Base at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        Iter& operator++() { ++at_; return *this; }
        Iter& operator--() { --at_; return *this; }
        Iter operator++(int) { Iter t = *this; ++at_; return t; }
        Iter operator--(int) { Iter t = *this; --at_; return t; }
        Iter& operator+=(difference_type n) { at_ += n; return *this; }
        Iter& operator-=(difference_type n) { at_ -= n; return *this; }
        friend Iter operator+(Iter i, difference_type n) { return i += n; }
        friend Iter operator+(difference_type n, Iter i) { return i += n; }
        friend Iter operator-(Iter i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) { return a.at_ - b.at_; }
        friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a.at_ <=> b.at_; }

    private:
        Base at_{};
    };
    using iterator = Iter<Held::iterator, ListBoxRow>;
    using const_iterator = Iter<Held::const_iterator, const ListBoxRow>;

    qsizetype size() const { return static_cast<qsizetype>(held_.size()); }
    bool empty() const { return held_.empty(); }
    ListBoxRow& operator[](qsizetype i) { return *held_[static_cast<std::size_t>(i)]; }
    const ListBoxRow& operator[](qsizetype i) const { return *held_[static_cast<std::size_t>(i)]; }
    iterator begin() { return iterator(held_.begin()); }
    iterator end() { return iterator(held_.end()); }
    const_iterator begin() const { return const_iterator(held_.cbegin()); }
    const_iterator end() const { return const_iterator(held_.cend()); }
    void insert(qsizetype i, ListBoxRow&& row)
    {
        auto* made = new ListBoxRow(std::move(row));
        try {
            held_.insert(held_.begin() + i, made);
        } catch (...) {
            delete made;
            throw;
        }
    }
    void remove(qsizetype i)
    {
        delete held_[static_cast<std::size_t>(i)];
        held_.erase(held_.begin() + i);
    }
    void reserve(qsizetype n) { held_.reserve(static_cast<std::size_t>(n)); }
    void push_back(ListBoxRow&& row) { insert(size(), std::move(row)); }
    void clear()
    {
        for (ListBoxRow* row : held_)
            delete row;
        Held().swap(held_);
    }

private:
    Held held_;
};

// The list box: a channel's nick list, a list window's lines, a custom
// window's list. It holds its rows in one flat vector (text, item data,
// colour, selection) and paints the rows in view itself; its scroll bars are
// made when the rows first need them. Rows are numbered from 0.
class ListBox final : public QFrame, public RowList {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    WindowRecord* record() const;
    // Holds the list's repaints back while its rows change: the rows that
    // change within TextArea::kPaintGapMs are shown by one repaint at its end
    // (a busy channel's members come and go many times a second).
    void holdPaints();
    bool paintsHeld() const { return paints_held_; }

    // ---- Rows ----
    int count() const override { return static_cast<int>(rows_.size()); }
    QString rowText(int row) const override;
    std::string rowTextBytes(int row) const;  // UTF-8
    // The item data: a colour word (a palette index in a nick list). A row
    // given none answers false and 0.
    bool rowHasData(int row) const;
    std::uint32_t rowData(int row) const;
    void setRowData(int row, std::uint32_t data);
    // The row's text colour; an invalid colour paints it in the list's own.
    QColor rowColour(int row) const;
    void setRowColour(int row, const QColor& colour);
    void setRowText(int row, const QString& text);
    // A second text a caller keeps with a row (a line as it came, before it
    // was laid out for showing); empty unless set.
    QString rowAside(int row) const;
    void setRowAside(int row, const QString& text);
    // A row painted in the bold face of the list's font.
    bool rowBold(int row) const;
    void setRowBold(int row, bool on);
    // Inserts a row before row (at the end when row is out of range, in text
    // order in a sorted list); answers its row. The caret and the selected
    // rows stay on their rows; the top row stays where it is.
    int insertRow(int row, const QString& text);
    int insertRow(int row, const QString& text, std::uint32_t data, const QColor& colour);
    // Removes a row: a caret on it stays at its place (the last row when it
    // was the last), a caret below it moves up with its row.
    void removeRow(int row);
    void clear();

    // ---- Selection and caret ----
    bool isRowSelected(int row) const override;
    void setRowSelected(int row, bool on) override;
    std::vector<int> selectedRows() const;
    void clearSelection() override;
    void selectAll();
    // Extended (several rows, with Ctrl and Shift) or single selection.
    void setExtendedSelection(bool on);
    bool extendedSelection() const override { return extended_; }
    // The caret row, -1 when none.
    int currentRow() const override { return caret_; }
    // Moves the caret and brings it into view: a single-selection list
    // selects it alone, an extended one adds it to the selection.
    void setCurrentRow(int row);
    // Moves the caret alone (no selection change, no scrolling).
    void setCaret(int row) override;
    // Selects the row alone, with the caret on it, and brings it into view.
    void selectOnly(int row) override;

    // ---- Order ----
    void setSorted(bool on);
    bool isSorted() const { return sorted_; }

    // ---- Geometry and scrolling ----
    int topRow() const { return top_; }
    void setTopRow(int row);
    // The row under a point of the widget, -1 when none.
    int rowAt(const QPoint& point) const;
    // The row's rectangle in the widget (it may lie outside the rows' area).
    QRect rowRect(int row) const;
    // The area the rows are painted in: inside the frame, beside the bars.
    QRect rowArea() const;
    void scrollToRow(int row);
    // Scrolls by a line or a page (kScrollLineUp and friends).
    void scrollBy(int code);
    int rowHeight() const;
    // The whole rows that fit in the rows' area (at least 1).
    int visibleRows() const;
    // A fixed row height; 0 takes the style's height for the font.
    void setRowHeight(int height);
    // Whether a horizontal scroll bar may show when a row is wider than the
    // list (it may by default).
    void setHorizontalBarAllowed(bool on);
    // The width of the widest row's text.
    int widestRow() const;
    // The scroll bars; null until first needed.
    QScrollBar* verticalBar() const { return vbar_; }
    QScrollBar* horizontalBar() const { return hbar_; }

signals:
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using Row = ListBoxRow;
    enum : std::uint8_t { kHasData = 1, kHasColour = 2, kSelected = 4, kBold = 8, kBase = 16 };
    bool valid(int row) const { return row >= 0 && row < count(); }
    int measure(Row& row) const;
    // The widest row's width follows the rows that come and go.
    void widthAdded(int width);
    void widthRemoved(int width);
    int sortedPlace(const QString& text) const;
    int maxTop() const;
    void syncBars();
    void placeBars(const QRect& inside, int extent);
    void moveCaret(int row, Qt::KeyboardModifiers mods, bool from_mouse);
    // Selects from..to on top of the rows selected before the range began
    // (a range that follows a range replaces it).
    void selectRange(int from, int to);
    void clickRow(int row, Qt::KeyboardModifiers mods);
    void repaintRow(int row);
    void setCaretQuiet(int row);
    void selectRow(int row, bool on);
    void fontChanged();

    ListBoxRows rows_;
    QList<QString> asides_;  // one per row once a row has one
    int top_ = 0;
    int caret_ = -1;
    int anchor_ = -1;
    int soft_row_ = -1;        // selected by the last setCurrentRow alone
    int pressed_row_ = -1;
    int selected_count_ = 0;
    int left_ = 0;             // pixels scrolled sideways
    int fixed_height_ = 0;
    mutable int style_height_ = 0;
    int widest_ = 0;
    int widest_rows_ = 0;      // how many rows are that wide
    bool widest_dirty_ = false;
    bool extended_ = false;
    bool sorted_ = false;
    bool hbar_allowed_ = true;
    bool dragging_ = false;
    bool ranging_ = false;     // the last selection change was a range
    bool syncing_ = false;
    bool paints_held_ = false;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QRect area_;                  // the rows' area, kept by syncBars()
    QFontMetrics metrics_{QFont()};  // the list's font, kept by fontChanged()
};

// Emitted after a list box was made (owner drawing, sorting, pointer
// tracking), in this order.
enum ListboxMadeOrder {
    kListboxMadeInput = 10,
    kListboxMadeClicks = 20,
};
extern Signal<void(ListBox* list, WindowRecord* rec)> listbox_made;

// The text area and (unless a picture window) its scroll bar. 0 on failure.
int win_create_text_area(WindowRecord* rec);
// Creates or restyles the list box. 0 on failure.
int win_create_listbox(WindowRecord* rec, int style);
// A control's frame: sunken (the border style 3), else none.
void win_set_sunken(QFrame* frame, int sunken);
