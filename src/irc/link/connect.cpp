/*
 * Takes a server link from the request to registration. conn_begin_connect reads a pending
 * request, fills the stored identity and arms a connect timer; the timer runs conn_connect_now,
 * which resets the link, announces it, picks SSL from a '+' port and starts the local host lookup
 * or the server lookup. Lookup results and the socket's connect arrive as posted messages, found
 * again by lookup handle or socket, and lead to irc_logon, which drives the SSL stages, fires
 * LOGON and sends PASS, NICK and USER. Failures decide a retry before the link is closed.
 */
#include "irc/services/ident.h"
#include "irc/lists/servers.h"
#include "irc/link/connect.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unistd.h>

#include "model/connection.h"
#include "irc/dispatch/captions.h"
#include "irc/link/connections.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/tip_events.h"
#include "irc/link/bind_address.h"
#include "irc/link/close.h"
#include "irc/link/identity_settings.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "irc/link/send_queue.h"
#include "irc/ssl/ssl_api.h"
#include "irc/ssl/ssl_link.h"
#include "platform/platform_utils.h"
#include "platform/app_messages.h"
#include "platform/host_lookup.h"
#include "platform/sockets.h"
#include "script/events/event_fire.h"
#include "script/exec/script_types.h"
#include "irc/numerics/isupport.h"

// Set before conn_begin_connect; it clears host and password after reading them, and the channels
// once they are queued.
std::string irc_request_host;
std::string irc_request_port;
std::string irc_request_password;
std::string irc_request_channels;
const char* const kDefaultPort = "6667";

namespace {


// Each live connection's LinkState, reached through link_state.
RecordSlot<LinkState> g_state_slot;
// Given out for a connection that is not live and reset on every such call, so anything written to
// it is dropped.
LinkState g_dummy;

// Each armed timer takes a fresh id, the first being 2001; the timer's lambda carries this id, not
// the connection.
int g_next_timer_id = 2000;

// Formats a numbered text with up to two string arguments, or with number placed before them when
// number_first is set; snprintf cuts the result at the buffer.
std::string fmt(int id, const std::string& a = std::string(), const std::string& b = std::string(),
                int number = 0, bool number_first = false)
{
    char buf[kLongText + 64];
    const char* f = text_load_string(id);
    if (number_first)
        std::snprintf(buf, sizeof buf, f, number, a.c_str(), b.c_str());
    else
        std::snprintf(buf, sizeof buf, f, a.c_str(), b.c_str());
    return std::string(buf);
}

// The live fields an attempt needs: full name, e-mail and nick (identity 0 to 2), plus the server
// host and port (live_server 0 and 4).
bool identity_complete(const Connection* c)
{
    return !c->live_identity[0].empty() && !c->live_identity[1].empty() &&
           !c->live_identity[2].empty() && !c->live_server[0].empty() &&
           !c->live_server[4].empty();
}

// The same check on the stored side, where the host sits at stored_identity 5 and the port at 9.
bool stored_complete(const Connection* c)
{
    return !c->stored_identity[0].empty() && !c->stored_identity[1].empty() &&
           !c->stored_identity[2].empty() && !c->stored_identity[5].empty() &&
           !c->stored_identity[9].empty();
}

// Reports what is missing, drops the retry state (flag 1), beeps, and opens the connect options
// when a handler is set.
void incomplete(Connection* conn, bool stored)
{
    conn_report_missing_identity(conn, stored);
    conn_disconnect(std::string(), 1, conn);
    beep_error(0);
    if (irc_open_connect_options)
        irc_open_connect_options();
}

// Tells a literal address apart from a name that still needs a lookup.
bool is_address(const std::string& text)
{
    SockAddr a;
    return !text.empty() && sockaddr_from_text(text, 0, a) == 1;
}

// Digits after an optional '+', stopping at the first non-digit; past 65535 gives 0. Examples:
// "+6697" gives 6697, "70000" gives 0, "66x7" gives 66, and "" gives 0.
int port_number(const std::string& port)
{
    std::size_t i = (!port.empty() && port[0] == '+') ? 1 : 0;
    long v = 0;
    for (; i < port.size() && port[i] >= '0' && port[i] <= '9'; ++i) {
        v = v * 10 + (port[i] - '0');
        if (v > 65535)
            return 0;
    }
    return static_cast<int>(v);
}

// A failure before the server lookup. When conn_schedule_retry arms a retry, the link is only
// closed; otherwise it is disconnected with flags 1|2|4, which clears the retry state and the
// /server switches and closes with the close text.
void local_failure(Connection* conn, int code, int text_id)
{
    conn->resolving_local_host = 0;
    conn->failure_code = code;
    conn->reason = text_load_string(text_id);
    if (conn_schedule_retry(conn)) {
        if (conn_is_live(conn))
            conn_close(conn->reason, conn);
    } else if (conn_is_live(conn)) {
        conn_disconnect(conn->reason, 1 | 2 | 4, conn);
    }
}

} // namespace

std::string irc_eval_text(const std::string& text, Connection* conn)
{
    // Works on a copy, so the caller's text is left as it was.
    std::string out = text;
    ident_eval_text(link_status_window(conn), &out, nullptr, nullptr, 0, 0, -1, nullptr, conn);
    return out;
}

void link_refresh_ui(Connection* conn)
{
    conn_update_status_title(conn);
}
void (*irc_open_connect_options)() = nullptr;

LinkState& link_state(Connection* conn)
{
    if (!conn_is_live(conn)) {
        g_dummy = LinkState();
        return g_dummy;
    }
    return conn->state_slots.get(g_state_slot);
}

void ConnectTimerDrop::operator()(QTimer* timer) const
{
    // Possibly from within the timer's own signal: deleted later.
    timer->stop();
    timer->deleteLater();
}

// ---- What is missing for connecting ----

std::vector<int> conn_missing_identity(const Connection* conn, bool stored)
{
    // Empty for a connection that is not live, so callers find nothing missing.
    std::vector<int> missing;
    if (!conn_is_live(conn))
        return missing;
    const std::string* id = stored ? conn->stored_identity : conn->live_identity;
    const std::string& host = stored ? conn->stored_identity[5] : conn->live_server[0];
    const std::string& port = stored ? conn->stored_identity[9] : conn->live_server[4];
    if (id[2].empty())
        missing.push_back(kMissingNick);
    if (id[0].empty())
        missing.push_back(kMissingFullName);
    if (id[1].empty())
        missing.push_back(kMissingEmail);
    // A single entry covers both a missing host and a missing port.
    if (host.empty() || port.empty())
        missing.push_back(kMissingServer);
    return missing;
}

void conn_report_missing_identity(Connection* conn, bool stored, QWidget* where)
{
    std::vector<int> missing = conn_missing_identity(conn, stored);
    if (missing.empty())
        return;
    // Each field with the command that sets it.
    std::string names;
    std::string commands;
    for (int field : missing) {
        // Each field's kMissing value offsets two numbered texts, its name from 9603 and its
        // command from 9607.
        names += (names.empty() ? "" : ", ") + std::string(text_load_string(9603 + field));
        commands += (commands.empty() ? "" : ", ") + std::string(text_load_string(9607 + field));
    }
    std::vector<std::string> lines = {fmt(9601, names), fmt(9602, commands)};
    // Without an alternative nick a logon whose nick is taken stops to ask.
    const std::string& alternative = stored ? conn->stored_identity[3] : conn->live_identity[3];
    if (alternative.empty())
        lines.push_back(text_load_string(9611));
    // where, when given, replaces the status window as the target of all three prints.
    print_separator(where ? where : link_status_window(conn), kColorInfoText);
    for (const std::string& line : lines)
        print_line(where ? where : link_status_window(conn), std::string_view(line), kColorInfoText);
    print_separator(where ? where : link_status_window(conn), kColorInfoText);
}

// ---- Connect timers ----

int conn_set_connect_timer(Connection* conn, int delay_ms)
{
    if (!conn_is_live(conn))
        return 0;
    // One connect timer per connection: any earlier one is dropped first.
    conn_kill_connect_timer(conn);
    int id = ++g_next_timer_id;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    // The connection is looked up again by id when the timer fires, so a timer that outlives its
    // connection's claim to it does nothing.
    QObject::connect(timer, &QTimer::timeout, [id] { conn_connect_timer_proc(id); });
    // The link state owns the timer through ConnectTimerDrop, so a reset stops it and deletes it
    // later.
    link_state(conn).connect_timer.reset(timer);
    timer->start(std::max(delay_ms, 0));
    conn->connect_timer_id = id;
    // Kept in ms for the status title; the one-second tick lowers it by 1000 while a retry waits.
    conn->retry_delay = delay_ms;
    return id;
}

void conn_kill_connect_timer(Connection* conn)
{
    if (!conn_is_live(conn) || !conn->connect_timer_id)
        return;
    link_state(conn).connect_timer.reset();
    conn->connect_timer_id = 0;
}

void conn_connect_timer_proc(int timer_id)
{
    // No connection holds this id any more: the timer has nothing to do.
    Connection* conn = conn_by_connect_timer(timer_id);
    if (!conn)
        return;
    // The fired timer is released and its ids are cleared before connecting, since the connect
    // step may arm a new one.
    link_state(conn).connect_timer.reset();
    conn->connect_timer_id = 0;
    conn->retry_delay = 0;
    // from_timer 1 skips the connect button's Ctrl/Shift handling.
    conn_connect_now(1, conn);
}

// ---- Begin ----

bool conn_split_server_text(const std::string& text, std::string& host, std::string& port)
{
    // Examples: "[::1]:6697" gives ::1 and 6697 with true; "[::1]" gives ::1 with false;
    // "irc.x:6667" gives true; "::1" has several colons and stays whole with false; text without a
    // colon gives false.
    host = text;
    port.clear();
    const std::size_t close = !text.empty() && text[0] == '[' ? text.find(']') : std::string::npos;
    if (close != std::string::npos) {
        host = text.substr(1, close - 1);
        if (close + 1 < text.size() && text[close + 1] == ':') {
            port = text.substr(close + 2);
            return true;
        }
        return false;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    return true;
}

int conn_begin_connect(Connection* conn)
{
    // A connection that is not live falls back to the current one; when there is none, a new one
    // is made, with a status window if possible.
    if (!conn_is_live(conn))
        conn = conn_current();
    int delay = 100;
    if (!conn) {
        conn = conn_new_with_status(nullptr);
        if (!conn)
            conn = conn_new(nullptr);
        if (!conn)
            return 0;
    } else {
        int was_open = conn->connected || conn->connecting || conn->socket != -1;
        // Flags 1|4: the old attempt's retry state is cleared and its link closed with the close
        // text.
        conn_disconnect(std::string(), 1 | 4, conn);
        if (!conn_is_live(conn))
            return 0;
        // A link that was open waits a second before reconnecting; otherwise the delay is 100 ms.
        if (was_open)
            delay = 1000;
    }
    if (!irc_request_host.empty() || !irc_request_port.empty()) {
        // The request's port, or 6667 by default. A port after the host's colon wins, unless it is
        // not a number from 1 to 65535, in which case 6667 is used.
        std::string port = irc_request_port.empty() ? kDefaultPort : irc_request_port;
        // An IPv6 address keeps its colons: in brackets before its port, or
        // bare without one.
        std::string host, after;
        const bool colon = conn_split_server_text(irc_request_host, host, after);
        if (colon && !after.empty()) {
            port = after;
            if (port_number(port) <= 0)
                port = kDefaultPort;
        }
        // An empty host keeps the stored server.
        if (host.empty())
            host = conn->stored_identity[5];
        // A word without a dot may name a group of the server list; anything
        // else is the server itself.
        const bool named_port = !irc_request_port.empty() || colon;
        // A name with a dot, a literal address, or a word no server group takes is the server
        // itself; conn_choose_server gets the port only when one was named.
        if (host.find('.') != std::string::npos || is_address(host) ||
            !servers_select_group(host, conn)) {
            conn_choose_server(conn, host, named_port ? port : std::string());
        } else if (conn->stored_identity[9].empty() || named_port) {
            conn->stored_identity[9] = port;
        }
    }
    // An empty request password leaves the stored one in place.
    if (!irc_request_password.empty())
        conn->stored_identity[8] = irc_request_password;
    irc_request_host.clear();
    irc_request_password.clear();
    // Checked on the stored fields, which the live ones are filled from next.
    if (!stored_complete(conn)) {
        incomplete(conn, true);
        return 0;
    }
    conn_identity_copy(0, conn);
    if (!irc_request_channels.empty()) {
        conn_queue_autojoin(irc_request_channels, 1 | 2 | 4, conn);
        irc_request_channels.clear();
    }
    // The attempt itself runs from this timer, with from_timer 1.
    conn_set_connect_timer(conn, delay);
    link_refresh_ui(conn);
    return 1;
}

void conn_toggle(Connection* conn)
{
    if (!conn_is_live(conn)) {
        beep_error(0);
        return;
    }
    // A link that is up or on its way is disconnected with flags 15, which include 1, 2 and 4;
    // otherwise it connects at once, as from the button.
    if (conn->connected || conn_is_connecting(conn))
        conn_disconnect(std::string(), 15, conn);
    else
        conn_connect_now(0, conn);
}

// ---- The connect step ----

namespace {

// The server's entry is read again from the list: another port of its list.
void reread_server_entry(Connection* conn)
{
    // An empty entry leaves the server data as it is.
    const std::string entry = servers_entry_for(conn->stored_identity[5], conn->stored_identity[9]);
    if (!entry.empty())
        conn_apply_server_entry(entry, conn);
}

}  // namespace

void conn_connect_now(int from_timer, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Cleared before use, since the steps below may end in conn_schedule_retry setting new bits
    // for the next attempt. Applied in order: the copy of the stored data, the next server, then
    // the reread entry.
    int pending = conn->pending_changes;
    conn->pending_changes = 0;
    if (pending & kPendingCopyStored)
        conn_identity_copy(0, conn);
    if (pending & kPendingNextServer)
        conn_next_server(conn);
    if (pending & kPendingReadEntry)
        reread_server_entry(conn);
    if (!from_timer) {
        // The connect button: Ctrl moves on to the group's next server;
        // without Shift the server's entry is read again from the list.
        if (!conn->rotation_list)
            conn_rotation_start(conn);
        if (key_ctrl_held())
            conn_next_server(conn);
        if (!key_shift_held())
            reread_server_entry(conn);
    }
    // Taken before stage 0 clears waiting_retry; it chooses the retry announcement below. Stage 0
    // keeps the rotation list and the alternates only while a retry waited.
    int retrying = conn->waiting_retry;
    conn_reset_stage(0, conn);
    if (!conn_is_live(conn))
        return;
    if (!identity_complete(conn)) {
        incomplete(conn, false);
        return;
    }
    // Slot 4 gets the main nick and nick_index 2 points irc_logon_lines at it.
    if (opt(OPT_THIRD_NICK_SLOT)) {
        conn->nick_index = 2;
        conn->live_identity[4] = conn->live_identity[2];
        conn->stored_identity[4] = conn->live_identity[2];
    }
    LinkState& st = link_state(conn);
    std::string host = conn->live_server[0];
    std::string port = conn->live_server[4];
    std::string announce;
    if (retrying) {
        // At least 2 here, so the first retry is announced as number 1.
        conn->retry_count = std::max(conn->retry_count, 2);
        char buf[kLongText + 64];
        std::snprintf(buf, sizeof buf, text_load_string(1504), conn->retry_count - 1, host.c_str(),
                      port.c_str());
        announce = buf;
        if (!st.alternates.empty())
            announce += " (" + std::string(text_load_string(1507)) + ")";
    } else {
        conn->retry_count = 1;
        announce = fmt(1503, host, port);
    }
    print_separator(link_status_window(conn), kColorInfoText);
    print_line(link_status_window(conn), std::string_view(announce), kColorInfoText);
    print_separator(link_status_window(conn), kColorInfoText);
    if (!conn_is_live(conn))
        return;
    conn->server_name = host;
    // Nonzero starts the per-second connect time-out, which counts only while it is not 0.
    conn->connect_seconds = 1;
    if (event_announce_wanted(TIPOPT_CONNECT)) {
        TipEventText ev{std::string(), conn->network.empty() ? host : conn->network, std::string()};
        ev.alt = conn->network.empty() ? 0 : 1;
        tip_event.fire(TIPOPT_CONNECT, ev, 19, conn, nullptr);
    }
    if (!conn_is_live(conn))
        return;

    // SSL choice.
    int number = port_number(port);
    // Holds the port number without the '+': "+6697" on irc.x gives "irc.x:6697", remembered in
    // ssl_server after an SSL link.
    std::string key = host + ":" + std::to_string(number);
    // The same host and port written without '+' after an SSL link to them is taken as SSL again.
    if (!st.ssl_server.empty() && st.ssl_server == key && (port.empty() || port[0] != '+')) {
        // The link's own port text says SSL from here on: its caption,
        // $port and the next retry's announcement show the plus sign.
        port = "+" + port;
        conn->live_server[4] = port;
    }
    if (!port.empty() && port[0] == '+') {
        conn->ssl = 1;
        st.ssl_server = key;
        // Without SSL support the attempt ends with flag 1 alone, so no retry is armed.
        if (!ssl_available()) {
            echo_line(link_status_window(conn), std::string_view(text_load_string(5157)),
                      kColorInfoText);
            if (conn_is_live(conn))
                conn_disconnect(text_load_string(1506), 1, conn);
            return;
        }
    } else {
        conn->ssl = 0;
        st.ssl_server.clear();
    }
    ident_conn_start(conn);
    if (!conn_is_live(conn))
        return;
    irc_link_activity.fire(0);
    // With the local address known, or its lookup left to the server, the server lookup starts at
    // once; otherwise the local host is looked up first.
    if (conn->local_ip != 0 || opt(OPT_LOCAL_LOOKUP_BY_SERVER))
        conn_lookup_server(conn);
    else
        conn_lookup_local_host(conn);
}

void conn_lookup_local_host(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // conn_close counts this flag as connecting, so a close during the lookup is reported.
    conn->resolving_local_host = 1;
    std::string unknown = text_load_string(6002);
    std::string before = conn->local_host;
    // The machine's name is read again when this is asked for every time, or when none or only the
    // unknown text is held.
    if (opt(OPT_LOOKUP_LOCAL_HOST) || conn->local_host.empty() || conn->local_host == unknown) {
        char name[257] = {0};
        // 256 bytes into a zeroed 257-byte buffer keeps the name terminated.
        conn->local_host = gethostname(name, 256) == 0 && name[0] ? std::string(name) : unknown;
    }
    // A known address whose host name did not change needs no local lookup.
    if (!opt(OPT_LOOKUP_LOCAL_ADDRESS) && conn->local_ip != 0 && conn->local_host == before) {
        conn->resolving_local_host = 0;
        conn_lookup_server(conn);
        return;
    }
    // Without a name there is nothing to look up: the failure is reported at once.
    if (conn->local_host.empty() || conn->local_host == unknown) {
        conn->local_ip_text = unknown;
        local_failure(conn, kFailLocalName, 6007);
        return;
    }
    // IPv4 only; the answer comes back as WM_APP_LOCAL_HOST_RESOLVED to conn_on_local_host.
    int handle = host_lookup_start(conn->local_host, WM_APP_LOCAL_HOST_RESOLVED, AF_INET);
    // A zero handle means the lookup did not start.
    if (!handle) {
        local_failure(conn, kFailLocalResolve, 6008);
        return;
    }
    conn->lookup_handle = handle;
}

// The result of a finished lookup, and the connection that waited for it
// (its lookup handle cleared); null when none waits any more.
static Connection* take_lookup(uintptr_t handle, HostLookupResult& result)
{
    // The connection is found before the result is taken, and its handle is cleared so a later
    // close does not cancel a finished lookup.
    Connection* conn = conn_by_lookup_handle(static_cast<int>(handle));
    host_lookup_take(static_cast<int>(handle), result);
    if (conn)
        conn->lookup_handle = 0;
    return conn;
}

intptr_t conn_on_local_host(uintptr_t handle, intptr_t lparam)
{
    HostLookupResult result;
    Connection* conn = take_lookup(handle, result);
    if (!conn)
        return 0;
    conn->resolving_local_host = 0;
    // Only the first address is used; the name replaces local_host only when the lookup gave one.
    if (host_lookup_error(lparam) == 0 && !result.addresses.empty()) {
        if (!result.name.empty())
            conn->local_host = result.name;
        conn->local_ip = sockaddr_ipv4(result.addresses[0]);
        conn->local_ip_text = sockaddr_ip_text(result.addresses[0]);
    }
    // A link no longer connecting is left alone, apart from its address being cleared.
    if (conn->local_ip != 0 && conn->connecting) {
        conn_lookup_server(conn);
        return 0;
    }
    // A failure clears the address, so the next attempt looks it up again.
    conn->local_ip = 0;
    conn->local_ip_text.clear();
    if (conn->connecting)
        local_failure(conn, kFailLocalResolve, 6008);
    return 0;
}

void conn_show_local_host(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    std::string unknown = text_load_string(6002);
    std::string line = std::string(text_load_string(6013)) +
                       (conn->local_host.empty() ? unknown : conn->local_host) + " (" +
                       (conn->local_ip_text.empty() ? unknown : conn->local_ip_text) + ")";
    print_line(link_status_window(conn), std::string_view(line), kColorInfoText);
}

void conn_lookup_server(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // The server is kept now: a program that does not end in order still
    // comes back to it.
    ini_save_identity(4, conn);
    if (conn->local_ip != 0)
        conn_show_local_host(conn);
    LinkState& st = link_state(conn);
    // Addresses kept from an earlier lookup come first, each removed as it is taken; entries that
    // are not addresses are dropped.
    while (!st.alternates.empty()) {
        std::string head = st.alternates.front();
        st.alternates.erase(st.alternates.begin());
        if (is_address(head)) {
            conn_socket_connect(head, conn);
            return;
        }
    }
    // A literal address needs no lookup.
    if (is_address(conn->server_name)) {
        conn_socket_connect(conn->server_name, conn);
        return;
    }
    // SOCKS5 and HTTP proxies take the name; SOCKS4 needs the address,
    // looked up here first.
    if (proxy_serves(conn->server_name) && proxy_settings.method != kProxySocks4) {
        proxy_connect(conn->server_name, port_number(conn->live_server[4]), kProxyModeConnect,
                      kProxyOwnerConnection, conn->id, conn);
        return;
    }
    // AF_UNSPEC asks for both families; the answer goes to conn_on_server_resolved.
    int handle = host_lookup_start(conn->server_name, WM_APP_SERVER_RESOLVED, AF_UNSPEC);
    if (!handle) {
        conn_fail_attempt(conn, kFailServerResolve, text_load_string(6009));
        return;
    }
    conn->lookup_handle = handle;
}

// Trace: A, b, C, A, where A and C are IPv4 and b is IPv6. After dropping duplicates this is A, b,
// C; the same family as A gives [C], the other gives [b]; use is C and others is [C, b]. With a
// single address, use is that address and others is empty.
void conn_pick_addresses(const std::vector<std::string>& addresses, const std::string& server_name,
                         bool ipv4_only, std::string& use, std::vector<std::string>& others)
{
    use.clear();
    others.clear();
    std::vector<std::string> usable;
    for (const std::string& a : addresses) {
        // Empty texts are skipped, and so is any text with a colon when ipv4_only is set.
        if (a.empty() || (ipv4_only && a.find(':') != std::string::npos))
            continue;
        if (std::find(usable.begin(), usable.end(), a) == usable.end())
            usable.push_back(a);
    }
    if (usable.empty())
        return;
    // The resolver puts first the family this machine reaches the host by:
    // the other family's addresses are kept for after the first family's,
    // or a host with one address of each would always be tried by the one
    // the machine cannot reach.
    const std::string& first = usable.front();
    const bool first_v6 = first.find(':') != std::string::npos;
    std::vector<std::string> same, other;
    // The first address stands apart; at most 64 of the rest are split by family, and one equal to
    // the server's name is left out.
    for (std::size_t i = 1; i < usable.size() && same.size() + other.size() < 64; ++i) {
        const std::string& t = usable[i];
        if (t == server_name)
            continue;
        ((t.find(':') != std::string::npos) == first_v6 ? same : other).push_back(t);
    }
    // One generator for the process, seeded once.
    static std::mt19937 rng{std::random_device{}()};
    std::shuffle(same.begin(), same.end(), rng);
    std::shuffle(other.begin(), other.end(), rng);
    // A random address of the first one's family when there is one, else the first itself.
    use = same.empty() ? first : same.front();
    others = std::move(same);
    others.insert(others.end(), other.begin(), other.end());
}

intptr_t conn_on_server_resolved(uintptr_t handle, intptr_t lparam)
{
    HostLookupResult result;
    Connection* conn = take_lookup(handle, result);
    if (!conn)
        return 0;
    // A failed or empty lookup ends the attempt, and conn_fail_attempt decides the retry.
    if (host_lookup_error(lparam) != 0 || result.addresses.empty()) {
        conn_fail_attempt(conn, kFailServerResolve, text_load_string(6009));
        return 0;
    }
    std::vector<std::string> texts;
    for (const SockAddr& a : result.addresses)
        texts.push_back(sockaddr_ip_text(a));
    // A SOCKS4 proxy is given IPv4 addresses only.
    const bool ipv4_only = proxy_serves(conn->server_name) && proxy_settings.method == kProxySocks4;
    std::string use;
    std::vector<std::string> others;
    conn_pick_addresses(texts, conn->server_name, ipv4_only, use, others);
    if (use.empty()) {
        conn_fail_attempt(conn, kFailServerResolve, text_load_string(6009));
        return 0;
    }
    LinkState& st = link_state(conn);
    // Filled only when empty, so a retry that still holds addresses goes on through them rather
    // than starting over.
    if (!others.empty() && st.alternates.empty())
        st.alternates = others;
    conn_socket_connect(use, conn);
    return 0;
}

int conn_socket_connect(const std::string& address, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    SockAddr addr;
    // port_number skips a leading '+', so an SSL port parses too.
    if (!sockaddr_from_text(address, port_number(conn->live_server[4]), addr)) {
        conn_fail_attempt(conn, kFailServerResolve, text_load_string(6009));
        return 0;
    }
    link_state(conn).server_address = sockaddr_ip_text(addr);
    // The proxy carries the link only when it serves both the server's name and this address.
    if (proxy_serves(conn->server_name) && proxy_serves(address))
        return proxy_connect(address, port_number(conn->live_server[4]), kProxyModeConnect,
                             kProxyOwnerConnection, conn->id, conn);
    int s = sock_create(sockaddr_family(addr), SOCK_STREAM);
    // The link leaves from the bind address of /bindip when one is set.
    if (s != INVALID_SOCKET && sockaddr_family(addr) == AF_INET && !dcc_bind_outgoing(s)) {
        sock_close(s);
        s = INVALID_SOCKET;
    }
    if (s == INVALID_SOCKET) {
        conn_fail_attempt(conn, -1, text_load_string(6010));
        return 0;
    }
    sock_set_keepalive(s);
    // Set before connect so irc_logon can find the connection by its socket.
    conn->socket = s;
    // The connect does not block: its end posts WM_APP_SERVER_CONNECTED, handled by irc_logon.
    sock_async_select(s, WM_APP_SERVER_CONNECTED, FD_CONNECT);
    if (sock_connect(s, addr) == SOCKET_ERROR) {
        int error = sock_last_error();
        // WSAEWOULDBLOCK means the connect is under way; any other error ends the attempt here.
        if (error != WSAEWOULDBLOCK) {
            // Cleared so conn_fail_message builds the reason from the socket error.
            conn->reason.clear();
            conn_fail_message(error, conn);
            conn_fail_attempt(conn, kFailConnect, conn->reason);
            return 0;
        }
    }
    return 1;
}

void conn_fail_message(int error, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    std::string reason = conn->reason;
    // With no reason held, the system's error text without its first word is used; a held reason
    // loses a leading "* ".
    if (reason.empty() && error) {
        reason = socket_error_text(error);
        std::size_t blank = reason.find(' ');
        reason = blank == std::string::npos ? std::string() : reason.substr(blank + 1);
    } else if (reason.rfind("* ", 0) == 0) {
        reason.erase(0, 2);
    }
    const std::string collapsed = text_collapse_blanks(reason);
    std::string text = text_load_string(6012);
    // The detail goes in brackets after numbered text 6012, and the whole is cut to kLongText.
    if (!collapsed.empty())
        text += " (" + collapsed + ")";
    if (text.size() > kLongText)
        text.resize(kLongText);
    conn->reason = text;
}

// ---- Registration ----

std::vector<std::string> irc_logon_lines(Connection* conn)
{
    std::vector<std::string> lines;
    if (!conn_is_live(conn))
        return lines;
    const std::string& password = conn->live_server[3];
    // PASS is sent first, and only when there is a password.
    if (!password.empty())
        lines.push_back("PASS " + password + "\n");
    // nick_index picks slot 2, 3 or 4; an empty slot falls back to the main nick.
    int slot = std::clamp(conn->nick_index, 0, 2);
    std::string nick = conn->live_identity[2 + slot];
    if (nick.empty())
        nick = conn->live_identity[2];
    lines.push_back("NICK " + nick + "\n");

    const std::string& email = conn->live_identity[1];
    std::size_t at = email.find('@');
    std::string user;
    std::string host_part;
    // An e-mail of user@host gives both parts. Without '@', the ident user id is used when ident
    // is on, and "user" stands in for an empty result.
    if (at != std::string::npos) {
        user = email.substr(0, at);
        host_part = email.substr(at + 1);
    } else {
        user = ident_settings.enabled ? ident_user_id(conn) : std::string();
    }
    if (user.empty())
        user = "user";
    // A known local host name replaces the e-mail's host part, which is then cut at its first
    // blank.
    if (!conn->local_host.empty())
        host_part = conn->local_host;
    std::size_t blank = host_part.find(' ');
    if (blank != std::string::npos)
        host_part.resize(blank);
    // The full name is expanded as script text; an empty result falls back to the raw text, then
    // to the nick.
    std::string full = irc_eval_text(conn->live_identity[0], conn);
    if (full.empty())
        full = conn->live_identity[0];
    if (full.empty())
        full = nick;
    // Cut between letters: a Turkish name must not end in half a letter.
    utf8_cut(full, kShortText);
    // Example: e-mail joe@home, local host pc, server irc.x and full name Joe give USER joe "pc"
    // "irc.x" :Joe.
    lines.push_back("USER " + user + " \"" + host_part + "\" \"" + conn->server_name + "\" :" +
                    full + "\n");
    return lines;
}

intptr_t irc_logon(uintptr_t socket, intptr_t lparam)
{
    Connection* conn = conn_by_socket(static_cast<int>(socket));
    if (!conn)
        return 0;
    int error = WSAGETSELECTERROR(lparam);
    // An error, or a message for a link already connected or no longer connecting, ends this
    // attempt.
    if (error || conn->connected || !conn->connecting) {
        // A certificate the user turned down (or left unanswered) calls the
        // attempt off: no retry, and no warning that the server could not be
        // reached, since it could.
        if (error && conn->ssl && ssl_link_rejected(conn->socket)) {
            link_state(conn).ssl_state = 3;
            conn_disconnect(text_load_string(1506), 1, conn);
            return 0;
        }
        // Only a link still connecting records kFailConnect; -1 leaves the failure code as it is.
        int code = conn->connecting ? kFailConnect : -1;
        conn->reason.clear();
        conn_fail_message(error, conn);
        conn_fail_attempt(conn, code, conn->reason);
        return 0;
    }
    LinkState& st = link_state(conn);
    // SSL states as used here: 0 before the handshake, 1 under way, 2 done, 3 called off. The
    // message comes once for the TCP connect and again when the handshake ends.
    if (conn->ssl) {
        // The TCP connect starts the handshake on the link's worker, which
        // posts this message again when it is done.
        if (st.ssl_state == 0) {
            st.ssl_state = 1;
            const int started =
                ssl_start(conn->socket, kSslOwnerServer, conn->server_name, port_number(conn->live_server[4]));
            // -1: this attempt went while the key's pass phrase was asked;
            // what the record holds now is another attempt's, or nothing.
            if (started == 0 && conn_is_live(conn)) {
                link_state(conn).ssl_state = 3;
                conn_disconnect(text_load_string(1506), 1, conn);
            }
            return 0;
        }
        if (st.ssl_state != 1) {
            // Any state other than 1 on the second arrival calls the attempt off without a retry.
            st.ssl_state = 3;
            conn_disconnect(text_load_string(1506), 1, conn);
            return 0;
        }
        st.ssl_state = 2;
    } else {
        // A plain link reads from now on through irc_read_loop.
        sock_async_select(conn->socket, WM_APP_SERVER_SOCKET, FD_READ | FD_WRITE | FD_CLOSE);
    }
    conn_reset_stage(1, conn);
    if (!conn_is_live(conn))
        return 0;
    PacedSends paced(conn);
    // LOGON fires twice. Before the logon lines, a halt or a zero result stops them; after the
    // lines, it fires again.
    if (event_switch_events) {
        int halt = 0;
        EventSource source;
        int go_on = event_fire(conn, link_status_window(conn), nullptr, "LOGON", 37, 1, &halt,
                               &source);
        if (!conn_is_live(conn) || !conn->connected)
            return 0;
        if (!go_on || halt)
            return 0;
    }
    irc_state_new_link(conn);
    for (const std::string& line : irc_logon_lines(conn)) {
        irc_send_line(line, 0, conn);
        // Any send may close the link, and the loop stops then.
        if (!conn_is_live(conn) || !conn->connected)
            return 0;
    }
    if (event_switch_events) {
        EventSource source;
        event_fire(conn, link_status_window(conn), nullptr, "LOGON", 37, 0, nullptr, &source);
    }
    if (conn_is_live(conn))
        link_refresh_ui(conn);
    return 0;
}

void irc_send_quit(Connection* conn)
{
    // One QUIT per link: a link that has quit already (by /quit with its own
    // message) is not sent a second one when it is then closed.
    if (!conn_is_live(conn) || conn->quitting)
        return;
    // The quit message is expanded only when one is set.
    std::string message = main_settings.quit_message;
    if (!message.empty())
        message = irc_eval_text(message, conn);
    // Without a message the line carries no parameter: an empty one is shown
    // to the other users by some servers as a pair of quote marks. A long
    // text is cut between letters to the line the server passes on, which
    // would otherwise drop the link for the long line and show its own
    // complaint in place of the message.
    irc_send_line(message.empty() ? std::string("QUIT\n") : chat_fit_line("QUIT :" + message, conn) + "\n", 0,
                  conn);
    // Set after the send, so a later close sends no second QUIT.
    if (conn_is_live(conn))
        conn->quitting = 1;
}

// ---- Install ----

#include "irc/link/receive.h"
#include "irc/services/finger.h"

void irc_link_install()
{
    // Routes each posted message to its handler: the two lookups, the connect, socket traffic, the
    // send queue and the connect-failure request.
    frame_set_handler(WM_APP_LOCAL_HOST_RESOLVED, conn_on_local_host);
    frame_set_handler(WM_APP_SERVER_RESOLVED, conn_on_server_resolved);
    frame_set_handler(WM_APP_SERVER_CONNECTED, irc_logon);
    frame_set_handler(WM_APP_SERVER_SOCKET, irc_read_loop);
    frame_set_handler(WM_APP_SEND_QUEUE, irc_on_send_queue_message);
    frame_set_handler(WM_APP_CONNECTION_REQUEST, conn_on_connectfail_message);
    // The loaded identity becomes the first connection's live one.
    static int identity_listener = 0;
    settings_loaded.add_once(identity_listener, kLoadIdentityCopy,
                             [](SettingsLoad& load) { conn_identity_copy(0, load.first); });
    servers_install();
    proxy_install();
    ident_install();
    finger_install();
    irc_connections_install();
}

#include "script/stores/timers.h"

QWidget* link_status_window(Connection* conn)
{
    // Null for a connection that is not live.
    return conn_is_live(conn) ? timer_status_window(conn) : nullptr;
}
