/*
 * Sends chat text for the user and for scripts: /msg and /query, /say, /me and /action, /describe,
 * /notice, the /amsg family, /omsg and /onotice, and typed text through chat_send_text. Each
 * sender builds a PRIVMSG or NOTICE head and cuts the text with chat_split_text to the room
 * chat_text_room leaves after that head, in the target's outgoing code page. It sends each piece
 * through send_one_line and shows it through the replaceable chat_show hook, setting the shared
 * print_options right before each show. A send can drop the connection, so every loop checks
 * conn_is_live before going on. Messages for many targets are packed into comma lists by
 * chat_batch_lines.
 */
#include "commands/messaging_commands.h"
#include "dcc/dcc_chat.h"

#include <algorithm>
#include <cctype>

#include "model/connection.h"
#include "app/window_open.h"
#include "bars/switchbar.h"
#include "model/window_record.h"
#include "commands/channel_commands.h"
#include "script/exec/command_conn.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/options.h"
#include "core/text_limits.h"
#include "core/numbered_texts.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/server_commands.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/query_replies.h"
#include "irc/link/outgoing_charset.h"
#include "irc/link/send_queue.h"
#include "display/editbox.h"
#include "media/sound_player.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

namespace {

// The default chat_show. It prints with a timestamp and does nothing when the record is no longer
// a window or has no widget. The wrap and indent come from whatever the caller set in
// print_options.
void default_show(WindowRecord* rec, Connection*, std::uint32_t colour, const std::string& text)
{
    if (!win_is_record(rec) || !rec->hwnd) return;
    print_options.timestamp = 1;
    print_line(rec->hwnd, std::string_view(text), colour);
}

// The word used in error texts. It falls back to "msg" when the call has no tokens.
const std::string& word_of(const CommandCall& call)
{
    static const std::string fallback = "msg";
    return call.tokens.empty() ? fallback : call.tokens[0];
}

int fail(CommandCall& call, int type)
{
    return script_error(call.window, word_of(call), {}, type);
}

// The own-message form: "<nick> text" or "> text".
std::string own_message(WindowRecord* rec, Connection* conn, const std::string& text)
{
    // With the option on, the own nick is shown in the window's display form, as in "<Nick>
    // hello"; otherwise the line reads "> hello".
    if (opt(OPT_PREFIX_OWN_MESSAGES))
        return "<" + nick_display_form(rec, 1, conn_own_nick(conn), conn) + "> " + text;
    return "> " + text;
}

std::uint32_t action_colour()
{
    // Actions take the action colour when own text would resolve to the same colour as normal
    // text, so they still stand apart; otherwise they take own text.
    return color_resolve(kColorOwnText) == color_resolve(kColorNormalText) ? kColorActionText : kColorOwnText;
}

std::uint32_t amsg_colour()
{
    // /amsg lines use normal text when own text would look the same anyway, and own text
    // otherwise.
    return color_resolve(kColorOwnText) == color_resolve(kColorNormalText) ? kColorNormalText : kColorOwnText;
}

// Sends one line: a line break or zero byte inside it (a script's text may
// hold them, read from a socket or a file) becomes a blank, so that the text
// never reaches the server as a line of its own.
void send_one_line(std::string line, int kind, Connection* conn)
{
    // The loop stops one byte before the end, so the final "\n" each caller appends survives:
    // "abc\ndef\n" goes out as "abc def\n".
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n' || line[i] == '\0')
            line[i] = ' ';
    irc_send_line(line, kind, conn);
}

// An own line wraps at the window's width with its continuation parts
// indented, as every message line does.
void wrap_as_message()
{
    // print_options is shared and read by the next print, so callers set it right before each
    // chat_show.
    print_options.wrap_mode = 0;
    print_options.indent = 2;
}

void away_on_speaking(Connection* conn, int kind)
{
    // A bare AWAY, which clears away status on IRC, is sent only when the option is on and
    // query_take_away returns true.
    if (!conn_is_live(conn) || !opt(OPT_AWAY_CANCEL_ON_MESSAGE) || !query_take_away(conn)) return;
    irc_send_line("AWAY\n", kind, conn);
}


// The code page a message to several targets is cut by: the one they all
// share, else UTF-8, which never takes fewer bytes than a legacy page.
int common_codepage(Connection* conn, const std::vector<std::string>& targets)
{
    // -2 stands for "no target seen yet". The first page that differs from the ones before returns
    // -1 at once, and an empty list also returns -1. Targets whose pages are A and A give A; pages
    // A and B give -1.
    int page = -2;
    for (const std::string& t : targets) {
        const int p = outgoing_message_codepage(conn, t);
        if (page != -2 && p != page) return -1;
        page = p;
    }
    return page == -2 ? -1 : page;
}

void send_prefixed(const std::string& head, const std::vector<std::string>& targets, const std::string& text,
                   const std::string& tail, int limit, int one_each, int kind, Connection* conn)
{
    // Stops at the first send that drops the connection, and the remaining lines are not sent.
    for (const std::string& line : chat_batch_lines(head, targets, text, tail, limit, one_each)) {
        if (!conn_is_live(conn)) return;
        send_one_line(line, kind, conn);
    }
}

}  // namespace

WindowRecord* chat_open_query(const std::string& nick, Connection* conn, int minimised)
{
    // A private query window is requested. A positive minimised value forces the window minimised,
    // a negative one asks for it to be shown, and 0 leaves both to the defaults.
    WindowOpenRequest request;
    request.name = nick;
    request.type = kWinQuery;
    request.subtype = kQueryPrivate;
    request.conn = conn;
    // win_open reads these two globals. The minimised flag is restored and the shown flag reset
    // right after the open, so later windows are not affected.
    const int saved = win_next_query_minimised;
    if (minimised > 0) win_next_query_minimised = 1;
    win_next_query_shown = minimised < 0 ? 1 : 0;
    QWidget* hwnd = win_open(request);
    win_next_query_minimised = saved;
    win_next_query_shown = 0;
    WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
    if (rec) win_update_title(rec, nullptr);
    return rec;
}

// The display hook that every sender in this file uses for its own lines; it can be replaced, and
// default_show is the initial value.
void (*chat_show)(WindowRecord*, Connection*, std::uint32_t, const std::string&) = default_show;

std::vector<std::string> chat_batch_lines(const std::string& head, const std::vector<std::string>& targets,
                                          const std::string& text, const std::string& tail, int limit,
                                          int one_each)
{
    std::vector<std::string> lines;
    std::string line = head;
    int count = 0;
    for (const std::string& target : targets) {
        if (target.empty()) continue;
        // A target joins the current line only while all of these hold: the line so far, this
        // target and the text stay under 401 bytes; the count is below the limit (0 or less means
        // no limit); and one target per line is not asked for. With limit 2, targets a, b and c
        // give "head a,b" and "head c", each followed by the tail.
        bool fits = line.size() + target.size() + text.size() < 401 && (limit <= 0 || count < limit) && !one_each;
        // A target that does not fit closes the line before it. The first target of a line always
        // goes in, even when it alone is too long, so no target is dropped. Empty targets were
        // skipped above.
        if (!fits && count > 0) {
            lines.push_back(line + tail);
            line = head;
            count = 0;
        }
        if (count > 0) line += ',';
        line += target;
        ++count;
    }
    if (count > 0) lines.push_back(line + tail);
    return lines;
}

namespace {

constexpr std::size_t kActionFrame = 9;      // "\x01ACTION " and "\x01"

bool colour_code_byte(char c)
{
    return (c >= '0' && c <= '9') || c == ',';
}

}  // namespace

std::vector<std::string> chat_split_text(const std::string& text, std::size_t room, int codepage)
{
    std::vector<std::string> pieces;
    // A room of 0 becomes 1, so each pass moves pos forward and the loop ends.
    if (room == 0) room = 1;
    const std::string_view all(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The bytes of the text whose form on the wire fills the room.
        const std::size_t fit = charset_cut_length(codepage, all.substr(pos), room);
        // The rest of the text fits, so it becomes the last piece.
        if (pos + fit >= text.size()) {
            pieces.push_back(text.substr(pos));
            break;
        }
        // The last blank of the piece, looked for in its second half only.
        std::size_t blank = pos + fit;
        while (blank > pos + fit / 2 && text[blank] != ' ') --blank;
        // The search starts on the first byte past the piece, so a blank right there also counts.
        // The blank itself is dropped: with a room of 10, "aaaaaaaa bbbbbbbb" gives "aaaaaaaa" and
        // then "bbbbbbbb". A blank only in the first half is not used, and the cut falls at fit.
        if (text[blank] == ' ' && blank > pos) {
            pieces.push_back(text.substr(pos, blank - pos));
            pos = blank + 1;
            continue;
        }
        std::size_t cut = fit;
        // A colour code that the cut would split goes whole to the next piece.
        if (cut > 0 && colour_code_byte(text[pos + cut])) {
            // The cut landed on a digit or comma. The code looks back up to five bytes through
            // digits and commas for the colour byte \x03 and cuts before it, so "ab\x0312,4" cut
            // inside "12,4" ends the piece at "ab". A \x03 at the very start of the piece is left
            // as it is, so the piece is never empty because of it.
            for (std::size_t k = 1; k <= 5 && k <= cut; ++k) {
                const char c = text[pos + cut - k];
                if (c == '\x03') {
                    if (cut - k > 0) cut -= k;
                    break;
                }
                if (!colour_code_byte(c)) break;
            }
        }
        // The cut is 0 only when charset_cut_length found no room for even the first character.
        if (cut == 0) {
            // Not even one character fits: it goes whole, alone.
            const int length = utf8_sequence_at(all, pos);
            // A valid UTF-8 sequence goes whole; otherwise a single byte is taken, so the loop
            // always moves on.
            cut = length >= 1 ? static_cast<std::size_t>(length) : 1;
        }
        pieces.push_back(text.substr(pos, cut));
        pos += cut;
    }
    return pieces;
}

namespace {

// "!nick file" typed in a channel, while the option for it is on, asks that
// member for the sound file by a private message instead of saying it to the
// channel. True when the request went out.
bool send_nick_file_request(WindowRecord* rec, const std::string& text, int send_kind, Connection* conn)
{
    // No request is made during a paste or with the option off. The text must begin with '!'.
    if (editbox_in_paste || !opt(OPT_NICKFILE_ANSWER_PRIVATE) || text[0] != '!') return false;
    const std::size_t blank = text.find(' ');
    // The nick must be at least one character: "!x song" qualifies, "! song" and "!x" alone do
    // not.
    if (blank == std::string::npos || blank < 2) return false;
    const std::string nick = text.substr(1, blank - 1);
    const std::string file = text.substr(blank + 1);
    // The rest must name a known sound file kind, and the nick must be in the channel's nick list;
    // otherwise the text is said to the channel as usual.
    if (sound_file_kind(file) == kSoundNone || !nicklist_find(rec, nick)) return false;
    // Only the file name goes out, without its folders, with either slash accepted: "dir/song.wav"
    // is sent as "!nick song.wav" to that nick.
    const std::size_t folder = file.find_last_of("/\\");
    const std::string name = folder == std::string::npos ? file : file.substr(folder + 1);
    send_one_line("PRIVMSG " + nick + " :!" + nick + " " + name + "\n", send_kind, conn);
    if (conn_is_live(conn) && win_is_record(rec)) {
        wrap_as_message();
        chat_show(rec, conn, kColorOwnText, "-> *" + nick_display_form(nullptr, 1, nick, conn) + "* !" + nick + " " + name);
    }
    return true;
}

}  // namespace

int chat_send_text(QWidget* window, const std::string& text, int send_kind, Connection* conn)
{
    // Empty text sends nothing and returns 0.
    if (text.empty()) return 0;
    WindowRecord* rec = win_record_of(window);
    // Only channel, query and custom windows take typed text. A custom window accepts it and does
    // nothing with it.
    if (!win_is_record(rec) || !(rec->type == kWinChannel || rec->type == kWinQuery || rec->type == kWinCustom))
        return script_error(window, text_load_string(846), {}, 6);
    if (rec->type == kWinCustom) return 1;
    if (rec->type == kWinQuery && (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve)) {
        // Typed into a chat that is not open (offered, connecting, ended):
        // the text goes nowhere, and the error sound says so.
        DccChat* chat = dccchat_of(rec);
        if (!chat || chat->state != kChatOpen) {
            beep_error(0);
            return 0;
        }
        return dccchat_say(chat, text, true);
    }
    // A connection that is no longer live is replaced by the window's own connection.
    if (!conn_is_live(conn)) conn = rec->conn;
    if (!conn_is_connected(conn)) {
        // When not connected, conn_check_connected deals with the window, and 0 is returned
        // without sending.
        conn_check_connected(window, conn);
        return 0;
    }
    // A query window of the messages kind cannot be written to, so error 847 is reported.
    if (rec->type == kWinQuery && rec->subtype == kQueryMessages)
        return script_error(window, text_load_string(847), {}, 6);
    if (rec->type == kWinChannel && send_nick_file_request(rec, text, send_kind, conn)) return 1;
    const std::string head = "PRIVMSG " + rec->name + " :";
    // The room left after "PRIVMSG <name> :" and the target's code page decide how the text is
    // cut.
    for (const std::string& piece : chat_split_text(text, chat_text_room(conn, head.size()), outgoing_message_codepage(conn, rec->name))) {
        send_one_line(head + piece + "\n", send_kind, conn);
        // A dropped connection ends the sending. A window that closed meanwhile only stops the
        // display, and the remaining pieces are still sent.
        if (!conn_is_live(conn)) return 1;
        if (!win_is_record(rec)) continue;
        wrap_as_message();
        // These fields mark the printed line as an own message from the own nick.
        print_options.message = 2;
        print_options.sender_nick = conn_own_nick(conn);
        chat_show(rec, conn, kColorOwnText, own_message(rec, conn, piece));
    }
    // Away is cleared once, after all the pieces have been sent.
    away_on_speaking(conn, send_kind);
    return 1;
}

int cmd_say(CommandCall& call)
{
    std::string text = chat_join_words(call, 1);
    if (text.empty()) return fail(call, 0);
    return chat_send_text(call.window, text, call.origin, conn_of(call));
}

int cmd_query(CommandCall& call)
{
    // /msg and /query share this handler, and the command word decides which one runs.
    const bool is_query = word_of(call) == "query";
    std::size_t i = 1;
    bool minimised = false;
    bool to_front = false;
    // "-s" is taken for both words, and "-n" only for /query. At most one switch is read, so "-s
    // -n" leaves "-n" as the target.
    if (i < call.tokens.size() && text_equal_nocase(call.tokens[i], "-s")) {
        ++i;
        to_front = true;
    } else if (is_query && i < call.tokens.size() && text_equal_nocase(call.tokens[i], "-n")) {
        ++i;
        minimised = true;
    }
    if (i >= call.tokens.size() || call.tokens[i].empty()) return fail(call, 0);
    Connection* conn = conn_of(call);
    std::string target = call.tokens[i];
    // The target is cut to kShortText before any test on it.
    utf8_cut(target, kShortText);
    std::string text = chat_join_words(call, i + 1);
    // "@name" is accepted only when the rest is a channel name, and it is then sent as given.
    if (target[0] == '@' && !chat_is_channel(target.substr(1), conn)) return fail(call, 7);
    if (target[0] == '=') {
        // A DCC chat by its nick: /msg sends to it, /query shows it.
        DccChat* chat = dccchat_of(win_record_of(dccchat_window_by_nick(target.substr(1), call)));
        if (!chat) return script_error(call.window, text_load_string(842), {}, 6);
        // /query brings the chat window forward and stops there when no text follows; /msg without
        // text is an error.
        if (is_query) {
            chat_activate_window(chat->window, 0);
            if (text.empty()) return 1;
        }
        if (chat->state != kChatOpen) return script_error(call.window, text_load_string(843), {}, 6);
        if (text.empty()) return fail(call, 0);
        // A failed dccchat_say is reported with the same text as a chat that is not open.
        return dccchat_say(chat, text, call.show != 0) ? 1 : script_error(call.window, text_load_string(843), {}, 6);
    }
    WindowRecord* win = win_find_by_name(target, conn);
    const bool channel = chat_is_channel(target, conn) || target[0] == '@';
    // /msg always sends here, and /query does too when its target is a channel or an "@" name; no
    // query window is opened then. An existing window is raised only for /query or -s, and only
    // when the user typed the command or asked for minimised.
    if (!is_query || channel) {
        // /msg -s brings the target's window to the front, as /query does.
        if (win && (is_query || to_front) && (minimised || call.origin == 0))
            chat_activate_window(win, minimised ? 1 : 0);
        // A /query that only raises a window does not need a connection, but anything that sends
        // does.
        if (!conn_is_connected(conn)) return fail(call, 12);
        // /query with no text only raises the window; /msg with no text is an error.
        if (text.empty()) return is_query ? 1 : fail(call, 0);
        const std::string head = "PRIVMSG " + target + " :";
        for (const std::string& piece :
             chat_split_text(text, chat_text_room(conn, head.size()), outgoing_message_codepage(conn, target))) {
            if (call.show) {
                print_options.wrap_mode = 0;
                print_options.indent = 2;
                // The piece is shown before it is sent. It goes in the target's open window as an
                // own message, and otherwise in the calling window as "-> *nick* piece".
                if (win && win_is_record(win)) chat_show(win, conn, kColorOwnText, own_message(win, conn, piece));
                else chat_show(win_record_of(call.window), conn, kColorOwnText,
                               "-> *" + nick_display_form(nullptr, 1, target, conn) + "* " + piece);
            }
            send_one_line(head + piece + "\n", call.origin, conn);
            if (!conn_is_live(conn)) return 1;
        }
        return 1;
    }
    // /query nick [text]: shows the nick's window, opening a query first.
    if (win) {
        // A script's /query does not take the focus from the user.
        if (minimised || call.origin == 0)
            chat_activate_window(win, minimised ? 1 : 0);
    } else {
        // A query the user asks for opens in front of the others; one a
        // script opens follows the option for new queries.
        const bool asked = !minimised && call.origin == 0;
        // A minimised request passes 1, a request the user asked for passes -1 (shown), and a
        // script passes 0 (the default).
        win = chat_open_query(target, conn, minimised ? 1 : asked ? -1 : 0);
        if (!win) return 0;
        // A query the user opened also takes the focus.
        if (asked) chat_activate_window(win, 0);
    }
    if (text.empty()) return 1;
    if (!conn_is_connected(conn)) return fail(call, 12);
    const std::string head = "PRIVMSG " + target + " :";
    for (const std::string& piece :
         chat_split_text(text, chat_text_room(conn, head.size()), outgoing_message_codepage(conn, target))) {
        if (call.show && win_is_record(win)) {
            wrap_as_message();
            chat_show(win, conn, kColorOwnText, own_message(win, conn, piece));
        }
        send_one_line(head + piece + "\n", call.origin, conn);
        if (!conn_is_live(conn)) return 1;
    }
    return 1;
}

// A name a query window may take: no blank or control character and none of
// ! £ $ % & * ( ) + = # : ; @ < > , . ? / or the double quote. The pound
// sign is refused as the letter (its two UTF-8 bytes) and as the lone byte of
// a legacy character set; a letter whose UTF-8 form merely holds that byte
// (João, Σοφία, Ţepeş) is a letter like any other.
static bool query_name_ok(const std::string& name)
{
    static const std::string refused = "!$%&*()+=#:;@<>,.?/\"";
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A byte from 0x80 up takes its UTF-8 sequence length. A byte that does not start a longer
        // sequence is tested alone below, which is how a lone legacy pound byte (0xA3) is caught.
        const int length = c < 0x80 ? 1 : utf8_sequence_at(name, i);
        if (length > 1) {
            if (name.compare(i, static_cast<std::size_t>(length), "\xC2\xA3") == 0) return false;
            i += static_cast<std::size_t>(length);
            continue;
        }
        // c <= 32 covers the blank and the control characters.
        if (c <= 32 || c == 0xA3 || refused.find(static_cast<char>(c)) != std::string::npos) return false;
        ++i;
    }
    return true;
}

int cmd_queryrn(CommandCall& call)
{
    std::size_t i = 1;
    const bool to_front = i < call.tokens.size() && text_equal_nocase(call.tokens[i], "-s");
    if (to_front) ++i;
    if (i + 1 >= call.tokens.size() || call.tokens[i + 1].empty()) return fail(call, 0);
    Connection* conn = conn_of(call);
    WindowRecord* win = win_find_by_name(call.tokens[i], conn);
    if (!win || win->type != kWinQuery || win->subtype != kQueryPrivate) return fail(call, 7);
    std::string new_name = call.tokens[i + 1];
    utf8_cut(new_name, kShortText);
    // A rename that only changes case skips the checks, so "bob" can become "Bob" although the
    // window itself still holds the old name.
    if (!text_equal_nocase(new_name, win->name)) {
        if (win_find_by_name(new_name, conn) || chat_is_channel(new_name, conn) || !query_name_ok(new_name))
            return fail(call, 7);
    }
    win->name = new_name;
    // The window list is sorted again after the rename.
    winlist_sort_windows();
    if (win_is_open(win)) win_update_title(win, nullptr);
    if (to_front) chat_activate_window(win, 0);
    return 1;
}

int cmd_me(CommandCall& call)
{
    WindowRecord* rec = win_record_of(call.window);
    // Without a window, or with a connection that is not live, the command returns 0 silently.
    if (!win_is_record(rec) || !conn_is_live(rec->conn)) return 0;
    Connection* conn = rec->conn;
    // Each wrong window kind reports "not connected" (error 12) first when the connection is down,
    // and its own error text otherwise.
    if (rec->type == kWinQuery && rec->subtype == kQueryMessages) {
        if (!conn_is_connected(conn)) return fail(call, 12);
        return script_error(call.window, text_load_string(839), {}, 6);
    }
    if (rec->type != kWinChannel && rec->type != kWinQuery) {
        if (!conn_is_connected(conn)) return fail(call, 12);
        return script_error(call.window, text_load_string(838), {}, 6);
    }
    if (call.tokens.size() < 2) return fail(call, 0);
    std::string text = chat_join_words(call, 1);
    if (text.empty()) return 1;
    // DCC chat and fserve windows send the action through dccchat_action. A failure there gives
    // error 7.
    if (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve)
        return dccchat_action(dccchat_of(rec), text, call.show != 0) ? 1 : fail(call, 7);
    if (!conn_is_connected(conn)) return fail(call, 12);
    const std::string head = "PRIVMSG " + rec->name + " :";
    // The room also keeps back the nine bytes of the CTCP ACTION wrapper, so a wrapped piece still
    // fits the line.
    const std::vector<std::string> pieces = chat_split_text(text, chat_text_room(conn, head.size() + kActionFrame), outgoing_message_codepage(conn, rec->name));
    // Unlike /msg, all pieces are sent before any is shown, and away is cleared in between.
    for (const std::string& piece : pieces) {
        send_one_line(head + "\x01" "ACTION " + piece + "\x01\n", call.origin, conn);
        if (!conn_is_live(conn)) return 1;
    }
    away_on_speaking(conn, call.origin);
    for (const std::string& piece : pieces) {
        // The display stops once showing is off, the window is gone or the connection has dropped.
        if (!call.show || !win_is_record(rec) || !conn_is_live(conn)) break;
        print_options.wrap_mode = 0;
        print_options.indent = 2;
        print_options.sender_nick = conn_own_nick(conn);
        chat_show(rec, conn, action_colour(), "* " + nick_display_form(rec, 2, conn_own_nick(conn), conn) + " " + piece);
    }
    return 1;
}

int cmd_describe(CommandCall& call)
{
    if (call.tokens.size() < 3 || call.tokens[1].empty()) return fail(call, 0);
    Connection* conn = conn_of(call);
    std::string target = call.tokens[1];
    utf8_cut(target, kShortText);
    // An "=nick" target goes to that DCC chat. A bare "=" or missing text is error 3; no chat
    // gives text 737, and a failed action gives text 738.
    if (target[0] == '=') {
        const std::string text = chat_join_words(call, 2);
        if (target.size() < 2 || text.empty()) return fail(call, 3);
        DccChat* chat = dccchat_of(win_record_of(dccchat_window_by_nick(target.substr(1), call)));
        if (!chat) return script_error(call.window, text_load_string(737), {}, 6);
        return dccchat_action(chat, text, call.show != 0) ? 1 : script_error(call.window, text_load_string(738), {}, 6);
    }
    if (!conn_is_connected(conn)) return fail(call, 12);
    std::string text = chat_join_words(call, 2);
    const std::string head = "PRIVMSG " + target + " :";
    const std::vector<std::string> pieces = chat_split_text(text, chat_text_room(conn, head.size() + kActionFrame), outgoing_message_codepage(conn, target));
    for (const std::string& piece : pieces) {
        send_one_line(head + "\x01" "ACTION " + piece + "\x01\n", call.origin, conn);
        if (!conn_is_live(conn)) return 1;
    }
    away_on_speaking(conn, call.origin);
    if (!call.show || !conn_is_live(conn)) return 1;
    // The window is looked up after sending. A channel or query window shows "* me piece"; any
    // other target is shown in the calling window as "-> *target* piece".
    WindowRecord* win = win_find_by_name(target, conn);
    for (const std::string& piece : pieces) {
        print_options.wrap_mode = 0;
        print_options.indent = 2;
        if (win && (win->type == kWinChannel || win->type == kWinQuery))
            chat_show(win, conn, action_colour(), "* " + nick_display_form(win, 2, conn_own_nick(conn), conn) + " " + piece);
        else
            chat_show(win_record_of(call.window), conn, action_colour(),
                      "-> *" + nick_display_form(nullptr, 1, target, conn) + "* " + piece);
    }
    return 1;
}

int cmd_notice(CommandCall& call)
{
    Connection* conn = conn_of(call);
    // Unlike /msg, the connection is checked before the arguments.
    if (!conn_is_connected(conn)) return fail(call, 12);
    if (call.tokens.size() < 3 || call.tokens[1].empty()) return fail(call, 0);
    std::string target = call.tokens[1];
    utf8_cut(target, kShortText);
    std::string text = chat_join_words(call, 2);
    const std::string head = "NOTICE " + target + " :";
    for (const std::string& piece :
         chat_split_text(text, chat_text_room(conn, head.size()), outgoing_message_codepage(conn, target))) {
        // Each piece is shown in the calling window as "-> -target- piece" before it is sent.
        if (call.show) {
            print_options.wrap_mode = 0;
            print_options.indent = 2;
            chat_show(win_record_of(call.window), conn, kColorOwnText,
                      "-> -" + nick_display_form(nullptr, 1, target, conn) + "- " + piece);
        }
        send_one_line(head + piece + "\n", call.origin, conn);
        if (!conn_is_live(conn)) return 1;
    }
    return 1;
}

int cmd_amsg(CommandCall& call)
{
    // Registered variants carry the mode bits directly; variant 0 derives them from the word. Bit
    // 1 selects channels, 4 private queries, and 2 or 8 makes an action, so ame is 3, qmsg 4 and
    // qme 12.
    int mode = call.variant;
    if (mode == 0) {
        const std::string& w = word_of(call);
        mode = w == "ame" ? 3 : w == "qmsg" ? 4 : w == "qme" ? 12 : 1;
    }
    const bool action = (mode & (2 | 8)) != 0;
    Connection* conn = conn_of(call);
    if (!conn_is_connected(conn)) return fail(call, 12);
    std::string text = chat_join_words(call, 1);
    if (text.empty()) return fail(call, 0);
    std::vector<std::string> targets;
    std::vector<WindowRecord*> windows;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (rec->conn != conn) continue;
        // A channel counts only when it has not been left and its chan_state is not 1. A query
        // counts only when it is private.
        bool take = ((mode & 1) && rec->type == kWinChannel && !rec->chan_left && rec->chan_state != 1) ||
                    ((mode & 4) && rec->type == kWinQuery && rec->subtype == kQueryPrivate);
        if (!take) continue;
        targets.push_back(rec->name);
        windows.push_back(rec);
    }
    // With no target, text 710 (for query modes) or 709 has its first %s replaced by the command
    // word and is shown. The command still returns 1.
    if (targets.empty()) {
        std::string note = text_load_string((mode & 4) ? 710 : 709);
        std::size_t at = note.find("%s");
        if (at != std::string::npos) note.replace(at, 2, word_of(call));
        chat_show(win_record_of(call.window), conn, kColorInfoText, note);
        return 1;
    }
    IrcConnState* st = irc_state(conn);
    // The server's limit on PRIVMSG targets; 0, also used without server state, means no limit in
    // chat_batch_lines.
    const int limit = st ? st->privmsg_targets : 0;
    // Room as if the longest target stood alone in its line.
    std::size_t longest = 0;
    for (const std::string& t : targets) longest = std::max(longest, t.size());
    // 8 is "PRIVMSG " and 2 is " :". With a longest target of "#chan" (5 bytes), the room is what
    // remains after 15 bytes, or after 24 for an action.
    const std::size_t room = chat_text_room(conn, 8 + longest + 2 + (action ? kActionFrame : 0));
    // One code page for all targets, so a piece fits every line it is sent in.
    for (const std::string& piece : chat_split_text(text, room, common_codepage(conn, targets))) {
        // The piece travels in the tail. The text argument of send_prefixed only counts toward the
        // 401-byte fit test.
        const std::string tail = action ? " :\x01" "ACTION " + piece + "\x01\n" : " :" + piece + "\n";
        send_prefixed("PRIVMSG ", targets, piece, tail, limit, (conn->server_flags & kServerOneTargetPerLine) != 0, call.origin, conn);
        if (!conn_is_live(conn)) return 1;
        if (!call.show) continue;
        // Each piece is shown in every target window that still exists, after it was sent to all
        // of them.
        for (WindowRecord* rec : windows) {
            if (!win_is_record(rec)) continue;
            print_options.wrap_mode = 0;
            print_options.indent = 2;
            print_options.sender_nick = conn_own_nick(conn);
            if (action)
                chat_show(rec, conn, action_colour(),
                          "* " + nick_display_form(rec, 2, conn_own_nick(conn), conn) + " " + piece);
            else
                chat_show(rec, conn, amsg_colour(), own_message(rec, conn, piece));
        }
    }
    return 1;
}

int cmd_omsg(CommandCall& call)
{
    // /onotice sends NOTICE and /omsg sends PRIVMSG; the rest is shared.
    const bool notice = word_of(call) == "onotice";
    Connection* conn = conn_of(call);
    if (!conn_is_connected(conn)) return fail(call, 12);
    if (call.tokens.size() < 2) return fail(call, 0);
    std::size_t first = 1;
    WindowRecord* chan = nullptr;
    // A channel as the first word picks that channel's window, and the text starts at the second
    // word; otherwise the calling window is used.
    if (chat_is_channel(call.tokens[1], conn)) {
        chan = win_find_by_name(call.tokens[1], conn);
        first = 2;
    } else {
        chan = win_record_of(call.window);
    }
    // Text 855 has its %s replaced by the command word.
    if (!win_is_record(chan) || chan->type != kWinChannel) {
        std::string note = text_load_string(855);
        std::size_t at = note.find("%s");
        if (at != std::string::npos) note.replace(at, 2, word_of(call));
        return script_error(call.window, note, {}, 6);
    }
    std::string text = chat_join_words(call, first);
    if (text.empty()) return fail(call, 0);
    const std::string me = conn_own_nick(conn);
    // Nick list numbers at or above this bit count as operator rank, so higher ranks pass too. The
    // bit is 0 when the server has no '@' prefix, and then only a network operator passes.
    const int op_bit = nicklist_prefix_bit(conn, '@');
    // Only an operator of the channel (or of the network) speaks to its
    // operators.
    NickEntry* self = nicklist_find(chan, me);
    if (!irc_is_oper(conn) && !(op_bit && self && self->number >= op_bit)) {
        std::string note = text_load_string(856);
        std::size_t at = note.find("%s");
        if (at != std::string::npos) {
            note.replace(at, 2, word_of(call));
            // The second %s is searched for after the inserted word, so a "%s" inside that word is
            // left alone.
            at = note.find("%s", at + word_of(call).size());
        }
        if (at != std::string::npos) note.replace(at, 2, chan->name);
        return script_error(call.window, note, {}, 6);
    }
    IrcConnState* st = irc_state(conn);
    // Servers that take "@#channel" get one line for all its operators.
    const int at_flags = notice ? (kServerOpsTarget | kServerOpsNoticeTarget | kServerOneTargetPerLine)
                                : (kServerOpsTarget | kServerOneTargetPerLine);
    // For a notice, WALLCHOPS support alone is enough to send one "@#channel" line instead of a
    // list of nicks.
    if ((conn->server_flags & at_flags) || (notice && st && st->has_wallchops)) {
        const std::string head = std::string(notice ? "NOTICE @" : "PRIVMSG @") + chan->name + " :";
        for (const std::string& piece :
             chat_split_text(text, chat_text_room(conn, head.size()), outgoing_message_codepage(conn, chan->name))) {
            send_one_line(head + piece + "\n", call.origin, conn);
            if (!conn_is_live(conn)) return 1;
            if (call.show) {
                wrap_as_message();
                chat_show(win_record_of(call.window), conn, kColorOwnText, "-> Ops " + chan->name + ": " + piece);
            }
        }
        return 1;
    }
    std::vector<std::string> ops;
    // Every member with operator rank except the own nick becomes a target.
    for (StringNode* n = chan->nick_list; n; n = n->next)
        if (n->number >= op_bit && op_bit && !text_equal_nocase(n->text, me)) ops.push_back(n->text);
    // Text 857 gets the command word and the channel in its two %s places.
    if (ops.empty()) {
        std::string note = text_load_string(857);
        std::size_t at = note.find("%s");
        if (at != std::string::npos) note.replace(at, 2, word_of(call));
        at = note.find("%s");
        if (at != std::string::npos) note.replace(at, 2, chan->name);
        chat_show(win_record_of(call.window), conn, kColorInfoText, note);
        return 1;
    }
    // The target limit for the command used, with 0 (no limit) when there is no server state.
    int limit = st ? (notice ? st->notice_targets : st->privmsg_targets) : 0;
    std::size_t longest = 0;
    for (const std::string& n : ops) longest = std::max(longest, n.size());
    const std::string word = notice ? "NOTICE " : "PRIVMSG ";
    for (const std::string& piece :
         chat_split_text(text, chat_text_room(conn, word.size() + longest + 2), common_codepage(conn, ops))) {
        send_prefixed(word, ops, piece, " :" + piece + "\n", limit, (conn->server_flags & kServerOneTargetPerLine) != 0, call.origin, conn);
        if (!conn_is_live(conn)) return 1;
        if (call.show) {
            wrap_as_message();
            chat_show(win_record_of(call.window), conn, kColorOwnText, "-> Ops " + chan->name + ": " + piece);
        }
    }
    return 1;
}

void messaging_commands_register()
{
    script_register_command("msg", cmd_query);
    script_register_command("query", cmd_query);
    script_register_command("queryrn", cmd_queryrn);
    script_register_command("say", cmd_say);
    script_register_command("me", cmd_me);
    script_register_command("action", cmd_me);
    script_register_command("describe", cmd_describe);
    script_register_command("notice", cmd_notice);
    script_register_command("amsg", cmd_amsg, 1);
    script_register_command("ame", cmd_amsg, 3);
    script_register_command("qmsg", cmd_amsg, 4);
    script_register_command("qme", cmd_amsg, 12);
    script_register_command("omsg", cmd_omsg);
    script_register_command("onotice", cmd_omsg);
}

bool chat_is_channel(const std::string& name, Connection* conn)
{
    // An empty name is never a channel; otherwise the server's channel types decide.
    return !name.empty() && isupport_is_chantype(name.c_str(), conn);
}


std::string chat_join_words(const CommandCall& call, std::size_t first)
{
    std::string out;
    for (std::size_t i = first; i < call.tokens.size(); ++i) {
        if (i > first) out += ' ';
        out += call.tokens[i];
        // Joining stops once the text reaches kLongText bytes: the text is cut to exactly that
        // length, and later words are dropped.
        if (out.size() >= kLongText) {
            out.resize(kLongText);
            break;
        }
    }
    return out;
}
