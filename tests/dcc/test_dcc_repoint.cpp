// A connection whose status window the user closes while a DCC chat, a send
// and a get of it are open: they go on with the next connection. The chat
// still fires its events for what the peer says, what the user types into
// it shows that connection's nick, and the identifiers name that
// connection. A signal and a host lookup it left waiting are answered
// there too.
#include "dcc_window_fixture.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "dcc/dcc_chat.h"
#include "dcc/modal_answer.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"

namespace {

std::vector<std::string> g_noted;

// The peer's end of a chat: it listens, the program connects, then it
// talks over the accepted socket.
struct ChatPeer {
    int listener = -1;
    int fd = -1;
    int port = 0;
    std::string got;
    ChatPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~ChatPeer()
    {
        if (fd >= 0)
            ::close(fd);
        if (listener >= 0)
            ::close(listener);
    }
    bool accept_within(int ms)
    {
        for (int waited = 0; waited < ms && fd < 0; waited += 20) {
            test_drain_events();
            fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
            if (fd < 0)
                ::poll(nullptr, 0, 20);
        }
        return fd >= 0;
    }
    bool say(const std::string& line) { return ::send(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()); }
    // Waits until what the program sent holds the text.
    bool heard(const std::string& text, int ms)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            test_drain_events();
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
            if (got.find(text) != std::string::npos)
                return true;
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

bool wait_noted(std::size_t n, int ms)
{
    for (int waited = 0; waited < ms && g_noted.size() < n; waited += 20) {
        test_drain_events();
        if (g_noted.size() < n)
            ::poll(nullptr, 0, 20);
    }
    return g_noted.size() >= n;
}

class DccRepointTest : public DccWindowTest {
protected:
    void SetUp() override
    {
        DccWindowTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        g_noted.clear();
        event_startup_hold = 0;
        opt_set(OPT_REMOTE_EVENTS, 1);
        script_register_command("noted", [](CommandCall& call) {
            g_noted.emplace_back(call.rest());
            return 1;
        });
        remote_files_free_all();
        const std::string script = settings.path() + "repoint.kst";
        std::ofstream(script) << "on *:CHAT:*:noted chat $cid $nick $1-\n"
                                 "on *:SIGNAL:later:noted signal $cid $1-\n"
                                 "on *:DNS:noted dns $cid $dns(0).ip\n"
                                 "alias probe noted ids $chat(peer).cid $send(sender).cid $get(getter).cid\n";
        ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    }
    void TearDown() override
    {
        remote_files_free_all();
        DccWindowTest::TearDown();
    }
    void probe()
    {
        script_exec_line(conn_list->status_window.data(), "/probe", nullptr, 0, nullptr, nullptr, conn_list);
        test_drain_events();
    }
};

}  // namespace

TEST_F(DccRepointTest, ChatsSendsAndGetsOfAClosedConnectionGoOnWithTheNextOne)
{
    Connection* first = conn;
    Connection* second = conn_new_with_status(conn_list);
    ASSERT_TRUE(second);
    second->connected = 1;
    second->registered = 1;
    second->live_identity[2] = "two";
    second->local_ip = 0x7f000001;
    const std::string first_id = std::to_string(first->id), second_id = std::to_string(second->id);

    // A send and a get of the second connection.
    conn = second;
    ASSERT_TRUE(open_transfer(kDccSend, "sender", "out.txt", 10));
    ASSERT_TRUE(open_transfer(kDccGet, "getter", "in.txt", 10));
    conn = first;

    // A chat the peer offered on the second connection, accepted.
    ChatPeer peer;
    ASSERT_GT(peer.port, 0);
    dccchat_on_offer(second, "peer", "u@10.0.0.1", "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
    test_drain_events();
    QDialog* box = asking_box();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>("accept")->click();
    ASSERT_TRUE(peer.accept_within(3000));
    DccChat* chat = dccchat_find_by_nick("peer", 0);
    for (int waited = 0; waited < 3000 && !(chat && chat->state == kChatOpen); waited += 20) {
        test_drain_events();
        chat = dccchat_find_by_nick("peer", 0);
    }
    ASSERT_TRUE(chat && chat->state == kChatOpen);
    WindowRecord* chat_window = chat->window;

    ASSERT_TRUE(peer.say("hello\n"));
    ASSERT_TRUE(wait_noted(1, 3000));
    probe();
    EXPECT_EQ(g_noted, (std::vector<std::string>{"chat " + second_id + " peer hello",
                                                 "ids " + second_id + " " + second_id + " " + second_id}));

    // The user closes the second connection's status window and says yes
    // when asked.
    g_noted.clear();
    auto* frame = qobject_cast<QMdiSubWindow*>(second->status_window->parentWidget());
    ASSERT_TRUE(frame);
    Answer yes("input_dialog", [](QDialog* d) { d->findChild<QPushButton*>("yes")->click(); });
    frame->close();
    test_drain_events();
    EXPECT_EQ(yes.shown, 1);
    ASSERT_FALSE(conn_is_live(second));
    ASSERT_TRUE(win_is_record(chat_window));
    ASSERT_EQ(dccchat_of(chat_window), chat);

    probe();
    ASSERT_TRUE(peer.say("after\n"));
    ASSERT_TRUE(wait_noted(2, 3000)) << ::testing::PrintToString(g_noted);
    EXPECT_EQ(g_noted, (std::vector<std::string>{"ids " + first_id + " " + first_id + " " + first_id,
                                                 "chat " + first_id + " peer after"}));

    // Typed into the chat: the peer gets it, the window shows the nick of
    // the connection the chat now belongs to.
    edit_set_text(chat_window->editbox, "hi there");
    editbox_submit(chat_window, chat_window->editbox.get(), kSubmitNormal | kSubmitAlways, 0);
    EXPECT_TRUE(peer.heard("hi there\n", 3000)) << peer.got;
    std::string last;
    for (const StringNode* n = chat_window->lines; n; n = n->next)
        last = n->text;
    EXPECT_NE(last.find("<me> hi there"), std::string::npos) << last;
    EXPECT_EQ(g_noted.size(), 2u) << "the own line fires no CHAT event";
}

TEST_F(DccRepointTest, ASignalAndALookupLeftWaitingAreAnsweredOnTheNextConnection)
{
    Connection* first = conn;
    Connection* second = conn_new_with_status(conn_list);
    ASSERT_TRUE(second);
    const std::string first_id = std::to_string(first->id);

    // Typed into the second connection's status window, then that window is
    // closed before the program gets back to its queue: not connected, and
    // with the question for every close turned off, it closes without one
    // and takes the connection with it.
    opt_set(OPT_CONFIRM_CLOSE_STATUS_ALWAYS, 0);
    WindowRecord* status = win_record_of(second->status_window);
    ASSERT_TRUE(status && status->editbox.get());
    for (const char* line : {"/signal later one two", "/dns 127.0.0.1"}) {
        edit_set_text(status->editbox, line);
        editbox_submit(status, status->editbox.get(), kSubmitNormal | kSubmitAlways, 0);
    }
    ASSERT_TRUE(g_noted.empty());
    auto* frame = qobject_cast<QMdiSubWindow*>(second->status_window->parentWidget());
    ASSERT_TRUE(frame);
    frame->close();
    ASSERT_FALSE(conn_is_live(second));

    ASSERT_TRUE(wait_noted(2, 5000)) << ::testing::PrintToString(g_noted);
    test_drain_events();
    EXPECT_EQ(g_noted, (std::vector<std::string>{"signal " + first_id + " one two", "dns " + first_id + " 127.0.0.1"}));
}
