// JOIN, PART, KICK, QUIT, NICK and KILL through the fake link, with real
// (offscreen) channel windows.
#include <gtest/gtest.h>
#include "program/subsystems.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "app/child_widgets.h"
#include "model/connection.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "commands/member_commands.h"
#include "core/record_slots.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "model/nick_list.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/membership.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/dispatch/server_commands.h"
#include "irc/lists/address_list.h"
#include "irc/numerics/isupport.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "commands/channel_commands.h"
#include "event_script.h"
#include "printed_lines.h"
#include "support/test_wire.h"

#include <functional>
#include <memory>

namespace {

// What the print path stored: "window|text" in the channel windows, the
// text alone in the status window.
std::vector<std::string> m_status, m_window;

// A script whose before-phase handler of the event halts its default ("" no
// script), for the life of the object.
std::unique_ptr<EventScript> halting(const std::string& event)
{
    if (event.empty()) return nullptr;
    const bool channel_event = event == "JOIN" || event == "PART" || event == "KICK";
    auto script = std::make_unique<EventScript>(
        std::vector<std::string>{"on ^*:" + event + (channel_event ? ":#" : "") + ":halt"});
    EXPECT_TRUE(script->loaded());
    return script;
}

QMainWindow* frame = nullptr;

class Membership : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    // A link registered as "me" on its wire, with the usual channel kinds.
    static void start_link(Connection* c, TestWire& w)
    {
        ASSERT_TRUE(w.ok());
        w.attach(c);
        c->live_identity[2] = "me";
        irc_state_new_link(c);
        conn_set_isupport_defaults(c);
        c->chan_types = "#&+";
        ial_init(c);
    }

    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
            static int argc = 1;
            static char name[] = "kest_irc_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        if (!frame) {
            frame = new QMainWindow();
            auto* area = new QMdiArea(frame);
            frame->setCentralWidget(area);
            mdi_client_create(area);
            frame->show();
        }
        options_reset();
        irc_membership_install();
        app_wire_irc_membership();
        membership_settings = MembershipSettings();
        m_status.clear(); m_window.clear();
        conn = conn_new(nullptr);
        start_link(conn, wire);
        if (HasFatalFailure())
            return;
        status_ = buffer_window_open(conn, "Status", kWinStatus);
        line_printed.add_once(printed_listener_, 0, [this](const LinePrinted& l) {
            if (l.event != kPrintStored || !l.first_part || l.separator) return;
            if (l.rec == status_) m_status.emplace_back(l.text);
            else m_window.push_back(l.rec->name + "|" + std::string(l.text));
        });
    }
    void TearDown() override
    {
        line_printed.drop(printed_listener_);
        buffer_window_free(status_);
        for (WindowRecord* w = win_list; w;) {
            WindowRecord* next = w->next;
            if (w->conn == conn && w->hwnd.get()) win_close(w->hwnd.get());
            w = next;
        }
        ial_clear(1, conn);
        conn->socket = -1;
        conn_free(conn);
    }
    void feed(const std::string& line) { irc_dispatch_line(line, conn); }
    WindowRecord* chan(const std::string& name)
    {
        WindowRecord* w = win_find_by_name(name, conn);
        return w && w->type == kWinChannel && w->hwnd.get() ? w : nullptr;
    }
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status_ = nullptr;
    int printed_listener_ = 0;
};

TEST_F(Membership, OwnJoinOpensTheChannelWindowAndAsksForModes)
{
    struct Case {
        const char* line;
        const char* window;     // expected window name, "" none
        std::vector<std::string> sent;
    } cases[] = {
        {":me!u@h JOIN :#chan\x07o", "#chan", {"MODE #chan\n"}},
        {":me!u@h JOIN +plus", "+plus", {}},
        {":ME!u@h JOIN :#Case", "#Case", {"MODE #Case\n"}},
        // A channel name ends at a blank as at a bell.
        {":me!u@h JOIN :#yeni kanal adı", "#yeni", {"MODE #yeni\n"}},
        {":me!u@h JOIN :notachannel", "", {"PART notachannel\n"}},
        // No channel at all: nothing to leave, nothing sent.
        {":me!u@h JOIN", "", {}},
        {":me!u@h JOIN :", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        wire.clear();
        feed(c.line);
        EXPECT_EQ(wire.lines(), c.sent);
        if (*c.window) {
            WindowRecord* w = chan(c.window);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->hwnd.get()->objectName().toStdString(), "Kest_Channel");
            EXPECT_NE(nicklist_find(w, "me"), nullptr);
            EXPECT_EQ(chan_membership(w)->joined, 1);
        }
    }
    EXPECT_EQ(conn->own_address, "u@h");
}

// The names that answer our own join fill the new channel's nick list without
// a word in the status window, unless the option asks for every NAMES reply;
// a NAMES asked for afterwards is shown, the second time as the first.
TEST_F(Membership, TheNamesOfOurOwnJoinAreQuietUnlessAskedFor)
{
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        opt_set(OPT_SHOW_NAMES_REPLIES, option);
        const std::string name = option ? "#çay" : "#ıhlamur";
        const std::vector<std::string> reply = {":srv 353 me = " + name + " :me @ayşe",
                                                ":srv 353 me = " + name + " :çağrı",
                                                ":srv 366 me " + name + " :End of /NAMES list."};
        const std::vector<std::string> shown = {name + " me @ayşe", name + " çağrı", "End of /NAMES list."};
        m_status.clear();
        feed(":me!u@h JOIN :" + name);
        for (const std::string& line : reply) feed(line);
        WindowRecord* w = chan(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(nicklist_count(w), 3);
        EXPECT_EQ(m_status, option ? shown : std::vector<std::string>{});
        for (int again = 0; again < 2; ++again) {
            m_status.clear();
            for (const std::string& line : reply) feed(line);
            EXPECT_EQ(m_status, shown);
        }
    }
}

// A join noted to open its window minimised (/join -n, /hop -n) that lands
// in a window already open takes its note with it: the next window of that
// name opens as usual. Another channel's note stays for its own join.
TEST_F(Membership, AJoinIntoAnOpenWindowTakesItsOpenNote)
{
    auto minimised = [this](const char* name) {
        WindowRecord* w = chan(name);
        return w && win_container(w->hwnd.get()) && win_container(w->hwnd.get())->isMinimized();
    };
    feed(":me!u@h JOIN #a");
    ASSERT_NE(chan("#a"), nullptr);
    irc_note_joining("#a,#b", 1, conn);
    feed(":me!u@h JOIN #a");   // into the open window
    feed(":me!u@h JOIN #b");   // a new window: opened minimised, as noted
    EXPECT_TRUE(minimised("#b"));
    EXPECT_FALSE(minimised("#a"));
    win_close(chan("#a")->hwnd.get());
    QCoreApplication::processEvents();
    ASSERT_EQ(chan("#a"), nullptr);
    feed(":me!u@h JOIN #a");
    ASSERT_NE(chan("#a"), nullptr);
    EXPECT_FALSE(minimised("#a"));
}

TEST_F(Membership, OthersJoinPartKickAndTheirLines)
{
    feed(":me!u@h JOIN #a");
    WindowRecord* w = chan("#a");
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* line;
        const char* halt;
        const char* nick;       // the nick whose membership is checked
        bool member;
        std::vector<std::string> lines;  // window lines expected
        bool in_ial;
    } cases[] = {
        {":bob!b@h JOIN #a", "", "bob", true, {"#a|* Giriş: bob (b@h)"}, true},
        {":cat!c@h JOIN #a", "JOIN", "cat", true, {}, true},
        {":bob!b@h PART #a :bye now", "", "bob", false, {"#a|* Ayrıldı: bob (b@h) (bye now\x0F)"}, false},
        {":cat!c@h PART #a", "PART", "cat", false, {}, false},
        {":dan!d@h JOIN #a", "", "dan", true, {"#a|* Giriş: dan (d@h)"}, true},
        {":me!u@h KICK #a dan :out", "", "dan", false, {"#a|* dan me Tarafından Kanaldan Atıldı (out\x0F)"}, false},
        {":eve!e@h JOIN #a", "", "eve", true, {"#a|* Giriş: eve (e@h)"}, true},
        {":me!u@h KICK #a eve", "KICK", "eve", false, {}, false},
    };
    opt_set(OPT_SHOW_ADDRESSES, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_window.clear();
        const auto script = halting(c.halt);
        feed(c.line);
        EXPECT_EQ(nicklist_find(w, c.nick) != nullptr, c.member);
        EXPECT_EQ(m_window, c.lines);
        IalResult r;
        EXPECT_EQ(ial_lookup(c.nick, r, conn) != nullptr, c.in_ial);
    }
    // The caption counts the members.
    win_update_title(w, nullptr);
    EXPECT_EQ(w->hwnd.get()->windowTitle().toStdString().rfind("#a [1]", 0), 0u);
}

// A burst of lines read from the link holds the channel captions back: the
// member count is set once, when the burst ends, from the state at its end.
TEST_F(Membership, CaptionsHeldThroughABurstShowTheCountWhenReleased)
{
    auto title = [](WindowRecord* w) { return w->hwnd.get()->windowTitle().toStdString(); };
    feed(":me!u@h JOIN #a");
    feed(":me!u@h JOIN #b");
    WindowRecord* a = chan("#a");
    WindowRecord* b = chan("#b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(title(a).rfind("#a [1]", 0), 0u);

    // Outside a burst a join shows at once.
    feed(":ann!a@h JOIN #a");
    EXPECT_EQ(title(a).rfind("#a [2]", 0), 0u);
    EXPECT_FALSE(caption_is_held(a));

    captions_hold();
    captions_hold();  // a nested hold (a read loop entered again)
    feed(":bob!b@h JOIN #a");
    feed(":cat!c@h JOIN #a");
    feed(":ann!a@h PART #a");
    feed(":dan!d@h JOIN #b");
    EXPECT_EQ(title(a).rfind("#a [2]", 0), 0u);
    EXPECT_EQ(title(b).rfind("#b [1]", 0), 0u);
    EXPECT_TRUE(caption_is_held(a));
    EXPECT_TRUE(caption_is_held(b));
    // We leave #b while it waits: its window goes and the release passes it by.
    feed(":me!u@h PART #b");
    captions_release();
    EXPECT_EQ(title(a).rfind("#a [2]", 0), 0u);  // the outer hold still stands
    captions_release();
    EXPECT_EQ(title(a).rfind("#a [3]", 0), 0u);
    EXPECT_FALSE(caption_is_held(a));
    // A release without a hold changes nothing and holds nothing after it.
    captions_release();
    feed(":eve!e@h JOIN #a");
    EXPECT_EQ(title(a).rfind("#a [4]", 0), 0u);
}

TEST_F(Membership, WhereTheLinesGo)
{
    feed(":me!u@h JOIN #a");
    WindowRecord* w = chan("#a");
    ASSERT_NE(w, nullptr);
    struct Case {
        int global;
        int window_choice;
        int channel_name;
        const char* win_line;
        const char* status_line;
    } cases[] = {
        {0, 0, 0, "#a|* Giriş: x", ""},
        {1, 0, 0, "", "* Giriş: x"},
        {1, 0, 1, "", "* Giriş #a: x"},
        {0, 0, 1, "#a|* Giriş: x", ""},
        {0, 2, 0, "", "* Giriş: x"},
        {1, 1, 0, "#a|* Giriş: x", ""},
        {0, 5, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.global << "/" << c.window_choice << "/" << c.channel_name);
        membership_settings.joins_in = c.global;
        opt_set(OPT_SHORT_JOINS_PARTS, c.channel_name);
        chan_membership(w)->show_joins_in = c.window_choice;
        m_window.clear();
        m_status.clear();
        feed(":x JOIN #a");
        EXPECT_EQ(m_window.empty() ? std::string() : m_window[0], c.win_line);
        EXPECT_EQ(m_status.empty() ? std::string() : m_status[0], c.status_line);
        feed(":x PART #a");
    }
}

TEST_F(Membership, NickChangeKeepsPrefixesAndRenamesTheAddress)
{
    feed(":me!u@h JOIN #a");
    feed(":me!u@h JOIN #b");
    WindowRecord* a = chan("#a");
    WindowRecord* b = chan("#b");
    ASSERT_TRUE(a && b);
    feed(":bob!b@h JOIN #a");
    feed(":bob!b@h JOIN #b");
    ial_set_note("bob", "friend", conn);
    const int op = nicklist_prefix_bit(conn, '@');
    const int voice = nicklist_prefix_bit(conn, '+');
    nicklist_update("bob", a, kNickAddOrChange, op);
    nicklist_update("bob", b, kNickAddOrChange, voice);
    const int bits_a = nicklist_update("bob", a, kNickTest, 0);
    const int bits_b = nicklist_update("bob", b, kNickTest, 0);
    m_window.clear();
    feed(":bob!b@h NICK :zed");
    EXPECT_EQ(nicklist_find(a, "bob"), nullptr);
    EXPECT_EQ(nicklist_update("zed", a, kNickTest, 0), bits_a);
    EXPECT_EQ(nicklist_update("zed", b, kNickTest, 0), bits_b);
    EXPECT_NE(bits_a, bits_b);
    IalResult r;
    ASSERT_NE(ial_lookup("zed", r, conn), nullptr);
    EXPECT_EQ(r.text, "zed!b@h");
    std::string mark;
    ial_query("zed", "", 1, ".mark", 1, mark, conn);
    EXPECT_EQ(mark, "friend");
    EXPECT_EQ(ial_lookup("bob", r, conn), nullptr);
    EXPECT_EQ(m_window, (std::vector<std::string>{"#a|* bob Nick değişerek zed Oldu", "#b|* bob Nick değişerek zed Oldu"}));

    // Our own change: the status line and the nick slot.
    m_status.clear();
    feed(":me!u@h NICK :me2");
    EXPECT_EQ(membership_own_nick(conn), "me2");
    EXPECT_NE(nicklist_find(a, "me2"), nullptr);
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.back(), "* Artık Nickiniz me2");
    // A halted NICK event shows nothing but still renames.
    m_window.clear();
    {
        const auto script = halting("NICK");
        feed(":zed!b@h NICK :yan");
    }
    EXPECT_TRUE(m_window.empty());
    EXPECT_NE(nicklist_find(b, "yan"), nullptr);
}

// A query follows its user's NICK: it is found by the new name (case
// ignored) and no longer by the old one; a query of the same name on another
// connection is left alone.
TEST_F(Membership, NickRenamesTheQueryAndItsLookups)
{
    WindowRecord* q = buffer_window_open(conn, "bob", kWinQuery, kQueryPrivate);
    Connection* other = conn_new(nullptr);
    ASSERT_TRUE(q && other);
    WindowRecord* q_other = buffer_window_open(other, "Bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(q_other);
    struct Step {
        const char* line;
        const char* name;     // the query's name after the line
        const char* gone;     // a name that finds no query of the connection now
    } steps[] = {
        {":bob!b@h NICK :zed", "zed", "bob"},
        {":zed!b@h NICK :Zed", "Zed", "bob"},   // case only: same window
        {":ZED!b@h NICK :yan", "yan", "zed"},
        {":yan!b@h NICK :bob", "bob", "yan"},   // back to the first name
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        feed(st.line);
        EXPECT_EQ(q->name, st.name);
        std::string upper = st.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(win_find_by_name(upper, conn), q);
        EXPECT_EQ(win_find_by_name(st.gone, conn), nullptr);
        EXPECT_EQ(win_find_by_name("bob", other), q_other);
        EXPECT_EQ(q_other->name, "Bob");
    }
    buffer_window_free(q_other);
    buffer_window_free(q);
    other->socket = -1;
    conn_free(other);
}

TEST_F(Membership, QuitAndKillLeaveEveryChannel)
{
    feed(":me!u@h JOIN #a");
    feed(":me!u@h JOIN #b");
    WindowRecord* a = chan("#a");
    WindowRecord* b = chan("#b");
    ASSERT_TRUE(a && b);
    for (const char* l : {":bob!b@h JOIN #a", ":bob!b@h JOIN #b", ":cat!c@h JOIN #a"}) feed(l);
    struct Case {
        const char* line;
        const char* halt;
        const char* nick;
        std::vector<std::string> window_lines;
        std::vector<std::string> status_lines;
        bool ial_kept;  // a nick that quit is dropped from the address list
    } cases[] = {
        {":bob!b@h QUIT :gone", "", "bob",
         {"#a|* bob (b@h) Çıktı (gone\x0F)", "#b|* bob (b@h) Çıktı (gone\x0F)"}, {}, false},
        {":cat!c@h QUIT", "QUIT", "cat", {}, {}, false},
        {":nobody!n@h QUIT :x", "", "nobody", {}, {"* nobody (n@h) Çıktı (x\x0F)"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_window.clear();
        m_status.clear();
        const auto script = halting(c.halt);
        feed(c.line);
        EXPECT_EQ(nicklist_find(a, c.nick), nullptr);
        EXPECT_EQ(nicklist_find(b, c.nick), nullptr);
        EXPECT_EQ(m_window, c.window_lines);
        EXPECT_EQ(m_status, c.status_lines);
        IalResult r;
        EXPECT_EQ(ial_lookup(c.nick, r, conn) != nullptr, c.ial_kept);
    }
    feed(":dan!d@h JOIN #b");
    m_status.clear();
    feed(":oper!o@h KILL dan :spam");
    EXPECT_EQ(nicklist_find(b, "dan"), nullptr);
    EXPECT_EQ(m_status, (std::vector<std::string>{"* dan oper tarafından Killlendi (spam)"}));
    feed(":oper!o@h KILL me :bye");
    EXPECT_EQ(conn->quitting, 1);
}

// The reasons of PART, KICK and QUIT and a WALLOPS text from others lose
// the codes the strip option names, in the line shown and in the event's
// text; what we send ourselves keeps its codes, and so does everything while
// the option names none.
TEST_F(Membership, ReasonsLoseTheCodesTheStripOptionNames)
{
    SavedValues saved{strip_setting_flags};
    feed(":me!u@h JOIN #a");
    WindowRecord* a = chan("#a");
    ASSERT_NE(a, nullptr);
    EventScript script({"on *:PART:#:heard part $1- $stripped", "on *:KICK:#:heard kick $1- $stripped",
                        "on *:QUIT:heard quit $1- $stripped", "on *:WALLOPS:*:heard wallops $1- $stripped"});
    ASSERT_TRUE(script.loaded());
    const std::string red = "\x03" "04red\x03 \x02" "bold\x02";
    struct Case {
        int strip;
        std::string line;
        std::string shown;   // the line in #a or, for a wallops, in the status window
        std::string heard;
    } cases[] = {
        {kStripColour | kStripBold, ":bob!b@h PART #a :" + red, "#a|* Ayrıldı: bob (b@h) (red bold\x0F)", "part red bold 4"},
        {kStripColour, ":bob!b@h PART #a :" + red, "#a|* Ayrıldı: bob (b@h) (red \x02" "bold\x02\x0F)",
         "part red \x02" "bold\x02 2"},
        {0, ":bob!b@h PART #a :" + red, "#a|* Ayrıldı: bob (b@h) (" + red + "\x0F)", "part " + red + " 0"},
        {kStripColour | kStripBold, ":cat!c@h KICK #a bob :" + red,
         "#a|* bob cat Tarafından Kanaldan Atıldı (red bold\x0F)", "kick red bold 4"},
        {kStripColour | kStripBold, ":me!u@h KICK #a bob :" + red,
         "#a|* bob me Tarafından Kanaldan Atıldı (" + red + "\x0F)", "kick " + red + " 0"},
        {kStripColour | kStripBold, ":bob!b@h QUIT :" + red, "#a|* bob (b@h) Çıktı (red bold\x0F)",
         "quit red bold 4"},
        {kStripColour | kStripBold, ":srv WALLOPS :" + red, "!srv! red bold", "wallops red bold 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        strip_setting_flags = c.strip;
        if (!nicklist_find(a, "bob")) feed(":bob!b@h JOIN #a");
        m_window.clear();
        m_status.clear();
        script_heard.clear();
        feed(c.line);
        const std::vector<std::string>& shown = c.line.find("WALLOPS") != std::string::npos ? m_status : m_window;
        EXPECT_EQ(shown, std::vector<std::string>{c.shown});
        EXPECT_EQ(script_heard, std::vector<std::string>{c.heard});
    }
}

// A QUIT or a NICK reaches exactly the channels that hold the nick, in
// window order: not a channel of the same connection without it, not the
// same channel on another connection, and a channel closed and joined again
// under another case of its name.
TEST_F(Membership, QuitAndNickReachOnlyTheChannelsHoldingTheNick)
{
    Connection* other = conn_new(nullptr);
    ASSERT_TRUE(other);
    TestWire other_wire;
    start_link(other, other_wire);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* l : {":me!u@h JOIN #a", ":me!u@h JOIN #b", ":me!u@h JOIN #c"}) feed(l);
    irc_dispatch_line(":me!u@h JOIN #a", other);
    irc_dispatch_line(":bob!b@h JOIN #a", other);
    WindowRecord* far_a = win_find_channel("#a", other);
    ASSERT_TRUE(far_a && chan("#a") && chan("#b") && chan("#c"));
    ASSERT_NE(far_a, chan("#a"));
    // The window of #c closes and comes back as #C.
    feed(":me!u@h PART #c");
    ASSERT_EQ(chan("#c"), nullptr);
    feed(":me!u@h JOIN #C");
    ASSERT_NE(chan("#C"), nullptr);
    for (const char* l : {":bob!b@h JOIN #a", ":bob!b@h JOIN #C", ":cat!c@h JOIN #b"}) feed(l);

    struct Case {
        const char* line;
        std::vector<std::string> window_lines;
    } cases[] = {
        // Case only: the member keeps its windows and takes the new case.
        {":bob!b@h NICK :BOB", {"#a|* bob Nick değişerek BOB Oldu", "#C|* bob Nick değişerek BOB Oldu"}},
        {":BOB!b@h NICK :zed", {"#a|* BOB Nick değişerek zed Oldu", "#C|* BOB Nick değişerek zed Oldu"}},
        // The old name finds nobody now.
        {":bob!b@h NICK :yan", {}},
        {":zed!b@h QUIT :gone", {"#a|* zed (b@h) Çıktı (gone\x0F)", "#C|* zed (b@h) Çıktı (gone\x0F)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_window.clear();
        feed(c.line);
        EXPECT_EQ(m_window, c.window_lines);
        EXPECT_EQ(nicklist_find(chan("#b"), "bob"), nullptr);
        EXPECT_NE(nicklist_find(chan("#b"), "cat"), nullptr);
        // The same channel on the other connection keeps its member as it was.
        ASSERT_NE(nicklist_find(far_a, "bob"), nullptr);
        EXPECT_EQ(std::string(nicklist_find(far_a, "bob")->text), "bob");
    }
    EXPECT_EQ(nicklist_find(chan("#a"), "zed"), nullptr);
    EXPECT_EQ(nicklist_find(chan("#C"), "zed"), nullptr);

    // An address stays while another channel still holds its nick.
    feed(":dan!d@h JOIN #a");
    feed(":dan!d@h JOIN #C");
    IalResult r;
    feed(":dan!d@h PART #a");
    EXPECT_NE(ial_lookup("dan", r, conn), nullptr);
    feed(":dan!d@h PART #C");
    EXPECT_EQ(ial_lookup("dan", r, conn), nullptr);

    if (far_a->hwnd.get()) win_close(far_a->hwnd.get());
    ial_clear(1, other);
    other->socket = -1;
    conn_free(other);
}

// Whether another channel still holds a member decides whether its address
// stays: only an open channel of the same connection counts, never the one
// it is leaving, and a closed window holds nobody.
TEST_F(Membership, SharingAChannelCountsOnlyOtherOpenChannelsOfTheLink)
{
    Connection* other = conn_new(nullptr);
    ASSERT_TRUE(other);
    TestWire other_wire;
    start_link(other, other_wire);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* l : {":me!u@h JOIN #a", ":me!u@h JOIN #b", ":bob!b@h JOIN #a", ":bob!b@h JOIN #b",
                          ":cat!c@h JOIN #a"})
        feed(l);
    irc_dispatch_line(":me!u@h JOIN #far", other);
    irc_dispatch_line(":cat!c@h JOIN #far", other);
    irc_dispatch_line(":dan!d@h JOIN #far", other);
    WindowRecord* a = chan("#a");
    WindowRecord* b = chan("#b");
    WindowRecord* far = win_find_channel("#far", other);
    ASSERT_TRUE(a && b && far);
    struct Case {
        const char* nick;
        Connection* link;
        WindowRecord* skip;
        int shares;
    } cases[] = {
        {"bob", conn, nullptr, 1}, {"bob", conn, a, 1},     {"BOB", conn, b, 1},
        {"cat", conn, nullptr, 1}, {"cat", conn, a, 0},     {"cat", other, far, 0},
        {"cat", other, a, 1},      {"dan", conn, nullptr, 0}, {"nobody", conn, nullptr, 0},
        {"", conn, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + (c.link == other ? " on the other link" : ""));
        EXPECT_EQ(ial_shares_channel(c.nick, c.link, c.skip), c.shares);
    }
    // #b closes: bob is on #a only, and leaving it leaves no channel.
    feed(":me!u@h PART #b");
    ASSERT_EQ(chan("#b"), nullptr);
    EXPECT_EQ(ial_shares_channel("bob", conn, a), 0);
    IalResult r;
    EXPECT_NE(ial_lookup("bob", r, conn), nullptr);
    feed(":bob!b@h PART #a");
    EXPECT_EQ(ial_lookup("bob", r, conn), nullptr);

    if (far->hwnd.get()) win_close(far->hwnd.get());
    ial_clear(1, other);
    other->socket = -1;
    conn_free(other);
}

TEST_F(Membership, OwnPartAndKickCloseOrKeepTheWindow)
{
    struct Case {
        const char* leave;
        int rejoin;
        int keep;
        bool window_stays;
        std::vector<std::string> joins;  // the JOIN lines the leaving sent
        std::vector<std::string> window_lines;
        int join_sent = 0;  // a /hop sent its JOIN behind the PART
    } cases[] = {
        {":me!u@h PART #a|quit :bye", 0, 0, false, {}, {}},
        {":me!u@h PART #a|quit :hop", 0, 0, true, {}, {}, 1},
        // The rejoin runs /join in plain mode: the "|" is not a separator.
        {":op!o@h KICK #a|quit me :out", 1, 0, true, {"JOIN #a|quit\n"},
         {"#a|quit|* op Tarafından Atıldınız (out\x0F)", "#a|quit|* Tekrar Girilmeye Çalışılıyor..."}},
        {":op!o@h KICK #a|quit me", 0, 1, true, {}, {"#a|quit|* #a|quit Kanalından op Tarafından Atıldınız"}},
        {":op!o@h KICK #a|quit me", 0, 0, false, {}, {"#a|quit|* op Tarafından Atıldınız"}},
    };
    // Connected, so that the rejoin's /join sends its line.
    script_engine_init();
    channel_commands_register();
    conn->connected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave);
        feed(":me!u@h JOIN #a|quit");
        feed(":bob!b@h JOIN #a|quit");
        ASSERT_NE(chan("#a|quit"), nullptr);
        opt_set(OPT_REJOIN_ON_KICK, c.rejoin);
        opt_set(OPT_KEEP_CHANNELS_OPEN, c.keep);
        wire.clear();
        m_window.clear();
        m_status.clear();
        chan("#a|quit")->chan_state = c.join_sent;
        feed(c.leave);
        EXPECT_EQ(chan("#a|quit") != nullptr, c.window_stays);
        std::vector<std::string> joins;
        for (const std::string& l : wire.lines())
            if (l.rfind("JOIN ", 0) == 0) joins.push_back(l);
        EXPECT_EQ(joins, c.joins);
        EXPECT_EQ(m_window, c.window_lines);
        IalResult r;
        EXPECT_EQ(ial_lookup("bob", r, conn), nullptr);  // no shared channel left
        if (WindowRecord* w = chan("#a|quit")) {
            EXPECT_EQ(nicklist_count(w), 0);
            // The rejoin brings us back into the same window.
            feed(":me!u@h JOIN #a|quit");
            EXPECT_EQ(chan("#a|quit"), w);
            EXPECT_EQ(chan_membership(w)->rejoin_pending, 0);
            EXPECT_NE(nicklist_find(w, "me"), nullptr);
            feed(":me!u@h PART #a|quit");
        }
        EXPECT_EQ(chan("#a|quit"), nullptr);
    }
    conn->connected = 0;
}

// The options on the IRC page decide what a kick of ours leaves: rejoining
// wins over keeping the window, our own kick is never rejoined, and a kept
// window says who kicked us.
TEST_F(Membership, KeepingTheWindowAfterOurKickFollowsTheOption)
{
    struct Case {
        const char* kick;
        int rejoin;
        int keep;
        bool window_stays;
        bool rejoined;
        std::vector<std::string> window_lines;
    } cases[] = {
        {":op!o@h KICK #k me", 1, 1, true, true, {"#k|* op Tarafından Atıldınız", "#k|* Tekrar Girilmeye Çalışılıyor..."}},
        {":me!u@h KICK #k me :self", 1, 1, true, false, {"#k|* #k Kanalından me Tarafından Atıldınız (self\x0F)"}},
        {":op!o@h KICK #k me :out", 0, 1, true, false, {"#k|* #k Kanalından op Tarafından Atıldınız (out\x0F)"}},
        {":me!u@h KICK #k me :self", 1, 0, false, false, {"#k|* me Tarafından Atıldınız (self\x0F)"}},
    };
    script_engine_init();
    channel_commands_register();
    conn->connected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kick);
        feed(":me!u@h JOIN #k");
        ASSERT_NE(chan("#k"), nullptr);
        opt_set(OPT_REJOIN_ON_KICK, c.rejoin);
        opt_set(OPT_KEEP_CHANNELS_OPEN, c.keep);
        m_window.clear();
        feed(c.kick);
        EXPECT_EQ(chan("#k") != nullptr, c.window_stays);
        EXPECT_EQ(m_window, c.window_lines);
        if (WindowRecord* w = chan("#k")) {
            EXPECT_EQ(chan_membership(w)->rejoin_pending, c.rejoined ? 1 : 0);
            EXPECT_EQ(nicklist_count(w), 0);
            feed(":me!u@h JOIN #k");
            EXPECT_EQ(chan("#k"), w);
            feed(":me!u@h PART #k");
        }
        EXPECT_EQ(chan("#k"), nullptr);
    }
    conn->connected = 0;
}

// While a part, kick or quit runs its events the member is marked as
// leaving; /updatenl in the handler takes it off the list at once and
// leaves the others alone.
namespace leaving_probe {
Connection* conn = nullptr;
std::string nick;
int value = -1;
bool gone_after_update = false;
bool others_kept = false;
// "probe", run by the before-phase handlers of PART, KICK and QUIT.
int probe(CommandCall&)
{
    WindowRecord* rec = win_find_by_name("#a", conn);
    if (!rec) return 1;
    NickEntry* e = nicklist_find(rec, nick);
    value = e ? e->extra[kNickValue] : -1;
    CommandCall call;
    call.tokens = {"updatenl"};
    call.conn = conn;
    cmd_updatenl(call);
    gone_after_update = nicklist_find(rec, nick) == nullptr;
    others_kept = nicklist_find(rec, "cat") != nullptr && nicklist_find(rec, "cat")->extra[kNickValue] == 0;
    return 1;
}
}  // namespace leaving_probe

TEST_F(Membership, LeavingMembersAreMarkedUntilTheListIsUpdated)
{
    struct Case {
        const char* line;
        const char* nick;
        int value;
        bool cat_stays;  // "cat" is not the one leaving
    } cases[] = {
        {":bob!b@h PART #a :bye", "bob", kLeaving, true},
        {":me!u@h KICK #a bob :out", "bob", kLeaving, true},
        {":bob!b@h QUIT :gone", "bob", kLeaving, true},
        {":me!u@h PART #a", "me", kLeavingChannel, true},
    };
    EventScript script({"on ^*:PART:#:probe", "on ^*:KICK:#:probe", "on ^*:QUIT:probe"});
    ASSERT_TRUE(script.loaded());
    script_register_command("probe", leaving_probe::probe);
    leaving_probe::conn = conn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(":me!u@h JOIN #a");
        feed(":bob!b@h JOIN #a");
        feed(":cat!c@h JOIN #a");
        ASSERT_NE(chan("#a"), nullptr);
        leaving_probe::nick = c.nick;
        leaving_probe::value = -1;
        leaving_probe::gone_after_update = false;
        feed(c.line);
        EXPECT_EQ(leaving_probe::value, c.value);
        EXPECT_TRUE(leaving_probe::gone_after_update);
        EXPECT_EQ(leaving_probe::others_kept, c.cat_stays);
        if (WindowRecord* w = chan("#a")) {
            EXPECT_EQ(nicklist_find(w, c.nick), nullptr);
            win_close(w->hwnd.get());
        }
    }
}

// A channel window the user closes leaves no state behind.
TEST_F(Membership, ClosedWindowsLeaveNoState)
{
    // The first round may make the connection's own state; every later
    // window must take all of its state along.
    std::size_t before = 0;
    for (int i = 0; i < 5; ++i) {
        if (i == 1)
            before = record_slots_live();
        const std::string name = "#gone" + std::to_string(i);
        feed(":me!u@h JOIN " + name);
        WindowRecord* w = chan(name);
        ASSERT_NE(w, nullptr);
        chan_membership(w)->show_joins_in = 1;
        win_close_request(w->hwnd.get());
        EXPECT_EQ(chan(name), nullptr);
    }
    EXPECT_EQ(record_slots_live(), before);
}

}  // namespace

// Channel text keeps the address list current for senders in that channel's
// nick list, and only for them: a nick known from another channel, or not
// at all, is left as it was.
TEST_F(Membership, ChannelTextNotesTheAddressOfMembersOnly)
{
    feed(":me!u@h JOIN #a");
    feed(":me!u@h JOIN #b");
    feed(":bob!b@h JOIN #a");
    feed(":cat!c@h JOIN #b");
    ASSERT_NE(chan("#a"), nullptr);
    struct Case {
        const char* line;
        const char* nick;
        const char* address;  // the address the list holds after the line; "" none
    } cases[] = {
        {":bob!b2@h2 PRIVMSG #a :hello", "bob", "b2@h2"},
        {":bob!b2@h2 PRIVMSG #a :the same again", "bob", "b2@h2"},
        {":bob!b3@h3 PRIVMSG #a :moved", "bob", "b3@h3"},
        {":BOB!b4@h4 PRIVMSG #a :other case", "bob", "b4@h4"},
        {":cat!c2@h2 PRIVMSG #a :not a member here", "cat", "c@h"},
        {":cat!c3@h3 PRIVMSG #b :a member here", "cat", "c3@h3"},
        {":zed!z@h PRIVMSG #a :a stranger", "zed", ""},
        {":bob PRIVMSG #a :no address given", "bob", "b4@h4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        IalResult r;
        const bool found = ial_lookup(c.nick, r, conn) != nullptr;
        EXPECT_EQ(found, c.address[0] != 0);
        if (found) {
            const std::size_t bang = r.text.find('!');
            ASSERT_NE(bang, std::string::npos) << r.text;
            EXPECT_EQ(r.text.substr(bang + 1), c.address);
        }
    }
}

// A member keeps a link to its nick's entry in the address list, so that
// channel text finds the entry without a lookup. The link must follow the
// entry through every way an entry goes or changes while the member stays:
// each step below is followed by a line from the member with a new address,
// which the list must then hold (a stale link would answer from an entry
// that is gone, and the list would stay without the nick or keep the old
// address).
TEST_F(Membership, ChannelTextKeepsTheAddressListRightThroughEveryChange)
{
    feed(":me!u@h JOIN #a");
    feed(":me!u@h JOIN #b");
    feed(":bob!b@h JOIN #a");
    feed(":bob!b@h JOIN #b");
    feed(":cat!c@h JOIN #a");
    ASSERT_NE(chan("#a"), nullptr);
    ASSERT_NE(chan("#b"), nullptr);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* line;     // the member speaks after the change
        const char* nick;     // the nick looked up
        const char* address;  // what the list holds then; "" none
        const char* gone;     // a nick the list must not hold; "" none
    } steps[] = {
        {"first line", [] {}, ":bob!b1@h1 PRIVMSG #a :hi", "bob", "b1@h1", ""},
        {"the same line again", [] {}, ":bob!b1@h1 PRIVMSG #a :hi again", "bob", "b1@h1", ""},
        {"the list emptied (/ialclear, a disconnect)", [&] { ial_clear(0, conn); },
         ":bob!b1@h1 PRIVMSG #a :still here", "bob", "b1@h1", ""},
        {"the nick dropped by hand (/ialclear bob)", [&] { ial_forget_nick(nullptr, "bob", 1, conn); },
         ":bob!b1@h1 PRIVMSG #a :and again", "bob", "b1@h1", ""},
        {"a new address", [] {}, ":bob!b2@h2 PRIVMSG #a :moved", "bob", "b2@h2", ""},
        {"a case-only nick change", [&] { feed(":bob!b2@h2 NICK :BOB"); },
         ":BOB!b3@h3 PRIVMSG #a :loud now", "bob", "b3@h3", ""},
        {"a nick change", [&] { feed(":BOB!b3@h3 NICK :rob"); },
         ":rob!r1@h1 PRIVMSG #a :renamed", "rob", "r1@h1", "bob"},
        {"a part from one of two channels", [&] { feed(":rob!r1@h1 PART #b"); },
         ":rob!r2@h2 PRIVMSG #a :left #b", "rob", "r2@h2", ""},
        {"a kick from the other, after a join back",
         [&] {
             feed(":rob!r2@h2 JOIN #b");
             feed(":me!u@h KICK #a rob :out");
         },
         ":rob!r3@h3 PRIVMSG #b :kicked from #a", "rob", "r3@h3", ""},
        {"we left and joined #b again", [&] {
             feed(":me!u@h PART #a");
             feed(":me!u@h JOIN #b");
             feed(":irc.test 353 me = #b :me rob cat");
             feed(":irc.test 366 me #b :End of /NAMES list.");
         },
         ":rob!r4@h4 PRIVMSG #b :rejoined", "rob", "r4@h4", ""},
        {"someone else's address after the rejoin", [] {}, ":cat!c2@h2 PRIVMSG #b :me too", "cat", "c2@h2", ""},
        {"a quit and a join back", [&] {
             feed(":cat!c2@h2 QUIT :bye");
             feed(":cat!c3@h3 JOIN #b");
         },
         ":cat!c4@h4 PRIVMSG #b :back", "cat", "c4@h4", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        feed(s.line);
        IalResult r;
        ASSERT_NE(ial_lookup(s.nick, r, conn), nullptr);
        EXPECT_EQ(r.text.substr(r.text.find('!') + 1), s.address);
        if (*s.gone) {
            EXPECT_EQ(ial_lookup(s.gone, r, conn), nullptr);
        }
    }
    // Every entry the list holds is a member's, each once.
    std::string count;
    ial_query("*", "", 0, "", 1, count, conn);
    EXPECT_EQ(count, "3");  // me, rob and cat
}
