// The layout of a window's controls, scrolling and window placement.
#include "display/child_layout.h"
#include "display/edit_control.h"
#include "display/child_controls.h"
#include "display/list_box.h"
#include "display/window_queries.h"
#include "display/wrap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "model/window_record.h"

// win_layout_input copies this into the editbox_spacing of every input it builds from a record, so
// a change takes effect at the next layout.
int win_editbox_spacing = 0;
Signal<void(QWidget*, int)> win_layout_wanted;

// Under a thin border these four types get a wider right/bottom inset (see win_border_insets).
bool is_list_window(int type)
{
    return type == kWinChanList || type == kWinUrls || type == kWinNotify || type == kWinLinks;
}

// ---- Geometry ----

void win_border_insets(int border_style, int type, int* left_top, int* right_bottom)
{
    int lt = 0;
    int rb = 0;
    // Any style other than 1 or 2 gives no inset. For example, style 1 on a list window gives lt 1
    // and rb 2, so a 100-pixel client leaves 97 pixels. Either pointer may be null to skip that
    // output.
    if (border_style == 1) {
        lt = 1;
        rb = is_list_window(type) ? 2 : 1;
    } else if (border_style == 2) {
        lt = 2;
        rb = 2;
    }
    if (left_top)
        *left_top = lt;
    if (right_bottom)
        *right_bottom = rb;
}

int win_editbox_row_height(int line_height, int extra, int spacing, int mode, int lines,
                           int client_height, int* lines_used)
{
    // Worked example: line_height 14, extra 1, spacing 0 gives base 17. In growing mode each
    // further line adds line_height − 1, so 3 lines give 17 + 2·13 = 43.
    int base = line_height + extra + spacing + 2;
    int used = 1;
    int row = base;
    if (mode == 2) {
        used = lines > 1 ? lines : 1;
        row = base + (used - 1) * (line_height - 1);
        // The row may not grow past half the client height. With client_height 60 the 43-pixel row
        // is over 30, so it drops to 2 lines with a row of 30, and 30 is not over 30, so it stops
        // there.
        while (used > 1 && row > client_height / 2) {
            --used;
            row = base + (used - 1) * (line_height - 1);
        }
    } else if (mode == 1) {
        // Two-line mode ignores `lines`; with the numbers above the row is 2·14 + 1 + 2 = 31.
        row = 2 * line_height + extra + spacing + 2;
        used = 2;
    }
    if (lines_used)
        *lines_used = used;
    return row;
}

WinLayout win_compute_layout(const WinLayoutInput& in)
{
    WinLayout out;
    int lt = 0;
    int rb = 0;
    win_border_insets(in.border_style, in.type, &lt, &rb);
    int ax = lt;
    int ay = lt;
    int aw = std::max(0, in.client_width - lt - rb);
    int ah = std::max(0, in.client_height - lt - rb);

    // The editbox row.
    int row = 0;
    if (in.has_editbox) {
        row = win_editbox_row_height(in.line_height, in.editbox_extra, in.editbox_spacing,
                                     in.editbox_mode, in.editbox_lines, in.client_height,
                                     &out.editbox_lines);
        // The clamp keeps the row within the area, so `above` is never negative. Without an
        // editbox the row is 0 and `above` is the whole height.
        row = std::min(row, ah);
    }
    out.editbox_row = row;
    int above = ah - row;  // height above the editbox row
    int row_x = ax;
    int row_w = aw;

    // place_text does nothing unless there is a text area. The scroll bar rectangle sits at the
    // text area's right edge in the text area's own coordinates, and it stays empty when the text
    // area has no width or height.
    auto place_text = [&](int x, int y, int w, int h) {
        if (!in.has_text_area)
            return;
        out.text_area = QRect(x, y, std::max(0, w), std::max(0, h));
        if (in.has_scroll_bar && w > 0 && h > 0) {
            int sw = std::min(in.scroll_bar_width, w);
            out.scroll_bar = QRect(w - sw, 0, sw, h);
        }
    };
    // The side list next to the text, shrinking when it would leave no room.
    auto side_width = [&]() {
        // Example: aw 100 and a wanted width of 150 give room 96, so the list takes 96 and the
        // text beside it gets 100 − 96 − 3 = 1 pixel.
        int lw = std::max(0, in.side_width);
        int room = aw - kSplitterWidth - 1;
        if (lw > room)
            lw = std::max(0, room);
        return lw;
    };

    switch (in.type) {
    case kWinChannel: {
        // A nicklist_place of 2 hides the list even when the list is shown, so the text takes the
        // full width above the editbox row.
        bool list = in.has_listbox && in.list_shown && in.nicklist_place != 2;
        if (!list) {
            place_text(ax, ay, aw, above);
            break;
        }
        int lw = side_width();
        // On the left, the list runs the full height, beside the editbox row as well, so the row
        // starts after the splitter. On the right, the list is only as tall as the text, and the
        // row keeps the full width.
        if (in.nicklist_place == 1) {
            out.listbox = QRect(ax, ay, lw, ah);
            int tx = ax + lw + kSplitterWidth;
            place_text(tx, ay, ax + aw - tx, above);
            row_x = tx;
            row_w = ax + aw - tx;
        } else {
            out.listbox = QRect(ax + aw - lw, ay, lw, above);
            place_text(ax, ay, aw - lw - kSplitterWidth, above);
        }
        break;
    }
    case kWinFinger:
        // This type's text area takes the whole height ah, not only the part above the editbox
        // row.
        place_text(ax, ay, aw, ah);
        break;
    case kWinChanList:
    case kWinUrls:
    case kWinNotify:
    case kWinLinks:
        // For these types the list box fills the whole area and no text area is placed.
        if (in.has_listbox)
            out.listbox = QRect(ax, ay, aw, ah);
        break;
    case kWinCustom:
        // Subtype 1 puts only a list box above the editbox row. Subtype 2 with its list shown
        // splits the space like a channel window with its list on the right. Anything else gets
        // text only.
        if (in.subtype == 1) {
            if (in.has_listbox)
                out.listbox = QRect(ax, ay, aw, above);
        } else if (in.subtype == 2 && in.has_listbox && in.list_shown) {
            int lw = side_width();
            out.listbox = QRect(ax + aw - lw, ay, lw, above);
            place_text(ax, ay, aw - lw - kSplitterWidth, above);
        } else {
            place_text(ax, ay, aw, above);
        }
        break;
    case kWinTransfer:
        // No control is placed, so every rectangle in the result stays empty.
        break;
    default:  // status and query windows
        place_text(ax, ay, aw, above);
        break;
    }

    // The row can be 0 even with an editbox, because it was clamped to an area of height 0.
    if (in.has_editbox && row > 0) {
        int ry = ay + above;
        if (in.has_editbox2) {
            // The split is clamped to 0..100 per cent. Example: row_w 200 and split 70 give a
            // first box 140 wide; the second starts 144 pixels in and is 56 wide.
            int first = row_w * std::clamp(in.editbox_split, 0, 100) / 100;
            out.editbox = QRect(row_x, ry, first, row);
            int second_x = row_x + first + kEditboxGap;
            out.editbox2 = QRect(second_x, ry, std::max(0, row_x + row_w - second_x), row);
        } else {
            out.editbox = QRect(row_x, ry, row_w, row);
        }
    }
    return out;
}

int win_line_height(WindowRecord* rec)
{
    // A null record gives 0. Otherwise the order is a positive stored height, then the record's
    // font, then the font of the text area, or of the window when there is no text area.
    if (!rec)
        return 0;
    if (rec->line_height > 0)
        return rec->line_height;
    QWidget* w = rec->text_area.get() ? static_cast<QWidget*>(rec->text_area.get()) : rec->hwnd.get();
    if (rec->font)
        return QFontMetrics(*rec->font).height();
    return w ? w->fontMetrics().height() : 0;
}

WinLayoutInput win_layout_input(WindowRecord* rec)
{
    WinLayoutInput in;
    if (!rec)
        return in;
    QWidget* hwnd = rec->hwnd.get();
    if (hwnd) {
        in.client_width = hwnd->width();
        in.client_height = hwnd->height();
    }
    in.border_style = rec->border_style;
    in.type = rec->type;
    in.subtype = rec->subtype;
    in.line_height = win_line_height(rec);
    in.editbox_extra = rec->editbox_extra;
    in.editbox_spacing = win_editbox_spacing;
    in.editbox_mode = rec->editbox_mode;
    // Without a live editbox (one still to be made) the growing mode counts one line.
    in.editbox_lines = rec->editbox.get() ? edit_line_count(rec->editbox.get()) : 1;
    in.has_text_area = rec->text_area.get() ? 1 : 0;
    in.has_scroll_bar = rec->scroll_bar.get() ? 1 : 0;
    // A box still to be made when the window first shows keeps its room,
    // so text printed before then wraps as it will be seen.
    in.has_editbox = rec->editbox.get() || (rec->editbox_later & 1) ? 1 : 0;
    in.has_editbox2 = rec->editbox2.get() || (rec->editbox_later & 2) ? 1 : 0;
    in.editbox_split = rec->editbox_split;
    in.has_listbox = rec->listbox.get() ? 1 : 0;
    in.list_shown = rec->side_list_hidden ? 0 : 1;
    in.nicklist_place = rec->nicklist_place;
    in.side_width = rec->side_list_width;
    // Index 2 of win_system_metric is the style's scroll bar extent.
    in.scroll_bar_width = win_system_metric(2);
    return in;
}

WindowRecord* win_text_rect(QWidget* hwnd, WinRect& out, int with_scroll_bar)
{
    out = WinRect{};
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return nullptr;
    TextArea* area = rec->text_area.get();
    if (!area)
        return rec;
    QRect r = area->contentsRect();
    // QRect::right() is inclusive, so adding 1 gives the exclusive edge the WinRect fields use.
    int right = r.right() + 1;
    if (!with_scroll_bar) {
        // The scroll bar's width is subtracted only while the bar is visible within the area.
        if (QScrollBar* bar = rec->scroll_bar.get(); bar && bar->isVisibleTo(area))
            right -= bar->width();
    }
    out.left = std::max(0, r.left());
    out.top = std::max(0, r.top());
    out.right = std::max(out.left, right);
    out.bottom = std::max(out.top, r.bottom() + 1);
    // The rectangle is also stored in the record. A record without a text area is returned with an
    // all-zero rectangle.
    rec->text_rect = out;
    return rec;
}

namespace {

// Pixels one line takes for scrolling by the window's spacing.
int scroll_step(WindowRecord* rec)
{
    int lh = win_line_height(rec);
    // Example with lh 14: spacing 1 gives 27 pixels per line, spacing 3 gives 14 + 4 = 18, and any
    // other spacing gives 14.
    if (rec->spacing == 1)
        return 2 * lh - 1;
    if (rec->spacing == 3)
        return lh + lh / 3;
    return lh;
}

// While a recalculation is under way, win_recalc_scroll and win_follow_scroll return at once.
bool recalc_running = false;

}  // namespace

int win_rows_that_fit(WindowRecord* rec)
{
    if (!rec)
        return 0;
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    int lh = win_line_height(rec);
    // Example: a 140-pixel text area with lh 14 fits 10 rows, or 5 with double spacing.
    if (rec->spacing == 1)
        lh *= 2;
    if (lh <= 0)
        return 0;
    return (r.bottom - r.top) / lh;
}

void win_update_vscroll(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return;
    QScrollBar* bar = rec->scroll_bar.get();
    if (!bar)
        return;
    int max = rec->scroll_end;
    // With nothing to scroll, the position resets and the bar is emptied and disabled.
    if (max <= 0) {
        rec->scroll_pos = 0;
        // Blocking signals keeps these programmatic changes from coming back as scroll events.
        QSignalBlocker block(bar);
        bar->setRange(0, 0);
        bar->setValue(0);
        bar->setEnabled(false);
        return;
    }
    QSignalBlocker block(bar);
    bar->setEnabled(true);
    // The page covers the rows that fit plus one.
    const int page = win_rows_that_fit(rec) + 1;
    // A SteadyScrollBar takes every value in one setAll call; any other bar gets them one by one.
    if (auto* steady = qobject_cast<SteadyScrollBar*>(bar)) {
        steady->setAll(0, max, page, 1, rec->scroll_pos);
        return;
    }
    bar->setRange(0, max);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(rec->scroll_pos);
}

namespace {

// The record's end of the view from its line count, and its place (at the
// end for mode 1, else kept within it).
void recalc_scroll_values(WindowRecord* rec, int mode)
{
    int max;
    // A links window stops when its last line reaches the bottom, while other windows scroll until
    // the last line is at the top. With 50 lines and 10 rows that fit, the end is 40 and 49
    // respectively.
    if (rec->type == kWinLinks)
        max = rec->line_count - win_rows_that_fit(rec);
    else
        max = rec->line_count - 1;
    if (max < 0)
        max = 0;
    rec->scroll_end = max;
    // Mode 1 jumps to the end; any other mode only pulls the position back inside 0..end.
    if (mode == 1)
        rec->scroll_pos = max;
    else if (rec->scroll_pos > max)
        rec->scroll_pos = max;
    if (rec->scroll_pos < 0)
        rec->scroll_pos = 0;
}

}  // namespace

void win_recalc_scroll(WindowRecord* rec, int mode)
{
    if (!win_is_record(rec) || recalc_running)
        return;
    if (!rec->scroll_bar.get())
        return;
    recalc_running = true;
    recalc_scroll_values(rec, mode);
    win_update_vscroll(rec);
    recalc_running = false;
}

void win_follow_scroll(WindowRecord* rec)
{
    if (!win_is_record(rec) || recalc_running)
        return;
    if (!rec->scroll_bar.get())
        return;
    TextArea* area = rec->text_area.get();
    // Without a text area, or for a links window, everything is recalculated now. Otherwise the
    // record is updated now, and the text area brings the bar in line later through syncBarSoon.
    if (!area || rec->type == kWinLinks) {
        win_recalc_scroll(rec, 1);
        return;
    }
    recalc_scroll_values(rec, 1);
    area->syncBarSoon();
}

void win_on_vscroll(WindowRecord* rec, int code, int position, int from_scroll_bar)
{
    if (!win_is_record(rec))
        return;
    ListBox* list = rec->listbox.get();
    // With the list box focused and the request not from the scroll bar, the codes move the list's
    // current row instead. The thumb codes do nothing here, and an empty list is left alone.
    if (list && list->hasFocus() && !from_scroll_bar) {
        int count = list->count();
        if (count <= 0)
            return;
        int row = list->currentRow();
        int page = list->visibleRows();
        switch (code) {
        case kScrollLineUp: row -= 1; break;
        case kScrollLineDown: row += 1; break;
        case kScrollPageUp: row -= page; break;
        case kScrollPageDown: row += page; break;
        case kScrollTop: row = 0; break;
        case kScrollBottom: row = count - 1; break;
        default: return;
        }
        list->setCurrentRow(std::clamp(row, 0, count - 1));
        return;
    }
    // win_cut_lines_for_view can change scroll_end, so a thumb position is rescaled to the new
    // end. Example: position 50 with end 100 before and 80 after becomes 40; the product is
    // computed in long long.
    const int end_before = rec->scroll_end;
    if (win_cut_lines_for_view(rec) && from_scroll_bar && end_before > 0)
        position = static_cast<int>(static_cast<long long>(position) * rec->scroll_end / end_before);
    int step = scroll_step(rec);
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    // A page is as many lines as the text area's height holds at the window's line step, and never
    // less than 1.
    int page = step > 0 ? (r.bottom - r.top) / step : 1;
    if (page < 1)
        page = 1;
    int pos = rec->scroll_pos;
    switch (code) {
    case kScrollLineUp: pos -= 1; break;
    case kScrollLineDown: pos += 1; break;
    case kScrollPageUp: pos -= page; break;
    case kScrollPageDown: pos += page; break;
    case kScrollTop: pos = 0; break;
    case kScrollBottom: pos = rec->scroll_end; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: pos = position; break;
    default: return;
    }
    pos = std::clamp(pos, 0, std::max(0, rec->scroll_end));
    // An unchanged position skips the scroll bar update and the repaint.
    if (pos == rec->scroll_pos)
        return;
    rec->scroll_pos = pos;
    win_update_vscroll(rec);
    if (TextArea* area = rec->text_area.get())
        area->update();
}

void win_get_placement_rect(QWidget* hwnd, WinRect& out)
{
    out = WinRect{};
    if (!hwnd)
        return;
    QWidget* frame = win_container(hwnd);
    // The corner is where a move puts it: on the desktop, the outer corner
    // of the window manager's frame. Minimised or hidden, a window on the
    // desktop reports the normal place it comes back to.
    QRect r = (frame->isMinimized() || !frame->isVisible())
                  ? frame->normalGeometry().translated(frame->pos() - frame->geometry().topLeft())
                  : QRect(frame->pos(), frame->size());
    // If the normal geometry is not valid, the frame's current position and size are used.
    if (!r.isValid())
        r = QRect(frame->pos(), frame->size());
    out.left = r.x();
    out.top = r.y();
    // The right and bottom fields carry the width and height, not edge coordinates.
    out.right = r.width();
    out.bottom = r.height();
}

int win_system_metric(int index)
{
    // Without an application the style-based values fall back to 16, 20 and 4, and the screen
    // sizes fall back to 0. Any index not listed gives 0.
    QStyle* style = qApp ? QApplication::style() : nullptr;
    QScreen* screen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    switch (index) {
    case 0:
        return screen ? screen->geometry().width() : 0;
    case 1:
        return screen ? screen->geometry().height() : 0;
    case 2:
    case 3:
        return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    case 4:
        return style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 20;
    case 32:
    case 33:
        return style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
    default:
        return 0;
    }
}
