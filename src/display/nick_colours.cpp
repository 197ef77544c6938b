/*
 * Keeps an ordered list of nick-colour rules, read from and written to section "cnicks" of the
 * main settings file as keys n0, n1 and so on, and decides a nick's colour by trying the rules in
 * order until one passes every test it sets. Channel nick-list members keep their idle seconds, a
 * recolour flag and their colour in their extra words. Per-connection seconds raise idle counts,
 * and each 60th call flags all members of that connection's channels. cnick_apply_pending then
 * recolours flagged members in time-bounded slices, so it finishes over later tick_second calls.
 * The /cnick command and $cnick identifier edit and read the list, and the install functions
 * connect these steps to the program's signals.
 */
#include "display/nick_colours.h"


#include <algorithm>
#include <cctype>
#include <cstdio>

#include "display/list_box.h"
#include "display/second_tick.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/record_slots.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/wildcard.h"
#include "model/colors.h"
#include "display/draw.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "irc/dispatch/messages.h"
#include "irc/link/send_queue.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ignore_list.h"
#include "irc/lists/notify_list.h"
#include "irc/link/conn_tick.h"
#include "irc/lists/user_lists.h"
#include "platform/platform_utils.h"
#include "script/events/users.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

// Order matters: cnick_match returns a rule's 1-based position, so erasing or inserting a rule
// renumbers every later one.
std::vector<NickColorRule> cnick_rules;

namespace {

// Words of a nick-list entry kept by the rules.
constexpr int kNickIdle = 5;      // seconds idle
// Set to 1 by cnick_recolor_all and by the minute mark in cnick_idle_tick, and cleared by
// recolor_entry, so cnick_apply_pending recolours each flagged member once.
constexpr int kNickRecolor = 6;   // 1: to be recoloured

// Counts cnick_idle_tick calls for one connection toward the 60 that make a minute mark.
struct TickState {
    int ticks = 0;
};
RecordSlot<TickState> g_tick_slot;

// Set whenever members were flagged, and cleared only when cnick_apply_pending gets through every
// channel without running out of time.
bool g_pending = false;

// Drops leading blanks and keeps text up to the next blank, e.g. "  @+ x" gives "@+".
std::string first_word(std::string s)
{
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    const std::size_t blank = s.find(' ');
    if (blank != std::string::npos)
        s.resize(blank);
    return s;
}

// atoi gives 0 for text that does not start with a number and stops at the first non-digit ("12ab"
// gives 12).
int to_int(const std::string& s)
{
    return std::atoi(s.c_str());
}

bool colouring_on()
{
    return opt(OPT_NICK_COLOURS_ENABLED) != 0;
}

// "nick!user@host" of a nick from the internal address list; empty when unknown.
std::string nick_address(const std::string& nick, Connection* conn)
{
    IalResult found;
    if (!ial_lookup(nick, found, conn) || found.text.empty())
        return std::string();
    // A found text that already holds '!' is used whole; otherwise it is user@host and the nick is
    // put in front, e.g. "u@h" becomes "nick!u@h".
    if (found.text.find('!') != std::string::npos)
        return found.text;
    return nick + "!" + found.text;
}

bool level_equal(std::string_view a, std::string_view b)
{
    // A leading '=' on either side is ignored, so "=5" equals "5".
    if (!a.empty() && a[0] == '=')
        a.remove_prefix(1);
    if (!b.empty() && b[0] == '=')
        b.remove_prefix(1);
    // Levels are named words: their case is ignored as the users file's
    // events ignore it, Turkish letters too.
    return text_equal_folded(a, b, true);
}

// Whether one of the user's levels (from the user list) is among the rule's.
bool levels_hold(const NickColorRule& rule, const std::string& nick, const std::string* address)
{
    // Each node of the user's level list holds comma-separated levels and the rule holds
    // blank-separated ones; the first equal non-empty pair is a hit, e.g. user "2,friend" against
    // rule "op friend" hits on friend. The list is freed on every path.
    StringNode* list = user_level_list(nick, address);
    bool hit = false;
    for (StringNode* n = list; n && !hit; n = n->next) {
        std::size_t p = 0;
        const std::string& levels = n->text;
        // The last field ends at the string's end and sets p past the size, which ends the loop;
        // an empty string yields one empty level, which never hits.
        while (p <= levels.size() && !hit) {
            std::size_t comma = levels.find(',', p);
            if (comma == std::string::npos)
                comma = levels.size();
            const std::string_view level(levels.data() + p, comma - p);
            std::size_t q = 0;
            while (q < rule.levels.size() && !hit) {
                std::size_t blank = rule.levels.find(' ', q);
                if (blank == std::string::npos)
                    blank = rule.levels.size();
                hit = !level.empty() && level_equal(level, std::string_view(rule.levels).substr(q, blank - q));
                q = blank + 1;
            }
            p = comma + 1;
        }
    }
    strlist_free(&list);
    return hit;
}

// The member's row in the window's list, -1 when none.
int row_of(WindowRecord* rec, NickEntry* entry)
{
    ListBox* list = rec->listbox.get();
    const int row = list ? nicklist_row_of(rec, entry) : -1;
    // A null list leaves row at -1, so the bounds check short-circuits before count() is called.
    return row >= 0 && row < list->count() ? row : -1;
}

// Recomputes one member's colour; 1 when it changed.
int recolor_entry(WindowRecord* rec, NickEntry* e)
{
    // The flag is cleared before anything else, so a member that is skipped here is not tried
    // again by cnick_apply_pending.
    e->extra[kNickRecolor] = 0;
    // A non-zero colour state leaves the stored colour alone and reports no change.
    if (e->extra[kNickColourState] != 0)
        return 0;
    int c = -1;
    // Method 2 passes rules with method 0 or 2, and the member's mode bits and idle seconds come
    // from its own entry.
    cnick_match(rec, e->text, e->number, static_cast<int>(e->extra[kNickIdle]), &c, 2, rec->conn);
    // Both the new and the stored colour map anything outside 0..15 to 99, so -1 and 99 count as
    // the same colour and cause no redraw.
    const int colour = c >= 0 && c <= 15 ? c : 99;
    int old = static_cast<int>(e->extra[kNickColour]);
    if (old < 0 || old > 15)
        old = 99;
    if (colour == old)
        return 0;
    e->extra[kNickColour] = colour;
    if (const int row = row_of(rec, e); row >= 0) {
        ListBox* list = rec->listbox.get();
        list->setRowData(row, static_cast<std::uint32_t>(colour));
        // Colour 99 gives a default QColor, so the row draws in the list's normal colour.
        list->setRowColour(row, colour <= 15 ? QColor(draw_palette_colour(colour)) : QColor());
    }
    return 1;
}

bool is_channel(const WindowRecord* rec)
{
    return rec && rec->type == kWinChannel;
}

}  // namespace

bool cnick_rule_parse(NickColorRule& rule, const std::string& value)
{
    rule = NickColorRule();
    std::vector<std::string> f;
    std::size_t p = 0;
    // The rule's own fields never hold a comma, but a mask that a script
    // evaluates does ($+(a,b)): when the value has more than nine fields,
    // the commas beyond the last eight belong to the mask.
    const auto commas = static_cast<std::size_t>(std::count(value.begin(), value.end(), ','));
    if (commas > 8) {
        std::size_t end = 0;
        for (std::size_t k = 0; k <= commas - 8; ++k)
            end = value.find(',', k ? end + 1 : 0);
        f.push_back(value.substr(0, end));
        p = end + 1;
    }
    while (f.size() < 9 && p <= value.size()) {
        std::size_t comma = value.find(',', p);
        // Once eight fields are taken, the ninth takes the rest of the value, commas included.
        if (comma == std::string::npos || f.size() == 8)
            comma = value.size();
        f.push_back(value.substr(p, comma - p));
        p = comma + 1;
    }
    auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    // The mask is cut to its first word and 256 characters; mask_first holds its lowered first
    // character, or 0 when empty.
    rule.mask = first_word(field(0)).substr(0, 256);
    rule.mask_first = rule.mask.empty() ? 0 : static_cast<unsigned char>(text_lower_char(rule.mask[0]));
    const int colour = to_int(field(1));
    // A missing, empty or out-of-range colour becomes 99, which cnick_match hands back as a colour
    // that recolor_entry draws as the default.
    rule.color = f.size() > 1 && colour >= 0 && colour <= 15 && !field(1).empty() ? colour : 99;
    rule.modes = first_word(field(2));
    std::string levels = field(3);
    text_collapse_char(levels, ' ');
    while (!levels.empty() && levels.front() == ' ')
        levels.erase(0, 1);
    while (!levels.empty() && levels.back() == ' ')
        levels.pop_back();
    rule.levels = levels;
    rule.any_mode = to_int(field(4)) ? 1 : 0;
    rule.no_mode = to_int(field(5)) ? 1 : 0;
    // Five list bits: 1 ignore, 2 op, 4 voice, 8 protect, 16 notify.
    rule.lists = to_int(field(6)) & 31;
    rule.method = to_int(field(7));
    if (rule.method < 0 || rule.method > 2)
        rule.method = 0;
    rule.idle = std::max(0, to_int(field(8)));
    // A value with no mask, modes or levels and fewer than five fields is rejected, and cnick_load
    // drops it.
    return !(rule.mask.empty() && rule.modes.empty() && rule.levels.empty() && f.size() < 5);
}

std::string cnick_rule_value(const NickColorRule& r)
{
    // The fields come out in the order cnick_rule_parse reads them; a mask holding commas reads
    // back through its rule for more than eight commas.
    char tail[96];
    std::snprintf(tail, sizeof tail, ",%d,%d,%d,%d,%d", r.any_mode, r.no_mode, r.lists, r.method, r.idle);
    return r.mask + "," + std::to_string(r.color) + "," + r.modes + "," + r.levels + tail;
}

std::string cnick_rule_text(const NickColorRule& r)
{
    std::string out = r.mask.empty() ? "Any nick" : r.mask;
    if (!r.modes.empty())
        out += " (" + r.modes + ")";
    // A rule with both any_mode and no_mode (from /cnick's "*" modes) shows neither. Example: mask
    // "*!*@x", modes "@", lists 2, idle 5, method 1 gives "*!*@x (@) (Op) (Idle:5) [M]".
    if (r.any_mode && !r.no_mode)
        out += " (Any mode)";
    else if (r.no_mode && !r.any_mode)
        out += " (No mode)";
    if (!r.levels.empty())
        out += " (" + r.levels + ")";
    static const char* const kLists[] = {" (Ignore)", " (Op)", " (Voice)", " (Protect)", " (Notify)"};
    for (int b = 0; b < 5; ++b)
        if (r.lists & (1 << b))
            out += kLists[b];
    if (r.idle > 0)
        out += " (Idle:" + std::to_string(r.idle) + ")";
    if (r.method == 1)
        out += " [M]";
    else if (r.method == 2)
        out += " [L]";
    return out;
}

void cnick_load()
{
    cnick_rules.clear();
    // Keys are read from n0 up to the first missing or empty one, so rules after a gap are not
    // loaded; a value that fails to parse is skipped without stopping the loop.
    for (int n = 0;; ++n) {
        std::string value;
        const std::string key = "n" + std::to_string(n);
        ini_read("cnicks", key.c_str(), "", value, 4200, main_ini_path);
        if (value.empty())
            break;
        NickColorRule rule;
        if (cnick_rule_parse(rule, value))
            cnick_rules.push_back(rule);
    }
}

void cnick_save()
{
    int n = 0;
    for (const NickColorRule& r : cnick_rules) {
        const std::string key = "n" + std::to_string(n++);
        ini_write("cnicks", key.c_str(), cnick_rule_value(r).c_str(), main_ini_path);
    }
    // Numbered keys from n onward are deleted, so leftovers from a longer earlier list do not load
    // next time.
    ini_delete_numbered_from("cnicks", "n", n, main_ini_path);
}

int cnick_match(WindowRecord* channel, const std::string& nick, int bits, int idle_seconds,
                int* colour, int method, Connection* conn)
{
    if (colour)
        *colour = -1;
    // No rules, colouring turned off, a dead connection or an empty nick all give 0 with colour
    // -1.
    if (cnick_rules.empty() || !colouring_on() || !conn_is_live(conn) || nick.empty())
        return 0;
    // Bit 0 of the mode bits is cleared before any mode test.
    bits &= ~1;
    if (channel && !win_is_record(channel))
        channel = nullptr;
    int number = 0;
    for (const NickColorRule& rule : cnick_rules) {
        ++number;
        // A rule with method 0 applies to every caller, a caller passing -1 tries every rule, and
        // otherwise the methods must be equal.
        if (!(rule.method == 0 || method == -1 || method == rule.method))
            continue;
        // A rule is taken only when at least one of its tests set this, so a rule that sets no
        // test never matches.
        bool matched = false;
        // Modes.
        if (bits) {
            if (rule.any_mode) {
                matched = true;
            } else if (!rule.modes.empty()) {
                if (!channel)
                    continue;
                bool holds = false;
                for (char c : rule.modes)
                    holds = holds || (nicklist_prefix_bit(conn, c) & bits) != 0;
                if (!holds)
                    continue;
                matched = true;
            } else if (rule.no_mode) {
                continue;
            }
        } else {
            if (rule.no_mode)
                matched = true;
            else if (!rule.modes.empty() || rule.any_mode)
                continue;
        }
        // Mask.
        std::string address;
        bool address_known = false;
        // The address is looked up at most once per rule tried, and only when a test needs it.
        auto need_address = [&]() {
            if (!address_known) {
                address = nick_address(nick, conn);
                address_known = true;
            }
            return !address.empty();
        };
        if (!rule.mask.empty()) {
            std::string mask = rule.mask;
            // A mask starting with '$' or '%' is evaluated as script text in the channel's window,
            // and a failed or empty result skips the rule.
            if (mask[0] == '$' || mask[0] == '%') {
                if (!ident_eval_text(channel ? channel->hwnd.get() : nullptr, &mask, nullptr, nullptr,
                                     0, -1, -1, nullptr, conn) ||
                    mask.empty())
                    continue;
            }
            const int first = text_lower_char(mask[0]);
            // A quick reject: unless the mask starts with a wildcard, its first letter must equal
            // the nick's, ignoring case, even when the mask is matched against the address.
            if (first != '*' && first != '?' && first != text_lower_char(nick[0]))
                continue;
            std::string subject = nick;
            // With no known address, a mask holding '!' is matched against the bare nick.
            if (mask.find('!') != std::string::npos && need_address())
                subject = address;
            // "*!*@*" is taken as matching without wildcard matching, even when no address is
            // known.
            if (!text_equal_nocase(mask, "*!*@*") && !wild_match(mask, subject, 0, 1))
                continue;
            matched = true;
        }
        // Levels.
        if (!rule.levels.empty()) {
            const bool with_address = need_address();
            // The levels are tried with the address first, then with the nick alone.
            if (!(with_address && levels_hold(rule, nick, &address)) && !levels_hold(rule, nick, nullptr))
                continue;
            matched = true;
        }
        // Lists.
        if (rule.lists) {
            // The lists are checked against the full address when it is known, otherwise against
            // the nick.
            const std::string who = need_address() ? address : nick;
            if ((rule.lists & 1) && !ignore_match(text_lower_copy(who), nullptr, nullptr, conn))
                continue;
            const std::string* chan_name = channel ? &channel->name : nullptr;
            // The op, voice and protect bits (2, 4, 8) are per channel, so a rule with any of them
            // fails without a channel.
            if ((rule.lists & 14) && !channel)
                continue;
            if ((rule.lists & 2) && !userlist_aop_match(who, chan_name, nullptr, conn))
                continue;
            if ((rule.lists & 4) && !userlist_avoice_match(who, chan_name, nullptr, conn))
                continue;
            if ((rule.lists & 8) && !userlist_protect_match_address(nick, address, chan_name, nullptr, conn))
                continue;
            if (rule.lists & 16) {
                // An entry written with a user@host mask holds the nick only
                // at an address that the mask matches.
                const NotifyEntry* entry = notify_find(nick, 1, conn);
                if (!entry)
                    continue;
                if (entry->nick.find('!') != std::string::npos &&
                    !(need_address() && wild_match(entry->nick, address, 0, 1)))
                    continue;
            }
            matched = true;
        }
        // Idle.
        if (rule.idle > 0) {
            // The rule's idle is in minutes; the product is taken as long long before comparing. A
            // caller passing -1 seconds never passes an idle rule.
            if (idle_seconds < static_cast<long long>(rule.idle) * 60)
                continue;
            matched = true;
        }
        if (!matched)
            continue;
        if (colour)
            *colour = rule.color;
        return number;
    }
    return 0;
}

// Only flags members and repaints the lists; colours change when cnick_apply_pending runs, so
// callers needing the effect now call it afterwards.
void cnick_recolor_all()
{
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!is_channel(rec))
            continue;
        for (StringNode* e = rec->nick_list; e; e = e->next)
            e->extra[kNickRecolor] = 1;
        if (ListBox* list = rec->listbox.get())
            list->update();
    }
    g_pending = true;
}

// Recolours right away in every channel where the nick is a member.
void cnick_recolor_nick(const std::string& nick)
{
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        if (is_channel(rec))
            if (NickEntry* e = nicklist_find(rec, nick))
                recolor_entry(rec, e);
}

void cnick_recolor_mask(const std::string& mask)
{
    // The nick part is the text before '!'. "*!*@host" has a wildcard and recolours every channel;
    // "bob!*@*" recolours only bob.
    const std::string nick_part = mask.substr(0, mask.find('!'));
    if (nick_part.empty() || nick_part.find_first_of("*?") != std::string::npos) {
        cnick_recolor_all();
        cnick_apply_pending();
        return;
    }
    cnick_recolor_nick(nick_part);
}

long cnick_idle_seconds(const StringNode* entry)
{
    return entry ? static_cast<long>(entry->extra[kNickIdle]) : 0;
}

void cnick_nick_active(WindowRecord* channel, const std::string& nick)
{
    // The window must be a live record as well as a channel, since callers may hold a window that
    // has been closed.
    if (!is_channel(channel) || !win_is_record(channel))
        return;
    if (NickEntry* e = nicklist_find(channel, nick)) {
        e->extra[kNickIdle] = 0;
        recolor_entry(channel, e);
    }
}

void cnick_member_spoke(WindowRecord* channel, const std::string&, NickEntry* member)
{
    if (!member || !is_channel(channel) || !win_is_record(channel))
        return;
    member->extra[kNickIdle] = 0;
    recolor_entry(channel, member);
}

void cnick_own_activity(const std::string& target, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Only activity in a channel window on this connection counts, for the user's own nick there.
    WindowRecord* rec = win_find_channel(target, conn);
    if (rec)
        cnick_nick_active(rec, conn_own_nick(conn));
}

void nicklist_view_refresh(WindowRecord* rec)
{
    if (win_is_record(rec) && rec->listbox.get())
        rec->listbox.get()->update();
}

void cnick_idle_tick(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Each call counts one second for this connection; every 60th resets the count, sets the
    // pending mark and flags members for recolouring.
    TickState& st = conn->state_slots.get(g_tick_slot);
    const bool minute = ++st.ticks >= 60;
    if (minute) {
        st.ticks = 0;
        g_pending = true;
    }
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        // Channels on other connections and channels the user has left keep their idle counts.
        if (!is_channel(rec) || rec->conn != conn || rec->chan_left)
            continue;
        for (StringNode* e = rec->nick_list; e; e = e->next) {
            // The idle count stops at 0x7FFFFFFF instead of wrapping.
            if (e->extra[kNickIdle] < 0x7FFFFFFF)
                ++e->extra[kNickIdle];
            if (minute)
                e->extra[kNickRecolor] = 1;
        }
    }
}

void cnick_apply_pending()
{
    if (!g_pending)
        return;
    // The clock is read after every 10 recolours; past 25 ms the pass stops with g_pending still
    // set and goes on at the next call, and members already done have their flags cleared.
    const std::uint64_t start = time_ticks_ms();
    int done = 0;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!is_channel(rec))
            continue;
        for (StringNode* e = rec->nick_list; e; e = e->next) {
            if (!e->extra[kNickRecolor])
                continue;
            recolor_entry(rec, e);
            if (++done % 10 == 0 && time_ticks_ms() - start > 25) {
                if (conn_is_live(rec->conn))
                    rec->conn->state_slots.get(g_tick_slot).ticks = 0;
                return;   // the next tick goes on
            }
        }
    }
    g_pending = false;
}

int cnick_colour_for(WindowRecord* rec, const std::string& nick, int bits, int, int method)
{
    // Without a live window the current connection is used; idle comes from the nick list only in
    // a channel and is 0 otherwise.
    Connection* conn = win_is_record(rec) ? rec->conn : conn_current();
    int idle = 0;
    if (is_channel(rec))
        if (NickEntry* e = nicklist_find(rec, nick))
            idle = static_cast<int>(e->extra[kNickIdle]);
    int colour = -1;
    cnick_match(is_channel(rec) ? rec : nullptr, nick, bits, idle, &colour, method, conn);
    // Both "no rule" (-1) and colour 99 come back as -1. The fourth parameter is unused.
    return colour >= 0 && colour <= 15 ? colour : -1;
}

// /cnick [-switches] mask|N|* [colour [modes|* [levels ...]]], /cnick on|off
int cmd_cnick(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "cnick" : call.tokens[0];
    std::size_t i = 1;
    std::string sw;
    // Switches are read only from a first argument that starts with '-' and has more than one
    // character.
    if (i <= call.argc() && call.arg(i).size() > 1 && call.arg(i)[0] == '-')
        sw = call.arg(i++).substr(1);
    if (i > call.argc())
        return script_error(nullptr, word, "", 0);
    // on or off counts only as the sole argument with no switches; it sets the option and
    // recolours everything now.
    if (sw.empty() && call.argc() == 1 &&
        (text_equal_nocase(call.arg(1), "on") || text_equal_nocase(call.arg(1), "off"))) {
        opt_set(OPT_NICK_COLOURS_ENABLED, text_equal_nocase(call.arg(1), "on") ? 1 : 0);
        cnick_recolor_all();
        cnick_apply_pending();
        return 1;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    // Reads the digits after a switch letter, e.g. "-m2s3" gives m 2 and s 3; a letter with no
    // digits, or a missing letter, gives the default.
    auto number_after = [&](char c, int def) {
        const std::size_t at = sw.find(c);
        if (at == std::string::npos)
            return def;
        std::size_t e = at + 1;
        while (e < sw.size() && std::isdigit(static_cast<unsigned char>(sw[e])))
            ++e;
        return e > at + 1 ? std::atoi(sw.substr(at + 1, e - at - 1).c_str()) : def;
    };
    std::string mask = call.arg(i++).substr(0, 256);
    const bool numeric = text_is_digits(mask);
    // "*" becomes the empty mask, which is the "Any nick" rule.
    if (mask == "*")
        mask.clear();
    auto echo = [&](int id, const std::string& what) {
        if (call.show && call.window)
            echo_line(call.window, script_format(text_load_string(id), what), kColorInfoText);
    };
    const std::string shown = mask.empty() ? "Any nick" : mask;
    if (has('r')) {
        int at = -1;
        // -r N removes the Nth rule; N below 1 is error 3, while a number past the end or an
        // unknown mask does nothing and still returns 1.
        if (numeric) {
            const int n = std::atoi(mask.c_str());
            if (n < 1)
                return script_error(nullptr, word, "", 3);
            at = n - 1 < static_cast<int>(cnick_rules.size()) ? n - 1 : -1;
        } else {
            for (std::size_t k = 0; k < cnick_rules.size() && at < 0; ++k)
                if (text_equal_nocase(cnick_rules[k].mask, mask))
                    at = static_cast<int>(k);
        }
        if (at < 0)
            return 1;
        const std::string removed = cnick_rules[static_cast<std::size_t>(at)].mask;
        cnick_rules.erase(cnick_rules.begin() + at);
        cnick_recolor_mask(removed);
        if (numeric)
            echo(769, mask);
        else
            echo(768, shown);
        return 1;
    }
    // Without -r, an all-digit mask cannot name a rule and is error 3.
    if (numeric)
        return script_error(nullptr, word, "", 3);
    if (i > call.argc() || !text_is_digits(call.arg(i)))
        return script_error(nullptr, word, "", 0);
    const int colour = std::atoi(call.arg(i++).c_str());
    if (colour < 0 || colour > 15)
        return script_error(nullptr, word, "", 0);
    bool replaced = false;
    // Without -f, an existing rule with the same mask, ignoring case, is replaced; with -f both
    // are kept and the earlier one wins in cnick_match.
    if (!has('f')) {
        for (std::size_t k = 0; k < cnick_rules.size(); ++k) {
            if (text_equal_nocase(cnick_rules[k].mask, mask)) {
                cnick_rules.erase(cnick_rules.begin() + static_cast<long>(k));
                replaced = true;
                break;
            }
        }
    }
    NickColorRule rule;
    rule.mask = mask;
    rule.mask_first = mask.empty() ? 0 : static_cast<unsigned char>(text_lower_char(mask[0]));
    rule.method = number_after('m', 0);
    if (rule.method < 0 || rule.method > 2)
        rule.method = 0;
    rule.any_mode = has('a') ? 1 : 0;
    rule.no_mode = has('n') ? 1 : 0;
    rule.color = colour;
    rule.lists = (has('i') ? 1 : 0) | (has('o') ? 2 : 0) | (has('v') ? 4 : 0) | (has('p') ? 8 : 0) |
                 (has('y') ? 16 : 0);
    rule.idle = std::max(0, number_after('l', 0));
    // Modes given as "*" or left out, with neither -a nor -n, set both flags, so the rule matches
    // members with or without modes.
    if (i <= call.argc() && call.arg(i) != "*")
        rule.modes = call.arg(i);
    else if (!rule.any_mode && !rule.no_mode)
        rule.any_mode = rule.no_mode = 1;
    // The modes slot is stepped over even when it was missing, and the remaining arguments become
    // the levels.
    ++i;
    std::string levels;
    for (; i <= call.argc(); ++i)
        levels += (levels.empty() ? "" : " ") + call.arg(i);
    // Commas become blanks and runs of blanks collapse, giving the blank-separated form
    // levels_hold reads.
    std::replace(levels.begin(), levels.end(), ',', ' ');
    text_collapse_char(levels, ' ');
    rule.levels = levels;
    const int position = number_after('s', 0);
    // -sN inserts at 1-based position N when N is within 1..size; otherwise the rule is appended,
    // e.g. -s5 with three rules appends.
    if (has('s') && position >= 1 && position <= static_cast<int>(cnick_rules.size()))
        cnick_rules.insert(cnick_rules.begin() + (position - 1), rule);
    else
        cnick_rules.push_back(rule);
    cnick_recolor_mask(mask);
    echo(replaced ? 771 : 770, shown);
    return 1;
}

// $cnick(N) / $cnick(nick[, D]) with its properties
int id_cnick(IdentCall& call)
{
    const int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    const std::string& arg = ident_arg(call, 0);
    const std::string_view prop = ident_property(call);
    Connection* conn = call.conn();
    std::string& out = *call.value;
    out.clear();
    const NickColorRule* rule = nullptr;
    int number = 0;
    // An integer below 1 gives the number of rules; a larger one, capped at 9998, names a rule,
    // and a number past the end names none.
    if (arg_is_integer(arg)) {
        long long n = std::atoll(arg.c_str());
        if (n < 1) {
            out = std::to_string(cnick_rules.size());
            return ident_finish(call);
        }
        n = std::min<long long>(n, 9998);
        if (n <= static_cast<long long>(cnick_rules.size())) {
            rule = &cnick_rules[static_cast<std::size_t>(n - 1)];
            number = static_cast<int>(n);
        }
        if (prop.empty()) {
            out = rule ? rule->mask : std::string();
            return ident_finish(call);
        }
    } else {
        std::string nick = arg;
        int bits = 0;
        // Leading prefix characters are stripped into mode bits, e.g. "@+bob" is matched as bob
        // with both bits.
        while (!nick.empty() && nicklist_prefix_bit(conn, nick[0])) {
            bits |= nicklist_prefix_bit(conn, nick[0]);
            nick.erase(0, 1);
        }
        int colour = -1;
        // With no channel, rules that list modes or need op, voice or protect never match here,
        // and idle -1 fails every idle rule.
        number = cnick_match(nullptr, nick, bits, -1, &colour, -1, conn);
        if (number > 0)
            rule = &cnick_rules[static_cast<std::size_t>(number - 1)];
        if (prop.empty()) {
            out = std::to_string(number);
            return ident_finish(call);
        }
    }
    // The second argument counts only when it is exactly "1", and it only picks the fallback
    // colour for color.
    const int d = ident_arg_count(call) > 1 && ident_arg(call, 1) == "1" ? 1 : 0;
    auto truth = [&](bool b) { out = b ? "$true" : "$false"; };
    if (text_equal_nocase(prop, "color") || text_equal_nocase(prop, "colour")) {
        // A rule with colour 99, or no rule, gives the list-box text colour when that argument is
        // 1 and the normal text colour otherwise; an unknown property leaves the value empty.
        if (rule && rule->color >= 0 && rule->color <= 15)
            out = std::to_string(color_resolve(static_cast<std::uint32_t>(rule->color)));
        else
            out = std::to_string(color_resolve(d ? kColorListboxText : kColorNormalText));
    } else if (text_equal_nocase(prop, "modes")) {
        out = rule ? rule->modes : std::string();
    } else if (text_equal_nocase(prop, "levels")) {
        out = rule ? rule->levels : std::string();
    } else if (text_equal_nocase(prop, "method")) {
        out = rule ? std::to_string(rule->method) : std::string();
    } else if (text_equal_nocase(prop, "anymode")) {
        truth(rule && rule->any_mode);
    } else if (text_equal_nocase(prop, "nomode")) {
        truth(rule && rule->no_mode);
    } else if (text_equal_nocase(prop, "ignore")) {
        truth(rule && (rule->lists & 1));
    } else if (text_equal_nocase(prop, "op")) {
        truth(rule && (rule->lists & 2));
    } else if (text_equal_nocase(prop, "voice")) {
        truth(rule && (rule->lists & 4));
    } else if (text_equal_nocase(prop, "protect")) {
        truth(rule && (rule->lists & 8));
    } else if (text_equal_nocase(prop, "notify")) {
        truth(rule && (rule->lists & 16));
    } else if (text_equal_nocase(prop, "idle")) {
        out = std::to_string(rule ? rule->idle : 0);
    }
    (void)number;
    return ident_finish(call);
}

void cnick_register()
{
    script_register_command_family("cmd_cnick", cmd_cnick);
    ident_register_family("id_cnick", id_cnick);
}

namespace {
int g_tick_listener = 0;
int g_spoke_listener = 0;
int g_own_activity_listener = 0;
int g_second_listener = 0;
int g_stale_listener = 0;
int g_ial_listener = 0;

// An address learned or a nick renamed in the address list: the rules that
// look at addresses or nicks decide that nick's colour again (every nick
// when the list changed as a whole). The notify list's answer is the one
// the caller gets.
int addresses_changed(const std::string* nick, Connection*)
{
    if (nick)
        cnick_recolor_nick(*nick);
    else
        cnick_recolor_all();
    return 0;
}
}  // namespace

// Each listener id is kept, so repeated calls do not add a listener twice, and cnick_uninstall can
// drop each one.
void cnick_install()
{
    tick_second.add_once(g_tick_listener, kTickNickColours, cnick_apply_pending);
    irc_nick_spoke.add_once(g_spoke_listener, kNickSpokeColours, cnick_member_spoke);
    irc_own_activity.add_once(g_own_activity_listener, kOwnActivityColours, cnick_own_activity);
    conn_second.add_once(g_second_listener, kSecondNickColours, cnick_idle_tick);
    irc_nick_colours_stale.add_once(g_stale_listener, kStaleNickColours, cnick_recolor_all);
    ial_changed.add_once(g_ial_listener, kIalChangedNickColours, addresses_changed);
}

void cnick_uninstall()
{
    tick_second.drop(g_tick_listener);
    irc_nick_spoke.drop(g_spoke_listener);
    irc_own_activity.drop(g_own_activity_listener);
    conn_second.drop(g_second_listener);
    irc_nick_colours_stale.drop(g_stale_listener);
    ial_changed.drop(g_ial_listener);
}

void nick_colours_install()
{
    static int load_listener = 0;
    static int save_listener = 0;
    // Loading the settings reloads the rules, and saving writes them back through cnick_save.
    settings_loaded.add_once(load_listener, kLoadNickColours, [](SettingsLoad&) { cnick_load(); });
    settings_saving.add_once(save_listener, kSettingsSaveNickColours, cnick_save);
    // A selection set on a channel's nick list is drawn again.
    static int selection_listener = 0;
    // Only a channel window's main list box is repainted.
    listbox_selection_set.add_once(selection_listener, kListboxSelectionNickList, [](QWidget* window, int control_id) {
        WindowRecord* rec = win_record_of(window);
        if (rec && rec->type == kWinChannel && control_id == kCtlListBox)
            nicklist_view_refresh(rec);
    });
}
