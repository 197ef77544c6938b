/*
 * Byte-string helpers used across the program: bounded copies into sized buffers, ASCII and
 * Unicode case folding, case-insensitive comparison, search and sorting, stripping of formatting
 * control bytes, and small trimming and quoting edits. ASCII bytes are mapped one by one with
 * text_lower_char and text_upper_char. Non-ASCII text is decoded with utf8_char_at or
 * utf8_sequence_at and mapped through QChar or QString. A byte that starts no UTF-8 character is
 * kept as a raw byte rather than replaced. The strip and code-detection routines read the
 * module-level settings, and the lead-byte test reads main_settings.lang_sjis, so results follow
 * those values.
 */
#include "core/text_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/color_code.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/text_fold.h"

#include <QString>

// A negative code_set in text_strip_codes uses these flags instead of its own.
int strip_setting_flags = 0;
// When nonzero, stripping by the settings happens only if the text holds more than
// strip_setting_over_count codes.
int strip_setting_over_only = 0;
int strip_setting_over_count = 50;
// Lets strip_walk step over whole UTF-8 characters when the text is detected as UTF-8.
int lang_setting_utf = 1;
// When nonzero, a double-byte lead byte and the byte after it are stepped over together.
int lang_setting_multibyte = 0;

// The lead bytes of the double-byte code sets: 0x81..0x9F and 0xE0..0xFC in
// Shift-JIS, 0x81..0xFE in the others (GBK, Big5, the Korean set).
bool text_mbcs_lead_byte(unsigned char byte)
{
    if (main_settings.lang_sjis)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return byte >= 0x81 && byte <= 0xFE;
}

namespace {

constexpr bool kUnbounded(std::size_t declared_size)
{
    // Declared sizes of 10 or less, 0 included, are not capped by buf_copy.
    return declared_size <= 10;
}

inline unsigned char fold(unsigned char c)
{
    return static_cast<unsigned char>(text_lower_char(static_cast<char>(c)));
}

// The caller must ensure pos + pattern.size() <= text.size(); no bounds are checked here.
inline bool equal_nocase_at(std::string_view text, std::size_t pos, std::string_view pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (fold(static_cast<unsigned char>(text[pos + i])) !=
            fold(static_cast<unsigned char>(pattern[i])))
            return false;
    }
    return true;
}

// Length of the well-formed multibyte character at pos, or 0 when there is
// none there (a 7-bit byte or a broken sequence).
std::size_t utf8_char_length_at(std::string_view text, std::size_t pos)
{
    const int len = utf8_sequence_at(text, pos);
    // A length of 1, a 7-bit byte or a broken sequence, is reported as 0 so callers can tell a
    // real multibyte character apart.
    return len > 1 ? static_cast<std::size_t>(len) : 0;
}

bool is_code_byte(unsigned char c)
{
    return c == 0x02 || c == 0x03 || c == 0x09 || c == 0x0F || c == 0x16 || c == 0x1F;
}

// Walks the text once. With `apply` the kept bytes are moved down over the
// removed ones; without it the codes are only counted.
int strip_walk(std::string& text, int code_set, bool apply)
{
    // The 0x0F byte is removed only when code_set is exactly 15 or 31, not whenever some of those
    // bits are set.
    const bool strip_plain = (code_set == 15 || code_set == 31);
    // Whole-character skipping applies only when the setting is on and utf8_detect returns 2 for
    // this text.
    const bool utf = lang_setting_utf != 0 && utf8_detect(std::string_view(text)) == 2;
    const bool mbcs = lang_setting_multibyte != 0;

    const std::size_t n = text.size();
    std::size_t out = 0;
    std::size_t pos = 0;
    int removed = 0;
    // Kept bytes move down over removed ones; memmove handles the overlap, and no move happens
    // until something has been removed, while out equals pos.
    auto keep = [&](std::size_t count) {
        if (apply && out != pos)
            std::memmove(&text[out], &text[pos], count);
        out += count;
        pos += count;
    };

    while (pos < n) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (utf && c >= 0x80) {
            const std::size_t len = utf8_char_length_at(text, pos);
            // A broken sequence is kept one byte at a time, so a later byte can still be read as a
            // code.
            keep(len ? len : 1);
            continue;
        }
        if (mbcs && c >= 0x80 && text_mbcs_lead_byte(c)) {
            // The lead byte and its trail are kept together, so the trail byte is never read as a
            // code; a lead byte at the end is kept alone.
            keep(pos + 1 < n ? 2 : 1);
            continue;
        }
        std::size_t code_len = 0;
        switch (c) {
        case 0x02:
            code_len = (code_set & kStripBold) ? 1 : 0;
            break;
        case 0x1F:
            code_len = (code_set & kStripUnderline) ? 1 : 0;
            break;
        case 0x16:
            code_len = (code_set & kStripReverse) ? 1 : 0;
            break;
        case 0x09:
            code_len = (code_set & kStripTab) ? 1 : 0;
            break;
        case 0x0F:
            code_len = strip_plain ? 1 : 0;
            break;
        case 0x03:
            if (code_set & kStripColour) {
                const int digits = color_code_parse(std::string_view(text).substr(pos),
                                                    nullptr, nullptr, 0, 0);
                // The colour byte and the digits color_code_parse counts are removed as one code;
                // a parse of 2 digits removes 3 bytes.
                code_len = 1 + static_cast<std::size_t>(digits);
            }
            break;
        default:
            break;
        }
        if (code_len == 0) {
            keep(1);
            continue;
        }
        // Each code counts once however many bytes it spans.
        ++removed;
        pos += code_len;
    }
    // Counting mode leaves the string untouched.
    if (apply)
        text.resize(out);
    return removed;
}

} // namespace


// ---------------------------------------------------------------------------

std::size_t buf_text_capacity(std::size_t declared_size)
{
    // Known text lengths and their matching buffer sizes map to the same capacity; any other size
    // leaves one byte for a terminator, so a size of 64 holds 63.
    switch (declared_size) {
    case 0:
        return 0;
    case kShortText:
    case kShortTextSize:
        return kShortText;
    case kMediumText:
    case kMediumTextSize:
        return kMediumText;
    case kLongText:
    case kLongTextSize:
        return kLongText;
    default:
        return declared_size - 1;
    }
}

std::size_t buf_copy(std::string& buf, std::size_t declared_size, std::string_view text)
{
    // Sizes of 10 or less skip the cap and copy the whole text.
    if (!kUnbounded(declared_size)) {
        const std::size_t cap = buf_text_capacity(declared_size);
        if (text.size() > cap)
            text = text.substr(0, cap);
    }
    buf.assign(text.data(), text.size());
    return buf.size();
}

std::size_t buf_copy(std::string& buf, std::size_t declared_size, const char* text)
{
    if (!text) {
        buf.clear();
        return 0;
    }
    if (!kUnbounded(declared_size)) {
        // Never read further than the capacity, even on unterminated input.
        const std::size_t cap = buf_text_capacity(declared_size);
        // strnlen stops at the capacity, so an unterminated input is never read past it.
        return buf_copy(buf, declared_size, std::string_view(text, strnlen(text, cap)));
    }
    return buf_copy(buf, declared_size, std::string_view(text));
}

// ---------------------------------------------------------------------------

void text_lower(std::string& text)
{
    for (char& c : text)
        c = text_lower_char(c);
}

bool text_fold_dotted_capital_i(std::string& word)
{
    // Every occurrence of this two-byte sequence becomes a single 'i', and the string shrinks by
    // one byte per hit.
    std::size_t at = word.find("\xC4\xB0");
    if (at == std::string::npos)
        return false;
    std::size_t out = at;
    // out never passes in, so the compaction can write into the same string it reads.
    for (std::size_t in = at; in < word.size();) {
        if (in + 1 < word.size() && word[in] == '\xC4' && word[in + 1] == '\xB0') {
            word[out++] = 'i';
            in += 2;
        } else {
            word[out++] = word[in++];
        }
    }
    word.resize(out);
    return true;
}

void text_upper(std::string& text)
{
    for (char& c : text)
        c = text_upper_char(c);
}

std::string text_lower_copy(std::string_view text)
{
    std::string out(text);
    text_lower(out);
    return out;
}

bool text_equal_folded(std::string_view a, std::string_view b, bool dotless_as_i)
{
    // Two ASCII texts are compared without building folded copies.
    if (text_is_ascii(a) && text_is_ascii(b))
        return text_equal_nocase(a, b);
    return text_fold_case(a, dotless_as_i) == text_fold_case(b, dotless_as_i);
}

bool text_is_ascii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

namespace {

// Folds a run of whole UTF-8 characters.
void fold_run(std::string_view run, bool dotless_as_i, std::string& out)
{
    if (run.empty())
        return;
    // Pure ASCII runs skip the QString conversion.
    if (text_is_ascii(run)) {
        out += text_lower_copy(run);
        return;
    }
    const QString s = QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size()));
    // Letters that fold to more than one (a sharp s) fold on as a whole.
    out += text_fold_case_units(s, dotless_as_i).toCaseFolded().toStdString();
}

}  // namespace

std::string text_fold_case(std::string_view text, bool dotless_as_i)
{
    if (text_is_ascii(text))
        return text_lower_copy(text);
    // A byte that starts no UTF-8 character (text in another code page) is
    // kept as it is: read as a replacement sign it would make "\xE7ay" and
    // "\xFEay" one name, one table item, one equal pair.
    std::string out;
    out.reserve(text.size());
    // run marks the start of bytes not yet folded; ASCII bytes and well-formed characters only
    // extend it.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        int n = 0;
        utf8_char_at(text, i, n);
        if (n > 0) {
            i += static_cast<std::size_t>(n);
            continue;
        }
        // A byte with no UTF-8 length ends the run: the run so far is folded and the byte is
        // appended unchanged.
        fold_run(text.substr(run, i - run), dotless_as_i, out);
        out += text[i];
        run = ++i;
    }
    // The trailing run, or the whole text when no byte broke it, is folded here.
    fold_run(text.substr(run), dotless_as_i, out);
    return out;
}

std::string text_letters_case(std::string_view text, bool upper)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int n = 0;
        // ASCII bytes are not passed to utf8_char_at, so n stays 0 and they take the single-byte
        // path.
        const char32_t code = c < 0x80 ? c : utf8_char_at(text, i, n);
        // A byte that starts no character is copied unchanged; ASCII letters change case.
        if (n < 2) {
            out += static_cast<char>(c < 0x80 ? (upper ? text_upper_char(static_cast<char>(c))
                                                       : text_lower_char(static_cast<char>(c)))
                                              : static_cast<char>(c));
            ++i;
            continue;
        }
        // The dotted capital's own lower case is two characters, an "i" and
        // a combining dot; the "i" alone keeps one for one.
        const char32_t to = upper ? QChar::toUpper(code) : code == 0x130 ? U'i' : QChar::toLower(code);
        // Unmapped characters, or mappings past the Unicode range, keep their original bytes, so
        // the text is not re-encoded.
        if (to == code || to > 0x10FFFF)
            out.append(text.substr(i, static_cast<std::size_t>(n)));
        else
            utf8_append(out, to);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

char32_t text_folded_char_at(std::string_view text, std::size_t pos, std::size_t& length)
{
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    length = 1;
    if (c < 0x80)
        return static_cast<unsigned char>(text_lower_char(static_cast<char>(c)));
    int n = 0;
    const char32_t code = utf8_char_at(text, pos, n);
    // A byte that starts no character gets 0x110000 plus the byte: above every code point, so it
    // never equals a real character, and different for each byte value.
    if (n < 2)
        return 0x110000 + c;
    length = static_cast<std::size_t>(n);
    // The dotted capital folds to a plain 'i' here too, matching text_letters_case and
    // text_sort_weight.
    return code == 0x130 ? U'i' : QChar::toLower(code);
}

std::string text_upper_copy(std::string_view text)
{
    std::string out(text);
    text_upper(out);
    return out;
}

bool text_equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && equal_nocase_at(a, 0, b);
}

int text_compare_nocase(std::string_view a, std::string_view b)
{
    // Folded bytes are compared up to the shorter length; if that prefix matches, the shorter text
    // sorts first, so "ab" comes before "abc".
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = fold(static_cast<unsigned char>(a[i]));
        const unsigned char cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string text_first_word_of(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::string();
    const std::size_t end = text.find(' ', start);
    // All-blank text gives an empty word; with no later space the word runs to the end.
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool text_is_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool text_is_integer(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text_is_digits(text);
}

int text_to_int_clamped(const std::string& text)
{
    // strtoll gives 0 for text with no leading number; values past the int range, including those
    // clamped by strtoll itself, clamp to INT_MAX or INT_MIN.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::string text_trim_blanks(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(' ');
    // start was found, so end is at or after it and the length is at least 1.
    return text.substr(start, end - start + 1);
}

std::string text_collapse_blanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Spaces at the start and every space after a kept space are skipped, so "  a   b  "
        // becomes "a b " and then loses the trailing space below.
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::uint32_t text_sort_weight(char32_t code)
{
    char32_t c = code;
    if (c < 0x80)
        c = static_cast<unsigned char>(text_lower_char(static_cast<char>(c)));
    else if (c == 0x130)
        c = U'i';
    else if (c <= 0x10FFFF)
        c = QChar::toLower(c);
    // Twice the code, so that each Turkish letter finds a place of its own
    // right after its base letter.
    switch (c) {
    // Example: 'c' weighs 198, 'ç' 199 and 'd' 200, so 'ç' sorts between them.
    case 0xE7: return 2 * U'c' + 1;   // ç
    case 0x11F: return 2 * U'g' + 1;  // ğ
    // 'h' weighs 208, 'ı' 209 and 'i' 210.
    case 0x131: return 2 * U'h' + 1;  // ı, before i
    case 0xF6: return 2 * U'o' + 1;   // ö
    case 0x15F: return 2 * U's' + 1;  // ş
    case 0xFC: return 2 * U'u' + 1;   // ü
    default: return 2 * static_cast<std::uint32_t>(c);
    }
}

int text_sort_compare(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    auto next = [](std::string_view t, std::size_t& at) {
        const unsigned char c = static_cast<unsigned char>(t[at]);
        int n = 0;
        const char32_t code = c < 0x80 ? c : utf8_char_at(t, at, n);
        if (c < 0x80 || n < 2) {
            ++at;
            // A byte that starts no character weighs twice its byte value.
            return c < 0x80 ? text_sort_weight(c) : 2u * c;
        }
        at += static_cast<std::size_t>(n);
        return text_sort_weight(code);
    };
    while (i < a.size() && j < b.size()) {
        // Two ASCII characters (most of what lists hold) are weighed by
        // their folded bytes alone.
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        // The OR is below 0x80 only when both bytes are ASCII.
        if ((ca | cb) < 0x80) {
            if (ca != cb) {
                // fold maps both bytes to lower case, so "A" and "a" compare equal here.
                const unsigned char fa = fold(ca), fb = fold(cb);
                if (fa != fb)
                    return fa < fb ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        const std::uint32_t wa = next(a, i);
        const std::uint32_t wb = next(b, j);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // When one text is a prefix of the other, the longer sorts after it.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

bool text_starts_with_nocase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equal_nocase_at(text, 0, prefix);
}

std::string_view text_skip_blanks(std::string_view text)
{
    return text.substr(text_skip_blanks(text, 0));
}

std::size_t text_skip_blanks(std::string_view text, std::size_t from)
{
    while (from < text.size() && text[from] == ' ')
        ++from;
    return from;
}

// ---------------------------------------------------------------------------

std::size_t text_find_nocase(std::string_view text, std::string_view pattern, std::size_t from)
{
    // An empty pattern, a start past the end, or too little text left gives npos.
    if (pattern.empty() || from > text.size() || text.size() - from < pattern.size())
        return std::string_view::npos;
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    const unsigned char lower = fold(first);
    // The first byte is screened against its lower and upper case; for a non-letter both are the
    // byte itself.
    const unsigned char upper =
        (lower >= 'a' && lower <= 'z') ? static_cast<unsigned char>(lower - ('a' - 'A')) : first;
    // The last start that leaves room for the whole pattern.
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t pos = from; pos <= last; ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c != lower && c != upper)
            continue;
        // The first byte already matched, so only the rest of the pattern is compared.
        if (equal_nocase_at(text, pos + 1, pattern.substr(1)))
            return pos;
    }
    return std::string_view::npos;
}

std::size_t text_match_folded_at(std::string_view text, std::size_t at, std::string_view pattern)
{
    std::size_t i = at;
    std::size_t j = 0;
    while (j < pattern.size()) {
        if (i >= text.size())
            return std::string_view::npos;
        // The same bytes are the same character (or the same lone bytes):
        // no need to read and fold them.
        const unsigned char lead = static_cast<unsigned char>(pattern[j]);
        // The byte count comes from the lead byte alone, for the byte-equality shortcut only; a
        // mismatch falls through to real decoding.
        const std::size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (j + bytes <= pattern.size() && text.compare(i, bytes, pattern.substr(j, bytes)) == 0) {
            i += bytes;
            j += bytes;
            continue;
        }
        std::size_t in_pattern = 0;
        const char32_t wanted = text_folded_char_at(pattern, j, in_pattern);
        if (wanted >= 0x110000) {
            // A byte that starts no character matches that byte, also inside
            // a character of the text, as a search byte by byte finds it.
            if (text[i] != pattern[j])
                return std::string_view::npos;
            ++i;
            ++j;
            continue;
        }
        std::size_t in_text = 0;
        if (text_folded_char_at(text, i, in_text) != wanted)
            return std::string_view::npos;
        // Text and pattern advance by their own character lengths, which can differ.
        i += in_text;
        j += in_pattern;
    }
    // The matched length is in text bytes, so it can differ from pattern.size(); a text character
    // of two bytes that folds to a pattern 'i' returns 2.
    return i - at;
}

std::size_t text_find_folded(std::string_view text, std::string_view pattern, std::size_t from,
                             std::size_t& length)
{
    length = 0;
    if (pattern.empty() || from > text.size())
        return std::string_view::npos;
    // Byte by byte, with no shortcut for ASCII ("İ" in the text matches "i"
    // in the pattern): a character of the pattern never matches from inside
    // a character of the text, while a lone byte of the pattern can.
    for (std::size_t pos = from; pos < text.size(); ++pos) {
        // Each byte position is tried in turn, including positions inside multibyte characters of
        // the text.
        const std::size_t n = text_match_folded_at(text, pos, pattern);
        if (n != std::string_view::npos) {
            length = n;
            return pos;
        }
    }
    return std::string_view::npos;
}

std::size_t text_ends_with_nocase(std::string_view text, std::string_view pattern)
{
    // Any occurrence that ends the text is the last one found by searching
    // occurrence after occurrence, so the suffix is tested directly.
    if (pattern.empty() || pattern.size() > text.size())
        return std::string_view::npos;
    // Returns the start of the suffix, not a flag.
    const std::size_t pos = text.size() - pattern.size();
    return equal_nocase_at(text, pos, pattern) ? pos : std::string_view::npos;
}

// ---------------------------------------------------------------------------

int text_strip_codes(std::string& text, int code_set)
{
    if (text.empty())
        return 0;
    if (code_set < 0) {
        // A negative code_set takes the settings; zero or negative settings strip nothing.
        code_set = strip_setting_flags;
        if (code_set <= 0)
            return 0;
        if (strip_setting_over_only) {
            // Example: with a limit of 50, a text with 50 codes is left alone and one with 51 is
            // stripped.
            const int count = strip_walk(text, code_set, false);
            if (count <= strip_setting_over_count)
                return 0;
        }
    }
    // An explicit zero strips nothing.
    if (code_set == 0)
        return 0;
    return strip_walk(text, code_set, true);
}

int text_has_codes(std::string_view text, int multibyte_flag)
{
    const bool mbcs = lang_setting_multibyte != 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            // With multibyte_flag, a whole UTF-8 character is stepped over so its bytes are not
            // tested.
            if (multibyte_flag) {
                const std::size_t len = utf8_char_length_at(text, pos);
                if (len) {
                    pos += len;
                    continue;
                }
            }
            if (mbcs && text_mbcs_lead_byte(c)) {
                // A lead byte and the next byte are stepped over together; pos can pass the end,
                // which ends the loop.
                pos += 2;
                continue;
            }
            ++pos;
            continue;
        }
        // The first code byte found ends the walk.
        if (is_code_byte(c))
            return 1;
        ++pos;
    }
    return 0;
}

// ---------------------------------------------------------------------------

void text_remove_char(std::string& text, char c)
{
    // A null character is never removed.
    if (c == '\0')
        return;
    std::size_t out = 0;
    for (char ch : text)
        if (ch != c)
            text[out++] = ch;
    text.resize(out);
}

void text_remove_chars(std::string& text, std::string_view set)
{
    if (set.empty())
        return;
    // A table indexed by byte value tests each text byte in constant time.
    bool in_set[256] = {};
    for (char ch : set)
        in_set[static_cast<unsigned char>(ch)] = true;
    std::size_t out = 0;
    for (char ch : text)
        if (!in_set[static_cast<unsigned char>(ch)])
            text[out++] = ch;
    text.resize(out);
}

void text_add_quotes(std::string& text)
{
    if (text.empty()) {
        // Empty text becomes a pair of quotes.
        text = "\"\"";
        return;
    }
    // Only a missing quote is added at each end, so a text that is a single quote stays unchanged.
    if (text.front() != '"')
        text.insert(text.begin(), '"');
    if (text.back() != '"')
        text.push_back('"');
}

void text_strip_quotes(std::string& text)
{
    if (!text.empty() && text.front() == '"') {
        // The spaces right after an opening quote go with it.
        std::size_t skip = 1;
        while (skip < text.size() && text[skip] == ' ')
            ++skip;
        text.erase(0, skip);
    }
    // A single quote alone is removed above, so nothing is left to check here.
    if (!text.empty() && text.back() == '"')
        text.pop_back();
}

void text_collapse_char(std::string& text, char c)
{
    std::size_t out = 0;
    bool pending = false; // a run of c seen after kept text
    for (char ch : text) {
        if (ch == c) {
            // A run before any kept byte is dropped, and so is one at the end, since pending is
            // only written before a kept byte; "--a--b--" with '-' gives "a-b".
            if (out > 0)
                pending = true;
            continue;
        }
        if (pending) {
            text[out++] = c;
            pending = false;
        }
        text[out++] = ch;
    }
    text.resize(out);
}

void text_squeeze_char(std::string& text, char c)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unlike text_collapse_char, runs at the ends are kept as one; "--a--" gives "-a-".
        if (text[i] == c && out > 0 && text[out - 1] == c)
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

void text_trim_left_char(std::string& text, char c)
{
    std::size_t skip = 0;
    while (skip < text.size() && text[skip] == c)
        ++skip;
    text.erase(0, skip);
}

int text_trim_right_char(std::string& text, char c)
{
    if (text.empty())
        return 0;
    std::size_t len = text.size();
    while (len > 0 && text[len - 1] == c)
        --len;
    text.resize(len);
    // Returns the index of the last kept byte: -1 when every byte was c, but 0 for an empty text.
    return static_cast<int>(len) - 1;
}

void text_first_word(std::string& text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    std::size_t end = text.find(' ', start);
    // With no space after the word, it runs to the end.
    if (end == std::string::npos)
        end = text.size();
    text = text.substr(start, end - start);
}

