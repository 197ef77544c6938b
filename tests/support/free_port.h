// A TCP port of this machine that nothing uses now, for a test's listener.
// It is taken below the range the system hands out for outgoing links, so
// that a connection another test makes meanwhile cannot take it before the
// listener does; a port the system hands out (bound to port 0) could be.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

inline int free_port()
{
    static std::minstd_rand pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    int low = 32768;
    {
        std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
        int l = 0, h = 0;
        if (range >> l >> h && l > 2048)
            low = l;
    }
    const int first = std::max(1024, low - 12000);
    for (int tries = 0; tries < 500; ++tries) {
        const int port = first + static_cast<int>(pick() % static_cast<unsigned>(low - first));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
        ::close(fd);
        if (!taken)
            return port;
    }
    return 0;
}
