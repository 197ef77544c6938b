#include "commands/filter_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/window_record.h"
#include "display/window_queries.h"
#include "script/exec/command_conn.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "display/window_buffer.h"
#include "display/window_lines.h"
#include "extensions/dialog_controls.h"
#include "extensions/dialog_tables.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/regex.h"

namespace {

constexpr char kNone = 0;

struct Line {
    std::string text;
    long long number = 0;     // source line number
    std::uint32_t colour = 0;
    std::size_t column = 0;   // offset of the sort column
    bool has_column = false;
    // A file's or a dialog control's line has no colour of its own: -z
    // gives it the target's usual colour.
    bool coloured = true;
};

struct Side {
    char kind = kNone;   // 'f' file, 'w' window, 's' status, 'd' message window, 'i'/'o' dialog
    std::string path;
    WindowRecord* window = nullptr;
    bool list = false;   // the window's list box rather than its text
    ScriptDialog* dialog = nullptr;   // a dialog's list, combo or edit control
    DialogControl* control = nullptr;
};

// Whether a window side reads or fills its list box: a custom list window
// always; a custom window with a side list, or a channel's nick list (as a
// source), when -l or -L asks for it.
bool uses_list(const WindowRecord* rec, bool asked, bool is_source)
{
    if (rec->type == kWinCustom)
        return rec->subtype == 1 || (asked && rec->subtype == 2);
    return asked && is_source && rec->type == kWinChannel;
}

struct FilterState {
    bool x = false, n = false, g = false, b = false, c = false, z = false, p = false;
    bool range = false, sort_column = false, reverse = false, numeric = false;
    bool source_list = false;   // -l: the source window's list box or nick list
    bool target_list = false;   // -L: the target window's list box
    long long first = 0, last = 0;
    int column = 1;
    char separator = ' ';
    bool sort_by_alias = false;   // -a: an alias compares the lines
    bool calls_alias = false;     // -k: an alias takes each line in place of a target
    std::string kinds;            // the side letters in their order (d f i o s w)
    std::string sort_alias, call_alias, match;
    std::string lowered_match;   // the match text lower-cased for the wildcard
    bool keep_empty = false;     // the match text was a lone line break
    CommandCall* call = nullptr;
    Connection* conn = nullptr;
};

bool matches(const FilterState& st, const std::string& line)
{
    if (st.match.empty())
        return !st.x;
    std::string copy = line;
    if (st.b)
        text_strip_codes(copy, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    // The wildcard ignores case letter by letter, Turkish letters too: both
    // sides are lower-cased as $lower does (the mask once, in advance).
    bool hit = st.g ? regex_match_text(copy, st.match) > 0
                    : wild_match(st.lowered_match, text_letters_case(copy, false), 0, 1) != 0;
    return st.x ? !hit : hit;
}

// The lines of a window's text: the parts of one printed line joined, the
// continuation indent of each part removed.
void window_lines(WindowRecord* rec, std::vector<Line>& out)
{
    long long n = 0;
    int serial = -1;
    for (StringNode* l = rec->lines; l; l = l->next) {
        if (line_is_marker(l))
            continue;
        if (!out.empty() && l->serial == serial) {
            std::string part = l->text;
            std::size_t lead = 0;
            while (lead < part.size() && lead < static_cast<std::size_t>(l->indent) && part[lead] == ' ')
                ++lead;
            if (out.back().text.size() + part.size() - lead <= kLongText)
                out.back().text += part.substr(lead);
            continue;
        }
        serial = l->serial;
        Line line;
        line.text = l->text;
        line.number = ++n;
        line.colour = line_colour(l);
        out.push_back(std::move(line));
    }
}

// A file's lines, read one at a time: each cut to 4,150 bytes at most; a
// longer line goes on as the next one, cut between letters so that neither
// part holds half of one. A byte-order mark before the first line is no
// text of it. Only the lines a filter keeps are held, so a file of any
// size is filtered in little memory.
class FileLines {
public:
    ~FileLines()
    {
        if (file_)
            std::fclose(file_);
    }
    bool open(const std::string& path)
    {
        file_ = std::fopen(path.c_str(), "rb");
        return file_ != nullptr;
    }
    // The next line; false at the end of the file.
    bool next(Line& out)
    {
        if (!file_)
            return false;
        if (!rest_.empty()) {
            line_.swap(rest_);
            rest_.clear();
        } else {
            line_.clear();
        }
        bool any = !line_.empty();
        int c;
        while ((c = getc_unlocked(file_)) != EOF) {
            any = true;
            if (c == '\n')
                return take(out);
            line_.push_back(static_cast<char>(c));
            if (first_ && line_.size() == 3) {
                first_ = false;
                if (line_ == "\xEF\xBB\xBF") {
                    line_.clear();
                    any = false;
                    continue;
                }
            }
            if (line_.size() > kLongText) {
                const std::size_t keep = utf8_cut_length(line_, kLongText);
                rest_.assign(line_, keep, std::string::npos);
                line_.resize(keep);
                return take(out);
            }
        }
        std::fclose(file_);
        file_ = nullptr;
        return any && take(out);
    }

private:
    bool take(Line& out)
    {
        first_ = false;
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        out = Line{line_, ++number_, 0, 0, false, false};
        return true;
    }
    std::FILE* file_ = nullptr;
    std::string line_, rest_;
    long long number_ = 0;
    bool first_ = true;
};

void set_column(const FilterState& st, Line& line)
{
    if (line.text.empty()) {
        line.has_column = false;
        return;
    }
    std::size_t off = 0;
    for (int k = 1; k < st.column; ++k) {
        const std::size_t s = line.text.find(st.separator, off);
        if (s == std::string::npos) {
            off = 0;
            break;
        }
        off = s + 1;
    }
    line.column = off;
    line.has_column = true;
}

int compare(const FilterState& st, const Line& a, const Line& b)
{
    if (!st.sort_alias.empty()) {
        std::string expr = "$" + st.sort_alias + "($1,$2)";
        const std::string x = a.text.substr(a.column), y = b.text.substr(b.column);
        ident_eval_text(st.call->window, &expr, x.c_str(), y.c_str(), 0, st.call->depth, -1, st.call->script, st.conn);
        return static_cast<int>(std::strtol(expr.c_str(), nullptr, 10));
    }
    if (!a.has_column || !b.has_column)
        return a.has_column == b.has_column ? 0 : a.has_column ? -1 : 1;
    const std::string_view x = std::string_view(a.text).substr(a.column);
    const std::string_view y = std::string_view(b.text).substr(b.column);
    const std::string_view tx = x.substr(0, x.find(st.separator));
    const std::string_view ty = y.substr(0, y.find(st.separator));
    if (st.numeric) {
        auto is_num = [](std::string_view t) {
            std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
            return i < t.size() && t[i] >= '0' && t[i] <= '9';
        };
        const bool nx = is_num(tx), ny = is_num(ty);
        if (nx != ny)
            return nx ? -1 : 1;
        if (nx) {
            const double dx = number_read(tx), dy = number_read(ty);
            if (dx != dy)
                return dx < dy ? -1 : 1;
        }
    }
    const int c = text_sort_compare(tx, ty);
    if (c != 0)
        return c;
    return text_sort_compare(x, y);
}

struct Writer {
    FilterState& st;
    Side& target;
    std::FILE* file = nullptr;
    long long written = 0;
    bool failed = false;

    bool open()
    {
        if (target.kind == 'f') {
            // A plain file only: a named pipe would hold the program until
            // something read it.
            const int fd = file_open_plain(target.path, O_WRONLY | O_CREAT | (st.c ? O_TRUNC : O_APPEND));
            if (fd < 0)
                return false;
            file = ::fdopen(fd, st.c ? "wb" : "ab");
            if (!file)
                ::close(fd);
            return file != nullptr;
        }
        if (target.control && st.c)
            dialog_control_clear(target.dialog, *target.control);
        if (target.window && st.c) {
            if (target.list) {
                win_clear_buffer(target.window, 1);
            } else if (!target.window->picture) {
                // As /clear: the count, the view and a marking go with the
                // lines, also when no line follows.
                win_clear_buffer(target.window, 0);
            } else {
                strlist_free(&target.window->lines);
                target.window->line_count = 0;
                target.window->marker_line = nullptr;
            }
        }
        return true;
    }

    void write(const Line& line)
    {
        std::string text = line.text;
        if (st.n) {
            text = std::to_string(line.number) + " " + text;
            text.resize(utf8_cut_length(text, kLongText));
        }
        ++written;
        if (!st.call_alias.empty()) {
            std::string expr = "$" + st.call_alias + "($1-)";
            ident_eval_text(st.call->window, &expr, text.c_str(), nullptr, 0, st.call->depth, -1, st.call->script,
                            st.conn);
            return;
        }
        if (target.control) {
            dialog_control_add_line(target.dialog, *target.control, text);
            return;
        }
        if (file) {
            if (text.empty() || text.back() != '\n')
                text.push_back('\n');
            if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
                failed = true;
            return;
        }
        if (target.window && target.list) {
            // Without -z the item takes the list's own colour item, so it
            // follows a colour scheme change as added items do.
            buffer_list_add(target.window, text,
                            static_cast<int>(st.z && line.coloured ? line.colour : kColorListboxText));
            return;
        }
        if (target.window) {
            const std::uint32_t colour = st.z && line.coloured ? line.colour : kColorNormalText;
            line_new(target.window, text.c_str(), 0, colour, st.p ? 1 : 0, 0, 1);
        }
    }

    void close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
        if (target.window && !target.list) {
            buffer_view_to_end(target.window);
            win_redraw(target.window, 1);
        }
    }
};

// A file argument at tokens[i]; the index of its last token, or -1.
int file_token(const CommandCall& call, std::size_t i, std::string& path)
{
    std::string raw;
    const int end = arg_get_quoted(call.tokens, i, raw, kMediumText, 0);
    if (end < 0 || raw.empty() || !file_resolve_path(raw, path))
        return -1;
    return end;
}

// The switch word: side letters in their order, then flags.
void read_switches(const std::string& sw, FilterState& st)
{
    for (std::size_t k = 1; k < sw.size(); ++k) {
        switch (sw[k]) {
        case 'd': case 'f': case 'i': case 'o': case 's': case 'w': st.kinds.push_back(sw[k]); break;
        case 'x': st.x = true; break;
        case 'n': st.n = true; break;
        case 'g': st.g = true; break;
        case 'b': st.b = true; break;
        case 'c': st.c = true; break;
        case 'z': st.z = true; break;
        case 'p': st.p = true; break;
        case 'r': st.range = true; break;
        case 't': st.sort_column = true; break;
        case 'e': st.reverse = true; break;
        case 'u': st.numeric = true; break;
        case 'a': st.sort_by_alias = true; break;
        case 'k': st.calls_alias = true; break;
        case 'l': st.source_list = true; break;
        case 'L': st.target_list = true; break;
        default: break;
        }
    }
}

// Reads /filter's words in their order, advancing `i`; each step returns 0
// with the error set.
struct FilterReader {
    CommandCall& call;
    FilterState& st;
    const std::string& word;
    std::size_t i = 1;

    int fail(int type) { return script_error(nullptr, word, "", type); }

    // -r: "N-M" (or "N", as N-1) the lines kept by number.
    int range()
    {
        const std::string& r = call.arg(i++);
        if (r.empty())
            return fail(3);
        st.first = std::strtoll(r.c_str(), nullptr, 10);
        const std::size_t dash = r.find('-', 1);
        st.last = dash == std::string::npos ? 1 : std::strtoll(r.c_str() + dash + 1, nullptr, 10);
        if (st.last < st.first)
            st.last = st.first;
        return 1;
    }

    // -t: the sort column and the code of its separator (1 to 255).
    int sort_column()
    {
        const std::string& col = call.arg(i);
        const std::string& sep = call.arg(i + 1);
        if (col.empty() || sep.empty())
            return fail(3);
        const long sep_code = std::strtol(sep.c_str(), nullptr, 10);
        if (sep_code < 1 || sep_code > 255)
            return fail(3);
        st.column = std::max(1, static_cast<int>(std::strtol(col.c_str(), nullptr, 10)));
        st.separator = static_cast<char>(sep_code);
        i += 2;
        return 1;
    }

    // Without a side letter: a quoted name or one with a dot is a file.
    char deduced_kind() const
    {
        const std::string& t = call.arg(i);
        return !t.empty() && (t[0] == '"' || t.find('.') != std::string::npos) ? 'f' : 'w';
    }

    // -s and -d: the status or message window; as the target a word stands
    // in its place unless the source is one of them too.
    int fixed_window(Side& side, bool is_source, const Side& source)
    {
        side.window = side.kind == 's' ? win_find_by_type(kWinStatus, st.conn)
                                       : win_find_by_name("Message Window", st.conn);
        if (!side.window)
            return fail(7);
        if (!is_source) {
            if (call.arg(i).empty() && source.kind != 's' && source.kind != 'd')
                return fail(3);
            ++i;
        }
        return 1;
    }

    // -i and -o: a dialog name and a control id.
    int dialog_control(Side& side)
    {
        const std::string& name = call.arg(i);
        const std::string& id = call.arg(i + 1);
        if (id.empty() || !text_is_integer(id))
            return fail(3);
        i += 2;
        const int found = dialog_filter_control(name, text_to_int_clamped(id), &side.dialog, &side.control);
        if (found < 0)
            return fail(7);
        if (found == 0)
            return fail(3);
        return 1;
    }

    // A file: a source must exist.
    int file(Side& side, bool is_source)
    {
        const int end = file_token(call, i, side.path);
        if (end < 0)
            return fail(3);
        if (is_source ? !file_exists(side.path, 1) : file_is_device(side.path) != 0)
            return fail(3);
        i = static_cast<std::size_t>(end) + 1;
        return 1;
    }

    // A window by name: a target only a custom or status window.
    int named_window(Side& side, bool is_source)
    {
        side.window = win_find_by_name(call.arg(i), st.conn);
        ++i;
        if (!side.window)
            return fail(7);
        if (!is_source && side.window->type != kWinCustom && side.window->type != kWinStatus)
            return fail(7);
        side.list = uses_list(side.window, is_source ? st.source_list : st.target_list, is_source);
        return 1;
    }

    int side(Side& side, bool is_source, const Side& source)
    {
        if (side.kind == 's' || side.kind == 'd')
            return fixed_window(side, is_source, source);
        if (call.arg(i).empty())
            return fail(3);
        if (side.kind == kNone)
            side.kind = deduced_kind();
        if (side.kind == 'i' || side.kind == 'o')
            return dialog_control(side);
        if (side.kind == 'f')
            return file(side, is_source);
        return named_window(side, is_source);
    }

    // -k and -a: an alias name.
    int alias(std::string& name)
    {
        name = call.arg(i++);
        return name.empty() ? fail(3) : 1;
    }
};

// The lines of a window, list box, nick list or dialog control, numbered
// from 1, each with its colour.
void source_lines(const Side& source, std::vector<Line>& lines)
{
    long long n = 0;
    if (source.window && source.list && source.window->type == kWinChannel) {
        // The nick list, one line per nick in the list's order, each as the
        // list shows it (its mode prefix and the nick) in its nick colour.
        for (StringNode* e = source.window->nick_list; e; e = e->next) {
            const int c = e->extra[kNickColour];
            const std::uint32_t colour = c >= 0 && c <= 15 ? static_cast<std::uint32_t>(c) : kColorNormalText;
            std::string text;
            if (const char prefix = nicklist_top_prefix(source.window->conn, e->number))
                text += prefix;
            text += e->text;
            lines.push_back(Line{std::move(text), ++n, colour, 0, false});
        }
    } else if (source.window && source.list) {
        std::vector<std::string> items;
        std::vector<int> colours;
        buffer_list_items(source.window, items, &colours);
        for (std::size_t k = 0; k < items.size(); ++k)
            lines.push_back(Line{items[k], ++n, static_cast<std::uint32_t>(colours[k]), 0, false});
    } else if (source.window) {
        window_lines(source.window, lines);
    } else if (source.control) {
        std::vector<std::string> items;
        dialog_control_lines(source.dialog, *source.control, items);
        for (std::string& item : items)
            lines.push_back(Line{std::move(item), ++n, kColorNormalText, 0, false, false});
    }
}

// Prepares the match text: a lone line break as the match text keeps the
// empty lines too (and every other line).
void prepare_match(FilterState& st)
{
    st.keep_empty = st.match == "\r\n";
    if (st.keep_empty)
        st.match.clear();
    st.lowered_match = text_letters_case(st.match, false);
}

// Whether a line is kept: in the range, not empty unless empty lines are
// kept, and matching.
bool keeps(const FilterState& st, const Line& line)
{
    if (st.range && (line.number < st.first || line.number > st.last))
        return false;
    if (line.text.empty() && !st.keep_empty)
        return false;
    return matches(st, line.text);
}

// -t and -a: the lines sorted, stable, by their column or the alias.
void sort_lines(const FilterState& st, std::vector<Line>& kept)
{
    if (!st.sort_column && st.sort_alias.empty())
        return;
    for (Line& l : kept)
        if (st.sort_column)
            set_column(st, l);
        else
            l.has_column = true;
    std::stable_sort(kept.begin(), kept.end(), [&](const Line& a, const Line& b) {
        const int c = compare(st, a, b);
        return st.reverse ? c > 0 : c < 0;
    });
}

}  // namespace

// /filter [-switches] [range] [column separator] source target [alias] [matchtext]
int cmd_filter(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    FilterState st;
    st.call = &call;
    st.conn = conn_of(call);
    if (call.run && call.run->slot_c)
        *call.run->slot_c = 0;
    FilterReader in{call, st, word};
    if (!call.arg(1).empty() && call.arg(1)[0] == '-') {
        read_switches(call.arg(1), st);
        in.i = 2;
    }
    Side source, target;
    const std::string& kinds = st.kinds;
    source.kind = kinds.size() >= 1 && kinds[0] != 'o' ? kinds[0] : kNone;
    target.kind = kinds.size() >= 2 ? kinds[1] : kNone;
    // "o" in the first place names the target alone.
    if (kinds.size() == 1 && kinds[0] == 'o')
        target.kind = 'o';
    if (st.range && !in.range())
        return kScriptFailed;
    if (st.sort_column && !in.sort_column())
        return kScriptFailed;
    if (!in.side(source, true, source))
        return kScriptFailed;
    if (st.calls_alias ? !in.alias(st.call_alias) : !in.side(target, false, source))
        return kScriptFailed;
    if (st.sort_by_alias && !in.alias(st.sort_alias))
        return kScriptFailed;
    arg_join_from(in.i, st.match, call.tokens);

    prepare_match(st);
    Writer out{st, target};
    // A file is written to the target as it is read, unless every kept line
    // must be there first: for a sort, for an alias that takes them, or when
    // the file is its own target.
    const bool streamed = source.kind == 'f' && !st.sort_column && !st.sort_by_alias && !st.calls_alias &&
                          !(target.kind == 'f' && file_same_path(source.path, target.path));
    std::vector<Line> kept;
    if (source.kind == 'f') {
        FileLines file;
        if (!file.open(source.path))
            return script_error(nullptr, word, source.path, 4);
        if (streamed && !out.open())
            return script_error(nullptr, word, target.path, 4);
        Line line;
        while (file.next(line)) {
            if (st.range && line.number > st.last)
                break;
            if (!keeps(st, line))
                continue;
            if (streamed)
                out.write(line);
            else
                kept.push_back(std::move(line));
        }
    } else {
        std::vector<Line> lines;
        source_lines(source, lines);
        for (Line& line : lines)
            if (keeps(st, line))
                kept.push_back(std::move(line));
    }
    if (!streamed) {
        sort_lines(st, kept);
        // A sorting alias is a script: it may have closed the target.
        if ((target.window && !win_is_record(target.window)) || (target.dialog && !dialog_is_live(target.dialog)))
            return script_error(nullptr, word, "", 7);
        if (!out.open())
            return script_error(nullptr, word, target.path, 4);
        for (const Line& l : kept)
            out.write(l);
    }
    out.close();
    if (call.run && call.run->slot_c)
        *call.run->slot_c = static_cast<int>(out.written);
    if (out.failed)
        return script_error(nullptr, word, target.path, 14);
    return kScriptDone;
}

void filter_command_register()
{
    script_register_command_family("cmd_filter", cmd_filter);
}
