// A send run as the user starts it (/dcc send typed in the status window) to
// a real receiver on loopback that acknowledges what it reads: the time the
// offer waited is not the transfer's, the result line gives the average
// speed in the byte units the window uses, and a transfer asked to close its
// window at its end does so. A get from a real sender closes the same way.
#include "dcc/dcc_status_fixture.h"
#include "dcc/server_caller.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "core/numbered_texts.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_window.h"
#include "dcc/download_folders.h"
#include "display/edit_control.h"
#include "display/second_tick.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"

namespace {

long long send_run_now = 1000000;
long long send_run_clock() { return send_run_now; }

// The receiving end of a send: connects to the offer, reads what comes and
// acknowledges the running total as a 4-byte big-endian word.
class AckingReceiver : public LoopbackPeer {
public:
    // Reads whatever is waiting (without blocking) and acknowledges it.
    void take()
    {
        pollfd p{fd(), POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buf[65536];
            const ssize_t n = ::recv(fd(), buf, sizeof buf, 0);
            if (n <= 0)
                return;
            total_ += static_cast<std::uint32_t>(n);
            const std::uint32_t word = htonl(total_);
            (void)::send(fd(), &word, sizeof word, MSG_NOSIGNAL);
        }
    }
    std::uint32_t total() const { return total_; }

private:
    std::uint32_t total_ = 0;
};

class DccSendRun : public DccStatusTest {
protected:
    void SetUp() override
    {
        DccStatusTest::SetUp();
        tick_clock = send_run_clock;
    }




    DccTransfer* the_send()
    {
        DccTransfer* found = nullptr;
        dcc_each_transfer([&](DccTransfer* t) { found = t->kind == kDccSend ? t : found; });
        return found;
    }

    std::string label(DccTransfer* t, int id)
    {
        auto* l = t->window->hwnd->findChild<QLabel*>(QString::number(id));
        return l ? l->text().toStdString() : "(none)";
    }

    std::string result_line(const std::string& nick_text = "dave kullanıcısına")
    {
        for (const std::string& line : shown)
            if (line.find(nick_text) != std::string::npos)
                return line;
        return std::string();
    }
};

}  // namespace

// However long the offer waited for its receiver, the send's own time starts
// when the receiver connects: a send over within its first second shows its
// bytes without a time, and its result line gives one second and the whole
// file per second, scaled as the window scales sizes.
TEST_F(DccSendRun, TheWaitForTheReceiverIsNotTheSendsTimeAndTheSpeedIsScaled)
{
    const struct {
        const char* what;
        int waited;  // seconds the offer waited
        int bytes;
        const char* moved;   // the window's transferred line
        const char* detail;  // the end of the result line
    } cases[] = {
        {"accepted at once", 0, 300000, "292.97KB", " (1sec 292.97KB/Sec)"},
        {"accepted after five seconds", 5, 300000, "292.97KB", " (1sec 292.97KB/Sec)"},
        {"a small file after a long wait", 40, 700, "700B", " (1sec 700B/Sec)"},
        {"three megabytes", 2, 3 << 20, "3MB", " (1sec 3MB/Sec)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        wire.clear();
        const std::string file = settings.path() + "kayıt.bin";
        spit(file, std::string(static_cast<std::size_t>(c.bytes), 'k'));
        type("/dcc send dave " + file);
        const int port = offered_port("SEND");
        ASSERT_GT(port, 0) << "no offer went out";
        ASSERT_TRUE(the_send());
        for (int i = 0; i < c.waited; ++i) {
            ++send_run_now;
            dccsend_tick();
        }
        EXPECT_EQ(the_send()->state, kDccWaiting);
        AckingReceiver peer;
        ASSERT_TRUE(peer.connect_to(port));
        ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->ended; }, [&] { peer.take(); }));
        DccTransfer* t = the_send();
        EXPECT_TRUE(t->done);
        EXPECT_EQ(peer.total(), static_cast<std::uint32_t>(c.bytes));
        EXPECT_EQ(t->seconds, 0);
        EXPECT_EQ(label(t, kDccwinTransferred), c.moved);
        const std::string line = result_line();
        ASSERT_FALSE(line.empty()) << "no result line";
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), std::string(c.detail).size())), c.detail)
            << line;
    }
}

// A receiver that floods the send with words it does not mean (old counts,
// written faster than they can be read) never holds the program: one read
// event reads a bounded share and leaves the rest for the next turn of the
// event loop, and the send goes on.
TEST_F(DccSendRun, AFloodOfWordsIsReadInSharesThatLeaveTheEventLoopRunning)
{
    fresh_conn();
    const std::string file = settings.path() + "sel.bin";
    spit(file, std::string(4 << 20, 'k'));
    type("/dcc send dave " + file);
    const int port = offered_port("SEND");
    ASSERT_GT(port, 0) << "no offer went out";
    LoopbackPeer peer;
    ASSERT_TRUE(peer.connect_to(port));
    ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->state == kDccSending; }));
    DccTransfer* t = the_send();
    // Words of 0, as many as the link holds (nothing reads them meanwhile).
    const std::string zeros(65536, '\0');
    std::size_t written = 0;
    for (int i = 0; i < 32; ++i) {
        const ssize_t n = ::send(peer.fd(), zeros.data(), zeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ASSERT_GE(written, 400000u);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        dccsend_on_data(static_cast<uintptr_t>(t->socket), FD_READ);
        // Words are still waiting: the event came back without reading all.
        char one = 0;
        EXPECT_EQ(sock_recv(t->socket, &one, 1), 1);
        EXPECT_EQ(t->state, kDccSending);
        EXPECT_FALSE(t->ended);
    }
    // The next turns read the rest; old counts never end the send.
    test_drain_events();
    EXPECT_EQ(t->state, kDccSending);
    EXPECT_EQ(t->acked, 0);
}

// A send or get asked to close its window at its end (/dcc send -c, or the
// options for sends and gets) closes it once the end is shown, whether the
// transfer came through or failed; without the request the window stays,
// and the Cancel button ends a transfer with its window kept.
TEST_F(DccSendRun, AWindowAskedToCloseAtTheEndClosesWhateverTheResult)
{
    enum How { kAllTaken, kPeerLeaves, kCancelled };
    const struct {
        const char* what;
        const char* switches;
        int close_option;
        How how;
        bool stays;
    } cases[] = {
        {"-c, all taken", "-c ", 0, kAllTaken, false},
        {"-c, the receiver leaves early", "-c ", 0, kPeerLeaves, false},
        {"the option, all taken", "", 1, kAllTaken, false},
        {"the option, cancelled by the button", "", 1, kCancelled, true},
        {"neither, all taken", "", 0, kAllTaken, true},
        {"neither, the receiver leaves early", "", 0, kPeerLeaves, true},
    };
    const std::string file = settings.path() + "kapanış.bin";
    spit(file, std::string(4 << 20, 'k'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        wire.clear();
        opt_set(OPT_DCC_CLOSE_SEND_ON_END, c.close_option);
        type(std::string("/dcc send ") + c.switches + "dave " + file);
        const int port = offered_port("SEND");
        ASSERT_GT(port, 0) << "no offer went out";
        ASSERT_TRUE(window_named("Send dave kapanış.bin"));
        AckingReceiver peer;
        ASSERT_TRUE(peer.connect_to(port));
        ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->state == kDccSending; }));
        if (c.how == kPeerLeaves) {
            peer.hang_up();
        } else if (c.how == kCancelled) {
            auto* cancel = the_send()->window->hwnd->findChild<QPushButton*>(QString::number(kDccwinCancel));
            ASSERT_TRUE(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        ASSERT_TRUE(wait_until([&] { return !the_send() || the_send()->ended; }, [&] {
            if (c.how == kAllTaken)
                peer.take();
        }));
        test_drain_events();
        EXPECT_FALSE(result_line().empty()) << "the result is shown either way";
        EXPECT_EQ(window_named("Send dave kapanış.bin"), c.stays);
    }
}

TEST_F(DccSendRun, AGetAskedToCloseAtTheEndClosesItsWindow)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 1);  // accepted without a question
    dcc_ext_rules_load();
    for (int close_option : {1, 0}) {
        SCOPED_TRACE(close_option);
        fresh_conn();
        shown.clear();
        opt_set(OPT_DCC_CLOSE_GET_ON_END, close_option);
        const std::string name = "alınan" + std::to_string(close_option) + ".bin";
        int port = 0;
        const int lfd = loopback_listener(&port);
        ASSERT_GE(lfd, 0);
        const std::string data(100000, 'g');
        irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC SEND " + name + " 2130706433 " +
                              std::to_string(port) + " " + std::to_string(data.size()) + "\x01",
                          conn);
        int fd = -1;
        std::size_t sent = 0;
        const bool ended = wait_until(
            [&] { return !result_line("amy kullanıcısından").empty(); },
            [&] {
                if (fd < 0) {
                    pollfd p{lfd, POLLIN, 0};
                    if (::poll(&p, 1, 0) > 0)
                        fd = ::accept(lfd, nullptr, nullptr);
                }
                if (fd >= 0 && sent < data.size()) {
                    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0)
                        sent += static_cast<std::size_t>(n);
                }
            });
        test_drain_events();
        if (fd >= 0)
            ::close(fd);
        ::close(lfd);
        ASSERT_TRUE(ended) << "the get did not end";
        EXPECT_NE(result_line("amy kullanıcısından").find("alındı"), std::string::npos);
        EXPECT_EQ(window_named("Get amy " + name), close_option == 0);
    }
}

// A file named with a double quote and a blank (as a dropped file reaches
// /dcc send, wrapped in quotes whole) is sent: its own quotes were taken for
// the end of the name, and the send stopped with an invalid-parameter error.
// Several quoted names and one bare name with a quote still work as before.
TEST_F(DccSendRun, AQuotedNameHoldingQuotesAndBlanksIsSentWhole)
{
    const struct {
        const char* what;
        std::vector<std::string> files;  // created in the settings folder
        const char* typed;               // after "/dcc send dave ", with %s for the folder
        std::vector<std::string> sent;   // the files the sends take, in order
    } cases[] = {
        {"quotes and blanks", {"tırnak \"çift\" ad.txt"}, "\"%stırnak \"çift\" ad.txt\"", {"tırnak \"çift\" ad.txt"}},
        {"a quote at the end", {"son \"tırnak\""}, "\"%sson \"tırnak\"\"", {"son \"tırnak\""}},
        {"a blank only", {"ığdır belgesi.txt"}, "\"%sığdır belgesi.txt\"", {"ığdır belgesi.txt"}},
        {"two quoted names", {"bir iki.txt", "üç dört.txt"}, "\"%sbir iki.txt\" \"%süç dört.txt\"",
         {"bir iki.txt", "üç dört.txt"}},
        {"a bare name with quotes", {"a\"b\".txt"}, "%sa\"b\".txt", {"a\"b\".txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        wire.clear();
        for (const std::string& f : c.files)
            spit(settings.path() + f, "içerik");
        std::string typed = c.typed;
        for (std::size_t at; (at = typed.find("%s")) != std::string::npos;)
            typed.replace(at, 2, settings.path());
        type("/dcc send dave " + typed);
        std::vector<std::string> sent;
        std::vector<DccTransfer*> sends;
        dcc_each_transfer([&](DccTransfer* t) {
            if (t->kind == kDccSend && !t->ended) {
                sent.push_back(t->file);
                sends.push_back(t);
            }
        });
        EXPECT_EQ(sent, c.sent);
        for (DccTransfer* t : sends)
            dccsend_finish(t, "son");
    }
}
