// The look of the program from scripts: /color changes the palette, a
// colour item or the scheme; /background the picture behind a window, the
// windows or a bar; /font a window's font; /editbox the text,
// selection and focus of a window's input box; /dqwindow the single
// message window; /menubar the main menu bar; /showkest the main window;
// /tray the tray options and icon.
#include "platform/app_messages.h"
#include "commands/window_commands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/connection.h"
#include "bars/tray_icon.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "app/child_widgets.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "script/exec/command_conn.h"
#include "commands/output_commands.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/backgrounds.h"
#include "model/colors.h"
#include "display/fonts.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"

namespace {

// Accepts one optional leading sign followed by at least one digit, so "+12" and "-3" pass while
// "", "-" and "1a" fail; the k < size test keeps a bare sign from reaching the digit check as an
// empty string.
bool is_integer(const std::string& s)
{
    std::size_t k = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return k < s.size() && text_is_digits(std::string_view(s).substr(k));
}

// Base-10 conversion that stops at the first non-digit and gives 0 when no digits lead, so callers
// that need a real number test is_integer on the same word.
long long to_ll(const std::string& s)
{
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Nothing is printed when no output hook is set; otherwise the text goes out as an echo in the
// current colour of the given item.
void print_with(QWidget* window, int item, const std::string& text)
{
    if (output_print)
        output_print(window, colour_item_value(item), text, EchoPrintOptions{}, kOutputEcho);
}

// Only blanks are stripped, not tabs; a string of blanks alone gives an empty result, and "  ab c
// " gives "ab c".
std::string trimmed(std::string_view s)
{
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// The current scheme takes the current colours.
void rebuild_current_scheme()
{
    // Looks up the current scheme and replaces both of its texts with those of a node built fresh
    // from the live colours, then frees that node; when either lookup yields null the scheme list
    // is left as it was.
    std::string name;
    StringNode* current = color_scheme_find(color_schemes, name, 1);
    if (!current)
        return;
    StringNode* fresh = color_scheme_text(name, 1);
    if (!fresh)
        return;
    current->text = fresh->text;
    current->text2 = fresh->text2;
    strlist_free(&fresh);
}

// Pushes the new colours to every window before saving them, and runs after each change that
// succeeds.
void colours_changed()
{
    color_apply_all();
    color_save();
}

} // namespace

// ---- /color ----

int cmd_color(CommandCall& call)
{
    // A leading word is a switch only when it starts with '-', is longer than one character and is
    // not a number, so "/color -5 ..." reaches the index path and fails its range check there.
    const auto& t = call.tokens;
    const char* w = "color";
    std::size_t i = 1;
    std::string sw;
    if (i < t.size() && t[i].size() > 1 && t[i][0] == '-' && !is_integer(t[i])) {
        sw = t[i].substr(1);
        ++i;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    // -l reloads the saved colours; with no words after the switch that is the whole command,
    // otherwise parsing goes on with any other switches.
    if (has('l')) {
        color_load();
        if (i >= t.size())
            return 1;
    }
    if (has('s')) {
        // The scheme name is cut from the raw text after the switch word, so runs of blanks inside
        // it survive until the collapse below: ` "My  Scheme"` becomes "My  Scheme" and then "My
        // Scheme".
        std::string name = trimmed(std::string(call.rest()).substr(t[1].size()));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = trimmed(name.substr(1, name.size() - 2));
        if (name.size() > kMediumText)
            name.resize(kMediumText);
        // Scheme names are kept with their blanks collapsed.
        text_collapse_char(name, ' ');
        // An empty name or one with no stored scheme is error 3 and changes nothing.
        StringNode* scheme = name.empty() ? nullptr : color_scheme_find(color_schemes, name, 0);
        if (!scheme)
            return script_error(nullptr, w, {}, 3);
        color_scheme_apply(color_schemes, scheme, 1);
        colours_changed();
        return 1;
    }
    if (i >= t.size())
        return script_error(nullptr, w, {}, 0);
    // -r puts one of the 16 palette entries (0 to 15) back to its default colour and needs nothing
    // after the index.
    if (has('r')) {
        const long long index = to_ll(t[i]);
        if (!is_integer(t[i]) || index < 0 || index > 15)
            return script_error(nullptr, w, {}, 3);
        color_palette_current.rgb[index] = color_default_rgb(static_cast<int>(index));
        rebuild_current_scheme();
        colours_changed();
        return 1;
    }
    // A numeric first word sets that palette entry to the next word's value; only the low 24 bits
    // are kept (16777471 becomes 255), and the result is moved to the nearest colour the screen
    // can show.
    if (is_integer(t[i])) {
        const long long index = to_ll(t[i]);
        if (index < 0 || index > 15)
            return script_error(nullptr, w, {}, 3);
        if (i + 1 >= t.size())
            return script_error(nullptr, w, {}, 0);
        ColorRgb rgb = static_cast<ColorRgb>(to_ll(t[i + 1]) & 0xFFFFFF);
        rgb = color_nearest_on_screen(rgb);
        color_palette_current.rgb[index] = rgb;
        rebuild_current_scheme();
        colours_changed();
        return 1;
    }
    // An item name (perhaps quoted) and an index as the last word.
    std::string name;
    std::size_t index_at = 0;
    // A quoted item name runs across words until one ends with a quote, and the index is the word
    // right after it; for tokens `"foo`, `bar"`, `5` the name is "foo bar" and the index 5, and
    // any words after the index are ignored. A lone `"` leaves the name empty, so the loop reads
    // on.
    if (t[i][0] == '"') {
        std::size_t j = i;
        name = t[i].substr(1);
        while (name.empty() || name.back() != '"') {
            if (++j >= t.size())
                return script_error(nullptr, w, {}, 0);
            name += " " + t[j];
        }
        name.pop_back();
        index_at = j + 1;
        if (index_at >= t.size())
            return script_error(nullptr, w, {}, 0);
    } else {
        // Unquoted, every word but the last forms the name, so "foo bar 4" names "foo bar" with
        // index 4; a single word has no index and is error 0.
        if (i + 1 >= t.size())
            return script_error(nullptr, w, {}, 0);
        for (std::size_t j = i; j + 1 < t.size(); ++j)
            name += (j > i ? " " : "") + t[j];
        index_at = t.size() - 1;
    }
    name = trimmed(name);
    const long long index = to_ll(t[index_at]);
    if (!is_integer(t[index_at]) || index < 0 || index > 15)
        return script_error(nullptr, w, {}, 3);
    // An unknown name is error 3; a known item is pointed at a palette index, not given an RGB
    // value of its own.
    const int item = name.empty() ? -1 : color_item_by_name(name);
    if (item < 0)
        return script_error(nullptr, w, {}, 3);
    color_items[item].current = static_cast<std::int32_t>(index);
    rebuild_current_scheme();
    colours_changed();
    return 1;
}

// ---- /background ----

namespace {

// The words from i joined with blanks, a name in double quotes without them,
// trimmed and cut at the medium length.
std::string joined_name(const std::vector<std::string>& t, std::size_t from, std::size_t to)
{
    std::string name;
    for (std::size_t j = from; j < to; ++j)
        name += (j > from ? " " : "") + t[j];
    name = trimmed(name);
    // Quotes are stripped only when they stand at both ends, and the inside is trimmed again, so
    // `" a b "` gives "a b".
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = trimmed(name.substr(1, name.size() - 2));
    if (name.size() > kMediumText)
        name.resize(kMediumText);
    return name;
}

// The end (one past) of the window argument at i: a quoted name runs to the
// word that closes its quote, else the one word.
std::size_t window_argument_end(const std::vector<std::string>& t, std::size_t i)
{
    // For tokens `"my`, `win"`, `file.png` starting at 0 this returns 2; a lone `"` word cannot
    // close its own quote, and a quote never closed runs to the last word.
    if (i >= t.size() || t[i].empty() || t[i][0] != '"')
        return std::min(i + 1, t.size());
    for (std::size_t j = i; j < t.size(); ++j)
        if ((j > i || t[j].size() > 1) && t[j].back() == '"')
            return j + 1;
    return t.size();
}

}  // namespace

int cmd_background(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "background";
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    std::string sw;
    // Unlike /color, any word starting with '-' and longer than one character is taken as the
    // switch here, numbers included.
    if (i < t.size() && t[i].size() > 1 && t[i][0] == '-') {
        sw = t[i].substr(1);
        ++i;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    // The display mode: the first of these letters present.
    static constexpr char kModes[] = "cfnrtp";
    // The mode is the position in kModes of the earliest letter there that the switch holds, not
    // the first one typed: "-pc" gives 0, for 'c'.
    int mode = -1;
    for (int m = 0; kModes[m] && mode < 0; ++m)
        if (has(kModes[m]))
            mode = m;
    const bool remove = has('x');
    const bool for_kind = has('e');

    // The file from word `from` on: it must resolve and exist. 0 after an
    // error, 1 with a path, 2 when no file was given.
    std::string path;
    // The file name is every word from `from` to the end, so it must come after the window
    // argument; the resolved path is left in `path` for the code below.
    auto take_file = [&](std::size_t from) -> int {
        const std::string name = joined_name(t, from, t.size());
        if (name.empty())
            return 2;
        if (!file_resolve_file_path(name, path))
            return script_error(nullptr, w, {}, 3);
        if (!file_exists(path, 1))
            return script_error(nullptr, w, name, 1);
        return 1;
    };
    // A picture that will not load only prints an info line; the command still returns 1.
    auto cannot_load = [&](const std::string& file) {
        print_with(call.window, kItemInfoText, script_text(714, file));
    };

    // The bars.
    static const struct {
        char letter;
        const char* key;
    } kBars[] = {{'l', "toolbar"}, {'u', "toolbuttons"}, {'h', "switchbar"}, {'b', "treebar"}};
    // The first bar letter in table order wins and ends the command: with -x that bar's picture is
    // cleared, otherwise a file is required (error 0 without one).
    for (const auto& bar : kBars) {
        if (!has(bar.letter))
            continue;
        if (remove) {
            bar_bg_clear_by_key(bar.key);
            return 1;
        }
        const int got = take_file(i);
        if (got == 0)
            return 0;
        if (got == 2)
            return script_error(nullptr, w, {}, 0);
        if (!bar_bg_set_by_key(bar.key, path))
            cannot_load(path);
        return 1;
    }

    // The window: a target letter, else a named window, else the current one.
    WindowRecord* rec = nullptr;
    bool mdi = false;
    std::string key;
    // -a takes the current window's record and falls back to the connection's status window when
    // the current window has none.
    if (has('a')) {
        rec = win_record_of(call.window);
        if (!rec)
            rec = win_find_by_type(kWinStatus, conn);
        key = "status";
    } else if (has('s')) {
        rec = win_find_by_type(kWinStatus, conn);
        key = "status";
    } else if (has('g')) {
        rec = win_find_by_type(kWinFinger, nullptr);
        key = "wfinger";
    } else if (has('m')) {
        // -m only marks the area behind the windows when it exists; without it rec stays null and
        // the choice is kept under "@mdi" further down.
        mdi = win_mdi_handle() != nullptr;
        key = "@mdi";
    } else if (has('d')) {
        // -d picks the first message-query window of this connection in list order.
        for (WindowRecord* r = win_list; r && !rec; r = r->next)
            if (r->conn == conn && r->type == kWinQuery && r->subtype == kQueryMessages)
                rec = r;
        key = "wmessage";
    } else if (i < t.size()) {
        // The window argument is consumed here, so the file name starts after it; a name beginning
        // with '=' is tried as a DCC chat window through the hook before a plain lookup by name.
        const std::size_t end = window_argument_end(t, i);
        const std::string name = joined_name(t, i, end);
        i = end;
        if (name.size() > 1 && name[0] == '=') {
            QWidget* chat = output_hooks.dcc_chat_window
                                ? output_hooks.dcc_chat_window(name.substr(1), call)
                                : nullptr;
            rec = chat ? win_record_of(chat) : win_find_by_name(name, conn);
        } else if (!name.empty()) {
            rec = window_command_target(name, conn);
        }
        // With -e the key names a kind rather than the window: a name starting with '#' or '&'
        // stores under "wchannel", any other under "wquery".
        if (for_kind)
            key = !name.empty() && (name[0] == '#' || name[0] == '&') ? "wchannel" : "wquery";
        else
            key = name;
    } else {
        // With no target at all the current window is used, and a call from outside any listed
        // window is error 7.
        rec = win_record_of(call.window);
        if (!rec)
            return script_error(nullptr, w, {}, 7);
    }

    const int got = take_file(i);
    if (got == 0)
        return 0;
    const bool with_file = got == 1;

    // The area behind the windows.
    if (mdi) {
        if (remove) {
            bg_mdi_clear();
        } else if (with_file) {
            if (!bg_mdi_set_picture(path))
                cannot_load(path);
            else if (mode >= 0)
                bg_mdi_set_mode(mode);
        } else if (mode >= 0) {
            bg_mdi_set_mode(mode);
        } else {
            return script_error(nullptr, w, {}, 0);
        }
        return 1;
    }

    // A window that is not open: the choice is kept for later.
    if (!rec || !win_is_open(rec)) {
        if (remove)
            bg_store_for_later(key, {}, 0, 1);
        else if (mode >= 0)
            bg_store_for_later(key, with_file ? path : std::string(), mode, 0);
        return 1;
    }

    // Windows whose kind takes no picture are error 7.
    if (!bg_window_takes_picture(rec))
        return script_error(nullptr, w, {}, 7);
    // Message windows are left out, so -e never stores a kind setting from the single message
    // window.
    const bool kind_window =
        rec->type == kWinChannel || (rec->type == kWinQuery && rec->subtype != kQueryMessages);
    if (remove) {
        bg_clear(rec);
        if (for_kind && kind_window)
            bg_store_setting(rec, 3);
        return 1;
    }
    if (with_file) {
        // When the picture fails to load, neither the mode nor the stored setting changes.
        if (!bg_set_picture(rec, path)) {
            cannot_load(path);
            return 1;
        }
        if (mode >= 0)
            bg_set_mode(rec, mode);
        // With -e on a channel or query window the stored setting takes a different value from the
        // one kept for the window alone.
        bg_store_setting(rec, for_kind && kind_window ? 2 : 1);
        return 1;
    }
    // Without -x, a file or a mode there is nothing to do, which is error 0.
    if (mode < 0)
        return script_error(nullptr, w, {}, 0);
    bg_set_mode(rec, mode);
    if (for_kind && kind_window)
        bg_store_setting(rec, 3);
    return 1;
}

// ---- /font ----

int cmd_font(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "font";
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    std::string sw;
    if (i < t.size() && t[i].size() > 1 && t[i][0] == '-' && !is_integer(t[i])) {
        sw = t[i].substr(1);
        ++i;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    // This test comes after the switch is read, so it only fires for a bare "/font" with no words
    // at all.
    if (t.size() < 2) {
        // The font dialog of the active window, through the frame's command.
        win_op_frame_command(134);
        return 1;
    }
    // -z with no further words resets every window; with a font after it the branch near the end
    // makes that font the new default instead.
    if (has('z') && i >= t.size()) {
        // Every window back to its kind's default; the editor keeps its font.
        fonts_reset_section(nullptr);
        font_reload_all(1);
        return 1;
    }
    const int weight = has('b') ? 700 : 400;
    int encoding = 0;
    // The digits after 'f' give the encoding: "-f2" gives 2, while "-fb" or a value outside 0 to 2
    // gives 0.
    if (const std::size_t f = sw.find('f'); f != std::string::npos) {
        encoding = std::atoi(sw.c_str() + f + 1);
        if (encoding < 0 || encoding > 2)
            encoding = 0;
    }
    WindowRecord* rec = nullptr;
    std::string key_name;
    int kind = -1, subtype = 0;
    bool picked = false;
    // Finds the first listed window of the kind, and of the subtype unless sub is 0; finger, URL
    // and notify windows match on any connection, the rest only on this one. picked is set even
    // when no window matches, so kind and subtype still reach font_apply with a null record.
    auto pick_type = [&](int type, int sub) {
        picked = true;
        kind = type;
        subtype = sub;
        for (WindowRecord* r = win_list; r && !rec; r = r->next)
            if (r->type == type && (sub == 0 || r->subtype == sub) &&
                (type == kWinFinger || type == kWinUrls || type == kWinNotify || r->conn == conn))
                rec = r;
    };
    if (has('a')) {
        picked = true;
        rec = win_record_of(call.window);
        if (!rec)
            pick_type(kWinStatus, 0);
    } else if (has('s')) {
        pick_type(kWinStatus, 0);
    } else if (has('l')) {
        pick_type(kWinChanList, 0);
    } else if (has('u')) {
        pick_type(kWinUrls, 0);
    } else if (has('n')) {
        pick_type(kWinNotify, 0);
    } else if (has('k')) {
        pick_type(kWinLinks, 0);
    } else if (has('g')) {
        pick_type(kWinFinger, 0);
    } else if (has('m')) {
        pick_type(kWinQuery, kQueryMessages);
    }
    if (!picked) {
        // A first word that is not a number names the window: first as a command target, then as a
        // DCC chat name with '=' added when missing, and last as a channel that is joined or
        // merely looks like one, whose font is then kept by name alone; the word is consumed in
        // every case that does not fail.
        if (i < t.size() && !is_integer(t[i])) {
            rec = window_command_target(t[i], conn);
            if (!rec) {
                const std::string chat = t[i][0] == '=' ? t[i] : "=" + t[i];
                rec = win_find_by_name(chat, conn);
            }
            if (!rec) {
                if (!win_find_channel(t[i], conn) && !(t[i][0] == '#' || t[i][0] == '&'))
                    return script_error(nullptr, w, {}, 3);
                key_name = t[i];
                kind = kWinChannel;
            }
            ++i;
        } else {
            rec = win_record_of(call.window);
        }
    }
    // A record that is no longer in the window list is error 3.
    if (rec && !win_is_record(rec))
        return script_error(nullptr, w, {}, 3);
    // With no window the defaults are FixedSys at 12 with charset 1, and the encoding from the
    // switch is kept; with a window its own values are the starting point, and its encoding wins
    // unless 'f' was given.
    std::string face = rec ? rec->font_face : "FixedSys";
    int size = rec ? rec->font_size : 12;
    int charset = rec ? rec->font_charset : 1;
    if (rec && !(has('f')))
        encoding = rec->font_encoding;
    bool quoted = false;
    // A quoted face runs until a word ends with a quote and is cut to the short text limit; a
    // quote that never closes is error 3.
    if (i < t.size() && !t[i].empty() && t[i][0] == '"') {
        std::string q = t[i].substr(1);
        std::size_t j = i;
        while (q.empty() || q.back() != '"') {
            if (++j >= t.size())
                return script_error(nullptr, w, {}, 3);
            q += " " + t[j];
        }
        q.pop_back();
        face = q.substr(0, kShortText);
        quoted = true;
        i = j + 1;
    }
    // The size is clamped before any arithmetic; at 96 pixels per inch -9 points gives 9*96/72 =
    // 12 pixels and -10 gives 13 after integer division, while 0 becomes 12.
    if (i < t.size() && is_integer(t[i])) {
        size = static_cast<int>(std::clamp(to_ll(t[i]), -1000000LL, 1000000LL));
        // Below zero the size counts in points; below one pixel it is the
        // size a stored setting would read back.
        if (size < 0)
            size = -size * font_logpixelsy() / 72;
        if (size < 1)
            size = 12;
        ++i;
    }
    if (i < t.size()) {
        // After a quoted face, or when one number is all that is left, a numeric word is the
        // charset; further words after a quoted face are ignored.
        if (quoted || (i + 1 == t.size() && is_integer(t[i]))) {
            if (is_integer(t[i]))
                charset = static_cast<int>(to_ll(t[i]));
        } else {
            // The face is the rest, but a number as the last parameter is
            // the charset, and quotes round the face are not part of it:
            // "/font 12 "DejaVu Sans Mono" 162" gave a face named
            // '"DejaVu Sans Mono" 162' that no font has.
            std::size_t end = t.size();
            // For "Foo Bar 0" the charset becomes 0 and the face "Foo Bar"; a single number left
            // alone was handled above, so this test needs at least two words.
            if (end - i >= 2 && is_integer(t[end - 1])) {
                charset = static_cast<int>(to_ll(t[end - 1]));
                --end;
            }
            std::string rest;
            for (std::size_t j = i; j < end; ++j)
                rest += (j > i ? " " : "") + t[j];
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                rest = rest.substr(1, rest.size() - 2);
            face = rest.substr(0, kShortText);
        }
    }
    // A face left empty, as by `""`, falls back to the window's face or FixedSys.
    if (face.empty())
        face = rec ? rec->font_face : "FixedSys";
    // The charset is passed through the face before use, so the value typed may not be the one
    // applied.
    charset = font_charset_for_face(face, charset);
    // A found window's own name and kind replace the channel name and kind set earlier, so
    // font_apply keys on the window itself.
    if (rec) {
        key_name = rec->name;
        kind = rec->type;
        subtype = rec->subtype;
    }
    // With -z and a font, that font is written as the value of the reset section and every window
    // reloads from it.
    if (has('z')) {
        const std::string value = font_setting_text(face, size, weight, charset, encoding);
        fonts_reset_section(value.c_str());
        font_reload_all(1);
        return 1;
    }
    // -d and -e are passed on as flags alongside the window's name, kind and subtype, and the
    // reload afterwards uses 0 rather than the 1 of the reset paths.
    font_apply(rec, face, size, weight, charset, encoding, key_name, kind, subtype, has('d') ? 1 : 0,
               has('e') ? 1 : 0);
    font_reload_all(0);
    return 1;
}

// ---- /editbox ----

int cmd_editbox(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "editbox";
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    std::string sw;
    int start = -1, end = -1, option = -1;
    // The switches may stand in more than one token ("-b3 -e5").
    auto switch_token = [](const std::string& s) {
        return s.size() > 1 && s[0] == '-' &&
               s.find_first_not_of("saopfvbeqn0123456789", 1) == std::string::npos;
    };
    while (i < t.size() && switch_token(t[i])) {
        const std::string& s = t[i];
        for (std::size_t k = 1; k < s.size(); ++k) {
            const char c = s[k];
            // b, e and q read the digits straight after them, clamped to the int range; with no
            // digits the value is 0, so "-b3e5" gives start 3 and end 5.
            if (c == 'b' || c == 'e' || c == 'q') {
                long long v = 0;
                bool any = false;
                while (k + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[k + 1]))) {
                    v = std::min<long long>(v * 10 + (s[++k] - '0'), 0x7fffffff);
                    any = true;
                }
                const int n = any ? static_cast<int>(v) : 0;
                if (c == 'b')
                    start = n;
                else if (c == 'e')
                    end = n;
                else
                    option = n;
            } else {
                sw.push_back(c);
            }
        }
        ++i;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    WindowRecord* rec = nullptr;
    if (has('s')) {
        rec = win_find_by_type(kWinStatus, conn);
    } else if (has('a')) {
        rec = win_record_of(call.window);
    } else if (i < t.size()) {
        // "=" alone is error 3, and a "=name" with no such window is error 6; any other word is
        // consumed only when it names a window, otherwise it starts the text.
        const std::string& name = t[i];
        if (name == "=")
            return script_error(nullptr, w, {}, 3);
        if (name.size() > 1 && name[0] == '=') {
            rec = win_find_by_name(name, conn);
            if (!rec)
                return script_error(nullptr, script_text(748), {}, 6);
            ++i;
        } else if (WindowRecord* named = window_command_target(name, conn)) {
            rec = named;
            ++i;
        }
    }
    // Without a target, the current window is used, then the connection's status window.
    if (!rec)
        rec = win_record_of(call.window);
    if (!rec)
        rec = win_find_by_type(kWinStatus, conn);
    const int second = has('o') ? 1 : 0;
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    // A channel's second box: 0 off, 1 on, 2 the other way; a change makes
    // the boxes anew, before the text goes into the box asked for.
    if (hwnd && rec->type == kWinChannel && option >= 0 && option <= 2) {
        // Option 2 flips the current choice, so a channel that wants a second box gets 0. The
        // boxes are rebuilt only on a real change, and the record is checked again before its
        // widget is used.
        const int wanted = option == 2 ? (rec->editbox2_wanted ? 0 : 1) : option;
        if (wanted != (rec->editbox2_wanted ? 1 : 0)) {
            rec->editbox2_wanted = wanted;
            editbox_relayout(rec, 0);
            hwnd = win_is_record(rec) ? rec->hwnd.get() : nullptr;
        }
    }
    // A window with no input box, or without the second box asked for by -o, is error 7.
    if (!hwnd || !win_op_has_editbox(hwnd, second))
        return script_error(nullptr, w, {}, 7);

    std::string text;
    for (std::size_t j = i; j < t.size(); ++j)
        text += (j > i ? " " : "") + t[j];
    bool submit = has('n');
    // A line break cuts the text there and submits it; -p adds a trailing blank only when no break
    // was found.
    if (const std::size_t brk = text.find_first_of("\r\n"); brk != std::string::npos) {
        text.resize(brk);
        submit = true;
    } else if (has('p')) {
        text.push_back(' ');
    }
    if (text.size() > kLongText)
        text.resize(kLongText);
    // -v leaves the box's text as it is, so only the selection, focus and submit steps act.
    if (!has('v'))
        win_op_editbox_set_text(hwnd, second, text);
    const int length = static_cast<int>(win_op_editbox_text(hwnd, second).size());
    // b is 1-based and e is the end position: in "hello", -b2 -e4 selects from 1 to 4, -b0 alone
    // selects the whole text, and -e3 without -b puts the caret at the end, since from becomes 5
    // and to is raised to it.
    if (start >= 0 || end >= 0) {
        int from = start > 0 ? start - 1 : (start == 0 ? 0 : length);
        int to = end > 0 ? end : length;
        if (start < 0)
            from = length;
        if (to < from)
            to = from;
        win_op_editbox_select(hwnd, second, from, to);
    }
    if (has('f'))
        win_op_editbox_focus(hwnd, second);
    if (submit)
        win_op_editbox_submit(hwnd, second);
    return 1;
}

// ---- /dqwindow ----

int cmd_dqwindow(CommandCall& call)
{
    const auto& t = call.tokens;
    Connection* conn = conn_of(call);
    const std::string word = t.size() > 1 ? t[1] : std::string();
    // The first message window of this connection that still has a widget.
    auto message_window = [&]() -> WindowRecord* {
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->conn == conn && r->type == kWinQuery && r->subtype == kQueryMessages && r->hwnd.get())
                return r;
        return nullptr;
    };
    // open and show create the message window when needed and activate it; close and hide both
    // close it, and min minimises it.
    if (text_equal_nocase(word, "open") || text_equal_nocase(word, "show")) {
        if (QWidget* w = win_open_message_window(conn, 0))
            win_op_activate(w, 1);
        return 1;
    }
    if (text_equal_nocase(word, "close") || text_equal_nocase(word, "hide")) {
        if (WindowRecord* rec = message_window())
            win_op_close(rec->hwnd.get());
        return 1;
    }
    if (text_equal_nocase(word, "min")) {
        if (WindowRecord* rec = message_window())
            win_op_show(rec->hwnd.get(), kWinOpMinimise);
        return 1;
    }
    // Any other word, or none, changes nothing and only reports the option, and the report is
    // printed only when call.show is set.
    if (text_equal_nocase(word, "on"))
        opt_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    else if (text_equal_nocase(word, "off"))
        opt_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
    if (call.show)
        print_with(call.window, kItemInfoText, script_text(opt(OPT_SINGLE_MESSAGE_WINDOW) ? 742 : 743));
    return 1;
}

// ---- /menubar ----

int cmd_menubar(CommandCall& call)
{
    const auto& t = call.tokens;
    // A word other than on or off ends the command silently, without a report.
    if (t.size() > 1) {
        if (text_equal_nocase(t[1], "on") || text_equal_nocase(t[1], "off")) {
            const int show = text_equal_nocase(t[1], "on") ? 1 : 0;
            win_op_menubar_show(show);
            opt_set(OPT_MENUBAR_SHOWN, show);
        } else {
            return 1;
        }
    }
    // The live state is read from the frame when it exists, otherwise from the stored option.
    const int shown = win_frame_handle() ? win_op_menubar_shown() : opt(OPT_MENUBAR_SHOWN);
    if (call.show)
        print_with(call.window, kItemInfo2Text, script_text(shown ? 868 : 869));
    return 1;
}

// ---- /showkest ----

int cmd_showkest(CommandCall& call)
{
    const auto& t = call.tokens;
    // Nothing happens without a switch word; -l is refused with error 15 when the call's origin is
    // 1.
    if (t.size() < 2 || t[1].empty() || t[1][0] != '-')
        return 1;
    std::string s = t[1].substr(1);
    auto has = [&](char c) { return s.find(c) != std::string::npos; };
    if (has('l') && call.origin == 1)
        return script_error(nullptr, "showkest", {}, 15);
    QWidget* frame = win_frame_handle();
    if (!frame)
        return 1;
    if (has('o'))
        win_op_on_top(frame, 1);
    else if (has('p'))
        win_op_on_top(frame, 0);
    // -m becomes 't' or 'n' by the minimise-to-tray option; both lead to the same minimise further
    // down.
    if (has('m'))
        s.push_back(opt(OPT_MINIMISE_TO_TRAY) ? 't' : 'n');
    // With "l" the program is locked first; without the lock nothing happens.
    if (has('l') && (has('n') || has('t')) && !send_app_message(WM_APP_LOCK_PASSWORD, 0, 1))
        return 1;
    // Only the first of n, x, s, r and t in that order acts, so "-ns" just minimises.
    if (has('n')) {
        win_op_show(frame, kWinOpMinimise);
    } else if (has('x')) {
        win_op_show(frame, kWinOpMaximise);
        win_op_activate(frame, 1);
    } else if (has('s')) {
        win_op_show(frame, kWinOpShow);
        win_op_activate(frame, 1);
    } else if (has('r')) {
        win_op_show(frame, kWinOpRestore);
        win_op_activate(frame, 1);
    } else if (has('t')) {
        // Without a tray icon the window is only minimised.
        win_op_show(frame, kWinOpMinimise);
    }
    return 1;
}

// ---- /tray ----

int cmd_tray(CommandCall& call)
{
    const auto& t = call.tokens;
    const char* w = "tray";
    if (t[1].empty() || t[1][0] != '-')
        return 1;
    const std::string& s = t[1];
    struct Letter {
        char c;
        OptionId option;
    };
    static const Letter letters[] = {
        {'m', OPT_TRAY_ICON_ALWAYS},      {'s', OPT_START_IN_TRAY},
        {'t', OPT_MINIMISE_TO_TRAY},      {'a', OPT_TRAY_ANIMATE_ACTIVITY},
        {'c', OPT_TRAY_SINGLE_CLICK},
    };
    bool changed = false;
    // Each option letter may be followed by digits: 1 or more turns it on, while 0 or no digits
    // turns it off, so "-m1t" turns the first option on and the minimise-to-tray option off.
    for (std::size_t k = 1; k < s.size(); ++k) {
        for (const Letter& l : letters) {
            if (s[k] != l.c)
                continue;
            int value = 0;
            if (k + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[k + 1]))) {
                long long v = 0;
                while (k + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[k + 1])))
                    v = std::min<long long>(v * 10 + (s[++k] - '0'), 1000);
                value = v >= 1 ? 1 : 0;
            }
            if (opt(l.option) != value) {
                opt_set(l.option, value);
                changed = true;
            }
        }
    }
    // The icon index is read from the digits after the first 'i'. Words after the switch name an
    // icon file that must resolve and exist; with none the file is cleared and the index set to 0.
    if (const std::size_t at = s.find('i'); at != std::string::npos) {
        const int index = std::atoi(s.c_str() + at + 1);
        if (t.size() > 2) {
            std::string name;
            for (std::size_t j = 2; j < t.size(); ++j)
                name += (j > 2 ? " " : "") + t[j];
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            std::string path;
            if (name.size() > kMediumText || !file_resolve_file_path(name, path))
                return script_error(nullptr, w, {}, 3);
            if (!file_exists(path, 1))
                return script_error(nullptr, w, name, 1);
            main_settings.trayicon_file = path;
            opt_set(OPT_TRAY_ICON_INDEX, index);
        } else {
            main_settings.trayicon_file.clear();
            opt_set(OPT_TRAY_ICON_INDEX, 0);
        }
        changed = true;
    }
    // The tray icon is refreshed only when an option or the icon actually changed.
    if (changed)
        tray_icon_update(TRAY_REFRESH);
    return 1;
}
