/*
 * Drives proxy negotiations for outgoing links. proxy_connect puts a ProxyLink in the module-wide
 * list and, when the proxy host is a name, starts a lookup; proxy_socket_connect opens a
 * non-blocking socket to the proxy. proxy_on_connect sends the method's first request, and
 * proxy_on_reply reads each reply exactly. For SOCKS5 it steps through greeting, authentication
 * and request; SOCKS4 and HTTP end after one reply. A success hands the socket to a server
 * connection or, through proxy_dcc_hooks, to a DCC record, and every failure goes through
 * proxy_fail, which frees the link and tells its owner.
 */
#include "irc/link/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <list>
#include <memory>
#include <vector>

#include <netinet/in.h>

#include "model/connection.h"
#include "core/base64.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "irc/link/bind_address.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/lookups.h"
#include "irc/link/net_settings.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"

// Filled in by the DCC side. Each hook is checked for null before use, so with a hook unset a DCC
// owner's socket is closed or its failure goes untold.
ProxyDccHooks proxy_dcc_hooks;

namespace {

// Owns every pending negotiation. Other code holds links by raw pointer, so it must check listed
// before use, because a failure or close may already have erased the link.
std::list<std::unique_ptr<ProxyLink>> g_links;

bool is_dotted(const std::string& text)
{
    SockAddr a;
    // True only for an IPv4 literal: text with no colon that sockaddr_from_text accepts. Host
    // names and IPv6 literals are both false.
    return !text.empty() && text.find(':') == std::string::npos && sockaddr_from_text(text, 0, a) == 1;
}

// The 16 bytes of an IPv6 address written as text; empty for anything else.
std::string ipv6_bytes(const std::string& text)
{
    SockAddr a;
    if (text.find(':') == std::string::npos || sockaddr_from_text(text, 0, a) != 1 ||
        sockaddr_family(a) != AF_INET6)
        return std::string();
    // Once the family is AF_INET6, the parsed address is read as sockaddr_in6, and its 16 bytes
    // become the string in the order stored.
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    return std::string(reinterpret_cast<const char*>(v6->sin6_addr.s6_addr), 16);
}

ProxyLink* by_socket(int socket)
{
    for (auto& l : g_links)
        if (l->socket == socket && socket != -1)
            return l.get();
    return nullptr;
}

bool listed(const ProxyLink* link)
{
    for (auto& l : g_links)
        if (l.get() == link)
            return true;
    return false;
}

// Frees a link; its socket is closed unless it was handed over.
void link_free(ProxyLink* link)
{
    for (auto it = g_links.begin(); it != g_links.end(); ++it) {
        if (it->get() != link)
            continue;
        // hand_over sets the socket to -1 before freeing, which keeps the socket it passes on open
        // here.
        if (link->socket != -1)
            sock_close(link->socket);
        g_links.erase(it);
        return;
    }
}

// The proxy host, from the setting or else from SOCKS_HOST (which the
// setting then takes).
std::string proxy_host()
{
    // Read only while the setting is empty. After SOCKS_HOST fills it, later calls use the stored
    // value: the first word of at most kShortText characters.
    if (proxy_settings.host.empty()) {
        const char* env = std::getenv("SOCKS_HOST");
        if (env && *env)
            proxy_settings.host = text_first_word_of(std::string(env).substr(0, kShortText));
    }
    return proxy_settings.host;
}

bool send_whole(ProxyLink* link, const std::string& bytes)
{
    long n = sock_send(link->socket, bytes.data(), bytes.size());
    // A short send counts as failure, and nothing is resent in parts. Only a whole send arms read
    // and close notices for the reply.
    if (n != static_cast<long>(bytes.size()))
        return false;
    sock_async_select(link->socket, WM_APP_PROXY_REPLY, FD_READ | FD_CLOSE);
    return true;
}

std::string port_bytes(int port)
{
    // High byte first, so port 1080 gives 0x04, 0x38.
    return std::string{static_cast<char>((port >> 8) & 0xFF), static_cast<char>(port & 0xFF)};
}

std::string address_bytes(const std::string& dotted)
{
    SockAddr a;
    sockaddr_from_text(dotted, 0, a);
    // Callers pass only text that is_dotted accepted; for SOCKS4 targets, proxy_connect checks
    // this first. The number is written high byte first.
    uint32_t v = sockaddr_ipv4(a);
    return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                       static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

enum Request { kSocks4Connect, kSocks5Greeting, kHttpConnect, kSocks5Auth, kSocks5Request };

// Builds and sends one request; false when it could not go whole.
bool send_request(ProxyLink* link, Request type)
{
    const ProxySettings& p = proxy_settings;
    // Credentials are sent only when both user id and password are set; the SOCKS5 greeting then
    // offers two methods instead of one.
    const bool with_auth = !p.userid.empty() && !p.password.empty();
    std::string b;
    switch (type) {
    case kSocks4Connect:
        // SOCKS4 CONNECT: version and command, port, the four address bytes, then the user id
        // ended by a NUL.
        b = std::string{4, 1} + port_bytes(link->target_port) + address_bytes(link->target) + p.userid;
        b.push_back('\0');
        break;
    case kSocks5Greeting:
        b = with_auth ? std::string{5, 2, 0, 2} : std::string{5, 1, 0};
        break;
    case kHttpConnect: {
        // An IPv6 address goes in brackets, or its own colons would run
        // into the port's.
        std::string host = link->target;
        if (!ipv6_bytes(host).empty() && host.front() != '[')
            host = "[" + host + "]";
        b = "CONNECT " + host + ":" + std::to_string(link->target_port) + " HTTP/1.0\r\n";
        if (with_auth) {
            std::string pair = p.userid + ":" + p.password;
            std::string coded;
            // The same Basic credentials go in two headers. If encoding yields nothing, the
            // request goes out without them.
            if (b64_encode(pair.data(), pair.size(), coded, kMediumText + 1, -1) > 0) {
                b += "Authorization: Basic " + coded + "\r\n";
                b += "Proxy-Authorization: Basic " + coded + "\r\n";
            }
        }
        b += "\r\n";
        break;
    }
    case kSocks5Auth: {
        // Each field has a one-byte length, so the user id and password are cut to 255 bytes each.
        std::string user = p.userid.substr(0, 255);
        std::string pw = p.password.substr(0, 255);
        b = std::string{1, static_cast<char>(user.size())} + user + static_cast<char>(pw.size()) + pw;
        break;
    }
    case kSocks5Request:
        // Any mode other than connect or bind builds nothing and returns false, as a failed send
        // does.
        if (link->mode != kProxyModeConnect && link->mode != kProxyModeBind)
            return false;
        // The second byte picks bind (2) or connect (1), followed by a zero byte.
        b = std::string{5, static_cast<char>(link->mode == kProxyModeBind ? 2 : 1), 0};
        // The target goes as type 1 with four bytes, type 4 with sixteen, or type 3 with a length
        // byte and a name. For example, irc.example.net is sent as 3, 15, then its 15 letters.
        if (is_dotted(link->target)) {
            b.push_back(1);
            b += address_bytes(link->target);
        } else if (const std::string v6 = ipv6_bytes(link->target); !v6.empty()) {
            b.push_back(4);
            b += v6;
        } else {
            std::string name = link->target.substr(0, 255);
            b.push_back(3);
            b.push_back(static_cast<char>(name.size()));
            b += name;
        }
        b += port_bytes(link->target_port);
        break;
    }
    return send_whole(link, b);
}

// How many bytes the reply of the current stage has in all, as far as the
// bytes read so far tell; 0 for an HTTP reply (read to its blank line).
std::size_t reply_length(const ProxyLink* link)
{
    if (link->method == kProxyHttp)
        return 0;
    // SOCKS4 replies are 8 bytes. For SOCKS5, stage 2 (greeting) and stage 3 (authentication)
    // replies are 2 bytes.
    if (link->method == kProxySocks4)
        return 8;
    if (link->stage == 2 || link->stage == 3)
        return 2;
    // A SOCKS5 request reply: 4 bytes, the address by its type, the port.
    const std::string& r = link->reply;
    // The wanted length grows as bytes arrive. An IPv4 reply asks first for 4 bytes, then for 10.
    // A reply carrying a 12-letter name asks for 4, then 5 to read the length byte, then 5 + 12 +
    // 2 = 19.
    if (r.size() < 4)
        return 4;
    if (r[1] != 0)
        return 4; // a failure reply may end after its code
    switch (static_cast<unsigned char>(r[3])) {
    case 1:
        return 4 + 4 + 2;
    case 4:
        return 4 + 16 + 2;
    case 3:
        return r.size() < 5 ? 5 : 5 + static_cast<unsigned char>(r[4]) + 2;
    default:
        return 4;
    }
}

// Whether the HTTP reply read so far (byte by byte) already fails: bytes
// that do not begin "HTTP/", or a whole status line whose status is not 200.
// Empty lines before the status line are passed over.
bool http_reply_decided(const std::string& reply)
{
    // Leading CR and LF bytes are skipped; with nothing else read yet, the reply is not decided.
    const std::size_t start = reply.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return false;
    static const char kStart[] = "HTTP/";
    // Only the bytes already read are compared with HTTP/, ignoring case, so "htt" is still open
    // while "HX" already fails.
    const std::size_t n = std::min(reply.size() - start, sizeof kStart - 1);
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(reply[start + i])) != kStart[i])
            return true;
    // The status line is whole only when its first LF is the last byte read. Since bytes come one
    // at a time, the status is judged right as that line ends.
    if (reply.back() != '\n' || reply.find('\n', start) != reply.size() - 1)
        return false;
    const std::size_t blank = reply.find(' ', start);
    // The status is the number after the first blank: "HTTP/1.0 407 Auth" fails, "HTTP/1.1 200 OK"
    // does not.
    return blank == std::string::npos || std::atoi(reply.c_str() + blank + 1) != 200;
}

void hand_over(ProxyLink* link)
{
    const int s = link->socket;
    const int kind = link->owner_kind;
    const int key = link->owner_key;
    // Clearing the socket keeps link_free from closing it. Kind and key are copied first because
    // the link is gone after link_free.
    link->socket = -1;
    link_free(link);
    if (kind == kProxyOwnerDcc) {
        // A DCC owner must still be live to take the socket; otherwise the socket is closed here.
        if (proxy_dcc_hooks.hand_over && proxy_dcc_hooks.owner_is_live && proxy_dcc_hooks.owner_is_live(key))
            proxy_dcc_hooks.hand_over(key, s);
        else
            sock_close(s);
        return;
    }
    Connection* conn = conn_by_id(key);
    // Only a connection still mid-connect with no socket of its own takes this one. One that went
    // away, finished or got another socket does not.
    if (!conn || conn->connected || !conn->connecting || conn->socket != -1) {
        sock_close(s);
        return;
    }
    conn->socket = s;
    sock_set_keepalive(s);
    // The link goes on as after its own TCP connect.
    sock_async_select(s, WM_APP_SERVER_CONNECTED, 0);
    // irc_logon gets a connect notice built with error 0 for this socket.
    irc_logon(static_cast<uintptr_t>(s), WSAMAKESELECTREPLY(FD_CONNECT, 0));
}

} // namespace

// ---- Settings ----

int proxy_bypassed(const std::string& host)
{
    // An empty host returns before any mask is looked at.
    if (host.empty())
        return 0;
    std::size_t start = 0;
    const std::string& masks = proxy_settings.masks;
    // Masks are split at commas, trimmed of spaces, and empty pieces are skipped: " *.lan , 10.*"
    // tries "*.lan" and then "10.*". The last piece has no comma after it, which ends the loop.
    while (start <= masks.size()) {
        std::size_t comma = masks.find(',', start);
        std::string mask = masks.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!mask.empty() && mask.front() == ' ')
            mask.erase(0, 1);
        while (!mask.empty() && mask.back() == ' ')
            mask.pop_back();
        if (!mask.empty() && wild_match(mask, host, 0, 1))
            return 1;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return 0;
}

int proxy_serves(const std::string& host)
{
    return proxy_settings.enabled && !proxy_bypassed(host) ? 1 : 0;
}

std::string proxy_fail_text(int code)
{
    int id = 0;
    // Four ranges of codes map onto consecutive text ids; any other code, such as 0 or 102, gives
    // empty text.
    if (code >= 1 && code <= 10)
        id = 2700 + code;
    else if (code >= 91 && code <= 94)
        id = 2711 + (code - 91);
    else if (code == 101)
        id = 2715;
    else if (code >= 103 && code <= 109)
        id = 2716 + (code - 103);
    return id ? text_load_string(id) : std::string();
}

// ---- Start ----

int proxy_connect(const std::string& target, int target_port, int mode, int owner_kind, int owner_key,
                  Connection* conn)
{
    const std::string host = proxy_host();
    if (host.empty()) {
        // No proxy host is known: code 1 is reported, and no link exists yet.
        proxy_fail(nullptr, owner_kind, owner_key, 1);
        return 0;
    }
    // Mode -1 only asks whether a proxy host is known; no link is made.
    if (mode == -1)
        return 1;
    const int method = proxy_settings.method;
    // SOCKS4 is given only IPv4 literals, and bind only SOCKS5. Either check fails before any link
    // is created.
    if (method == kProxySocks4 && !is_dotted(target)) {
        proxy_fail(nullptr, owner_kind, owner_key, 4);
        return 0;
    }
    if (mode == kProxyModeBind && method != kProxySocks5) {
        proxy_fail(nullptr, owner_kind, owner_key, 10);
        return 0;
    }
    auto link = std::make_unique<ProxyLink>();
    link->target = target.substr(0, kShortText);
    link->target_port = target_port;
    link->mode = mode;
    link->owner_kind = owner_kind;
    link->owner_key = owner_key;
    link->method = method;
    // The raw pointer stays valid only while the link is listed.
    ProxyLink* raw = link.get();
    g_links.push_back(std::move(link));
    if (is_dotted(host) || !ipv6_bytes(host).empty()) {
        proxy_socket_connect(host, raw);
        // proxy_socket_connect may fail and free the link, so success means it is still listed
        // afterwards.
        return listed(raw) ? 1 : 0;
    }
    // The lookup names the connection's status window only while that connection is live.
    if (!dns_lookup_request(conn_is_live(conn) ? link_status_window(conn) : nullptr, "firewall", host, 0,
                            kDnsProxyHost)) {
        proxy_fail(raw, owner_kind, owner_key, 6);
        return 0;
    }
    return 1;
}

void proxy_socket_connect(const std::string& address, ProxyLink* link)
{
    if (!link) {
        for (auto& l : g_links)
            if (l->stage == 0) {
                link = l.get();
                break;
            }
        if (!link)
            return;
    }
    // A link freed meanwhile, for example by proxy_close_by_key, is left alone.
    if (!listed(link))
        return;
    SockAddr addr;
    const bool v6 = !ipv6_bytes(address).empty();
    // An empty address from a failed lookup fails here with code 1, as does any text that is not
    // an IP literal. The port comes from the proxy settings.
    if ((!is_dotted(address) && !v6) || !sockaddr_from_text(address, proxy_settings.port, addr)) {
        proxy_fail(link, link->owner_kind, link->owner_key, 1);
        return;
    }
    link->stage = 1;
    // Each stage restarts the countdown that proxy_tick decrements.
    link->timeout = kProxyTimeout;
    int s = INVALID_SOCKET;
    if (v6) {
        // A proxy at an IPv6 address is reached from an IPv6 socket; the
        // bind address and the DCC ports are IPv4 ones.
        s = sock_create(AF_INET6, SOCK_STREAM);
    } else if (link->owner_kind == kProxyOwnerDcc && proxy_dcc_hooks.make_socket) {
        // A DCC record's link binds as its own links do: the DCC port
        // range and the bind address.
        s = proxy_dcc_hooks.make_socket();
        // The hook's negative result becomes INVALID_SOCKET, so the check below covers all three
        // ways of making a socket.
        if (s < 0)
            s = INVALID_SOCKET;
    } else {
        s = sock_create(AF_INET, SOCK_STREAM);
        // The link to the proxy leaves from the bind address of /bindip
        // when one is set, as the owner's own link would.
        if (s != INVALID_SOCKET && !dcc_bind_outgoing(s)) {
            sock_close(s);
            s = INVALID_SOCKET;
        }
    }
    if (s == INVALID_SOCKET) {
        proxy_fail(link, link->owner_kind, link->owner_key, 2);
        return;
    }
    link->socket = s;
    sock_set_keepalive(s);
    // Connect notices are armed before connecting. WSAEWOULDBLOCK is the usual non-blocking
    // result, and the outcome then arrives at proxy_on_connect.
    sock_async_select(s, WM_APP_PROXY_CONNECT, FD_CONNECT);
    if (sock_connect(s, addr) == SOCKET_ERROR && sock_last_error() != WSAEWOULDBLOCK)
        proxy_fail(link, link->owner_kind, link->owner_key, 3);
}

intptr_t proxy_on_connect(uintptr_t socket, intptr_t lparam)
{
    ProxyLink* link = by_socket(static_cast<int>(socket));
    // Only a link at stage 1 reacts; a notice for any other stage is ignored.
    if (!link || link->stage != 1)
        return 0;
    link->stage = 2;
    link->timeout = kProxyTimeout;
    if (WSAGETSELECTERROR(lparam)) {
        proxy_fail(link, link->owner_kind, link->owner_key, 3);
        return 0;
    }
    // SOCKS4 sends its CONNECT at once, SOCKS5 its greeting, and any other method an HTTP CONNECT.
    Request first = link->method == kProxySocks4   ? kSocks4Connect
                    : link->method == kProxySocks5 ? kSocks5Greeting
                                                   : kHttpConnect;
    if (!send_request(link, first))
        proxy_fail(link, link->owner_kind, link->owner_key, 7);
    return 0;
}

intptr_t proxy_on_reply(uintptr_t socket, intptr_t lparam)
{
    ProxyLink* link = by_socket(static_cast<int>(socket));
    // Notices that come before the first request is sent are ignored.
    if (!link || link->stage < 2)
        return 0;
    // Owner kind and key are copied because proxy_fail frees the link.
    const int kind = link->owner_kind;
    const int key = link->owner_key;
    if (WSAGETSELECTERROR(lparam)) {
        proxy_fail(link, kind, key, 7);
        return 0;
    }
    link->timeout = kProxyTimeout;
    // Read exactly this stage's reply; the rest stays on the socket.
    for (;;) {
        std::size_t want;
        if (link->method == kProxyHttp) {
            // Empty lines before the status line do not end the head.
            const bool begun = link->reply.find_first_not_of("\r\n") != std::string::npos;
            if (begun && link->reply.size() >= 4 &&
                link->reply.compare(link->reply.size() - 4, 4, "\r\n\r\n") == 0)
                break;
            if (begun && link->reply.size() >= 2 && link->reply.compare(link->reply.size() - 2, 2, "\n\n") == 0)
                break;
            // A head without end is judged by what came: its status line.
            if (link->reply.size() >= kProxyHttpReplyMax)
                break;
            // So is one that can no longer let the link through: the rest of
            // its head changes nothing, and the proxy may hold it back.
            if (http_reply_decided(link->reply))
                break;
            // HTTP is read one byte at a time, so nothing past the head's end is taken from the
            // socket.
            want = 1;
        } else {
            std::size_t total = reply_length(link);
            if (link->reply.size() >= total)
                break;
            // Only the missing bytes are asked for. A SOCKS5 reply with 4 bytes read and type 1
            // wants 6 more.
            want = total - link->reply.size();
        }
        char buf[300];
        long n = sock_recv(link->socket, buf, std::min(want, sizeof buf));
        if (n == 0) {
            proxy_fail(link, kind, key, 8);
            return 0;
        }
        if (n < 0) {
            if (sock_last_error() == WSAEWOULDBLOCK) {
                // A would-block read after a close notice means the reply can never be finished.
                if (WSAGETSELECTEVENT(lparam) == FD_CLOSE)
                    proxy_fail(link, kind, key, 8);
                return 0; // the rest of the reply comes with the next notice
            }
            proxy_fail(link, kind, key, 8);
            return 0;
        }
        link->reply.append(buf, static_cast<std::size_t>(n));
    }
    // The reply is copied and cleared so the next stage starts empty. Notices stay off until
    // send_whole arms them again for the next request.
    const std::string reply = link->reply;
    link->reply.clear();
    sock_async_select(link->socket, 0, 0);

    if (link->method == kProxyHttp) {
        std::size_t blank = reply.find(' ');
        // A reply with no blank reads as status 0 and fails.
        int status = blank == std::string::npos ? 0 : std::atoi(reply.c_str() + blank + 1);
        if (link->stage == 2 && (status == 401 || status == 407))
            return 0; // no answer: the link waits for its time-out
        // Only a connect with status 200 succeeds; every other outcome ends with code 91.
        if (status == 200 && link->mode == kProxyModeConnect) {
            hand_over(link);
            return 0;
        }
        proxy_fail(link, kind, key, 91);
        return 0;
    }
    if (link->method == kProxySocks5) {
        // Byte 1 is the chosen method or the status. A reply too short, or a code above 9, becomes
        // 9, so 100 + code stays within 100 to 109.
        int code = reply.size() > 1 ? static_cast<unsigned char>(reply[1]) : 9;
        if (code > 9)
            code = 9;
        // Only an IPv4 reply (type 1) of at least 10 bytes gives a bind address to announce.
        const bool ipv4 = reply.size() >= 10 && reply[3] == 1;
        // At stage 2 byte 1 is the chosen method: 0 needs no authentication, 2 asks for user id
        // and password.
        if (link->stage == 2 && code == 0) {
            link->stage = 4;
            if (!send_request(link, kSocks5Request))
                proxy_fail(link, kind, key, 0);
            return 0;
        }
        if (link->stage == 2 && code == 2) {
            link->stage = 3;
            if (!send_request(link, kSocks5Auth))
                proxy_fail(link, kind, key, 7);
            return 0;
        }
        // At stage 3, status 0 means the credentials were accepted.
        if (link->stage == 3 && code == 0) {
            link->stage = 4;
            if (!send_request(link, kSocks5Request))
                proxy_fail(link, kind, key, 0);
            return 0;
        }
        if (link->stage == 4 && code == 0 && link->mode == kProxyModeConnect) {
            hand_over(link);
            return 0;
        }
        // A bind's first reply gives the address and port the proxy listens on. The link waits at
        // stage 5 for a second reply, and notices are armed again here because no request was
        // sent.
        if (link->stage == 4 && code == 0 && link->mode == kProxyModeBind && ipv4) {
            char address[32];
            std::snprintf(address, sizeof address, "%d.%d.%d.%d", static_cast<unsigned char>(reply[4]),
                          static_cast<unsigned char>(reply[5]), static_cast<unsigned char>(reply[6]),
                          static_cast<unsigned char>(reply[7]));
            // High byte first: bytes 0x1A, 0x0B give port 6667.
            int port = (static_cast<unsigned char>(reply[8]) << 8) | static_cast<unsigned char>(reply[9]);
            link->stage = 5;
            sock_async_select(link->socket, WM_APP_PROXY_REPLY, FD_READ | FD_CLOSE);
            if (proxy_dcc_hooks.announce_bind)
                proxy_dcc_hooks.announce_bind(key, address, port);
            return 0;
        }
        if (link->stage == 5 && code == 0 && ipv4) {
            hand_over(link);
            return 0;
        }
        // Any other stage, mode or status ends with 100 + code.
        proxy_fail(link, kind, key, 100 + code);
        return 0;
    }
    // SOCKS4
    int code = reply.size() > 1 ? static_cast<unsigned char>(reply[1]) : 94;
    // Status bytes outside 90 to 93 become 94.
    if (code < 90 || code > 93)
        code = 94;
    // Only status 90 for a connect succeeds; SOCKS4 has no further stage.
    if (code == 90 && link->stage == 2 && link->mode == kProxyModeConnect) {
        hand_over(link);
        return 0;
    }
    proxy_fail(link, kind, key, code);
    return 0;
}

// ---- Failure, time-out, close ----

void proxy_fail(ProxyLink* link, int owner_kind, int key, int code)
{
    std::string text = proxy_fail_text(code);
    // When the link is null or already gone, every link of the owner is closed instead.
    if (link && listed(link))
        link_free(link);
    else
        proxy_close_by_key(owner_kind, key);
    if (owner_kind == kProxyOwnerConnection) {
        Connection* conn = conn_by_id(key);
        // Only a connection not yet connected is told of the failure.
        if (conn && !conn->connected)
            conn_fail_attempt(conn, kFailConnect, text);
        return;
    }
    if (proxy_dcc_hooks.fail && proxy_dcc_hooks.owner_is_live && proxy_dcc_hooks.owner_is_live(key)) {
        // For DCC the text loses a leading "* ", and blanks shrink to one with leading blanks
        // dropped: " a  b" becomes "a b".
        std::string plain = text.rfind("* ", 0) == 0 ? text.substr(2) : text;
        std::string collapsed;
        for (char c : plain)
            if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' '))
                collapsed.push_back(c);
        proxy_dcc_hooks.fail(key, collapsed);
    }
}

void proxy_tick()
{
    std::vector<ProxyLink*> expired;
    // Each call takes one from every link's countdown. Expired links are collected first because
    // proxy_fail erases from the list being walked.
    for (auto& l : g_links)
        if (--l->timeout <= 0)
            expired.push_back(l.get());
    // A failure may free other links of the same owner: each is looked up again.
    for (ProxyLink* link : expired)
        if (listed(link))
            proxy_fail(link, link->owner_kind, link->owner_key, 9);
}

void proxy_close_by_key(int owner_kind, int key)
{
    // Closes the owner's links without telling it; proxy_fail does the telling.
    for (auto it = g_links.begin(); it != g_links.end();) {
        if ((*it)->owner_kind == owner_kind && (*it)->owner_key == key) {
            if ((*it)->socket != -1)
                sock_close((*it)->socket);
            it = g_links.erase(it);
        } else {
            ++it;
        }
    }
}

void proxy_close_all()
{
    // Each owner hears that its negotiation closed, as at a time-out: a
    // connection goes on to its retry, a DCC session ends, rather than
    // waiting on a link that is gone.
    std::vector<ProxyLink*> all;
    // Pointers are gathered first, since each failure erases from g_links.
    for (auto& l : g_links)
        all.push_back(l.get());
    for (ProxyLink* link : all)
        if (listed(link))
            proxy_fail(link, link->owner_kind, link->owner_key, 8);
}

int proxy_link_count() { return static_cast<int>(g_links.size()); }

void proxy_install()
{
    // The listener id is kept in a static, so repeated installs pass the same id to add_once.
    static int load_listener = 0;
    settings_loaded.add_once(load_listener, kLoadProxy, [](SettingsLoad&) { proxy_settings_load(); });
    frame_set_handler(WM_APP_PROXY_CONNECT, proxy_on_connect);
    frame_set_handler(WM_APP_PROXY_REPLY, proxy_on_reply);
}
