// The list box: a light frame that holds and paints its own rows (a
// channel's nick list, a custom window's side list, the list windows).
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QList>
#include <QRegion>
#include <QRgb>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "model/window_record.h"
#include "platform/platform_utils.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QWheelEvent;
class SteadyScrollBar;

// A row of a list box. Rows move in memory as they are (a row that comes or
// goes shifts the rows below it in one block).
struct ListBoxRow {
    QString text;
    std::string bytes;  // what the row stands for, when its text does not give it back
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
// window's list. It holds its rows (text, item data, colour, selection)
// apart, reached through one array of pointers, and paints the rows in view
// itself; its scroll bars are made when the rows first need them, and rows
// are measured when the bars are settled. Rows are numbered from 0.
class ListBox final : public QFrame, public RowList {
    Q_OBJECT
    // The control id, as TextArea's (display/child_controls.h).
    Q_PROPERTY(int controlId READ controlId WRITE setControlId)
public:
    explicit ListBox(QWidget* parent);
    int controlId() const { return control_id_; }
    void setControlId(int id);
    WindowRecord* record() const;
    // Holds the list's repaints back while its rows change: the rows that
    // change within TextArea::kPaintGapMs are shown by one repaint at its end,
    // and the bars are settled then, once (a busy channel's members come and
    // go many times a second). A bar whose range and place did not change is
    // not repainted.
    void holdPaints();
    bool paintsHeld() const { return paints_held_; }

    // ---- Rows ----
    int count() const override { return static_cast<int>(rows_.size()); }
    QString rowText(int row) const override;
    // The row's bytes: those set with setRowBytes, else its text in UTF-8.
    std::string rowTextBytes(int row) const;
    // Keeps the bytes a row's text was read from (a nick in a legacy
    // character set), for those who take the row back as bytes; a new text
    // drops them.
    void setRowBytes(int row, std::string bytes);
    // The item data: a colour word (a palette index in a nick list). A row
    // given none answers false and 0.
    bool rowHasData(int row) const;
    std::uint32_t rowData(int row) const;
    void setRowData(int row, std::uint32_t data);
    // The row's text colour; an invalid colour paints it in the list's own.
    QColor rowColour(int row) const;
    void setRowColour(int row, const QColor& colour);
    // Rows drawn in a colour of their own take it again from the colour
    // value they hold, after the palette or the colour items changed.
    void recolourRows();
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
    int selectedCount() const { return selected_count_; }
    // Counts every change of the rows' texts or order (added, removed,
    // changed, sorted, cleared): a reader that kept a place in the list
    // sees from it whether the place still holds.
    std::uint64_t textChanges() const { return text_changes_; }
    // The n-th selected row (n from 0, rows in order), -1 past the last.
    int selectedRowAt(int n) const;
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
    // Ends a drag that selects rows with the button down, as letting the
    // button go would: later moves of the pointer select nothing more.
    void endSelectionDrag();

    // A note painted in the list's place while it has no rows (what the
    // window shows and how to fill it); empty for none.
    void setEmptyNote(const QString& note);
    QString emptyNote() const { return empty_note_; }

    // ---- Order ----
    void setSorted(bool on);
    // Rows whose text holds formatting codes are painted formatted (bold,
    // colours, underline, reverse), in the window's font, from the colour
    // value each row holds as its data (the lists of script windows and the
    // tool lists). In a script's list the n-th TAB goes to the n-th tab
    // stop; in the others a TAB goes to the next stop past the text, as in
    // plain rows.
    void setFormattedRows(bool on, bool script_tabs = false);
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
    // Tab stops in tab units of the list's font, rising (0 ends the list): a
    // TAB in a row's text then moves on to the first stop beyond the text
    // before it (in a list of formatted rows, the n-th TAB to the n-th
    // stop), and past the last stop by eight units. Without stops a TAB is
    // drawn as the font draws it.
    void setTabStops(const std::array<int, 50>& stops);

signals:
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintFormattedRow(QPainter& painter, int row);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    bool tabbed(const QString& text) const { return !tab_stops_.empty() && text.contains(QLatin1Char('\t')); }
    // Lays out a text with TABs at the stops: its width, and drawn at `at`
    // (the base line's start) when a painter is given.
    qreal nextTabStop(qreal x, qreal unit, std::size_t& stop) const;
    qreal tabbedText(QPainter* painter, const QPointF& at, const QString& text, const QFontMetricsF& fm) const;
    // The widest row's width follows the rows that come and go.
    void widthAdded(int width);
    void widthRemoved(int width);
    // A row's text or weight changed: it is measured again when the bars
    // are settled, and repainted.
    void rowWidthChanged(int row);
    int sortedPlace(const QString& text) const;
    int maxTop() const;
    // The whole rows the inside holds without bars: the most the list can
    // show.
    int fullRows() const;
    // Rows came, went or changed their text: the bars are settled before
    // anything that depends on them is asked or painted (a row's width is
    // measured there, not as the row comes in).
    void barsOwed();
    void settleBars() const;
    void keepTopInRange();
    void syncBars();
    void placeBars(const QRect& inside, int extent);
    void moveCaret(int row, Qt::KeyboardModifiers mods, bool from_mouse);
    // Selects from..to on top of the rows selected before the range began
    // (a range that follows a range replaces it).
    void selectRange(int from, int to);
    void clickRow(int row, Qt::KeyboardModifiers mods);
    void repaintRow(int row);
    // Repaints all rows, or those within `rect`: at once, or when the paints
    // held back are let go.
    void updateRows();
    void updateRows(const QRect& rect);
    void releasePaints();
    // Lets every held list go (the shared timer's end).
    static void releaseHeldLists();
    void setCaretQuiet(int row);
    void selectRow(int row, bool on);
    void fontChanged();
    // Takes the style's scroll bar extent and focus frame margin again.
    void keepStyleMetrics();

    ListBoxRows rows_;
    std::vector<int> tab_stops_;  // in tab units, rising
    int tab_unit_ = 0;            // pixels, from the font
    QList<QString> asides_;  // one per row once a row has one
    QString empty_note_;
    int top_ = 0;
    int caret_ = -1;
    int anchor_ = -1;
    int soft_row_ = -1;        // selected by the last setCurrentRow alone
    int pressed_row_ = -1;
    int selected_count_ = 0;
    // The selected rows in order, worked out when asked after a change, so
    // that a script walking the selection of a long list does not scan the
    // whole list at every step.
    mutable std::vector<int> selection_;
    mutable bool selection_known_ = false;
    std::uint64_t text_changes_ = 0;
    int left_ = 0;             // pixels scrolled sideways
    int fixed_height_ = 0;
    mutable int style_height_ = 0;
    int widest_ = 0;
    int widest_rows_ = 0;      // how many rows are that wide
    int unmeasured_ = 0;       // rows not measured yet (while not dirty)
    bool widest_dirty_ = false;
    bool extended_ = false;
    bool formatted_rows_ = false;
    bool script_tabs_ = false;  // the n-th TAB to the n-th stop
    bool sorted_ = false;
    bool hbar_allowed_ = true;
    bool dragging_ = false;
    bool ranging_ = false;     // the last selection change was a range
    bool syncing_ = false;
    bool bars_owed_ = false;   // syncBars() is due
    bool settle_posted_ = false;
    bool paints_held_ = false;
    bool held_all_ = false;       // every row is owed a repaint at the release
    QRegion held_region_;         // else the rows owed one
    SteadyScrollBar* vbar_ = nullptr;
    SteadyScrollBar* hbar_ = nullptr;
    QRect area_;                  // the rows' area, kept by syncBars()
    QFontMetrics metrics_{QFont()};  // the list's font, kept by fontChanged()
    // The style's scroll bar extent, and the room the focus frame takes
    // beside a row's text; kept by keepStyleMetrics().
    int bar_extent_ = 0;
    int focus_margin_ = 0;
    int control_id_;
};
