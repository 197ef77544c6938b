// Captions of the status, channel, query and Messages windows.
#include "irc/lists/servers.h"
#include "irc/dispatch/captions.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "model/nick_list.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/lists/address_list.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/query_replies.h"
#include "platform/platform_utils.h"

// Fired by set_caption with the record and its new text. When it has no listeners, set_caption
// sets the window's text directly through win_set_text_if_changed.
Signal<void(WindowRecord*, const std::string&)> caption_changed;
// When set, read_caption asks this hook instead of the record's slot. Because of that,
// win_update_title compares its new caption against what the window really shows.
std::string (*caption_get_hook)(WindowRecord*) = nullptr;
// Fired by repaint_switchbar after each caption update, or with null for a bad record. With no
// listener, win_list_change(kWinListLook) is sent instead.
Signal<void(WindowRecord*)> captions_updated;

namespace {

// The partner address of a query or Messages window, and the caption set,
// kept on the window's record.
RecordSlot<std::string> g_partner_slot;
// Written by set_caption before caption_changed fires. It is read back by read_caption only when
// no hook is installed.
RecordSlot<std::string> g_caption_slot;

// The hold over captions during a burst of lines, and the windows whose
// caption waits for its release (each once).
int g_hold_depth = 0;
// Filled only by win_update_title, and only while g_hold_depth is above zero and no message is
// given. caption_is_held keeps each record in it at most once.
std::vector<WindowRecord*> g_held;

// Accepts an optional single sign followed by at least one digit: "7" and "+12" pass, while "-",
// "" and "1a" fail. It is used to keep numeric group names out of captions and labels.
bool is_plain_number(const std::string& s)
{
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // A lone "+" or "-" has no digits, so it is not a number.
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// "%s" and "%d" filled in order from the texts.

void repaint_switchbar(WindowRecord* rec)
{
    if (captions_updated.size()) captions_updated.fire(rec);
    else win_list_change(kWinListLook);
}

// The texts of windows whose records are gone are dropped once the two maps
// hold many more entries than there are windows: windows that open and close
// for as long as the program runs leave nothing behind (the walk is paid for
// by the entries added since the last one).

std::string read_caption(WindowRecord* rec)
{
    // A hook's answer wins over the slot, so a title set by other means counts in comparisons.
    if (caption_get_hook) return caption_get_hook(rec);
    const std::string* set = rec->state_slots.find(g_caption_slot);
    return set ? *set : std::string();
}

void set_caption(WindowRecord* rec, const std::string& text)
{
    // The slot is updated before the signal fires, so it already holds the new text while
    // listeners run.
    rec->state_slots.get(g_caption_slot) = text;
    if (caption_changed.size()) caption_changed.fire(rec, text);
    else win_set_text_if_changed(rec->hwnd.get(), text);
}

// The server piece: the network, else a group that is not a plain number.
std::string server_piece(Connection* conn)
{
    // Order of preference: the network name, then the group in live_server[2] unless it is
    // numeric, then empty. For example, group "5" yields empty, and callers fall back to
    // server_name:port.
    if (!conn->network.empty()) return conn->network;
    const std::string& group = conn->live_server[2];
    if (!group.empty() && !is_plain_number(group)) return group;
    return std::string();
}

}  // namespace

void irc_caption_network_part(std::string& text, Connection* conn)
{
    // Nothing is appended when both options are off, when conn_get_network fails, or when it
    // yields an empty name.
    const int want_net = opt(OPT_CAPTION_NETWORK);
    const int want_nick = opt(OPT_CAPTION_NICK);
    if (!want_net && !want_nick) return;
    std::string network;
    if (!conn_get_network(network, conn) || network.empty()) return;
    const std::string nick = conn_own_nick(conn);
    // Example: network "Net" and nick "bob" with both options on gives " (Net, bob)". With both
    // options on but no nick, the first branch is skipped and the result is " (Net)".
    if (want_net && want_nick && !nick.empty()) text += " (" + network + ", " + nick + ")";
    else if (want_net) text += " (" + network + ")";
    else if (!nick.empty()) text += " (" + nick + ")";
}

std::string irc_status_caption(Connection* conn)
{
    // A null or non-live connection gets the plain caption "Status".
    if (!conn || !conn_is_live(conn)) return "Status";
    std::string cap = "Status: ";
    IrcConnState* st = irc_state(conn);
    std::string nick_piece = conn_own_nick(conn);
    // Text 604 replaces the nick while a prompted nick change is pending, or when there is no nick
    // at all.
    if ((st && st->nick_pending && st->nick_prompted) || nick_piece.empty())
        nick_piece = text_load_string(604);
    std::string server = server_piece(conn);
    const std::string& host = conn->live_server[0];
    const std::string& port = conn->live_server[4];
    // There are three cases: registered, then connected or connecting but not registered, and
    // otherwise disconnected.
    if (conn_is_connected(conn) && st && st->registration) {
        cap += nick_piece;
        if (!st->user_modes_text.empty()) cap += " " + st->user_modes_text;
        if (query_is_away(conn) && !conn->away_text.empty()) cap += text_load_string(606);
        // Example: network "Net", server_name "irc.x" and port "6667" give "Net (irc.x:6667)".
        // Without a server piece the result is just "irc.x:6667", which is then filled into
        // pattern 605.
        if (!server.empty()) server += " (" + conn->server_name + ":" + port + ")";
        else server = conn->server_name + ":" + port;
        cap += text_fill_pattern(text_load_string(605), {server});
        if (opt(OPT_ONLINE_TIMER)) {
            int h = 0, m = 0;
            // The total option uses the global online_time_total; otherwise the connection's own
            // counters are used.
            if (opt(OPT_ONLINE_TIMER_TOTAL)) {
                h = online_time_total.hours;
                m = online_time_total.minutes;
            } else {
                h = conn->online_hours;
                m = conn->online_minutes;
            }
            char buf[32];
            // Example: h=3, m=7 appends " (03:07)".
            std::snprintf(buf, sizeof buf, " (%02d:%02d)", h, m);
            cap += buf;
        }
    } else if (conn_is_connected(conn) || conn_is_connecting(conn)) {
        cap += nick_piece;
        const bool retry = conn->waiting_retry != 0;
        if (!server.empty()) {
            if (retry) server += " (" + host + ")";
            else if (!conn->server_name.empty()) server += " (" + conn->server_name + ":" + port + ")";
        } else if (retry) {
            server = host;
        } else if (!conn->server_name.empty()) {
            server = conn->server_name + ":" + port;
        } else {
            server = text_load_string(1925);
        }
        // This is reached only when a retry has an empty host or text 1925 is empty. The caption
        // then ends after the nick.
        if (server.empty()) return cap.substr(0, kLongText);
        if (retry) {
            // retry_delay is in milliseconds. It is floored to whole seconds but shown as at least
            // 1 when positive: 1500 gives 1, 400 gives 1, and 0 or less gives 0.
            int secs = conn->retry_delay > 0 ? conn->retry_delay / 1000 : 0;
            if (conn->retry_delay > 0 && secs < 1) secs = 1;
            cap += text_fill_pattern(text_load_string(607), {std::to_string(secs), server});
        } else if (st && st->nick_pending) {
            cap += text_fill_pattern(text_load_string(608), {server});
        } else {
            cap += text_fill_pattern(text_load_string(609), {server});
        }
    } else {
        // When disconnected, text 610 is followed, if a host is known, by "(nick, group, host)",
        // leaving out a missing nick or a numeric group.
        cap += text_load_string(610);
        const std::string nick = conn_own_nick(conn);
        if (!host.empty()) {
            cap += " (";
            if (!nick.empty()) cap += nick + ", ";
            std::string group = servers_group_of_host(host, conn->live_server[4]);
            if (!group.empty() && !is_plain_number(group)) cap += group + ", ";
            cap += host + ")";
        } else if (!nick.empty()) {
            cap += " (" + nick + ")";
        }
    }
    return cap.substr(0, kLongText);
}

void irc_status_label(WindowRecord* rec, std::string& out, int kind)
{
    out = "Status";
    // out stays "Status" for a bad record, a kind outside 1–4, or a non-live connection.
    if (!rec || !win_is_record(rec) || kind < 1 || kind > 4) return;
    Connection* conn = rec->conn;
    if (!conn || !conn_is_live(conn)) return;
    std::string name = conn->network;
    if (name.empty()) {
        const std::string& group = conn->live_server[2];
        // The name falls back from the network to a non-numeric group, then to server_name.
        name = (!group.empty() && !is_plain_number(group)) ? group : conn->server_name;
    }
    const std::string nick = conn_own_nick(conn);
    // Only kind 1 follows the label options; kinds 2–4 always show the name and nick when present.
    // Example: kind 1 with the network option off and the nick option on gives "Status bob".
    if (kind == 1) {
        out = (!opt(OPT_STATUS_LABEL_NETWORK) || name.empty()) ? "Status" : name;
        if (opt(OPT_STATUS_LABEL_NICK) && !nick.empty()) out += " " + nick;
    } else {
        out = name.empty() ? "Status" : name;
        if (!nick.empty()) out += " " + nick;
    }
}

void captions_hold()
{
    ++g_hold_depth;
}

void captions_release()
{
    // A release at depth 0 is ignored, so the depth never goes negative. Only the outermost
    // release flushes the held windows.
    if (g_hold_depth <= 0 || --g_hold_depth > 0)
        return;
    // An update may print or close windows, but it adds no hold of its own.
    std::vector<WindowRecord*> held;
    // Swapping empties g_held before any update runs, so the loop walks a list those updates
    // cannot change.
    held.swap(g_held);
    for (WindowRecord* rec : held)
        if (win_is_record(rec))
            win_update_title(rec, nullptr);
}

bool caption_is_held(const WindowRecord* rec)
{
    // This is a linear scan; it keeps duplicates out of g_held.
    for (const WindowRecord* w : g_held)
        if (w == rec)
            return true;
    return false;
}

void win_update_title(WindowRecord* rec, const IrcMessage* msg)
{
    // An invalid record gets only a switchbar repaint with null.
    if (!rec || !win_is_record(rec)) {
        repaint_switchbar(nullptr);
        return;
    }
    // Calls that carry a message are never held, because the sender and address it gives would be
    // gone by release time.
    if (g_hold_depth > 0 && !msg) {
        if (!caption_is_held(rec))
            g_held.push_back(rec);
        return;
    }
    std::string cap;
    Connection* conn = rec->conn;
    if (rec->type == kWinStatus) {
        cap = irc_status_caption(conn);
    } else if (rec->type == kWinChannel) {
        cap = rec->name;
        if (conn_is_live(conn)) irc_caption_network_part(cap, conn);
        // Example: "#chan [12]". Modes are added only when their text is longer than three
        // characters.
        cap += " [" + std::to_string(nicklist_count(rec)) + "]";
        if (rec->chan_modes.size() > 3) cap += " " + rec->chan_modes;
        if (!rec->topic.empty()) {
            std::string t = rec->topic;
            // Codes are stripped, then bytes below 0x20 are marked with '\x01' and removed along
            // with any '\x01' already present. An emptied topic adds nothing.
            text_strip_codes(t, 31);
            for (char& c : t)
                if (static_cast<unsigned char>(c) < 0x20 && c != ' ') c = '\x01';
            std::string clean;
            for (char c : t)
                if (c != '\x01') clean += c;
            if (!clean.empty()) cap += ": " + clean;
        }
    } else if (rec->type == kWinQuery && rec->subtype == kQueryPrivate) {
            std::string& stored = rec->state_slots.get(g_partner_slot);
        // An addressed message overwrites the stored partner, cut to kShortText. Otherwise
        // ial_lookup is tried only while nothing is stored, keeping the text after the first '!'.
        if (msg && msg->has_address && !msg->address.empty()) {
            stored = msg->address.substr(0, kShortText);
        } else if (stored.empty() && conn_is_live(conn)) {
            IalResult r;
            if (ial_lookup(rec->name, r, conn)) {
                std::size_t bang = r.text.find('!');
                if (bang != std::string::npos) stored = r.text.substr(bang + 1);
            }
        }
        cap = rec->name;
        if (conn_is_live(conn)) irc_caption_network_part(cap, conn);
        if (!stored.empty()) cap += " (" + stored + ")";
    } else if (rec->type == kWinQuery && rec->subtype == kQueryMessages) {
        cap = "Messages";
        if (conn_is_live(conn)) irc_caption_network_part(cap, conn);
            std::string& stored = rec->state_slots.get(g_partner_slot);
        const std::string sender = msg && !msg->words.empty() ? msg->words[0] : std::string();
        if (msg && !sender.empty()) {
            if (!msg->address.empty()) {
                // Unlike a query, the stored value includes the sender: "bob" with "u@h" stores
                // "bob!u@h". A sender without an address is shown but leaves the stored value
                // unchanged.
                stored = (sender + "!" + msg->address).substr(0, kShortText);
                cap += " (" + stored + ")";
            } else {
                cap += " (" + sender + ")";
            }
        } else if (!stored.empty()) {
            cap += " (" + stored + ")";
        }
    } else {
        // Other window types get no caption and no repaint.
        return;
    }
    if (!cap.empty()) {
        cap = cap.substr(0, kLongText);
        // The caption is set only when it differs from what read_caption returns, so
        // caption_changed fires on real changes only.
        if (read_caption(rec) != cap) set_caption(rec, cap);
    }
    // The repaint happens even when the caption was unchanged.
    repaint_switchbar(rec);
}

std::string win_partner_address(const WindowRecord* rec)
{
    // A null record yields an empty address.
    const std::string* stored = rec ? rec->state_slots.find(g_partner_slot) : nullptr;
    return stored ? *stored : std::string();
}

std::string win_caption_text(WindowRecord* rec)
{
    return win_is_record(rec) ? read_caption(rec) : std::string();
}

void conn_update_status_title(Connection* conn)
{
    if (!conn || !conn_is_live(conn)) return;
    for (WindowRecord* w = win_list; w; w = w->next) {
        // Only the first status window found for the connection is updated.
        if (w->type == kWinStatus && w->conn == conn) {
            win_update_title(w, nullptr);
            return;
        }
    }
}

void conn_update_window_titles(Connection* conn)
{
    // A null connection means every window. The live check applies only to a given connection, and
    // windows without a native handle are skipped.
    if (conn && !conn_is_live(conn)) return;
    for (WindowRecord* w = win_list; w; w = w->next) {
        if (w->type != kWinStatus && w->type != kWinChannel && w->type != kWinQuery) continue;
        if ((conn && w->conn != conn) || !w->hwnd.get()) continue;
        win_update_title(w, nullptr);
    }
}

void captions_install()
{
    // The id is static, so every install passes the same id to add_once.
    static int online_listener = 0;
    online_time_moved.add_once(online_listener, kOnlineTimeCaptions, [](bool carried) {
        // Only turn-overs with carried set refresh anything; then each connection's open status
        // window is updated.
        if (!carried)
            return;
        for (Connection* c = conn_list; c; c = c->next) {
            WindowRecord* rec = win_record_of(link_status_window(c));
            if (win_is_open(rec))
                win_update_title(rec, nullptr);
        }
    });
}
