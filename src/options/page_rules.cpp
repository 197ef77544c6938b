/*
 * Turns text typed into the connection and IRC pages into stored values, working on the bytes of
 * plain strings. page_number is the shared number reader behind the port and bound helpers.
 * page_first_word backs page_email, and the mask splitter feeds page_firewall_masks_text. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "options/page_rules.h"

#include "core/encodings.h"
#include "core/text_buffer.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// Reads blanks, one sign, then digits up to the first other byte. So "  -42kb" gives -42, while
// "abc" or "-" give 0.
long long page_number(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once v passes 10^11 further digits are ignored, which keeps v near 10^12 at most and v *
        // 10 far from overflow.
        if (v > 100000000000LL)
            break;  // far past every bound these pages apply
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::string page_default_port(const std::string& typed)
{
    std::string t;
    for (char c : typed)
        if (!is_blank(c))
            t += c;
    const long long v = page_number(t);
    // Only 1..65535 keep the number: " +6 697" gives "+6697", while "0", "-5" or "70000" give
    // "6667".
    if (v > 0 && v <= 65535)
        return (t[0] == '+' ? "+" : "") + std::to_string(v);
    return "6667";
}

std::string page_first_word(const std::string& text)
{
    std::size_t a = 0;
    while (a < text.size() && is_blank(text[a]))
        ++a;
    std::size_t b = a;
    while (b < text.size() && !is_blank(text[b]))
        ++b;
    return text.substr(a, b - a);
}

std::string page_email(const std::string& typed)
{
    std::string t = typed;
    text_strip_codes(t, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    return page_first_word(t);
}

std::string page_cut(std::string text, std::size_t limit)
{
    utf8_cut(text, limit);
    return text;
}

std::string page_timestamp_format(const std::string& typed)
{
    std::string out;
    // The text is cut to 256 bytes first, then each space right after another is dropped; tabs are
    // not merged. A lone space left over counts as empty.
    for (char c : page_cut(typed, kPageFieldMax)) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    if (out.empty() || out == " ")
        return "[HH:nn]";
    return out;
}

std::vector<std::string> page_firewall_masks(const std::string& typed)
{
    std::vector<std::string> masks;
    std::string piece;
    const std::string t = typed.substr(0, kFirewallMasksMax);
    for (char c : t) {
        // So "a, b\r\nc" gives a, b and c, with no empty entries.
        if (c == '\r' || c == '\n' || c == ' ' || c == ',' || c == '\t') {
            if (!piece.empty())
                masks.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        masks.push_back(piece);
    return masks;
}

std::string page_firewall_masks_text(const std::string& stored)
{
    std::string out;
    for (const std::string& m : page_firewall_masks(stored)) {
        if (!out.empty())
            out += "\n";
        out += m;
    }
    return out;
}

std::uint32_t page_parse_ipv4(const std::string& text, bool* ok)
{
    *ok = false;
    std::uint32_t addr = 0;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return 0;
            ++i;
        }
        std::size_t start = i;
        unsigned v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            v = v * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start || v > 255)
            return 0;
        addr = (addr << 8) | v;
    }
    if (i != text.size())
        return 0;
    *ok = true;
    return addr;
}

// Clamps to low..10^9, so any typed number fits an int.
int page_at_least(long long v, int low)
{
    if (v < low)
        return low;
    if (v > 1000000000LL)
        return 1000000000;
    return static_cast<int>(v);
}

int page_port_or(long long v, int zero)
{
    if (v <= 0 || v > 65535)
        return zero;
    return static_cast<int>(v);
}
