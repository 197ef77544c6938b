#include "display/wrap.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <memory>

#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/window_queries.h"
#include "model/window_record.h"
#include "core/color_code.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "model/line_buffer.h"

TextMeasurer* wrap_measurer_override = nullptr;

// ---- Measurers ----

FontMeasurer::FontMeasurer(const QFont& font, int codepage) : font_(font), codepage_(codepage)
{
    base_weight_ = font.weight() >= QFont::DemiBold ? 700 : 400;
    for (auto& table : ascii_)
        table.fill(-1);
    for (auto& table : latin_)
        table.fill(-1);
}

qreal& FontMeasurer::advance_of(int variant, int weight, int underline, char16_t c)
{
    qreal& advance = c < 0x80 ? ascii_[variant][c - 0x20] : latin_[variant][c - 0xA0];
    if (advance < 0) {
        if (!metrics_f_[variant])
            metrics_f_[variant].emplace(draw_font_variant(font_, weight != base_weight_, underline));
        advance = metrics_f_[variant]->horizontalAdvance(QChar(c));
    }
    return advance;
}

const QFontMetrics& FontMeasurer::metrics(int weight, int underline, bool shaped)
{
    const int toggled = weight != base_weight_ ? 1 : 0;
    auto& m = metrics_[toggled][underline ? 1 : 0][shaped ? 1 : 0];
    if (!m)
        m.emplace(draw_font_variant(font_, toggled, underline, shaped ? 1 : 0));
    return *m;
}

namespace {

// The character at run[i] when its advance comes from the tables: printable
// ASCII, or a two-byte UTF-8 sequence of U+00A0..U+017F. Gives its length in
// bytes, or 0 for anything that is measured as the whole run is drawn.
int table_char_at(std::string_view run, std::size_t i, int utf8, char16_t* code)
{
    const unsigned char c = static_cast<unsigned char>(run[i]);
    if (c >= 0xC2 && c <= 0xC5 && utf8 && i + 1 < run.size()) {
        const unsigned char d = static_cast<unsigned char>(run[i + 1]);
        if ((d & 0xC0) != 0x80)
            return 0;
        *code = static_cast<char16_t>(((c & 0x1F) << 6) | (d & 0x3F));
        return *code < 0xA0 ? 0 : 2;
    }
    if (c < 0x20 || c > 0x7E)
        return 0;
    *code = c;
    return 1;
}

}  // namespace

int FontMeasurer::run_width(std::string_view run, int utf8, int weight, int underline)
{
    if (run.empty())
        return 0;
    const int variant = (weight != base_weight_ ? 2 : 0) + (underline ? 1 : 0);
    // Printable ASCII is summed from the advances of its characters (text is
    // laid out without kerning or shaping, so this is its drawn width).
    // So is a UTF-8 run of Latin letters: a two-byte sequence of
    // U+00A0..U+017F; anything else is measured as the whole run is drawn.
    qreal width = 0;
    const std::size_t n = run.size();
    for (std::size_t i = 0; i < n;) {
        char16_t code = 0;
        const int len = table_char_at(run, i, utf8, &code);
        if (len == 0) {
            // Measured as it is drawn: shaped when it holds combining marks.
            const QString text = display_decode(run, utf8, codepage_);
            return metrics(weight, underline, draw_text_has_marks(text)).horizontalAdvance(text);
        }
        i += static_cast<std::size_t>(len);
        width += advance_of(variant, weight, underline, code);
    }
    return qRound(width);
}

int FontMeasurer::fit_by_advances(std::string_view run, int utf8, int weight, int underline, int avail,
                                  int* width)
{
    // The same sum as run_width, in the same order, so that each prefix's
    // rounded width is the one run_width gives for it.
    if (run.empty())
        return -2;
    const int variant = (weight != base_weight_ ? 2 : 0) + (underline ? 1 : 0);
    qreal sum = 0;
    int fit = 0;
    int fit_width = 0;
    bool over = false;
    const std::size_t n = run.size();
    for (std::size_t i = 0; i < n;) {
        char16_t code = 0;
        const int len = table_char_at(run, i, utf8, &code);
        if (len == 0)
            return -2;
        i += static_cast<std::size_t>(len);
        if (over)
            continue;  // the rest is only checked for characters measured whole
        sum += advance_of(variant, weight, underline, code);
        const int w = qRound(sum);
        if (w > avail) {
            over = true;
            continue;
        }
        fit = static_cast<int>(i);
        fit_width = w;
    }
    *width = fit_width;
    return over ? fit : -1;
}

int FontMeasurer::line_height()
{
    return metrics(base_weight_, 0).height() + 1;
}

namespace {

// Without a display: every byte is eight pixels wide.
class ByteMeasurer : public TextMeasurer {
public:
    int run_width(std::string_view run, int, int, int) override
    {
        return static_cast<int>(run.size()) * 8;
    }
    int line_height() override { return 14; }
    int base_weight() override { return 400; }
};

}  // namespace

TextMeasurer& wrap_measurer_for(WindowRecord* rec)
{
    if (wrap_measurer_override)
        return *wrap_measurer_override;
    static ByteMeasurer bytes;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return bytes;
    QFont font = QApplication::font();
    int codepage = 0;
    if (rec) {
        font_ensure_window(rec);
        if (rec->font)
            font = *rec->font;
        codepage = draw_window_codepage(rec);
    }
    // The measurers of the last few fonts, newest first: windows of
    // different fonts that print in turn keep their measured advances.
    struct Entry {
        QFont font;
        int codepage;
        std::unique_ptr<FontMeasurer> measurer;
    };
    static std::vector<Entry> cache;
    for (std::size_t i = 0; i < cache.size(); ++i) {
        if (cache[i].codepage == codepage && cache[i].font == font) {
            if (i > 0)
                std::rotate(cache.begin(), cache.begin() + static_cast<long>(i),
                            cache.begin() + static_cast<long>(i) + 1);
            return *cache.front().measurer;
        }
    }
    if (cache.size() >= 8)
        cache.pop_back();
    cache.insert(cache.begin(), Entry{font, codepage, std::make_unique<FontMeasurer>(font, codepage)});
    return *cache.front().measurer;
}

// ---- Measuring ----

int wrap_run_weight(int base_weight, int bold)
{
    if (!bold)
        return base_weight;
    return base_weight == 400 ? 700 : 400;
}

namespace {

bool is_lead_byte(unsigned char c)
{
    return c >= 0x80 && text_mbcs_lead_byte(c);
}

// The byte counts at which a measured prefix of the run may end: after any
// byte of 8-bit text; in UTF-8 text after whole characters that are not
// followed by a combining mark; in multibyte text never after a lead byte.
void run_bounds(std::string_view run, int utf8, int multibyte, std::vector<int>& out)
{
    out.clear();
    out.push_back(0);
    std::size_t i = 0;
    while (i < run.size()) {
        unsigned char c = static_cast<unsigned char>(run[i]);
        std::size_t len = 1;
        if (utf8 && c >= 0x80) {
            int l = utf8_sequence_at(run, i);
            len = l > 0 ? static_cast<std::size_t>(l) : 1;
        } else if (multibyte && is_lead_byte(c) && i + 1 < run.size()) {
            len = 2;
        }
        i = std::min(run.size(), i + len);
        if (utf8 && i < run.size() && static_cast<unsigned char>(run[i]) >= 0x80 &&
            utf8_char_in_set(run.substr(i)))
            continue;
        out.push_back(static_cast<int>(i));
    }
}

// Measures a run that starts at x: -1 when it fits within `avail` (its width
// in *width), else the number of its bytes that fit, found by halving.
int measure_run(std::string_view run, int utf8, int multibyte, TextMeasurer& m, int weight,
                int underline, int avail, int* width)
{
    // A run summed from its characters' advances is fitted in one pass.
    if (int fast_width = 0, fit = m.fit_by_advances(run, utf8, weight, underline, avail, &fast_width);
        fit != -2) {
        if (fit < 0)
            *width = fast_width;
        return fit;
    }
    const bool bounded = utf8 || multibyte;
    std::vector<int> bounds;
    if (bounded)
        run_bounds(run, utf8, multibyte, bounds);
    const int count = bounded ? static_cast<int>(bounds.size()) - 1 : static_cast<int>(run.size());
    auto len_at = [&](int k) { return bounded ? bounds[static_cast<std::size_t>(k)] : k; };
    auto width_at = [&](int k) {
        return m.run_width(run.substr(0, static_cast<std::size_t>(len_at(k))), utf8, weight,
                           underline);
    };
    int lo = 0, hi = count;
    if (count <= 256) {
        int w = width_at(count);
        if (w <= avail) {
            *width = w;
            return -1;
        }
    } else {
        // Long runs: grow the probe until it overflows, so that a narrow
        // area does not measure the whole run.
        int probe = 64;
        for (;;) {
            if (probe >= count) {
                int w = width_at(count);
                if (w <= avail) {
                    *width = w;
                    return -1;
                }
                break;
            }
            if (width_at(probe) <= avail) {
                lo = probe;
                probe *= 2;
            } else {
                hi = probe;
                break;
            }
        }
    }
    for (int round = 0; hi - lo > 1 && round < 64; ++round) {
        int mid = lo + (hi - lo) / 2;
        if (width_at(mid) <= avail)
            lo = mid;
        else
            hi = mid;
    }
    return len_at(lo);
}

void state_apply(WrapState& st, std::string_view text, std::size_t pos, std::size_t* used)
{
    FormatState fs;
    fs.bold = st.bold;
    fs.underline = st.underline;
    fs.reverse = st.reverse;
    *used = static_cast<std::size_t>(format_apply_code(fs, text, pos, 1, 0));
    st.bold = fs.bold;
    st.underline = fs.underline;
    st.reverse = fs.reverse;
}

}  // namespace

int line_measure_wrap(std::string_view text, int utf8, int multibyte, TextMeasurer& measurer,
                      int right_edge, const WindowRecord* rec, WrapState& state, int flags)
{
    const bool want_size = flags & (kMeasureWidth | kMeasureHeight);
    const bool codes = !(flags & kMeasureNoCodes);
    const bool custom = rec && rec->type == kWinCustom;
    const int base = measurer.base_weight();
    const int limit = right_edge - 2;
    int x = 2;
    int widest = 0;
    int lines = 1;
    int tab_index = 0;
    std::size_t run = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();

    // Measures [run, end): the fit when it overflows, else -1.
    auto flush = [&](std::size_t end) -> long {
        if (end <= run)
            return -1;
        std::string_view segment = text.substr(run, end - run);
        const int weight = wrap_run_weight(base, state.bold);
        if (want_size) {
            x += measurer.run_width(segment, utf8, weight, state.underline);
            return -1;
        }
        int w = 0;
        int fit = measure_run(segment, utf8, multibyte, measurer, weight, state.underline, limit - x,
                              &w);
        if (fit >= 0)
            return static_cast<long>(run) + fit;
        x += w;
        return -1;
    };

    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (codes && is_format_code(c)) {
            if (long fit = flush(i); fit >= 0) {
                state.weight = wrap_run_weight(base, state.bold);
                return static_cast<int>(fit);
            }
            std::size_t used = 1;
            state_apply(state, text, i, &used);
            i += used;
            run = i;
        } else if (codes && custom && c == kCodeTab) {
            if (long fit = flush(i); fit >= 0) {
                state.weight = wrap_run_weight(base, state.bold);
                return static_cast<int>(fit);
            }
            x = draw_tab_stop_x(rec, 2, x, &tab_index);
            if (!want_size && x > limit) {
                state.weight = wrap_run_weight(base, state.bold);
                return static_cast<int>(i);
            }
            run = ++i;
        } else if ((flags & kMeasureCrLf) && c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            if (long fit = flush(i); fit >= 0) {
                state.weight = wrap_run_weight(base, state.bold);
                return static_cast<int>(fit);
            }
            widest = std::max(widest, x - 2);
            x = 2;
            tab_index = 0;
            ++lines;
            i += 2;
            run = i;
        } else {
            ++i;
        }
    }
    long fit = flush(n);
    state.weight = wrap_run_weight(base, state.bold);
    if (fit >= 0)
        return static_cast<int>(fit);
    if (!want_size)
        return static_cast<int>(n);
    widest = std::max(widest, x - 2);
    const int height = lines * measurer.line_height();
    if ((flags & (kMeasureWidth | kMeasureHeight)) == (kMeasureWidth | kMeasureHeight))
        return (widest & 0xFFFF) | ((height & 0xFFFF) << 16);
    return (flags & kMeasureWidth) ? widest : height;
}

// ---- Choosing a cut ----

namespace {

// Marks the trail bytes of double-byte characters, scanning from the start.
bool is_trail_byte_at(std::string_view text, std::size_t pos)
{
    std::size_t i = 0;
    while (i < text.size() && i <= pos) {
        if (is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            if (pos == i + 1)
                return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

bool is_double_byte_part(std::string_view text, std::size_t pos)
{
    return is_lead_byte(static_cast<unsigned char>(text[pos])) || is_trail_byte_at(text, pos);
}

// The first position at or after pos that is no combining mark (of UTF-8
// text n bytes long): a letter's marks go with it.
int after_marks(std::string_view text, int pos, int n)
{
    while (pos < n && utf8_char_in_set(text.substr(static_cast<std::size_t>(pos)))) {
        const int l = utf8_sequence_at(text, static_cast<std::size_t>(pos));
        if (l <= 0)
            break;
        pos += l;
    }
    return pos;
}

}  // namespace

int wrap_choose_cut(std::string_view text, int fit, int utf8, int multibyte, int* bold)
{
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return 0;
    if (fit >= n)
        return n;
    if (fit < 1)
        fit = 1;
    const int last = fit - 1;
    const int low = last - last / 4;
    int v = -1;
    int bold_copy = bold ? *bold : 0;
    for (int i = last; i >= low && i >= 0; --i) {
        unsigned char c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (utf8 && (c & 0xC0) == 0x80)
            continue;
        if (multibyte && c >= 0x80 && is_double_byte_part(text, static_cast<std::size_t>(i)))
            continue;
        if (c == kCodeBold) {
            bold_copy ^= 1;
            continue;
        }
        if (c == ' ' || c == '\t') {
            v = i;
            break;
        }
    }
    if (v > low) {
        if (bold)
            *bold = bold_copy;
    } else {
        v = last;
    }

    // Never inside a colour code. The character before a code may be the
    // last digit of another code written right before it: the break moves
    // on until it stands in none.
    for (bool moved = true; moved;) {
        moved = false;
        for (int p = v; p >= 0 && p >= v - 5; --p) {
            if (static_cast<unsigned char>(text[static_cast<std::size_t>(p)]) != kCodeColour)
                continue;
            int used = color_code_parse(text.substr(static_cast<std::size_t>(p)), nullptr, nullptr, 0, 0);
            if (p + used >= v && std::max(0, p - 1) < v) {
                v = std::max(0, p - 1);
                moved = true;
            }
            break;
        }
    }

    if (utf8 && v < n && static_cast<unsigned char>(text[static_cast<std::size_t>(v)]) >= 0x80) {
        // Never inside a character, nor between a letter and its marks.
        int start = v;
        while (start > 0 && v - start < 5 &&
               (static_cast<unsigned char>(text[static_cast<std::size_t>(start)]) & 0xC0) == 0x80)
            --start;
        int len = utf8_sequence_at(text, static_cast<std::size_t>(start));
        if (len > 0 && start + len > v)
            v = start + len - 1;
        return std::max(1, after_marks(text, v + 1, n));
    }
    if (multibyte && v + 1 < n && is_trail_byte_at(text, static_cast<std::size_t>(v)))
        return std::max(1, v + 1);
    unsigned char c = static_cast<unsigned char>(text[static_cast<std::size_t>(v)]);
    int cut = (c == ' ' || c == '\t') ? v + 1 : v;
    if (cut > 0)
        return cut;
    // Not one character fits: the part takes the first one whole, a colour
    // code with its digits, a letter with its combining marks.
    if (c == kCodeColour)
        return 1 + color_code_parse(text, nullptr, nullptr, 0, 0);
    return utf8 ? after_marks(text, 1, n) : 1;
}

// ---- Cutting a printed line ----

namespace {

void wrap_state_scan(WrapState& st, std::string_view text, std::size_t to)
{
    FormatState fs;
    fs.bold = st.bold;
    fs.underline = st.underline;
    fs.reverse = st.reverse;
    format_scan(fs, text, 0, to, 1, 0);
    st.bold = fs.bold;
    st.underline = fs.underline;
    st.reverse = fs.reverse;
}

}  // namespace

bool wrap_no_room(const WrapInput& in)
{
    return in.wrap_mode <= 0 && (!in.measurer || in.width - 4 <= 0);
}

namespace {

// In a line that is not UTF-8 as a whole, a cut that falls inside one of the
// UTF-8 letters the painter shows among its bytes moves past that letter.
std::size_t cut_after_letter(std::string_view part, std::size_t cut, const WrapInput& in)
{
    if (in.utf8 || in.multibyte || cut == 0 || cut >= part.size() ||
        (static_cast<unsigned char>(part[cut]) & 0xC0) != 0x80)
        return cut;
    const int codepage = in.rec ? draw_window_codepage(const_cast<WindowRecord*>(in.rec)) : 0;
    for (std::size_t start = cut; start-- > 0 && cut - start < 4;) {
        const int len = display_char_length(part, start, 0, codepage);
        if (len > 1)
            return start + static_cast<std::size_t>(len) > cut ? start + static_cast<std::size_t>(len) : cut;
        if ((static_cast<unsigned char>(part[start]) & 0xC0) != 0x80)
            break;
    }
    return cut;
}

}  // namespace

void wrap_cut_line(const WrapInput& in, std::vector<WrapPart>& parts, int* indent_out)
{
    parts.clear();
    std::string_view text = in.text;
    int indent = std::clamp(in.indent, 0, 1024);
    if (text.empty()) {
        parts.push_back({std::string(), indent});
        if (indent_out)
            *indent_out = indent;
        return;
    }
    const bool measured = in.wrap_mode <= 0;
    // An area with no room at all (a window not laid out yet) is not cut:
    // the next re-wrap cuts the line once it has a width.
    const bool no_room = wrap_no_room(in);
    if (no_room && text.size() <= kLongText) {
        parts.push_back({std::string(text), indent});
        if (indent_out)
            *indent_out = indent;
        return;
    }
    const std::size_t prefix = std::min(static_cast<std::size_t>(std::max(0, in.prefix)), text.size());
    WrapState st;
    std::size_t pos = 0;
    bool first = true;
    // Keeps its room from one line to the next.
    static std::string part;
    while (first || pos < text.size()) {
        if (first) {
            part.assign(text);
        } else {
            part.assign(static_cast<std::size_t>(indent), ' ');
            part.append(text.substr(pos));
        }
        std::size_t cut;
        if (no_room) {
            // Kept whole for a later cut, in parts no longer than a stored
            // line may be (a timestamp before the longest text passes it).
            cut = static_cast<std::size_t>(
                wrap_choose_cut(part, static_cast<int>(kLongText), in.utf8, in.multibyte, nullptr));
        } else {
            WrapState probe = st;
            int fit = measured ? line_measure_wrap(part, in.utf8, in.multibyte, *in.measurer,
                                                   in.width, in.rec, probe, 0)
                               : in.wrap_mode;
            cut = static_cast<std::size_t>(wrap_choose_cut(part, fit, in.utf8, in.multibyte, nullptr));
            if (first) {
                cut = std::max(cut, prefix);
            } else if (indent > 0 && cut <= static_cast<std::size_t>(indent)) {
                // Not one character fits after the indent: shrink it. Every
                // indent above the fit would end the same way, so those steps
                // are taken at once.
                indent = std::min(indent - 1, std::max(0, fit));
                continue;
            }
        }
        cut = cut_after_letter(part, cut, in);
        parts.push_back({part.substr(0, cut), first ? std::clamp(in.indent, 0, 1024) : indent});
        wrap_state_scan(st, part, cut);
        if (in.wrap_mode < 0)
            st = WrapState();
        if (first)
            pos = cut;
        else
            pos += cut - static_cast<std::size_t>(indent);
        first = false;
    }
    if (indent_out)
        *indent_out = indent;
}

// ---- Re-wrapping ----

int line_is_stale(const StringNode* line, int width, int char_width)
{
    return line && (line->wrapWidth != width || line->charWidth != char_width) ? 1 : 0;
}

int wrap_area_width(WindowRecord* rec)
{
    if (!rec || !rec->text_area.get() || !rec->hwnd.get())
        return 0;
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    return std::max(0, r.right - r.left);
}

namespace {

StringNode* make_part(const WrapPart& part, const StringNode* model, int width, int char_width)
{
    StringNode* node = strlist_append(nullptr, std::string_view(part.text), model->number);
    if (!node)
        return nullptr;
    node->serial = model->serial;
    node->wrapMode = model->wrapMode;
    node->indent = part.indent;
    node->wrapWidth = width;
    node->charWidth = char_width;
    return node;
}

// The re-wrap of a line known to be in the window's buffer.
StringNode* rewrap_in_buffer(WindowRecord* rec, StringNode* line, int width)
{
    StringNode* first = line;
    while (first != rec->lines && first->prev && first->prev->serial == first->serial)
        first = first->prev;

    std::string joined;
    StringNode* last_joined = line_join_wrapped(first, &joined);
    const int char_width = rec->char_width;

    WrapInput in;
    in.text = joined;
    in.prefix = line_prefix(first);
    in.wrap_mode = first->wrapMode < 0 ? 0 : first->wrapMode;
    in.indent = std::min(first->indent, 1024);
    in.utf8 = draw_line_is_utf8(rec, joined);
    in.multibyte = !rec->debug_raw && lang_setting_multibyte;
    in.width = width;
    in.rec = rec;
    in.measurer = &wrap_measurer_for(rec);
    std::vector<WrapPart> parts;
    if (line_is_marker(first))
        parts.push_back({std::string(), first->indent});
    else
        wrap_cut_line(in, parts, nullptr);

    // Drop the old continuation parts.
    bool marker_moves = rec->marker_line == first;
    StringNode* after = last_joined->next;
    for (StringNode* p = first->next; p && p != after;) {
        StringNode* next = p->next;
        if (rec->marker_line == p)
            marker_moves = true;
        rec->lines = strlist_remove(rec->lines, p);
        --rec->line_count;
        p = next;
    }

    first->text = parts.empty() ? std::string() : parts[0].text;
    first->wrapWidth = width;
    first->charWidth = char_width;

    StringNode* added = nullptr;
    int count = 0;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        StringNode* node = make_part(parts[k], first, width, char_width);
        if (!node)
            break;
        if (!added) {
            added = node;
        } else {
            StringNode* last = added->prev;
            last->next = node;
            node->prev = last;
            added->prev = node;
        }
        ++count;
    }
    StringNode* last_new = first;
    if (added) {
        last_new = added->prev;
        rec->lines = strlist_splice(rec->lines, first->next, added);
        rec->line_count += count;
    }
    // Parts a join would have taken past 4,150 characters stay as they are,
    // counted as cut for this width.
    for (StringNode* p = last_new->next; p && p->serial == first->serial; p = p->next) {
        p->wrapWidth = width;
        p->charWidth = char_width;
    }
    if (marker_moves)
        rec->marker_line = first;
    return last_new;
}

bool in_buffer(WindowRecord* rec, const StringNode* line)
{
    if (!rec || !rec->lines || !line)
        return false;
    const StringNode* last = rec->lines->prev;
    // Walk from the nearer end the line could be reached from.
    for (const StringNode* p = line; p; p = p->next)
        if (p == last)
            return true;
    return false;
}

}  // namespace

StringNode* line_rewrap(WindowRecord* rec, StringNode* line, int width)
{
    if (!win_is_record(rec) || !in_buffer(rec, line))
        return nullptr;
    return rewrap_in_buffer(rec, line, width);
}

int win_rewrap_lines(WindowRecord* rec, int width)
{
    if (!win_is_record(rec))
        return 0;
    // Cut for this width already, and no line came in since: a view move
    // over a long buffer tests none of its lines.
    if (width == rec->lines_cut_width && rec->char_width == rec->lines_cut_char_width)
        return 0;
    int any = 0;
    for (StringNode* line = rec->lines; line;) {
        if (line_is_stale(line, width, rec->char_width)) {
            StringNode* last = rewrap_in_buffer(rec, line, width);
            any = 1;
            line = last ? last->next : nullptr;
        } else {
            line = line->next;
        }
    }
    rec->lines_cut_width = width;
    rec->lines_cut_char_width = rec->char_width;
    return any;
}

ViewBottom view_bottom_of(WindowRecord* rec)
{
    ViewBottom b;
    if (!rec || rec->scroll_pos == rec->scroll_end)
        return b;
    const StringNode* first = line_from_end(rec, rec->line_count - 1 - rec->scroll_pos);
    while (first && first != rec->lines && first->prev && first->prev->serial == first->serial) {
        first = first->prev;
        ++b.part;
    }
    b.first = first;
    return b;
}

int view_bottom_row(const WindowRecord* rec, const ViewBottom& bottom)
{
    int row = 0;
    const StringNode* p = rec->lines;
    for (; p && p != bottom.first; p = p->next)
        ++row;
    if (!p)
        return -1;
    for (int part = bottom.part; part > 0 && p->next && p->next->serial == bottom.first->serial; --part) {
        p = p->next;
        ++row;
    }
    return row;
}

int win_cut_lines_for_view(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->lines || line_buffer_held(rec))
        return 0;
    const int width = wrap_area_width(rec);
    if (width <= 0)
        return 0;
    const bool at_end = rec->scroll_pos >= rec->scroll_end;
    const ViewBottom bottom = at_end ? ViewBottom{} : view_bottom_of(rec);
    if (!win_rewrap_lines(rec, width))
        return 0;
    if (at_end || !bottom.first) {
        line_trim(rec);
        win_recalc_scroll(rec, 1);
        return 1;
    }
    const int row = view_bottom_row(rec, bottom);
    win_recalc_scroll(rec, 0);
    // A line that has left the buffer leaves the view at its end.
    rec->scroll_pos = row < 0 ? std::max(0, rec->scroll_end) : std::clamp(row, 0, std::max(0, rec->scroll_end));
    win_update_vscroll(rec);
    return 1;
}
