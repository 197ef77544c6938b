#include "irc/link/send_queue.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cctype>

#include "model/connection.h"
#include "core/encodings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/link/close.h"
#include "irc/link/connect.h"
#include "irc/link/flood.h"
#include "irc/link/outgoing_charset.h"
#include "irc/link/receive.h"
#include "irc/link/traffic_log.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/ssl/ssl_link.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "platform/sockets.h"
#include "core/text_buffer.h"

namespace {

// Writes bytes to the link; the count written or -1 with sock_last_error set.
long link_write(Connection* conn, const char* data, std::size_t length)
{
    if (!conn->ssl)
        return sock_send(conn->socket, data, length);
    if (!ssl_write_room(conn->socket)) {
        // A server that takes nothing must not make the link's buffer grow:
        // the line waits for the worker's next write.
        sock_set_last_error(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    long n = ssl_write(conn->socket, data, static_cast<long>(length));
    if (n == static_cast<long>(length))
        return n;
    sock_set_last_error(n == -3 ? WSAENOBUFS : WSAECONNABORTED);
    return SOCKET_ERROR;
}


// Cuts a line at the usable length and makes sure it ends in a line feed: a
// cut line must not lose its end, or the server would join it to the next.
void finish_line(std::string& line)
{
    if (line.empty())
        return;
    if (line.size() > kLongText)
        line.resize(kLongText);
    if (line.back() != '\n') {
        if (line.size() >= kLongText)
            line.back() = '\n';
        else
            line.push_back('\n');
    }
}

std::size_t skip_blanks(const std::string& s, std::size_t i)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

bool starts_with_word(const std::string& s, std::size_t at, const char* word)
{
    std::size_t n = std::char_traits<char>::length(word);
    if (s.size() < at + n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (text_upper_char(s[at + k]) != word[k])
            return false;
    return true;
}

// Whether the line's command at `at` is this word, with or without
// parameters.
bool is_command(const std::string& s, std::size_t at, const char* word)
{
    if (!starts_with_word(s, at, word))
        return false;
    const std::size_t end = at + std::char_traits<char>::length(word);
    return end == s.size() || s[end] == ' ' || s[end] == '\n' || s[end] == '\r';
}

bool is_quit(const std::string& s, std::size_t at)
{
    return is_command(s, at, "QUIT");
}

// How long a line of the program's own must still wait: the part of the
// link's clock beyond what a strict server lets ahead.
std::uint64_t pace_wait_ms(const LinkState& st)
{
    const std::uint64_t now = time_ticks_ms();
    const std::uint64_t ahead = st.pace_clock_ms > now ? st.pace_clock_ms - now : 0;
    return ahead > kPaceAheadMs ? ahead - kPaceAheadMs : 0;
}

void pace_release(Connection* conn);

void arm_pace_timer(Connection* conn)
{
    LinkState& st = link_state(conn);
    if (st.pace_timer && st.pace_timer->isActive())
        return;
    if (!st.pace_timer) {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        const int id = conn->id;
        QObject::connect(timer, &QTimer::timeout, [conn, id] {
            if (conn_is_live(conn) && conn->id == id)
                pace_release(conn);
        });
        st.pace_timer.reset(timer);
    }
    st.pace_timer->start(static_cast<int>(std::max<std::uint64_t>(pace_wait_ms(st), 1)));
}

// The waiting lines whose time has come go out, in their order: a line of
// the program's own when the clock lets it, any other as soon as the lines
// before it have gone.
void pace_release(Connection* conn)
{
    for (;;) {
        LinkState& st = link_state(conn);
        if (st.paced_lines.empty())
            return;
        if ((st.paced_lines.front().paced && pace_wait_ms(st) > 0) || conn->socket == -1) {
            arm_pace_timer(conn);
            return;
        }
        const LinkState::WaitingLine next = std::move(st.paced_lines.front());
        st.paced_lines.pop_front();
        st.pace_releasing = 1;
        irc_send_line(next.text, next.kind, conn);
        if (!conn_is_live(conn))
            return;
        link_state(conn).pace_releasing = 0;
    }
}

// The answer to the server's PING never waits: a server drops a link whose
// answer comes late. Nor does a QUIT: the link is about to go, and the
// server would end it before the waiting lines anyway.
bool goes_at_once(const std::string& text)
{
    const std::size_t at = skip_blanks(text, 0);
    return is_command(text, at, "PONG") || is_quit(text, at);
}

} // namespace

PacedSends::PacedSends(Connection* conn, PaceOrder order)
    : conn_(conn), id_(conn_is_live(conn) ? conn->id : -1), question_(order == kPaceQuestion)
{
    if (id_ != -1) {
        ++link_state(conn).paced_scope;
        if (question_)
            ++link_state(conn).paced_query_scope;
    }
}

PacedSends::~PacedSends()
{
    if (id_ != -1 && conn_is_live(conn_) && conn_->id == id_) {
        --link_state(conn_).paced_scope;
        if (question_)
            --link_state(conn_).paced_query_scope;
    }
}

int irc_drop_waiting_question(const std::string& line, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    std::deque<LinkState::WaitingLine>& waiting = link_state(conn).paced_lines;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->query && text_equal_nocase(it->text, line)) {
            waiting.erase(it);
            return 1;
        }
    }
    return 0;
}

Signal<void(const std::string&, Connection*)> irc_own_activity;

void irc_inspect_outgoing(const std::string& line, Connection* conn)
{
    std::size_t i = skip_blanks(line, 0);
    std::string body = line.substr(0, line.find_first_of("\r\n"));
    if (starts_with_word(body, i, "JOIN ")) {
        std::size_t t = skip_blanks(body, i + 5);
        conn_recent_note_joins(body.substr(t), conn);
        return;
    }
    std::size_t after = 0;
    if (starts_with_word(body, i, "PRIVMSG ")) {
        conn->idle_seconds = 0;   // the user said something: no longer idle
        after = i + 8;
    }
    else if (starts_with_word(body, i, "NOTICE "))
        after = i + 7;
    else
        return;
    if (irc_own_activity.empty())
        return;
    std::size_t t = skip_blanks(body, after);
    std::size_t end = body.find(' ', t);
    std::string targets = body.substr(t, end == std::string::npos ? std::string::npos : end - t);
    std::size_t start = 0;
    while (start <= targets.size()) {
        std::size_t comma = targets.find(',', start);
        std::string one = targets.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start);
        if (!one.empty() && conn_is_live(conn))
            irc_own_activity.fire(one, conn);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

int irc_send_line(const std::string& text, int kind, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    if (conn->socket == -1) {
        conn_close(text_load_string(6004), conn);
        return 0;
    }
    if (!text.empty()) {
        // A line of the program's own waits for its turn on the clock, and
        // any line after it waits behind it; every line that goes moves the
        // clock on. The link's own probes and the answer to a PING go at once.
        LinkState& st = link_state(conn);
        const bool paced = st.paced_scope > 0;
        if (!st.pace_releasing && kind != kLineFlood && kind != kLineTimeoutProbe && !goes_at_once(text) &&
            (!st.paced_lines.empty() || (paced && pace_wait_ms(st) > 0))) {
            if (st.paced_lines.size() >= static_cast<std::size_t>(kSendQueueMax))
                return 0;
            st.paced_lines.push_back({text, kind, paced, paced && st.paced_query_scope > 0});
            arm_pace_timer(conn);
            return 1;
        }
        if (is_quit(text, skip_blanks(text, 0)))
            st.paced_lines.clear();
        // The user's own lines move the clock too, but never more than one
        // turn past what a strict server lets ahead: a long list removed at
        // once must not hold the program's next line, and every line typed
        // behind it, for minutes.
        const std::uint64_t now = time_ticks_ms();
        st.pace_clock_ms = std::min(std::max(st.pace_clock_ms, now) + kPaceLineMs, now + kPaceAheadMs + kPaceLineMs);
    }
    std::string line = text.size() > kLongText ? text.substr(0, kLongText) : text;
    finish_line(line);
    if (!line.empty()) {
        // A line the gate releases was noted when it was sent from its
        // window; noted again, a request would leave a spare note behind.
        if (kind != kLineFlood)
            irc_note_outgoing(line, conn);
        if (!conn_is_live(conn) || conn->socket == -1)
            return 0;
        if (kind != kLineFlood) {
            charset_encode_outgoing(nullptr, conn, line, kEncodeUtf8 | kEncodeIrcMessage | kEncodeCodepage);
            charset_encode_outgoing(nullptr, conn, line, 14);
            finish_line(line);
        }
    }

    // Queued lines go first: the new line joins the end and the head is
    // taken off the queue for this write.
    bool from_queue = false;
    if (conn->send_queue) {
        if (!line.empty()) {
            if (strlist_count(conn->send_queue) >= kSendQueueMax)
                return 0;
            conn->send_queue = strlist_append(conn->send_queue, line, kind);
        }
        StringNode* head = conn->send_queue;
        line = head->text;
        kind = head->number;
        conn->send_queue = strlist_free_node(head);
        from_queue = true;
    }

    if (!line.empty()) {
        if (opt(OPT_FLOOD_PROTECTION) && flood_gate(line, kind, conn)) {
            // The held line was the queue's head: the lines behind it must
            // not wait for a write event that no write will cause.
            if (conn_is_live(conn) && conn->send_queue)
                post_app_message(WM_APP_SEND_QUEUE, 0, reinterpret_cast<intptr_t>(conn));
            return 1;
        }
        if (!conn_is_live(conn) || conn->socket == -1)
            return 0;
        irc_link_activity.fire(1);
        long written = link_write(conn, line.data(), line.size());
        if (written < 0) {
            int error = sock_last_error();
            if (error == WSAEWOULDBLOCK) {
                // The line waits at the head for the socket's write event.
                conn->send_queue = strlist_prepend(conn->send_queue, line, 0,
                                                   from_queue ? kind : kLineOrdinary);
                return 0;
            }
            // The server may have said why it ends the link (an ERROR line,
            // a throttle) before this write failed: that is read first, so
            // it is shown and the retry below knows it.
            const int socket = conn->socket;
            irc_read_waiting(conn);
            if (!conn_is_live(conn) || conn->socket != socket || !conn->connected)
                return 0;
            conn->reason.clear();
            if (error != 0) {
                char buf[kLongText + 64];
                std::snprintf(buf, sizeof buf, text_load_string(6005),
                              socket_error_text(error).c_str());
                conn->reason = buf;
                echo_line(link_status_window(conn), conn->reason, kColorInfoText);
            }
            if (!conn_is_live(conn))
                return 0;
            conn_schedule_retry(conn);
            if (conn_is_live(conn))
                conn_close(text_load_string(1505), conn);
            return 0;
        }
        std::size_t sent = static_cast<std::size_t>(written);
        // The rest of a line the socket took only part of goes next, as the
        // gate's own lines do: held, it would let the next line be written
        // onto the first part of this one.
        if (sent < line.size())
            conn->send_queue = strlist_prepend(conn->send_queue, line.substr(sent), 0, kLineFlood);
        int length = static_cast<int>(sent);
        LinkState& st = link_state(conn);
        st.mean_line_length = st.mean_line_length ? (st.mean_line_length + length) / 2 : length;
        int budget = opt(OPT_FLOOD_BYTES);
        conn->flood_budget = std::min(conn->flood_budget + length, std::max(budget, 0));
        if (conn->debug_flags)
            debug_log_line(line.substr(0, sent), 0, conn);
    }
    if (conn_is_live(conn) && conn->send_queue)
        post_app_message(WM_APP_SEND_QUEUE, 0, reinterpret_cast<intptr_t>(conn));
    return 1;
}

void irc_send_queue_continue(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    if (conn->send_queue && conn->socket != -1)
        irc_send_line(std::string(), 0, conn);
    if (conn_is_live(conn))
        flood_release(conn);
}

intptr_t irc_on_send_queue_message(uintptr_t, intptr_t lparam)
{
    irc_send_queue_continue(reinterpret_cast<Connection*>(lparam));
    return 0;
}

// ---- The room of one protocol line ----

namespace {

constexpr std::size_t kAddressReserve = 75;  // "~" a user name of ten, "@" a host of 63
constexpr std::size_t kMinRoom = 64;

}  // namespace

std::size_t chat_text_room(Connection* conn, std::size_t head_length)
{
    std::size_t nick = kShortText;
    std::size_t address = kAddressReserve;
    if (conn_is_live(conn)) {
        nick = conn_own_nick(conn).size();
        if (!conn->own_address.empty()) address = conn->own_address.size();
    }
    // ":" nick "!" user@host " " head text
    const std::size_t used = 1 + nick + 1 + address + 1 + head_length;
    return used + kMinRoom < kIrcLineBytes ? kIrcLineBytes - used : kMinRoom;
}

std::string chat_fit_line(const std::string& line, Connection* conn)
{
    return line.substr(0, utf8_cut_length(line, chat_text_room(conn, 0)));
}

namespace {

std::vector<std::string> split_commas(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        out.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> chat_join_lines(const std::string& text, std::size_t room)
{
    if (text.size() <= room) return {text};
    const std::size_t blank = text.find(' ');
    const std::string channels = text.substr(0, blank);
    const std::string keys_text = blank == std::string::npos ? std::string() : text_trim_blanks(text.substr(blank + 1));
    const std::vector<std::string> keys = keys_text.empty() ? std::vector<std::string>() : split_commas(keys_text);
    std::vector<std::string> lines;
    std::string batch;
    const std::vector<std::string> names = split_commas(channels);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        const std::string key = i < keys.size() ? keys[i] : std::string();
        if (!key.empty()) {
            lines.push_back(names[i] + " " + key);
            continue;
        }
        if (!batch.empty() && batch.size() + 1 + names[i].size() > room) {
            lines.push_back(batch);
            batch.clear();
        }
        if (!batch.empty()) batch += ',';
        batch += names[i];
    }
    if (!batch.empty()) lines.push_back(batch);
    return lines;
}
