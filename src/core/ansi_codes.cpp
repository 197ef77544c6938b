/*
 * Converts between terminal select-graphic-rendition sequences and the program's control codes.
 * ansi_to_codes scans the text with a three-state loop and copies plain bytes into a size-capped
 * Writer. It hands the parameters of each sequence that ends in 'm' to convert_sgr, which writes
 * 0x03 colour codes and, within one sequence, rewrites their two digits in place instead of adding
 * new codes. The bright flag carries from one sequence to the next within a single call.
 * codes_to_ansi goes the other way, turning 0x02, 0x1F, 0x16, 0x0F and 0x03 codes into escape
 * sequences. ansi_to_codes_if_on applies the first conversion only while an option is set.
 */
#include "core/ansi_codes.h"
#include "core/options.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Cap on the converted output. Every write goes through Writer::fits, except the comma and
// background digits, whose room is checked just before they are written.
constexpr std::size_t kMaxOut = 4150;
// Parameter text past this length is dropped, but the sequence still ends on its final letter.
constexpr std::size_t kMaxParams = 64;

// Palette numbers of the eight terminal colours.
constexpr int kFgNormal[8] = {1, 4, 3, 8, 2, 13, 10, 15};
// Used for 30..37 once bold has been seen in the text.
constexpr int kFgBright[8] = {14, 13, 9, 8, 12, 13, 11, 0};
constexpr int kBackground[8] = {1, 4, 3, 8, 2, 13, 10, 15};

// Normal and bright numbers that bold and faint swap.
constexpr int kPairs[6][2] = {{1, 14}, {4, 13}, {3, 9}, {2, 12}, {10, 11}, {15, 0}};

// Finds n in the normal column (to_bright) or the bright column and returns its partner. A number
// found in neither column, or only in the other one, comes back unchanged: pair_swap(4, true) is
// 13, while pair_swap(13, true) stays 13.
int pair_swap(int n, bool to_bright)
{
    for (const auto& p : kPairs)
        if (n == p[to_bright ? 0 : 1])
            return p[to_bright ? 1 : 0];
    return n;
}

// Output buffer that silently drops any write that would take it past kMaxOut. Colour digits are
// always two characters, so they can be rewritten in place later.
class Writer {
public:
    std::string out;
    bool fits(std::size_t n) const { return out.size() + n <= kMaxOut; }
    void put(char c)
    {
        if (fits(1))
            out += c;
    }
    // Writes 0x03 and two digits; the digits' position, or -1 when dropped.
    long colour(int n)
    {
        // All three bytes are checked together, so a code is never split between the 0x03 and its
        // digits.
        if (!fits(3))
            return -1;
        out += '\x03';
        // Index of the first digit; set_digits and get_digits take this index.
        const long at = static_cast<long>(out.size());
        digits(n);
        return at;
    }
    // Writes n as two digits with no size check. Callers check room first, and n stays within
    // 0..99, so 7 becomes "07".
    void digits(int n)
    {
        out += static_cast<char>('0' + n / 10);
        out += static_cast<char>('0' + n % 10);
    }
    void set_digits(long at, int n)
    {
        out[at] = static_cast<char>('0' + n / 10);
        out[at + 1] = static_cast<char>('0' + n % 10);
    }
    int get_digits(long at) const { return (out[at] - '0') * 10 + (out[at + 1] - '0'); }
};

// Handles one sequence's semicolon-separated parameters. The first foreground or background in the
// sequence writes a new 0x03 code, and later ones rewrite its digits. For example, "31;1" first
// writes 0x03 with "04" and then bold swaps the digits to "13", leaving a single code.
void convert_sgr(const std::string& params, Writer& w, bool& bright)
{
    // "ESC[m" with no parameters resets just like 0.
    if (params.empty()) {
        w.put('\x0F');
        bright = false;
        return;
    }
    long fg_at = -1;   // digits of the foreground written in this sequence
    long bg_at = -1;   // digits of the background written in this sequence
    // An extended colour (38, 48, 58) is followed by its kind, 5 with one
    // index or 2 with three values; those numbers are its arguments and
    // are passed over, not read as parameters.
    bool want_kind = false;
    int skip = 0;
    std::size_t i = 0;
    while (i < params.size()) {
        // Runs of semicolons are skipped, so an empty parameter is never read as 0.
        while (i < params.size() && params[i] == ';')
            ++i;
        if (i >= params.size())
            break;
        std::size_t j = i;
        int value = 0;
        // Non-digit characters inside a parameter are ignored. The value stops growing once it
        // reaches 1000 (it is at most 9999), so long numbers cannot overflow and simply match no
        // case.
        while (j < params.size() && params[j] != ';') {
            if (params[j] >= '0' && params[j] <= '9' && value < 1000)
                value = value * 10 + (params[j] - '0');
            ++j;
        }
        i = j;
        // Passes over the arguments of an extended colour: one after kind 5, three after kind 2.
        // For "38;5;196;31", 196 is skipped and 31 is then applied.
        if (skip > 0) {
            --skip;
            continue;
        }
        // A number after 38/48/58 that is neither 5 nor 2 is not taken as a kind and falls through
        // to be handled as an ordinary parameter.
        if (want_kind) {
            want_kind = false;
            if (value == 5 || value == 2) {
                skip = value == 5 ? 1 : 3;
                continue;
            }
        }
        if (value == 38 || value == 48 || value == 58) {
            want_kind = true;
        } else if (value == 0) {
            w.put('\x0F');
            bright = false;
            fg_at = bg_at = -1;
        } else if (value == 1) {
            bright = true;
            if (fg_at >= 0)
                w.set_digits(fg_at, pair_swap(w.get_digits(fg_at), true));
            else
                fg_at = w.colour(0);
        } else if (value == 2) {
            bright = false;
            if (fg_at >= 0)
                w.set_digits(fg_at, pair_swap(w.get_digits(fg_at), false));
            else
                fg_at = w.colour(15);
        } else if (value == 4) {
            w.put('\x1F');
        } else if (value == 7) {
            w.put('\x16');
        } else if (value >= 30 && value <= 37) {
            // The bright flag may have been set by an earlier sequence in the same text.
            const int n = bright ? kFgBright[value - 30] : kFgNormal[value - 30];
            if (fg_at >= 0)
                w.set_digits(fg_at, n);
            else
                fg_at = w.colour(n);
        } else if (value >= 40 && value <= 47) {
            const int n = kBackground[value - 40];
            // The first background writes 0x03, "99", a comma and the colour. 99 is outside 0..15,
            // which color_code_parse reads as the default text colour. fg_at then points at the
            // 99, so with "41;32" the 99 is replaced and the result is 0x03 "03,04". If the comma
            // and digits no longer fit, the half-written 0x03 and 99 are cut off again.
            if (bg_at >= 0) {
                w.set_digits(bg_at, n);
            } else {
                const long at = w.colour(99);
                if (at >= 0 && w.fits(3)) {
                    w.out += ',';
                    bg_at = static_cast<long>(w.out.size());
                    w.digits(n);
                    fg_at = at;
                } else if (at >= 0) {
                    w.out.resize(static_cast<std::size_t>(at - 1));
                }
            }
        }
    }
}

}  // namespace

void ansi_to_codes(std::string& text)
{
    // Text without ESC is returned as it is, whatever its length; only converted text is capped.
    if (text.find('\x1B') == std::string::npos)
        return;
    Writer w;
    w.out.reserve(std::min(text.size(), kMaxOut));
    bool bright = false;   // lasts from one sequence to the next within the text
    // State 1 copies text, state 2 follows an ESC, and any other state collects parameters.
    int state = 1;
    std::string params;
    for (char c : text) {
        switch (state) {
        case 1:
            if (c == '\x1B')
                state = 2;
            else
                w.put(c);
            break;
        case 2:
            // The ESC itself is never copied. The byte after a lone ESC is copied as plain text;
            // if that byte is another ESC, it is copied and starts no sequence.
            if (c == '[') {
                state = 3;
                params.clear();
            } else {
                w.put(c);
                state = 1;
            }
            break;
        default:
            // Cursor and screen sequences end here and are dropped together with their parameters.
            // The '\0' test is needed because strchr would match the string's terminator.
            if (c != '\0' && std::strchr("HFABCDnsuJKhp", c)) {
                state = 1;
            } else if (c == 'm') {
                convert_sgr(params, w, bright);
                state = 1;
            } else if (params.size() < kMaxParams) {
                params += c;
            }
            break;
        }
    }
    text.swap(w.out);
}

// Bold, underline and reverse each toggle their own flag, so repeated codes alternate between the
// on and off sequences. 0x0F clears all three and emits a full reset.
std::string codes_to_ansi(const std::string& text)
{
    // The terminal colour (0..7) and brightness of each palette entry.
    static constexpr int kAnsi[16] = {7, 0, 4, 2, 1, 1, 5, 3, 3, 2, 6, 6, 4, 5, 0, 7};
    static constexpr bool kBright[16] = {true,  false, false, false, false, false, false, false,
                                         true,  true,  false, true,  true,  true,  true,  false};
    std::string out;
    out.reserve(text.size() + 16);
    bool bold = false, underline = false, reverse = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\x02':
            bold = !bold;
            out += bold ? "\x1B[1m" : "\x1B[22m";
            break;
        case '\x1F':
            underline = !underline;
            out += underline ? "\x1B[4m" : "\x1B[24m";
            break;
        case '\x16':
            reverse = !reverse;
            out += reverse ? "\x1B[7m" : "\x1B[27m";
            break;
        case '\x0F':
            bold = underline = reverse = false;
            out += "\x1B[0m";
            break;
        case '\x03': {
            // Reads up to two digits after position p and leaves p on the last digit read. Returns
            // -1 when no digit follows.
            auto number = [&](std::size_t& p) {
                int n = -1;
                for (int k = 0; k < 2 && p + 1 < text.size() && text[p + 1] >= '0' &&
                                text[p + 1] <= '9';
                     ++k) {
                    n = (n < 0 ? 0 : n * 10) + (text[p + 1] - '0');
                    ++p;
                }
                return n;
            };
            const int fg = number(i);
            int bg = -1;
            // A background is read only when a digit follows the comma, the same rule
            // color_code_parse uses; a bare comma stays in the output as text.
            if (fg >= 0 && i + 2 < text.size() && text[i + 1] == ',' && text[i + 2] >= '0' &&
                text[i + 2] <= '9') {
                ++i;
                bg = number(i);
            }
            // A bare 0x03 restores the default foreground and background.
            if (fg < 0) {
                out += "\x1B[39;49m";
                break;
            }
            std::string seq = "\x1B[";
            // Palette 0..15 maps through kAnsi, with 1 (bold) or 2 (faint) chosen by kBright.
            // 16..99 gives 39. Example: "\x0304,01" becomes ESC[2;31;40m. A background outside
            // 0..15 adds nothing.
            if (fg <= 15) {
                seq += kBright[fg] ? "1;" : "2;";
                seq += std::to_string(30 + kAnsi[fg]);
            } else {
                seq += "39";
            }
            if (bg >= 0 && bg <= 15)
                seq += ";" + std::to_string(40 + kAnsi[bg]);
            out += seq + "m";
            break;
        }
        default:
            out += c;
            break;
        }
    }
    return out;
}

void ansi_to_codes_if_on(std::string& text)
{
    if (opt(OPT_ANSI_COLOURS))
        ansi_to_codes(text);
}
