#include "irc/dispatch/dispatcher.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/connection.h"
#include "core/text_buffer.h"
#include "core/files.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/dispatch/membership.h"
#include "irc/dispatch/messages.h"
#include "irc/dispatch/modes.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/dispatch/server_commands.h"
#include "irc/link/send_queue.h"
#include "irc/link/traffic_log.h"
#include "irc/lists/notify_list.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/logon.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/query_replies.h"
#include "script/eval/conditions.h"
#include "script/events/event_index.h"
#include "script/stores/timers.h"

namespace {

const std::string kEmpty;

// The parameters, from word `first` on, are copied into the texts already
// there, which keeps their room from the line before.
void copy_params(const IrcMessage& msg, int first, EventLine& l)
{
    std::size_t count = 0;
    for (int i = first; i <= msg.last_word && i < static_cast<int>(msg.words.size()); ++i, ++count) {
        if (count < l.params.size())
            l.params[count] = msg.words[static_cast<std::size_t>(i)];
        else
            l.params.push_back(msg.words[static_cast<std::size_t>(i)]);
    }
    l.params.resize(count);
}

// Fills the fields events read from the words.
void fill_event_line(IrcMessage& msg)
{
    EventLine& l = msg.line;
    // Copied into the texts already there (see renew).
    l.raw = msg.raw;
    l.nick = irc_word(msg, 0);
    if (msg.has_address)
        l.address = msg.address;
    else
        l.address.clear();
    l.source = l.nick;
    if (msg.has_address) {
        l.source += '!';
        l.source += l.address;
    }
    l.command = irc_word(msg, 1);
    copy_params(msg, 2, l);
    if (msg.trailing_word > 0)
        l.text = irc_word(msg, msg.trailing_word);
    else
        l.text.clear();
    // Channel events are matched against their channel ("on *:KICK:#chan:").
    if (text_equal_nocase(l.command, "JOIN") || text_equal_nocase(l.command, "PART") || text_equal_nocase(l.command, "KICK") || text_equal_nocase(l.command, "TOPIC")) {
        l.target = irc_word(msg, 2);
        if (text_equal_nocase(l.command, "JOIN")) l.target = l.target.substr(0, l.target.find_first_of("\x07 "));
    }
}

// The event fields of a PING or ERROR, whose words begin with the command
// (a source, when sent, is dropped): the sender is the server that sent it,
// and the command and its parameters are read from word 0 on.
void fill_command_event_line(IrcMessage& msg, const std::string& from)
{
    fill_event_line(msg);
    EventLine& l = msg.line;
    l.nick = from.substr(0, from.find('!'));
    l.source = l.nick;
    l.address.clear();
    l.command = irc_word(msg, 0);
    copy_params(msg, 1, l);
}

// Word 0 is dropped and the rest move down by one.
void shift_down(IrcMessage& msg)
{
    if (msg.words.empty()) return;
    msg.words.erase(msg.words.begin());
    msg.last_word = msg.last_word > 0 ? msg.last_word - 1 : 0;
    msg.trailing_word = msg.trailing_word > 0 ? msg.trailing_word - 1 : 0;
}

void shift_up(IrcMessage& msg, const std::string& first)
{
    if (static_cast<int>(msg.words.size()) >= kIrcMaxWords - 1) msg.words.pop_back();
    msg.words.insert(msg.words.begin(), first);
    msg.last_word = static_cast<int>(msg.words.size()) - 1;
    if (msg.trailing_word > 0) msg.trailing_word = std::min(msg.trailing_word + 1, msg.last_word);
}

void set_word(IrcMessage& msg, int index, const std::string& text)
{
    if (index >= kIrcMaxWords - 1) return;
    if (static_cast<int>(msg.words.size()) <= index) msg.words.resize(static_cast<std::size_t>(index) + 1);
    msg.words[static_cast<std::size_t>(index)] = text;
}

void cut_words(IrcMessage& msg, int count)
{
    if (static_cast<int>(msg.words.size()) > count) msg.words.resize(static_cast<std::size_t>(count));
    msg.last_word = static_cast<int>(msg.words.size()) - 1;
    if (msg.last_word < 0) msg.last_word = 0;
    if (msg.trailing_word > msg.last_word) msg.trailing_word = 0;
}

// Runs a command's handler; the command is word `at` (1, or 0 on lines
// answered from their first parameter on). Lines short of the entry's
// parameters are dropped.
void run_entry(IrcMessage& msg, const ServerMessage& entry, int at)
{
    if (static_cast<int>(msg.words.size()) - 1 - at < entry.min_params) return;
    if (entry.flags & kSenderSeen) {
        notify_sender_seen(msg, at + entry.min_params);
        if (!conn_is_live(msg.connection)) return;
    }
    entry.handler(msg);
}

// The messages of the dispatches under way, one per depth (a handler may
// dispatch a line of its own). Each is made fresh for every line but keeps
// the room of its texts and tables from the line before, so that a line
// allocates little.
std::vector<std::unique_ptr<IrcMessage>> g_messages;
std::size_t g_depth = 0;

void keep_room(std::string& into, std::string& from)
{
    from.clear();
    into = std::move(from);
}

void renew(IrcMessage& msg)
{
    IrcMessage fresh;
    keep_room(fresh.word_text, msg.word_text);
    keep_room(fresh.raw, msg.raw);
    keep_room(fresh.address, msg.address);
    keep_room(fresh.source_text, msg.source_text);
    keep_room(fresh.out_text, msg.out_text);
    // The words and parameters stay, emptied: the tokenizer and the event
    // fields write over them and cut the tables to the line's count.
    for (std::string& word : msg.words) word.clear();
    fresh.words = std::move(msg.words);
    EventLine& from = msg.line;
    EventLine& into = fresh.line;
    keep_room(into.source, from.source);
    keep_room(into.nick, from.nick);
    keep_room(into.address, from.address);
    keep_room(into.command, from.command);
    keep_room(into.text, from.text);
    keep_room(into.raw, from.raw);
    keep_room(into.target, from.target);
    for (std::string& param : from.params) param.clear();
    into.params = std::move(from.params);
    msg = std::move(fresh);
}

struct MessageLease {
    IrcMessage* msg;
    MessageLease()
    {
        if (g_depth >= g_messages.size())
            g_messages.push_back(std::make_unique<IrcMessage>());
        msg = g_messages[g_depth].get();
        ++g_depth;
        renew(*msg);
    }
    ~MessageLease() { --g_depth; }
    MessageLease(const MessageLease&) = delete;
    MessageLease& operator=(const MessageLease&) = delete;
};

}  // namespace

const IrcMessage* irc_current_message(Connection* connection)
{
    for (std::size_t depth = g_depth; depth > 0; --depth) {
        const IrcMessage* msg = g_messages[depth - 1].get();
        if (msg->connection == connection) return msg;
    }
    return nullptr;
}

void irc_status_echo(Connection* conn, int colour, const std::string& text)
{
    if (!conn) return;
    // Status lines are stamped by the same rule as channel text.
    print_options.timestamp = 1;
    echo_line(timer_status_window(conn), text, static_cast<std::uint32_t>(colour));
}

int irc_fire_raw(IrcMessage& msg, const std::string& word)
{
    if (!event_switch_raw) return 1;
    msg.out_text = word;
    return event_fire(msg.connection, nullptr, &msg.line, msg.out_text, kEvRaw, 0, nullptr, nullptr);
}

const std::string& irc_word(const IrcMessage& msg, int index)
{
    if (index < 0 || index >= static_cast<int>(msg.words.size())) return kEmpty;
    return msg.words[static_cast<std::size_t>(index)];
}

bool irc_has_word(const IrcMessage& msg, int index)
{
    return index >= 0 && index < static_cast<int>(msg.words.size());
}

std::string irc_words_from(const IrcMessage& msg, int index)
{
    std::string out;
    for (int i = index < 0 ? 0 : index; i < static_cast<int>(msg.words.size()); ++i) {
        if (i > index && i > 0) out += ' ';
        out += msg.words[static_cast<std::size_t>(i)];
        if (out.size() >= kLongText) {
            out.resize(kLongText);
            break;
        }
    }
    return out;
}

int irc_timeout_value() { return conn_timeout_seconds; }

void irc_message_tokenize(IrcMessage& msg)
{
    msg.last_word = 0;
    msg.trailing_word = 0;
    const std::string& raw = msg.raw;
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    if (i < raw.size() && raw[i] == ':') {
        ++i;
        while (i < raw.size() && raw[i] == ' ') ++i;
    }
    msg.word_text.assign(raw, i < raw.size() ? i : raw.size(), kLongText);
    const std::string& t = msg.word_text;
    // The words are copied into the texts the table holds already (a
    // message used again keeps their room); the table is cut to the count
    // at the end.
    std::vector<std::string>& words = msg.words;
    std::size_t count = 0;
    auto put = [&](std::size_t from, std::size_t length) {
        if (count < words.size())
            words[count].assign(t, from, length);
        else
            words.emplace_back(t, from, length);
        ++count;
    };
    std::size_t p = 0;
    std::size_t start = 0;
    for (;;) {
        while (p < t.size() && t[p] != ' ') ++p;
        put(start, p - start);
        if (p >= t.size()) break;
        while (p < t.size() && t[p] == ' ') ++p;
        if (p >= t.size()) break;
        if (static_cast<int>(count) >= kIrcMaxWords - 1) break;  // table full
        msg.last_word = static_cast<int>(count);
        if (t[p] == ':') {
            put(p + 1, std::string::npos);
            msg.trailing_word = msg.last_word;
            break;
        }
        start = p;
    }
    words.resize(count);
    msg.last_word = static_cast<int>(words.size()) - 1;
}

void irc_on_unknown(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    if (event_switch_raw) {
        msg.out_text = irc_word(msg, 1);
        if (!irc_fire_raw(msg, msg.out_text)) return;
        if (!conn_is_live(conn)) return;
    }
    if ((conn->server_flags & kServerIrcx) && text_equal_nocase(irc_word(msg, 1), "DATA")) return;
    msg.out_text = irc_words_from(msg, 0);
    irc_status_echo(conn, static_cast<int>(kColorNormalText), msg.out_text);
}

void irc_on_numeric(IrcMessage& msg)
{
    if (!conn_is_live(msg.connection)) return;
    if (const NumericReply* entry = irc_numeric_entry(msg)) entry->handler(msg);
    else numeric_show_default(msg);
}

void irc_dispatch_line(const std::string& received, Connection* connection)
{
    // A received line is text: it ends at its first NUL byte (copied only
    // when it holds one).
    const std::size_t nul = received.find('\0');
    std::string cut;
    if (nul != std::string::npos)
        cut = received.substr(0, nul);
    const std::string& line = nul == std::string::npos ? received : cut;
    if (line.empty() || !connection || !conn_is_live(connection)) return;
    MessageLease lease;
    IrcMessage& msg = *lease.msg;
    msg.connection = connection;
    msg.raw.assign(line, 0, kLongText);
    std::size_t lead = line.find_first_not_of(' ');
    const bool has_source = lead != std::string::npos && line[lead] == ':';
    if (connection->debug_flags) debug_log_line(line, 1, connection);

    irc_message_tokenize(msg);
    print_options_clear();
    connection->timeout_countdown = irc_timeout_value();
    const ServerMessage* sourced_entry = nullptr;
    bool sourced = false;

    if (!has_source) {
        const std::string cmd = irc_word(msg, 0);
        const char c = text_lower_char(cmd.empty() ? 0 : cmd[0]);
        const ServerMessage* entry = irc_server_message(text_equal_nocase(cmd, "ERROR:") ? "ERROR" : cmd);
        if (entry && (entry->flags & kSourceDropped)) {
            fill_command_event_line(msg, connection->server_name);
            run_entry(msg, *entry, 0);
            return;
        } else if (text_equal_nocase(cmd, "CREATE") && (connection->server_flags & kServerIrcx)) {
            std::string channel = irc_word(msg, 1);
            std::string ident = connection->live_identity[0];
            std::size_t at = ident.find('@');
            std::string user = at == std::string::npos ? ident : ident.substr(0, at);
            msg.source_text = conn_own_nick(connection) + "!" + user + "@" + connection->server_name;
            msg.words.assign({msg.source_text, "JOIN", channel});
            msg.last_word = 2;
            msg.trailing_word = 0;
        } else if (text_equal_nocase(cmd, "NOTICE")) {
            std::string text = msg.trailing_word > 0 ? irc_word(msg, msg.trailing_word) : std::string();
            msg.nick_text = conn_own_nick(connection);
            msg.source_text = connection->server_name;
            msg.words.assign({msg.source_text, "NOTICE", msg.nick_text, text});
            msg.last_word = 3;
            msg.trailing_word = 3;
        } else if (text_equal_nocase(cmd, "PONG")) {
            std::string text = msg.trailing_word > 0 ? irc_word(msg, msg.trailing_word) : std::string();
            std::string from = irc_word(msg, 1);
            msg.source_text = connection->server_name;
            msg.words.assign({msg.source_text, "PONG", from, text});
            msg.last_word = 3;
            msg.trailing_word = 3;
        } else if (c == 'c' || c == 'e' || c == 'n' || c == 'p') {
            // handled from its first parameter on
        } else if (!connection->server_name.empty()) {
            shift_up(msg, connection->server_name);
        }
    } else {
        // A line with a source keeps its words: its command is looked up once.
        sourced_entry = irc_server_message(irc_word(msg, 1));
        sourced = true;
        if (sourced_entry && (sourced_entry->flags & kSourceDropped)) {
            // A PING or ERROR with a source is the same request: answer it the same way.
            const std::string from = irc_word(msg, 0);
            shift_down(msg);
            fill_command_event_line(msg, from);
            run_entry(msg, *sourced_entry, 0);
            return;
        }
    }

    if (msg.words.size() < 2) return;

    std::string& src = msg.words[0];
    std::size_t bang = src.find('!');
    if (bang != std::string::npos &&
        !((connection->server_flags & kServerIrcx) && isupport_is_chantype(src.c_str(), connection))) {
        msg.address.assign(src, bang + 1, std::string::npos);
        msg.has_address = true;
        src.resize(bang);
    }

    const std::string& cmd = msg.words[1];
    int numeric = 0;
    for (char ch : cmd) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) break;
        if (numeric < 100000) numeric = numeric * 10 + (ch - '0');
    }
    msg.numeric = numeric;
    fill_event_line(msg);
    if (numeric > 0) {
        irc_on_numeric(msg);
        msg.has_dcc_file_text = false;
        return;
    }

    const ServerMessage* entry = sourced ? sourced_entry : irc_server_message(cmd);
    if (entry && !(entry->flags & kSourceDropped)) run_entry(msg, *entry, 1);
    else irc_on_unknown(msg);
    msg.has_dcc_file_text = false;
}

// Helpers shared with the command handlers.
void irc_message_set_word(IrcMessage& msg, int index, const std::string& text) { set_word(msg, index, text); }
void irc_message_cut_words(IrcMessage& msg, int count) { cut_words(msg, count); }


namespace {
int g_created_listener = 0;
}  // namespace

void irc_dispatch_install()
{
    conn_created.add_once(g_created_listener, kCreatedIsupport, conn_set_isupport_defaults);
    numerics_install();
    // isop, ishop, isvoice, isowner and the events' "@" lines read the ranks.
    cond_register_rank_tests(chan_nick_has_rank, chan_nick_has_prefix);
}
