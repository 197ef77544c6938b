// Local ports of DCC sockets and /bindip; the section "ports" and the bind
// rule live with the link layer (irc/link/bind_address).
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/random.h"
#include "core/text_buffer.h"
#include "dcc/dcc_engine.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/lookups.h"
#include "model/colors.h"
#include "platform/sockets.h"
#include "script/exec/script_types.h"

namespace {

int local_port(int s)
{
    SockAddr a;
    return sock_local_address(s, a) == 0 ? sockaddr_port(a) : 0;
}

}  // namespace

// Counts as in use only a transfer that is not closed and still holds the port with a listening or
// a connected socket; a closed record, or one whose sockets are both below zero, frees the port.
int dcc_port_in_use(int port)
{
    int used = 0;
    dcc_each_transfer([&](DccTransfer* t) {
        if (t->state != kDccClosed && t->port == port && (t->listen_socket >= 0 || t->socket >= 0))
            used = 1;
    });
    return used;
}

// Tries at most 50 ports of the configured range, skipping ports in use or held; make returns a
// socket (taken), kPortWalkStop (returned at once) or another negative value (next port).
int dcc_port_range_walk(const std::function<bool(int port)>& held, const std::function<int(int port)>& make)
{
    int first = opt(OPT_DCC_FIRST_PORT);
    int last = opt(OPT_DCC_LAST_PORT);
    if (first <= 0)
        first = 1;
    // A range whose last port lies below its first falls back to 1024..5000; for example first
    // 6000 and last 5000 give 1024..5000.
    if (last < first) {
        first = 1024;
        last = 5000;
    }
    int start = first;
    // The start is moved into the range by the random value modulo the number of ports, so the
    // walk still covers the whole range from there.
    if (dcc_ports.random && last > first)
        start = first + static_cast<int>(std::fmod(rng_next(), last - first + 1.0));
    int p = start;
    for (int tried = 0; tried < 50; ++tried) {
        if (!dcc_port_in_use(p) && !(held && held(p))) {
            const int s = make(p);
            if (s >= 0 || s == kPortWalkStop)
                return s;
        }
        // Wraps from last back to first and stops after one full circle: for the range 5..7
        // started at 6, the walk tries 6, 7 and 5 only.
        p = p >= last ? first : p + 1;
        if (p == start)
            break;
    }
    return -1;
}

// Kind 0 gives a listening socket and kind 2 a bound socket that does not listen; any other kind
// fails, and *port is 0 until a socket is made.
int dcc_listen_socket(int kind, int* port)
{
    if (kind != 0 && kind != 2)
        return -1;
    if (port)
        *port = 0;
    if (dcc_ports.dcc) {
        const int s = dcc_port_range_walk(nullptr, [kind](int p) {
            int s = sock_create(AF_INET, SOCK_STREAM);
            if (s < 0)
                return kPortWalkStop;
            // No address reuse, for outgoing links too: a port that
            // another link of ours holds to the same peer would bind
            // and then fail to connect; the next port is tried instead.
            sock_set_option(s, SOL_SOCKET, SO_REUSEADDR, 0);
            if (dcc_bind_local(s, p) && (kind == 2 || sock_listen(s, 5) == 0))
                return s;
            sock_close(s);
            return -1;
        });
        if (s >= 0) {
            if (port)
                *port = local_port(s);
            return s;
        }
    }
    // Reached when the range is off or the walk found nothing: the system picks the port.
    int s = sock_create(AF_INET, SOCK_STREAM);
    if (s < 0)
        return -1;
    // A kind 2 socket is handed back unbound when no bind address is in force and no port was
    // asked for.
    if (kind == 2 && !(dcc_ports.bind && !dcc_ports.address.empty()) && !port)
        return s;
    if (!dcc_bind_local(s, 0) || (kind == 0 && sock_listen(s, 5) != 0)) {
        sock_close(s);
        return -1;
    }
    if (port)
        *port = local_port(s);
    return s;
}

int cmd_bindip(CommandCall& call)
{
    std::size_t i = 1;
    const std::string& first = call.arg(1);
    if (text_equal_nocase(first, "on")) {
        dcc_ports.bind = 1;
        ++i;
    } else if (text_equal_nocase(first, "off")) {
        dcc_ports.bind = 0;
        ++i;
    }
    const std::string& address = call.arg(i);
    // An address that is empty, not an IP mask or longer than 256 characters leaves the stored one
    // as it was, while on or off still applies and the settings are still saved.
    if (!address.empty() && dns_is_ip_mask(address) && address.size() <= 256)
        dcc_ports.address = address;
    if (call.show)
        irc_status_echo(call.conn, static_cast<int>(kColorInfoText),
                        dcc_ports.bind ? text_fill_id(970, {dcc_ports.address}) : text_load_string(971));
    dcc_ports_save();
    return kScriptDone;
}
