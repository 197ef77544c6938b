// The end of a chat or file-server session as the user meets it: started by
// a command typed in the status window, a real peer on loopback that hangs
// up or asks to quit, and the window that closes with the session (or stays,
// as the options say) without leaving an empty frame behind.
#include "dcc/dcc_status_fixture.h"
#include "dcc/server_caller.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "dcc/dcc_chat.h"
#include "display/edit_control.h"

namespace {

class DccChatEnd : public DccStatusTest {
protected:
    DccChat* the_chat()
    {
        DccChat* found = nullptr;
        dccchat_each([&](DccChat* c) { found = c; });
        return found;
    }
    // The frames of the MDI area: those that still show a window of the
    // program, and those left showing nothing the program knows.
    void frames(int& known, int& orphaned)
    {
        known = orphaned = 0;
        auto* mdi = frame->findChild<QMdiArea*>();
        ASSERT_TRUE(mdi);
        for (QMdiSubWindow* sub : mdi->subWindowList()) {
            if (win_record_of(sub->widget()))
                ++known;
            else
                ++orphaned;
        }
    }
};

}  // namespace

// A session that closes its window at its end takes the window's frame with
// it, whichever way it ends; with the option off a chat's window stays, its
// frame and record together.
TEST_F(DccChatEnd, AWindowClosedWithItsSessionLeavesNoEmptyFrame)
{
    const std::string served = settings.path() + "paylaşım";
    std::filesystem::create_directories(served);
    const struct {
        const char* what;
        const char* command;
        int close_option;
        const char* ending;  // what the peer says before it hangs up, "" nothing
        const char* window;
        bool stays;
    } cases[] = {
        {"chat, closed at its end by the option", "/dcc chat dave", 1, "", "Chat dave", false},
        {"chat, kept by the option", "/dcc chat dave", 0, "", "Chat dave", true},
        {"file server, peer hangs up", "/fserve dave 3 ", 0, "", "Serve dave", false},
        {"file server, peer quits", "/fserve dave 3 ", 0, "quit\n", "Serve dave", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        wire.clear();
        opt_set(OPT_DCC_CLOSE_CHAT_ON_END, c.close_option);
        int known_before = 0, orphaned_before = 0;
        frames(known_before, orphaned_before);
        const std::string command = std::string(c.command) + (std::string(c.command).find("fserve") != std::string::npos ? served : "");
        type(command);
        const int port = offered_port("CHAT");
        ASSERT_GT(port, 0) << "no offer went out";
        ASSERT_TRUE(window_named(c.window));
        LoopbackPeer peer;
        ASSERT_TRUE(peer.connect_to(port));
        ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state == kChatOpen; }));
        if (*c.ending)
            peer.say(c.ending);
        else
            peer.hang_up();
        ASSERT_TRUE(wait_until([&] { return !the_chat() || the_chat()->state != kChatOpen; }));
        test_drain_events();
        int known = 0, orphaned = 0;
        frames(known, orphaned);
        EXPECT_EQ(orphaned, 0) << "a frame is left without its window";
        EXPECT_EQ(window_named(c.window), c.stays);
        EXPECT_EQ(known, known_before + (c.stays ? 1 : 0));
    }
}
