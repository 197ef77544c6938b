/*
 * Asks what to do with a server link that was clicked: change server, join its channel on the
 * current server, or open a new connection. link_request_post keeps the request and the
 * connection's id and posts a message to the frame. link_request_open, set as that message's
 * handler by link_request_install, then shows the dialog and turns the choice into a /join or
 * /!.server line run in the connection's status window. The fields are checked before any command
 * is built.
 */
#include "app/link_request_dialog.h"

#include <cstdlib>

#include <QDialog>
#include <QPushButton>

#include <iterator>

#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/request_dialog.h"
#include "app/startup.h"
#include "platform/app_messages.h"
#include "script/exec/script_types.h"

namespace {

// 585: the link names a channel.
const RequestControl k585[] = {
    {-1, 'S', "Şu Anki Sunucu:", 7, 9, 68, 8},
    {101, 'E', "", 78, 7, 153, 12},
    {-1, 'S', "İstenen Sunucu:", 7, 25, 68, 8},
    {102, 'E', "", 78, 23, 153, 12},
    {-1, 'S', "Kanal:", 7, 41, 68, 8},
    {103, 'E', "", 78, 39, 153, 12},
    {104, 'B', "&Sunucu Değiştir", 7, 60, 72, 14},
    {105, 'B', "&Bu Sunucuda Katıl", 83, 60, 72, 14},
    {106, 'B', "&Yeni Bağlantı", 159, 60, 72, 14},
};

// 586: the link names no channel.
const RequestControl k586[] = {
    {-1, 'S', "Şu Anki Sunucu:", 7, 9, 68, 8},
    {101, 'E', "", 78, 7, 153, 12},
    {-1, 'S', "İstenen Sunucu:", 7, 25, 68, 8},
    {102, 'E', "", 78, 23, 153, 12},
    {104, 'B', "&Sunucu Değiştir", 7, 44, 72, 14},
    {105, 'B', "&Bu Sunucuda Katıl", 83, 44, 72, 14},
    {106, 'B', "&Yeni Bağlantı", 159, 44, 72, 14},
};

// Template 586 drops the channel row and moves the buttons and the dialog's bottom up by 16 units
// (60 to 44, 81 to 65).
const RequestTemplate kTemplates[] = {
    {585, "Bağlantı İsteği", 238, 81, k585, std::size(k585)},
    {586, "Bağlantı İsteği", 238, 65, k586, std::size(k586)},
};

// The request waiting for the frame's message (a later one replaces it
// until it is shown), and whether a dialog is shown.
LinkRequest g_request;
// The connection is kept by id and looked up again when the message arrives, because it may close
// in between.
int g_conn_id = 0;
bool g_pending = false;
// Set only around the dialog's exec. While it is set, link_request_post refuses new requests and
// link_request_open ignores a second message, so one dialog is up at a time.
bool g_showing = false;

} // namespace

int link_request_dialog(const std::string& current_server, const LinkRequest& request)
{
    const RequestTemplate& t = request.channel.empty() ? kTemplates[1] : kTemplates[0];
    QDialog dialog(request_dialog_owner(nullptr));
    request_dialog_build(dialog, t, kLinkRequestDialogName);
    request_dialog_set_field(dialog, 101, current_server);
    request_dialog_set_field(dialog, 102, request.server);
    request_dialog_set_field(dialog, 103, request.channel);
    const struct {
        int id;
        int result;
    } choices[] = {{104, kLinkRequestChangeServer}, {105, kLinkRequestJoinHere}, {106, kLinkRequestNewConnection}};
    for (const auto& c : choices) {
        auto* button = request_dialog_item<QPushButton>(dialog, c.id);
        if (!button)
            continue;
        const int result = c.result;
        // result is a copy, so each button's lambda keeps its own value. Capturing the dialog by
        // reference holds because it outlives exec.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
    }
    // Without a channel there is nothing to join on the current server.
    if (auto* join = request_dialog_item<QPushButton>(dialog, 105))
        join->setEnabled(!request.channel.empty());
    const int result = dialog.exec();
    return result >= kLinkRequestChangeServer && result <= kLinkRequestNewConnection ? result : kLinkRequestNone;
}

namespace {

bool has_control(const std::string& text)
{
    for (unsigned char ch : text)
        if (ch < ' ' || ch == 0x7F)
            return true;
    return false;
}

// One word: no blanks, no control characters, not read as a switch.
bool word_ok(const std::string& text)
{
    return !has_control(text) && text.find(' ') == std::string::npos && (text.empty() || text[0] != '-');
}

}  // namespace

// Gives 1 or 0. With a server, the port must be given: "6667" passes, "70000" passes the
// five-digit test but fails the range, and "0" and "+1" fail. "#a key" passes, but "#a " (empty
// key), " #a" (blank first) and "#a k x" (a blank in the key) fail.
int link_request_fields_valid(const LinkRequest& r)
{
    if (!word_ok(r.server) || !word_ok(r.password) || !word_ok(r.port))
        return 0;
    // The port: digits only, 1 to 65535 (needed with a server).
    if (!r.server.empty() || !r.port.empty()) {
        if (r.port.empty() || r.port.size() > 5 || r.port.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        const long port = std::strtol(r.port.c_str(), nullptr, 10);
        if (port < 1 || port > 65535)
            return 0;
    }
    // The channel, and a key after one blank: neither read as a switch.
    if (has_control(r.channel))
        return 0;
    const std::size_t blank = r.channel.find(' ');
    if (blank != std::string::npos) {
        const std::string key = r.channel.substr(blank + 1);
        if (blank == 0 || !word_ok(key) || key.empty())
            return 0;
    }
    return r.channel.empty() || r.channel[0] != '-' ? 1 : 0;
}

std::string link_request_command(int result, const LinkRequest& r)
{
    if (!link_request_fields_valid(r))
        return std::string();
    if (result == kLinkRequestJoinHere)
        return r.channel.empty() ? std::string() : "/join " + r.channel;
    if (result != kLinkRequestChangeServer && result != kLinkRequestNewConnection)
        return std::string();
    // With server "irc.a", port "6667", no password and channel "#c", changing server gives
    // "/!.server irc.a 6667 -l -j #c" and a new connection gives "/!.server -m irc.a 6667 -l -j
    // #c".
    const std::string server = result == kLinkRequestNewConnection ? "/!.server -m " : "/!.server ";
    if (r.server.empty())
        return server + "-j " + r.channel;
    if (!r.password.empty())
        return server + r.server + " " + r.port + " " + r.password + " -l -j " + r.channel;
    return server + r.server + " " + r.port + " -l -j " + r.channel;
}

int link_request_post(const LinkRequest& request, Connection* conn)
{
    // A post made while an earlier one is still pending overwrites it, so only the latest request
    // is shown.
    if (g_showing || !conn_is_live(conn))
        return 0;
    g_request = request;
    g_conn_id = conn->id;
    g_pending = true;
    // Pending is cleared so a later message does not show a request that was never announced.
    if (!post_app_message(WM_APP_OPTIONS_REQUEST, 0, 0)) {
        g_pending = false;
        return 0;
    }
    return 1;
}

intptr_t link_request_open(uintptr_t, intptr_t)
{
    if (!g_pending || g_showing)
        return 0;
    g_pending = false;
    const LinkRequest request = g_request;
    const int conn_id = g_conn_id;
    Connection* conn = conn_by_id(conn_id);
    int result = kLinkRequestNone;
    if (conn_is_live(conn)) {
        // Without a server name yet, entry 5 of the stored identity is shown as the current
        // server.
        const std::string current = conn->server_name.empty() ? conn->stored_identity[5] : conn->server_name;
        g_showing = true;
        result = link_request_dialog(current, request);
        g_showing = false;
    }
    // The connection may have gone while the dialog was open.
    conn = conn_by_id(conn_id);
    // If the connection was gone before the dialog, result stays kLinkRequestNone, which builds no
    // command. Otherwise the choice is returned only when a command was run.
    const std::string command = link_request_command(result, request);
    if (command.empty() || !conn_is_live(conn))
        return 0;
    QWidget* window = conn->status_window.data();
    script_exec_line(window, command.c_str(), nullptr, 0, nullptr, nullptr, conn);
    return result;
}

void link_request_install()
{
    frame_set_handler(WM_APP_OPTIONS_REQUEST, link_request_open);
}
