// A caller of the DCC server for the tests: a loopback socket that sends
// a request and reads the first line answered while the program's events
// run, and a loopback port nobody listens on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/free_port.h"
#include "support/test_support.h"

// A peer's end of a DCC link: a loopback socket that connects to the
// program's offer, may write to it and hangs up.
class LoopbackPeer {
public:
    LoopbackPeer() = default;
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() { hang_up(); }
    bool connect_to(int port)
    {
        hang_up();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void say(const std::string& text) const { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    void hang_up()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A caller of the DCC server: a loopback socket that sends one request
// and reads the first line answered.
class ServerCaller {
public:
    explicit ServerCaller(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ServerCaller()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& line) const
    {
        return ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }
    // The first line answered, the program's events run meanwhile; empty
    // when none came within the bound (a stuck test) or the line was closed.
    std::string answer()
    {
        std::string got;
        for (int waited = 0; waited < 20000; waited += 10) {
            test_drain_events();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char c = 0;
            while (::recv(fd_, &c, 1, MSG_DONTWAIT) == 1) {
                if (c == '\n')
                    return got;
                got.push_back(c);
            }
            if (p.revents & POLLHUP)
                return got;
        }
        return got;
    }

    // Whether the program closed the line, with nothing more answered,
    // the program's events run meanwhile (bounded as answer()).
    bool closed_silently()
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            test_drain_events();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char c = 0;
            const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
            if (n == 1)
                return false;
            if (n == 0 || (p.revents & (POLLHUP | POLLERR)))
                return true;
        }
        return false;
    }
    // Whether the line is still open and silent now, after the program's
    // waiting events ran.
    bool open_and_silent()
    {
        test_drain_events();
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    // What came until `text` arrived (the program's events run meanwhile,
    // bounded as answer()); everything read when it never came.
    std::string read_until(const std::string& text)
    {
        std::string got;
        for (int waited = 0; waited < 20000 && got.find(text) == std::string::npos; waited += 10) {
            test_drain_events();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // What waits to be read now, after the program's waiting events ran;
    // `closed` tells whether the program closed the line.
    std::string take_waiting(bool& closed)
    {
        test_drain_events();
        std::string got;
        closed = false;
        for (;;) {
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return got;
        }
    }

private:
    int fd_ = -1;
};

// A listening socket on 127.0.0.1 at a port the system picks, standing for
// another client's side of a transfer; -1 on failure.
inline int loopback_listener(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 2) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

