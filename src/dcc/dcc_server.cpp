// The DCC server: the listener, the one pending caller with its countdown,
// the request line and its refusals, the hand-over to the chat sessions,
// the settings and the server word of /dcc.
#include "dcc/dcc_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QWidget>

#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "dcc/dcc_chat.h"
#include "core/file_type_rules.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_offers.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "dcc/dcc_wire.h"
#include "app/locks.h"
#include "app/startup.h"
#include "display/second_tick.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/lists/ignore_list.h"
#include "model/colors.h"
#include "model/connection.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"
#include "script/exec/script_types.h"

// The settings in force: /dcc server and the toolbar menu change and save them, and each request
// handler reads them when a line arrives.
DccServerSettings dccserver_settings;

namespace {

// The listening socket, -1 while closed; at most one caller is held at a time, with its address
// text and the seconds it has left in countdown.
int listener = -1;
int caller = -1;
std::string caller_ip;
int countdown = 0;
// Handles of the tick, settings-load, start-up and shutdown registrations made in
// dcc_server_install.
int tick_id = 0;
int load_id = 0;
int start_id = 0;
int free_id = 0;

void answer(int s, const char* text)
{
    sock_send(s, text, std::strlen(text));
}

// Closes a pending caller and clears its address and countdown; a socket already handed on must be
// set to -1 first so that it is not closed here.
void drop_caller()
{
    if (caller >= 0) {
        sock_shutdown(caller, 2);
        sock_close(caller);
        caller = -1;
    }
    caller_ip.clear();
    countdown = 0;
}

// Asks again for accept notices on the listener; a stop that keeps the listener relies on this to
// hear the next caller.
void watch_listener()
{
    if (listener >= 0)
        sock_async_select(listener, WM_APP_DCCSERVER_ACCEPT, FD_ACCEPT);
}

// Answers and closes the caller, then listens again.
void refuse(const char* text)
{
    // A null text closes the caller without an answer; the 1 keeps the port open.
    if (caller >= 0 && text)
        answer(caller, text);
    dccserver_stop(1);
}

// Only ASCII letters are lowered; the ignore masks built from nick and address go through it.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The caller's socket leaves the pending slot for a record; the listener
// is watched again.
int take_caller()
{
    // caller is set to -1 before drop_caller, so the address and countdown are cleared while the
    // socket stays open; its notices are switched off because the record takes it over.
    const int s = caller;
    caller = -1;
    drop_caller();
    watch_listener();
    sock_async_select(s, 0, 0);
    return s;
}

// Fires "DCCSERVER" for a request of the kind ("CHAT", "FSERVE", "SEND"):
// false when a handler halted it. The request stands for the record it
// becomes. A receive's handler may move the file with /dcc get and refuse
// it with /dcc reject.
bool fire_request(Connection* conn, const DccServerRequest& r, const char* kind, std::string* file = nullptr,
                  int* rejected = nullptr)
{
    // With events off or no live connection nothing fires and the request goes on as if allowed.
    if (!event_switch_events || !conn_is_live(conn))
        return true;
    EventSource source;
    // A file pointer marks a receive, so the request is shown to scripts as the get; otherwise as
    // the chat.
    if (file)
        source.dcc_get = const_cast<DccServerRequest*>(&r);
    else
        source.dcc_chat = const_cast<DccServerRequest*>(&r);
    source.requester = r.nick;
    source.text1 = file ? *file : std::string();
    source.text2 = kind;
    source.offer_file = file;
    source.offer_rejected = rejected;
    return event_fire(conn, conn->status_window, nullptr, "DCCSERVER", kEvDccServer, 0, nullptr, &source) != 0;
}

void chat_request(Connection* conn, const DccServerRequest& r)
{
    // 100 asks for a chat and 110 for a file server; on_request sends only these two numbers here.
    const bool fserve = r.number == 110;
    // Mode 2 of the chat-request option refuses every request, as does the server's own chats or
    // fserve switch being off, or a lock on that kind.
    if (opt(OPT_DCC_CHAT_REQUESTS) == 2 || (fserve ? !dccserver_settings.fserve : !dccserver_settings.chats) ||
        (lock_options.flags & (fserve ? kLockFserve : kLockDccChat))) {
        refuse("150 unavailable\n");
        return;
    }
    int live_chats = 0;
    bool live_fserve = false;
    // Counts this address's sessions that have not ended: chats by number, a file server only as
    // present or not.
    dccchat_each([&](DccChat* c) {
        if (c->state == kChatEnded || c->ip != caller_ip)
            return;
        if (c->fserve)
            live_fserve = true;
        else
            ++live_chats;
    });
    // Requests from the address that still wait for the user count too.
    live_chats += dccchat_pending_from(caller_ip, false);
    live_fserve = live_fserve || dccchat_pending_from(caller_ip, true) > 0;
    // Limits per address: four chats and one file server. Example: three open chats plus one still
    // waiting give 4, so this request is refused with 150.
    if ((!fserve && live_chats >= 4) || (fserve && live_fserve)) {
        refuse("150 unavailable\n");
        return;
    }
    // The ignore list is tested with the lowered mask nick!id@address.
    if (ignore_match(lower(r.nick + "!id@" + caller_ip), "dcc", nullptr, conn)) {
        refuse("151 rejected\n");
        return;
    }
    // A file server needs a home folder that is set and exists.
    if (fserve && (main_settings.fserve_home.empty() || !file_exists(main_settings.fserve_home, 2))) {
        refuse("150 unavailable\n");
        return;
    }
    // caller is tested again because a handler's script can stop the server while it runs (/dcc
    // server off drops the caller), leaving nothing to hand over.
    if (!fire_request(conn, r, fserve ? "FSERVE" : "CHAT") || caller < 0) {
        refuse("150 unavailable\n");
        return;
    }
    // The address is copied before take_caller clears it.
    const std::string ip = caller_ip;
    const int s = take_caller();
    dccchat_from_server(conn, s, r.nick, ip, static_cast<unsigned>(r.number), dccserver_settings.port);
}

// "120 nick size name": the caller sends a file; a receive waits for the
// user's (or the settings') decision and answers "121" when taken.
void send_request(Connection* conn, const DccServerRequest& r)
{
    // rest is "size name": "1234 my file.txt" gives blank 4 and the name "my file.txt". With no
    // blank there is no name, and the caller is closed without an answer.
    const std::size_t blank = r.rest.find(' ');
    const std::size_t name_at = blank == std::string::npos ? blank : r.rest.find_first_not_of(' ', blank);
    if (name_at == std::string::npos) {
        dccserver_stop(1);
        return;
    }
    std::string name = r.rest.substr(name_at);
    // The check returns false with a name still left only for a device name; any other failure
    // leaves it empty.
    const bool device = !dccserver_check_file_name(name) && !name.empty();
    if (name.empty()) {
        dccserver_stop(1);
        return;
    }
    if (!dccserver_settings.sends || opt(OPT_DCC_SEND_REQUESTS) == 2 || (lock_options.flags & kLockDccGet) || device) {
        refuse("150 unavailable\n");
        return;
    }
    // A trusted sender skips both the file filter and the ignore list.
    const bool trusted = dcc_sender_trusted(r.nick, "id@" + caller_ip) != 0;
    if (!trusted) {
        std::string probe = name;
        // With filtering on, a filter result of 1 refuses the file.
        if (opt(OPT_DCC_FILTER_MODE) != 0 && dcc_ignore_test(probe, 0, 0) == 1) {
            refuse("150 unavailable\n");
            return;
        }
        if (ignore_match(lower(r.nick + "!id@" + caller_ip), "dcc", nullptr, conn)) {
            refuse("151 rejected\n");
            return;
        }
    }
    DccOffer offer;
    offer.kind = kDccOfferSend;
    offer.offered_name = name;
    offer.file = name;
    offer.address_text = caller_ip;
    offer.port = dccserver_settings.port;
    // A size that does not parse is kept as -1.
    std::int64_t size = -1;
    if (!dcc_parse_size(r.rest.substr(0, blank), size))
        size = -1;
    offer.size = size;
    std::string first;
    // The folder the rules pick for this name, else the default get folder; the trailing slash
    // lets the name be appended.
    dcc_folder_for_file(name, first, 0, nullptr);
    if (first.empty())
        first = dccget_default_folder();
    file_add_trailing_slash(first);
    std::string path = first + name;
    int rejected = 0;
    // The handler may change path or set rejected; caller is tested again, as it is for chats.
    if (!fire_request(conn, r, "SEND", &path, &rejected) || caller < 0) {
        refuse("150 unavailable\n");
        return;
    }
    if (rejected) {
        refuse("151 rejected\n");
        return;
    }
    // A folder the event's script chose with /dcc get; otherwise the rules
    // decide when the file is taken (a sender's subfolder among them).
    std::string folder;
    // Example: first "dl/" and name "a.txt"; a handler that set path to "other/a.txt" gives folder
    // "other/". A path unchanged apart from case leaves folder empty.
    if (!text_equal_nocase(path, first + name))
        folder = path.substr(0, path.rfind('/') + 1);
    const std::string ip = caller_ip;
    const int s = take_caller();
    dccget_offer(conn, r.nick, ip, offer, folder, trusted, s);
}

// "130 nick folder\name": the caller fetches a file from the file-server
// session it holds with us; any folder in the name is ignored and the file
// is looked up in that session's current folder.
void get_request(Connection* conn, const DccServerRequest& r)
{
    // An empty name closes the caller without an answer.
    std::string name = r.rest;
    if (name.empty()) {
        dccserver_stop(1);
        return;
    }
    if (ignore_match(lower(r.nick + "!id@" + caller_ip), "dcc", nullptr, conn)) {
        refuse("151 rejected\n");
        return;
    }
    // A device name, or one that is left empty once made safe, is refused with 150.
    if (!dccserver_check_file_name(name)) {
        refuse("150 unavailable\n");
        return;
    }
    DccChat* session = nullptr;
    // The first open file-server session from the same address is the one whose folders serve this
    // get.
    dccchat_each([&](DccChat* c) {
        if (!session && c->state == kChatOpen && c->fserve && c->ip == caller_ip)
            session = c;
    });
    const std::string path = session ? fserve_resolve(session->fs.home, session->fs.current, name, 1) : std::string();
    // With no session, path is empty and the later terms never read it; the session's get limit
    // and its connection must also allow the send.
    if (path.empty() || dccchat_fserve_refusal(session->nick, caller_ip, session->fs.get_limit) ||
        !conn_is_live(session->conn)) {
        refuse("150 unavailable\n");
        return;
    }
    // If the send fails, the socket is still the caller's, so refuse answers and closes it; on
    // success caller becomes -1 and drop_caller leaves the socket to the send.
    const int s = caller;
    if (!dccsend_from_server(session->conn, session->nick, caller_ip, path, s, dccserver_settings.port)) {
        refuse("150 unavailable\n");
        return;
    }
    caller = -1;
    drop_caller();
    watch_listener();
}

intptr_t on_accept(uintptr_t, intptr_t word)
{
    // A notice that arrives after the listener closed is ignored.
    if (listener < 0)
        return 0;
    // With no live connection, the waiting link is accepted only to be closed at once, after the
    // listener is re-armed.
    if (!conn_is_live(conn_current())) {
        dccserver_stop(1);
        SockAddr peer;
        const int s = sock_accept(listener, &peer);
        if (s >= 0)
            sock_close(s);
        return 0;
    }
    // A second link while a caller is pending, or an accept error, drops the pending caller and
    // re-arms the listener without accepting.
    if (caller >= 0 || WSAGETSELECTERROR(word)) {
        dccserver_stop(1);
        return 0;
    }
    SockAddr peer;
    const int s = sock_accept(listener, &peer);
    if (s < 0) {
        dccserver_stop(1);
        return 0;
    }
    // Only IPv4 callers are served; others are closed and listening resumes.
    if (sockaddr_family(peer) != AF_INET) {
        sock_close(s);
        watch_listener();
        return 0;
    }
    caller = s;
    caller_ip = sockaddr_ip_text(peer);
    // The caller has kDccServerCountdown seconds (15) to send its line before countdown_tick drops
    // it.
    countdown = kDccServerCountdown;
    Connection* conn = conn_current();
    irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(4001, {caller_ip}));
    // From here on this socket's reads and closes both reach on_request.
    sock_async_select(s, WM_APP_DCCSERVER_SERVE, FD_READ | FD_CLOSE);
    return 0;
}

intptr_t on_request(uintptr_t s, intptr_t word)
{
    // Notices for a socket that is not the pending caller are ignored.
    if (static_cast<int>(s) != caller || caller < 0)
        return 0;
    Connection* conn = conn_current();
    const int event = WSAGETSELECTEVENT(word);
    // A close, an error or a lost connection drops the caller.
    if (event != FD_READ || WSAGETSELECTERROR(word) || !conn_is_live(conn)) {
        dccserver_stop(1);
        return 0;
    }
    char buf[kDccServerLineMax];
    // A single read of up to kDccServerLineMax bytes must hold the whole request: the socket's
    // notices and the countdown stop right after it, so no second read follows.
    const long n = sock_recv(caller, buf, sizeof buf);
    sock_async_select(caller, 0, 0);
    countdown = 0;
    // Fewer than two bytes cannot hold a request.
    if (n < 2) {
        dccserver_stop(1);
        return 0;
    }
    DccServerRequest r;
    if (!dccserver_parse_request(std::string(buf, static_cast<std::size_t>(n)), r)) {
        dccserver_stop(1);
        return 0;
    }
    switch (r.number) {
    case 100:
    case 110:
        chat_request(conn, r);
        return 0;
    case 120:
        send_request(conn, r);
        return 0;
    case 130:
        get_request(conn, r);
        return 0;
    // Any other number closes the caller without an answer.
    default:
        dccserver_stop(1);
        return 0;
    }
}

void countdown_tick()
{
    // Called each second. Only a running countdown is lowered, and the step from 1 to 0 drops the
    // caller: set to 15 at accept, it drops the caller on the fifteenth tick.
    if (countdown > 0 && --countdown == 0)
        dccserver_stop(1);
}

// Reached through WM_APP_DCCSERVER_START, which /dcc server on and the menu post and which
// start-up sends.
intptr_t on_start(uintptr_t, intptr_t)
{
    dccserver_start();
    return 0;
}

}  // namespace

std::string dccserver_settings_text(const DccServerSettings& s)
{
    // Fields in the order enabled, port, sends, chats, fserve, lookup, the same order
    // dccserver_settings_from reads.
    return std::to_string(s.enabled) + "," + std::to_string(s.port) + "," + std::to_string(s.sends) + "," +
           std::to_string(s.chats) + "," + std::to_string(s.fserve) + "," + std::to_string(s.lookup);
}

DccServerSettings dccserver_settings_from(std::string_view text)
{
    DccServerSettings s;
    int* fields[] = {&s.enabled, &s.port, &s.sends, &s.chats, &s.fserve, &s.lookup};
    std::size_t pos = 0;
    for (int* f : fields) {
        if (pos > text.size())
            break;
        std::size_t comma = text.find(',', pos);
        std::string_view v = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // Each value is cut to 12 characters and must parse whole, else the default stays.
        // Example: "1,65596,x,0" gives enabled 1, port 65596 & 0xFFFF = 60, sends left at 1, chats
        // 0, fserve and lookup at their default 1.
        std::string word(v.substr(0, 12));
        char* end = nullptr;
        const long n = std::strtol(word.c_str(), &end, 10);
        if (!word.empty() && end && *end == '\0')
            *f = static_cast<int>(f == &s.port ? (n & 0xFFFF) : (n != 0 ? 1 : 0));
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    return s;
}

void dccserver_load_settings()
{
    std::string v;
    // An empty or missing key gives the defaults.
    ini_read("dccserver", "n0", "", v, 256, main_ini_path);
    dccserver_settings = dccserver_settings_from(v);
}

void dccserver_save_settings()
{
    ini_write("dccserver", "n0", dccserver_settings_text(dccserver_settings).c_str(), main_ini_path);
}

bool dccserver_check_line(std::string& line)
{
    // Cut first at the carriage return, then at the line feed: "120 bob\r\n" becomes "120 bob".
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.resize(cr);
    const std::size_t lf = line.find('\n');
    if (lf != std::string::npos)
        line.resize(lf);
    return !line.empty();
}

bool dccserver_check_nick(std::string& nick)
{
    // The length is tested before the cut, so a 300-character text with a short first word still
    // fails.
    if (nick.size() >= 256)
        return false;
    const std::size_t blank = nick.find(' ');
    if (blank != std::string::npos)
        nick.resize(blank);
    static const std::string allowed = "[]^_`{}()-";
    for (char& c : nick) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes above 128 pass unchanged; "a.b c" becomes "a_b".
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        allowed.find(c) != std::string::npos || u > 128;
        if (!ok)
            c = '_';
    }
    return !nick.empty();
}

bool dccserver_check_file_name(std::string& name)
{
    // Both slash kinds split, so "dir\sub/a.txt" keeps "a.txt"; ".", ".." or a trailing slash
    // clears the name.
    const std::size_t cut = name.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base.empty() || base == "." || base == "..") {
        name.clear();
        return false;
    }
    name = dcc_safe_name(base);
    return !name.empty() && !file_is_device(name);
}

bool dccserver_parse_request(std::string line, DccServerRequest& out)
{
    if (!dccserver_check_line(line))
        return false;
    // Example: "  120 bob 1234 a.txt\r\n" gives number 120, nick "bob" and rest "1234 a.txt".
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos)
        return false;
    std::size_t e = line.find(' ', i);
    const std::string number = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
    // At most nine digits, so atoi cannot overflow an int.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out.number = std::atoi(number.c_str());
    // A number with nothing after it has no nick.
    if (e == std::string::npos)
        return false;
    i = line.find_first_not_of(' ', e);
    if (i == std::string::npos)
        return false;
    e = line.find(' ', i);
    out.nick = line.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!dccserver_check_nick(out.nick))
        return false;
    out.rest.clear();
    // rest may stay empty; each handler checks it.
    if (e != std::string::npos) {
        const std::size_t r = line.find_first_not_of(' ', e);
        if (r != std::string::npos)
            out.rest = line.substr(r);
    }
    return true;
}

int dccserver_start()
{
    // Any earlier listener and caller are closed first.
    dccserver_stop(0);
    const int s = sock_create(AF_INET, SOCK_STREAM);
    // The links it hung up on wait on its port for a while after; they must
    // not keep it from listening there again. The bind address is honoured
    // as every listener honours it: one this machine does not have gives way
    // to any address.
    if (s >= 0)
        sock_set_option(s, SOL_SOCKET, SO_REUSEADDR, 1);
    int error = 0;
    // The error is read before the socket is closed, then shown with the port in the status
    // window.
    if (s < 0 || !dcc_bind_local(s, dccserver_settings.port) || sock_listen(s, 5) != 0) {
        error = sock_last_error();
        if (s >= 0)
            sock_close(s);
        irc_status_echo(conn_current(), static_cast<int>(kColorInfoText),
                        text_fill_id(4002, {std::to_string(dccserver_settings.port), socket_error_text(error)}));
        return 0;
    }
    listener = s;
    watch_listener();
    return 1;
}

void dccserver_stop(int keep)
{
    // keep is 1 after each finished or refused caller, so the port stays open for the next one.
    drop_caller();
    if (!keep) {
        if (listener >= 0)
            sock_close(listener);
        listener = -1;
    } else {
        watch_listener();
    }
}

int dccserver_listening()
{
    return listener >= 0 ? 1 : 0;
}

// /dcc server [+/-csf] [on [port] / off]
int dcc_server_word(CommandCall& call)
{
    // Arguments start at index 2: "/dcc server +cs on 1234" sets chats and sends to 1, saves, then
    // turns on at port 1234.
    std::size_t i = 2;
    const std::string& first = call.arg(i);
    if (!first.empty() && (first[0] == '+' || first[0] == '-')) {
        const int value = first[0] == '+' ? 1 : 0;
        // The first sign applies to every letter; letters other than c, s and f are skipped.
        for (std::size_t k = 1; k < first.size(); ++k) {
            if (first[k] == 'c')
                dccserver_settings.chats = value;
            else if (first[k] == 's')
                dccserver_settings.sends = value;
            else if (first[k] == 'f')
                dccserver_settings.fserve = value;
        }
        ++i;
        dccserver_save_settings();
    }
    const std::string& word = call.arg(i);
    if (text_equal_nocase(word, "on")) {
        // A missing or non-numeric port gives 0, which keeps the configured port.
        const long port = call.arg(i + 1).empty() ? 0 : std::strtol(call.arg(i + 1).c_str(), nullptr, 10);
        if (port < 0 || port > 65535)
            return script_error(call.window, "dcc", "", 3);
        // Restarts only when off, when given a new port, or when the listener is closed; the start
        // is posted, so on_start opens the port later.
        if (!dccserver_settings.enabled || (port != 0 && port != dccserver_settings.port) || listener < 0) {
            dccserver_settings.enabled = 1;
            if (port != 0)
                dccserver_settings.port = static_cast<int>(port);
            dccserver_stop(0);
            post_app_message(WM_APP_DCCSERVER_START, 0, 0);
        }
        dccserver_save_settings();
    } else if (text_equal_nocase(word, "off")) {
        if (dccserver_settings.enabled) {
            dccserver_settings.enabled = 0;
            dccserver_stop(0);
            dccserver_save_settings();
        }
    }
    // Shows the port followed by the enabled kinds, or the off text.
    if (call.show) {
        std::string text;
        if (dccserver_settings.enabled) {
            text = text_fill_id(744, {std::to_string(dccserver_settings.port)});
            if (dccserver_settings.sends)
                text += text_load_string(761);
            if (dccserver_settings.chats)
                text += text_load_string(762);
            if (dccserver_settings.fserve)
                text += text_load_string(763);
            text += ")";
        } else {
            text = text_load_string(745);
        }
        irc_status_echo(call.conn, static_cast<int>(kColorInfoText), text);
    }
    return kScriptDone;
}

void dcc_server_install()
{
    // The three socket and start messages are routed to the handlers above.
    frame_set_handler(WM_APP_DCCSERVER_START, on_start);
    frame_set_handler(WM_APP_DCCSERVER_ACCEPT, on_accept);
    frame_set_handler(WM_APP_DCCSERVER_SERVE, on_request);
    tick_second.add_once(tick_id, kTickDccServerCountdown, countdown_tick);
    // The settings come with the others at start-up; the server listens once
    // the start is done, when it was left on.
    settings_loaded.add_once(load_id, kLoadDccServer, [](SettingsLoad&) { dccserver_load_settings(); });
    // At start-up the server is started at once, not posted, when the saved settings have it on.
    app_startup.add_once(start_id, kStartDccServer, [] {
        if (dccserver_settings.enabled)
            send_app_message(WM_APP_DCCSERVER_START, 0, 0);
    });
    // At shutdown the caller and the listener are both closed.
    shutdown_free.add_once(free_id, kFreeDccServer, [] { dccserver_stop(0); });
}
