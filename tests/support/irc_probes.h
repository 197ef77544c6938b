// What the tests look at from outside: a connection's address list, and
// whether a port of this machine has a listener.
#ifndef KEST_TESTS_SUPPORT_IRC_PROBES_H
#define KEST_TESTS_SUPPORT_IRC_PROBES_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "irc/lists/address_list.h"

// The number of entries in the connection's address list, as $ial(*,0)
// gives it.
inline int ial_count(Connection* conn)
{
    std::string count;
    if (!ial_query("*", "", 0, "", 1, count, conn))
        return 0;
    return std::atoi(count.c_str());
}

// Whether something listens on the TCP port: a socket that may share the
// port with connections closing (SO_REUSEADDR) still cannot bind beside a
// listener.
inline bool port_has_listener(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

// Whether a TCP connection to `address` (dotted IPv4) at the port is taken:
// every 127.x.y.z reaches this machine, so a listener bound to 127.0.0.1
// alone answers there and not at 127.0.0.2.
inline bool port_answers_at(const char* address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    const bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return taken;
}

// The /bindip settings a listener is tried under, and whether it then
// answers at another address of the machine (127.0.0.2) too.
struct BindAddressCase {
    const char* what;
    int bind;
    const char* address;
    bool at_other_address;
};
inline constexpr BindAddressCase kBindAddressCases[] = {
    {"binding off, an address kept for later", 0, "127.0.0.1", true},
    {"binding on", 1, "127.0.0.1", false},
    {"binding on without an address", 1, "", true},
    {"binding on, no interface has the address: any address", 1, "192.0.2.1", true},
};

#endif  // KEST_TESTS_SUPPORT_IRC_PROBES_H
