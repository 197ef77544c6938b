// The drawing commands of picture windows: /drawdot, /drawline, /drawrect,
// /drawfill, /drawreplace, /drawtext, /drawrot, /drawscroll and /drawcopy.
// Each draws into the window's back buffer and shows the changed part.
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/number_text.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "display/pictures.h"
#include "extensions/picture_args.h"
#include "extensions/picture_windows.h"
#include "model/colors.h"
#include "model/window_record.h"
#include "script/exec/script_types.h"

namespace {

constexpr int kMaxPen = 4096;

long long pen_size(long long size)
{
    return size < 1 || size > kMaxPen ? 1 : size;
}

// ~(source ^ destination), the not-xor pen, on the colour bits.
QRgb not_xor(QRgb source, QRgb destination)
{
    return 0xFF000000u | (~(source ^ destination) & 0x00FFFFFFu);
}

// One pixel of a row of the buffer (32 bits a pixel) in the pen's mode.
inline void pen_pixel(QRgb& pixel, QRgb colour, bool xor_mode)
{
    pixel = xor_mode ? not_xor(colour, pixel) : (colour | 0xFF000000u);
}

// The pixels of row y of the buffer.
inline QRgb* buffer_row(QImage& img, int y)
{
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

void put_pixel(QImage& img, long long x, long long y, QRgb colour, bool xor_mode)
{
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return;
    pen_pixel(buffer_row(img, static_cast<int>(y))[x], colour, xor_mode);
}

// A painter on the buffer: pixels exact, the raster mode of `i`.
void begin_painter(QPainter& p, bool xor_mode)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (xor_mode)
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
}

// ---- /drawdot ----

int draw_dots(DrawCall& d)
{
    long long size = 0, x = 0, y = 0;
    if (d.left() == 0)
        return draw_show_only(d);
    const std::string colour_text = d.arg(0);
    ++d.i;
    if (!d.number(size) || !d.number_at(0) || !d.number_at(1))
        return draw_error_params(d);
    const QColor colour = draw_colour(colour_text, d.has('r'));
    const bool xor_mode = d.has('i');
    size = pen_size(size);
    QImage& img = d.st->buffer;
    QRect shown;
    while (d.number_at(0) && d.number_at(1)) {
        d.number(x);
        d.number(y);
        if (size == 1) {
            put_pixel(img, x, y, colour.rgb(), xor_mode);
            shown |= QRect(static_cast<int>(x), static_cast<int>(y), 1, 1);
            picture_note_extent(d.st, x + 1, y + 1);
            continue;
        }
        const QRect box(QPoint(static_cast<int>(x - size - 1), static_cast<int>(y - size - 1)),
                        QPoint(static_cast<int>(x + size - 2), static_cast<int>(y + size - 2)));
        {
            QPainter p(&img);
            begin_painter(p, xor_mode);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box);
        }
        shown |= box;
        picture_note_extent(d.st, x + size - 1, y + size - 1);
    }
    return draw_finish(d, shown);
}

// ---- /drawline ----

int draw_lines(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    const std::string colour_text = d.arg(0);
    ++d.i;
    long long size = 0;
    if (!d.number(size) || !d.number_at(0) || !d.number_at(1) || !d.number_at(2) || !d.number_at(3))
        return draw_error_params(d);
    size = pen_size(size);
    std::vector<QPoint> points;
    long long x = 0, y = 0;
    long long right = 0, bottom = 0;
    while (d.number_at(0) && d.number_at(1)) {
        d.number(x);
        d.number(y);
        points.emplace_back(static_cast<int>(x), static_cast<int>(y));
        right = std::max(right, x + (size + 1) / 2);
        bottom = std::max(bottom, y + (size + 1) / 2);
    }
    QPen pen(draw_colour(colour_text, d.has('r')));
    pen.setWidth(size == 1 ? 0 : static_cast<int>(size));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    {
        QPainter p(&d.st->buffer);
        begin_painter(p, d.has('i'));
        p.setPen(pen);
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    picture_note_extent(d.st, right, bottom);
    QRect shown = QPolygon(QList<QPoint>(points.begin(), points.end())).boundingRect();
    const int grow = static_cast<int>(size / 2 + 1);
    return draw_finish(d, shown.adjusted(-grow, -grow, grow, grow));
}

// ---- /drawrect ----

// Every second pixel along the outline of the box [l, r) x [t, b), counted
// from its top-left corner along the top, down the right side, back along
// the bottom and up the left side. Only the pixels of a side that lie in
// the buffer are visited: a side outside it, or the part of a side beyond
// it, only moves the count on, so a box far larger than the buffer costs
// the buffer's size.
void dotted_outline(QImage& img, long long l, long long t, long long r, long long b, QRgb colour,
                    bool xor_mode)
{
    long long k = 0;  // the outline pixels passed so far
    uchar* const bits = img.bits();
    const long long line = img.bytesPerLine();
    // The side of n pixels from `from` in steps of `step` (1 or -1) along x
    // (a row at `fixed`) or along y (a column at `fixed`).
    auto side = [&](long long from, long long to, long long step, long long fixed, bool along_x) {
        const long long n = std::max<long long>(0, (to - from) / step);
        const long long across = along_x ? img.height() : img.width();
        const long long along = along_x ? img.width() : img.height();
        if (n > 0 && fixed >= 0 && fixed < across) {
            // The steps s whose position from + s * step lies in [0, along).
            long long first, last;
            if (step > 0) {
                first = std::max<long long>(0, -from);
                last = std::min<long long>(n - 1, along - 1 - from);
            } else {
                first = std::max<long long>(0, from - (along - 1));
                last = std::min<long long>(n - 1, from);
            }
            if ((k + first) % 2 != 0)
                ++first;
            for (long long s = first; s <= last; s += 2) {
                const long long pos = from + s * step;
                const long long x = along_x ? pos : fixed, y = along_x ? fixed : pos;
                pen_pixel(reinterpret_cast<QRgb*>(bits + y * line)[x], colour, xor_mode);
            }
        }
        k += n;
    };
    side(l, r, 1, t, true);
    side(t + 1, b, 1, r - 1, false);
    if (b - 1 > t)
        side(r - 2, l - 1, -1, b - 1, true);
    if (r - 1 > l)
        side(b - 2, t, -1, l, false);
}

// The nested boxes of one /drawrect, outermost last: for t from size - 1
// down to 0 the box [x + t, x + w - t) x [y + t, y + h - t), its corners
// swapped when reversed; empty ones left out.
struct NestedBox {
    long long l, t, r, b;
};
std::vector<NestedBox> nested_boxes(long long x, long long y, long long w, long long h, long long size)
{
    std::vector<NestedBox> boxes;
    for (long long t = size - 1; t >= 0; --t) {
        NestedBox k{x + t, y + t, x + w - t, y + h - t};
        if (k.r < k.l)
            std::swap(k.l, k.r);
        if (k.b < k.t)
            std::swap(k.t, k.b);
        if (k.r > k.l && k.b > k.t)
            boxes.push_back(k);
    }
    return boxes;
}

// A box brought within one pixel of the buffer on every side: it covers the
// same pixels of the buffer, and its edges that lay outside stay outside.
NestedBox near_buffer(const QImage& img, const NestedBox& k)
{
    auto cut = [](long long v, long long limit) { return std::clamp<long long>(v, -1, limit + 1); };
    return {cut(k.l, img.width()), cut(k.t, img.height()), cut(k.r, img.width()), cut(k.b, img.height())};
}

// A solid box of pixels in the pen's mode, row by row, clipped to the
// buffer.
void fill_box(QImage& img, long long l, long long t, long long r, long long b, QRgb colour, bool xor_mode)
{
    l = std::max<long long>(l, 0);
    t = std::max<long long>(t, 0);
    r = std::min<long long>(r, img.width());
    b = std::min<long long>(b, img.height());
    // A box wholly beside the buffer is clipped to nothing: its left edge
    // then lies right of its right edge.
    if (l >= r)
        return;
    for (long long y = t; y < b; ++y) {
        QRgb* row = buffer_row(img, static_cast<int>(y));
        if (!xor_mode) {
            std::fill(row + l, row + r, colour | 0xFF000000u);
            continue;
        }
        for (long long x = l; x < r; ++x)
            pen_pixel(row[x], colour, xor_mode);
    }
}

// A filled shape of a /drawrect in its box: a rectangle, an ellipse or a
// rectangle with round corners (radii rx, ry). The shapes of one rectangle
// share their centre, so each covers one run of pixels of a row, and a
// pixel is covered when its centre lies inside.
struct FilledShape {
    double cx, cy;   // the centre
    double a, b;     // half the width and half the height
    double rx, ry;   // the corners' radii (rounded only)
    int kind;        // 0 rectangle, 1 ellipse, 2 round corners

    FilledShape(const NestedBox& k, int shape_kind, double radius_x, double radius_y)
        : cx((static_cast<double>(k.l) + static_cast<double>(k.r)) / 2),
          cy((static_cast<double>(k.t) + static_cast<double>(k.b)) / 2),
          a((static_cast<double>(k.r) - static_cast<double>(k.l)) / 2),
          b((static_cast<double>(k.b) - static_cast<double>(k.t)) / 2),
          rx(std::min(radius_x, a)), ry(std::min(radius_y, b)), kind(shape_kind)
    {
    }
    // Half the width of the shape at a distance dy (< b) from the centre.
    double half_width(double dy) const
    {
        if (kind == 1)
            return a * std::sqrt(std::max(0.0, 1 - (dy / b) * (dy / b)));
        if (kind == 2 && ry > 0 && dy > b - ry) {
            const double e = (dy - (b - ry)) / ry;
            return a - rx + rx * std::sqrt(std::max(0.0, 1 - e * e));
        }
        return a;
    }
};

// Puts the widest shape first and gives the rows [top, bottom) of the
// buffer that it reaches (the others lie within it).
void shapes_widest_first(std::vector<FilledShape>& shapes, int height, int& top, int& bottom)
{
    std::sort(shapes.begin(), shapes.end(), [](const FilledShape& p, const FilledShape& q) { return p.b > q.b; });
    const double cy = shapes.front().cy, reach = shapes.front().b;
    top = static_cast<int>(std::clamp(std::floor(cy - reach), 0.0, static_cast<double>(height)));
    bottom = static_cast<int>(std::clamp(std::ceil(cy + reach), 0.0, static_cast<double>(height)));
}

// Fills the union of the shapes in the copy pen, or in the not-xor pen the
// pixels that an odd number of them cover (a pixel twice is a pixel
// unchanged), as the boxes one after the other would leave them. Each row
// asks only the shapes that reach it, widest first: the work is the rows'
// and the spans', never a whole shape per nesting level.
void fill_shapes(QImage& img, std::vector<FilledShape>& shapes, const QColor& colour, bool xor_mode)
{
    if (shapes.empty())
        return;
    int top = 0, bottom = 0;
    shapes_widest_first(shapes, img.height(), top, bottom);
    const double cy = shapes.front().cy;
    const double width = img.width();
    // The pixels whose centres lie within `half` of the centre.
    auto run_of = [&](const FilledShape& s, double half, int& from, int& to) {
        from = static_cast<int>(std::clamp(std::floor(s.cx - half - 0.5) + 1, 0.0, width));
        to = static_cast<int>(std::clamp(std::ceil(s.cx + half - 0.5), 0.0, width));
    };
    const QRgb rgb = colour.rgb();
    QPainter p;
    if (!xor_mode)
        p.begin(&img);
    // Copy pen: rows with the same run go to the painter as one rectangle.
    int run_from = 0, run_to = 0, run_top = top;
    auto flush = [&](int y) {
        if (run_to > run_from && y > run_top)
            p.fillRect(QRect(run_from, run_top, run_to - run_from, y - run_top), colour);
    };
    std::vector<int> edges;
    for (int y = top; y < bottom; ++y) {
        const double dy = std::abs(y + 0.5 - cy);
        int from = 0, to = 0;
        edges.clear();
        for (const FilledShape& s : shapes) {
            if (dy >= s.b)
                break;
            int f = 0, t = 0;
            run_of(s, s.half_width(dy), f, t);
            if (f >= t)
                continue;
            if (xor_mode) {
                edges.push_back(f);
                edges.push_back(t);
            } else if (to <= from) {
                from = f;
                to = t;
            } else {
                from = std::min(from, f);
                to = std::max(to, t);
            }
        }
        if (!xor_mode) {
            if (from != run_from || to != run_to) {
                flush(y);
                run_from = from;
                run_to = to;
                run_top = y;
            }
            continue;
        }
        // Between each two edges in order the count of shapes changes by
        // one: every other stretch is covered an odd number of times.
        std::sort(edges.begin(), edges.end());
        QRgb* row = buffer_row(img, y);
        for (std::size_t i = 0; i + 1 < edges.size(); i += 2)
            for (int x = edges[i]; x < edges[i + 1]; ++x)
                pen_pixel(row[x], rgb, true);
    }
    if (!xor_mode)
        flush(bottom);
}

// The outlines of hollow shapes: the pixels of a shape (as it would be
// filled) that have a neighbour above, below, left or right outside it,
// each outline drawn once in the pen's mode (so in the not-xor pen a pixel
// on two outlines is turned twice). The work goes by the rows of the buffer
// each shape reaches and the pixels set, never by the shape's whole size,
// and no slow painter path runs once per nesting level.
void outline_shapes(QImage& img, std::vector<FilledShape>& shapes, QRgb colour, bool xor_mode)
{
    if (shapes.empty())
        return;
    int top = 0, bottom = 0;
    shapes_widest_first(shapes, img.height(), top, bottom);
    const double cy = shapes.front().cy;
    const long long width = img.width();
    // The run [from, to) of row y that the shape covers (pixel centres
    // inside), not cut to the buffer; false when the row misses it.
    auto run_at = [](const FilledShape& s, long long y, long long& from, long long& to) {
        const double dy = std::abs(static_cast<double>(y) + 0.5 - s.cy);
        if (dy >= s.b)
            return false;
        const double half = s.half_width(dy);
        from = static_cast<long long>(std::floor(s.cx - half - 0.5)) + 1;
        to = static_cast<long long>(std::ceil(s.cx + half - 0.5));
        return from < to;
    };
    auto paint = [&](QRgb* row, long long from, long long to) {
        from = std::max<long long>(from, 0);
        to = std::min(to, width);
        if (from >= to)
            return;
        if (!xor_mode) {
            std::fill(row + from, row + to, colour | 0xFF000000u);
            return;
        }
        for (long long x = from; x < to; ++x)
            pen_pixel(row[x], colour, true);
    };
    for (int y = top; y < bottom; ++y) {
        QRgb* row = buffer_row(img, y);
        const double dy = std::abs(y + 0.5 - cy);
        for (const FilledShape& s : shapes) {
            if (dy >= s.b)
                break;
            long long f = 0, t = 0, fu = 0, tu = 0, fd = 0, td = 0;
            if (!run_at(s, y, f, t))
                continue;
            // The inside: pixels whose four neighbours are all covered.
            long long in_from = f + 1, in_to = t - 1;
            if (run_at(s, y - 1LL, fu, tu) && run_at(s, y + 1LL, fd, td)) {
                in_from = std::max({in_from, fu, fd});
                in_to = std::min({in_to, tu, td});
            } else {
                in_to = in_from;
            }
            if (in_from >= in_to) {
                paint(row, f, t);
                continue;
            }
            paint(row, f, in_from);
            paint(row, in_to, t);
        }
    }
}

int draw_rects(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    const std::string colour_text = d.arg(0);
    ++d.i;
    long long size = 0;
    if (!d.number(size) || !d.number_at(0) || !d.number_at(1) || !d.number_at(2) || !d.number_at(3))
        return draw_error_params(d);
    size = pen_size(size);
    const QColor colour = draw_colour(colour_text, d.has('r'));
    const QRgb rgb = colour.rgb();
    const bool xor_mode = d.has('i');
    const bool fill = d.has('f');
    const bool round = d.has('e') || (d.has('d') && !d.has('c'));
    QImage& img = d.st->buffer;
    QRect all;
    while (d.number_at(0) && d.number_at(1) && d.number_at(2) && d.number_at(3)) {
        long long x = 0, y = 0, w = 0, h = 0;
        d.number(x);
        d.number(y);
        d.number(w);
        d.number(h);
        long long cw = 15, ch = 15;
        if (d.has('d') && d.number_at(0) && d.number_at(1)) {
            d.number(cw);
            d.number(ch);
        }
        const double rx = std::abs(static_cast<double>(cw)) / 2, ry = std::abs(static_cast<double>(ch)) / 2;
        QRect shown;
        if (w == 0 && h == 0) {
            put_pixel(img, x, y, rgb, xor_mode);
            shown = QRect(static_cast<int>(x), static_cast<int>(y), 1, 1);
            picture_note_extent(d.st, x + 1, y + 1);
        } else {
            // The filled shapes of all nesting levels are filled together.
            std::vector<FilledShape> filled, outlined;
            for (const NestedBox& k : nested_boxes(x, y, w, h, size)) {
                const NestedBox near = near_buffer(img, k);
                const QRect box(QPoint(static_cast<int>(near.l), static_cast<int>(near.t)),
                                QPoint(static_cast<int>(near.r - 1), static_cast<int>(near.b - 1)));
                shown |= box;
                if (round && fill) {
                    filled.emplace_back(k, d.has('e') ? 1 : 2, rx, ry);
                } else if (round) {
                    outlined.emplace_back(k, d.has('e') ? 1 : 2, rx, ry);
                } else if (d.has('c')) {
                    dotted_outline(img, k.l, k.t, k.r, k.b, rgb, xor_mode);
                    if (fill && k.r - k.l > 2 && k.b - k.t > 2)
                        filled.emplace_back(NestedBox{k.l + 1, k.t + 1, k.r - 1, k.b - 1}, 0, 0, 0);
                } else if (fill) {
                    filled.emplace_back(k, 0, 0, 0);
                } else {
                    // Four sides, each pixel once.
                    fill_box(img, near.l, near.t, near.r, near.t + 1, rgb, xor_mode);
                    if (near.b - 1 > near.t)
                        fill_box(img, near.l, near.b - 1, near.r, near.b, rgb, xor_mode);
                    fill_box(img, near.l, near.t + 1, near.l + 1, near.b - 1, rgb, xor_mode);
                    if (near.r - 1 > near.l)
                        fill_box(img, near.r - 1, near.t + 1, near.r, near.b - 1, rgb, xor_mode);
                }
            }
            fill_shapes(img, filled, colour, xor_mode);
            outline_shapes(img, outlined, rgb, xor_mode);
            picture_note_extent(d.st, std::max(x, x + w), std::max(y, y + h));
        }
        if (!d.has('n') && !shown.isEmpty())
            picture_show(d.rec, shown);
        all |= shown;
    }
    if (d.has('h'))
        return draw_finish(d, all);
    return 1;
}

// ---- /drawfill ----

// One run of a row that a fill covers: pixels l to r of row y.
struct FillRun {
    int y, l, r;
};

// The pixels connected to (x, y) (four ways) that `inside` accepts, as runs
// of rows. `seen` (one byte a pixel, all 0) marks them and is left as it
// was when the call returns, so that one map serves every point of a
// command: the work is the region's, not the buffer's.
template <class Inside>
void flood_region(const QImage& img, int x, int y, Inside inside, std::vector<unsigned char>& seen,
                  std::vector<FillRun>& runs)
{
    runs.clear();
    const int w = img.width(), h = img.height();
    if (!inside(img.pixel(x, y)))
        return;
    std::vector<QPoint> stack{QPoint(x, y)};
    auto at = [&](int px, int py) -> unsigned char& { return seen[static_cast<std::size_t>(py) * w + px]; };
    while (!stack.empty()) {
        QPoint s = stack.back();
        stack.pop_back();
        int l = s.x(), y0 = s.y();
        if (at(l, y0))
            continue;
        while (l > 0 && !at(l - 1, y0) && inside(img.pixel(l - 1, y0)))
            --l;
        int r = s.x();
        while (r + 1 < w && !at(r + 1, y0) && inside(img.pixel(r + 1, y0)))
            ++r;
        for (int px = l; px <= r; ++px)
            at(px, y0) = 1;
        runs.push_back({y0, l, r});
        for (int ny : {y0 - 1, y0 + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool run = false;
            for (int px = l; px <= r; ++px) {
                const bool in = !at(px, ny) && inside(img.pixel(px, ny));
                if (in && !run)
                    stack.emplace_back(px, ny);
                run = in;
            }
        }
    }
    for (const FillRun& run : runs)
        std::fill(seen.begin() + static_cast<std::ptrdiff_t>(run.y) * w + run.l,
                  seen.begin() + static_cast<std::ptrdiff_t>(run.y) * w + run.r + 1, 0);
}

int draw_fills(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    if (d.left() < 4)
        return draw_error_params(d);
    const bool rgb = d.has('r');
    const QRgb colour = draw_colour(d.arg(0), rgb).rgb() | 0xFF000000u;
    const QRgb colour2 = draw_colour(d.arg(1), rgb).rgb() | 0xFF000000u;
    d.i += 2;
    if (!d.number_at(0) || !d.number_at(1))
        return draw_error_params(d);
    const bool xor_mode = d.has('i');
    QImage& img = d.st->buffer;
    std::vector<unsigned char> seen;
    std::vector<FillRun> runs;
    while (d.number_at(0) && d.number_at(1)) {
        long long x = 0, y = 0;
        d.number(x);
        d.number(y);
        QImage pattern;
        if (d.left() > 0 && !d.number_at(0)) {
            std::string file;
            if (!draw_take_file(d, file))
                return draw_error_path(d);
            std::string path;
            if (!file_resolve_file_path(file, path))
                return draw_error_path(d);
            img_load_file(path, pattern, img_colour(picture_background()), kImgDevice);
            if (pattern.isNull())
                return draw_error_load(d, file);
            pattern = pattern.convertToFormat(QImage::Format_RGB32);
        }
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
            continue;
        if (seen.empty())
            seen.assign(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height()), 0);
        if (d.has('s'))
            flood_region(img, static_cast<int>(x), static_cast<int>(y),
                         [&](QRgb p) { return (p | 0xFF000000u) == colour2; }, seen, runs);
        else
            flood_region(img, static_cast<int>(x), static_cast<int>(y),
                         [&](QRgb p) { return (p | 0xFF000000u) != colour2; }, seen, runs);
        for (const FillRun& run : runs) {
            QRgb* row = buffer_row(img, run.y);
            for (int px = run.l; px <= run.r; ++px) {
                const QRgb c = pattern.isNull() ? colour : pattern.pixel(px % pattern.width(), run.y % pattern.height());
                pen_pixel(row[px], c, xor_mode);
            }
        }
    }
    picture_note_extent(d.st, img.width(), img.height());
    return draw_finish(d, QRect());
}

// ---- /drawreplace ----

int draw_replace(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    if (d.left() < 2)
        return draw_error_params(d);
    const bool rgb = d.has('r');
    const QRgb from = draw_colour(d.arg(0), rgb).rgb() | 0xFF000000u;
    const QRgb to = draw_colour(d.arg(1), rgb).rgb() | 0xFF000000u;
    d.i += 2;
    QImage& img = d.st->buffer;
    long long x = 0, y = 0, w = img.width(), h = img.height();
    if (d.left() >= 4) {
        if (!d.number_at(0) || !d.number_at(1) || !d.number_at(2) || !d.number_at(3))
            return draw_error_params(d);
        d.number(x);
        d.number(y);
        d.number(w);
        d.number(h);
    }
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const bool xor_mode = d.has('i');
    const long long l = std::max<long long>(x, 0), t = std::max<long long>(y, 0);
    const long long r = std::min<long long>(x + w, img.width()), b = std::min<long long>(y + h, img.height());
    for (long long py = t; py < b; ++py) {
        QRgb* row = buffer_row(img, static_cast<int>(py));
        for (long long px = l; px < r; ++px)
            if ((row[px] | 0xFF000000u) == from)
                pen_pixel(row[px], to, xor_mode);
    }
    // The extent takes the area's far edges: the area's bare size would
    // shrink it, and the next grow of the buffer would lose what was drawn.
    picture_note_extent(d.st, x + w, y + h);
    return draw_finish(d, QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)));
}

// ---- /drawtext ----

int draw_text(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    const bool rgb = d.has('r');
    const QColor colour = draw_colour(d.arg(0), rgb);
    const long long colour_value = std::atoll(d.arg(0).c_str());
    ++d.i;
    QColor background = QColor::fromRgb(picture_background());
    long long background_value = kColorBackground;
    if (d.has('b')) {
        if (d.left() == 0)
            return draw_error_params(d);
        background = draw_colour(d.arg(0), rgb);
        background_value = std::atoll(d.arg(0).c_str());
        ++d.i;
    }
    WindowRecord* rec = d.rec;
    std::string face = rec->font_face;
    int size = rec->font_size;
    int weight = rec->font_weight;
    const int charset = rec->font_charset;
    if (d.left() > 0 && !d.number_at(0)) {
        std::string given;
        if (!draw_take_file(d, given))
            return draw_error_params(d);
        long long font_size = 0;
        if (!d.number(font_size))
            return draw_error_params(d);
        face = given;
        size = static_cast<int>(std::clamp<long long>(font_size, -1000, 1000));
        if (size < 0)
            size = -size * font_logpixelsy() / 72;  // points
        weight = d.has('o') ? 700 : 400;
    }
    long long x = 0, y = 0, w = 0, h = 0;
    if (!d.number(x) || !d.number(y))
        return draw_error_params(d);
    if (d.has('c') && (!d.number(w) || !d.number(h)))
        return draw_error_params(d);
    // The text: the rest of the line, at most a command line's length.
    std::string text;
    for (std::size_t k = d.i; k < d.call.tokens.size() && text.size() <= kLongText; ++k) {
        if (k > d.i)
            text += ' ';
        text += d.call.tokens[k];
    }
    if (text.size() > kLongText)
        text.resize(kLongText);
    if (text.empty())
        return draw_error_params(d);
    int flags = 0;
    if (!d.has('p'))
        flags |= kDrawNoCodes;
    if (d.has('l'))
        flags |= kDrawCrLfBreaks;
    QImage& img = d.st->buffer;
    // With `r` the text is painted as it stands in colours of its own
    // (codes taken out with `p`); otherwise by the line painter.
    std::string plain = text;
    if (rgb && d.has('p'))
        text_strip_codes(plain, 31);
    QFont font = font_make_qfont(face, size, weight, charset);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    const int measure_flags = (flags & kDrawNoCodes ? 4 : 0) | (flags & kDrawCrLfBreaks ? 0x40 : 0);
    auto width_of = [&](const std::string& line) {
        if (rgb)
            return fm.horizontalAdvance(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
        return text_measure_in_font(line, face, size, weight, charset, 1 | measure_flags, 1, rec, nullptr);
    };
    // Width and height are asked one at a time: measured together they
    // come in 16 bits each, and a long line in a large font is wider.
    const int line_height = rgb ? fm.height() : text_measure_in_font("X", face, size, weight, charset, 2, 1, rec, nullptr);

    QRect box;
    std::vector<std::string> lines;
    if (d.has('c')) {
        box = QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::max<long long>(w, 0)),
                    static_cast<int>(std::max<long long>(h, 0)));
        // Wrapped at blanks to the box's width (a word wider than the box
        // is cut by it); with `l` a CR LF also ends a line.
        std::vector<std::string> pieces;
        const std::string& all = rgb ? plain : text;
        if (d.has('l')) {
            std::size_t from = 0, at;
            while ((at = all.find("\r\n", from)) != std::string::npos) {
                pieces.push_back(all.substr(from, at - from));
                from = at + 2;
            }
            pieces.push_back(all.substr(from));
        } else {
            pieces.push_back(all);
        }
        const int rows = line_height > 0 ? box.height() / line_height + 1 : 1;
        for (const std::string& piece : pieces) {
            std::string current;
            std::size_t from = 0;
            while (from <= piece.size() && static_cast<int>(lines.size()) < rows) {
                std::size_t blank = piece.find(' ', from);
                if (blank == std::string::npos)
                    blank = piece.size();
                const std::string word = piece.substr(from, blank - from);
                from = blank + 1;
                const std::string longer = current.empty() ? word : current + " " + word;
                if (!current.empty() && width_of(longer) > box.width()) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = longer;
                }
            }
            lines.push_back(current);
        }
        flags &= ~kDrawCrLfBreaks;
    } else {
        box = QRect(static_cast<int>(x), static_cast<int>(y), width_of(text),
                    text_measure_in_font(text, face, size, weight, charset, 2 | measure_flags, 1, rec, nullptr));
        if (rgb)
            box.setSize(QSize(width_of(plain), line_height));
        lines.push_back(rgb ? plain : text);
    }
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setClipRect(box);
        if (rgb && d.has('b'))
            p.fillRect(box, background);
        int top = box.top();
        for (const std::string& line : lines) {
            if (top > box.bottom())
                break;
            if (rgb) {
                p.setFont(font);
                p.setPen(colour);
                p.drawText(QPoint(box.left(), top + fm.ascent()),
                           QString::fromUtf8(line.data(), static_cast<int>(line.size())));
                top += line_height;
            } else {
                const QSize drawn = draw_line(p, face, size, weight, charset, box.left(), top, box, line,
                                              static_cast<std::uint32_t>(colour_value),
                                              static_cast<std::uint32_t>(background_value), d.has('b') ? 2 : 1, 0,
                                              flags, 1, rec);
                top += std::max(drawn.height(), 1);
            }
        }
    }
    picture_note_extent(d.st, static_cast<long long>(box.left()) + box.width(),
                        static_cast<long long>(box.top()) + box.height());
    return draw_finish(d, box);
}

// ---- /drawrot ----

double round6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// The picture turned by the angle in degrees (nearest pixel), the corners
// it leaves filled with the background. Rows are counted from the bottom,
// as in a device-independent bitmap.
QImage rotate_picture(const QImage& src, double angle, QRgb background)
{
    while (angle < 0)
        angle += 360;
    angle = std::fmod(angle, 360.0);
    const double pi = 3.14159265358979323846;
    const double r = round6(-2 * pi * angle / 360);
    const double S = round6(std::sin(r)), C = round6(std::cos(r));
    const int W = src.width(), H = src.height();
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (const auto& [cx, cy] : {std::pair<double, double>{0, 0}, {W, 0}, {0, H}, {W, H}}) {
        const double X = round6(cx * C - cy * S), Y = round6(cx * S + cy * C);
        min_x = std::min(min_x, X);
        min_y = std::min(min_y, Y);
        max_x = std::max(max_x, X);
        max_y = std::max(max_y, Y);
    }
    const long long nw = static_cast<long long>(std::ceil(max_x - min_x));
    const long long nh = static_cast<long long>(std::ceil(max_y - min_y));
    const QSize bounded = picture_bounded_size(nw, nh, nullptr);
    QImage out(bounded, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.fill(background);
    const int ow = out.width(), oh = out.height();
    for (int i = 0; i < oh; ++i) {
        const double Y = min_y + i;
        for (int j = 0; j < ow; ++j) {
            const double X = min_x + j;
            long long col = static_cast<long long>(std::floor(S * Y + C * X));
            long long row = static_cast<long long>(std::floor(C * Y - S * X));
            if (angle >= 270) {
                row -= 1;
            } else if (angle >= 180) {
                row -= 1;
                col -= 1;
            } else if (angle >= 90) {
                col -= 1;
            }
            if (col < 0 || row < 0 || col >= W || row >= H)
                continue;
            // Bottom-up rows on both sides.
            out.setPixel(j, oh - 1 - i, src.pixel(static_cast<int>(col), H - 1 - static_cast<int>(row)));
        }
    }
    return out;
}

bool parse_angle(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    std::size_t used = 0;
    out = number_read(text, &used);
    return used == text.size() && std::isfinite(out) && std::fabs(out) < 1e9;
}

int draw_rot(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    QRgb background = picture_background();
    if (d.has('b')) {
        long long v = 0;
        if (!d.rgb_number(v))
            return draw_error_params(d);
        background = draw_rgb(v).rgb();
    }
    double angle = 0;
    if (!parse_angle(d.arg(0), angle))
        return draw_error_params(d);
    ++d.i;
    QImage& img = d.st->buffer;
    const long long bw = img.width(), bh = img.height();
    long long x = 0, y = 0, w = bw, h = bh;
    if (d.left() >= 4) {
        if (!d.number(x) || !d.number(y) || !d.number(w) || !d.number(h))
            return draw_error_params(d);
    }
    x = std::clamp<long long>(x, 0, bw);
    y = std::clamp<long long>(y, 0, bh);
    w = std::clamp<long long>(w, 0, bw - x);
    h = std::clamp<long long>(h, 0, bh - y);
    if (w <= 0 || h <= 0)
        return 0;
    const QRect area(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    const QImage turned = rotate_picture(img.copy(area), angle, background);
    if (turned.isNull())
        return 0;
    QRect target;
    {
        QPainter p(&img);
        if (d.has('f')) {
            const bool smooth = draw_smooth_stretch(d.has('m'), w, h, turned.width(), turned.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            p.drawImage(area, turned);
            target = area;
        } else {
            long long tx = x, ty = y;
            if (d.has('c')) {
                tx -= (turned.width() - w) / 2;
                ty -= (turned.height() - h) / 2;
            }
            target = QRect(static_cast<int>(tx), static_cast<int>(ty), turned.width(), turned.height());
            p.drawImage(target.topLeft(), turned);
        }
    }
    picture_note_extent(d.st, static_cast<long long>(target.left()) + target.width(),
                        static_cast<long long>(target.top()) + target.height());
    return draw_finish(d, d.has('f') ? area : QRect());
}

// ---- /drawscroll ----

int draw_scroll(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    if (d.left() < 6)
        return draw_error_params(d);
    QImage& img = d.st->buffer;
    bool any = false;
    QRect all;
    while (d.left() >= 6 && d.number_at(0) && d.number_at(1) && d.number_at(2) && d.number_at(3) &&
           d.number_at(4) && d.number_at(5)) {
        long long dx = 0, dy = 0, x = 0, y = 0, w = 0, h = 0;
        d.number(dx);
        d.number(dy);
        d.number(x);
        d.number(y);
        d.number(w);
        d.number(h);
        any = true;
        const QRect area = QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::max<long long>(w, 0)),
                                 static_cast<int>(std::max<long long>(h, 0)))
                               .intersected(img.rect());
        if (area.isEmpty())
            continue;
        const QImage part = img.copy(area);
        {
            QPainter p(&img);
            p.setClipRect(area);
            p.drawImage(QPointF(area.left() + static_cast<double>(dx), area.top() + static_cast<double>(dy)), part);
        }
        if (!d.has('n'))
            picture_show(d.rec, area);
        all |= area;
    }
    if (!any)
        return draw_error_params(d);
    if (d.has('h'))
        return draw_finish(d, all);
    return 1;
}

// ---- /drawcopy ----

int draw_copy(DrawCall& d)
{
    if (d.left() == 0)
        return draw_show_only(d);
    long long key = -1;
    if (d.has('t')) {
        if (!d.rgb_number(key))
            return draw_error_params(d);
    }
    long long x = 0, y = 0, w = 0, h = 0;
    if (!d.number(x) || !d.number(y) || !d.number(w) || !d.number(h))
        return draw_error_params(d);
    if (d.left() == 0)
        return draw_error_params(d);
    WindowRecord* to = win_find_by_name(d.arg(0), nullptr);
    picture_sync_layout(to);
    PictureState* to_st = picture_of(to);
    if (!to_st)
        return draw_error_window(d);
    ++d.i;
    long long x2 = 0, y2 = 0, w2 = w, h2 = h;
    if (!d.number(x2) || !d.number(y2))
        return draw_error_params(d);
    if (d.number_at(0) && d.number_at(1)) {
        d.number(w2);
        d.number(h2);
    }
    if (w == 0 || h == 0 || w2 == 0 || h2 == 0)
        return 1;
    const QImage& from = d.st->buffer;
    QImage& into = to_st->buffer;
    const long long aw = std::abs(w), ah = std::abs(h), tw = std::abs(w2), th = std::abs(h2);
    const QRect source_area(static_cast<int>(std::min(x, x + w)), static_cast<int>(std::min(y, y + h)),
                            static_cast<int>(aw), static_cast<int>(ah));
    const QRect target(static_cast<int>(std::min(x2, x2 + w2)), static_cast<int>(std::min(y2, y2 + h2)),
                       static_cast<int>(tw), static_cast<int>(th));
    // Only the part of the source area inside the buffer is copied out, as
    // it is before the copy (the same window may be both ends); the rest of
    // the area is black. So the work and the memory are the buffer's, never
    // the area's, however large the area given.
    const QRect inside = source_area.intersected(from.rect());
    const bool flip_x = (w < 0) != (w2 < 0), flip_y = (h < 0) != (h2 < 0);
    const double fx = static_cast<double>(tw) / static_cast<double>(aw);
    const double fy = static_cast<double>(th) / static_cast<double>(ah);
    QImage part;
    QRectF placed;  // where the inside part lands in the target
    if (!inside.isEmpty()) {
        part = from.copy(inside);
        if (part.isNull())
            return 0;
        if (flip_x || flip_y)
            part = part.mirrored(flip_x, flip_y);
        double ox = inside.left() - source_area.left(), oy = inside.top() - source_area.top();
        if (flip_x)
            ox = static_cast<double>(aw) - ox - inside.width();
        if (flip_y)
            oy = static_cast<double>(ah) - oy - inside.height();
        placed = QRectF(target.left() + ox * fx, target.top() + oy * fy, inside.width() * fx, inside.height() * fy);
    }
    const QRgb black = 0xFF000000u;
    bool black_shows = inside != source_area;
    if (key >= 0) {
        // The transparent colour's pixels are left out.
        const QRgb k = draw_rgb(key).rgb() | 0xFF000000u;
        black_shows = black_shows && k != black;
        if (!part.isNull()) {
            part = part.convertToFormat(QImage::Format_ARGB32);
            for (int py = 0; py < part.height(); ++py) {
                auto* line = reinterpret_cast<QRgb*>(part.scanLine(py));
                for (int px = 0; px < part.width(); ++px)
                    if ((line[px] | 0xFF000000u) == k)
                        line[px] = 0;
            }
        }
    }
    {
        QPainter p(&into);
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        draw_smooth_stretch(d.has('m'), w2, h2, w, h));
        if (d.has('i'))
            p.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
        const QRectF whole(into.rect());
        const QRectF shown = placed.intersected(whole);
        if (black_shows) {
            // The pixels whose centres the inside part covers take the
            // picture; the rest of the target is the black of the area
            // outside the buffer.
            QRegion rest(target.intersected(into.rect()));
            if (!shown.isEmpty()) {
                const QPoint from_corner(static_cast<int>(std::ceil(shown.left() - 0.5)),
                                         static_cast<int>(std::ceil(shown.top() - 0.5)));
                const QPoint to_corner(static_cast<int>(std::ceil(shown.right() - 0.5)),
                                       static_cast<int>(std::ceil(shown.bottom() - 0.5)));
                rest -= QRect(from_corner, to_corner - QPoint(1, 1));
            }
            p.setClipRegion(rest);
            p.fillRect(target.intersected(into.rect()), QColor::fromRgb(black));
            p.setClipping(false);
        }
        if (!shown.isEmpty()) {
            // Only what lands in the buffer is drawn, from the matching part
            // of the picture.
            const QRectF from_part((shown.left() - placed.left()) / fx, (shown.top() - placed.top()) / fy,
                                   shown.width() / fx, shown.height() / fy);
            p.drawImage(shown, part, from_part);
        }
    }
    picture_note_extent(to_st, x2 + w2, y2 + h2);
    d.rec = to;
    d.st = to_st;
    return draw_finish(d, target);
}

// /drawdot, /drawline, /drawrect, /drawfill and /drawreplace share one
// handler; the registration's number tells them apart.
int cmd_drawdot(CommandCall& call)
{
    DrawCall d(call);
    if (!draw_open(d))
        return 0;
    switch (call.variant) {
    case 1: return draw_dots(d);
    case 2: return draw_lines(d);
    case 3: return draw_rects(d);
    case 4: return draw_fills(d);
    case 5: return draw_replace(d);
    default: return draw_error_params(d);
    }
}

template <int (*Body)(DrawCall&)>
int run_draw(CommandCall& call)
{
    DrawCall d(call);
    if (!draw_open(d))
        return 0;
    return Body(d);
}

}  // namespace

void picture_draw_register()
{
    script_register_command_family("cmd_drawdot", cmd_drawdot);
    script_register_command_family("cmd_drawtext", run_draw<draw_text>);
    script_register_command_family("cmd_drawrot", run_draw<draw_rot>);
    script_register_command_family("cmd_drawscroll", run_draw<draw_scroll>);
    script_register_command_family("cmd_drawcopy", run_draw<draw_copy>);
}
