// Whole-program tests of SSL links: the real program against the private
// IRC server's SSL listener, with certificates made for each case.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>

#include "e2e/harness.h"
#include "e2e/net_support.h"
#include "support/tls_server_link.h"

using namespace e2e;

namespace {

constexpr const char* kRejected = "* SSL error: Server sertifikası geçersiz";

struct SslE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program is not installed";
        ASSERT_TRUE(certs.ok()) << read_file(certdir.path() / "ca.log");
    }
    // Starts the server with the certificate and a watching peer.
    void start_server(const std::string& cert)
    {
        server.enable_ssl(certs.cert(cert), certs.key(cert));
        ASSERT_TRUE(server.start()) << server.log();
        ASSERT_TRUE(watcher.login(server.port(), "watcher")) << joined(watcher.history());
    }
    // The program with its [ssl] settings, connecting to the SSL port.
    bool start_kest(KestProgram& k, int show, bool with_ca)
    {
        k.set("ssl", "show", std::to_string(show));
        if (with_ca)
            k.set("ssl", "ca", certs.ca().string());
        k.log_status();
        return k.start({"-s", "127.0.0.1:+" + std::to_string(server.ssl_port()), "-n", "sslkest"});
    }
    TempDir certdir{"kest-certs"};
    CertMaker certs{certdir.path()};
    IrcServer server;
    Peer watcher;
};

} // namespace

// The certificate checks decide the handshake: chain, expiry, host name
// (subjectAltName first, the common name only without one), the setting
// that accepts invalid certificates and the cache of accepted ones.
TEST_F(SslE2e, CertificateChecksDecideWhetherTheLinkIsMade)
{
    struct Case {
        const char* what;
        const char* cn;
        const char* san;
        int days;
        bool self_signed;
        int show;
        bool with_ca;
        bool cached;
        bool connects;
    };
    const Case cases[] = {
        {"name only in subjectAltName, trusted CA", "wrong.example", "IP:127.0.0.1,DNS:irc.test", 30, false, 0, true, false, true},
        {"common name matches but subjectAltName names another host", "127.0.0.1", "DNS:other.example", 30, false, 0, true, false, false},
        {"expired, trusted CA", "127.0.0.1", "IP:127.0.0.1", -1, false, 0, true, false, false},
        {"issuer unknown: CA file not given", "127.0.0.1", "IP:127.0.0.1", 30, false, 0, false, false, false},
        {"self-signed, invalid ones rejected", "127.0.0.1", "", 30, true, 0, false, false, false},
        {"self-signed, invalid ones accepted", "127.0.0.1", "", 30, true, 2, false, false, true},
        {"self-signed, fingerprint in the cache", "127.0.0.1", "", 30, true, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir{"kest-ssl-case"};
        CertMaker maker{dir.path()};
        ASSERT_TRUE(maker.ok());
        ASSERT_TRUE(maker.make("server", c.cn, c.san, c.days, c.self_signed)) << read_file(dir.path() / "server.log");
        IrcServer s;
        s.enable_ssl(maker.cert("server"), maker.key("server"));
        ASSERT_TRUE(s.start()) << s.log();
        Peer w;
        ASSERT_TRUE(w.login(s.port(), "watcher"));
        KestProgram k;
        k.set("ssl", "show", std::to_string(c.show));
        if (c.with_ca)
            k.set("ssl", "ca", maker.ca().string());
        if (c.cached) {
            k.set("sslcache", "n0", "0000000000000000000000000000000000000000");
            k.set("sslcache", "n1", maker.fingerprint("server"));
        }
        k.log_status();
        // The program says when it is on: the test waits for that line or
        // for the rejection, never for a time.
        k.add_script("ssl.kst", "on *:CONNECT:/privmsg watcher :linked $ssl\n");
        ASSERT_TRUE(k.start({"-s", "127.0.0.1:+" + std::to_string(s.ssl_port()), "-n", "sslkest"}));
        if (c.connects) {
            EXPECT_TRUE(w.wait_for("^:sslkest!\\S+ PRIVMSG watcher :linked \\$true$")) << k.output() << k.status_log();
            EXPECT_EQ(k.status_log().find(kRejected), std::string::npos);
        } else {
            EXPECT_TRUE(wait_status_text(k, kRejected)) << k.status_log();
            w.send_line("WHOIS sslkest");
            EXPECT_TRUE(w.wait_for("^:\\S+ 401 watcher sslkest ")) << "registered over a rejected link";
            EXPECT_FALSE(w.saw("PRIVMSG watcher :linked", 0)) << joined(w.history());
            // Turned down by the settings, not by the user: the attempt is
            // retried as a failed connect is.
            EXPECT_TRUE(wait_status_text(k, "* Tekrar Bağlanılıyor")) << k.status_log();
        }
        k.stop(3000);
        s.stop();
    }
}

// Over an accepted link the program chats both ways; lines written in a
// burst arrive whole and in order.
TEST_F(SslE2e, ChatsOverTheLinkInBothDirections)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    start_server("good");
    KestProgram k;
    k.add_script("ssl.kst",
                 "on *:CONNECT:/privmsg watcher :one $ssl $sslready | /privmsg watcher :two | /privmsg watcher :three\n"
                 "on *:TEXT:ping*:?:/privmsg $nick :pong $2\n");
    ASSERT_TRUE(start_kest(k, 0, true));
    // $ssl and $sslready say the link runs over SSL.
    ASSERT_TRUE(watcher.wait_for("^:sslkest!\\S+ PRIVMSG watcher :one \\$true \\$true$")) << k.output() << k.status_log();
    ASSERT_TRUE(watcher.wait_for("^:sslkest!\\S+ PRIVMSG watcher :two$"));
    ASSERT_TRUE(watcher.wait_for("^:sslkest!\\S+ PRIVMSG watcher :three$"));
    const std::string big(300, 'x');
    for (int i = 0; i < 2; ++i) {
        watcher.send_line("PRIVMSG sslkest :ping " + std::to_string(i) + big);
        EXPECT_TRUE(watcher.wait_for("^:sslkest!\\S+ PRIVMSG watcher :pong " + std::to_string(i) + big + "$"))
            << k.status_log();
    }
    EXPECT_EQ(k.status_log().find(kRejected), std::string::npos);
}

// A server that ends the SSL link (here it shuts down) is a lost link like a
// reset one: the link's error, then the lost-link line, and the program
// goes on.
TEST_F(SslE2e, AServerThatEndsTheLinkIsShownAsALostLinkWithItsError)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    start_server("good");
    KestProgram k;
    k.set("options", "n3", option_line({{4, 0}}));  // no reconnect
    ASSERT_TRUE(start_kest(k, 0, true));
    ASSERT_TRUE(wait_nick_present(watcher, "sslkest")) << k.output() << k.status_log();
    server.stop();
    EXPECT_TRUE(wait_status_text(k, "* Bağlantınız Kesildi")) << k.status_log();
    const std::string log = k.status_log();
    const std::size_t error = log.find("* [10101] Host Bağlantısı Kesildi");
    EXPECT_NE(error, std::string::npos) << log;
    EXPECT_LT(error, log.find("* Bağlantınız Kesildi")) << log;
    EXPECT_TRUE(k.process().running()) << k.output();
}

// A server that writes a great deal and then ends the link: every line it
// wrote is shown, in order, before the lost-link line. The program reads a
// burst like this in turns, and the end of the link waits for the last turn.
TEST_F(SslE2e, EveryLineWrittenBeforeTheServerEndsTheLinkIsShown)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    TlsServerLink tls;
    if (!tls.ok())
        GTEST_SKIP() << "libssl.so.3 cannot be loaded";
    ScriptedServer srv;
    ASSERT_TRUE(srv.ok());
    KestProgram k;
    k.set("options", "n3", option_line({{4, 0}}));  // no reconnect
    k.set("ssl", "show", "0");
    k.set("ssl", "ca", certs.ca().string());
    k.log_status();
    ASSERT_TRUE(k.start({"-s", "127.0.0.1:+" + std::to_string(srv.port()), "-n", "sslkest"}));
    LineSocket raw;
    ASSERT_TRUE(srv.accept_link(raw)) << k.output();
    ASSERT_TRUE(tls.accept(raw.fd_for_test(), certs.cert("good").string(), certs.key("good").string(), kWaitMs)) << k.output() << k.status_log();
    bool nick = false, user = false;
    std::string line;
    while ((!nick || !user) && tls.read_line(line)) {
        nick = nick || line.rfind("NICK ", 0) == 0;
        user = user || line.rfind("USER ", 0) == 0;
    }
    ASSERT_TRUE(nick && user) << k.status_log();
    // Far more than one turn of reads, and less than the most the link
    // holds unread.
    const int kLines = 3000;
    std::string burst = ":fake.e2e.test 001 sslkest :Welcome sslkest\r\n";
    const std::string filler(90, 'x');
    for (int i = 0; i < kLines; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        burst += ":fake.e2e.test 372 sslkest :- satır " + std::string(number) + " " + filler + "\r\n";
    }
    burst += ":fake.e2e.test 372 sslkest :- son satır\r\n";
    ASSERT_GT(burst.size(), 300000u);
    ASSERT_TRUE(tls.write_all(burst));
    tls.shut_down(raw.fd_for_test());
    raw.close();

    ASSERT_TRUE(wait_status_text(k, "* Bağlantınız Kesildi")) << k.status_log();
    const std::string log = k.status_log();
    std::size_t at = 0;
    int shown = 0;
    for (int i = 0; i < kLines; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        const std::size_t found = log.find("satır " + std::string(number) + " ", at);
        if (found == std::string::npos)
            break;
        at = found;
        ++shown;
    }
    EXPECT_EQ(shown, kLines) << "the first line missing or out of order is " << shown;
    const std::size_t last = log.find("son satır", at);
    ASSERT_NE(last, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_LT(last, log.find("* Bağlantınız Kesildi", at));
    EXPECT_TRUE(k.process().running()) << k.output();
}

// Leaving over an SSL link, whether the user disconnects or the program
// ends, the server gets the QUIT line with the quit message before the link
// closes, and the other users see that message.
TEST_F(SslE2e, LeavingSendsTheQuitMessageOverTheLink)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    start_server("good");
    ASSERT_TRUE(watcher.join("#ssl"));
    struct Case {
        const char* name;
        bool by_signal;  // else by /disconnect
    };
    const Case cases[] = {{"/disconnect", false}, {"the program ends", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestProgram k;
        k.set("text", "quit", "görüşürüz ssl");
        k.add_script("ssl.kst", "on *:CONNECT:/join #ssl\non *:TEXT:ayril:?:/disconnect\n");
        ASSERT_TRUE(start_kest(k, 0, true));
        ASSERT_TRUE(watcher.wait_for("^:sslkest!\\S+ JOIN :?#ssl$")) << k.output() << k.status_log();
        if (c.by_signal)
            ASSERT_TRUE(k.process().signal(SIGTERM));
        else
            watcher.send_line("PRIVMSG sslkest :ayril");
        IrcLine quit;
        ASSERT_TRUE(watcher.wait_for("^:sslkest!\\S+ QUIT", kWaitMs, &quit)) << joined(watcher.history());
        EXPECT_NE(quit.raw.find("görüşürüz ssl"), std::string::npos) << quit.raw;
        k.stop(3000);
    }
}

// A client certificate from the settings is presented to the server, which
// shows its fingerprint in the answer to WHOIS.
TEST_F(SslE2e, PresentsTheClientCertificateOfTheSettings)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    ASSERT_TRUE(certs.make("client", "sslkest", "", 30, true));
    start_server("good");
    KestProgram k;
    k.set("ssl", "cert", certs.cert("client").string());
    k.set("ssl", "key", certs.key("client").string());
    k.add_script("ssl.kst", "on *:CONNECT:/whois $me\n");
    ASSERT_TRUE(start_kest(k, 0, true));
    ASSERT_TRUE(wait_nick_present(watcher, "sslkest")) << k.output() << k.status_log();
    std::string fp = certs.fingerprint("client");
    ASSERT_EQ(fp.size(), 40u);
    // The server gives its own (SHA-256) fingerprint; what matters is that
    // it saw a certificate.
    EXPECT_TRUE(wait_status_text(k, "certificate fingerprint")) << k.status_log();
}

// A key that does not belong to the certificate stops the link before any
// handshake, with the key's message.
TEST_F(SslE2e, AMismatchedKeyStopsTheLinkWithItsMessage)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    ASSERT_TRUE(certs.make("client", "sslkest", "", 30, true));
    ASSERT_TRUE(certs.make("other", "other", "", 30, true));
    start_server("good");
    KestProgram k;
    k.set("ssl", "cert", certs.cert("client").string());
    k.set("ssl", "key", certs.key("other").string());
    ASSERT_TRUE(start_kest(k, 0, true));
    EXPECT_TRUE(wait_status_text(k, "* SSL error: Özel Şifre Yükelenemedi")) << k.status_log();
    watcher.send_line("WHOIS sslkest");
    EXPECT_TRUE(watcher.wait_for("^:\\S+ 401 watcher sslkest ", 5000));
}

// A network name on the command line takes a server of that group from the
// server list; a port list of a plain and an SSL port picks either, each
// with its own mark, and the link is made either way.
TEST_F(SslE2e, AServerListGroupIsChosenByNameAndItsPortsKeepTheirSslMark)
{
    ASSERT_TRUE(certs.make("good", "irc.test", "IP:127.0.0.1", 30, false));
    start_server("good");
    const std::string plain = std::to_string(server.port());
    const std::string ssl = std::to_string(server.ssl_port());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        KestProgram k;
        write_file(k.settings() / "servers.ini",
                   "[servers]\n"
                   "n0=Elsewhere SERVER:127.0.0.2:1GROUP:OtherNet\n"
                   "n1=Mixed SERVER:127.0.0.1:" + plain + ",+" + ssl + "GROUP:MixNet\n");
        const std::string nick = "mixkest" + std::to_string(round);
        k.set("ssl", "show", "0");
        k.set("ssl", "ca", certs.ca().string());
        k.log_status();
        ASSERT_TRUE(k.start({"-s", "MixNet", "-n", nick}));
        EXPECT_TRUE(wait_nick_present(watcher, nick)) << k.status_log();
        // The log is written a moment after the line is shown.
        wait_status_text(k, "127.0.0.1 (");
        const std::string log = k.status_log();
        const bool over_ssl = log.find("127.0.0.1 (+" + ssl + ")") != std::string::npos;
        const bool over_plain = log.find("127.0.0.1 (" + plain + ")") != std::string::npos;
        EXPECT_TRUE(over_ssl || over_plain) << log;
        EXPECT_EQ(log.find("127.0.0.1 (" + ssl + ")"), std::string::npos) << "the SSL port without its mark\n" << log;
        k.stop(3000);
    }
}
