// The lines of a DCC chat: what a peer writes shows as text or as an action
// in the chat window, and a line of ours goes out only while the chat is
// open.
#include "dcc_status_fixture.h"
#include "server_caller.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_server.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "model/line_buffer.h"
#include "irc/ctcp/ctcp.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

namespace {

class DccChatLines : public DccStatusTest {
protected:
    // Whether a line of the chat window shows the text, the events run
    // meanwhile (bounded).
    bool shows(const std::string& text)
    {
        for (int i = 0; i < 400; ++i) {
            if (was_shown(text))
                return true;
            QTest::qWait(5);
        }
        return was_shown(text);
    }
    // The first line shown that starts with the text (empty when none).
    const std::string& shown_starting(const std::string& start) const
    {
        static const std::string none;
        for (const std::string& l : shown)
            if (l.rfind(start, 0) == 0)
                return l;
        return none;
    }
    // Whether a shown line starts with the text, the events run meanwhile.
    bool shows_start(const std::string& start)
    {
        for (int i = 0; i < 400 && shown_starting(start).empty(); ++i)
            QTest::qWait(5);
        return !shown_starting(start).empty();
    }
    // A chat window of its own name whose chat with amy is in the state and
    // writes to the socket (-1 none).
    DccChat* open_chat(const std::string& name, int state, int socket)
    {
        WindowOpenRequest req;
        req.name = name;
        req.type = kWinQuery;
        req.subtype = kQueryDccChat;
        req.conn = conn;
        QWidget* hwnd = win_open(req);
        WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
        if (!rec)
            return nullptr;
        DccChat& chat = rec->state_slots.get(dcc_chat_slot);
        chat.window = rec;
        chat.conn = conn;
        chat.nick = "amy";
        chat.state = state;
        chat.socket = socket;
        return &chat;
    }
    // Has the DCC server take chats and a caller named "caller" open one
    // through it; the caller is left connected in `caller`.
    void call_for_chat(std::optional<ServerCaller>& caller)
    {
        opt_set(OPT_DCC_CHAT_REQUESTS, 1);
        dccserver_settings.chats = 1;
        dccserver_settings.port = free_port();
        ASSERT_EQ(dccserver_start(), 1);
        caller.emplace(dccserver_settings.port);
        ASSERT_TRUE(caller->ok());
        ASSERT_TRUE(caller->send("100 caller\n"));
        ASSERT_EQ(caller->answer().rfind("101 me", 0), 0u);
    }
    // Closes the window of a chat from open_chat; the socket is the caller's.
    static void close_chat(DccChat* chat)
    {
        chat->socket = -1;
        win_close(chat->window->hwnd.get());
        test_drain_events();
    }
};

// A caller of the DCC server opens a chat; each line it writes shows as the
// table says. A line that only begins like an action is plain text.
TEST_F(DccChatLines, APeersLinesShowAsTextOrActions)
{
    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    struct Case {
        std::string line;
        std::string shown;
    } cases[] = {
        {"hello there", "<caller> hello there"},
        {"\x01" "ACTION waves\x01", "* caller waves"},
        {"\x01" "ACTION waves", "* caller waves"},
        {"\x01" "ACTION x", "* caller x"},
        {"\x01" "ACTION ", "<caller> \x01" "ACTION "},
        {"\x01" "ACTIONS are \x01", "<caller> \x01" "ACTIONS are \x01"},
        {"ACTION waves", "<caller> ACTION waves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        shown.clear();
        ASSERT_TRUE(caller.send(c.line + "\n"));
        EXPECT_TRUE(shows(c.shown)) << (shown.empty() ? std::string("(nothing)") : shown.back());
    }
    // An empty line shows nothing: the next line is the first one shown.
    shown.clear();
    ASSERT_TRUE(caller.send("\nafter\n"));
    EXPECT_TRUE(shows("<caller> after"));
    EXPECT_EQ(shown.front(), "<caller> after");
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// $chat( reads its window's values as $chan( does for a channel: the log
// file while the window logs, whether lines get a timestamp, the window's
// handle and number; a property is named in either case.
TEST_F(DccChatLines, ChatIdentifiersReadTheChatsWindow)
{
    DccChat* chat = open_chat("Chat amy", kChatOpen, -1);
    ASSERT_TRUE(chat);
    chat->ip = "10.1.2.3";
    WindowRecord* rec = chat->window;
    const std::string hwnd =
        std::to_string(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rec->hwnd.get()) & 0x7fffffffu));
    auto eval = [&](const std::string& expr) {
        std::string t = expr;
        std::string* r = ident_eval_text(nullptr, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return r ? *r : std::string("(failed)");
    };
    const int saved_stamps = opt(OPT_TIMESTAMP_EVENTS);
    struct Case {
        int logging;
        int timestamp;
        int stamps;
        std::string expr;
        std::string value;
    } cases[] = {
        {1, 2, 0, "$chat(amy).logfile", "/kayıt/amy.log"},
        {0, 2, 0, "$chat(1).logfile", ""},
        {0, 1, 0, "$chat(amy).stamp", "$true"},
        {0, 0, 1, "$chat(amy).stamp", "$false"},
        {0, 2, 1, "$chat(amy).stamp", "$true"},
        {0, 2, 0, "$chat(amy).stamp", "$false"},
        {0, 2, 0, "$chat(amy).hwnd", hwnd},
        {0, 2, 0, "$chat(amy).wid", std::to_string(rec->number)},
        {0, 2, 0, "$chat(amy).IP", "10.1.2.3"},
        {0, 2, 0, "$chat(amy).Status", "active"},
        {1, 1, 1, "$chat(bob).logfile", ""},
        {1, 1, 1, "$fserv(amy).hwnd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        rec->logging = c.logging;
        rec->log_path = "/kayıt/amy.log";
        rec->timestamp = c.timestamp;
        opt_set(OPT_TIMESTAMP_EVENTS, c.stamps);
        EXPECT_EQ(eval(c.expr), c.value);
    }
    rec->logging = 0;
    opt_set(OPT_TIMESTAMP_EVENTS, saved_stamps);
    close_chat(chat);
}

// Outside events, in a DCC chat's or file server's window $nick is the
// partner and "=$nick" names the chat ("=amy"), so a line typed there or a
// menu item can reach it; in any other window $nick is empty and "=$nick"
// stays as written.
TEST_F(DccChatLines, NickInAChatWindowIsThePartner)
{
    DccChat* chat = open_chat("Chat amy", kChatOpen, -1);
    ASSERT_TRUE(chat);
    DccChat* served = open_chat("Serve bob", kChatOpen, -1);
    ASSERT_TRUE(served);
    served->nick = "bob";
    served->fserve = true;
    auto eval = [&](QWidget* window, const std::string& expr) {
        std::string t = expr;
        std::string* r = ident_eval_text(window, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return r ? *r : std::string("(failed)");
    };
    QWidget* chat_window = chat->window->hwnd.get();
    QWidget* serve_window = served->window->hwnd.get();
    QWidget* status = conn->status_window.data();
    struct Case {
        QWidget* window;
        std::string expr;
        std::string value;
    } cases[] = {
        {chat_window, "$nick", "amy"},
        {chat_window, "$nick =$nick =$NICK", "amy =amy =amy"},
        {chat_window, "$nick($active,1)", ""},
        {serve_window, "$nick =$nick", "bob =bob"},
        {status, "$nick", ""},
        {status, "=$nick", "=$nick"},
        {nullptr, "=$nick", "=$nick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.window, c.expr), c.value);
    }
    // /msg to the "=$nick" typed in the chat's window writes to the chat.
    TestWire link;
    ASSERT_TRUE(link.ok());
    chat->socket = link.socket();
    ASSERT_EQ(script_exec_line(chat_window, "//msg =$nick selam $nick", nullptr, 1, nullptr, nullptr, conn), 1);
    EXPECT_EQ(link.all(), "selam amy\n");
    close_chat(served);
    close_chat(chat);
}

// $line( and $editbox( reach a DCC chat's window by "=" and the nick
// (case ignored, Turkish letters too): the first chat that is open, never
// one that ended or one whose window was closed; an unknown nick or a bare
// "=" finds nothing.
TEST_F(DccChatLines, LineAndEditboxReachAChatByEqualsNick)
{
    DccChat* ended = open_chat("Chat amy", kChatEnded, -1);
    ASSERT_TRUE(ended);
    DccChat* open = open_chat("Chat amy", kChatOpen, -1);
    ASSERT_TRUE(open);
    DccChat* turkish = open_chat("Chat Işıl", kChatOpen, -1);
    ASSERT_TRUE(turkish);
    turkish->nick = "Işıl";
    auto nth = [](int n) { return std::to_string(n); };
    print_line(ended->window->hwnd.get(), std::string_view("eski satır"), 0);
    print_line(open->window->hwnd.get(), std::string_view("birinci"), 0);
    print_line(open->window->hwnd.get(), std::string_view("ikinci ğüş"), 0);
    print_line(turkish->window->hwnd.get(), std::string_view("Işıl yazdı"), 0);
    edit_set_text(open->window->editbox, "yazılan söz");
    edit_set_text(ended->window->editbox, "eski söz");
    auto eval = [&](const std::string& expr) {
        std::string t = expr;
        std::string* r = ident_eval_text(nullptr, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return r ? *r : std::string("(failed)");
    };
    // The windows show lines of their own before ours: the last line is
    // found by the window's number.
    auto last = [&](DccChat* c) { return std::atoi(eval("$line(@" + nth(c->window->number) + ",0)").c_str()); };
    const int n = last(open), n_turkish = last(turkish), n_ended = last(ended);
    ASSERT_GE(n, 2);
    struct Case {
        std::string expr;
        std::string value;
    } cases[] = {
        {"$line(=amy,0)", nth(n)},
        {"$line(=amy," + nth(n - 1) + ")", "birinci"},
        {"$line(=AMY," + nth(n) + ")", "ikinci ğüş"},
        {"$line(=amy," + nth(n + 1) + ")", ""},
        {"$line(=Işıl," + nth(n_turkish) + ")", "Işıl yazdı"},
        {"$editbox(=amy)", "yazılan söz"},
        {"$line(=nobody,1)", ""},
        {"$editbox(=nobody)", ""},
        {"$line(=,0)", ""},
        {"$line(amy,0)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.expr), c.value);
        EXPECT_EQ(eval(c.expr), c.value);
    }
    // The open chat's window closes: the ended one is still not reached, and
    // nothing reads the closed window.
    close_chat(open);
    EXPECT_EQ(eval("$line(=amy,0)"), "");
    EXPECT_EQ(eval("$editbox(=amy)"), "");
    // A chat that opens again is reached.
    ended->state = kChatOpen;
    EXPECT_EQ(eval("$line(=amy," + nth(n_ended) + ")"), "eski satır");
    EXPECT_EQ(eval("$editbox(=amy)"), "eski söz");
    close_chat(turkish);
    close_chat(ended);
}

// In a chat's event, "=" and the partner's nick name the chat of the event
// even when another open chat with that nick comes first.
TEST_F(DccChatLines, EqualsNickInAChatsEventIsThatChat)
{
    static std::vector<std::string> noted;
    noted.clear();
    event_startup_hold = 0;
    const int saved_events = opt(OPT_REMOTE_EVENTS);
    opt_set(OPT_REMOTE_EVENTS, 1);
    event_switches_follow_options();
    script_register_command("chatnote", [](CommandCall& call) {
        noted.emplace_back(call.rest());
        return 1;
    });
    remote_files_free_all();
    const std::string script = settings.path() + "chatname.kst";
    std::ofstream(script) << "on *:CHAT:*:chatnote $editbox(=caller) / $editbox(=CALLER)\n";
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    DccChat* earlier = open_chat("Chat caller", kChatOpen, -1);
    ASSERT_TRUE(earlier);
    earlier->nick = "caller";
    edit_set_text(earlier->window->editbox, "önceki");

    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    DccChat* current = nullptr;
    for (int i = 0; i < 400 && !current; ++i) {
        dccchat_each([&](DccChat* c) {
            if (c != earlier && c->nick == "caller" && c->state == kChatOpen)
                current = c;
        });
        if (!current)
            QTest::qWait(5);
    }
    ASSERT_TRUE(current);
    edit_set_text(current->window->editbox, "bu pencere");
    for (int round = 0; round < 2; ++round) {
        noted.clear();
        shown.clear();
        ASSERT_TRUE(called->send("selam\n"));
        EXPECT_TRUE(shows("<caller> selam"));
        EXPECT_EQ(noted, std::vector<std::string>{"bu pencere / bu pencere"});
    }
    // Outside the event the first open chat is the one named.
    std::string t = "$editbox(=caller)";
    std::string* r = ident_eval_text(nullptr, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
    EXPECT_EQ(r ? *r : std::string("(failed)"), "önceki");
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    remote_files_free_all();
    opt_set(OPT_REMOTE_EVENTS, saved_events);
    event_switches_follow_options();
    close_chat(earlier);
}

// A peer's line is text: it ends at its first NUL byte, as a server's line
// does, so no NUL reaches the window, its log or a script. A line that is
// empty once cut shows nothing.
TEST_F(DccChatLines, APeersLineEndsAtItsFirstNul)
{
    using namespace std::string_literals;
    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    struct Case {
        std::string line;
        std::vector<std::string> shown;
    } cases[] = {
        {"abc\0def ghi"s, {"<caller> abc", "<caller> sonra"}},
        {"\0\0\0"s, {"<caller> sonra"}},
        {"\0sakl\xC4\xB1"s, {"<caller> sonra"}},
        {"\x01" "ACTION dans\0eder\x01"s, {"* caller dans", "<caller> sonra"}},
        {"ça\xC4\x9F\0"s, {"<caller> ça\xC4\x9F", "<caller> sonra"}},
        {"düz satır"s, {"<caller> düz satır", "<caller> sonra"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size()) + " bytes");
        shown.clear();
        ASSERT_TRUE(caller.send(c.line + "\nsonra\n"));
        EXPECT_TRUE(shows("<caller> sonra"));
        EXPECT_EQ(shown, c.shown);
    }
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// While the option for terminal colours is on, a peer's colour sequences
// show as colours, as in lines from the server, and a line of nothing but
// screen sequences shows nothing; with it off the line stays as it came.
TEST_F(DccChatLines, APeersTerminalColoursFollowTheColourOption)
{
    const std::string esc = "\x1B";
    SavedValues saved{dccserver_settings};
    const int saved_ansi = opt(OPT_ANSI_COLOURS);
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    struct Case {
        int option;
        std::string line;
        std::vector<std::string> shown;
    } cases[] = {
        {1, esc + "[31mkırmızı", {"<caller> \x03" "04kırmızı", "<caller> sonra"}},
        {1, esc + "[2J" + esc + "[H", {"<caller> sonra"}},
        {1, "düz", {"<caller> düz", "<caller> sonra"}},
        {0, esc + "[31mkırmızı", {"<caller> " + esc + "[31mkırmızı", "<caller> sonra"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + c.line.substr(1));
        opt_set(OPT_ANSI_COLOURS, c.option);
        shown.clear();
        ASSERT_TRUE(caller.send(c.line + "\nsonra\n"));
        EXPECT_TRUE(shows("<caller> sonra"));
        EXPECT_EQ(shown, c.shown);
    }
    opt_set(OPT_ANSI_COLOURS, saved_ansi);
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// A peer's line beeps by the chat window's own beep setting when it has
// one, and by the option for chat lines when it follows the default; the
// window out of view each time.
TEST_F(DccChatLines, APeersLineBeepsByTheWindowsOwnSetting)
{
    static int beeps = 0;
    void (*saved_beep)(int) = beep_play_hook;
    beep_play_hook = [](int) { ++beeps; };
    const int saved_sounds = opt(OPT_SOUNDS_ENABLED);
    const int saved_option = opt(OPT_BEEP_CHAT_MESSAGES);
    opt_set(OPT_SOUNDS_ENABLED, 1);
    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    WindowRecord* rec = nullptr;
    dccchat_each([&](DccChat* c) { rec = c->window; });
    ASSERT_TRUE(rec);
    struct Case {
        int own;      // the window's setting: 0 off, 1 on, 2 the default
        int option;   // the option for chat lines
        int beeps;
    } cases[] = {{1, 0, 1}, {0, 1, 0}, {2, 1, 1}, {2, 0, 0}, {1, 1, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.option));
        rec->beep = c.own;
        opt_set(OPT_BEEP_CHAT_MESSAGES, c.option);
        win_activate(conn->status_window.data(), 0);
        test_drain_events();
        beeps = 0;
        const std::string line = "satır " + std::to_string(++n);
        ASSERT_TRUE(caller.send(line + "\n"));
        EXPECT_TRUE(shows("<caller> " + line));
        EXPECT_EQ(beeps, c.beeps);
    }
    rec->beep = 2;
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    opt_set(OPT_BEEP_CHAT_MESSAGES, saved_option);
    opt_set(OPT_SOUNDS_ENABLED, saved_sounds);
    beep_play_hook = saved_beep;
}

// A peer's line as long as a line may be shows cut to the length of a
// printed line, between characters: the cut never leaves the first byte of
// a Turkish letter behind to show as a stray sign.
TEST_F(DccChatLines, APeersLongLineShowsCutBetweenCharacters)
{
    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    const std::string prefix = "<caller> ";
    // Letters of two bytes put the printed line's limit inside one letter or
    // right behind one; plain letters end it anywhere.
    for (std::size_t lead : {4140u, 4141u, 4100u}) {
        std::string line(lead, 'A');
        while (line.size() < 4150)
            line += "\xC4\x9F";  // ğ
        line.resize(4150);
        if (static_cast<unsigned char>(line.back()) == 0xC4)
            line.pop_back();
        SCOPED_TRACE(std::to_string(lead) + " plain letters");
        shown.clear();
        ASSERT_TRUE(caller.send(line + "\n"));
        ASSERT_TRUE(shows_start(prefix + line.substr(0, 4000)));
        const std::string& got = shown_starting(prefix + line.substr(0, 4000));
        EXPECT_LE(got.size(), 4150u);
        EXPECT_GE(got.size(), 4149u);
        EXPECT_EQ(got, (prefix + line).substr(0, got.size()));
        EXPECT_NE(utf8_detect(got), 0);
    }
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// A line of ours is written only to an open chat with a socket.
TEST_F(DccChatLines, OurLinesGoOutOnlyWhileTheChatIsOpen)
{
    struct Case {
        int state;
        bool with_socket;
        std::string text;
        int result;
        std::string written;
    } cases[] = {
        {kChatOpen, true, "hi there", 1, "hi there\n"},
        {kChatOpen, true, "", 1, ""},
        {kChatOpen, false, "hi", 0, ""},
        {kChatConnecting, true, "hi", 0, ""},
        {kChatOffered, true, "hi", 0, ""},
        {kChatEnded, true, "hi", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.text);
        TestWire link;
        ASSERT_TRUE(link.ok());
        DccChat* chat = open_chat("Chat amy" + std::to_string(c.state) + c.text, c.state,
                                  c.with_socket ? link.socket() : -1);
        ASSERT_TRUE(chat);
        EXPECT_EQ(dccchat_send_line(chat, c.text), c.result);
        EXPECT_EQ(link.all(), c.written);
        close_chat(chat);
    }
}

// Text typed into a chat window goes out and shows only while the chat is
// open; typed while it waits, connects or has ended, it goes nowhere and
// the error sound says so, once per line.
TEST_F(DccChatLines, TextTypedIntoAChatThatIsNotOpenBeeps)
{
    static int beeps = 0;
    void (*saved_beep)(int) = beep_play_hook;
    beep_play_hook = [](int) { ++beeps; };
    const int saved_sounds = opt(OPT_SOUNDS_ENABLED);
    opt_set(OPT_SOUNDS_ENABLED, 1);
    struct Case {
        int state;
        int beeps;
        std::string written;
    } cases[] = {
        {kChatOpen, 0, "merhaba şğİ\n"},
        {kChatOffered, 1, ""},
        {kChatConnecting, 1, ""},
        {kChatEnded, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TestWire link;
        ASSERT_TRUE(link.ok());
        DccChat* chat = open_chat("Chat amy typed" + std::to_string(c.state), c.state, link.socket());
        ASSERT_TRUE(chat);
        WindowRecord* rec = chat->window;
        beeps = 0;
        shown.clear();
        edit_set_text(rec->editbox, "merhaba şğİ");
        editbox_submit(rec, rec->editbox.get(), kSubmitNormal | kSubmitAlways, 0);
        test_drain_events();
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(link.all(), c.written);
        const bool echoed = std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
            return line.find("> merhaba şğİ") != std::string::npos;
        });
        EXPECT_EQ(echoed, c.state == kChatOpen);
        close_chat(chat);
    }
    opt_set(OPT_SOUNDS_ENABLED, saved_sounds);
    beep_play_hook = saved_beep;
}

// A line of ours shows in the chat as in a query: with our nick while own
// messages carry it, as "> text" while they do not (the chat always showed
// the nick).
TEST_F(DccChatLines, OurLineShowsAsTheOwnMessageOptionSays)
{
    const int saved = opt(OPT_PREFIX_OWN_MESSAGES);
    struct Case {
        int prefix;
        const char* line;
    } cases[] = {{1, "<me> merhaba \xC3\xA7" "ay"}, {0, "> merhaba \xC3\xA7" "ay"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestWire link;
        ASSERT_TRUE(link.ok());
        DccChat* chat = open_chat("Chat own" + std::to_string(c.prefix), kChatOpen, link.socket());
        ASSERT_TRUE(chat);
        opt_set(OPT_PREFIX_OWN_MESSAGES, c.prefix);
        shown.clear();
        ASSERT_EQ(dccchat_say(chat, "merhaba \xC3\xA7" "ay", true), 1);
        EXPECT_EQ(shown, std::vector<std::string>{c.line});
        EXPECT_EQ(link.all(), "merhaba \xC3\xA7" "ay\n");
        close_chat(chat);
    }
    opt_set(OPT_PREFIX_OWN_MESSAGES, saved);
}

// A line of ours goes to the peer in the chat window's character set: a
// window whose font has a legacy set (Turkish) sends the program's letters in
// its code page and a peer's bytes as they came, one that sends UTF-8 or has
// the default set sends UTF-8, a Shift-JIS one sends JIS; the window shows
// the letters either way.
TEST_F(DccChatLines, OurLinesGoOutInTheChatWindowsCharacterSet)
{
    const std::string said = "\xC4\xB1l\xC4\xB1k \xC5\x9F" "eker \xFD";
    struct Case {
        const char* what;
        int charset, encoding;
        std::string text, wire;
    } cases[] = {
        {"Turkish", 162, 0, said, "\xFDl\xFDk \xFE" "eker \xFD"},
        {"Turkish, show UTF-8", 162, 1, said, "\xFDl\xFDk \xFE" "eker \xFD"},
        {"Turkish, show and send UTF-8", 162, 2, said, "\xC4\xB1l\xC4\xB1k \xC5\x9F" "eker \xC4\xB1"},
        {"default set", 1, 0, said, said},
        {"Shift-JIS", 128, 0, "\xE6\x97\xA5\xE6\x9C\xAC", "\x1b$BF|K\\\x1b(B"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWire link;
        ASSERT_TRUE(link.ok());
        DccChat* chat = open_chat("Chat set" + std::to_string(n++), kChatOpen, link.socket());
        ASSERT_TRUE(chat);
        chat->window->font_charset = c.charset;
        chat->window->font_encoding = c.encoding;
        shown.clear();
        ASSERT_EQ(dccchat_say(chat, c.text, true), 1);
        ASSERT_EQ(dccchat_action(chat, c.text, false), 1);
        EXPECT_EQ(link.all(), c.wire + "\n\x01" "ACTION " + c.wire + "\x01\n");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.text), std::string::npos);
        close_chat(chat);
    }
}

// A long line of ours goes out in pieces of at most 4150 bytes (an action
// in one piece of at most 4141) cut between characters, never inside one:
// each piece the peer reads is whole UTF-8, and together they are the text.
TEST_F(DccChatLines, LongLinesOfOursAreCutBetweenCharacters)
{
    auto times = [](const std::string& unit, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += unit;
        return s;
    };
    const std::string sh = "\xC5\x9F";           // two bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
    struct Case {
        std::string text;
        std::vector<std::size_t> pieces;  // byte lengths of the lines said
        std::size_t action;               // byte length of the action's text
    } cases[] = {
        {std::string(4150, 'a'), {4150}, 4141},
        {std::string(4151, 'a'), {4150, 1}, 4141},
        {"a" + times(sh, 3000), {4149, 1852}, 4141},
        {times(sh, 3000), {4150, 1850}, 4140},
        {times(smile, 2000), {4148, 3852}, 4140},
        {"ab" + times(smile, 2000), {4150, 3852}, 4138},
        {"x", {1}, 1},
        // No characters at all: cut where the count ends.
        {std::string(5000, '\x80'), {4150, 850}, 4141},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes from " + std::to_string(static_cast<unsigned char>(c.text[0])));
        TestWire link;
        ASSERT_TRUE(link.ok());
        DccChat* chat = open_chat("Chat longline" + std::to_string(c.text.size()) + std::to_string(c.pieces.size()),
                                  kChatOpen, link.socket());
        ASSERT_TRUE(chat);
        ASSERT_EQ(dccchat_say(chat, c.text, false), 1);
        ASSERT_EQ(dccchat_action(chat, c.text, false), 1);
        const std::string wire = link.all();
        std::vector<std::string> lines;
        for (std::size_t at = 0, lf; (lf = wire.find('\n', at)) != std::string::npos; at = lf + 1)
            lines.push_back(wire.substr(at, lf - at));
        ASSERT_EQ(lines.size(), c.pieces.size() + 1);
        std::string joined;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(lines[i].size(), c.pieces[i]) << i;
            if (c.text[0] != '\x80') {
                EXPECT_NE(utf8_detect(lines[i]), 0) << i;
            }
            joined += lines[i];
        }
        EXPECT_EQ(joined, c.text);
        const std::string action = "\x01" "ACTION " + c.text.substr(0, c.action) + "\x01";
        EXPECT_EQ(lines.back(), action);
        close_chat(chat);
    }
}

// A line the person types into a file server's window goes out whole
// between the server's own texts: while the rest of a listing line still
// waits for the socket, the typed line is refused (the session goes on)
// instead of landing inside that line, and once the rest went out the next
// typed line follows it whole. Nothing is left waiting where no write
// notification of the file server would ever send it.
TEST_F(DccChatLines, LinesTypedIntoAFileServerNeverLandInsideItsOutput)
{
    TestWire link;
    ASSERT_TRUE(link.ok());
    DccChat* chat = open_chat("Serve amy", kChatOpen, link.socket());
    ASSERT_TRUE(chat);
    chat->fserve = true;
    chat->out = "okuma.txt            992B\n";
    const std::string typed = "merhaba \xC3\xA7\xC4\x9F\xC4\xB1";  // merhaba çğı

    EXPECT_EQ(dccchat_send_line(chat, typed), 0);
    EXPECT_EQ(chat->state, kChatOpen);
    EXPECT_EQ(link.all(), "");
    EXPECT_TRUE(chat->queue.empty());
    EXPECT_EQ(chat->out, "okuma.txt            992B\n");

    // The socket takes the rest (as a write notification would send it).
    chat->out.clear();
    EXPECT_EQ(dccchat_send_line(chat, typed), 1);
    EXPECT_EQ(dccchat_send_line(chat, typed), 1);
    EXPECT_EQ(link.all(), typed + "\n" + typed + "\n");
    EXPECT_TRUE(chat->queue.empty());
    EXPECT_EQ(chat->state, kChatOpen);
    close_chat(chat);
}

// A file-server peer that sends many commands in one packet has them served
// one at a time across turns of the event loop: each command may walk a big
// folder, and a packet of them used to hold the whole program for as long
// as they all took. None of them is lost; a plain chat still takes every
// line of a read at once.
TEST_F(DccChatLines, AFileServerServesAPacketOfCommandsOneAtATime)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home, main_settings.fserve_welcome};
    main_settings.fserve_home = settings.path();
    main_settings.fserve_welcome.clear();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    dccserver_settings.fserve = dccserver_settings.chats = 1;
    dccserver_settings.port = free_port();
    ASSERT_EQ(dccserver_start(), 1);
    struct Case {
        const char* request;
        const char* nick;
        std::size_t first_turn;  // lines handled by the first read
    } cases[] = {{"110 files\n", "files", 1}, {"100 talker\n", "talker", 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        ServerCaller caller(dccserver_settings.port);
        ASSERT_TRUE(caller.ok());
        ASSERT_TRUE(caller.send(k.request));
        const std::string prompt = "[\\]\n";
        if (k.first_turn == 1) {
            ASSERT_NE(caller.read_until(prompt).find(prompt), std::string::npos);
        } else {
            ASSERT_EQ(caller.answer().rfind("101 me", 0), 0u);
        }
        DccChat* chat = dccchat_find_by_nick(k.nick, -1);
        ASSERT_TRUE(chat);
        std::string packet;
        for (int i = 0; i < 12; ++i)
            packet += "cd .\n";
        shown.clear();
        ASSERT_TRUE(caller.send(packet));
        pollfd p{chat->socket, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        const std::string line = "<" + std::string(k.nick) + "> cd .";
        // One read notification, handled at once.
        send_app_message(WM_APP_DCCCHAT_SOCKET, static_cast<uintptr_t>(chat->socket), FD_READ);
        EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), line)), k.first_turn);
        // The rest follow, each answered.
        for (int i = 0; i < 400 && std::count(shown.begin(), shown.end(), line) < 12; ++i)
            QTest::qWait(5);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), line), 12);
        if (k.first_turn == 1) {
            std::string answers = caller.read_until(prompt);
            for (int i = 0; i < 400 && std::count(answers.begin(), answers.end(), '\n') < 12; ++i)
                answers += caller.read_until(prompt);
            std::size_t prompts = 0;
            for (std::size_t at = 0; (at = answers.find(prompt, at)) != std::string::npos; at += prompt.size())
                ++prompts;
            EXPECT_EQ(prompts, 12u);
        }
    }
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// A peer of a chat asks for a sound we do not have: scripts hear of it with
// the partner as $nick and the name as $filename, once for each request,
// and a halt ends the request with nothing shown; a sound that is there
// plays and is no NOSOUND.
TEST_F(DccChatLines, AMissingRequestedSoundIsHeardFromTheChatsPartner)
{
    static std::vector<std::string> heard;
    heard.clear();
    event_startup_hold = 0;
    const int saved_events = opt(OPT_REMOTE_EVENTS);
    const int saved_accept = opt(OPT_SOUND_ACCEPT_REQUESTS);
    opt_set(OPT_REMOTE_EVENTS, 1);
    opt_set(OPT_SOUND_ACCEPT_REQUESTS, 1);
    event_switches_follow_options();
    int (*saved_play)(const std::string&, std::string&) = ctcp_sound_play;
    // Only "ding.wav" is in the sound folders.
    ctcp_sound_play = [](const std::string& name, std::string&) { return name == "ding.wav" ? 1 : -1; };
    script_register_command("soundnote", [](CommandCall& call) {
        heard.emplace_back(call.rest());
        return 1;
    });
    remote_files_free_all();
    const std::string script = settings.path() + "nosound.kst";
    std::ofstream(script) << "on *:NOSOUND:{ soundnote $nick $filename | if ($filename == sus.wav) halt }\n";
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));

    SavedValues saved{dccserver_settings};
    std::optional<ServerCaller> called;
    call_for_chat(called);
    if (HasFatalFailure())
        return;
    ServerCaller& caller = *called;
    struct Case {
        std::string line;
        std::vector<std::string> heard;
        std::string shown;  // empty: nothing of the request shows
    } cases[] = {
        {"\x01SOUND yok.wav\x01", {"caller yok.wav"}, "[caller SOUND]"},
        {"\x01SOUND yok.wav\x01", {"caller yok.wav"}, "[caller SOUND]"},
        {"\x01SOUND \"iki kelime.wav\" selam\x01", {"caller iki kelime.wav"}, "* caller selam"},
        {"\x01SOUND ..\\gizli.wav\x01", {"caller ..\\gizli.wav"}, "[caller SOUND]"},
        {"\x01SOUND sus.wav\x01", {"caller sus.wav"}, ""},
        {"\x01SOUND ding.wav\x01", {}, "[caller SOUND]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        heard.clear();
        shown.clear();
        ASSERT_TRUE(caller.send(c.line + "\n"));
        ASSERT_TRUE(caller.send("sonra\n"));
        EXPECT_TRUE(shows("<caller> sonra"));
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(shown.size(), c.shown.empty() ? 1u : 2u);
        if (!c.shown.empty() && !shown.empty()) {
            EXPECT_EQ(shown.front(), c.shown);
        }
    }
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    remote_files_free_all();
    ctcp_sound_play = saved_play;
    opt_set(OPT_REMOTE_EVENTS, saved_events);
    opt_set(OPT_SOUND_ACCEPT_REQUESTS, saved_accept);
    event_switches_follow_options();
}

}  // namespace
