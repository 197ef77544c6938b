#include "tools/channel_central.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <QWidget>

#include "app/window_open.h"
#include "core/encodings.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "irc/dispatch/modes.h"
#include "irc/dispatch/server_commands.h"
#include "irc/link/send_queue.h"
#include "irc/lists/ban_lists.h"
#include "irc/numerics/isupport.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "tools/channel_central_dialog.h"

namespace {

const char kListLetters[] = {'b', 'e', 'I'};

char letter_of(int kind)
{
    return kind >= 0 && kind <= 2 ? kListLetters[kind] : 'b';
}

}  // namespace

WindowRecord* chan_central_window(Connection* conn)
{
    if (!conn_is_live(conn)) return nullptr;
    WindowRecord* rec = win_record_of(conn->pending_window.data());
    if (!rec || !win_is_record(rec) || rec->type != kWinChannel || rec->conn != conn) return nullptr;
    return rec;
}

int chan_central_kind(Connection* conn)
{
    if (!conn_is_live(conn)) return 0;
    return conn->pending_state >= 0 && conn->pending_state <= 2 ? conn->pending_state : 0;
}

void chan_central_set_kind(Connection* conn, int kind)
{
    if (conn_is_live(conn)) conn->pending_state = kind >= 0 && kind <= 2 ? kind : 0;
}

void chan_central_take_list(Connection* conn, WindowRecord* rec, int kind)
{
    if (!conn_is_live(conn)) return;
    strlist_free(&conn->pending_replies);
    if (rec && win_is_record(rec) && kind >= 0 && kind <= 2)
        conn->pending_replies = strlist_copy(rec->chan_lists[kind]);
}

void chan_central_clear(Connection* conn)
{
    if (!conn_is_live(conn)) return;
    conn->pending_window = nullptr;
    strlist_free(&conn->pending_replies);
    conn->pending_countdown = 0;
    conn->pending_state = 0;
}

int chan_central_send_request(Connection* conn)
{
    WindowRecord* rec = chan_central_window(conn);
    if (!rec || !conn_is_connected(conn)) return 0;
    conn->pending_channel = rec->name.substr(0, kLongText);
    irc_send_line("MODE " + rec->name.substr(0, kLongText) + " +" + letter_of(chan_central_kind(conn)) + "\n", 0,
                  conn);
    return 1;
}

int chan_central_channel_command(WindowRecord* rec, Connection* conn)
{
    if (!conn_is_live(conn) || !rec || !win_is_record(rec)) return 0;
    if (chan_central_raise()) return 1;
    if (conn->pending_countdown > 0 && chan_central_window(conn)) {
        conn->pending_countdown = std::max(conn->pending_countdown, 1);
        return 2;
    }
    chan_central_clear(conn);
    conn->pending_window = rec->hwnd.get();
    chan_central_set_kind(conn, kCentralBans);
    if (chan_list_state(rec, kCentralBans) == 2) {
        chan_central_take_list(conn, rec, kCentralBans);
        post_app_message(WM_APP_CHANNEL_CENTRAL, 0, reinterpret_cast<intptr_t>(conn));
        return 1;
    }
    conn->pending_countdown = kChanCentralWait;
    chan_central_send_request(conn);
    return 3;
}

int chan_central_modes_per_line(Connection* conn)
{
    if (!conn_is_live(conn)) return 3;
    if (const IrcConnState* st = irc_state(conn); st && st->modes_given && st->modes_per_line > 0)
        return st->modes_per_line;
    const std::string& net = conn->network;
    if (text_equal_nocase(net, "efnet")) return 4;
    if (text_equal_nocase(net, "undernet") || text_equal_nocase(net, "dalnet") || text_equal_nocase(net, "starchat"))
        return 6;
    return 3;
}

std::string chan_central_line_text(const std::string& entry, int kind, const std::string& channel, Connection* conn)
{
    // The time follows the setter, after the tab. A number right after the
    // tab holds the setter's place (a server that gives no setter) and stays
    // with the mask apart.
    std::size_t at = 0;
    const long long when = chan_list_entry_time(entry, &at);
    if (when < 1) return entry;
    std::string formatted = "mmm doo h:nntt";
    if (!time_format_user(static_cast<std::time_t>(when), formatted, 0)) return entry;
    std::string text = entry.substr(0, at - 1) + " " + formatted;
    if (kind == kCentralBans) {
        const std::string mask = entry.substr(0, chan_list_mask_end(entry));
        if (const int left = chan_timed_ban_find(channel, mask, conn); left > 0)
            text += " [Auto-unban in " + time_duration_short("", left, 0) + "]";
    }
    return text;
}

std::size_t chan_central_topic_room(const std::string& channel, Connection* conn)
{
    // The line as the server passes it on, with the sender's address before it.
    const std::size_t head = std::string("TOPIC ").size() + channel.size() + std::string(" :").size();
    return std::min<std::size_t>(chat_text_room(conn, head), kMediumText);
}

std::vector<std::string> chan_central_remove_lines(const std::string& channel, int kind,
                                                   const std::vector<std::string>& masks, int per_line)
{
    std::vector<std::string> lines;
    if (per_line < 1) per_line = 1;
    std::string letters, params;
    int gathered = 0;
    auto flush = [&] {
        if (gathered) lines.push_back("MODE " + channel + " -" + letters + " " + params + "\n");
        letters.clear();
        params.clear();
        gathered = 0;
    };
    // "MODE " channel " -" letters " " masks: a line the server would cut
    // (or refuse, closing the connection) is ended before the mask that
    // would make it too long.
    auto length_with = [&](const std::string& mask) {
        return 5 + channel.size() + 2 + letters.size() + 1 + 1 + params.size() + (params.empty() ? 0 : 1) +
               mask.size();
    };
    for (const std::string& mask : masks) {
        if (mask.empty()) continue;
        if (gathered && length_with(mask) > kIrcLineBytes) flush();
        letters += letter_of(kind);
        if (!params.empty()) params += ' ';
        params += mask;
        if (++gathered >= per_line) flush();
    }
    flush();
    return lines;
}

std::string chan_central_mode_letters(const WindowRecord* rec)
{
    if (!rec) return {};
    std::string text = rec->chan_modes;
    if (text.rfind("[+", 0) == 0) text.erase(0, 2);
    else if (!text.empty() && text[0] == '+') text.erase(0, 1);
    const std::size_t stop = text.find_first_of(" ]");
    return stop == std::string::npos ? text : text.substr(0, stop);
}

int chan_central_may_set(WindowRecord* rec, Connection* conn)
{
    if (!conn_is_live(conn) || !rec) return 0;
    if (irc_is_oper(conn)) return 1;
    return chan_nick_has_rank(conn_own_nick(conn), rec, 1) ? 1 : 0;
}

std::vector<std::string> chan_central_ok_lines(WindowRecord* rec, const ChanCentralForm& form, int may_set,
                                               Connection* conn)
{
    std::vector<std::string> lines;
    if (!rec || !conn_is_live(conn)) return lines;
    const std::string& channel = rec->name;
    const std::string letters = chan_central_mode_letters(rec);
    auto has = [&letters](char c) { return letters.find(c) != std::string::npos; };

    // The topic: a channel without one may get it; else only a changed box.
    // A topic the channel had when the dialog opened and lost since is no
    // channel without one: the box still shows it, not a text of the user.
    const bool no_topic = rec->topic.empty() && !(form.shown && form.shown_topic);
    if ((no_topic || form.topic_changed) && !(!may_set && form.t)) {
        // At most 1,024 bytes and what the line has room for, cut between
        // whole letters.
        std::string topic = form.topic;
        utf8_cut(topic, chan_central_topic_room(channel, conn));
        if (topic != rec->topic) lines.push_back("TOPIC " + channel + " :" + topic + "\n");
    }
    if (!may_set) return lines;

    // The plain modes.
    std::string plus, minus;
    const std::pair<bool, char> boxes[] = {{form.n, 'n'}, {form.t, 't'}, {form.i, 'i'},
                                           {form.m, 'm'}, {form.p, 'p'}, {form.s, 's'}};
    // A box left as it was shown is not the user's change.
    auto left_alone = [&form](bool checked, char letter) {
        return form.shown && checked == (form.shown_letters.find(letter) != std::string::npos);
    };
    for (const auto& [checked, letter] : boxes) {
        if (left_alone(checked, letter)) continue;
        if (checked && !has(letter)) plus += letter;
        if (!checked && has(letter)) minus += letter;
    }
    auto mode_line = [&channel](const std::string& p, const std::string& m, const std::string& args) {
        std::string line = "MODE " + channel + " ";
        if (!p.empty()) line += "+" + p;
        if (!m.empty()) line += "-" + m;
        return line + args + "\n";
    };
    if (!plus.empty() || !minus.empty()) lines.push_back(mode_line(plus, minus, ""));

    // The limit and the key.
    plus.clear();
    minus.clear();
    std::string args;
    if (left_alone(form.limit_on, 'l') && form.limit == form.shown_limit) {
        // the limit as it was shown
    } else if (!form.limit_on && has('l')) {
        minus += 'l';
    } else if (form.limit_on) {
        const int limit = std::atoi(form.limit.substr(0, 9).c_str());
        if (limit >= 1 && !(has('l') && chan_mode_limit(rec) == limit)) {
            plus += 'l';
            args += " " + std::to_string(limit);
        }
    }
    const std::string current_key = rec->chan_key.empty() ? std::string("*") : rec->chan_key;
    // A key box that was not typed in holds the key as it is, shown or not,
    // even one a server sent with blanks in it; a typed key is cut at its
    // first blank.
    std::string key = rec->chan_key;
    if (form.key_edited) {
        key = form.key.substr(0, form.key.find(' '));
        utf8_cut(key, kShortText);
    }
    if (left_alone(form.key_on, 'k') && !form.key_edited) {
        // the key as it was shown
    } else if (!form.key_on && has('k')) {
        minus += 'k';
        args += " " + current_key;
    } else if (form.key_on && has('k')) {
        if (key != rec->chan_key) {
            lines.push_back("MODE " + channel + " -k " + current_key + "\n");
            if (!key.empty()) {
                plus += 'k';
                args += " " + key;
            }
        }
    } else if (form.key_on && !key.empty()) {
        plus += 'k';
        args += " " + key;
    }
    if (!plus.empty() || !minus.empty()) lines.push_back(mode_line(plus, minus, args));
    return lines;
}

std::vector<std::string> chan_central_edit_lines(const std::string& channel, int kind, const std::string& old_mask,
                                                 const std::string& new_mask, int old_minutes, int new_minutes,
                                                 Connection* conn)
{
    std::vector<std::string> lines;
    const bool mask_changed = !text_equal_nocase(old_mask, new_mask);
    // A mask no line can carry is refused by the editor; should one come
    // here, nothing is sent and the entry is left as it was.
    if (mask_changed && !chan_central_mask_fits(channel, new_mask)) return lines;
    // The swap goes as one line where it fits, else as the removal and the
    // addition on lines of their own.
    auto push_swap = [&](char letter) {
        const std::string one = "MODE " + channel + " -" + letter + "+" + letter + " " + old_mask + " " + new_mask;
        if (one.size() <= kIrcLineBytes) {
            lines.push_back(one + "\n");
            return;
        }
        lines.push_back("MODE " + channel + " -" + letter + " " + old_mask + "\n");
        lines.push_back("MODE " + channel + " +" + letter + " " + new_mask + "\n");
    };
    if (kind != kCentralBans) {
        if (mask_changed) push_swap(letter_of(kind));
        return lines;
    }
    if (old_minutes != new_minutes) {
        chan_timed_ban_remove(channel, old_mask, conn);
        if (new_minutes > 0) chan_timed_ban_add(channel, new_mask, new_minutes * 60, conn);
    } else if (mask_changed && new_minutes > 0) {
        // Only the mask: its unban goes with it, with the time it had left.
        const int left = chan_timed_ban_find(channel, old_mask, conn);
        chan_timed_ban_remove(channel, old_mask, conn);
        if (left > 0) chan_timed_ban_add(channel, new_mask, left, conn);
    }
    if (mask_changed) push_swap('b');
    return lines;
}

bool chan_central_mask_fits(const std::string& channel, const std::string& mask)
{
    // "MODE " channel " +b " mask, the shortest line that adds it.
    return std::string("MODE ").size() + channel.size() + std::string(" +b ").size() + mask.size() <= kIrcLineBytes;
}

namespace {

// The frame's message: the requested list has ended and no channel central
// is open.
intptr_t on_open_message(uintptr_t, intptr_t lparam)
{
    chan_central_open(reinterpret_cast<Connection*>(lparam));
    return 0;
}

int g_closing_listener = 0;

// A channel window closes while a Channel Central waits bound to it: the
// request is dropped.
void on_window_closing(WindowRecord* rec)
{
    Connection* conn = rec->conn;
    if (rec->type == kWinChannel && conn_is_live(conn) && conn->pending_window.data() == rec->hwnd.get())
        chan_central_window_closing(rec);
}

}  // namespace

void channel_central_install()
{
    frame_set_handler(WM_APP_CHANNEL_CENTRAL, on_open_message);
    win_closing.add_once(g_closing_listener, kClosingChannelCentral, on_window_closing);
}

void channel_central_uninstall()
{
    frame_set_handler(WM_APP_CHANNEL_CENTRAL, nullptr);
    win_closing.drop(g_closing_listener);
}
