// The host names of DCC peers that reached the own DCC server: looked up
// once per address, shown in the chat captions and receive windows, and
// handed to the next chat or receive from the same address without a new
// lookup.
#include <string>

#include "core/text_limits.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "irc/link/lookups.h"

namespace {

// A shown name that came from a lookup: not the address itself and not the
// user@host of an offer made through the IRC server.
bool is_looked_up(const std::string& shown, const std::string& address)
{
    return !shown.empty() && shown != address && shown.find('@') == std::string::npos;
}

// The name some chat or receive from the address already shows; empty when
// none does.
std::string known_name(const std::string& address)
{
    std::string name;
    dccchat_each([&](DccChat* c) {
        if (name.empty() && c->ip == address && is_looked_up(c->address, c->ip))
            name = c->address;
    });
    dcc_each_transfer([&](DccTransfer* t) {
        if (name.empty() && t->kind == kDccGet && t->address == address && is_looked_up(t->peer, t->address))
            name = t->peer;
    });
    return name;
}

}  // namespace

void dcc_peer_name_resolved(int kind, const std::string& address, const std::string& name)
{
    if (address.empty() || name.empty() || name.size() > kShortText || name.find('@') != std::string::npos)
        return;
    if (kind == kDnsChatName) {
        dccchat_each([&](DccChat* c) {
            if (c->ip != address || c->address != c->ip)
                return;
            c->address = name;
            dccchat_show_title(c);
        });
    } else if (kind == kDnsGetName) {
        dcc_each_transfer([&](DccTransfer* t) {
            if (t->kind != kDccGet || t->address != address || t->peer != t->address)
                return;
            t->peer = name;
            dcc_transfer_progress.fire(t);
        });
    }
}

int dcc_share_peer_name(QWidget*, const std::string& address, int kind)
{
    const std::string name = known_name(address);
    if (name.empty())
        return 0;
    dcc_peer_name_resolved(kind, address, name);
    return 1;
}

void dcc_look_up_peer_name(QWidget* window, const std::string& nick, const std::string& address, int kind)
{
    if (dccserver_settings.lookup && window && !address.empty())
        dns_lookup_request(window, nick, address, 0, kind);
}
