/*
 * Keeps each connection's view of the server's 005 (ISUPPORT) tokens and answers the channel,
 * prefix and rank questions that depend on them. irc_state_new_link resets the per-connection
 * IrcConnState and fills in defaults from server_flags. isupport_parse_005 writes token values
 * into that state and the connection. conn_set_isupport_defaults fills any gaps and builds
 * prefix_bits. The nick prefix characters and prefix mode letters are parallel strings whose
 * positions index prefix_bits, the rank bits kept in each nick list entry, and
 * isupport_rerank_members remaps those bits when the tables change.
 */
#include "irc/numerics/isupport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

#include "irc/numerics/numerics.h"
#include "irc/numerics/query_replies.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/nick_list.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/modes.h"
#include "irc/link/send_queue.h"

namespace {

// The slot holding one IrcConnState per connection; irc_state reaches it through the connection's
// state_slots.
RecordSlot<IrcConnState> g_state_slot;

// Leading-digit decimal read with an optional sign; no digits give 0.
long read_number(const std::string& s)
{
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) { neg = s[i] == '-'; ++i; }
    long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        // Digits stop counting once the value reaches 100000000, so the result stays below a
        // billion and fits an int. "1234567890123" reads as 123456789, "-7" as -7 and "x5" as 0.
        if (v < 100000000) v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

// Cuts by bytes, not by characters.
std::string cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Drops from s each byte listed in which, keeping the rest in order.
void remove_chars(std::string& s, const char* which)
{
    std::string out;
    for (char c : s)
        if (!std::strchr(which, c)) out += c;
    s = out;
}

// The bytes of the character at i of a UTF-8 text: one for a byte below 128,
// else the byte and the continuation bytes after it.
std::size_t char_bytes(const std::string& s, std::size_t i)
{
    std::size_t n = 1;
    if (static_cast<unsigned char>(s[i]) < 0x80) return n;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Prefixes and channel kinds are compared a byte at a time: a letter of
// several bytes would match the first byte of every nick or channel name
// that begins with a letter of the same lead byte (a server's "ç" taking the
// first byte of "Çağrı" and "ömer").
void remove_wide_chars(std::string& s)
{
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    s = out;
}

// Quotes removed, cut at the first blank; letters (of any alphabet), digits,
// "-" and "." stay, any other character becomes one "_". Cut to a short text
// between characters.
std::string safe_name(const std::string& value)
{
    std::string out = utf8_safe_name(value, "\"");
    utf8_cut(out, kShortText);
    return out;
}

// Null both for a null connection and for one that is no longer live, so callers test a single
// value.
Connection* live(Connection* conn) { return conn && conn_is_live(conn) ? conn : nullptr; }

}  // namespace

// Unlike the queries below, it does not check that the connection is live.
IrcConnState* irc_state(Connection* conn)
{
    if (!conn) return nullptr;
    return &conn->state_slots.get(g_state_slot);
}

void irc_state_new_link(Connection* conn)
{
    if (!conn) return;
    IrcConnState& st = conn->state_slots.get(g_state_slot);
    // Other than the fields copied here, every field takes the value a new IrcConnState starts
    // with.
    IrcConnState fresh;
    fresh.skip_perform = st.skip_perform;
    fresh.skip_connect_event = st.skip_connect_event;
    fresh.autojoin_delay = st.autojoin_delay;
    fresh.logon_pending = 1;
    // Numbered across all records: a message posted for a freed record whose
    // address a new one took does not name the new one's link either.
    static unsigned links_made = 0;
    fresh.link_serial = ++links_made;
    fresh.nick_pending = 1;
    st = fresh;
    // Emptying these tables makes conn_set_isupport_defaults rebuild them from server_flags,
    // whatever the fresh state holds.
    conn->nick_prefixes.clear();
    conn->prefix_modes.clear();
    conn->chan_types.clear();
    conn->registered = 0;
    // Nor has it any user modes until the server gives them.
    conn->user_modes = "[+]";
    // A new link is not away on the server, whatever the last one was.
    query_take_away(conn);
    // Runs last, so the defaults see the cleared tables and the new state.
    conn_set_isupport_defaults(conn);
}

// Tokens begin at word 3. A token whose "=" has nothing after it, such as "PREFIX=", goes to the
// checks for bare tokens.
void isupport_parse_005(IrcMessage& msg)
{
    Connection* conn = live(msg.connection);
    if (!conn || !irc_has_word(msg, 2)) return;
    IrcConnState* st = irc_state(conn);
    // Stops at last_word or at the end of words, whichever comes first.
    for (int i = 3; i <= msg.last_word && i < static_cast<int>(msg.words.size()); ++i) {
        if (i == msg.trailing_word) continue;  // the closing text is no token
        const std::string& word = msg.words[i];
        std::size_t eq = word.find('=');
        std::string name = word.substr(0, eq);
        bool has_value = eq != std::string::npos && eq + 1 < word.size();
        std::string value = has_value ? word.substr(eq + 1) : std::string();
        if (has_value) {
            if (text_equal_nocase(name, "WATCH")) {
                long v = read_number(value);
                st->watch_limit = v < 0 ? 0 : static_cast<int>(v);
            } else if (text_equal_nocase(name, "PREFIX")) {
                std::size_t close = value.find(')');
                // value is non-empty here, so value[0] exists. "(ov)@+" gives the modes "ov" and
                // the characters "@+"; conn_set_isupport_defaults later pairs them and gives them
                // rank bits.
                if (value[0] == '(' && close != std::string::npos) {
                    conn->prefix_modes = cut(value.substr(1, close - 1), kShortText);
                    conn->nick_prefixes = cut(value.substr(close + 1), kShortText);
                    st->prefix_given = 1;
                }
            } else if (text_equal_nocase(name, "CHANTYPES")) {
                conn->chan_types = cut(value, kShortText);
                // Server-given types lose "@" and "$" here and again in
                // conn_set_isupport_defaults.
                remove_chars(conn->chan_types, "@$");
                remove_wide_chars(conn->chan_types);
                st->chantypes_given = 1;
            } else if (text_equal_nocase(name, "CHANMODES")) {
                st->chan_modes = cut(value, kShortText);
                st->chanmodes_given = 1;
                // Only the first comma group is searched. "beI,k,l,imnt" sets both flags, while an
                // "e" in a later group sets neither.
                std::size_t comma = value.find(',');
                if (comma != std::string::npos) {
                    std::string group = value.substr(0, comma);
                    if (group.find('e') != std::string::npos) st->has_excepts = 1;
                    if (group.find('I') != std::string::npos) st->has_invex = 1;
                }
            } else if (text_equal_nocase(name, "MODES")) {
                long v = read_number(value);
                // MODES=20 gives 15 and MODES=1 gives 3.
                st->modes_per_line = v < 3 ? 3 : (v >= 16 ? 15 : static_cast<int>(v));
                st->modes_given = 1;
            } else if (text_equal_nocase(name, "NETWORK")) {
                if (!text_equal_nocase(value, "java")) {
                    std::string safe = safe_name(value);
                    if (!safe.empty()) {
                        conn->network = safe;
                        st->network_from_server = 1;
                        // The channels list keeps this network's list in a
                        // file of its name.
                        if (irc_chanlist_network_from_info) irc_chanlist_network_from_info(msg);
                        // The callback can end the connection, so nothing more is read from a dead
                        // one.
                        if (!conn_is_live(conn)) return;
                    }
                }
            } else if (text_equal_nocase(name, "TOPICLEN")) {
                long v = read_number(value);
                // Clamped to 0..1024.
                st->topic_len = v < 0 ? 0 : (v > 1024 ? 1024 : static_cast<int>(v));
            } else if (text_equal_nocase(name, "MAXTARGETS")) {
                long v = read_number(value);
                // One count sets both PRIVMSG and NOTICE; whichever of this and a TARGMAX item
                // comes later wins.
                st->privmsg_targets = st->notice_targets = v < 0 ? 0 : static_cast<int>(v);
            } else if (text_equal_nocase(name, "ELIST")) {
                st->elist = cut(value, kShortText);
                text_upper(st->elist);
                st->elist_given = 1;
            } else if (text_equal_nocase(name, "CASEMAPPING")) {
                st->casemapping = cut(value, kShortText);
            } else if (text_equal_nocase(name, "CHARSET")) {
                st->charset = cut(value, kShortText);
            } else if (text_equal_nocase(name, "TARGMAX")) {
                std::size_t pos = 0;
                // Runs once per comma-separated item, including an empty last one; after the last
                // item pos is size+1. "WHOIS:1,PRIVMSG:4,NOTICE:" sets WHOIS to 1 and PRIVMSG to
                // 4, and leaves NOTICE unchanged because nothing follows its colon.
                while (pos <= value.size()) {
                    std::size_t end = value.find(',', pos);
                    if (end == std::string::npos) end = value.size();
                    std::string item = value.substr(pos, end - pos);
                    int* target = nullptr;
                    std::size_t skip = 0;
                    if (text_starts_with_nocase(item, "WHOIS:")) { target = &st->whois_targets; skip = 6; }
                    else if (text_starts_with_nocase(item, "PRIVMSG:")) { target = &st->privmsg_targets; skip = 8; }
                    else if (text_starts_with_nocase(item, "NOTICE:")) { target = &st->notice_targets; skip = 7; }
                    if (target && item.size() > skip) {
                        long v = read_number(item.substr(skip));
                        *target = v < 0 ? 0 : static_cast<int>(v);
                    }
                    pos = end + 1;
                }
            } else if (text_equal_nocase(name, "EXCEPTS")) {
                st->has_excepts = 1;
            } else if (text_equal_nocase(name, "INVEX")) {
                st->has_invex = 1;
            }
            // Keeps a valued token out of the bare-token checks below.
            continue;
        }
        if (text_equal_nocase(name, "EXCEPTS")) st->has_excepts = 1;
        else if (text_equal_nocase(name, "INVEX")) st->has_invex = 1;
        else if (text_equal_nocase(name, "SPLIT")) irc_send_line("CAPAB SPLIT\n", 0, conn);
        else if (text_equal_nocase(name, "SAFELIST")) st->has_safelist = 1;
        else if (text_equal_nocase(name, "IRCX")) {
            // The flag sends IRCX only once while it stays set. It also changes the default
            // prefixes to use "." and q, with no "%".
            if (!(conn->server_flags & kServerIrcx)) {
                conn->server_flags |= kServerIrcx;
                irc_send_line("IRCX\n", 0, conn);
            }
        } else if (text_equal_nocase(name, "WALLCHOPS")) st->has_wallchops = 1;
        else if (text_equal_nocase(name, "NAMESX")) st->has_namesx = 1;
        else if (text_equal_nocase(name, "UHNAMES")) st->has_uhnames = 1;
        // A send can end the connection, so its state is not touched again.
        if (!conn_is_live(conn)) return;
    }
}

void conn_set_isupport_defaults(Connection* conn)
{
    if (!conn) return;
    IrcConnState* st = irc_state(conn);
    const int flags = conn->server_flags;
    // Defaults apply when PREFIX was not given or either string is empty. With kServerIrcx they
    // give ".@+" with "qov", otherwise "@%+" with "ohv", and kServerMinusPrefix adds "-" with u.
    if (!st->prefix_given || conn->nick_prefixes.empty() || conn->prefix_modes.empty()) {
        conn->nick_prefixes.clear();
        conn->prefix_modes.clear();
        auto add = [&](char c, char m) { conn->nick_prefixes += c; conn->prefix_modes += m; };
        if (flags & kServerIrcx) add('.', 'q');
        add('@', 'o');
        if (!(flags & kServerIrcx)) add('%', 'h');
        add('+', 'v');
        if (flags & kServerMinusPrefix) add('-', 'u');
    }
    // Pair the characters with their letters: the shorter of the two counts,
    // "$" and a character of several bytes go with their letters, and only
    // as many as get a rank bit are kept.
    const std::string& from_chars = conn->nick_prefixes;
    const std::string& from_modes = conn->prefix_modes;
    std::string chars, modes;
    for (std::size_t c = 0, m = 0; c < from_chars.size() && m < from_modes.size() &&
                                   static_cast<int>(chars.size()) < kMaxPrefixes;) {
        // Each string advances by its own character width, so a wide character skipped in one
        // string still drops its partner in the other.
        const std::size_t cn = char_bytes(from_chars, c), mn = char_bytes(from_modes, m);
        const char pc = from_chars[c], pm = from_modes[m];
        c += cn;
        m += mn;
        if (cn > 1 || mn > 1 || static_cast<unsigned char>(pc) >= 0x80 || static_cast<unsigned char>(pm) >= 0x80 ||
            pc == '$' || pm == '$')
            continue;
        chars += pc;
        modes += pm;
    }
    conn->nick_prefixes = chars;
    conn->prefix_modes = modes;
    // Rank bits start from zero so no bit from an older, longer table survives.
    for (int& b : st->prefix_bits) b = 0;
    const int count = static_cast<int>(chars.size());
    // Bit 1 is left for a plain member and higher positions rank higher. For "@%+" this gives @=8,
    // %=4 and +=2.
    for (int i = 0; i < count; ++i) st->prefix_bits[i] = 1 << (count - i);

    // Types the server gave are kept; otherwise the list is "#&" plus extras chosen by
    // server_flags.
    if (!st->chantypes_given || conn->chan_types.empty()) {
        conn->chan_types = "#&";
        if (flags & 0x04) conn->chan_types += '+';
        if (flags & 0x20) conn->chan_types += '%';
        if (flags & kServerPlusBangChannels) conn->chan_types += "+!";
    }
    remove_chars(conn->chan_types, "@$");

    // With neither 0x80 nor 0x100 set the default is "bIe,k,l"; its first group holds the list
    // modes.
    if (!st->chanmodes_given || st->chan_modes.empty()) {
        st->chan_modes = "bI";
        if (flags & 0x80) st->chan_modes += 'd';
        if (!(flags & 0x100)) st->chan_modes += 'e';
        st->chan_modes += ",k,l";
    }
}

// old_modes and old_chars are the tables before a change. Each channel member's rank bits are
// moved to the new tables, and a signal fires for channels whose own rank changed.
void isupport_rerank_members(const std::string& old_modes, const std::string& old_chars, Connection* conn)
{
    if (!live(conn)) return;
    const bool chars_changed = old_chars != conn->nick_prefixes;
    if (old_modes == conn->prefix_modes && !chars_changed) return;
    // A member's bits name positions of the old table: each goes to the bit
    // of the same mode letter in the new one, or goes when the letter did.
    const int n = static_cast<int>(std::min<std::size_t>(old_modes.size(), kMaxPrefixes));
    auto rerank = [&](int bits) {
        int out = bits & 1;  // a plain member stays one
        for (int i = 0; i < n; ++i)
            if (bits & (1 << (n - i))) {
                const char letter[2] = {old_modes[static_cast<std::size_t>(i)], 0};
                out |= isupport_mode_bit(letter, conn);
            }
        return out;
    };
    const std::string me = conn_own_nick(conn);
    std::vector<WindowRecord*> own_changed;
    for (WindowRecord* w = win_list; w; w = w->next) {
        if (w->conn != conn || w->type != kWinChannel) continue;
        // All changes are gathered before any is applied, so the list is not updated while it is
        // being walked.
        std::vector<std::pair<std::string, int>> moves;
        for (const NickEntry* e = w->nick_list; e; e = e->next) {
            const int bits = rerank(e->number);
            if (bits != e->number) moves.emplace_back(e->text, bits);
        }
        bool own_moved = false;
        for (const auto& [nick, bits] : moves) {
            // Bits held but no longer wanted are removed with a negative value, and wanted bits
            // not held are added. Held 5 and wanted 9 removes 4 and adds 8.
            const int held = nicklist_update(nick, w, kNickTest, 0);
            if (held & ~bits) nicklist_update(nick, w, kNickAddOrChange, -(held & ~bits));
            if (bits & ~held) nicklist_update(nick, w, kNickAddOrChange, bits & ~held);
            if (text_equal_nocase(nick, me)) own_moved = true;
        }
        if (chars_changed) {
            // Members whose bits stayed still show the old characters: the
            // rows are written anew, and our own rank shows its new one.
            nicklist_reshow_ranked(w);
            // Any bit above the plain-member bit means our own shown prefix changed with the
            // characters.
            if (nicklist_update(me, w, kNickTest, 0) & ~1) own_moved = true;
        }
        if (own_moved) own_changed.push_back(w);
    }
    // Signals fire only after every window is updated, and only for windows still open.
    for (WindowRecord* w : own_changed)
        if (win_is_open(w)) irc_own_prefix_changed.fire(w);
}

// Returns the first byte as a nonzero code when it is a channel type, else 0.
int isupport_is_chantype(const char* text, Connection* conn)
{
    if (!live(conn) || !text || !*text) return 0;
    return conn->chan_types.find(*text) != std::string::npos ? static_cast<unsigned char>(*text) : 0;
}

int isupport_is_nick_prefix(const char* text, Connection* conn)
{
    if (!live(conn) || !text || !*text) return 0;
    return conn->nick_prefixes.find(*text) != std::string::npos ? static_cast<unsigned char>(*text) : 0;
}

// Groups are counted by commas from 0. For "beI,k,l,imnt", "k" is found in group 1 and "b" is not.
int isupport_chanmode_in_group(const char* text, int group, Connection* conn)
{
    if (!live(conn) || !text || !*text) return 0;
    int g = 0;
    for (char c : irc_state(conn)->chan_modes) {
        if (c == ',') {
            // The search ends with the requested group.
            if (g == group) return 0;
            ++g;
            continue;
        }
        if (g == group && c == *text) return static_cast<unsigned char>(c);
    }
    return 0;
}

// Returns 0 for a character that was not found or a position past the ranked ones.
static int bit_at(Connection* conn, std::size_t pos)
{
    if (pos == std::string::npos || pos >= static_cast<std::size_t>(kMaxPrefixes)) return 0;
    return irc_state(conn)->prefix_bits[pos];
}

// Mode letters and prefix characters share positions, so the letter's position gives its rank bit.
int isupport_mode_bit(const char* text, Connection* conn)
{
    if (!live(conn) || !text || !*text) return 0;
    return bit_at(conn, conn->prefix_modes.find(*text));
}

// Appends the characters in rank order. Bits 8|2 with "@%+" append "@+".
std::string& isupport_prefix_chars(std::string& text, int bits, Connection* conn)
{
    if (!live(conn)) return text;
    for (std::size_t i = 0; i < conn->nick_prefixes.size(); ++i)
        if (bit_at(conn, i) & bits) text += conn->nick_prefixes[i];
    return text;
}

// Kind 1 means the rank just above "+" or higher, kind 2 means "+" or higher, and any other kind
// means "@" or higher. A kind of 1 or 2 falls back to "@" when there is no "+".
int chan_bits_have_rank(int bits, int kind, Connection* conn)
{
    if (!live(conn) || bits == 0) return 0;
    int start = -1;
    std::size_t plus = conn->nick_prefixes.find('+');
    if ((kind == 1 || kind == 2) && plus != std::string::npos) {
        if (plus == 0) return 0;
        start = kind == 1 ? static_cast<int>(plus) - 1 : static_cast<int>(plus);
    } else {
        std::size_t at = conn->nick_prefixes.find('@');
        if (at == std::string::npos) return 0;
        start = static_cast<int>(at);
    }
    // Walks from start toward position 0, the highest rank. For "@%+", kind 1 checks "%" and "@".
    for (int i = start; i >= 0; --i)
        if (bit_at(conn, static_cast<std::size_t>(i)) & bits) return 1;
    return 0;
}

int chan_nick_has_prefix(const std::string& nick, WindowRecord* channel, std::string_view prefixes)
{
    if (!channel || !live(channel->conn) || nick.empty()) return 0;
    const int bits = nicklist_update(nick, channel, kNickTest, 0);
    if (bits == 0) return 0;
    for (char c : prefixes) {
        const std::size_t i = channel->conn->nick_prefixes.find(c);
        // Any listed character whose bit the nick holds is enough.
        if (c != 0 && i != std::string::npos && (bit_at(channel->conn, i) & bits)) return 1;
    }
    return 0;
}

// Reads the nick's rank bits from the channel's list and checks them against kind as
// chan_bits_have_rank does.
int chan_nick_has_rank(const std::string& nick, WindowRecord* channel, int kind)
{
    if (!channel || !live(channel->conn) || nick.empty()) return 0;
    return chan_bits_have_rank(nicklist_update(nick, channel, kNickTest, 0), kind, channel->conn);
}
