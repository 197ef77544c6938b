// Typing into the windows as a user does, with the program's subsystems
// joined as at start: keys go into the real editboxes and text areas, and
// what comes out is read where the user meets it (the window's lines, its
// log file, the lines sent to the server) and from the scripts' events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "app/desktop_switch.h"
#include "app/dispatch.h"
#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/frame_window.h"
#include "app/mdi_client.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "app/mdi_arrange.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "commands/output_commands.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/editbox.h"
#include "display/text_area.h"
#include "display/input_procs.h"
#include "display/logging.h"
#include "display/tab_complete.h"
#include "irc/dispatch/dispatcher.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"

namespace {

std::vector<std::string> recorded; // what the scripts' "rec" command was given

int cmd_rec(CommandCall& call)
{
    recorded.emplace_back(call.rest());
    return 1;
}

// Closes the window the command runs for, as the user's close does.
int cmd_shut(CommandCall& call)
{
    return win_close_request(call.window);
}

std::vector<std::string> lines_of(const WindowRecord* rec)
{
    std::vector<std::string> out;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        out.push_back(n->text);
    return out;
}

std::string last_line(const WindowRecord* rec)
{
    std::vector<std::string> l = lines_of(rec);
    return l.empty() ? std::string() : l.back();
}

// Every log file under the folder, joined.
std::string all_logs(const std::string& folder)
{
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".log")
            all += slurp(e.path().string());
    return all;
}

class WindowInputTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        std::filesystem::create_directories(settings.path() + "logs");
        window_test_reset();
        main_settings.log_dir = settings.path() + "logs/";
        app_install_subsystems();
        script_register_command("rec", cmd_rec);
        script_register_command("shut", cmd_shut);
        event_startup_hold = 0;
        remote_files_free_all();
        recorded.clear();
        script_error_clear();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->live_identity[2] = "kestme";
        connect_for_test(true);
        window_test_pump();
    }

    void TearDown() override
    {
        remote_files_free_all();
        if (conn_is_live(conn))
            conn->socket = -1;
        window_test_reset();
    }

    // An open, registered link, or none.
    void connect_for_test(bool on)
    {
        ASSERT_TRUE(link_.ok());
        conn->connected = on ? 1 : 0;
        conn->socket = on ? link_.socket() : -1;
    }
    // The lines the program sent to the server.
    const std::vector<std::string>& sent() { return link_.lines(); }

    WindowRecord* open(const std::string& name, int type, int subtype = 0)
    {
        WindowRecord* rec = window_test_open(name, type, subtype, conn);
        window_test_pump();
        return rec;
    }

    void load_script(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        const std::string path = settings.path() + "test" + std::to_string(++scripts) + ".kst";
        spit(path, text);
        ASSERT_TRUE(remote_file_load(path, kRemoteScript, 9999, nullptr));
    }

    // A frame kept above the others inside the area, or no longer: the
    // area's stay-on-top flag set or cleared, raised or lowered with it.
    void toggle_stay_on_top(QMdiSubWindow* frame)
    {
        const bool on = !frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        frame->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        frame->show();
        if (on)
            frame->raise();
        else
            frame->lower();
    }

    // Types the text into the window's editbox and presses Enter.
    void type_line(WindowRecord* rec, const std::string& text)
    {
        QWidget* box = rec->editbox.get();
        ASSERT_TRUE(box);
        box->setFocus();
        QTest::keyClicks(box, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }

    TempSettingsDir settings{"kest_winput_"};
    TestWire link_;
    Connection* conn = nullptr;
    int scripts = 0;
    SavedValues<std::string> log_dir_{main_settings.log_dir};
};

// ---- Own text ----

TEST_F(WindowInputTest, OwnTextIsSentShownAndLoggedAsSayDoes)
{
    const struct {
        const char* name;
        int type;
    } windows[] = {{"#kest", kWinChannel}, {"bob", kWinQuery}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        opt_set(OPT_LOG_CHANNELS, 1);
        opt_set(OPT_LOG_CHATS, 1);
        WindowRecord* rec = open(w.name, w.type, w.type == kWinQuery ? kQueryPrivate : 0);
        ASSERT_TRUE(rec);
        link_.clear();

        type_line(rec, "hello there");
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], std::string("PRIVMSG ") + w.name + " :hello there\n");
        const std::string typed_shown = last_line(rec);
        EXPECT_NE(typed_shown.find("kestme"), std::string::npos) << typed_shown;
        EXPECT_NE(typed_shown.find("hello there"), std::string::npos) << typed_shown;

        type_line(rec, "/say hello there");
        ASSERT_EQ(sent().size(), 2u);
        EXPECT_EQ(sent()[1], sent()[0]);
        EXPECT_EQ(last_line(rec), typed_shown);
        EXPECT_TRUE(edit_get_text(rec->editbox).empty());

        // Both lines are in the window's log, the same way.
        log_flush_all();  // what the one-second tick writes
        const std::string log = all_logs(settings.path());
        std::size_t first = log.find("hello there");
        ASSERT_NE(first, std::string::npos) << log << " path " << rec->log_path << " logging " << rec->logging;
        EXPECT_NE(log.find("hello there", first + 1), std::string::npos) << log;
    }
}

TEST_F(WindowInputTest, DoubleSlashEvaluatesAndPlainTextWaitsForAConnection)
{
    WindowRecord* chan = open("#kest", kWinChannel);
    ASSERT_TRUE(chan);
    type_line(chan, "//echo -a me is $me");
    EXPECT_EQ(last_line(chan), "me is kestme");
    type_line(chan, "/echo -a me is $me");
    EXPECT_EQ(last_line(chan), "me is $me");
    EXPECT_TRUE(sent().empty());

    connect_for_test(false);
    for (const char* typed : {"hello", "/say hello"}) {
        SCOPED_TRACE(typed);
        const std::size_t before = lines_of(chan).size();
        type_line(chan, typed);
        EXPECT_EQ(lines_of(chan).size(), before + 1);
        EXPECT_EQ(last_line(chan), "* Servere Bağlı Değilsiniz");
    }
    EXPECT_TRUE(sent().empty());
}

// ---- INPUT ----

TEST_F(WindowInputTest, InputSeesTheLineAndCanKeepItFromRunning)
{
    load_script({"on *:INPUT:#kest:rec input $target $1- | if ($1 == stop) halt"});
    load_script({"on *:INPUT:#:rec anychannel"});
    WindowRecord* chan = open("#kest", kWinChannel);
    WindowRecord* other = open("#other", kWinChannel);
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(chan && other && query);
    const struct {
        WindowRecord* window;
        const char* typed;
        std::vector<std::string> events;
        std::vector<std::string> sent;
    } cases[] = {
        {chan, "hello all", {"input #kest hello all", "anychannel"}, {"PRIVMSG #kest :hello all\n"}},
        {chan, "stop right there", {"input #kest stop right there", "anychannel"}, {}},
        {other, "hi", {"anychannel"}, {"PRIVMSG #other :hi\n"}},
        {query, "hi bob", {}, {"PRIVMSG bob :hi bob\n"}},
        // "!" after the command character: no INPUT for that line.
        {chan, "/!echo -a quiet", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        recorded.clear();
        link_.clear();
        type_line(c.window, c.typed);
        EXPECT_EQ(recorded, c.events);
        EXPECT_EQ(sent(), c.sent);
    }
}

// ---- TABCOMP ----

TEST_F(WindowInputTest, TabCompletionRaisesTabcompAndAHaltKeepsTheBox)
{
    const struct {
        const char* script;
        const char* box_after;
        std::vector<std::string> events;
    } cases[] = {
        {"on *:TABCOMP:bob:rec tab $1-", "bob", {"tab bob", "tab bob"}},
        {"on *:TABCOMP:bob:rec tab $1- | halt", "bo", {"tab bob"}},
        // A handler for channels only stays silent in a query.
        {"on *:TABCOMP:#:rec tab $1- | halt", "bob", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        remote_files_free_all();
        load_script({c.script});
        WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
        ASSERT_TRUE(query);
        recorded.clear();
        QWidget* box = query->editbox.get();
        box->setFocus();
        edit_set_text(box, "");
        QTest::keyClicks(box, "bo");
        QTest::keyClick(box, Qt::Key_Tab);
        window_test_pump();
        EXPECT_EQ(edit_get_text(box), c.box_after);
        EXPECT_EQ(recorded, c.events);
    }
}

// Tab on an identifier or a variable puts its value in the box; a word
// that evaluates to nothing stays as typed.
TEST_F(WindowInputTest, TabOnAnIdentifierOrVariableCompletesToItsValue)
{
    remote_files_free_all();
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(query);
    QWidget* box = query->editbox.get();
    const struct {
        const char* typed;
        const char* after;
    } cases[] = {
        {"say $calc(2+3)", "say 5"},
        {"say $me", "say kestme"},
        {"say %tabvar", "say tabbed value"},
        {"say $null", "say $null"},
    };
    script_exec_line(query->hwnd.get(), "/set %tabvar tabbed value", nullptr, 0, nullptr, nullptr,
                     query->conn);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        box->setFocus();
        edit_set_text(box, "");
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, Qt::Key_Tab);
        window_test_pump();
        EXPECT_EQ(edit_get_text(box), c.after);
    }
    script_exec_line(query->hwnd.get(), "/unset %tabvar", nullptr, 0, nullptr, nullptr, query->conn);
}

// ---- KEYDOWN and KEYUP ----

TEST_F(WindowInputTest, KeysInACustomWindowRaiseKeydownAndKeyupForThatWindowOnly)
{
    load_script({"on *:KEYDOWN:@pad:65,32:rec down $keyval $keychar $keyrpt",
                 "on *:KEYUP:@pad:*:rec up $keyval",
                 "on *:KEYDOWN:@other:*:rec other $keyval"});
    win_custom_request = CustomWindowRequest();
    win_custom_request.editbox_kind = 1;
    WindowRecord* pad = open("@pad", kWinCustom);
    win_custom_request = CustomWindowRequest();
    win_custom_request.editbox_kind = 1;
    WindowRecord* other = open("@quiet", kWinCustom);
    WindowRecord* chan = open("#kest", kWinChannel);
    ASSERT_TRUE(pad && other && chan);
    ASSERT_TRUE(pad->editbox.get());
    const struct {
        WindowRecord* window;
        Qt::Key key;
        std::vector<std::string> events;
    } cases[] = {
        {pad, Qt::Key_A, {"down 65 a $false", "up 65"}},
        {pad, Qt::Key_Space, {"down 32   $false", "up 32"}},
        {pad, Qt::Key_B, {"up 66"}},  // not in the KEYDOWN list
        {other, Qt::Key_A, {}},       // another custom window
        {chan, Qt::Key_A, {}},        // not a custom window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->name + " " + std::to_string(c.key));
        recorded.clear();
        QWidget* target = c.window->editbox.get();
        ASSERT_TRUE(target);
        target->setFocus();
        QTest::keyClick(target, c.key);
        window_test_pump();
        EXPECT_EQ(recorded, c.events);
    }
}

// The letters of a Turkish keyboard, and what AltGr types, reach $keychar
// whole: ş was "_", ğ the underline code, ı "1" and İ "0" when the letter
// was cut to one byte.
TEST_F(WindowInputTest, KeycharGivesTheWholeLetterATurkishKeyTyped)
{
    load_script({"on *:KEYDOWN:@pad:*:rec down $keychar"});
    win_custom_request = CustomWindowRequest();
    win_custom_request.editbox_kind = 1;
    WindowRecord* pad = open("@pad", kWinCustom);
    ASSERT_TRUE(pad && pad->editbox.get());
    QWidget* box = pad->editbox.get();
    box->setFocus();
    const struct {
        int key;  // as the toolkit names the key of the letter
        const char* text;
    } cases[] = {
        {0x15E, "ş"}, {0x15E, "Ş"}, {0x11E, "ğ"}, {0x11E, "Ğ"}, {Qt::Key_I, "ı"},
        {0x130, "İ"}, {Qt::Key_I, "i"}, {Qt::Key_Udiaeresis, "ü"}, {Qt::Key_Odiaeresis, "Ö"},
        {Qt::Key_Ccedilla, "ç"}, {Qt::Key_E, "€"}, {Qt::Key_Q, "@"}, {Qt::Key_A, "a"},
    };
    unsigned long long clock = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recorded.clear();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
            event.setTimestamp(clock += 100);
            QApplication::sendEvent(box, &event);
        }
        window_test_pump();
        EXPECT_EQ(recorded, std::vector<std::string>{std::string("down ") + c.text});
    }
    EXPECT_EQ(edit_get_text(box), "şŞğĞıİiüÖç€@a") << "the box takes each letter once";
}

// A key held down repeats its KEYDOWN with the repeat flag set; the desktop
// lets the key go up before each repeat, at the repeat's time, saying so or
// not, but KEYUP comes once, when the key is let go, and (being a key-up)
// with the repeat flag set. Keys pressed one after another each go up.
TEST_F(WindowInputTest, AHeldKeyRepeatsKeydownAndRaisesKeyupOnceWhenLetGo)
{
    load_script({"on *:KEYDOWN:@pad:*:rec down $keyval $keyrpt", "on *:KEYUP:@pad:*:rec up $keyval $keyrpt"});
    win_custom_request = CustomWindowRequest();
    win_custom_request.editbox_kind = 1;
    WindowRecord* pad = open("@pad", kWinCustom);
    ASSERT_TRUE(pad && pad->editbox.get());
    QWidget* box = pad->editbox.get();
    box->setFocus();
    unsigned long long clock = 1000;
    const auto send = [box](QEvent::Type type, Qt::Key key, bool repeat, unsigned long long time) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(QChar(key)).toLower(), repeat);
        event.setTimestamp(time);
        QApplication::sendEvent(box, &event);
    };
    struct Case {
        const char* name;
        int repeats;
        bool flagged;  // the desktop marks the repeats' releases and presses
    };
    const Case cases[] = {
        {"pressed once", 0, false}, {"one repeat, marked", 1, true},   {"three repeats, marked", 3, true},
        {"one repeat, unmarked", 1, false}, {"three repeats, unmarked", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorded.clear();
        std::vector<std::string> expected{"down 66 $false"};
        send(QEvent::KeyPress, Qt::Key_B, false, clock += 500);
        for (int i = 0; i < c.repeats; ++i) {
            clock += 30;
            send(QEvent::KeyRelease, Qt::Key_B, c.flagged, clock);
            send(QEvent::KeyPress, Qt::Key_B, c.flagged, clock);
            expected.push_back("down 66 $true");
        }
        send(QEvent::KeyRelease, Qt::Key_B, false, clock += 40);
        window_test_pump();
        expected.push_back("up 66 $true");
        EXPECT_EQ(recorded, expected);
    }
    // Two keys in a row, even at one time, are two presses.
    recorded.clear();
    clock += 500;
    send(QEvent::KeyPress, Qt::Key_A, false, clock);
    send(QEvent::KeyRelease, Qt::Key_A, false, clock);
    send(QEvent::KeyPress, Qt::Key_B, false, clock);
    send(QEvent::KeyRelease, Qt::Key_B, false, clock);
    window_test_pump();
    EXPECT_EQ(recorded, (std::vector<std::string>{"down 65 $false", "up 65 $true", "down 66 $false", "up 66 $true"}));
}

TEST_F(WindowInputTest, AKeydownHandlerThatClosesTheWindowUsesUpTheKey)
{
    load_script({"on *:KEYDOWN:@pad*:65:shut", "on *:KEYUP:@pad*:*:rec up $keyval"});
    for (int round = 0; round < 2; ++round) {  // the same again in a new window
        SCOPED_TRACE(round);
        win_custom_request = CustomWindowRequest();
        win_custom_request.editbox_kind = 1;
        WindowRecord* pad = open("@pad" + std::to_string(round), kWinCustom);
        ASSERT_TRUE(pad && pad->editbox.get());
        QPointer<QWidget> hwnd = pad->hwnd.get();
        QPointer<QWidget> box = pad->editbox.get();
        box->setFocus();
        recorded.clear();
        QTest::keyClicks(box, "x");
        window_test_pump();
        EXPECT_EQ(edit_get_text(box), "x");
        EXPECT_EQ(recorded, std::vector<std::string>({"up 88"}));
        recorded.clear();
        QTest::keyPress(box, Qt::Key_A);
        window_test_pump();
        EXPECT_FALSE(win_record_of(hwnd.data()));
        if (box) {
            EXPECT_EQ(edit_get_text(box), "x");
        }
        EXPECT_TRUE(recorded.empty());
    }
}

// ---- ACTIVE and CLOSE ----

TEST_F(WindowInputTest, ClickingAWindowRaisesActiveOnce)
{
    load_script({"on *:ACTIVE:#b:rec active b", "on *:ACTIVE:#a:rec active a"});
    WindowRecord* a = open("#a", kWinChannel);
    WindowRecord* b = open("#b", kWinChannel);
    ASSERT_TRUE(a && b);
    auto click = [&](WindowRecord* rec) {
        QTest::mouseClick(rec->text_area.get(), Qt::LeftButton, {}, QPoint(10, 10));
        window_test_pump();
    };
    click(a);
    recorded.clear();
    click(b);
    EXPECT_EQ(recorded, std::vector<std::string>({"active b"}));
    click(b);  // already the active window: nothing more
    EXPECT_EQ(recorded, std::vector<std::string>({"active b"}));
    click(a);
    EXPECT_EQ(recorded, std::vector<std::string>({"active b", "active a"}));
}

// Focus moving into a window's text, editbox or nick list makes that window
// the active one, and only that one; focus going outside every window leaves
// the active one as it was.
TEST_F(WindowInputTest, FocusMovingIntoAWindowActivatesThatWindowOnly)
{
    WindowRecord* a = open("#a", kWinChannel);
    WindowRecord* b = open("#b", kWinChannel);
    WindowRecord* c = open("#c", kWinChannel);
    ASSERT_TRUE(a && b && c);
    QMdiArea* mdi = mdi_client();
    ASSERT_TRUE(mdi);
    auto frame_of = [](WindowRecord* rec) { return qobject_cast<QMdiSubWindow*>(rec->hwnd.get()->parentWidget()); };
    QWidget outside(mdi->window());
    outside.setFocusPolicy(Qt::StrongFocus);
    outside.show();
    const struct {
        WindowRecord* rec;  // null: the widget outside every window
        int part;           // 0 editbox, 1 text, 2 nick list
        WindowRecord* active;
    } steps[] = {{a, 0, a}, {b, 1, b}, {b, 1, b}, {c, 2, c}, {nullptr, 0, c}, {a, 2, a}, {c, 0, c}, {nullptr, 0, c}};
    for (const auto& s : steps) {
        QWidget* target = &outside;
        if (s.rec)
            target = s.part == 0 ? s.rec->editbox.get()
                     : s.part == 1 ? static_cast<QWidget*>(s.rec->text_area.get())
                                   : static_cast<QWidget*>(s.rec->listbox.get());
        SCOPED_TRACE(std::string(s.rec ? s.rec->name.c_str() : "outside") + " part " + std::to_string(s.part));
        ASSERT_TRUE(target);
        target->setFocusPolicy(Qt::StrongFocus);
        target->setFocus();
        window_test_pump();
        EXPECT_EQ(mdi->activeSubWindow(), frame_of(s.active));
        for (WindowRecord* rec : {a, b, c})
            EXPECT_EQ(frame_of(rec)->isActiveWindow() && frame_of(rec) == mdi->activeSubWindow(), rec == s.active);
    }
}

// Activating a window raises it above the others, except the windows kept on
// top, which stay above it. A window's own on-top setting is all that shows
// in its flags, right after the activation as after the event loop.
TEST_F(WindowInputTest, ActivatingAWindowRaisesItBelowOnlyTheWindowsKeptOnTop)
{
    WindowRecord* recs[] = {open("#a", kWinChannel), open("#b", kWinChannel), open("#c", kWinChannel),
                            open("#d", kWinChannel)};
    QMdiArea* mdi = mdi_client();
    ASSERT_TRUE(mdi);
    QMdiSubWindow* frames[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(recs[i]);
        frames[i] = qobject_cast<QMdiSubWindow*>(recs[i]->hwnd.get()->parentWidget());
        ASSERT_TRUE(frames[i]);
    }
    bool kept_on_top[4] = {};
    auto toggle_on_top = [&](int i) {
        ASSERT_NO_FATAL_FAILURE(toggle_stay_on_top(frames[i]));
        kept_on_top[i] = !kept_on_top[i];
        window_test_pump();
    };
    // The frames from the bottom of the stack to the top.
    auto stacking = [&] {
        std::vector<int> order;
        for (QObject* o : mdi->viewport()->children())
            for (int i = 0; i < 4; ++i)
                if (o == frames[i])
                    order.push_back(i);
        return order;
    };
    auto check = [&](int active, const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(frames[i]->windowFlags().testFlag(Qt::WindowStaysOnTopHint), kept_on_top[i]) << i;
        std::vector<int> order = stacking();
        ASSERT_EQ(order.size(), 4u);
        // Above the active frame: only frames kept on top, all of them.
        const auto at = std::find(order.begin(), order.end(), active) - order.begin();
        for (int k = 0; k < 4; ++k)
            if (order[k] != active && !kept_on_top[active]) {
                EXPECT_EQ(k > at, kept_on_top[order[k]]) << order[k];
            }
    };
    const struct {
        int on_top_toggle;  // -1 none
        int activate;
    } steps[] = {{-1, 1}, {-1, 2}, {-1, 1}, {-1, 1}, {-1, 0}, {3, 1}, {-1, 3},
                 {-1, 2}, {-1, 0}, {3, 0}, {-1, 1}, {-1, 1}, {-1, 3}};
    for (const auto& s : steps) {
        SCOPED_TRACE("step toggle " + std::to_string(s.on_top_toggle) + " activate " + std::to_string(s.activate));
        if (s.on_top_toggle >= 0)
            toggle_on_top(s.on_top_toggle);
        mdi->setActiveSubWindow(frames[s.activate]);
        EXPECT_EQ(mdi->activeSubWindow(), frames[s.activate]);
        check(s.activate, "at once");
        window_test_pump();
        check(s.activate, "after the event loop");
    }
}

// A window opened, restored, maximised or chosen on a bar goes below the
// windows kept on top and above the rest, as an activated one does; one kept
// on top itself goes above all. The ACTIVE event, and the flags right after
// each step as after the event loop, show only the windows' own on-top
// settings.
TEST_F(WindowInputTest, OpeningRestoringAndMaximisingKeepTheWindowsKeptOnTopAbove)
{
    load_script({"on *:ACTIVE:*:rec $active $window($active).ontop"});
    QMdiArea* mdi = mdi_client();
    ASSERT_TRUE(mdi);
    std::vector<QMdiSubWindow*> frames;
    std::vector<bool> kept_on_top;
    auto frame_of = [](WindowRecord* rec) { return qobject_cast<QMdiSubWindow*>(rec->hwnd.get()->parentWidget()); };
    auto toggle_on_top = [&](int i) {
        ASSERT_NO_FATAL_FAILURE(toggle_stay_on_top(frames[i]));
        kept_on_top[i] = !kept_on_top[i];
    };
    // Where each frame stands in the stack, from the bottom.
    auto level = [&](int i) {
        const QObjectList order = mdi->viewport()->children();
        return order.indexOf(frames[i]);
    };
    // The moved frame is above every other frame in view but those kept on
    // top.
    auto check = [&](int moved, const char* when) {
        SCOPED_TRACE(when);
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i]->windowFlags().testFlag(Qt::WindowStaysOnTopHint), kept_on_top[i]) << i;
        if (moved < 0)
            return;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (static_cast<int>(i) == moved)
                continue;
            if (kept_on_top[i] && !kept_on_top[moved]) {
                EXPECT_GT(level(static_cast<int>(i)), level(moved)) << i << " kept on top";
            } else if (!frames[i]->isMinimized()) {
                EXPECT_LT(level(static_cast<int>(i)), level(moved)) << i;
            }
        }
    };
    enum Kind { Open, OnTop, Minimise, Restore, Maximise, Bar };
    const struct {
        Kind kind;
        int frame;  // the frame the step is about (Open: the new one's number)
    } steps[] = {{Open, 0}, {Open, 1}, {Open, 2}, {OnTop, 0}, {Open, 3}, {Open, 4}, {Minimise, 1},
                 {Restore, 1}, {Minimise, 2}, {Restore, 2}, {OnTop, 0}, {Minimise, 3}, {Restore, 3},
                 {Open, 5}, {OnTop, 5}, {Open, 6}, {Maximise, 4}, {Restore, 4}, {Bar, 2},
                 {Bar, 2}, {Bar, 5}, {Bar, 1}, {OnTop, 5}, {Minimise, 6}, {Restore, 6},
                 {Bar, 6}, {Open, 7}, {OnTop, 3}, {Bar, 0}, {Minimise, 0}, {Bar, 0}};
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        recorded.clear();
        int moved = s.frame;
        switch (s.kind) {
        case Open: {
            WindowRecord* rec = open("#w" + std::to_string(s.frame), kWinChannel);
            ASSERT_TRUE(rec);
            frames.push_back(frame_of(rec));
            kept_on_top.push_back(false);
            ASSERT_EQ(static_cast<int>(frames.size()), s.frame + 1);
            break;
        }
        case OnTop:
            toggle_on_top(s.frame);
            moved = -1;
            break;
        case Minimise:
            frames[s.frame]->showMinimized();
            moved = -1;
            break;
        case Restore:
            frames[s.frame]->showNormal();
            break;
        case Maximise:
            frames[s.frame]->showMaximized();
            break;
        case Bar:  // as the switchbar and the treebar bring a window forward
            win_activate(frames[s.frame]->widget(), 0);
            break;
        }
        for (int round = 0; round < 2; ++round) {
            check(moved, round == 0 ? "at once" : "after the event loop");
            window_test_pump();
        }
        // Each ACTIVE saw the window's own setting.
        for (const std::string& r : recorded) {
            const auto blank = r.find(' ');
            if (r.empty())
                continue;  // the event for a window minimised while active names none
            ASSERT_NE(blank, std::string::npos) << r;
            const int i = std::stoi(r.substr(2, blank - 2));
            ASSERT_LT(i, static_cast<int>(frames.size())) << r;
            EXPECT_EQ(r.substr(blank + 1), kept_on_top[i] ? "$true" : "$false") << r;
        }
        if (s.kind == Open) {
            EXPECT_FALSE(recorded.empty()) << "the new window was not made active";
        }
    }
}

TEST_F(WindowInputTest, ClosingAQueryOrCustomWindowRaisesCloseBeforeAndAfter)
{
    load_script({"on ^*:CLOSE:?:rec before $nick", "on *:CLOSE:?:rec after $nick",
                 "on *:CLOSE:@:rec custom $nick"});
    const struct {
        const char* name;
        int type;
        int subtype;
        std::vector<std::string> events;
    } cases[] = {
        {"bob", kWinQuery, kQueryPrivate, {"before bob", "after bob"}},
        {"@pad", kWinCustom, 0, {"custom @pad"}},
        {"#kest", kWinChannel, 0, {}},  // channels part instead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        win_custom_request = CustomWindowRequest();
        WindowRecord* rec = open(c.name, c.type, c.subtype);
        ASSERT_TRUE(rec);
        QPointer<QWidget> hwnd = rec->hwnd.get();
        recorded.clear();
        hwnd->close();
        window_test_pump();
        EXPECT_FALSE(win_record_of(hwnd.data()));
        EXPECT_EQ(recorded, c.events);
    }
}

// Ctrl+F4 closes the window it is pressed in: a window on the desktop
// itself, a window of the frame the active one; the others stay.
TEST_F(WindowInputTest, CtrlF4ClosesTheDesktopWindowItIsPressedInNotTheFramesActiveOne)
{
    WindowRecord* inside = open("ann", kWinQuery, kQueryPrivate);
    WindowRecord* other = open("bob", kWinQuery, kQueryPrivate);
    WindowRecord* apart = open("cem", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(inside && other && apart);
    QPointer<QWidget> desk = win_toggle_desktop(apart->hwnd.get(), 0);
    ASSERT_TRUE(desk && desk->isWindow());
    window_test_pump();
    dispatch_set_mdi_area(window_test_mdi());
    win_activate(inside->hwnd.get(), 0);
    window_test_pump();
    QPointer<QWidget> inside_window = inside->hwnd.get();
    QPointer<QWidget> other_window = other->hwnd.get();
    auto ctrl_f4 = [](QWidget* box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
        const int r = frame_dispatch_message(box, &press);
        window_test_pump();
        return r;
    };

    EXPECT_EQ(ctrl_f4(apart->editbox.get()), DISPATCH_MDI_ACCEL);
    EXPECT_FALSE(desk) << "the desktop window closes";
    EXPECT_TRUE(win_record_of(inside_window.data())) << "the frame's active window stays";
    EXPECT_TRUE(win_record_of(other_window.data()));

    EXPECT_EQ(ctrl_f4(inside->editbox.get()), DISPATCH_MDI_ACCEL);
    EXPECT_FALSE(win_record_of(inside_window.data())) << "in the frame, the active window closes";
    EXPECT_TRUE(win_record_of(other_window.data()));

    // A cF4 alias takes the key in a window of the frame: it runs there and
    // nothing closes.
    load_script({"alias cF4 rec cf4 $1"});
    dispatch_install();
    win_activate(other->hwnd.get(), 0);
    other->editbox.get()->setFocus();
    window_test_pump();
    recorded.clear();
    QTest::keyClick(other->editbox.get(), Qt::Key_F4, Qt::ControlModifier);
    window_test_pump();
    EXPECT_TRUE(win_record_of(other_window.data()));
    EXPECT_EQ(recorded, (std::vector<std::string>{"cf4 bob"}));
    dispatch_uninstall();
    dispatch_set_mdi_area(nullptr);
}

// Ctrl+F6 (Shift: Ctrl+Shift+F6) goes to the frame's next (previous)
// window, unless a cF6 (sF6) alias takes the key: then the alias runs in the
// window the key was pressed in and the window stays, pressed again as well.
TEST_F(WindowInputTest, CtrlF6RunsItsFunctionKeyAliasBeforeGoingToTheNextWindow)
{
    WindowRecord* ann = open("ann", kWinQuery, kQueryPrivate);
    WindowRecord* bob = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(ann && bob);
    dispatch_set_mdi_area(window_test_mdi());
    dispatch_install();
    auto press = [&](Qt::KeyboardModifiers mods) {
        QWidget* box = win_record_of(win_active.get())->editbox.get();
        box->setFocus();
        window_test_pump();
        QTest::keyClick(box, Qt::Key_F6, mods);
        window_test_pump();
        return win_active.get();
    };
    auto activate = [&](WindowRecord* rec) {
        win_activate(rec->hwnd.get(), 0);
        window_test_pump();
        ASSERT_EQ(win_active.get(), rec->hwnd.get());
    };
    // No alias: another window, either way.
    activate(ann);
    EXPECT_NE(press(Qt::ControlModifier), ann->hwnd.get());
    activate(ann);
    EXPECT_NE(press(Qt::ControlModifier | Qt::ShiftModifier), ann->hwnd.get());

    activate(bob);
    load_script({"alias cF6 rec cf6 $1", "alias sF6 rec sf6 $1"});
    recorded.clear();
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(press(Qt::ControlModifier), bob->hwnd.get());
        EXPECT_EQ(press(Qt::ControlModifier | Qt::ShiftModifier), bob->hwnd.get());
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{"cf6 bob", "sf6 bob", "cf6 bob", "sf6 bob"}));
    dispatch_uninstall();
    dispatch_set_mdi_area(nullptr);
}

// A window on the desktop is the active one while it has the activation;
// when the frame takes it back, the window of the frame that had it is the
// active one again: what the user types there and "-a" output go to it, and
// ACTIVE runs for it. Going back and forth does the same each time; the
// frame taking the activation back from another program's window, with its
// own window still the active one, runs nothing.
TEST_F(WindowInputTest, TheFrameTakingTheActivationBackMakesItsWindowActiveAgain)
{
    load_script({"on *:ACTIVE:*:rec active $active"});
    WindowRecord* a = open("#a", kWinChannel);
    ASSERT_TRUE(a);
    type_line(a, "/window -de @masa 40 40 200 150");
    WindowRecord* masa = win_find_by_name("@masa", conn);
    ASSERT_TRUE(masa && masa->hwnd && masa->hwnd->isWindow());
    QWidget* frame = window_test_mdi()->window();
    auto activate = [](QWidget* top) {
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
        window_test_pump();
    };
    activate(masa->hwnd.get());
    ASSERT_EQ(win_active.get(), masa->hwnd.get());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        recorded.clear();
        activate(frame);
        EXPECT_EQ(win_active.get(), a->hwnd.get());
        type_line(a, "/echo -a merhaba");
        EXPECT_EQ(last_line(a), "merhaba");
        EXPECT_NE(last_line(masa), "merhaba");
        activate(masa->hwnd.get());
        EXPECT_EQ(win_active.get(), masa->hwnd.get());
        EXPECT_EQ(recorded, (std::vector<std::string>{"active #a", "active @masa"}));
    }
    activate(frame);
    QWidget other;
    other.resize(100, 80);
    other.show();
    activate(&other);
    recorded.clear();
    activate(frame);
    EXPECT_EQ(win_active.get(), a->hwnd.get());
    EXPECT_TRUE(recorded.empty());
}

// A handler whose window goes in the before pass leaves no after pass.
TEST_F(WindowInputTest, AWindowGoneInTheBeforePassGetsNoAfterPass)
{
    // Frees the record of the window named, as a window that goes at once.
    script_register_command("gone", [](CommandCall& call) {
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->name == call.rest()) {
                win_record_free(r);
                break;
            }
        return 1;
    });
    load_script({"on ^*:CLOSE:@:rec before $target | gone $target", "on *:CLOSE:@:rec after $target"});
    win_custom_request = CustomWindowRequest();
    WindowRecord* rec = open("@c", kWinCustom);
    ASSERT_TRUE(rec);
    QPointer<QWidget> hwnd = rec->hwnd.get();
    EXPECT_EQ(win_fire_close_event(hwnd.data()), 0);
    window_test_pump();
    EXPECT_FALSE(win_record_of(hwnd.data()));
    EXPECT_EQ(recorded, std::vector<std::string>{"before @c"});
}

// Closing a channel window of a registered link parts at once: PART goes to
// the server and our own PART is handled as if the server had sent it (its
// event runs); not without a registered link, nor for a channel already left.
TEST_F(WindowInputTest, ClosingAChannelOfARegisteredConnectionPartsAtOnce)
{
    load_script({"on *:PART:#:rec part $nick $chan"});
    conn->own_address = "u@host";
    const struct {
        const char* what;
        bool connected;
        int registered;
        int left;
        bool parts;
    } cases[] = {
        {"registered", true, 1, 0, true},
        {"not registered", true, 0, 0, false},
        {"not connected", false, 1, 0, false},
        {"already left", true, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connect_for_test(c.connected);
        conn->registered = c.registered;
        WindowRecord* rec = open("#room", kWinChannel);
        ASSERT_TRUE(rec);
        rec->chan_left = c.left;
        link_.clear();
        recorded.clear();
        EXPECT_EQ(win_close_request(rec->hwnd.get()), 1);
        window_test_pump();
        std::vector<std::string> parts;
        for (const std::string& line : sent())
            if (line.rfind("PART", 0) == 0)
                parts.push_back(line);
        EXPECT_EQ(parts, c.parts ? std::vector<std::string>{"PART #room\n"} : std::vector<std::string>{});
        EXPECT_EQ(recorded, c.parts ? std::vector<std::string>{"part kestme #room"} : std::vector<std::string>{});
    }
    conn->registered = 0;
    connect_for_test(true);
}

TEST_F(WindowInputTest, TheProgramLosingOrRegainingTheActivationRaisesAppactive)
{
    load_script({"on *:APPACTIVE:rec app"});
    QPointer<KestFrame> frame = new KestFrame;
    frame->resize(400, 300);
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.data()));
    window_test_pump();
    recorded.clear();
    const struct {
        const char* step;
        std::function<void()> act;
        std::size_t events;
    } steps[] = {
        {"minimised", [&] { frame->showMinimized(); }, 1},
        {"restored", [&] { frame->showNormal(); frame->activateWindow(); }, 2},
        {"restored again", [&] { frame->showNormal(); frame->activateWindow(); }, 2},
        {"minimised again", [&] { frame->showMinimized(); }, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        window_test_pump();
        EXPECT_EQ(recorded.size(), s.events);
    }
    delete frame.data();
    window_test_pump();
}

// ---- The paste path ----

TEST_F(WindowInputTest, PasteTakesTextOnlyAndRunsSeveralLinesOneByOne)
{
    load_script({"on *:INPUT:#*:rec input $1-"});
    option_set_value(1, 7, 0);
    WindowRecord* single = open("#one", kWinChannel);
    option_set_value(1, 7, 2);
    WindowRecord* growing = open("#grow", kWinChannel);
    ASSERT_TRUE(single && growing);
    ASSERT_EQ(single->editbox_mode, 0);
    ASSERT_EQ(growing->editbox_mode, 2);
    QClipboard* clip = QApplication::clipboard();
    ASSERT_TRUE(clip);
    auto text_data = [](const QString& text) {
        auto* m = new QMimeData;
        m->setText(text);
        return m;
    };
    auto* no_text = new QMimeData;
    no_text->setData("application/x-kest", "x");
    const struct {
        const char* name;
        WindowRecord* window;
        QMimeData* data;  // given to the clipboard; null clears it
        const char* box_after;
        std::vector<std::string> events;
    } cases[] = {
        {"empty clipboard", single, nullptr, "ab", {}},
        {"no text", single, no_text, "ab", {}},
        {"empty text", single, text_data(QString()), "ab", {}},
        {"one line", single, text_data("cd"), "abcd", {}},
        {"three lines, one-line box", single, text_data("one\ntwo\nthree"), "",
         {"input abone", "input two", "input three"}},
        {"three lines, growing box", growing, text_data("one\ntwo\nthree"), "abone\ntwo\nthree", {}},
        {"empty clipboard again", growing, nullptr, "ab", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.data)
            clip->setMimeData(c.data);
        else
            clip->clear();
        recorded.clear();
        link_.clear();
        QWidget* box = c.window->editbox.get();
        box->setFocus();
        edit_set_text(box, "");
        QTest::keyClicks(box, "ab");
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        window_test_pump();
        // The window's box of the moment: a growing one takes several lines
        // in a multi-line box.
        EXPECT_EQ(edit_get_text(c.window->editbox.get()), c.box_after);
        EXPECT_EQ(recorded, c.events);
        EXPECT_EQ(sent().size(), c.events.size());
    }
    clip->clear();
}

// ---- Layout and focus ----

TEST_F(WindowInputTest, AWindowOpenedMinimisedShowsItsTextAndEditboxWhenRestored)
{
    for (int restore = 0; restore < 2; ++restore) {
        SCOPED_TRACE(restore);
        win_next_query_minimised = 1;
        WindowRecord* query = open("bob" + std::to_string(restore), kWinQuery, kQueryPrivate);
        ASSERT_TRUE(query);
        QWidget* hwnd = query->hwnd.get();
        auto* sub = qobject_cast<QMdiSubWindow*>(hwnd->parentWidget());
        ASSERT_TRUE(sub);
        ASSERT_TRUE(sub->isMinimized());
        if (restore == 0)
            sub->showNormal();
        else
            sub->showMaximized();
        window_test_pump();
        TextArea* area = query->text_area.get();
        QWidget* box = query->editbox.get();
        ASSERT_TRUE(area && box);
        EXPECT_TRUE(area->isVisible());
        EXPECT_TRUE(box->isVisible());
        EXPECT_GT(area->height(), 20);
        EXPECT_GT(box->height(), 5);
        EXPECT_EQ(box->width(), hwnd->width() - 2 * box->x());
        // The editbox sits below the text, inside the window.
        EXPECT_GE(box->y(), area->geometry().bottom());
        EXPECT_LE(box->geometry().bottom(), hwnd->height());
        link_.clear();
        type_line(query, "back again");
        EXPECT_EQ(sent(), std::vector<std::string>({"PRIVMSG " + query->name + " :back again\n"}));
    }
}

// ---- Windows behind a maximised window ----

namespace {

QMdiSubWindow* frame_of(WindowRecord* rec)
{
    return qobject_cast<QMdiSubWindow*>(rec->hwnd->parentWidget());
}

void activate(WindowRecord* rec)
{
    QMdiSubWindow* frame = frame_of(rec);
    ASSERT_TRUE(frame);
    frame->mdiArea()->setActiveSubWindow(frame);
    window_test_pump();
    ASSERT_EQ(win_active.get(), rec->hwnd.get());
}

}  // namespace

TEST_F(WindowInputTest, WindowsBehindAMaximisedOneGiveUpOnlyBoxesThatHoldNothing)
{
    WindowRecord* top = open("#top", kWinChannel);
    ASSERT_TRUE(top);
    frame_of(top)->showMaximized();
    window_test_pump();
    struct Case {
        const char* name;
        std::function<void(WindowRecord*)> leave;  // done while it is active
        bool gives_up;
    } cases[] = {
        {"#empty", [](WindowRecord*) {}, true},
        {"#typed",
         [](WindowRecord* rec) {
             rec->editbox->setFocus();
             QTest::keyClicks(rec->editbox.get(), "half typed");
         },
         false},
        // Empty again, but Ctrl+Z would bring the text back.
        {"#undo",
         [](WindowRecord* rec) {
             rec->editbox->setFocus();
             QTest::keyClicks(rec->editbox.get(), "x");
             QTest::keyClick(rec->editbox.get(), Qt::Key_Backspace);
         },
         false},
        // The nick list had the keys last: on return they go to the box,
        // as they did when it stayed.
        {"#list", [](WindowRecord* rec) { rec->listbox.get()->setFocus(); }, true},
    };
    std::vector<WindowRecord*> recs;
    std::vector<QRect> places;
    for (const Case& c : cases) {
        WindowRecord* rec = open(c.name, kWinChannel);
        ASSERT_TRUE(rec && rec->editbox.get());
        activate(rec);
        c.leave(rec);
        window_test_pump();
        recs.push_back(rec);
        places.push_back(rec->editbox->geometry());
    }
    // Once more, with the last window left behind too.
    activate(top);
    activate(recs[0]);
    activate(top);
    ASSERT_TRUE(frame_of(top)->isMaximized());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(recs[i]->editbox.get() == nullptr, cases[i].gives_up);
        EXPECT_EQ((recs[i]->editbox_later & 1) != 0, cases[i].gives_up);
    }
    // The active window keeps its box.
    EXPECT_TRUE(top->editbox.get() && top->editbox->hasFocus());
    EXPECT_EQ(edit_get_text(recs[1]->editbox.get()), "half typed");

    // Back in front, each window holds what it held, where it was.
    for (std::size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        activate(recs[i]);
        QWidget* box = recs[i]->editbox.get();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(recs[i]->editbox_later, 0);
        EXPECT_EQ(box->geometry(), places[i]);
        EXPECT_GE(box->y(), recs[i]->text_area->geometry().bottom());
        // A box kept holds its text (where the keys go on return is the
        // activation's business, as before); one made again has the keys.
        if (cases[i].gives_up) {
            EXPECT_TRUE(box->hasFocus());
            EXPECT_EQ(edit_get_text(box), "");
        } else if (i == 1) {
            EXPECT_EQ(edit_get_text(box), "half typed");
        } else {
            EXPECT_EQ(edit_get_text(box), "");
            EXPECT_EQ(edit_has_undo(box), 1);
        }
    }
    // A box given up and made again sends what is typed in it.
    activate(top);
    activate(recs[0]);
    link_.clear();
    type_line(recs[0], "back in front");
    EXPECT_EQ(sent(), std::vector<std::string>({"PRIVMSG #empty :back in front\n"}));
}

TEST_F(WindowInputTest, ABoxGivenUpIsThereForScriptsAndComesBackWhenTheMaximisedWindowIsRestored)
{
    load_script({"alias readbox rec $editbox(#behind) $len($editbox(#behind))"});
    WindowRecord* top = open("#top", kWinChannel);
    WindowRecord* behind = open("#behind", kWinChannel);
    WindowRecord* other = open("#other", kWinChannel);
    win_next_query_minimised = 1;
    WindowRecord* down = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(top && behind && other && down);
    activate(top);
    frame_of(top)->showMaximized();
    window_test_pump();
    activate(behind);
    activate(other);
    activate(top);
    ASSERT_FALSE(behind->editbox.get());
    ASSERT_FALSE(other->editbox.get());

    // A script reads the box of a window behind and sets it; the second
    // time the same.
    for (const char* text : {"from a script", "and again"}) {
        SCOPED_TRACE(text);
        recorded.clear();
        type_line(top, std::string("/editbox #behind ") + text);
        type_line(top, "/readbox");
        EXPECT_EQ(recorded, std::vector<std::string>(
                                {std::string(text) + " " + std::to_string(std::strlen(text))}));
        ASSERT_TRUE(behind->editbox.get());
        EXPECT_EQ(edit_get_text(behind->editbox.get()), text);
    }
    // The focus stayed where the user types.
    EXPECT_TRUE(top->editbox.get() && top->editbox->hasFocus());

    // Restored, the maximised window shows the others beside it, each with
    // its box; the one still minimised waits.
    frame_of(top)->showNormal();
    window_test_pump();
    for (WindowRecord* rec : {top, behind, other}) {
        SCOPED_TRACE(rec->name);
        ASSERT_TRUE(rec->editbox.get());
        EXPECT_TRUE(rec->editbox->isVisible());
        EXPECT_EQ(rec->editbox_later, 0);
    }
    EXPECT_EQ(edit_get_text(behind->editbox.get()), "and again");
    EXPECT_FALSE(down->editbox.get());
    // The keys stay in the window the user works in.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && top->hwnd->isAncestorOf(focus));
    // In the normal state a window left behind is on screen and keeps its box.
    activate(other);
    activate(top);
    EXPECT_TRUE(other->editbox.get());
    // Minimised, it gives the box up once the activation leaves it, and has
    // it back when restored.
    activate(other);
    frame_of(other)->showMinimized();
    window_test_pump();
    activate(top);
    EXPECT_FALSE(other->editbox.get());
    frame_of(other)->showNormal();
    window_test_pump();
    ASSERT_TRUE(other->editbox.get());
    EXPECT_TRUE(other->editbox->isVisible());
    EXPECT_GE(other->editbox->y(), other->text_area->geometry().bottom());
}

// A frame wholly behind the maximised active frame takes no repaints (a
// line printed in it paints nothing); every step that may show a frame lets
// it take them again: activated, restored, the maximised frame restored,
// minimised or closed, a window opened beside it. After each step a frame is
// held exactly when it is behind a shown, maximised, active frame.
TEST_F(WindowInputTest, FramesBehindAMaximisedOneTakeNoRepaintsUntilTheyMayShow)
{
    std::vector<WindowRecord*> recs;
    for (const char* name : {"#bir", "#iki", "#uc", "#dort"}) {
        recs.push_back(open(name, kWinChannel));
        ASSERT_TRUE(recs.back());
    }
    QMdiArea* mdi = frame_of(recs[0])->mdiArea();
    ASSERT_TRUE(mdi);
    auto check = [&](const char* step, bool maximised) {
        SCOPED_TRACE(step);
        window_test_pump();
        QMdiSubWindow* active = mdi->activeSubWindow();
        const bool top = active && active->isVisible() && active->isMaximized();
        EXPECT_EQ(top, maximised);
        for (QMdiSubWindow* f : mdi->subWindowList()) {
            const bool behind = top && f != active && f->isVisible() && !f->isMinimized();
            EXPECT_EQ(f->updatesEnabled(), !behind) << f->widget()->windowTitle().toStdString();
        }
    };
    // Paint events of the second window's text, and of the third's (which
    // stays behind).
    QWidget* held_text = recs[1]->text_area.get();
    QWidget* behind_text = recs[2]->text_area.get();
    PaintsSeen paints;
    paints.watch({held_text, behind_text});
    auto say = [&](const std::string& chan, const std::string& text) {
        irc_dispatch_line(":eve!e@h PRIVMSG " + chan + " :" + text, conn);
        QTest::qWait(3 * TextArea::kPaintGapMs);
        window_test_pump();
    };

    check("normal", false);
    activate(recs[3]);
    frame_of(recs[3])->showMaximized();
    check("maximised", true);
    // Twice: the same state again holds nothing more.
    frame_of(recs[3])->showMaximized();
    check("maximised again", true);

    paints.seen.clear();
    say("#iki", "held behind");
    EXPECT_EQ(paints.seen[held_text], 0);
    activate(recs[1]);
    check("a held window activated", true);
    EXPECT_TRUE(frame_of(recs[1])->isMaximized());
    EXPECT_GT(paints.seen[held_text], 0);
    // In front, its lines paint as they come.
    paints.seen[held_text] = 0;
    say("#iki", "in front");
    EXPECT_GT(paints.seen[held_text], 0);

    activate(recs[0]);
    check("another activated", true);
    WindowRecord* fifth = open("#bes", kWinChannel);
    ASSERT_TRUE(fifth);
    check("a window opened while maximised", true);
    // A window that stays behind through the others' activations and
    // lines paints nothing all along.
    say("#uc", "still behind");
    EXPECT_EQ(paints.seen[behind_text], 0);

    paints.seen[held_text] = 0;
    frame_of(win_record_of(win_active.get()))->showNormal();
    check("the maximised window restored", false);
    EXPECT_GT(paints.seen[held_text], 0);

    activate(recs[2]);
    frame_of(recs[2])->showMaximized();
    check("maximised once more", true);
    frame_of(recs[2])->close();
    check("the maximised window closed", true);

    QMdiSubWindow* top = mdi->activeSubWindow();
    ASSERT_TRUE(top);
    top->showMinimized();
    check("the maximised window minimised", false);
    for (QMdiSubWindow* f : mdi->subWindowList())
        EXPECT_TRUE(f->updatesEnabled());
    held_text->removeEventFilter(&paints);
}

// Leaving the maximised state (by the frame's buttons or the program's menu
// bar) keeps the keys on the control that had them: the editbox, or the
// nick list when the user was in it; the same asked twice changes nothing.
TEST_F(WindowInputTest, RestoringAMaximisedWindowKeepsTheKeysWhereTheyWere)
{
    WindowRecord* chan = open("#restore", kWinChannel);
    ASSERT_TRUE(chan && chan->editbox.get() && chan->listbox.get());
    struct Case {
        const char* name;
        bool in_list;
    } cases[] = {{"typing in the editbox", false}, {"in the nick list", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate(chan);
        QWidget* want = c.in_list ? static_cast<QWidget*>(chan->listbox.get())
                                  : static_cast<QWidget*>(chan->editbox.get());
        frame_of(chan)->showMaximized();
        window_test_pump();
        want->setFocus();
        window_test_pump();
        ASSERT_TRUE(want->hasFocus());
        for (int time = 0; time < 2; ++time) {
            frame_of(chan)->showNormal();
            window_test_pump();
            EXPECT_FALSE(frame_of(chan)->isMaximized());
            EXPECT_EQ(QApplication::focusWidget(), want);
        }
    }
}

TEST_F(WindowInputTest, ClickingTheTextLeavesTypingInTheEditbox)
{
    WindowRecord* chan = open("#kest", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* box = chan->editbox.get();
    TextArea* area = chan->text_area.get();
    box->setFocus();
    QTest::keyClicks(box, "half ");
    const struct {
        Qt::MouseButton button;
        const char* typed;
    } cases[] = {{Qt::LeftButton, "way"}, {Qt::LeftButton, " there"}, {Qt::RightButton, "!"}};
    std::string expected = "half ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::mouseClick(area, c.button, {}, QPoint(area->width() / 2, area->height() / 2));
        window_test_pump();
        EXPECT_EQ(QApplication::focusWidget(), box);
        // Keys go to the focused widget, as they do from the keyboard.
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        expected += c.typed;
        EXPECT_EQ(edit_get_text(box), expected);
    }
}

// The empty editbox stands apart from the text above it: the row between
// them is not all the text area's background.
TEST_F(WindowInputTest, TheEmptyEditboxIsSetApartFromTheText)
{
    for (int type : {kWinChannel, kWinQuery, kWinStatus}) {
        SCOPED_TRACE(type);
        WindowRecord* rec = type == kWinStatus ? win_record_of(conn->status_window.data())
                                               : open(type == kWinChannel ? "#look" : "look", type,
                                                      type == kWinQuery ? kQueryPrivate : 0);
        ASSERT_TRUE(rec);
        QWidget* hwnd = rec->hwnd.get();
        QWidget* box = rec->editbox.get();
        ASSERT_TRUE(box);
        edit_set_text(box, "");
        window_test_pump();
        const QImage shot = hwnd->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QColor text_bg = shot.pixelColor(hwnd->width() / 2, rec->text_area->y() + 5);
        // Look down the window's middle from inside the text to inside the
        // editbox: some row there differs from the text's background.
        bool set_apart = false;
        const int x = box->x() + box->width() / 2;
        for (int y = rec->text_area->geometry().bottom() - 1; y <= box->y() + 2 && !set_apart; ++y)
            set_apart = shot.pixelColor(x, y) != text_bg;
        EXPECT_TRUE(set_apart);
    }
}

}  // namespace
