// The lock options against the DCC starts: a locked send, chat or file
// server is refused with its message and opens nothing, while the other
// lock bits leave it alone. The same bits against what peers ask: offers
// and private text from the server, and requests at the DCC server.
#include "dcc_status_fixture.h"
#include "server_caller.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "irc/dispatch/dispatcher.h"
#include "model/line_buffer.h"
#include "app/frame_menu.h"
#include "app/locks.h"
#include "script/exec/script_types.h"

namespace {

class DccLocksTest : public DccStatusTest {};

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

// The Tools menu's send and chat items meet the lock before any dialog: a
// locked one shows its refusal and opens nothing; with every other bit set
// the dialog opens as always.
TEST_F(DccLocksTest, TheSendAndChatMenuItemsMeetTheLockBeforeAnyDialog)
{
    struct Case {
        int command;
        int flags;
        int refusal;  // 0: the dialog opens
    } cases[] = {
        {151, kLockDccSend, 5027},
        {151, ~kLockDccSend, 0},
        {152, kLockDccChat, 1332},
        {152, ~kLockDccChat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.flags));
        lock_options.flags = c.flags;
        shown.clear();
        int dialogs = 0;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                modal->reject();
            }
        });
        closer.start();
        frame_on_command(nullptr, c.command, 0);
        test_drain_events();
        closer.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QDialog*>(w)) {
                ++dialogs;
                w->close();
            }
        test_drain_events();
        EXPECT_EQ(dialogs, c.refusal ? 0 : 1);
        for (int text : {5027, 1332})
            EXPECT_EQ(was_shown(text_load_string(text)), text == c.refusal) << text;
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

// Offers from the server: a locked get drops file offers and a locked chat
// drops chat offers, silently, before the request mode's own refusal; each
// bit leaves the other kind alone.
TEST_F(DccLocksTest, LockedOffersFromTheServerAreDroppedSilently)
{
    const std::string send = ":peer!u@h PRIVMSG me :\x01" "DCC SEND f.txt 2130706433 5000 10\x01";
    const std::string tsend = ":peer!u@h PRIVMSG me :\x01" "DCC TSEND f.txt 2130706433 5000 10\x01";
    const std::string chat = ":peer!u@h PRIVMSG me :\x01" "DCC CHAT chat 2130706433 5001\x01";
    struct Case {
        const char* what;
        int flags;
        int send_mode;  // 0 ask, 2 ignore
        std::string line;
        bool taken;     // a receive or chat offer waits
        int shown;      // the refusal printed, 0 none
    } cases[] = {
        {"send, unlocked", 0, 0, send, true, 0},
        {"send, gets locked", kLockDccGet, 0, send, false, 0},
        {"tsend, gets locked", kLockDccGet, 0, tsend, false, 0},
        {"send, chats and everything else locked", ~kLockDccGet, 0, send, true, 0},
        {"send ignored, unlocked", 0, 2, send, false, 1607},
        {"send ignored, gets locked", kLockDccGet, 2, send, false, 0},
        {"chat, unlocked", 0, 0, chat, true, 0},
        {"chat, chats locked", kLockDccChat, 0, chat, false, 0},
        {"chat, gets and everything else locked", ~kLockDccChat, 0, chat, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        lock_options.flags = c.flags;
        opt_set(OPT_DCC_SEND_REQUESTS, c.send_mode);
        shown.clear();
        const int gets = dccget_pending_count();
        const int chats = dccchat_pending_count();
        irc_dispatch_line(c.line, conn);
        const bool is_chat = c.line == chat;
        EXPECT_EQ(is_chat ? dccchat_pending_count() > chats : dccget_pending_count() > gets, c.taken);
        EXPECT_EQ(is_chat ? dccget_pending_count() > gets : dccchat_pending_count() > chats, false);
        if (c.shown) {
            EXPECT_TRUE(was_shown(text_fill_id(c.shown, {"peer"})));
        } else if (!c.taken) {
            EXPECT_TRUE(shown.empty()) << shown.front();
        }
    }
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
}

// Locked chats and queries: private text and private actions open no query
// and show nowhere, also in a query already open; channel text still shows.
TEST_F(DccLocksTest, LockedQueriesDropPrivateTextAndActions)
{
    struct Case {
        const char* what;
        int flags;
        bool query_open;  // the sender's query is open before
        std::string line;
        bool shows;
    } cases[] = {
        {"text, unlocked", 0, false, ":ann!u@h PRIVMSG me :hello", true},
        {"text, locked", kLockDccChat, false, ":ann!u@h PRIVMSG me :hello", false},
        {"text into an open query, locked", kLockDccChat, true, ":ann!u@h PRIVMSG me :hello", false},
        {"text, other bits locked", ~kLockDccChat, false, ":ann!u@h PRIVMSG me :hello", true},
        {"action, unlocked", 0, false, ":ann!u@h PRIVMSG me :\x01" "ACTION waves\x01", true},
        {"action, locked", kLockDccChat, false, ":ann!u@h PRIVMSG me :\x01" "ACTION waves\x01", false},
        {"action into an open query, locked", kLockDccChat, true, ":ann!u@h PRIVMSG me :\x01" "ACTION waves\x01",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        lock_options.flags = 0;
        if (c.query_open) {
            WindowOpenRequest req;
            req.name = "ann";
            req.type = kWinQuery;
            req.subtype = kQueryPrivate;
            req.conn = conn;
            ASSERT_TRUE(win_open(req));
        }
        lock_options.flags = c.flags;
        shown.clear();
        irc_dispatch_line(c.line, conn);
        test_drain_events();
        EXPECT_EQ(window_named("ann"), c.shows || c.query_open);
        bool seen = false;
        for (const std::string& l : shown)
            seen = seen || l.find("hello") != std::string::npos || l.find("waves") != std::string::npos;
        EXPECT_EQ(seen, c.shows);
    }
    // A channel's text is no query: it shows while queries are locked.
    WindowOpenRequest req;
    req.name = "#c";
    req.type = kWinChannel;
    req.conn = conn;
    ASSERT_TRUE(win_open(req));
    shown.clear();
    irc_dispatch_line(":ann!u@h PRIVMSG #c :to all", conn);
    test_drain_events();
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [](const std::string& l) { return l.find("to all") != std::string::npos; }),
              shown.end());
}

// The DCC server refuses a locked kind with "150 unavailable" and serves
// the kinds that are not locked.
TEST_F(DccLocksTest, TheDccServerRefusesEachLockedKind)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    struct Case {
        const char* request;
        int flags;
        const char* answer;  // the start of the first line answered
    } cases[] = {
        {"100 caller", 0, "101 me"},
        {"100 caller", kLockDccChat, "150 unavailable"},
        {"100 caller", ~kLockDccChat, "101 me"},
        {"110 caller", 0, "111 me"},
        {"110 caller", kLockFserve, "150 unavailable"},
        {"110 caller", ~kLockFserve, "111 me"},
        {"120 caller 5 file.txt", 0, "121 me"},
        {"120 caller 5 file.txt", kLockDccGet, "150 unavailable"},
        {"120 caller 5 file.txt", ~kLockDccGet, "121 me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " flags " + std::to_string(c.flags));
        fresh_conn();
        // Each accepted file comes anew (no question about a file that is
        // already there).
        ::unlink((dccget_default_folder() + "file.txt").c_str());
        lock_options.flags = c.flags;
        dccserver_settings.port = free_port();
        ASSERT_GT(dccserver_settings.port, 0);
        ASSERT_EQ(dccserver_start(), 1);
        ServerCaller caller(dccserver_settings.port);
        ASSERT_TRUE(caller.ok());
        ASSERT_TRUE(caller.send(std::string(c.request) + "\n"));
        const std::string answer = caller.answer();
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        dccserver_stop(0);
    }
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
}

}  // namespace
