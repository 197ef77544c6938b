/*
 * Matches texts against glob-style masks and builds address masks. wild_match walks mask and text
 * once, keeping a single backtrack point at the latest run of stars. wild_match_folded either
 * compares ASCII in place or case-folds both sides first, then calls wild_match. wild_match_masks
 * decides whether two masks overlap by a depth-first search over position pairs of the two masks.
 * mask_address splits "nick!user@host" and assembles its mask from the helpers in the unnamed
 * namespace, while mask_default_ban fills missing parts with '*'.
 */
#include "core/wildcard.h"

#include <cstdint>
#include <vector>

#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"

namespace {

// Folds one byte through text_lower_char; same_char uses it only when comparing without case.
inline unsigned char lower_byte(unsigned char c)
{
    return static_cast<unsigned char>(text_lower_char(static_cast<char>(c)));
}

// A non-zero case_flag compares the bytes exactly; zero lowers both bytes first, so 'A' equals
// 'a'. Folding is byte by byte, so only what text_lower_char folds in one byte is folded.
inline bool same_char(char a, char b, int case_flag)
{
    if (case_flag)
        return a == b;
    return lower_byte(static_cast<unsigned char>(a)) == lower_byte(static_cast<unsigned char>(b));
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "bob extra" gives "bob"; a part without a space is kept whole.
std::string cut_at_space(std::string_view part)
{
    const std::size_t space = part.find(' ');
    return std::string(space == std::string_view::npos ? part : part.substr(0, space));
}

// The last `count` letters of a text: a letter of several UTF-8 bytes (a
// Turkish user name) is kept whole, never cut into a broken byte.
std::string last_chars(const std::string& text, std::size_t count)
{
    std::size_t start = text.size();
    // Each round steps back one byte, then over any UTF-8 continuation bytes (10xxxxxx), landing
    // on a lead byte. Example: "abcdefghijkl" with count 10 stops at index 2 and gives
    // "cdefghijkl"; a shorter text is returned whole.
    for (std::size_t letters = 0; start > 0 && letters < count; ++letters) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
    }
    return text.substr(start);
}

// Replaces the dot-separated label that holds position `pos` by a single '*'.
void replace_label_with_star(std::string& host, std::size_t pos)
{
    // Example: host "a.b=c.d", pos 3. The dot before is at 1, so the label starts at 2; the next
    // dot is at 5; the result is "a.*.d". With no dot before, the label starts at 0; with none
    // after, the star ends the host.
    const std::size_t dot_before = host.rfind('.', pos);
    const std::size_t start = dot_before == std::string::npos ? 0 : dot_before + 1;
    const std::size_t end = host.find('.', pos);
    std::string result = host.substr(0, start);
    result += '*';
    if (end != std::string::npos)
        result += host.substr(end);
    host = std::move(result);
}

// Hides the label of a cloaked host: the one holding '=' or, on an IRCX
// server, the one holding "XXX".
void hide_cloaked_label(std::string& host, bool ircx)
{
    // '=' wins over "XXX": the second search runs only when the host has no '='. Only the first
    // hit is hidden.
    std::size_t pos = host.find('=');
    if (pos == std::string::npos) {
        if (!ircx)
            return;
        pos = host.find("XXX");
        if (pos == std::string::npos)
            return;
    }
    replace_label_with_star(host, pos);
}

// True for hosts such as "10.0.?.*", made of digits, dots, '*' and '?' alone; an empty host counts
// as numeric too.
bool is_numeric_host(const std::string& host)
{
    for (char c : host) {
        if (!is_digit(c) && c != '.' && c != '*' && c != '?')
            return false;
    }
    return true;
}

// Digits become '?', except in the last two labels of a host with two or
// more dots.
std::string digits_to_question_marks(const std::string& host)
{
    // Dots are counted first, so the loop knows which dot opens the last two labels.
    std::size_t dots = 0;
    for (char c : host)
        dots += c == '.';
    std::string result = host;
    std::size_t seen = 0;
    for (char& c : result) {
        if (c == '.') {
            ++seen;
            // The loop stops at the dot that leaves exactly one more dot ahead. Example:
            // "a1.b2.c3.d4" has 3 dots and becomes "a?.b?.c3.d4"; "h1.x2" has one dot, so every
            // digit goes: "h?.x?".
            if (dots >= 2 && dots - seen == 1)
                break;
        } else if (is_digit(c)) {
            c = '?';
        }
    }
    return result;
}

// The host as used by the domain rows of mask_address.
std::string domain_form(const std::string& host, bool question_digits)
{
    if (is_numeric_host(host)) {
        const std::size_t last_dot = host.rfind('.');
        if (last_dot == std::string::npos)
            return host;
        return host.substr(0, last_dot) + ".*";
    }
    if (question_digits)
        return digits_to_question_marks(host);
    // A name with two or more dots loses its first label: "irc.example.org" gives "*.example.org",
    // while "example.org" is kept as it is.
    const std::size_t first_dot = host.find('.');
    if (first_dot != std::string::npos && host.find('.', first_dot + 1) != std::string::npos)
        return "*." + host.substr(first_dot + 1);
    return host;
}

// Search state of wild_match_masks: a plain position pair, or a '*' of the
// first (second) mask being laid over successive positions of the other one.
enum MaskStateKind : std::uint8_t { kPlain = 1, kFirstStar = 2, kSecondStar = 4 };

// One search state of wild_match_masks: i indexes mask1, j indexes mask2, and kind says whether a
// star is being laid over the other mask. Both masks are cut to kLongText first, which keeps
// positions in 32 bits.
struct MaskState {
    std::uint32_t i;
    std::uint32_t j;
    MaskStateKind kind;
};

// The bytes of the letter at `at`: a UTF-8 character whole, any other byte
// alone.
std::size_t letter_bytes(std::string_view text, std::size_t at)
{
    // `at` must lie inside the text; an ASCII byte is taken without a UTF-8 decode.
    if (static_cast<unsigned char>(text[at]) < 0x80)
        return 1;
    int n = 0;
    utf8_char_at(text, at, n);
    // When utf8_char_at reports fewer than two bytes, the byte is taken alone, so the caller
    // always moves forward.
    return n >= 2 ? static_cast<std::size_t>(n) : 1;
}

} // namespace

// Matches without recursion. A failed try returns to the latest run of stars, lets it swallow one
// more letter of text, and reruns the rest of the mask from there.
int wild_match(std::string_view mask, std::string_view text, int case_flag, int /*outer_call*/)
{
    const std::size_t mask_len = mask.size();
    const std::size_t text_len = text.size();
    std::size_t m = 0;
    std::size_t t = 0;
    bool have_star = false;
    std::size_t star_mask = 0; // mask position after the latest run of stars
    std::size_t star_text = 0; // text position its current try started at

    // Example: mask "a*c", text "abc". 'a' matches and the star is recorded with star_text 1. 'c'
    // then fails against 'b', so star_text moves to 2, and 'c' matches with both ends reached,
    // giving 1.
    for (;;) {
        bool failed = false;
        // Consumes literals, '?' and '&' until a star, a mismatch, or the end of mask or text.
        while (m < mask_len && mask[m] != '*' && t < text_len) {
            const char mc = mask[m];
            if (mc == '?') {
                // One letter, a Turkish one of two bytes too.
                ++m;
                t += letter_bytes(text, t);
            } else if (mc == '&' && (m + 1 == mask_len || mask[m + 1] == ' ')) {
                // '&' fails on a space; otherwise it takes every byte up to the next space or the
                // end of the text. Example: mask "& b" against "foo b" lets '&' take "foo", then '
                // ' and 'b' match. An '&' followed by anything else is compared as a literal.
                if (text[t] == ' ') {
                    failed = true;
                    break;
                }
                while (t < text_len && text[t] != ' ')
                    ++t;
                ++m;
            } else if (same_char(mc, text[t], case_flag)) {
                ++m;
                ++t;
            } else {
                failed = true;
                break;
            }
        }
        if (!failed) {
            // A run of stars counts as one; stars that end the mask match whatever text is left.
            if (m < mask_len && mask[m] == '*') {
                while (m < mask_len && mask[m] == '*')
                    ++m;
                if (m == mask_len)
                    return 1;
                // Only a star with text still after it becomes the backtrack point.
                if (t < text_len) {
                    // A later star takes over; earlier ones are never re-extended.
                    have_star = true;
                    star_mask = m;
                    star_text = t;
                    continue;
                }
                // Text exhausted before the rest of the mask: this try fails.
            } else if (m == mask_len && t == text_len) {
                return 1;
            }
        }
        // This try failed: the latest star takes one more character. A try
        // at the very end of the text cannot match the (non-empty) rest.
        if (!have_star)
            return 0;
        // The star takes a whole letter, so a multibyte UTF-8 character is never split between the
        // star and the mask.
        star_text += letter_bytes(text, star_text);
        if (star_text >= text_len)
            return 0;
        m = star_mask;
        t = star_text;
    }
}

int wild_match_folded(std::string_view mask, std::string_view text, bool dotless_as_i)
{
    // ASCII needs no folding: the case-blind byte comparison is enough. Other texts are folded by
    // text_fold_case and then compared exactly, so rules such as the dotted and dotless i come
    // from text_fold_case alone.
    if (text_is_ascii(mask) && text_is_ascii(text))
        return wild_match(mask, text, 0, 1);
    return wild_match(text_fold_case(mask, dotless_as_i), text_fold_case(text, dotless_as_i), 1, 1);
}

int wild_match_masks(std::string_view mask1, std::string_view mask2, int case_flag)
{
    // The cut also bounds the visited table below.
    if (mask1.size() > kLongText)
        mask1 = mask1.substr(0, kLongText);
    if (mask2.size() > kLongText)
        mask2 = mask2.substr(0, kLongText);
    const std::size_t n = mask1.size();
    const std::size_t m = mask2.size();

    // Every state is visited once, so the search is bounded by the number of
    // position pairs however many stars the masks hold.
    std::vector<std::uint8_t> visited;
    // Without a star every step moves both positions forward, so no state can repeat and no table
    // is needed. The table has one byte per pair, (n + 1) by (m + 1), indexed i * (m + 1) + j.
    if (mask1.find('*') != std::string_view::npos || mask2.find('*') != std::string_view::npos)
        visited.assign((n + 1) * (m + 1), 0);

    std::vector<MaskState> stack;
    // Example: "a*" against "*b". mask2's star takes 'a', mask1's star then takes 'b', and state
    // (2, 2) reaches both ends, so the result is 1 (common text "ab").
    stack.push_back({0, 0, kPlain});
    while (!stack.empty()) {
        const MaskState state = stack.back();
        stack.pop_back();
        const std::size_t i = state.i;
        const std::size_t j = state.j;
        if (!visited.empty()) {
            std::uint8_t& seen = visited[i * (m + 1) + j];
            // Kinds are separate bits, so a pair is entered at most once as plain and once under
            // each kind of star.
            if (seen & state.kind)
                continue;
            seen |= state.kind;
        }
        switch (state.kind) {
        // A star of mask1 either stops here (the plain state) or takes mask2's character at j,
        // whatever it is, and goes on.
        case kFirstStar:
            stack.push_back({state.i, state.j, kPlain});
            if (j < m)
                stack.push_back({state.i, state.j + 1, kFirstStar});
            break;
        // The mirror case: a star of mask2 takes characters of mask1 one by one.
        case kSecondStar:
            stack.push_back({state.i, state.j, kPlain});
            if (i < n)
                stack.push_back({state.i + 1, state.j, kSecondStar});
            break;
        case kPlain:
            // A run of stars counts as one star; it starts out having taken nothing.
            if (i < n && mask1[i] == '*') {
                std::size_t after = i;
                while (after < n && mask1[after] == '*')
                    ++after;
                stack.push_back({static_cast<std::uint32_t>(after), state.j, kFirstStar});
            } else if (j < m && mask2[j] == '*') {
                std::size_t after = j;
                while (after < m && mask2[after] == '*')
                    ++after;
                stack.push_back({state.i, static_cast<std::uint32_t>(after), kSecondStar});
            } else if (i == n || j == m) {
                if (i == n && j == m)
                    return 1;
            } else if (mask1[i] == '?' || mask2[j] == '?' || same_char(mask1[i], mask2[j], case_flag)) {
                stack.push_back({state.i + 1, state.j + 1, kPlain});
            }
            break;
        }
    }
    return 0;
}

int mask_address(std::string& address, int type, bool ircx)
{
    // The parts are found by the first '!' and the first '@' after it, so an '@' inside the nick
    // part does not split the address.
    const std::size_t bang = address.find('!');
    if (bang == std::string::npos)
        return 0;
    const std::size_t at = address.find('@', bang + 1);
    if (at == std::string::npos)
        return 0;
    const std::string_view whole(address);
    if (at == bang + 1 || at + 1 == whole.size())
        return 0;
    // Each part ends at its first space, which drops any text after the address.
    const std::string nick = cut_at_space(whole.substr(0, bang));
    std::string user = cut_at_space(whole.substr(bang + 1, at - bang - 1));
    const std::string host = cut_at_space(whole.substr(at + 1));

    // Types 10 to 19 are rows 0 to 9 with digits turned into '?'. Types 5 and 15, and any type
    // outside 0 to 19, fall to the default full form.
    const bool question_digits = type >= 10 && type <= 19;
    const int row = (type >= 0 && type <= 9) ? type : question_digits ? type - 10 : 5;
    // Rows 1, 3, 6 and 8 put a star before the user. They strip one leading ident character and
    // keep at most 9 user letters, so "*" plus the user stays within 10.
    const bool star_user = row == 1 || row == 3 || row == 6 || row == 8;
    const bool domain_row = row == 3 || row == 4 || row == 8 || row == 9;

    // "~jdoe" becomes "jdoe"; a user of "~" alone is kept, because the size check needs more than
    // one character.
    if (star_user && user.size() > 1 && std::string_view("*+-=^~").find(user[0]) != std::string_view::npos)
        user.erase(0, 1);
    user = last_chars(user, 10);
    if (star_user) {
        user = last_chars(user, 9);
        // A user left as "*" would give "**"; it is cleared so the mask reads "*!*@host".
        if (user == "*")
            user.clear();
    }

    std::string plain = host;
    // A numeric host keeps its digits even in the '?' rows.
    if (question_digits && !is_numeric_host(host))
        plain = digits_to_question_marks(host);
    std::string domain;
    if (domain_row) {
        std::string hidden = host;
        hide_cloaked_label(hidden, ircx);
        domain = domain_form(hidden, question_digits);
    }

    std::string mask;
    switch (row) {
    case 0: mask = "*!" + user + "@" + plain; break;
    case 1: mask = "*!*" + user + "@" + plain; break;
    case 2: mask = "*!*@" + plain; break;
    case 3: mask = "*!*" + user + "@" + domain; break;
    case 4: mask = "*!*@" + domain; break;
    case 6: mask = nick + "!*" + user + "@" + plain; break;
    case 7: mask = nick + "!*@" + plain; break;
    case 8: mask = nick + "!*" + user + "@" + domain; break;
    case 9: mask = nick + "!*@" + domain; break;
    default: mask = nick + "!" + user + "@" + plain; break;
    }
    address = std::move(mask);
    return 1;
}

void mask_default_ban(std::string& mask)
{
    // Turns an empty part into "*".
    const auto filled = [](std::string_view part) { return part.empty() ? std::string("*") : std::string(part); };
    const std::string_view text(mask);
    std::string result;
    const std::size_t bang = text.find('!');
    if (bang != std::string_view::npos) {
        const std::string_view rest = text.substr(bang + 1);
        const std::size_t at = rest.find('@');
        const std::string_view user = at == std::string_view::npos ? rest : rest.substr(0, at);
        // With no '@' after the '!', the host is empty and becomes '*': "bob!u" gives "bob!u@*".
        const std::string_view host = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        result = filled(text.substr(0, bang)) + "!" + filled(user) + "@" + filled(host);
    } else if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        result = "*!" + filled(text.substr(0, at)) + "@" + filled(text.substr(at + 1));
    } else if (text.find('.') != std::string_view::npos) {
        result = "*!*@" + std::string(text);
    } else {
        result = filled(text) + "!*@*";
    }
    // The completed mask can be longer than its input, so it is cut to kMediumText bytes.
    if (result.size() > kMediumText)
        result.resize(kMediumText);
    mask = std::move(result);
}
