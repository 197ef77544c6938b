// Connecting against a loopback listener that plays the server: the
// registration lines, the retry after a lost link, QUIT on exit.
#include "model/connection.h"
#include "irc/link/connections.h"
#include "program/subsystems.h"
#include "app/frame_proc.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "irc/link/bind_address.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/conn_tick.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "irc/lists/servers.h"
#include "platform/platform_test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "event_script.h"
#include "printed_lines.h"
#include "irc/ssl/ssl_api.h"

namespace {

int listen_loopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// A loopback port held bound and not listening: a connect to it is refused,
// and no other socket (another test's listener, or the connect's own source
// port meeting itself) can take the port while the holder is open.
struct RefusingPort {
    int fd = -1;
    int port = 0;
    RefusingPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
};

// Reads what is waiting; returns false once the peer closed.
bool drain(int fd, std::string& into)
{
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return true;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

class LinkConnect : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        platform_test_app();
        frame_proc_install();
        irc_link_install();
        app_wire_irc_link();
        listener_ = listen_loopback(port_);
        conn_ = conn_new(nullptr);
        conn_->stored_identity[0] = "Kest User";
        conn_->stored_identity[1] = "me@example.org";
        conn_->stored_identity[2] = "kest";
        conn_->stored_identity[5] = "127.0.0.1";
        conn_->stored_identity[9] = "6667";
    }
    void TearDown() override
    {
        if (conn_is_live(conn_)) {
            conn_->quitting = 1;
            conn_kill_connect_timer(conn_);
            conn_->waiting_retry = 0;
            conn_close(std::string(), conn_);
            conn_free(conn_);
        }
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
        main_settings.quit_message.clear();
    }
    bool accept_peer(int ms)
    {
        return pump_until([&] {
            peer_ = ::accept(listener_, nullptr, nullptr);
            return peer_ >= 0;
        }, ms);
    }
    // Connects through a /server request and reads the registration.
    std::string connect_and_register(const std::string& password)
    {
        irc_request_host = "127.0.0.1:" + std::to_string(port_);
        irc_request_password = password;
        EXPECT_EQ(conn_begin_connect(conn_), 1);
        EXPECT_TRUE(accept_peer(5000));
        std::string got;
        EXPECT_TRUE(pump_until([&] {
            drain(peer_, got);
            return got.find("USER ") != std::string::npos && got.back() == '\n';
        }, 5000));
        return got;
    }
    // Retries on a failed attempt and on a lost link, at once, up to the
    // limit; the options and the servers file as they were when it ends.
    struct RetryAtOnce {
        explicit RetryAtOnce(int limit)
        {
            main_settings.servers_file.clear();
            opt_set(OPT_RETRY_ON_FAIL, 1);
            opt_set(OPT_RECONNECT_ON_DISCONNECT, 1);
            opt_set(OPT_RETRY_DELAY, 0);
            opt_set(OPT_RETRY_LIMIT, limit);
        }
        ~RetryAtOnce()
        {
            opt_set(OPT_RETRY_ON_FAIL, retry_was);
            opt_set(OPT_RECONNECT_ON_DISCONNECT, reconnect_was);
            opt_set(OPT_RETRY_DELAY, delay_was);
            opt_set(OPT_RETRY_LIMIT, limit_was);
        }
        TempSettingsDir settings{"kest_retry_"};
        SavedValues<std::string> servers_file{main_settings.servers_file};
        const int retry_was = opt(OPT_RETRY_ON_FAIL), reconnect_was = opt(OPT_RECONNECT_ON_DISCONNECT),
                  delay_was = opt(OPT_RETRY_DELAY), limit_was = opt(OPT_RETRY_LIMIT);
    };
    int listener_ = -1;
    int port_ = 0;
    int peer_ = -1;
    Connection* conn_ = nullptr;
};

TEST_F(LinkConnect, SendsPassNickUserOnConnect)
{
    std::string got = connect_and_register("secret");
    EXPECT_EQ(got, "PASS secret\nNICK kest\nUSER me \"example.org\" \"127.0.0.1\" :Kest User\n");
    EXPECT_EQ(conn_->connected, 1);
    EXPECT_EQ(conn_->connecting, 0);
}

TEST_F(LinkConnect, RegistrationFieldsFromTheIdentity)
{
    // n letters "ş" (two bytes each).
    auto turkish = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "ş";
        return s;
    };
    struct Case {
        const char* name;
        std::string full, email, local_host;
        std::string user_line;
    } cases[] = {
        {"e-mail before @ is the user", "Full", "bob@h.net", "", "USER bob \"h.net\" \"srv\" :Full\n"},
        {"e-mail starting with @ gives user", "Full", "@h.net", "", "USER user \"h.net\" \"srv\" :Full\n"},
        {"no @ and no ident id gives user", "Full", "plain", "", "USER user \"\" \"srv\" :Full\n"},
        {"local host name wins, cut at a blank", "Full", "a@b", "my host", "USER a \"my\" \"srv\" :Full\n"},
        {"empty full name gives the nick", "", "a@b", "", "USER a \"b\" \"srv\" :kest\n"},
        {"300-character full name cut to 256", std::string(300, 'f'), "a@b", "",
         "USER a \"b\" \"srv\" :" + std::string(256, 'f') + "\n"},
        // A letter that would cross the cut goes whole: the server is sent
        // no half letter.
        {"Turkish full name cut between letters", "a" + turkish(200), "a@b", "",
         "USER a \"b\" \"srv\" :a" + turkish(127) + "\n"},
        {"Turkish full name just at the cut", turkish(128), "a@b", "", "USER a \"b\" \"srv\" :" + turkish(128) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn_->live_identity[0] = c.full;
        conn_->live_identity[1] = c.email;
        conn_->live_identity[2] = "kest";
        conn_->local_host = c.local_host;
        conn_->server_name = "srv";
        conn_->live_server[3].clear();
        auto lines = irc_logon_lines(conn_);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "NICK kest\n");
        EXPECT_EQ(lines[1], c.user_line);
    }
}

// The port a /server request names with its host: after a colon, a number
// above 0 stands, anything else is the default port. An IPv6 address keeps
// its colons: its port stands after the brackets round it, and a bare one
// has none.
TEST_F(LinkConnect, TheRequestsPortAfterTheColon)
{
    const struct {
        const char* request;
        const char* host;
        const char* port;
    } cases[] = {
        {"127.0.0.1:0", "127.0.0.1", "6667"},     {"127.0.0.1:-5", "127.0.0.1", "6667"},
        {"127.0.0.1:x", "127.0.0.1", "6667"},     {"127.0.0.1:", "127.0.0.1", "6667"},
        {"127.0.0.1:7000", "127.0.0.1", "7000"},  {"127.0.0.1:+6697", "127.0.0.1", "+6697"},
        {"127.0.0.1:1", "127.0.0.1", "1"},        {"127.0.0.1:65535", "127.0.0.1", "65535"},
        {"[::1]:7000", "::1", "7000"},            {"[::1]:+6697", "::1", "+6697"},
        {"[::1]:0", "::1", "6667"},               {"[::1]", "::1", "6667"},
        {"::1", "::1", "6667"},                   {"fe80::1:2", "fe80::1:2", "6667"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        irc_request_host = c.request;
        irc_request_port.clear();
        ASSERT_EQ(conn_begin_connect(conn_), 1);
        EXPECT_EQ(conn_->stored_identity[5], c.host);
        EXPECT_EQ(conn_->stored_identity[9], c.port);
        EXPECT_EQ(conn_->live_server[4], c.port);
        conn_disconnect(std::string(), 1, conn_);
        EXPECT_EQ(conn_->connect_timer_id, 0) << "no attempt left armed";
    }
}

// The address a connect to a resolved host takes, and those its retries
// keep. Several addresses of the resolver's first family spread the links
// and leave the first for a host that has no other; the other family's
// addresses come only after them, so that a host with one address of each
// is reached by the family this machine can use (the resolver's first),
// and a SOCKS4 proxy is never given an IPv6 address.
TEST(LinkAddresses, TheResolversFirstFamilyIsTriedFirst)
{
    const struct {
        const char* what;
        std::vector<std::string> addresses;
        const char* server;
        bool ipv4_only;
        std::vector<std::string> may_use;   // empty: nothing to use
        std::vector<std::string> others;    // in order, the first family's part sorted
        std::size_t first_family;           // how many of `others` lead in any order
    } cases[] = {
        {"three IPv4 addresses", {"192.0.2.1", "192.0.2.2", "192.0.2.3"}, "irc.example", false,
         {"192.0.2.2", "192.0.2.3"}, {"192.0.2.2", "192.0.2.3"}, 2},
        {"one of each, IPv4 first", {"192.0.2.1", "2001:db8::1"}, "irc.example", false, {"192.0.2.1"},
         {"2001:db8::1"}, 0},
        {"one of each, IPv6 first", {"2001:db8::1", "192.0.2.1"}, "irc.example", false, {"2001:db8::1"},
         {"192.0.2.1"}, 0},
        {"two IPv4 and one IPv6", {"192.0.2.1", "2001:db8::1", "192.0.2.2"}, "irc.example", false,
         {"192.0.2.2"}, {"192.0.2.2", "2001:db8::1"}, 1},
        {"IPv4 only, IPv6 first", {"2001:db8::1", "192.0.2.1"}, "irc.example", true, {"192.0.2.1"}, {}, 0},
        {"IPv4 only, no IPv4 address", {"2001:db8::1"}, "irc.example", true, {}, {}, 0},
        {"the server's own address is not repeated", {"192.0.2.1", "192.0.2.2"}, "192.0.2.2", false,
         {"192.0.2.1"}, {}, 0},
        {"one address given twice", {"192.0.2.1", "192.0.2.1"}, "irc.example", false, {"192.0.2.1"}, {}, 0},
        {"no address", {}, "irc.example", false, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 20; ++round) {
            std::string use = "x";
            std::vector<std::string> others = {"x"};
            conn_pick_addresses(c.addresses, c.server, c.ipv4_only, use, others);
            if (c.may_use.empty()) {
                EXPECT_EQ(use, "");
                EXPECT_TRUE(others.empty());
                continue;
            }
            EXPECT_NE(std::find(c.may_use.begin(), c.may_use.end(), use), c.may_use.end()) << use;
            ASSERT_EQ(others.size(), c.others.size());
            std::vector<std::string> lead(others.begin(), others.begin() + static_cast<long>(c.first_family));
            std::sort(lead.begin(), lead.end());
            EXPECT_TRUE(std::equal(lead.begin(), lead.end(), c.others.begin()));
            EXPECT_TRUE(std::equal(others.begin() + static_cast<long>(c.first_family), others.end(),
                                   c.others.begin() + static_cast<long>(c.first_family)));
            if (c.first_family > 0) {
                EXPECT_EQ(others.front(), use) << "the first retry takes the same address again";
            }
        }
    }
}

// A server reached once with its port written "+port" stays an SSL server:
// the same host and port number without the plus sign connects over SSL
// again, and the link's port text then carries the plus sign. Another port
// number, or another host, is plain and keeps its port text as written.
TEST_F(LinkConnect, AServerReachedOverSslStaysSslWithoutThePlusSign)
{
    if (!ssl_available())
        GTEST_SKIP() << "no SSL libraries";
    conn_identity_copy(0, conn_);
    const std::string number = std::to_string(port_);
    const struct {
        const char* what;
        std::string host, port;
        int ssl;
        std::string remembered, port_text;
    } cases[] = {
        {"written with +", "127.0.0.1", "+" + number, 1, "127.0.0.1:" + number, "+" + number},
        {"the same without +", "127.0.0.1", number, 1, "127.0.0.1:" + number, "+" + number},
        {"the same once more", "127.0.0.1", number, 1, "127.0.0.1:" + number, "+" + number},
        {"another port", "127.0.0.1", std::to_string(port_ == 65535 ? 1 : port_ + 1), 0, "",
         std::to_string(port_ == 65535 ? 1 : port_ + 1)},
        {"the first port after a plain one", "127.0.0.1", number, 0, "", number},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn_->live_server[0] = c.host;
        conn_->live_server[4] = c.port;
        conn_connect_now(1, conn_);
        ASSERT_TRUE(conn_is_live(conn_));
        EXPECT_EQ(conn_->ssl, c.ssl);
        EXPECT_EQ(link_state(conn_).ssl_server, c.remembered);
        EXPECT_EQ(conn_->live_server[4], c.port_text);
        conn_disconnect(std::string(), 1 | 4, conn_);
        if (peer_ >= 0) {
            ::close(peer_);
            peer_ = -1;
        }
        pump_until([&] {
            int t = ::accept(listener_, nullptr, nullptr);
            if (t >= 0)
                ::close(t);
            return false;
        }, 50);
    }
}

// A link lost before registration is retried after the retry delay and the
// program connects and registers again.
TEST_F(LinkConnect, LostLinkCountsDownAndReconnects)
{
    connect_and_register(std::string());
    ::close(peer_);
    peer_ = -1;
    ASSERT_TRUE(pump_until([&] { return conn_->waiting_retry == 1; }, 5000));
    EXPECT_EQ(conn_->socket, -1);
    EXPECT_EQ(conn_->connected, 0);
    EXPECT_EQ(conn_->retry_delay, 3000);
    EXPECT_NE(conn_->connect_timer_id, 0);
    EXPECT_EQ(conn_->retry_count, 2); // the retry count
    std::string got;
    ASSERT_TRUE(accept_peer(8000));
    EXPECT_TRUE(pump_until([&] {
        drain(peer_, got);
        return got.find("USER ") != std::string::npos;
    }, 5000));
    EXPECT_EQ(got.rfind("NICK kest\n", 0), 0u);
}

// The retry delay is read from the settings file in seconds: any value there
// gives a wait a timer can hold, never one that wraps round to a retry at
// once against a server that ends every link.
TEST_F(LinkConnect, TheRetryDelayHoldsForAnyStoredValue)
{
    const int saved = opt(OPT_RETRY_DELAY);
    struct Case {
        const char* what;
        int seconds;
        int delay_ms;
    } cases[] = {
        {"a minute", 60, 60000},
        {"the largest that fits", INT_MAX / 1000, INT_MAX / 1000 * 1000},
        {"one more", INT_MAX / 1000 + 1, INT_MAX},
        {"the largest number", INT_MAX, INT_MAX},
        {"a minute again", 60, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_RETRY_DELAY, c.seconds);
        connect_and_register(std::string());
        ::close(peer_);
        peer_ = -1;
        ASSERT_TRUE(pump_until([&] { return conn_->waiting_retry == 1; }, 5000));
        EXPECT_EQ(conn_->retry_delay, c.delay_ms);
        EXPECT_NE(conn_->connect_timer_id, 0);
        conn_disconnect(std::string(), 1, conn_);
    }
    opt_set(OPT_RETRY_DELAY, saved);
}

// A proxy that takes the link and then never answers: the attempt waits
// through 179 one-second ticks and ends at the 180th with the proxy's
// time-out text, closing the link to the proxy, and is retried as any
// failed connect is.
TEST_F(LinkConnect, AProxyThatNeverAnswersEndsTheAttemptAtItsTimeOut)
{
    const ProxySettings saved = proxy_settings;
    proxy_settings = ProxySettings{};
    proxy_settings.enabled = 1;
    proxy_settings.host = "127.0.0.1";
    proxy_settings.port = port_;
    proxy_settings.method = kProxySocks5;
    irc_request_host = "127.0.0.1:6999";
    irc_request_password.clear();
    EXPECT_EQ(conn_begin_connect(conn_), 1);
    ASSERT_TRUE(accept_peer(5000));
    std::string got;
    ASSERT_TRUE(pump_until([&] {
        drain(peer_, got);
        return got.size() >= 3;
    }, 5000));
    EXPECT_EQ(got, std::string("\x05\x01\x00", 3));  // the greeting, then silence
    for (int second = 1; second < kProxyTimeout; ++second)
        proxy_tick();
    EXPECT_EQ(proxy_link_count(), 1);
    EXPECT_EQ(conn_->connecting, 1);
    EXPECT_EQ(conn_->waiting_retry, 0);
    proxy_tick();
    EXPECT_EQ(proxy_link_count(), 0);
    EXPECT_EQ(conn_->reason, "* Firewall: Bağlantı zamanı aşıldı");
    EXPECT_EQ(conn_->connecting, 0);
    EXPECT_EQ(conn_->waiting_retry, 1);
    bool open = true;
    EXPECT_TRUE(pump_until([&] {
        open = drain(peer_, got);
        return !open;
    }, 5000)) << "the link to the proxy stays open";
    proxy_settings = saved;
}

// An SSL server that takes the link and never answers the handshake: the
// attempt waits through the connect time-out and ends at its last second
// with the time-out reason, whether retries are on or off; off, no retry
// is armed and the link is not left connecting.
TEST_F(LinkConnect, AnSslHandshakeNobodyAnswersEndsAtTheConnectTimeOut)
{
    if (!ssl_available())
        GTEST_SKIP() << "no SSL libraries";
    const int timeout_was = opt(OPT_CONNECT_TIMEOUT), retry_was = opt(OPT_RETRY_ON_FAIL);
    TempSettingsDir settings{"kest_handshake_"};
    SavedValues<std::string> servers_file{main_settings.servers_file};
    main_settings.servers_file.clear();
    opt_set(OPT_CONNECT_TIMEOUT, 10);
    WindowRecord* status = buffer_window_open(conn_, "Status", kWinStatus);
    const struct {
        const char* what;
        int retry;
    } cases[] = {{"retries off", 0}, {"retries on", 1}, {"retries off again", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_RETRY_ON_FAIL, c.retry);
        PrintedLines printed;
        irc_request_host = "127.0.0.1:+" + std::to_string(port_);
        irc_request_password.clear();
        ASSERT_EQ(conn_begin_connect(conn_), 1);
        ASSERT_TRUE(accept_peer(5000));
        std::string hello;
        ASSERT_TRUE(pump_until([&] {
            drain(peer_, hello);
            return !hello.empty();
        }, 5000)) << "no handshake began";
        for (int second = 1; second < 10; ++second)
            conn_tick_all(1);
        pump_for(20);
        EXPECT_EQ(conn_->connecting, 1) << "ended before its time";
        EXPECT_NE(conn_->socket, -1);
        conn_tick_all(1);
        EXPECT_EQ(conn_->connecting, 0);
        EXPECT_EQ(conn_->connected, 0);
        EXPECT_EQ(conn_->socket, -1);
        EXPECT_EQ(conn_->waiting_retry, c.retry);
        const std::vector<std::string> lines = printed.in(status);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Bağlantı Zamanı Aşıldı") != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        bool open = true;
        EXPECT_TRUE(pump_until([&] {
            open = drain(peer_, hello);
            return !open;
        }, 5000)) << "the link to the server stays open";
        // Further seconds start nothing while retries are off.
        for (int second = 0; second < 12 && !c.retry; ++second)
            conn_tick_all(1);
        EXPECT_EQ(conn_->connecting, 0);
        conn_->quitting = 1;
        conn_kill_connect_timer(conn_);
        conn_->waiting_retry = 0;
        conn_->quitting = 0;
        ::close(peer_);
        peer_ = -1;
    }
    buffer_window_free(status);
    opt_set(OPT_CONNECT_TIMEOUT, timeout_was);
    opt_set(OPT_RETRY_ON_FAIL, retry_was);
}

// With /bindip on, the link to the server, or to the proxy that carries
// it, leaves from the bind address; without it the system chooses.
TEST_F(LinkConnect, TheLinkLeavesFromTheBindAddressWhenBindingIsOn)
{
    const DccPortSettings kept_ports = dcc_ports;
    const ProxySettings kept_proxy = proxy_settings;
    struct Case {
        const char* what;
        bool through_proxy;
        int bind;
        const char* address;
        const char* seen_from;
    };
    const Case cases[] = {
        {"direct, binding on", false, 1, "127.0.0.2", "127.0.0.2"},
        {"direct, binding off", false, 0, "127.0.0.2", "127.0.0.1"},
        {"direct, binding on without an address", false, 1, "", "127.0.0.1"},
        {"through the proxy, binding on", true, 1, "127.0.0.3", "127.0.0.3"},
        {"through the proxy, binding off", true, 0, "127.0.0.3", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dcc_ports.bind = c.bind;
        dcc_ports.address = c.address;
        proxy_settings = ProxySettings{};
        if (c.through_proxy) {
            proxy_settings.enabled = 1;
            proxy_settings.host = "127.0.0.1";
            proxy_settings.port = port_;
            proxy_settings.method = kProxySocks5;
        }
        irc_request_host = std::string("127.0.0.1:") + (c.through_proxy ? "6999" : std::to_string(port_));
        irc_request_password.clear();
        EXPECT_EQ(conn_begin_connect(conn_), 1);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int peer = -1;
        ASSERT_TRUE(pump_until([&] {
            peer = ::accept(listener_, reinterpret_cast<sockaddr*>(&from), &len);
            return peer >= 0;
        }, 5000));
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, c.seen_from);
        conn_->quitting = 1;
        conn_close(std::string(), conn_);
        conn_->quitting = 0;
        proxy_close_by_key(kProxyOwnerConnection, conn_->id);
        ::close(peer);
    }
    dcc_ports = kept_ports;
    proxy_settings = kept_proxy;
}

// A server nobody answers: each refused attempt is retried until the count
// passes the retry limit; that failure raises CONNECTFAIL once, with the
// failure text without its "* ", and nothing is tried after it. A link that
// was never up raises no DISCONNECT.
TEST_F(LinkConnect, RefusedAttemptsStopPastTheRetryLimitWithConnectfail)
{
    EventScript script({"on *:CONNECTFAIL:heard connectfail $1-", "on *:DISCONNECT:heard disconnect"});
    ASSERT_TRUE(script.loaded());
    const int delay_was = opt(OPT_RETRY_DELAY), limit_was = opt(OPT_RETRY_LIMIT);
    opt_set(OPT_RETRY_DELAY, 0);  // the next attempt at once
    const RefusingPort refusing;
    const int closed_port = refusing.port;
    for (int limit : {0, 2, 99}) {
        SCOPED_TRACE(limit);
        opt_set(OPT_RETRY_LIMIT, limit);
        script_heard.clear();
        irc_request_host = "127.0.0.1:" + std::to_string(closed_port);
        irc_request_password.clear();
        EXPECT_EQ(conn_begin_connect(conn_), 1);
        ASSERT_TRUE(pump_until([&] { return !script_heard.empty(); }, 60000)) << conn_->retry_count;
        ASSERT_EQ(script_heard.size(), 1u);
        EXPECT_EQ(script_heard[0], "connectfail Servere Bağlanılamıyor (Bağlantı Kabul Edilmedi veya Bağlanılan "
                                   "yer şu an aktif halde değil)");
        EXPECT_EQ(conn_->retry_count, limit + 1);
        EXPECT_EQ(conn_->waiting_retry, 0);
        EXPECT_EQ(conn_->connect_timer_id, 0);
        EXPECT_EQ(conn_->connecting, 0);
        // Nothing more comes.
        pump_until([] { return false; }, 200);
        EXPECT_EQ(script_heard.size(), 1u);
    }
    opt_set(OPT_RETRY_DELAY, delay_was);
    opt_set(OPT_RETRY_LIMIT, limit_was);
}

// DISCONNECT is raised once for a link that was up, whoever ends it, and
// hands its handler the name of the server the link was made to as $1-; a
// link the user quit is not retried, one the server dropped is.
TEST_F(LinkConnect, DisconnectIsRaisedOnceForALinkThatWasUp)
{
    EventScript script({"on *:DISCONNECT:heard disconnect $1-"});
    ASSERT_TRUE(script.loaded());
    struct Case {
        const char* name;
        bool user_quits;
        int retry;  // waiting_retry afterwards
    };
    const Case cases[] = {
        {"the server drops the link", false, 1},
        {"the user quits", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_heard.clear();
        connect_and_register(std::string());
        if (c.user_quits) {
            irc_send_quit(conn_);  // what /quit sends
            EXPECT_EQ(conn_->quitting, 1);
        }
        ::close(peer_);
        peer_ = -1;
        ASSERT_TRUE(pump_until([&] { return !script_heard.empty(); }, 5000));
        pump_until([] { return false; }, 100);
        EXPECT_EQ(script_heard, std::vector<std::string>{"disconnect 127.0.0.1"});
        EXPECT_EQ(conn_->connected, 0);
        EXPECT_EQ(conn_->waiting_retry, c.retry);
        conn_disconnect(std::string(), 1, conn_);
    }
}

// Without the SSL libraries a port written with a plus sign says so and
// makes no attempt: nothing reaches the server, and nothing is retried.
TEST_F(LinkConnect, AnSslPortWithoutTheLibrariesMakesNoAttempt)
{
    WindowRecord* status = buffer_window_open(conn_, "Status", kWinStatus);
    PrintedLines printed;
    const char* saved = ssl_library_names[0];
    ssl_unload();
    ssl_library_names[0] = "libkest-no-such-crypto.so.3";
    irc_request_host = "127.0.0.1:+" + std::to_string(port_);
    irc_request_password.clear();
    conn_begin_connect(conn_);
    const bool reached = accept_peer(1000);
    ssl_library_names[0] = saved;
    ssl_unload();
    EXPECT_FALSE(reached);
    EXPECT_EQ(conn_->connecting, 0);
    EXPECT_EQ(conn_->connected, 0);
    EXPECT_EQ(conn_->waiting_retry, 0);
    const std::vector<std::string> lines = printed.in(status);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "* SSL error: SSL Bulunamıyor"), lines.end());
    buffer_window_free(status);
}

// A link given up while its server's name is still being looked up: the
// reason shows once, no DISCONNECT is raised (the link was never up), and
// the lookup's answer, when it comes, starts nothing.
TEST_F(LinkConnect, ALinkGivenUpWhileResolvingShowsItsReasonOnceAndRaisesNoDisconnect)
{
    EventScript script({"on *:DISCONNECT:heard disconnect"});
    ASSERT_TRUE(script.loaded());
    WindowRecord* status = buffer_window_open(conn_, "Status", kWinStatus);
    PrintedLines printed;
    irc_request_host = "localhost:" + std::to_string(port_);
    irc_request_password.clear();
    EXPECT_EQ(conn_begin_connect(conn_), 1);
    ASSERT_TRUE(pump_until([&] { return conn_->lookup_handle != 0; }, 5000));
    EXPECT_EQ(conn_->connecting, 1);
    EXPECT_EQ(conn_disconnect(std::string(), 1 | 4, conn_), 2);  // was connecting
    EXPECT_FALSE(accept_peer(1000));
    const std::vector<std::string> lines = printed.in(status);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "* Bağlantınız iptal edildi"), 1);
    EXPECT_TRUE(script_heard.empty());
    EXPECT_EQ(conn_->connecting, 0);
    EXPECT_EQ(conn_->waiting_retry, 0);
    buffer_window_free(status);
}

// What a lost link waits for before the next attempt, by the two switches
// and by whether the server had welcomed us.
TEST_F(LinkConnect, ALostLinkWaitsAsTheRetryAndReconnectSwitchesSay)
{
    // The welcome notes the server as a good one in the servers file: in a
    // folder of the test's own.
    TempSettingsDir settings{"kest_lostlink_"};
    SavedValues<std::string> servers_file{main_settings.servers_file};
    main_settings.servers_file.clear();
    const int retry_was = opt(OPT_RETRY_ON_FAIL), reconnect_was = opt(OPT_RECONNECT_ON_DISCONNECT),
              delay_was = opt(OPT_RETRY_DELAY);
    opt_set(OPT_RETRY_DELAY, 1);
    struct Case {
        const char* name;
        int retry, reconnect;
        bool registered;
        int waiting;   // a retry is armed
        int delay_ms;
    };
    const Case cases[] = {
        {"retry off, reconnect on, before the welcome", 0, 1, false, 1, 3000},
        {"retry off, reconnect on, after the welcome", 0, 1, true, 1, 1000},
        {"retry on, before the welcome", 1, 0, false, 1, 1000},
        {"retry on, reconnect off, after the welcome", 1, 0, true, 0, 0},
        {"both off, before the welcome", 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_set(OPT_RETRY_ON_FAIL, c.retry);
        opt_set(OPT_RECONNECT_ON_DISCONNECT, c.reconnect);
        connect_and_register(std::string());
        if (c.registered) {
            ::send(peer_, ":srv 001 kest :Welcome\r\n", 24, MSG_NOSIGNAL);
            ASSERT_TRUE(pump_until([&] { return conn_->registered == 1; }, 5000));
        }
        ::close(peer_);
        peer_ = -1;
        ASSERT_TRUE(pump_until([&] { return conn_->connected == 0; }, 5000));
        EXPECT_EQ(conn_->waiting_retry, c.waiting);
        if (c.waiting) {
            EXPECT_EQ(conn_->retry_delay, c.delay_ms);
        }
        conn_disconnect(std::string(), 1, conn_);
    }
    opt_set(OPT_RETRY_ON_FAIL, retry_was);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, reconnect_was);
    opt_set(OPT_RETRY_DELAY, delay_was);
}

// A logon ends the series of attempts that led to it: a link lost later is
// retried as often as the retry limit allows, however many attempts the
// earlier series took, and its own series stops at the limit again.
TEST_F(LinkConnect, ALogonStartsTheNextRetrySeriesAfresh)
{
    RetryAtOnce retry(2);
    // Drops the link and, when a retry is armed, takes the next attempt up
    // to its USER line.
    auto drop_and_take_retry = [&]() {
        ::close(peer_);
        peer_ = -1;
        if (!pump_until([&] { return conn_->connected == 0; }, 5000) || !conn_->waiting_retry)
            return false;
        std::string got;
        return accept_peer(5000) && pump_until([&] {
            drain(peer_, got);
            return got.find("USER ") != std::string::npos;
        }, 5000);
    };
    connect_and_register(std::string());
    ASSERT_TRUE(drop_and_take_retry()) << "first retry before the welcome";
    ASSERT_TRUE(drop_and_take_retry()) << "second retry before the welcome";
    ::send(peer_, ":srv 001 kest :Welcome\r\n", 24, MSG_NOSIGNAL);
    ASSERT_TRUE(pump_until([&] { return conn_->registered == 1; }, 5000));
    // The reconnect is the new series' first retry, as the first series'
    // first retry came after its first attempt.
    ASSERT_TRUE(drop_and_take_retry()) << "the reconnect after the logon";
    EXPECT_TRUE(drop_and_take_retry()) << "the new series' second retry";
    EXPECT_FALSE(drop_and_take_retry()) << "past the limit";
    EXPECT_EQ(conn_->waiting_retry, 0);
}

// A failure past the retry limit is raised after the link closed; a
// connection freed before that, and a new one made in its place, must not
// hear it as its own.
TEST_F(LinkConnect, AFailureLeftByAFreedConnectionIsNotRaisedForTheNext)
{
    EventScript script({"on *:CONNECTFAIL:heard connectfail $1-"});
    ASSERT_TRUE(script.loaded());
    RetryAtOnce retry(1);
    connect_and_register(std::string());
    // Dropped once: the one retry; dropped again: past the limit.
    for (int drop = 0; drop < 2; ++drop) {
        SCOPED_TRACE(drop);
        ::close(peer_);
        peer_ = -1;
        ASSERT_TRUE(pump_until([&] { return conn_->connected == 0; }, 5000));
        if (drop == 0) {
            ASSERT_TRUE(conn_->waiting_retry);
            ASSERT_TRUE(accept_peer(5000));
            std::string got;
            ASSERT_TRUE(pump_until([&] {
                drain(peer_, got);
                return got.find("USER ") != std::string::npos;
            }, 5000));
        }
    }
    EXPECT_EQ(conn_->waiting_retry, 0);
    script_heard.clear();
    conn_->quitting = 1;
    conn_close(std::string(), conn_);
    conn_free(conn_);
    conn_ = conn_new(nullptr);
    ASSERT_TRUE(conn_);
    pump_until([] { return false; }, 300);
    EXPECT_TRUE(script_heard.empty()) << script_heard[0];
}

// On exit every connected link sends QUIT with the quit message and closes
// without scheduling a retry.
// A network of one server listed with two ports, one of them refused (a
// port the user's network blocks): the retry after a refused attempt goes
// to the other port, whether or not the retries move on to the network's
// next server (here the same one). The first port is picked at random, so
// the connect is asked for several times; each time the listening port is
// reached by the first retry at the latest.
TEST_F(LinkConnect, ARefusedPortIsLeftForTheEntrysOtherPort)
{
    RetryAtOnce retry(3);
    const int next_was = opt(OPT_RETRY_NEXT_SERVER);
    const RefusingPort refusing;
    const int closed_port = refusing.port;
    spit(servers_file(), "[servers]\nn0=Tek sunucuSERVER:127.0.0.1:" + std::to_string(closed_port) + "," +
                             std::to_string(port_) + "GROUP:Tekağ\n");
    for (int next_server : {1, 0}) {
        SCOPED_TRACE(next_server);
        opt_set(OPT_RETRY_NEXT_SERVER, next_server);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            irc_request_host = "Tekağ";
            irc_request_password.clear();
            ASSERT_EQ(conn_begin_connect(conn_), 1);
            ASSERT_TRUE(accept_peer(10000)) << conn_->retry_count;
            EXPECT_LE(conn_->retry_count, 2);
            EXPECT_EQ(conn_->live_server[4], std::to_string(port_));
            ::close(peer_);
            peer_ = -1;
            conn_disconnect(std::string(), 1 | 2, conn_);
            ASSERT_TRUE(pump_until([&] { return !conn_is_connecting(conn_) && !conn_->connected; }, 5000));
        }
    }
    opt_set(OPT_RETRY_NEXT_SERVER, next_was);
}

TEST_F(LinkConnect, QuitSentOnExit)
{
    main_settings.quit_message = "leaving now";
    std::string got = connect_and_register(std::string());
    got.clear();
    conn_close_all();
    EXPECT_EQ(conn_->quitting, 0); // reset when the link state was cleared
    EXPECT_EQ(conn_->waiting_retry, 0);
    EXPECT_EQ(conn_->socket, -1);
    bool open = true;
    ASSERT_TRUE(pump_until([&] {
        open = drain(peer_, got);
        return !open;
    }, 5000));
    EXPECT_EQ(got, "QUIT :leaving now\n");
}

} // namespace
