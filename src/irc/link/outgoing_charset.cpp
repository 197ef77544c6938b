// The re-encoding of outgoing lines.
#include "irc/link/outgoing_charset.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/link/connections.h"
#include "irc/numerics/isupport.h"
#include "model/connection.h"
#include "model/connection_windows.h"
#include "model/window_charset.h"
#include "model/window_record.h"

void (*outgoing_target_font)(Connection*, const std::string&, int*, int*) = nullptr;

namespace {

// The font settings that decide how a line to the target goes out: those of
// the connection's window of that name, those a window of that name would
// have, or (no target) those of the status window. False when none apply.
bool deciding_font(Connection* conn, const std::string& target, WindowRecord*& deciding, int& charset, int& encoding)
{
    charset = 1;
    encoding = 0;
    deciding = nullptr;
    if (!target.empty()) {
        // "@#channel" (the channel's members of that rank) reads the
        // channel's text: it goes as to the channel.
        if (target.size() > 2 && isupport_is_nick_prefix(target.c_str(), conn) &&
            isupport_is_chantype(target.c_str() + 1, conn))
            return deciding_font(conn, target.substr(1), deciding, charset, encoding);
        deciding = win_find_by_name(target, conn);
        if (deciding) return win_font_charset(deciding, &charset, &encoding);
        // A target without a window: the font settings it would have.
        if (outgoing_target_font)
            outgoing_target_font(conn, target, &charset, &encoding);
        return true;
    }
    deciding = conn_is_live(conn) ? win_record_of(conn_status_window(conn)) : nullptr;
    return deciding && win_font_charset(deciding, &charset, &encoding);
}

}  // namespace

int outgoing_message_codepage(Connection* conn, const std::string& target)
{
    std::string name;
    buf_copy(name, kShortTextSize, std::string_view(target).substr(0, target.find(',')));
    if (name.empty()) return -1;
    WindowRecord* deciding = nullptr;
    int charset = 1, encoding = 0;
    if (!deciding_font(conn, name, deciding, charset, encoding) || encoding == 2) return -1;
    const int codepage = deciding ? win_codepage(deciding) : charset_codepage_of(charset);
    if (codepage < 0 || codepage_is_utf8(codepage) || codepage_iconv_name(codepage).empty()) return -1;
    return codepage;
}

int charset_encode_outgoing(WindowRecord* window, Connection* conn, std::string& line, int flags)
{
    if (line.empty()) return -1;

    auto window_font = [](WindowRecord* w, int& charset, int& encoding) {
        charset = 1;
        encoding = 0;
        return w != nullptr && win_font_charset(w, &charset, &encoding);
    };

    if (flags & kEncodeJisAnyWindow) {
        if (!(flags & kEncodeJis)) return 0;
        bool sjis = false;
        if (!window) {
            sjis = win_any_sjis();
        } else {
            int charset, encoding;
            sjis = window_font(window, charset, encoding) && charset == 128;
        }
        if (!sjis) return -1;
        sjis_to_jis(line);
        return 0;
    }

    // An IRC command line: find the target and the message part.
    std::string target;
    std::size_t message_at = std::string::npos; // index just past the ':'
    if (flags & kEncodeIrcMessage) {
        std::size_t p = line.find_first_not_of(' ');
        if (p == std::string::npos) return -1;
        const std::string_view rest = std::string_view(line).substr(p);
        static const struct {
            const char* word;
            bool has_target;
        } kCommands[] = {{"PRIVMSG ", true}, {"NOTICE ", true}, {"PART ", true}, {"TOPIC ", true},
                         {"KICK ", true},    {"AWAY ", false},  {"PING ", false}};
        const auto* found = static_cast<decltype(&kCommands[0])>(nullptr);
        for (const auto& c : kCommands)
            if (text_starts_with_nocase(rest, c.word)) {
                found = &c;
                break;
            }
        if (!found) return -1;
        p += std::strlen(found->word);
        if (found->has_target) {
            while (p < line.size() && line[p] == ' ') ++p;
            std::size_t e = p;
            while (e < line.size() && line[e] != ' ') ++e;
            if (e == p) return -1;
            std::string word = line.substr(p, e - p);
            const std::size_t comma = word.find(',');
            if (comma != std::string::npos) word.resize(comma);
            buf_copy(target, kShortTextSize, std::string_view(word));
            if (e >= line.size()) return -1; // no text after the target
            p = e;
        }
        const std::size_t colon = line.find(':', p);
        if (colon == std::string::npos) return -1;
        message_at = colon + 1;
    }

    // The window whose settings decide.
    WindowRecord* deciding = window;
    int charset = 1, encoding = 0;
    const bool known = deciding ? window_font(deciding, charset, encoding)
                                : deciding_font(conn, target, deciding, charset, encoding);
    if (!known) return -1;
    const int codepage = deciding ? win_codepage(deciding) : charset_codepage_of(charset);
    const bool want_utf8 = (flags & kEncodeUtf8) && encoding == 2;
    const bool want_jis = !want_utf8 && (flags & kEncodeJis) && charset == 128;
    // The program's text is UTF-8: a window of a legacy code page takes it in
    // that page (utf8_to_charset_mixed leaves a UTF-8 page alone).
    const bool want_page = !want_utf8 && !want_jis && (flags & kEncodeCodepage) && encoding != 2;
    if (!want_utf8 && !want_jis && !want_page) return -1;

    bool changed = true;
    auto convert = [&](std::string& s) {
        if (want_utf8)
            charset_to_utf8_mixed(codepage, s);
        else if (want_jis)
            sjis_to_jis(s);
        else
            changed = utf8_to_charset_mixed(codepage, s) == 0;
    };

    bool whole = !(flags & kEncodeIrcMessage);
    if (!whole && !want_page) {
        const std::string server_charset = conn_charset_of(conn);
        whole = text_find_nocase(server_charset, want_utf8 ? "utf-8" : "jis") != std::string_view::npos;
    }
    if (whole) {
        convert(line);
        return changed ? 0 : -1;
    }
    std::string message = line.substr(message_at);
    convert(message);
    if (!changed || message_at + message.size() >= kLongText) return -1;
    line.resize(message_at);
    line += message;
    return 0;
}
