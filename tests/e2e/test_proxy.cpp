// Whole-program tests of links through proxies: the real program reaches the
// private IRC server through SOCKS4, SOCKS5 and HTTP CONNECT proxies, and
// through a hand-played proxy that splits its replies and sends the
// server's first bytes right behind them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/secret_cipher.h"
#include "e2e/harness.h"
#include "e2e/net_support.h"

using namespace e2e;

namespace {

constexpr const char* kAccount = "kestproxy";
constexpr const char* kAccountPassword = "Kp4ss-word";

struct ProxyE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program is not installed";
        ASSERT_TRUE(server.start()) << server.log();
        ASSERT_TRUE(watcher.login(server.port(), "watcher"));
    }
    IrcServer server;
    Peer watcher;
};

// Reads exactly `n` bytes within the wait bound; empty on failure.
std::string read_exact(int fd, std::size_t n)
{
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        char buf[512];
        timeval tv{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r == 0)
            break;
        if (r > 0)
            out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

std::string read_http_head(int fd)
{
    std::string out;
    while (out.size() < 4096 && (out.size() < 4 || out.compare(out.size() - 4, 4, "\r\n\r\n") != 0)) {
        std::string c = read_exact(fd, 1);
        if (c.empty())
            break;
        out += c;
    }
    return out;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void send_all(int fd, const std::string& s) { (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

} // namespace

// Each kind of proxy, from the settings file or from /firewall, with and
// without a user and password: the program registers through it and chats.
TEST_F(ProxyE2e, EachProxyKindCarriesTheLinkToTheServer)
{
    struct Case {
        const char* what;
        ProxyServer::Kind kind;
        const char* method;     // [socks] method
        const char* firewall;   // the /firewall switch
        bool with_account;
        bool by_command;
    };
    const Case cases[] = {
        {"SOCKS4 from the settings", ProxyServer::kSocks, "4", "-m4", false, false},
        {"SOCKS5 from the settings", ProxyServer::kSocks, "5", "-m5", false, false},
        {"SOCKS5 with user and password by /firewall", ProxyServer::kSocks, "5", "-m5", true, true},
        {"HTTP from the settings", ProxyServer::kHttp, "proxy", "-mp", false, false},
        {"HTTP with Basic authentication by /firewall", ProxyServer::kHttp, "proxy", "-mp", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!ProxyServer::available(c.kind)) {
            ADD_FAILURE() << "proxy server program missing";
            continue;
        }
        if (c.with_account && c.kind == ProxyServer::kSocks && !ensure_proxy_account(kAccount, kAccountPassword)) {
            std::printf("skipped (%s): no system account for the SOCKS user check\n", c.what);
            continue;
        }
        ProxyServer proxy(c.kind, c.with_account ? kAccount : "", c.with_account ? kAccountPassword : "");
        ASSERT_TRUE(proxy.start()) << proxy.log();
        KestProgram k;
        k.log_status();
        const std::string irc = "127.0.0.1:" + std::to_string(server.port());
        std::string script = "on *:TEXT:ping*:?:/privmsg $nick :pong $2 $ssl\n";
        if (c.by_command) {
            script += std::string("on *:START:/firewall ") + c.firewall + " on 127.0.0.1 " +
                      std::to_string(proxy.port()) + " " + kAccount + " " + kAccountPassword +
                      " | /server " + irc + "\n";
        } else {
            k.use_proxy(proxy.port(), c.method);
        }
        k.add_script("proxy.kst", script);
        std::vector<std::string> args = {"-n", "proxkest"};
        if (!c.by_command) {
            args.push_back("-s");
            args.push_back(irc);
        }
        ASSERT_TRUE(k.start(args));
        ASSERT_TRUE(wait_nick_present(watcher, "proxkest")) << k.output() << k.status_log() << proxy.log();
        watcher.send_line("PRIVMSG proxkest :ping " + std::string(c.method));
        EXPECT_TRUE(watcher.wait_for("^:proxkest!\\S+ PRIVMSG watcher :pong " + std::string(c.method) + " \\$false$"))
            << "a plain link through the proxy, not SSL";
        // The proxy carried it: its log names the link to the server's port.
        EXPECT_NE(proxy.log().find(std::to_string(server.port())), std::string::npos) << proxy.log();
        k.stop(3000);
    }
}

// A hand-played proxy: replies split across writes, the server's first
// line right behind the reply, and refusals with their messages.
TEST(ProxyReplies, SplitRepliesAndTheServersFirstBytesAreKept)
{
    struct Case {
        const char* what;
        const char* method;
        int refuse;            // 0: the proxy lets the link through
        const char* refusal;   // the status text then
    };
    const Case cases[] = {
        {"SOCKS5, reply in two pieces", "5", 0, ""},
        {"HTTP, head in two pieces", "proxy", 0, ""},
        {"SOCKS4, reply in two pieces", "4", 0, ""},
        {"SOCKS5 refuses every method", "5", 0xFF, "* Firewall: Bilinmeyen Metod"},
        {"SOCKS5 host unreachable", "5", 4, "* Firewall: Hosta Ulaşılamıyor"},
        {"SOCKS4 request rejected", "4", 91, "* Firewall: Bağlantı Reddedildi"},
        {"HTTP forbidden", "proxy", 403, "* Firewall: Bağlantı Reddedildi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;  // plays the proxy, then the IRC server behind it
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), c.method);
        ASSERT_TRUE(k.start({"-n", "splitkest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        int fd = link.fd_for_test();
        const std::string early = ":proxy.test NOTICE AUTH :*** early-bytes-kept\r\n";
        const std::string method = c.method;
        if (method == "5") {
            ASSERT_EQ(read_exact(fd, 3), std::string("\x05\x01\x00", 3));
            if (c.refuse == 0xFF) {
                send_all(fd, std::string("\x05\xFF", 2));
            } else {
                send_all(fd, std::string("\x05\x00", 2));
                std::string req = read_exact(fd, 10);
                ASSERT_EQ(req, std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
                if (c.refuse) {
                    send_all(fd, std::string("\x05", 1) + static_cast<char>(c.refuse) + std::string("\x00\x01\0\0\0\0\0\0", 8));
                } else {
                    send_all(fd, std::string("\x05\x00\x00", 3));
                    pause_ms(200);
                    send_all(fd, std::string("\x01\x7f\x00\x00\x01\x1b\x57", 7) + early);
                }
            }
        } else if (method == "4") {
            std::string req = read_exact(fd, 9);
            ASSERT_EQ(req, std::string("\x04\x01\x1b\x57\x7f\x00\x00\x01\x00", 9));
            if (c.refuse) {
                send_all(fd, std::string("\x00", 1) + static_cast<char>(c.refuse) + std::string(6, '\0'));
            } else {
                send_all(fd, std::string("\x00\x5a\x1b", 3));
                pause_ms(200);
                send_all(fd, std::string("\x57\x7f\x00\x00\x01", 5) + early);
            }
        } else {
            std::string head = read_http_head(fd);
            ASSERT_EQ(head.rfind("CONNECT 127.0.0.1:6999 HTTP/1.0\r\n", 0), 0u) << head;
            if (c.refuse) {
                send_all(fd, "HTTP/1.0 " + std::to_string(c.refuse) + " Forbidden\r\n\r\n");
            } else {
                send_all(fd, "HTTP/1.0 200 Connection established\r\n");
                pause_ms(200);
                send_all(fd, "Proxy-agent: test\r\n\r\n" + early);
            }
        }
        if (c.refuse) {
            EXPECT_TRUE(wait_status_text(k, c.refusal)) << k.status_log();
        } else {
            EXPECT_EQ(ScriptedServer::welcome(link), "splitkest") << k.status_log();
            EXPECT_TRUE(wait_status_text(k, "early-bytes-kept")) << k.status_log();
        }
        k.stop(3000);
    }
}

// What the program asks the proxy for follows the settings: a user id
// without a password offers no authentication, a SOCKS4 proxy is given the
// address of a server named by its host name (resolved here first), an
// empty proxy host is taken from SOCKS_HOST, and a proxy host given by its
// name is looked up and reached.
TEST(ProxyReplies, TheRequestFollowsTheProxySettings)
{
    struct Case {
        const char* what;
        const char* method;
        const char* userid;   // empty: none
        bool host_from_env;   // the host setting empty, SOCKS_HOST set
        const char* server;   // the server as given on the command line
        std::string greeting; // the proxy's first read
        const char* proxy_host = "127.0.0.1";
    };
    const Case cases[] = {
        {"SOCKS5, user id without password", "5", "yalniz", false, "127.0.0.1:6999", std::string("\x05\x01\x00", 3)},
        {"SOCKS4, server given by name", "4", "", false, "localhost:6999",
         std::string("\x04\x01\x1b\x57\x7f\x00\x00\x01\x00", 9)},
        {"SOCKS5, proxy host from SOCKS_HOST", "5", "", true, "127.0.0.1:6999", std::string("\x05\x01\x00", 3)},
        {"SOCKS5, proxy host given by name", "5", "", false, "127.0.0.1:6999", std::string("\x05\x01\x00", 3),
         "localhost"},
        {"SOCKS4, proxy and server given by name", "4", "", false, "localhost:6999",
         std::string("\x04\x01\x1b\x57\x7f\x00\x00\x01\x00", 9), "localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), c.method);
        k.set("socks", "hostname", c.proxy_host);
        if (*c.userid)
            k.set("socks", "userid", c.userid);
        if (c.host_from_env) {
            k.set("socks", "hostname", "");
            k.env.push_back("SOCKS_HOST=127.0.0.1");
        }
        ASSERT_TRUE(k.start({"-n", "setkest", "-s", c.server}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output() << k.status_log();
        int fd = link.fd_for_test();
        ASSERT_EQ(read_exact(fd, c.greeting.size()), c.greeting);
        if (std::string(c.method) == "5") {
            send_all(fd, std::string("\x05\x00", 2));
            ASSERT_EQ(read_exact(fd, 10), std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
            send_all(fd, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
        } else {
            send_all(fd, std::string("\x00\x5a\x1b\x57\x7f\x00\x00\x01", 8));
        }
        EXPECT_EQ(ScriptedServer::welcome(link), "setkest") << k.status_log();
        k.stop(3000);
    }
}

// A server named by its IPv6 address is asked for in the form each proxy
// reads: SOCKS5 as an address of type 4 with its 16 bytes, not as a host
// name; HTTP CONNECT with the address in brackets, so that its colons do not
// run into the port's. The same address written with brackets asks alike.
TEST(ProxyReplies, AServerGivenByItsIpv6AddressIsAskedForAsOne)
{
    struct Case {
        const char* what;
        const char* method;
        const char* server; // as the command line gives it
        int port;           // the port the proxy is asked for
    };
    const Case cases[] = {
        {"SOCKS5, bare address", "5", "::1", 6667},
        {"SOCKS5, address in brackets with its port", "5", "[::1]:6999", 6999},
        {"HTTP, bare address", "proxy", "::1", 6667},
        {"HTTP, address in brackets with its port", "proxy", "[::1]:6999", 6999},
    };
    const std::string loopback6 = std::string(15, '\0') + '\x01';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), c.method);
        ASSERT_TRUE(k.start({"-n", "altikest", "-s", c.server}));
        const std::string port{static_cast<char>(c.port >> 8), static_cast<char>(c.port & 0xFF)};
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output() << k.status_log();
        int fd = link.fd_for_test();
        if (std::string(c.method) == "5") {
            ASSERT_EQ(read_exact(fd, 3), std::string("\x05\x01\x00", 3));
            send_all(fd, std::string("\x05\x00", 2));
            EXPECT_EQ(read_exact(fd, 22), std::string("\x05\x01\x00\x04", 4) + loopback6 + port);
            send_all(fd, std::string("\x05\x00\x00\x04", 4) + loopback6 + port);
        } else {
            const std::string head = read_http_head(fd);
            EXPECT_EQ(head, "CONNECT [::1]:" + std::to_string(c.port) + " HTTP/1.0\r\n\r\n");
            send_all(fd, "HTTP/1.0 200 Connection established\r\n\r\n");
        }
        EXPECT_EQ(ScriptedServer::welcome(link), "altikest") << k.status_log();
        k.stop(3000);
    }
}

// A proxy at an IPv6 address is reached there, as one at an IPv4 address:
// it was looked up as a host name, which an address is not, and every link
// through it failed.
TEST(ProxyReplies, AProxyAtAnIpv6AddressIsReached)
{
    const char* methods[] = {"5", "proxy"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        ScriptedServer fake("::1");
        if (!fake.ok())
            GTEST_SKIP() << "no IPv6 loopback here";
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), method);
        k.set("socks", "hostname", "::1");
        ASSERT_TRUE(k.start({"-n", "v6proxykest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output() << k.status_log();
        int fd = link.fd_for_test();
        if (std::string(method) == "5") {
            ASSERT_EQ(read_exact(fd, 3), std::string("\x05\x01\x00", 3));
            send_all(fd, std::string("\x05\x00", 2));
            ASSERT_EQ(read_exact(fd, 10), std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
            send_all(fd, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
        } else {
            EXPECT_EQ(read_http_head(fd), "CONNECT 127.0.0.1:6999 HTTP/1.0\r\n\r\n");
            send_all(fd, "HTTP/1.0 200 Connection established\r\n\r\n");
        }
        EXPECT_EQ(ScriptedServer::welcome(link), "v6proxykest") << k.status_log();
        k.stop(3000);
    }
}

// A proxy that does not answer its port ends the attempt with its message.
TEST(ProxyReplies, AProxyThatCannotBeReachedEndsTheAttempt)
{
    KestProgram k;
    k.log_status();
    k.use_proxy(free_port(), "5");
    ASSERT_TRUE(k.start({"-n", "nokest", "-s", "127.0.0.1:6999"}));
    EXPECT_TRUE(wait_status_text(k, "* Firewall: Firewall`a bağlanılamıyor")) << k.status_log();
}

// A settings file of an older build keeps the proxy password plain
// ("password") or scrambled ("pass"). The program enciphers it into "pw"
// once, drops the old key, and the SOCKS5 proxy gets the password.
TEST(ProxyReplies, AnOlderStoredPasswordReachesTheProxyAndIsEnciphered)
{
    std::string scrambled = "Eski-Parola9";
    pw_scramble(scrambled);
    struct Case {
        const char* what;
        const char* key;
        std::string value;
        const char* password;
    };
    const Case cases[] = {
        {"plain", "password", "Eski-Parola9", "Eski-Parola9"},
        {"scrambled", "pass", scrambled, "Eski-Parola9"},
        {"one character, plain", "password", "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), "5");
        k.set("socks", "userid", "eskikul");
        k.set("socks", c.key, c.value);
        ASSERT_TRUE(k.start({"-n", "oldpwkest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        int fd = link.fd_for_test();
        // User and password both known: the greeting offers authentication.
        ASSERT_EQ(read_exact(fd, 4), std::string("\x05\x02\x00\x02", 4));
        send_all(fd, std::string("\x05\x02", 2));
        const std::string user = "eskikul";
        const std::string pw = c.password;
        std::string auth = read_exact(fd, 3 + user.size() + pw.size());
        const std::string expected = std::string(1, '\x01') + static_cast<char>(user.size()) + user +
                                     static_cast<char>(pw.size()) + pw;
        EXPECT_EQ(auth, expected);
        k.stop(3000);
        const std::string ini = read_file(k.settings() / "kest.ini");
        EXPECT_EQ(ini.find("password="), std::string::npos) << ini;
        EXPECT_EQ(ini.find("\npass="), std::string::npos) << ini;
        EXPECT_NE(ini.find("\npw="), std::string::npos) << ini;
    }
}

// An HTTP proxy whose reply head never ends: once the longest head is in,
// its status line decides, as for a head that ended.
TEST(ProxyReplies, AnHttpHeadWithoutEndIsJudgedByItsStatus)
{
    struct Case {
        const char* what;
        int status;
    };
    const Case cases[] = {
        {"refused", 403},
        {"let through", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), "proxy");
        ASSERT_TRUE(k.start({"-n", "headkest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        int fd = link.fd_for_test();
        ASSERT_EQ(read_http_head(fd).rfind("CONNECT 127.0.0.1:6999 HTTP/1.0\r\n", 0), 0u);
        std::string head = "HTTP/1.0 " + std::to_string(c.status) + " Status\r\n";
        while (head.size() < 6000)
            head += "X-Filler: " + std::string(60, 'f') + "\r\n";
        send_all(fd, head);
        if (c.status != 200) {
            EXPECT_TRUE(wait_status_text(k, "* Firewall: Bağlantı Reddedildi")) << k.status_log();
            EXPECT_EQ(k.status_log().find("* Firewall: Bağlantı Kapandı"), std::string::npos) << k.status_log();
        } else {
            EXPECT_EQ(ScriptedServer::welcome(link), "headkest") << k.status_log();
        }
        k.stop(3000);
    }
}

// An HTTP proxy that holds its connection open after a reply that cannot let
// the link through (bytes that are no HTTP reply, or a refusing status line
// whose head has not ended) is judged at once, not when it closes or the
// attempt times out. A 200 reply still arriving in pieces is waited for.
TEST(ProxyReplies, AnHttpReplyThatCannotSucceedIsJudgedWithoutWaitingForItsEnd)
{
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // sent with a pause between them
        bool through;
    };
    const Case cases[] = {
        {"no HTTP reply, no line end", {std::string("\x13\x37garbage\xff\xfe", 11)}, false},
        {"a text reply", {"SOCKS? no\r\n"}, false},
        {"forbidden, head not ended", {"HTTP/1.0 403 Forbidden\r\n"}, false},
        {"a status line without a status", {"HTTP/1.0 OK\r\n"}, false},
        {"a 200 reply in pieces", {"HT", "TP/1.0 200 OK\r\n", "Proxy-agent: test\r\n\r\n"}, true},
        {"a 200 reply after an empty line", {"\r\n", "HTTP/1.1 200 Connection established\r\n\r\n"}, true},
        {"a 200 reply after two empty lines", {"\r\n\r\n", "HTTP/1.1 200 Connection established\r\n\r\n"}, true},
        {"a 200 reply after bare line feeds", {"\n\n", "HTTP/1.0 200 OK\n\n"}, true},
        {"a refusal after two empty lines", {"\r\n\r\n", "HTTP/1.0 403 Forbidden\r\n"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), "proxy");
        ASSERT_TRUE(k.start({"-n", "httpkest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        int fd = link.fd_for_test();
        ASSERT_EQ(read_http_head(fd).rfind("CONNECT 127.0.0.1:6999 HTTP/1.0\r\n", 0), 0u);
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (i)
                pause_ms(200);
            send_all(fd, c.pieces[i]);
        }
        if (c.through) {
            EXPECT_EQ(ScriptedServer::welcome(link), "httpkest") << k.status_log();
        } else {
            // The proxy keeps the connection open all the while.
            EXPECT_TRUE(wait_status_text(k, "* Firewall: Bağlantı Reddedildi")) << k.status_log();
            EXPECT_EQ(k.status_log().find("* Firewall: Bağlantı Kapandı"), std::string::npos) << k.status_log();
            EXPECT_EQ(k.status_log().find("Zamanı Aşıldı"), std::string::npos) << k.status_log();
        }
        k.stop(3000);
    }
}

// A server that ends the link at once, with an ERROR line and a reset, while
// the program is still writing its registration: the write fails, but what
// the server said is read first, so its reason is shown and a throttled
// server still makes the next attempt wait a minute. The hand-played proxy
// passes the link and plays that server, so the reset is there before the
// program's first write.
TEST(ProxyReplies, AServerThatEndsTheLinkAtOnceIsHeardBeforeTheFailedWrite)
{
    struct Case {
        const char* what;
        const char* error;   // the server's last line
        const char* shown;   // what the status window shows of it
        bool throttled;
    };
    const Case cases[] = {
        {"throttled", "ERROR :Closing Link: resetkest[127.0.0.1] (Throttled: Reconnecting too fast)",
         "(Throttled: Reconnecting too fast)", true},
        {"too many links", "ERROR :Connection refused, too many connections from your IP address",
         "too many connections from your IP address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer fake;
        ASSERT_TRUE(fake.ok());
        KestProgram k;
        k.log_status();
        k.use_proxy(fake.port(), "5");
        k.set("options", "n7", option_line({{19, 1}}));
        ASSERT_TRUE(k.start({"-n", "resetkest", "-s", "127.0.0.1:6999"}));
        LineSocket link;
        ASSERT_TRUE(fake.accept_link(link)) << k.output();
        int fd = link.fd_for_test();
        ASSERT_EQ(read_exact(fd, 3), std::string("\x05\x01\x00", 3));
        send_all(fd, std::string("\x05\x00", 2));
        ASSERT_EQ(read_exact(fd, 10), std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x1b\x57", 10));
        // The reply, the server's line right behind it, and a reset.
        send_all(fd, std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x1b\x57", 10) + c.error + "\r\n");
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        link.close();

        EXPECT_TRUE(wait_status_text(k, "* Bağlantınız Kesildi")) << k.status_log();
        EXPECT_TRUE(wait_status_text(k, c.shown)) << k.status_log();
        LineSocket again;
        if (c.throttled) {
            EXPECT_TRUE(wait_status_text(k, "* 60 Saniye bekleniliyor....")) << k.status_log();
            EXPECT_FALSE(fake.accept_link(again, 4000)) << k.status_log();
        } else {
            // The ordinary delay: the next attempt comes at once.
            EXPECT_TRUE(fake.accept_link(again)) << k.status_log();
            EXPECT_EQ(k.status_log().find("Saniye bekleniliyor"), std::string::npos) << k.status_log();
        }
        k.stop(3000);
    }
}
