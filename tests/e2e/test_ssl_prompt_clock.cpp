// The certificate prompt of an SSL link that nobody answers, with the
// program's one-second tick in the test's hand: the link layer and the
// prompt run in this process against the private IRC server's SSL listener
// (a self-signed certificate, so the program asks), and each call of the
// tick is one second of the program's clock. The prompt closes as cancelled
// on its sixtieth second, the connect time-out does not end the attempt
// while the user is being asked, and a cancelled prompt ends the attempt
// without a retry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/numbered_texts.h"
#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/ssl_prompts.h"
#include "app/window_wiring.h"
#include "program/subsystems.h"
#include "app/tick.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/text_limits.h"
#include "core/options.h"
#include "e2e/harness.h"
#include "e2e/net_support.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/send_queue.h"
#include "irc/ssl/ssl_api.h"
#include "irc/ssl/ssl_checks.h"
#include "irc/ssl/ssl_link.h"
#include "irc/printed_lines.h"
#include "platform/app_messages.h"
#include "platform/platform_test_env.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

using namespace e2e;

namespace {

QDialog* visible_prompt()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->objectName() == kSslPromptName && d->isVisible())
            return d;
    }
    return nullptr;
}

// Connect-failure warnings asked of the frame.
std::atomic<int> g_failure_warnings{0};
intptr_t count_failure_warning(uintptr_t, intptr_t)
{
    ++g_failure_warnings;
    return 0;
}

// The pass-phrase prompt of the test: the first time it is asked, the
// attempt it was asked for goes and the next one is made (as when the
// connect time-out ends it and the retry comes) before the user answers.
int g_passphrase_asks = 0;
std::function<void()> g_while_asked;
int answer_passphrase(std::string& out)
{
    if (++g_passphrase_asks == 1 && g_while_asked)
        g_while_asked();
    out = "gizli";
    return 1;
}

// A close that lands while the certificate prompt is being opened: the
// link's worker has handed the prompt over, and the link is closed before
// the prompt shows. What the prompt then saw and answered.
std::function<void()> g_while_opening;
int g_cancelled_when_shown = -1;
int g_prompt_answer = -1;
int close_then_prompt(const SslCertRecord& record, std::shared_ptr<std::atomic<int>> cancelled)
{
    if (g_while_opening)
        g_while_opening();
    g_cancelled_when_shown = cancelled ? cancelled->load() : -1;
    g_prompt_answer = ssl_cert_prompt(record, cancelled);
    return g_prompt_answer;
}

// What the test saw tick by tick while the prompt was open.
struct PromptWatch {
    int ticks = 0;                 // ticks given while a prompt was open
    bool open_on_last_but_one = false;
    bool closed_on_last = false;
    bool attempt_ended_early = false; // the link gave up or armed a retry while asking
};

struct SslPromptClock : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program " << kServerBinary << " is not installed";
        platform_test_app();
        app_wire_windows();
        tick_install();
        frame_proc_install();
        irc_link_install();
        app_wire_irc_link();
        // The SSL parts as the program wires them.
        ssl_prompt_hooks.cert_prompt = ssl_cert_prompt;
        if (!ssl_available())
            GTEST_SKIP() << "the SSL library is not available";
        ASSERT_TRUE(certs.ok()) << read_file(dir.path() / "ca.log");
        ASSERT_TRUE(certs.make("self", "127.0.0.1", "", 30, true)) << read_file(dir.path() / "self.log");
        server.enable_ssl(certs.cert("self"), certs.key("self"));
        ASSERT_TRUE(server.start()) << server.log();
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        conn->stored_identity[0] = "Kest User";
        conn->stored_identity[1] = "me@example.org";
        conn->stored_identity[2] = "sslclock";
        conn->stored_identity[5] = "127.0.0.1";
        conn->stored_identity[9] = "6667";
    }
    void TearDown() override
    {
        if (conn_is_live(conn)) {
            conn->quitting = 1;
            conn_kill_connect_timer(conn);
            conn->waiting_retry = 0;
            conn_close(std::string(), conn);
            conn_free(conn);
        }
        opt_set(OPT_CONNECT_TIMEOUT, timeout_was);
        opt_set(OPT_RETRY_ON_FAIL, retry_was);
        server.stop();
    }

    HookGuard hooks_;  // every seam back as it was when the test ends
    SavedValues<SslSettings> ssl_saved_{ssl_settings};
    const int timeout_was = opt(OPT_CONNECT_TIMEOUT);
    const int retry_was = opt(OPT_RETRY_ON_FAIL);
    e2e::TempDir dir{"kest-ssl-clock"};
    // The settings files the link writes (the servers it reached) go to the
    // test's own folder, not to the folder the tests run in.
    SettingsLocation settings_at{dir.path().string() + "/"};
    CertMaker certs{dir.path()};
    IrcServer server;
    Connection* conn = nullptr;
};

} // namespace

TEST_F(SslPromptClock, AnUnansweredPromptClosesOnItsSixtiethSecondAndTheAttemptEndsWithoutRetry)
{
    ssl_settings.show = 1;                 // ask about invalid certificates
    ssl_settings.ca.clear();
    opt_set(OPT_RETRY_ON_FAIL, 1);
    opt_set(OPT_CONNECT_TIMEOUT, 10);      // far below the prompt's minute
    irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
    ASSERT_EQ(conn_begin_connect(conn), 1);

    // The prompt waits in a loop of its own; the ticks come from this timer,
    // one per run, while a prompt is open.
    PromptWatch seen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QDialog* prompt = visible_prompt();
        if (!prompt || seen.ticks >= kSslPromptSeconds)
            return;
        frame_tick();
        ++seen.ticks;
        if (!conn_is_live(conn) || !conn->connecting || conn->waiting_retry || conn->connect_timer_id)
            seen.attempt_ended_early = true;
        if (seen.ticks == kSslPromptSeconds - 1)
            seen.open_on_last_but_one = prompt->isVisible();
        if (seen.ticks == kSslPromptSeconds)
            seen.closed_on_last = !prompt->isVisible();
    });
    driver.start(2);
    ASSERT_TRUE(pump_until([&] { return seen.ticks >= kSslPromptSeconds && conn->socket == -1; }, 4 * kWaitMs))
        << "ticks " << seen.ticks << ", connecting " << conn->connecting;
    driver.stop();

    EXPECT_FALSE(seen.attempt_ended_early) << "the connect time-out ended the attempt while the prompt was open";
    EXPECT_TRUE(seen.open_on_last_but_one);
    EXPECT_TRUE(seen.closed_on_last);
    // Cancelled: the SSL state says failed, and no retry is armed.
    EXPECT_EQ(link_state(conn).ssl_state, 3);
    EXPECT_EQ(conn->connecting, 0);
    EXPECT_EQ(conn->connected, 0);
    EXPECT_EQ(conn->waiting_retry, 0);
    EXPECT_EQ(conn->connect_timer_id, 0);
    // Further seconds start nothing again.
    for (int i = 0; i < 15; ++i) {
        frame_tick();
        pump_for(5);
    }
    EXPECT_EQ(conn->connecting, 0);
    EXPECT_EQ(conn->waiting_retry, 0);
    EXPECT_EQ(conn->socket, -1);
    EXPECT_EQ(visible_prompt(), nullptr);
    // Nothing was remembered as accepted.
    EXPECT_EQ(ssl_cache_has(certs.fingerprint("self")), 0);
}

// The user accepts the certificate with the box ticked: the link is made,
// the certificate is remembered, and the next link to the server is made
// without asking again.
TEST_F(SslPromptClock, AcceptingWithTheBoxTickedRemembersTheCertificate)
{
    TempSettingsDir settings{"kest-ssl-accept"};  // the cache is written here
    ssl_settings.show = 1;
    ssl_settings.ca.clear();
    opt_set(OPT_RETRY_ON_FAIL, 0);
    const std::string fingerprint = certs.fingerprint("self");
    ASSERT_EQ(ssl_cache_has(fingerprint), 0);
    int prompts = 0;
    bool ticked = false;
    // The prompt waits in a loop of its own: the user's clicks come from
    // this timer.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QDialog* prompt = visible_prompt();
        if (!prompt)
            return;
        ++prompts;
        auto* remember = prompt->findChild<QCheckBox*>();
        auto* buttons = prompt->findChild<QDialogButtonBox*>();
        if (!remember || !buttons)
            return;
        QTest::mouseClick(remember, Qt::LeftButton);
        ticked = remember->isChecked();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    user.start(5);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        conn->stored_identity[2] = round == 0 ? "sslaccept" : "sslagain";
        irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
        ASSERT_EQ(conn_begin_connect(conn), 1);
        ASSERT_TRUE(pump_until([&] { return conn->registered == 1; }, 2 * kWaitMs))
            << "prompts " << prompts << ", connecting " << conn->connecting << ", socket " << conn->socket
            << ", ssl " << conn->ssl << ", connected " << conn->connected << "\n" << server.log();
        EXPECT_EQ(prompts, 1);  // asked the first time only
        EXPECT_TRUE(ticked);
        EXPECT_EQ(ssl_cache_has(fingerprint), 1);
        conn_disconnect(std::string(), 1, conn);
        ASSERT_TRUE(pump_until([&] { return conn->socket == -1; }, kWaitMs));
    }
    user.stop();
}

// "Accept always" stores the certificate in the settings file from the main
// thread, where every other write of that file is made: written from the
// link's worker, the save of the certificate and a save of any other setting
// made at the same time would each write the whole file, and one of them
// would be lost. A setting changed while the prompt is open stays, and the
// certificate is remembered.
TEST_F(SslPromptClock, AcceptAlwaysWritesTheSettingsFileFromTheMainThreadOnly)
{
    TempSettingsDir settings{"kest-ssl-thread"};
    ssl_settings.show = 1;
    ssl_settings.ca.clear();
    opt_set(OPT_RETRY_ON_FAIL, 0);
    const std::string fingerprint = certs.fingerprint("self");
    ASSERT_EQ(ssl_cache_has(fingerprint), 0);
    const std::thread::id main_thread = std::this_thread::get_id();
    const std::string target = main_ini_path;
    // The thread of every replacement of the settings file.
    std::mutex seen_lock;
    std::vector<std::thread::id> writers;
    SavedValues<decltype(file_replace_hook)> hook_saved{file_replace_hook};
    file_replace_hook = [&](const std::string&, const std::string& path) {
        if (path == target) {
            std::lock_guard<std::mutex> hold(seen_lock);
            writers.push_back(std::this_thread::get_id());
        }
        return 1;
    };
    int prompts = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QDialog* prompt = visible_prompt();
        if (!prompt)
            return;
        ++prompts;
        // Another setting is saved while the user is being asked.
        ini_write("text", "quit", "sertifika sorulurken", main_ini_path);
        QTest::mouseClick(prompt->findChild<QCheckBox*>(), Qt::LeftButton);
        QTest::mouseClick(prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    user.start(5);
    conn->stored_identity[2] = "sslthread";
    irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
    ASSERT_EQ(conn_begin_connect(conn), 1);
    ASSERT_TRUE(pump_until([&] { return conn->registered == 1; }, 2 * kWaitMs))
        << "prompts " << prompts << ", connecting " << conn->connecting << "\n" << server.log();
    user.stop();
    EXPECT_EQ(prompts, 1);
    {
        std::lock_guard<std::mutex> hold(seen_lock);
        ASSERT_GE(writers.size(), 2u);  // the setting and the certificate
        for (std::size_t i = 0; i < writers.size(); ++i)
            EXPECT_EQ(writers[i], main_thread) << "write " << i << " of the settings file came from another thread";
    }
    EXPECT_EQ(ssl_cache_has(fingerprint), 1);
    std::string first, quit;
    ini_read("sslcache", "n0", "", first, kShortTextSize, main_ini_path);
    ini_read("text", "quit", "", quit, kShortTextSize, main_ini_path);
    EXPECT_EQ(first, fingerprint);
    EXPECT_EQ(quit, "sertifika sorulurken");
    conn_disconnect(std::string(), 1, conn);
    ASSERT_TRUE(pump_until([&] { return conn->socket == -1; }, kWaitMs));
}

// The link is closed while its certificate prompt is being opened, again
// and again: the prompt opens as called off and closes at once, nothing is
// remembered, and the program goes on (the next attempt asks again).
TEST_F(SslPromptClock, ALinkClosedWhileItsPromptOpensCallsThePromptOff)
{
    TempSettingsDir settings{"kest-ssl-closing"};
    ssl_settings.show = 1;
    ssl_settings.ca.clear();
    opt_set(OPT_RETRY_ON_FAIL, 1);  // a close by the user is not retried all the same
    ssl_prompt_hooks.cert_prompt = close_then_prompt;
    g_while_opening = [this] { conn_close(std::string(), conn); };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        g_cancelled_when_shown = -1;
        g_prompt_answer = -1;
        conn->stored_identity[2] = "sslclosing";
        irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
        ASSERT_EQ(conn_begin_connect(conn), 1);
        ASSERT_TRUE(pump_until([&] { return g_prompt_answer != -1 && conn->socket == -1; }, 2 * kWaitMs))
            << "answer " << g_prompt_answer << ", socket " << conn->socket;
        EXPECT_EQ(g_cancelled_when_shown, 1);
        EXPECT_EQ(g_prompt_answer, 0);
        EXPECT_EQ(visible_prompt(), nullptr);
        EXPECT_EQ(conn->connecting, 0);
        EXPECT_EQ(conn->connected, 0);
        EXPECT_EQ(conn->waiting_retry, 0);
    }
    g_while_opening = nullptr;
    EXPECT_EQ(ssl_cache_has(certs.fingerprint("self")), 0);
}

// Disconnecting an SSL link sends its QUIT line, with the quit message,
// before the link closes: every time, however soon the close follows.
TEST_F(SslPromptClock, DisconnectingSendsTheQuitLineBeforeTheLinkCloses)
{
    TempSettingsDir settings{"kest-ssl-quit"};
    SavedValues<std::string> quit_saved{main_settings.quit_message};
    main_settings.quit_message = "son satir";
    ssl_settings.show = 2;  // the self-signed certificate is taken without asking
    opt_set(OPT_RETRY_ON_FAIL, 0);
    Peer watcher;
    ASSERT_TRUE(watcher.login(server.port(), "watcher"));
    ASSERT_TRUE(watcher.join("#quit"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string nick = "sslquit" + std::to_string(round);
        conn->stored_identity[2] = nick;
        irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
        ASSERT_EQ(conn_begin_connect(conn), 1);
        ASSERT_TRUE(pump_until([&] { return conn->registered == 1; }, 2 * kWaitMs));
        irc_send_line("JOIN #quit\n", 0, conn);
        ASSERT_TRUE(watcher.wait_for("^:" + nick + "!\\S+ JOIN :?#quit$")) << joined(watcher.history());
        conn_disconnect(std::string(), 1, conn);
        IrcLine quit;
        ASSERT_TRUE(watcher.wait_for("^:" + nick + "!\\S+ QUIT", kWaitMs, &quit)) << joined(watcher.history());
        EXPECT_NE(quit.raw.find("son satir"), std::string::npos) << quit.raw;
    }
}

// What the prompt says about the server's certificate chain, and how a
// cancelled prompt ends the attempt: a chain that does not verify, whether
// the server is its own issuer or sends a chain up to an issuer the program
// does not know, never shows as certified; the same chain with its issuer
// in the CA file is taken without asking. Turning the certificate down
// calls the attempt off: no retry, and no warning that the server could
// not be reached.
TEST_F(SslPromptClock, ThePromptTellsAChainThatDoesNotVerifyAndACancelCallsTheAttemptOff)
{
    TempSettingsDir settings{"kest-ssl-chain"};
    ASSERT_TRUE(certs.make("leaf", "127.0.0.1", "IP:127.0.0.1", 30, false)) << read_file(dir.path() / "leaf.log");
    // The server sends its certificate followed by its issuer's.
    const fs::path chain = dir.path() / "chain.pem";
    write_file(chain, read_file(certs.cert("leaf")) + read_file(certs.ca()));
    IrcServer chain_server;
    chain_server.enable_ssl(chain, certs.key("leaf"));
    ASSERT_TRUE(chain_server.start()) << chain_server.log();
    WindowRecord* status = buffer_window_open(conn, "Status", kWinStatus);
    ASSERT_EQ(frame_set_handler(WM_APP_DIALOG_REQUEST, count_failure_warning), 1);
    struct Case {
        const char* what;
        int port;
        bool with_ca;
        bool asks;
    };
    const Case cases[] = {
        {"self-signed", server.ssl_port(), false, true},
        {"chain up to an unknown issuer", chain_server.ssl_port(), false, true},
        {"chain up to the issuer of the CA file", chain_server.ssl_port(), true, false},
    };
    const std::string certified = text_load_string(5171);
    const std::string called_off = text_load_string(1506);
    ssl_settings.show = 1;
    opt_set(OPT_RETRY_ON_FAIL, 1);  // a failed connect would be tried again
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ssl_settings.ca = c.with_ca ? certs.ca().string() : std::string();
        PrintedLines printed;
        g_failure_warnings = 0;
        int prompts = 0;
        std::string trust_line;
        // The user reads the prompt's first state line and turns it down.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QDialog* prompt = visible_prompt();
            if (!prompt)
                return;
            ++prompts;
            const QList<QLabel*> labels = prompt->findChildren<QLabel*>();
            if (!labels.isEmpty())
                trust_line = labels.front()->text().toStdString();
            QTest::mouseClick(prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        user.start(5);
        conn->stored_identity[2] = "sslchain";
        irc_request_host = "127.0.0.1:+" + std::to_string(c.port);
        ASSERT_EQ(conn_begin_connect(conn), 1);
        if (!c.asks) {
            ASSERT_TRUE(pump_until([&] { return conn->registered == 1; }, 2 * kWaitMs)) << chain_server.log();
            EXPECT_EQ(prompts, 0);
            conn_disconnect(std::string(), 1, conn);
            ASSERT_TRUE(pump_until([&] { return conn->socket == -1; }, kWaitMs));
            user.stop();
            continue;
        }
        ASSERT_TRUE(pump_until([&] { return prompts > 0 && conn->socket == -1; }, 2 * kWaitMs))
            << "prompts " << prompts << ", connecting " << conn->connecting;
        pump_for(50);  // a warning, were one posted, arrives
        user.stop();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(trust_line.find(certified), std::string::npos) << trust_line;
        EXPECT_NE(trust_line.find("color:red"), std::string::npos) << trust_line;
        const std::vector<std::string> lines = printed.in(status);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), called_off), 1) << testing::PrintToString(lines);
        for (const std::string& line : lines)
            EXPECT_EQ(line.rfind("* Servere Bağlanılamıyor", 0), std::string::npos) << line;
        EXPECT_EQ(g_failure_warnings.load(), 0);
        EXPECT_EQ(link_state(conn).ssl_state, 3);
        EXPECT_EQ(conn->connecting, 0);
        EXPECT_EQ(conn->waiting_retry, 0);
        EXPECT_EQ(conn->connect_timer_id, 0);
    }
    frame_set_handler(WM_APP_DIALOG_REQUEST, nullptr);
    chain_server.stop();
    buffer_window_free(status);
}

// The key's pass phrase is asked while the attempt waits; the attempt goes
// before the user answers, and the next one is made and registered (it
// asks again, and is answered). The late answer to the first question then
// leaves the next link alone: it stays registered and on line.
TEST_F(SslPromptClock, ALateAnswerForAnAttemptThatWentLeavesTheNextLinkAlone)
{
    const fs::path encrypted = dir.path() / "client-enc.key";
    ASSERT_TRUE(certs.make("client", "kest-istemci", "", 30, true)) << read_file(dir.path() / "client.log");
    ASSERT_TRUE(run_tool({"/usr/bin/openssl", "pkey", "-in", certs.key("client").string(), "-out", encrypted.string(),
                          "-aes256", "-passout", "pass:gizli"},
                         dir.path() / "enc.log"))
        << read_file(dir.path() / "enc.log");
    SavedValues<std::string> passphrase_saved{ssl_passphrase};
    ssl_passphrase.clear();
    ssl_settings.show = 2;  // the server's own certificate is taken without asking
    ssl_settings.ca.clear();
    ssl_settings.cert = certs.cert("client").string();
    ssl_settings.key = encrypted.string();
    ssl_prompt_hooks.passphrase_prompt = answer_passphrase;
    opt_set(OPT_RETRY_ON_FAIL, 0);
    // A link that is lost stays lost.
    const int reconnect_was = opt(OPT_RECONNECT_ON_DISCONNECT);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, 0);
    Peer watcher;
    ASSERT_TRUE(watcher.login(server.port(), "watcher"));
    g_passphrase_asks = 0;
    bool next_registered = false;
    g_while_asked = [&] {
        conn_close(std::string(), conn);
        conn->stored_identity[2] = "sslnext";
        irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
        if (conn_begin_connect(conn) == 1)
            next_registered = pump_until([&] { return conn->registered == 1; }, 2 * kWaitMs);
    };
    conn->stored_identity[2] = "sslfirst";
    irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
    ASSERT_EQ(conn_begin_connect(conn), 1);
    ASSERT_TRUE(pump_until([&] { return g_passphrase_asks >= 2 && conn->registered == 1; }, 2 * kWaitMs))
        << "asked " << g_passphrase_asks << ", connecting " << conn->connecting;
    g_while_asked = nullptr;
    EXPECT_TRUE(next_registered);
    EXPECT_EQ(g_passphrase_asks, 2);
    // The next link goes on: the server still has the nick, and a line
    // written on the link reaches the watcher.
    EXPECT_TRUE(wait_nick_present(watcher, "sslnext"));
    irc_send_line("PRIVMSG watcher :hala burada\n", 0, conn);
    EXPECT_TRUE(watcher.wait_for("^:sslnext!\\S+ PRIVMSG watcher :hala burada$")) << joined(watcher.history());
    irc_send_line("PRIVMSG watcher :hala burada 2\n", 0, conn);
    EXPECT_TRUE(watcher.wait_for("^:sslnext!\\S+ PRIVMSG watcher :hala burada 2$")) << joined(watcher.history());
    EXPECT_EQ(conn->registered, 1);
    EXPECT_EQ(conn->connected, 1);
    EXPECT_EQ(link_state(conn).ssl_state, 2);
    opt_set(OPT_RECONNECT_ON_DISCONNECT, reconnect_was);
}

// A pass phrase typed into the prompt reaches OpenSSL whole, as long as the
// prompt takes it (256 letters): one of Turkish letters, two bytes each,
// unlocks its key and the link is made, as with a short one; it is asked
// for once.
TEST_F(SslPromptClock, APassPhraseOfTurkishLettersUnlocksItsKey)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const struct {
        const char* what;
        std::string phrase;
    } cases[] = {
        {"short", "gizli"},
        {"150 Turkish letters", repeat("ş", 150)},
        {"256 Turkish letters, the most the prompt takes", repeat("ı", 256)},
    };
    ASSERT_TRUE(certs.make("client", "kest-istemci", "", 30, true)) << read_file(dir.path() / "client.log");
    SavedValues<std::string> passphrase_saved{ssl_passphrase};
    ssl_settings.show = 2;  // the server's own certificate is taken without asking
    ssl_settings.ca.clear();
    ssl_settings.cert = certs.cert("client").string();
    ssl_prompt_hooks.passphrase_prompt = ssl_passphrase_prompt;
    opt_set(OPT_RETRY_ON_FAIL, 0);
    int asked = 0;
    int looks = 0;
    std::string typed;
    // The user types the phrase into the prompt and presses OK.
    std::function<void()> answer = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || d->objectName() != kSslPassphraseName || !d->isVisible())
                continue;
            ++asked;
            d->findChild<QLineEdit*>()->setText(QString::fromStdString(typed));
            d->accept();
            return;
        }
        if (++looks < 250)
            QTimer::singleShot(20, answer);
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A nick of its own: the server may not have let the last one go yet.
        conn->stored_identity[2] = "sslphrase" + std::to_string(++n);
        const fs::path encrypted = dir.path() / "client-enc.key";
        ASSERT_TRUE(run_tool({"/usr/bin/openssl", "pkey", "-in", certs.key("client").string(), "-out",
                              encrypted.string(), "-aes256", "-passout", "pass:" + c.phrase},
                             dir.path() / "enc.log"))
            << read_file(dir.path() / "enc.log");
        ssl_settings.key = encrypted.string();
        ssl_passphrase.clear();
        asked = 0;
        looks = 0;
        typed = c.phrase;
        QTimer::singleShot(20, answer);
        irc_request_host = "127.0.0.1:+" + std::to_string(server.ssl_port());
        ASSERT_EQ(conn_begin_connect(conn), 1);
        // Made, or given up once the key would not load.
        EXPECT_TRUE(
            pump_until([&] { return conn->registered == 1 || (asked > 0 && conn->socket == -1); }, 2 * kWaitMs));
        EXPECT_EQ(conn->registered, 1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ssl_passphrase, c.phrase);
        conn_disconnect(std::string(), 1, conn);
        ASSERT_TRUE(pump_until([&] { return conn->socket == -1; }, kWaitMs));
    }
}
