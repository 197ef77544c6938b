// Script UDP sockets: /sockudp makes (or reuses) a named datagram socket,
// sends to a target and, with -k, stays open to receive. Reading, writing
// later, listing and closing are the TCP sockets' own (sockets.cpp).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "extensions/sockets.h"
#include "irc/link/receive.h"
#include "model/connection.h"
#include "platform/app_messages.h"
#include "script/events/event_fire.h"
#include "script/exec/script_types.h"

namespace {

// Quotes the name before the text kept under id; plain_error gives the same level-6 error without
// a name.
int named_error(const std::string& word, const std::string& name, int id)
{
    // A name longer than any socket's is shown cut.
    const std::string shown = name.size() >= kSockNameMax ? name.substr(0, kSockNameMax) + "..." : name;
    return script_error(nullptr, "* /" + word + ": '" + shown + "' " + text_load_string(id), "", 6);
}

int plain_error(const std::string& word, int id)
{
    return script_error(nullptr, "* /" + word + ": " + text_load_string(id), "", 6);
}

// Wraps any whole number into 0..65535: "65537" gives 1, "-1" gives (-1 + 65536) % 65536 = 65535,
// and unreadable text gives 0, which callers refuse.
long port_of(const std::string& text)
{
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<long>(((v % 65536) + 65536) % 65536);
}

// A token that stands where the target address may: it begins like a
// numeric address (a digit, ":" or "[") and is not a plain number.
bool looks_like_address(const std::string& t)
{
    // A plain number here is left for the count or the data.
    if (t.empty() || sock_is_number(t))
        return false;
    const char c = t[0];
    return (c >= '0' && c <= '9') || c == ':' || c == '[';
}

Connection* owner_of(const CommandCall& call)
{
    // Prefers the call's connection while it is live, then the window's connection, then the
    // current one.
    if (conn_is_live(call.conn))
        return call.conn;
    Connection* c = call.window ? conn_of_window(call.window) : nullptr;
    return c ? c : conn_current();
}

// Frees a socket after an error unless it is kept open; returns 0.
int drop_unless_kept(ScriptSocket* sock, int result)
{
    if (!sock->keep_open)
        sock_free(sock);
    return result;
}

}  // namespace

// /sockudp [-tnbkdz] [bindip] name [localport] [ip port] [count] [data]
int cmd_sockudp(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::size_t i = 1;
    std::string sw;
    // Switches come only from a first argument starting with '-', which shifts every later
    // argument by one.
    if (!call.arg(1).empty() && call.arg(1)[0] == '-') {
        sw = call.arg(1).substr(1);
        i = 2;
    }
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    std::string bind_ip;
    // The -d address is checked by parsing it with port 0: error 0 when it is missing, 3 when it
    // cannot be read.
    if (has('d')) {
        bind_ip = call.arg(i++);
        SockAddr probe;
        if (bind_ip.empty())
            return script_error(nullptr, word, "", 0);
        if (!sockaddr_from_text(bind_ip, 0, probe))
            return script_error(nullptr, word, "", 3);
    }
    const std::string name = call.arg(i++);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    if (name.size() >= kSockNameMax)
        return named_error(word, name, 5202);
    long local_port = 0;
    bool has_local = false;
    // A number right after the name is the local port; a port that is 0 after wrapping, as from
    // "65536", is refused.
    if (sock_is_number(call.arg(i))) {
        local_port = port_of(call.arg(i++));
        if (local_port == 0)
            return script_error(nullptr, word, "", 3);
        has_local = true;
    }
    SockAddr target;
    bool has_target = false;
    // A target takes two tokens, and its port must be a number that is not 0 after wrapping.
    if (looks_like_address(call.arg(i))) {
        const std::string& ip = call.arg(i);
        const std::string& port_text = call.arg(i + 1);
        if (port_text.empty())
            return script_error(nullptr, word, "", 0);
        const long port = sock_is_number(port_text) ? port_of(port_text) : 0;
        if (port == 0 || !sockaddr_from_text(ip, static_cast<int>(port), target))
            return script_error(nullptr, word, "", 3);
        has_target = true;
        i += 2;
    }
    long count = 0;
    if (has('b')) {
        if (!sock_is_number(call.arg(i)))
            return script_error(nullptr, word, "", 0);
        count = std::strtol(call.arg(i++).c_str(), nullptr, 10);
    }

    // A same-named socket is reused only if it is UDP and, when a local port was given, only if it
    // is bound to that port.
    ScriptSocket* sock = sock_find_by_name(name);
    if (sock && !sock->udp)
        return named_error(word, name, 5203);
    if (sock && has_local && local_port != sock->port)
        return script_error(nullptr, text_fill_id(5201, {name, std::to_string(sock->port)}), "", 6);
    if (!sock) {
        Connection* conn = owner_of(call);
        SockAddr probe;
        // The family follows the bind address, else the target, else IPv4.
        const int family = !bind_ip.empty() && sockaddr_from_text(bind_ip, 0, probe) ? sockaddr_family(probe)
                           : has_target                                              ? sockaddr_family(target)
                                                                                     : AF_INET;
        int s;
        if (!has_local) {
            s = sock_make_local(SOCK_DGRAM, family, bind_ip, 0, nullptr);
            if (s == INVALID_SOCKET)
                return plain_error(word, 5204);
        } else {
            s = sock_create(family, SOCK_DGRAM);
            if (s == INVALID_SOCKET)
                return plain_error(word, 5205);
            // A failed bind closes the handle, so no socket is left open without a record.
            if (!sock_bind_local(s, bind_ip, family, static_cast<int>(local_port))) {
                sock_close(s);
                return plain_error(word, 5206);
            }
        }
        sock = sock_new_record(conn);
        sock->name = name;
        sock->udp = true;
        sock->keep_open = has('k');
        sock->status = kSockActive;
        sock->handle = s;
        sock->bind_ip = bind_ip;
        if (conn_is_live(conn)) {
            sock->address = conn->local_ip_text;
            sock->ip = conn->local_ip_text;
        }
        if (has_target)
            sock->udp_target = target;
        // The bound address is read back so that port holds the real local port, including one the
        // system chose for port 0.
        sock_async_select(s, WM_APP_SCRIPT_SOCK_EVENT, FD_READ | FD_WRITE | FD_CLOSE);
        sock_read_back_bind(sock);
        sock->port = sock->bind_port;
    }
    // The target is stored only when the socket is made, so a target given to a reused socket
    // serves this send alone.
    if (!has_target)
        target = sock->udp_target;

    std::string data;
    // Without data, -n sends a bare CRLF and -z goes on with empty data. Otherwise the socket is
    // freed unless -k keeps it, so -k with no data just opens the socket.
    if (call.arg(i).empty()) {
        if (has('n'))
            data = "\r\n";
        else if (!has('z'))
            return drop_unless_kept(sock, 1);
    } else if (!sock_take_data(call, i, has('t'), has('n'), data)) {
        named_error(word, call.arg(i), 5207);
        return drop_unless_kept(sock, 0);
    }
    // -b 3 with "hello" sends "hel"; a count of 0, or one not below the length, leaves the data
    // whole.
    if (count > 0 && static_cast<std::size_t>(count) < data.size())
        data.resize(static_cast<std::size_t>(count));
    // The cap is checked only while bytes are already queued, so a first payload of any size is
    // taken.
    if (!sock->send_queue.empty() && sock->send_queue.size() + data.size() > kSockQueueMax) {
        named_error(word, name, 5208);
        return drop_unless_kept(sock, 0);
    }
    sock->send_queue += data;
    // At most kSockSendChunk bytes leave per sendto.
    const std::size_t n = std::min(sock->send_queue.size(), kSockSendChunk);
    const long r = sock_sendto(sock->handle, sock->send_queue.data(), n, target);
    // On failure the queue keeps everything, and a would-block is not reported.
    if (r == SOCKET_ERROR) {
        const int error = sock_last_error();
        if (error != WSAEWOULDBLOCK)
            sock_post_send_failure(sock, error);
        return 1;
    }
    sock->last_send = time_clock();
    sock->bytes_sent += static_cast<double>(r);
    sock->send_queue.erase(0, static_cast<std::size_t>(r));
    // Bytes left over ask for a later write notice, and the socket stays open even without -k.
    if (!sock->send_queue.empty()) {
        sock_defer_poll(WM_APP_SCRIPT_SOCK_EVENT, sock->handle, FD_WRITE, 0);
        return 1;
    }
    sock->send_queue.shrink_to_fit();
    if (!sock->keep_open) {
        sock_free(sock);
        return 1;
    }
    if (event_switch_events)
        post_app_message(WM_APP_SCRIPT_SOCKWRITE, static_cast<uintptr_t>(sock->id),
                         reinterpret_cast<intptr_t>(sock));
    return 1;
}
