// The socket life that sends and gets share (see dcc_transfer_link.h).
#include "dcc/dcc_transfer_link.h"

#include <algorithm>

#include "core/numbered_texts.h"
#include "core/time_date.h"
#include "dcc/dcc_engine.h"
#include "display/second_tick.h"
#include "irc/link/proxy.h"
#include "model/window_record.h"
#include "platform/sockets.h"
#include "script/exec/script_text.h"

void DccTransferLink::tick(int timeout) const
{
    const DccLinkSide& side = side_;
    dcc_each_transfer([&](DccTransfer* t) {
        // Transfers of the other kind, or outside first_live..last_live, are left untouched by the
        // tick.
        if (t->kind != side.kind || t->state < side.first_live || t->state > side.last_live)
            return;
        // The speed limit's byte count starts afresh every second.
        t->second_bytes = 0;
        ++t->idle;
        // The time-out is checked before the second is counted. With a timeout of 120, the
        // transfer ends on the tick that brings idle to 120, and that tick takes no speed sample.
        if (timeout > 0 && t->idle >= timeout) {
            t->state = kDccTimedOut;
            finish(t, text_load_string(side.timed_out_text));
            return;
        }
        ++t->seconds;
        // The oldest of the five samples drops off the front and the newest goes at the back, so
        // the history holds the latest ticks in order. Samples zeroed by dcc_link_begin are
        // skipped by dccwin_speed_of.
        std::rotate(t->speed.begin(), t->speed.begin() + 1, t->speed.end());
        t->speed.back() = {dcc_transfer_moved(t), dcc_tick_ms()};
        dcc_transfer_progress.fire(t);
    });
}

void dcc_link_progress(DccTransfer* t)
{
    if (t->size > 0) {
        double pc = static_cast<double>(t->position) * 100.0 / static_cast<double>(t->size);
        // Truncated to a whole percent: size 1000 and position 996 give 99.6, kept as 99.
        pc = pc < 0 ? 0 : static_cast<double>(static_cast<long long>(pc));
        // Double rounding can reach 100 for a very large file a few bytes short, so 100 is held
        // back until the last byte is in.
        if (pc > 99 && t->position < t->size)
            pc = 99;
        t->percent = pc;
        if (t->kind == kDccSend)
            t->acked_percent = static_cast<double>(t->acked) * 100.0 / static_cast<double>(t->size);
    }
    dcc_transfer_progress.fire(t);
}

void dcc_link_proxy(DccTransfer* t, const std::string& address, int port, int mode)
{
    // A fresh id keys this transfer's link through the proxy and is kept in proxy_key. The proxy
    // works for the owning connection.
    t->proxy_key = win_alloc_id();
    proxy_connect(address, port, mode, kProxyOwnerDcc, t->proxy_key, t->conn);
}

void DccTransferLink::connect(DccTransfer* t, const SockAddr& peer) const
{
    const DccLinkSide& side = side_;
    int s = dcc_listen_socket(2, nullptr);
    if (s < 0) {
        finish(t, text_load_string(side.no_socket_text));
        return;
    }
    t->socket = s;
    sock_async_select(s, side.connect_message, FD_CONNECT);
    // For a non-blocking connect, WSAEWOULDBLOCK means pending, and the outcome arrives later as
    // connect_message, handled by connected(). Any other error ends the transfer at once.
    if (sock_connect(s, peer) != 0 && sock_last_error() != WSAEWOULDBLOCK)
        finish(t, text_load_string(side.connect_failed_text));
}

void DccTransferLink::connected(int s, std::intptr_t word) const
{
    const DccLinkSide& side = side_;
    DccTransfer* t = dcc_transfer_by_socket(s);
    if (!t || t->kind != side.kind || t->state != side.connecting)
        return;
    // Past the request the socket carries the DCC server's answer.
    if (t->server_phase > side.request_phase) {
        server_reply(t);
        return;
    }
    // Reached only at or before the request phase, so the error word here belongs to the connect
    // event itself.
    if (WSAGETSELECTERROR(word)) {
        finish(t, text_load_string(side.connect_error_text));
        return;
    }
    // At the request phase the link reaches a DCC server, which must be asked before any data
    // moves.
    if (t->server_phase == side.request_phase) {
        server_request(t);
        return;
    }
    start(t);
}

void DccTransferLink::accept(int s) const
{
    const DccLinkSide& side = side_;
    DccTransfer* t = dcc_transfer_by_socket(s);
    // The event must come from the transfer's own listening socket. After the accept that socket
    // is -1, so a late event is ignored.
    if (!t || t->kind != side.kind || t->listen_socket != s)
        return;
    SockAddr peer;
    int c = sock_accept(t->listen_socket, &peer);
    if (c < 0) {
        // A would-block accept is a spurious event, and the offer keeps listening.
        if (sock_last_error() != WSAEWOULDBLOCK)
            finish(t, text_load_string(side.accept_failed_text));
        return;
    }
    // Only one peer is taken: the listening socket closes and no second connection can arrive.
    sock_close(t->listen_socket);
    t->listen_socket = -1;
    t->socket = c;
    t->address = sockaddr_ip_text(peer);
    start(t);
}

void dcc_link_begin(DccTransfer* t, int state)
{
    t->state = state;
    t->idle = 0;
    t->start_time = tick_clock();
    t->start_tick = dcc_tick_ms();
    // The wait for the peer is not part of the transfer's time or speed.
    t->seconds = 0;
    t->second_bytes = 0;
    t->speed = {};
}

void dcc_link_end(DccTransfer* t, bool done)
{
    t->ended = true;
    // At least one second past the start, so the average never divides by zero. A start of 100
    // ending at 100 records 101.
    t->last_time = std::max<std::int64_t>(tick_clock(), t->start_time + 1);
    if (done) {
        t->state = kDccDone;
        t->done = true;
        t->percent = 100;
        t->acked_percent = 100;  // the peer has it all: the window's bar shows no unacknowledged part
    } else {
        t->failed = true;
    }
    // The bytes of this run over its seconds: 6000 moved in 4 seconds give 1500.
    t->average_speed = dcc_transfer_moved(t) / std::max<std::int64_t>(1, t->last_time - t->start_time);
    dcc_transfer_close(t);
    // A done transfer keeps kDccDone and a timed-out one kDccTimedOut; any other end becomes
    // kDccClosed after the file and sockets are closed.
    if (!t->done && t->state != kDccTimedOut)
        t->state = kDccClosed;
}

std::string dcc_link_time_speed(const DccTransfer* t)
{
    std::string speed;
    num_format_bytes(static_cast<double>(t->average_speed), speed, 1, 0, 0, 0, 0);
    return " (" + time_duration_short("", static_cast<double>(t->last_time - t->start_time), 0) + " " + speed +
           "/Sec)";
}

void dcc_link_report(DccTransfer* t, const std::string& line, const std::string& status)
{
    // The line and the status are set before the signal, so listeners redraw with the final text.
    dcc_print_result(t, line);
    dcc_set_status(t, status);
    dcc_transfer_ended.fire(t);
}
