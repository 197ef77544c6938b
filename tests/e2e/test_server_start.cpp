// The test servers are taken as started only when they hold their port
// themselves: a port picked as free can be bound by another test program
// before the server binds it, and a link to it then reaches a stranger.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/harness.h"
#include "support/listener_owner.h"

using namespace e2e;

namespace {

// A listener on 127.0.0.1 at a port the kernel picks; -1 on failure.
int listen_loopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

} // namespace

TEST(ServerStart, AListenerIsCountedOnlyForTheProcessThatHoldsIt)
{
    int port = 0;
    const int fd = listen_loopback(&port);
    ASSERT_GE(fd, 0);
    // A process that holds no socket stands for a server that could not bind.
    ChildProcess other;
    TempDir dir("owner");
    ASSERT_TRUE(other.start({"/bin/sleep", "30"}, {}, dir.path() / "sleep.log"));

    EXPECT_TRUE(listener_owner::port_is_held_by(::getpid(), port)) << "the listener's own process";
    EXPECT_FALSE(listener_owner::port_is_held_by(other.pid(), port)) << "a process beside it";
    ::close(fd);
    EXPECT_FALSE(listener_owner::port_is_held_by(::getpid(), port)) << "once the listener is closed";
    other.signal(SIGKILL);
}
