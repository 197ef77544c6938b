// Server connections: the list, lookups, lifetime, the per-connection tick and
// connection switching.
#include "model/connection.h"

#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "core/text_buffer.h"

#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

// Head of the singly linked connection list. conn_new appends at the tail, so list order is
// creation order and conn_by_position counts along it from 1.
Connection* conn_list = nullptr;

// The number each new connection's timeout countdown starts from; conn_new copies it into
// timeout_countdown.
int conn_timeout_seconds = 600;
int conn_probe_point = 120;

// conn_created fires once a record is linked into the list. conn_freed fires from free_lists while
// the record is still in the list. conn_repoint gets the record being freed, a replacement (null
// when it is the last) and whether this is shutdown. conn_removed fires after the delete.
Signal<void(Connection*)> conn_created;
Signal<void(Connection*)> conn_freed;
Signal<void(Connection*, Connection*, bool)> conn_repoint;
Signal<void()> conn_removed;
// An optional hook. conn_new calls it with 0 and the new record, after conn_created, and only when
// other connections already existed.
void (*conn_chanlist_copy_filter)(int, Connection*) = nullptr;

std::string conn_autojoin_name;
int conn_next_status_minimised = 0;

// Colour value of the Normal text item.
static constexpr int kNormalTextColour = 0x1000B;

// The connection and window that conn_current remembers.
static Connection* remembered_conn = nullptr;
// A QPointer turns null when its widget is destroyed, so a closed remembered window reads as null
// and never dangles.
static QPointer<QWidget> remembered_window;

// Serial of recent-channel entries, one more per channel joined.
static long recent_serial = 0;

namespace {

// The group is the third live server field. same_network, conn_get_network and the recent-channel
// code all read it through here.
const std::string& group_of(const Connection* c) { return c->live_server[2]; }

// Whether two connections belong to one network: equal non-empty network name,
// group or server name.
bool same_network(const Connection* a, const Connection* b)
{
    // Each test needs the first connection's field to be non-empty. Two connections with all three
    // fields empty are therefore never the same network.
    if (!a->network.empty() && text_equal_nocase(a->network, b->network))
        return true;
    if (!group_of(a).empty() && text_equal_nocase(group_of(a), group_of(b)))
        return true;
    return !a->server_name.empty() && text_equal_nocase(a->server_name, b->server_name);
}

// Empties the record's string lists and its recent channels, fires conn_freed, deletes the
// userhost request chain and closes the channel-list file.
void free_lists(Connection* c)
{
    strlist_free(&c->rotation_list);
    strlist_free(&c->send_queue);
    strlist_free(&c->autojoin_list);
    strlist_free(&c->tick_list);
    strlist_free(&c->reply_list);
    strlist_free(&c->timed_bans);
    strlist_free(&c->pending_joins);
    strlist_free(&c->pending_replies);
    strlist_free(&c->notify_list);
    c->recent_channels.clear();
    conn_freed.fire(c);
    // The chain is hand-linked heap nodes, so next is kept before each delete.
    while (c->userhost_requests) {
        UserhostRequest* next = c->userhost_requests->next;
        delete c->userhost_requests;
        c->userhost_requests = next;
    }
    strlist_free(&c->notify_list);
    // A negative descriptor means no open file. Setting it back to -1 keeps a later call from
    // closing it again.
    if (c->chanlist_file >= 0) {
        ::close(c->chanlist_file);
        c->chanlist_file = -1;
    }
}

void print_to(QWidget* window, const std::string& text)
{
    // Printed in the Info text item colour, so it follows the current scheme.
    echo_line(window, text, kColorInfoText);
}

} // namespace

std::string conn_text(int number)
{
    std::string text;
    text_load_string(number, &text);
    return text;
}

// ---- Registry and tests ----

int conn_is_live(const Connection* conn)
{
    // Liveness is tested by walking the list and comparing pointers, so a pointer to a freed
    // record is never dereferenced here. Cost grows with the number of connections.
    if (!conn)
        return 0;
    for (const Connection* c = conn_list; c; c = c->next)
        if (c == conn)
            return 1;
    return 0;
}

// The first connection whose field equals value; none for the field's
// "unset" value.
static Connection* conn_by_field(int Connection::*field, int value, int unset)
{
    // The unset value (-1 for sockets, 0 for handles and timers) never matches. Asking for -1 does
    // not return a record that has no socket yet.
    if (value == unset)
        return nullptr;
    for (Connection* c = conn_list; c; c = c->next)
        if (c->*field == value)
            return c;
    return nullptr;
}

Connection* conn_by_socket(int socket)
{
    return conn_by_field(&Connection::socket, socket, -1);
}

Connection* conn_by_lookup_handle(int handle)
{
    return conn_by_field(&Connection::lookup_handle, handle, 0);
}

Connection* conn_by_connect_timer(int timer_id)
{
    return conn_by_field(&Connection::connect_timer_id, timer_id, 0);
}

Connection* conn_by_id(int id)
{
    for (Connection* c = conn_list; c; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

Connection* conn_by_position(int position)
{
    // Positions start at 1: position 1 is conn_list, and 0 or a negative number gives null.
    int n = 1;
    for (Connection* c = conn_list; c; c = c->next, ++n)
        if (n == position)
            return c;
    return nullptr;
}

int conn_count()
{
    int n = 0;
    for (Connection* c = conn_list; c; c = c->next)
        ++n;
    return n;
}

// Whether the window has a record, and its connection.
static bool record_of(QWidget* window, Connection** conn = nullptr)
{
    if (!window)
        return false;
    // Having a record is reported apart from the owner, because a window's record may carry a null
    // connection.
    Connection* owner = nullptr;
    int has_record = 0;
    if (WindowRecord* rec = win_record_of(window)) {
        has_record = 1;
        owner = rec->conn;
    }
    if (conn)
        *conn = owner;
    return has_record != 0;
}

Connection* conn_of_window(QWidget* window)
{
    Connection* owner = nullptr;
    if (!record_of(window, &owner) || !conn_is_live(owner))
        return nullptr;
    return owner;
}

Connection* conn_current()
{
    // The active window's connection wins and is remembered along with that window. Otherwise the
    // remembered connection stays while it is live, else the first in the list is used. The
    // remembered window is then kept only if it still belongs to that connection; if not, it
    // becomes the connection's status window. Example: the active window has no record and the
    // remembered connection was freed, so the result is conn_list and its status window.
    QWidget* active = win_active.get();
    Connection* of_active = conn_of_window(active);
    if (of_active) {
        remembered_conn = of_active;
        remembered_window = active;
    } else if (!conn_is_live(remembered_conn)) {
        remembered_conn = conn_list;
        remembered_window = nullptr;
    }
    if (!remembered_conn) {
        remembered_window = nullptr;
        return nullptr;
    }
    Connection* owner = nullptr;
    if (!record_of(remembered_window.data(), &owner) || owner != remembered_conn)
        remembered_window = remembered_conn->status_window.data();
    return remembered_conn;
}

QWidget* conn_current_window()
{
    // Called only to refresh remembered_window.
    conn_current();
    return remembered_window.data();
}

// When the given window has no live connection, the caller's window is replaced by the window
// conn_current remembered. A null pointer argument skips both the window lookup and the
// replacement.
Connection* conn_for_window_or_current(QWidget** window)
{
    Connection* c = window ? conn_of_window(*window) : nullptr;
    if (c)
        return c;
    c = conn_current();
    if (window)
        *window = remembered_window.data();
    return c;
}

QWidget* conn_status_window_of(QWidget* window)
{
    Connection* c = conn_of_window(window);
    if (!c)
        c = conn_current();
    return c ? c->status_window.data() : nullptr;
}

const std::string& conn_own_nick(const Connection* conn)
{
    static const std::string none;
    if (!conn)
        return none;
    // A nick_index outside 0..2 counts as 0, so the nick is live_identity[2], [3] or [4]. Example:
    // nick_index 5 gives live_identity[2].
    const int idx = conn->nick_index < 0 || conn->nick_index > 2 ? 0 : conn->nick_index;
    return conn->live_identity[2 + idx];
}

int conn_is_connected(const Connection* conn)
{
    // Needs both the connected flag and an open socket; a flagged record whose socket is -1 counts
    // as not connected.
    return conn_is_live(conn) && conn->connected && conn->socket != -1 ? 1 : 0;
}

int conn_is_connecting(const Connection* conn)
{
    // A running attempt, a wait before retrying or a pending connect timer each count as
    // connecting.
    return conn_is_live(conn) && (conn->connecting || conn->waiting_retry || conn->connect_timer_id) ? 1 : 0;
}

Connection* conn_first_connected()
{
    for (Connection* c = conn_list; c; c = c->next)
        if (c->connected && c->socket != -1)
            return c;
    return nullptr;
}

int conn_any_in_progress()
{
    for (Connection* c = conn_list; c; c = c->next)
        if (c->in_progress[0] || c->in_progress[1])
            return 1;
    return 0;
}

int conn_has_local_ip(const Connection* conn)
{
    return conn_is_live(conn) && conn->local_ip != 0 ? 1 : 0;
}

// Returns 1 to mean "not connected, stop". A dead connection returns 1 silently. A live but
// unconnected one first prints text 601 to the window if it has a record, else to the status
// window.
int conn_check_connected(QWidget* window, Connection* conn)
{
    if (!conn_is_live(conn))
        return 1;
    if (conn_is_connected(conn))
        return 0;
    print_to(record_of(window) ? window : conn->status_window.data(), conn_text(601));
    return 1;
}

// Appends to out and returns 1 only when something was added. The network name is used while
// connected or connecting. Otherwise the group is used unless it is a bare integer, else the
// server name.
int conn_get_network(std::string& out, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    std::size_t before = out.size();
    if ((conn->connected || conn_is_connecting(conn)) && !conn->network.empty())
        out += conn->network;
    else if (!group_of(conn).empty() && !text_is_integer(group_of(conn)))
        out += group_of(conn);
    else
        out += conn->server_name;
    return out.size() > before ? 1 : 0;
}

// Flags: 1 empties the list first, 2 marks joins pending in both slots, 4 clears
// conn_autojoin_name, 8 marks the new entry as joined minimised. A blank text adds nothing and
// returns 0.
int conn_queue_autojoin(const std::string& text, int flags, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    std::string item = text_trim_blanks(text);
    if (item.empty())
        return 0;
    if (flags & 1)
        strlist_free(&conn->autojoin_list);
    StringNode* head = strlist_append(conn->autojoin_list, std::string_view(item), 8);
    if (!head)
        return 0;
    conn->autojoin_list = head;
    if (flags & 8)
        head->prev->extra[0] = 1;  // joined with the window minimised
    if (flags & 2) {
        conn->joins_pending[0] = 1;
        conn->joins_pending[1] = 1;
    }
    if (flags & 4)
        conn_autojoin_name.clear();
    return 1;
}

// ---- Recent channels ----

static constexpr std::size_t kRecentLimit = 20;

// Takes the first line of the text, cut to kLongText, and splits it on commas. It keeps items that
// begin with a channel prefix ("#&" when the server sent none). Each kept item goes to the front
// of every same-network connection's list, replacing any entry with the same first word. Example:
// "#a key,#b" puts "#b" first and "#a key" second, each with its own serial.
void conn_recent_note_joins(const std::string& channels, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    std::string list = channels.substr(0, kLongText);
    std::size_t brk = list.find_first_of("\r\n");
    if (brk != std::string::npos)
        list.erase(brk);
    list = text_trim_blanks(list);
    const std::string types = conn->chan_types.empty() ? std::string("#&") : conn->chan_types;
    std::size_t pos = 0;
    // Using `<=`, and setting pos to size+1 after the last item, makes the text after the final
    // comma get handled too.
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        std::string item = text_trim_blanks(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (item.empty() || types.find(item[0]) == std::string::npos)
            continue;
        item = item.substr(0, kShortText);
        // One serial per channel, shared by every connection that receives the entry.
        long serial = ++recent_serial;
        std::string name = text_first_word_of(item);
        for (Connection* c = conn_list; c; c = c->next) {
            if (c != conn && !same_network(conn, c))
                continue;
            // Each receiving connection also records the network, group and server its list now
            // belongs to; recent_list_is_here compares these later.
            c->recent_network[0] = conn->network;
            c->recent_network[1] = group_of(conn);
            c->recent_network[2] = conn->server_name;
            auto& v = c->recent_channels;
            v.erase(std::remove_if(v.begin(), v.end(),
                                   [&](const RecentChannel& e) { return text_equal_nocase(text_first_word_of(e.text), name); }),
                    v.end());
            v.insert(v.begin(), RecentChannel{item, serial});
        }
    }
    // Trimming comes after all inserts, so each list keeps its twenty newest entries.
    for (Connection* c = conn_list; c; c = c->next)
        if (c->recent_channels.size() > kRecentLimit)
            c->recent_channels.resize(kRecentLimit);
}

const RecentChannel* conn_recent_find(const std::string& channel, Connection* conn)
{
    if (!conn_is_live(conn))
        return nullptr;
    // Matches on the entry's first word only, so a stored "#a key" is found by "#a".
    for (const RecentChannel& e : conn->recent_channels)
        if (text_equal_nocase(text_first_word_of(e.text), channel))
            return &e;
    return nullptr;
}

void conn_recent_copy_from_sibling(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Copies from the first same-network connection in list order and stops there. With none, the
    // list stays as it is.
    for (Connection* c = conn_list; c; c = c->next) {
        if (c == conn || !same_network(conn, c))
            continue;
        conn->recent_channels = c->recent_channels;
        for (int i = 0; i < 3; ++i)
            conn->recent_network[i] = c->recent_network[i];
        return;
    }
}

// Whether the recent-channels list was kept for the network the connection
// is on now. The list names its network by network name, group and server
// name; the first of these that both sides have decides, in any case of its
// letters (two networks behind one host may share a server name). With
// nothing to compare it stays.
static bool recent_list_is_here(const Connection* c)
{
    // Compared in the order network, group, server name.
    const std::string* now[3] = {&c->network, &group_of(c), &c->server_name};
    for (int i = 0; i < 3; ++i)
        if (!c->recent_network[i].empty() && !now[i]->empty())
            return text_equal_folded(c->recent_network[i], *now[i]);
    return true;
}

// Mode 1 clears only this connection's list and its network names, and only when the list belongs
// to a different network from the current one. Any other mode clears the lists of this connection
// and of every same-network connection.
void conn_recent_reset(Connection* conn, int mode)
{
    if (!conn_is_live(conn))
        return;
    if (mode == 1) {
        // The other connections of that network keep theirs: it is still
        // the list of the network they are on.
        if (conn->recent_channels.empty() || recent_list_is_here(conn))
            return;
        conn->recent_channels.clear();
        for (std::string& name : conn->recent_network)
            name.clear();
        return;
    }
    for (Connection* c = conn_list; c; c = c->next)
        if (c == conn || same_network(conn, c))
            c->recent_channels.clear();
}

// ---- Identity copy ----

void conn_identity_copy(int mode, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Mode 0 copies stored values into the live ones. It copies the identity and server fields
    // only while not connected, and the local address always. Any other mode copies the live
    // values back into stored ones. stored_identity holds identity fields in 0..4 and server
    // fields in 5..9.
    if (mode == 0) {
        if (!conn->connected) {
            for (int i = 0; i < 5; ++i) {
                conn->live_identity[i] = conn->stored_identity[i];
                conn->live_server[i] = conn->stored_identity[5 + i];
            }
            // SSL is on when the fifth server field begins with '+'. group_flag is 1 when a group
            // is set.
            conn->ssl = !conn->live_server[4].empty() && conn->live_server[4][0] == '+' ? 1 : 0;
            conn->group_flag = conn->live_server[2].empty() ? 0 : 1;
            conn->server_name = conn->live_server[0];
        }
        conn->local_host = conn->stored_local_host;
        conn->local_ip_text = conn->stored_local_ip_text;
        conn->local_ip = conn->stored_local_ip;
    } else {
        for (int i = 0; i < 5; ++i) {
            conn->stored_identity[i] = conn->live_identity[i];
            conn->stored_identity[5 + i] = conn->live_server[i];
        }
        conn->stored_local_host = conn->local_host;
        conn->stored_local_ip_text = conn->local_ip_text;
        conn->stored_local_ip = conn->local_ip;
    }
}

// ---- Lifetime ----

namespace {

// Frees a record: its state first (socket, lists, the parts' own state), then
// what outlives it moves to a replacement, then it leaves the list.
void free_one(Connection* conn, bool at_exit)
{
    if (!conn_is_live(conn))
        return;
    // Lists are freed first, so conn_freed listeners still find the record in conn_list.
    free_lists(conn);

    // The replacement is the first other connection, or null when this is the only one.
    Connection* replacement = nullptr;
    for (Connection* c = conn_list; c; c = c->next)
        if (c != conn) {
            replacement = c;
            break;
        }
    conn_repoint.fire(conn, replacement, at_exit);

    // Closing its windows may have freed it already (its status window).
    if (!conn_is_live(conn))
        return;
    if (conn_list == conn) {
        conn_list = conn->next;
    } else {
        for (Connection* c = conn_list; c; c = c->next)
            if (c->next == conn) {
                c->next = conn->next;
                break;
            }
    }
    // Cleared so conn_current chooses afresh instead of returning the deleted record.
    if (remembered_conn == conn) {
        remembered_conn = nullptr;
        remembered_window = nullptr;
    }
    ++live_generation;
    delete conn;
    conn_removed.fire();
}

} // namespace

Connection* conn_new(Connection* sibling)
{
    // The nothrow new makes a failed allocation return null instead of throwing.
    Connection* c = new (std::nothrow) Connection;
    if (!c)
        return nullptr;
    c->id = win_alloc_id();
    c->timeout_countdown = conn_timeout_seconds;
    c->debug_colour = kNormalTextColour;

    // The first connection is linked as is, with nothing copied.
    if (!conn_list) {
        conn_list = c;
        conn_created.fire(c);
        return c;
    }

    // Later connections copy their stored identity, server fields and local address from the
    // sibling, or from the first connection when the sibling is not live. They are then linked at
    // the tail, given live fields by conn_identity_copy mode 0, and given recent channels from a
    // same-network connection.
    if (!conn_is_live(sibling))
        sibling = conn_list;
    for (int i = 0; i < 10; ++i)
        c->stored_identity[i] = sibling->stored_identity[i];
    // The first stored server field, the same value conn_identity_copy sets for an unconnected
    // record.
    c->server_name = sibling->stored_identity[5];
    c->stored_local_host = sibling->stored_local_host;
    c->stored_local_ip_text = sibling->stored_local_ip_text;
    c->stored_local_ip = sibling->stored_local_ip;

    Connection* tail = conn_list;
    while (tail->next)
        tail = tail->next;
    tail->next = c;

    conn_identity_copy(0, c);
    conn_created.fire(c);
    if (conn_chanlist_copy_filter)
        conn_chanlist_copy_filter(0, c);
    conn_recent_copy_from_sibling(c);
    return c;
}

void conn_free(Connection* conn)
{
    free_one(conn, false);
}

void conn_free_all()
{
    // Each pass frees the current head with at_exit set. free_one unlinks it, so the loop moves on
    // to the next head.
    while (conn_list)
        free_one(conn_list, true);
    remembered_conn = nullptr;
    remembered_window = nullptr;
}

// ---- Channel Central request ----

void conn_pending_release(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Only the release that takes the countdown from 1 to 0 clears the pending window, replies and
    // state. A zero or negative countdown does nothing.
    if (conn->pending_countdown <= 0)
        return;
    if (--conn->pending_countdown == 0) {
        conn->pending_window = nullptr;
        if (conn->pending_replies)
            strlist_free(&conn->pending_replies);
        conn->pending_state = 0;
    }
}
