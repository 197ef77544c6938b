// Script sockets over SSL (/sockopen -e) against a real TLS server: an
// openssl s_server with a certificate the test makes, and a plain peer
// that cannot speak TLS.
#include "extensions/sockets_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "irc/ssl/ssl_api.h"
#include "irc/ssl/ssl_checks.h"
#include "irc/ssl/ssl_link.h"
#include "irc/printed_lines.h"
#include "support/hook_guard.h"
#include "support/tls_server_link.h"

using events_test::said;
using namespace sockets_test;

namespace {

class SslSockets : public SocketsTest {
protected:
    void SetUp() override
    {
        SocketsTest::SetUp();
        saved_show_ = ssl_settings.show;
    }
    void TearDown() override
    {
        sock_free_all();
        if (server_pid_ > 0) {
            ::kill(server_pid_, SIGTERM);
            ::waitpid(server_pid_, nullptr, 0);
        }
        ssl_settings.show = saved_show_;
        SocketsTest::TearDown();
    }
    // A self-signed certificate for localhost (c.pem, its key k.pem).
    bool make_certificate()
    {
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + dir + "k.pem' -out '" +
                                 dir + "c.pem' -subj /CN=localhost -days 2 >/dev/null 2>&1";
        return std::system(make.c_str()) == 0;
    }
    // The certificate and an s_server answering each line reversed; false
    // when either cannot be made.
    bool start_server(int* port)
    {
        const std::string cert = dir + "c.pem", key = dir + "k.pem";
        if (!make_certificate())
            return false;
        int probe = listen_loopback(port);
        ::close(probe);
        const std::string accept = "127.0.0.1:" + std::to_string(*port);
        server_pid_ = ::fork();
        if (server_pid_ == 0) {
            // Its progress lines stay out of the test's output.
            int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-rev", "-accept", accept.c_str(), "-cert",
                     cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts.
        for (int i = 0; i < 2000; ++i) {
            int fd = connect_loopback(*port);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    pid_t server_pid_ = -1;
    int saved_show_ = 1;
};

// The handshake, then a line each way through the SSL layer: SOCKOPEN
// comes once the handshake is done, .ssl tells it.
TEST_F(SslSockets, LineThroughTlsServer)
{
    ASSERT_EQ(ssl_available(), 1);
    ssl_settings.show = 2;  // the test's own certificate is accepted
    int port = 0;
    ASSERT_TRUE(start_server(&port));
    load_script("s.kst", {
        "on *:SOCKOPEN:tls:say open $sockname $sockerr $sock(tls).ssl | sockwrite -n tls hello",
        "on *:SOCKREAD:tls:{ sockread %l | if ($sockbr) say read %l }",
    });
    ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(port)), 1);
    ASSERT_TRUE(wait_for([] {
        for (const auto& s : said)
            if (s.rfind("read ", 0) == 0)
                return true;
        return false;
    })) << testing::PrintToString(said);
    EXPECT_EQ(said[0], "open tls 0 $true");
    EXPECT_TRUE(said_has("read olleh")) << testing::PrintToString(said);
    ASSERT_NE(sock_find_by_name("tls"), nullptr);
    EXPECT_EQ(sock_find_by_name("tls")->ssl_state, 2);
}

// A peer that answers in plain text fails the handshake: SOCKOPEN with
// kind 3 and the disconnection error, and the socket goes.
TEST_F(SslSockets, HandshakeFailureReportsKindThree)
{
    ASSERT_EQ(ssl_available(), 1);
    ssl_settings.show = 2;
    TcpPeer peer([](int fd) {
        recv_some(fd, 1);
        send_all(fd, "this is not TLS\r\n\r\n\r\n\r\n");
    });
    load_script("s.kst", {"on *:SOCKOPEN:tls:say open $sockerr $sock(tls).wserr"});
    ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return !said.empty(); }));
    EXPECT_EQ(said[0], "open 3 10101");
    EXPECT_TRUE(sock_list().empty());
}

// The certificate, key or CA file of the settings cannot be loaded: the
// socket closes, and the current status window says which file failed, as
// it does for a server link; a file that loads says nothing.
TEST_F(SslSockets, AFileOfTheSettingsThatCannotBeLoadedIsToldInTheStatusWindow)
{
    ASSERT_EQ(ssl_available(), 1);
    ASSERT_TRUE(make_certificate());
    SavedValues<SslSettings> saved{ssl_settings};
    const std::string missing = dir + "yok.pem";
    struct Case {
        const char* what;
        std::string cert, key, ca;
        const char* told;  // null: nothing
    };
    const Case cases[] = {
        {"CA file missing", "", "", missing, "* SSL error: Güvenlik Yetkisi Yüklenemedi"},
        {"certificate missing", missing, "", "", "* SSL Hatası: Sertifika yüklenemiyor"},
        {"key missing", dir + "c.pem", missing, "", "* SSL error: Özel Şifre Yükelenemedi"},
        {"all load", dir + "c.pem", dir + "k.pem", dir + "c.pem", nullptr},
    };
    load_script("s.kst", {"on *:SOCKOPEN:tls:say open $sockerr", "on *:SOCKCLOSE:tls:say close $sockerr"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ssl_settings = SslSettings{2, c.cert, c.key, c.ca};
        said.clear();
        PrintedLines printed;
        TcpPeer peer([](int fd) { recv_some(fd, 1); });
        ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(peer.port())), 1);
        if (c.told) {
            ASSERT_TRUE(wait_for([] { return !said.empty(); })) << "no event";
            EXPECT_EQ(said[0], "close 5");
            const std::vector<std::string> lines = printed.in(status_);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.told)), 1)
                << testing::PrintToString(lines);
        } else {
            // The handshake runs, so the files were taken; the peer ends it.
            ASSERT_TRUE(wait_for([] { return !said.empty(); })) << "no event";
            for (const std::string& line : printed.in(status_))
                EXPECT_EQ(line.find("SSL"), std::string::npos) << line;
        }
        sock_free_all();
        peer.join();
    }
}

// A server that writes a great deal and then ends the link: the script
// reads every line before SOCKCLOSE, though the socket is read in turns.
TEST_F(SslSockets, EveryLineWrittenBeforeTheServerEndsTheLinkIsRead)
{
    ASSERT_EQ(ssl_available(), 1);
    ssl_settings.show = 2;  // the test's own certificate is accepted
    ASSERT_TRUE(make_certificate());
    const int kLines = 3000;
    std::string burst;
    for (int i = 0; i < kLines; ++i)
        burst += "satır " + std::to_string(i) + " " + std::string(90, 'x') + "\r\n";
    burst += "son satır\r\n";
    bool served = false;
    TcpPeer peer([&](int fd) {
        TlsServerLink tls;
        if (tls.ok() && tls.accept(fd, dir + "c.pem", dir + "k.pem", 20000) && tls.write_all(burst)) {
            tls.shut_down(fd);
            served = true;
        }
    });
    load_script("s.kst", {
        "on *:SOCKREAD:tls:{ sockread %l | while ($sockbr) { inc %tls.lines | set %tls.last %l | sockread %l } }",
        "on *:SOCKCLOSE:tls:say closed %tls.lines %tls.last",
    });
    run("unset %tls.lines %tls.last");
    ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(peer.port())), 1);
    ASSERT_TRUE(wait_for([] { return !said.empty(); })) << "no SOCKCLOSE";
    peer.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(said[0], "closed " + std::to_string(kLines + 1) + " son satır");
    run("unset %tls.lines %tls.last");
}

// A server that takes nothing of what the script writes: a script that
// writes again on every SOCKWRITE must not pile its lines up in the SSL
// layer. The bytes wait in the socket's own send queue, bounded as behind a
// full plain socket, and every line arrives once the server reads.
TEST_F(SslSockets, AServerThatReadsNothingHoldsTheWritesBack)
{
    ASSERT_EQ(ssl_available(), 1);
    ssl_settings.show = 2;  // the test's own certificate is accepted
    ASSERT_TRUE(make_certificate());
    const int kLines = 4000;  // about 16 MB, far more than the socket buffers hold
    std::atomic<int> go{0};
    std::atomic<int> lines_read{0};
    std::string last;
    TcpPeer peer([&](int fd) {
        TlsServerLink tls;
        if (!tls.ok() || !tls.accept(fd, dir + "c.pem", dir + "k.pem", 20000))
            return;
        peer_wait(go, 1);
        std::string line;
        while (lines_read.load() < kLines + 1 && tls.read_line(line)) {
            last = line.substr(line.rfind(' ') + 1);
            ++lines_read;
        }
        tls.shut_down(fd);
    });
    run("set %tls.big " + std::string(4000, 'x'));
    run("set %tls.n 0");
    load_script("s.kst", {
        "on *:SOCKOPEN:tls:sockwrite -n tls %tls.big 0",
        "on *:SOCKWRITE:tls:if (%tls.n < " + std::to_string(kLines) + ") { inc %tls.n | sockwrite -n tls %tls.big %tls.n }",
    });
    ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(peer.port())), 1);
    auto held_by_link = [] {
        ScriptSocket* s = sock_find_by_name("tls");
        if (!s)
            return std::size_t{0};
        std::lock_guard<std::mutex> lock(ssl_mutex);
        SslLink* link = ssl_link_of_socket(s->handle);
        return link ? link->outgoing.size() : std::size_t{0};
    };
    // Without a bound every line goes to the layer at once and the script
    // is done quickly; with it the writes stall. Either way the layer holds
    // no more than its limit and one chunk, at every turn.
    std::size_t most = 0;
    wait_for([&] {
        most = std::max(most, held_by_link());
        return var("%tls.n") == std::to_string(kLines);
    }, 3000);
    most = std::max(most, held_by_link());
    EXPECT_LE(most, kSslOutLimit + kSockSendChunk);
    ASSERT_NE(sock_find_by_name("tls"), nullptr);
    EXPECT_LE(sock_find_by_name("tls")->send_queue.size(), kSockQueueMax + kSockSendChunk);
    go = 1;
    // Every line read, then the server's close takes the socket away.
    EXPECT_TRUE(wait_for([&] {
        most = std::max(most, held_by_link());
        return lines_read.load() == kLines + 1 && !sock_find_by_name("tls");
    }, 60000)) << var("%tls.n") << " " << lines_read.load();
    peer.join();
    EXPECT_LE(most, kSslOutLimit + kSockSendChunk);
    EXPECT_EQ(lines_read, kLines + 1);
    EXPECT_EQ(last, std::to_string(kLines));
    run("unset %tls.big %tls.n");
}

// The certificate prompt shows every entry of the server's name: those
// without a line of their own are listed under "Diğer:", and a name that
// has none gives no such line. Control characters of the server's text
// show as '?', so that it cannot forge lines of the prompt.
SslCertRecord g_prompted;
int g_prompt_count = 0;
int remember_and_refuse(const SslCertRecord& record, std::shared_ptr<std::atomic<int>>)
{
    g_prompted = record;
    ++g_prompt_count;
    return 0;
}

TEST_F(SslSockets, ThePromptListsTheNameEntriesWithoutALineOfTheirOwn)
{
    ASSERT_EQ(ssl_available(), 1);
    struct Case {
        const char* subject;
        const char* organisation;
        const char* other;
    };
    const Case cases[] = {
        {"/CN=localhost/O=Deneme/serialNumber=42/title=Müdür/DC=ornek", "Deneme",
         "serialNumber=42, title=Müdür, DC=ornek"},
        {"/CN=localhost/O=Deneme/C=TR/L=Çeşme", "Deneme", ""},
        // A line break in the server's text would forge a line of the prompt.
        {"/CN=localhost/O=Deneme\nHost: guvenli.banka/title=a\tb", "Deneme?Host: guvenli.banka", "title=a?b"},
    };
    struct HookGuard {
        decltype(ssl_prompt_hooks.cert_prompt) saved = ssl_prompt_hooks.cert_prompt;
        ~HookGuard() { ssl_prompt_hooks.cert_prompt = saved; }
    } guard;
    ssl_prompt_hooks.cert_prompt = remember_and_refuse;
    ssl_settings.show = 1;
    load_script("s.kst", {"on *:SOCKOPEN:tls:say open $sockerr"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const std::string make = std::string("openssl req -utf8 -x509 -newkey rsa:2048 -nodes -keyout '") + dir +
                                 "k.pem' -out '" + dir + "c.pem' -subj '" + c.subject + "' -days 2 >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
        said.clear();
        g_prompt_count = 0;
        g_prompted = SslCertRecord{};
        TcpPeer peer([this](int fd) {
            TlsServerLink tls;
            if (tls.ok())
                tls.accept(fd, dir + "c.pem", dir + "k.pem", 20000);
        });
        ASSERT_EQ(run("sockopen -e tls 127.0.0.1 " + std::to_string(peer.port())), 1);
        ASSERT_TRUE(wait_for([] { return !said.empty(); })) << "no SOCKOPEN";
        peer.join();
        EXPECT_EQ(said[0], "open 3");
        ASSERT_EQ(g_prompt_count, 1);
        EXPECT_EQ(g_prompted.subject[2], "localhost");
        EXPECT_EQ(g_prompted.subject[0], c.organisation);
        EXPECT_EQ(g_prompted.subject[7], c.other);
        EXPECT_EQ(g_prompted.issuer[7], c.other);  // self-signed: the same name
        const std::string details = ssl_cert_details_text(g_prompted);
        EXPECT_EQ(details.find("\nHost: guvenli.banka"), std::string::npos) << details;
        if (*c.other) {
            EXPECT_NE(details.find(std::string("Diğer:\n") + c.other + "\n"), std::string::npos) << details;
        } else {
            EXPECT_EQ(details.find("Diğer:"), std::string::npos) << details;
        }
    }
}

}  // namespace
