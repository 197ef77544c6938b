/*
 * Turns lines of bytes that carry formatting codes into painted text. The format_* functions keep
 * a FormatState (bold, underline, reverse, darken, colours) across codes, and format_split_runs
 * cuts a line into runs that share one state. display_decode turns bytes into a QString as UTF-8,
 * through a code page, or as a mix of the two. RunPainter draws runs one after another while
 * advancing x. draw_buffer paints a window: it recuts stale lines with draw_recut_in_view, gets
 * the visible lines from draw_lines_in_view, and paints each one carrying the format across the
 * parts of a printed line. draw_line_char_boxes lays out a line the same way to give per-character
 * boxes, while draw_line and text_measure_in_font serve text outside a window's buffer.
 */
#include "display/draw.h"

#include "display/backgrounds.h"
#include "display/find_text.h"
#include "display/line_marker.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <map>
#include <optional>
#include <vector>

#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/window_kinds.h"
#include "display/window_queries.h"
#include "core/color_code.h"
#include "core/encodings.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "model/colors.h"
#include "display/font_fallback.h"
#include "display/fonts.h"
#include "display/text_marking.h"
#include "model/line_buffer.h"
#include "display/wrap.h"


// ---- The control codes ----

FormatState format_state_for(int default_fg, int default_bg)
{
    // Only the colours are set; the other fields keep their defaults.
    FormatState st;
    st.fg = default_fg;
    st.bg = default_bg;
    return st;
}

int format_apply_code(FormatState& st, std::string_view text, std::size_t pos, int default_fg,
                      int default_bg)
{
    // Returns the number of bytes consumed: 0 only past the end, and at least 1 otherwise, so
    // callers always move forward.
    if (pos >= text.size())
        return 0;
    switch (static_cast<unsigned char>(text[pos])) {
    case kCodeBold:
        // Toggled: a second code turns the attribute off again.
        st.bold ^= 1;
        return 1;
    case kCodeUnderline:
        st.underline ^= 1;
        return 1;
    case kCodeReverse:
        st.reverse ^= 1;
        return 1;
    case kCodePlain:
        st.bold = 0;
        st.underline = 0;
        st.reverse = 0;
        st.fg = default_fg;
        st.bg = default_bg;
        return 1;
    case kCodeColour: {
        // Seeded with the current colours so the parser can keep one of them, or use the defaults
        // it is given.
        int fg = st.fg;
        int bg = st.bg;
        int used = color_code_parse(text.substr(pos), &fg, &bg, default_fg, default_bg);
        st.fg = fg;
        st.bg = bg;
        // The code byte plus the digits or other bytes color_code_parse consumed.
        return 1 + used;
    }
    default:
        return 1;
    }
}

void format_scan(FormatState& st, std::string_view text, std::size_t from, std::size_t to,
                 int default_fg, int default_bg)
{
    // Moves the state forward over [from, to) without producing output; to is clamped to the
    // text's end.
    to = std::min(to, text.size());
    std::size_t i = from;
    while (i < to) {
        if (is_format_code(static_cast<unsigned char>(text[i])))
            i += static_cast<std::size_t>(format_apply_code(st, text, i, default_fg, default_bg));
        else
            ++i;
    }
}

// ---- Colours ----

QColor draw_palette_colour(int index)
{
    // An index outside the palette falls back to entry 0.
    if (index < 0 || index >= kPaletteSize)
        index = 0;
    return QColor::fromRgb(color_rgb_to_argb(color_palette_current.rgb[index]));
}

// ---- Decoding ----

namespace {

QString decode_cp1252(std::string_view bytes)
{
    // One QChar per byte, so the output has the same length as the input.
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(cp1252_char(static_cast<unsigned char>(bytes[i])));
    return out;
}

// One converter per code page, to UTF-8; (iconv_t)-1 remembers a failure.
// The converters are closed when the program ends.
struct Decoders : std::map<int, iconv_t> {
    // Failed entries hold (iconv_t)-1 and are skipped, since they were never opened.
    ~Decoders()
    {
        for (auto& [codepage, cd] : *this)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }
};
Decoders g_decoders;

iconv_t decoder_for(int codepage)
{
    auto it = g_decoders.find(codepage);
    if (it != g_decoders.end())
        return it->second;
    // A code page with no iconv name, or that iconv_open cannot handle, is stored as (iconv_t)-1,
    // so the open is tried only once per code page.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string name = codepage_iconv_name(codepage);
    if (!name.empty())
        cd = iconv_open("UTF-8", name.c_str());
    g_decoders[codepage] = cd;
    return cd;
}

bool decode_iconv(int codepage, std::string_view bytes, QString& out)
{
    iconv_t cd = decoder_for(codepage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Resets the converter's shift state, since the converters are shared between calls.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Room for four output bytes per input byte, the most one character takes in UTF-8, plus some
    // slack.
    std::string buf(bytes.size() * 4 + 8, '\0');
    // POSIX iconv takes a non-const char** for its input, which is why the const is cast away.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* o = buf.data();
    std::size_t o_left = buf.size();
    // Fails on an invalid or incomplete sequence; callers then decode the text as cp1252.
    if (iconv(cd, &in, &in_left, &o, &o_left) == static_cast<std::size_t>(-1))
        return false;
    // Only the bytes actually written are used: the buffer size minus what is left.
    out = QString::fromUtf8(buf.data(), static_cast<qsizetype>(buf.size() - o_left));
    return true;
}

bool all_ascii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

int draw_window_codepage(WindowRecord* rec)
{
    if (!rec)
        return 0;
    const int codepage = font_window_codepage(rec);
    // The kDrawUtf8Letters bit is added when the UTF-8 setting is off, the window has a font
    // encoding, and the window is not raw. reads_utf8_letters tests the bit and display_decode
    // strips it.
    return !lang_setting_utf && rec->font_encoding && !rec->debug_raw ? codepage | kDrawUtf8Letters
                                                                      : codepage;
}

int draw_line_is_utf8(const WindowRecord* rec, std::string_view text)
{
    // A raw debug window never reads UTF-8. Otherwise UTF-8 needs the setting or a window font
    // encoding, and then only when utf8_detect returns 2.
    if (rec && rec->debug_raw)
        return 0;
    if (!lang_setting_utf && !(rec && rec->font_encoding))
        return 0;
    return utf8_detect(text) == 2 ? 1 : 0;
}

namespace {

// Whether UTF-8 letters are read as such among the bytes of a text in this
// code page: always in the locale's UTF-8 code set (its legacy text is read
// byte by byte); in a code page where every byte is a character of its own
// while the UTF-8 display setting is on.
bool codepage_single_byte(int codepage)
{
    switch (codepage) {
    case 0:
    case 1:
    case 65001:
        return codepage_is_utf8(codepage);
    case 2:
    case 874:
    case 1250: case 1251: case 1252: case 1253: case 1254:
    case 1255: case 1256: case 1257: case 1258:
        return lang_setting_utf != 0;
    // Any other code page never reads UTF-8 letters this way.
    default:
        return false;
    }
}

bool reads_utf8_letters(int codepage)
{
    // With the bit, the listed single-byte pages read letters whatever the setting is: 1254 with
    // the bit gives true, while 1254 alone with the setting off gives false.
    if (codepage & kDrawUtf8Letters) {
        const int page = codepage & ~kDrawUtf8Letters;
        return page == 2 || page == 874 || (page >= 1250 && page <= 1258) || codepage_single_byte(page);
    }
    return codepage_single_byte(codepage);
}

// Declared ahead because decode_mixed calls it, and its definition comes later in a separate
// anonymous namespace.
QString decode_codepage(std::string_view bytes, int codepage);

// The length of the legal multibyte UTF-8 letter at pos (2 to 4), else 0.
int utf8_letter_at(std::string_view bytes, std::size_t pos)
{
    return utf8_legal_length_at(bytes, pos);
}

// A text that is not UTF-8 as a whole but holds UTF-8 letters: the
// program's own texts (they are UTF-8) around a legacy nick or topic, or a
// line whose last letter the server cut in two. The letters are read as
// UTF-8, every other run of bytes by the code page.
bool decode_mixed(std::string_view bytes, int codepage, QString& out)
{
    std::size_t i = 0;
    // Bytes below 0xC2 cannot begin a legal multibyte UTF-8 letter. A text with no legal letter
    // returns false, so the caller decodes all of it by the code page.
    while (i < bytes.size() && !(static_cast<unsigned char>(bytes[i]) >= 0xC2 && utf8_letter_at(bytes, i)))
        ++i;
    if (i == bytes.size())
        return false;
    out.clear();
    // run marks where the pending code-page bytes begin. For example, with "A", 0xE7, a space,
    // 0xC3, 0xA7: 0xE7 begins no legal letter, so bytes 0 to 2 go to the code page and 0xC3 0xA7
    // is read as one UTF-8 letter.
    std::size_t run = 0;
    while (i < bytes.size()) {
        const int n = utf8_letter_at(bytes, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (run < i)
            out += decode_codepage(bytes.substr(run, i - run), codepage);
        out += QString::fromUtf8(bytes.data() + i, n);
        i += static_cast<std::size_t>(n);
        run = i;
    }
    if (run < bytes.size())
        out += decode_codepage(bytes.substr(run), codepage);
    return true;
}

}  // namespace

int display_char_length(std::string_view bytes, std::size_t pos, int utf8, int codepage)
{
    if (pos >= bytes.size())
        return 0;
    const unsigned char c = static_cast<unsigned char>(bytes[pos]);
    if (utf8)
        return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Otherwise each byte is one character, except for a legal UTF-8 letter in a code page that
    // reads such letters.
    if (c >= 0xC2 && reads_utf8_letters(codepage))
        if (const int n = utf8_letter_at(bytes, pos))
            return n;
    return 1;
}

QString display_decode(std::string_view bytes, int utf8, int codepage)
{
    if (bytes.empty())
        return QString();
    // Pure ASCII is the same in every supported encoding, so the Latin-1 path handles it without
    // further checks.
    if (all_ascii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const bool letters = reads_utf8_letters(codepage);
    // The flag bit is not part of the code page number, so it is removed before decoding.
    codepage &= ~kDrawUtf8Letters;
    if (letters) {
        QString mixed;
        if (decode_mixed(bytes, codepage, mixed))
            return mixed;
    }
    return decode_codepage(bytes, codepage);
}

QString display_name_text(WindowRecord* rec, std::string_view name)
{
    return display_decode(name, draw_line_is_utf8(rec, name), draw_window_codepage(rec));
}

std::string display_text_utf8(WindowRecord* rec, std::string text)
{
    // ASCII and UTF-8 text is returned unchanged. Other text is decoded for this window and
    // re-encoded as UTF-8.
    if (all_ascii(text) || draw_line_is_utf8(rec, text))
        return text;
    const QByteArray shown = display_decode(text, 0, draw_window_codepage(rec)).toUtf8();
    return std::string(shown.constData(), static_cast<std::size_t>(shown.size()));
}

namespace {

QString decode_codepage(std::string_view bytes, int codepage)
{
    // cp1252 uses its own table and never goes through iconv.
    if (codepage == 1252)
        return decode_cp1252(bytes);
    if (codepage_is_utf8(codepage)) {
        // The locale's code set is UTF-8 here: bytes that are not UTF-8 are
        // legacy text.
        if (utf8_detect(bytes) != 0)
            return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return decode_cp1252(bytes);
    }
    QString out;
    if (decode_iconv(codepage, bytes, out))
        return out;
    // When iconv fails or is not available, the text falls back to cp1252, so some text is always
    // returned.
    return decode_cp1252(bytes);
}

}  // namespace

// ---- Measuring ----

int text_extent(const QFontMetrics& metrics, std::string_view text, int length, int encoding,
                int which, int codepage)
{
    // A negative length, or one past the end, measures the whole text.
    if (length >= 0 && static_cast<std::size_t>(length) < text.size())
        text = text.substr(0, static_cast<std::size_t>(length));
    // which 2 asks for the height only; any other value measures the width. An encoding of 1
    // decodes the text as UTF-8.
    if (which == 2)
        return metrics.height();
    return metrics.horizontalAdvance(display_decode(text, encoding == 1 ? 1 : 0, codepage));
}

int draw_tab_stop_x(const WindowRecord* rec, int line_start_x, int current_x, int* index)
{
    // Stop i is measured from the line's start in units (5 when the window sets none). A missing
    // or zero stop moves 8 units past x. For example, with unit 5, stop 12 and a line start of 2,
    // x becomes 62; the next tab with no stop goes to 102.
    int unit = (rec && rec->tab_unit > 0) ? rec->tab_unit : 5;
    int i = index ? *index : 0;
    int x;
    if (rec && i >= 0 && i < 50 && rec->tab_stops[static_cast<std::size_t>(i)] > 0)
        x = line_start_x + rec->tab_stops[static_cast<std::size_t>(i)] * unit;
    else
        x = current_x + 8 * unit;
    // The index moves on each call, so consecutive tabs use consecutive stops.
    if (index)
        ++*index;
    return x;
}

int draw_spacing(const WindowRecord* rec)
{
    if (!rec)
        return 0;
    int w = rec->spacing;
    // Setting 2 follows the global option: option 1 gives 1, option 2 gives 3, and anything else
    // gives 0. Settings 1 and 3 are used as they are; band_height reads 1 as double height and 3
    // as an extra third of a line.
    if (w == 2) {
        int g = opt(OPT_LINE_SPACING);
        return g == 1 ? 1 : (g == 2 ? 3 : 0);
    }
    return (w == 1 || w == 3) ? w : 0;
}

// ---- Runs ----

void format_split_runs(std::string_view text, std::size_t from, FormatState& st, int def_fg,
                       int def_bg, int flags, std::vector<FormatRun>& out)
{
    // Each run holds its start, its length, the state it starts in, and the tabs and line break
    // that come before it. The code bytes themselves belong to no run. For example, "ab", a bold
    // code, "c" gives {0, 2, plain} and {3, 1, bold}.
    out.clear();
    const bool codes = !(flags & kRunsNoCodes);
    const bool tabs = codes && (flags & kRunsCustomTabs);
    int pending_tabs = 0;
    int pending_break = 0;
    std::size_t run = from;
    std::size_t i = from;
    auto flush = [&](std::size_t end) {
        // Empty stretches are not stored, but run always moves on, so a code at the very start
        // produces no run.
        if (end > run) {
            FormatRun r;
            r.start = run;
            r.length = end - run;
            r.state = st;
            r.tabs = pending_tabs;
            r.new_line = pending_break;
            out.push_back(r);
            pending_tabs = 0;
            pending_break = 0;
        }
        run = end;
    };
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (codes && is_format_code(c)) {
            flush(i);
            // Two plain codes in a row reset the state and toggle darken, and both bytes are
            // consumed.
            if (c == kCodePlain && (flags & kRunsDarkenToggle) && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == kCodePlain) {
                format_apply_code(st, text, i, def_fg, def_bg);
                st.darken ^= 1;
                i += 2;
            } else {
                i += static_cast<std::size_t>(format_apply_code(st, text, i, def_fg, def_bg));
            }
            run = i;
        } else if (tabs && c == kCodeTab) {
            flush(i);
            ++pending_tabs;
            run = ++i;
        } else if ((flags & kRunsCrLf) && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            flush(i);
            // Tabs pending before a line break are dropped, because the break starts the next line
            // at its left edge.
            pending_tabs = 0;
            pending_break = 1;
            i += 2;
            run = i;
        } else {
            ++i;
        }
    }
    flush(text.size());
    // Tabs or a break after the last text get an empty run at the end, so draw_line still moves x
    // or starts a new line for them.
    if (pending_tabs || pending_break) {
        FormatRun r;
        r.start = text.size();
        r.state = st;
        r.tabs = pending_tabs;
        r.new_line = pending_break;
        out.push_back(r);
    }
}

// ---- Painting ----

QFont draw_font_variant(const QFont& base, int bold, int underline, int shaped)
{
    QFont v = base;
    // Text is laid out character by character, without kerning pairs or
    // shaping where the script does not need it: measuring then agrees
    // with drawing run by run, and both stay cheap. A run with combining
    // marks is shaped, or each mark takes a cell of its own.
    v.setKerning(false);
    if (!shaped)
        v.setStyleStrategy(QFont::StyleStrategy(v.styleStrategy() | QFont::PreferNoShaping));
    fontlink_apply(v);
    if (bold)
        v.setWeight(base.weight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    v.setUnderline(underline != 0);
    return v;
}

bool draw_text_has_marks(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x300 && c.isMark())
            return true;
    return false;
}

namespace {

// The variants of a font that formatting and combining marks select, made
// on first use.
class FontSet {
public:
    explicit FontSet(const QFont& base) : base_(base) {}
    // Eight variants, indexed by bold, underline and shaped, each built on first use. The returned
    // references stay valid while the FontSet lives, because the arrays never move.
    const QFont& font(int bold, int underline, bool shaped = false)
    {
        auto& f = fonts_[bold ? 1 : 0][underline ? 1 : 0][shaped ? 1 : 0];
        if (!f)
            f = draw_font_variant(base_, bold, underline, shaped ? 1 : 0);
        return *f;
    }
    const QFontMetrics& metrics(int bold, int underline, bool shaped = false)
    {
        auto& m = metrics_[bold ? 1 : 0][underline ? 1 : 0][shaped ? 1 : 0];
        if (!m)
            m.emplace(font(bold, underline, shaped));
        return *m;
    }
    // The letters' own advances, fractions of a pixel kept: where a run's
    // text places them when it is drawn as one.
    const QFontMetricsF& metricsF(int bold, int underline, bool shaped = false)
    {
        auto& m = metrics_f_[bold ? 1 : 0][underline ? 1 : 0][shaped ? 1 : 0];
        if (!m)
            m.emplace(font(bold, underline, shaped));
        return *m;
    }
    // Every run uses the plain variant's ascent, so all runs share one baseline.
    int ascent() { return metrics(0, 0).ascent(); }

private:
    QFont base_;
    std::optional<QFont> fonts_[2][2][2];
    std::optional<QFontMetrics> metrics_[2][2][2];
    std::optional<QFontMetricsF> metrics_f_[2][2][2];
};

QColor darker(const QColor& c)
{
    // Each channel drops by 20 and stops at 0: (10, 100, 255) becomes (0, 80, 235).
    return QColor(std::max(0, c.red() - 20), std::max(0, c.green() - 20),
                  std::max(0, c.blue() - 20));
}

// Draws the runs of one visual line after another, keeping x.
class RunPainter {
public:
    RunPainter(QPainter& painter, FontSet& fonts) : painter_(painter), fonts_(fonts) {}

    int utf8 = 0;
    int codepage = 0;
    int top = 0;
    int height = 0;
    int ascent = 0;
    int right = 0;           // nothing is drawn from here on
    int fill_default = 0;    // the default background is filled too (opaque mode)
    int default_bg = 0;
    int x = 0;
    // When set, every run draws in the selected colours, whatever its state or mark.
    int selected = 0;
    QColor selected_fg, selected_bg;

    // kind 0 the run's own colours, 1 marked text. last: nothing follows
    // the run and no one asks where it ends, so an unfilled run is drawn
    // without being measured.
    void draw(std::string_view text, const FormatState& st, int marked, int marked_fg,
              int marked_bg, bool last = false)
    {
        // Draws nothing once x has reached right, so the text of a long line beyond the clip is
        // not decoded.
        if (text.empty() || x >= right)
            return;
        QString s = display_decode(text, utf8, codepage);
        QColor fg, bg;
        bool fill = true;
        // Colours are chosen in order of priority: selection, then the marked range, then the
        // run's own state.
        if (selected) {
            fg = selected_fg;
            bg = selected_bg;
        } else if (marked) {
            fg = draw_palette_colour(marked_fg);
            bg = draw_palette_colour(marked_bg);
        } else {
            // Reverse swaps the two colours.
            const int f = st.reverse ? st.bg : st.fg;
            const int b = st.reverse ? st.fg : st.bg;
            fg = draw_palette_colour(f);
            bg = draw_palette_colour(b);
            if (st.darken)
                bg = darker(bg);
            // With the default background and no darkening, nothing is filled, so the background
            // already painted (perhaps a picture) shows through. Opaque mode fills anyway.
            fill = fill_default || b != default_bg || st.darken;
        }
        const bool shaped = draw_text_has_marks(s);
        // The width is measured only when the run is filled or when another run follows it.
        const int w = fill || !last ? fonts_.metrics(st.bold, st.underline, shaped).horizontalAdvance(s) : 0;
        if (fill)
            painter_.fillRect(QRect(x, top, w, height), bg);
        painter_.setFont(fonts_.font(st.bold, st.underline, shaped));
        painter_.setPen(fg);
        // The baseline sits ascent pixels below the row's top.
        painter_.drawText(x, top + ascent, s);
        x += w;
    }

private:
    QPainter& painter_;
    FontSet& fonts_;
};

class PaintGuard {
public:
    // The flag is set for the guard's scope and cleared on every way out of draw_buffer.
    explicit PaintGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PaintGuard() { flag_ = false; }

private:
    bool& flag_;
};

// Keeps draw_buffer from painting again while it is already painting.
bool g_painting = false;

QFont window_font(WindowRecord* rec)
{
    // A window with no font of its own uses the application font.
    font_ensure_window(rec);
    if (rec->font)
        return *rec->font;
    return QApplication::font();
}

// 1 when the display line continues the printed line of the one before it.
bool continues_previous(WindowRecord* rec, const StringNode* line)
{
    // The parts of one printed line share a serial. The first line of the buffer has nothing
    // before it to continue.
    return line != rec->lines && line->prev && line->prev->serial == line->serial;
}

// The format a display line starts in: a continuation part starts where the
// earlier parts of its printed line left off.
FormatState start_state(WindowRecord* rec, const StringNode* line, int def_fg, int def_bg)
{
    FormatState st = format_state_for(def_fg, def_bg);
    // A printed line's first part starts in the default state.
    if (!continues_previous(rec, line))
        return st;
    const StringNode* first = line;
    int guard = 0;
    // Walks back to the first part, at most 8192 steps, then runs the format of every earlier part
    // forward.
    while (continues_previous(rec, first) && guard++ < 8192)
        first = first->prev;
    for (const StringNode* p = first; p && p != line; p = p->next)
        format_scan(st, p->text, 0, p->text.size(), def_fg, def_bg);
    return st;
}

int window_line_height(WindowRecord* rec, FontSet& fonts)
{
    // The window's own line height, or the font height plus 1; never below 1, so rows always move
    // down.
    int lh = rec->line_height > 0 ? rec->line_height : fonts.metrics(0, 0).height() + 1;
    return std::max(1, lh);
}

// The height a display line takes: one or two line heights, plus a third
// of a line above a printed line with that spacing.
int band_height(WindowRecord* rec, const StringNode* line, int lh, int spacing)
{
    // For example, with lh 15 and spacing 3, a printed line's first part (not the buffer's first)
    // is 20 high, and its continuations are 15.
    int h = spacing == 1 ? 2 * lh : lh;
    if (spacing == 3 && line != rec->lines && !continues_previous(rec, line))
        h += lh / 3;
    return h;
}

// Paints one display line's text from x0 at the row's top; st carries the
// format across the parts of one printed line.
void paint_display_line(QPainter& painter, FontSet& fonts, WindowRecord* rec,
                        const StringNode* line, FormatState& st, int x0, int top, int height,
                        int right, int def_fg, int def_bg, int codepage,
                        std::vector<FormatRun>& runs)
{
    std::string_view t = line->text;
    RunPainter rp(painter, fonts);
    rp.utf8 = draw_line_is_utf8(rec, t);
    rp.codepage = codepage;
    rp.top = top;
    rp.height = height;
    rp.ascent = fonts.ascent();
    rp.right = right;
    rp.default_bg = def_bg;
    rp.x = x0;

    std::size_t mark_from = 0, mark_to = 0;
    {
        int from = 0, to = 0;
        // A text selection takes precedence over a found-text range, and only a non-empty range is
        // marked.
        const int marked = textsel_marked_span(rec, line, &from, &to) ||
                           find_text_found_span(rec, line, &from, &to);
        if (marked && to > from && from >= 0) {
            mark_from = static_cast<std::size_t>(from);
            mark_to = static_cast<std::size_t>(to);
        }
    }
    // Marked text swaps the roles of the background and normal-text items, which gives reverse
    // video.
    const int marked_fg = color_resolve(kColorBackground);
    const int marked_bg = color_resolve(kColorNormalText);

    // The continuation indent is measured and skipped, not drawn.
    std::size_t from = 0;
    // Leading spaces, up to the indent count, are skipped. Their width is added in the current
    // state's font.
    if (line->indent > 0) {
        while (from < t.size() && from < static_cast<std::size_t>(line->indent) && t[from] == ' ')
            ++from;
        if (from > 0)
            rp.x += fonts.metrics(st.bold, st.underline)
                        .horizontalAdvance(QString(static_cast<qsizetype>(from), QLatin1Char(' ')));
    }
    const int flags = rec->type == kWinCustom ? kRunsCustomTabs : 0;
    format_split_runs(t, from, st, def_fg, def_bg, flags, runs);
    int tab_index = 0;
    for (const FormatRun& run : runs) {
        // Each tab before a run moves x to the next stop, measured from x0.
        for (int k = 0; k < run.tabs; ++k)
            rp.x = draw_tab_stop_x(rec, x0, rp.x, &tab_index);
        std::size_t pos = run.start;
        const std::size_t end = run.start + run.length;
        while (pos < end) {
            // A marked range splits the run.
            std::size_t stop = end;
            int marked = 0;
            if (mark_to > mark_from) {
                // Before the mark, the piece ends where the mark begins; inside it, the piece ends
                // where the mark ends. For example, a run of 0..10 with a mark at 3..6 is drawn as
                // 0–3, then 3–6 marked, then 6–10.
                if (pos < mark_from)
                    stop = std::min(stop, mark_from);
                else if (pos < mark_to) {
                    stop = std::min(stop, mark_to);
                    marked = 1;
                }
            }
            // Only the last piece of the last run is drawn without being measured.
            const bool last = stop == end && &run == &runs.back();
            rp.draw(t.substr(pos, stop - pos), run.state, marked, marked_fg, marked_bg, last);
            pos = stop;
        }
    }
}

}  // namespace

void draw_lines_in_view(WindowRecord* rec, const QRect& area, std::vector<ShownLine>& out)
{
    out.clear();
    if (!win_is_record(rec) || !rec->lines || area.height() <= 0)
        return;
    QFont base = window_font(rec);
    FontSet fonts(base);
    const int lh = window_line_height(rec, fonts);
    const int spacing = draw_spacing(rec);
    // The bottom line lies scroll_end - scroll_pos lines from the end.
    StringNode* bottom = line_from_end(rec, rec->scroll_end - rec->scroll_pos);
    if (!bottom)
        return;
    std::vector<StringNode*> up;
    int y = area.bottom() + 1;
    // Walks upward, taking each band's height, until y reaches the area's top or the buffer's
    // first line. The top line may therefore start above the area and show in part.
    for (StringNode* line = bottom;;) {
        up.push_back(line);
        y -= band_height(rec, line, lh, spacing);
        if (y <= area.top() || line == rec->lines)
            break;
        line = line->prev;
    }
    // In a band taller than a row, the text sits at the bottom, so the extra third of a line is
    // left above it.
    const int row_h = spacing == 1 ? 2 * lh : lh;
    for (auto it = up.rbegin(); it != up.rend(); ++it) {
        const int h = band_height(rec, *it, lh, spacing);
        // The lines are returned top-down, each with the y of its text row.
        out.push_back({*it, y + (h - row_h)});
        y += h;
    }
}

int draw_recut_in_view(WindowRecord* rec, const QRect& area)
{
    if (!win_is_record(rec) || !rec->lines)
        return 0;
    // A held buffer is not recut.
    if (line_buffer_held(rec))
        return 0;
    // The window's wrap width is used, or the area's width when the window gives none.
    int width = wrap_area_width(rec);
    if (width <= 0)
        width = area.width();
    int any = 0;
    std::vector<ShownLine> shown;
    // A view scrolled back keeps the line at its bottom, on the same part:
    // the lines above it may gain or lose parts. It is found when the first
    // line needs a new cut, not on every paint.
    ViewBottom bottom;
    bool bottom_taken = false;
    // At most 16 passes. Each pass measures the view again, because recut lines change what is
    // shown.
    for (int pass = 0; pass < 16; ++pass) {
        // Read before recutting, so a view at the end stays at the end.
        const bool at_end = rec->scroll_pos == rec->scroll_end;
        draw_lines_in_view(rec, area, shown);
        if (shown.empty())
            break;
        bool changed = false;
        StringNode* line = shown.front().line;
        // Parts of lines that grew may push later lines out of view; the next
        // pass looks again.
        for (std::size_t n = 0; line && n <= shown.size(); ++n) {
            if (line_is_stale(line, width, rec->char_width)) {
                if (!bottom_taken) {
                    bottom = view_bottom_of(rec);
                    bottom_taken = true;
                }
                // Continues after the recut line's last part, because its new parts need no second
                // check.
                StringNode* last = line_rewrap(rec, line, width);
                changed = true;
                line = last ? last->next : nullptr;
            } else {
                line = line->next;
            }
        }
        if (!changed)
            break;
        any = 1;
        win_recalc_scroll(rec, at_end ? 1 : 0);
        // A view scrolled back is returned to the row of its former bottom line, clamped to the
        // scroll range.
        if (!at_end && bottom.first) {
            const int row = view_bottom_row(rec, bottom);
            if (row < 0)
                continue;  // the line left the buffer: the view stays where it is
            rec->scroll_pos = std::clamp(row, 0, std::max(0, rec->scroll_end));
            win_update_vscroll(rec);
        }
    }
    return any;
}

void draw_line_char_boxes(WindowRecord* rec, const StringNode* line, int x0,
                          std::vector<CharBox>& out)
{
    out.clear();
    // Marker lines have no character boxes.
    if (!win_is_record(rec) || !line || line_is_marker(line))
        return;
    QFont base = window_font(rec);
    FontSet fonts(base);
    const int def_fg = color_resolve(line_colour(line));
    const int def_bg = color_resolve(kColorBackground);
    // The layout is the same as paint_display_line: the same start state, skipped indent, runs and
    // tab stops. Each box is a byte range with a left and right x.
    FormatState st = start_state(rec, line, def_fg, def_bg);
    std::string_view t = line->text;
    const int utf8 = draw_line_is_utf8(rec, t);
    const int codepage = draw_window_codepage(rec);
    int x = x0;
    std::size_t from = 0;
    if (line->indent > 0) {
        while (from < t.size() && from < static_cast<std::size_t>(line->indent) && t[from] == ' ')
            ++from;
        if (from > 0)
            x += fonts.metrics(st.bold, st.underline)
                     .horizontalAdvance(QString(static_cast<qsizetype>(from), QLatin1Char(' ')));
    }
    std::vector<FormatRun> runs;
    const int flags = rec->type == kWinCustom ? kRunsCustomTabs : 0;
    format_split_runs(t, from, st, def_fg, def_bg, flags, runs);
    int tab_index = 0;
    for (const FormatRun& run : runs) {
        for (int k = 0; k < run.tabs; ++k)
            x = draw_tab_stop_x(rec, x0, x, &tab_index);
        // The painter draws the run as one text from a whole pixel: each
        // letter stands at the run's advance up to it, and the next run
        // starts at the run's whole width.
        const std::size_t end = run.start + run.length;
        const QString whole = display_decode(t.substr(run.start, run.length), utf8, codepage);
        const bool shaped = draw_text_has_marks(whole);
        const QFontMetricsF& fm = fonts.metricsF(run.state.bold, run.state.underline, shaped);
        const int run_x = x;
        double advance = 0;
        std::size_t pos = run.start;
        while (pos < end) {
            std::size_t n = static_cast<std::size_t>(display_char_length(t, pos, utf8, codepage));
            if (utf8) {
                // Combining marks stay with the character they follow.
                while (pos + n < end) {
                    const unsigned char d = static_cast<unsigned char>(t[pos + n]);
                    if (d != 0xCC && d != 0xCD)
                        break;
                    n += 2;
                }
                // A cluster never crosses the run's end.
                n = std::min(n, end - pos);
            }
            const QString cluster = display_decode(t.substr(pos, n), utf8, codepage);
            // Fractional advances are rounded: after advances of 7.4 and then 14.8, a letter spans
            // run_x + 7 to run_x + 15.
            const int left = run_x + static_cast<int>(std::lround(advance));
            advance += fm.horizontalAdvance(cluster);
            const int right = run_x + static_cast<int>(std::lround(advance));
            out.push_back({static_cast<int>(pos), static_cast<int>(pos + n), left, right});
            pos += n;
        }
        // The next run starts at the integer width, as RunPainter advances x, so the boxes line up
        // with painting.
        x = run_x + fonts.metrics(run.state.bold, run.state.underline, shaped).horizontalAdvance(whole);
    }
}

void draw_buffer(WindowRecord* rec, QPainter* painter, const WinRect& area)
{
    if (!win_is_record(rec))
        return;
    // Without a painter, this only asks the text area for a repaint, and not while its window is
    // hidden or minimised.
    if (!painter) {
        QWidget* hwnd = rec->hwnd.get();
        if (hwnd && (win_is_minimised(hwnd) || !win_is_visible(hwnd)))
            return;
        if (TextArea* text = rec->text_area.get())
            text->updateSoon();
        return;
    }
    if (g_painting)
        return;
    PaintGuard guard(g_painting);

    QRect r(area.left, area.top, area.right - area.left, area.bottom - area.top);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Channel lists, link windows and custom windows of subtype 1 get nothing painted here.
    switch (rec->type) {
    case kWinChanList:
    case kWinLinks:
        return;
    case kWinCustom:
        if (rec->subtype == 1)
            return;
        break;
    default:
        break;
    }
    // A transfer or picture window paints only what its kind paints.
    if (const WindowKind* kind = win_kind_of(rec); kind && kind->paint) {
        kind->paint(rec, *painter, r);
        return;
    }
    if (rec->type == kWinTransfer || rec->picture)
        return;

    painter->save();
    painter->setClipRect(r);
    const int def_bg = color_resolve(kColorBackground);
    // The background colour fills the area only when bg_paint drew no picture.
    const bool picture = bg_paint(rec, *painter, r) != 0;
    if (!picture)
        painter->fillRect(r, draw_palette_colour(def_bg));

    // Lines kept whole for a later cut, or cut for another width, are cut
    // for this one as they come into view, in every window that shows lines.
    draw_recut_in_view(rec, r);

    std::vector<ShownLine> shown;
    draw_lines_in_view(rec, r, shown);
    if (!shown.empty()) {
        QFont base = window_font(rec);
        FontSet fonts(base);
        const int lh = window_line_height(rec, fonts);
        const int row_h = draw_spacing(rec) == 1 ? 2 * lh : lh;
        const int codepage = draw_window_codepage(rec);
        // Text starts 2 pixels in from the area's left edge.
        const int x0 = r.left() + 2;
        std::vector<FormatRun> runs;
        FormatState st;
        const StringNode* previous = nullptr;
        for (const ShownLine& s : shown) {
            StringNode* line = s.line;
            const int def_fg = color_resolve(line_colour(line));
            if (line_is_marker(line)) {
                // A marker fills the whole row width and carries no format.
                marker_draw(rec, *painter, QRect(r.left(), s.top, r.width(), row_h), 0);
                previous = line;
                continue;
            }
            // A part that follows its predecessor on screen carries on in its
            // format; the first part in view finds it from the earlier parts.
            if (!(previous && previous->next == line && continues_previous(rec, line)))
                st = start_state(rec, line, def_fg, def_bg);
            // The text row is lh high even in double spacing; s.top already places it within the
            // band.
            paint_display_line(*painter, fonts, rec, line, st, x0, s.top, lh, r.right() + 1,
                               def_fg, def_bg, codepage, runs);
            previous = line;
        }
    }
    painter->restore();
}

QSize draw_line(QPainter& painter, const std::string& face, int size, int weight, int charset,
                int x, int y, const QRect& clip, std::string_view text, std::uint32_t text_colour,
                std::uint32_t background_colour, int background_mode, int selected, int flags,
                int utf8, WindowRecord* rec)
{
    // Paints one text outside any window buffer and returns the width of its widest line by its
    // number of lines times lh.
    QFont base = font_make_qfont(face, size, weight, charset);
    FontSet fonts(base);
    const int lh = fonts.metrics(0, 0).height();
    const int def_fg = color_resolve(text_colour);
    const int def_bg = color_resolve(background_colour);
    painter.save();
    if (!clip.isNull())
        painter.setClipRect(clip);
    RunPainter rp(painter, fonts);
    rp.utf8 = utf8 && utf8_detect(text) == 2 ? 1 : 0;
    rp.codepage = charset_codepage(charset, 0);
    rp.top = y;
    rp.height = lh;
    rp.ascent = fonts.ascent();
    // Without a clip, right is so large that no run is ever cut off.
    rp.right = clip.isNull() ? (1 << 30) : clip.right() + 1;
    // Background mode 2 fills even where the default background is used.
    rp.fill_default = background_mode == 2;
    rp.default_bg = def_bg;
    rp.x = x;
    if (selected) {
        QPalette pal = QApplication::palette();
        rp.selected = 1;
        rp.selected_fg = pal.color(QPalette::HighlightedText);
        rp.selected_bg = pal.color(QPalette::Highlight);
    }
    int run_flags = 0;
    if (flags & kDrawNoCodes)
        run_flags |= kRunsNoCodes;
    if (flags & kDrawCrLfBreaks)
        run_flags |= kRunsCrLf;
    if (flags & kDrawDarkenToggle)
        run_flags |= kRunsDarkenToggle;
    if (rec && win_is_record(rec) && rec->type == kWinCustom)
        run_flags |= kRunsCustomTabs;
    FormatState st = format_state_for(def_fg, def_bg);
    std::vector<FormatRun> runs;
    format_split_runs(text, 0, st, def_fg, def_bg, run_flags, runs);
    int widest = 0;
    int lines = 1;
    int tab_index = 0;
    for (const FormatRun& run : runs) {
        // A break records the line's width, returns x to the start, moves down one row and
        // restarts the tab stops.
        if (run.new_line) {
            widest = std::max(widest, rp.x - x);
            rp.x = x;
            rp.top += lh;
            tab_index = 0;
            ++lines;
        }
        for (int k = 0; k < run.tabs; ++k)
            rp.x = draw_tab_stop_x(rec, x, rp.x, &tab_index);
        rp.draw(text.substr(run.start, run.length), run.state, 0, 0, 0);
    }
    widest = std::max(widest, rp.x - x);
    painter.restore();
    return QSize(widest, lines * lh);
}

int text_measure_in_font(std::string_view text, const std::string& face, int size, int weight,
                         int charset, int flags, int utf8_allowed, WindowRecord* rec,
                         int* weight_out)
{
    // Returns 0 for empty text, no face, or when no GUI application exists to make fonts.
    if (text.empty() || face.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    QFont font = font_make_qfont(face, size, weight, charset);
    FontMeasurer measurer(font, charset_codepage(charset, 0));
    const int utf8 = utf8_allowed && utf8_detect(text) == 2 ? 1 : 0;
    const int which = flags & (kMeasureWidth | kMeasureHeight);
    const bool breaks = text.find_first_of("\r\n") != std::string_view::npos;
    // Plain text, when flags bit 0x10 asks for it, is measured directly at the base weight.
    if ((flags & 0x10) && !(flags & kMeasureFullWidth) && !utf8 && !text_has_codes(text, 0) &&
        !(breaks && (flags & kMeasureCrLf))) {
        const QFontMetrics& fm = measurer.metrics(measurer.base_weight(), 0);
        int w = text_extent(fm, text, -1, 0, 1, charset_codepage(charset, 0));
        int h = fm.height();
        if (weight_out && (flags & kMeasureWeight))
            *weight_out = measurer.base_weight();
        if (which == (kMeasureWidth | kMeasureHeight))
            return (w & 0xFFFF) | ((h & 0xFFFF) << 16);
        return which == kMeasureHeight ? h : w;
    }
    WrapState st;
    int mflags = flags & (kMeasureNoCodes | kMeasureFullWidth | kMeasureCrLf | kMeasureWeight);
    // When neither width nor height is asked for, the width is measured.
    mflags |= which ? which : kMeasureWidth;
    int result = line_measure_wrap(text, utf8, lang_setting_multibyte, measurer, 9999,
                                   win_is_record(rec) ? rec : nullptr, st, mflags);
    if (weight_out && (flags & kMeasureWeight))
        *weight_out = st.weight;
    return result;
}
