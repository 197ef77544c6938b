/*
 * Builds script error messages from numbered texts and keeps at most one pending error in
 * script_error_state. script_error and the ident_error functions compose a message and store it
 * through script_error_set; outside any run, script_error prints it at once. Under a run,
 * script_error_locate appends the line number and file name that script_line_place finds among the
 * alias files and then the remote files, only once per error. script_error_show then picks the
 * window to print into and clears the state.
 */
#include "script/exec/script_errors.h"

#include <chrono>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/alias_files.h"

// Shared by every function here: a non-empty text means an error is pending, and runs tells
// script_error whether to wait or print.
ScriptErrorState script_error_state;

namespace {

std::int64_t now_ms()
{
    using namespace std::chrono;
    // The start point is fixed on the first call, so the values count milliseconds since the first
    // call to now_ms.
    static const auto start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// A word or extra text of a message: at most 1,024 characters, a longer one
// cut and followed by "...".
std::string cut_part(std::string_view t)
{
    // Texts up to kMediumText are kept whole; a longer one keeps its first kMediumText bytes plus
    // three dots.
    if (t.size() <= kMediumText)
        return std::string(t);
    std::string s(t.substr(0, kMediumText));
    s += "...";
    return s;
}

} // namespace

namespace {

// The place of a line in one file's lines: 1 when found, with its number.
// The failing line itself wins; else the last of the list's first line and
// the definition line met on the way.
int place_in(const StringNode* lines, const StringNode* line, const StringNode* first,
             const StringNode* definition, int* number)
{
    // n is the 1-based position. With lines A, B, C and line == C the result is 3. If line is
    // absent, first is A and definition is B, fallback ends as 2, the last of them met.
    int n = 0;
    int fallback = 0;
    for (const StringNode* l = lines; l; l = l->next) {
        ++n;
        if (l == line) {
            *number = n;
            return 1;
        }
        if (l == first || l == definition)
            fallback = n;
    }
    if (!fallback)
        return 0;
    *number = fallback;
    return 1;
}

std::string file_name_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int script_line_place(const StringNode* line, const StringNode* first,
                      const StringNode* definition, int* number, std::string* file_name)
{
    // Both outputs are needed, and at least one of the three nodes must be given.
    if (!number || !file_name || (!line && !first && !definition))
        return 0;
    // Alias files are searched before remote files, and the first file that yields a place wins.
    for (AliasFile* f = alias_files_head; f; f = f->next) {
        if (place_in(f->lines, line, first, definition, number)) {
            *file_name = file_name_of(f->path);
            return 1;
        }
    }
    for (ScriptFile* f = remote_list; f; f = f->next) {
        if (place_in(f->lines, line, first, definition, number)) {
            *file_name = file_name_of(f->path);
            return 1;
        }
    }
    return 0;
}

std::string script_format(std::string_view pattern, std::string_view a, std::string_view b,
                          std::string_view c)
{
    std::string out;
    // Each %s or %d takes the next of a, b, c, and placeholders past the third are dropped. For
    // example, "%s of %d%%" with "x" and "y" gives "x of y%". A lone % at the end is kept as it
    // is.
    std::string_view args[3] = {a, b, c};
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char ch = pattern[i];
        if (ch == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            if (next < 3)
                out += args[next++];
            ++i;
            continue;
        }
        if (ch == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        out.push_back(ch);
    }
    // The result is cut at a UTF-8 boundary to kLongText.
    utf8_cut(out, kLongText);
    return out;
}

std::string script_text(int id, std::string_view a, std::string_view b, std::string_view c)
{
    std::string pattern;
    text_load_string(id, &pattern);
    return script_format(pattern, a, b, c);
}

void script_error_clear()
{
    script_error_state.text.clear();
    script_error_state.placed = 0;
    script_error_state.depth = 0;
}

int script_error_set(const std::string& text)
{
    script_error_clear();
    // The cut length is computed on UTF-8 boundaries, so no partial character is kept.
    script_error_state.text = text.substr(0, utf8_cut_length(text, kLongText));
    return 0;
}

int script_error(QWidget* window, std::string_view word_in, std::string_view extra_in, int type)
{
    std::string word = cut_part(word_in);
    std::string extra = cut_part(extra_in);
    // Emptiness is tested on the uncut inputs; cut_part never empties a non-empty text, so the
    // tests agree.
    const bool has_word = !word_in.empty();
    const bool has_extra = !extra_in.empty();
    std::string msg;
    // Builds the message from the text with the word, then appends the extra text in single quotes
    // when there is one.
    auto with_extra = [&](int id) {
        msg = script_text(id, word);
        if (has_extra)
            msg += " '" + extra + "'";
    };
    switch (type) {
    case 0: if (has_word) msg = script_text(2201, word); break;
    case 1: if (has_word) with_extra(2202); break;
    case 2:
        if (has_word)
            msg = script_text(2203, word);
        else if (has_extra)
            msg = script_text(2204, extra);
        break;
    case 3: if (has_word) msg = script_text(2206, word); break;
    case 4: if (has_word) with_extra(2207); break;
    case 5:
        // box_open keeps a second type 5 warning from opening a box while one is shown. Type 5
        // never leaves a pending error.
        if (has_extra && !script_error_state.box_open) {
            script_error_state.box_open = 1;
            message_dialog_hook(script_program_title, script_text(2209, extra));
            script_error_state.box_open = 0;
        }
        return 0;
    // Type 6 uses the word as the whole message, cut only to kLongText rather than kMediumText.
    case 6: msg = std::string(word_in.substr(0, utf8_cut_length(word_in, kLongText))); break;
    case 7: if (has_word) msg = script_text(2210, word); break;
    case 10:
        if (has_word)
            msg = script_text(2212, word);
        else if (has_extra)
            msg = script_text(2220) + extra;
        break;
    case 11: if (has_word) msg = script_text(2222, word); break;
    // Types 12 and 13 always give a message, with or without a word.
    case 12: msg = has_word ? script_text(2225, word) : script_text(2226); break;
    case 13: msg = has_word ? script_text(2227, word) : script_text(2228); break;
    case 14: if (has_word) with_extra(2233); break;
    case 15: if (has_word) msg = script_text(2237, word); break;
    default: return 0;
    }
    // A type whose needed part is empty gives no message and leaves any earlier pending error
    // untouched.
    if (msg.empty())
        return 0;
    script_error_set(msg);
    // Under a run the message waits for it: the run may go on at its label
    // "error", and its outermost level prints it with the line and file.
    // Only outside any run is it printed at once into the window given.
    if (window && script_error_state.runs == 0) {
        script_echo_line(window, script_error_state.text, kColourInfo);
        script_error_clear();
    }
    return 0;
}

int ident_error_name(std::string_view name, int code)
{
    int id;
    // Codes that are not listed, including 0 to 2, fall to the default text.
    switch (code) {
    case 3: id = 2214; break;
    case 4: id = 2215; break;
    case 5: id = 2216; break;
    case 6: id = 2217; break;
    case 7: id = 2218; break;
    case 8: id = 2219; break;
    case 9: id = 2220; break;
    case 10: id = 2223; break;
    case 11: id = 2229; break;
    case 12: id = 2230; break;
    case 13: id = 2232; break;
    case 14: id = 2235; break;
    case 15: id = 2236; break;
    case 16: id = 2238; break;
    default: id = 2221; break;
    }
    // The name is cut at its first "(", so "$abc(1,2)" yields "$abc". The name follows the text
    // directly, and the message stays pending without being printed.
    std::size_t paren = name.find('(');
    if (paren != std::string_view::npos)
        name = name.substr(0, paren);
    script_error_clear();
    std::string msg = script_text(id);
    msg += name;
    script_error_set(msg);
    return 0;
}

int script_error_not_available(char kind, std::string_view name)
{
    std::size_t paren = name.find('(');
    if (paren != std::string_view::npos)
        name = name.substr(0, paren);
    script_error_clear();
    // For kind '$' and name "abc(1)" the message is "* $abc: not available yet".
    std::string msg = "* ";
    msg.push_back(kind);
    msg += cut_part(name);
    msg += ": not available yet";
    return script_error_set(msg);
}

int ident_error(const EvalToken* token, std::string* /*work*/, int code)
{
    // A null token is reported with an empty name.
    return ident_error_name(token ? std::string_view(token->text) : std::string_view(), code);
}

void script_error_locate(QWidget* window, const ScriptLineLocator& where, int show, int depth,
                         Connection* conn)
{
    if (!script_error_pending())
        return;
    // placed keeps nested runs that each call locate from adding a second suffix. When the suffix
    // would push the text past kLongText it is dropped, but placed, depth and time are still set.
    if (!script_error_state.placed) {
        int number = 0;
        std::string file;
        if (script_line_place(where.line, where.first, where.definition, &number, &file)) {
            std::string suffix = script_text(2213, std::to_string(number), file, "");
            if (script_error_state.text.size() + suffix.size() <= kLongText)
                script_error_state.text += suffix;
        }
        script_error_state.placed = 1;
        script_error_state.depth = depth;
        script_error_state.time = now_ms();
    }
    if (show)
        script_error_show(window, conn);
}

void script_error_show(QWidget* window, Connection* conn)
{
    if (!script_error_pending())
        return;
    // A status, channel or query window (other than a DCC chat or fserve query) prints its own
    // error. Other recorded windows use their connection's status window. An unrecorded window
    // uses its status window or itself, and with no window a live connection's status window is
    // used.
    QWidget* target = nullptr;
    WindowRecord* rec = window ? win_record_of(window) : nullptr;
    if (rec) {
        if (rec->type == kWinStatus || rec->type == kWinChannel ||
            (rec->type == kWinQuery && rec->subtype != kQueryDccChat && rec->subtype != kQueryFserve))
            target = window;
        else
            target = conn_status_window_of(window);
    } else if (window) {
        target = conn_status_window_of(window);
        if (!target)
            target = window;
    } else if (conn_is_live(conn)) {
        WindowRecord* status = win_find_by_type(kWinStatus, conn);
        target = status ? status->hwnd.get() : nullptr;
    }
    // Reached only with no window and no live connection; the line goes to the printer with a null
    // window.
    if (!target && !window && !conn_is_live(conn)) {
        // Nowhere to print at all.
        script_echo_line(nullptr, script_error_state.text, kColourInfo);
        script_error_clear();
        return;
    }
    std::string brk;
    text_load_string(2802, &brk);
    // A pending text that begins with the first eight characters of text 2802, ignoring case, is
    // printed in kColourInfo2.
    const bool is_break = text_starts_with_nocase(script_error_state.text, std::string_view(brk).substr(0, 8));
    int colour = is_break ? kColourInfo2 : kColourInfo;
    // A recorded window whose status window is not found leaves target null, so the line goes to
    // the window itself.
    script_echo_line(target ? target : window, script_error_state.text, colour);
    script_error_clear();
}
