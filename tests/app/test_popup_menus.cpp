// Right-click menus on real windows: the popup files and script "menu"
// sections give the items, a right-click with the mouse shows them, and
// the item picked runs its command with the window's selection as $1-.
// The last test takes its channel from a real IRC server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/child_widgets.h"
#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/popup_menus.h"
#include "app/shared_style.h"
#include "app/window_open.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/string_list.h"
#include "display/backgrounds.h"
#include "display/editbox.h"
#include "model/nick_list.h"
#include "irc/link/net_settings.h"
#include "irc/link/send_queue.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#include "script/popup_defaults.h"
#include "script/popups.h"
#include "support/free_port.h"
#include "support/file_size_limit.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"
#include "support/traffic_file.h"
#include "support/menu_probe.h"
#include "support/listener_owner.h"

namespace {

int beeps = 0;

std::string window_text(const WindowRecord* rec)
{
    std::string out;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        out += "\n  " + n->text;
    return out;
}

bool pump_until(const std::function<bool()>& done, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        window_test_pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    window_test_pump();
    return done();
}

QMenu* open_popup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Picks an item with the mouse; the command arrives at the frame later.
void choose(QMenu* menu, const std::string& text)
{
    QAction* a = action_named(menu, text);
    ASSERT_TRUE(a) << text;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    window_test_pump();
}

void close_popups()
{
    while (QWidget* w = QApplication::activePopupWidget())
        w->close();
    window_test_pump();
}

class PopupWindows : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_popups_"};

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        window_test_reset();
        app_install_subsystems();
        app_messages_set_frame(nullptr);
        frame_proc_install();
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
        remote_files_free_all();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        conn->live_identity[2] = "me";
    }
    void TearDown() override
    {
        close_popups();
        menu_popup_reset();
        remote_files_free_all();
        popup_files_free();
        if (conn_is_live(conn))
            conn->socket = -1;
        window_test_reset();
    }

    // popups.ini with the lines of each section given.
    void write_popups(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections)
    {
        std::ofstream out(temp.path() + "popups.ini");
        for (const auto& [section, lines] : sections) {
            out << section << "\n";
            for (std::size_t i = 0; i < lines.size(); ++i)
                out << "n" << i << "=" << lines[i] << "\n";
        }
        out.close();
        popup_files_load_all();
    }

    ScriptFile* load_script(const std::string& name, const std::vector<std::string>& lines)
    {
        std::ofstream out(temp.path() + name);
        for (const auto& l : lines)
            out << l << "\n";
        out.close();
        return remote_file_load(temp.path() + name, kRemoteScript, 9999, nullptr);
    }

    WindowRecord* channel_with(const std::vector<std::string>& nicks)
    {
        WindowRecord* chan = window_test_open("#pop", kWinChannel, 0, conn);
        if (!chan)
            return nullptr;
        for (const std::string& n : nicks)
            nicklist_update(n, chan, 1, 1);
        window_test_pump();
        return chan;
    }

    // Right-clicks a nick of the channel's list box.
    QMenu* rclick_nick(WindowRecord* chan, const std::string& nick)
    {
        ListBox* list = chan->listbox.get();
        if (!list)
            return nullptr;
        win_activate(chan->hwnd, 0);  // the user clicks on the window in front
        window_test_pump();
        const int row = nicklist_row_of(chan, nicklist_find(chan, nick));
        if (row < 0 || row >= list->count())
            return nullptr;
        QRect r = list->rowRect(row);
        QTest::mouseClick(list, Qt::RightButton, {}, r.center());
        window_test_pump();
        return open_popup();
    }

    QMenu* rclick_text(WindowRecord* rec)
    {
        QWidget* area = rec->text_area.get();
        if (!area)
            return nullptr;
        win_activate(rec->hwnd, 0);
        window_test_pump();
        QTest::mouseClick(area, Qt::RightButton, {}, QPoint(area->width() / 2, area->height() / 2));
        window_test_pump();
        return open_popup();
    }

    TestWire wire;
    // The lines sent to the server so far.
    const std::vector<std::string>& sent() { return wire.lines(); }
    Connection* conn = nullptr;
};

TEST_F(PopupWindows, NickListItemRunsWithTheClickedNickAndAHostileNickRunsNothing)
{
    write_popups({{"[lpopup]", {"Whois $1:/whois $1", "-", "Slap:/msg $1 slapped | /echo -s done"}}});
    WindowRecord* chan = channel_with({"alice", "a|/quit", "bob"});
    ASSERT_TRUE(chan);
    const struct {
        const char* nick;
        const char* item;
        const char* line;
    } cases[] = {
        {"alice", "Whois alice", "WHOIS alice\n"},
        {"bob", "Slap", "PRIVMSG bob :slapped\n"},
        {"a|/quit", "Slap", "PRIVMSG a|/quit :slapped\n"},
        {"alice", "Slap", "PRIVMSG alice :slapped\n"},  // the same again
        {"alice", "Slap", "PRIVMSG alice :slapped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + " / " + c.item);
        wire.clear();
        QMenu* menu = rclick_nick(chan, c.nick);
        ASSERT_TRUE(menu) << "no popup on the nick";
        EXPECT_EQ(popup_context.kind, kPopupNicklist);
        // The clicked nick alone is selected.
        const std::vector<int> selected = chan->listbox->selectedRows();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(chan->listbox->rowTextBytes(selected.front()), c.nick);
        choose(menu, c.item);
        ASSERT_EQ(sent().size(), 1u) << ::testing::PrintToString(sent());
        EXPECT_EQ(sent()[0], c.line);
        EXPECT_EQ(popup_context.kind, kPopupNone) << "the popup is discarded after its command";
        EXPECT_TRUE(conn_is_live(conn));
    }
}

// A right-click in the nick list selects the nick under the pointer only
// while the option says so; a nick already selected keeps the others.
TEST_F(PopupWindows, RightClickSelectsInTheNickListByTheOption)
{
    write_popups({{"[lpopup]", {"Whois $1:/whois $1"}}});
    WindowRecord* chan = channel_with({"alice", "bob", "carl"});
    ASSERT_TRUE(chan);
    ListBox* list = chan->listbox.get();
    const int saved = opt(OPT_NICKLIST_RIGHT_CLICK_SELECTS);
    auto selected = [&] {
        std::vector<std::string> out;
        for (int row : list->selectedRows())
            out.push_back(list->rowTextBytes(row));
        return out;
    };
    const struct {
        int option;
        std::vector<std::string> before;
        const char* clicked;
        std::vector<std::string> after;
    } cases[] = {
        {1, {"bob", "carl"}, "carl", {"bob", "carl"}},
        {1, {"bob", "carl"}, "alice", {"alice"}},
        {1, {}, "bob", {"bob"}},
        {0, {"bob"}, "carl", {"bob"}},
        {0, {"alice", "carl"}, "bob", {"alice", "carl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << c.clicked);
        opt_set(OPT_NICKLIST_RIGHT_CLICK_SELECTS, c.option);
        list->clearSelection();
        for (const std::string& n : c.before)
            list->setRowSelected(nicklist_row_of(chan, nicklist_find(chan, n)), true);
        QMenu* menu = rclick_nick(chan, c.clicked);
        ASSERT_TRUE(menu);
        EXPECT_EQ(selected(), c.after);
        close_popups();
        menu_popup_reset();
    }
    opt_set(OPT_NICKLIST_RIGHT_CLICK_SELECTS, saved);
}

TEST_F(PopupWindows, EachWindowKindShowsItsOwnPopup)
{
    write_popups({{"[mpopup]", {"Status item:/echo -s s"}},
                  {"[cpopup]", {"Channel item:/echo -s c"}},
                  {"[qpopup]", {"Query $1:/msg $1 hi"}},
                  {"[lpopup]", {"Nick item:/echo -s n"}}});
    WindowRecord* chan = channel_with({"carol"});
    WindowRecord* query = window_test_open("dave", kWinQuery, kQueryPrivate, conn);
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(chan && query && status);
    const struct {
        WindowRecord* rec;
        int kind;
        std::vector<std::string> items;
    } cases[] = {
        {status, kPopupStatus, {"Status item"}},
        {chan, kPopupChannel, {"Channel item"}},
        {query, kPopupQuery, {"Query dave"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rec->name);
        QMenu* menu = rclick_text(c.rec);
        ASSERT_TRUE(menu);
        EXPECT_EQ(popup_context.kind, c.kind);
        EXPECT_EQ(captions(menu), c.items);
        close_popups();
    }
    // The query item's $1 is the query's nick.
    wire.clear();
    QMenu* menu = rclick_text(query);
    ASSERT_TRUE(menu);
    choose(menu, "Query dave");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG dave :hi\n"});
}

// A chat window is named "Chat nick" (a file server "Serve nick"): its
// query popup's $1 is the partner's nick, never the word before it.
TEST_F(PopupWindows, AChatWindowsQueryItemsNameThePartner)
{
    write_popups({{"[qpopup]", {"Whois $1-:/whois $1", "Ctcp:/ctcp $$1 VERSION"}}});
    const struct {
        const char* name;
        int subtype;
        const char* nick;
    } cases[] = {
        {"dave", kQueryPrivate, "dave"},
        {"Chat erin", kQueryDccChat, "erin"},
        {"Serve fred", kQueryFserve, "fred"},
        {"Chat çiğdem", kQueryDccChat, "çiğdem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord* rec = window_test_open(c.name, kWinQuery, c.subtype, conn);
        ASSERT_TRUE(rec);
        const std::string nick = c.nick;
        for (int round = 0; round < 2; ++round) {  // and once more, the same
            wire.clear();
            QMenu* menu = rclick_text(rec);
            ASSERT_TRUE(menu);
            EXPECT_EQ(popup_context.kind, kPopupQuery);
            EXPECT_EQ(captions(menu), (std::vector<std::string>{"Whois " + nick, "Ctcp"}));
            choose(menu, "Whois " + nick);
            EXPECT_EQ(sent(), std::vector<std::string>{"WHOIS " + nick + "\n"});
        }
        wire.clear();
        QMenu* menu = rclick_text(rec);
        ASSERT_TRUE(menu);
        choose(menu, "Ctcp");
        EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG " + nick + " :\x01VERSION\x01\n"});
    }
}

TEST_F(PopupWindows, NothingToShowBeepsAndAChannelFallsBackToTheStatusPopup)
{
    write_popups({{"[mpopup]", {"Status only:/echo -s s"}}});
    WindowRecord* chan = channel_with({"erin"});
    ASSERT_TRUE(chan);
    // No channel popup: the status popup shows in the channel.
    QMenu* menu = rclick_text(chan);
    ASSERT_TRUE(menu);
    EXPECT_EQ(popup_context.kind, kPopupStatus);
    EXPECT_EQ(captions(menu), std::vector<std::string>{"Status only"});
    close_popups();
    // No nick-list popup at all: nothing shows, one beep.
    beeps = 0;
    EXPECT_EQ(rclick_nick(chan, "erin"), nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(popup_context.kind, kPopupNone);
}

TEST_F(PopupWindows, ScriptMenuSectionsJoinTheFileItems)
{
    write_popups({{"[cpopup]", {"Tools", ".From file:/echo -s f"}}});
    ASSERT_TRUE(load_script("one.kst", {"menu channel,status {", "Tools", ".From one:/echo -s one", "}"}));
    ASSERT_TRUE(load_script("two.kst", {"menu query {", "Not here:/echo -s q", "}", "menu * {",
                                        "Everywhere:/msg $chan hello from two", "}"}));
    WindowRecord* chan = channel_with({"frank"});
    ASSERT_TRUE(chan);
    QMenu* menu = rclick_text(chan);
    ASSERT_TRUE(menu);
    // One Tools submenu holding both sets, separated; the query section stays out.
    EXPECT_EQ(captions(menu), (std::vector<std::string>{"Tools", "-", "Everywhere"}));
    QMenu* tools = action_named(menu, "Tools") ? action_named(menu, "Tools")->menu() : nullptr;
    ASSERT_TRUE(tools);
    EXPECT_EQ(captions(tools), (std::vector<std::string>{"From file", "-", "From one"}));
    wire.clear();
    choose(menu, "Everywhere");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG #pop :hello from two\n"});
}

// Items a script's $submenu adds run in that script, as its other items
// do: a local alias of the script is found, and nothing goes to the server
// as an unknown command.
TEST_F(PopupWindows, DynamicItemsRunInTheScriptThatMadeThem)
{
    ASSERT_TRUE(load_script("local.kst", {"alias -l yerel { raw LOCAL $1- }",
                                          "alias -l liste { if ($1 isnum 1-2) return Dinamik $1 $+ :/yerel dyn $1 }",
                                          "menu channel {", "Sabit:/yerel sabit", "$submenu($liste($1))", "}"}));
    WindowRecord* chan = channel_with({"frank"});
    ASSERT_TRUE(chan);
    for (const char* item : {"Dinamik 2", "Sabit", "Dinamik 1"}) {
        SCOPED_TRACE(item);
        QMenu* menu = rclick_text(chan);
        ASSERT_TRUE(menu);
        wire.clear();
        choose(menu, item);
        const std::string expected = std::string(item) == "Sabit" ? "LOCAL sabit\n"
                                     : std::string("LOCAL dyn ") + item[8] + "\n";
        EXPECT_EQ(sent(), std::vector<std::string>{expected});
    }
}

// A caption shows a legacy name as the window shows it: a channel whose
// name came in Latin-5, or a byte a script made with $chr, reads as its
// letter, not as a broken mark; UTF-8 captions stay as they are. The item
// still runs.
TEST_F(PopupWindows, CaptionsShowLegacyLettersAsTheWindowShowsThem)
{
    write_popups({{"[cpopup]",
                   {"$chan:/raw A $chan", "Kanal $chr(252) $+ r:/raw B", "\xc3\x87" "ay oca\xc4\x9f\xc4\xb1:/raw C",
                    "Alt $chan", ".\xc4\xb0\xc3\xa7:/raw D"}}});
    WindowRecord* chan = window_test_open("#\xe7" "ay", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    window_test_pump();
    QMenu* menu = rclick_text(chan);
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), (std::vector<std::string>{"#\xc3\xa7" "ay", "Kanal \xc3\xbc" "r",
                                                        "\xc3\x87" "ay oca\xc4\x9f\xc4\xb1",
                                                        "Alt #\xc3\xa7" "ay"}));
    QAction* sub = action_named(menu, "Alt #\xc3\xa7" "ay");
    ASSERT_TRUE(sub && sub->menu());
    EXPECT_EQ(captions(sub->menu()), std::vector<std::string>{"\xc4\xb0\xc3\xa7"});
    wire.clear();
    choose(menu, "#\xc3\xa7" "ay");
    EXPECT_EQ(sent(), std::vector<std::string>{"A #\xe7" "ay\n"});
}

// A caption's identifier may load another popup file in place of the one
// being built, or unload the script whose section is being built: the
// build stops there and shows nothing (its lines are gone), and the next
// right-click builds from what is loaded now.
TEST_F(PopupWindows, ACaptionThatReplacesTheLinesBeingBuiltShowsNothing)
{
    {
        std::ofstream out(temp.path() + "other.ini");
        out << "[mpopup]\nn0=Other:/echo -s o\n";
    }
    const struct {
        const char* what;
        std::vector<std::string> file_lines;
        std::vector<std::string> section;
        std::vector<std::string> next;
    } cases[] = {
        {"an item of the popup file", {"$reload:/echo -s x", "After:/echo -s a"}, {}, {"Other"}},
        {"an item of a submenu", {"Tools", ".$reload:/echo -s x", ".After:/echo -s a", "Last:/echo -s l"}, {}, {"Other"}},
        {"a submenu header", {"$reload", ".Inside:/echo -s i", "After:/echo -s a"}, {}, {"Other"}},
        {"an item of a script section",
         {"File item:/echo -s f"},
         {"menu status {", "$drop:/echo -s x", "Later:/echo -s l", "}", "menu status {", "Second:/echo -s s", "}"},
         {"File item"}},
    };
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remote_files_free_all();
        ini_write("pfiles", nullptr, nullptr, main_ini_path);
        write_popups({{"[mpopup]", c.file_lines}});
        ASSERT_TRUE(load_script("two.kst", {"alias reload { load -ps other.ini | return Reloaded }",
                                            "alias drop { unload -rs one.kst | return Dropped }"}));
        if (!c.section.empty()) {
            ASSERT_TRUE(load_script("one.kst", c.section));
        }
        beeps = 0;
        EXPECT_EQ(rclick_text(status), nullptr) << "a menu built from lines that are gone";
        EXPECT_EQ(popup_context.kind, kPopupNone);
        EXPECT_EQ(beeps, 1);
        close_popups();
        QMenu* menu = rclick_text(status);
        ASSERT_TRUE(menu);
        EXPECT_EQ(captions(menu), c.next);
        close_popups();
    }
}

// A caption's script that closes the window the popup is being built for
// stops the build: no menu shows for the window that is gone (nor the
// status popup in place of a channel's), and no later caption runs. A
// caption that closes another window leaves the menu whole.
// Closes the window named, as the user or the server may while a caption's
// script waits (a channel is left, a custom window goes).
int cmd_shutwin(CommandCall& call)
{
    if (call.tokens.size() > 1)
        if (WindowRecord* rec = win_find_by_name(call.tokens[1], call.conn))
            win_close_request(rec->hwnd.get());
    return 1;
}

TEST_F(PopupWindows, ACaptionThatClosesItsOwnWindowShowsNoMenu)
{
    script_register_command("shutwin", cmd_shutwin);
    const struct {
        const char* what;
        const char* window;
        int type;
        std::vector<std::string> file;     // [cpopup]
        std::vector<std::string> section;  // a script's menu section
        std::vector<std::string> shown;    // empty: no menu
    } cases[] = {
        {"a custom window's section", "@gone", kWinCustom, {}, {"menu @gone {", "$shut(@gone):/msg t x", "$later:/msg t y", "}"}, {}},
        {"a channel's popup file", "#gone", kWinChannel, {"$shut(#gone):/msg t x", "$later:/msg t y"}, {}, {}},
        {"a submenu header", "@gone", kWinCustom, {}, {"menu @gone {", "$shut(@gone)", ".In:/msg t i", "$later:/msg t y", "}"}, {}},
        {"another window", "@stays", kWinCustom, {}, {"menu @stays {", "$shut(@other):/msg t x", "$later:/msg t y", "}"}, {"Kapat", "Sonra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remote_files_free_all();
        write_popups({{"[mpopup]", {"Status item:/msg t s"}}, {"[cpopup]", c.file}});
        std::vector<std::string> script = {"alias shut { shutwin $1 | return Kapat }",
                                           "alias later { msg t later | return Sonra }"};
        script.insert(script.end(), c.section.begin(), c.section.end());
        ASSERT_TRUE(load_script("close.kst", script));
        QPointer<QWidget> other(window_test_open("@other", kWinCustom, 0, conn)->hwnd.get());
        WindowRecord* rec = window_test_open(c.window, c.type, 0, conn);
        ASSERT_TRUE(rec && other);
        QPointer<QWidget> hwnd(rec->hwnd.get());
        wire.clear();
        QMenu* menu = rclick_text(rec);
        if (c.shown.empty()) {
            EXPECT_EQ(menu, nullptr) << ::testing::PrintToString(menu ? captions(menu) : std::vector<std::string>());
            EXPECT_FALSE(hwnd && win_record_of(hwnd.data()));
            EXPECT_EQ(popup_context.kind, kPopupNone);
            // Nothing ran after the window went: no later caption.
            for (const std::string& line : sent())
                EXPECT_EQ(line.find("later"), std::string::npos) << line;
        } else {
            ASSERT_TRUE(menu);
            EXPECT_EQ(captions(menu), c.shown);
            EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :later\n"});
        }
        close_popups();
        menu_popup_reset();
        for (QWidget* w : {hwnd.data(), other.data()})
            if (w && win_record_of(w))
                win_close_request(w);
        window_test_pump();
    }
}

// A caption's script that closes the window and opens another in its place
// (its record may take the same memory): the right-click ends with the
// window that is gone, and the new window's right-click handler does not
// run for it.
TEST_F(PopupWindows, ACaptionThatReplacesItsWindowRunsNothingOfTheNewOne)
{
    script_register_command("shutwin", cmd_shutwin);
    ASSERT_TRUE(load_script("swap.kst", {"alias swap { shutwin @old | window @new | return Swap }",
                                         "menu @old {", "$swap:/msg t x", "}",
                                         "menu @new {", "rclick:/msg t rclick new", "}"}));
    WindowRecord* old = window_test_open("@old", kWinCustom, 0, conn);
    ASSERT_TRUE(old);
    wire.clear();
    beeps = 0;
    EXPECT_EQ(rclick_text(old), nullptr);
    EXPECT_TRUE(win_find_by_name("@new", conn));
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    close_popups();
    if (WindowRecord* made = win_find_by_name("@new", conn))
        win_close_request(made->hwnd.get());
    window_test_pump();
}

// Picks an item of a submenu: the mouse opens the submenu, then clicks.
void choose_in(QMenu* menu, const std::string& sub_caption, const std::string& text)
{
    QAction* entry = action_named(menu, sub_caption);
    ASSERT_TRUE(entry && entry->menu()) << sub_caption;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    window_test_pump();
    QMenu* sub = entry->menu();
    if (!sub->isVisible())
        sub->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
    window_test_pump();
    choose(sub, text);
}

std::string slurp_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PopupWindows, AFirstStartGetsEverydayPopupsAndAUsersFileIsLeftAlone)
{
    const std::string path = temp.path() + "popups.ini";
    ASSERT_FALSE(std::ifstream(path).good());
    ASSERT_EQ(popup_files_write_defaults(), 1);
    popup_files_load_all();
    for (const char* section : {"[mpopup]", "[cpopup]", "[qpopup]", "[lpopup]", "[bpopup]"})
        EXPECT_NE(slurp_file(path).find(section), std::string::npos) << section;

    WindowRecord* chan = channel_with({"alice", "bob"});
    WindowRecord* query = window_test_open("dave", kWinQuery, kQueryPrivate, conn);
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(chan && query && status);

    // What the user sees on a right-click in each kind of window.
    QMenu* nicks = rclick_nick(chan, "bob");
    ASSERT_TRUE(nicks);
    EXPECT_EQ(captions(nicks), (std::vector<std::string>{"Bilgi (Whois)", "Özel Sohbet (Query)", "-", "Yetki",
                                                         "At ve Yasakla", "-", "CTCP", "DCC", "-", "Ignore"}));
    QAction* dcc = action_named(nicks, "DCC");
    ASSERT_TRUE(dcc && dcc->menu());
    EXPECT_EQ(captions(dcc->menu()), (std::vector<std::string>{"Sohbet (Chat)", "Dosya Gönder..."}));
    close_popups();
    // A query offers the same DCC items for its nick.
    QMenu* in_query = rclick_text(query);
    ASSERT_TRUE(in_query);
    EXPECT_EQ(captions(in_query), (std::vector<std::string>{"Bilgi (Whois)", "Kanala Davet Et...", "-", "CTCP", "DCC",
                                                            "-", "Ignore"}));
    dcc = action_named(in_query, "DCC");
    ASSERT_TRUE(dcc && dcc->menu());
    EXPECT_EQ(captions(dcc->menu()), (std::vector<std::string>{"Sohbet (Chat)", "Dosya Gönder..."}));
    close_popups();
    QMenu* text = rclick_text(chan);
    ASSERT_TRUE(text);
    EXPECT_EQ(captions(text), (std::vector<std::string>{"Topic Göster", "Topic Değiştir...", "-", "Kanal Merkezi...",
                                                        "Kanal Modları", "Ban Listesi", "Kullanıcı Listesi", "-",
                                                        "Yeniden Gir", "Kanaldan Çık"}));
    close_popups();

    // Each item sends its line for the nick, the channel or the query.
    const struct {
        const char* what;
        std::function<QMenu*()> open;
        const char* sub;  // "" for a top-level item
        const char* item;
        const char* line;
    } cases[] = {
        {"whois from the nick list", [&] { return rclick_nick(chan, "bob"); }, "", "Bilgi (Whois)", "WHOIS bob\n"},
        {"op", [&] { return rclick_nick(chan, "alice"); }, "Yetki", "Op Ver", "MODE #pop +o alice\n"},
        {"devoice", [&] { return rclick_nick(chan, "bob"); }, "Yetki", "Voice Al", "MODE #pop -v bob\n"},
        {"kick", [&] { return rclick_nick(chan, "bob"); }, "At ve Yasakla", "Kick", "KICK #pop bob\n"},
        {"ctcp version", [&] { return rclick_nick(chan, "alice"); }, "CTCP", "Version",
         "PRIVMSG alice :\x01VERSION\x01\n"},
        {"topic", [&] { return rclick_text(chan); }, "", "Topic Göster", "TOPIC #pop\n"},
        {"modes", [&] { return rclick_text(chan); }, "", "Kanal Modları", "MODE #pop\n"},
        {"channel central asks for the bans", [&] { return rclick_text(chan); }, "", "Kanal Merkezi...",
         "MODE #pop +b\n"},
        {"whois from the query", [&] { return rclick_text(query); }, "", "Bilgi (Whois)", "WHOIS dave\n"},
        {"motd from the status window", [&] { return rclick_text(status); }, "Sunucu Bilgisi",
         "Günün Mesajı (MOTD)", "MOTD\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wire.clear();
        QMenu* menu = c.open();
        ASSERT_TRUE(menu);
        if (*c.sub)
            choose_in(menu, c.sub, c.item);
        else
            choose(menu, c.item);
        close_popups();
        EXPECT_EQ(sent(), std::vector<std::string>{c.line});
    }
    // The chat items offer a DCC chat to the nick they were opened for.
    const struct {
        const char* what;
        std::function<QMenu*()> open;
        const char* nick;
    } chats[] = {
        {"chat from the nick list", [&] { return rclick_nick(chan, "bob"); }, "bob"},
        {"chat from the query", [&] { return rclick_text(query); }, "dave"},
    };
    for (const auto& c : chats) {
        SCOPED_TRACE(c.what);
        wire.clear();
        QMenu* menu = c.open();
        ASSERT_TRUE(menu);
        choose_in(menu, "DCC", "Sohbet (Chat)");
        close_popups();
        const std::string offer = std::string("PRIVMSG ") + c.nick + " :\x01" "DCC CHAT chat ";
        const std::vector<std::string> lines = sent();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(offer, 0) == 0; }))
            << testing::PrintToString(lines);
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("PRIVMSG " + std::string(c.nick == std::string("bob") ? "dave" : "bob")),
                      std::string::npos)
                << l;
    }

    // The nick list's query item opens the nick's query.
    QMenu* menu = rclick_nick(chan, "alice");
    ASSERT_TRUE(menu);
    choose(menu, "Özel Sohbet (Query)");
    EXPECT_TRUE(win_find_by_name("alice", conn));

    // A user's own file is never overwritten, nor is one that another
    // start listed.
    {
        std::ofstream out(path);
        out << "[cpopup]\nn0=Mine:/echo -s mine\n";
    }
    EXPECT_EQ(popup_files_write_defaults(), 0);
    EXPECT_EQ(slurp_file(path), "[cpopup]\nn0=Mine:/echo -s mine\n");
    std::remove(path.c_str());
    ini_write("pfiles", "n1", "popups.ini", main_ini_path);
    EXPECT_EQ(popup_files_write_defaults(), 0);
    EXPECT_FALSE(std::ifstream(path).good());
}

// Several nicks picked in the list: the rank and kick items act on each
// of them, not only on the first; the nicks left unpicked get nothing.
TEST_F(PopupWindows, TheEverydayNickItemsActOnEverySelectedNick)
{
    ASSERT_EQ(popup_files_write_defaults(), 1);
    popup_files_load_all();
    WindowRecord* chan = channel_with({"alice", "bob", "carl", "dora"});
    ASSERT_TRUE(chan);
    ListBox* list = chan->listbox.get();
    ASSERT_TRUE(list);
    list->setExtendedSelection(true);
    const int saved = opt(OPT_NICKLIST_RIGHT_CLICK_SELECTS);
    opt_set(OPT_NICKLIST_RIGHT_CLICK_SELECTS, 1);
    const struct {
        std::vector<std::string> picked;
        const char* sub;
        const char* item;
        std::vector<std::string> lines;
    } cases[] = {
        {{"alice", "carl", "dora"}, "Yetki", "Op Ver",
         {"MODE #pop +o alice\n", "MODE #pop +o carl\n", "MODE #pop +o dora\n"}},
        {{"bob", "dora"}, "Yetki", "Op Al", {"MODE #pop -o bob\n", "MODE #pop -o dora\n"}},
        {{"alice", "bob"}, "Yetki", "Voice Ver", {"MODE #pop +v alice\n", "MODE #pop +v bob\n"}},
        {{"carl", "dora"}, "Yetki", "Voice Al", {"MODE #pop -v carl\n", "MODE #pop -v dora\n"}},
        {{"bob", "carl"}, "At ve Yasakla", "Kick", {"KICK #pop bob\n", "KICK #pop carl\n"}},
        // One nick alone, and the same item again: one line each time.
        {{"carl"}, "Yetki", "Op Ver", {"MODE #pop +o carl\n"}},
        {{"carl"}, "Yetki", "Op Ver", {"MODE #pop +o carl\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.picked) + " " + c.item);
        list->clearSelection();
        for (const std::string& n : c.picked)
            list->setRowSelected(nicklist_row_of(chan, nicklist_find(chan, n)), true);
        wire.clear();
        QMenu* menu = rclick_nick(chan, c.picked.back());
        ASSERT_TRUE(menu);
        choose_in(menu, c.sub, c.item);
        close_popups();
        menu_popup_reset();
        EXPECT_TRUE(pump_until([&] { return sent().size() >= c.lines.size(); }, 5000));
        std::vector<std::string> got = sent();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.lines);
    }

    // The kick with a reason asks for it once for all the picked nicks;
    // cancelled, it kicks nobody.
    const struct {
        const char* answer;  // null: the question is cancelled
        std::vector<std::string> lines;
    } reasons[] = {
        {"sebep burada", {"KICK #pop bob :sebep burada\n", "KICK #pop dora :sebep burada\n"}},
        {nullptr, {}},
    };
    for (const auto& r : reasons) {
        SCOPED_TRACE(r.answer ? r.answer : "cancelled");
        list->clearSelection();
        for (const char* n : {"bob", "dora"})
            list->setRowSelected(nicklist_row_of(chan, nicklist_find(chan, n)), true);
        wire.clear();
        int asked = 0;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            QDialog* d = shown_input_dialog();
            if (!d || !d->isVisible())
                return;
            ++asked;
            auto* edit = d->findChild<QLineEdit*>("edit");
            if (!edit) {
                d->reject();
            } else if (r.answer) {
                edit->setText(QString::fromUtf8(r.answer));
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                QTest::keyClick(edit, Qt::Key_Escape);
            }
        });
        answer.start();
        QMenu* menu = rclick_nick(chan, "dora");
        ASSERT_TRUE(menu);
        choose_in(menu, "At ve Yasakla", "Sebepli Kick...");
        close_popups();
        menu_popup_reset();
        EXPECT_TRUE(pump_until([&] { return asked >= 1 && sent().size() >= r.lines.size(); }, 5000));
        answer.stop();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(sent(), r.lines);
    }
    opt_set(OPT_NICKLIST_RIGHT_CLICK_SELECTS, saved);
}

TEST_F(PopupWindows, ACommandAfterTheConnectionClosedDoesNothing)
{
    write_popups({{"[mpopup]", {"Say:/raw PING x"}}});
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    QMenu* menu = rclick_text(status);
    ASSERT_TRUE(menu);
    QAction* a = action_named(menu, "Say");
    ASSERT_TRUE(a);
    const int id = a->data().toInt();
    close_popups();
    // The frame timer has not discarded it yet; the connection goes first.
    Connection* gone = conn;
    conn->socket = -1;
    conn_free(gone);
    conn = nullptr;
    wire.clear();
    EXPECT_EQ(menu_popup_command(id), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(PopupWindows, MenuIdentifiersNameThePopupInItsCaptions)
{
    const std::string caption = "$menu $menutype $menucontext P $pnick:/echo -s x";
    write_popups({{"[mpopup]", {caption}}, {"[cpopup]", {caption}}, {"[lpopup]", {caption}}});
    WindowRecord* chan = channel_with({"gina", "hal"});
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(chan && status);
    const struct {
        const char* what;
        std::function<QMenu*()> open;
        const char* shown;
    } cases[] = {
        {"status", [&] { return rclick_text(status); }, "status status window P"},
        {"channel", [&] { return rclick_text(chan); }, "channel channel window P"},
        {"nick list", [&] { return rclick_nick(chan, "hal"); }, "nicklist nicklist window P hal"},
        {"nick list again", [&] { return rclick_nick(chan, "gina"); }, "nicklist nicklist window P gina"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu* menu = c.open();
        ASSERT_TRUE(menu);
        EXPECT_EQ(captions(menu), std::vector<std::string>{c.shown});
        close_popups();
    }
}

TEST_F(PopupWindows, ASecondPopupReplacesTheFirstAndAnUnusedOneGoesWithItsTimer)
{
    write_popups({{"[mpopup]", {"One:/echo -s one"}}});
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    QPointer<QMenu> first = rclick_text(status);
    ASSERT_TRUE(first);
    QPointer<QMenu> second = rclick_text(status);
    ASSERT_TRUE(second);
    window_test_pump();
    EXPECT_TRUE(first.isNull()) << "the first popup is destroyed by the second's build";
    EXPECT_EQ(popup_context.menu.data(), second.data());
    // Closed without a command: the frame timer discards it.
    close_popups();
    EXPECT_EQ(popup_context.kind, kPopupStatus);
    frame_on_timer(FRAME_TIMER_POPUP);
    window_test_pump();
    EXPECT_EQ(popup_context.kind, kPopupNone);
    EXPECT_TRUE(second.isNull());
    // A late command for it is not handled.
    wire.clear();
    EXPECT_EQ(menu_popup_command(kPopupFirstId), 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(PopupWindows, TypedLoadAndSaveOfAPopupFile)
{
    write_popups({{"[cpopup]", {"Old:/echo -s old"}}});
    {
        std::ofstream out(temp.path() + "mine.ini");
        out << "[cpopup]\nn0=Mine:/msg $chan from mine\n";
    }
    WindowRecord* chan = channel_with({"ivy"});
    ASSERT_TRUE(chan);
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status && status->editbox.get());
    auto type = [&](const std::string& text) {
        QTest::keyClicks(status->editbox.get(), QString::fromStdString(text));
        QTest::keyClick(status->editbox.get(), Qt::Key_Return);
        window_test_pump();
    };
    type("/load -pc mine.ini");
    QMenu* menu = rclick_text(chan);
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), std::vector<std::string>{"Mine"});
    wire.clear();
    choose(menu, "Mine");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG #pop :from mine\n"});
    // The list names the new file for the channel popup.
    std::string listed;
    ini_read("pfiles", "n1", "", listed, 1024, main_ini_path);
    EXPECT_EQ(listed, "mine.ini");
    // Saved under another name: the section goes there.
    type("/save -pc copy.ini");
    EXPECT_NE(slurp(temp.path() + "copy.ini").find("Mine:/msg $chan from mine"), std::string::npos);

    // Saved under another name on a full disk: the save fails and the popup
    // stays where it is; the list still names copy.ini, and the next save
    // writes there.
    PopupFile* file = popup_file_of_kind(1);
    ASSERT_TRUE(file);
    const std::string wide = "Geniş:/echo -s " + std::string(4000, 'g');
    file->lines = strlist_append(file->lines, std::string_view(wide), 0);
    {
        FileSizeLimit full(std::filesystem::file_size(main_ini_path) + 100);
        ASSERT_TRUE(full.ok());
        type("/save -pc dolu.ini");
    }
    ini_read("pfiles", "n1", "", listed, 1024, main_ini_path);
    EXPECT_EQ(listed, "copy.ini");
    EXPECT_EQ(slurp(temp.path() + "dolu.ini").find("Mine"), std::string::npos);
    EXPECT_EQ(popup_file_save(nullptr, 1), 1);
    EXPECT_NE(slurp(temp.path() + "copy.ini").find(wide), std::string::npos);
}

TEST_F(PopupWindows, CustomWindowPopupRunsWithTheSelectedListLines)
{
    ASSERT_TRUE(load_script("custom.kst", {"menu @pop {", "Send:/msg target $1-", "}"}));
    popup_files_load_all();
    WindowRecord* custom = window_test_open("@pop", kWinCustom, 2, conn);
    ASSERT_TRUE(custom);
    ListBox* list = custom->listbox.get();
    ASSERT_TRUE(list);
    for (const char* line : {"first line", "second", "third"})
        list->insertRow(-1, line);
    list->setExtendedSelection(true);
    list->setRowSelected(0, true);
    list->setRowSelected(2, true);
    QMenu* menu = rclick_text(custom);
    ASSERT_TRUE(menu);
    EXPECT_EQ(popup_context.kind, kPopupCustom);
    wire.clear();
    choose(menu, "Send");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG target :first line third\n"});
}

// Lines a script adds to a custom window's list keep their bytes: a legacy
// line (a byte made with $chr, a peer's Latin-5 text) shows its letter and
// goes out to the command of the popup as it came, not as a broken mark;
// the identifiers read it back as it came and /aline -n finds it there.
TEST_F(PopupWindows, CustomListLinesWithLegacyBytesReachThePopupAsTheyCame)
{
    ASSERT_TRUE(load_script("custom.kst", {"menu @pop {", "Send:/msg target $1-", "}"}));
    WindowRecord* custom = window_test_open("@pop", kWinCustom, 2, conn);
    ASSERT_TRUE(custom);
    ListBox* list = custom->listbox.get();
    ASSERT_TRUE(list);
    list->setExtendedSelection(true);
    for (const char* line : {"//aline -l @pop ay $chr(231) $+ ay", "//aline -l @pop \xc3\xa7" "ay UTF", "//aline -l @pop plain"})
        script_exec_line(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
    window_test_pump();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->rowText(0).toStdString(), "ay \xc3\xa7" "ay");
    EXPECT_EQ(list->rowText(1).toStdString(), "\xc3\xa7" "ay UTF");
    list->setRowSelected(0, true);
    list->setRowSelected(1, true);
    QMenu* menu = rclick_text(custom);
    ASSERT_TRUE(menu);
    wire.clear();
    choose(menu, "Send");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG target :ay \xe7" "ay \xc3\xa7" "ay UTF\n"});
    wire.clear();
    for (const char* line : {"//raw F1 $fline(@pop,ay $chr(231) $+ ay,1,1)", "//raw F2 $fline(@pop,*UTF,1,1)",
                             "//raw F3 $line(@pop,1,1)"})
        script_exec_line(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
    EXPECT_EQ(sent(), (std::vector<std::string>{"F1 1\n", "F2 2\n", "F3 ay \xe7" "ay\n"}));
    // A line added only when it is not there yet is found there by its bytes.
    script_exec_line(conn->status_window, "//aline -ln @pop ay $chr(231) $+ ay", nullptr, 0, nullptr, nullptr, conn);
    script_exec_line(conn->status_window, "//aline -ln @pop ay $chr(252) $+ ay", nullptr, 0, nullptr, nullptr, conn);
    EXPECT_EQ(list->count(), 4);
    // A file's legacy line loaded into the list alike.
    std::ofstream(temp.path() + "legacy.txt") << "dosya \xe7" "ay\n";
    script_exec_line(conn->status_window, ("/loadbuf -l @pop " + temp.path() + "legacy.txt").c_str(), nullptr, 0,
                     nullptr, nullptr, conn);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->rowText(4).toStdString(), "dosya \xc3\xa7" "ay");
    wire.clear();
    script_exec_line(conn->status_window, "//raw F4 $line(@pop,5,1)", nullptr, 0, nullptr, nullptr, conn);
    EXPECT_EQ(sent(), std::vector<std::string>{"F4 dosya \xe7" "ay\n"});
}

// The mouse handlers at the head of a custom window's "menu" section run on
// the user's clicks and keys, with $1 the list line (from 1); a section that
// names another window stays silent, and every section naming the window
// takes its turn.
TEST_F(PopupWindows, CustomWindowMouseHandlersRunOnClicksWithTheLineNumber)
{
    ASSERT_TRUE(load_script("ev.kst", {"menu @ev {", "dclick:/msg t dclick $1", "lbclick:/msg t lbclick $1",
                                       "rclick:{", "  /msg t rclick $1", "}", "}",
                                       "menu @other {", "dclick:/msg t other $1", "lbclick:/msg t other", "}"}));
    ASSERT_TRUE(load_script("ev2.kst", {"menu @ev,@more {", "dclick:/msg t second $1", "Item:/msg t item", "}"}));
    WindowRecord* other = window_test_open("@other", kWinCustom, 2, conn);
    WindowRecord* ev = window_test_open("@ev", kWinCustom, 2, conn);
    ASSERT_TRUE(ev && other && ev->listbox.get());
    ListBox* list = ev->listbox.get();
    for (const char* line : {"one", "two", "three"})
        list->insertRow(-1, line);
    win_activate(ev->hwnd, 0);
    window_test_pump();
    auto center = [&](int row) { return list->rowRect(row).center(); };

    wire.clear();
    QTest::mouseClick(list, Qt::LeftButton, {}, center(1));
    window_test_pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :lbclick 2\n"});

    wire.clear();
    QTest::mouseDClick(list, Qt::LeftButton, {}, center(2));
    QTest::mouseRelease(list, Qt::LeftButton, {}, center(2));  // the button comes up
    window_test_pump();
    // Both sections naming the window, in load order; @other's stays silent.
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :dclick 3\n", "PRIVMSG t :second 3\n"}));

    // The keys move the caret: lbclick again; a key that moves nothing is quiet.
    list->setFocus();
    wire.clear();
    QTest::keyClick(list, Qt::Key_Up);
    window_test_pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :lbclick 2\n"});
    wire.clear();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Up);
    window_test_pump();
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    // Enter acts as a double-click on the caret line.
    wire.clear();
    QTest::keyClick(list, Qt::Key_Return);
    window_test_pump();
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :dclick 1\n", "PRIVMSG t :second 1\n"}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(PopupWindows, CustomWindowRightClickRunsItsHandlerOnlyWhenThereIsNoMenu)
{
    ASSERT_TRUE(load_script("rc.kst", {"menu @bare {", "rclick:/msg t rclick $1", "}",
                                       "menu @full {", "rclick:/msg t never", "Pick:/msg t pick", "}"}));
    WindowRecord* bare = window_test_open("@bare", kWinCustom, 0, conn);
    ASSERT_TRUE(bare && bare->text_area.get());
    wire.clear();
    EXPECT_EQ(rclick_text(bare), nullptr);
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :rclick\n"});  // no list: no $1
    EXPECT_EQ(beeps, 0);

    WindowRecord* full = window_test_open("@full", kWinCustom, 0, conn);
    ASSERT_TRUE(full);
    wire.clear();
    QMenu* menu = rclick_text(full);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(sent().empty());
    choose(menu, "Pick");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :pick\n"});
}

TEST_F(PopupWindows, CustomWindowTextDoubleClickAndAPopupFileHandler)
{
    // A window whose popup file gives the handlers at the file's head.
    {
        std::ofstream out(temp.path() + "mine.pop");
        out << "dclick:/msg t from file $1\nItem:/msg t item\n";
    }
    ASSERT_TRUE(load_script("names.kst", {"menu @filed {", "dclick:/msg t from section", "}"}));
    WindowRecord* filed = window_test_open("@filed", kWinCustom, 0, conn);
    ASSERT_TRUE(filed && filed->text_area.get());
    filed->popup_file = temp.path() + "mine.pop";
    WindowRecord* plain = window_test_open("@plain", kWinCustom, 0, conn);
    ASSERT_TRUE(plain && plain->text_area.get());
    ASSERT_TRUE(load_script("plain.kst", {"menu @plain {", "dclick:{", "  /msg t plain", "  /msg t twice", "}",
                                          "Later:/msg t not run", "}"}));
    for (int round = 0; round < 2; ++round) {  // and again: the file is loaded afresh
        SCOPED_TRACE(round);
        for (WindowRecord* rec : {filed, plain}) {
            win_activate(rec->hwnd, 0);
            window_test_pump();
            wire.clear();
            QWidget* area = rec->text_area.get();
            QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
            QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 2));
            window_test_pump();
            if (rec == filed)
                EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :from file\n"});
            else
                EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :plain\n", "PRIVMSG t :twice\n"}));
        }
    }
    EXPECT_EQ(popup_file_of_kind(kPopupFileCustom), nullptr) << "the window's file is let go after the event";
}

// A custom window with a popup file of its own shows that file's items and
// nothing else: the scripts' "menu" sections (a "*" pattern or the word
// "custom") belong to windows without one, which still get them.
TEST_F(PopupWindows, ACustomWindowsPopupFileIsItsWholeMenu)
{
    {
        std::ofstream out(temp.path() + "own.pop");
        out << "sclick:/msg t click\nItem:/msg t item\n-\nMore\n.Deeper:/msg t deeper\n";
    }
    ASSERT_TRUE(load_script("everywhere.kst", {"menu * {", "Everywhere:/msg t star", "}", "menu custom {",
                                               "Named:/msg t named", "}"}));
    WindowRecord* filed = window_test_open("@filed", kWinCustom, 0, conn);
    ASSERT_TRUE(filed && filed->text_area.get());
    filed->popup_file = temp.path() + "own.pop";
    WindowRecord* plain = window_test_open("@plain", kWinCustom, 0, conn);
    ASSERT_TRUE(plain && plain->text_area.get());
    for (int round = 0; round < 2; ++round) {  // and again, the file loaded afresh
        SCOPED_TRACE(round);
        QMenu* menu = rclick_text(filed);
        ASSERT_TRUE(menu);
        EXPECT_EQ(captions(menu), (std::vector<std::string>{"Item", "-", "More"}));
        wire.clear();
        choose(menu, "Item");
        EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :item\n"});
        QMenu* other = rclick_text(plain);
        ASSERT_TRUE(other);
        EXPECT_EQ(captions(other), std::vector<std::string>{"Everywhere"});
        menu_popup_reset();
    }
}

// The pointer going from the text onto the open popup runs the window's
// "mouse" handler but not its "leave" (a menu is open); the item chosen
// then still runs from the window's popup file. A menu left unchosen does not stand in for another
// window's file: that window's handlers come from its own.
TEST_F(PopupWindows, APopupFilesItemRunsAfterThePointerLeftTheText)
{
    {
        std::ofstream out(temp.path() + "hover.pop");
        out << "mouse:/msg t moved\nleave:/msg t left\ndclick:/msg t hover dclick\nItem:/msg t item\n";
        std::ofstream other(temp.path() + "other.pop");
        other << "dclick:/msg t other dclick\nOther:/msg t other\n";
    }
    WindowRecord* filed = window_test_open("@hover", kWinCustom, 0, conn);
    WindowRecord* second = window_test_open("@second", kWinCustom, 0, conn);
    ASSERT_TRUE(filed && filed->text_area.get() && second && second->text_area.get());
    filed->popup_file = temp.path() + "hover.pop";
    second->popup_file = temp.path() + "other.pop";
    QWidget* area = filed->text_area.get();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QPoint middle(area->width() / 2 + round, area->height() / 2);
        wire.clear();
        win_activate(filed->hwnd, 0);
        window_test_pump();
        QMouseEvent move(QEvent::MouseMove, QPointF(middle), QPointF(area->mapToGlobal(middle)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        window_test_pump();
        QMenu* menu = rclick_text(filed);
        ASSERT_TRUE(menu);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(area, &leave);
        window_test_pump();
        choose(menu, "Item");
        EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :moved\n", "PRIVMSG t :item\n"}));
        EXPECT_EQ(popup_file_of_kind(kPopupFileCustom), nullptr) << "the file is let go after the item ran";
    }
    // A menu closed without a choice; then a double-click in the other window.
    ASSERT_TRUE(rclick_text(filed));
    close_popups();
    win_activate(second->hwnd, 0);
    window_test_pump();
    wire.clear();
    QWidget* other_area = second->text_area.get();
    const QPoint other_middle(other_area->width() / 2, other_area->height() / 2);
    QTest::mouseDClick(other_area, Qt::LeftButton, {}, other_middle);
    QTest::mouseRelease(other_area, Qt::LeftButton, {}, other_middle);
    window_test_pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :other dclick\n"});
}

// The letter after "&" picks an item by its key in an open popup, by
// Turkish rules for the dotted and dotless i: "i" and "İ" go to an "&İ"
// item, "ı" and "I" to an "&ı" one; with no item of that kind any i
// letter serves, and no i letter at all picks nothing.
TEST_F(PopupWindows, TheDottedAndDotlessIKeysPickTheirOwnItems)
{
    WindowRecord* chan = channel_with({"alice"});
    ASSERT_TRUE(chan);
    const std::vector<std::string> both = {"&İptal et:/raw IPTAL", "&ışık:/raw ISIK", "&Özel:/raw OZEL"};
    const struct {
        std::vector<std::string> lines;
        const char* key;
        const char* line;  // sent, or none
    } cases[] = {
        {both, "i", "IPTAL\n"},
        {both, "i", "IPTAL\n"},  // the same again
        {both, "İ", "IPTAL\n"},
        {both, "ı", "ISIK\n"},
        {both, "I", "ISIK\n"},
        {both, "ö", "OZEL\n"},
        {{"&Bilgi:/raw BILGI", "&Ignore:/raw IGNORE"}, "i", "IGNORE\n"},
        {{"&Bilgi:/raw BILGI", "&İptal:/raw IPTAL"}, "ı", "IPTAL\n"},
        {{"&Bilgi:/raw BILGI", "B&ir:/raw BIR"}, "i", "BIR\n"},
        {{"&Bilgi:/raw BILGI", "Sonra:/raw SONRA"}, "i", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " in " << ::testing::PrintToString(c.lines));
        write_popups({{"[cpopup]", c.lines}});
        wire.clear();
        QMenu* menu = rclick_text(chan);
        ASSERT_TRUE(menu);
        QTest::sendKeyEvent(QTest::Click, menu, Qt::Key_I, QString::fromUtf8(c.key), Qt::NoModifier);
        window_test_pump();
        if (c.line)
            EXPECT_EQ(sent(), std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
        close_popups();
        menu_popup_reset();
    }
}

TEST_F(PopupWindows, TheMenuKeyOpensThePopupOfTheFocusedList)
{
    write_popups({{"[lpopup]", {"Key item:/msg $1 by key"}}});
    WindowRecord* chan = channel_with({"jon", "kim"});
    ASSERT_TRUE(chan);
    win_activate(chan->hwnd, 0);
    ListBox* list = chan->listbox.get();
    ASSERT_TRUE(list);
    list->setCurrentRow(nicklist_row_of(chan, nicklist_find(chan, "kim")));
    list->setFocus();
    // The context event of the keyboard: no point, the list keeps its selection.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), list->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(list, &key);
    window_test_pump();
    QMenu* menu = open_popup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(popup_context.kind, kPopupNicklist);
    wire.clear();
    choose(menu, "Key item");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG kim :by key\n"});
    // The context event of a mouse click opens nothing by itself: the
    // button's release does.
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(2, 2), list->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(list, &mouse);
    window_test_pump();
    EXPECT_EQ(open_popup(), nullptr);
}

// Space let go in a list opens the window's popup as the menu key does: for
// the nick at the caret (selected by the press), for a custom window's
// line. A held Space opens it once, when it is let go; other keys do not.
TEST_F(PopupWindows, SpaceInAListOpensTheWindowsPopup)
{
    write_popups({{"[lpopup]", {"Space item:/msg $1 by space"}}});
    WindowRecord* chan = channel_with({"jon", "kim", "zeki"});
    ASSERT_TRUE(chan);
    ASSERT_TRUE(load_script("list.kst", {"menu @liste {", "Line item:/msg t line $1", "}"}));
    WindowRecord* custom = window_test_open("@liste", kWinCustom, 1, conn);
    ASSERT_TRUE(custom && custom->listbox.get());
    for (const char* line : {"birinci", "ikinci"})
        custom->listbox->insertRow(-1, line);
    struct Case {
        const char* what;
        WindowRecord* rec;
        int row;
        const char* item;
        const char* line;
    } cases[] = {
        {"the nick at the caret", chan, 1, "Space item", "PRIVMSG kim :by space\n"},
        {"another nick", chan, 2, "Space item", "PRIVMSG zeki :by space\n"},
        {"the same nick again", chan, 2, "Space item", "PRIVMSG zeki :by space\n"},
        {"a custom window's line", custom, 1, "Line item", "PRIVMSG t :line ikinci\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_activate(c.rec->hwnd, 0);
        ListBox* list = c.rec->listbox.get();
        list->clearSelection();
        list->setCurrentRow(c.row);
        list->setFocus();
        window_test_pump();
        // Other keys going up open nothing; nor does a Space repeated while
        // held, or one that went down elsewhere (the one that picked an item
        // of the menu before).
        QTest::keyClick(list, Qt::Key_A);
        QKeyEvent held(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(list, &held);
        QTest::keyRelease(list, Qt::Key_Space);
        window_test_pump();
        EXPECT_EQ(open_popup(), nullptr);
        QTest::keyClick(list, Qt::Key_Space);
        window_test_pump();
        QMenu* menu = open_popup();
        ASSERT_TRUE(menu);
        EXPECT_EQ(popup_context.kind, c.rec == chan ? kPopupNicklist : kPopupCustom);
        wire.clear();
        choose(menu, c.item);
        EXPECT_EQ(sent(), std::vector<std::string>{c.line});
    }
}

TEST_F(PopupWindows, TheJoinedSelectionStopsBeforeItPassesTheLineLimit)
{
    ASSERT_TRUE(load_script("limit.kst", {"menu @lim {", "Measure:/set %pop_len $len($1-)", "}"}));
    WindowRecord* custom = window_test_open("@lim", kWinCustom, 2, conn);
    ASSERT_TRUE(custom && custom->listbox.get());
    ListBox* list = custom->listbox.get();
    list->setExtendedSelection(true);
    const struct {
        std::size_t first;   // length of the first selected line
        const char* second;  // the second selected line
        int joined;          // the length $1- has
    } cases[] = {
        {4150, "", 4150},     // exactly at the limit, alone
        {4148, "b", 4150},    // the second fits exactly
        {4149, "b", 4149},    // one more and the second is left out
        {10, "bc", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        list->clear();
        list->insertRow(-1, QString(static_cast<int>(c.first), QChar('a')));
        if (*c.second)
            list->insertRow(-1, c.second);
        for (int i = 0; i < list->count(); ++i)
            list->setRowSelected(i, true);
        QMenu* menu = rclick_text(custom);
        ASSERT_TRUE(menu);
        choose(menu, "Measure");
        std::string value = "%pop_len";
        ident_eval_text(nullptr, &value, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        EXPECT_EQ(value, std::to_string(c.joined));
    }
}

// A popup of more items than the screen is tall stays on the screen and
// scrolls: laid out in columns it ran past the screen's edge, and the items
// out there could not be reached. A short one shows all its items at once.
TEST_F(PopupWindows, AMenuTallerThanTheScreenScrollsAndStaysOnIt)
{
    app_share_style_icons();  // the program's style, as at start-up
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    for (const int count : {3, 600}) {
        SCOPED_TRACE(count);
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i)
            items.push_back("Öğe " + std::to_string(i) + ":/echo -s " + std::to_string(i));
        write_popups({{"[mpopup]", items}});
        QMenu* menu = rclick_text(status);
        ASSERT_TRUE(menu);
        ASSERT_EQ(static_cast<int>(menu->actions().size()), count);
        const QRect screen = menu->screen()->availableGeometry();
        const QRect shown = menu->geometry();
        EXPECT_LE(shown.height(), screen.height());
        EXPECT_TRUE(screen.contains(shown.topLeft()) && screen.contains(shown.topRight()))
            << "menu at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
            << " on a screen of " << screen.width() << "x" << screen.height();
        // One column within the menu's width: the last item is reached by
        // scrolling down, never off to the side.
        const QRect first = menu->actionGeometry(menu->actions().front());
        const QRect last = menu->actionGeometry(menu->actions().back());
        EXPECT_EQ(last.left(), first.left());
        EXPECT_LE(last.right(), menu->width());
        // Short enough, every item is in view.
        if (count == 3) {
            EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(menu->actions().back())));
        }
        close_popups();
        menu_popup_reset();
    }
}

TEST_F(PopupWindows, MdiBackgroundPopupWithoutAPictureTicksNormal)
{
    bg_mdi_clear();
    auto* mdi = qobject_cast<QMdiArea*>(win_mdi_handle());
    ASSERT_TRUE(mdi);
    // A right-click on the empty area behind the windows.
    QTest::mouseClick(mdi->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    window_test_pump();
    QMenu* menu = open_popup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(popup_context.kind, kPopupMdi);
    QMenu* back = menu->actions().value(0) ? menu->actions().value(0)->menu() : nullptr;
    ASSERT_TRUE(back);
    std::vector<std::string> ticked;
    for (QAction* a : back->actions())
        if (a->isChecked())
            ticked.push_back(a->text().toStdString());
    EXPECT_EQ(ticked, std::vector<std::string>{"N&ormal"});
    close_popups();
    menu_popup_reset();
}

}  // namespace

// ---- Against a real IRC server ----

namespace {

constexpr const char* kNgircd = "/usr/sbin/ngircd";


int connect_to(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A private server on 127.0.0.1 in its own folder; killed when it goes.
struct Ngircd {
    TempDir dir{"kest_popups_ircd_"};
    int port = 0;
    pid_t pid = -1;

    bool start()
    {
        if (!dir.made() || ::access(kNgircd, X_OK) != 0)
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = free_port();
            std::ofstream(dir.path + "motd") << "popup tests\n";
            std::ofstream(dir.path + "ngircd.conf")
                << "[Global]\nName = irc.popup.test\nInfo = popup tests\nListen = 127.0.0.1\n"
                << "Ports = " << port << "\nMotdFile = " << dir.path << "motd\n"
                << "PidFile = " << dir.path << "ngircd.pid\n"
                << "[Limits]\nMaxConnectionsIP = 0\nMaxNickLength = 30\n"
                << "[Options]\nPAM = no\nIdent = no\nDNS = no\nRequireAuthPing = no\n";
            if (::geteuid() == 0 && ::chown(dir.path.c_str(), 65534, 65534) != 0)
                ::chmod(dir.path.c_str(), 0777);
            std::string conf = dir.path + "ngircd.conf";
            std::string log = dir.path + "ngircd.log";
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&fa, 1, 2);
            char* argv[] = {const_cast<char*>(kNgircd), const_cast<char*>("--nodaemon"),
                            const_cast<char*>("--config"), conf.data(), nullptr};
            int rc = posix_spawn(&pid, kNgircd, &fa, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&fa);
            if (rc != 0) {
                pid = -1;
                return false;
            }
            for (int i = 0; i < 100; ++i) {
                int fd = connect_to(port);
                if (fd >= 0) {
                    ::close(fd);
                    if (listener_owner::port_is_held_by(pid, port))
                        return true;
                }
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;  // the port was taken meanwhile: another one
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Ngircd() { stop(); }
};

// A plain client of the server on a real socket.
struct Peer {
    int fd = -1;
    std::string buffer;

    ~Peer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send(const std::string& line) { (void)!::write(fd, (line + "\r\n").data(), line.size() + 2); }
    // Reads lines until one holds the text (PINGs answered); false after ms.
    bool wait_for(const std::string& text, int ms, std::string* found = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::size_t nl;
            while ((nl = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (line.rfind("PING", 0) == 0)
                    send("PONG" + line.substr(4));
                if (line.find(text) != std::string::npos) {
                    if (found)
                        *found = line;
                    return true;
                }
            }
            window_test_pump();  // the program under test runs meanwhile
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char chunk[4096];
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    return false;
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
        }
        return false;
    }
};

class PopupServer : public PopupWindows {
    SavedValues<ProxySettings, IdentSettings> saved_{proxy_settings, ident_settings};

protected:
    void SetUp() override
    {
        PopupWindows::SetUp();
        // A straight link: no proxy, no ident service, whatever ran before.
        proxy_settings = ProxySettings();
        ident_settings = IdentSettings();
        if (::access(kNgircd, X_OK) != 0)
            GTEST_SKIP() << "no IRC server installed";
        ASSERT_TRUE(server.start()) << "the IRC server did not start";
        // The link is real here.
        conn->connected = 0;
        conn->socket = -1;
    }
    // The lines the connection sent, from its /debug traffic file.
    std::vector<std::string> traffic() { return traffic_sent(temp.path() + "traffic.log"); }
    Ngircd server;
};

TEST_F(PopupServer, ANickListMenuFromThePopupFileSendsItsLineForTheClickedNick)
{
    write_popups({{"[lpopup]", {"Greet {", "  msg $1 hello from the popup", "}", "-",
                                "Info", ".Whois:/whois $1"}}});
    conn->stored_identity[0] = "Popup Tester";
    conn->stored_identity[1] = "popups@example.org";
    conn->stored_identity[2] = "popme";
    conn->stored_identity[3] = "popme_";
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status && status->editbox.get());
    auto type = [&](WindowRecord* rec, const std::string& text) {
        QTest::keyClicks(rec->editbox.get(), QString::fromStdString(text));
        QTest::keyClick(rec->editbox.get(), Qt::Key_Return);
        window_test_pump();
    };
    type(status, "/server 127.0.0.1:" + std::to_string(server.port));
    ASSERT_TRUE(pump_until([&] { return conn_is_live(conn) && conn->registered; }, 30000))
        << "no logon to the server:" << window_text(status) << "\nserver: " << slurp(server.dir.path + "ngircd.log");
    type(status, "/debug traffic.log");  // every line sent is written there

    // Two peers in the channel: the first (an operator, shown "@pal") and
    // one whose nick holds the character that separates commands.
    Peer plain, odd;
    for (auto [peer, nick] : {std::pair<Peer*, const char*>{&plain, "pal"}, {&odd, "x|y"}}) {
        peer->fd = connect_to(server.port);
        ASSERT_GE(peer->fd, 0);
        peer->send(std::string("NICK ") + nick);
        peer->send("USER p 0 * :peer");
        ASSERT_TRUE(peer->wait_for(" 001 ", 30000)) << nick;
        peer->send("JOIN #popt");
        ASSERT_TRUE(peer->wait_for("JOIN", 30000)) << nick;
    }
    type(status, "/join #popt");
    WindowRecord* chan = nullptr;
    ASSERT_TRUE(pump_until(
        [&] {
            chan = win_find_channel("#popt", conn);
            return chan && nicklist_find(chan, "pal") && nicklist_find(chan, "x|y");
        },
        30000))
        << "the channel never listed both peers";

    const struct {
        Peer* peer;
        const char* nick;
    } cases[] = {{&plain, "pal"}, {&odd, "x|y"}, {&plain, "pal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        QMenu* menu = rclick_nick(chan, c.nick);
        ASSERT_TRUE(menu) << "no popup on " << c.nick;
        EXPECT_EQ(captions(menu), (std::vector<std::string>{"Greet", "-", "Info"}));
        const std::size_t before = traffic().size();
        choose(menu, "Greet");
        std::string line;
        ASSERT_TRUE(c.peer->wait_for("PRIVMSG", 5000, &line)) << "nothing reached " << c.nick;
        // The block ran alone: nothing of the lines after it was sent.
        const std::vector<std::string> all = traffic();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end()),
                  std::vector<std::string>{std::string("PRIVMSG ") + c.nick + " :hello from the popup"});
        EXPECT_NE(line.find(":popme!"), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("PRIVMSG ") + c.nick + " :hello from the popup"),
                  std::string::npos)
            << line;
    }
    // The other peer heard nothing of the messages to the first.
    std::string stray;
    EXPECT_FALSE(odd.wait_for("PRIVMSG", 300, &stray)) << stray;
    EXPECT_TRUE(conn->registered) << "still connected";
}

}  // namespace
