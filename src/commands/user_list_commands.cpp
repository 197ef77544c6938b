/*
 * Implements the ignore, auto-op, auto-voice and protect list commands and the user-level
 * commands. The four list commands share list_command, which is steered by a ListKind record: that
 * record picks the list head, the on/off option, the numbered texts and the userhost purpose.
 * list_command reads a switch token first, then a mask, then ignore types or channels, then an
 * optional mask type and network. It either lists entries, clears them, edits an entry directly,
 * or resolves a nick through the IAL or a userhost request before editing. auser, guser and iuser
 * share cmd_auser, which picks its behaviour by the command word, and user_list_commands_register
 * binds every handler by name.
 */
#include "commands/user_list_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "irc/link/connect.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "script/exec/command_conn.h"
#include "commands/command_replies.h"
#include "commands/messaging_commands.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ignore_list.h"
#include "irc/lists/user_lists.h"
#include "irc/numerics/isupport.h"
#include "script/events/users.h"
#include "script/exec/script_types.h"

namespace {

// Nine digits at most keeps std::atoi within int range, since 999999999 is below 2^31.
bool is_integer(const std::string& t)
{
    return !t.empty() && t.size() <= 9 && text_is_digits(t);
}

// Joins arguments i through argc, counted from 1, with single blanks; when i is past argc the
// result is empty.
std::string args_from(const CommandCall& call, std::size_t i)
{
    std::string out;
    for (; i <= call.argc(); ++i) {
        if (!out.empty()) out += ' ';
        out += call.arg(i);
        // Once the text is over the limit, later arguments would only be cut off, so the loop
        // stops adding them.
        if (out.size() > kMediumText) break;
    }
    // CR, LF and NUL become blanks so the joined text stays one line.
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    // The cut falls on a UTF-8 character boundary, so no multibyte letter is split.
    if (out.size() > kMediumText) out.resize(utf8_cut_length(out, kMediumText));
    return out;
}

// The network of the connection while it is connected or connecting.
std::string conn_network(Connection* conn)
{
    std::string net;
    // A connection that is neither connected nor connecting yields an empty network.
    if (conn_is_connected(conn) || conn_is_connecting(conn)) conn_get_network(net, conn);
    return net;
}

// One list's vocabulary.
struct ListKind {
    const char* word;
    int list;          // -1 the ignore list, else a UserListKind
    // The option that on/off sets and that a bare command reports.
    OptionId enabled;
    // Numbered-text ids for the listing header, the empty listing, the on and off reports, and the
    // cleared report.
    int text_list, text_empty, text_on, text_off, text_cleared;
    // Passed to irc_userhost_request when a nick has to be resolved to an address.
    int purpose;
};

// The list value -1 makes head_of pick main_settings.ignore_list instead of a user list.
const ListKind kIgnoreKind{"ignore", -1, OPT_IGNORE_ENABLED, 823, 822, 820, 821, 859, kUhIgnore};
const ListKind kAopKind{"aop", kUserListAop, OPT_AUTO_OP_ENABLED, 777, 776, 711, 712, 778, kUhAop};
const ListKind kAvoiceKind{"avoice", kUserListAvoice, OPT_AUTO_VOICE_ENABLED, 780, 779, 766, 767, 781, kUhAvoice};
const ListKind kProtectKind{"protect", kUserListProtect, OPT_PROTECT_ENABLED, 967, 966, 908, 909, 968, kUhProtect};

StringNode** head_of(const ListKind& k)
{
    // Returns the address of the head so clear_list can store the new head after a removal.
    return k.list < 0 ? &main_settings.ignore_list : userlist_head(k.list);
}

// Network, mask and the comma list of an entry's text.
void split_entry(const std::string& text, std::string& mask, std::string& items, std::string& net)
{
    std::string rest = text;
    net = userlist_split_network(rest);
    // For example, with a rest of "*!*@host,#a,#b" the mask is "*!*@host" and the items are
    // "#a,#b"; without a comma the items are empty.
    const std::size_t comma = rest.find(',');
    mask = rest.substr(0, comma);
    items = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
}

// "-l" or "-l<letters>": the entries, filtered by the type letters.
void list_entries(CommandCall& call, const ListKind& k, const std::string& letters, Connection* conn)
{
    // Unlike conn_network, this requires a full connection, so a connecting link filters nothing.
    const std::string here_net = conn_is_connected(conn) ? conn_network(conn) : std::string();
    std::vector<std::string> lines;
    for (StringNode* n = *head_of(k); n; n = n->next) {
        std::string mask, items, net;
        split_entry(n->text, mask, items, net);
        // An entry tagged with another network is hidden, but an entry with no network is always
        // shown, and so is every entry when not connected.
        if (!net.empty() && !here_net.empty() && !text_equal_nocase(net, here_net)) continue;
        std::string inner;
        if (k.list < 0) {
            const IgnoreEntryParts p = ignore_entry_parts(n->text);
            // The word "all" ignores every type, as no types do.
            bool every = p.types.empty();
            for (const std::string& w : p.types)
                if (text_equal_nocase(w, "all")) every = true;
            // Walks the first eight type words in table order, so the letters come out in table
            // order no matter how the entry lists its types.
            for (int t = 0; t < 8 && !every; ++t)
                for (const std::string& w : p.types)
                    if (text_equal_nocase(w, kIgnoreTypeWords[t])) {
                        inner += kIgnoreTypeLetters[t];
                        break;
                    }
            // With a letter filter, an entry is kept when it has any of those letters or covers
            // every type.
            if (!letters.empty() && inner.find_first_of(letters) == std::string::npos && !every) continue;
            if (every) inner = "all";
        } else {
            inner = items.empty() ? "all channels" : items;
        }
        std::string line = mask + " (" + inner + ")";
        if (k.list < 0) {
            const int secs = ignore_timed_seconds(mask);
            // Timed ignores show whole minutes, never below one: 30 s shows [1], 90 s shows [1]
            // and 150 s shows [2].
            if (secs > 0) line += " [" + std::to_string(std::max(1, secs / 60)) + "]";
        }
        if (!net.empty()) line += " - " + net;
        // Each listing line is capped at kLongText bytes.
        lines.push_back(line.substr(0, kLongText));
    }
    // With display off, nothing is printed.
    if (!call.show) return;
    if (lines.empty()) {
        command_show(call, conn, kColorInfoText, text_load_string(k.text_empty));
        return;
    }
    // The listing stands between separator lines, in the window the lines
    // go to (the command's, else the current connection's status window).
    QWidget* window = call.window;
    if (!window && conn_current()) window = link_status_window(conn_current());
    if (window) print_separator(window, kColorInfoText);
    userlist_print(call.window, kColorInfoText, text_load_string(k.text_list), 0);
    for (const std::string& l : lines) userlist_print(call.window, kColorInfoText, l, 0);
    if (window) print_separator(window, kColorInfoText);
}

// Runs one edit on the list.
void edit(const ListKind& k, QWidget* window, int action, const std::string& mask, const std::string& items,
          int seconds, int echo, Connection* conn)
{
    // Only the four kinds above reach this switch, so the default case is reached only by
    // kProtectKind.
    switch (k.list) {
    case -1: ignore_edit(window, action, mask, &items, seconds, echo, conn); break;
    case kUserListAop: userlist_aop_edit(window, action, mask, &items, echo, conn); break;
    case kUserListAvoice: userlist_avoice_edit(window, action, mask, &items, echo, conn); break;
    default: userlist_protect_edit(window, action, mask, &items, echo, conn); break;
    }
}

int clear_list(CommandCall& call, const ListKind& k, bool whole, Connection* conn)
{
    // "*" stands for every network; it is used for -w or when not connected, and otherwise the
    // current network is used.
    const std::string net = whole || !conn_is_connected(conn) ? std::string("*") : conn_network(conn);
    if (k.list < 0) {
        // A connected link that reports no network is cleared as "*".
        ignore_clear(net.empty() ? "*" : net);
    } else {
        StringNode** head = head_of(k);
        for (StringNode* n = *head; n;) {
            // next is read before the removal so the walk can carry on past the removed node.
            StringNode* next = n->next;
            std::string mask, items, entry_net;
            split_entry(n->text, mask, items, entry_net);
            // Entries with no network tag are removed whatever network is being cleared.
            if (net == "*" || net.empty() || entry_net.empty() || text_equal_nocase(entry_net, net))
                *head = strlist_remove(*head, n);
            n = next;
        }
        userlist_recolor();
    }
    command_show(call, conn, kColorInfo2Text, text_load_string(k.text_cleared));
    return kScriptDone;
}

int list_command(CommandCall& call, const ListKind& k)
{
    Connection* conn = conn_of(call);
    const std::string& first = call.arg(1);
    // With no arguments, the command only reports whether the list is enabled.
    if (call.argc() == 0) {
        command_show(call, conn, kColorInfo2Text, text_load_string(opt(k.enabled) ? k.text_on : k.text_off));
        return kScriptDone;
    }
    // on/off count only as the sole argument; otherwise the word is taken as a mask.
    if (call.argc() == 1 && (text_equal_nocase(first, "on") || text_equal_nocase(first, "off"))) {
        opt_set(k.enabled, text_equal_nocase(first, "on") ? 1 : 0);
        userlist_recolor();
        command_show(call, conn, kColorInfo2Text, text_load_string(opt(k.enabled) ? k.text_on : k.text_off));
        return kScriptDone;
    }
    std::size_t i = 1;
    int action = 1;
    bool no_net = false;
    int seconds = 0;
    std::string letters;
    if (!first.empty() && first[0] == '-') {
        const std::string sw = text_lower_copy(first);
        // Any 'l' in the switch means a listing: the other letters are dropped, except ignore type
        // letters, which become the filter.
        if (sw.find('l') != std::string::npos) {
            std::string filter;
            for (char c : sw)
                if (c != '-' && c != 'l' && std::string_view(kIgnoreTypeLetters).find(c) != std::string_view::npos)
                    filter += c;
            list_entries(call, k, filter, conn);
            return kScriptDone;
        }
        // a adds, which is the default, r removes, w skips the network tag, and u sets a time;
        // type letters count only for the ignore list, and each one is kept once.
        for (std::size_t p = 1; p < sw.size(); ++p) {
            const char c = sw[p];
            if (c == 'a') action = 1;
            else if (c == 'r') action = 2;
            else if (c == 'w') no_net = true;
            else if (c == 'u') {
                std::size_t q = p + 1;
                while (q < sw.size() && std::isdigit(static_cast<unsigned char>(sw[q]))) ++q;
                // "-u90" gives 90 s, a bare "-u" gives 60 and "-u0" gives 1; at most six digits
                // are parsed, and p then resumes after the digits.
                seconds = q > p + 1 ? std::max(1, std::atoi(sw.substr(p + 1, std::min<std::size_t>(q - p - 1, 6)).c_str())) : 60;
                p = q - 1;
            } else if (k.list < 0 && std::string_view(kIgnoreTypeLetters).find(c) != std::string_view::npos) {
                if (letters.find(c) == std::string::npos) letters += c;
            }
        }
        i = 2;
        // A switch with no mask after it is only valid with r: "-r" clears the current network's
        // entries and "-rw" clears the whole list.
        if (call.argc() < 2) {
            if (action == 2) return clear_list(call, k, no_net, conn);
            return command_fail(call, k.word, 0);
        }
    }
    // The mask is the first argument without a switch and the second with one.
    const std::string mask = call.arg(i++);
    if (mask.empty()) return command_fail(call, k.word, 0);

    // The types, or the channels.
    std::string items;
    if (k.list < 0) {
        // Each chosen type letter adds ",word"; the leading comma is dropped below.
        for (int t = 0; t < 8; ++t)
            if (letters.find(kIgnoreTypeLetters[t]) != std::string::npos) items += std::string(",") + kIgnoreTypeWords[t];
        // With no letters, the first seven type words are used, and a removal also adds "exclude";
        // the eighth word appears only when its letter is given.
        if (letters.empty()) {
            for (int t = 0; t < 7; ++t) items += std::string(",") + kIgnoreTypeWords[t];
            if (action == 2) items += ",exclude";
        }
        items.erase(0, 1);
    } else {
        // Channels are gathered while an argument is not an integer and starts with one of the
        // server's channel types, so the first other argument ends the run.
        while (i <= call.argc() && !is_integer(call.arg(i)) && isupport_is_chantype(call.arg(i).c_str(), conn)) {
            if (!items.empty()) items += ',';
            items += call.arg(i++);
            if (items.size() > kMediumText) break;
        }
    }
    // A mask type and a network, in either order.
    int mask_type = -1;
    std::string network;
    // Takes up to two more arguments in either order: the first integer is the mask type and any
    // other value is the network, so "3 net" and "net 3" give the same result.
    for (int round = 0; round < 2 && i <= call.argc(); ++round) {
        const std::string& a = call.arg(i);
        if (is_integer(a) && mask_type < 0) mask_type = std::atoi(a.c_str());
        else if (network.empty()) network = a.substr(0, utf8_cut_length(a, kShortText));
        else break;
        ++i;
    }
    // Quotes are stripped because the network is written inside quotes below.
    if (!network.empty()) network.erase(std::remove(network.begin(), network.end(), '"'), network.end());
    if (network.empty() && !no_net) network = conn_network(conn);
    // The network always follows a comma, also after no channels: the list
    // reads a quoted last part as the network only after one.
    if (!network.empty()) items += ",\"" + network + "\"";

    // A mask type needs a connection (error 12); a mask without '!' or '@' that the IAL knows
    // becomes nick!user@host before masking.
    if (mask_type >= 0) {
        if (!conn_is_connected(conn)) return command_fail(call, k.word, 12);
        IalResult found;
        if (mask.find_first_of("!@") == std::string::npos && ial_lookup(mask, found, conn)) {
            std::string address = found.text.find('!') == std::string::npos ? mask + "!" + found.text : found.text;
            mask_address(address, mask_type, conn_is_ircx(conn));
            edit(k, call.window, action, address, items, seconds, call.show, conn);
        } else {
            // An unknown nick, or a mask that already holds '!' or '@', is handed to
            // irc_userhost_request with the items, time, action and the kind's purpose.
            irc_userhost_request(mask, items, std::string(), std::string(), mask_type, seconds, call.window, action,
                                 k.purpose, 0, call.show);
        }
        return kScriptDone;
    }
    edit(k, call.window, action, mask, items, seconds, call.show, conn);
    return kScriptDone;
}

}  // namespace

int cmd_ignore(CommandCall& call) { return list_command(call, kIgnoreKind); }
int cmd_aop(CommandCall& call) { return list_command(call, kAopKind); }
int cmd_avoice(CommandCall& call) { return list_command(call, kAvoiceKind); }
int cmd_protect(CommandCall& call) { return list_command(call, kProtectKind); }

// /auser [-a] levels address [info]; /guser [-a] levels nick [type] [info];
// /iuser address [info]
int cmd_auser(CommandCall& call)
{
    // One handler serves auser, guser and iuser; it tells them apart by comparing the command word
    // with ==.
    const std::string word = call.tokens.empty() ? std::string("auser") : call.tokens[0];
    Connection* conn = conn_of(call);
    if (word == "iuser") {
        if (call.argc() < 1 || call.arg(1).empty()) return command_fail(call, "iuser", 0);
        // iuser passes mode 2, no levels, and the address with the joined info text.
        users_add_levels(std::string(), std::string(), 2, call.window, call.arg(1), args_from(call, 2), call.show);
        return kScriptDone;
    }
    std::size_t i = 1;
    int mode = 1;
    // "-a" sets mode 0; without it the mode is 1.
    if (text_equal_nocase(call.arg(1), "-a")) {
        mode = 0;
        i = 2;
    }
    // Both levels and a nick or address are required after the optional switch.
    if (call.argc() < i + 1 || call.arg(i).empty() || call.arg(i + 1).empty()) return command_fail(call, word.c_str(), 0);
    const std::string levels = call.arg(i);
    const std::string who = call.arg(i + 1);
    i += 2;
    if (word != "guser") {
        users_add_levels(std::string(), levels, mode, call.window, who, args_from(call, i), call.show);
        return kScriptDone;
    }
    // For guser the mask type defaults to 6; an integer after the nick replaces it.
    int type = 6;
    if (is_integer(call.arg(i))) type = std::atoi(call.arg(i++).c_str());
    const std::string info = args_from(call, i);
    IalResult found;
    // The IAL is tried before the connection check, so a cached address is used whenever a
    // connection object exists.
    if (conn && ial_lookup(who, found, conn)) {
        std::string address = found.text.find('!') == std::string::npos ? who + "!" + found.text : found.text;
        mask_address(address, type, conn_is_ircx(conn));
        users_add_levels(who, levels, mode, call.window, address, info, call.show);
        return kScriptDone;
    }
    if (!conn_is_connected(conn)) return command_fail(call, "guser", 12);
    irc_userhost_request(who, levels, info, std::string(), type, 0, call.window, mode, kUhGuser, 0, call.show);
    return kScriptDone;
}

// /ruser [levels] nick-or-address [type]
int cmd_ruser(CommandCall& call)
{
    Connection* conn = conn_of(call);
    if (call.argc() < 1 || call.arg(1).empty()) return command_fail(call, "ruser", 0);
    std::string levels;
    std::size_t i = 1;
    // Levels come first only when a second argument exists and is not an integer: "/ruser 5 nick"
    // removes levels "5", while "/ruser nick 3" uses type 3.
    if (call.argc() >= 2 && !is_integer(call.arg(2))) {
        levels = call.arg(1);
        i = 2;
    }
    const std::string who = call.arg(i++);
    if (who.empty()) return command_fail(call, "ruser", 0);
    // Without a type, the nick or address is removed as given; with a type, a connection is
    // required before any lookup.
    if (!is_integer(call.arg(i))) {
        users_remove(who, levels, call.window, call.show);
        return kScriptDone;
    }
    if (!conn_is_connected(conn)) return command_fail(call, "ruser", 12);
    const int type = std::atoi(call.arg(i).c_str());
    IalResult found;
    if (ial_lookup(who, found, conn)) {
        std::string address = found.text.find('!') == std::string::npos ? who + "!" + found.text : found.text;
        mask_address(address, type, conn_is_ircx(conn));
        users_remove(address, levels, call.window, call.show);
        return kScriptDone;
    }
    irc_userhost_request(who, levels, std::string(), std::string(), type, 0, call.window, 0, kUhRuser, 0, call.show);
    return kScriptDone;
}

// /rlevel level, /rlevel -r levels
int cmd_rlevel(CommandCall& call)
{
    Connection* conn = conn_of(call);
    int changed = 0;
    // "-r" passes its levels by pointer with an empty level; the plain form passes the level and a
    // null pointer.
    if (text_equal_nocase(call.arg(1), "-r")) {
        if (call.argc() < 2 || call.arg(2).empty()) return command_fail(call, "rlevel", 0);
        const std::string levels = call.arg(2);
        changed = users_remove_levels(std::string(), &levels);
    } else {
        if (call.argc() < 1 || call.arg(1).empty()) return command_fail(call, "rlevel", 0);
        changed = users_remove_levels(call.arg(1), nullptr);
    }
    command_show(call, conn, kColorInfo2Text,
         changed ? text_fill_id(920, {std::to_string(changed)}) : std::string(text_load_string(921)));
    return kScriptDone;
}

// /dlevel [level]
int cmd_dlevel(CommandCall& call)
{
    if (call.argc() >= 1 && !call.arg(1).empty()) {
        // Parses at most nine characters and clamps the value to 1..999: "5000" gives 999 and a
        // non-number gives 1.
        long v = std::atol(call.arg(1).substr(0, 9).c_str());
        user_default_level = static_cast<int>(std::clamp(v, 1L, 999L));
        opt_set(OPT_DEFAULT_USER_LEVEL, user_default_level);
    }
    // The current default level is reported whether or not it was changed.
    command_show(call, conn_of(call), kColorInfoText, text_fill_id(739, {std::to_string(user_default_level)}));
    return kScriptDone;
}

// /ulist [<|>]level
int cmd_ulist(CommandCall& call)
{
    if (call.argc() < 1) return command_fail(call, "ulist", 0);
    std::string level = call.arg(1);
    // Op 2 is the plain form, '<' gives 3 and '>' gives 4; "<50" gives op 3 with level "50".
    int op = 2;
    if (!level.empty() && (level[0] == '<' || level[0] == '>')) {
        op = level[0] == '<' ? 3 : 4;
        level.erase(0, 1);
    }
    // A bare '<' or '>' leaves no level and fails with error 3.
    if (level.empty()) return command_fail(call, "ulist", 3);
    if (!call.show) return kScriptDone;
    // Between separator lines, as the other listings.
    QWidget* window = call.window;
    if (!window && conn_current()) window = link_status_window(conn_current());
    if (window) print_separator(window, kColorInfo2Text);
    // Texts 956 and 957 frame the matching users inside the separators.
    userlist_print(call.window, kColorInfo2Text, text_load_string(956), 0);
    for (const std::string& line : users_matching(level, op)) userlist_print(call.window, kColorInfo2Text, line, 0);
    userlist_print(call.window, kColorInfo2Text, text_load_string(957), 0);
    if (window) print_separator(window, kColorInfo2Text);
    return kScriptDone;
}

// Binds each handler to its family name in the script command table.
void user_list_commands_register()
{
    script_register_command_family("cmd_ignore", cmd_ignore);
    script_register_command_family("cmd_aop", cmd_aop);
    script_register_command_family("cmd_avoice", cmd_avoice);
    script_register_command_family("cmd_protect", cmd_protect);
    script_register_command_family("cmd_auser", cmd_auser);
    script_register_command_family("cmd_ruser", cmd_ruser);
    script_register_command_family("cmd_rlevel", cmd_rlevel);
    script_register_command_family("cmd_dlevel", cmd_dlevel);
    script_register_command_family("cmd_ulist", cmd_ulist);
}
