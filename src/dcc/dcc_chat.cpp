// DCC chat and file-server sessions: offering (listening or passive),
// accepting, connecting out, reading lines, showing them, sending, the idle
// limit of file-server sessions and the end.
#include "dcc/dcc_chat.h"

#include "app/frame_look.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <netinet/in.h>

#include <QPointer>
#include <QWidget>

#include "app/mdi_arrange.h"
#include "app/window_open.h"
#include "core/ansi_codes.h"
#include "core/encodings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "core/wildcard.h"
#include "display/logging.h"
#include "display/second_tick.h"
#include "display/window_kinds.h"
#include "irc/ctcp/ctcp.h"
#include "irc/numerics/isupport.h"
#include "irc/link/lookups.h"
#include "irc/link/outgoing_charset.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "script/exec/executor.h"
#include "core/main_settings.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "bars/switchbar.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/send_queue.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/window_record.h"
#include "model/window_requests.h"
#include "app/locks.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "platform/sockets.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"

// Key under which each chat or file-server window keeps its DccChat in state_slots. open_window
// creates the entry with get; dccchat_of only looks it up with find.
RecordSlot<DccChat> dcc_chat_slot;
// Fired by on_pending with an offer's id when, in asking mode, the offer has been announced and is
// still waiting.
Signal<void(int id)> dcc_chat_waiting;
// Fired at the end of handle_line for a plain chat's line, while both OPT_SOUND_ACCEPT_REQUESTS
// and OPT_NICKFILE_LISTEN are on.
Signal<void(QWidget*, const std::string&, const std::string&, Connection*)> dcc_chat_line;

namespace {

// read_socket makes at most this many recv calls per notification.
constexpr int kReadsPerTurn = 20;
// One receive buffer for every session: each recv result is fed to the session's line reader
// before the next recv.
char read_buffer[kChatLineMax];

// Offers waiting for the user's answer: CTCP offers and requests that came through the own DCC
// server (server_socket >= 0). Each has an id from last_pending_id.
std::vector<DccChatPending> pending_offers;
// Ids of waiting offers already announced or asked about in asking mode, so a later on_pending
// does not repeat them. dccchat_answer drops an id together with its offer.
std::vector<int> announced;
int last_pending_id = 0;
// Non-zero while a pending message is posted and not yet handled, so a burst of offers posts a
// single message.
int pending_posted = 0;

QWidget* hwnd_of(DccChat* c)
{
    return c && c->window ? c->window->hwnd.get() : nullptr;
}

void show(DccChat* c, const std::string& text, std::uint32_t colour = kColorInfoText)
{
    if (QWidget* w = hwnd_of(c))
        print_line(w, text, colour);
}

// A line about the session goes to its connection's status window when there is one, else to the
// chat window.
QWidget* status_of(DccChat* c)
{
    if (c && conn_is_live(c->conn) && c->conn->status_window)
        return c->conn->status_window;
    return hwnd_of(c);
}

// Empty when the connection is gone.
std::string local_address_text(Connection* conn)
{
    return conn_is_live(conn) ? dcc_address_text(conn->local_ip) : std::string();
}

void post_pending()
{
    if (!pending_posted) {
        pending_posted = 1;
        post_app_message(WM_APP_DCCCHAT_PENDING, 0, 0);
    }
}

// Fires a session event in one phase; false when the session went away.
bool fire(DccChat* c, std::string_view word, int id, int phase, const std::string& text, int* result = nullptr)
{
    // With events off or the connection gone, no handler runs: the line counts as allowed (result
    // 1) and the session as still there. Otherwise the session counts as alive only if the guarded
    // window still maps to this same DccChat, since a handler may close the window.
    if (!event_switch_events || !conn_is_live(c->conn)) {
        if (result)
            *result = 1;
        return true;
    }
    QPointer<QWidget> w = hwnd_of(c);
    EventLine line;
    line.nick = c->nick;
    line.source = c->nick + (c->address.empty() ? std::string() : "!" + c->address);
    line.address = c->address;
    line.text = text;
    line.target = c->window ? std::string(c->window->name) : std::string();
    EventSource source;
    source.dcc_chat = c;
    source.requester = c->nick;
    source.text1 = text;
    source.line = &line;
    int halt = 0;
    // The halt flag is not read. Callers see only the handler's return value; for phase 1 it
    // decides whether the line is shown.
    const int r = event_fire(c->conn, w, &line, word, id, phase, &halt, &source);
    if (result)
        *result = r;
    return w && dccchat_find_by_window(w) == c;
}

// Sends bytes, queueing what the socket does not take. false on an error.
bool write_chat(DccChat* c, const std::string& bytes)
{
    // Order is kept: once anything waits in the queue, new bytes join its end instead of being
    // sent. The write fails when the queue would pass kChatQueueMax bytes, and callers turn that
    // failure into the end of the session.
    if (c->socket < 0)
        return false;
    if (!c->queue.empty()) {
        if (c->queued + bytes.size() > kChatQueueMax)
            return false;
        c->queue.push_back(bytes);
        c->queued += bytes.size();
        return true;
    }
    // A would-block counts as 0 bytes sent. What the socket did not take is queued for flush_chat
    // on the next write notification.
    long n = sock_send(c->socket, bytes.data(), bytes.size());
    if (n < 0) {
        if (sock_last_error() != WSAEWOULDBLOCK)
            return false;
        n = 0;
    }
    if (static_cast<std::size_t>(n) < bytes.size()) {
        c->queue.push_back(bytes.substr(static_cast<std::size_t>(n)));
        c->queued += bytes.size() - static_cast<std::size_t>(n);
    }
    return true;
}

// Sends what waits; false on an error.
bool flush_chat(DccChat* c)
{
    // Sends queued pieces in order. A partly taken piece keeps its unsent tail at the front, and
    // the loop stops until the next write notification; a would-block is no error.
    while (!c->queue.empty() && c->socket >= 0) {
        std::string& front = c->queue.front();
        long n = sock_send(c->socket, front.data(), front.size());
        if (n < 0)
            return sock_last_error() == WSAEWOULDBLOCK;
        c->queued -= static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < front.size()) {
            front.erase(0, static_cast<std::size_t>(n));
            return true;
        }
        c->queue.pop_front();
    }
    return true;
}

// The file server's send: the whole text is taken, or nothing while the
// rest of an earlier text still waits.
bool fserve_write(DccChat* c, const std::string& text)
{
    // Refuses while an earlier text still has unsent bytes in out, so the file server's texts
    // never interleave. A partial send keeps the rest in out for fserve_flush.
    if (c->socket < 0 || !c->out.empty())
        return false;
    long n = sock_send(c->socket, text.data(), text.size());
    if (n < 0) {
        if (sock_last_error() != WSAEWOULDBLOCK)
            return false;
        n = 0;
    }
    if (static_cast<std::size_t>(n) < text.size())
        c->out = text.substr(static_cast<std::size_t>(n));
    // Served again: the next idle spell is warned of again.
    c->idle = 0;
    c->warned = false;
    return true;
}

bool fserve_flush(DccChat* c)
{
    // Sends the rest of the file server's last text; a would-block leaves it for the next write
    // notification.
    while (!c->out.empty() && c->socket >= 0) {
        long n = sock_send(c->socket, c->out.data(), c->out.size());
        if (n < 0)
            return sock_last_error() == WSAEWOULDBLOCK;
        c->out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

void wire_fserve(DccChat* c)
{
    // Binds the file server's callbacks to this session. Each checks through the guarded window
    // that the session is still the window's own before it touches c, so a call after the window
    // has gone does nothing.
    QPointer<QWidget> w = hwnd_of(c);
    auto live = [w, c] { return w && dccchat_find_by_window(w) == c; };
    c->fs.send = [c, live](const std::string& text) { return live() && fserve_write(c, text); };
    c->fs.show = [c, live](const std::string& text) {
        if (live())
            show(c, text, kColorOwnText);
    };
    // Returns 0 when a send has started; otherwise it returns the refusal code from
    // dccchat_fserve_refusal or 2606.
    c->fs.get = [c, live](const std::string& path) -> int {
        if (!live())
            return 2606;
        if (const int refused = dccchat_fserve_refusal(c->nick, c->ip, c->fs.get_limit))
            return refused;
        if (!conn_is_connected(c->conn))
            return 2606;
        DccSendRequest r;
        r.conn = c->conn;
        r.window = hwnd_of(c);
        r.nick = c->nick;
        r.path = path;
        r.automatic = true;
        r.speed_limited = true;
        r.passive = opt(OPT_DCC_PASSIVE) != 0;
        return dccsend_start(r) ? 0 : 2606;
    };
    // quit only asks for the window to close; the session ends through the window's close path.
    c->fs.quit = [w] {
        if (w)
            win_close_request(w);
    };
}

// The sound, speech and tip of a chat event; false when the session went.
bool announce(DccChat* c, int kind, const std::string& text)
{
    // dcc_announce may run handlers that close the window, hence the check afterwards.
    QPointer<QWidget> w = hwnd_of(c);
    dcc_announce(kind, c->nick, text, c->conn, c->window);
    return w && dccchat_find_by_window(w) == c;
}

void opened(DccChat* c)
{
    // was_open stays set after the end, so dccchat_end can tell a session that once opened from
    // one that never did.
    c->state = kChatOpen;
    c->was_open = true;
    c->idle = 0;
    show(c, text_load_string(c->fserve ? 1308 : 1307));
    // From here on every socket event arrives as WM_APP_DCCCHAT_SOCKET and goes to on_socket.
    sock_async_select(c->socket, WM_APP_DCCCHAT_SOCKET, FD_READ | FD_WRITE | FD_CLOSE);
    // OPEN fires in phase 1, then in phase 0; if either handler ended the session, nothing more is
    // done with c.
    if (!fire(c, "OPEN", kEvOpen, 1, std::string()) || !fire(c, "OPEN", kEvOpen, 0, std::string()))
        return;
    if (!c->fserve && !announce(c, 24, std::string()))
        return;
    // A file server starts by sending its banner.
    if (c->fserve) {
        c->fs.stage = kFsBanner;
        fserve_output(c->fs);
    }
}

QWidget* open_window(DccChat*& c, Connection* conn, const std::string& nick, bool fserve)
{
    const int subtype = fserve ? kQueryFserve : kQueryDccChat;
    const std::string name = (fserve ? "Serve " : "Chat ") + nick;
    // A finished session's window with the same nick and kind is taken over.
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (rec->type != kWinQuery || rec->subtype != subtype || !rec->hwnd)
            continue;
        DccChat* old = dccchat_of(rec);
        if (old && old->state == kChatEnded && text_equal_nocase(old->nick, nick)) {
            // The old session is closed and its slot reset, so a fresh DccChat takes its place in
            // the same window; old must not be used after this.
            dccchat_close(old);
            rec->state_slots.reset(dcc_chat_slot);
            c = &rec->state_slots.get(dcc_chat_slot);
            c->window = rec;
            chat_session_attach(rec, c);
            rec->conn = conn;
            // It comes forward as a new window would, unless the user asked
            // for the session's window to stay behind.
            const bool behind = win_next_open_inactive || win_next_query_minimised;
            win_next_open_inactive = 0;
            win_next_query_minimised = 0;
            if (!behind)
                win_activate(rec->hwnd.get(), 0);
            return rec->hwnd.get();
        }
    }
    WindowOpenRequest req;
    req.name = name;
    req.type = kWinQuery;
    req.subtype = subtype;
    req.conn = conn;
    // Otherwise a new query window of the chat or file-server kind opens; the result is null when
    // it cannot.
    QWidget* hwnd = win_open(req);
    WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
    if (!rec)
        return nullptr;
    c = &rec->state_slots.get(dcc_chat_slot);
    c->window = rec;
    chat_session_attach(rec, c);
    return hwnd;
}

// Starts a link through the firewall proxy under a fresh key. A failure
// ends the session before this returns.
void through_proxy(DccChat* c, const std::string& target, int port, int mode)
{
    // The key lets dccchat_find_by_proxy_key route the proxy's later answers
    // (dccchat_proxy_connected or dccchat_proxy_bound) back to this session.
    c->proxy_key = win_alloc_id();
    proxy_connect(target, port, mode, kProxyOwnerDcc, c->proxy_key, c->conn);
}

void connect_out(DccChat* c)
{
    // Picks one of four ways to reach the peer. It listens (through the proxy or on a socket of
    // its own) when the offer was passive. Otherwise it looks up a DCC server named by its host,
    // connects through the proxy, or connects directly.
    c->state = kChatConnecting;
    c->idle = 0;
    if ((c->peer_passive && c->port == 0) || c->passive) {
        if (dcc_proxy_serves(std::string())) {
            // The proxy listens for the peer; the answer names it once it does.
            through_proxy(c, "0.0.0.0", 0, kProxyModeBind);
            return;
        }
        // The peer made a passive offer: we listen and tell it where.
        int port = 0;
        // The offer needs the connection's local address; without it, the new listening socket is
        // closed again and the session ends.
        const int s = dcc_listen_socket(0, &port);
        if (s < 0 || !conn_has_local_ip(c->conn)) {
            if (s >= 0)
                sock_close(s);
            dccchat_end(c, text_load_string(1304));
            return;
        }
        c->listen_socket = s;
        c->port = static_cast<std::uint16_t>(port);
        // Back in the offered state, on_listen takes the peer's incoming connection. The reply
        // names our address and port and repeats the peer's token, so the peer can match it to its
        // own offer.
        c->state = kChatOffered;
        sock_async_select(s, WM_APP_DCCCHAT_LISTEN, FD_ACCEPT);
        dcc_send_ctcp(c->conn, c->nick,
                      "DCC CHAT chat " + std::to_string(c->conn->local_ip) + " " + std::to_string(port) + " " +
                          std::to_string(c->peer_token));
        return;
    }
    SockAddr peer;
    // A non-numeric address is only looked up for a DCC server connection (server_step 1); the
    // answer comes back through dccchat_connect_resolved.
    if (!sockaddr_from_text(c->ip, c->port, peer)) {
        // A DCC server named by its host: connect once the lookup answers.
        if (c->server_step == 1 && dns_lookup_request(hwnd_of(c), c->nick, c->ip, 0, kDnsChatConnect))
            return;
        dccchat_end(c, text_load_string(1316));
        return;
    }
    if (dcc_proxy_serves(c->ip)) {
        through_proxy(c, c->ip, c->port, kProxyModeConnect);
        return;
    }
    // A socket for the outgoing connection. sock_connect may report would-block, and the outcome
    // then arrives as WM_APP_DCCCHAT_CONNECT in on_connect.
    const int s = dcc_listen_socket(2, nullptr);
    if (s < 0) {
        dccchat_end(c, text_load_string(1304));
        return;
    }
    c->socket = s;
    sock_async_select(s, WM_APP_DCCCHAT_CONNECT, FD_CONNECT);
    if (sock_connect(s, peer) != 0 && sock_last_error() != WSAEWOULDBLOCK)
        dccchat_end(c, std::string());
}

// The passive offer of a session behind the proxy, with its address.
void send_proxy_offer(DccChat* c)
{
    // The address goes out as a 32-bit number, or as 0 when c->ip is not a numeric IPv4 address.
    // With port 0 and our own token, this is a passive offer: the peer answers with its port and
    // the token, and dccchat_on_offer matches the two.
    SockAddr a;
    const std::uint32_t number = sockaddr_from_text(c->ip, 0, a) ? sockaddr_ipv4(a) : 0;
    irc_send_line("NOTICE " + c->nick + " :DCC " + (c->fserve ? "Fserve" : "Chat") + " (" + c->ip + ")\n",
                  kLineAutoReply, c->conn);
    dcc_send_ctcp(c->conn, c->nick,
                  "DCC CHAT chat " + std::to_string(number) + " 0 " + std::to_string(c->own_token));
    show(c, text_load_string(1303));
}

// A request that came in through the own DCC server, accepted: the window
// opens on the connected socket and the answer goes out.
void accept_server_request(const DccChatPending& p)
{
    // Code 110 is a file-server request; anything else opens a chat. Without a window, the already
    // connected socket is closed.
    const bool fserve = p.reply_code == 110;
    DccChat* c = nullptr;
    if (!conn_is_live(p.conn) || !open_window(c, p.conn, p.nick, fserve) || !c) {
        sock_close(p.server_socket);
        return;
    }
    c->conn = p.conn;
    c->nick = p.nick;
    c->ip = p.offer.ip;
    c->address = p.offer.ip;
    c->port = static_cast<std::uint16_t>(p.offer.port);
    c->server_step = 3;
    c->reply_code = p.reply_code;
    // The socket is already connected through the DCC server, so no connect_out follows and the
    // session goes straight to opened.
    c->socket = p.server_socket;
    c->fserve = fserve;
    dccchat_show_title(c);
    show(c, text_load_string(fserve ? 1310 : 1311));
    show(c, text_fill_id(1312, {c->nick, c->ip}));
    show(c, text_fill_id(1334, {time_ctime_text(std::time(nullptr))}));
    show(c, text_load_string(1314));
    if (fserve) {
        c->fserve = true;
        c->close_at_end = true;
        // File-server sessions close their window at the end. If the file server cannot start, the
        // session ends at once.
        if (!fserve_begin(c->fs, main_settings.fserve_home, main_settings.fserve_welcome,
                          opt(OPT_FSERVE_GETS_PER_PEER))) {
            dccchat_end(c, text_load_string(812));
            return;
        }
        c->fs.via_server = true;
        wire_fserve(c);
    }
    const std::string own = conn_own_nick(c->conn);
    // The answer to the caller carries our own nick: "111 nick" for a file server, "101 nick" for
    // a chat.
    if (!write_chat(c, std::string(fserve ? "111 " : "101 ") + own + "\n")) {
        dccchat_end(c, text_load_string(1320));
        return;
    }
    QPointer<QWidget> w = hwnd_of(c);
    opened(c);
    // opened fires events that may end the session, so the name lookup runs only if it is still
    // there.
    if (w && dccchat_find_by_window(w) == c)
        dcc_look_up_peer_name(w, c->nick, c->ip, kDnsChatName);
}

// An accepted offer: the window opens and the connection goes out.
void accept_offer(const DccChatPending& p)
{
    // Offers that came through the own DCC server take their own path.
    if (p.server_socket >= 0) {
        accept_server_request(p);
        return;
    }
    if (!conn_is_live(p.conn))
        return;
    DccChat* c = nullptr;
    if (!open_window(c, p.conn, p.nick, false) || !c)
        return;
    c->conn = p.conn;
    c->nick = p.nick;
    c->address = p.address;
    c->ip = p.offer.ip;
    c->port = static_cast<std::uint16_t>(p.offer.port);
    // The peer's token and passive flag tell connect_out whether to listen instead of connecting.
    c->peer_token = p.offer.token;
    c->peer_passive = p.offer.passive();
    show(c, text_load_string(1311));
    show(c, text_fill_id(1312, {c->nick, c->address.empty() ? c->ip : c->address}));
    show(c, text_fill_id(1334, {time_ctime_text(std::time(nullptr))}));
    show(c, text_load_string(1314));
    connect_out(c);
}

// The DCC server's answer to our request: "101 nick" for a chat, "111
// nick" for a file server; anything else ends the session with its code.
void server_reply(DccChat* c, std::string line)
{
    // The reply ends the request step, whatever it says.
    c->server_step = 3;
    DccServerRequest r;
    const bool ok = dccserver_parse_request(line, r);
    // reply_code keeps the server's number for dccchat_end's closing text; it is 0 when the reply
    // could not be parsed.
    c->reply_code = ok ? static_cast<unsigned>(r.number) : 0;
    if (!ok || r.number != (c->fserve_request ? 111 : 101)) {
        // The session never counted as open, so dccchat_end adds the closing text chosen by
        // reply_code.
        c->state = kChatConnectPending;
        dccchat_end(c, std::string());
        return;
    }
    // The session takes the nick the server answered with. The window is renamed "Chat nick", its
    // logs are reopened and the window list is resorted.
    c->nick = r.nick.substr(0, kShortText);
    if (win_is_record(c->window)) {
        c->window->name = "Chat " + c->nick;
        log_reopen_all(c->window, c->conn, 5);
        dccchat_show_title(c);
        winlist_sort_windows();
        switchbar_repaint();
    }
    opened(c);
}

// A received line.
void handle_line(DccChat* c, std::string line)
{
    // A received line is text: it ends at its first NUL byte, as a line
    // from the server does.
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    // While waiting for the DCC server (server_step 2), the first line is its reply, not chat
    // text.
    if (c->server_step == 2) {
        server_reply(c, line);
        return;
    }
    // Terminal colours show as colours while that option is on, as in
    // lines from the server; a line of screen sequences alone is dropped.
    ansi_to_codes_if_on(line);
    if (line.empty())
        return;
    const bool fserve = c->fserve;
    const std::string_view word = fserve ? "SERV" : "CHAT";
    const int id = fserve ? kEvServ : kEvChat;
    int allowed = 1;
    // Phase 1 runs before the line is shown. A handler returning 0 keeps the line from being shown
    // and, for a file server, from being run as a command.
    if (!fire(c, word, id, 1, line, &allowed))
        return;
    if (allowed) {
        // A CTCP ACTION: "\x01ACTION waves\x01" shows as "* nick waves"; the closing \x01 is
        // optional.
        if (line.size() > 8 && line.front() == '\x01' && line.compare(1, 7, "ACTION ") == 0) {
            std::string text = line.substr(8);
            if (!text.empty() && text.back() == '\x01')
                text.pop_back();
            print_options.highlight_test = 1;
            print_options.sender_nick = c->nick;
            show(c, "* " + c->nick + " " + text, kColorActionText);
            if (!fserve && !announce(c, 38, text))
                return;
        } else if (!fserve && line.size() > 7 && line.front() == '\x01' && text_equal_nocase(std::string_view(line).substr(1, 6), "SOUND ")) {
            // A SOUND request, for chats only, with its word matched without case. The text after
            // "SOUND " goes to ctcp_sound_play_request, which may end the session and fills rest
            // with the text to show.
            std::string args = line.substr(7);
            if (!args.empty() && args.back() == '\x01')
                args.pop_back();
            QPointer<QWidget> w = hwnd_of(c);
            // The partner asks: a missing sound's event names the partner.
            EventLine asked;
            asked.nick = c->nick;
            asked.source = c->nick + (c->address.empty() ? std::string() : "!" + c->address);
            asked.address = c->address;
            // The request as the event sees it: the line without its leading \x01 and any trailing
            // one.
            asked.text = line.substr(1, line.size() - 1 - (line.back() == '\x01' ? 1 : 0));
            asked.target = c->window ? std::string(c->window->name) : std::string();
            EventSource source;
            source.dcc_chat = c;
            source.requester = c->nick;
            std::string rest;
            if (!ctcp_sound_play_request(c->conn, w, args, &asked, source, rest) || !w || dccchat_find_by_window(w) != c)
                return;
            print_options.highlight_test = 1;
            print_options.sender_nick = c->nick;
            if (rest.empty())
                show(c, "[" + c->nick + " SOUND]", kColorCtcpText);
            else
                show(c, "* " + c->nick + " " + rest, kColorActionText);
            if (!announce(c, 38, rest))
                return;
        } else {
            print_options.highlight_test = 1;
            print_options.sender_nick = c->nick;
            // The window's own beep and flash settings decide, or the
            // options for chat lines when it follows them.
            print_options.beep = 1;
            print_options.flash = 1;
            show(c, "<" + c->nick + "> " + line, kColorNormalText);
            if (!fserve && !announce(c, 37, line))
                return;
        }
    }
    // Phase 0 runs after the display step, whether or not the line was allowed.
    if (!fire(c, word, id, 0, line))
        return;
    // A file server runs the line as a command only when phase 1 allowed it.
    if (fserve && allowed)
        FileServerCommand(c->fs, line);
    else if (!fserve && opt(OPT_SOUND_ACCEPT_REQUESTS) && opt(OPT_NICKFILE_LISTEN))
        dcc_chat_line.fire(hwnd_of(c), c->nick, line, c->conn);
}

void read_socket(DccChat* c)
{
    // live also treats an ended session as gone, so reading stops once a handler or the peer has
    // ended it.
    QPointer<QWidget> w = hwnd_of(c);
    auto live = [&] { return w && dccchat_find_by_window(w) == c && c->state != kChatEnded; };
    // A file server's command may walk a big folder: a peer that sends many
    // at once has them served one turn of the event loop at a time, and
    // nothing more is read from it while some wait.
    int commands = 0;
    auto on_line = [&](const std::string& line) {
        handle_line(c, line);
        if (!live())
            return false;
        // After kFserveCommandsPerTurn commands the reader pauses, and the unread rest is held.
        if (c->fserve && ++commands >= kFserveCommandsPerTurn)
            c->reader.pause = true;
        return true;
    };
    // While bytes are held, a read message is posted to come back for them on a later turn, and
    // nothing more is read now.
    auto held_back = [&] {
        if (c->reader.held.empty())
            return false;
        post_app_message(WM_APP_DCCCHAT_SOCKET, static_cast<uintptr_t>(c->socket), FD_READ);
        return true;
    };
    // Held bytes are served before anything new is read.
    if (!c->reader.held.empty()) {
        c->idle = 0;
        if (!c->reader.feed_held(on_line) || !live() || held_back())
            return;
    }
    for (int round = 0; round < kReadsPerTurn; ++round) {
        const long n = sock_recv(c->socket, read_buffer, sizeof read_buffer);
        if (n < 0) {
            if (sock_last_error() != WSAEWOULDBLOCK)
                dccchat_end(c, text_load_string(1319));
            return;
        }
        // 0 bytes means the peer closed the connection, so the session ends without a reason line.
        if (n == 0) {
            dccchat_end(c, std::string());
            return;
        }
        c->idle = 0;
        if (!c->reader.feed(read_buffer, static_cast<std::size_t>(n), on_line) || !live() || held_back())
            return;
    }
}

// ---- Socket messages ----

intptr_t on_listen(uintptr_t s, intptr_t word)
{
    // Only the listening socket of an offered session accepts; any other message for the socket is
    // ignored.
    DccChat* c = dccchat_find_by_socket(static_cast<int>(s));
    if (!c || c->state != kChatOffered || c->listen_socket != static_cast<int>(s))
        return 0;
    if (WSAGETSELECTERROR(word)) {
        dccchat_end(c, text_load_string(1304));
        return 0;
    }
    SockAddr peer;
    // A failed accept leaves the session listening.
    const int a = sock_accept(c->listen_socket, &peer);
    if (a < 0)
        return 0;
    // The listening socket goes once a peer is in, so an offer takes a single connection.
    sock_close(c->listen_socket);
    c->listen_socket = -1;
    c->socket = a;
    c->ip = sockaddr_ip_text(peer);
    opened(c);
    return 0;
}

// The link to the peer stands (directly or through the proxy): a DCC
// server is asked first, any other session opens.
void connected(DccChat* c)
{
    // For a DCC server, the request "100 nick" (chat) or "110 nick" (file server) goes out. The
    // session then waits in server_step 2 for the reply, which handle_line passes to server_reply.
    if (c->server_step == 1) {
        c->server_step = 2;
        c->idle = 0;
        sock_async_select(c->socket, WM_APP_DCCCHAT_SOCKET, FD_READ | FD_WRITE | FD_CLOSE);
        const std::string own = conn_is_live(c->conn) ? conn_own_nick(c->conn) : std::string("kest");
        if (!write_chat(c, std::string(c->fserve_request ? "110 " : "100 ") + own + "\n"))
            dccchat_end(c, text_load_string(1320));
        return;
    }
    opened(c);
}

intptr_t on_connect(uintptr_t s, intptr_t word)
{
    // Only a session still connecting takes the result; a connect error ends it without a reason
    // line.
    DccChat* c = dccchat_find_by_socket(static_cast<int>(s));
    if (!c || c->state != kChatConnecting)
        return 0;
    if (WSAGETSELECTERROR(word)) {
        dccchat_end(c, std::string());
        return 0;
    }
    connected(c);
    return 0;
}

intptr_t on_socket(uintptr_t s, intptr_t word)
{
    DccChat* c = dccchat_find_by_socket(static_cast<int>(s));
    // Socket events count only for open sessions and for one waiting for a DCC server's reply.
    if (!c || c->socket != static_cast<int>(s) || (c->state != kChatOpen && c->server_step != 2))
        return 0;
    // A socket error ends the chat whatever event it came with.
    if (WSAGETSELECTERROR(word)) {
        dccchat_end(c, text_load_string(1319));
        return 0;
    }
    const int event = WSAGETSELECTEVENT(word);
    if (event == FD_READ) {
        read_socket(c);
    } else if (event == FD_WRITE) {
        // A file server's FD_WRITE first drains out; once out is empty, it asks the file server
        // for its next output.
        if (c->fserve) {
            if (!fserve_flush(c)) {
                dccchat_end(c, text_load_string(1320));
                return 0;
            }
            if (c->out.empty())
                fserve_output(c->fs);
        } else if (!flush_chat(c)) {
            dccchat_end(c, text_load_string(1320));
        }
    } else if (event == FD_CLOSE) {
        // What arrived before the close is read first.
        QPointer<QWidget> w = hwnd_of(c);
        // read_socket may end the session itself, so the close runs only if the session is still
        // there and not ended.
        read_socket(c);
        if (w && dccchat_find_by_window(w) == c && c->state != kChatEnded)
            dccchat_end(c, std::string());
    } else {
        // Any other event ends the session.
        dccchat_end(c, std::string());
    }
    return 0;
}

intptr_t on_pending(uintptr_t, intptr_t)
{
    // Cleared first, so offers arriving while this runs post a new message.
    pending_posted = 0;
    // 1 accepts every offer, 0 asks the user, and any other value rejects.
    const int mode = opt(OPT_DCC_CHAT_REQUESTS);
    // Ids are copied first, because answering removes offers and announcements run handlers; each
    // id is looked up again before use.
    std::vector<int> ids;
    for (const DccChatPending& p : pending_offers)
        ids.push_back(p.id);
    for (int id : ids) {
        DccChatPending* p = dccchat_pending(id);
        if (!p)
            continue;
        if (!conn_is_live(p->conn)) {
            dccchat_answer(id, 0);
        } else if (mode == 1) {
            // A file-server request through the DCC server (code 110) is accepted without the chat
            // announcement. dcc_announce may run handlers that answer the offer, hence the lookup.
            if (p->reply_code != 110)
                dcc_announce(23, p->nick, std::string(), p->conn, nullptr);
            if (dccchat_pending(id)) {
                // Chats taken without asking may be kept behind: their
                // windows open minimised.
                const int saved = win_next_query_minimised;
                if (opt(OPT_DCC_CHAT_NO_ACTIVATE))
                    win_next_query_minimised = 1;
                dccchat_answer(id, 1);
                win_next_query_minimised = saved;
            }
        } else if (mode == 0 && p->reply_code == 110) {
            // A file-server request through the DCC server is asked about
            // only while the file-server warning is on.
            if (std::find(announced.begin(), announced.end(), id) != announced.end())
                continue;
            if (!main_settings.warn_fserve) {
                dccchat_answer(id, 1);
                continue;
            }
            announced.push_back(id);
            const std::string nick = p->nick;
            // A negative answer leaves the offer waiting and drops its id from announced, so a
            // later on_pending asks again.
            const int answer = fserve_warning_dialog(nullptr, nick, main_settings.fserve_home);
            if (answer >= 0)
                dccchat_answer(id, answer);
            else
                announced.erase(std::remove(announced.begin(), announced.end(), id), announced.end());
        } else if (mode == 0) {
            // Each offer is announced once; it then waits until something calls dccchat_answer.
            if (std::find(announced.begin(), announced.end(), id) == announced.end()) {
                announced.push_back(id);
                dcc_announce(23, p->nick, std::string(), p->conn, nullptr);
                if (dccchat_pending(id))
                    dcc_chat_waiting.fire(id);
            }
        } else {
            dccchat_answer(id, 0);
        }
    }
    return 0;
}

void idle_tick()
{
    // The limit is OPT_FSERVE_IDLE_LIMIT when positive, else 120, and never under 5. Example: with
    // 120, a file server is warned at 90 idle ticks and ended at 120; with a limit under 30, no
    // warning is sent.
    const int limit = std::max(5, opt(OPT_FSERVE_IDLE_LIMIT) > 0 ? opt(OPT_FSERVE_IDLE_LIMIT) : 120);
    // Windows are collected first, since ending a session may close its window mid-walk; each is
    // checked again through its guarded pointer.
    std::vector<QPointer<QWidget>> windows;
    dccchat_each([&](DccChat* c) {
        if (c->state > 0)
            windows.push_back(hwnd_of(c));
    });
    for (const QPointer<QWidget>& w : windows) {
        DccChat* c = w ? dccchat_find_by_window(w) : nullptr;
        if (!c || c->state <= 0)
            continue;
        ++c->idle;
        // Chats only count idle time; the warning and the end apply to file servers alone.
        if (!c->fserve)
            continue;
        // The warning goes out once per idle spell, and only while the file server is idle with
        // nothing waiting to send.
        if (limit >= 30 && c->idle >= limit - 30 && c->state == kChatOpen && !c->warned &&
            c->fs.stage == kFsIdle && c->out.empty()) {
            // The warning is no traffic of the peer: the count goes on
            // from where it stood.
            const int idle = c->idle;
            fserve_write(c, std::string(text_load_string(4106)) + "\n");
            c->warned = true;
            c->idle = idle;
        }
        if (c->idle >= limit)
            dccchat_end(c, text_fill_id(4107, {c->nick}));
    }
}

int tick_id = 0;
int repoint_id = 0;
int close_event_id = 0;

// A session whose connection is freed goes on with the replacement: its
// events fire and its own lines show that connection's nick.
void repoint(Connection* freed, Connection* replacement, bool at_exit)
{
    // At exit the sessions are left on the freed connection.
    if (at_exit)
        return;
    dccchat_each([&](DccChat* c) {
        if (c->conn == freed)
            c->conn = replacement;
    });
}

}  // namespace

void dccchat_connect_resolved(DccChat* c, const std::string& address)
{
    // Only a session still waiting for a DCC server's host lookup takes the answer: connecting,
    // server_step 1 and no socket yet.
    if (!c || c->state != kChatConnecting || c->server_step != 1 || c->socket >= 0)
        return;
    SockAddr probe;
    // The answer replaces the host name, so connect_out now finds a numeric address and connects.
    if (address.empty() || !sockaddr_from_text(address, c->port, probe)) {
        dccchat_end(c, text_load_string(1316));
        return;
    }
    c->ip = address;
    connect_out(c);
}

void dccchat_show_title(DccChat* c)
{
    // Shown as captions are: an old client's Latin-5 nick by the letters of
    // the chat window's character set.
    if (WindowRecord* rec = hwnd_of(c) ? win_record_of(hwnd_of(c)) : nullptr) {
        const std::string caption = std::string(c->fserve ? "Serve " : "Chat ") + c->nick +
                                    (c->address.empty() ? std::string() : " (" + c->address + ")");
        // The caption is set only when it differs from the current one.
        if (caption_get(rec) != caption)
            caption_set(rec, caption);
    }
}

DccChat* dccchat_find_by_proxy_key(int key)
{
    DccChat* found = nullptr;
    // Key 0 means no key; dccchat_close clears proxy_key to 0.
    if (key == 0)
        return nullptr;
    dccchat_each([&](DccChat* c) {
        if (!found && c->proxy_key == key)
            found = c;
    });
    return found;
}

void dccchat_proxy_connected(DccChat* c, int socket)
{
    // A socket the session no longer waits for is closed here rather than given to the session.
    if (!c || c->state != kChatConnecting || c->socket >= 0) {
        sock_close(socket);
        return;
    }
    c->socket = socket;
    connected(c);
}

void dccchat_proxy_bound(DccChat* c, std::uint32_t address, int port)
{
    if (!c || c->state != kChatConnecting)
        return;
    // The proxy has bound a port for the peer. The reply offer names the proxy's address and port
    // with the peer's token; a zero address or a lost server connection ends the session.
    if (!conn_is_connected(c->conn) || address == 0) {
        dccchat_end(c, text_load_string(1304));
        return;
    }
    c->port = static_cast<std::uint16_t>(port);
    dcc_send_ctcp(c->conn, c->nick,
                  "DCC CHAT chat " + std::to_string(address) + " " + std::to_string(port) + " " +
                      std::to_string(c->peer_token));
}

void dccchat_offer_resolved(DccChat* c, const std::string& address)
{
    // Only our own passive proxy offer, waiting on the lookup of its address, takes the answer.
    // The answer must be a nonzero IPv4 address.
    if (!c || c->state != kChatOffered || !c->passive || c->own_token == 0)
        return;
    SockAddr probe;
    if (address.empty() || !sockaddr_from_text(address, 0, probe) || sockaddr_ipv4(probe) == 0 ||
        !conn_is_connected(c->conn)) {
        dccchat_end(c, text_load_string(2008));
        return;
    }
    c->ip = address;
    send_proxy_offer(c);
}

// ---- Line reader ----

bool DccLineReader::feed(const char* data, std::size_t length, const std::function<bool(const std::string&)>& on_line)
{
    // pause is cleared at each feed; on_line may set it to stop after the current line.
    pause = false;
    // After a paused line the rest is kept for the next turn.
    auto hold_rest = [&](std::size_t next) {
        // Bytes after position next go to held, and pause is cleared so the next feed starts
        // fresh.
        pause = false;
        held.assign(data + next, length - next);
        return true;
    };
    for (std::size_t i = 0; i < length; ++i) {
        const char ch = data[i];
        // Carriage returns and tabs are dropped; lines end at '\n' only.
        if (ch == '\r' || ch == '\t')
            continue;
        if (ch == '\n') {
            std::string done;
            done.swap(line);
            if (!on_line(done))
                return false;
            if (pause)
                return hold_rest(i + 1);
            continue;
        }
        line += ch;
        // A line reaching kChatLineMax + 1 bytes without a newline is passed on early.
        // utf8_whole_length gives the length of its complete characters, so the bytes of an
        // unfinished UTF-8 character start the next line.
        if (line.size() >= kChatLineMax + 1) {
            // A character whose first bytes end the line starts the next
            // one instead: no character is cut in two.
            std::string done;
            done.swap(line);
            const std::size_t whole = utf8_whole_length(done);
            line = done.substr(whole);
            done.resize(whole);
            if (!on_line(done))
                return false;
            if (pause)
                return hold_rest(i + 1);
        }
    }
    return true;
}

bool DccLineReader::feed_held(const std::function<bool(const std::string&)>& on_line)
{
    std::string rest;
    // held is emptied before feeding, so a new pause can refill it with the rest.
    rest.swap(held);
    return feed(rest.data(), rest.size(), on_line);
}

// ---- Records ----

DccChat::~DccChat()
{
    // dccchat_close sets closed sockets to -1, so a session that was already closed closes nothing
    // here.
    if (socket >= 0)
        sock_close(socket);
    if (listen_socket >= 0)
        sock_close(listen_socket);
}

DccChat* dccchat_of(WindowRecord* rec)
{
    // Only live records of the two query subtypes carry a session; find never creates a slot.
    if (!rec || !win_is_record(rec) || rec->type != kWinQuery ||
        (rec->subtype != kQueryDccChat && rec->subtype != kQueryFserve))
        return nullptr;
    return rec->state_slots.find(dcc_chat_slot);
}

DccChat* dccchat_find_by_window(const QWidget* hwnd)
{
    return hwnd ? dccchat_of(win_record_of(hwnd)) : nullptr;
}

void dccchat_each(const std::function<void(DccChat*)>& fn)
{
    for (WindowRecord* rec = win_list; rec;) {
        // next is read before fn runs, since fn may close or free the record.
        WindowRecord* next = rec->next;
        if (DccChat* c = dccchat_of(rec))
            fn(c);
        rec = next;
    }
}

DccChat* dccchat_find_by_socket(int s)
{
    if (s < 0)
        return nullptr;
    DccChat* found = nullptr;
    dccchat_each([&](DccChat* c) {
        // A session matches by either its data socket or its listening socket.
        if (!found && (c->socket == s || c->listen_socket == s))
            found = c;
    });
    return found;
}

int dccchat_is_live(const DccChat* c)
{
    // Checks a stored pointer against the sessions of live windows.
    int live = 0;
    dccchat_each([&](DccChat* x) {
        if (x == c)
            live = 1;
    });
    return live;
}

DccChat* dccchat_find_by_nick(const std::string& nick, int fserve)
{
    // A session that is open goes before one still waiting for the peer (an
    // answered passive offer the peer never took) or one that has ended.
    DccChat* found = nullptr;
    dccchat_each([&](DccChat* c) {
        // fserve -1 takes either kind, 0 only chats, 1 only file servers.
        if (!text_equal_nocase(c->nick, nick) || (fserve >= 0 && c->fserve != (fserve == 1)))
            return;
        // Among matches an open one wins; otherwise the first in window-list order is kept.
        if (!found || (found->state != kChatOpen && c->state == kChatOpen))
            found = c;
    });
    return found;
}

int dccchat_running_sends_to(const std::string& nick, const std::string& address)
{
    const std::string unknown = text_load_string(5001);
    int count = 0;
    dcc_each_transfer([&](DccTransfer* t) {
        // Counts sends that are waiting or running. A transfer with an address, other than the
        // text of string 5001, is matched by address; otherwise it is matched by nick, without
        // case.
        if (t->kind != kDccSend || (t->state != kDccWaiting && t->state != kDccSending))
            return;
        const bool same = t->address.empty() || t->address == unknown ? text_equal_nocase(t->nick, nick)
                                                                        : t->address == address;
        if (same)
            ++count;
    });
    return count;
}

int dccchat_fserve_refusal(const std::string& nick, const std::string& address, int get_limit)
{
    // Returns 2605 when this peer already has get_limit sends, 2606 when dccsend_limit_reached,
    // else 0.
    if (dccchat_running_sends_to(nick, address) >= get_limit)
        return 2605;
    return dccsend_limit_reached() ? 2606 : 0;
}

// ---- Starting ----

int dccchat_start(const DccChatStart& st)
{
    Connection* conn = st.conn;
    if (!conn_is_live(conn))
        return 0;
    // The lock options may forbid chats and queries, or the file server.
    const bool own_fserve = st.mode == 1;
    if (lock_options.flags & (own_fserve ? kLockFserve : kLockDccChat)) {
        const std::string text = text_load_string(own_fserve ? 1333 : 1332);
        if (st.window)
            print_line(st.window, text, kColorInfoText);
        else
            irc_status_echo(conn, static_cast<int>(kColorInfoText), text);
        return 0;
    }
    // Only the first nick of a comma list is taken, and a channel name is refused.
    std::string nick = st.nick.substr(0, st.nick.find(','));
    if (nick.empty())
        return 0;
    if (isupport_is_chantype(nick.c_str(), conn))
        return 0;
    // A nick with a dot names a host, so the session goes to a DCC server instead; mode 2 (a
    // file-server request there) goes that way too.
    if (nick.find('.') != std::string::npos || st.mode == 2)
        return dccchat_connect_to_server(nick, st.mode, conn);
    if (!conn_is_connected(conn)) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_load_string(6004));
        return 0;
    }
    const bool fserve = st.mode == 1;
    DccChat* c = nullptr;
    if (!open_window(c, conn, nick.substr(0, kShortText), fserve) || !c)
        return 0;
    c->conn = conn;
    c->nick = nick.substr(0, kShortText);
    c->state = kChatOffered;
    // File-server sessions always close their window when they end.
    c->close_at_end = st.close_at_end || fserve;
    if (fserve) {
        c->fserve = true;
        if (!fserve_begin(c->fs, st.home, st.welcome, st.get_limit)) {
            dccchat_end(c, text_load_string(812));
            return 0;
        }
        c->fs.stage = kFsIdle;
        wire_fserve(c);
        show(c, text_fill_id(1331, {c->nick}));
    } else {
        show(c, text_fill_id(1330, {c->nick}));
    }
    const std::string notice =
        "NOTICE " + c->nick + " :DCC " + (fserve ? "Fserve" : "Chat") + " (" + local_address_text(conn) + ")\n";
    // There are three ways to offer. Behind the proxy the offer is passive. A plain passive offer
    // sends port 0 and our own token, and the peer listens. An active offer uses a listening
    // socket of our own and carries no token.
    if (!st.passive && dcc_proxy_serves(std::string())) {
        // Behind the proxy: a passive offer, so that the peer listens and we
        // connect through the proxy. It names the proxy's address (or ours).
        QPointer<QWidget> w = hwnd_of(c);
        // The proxy must be reachable first. The address named is the proxy host when
        // proxy_settings.use_ip is set, else our own. A numeric address is offered at once; a name
        // is looked up, and the offer goes out from dccchat_offer_resolved.
        if (!proxy_connect(std::string(), 0, -1, kProxyOwnerDcc, 0, c->conn)) {
            dccchat_end(c, text_load_string(1305));
            return 0;
        }
        c->passive = true;
        c->port = 0;
        c->own_token = win_alloc_id();
        c->ip = proxy_settings.use_ip ? proxy_settings.host.substr(0, kShortText) : local_address_text(conn);
        SockAddr probe;
        if (sockaddr_from_text(c->ip, 0, probe) && sockaddr_ipv4(probe) != 0) {
            send_proxy_offer(c);
            return 1;
        }
        // The lookup request may run handlers; the session must still be there to wait for the
        // answer.
        if (dns_lookup_request(w, c->nick, c->ip, 0, kDnsProxyOffer) && w && dccchat_find_by_window(w) == c)
            return 1;
        dccchat_end(c, text_load_string(2008));
        return 0;
    }
    if (st.passive) {
        c->passive = true;
        c->port = 0;
        c->own_token = win_alloc_id();
        c->ip = local_address_text(conn);
        irc_send_line(notice, kLineAutoReply, conn);
        dcc_send_ctcp(conn, c->nick, "DCC CHAT chat " + std::to_string(conn->local_ip) + " 0 " +
                                         std::to_string(c->own_token));
        show(c, text_load_string(1303));
        return 1;
    }
    int port = 0;
    // Active offer: on_listen accepts the peer on this socket.
    const int s = dcc_listen_socket(0, &port);
    if (s < 0) {
        dccchat_end(c, text_load_string(1304));
        return 0;
    }
    c->listen_socket = s;
    c->port = static_cast<std::uint16_t>(port);
    c->ip = local_address_text(conn);
    sock_async_select(s, WM_APP_DCCCHAT_LISTEN, FD_ACCEPT);
    irc_send_line(notice, kLineAutoReply, conn);
    dcc_send_ctcp(conn, c->nick, "DCC CHAT chat " + std::to_string(conn->local_ip) + " " + std::to_string(port));
    show(c, text_load_string(1303));
    return 1;
}

// ---- Sending ----

int dccchat_send_line(DccChat* c, const std::string& text)
{
    // Only an open session with a socket sends; an empty text succeeds without sending anything.
    if (!c || c->state != kChatOpen || c->socket < 0)
        return 0;
    if (text.empty())
        return 1;
    // Own traffic restarts the idle count and clears the warning.
    c->idle = 0;
    c->warned = false;
    // A file server's own output may still wait for the socket: the line
    // goes out whole after it or not at all, and a short send is never the
    // end of the session (its output retries on the write notification).
    if (c->fserve)
        return fserve_write(c, text + "\n") ? 1 : 0;
    // The line in the chat window's own character set: UTF-8 when it sends
    // UTF-8, else its font's code page, or JIS for Shift-JIS.
    std::string line = text;
    WindowRecord* window = win_record_of(hwnd_of(c));
    if (window) {
        charset_encode_outgoing(window, c->conn, line, kEncodeUtf8 | kEncodeCodepage);
        charset_encode_outgoing(window, c->conn, line, kEncodeJis | kEncodeJisAnyWindow);
    }
    // A write error or a full queue ends the session.
    if (!write_chat(c, line + "\n")) {
        dccchat_end(c, text_load_string(1320));
        return 0;
    }
    return 1;
}

int dccchat_say(DccChat* c, const std::string& text, bool shown)
{
    if (!c || c->state != kChatOpen)
        return 0;
    QPointer<QWidget> w = hwnd_of(c);
    const std::string own = conn_is_live(c->conn) ? conn_own_nick(c->conn) : std::string();
    // The text is cut into pieces of at most kChatLineMax bytes at whole UTF-8 characters, and
    // each piece is sent, then shown. A failure returns 0, and pieces already sent stay sent.
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        length = utf8_cut_length(std::string_view(text).substr(pos), kChatLineMax);
        const std::string piece = text.substr(pos, length);
        if (!dccchat_send_line(c, piece))
            return 0;
        if (shown && w && dccchat_find_by_window(w) == c) {
            // Our own line, shown as in a query: "<nick> text", or "> text"
            // while own messages go without the nick.
            const std::string head = opt(OPT_PREFIX_OWN_MESSAGES)
                                         ? "<" + nick_display_form(win_record_of(w), 1, own, c->conn) + "> "
                                         : std::string("> ");
            show(c, head + piece, kColorOwnText);
        }
    }
    // A file server held over the peer's DCC server sends no offers: "get"
    // fetches the file over a link of its own.
    if (w && dccchat_find_by_window(w) == c && c->fserve_request && text.size() > 4 &&
        text_equal_nocase(std::string_view(text).substr(0, 4), "get ")) {
        // Example: "get  file.txt" names "file.txt"; the name is cut to kShortText bytes.
        const std::size_t name_at = text.find_first_not_of(' ', 4);
        if (name_at != std::string::npos)
            dccget_from_server(c->conn, c->nick, c->ip, c->port, main_settings.fserve_home,
                               text.substr(name_at, kShortText));
    }
    return 1;
}

int dccchat_action(DccChat* c, const std::string& text, bool shown)
{
    if (!c || c->state != kChatOpen)
        return 0;
    // kChatLineMax - 9 leaves room for "\x01ACTION " (8 bytes) and the closing \x01, so the whole
    // line fits kChatLineMax.
    const std::string piece = text.substr(0, utf8_cut_length(text, kChatLineMax - 9));
    if (!dccchat_send_line(c, "\x01" "ACTION " + piece + "\x01"))
        return 0;
    if (shown)
        show(c, "* " + (conn_is_live(c->conn) ? conn_own_nick(c->conn) : std::string()) + " " + piece,
             kColorActionText);
    return 1;
}

// ---- Ending ----

void dccchat_close(DccChat* c)
{
    // Releases the proxy link, sockets, open file and queues, and marks the session ended. It
    // fires no event and keeps the window; dccchat_end and the window's free hook both call it.
    if (c->proxy_key) {
        proxy_close_by_key(kProxyOwnerDcc, c->proxy_key);
        c->proxy_key = 0;
    }
    if (c->socket >= 0) {
        sock_shutdown(c->socket, 2);
        sock_close(c->socket);
        c->socket = -1;
    }
    if (c->listen_socket >= 0) {
        sock_close(c->listen_socket);
        c->listen_socket = -1;
    }
    c->fs.file.reset();
    c->state = kChatEnded;
    c->server_step = 0;
    c->idle = 0;
    c->warned = false;
    c->queue.clear();
    c->queued = 0;
    c->out.clear();
}

void dccchat_end(DccChat* c, const std::string& reason)
{
    // ended makes the end run once, even when a handler below ends the session again.
    if (!c || c->ended)
        return;
    c->ended = true;
    QPointer<QWidget> w = hwnd_of(c);
    auto live = [&] { return w && dccchat_find_by_window(w) == c; };
    if (!reason.empty()) {
        print_options.timestamp = 1;
        echo_line(w, reason, kColorInfoText);
    }
    // Read before dccchat_close, which sets the state to ended.
    const bool was_open = c->state == kChatOpen || c->was_open;
    dccchat_close(c);
    // The order after the sockets close is CLOSE phase 1, then the close announcement for chats
    // (26 once open, 25 never opened), then CLOSE phase 0. Each step stops if the session went
    // away.
    if (!fire(c, "CLOSE", kEvClose, 1, std::string()))
        return;
    if (!c->fserve && !announce(c, was_open ? 26 : 25, std::string()))
        return;
    if (!fire(c, "CLOSE", kEvClose, 0, std::string()) || !live())
        return;
    int suffix = 0;
    // A session that never opened adds a text chosen by the DCC server's reply_code: 1324 for 150,
    // 1326 for 151, 1328 otherwise.
    if (!was_open)
        suffix = c->reply_code == 150 ? 1324 : c->reply_code == 151 ? 1326 : 1328;
    // When the window closes, the end text goes to the status window, provided that is a different
    // window.
    if (opt(OPT_DCC_CLOSE_CHAT_ON_END) || c->close_at_end) {
        std::string text = text_fill_id(c->fserve ? 1321 : 1322, {c->nick});
        if (suffix)
            text += text_load_string(suffix);
        if (QWidget* status = status_of(c); status && status != w.data())
            echo_line(status, text, kColorInfoText);
        // The window goes with its frame, as when the user closes it.
        win_close_request(w);
        return;
    }
    // When the window stays open, the text one id below the suffix (1323, 1325 or 1327) shows
    // there, followed by 1329.
    if (suffix)
        show(c, text_load_string(suffix - 1));
    show(c, text_load_string(1329));
}

// ---- Offers ----

namespace {

// "0.0.0.0", "::" or "::ffff:0.0.0.0": the address of no host, which a
// connection takes for this machine.
bool names_no_host(const SockAddr& a)
{
    // IPv4 0 is no host. For IPv6 every byte must be 0, except bytes 10 and 11, which may both be
    // 0xff; a single 0xff there names a host.
    if (sockaddr_family(a) == AF_INET)
        return sockaddr_ipv4(a) == 0;
    if (sockaddr_family(a) != AF_INET6)
        return false;
    const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(&a.storage)->sin6_addr.s6_addr;
    for (int i = 0; i < 16; ++i)
        if (b[i] != 0 && !((i == 10 || i == 11) && b[i] == 0xff))
            return false;
    return b[10] == b[11];
}

}  // namespace

DccChatOffer dccchat_parse_offer(std::string_view text)
{
    DccChatOffer o;
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // At most 8 words are split off; runs of spaces separate like one.
    while (i < text.size() && words.size() < 8) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t e = text.find(' ', i);
        if (e == std::string_view::npos)
            e = text.size();
        words.push_back(text.substr(i, e - i));
        i = e;
    }
    // DCC CHAT <protocol> <address> <port> [token]
    if (words.size() < 5 || !text_equal_nocase(words[0], "DCC") || !text_equal_nocase(words[1], "CHAT"))
        return o;
    // Accepts decimal only, at most 20 digits, checked against max after each digit, so the 64-bit
    // value cannot overflow for the limits used here.
    auto number = [](std::string_view w, std::uint64_t max, std::uint64_t& out) {
        if (w.empty() || w.size() > 20)
            return false;
        std::uint64_t v = 0;
        for (char ch : w) {
            if (ch < '0' || ch > '9')
                return false;
            v = v * 10 + static_cast<std::uint64_t>(ch - '0');
            if (v > max)
                return false;
        }
        out = v;
        return true;
    };
    std::uint64_t addr = 0, port = 0, token = 0;
    bool no_host = false;
    // The address is a 32-bit decimal number, or else any text sockaddr_from_text accepts, such as
    // an IPv6 address.
    if (number(words[3], 4294967295u, addr)) {
        o.address = static_cast<std::uint32_t>(addr);
        o.ip = dcc_address_text(o.address);
        no_host = o.address == 0;
    } else {
        SockAddr probe;
        if (!sockaddr_from_text(std::string(words[3]), 0, probe))
            return o;
        o.ip = sockaddr_ip_text(probe);
        o.address = sockaddr_ipv4(probe);
        no_host = names_no_host(probe);
    }
    // The port goes up to 65535; a token, if present, up to 2147483647, so it fits an int.
    if (!number(words[4], 65535, port))
        return o;
    if (words.size() > 5 && !number(words[5], 2147483647u, token))
        return o;
    // Example: "DCC CHAT chat 3232235777 5000" is accepted. "DCC CHAT chat 0 5000" is refused,
    // since address 0 needs port 0. "DCC CHAT chat 3232235777 0" is refused without a token, and
    // port 19 is always refused.
    o.port = static_cast<int>(port);
    o.token = static_cast<int>(token);
    o.has_token = words.size() > 5;
    // An address that names no host, in any of its forms, reaches this
    // machine's own services: only a passive offer may carry it.
    if (o.port == 19 || (o.port == 0 && !o.has_token) || (no_host && o.port != 0))
        return o;
    o.ok = true;
    return o;
}

void dccchat_on_offer(Connection* conn, const std::string& nick, const std::string& user_host, std::string_view text)
{
    if (!conn_is_live(conn))
        return;
    const DccChatOffer offer = dccchat_parse_offer(text);
    if (!offer.ok) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1606, {nick}));
        return;
    }
    // An answer to our own passive offer.
    if (offer.token != 0 && offer.port != 0) {
        // A token with a real port answers one of our passive offers: it must come on the same
        // connection, from the same nick, carrying our own_token.
        DccChat* own = nullptr;
        dccchat_each([&](DccChat* c) {
            if (!own && c->conn == conn && c->state == kChatOffered && c->own_token == offer.token &&
                text_equal_nocase(c->nick, nick))
                own = c;
        });
        if (own) {
            own->ip = offer.ip;
            own->port = static_cast<std::uint16_t>(offer.port);
            // The session now connects out to the peer's port instead of waiting.
            own->passive = false;
            own->address = user_host.substr(0, kShortText);
            if (dcc_proxy_serves(own->ip))
                show(own, text_load_string(1604));
            connect_out(own);
            return;
        }
    }
    // Sessions of this nick on this connection that have not ended count towards kChatsPerNickMax.
    // An offered chat of ours is set aside as reuse instead of being counted.
    int live = 0;
    DccChat* reuse = nullptr;
    dccchat_each([&](DccChat* c) {
        if (c->conn != conn || !text_equal_nocase(c->nick, nick) || c->fserve)
            return;
        if (c->state == kChatOffered && !reuse)
            reuse = c;
        else if (c->state != kChatEnded)
            ++live;
    });
    // Offers of the nick that still wait for the user count as sessions.
    for (const DccChatPending& p : pending_offers)
        live += p.conn == conn && text_equal_nocase(p.nick, nick);
    if (live >= kChatsPerNickMax) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1605, {nick}));
        return;
    }
    // Crossed offers: the peer's offer is taken and our listening socket dropped.
    if (reuse) {
        // We offered a chat to this nick too: take its offer at once.
        if (reuse->listen_socket >= 0) {
            sock_close(reuse->listen_socket);
            reuse->listen_socket = -1;
        }
        reuse->address = user_host.substr(0, kShortText);
        reuse->ip = offer.ip;
        reuse->port = static_cast<std::uint16_t>(offer.port);
        reuse->peer_token = offer.token;
        reuse->peer_passive = offer.passive();
        reuse->passive = false;
        reuse->state = kChatConnectPending;
        connect_out(reuse);
        return;
    }
    // At most kChatPendingMax offers wait at a time.
    if (static_cast<int>(pending_offers.size()) >= kChatPendingMax) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1605, {nick}));
        return;
    }
    DccChatPending p;
    p.id = ++last_pending_id;
    p.conn = conn;
    p.nick = nick.substr(0, kShortText);
    p.address = user_host.substr(0, kShortText);
    p.offer = offer;
    pending_offers.push_back(std::move(p));
    post_pending();
}

namespace {

// The sender of a waiting offer as the ignore list sees it: "nick!user@host"
// for an offer through the IRC server, "nick!id@address" for a caller of
// the DCC server.
std::string pending_sender(const DccChatPending& p)
{
    return p.server_socket >= 0 ? p.nick + "!id@" + p.address : p.nick + "!" + p.address;
}

}  // namespace

DccChatPending* dccchat_pending(int id)
{
    for (DccChatPending& p : pending_offers)
        if (p.id == id)
            return &p;
    return nullptr;
}

int dccchat_pending_count()
{
    return static_cast<int>(pending_offers.size());
}

void dccchat_answer(int id, int answer)
{
    // answer 2 rejects and ignores, any other positive value accepts, and anything else rejects.
    auto it = std::find_if(pending_offers.begin(), pending_offers.end(),
                           [id](const DccChatPending& p) { return p.id == id; });
    if (it == pending_offers.end())
        return;
    // The offer is moved out and erased before anything runs, so handlers during acceptance see it
    // gone.
    DccChatPending p = std::move(*it);
    pending_offers.erase(it);
    announced.erase(std::remove(announced.begin(), announced.end(), id), announced.end());
    if (answer > 0 && answer != 2) {
        accept_offer(p);
        return;
    }
    const bool via_server = p.server_socket >= 0;
    if (via_server) {
        // A DCC server caller is told "151 rejected" (13 bytes) before its socket closes.
        sock_send(p.server_socket, "151 rejected\n", 13);
        sock_shutdown(p.server_socket, 2);
        sock_close(p.server_socket);
    }
    if (answer == 2 && conn_is_live(p.conn)) {
        // Rejected and ignored: the sender's host is ignored for DCC, and
        // every other waiting offer from it goes too. A caller of the DCC
        // server chose its nick itself; it is known by its address alone.
        std::string mask = pending_sender(p);
        // Type 2 gives "*!*@host"; if the sender cannot be masked, the nick alone is ignored.
        if (!mask_address(mask, 2, false))
            mask = p.nick + "!*@*";
        script_exec_plain_command(p.conn->status_window, (via_server ? "!ignore -wdu " : "!ignore -du ") + mask,
                                  p.conn, 1);
        for (auto o = pending_offers.begin(); o != pending_offers.end();) {
            // Every other waiting offer on the same connection whose sender matches the mask goes
            // too, with no answer sent.
            if (o->conn == p.conn && wild_match(mask, pending_sender(*o), 0, 1)) {
                if (o->server_socket >= 0) {
                    sock_shutdown(o->server_socket, 2);
                    sock_close(o->server_socket);
                }
                const int gone = o->id;
                announced.erase(std::remove(announced.begin(), announced.end(), gone), announced.end());
                o = pending_offers.erase(o);
            } else {
                ++o;
            }
        }
    }
}

int dccchat_pending_from(const std::string& ip, bool fserve)
{
    int n = 0;
    // Counts waiting offers from this address of one kind: file-server requests (110) or all
    // others.
    for (const DccChatPending& p : pending_offers)
        n += p.offer.ip == ip && (p.reply_code == 110) == fserve;
    return n;
}

void dccchat_from_server(Connection* conn, int socket, const std::string& nick, const std::string& ip,
                         unsigned code, int port)
{
    // When no offer can be added, the caller gets "150 unavailable" (16 bytes) and is
    // disconnected.
    if (!conn_is_live(conn) || static_cast<int>(pending_offers.size()) >= kChatPendingMax) {
        sock_send(socket, "150 unavailable\n", 16);
        sock_close(socket);
        return;
    }
    DccChatPending p;
    p.id = ++last_pending_id;
    p.conn = conn;
    p.nick = nick.substr(0, kShortText);
    p.address = ip;
    p.offer.ok = true;
    p.offer.ip = ip;
    p.offer.port = port;
    p.server_socket = socket;
    // Code 110 marks a file-server request for on_pending and accept_server_request.
    p.reply_code = code;
    pending_offers.push_back(std::move(p));
    post_pending();
}

int dccchat_connect_to_server(const std::string& text, int mode, Connection* conn)
{
    std::string first, second;
    {
        // The first two words are taken: "nick host[:port]" or just "host[:port]", with the host
        // told apart by its dot.
        std::size_t i = text.find_first_not_of(' ');
        std::size_t e = i == std::string::npos ? i : text.find(' ', i);
        if (i != std::string::npos)
            first = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (e != std::string::npos) {
            i = text.find_first_not_of(' ', e);
            if (i != std::string::npos)
                second = text.substr(i, text.find(' ', i) - i);
        }
    }
    std::string nick, address;
    if (first.find('.') != std::string::npos) {
        // Given only a host, the host stands as the nick too.
        nick = address = first;
    } else if (second.find('.') != std::string::npos) {
        nick = first;
        address = second;
    } else {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1309, {text}));
        return 0;
    }
    int port = dccserver_settings.port;
    const std::size_t colon = address.find(':');
    if (colon != std::string::npos) {
        port = std::atoi(address.c_str() + colon + 1);
        address.resize(colon);
        if (nick.find(':') != std::string::npos)
            nick.resize(nick.find(':'));
    }
    if (port <= 0 || port > 65535) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1309, {text}));
        return 0;
    }
    DccChat* c = nullptr;
    if (!open_window(c, conn, nick.substr(0, kShortText), false) || !c)
        return 0;
    c->conn = conn;
    c->nick = nick.substr(0, kShortText);
    c->ip = address.substr(0, kShortText);
    c->address = c->ip;
    c->port = static_cast<std::uint16_t>(port);
    // The session starts pending in server_step 1: connected sends the request and server_reply
    // reads the answer. Mode 2 asks for a file server.
    c->state = kChatConnectPending;
    c->server_step = 1;
    c->fserve_request = mode == 2;
    show(c, text_load_string(1311));
    show(c, text_fill_id(1313, {c->ip, std::to_string(port)}));
    show(c, text_fill_id(1334, {time_ctime_text(std::time(nullptr))}));
    show(c, text_load_string(1303));
    connect_out(c);
    return 1;
}

// ---- The window manager's calls ----

void dccchat_window_opened(WindowRecord* rec)
{
    // Creates the window's session slot and ties the session to the window's connection.
    DccChat& c = rec->state_slots.get(dcc_chat_slot);
    c.window = rec;
    chat_session_attach(rec, &c);
    c.conn = rec->conn;
}

void dccchat_close_window(WindowRecord* rec)
{
    DccChat* c = dccchat_of(rec);
    if (!c)
        return;
    // A session not yet ended is marked ended first, so dccchat_end does nothing while the window
    // goes.
    if (!c->ended && c->state != kChatEnded) {
        c->ended = true;
        dccchat_close(c);
    }
    dccchat_close(c);
}

int dccchat_still_live(WindowRecord* rec)
{
    // A record counts as live while win_is_record knows it.
    return win_is_record(rec) ? 1 : 0;
}

namespace {

// The user closes a chat's or file server's window: its "CLOSE" carries the
// session, as at the session's own end. The session counts as ended from the
// first pass on, so an end that a handler (or the peer, meanwhile) brings
// about raises no second one.
bool window_close_event(WindowRecord* rec, int pre)
{
    DccChat* c = dccchat_of(rec);
    if (!c)
        return false;
    c->ended = true;
    // The event fires in the phase the window closing passes; its result is not used.
    fire(c, "CLOSE", kEvClose, pre, std::string());
    return true;
}

}  // namespace

QWidget* dccchat_window_by_nick(const std::string& nick, CommandCall&)
{
    // Inside an event fired for a session, that session wins when its nick matches, even over
    // another session of the same nick. Otherwise any session of the nick is taken, an open one
    // first.
    EventFireContext* ctx = event_current_context();
    if (ctx && ctx->source && ctx->source->dcc_chat) {
        DccChat* c = static_cast<DccChat*>(ctx->source->dcc_chat);
        if (dccchat_is_live(c) && text_equal_nocase(c->nick, nick))
            return hwnd_of(c);
    }
    DccChat* c = dccchat_find_by_nick(nick, -1);
    return c ? hwnd_of(c) : nullptr;
}

// ---- Install ----

void dcc_chat_install()
{
    // Hooks the four socket and pending messages, the one-second tick, connection repointing and
    // window close events; dcc_chat_uninstall undoes them in reverse order.
    frame_set_handler(WM_APP_DCCCHAT_CONNECT, on_connect);
    frame_set_handler(WM_APP_DCCCHAT_LISTEN, on_listen);
    frame_set_handler(WM_APP_DCCCHAT_PENDING, on_pending);
    frame_set_handler(WM_APP_DCCCHAT_SOCKET, on_socket);
    tick_second.add_once(tick_id, kTickDccChats, idle_tick);
    conn_repoint.add_once(repoint_id, kRepointDccChats, repoint);
    win_close_event_due.add_once(close_event_id, kCloseEventDccChats, window_close_event);
    dcc_chat_commands_register();
    dcc_chat_window_install();
    // Chat and file-server windows: the chat's state goes with the window.
    WindowKind kind;
    kind.opening = dccchat_window_opened;
    kind.free = dccchat_close_window;
    kind.still_live = dccchat_still_live;
    // Both kinds share the same hooks, so a session's DccChat is created and freed with its
    // window.
    win_kind_register(kWinQuery, kQueryDccChat, kind);
    win_kind_register(kWinQuery, kQueryFserve, kind);
}

void dcc_chat_uninstall()
{
    win_kind_remove(kWinQuery, kQueryDccChat);
    win_kind_remove(kWinQuery, kQueryFserve);
    dcc_chat_window_uninstall();
    win_close_event_due.drop(close_event_id);
    conn_repoint.drop(repoint_id);
    tick_second.drop(tick_id);
    frame_set_handler(WM_APP_DCCCHAT_CONNECT, nullptr);
    frame_set_handler(WM_APP_DCCCHAT_LISTEN, nullptr);
    frame_set_handler(WM_APP_DCCCHAT_PENDING, nullptr);
    frame_set_handler(WM_APP_DCCCHAT_SOCKET, nullptr);
}
