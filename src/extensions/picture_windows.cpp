// Picture windows: the back buffer, its painting and growing, /clear, and
// the identifiers that read a picture window ($getdot, $click).
#include "extensions/picture_windows.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/child_widgets.h"
#include "app/child_window.h"
#include "app/window_open.h"
#include "core/record_slots.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "display/child_controls.h"
#include "display/draw.h"
#include "display/window_kinds.h"
#include "display/window_lines.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"

namespace {

// Passed to add_once when the module is installed and to drop when it is uninstalled, so the clear
// listener is added one time and can be taken out again.
int g_clear_listener = 0;
// The key under which each picture window keeps its PictureState in its record's state_slots:
// picture_create resets and fills it, and picture_of looks it up.
RecordSlot<PictureState> g_picture_slot;

// The text area's size, or 1 by 1 before it has one.
QSize text_area_size(WindowRecord* rec)
{
    // Each side is raised to at least 1, so the size handed on is never zero: an area of 0 by 300
    // gives 1 by 300.
    QWidget* area = rec->text_area.get();
    if (!area)
        return QSize(1, 1);
    return QSize(std::max(1, area->width()), std::max(1, area->height()));
}

// Tells the user that the window's picture was cut to the bounds.
void report_cut(WindowRecord* rec, QSize kept)
{
    // The message goes to the live connection's status window, else to the active window; with
    // neither, or with no echo hook, it is dropped.
    QWidget* where = conn_is_live(rec->conn) ? rec->conn->status_window.data() : nullptr;
    if (!where)
        where = win_active.get();
    if (!where || !script_echo_line)
        return;
    script_echo_line(where,
                     "* /window: " + rec->name + ": bir resim penceresi en çok " +
                         std::to_string(kPictureMaxSide) + " x " + std::to_string(kPictureMaxSide) +
                         " piksel (toplam " + std::to_string(kPictureMaxPixels) + ") tutar; resmi " +
                         std::to_string(kept.width()) + " x " + std::to_string(kept.height()) +
                         " boyutuna kesildi",
                     kColourInfo);
}

// $getdot(window, x, y): the pixel's RGB value (0x00BBGGRR) of a picture
// window; any other window, or a point outside the buffer, gives nothing.
int id_getdot(IdentCall& call)
{
    std::string out;
    // The layout is synced first, so a window resized since its last layout has its buffer grown
    // before the pixel is read. Both calls accept a null record.
    WindowRecord* rec = win_find_by_name(ident_arg(call, 0), nullptr);
    picture_sync_layout(rec);
    PictureState* st = picture_of(rec);
    const std::string& xs = ident_arg(call, 1);
    const std::string& ys = ident_arg(call, 2);
    if (st && !xs.empty() && !ys.empty()) {
        // atoll reads text that is not a number as 0, so "abc" reads column 0. The bounds are
        // checked on the long long values before the cast to int, so a huge number cannot wrap
        // into range.
        const long long x = std::atoll(xs.c_str());
        const long long y = std::atoll(ys.c_str());
        if (x >= 0 && y >= 0 && x < st->buffer.width() && y < st->buffer.height()) {
            const QRgb p = st->buffer.pixel(static_cast<int>(x), static_cast<int>(y));
            // The pixel's channels are repacked as 0x00BBGGRR: a pure red pixel gives 255 and a
            // pure blue one gives 16711680.
            out = std::to_string(color_rgb_make(qRed(p), qGreen(p), qBlue(p)));
        }
    }
    // An empty result means the window is not a picture window, an argument was missing, or the
    // point was outside the buffer.
    return ident_result(call, out);
}

// $click(window, N): the picture window's recorded presses; N of 0 or less
// the count, else the N-th press as "x y"; .x and .y its parts.
int id_click(IdentCall& call)
{
    std::string out;
    WindowRecord* rec = win_find_by_name(ident_arg(call, 0), nullptr);
    if (picture_of(rec)) {
        // atoll reads text that is not a number as 0, so such an N returns the count.
        const long long n = std::atoll(ident_arg(call, 1).c_str());
        if (n <= 0) {
            out = std::to_string(strlist_count(rec->press_points));
        } else {
            // k is the position of the node reached, so N of 3 stops on the third press. A list
            // shorter than N leaves node null and the result empty.
            long long k = 1;
            const StringNode* node = rec->press_points;
            for (; node && k < n; node = node->next)
                ++k;
            if (node) {
                const std::string& point = node->text;
                // A press is kept as "x,y": x is the text before the first comma and y the text
                // after it. Text without a comma gives all of it as x and an empty y. For example,
                // "12,40" gives "12 40", and 12 for .x.
                const std::size_t comma = point.find(',');
                const std::string x = point.substr(0, comma);
                const std::string y = comma == std::string::npos ? std::string() : point.substr(comma + 1);
                const std::string_view prop = ident_property(call);
                if (text_equal_nocase(prop, "x"))
                    out = x;
                else if (text_equal_nocase(prop, "y"))
                    out = y;
                else
                    out = x + " " + y;
            }
        }
    }
    return ident_result(call, out);
}

}  // namespace

PictureState* picture_of(WindowRecord* rec)
{
    // A state exists only for a live record of the custom type that has the picture flag; any
    // other window gives null before the slot is looked at.
    if (!rec || !win_is_record(rec) || rec->type != kWinCustom || !rec->picture)
        return nullptr;
    return rec->state_slots.find(g_picture_slot);
}

QSize picture_bounded_size(long long width, long long height, bool* cut)
{
    // Worked case: 10000 by 5000 clamps to 8192 by 5000. That is 40,960,000 pixels, more than
    // 25,000,000, so the height becomes 25,000,000 / 8192 = 3051, and cut is set.
    long long w = std::clamp<long long>(width, 1, kPictureMaxSide);
    long long h = std::clamp<long long>(height, 1, kPictureMaxSide);
    if (w * h > kPictureMaxPixels)
        h = std::max<long long>(1, kPictureMaxPixels / w);
    if (cut)
        *cut = w != std::max<long long>(width, 1) || h != std::max<long long>(height, 1);
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

QRgb picture_background()
{
    return color_rgb_to_argb(color_rgb(kColorBackground));
}

void picture_note_extent(PictureState* st, long long right, long long bottom)
{
    if (!st)
        return;
    // Each extent only grows and stays within the buffer: drawing to a right edge of 900 on a
    // 640-wide buffer records 640.
    st->extent_x = static_cast<int>(std::clamp<long long>(std::max<long long>(st->extent_x, right), 0,
                                                          st->buffer.width()));
    st->extent_y = static_cast<int>(std::clamp<long long>(std::max<long long>(st->extent_y, bottom), 0,
                                                          st->buffer.height()));
}

void picture_show(WindowRecord* rec, const QRect& area)
{
    if (!win_is_record(rec))
        return;
    QWidget* text = rec->text_area.get();
    if (!text)
        return;
    // An empty area stands for the whole text area; any other area is clipped to the text area.
    const QRect want = area.isEmpty() ? text->rect() : area.intersected(text->rect());
    PictureState* st = picture_of(rec);
    // A window with no picture state is simply asked to repaint that part, without collecting it.
    if (!st) {
        text->update(want);
        return;
    }
    // A part already inside the pending rectangle asks for nothing new. Otherwise the bounding
    // rectangle grows: pending 0,0 10x10 plus 100,100 5x5 becomes 0,0 105x105, and that whole
    // rectangle is updated.
    if (want.isEmpty() || st->pending.contains(want))
        return;
    st->pending |= want;
    text->update(st->pending);
}

void picture_create(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->picture)
        return;
    rec->state_slots.reset(g_picture_slot);
    // The buffer takes the text area's size once the window is laid out: a
    // desktop window has its size already, and the script that opens it may
    // draw before any event lays it out.
    if (QWidget* hwnd = rec->hwnd.get())
        win_layout(hwnd, kLayoutNoRepaint);
    const QSize want = text_area_size(rec);
    bool cut = false;
    const QSize size = picture_bounded_size(want.width(), want.height(), &cut);
    // A null image means Qt could not allocate it; the function then returns without storing a
    // buffer or clearing it.
    QImage buffer(size, QImage::Format_RGB32);
    if (buffer.isNull())
        return;
    rec->state_slots.get(g_picture_slot).buffer = std::move(buffer);
    // Fills the new buffer with the background and zeroes the extents; no repaint is asked for at
    // this point.
    picture_clear(rec, false);
    if (cut)
        report_cut(rec, size);
}

void picture_clear(WindowRecord* rec, bool show)
{
    PictureState* st = picture_of(rec);
    if (!st)
        return;
    st->extent_x = 0;
    st->extent_y = 0;
    st->buffer.fill(picture_background());
    if (show)
        picture_show(rec, QRect());
}

void picture_paint(WindowRecord* rec, QPainter& painter, const QRect& area)
{
    PictureState* st = picture_of(rec);
    // Painting takes up everything asked for so far, so picture_show starts a new pending
    // rectangle after this.
    if (st)
        st->pending = QRect();
    // save and restore keep the clip set here from reaching the caller's later painting.
    painter.save();
    painter.setClipRect(area);
    if (st) {
        painter.drawImage(QPoint(0, 0), st->buffer);
        // A window larger than its bounded picture: the rest is background.
        const QRect drawn(QPoint(0, 0), st->buffer.size());
        // For example, an 8192 by 3051 buffer in a taller window leaves the strip below row 3051
        // filled with background.
        QRegion rest = QRegion(area).subtracted(QRegion(drawn));
        for (const QRect& r : rest)
            painter.fillRect(r, QColor::fromRgb(picture_background()));
    } else {
        painter.fillRect(area, QColor::fromRgb(picture_background()));
    }
    painter.restore();
}

void picture_grow(WindowRecord* rec)
{
    PictureState* st = picture_of(rec);
    if (!st)
        return;
    const QSize area = text_area_size(rec);
    const QSize old = st->buffer.size();
    const QSize bounded_area = picture_bounded_size(area.width(), area.height(), nullptr);
    // Nothing changes while the bounded text area size equals the buffer's size.
    if (bounded_area == old)
        return;
    // The stored extents are raised by one, capped at the old size, and the new size is at least
    // that extent. A window shrunk below the drawn part therefore keeps it. For example, an 800 by
    // 600 buffer with an extent of 500 by 400, in an area now 300 by 200, becomes 501 by 401 and
    // holds the old picture's top-left part.
    st->extent_x = std::min(st->extent_x + 1, old.width());
    st->extent_y = std::min(st->extent_y + 1, old.height());
    bool cut = false;
    const QSize size = picture_bounded_size(std::max(area.width(), st->extent_x),
                                            std::max(area.height(), st->extent_y), &cut);
    if (size == old)
        return;
    // The new image is filled with background, and the old buffer is then copied to its top-left.
    // If the allocation fails, nothing is changed.
    QImage grown(size, QImage::Format_RGB32);
    if (grown.isNull())
        return;  // the old buffer stays
    grown.fill(picture_background());
    {
        QPainter p(&grown);
        p.drawImage(QPoint(0, 0), st->buffer);
    }
    st->buffer = std::move(grown);
    // The whole window is repainted, since every pixel moved into a new image.
    picture_show(rec, QRect());
    if (cut)
        report_cut(rec, size);
}

void picture_sync_layout(WindowRecord* rec)
{
    PictureState* st = picture_of(rec);
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!st || !hwnd)
        return;
    // A window just opened or resized is laid out later; a script that
    // draws at once must find the buffer at the window's size.
    const WinRect& r = rec->layout_rect;
    // layout_rect holds the size at the last layout. A mismatch with the widget's current size
    // forces a full layout now, instead of waiting for the queued one.
    if (r.right - r.left != hwnd->width() || r.bottom - r.top != hwnd->height())
        win_layout(hwnd, kLayoutFull);
}

bool picture_buffer_size(WindowRecord* rec, int* width, int* height)
{
    // Synced first, so the size reported is the one the window has now.
    picture_sync_layout(rec);
    const PictureState* st = picture_of(rec);
    if (!st || !width || !height)
        return false;
    *width = st->buffer.width();
    *height = st->buffer.height();
    return true;
}

void picture_windows_install()
{
    WindowKind kind;
    // The kind's make hook reports 1 even when picture_create made no buffer.
    kind.make = [](WindowRecord* rec) {
        picture_create(rec);
        return 1;
    };
    kind.resized = picture_grow;
    kind.paint = picture_paint;
    win_kind_register(kWinKindPicture, 0, kind);
    picture_draw_register();
    picture_files_register();
    ident_register_family("id_getdot", id_getdot);
    ident_register_family("id_click", id_click);
    // Clear requests reach picture_clear through this listener, with the caller's choice of
    // repainting, at the order given by kPictureClearWindows.
    win_picture_clear_asked.add_once(g_clear_listener, kPictureClearWindows,
                                     [](WindowRecord* rec, bool show) { picture_clear(rec, show); });
}

void picture_windows_uninstall()
{
    // Only the window kind and the clear listener are taken out here.
    win_kind_remove(kWinKindPicture, 0);
    win_picture_clear_asked.drop(g_clear_listener);
}
