// /window, /clear, /clearall, /renwin, /titlebar, /close, /closemsg, /mdi
// and /setlayer: scripts make, change, empty and close windows.
#include "commands/window_commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/frame_layout.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "app/window_open.h"
#include "bars/switchbar.h"
#include "app/window_ops.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "script/exec/command_conn.h"
#include "commands/switches.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_transfer.h"
#include "display/list_box.h"
#include "display/window_lines.h"
#include "platform/platform_utils.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"

namespace {

// The text without blanks at either end.
std::string trimmed(std::string_view s)
{
    // Only spaces count as blanks here; tabs are kept.
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

bool is_integer(const std::string& s)
{
    // One leading sign is allowed. An empty string, or a sign on its own, is not an integer,
    // because k then reaches the size.
    std::size_t k = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return k < s.size() && text_is_digits(std::string_view(s).substr(k));
}

int to_int(const std::string& s)
{
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    // Clamped into int range with INT_MIN + 1 as the floor. Out-of-range text such as 99999999999
    // gives INT_MAX, and non-numeric text gives 0.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN + 1LL, INT_MAX));
}

// Joins t[from, to) with single spaces, stopping at the end of t. The result is cut to limit
// characters as soon as it passes it.
std::string join(const std::vector<std::string>& t, std::size_t from, std::size_t to,
                 std::size_t limit)
{
    std::string out;
    for (std::size_t i = from; i < to && i < t.size(); ++i) {
        if (i > from)
            out.push_back(' ');
        out += t[i];
        if (out.size() > limit) {
            out.resize(limit);
            break;
        }
    }
    return out;
}

// A name that may be written in double quotes across tokens; i moves past
// it. False for a missing closing quote.
bool quoted_name(const std::vector<std::string>& t, std::size_t& i, std::string* out)
{
    // An unquoted name is the single token as it stands.
    if (t[i].empty() || t[i][0] != '"') {
        *out = t[i++];
        return true;
    }
    std::string text = t[i].substr(1);
    std::size_t j = i;
    // Words are added until one ends in a quote. Example: tokens "\"my" and "win\"" build "my
    // win\"", which becomes "my win" with i moved past both. A lone '"' token starts empty and so
    // always needs a later closing quote.
    while (text.empty() || text.back() != '"') {
        if (++j >= t.size())
            return false;
        text += ' ';
        text += t[j];
    }
    text.pop_back();
    // Cut to kMediumText before the spaces inside the quotes are trimmed.
    if (text.size() > kMediumText)
        text.resize(kMediumText);
    *out = (trimmed(text));
    i = j + 1;
    return true;
}

// The window title of a custom window: its name (without "@" when asked)
// and, when there is one, the text after the old title's first blank.
std::string custom_title(const WindowRecord* rec, const std::string& rest)
{
    // A name that is just "@" is kept whole even when hide_at is set.
    std::string title = rec->custom_request.hide_at && rec->name.size() > 1 && rec->name[0] == '@'
                            ? rec->name.substr(1)
                            : std::string(rec->name);
    if (!rest.empty())
        title += " " + rest;
    return title;
}

std::string title_rest(QWidget* hwnd)
{
    // Everything after the first space of the current title, or empty when there is none. Renaming
    // and retitling use it to keep the text after the name.
    const std::string title = win_op_title(hwnd);
    const std::size_t blank = title.find(' ');
    return blank == std::string::npos ? std::string() : title.substr(blank + 1);
}

// Tab stops from "a,b,c": each 1 or more (a smaller value ends the list),
// each above the one before (else the one before plus 1); the rest 0.
std::array<int, 50> parse_tab_stops(const std::string& list)
{
    std::array<int, 50> stops{};
    std::size_t k = 0, pos = 0;
    int previous = 0;
    // Example: "5,3,10,0,7" gives 5, 6 and 10, then stops at the 0, and the rest stay 0. The 3
    // becomes 6 because it is not above 5. A non-numeric part reads as 0 and also ends the list.
    while (k < stops.size() && pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        std::string part = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const int v = part.empty() ? 0 : to_int(part);
        if (v < 1)
            break;
        stops[k++] = v > previous ? v : previous + 1;
        previous = stops[k - 1];
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return stops;
}

// A plain file that exists (a relative name is taken from the settings folder).
bool existing_file(const std::string& name)
{
    std::string path;
    return file_resolve_file_path(name, path) && file_exists(path, 1);
}

bool ends_with_nocase(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && text_equal_nocase(std::string_view(s).substr(s.size() - n), tail);
}

} // namespace

// Finds a window for a script command by name. An "@" followed only by digits is first looked up
// through win_hwnd_from_name. When that yields no record, the ordinary name search on the
// connection runs.
WindowRecord* window_command_target(const std::string& name, Connection* conn)
{
    if (name.empty())
        return nullptr;
    if (name.size() > 1 && name[0] == '@' && text_is_digits(std::string_view(name).substr(1)))
        if (WindowRecord* rec = win_record_of(win_hwnd_from_name(name, 0x10)))
            return rec;
    return win_find_by_name(name, conn);
}

// ---- /window ----

namespace {

// What the switch group asks of the window beyond the request it fills: the
// steps on an existing window.
struct WindowSwitches {
    // A -1 in activity, bar, v_flag, z_flag or hide_at means the switch was not given.
    // change_existing and apply_extras act on these only when they are 0 or more.
    int close = 0, activate = 0, fit = 0, restore = 0, saved_place = 0, on_top = 0, not_on_top = 0;
    int activity = -1, hide = 0, bar = -1, minimise = 0, maximise = 0;
    int v_flag = -1, z_flag = -1, hide_at = -1;
};

WindowSwitches read_window_switches(const std::string& word, CustomWindowRequest& q)
{
    WindowSwitches s;
    SwitchReader r(word);
    // Each letter can both record what to do to an existing window (in s) and fill q, the request
    // kept for opening a new one.
    while (const char c = r.next()) {
        switch (c) {
        case 'a': s.activate = 1; q.a_flag = 1; break;
        case 'b': s.fit = 1; break;
        case 'B': q.b_flag = 1; break;
        case 'c': s.close = 1; break;
        case 'C': q.centre = 1; break;
        case 'd': q.desktop = 1; break;
        case 'D': q.d_flag = 1; break;
        case 'e': {
            const int n = r.number();
            // Example: e or e0 gives kind 1, e1 gives 2, e2 gives 3, and e3 or more gives 4.
            q.editbox_kind = n <= 0 ? 1 : (n >= 3 ? 4 : n + 1);
            break;
        }
        case 'E': q.editbox_kind = 2; break;
        case 'f': q.client_size = 1; break;
        case 'g': {
            const int n = r.number();
            // A negative number gives 1 and 0 gives 0; values above 3 are capped at 3.
            s.activity = n < 0 ? 1 : (n < 1 ? 0 : std::min(n, 3));
            break;
        }
        // Hides both ways: the request is not shown and has no bar presence, and change_existing
        // clears bar_flags on an existing window.
        case 'h': s.hide = 1; q.shown = 0; q.bar_presence = 0; break;
        case 'H': q.side_list_hidden = 1; break;
        case 'i': q.i_flag = 1; break;
        case 'k': {
            const int n = r.number();
            // k1 clears hide_at; any other k sets it.
            s.hide_at = n == 1 ? 0 : 1;
            q.hide_at = s.hide_at;
            break;
        }
        case 'l': {
            const int n = r.number();
            q.list_box = 1;
            // A number of 2 or more also sets the side list width; a smaller number leaves the
            // width at 0.
            q.side_list_width = n >= 2 ? n : 0;
            break;
        }
        case 'm': q.m_flag = 1; break;
        case 'M': q.M_flag = 1; break;
        case 'n': {
            const int n = r.number();
            s.minimise = 1;
            // 0, 1 and 2 are kept; a negative value or one above 2 gives 1.
            q.minimise = n < 0 ? 1 : (n <= 2 ? n : 1);
            break;
        }
        case 'o': s.on_top = 1; q.on_top = 1; break;
        case 'p': q.picture = 1; break;
        case 'r': s.restore = 1; break;
        case 'R': s.saved_place = 1; break;
        case 's': q.sorted_list = 1; break;
        case 'S': q.sorted_side_list = 1; break;
        case 'T': q.t_flag = 1; break;
        case 'u': s.not_on_top = 1; break;
        // v0 and z0 turn the flag off; v or z without a following 0 turn it on.
        case 'v': s.v_flag = r.take_if('0') ? 0 : 1; q.v_flag = s.v_flag; break;
        case 'w': {
            const int n = r.number();
            // w0 to w3 are kept; any other value gives 3.
            s.bar = n >= 0 && n <= 3 ? n : 3;
            q.bar_presence = s.bar;
            break;
        }
        case 'x': s.maximise = 1; q.maximise = 1; break;
        case 'z': s.z_flag = r.take_if('0') ? 0 : 1; q.z_flag = s.z_flag; break;
        default: break;
        }
    }
    // A picture window only without a plain list box.
    if (q.picture && q.list_box && q.side_list_width == 0)
        q.picture = 0;
    return s;
}

// The +styles word: one bit per letter.
int style_bits(const std::string& word)
{
    // Example: "+tx" gives 1 | 8 = 9. The leading '+' is skipped, and unknown letters add nothing.
    static constexpr struct {
        char letter;
        int bit;
    } kStyles[] = {{'t', 1},  {'f', 2},  {'n', 4},   {'x', 8},   {'s', 16},
                   {'b', 32}, {'l', 64}, {'L', 128}, {'e', 256}, {'d', 512}};
    int bits = 0;
    for (char c : word.substr(1))
        for (const auto& s : kStyles)
            if (s.letter == c)
                bits |= s.bit;
    return bits;
}

// The words after the name: place, editbox prefix, popup, font and icon.
struct WindowExtras {
    // kUnsetCoord marks a coordinate or size that was not given.
    int x = kUnsetCoord, y = kUnsetCoord, width = kUnsetCoord, height = kUnsetCoord;
    bool has_prefix = false;
    std::string prefix;
    bool has_popup = false;
    std::string popup;
    std::string icon_file;
    int icon_index = 0;
};

// "x y [w h]": the place and size.
void read_place(const std::vector<std::string>& t, std::size_t& i, WindowExtras& e, CustomWindowRequest& q)
{
    // A size is only read after a place, and both words of each pair must be integers. With "10 20
    // 300", 10 and 20 are taken and 300 is left for the readers that follow.
    if (i + 1 < t.size() && is_integer(t[i]) && is_integer(t[i + 1])) {
        e.x = to_int(t[i]);
        e.y = to_int(t[i + 1]);
        i += 2;
        if (i + 1 < t.size() && is_integer(t[i]) && is_integer(t[i + 1])) {
            e.width = to_int(t[i]);
            e.height = to_int(t[i + 1]);
            i += 2;
        }
    }
    // A written -1 counts as unset in the request only; e keeps the value as written, and
    // change_existing reads that.
    auto unset_minus = [](int v) { return v == -1 ? kUnsetCoord : v; };
    q.x = unset_minus(e.x);
    q.y = unset_minus(e.y);
    q.width = unset_minus(e.width);
    q.height = unset_minus(e.height);
    // Without a size, the f switch's client-size flag is dropped.
    if (e.width == kUnsetCoord)
        q.client_size = 0;
}

// An icon file (and index) at the end is taken off: the new end.
std::size_t take_icon(const std::vector<std::string>& t, std::size_t i, WindowExtras& e)
{
    const std::size_t end = t.size();
    // Tries tails from the last word outward. Example: for "\"My Icons\\app.ico\" 2", the tails
    // "2" and "Icons\\app.ico\" 2" fail. The whole text then gives index 2 and, with its quotes
    // removed, the .ico path. The returned end is where that tail starts.
    for (std::size_t from = end; from > i; --from) {
        std::string text = join(t, from - 1, end, kMediumText);
        std::string trial = text;
        int index = 0;
        if (const std::size_t blank = trial.rfind(' '); blank != std::string::npos &&
                                                        text_is_digits(trial.substr(blank + 1))) {
            index = to_int(trial.substr(blank + 1));
            trial.resize(blank);
        }
        if (trial.size() >= 2 && trial.front() == '"' && trial.back() == '"')
            trial = trial.substr(1, trial.size() - 2);
        if ((ends_with_nocase(trial, ".exe") || ends_with_nocase(trial, ".ico") ||
             ends_with_nocase(trial, ".dll")) &&
            existing_file(trial)) {
            e.icon_file = trial;
            e.icon_index = index;
            return from - 1;
        }
    }
    return end;
}

// "@menu", a popup file (kept when it exists), or "@"/"\"\"" for none.
// False for a file name that cannot be one.
bool read_popup(const std::vector<std::string>& t, std::size_t& i, std::size_t end, WindowExtras& e)
{
    if (i >= end)
        return true;
    const std::string& a = t[i];
    // "@" or an empty quoted pair consume the word and leave no popup.
    if (a == "@" || a == "\"\"") {
        ++i;
    } else if (!a.empty() && a[0] == '@') {
        e.popup = a;
        e.has_popup = true;
        ++i;
    } else if (!a.empty() && (a[0] == '"' || (a.find('.') != std::string::npos && !is_integer(a)))) {
        std::size_t j = i;
        std::string file;
        if (!quoted_name(t, j, &file))
            return false;
        i = j;
        std::string path;
        if (file.size() > kMediumText || !file_resolve_file_path(file, path))
            return false;
        // A file that resolves but does not exist is still consumed, and no popup is set.
        if (existing_file(path)) {
            e.popup = path;
            e.has_popup = true;
        }
    }
    return true;
}

// "face words [size]": the font (size 12 when none).
void read_font(const std::vector<std::string>& t, std::size_t i, std::size_t end, CustomWindowRequest& q)
{
    if (i >= end)
        return;
    std::size_t j = i;
    // The face runs up to the first integer word, which is the size; words after that are not
    // read. Example: "Courier New 9" gives "Courier New,9", and "Lucida" alone gives "Lucida,12".
    while (j < end && !is_integer(t[j]))
        ++j;
    std::string face(trimmed(join(t, i, j, kShortText)));
    if (face.empty())
        return;
    const std::string size = j < end ? t[j] : std::string("12");
    q.font = face + "," + size;
    if (q.font.size() > kShortText)
        q.font.resize(kShortText);
}

// -t a,b,c on an existing custom window: its tab stops.
int set_tab_stops(WindowRecord* rec, const std::vector<std::string>& t, std::size_t i)
{
    // The words after the name are joined with commas, so "-t @w 10 20" and "-t @w 10,20" read the
    // same. A null record or a window that is not custom is left alone, and the command still
    // succeeds.
    if (rec && rec->type == kWinCustom) {
        std::string list;
        for (std::size_t j = i; j < t.size(); ++j)
            list += (j > i ? "," : "") + t[j];
        rec->tab_stops = parse_tab_stops(list);
        if (ListBox* box = rec->listbox.get())
            box->setTabStops(rec->tab_stops);
        win_redraw(rec, 1);
    }
    return 1;
}

WindowRecord* open_custom(const CommandCall& call, const std::string& name, Connection* conn,
                          const CustomWindowRequest& q)
{
    WindowOpenRequest request;
    request.name = name;
    request.type = kWinCustom;
    request.conn = conn;
    QWidget* hwnd = win_open(request);
    WindowRecord* rec = win_record_of(hwnd);
    // Null when win_open produced no record; cmd_window then returns 0.
    if (!rec)
        return nullptr;
    rec->beep = 1;
    rec->flash = 1;
    rec->script_file = call.script;
    // The default title is only replaced when hide_at asks for the name without its '@'.
    if (q.hide_at)
        win_op_set_title(hwnd, custom_title(rec, {}));
    return rec;
}

// A custom window's prefix, popup and icon; any window's activity colour.
void apply_extras(WindowRecord* rec, const WindowExtras& e, const WindowSwitches& sw)
{
    QWidget* hwnd = rec->hwnd.get();
    if (rec->type == kWinCustom) {
        // The prefix goes to the edit box only when it differs from the stored one, and it is
        // stored cut to kShortText.
        if (e.has_prefix && e.prefix != rec->command_text) {
            rec->command_text = e.prefix.substr(0, kShortText);
            win_op_set_editbox(hwnd, rec->command_text);
        }
        if (e.has_popup)
            rec->popup_file = e.popup.substr(0, kMediumText);
        if (!e.icon_file.empty())
            win_op_set_icon(hwnd, e.icon_file, e.icon_index);
    }
    if (sw.activity >= 0) {
        rec->activity = sw.activity;
        win_activity_repaint(rec);
    }
}

// The switches on a window that was there: closed, or shown, placed and
// set as asked.
int change_existing(WindowRecord* rec, const WindowSwitches& sw, const WindowExtras& e,
                    const CustomWindowRequest& q)
{
    QWidget* hwnd = rec->hwnd.get();
    // Closing ends the work, and no other switch is applied. Channel windows and windows already
    // flagged as closing are not closed.
    if (sw.close) {
        if (rec->type != kWinChannel && rec->closing == 0)
            win_op_close(hwnd);
        return 1;
    }
    // The text after the old name in the title is kept while the name part is rebuilt.
    if (sw.hide_at >= 0 && rec->type == kWinCustom) {
        const std::string rest = title_rest(hwnd);
        rec->custom_request.hide_at = sw.hide_at;
        win_op_set_title(hwnd, custom_title(rec, rest));
    }
    if (sw.fit && rec->type == kWinCustom)
        wl_list_fit_extent(rec);
    if (sw.saved_place) {
        // The saved place may lie on the other side of the MDI client: the
        // window then comes back under a new handle.
        win_restore_position(hwnd);
        // If the record is gone or has no handle after the move, the remaining switches are
        // dropped.
        if (!win_is_record(rec) || !(hwnd = rec->hwnd.get()))
            return 1;
    }
    if (sw.hide) {
        rec->bar_flags = 0;
        rec->custom_request.bar_presence = 0;
        win_op_show(hwnd, kWinOpHide);
    }
    if (sw.bar >= 0) {
        rec->bar_flags = sw.bar;
        rec->custom_request.bar_presence = sw.bar;
    }
    if (sw.minimise && !sw.hide)
        // As the frame's own button does: a window typed in that goes down
        // hands the keys to the one that comes up in its place.
        win_minimize(hwnd, 1);
    if (sw.maximise) {
        win_op_show(hwnd, kWinOpMaximise);
        win_op_activate(hwnd, sw.activate);
    }
    // Placed when either a place or a size was given.
    if (e.x != kUnsetCoord || e.width != kUnsetCoord)
        win_op_place(hwnd, e.x, e.y, e.width, e.height, q.client_size);
    if (sw.restore && win_op_state(hwnd) > 0)
        win_op_show(hwnd, kWinOpRestore);
    if (sw.on_top)
        win_op_on_top(hwnd, 1);
    if (sw.not_on_top)
        win_op_on_top(hwnd, 0);
    if (sw.v_flag >= 0)
        rec->custom_request.v_flag = sw.v_flag;
    if (sw.z_flag >= 0)
        rec->custom_request.z_flag = sw.z_flag;
    // The o switch on its own also calls win_op_activate, passing 0.
    if (sw.activate || sw.on_top)
        win_op_activate(hwnd, sw.activate);
    switchbar_repaint();
    return 1;
}

} // namespace

// /window [-switches] [-tN,N..] [+styles] name [x y [w h]] [/prefix] [popup] [font [size]] [icon [N]]
int cmd_window(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "window";
    // The shared request is reset each time, so nothing from an earlier /window carries into this
    // one.
    CustomWindowRequest& q = win_custom_request;
    q = CustomWindowRequest{};

    std::size_t i = 1;
    WindowSwitches sw;
    // A word starting with "-t" is not a switch group but the tab form below, so it is left for
    // the next test. Each optional word must be followed by another, or the command fails with a
    // missing name.
    if (t[i].size() >= 1 && t[i][0] == '-' && (t[i].size() < 2 || t[i][1] != 't')) {
        sw = read_window_switches(t[i], q);
        if (++i >= t.size())
            return script_error(nullptr, w, {}, 0);
    }
    int tab_form = 0;
    // A bare -t means tab stops follow the name, for an existing window. -tN,N instead fills the
    // request's tab stops.
    if (t[i].size() >= 2 && t[i][0] == '-' && t[i][1] == 't') {
        if (t[i].size() == 2)
            tab_form = 1;
        else
            q.tab_stops = parse_tab_stops(t[i].substr(2));
        if (++i >= t.size())
            return script_error(nullptr, w, {}, 0);
    }
    if (!t[i].empty() && t[i][0] == '+') {
        q.style_bits |= style_bits(t[i]);
        if (++i >= t.size())
            return script_error(nullptr, w, {}, 0);
    }
    // The name.
    std::string name;
    if (!quoted_name(t, i, &name))
        return script_error(nullptr, w, {}, 3);
    utf8_cut(name, kShortText);
    Connection* conn = conn_of(call);
    WindowRecord* rec = nullptr;
    if (!name.empty() && name[0] == '=') {
        // A DCC chat's window by the nick (the chat of the event first).
        rec = name.size() > 1 ? win_record_of(dccchat_window_by_nick(name.substr(1), call)) : nullptr;
        if (!rec)
            return script_error(nullptr, w, {}, 3);
    } else {
        rec = window_command_target(name, conn);
    }
    // A window that is not found can only be opened for an "@" name that win_special_name_kind
    // reports as 0. Any other missing name is an error.
    if (!rec && (name.empty() || name[0] != '@' || win_special_name_kind(name) != 0))
        return script_error(nullptr, w, {}, 3);
    // In the tab form nothing else in the command is read.
    if (tab_form)
        return set_tab_stops(rec, t, i);

    WindowExtras extras;
    read_place(t, i, extras, q);
    // A word starting with '/' is the edit box prefix, kept with a trailing space.
    if (i < t.size() && !t[i].empty() && t[i][0] == '/') {
        extras.prefix = t[i] + " ";
        extras.has_prefix = true;
        ++i;
    }
    // The icon is taken off the end first, so that the popup and font readers stop before it.
    const std::size_t end = take_icon(t, i, extras);
    if (!read_popup(t, i, end, extras))
        return script_error(nullptr, w, {}, 3);
    read_font(t, i, end, q);

    // A missing window with c does nothing. Otherwise the window is opened and given the extras,
    // and a is the only change switch then applied.
    if (!rec) {
        if (sw.close)
            return 1;
        rec = open_custom(call, name, conn, q);
        if (!rec)
            return 0;
        apply_extras(rec, extras, sw);
        if (sw.activate)
            win_op_activate(rec->hwnd.get(), 1);
        return 1;
    }
    // An existing window gets the extras first, then the switch changes.
    apply_extras(rec, extras, sw);
    return change_existing(rec, sw, extras, q);
}

// ---- /clear and /clearall ----

namespace {

bool clearable(const WindowRecord* rec)
{
    // The window types /clear and /clearall act on; other types are left untouched.
    switch (rec->type) {
    case kWinStatus:
    case kWinChannel:
    case kWinQuery:
    case kWinFinger:
    case kWinCustom:
        return true;
    default:
        return false;
    }
}

// One window cleared by the switches (h histories, c clicks, l side list,
// and for /clear n: a picture window not redrawn).
void clear_window(WindowRecord* rec, const std::string& switches, bool redraw = true)
{
    // Each test returns before the next, so h wins over c, and c over a buffer clear: "-hc" only
    // frees the histories.
    if (switches.find('h') != std::string::npos) {
        strlist_free(&rec->history[0]);
        strlist_free(&rec->history[1]);
        return;
    }
    if (switches.find('c') != std::string::npos) {
        strlist_free(&rec->press_points);
        return;
    }
    // A buffer clear, with l also clearing the side list. Redraw is off when /clear is given n.
    win_clear_buffer(rec, switches.find('l') != std::string::npos ? 1 : 0, redraw ? 1 : 0);
}

// The kinds /clearall selects: s status, n channel, q query, m message
// window, t DCC chats, g finger, u custom.
bool kind_selected(const WindowRecord* rec, const std::string& s)
{
    // Without any kind letter, every clearable type is selected. Other letters such as a, h, c, l
    // or n do not pick kinds.
    const bool any = s.find_first_of("snqmtgu") != std::string::npos;
    if (!any)
        return clearable(rec);
    auto has = [&](char c) { return s.find(c) != std::string::npos; };
    switch (rec->type) {
    case kWinStatus: return has('s');
    case kWinChannel: return has('n');
    // Queries split by subtype: message windows under m, DCC chats and fserves under t, other
    // queries under q.
    case kWinQuery:
        if (rec->subtype == kQueryMessages)
            return has('m');
        if (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve)
            return has('t');
        return has('q');
    case kWinFinger: return has('g');
    case kWinCustom: return has('u');
    default: return false;
    }
}

} // namespace

int cmd_clear(CommandCall& call)
{
    const auto& t = call.tokens;
    const std::string& w = t[0];
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    std::string switches;
    if (i < t.size() && t[i].size() > 1 && t[i][0] == '-') {
        switches = t[i].substr(1);
        ++i;
    }
    if (w == "clearall") {
        // With a, windows of every connection are taken; without it, only this connection's
        // windows and shared ones.
        const bool every = switches.find('a') != std::string::npos;
        std::vector<WindowRecord*> chosen;
        for (WindowRecord* rec = win_list; rec; rec = rec->next)
            if (rec->hwnd.get() && (every || rec->conn == conn || rec->shared) &&
                kind_selected(rec, switches))
                chosen.push_back(rec);
        // The matches are collected first. Each is checked again with win_is_record before it is
        // cleared.
        for (WindowRecord* rec : chosen)
            if (win_is_record(rec))
                clear_window(rec, switches);
        return 1;
    }

    WindowRecord* rec = nullptr;
    // s, m and g pick a window by kind and ignore any name. When no such window exists the command
    // returns 0.
    if (switches.find('s') != std::string::npos) {
        rec = win_find_by_type(kWinStatus, conn);
        if (!rec)
            return 0;
    } else if (switches.find('m') != std::string::npos) {
        // The first message window of this connection in list order.
        for (WindowRecord* r = win_list; r && !rec; r = r->next)
            if (r->conn == conn && r->type == kWinQuery && r->subtype == kQueryMessages)
                rec = r;
        if (!rec)
            return 0;
    } else if (switches.find('g') != std::string::npos) {
        rec = win_find_by_type(kWinFinger, nullptr);
        if (!rec)
            return 0;
    } else if (i < t.size()) {
        // The remaining words form the name, with one pair of surrounding quotes removed. "=nick"
        // means a DCC chat, and a chat that is not found is passed over without an error. A bare
        // "=" is an error.
        std::string name = join(t, i, t.size(), kMediumText);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (name == "=")
            return script_error(nullptr, w, {}, 3);
        if (name[0] == '=')
            rec = win_record_of(dccchat_window_by_nick(name.substr(1), call));
        else
            rec = window_command_target(name, conn);
        if (!rec)
            return name[0] == '=' ? 1 : script_error(nullptr, w, {}, 7);
    } else {
        // Without a name, the window the command ran in is cleared.
        rec = win_record_of(call.window);
    }
    if (!rec || !clearable(rec))
        return 1;
    clear_window(rec, switches, switches.find('n') == std::string::npos);
    return 1;
}

// ---- /renwin ----

int cmd_renwin(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "renwin";
    Connection* conn = conn_of(call);
    std::string old_name = t[1];
    std::string new_name = t[2];
    utf8_cut(old_name, kShortText);
    utf8_cut(new_name, kShortText);
    WindowRecord* rec = window_command_target(old_name, conn);
    // Only custom windows can be renamed. The new name must be an "@" name of at least two
    // characters that win_special_name_kind reports as 0.
    if (!rec || rec->type != kWinCustom)
        return script_error(nullptr, w, {}, 7);
    if (new_name.size() < 2 || new_name[0] != '@' || win_special_name_kind(new_name) != 0)
        return script_error(nullptr, w, {}, 3);
    // Another window already holding the new name is an error; renaming a window to its own name
    // is allowed.
    WindowRecord* other = win_find_by_name(new_name, conn);
    if (other && other != rec)
        return script_error(nullptr, script_text(919), {}, 6);
    QWidget* hwnd = rec->hwnd.get();
    std::string rest;
    // Words after the new name replace the title text after the name, with codes stripped; without
    // them the old text is kept.
    if (t.size() > 3) {
        rest = join(t, 3, t.size(), kLongText);
        text_strip_codes(rest, -1);
    } else {
        rest = title_rest(hwnd);
    }
    rec->name = new_name;
    win_op_set_title(hwnd, custom_title(rec, rest));
    // The window list is re-sorted and the switchbar repainted under the new name.
    winlist_sort_windows();
    switchbar_repaint();
    return 1;
}

// ---- /titlebar ----

int cmd_titlebar(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "titlebar";
    std::size_t i = 1;
    // An "@" word sets that custom window's title to its name and the rest of the text, with codes
    // and line breaks removed.
    if (i < t.size() && !t[i].empty() && t[i][0] == '@') {
        WindowRecord* rec = window_command_target(t[i], conn_of(call));
        if (!rec || rec->type != kWinCustom)
            return script_error(nullptr, w, {}, 7);
        std::string text = join(t, i + 1, t.size(), kLongText);
        text_strip_codes(text, -1);
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
                   text.end());
        win_op_set_title(rec->hwnd.get(), custom_title(rec, text));
        return 1;
    }
    // Otherwise the text, after an optional -m, becomes the application title kept in
    // main_settings, and the frame title is refreshed.
    if (i < t.size() && t[i] == "-m")
        ++i;
    std::string text = join(t, i, t.size(), kMediumText);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
               text.end());
    main_settings.app_title = text;
    frame_update_title();
    return 1;
}

// ---- /close and /closemsg ----

int cmd_close(CommandCall& call)
{
    const auto& t = call.tokens;
    const std::string& w = t[0];
    Connection* conn = conn_of(call);
    std::string switches;
    std::vector<std::string> names;
    // /closemsg nick acts as /close -m nick.
    if (w == "closemsg") {
        if (t.size() < 2)
            return script_error(nullptr, w, {}, 0);
        switches = "m";
        names.push_back(t[1]);
    } else {
        // /close needs a switch word; the words after it are wildcard patterns.
        if (t.size() < 2 || t[1].empty() || t[1][0] != '-')
            return script_error(nullptr, w, {}, 3);
        switches = t[1].substr(1);
        for (std::size_t i = 2; i < t.size(); ++i)
            names.push_back(t[i]);
    }
    std::vector<WindowRecord*> chosen;
    const std::string switch_word = "-" + switches;
    // With i, the DCC windows whose transfer or chat still runs stay.
    const bool idle_only = switches.find('i') != std::string::npos;
    SwitchReader reader(switch_word);
    // Each letter of the switch word is read with an optional number. A positive number takes only
    // the Nth match of each pattern, and a negative one takes every match.
    while (const char letter = reader.next()) {
        const int nth = reader.number();
        // The name the patterns match (a DCC window's peer nick), or null
        // for a window of another kind.
        auto kind_name = [&](WindowRecord* rec) -> const std::string* {
            // m matches this connection's private queries by name, and @ matches custom windows by
            // name. s and g match DCC send and get windows by peer nick, and c and f match DCC
            // chat and fserve windows by peer nick.
            if (letter == 'm')
                return rec->type == kWinQuery && rec->subtype == kQueryPrivate && rec->conn == conn
                           ? &rec->name : nullptr;
            if (letter == '@')
                return rec->type == kWinCustom ? &rec->name : nullptr;
            if ((letter == 's' || letter == 'g') && rec->type == kWinTransfer &&
                rec->subtype == (letter == 's' ? kDccSend : kDccGet)) {
                const DccTransfer* tr = dcc_transfer_of(rec);
                // With i, a transfer whose state lies from kDccWaiting to kDccReceiving is
                // skipped.
                if (!tr || (idle_only && tr->state >= kDccWaiting && tr->state <= kDccReceiving))
                    return nullptr;
                return &tr->nick;
            }
            if ((letter == 'c' || letter == 'f') && rec->type == kWinQuery &&
                rec->subtype == (letter == 'c' ? kQueryDccChat : kQueryFserve)) {
                const DccChat* chat = dccchat_of(rec);
                // With i, a chat is only taken once it has ended.
                if (!chat || (idle_only && chat->state != kChatEnded))
                    return nullptr;
                return &chat->nick;
            }
            return nullptr;
        };
        auto pick = [&](const std::string* pattern) {
            int seen = 0;
            for (WindowRecord* rec = win_list; rec; rec = rec->next) {
                if (!rec->hwnd.get() || rec->closing)
                    continue;
                const std::string* name = kind_name(rec);
                // Without any names, every window of the kind matches.
                if (!name || (pattern && !wild_match(*pattern, *name, 0, 1)))
                    continue;
                ++seen;
                if (nth >= 0 && seen != nth)
                    continue;
                // A window matched by several letters or patterns is listed once.
                if (std::find(chosen.begin(), chosen.end(), rec) == chosen.end())
                    chosen.push_back(rec);
            }
        };
        if (names.empty())
            pick(nullptr);
        for (const std::string& n : names)
            pick(&n);
    }
    // Flagged first, so that a window is closed once.
    for (WindowRecord* rec : chosen)
        rec->closing = 1;
    // Handles are saved before any close. Each is looked up again with win_record_of, so a window
    // that is no longer there is skipped; its flag is cleared just before its own close.
    std::vector<QWidget*> handles;
    for (WindowRecord* rec : chosen)
        handles.push_back(rec->hwnd.get());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        if (WindowRecord* rec = win_record_of(handles[k])) {
            rec->closing = 0;
            win_op_close(handles[k]);
        }
    }
    return 1;
}

// ---- /mdi ----

int cmd_mdi(CommandCall& call)
{
    const auto& t = call.tokens;
    if (t.size() < 2 || t[1].empty() || t[1][0] != '-')
        return 1;
    const std::string& s = t[1];
    int id = 0;
    // Only one of c, t and v is used, checked in that order; a is sent in addition, after it.
    if (s.find('c') != std::string::npos)
        id = 172;
    else if (s.find('t') != std::string::npos)
        id = 170;
    else if (s.find('v') != std::string::npos)
        id = 171;
    if (id)
        win_op_frame_command(id);
    if (s.find('a') != std::string::npos)
        win_op_frame_command(173);
    return 1;
}

// ---- /setlayer ----

int cmd_setlayer(CommandCall& call)
{
    const auto& t = call.tokens;
    if (t.size() < 2 || !is_integer(t[1]))
        return script_error(nullptr, "setlayer", {}, 0);
    const int level = to_int(t[1]);
    QWidget* target = nullptr;
    if (t.size() > 2) {
        const std::string name = join(t, 2, t.size(), kMediumText);
        // The name is tried with win_hwnd_from_name, then as a command target, and an unknown name
        // does nothing. Without a name, the main frame is changed.
        target = win_hwnd_from_name(name, 0x70);
        if (!target)
            if (WindowRecord* rec = window_command_target(name, conn_of(call)))
                target = rec->hwnd.get();
        if (!target)
            return 1;
    } else {
        target = win_frame_handle();
    }
    // Levels above 254 are sent as 255; any other level, negative ones included, is sent as read.
    win_op_set_alpha(target, level > 254 ? 255 : level);
    return 1;
}

// ---------------------------------------------------------------------------

void window_commands_install()
{
    // The debug window is installed first, then each handler is registered under its family name.
    debug_window_install();
    script_register_command_family("cmd_window", cmd_window);
    script_register_command_family("cmd_clear", cmd_clear);
    script_register_command_family("cmd_renwin", cmd_renwin);
    script_register_command_family("cmd_titlebar", cmd_titlebar);
    script_register_command_family("cmd_close", cmd_close);
    script_register_command_family("cmd_mdi", cmd_mdi);
    script_register_command_family("cmd_setlayer", cmd_setlayer);
    script_register_command_family("cmd_aline", cmd_aline);
    script_register_command_family("cmd_findtext", cmd_findtext);
    script_register_command_family("cmd_log", cmd_log);
    script_register_command_family("cmd_debug", cmd_debug);
    script_register_command_family("cmd_url", cmd_url);
    script_register_command_family("cmd_color", cmd_color);
    script_register_command_family("cmd_background", cmd_background);
    script_register_command_family("cmd_font", cmd_font);
    script_register_command_family("cmd_editbox", cmd_editbox);
    script_register_command_family("cmd_dqwindow", cmd_dqwindow);
    script_register_command_family("cmd_menubar", cmd_menubar);
    script_register_command_family("cmd_showkest", cmd_showkest);
    script_register_command_family("cmd_tray", cmd_tray);
}
