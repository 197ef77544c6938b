// The list box: its rows, selection and caret, order, geometry and scroll
// bars, painting and input.
#include "display/list_box.h"
#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/fonts.h"
#include "display/input_procs.h"
#include "display/window_queries.h"
#include "core/text_buffer.h"
#include "display/draw.h"
#include "model/colors.h"
#include "model/window_record.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/app_messages.h"

namespace {

// Whether a row's text holds a formatting code (bold, colour, TAB, plain,
// reverse, underline), read on the text as it is held: a row painted or
// sorted is not copied out for the test.
bool has_format_codes(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && (u == 0x02 || u == 0x03 || u == 0x09 || u == 0x0F || u == 0x16 || u == 0x1F))
            return true;
    }
    return false;
}

} // namespace

ListBox::ListBox(QWidget* parent) : QFrame(parent), control_id_(kCtlListBox)
{
    setObjectName(QStringLiteral("ListBox"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    metrics_ = fontMetrics();
    font_metrics_from(metrics_.averageCharWidth(), metrics_.maxWidth(), metrics_.height(), nullptr, nullptr,
                      &tab_unit_);
    keepStyleMetrics();
    syncBars();
}

void ListBox::setControlId(int id)
{
    control_id_ = id;
    control_id_changed(this);
}

WindowRecord* ListBox::record() const
{
    return win_record_of(win_owner_hwnd(const_cast<ListBox*>(this)));
}

namespace {
// The lists whose paints are held, let go together by one timer: a NICK
// seen in a thousand channels holds a thousand lists, and a timer each cost
// more than the paints they hold back. A list let go holds again only with
// a new round of the timer, so its paints stay a gap apart.
std::vector<QPointer<ListBox>> g_held_lists;
QPointer<QTimer> g_held_lists_timer;
}  // namespace

void ListBox::holdPaints()
{
    if (paints_held_)
        return;
    paints_held_ = true;
    g_held_lists.emplace_back(this);
    if (!g_held_lists_timer) {
        g_held_lists_timer = new QTimer(qApp);
        g_held_lists_timer->setSingleShot(true);
        g_held_lists_timer->setInterval(TextArea::kPaintGapMs);
        QObject::connect(g_held_lists_timer.data(), &QTimer::timeout, &ListBox::releaseHeldLists);
    }
    if (!g_held_lists_timer->isActive())
        g_held_lists_timer->start();
}

void ListBox::releaseHeldLists()
{
    for (const QPointer<ListBox>& list : std::exchange(g_held_lists, {}))
        if (list)
            list->releasePaints();
}

void ListBox::releasePaints()
{
    paints_held_ = false;
    // A list out of sight drops what it held; its bars settle when it is
    // painted again (or when they are asked for).
    if (control_out_of_sight(this)) {
        held_all_ = false;
        held_region_ = QRegion();
        return;
    }
    settleBars();
    if (held_all_)
        update(rowArea());
    else if (!held_region_.isEmpty())
        update(held_region_.intersected(rowArea()));
    held_all_ = false;
    held_region_ = QRegion();
}

void ListBox::updateRows()
{
    if (paints_held_)
        held_all_ = true;
    else
        update();
}

void ListBox::updateRows(const QRect& rect)
{
    if (rect.isEmpty())
        return;
    if (!paints_held_)
        update(rect);
    else if (!held_all_)
        held_region_ += rect;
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
    const Row& r = rows_[row];
    return r.bytes.empty() ? to_utf8(r.text) : r.bytes;
}

void ListBox::setRowBytes(int row, std::string bytes)
{
    if (valid(row)) {
        rows_[row].bytes = std::move(bytes);
        ++text_changes_;
    }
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

void ListBox::recolourRows()
{
    bool changed = false;
    for (Row& r : rows_) {
        if (!(r.flags & kHasColour) || !(r.flags & kHasData))
            continue;
        const QRgb rgba = color_rgb_to_argb(color_rgb(r.data));
        if (rgba != r.colour) {
            r.colour = rgba;
            changed = true;
        }
    }
    if (changed)
        update();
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
    r.text = text;
    r.bytes.clear();
    ++text_changes_;
    rowWidthChanged(row);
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
    rowWidthChanged(row);
}

void ListBox::rowWidthChanged(int row)
{
    Row& r = rows_[row];
    widthRemoved(r.width);
    r.width = -1;
    if (!widest_dirty_)
        ++unmeasured_;
    barsOwed();
    keepTopInRange();
    repaintRow(row);
}

int ListBox::measure(Row& row) const
{
    if (row.width < 0 && formatted_rows_ && tabbed(row.text)) {
        // Its formatting codes take no room.
        std::string bytes = row.text.toStdString();
        text_strip_codes(bytes, kStripBold | kStripUnderline | kStripReverse | kStripColour);
        QFont f = font();
        f.setBold((row.flags & kBold) != 0);
        row.width = static_cast<int>(std::ceil(tabbedText(nullptr, {}, QString::fromStdString(bytes), QFontMetricsF(f))));
    }
    if (row.width < 0) {
        if (row.flags & kBold) {
            QFont bold = font();
            bold.setBold(true);
            row.width = tabbed(row.text) ? static_cast<int>(std::ceil(tabbedText(nullptr, {}, row.text, QFontMetricsF(bold))))
                                         : QFontMetrics(bold).horizontalAdvance(row.text);
        } else {
            row.width = tabbed(row.text) ? static_cast<int>(std::ceil(tabbedText(nullptr, {}, row.text, QFontMetricsF(font()))))
                                         : metrics_.horizontalAdvance(row.text);
        }
    }
    return row.width;
}

void ListBox::setTabStops(const std::array<int, 50>& stops)
{
    std::vector<int> kept;
    for (int stop : stops) {
        if (stop <= 0)
            break;
        kept.push_back(stop);
    }
    if (kept == tab_stops_)
        return;
    tab_stops_ = std::move(kept);
    fontChanged();
}

// Where the text after a TAB starts, from the column reached and the next
// stop not yet used: the first stop past the text, or eight units on when
// the stops are used up. A script's list sends the n-th TAB to the n-th stop.
qreal ListBox::nextTabStop(qreal x, qreal unit, std::size_t& stop) const
{
    if (script_tabs_)
        return stop < tab_stops_.size() ? tab_stops_[stop++] * unit : x + 8 * unit;
    while (stop < tab_stops_.size()) {
        const qreal at_stop = tab_stops_[stop++] * unit;
        if (at_stop > x)
            return at_stop;
    }
    return x + 8 * unit;
}

qreal ListBox::tabbedText(QPainter* painter, const QPointF& at, const QString& text, const QFontMetricsF& fm) const
{
    const qreal unit = tab_unit_ > 0 ? tab_unit_ : 5;
    qreal x = 0;
    std::size_t stop = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), from);
        const QString part = text.mid(from, tab < 0 ? -1 : tab - from);
        if (!part.isEmpty()) {
            if (painter)
                painter->drawText(QPointF(at.x() + x, at.y()), part);
            x += fm.horizontalAdvance(part);
        }
        if (tab < 0)
            return x;
        x = nextTabStop(x, unit, stop);
        from = tab + 1;
    }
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
        self->unmeasured_ = 0;
    } else if (unmeasured_ > 0) {
        // The rows that came in since the last call, in one pass.
        auto* self = const_cast<ListBox*>(this);
        for (Row& r : self->rows_)
            if (r.width < 0)
                self->widthAdded(measure(r));
        self->unmeasured_ = 0;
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
    if (width < 0)
        --unmeasured_;
    else if (width >= widest_ && --widest_rows_ <= 0)
        widest_dirty_ = true;
}

namespace {

// What a sorted list orders a line by: the text as shown, its formatting
// codes removed.
QString sort_key(const QString& text)
{
    if (!has_format_codes(text))
        return text;
    std::string bytes = text.toStdString();
    text_strip_codes(bytes, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    return QString::fromStdString(bytes);
}

// The code point at i (a surrogate pair as one), i moved past it.
char32_t code_at(const QString& s, qsizetype& i)
{
    const QChar c = s[i++];
    if (c.isHighSurrogate() && i < s.size() && s[i].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[i++]);
    return c.unicode();
}

// In the order a sorted window keeps its text lines: case ignored, the
// Turkish letters in their places in the alphabet.
bool sorts_below(const QString& a_key, const QString& b_key)
{
    qsizetype i = 0, j = 0;
    while (i < a_key.size() && j < b_key.size()) {
        const std::uint32_t wa = text_sort_weight(code_at(a_key, i));
        const std::uint32_t wb = text_sort_weight(code_at(b_key, j));
        if (wa != wb)
            return wa < wb;
    }
    return i >= a_key.size() && j < b_key.size();
}

} // namespace

int ListBox::sortedPlace(const QString& text) const
{
    // Before the first row that does not sort below it (equal texts: the
    // new row goes first).
    const QString key = sort_key(text);
    auto it = std::lower_bound(rows_.begin(), rows_.end(), key, [](const Row& r, const QString& k) {
        return sorts_below(sort_key(r.text), k);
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
        ++unmeasured_;
    else
        widest_dirty_ = true;
    rows_.insert(row, std::move(r));
    selection_known_ = false;
    ++text_changes_;
    if (!asides_.empty())
        asides_.insert(std::min<qsizetype>(row, asides_.size()), QString());
    if (caret_ >= row)
        ++caret_;
    if (anchor_ >= row)
        ++anchor_;
    if (soft_row_ >= row)
        ++soft_row_;
    barsOwed();
    if (row < top_ + fullRows() + 1)
        updateRows();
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
    selection_known_ = false;
    ++text_changes_;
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
    barsOwed();
    keepTopInRange();
    updateRows();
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
    selection_known_ = false;
    ++text_changes_;
    caret_ = anchor_ = pressed_row_ = soft_row_ = -1;
    top_ = 0;
    left_ = 0;
    widest_ = 0;
    widest_rows_ = 0;
    widest_dirty_ = false;
    unmeasured_ = 0;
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
    selection_known_ = false;
    repaintRow(row);
    emit selectionChanged();
}

std::vector<int> ListBox::selectedRows() const
{
    if (selected_count_ <= 0)
        return {};
    if (!selection_known_) {
        selection_.clear();
        selection_.reserve(static_cast<std::size_t>(selected_count_));
        for (int i = 0; i < count(); ++i)
            if (rows_[i].flags & kSelected)
                selection_.push_back(i);
        selection_known_ = true;
    }
    return selection_;
}

int ListBox::selectedRowAt(int n) const
{
    if (n < 0 || n >= selected_count_)
        return -1;
    if (!selection_known_)
        selectedRows();
    return n < static_cast<int>(selection_.size()) ? selection_[static_cast<std::size_t>(n)] : -1;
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
    selection_known_ = false;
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
    selection_known_ = false;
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
        selection_known_ = false;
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
    std::vector<QString> keys(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        keys[i] = sort_key(rows_[static_cast<qsizetype>(i)].text);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return sorts_below(keys[a], keys[b]); });
    ListBoxRows sorted;
    sorted.reserve(rows_.size());
    QList<QString> sorted_asides;
    for (std::size_t i : order) {
        sorted.push_back(std::move(rows_[static_cast<qsizetype>(i)]));
        if (!asides_.empty())
            sorted_asides.push_back(static_cast<qsizetype>(i) < asides_.size() ? std::move(asides_[static_cast<qsizetype>(i)]) : QString());
    }
    rows_ = std::move(sorted);
    selection_known_ = false;
    ++text_changes_;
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
    settleBars();
    return area_;
}

int ListBox::fullRows() const
{
    return std::max(1, contentsRect().height() / rowHeight());
}

void ListBox::barsOwed()
{
    if (bars_owed_)
        return;
    bars_owed_ = true;
    // A list in view settles before it is painted, or when it lets go of the
    // paints it holds; one out of sight when it is painted or asked.
    if (!control_out_of_sight(this) && !settle_posted_ && !paints_held_) {
        settle_posted_ = true;
        QMetaObject::invokeMethod(this, [this] {
            settle_posted_ = false;
            settleBars();
        }, Qt::QueuedConnection);
    }
}

void ListBox::settleBars() const
{
    if (bars_owed_ && !syncing_)
        const_cast<ListBox*>(this)->syncBars();
}

void ListBox::keepTopInRange()
{
    // No row count and no bar can take the top row out of range while it is
    // within the rows the list shows without bars: only past that are the
    // bars settled (which brings the top row back into range).
    if (top_ > 0 && top_ > std::max(0, count() - fullRows()))
        settleBars();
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
    // The top row is always in range: asked for again, it stays.
    if (row == top_)
        return;
    row = std::clamp(row, 0, maxTop());
    if (row == top_)
        return;
    top_ = row;
    if (vbar_) {
        syncing_ = true;
        vbar_->setValue(top_);
        syncing_ = false;
    }
    updateRows();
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
    const int width = std::max(area.width(), hbar_allowed_ ? widestRow() + focus_margin_ : 0);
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
    bars_owed_ = false;
    const QRect inside = contentsRect();
    const int height = rowHeight();
    const int extent = bar_extent_;
    const int margin = focus_margin_;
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
        vbar_ = new SteadyScrollBar(Qt::Vertical, this);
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
        hbar_ = new SteadyScrollBar(Qt::Horizontal, this);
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
    if (vbar_)
        vbar_->setAll(0, need_v ? max_top : 0, page, vbar_->singleStep(), top_);
    const int max_left = need_h ? std::max(0, widestRow() + margin - rowArea().width()) : 0;
    left_ = std::clamp(left_, 0, max_left);
    if (hbar_)
        hbar_->setAll(0, max_left, std::max(1, rowArea().width()), std::max(1, metrics_.averageCharWidth() * 2),
                      left_);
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
    // A row is repainted with the rows next to it: in a row as high as its
    // font the marks over capitals (the dots and breves of Turkish letters)
    // reach into the row above, and a row drawn alone would leave its old
    // marks there, or cover a neighbour's.
    if (!valid(row) || row < top_ - 1 || control_out_of_sight(this))
        return;
    const int height = rowHeight();
    if (bars_owed_) {
        // The bars are not settled: the row's band across the whole inside
        // holds the row wherever the bars end up.
        if (row > top_ + fullRows())
            return;
        const QRect inside = contentsRect();
        updateRows(QRect(inside.left(), inside.top() + (row - top_ - 1) * height, inside.width(), 3 * height)
                       .intersected(inside));
        return;
    }
    if (row > top_ + visibleRows())
        return;
    updateRows(rowRect(row).adjusted(0, -height, 0, height).intersected(rowArea()));
}

void ListBox::keepStyleMetrics()
{
    bar_extent_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    focus_margin_ = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void ListBox::fontChanged()
{
    metrics_ = fontMetrics();
    font_metrics_from(metrics_.averageCharWidth(), metrics_.maxWidth(), metrics_.height(), nullptr, nullptr,
                      &tab_unit_);
    keepStyleMetrics();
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
    else if (event->type() == QEvent::ScreenChangeInternal) {
        // The style's sizes may follow the screen's resolution.
        keepStyleMetrics();
        syncBars();
    }
    return QFrame::event(event);
}

void ListBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        fontChanged();
    QFrame::changeEvent(event);
}

void ListBox::showEvent(QShowEvent* event)
{
    settleBars();
    QFrame::showEvent(event);
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    syncBars();
}

void ListBox::paintEvent(QPaintEvent* event)
{
    // Only what the event asks for within the rows' area: a scroll bar
    // repainted alone (its range moved) asks for its own strip, which no row
    // lies under.
    const QRect area = rowArea();
    const QRegion wanted = event->region().intersected(area);
    if (!rows_.empty() && !wanted.isEmpty()) {
        const QRect bounds = wanted.boundingRect();
        QPainter painter(this);
        painter.setClipRegion(wanted);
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
        // A plain row (not selected, no caret, one line, in a list written
        // left to right) is its text alone, drawn where and as the style
        // draws an item's text: in the row's colour, a text margin in from
        // the left, centred on the row's height, cut short with an ellipsis
        // when it is wider than the row.
        const QColor own_colour = text_brush.color();
        const int text_margin = focus_margin_ / 2;
        const bool left_to_right = layoutDirection() == Qt::LeftToRight;
        QFont bold_font;
        std::optional<QFontMetricsF> bold_metrics;
        const QFontMetricsF plain_metrics(base.font);
        const bool focus = hasFocus() && caret_ >= 0;
        const int height = rowHeight();
        // The rows next to the asked band are drawn too (within it): the
        // marks over their capitals reach into it.
        const int first = std::max(top_ + (bounds.top() - area.top()) / height - 1, std::max(top_ - 1, 0));
        const int last = std::min(count() - 1, top_ + (bounds.bottom() - area.top()) / height + 1);
        painter.setFont(base.font);
        bool bold_set = false;
        for (int i = first; i <= last; ++i) {
            const Row& r = rows_[i];
            const bool caret_row = focus && i == caret_;
            if (formatted_rows_ && has_format_codes(r.text)) {
                paintFormattedRow(painter, i);
                bold_set = false;
                painter.setFont(base.font);
                continue;
            }
            if (left_to_right && !(r.flags & kSelected) && !caret_row && !r.text.contains(QLatin1Char('\n'))) {
                if (r.text.isEmpty())
                    continue;
                const bool bold = r.flags & kBold;
                if (bold && !bold_metrics) {
                    bold_font = base.font;
                    bold_font.setBold(true);
                    bold_metrics.emplace(bold_font);
                }
                if (bold != bold_set) {
                    painter.setFont(bold ? bold_font : base.font);
                    bold_set = bold;
                }
                const QFontMetricsF& fm = bold ? *bold_metrics : plain_metrics;
                const QRect row_rect = rowRect(i);
                const QRect text_rect = row_rect.adjusted(text_margin, 0, -text_margin, 0);
                // The line, its height in whole pixels, centred on the row
                // from a whole pixel.
                const int line_height = static_cast<int>(std::ceil(fm.ascent() + fm.descent()));
                const int top = text_rect.top() + text_rect.height() / 2 - line_height / 2;
                painter.setPen((r.flags & kHasColour) ? QColor::fromRgba(r.colour) : own_colour);
                if (tabbed(r.text)) {
                    // Columns at the tab stops, cut at the row's end.
                    painter.save();
                    painter.setClipRect(line_height > height ? row_rect : text_rect, Qt::IntersectClip);
                    tabbedText(&painter, QPointF(text_rect.left(), top + fm.ascent()), r.text, fm);
                    painter.restore();
                    continue;
                }
                const qreal width = r.width >= 0 ? r.width : fm.horizontalAdvance(r.text);
                const QString text = width > text_rect.width()
                                         ? fm.elidedText(r.text, Qt::ElideRight, text_rect.width())
                                         : r.text;
                if (line_height > height) {
                    // A row set lower than its font: the text stays within it.
                    painter.save();
                    painter.setClipRect(row_rect, Qt::IntersectClip);
                    painter.drawText(QPointF(text_rect.left(), top + fm.ascent()), text);
                    painter.restore();
                } else {
                    painter.drawText(QPointF(text_rect.left(), top + fm.ascent()), text);
                }
                continue;
            }
            QStyleOptionViewItem opt = base;
            opt.rect = rowRect(i);
            if (r.flags & kSelected)
                opt.state |= QStyle::State_Selected;
            if (caret_row)
                opt.state |= QStyle::State_HasFocus;
            opt.palette.setBrush(QPalette::Text, (r.flags & kHasColour) ? QBrush(QColor::fromRgba(r.colour)) : text_brush);
            if (r.flags & kBold) {
                opt.font.setBold(true);
                opt.fontMetrics = QFontMetrics(opt.font);
            }
            if (tabbed(r.text) && !r.text.contains(QLatin1Char('\n'))) {
                // The style draws the row's ground and focus; the columns
                // are drawn over it, in the colour the style would take.
                style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, this);
                const QRect text_rect = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this)
                                            .adjusted(text_margin, 0, -text_margin, 0);
                const QFontMetricsF fm(opt.font);
                const int line_height = static_cast<int>(std::ceil(fm.ascent() + fm.descent()));
                const int top = text_rect.top() + text_rect.height() / 2 - line_height / 2;
                painter.save();
                painter.setFont(opt.font);
                painter.setPen(opt.palette.color((r.flags & kSelected) ? QPalette::HighlightedText : QPalette::Text));
                painter.setClipRect(opt.rect, Qt::IntersectClip);
                tabbedText(&painter, QPointF(text_rect.left(), top + fm.ascent()), r.text, fm);
                painter.restore();
                continue;
            }
            opt.text = r.text;
            if (opt.text.contains(QLatin1Char('\n')))
                opt.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, this);
        }
    } else if (rows_.empty() && !empty_note_.isEmpty() && !wanted.isEmpty()) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area.adjusted(6, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, empty_note_);
    }
    QFrame::paintEvent(event);
}

void ListBox::setFormattedRows(bool on, bool script_tabs)
{
    script_tabs = on && script_tabs;
    if (on == formatted_rows_ && script_tabs == script_tabs_)
        return;
    formatted_rows_ = on;
    script_tabs_ = script_tabs;
    update();
}

void ListBox::paintFormattedRow(QPainter& painter, int row)
{
    const Row& r = rows_[row];
    const QRect rect = rowRect(row);
    const bool selected = r.flags & kSelected;
    if (selected)
        painter.fillRect(rect, palette().brush(QPalette::Highlight));
    WindowRecord* rec = record();
    if (!rec)
        return;
    const int margin = focus_margin_ / 2;
    const int line_height = QFontMetrics(font()).height();
    const int top = rect.top() + (rect.height() - line_height) / 2;
    const std::uint32_t colour = (r.flags & kHasData) ? r.data : kColorListboxText;
    const QRect clip = rect.adjusted(margin, 0, -margin, 0);
    const std::string bytes = r.text.toStdString();
    if (script_tabs_ || bytes.find('\t') == std::string::npos) {
        draw_line(painter, rec->font_face, rec->font_size, rec->font_weight, rec->font_charset, rect.left() + margin,
                  top, clip, bytes, colour, kColorListbox, 0, selected ? 1 : 0, 0, 1, rec);
    } else {
        // Each column formatted on its own, at the stops a plain row's
        // columns take.
        const qreal unit = tab_unit_ > 0 ? tab_unit_ : 5;
        qreal x = 0;
        std::size_t stop = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = bytes.find('\t', from);
            const std::string part = bytes.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
            if (!part.empty())
                x += draw_line(painter, rec->font_face, rec->font_size, rec->font_weight, rec->font_charset,
                               rect.left() + margin + static_cast<int>(x), top, clip, part, colour, kColorListbox, 0,
                               selected ? 1 : 0, 0, 1, rec)
                         .width();
            if (tab == std::string::npos)
                break;
            x = nextTabStop(x, unit, stop);
            from = tab + 1;
        }
    }
    if (hasFocus() && row == caret_) {
        QStyleOptionFocusRect focus_rect;
        focus_rect.initFrom(this);
        focus_rect.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus_rect, &painter, this);
    }
}

void ListBox::setEmptyNote(const QString& note)
{
    if (note == empty_note_)
        return;
    empty_note_ = note;
    if (rows_.empty())
        update();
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

void ListBox::endSelectionDrag()
{
    dragging_ = false;
    pressed_row_ = -1;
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
