// The local ports of DCC offers: taken from the configured range past the
// ports that sessions or other programs hold, at most fifty tried, and the
// system's choice when the range gives none.
#include "dcc_window_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/random.h"
#include "dcc/dcc_engine.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "platform/platform_test_env.h"
#include "script/exec/script_types.h"

namespace {

// A loopback listener of the test on exactly `port`; -1 when taken.
int hold(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

class DccPorts : public DccWindowTest {
protected:
    DccPortSettings saved_ = dcc_ports;
    std::vector<int> held_;
    int first_ = 0;

    void SetUp() override
    {
        DccWindowTest::SetUp();
        dcc_ports.dcc = 1;
        dcc_ports.random = 0;
        dcc_ports.bind = 0;
        // Sixty ports below the system's own range that nothing holds now.
        for (int p = 20000 + static_cast<int>(::getpid() % 100) * 80; p < 30000 && !first_; p += 80) {
            std::vector<int> probe;
            for (int k = 0; k < 60; ++k) {
                const int fd = hold(p + k);
                if (fd < 0)
                    break;
                probe.push_back(fd);
            }
            if (probe.size() == 60)
                first_ = p;
            for (int fd : probe)
                ::close(fd);
        }
        ASSERT_NE(first_, 0);
    }
    void TearDown() override
    {
        for (int fd : held_)
            ::close(fd);
        dcc_ports = saved_;
        DccWindowTest::TearDown();
    }
    void range(int first, int last)
    {
        opt_set(OPT_DCC_FIRST_PORT, first);
        opt_set(OPT_DCC_LAST_PORT, last);
    }
    void hold_ports(int from, int to)
    {
        for (int p = from; p <= to; ++p) {
            const int fd = hold(p);
            ASSERT_GE(fd, 0) << p;
            held_.push_back(fd);
        }
    }
    // The port of the chat offer that /dcc chat sends to `nick`; 0 when no
    // offer went.
    int offer_port(const std::string& nick)
    {
        wire.clear();
        script_exec_line(conn->status_window, ("/dcc chat " + nick).c_str(), nullptr, 1, nullptr, nullptr, conn);
        const std::string head = "PRIVMSG " + nick + " :\x01" "DCC CHAT chat 2130706433 ";
        for (const std::string& line : wire.lines())
            if (line.rfind(head, 0) == 0)
                return std::atoi(line.c_str() + head.size());
        return 0;
    }
};

TEST_F(DccPorts, OneOfferPerPortOfTheRangeThenTheSystemsChoice)
{
    range(first_, first_ + 1);
    EXPECT_EQ(offer_port("amy"), first_);
    EXPECT_EQ(offer_port("bob"), first_ + 1) << "the first chat holds its port";
    const int third = offer_port("cat");
    EXPECT_GT(third, 0);
    EXPECT_TRUE(third < first_ || third > first_ + 59) << third;
}

TEST_F(DccPorts, ARangeOfOnePortTriesItAloneBeforeTheSystemChooses)
{
    range(first_ + 5, first_ + 5);
    EXPECT_EQ(offer_port("amy"), first_ + 5);
    clear();
    new_conn();
    hold_ports(first_ + 5, first_ + 5);
    const int port = offer_port("bob");
    EXPECT_GT(port, 0);
    EXPECT_TRUE(port < first_ || port > first_ + 59) << "the next port is not tried: " << port;
}

TEST_F(DccPorts, FiftyPortsAreTriedAndNoMore)
{
    // Fifty ports held by another program: the fifty-first is not reached.
    range(first_, first_ + 59);
    hold_ports(first_, first_ + 49);
    const int port = offer_port("amy");
    EXPECT_GT(port, 0);
    EXPECT_TRUE(port < first_ || port > first_ + 59) << port;
    // With one held port fewer the last candidate is the free one.
    ::close(held_.back());
    held_.pop_back();
    EXPECT_EQ(offer_port("bob"), first_ + 49);
}

TEST_F(DccPorts, ARandomStartWrapsToTheRangesFirstPort)
{
    // Only the first port of four is free: wherever the search starts it
    // comes round to it.
    range(first_, first_ + 3);
    hold_ports(first_ + 1, first_ + 3);
    dcc_ports.random = 1;
    ASSERT_EQ(rng_init_seeds(1802, 9373), 0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(offer_port("amy"), first_);
        clear();
        new_conn();
    }
    // Every port held: the system chooses.
    hold_ports(first_, first_);
    const int port = offer_port("amy");
    EXPECT_GT(port, 0);
    EXPECT_TRUE(port < first_ || port > first_ + 59) << port;
}

// A send offered through the firewall waits at the proxy; the link to the
// proxy leaves from a port of the DCC range as the send's own links do,
// and from the system's choice when the range is not used for DCC.
TEST_F(DccPorts, TheLinkToTheProxyTakesItsPortFromTheRange)
{
    const ProxySettings kept = proxy_settings;
    const int proxy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(proxy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(proxy, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(proxy, reinterpret_cast<sockaddr*>(&a), &len);
    proxy_settings = ProxySettings{};
    proxy_settings.dcc = 1;
    proxy_settings.host = "127.0.0.1";
    proxy_settings.port = ntohs(a.sin_port);
    proxy_settings.method = kProxySocks5;
    spit(settings.path() + "yol.bin", std::string(1000, 'y'));
    range(first_, first_ + 9);
    struct Case {
        const char* what;
        int range_for_dcc;
        bool in_range;
    };
    const Case cases[] = {
        {"range used for DCC", 1, true},
        {"range not used for DCC", 0, false},
        {"range used for DCC, again", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dcc_ports.dcc = c.range_for_dcc;
        script_exec_line(conn->status_window, ("/dcc send amy " + settings.path() + "yol.bin").c_str(), nullptr, 1,
                         nullptr, nullptr, conn);
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        int peer = -1;
        ASSERT_TRUE(pump_until([&] {
            peer = ::accept(proxy, reinterpret_cast<sockaddr*>(&from), &from_len);
            return peer >= 0;
        }, 5000)) << "no link to the proxy";
        const int port = ntohs(from.sin_port);
        EXPECT_EQ(port >= first_ && port <= first_ + 9, c.in_range) << port;
        ::close(peer);
        proxy_close_all();
        clear();
        new_conn();
    }
    ::close(proxy);
    proxy_settings = kept;
}

}  // namespace