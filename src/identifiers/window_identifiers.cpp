/*
 * Implements the script identifiers that report on windows, the clipboard, files, list selections,
 * the mouse and point-in-shape tests. Each id_ handler reads its arguments and property from an
 * IdentCall. It then either writes straight into call.value and returns 2, or finishes through
 * ident_result or ident_error. Window lookups walk the win_list chain of WindowRecords. For custom
 * windows, list-box text and nicks come from the wl_ and win_ helpers. $fline keeps one
 * FlineResume per record in its state_slots so that repeated searches can resume.
 * window_identifiers_register hooks every handler into the identifier families.
 */
#include "identifiers/window_identifiers.h"

#include <climits>
#include <QClipboard>
#include <QGuiApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/window_facts.h"
#include "core/record_slots.h"
#include "bars/switchbar.h"
#include "bars/treebar.h"
#include "display/pictures.h"
#include "model/window_record.h"
#include "display/window_lines.h"
#include "display/window_queries.h"
#include "extensions/picture_windows.h"
#include "core/files.h"
#include "core/number_text.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/wildcard.h"
#include "model/chat_session.h"
#include "model/colors.h"
#include "model/nick_list.h"
#include "identifiers/tokens.h"
#include "identifiers/line_identifiers.h"
#include "script/events/event_fire.h"
#include "script/exec/script_text.h"
#include "script/stores/regex.h"

namespace {

// Ceiling for the N index of $window; any larger N is clamped to it before the windows are
// counted.
constexpr int kMaxIndex = 9998;

// The name scripts see: a DCC chat or file-server chat window is "=nick".
std::string display_name(const WindowRecord* rec)
{
    // Only the part of the record name after its first blank is kept, so a name "x bob" gives
    // "=bob"; a name with no blank is prefixed whole.
    if (rec->type == kWinQuery && (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve)) {
        const std::size_t blank = rec->name.find(' ');
        return "=" + (blank == std::string::npos ? std::string(rec->name) : rec->name.substr(blank + 1));
    }
    return rec->name;
}

// $active, $lactive and $leftwin with their cid and wid forms, for one
// window (null: none).
void active_value(QWidget* hwnd, std::string_view word, std::string& out)
{
    // The suffix is tested on the last three letters regardless of case, so "activecid" and
    // "leftwinwid" both match. With no window, cid and wid give "0" and a plain name leaves out
    // untouched. cid is "0" as well when the record's connection is not live.
    WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
    const bool cid = word.size() >= 3 && text_equal_nocase(word.substr(word.size() - 3), "cid");
    const bool wid = word.size() >= 3 && text_equal_nocase(word.substr(word.size() - 3), "wid");
    if (cid)
        out = std::to_string(rec && conn_is_live(rec->conn) ? rec->conn->id : 0);
    else if (wid)
        out = std::to_string(rec ? rec->number : 0);
    else if (rec)
        out = display_name(rec);
}

int id_active(IdentCall& call)
{
    // Only the active window counts, and only when it is shown; the answer goes straight into
    // call.value.
    active_value(win_active_if_shown(), call.name, *call.value);
    return 2;
}

int id_lactive(IdentCall& call)
{
    const std::string_view w = call.name;
    // Any word containing "leftwin", with or without a cid/wid suffix, reads the caller's own
    // window; every other word reads the last active child window.
    QWidget* hwnd = text_find_nocase(w, "leftwin") != std::string_view::npos ? call.window() : win_last_active_child();
    active_value(hwnd, w, *call.value);
    return 2;
}

// Whether $window( considers the record: the windows of the current
// connection, and of any connection the finger, URL, notify and custom
// windows.
bool considered(const WindowRecord* rec, Connection* conn)
{
    // A record without a widget is never considered, whatever its type or connection.
    if (!rec->hwnd)
        return false;
    if (rec->type == kWinFinger || rec->type == kWinUrls || rec->type == kWinNotify || rec->type == kWinCustom)
        return true;
    return rec->conn == conn;
}

// Transfer windows of subtype 2 read "get" and all other transfers "send". A custom window with a
// picture reads "picture" before its subtype is checked; subtype 1 reads "listbox".
const char* type_word(const WindowRecord* rec)
{
    switch (rec->type) {
    case kWinStatus: return "status";
    case kWinChannel: return "channel";
    case kWinQuery:
        switch (rec->subtype) {
        case kQueryMessages: return "message";
        case kQueryDccChat: return "chat";
        case kQueryFserve: return "fserve";
        default: return "query";
        }
    case kWinTransfer: return rec->subtype == 2 ? "get" : "send";
    case kWinChanList: return "chanlist";
    case kWinFinger: return "finger";
    case kWinUrls: return "urls";
    case kWinNotify: return "notify";
    case kWinLinks: return "links";
    case kWinCustom:
        if (rec->picture)
            return "picture";
        return rec->subtype == 1 ? "listbox" : "custom";
    default: return "unknown";
    }
}

const char* state_word(const WindowFacts& f, WindowRecord* rec)
{
    // Each bar counts only while its option shows that bar; a window hidden from view but still on
    // a shown bar is reported by its minimised or maximised flags instead.
    const bool on_bar = opt(OPT_SWITCHBAR_SHOWN) && switchbar_button_shown(rec);
    const bool on_tree = opt(OPT_TREEBAR_SHOWN) && treebar_has_window(rec);
    if (!f.visible && !on_bar && !on_tree)
        return "hidden";
    // Minimised is tested before maximised, so a window with both flags reads "minimized".
    if (f.minimised)
        return "minimized";
    if (f.maximised)
        return "maximized";
    return "normal";
}

void record_property(WindowRecord* rec, std::string_view prop, std::string& out)
{
    // The window's geometry and flags are read once up front, even for properties that only use
    // the record. An unknown property leaves out as the caller passed it.
    WindowFacts f;
    win_facts(rec->hwnd, f);
    auto is = [&](const char* p) { return text_equal_nocase(prop, p); };
    if (prop.empty()) {
        out = display_name(rec);
    } else if (is("x")) {
        // x, y, w and h read the place rectangle's left, top, right and bottom fields as they
        // stand; the d-forms read the screen rectangle the same way.
        out = std::to_string(f.place.left);
    } else if (is("y")) {
        out = std::to_string(f.place.top);
    } else if (is("w")) {
        out = std::to_string(f.place.right);
    } else if (is("h")) {
        out = std::to_string(f.place.bottom);
    } else if (is("dx")) {
        out = std::to_string(f.screen.left);
    } else if (is("dy")) {
        out = std::to_string(f.screen.top);
    } else if (is("dw")) {
        out = std::to_string(f.screen.right);
    } else if (is("dh")) {
        out = std::to_string(f.screen.bottom);
    } else if (is("bw") || is("bh")) {
        int w = 0, h = 0;
        // When picture_buffer_size fails, out is left unchanged, so a window without a picture
        // buffer gives nothing for bw and bh.
        if (picture_buffer_size(rec, &w, &h))
            out = std::to_string(is("bw") ? w : h);
    } else if (is("state")) {
        out = state_word(f, rec);
    } else if (is("type")) {
        out = type_word(rec);
    } else if (is("mdi")) {
        out = ident_truth(f.mdi_child);
    } else if (is("icon")) {
        const bool bar = opt(OPT_SWITCHBAR_SHOWN) != 0;
        // With the switchbar shown, "icon" follows the switchbar button; without it, the window
        // must be both minimised and visible.
        out = (bar ? switchbar_button_shown(rec) != 0 : (f.minimised && f.visible)) ? "on" : "off";
    } else if (is("sbstate")) {
        out = switchbar_button_shown(rec) ? "1" : "0";
    } else if (is("tbstate")) {
        out = treebar_has_window(rec) ? "1" : "0";
    } else if (is("sbtext")) {
        const char* label = switchbar_button_label(rec);
        out = label ? label : "";
    } else if (is("tbtext")) {
        out = treebar_item_text(rec);
    } else if (is("sbcolor") || is("sbcolour")) {
        out = rec->activity == kActivityMessage     ? "message"
              : rec->activity == kActivityHighlight ? "highlight"
              : rec->activity == kActivityText      ? "event"
                                                    : "";
    } else if (is("font")) {
        out = rec->font_face;
    } else if (is("fontsize")) {
        out = std::to_string(rec->font_size);
    } else if (is("fontcs")) {
        out = std::to_string(rec->font_charset);
    } else if (is("fontbold")) {
        out = ident_truth(rec->font_weight == 700);
    } else if (is("utf")) {
        out = std::to_string(rec->font_encoding);
    } else if (prop.size() >= 5 && text_equal_nocase(prop.substr(0, 5), "title")) {
        const std::size_t blank = f.title.find(' ');
        if (blank != std::string::npos)
            out = f.title.substr(blank + 1);
    } else if (is("logfile")) {
        if (rec->logging)
            out = rec->log_path;
    } else if (is("stamp")) {
        // A timestamp setting of 1 is always on; a setting of 2 is on only while the
        // timestamp-events option is set.
        out = ident_truth(rec->timestamp == 1 || (rec->timestamp == 2 && opt(OPT_TIMESTAMP_EVENTS)));
    } else if (is("ontop")) {
        out = ident_truth(f.on_top);
    } else if (is("anysc")) {
        out = ident_truth(rec->shared == 1);
    } else if (is("hwnd")) {
        // Only the low 31 bits of the widget pointer are printed, so the number stays non-negative
        // within an unsigned 32-bit value.
        out = std::to_string(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rec->hwnd.get()) & 0x7fffffffu));
    } else if (is("wid")) {
        out = std::to_string(rec->number);
    } else if (is("cid")) {
        out = std::to_string(conn_is_live(rec->conn) ? rec->conn->id : 0);
    }
}

// The desktop, the main window and the MDI client.
void special_property(QWidget* hwnd, int kind, std::string_view prop, std::string& out)
{
    WindowFacts f;
    win_facts(hwnd, f);
    auto is = [&](const char* p) { return text_equal_nocase(prop, p); };
    // Unlike record windows, x, y, w and h here all come from the screen rectangle, while dx and
    // dy are always "0".
    if (is("x"))
        out = std::to_string(f.screen.left);
    else if (is("y"))
        out = std::to_string(f.screen.top);
    else if (is("w") || is("dw"))
        out = std::to_string(f.screen.right);
    else if (is("h") || is("dh"))
        out = std::to_string(f.screen.bottom);
    else if (is("dx") || is("dy"))
        out = "0";
    else if (is("state"))
        out = (kind == 2 && !f.visible && f.minimised) ? "tray"
              : (f.minimised || !f.visible)           ? "minimized"
              : f.maximised                           ? "maximized"
                                                      : "normal";
    else if (is("icon"))
        out = f.minimised && f.visible ? "on" : "off";
    else if (is("type"))
        out = kind == 2 ? "kest" : kind == 3 ? "mdi" : "desktop";
    else if (is("hwnd"))
        out = std::to_string(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hwnd) & 0x7fffffffu));
    else if (is("wid") || is("cid"))
        out = "0";
}

// 1 desktop, 2 main window, 3 MDI client; 0 for any other name.
int special_kind(const std::string& name)
{
    // The numeric forms must match exactly, while the @-names are compared regardless of case.
    if (name == "-1" || text_equal_nocase(name, "@desktop"))
        return 1;
    if (name == "-2" || name == "@" || text_equal_nocase(name, "@kest"))
        return 2;
    if (name == "-3" || text_equal_nocase(name, "@mdi"))
        return 3;
    return 0;
}

int id_window(IdentCall& call)
{
    // An empty first argument gives an empty answer. Special names are handled next, then one of
    // four lookups: by number after the first character, the N-th wildcard match, the N-th custom
    // window, or an exact name. The found record's property fills out.
    std::string out;
    const std::string& a = ident_arg(call, 0);
    const std::string_view prop = ident_property(call);
    Connection* conn = call.conn();
    if (a.empty())
        return ident_result(call, out);
    if (const int kind = special_kind(a)) {
        QWidget* hwnd = kind == 1 ? win_desktop_handle() : kind == 2 ? win_frame_handle() : win_mdi_client_area();
        // The desktop, main window and MDI client give nothing unless a property is asked for.
        if (hwnd && !prop.empty())
            special_property(hwnd, kind, prop, out);
        return ident_result(call, out);
    }
    WindowRecord* found = nullptr;
    if (win_special_name_kind(a) == 16) {
        // For names of this kind, the text after the first character is read as a record id.
        found = win_record_by_id(std::atoi(a.c_str() + 1));
    } else if (ident_arg_count(call) == 2) {
        // With two arguments, the second is N. For example, $window(#*,0) over three matching
        // channels of the connection counts all three and answers "3". When N is below 1, no
        // record is chosen, so the property is ignored.
        long n = std::strtol(ident_arg(call, 1).c_str(), nullptr, 10);
        if (n > kMaxIndex)
            n = kMaxIndex;
        long seen = 0;
        for (WindowRecord* rec = win_list; rec; rec = rec->next) {
            if (!considered(rec, conn) || !wild_match(a, display_name(rec), 0, 1))
                continue;
            if (++seen == n && n >= 1) {
                found = rec;
                break;
            }
        }
        if (n <= 0)
            out = std::to_string(seen);
    } else if (arg_is_integer(a)) {
        long n = std::strtol(a.c_str(), nullptr, 10);
        if (n > kMaxIndex)
            n = kMaxIndex;
        long seen = 0;
        for (WindowRecord* rec = win_list; rec; rec = rec->next) {
            if (rec->type != kWinCustom || !rec->hwnd)
                continue;
            if (++seen == n && n >= 1) {
                found = rec;
                break;
            }
        }
        if (n <= 0)
            out = std::to_string(seen);
    } else {
        // Without a wildcard or index, the first considered window whose display name equals the
        // argument, ignoring case, is taken.
        for (WindowRecord* rec = win_list; rec; rec = rec->next)
            if (considered(rec, conn) && text_equal_nocase(display_name(rec), a)) {
                found = rec;
                break;
            }
    }
    if (found)
        record_property(found, prop, out);
    return ident_result(call, out);
}


// ---- Shapes ----

double real_of(const std::string& t)
{
    return number_read(t);
}

int id_shape(IdentCall& call)
{
    // All arguments are read as reals before the name is checked. A wrong argument count leaves
    // answer at -1, which becomes error 6.
    const std::string_view w = call.name;
    const int n = ident_arg_count(call);
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(real_of(ident_arg(call, i)));
    int answer = -1;
    if (text_equal_nocase(w, "inrect(")) {
        if (n == 6)
            answer = shape_in_rect(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (text_equal_nocase(w, "inellipse(")) {
        if (n == 6)
            answer = shape_in_ellipse(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (text_equal_nocase(w, "inroundrect(")) {
        if (n == 8)
            answer = shape_in_round_rect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    } else if (text_equal_nocase(w, "inpoly(")) {
        // The arguments are the point x, y, then vertex pairs; with just two arguments the polygon
        // is empty and the answer is false.
        if (n >= 2 && n % 2 == 0)
            answer = shape_in_polygon(v[0], v[1], std::vector<double>(v.begin() + 2, v.end()));
    } else if (text_equal_nocase(w, "onpoly(")) {
        if (n >= 6) {
            // The first two arguments are the two vertex counts. For example, two triangles give p
            // = 3, q = 3 and need 2 + 12 = 14 arguments, the first six coordinates going to the
            // first polygon.
            const long p = static_cast<long>(v[0]), q = static_cast<long>(v[1]);
            if (p >= 1 && q >= 1 && 2 * (p + q) == n - 2)
                answer = shapes_overlap(std::vector<double>(v.begin() + 2, v.begin() + 2 + 2 * p),
                                        std::vector<double>(v.begin() + 2 + 2 * p, v.end()));
        }
    }
    if (answer < 0)
        return ident_error(call.token, call.work, 6);
    std::string out = ident_truth(answer != 0);
    return ident_result(call, out);
}

int id_style(IdentCall& call)
{
    std::string out;
    // The answer is the literal text "$style(N)" with N the first argument as an integer (0 if not
    // numeric). It is empty only when exactly two arguments are given and the second is empty.
    if (!(ident_arg_count(call) == 2 && ident_arg(call, 1).empty()))
        out = "$style(" + std::to_string(std::atoi(ident_arg(call, 0).c_str())) + ")";
    return ident_result(call, out);
}

int id_color(IdentCall& call)
{
    std::string out;
    std::string a = ident_arg(call, 0);
    // An integer argument is a palette index and answers its RGB value. Any other argument names a
    // color item whose current index is answered.
    if (arg_is_integer(a)) {
        out = std::to_string(static_cast<long>(color_rgb(static_cast<std::uint32_t>(std::strtol(a.c_str(), nullptr, 10)))));
    } else {
        while (!a.empty() && a.front() == ' ')
            a.erase(0, 1);
        while (!a.empty() && a.back() == ' ')
            a.pop_back();
        // An empty, unknown or out-of-range name falls back to item 0, so the answer is never
        // empty.
        int item = a.empty() ? -1 : color_item_by_name(a);
        if (item < 0 || item >= kColorItemCount)
            item = 0;
        const int index = color_items[item].current;
        char buf[16];
        // The "dd" property pads to two digits, so index 3 reads "03".
        std::snprintf(buf, sizeof buf, text_equal_nocase(ident_property(call), "dd") ? "%02d" : "%d", index);
        out = buf;
    }
    return ident_result(call, out);
}

// The clipboard's lines: split at line feeds, a carriage return on either
// side of the feed dropped.
std::vector<std::string> clipboard_lines(std::string& whole)
{
    std::vector<std::string> lines;
    // Without an application instance the clipboard is not touched and reads as empty; whole keeps
    // the full text for the .len count.
    QClipboard* cb = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    whole = cb ? cb->text().toStdString() : std::string();
    std::size_t i = 0;
    while (i < whole.size()) {
        std::size_t end = whole.find('\n', i);
        if (end == std::string::npos)
            end = whole.size();
        std::string line = whole.substr(i, end - i);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Each line is cut to kLongText. A final line feed adds no empty line, because the loop
        // ends once i reaches the end, while inner empty lines are kept: "a\n\nb" gives "a", "",
        // "b".
        lines.push_back(line.substr(0, kLongText));
        i = end + 1;
        if (i < whole.size() && whole[i] == '\r')
            ++i;
    }
    return lines;
}

int id_cb(IdentCall& call)
{
    std::string whole;
    // The bare word, without parentheses, answers the clipboard's first line straight into
    // call.value.
    if (call.name.find('(') == std::string_view::npos) {
        const std::vector<std::string> lines = clipboard_lines(whole);
        if (!lines.empty())
            *call.value = lines[0];
        return 2;
    }
    // A non-negative result from the argument-count check is returned as it is, before the
    // clipboard is read.
    const int r = ident_args_range(call, 1, 2, true);
    if (r >= 0)
        return r;
    std::string out;
    const std::vector<std::string> lines = clipboard_lines(whole);
    const long n = std::strtol(ident_arg(call, 0).c_str(), nullptr, 10);
    const bool len = text_equal_nocase(ident_property(call), "len");
    // N of 0 answers the line count, or with .len the byte length of the whole clipboard text,
    // carriage returns included. An N past the last line gives nothing.
    if (n == 0)
        out = std::to_string(len ? whole.size() : lines.size());
    else if (n > 0 && static_cast<std::size_t>(n) <= lines.size())
        out = len ? std::to_string(lines[static_cast<std::size_t>(n - 1)].size()) : lines[static_cast<std::size_t>(n - 1)];
    return ident_result(call, out);
}

int id_lines(IdentCall& call)
{
    std::string name = ident_arg(call, 0);
    text_strip_quotes(name);
    std::string path, out;
    // A name that does not resolve to a file path is error 6. A device, or a file that fails to
    // open, gives an empty answer rather than an error.
    if (!file_resolve_file_path(name, path))
        return ident_error(call.token, call.work, 6);
    if (!file_is_device(path)) {
        // Counted block by block: a file of one endless line takes no more
        // memory than any other. A last line without its line feed counts.
        const int fd = file_open_plain(path, O_RDONLY);
        if (fd >= 0) {
            long count = 0;
            char last = '\n';
            char block[65536];
            for (;;) {
                const ssize_t got = ::read(fd, block, sizeof block);
                // A read interrupted by a signal is retried; any other error or the end of file
                // ends the count.
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                count += static_cast<long>(std::count(block, block + got, '\n'));
                last = block[got - 1];
            }
            ::close(fd);
            // last starts as a line feed, so an empty file counts 0. "a\nb" counts one feed plus
            // the unterminated "b", giving 2, while "a\n" counts 1.
            if (last != '\n')
                ++count;
            out = std::to_string(count);
        }
    }
    return ident_result(call, out);
}

WindowRecord* window_named(const std::string& name, Connection* conn)
{
    // Same numbered-name rule as $window; any other name is looked up among the windows of conn.
    if (win_special_name_kind(name) == 16)
        return win_record_by_id(std::atoi(name.c_str() + 1));
    return win_find_by_name(name, conn);
}

} // namespace

WindowRecord* window_or_chat_named(const std::string& name, Connection* conn)
{
    // A name "=nick" looks for a chat window, preferring the window of the event now firing, if
    // there is one. A lone "=" falls through to the plain name lookup.
    if (name.size() > 1 && name[0] == '=') {
        const EventFireContext* ctx = event_current_context();
        return win_find_chat(std::string_view(name).substr(1), ctx ? win_record_of(ctx->window) : nullptr);
    }
    return window_named(name, conn);
}

namespace {

// Where the last $fline over a list box found its match: the search, the
// match's number and row, and the list as it was then. A script asking for
// the next match of the same search in the unchanged list goes on from
// there, so a loop over every match of a long list does not match every
// row again at each step.
struct FlineResume {
    std::string mask;
    long flags = 0;
    const void* list = nullptr;
    // The list-box address and its change count at the time of the match; if either differs now,
    // the saved position is discarded.
    std::uint64_t changes = 0;
    long match = 0;   // its number among the matches
    int row = 0;      // its row, from 1
};
// One FlineResume per window record, kept in that record's state slots.
RecordSlot<FlineResume> fline_resume_slot;

// $fline(window, mask [, N] [, flags]): flag 1 searches the list box (a
// list-box window's always), flag 2 reads the mask as a regular expression.
int id_fline(IdentCall& call)
{
    // An unknown window or an empty mask answers empty. Otherwise every line of either the list
    // box or the text buffer is run through found until the N-th match.
    std::string out;
    WindowRecord* rec = window_named(ident_arg(call, 0), call.conn());
    const std::string& mask_text = ident_arg(call, 1);
    if (!rec || mask_text.empty())
        return ident_result(call, out);
    // N defaults to 1 and flags to 0 when their arguments are absent.
    const long n = ident_arg_count(call) >= 3 ? std::strtol(ident_arg(call, 2).c_str(), nullptr, 10) : 1;
    const long flags = ident_arg_count(call) >= 4 ? std::strtol(ident_arg(call, 3).c_str(), nullptr, 10) : 0;
    const bool regex = (flags & 2) != 0;
    // If the mask itself holds control codes, lines are matched with their codes; otherwise codes
    // are stripped from each line first.
    const bool keep_codes = text_has_codes(mask_text, 0) != 0;
    // Lower-cased letter by letter, Turkish ones too, as $lower does.
    const std::string mask = regex ? mask_text : text_letters_case(mask_text, false);
    long line_no = 0, seen = 0;
    // True when the line is the N-th match: its number or text is the answer.
    auto found = [&](const std::string& text) {
        ++line_no;
        std::string test = text;
        if (!keep_codes)
            text_strip_codes(test, 31);
        const bool hit = regex ? regex_match_text(test, mask) > 0
                               : wild_match(mask, text_letters_case(test, false), 0, 1);
        // line_no advances on every line, hit or not, so the answer is the line's position among
        // all lines. An N below 1 never stops the scan, which then leaves seen as the match count.
        // The .text answer is the line as stored, codes included.
        if (!hit || ++seen != n || n < 1)
            return false;
        out = text_equal_nocase(ident_property(call), "text") ? text : std::to_string(line_no);
        return true;
    };
    // The Channels List holds its lines in its list box, one row a line.
    const bool list = (rec->type == kWinCustom && rec->subtype == 1) || rec->type == kWinChanList ||
                      ((flags & 1) && (rec->type == kWinChannel || (rec->type == kWinCustom && rec->subtype == 2)));
    // Flag 1 on a window with no list box to search gives an empty answer.
    if (flags & 1 && !list)
        return ident_result(call, out);
    if (list) {
        const int count = wl_list_count(rec);
        const void* box = rec->listbox.get();
        const std::uint64_t changes = wl_list_changes(rec);
        int from = 1;
        // A resume needs a larger N than the saved match, the same box, change count and flags,
        // and the same raw mask. For example, after match 3 on row 40, asking for match 4 starts
        // at row 41 with line_no 40 and seen 3.
        if (const FlineResume* r = rec->state_slots.find(fline_resume_slot);
            r && n > r->match && r->list == box && r->changes == changes && r->flags == flags &&
            r->mask == mask_text) {
            from = r->row + 1;
            line_no = r->row;
            seen = r->match;
        }
        for (int k = from; k <= count; ++k)
            if (found(rec->type == kWinChannel ? wl_nick_at(rec, k) : wl_list_text(rec, k))) {
                rec->state_slots.get(fline_resume_slot) = FlineResume{mask_text, flags, box, changes, n, k};
                return ident_result(call, out);
            }
    } else {
        // Consecutive buffer nodes sharing a nonzero serial form one logical line, except in the
        // links window, where every node stands alone.
        const bool per_node = rec->type == kWinLinks;
        const StringNode* node = rec->lines;
        while (node) {
            std::string text = node->text;
            const int serial = node->serial;
            node = node->next;
            while (!per_node && node && node->serial == serial && serial != 0) {
                std::string part = node->text;
                std::size_t drop = 0;
                // Each continuation drops at most its indent in leading blanks. For example,
                // "hello" followed by "   world" with indent 2 joins as "hello world".
                while (drop < part.size() && drop < static_cast<std::size_t>(node->indent) && part[drop] == ' ')
                    ++drop;
                text += part.substr(drop);
                node = node->next;
            }
            if (found(text))
                return ident_result(call, out);
        }
    }
    // Without the N-th match, a positive N answers empty and N of 0 or less answers the match
    // count.
    if (n <= 0)
        out = std::to_string(seen);
    return ident_result(call, out);
}

int id_editbox(IdentCall& call)
{
    std::string out, text;
    WindowRecord* rec = window_or_chat_named(ident_arg(call, 0), call.conn());
    // A second argument picks which edit box of the window is read; without one, box 0 is used.
    const int box = ident_arg_count(call) == 2 ? std::atoi(ident_arg(call, 1).c_str()) : 0;
    int start = 0, end = 0;
    if (rec && win_editbox_facts(rec, box, text, start, end)) {
        const std::string_view prop = ident_property(call);
        // Only selstart, selend or no property give an answer; the text is cut to kLongText.
        if (text_equal_nocase(prop, "selstart"))
            out = std::to_string(start);
        else if (text_equal_nocase(prop, "selend"))
            out = std::to_string(end);
        else if (prop.empty())
            out = text.substr(0, kLongText);
    }
    return ident_result(call, out);
}

// A channel's nick as its list shows it loses its prefix characters.
void strip_nick_prefixes(WindowRecord* rec, const std::string& prefixes, std::string& text)
{
    // Every leading character found among the prefixes is removed, so with prefixes "@+" the entry
    // "@+bob" becomes "bob"; windows other than channels are left untouched.
    if (rec->type != kWinChannel || prefixes.empty())
        return;
    std::size_t k = 0;
    while (k < text.size() && prefixes.find(text[k]) != std::string::npos)
        ++k;
    text.erase(0, k);
}

std::string nick_prefixes_of(const WindowRecord* rec)
{
    // A channel whose connection is not live yields no prefixes, so its nicks keep any leading
    // symbols.
    return rec->type == kWinChannel && conn_is_live(rec->conn) ? nicklist_prefix_chars(rec->conn) : std::string();
}

// The selected rows of a window's list box, a channel's nicks without their
// prefix characters.
bool selected_items(WindowRecord* rec, std::vector<std::string>& items, std::vector<int>& rows)
{
    // Only the item texts are stripped of prefixes; rows are passed back as win_listbox_facts
    // filled them.
    items.clear();
    if (!rec || !win_listbox_facts(rec, &items, rows))
        return false;
    const std::string prefixes = nick_prefixes_of(rec);
    for (std::string& t : items)
        strip_nick_prefixes(rec, prefixes, t);
    return true;
}

// $sline and $snick with N: the number of selected items for N of 0 or
// less, else the N-th (its text, or with .ln its line); empty without a
// list box or past the last.
std::string nth_selected(WindowRecord* rec, long n, bool line_number)
{
    int row = -1;
    std::string text;
    // N is handed on only when it lies in 1..INT_MAX, otherwise 0. A negative count means the
    // window has no list box, and the answer is empty.
    const int count = rec ? win_listbox_selection(rec, n >= 1 && n <= INT_MAX ? static_cast<int>(n) : 0, &row, &text) : -1;
    if (count < 0)
        return {};
    if (n <= 0)
        return std::to_string(count);
    if (row < 0)
        return {};
    if (line_number)
        return std::to_string(row + 1);
    strip_nick_prefixes(rec, nick_prefixes_of(rec), text);
    return text;
}

// The selected nicks joined with ",", or error 9 past the long text size.
int joined_nicks(WindowRecord* rec, std::string& out)
{
    out.clear();
    std::vector<std::string> items;
    std::vector<int> rows;
    // A window that is not a channel, or has no list facts, answers empty with no error.
    if (!rec || rec->type != kWinChannel || !selected_items(rec, items, rows))
        return 0;
    for (const std::string& nick : items) {
        if (nick.empty())
            continue;
        // The limit counts the comma still to be added; on overflow the partial list is discarded.
        if (out.size() + nick.size() + 1 > kLongText) {
            out.clear();
            return kTokErrTooLong;
        }
        if (!out.empty())
            out += ',';
        out += nick;
    }
    return 0;
}

int id_snicks(IdentCall& call)
{
    // The caller's own window is used, and the joined list goes straight into call.value.
    WindowRecord* rec = call.window() ? win_record_of(call.window()) : nullptr;
    std::string out;
    if (joined_nicks(rec, out))
        return ident_error(call.token, call.work, kTokErrTooLong);
    *call.value = out;
    return 2;
}

int id_snick(IdentCall& call)
{
    std::string out;
    // The first argument names a channel of the call's connection. One argument answers the joined
    // selection; a second argument N answers the N-th selected nick or the count.
    WindowRecord* rec = win_find_channel(ident_arg(call, 0), call.conn());
    if (ident_arg_count(call) == 1) {
        if (joined_nicks(rec, out))
            return ident_error(call.token, call.work, kTokErrTooLong);
        return ident_result(call, out);
    }
    if (rec)
        out = nth_selected(rec, std::strtol(ident_arg(call, 1).c_str(), nullptr, 10), false);
    return ident_result(call, out);
}

int id_sline(IdentCall& call)
{
    std::string out;
    WindowRecord* rec = window_named(ident_arg(call, 0), call.conn());
    // An empty second argument answers empty. The .ln property answers the selected item's line
    // number instead of its text.
    if (rec && !ident_arg(call, 1).empty())
        out = nth_selected(rec, std::strtol(ident_arg(call, 1).c_str(), nullptr, 10),
                           text_equal_nocase(ident_property(call), "ln"));
    return ident_result(call, out);
}

int id_pic(IdentCall& call)
{
    std::string name = ident_arg(call, 0);
    text_strip_quotes(name);
    std::string path, out;
    // An empty or unresolvable name is error 6, while a device path answers "0".
    if (name.empty() || !file_resolve_file_path(name, path))
        return ident_error(call.token, call.work, 6);
    if (file_is_device(path)) {
        out = "0";
        return ident_result(call, out);
    }
    int width = 0, height = 0;
    const int known = img_read_size(path, width, height);
    const std::string_view prop = ident_property(call);
    // width and height come from img_read_size whether or not it recognised the image. Any other
    // property gives the file size, and only for a recognised image whose size could be read;
    // otherwise "0".
    if (text_equal_nocase(prop, "width"))
        out = std::to_string(width);
    else if (text_equal_nocase(prop, "height"))
        out = std::to_string(height);
    else
    {
        std::uint64_t bytes = 0;
        out = known && file_size64(path, bytes) ? std::to_string(bytes) : "0";
    }
    return ident_result(call, out);
}

// "mouse." and its property, which is part of the word.
int id_mouse(IdentCall& call)
{
    // The property is whatever follows the first dot of the token text, so "mouse.x" reads x. A
    // word with no dot, or an unknown property, leaves call.value as it is.
    std::string_view word = call.token->text;
    const std::size_t dot = word.find('.');
    const std::string_view prop = dot == std::string_view::npos ? std::string_view() : word.substr(dot + 1);
    MouseFacts m;
    win_mouse_facts(m);
    std::string& out = *call.value;
    auto is = [&](const char* p) { return text_equal_nocase(prop, p); };
    if (is("x"))
        out = std::to_string(m.x);
    else if (is("y"))
        out = std::to_string(m.y);
    else if (is("win"))
        out = m.rec ? display_name(m.rec) : m.dialog;
    else if (is("lb"))
        out = ident_truth(m.over_list);
    else if (is("mx"))
        out = std::to_string(m.mx);
    else if (is("my"))
        out = std::to_string(m.my);
    else if (is("dx"))
        out = std::to_string(m.dx);
    else if (is("dy"))
        out = std::to_string(m.dy);
    else if (is("key"))
        out = std::to_string(m.keys);
    return 2;
}

int id_fullscreen(IdentCall& call)
{
    WindowFacts f;
    *call.value = ident_truth(win_facts(win_frame_handle(), f) && f.full_screen);
    return 2;
}

} // namespace

// ---------------------------------------------------------------------------
// Shape tests.

int shape_in_rect(double x, double y, double left, double top, double width, double height)
{
    // Coordinates are truncated toward zero; left and top are inclusive, right and bottom
    // exclusive. For left 10 and width 5, x from 10 to 14.9 is inside and 15 is not.
    const double px = std::trunc(x), py = std::trunc(y);
    return left <= px && px < left + width && top <= py && py < top + height;
}

int shape_in_ellipse(double x, double y, double left, double top, double width, double height)
{
    const double px = std::trunc(x), py = std::trunc(y);
    if (width == 0)
        return 0;
    // r is the horizontal offset scaled so the ellipse edge is ±1. A point is inside when its
    // vertical offset is within half the height times sqrt(1 − r²). For left 0, top 0, width 10,
    // height 6 and point (9,3): r = 0.8, limit = 1.8 and dy = 0, so the point is inside.
    const double dx = px - (left + width / 2), dy = py - (top + height / 2);
    const double r = 2 * dx / width;
    if (std::fabs(r) > 1)
        return 0;
    const double limit = (height / 2) * std::sqrt(1 - r * r);
    // A zero or negative limit, at the far left or right edge or with a height of 0 or less,
    // counts as outside.
    if (!(limit > 0))
        return 0;
    return std::fabs(dy) <= limit;
}

int shape_in_round_rect(double x, double y, double left, double top, double width, double height,
                        double corner_w, double corner_h)
{
    // Points outside the bounding rectangle are rejected first; points away from all four corners
    // are inside.
    if (!shape_in_rect(x, y, left, top, width, height))
        return 0;
    const double px = std::trunc(x), py = std::trunc(y);
    // Corner sizes larger than the rectangle are capped to its width and height.
    const double cw = std::min(corner_w, width), ch = std::min(corner_h, height);
    // Each corner: a box of half the corner size, tested against the corner
    // ellipse (the corner size) that rounds it.
    const bool near_left = px < left + cw / 2, near_right = px >= left + width - cw / 2;
    const bool near_top = py < top + ch / 2, near_bottom = py >= top + height - ch / 2;
    if ((near_left || near_right) && (near_top || near_bottom)) {
        // The corner ellipse sits flush with the corner the point is near, its box of full corner
        // size starting at that edge.
        const double ex = near_left ? left : left + width - cw;
        const double ey = near_top ? top : top + height - ch;
        return shape_in_ellipse(x, y, ex, ey, cw, ch);
    }
    return 1;
}

int shape_in_polygon(double x, double y, const std::vector<double>& points)
{
    // Even-odd ray test: every edge that straddles the point's row, with its crossing right of the
    // point, flips inside. A trailing odd coordinate is ignored, and an empty list is never
    // inside.
    const double px = std::trunc(x), py = std::trunc(y);
    const std::size_t n = points.size() / 2;
    bool inside = false;
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const double xi = points[2 * i], yi = points[2 * i + 1], xj = points[2 * j], yj = points[2 * j + 1];
        // The straddle test guarantees yi ≠ yj, so the division is defined.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

namespace {

using Poly = std::vector<std::pair<double, double>>;

Poly polygon_of(const std::vector<double>& coords, bool close_second)
{
    // Coordinates are truncated to whole numbers and a trailing odd value is dropped. A polygon of
    // one or two points is padded by repeating its last point up to three.
    Poly p;
    for (std::size_t i = 0; i + 1 < coords.size(); i += 2)
        p.emplace_back(std::trunc(coords[i]), std::trunc(coords[i + 1]));
    while (!p.empty() && p.size() < 3)
        p.push_back(p.back());
    // Only the second polygon is closed explicitly; the first gets its closing edge from the
    // modulo in shapes_overlap.
    if (close_second && !p.empty() && p.back() != p.front())
        p.push_back(p.front());
    return p;
}

bool segments_cross(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c,
                    std::pair<double, double> d)
{
    const double rx = b.first - a.first, ry = b.second - a.second;
    const double sx = d.first - c.first, sy = d.second - c.second;
    const double den = rx * sy - ry * sx;
    if (den == 0)
        return false;   // parallel segments never cross
    // t and u are the positions of the crossing along each segment; both within 0..1 means the
    // segments meet, touching endpoints included.
    const double t = ((c.first - a.first) * sy - (c.second - a.second) * sx) / den;
    const double u = ((c.first - a.first) * ry - (c.second - a.second) * rx) / den;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// Nonzero winding number of the point around the polygon.
bool winding_inside(std::pair<double, double> pt, const Poly& poly)
{
    int wn = 0;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = poly[i], b = poly[(i + 1) % n];
        const double cross = (b.first - a.first) * (pt.second - a.second) - (pt.first - a.first) * (b.second - a.second);
        // An edge crossing the point's row upward with the point on its left adds one, and one
        // crossing downward with the point on its right subtracts one. The last edge wraps back to
        // the first point.
        if (a.second <= pt.second) {
            if (b.second > pt.second && cross > 0)
                ++wn;
        } else if (b.second <= pt.second && cross < 0) {
            --wn;
        }
    }
    return wn != 0;
}

} // namespace

int shapes_overlap(const std::vector<double>& first, const std::vector<double>& second)
{
    // Either polygon empty means no overlap. Every edge of the first, its closing edge included,
    // is tried against every edge of the closed second.
    const Poly p = polygon_of(first, false), q = polygon_of(second, true);
    if (p.empty() || q.empty())
        return 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j + 1 < q.size(); ++j)
            if (segments_cross(p[i], p[(i + 1) % p.size()], q[j], q[j + 1]))
                return 1;
    // No edge crosses: the regions meet when one holds a point of the other.
    return winding_inside(p[0], q) || winding_inside(q[0], p);
}

namespace {
} // namespace

// Binds each handler to its family name, using the names exactly as written here.
void window_identifiers_register()
{
    ident_register_family("win_active_if_shown", id_active);
    ident_register_family("id_lactive", id_lactive);
    ident_register_family("id_window", id_window);
    ident_register_family("id_region", id_shape);
    ident_register_family("id_style", id_style);
    ident_register_family("id_color", id_color);
    ident_register_family("id_cb", id_cb);
    ident_register_family("id_line", id_line);
    ident_register_family("id_lines", id_lines);
    ident_register_family("id_fline", id_fline);
    ident_register_family("win_fullscreen_active", id_fullscreen);
    ident_register_family("id_editbox", id_editbox);
    ident_register_family("id_snicks", id_snicks);
    ident_register_family("id_snick", id_snick);
    ident_register_family("id_sline", id_sline);
    ident_register_family("id_pic", id_pic);
    ident_register_family("id_mouse", id_mouse);
}
