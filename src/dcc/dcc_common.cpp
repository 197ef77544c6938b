// Steps that sends and gets share: their windows, their messages and the
// closing of their files and sockets.
#include <chrono>
#include <unistd.h>

#include "app/window_open.h"
#include <QPointer>
#include <QWidget>

#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "dcc/dcc_window.h"
#include "irc/link/proxy.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "irc/link/send_queue.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/tip_events.h"
#include "model/window_requests.h"
#include "platform/sockets.h"
#include "script/events/event_fire.h"

// A negative socket finds nothing. Otherwise the first transfer in list order whose data or
// listening socket matches is returned.
DccTransfer* dcc_transfer_by_socket(int s)
{
    if (s < 0)
        return nullptr;
    DccTransfer* found = nullptr;
    dcc_each_transfer([&](DccTransfer* t) {
        if (!found && (t->socket == s || t->listen_socket == s))
            found = t;
    });
    return found;
}

QWidget* dcc_print_window(DccTransfer* t)
{
    // Messages prefer the status window of a live connection, then the transfer's own window; with
    // neither, the result is null.
    if (conn_is_live(t->conn) && t->conn->status_window)
        return t->conn->status_window;
    return t->window ? t->window->hwnd.get() : nullptr;
}

void dcc_print_result(DccTransfer* t, const std::string& text)
{
    // With no window, the text is dropped.
    if (QWidget* w = dcc_print_window(t))
        echo_line(w, text, kColorCtcpText);
}

void dcc_set_status(DccTransfer* t, const std::string& text)
{
    t->status_text = text;
    // Firing progress after the store lets views redraw with the new text.
    dcc_transfer_progress.fire(t);
}

// A window's fresh transfer record, for a nick and a file.
static DccTransfer* transfer_in_window(WindowRecord* rec, int kind, Connection* conn, const std::string& nick,
                                       const std::string& file)
{
    // Only kind, window, connection, nick (cut to kShortText) and file are set here; every other
    // field stays as the slot gives it.
    DccTransfer& t = rec->state_slots.get(dcc_transfer_slot);
    t.kind = kind;
    t.window = rec;
    t.conn = conn;
    t.nick = nick.substr(0, kShortText);
    t.file = file;
    return &t;
}

DccTransfer* dcc_open_transfer(int kind, Connection* conn, const std::string& nick, const std::string& file,
                               int minimised)
{
    WindowOpenRequest req;
    // The window name uses the full nick, while the record keeps the shortened one.
    req.name = (kind == kDccSend ? "Send " : "Get ") + nick + " " + file;
    req.type = kWinTransfer;
    req.subtype = kind;
    req.flags = minimised ? 1 : 0;
    req.conn = conn;
    // Returns null when no window opens or it has no record.
    QWidget* hwnd = win_open(req);
    WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
    return rec ? transfer_in_window(rec, kind, conn, nick, file) : nullptr;
}

// The window of a finished transfer that `same` picks, taken over by a new
// record of the kind (the old record goes); else a new window.
template <typename Same>
static DccTransfer* reuse_or_open(int kind, Connection* conn, const std::string& nick, const std::string& file,
                                  int minimised, Same same)
{
    WindowRecord* rec = nullptr;
    dcc_each_transfer([&](DccTransfer* t) {
        // Takes the first ended transfer of this kind, on the same connection, whose window is a
        // record with a widget, whose nick matches without case, and that `same` accepts.
        if (!rec && t->kind == kind && t->ended && t->conn == conn && win_is_record(t->window) && t->window->hwnd &&
            text_equal_nocase(t->nick, nick) && same(*t))
            rec = t->window;
    });
    if (!rec)
        return dcc_open_transfer(kind, conn, nick, file, minimised);
    // The old record's file, sockets and proxy are closed, and both slots are reset so the figures
    // start over in the reused window.
    dcc_transfer_close(&rec->state_slots.get(dcc_transfer_slot));
    rec->state_slots.reset(dcc_transfer_slot);
    rec->state_slots.reset(dccwin_figures_slot);
    DccTransfer* t = transfer_in_window(rec, kind, conn, nick, file);
    // Rebuilt with the shortened nick, unlike a newly opened window.
    rec->name = (kind == kDccSend ? "Send " : "Get ") + t->nick + " " + file;
    return t;
}

DccTransfer* dcc_open_get(Connection* conn, const std::string& nick, const std::string& address,
                          const std::string& file, int minimised)
{
    // A finished get of the same file from the same sender still shows its
    // window: the new get takes that window over.
    return reuse_or_open(kDccGet, conn, nick, file, minimised,
                         [&](const DccTransfer& t) { return t.address == address && t.file == file; });
}

DccTransfer* dcc_open_automatic_send(Connection* conn, const std::string& nick, const std::string& path,
                                     int minimised)
{
    const std::size_t slash = path.rfind('/');
    // The file name is the part after the last '/', or the whole path if there is none.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only an earlier automatic send of the same full path is reused.
    return reuse_or_open(kDccSend, conn, nick, file, minimised,
                         [&](const DccTransfer& t) { return t.automatic && t.path == path; });
}

void dcc_transfer_drop(DccTransfer* t)
{
    // Marked as ended and failed before closing, so readers see a failed end.
    t->ended = true;
    t->failed = true;
    dcc_transfer_close(t);
    t->state = kDccClosed;
    if (t->window && t->window->hwnd)
        win_close_request(t->window->hwnd.get());
}

void dcc_transfer_close(DccTransfer* t)
{
    // Each resource is released once and its field cleared, so a second call does nothing.
    if (t->proxy_key) {
        proxy_close_by_key(kProxyOwnerDcc, t->proxy_key);
        t->proxy_key = 0;
    }
    if (t->file_handle >= 0) {
        ::close(t->file_handle);
        t->file_handle = -1;
    }
    if (t->socket >= 0) {
        // The send side is shut down before the socket is closed.
        sock_shutdown(t->socket, 1);
        sock_close(t->socket);
        t->socket = -1;
    }
    if (t->listen_socket >= 0) {
        sock_close(t->listen_socket);
        t->listen_socket = -1;
    }
}

// Returns 1 when a line has been parsed, 0 while the socket would block (the partial text waits in
// server_line), and -1 on error, on a closed peer, on a line that fails to parse, or once
// kLongText bytes pile up with no newline. Bytes after the first newline are cleared along with
// the line.
int dcc_read_server_reply(DccTransfer* t, DccServerRequest& r)
{
    char buf[512];
    for (;;) {
        const long n = sock_recv(t->socket, buf, sizeof buf);
        if (n < 0)
            return sock_last_error() == WSAEWOULDBLOCK ? 0 : -1;
        if (n == 0)
            return -1;
        t->server_line.append(buf, static_cast<std::size_t>(n));
        const std::size_t lf = t->server_line.find('\n');
        if (lf != std::string::npos) {
            std::string line = t->server_line.substr(0, lf);
            t->server_line.clear();
            return dccserver_parse_request(line, r) ? 1 : -1;
        }
        if (t->server_line.size() >= kLongText)
            return -1;
    }
}

bool dcc_write_server_line(DccTransfer* t, const std::string& line)
{
    // True only when a socket exists and the whole line goes out in one send.
    return t->socket >= 0 && sock_send(t->socket, line.data(), line.size()) == static_cast<long>(line.size());
}

void dcc_rename_transfer(DccTransfer* t, const std::string& nick)
{
    t->nick = nick.substr(0, kShortText);
    if (t->window) {
        t->window->name = (t->kind == kDccSend ? "Send " : "Get ") + t->nick + " " + t->file;
        // The title is set only when the window still has a widget.
        if (QWidget* w = t->window->hwnd.get())
            w->setWindowTitle(QString::fromStdString(t->window->name));
    }
    dcc_transfer_progress.fire(t);
}

std::int64_t dcc_tick_ms()
{
    // A steady clock, so only differences between two readings mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void dcc_send_ctcp(Connection* conn, const std::string& nick, const std::string& text)
{
    // The text goes out wrapped in \x01 as a PRIVMSG, and only on a live connection.
    if (conn_is_live(conn))
        irc_send_line("PRIVMSG " + nick + " :\x01" + text + "\x01\n", kLineAutoReply, conn);
}

bool dcc_fire_end_event(DccTransfer* t, std::string_view word, int id)
{
    // With events switched off, returns true at once and skips the announcement too.
    if (!event_switch_events)
        return true;
    QPointer<QWidget> hwnd = t->window ? t->window->hwnd.get() : nullptr;
    auto live = [&] { return hwnd && dcc_transfer_of_window(hwnd) == t; };
    EventSource source;
    if (t->kind == kDccSend)
        source.dcc_send = t;
    else
        source.dcc_get = t;
    source.text1 = t->path;
    source.requester = t->nick;
    Connection* conn = conn_is_live(t->conn) ? t->conn : nullptr;
    int halt = 0;
    // The first pass can halt; scripts may close or reuse the window, so the window is checked to
    // still hold this transfer. A false result tells the caller that t must not be used.
    event_fire(conn, hwnd, nullptr, word, id, 1, &halt, &source);
    if (!live())
        return false;
    // The alert, speech and tip of the end; a send started without the
    // user ends quietly.
    if (!halt && !(t->kind == kDccSend && t->automatic)) {
        // One of four kinds, chosen by direction and by whether the transfer is done.
        const int kind = t->kind == kDccSend ? (t->done ? 33 : 32) : (t->done ? 30 : 29);
        if (!dcc_announce_transfer(t, kind))
            return false;
    }
    // The connection is rechecked, since a script may have ended it between the passes.
    event_fire(conn_is_live(conn) ? conn : nullptr, hwnd, nullptr, word, id, 0, nullptr, &source);
    return live();
}

void dcc_announce(int kind, const std::string& nick, const std::string& what, Connection* conn, WindowRecord* window)
{
    // The kinds 23 to 26, 37 and 38 follow the chat tip option; all others follow the send/get
    // option.
    const bool chat = (kind >= 23 && kind <= 26) || kind == 37 || kind == 38;
    const int option = chat ? TIPOPT_CHAT : TIPOPT_SENDGET;
    if (!conn_is_live(conn) || !event_announce_wanted(option))
        return;
    TipEventText ev;
    ev.nick = nick;
    if (chat)
        ev.text = what;
    else
        ev.target = what;
    tip_event.fire(option, ev, kind, conn, window);
}

bool dcc_announce_transfer(DccTransfer* t, int kind)
{
    QPointer<QWidget> hwnd = t->window ? t->window->hwnd.get() : nullptr;
    dcc_announce(kind, t->nick, t->file, t->conn, t->window);
    // Tells the caller whether the window still holds this transfer after the announcement's
    // handlers ran.
    return hwnd && dcc_transfer_of_window(hwnd) == t;
}
