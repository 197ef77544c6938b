#include "script/exec/script_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "script/exec/script_types.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"

namespace {

// ";" or "rem" followed by a blank or the end.
bool is_comment_start(std::string_view t)
{
    if (!t.empty() && t[0] == ';')
        return true;
    // "rem" matches without regard to case, and only as a whole word: "rem" or "rem x", not
    // "remove".
    if (t.size() >= 3 && text_lower_char(t[0]) == 'r' && text_lower_char(t[1]) == 'e' &&
        text_lower_char(t[2]) == 'm')
        return t.size() == 3 || t[3] == ' ';
    return false;
}

bool starts_word_nocase(std::string_view t, std::string_view word)
{
    // Only t is lowered, so word must be given in lower case.
    if (t.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (text_lower_char(t[i]) != word[i])
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Script text scanning.

int script_line_comment_kind(std::string_view text, int* block_counter)
{
    std::string_view t = text.substr(text_skip_blanks(text, 0));
    if (block_counter) {
        if (t.size() >= 2 && t[0] == '/' && t[1] == '*') {
            ++*block_counter;
            return 2;
        }
        if (t.size() >= 2 && t[0] == '*' && t[1] == '/') {
            if (*block_counter > 0) {
                --*block_counter;
                return 3;
            }
            return 0;
        }
        if (*block_counter > 0)
            return 4;
    }
    return is_comment_start(t) ? 1 : 0;
}

int script_line_comment_state(StringNode* first)
{
    int counter = 0;
    int state = 0;
    for (StringNode* n = first; n; n = n->next) {
        state = script_line_comment_kind(n->text, &counter);
        n->extra[kLineComment] = state;
    }
    return state;
}

std::size_t script_line_skip_prefix(std::string_view text, int* no_alias, int* show)
{
    // Most commands begin with their word: no blank, prefix or comment.
    if (!text.empty()) {
        const char c = text[0];
        // A first character that cannot begin a blank, prefix or comment means there is nothing to
        // skip.
        if (c != ' ' && c != '/' && c != '!' && c != '.' && c != ';' && c != 'r' && c != 'R')
            return 0;
    }
    // The prefixes are taken in a fixed order. For example, "//!.echo hi" returns 4 with no_alias
    // set to 1 and show set to 0, while ".!x" sets show and stops at the "!".
    std::size_t i = text_skip_blanks(text, 0);
    if (i < text.size() && text[i] == '/') {
        ++i;
        if (i < text.size() && text[i] == '/')
            ++i;
    }
    if (i < text.size() && text[i] == '!') {
        if (no_alias)
            *no_alias = 1;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        if (show)
            *show = 0;
        ++i;
    }
    // A blank right after a prefix, or a comment, returns the full length, meaning nothing is left
    // to run.
    if (i < text.size() && text[i] == ' ')
        return text.size();
    if (is_comment_start(text.substr(i)))
        return text.size();
    return i;
}

// Braces count only where they stand as words: a "{" at the start or after
// a blank or ":", a "}" at the start or after a blank. A brace that ends the
// text returns at once. In normal mode a "}" that closes the outermost block
// (or would go below 0) returns 0 at once; in strict mode going below 0
// returns -1.
int script_brace_depth(std::string_view text, int depth, int strict)
{
    // With depth 0 in normal mode, "if (x) { echo }" goes to 1 at the "{" and returns 0 at the
    // final "}". In strict mode, a "}" followed by a blank at depth 0 returns -1.
    std::size_t start = text_skip_blanks(text, 0);
    if (is_comment_start(text.substr(start)))
        return depth;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '{' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == ':')) {
            if (i + 1 == n)
                return depth + 1;
            if (text[i + 1] == ' ')
                ++depth;
        } else if (c == '}' && (i == 0 || text[i - 1] == ' ')) {
            if (i + 1 == n)
                return depth - 1;
            if (text[i + 1] == ' ') {
                if (strict) {
                    if (depth - 1 < 0)
                        return -1;
                    --depth;
                } else {
                    if (depth <= 1)
                        return 0;
                    --depth;
                }
            }
        }
    }
    return depth;
}

std::vector<ScriptPiece> script_split_commands(std::string_view line, int depth_before,
                                               int comment_state, int* ok)
{
    std::vector<ScriptPiece> pieces;
    if (ok)
        *ok = 1;
    // The line is cut at a UTF-8 boundary to kLongText. ok is 2 for a blank line or one with no
    // pieces, else 1.
    std::string_view text = line.substr(0, utf8_cut_length(line, kLongText));
    if (text_skip_blanks(text, 0) >= text.size()) {
        if (ok)
            *ok = 2;
        return pieces;
    }
    int counter = (comment_state == 3 || comment_state == 4) ? 1 : 0;
    int depth = depth_before;
    const std::size_t n = text.size();
    std::size_t start = text_skip_blanks(text, 0);

    // Pieces that are only blanks are skipped. A lone brace with trailing blanks keeps just the
    // brace. Comment pieces carry the depth over unchanged, and each piece records the depth after
    // its own braces.
    auto emit_piece = [&](std::size_t from, std::size_t to) {
        from = text_skip_blanks(text, from);
        if (from >= to)
            return;
        std::string_view p = text.substr(from, to - from);
        if ((p[0] == '{' || p[0] == '}') && text_skip_blanks(p, 1) >= p.size())
            p = p.substr(0, 1);
        ScriptPiece piece;
        piece.text.assign(p);
        piece.comment = script_line_comment_kind(p, &counter);
        if (piece.comment == 0)
            depth = script_brace_depth(p, depth, 0);
        piece.depth = depth;
        pieces.push_back(std::move(piece));
    };
    // Whether the piece starting at `from` is a comment (without touching
    // the running block counter).
    auto piece_is_comment = [&](std::size_t from) {
        int c = counter;
        return script_line_comment_kind(text.substr(from), &c) != 0;
    };

    bool comment = piece_is_comment(start);
    std::size_t i = start;
    while (i < n) {
        // " | " always ends a piece, even inside a comment piece.
        if (text[i] == ' ' && i + 2 < n && text[i + 1] == '|' && text[i + 2] == ' ') {
            emit_piece(start, i);
            start = text_skip_blanks(text, i + 3);
            comment = start < n && piece_is_comment(start);
            i = start;
            continue;
        }
        // A " { " followed by a label, "if " or "while " closes the piece after the brace, so the
        // nested word gets its own piece. For example, "while (%i < 3) { if (%i) echo }" gives
        // "while (%i < 3) {" at depth 1, "if (%i) echo" at depth 1 and "}" at depth 0.
        if (!comment && text[i] == ' ' && i + 2 < n && text[i + 1] == '{' && text[i + 2] == ' ') {
            std::size_t w = text_skip_blanks(text, i + 3);
            std::string_view next = text.substr(w);
            bool cut = (next.size() >= 2 && next[0] == ':' && next[1] != ' ') ||
                       starts_word_nocase(next, "if ") || starts_word_nocase(next, "while ");
            if (cut) {
                emit_piece(start, i + 2);
                start = w;
                comment = start < n && piece_is_comment(start);
                i = start;
                continue;
            }
        }
        // A "}" standing as a word starts a new piece of its own; scanning resumes after it with
        // the comment flag reset.
        if (!comment && text[i] == ' ' && i + 1 < n && text[i + 1] == '}' &&
            (i + 2 == n || text[i + 2] == ' ')) {
            emit_piece(start, i);
            start = i + 1;
            comment = false;
            i = start + 1;
            continue;
        }
        ++i;
    }
    emit_piece(start, n);
    if (pieces.empty() && ok)
        *ok = 2;
    return pieces;
}

namespace {

// Warnings no window could show yet, for the first status window.
std::vector<std::string> g_held_load_warnings;

void hold_load_warning(const std::string& text)
{
    // At most kHeldLoadWarnings lines are held, each cut to kHeldLoadWarningBytes; later ones are
    // dropped.
    if (g_held_load_warnings.size() >= kHeldLoadWarnings)
        return;
    std::string line = text;
    utf8_cut(line, kHeldLoadWarningBytes);
    g_held_load_warnings.push_back(std::move(line));
}

// A load's warning goes to the window in front, or to its status window
// when that one shows no text lines (a list, the script editor).
void loaded_file_warning(const std::string& text)
{
    // The front window is kept only if it is a status, channel, query or custom window. Otherwise
    // its connection's status window is used, then any status window.
    QWidget* target = win_active.get();
    const WindowRecord* rec = target ? win_record_of(target) : nullptr;
    if (!rec || (rec->type != kWinStatus && rec->type != kWinChannel && rec->type != kWinQuery &&
                 rec->type != kWinCustom)) {
        target = target ? conn_status_window_of(target) : nullptr;
        if (!target) {
            const WindowRecord* status = win_find_by_type(kWinStatus, nullptr);
            target = status ? status->hwnd.get() : nullptr;
        }
    }
    // A held warning is still passed to the printer, with a null window.
    if (!target)
        hold_load_warning(text);
    script_echo_line(target, text, kColourInfo);
}

} // namespace

std::vector<std::string> script_take_held_load_warnings()
{
    std::vector<std::string> taken;
    // The swap empties the held list, so each warning is taken only once.
    taken.swap(g_held_load_warnings);
    return taken;
}

int script_loaded_file_check(const StringNode* lines, const std::string& path)
{
    const int cut = ini_list_file_cut_line();
    // A positive cut line gives a warning naming that line and the path, and returns 1 without
    // checking braces.
    if (cut > 0) {
        loaded_file_warning(script_text(2212, "load") + script_text(2213, std::to_string(cut), path, ""));
        return 1;
    }
    // A brace mismatch only warns; the file still counts as loaded, with 0 returned.
    const int line = script_brace_mismatch_line(lines);
    if (line == 0)
        return 0;
    // Braces that do not balance are the user's own text, and a file that
    // ran so before runs so still: the user is told where to look.
    loaded_file_warning("* /load: " + script_text(4912, std::to_string(line)) + " '" + path + "'");
    return 0;
}

int script_brace_mismatch_line(const StringNode* first)
{
    int depth = 0;
    int number = 0;
    int counter = 0;
    int count = 0;
    // Comment lines are skipped. In strict mode, a "}" that would take the depth below zero
    // returns its 1-based line at once.
    for (const StringNode* n = first; n; n = n->next) {
        ++number;
        ++count;
        if (script_line_comment_kind(n->text, &counter) != 0)
            continue;
        depth = script_brace_depth(n->text, depth, 1);
        if (depth < 0)
            return number;
    }
    if (depth == 0)
        return 0;
    // Blocks left open: walk back from the last line to the line where the
    // count, taken backwards, turns positive (the unclosed "{").
    std::vector<const StringNode*> lines;
    lines.reserve(count);
    for (const StringNode* n = first; n; n = n->next)
        lines.push_back(n);
    std::vector<int> comment(lines.size());
    counter = 0;
    for (std::size_t k = 0; k < lines.size(); ++k)
        comment[k] = script_line_comment_kind(lines[k]->text, &counter);
    int back = 0;
    for (std::size_t k = lines.size(); k-- > 0;) {
        if (comment[k] != 0)
            continue;
        const std::string& t = lines[k]->text;
        int opens = 0, closes = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '{' && (i == 0 || t[i - 1] == ' ' || t[i - 1] == ':') &&
                (i + 1 == t.size() || t[i + 1] == ' '))
                ++opens;
            else if (t[i] == '}' && (i == 0 || t[i - 1] == ' ') &&
                     (i + 1 == t.size() || t[i + 1] == ' '))
                ++closes;
        }
        back += opens - closes;
        if (back > 0)
            return static_cast<int>(k) + 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Tokens and parameters.

void tok_split_into(std::string_view text, char separator, std::vector<std::string>& out)
{
    // Runs of the separator collapse and leading or trailing ones are skipped, so "  a  b " gives
    // "a" and "b". out is appended to, not cleared.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == separator)
            ++i;
        if (i >= n)
            break;
        std::size_t j = i;
        while (j < n && text[j] != separator)
            ++j;
        out.emplace_back(text.substr(i, j - i));
        i = j;
    }
}

std::vector<std::string> tok_split(std::string_view text, char separator)
{
    std::vector<std::string> out;
    tok_split_into(text, separator, out);
    return out;
}

int tok_count(std::string_view text, char separator)
{
    int count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == separator)
            ++i;
        if (i >= n)
            break;
        // Tokens are counted by the same rules as tok_split_into.
        ++count;
        while (i < n && text[i] != separator)
            ++i;
    }
    return count;
}

int tok_needs_eval(std::string_view text, char separator)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == separator)
            ++i;
        if (i >= n)
            break;
        std::size_t j = i;
        while (j < n && text[j] != separator)
            ++j;
        // A token that starts with "#", "$" or "%", starts with "!$", or is a single character
        // makes this return 1. So "echo hi" gives 0, "echo $me" gives 1 and "go x" gives 1.
        char c = text[i];
        if (c == '#' || c == '$' || c == '%')
            return 1;
        if (c == '!' && j - i > 1 && text[i + 1] == '$')
            return 1;
        if (j - i == 1)
            return 1;
        i = j;
    }
    return 0;
}

void arg_join_from(std::size_t index, std::string& out, const std::vector<std::string>& tokens)
{
    bool first = true;
    // Joins tokens from index onward with single blanks, appending to out; an index past the end
    // adds nothing.
    for (std::size_t i = index; i < tokens.size() && i <= kLongText; ++i) {
        if (!first)
            out.push_back(' ');
        out += tokens[i];
        first = false;
    }
}

int arg_param_range(std::string_view ref, std::string& out, const std::vector<std::string>& params,
                    char prefix, Connection* conn)
{
    std::size_t i = 0;
    long n = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        // Digits stop adding once the value reaches 100000, so long digit runs cannot overflow.
        if (n < 100000)
            n = n * 10 + (ref[i] - '0');
        ++i;
    }
    if (i == 0)
        return 0;
    // With params {"cmd","a","b","c"} (count 4): "1-2" gives "a b", "2-" gives "b c", "0" gives
    // "3", and "5" gives nothing.
    const std::size_t count = params.size();   // parameters + 1
    std::string_view suffix;
    long m = n;
    bool range = false;
    if (i < ref.size() && ref[i] == '-') {
        range = true;
        ++i;
        std::size_t d = i;
        long v = 0;
        while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
            if (v < 100000)
                v = v * 10 + (ref[i] - '0');
            ++i;
        }
        m = (i > d) ? v : static_cast<long>(count);   // "$N-": to the last
    }
    // Text after the number is appended even when no parameter matched, so "5x" adds "x" and
    // returns 1.
    suffix = ref.substr(i);
    std::size_t before = out.size();
    if (n == 0 && !range) {
        out += std::to_string(count == 0 ? 0 : count - 1);
    } else if (n >= 1 && static_cast<std::size_t>(n) < count) {
        // A reversed range such as "3-1" yields parameter 3 alone.
        if (m < n)
            m = n;
        bool first = true;
        for (long k = n; k <= m && static_cast<std::size_t>(k) < count; ++k) {
            if (!first)
                out.push_back(' ');
            // The prefix goes before the first parameter unless it already starts with one of the
            // connection's channel type characters, or "#&" without them. With prefix '#', "foo"
            // becomes "#foo" and "#foo" stays as it is.
            if (first && prefix) {
                const std::string& tok = params[static_cast<std::size_t>(k)];
                std::string types = (conn && !conn->chan_types.empty()) ? conn->chan_types : "#&";
                if (tok.empty() || types.find(tok[0]) == std::string::npos)
                    out.push_back(prefix);
            }
            out += params[static_cast<std::size_t>(k)];
            first = false;
            if (out.size() > kLongText)
                break;
        }
    }
    out += suffix;
    utf8_cut(out, kLongText);
    return out.size() > before ? 1 : 0;
}

int arg_get_quoted(const std::vector<std::string>& tokens, std::size_t index, std::string& out,
                   std::size_t size, int take_after_equals)
{
    // The result is the index of the last token used, or -1. Without a quote, out is the whole
    // token, or the part after its first "=" (empty if there is none).
    out.clear();
    if (index >= tokens.size())
        return -1;
    const std::string& tok = tokens[index];
    std::size_t q = tok.find('"');
    if (q == std::string::npos) {
        if (take_after_equals) {
            std::size_t e = tok.find('=');
            if (e != std::string::npos)
                out = tok.substr(e + 1);
        } else {
            out = tok;
        }
        if (size && out.size() > size)
            return -1;
        return static_cast<int>(index);
    }
    // From the first quote, tokens are joined until a closing quote, and anything after that quote
    // is dropped. Tokens {"a=\"b", "c\"", "d"} at index 0 give "b c" and return 1. The search
    // stops at token 50, and take_after_equals has no effect here.
    std::string joined = tok.substr(q + 1);
    std::size_t last = index;
    std::size_t close = joined.find('"');
    while (close == std::string::npos) {
        ++last;
        if (last >= tokens.size() || last > 50)
            return -1;
        const std::string& t = tokens[last];
        // A blank is added only when the next token does not already begin with one.
        if (t.empty() || t[0] != ' ')
            joined.push_back(' ');
        joined += t;
        close = joined.find('"');
        if (size && joined.size() > size + 1)
            return -1;
    }
    joined.resize(close);
    if (size && joined.size() > size)
        return -1;
    out = std::move(joined);
    return static_cast<int>(last);
}

int var_decl_comma_ends(std::string_view text_at_comma)
{
    std::size_t i = 0;
    if (i < text_at_comma.size() && text_at_comma[i] == ',')
        ++i;
    i = text_skip_blanks(text_at_comma, i);
    // ", %b" and "," give 1, while ", x" gives 0.
    return (i >= text_at_comma.size() || text_at_comma[i] == '%') ? 1 : 0;
}

std::size_t ident_skip_token(std::string_view text, std::size_t pos)
{
    std::size_t i = pos;
    // Stops at a blank, ")" or ","; a "(" jumps past its matching ")". For "$a(b(c),d) x" from 0
    // the result is 10, and an unclosed "(" gives the end.
    if (i < text.size() && text[i] == '$')
        ++i;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == ' ' || c == ')' || c == ',')
            return i;
        if (c == '(') {
            int level = 0;
            while (i < n) {
                if (text[i] == '(')
                    ++level;
                else if (text[i] == ')') {
                    --level;
                    if (level == 0)
                        return i + 1;
                }
                ++i;
            }
            return n;
        }
        ++i;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Numbers.

int arg_is_integer(std::string_view t)
{
    std::size_t i = 0;
    // An optional sign followed by at least one digit; "", "-" and "+5x" give 0.
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    if (i >= t.size())
        return 0;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return 0;
    return 1;
}

int arg_is_number(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    // At most one point and at least one digit, so ".5" and "5." pass but "." does not.
    int digits = 0, points = 0;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            ++digits;
        else if (t[i] == '.') {
            if (++points > 1)
                return 0;
        } else
            return 0;
    }
    return digits > 0 ? 1 : 0;
}

double num_round_places(double value, int places)
{
    if (places < 0)
        places = 0;
    if (places > 15)
        places = 15;
    // Only the fraction is scaled and rounded half up, then the sign is restored. So 1.25 with 1
    // place gives 1.3, and -1.25 gives -1.3.
    double scale = std::pow(10.0, places);
    double ip = std::trunc(value);
    double frac = std::fabs(value - ip);
    double sign = value < 0 ? -1.0 : 1.0;
    double scaled = std::trunc(frac * scale + 0.5);
    return ip + sign * scaled / scale;
}

int num_format_f6(double value, std::string& out)
{
    char buf[400];
    // A non-finite value gives "0" and -1; otherwise the text's length is returned.
    if (!std::isfinite(value)) {
        out = "0";
        return -1;
    }
    // Whole numbers (every counter of a loop) skip the floating-point
    // formatter; the text is the same.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        auto res = std::to_chars(buf, buf + 32, static_cast<long long>(value));
        std::memcpy(res.ptr, ".000000", 7);
        out.assign(buf, static_cast<std::size_t>(res.ptr + 7 - buf));
        return static_cast<int>(out.size());
    }
    out = number_fixed(value, 6);
    return static_cast<int>(out.size());
}

void num_trim_zeros(std::string& text)
{
    bool plus = false;
    bool point = false;
    for (char c : text) {
        if (c == '+')
            plus = true;
        else if (c == '.')
            point = true;
    }
    // Trailing zeros are trimmed only when there is a point and no "+", so "2.500" becomes "2.5"
    // and "3.000" becomes "3".
    if (point && !plus) {
        std::size_t n = text.size();
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.')
            --n;
        text.resize(n);
    }
    // A signed zero left by the trim, such as "-0" from "-0.000", becomes "0".
    if (text.size() == 2 && (text[0] == '+' || text[0] == '-') && text[1] == '0')
        text = "0";
}

void num_three_digits(std::string& text, int fill)
{
    // A text with a point keeps four characters, so "12.345" becomes "12.3" and "123.4" becomes
    // "123". Without a point and with fill, "5" becomes "5.00" and "12" becomes "12.0".
    if (text.find('.') != std::string::npos) {
        if (text.size() > 4)
            text.resize(4);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    } else if (fill) {
        if (text.size() == 1)
            text += ".00";
        else if (text.size() == 2)
            text += ".0";
    }
}

void num_group_thousands(std::string& text)
{
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        start = 1;
    std::size_t point = text.find('.', start);
    std::size_t end = point == std::string::npos ? text.size() : point;
    // The integer part gets commas every three digits and the sign is kept, so "-1234567.5"
    // becomes "-1,234,567.5". Parts of three or fewer digits are left unchanged.
    if (end <= start + 3)
        return;
    std::string grouped = text.substr(0, start);
    std::size_t digits = end - start;
    for (std::size_t k = 0; k < digits; ++k) {
        if (k > 0 && (digits - k) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(text[start + k]);
    }
    grouped += text.substr(end);
    text = std::move(grouped);
}

void num_format_bytes(double value, std::string& out, int suffix, int three_digits, int unit,
                      int plain, int six_decimals)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    out.clear();
    if (!std::isfinite(value)) {
        out = "0";
        return;
    }
    bool negative = value < 0;
    if (negative)
        value = -value;
    // Unit 0 or an unknown unit chooses automatically: the value is divided by 1024 while it is
    // 1000 or more, up to TB. Units 1 to 5 fix B to TB.
    int u = unit;
    if (u < 0 || u > 5)
        u = 0;
    if (u == 0) {
        u = 1;
        while (value >= 1000.0 && u < 5) {
            value /= 1024.0;
            ++u;
        }
    } else {
        for (int k = 1; k < u; ++k)
            value /= 1024.0;
    }
    if (u == 1) {
        out = number_fixed(value, six_decimals ? 6 : 0);
        num_trim_zeros(out);
        if (three_digits)
            num_three_digits(out, 0);
    } else {
        // 1000 bytes becomes 0.9765625, is rounded to 0.98, and prints "0.98KB", or "0.98 KB" when
        // plain. Sizes in bytes show no decimals unless six_decimals is set.
        if (six_decimals)
            out = number_fixed(value, 6);
        else
            out = number_fixed(num_round_places(value, 2), plain ? 2 : 6);
        num_trim_zeros(out);
        if (three_digits)
            num_three_digits(out, 1);
    }
    if (!plain)
        num_group_thousands(out);
    if (suffix) {
        if (plain)
            out.push_back(' ');
        out += kUnits[u - 1];
    }
    // The sign is added last, so trimming and grouping only ever see digits.
    if (negative)
        out.insert(out.begin(), '-');
}

// ---------------------------------------------------------------------------
// Windows.

int win_channel_name_append(QWidget* window, std::string& out)
{
    WindowRecord* rec = window ? win_record_of(window) : nullptr;
    // Only channel windows append their name; otherwise out is left unchanged and 0 is returned.
    if (!rec || rec->type != kWinChannel)
        return 0;
    out += rec->name;
    return 1;
}
