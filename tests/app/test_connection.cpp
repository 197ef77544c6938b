// The connection list: liveness, lookups, stale pointers, the current
// connection, recent channels, the auto-join list and connection switching.
#include "model/connection.h"
#include "irc/lists/channel_central_request.h"
#include "irc/link/connections.h"
#include "model/window_record.h"
#include "core/string_list.h"
#include "irc/link/close.h"
#include "irc/lists/servers.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"
#include "app/window_open.h"
#include "app/child_widgets.h"
#include "commands/connection_switch_commands.h"
#include "identifiers/builtin_identifiers.h"
#include "identifiers/connection_identifiers.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The lines a window shows, oldest first (separators read as empty).
std::vector<std::string> lines_of(QWidget* window)
{
    std::vector<std::string> out;
    WindowRecord* rec = win_record_of(window);
    // Walks the record's line list from its head through each next pointer; a widget with no
    // window record gives an empty vector instead of failing, so callers can pass any widget.
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        out.push_back(n->text);
    return out;
}

// The last line a window shows; empty when it shows none.
std::string last_line(QWidget* window)
{
    const std::vector<std::string> lines = lines_of(window);
    // Built on lines_of, so it also reads a widget without a record as showing nothing and returns
    // an empty string.
    return lines.empty() ? std::string() : lines.back();
}

// Every test starts and ends with an empty global connection list and no active window, so counts,
// positions and the current connection depend only on what the test itself makes. The fixture owns
// the widgets and test wires it hands out.
class Connections : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
        test_app();
        // A connection left over from an earlier test would shift conn_count and conn_by_position,
        // so the list is emptied before each test as well as after it.
        conn_free_all();
        win_active = nullptr;
    }
    void TearDown() override
    {
        conn_free_all();
        // The loop ends only when win_list becomes null, so each call must remove the record it is
        // given from the list. Records go before widgets.clear() so that no record still points at
        // a destroyed widget while it is freed.
        while (win_list)
            win_record_free(win_list);
        win_active = nullptr;
        widgets.clear();
        links.clear();
    }
    // The program end of a new link: a socket number no other part of the
    // process holds.
    int link()
    {
        links.push_back(std::make_unique<TestWire>());
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(links.back()->ok());
        // The wire stays in links until TearDown, so its socket number stays held, and different
        // from every other link's, for the whole test.
        return links.back()->socket();
    }
    // The lines sent on the link of that program end.
    std::vector<std::string> sent_on(int socket)
    {
        // A socket that no wire of this test owns gives an empty vector, the same as a link that
        // sent nothing.
        for (auto& l : links)
            if (l->socket() == socket) return l->lines();
        return {};
    }
    QWidget* window_of(Connection* c)
    {
        widgets.push_back(std::make_unique<QWidget>());
        // A window record of the window list, owned by the connection.
        WindowRecord* rec = win_record_new(1);
        // The widget is owned by the fixture's widgets vector; the record only points at it, and
        // TearDown frees the records before the widgets.
        rec->hwnd = widgets.back().get();
        rec->conn = c;
        return widgets.back().get();
    }
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<std::unique_ptr<TestWire>> links;
};

} // namespace

TEST_F(Connections, ListKeepsCreationOrderAndUniqueIds)
{
    // b is made with a as its argument and c with none, yet the checks below show the list keeps
    // creation order: a, b, c.
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(a);
    Connection* c = conn_new(nullptr);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(conn_list, a);
    EXPECT_EQ(conn_count(), 3);
    EXPECT_EQ(conn_by_position(1), a);
    EXPECT_EQ(conn_by_position(2), b);
    EXPECT_EQ(conn_by_position(3), c);
    // Positions count from one: with three connections, only 1 to 3 find a record, and 0 and 4
    // give nullptr.
    EXPECT_EQ(conn_by_position(4), nullptr);
    EXPECT_EQ(conn_by_position(0), nullptr);
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(b->id, c->id);
    EXPECT_NE(a->id, c->id);
    for (Connection* x : {a, b, c}) {
        EXPECT_EQ(conn_by_id(x->id), x);
        // The defaults of a freshly made record: no socket, no ident address, a full timeout
        // countdown and the user-mode text shown.
        EXPECT_EQ(x->socket, -1);
        EXPECT_EQ(x->ident_address, -1);
        EXPECT_EQ(x->timeout_countdown, conn_timeout_seconds);
        EXPECT_EQ(x->user_modes, "[+]");
        EXPECT_EQ(x->debug_colour, 0x1000B);
    }
}

TEST_F(Connections, FreedRecordReadsAsNoneEverywhere)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    Connection* c = conn_new(nullptr);
    // a's status window is made the active one, so any line that an operation on the freed b
    // printed would land there; the check near the end finds it empty.
    a->status_window = window_of(a);
    win_active = a->status_window.data();
    const int b_link = link();
    // b gets a socket, lookup handle, connect timer and connected flag before it is freed, so each
    // by-field lookup below shows that the freed record is out of every search, not only the id
    // search.
    b->socket = b_link;
    b->lookup_handle = 33;
    b->connect_timer_id = 201;
    b->connected = 1;
    int id = b->id;
    conn_free(b);
    EXPECT_EQ(conn_is_live(b), 0);
    EXPECT_EQ(conn_count(), 2);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(conn_by_id(id), nullptr);
    EXPECT_EQ(conn_by_socket(b_link), nullptr);
    EXPECT_EQ(conn_by_lookup_handle(33), nullptr);
    EXPECT_EQ(conn_by_connect_timer(201), nullptr);
    // Every operation on the stale pointer is a quiet "none".
    EXPECT_EQ(conn_is_connected(b), 0);
    EXPECT_EQ(conn_is_connecting(b), 0);
    EXPECT_EQ(conn_has_local_ip(b), 0);
    // conn_check_connected answers 1 for "not connected", as it does for a live idle connection
    // further on, and for a stale pointer it prints nothing.
    EXPECT_EQ(conn_check_connected(nullptr, b), 1);
    std::string net;
    EXPECT_EQ(conn_get_network(net, b), 0);
    EXPECT_EQ(conn_queue_autojoin("#x", 0, b), 0);
    EXPECT_EQ(conn_recent_find("#x", b), nullptr);
    EXPECT_TRUE(lines_of(a->status_window.data()).empty());
    // The record is already out of the list, so this free must leave the count at 2.
    conn_free(b);  // a second free does nothing
    EXPECT_EQ(conn_count(), 2);
}

TEST_F(Connections, LookupsBySocketHandleAndTimer)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    const int b_link = link();
    const int unused_link = link();
    b->socket = b_link;
    a->lookup_handle = 5;
    b->connect_timer_id = 210;
    EXPECT_EQ(conn_by_socket(-1), nullptr);  // both have no socket; -1 never matches
    a->socket = -1;
    EXPECT_EQ(conn_by_socket(b_link), b);
    // A link the test holds but gives to no connection; a socket lookup must not match a number
    // that no record carries.
    EXPECT_EQ(conn_by_socket(unused_link), nullptr);
    EXPECT_EQ(conn_by_lookup_handle(5), a);
    // b has no lookup handle set, so asking for 0 checks that an unset handle does not count as a
    // match.
    EXPECT_EQ(conn_by_lookup_handle(0), nullptr);
    EXPECT_EQ(conn_by_connect_timer(210), b);
    EXPECT_EQ(conn_by_connect_timer(0), nullptr);
}

TEST_F(Connections, StatesAndFirstConnected)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    struct Case {
        const char* name;
        int connected, socket, connecting, waiting, timer;  // socket: 1 a link, -1 none
        int is_connected, is_connecting;
    };
    // Connected needs both the flag and a socket: "flag without socket" has connected=1 and
    // socket=-1, and reads as not connected with no first connected. Connecting holds when any one
    // of the connecting flag, waiting_retry or a connect timer is set.
    const Case cases[] = {
        {"idle", 0, -1, 0, 0, 0, 0, 0},
        {"flag without socket", 1, -1, 0, 0, 0, 0, 0},
        {"connected", 1, 1, 0, 0, 0, 1, 0},
        {"connecting", 0, -1, 1, 0, 0, 0, 1},
        {"waiting to retry", 0, -1, 0, 1, 0, 0, 1},
        {"connect timer", 0, -1, 0, 0, 300, 0, 1},
    };
    const int b_link = link();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->connected = c.connected;
        b->socket = c.socket == 1 ? b_link : -1;
        b->connecting = c.connecting;
        b->waiting_retry = c.waiting;
        b->connect_timer_id = c.timer;
        EXPECT_EQ(conn_is_connected(b), c.is_connected);
        EXPECT_EQ(conn_is_connecting(b), c.is_connecting);
        // Only b is ever put into a connected state, so the first connected is b exactly in the
        // connected rows and nullptr otherwise.
        EXPECT_EQ(conn_first_connected(), c.is_connected ? b : nullptr);
    }
    // No active window and no remembered one: the current connection is the first in the list.
    EXPECT_EQ(conn_current(), a);
    // One set entry in a's in_progress array is enough for conn_any_in_progress to report 1.
    a->in_progress[1] = 1;
    EXPECT_EQ(conn_any_in_progress(), 1);
}

TEST_F(Connections, CurrentConnectionFollowsTheActiveWindow)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    QWidget* status_a = window_of(a);
    QWidget* status_b = window_of(b);
    QWidget* chan_b = window_of(b);
    a->status_window = status_a;
    b->status_window = status_b;

    EXPECT_EQ(conn_current(), a);
    EXPECT_EQ(conn_current_window(), status_a);

    // Activating one of b's non-status windows makes b current, with that window as the current
    // window.
    win_active = chan_b;
    EXPECT_EQ(conn_current(), b);
    EXPECT_EQ(conn_current_window(), chan_b);

    // No active window: the remembered one stays.
    win_active = nullptr;
    EXPECT_EQ(conn_current(), b);
    EXPECT_EQ(conn_current_window(), chan_b);

    // The remembered window moved to another connection: the status window.
    win_record_of(chan_b)->conn = a;
    // The current connection stays the remembered b even though its remembered window now belongs
    // to a; only the window falls back, to b's status window.
    EXPECT_EQ(conn_current(), b);
    EXPECT_EQ(conn_current_window(), status_b);

    // The remembered connection is freed: the first, with its status window.
    win_record_free(win_record_of(status_b));
    // b's status record is freed first, and then b itself; with b gone the fallback is the first
    // connection and its status window.
    conn_free(b);
    EXPECT_EQ(conn_current(), a);
    EXPECT_EQ(conn_current_window(), status_a);

    // A window with no record falls back to the current connection's window.
    std::unique_ptr<QWidget> loose(new QWidget);
    QWidget* w = loose.get();
    // The window is passed by address: a widget with no record is rewritten in place to the
    // current connection's status window, here status_a.
    EXPECT_EQ(conn_for_window_or_current(&w), a);
    EXPECT_EQ(w, status_a);
    EXPECT_EQ(conn_status_window_of(loose.get()), status_a);
}

TEST_F(Connections, WindowOfAFreedConnectionHasNone)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    QWidget* wb = window_of(b);
    EXPECT_EQ(conn_of_window(wb), b);
    // The record stays (the window manager, which would close or move it,
    // is not listening here).
    win_connections_uninstall();
    // With the window hooks removed, freeing b leaves wb's record in place still pointing at b;
    // conn_of_window must then check that the connection is live rather than trust the record's
    // pointer.
    conn_free(b);
    win_connections_install();
    EXPECT_EQ(conn_of_window(wb), nullptr);
    // A null window gives no connection.
    EXPECT_EQ(conn_of_window(nullptr), nullptr);
    (void)a;
}

TEST_F(Connections, NewConnectionCopiesTheSiblingsSettings)
{
    Connection* a = conn_new(nullptr);
    const char* stored[10] = {"user", "mail", "nick", "alt", "fifth", "irc.example.net", "Example",
                              "ExampleNet", "pass", "+6697"};
    for (int i = 0; i < 10; ++i)
        a->stored_identity[i] = stored[i];
    a->stored_local_host = "host.local";
    a->stored_local_ip_text = "10.0.0.1";
    a->stored_local_ip = 0x0A000001;
    // The argument is null and thus not live, so the new record copies the first connection, a.
    // For example, stored[5] becomes b's server name, stored[2] its live nick, and stored[9],
    // "+6697", its live_server[4], with ssl set to 1.
    Connection* b = conn_new(nullptr);  // not live: the first serves
    ASSERT_TRUE(b);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b->stored_identity[i], stored[i]);
    EXPECT_EQ(b->server_name, "irc.example.net");
    EXPECT_EQ(b->live_identity[2], "nick");
    EXPECT_EQ(b->live_server[4], "+6697");
    EXPECT_EQ(b->ssl, 1);
    EXPECT_EQ(b->group_flag, 1);
    EXPECT_EQ(b->local_ip, 0x0A000001u);
    EXPECT_EQ(b->local_host, "host.local");
}

TEST_F(Connections, NetworkNameAndFindByNetwork)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    struct Case {
        const char* name;
        int connected;
        const char* network;
        const char* group;
        const char* server;
        const char* expected;
        int result;
    };
    // The rows show the precedence: the network when connected, otherwise the group, unless the
    // group is all digits, then the server. With nothing at all the call returns 0. Each result is
    // appended to "pre:", so the function adds to the string rather than replacing it, and adds
    // nothing on failure.
    const Case cases[] = {
        {"connected with network", 1, "Libera", "grp", "srv", "Libera", 1},
        {"not connected: the group", 0, "Libera", "grp", "srv", "grp", 1},
        {"numeric group: the server", 0, "", "12", "srv", "srv", 1},
        {"connected without network", 1, "", "", "srv", "srv", 1},
        {"nothing", 0, "", "", "", "", 0},
    };
    const int b_link = link();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->connected = c.connected;
        // Connected needs a socket too (see StatesAndFirstConnected), so the socket follows the
        // row's flag.
        b->socket = c.connected ? b_link : -1;
        b->network = c.network;
        b->live_server[2] = c.group;
        b->server_name = c.server;
        std::string out = "pre:";
        EXPECT_EQ(conn_get_network(out, b), c.result);
        EXPECT_EQ(out, std::string("pre:") + c.expected);
    }
    a->server_name = "irc.one.net";
    a->network = "One";
    b->server_name = "irc.two.net";
    b->network = "";
    b->live_server[2] = "TwoGroup";
    // The search matches the server name exactly as given, and the network and the group
    // case-insensitively: "one" finds a through "One", and "twogroup" finds b through "TwoGroup".
    EXPECT_EQ(conn_find_by_network("irc.two.net"), b);
    EXPECT_EQ(conn_find_by_network("one"), a);
    EXPECT_EQ(conn_find_by_network("twogroup"), b);
    EXPECT_EQ(conn_find_by_network("none"), nullptr);
    // A name the server list files under a group finds the connection of
    // that group.
    EXPECT_EQ(conn_find_by_network("TwoNet"), nullptr);
    ServerEntry entry;
    entry.description = "Two";
    entry.host = "TwoNet";
    entry.ports = "6667";
    entry.group = "TwoGroup";
    // The global server list is swapped for a one-entry list and put back at the end, so later
    // tests see the list they had before; strlist_free takes the list by reference.
    StringNode* saved = servers_list();
    servers_list() = strlist_append(nullptr, std::string_view(servers_entry_text(entry)), 0);
    // TwoNet is filed under group TwoGroup in the server list, and b's group is TwoGroup, so the
    // lookup now reaches b.
    EXPECT_EQ(conn_find_by_network("TwoNet"), b);
    strlist_free(&servers_list());
    servers_list() = saved;
}

TEST_F(Connections, CheckConnectedPrintsWhereItShould)
{
    // Real windows of the window manager: lines land in their buffers.
    window_test_mdi();
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    QWidget* status = a->status_window.data();
    // A channel window opened through the window manager, so its lines are really stored and can
    // be read back.
    WindowRecord* chan_rec = window_test_open("#where", kWinChannel, 0, a);
    ASSERT_NE(chan_rec, nullptr);
    QWidget* chan = chan_rec->hwnd.get();
    std::unique_ptr<QWidget> loose(new QWidget);

    // The status window shows only what it showed before (its log's notice).
    const std::vector<std::string> status_before = lines_of(status);
    EXPECT_EQ(conn_check_connected(chan, a), 1);
    // Given a window with a record, the not-connected line goes to that window alone; the status
    // window's lines stay exactly as they were.
    EXPECT_EQ(last_line(chan), "* Servere Bağlı Değilsiniz");
    EXPECT_EQ(lines_of(status), status_before);
    // A window without a record: the line goes to the status window.
    EXPECT_EQ(conn_check_connected(loose.get(), a), 1);
    // The status window frames the line with separators.
    const std::vector<std::string> status_shows = lines_of(status);
    // Searched for rather than read as the last line, because the status window frames the line
    // with separator lines.
    EXPECT_NE(std::find(status_shows.begin(), status_shows.end(), "* Servere Bağlı Değilsiniz"), status_shows.end());
    const std::size_t chan_lines = lines_of(chan).size();
    const std::size_t status_lines = lines_of(status).size();
    // Once a has both the flag and a link, the check returns 0 and prints nowhere: both windows
    // keep their line counts.
    a->connected = 1;
    a->socket = link();
    EXPECT_EQ(conn_check_connected(chan, a), 0);
    EXPECT_EQ(lines_of(chan).size(), chan_lines);
    EXPECT_EQ(lines_of(status).size(), status_lines);
    a->socket = -1;
    window_test_reset();
}

TEST_F(Connections, RecentChannelsKeepTwentyLatestFirstAcrossTheNetwork)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    Connection* other = conn_new(nullptr);
    a->network = "Net";
    b->network = "net";
    other->network = "Elsewhere";
    // Twenty-five joins, #c0 to #c24, newest first and capped at twenty, leave #c24 down to #c5.
    for (int i = 0; i < 25; ++i)
        conn_recent_note_joins("#c" + std::to_string(i), a);
    conn_recent_note_joins(" #c20 , #C24 key ,nochan", a);  // again: moves first, no duplicate
    // The second note splits on commas and trims: "#c20" moves to the front, "#C24 key" then
    // replaces #c24 whatever the case and moves before it, and "nochan" is not added, so the list
    // stays at twenty. b's network "net" matches a's "Net" case-insensitively, so b sees the same
    // list; other's network does not, so it gets nothing.
    for (Connection* c : {a, b}) {
        SCOPED_TRACE(c == a ? "a" : "b");
        ASSERT_EQ(c->recent_channels.size(), 20u);
        EXPECT_EQ(c->recent_channels[0].text, "#C24 key");
        EXPECT_EQ(c->recent_channels[1].text, "#c20");
        EXPECT_EQ(c->recent_channels[2].text, "#c23");
        EXPECT_EQ(c->recent_channels.back().text, "#c5");
        EXPECT_EQ(c->recent_network[0], "Net");
    }
    EXPECT_TRUE(other->recent_channels.empty());
    // Found through the "#C24 key" entry: the lookup compares the channel name case-insensitively
    // and ignores the key.
    ASSERT_NE(conn_recent_find("#c24", b), nullptr);
    // #c4 was pushed out by the twenty-entry cap.
    EXPECT_EQ(conn_recent_find("#c4", b), nullptr);

    // A new connection of the same network starts with the list.
    Connection* c = conn_new(nullptr);
    c->network = "NET";
    // c's network, "NET", matches a and b case-insensitively, so c takes over their list of
    // twenty.
    conn_recent_copy_from_sibling(c);
    EXPECT_EQ(c->recent_channels.size(), 20u);
}

TEST_F(Connections, AutoJoinQueue)
{
    Connection* a = conn_new(nullptr);
    // Set beforehand so the last call can be seen to clear it.
    conn_autojoin_name = "pending";
    // Whitespace alone queues nothing and returns 0.
    EXPECT_EQ(conn_queue_autojoin("   ", 0, a), 0);
    // The name is trimmed before it is queued; flags 0 and 2 both append after what is already
    // there.
    EXPECT_EQ(conn_queue_autojoin(" #one ", 0, a), 1);
    EXPECT_EQ(conn_queue_autojoin("#two", 2, a), 1);
    ASSERT_NE(a->autojoin_list, nullptr);
    EXPECT_EQ(a->autojoin_list->text, "#one");
    EXPECT_EQ(a->autojoin_list->next->text, "#two");
    // After the two appends, the first two entries of joins_pending are 1.
    EXPECT_EQ(a->joins_pending[0], 1);
    EXPECT_EQ(a->joins_pending[1], 1);
    // With flags 1|4 the earlier entries are dropped: #three is the only entry, and
    // conn_autojoin_name is emptied.
    EXPECT_EQ(conn_queue_autojoin("#three", 1 | 4, a), 1);
    EXPECT_EQ(a->autojoin_list->text, "#three");
    EXPECT_EQ(a->autojoin_list->next, nullptr);
    EXPECT_EQ(conn_autojoin_name, "");
}

TEST_F(Connections, CloseAllQuitsConnectedAndSurvivesFrees)
{
    Connection* a = conn_new(nullptr);
    Connection* b = conn_new(nullptr);
    Connection* c = conn_new(nullptr);
    a->connected = 1;
    b->connecting = 1;
    c->connected = 1;
    c->waiting_retry = 1;
    c->retry_delay = 5000;
    const int links_of[3] = {link(), link(), link()};
    a->socket = links_of[0];
    b->socket = links_of[1];
    c->socket = links_of[2];
    // Static so that the captureless lambda below can use them without capturing.
    static std::vector<Connection*> closes;
    static Connection* victim = nullptr;
    closes.clear();
    // b is the connecting one; freeing it from inside the close callback checks that
    // conn_close_all carries on past a connection it has just lost.
    victim = b;
    // Closing b frees it, as closing its status window would.
    const int listener = irc_link_stage.add(1000, [](int stage, Connection* x) {
        if (stage != 2)
            return;
        closes.push_back(x);
        if (x == victim)
            conn_free(x);
    });
    // Only stage 2 is recorded, and each connection reaches it once, in list order a, b, c,
    // including b, which is freed there.
    conn_close_all();
    irc_link_stage.remove(listener);
    // The connected ones said QUIT on their links; the connecting one nothing.
    for (int i : {0, 2}) {
        const std::vector<std::string> said = sent_on(links_of[i]);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("QUIT", 0), 0u) << said[0];
    }
    // b was only connecting, so nothing was sent on its link; a and c each sent exactly one line,
    // starting with QUIT.
    EXPECT_TRUE(sent_on(links_of[1]).empty());
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes[0], a);
    EXPECT_EQ(closes[1], b);
    EXPECT_EQ(closes[2], c);
    EXPECT_EQ(conn_is_live(b), 0);
    // Closing also clears c's retry state, so it will not reconnect on its own.
    EXPECT_EQ(c->waiting_retry, 0);
    EXPECT_EQ(c->retry_delay, 0);
    EXPECT_EQ(a->connected, 0);
    EXPECT_EQ(c->connected, 0);
    EXPECT_EQ(conn_count(), 2);
}

TEST_F(Connections, NewWithStatusFreesTheRecordWithoutAWindow)
{
    conn_new(nullptr);
    // With no status-window opener, conn_new_with_status returns nullptr and the record it made
    // does not stay: the count is still the one from before.
    conn_status_window_open = nullptr;
    EXPECT_EQ(conn_new_with_status(nullptr), nullptr);
    EXPECT_EQ(conn_count(), 1);
    // Static because the captureless lambda below returns it.
    static QWidget* made = nullptr;
    std::unique_ptr<QWidget> w(new QWidget);
    made = w.get();
    conn_status_window_open = [](Connection*) { return made; };
    conn_next_status_minimised = 1;
    Connection* c = conn_new_with_status(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->status_window.data(), made);
    // The minimised request is used by this one opening and reset to 0.
    EXPECT_EQ(conn_next_status_minimised, 0);
    EXPECT_EQ(conn_count(), 2);
}

// ---- Channel Central request of a connection ----

TEST_F(Connections, PendingRequestCountsDownAndMatches)
{
    Connection* c = conn_new(nullptr);
    ASSERT_NE(c, nullptr);
    // A countdown of 2 takes two releases: the first only lowers it, and the second, reaching 0,
    // also drops the bound window and the state.
    c->pending_countdown = 2;
    c->pending_state = 5;
    QWidget bound;
    c->pending_window = &bound;
    conn_pending_release(c);
    EXPECT_EQ(c->pending_countdown, 1);
    EXPECT_EQ(c->pending_window.data(), &bound);
    conn_pending_release(c);
    EXPECT_EQ(c->pending_countdown, 0);
    EXPECT_EQ(c->pending_window.data(), nullptr);
    EXPECT_EQ(c->pending_state, 0);

    c->pending_window = &bound;
    c->pending_channel = "#Kest";
    std::string other = "#other";
    std::string same = "#kest";
    QWidget stranger;
    // Neither the window nor the name matches, so the result is 0 and the pending channel is kept.
    EXPECT_EQ(conn_pending_match(&stranger, &other, c), 0);
    EXPECT_EQ(c->pending_channel, "#Kest");
    // "#kest" matches "#Kest" regardless of case; a match clears the pending channel.
    EXPECT_EQ(conn_pending_match(nullptr, &same, c), 1);   // the name, case ignored
    EXPECT_TRUE(c->pending_channel.empty());
    c->pending_channel = "#x";
    EXPECT_EQ(conn_pending_match(&bound, nullptr, c), 1);  // the bound window
    EXPECT_TRUE(c->pending_channel.empty());
    c->pending_channel = "#x";
    // With no window and no name there is nothing to match: the result is 0, yet the pending
    // channel is still cleared.
    EXPECT_EQ(conn_pending_match(nullptr, nullptr, c), 0); // neither: cleared, 0
    EXPECT_TRUE(c->pending_channel.empty());
    // A record that was never put in the list counts as not live, so nothing matches.
    Connection stale;
    EXPECT_EQ(conn_pending_match(nullptr, &same, &stale), 0);
    conn_free(c);
}

// ---- /scid, /scon, $scid, $scon ----

namespace {

// The lines /scid and /scon ran, as the interpreter ran them: through a
// command of the test that records where and how deep it ran.
struct CmdRun {
    // The connection the command ran on, the line it ran as, and the call depth it saw.
    Connection* conn;
    std::string line;
    int depth;
};
// Shared across the Switching tests and cleared in SetUp.
std::vector<CmdRun> runs;
// What each recorded command returns; 0 makes the command fail.
int run_result = 1;

// Rebuilds the line as "cmd", plus a space and the rest when there is any. It takes the depth from
// the interpreter run when one is attached, otherwise the call's depth minus one.
int cmd_recorded(CommandCall& call)
{
    runs.push_back({call.conn, "cmd" + (call.rest().empty() ? std::string() : " " + std::string(call.rest())),
                    call.run ? call.run->depth : call.depth - 1});
    return run_result;
}

class Switching : public Connections {
protected:
    // Three connections, each with a stored-text status window and nick0 to nick2: conns[0] and
    // conns[2] are connected with links, and conns[1] is only connecting.
    void SetUp() override
    {
        Connections::SetUp();
        script_engine_init();
        builtin_identifiers_install();
        connection_switch_register();
        script_register_command("cmd", cmd_recorded);
        runs.clear();
        run_result = 1;
        script_error_clear();
        for (int i = 0; i < 3; ++i) {
            conns[i] = conn_new(nullptr);
            conns[i]->status_window = window_of(conns[i]);
            // Without a text area the window would keep no lines, and info_lines would find none.
            win_create_text_area(win_record_of(conns[i]->status_window.data()));   // its lines are stored
            conns[i]->live_identity[2] = "nick" + std::to_string(i);
        }
        conns[0]->connected = 1;
        conns[0]->socket = link();
        conns[2]->connected = 1;
        conns[2]->socket = link();
        conns[1]->connecting = 1;
    }
    void TearDown() override
    {
        script_error_clear();
        Connections::TearDown();
    }
    // The information lines /scid printed into a window.
    static std::vector<std::string> info_lines(QWidget* window)
    {
        std::vector<std::string> out;
        // Only lines starting with "* " count; other lines in the window are skipped.
        for (const std::string& line : lines_of(window))
            if (line.rfind("* ", 0) == 0)
                out.push_back(line);
        return out;
    }
    Connection* conns[3] = {};
};

} // namespace

TEST_F(Switching, AllWithStateFilterRunsInListOrder)
{
    ScidContext ctx;
    ctx.conn = conns[1];
    ctx.depth = 2;
    // State 1 picks the two connected ones, in list order; the starting connection, conns[1], is
    // not connected and is skipped. The depth is one more than ctx.depth: 2 becomes 3.
    EXPECT_EQ(cmd_scid(ctx, {"-at1", "cmd", "hi"}, 1), 1);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].conn, conns[0]);
    EXPECT_EQ(runs[1].conn, conns[2]);
    EXPECT_EQ(runs[0].line, "cmd hi");
    EXPECT_EQ(runs[0].depth, 3);

    struct Case {
        const char* filter;
        std::vector<Connection*> expected;
    };
    // The rows show the filters by result: -a takes all three; t2 and t4 take only the connecting
    // conns[1]; t8 takes none; t-3 takes all.
    const Case cases[] = {
        {"-a", {conns[0], conns[1], conns[2]}},
        {"-at2", {conns[1]}},
        {"-at4", {conns[1]}},
        {"-at8", {}},
        {"-at-3", {conns[0], conns[1], conns[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        runs.clear();
        cmd_scid(ctx, {c.filter, "cmd"}, 0);
        std::vector<Connection*> got;
        for (const CmdRun& r : runs)
            got.push_back(r.conn);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Switching, AllStopsWhenACommandFailsAndNeedsACommand)
{
    ScidContext ctx;
    // The first failure stops the walk: only one of the three connections ran.
    run_result = 0;
    EXPECT_EQ(cmd_scid(ctx, {"-a", "cmd"}, 0), 0);
    EXPECT_EQ(runs.size(), 1u);
    script_error_clear();
    runs.clear();
    // -a with no command fails without running anything, and because the call is the /scon form,
    // the error names /scon.
    EXPECT_EQ(cmd_scid(ctx, {"-a"}, 1), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(script_error_state.text, "* /scon: Yetersiz veya eksik parametre");
}

// A command run on every connection may open or close connections: the
// walk serves the connections there were when it began, each once, and
// never the ones the command made (which would make it run for ever).
namespace {
int made_by_command = 0;
Connection* to_free = nullptr;
// Each run makes one more connection; if the walk followed new records it would never end, so the
// runs are cut at twenty.
int cmd_opens_connection(CommandCall& call)
{
    runs.push_back({call.conn, "open", 0});
    if (runs.size() > 20)
        return 0;   // a walk that never ends is cut here, so the test fails instead of hanging
    if (conn_new(nullptr))
        ++made_by_command;
    return 1;
}
int cmd_frees_a_connection(CommandCall& call)
{
    runs.push_back({call.conn, "free", 0});
    // Freed only while still live, so the same victim is never freed twice across the runs of one
    // walk.
    if (conn_is_live(to_free))
        conn_free(to_free);
    return 1;
}
} // namespace

TEST_F(Switching, AllServesOnlyTheConnectionsThereWereAtTheStart)
{
    script_register_command("opens", cmd_opens_connection);
    script_register_command("frees", cmd_frees_a_connection);
    made_by_command = 0;
    ScidContext ctx;
    const std::vector<Connection*> before = {conns[0], conns[1], conns[2]};
    // Three runs on the three original connections, three made; the list ends with six.
    EXPECT_EQ(cmd_scid(ctx, {"-a", "opens"}, 1), 1);
    std::vector<Connection*> got;
    for (const CmdRun& r : runs)
        got.push_back(r.conn);
    EXPECT_EQ(got, before);
    EXPECT_EQ(made_by_command, 3);
    // The three originals plus the three new idle ones.
    EXPECT_EQ(conn_count(), 6);

    // Again, with a state filter: the new idle connections pass it but
    // were not there when this walk began either.
    runs.clear();
    made_by_command = 0;
    // The t2 filter passes the connecting conns[1] and the three idle records of the walk before,
    // but not the four this walk makes: four runs.
    EXPECT_EQ(cmd_scid(ctx, {"-at2", "opens"}, 0), 1);
    EXPECT_EQ(runs.size(), 4u);   // the connecting one and the three idle ones of the walk before
    EXPECT_EQ(made_by_command, 4);

    // The command frees a connection: the walk goes on with the one after
    // the connection it ran on while that one is still there, whichever
    // other went.
    struct Case {
        // Each row lists, by position, the records the walk is expected to reach when the command
        // frees the named one on every run.
        const char* name;
        int count;           // connections at the start
        int victim;          // which of them the command frees
        std::vector<int> served;  // the connections the walk served
    };
    const Case cases[] = {
        {"frees the one it runs on", 3, 0, {0, 1, 2}},
        {"frees the next one", 3, 1, {0}},
        {"frees one further on", 4, 2, {0, 1, 3}},
        {"frees the last one", 4, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also frees the fixture's conns and the earlier walks' records, so each row starts
        // from exactly count records.
        conn_free_all();
        runs.clear();
        std::vector<Connection*> made;
        for (int i = 0; i < c.count; ++i)
            made.push_back(conn_new(nullptr));
        std::vector<Connection*> want;
        for (int i : c.served)
            want.push_back(made[static_cast<std::size_t>(i)]);
        to_free = made[static_cast<std::size_t>(c.victim)];
        EXPECT_EQ(cmd_scid(ctx, {"-a", "frees"}, 1), 1);
        std::vector<Connection*> served;
        for (const CmdRun& r : runs)
            served.push_back(r.conn);
        EXPECT_EQ(served, want);
        // Exactly one record is freed in each row, whichever it is.
        EXPECT_EQ(conn_count(), c.count - 1);
    }
}

TEST_F(Switching, NumberSelectsAndZeroMeansTheFirst)
{
    ScidContext ctx;
    // ctx is shared by every row; ctx.conn must stay conns[2] because these forms only run a
    // command and do not switch.
    ctx.conn = conns[2];
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        int is_scon;
        int result;
        Connection* ran_on;
    };
    // /scon counts list positions and /scid uses ids, and for both 0 or a negative number means
    // the first. A number that finds nothing returns 0. In the last row, position 1 is conns[0],
    // which is connected, not connecting, so the t2 filter turns it away: nothing runs, yet the
    // call returns 1.
    const Case cases[] = {
        {"scon 2", {"2", "cmd"}, 1, 1, conns[1]},
        {"scon 0", {"0", "cmd"}, 1, 1, conns[0]},
        {"scid 0", {"0", "cmd"}, 0, 1, conns[0]},
        {"scid -4", {"-4", "cmd"}, 0, 1, conns[0]},
        {"scid by id", {std::to_string(conns[2]->id), "cmd"}, 0, 1, conns[2]},
        {"scon past the end", {"9", "cmd"}, 1, 0, nullptr},
        {"scid unknown id", {"14998", "cmd"}, 0, 0, nullptr},
        {"filter fails", {"-t2", "1", "cmd"}, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        EXPECT_EQ(cmd_scid(ctx, c.tokens, c.is_scon), c.result);
        if (c.ran_on) {
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].conn, c.ran_on);
            EXPECT_EQ(runs[0].line, "cmd");
        } else {
            EXPECT_TRUE(runs.empty());
        }
        EXPECT_EQ(ctx.conn, conns[2]);  // a command runs elsewhere; the line stays
    }
    // Without the s flag nothing is printed in any status window.
    for (Connection* c : conns)
        EXPECT_TRUE(info_lines(c->status_window.data()).empty());  // nothing printed without "s"
}

TEST_F(Switching, MessagesOnlyWithShow)
{
    ScidContext ctx;
    ctx.conn = conns[0];
    ctx.window = conns[0]->status_window.data();
    // Without s, an unknown id or position fails with 0 and prints nothing, and no argument
    // returns 1.
    EXPECT_EQ(cmd_scid(ctx, {"14998"}, 0), 0);
    EXPECT_EQ(cmd_scid(ctx, {"7"}, 1), 0);
    EXPECT_EQ(cmd_scid(ctx, {}, 0), 1);
    EXPECT_TRUE(info_lines(ctx.window).empty());
    EXPECT_EQ(cmd_scid(ctx, {"-s", "14998"}, 0), 0);
    EXPECT_EQ(cmd_scid(ctx, {"-s", "7"}, 1), 0);
    EXPECT_EQ(cmd_scid(ctx, {"-s"}, 0), 1);
    // With s, the same three calls print, in call order: the unknown-id line, the unknown-position
    // line and the current-id line.
    EXPECT_EQ(info_lines(ctx.window), (std::vector<std::string>{
                                          "* Böyle bir bağlantı id'i yok: 14998",
                                          "* Bağlantı numarası bulunamadı: 7",
                                          "* Aktif bağlantı idlesi: " + std::to_string(conns[0]->id),
                                      }));
}

TEST_F(Switching, SwitchAndResetRestoreTheHomeConnection)
{
    QWidget* home_window = window_of(conns[0]);
    // A separate window of conns[0] with stored text, so the message of the switch can be read in
    // the window the line came from.
    win_create_text_area(win_record_of(home_window));
    ScidContext ctx;
    ctx.conn = conns[0];
    ctx.window = home_window;

    // Switching records the starting connection and window as home and moves to the target's
    // status window; the message goes into the window where the line was, here the home window.
    EXPECT_EQ(cmd_scid(ctx, {"-s", std::to_string(conns[1]->id)}, 0), 1);
    const std::string switched = info_lines(home_window).back();
    EXPECT_EQ(ctx.conn, conns[1]);
    EXPECT_EQ(ctx.window, conns[1]->status_window.data());
    EXPECT_EQ(ctx.home_conn, conns[0]);
    EXPECT_EQ(ctx.home_window, home_window);
    EXPECT_EQ(switched, "* Bağlantı id değiştirildi: " + std::to_string(conns[1]->id)) << "told where the line was";

    // A second switch keeps the first home.
    EXPECT_EQ(cmd_scid(ctx, {"3"}, 1), 1);
    // The second switch goes to /scon position 3, conns[2]; the home stays the first one.
    EXPECT_EQ(ctx.conn, conns[2]);
    EXPECT_EQ(ctx.home_conn, conns[0]);

    // The same connection again: only the message.
    EXPECT_EQ(cmd_scid(ctx, {"-s", "3"}, 1), 1);
    // Asking for the connection already current changes nothing and, with s, prints the current id
    // in the current window.
    EXPECT_EQ(info_lines(ctx.window).back(), "* Aktif bağlantı idlesi: " + std::to_string(conns[2]->id));

    // "-r" with a command runs it at home without moving the line.
    runs.clear();
    // -r with a command runs it on the home connection; ctx stays on conns[2].
    EXPECT_EQ(cmd_scid(ctx, {"-r", "cmd"}, 0), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].conn, conns[0]);
    EXPECT_EQ(ctx.conn, conns[2]);

    // Naming the home connection returns to it, window included.
    QWidget* away = ctx.window;
    // Position 1 is the home connection: the line returns to it and to the home window, the home
    // is cleared, and the reset message goes into the window being left.
    EXPECT_EQ(cmd_scid(ctx, {"-s", "1"}, 1), 1);
    EXPECT_EQ(ctx.conn, conns[0]);
    EXPECT_EQ(ctx.window, home_window);
    EXPECT_EQ(ctx.home_conn, nullptr);
    EXPECT_EQ(info_lines(away).back(), "* Bağlantı id`si Sıfırlandı: " + std::to_string(conns[0]->id));

    // "-r" when the home window has gone: the home's status window.
    cmd_scid(ctx, {"2"}, 1);
    // A new switch sets the home to conns[0] again; its window record is then freed, so -r can
    // only return to conns[0]'s status window.
    win_record_free(win_record_of(home_window));
    EXPECT_EQ(cmd_scid(ctx, {"-r"}, 0), 1);
    EXPECT_EQ(ctx.conn, conns[0]);
    EXPECT_EQ(ctx.window, conns[0]->status_window.data());

    // "-r" with no home: the current id, nothing changes.
    EXPECT_EQ(cmd_scid(ctx, {"-rs"}, 0), 1);
    // With no home, -r has nowhere to go, so s prints the current id and ctx stays where it is.
    EXPECT_EQ(info_lines(ctx.window).back(), "* Aktif bağlantı idlesi: " + std::to_string(conns[0]->id));
    EXPECT_EQ(ctx.conn, conns[0]);
}

TEST_F(Switching, HomeConnectionFreedMeanwhile)
{
    ScidContext ctx;
    ctx.conn = conns[1];
    cmd_scid(ctx, {"3"}, 1);
    EXPECT_EQ(ctx.home_conn, conns[1]);
    // The home is freed while ctx is away on conns[2].
    conn_free(conns[1]);
    runs.clear();
    // With the home gone, -r runs the command on the line's own connection.
    EXPECT_EQ(cmd_scid(ctx, {"-r", "cmd"}, 0), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].conn, conns[2]);  // the line's own connection
    // A plain -r with a freed home leaves ctx on conns[2].
    EXPECT_EQ(cmd_scid(ctx, {"-r"}, 0), 1);
    EXPECT_EQ(ctx.conn, conns[2]);
}

TEST_F(Switching, IdentifierValues)
{
    struct Case {
        const char* name;
        std::string arg;
        const char* property;
        int is_scon;
        int result;
        std::string value;
    };
    const std::string id2 = std::to_string(conns[1]->id);
    // "0" gives the connection count, 3. A position or id gives the record's id; a miss or a
    // negative gives an empty value but still returns 1. With a property, the identifier is read
    // on that connection, so "me" gives nick1; an unknown property yields empty with 1; a bracket
    // in the property fails with 0.
    const Case cases[] = {
        {"count", "0", nullptr, 0, 1, "3"},
        {"scon position", "2", nullptr, 1, 1, id2},
        {"scid id", id2, nullptr, 0, 1, id2},
        {"none", "9", nullptr, 1, 1, ""},
        {"negative", "-1", nullptr, 0, 1, ""},
        {"property read on that connection", "2", "me", 1, 1, "nick1"},
        {"property by id", id2, "me", 0, 1, "nick1"},
        {"failed property", "2", "nosuchidentifier", 1, 1, ""},
        {"bracket in property", "2", "me(1)", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as "stale" so that each row shows the value is overwritten, down to empty.
        std::string out = "stale";
        std::string prop = c.property ? c.property : "";
        EXPECT_EQ(id_scid(c.arg, c.property ? &prop : nullptr, c.is_scon, out), c.result);
        EXPECT_EQ(out, c.value);
    }
    // Left by the last row, the bracket case; the earlier rows raised no error.
    EXPECT_EQ(script_error_state.text, "* $scon: özelliği ayraçlarda (bracket) kullanılamaz.");
    // Not a number: the identifier fails with an error.
    script_error_clear();
    std::string out;
    // An argument that is not a number fails with 0 and sets the invalid-parameter error.
    EXPECT_EQ(id_scid("x1", nullptr, 0, out), 0);
    EXPECT_EQ(script_error_state.text, "* Geçersiz parametre: $scid");
}
