#include "dcc/dcc_wire.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/encodings.h"
#include "core/files.h"
#include "core/text_buffer.h"

namespace {

// Words cut at blanks, a run of blanks counting once; at most kDccMaxWords.
std::vector<std::string_view> split_words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size() && static_cast<int>(words.size()) < kDccMaxWords) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// The name from word 2 on; `last` receives the last word it used. False for
// a missing word, an unclosed quote or a name too long.
bool read_name(const std::vector<std::string_view>& words, std::string& name, std::size_t& last)
{
    if (words.size() < 3)
        return false;
    std::string_view first = words[2];
    std::size_t quote = first.find('"');
    if (quote == std::string_view::npos) {
        if (first.size() > kDccNameMax)
            return false;
        name.assign(first);
        last = 2;
        return true;
    }
    name.clear();
    std::string_view rest = first.substr(quote + 1);
    for (std::size_t w = 2; w < words.size() && w <= static_cast<std::size_t>(kDccQuoteLastWord); ++w) {
        if (w > 2) {
            rest = words[w];
            name += ' ';
        }
        std::size_t close = rest.find('"');
        name.append(rest.substr(0, close));
        if (name.size() > kDccNameMax)
            break;
        if (close != std::string_view::npos) {
            last = w;
            return true;
        }
    }
    name.clear();
    return false;
}

// A decimal number of at most `limit`; the limit is checked before each
// digit is taken, so that no number wraps past 64 bits into range.
bool parse_uint(std::string_view word, std::uint64_t limit, std::uint64_t& out)
{
    if (word.empty() || word.size() > 20)
        return false;
    std::uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (v > limit / 10 || digit > limit - v * 10)
            return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

bool parse_token(std::string_view word, int& out)
{
    bool negative = !word.empty() && word[0] == '-';
    std::uint64_t v = 0;
    if (!parse_uint(negative ? word.substr(1) : word, 2147483647u, v))
        return false;
    out = negative ? -static_cast<int>(v) : static_cast<int>(v);
    return true;
}

}  // namespace

bool dcc_parse_size(std::string_view word, std::int64_t& out)
{
    std::size_t dot = word.find('.');
    std::string_view whole = word.substr(0, dot);
    if (dot != std::string_view::npos) {
        std::string_view frac = word.substr(dot + 1);
        for (char c : frac)
            if (c < '0' || c > '9')
                return false;
        if (whole.empty() && frac.empty())
            return false;
        if (whole.empty()) {
            out = 0;
            return true;
        }
    }
    std::uint64_t v = 0;
    if (!parse_uint(whole, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), v))
        return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

namespace {

// The length of a UTF-8 character at the start of `s` that shows a name
// other than the one it is: a control character of the second range
// (U+0080..U+009F), or one that turns the writing direction round (the
// marks U+061C, U+200E, U+200F, the embeddings and overrides U+202A..U+202E,
// the isolates U+2066..U+2069). 0 for any other byte.
std::size_t misleading_char_length(std::string_view s)
{
    const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    if (b(0) == 0xC2 && b(1) >= 0x80 && b(1) <= 0x9F)
        return 2;
    if (b(0) == 0xD8 && b(1) == 0x9C)
        return 2;
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE)))
        return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9)
        return 3;
    return 0;
}

}  // namespace

std::string dcc_safe_name(std::string_view offered)
{
    std::size_t cut = offered.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? offered : offered.substr(cut + 1));
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || std::string_view("\\/:*?\"<>|^").find(c) != std::string_view::npos)
            c = '_';
    }
    // A character that makes the name read otherwise than it is written
    // (a reversed "resim<RLO>gpj.sh" shows as "resimhs.jpg") is a '_'.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (const std::size_t n = misleading_char_length(std::string_view(name).substr(i)))
            name.replace(i, n, "_");
    // No hidden files and no "." or ".." parts.
    if (!name.empty() && name[0] == '.')
        name[0] = '_';
    // A name longer than a file system holds loses the end of its stem; a
    // short extension stays, and no character is cut in two.
    constexpr std::size_t kFileNameMax = 255;
    if (name.size() > kFileNameMax) {
        const std::size_t dot = name.rfind('.');
        const std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
        // Never inside a character; a run of bytes that form none is cut
        // where it stands (the stem is never eaten to a hidden ".ext").
        const std::size_t keep = utf8_cut_length(name, kFileNameMax - ext.size());
        name = name.substr(0, keep) + ext;
    }
    // Trailing blanks and dots are lost by some file systems: drop them.
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name;
}

std::string dcc_address_text(std::uint32_t a)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
    return buf;
}

DccOffer dcc_parse_offer(std::string_view text)
{
    DccOffer o;
    std::vector<std::string_view> words = split_words(text);
    if (words.size() < 2 || !text_equal_nocase(words[0], "DCC"))
        return o;
    if (text_equal_nocase(words[1], "SEND") || text_equal_nocase(words[1], "TSEND"))
        o.kind = kDccOfferSend;
    else if (text_equal_nocase(words[1], "RESUME"))
        o.kind = kDccOfferResume;
    else if (text_equal_nocase(words[1], "ACCEPT"))
        o.kind = kDccOfferAccept;
    else
        return o;

    std::size_t last = 0;
    if (!read_name(words, o.offered_name, last)) {
        o.fault = kDccOfferMalformed;
        return o;
    }
    auto word = [&](std::size_t k) -> std::string_view {
        return last + k < words.size() ? words[last + k] : std::string_view();
    };
    auto present = [&](std::size_t k) { return last + k < words.size(); };

    if (o.kind == kDccOfferSend) {
        // The safe name comes first: the ctcp event of an offer that names
        // a file sees where it would go, even when the rest is unusable.
        o.file = dcc_safe_name(o.offered_name);
        if (!present(1) || !present(2)) {
            o.fault = kDccOfferMalformed;
            return o;
        }
        if (o.file.empty() || file_is_device(o.file)) {
            o.fault = kDccOfferBadName;
            return o;
        }
        std::uint64_t address = 0, port = 0;
        if (!parse_uint(word(1), 4294967295u, address)) {
            o.fault = kDccOfferMalformed;
            return o;
        }
        o.address = static_cast<std::uint32_t>(address);
        o.address_text = dcc_address_text(o.address);
        if (!parse_uint(word(2), 65535u, port) || port == 19) {
            o.fault = kDccOfferBadPort;
            return o;
        }
        o.port = static_cast<int>(port);
        // Address 0 names no peer: connecting to it reaches this machine's
        // own services. Only a passive offer (port 0) leaves it unused.
        if (o.address == 0 && o.port != 0) {
            o.fault = kDccOfferMalformed;
            return o;
        }
        if (present(3) && !dcc_parse_size(word(3), o.size)) {
            o.fault = kDccOfferBadSize;
            return o;
        }
        if (present(3) && present(4)) {
            if (!parse_token(word(4), o.token)) {
                o.fault = kDccOfferMalformed;
                return o;
            }
            o.has_token = true;
        }
        if (o.port == 0 && !o.has_token) {
            o.fault = kDccOfferBadPort;
            return o;
        }
        return o;
    }

    // RESUME and ACCEPT: name, port, position, optional token.
    std::uint64_t port = 0;
    if (!present(1) || !present(2)) {
        o.fault = kDccOfferMalformed;
        return o;
    }
    if (!parse_uint(word(1), 65535u, port)) {
        o.fault = kDccOfferBadPort;
        return o;
    }
    o.port = static_cast<int>(port);
    if (!dcc_parse_size(word(2), o.size)) {
        o.fault = kDccOfferBadSize;
        return o;
    }
    if (present(3)) {
        if (!parse_token(word(3), o.token))
            o.fault = kDccOfferMalformed;
        else
            o.has_token = true;
    }
    return o;
}

bool dcc_parse_unquoted_reply(std::string_view text, DccOffer& out)
{
    const std::vector<std::string_view> words = split_words(text);
    const std::size_t n = words.size();
    if (n < 7 || !text_equal_nocase(words[0], "DCC") ||
        !(text_equal_nocase(words[1], "SEND") || text_equal_nocase(words[1], "TSEND")))
        return false;
    std::uint64_t address = 0, port = 0;
    std::int64_t size = -1;
    int token = 0;
    if (!parse_uint(words[n - 4], 4294967295u, address) || !parse_uint(words[n - 3], 65535u, port) || port == 0 ||
        port == 19 || address == 0 || !dcc_parse_size(words[n - 2], size) || !parse_token(words[n - 1], token))
        return false;
    DccOffer o;
    o.kind = kDccOfferSend;
    for (std::size_t w = 2; w < n - 4; ++w) {
        if (w > 2)
            o.offered_name += ' ';
        o.offered_name.append(words[w]);
    }
    if (o.offered_name.size() > kDccNameMax || o.offered_name.find('"') != std::string::npos)
        return false;
    o.file = dcc_safe_name(o.offered_name);
    o.address = static_cast<std::uint32_t>(address);
    o.address_text = dcc_address_text(o.address);
    o.port = static_cast<int>(port);
    o.size = size;
    o.token = token;
    o.has_token = true;
    out = std::move(o);
    return true;
}

std::string dcc_offer_name(const std::string& file, bool underscores)
{
    // A double quote in the name would end or start the quoted name early
    // at the peer, which then reads a piece of it (or the address) as the
    // name; it goes out as '_', as the peer would store it anyway.
    std::string name = file;
    for (char& c : name)
        if (c == '"')
            c = '_';
    if (underscores) {
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    }
    if (name.find(' ') != std::string::npos)
        return "\"" + name + "\"";
    return name;
}

std::string dcc_send_offer_text(const std::string& name, std::uint32_t address, int port, std::int64_t size,
                                int token, bool with_token)
{
    std::string text = "DCC SEND " + name + " " + std::to_string(address) + " " + std::to_string(port) + " " +
                       std::to_string(size < 0 ? 0 : size);
    if (with_token)
        text += " " + std::to_string(token);
    return text;
}

std::string dcc_resume_text(const char* word, const std::string& name, int port, std::int64_t position, int token,
                            bool with_token)
{
    std::string text = std::string("DCC ") + word + " \"" + name + "\" " + std::to_string(port) + " " +
                       std::to_string(position < 0 ? 0 : position);
    if (with_token)
        text += " " + std::to_string(token);
    return text;
}

int dcc_ack_width(std::int64_t size)
{
    return size > 4294967295LL ? 8 : 4;
}

void dcc_ack_encode(std::int64_t value, int width, unsigned char* out)
{
    std::uint64_t v = static_cast<std::uint64_t>(value);
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(v & 255u);
        v >>= 8;
    }
}

int DccAckReader::feed(const char* data, std::size_t length, std::int64_t& last)
{
    int words = 0;
    const int w = width == 8 ? 8 : 4;
    for (std::size_t i = 0; i < length; ++i) {
        part[have++] = static_cast<unsigned char>(data[i]);
        if (have < w)
            continue;
        std::uint64_t v = 0;
        for (int k = 0; k < w; ++k)
            v = (v << 8) | part[k];
        last = w == 8 ? static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v & 0xFFFFFFFFu);
        have = 0;
        ++words;
    }
    return words;
}
