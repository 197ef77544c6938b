// Transfers and chats through the firewall proxy: a send's offer waits at
// the proxy (a SOCKS5 bind) and names the address the proxy listens on; a
// get, a send that answers a passive offer and a chat connect through it; a
// chat that answers a passive offer waits at the proxy for the peer. The
// proxy link is keyed by the record's proxy key and hands the connected
// socket back.
#include <string>

#include "core/text_buffer.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "irc/link/net_settings.h"
#include "irc/link/proxy.h"
#include "model/connection.h"
#include "platform/sockets.h"

namespace {

DccTransfer* by_key(int key)
{
    DccTransfer* found = nullptr;
    if (key == 0)
        return nullptr;
    dcc_each_transfer([&](DccTransfer* t) {
        if (!found && t->proxy_key == key)
            found = t;
    });
    return found;
}

// The dotted address as a number in host order; 0 when it is none.
std::uint32_t address_number(const std::string& text)
{
    SockAddr a;
    if (!sockaddr_from_text(text, 0, a))
        return 0;
    return sockaddr_ipv4(a);
}

// The address an offer waiting at the proxy names: the proxy's own (as its
// answer gives it, else its host) unless the settings ask for the local one.
std::uint32_t announced_address(const std::string& bound, Connection* conn)
{
    std::uint32_t number = address_number(bound);
    if (number == 0)
        number = address_number(proxy_settings.host);
    if (!proxy_settings.use_ip || number == 0)
        number = conn_is_live(conn) ? conn->local_ip : 0;
    return number;
}

}  // namespace

int dcc_proxy_serves(const std::string& address)
{
    // DCC follows its own switch: the firewall may serve DCC alone, server
    // links alone, or both.
    if (!proxy_settings.dcc)
        return 0;
    return address.empty() || !proxy_bypassed(address) ? 1 : 0;
}

int dcc_proxy_make_socket()
{
    return dcc_listen_socket(2, nullptr);
}

int dcc_proxy_owner_is_live(int key)
{
    return by_key(key) != nullptr || dccchat_find_by_proxy_key(key) != nullptr;
}

void dcc_proxy_hand_over(int key, int socket)
{
    if (DccChat* c = dccchat_find_by_proxy_key(key)) {
        c->proxy_key = 0;
        dccchat_proxy_connected(c, socket);
        return;
    }
    DccTransfer* t = by_key(key);
    if (!t) {
        sock_close(socket);
        return;
    }
    t->proxy_key = 0;
    if (t->kind == kDccSend)
        dccsend_proxy_connected(t, socket);
    else
        dccget_proxy_connected(t, socket);
}

void dcc_proxy_announce_bind(int key, const std::string& address, int port)
{
    if (DccChat* c = dccchat_find_by_proxy_key(key)) {
        dccchat_proxy_bound(c, announced_address(address, c->conn), port);
        return;
    }
    DccTransfer* t = by_key(key);
    if (!t)
        return;
    if (t->kind == kDccSend)
        dccsend_proxy_bound(t, announced_address(address, t->conn), port);
    else
        dccget_proxy_bound(t, announced_address(address, t->conn), port);
}

void dcc_proxy_fail(int key, const std::string& text)
{
    if (DccChat* c = dccchat_find_by_proxy_key(key)) {
        c->proxy_key = 0;
        dccchat_end(c, text);
        return;
    }
    DccTransfer* t = by_key(key);
    if (!t)
        return;
    t->proxy_key = 0;
    if (t->kind == kDccSend)
        dccsend_finish(t, text);
    else
        dccget_finish(t, text);
}
