// A send run as the user starts it (/dcc send typed in the status window) to
// a real receiver on loopback that acknowledges what it reads: the time the
// offer waited is not the transfer's, and the result line gives the average
// speed in the byte units the window uses.
#include "dcc/dcc_status_fixture.h"

#include <QLabel>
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
#include "display/edit_control.h"
#include "display/second_tick.h"

namespace {

long long send_run_now = 1000000;
long long send_run_clock() { return send_run_now; }

// The receiving end of a send: connects to the offer, reads what comes and
// acknowledges the running total as a 4-byte big-endian word.
class AckingReceiver {
public:
    ~AckingReceiver()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connect_to(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Reads whatever is waiting (without blocking) and acknowledges it.
    void take()
    {
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            total_ += static_cast<std::uint32_t>(n);
            const std::uint32_t word = htonl(total_);
            (void)::send(fd_, &word, sizeof word, MSG_NOSIGNAL);
        }
    }
    std::uint32_t total() const { return total_; }

private:
    int fd_ = -1;
    std::uint32_t total_ = 0;
};

class DccSendRun : public DccStatusTest {
protected:
    void SetUp() override
    {
        DccStatusTest::SetUp();
        tick_clock = send_run_clock;
    }

    void type(const std::string& line)
    {
        WindowRecord* status = win_record_of(conn->status_window.data());
        ASSERT_TRUE(status && status->editbox.get());
        QWidget* box = status->editbox.get();
        box->setFocus();
        edit_replace(box, 0, kEditEnd, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        test_drain_events();
    }

    int offered_port()
    {
        const std::regex offer("^PRIVMSG dave :\x01" "DCC SEND \\S+ \\d+ (\\d+)");
        int port = 0;
        for (const std::string& line : wire.lines()) {
            std::smatch m;
            if (std::regex_search(line, m, offer))
                port = std::stoi(m[1]);
        }
        return port;
    }

    static bool wait_until(const std::function<bool()>& done, const std::function<void()>& each = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            if (each)
                each();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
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

    std::string result_line()
    {
        for (const std::string& line : shown)
            if (line.find("dave kullanıcısına") != std::string::npos)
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
        const int port = offered_port();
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
