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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dcc/dcc_chat.h"
#include "display/edit_control.h"
#include "display/window_queries.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"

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

namespace {

std::vector<std::string> g_close_notes;

}  // namespace

// Closing a chat's or file server's window with its X runs the script's
// close lines for that session once, with the partner as $nick: "=" lines
// for a chat, "!" lines for a file server, never the query lines; a query
// window's close still runs its "?" lines. The peer hanging up after the
// window went raises nothing more.
TEST_F(DccChatEnd, ClosingTheWindowRunsTheSessionsCloseLinesOnce)
{
    const std::string served = settings.path() + "paylaşım";
    std::filesystem::create_directories(served);
    event_startup_hold = 0;
    opt_set(OPT_REMOTE_EVENTS, 1);
    opt_set(OPT_DCC_CLOSE_CHAT_ON_END, 0);
    script_register_command("closenote", [](CommandCall& call) {
        g_close_notes.emplace_back(call.rest());
        return 1;
    });
    remote_files_free_all();
    // One line per script, so that each runs on its own.
    const char* lines[] = {
        "on ^1:CLOSE:=dave:closenote before $nick",
        "on 1:CLOSE:=:closenote chat $nick",
        "on 1:CLOSE:=bob:closenote other chat $nick",
        "on 1:CLOSE:!:closenote fserve $nick",
        "on 1:CLOSE:?:closenote query $nick",
        "on 1:CLOSE:*:closenote any $nick",
    };
    int n = 0;
    for (const char* line : lines) {
        const std::string file = settings.path() + "close" + std::to_string(n++) + ".kst";
        std::ofstream(file) << line << "\n";
        ASSERT_TRUE(remote_file_load(file, kRemoteScript, 9999, nullptr));
    }
    const struct {
        const char* command;
        const char* window;
        bool session;
        std::vector<std::string> notes;
    } cases[] = {
        {"/dcc chat dave", "Chat dave", true, {"before dave", "chat dave", "any dave"}},
        {"/fserve dave 3 ", "Serve dave", true, {"fserve dave", "any dave"}},
        {"/query dave", "dave", false, {"query dave", "any dave"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        fresh_conn();
        wire.clear();
        g_close_notes.clear();
        const std::string command = std::string(c.command) + (std::string(c.command).find("fserve") != std::string::npos ? served : "");
        type(command);
        QWidget* window = nullptr;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->name == c.window)
                window = r->hwnd.get();
        ASSERT_TRUE(window);
        LoopbackPeer peer;
        if (c.session) {
            const int port = offered_port("CHAT");
            ASSERT_GT(port, 0) << "no offer went out";
            ASSERT_TRUE(peer.connect_to(port));
            ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state == kChatOpen; }));
        }
        QWidget* frame_of = win_container(window);
        ASSERT_TRUE(frame_of);
        frame_of->close();
        test_drain_events();
        EXPECT_FALSE(window_named(c.window));
        if (c.session) {
            peer.hang_up();
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_EQ(g_close_notes, c.notes);
    }
    remote_files_free_all();
}

// The peer has reset the link when the user closes the chat's window, and a
// close line's farewell fails on it: that failure ends the chat inside the
// window's close, which must not raise the chat's close lines a second time.
TEST_F(DccChatEnd, AnEndInsideTheWindowsCloseRaisesNoSecondClose)
{
    event_startup_hold = 0;
    opt_set(OPT_REMOTE_EVENTS, 1);
    opt_set(OPT_DCC_CLOSE_CHAT_ON_END, 0);
    script_register_command("closenote", [](CommandCall& call) {
        g_close_notes.emplace_back(call.rest());
        return 1;
    });
    remote_files_free_all();
    const char* lines[] = {
        "on ^1:CLOSE:=:closenote before $nick",
        "on 1:CLOSE:=:msg =$nick güle güle",
        "on 1:CLOSE:=:closenote chat $nick",
    };
    int n = 0;
    for (const char* line : lines) {
        const std::string file = settings.path() + "reset" + std::to_string(n++) + ".kst";
        std::ofstream(file) << line << "\n";
        ASSERT_TRUE(remote_file_load(file, kRemoteScript, 9999, nullptr));
    }
    g_close_notes.clear();
    type("/dcc chat dave");
    const int port = offered_port("CHAT");
    ASSERT_GT(port, 0) << "no offer went out";
    LoopbackPeer peer;
    ASSERT_TRUE(peer.connect_to(port));
    ASSERT_TRUE(wait_until([&] { return the_chat() && the_chat()->state == kChatOpen; }));
    const int own_end = the_chat()->socket;
    ASSERT_GE(own_end, 0);
    // The peer resets the link; the program has not heard of it yet.
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    peer.hang_up();
    pollfd p{own_end, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    QWidget* window = nullptr;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (r->name == "Chat dave")
            window = r->hwnd.get();
    ASSERT_TRUE(window);
    win_container(window)->close();
    test_drain_events();
    EXPECT_FALSE(window_named("Chat dave"));
    EXPECT_EQ(g_close_notes, (std::vector<std::string>{"before dave", "chat dave"}));
    remote_files_free_all();
}
