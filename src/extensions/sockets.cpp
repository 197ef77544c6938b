// Script TCP sockets: the record list, the frame's socket messages, the
// commands and $sock. UDP sockets share all of it; /sockudp is in
// udp_sockets.cpp.
#include "extensions/sockets.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/encodings.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "core/wildcard.h"
#include "dcc/dcc_engine.h"
#include "display/second_tick.h"
#include "irc/link/lookups.h"
#include "irc/link/receive.h"
#include "irc/ssl/ssl_link.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/binary_vars.h"
#include "script/stores/variables.h"

namespace {

// Every script socket, both TCP and UDP, including unnamed accepted connections, in the order they
// were made. sock_find_match, $sock and /socklist walk this order. The records are owned here:
// sock_free erases an entry and deletes it.
std::vector<ScriptSocket*> g_sockets;

// The socket of each running socket event, innermost last.
struct EventSocket {
    // The id is kept with the pointer. sock_is_live compares it, so a record freed during the
    // event, and a new one that happens to get the same address, is not taken for this one.
    ScriptSocket* sock;
    int id;
};
// sock_fire_event pushes an entry before event_fire and pops it after. Nested socket events,
// raised from inside a handler, therefore see the innermost socket.
std::vector<EventSocket> g_event_stack;

int g_lookup_listener = 0;
int g_repoint_listener = 0;
int g_tick_listener = 0;

std::time_t now() { return time_clock(); }

// A name is treated as a mask when it contains * or ?.
bool has_wild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// With events switched off, received data is discarded and failing sockets are freed without any
// event.
bool events_on() { return event_switch_events != 0; }

// "* /word: 'name' text-of-id"
int named_error(const std::string& word, const std::string& name, int id)
{
    // A name longer than any socket's is shown cut.
    const std::string shown = name.size() >= kSockNameMax ? name.substr(0, kSockNameMax) + "..." : name;
    return script_error(nullptr, "* /" + word + ": '" + shown + "' " + text_load_string(id), "", 6);
}

// "* /word: text-of-id"
int plain_error(const std::string& word, int id)
{
    return script_error(nullptr, "* /" + word + ": " + text_load_string(id), "", 6);
}

void unlink_record(ScriptSocket* sock)
{
    auto it = std::find(g_sockets.begin(), g_sockets.end(), sock);
    if (it != g_sockets.end())
        g_sockets.erase(it);
}

// Sends at most one chunk from the front of the queue: the count, or
// SOCKET_ERROR with the error in *error.
long send_front(ScriptSocket* sock, int* error)
{
    // At most kSockSendChunk bytes go per call; the rest waits in the queue for the next FD_WRITE.
    const std::size_t n = std::min(sock->send_queue.size(), kSockSendChunk);
    *error = 0;
    long r;
    // A UDP socket sends every chunk to udp_target.
    if (sock->udp) {
        r = sock_sendto(sock->handle, sock->send_queue.data(), n, sock->udp_target);
    } else if (sock->ssl) {
        // A peer that takes nothing must not make the link's buffer grow:
        // the bytes wait in the queue, as behind a full socket, until the
        // link's worker has written some and tells so.
        if (!ssl_write_room(sock->handle)) {
            *error = WSAEWOULDBLOCK;
            return SOCKET_ERROR;
        }
        r = ssl_write(sock->handle, sock->send_queue.data(), static_cast<long>(n));
        // A short SSL write counts as a failure. ssl_write's -3 becomes WSAENOBUFS, and any other
        // shortfall becomes WSAECONNABORTED.
        if (r < static_cast<long>(n)) {
            *error = r == -3 ? WSAENOBUFS : WSAECONNABORTED;
            return SOCKET_ERROR;
        }
        return r;
    } else {
        r = sock_send(sock->handle, sock->send_queue.data(), n);
    }
    // Plain TCP and UDP sends report the system's own error.
    if (r == SOCKET_ERROR)
        *error = sock_last_error();
    return r;
}

// After a send of `sent` bytes: the counts, and the queue's front gone.
void account_sent(ScriptSocket* sock, long sent)
{
    // bytes_sent is a double and is printed without decimals by count_text. The erase removes
    // exactly the prefix that went.
    sock->last_send = now();
    sock->bytes_sent += static_cast<double>(sent);
    sock->send_queue.erase(0, static_cast<std::size_t>(sent));
}

void post_drained(ScriptSocket* sock)
{
    // Both the id and the pointer are posted: sock_on_write_drained checks the pair with
    // sock_is_live, so a socket freed before the message arrives gets no event.
    post_app_message(WM_APP_SCRIPT_SOCKWRITE, static_cast<uintptr_t>(sock->id),
                     reinterpret_cast<intptr_t>(sock));
}

// Raises the event and frees the socket afterwards when it is still there.
void fire_and_free(const char* word, ScriptSocket* sock, int event_id, int kind)
{
    // The id is taken before the event, because the handler may free the socket; sock_is_live then
    // decides whether the record still needs freeing here.
    const int id = sock->id;
    if (events_on())
        sock_fire_event(word, sock, event_id, kind);
    if (sock_is_live(sock, id))
        sock_free(sock);
}

// A connect that could not start or failed: SOCKOPEN with kind 3, then freed.
void connect_failed(ScriptSocket* sock, int error)
{
    // wserr is set before the event, so the SOCKOPEN handler can read the cause through
    // $sock().wserr and .wsmsg.
    sock->wserr = error;
    fire_and_free("SOCKOPEN", sock, kEvSockOpen, 3);
}

// Reports a failed start later, the way a failed connection is reported.
void defer_connect_failure(ScriptSocket* sock, int error)
{
    const int id = sock->id;
    // A queued call runs after the current command has returned, so even an immediate failure
    // reaches the script as a SOCKOPEN event from the event loop. The pointer and id are captured
    // and checked when the call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sock, id, error] {
            if (sock_is_live(sock, id))
                connect_failed(sock, error);
        },
        Qt::QueuedConnection);
}

// Asks for the socket's host name to be looked up; a request that is
// refused is reported later, as a failed connection.
void ask_lookup(ScriptSocket* sock)
{
    // kReadLookup marks the socket as waiting for its name; on_lookup finds the sockets in this
    // state by comparing ip with the query.
    sock->read_state = kReadLookup;
    QWidget* owner = conn_is_live(sock->conn) ? sock->conn->status_window.data() : nullptr;
    // The lookup needs a live connection's status window as its owner. With none, or a refused
    // request, the state is reset and the failure is reported as WSAECONNREFUSED.
    if (owner && dns_lookup_request(owner, sock->name, sock->ip, 0, kDnsSocketOpen))
        return;
    sock->read_state = kReadNone;
    defer_connect_failure(sock, WSAECONNREFUSED);
}

// Starts the connection of a /sockopen socket: 0 under way, 1 no socket,
// 2 connect refused at once, 3 no numeric address.
int connect_start(ScriptSocket* sock)
{
    SockAddr to;
    // sock->ip must already be a numeric address here; text that is not one returns 3 before any
    // socket is made.
    if (!sockaddr_from_text(sock->ip, sock->port, to))
        return 3;
    // Mode 2 marks an outgoing socket in sock_make_local: it is bound only for a bind address, a
    // DCC bind address or a port range walk.
    const int s = sock_make_local(SOCK_STREAM, sockaddr_family(to), sock->bind_ip, 2, nullptr);
    if (s == INVALID_SOCKET)
        return 1;
    sock->handle = s;
    sock_set_keepalive(s);
    // The connect's completion is reported through WM_APP_SCRIPT_UDP, which sockets_install routes
    // to sock_on_connect; the selection is made before the connect starts.
    sock_async_select(s, WM_APP_SCRIPT_UDP, FD_CONNECT);
    const int r = sock_connect(s, to);
    // A non-blocking connect usually reports WSAEWOULDBLOCK, which counts as under way. Any other
    // error returns 2, with the handle left on the record for sock_free to close.
    const int error = r == SOCKET_ERROR ? sock_last_error() : 0;
    sock_read_back_bind(sock);
    return error && error != WSAEWOULDBLOCK ? 2 : 0;
}

// Step 8 of the read loop: SOCKCLOSE once, then the socket goes.
void close_after_read(ScriptSocket* sock, int kind)
{
    // close_raised keeps SOCKCLOSE to one firing per socket. A socket already closed once, or any
    // socket while events are off, is freed at once.
    if (sock->close_raised || !events_on()) {
        sock_free(sock);
        return;
    }
    sock->close_raised = true;
    const int id = sock->id;
    sock_fire_event("SOCKCLOSE", sock, kEvSockClose, kind);
    if (sock_is_live(sock, id))
        sock_free(sock);
}

intptr_t on_read(ScriptSocket* sock, int error)
{
    // The handle and id are copied first: the events raised below may free the socket, and after
    // that only these copies are used.
    const int handle = sock->handle;
    const int id = sock->id;
    // An error delivered with the message gives SSL sockets SOCKCLOSE, UDP sockets UDPREAD and TCP
    // sockets SOCKREAD, each with kind 3, and then frees the socket.
    if (error) {
        sock->wserr = error;
        if (sock->ssl)
            fire_and_free("SOCKCLOSE", sock, kEvSockClose, 3);
        else if (sock->udp)
            fire_and_free("UDPREAD", sock, kEvUdpRead, 3);
        else
            fire_and_free("SOCKREAD", sock, kEvSockRead, 3);
        return 0;
    }
    sock->last_receive = now();
    if (sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, handle, FD_READ, 1))
        return 0;
    for (;;) {
        // A paused socket leaves its data unread; /sockpause -r clears the flag and polls for
        // reads again.
        if (sock->paused)
            return 0;
        // read_passes counts turns of this loop. Every kSockReadPasses turns the count restarts,
        // and sock_defer_poll may end this call there.
        if (++sock->read_passes >= kSockReadPasses) {
            sock->read_passes = 0;
            if (sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, handle, FD_READ, 0))
                return 0;
        }
        // Reading happens only while the receive buffer has room, and at most that room is read,
        // so receive never grows past kSockReceiveMax. A full buffer skips the read and goes
        // straight to the events.
        if (sock->receive.size() < kSockReceiveMax) {
            char buf[kSockReceiveMax];
            const std::size_t room = kSockReceiveMax - sock->receive.size();
            long n;
            int read_error = 0;
            if (sock->udp) {
                SockAddr from;
                n = sock_recvfrom(handle, buf, room, &from);
                if (n == SOCKET_ERROR) {
                    read_error = sock_last_error();
                } else if (sockaddr_family(from) != 0) {
                    // Kept whole: an IPv6 sender is answered at its own address.
                    sock->sender = from;
                }
            } else if (sock->ssl) {
                n = ssl_read(handle, buf, static_cast<long>(room));
                // An SSL read of 0 means nothing is there yet and is treated as would-block. A
                // negative result maps -3 to WSAENOBUFS and anything else to WSAECONNABORTED.
                if (n == 0) {
                    n = SOCKET_ERROR;
                    read_error = WSAEWOULDBLOCK;
                } else if (n < 0) {
                    read_error = n == -3 ? WSAENOBUFS : WSAECONNABORTED;
                    n = SOCKET_ERROR;
                }
            } else {
                n = sock_recv(handle, buf, room);
                if (n == SOCKET_ERROR)
                    read_error = sock_last_error();
            }
            // Would-block ends the call quietly until the next FD_READ. Any other error sets wserr
            // and closes the socket with kind 3.
            if (n == SOCKET_ERROR) {
                if (read_error == WSAEWOULDBLOCK)
                    return 0;
                sock->wserr = read_error;
                close_after_read(sock, 3);
                return 0;
            }
            // Zero bytes on TCP mean the peer has closed, which gives SOCKCLOSE with kind 0. On
            // UDP a zero-length datagram is data.
            if (n == 0 && !sock->udp) {
                close_after_read(sock, 0);
                return 0;
            }
            // With events off, the bytes just read are thrown away and the loop reads on, so the
            // system's buffer is still emptied.
            if (!events_on()) {
                sock->receive.clear();
                continue;
            }
            sock->receive.append(buf, static_cast<std::size_t>(n));
        }
        // read_state is reset before each event, and /sockread sets it to kReadDone or kReadMore.
        // The event is raised again while the handler leaves kReadMore (another complete line is
        // waiting), and the loop stops if the handler freed the socket.
        for (;;) {
            sock->read_state = kReadNone;
            if (sock->udp)
                sock_fire_event("UDPREAD", sock, kEvUdpRead, 0);
            else
                sock_fire_event("SOCKREAD", sock, kEvSockRead, 0);
            if (!sock_is_live(sock, id))
                return 0;
            if (sock->read_state != kReadMore)
                break;
        }
        // A handler that never called /sockread leaves kReadNone, and the buffer is dropped. With
        // kReadDone the remainder, such as half a line, stays for the next read.
        if (sock->read_state == kReadNone)
            sock->receive.clear();
        // A datagram socket delivers one datagram per event: what the
        // script left of it goes with the next read.
    }
}

intptr_t on_write(ScriptSocket* sock, int error)
{
    const char* word = sock->udp ? "UDPWRITE" : "SOCKWRITE";
    const int event_id = sock->udp ? kEvUdpWrite : kEvSockWrite;
    // Queued data and no error: the next chunk is sent.
    if (!error && !sock->send_queue.empty()) {
        long r = send_front(sock, &error);
        if (r == SOCKET_ERROR) {
            // Would-block waits for the next FD_WRITE and raises no event.
            if (error == WSAEWOULDBLOCK)
                return 0;
        } else {
            error = 0;
            account_sent(sock, r);
            // While data remains, another write poll is scheduled and no event is raised; the
            // write event comes only once the queue is empty.
            if (!sock->send_queue.empty()) {
                sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, sock->handle, FD_WRITE, 0);
                return 0;
            }
            // Once the queue is empty its memory is released. A UDP socket without keep_open is
            // then freed without UDPWRITE.
            sock->send_queue.shrink_to_fit();
            if (sock->udp && !sock->keep_open) {
                sock_free(sock);
                return 0;
            }
            if (events_on())
                sock_fire_event(word, sock, event_id, 0);
            return 0;
        }
    } else if (!error) {
        // An FD_WRITE with no error and nothing queued does nothing.
        return 0;
    }
    // An error from the message or from the send raises the write event with kind 3 and frees the
    // socket.
    sock->wserr = error;
    fire_and_free(word, sock, event_id, 3);
    return 0;
}

// Dismisses connections and lookups of a connection record that goes.
void repoint(Connection* freed, Connection* replacement)
{
    // The index advances only when the entry stays, because sock_free erases the entry from
    // g_sockets.
    for (std::size_t i = 0; i < g_sockets.size();) {
        ScriptSocket* s = g_sockets[i];
        if (s->conn != freed) {
            ++i;
            continue;
        }
        // With a replacement, the socket moves over to the new connection record; without one, it
        // is freed with no event.
        if (replacement) {
            s->conn = replacement;
            ++i;
        } else {
            sock_free(s);
        }
    }
}

// The second's tick: the listeners that rested listen again; a client that
// still waits is announced now.
void wake_listeners()
{
    for (ScriptSocket* s : g_sockets)
        if (s->accept_resting && s->status == kSockListening) {
            s->accept_resting = false;
            sock_async_select(s->handle, WM_APP_SCRIPT_SOCK_ACCEPT, FD_ACCEPT);
        }
}

void on_lookup(DnsRequest* request, int failed)
{
    // Only answers to socket opens are handled here.
    if (request->kind != kDnsSocketOpen)
        return;
    // Copied, so the rest of the function works from these values while script handlers run.
    const std::string query = request->query;
    const std::string result = request->result;
    // The sockets that waited for the name when the answer came. One that a
    // SOCKOPEN handler makes for the same name (a script that tries again)
    // waits for the answer to its own lookup: taken into this walk it failed
    // at once, raised the event again, and a script that always tries again
    // never let the walk end.
    std::vector<std::pair<ScriptSocket*, int>> waiting;
    for (ScriptSocket* s : g_sockets)
        if (s->read_state == kReadLookup && text_equal_nocase(s->ip, query))
            waiting.emplace_back(s, s->id);
    for (const auto& [s, id] : waiting) {
        // Each entry is checked again: the event of an earlier entry may have freed this socket,
        // or changed its state or its address.
        if (!sock_is_live(s, id) || s->read_state != kReadLookup || !text_equal_nocase(s->ip, query))
            continue;
        s->read_state = kReadNone;
        // On success with a nonempty result, ip becomes the address and the connection starts; 0
        // means it is under way. A failed lookup, an empty result, or a start that fails with any
        // code raises SOCKOPEN with kind 4 and frees the socket.
        if (!failed && !result.empty()) {
            s->ip = result;
            if (connect_start(s) == 0)
                continue;
        }
        if (events_on())
            sock_fire_event("SOCKOPEN", s, kEvSockOpen, 4);
        if (sock_is_live(s, id))
            sock_free(s);
    }
    // The lookups of sockets that the events made for the name joined the
    // one answered now: each asks again once this answer is done with.
    std::vector<std::pair<ScriptSocket*, int>> later;
    // A socket counts as new when its pointer and id pair is not among those that waited, so a new
    // record at a reused address is still asked for again.
    for (ScriptSocket* s : g_sockets)
        if (s->read_state == kReadLookup && text_equal_nocase(s->ip, query) &&
            std::find(waiting.begin(), waiting.end(), std::make_pair(s, s->id)) == waiting.end())
            later.emplace_back(s, s->id);
    if (!later.empty())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [later] {
                for (const auto& [s, id] : later)
                    if (sock_is_live(s, id) && s->read_state == kReadLookup)
                        ask_lookup(s);
            },
            Qt::QueuedConnection);
}

// The switch letters of token 1 when it begins with "-"; `i` the next token.
std::string take_switches(const CommandCall& call, std::size_t& i)
{
    // Token 0 is the command word. Switches are read only from token 1: "/sockwrite -n name text"
    // gives "n", and i becomes 2.
    i = 1;
    if (!call.arg(1).empty() && call.arg(1)[0] == '-') {
        i = 2;
        return call.arg(1).substr(1);
    }
    return std::string();
}

bool has_switch(const std::string& sw, char c) { return sw.find(c) != std::string::npos; }

// The port argument modulo 65,536.
long port_of(const std::string& text)
{
    // The double modulo maps negative values into range: "70000" gives 4464 and "-1" gives 65535.
    // Text that is not a number gives 0, which the callers refuse.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<long>(((v % 65536) + 65536) % 65536);
}

Connection* owner_of(const CommandCall& call)
{
    // The call's connection is used if it is live; otherwise the window's connection, and last the
    // current one.
    if (conn_is_live(call.conn))
        return call.conn;
    Connection* c = call.window ? conn_of_window(call.window) : nullptr;
    return c ? c : conn_current();
}

// The targets of /sockwrite and /sockpause: every matching TCP socket for a
// mask, else the one named (existing, active, TCP). Empty after an error.
bool resolve_targets(const std::string& word, const std::string& name, bool any_status,
                     std::vector<ScriptSocket*>& out)
{
    // For a mask, every matching TCP socket is collected (kind 0 leaves out UDP), and only active
    // ones unless any_status is set. Error 5212 is raised only when no TCP socket matches at all.
    // Matches that are all inactive return true with an empty list.
    if (has_wild(name)) {
        std::size_t at = 0;
        for (ScriptSocket* s = sock_find_match(name, 0, 0, &at); s;
             s = sock_find_match(name, at + 1, 0, &at))
            if (any_status || s->status == kSockActive)
                out.push_back(s);
        if (!sock_find_match(name, 0, 0, &at)) {
            named_error(word, name, 5212);
            return false;
        }
        return true;
    }
    // No socket can have a name of kSockNameMax or more characters, since sock_name_check refuses
    // one, so such a name is reported as not found without searching.
    ScriptSocket* s = name.size() < kSockNameMax ? sock_find_by_name(name) : nullptr;
    if (!s) {
        named_error(word, name, 5213);
        return false;
    }
    // A single name is checked in this order: missing (5213), UDP (5215), then not active (5214).
    // any_status is not used here, so a named socket must be active for /sockpause too.
    if (s->udp) {
        plain_error(word, 5215);
        return false;
    }
    if (s->status != kSockActive) {
        named_error(word, name, 5214);
        return false;
    }
    out.push_back(s);
    return true;
}

std::string status_word(int status)
{
    // Any status other than these three, including a closed one, reads "inactive".
    switch (status) {
    case kSockListening: return "listening";
    case kSockActive: return "active";
    case kSockConnecting: return "connecting";
    default: return "inactive";
    }
}

std::string count_text(double v)
{
    char buf[64];
    // %0.0f prints the double with no decimals: 1e10 gives "10000000000".
    std::snprintf(buf, sizeof buf, "%0.0f", v);
    return buf;
}

std::string property(const ScriptSocket* s, std::string_view prop)
{
    auto is = [&](const char* p) { return text_equal_nocase(prop, p); };
    // An empty property gives the name; a property not listed gives an empty string.
    if (prop.empty() || is("name")) return s->name;
    if (is("ip")) return s->ip;
    if (is("addr")) return s->address;
    if (is("port")) return std::to_string(s->port);
    if (is("bindip")) return s->bind_ip;
    if (is("bindport")) return std::to_string(s->bind_port);
    if (is("type")) return s->udp ? "udp" : "tcp";
    // saddr and sport have a value only for a UDP socket that has received from some sender.
    const bool heard = s->udp && sockaddr_family(s->sender) != 0;
    if (is("saddr")) return heard ? sockaddr_ip_text(s->sender) : std::string();
    if (is("sport")) return heard ? std::to_string(sockaddr_port(s->sender)) : std::string();
    if (is("status")) return status_word(s->status);
    if (is("sent")) return count_text(s->bytes_sent);
    if (is("rcvd")) return count_text(s->bytes_read);
    if (is("sq")) return std::to_string(s->send_queue.size());
    if (is("rq")) return std::to_string(s->receive.size());
    // to, ls and lr are whole seconds since the socket was made, last sent and last received.
    if (is("to")) return std::to_string(static_cast<long long>(now() - s->created));
    if (is("ls")) return std::to_string(static_cast<long long>(now() - s->last_send));
    if (is("lr")) return std::to_string(static_cast<long long>(now() - s->last_receive));
    if (is("mark")) return s->has_mark ? s->mark : std::string();
    if (is("pause")) return ident_truth(s->paused);
    if (is("wserr")) return std::to_string(s->wserr);
    if (is("wsmsg")) return socket_error_text(s->wserr);
    if (is("ssl")) return ident_truth(s->ssl);
    return std::string();
}

// $sockname, $sockerr and $sockbr: the running socket event's socket.
int id_sock_event(IdentCall& call)
{
    // The value is cleared first, so outside a socket event all three give nothing. The variant
    // comes from registration: 0 gives the name, 1 the event kind, and 2 the bytes of the last
    // read.
    call.value->clear();
    ScriptSocket* s = sock_event_socket();
    if (!s)
        return 2;
    switch (call.variant) {
    case 0: *call.value = s->name; break;
    case 1: *call.value = std::to_string(s->event_kind); break;
    default: *call.value = std::to_string(s->last_read); break;
    }
    return 2;
}

}  // namespace

// ---- The list ----

const std::vector<ScriptSocket*>& sock_list() { return g_sockets; }

ScriptSocket* sock_find_by_name(const std::string& name)
{
    // The search is case-insensitive and walks the whole list. An empty name never matches, so
    // unnamed accepted sockets cannot be found by name.
    if (name.empty())
        return nullptr;
    for (ScriptSocket* s : g_sockets)
        if (text_equal_nocase(s->name, name))
            return s;
    return nullptr;
}

ScriptSocket* sock_find_by_handle(int handle)
{
    if (handle == INVALID_SOCKET)
        return nullptr;
    for (ScriptSocket* s : g_sockets)
        if (s->handle == handle)
            return s;
    return nullptr;
}

// The pointer must be in the list and its id must match; a freed record, or a new record at the
// same address with another id, gives 0.
int sock_is_live(const ScriptSocket* sock, int id)
{
    if (!sock)
        return 0;
    for (ScriptSocket* s : g_sockets)
        if (s == sock)
            return s->id == id ? 1 : 0;
    return 0;
}

// kind 0 takes only TCP sockets, 1 only UDP, and any other value both. Unnamed sockets are
// skipped. at receives the index found, so the caller can resume from at + 1.
ScriptSocket* sock_find_match(const std::string& mask, std::size_t start, int kind, std::size_t* at)
{
    for (std::size_t i = start; i < g_sockets.size(); ++i) {
        ScriptSocket* s = g_sockets[i];
        if (s->name.empty())
            continue;
        if ((kind == 0 && s->udp) || (kind == 1 && !s->udp))
            continue;
        if (wild_match(mask, s->name, 0, 1)) {
            if (at)
                *at = i;
            return s;
        }
    }
    return nullptr;
}

ScriptSocket* sock_new_record(Connection* conn)
{
    auto* s = new ScriptSocket;
    s->id = win_alloc_id();
    // All three times start at now, so to, ls and lr read 0 for a new socket. The caller fills in
    // the name, status and handle afterwards.
    s->created = s->last_send = s->last_receive = now();
    s->conn = conn;
    g_sockets.push_back(s);
    return s;
}

void sock_free(ScriptSocket* sock)
{
    if (!sock)
        return;
    // The record leaves the list before its handle is closed and it is deleted; anything still
    // holding the pointer can tell it is gone only through sock_is_live.
    unlink_record(sock);
    if (sock->handle != INVALID_SOCKET) {
        if (sock->ssl)
            ssl_close_for_socket(sock->handle);
        sock_shutdown(sock->handle, 1);
        sock_close(sock->handle);
    }
    delete sock;
}

void sock_free_all()
{
    // Each sock_free removes one entry, so the loop ends with the list empty.
    while (!g_sockets.empty())
        sock_free(g_sockets.back());
}

ScriptSocket* sock_event_socket()
{
    if (g_event_stack.empty())
        return nullptr;
    const EventSocket& e = g_event_stack.back();
    // The innermost event's socket only: if that socket was freed during its own event the result
    // is null, with no fallback to an outer event.
    return sock_is_live(e.sock, e.id) ? e.sock : nullptr;
}

void sock_fire_event(const char* word, ScriptSocket* sock, int event_id, int kind)
{
    // Set before the event, so $sockerr inside the handler reads this kind.
    sock->event_kind = kind;
    // A socket whose connection has gone raises its events under the current connection.
    Connection* conn = conn_is_live(sock->conn) ? sock->conn : conn_current();
    EventSource source;
    source.socket = sock;
    source.socket_value = sock->id;
    source.text1 = sock->name;
    // While the event runs, /sockread, /sockaccept and $sockname see this socket. The entry is
    // popped even if the handler freed the socket, and sock_is_live guards any use of it
    // meanwhile.
    g_event_stack.push_back({sock, sock->id});
    event_fire(conn, nullptr, nullptr, word, event_id, 0, nullptr, &source);
    g_event_stack.pop_back();
}

int sock_name_check(const std::string& word, const std::string& name)
{
    // The length is checked before the case-insensitive duplicate check. The result is 1 when the
    // name can be used; otherwise it is what named_error returns after reporting.
    if (name.size() >= kSockNameMax)
        return named_error(word, name, 5202);
    if (sock_find_by_name(name))
        return named_error(word, name, 5203);
    return 1;
}

void sock_read_back_bind(ScriptSocket* sock)
{
    SockAddr local;
    // The local end is read from the bound or connected handle; if it cannot be read, the earlier
    // bind values stay.
    if (sock->handle != INVALID_SOCKET && sock_local_address(sock->handle, local) == 0) {
        sock->bind_ip = sockaddr_ip_text(local);
        sock->bind_port = static_cast<uint16_t>(sockaddr_port(local));
    }
}

bool sock_is_number(const std::string& text)
{
    // An optional sign must be followed by at least one digit and nothing else: "", "-" and "+12a"
    // give false, while "-5" gives true.
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

bool sock_bind_local(int s, const std::string& bind_ip, int family, int port)
{
    SockAddr a;
    // A given bind address is the only one tried. Without one, the DCC bind address is tried when
    // it is enabled and of the same family, and last the family's any-address.
    if (!bind_ip.empty())
        return sockaddr_from_text(bind_ip, port, a) && sock_bind(s, a) == 0;
    if (dcc_ports.bind && !dcc_ports.address.empty() && sockaddr_from_text(dcc_ports.address, port, a) &&
        sockaddr_family(a) == family && sock_bind(s, a) == 0)
        return true;
    return sockaddr_from_text(family == AF_INET6 ? "::" : "0.0.0.0", port, a) && sock_bind(s, a) == 0;
}

int sock_make_local(int type, int family, const std::string& bind_ip, int mode, int* port)
{
    // mode 2 is outgoing, 1 also listens with kSockListenBacklog, and any other value only binds.
    const bool outgoing = mode == 2;
    auto make = [&](int at) {
        int s = sock_create(family, type);
        if (s == INVALID_SOCKET)
            return s;
        // Nothing asks for a local end of an outgoing link: the system
        // gives one when it connects.
        if (outgoing && at == 0 && bind_ip.empty() && !(dcc_ports.bind && !dcc_ports.address.empty()))
            return s;
        // A socket that fails to bind, or to listen in mode 1, is closed and INVALID_SOCKET is
        // returned.
        if (sock_bind_local(s, bind_ip, family, at) && (mode != 1 || sock_listen(s, kSockListenBacklog) == 0))
            return s;
        sock_close(s);
        return INVALID_SOCKET;
    };
    // A port counts as taken when an open script socket is bound to it or listens on it;
    // dcc_port_range_walk is given this test together with make.
    auto held = [](int at) {
        for (ScriptSocket* k : g_sockets)
            if (k->handle != INVALID_SOCKET && (k->bind_port == at || (k->status == kSockListening && k->port == at)))
                return true;
        return false;
    };
    int s = INVALID_SOCKET;
    // With dcc_ports.other set, the DCC port range is tried first. If it yields nothing, port 0
    // lets the system choose.
    if (dcc_ports.other)
        s = dcc_port_range_walk(held, make);
    if (s == INVALID_SOCKET)
        s = make(0);
    // The port actually bound is written when it is asked for, or 0 when the local address cannot
    // be read.
    if (s != INVALID_SOCKET && port) {
        SockAddr local;
        *port = sock_local_address(s, local) == 0 ? sockaddr_port(local) : 0;
    }
    return s;
}

int sock_take_data(const CommandCall& call, std::size_t from, bool plain_text, bool crlf, std::string& out)
{
    out.clear();
    const std::string& first = call.arg(from);
    // A leading & names a binary variable unless plain_text (-t) is set. A missing variable
    // returns 0, and a binary variable's bytes get no line end added.
    if (!plain_text && !first.empty() && first[0] == '&') {
        BinaryVariable* v = bvar_find(first);
        if (!v)
            return 0;
        out = v->bytes;
        return 1;
    }
    arg_join_from(from, out, call.tokens);
    // Without a trailing "\n", the text gets "\r\n": "hi" becomes "hi\r\n", "hi\n" stays as it is,
    // and empty text becomes "\r\n".
    if (crlf && (out.empty() || out.back() != '\n'))
        out += "\r\n";
    return 1;
}

void sock_post_send_failure(ScriptSocket* sock, int error)
{
    sock->wserr = error;
    const int id = sock->id;
    // Delivered to this record only, not by its handle: a socket made
    // meanwhile on the same handle number is not the one that failed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sock, id, error] {
            // A socket that is no longer active when the call runs gets nothing.
            if (sock_is_live(sock, id) && sock->status == kSockActive)
                on_write(sock, error);
        },
        Qt::QueuedConnection);
}

// ---- Frame messages ----

intptr_t sock_on_connect(uintptr_t handle, intptr_t lparam)
{
    // The handle comes from the message; listeners and UDP sockets are ignored here.
    ScriptSocket* sock = sock_find_by_handle(static_cast<int>(handle));
    if (!sock || sock->status == kSockListening || sock->udp)
        return 0;
    // A failed connect raises SOCKOPEN with kind 3 and frees the socket.
    const int error = WSAGETSELECTERROR(lparam);
    if (error) {
        connect_failed(sock, error);
        return 0;
    }
    sock->status = kSockActive;
    sock->last_send = sock->last_receive = now();
    // For SSL, state 0 starts the handshake and returns while it runs; a start that fails sets 3.
    // A message arriving in state 1 moves to 2 and goes on to SOCKOPEN. A message in any other
    // state sets 3. State 3 raises SOCKCLOSE with kind 5 and frees the socket.
    if (sock->ssl) {
        if (sock->ssl_state == 0) {
            sock->ssl_state = 1;
            // Running, or (-1) the socket went while the key's pass phrase
            // was asked: either way nothing more here.
            if (ssl_start(sock->handle, kSslOwnerScriptSocket, sock->address, sock->port))
                return 0;
            sock->ssl_state = 3;
        } else if (sock->ssl_state == 1) {
            sock->ssl_state = 2;
        } else {
            sock->ssl_state = 3;
        }
        if (sock->ssl_state == 3) {
            fire_and_free("SOCKCLOSE", sock, kEvSockClose, 5);
            return 0;
        }
    } else {
        // A plain TCP socket now has its read, write and close events sent to sock_on_socket; SSL
        // sockets are not selected again here.
        sock_async_select(sock->handle, WM_APP_SCRIPT_SOCK_EVENT, FD_READ | FD_WRITE | FD_CLOSE);
    }
    sock_read_back_bind(sock);
    if (events_on())
        sock_fire_event("SOCKOPEN", sock, kEvSockOpen, 0);
    return 0;
}

intptr_t sock_on_accept(uintptr_t handle, intptr_t lparam)
{
    ScriptSocket* listener = sock_find_by_handle(static_cast<int>(handle));
    if (!listener || listener->status != kSockListening)
        return 0;
    const int lid = listener->id;
    const int error = WSAGETSELECTERROR(lparam);
    // An accept error raises SOCKLISTEN with kind 1. The listener stays, and its wserr is set back
    // to 0 afterwards if it is still live.
    if (error) {
        listener->wserr = error;
        if (events_on())
            sock_fire_event("SOCKLISTEN", listener, kEvSockListen, 1);
        if (sock_is_live(listener, lid))
            listener->wserr = 0;
        return 0;
    }
    SockAddr peer;
    int s = sock_accept(listener->handle, &peer);
    if (s == INVALID_SOCKET) {
        const int e = sock_last_error();
        // Nobody waits any more (the client went): nothing to report.
        if (e == WSAEWOULDBLOCK)
            return 0;
        listener->wserr = e;
        // The client still waits, and would be announced again on every
        // turn of the loop while the failure lasts (no descriptor left):
        // the listener rests until the next second.
        listener->accept_resting = true;
        // Selecting nothing stops the listener's notifications; wake_listeners selects FD_ACCEPT
        // again on the next second's tick.
        sock_async_select(listener->handle, 0, 0);
        if (events_on())
            sock_fire_event("SOCKLISTEN", listener, kEvSockListen, 2);
        if (sock_is_live(listener, lid))
            listener->wserr = 0;
        return 0;
    }
    listener->last_receive = now();
    // The accepted connection gets an unnamed record under the listener's connection. It is kept
    // only if the SOCKLISTEN handler names it with /sockaccept, which names the first unnamed
    // socket in the list.
    ScriptSocket* conn_sock = sock_new_record(listener->conn);
    const int cid = conn_sock->id;
    conn_sock->status = kSockActive;
    conn_sock->handle = s;
    // Quiet until the script keeps it.
    sock_async_select(s, 0, 0);
    conn_sock->ip = sockaddr_ip_text(peer);
    conn_sock->port = static_cast<uint16_t>(sockaddr_port(peer));
    sock_read_back_bind(listener);
    if (events_on())
        sock_fire_event("SOCKLISTEN", listener, kEvSockListen, 0);
    // The handler may have freed the new socket; if it left it unnamed, it is freed now with no
    // event.
    if (!sock_is_live(conn_sock, cid))
        return 0;
    if (conn_sock->name.empty()) {
        sock_free(conn_sock);
        return 0;
    }
    // Keepalive and event selection are set only for a connection the script kept.
    sock_set_keepalive(s);
    sock_async_select(s, WM_APP_SCRIPT_SOCK_EVENT, FD_READ | FD_WRITE | FD_CLOSE);
    sock_read_back_bind(conn_sock);
    return 0;
}

intptr_t sock_on_socket(uintptr_t handle, intptr_t lparam)
{
    ScriptSocket* sock = sock_find_by_handle(static_cast<int>(handle));
    // Only active sockets are served; a late message for a freed socket, or for one still
    // connecting, is ignored.
    if (!sock || sock->status != kSockActive)
        return 0;
    const int event = WSAGETSELECTEVENT(lparam);
    const int error = WSAGETSELECTERROR(lparam);
    if (event == FD_WRITE)
        return on_write(sock, error);
    // FD_CLOSE also goes to on_read, which reads what is left until the read returns 0 and
    // SOCKCLOSE follows.
    if (event == FD_READ || event == FD_CLOSE)
        return on_read(sock, error);
    return 0;
}

intptr_t sock_on_write_drained(uintptr_t id, intptr_t record)
{
    // The record's pointer comes as the message's second value and is used only after sock_is_live
    // confirms it together with the id.
    auto* sock = reinterpret_cast<ScriptSocket*>(record);
    if (events_on() && sock_is_live(sock, static_cast<int>(id)))
        sock_fire_event("SOCKWRITE", sock, kEvSockWrite, 0);
    return 0;
}

// ---- Commands ----

// /sockopen [-de] [bindip] name host port
int cmd_sockopen(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::size_t i;
    const std::string sw = take_switches(call, i);
    std::string bind_ip;
    // -d takes the next token as the bind address: a missing address gives error 0, and one that
    // does not parse gives error 3.
    if (has_switch(sw, 'd')) {
        bind_ip = call.arg(i++);
        SockAddr probe;
        if (bind_ip.empty())
            return script_error(nullptr, word, "", 0);
        if (!sockaddr_from_text(bind_ip, 0, probe))
            return script_error(nullptr, word, "", 3);
    }
    const std::string& name = call.arg(i);
    const std::string& host = call.arg(i + 1);
    const std::string& port_text = call.arg(i + 2);
    if (name.empty() || host.empty() || port_text.empty())
        return script_error(nullptr, word, "", 0);
    if (!sock_name_check(word, name))
        return 0;
    // A port that comes to 0 after the modulo, such as "65536" or "abc", is refused.
    const long port = port_of(port_text);
    if (port == 0)
        return script_error(nullptr, word, "", 3);
    ScriptSocket* sock = sock_new_record(owner_of(call));
    sock->name = name;
    // The host is cut to kSockNameMax characters. ip starts as that text and becomes the numeric
    // address after a lookup.
    sock->address = host.substr(0, kSockNameMax);
    sock->ip = sock->address;
    sock->port = static_cast<uint16_t>(port);
    sock->status = kSockConnecting;
    sock->ssl = has_switch(sw, 'e');
    sock->bind_ip = bind_ip;
    SockAddr probe;
    // A host that is not numeric is looked up. The command still succeeds, and the outcome arrives
    // later as SOCKOPEN.
    if (!sockaddr_from_text(sock->ip, 0, probe)) {
        ask_lookup(sock);
        return 1;
    }
    // A start that fails with any code is reported later as WSAECONNREFUSED, through the same
    // SOCKOPEN event.
    if (connect_start(sock) != 0)
        defer_connect_failure(sock, WSAECONNREFUSED);
    return 1;
}

// /socklisten [-d] [bindip] name [port]
int cmd_socklisten(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::size_t i;
    const std::string sw = take_switches(call, i);
    std::string bind_ip;
    if (has_switch(sw, 'd')) {
        bind_ip = call.arg(i++);
        SockAddr probe;
        if (bind_ip.empty())
            return script_error(nullptr, word, "", 0);
        if (!sockaddr_from_text(bind_ip, 0, probe))
            return script_error(nullptr, word, "", 3);
    }
    const std::string& name = call.arg(i);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    if (!sock_name_check(word, name))
        return 0;
    long port = 0;
    const bool has_port = !call.arg(i + 1).empty();
    if (has_port) {
        port = port_of(call.arg(i + 1));
        if (port == 0)
            return script_error(nullptr, word, "", 3);
    }
    Connection* conn = owner_of(call);
    SockAddr probe;
    // The family follows the bind address, and is IPv4 without one.
    const int family = !bind_ip.empty() && sockaddr_from_text(bind_ip, 0, probe) ? sockaddr_family(probe) : AF_INET;
    int s;
    // Without a port, sock_make_local picks one, from the DCC range or from the system. With a
    // port, SO_REUSEADDR is set, and bind and listen follow, each with its own message (5205,
    // 5206, 5210).
    if (!has_port) {
        s = sock_make_local(SOCK_STREAM, family, bind_ip, 1, nullptr);
        if (s == INVALID_SOCKET)
            return plain_error(word, 5204);
    } else {
        s = sock_create(family, SOCK_STREAM);
        if (s == INVALID_SOCKET)
            return plain_error(word, 5205);
        sock_set_option(s, SOL_SOCKET, SO_REUSEADDR, 1);
        if (!sock_bind_local(s, bind_ip, family, static_cast<int>(port))) {
            sock_close(s);
            return plain_error(word, 5206);
        }
        if (sock_listen(s, kSockListenBacklog) == SOCKET_ERROR) {
            sock_close(s);
            return plain_error(word, 5210);
        }
    }
    ScriptSocket* sock = sock_new_record(conn);
    sock->name = name;
    sock->status = kSockListening;
    sock->handle = s;
    // The address shown is the bind address, or else the live connection's local address.
    if (!bind_ip.empty()) {
        sock->ip = bind_ip;
        sock->bind_ip = bind_ip;
    } else if (conn_is_live(conn)) {
        sock->address = conn->local_ip_text;
        sock->ip = conn->local_ip_text;
    }
    sock_async_select(s, WM_APP_SCRIPT_SOCK_ACCEPT, FD_ACCEPT);
    sock_read_back_bind(sock);
    // port is the port actually bound, read back, so an omitted port shows what was chosen.
    sock->port = sock->bind_port;
    return 1;
}

// /sockaccept name
int cmd_sockaccept(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string& name = call.arg(1);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    ScriptSocket* unnamed = nullptr;
    // Works only inside a socket event, and names the first unnamed record in list order.
    if (sock_event_socket())
        for (ScriptSocket* s : g_sockets)
            if (s->name.empty()) {
                unnamed = s;
                break;
            }
    if (!unnamed)
        return plain_error(word, 5211);
    // The "no socket" error is checked before the name, so it comes first.
    if (!sock_name_check(word, name))
        return 0;
    unnamed->name = name;
    return 1;
}

// /sockread [-fn] [count] %var|&binvar
int cmd_sockread(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    ScriptSocket* sock = sock_event_socket();
    // Only inside a socket event on an active socket; otherwise error 5211.
    if (!sock || sock->status != kSockActive)
        return plain_error(word, 5211);
    // last_read is reset, so $sockbr reads 0 when nothing is taken.
    sock->last_read = 0;
    std::size_t i;
    const std::string sw = take_switches(call, i);
    const bool force = has_switch(sw, 'f');
    std::size_t count = kSockReceiveMax;
    // A count is read only from a token that starts with a digit; values outside 1 to
    // kSockReceiveMax become kSockReceiveMax. It is then capped at what is buffered: a count of
    // 100 with 40 bytes buffered takes 40.
    if (!call.arg(i).empty() && call.arg(i)[0] >= '0' && call.arg(i)[0] <= '9') {
        long long n = std::strtoll(call.arg(i).c_str(), nullptr, 10);
        count = n < 1 || n > static_cast<long long>(kSockReceiveMax) ? kSockReceiveMax : static_cast<std::size_t>(n);
        ++i;
    }
    count = std::min(count, sock->receive.size());
    const std::string& target = call.arg(i);
    // With no target, the buffer is discarded and nothing is stored.
    if (target.empty()) {
        sock->receive.clear();
        return 1;
    }
    std::string& buf = sock->receive;
    if (target[0] == '&') {
        // With -n, a binary read takes up to and including the first line feed, whatever count was
        // given. The line feed, and a carriage return before it, are first overwritten with zero
        // bytes: "ab\r\ncd" stores the four bytes "ab", 0, 0 and leaves "cd".
        if (has_switch(sw, 'n')) {
            std::size_t lf = buf.find('\n');
            if (lf != std::string::npos) {
                count = lf + 1;
                buf[lf] = '\0';
                if (lf > 0 && buf[lf - 1] == '\r')
                    buf[lf - 1] = '\0';
            } else if (!force && buf.size() < kSockReceiveMax) {
                // No line yet: wait for more. A full buffer without a line
                // feed is taken whole, as a text read takes it, so that the
                // socket cannot spin on a buffer nothing ever empties.
                sock->read_state = kReadDone;
                return 1;
            }
        }
        // A binary variable that cannot be created gives error 2.
        BinaryVariable* v = bvar_create(target, count, call.scope);
        if (!v)
            return script_error(nullptr, word, "", 2);
        v->bytes.assign(buf, 0, count);
        sock->last_read = static_cast<long>(count);
        sock->bytes_read += static_cast<double>(count);
        buf.erase(0, count);
        // Bytes left over set kReadMore, so on_read raises the event again before it reads the
        // socket.
        sock->read_state = buf.empty() ? kReadDone : kReadMore;
        return 1;
    }
    if (target[0] != '%')
        return script_error(nullptr, word, "", 3);
    // kReadDone is the default for a text read; each branch below sets taken (the bytes removed)
    // and line (the text stored).
    sock->read_state = kReadDone;
    std::size_t lf = buf.find('\n');
    std::string line;
    std::size_t taken;
    // For example, "hello\r\nrest" stores "hello" and removes 7 bytes.
    if (lf != std::string::npos) {
        taken = lf + 1;
        std::size_t end = lf;
        if (end > 0 && buf[end - 1] == '\r')
            --end;
        line.assign(buf, 0, end);
    } else if (buf.size() >= kSockReceiveMax) {
        // A line longer than the buffer comes in pieces cut between letters:
        // the letter the buffer's end falls in begins the next piece whole.
        taken = utf8_whole_length(buf);
        // If utf8_whole_length gives 0, the whole buffer is taken.
        if (taken == 0)
            taken = buf.size();
        line.assign(buf, 0, taken);
    } else if (force && !buf.empty()) {
        // With -f and no line feed, the read goes up to the first zero byte, which is removed too,
        // or takes everything.
        std::size_t zero = buf.find('\0');
        taken = zero == std::string::npos ? buf.size() : zero + 1;
        line.assign(buf, 0, zero == std::string::npos ? buf.size() : zero);
    } else {
        // Nothing complete yet: var_set is called with a null value and the buffer stays, kept by
        // kReadDone for the next read.
        var_set(call.window, target, nullptr, call.work_buf, 0, kVarFlagSet, 0, 0,
                call.locals ? *call.locals : nullptr, 0);
        return 1;
    }
    // A long line is removed only up to kSockReadVarMax bytes, and the rest stays for the next
    // read.
    taken = std::min(taken, kSockReadVarMax);
    if (line.size() > kSockReadVarMax)
        line.resize(kSockReadVarMax);
    // A variable holds text: a zero byte ends it.
    std::size_t zero = line.find('\0');
    if (zero != std::string::npos)
        line.resize(zero);
    var_set(call.window, target, &line, call.work_buf, 0, kVarFlagSet, 0, 0,
            call.locals ? *call.locals : nullptr, 0);
    sock->last_read = static_cast<long>(taken);
    sock->bytes_read += static_cast<double>(taken);
    buf.erase(0, taken);
    // Another complete line waiting sets kReadMore, so SOCKREAD is raised again before the socket
    // is read.
    if (buf.find('\n') != std::string::npos)
        sock->read_state = kReadMore;
    return 1;
}

// /sockwrite [-tnb] [count] name text|&binvar
int cmd_sockwrite(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::size_t i;
    const std::string sw = take_switches(call, i);
    const bool crlf = has_switch(sw, 'n');
    long count = 0;
    const std::string& name = call.arg(i);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    std::size_t data_at = i + 1;
    // -b needs a signed integer next; a count of 0 or less sends all the data.
    if (has_switch(sw, 'b')) {
        if (!sock_is_number(call.arg(data_at)))
            return script_error(nullptr, word, "", 0);
        count = std::strtol(call.arg(data_at).c_str(), nullptr, 10);
        ++data_at;
    }
    std::vector<ScriptSocket*> targets;
    // Targets are resolved before the data is looked at; resolve_targets has already reported any
    // error.
    if (!resolve_targets(word, name, false, targets))
        return 0;
    // The data may be empty only with -n, which makes it "\r\n".
    if (call.arg(data_at).empty() && !crlf)
        return script_error(nullptr, word, "", 0);
    std::string data;
    if (!sock_take_data(call, data_at, has_switch(sw, 't'), crlf, data))
        return named_error(word, call.arg(data_at), 5207);
    // For example, -b 5 with "hello world" sends "hello".
    if (count > 0 && static_cast<std::size_t>(count) < data.size())
        data.resize(static_cast<std::size_t>(count));
    bool failed = false;
    for (ScriptSocket* s : targets) {
        if (!sock_is_live(s, s->id) || s->status != kSockActive)
            continue;
        // The limit applies only to a queue that already holds data, so a single write larger than
        // kSockQueueMax into an empty queue is taken. The error stops the loop, and earlier
        // targets keep what they were given.
        if (!s->send_queue.empty() && s->send_queue.size() + data.size() > kSockQueueMax)
            return named_error(word, s->name, 5208);
        s->send_queue += data;
        // After one target's send failed, the remaining targets only queue their data and poll for
        // writes.
        if (failed) {
            sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, s->handle, FD_WRITE, 0);
            continue;
        }
        int error = 0;
        long r = send_front(s, &error);
        if (r == SOCKET_ERROR) {
            if (error != WSAEWOULDBLOCK) {
                // The failure is posted, so SOCKWRITE with kind 3 comes after the command has
                // returned.
                sock_post_send_failure(s, error);
                failed = true;
            }
            continue;
        }
        account_sent(s, r);
        if (!s->send_queue.empty()) {
            sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, s->handle, FD_WRITE, 0);
        } else {
            s->send_queue.shrink_to_fit();
            // A queue emptied at once gets SOCKWRITE through a posted message, not from inside the
            // command.
            if (events_on())
                post_drained(s);
        }
    }
    return 1;
}

// /sockclose name|mask
int cmd_sockclose(CommandCall& call)
{
    const std::string& name = call.arg(1);
    if (name.empty())
        return script_error(nullptr, call.tokens[0], "", 0);
    // Without a mask, one exact name is closed; a name that is too long or not found does nothing
    // and gives no error.
    if (!has_wild(name)) {
        if (name.size() < kSockNameMax)
            sock_free(sock_find_by_name(name));
        return 1;
    }
    std::size_t at = 0;
    // Each search starts again from index 0, because sock_free removes the match; kind 2 covers
    // both TCP and UDP.
    while (ScriptSocket* s = sock_find_match(name, 0, 2, &at))
        sock_free(s);
    return 1;
}

// /sockrename name newname
int cmd_sockrename(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string& name = call.arg(1);
    const std::string& new_name = call.arg(2);
    if (name.empty() || new_name.empty())
        return script_error(nullptr, word, "", 0);
    ScriptSocket* s = name.size() < kSockNameMax ? sock_find_by_name(name) : nullptr;
    if (!s)
        return named_error(word, name, 5211);
    if (new_name.size() >= kSockNameMax)
        return named_error(word, new_name, 5202);
    ScriptSocket* other = sock_find_by_name(new_name);
    // A socket may be renamed to its own name in another case.
    if (other && other != s)
        return named_error(word, new_name, 5203);
    s->name = new_name;
    return 1;
}

// /sockmark name [text]
int cmd_sockmark(CommandCall& call)
{
    const std::string& name = call.arg(1);
    if (name.empty())
        return script_error(nullptr, call.tokens[0], "", 0);
    std::string text;
    // The text is tokens 2 onward; empty text also clears has_mark.
    arg_join_from(2, text, call.tokens);
    auto set = [&](ScriptSocket* s) {
        s->has_mark = !text.empty();
        s->mark = text;
    };
    if (!has_wild(name)) {
        if (ScriptSocket* s = name.size() < kSockNameMax ? sock_find_by_name(name) : nullptr)
            set(s);
        return 1;
    }
    std::size_t at = 0;
    for (ScriptSocket* s = sock_find_match(name, 0, 2, &at); s; s = sock_find_match(name, at + 1, 2, &at))
        set(s);
    return 1;
}

// /sockpause [-r] name
int cmd_sockpause(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::size_t i;
    const std::string sw = take_switches(call, i);
    const std::string& name = call.arg(i);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    std::vector<ScriptSocket*> targets;
    if (!resolve_targets(word, name, true, targets))
        return 0;
    const bool resume = has_switch(sw, 'r');
    for (ScriptSocket* s : targets) {
        // Pausing or resuming updates last_send, and a read poll is scheduled for each socket, so
        // on resume on_read runs and takes up what waited.
        s->last_send = now();
        s->paused = !resume;
        if (s->handle != INVALID_SOCKET)
            sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, s->handle, FD_READ, 0);
    }
    return 1;
}

// /socklist [-tul] [mask]
int cmd_socklist(CommandCall& call)
{
    std::size_t i;
    const std::string sw = take_switches(call, i);
    bool tcp = has_switch(sw, 't'), udp = has_switch(sw, 'u');
    // Neither -t nor -u lists both kinds.
    if (!tcp && !udp)
        tcp = udp = true;
    const bool listening_only = has_switch(sw, 'l');
    const std::string& mask = call.arg(i);
    std::vector<std::string> lines;
    for (ScriptSocket* s : g_sockets) {
        if ((s->udp && !udp) || (!s->udp && !tcp))
            continue;
        if (listening_only && s->status != kSockListening)
            continue;
        if (!mask.empty() && !wild_match(mask, s->name, 0, 1))
            continue;
        std::string line = s->name;
        // The address is shown with the port, and the numeric ip follows in parentheses when it
        // differs. Without an address the ip is shown, and without either only the port.
        if (!s->address.empty()) {
            line += " " + s->address + ":" + std::to_string(s->port);
            if (!s->ip.empty() && !text_equal_nocase(s->ip, s->address))
                line += " (" + s->ip + ")";
        } else if (!s->ip.empty()) {
            line += " " + s->ip + ":" + std::to_string(s->port);
        } else {
            line += " " + std::to_string(s->port);
        }
        line += s->udp ? " udp" : " tcp";
        line += " " + status_word(s->status);
        // The bind address is shown only for sockets that are not listening.
        if (!s->bind_ip.empty() && s->status != kSockListening)
            line += " (on: " + s->bind_ip + " " + std::to_string(s->bind_port) + ")";
        lines.push_back(line);
    }
    // With no echo hook, nothing is printed at all.
    if (!script_echo_line)
        return 1;
    if (lines.empty()) {
        script_echo_line(call.window, text_load_string(5217), kColourInfo);
        return 1;
    }
    // The header is framed like any confirmation; the entries follow one
    // under the other, and one separator line ends the list.
    script_echo_line(call.window, text_load_string(5216), kColourInfo);
    for (const std::string& l : lines)
        print_line(call.window, l, kColorInfo2Text);
    print_separator(call.window, kColorInfoText);
    return 1;
}

// $sock(name [, N]) [.property]
int id_sock(IdentCall& call)
{
    // A result of 0 or more from ident_args_step is returned as it stands, before any socket is
    // looked at.
    int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    const int argc = ident_arg_count(call);
    // One or two arguments, else error 6.
    if (argc < 1 || argc > 2)
        return ident_error(call.token, call.work, 6);
    call.value->clear();
    const std::string name = ident_arg(call, 0);
    const std::string_view prop = ident_property(call);
    const bool mask = has_wild(name);
    // N defaults to 1. -1 gives the running event's socket and ignores the name; 0 or less gives
    // the count; a positive N gives the N-th match in list order. For example, with sockets a1, b
    // and a2, $sock(a*,0) gives 2 and $sock(a*,2) gives a2.
    long n = 1;
    if (argc == 2)
        n = std::strtol(ident_arg(call, 1).c_str(), nullptr, 10);
    ScriptSocket* found = nullptr;
    if (n == -1) {
        found = sock_event_socket();
    } else if (n <= 0) {
        long count = 0;
        for (ScriptSocket* s : g_sockets)
            if (!s->name.empty() && (mask ? wild_match(name, s->name, 0, 1) != 0 : text_equal_nocase(name, s->name)))
                ++count;
        *call.value = std::to_string(count);
        return ident_finish(call);
    } else {
        long k = 0;
        for (ScriptSocket* s : g_sockets) {
            if (s->name.empty())
                continue;
            if (mask ? wild_match(name, s->name, 0, 1) != 0 : text_equal_nocase(name, s->name)) {
                if (++k == n) {
                    found = s;
                    break;
                }
            }
        }
    }
    // When no socket is found, the value stays empty.
    if (found)
        *call.value = property(found, prop);
    return ident_finish(call);
}

// ---- Install ----

void sockets_install()
{
    frame_set_handler(WM_APP_SCRIPT_SOCK_ACCEPT, sock_on_accept);
    frame_set_handler(WM_APP_SCRIPT_SOCK_EVENT, sock_on_socket);
    // Connect completions come on WM_APP_SCRIPT_UDP, the message connect_start selects for
    // FD_CONNECT.
    frame_set_handler(WM_APP_SCRIPT_UDP, sock_on_connect);
    frame_set_handler(WM_APP_SCRIPT_SOCKWRITE, sock_on_write_drained);
    dns_kind_resolved.add_once(g_lookup_listener, kDnsResolvedSockets, on_lookup);
    tick_second.add_once(g_tick_listener, kTickSockListeners, wake_listeners);
    conn_repoint.add_once(g_repoint_listener, kRepointSockets,
                          [](Connection* freed, Connection* replacement, bool) { repoint(freed, replacement); });
    script_register_command_family("cmd_sockopen", cmd_sockopen);
    script_register_command_family("cmd_socklisten", cmd_socklisten);
    script_register_command_family("cmd_sockaccept", cmd_sockaccept);
    script_register_command_family("cmd_sockread", cmd_sockread);
    script_register_command_family("cmd_sockwrite", cmd_sockwrite);
    script_register_command_family("cmd_sockclose", cmd_sockclose);
    script_register_command_family("cmd_sockrename", cmd_sockrename);
    script_register_command_family("cmd_sockmark", cmd_sockmark);
    script_register_command_family("cmd_sockpause", cmd_sockpause);
    script_register_command_family("cmd_socklist", cmd_socklist);
    script_register_command_family("cmd_sockudp", cmd_sockudp);
    ident_register_family("ident_sock", id_sock);
    // The variants 0, 1 and 2 pick the name, the event kind and the last read's bytes in
    // id_sock_event.
    ident_register("sockname", id_sock_event, 0);
    ident_register("sockerr", id_sock_event, 1);
    ident_register("sockbr", id_sock_event, 2);
}

void sockets_uninstall()
{
    // Every socket is freed without events before the listeners and message handlers are removed.
    sock_free_all();
    dns_kind_resolved.drop(g_lookup_listener);
    conn_repoint.drop(g_repoint_listener);
    tick_second.drop(g_tick_listener);
    frame_set_handler(WM_APP_SCRIPT_SOCK_ACCEPT, nullptr);
    frame_set_handler(WM_APP_SCRIPT_SOCK_EVENT, nullptr);
    frame_set_handler(WM_APP_SCRIPT_UDP, nullptr);
    frame_set_handler(WM_APP_SCRIPT_SOCKWRITE, nullptr);
}
