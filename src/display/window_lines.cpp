/*
 * Makes a window's text lines and list-box rows reachable by 1-based numbers for scripts. Text
 * lines are a linked list in which the wrapped parts of one printed line share a serial, so a
 * printed line is a run of nodes with equal serials, and walks step over whole runs. A per-window
 * LineCursor caches the last place found and the printed-line count. Every function that changes
 * the lines stamps it again, because any change to the head, the tail, their serials or the count
 * discards it. The list functions map numbers to rows of the window's ListBox, and the clearing
 * and nick-list helpers build on both.
 */
#include "display/window_lines.h"
#include "display/line_marker.h"

#include <QFontMetrics>

#include <algorithm>

#include "display/child_layout.h"
#include "display/child_controls.h"
#include "display/draw.h"
#include "display/list_box.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/record_slots.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "display/text_marking.h"
#include "display/wrap.h"

namespace {

// Where the last walk ended, with what the buffer looked like then. It is
// used only while the buffer still looks the same (first and last line,
// their serials and the count); any change made elsewhere (a printed line,
// a trim, a clear) makes it stale.
struct LineCursor {
    StringNode* head = nullptr;
    StringNode* tail = nullptr;
    int head_serial = 0;
    int tail_serial = 0;
    int line_count = -1;
    StringNode* node = nullptr;  // first part of printed line `index`
    int index = 0;
    int printed = -1;            // number of printed lines, -1 unknown
};
// There is one cursor per window, held in the record's state slots; win_clear_buffer resets it.
RecordSlot<LineCursor> cursor_slot;

LineCursor* valid_cursor(WindowRecord* rec)
{
    LineCursor* c = rec->state_slots.find(cursor_slot);
    if (!c || !rec->lines)
        return nullptr;
    // The head keeps the tail in its prev link, so the last node is found without a walk.
    StringNode* tail = rec->lines->prev;
    if (c->head != rec->lines || c->tail != tail || c->line_count != rec->line_count ||
        c->head_serial != rec->lines->serial || c->tail_serial != tail->serial)
        return nullptr;
    return c;
}

void stamp(WindowRecord* rec, StringNode* node, int index, int printed)
{
    LineCursor& c = rec->state_slots.get(cursor_slot);
    // With no lines the cursor is blanked, and valid_cursor rejects it anyway for as long as the
    // buffer stays empty.
    if (!rec->lines) {
        c = LineCursor{};
        return;
    }
    c.head = rec->lines;
    c.tail = rec->lines->prev;
    c.head_serial = c.head->serial;
    c.tail_serial = c.tail->serial;
    c.line_count = rec->line_count;
    c.node = node;
    // A stamp without a node keeps only the snapshot and the count, so the next lookup walks from
    // the head or the tail.
    c.index = node ? index : 0;
    c.printed = printed;
}

bool is_first_part(WindowRecord* rec, const StringNode* p)
{
    // The head is tested first because its prev is the tail, which can share the head's serial
    // when the whole buffer is one wrapped line.
    return p == rec->lines || p->prev->serial != p->serial;
}

// The first part of the printed line after the one that begins with p.
StringNode* next_printed(const StringNode* p)
{
    const int serial = p->serial;
    StringNode* q = p->next;
    while (q && q->serial == serial)
        q = q->next;
    return q;
}

// The first part of the printed line before the one that begins with p.
StringNode* prev_printed(WindowRecord* rec, StringNode* p)
{
    if (p == rec->lines)
        return nullptr;
    StringNode* q = p->prev;
    while (!is_first_part(rec, q))
        q = q->prev;
    return q;
}

StringNode* last_printed(WindowRecord* rec)
{
    if (!rec->lines)
        return nullptr;
    StringNode* q = rec->lines->prev;
    while (!is_first_part(rec, q))
        q = q->prev;
    return q;
}

// The first printed line that sorts above the text, null when none does:
// the place a line of a sorted window goes, after the lines equal to it.
// The lines are halved rather than compared one by one, so a full window
// costs a script a few comparisons per added line, not one per line held.
StringNode* sorted_place(WindowRecord* rec, int count, const std::string& text)
{
    StringNode* base = rec->lines;
    int len = count;
    // This is an upper-bound search. With count 4, half is 2 and mid is the third line. If that
    // line sorts at or below the text, base moves to the fourth line and len to 1. A last
    // comparison then keeps the fourth line, or leaves base null, which the caller treats as an
    // append.
    while (base && len > 0) {
        const int half = len / 2;
        StringNode* mid = base;
        for (int k = 0; k < half && mid; ++k)
            mid = next_printed(mid);
        if (!mid)
            break;
        if (text_sort_compare(mid->text, text) <= 0) {
            base = next_printed(mid);
            len -= half + 1;
        } else {
            len = half;
        }
    }
    return base;
}

int count_printed(WindowRecord* rec)
{
    int n = 0;
    for (StringNode* p = rec->lines; p; p = next_printed(p))
        ++n;
    return n;
}

int known_count(WindowRecord* rec)
{
    LineCursor* c = valid_cursor(rec);
    // A valid cursor with a known count saves the full walk. Otherwise the count is stored, in a
    // node-less stamp when no cursor matched.
    if (c && c->printed >= 0)
        return c->printed;
    const int n = count_printed(rec);
    if (c)
        c->printed = n;
    else
        stamp(rec, nullptr, 0, n);
    return n;
}

// Removes the parts of one printed line; returns the first part after it.
StringNode* remove_printed(WindowRecord* rec, StringNode* first)
{
    const int serial = first->serial;
    StringNode* p = first;
    while (p && p->serial == serial) {
        StringNode* next = p->next;
        // The marker pointer must not outlive the node it names.
        if (rec->marker_line == p)
            rec->marker_line = nullptr;
        rec->lines = strlist_remove(rec->lines, p);
        --rec->line_count;
        p = next;
    }
    // When the last line goes, the count is reset to 0.
    if (rec->line_count < 0 || !rec->lines)
        rec->line_count = rec->lines ? rec->line_count : 0;
    return p;
}

StringNode* make_line(WindowRecord* rec, const std::string& text, std::uint32_t colour, int wrap,
                      int indent)
{
    return line_node_new(rec, text, colour, wrap, indent, wrap ? 0 : wrap_area_width(rec));
}

ListBox* list_of(WindowRecord* rec)
{
    return rec && win_is_record(rec) ? rec->listbox.get() : nullptr;
}

// The row of line n (from 1), -1 when there is none.
int row_of(ListBox* list, int n)
{
    // Script numbers start at 1 and rows at 0, so n=1 is row 0, and n past the count gives -1.
    return list && n >= 1 && n <= list->count() ? n - 1 : -1;
}

QColor line_colour(std::uint32_t colour)
{
    return QColor::fromRgba(color_rgb_to_argb(color_rgb(colour)));
}

} // namespace

// ---- Printed lines ----

int wl_text_count(WindowRecord* rec)
{
    return rec && rec->lines ? known_count(rec) : 0;
}

StringNode* wl_text_line(WindowRecord* rec, int n)
{
    if (!rec || !rec->lines || n < 1)
        return nullptr;
    const int total = known_count(rec);
    if (n > total)
        return nullptr;
    // Start from the nearest known place.
    StringNode* p = rec->lines;
    int at = 1;
    int distance = n - 1;
    if (total - n < distance) {
        p = last_printed(rec);
        at = total;
        distance = total - n;
    }
    if (LineCursor* c = valid_cursor(rec); c && c->node && std::abs(c->index - n) < distance) {
        p = c->node;
        at = c->index;
    }
    while (p && at < n) {
        p = next_printed(p);
        ++at;
    }
    while (p && at > n) {
        p = prev_printed(rec, p);
        --at;
    }
    // Stamping the line found lets the next lookup near it walk only the difference.
    if (p)
        stamp(rec, p, n, total);
    return p;
}

std::string wl_text_joined(const StringNode* first)
{
    if (!first)
        return {};
    std::string out = first->text;
    // Continuation parts drop up to their indent's worth of leading spaces, so the joined text
    // carries no wrap indent. The result stops at kLongText bytes.
    for (const StringNode* p = first->next; p && p->serial == first->serial; p = p->next) {
        std::size_t skip = 0;
        while (skip < p->text.size() && skip < static_cast<std::size_t>(p->indent) &&
               p->text[skip] == ' ')
            ++skip;
        out.append(p->text, skip);
        if (out.size() >= kLongText) {
            out.resize(kLongText);
            break;
        }
    }
    return out;
}

int wl_text_find(WindowRecord* rec, const std::string& text)
{
    if (!rec)
        return 0;
    for (StringNode* p = rec->lines; p; p = next_printed(p)) {
        // A line whose parts are shorter than the text cannot equal it.
        if (p->text.size() > text.size())
            continue;
        // The comparison is exact and made on the joined text, so a wrapped line is matched as one
        // line.
        if (wl_text_joined(p) == text)
            return 1;
    }
    return 0;
}

int wl_text_add(WindowRecord* rec, const std::string& text, std::uint32_t colour, int sorted,
                int wrap, int indent)
{
    if (!rec)
        return 0;
    // The count and the cursor are read before the splice, since the splice changes the tail and
    // the count that valid_cursor checks.
    const int before = rec->lines ? known_count(rec) : 0;
    LineCursor* c = valid_cursor(rec);
    StringNode* keep = c ? c->node : nullptr;
    const int keep_index = c ? c->index : 0;
    StringNode* node = make_line(rec, text, colour, wrap, indent);
    if (!node)
        return 0;
    StringNode* at = sorted ? sorted_place(rec, before, node->text) : nullptr;
    const bool was_empty = rec->lines == nullptr;
    rec->lines = strlist_splice(rec->lines, at, node);
    rec->lines_cut_width = -1;
    rec->line_count = was_empty ? 1 : rec->line_count + 1;
    line_serial_own(rec, node);
    // A script adding line after line keeps the window within the buffer's
    // maximum, as printed lines and /loadbuf do; the oldest lines go, and
    // with them the place the last walk stopped.
    if (const int removed = line_trim(rec)) {
        // After a trim the cached node may be gone, so only the new count is kept. With before at
        // 10 and 1 line removed, that count is 10.
        stamp(rec, nullptr, 0, before + 1 - removed);
        return 1;
    }
    // An append leaves the cursor where it was; an insert moves the lines after it.
    if (at == nullptr)
        stamp(rec, keep, keep_index, before + 1);
    else
        stamp(rec, nullptr, 0, before + 1);
    return 1;
}

int wl_text_insert(WindowRecord* rec, int n, const std::string& text, std::uint32_t colour,
                   int wrap, int indent)
{
    if (!rec)
        return 0;
    // A number below 1 or past the last line appends the text, unsorted.
    StringNode* at = wl_text_line(rec, n);
    if (!at)
        return wl_text_add(rec, text, colour, 0, wrap, indent);
    const int total = known_count(rec);
    StringNode* node = make_line(rec, text, colour, wrap, indent);
    if (!node)
        return 0;
    rec->lines = strlist_splice(rec->lines, at, node);
    rec->lines_cut_width = -1;
    ++rec->line_count;
    line_serial_own(rec, node);
    // The new node sits before the old line n, so it becomes line n and the cursor points at it.
    stamp(rec, node, n, total + 1);
    return 1;
}

int wl_text_replace(WindowRecord* rec, int n, const std::string& text, std::uint32_t colour)
{
    StringNode* first = wl_text_line(rec, n);
    if (!first)
        return 0;
    const int total = known_count(rec);
    // The wrapped parts go; the first part takes the whole text and is cut
    // again when painted.
    StringNode* p = first->next;
    while (p && p->serial == first->serial) {
        StringNode* next = p->next;
        if (rec->marker_line == p)
            rec->marker_line = nullptr;
        rec->lines = strlist_remove(rec->lines, p);
        --rec->line_count;
        p = next;
    }
    first->text.assign(text, 0, std::min(text.size(), kLongText));
    // The colour is kept in the node's number field, where wl_text_set_colour also writes it.
    first->number = static_cast<int>(colour);
    first->wrapMode = 0;
    first->wrapWidth = 0;
    first->charWidth = 0;
    rec->lines_cut_width = -1;
    // The printed count is unchanged, but removing the parts changed line_count, so the cursor is
    // stamped again to stay valid.
    stamp(rec, first, n, total);
    return 1;
}

int wl_text_delete(WindowRecord* rec, int n, int m)
{
    if (!rec || n < 1)
        return 0;
    StringNode* p = wl_text_line(rec, n);
    if (!p)
        return 0;
    const int total = known_count(rec);
    if (m < 0 || m > total)
        m = total;
    int deleted = 0;
    for (int i = n; i <= m && p; ++i) {
        p = remove_printed(rec, p);
        ++deleted;
    }
    // The line after the deleted run becomes line n. When the run reached the end, the stamp has
    // no node.
    stamp(rec, p, p ? n : 0, total - deleted);
    return deleted;
}

int wl_text_set_colour(WindowRecord* rec, int n, std::uint32_t colour)
{
    StringNode* first = wl_text_line(rec, n);
    if (!first)
        return 0;
    // Every wrapped part takes the colour, so each display line of it is painted alike.
    for (StringNode* p = first; p && p->serial == first->serial; p = p->next)
        p->number = static_cast<int>(colour);
    return 1;
}

int wl_text_view(WindowRecord* rec, int n)
{
    StringNode* first = wl_text_line(rec, n);
    if (!first)
        return 0;
    // The view position counts display lines, every line cut.
    win_cut_lines_for_view(rec);
    int index = 0;
    for (StringNode* p = rec->lines; p && p != first; p = p->next)
        ++index;
    win_recalc_scroll(rec, 0);
    // The line's display index is clamped to the last scroll position, and a negative scroll_end
    // clamps it to 0.
    rec->scroll_pos = std::min(index, std::max(rec->scroll_end, 0));
    win_update_vscroll(rec);
    win_redraw(rec, 1);
    return 1;
}

int wl_text_at_bottom(const WindowRecord* rec)
{
    return rec && rec->scroll_pos >= rec->scroll_end;
}

void wl_text_changed(WindowRecord* rec, int was_at_bottom, int follow)
{
    if (!rec || !win_is_record(rec))
        return;
    win_recalc_scroll(rec, was_at_bottom || follow ? 1 : 0);
    win_redraw(rec, 1);
}

void wl_text_rewrap(WindowRecord* rec)
{
    // Without a text area there is no width to wrap to, so nothing happens.
    if (rec && rec->text_area.get())
        win_rewrap_lines(rec, wrap_area_width(rec));
}

// ---- List boxes ----

int wl_list_count(WindowRecord* rec)
{
    ListBox* list = list_of(rec);
    return list ? list->count() : 0;
}

std::uint64_t wl_list_changes(WindowRecord* rec)
{
    ListBox* list = list_of(rec);
    return list ? list->textChanges() : 0;
}

std::string wl_list_text(WindowRecord* rec, int n)
{
    ListBox* list = list_of(rec);
    const int row = row_of(list, n);
    return row >= 0 ? list->rowTextBytes(row) : std::string();
}

std::uint32_t wl_list_colour(WindowRecord* rec, int n)
{
    ListBox* list = list_of(rec);
    const int row = row_of(list, n);
    if (row < 0)
        return 0;
    // A row with no data of its own reports the list's text colour, and a number out of range
    // gives 0.
    return list->rowHasData(row) ? list->rowData(row) : kColorListboxText;
}

int wl_list_selected(WindowRecord* rec, int n)
{
    ListBox* list = list_of(rec);
    const int row = row_of(list, n);
    return row >= 0 && list->isRowSelected(row) ? 1 : 0;
}

int wl_list_find(WindowRecord* rec, const std::string& text)
{
    ListBox* list = list_of(rec);
    if (!list)
        return 0;
    // A line of other letters than ASCII is held by its bytes as well.
    if (!text_is_ascii(text)) {
        // Non-ASCII text is compared with the stored bytes and ASCII text with the shown row text.
        // The result is the 1-based row, or 0 when nothing matches.
        for (int i = 0; i < list->count(); ++i)
            if (list->rowTextBytes(i) == text)
                return i + 1;
        return 0;
    }
    const QString q = QString::fromStdString(text);
    for (int i = 0; i < list->count(); ++i)
        if (list->rowText(i) == q)
            return i + 1;
    return 0;
}

int wl_list_insert(WindowRecord* rec, int n, const std::string& text, std::uint32_t colour)
{
    ListBox* list = list_of(rec);
    if (!list)
        return 0;
    // Shown as the window's text shows it (a legacy byte as its letter),
    // kept as it came for the scripts and the popup that read it back.
    const std::string line = text.substr(0, kLongText);
    // A number out of range appends. A negative result from insertRow makes the return value 0.
    const int at = list->insertRow(n < 1 || n > list->count() ? -1 : n - 1, display_name_text(rec, line),
                                   colour, line_colour(colour));
    if (at >= 0 && !text_is_ascii(line))
        list->setRowBytes(at, line);
    return at + 1;
}

int wl_list_delete(WindowRecord* rec, int n, int m)
{
    ListBox* list = list_of(rec);
    if (!list || n < 1 || n > list->count())
        return 0;
    if (m < 0 || m > list->count())
        m = list->count();
    int deleted = 0;
    // Rows go from last to first, so removing one never shifts the rows still to be removed; with
    // m below n nothing goes.
    for (int i = m; i >= n; --i) {
        list->removeRow(i - 1);
        ++deleted;
    }
    return deleted;
}

void wl_list_set_colour(WindowRecord* rec, int n, std::uint32_t colour)
{
    ListBox* list = list_of(rec);
    const int row = row_of(list, n);
    if (row < 0)
        return;
    list->setRowData(row, colour);
    list->setRowColour(row, line_colour(colour));
}

void wl_list_select(WindowRecord* rec, int n, int mode)
{
    ListBox* list = list_of(rec);
    const int row = row_of(list, n);
    if (row < 0)
        return;
    // Mode 2 deselects the row. Mode 3 moves only the caret, scrolling only when the list is
    // shown. Mode 0 selects the row alone, and any other mode adds it to the selection when the
    // list allows several.
    if (mode == 2) {
        list->setRowSelected(row, false);
        return;
    }
    if (mode == 3) {
        list->setCaret(row);
        if (list->isVisible())
            list->scrollToRow(row);
        return;
    }
    if (mode == 0 || !list->extendedSelection())
        list->clearSelection();
    list->setRowSelected(row, true);
    list->setCaret(row);
    list->scrollToRow(row);
}

void wl_list_deselect_all(WindowRecord* rec)
{
    if (ListBox* list = list_of(rec))
        list->clearSelection();
}

void wl_list_clear(WindowRecord* rec)
{
    if (ListBox* list = list_of(rec))
        list->clear();
}

void wl_list_fit_extent(WindowRecord* rec)
{
    ListBox* list = list_of(rec);
    if (!list)
        return;
    QFontMetrics fm(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(list->rowText(i)));
    // The horizontal bar is allowed only when the widest row's text is wider than the row area.
    list->setHorizontalBarAllowed(widest > list->rowArea().width());
}

// ---- Clearing ----

Signal<void(WindowRecord*, bool)> win_picture_clear_asked;

void win_clear_buffer(WindowRecord* rec, int list_only, int show)
{
    if (!rec || !win_is_record(rec))
        return;
    // The marking holds this window's lines, so it ends before they can be freed.
    textsel_end_record(rec);
    win_clear_activity(rec);
    win_activity_repaint(rec);
    // A custom window of subtype 1 holds only a list. Subtype 2 clears just its list when
    // list_only is set. A picture window is cleared by whatever listens to
    // win_picture_clear_asked.
    if (rec->type == kWinCustom) {
        if (rec->subtype == 1) {
            wl_list_clear(rec);
            return;
        }
        if (list_only && rec->subtype == 2) {
            wl_list_clear(rec);
            return;
        }
        if (rec->picture) {
            win_picture_clear_asked.fire(rec, show != 0);
            return;
        }
    }
    // Only these types own text lines to free; any other type returns here.
    switch (rec->type) {
    case kWinStatus:
    case kWinChannel:
    case kWinQuery:
    case kWinFinger:
    case kWinCustom:
        break;
    default:
        return;
    }
    strlist_free(&rec->lines);
    rec->line_count = 0;
    rec->marker_line = nullptr;
    marker_move_to_end(rec, 1);
    // Resetting the slot drops the cursor's pointers to the freed nodes, instead of leaving them
    // to the snapshot check.
    rec->state_slots.reset(cursor_slot);
    rec->scroll_pos = 0;
    rec->scroll_end = 0;
    win_recalc_scroll(rec, 1);
    win_redraw(rec, 1);
}

// ---- A channel's nick list ----

std::string wl_nick_at(WindowRecord* rec, int n)
{
    if (!rec || rec->type != kWinChannel)
        return {};
    std::string text = wl_list_text(rec, n);
    const std::string prefixes = nicklist_prefix_chars(rec->conn);
    // Leading prefix characters are stripped: if the connection's prefixes were "@+", a row
    // "@+bob" gives "bob".
    std::size_t k = 0;
    while (k < text.size() && prefixes.find(text[k]) != std::string::npos)
        ++k;
    return text.substr(k);
}

void wl_nick_colour(WindowRecord* rec, const std::string& nick, int colour, int mode)
{
    if (!rec)
        return;
    // The colour applies in every channel window of the same connection where the nick is listed.
    for (WindowRecord* w = win_list; w; w = w->next) {
        if (w->type != kWinChannel || w->conn != rec->conn)
            continue;
        NickEntry* entry = nicklist_find(w, nick);
        if (!entry)
            continue;
        entry->extra[kNickColour] = colour;
        entry->extra[kNickColourState] = mode;
        const int row = nicklist_row_of(w, entry);
        if (ListBox* list = list_of(w); list && row >= 0 && row < list->count()) {
            list->setRowData(row, static_cast<std::uint32_t>(colour));
            // Only palette colours 0 to 15 give the row a colour of its own; any other number
            // leaves the default colour, though it is still stored as row data.
            list->setRowColour(row, colour >= 0 && colour <= 15 ? line_colour(static_cast<std::uint32_t>(colour))
                                                                 : QColor());
        }
    }
}

int wl_nick_select(WindowRecord* rec, const std::string& nick, int mode)
{
    if (!rec || rec->type != kWinChannel)
        return 0;
    NickEntry* entry = nicklist_find(rec, nick);
    if (!entry)
        return 0;
    // Nick list rows count from 0, while wl_list_select takes numbers from 1.
    wl_list_select(rec, nicklist_row_of(rec, entry) + 1, mode);
    return 1;
}
