// The lock options against the DCC starts: a locked send, chat or file
// server is refused with its message and opens nothing, while the other
// lock bits leave it alone.
#include "dcc_window_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "dcc/dcc_engine.h"
#include "model/line_buffer.h"
#include "options/locks.h"
#include "script/exec/script_types.h"

namespace {

class DccLocksTest : public DccWindowTest {
protected:
    int saved_flags_ = 0;
    int saved_warn_ = 0;
    int printed_ = -1;
    std::vector<std::string> shown;  // the lines printed in any window

    void SetUp() override
    {
        DccWindowTest::SetUp();
        saved_flags_ = lock_options.flags;
        saved_warn_ = main_settings.warn_fserve;
        main_settings.warn_fserve = 0;
        WindowOpenRequest req;
        req.name = "Status";
        req.type = kWinStatus;
        req.conn = conn;
        conn->status_window = win_open(req);
        ASSERT_TRUE(conn->status_window);
        line_printed.add_once(printed_, 0, [this](const LinePrinted& l) {
            if (l.event == kPrintStored && l.first_part && !l.separator)
                shown.emplace_back(l.text);
        });
    }
    void TearDown() override
    {
        line_printed.drop(printed_);
        lock_options.flags = saved_flags_;
        main_settings.warn_fserve = saved_warn_;
        DccWindowTest::TearDown();
    }
    bool window_named(const std::string& name) const
    {
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->name == name)
                return true;
        return false;
    }
    bool was_shown(const std::string& text) const
    {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
};

TEST_F(DccLocksTest, ALockedStartIsRefusedAndOtherLocksLeaveItAlone)
{
    spit(settings.path() + "a.txt", "hello");
    const std::string send = "/dcc send dave " + settings.path() + "a.txt";
    const std::string serve = "/fserve dave 2 " + settings.path();
    struct Case {
        const char* what;
        int flags;
        std::string line;
        std::string window;  // the window a start opens
        int refusal;         // the text shown instead, 0 when it starts
    } cases[] = {
        {"send locked", kLockDccSend, send, "Send dave a.txt", 5027},
        {"send, every other bit", ~kLockDccSend, send, "Send dave a.txt", 0},
        {"chat locked", kLockDccChat, "/dcc chat dave", "Chat dave", 1332},
        {"chat, send and file server locked", kLockDccSend | kLockFserve, "/dcc chat dave", "Chat dave", 0},
        {"file server locked", kLockFserve, serve, "Serve dave", 1333},
        {"file server, chat and send locked", kLockDccChat | kLockDccSend, serve, "Serve dave", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lock_options.flags = c.flags;
        shown.clear();
        script_exec_line(conn->status_window, c.line.c_str(), nullptr, 1, nullptr, nullptr, conn);
        test_drain_events();
        EXPECT_EQ(window_named(c.window), c.refusal == 0);
        for (int text : {5027, 1332, 1333})
            EXPECT_EQ(was_shown(text_load_string(text)), text == c.refusal) << text;
        clear();
        new_conn();
        ASSERT_TRUE(conn);
        WindowOpenRequest req;
        req.name = "Status";
        req.type = kWinStatus;
        req.conn = conn;
        conn->status_window = win_open(req);
    }
}

// A send the program starts by itself (a file server's get, a sound
// request) meets the same lock: nothing opens and the refusal shows in the
// window the request names.
TEST_F(DccLocksTest, AnAutomaticSendIsRefusedInItsWindow)
{
    spit(settings.path() + "b.txt", "hello");
    for (int flags : {int(kLockDccSend), int(kLockDccSend) | int(kLockDccGet)}) {
        SCOPED_TRACE(flags);
        lock_options.flags = flags;
        shown.clear();
        DccSendRequest r;
        r.conn = conn;
        r.window = conn->status_window;
        r.nick = "erin";
        r.path = settings.path() + "b.txt";
        r.automatic = true;
        EXPECT_EQ(dccsend_start(r), 0);
        EXPECT_EQ(dccsend_start(r), 0);
        test_drain_events();
        EXPECT_FALSE(window_named("Send erin b.txt"));
        EXPECT_EQ(std::count(shown.begin(), shown.end(), text_load_string(5027)), 2);
    }
    lock_options.flags = kLockDccGet;
    DccSendRequest r;
    r.conn = conn;
    r.nick = "erin";
    r.path = settings.path() + "b.txt";
    r.automatic = true;
    EXPECT_EQ(dccsend_start(r), 1);
    test_drain_events();
    EXPECT_TRUE(window_named("Send erin b.txt"));
}

}  // namespace
