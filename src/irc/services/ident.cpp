#include "irc/services/ident.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "model/connection.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/link/bind_address.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/net_settings.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"

namespace {

int g_listen = -1;
int g_client = -1;
std::string g_client_address;
int g_replied = 0;
int g_stage_listener = 0;

bool anyone_needs()
{
    for (Connection* c = conn_list; c; c = c->next)
        if (c->connecting || c->ident_state != kIdentNone)
            return true;
    return false;
}

bool should_run() { return !opt(OPT_IDENT_ONLY_WHILE_CONNECTING) || anyone_needs(); }

void close_listener()
{
    if (g_listen != -1)
        sock_close(g_listen);
    g_listen = -1;
}

// The connection in `state` whose server address is the client's, else any
// in that state.
Connection* waiting_conn(int state)
{
    Connection* any = nullptr;
    for (Connection* c = conn_list; c; c = c->next) {
        if (c->ident_state != state)
            continue;
        if (!g_client_address.empty() && link_state(c).server_address == g_client_address)
            return c;
        if (!any)
            any = c;
    }
    return any;
}

// Where a request goes when no connection waits for one: null when the
// client must be closed.
Connection* fallback_conn()
{
    if (opt(OPT_IDENT_ONLY_WHILE_CONNECTING))
        return nullptr;
    return conn_current();
}

// The last failure to listen that was shown: (port, error); -1 when the
// listener last came up.
int g_reported_port = -1;
int g_reported_error = 0;

void report_listen_failure(Connection* conn, int port, int error)
{
    if (g_reported_port == port && g_reported_error == error)
        return;
    g_reported_port = port;
    g_reported_error = error;
    Connection* to = conn_is_live(conn) ? conn : conn_current();
    if (conn_is_live(to))
        print_line(link_status_window(to),
                   std::string_view(text_fill_id(3104, {std::to_string(port), socket_error_text(error)})),
                   kColorInfoText);
}

void show(Connection* conn, const std::string& text, bool separator_after)
{
    if (!opt(OPT_IDENT_SHOW_REQUESTS) || !conn_is_live(conn))
        return;
    if (!separator_after)
        print_separator(link_status_window(conn), kColorInfoText);
    print_line(link_status_window(conn), std::string_view(text), kColorInfoText);
    if (separator_after && conn_is_live(conn))
        print_separator(link_status_window(conn), kColorInfoText);
}

// A port of a request: its digits as asked and their value (-1 when there
// are none, above 65535 for a number no port has).
struct AskedPort {
    std::string digits;
    long value = -1;
};

// Reads a decimal port after leading blanks.
AskedPort read_port(const std::string& text)
{
    AskedPort port;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return port;
    long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        port.digits += text[i];
        if (v <= 65535)
            v = v * 10 + (text[i] - '0');
    }
    port.value = v;
    return port;
}

// A number a port can be written as; port 0 is no link's and is answered
// NO-USER with the others.
bool is_tcp_port(long value) { return value >= 0 && value <= 65535; }

// The connection whose link is this pair of ports: ours on this machine,
// the server's at the other end. Null when no link of ours is.
Connection* conn_of_ports(long own_port, long server_port)
{
    for (Connection* c = conn_list; c; c = c->next) {
        if (c->socket == -1)
            continue;
        SockAddr here, there;
        if (sock_local_address(c->socket, here) == 0 && sock_peer_address(c->socket, there) == 0 &&
            sockaddr_port(here) == own_port && sockaddr_port(there) == server_port)
            return c;
    }
    return nullptr;
}

} // namespace

int tick_ident_countdown = 0;

namespace {

// Sends the one reply line; the client lingers a few seconds after it, or
// is closed when the line did not go out whole.
void send_reply(const std::string& line)
{
    sock_async_select(g_client, WM_APP_IDENT_CLOSE, FD_WRITE | FD_CLOSE);
    if (sock_send(g_client, line.data(), line.size()) != static_cast<long>(line.size())) {
        ident_client_done();
        return;
    }
    tick_ident_countdown = kIdentLingerSeconds;
    g_replied = 1;
}

} // namespace

std::string ident_user_id(Connection* conn)
{
    return opt_ident_userid(ident_settings.userid, conn);
}

void ident_listen(Connection* conn)
{
    if (!ident_settings.enabled)
        return;
    if (!should_run())
        return;
    if (ident_user_id(conn).empty()) {
        ident_settings.enabled = 0;
        ident_close(nullptr);
        return;
    }
    if (g_listen != -1)
        return;
    const int port = ident_settings.port > 0 ? ident_settings.port : 113;
    // On the bind address when one is set, as every listener of the
    // program; else for servers reached over IPv4 and IPv6 alike.
    int s = bind_service_socket(port);
    if (s == INVALID_SOCKET) {
        report_listen_failure(conn, port, sock_last_error());
        ident_close(nullptr);
        return;
    }
    if (sock_listen(s, 5) != 0 ||
        sock_async_select(s, WM_APP_IDENT_ACCEPT, FD_ACCEPT) != 0) {
        // Port 113 is privileged here: the user is told once why servers
        // get no answer, not at every connect.
        report_listen_failure(conn, port, sock_last_error());
        sock_close(s);
        ident_close(nullptr);
        return;
    }
    g_listen = s;
    g_reported_port = -1;
}

void ident_conn_start(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    conn->ident_state = kIdentWaiting;
    conn->ident_address = -1;
    ident_listen(conn);
}

void ident_close(Connection* conn)
{
    if (g_client != -1)
        sock_close(g_client);
    g_client = -1;
    tick_ident_countdown = 0;
    g_replied = 0;
    g_client_address.clear();
    if (!conn)
        close_listener();
    else if (g_listen != -1)
        sock_async_select(g_listen, WM_APP_IDENT_ACCEPT, FD_ACCEPT);
}

void ident_client_done()
{
    // A client that went without its answer leaves the link it was taken
    // for still waiting: the server's own question may be queued behind it.
    if (g_client != -1 && !g_replied)
        if (Connection* served = waiting_conn(kIdentServing))
            served->ident_state = kIdentWaiting;
    ident_close(conn_current());
    if (opt(OPT_IDENT_ONLY_WHILE_CONNECTING) && !anyone_needs())
        close_listener();
}

void ident_logon_done(Connection*)
{
    if (opt(OPT_IDENT_ONLY_WHILE_CONNECTING) && !anyone_needs())
        ident_close(nullptr);
}

void ident_restart()
{
    ident_close(nullptr);
    post_app_message(WM_APP_IDENT_START, 0, 0);
}

intptr_t ident_accept(uintptr_t socket, intptr_t)
{
    if (static_cast<int>(socket) != g_listen || g_listen == -1 || g_client != -1)
        return 0;
    SockAddr peer;
    int client = sock_accept(g_listen, &peer);
    if (client == INVALID_SOCKET)
        return 0;
    // One client at a time: no more accept notices meanwhile.
    sock_async_select(g_listen, 0, 0);
    g_client = client;
    // The peer's address as its server link names it: an IPv4 peer came in
    // through the IPv6 side of the listener.
    g_client_address = sockaddr_ip_text(sockaddr_unmapped(peer));
    Connection* conn = waiting_conn(kIdentWaiting);
    if (conn)
        conn->ident_state = kIdentServing;
    else
        conn = fallback_conn();
    if (!conn) {
        ident_client_done();
        return 0;
    }
    std::string text = g_client_address.empty() ? std::string(text_load_string(3102))
                                                : text_fill_id(3101, {g_client_address});
    show(conn, text, false);
    tick_ident_countdown = kIdentClientSeconds;
    g_replied = 0;
    sock_async_select(g_client, WM_APP_IDENT_SERVE, FD_READ | FD_CLOSE);
    return 0;
}

intptr_t ident_serve(uintptr_t socket, intptr_t lparam)
{
    if (static_cast<int>(socket) != g_client || g_client == -1)
        return 0;
    if (WSAGETSELECTERROR(lparam) || WSAGETSELECTEVENT(lparam) == FD_CLOSE) {
        ident_client_done();
        return 0;
    }
    char buf[kMediumText];
    long n = sock_recv(g_client, buf, sizeof buf);
    if (n < 0 && sock_last_error() == WSAEWOULDBLOCK)
        return 0;
    if (n < 2 || static_cast<std::size_t>(n) >= kIdentRequestMax) {
        ident_client_done();
        return 0;
    }
    std::string request(buf, static_cast<std::size_t>(n));
    std::size_t comma = request.find(',');
    const AskedPort asked_server = comma == std::string::npos ? AskedPort() : read_port(request.substr(0, comma));
    const AskedPort asked_client = comma == std::string::npos ? AskedPort() : read_port(request.substr(comma + 1));
    if (asked_server.value < 0 || asked_client.value < 0) {
        ident_client_done();
        return 0;
    }
    const long server_port = asked_server.value;
    const long client_port = asked_client.value;
    const bool valid = is_tcp_port(server_port) && is_tcp_port(client_port);
    // Only a link of this program is answered for; any other pair of ports
    // belongs to someone else, and nobody is named for it.
    Connection* conn = valid ? conn_of_ports(server_port, client_port) : nullptr;
    if (Connection* serving = waiting_conn(kIdentServing); serving && serving != conn)
        serving->ident_state = kIdentWaiting;
    // A number no TCP port has is told back as such, as it was asked.
    if (!valid) {
        send_reply(asked_server.digits + ", " + asked_client.digits + " : ERROR : INVALID-PORT\r\n");
        return 0;
    }
    if (!conn) {
        char refused[96];
        std::snprintf(refused, sizeof refused, "%ld, %ld : ERROR : NO-USER\r\n", server_port, client_port);
        send_reply(refused);
        return 0;
    }
    conn->ident_state = kIdentNone;
    std::string user = ident_user_id(conn);
    if (opt(OPT_IDENT_OWN_IDENTITY)) {
        std::string own = opt_ident_userid(std::string(), conn);
        if (!own.empty())
            user = own;
    }
    char line[kShortTextSize + 64];
    std::snprintf(line, sizeof line, "%ld, %ld : USERID : %s : %s\r\n", server_port, client_port,
                  ident_settings.system.c_str(), user.c_str());
    char shown[kShortTextSize + 64];
    std::snprintf(shown, sizeof shown, text_load_string(3103), static_cast<int>(server_port),
                  static_cast<int>(client_port), ident_settings.system.c_str(), user.c_str());
    show(conn, shown, true);
    send_reply(line);
    return 0;
}

intptr_t ident_on_close(uintptr_t socket, intptr_t lparam)
{
    if (static_cast<int>(socket) != g_client || g_client == -1)
        return 0;
    if (WSAGETSELECTEVENT(lparam) == FD_WRITE && !WSAGETSELECTERROR(lparam) && g_replied)
        return 0;
    ident_client_done();
    return 0;
}

void ident_install()
{
    static int load_listener = 0;
    settings_loaded.add_once(load_listener, kLoadIdent, [](SettingsLoad&) { ident_settings_load(); });
    frame_set_handler(WM_APP_IDENT_START, [](uintptr_t, intptr_t) -> intptr_t {
        ident_listen(conn_current());
        return 0;
    });
    frame_set_handler(WM_APP_IDENT_ACCEPT, ident_accept);
    frame_set_handler(WM_APP_IDENT_SERVE, ident_serve);
    frame_set_handler(WM_APP_IDENT_CLOSE, ident_on_close);
    // A link set up or closed may leave nobody needing the listener.
    irc_link_stage.add_once(g_stage_listener, kStageIdent, [](int stage, Connection*) {
        if (stage >= 2 && g_client == -1 && g_listen != -1 && opt(OPT_IDENT_ONLY_WHILE_CONNECTING) &&
            !anyone_needs())
            close_listener();
    });
}
