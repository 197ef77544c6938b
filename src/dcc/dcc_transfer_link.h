// The socket life that sends and gets share: the data link made out to the
// peer or taken in on a listening socket, a DCC server's request step on
// the same socket, the per-second tick (idle count, time-out, speed
// history), the progress and the end of a transfer (file and sockets
// closed, the window's last state, the result line). What a send or a get
// does with the data stays with it; a side record tells the two apart.
#pragma once

#include <cstdint>
#include <string>

#include "dcc/dcc_transfer.h"

struct SockAddr;

// What tells a send from a get on the shared link: its kind, its states
// and phases, and the texts its failures end with.
struct DccLinkSide {
    int kind;                  // kDccSend or kDccGet
    int first_live;            // the states the tick counts, first to last
    int last_live;
    int connecting;            // the state while the data link is made
    int request_phase;         // server_phase: connecting to a DCC server; a larger phase awaits its answer
    int connect_message;       // FD_CONNECT and a DCC server's lines come as this message
    int no_socket_text;        // no socket for the link out
    int connect_failed_text;   // the link out was refused at once
    int connect_error_text;    // the connect event reported an error
    int accept_failed_text;    // the listening socket failed
    int timed_out_text;        // the time-out's window status
};

// The link steps of one side; the side's own steps are its overrides.
class DccTransferLink {
public:
    explicit constexpr DccTransferLink(const DccLinkSide& side) : side_(side) {}
    // The tick of every live transfer of the side: idle seconds counted (a
    // `timeout` above 0 ends the transfer after that many), the second's
    // byte count cleared and the speed history moved on.
    void tick(int timeout) const;
    // Connects the transfer's data socket out to the peer.
    void connect(DccTransfer* t, const SockAddr& peer) const;
    // The socket connected (or failed to): a DCC server is asked or
    // answered, else the data moves.
    void connected(int s, std::intptr_t word) const;
    // The peer connected to the listening socket: it is closed and the data
    // moves on the accepted one.
    void accept(int s) const;

protected:
    ~DccTransferLink() = default;
    virtual void start(DccTransfer* t) const = 0;           // the data link stands: the file moves
    virtual void server_request(DccTransfer* t) const = 0;  // connected to a DCC server: ask it
    virtual void server_reply(DccTransfer* t) const = 0;    // a DCC server's answer came
    virtual void finish(DccTransfer* t, const std::string& status) const = 0;

private:
    DccLinkSide side_;
};

// The progress shown (whole percent, 99 until the last byte; for a send
// also the acknowledged part) and told to the listeners.
void dcc_link_progress(DccTransfer* t);
// The data link through the firewall proxy: connect out, or bind where the
// peer connects to.
void dcc_link_proxy(DccTransfer* t, const std::string& address, int port, int mode);
// Begins moving data: the state, the idle count and the start times.
void dcc_link_begin(DccTransfer* t, int state);
// Marks the transfer ended, done or failed, with its time, its average
// speed and its file and sockets closed; a transfer that was not done and
// did not time out is closed.
void dcc_link_end(DccTransfer* t, bool done);
// " (time speed/Sec)" for the result line of an ended transfer.
std::string dcc_link_time_speed(const DccTransfer* t);
// The ended transfer's result line, its window's last status, and the
// ended signal.
void dcc_link_report(DccTransfer* t, const std::string& line, const std::string& status);
