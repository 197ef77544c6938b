// The exit question names what the transfers keep going: a send that is
// offered, connecting or sending, and a chat that is open; and a socket
// error ends a running chat or send whatever event it is reported with.
// Driven as the user does it: the commands typed into the status window, a
// real peer on loopback, and /exit answered "no" in the question.
#include "dcc/dcc_window_fixture.h"
#include "dcc/modal_answer.h"
#include "dcc/server_caller.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "core/numbered_texts.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "display/edit_control.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"

namespace {

class DccExitQuestion : public DccWindowTest {
protected:
    void SetUp() override
    {
        DccWindowTest::SetUp();
        // Always asked, so that /exit never closes the test's program: the
        // reasons show in the text.
        opt_set(OPT_CONFIRM_EXIT_ALWAYS, 1);
        opt_set(OPT_CONFIRM_EXIT_TRANSFERS, 1);
        opt_set(OPT_CONFIRM_EXIT_CHAT, 1);
    }


    // Types /exit and answers the question "no"; its text, "" when none
    // was asked.
    std::string exit_question()
    {
        std::string text;
        Answer answer("input_dialog", [&text](QDialog* d) {
            if (auto* prompt = d->findChild<QLabel*>("prompt"))
                text = prompt->text().toStdString();
            if (auto* no = d->findChild<QPushButton*>("no"))
                QTest::mouseClick(no, Qt::LeftButton);
        });
        type("/exit");
        wait_until([&] { return answer.shown > 0 && !QApplication::activeModalWidget(); });
        return text;
    }



    static bool names(const std::string& question, int text)
    {
        std::string reason = text_load_string(text);
        while (!reason.empty() && (reason[0] == '\n' || reason[0] == ' '))
            reason.erase(0, 1);
        return question.find(reason) != std::string::npos;
    }

    DccTransfer* the_send()
    {
        DccTransfer* found = nullptr;
        dcc_each_transfer([&](DccTransfer* t) { found = t->kind == kDccSend ? t : found; });
        return found;
    }
    DccChat* the_chat()
    {
        DccChat* found = nullptr;
        dccchat_each([&](DccChat* c) { found = c; });
        return found;
    }
};

}  // namespace

// A send counts from its offer until it ends: offered, then sending to a
// peer that acknowledges nothing; the peer gone, it counts no more. The
// option off, it is not named.
TEST_F(DccExitQuestion, ARunningSendIsNamedUntilItEnds)
{
    const std::string question_before = exit_question();
    ASSERT_FALSE(question_before.empty()) << "the question was not asked";
    EXPECT_FALSE(names(question_before, 3906));

    spit(settings.path() + "big.bin", std::string(4 << 20, 'k'));
    type("/dcc send dave " + settings.path() + "big.bin");
    const int port = offered_port("SEND");
    ASSERT_GT(port, 0) << "no offer went out";
    ASSERT_TRUE(the_send());
    EXPECT_EQ(the_send()->state, kDccWaiting);
    EXPECT_TRUE(names(exit_question(), 3906)) << "an offered send";

    opt_set(OPT_CONFIRM_EXIT_TRANSFERS, 0);
    EXPECT_FALSE(names(exit_question(), 3906)) << "the option is off";
    opt_set(OPT_CONFIRM_EXIT_TRANSFERS, 1);

    LoopbackPeer peer;
    ASSERT_TRUE(peer.connect_to(port));
    ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->state == kDccSending; }));
    const std::string sending = exit_question();
    EXPECT_TRUE(names(sending, 3906)) << "a send on its way";
    EXPECT_FALSE(names(sending, 3905)) << "a send is no chat";

    peer.hang_up();
    ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->ended; }));
    EXPECT_FALSE(names(exit_question(), 3906)) << "the send ended";
}

// A chat counts once it is open, not while its offer waits, and no more
// once the peer has gone.
TEST_F(DccExitQuestion, AnOpenChatIsNamedAndAWaitingOfferIsNot)
{
    type("/dcc chat dave");
    const int port = offered_port("CHAT");
    ASSERT_GT(port, 0) << "no offer went out";
    ASSERT_TRUE(the_chat());
    EXPECT_FALSE(names(exit_question(), 3905)) << "an offer that waits";

    LoopbackPeer peer;
    ASSERT_TRUE(peer.connect_to(port));
    ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state == kChatOpen; }));
    const std::string open = exit_question();
    EXPECT_TRUE(names(open, 3905)) << "an open chat";
    EXPECT_FALSE(names(open, 3906)) << "a chat is no send";

    opt_set(OPT_CONFIRM_EXIT_CHAT, 0);
    EXPECT_FALSE(names(exit_question(), 3905)) << "the option is off";
    opt_set(OPT_CONFIRM_EXIT_CHAT, 1);

    peer.hang_up();
    ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state != kChatOpen; }));
    EXPECT_FALSE(names(exit_question(), 3905)) << "the chat ended";
}

// The socket's messages of a running chat and send: an event without an
// error is served and the link goes on; the same event carrying an error
// ends it, a send as failed.
TEST_F(DccExitQuestion, ASocketErrorEndsAChatOrASendWhateverItsEvent)
{
    struct Case {
        int event;
        int error;
        bool ends;
    } cases[] = {
        {FD_READ, 0, false},
        {FD_WRITE, 0, false},
        {FD_READ, WSAECONNRESET, true},
        {FD_WRITE, WSAECONNRESET, true},
    };
    spit(settings.path() + "big.bin", std::string(4 << 20, 'k'));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " " + std::to_string(c.error));
        type("/dcc chat dave");
        LoopbackPeer chat_peer;
        ASSERT_TRUE(chat_peer.connect_to(offered_port("CHAT")));
        ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state == kChatOpen; }));
        DccChat* chat = the_chat();
        send_app_message(WM_APP_DCCCHAT_SOCKET, static_cast<uintptr_t>(chat->socket),
                         WSAMAKESELECTREPLY(c.event, c.error));
        test_drain_events();
        ASSERT_TRUE(the_chat());
        EXPECT_EQ(the_chat()->state != kChatOpen, c.ends) << "the chat";

        type("/dcc send dave " + settings.path() + "big.bin");
        LoopbackPeer send_peer;
        ASSERT_TRUE(send_peer.connect_to(offered_port("SEND")));
        ASSERT_TRUE(wait_until([&] { return the_send() && the_send()->state == kDccSending; }));
        DccTransfer* send = the_send();
        send_app_message(WM_APP_DCCSEND_DATA, static_cast<uintptr_t>(send->socket),
                         WSAMAKESELECTREPLY(c.event, c.error));
        test_drain_events();
        ASSERT_TRUE(the_send());
        EXPECT_EQ(the_send()->ended, c.ends) << "the send";
        EXPECT_FALSE(the_send()->done);

        // Each case starts without the last one's chat and send.
        if (the_chat()->window)
            win_close(the_chat()->window->hwnd.get());
        if (the_send()->window)
            win_close(the_send()->window->hwnd.get());
        test_drain_events();
    }
}
