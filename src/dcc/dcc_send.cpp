// DCC send: offers one local file to a nick, streams it over a direct TCP
// link in blocks, and counts the receiver's acknowledgements. A send is done
// only once every byte was acknowledged.
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "core/files.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "dcc/dcc_transfer_link.h"
#include "script/events/event_index.h"
#include "display/second_tick.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "irc/link/lookups.h"
#include "irc/link/receive.h"
#include "irc/link/send_queue.h"
#include "irc/numerics/isupport.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "app/locks.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"
#include "app/window_open.h"

namespace {

// One block buffer for every send: all of them run on this thread.
char block_buffer[65536];

// Blocks written before the pump yields to the event loop, and reads of
// acknowledgements before their reader does.
constexpr int kBlocksPerTurn = 20;
constexpr int kAckReadsPerTurn = 20;

void start_sending(DccTransfer* t);
void server_request(DccTransfer* t);
void server_reply(DccTransfer* t);

// A send waits (offered or connecting) and then sends; a DCC server it
// connects to is asked in phase 1 and answers in 2 (3: the caller's
// answer to our own server's "131").
class SendLink final : public DccTransferLink {
public:
    constexpr SendLink() : DccTransferLink({
        kDccSend, kDccWaiting, kDccSending, kDccWaiting, 1, WM_APP_DCCSEND_SOCKET,
        5007, 5008, 5008, 5026, 4103,
    }) {}

private:
    void start(DccTransfer* t) const override { start_sending(t); }
    void server_request(DccTransfer* t) const override { ::server_request(t); }
    void server_reply(DccTransfer* t) const override { ::server_reply(t); }
    void finish(DccTransfer* t, const std::string& status) const override { dccsend_finish(t, status); }
};
const SendLink send_link;

// The file's name as the offer lines carry it: a control character (a line
// break, the CTCP marker) a file name may hold here would end the line or
// the request early, so each becomes "_".
std::string wire_name(const std::string& file)
{
    std::string name = file;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32)
            c = '_';
    return name;
}

// Writes the offer lines: the notice, then the CTCP offer.
void announce(DccTransfer* t, std::uint32_t address)
{
    Connection* conn = t->conn;
    dcc_set_status(t, text_load_string(5009));
    const std::string file = wire_name(t->file);
    irc_send_line("NOTICE " + t->nick + " :DCC Send " + file + " (" + conn->local_ip_text + ")\n", kLineAutoReply,
                  conn);
    std::string name = dcc_offer_name(file, opt(OPT_DCC_SPACES_TO_UNDERSCORES) != 0);
    dcc_send_ctcp(conn, t->nick, dcc_send_offer_text(name, address, t->port, t->size, t->token, t->token != 0));
    dcc_set_status(t, text_load_string(5010));
}

// Acknowledgement readers by socket: a word split across reads is kept in
// the reader until its last byte comes.
RecordSlot<DccAckReader> ack_reader_slot;

void start_sending(DccTransfer* t)
{
    dcc_link_begin(t, kDccSending);
    // A window that served an earlier send (resent, or taken over) keeps
    // nothing of its words.
    if (t->window)
        t->window->state_slots.reset(ack_reader_slot);
    t->file_handle = dccsend_open_file(t->path);
    if (t->file_handle < 0) {
        dccsend_finish(t, text_load_string(5003));
        return;
    }
    dcc_set_status(t, text_load_string(5012));
    sock_set_keepalive(t->socket);
    if (t->resume > 0) {
        t->resume = std::min(t->resume, t->size);
        t->position = t->acked = t->resume;
        dcc_set_status(t, text_load_string(5013));
    } else {
        dcc_set_status(t, text_load_string(5014));
    }
    if (!dcc_announce_transfer(t, 31))
        return;
    if (t->size == 0 || t->position >= t->size) {
        t->acked = t->size;
        dccsend_finish(t, std::string());
        return;
    }
    sock_async_select(t->socket, WM_APP_DCCSEND_DATA, FD_READ | FD_WRITE | FD_CLOSE);
}

void pump(DccTransfer* t)
{
    // A send held back by the speed limit waits for its re-poll.
    if (sock_defer_poll(WM_APP_DCCSEND_DATA, t->socket, FD_WRITE, 1))
        return;
    for (int n = 0; t->state == kDccSending; ++n) {
        if (n == kBlocksPerTurn) {
            post_app_message(WM_APP_DCCSEND_DATA, static_cast<uintptr_t>(t->socket), FD_WRITE);
            return;
        }
        int block = dccsend_block_size(opt(OPT_DCC_PACKET_SIZE));
        if (t->speed_limited) {
            block = dccsend_block_for_cps(block, t);
            if (block == 0) {
                if (sock_defer_poll(WM_APP_DCCSEND_DATA, t->socket, FD_WRITE, 0))
                    return;
                block = 512;
            }
        }
        block = std::clamp(block, 512, 65536);
        std::int64_t left = t->size - t->position;
        if (left <= 0)
            return;
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, block));
        ssize_t got = ::pread(t->file_handle, block_buffer, want, t->position);
        if (got < 0) {
            dccsend_finish(t, text_load_string(5015));
            return;
        }
        if (got == 0)
            return;
        long sent = sock_send(t->socket, block_buffer, static_cast<std::size_t>(got));
        if (sent < 0) {
            if (sock_last_error() != WSAEWOULDBLOCK)
                dccsend_finish(t, text_load_string(5018));
            return;
        }
        // Only a block that went out counts as traffic: a receiver that
        // takes nothing lets the send time out.
        if (sent > 0)
            t->idle = 0;
        t->position += sent;
        t->second_bytes += sent;
        dcc_link_progress(t);
        if (!opt(OPT_DCC_FAST_SEND)) {
            post_app_message(WM_APP_DCCSEND_DATA, static_cast<uintptr_t>(t->socket), FD_WRITE);
            return;
        }
    }
}

// Reads acknowledgement words; ends the send once all bytes are
// acknowledged or the receiver closed. A word that counts more than was
// written is a receiver that lies about what it has: the send fails.
void read_acks(DccTransfer* t, DccAckReader& reader, bool closing)
{
    char buf[4096];
    for (int reads = 0;; ++reads) {
        // A receiver that writes faster than it is read (words it does not
        // mean) gets a share per turn: the rest waits for the next turn of
        // the event loop, as a get's data does.
        if (reads == kAckReadsPerTurn) {
            post_app_message(WM_APP_DCCSEND_DATA, static_cast<uintptr_t>(t->socket), closing ? FD_CLOSE : FD_READ);
            return;
        }
        long n = sock_recv(t->socket, buf, sizeof buf);
        if (n < 0) {
            if (sock_last_error() == WSAEWOULDBLOCK) {
                if (closing)
                    dccsend_finish(t, std::string());
                else if (t->position < t->size)
                    pump(t);
                return;
            }
            dccsend_finish(t, text_load_string(5018));
            return;
        }
        if (n == 0) {
            dccsend_finish(t, std::string());
            return;
        }
        std::int64_t word = t->acked;
        if (!reader.feed(buf, static_cast<std::size_t>(n), word))
            continue;
        // Only a word that moves on counts as traffic: old words repeated
        // keep no send alive past the time-out.
        switch (dccsend_ack_verdict(t->acked, t->position, t->size, word)) {
        case kDccAckBeyond:
            dccsend_finish(t, text_load_string(5018));
            return;
        case kDccAckAll:
            t->acked = word;
            dccsend_finish(t, std::string());
            return;
        case kDccAckMore:
            t->idle = 0;
            t->acked = word;
            dcc_link_progress(t);
            break;
        default:
            break;
        }
    }
}


DccAckReader& reader_of(DccTransfer* t)
{
    DccAckReader& r = t->window->state_slots.get(ack_reader_slot);
    r.width = dcc_ack_width(t->size);
    return r;
}

void connect_out(DccTransfer* t)
{
    t->state = kDccWaiting;
    t->idle = 0;
    if (dcc_proxy_serves(t->address)) {
        dcc_set_status(t, text_load_string(5006));
        dcc_link_proxy(t, t->address, t->port, kProxyModeConnect);
        return;
    }
    SockAddr peer;
    if (!sockaddr_from_text(t->address, t->port, peer)) {
        // A DCC server named by its host: connect once the lookup answers.
        if (t->server_phase == 1 && t->window &&
            dns_lookup_request(t->window->hwnd.get(), t->nick, t->address, 0, kDnsSendConnect))
            return;
        dccsend_finish(t, text_load_string(5005));
        return;
    }
    send_link.connect(t, peer);
}

std::string own_nick(DccTransfer* t)
{
    return conn_is_live(t->conn) ? conn_own_nick(t->conn) : std::string("kest");
}

// Connected to a peer's DCC server: the "120" request goes out and the
// answer is awaited.
void server_request(DccTransfer* t)
{
    t->server_phase = 2;
    t->idle = 0;
    sock_async_select(t->socket, WM_APP_DCCSEND_SOCKET, FD_READ | FD_CLOSE);
    const std::string line = "120 " + own_nick(t) + " " + std::to_string(t->size) + " " + wire_name(t->file) + "\n";
    if (!dcc_write_server_line(t, line))
        dccsend_finish(t, text_load_string(5018));
}

// A send the own DCC server made for a "130" that was not taken up: it goes
// without a word, with its window.
void drop_server_send(DccTransfer* t)
{
    dcc_transfer_drop(t);
}

// The answer of a DCC server: "121 nick position" to our "120", or the
// caller's "132 nick position" after our "131". Sending starts at the
// position; any other line ends the send.
void server_reply(DccTransfer* t)
{
    DccServerRequest r;
    const int got = dcc_read_server_reply(t, r);
    if (got == 0)
        return;
    const bool caller = t->server_phase == 3;
    if (got > 0)
        t->server_reply = static_cast<unsigned>(r.number);
    if (got < 0 || r.number != (caller ? 132 : 121)) {
        if (caller)
            drop_server_send(t);
        else
            dccsend_finish(t, std::string());
        return;
    }
    std::int64_t position = 0;
    const std::string word = r.rest.substr(0, r.rest.find(' '));
    if (!dcc_parse_size(word, position))
        position = 0;
    if (!caller)
        dcc_rename_transfer(t, r.nick);
    t->server_phase = 0;
    t->resume = position;
    start_sending(t);
}

int offer_send(DccTransfer* t, bool to_server, const std::string& server_address, int server_port);

// The size of a file to send; false, with the message that says so, when it
// has no name, is not there or cannot be read.
bool sendable_size(Connection* conn, const std::string& path, const std::string& file, const std::string& nick,
                   std::int64_t& size)
{
    std::uint64_t bytes = 0;
    if (file.empty() || !file_exists(path, 1) || !file_size64(path, bytes) ||
        bytes > static_cast<std::uint64_t>(INT64_MAX)) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText),
                        text_fill_id(5002, {file, nick, text_load_string(5003)}));
        return false;
    }
    size = static_cast<std::int64_t>(bytes);
    return true;
}

}  // namespace

void dccsend_connect_resolved(DccTransfer* t, const std::string& address)
{
    if (!t || t->kind != kDccSend || t->state != kDccWaiting || t->server_phase != 1 || t->socket >= 0)
        return;
    SockAddr probe;
    if (address.empty() || !sockaddr_from_text(address, t->port, probe)) {
        dccsend_finish(t, text_load_string(5005));
        return;
    }
    t->address = address;
    connect_out(t);
}

int dccsend_open_file(const std::string& path)
{
    return file_open_plain(path, O_RDONLY);
}

int dccsend_ack_verdict(std::int64_t acked, std::int64_t position, std::int64_t size, std::int64_t word)
{
    if (word <= acked)
        return kDccAckNothing;
    if (word > position)
        return kDccAckBeyond;
    return word >= size ? kDccAckAll : kDccAckMore;
}

int dccsend_limit_reached()
{
    const int limit = opt(OPT_DCC_MAX_SENDS);
    int running = 0;
    dcc_each_transfer([&](DccTransfer* t) {
        if (t->kind == kDccSend && t->automatic && (t->state == kDccWaiting || t->state == kDccSending))
            ++running;
    });
    return limit > 0 && running >= limit ? 1 : 0;
}

int dccsend_server_target(const std::string& text, std::string& nick, std::string& address, int& port)
{
    const std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return 0;
    const std::size_t e = text.find(' ', i);
    std::string first = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    std::string second;
    if (e != std::string::npos) {
        const std::size_t j = text.find_first_not_of(' ', e);
        if (j != std::string::npos)
            second = text.substr(j, text.find(' ', j) - j);
    }
    if (first.find('.') != std::string::npos) {
        address = first;
        nick = second.empty() ? first : second;
    } else if (second.find('.') != std::string::npos) {
        address = second;
        nick = first;
    } else {
        return 0;
    }
    port = 59;
    const std::size_t colon = address.find(':');
    if (colon != std::string::npos) {
        const std::string digits = address.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        port = std::atoi(digits.c_str());
        address.resize(colon);
        if (nick.find(':') != std::string::npos)
            nick.resize(nick.find(':'));
    }
    if (address.empty() || address.size() > kShortText || port <= 0 || port > 65535 || nick.empty())
        return 0;
    nick = nick.substr(0, kShortText);
    return 1;
}

int dccsend_from_server(Connection* conn, const std::string& nick, const std::string& address,
                        const std::string& path, int socket, int port)
{
    std::uint64_t size = 0;
    if (!file_exists(path, 1) || !file_size64(path, size) || size > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    const std::size_t slash = path.rfind('/');
    DccTransfer* t = dcc_open_automatic_send(conn, nick, path, opt(OPT_DCC_MINIMISE_AUTO_GETS));
    if (!t)
        return 0;
    t->folder = path.substr(0, slash + 1);
    t->path = path;
    t->size = static_cast<std::int64_t>(size);
    t->automatic = true;
    t->speed_limited = true;
    t->address = address;
    t->peer = address;
    t->port = static_cast<std::uint16_t>(port);
    t->server_mode = 2;
    t->server_phase = 3;
    t->state = kDccWaiting;
    t->socket = socket;
    dcc_transfer_opened.fire(t);
    dcc_set_status(t, text_load_string(5010));
    sock_async_select(socket, WM_APP_DCCSEND_SOCKET, FD_READ | FD_CLOSE);
    if (!dcc_write_server_line(t, "131 " + own_nick(t) + " " + std::to_string(t->size) + "\n")) {
        drop_server_send(t);
        return 1;
    }
    return 1;
}

int dccsend_block_size(int packet_size)
{
    int b = 512;
    while (b < packet_size && b < 65536)
        b <<= 1;
    return b;
}

int dccsend_block_for_cps(int block, const DccTransfer* own)
{
    const std::int64_t limit = opt(OPT_DCC_MAX_SEND_RATE);
    if (limit <= 0)
        return block;
    std::int64_t moved = 0;
    std::int64_t running = 0;
    std::int64_t sharing = 0;
    dcc_each_transfer([&](DccTransfer* s) {
        if (s->kind == kDccSend && (s->state == kDccWaiting || s->state == kDccSending)) {
            moved += s->second_bytes;
            ++running;
            if (s->state == kDccSending && s->speed_limited)
                ++sharing;
        }
    });
    // A send whose receiver answers first would otherwise take the whole
    // second each second: it waits once it has had its part.
    if (own && own->speed_limited && own->state == kDccSending &&
        own->second_bytes >= limit / std::max<std::int64_t>(sharing, 1))
        return 0;
    if (limit < moved)
        return 0;
    const std::int64_t share = (limit - moved) / std::max<std::int64_t>(running, 1);
    if (share < block)
        return static_cast<int>(std::max<std::int64_t>(share, 512));
    return block;
}

int dccsend_start(const DccSendRequest& r)
{
    Connection* conn = r.conn;
    // The lock options may forbid sending.
    if (lock_options.flags & kLockDccSend) {
        if (r.window)
            print_line(r.window, text_load_string(5027), kColorInfoText);
        else
            irc_status_echo(conn, static_cast<int>(kColorInfoText), text_load_string(5027));
        return 0;
    }
    // Without a nick or a file the user is asked for them; a request made
    // without the user stops here.
    if (r.nick.empty() || r.path.empty() || r.path.find('*') != std::string::npos)
        return r.automatic ? 0 : dcc_send_dialog(r);
    std::string nick = r.nick.substr(0, r.nick.find(','));
    if (nick.empty() || isupport_is_chantype(nick.c_str(), conn))
        return 0;
    // A target with a dot is a peer's DCC server: "address[:port]" or
    // "nick address[:port]".
    std::string server_address;
    int server_port = 0;
    const bool to_server = nick.find('.') != std::string::npos;
    if (to_server) {
        std::string server_nick;
        if (!dccsend_server_target(nick, server_nick, server_address, server_port)) {
            irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(1309, {nick}));
            return 0;
        }
        nick = server_nick;
    } else if (!conn_is_connected(conn) || !conn_has_local_ip(conn)) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(2227, {"dcc"}));
        return 0;
    }
    std::string path = r.path;
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::int64_t size = 0;
    if (!sendable_size(conn, path, file, nick, size))
        return 0;
    DccTransfer* t = r.automatic ? dcc_open_automatic_send(conn, nick, path, r.minimised)
                                 : dcc_open_transfer(kDccSend, conn, nick, file, r.minimised);
    if (!t)
        return 0;
    t->folder = folder;
    t->path = path;
    t->size = size;
    t->automatic = r.automatic;
    t->speed_limited = r.speed_limited;
    t->close_when_done = r.close_when_done;
    t->passive = r.passive;
    return offer_send(t, to_server, server_address, server_port);
}

int dccsend_restart(DccTransfer* t)
{
    if (!t || t->kind != kDccSend || !t->ended || t->done || !win_is_record(t->window))
        return 0;
    Connection* conn = t->conn;
    if (!conn_is_live(conn))
        return 0;
    const bool to_server = t->server_mode == 1;
    if (!to_server && (!conn_is_connected(conn) || !conn_has_local_ip(conn))) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(2227, {"dcc"}));
        return 0;
    }
    std::int64_t size = 0;
    if (!sendable_size(conn, t->path, t->file, t->nick, size)) {
        // The window the user clicked in says why nothing was sent again.
        dcc_set_status(t, text_load_string(5003));
        return 0;
    }
    // The record and its window stay; everything the last run counted goes.
    dcc_transfer_close(t);
    DccTransfer fresh;
    fresh.kind = t->kind;
    fresh.window = t->window;
    fresh.conn = conn;
    fresh.nick = t->nick;
    fresh.folder = t->folder;
    fresh.file = t->file;
    fresh.path = t->path;
    fresh.size = size;
    fresh.automatic = t->automatic;
    fresh.speed_limited = t->speed_limited;
    fresh.passive = opt(OPT_DCC_PASSIVE) != 0;
    const std::string server_address = t->address;
    const int server_port = t->port;
    *t = fresh;
    return offer_send(t, to_server, server_address, server_port);
}

namespace {

// Offers a send whose record is made: shown as waiting, then offered to a
// peer's DCC server, as a passive offer, through the firewall proxy, or from
// a listening socket of its own.
int offer_send(DccTransfer* t, bool to_server, const std::string& server_address, int server_port)
{
    Connection* conn = t->conn;
    t->address = text_load_string(5001);
    t->state = kDccWaiting;
    dcc_transfer_opened.fire(t);
    dcc_set_status(t, text_load_string(5004));
    if (to_server) {
        t->address = server_address;
        t->peer = server_address;
        t->port = static_cast<std::uint16_t>(server_port);
        t->passive = false;
        t->server_mode = 1;
        t->server_phase = 1;
        connect_out(t);
        return t->ended ? 0 : 1;
    }
    if (t->passive) {
        t->port = 0;
        t->token = win_alloc_id();
        announce(t, 4294967295u);
        return 1;
    }
    if (dcc_proxy_serves(std::string())) {
        // The proxy listens for the receiver; the offer names its address.
        dcc_link_proxy(t, "0.0.0.0", 0, kProxyModeBind);
        return 1;
    }
    int port = 0;
    int s = dcc_listen_socket(0, &port);
    if (s < 0) {
        dccsend_finish(t, text_load_string(5007));
        return 0;
    }
    t->listen_socket = s;
    t->port = static_cast<std::uint16_t>(port);
    sock_async_select(s, WM_APP_DCCSEND_LISTEN, FD_ACCEPT);
    announce(t, conn->local_ip);
    return 1;
}

}  // namespace

void dccsend_proxy_bound(DccTransfer* t, std::uint32_t address, int port)
{
    t->port = static_cast<std::uint16_t>(port);
    announce(t, address);
}

void dccsend_proxy_connected(DccTransfer* t, int socket)
{
    t->socket = socket;
    if (t->address == text_load_string(5001))
        t->address = proxy_settings.host;
    if (t->server_phase == 1) {
        server_request(t);
        return;
    }
    start_sending(t);
}

int dccsend_take_passive_reply(Connection* conn, const std::string& nick, const DccOffer& offer)
{
    if (offer.token == 0 || offer.port == 0)
        return 0;
    DccTransfer* found = nullptr;
    dcc_each_transfer([&](DccTransfer* t) {
        if (!found && t->kind == kDccSend && t->conn == conn && t->state == kDccWaiting && t->port == 0 &&
            t->token == offer.token && t->socket < 0 && text_equal_nocase(t->nick, nick))
            found = t;
    });
    if (!found)
        return 0;
    found->address = offer.address_text;
    found->port = static_cast<std::uint16_t>(offer.port);
    connect_out(found);
    return 1;
}

int dccsend_resume(Connection* conn, const std::string& nick, const DccOffer& offer)
{
    DccTransfer* found = nullptr;
    dcc_each_transfer([&](DccTransfer* t) {
        if (!found && t->kind == kDccSend && t->conn == conn && t->state == kDccWaiting && t->socket < 0 &&
            t->port == offer.port && t->token == offer.token && text_equal_nocase(t->nick, nick))
            found = t;
    });
    if (!found || offer.size < 0)
        return 0;
    found->resume = std::min(offer.size, found->size);
    std::string name = found->file;
    if (opt(OPT_DCC_SPACES_TO_UNDERSCORES))
        std::replace(name.begin(), name.end(), ' ', '_');
    dcc_send_ctcp(conn, found->nick,
                  dcc_resume_text("ACCEPT", name, found->port, offer.size, found->token, found->token != 0));
    return 1;
}

intptr_t dccsend_on_listen(uintptr_t s, intptr_t)
{
    send_link.accept(static_cast<int>(s));
    return 0;
}

intptr_t dccsend_on_connect(uintptr_t s, intptr_t word)
{
    send_link.connected(static_cast<int>(s), word);
    return 0;
}

intptr_t dccsend_on_data(uintptr_t s, intptr_t word)
{
    DccTransfer* t = dcc_transfer_by_socket(static_cast<int>(s));
    if (!t || t->kind != kDccSend || t->state != kDccSending || t->socket != static_cast<int>(s))
        return 0;
    // A socket error ends the send whatever event it came with.
    if (WSAGETSELECTERROR(word)) {
        dccsend_finish(t, text_load_string(5018));
        return 0;
    }
    switch (WSAGETSELECTEVENT(word)) {
    case FD_WRITE:
        pump(t);
        break;
    case FD_READ:
        read_acks(t, reader_of(t), false);
        break;
    case FD_CLOSE:
        read_acks(t, reader_of(t), true);
        break;
    default:
        break;
    }
    return 0;
}

void dccsend_tick()
{
    send_link.tick(opt(OPT_DCC_SEND_TIMEOUT));
}

void dccsend_finish(DccTransfer* t, const std::string& status)
{
    if (!t || t->ended)
        return;
    const bool sending = t->state == kDccSending;
    dcc_link_end(t, sending && t->position >= t->size && t->acked >= t->size);
    const bool timed_out = t->state == kDccTimedOut;
    if (!dcc_fire_end_event(t, t->done ? "FILESENT" : "SENDFAIL", t->done ? kEvFileSent : kEvSendFail))
        return;
    const std::string detail = dcc_link_time_speed(t);
    std::string line;
    std::string window_status;
    if (t->done) {
        line = text_fill_id(5017, {t->file, t->nick}) + detail;
        window_status = text_load_string(5016);
    } else if (t->server_reply == 150 || t->server_reply == 151) {
        const bool busy = t->server_reply == 150;
        line = text_fill_id(busy ? 5021 : 5023, {t->file, t->nick});
        window_status = text_load_string(busy ? 5020 : 5022);
    } else if (timed_out) {
        line = text_fill_id(4102, {t->file, t->nick});
        window_status = text_load_string(4103);
    } else if (sending) {
        line = text_fill_id(5019, {t->file, t->nick}) + detail;
        window_status = status.empty() ? text_load_string(5018) : status;
    } else {
        line = text_fill_id(5025, {t->file, t->nick});
        window_status = status.empty() ? text_load_string(5024) : status;
    }
    dcc_link_report(t, line, window_status);
}
