// Plugs the transfer engine into the program: its socket messages, its
// one-second steps, its commands and identifiers, its answer to the exit
// question, and the move of its transfers when their connection is freed.
#include "app/confirm.h"
#include "core/main_settings.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "irc/link/lookups.h"
#include "dcc/dcc_offers.h"
#include "model/connection.h"
#include "display/second_tick.h"
#include "platform/app_messages.h"

void dcc_commands_register();

namespace {

int tick_send_id = 0;
int tick_get_id = 0;
int lookup_id = 0;
int exit_id = 0;
int repoint_id = 0;
int ports_load_id = 0;

// A DCC server's host name resolved for a chat, send or get that waits to
// connect to it, or the address of a chat offer made through the proxy;
// each record is looked up again by its window.
void on_lookup(DnsRequest* r, int failed)
{
    const std::string address = failed ? std::string() : r->result;
    if (r->kind == kDnsChatConnect)
        dccchat_connect_resolved(dccchat_find_by_window(r->owner), address);
    else if (r->kind == kDnsSendConnect)
        dccsend_connect_resolved(dcc_transfer_of_window(r->owner), address);
    else if (r->kind == kDnsGetConnect)
        dccget_connect_resolved(dcc_transfer_of_window(r->owner), address);
    else if (r->kind == kDnsProxyOffer)
        dccchat_offer_resolved(dccchat_find_by_window(r->owner), address);
    else if (r->kind == kDnsChatName || r->kind == kDnsGetName)
        dcc_peer_name_resolved(r->kind, r->query, address);
}

// The transfers of a freed connection go on with the replacement.
void repoint(Connection* freed, Connection* replacement, bool at_exit)
{
    if (at_exit)
        return;
    dcc_each_transfer([&](DccTransfer* t) {
        if (t->conn == freed)
            t->conn = replacement;
    });
}

// The exit question asks whether a chat is open, or a send connects or
// sends (one offered and waiting for the peer counts as connecting).
bool on_exit_question(ExitQuestion question)
{
    bool found = false;
    if (question == kExitDccChatsOpen)
        dccchat_each([&](DccChat* c) { found = found || c->state == kChatOpen; });
    else if (question == kExitDccSendsRunning)
        dcc_each_transfer([&](DccTransfer* t) {
            found = found || (t->kind == kDccSend && (t->state == kDccWaiting || t->state == kDccSending));
        });
    return found;
}

}  // namespace

void dcc_transfers_install()
{
    settings_loaded.add_once(ports_load_id, kLoadDccPorts, [](SettingsLoad&) { dcc_ports_load(); });
    frame_set_handler(WM_APP_DCCSEND_LISTEN, dccsend_on_listen);
    frame_set_handler(WM_APP_DCCSEND_SOCKET, dccsend_on_connect);
    frame_set_handler(WM_APP_DCCSEND_DATA, dccsend_on_data);
    frame_set_handler(WM_APP_DCCGET_LISTEN, dccget_on_listen);
    frame_set_handler(WM_APP_DCCGET_SOCKET, dccget_on_connect);
    frame_set_handler(WM_APP_DCCGET_DATA, dccget_on_data);
    frame_set_handler(WM_APP_DCCGET_PENDING, dccget_process_pending);
    tick_second.add_once(tick_send_id, kTickDccSends, dccsend_tick);
    tick_second.add_once(tick_get_id, kTickDccGets, dccget_tick);
    dns_kind_resolved.add_once(lookup_id, kDnsResolvedDcc, on_lookup);
    frame_exit_question.add_once(exit_id, kExitAnswerDcc, on_exit_question);
    conn_repoint.add_once(repoint_id, kRepointDccTransfers, repoint);
    dns_share_result = dcc_share_peer_name;
    dcc_commands_register();
    dcc_offers_install();
}
