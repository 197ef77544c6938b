// The box that asks about a peer's chat offer: each of its buttons gives
// its own answer once (accepting connects to the offered port, declining
// and ignoring do not), and closing the box declines.
#include "dcc_window_fixture.h"

#include <QDialog>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "dcc/dcc_chat.h"

namespace {

// A peer's listening socket on loopback, as its offer names it.
struct OfferedPort {
    int fd = -1;
    int port = 0;
    OfferedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~OfferedPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Whether the program connected within the time, with the events run.
    bool connected(int ms)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            test_drain_events();
            int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) {
                ::close(c);
                return true;
            }
            ::poll(nullptr, 0, 20);
        }
        return false;
    }
};

QDialog* asking_box()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kDccChatAcceptDialogName && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

}  // namespace

class DccChatAcceptTest : public DccWindowTest {};

TEST_F(DccChatAcceptTest, EachButtonAnswersOnceAndOnlyAcceptingConnects)
{
    struct Case {
        const char* button;  // empty: the box is closed
        bool connects;
    };
    const Case cases[] = {
        {"accept", true},
        {"decline", false},
        {"ignore", false},
        {"", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button[0] ? c.button : "closed");
        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        const std::string nick = "peer" + std::to_string(n++);
        dccchat_on_offer(conn, nick, "u@10.0.0." + std::to_string(n),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        QDialog* box = asking_box();
        ASSERT_NE(box, nullptr) << "the offer asks";
        QPointer<QDialog> kept(box);
        if (c.button[0])
            box->findChild<QPushButton*>(c.button)->click();
        else
            box->close();
        EXPECT_TRUE(kept.isNull() || !kept->isVisible()) << "the box goes";
        EXPECT_EQ(peer.connected(c.connects ? 3000 : 300), c.connects);
        bool has_chat = false;
        dccchat_each([&](DccChat* chat) { has_chat |= chat->nick == nick; });
        EXPECT_EQ(has_chat, c.connects);
    }
}
