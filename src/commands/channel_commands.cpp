#include "commands/channel_commands.h"

#include "app/mdi_arrange.h"

#include "irc/numerics/query_replies.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "model/connection.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "commands/logon_switch_commands.h"
#include "commands/member_commands.h"
#include "script/exec/command_conn.h"
#include "commands/messaging_commands.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/numbered_texts.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/dispatch/server_commands.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/replies.h"
#include "irc/link/send_queue.h"
#include "script/exec/script_types.h"
#include "tools/channels_list.h"
#include "tools/channels_folder.h"

namespace {

const std::string& word_of(const CommandCall& call)
{
    static const std::string fallback = "join";
    return call.tokens.empty() ? fallback : call.tokens[0];
}

int fail(CommandCall& call, int type)
{
    return script_error(call.window, word_of(call), {}, type);
}



void show_info(CommandCall& call, Connection* conn, WindowRecord* rec, int id)
{
    if (!call.show) return;
    const char* t = text_load_string(id);
    chat_show(rec, conn, kColorInfoText, t ? std::string(t) : std::string());
}

// Sends the JOIN for a text of channels (and keys) with the open flag noted.
int send_join(const std::string& text, int open_flag, Connection* conn)
{
    const std::string first = text.substr(0, text.find_first_of(" ,"));
    if (WindowRecord* rec = win_find_channel(first, conn))
        if (rec->chan_state == 0) rec->chan_state = 1;
    // A text longer than one line goes in several JOIN lines: the server
    // ends the link on a line too long, and every channel would be lost.
    for (const std::string& part : chat_join_lines(text, chat_text_room(conn, 5))) {
        if (!conn_is_live(conn)) break;
        irc_send_line(chat_fit_line("JOIN " + part, conn) + "\n", 0, conn);
        if (open_flag && conn_is_live(conn)) irc_note_joining(part.substr(0, part.find(' ')), open_flag, conn);
    }
    return 1;
}

}  // namespace

void chat_close_window(WindowRecord* rec)
{
    if (win_is_record(rec) && rec->hwnd) win_close_request(rec->hwnd);
}

void chat_activate_window(WindowRecord* rec, int how)
{
    if (!win_is_record(rec)) return;
    // Minimised while on top (typed in its own editbox), the window hands
    // its place, and the keyboard, to the next shown window.
    if (how == 1)
        win_minimize(rec->hwnd.get(), 1);
    else
        win_activate(rec->hwnd.get(), how == 2 ? kActivateMaximised : 0);
}

std::vector<std::string> chat_part_lines(const std::vector<std::string>& channels, const std::string& message,
                                         Connection* conn)
{
    const std::string tail = message.empty() ? std::string() : " :" + message;
    std::vector<std::string> lines;
    std::string line = "PART ";
    int count = 0;
    for (const std::string& name : channels) {
        if (name.empty()) continue;
        if (count > 0 && line.size() + 1 + name.size() + message.size() > 400) {
            lines.push_back(chat_fit_line(line + tail, conn) + "\n");
            line = "PART ";
            count = 0;
        }
        if (count > 0) line += ',';
        line += name;
        ++count;
    }
    if (count > 0) lines.push_back(chat_fit_line(line + tail, conn) + "\n");
    return lines;
}

int cmd_join(CommandCall& call)
{
    Connection* conn = conn_of(call);
    std::size_t i = 1;
    int invite = 0, open_flag = 0;
    if (i < call.tokens.size() && call.tokens[i].size() > 1 && call.tokens[i][0] == '-') {
        for (char c : call.tokens[i]) {
            if (c == 'i') invite = 1;
            else if (c == 'n') open_flag = 1;
            else if (c == 'x') open_flag = 2;
        }
        ++i;
    }
    IrcConnState* st = irc_state(conn);
    std::string text;
    if (invite) {
        if (!st || st->last_invite.empty()) {
            show_info(call, conn, win_record_of(call.window), 824);
            return 1;
        }
        text = st->last_invite;
        st->last_invite.clear();
    } else {
        if (i >= call.tokens.size() || call.tokens[i].empty()) return fail(call, 0);
        text = chat_join_words(call, i);
        if (st && text_equal_nocase(st->last_invite, call.tokens[i])) st->last_invite.clear();
    }
    const std::string channel = text.substr(0, text.find(' '));
    // A word that is no channel name may name a folder of the channels
    // folder: its entries are joined instead.
    if (!invite && !chat_is_channel(channel, conn) && conn_is_connected(conn) && conn->registered &&
        chanfolder_join_group(channel, conn, 0))
        return 1;
    WindowRecord* rec = win_find_channel(channel, conn);
    if (conn_is_connected(conn) && rec && !rec->chan_left && rec->chan_state == 0) {
        chat_activate_window(rec, open_flag);
        return 1;
    }
    if (irc_join_allowed && !irc_join_allowed(channel, conn)) {
        if (rec && rec->chan_left) chat_close_window(rec);
        return 1;
    }
    if (!conn_is_connected(conn)) return fail(call, 12);
    return send_join(text, open_flag, conn);
}

// A JOIN for the window was sent and not answered yet (by /join, /hop or
// the rejoin after a reconnect).
bool join_pending(const WindowRecord* rec)
{
    return rec->chan_state == 1 || rec->chan_state == 3;
}

int cmd_part(CommandCall& call)
{
    Connection* conn = conn_of(call);
    WindowRecord* current = win_record_of(call.window);
    std::string channel;
    std::size_t msg_from = 2;
    if (call.tokens.size() > 1 && chat_is_channel(call.tokens[1], conn)) {
        channel = call.tokens[1].substr(0, kShortText);
    } else if (win_is_record(current) && current->type == kWinChannel) {
        channel = current->name;
        msg_from = 1;
    } else {
        return fail(call, 0);
    }
    WindowRecord* rec = win_find_channel(channel, conn);
    if (!conn_is_connected(conn)) {
        if (rec) chat_close_window(rec);
        return 1;
    }
    if (rec && rec->chan_left && !join_pending(rec)) {
        chat_close_window(rec);
        return 1;
    }
    const std::string message = chat_join_words(call, msg_from);
    for (const std::string& line : chat_part_lines({channel}, message, conn)) irc_send_line(line, 0, conn);
    return 1;
}

int cmd_partall(CommandCall& call)
{
    Connection* conn = conn_of(call);
    if (!conn_is_live(conn)) return 1;
    const bool connected = conn_is_connected(conn) != 0;
    WindowRecord* current = win_record_of(call.window);
    std::vector<WindowRecord*> to_close;
    std::vector<std::string> names;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (rec->conn != conn || rec->type != kWinChannel) continue;
        if (!connected || (rec->chan_left && !join_pending(rec))) to_close.push_back(rec);
        else names.push_back(rec->name);
    }
    bool current_closed = false;
    for (WindowRecord* rec : to_close) {
        if (rec == current) current_closed = true;
        if (win_is_record(rec)) chat_close_window(rec);
    }
    if (connected)
        for (const std::string& line : chat_part_lines(names, chat_join_words(call, 1), conn)) {
            if (!conn_is_live(conn)) break;
            irc_send_line(line, 0, conn);
        }
    if (!conn_is_live(conn)) return 1;
    // In the current window, or in the status window when that one closed.
    WindowRecord* where = current_closed || !win_is_record(current) ? win_find_by_type(kWinStatus, conn) : current;
    show_info(call, conn, where, connected ? 902 : 901);
    return 1;
}

int cmd_hop(CommandCall& call)
{
    Connection* conn = conn_of(call);
    if (!conn_is_connected(conn)) return fail(call, 12);
    std::size_t i = 1;
    int own_window = 0, open_flag = 0;
    if (i < call.tokens.size() && call.tokens[i].size() > 1 && call.tokens[i][0] == '-') {
        for (char c : call.tokens[i]) {
            if (c == 'c') own_window = 1;
            else if (c == 'n') open_flag = 1;
            else if (c == 'x') open_flag = 2;
        }
        ++i;
    }
    WindowRecord* current = win_record_of(call.window);
    WindowRecord* rec = win_is_record(current) && current->type == kWinChannel ? current : nullptr;
    std::string target;
    if (i < call.tokens.size() && chat_is_channel(call.tokens[i], conn)) {
        target = call.tokens[i].substr(0, kShortText);
        ++i;
    }
    const std::string message = chat_join_words(call, i);
    // Leaving the channel, with the reason cut to the server's line.
    auto part = [&](WindowRecord* left) {
        for (const std::string& line : chat_part_lines({left->name}, message, conn)) irc_send_line(line, 0, conn);
    };
    if (!target.empty() && (!rec || !text_equal_nocase(rec->name, target))) {
        // Outside a channel window, or with -c, a channel that has its
        // window is hopped itself.
        WindowRecord* named = win_find_channel(target, conn);
        if (named && (own_window || !rec)) {
            rec = named;
        } else {
            // Leave the current channel and join the named one.
            if (rec && !rec->chan_left) part(rec);
            if (!conn_is_live(conn)) return 1;
            return send_join(target, open_flag, conn);
        }
    }
    if (!rec) {
        if (target.empty()) return fail(call, 0);
        return send_join(target, open_flag, conn);
    }
    if (rec->chan_state == 1 || rec->chan_state == 3) return 1;
    if (rec->chan_state != 2 && !rec->chan_left) part(rec);
    if (!conn_is_live(conn) || !win_is_record(rec)) return 1;
    rec->chan_state = 1;
    if (rec->chan_key.empty()) irc_send_line("JOIN " + rec->name + "\n", 0, conn);
    else irc_send_line("JOIN " + rec->name + " " + rec->chan_key + "\n", 0, conn);
    if (!conn_is_live(conn) || !win_is_record(rec)) return 1;
    show_info(call, conn, rec, 3513);
    if (open_flag) irc_note_joining(rec->name, open_flag, conn);
    return 1;
}

int cmd_list(CommandCall& call)
{
    Connection* conn = conn_of(call);
    if (!conn_is_connected(conn) || !conn->registered) return fail(call, 12);
    const bool stop = call.tokens.size() == 2 && text_equal_nocase(call.tokens[1], "stop");
    // With no list arriving there is nothing to stop; taken as match
    // words, "stop" asked for a whole new list.
    if (stop && !conn->chanlist_busy) return 1;
    if (conn->chanlist_busy) {
        if (call.tokens.size() > 1 && text_equal_nocase(call.tokens[1], "stop")) {
            // The server ends the list with its end reply.
            chanlist_stop(conn);
            // Nothing came back yet: no reply is left to end the wait.
            if (conn_is_live(conn) && conn->chanlist_busy == 1) conn->chanlist_busy = 0;
            return 1;
        }
        return script_error(call.window, text_load_string(825), {}, 6);
    }
    // Without arguments the listing takes the channels list dialog's
    // filter. Arguments give it one of its own: the bounds and the match
    // text start afresh and -min N, -max N, >N, <N, C>N, C<N, T>N and T<N
    // (the number may stand apart) set them; the dialog's stays as it was.
    const std::vector<std::string>& t = call.tokens;
    if (t.size() < 2) {
        chanlist_send_list(std::string(), conn);
        return 1;
    }
    const ChannelListFilter dialog_filter = chanlist_defaults;
    ChannelListFilter& f = chanlist_defaults;
    f.min_users = 0;
    f.max_users = 9999;
    f.created_low = f.created_high = f.topic_low = f.topic_high = -9;
    f.match_words.clear();
    std::size_t i = 1;
    for (; i < t.size(); ++i) {
        static const char* const kBounds[] = {"-min", "-max", ">", "<", "C>", "C<", "T>", "T<"};
        int which = -1;
        std::size_t length = 0;
        for (int k = 0; k < 8 && which < 0; ++k) {
            length = std::strlen(kBounds[k]);
            if (t[i].size() >= length && text_equal_nocase(std::string_view(t[i]).substr(0, length), kBounds[k]))
                which = k;
        }
        if (which < 0)
            break;
        std::string number = t[i].substr(length);
        if (number.empty() && i + 1 < t.size())
            number = t[++i];
        if (number.empty() || !text_is_digits(number))
            continue;
        const int n = std::atoi(number.substr(0, 8).c_str());
        switch (which) {
        case 0: f.min_users = n; break;
        case 1: f.max_users = n; break;
        case 2: f.min_users = n + 1; break;
        case 3: f.max_users = n - 1; break;
        case 4: f.created_low = n + 1; break;
        case 5: f.created_high = n - 1; break;
        case 6: f.topic_low = n + 1; break;
        case 7: f.topic_high = n - 1; break;
        }
    }
    std::string param;
    if (i < t.size()) {
        IrcConnState* st = irc_state(conn);
        if (!t[i].empty() && t[i][0] == '#') {
            param = t[i].substr(0, utf8_cut_length(t[i], kShortText));
        } else if (st && st->elist_given) {
            f.match_words = chat_join_words(call, i);
            utf8_cut(f.match_words, kShortText);
        } else {
            // The words without a leading "*" and a trailing "*", as many
            // whole words as fit.
            std::string words = chat_join_words(call, i);
            if (!words.empty() && words.front() == '*') words.erase(0, 1);
            if (!words.empty() && words.back() == '*') words.pop_back();
            if (words.size() > kShortText) {
                const std::size_t blank = words.rfind(' ', kShortText);
                words.resize(blank == std::string::npos ? utf8_cut_length(words, kShortText) : blank);
            }
            f.match_words = words;
        }
    }
    chanlist_clamp(f);
    chanlist_send_list(param, conn);
    chanlist_defaults = dialog_filter;
    return 1;
}

void channel_commands_register()
{
    script_register_command("join", cmd_join);
    script_register_command("hop", cmd_hop);
    script_register_command("part", cmd_part);
    script_register_command("leave", cmd_part);
    script_register_command("partall", cmd_partall);
    script_register_command("list", cmd_list);
}

void irc_chat_commands_install()
{
    query_replies_install();
    messaging_commands_register();
    channel_commands_register();
    member_commands_register();
    logon_switch_commands_register();
}
