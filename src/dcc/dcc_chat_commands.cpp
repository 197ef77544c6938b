// The chat words of /dcc (chat, fserve), /fserve, and the identifiers that
// read sessions: $chat( and $fserv( / $fserve(.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/send_queue.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

namespace {

// Counts file-server sessions that have not ended, in any window; cmd_fserve compares this count
// with OPT_FSERVE_MAX_TRANSFERS before it starts one more.
int fserve_sessions()
{
    int n = 0;
    dccchat_each([&](DccChat* c) {
        if (c->fserve && c->state != kChatEnded)
            ++n;
    });
    return n;
}

// $chat( and $fserv( / $fserve(: N or nick; or nick, N (0 counts).
int id_chat(IdentCall& call)
{
    // ident_args_range checks for one or two arguments, and any result of 0 or more is returned as
    // the call's outcome before anything else is read.
    const int r = ident_args_range(call, 1, 2);
    if (r >= 0)
        return r;
    // Both "fserv" and "fserve" share these five letters, so either name selects file-server
    // sessions; any other name selects chat sessions.
    const bool fserve = ident_word(call).substr(0, 5) == "fserv";
    std::string nick;
    long n = 0;
    // With two arguments the first filters by nick and the second is the position; a lone integer
    // is a position over all sessions of the kind; a lone non-integer is a nick and means its
    // first session, so $chat(bob) works as $chat(bob,1).
    if (ident_arg_count(call) == 2) {
        nick = ident_arg(call, 0);
        n = std::strtol(ident_arg(call, 1).c_str(), nullptr, 10);
    } else if (arg_is_integer(ident_arg(call, 0))) {
        n = std::strtol(ident_arg(call, 0).c_str(), nullptr, 10);
    } else {
        nick = ident_arg(call, 0);
        n = 1;
    }
    std::string out;
    // N is capped at 9998, while count still counts every match, so N of 0 or less can report a
    // larger total.
    n = std::min(n, 9998L);
    long count = 0;
    DccChat* found = nullptr;
    // Counts sessions of the kind, and of the nick when one was given (case ignored), in window
    // order, and keeps the N-th: with two chats to bob, $chat(bob,2) is the later one.
    dccchat_each([&](DccChat* c) {
        if (c->fserve != fserve || (!nick.empty() && !text_equal_nocase(c->nick, nick)))
            return;
        if (++count == n && !found)
            found = c;
    });
    // N of 0 or less returns the count of matches instead of a session; when no session sits at
    // position N, out stays empty.
    if (n <= 0) {
        out = std::to_string(count);
    } else if (found) {
        const std::string_view prop = ident_property(call);
        auto is = [&](std::string_view name) { return text_equal_nocase(prop, name); };
        // The window's own values, as channels and queries give them.
        const WindowRecord* rec = found->window && found->window->hwnd ? found->window : nullptr;
        if (prop.empty())
            out = found->nick;
        else if (is("ip"))
            out = found->ip;
        else if (is("status"))
            out = found->state == kChatOpen ? "active" : found->state == kChatEnded ? "inactive" : "waiting";
        else if (is("window"))
            out = found->window ? std::string(found->window->name) : std::string();
        else if (is("logfile"))
            out = rec && rec->logging ? rec->log_path : std::string();
        else if (is("stamp"))
            out = ident_truth(rec && (rec->timestamp == 1 || (rec->timestamp == 2 && opt(OPT_TIMESTAMP_EVENTS))));
        else if (is("hwnd"))
            out = std::to_string(
                rec ? static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rec->hwnd.get()) & 0x7fffffffu) : 0u);
        else if (is("wid"))
            out = std::to_string(rec ? rec->number : 0);
        else if (is("idle"))
            out = std::to_string(found->idle);
        else if (is("cid"))
            out = std::to_string(conn_is_live(found->conn) ? found->conn->id : 0);
        else if (fserve && is("cd"))
            out = fserve_relative(found->fs.home, found->fs.current);
    }
    return ident_result(call, out);
}

// $nick outside events: the partner of the DCC chat or file server whose
// window the evaluation runs for; empty in any other window.
int id_chat_partner(IdentCall& call)
{
    // The session is found by the window the evaluation runs for; a window without one gives an
    // empty result.
    const DccChat* c = dccchat_find_by_window(call.window());
    std::string out = c ? c->nick : std::string();
    return ident_result(call, out);
}

}  // namespace

// arg(1) is the word and arg(2) the nick. The fserve word starts mode 2, a file-server request to
// the peer, not a local file server (that is /fserve with mode 1). Passive mode follows
// OPT_DCC_PASSIVE.
int dcc_chat_word(CommandCall& call)
{
    const bool fserve = text_equal_nocase(call.arg(1), "fserve");
    const std::string& nick = call.arg(2);
    if (nick.empty())
        return script_error(call.window, "dcc", "", 0);
    DccChatStart st;
    st.window = call.window;
    st.conn = call.conn;
    st.nick = nick;
    st.mode = fserve ? 2 : 0;
    st.passive = opt(OPT_DCC_PASSIVE) != 0;
    return dccchat_start(st) ? kScriptDone : kScriptFailed;
}

// /fserve nick maxgets homefolder [welcomefile]
int cmd_fserve(CommandCall& call)
{
    Connection* conn = call.conn;
    if (!conn_is_connected(conn))
        return script_error(call.window, "fserve", "", 12);
    if (!conn_has_local_ip(conn)) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(2227, {"fserve"}));
        return script_error(call.window, "fserve", "", 13);
    }
    const std::string nick = call.arg(1);
    // Only when origin is not 0 is a nick refused if it already has a live file server, or if the
    // number of running servers has reached a maximum above 0. The status shows text 810 or 811,
    // and the nick is sent text 858 as an automatic reply.
    if (call.origin != 0 && !nick.empty()) {
        const bool has = dccchat_find_by_nick(nick, 1) && dccchat_find_by_nick(nick, 1)->state != kChatEnded;
        const int max = opt(OPT_FSERVE_MAX_TRANSFERS);
        if (has || (max > 0 && fserve_sessions() >= max)) {
            irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_fill_id(has ? 810 : 811, {nick}));
            irc_send_line(text_fill_id(858, {nick}), kLineAutoReply, conn);
            return kScriptFailed;
        }
    }
    // strtol gives 0 for text that is not a number, so such a maxgets fails like 0 does.
    const long gets = std::strtol(call.arg(2).c_str(), nullptr, 10);
    if (nick.empty() || gets <= 0 || call.arg(3).empty())
        return script_error(call.window, "fserve", "", 0);
    std::string folder_arg = call.arg(3);
    std::size_t next = 4;
    // A quoted folder can span several tokens, and arg_get_quoted returns the index of its last
    // one, so the welcome file starts after it: with "My Files" in tokens 3 and 4, last is 4 and
    // next is 5.
    if (folder_arg[0] == '"') {
        int last = arg_get_quoted(call.tokens, 3, folder_arg, 1024, 0);
        if (last < 0)
            return script_error(call.window, "fserve", "", 3);
        next = static_cast<std::size_t>(last) + 1;
    }
    std::string folder;
    if (!file_resolve_path(folder_arg, folder))
        return script_error(call.window, "fserve", "", 3);
    if (!file_exists(folder, 2)) {
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), text_load_string(812));
        return kScriptFailed;
    }
    std::string welcome;
    // All remaining tokens form one welcome-file name; a pair of surrounding quotes is removed,
    // and the file must exist.
    if (next < call.tokens.size()) {
        std::string given;
        arg_join_from(next, given, call.tokens);
        if (!given.empty() && given[0] == '"' && given.size() > 1 && given.back() == '"')
            given = given.substr(1, given.size() - 2);
        if (!file_resolve_file_path(given, welcome))
            return script_error(call.window, "fserve", "", 3);
        if (!file_exists(welcome, 1))
            return script_error(call.window, "fserve", given, 1);
    }
    // A negative answer stops without a message, and 0 prints text 813. The connection is checked
    // again after the dialog because it may have gone in the meantime.
    if (main_settings.warn_fserve) {
        const int answer = fserve_warning_dialog(call.window, nick, folder);
        if (answer < 0)
            return kScriptFailed;
        if (answer == 0) {
            irc_status_echo(conn, static_cast<int>(kColorInfoText), text_load_string(813));
            return kScriptFailed;
        }
        if (!conn_is_live(conn))
            return kScriptFailed;
    }
    DccChatStart st;
    st.window = call.window;
    st.conn = conn;
    st.nick = nick;
    st.mode = 1;
    st.home = folder;
    st.welcome = welcome;
    // maxgets is capped at 20, so 50 gives a get limit of 20.
    st.get_limit = static_cast<int>(std::min(gets, 20L));
    st.passive = opt(OPT_DCC_PASSIVE) != 0;
    return dccchat_start(st) ? kScriptDone : kScriptFailed;
}

// dcc_chat_word is not registered here; it is called for the chat and fserve words of /dcc.
void dcc_chat_commands_register()
{
    script_register_command_family("cmd_fserve", cmd_fserve);
    ident_register_family("id_chat", id_chat);
    ident_register_family("id_chat_partner", id_chat_partner);
}
