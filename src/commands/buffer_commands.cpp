#include "commands/buffer_commands.h"
#include "display/logging.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "script/exec/command_conn.h"
#include "core/encodings.h"
#include "core/file_append.h"
#include "core/files.h"
#include "dcc/dcc_chat.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "display/window_buffer.h"
#include "display/window_lines.h"
#include "extensions/dialog_controls.h"
#include "extensions/dialog_tables.h"
#include "script/exec/script_types.h"

namespace {

constexpr std::size_t kMaxFile = 1024;
constexpr std::size_t kMaxLine = 4150;

enum ErrorType { kTooFew = 0, kNoMemory = 2, kInvalid = 3, kCannotOpen = 4, kBadWindow = 7 };

int fail(CommandCall& call, int type, const std::string& extra = std::string())
{
    return script_error(nullptr, call.tokens.empty() ? "" : call.tokens[0], extra, type);
}

// A line range "N" (the last N lines) or "N-M" (lines N to M, from 1).
struct Range {
    int last = 0;    // N > 0: the last N lines
    int from = 0;    // from..to when from > 0 (to 0: to the end)
    int to = 0;
};

// The leading digits of a text as a number held to 2147483647.
int leading_count(std::string_view text)
{
    long long v = 0;
    for (std::size_t k = 0; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); ++k)
        v = std::min<long long>(v * 10 + (text[k] - '0'), INT_MAX);
    return static_cast<int>(v);
}

bool parse_range(const std::string& text, Range& r)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        r.last = leading_count(text);
    } else {
        r.from = leading_count(std::string_view(text).substr(0, dash));
        r.to = leading_count(std::string_view(text).substr(dash + 1));
    }
    return true;
}

// The lines of the range among `total`: [first, last] 0-based, empty when
// first > last.
void range_bounds(const Range& r, int total, int& first, int& last)
{
    first = 0;
    last = total - 1;
    if (r.last > 0) {
        first = std::max(0, total - r.last);
    } else if (r.from > 0) {
        first = r.from - 1;
        if (r.to > 0)
            last = std::min(last, r.to - 1);
    }
}

// A range that names lines beyond the last one selects nothing: the file
// the user named is left as it was, not emptied, and the range reported.
bool range_selects_nothing(CommandCall& call, const Range& r, int first, int last)
{
    if ((r.last <= 0 && r.from <= 0) || first <= last)
        return false;
    fail(call, kInvalid);
    return true;
}

// The file argument: the rest of the arguments joined (a quoted name may
// hold blanks), quotes removed, made absolute in the settings folder.
bool file_argument(CommandCall& call, std::size_t index, std::string& path)
{
    std::string name;
    for (std::size_t i = index; i <= call.argc(); ++i) {
        if (!name.empty())
            name += ' ';
        name += call.arg(i);
    }
    text_strip_quotes(name);
    if (name.empty())
        return false;
    if (name.size() > kMaxFile)
        name.resize(kMaxFile);
    path = name;
    file_abs_settings_dir(path);
    return true;
}

bool text_target(const WindowRecord* rec)
{
    return rec->type == kWinStatus || rec->type == kWinChannel || rec->type == kWinQuery ||
           (rec->type == kWinCustom && rec->subtype != 1 && !rec->picture);
}

// The window a name or "=nick" names; 0 and the error reported when none.
WindowRecord* named_window(CommandCall& call, const std::string& name, Connection* conn,
                           int missing_chat_text)
{
    if (!name.empty() && name[0] == '=') {
        // A DCC chat's window by the nick (the chat of the event first).
        if (WindowRecord* chat = win_record_of(dccchat_window_by_nick(name.substr(1), call)))
            return chat;
        script_error(nullptr, std::string(text_load_string(missing_chat_text)), "", 6);
        return nullptr;
    }
    WindowRecord* rec = win_find_by_name(name, conn);
    if (!rec)
        fail(call, kBadWindow);
    return rec;
}

// Writes the text to the file, replacing it or appended. A replaced file is
// written beside the old one and renamed over it; an append that stops
// short is taken off again. Either way a full disk leaves the file as it
// was. 1, or 0 with the error reported.
int save_text(CommandCall& call, const std::string& path, bool append, const std::string& text)
{
    const bool ok = append ? file_append_whole(path, text) : file_safe_save(path, text, 0) != 0;
    if (!ok)
        return fail(call, kCannotOpen, path);
    return 1;
}

// Writes the items of a list or a dialog control in the range, each with a
// line feed.
int write_items(CommandCall& call, const std::string& path, bool append, const Range& range,
                const std::vector<std::string>& items)
{
    int first = 0, last = 0;
    range_bounds(range, static_cast<int>(items.size()), first, last);
    if (range_selects_nothing(call, range, first, last))
        return 0;
    std::string out;
    for (int k = first; k <= last; ++k) {
        out += items[static_cast<std::size_t>(k)];
        out += '\n';
    }
    return save_text(call, path, append, out);
}

// With -o: a script dialog's name and a control id, read at `i`; the
// control must be a list, combo or edit control. False with the error
// reported.
bool dialog_target(CommandCall& call, std::size_t& i, ScriptDialog*& d, DialogControl*& c)
{
    if (i > call.argc()) {
        fail(call, kBadWindow);
        return false;
    }
    const std::string name = call.arg(i++);
    if (i > call.argc()) {
        fail(call, kTooFew);
        return false;
    }
    const std::string id = call.arg(i++);
    if (!dialog_find(name)) {
        fail(call, kBadWindow);
        return false;
    }
    if (!text_is_integer(id) || dialog_filter_control(name, text_to_int_clamped(id), &d, &c) != 1) {
        fail(call, kInvalid);
        return false;
    }
    return true;
}

}  // namespace

int cmd_savebuf(CommandCall& call)
{
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    std::string switches;
    if (i <= call.argc() && call.arg(i).size() > 1 && call.arg(i)[0] == '-')
        switches = call.arg(i++).substr(1);
    Range range;
    if (i <= call.argc() && parse_range(call.arg(i), range))
        ++i;
    const bool append = switches.find('a') != std::string::npos;
    const bool side_list = switches.find('l') != std::string::npos;
    WindowRecord* rec = nullptr;
    if (switches.find('s') != std::string::npos) {
        rec = win_find_by_type(kWinStatus, conn);
        if (!rec)
            return fail(call, kBadWindow);
    } else if (switches.find('g') != std::string::npos) {
        rec = win_find_by_type(kWinFinger, nullptr);
        if (!rec)
            return fail(call, kBadWindow);
    } else if (switches.find('o') != std::string::npos) {
        ScriptDialog* dlg = nullptr;
        DialogControl* ctl = nullptr;
        if (!dialog_target(call, i, dlg, ctl))
            return 0;
        if (i > call.argc())
            return fail(call, kTooFew);
        std::string path;
        if (!file_argument(call, i, path) || file_is_device(path))
            return fail(call, kInvalid);
        std::vector<std::string> items;
        dialog_control_lines(dlg, *ctl, items);
        return write_items(call, path, append, range, items);
    } else {
        if (i > call.argc())
            return fail(call, kTooFew);
        rec = named_window(call, call.arg(i++), conn, 926);
        if (!rec)
            return 0;
    }
    const bool list = (rec->type == kWinCustom && rec->subtype == 1) || (side_list && rec->type == kWinCustom && rec->subtype == 2);
    if (!list && !text_target(rec) && rec->type != kWinFinger && rec->type != kWinLinks)
        return fail(call, kBadWindow);
    if (rec->picture)
        return fail(call, kBadWindow);
    if (i > call.argc())
        return fail(call, kTooFew);
    std::string path;
    if (!file_argument(call, i, path))
        return fail(call, kInvalid);
    // A device or a pipe is no file to write (a pipe would wait for a reader).
    if (file_is_device(path))
        return fail(call, kInvalid);
    if (list) {
        std::vector<std::string> items;
        buffer_list_items(rec, items);
        return write_items(call, path, append, range, items);
    }
    // Text windows write their display lines; the line marker is not text.
    int total = 0;
    for (const StringNode* n = rec->lines; n; n = n->next)
        total += line_is_marker(n) ? 0 : 1;
    int first = 0, last = 0;
    range_bounds(range, total, first, last);
    if (range_selects_nothing(call, range, first, last))
        return 0;
    std::string out;
    int index = 0;
    for (const StringNode* n = rec->lines; n && index <= last; n = n->next) {
        if (line_is_marker(n))
            continue;
        if (index >= first) {
            out += n->text;
            out += '\n';
        }
        ++index;
    }
    return save_text(call, path, append, out);
}

int cmd_loadbuf(CommandCall& call)
{
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    Range range;
    if (i <= call.argc() && parse_range(call.arg(i), range))
        ++i;
    int colour = -1, indent = 0;
    bool active = false, status = false, finger = false, eval = false, skip_failed = false,
         side_list = false, log = false, no_stamp = false, dialog = false, wrap = false,
         clear = false;
    std::string section;
    bool has_section = false;
    while (i <= call.argc() && call.arg(i).size() > 1 && call.arg(i)[0] == '-') {
        const std::string& sw = call.arg(i++);
        for (std::size_t k = 1; k < sw.size(); ++k) {
            const char c = sw[k];
            auto number = [&](int def) {
                std::size_t e = k + 1;
                bool neg = e < sw.size() && sw[e] == '-';
                if (neg)
                    ++e;
                std::size_t s = e;
                while (e < sw.size() && std::isdigit(static_cast<unsigned char>(sw[e])))
                    ++e;
                int v = s < e ? std::atoi(sw.substr(s, e - s).c_str()) : def;
                k = e - 1;
                return neg ? -v : v;
            };
            switch (c) {
            case 'a': active = true; break;
            case 's': status = true; break;
            case 'g': finger = true; break;
            case 'c': colour = number(-1); break;
            case 'e': eval = true; break;
            case 'h': skip_failed = true; break;
            case 'i': indent = std::clamp(number(2), 0, 50); break;
            case 'l': side_list = true; break;
            case 'm': no_stamp = true; break;
            case 'n': log = true; break;
            case 'o': dialog = true; break;
            case 'p': wrap = true; break;
            case 'r': clear = true; break;
            case 't':
                section = sw.substr(k + 1);
                has_section = true;
                k = sw.size();
                break;
            default: break;
            }
        }
    }
    ScriptDialog* dlg = nullptr;
    DialogControl* ctl = nullptr;
    WindowRecord* rec = nullptr;
    if (dialog) {
        if (!dialog_target(call, i, dlg, ctl))
            return 0;
    } else if (active || status) {
        if (active)
            rec = win_record_of(win_active.get());
        if (!rec)
            rec = win_find_by_type(kWinStatus, conn);
        if (!rec)
            return fail(call, kBadWindow);
    } else if (finger) {
        rec = win_find_by_type(kWinFinger, nullptr);
        if (!rec)
            return fail(call, kBadWindow);
    } else {
        if (i > call.argc())
            return fail(call, kTooFew);
        rec = named_window(call, call.arg(i++), conn, 833);
        if (!rec)
            return 0;
    }
    const bool list = rec && ((rec->type == kWinCustom && rec->subtype == 1) ||
                              (side_list && rec->type == kWinCustom && rec->subtype == 2));
    if (rec && !list && !text_target(rec))
        return fail(call, kBadWindow);
    if (i > call.argc())
        return fail(call, kTooFew);
    std::string path;
    if (!file_argument(call, i, path))
        return fail(call, kInvalid);
    // Only a plain file: a device or a pipe may never end (and a pipe
    // would wait for a writer).
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(call, kInvalid);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(call, kCannotOpen, path);

    // The lines to load, read first (a section or the file; a range N-M of
    // the file stops at line M). A line is kept up to its usable length.
    std::vector<std::string> lines;
    {
        const std::size_t stop_at = !has_section && range.from > 0 && range.to > 0
                                        ? static_cast<std::size_t>(range.to) : 0;
        std::string line;
        int c;
        // A line is taken a letter past its usable length and then cut
        // before the letter that would cross it, never inside one.
        auto flush = [&]() {
            utf8_cut(line, kMaxLine);
            lines.push_back(line);
            line.clear();
        };
        while ((c = std::fgetc(f)) != EOF) {
            if (c == '\n') {
                flush();
                if (lines.size() == stop_at)
                    break;
            } else if (c != '\r' && line.size() < kMaxLine + 4) {
                line += static_cast<char>(c);
            }
        }
        if (!line.empty())
            flush();
        std::fclose(f);
    }
    if (has_section) {
        const std::string header = "[" + section + "]";
        std::size_t k = 0;
        while (k < lines.size() && !(lines[k].size() >= header.size() &&
                                     text_equal_nocase(std::string_view(lines[k]).substr(0, header.size()), header)))
            ++k;
        if (k == lines.size())
            return fail(call, kInvalid);
        std::size_t end = k + 1;
        while (end < lines.size() && !ini_is_section_line(lines[end].c_str()))
            ++end;
        std::vector<std::string> part(lines.begin() + static_cast<long>(k) + 1,
                                      lines.begin() + static_cast<long>(end));
        while (!part.empty() && part.back().empty())
            part.pop_back();
        lines.swap(part);
    }
    int first = 0, last = 0;
    range_bounds(range, static_cast<int>(lines.size()), first, last);

    if (dlg) {
        if (clear)
            dialog_control_clear(dlg, *ctl);
        for (int k = first; k <= last; ++k) {
            std::string text = lines[static_cast<std::size_t>(k)];
            if (text.empty())
                text.assign(1, ' ');
            if (eval && text.find_first_of("#$%") != std::string::npos &&
                !ident_eval_text(win_active.get(), &text, nullptr, nullptr, 0, call.depth, -1, call.script, conn) &&
                skip_failed)
                continue;
            // An evaluated line may have closed the dialog.
            if (!dialog_is_live(dlg))
                return 1;
            dialog_control_add_line(dlg, *ctl, text);
        }
        return 1;
    }
    if (clear)
        win_clear_buffer(rec, list ? 1 : 0);
    const int logging = rec->logging;
    // A custom window made with the sorted switch takes each line in its place.
    const int sorted = rec->type == kWinCustom && rec->custom_request.sorted_list ? 1 : 0;
    const std::uint32_t line_colour =
        colour < 0 ? kColorNormalText : static_cast<std::uint32_t>(color_resolve(static_cast<std::uint32_t>(colour)));
    QWidget* hwnd = rec->hwnd.get();
    for (int k = first; k <= last; ++k) {
        std::string text = lines[static_cast<std::size_t>(k)];
        if (text.empty())
            text.assign(1, ' ');
        if (eval && text.find_first_of("#$%") != std::string::npos) {
            if (!ident_eval_text(hwnd, &text, nullptr, nullptr, 0, call.depth, -1, call.script, conn) &&
                skip_failed)
                continue;
            if (!win_is_record(rec))
                return 1;
        }
        if (list) {
            buffer_list_add(rec, text, colour);
            continue;
        }
        if (!line_new(rec, text.c_str(), sorted, line_colour, wrap ? 1 : 0, indent, 1))
            return fail(call, kNoMemory);
        if (log && logging)
            log_write_line(rec, text, no_stamp ? 1 : 0, line_colour);
    }
    if (win_is_record(rec) && !list)
        buffer_view_to_end(rec);
    return 1;
}

void buffer_commands_register()
{
    script_register_command_family("cmd_savebuf", cmd_savebuf);
    script_register_command_family("cmd_loadbuf", cmd_loadbuf);
}
