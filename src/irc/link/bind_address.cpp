/*
 * Holds the "ports" settings in one global, reads and writes them in the main settings file, and
 * binds sockets by one shared rule. When binding is on and an address is set, a socket is first
 * bound to that address. If that fails, it falls back to any address, unless bind is 2. The loaded
 * values must be in place before the bind functions run, since each of them reads the global.
 */
#include "irc/link/bind_address.h"

#include <cstdlib>

#include "core/ini.h"
#include "core/text_buffer.h"
#include "platform/sockets.h"

#include <netinet/in.h>

DccPortSettings dcc_ports;

namespace {

// Case-insensitive, so "ON" also counts; any other text, the empty one included, is off.
bool is_on(const std::string& v)
{
    return text_equal_nocase(v, "on");
}

std::string read(const char* key, const char* def)
{
    std::string v;
    // Reads the key from section "ports" of the main settings file, with def when it is absent;
    // 256 is the length limit handed to ini_read.
    ini_read("ports", key, def, v, 256, main_ini_path);
    return v;
}

} // namespace

void dcc_ports_load()
{
    // atoi gives 0 for text that is not a number, so a garbled value reads as 0, not as the
    // default.
    dcc_ports.dcc = std::atoi(read("dcc", "1").c_str());
    dcc_ports.other = std::atoi(read("other", "0").c_str());
    dcc_ports.random = is_on(read("random", "off"));
    // Loading only ever gives 0 or 1 here; the bind functions treat a value of 2 as "no fallback
    // to any address".
    dcc_ports.bind = is_on(read("bind", "off")) ? 1 : 0;
    dcc_ports.address = read("address", "");
}

void dcc_ports_save()
{
    ini_write("ports", "dcc", std::to_string(dcc_ports.dcc).c_str(), main_ini_path);
    ini_write("ports", "other", std::to_string(dcc_ports.other).c_str(), main_ini_path);
    // The same words is_on reads, so a save followed by a load gives the same values back.
    ini_write("ports", "random", dcc_ports.random ? "on" : "off", main_ini_path);
    ini_write("ports", "bind", dcc_ports.bind ? "on" : "off", main_ini_path);
    ini_write("ports", "address", dcc_ports.address.c_str(), main_ini_path);
}

int dcc_bind_local(int s, int port)
{
    if (dcc_ports.bind && !dcc_ports.address.empty()) {
        SockAddr a;
        // An address text that does not parse falls through just as a failed bind does.
        if (sockaddr_from_text(dcc_ports.address, port, a) && sock_bind(s, a) == 0)
            return 1;
        if (dcc_ports.bind == 2)
            return 0;
    }
    // IPv4 any address on port; port 0 lets the system pick.
    SockAddr any = sockaddr_from_ipv4(0, port);
    return sock_bind(s, any) == 0 ? 1 : 0;
}

namespace {

// A stream socket of `family` bound to `at`; INVALID_SOCKET with the
// socket error kept when that fails.
int bound_stream(int family, const SockAddr& at, bool both_families)
{
    int s = sock_create(family, SOCK_STREAM);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    // Lets a listener take a port that an earlier socket left in its closing wait.
    sock_set_option(s, SOL_SOCKET, SO_REUSEADDR, 1);
    // With V6ONLY cleared, IPv4 peers reach the IPv6 socket as mapped addresses.
    if (both_families)
        sock_set_option(s, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    if (sock_bind(s, at) == 0)
        return s;
    // Taken before sock_close, which may overwrite it, and put back so the caller reads the bind's
    // own error.
    const int error = sock_last_error();
    sock_close(s);
    sock_set_last_error(error);
    return INVALID_SOCKET;
}

} // namespace

int bind_service_socket(int port)
{
    if (dcc_ports.bind && !dcc_ports.address.empty()) {
        SockAddr a;
        if (sockaddr_from_text(dcc_ports.address, port, a)) {
            int s = bound_stream(sockaddr_family(a), a, false);
            if (s != INVALID_SOCKET)
                return s;
        } else {
            // An unparsable bind address still leaves a reason behind when bind is 2 and
            // INVALID_SOCKET is returned.
            sock_set_last_error(WSAEADDRNOTAVAIL);
        }
        if (dcc_ports.bind == 2)
            return INVALID_SOCKET;
    }
    SockAddr any6;
    sockaddr_from_text("::", port, any6);
    int s = bound_stream(AF_INET6, any6, true);
    if (s != INVALID_SOCKET)
        return s;
    // No IPv6 on this machine (or its port taken there): IPv4 alone.
    return bound_stream(AF_INET, sockaddr_from_ipv4(0, port), false);
}

int dcc_bind_outgoing(int s)
{
    // With binding off or no address, the socket stays unbound and may connect: 1.
    if (!dcc_ports.bind || dcc_ports.address.empty())
        return 1;
    return dcc_bind_local(s, 0);
}
