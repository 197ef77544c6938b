// The window line commands: /aline, /iline, /rline, /dline, /cline and
// /sline add, insert, replace, delete, colour and select the lines of a
// custom window, of its list box or side list box, or of a channel's nick
// list.
#include "commands/window_commands.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/window_record.h"
#include "display/window_queries.h"
#include "script/exec/command_conn.h"
#include "commands/switches.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "display/find_text.h"
#include "display/window_lines.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

namespace {

struct LineSwitches {
    int colour = -1;       // a palette index, -1 none given
    bool add_select = false;   // a
    bool select = false;       // s
    bool deselect = false;     // r
    bool activity = false;     // h
    bool p_flag = false;       // p
    bool side_list = false;    // l
    bool unique = false;       // n
    bool m_mode = false;       // m
    int indent = 0;            // i, iN
    bool rewrap = false;       // t
};

int palette_of(long long value)
{
    if (value < 0 || value > INT_MAX)
        return 0;
    return color_resolve(static_cast<std::uint32_t>(value));
}

bool is_integer(const std::string& s)
{
    std::size_t k = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return k < s.size() && text_is_digits(std::string_view(s).substr(k));
}

long long to_ll(const std::string& s)
{
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return v;
}

std::string join_from(const std::vector<std::string>& t, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < t.size(); ++i) {
        if (i > from)
            out.push_back(' ');
        out += t[i];
        if (out.size() >= kLongText) {
            out.resize(kLongText);
            break;
        }
    }
    return out;
}

// N from its argument: a positive number, else 0.
int positive(const std::string& s)
{
    if (!text_is_digits(s))
        return 0;
    long long v = to_ll(s);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// "N" or "N-M" (M empty: to the end, -1); false when N is not a number.
bool parse_range(const std::string& s, int* n, int* m)
{
    const std::size_t dash = s.find('-', 1);
    const std::string first = s.substr(0, dash);
    if (!is_integer(first))
        return false;
    long long a = to_ll(first);
    *n = a > INT_MAX ? INT_MAX : (a < INT_MIN ? INT_MIN : static_cast<int>(a));
    if (dash == std::string::npos) {
        *m = *n;
        return true;
    }
    const std::string second = s.substr(dash + 1);
    if (second.empty()) {
        *m = -1;
        return true;
    }
    if (!text_is_digits(second))
        return false;
    long long b = to_ll(second);
    *m = b > INT_MAX ? INT_MAX : static_cast<int>(b);
    return true;
}

// One line command on its window: the switches, the record, the argument
// words from `i`, and the colour new lines take.
struct LineCall {
    const std::vector<std::string>& t;
    const std::string& w;
    LineSwitches sw;
    WindowRecord* rec = nullptr;
    std::size_t i = 1;
    std::string arg;           // t[i], or empty
    std::uint32_t colour = 0;
    int count = 0;             // the list box's lines
};

// What a step leaves to do after it.
enum LineStepEnd : int {
    kLineFailed = 0,   // the error is set
    kLineDone = 1,     // nothing more
    kLineShown = 2,    // the window shows activity (-h)
    kLineChanged = 3,  // the text lines changed: redrawn, then as kLineShown
};

int failed(const LineCall& c, int type)
{
    return script_error(nullptr, c.w, {}, type);
}

// -a selects the new line besides the others, -s selects only it.
void select_new(const LineCall& c, int at)
{
    if (c.sw.add_select)
        wl_list_select(c.rec, at, 1);
    else if (c.sw.select)
        wl_list_select(c.rec, at, 0);
}

// "[colour] N" of /cline: a colour may stand here too when none came before.
std::uint32_t colour_and_line(const LineCall& c, std::string& which)
{
    which = c.arg;
    if (c.i + 1 < c.t.size() && is_integer(c.arg)) {
        which = c.t[c.i + 1];
        return static_cast<std::uint32_t>(palette_of(to_ll(c.arg)));
    }
    return c.colour;
}

// The steps on a list box.

int list_add(LineCall& c)
{
    const std::string text = join_from(c.t, c.i);
    if (c.sw.unique && wl_list_find(c.rec, text))
        return kLineDone;
    select_new(c, wl_list_insert(c.rec, 0, text, c.colour));
    return kLineShown;
}

int list_insert(LineCall& c)
{
    const int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    const std::string text = join_from(c.t, c.i + 1);
    if (c.sw.unique && wl_list_find(c.rec, text))
        return kLineDone;
    select_new(c, wl_list_insert(c.rec, n, text, c.colour));
    return kLineShown;
}

int list_replace(LineCall& c)
{
    const int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    if (n > c.count)
        return kLineDone;
    wl_list_delete(c.rec, n, n);
    select_new(c, wl_list_insert(c.rec, n, join_from(c.t, c.i + 1), c.colour));
    return kLineShown;
}

int list_delete(LineCall& c)
{
    int n = 0, m = 0;
    if (!parse_range(c.arg, &n, &m))
        return failed(c, 3);
    if (n > 0)
        wl_list_delete(c.rec, n, m);
    return kLineShown;
}

int list_colour(LineCall& c)
{
    std::string which;
    const std::uint32_t colour = colour_and_line(c, which);
    const int n = positive(which);
    if (n < 1)
        return failed(c, 3);
    wl_list_set_colour(c.rec, std::min(n, c.count), colour);
    return kLineShown;
}

int list_select(LineCall& c)
{
    if (c.arg.empty() && c.sw.deselect) {
        wl_list_deselect_all(c.rec);
        return kLineShown;
    }
    int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    n = std::min(n, c.count);
    wl_list_select(c.rec, n, c.sw.deselect ? 2 : (c.sw.add_select ? 1 : 0));
    if (c.sw.colour >= 0)
        wl_list_set_colour(c.rec, n, static_cast<std::uint32_t>(c.sw.colour));
    return kLineShown;
}

// The steps on a text window.

int text_add(LineCall& c)
{
    const std::string text = join_from(c.t, c.i);
    if (c.sw.unique && wl_text_find(c.rec, text))
        return kLineDone;
    if (!wl_text_add(c.rec, text, c.colour, c.rec->custom_request.sorted_list, c.sw.p_flag ? 1 : 0,
                     c.sw.indent))
        return failed(c, 2);
    return kLineChanged;
}

int text_insert(LineCall& c)
{
    const int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    const std::string text = join_from(c.t, c.i + 1);
    if (c.sw.unique && wl_text_find(c.rec, text))
        return kLineDone;
    if (!wl_text_insert(c.rec, n, text, c.colour, c.sw.p_flag ? 1 : 0, c.sw.indent))
        return failed(c, 2);
    return kLineChanged;
}

int text_replace(LineCall& c)
{
    const int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    wl_text_replace(c.rec, n, join_from(c.t, c.i + 1), c.colour);
    return kLineChanged;
}

int text_delete(LineCall& c)
{
    int n = 0, m = 0;
    if (!parse_range(c.arg, &n, &m))
        return failed(c, 3);
    if (n > 0)
        wl_text_delete(c.rec, n, m);
    return kLineChanged;
}

int text_colour(LineCall& c)
{
    std::string which;
    const std::uint32_t colour = colour_and_line(c, which);
    const int n = positive(which);
    if (n < 1)
        return failed(c, 3);
    wl_text_set_colour(c.rec, n, colour);
    return kLineChanged;
}

int text_select(LineCall& c)
{
    const int n = positive(c.arg);
    if (n < 1)
        return failed(c, 3);
    wl_text_view(c.rec, n);
    return kLineShown;
}

// A channel window's nick list: colour (/cline) or select (/sline) a nick by
// number or name.
int nick_colour_or_select(LineCall& c, bool colour)
{
    std::string nick = c.arg;
    if (const int n = positive(c.arg); n > 0) {
        nick = wl_nick_at(c.rec, n);
        if (nick.empty())
            return failed(c, 3);
    }
    if (nick.empty())
        return failed(c, 0);
    if (colour) {
        const bool remove = c.sw.colour < 0 || c.sw.add_select || c.sw.deselect;
        wl_nick_colour(c.rec, nick, remove ? 99 : c.sw.colour, remove ? 0 : (c.sw.m_mode ? 2 : 1));
        return kLineDone;
    }
    wl_nick_select(c.rec, nick, c.sw.deselect ? 2 : (c.sw.add_select ? 1 : 0));
    return kLineDone;
}

int nick_colour(LineCall& c)
{
    return nick_colour_or_select(c, true);
}

int nick_select(LineCall& c)
{
    return nick_colour_or_select(c, false);
}

using LineStep = int (*)(LineCall&);

// Each word's step on a list box, a text window and a channel's nick list
// (null: the word does not work there).
struct LineWord {
    const char* name;
    LineStep list;
    LineStep text;
    LineStep nicks;
};

const LineWord kLineWords[] = {
    {"aline", list_add, text_add, nullptr},
    {"iline", list_insert, text_insert, nullptr},
    {"rline", list_replace, text_replace, nullptr},
    {"dline", list_delete, text_delete, nullptr},
    {"cline", list_colour, text_colour, nick_colour},
    {"sline", list_select, text_select, nick_select},
};

const LineWord& line_word(const std::string& word)
{
    for (const LineWord& e : kLineWords)
        if (word == e.name)
            return e;
    return kLineWords[0];
}

// The switch word: -cN colour, -a -s -r select, -h activity, -p wrap, -l side
// list, -n unique, -m nick colour mode, -t rewrap, -i[N] indent.
LineSwitches read_switches(const std::string& word)
{
    LineSwitches sw;
    SwitchReader r(word);
    while (const char c = r.next()) {
        switch (c) {
        case 'c': {
            const int v = r.number();
            if (v >= 0)
                sw.colour = palette_of(v);
            break;
        }
        case 'a': sw.add_select = true; break;
        case 's': sw.select = true; break;
        case 'r': sw.deselect = true; break;
        case 'h': sw.activity = true; break;
        case 'p': sw.p_flag = true; break;
        case 'l': sw.side_list = true; break;
        case 'n': sw.unique = true; break;
        case 'm': sw.m_mode = true; break;
        case 't': sw.rewrap = true; break;
        case 'i': {
            const int v = r.number();
            sw.indent = v < 0 ? 2 : std::min(v, 50);
            break;
        }
        default: break;
        }
    }
    return sw;
}

// [-switches] [colour] [@window|#channel]: false with the error set when the
// words end before the target or no window takes lines.
bool read_line_call(CommandCall& call, LineCall& c)
{
    const auto& t = c.t;
    if (!t[c.i].empty() && t[c.i][0] == '-') {
        c.sw = read_switches(t[c.i]);
        if (++c.i >= t.size())
            return failed(c, 0);
    }
    if (is_integer(t[c.i])) {
        c.sw.colour = palette_of(to_ll(t[c.i]));
        if (++c.i >= t.size())
            return failed(c, 0);
    }
    Connection* conn = conn_of(call);
    if (!t[c.i].empty() && (t[c.i][0] == '@' || win_find_channel(t[c.i], conn))) {
        c.rec = window_command_target(t[c.i], conn);
        ++c.i;
    } else {
        c.rec = win_record_of(call.window);
    }
    if (!c.rec || !c.rec->hwnd.get() || (c.rec->type != kWinChannel && c.rec->type != kWinCustom))
        return failed(c, 7);
    c.arg = c.i < t.size() ? t[c.i] : std::string();
    return true;
}

} // namespace

int cmd_aline(CommandCall& call)
{
    LineCall c{call.tokens, call.tokens[0], {}, nullptr, 1, {}, 0, 0};
    if (!read_line_call(call, c))
        return 0;
    const LineWord& word = line_word(c.w);
    WindowRecord* rec = c.rec;

    if (rec->type == kWinChannel)
        return word.nicks ? word.nicks(c) : failed(c, 3);

    const bool list = rec->subtype == 1 || (c.sw.side_list && rec->subtype == 2);
    if (c.sw.rewrap && !list)
        wl_text_rewrap(rec);
    if (!list && rec->picture)
        return failed(c, 7);
    c.colour = c.sw.colour >= 0 ? static_cast<std::uint32_t>(c.sw.colour)
                                : (list ? kColorListboxText : kColorNormalText);
    c.count = list ? wl_list_count(rec) : 0;
    const int at_bottom = list ? 0 : wl_text_at_bottom(rec);

    const int end = (list ? word.list : word.text)(c);
    if (end == kLineFailed || end == kLineDone)
        return end;
    if (end == kLineChanged)
        wl_text_changed(rec, at_bottom, c.sw.add_select || c.sw.select);
    if (c.sw.activity)
        win_note_activity(rec->hwnd.get());
    return 1;
}

// /findtext [-n] text: the text becomes the find text and the window that
// find works on is searched from its view, upwards, or downwards with -n;
// no hit, or no window to search, gives the error beep.
int cmd_findtext(CommandCall& call)
{
    const auto& t = call.tokens;
    std::size_t i = 1;
    int direction = kFindUp;
    if (i < t.size() && t[i] == "-n") {
        direction = kFindDown;
        ++i;
    }
    std::string text;
    for (; i < t.size(); ++i) {
        if (!text.empty())
            text += ' ';
        text += t[i];
    }
    if (text.empty())
        return script_error(nullptr, t[0], {}, 0);
    utf8_cut(text, kShortText);
    find_text = text;
    if (!find_text_step(direction))
        beep_error(0);
    return 1;
}
