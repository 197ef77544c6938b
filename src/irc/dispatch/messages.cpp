#include "irc/dispatch/captions.h"
#include "irc/dispatch/messages.h"

#include <cctype>
#include <vector>

#include "model/connection.h"
#include "model/window_requests.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/ansi_codes.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/tip_events.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/server_commands.h"
#include "irc/dispatch/membership.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/ctcp/ctcp.h"
#include "irc/link/flood.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ignore_list.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/replies.h"
#include "core/numbered_texts.h"
#include "irc/link/send_queue.h"
#include "script/events/event_index.h"

Signal<void(WindowRecord*, const std::string&, NickEntry*)> irc_nick_spoke;
Signal<bool(const std::string&, const std::string&, Connection*)> irc_sound_request;
Signal<void(const std::string&, int, Connection*)> irc_private_from;
Signal<void(WindowRecord*, Connection*)> irc_conversation_opened;
Signal<void(const std::string&, const std::string&, Connection*)> irc_nick_changed;
int (*irc_lock_bit)(int) = nullptr;

int irc_locked(int bit)
{
    return irc_lock_bit && irc_lock_bit(bit) ? 1 : 0;
}

namespace {

QWidget* hwnd_of(WindowRecord* rec)
{
    return win_is_open(rec) ? rec->hwnd.get() : nullptr;
}

bool ignored(IrcMessage& msg, const char* type)
{
    return ignore_check_message(msg, type) != 0;
}

// The connection's open window of that name, type and (for a query)
// subtype: another window of the same name (a channel and a query named
// alike) is passed over, or every line would open a query anew.
WindowRecord* find_window(const std::string& name, int type, int subtype, Connection* conn)
{
    for (WindowRecord* rec : win_named(name))
        if (rec->hwnd.get() && rec->type == type && rec->conn == conn && (type != kWinQuery || rec->subtype == subtype))
            return rec;
    return nullptr;
}

WindowRecord* status_of(Connection* conn)
{
    return conn && conn_is_live(conn) ? win_find_by_type(kWinStatus, conn) : nullptr;
}

WindowRecord* active_of(Connection* conn)
{
    WindowRecord* rec = win_record_of(win_active.get());
    return rec && rec->conn == conn ? rec : nullptr;
}

// The message, when given, names the sender's address: a query shows it in
// its caption even when the sender shares no channel with us.
void title(WindowRecord* rec, IrcMessage* msg = nullptr)
{
    if (win_is_open(rec)) win_update_title(rec, msg);
}

void note_address(IrcMessage& msg)
{
    if (msg.has_address) membership_note_sender(msg.connection, irc_word(msg, 0), msg.address);
}

// The same for a sender just found in the nick list of a channel window of
// the connection: it shares that channel, so no other window is searched.
// The member found keeps the link to the nick's entry.
void note_member_address(IrcMessage& msg, WindowRecord* rec, NickEntry* member, const std::string& nick)
{
    if (msg.has_address && !msg.address.empty() && rec->hwnd.get())
        ial_update_member(rec, member, nick, msg.address, msg.connection);
}

void prepare_text(IrcMessage& msg)
{
    if (!irc_has_word(msg, 3) || msg.words[3].empty()) return;
    irc_prepare_text(msg, 3);
    msg.line.text = msg.words[3];
}

// Fires an event; 0 when halted. Each phase is fired only while the
// connection lives.
int fire(IrcMessage& msg, const char* word, int id, int phase)
{
    if (!conn_is_live(msg.connection)) return 0;
    return irc_fire_event(msg, word, id, phase);
}

void set_message_options(const std::string& nick)
{
    print_options.wrap_mode = 0;
    print_options.indent = 2;
    print_options.beep = 1;
    print_options.highlight_test = 1;
    print_options.timestamp = 1;
    print_options.flash = 1;
    print_options.message = 1;
    print_options.sender_nick = nick.substr(0, kShortText);
}

std::string body(const IrcMessage& msg)
{
    return irc_words_from(msg, 3);
}

// The sender's member of a channel window, looked up once per message: the
// node found stays while no membership changed since (scripts and listeners
// run between its uses).
struct SenderMember {
    WindowRecord* rec = nullptr;
    NickEntry* entry = nullptr;
    unsigned at = 0;
    bool known = false;
};

NickEntry* member_of(SenderMember& m, const std::string& nick)
{
    if (!m.known || m.at != nicklist_changes || !win_is_record(m.rec)) {
        m.entry = win_is_record(m.rec) ? nicklist_find(m.rec, nick) : nullptr;
        m.at = nicklist_changes;
        m.known = true;
    }
    return m.entry;
}

void print_message(WindowRecord* rec, const std::string& prefix, const IrcMessage& msg, std::uint32_t colour)
{
    if (!win_is_open(rec)) return;
    // A message came: the window's idle time starts again.
    win_note_message(rec);
    set_message_options(irc_word(msg, 0));
    // The prefix and the words of the text joined in one buffer, which
    // keeps its room from one message to the next (printing takes a copy);
    // a message printed while another prints has a buffer of its own.
    static std::string shared;
    static bool shared_busy = false;
    std::string own;
    const bool use_shared = !shared_busy;
    std::string& line = use_shared ? shared : own;
    struct Release {
        bool held;
        ~Release()
        {
            if (held) shared_busy = false;
        }
    } release{use_shared};
    shared_busy = true;
    line = prefix;
    for (std::size_t i = 3; i < msg.words.size() && line.size() < kLongText; ++i) {
        if (i > 3) line += ' ';
        line += msg.words[i];
    }
    if (line.size() > kLongText) line.resize(kLongText);
    print_line(rec->hwnd.get(), std::string_view(line), colour);
}

void copy_message_history(WindowRecord* query, Connection* conn);

constexpr int kTextQueryIdent = 3709;  // "Ident Oturumu: "

// Opens or finds the query of the sender, with OPEN around it. Null when a
// script halted OPEN or the window cannot be made.
WindowRecord* open_query(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    // A query is named after the sender as a nick holds it: a sender
    // without a nick names no window, and a longer one is cut between
    // letters, so that every line from it finds the same window again.
    std::string nick = irc_word(msg, 0);
    utf8_cut(nick, kShortText);
    if (nick.empty()) return nullptr;
    if (!fire(msg, "OPEN", kEvOpen, 1)) return nullptr;
    if (!conn_is_live(conn)) return nullptr;
    WindowRecord* rec = find_window(nick, kWinQuery, kQueryPrivate, conn);
    const bool opened = !rec;
    if (!rec) {
        WindowOpenRequest req;
        req.name = nick;
        req.type = kWinQuery;
        req.subtype = kQueryPrivate;
        req.flags = 1;
        req.conn = conn;
        rec = win_record_of(win_request_open(req));
    }
    if (!win_is_open(rec) || !conn_is_live(conn)) return nullptr;
    title(rec, &msg);
    // A logged query notes in its log whom it is with, when the caption
    // names the partner's address.
    if (rec->logging) {
        const std::string caption = win_caption_text(rec);
        if (caption.find('@') != std::string::npos) {
            std::string line = std::string(text_load_string(kTextQueryIdent)) + caption;
            utf8_cut(line, kLongText);
            irc_log_only_line.fire(rec, line, kColorNormalText);
            if (!win_is_open(rec) || !conn_is_live(conn)) return nullptr;
        }
    }
    if (opt(OPT_WHOIS_ON_QUERY) && !nick.empty()) {
        // With CTCP flood protection on, a burst of new queries does not
        // send a burst of WHOIS lines: the gate allows one in a while.
        if (!opt(OPT_FLOOD_ANSWER_CTCPS) || ctcp_flood_allow(msg, kCtcpFloodWhois)) {
            irc_note_whois(rec->hwnd.get(), nick, nullptr, conn);
            ++irc_notes_hold;   // noted for the query, not again for the active window
            irc_send_line("WHOIS " + nick + "\n", 0, conn);
            --irc_notes_hold;
        }
    }
    if (opened && win_is_open(rec) && conn_is_live(conn)) copy_message_history(rec, conn);
    fire(msg, "OPEN", kEvOpen, 0);
    if (opened && win_is_open(rec) && conn_is_live(conn)) irc_conversation_opened.fire(rec, conn);
    return win_is_open(rec) && conn_is_live(conn) ? rec : nullptr;
}

void ctcp_request(IrcMessage& msg, QWidget* window)
{
    ctcp_on_request(msg, window);
}

void ctcp_reply(IrcMessage& msg)
{
    irc_on_ctcp_reply(msg);
}

// Where private text without a query goes: 1 the Messages window, 2 the
// active channel, 0 a new query.
int private_route(Connection* conn)
{
    if (opt(OPT_SINGLE_MESSAGE_WINDOW)) return 1;
    if (opt(OPT_PRIVATE_IN_ACTIVE)) {
        WindowRecord* a = active_of(conn);
        if (a && a->type == kWinChannel) return 2;
    }
    return 0;
}

WindowRecord* message_window(Connection* conn)
{
    return find_window("Message Window", kWinQuery, kQueryMessages, conn);
}

// A query opened for a nick takes along what the Messages window holds from
// and to that nick: "*nick* text" becomes "<nick> text", "* nick text" stays
// an action, and "-> *nick* text" (our own message to it) becomes our own
// line. The nick is matched plain or in its display form.
void copy_message_history(WindowRecord* query, Connection* conn)
{
    if (!opt(OPT_COPY_TO_QUERY) || !win_is_open(query) || query->type != kWinQuery ||
        query->subtype != kQueryPrivate)
        return;
    WindowRecord* from = message_window(conn);
    if (!win_is_open(from) || from == query || !from->lines) return;
    const std::string nick = query->name;
    if (nick.empty()) return;
    enum Kind { kOwn, kTheirs, kAction };
    struct Head {
        std::string text;
        Kind kind;
    };
    const std::vector<Head> heads = {
        {"-> *" + nick + "* ", kOwn},
        {"-> *" + nick_display_form(from, 0, nick, conn) + "* ", kOwn},
        {"*" + nick + "* ", kTheirs},
        {"*" + nick_display_form(from, 1, nick, conn) + "* ", kTheirs},
        {"* " + nick + " ", kAction},
        {"* " + nick_display_form(from, 2, nick, conn) + " ", kAction},
    };
    const bool stamped = query->timestamp == 1 || (query->timestamp == 2 && opt(OPT_TIMESTAMP_EVENTS));
    bool any = false;
    for (StringNode* p = from->lines; p;) {
        if (line_is_marker(p)) {
            p = p->next;
            continue;
        }
        const StringNode* first = p;
        std::string whole;
        p = line_join_wrapped(p, &whole)->next;
        // Parts left out of a line too long to join go with it.
        while (p && p->serial == first->serial)
            p = p->next;
        const std::size_t stamp = std::min(static_cast<std::size_t>(std::max(line_prefix(first), 0)), whole.size());
        const std::string_view body = std::string_view(whole).substr(stamp);
        const Head* head = nullptr;
        for (const Head& h : heads)
            if (text_starts_with_nocase(body, h.text)) {
                head = &h;
                break;
            }
        if (!head) continue;
        const std::string rest(body.substr(head->text.size()));
        std::string copy;
        switch (head->kind) {
        case kOwn:
            copy = opt(OPT_PREFIX_OWN_MESSAGES)
                       ? "<" + nick_display_form(query, 1, conn_own_nick(conn), conn) + "> " + rest
                       : "> " + rest;
            break;
        case kTheirs: copy = "<" + nick_display_form(query, 1, nick, conn) + "> " + rest; break;
        case kAction: copy = "* " + nick_display_form(query, 2, nick, conn) + " " + rest; break;
        }
        const std::string prefix = stamped ? whole.substr(0, stamp) : std::string();
        std::string line = prefix + copy;
        utf8_cut(line, kLongText);
        // Cut when it is first shown, at the query's own width.
        if (!line_new(query, line.c_str(), 0, line_colour(first), 1, first->indent, 0)) break;
        line_set_prefix(query->lines->prev, static_cast<int>(prefix.size()));
        LinePrinted stored{kPrintStored, query, copy, line_colour(first)};
        stored.first_part = true;
        line_printed.fire(stored);
        if (!win_is_open(query) || !win_is_open(from) || !conn_is_live(conn)) return;
        any = true;
    }
    if (!any) return;
    LinesAdded added{query};
    added.follow = !line_buffer_held(query);
    lines_added.fire(added);
}

// The senders the Messages window asked the server about (WHOIS on query),
// each with its age in seconds.
struct AskedSender {
    std::string who;  // nick!user@host
    int age = 0;
};
struct AskedSenders {
    std::vector<AskedSender> list;
};
RecordSlot<AskedSenders> g_asked_senders_slot;
constexpr int kAskedSenderMaxAge = 300;

}  // namespace

void irc_prepare_text(IrcMessage& msg, int index)
{
    if (!irc_has_word(msg, index) || msg.words[index].empty()) return;
    std::string& text = msg.words[index];
    ansi_to_codes_if_on(text);
    if (ignored(msg, "codes"))
        msg.stripped_count = text_strip_codes(text, 15);
    else if (!text_equal_nocase(irc_word(msg, 0), conn_own_nick(msg.connection)))
        msg.stripped_count = text_strip_codes(text, -1);
    msg.line.stripped_count = msg.stripped_count;
    // The events read the prepared text as well.
    if (index == msg.trailing_word) msg.line.text = text;
    const std::size_t param = static_cast<std::size_t>(index) - 2;
    if (index >= 2 && param < msg.line.params.size()) msg.line.params[param] = text;
}

int irc_ctcp_unframe(std::string& text)
{
    if (text.size() < 2 || text[0] != '\x01') return 0;
    std::size_t second = text.find('\x01', 1);
    if (second != std::string::npos && second != text.size() - 1) return 0;
    std::string inner = text.substr(1, second == std::string::npos ? std::string::npos : second - 1);
    if (inner.empty()) return 0;
    text = inner;
    return 1;
}

int irc_message_target_prefix(IrcMessage& msg)
{
    if (!irc_has_word(msg, 2)) return 0;
    std::string target = msg.words[2];
    Connection* conn = msg.connection;
    while (!target.empty() && !isupport_is_chantype(target.c_str(), conn) &&
           isupport_is_nick_prefix(target.c_str(), conn)) {
        if (msg.target_text.size() < kShortText) msg.target_text += target[0];
        target.erase(0, 1);
    }
    msg.words[2] = target;
    msg.line.target = target;
    msg.line.target_prefix = msg.target_text;
    return target.empty() ? 0 : 1;
}

int irc_nick_on_common_channel(const std::string& nick, Connection* conn)
{
    if (nick.empty() || nick.size() > kShortText) return 0;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (r->type == kWinChannel && r->conn == conn && r->hwnd.get() && !r->chan_left &&
            nicklist_find(r, nick))
            return 1;
    return 0;
}

int irc_open_message_window(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    if (!conn_is_live(conn)) return 0;
    // A Messages window opened anew asks about every sender again.
    const bool opened = !win_is_open(message_window(conn));
    if (opened) conn->state_slots.get(g_asked_senders_slot).list.clear();
    WindowRecord* rec = win_record_of(win_request_message_window(conn, 0));
    if (!win_is_open(rec) || !conn_is_live(conn)) return 0;
    if (opened) {
        irc_conversation_opened.fire(rec, conn);
        if (!win_is_open(rec) || !conn_is_live(conn)) return 0;
    }
    std::string nick = irc_word(msg, 0);
    utf8_cut(nick, kShortText);
    if (opt(OPT_WHOIS_ON_QUERY) && !nick.empty() && msg.has_address && !msg.address.empty() &&
        (!opt(OPT_FLOOD_ANSWER_CTCPS) || ctcp_flood_allow(msg, kCtcpFloodWhois))) {
        // Each sender is asked about once while it keeps writing: the list
        // holds "nick!user@host"; the same nick from another address is
        // asked about again.
        std::vector<AskedSender>& asked = conn->state_slots.get(g_asked_senders_slot).list;
        const std::string who = (nick + "!" + msg.address).substr(0, kShortText);
        bool known = false;
        for (auto it = asked.begin(); it != asked.end();) {
            if (text_equal_nocase(it->who, who)) {
                it->age = 0;
                known = true;
                ++it;
            } else if (text_equal_nocase(it->who.substr(0, it->who.find('!')), nick)) {
                it = asked.erase(it);
            } else {
                ++it;
            }
        }
        if (!known) {
            if (asked.size() >= static_cast<std::size_t>(kPendingListMax)) asked.erase(asked.begin());
            asked.push_back({who, 0});
            irc_note_whois(rec->hwnd.get(), nick, nullptr, conn);
            ++irc_notes_hold;   // noted for the Messages window, not again for the active one
            irc_send_line("WHOIS " + nick + "\n", 0, conn);
            --irc_notes_hold;
            if (!conn_is_live(conn) || !win_is_open(rec)) return 0;
        }
    }
    win_update_title(rec, &msg);
    return 1;
}

void irc_age_asked_senders(Connection* conn)
{
    if (!conn_is_live(conn)) return;
    AskedSenders* s = conn->state_slots.find(g_asked_senders_slot);
    if (!s) return;
    std::vector<AskedSender>& asked = s->list;
    for (auto it = asked.begin(); it != asked.end();) {
        if (++it->age > kAskedSenderMaxAge) it = asked.erase(it);
        else ++it;
    }
}

int irc_show_action(IrcMessage& msg, QWidget* window)
{
    Connection* conn = msg.connection;
    const std::string nick = irc_word(msg, 0);
    // The text after "ACTION ".
    std::string text = irc_word(msg, 3);
    text = text.size() > 7 ? text.substr(7) : std::string();
    // The events of an action see its text, not the CTCP word before it:
    // $1- and the match text are what the sender did.
    msg.line.text = text;
    const std::string& target = irc_word(msg, 2);
    WindowRecord* rec = window ? win_record_of(window) : nullptr;

    if (!target.empty() && target[0] == '$') {
        int go = fire(msg, "ACTION", kEvAction, 1);
        if (go && conn_is_live(conn)) {
            print_options.indent = 2;
            print_options.beep = 1;
            irc_status_echo(conn, static_cast<int>(kColorNoticeText),
                            ("* (" + nick + "\x0f) " + text).substr(0, kLongText));
        }
        fire(msg, "ACTION", kEvAction, 0);
        return 1;
    }
    const bool channel = isupport_is_chantype(target.c_str(), conn) != 0;
    // Locked queries: a private action opens nothing and shows nowhere.
    if (!channel && (!rec || rec->type == kWinQuery) && irc_locked(kIrcLockPrivate)) return 1;
    if (!channel) irc_private_from.fire(nick, 1, conn);
    if (!channel && !rec) {
        switch (private_route(conn)) {
        case 1:
            if (!irc_open_message_window(msg)) return 0;
            rec = message_window(conn);
            break;
        case 2:
            rec = active_of(conn);
            break;
        default:
            rec = open_query(msg);
            break;
        }
        if (!win_is_open(rec)) return 0;
    }
    int go = fire(msg, "ACTION", kEvAction, 1);
    if (go && win_is_open(rec)) {
        std::string form = nick_display_form(rec, 2, nick, conn);
        std::string prefix = "* " + form + " ";
        if (channel && !msg.target_text.empty()) prefix = "* " + form + ":" + msg.target_text + target + " ";
        set_message_options(nick);
        std::string line = (prefix + text).substr(0, kLongText);
        print_line(rec->hwnd.get(), line, kColorActionText);
        const int option = channel ? TIPOPT_CHAN_MESSAGE : TIPOPT_PRIV_MESSAGE;
        if (event_announce_wanted(option))
            tip_event.fire(option, {nick, channel ? target : std::string(), text}, channel ? 2 : 4, conn, rec);
    }
    fire(msg, "ACTION", kEvAction, 0);
    return 1;
}

// :nick!user@host PRIVMSG target :text
void irc_on_privmsg_message(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    // Only the server's PONG answers the flood probe: a message saying its
    // word, which anyone can send, must neither release held lines nor be
    // lost to the user.
    const bool ctcp = irc_ctcp_unframe(msg.words[3]) != 0;
    if (conn->server_flags & kServerIrcx) {
        // An IRCX server marks group text "(#G...) text"; the text follows.
        std::string& text = msg.words[3];
        const std::size_t close = text.rfind("(#G", 0) == 0 ? text.find(')') : std::string::npos;
        if (close != std::string::npos && close >= 11 && text.size() - close - 1 >= 2) {
            text.erase(0, close + 2);
            msg.line.text = text;
        }
        // Text a channel sends us is shown in that channel.
        if (isupport_is_chantype(msg.words[0].c_str(), conn) &&
            text_equal_nocase(msg.words[2], conn_own_nick(conn))) {
            msg.nick_text = msg.words[0];
            msg.words[2] = msg.nick_text;
        }
    }
    if (!irc_message_target_prefix(msg)) return;
    prepare_text(msg);
    const std::string nick = irc_word(msg, 0);
    const std::string target = msg.words[2];
    const bool channel = isupport_is_chantype(target.c_str(), conn) != 0;

    WindowRecord* rec = nullptr;
    SenderMember sender;
    if (channel) {
        rec = find_window(target, kWinChannel, 0, conn);
        sender.rec = rec;
        if (rec) {
            if (NickEntry* member = member_of(sender, nick)) {
                note_member_address(msg, rec, member, nick);
                // The nick spoke: its idle time for the nick colours starts
                // again before any line shows it.
                irc_nick_spoke.fire(rec, nick, member);
                if (!win_is_open(rec) || !conn_is_live(conn)) return;
            }
            if (ignored(msg, "channel")) return;
            if (opt(OPT_SOUND_ACCEPT_REQUESTS) && opt(OPT_NICKFILE_LISTEN)) {
                irc_sound_request.any(nick, msg.words[3], conn);
                if (!conn_is_live(conn)) return;
            }
        }
    } else {
        if (irc_nick_on_common_channel(nick, conn)) note_address(msg);
        rec = find_window(nick, kWinQuery, kQueryPrivate, conn);
    }
    if (rec) title(rec, &msg);

    if (ctcp) {
        const bool action = text_starts_with_nocase(msg.words[3], "ACTION ");
        if (!action && ignored(msg, text_starts_with_nocase(msg.words[3], "DCC ") ? "dcc" : "ctcp")) return;
        if (action && !rec) {
            if (!channel && ignored(msg, "private")) return;
            if (channel) return;
        }
        // Whoever sends us a private request is someone we may answer:
        // /msg completion offers the nick. An action adds it where it is
        // shown, after the private-message lock.
        if (!action && !channel) irc_private_from.fire(nick, 1, conn);
        ctcp_request(msg, hwnd_of(rec));
        return;
    }

    if (channel && rec) {
        int go = fire(msg, "TEXT", kEvText, 1);
        if (go && win_is_open(rec)) {
            std::string prefix;
            std::uint32_t colour = kColorNormalText;
            const std::string form = nick_display_form_of(rec, 1, nick, member_of(sender, nick), conn);
            if (!msg.target_text.empty()) {
                prefix = "*" + form + ":" + msg.target_text + target + "* ";
                colour = kColorNoticeText;
            } else {
                prefix = "<" + form + "> ";
            }
            print_message(rec, prefix, msg, colour);
            if (event_announce_wanted(TIPOPT_CHAN_MESSAGE))
                tip_event.fire(TIPOPT_CHAN_MESSAGE, {nick, target, body(msg)}, 1, conn, rec);
        }
        fire(msg, "TEXT", kEvText, 0);
        return;
    }

    const bool server_mask = (!target.empty() && target[0] == '$') || (channel && target.find('.') != std::string::npos);
    if (server_mask) {
        int go = fire(msg, "TEXT", kEvText, 1);
        if (go && conn_is_live(conn)) {
            print_options.indent = 2;
            print_options.beep = 1;
            irc_status_echo(conn, static_cast<int>(kColorNoticeText),
                            ("(" + nick + "\x0f) " + body(msg)).substr(0, kLongText));
        }
        fire(msg, "TEXT", kEvText, 0);
        return;
    }
    if (channel) return;  // a channel whose window is not open

    // Private text.
    if (!rec && ignored(msg, "private")) return;
    if (opt(OPT_SOUND_ACCEPT_REQUESTS) && opt(OPT_NICKFILE_LISTEN)) {
        const bool taken = irc_sound_request.any(nick, msg.words[3], conn);
        if (!conn_is_live(conn) || (taken && !rec)) return;
    }
    if (irc_locked(kIrcLockPrivate)) return;
    irc_private_from.fire(nick, 1, conn);
    std::string prefix = "<" + nick + "> ";
    std::uint32_t colour = kColorNormalText;
    int go = 1;
    if (rec) {
        go = fire(msg, "TEXT", kEvText, 1);
        if (go && win_is_open(rec)) prefix = "<" + nick_display_form(rec, 1, nick, conn) + "> ";
    } else {
        switch (private_route(conn)) {
        case 1:
            go = fire(msg, "TEXT", kEvText, 1);
            if (!conn_is_live(conn)) return;
            if (!irc_open_message_window(msg)) return;
            rec = message_window(conn);
            prefix = "*" + nick + "* ";
            break;
        case 2:
            go = fire(msg, "TEXT", kEvText, 1);
            rec = active_of(conn);
            prefix = "*" + nick + "* ";
            colour = kColorNoticeText;
            break;
        default:
            rec = open_query(msg);
            if (!rec) return;
            go = fire(msg, "TEXT", kEvText, 1);
            if (win_is_open(rec)) prefix = "<" + nick_display_form(rec, 1, nick, conn) + "> ";
            break;
        }
    }
    if (go && win_is_open(rec)) {
        print_message(rec, prefix, msg, colour);
        if (event_announce_wanted(TIPOPT_PRIV_MESSAGE))
            tip_event.fire(TIPOPT_PRIV_MESSAGE, {nick, std::string(), body(msg)}, 3, conn, rec);
    }
    fire(msg, "TEXT", kEvText, 0);
}

// :nick!user@host NOTICE target :text
// NOTICE target :text (from the server, without a source)
// :server NOTICE :text (one parameter: the text, sent to us)
void irc_on_notice_message(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    const std::string nick = irc_word(msg, 0);
    if (irc_nick_on_common_channel(nick, conn)) note_address(msg);
    if (!irc_has_word(msg, 3)) {
        // One parameter: it is the text, sent to us.
        msg.nick_text2 = conn_own_nick(conn);
        irc_message_set_word(msg, 3, msg.words[2]);
        irc_message_set_word(msg, 2, msg.nick_text2);
        msg.line.text = msg.words[3];
    }
    if (!irc_message_target_prefix(msg)) return;
    prepare_text(msg);
    const std::string target = msg.words[2];
    const bool channel = isupport_is_chantype(target.c_str(), conn) != 0;

    if (channel) {
        WindowRecord* rec = find_window(target, kWinChannel, 0, conn);
        if (!rec && target.find('.') != std::string::npos) rec = status_of(conn);
        if (!rec) return;
        if (ignored(msg, "notice")) return;
        if (irc_ctcp_unframe(msg.words[3])) {
            msg.line.text = msg.words[3];
            ctcp_reply(msg);
            return;
        }
        if (!fire(msg, "NOTICE", kEvNotice, 1)) {
            fire(msg, "NOTICE", kEvNotice, 0);
            return;
        }
        std::string line = ("-" + nick + ":" + msg.target_text + target + "- " + body(msg)).substr(0, kLongText);
        bool shown_active = false;
        WindowRecord* active = opt(OPT_NOTICES_IN_ACTIVE) ? active_of(conn) : nullptr;
        if (active && (active->type == kWinStatus || active->type == kWinChannel ||
                       (active->type == kWinQuery && active->subtype == kQueryPrivate))) {
            set_message_options(nick);
            print_options.beep = 0;
            print_options.highlight_test = 0;
            echo_line(active->hwnd.get(), line, kColorNoticeText);
            shown_active = true;
        }
        if (win_is_open(rec) && rec != active) {
            print_options.indent = 2;
            print_options.beep = 1;
            print_options.message = 1;
            print_options.sender_nick = nick.substr(0, kShortText);
            print_options.timestamp = 1;
            if (shown_active) print_options.raise_activity = 0;
            echo_line(rec->hwnd.get(), line, kColorNoticeText);
        }
        if (event_announce_wanted(TIPOPT_CHAN_NOTICE))
            tip_event.fire(TIPOPT_CHAN_NOTICE, {nick, target, body(msg)}, 5, conn, win_is_open(rec) ? rec : nullptr);
        fire(msg, "NOTICE", kEvNotice, 0);
        return;
    }

    if (ignored(msg, "notice")) return;
    if (irc_ctcp_unframe(msg.words[3])) {
        msg.line.text = msg.words[3];
        ctcp_reply(msg);
        return;
    }
    if (msg.has_address) irc_private_from.fire(nick, 2, conn);
    const std::string line = ("-" + nick + "- " + body(msg)).substr(0, kLongText);
    if (msg.has_address && (text_starts_with_nocase(msg.words[3], "DCC Send ") || text_starts_with_nocase(msg.words[3], "DCC Chat "))) {
        if (fire(msg, "NOTICE", kEvNotice, 1))
            irc_status_echo(conn, static_cast<int>(kColorNoticeText), line);
        fire(msg, "NOTICE", kEvNotice, 0);
        return;
    }
    const char* word = msg.has_address ? "NOTICE" : "SNOTICE";
    const int id = msg.has_address ? kEvNotice : kEvSnotice;
    if (!fire(msg, word, id, 1)) {
        fire(msg, word, id, 0);
        return;
    }
    // Where: the active window, else (for a user) the channels that hold the
    // sender, else the status window.
    std::vector<WindowRecord*> targets;
    WindowRecord* active = opt(OPT_NOTICES_IN_ACTIVE) ? active_of(conn) : nullptr;
    if (active && (active->type == kWinStatus || active->type == kWinChannel ||
                   (active->type == kWinQuery && active->subtype == kQueryPrivate))) {
        targets.push_back(active);
    } else if (msg.has_address) {
        WindowRecord* a = active_of(conn);
        if (a && a->type == kWinChannel && nicklist_find(a, nick)) {
            targets.push_back(a);
        } else {
            for (WindowRecord* r = win_list; r; r = r->next)
                if (r->type == kWinChannel && r->conn == conn && r->hwnd.get() && nicklist_find(r, nick))
                    targets.push_back(r);
        }
    }
    if (targets.empty()) {
        print_options.beep = 1;
        irc_status_echo(conn, static_cast<int>(kColorNoticeText), line);
    } else {
        for (WindowRecord* r : targets) {
            if (!win_is_open(r)) continue;
            set_message_options(nick);
            print_options.highlight_test = 0;
            std::string copy = line;
            if (r->type == kWinStatus) echo_line(r->hwnd.get(), copy, kColorNoticeText);
            else print_line(r->hwnd.get(), copy, kColorNoticeText);
        }
    }
    const int option = msg.has_address ? TIPOPT_PRIV_NOTICE : TIPOPT_NOTICE;
    if (event_announce_wanted(option))
        tip_event.fire(option, {nick, std::string(), body(msg)}, msg.has_address ? 6 : 7, conn, nullptr);
    fire(msg, word, id, 0);
}
