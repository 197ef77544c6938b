/*
 * Keeps the program-wide ignore list in main_settings.ignore_list as entry texts, which
 * ignore_entry_parts parses again on every lookup, alongside a vector of timed records that count
 * down in seconds and remove their entry when they reach zero. ignore_edit adds, merges or removes
 * entries and their timed records, ignore_match answers the receive path's questions with exclude
 * entries weighed first, and ignore_tick_timed, run once a second, expires records. ignore_edit
 * and ignore_clear end by pruning records whose mask no longer has an entry. The DCC filter keeps
 * its mode, remembered mode and re-enable countdown in options, with mode 1 reading the accept
 * list and mode 2 the ignore list.
 */
#include "irc/lists/ignore_list.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "model/connection.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "model/colors.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/lists/user_lists.h"

// Each word's index is the position of its switch letter in kIgnoreTypeLetters; the letters array
// holds 8 letters plus the terminator.
const char* const kIgnoreTypeWords[8] = {"private", "channel", "notice", "ctcp", "dcc", "invite", "codes", "exclude"};
const char kIgnoreTypeLetters[9] = "pcntdikx";

namespace {

// A timed entry: its mask, the network it was added for ("*": any), the
// seconds left and whether its expiry is shown. Newest first.
struct TimedIgnore {
    std::string mask;
    std::string network;
    int seconds = 0;
    int echo = 0;
};
std::vector<TimedIgnore> g_timed;
// The address book is open: nothing runs out (see ignore_hold_expiry).
bool g_expiry_held = false;

// Strips spaces only, not tabs or other blanks.
std::string_view trim(std::string_view t)
{
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// Splits on commas, drops every space inside an item, lower-cases it, skips empty items and keeps
// at most 64. For example " Private , ct cp,,x" gives {"private", "ctcp", "x"}. The `<=` bound
// reads the item after the last comma; text ending in a comma or empty text yields one empty item,
// which is skipped.
std::vector<std::string> split_types(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string item(trim(text.substr(start, comma - start)));
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        if (!item.empty() && out.size() < 64) out.push_back(text_lower_copy(item));
        start = comma + 1;
    }
    return out;
}

// Case-insensitive membership test on type words.
bool holds(const std::vector<std::string>& items, std::string_view word)
{
    for (const std::string& i : items)
        if (text_equal_nocase(i, word)) return true;
    return false;
}

std::string join_types(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items) {
        if (!out.empty()) out += ',';
        out += i;
    }
    return out;
}

// Rebuilds the stored form. For example mask "*!*@h", types {private, ctcp} and network "Net" give
// `*!*@h,private,ctcp,"Net"`; an empty network adds no quoted part.
std::string entry_text(const std::string& mask, const std::vector<std::string>& types, const std::string& network)
{
    std::string out = mask;
    if (!types.empty()) out += "," + join_types(types);
    if (!network.empty()) out += ",\"" + network + "\"";
    return out;
}

// explicit_net is set only when the caller names a network; otherwise the connection's network is
// used, and the result of conn_get_network is not checked, so `out` may stay empty.
std::string lookup_of(const std::string* network, Connection* conn, bool& explicit_net)
{
    explicit_net = network != nullptr;
    if (network) return *network;
    std::string out;
    conn_get_network(out, conn);
    return out;
}

// Returns the first entry whose network applies and whose mask equals `mask` ignoring case, with
// no wildcard matching.
StringNode* find_by_mask(const std::string& mask, const std::string& lookup, bool explicit_net)
{
    for (StringNode* n = main_settings.ignore_list; n; n = n->next) {
        IgnoreEntryParts p = ignore_entry_parts(n->text);
        if (!userlist_network_applies(p.network, lookup, explicit_net)) continue;
        if (text_equal_nocase(p.mask, mask)) return n;
    }
    return nullptr;
}

void print(QWidget* window, const std::string& text)
{
    userlist_print(window, kColorInfo2Text, text, 1);
}

// The connection whose network is `network` (else the current one).
Connection* conn_on_network(const std::string& network)
{
    // "*" skips the search and goes straight to the current connection; a network with no live
    // connection also falls back to it.
    if (network != "*")
        for (Connection* c = conn_list; c; c = c->next) {
            std::string n;
            if (conn_is_live(c) && conn_get_network(n, c) && text_equal_nocase(n, network)) return c;
        }
    return conn_current();
}

}  // namespace

// The quoted network is split off `rest` first; the mask is the trimmed text before the first
// comma, cut at its first space, and the types come from everything after that comma.
IgnoreEntryParts ignore_entry_parts(const std::string& text)
{
    IgnoreEntryParts p;
    std::string rest = text;
    p.network = userlist_split_network(rest);
    const std::size_t comma = rest.find(',');
    std::string mask(trim(std::string_view(rest).substr(0, comma)));
    // find returns npos when there is no space, so min keeps the whole mask.
    mask.resize(std::min(mask.find(' '), mask.size()));
    p.mask = mask;
    if (comma != std::string::npos) p.types = split_types(std::string_view(rest).substr(comma + 1));
    return p;
}

StringNode* ignore_match(const std::string& address, const char* type, const std::string* network,
                         Connection* conn)
{
    // An empty address never matches.
    if (address.empty()) return nullptr;
    bool explicit_net = false;
    const std::string lookup = lookup_of(network, conn, explicit_net);
    // Exclusions first: an exclude entry whose mask matches decides for every
    // type it does not name itself.
    if (type) {
        for (StringNode* n = main_settings.ignore_list; n; n = n->next) {
            IgnoreEntryParts p = ignore_entry_parts(n->text);
            if (!holds(p.types, "exclude")) continue;
            if (!userlist_network_applies(p.network, lookup, explicit_net)) continue;
            if (p.mask.empty() || !wild_match(p.mask, address, 0, 1)) continue;
            // A lookup for the type "exclude" itself returns the first matching exclude entry. An
            // exclude entry naming the type, such as "*!*@h,exclude,ctcp" for a ctcp, does not
            // return here, and the search goes on to the ordinary entries.
            if (text_equal_nocase(type, "exclude")) return n;
            if (!holds(p.types, type)) return nullptr;
        }
    }
    // With no type and a wildcard in the address, the address is taken as a mask and compared
    // literally; with no type and no wildcard, the entries are still wildcard-matched against it.
    const bool by_mask = !type && address.find_first_of("*?") != std::string::npos;
    for (StringNode* n = main_settings.ignore_list; n; n = n->next) {
        IgnoreEntryParts p = ignore_entry_parts(n->text);
        // Exclude entries take part in the main pass only for a lookup by mask (type null).
        if (type && holds(p.types, "exclude")) continue;
        if (!userlist_network_applies(p.network, lookup, explicit_net)) continue;
        if (p.mask.empty()) continue;
        const bool hit = by_mask ? text_equal_nocase(p.mask, address) : wild_match(p.mask, address, 0, 1) != 0;
        if (!hit) continue;
        // An entry with no types, or with "all", applies to every type; a null type accepts any
        // matching entry.
        if (p.types.empty() || !type || holds(p.types, "all") || holds(p.types, type)) return n;
    }
    return nullptr;
}

int ignore_edit(QWidget* window, int action, const std::string& mask_in, const std::string* types_in, int seconds,
                int echo, Connection* conn)
{
    std::string mask;
    // Commas are dropped because they separate the fields of an entry text.
    for (char c : mask_in)
        if (c != ',') mask += c;
    mask = std::string(trim(mask));
    mask.resize(std::min(mask.find(' '), mask.size()));
    if (mask.empty()) return 0;
    if (mask.size() > kMediumText) mask.resize(kMediumText);
    mask_default_ban(mask);

    // The types text is trimmed and capped at kMediumText before the quoted network is split off
    // it.
    std::string typed = types_in ? std::string(trim(*types_in)) : std::string();
    if (typed.size() > kMediumText) typed.resize(kMediumText);
    std::string given_text = typed;
    const std::string given_net = userlist_split_network(given_text);
    const bool explicit_net = !given_net.empty();
    const std::vector<std::string> given = split_types(given_text);

    // Without an explicit network the existing entry is looked up with "*" and explicit_net false.
    StringNode* existing = find_by_mask(mask, explicit_net ? given_net : std::string("*"), explicit_net);
    // Toggle: an existing entry is removed, otherwise one is added.
    if (action == 0) action = existing ? 2 : 1;
    int result = 0;
    std::string message;

    if (action == 1) {
        std::string entry;
        if (existing) {
            const IgnoreEntryParts old = ignore_entry_parts(existing->text);
            const std::string net = explicit_net ? given_net : old.network;
            std::vector<std::string> types = given;
            // An old entry with no types (every type) takes the given types in its place.
            // Otherwise the given words are appended to the old ones without duplicates, so old
            // "private" plus given "ctcp,private" gives "private,ctcp". A given network replaces
            // the old one.
            if (!old.types.empty()) {
                types = old.types;
                for (const std::string& t : given)
                    if (!holds(types, t)) types.push_back(t);
            }
            entry = entry_text(mask, types, net);
            // The old node is removed and the new text appended, so an updated entry moves to the
            // end of the list.
            main_settings.ignore_list = strlist_remove(main_settings.ignore_list, existing);
            message = text_fill_id(3201, {mask});
        } else {
            entry = entry_text(mask, given, given_net);
            message = seconds > 0 ? text_fill_id(3203, {mask, std::to_string(seconds)}) : text_fill_id(3202, {mask});
        }
        main_settings.ignore_list = strlist_append(main_settings.ignore_list, std::string_view(entry), 0);
        // Adding an entry also switches ignoring on.
        opt_set(OPT_IGNORE_ENABLED, 1);
        if (seconds > 0) {
            // The record names the entry's own network, so that the expiry
            // finds the entry it was made for.
            const std::string net = explicit_net ? given_net : std::string("*");
            // Replaces any earlier record of the same mask and network; the new record goes to the
            // front, which keeps the newest first.
            g_timed.erase(std::remove_if(g_timed.begin(), g_timed.end(),
                                         [&](const TimedIgnore& t) {
                                             return text_equal_nocase(t.mask, mask) &&
                                                    text_equal_nocase(t.network, net);
                                         }),
                          g_timed.end());
            g_timed.insert(g_timed.begin(), TimedIgnore{mask, net, seconds, echo});
        }
        result = 1;
    } else if (!existing) {
        message = text_fill_id(3205, {mask});
    } else {
        const IgnoreEntryParts old = ignore_entry_parts(existing->text);
        std::vector<std::string> remaining;
        // With no given types the whole entry goes. Otherwise only the named types go: old
        // "private,ctcp" minus "ctcp" is re-added as "private" at the end of the list, still
        // returning 2. An old entry with no types leaves nothing remaining and is removed whole.
        if (!given.empty())
            for (const std::string& t : old.types)
                if (!holds(given, t)) remaining.push_back(t);
        main_settings.ignore_list = strlist_remove(main_settings.ignore_list, existing);
        result = 2;
        if (remaining.empty()) {
            message = text_fill_id(3204, {mask});
        } else {
            std::string entry = entry_text(mask, remaining, old.network);
            main_settings.ignore_list = strlist_append(main_settings.ignore_list, std::string_view(entry), 0);
            message = text_fill_id(3201, {mask});
        }
    }
    // The message is printed only with echo, falling back to the connection's status window when
    // no window is given.
    if (echo) print(window ? window : link_status_window(conn), message);
    // Drops the timed record of a mask whose entry was just removed.
    ignore_prune_timed();
    if (result) userlist_recolor();
    return result;
}

// "*" removes every entry; any other network removes the entries for that network and those that
// name none.
int ignore_clear(const std::string& network)
{
    int removed = 0;
    StringNode* n = main_settings.ignore_list;
    while (n) {
        // The next node is read before `n` is taken out of the list, so the walk can go on past
        // it.
        StringNode* next = n->next;
        const IgnoreEntryParts p = ignore_entry_parts(n->text);
        if (network == "*" || p.network.empty() || text_equal_nocase(p.network, network)) {
            main_settings.ignore_list = strlist_remove(main_settings.ignore_list, n);
            ++removed;
        }
        n = next;
    }
    ignore_prune_timed();
    if (removed) userlist_recolor();
    return removed;
}

void ignore_timed_add(const std::string& mask, const std::string& network, int seconds, int echo)
{
    // Empty masks and nonpositive seconds are ignored. There is no check that an entry exists; the
    // next prune drops a record that has none.
    if (mask.empty() || seconds <= 0) return;
    const std::string net = network.empty() ? std::string("*") : network;
    g_timed.erase(std::remove_if(g_timed.begin(), g_timed.end(),
                                 [&](const TimedIgnore& t) {
                                     return text_equal_nocase(t.mask, mask) && text_equal_nocase(t.network, net);
                                 }),
                  g_timed.end());
    g_timed.insert(g_timed.begin(), TimedIgnore{mask, net, seconds, echo ? 1 : 0});
}

void ignore_prune_timed()
{
    // A record survives when any entry has its mask, whatever network that entry names.
    if (g_timed.empty()) return;
    // Every edit prunes: read each entry's mask once, so that a list of
    // thousands of timed entries (a script ignoring a flood's hosts) is not
    // walked again for every record.
    std::unordered_set<std::string> masks;
    for (StringNode* n = main_settings.ignore_list; n; n = n->next) {
        const std::string mask = ignore_entry_parts(n->text).mask;
        if (!mask.empty()) masks.insert(text_lower_copy(mask));
    }
    g_timed.erase(std::remove_if(g_timed.begin(), g_timed.end(),
                                 [&](const TimedIgnore& t) { return !masks.count(text_lower_copy(t.mask)); }),
                  g_timed.end());
}

// The first, and so newest, record of the mask, on any network.
int ignore_timed_seconds(const std::string& mask)
{
    for (const TimedIgnore& t : g_timed)
        if (text_equal_nocase(t.mask, mask)) return t.seconds;
    return 0;
}

int ignore_timed_echo(const std::string& mask)
{
    for (const TimedIgnore& t : g_timed)
        if (text_equal_nocase(t.mask, mask)) return t.echo;
    return 0;
}

void ignore_hold_expiry(bool hold)
{
    g_expiry_held = hold;
}

void ignore_tick_timed(int mode)
{
    if (g_timed.empty()) return;
    // Mode 2 zeroes every record, so all are due at once and, by the mode check below, none prints
    // its expiry.
    if (mode == 2)
        for (TimedIgnore& t : g_timed) t.seconds = 0;
    bool expired = false;
    // Expiring edits the list; work on a copy of the records that ran out.
    std::vector<TimedIgnore> due;
    for (auto it = g_timed.begin(); it != g_timed.end();) {
        // While held, the count stops at 1, so nothing expires in modes other than 2: 3 becomes 2,
        // then 1, then stays 1.
        if (mode != 2) it->seconds = g_expiry_held ? std::max(1, it->seconds - 1) : it->seconds - 1;
        if (it->seconds <= 0) {
            due.push_back(*it);
            it = g_timed.erase(it);
        } else {
            ++it;
        }
    }
    for (const TimedIgnore& t : due) {
        const bool explicit_net = t.network != "*";
        // A record whose entry is gone is skipped; "*" looks the entry up as on any network.
        StringNode* entry = find_by_mask(t.mask, t.network, explicit_net);
        if (!entry) continue;
        main_settings.ignore_list = strlist_remove(main_settings.ignore_list, entry);
        expired = true;
        // The expiry message goes to the status window of a live connection on the record's
        // network, or else the current one, and is left out when neither has a status window.
        if (t.echo && mode != 2) {
            Connection* c = conn_on_network(t.network);
            QWidget* status = c ? link_status_window(c) : nullptr;
            if (status) userlist_print(status, kColorInfo2Text, text_fill_id(3204, {t.mask}), 0);
        }
    }
    if (expired) userlist_recolor();
}

int ignore_check_message(IrcMessage& msg, const char* type)
{
    // Returns 0 at once when ignoring is off, the message has no sender address or the list is
    // empty.
    if (!opt(OPT_IGNORE_ENABLED) || !msg.has_address || !main_settings.ignore_list) return 0;
    // The entry masks are matched against a lower-case "word!address" text built from word 0 and
    // the message's address.
    const std::string address = text_lower_copy(irc_word(msg, 0) + "!" + msg.address);
    return ignore_match(address, type, nullptr, msg.connection) ? 1 : 0;
}

int ignore_check_invite(const std::string& nick, const std::string& address, Connection* conn)
{
    // Same gates as ignore_check_message, with the address supplied by the caller and the type
    // fixed to "invite".
    if (!opt(OPT_IGNORE_ENABLED) || !main_settings.ignore_list || address.empty()) return 0;
    return ignore_match(text_lower_copy(nick + "!" + address), "invite", nullptr, conn) ? 1 : 0;
}

// ---- DCC file-type filter ----

namespace {
StringNode* active_list()
{
    const int mode = opt(OPT_DCC_FILTER_MODE);
    // Any mode other than 1 or 2 has no active list.
    return mode == 1 ? main_settings.dcc_accept_types : mode == 2 ? main_settings.dcc_ignore_types : nullptr;
}

// The filter was switched off during this run: only then does the
// countdown bring it back.
bool g_switched_off = false;
}  // namespace

void dcc_ignore_restart_countdown()
{
    int minutes = opt(OPT_DCC_FILTER_REENABLE_MINUTES);
    // A configured value outside 1..360 minutes becomes 3; the countdown is kept in seconds, so 5
    // minutes store 300.
    if (minutes < 1 || minutes > 360) minutes = 3;
    opt_set(OPT_DCC_FILTER_COUNTDOWN, minutes * 60);
}

int dcc_ignore_set_mode(int mode)
{
    if (mode < 0 || mode > 2) mode = 1;
    const int old = opt(OPT_DCC_FILTER_MODE);
    // Only a switch from an active mode to 0 starts the countdown. The first mode remembered is
    // kept across repeated switches to 0, and 0 to 0 changes nothing else.
    if (mode == 0) {
        if (old != 0) {
            if (!opt(OPT_DCC_FILTER_REENABLE)) opt_set(OPT_DCC_FILTER_REENABLE, old);
            g_switched_off = true;
            dcc_ignore_restart_countdown();
        }
    } else {
        // Any nonzero mode clears the remembered mode, so the countdown no longer brings anything
        // back.
        opt_set(OPT_DCC_FILTER_REENABLE, 0);
        g_switched_off = false;
    }
    opt_set(OPT_DCC_FILTER_MODE, mode);
    return old;
}

void dcc_ignore_tick()
{
    const int remembered = opt(OPT_DCC_FILTER_REENABLE);
    // Acts only after a switch to 0 during this run, with a remembered mode and the timer option
    // on.
    if (!g_switched_off || !remembered || !opt(OPT_DCC_FILTER_TIMER)) return;
    const int left = opt(OPT_DCC_FILTER_COUNTDOWN) - 1;
    // Held or not yet run out, the countdown waits at 1 or more; a countdown of 1 gives left 0,
    // and the mode comes back on that tick unless held.
    if (left > 0 || g_expiry_held) {
        opt_set(OPT_DCC_FILTER_COUNTDOWN, std::max(1, left));
        return;
    }
    // After the mode comes back, the countdown is reset to its full length and the remembered mode
    // cleared.
    opt_set(OPT_DCC_FILTER_MODE, remembered);
    dcc_ignore_restart_countdown();
    opt_set(OPT_DCC_FILTER_REENABLE, 0);
    g_switched_off = false;
}

int dcc_ignore_test(std::string& name, int kind, int n)
{
    const int mode = opt(OPT_DCC_FILTER_MODE);
    if (mode != 1 && mode != 2) return 0;
    StringNode* list = active_list();
    if (kind == 1 || kind == 2) {
        int i = 0;
        for (StringNode* p = list; p; p = p->next) {
            ++i;
            // Patterns count from 1; an n past the end, 0 or negative returns 0 and leaves `name`
            // unchanged.
            if (kind == 1 && i == n) {
                name = p->text;
                return 1;
            }
        }
        return kind == 2 ? i : 0;
    }
    bool hit = false;
    // Any kind other than 1 or 2 tests the name. Empty patterns are skipped, and the loop stops at
    // the first match.
    for (StringNode* p = list; p && !hit; p = p->next)
        hit = !p->text.empty() && wild_match_folded(p->text, name);
    // Mode 1 (accept list) refuses a name that matches no pattern; mode 2 (ignore list) refuses a
    // name that matches one.
    return mode == 1 ? (hit ? 0 : 1) : (hit ? 1 : 0);
}
