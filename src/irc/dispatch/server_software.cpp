/*
 * Sets a connection's server_flags from the software version a reply carries in word 4, with the
 * server name in word 3, and returns the same flags. The version is tested against known prefixes
 * in a fixed order, and most families return as soon as they match. Some compare version numbers
 * read by number_at and number_after_point. Only the IRCX branch also sends a line to the server.
 */
#include "core/text_buffer.h"
#include "irc/dispatch/server_software.h"

#include <cctype>
#include <string>

#include "model/connection.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/send_queue.h"

namespace {

// Server-name fragment of the public network whose list requests are plain.
const char* const kPlainListDomain = "chatnet.example";


// Reads the decimal digits from pos and gives 0 when there are none. The value stops growing at
// 100000000, so a long digit run cannot overflow. pos is a copy, so the caller's position does not
// move.
long number_at(const std::string& s, std::size_t pos)
{
    long v = 0;
    for (; pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); ++pos)
        if (v < 100000000) v = v * 10 + (s[pos] - '0');
    return v;
}

// The number after the next "." from pos; -1 when there is no ".".
long number_after_point(const std::string& s, std::size_t& pos)
{
    // With no dot the result is -1, which each caller's threshold treats as too low.
    std::size_t dot = s.find('.', pos);
    if (dot == std::string::npos) return -1;
    pos = dot + 1;
    return number_at(s, pos);
}

}  // namespace

int irc_detect_server_software(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    if (!conn || !conn_is_live(conn)) return 0;
    int& flags = conn->server_flags;
    // Cleared first, so the flags of an earlier server never carry over.
    flags = 0;
    if (!irc_has_word(msg, 4) || msg.words[4].empty()) return flags;
    const std::string& v = msg.words[4];
    const std::string& server = irc_word(msg, 3);

    if (text_starts_with_nocase(v, "bahamut")) return flags |= kServerPlain477 | kServerOpsTarget | kServerOperModesAa;
    if (text_starts_with_nocase(v, "dal")) {
        flags |= kServerPlain477;
        std::size_t pos = 3;
        long major = number_at(v, pos);
        if (major < 4) return flags;
        if (major >= 5) return flags |= kServerOpsTarget | kServerOperModesAa;
        long minor = number_after_point(v, pos);
        if (minor < 4) return flags;
        if (minor >= 5) {
            flags |= kServerOpsTarget;
            if (minor >= 6) flags |= kServerOperModesAa;
            return flags;
        }
        // Example: "dal4.4.11" reads 4, then 4, then 11, which is above 10, so kServerOpsTarget
        // joins kServerPlain477.
        if (number_after_point(v, pos) > 10) flags |= kServerOpsTarget;
        return flags;
    }
    // This test is case-sensitive. "u2.10" reads 2 and then 10, so the notice flag is set, while
    // "u2.9" keeps only kServerPlusChannels.
    if (v[0] == 'u') {
        flags |= kServerPlusChannels;
        std::size_t pos = 1;
        long major = number_at(v, pos);
        if (major < 2) return flags;
        if (major > 2) return flags |= kServerOpsNoticeTarget;
        if (number_after_point(v, pos) >= 10) flags |= kServerOpsNoticeTarget;
        return flags;
    }
    // Tested before the wider "5." test, so this version gets no flags and no IRCX line.
    if (v.compare(0, 4, "5.07") == 0) return flags;
    if (v.compare(0, 2, "5.") == 0 || v.compare(0, 2, "6.") == 0) {
        flags |= kServerIrcx;
        irc_send_line("IRCX\n", 0, conn);
        return flags;
    }
    // Does not return, so a ratbox version can still gain flags below.
    if (text_starts_with_nocase(v, "ircd-ratbox-")) flags |= kServerOneTargetPerLine;
    if (v.compare(0, 2, "2.") == 0) {
        if (v.size() > 2 && number_at(v, 2) > 9) {
            flags |= kServerPlusBangChannels;
        } else {
            std::string low = text_lower_copy(v);
            std::size_t h = low.find("hybrid-");
            if (h != std::string::npos && number_at(low, h + 7) > 5) flags |= kServerOneTargetPerLine;
        }
        if (text_starts_with_nocase(server, "VirginChat")) flags |= kServerListsEndIdle;
        return flags;
    }
    if (text_starts_with_nocase(v, "CR") || text_lower_copy(v) == "conferenceroom") flags |= kServerMinusPrefix;
    else if (text_lower_copy(server).find(kPlainListDomain) != std::string::npos ||
             text_lower_copy(v).find("hyperion") != std::string::npos)
        flags |= kServerPlainList;
    return flags;
}
