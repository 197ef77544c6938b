/*
 * Text identifiers: the handlers in the anonymous namespace gather their arguments and pass them
 * to exported rule functions that work on plain string_views, so each rule can be used without an
 * identifier call. The word of the call picks the variant: is_cs looks for "cs(" to make a search
 * byte for byte, and id_replace looks for "replacex" to switch from pair-by-pair replacing to a
 * single pass. Every search goes through find_in, whose match length can differ from the pattern's
 * when case is ignored, so loops resume after the matched text, not after the pattern's size.
 * Results are kept within kLongText; builders that would pass it return kTokErrTooLong with the
 * output cleared or unchanged.
 */
#include "identifiers/text_identifiers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "identifiers/tokens.h"
#include "script/eval/conditions.h"

namespace {

// A written number as the standard conversion reads it: leading blanks, an
// optional sign, digits; anything after the digits is ignored.
long long number_of(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool is_cs(const IdentCall& call)
{
    // Uses the token text when there is one, otherwise the call's name.
    const std::string_view word = call.token ? std::string_view(call.token->text) : call.name;
    const std::size_t paren = word.find('(');
    // Only the text up to the first '(' is searched, and it must hold at least two characters
    // before it: "poscs(" gives true, "pos(" false; a word without '(' gives false, since the
    // searched part is then empty.
    return paren >= 2 && text_find_nocase(word.substr(0, paren + 1), "cs(") != std::string_view::npos;
}

// Finds the pattern at or after `from`, byte for byte or with the case of
// every letter ignored, Turkish ones too, as isin and $istok take them
// ($pos(ŞEKER, şek) is 1); `length` gets the bytes of the text the match
// covers, which without case can differ from the pattern's ("İ" for "i").
std::size_t find_in(std::string_view text, std::string_view pattern, std::size_t from, bool cs,
                    std::size_t& length)
{
    length = pattern.size();
    // An empty pattern never matches, and a start past the end gives npos, which is what ends the
    // search loops below; a start equal to the size is still allowed.
    if (pattern.empty() || from > text.size())
        return std::string_view::npos;
    if (cs)
        return text.find(pattern, from);
    return text_find_folded(text, pattern, from, length);
}

std::vector<std::string_view> all_args(const IdentCall& call)
{
    std::vector<std::string_view> out;
    for (int i = 0; i < ident_arg_count(call); ++i)
        out.emplace_back(ident_arg(call, i));
    return out;
}

// size() counts bytes, so a letter that takes several bytes counts more than once.
int id_len(IdentCall& call)
{
    *call.value = std::to_string(ident_arg(call, 0).size());
    return ident_finish(call);
}

int id_left(IdentCall& call)
{
    std::string out;
    text_left(ident_arg(call, 0), ident_arg(call, 1), out);
    return ident_result(call, 0, out);
}

int id_right(IdentCall& call)
{
    std::string out;
    text_right(ident_arg(call, 0), ident_arg(call, 1), out);
    return ident_result(call, 0, out);
}

int id_mid(IdentCall& call)
{
    std::string out;
    const bool has_len = ident_arg_count(call) == 3;
    text_mid(ident_arg(call, 0), ident_arg(call, 1), has_len, ident_arg(call, 2), out);
    return ident_result(call, 0, out);
}

int id_str(IdentCall& call)
{
    std::string out;
    // text_repeat's return value becomes the result code, so a too-long repetition reaches
    // ident_result as kTokErrTooLong.
    return ident_result(call, text_repeat(ident_arg(call, 0), ident_arg(call, 1), out), out);
}

int id_pos(IdentCall& call)
{
    std::string out;
    text_position(ident_arg(call, 0), ident_arg(call, 1), ident_arg_count(call) == 3,
                  ident_arg(call, 2), is_cs(call), out);
    return ident_result(call, 0, out);
}

int id_count(IdentCall& call)
{
    std::string out;
    text_count(all_args(call), is_cs(call), out);
    return ident_result(call, 0, out);
}

int id_remove(IdentCall& call)
{
    std::string out;
    text_remove_all(all_args(call), is_cs(call), out);
    return ident_result(call, 0, out);
}

int id_replace(IdentCall& call)
{
    // The text plus search and replacement pairs make an odd count; an even count is error 6.
    if (ident_arg_count(call) % 2 == 0)
        return ident_error(call.token, call.work, 6);
    const std::string_view word = call.token->text;
    const bool at_once = text_find_nocase(word, "replacex") != std::string_view::npos;
    std::string out;
    const int code = at_once ? text_replace_at_once(all_args(call), is_cs(call), out)
                             : text_replace_each(all_args(call), is_cs(call), out);
    return ident_result(call, code, out);
}

int id_case(IdentCall& call, bool upper)
{
    // Exactly one argument is needed; any value from 0 up ends the call with that value.
    const int r = ident_args_range(call, 1, 1);
    if (r >= 0)
        return r;
    std::string out = text_letters_case(ident_arg(call, 0), upper);
    return ident_result(call, 0, out);
}

int id_upper(IdentCall& call)
{
    return id_case(call, true);
}

int id_lower(IdentCall& call)
{
    return id_case(call, false);
}

int id_qt(IdentCall& call)
{
    std::string out = ident_arg(call, 0);
    // "noqt(" in the word strips the quotes; every other spelling adds them.
    const bool add = text_find_nocase(call.token->text, "noqt(") == std::string::npos;
    if (add)
        text_add_quotes(out);
    else
        text_strip_quotes(out);
    return ident_result(call, 0, out);
}

int id_strip(IdentCall& call)
{
    std::string out;
    // Two arguments with an empty second give an empty result, rather than stripping with no
    // switches at all.
    if (!(ident_arg_count(call) == 2 && ident_arg(call, 1).empty()))
        text_strip_for_script(ident_arg(call, 0), ident_arg_count(call) == 2, ident_arg(call, 1), out);
    return ident_result(call, 0, out);
}

int id_asc(IdentCall& call)
{
    const std::string& c = ident_arg(call, 0);
    std::string out;
    // The first byte, 0 to 255, so for a multibyte letter only its lead byte is reported.
    if (!c.empty())
        out = std::to_string(static_cast<unsigned char>(c[0]));
    return ident_result(call, 0, out);
}

int id_chr(IdentCall& call)
{
    const std::string& n = ident_arg(call, 0);
    std::string out;
    if (!n.empty()) {
        // Only the low 8 bits count: "321" gives "A" (321 & 255 is 65), and a value whose low byte
        // is 0 gives nothing.
        const char c = static_cast<char>(number_of(n) & 0xff);
        if (c)
            out.push_back(c);
    }
    return ident_result(call, 0, out);
}

int id_ord(IdentCall& call)
{
    std::string out;
    text_ordinal(ident_arg(call, 0), out);
    return ident_result(call, 0, out);
}

int id_iscase(IdentCall& call)
{
    const std::string& t = ident_arg(call, 0);
    const bool upper = text_find_nocase(call.token->text, "isupper(") != std::string::npos;
    std::string out;
    // An empty text gives an empty result rather than $true or $false.
    if (!t.empty())
        out = cond_letters_all_of_case(t, upper) ? "$true" : "$false";
    return ident_result(call, 0, out);
}

int id_notags(IdentCall& call)
{
    std::string out;
    text_strip_speech_tags(ident_arg(call, 0), out);
    return ident_result(call, 0, out);
}

} // namespace

// ---------------------------------------------------------------------------
// The rules, on plain texts.

void text_strip_speech_tags(std::string_view t, std::string& out)
{
    // Tags with a value run to the next backslash; the two without one are
    // whole words.
    static const char* const kValued[] = {"\\spd=", "\\pit=", "\\vol=", "\\pau=", "\\chr=", "\\ctx="};
    static const char* const kBare[] = {"\\emp\\", "\\rst\\"};
    out.clear();
    std::size_t i = 0;
    while (i < t.size()) {
        bool taken = false;
        if (t[i] == '\\') {
            for (const char* tag : kValued) {
                const std::string_view tv(tag);
                if (t.size() - i >= tv.size() && text_equal_nocase(t.substr(i, tv.size()), tv)) {
                    const std::size_t end = t.find('\\', i + tv.size());
                    // A valued tag with no closing backslash removes the rest of the text;
                    // "a\spd=5\b" gives "ab".
                    i = end == std::string_view::npos ? t.size() : end + 1;
                    taken = true;
                    break;
                }
            }
            if (!taken)
                for (const char* tag : kBare) {
                    const std::string_view tv(tag);
                    if (t.size() - i >= tv.size() && text_equal_nocase(t.substr(i, tv.size()), tv)) {
                        i += tv.size();
                        taken = true;
                        break;
                    }
                }
        }
        // Backslashes that start no known tag are copied like any other byte.
        if (!taken)
            out.push_back(t[i++]);
    }
}

void text_left(std::string_view t, std::string_view n_text, std::string& out)
{
    out.clear();
    if (t.empty() || n_text.empty())
        return;
    const long long n = number_of(std::string(n_text));
    const long long len = static_cast<long long>(t.size());
    // n > 0 takes the first n bytes, capped at the length; n < 0 drops |n| bytes from the end, so
    // "hello" with -2 gives "hel". n of 0, at or below -length, or unreadable gives nothing.
    if (n > 0)
        out.assign(t.substr(0, static_cast<std::size_t>(n < len ? n : len)));
    else if (n < 0 && n > -len)
        out.assign(t.substr(0, static_cast<std::size_t>(len + n)));
}

void text_right(std::string_view t, std::string_view n_text, std::string& out)
{
    out.clear();
    if (t.empty() || n_text.empty())
        return;
    const long long n = number_of(std::string(n_text));
    const long long len = static_cast<long long>(t.size());
    // n > 0 keeps the last n bytes; n < 0 drops the first |n|, so "hello" with -2 gives "llo".
    if (n > 0)
        out.assign(t.substr(static_cast<std::size_t>(n < len ? len - n : 0)));
    else if (n < 0 && n > -len)
        out.assign(t.substr(static_cast<std::size_t>(-n)));
}

void text_mid(std::string_view t, std::string_view s_text, bool has_len, std::string_view l_text,
              std::string& out)
{
    out.clear();
    if (t.empty() || s_text.empty() || (has_len && l_text.empty()))
        return;
    const long long len = static_cast<long long>(t.size());
    long long s = number_of(std::string(s_text));
    long long start;
    // The start counts from 1, 0 is read as 1, and a negative start counts back from the end: -2
    // on "hello" starts at index 3, giving "lo"; a start before the text or past it gives nothing.
    if (s >= 1)
        start = s - 1;
    else if (s == 0)
        start = 0;
    else {
        if (s < -len)
            return;
        start = len + s;
    }
    if (start >= len)
        return;
    // No length means the rest of the text; both a missing and a written length are held to 9998.
    long long l = has_len ? number_of(std::string(l_text)) : 9999;
    if (l > 9998)
        l = 9998;
    const std::string_view part = t.substr(static_cast<std::size_t>(start));
    const long long plen = static_cast<long long>(part.size());
    // A length of 0 gives the number of bytes from the start to the end: "hello" from 2 gives "4".
    // A negative length drops that many bytes from the end of that part.
    if (l == 0) {
        out = std::to_string(plen);
    } else if (l > 0) {
        out.assign(part.substr(0, static_cast<std::size_t>(l < plen ? l : plen)));
    } else if (l > -plen) {
        out.assign(part.substr(0, static_cast<std::size_t>(plen + l)));
    }
}

int text_repeat(std::string_view t, std::string_view n_text, std::string& out)
{
    out.clear();
    if (t.empty() || n_text.empty())
        return 0;
    const long long n = number_of(std::string(n_text));
    // An empty text, an empty count or a count of 0 or below gives an empty result and code 0.
    if (n <= 0)
        return 0;
    // Compared by division: a huge count must not overflow the product.
    if (n > static_cast<long long>(kLongText / t.size()))
        return kTokErrTooLong;
    for (long long i = 0; i < n; ++i)
        out.append(t);
    return 0;
}

void text_position(std::string_view t, std::string_view s, bool has_n, std::string_view n_text,
                   bool cs, std::string& out)
{
    out.clear();
    if (t.empty() || s.empty() || (has_n && n_text.empty()))
        return;
    // Without an occurrence number the first match's 1-based position is given, or nothing.
    if (!has_n) {
        std::size_t length = 0;
        const std::size_t at = find_in(t, s, 0, cs, length);
        if (at != std::string_view::npos)
            out = std::to_string(at + 1);
        return;
    }
    const long long n = number_of(std::string(n_text));
    long long seen = 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t length = 0;
        const std::size_t at = find_in(t, s, from, cs, length);
        if (at == std::string_view::npos)
            break;
        ++seen;
        if (n >= 1 && seen == n) {
            out = std::to_string(at + 1);
            return;
        }
        // Resuming after the matched text makes occurrences never overlap: "aa" in "aaaa" counts
        // 2, so 0 gives "2" and 3 gives nothing.
        from = at + length;
    }
    if (n <= 0)
        out = std::to_string(seen);
}

// Sums the non-overlapping matches of every argument after the first in the first; empty patterns
// are skipped and no arguments give "0".
void text_count(const std::vector<std::string_view>& args, bool cs, std::string& out)
{
    long long total = 0;
    const std::string_view t = args.empty() ? std::string_view() : args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view s = args[i];
        if (s.empty())
            continue;
        std::size_t length = 0;
        for (std::size_t at = find_in(t, s, 0, cs, length); at != std::string_view::npos;
             at = find_in(t, s, at + length, cs, length))
            ++total;
    }
    out = std::to_string(total);
}

namespace {

// Every occurrence of s in text replaced by r, left to right, resuming
// after each match; 9 when the result would pass the long text size.
int replace_one(std::string& text, std::string_view s, std::string_view r, bool cs, std::string& work)
{
    if (s.empty())
        return 0;
    // work collects the new text and is swapped in only after every check passes, so on
    // kTokErrTooLong or with no match text is left unchanged.
    work.clear();
    std::size_t from = 0;
    bool found = false;
    for (;;) {
        std::size_t length = 0;
        const std::size_t at = find_in(text, s, from, cs, length);
        if (at == std::string::npos)
            break;
        if (work.size() + (at - from) + r.size() > kLongText)
            return kTokErrTooLong;
        work.append(text, from, at - from);
        work.append(r);
        from = at + length;
        found = true;
    }
    if (!found)
        return 0;
    if (work.size() + (text.size() - from) > kLongText)
        return kTokErrTooLong;
    work.append(text, from, std::string::npos);
    text.swap(work);
    return 0;
}

} // namespace

void text_remove_all(const std::vector<std::string_view>& args, bool cs, std::string& out)
{
    out.assign(args.empty() ? std::string_view() : args[0]);
    std::string work;
    // Each pattern is removed from the text that the previous ones left, so removing one pattern
    // can join text that a later pattern then matches.
    for (std::size_t i = 1; i < args.size(); ++i)
        replace_one(out, args[i], {}, cs, work);
}

int text_replace_each(const std::vector<std::string_view>& args, bool cs, std::string& out)
{
    out.assign(args.empty() ? std::string_view() : args[0]);
    std::string work;
    // Pairs apply in turn, each to the result of the last, so later pairs can rewrite earlier
    // replacements: "ab" with a→b then b→c gives "cc". A trailing argument without a partner is
    // ignored, and any error clears the output.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const int code = replace_one(out, args[i], args[i + 1], cs, work);
        if (code) {
            out.clear();
            return code;
        }
    }
    return 0;
}

// One pass over the text: at each position the first pair, in argument order, whose search text
// matches there wins, and replaced text is never scanned again, so "ab" with a→b, b→c gives "bc".
int text_replace_at_once(const std::vector<std::string_view>& args, bool cs, std::string& out)
{
    out.clear();
    if (args.empty())
        return 0;
    const std::string_view t = args[0];
    std::size_t i = 0;
    while (i < t.size()) {
        bool replaced = false;
        for (std::size_t k = 1; k + 1 < args.size(); k += 2) {
            const std::string_view s = args[k];
            if (s.empty())
                continue;
            std::size_t length = s.size();
            if (cs ? t.compare(i, s.size(), s) == 0
                   : (length = text_match_folded_at(t, i, s)) != std::string_view::npos) {
                if (out.size() + args[k + 1].size() > kLongText) {
                    out.clear();
                    return kTokErrTooLong;
                }
                out.append(args[k + 1]);
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            if (out.size() + 1 > kLongText) {
                out.clear();
                return kTokErrTooLong;
            }
            out.push_back(t[i++]);
        }
    }
    return 0;
}

void text_ordinal(std::string_view n, std::string& out)
{
    out.assign(n);
    if (n.empty())
        return;
    const char last = n.back();
    if (last < '0' || last > '9')
        return;
    // A tens digit of 1 always gives "th": "11" becomes "11th", "21" "21st", "112" "112th"; text
    // whose last character is not a digit is returned unchanged.
    const bool teen = n.size() >= 2 && n[n.size() - 2] == '1';
    if (last == '1' && !teen)
        out += "st";
    else if (last == '2' && !teen)
        out += "nd";
    else if (last == '3' && !teen)
        out += "rd";
    else
        out += "th";
}

void text_strip_for_script(std::string_view t, bool has_switches, std::string_view switches,
                           std::string& out)
{
    out.assign(t);
    // Without switches bold, underline, reverse and colour are stripped; given switches replace
    // that set rather than adding to it.
    int set = kStripBold | kStripUnderline | kStripReverse | kStripColour;
    if (has_switches) {
        set = 0;
        for (char c : switches) {
            switch (text_lower_char(c)) {
            case 'b': set |= kStripBold; break;
            case 'u': set |= kStripUnderline; break;
            case 'r': set |= kStripReverse; break;
            case 'c': set |= kStripColour; break;
            case 't': set |= kStripTab; break;
            // "m" the /strip setting itself; "o" that setting as incoming
            // messages get it, under the only-over-a-count option.
            case 'm': set = strip_setting_flags > 0 ? strip_setting_flags : 0; break;
            case 'o': set = -1; break;
            default: break;
            }
            // "m" or "o" ends the scan, so letters after them are ignored and letters before them
            // are overwritten: "tm" yields only the /strip setting, without the tab flag.
            if (c == 'm' || c == 'M' || c == 'o' || c == 'O')
                break;
        }
    }
    if (set != 0)
        text_strip_codes(out, set);
    // Leading spaces are trimmed whether or not anything was stripped.
    text_trim_left_char(out, ' ');
}

void text_identifiers_register()
{
    static const struct {
        const char* family;
        IdentHandler handler;
    } kFamilies[] = {
        {"id_len", id_len},       {"id_left", id_left},     {"id_right", id_right},
        {"id_mid", id_mid},       {"id_str", id_str},       {"id_pos", id_pos},
        {"id_count", id_count},   {"id_remove", id_remove}, {"id_replace", id_replace},
        {"id_upper", id_upper},   {"id_lower", id_lower},   {"id_qt", id_qt},
        {"id_strip", id_strip},   {"id_asc", id_asc},       {"id_chr", id_chr},
        {"id_ord", id_ord},       {"id_iscase", id_iscase}, {"id_notags", id_notags},
    };
    for (const auto& f : kFamilies)
        ident_register_family(f.family, f.handler);
}
