// The send path: every line for a server goes through irc_send_line. Lines keep their order through the link's
// send queue (Connection::send_queue: text = one line with its "\n",
// number = the line's kind), which survives a full socket buffer and partial
// writes; the flood gate may hold a line; bytes sent (Connection::flood_budget)
// and the mean line length are counted for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/signal.h"

struct Connection;

// Line kinds.
constexpr int kLineOrdinary = 0;
constexpr int kLineAutoReply = 1;
constexpr int kLineHeld = 2;
constexpr int kLineFlood = 4;       // never converted, never held
constexpr int kLineTimeoutProbe = 8;

// Most lines a send queue holds; a line beyond it is dropped (result 0).
constexpr int kSendQueueMax = 4096;

// 1 sent, queued or held; 0 dropped or failed. An empty text sends the
// queue's next line. A line is cut at 4,150 characters and always ends in
// its line feed.
int irc_send_line(const std::string& text, int kind, Connection* conn);

// One protocol line holds 512 bytes with its CR LF, and the server puts
// ":nick!user@host " before a message it passes on. The room left for the
// text of a message whose own part is `head_length` bytes long ("PRIVMSG
// target :" and, for an action, its CTCP framing): counted with the own nick
// and the own address when it is known (else a generous one), at least 64.
std::size_t chat_text_room(Connection* conn, std::size_t head_length);
// The most a protocol line may hold, less its CR LF.
constexpr std::size_t kIrcLineBytes = 510;
// A line for the server, given without its line feed, cut never inside a
// UTF-8 character to what one protocol line holds once the server has put
// our ":nick!user@host " before it to pass it on (counted as for
// chat_text_room): a server ends the link of a client that sends a longer
// line, and cuts a line it passes on wherever its count ends.
std::string chat_fit_line(const std::string& line, Connection* conn);

// The JOIN texts for "channels [keys]": the text as it is while it is at
// most `room` bytes long; a longer one in texts of at most `room` bytes of
// whole channel names in their order, a channel with a key on a text of its
// own with its key, and a name longer than `room` on a text of its own.
std::vector<std::string> chat_join_lines(const std::string& text, std::size_t room);

// The lines the program sends on its own while one of these lives on a
// connection (the logon, perform, the joins at logon and the queries after
// a join) are paced: every line sent on the link costs two seconds on a
// clock the way a strict server counts it, and such a line waits while
// that clock is more than a few seconds ahead, so that a burst of them is
// never taken for a flood. Lines keep their order: any line sent while
// such lines wait goes out behind them, except the answer to the server's
// PING and the link's own probes. A question the program asks on its own
// (the modes of a channel it was joined to) is marked as one, so that it
// can be taken back while it waits (irc_drop_waiting_question).
enum PaceOrder { kPaceInOrder, kPaceQuestion };
class PacedSends {
public:
    explicit PacedSends(Connection* conn, PaceOrder order = kPaceInOrder);
    ~PacedSends();
    PacedSends(const PacedSends&) = delete;
    PacedSends& operator=(const PacedSends&) = delete;

private:
    Connection* conn_;
    int id_;
    bool question_;
};
// Takes a question of the program's own that still waits, written as the
// line (case ignored), off the link: it is no longer wanted. 1 when one was
// waiting.
int irc_drop_waiting_question(const std::string& line, Connection* conn);
constexpr std::uint64_t kPaceLineMs = 2000;
constexpr std::uint64_t kPaceAheadMs = 6000;

// WM_APP+76: the next queued line, then the flood queue's release.
void irc_send_queue_continue(Connection* conn);
intptr_t irc_on_send_queue_message(uintptr_t wparam, intptr_t lparam);

// Looks at an outgoing line for the windows it touches (JOIN targets into
// the recent channels, own activity for PRIVMSG/NOTICE targets).
void irc_inspect_outgoing(const std::string& line, Connection* conn);

// Own activity in a window named by a PRIVMSG/NOTICE target: a line the
// user sent there.
enum OwnActivityOrder {
    kOwnActivityColours = 10,  // the nick colours: the own nick turns active
};
extern Signal<void(const std::string& target, Connection* conn)> irc_own_activity;
