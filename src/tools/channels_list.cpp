#include "tools/channels_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include <QChar>

#include "core/encodings.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/record_slots.h"
#include "core/secret_cipher.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "core/wildcard.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/server_commands.h"
#include "irc/link/conn_tick.h"
#include "irc/link/send_queue.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/query_replies.h"
#include "irc/numerics/replies.h"
#include "model/connection.h"
#include "platform/platform_utils.h"

Signal<void(Connection*, int)> chanlist_changed;
ChannelListFilter chanlist_defaults;
std::string chanlist_lock_password;
std::vector<std::string> chanlist_history;

namespace {

RecordSlot<ChannelListState> g_slot;
int g_stage_listener = 0;
int g_loaded_listener = 0;
int g_saving_listener = 0;
int g_second_listener = 0;

// The key text that enciphers the lock password and the hide words, the
// same as for every other private value in the settings.
constexpr std::string_view kSettingsKey = "vultz";
// Earlier builds enciphered these two under a key of their own; such a
// value is still read, and the next save writes it under kSettingsKey.
constexpr std::string_view kEarlierKey = "kestc";
constexpr int kUnset = -9;

std::string collapse_blanks(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string first_word(std::string_view text)
{
    std::size_t a = text.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return std::string();
    std::size_t b = text.find(' ', a);
    return std::string(text.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
}

// A letter or a digit starts at the place: of A to Z and 0 to 9, or a
// character of UTF-8 that is one ("#çay" has a name as "#cay" does). The
// same under every locale.
bool letter_or_digit_at(std::string_view text, std::size_t at)
{
    int length = 0;
    const char32_t c = utf8_char_at(text, at, length);
    if (length == 1)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return length > 1 && QChar::isLetterOrNumber(c);
}

// The channel has no letter or digit after its prefix character (or is "0"
// followed by neither).
bool is_nameless(std::string_view channel)
{
    if (channel.size() < 2 || !letter_or_digit_at(channel, 1))
        return true;
    return channel[1] == '0' && (channel.size() < 3 || !letter_or_digit_at(channel, 2));
}

// The channel of a kept line (" channel\tusers...").
std::string_view channel_of(std::string_view line)
{
    std::size_t a = line.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    std::size_t tab = line.find('\t', a);
    return line.substr(a, tab == std::string_view::npos ? std::string_view::npos : tab - a);
}

std::string_view topic_of(std::string_view line)
{
    std::size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos)
        return {};
    std::size_t t2 = line.find('\t', t1 + 1);
    return t2 == std::string_view::npos ? std::string_view() : line.substr(t2 + 1);
}

// Applies the hide and match words to the test text without its codes (the
// words and the text are compared with their case folded): 0 hidden
// (neither shown nor saved), 1 saved only, 2 shown.
int judge(const ChannelListFilter& f, std::string test)
{
    const bool hiding = f.hide_option && !f.hide_words.empty();
    if (!hiding && f.match_words.empty())
        return 2;
    text_strip_codes(test, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    if (hiding && chanlist_match_words(f.hide_words, test))
        return 0;
    if (!f.match_words.empty() && !chanlist_match_words(f.match_words, test))
        return 1;
    return 2;
}

void close_file(Connection* conn)
{
    if (conn->chanlist_file >= 0) {
        ::close(conn->chanlist_file);
        conn->chanlist_file = -1;
    }
}

void write_file(Connection* conn, const std::string& text)
{
    if (conn->chanlist_file < 0)
        return;
    if (!file_write_all(conn->chanlist_file, text.data(), text.size()))
        close_file(conn);
}

void clear_lines(ChannelListState& st)
{
    std::vector<ChannelListLine>().swap(st.lines);
    st.header.clear();
    st.kept_bytes = 0;
    st.dropped = 0;
}

bool keep_line(ChannelListState& st, ChannelListLine line)
{
    if (st.kept_bytes + line.text.size() > kChanListKeptBytes) {
        ++st.dropped;
        return false;
    }
    st.kept_bytes += line.text.size();
    st.lines.push_back(std::move(line));
    return true;
}

std::string header_now(Connection* conn)
{
    return conn->server_name + " " + time_ctime_text(std::time(nullptr));
}

int parse_int(std::string_view s, int* out)
{
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    if (i >= s.size())
        return 0;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        if (v < 100000000)
            v = v * 10 + (s[i] - '0');
    }
    *out = static_cast<int>(neg ? -v : v);
    return 1;
}

// The number at the front of the text (0 when none).
int leading_number(std::string_view s)
{
    std::size_t e = 0;
    while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || (e == 0 && s[e] == '-')))
        ++e;
    int v = 0;
    parse_int(s.substr(0, e), &v);
    return v;
}

void fill_history_setting()
{
    for (int i = 0; i < 20; ++i) {
        const std::string key = "n" + std::to_string(i);
        const char* v = i < static_cast<int>(chanlist_history.size()) ? chanlist_history[static_cast<std::size_t>(i)].c_str() : nullptr;
        ini_write("channelslist", key.c_str(), v, std::string());
        // The older form of the history is now kept under "n%d": left in
        // the file, it would come back once the user emptied the history.
        ini_write("channelslist", ("c" + std::to_string(i)).c_str(), nullptr, std::string());
    }
}

// The match-word history under "n0".."n19", or, when no "n0" is there,
// under the older keys "c0".."c19".
void read_history()
{
    chanlist_history.clear();
    for (const char* prefix : {"n", "c"}) {
        for (int i = 0; i < 20; ++i) {
            std::string h;
            ini_read("channelslist", (prefix + std::to_string(i)).c_str(), "", h, kMediumTextSize, std::string());
            if (h.empty())
                break;
            chanlist_history.push_back(h);
        }
        if (!chanlist_history.empty())
            return;
    }
}

} // namespace

ChannelListState& chanlist_state(Connection* conn) { return conn->state_slots.get(g_slot); }

void chanlist_clamp(ChannelListFilter& f)
{
    if (f.min_users < 0 || f.min_users > 9999)
        f.min_users = 0;
    if (f.max_users < 0)
        f.max_users = 9999;
    if (f.max_users < f.min_users)
        f.max_users = f.min_users;
    if (f.max_users > 9999)
        f.max_users = 9999;
    for (int* pair : {&f.created_low, &f.topic_low}) {
        int& low = pair[0];
        int& high = pair == &f.created_low ? f.created_high : f.topic_high;
        if (low != kUnset && low < 0)
            low = 0;
        if (high != kUnset) {
            if (high < 0 && low == kUnset)
                high = 0;
            else if (low != kUnset && high < low)
                high = low;
        }
    }
    // Cut between letters: a word list of Turkish letters kept half a letter.
    utf8_cut(f.match_words, kMediumText);
    utf8_cut(f.hide_words, kMediumText);
}

void chanlist_copy_filter(int direction, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    ChannelListFilter& mine = chanlist_state(conn).filter;
    if (direction == 1) {
        chanlist_clamp(mine);
        chanlist_defaults = mine;
    } else {
        chanlist_clamp(chanlist_defaults);
        mine = chanlist_defaults;
    }
}

namespace {

// The filter defaults for a request or a refill; the connection keeps the
// list file its network gave it (the options dialog's choice of a file
// reaches it through its own copy).
void copy_defaults_keeping_file(Connection* conn)
{
    std::string file = chanlist_state(conn).filter.list_file;
    chanlist_copy_filter(0, conn);
    if (!file.empty())
        chanlist_state(conn).filter.list_file = std::move(file);
}

}  // namespace

std::string chanlist_request_line(const std::string& text, Connection* conn, int* save_flag)
{
    const ChannelListFilter& f = chanlist_state(conn).filter;
    IrcConnState* irc = irc_state(conn);
    *save_flag = 1;
    const std::string first_match = first_word(f.match_words);
    auto range = [&f](std::string& out) {
        if (f.min_users > 0)
            out += ">" + std::to_string(f.min_users - 1) + ",<" + std::to_string(f.max_users + 1);
        else
            out += "<" + std::to_string(f.max_users + 1);
    };
    if (irc && irc->elist_given) {
        const std::string& letters = irc->elist;
        auto has = [&letters](char c) {
            return letters.find(c) != std::string::npos ||
                   letters.find(text_lower_char(c)) != std::string::npos;
        };
        std::vector<std::string> terms;
        if (!text.empty()) {
            terms.push_back(text);
            *save_flag = 0;
        } else {
            if (has('U')) {
                std::string r;
                range(r);
                terms.push_back(r);
            }
            auto pair = [&terms](char letter, int low, int high) {
                if (low > 0)
                    terms.push_back(std::string(1, letter) + ">" + std::to_string(low - 1));
                if (high >= 0)
                    terms.push_back(std::string(1, letter) + "<" + std::to_string(high + 1));
            };
            if (has('C'))
                pair('C', f.created_low, f.created_high);
            if (has('T'))
                pair('T', f.topic_low, f.topic_high);
            if ((has('M') || has('N')) && !first_match.empty() && (!f.topic_option || has('P'))) {
                const std::string& w = first_match;
                bool star_word = w.size() > 1 && w.front() == '*' && w.back() == '*';
                bool not_word = w.size() >= 3 && w.compare(0, 2, "!*") == 0 && w.back() == '*';
                if (star_word && has('M'))
                    terms.push_back(w);
                else if (not_word && has('N'))
                    terms.push_back(w);
                else
                    terms.push_back("*" + w + "*");
            }
        }
        std::string line = "LIST";
        for (std::size_t i = 0; i < terms.size(); ++i)
            line += (i == 0 ? " " : ",") + terms[i];
        return line + "\n";
    }
    if (!text.empty()) {
        *save_flag = 0;
        return "LIST " + text + "\n";
    }
    const int kind = conn->server_flags;
    std::string line;
    if (kind & kServerPlainList)
        return "LIST\n";
    if (kind & kServerPlusChannels) {
        line = "LIST ";
        range(line);
        return line + "\n";
    }
    // A server that promises a safe listing (SAFELIST) takes the range form too;
    // any other server may read the range as a channel mask and answer nothing.
    if ((kind & kServerOperModesAa) || (irc && irc->has_safelist)) {
        line = "LIST ";
        range(line);
        if (!f.topic_option && !first_match.empty())
            line += ",*" + first_match + "*";
        return line + "\n";
    }
    if (kind & kServerIrcx) {
        line = "LISTX ";
        range(line);
        return line + "\n";
    }
    return "LIST\n";
}

void chanlist_send_list(const std::string& text, Connection* conn)
{
    if (!conn_is_live(conn) || conn->chanlist_busy)
        return;
    copy_defaults_keeping_file(conn);
    ChannelListState& st = chanlist_state(conn);
    conn->chanlist_busy = 1;
    conn->chanlist_stop_sent = 0;
    close_file(conn);
    st.batch = st.received = st.shown = 0;
    if (!conn->chanlist_window.isNull()) {
        clear_lines(st);
        chanlist_changed.fire(conn, kChanListCleared);
    }
    int save = 1;
    const std::string line = chanlist_request_line(text.substr(0, utf8_cut_length(text, kMediumText)), conn, &save);
    st.save_flag = save;
    irc_send_line(line, 0, conn);
}

int chanlist_stop(Connection* conn)
{
    if (!conn_is_live(conn) || !conn->chanlist_busy)
        return 0;
    if (!conn->chanlist_stop_sent) {
        conn->chanlist_stop_sent = 1;
        irc_send_line("LIST stop\n", 0, conn);
    }
    return 1;
}

std::string chanlist_file_path(Connection* conn)
{
    std::string name = chanlist_state(conn).filter.list_file;
    file_sanitize_name(name, true);
    if (name.empty())
        name = "channels.txt";
    return main_settings.chans_dir + name;
}

void chanlist_begin_reply(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    ChannelListState& st = chanlist_state(conn);
    conn->chanlist_busy = 2;
    st.title_time = 0;
    st.batch = st.received = st.shown = 0;
    clear_lines(st);
    st.lines.reserve(1024);
    chanlist_changed.fire(conn, kChanListOpen);
    if (!conn_is_live(conn))
        return;
    chanlist_changed.fire(conn, kChanListCleared);
    if (!conn_is_live(conn))
        return;
    close_file(conn);
    if (st.save_flag) {
        if (st.filter.list_file.empty())
            chanlist_network_from_welcome(nullptr, conn);
        file_make_dir(main_settings.chans_dir);
        const std::string path = chanlist_file_path(conn);
        conn->chanlist_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        st.header = header_now(conn);
        write_file(conn, st.header + "\r\n");
    }
}

// :server 322 me #chan 12 :topic (the protocol layer has checked the
// channel's length, tabs, the join lock and the raw event)
void chanlist_add_reply_line(const std::string& channel, const std::string& users, const std::string& topic_in,
                             Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    if (conn->chanlist_busy != 2)
        chanlist_begin_reply(conn);
    if (!conn_is_live(conn))
        return;
    if (channel.empty() || channel.size() > 50 || channel.find('\t') != std::string::npos)
        return;
    ChannelListState& st = chanlist_state(conn);
    const ChannelListFilter& f = st.filter;
    // Cut between letters: a topic of Turkish letters kept half a letter.
    std::string topic = topic_in.substr(0, utf8_cut_length(topic_in, kChanListTopicMax));
    // Tabs inside a topic would split its column.
    std::replace(topic.begin(), topic.end(), '\t', ' ');
    int count = 0;
    if (!parse_int(users, &count))
        count = leading_number(users);
    const bool candidate = count >= f.min_users && count <= f.max_users;
    int verdict = 1;
    if (candidate) {
        std::string test = channel;
        if (f.topic_option && !topic.empty())
            test += " " + topic;
        verdict = judge(f, test);
    } else if (f.hide_option && !f.hide_words.empty()) {
        // Outside the range: saved, unless the hide words hide it.
        std::string test = channel;
        if (f.topic_option && !topic.empty())
            test += " " + topic;
        verdict = judge(f, test) == 0 ? 0 : 1;
    }
    // A user count of thousands of digits is cut as the window shows it.
    const std::string shown_users = users.substr(0, 16);
    std::string line = " " + channel + "\t" + shown_users;
    if (!topic.empty())
        line += "\t" + topic;
    if (line.find('\x1a') != std::string::npos)
        return;
    if (verdict > 0 && !(f.nameless_option && is_nameless(channel))) {
        const int show = verdict == 2;
        ChannelListLine kept{line, count > 0 ? count : 1, show};
        // The file keeps what the window keeps: past the window's bound a
        // reply that never ends would fill the disk.
        if (keep_line(st, std::move(kept))) {
            if (show)
                ++st.shown;
            std::string saved = channel + " " + shown_users;
            if (!topic.empty())
                saved += " " + topic;
            write_file(conn, saved + "\r\n");
        }
    }
    ++st.received;
    ++st.batch;
    const std::uint64_t now = time_ticks_ms();
    if (st.batch >= 50 || now - st.title_time > 100) {
        st.batch = 0;
        st.title_time = now;
        chanlist_changed.fire(conn, kChanListAdded);
    }
}

void chanlist_end_reply(Connection* conn)
{
    if (!conn_is_live(conn) || !conn->chanlist_busy)
        return;
    if (conn->chanlist_busy != 2)
        chanlist_begin_reply(conn);
    if (!conn_is_live(conn))
        return;
    close_file(conn);
    ChannelListState& st = chanlist_state(conn);
    conn->chanlist_busy = 0;
    conn->chanlist_stop_sent = 0;
    st.title_time = 0;
    if (st.sort_mode != 3)
        chanlist_sort(st.sort_mode, conn);
    chanlist_changed.fire(conn, kChanListEnded);
}

int chanlist_match_words(std::string_view words, std::string_view text)
{
    if (words.empty() || text.empty())
        return 0;
    // Turkish letters fold too; the dotless ı stays a letter of its own.
    const std::string folded = text_fold_case(text, false);
    std::size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && words[i] == ' ')
            ++i;
        if (i >= words.size())
            break;
        std::size_t e = words.find(' ', i);
        if (e == std::string_view::npos)
            e = words.size();
        const std::string w = text_fold_case(words.substr(i, e - i), false);
        i = e;
        if (w.size() > 1 && w.front() == '*' && w.back() == '*') {
            if (wild_match(w, folded, 0, 1))
                return 1;
        } else if (w.size() >= 3 && w.compare(0, 2, "!*") == 0 && w.back() == '*') {
            if (!wild_match(std::string_view(w).substr(1), folded, 0, 1))
                return 1;
        } else {
            if (folded.find(w) != std::string::npos)
                return 1;
        }
    }
    return 0;
}

std::string chanlist_safe_name(std::string_view text)
{
    return utf8_safe_name(text, "'\"");
}

void chanlist_network_from_welcome(const std::string* text, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    ChannelListState& st = chanlist_state(conn);
    IrcConnState* irc = irc_state(conn);
    const std::string& saved = conn->live_server[2];
    int from_text = 0;
    // The network the server announces names the file, also over the one
    // the welcome gave (a welcome that names no network gives channels.txt,
    // which every such network would share).
    if (irc && irc->network_from_server && !conn->network.empty()) {
        st.filter.list_file = conn->network + ".txt";
        return;
    }
    conn->network = saved;
    if (text) {
        std::string_view t(*text);
        std::size_t a = t.find_first_not_of(' ');
        t = a == std::string_view::npos ? std::string_view() : t.substr(a);
        constexpr std::string_view kLead = "welcome to the ";
        if (t.size() >= kLead.size() && text_lower_copy(t.substr(0, kLead.size())) == kLead) {
            const std::string word = first_word(t.substr(kLead.size()));
            const std::string lower = text_lower_copy(word);
            if (!word.empty() && lower != "internet" && lower != "irc") {
                std::string safe = chanlist_safe_name(word);
                utf8_cut(safe, kShortText);
                if (!safe.empty()) {
                    conn->network = safe;
                    from_text = 1;
                }
            }
        }
    }
    if (!from_text) {
        conn->network = saved;
        if (!conn->network.empty() &&
            conn->network.find_first_not_of("0123456789") == std::string::npos)
            conn->network.clear();
    }
    if (!st.filter.list_file.empty())
        return;
    if (conn->network.empty()) {
        st.filter.list_file = "channels.txt";
        return;
    }
    std::vector<std::string> names;
    file_list_dir(main_settings.chans_dir, names);
    std::string found;
    const std::string want = text_lower_copy(conn->network);
    for (const std::string& n : names) {
        const std::string low = text_lower_copy(n);
        if (low == want + ".txt") {
            found = n;
            break;
        }
    }
    if (found.empty())
        for (const std::string& n : names) {
            const std::string low = text_lower_copy(n);
            if (low.size() > 4 && low.compare(low.size() - 4, 4, ".txt") == 0 && low.compare(0, want.size(), want) == 0) {
                found = n;
                break;
            }
        }
    if (!found.empty())
        st.filter.list_file = found;
    else if (!from_text && saved.empty())
        st.filter.list_file = "channels.txt";
    else
        st.filter.list_file = conn->network + ".txt";
}

int chanlist_load_file(Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    ChannelListState& st = chanlist_state(conn);
    clear_lines(st);
    std::FILE* fp = std::fopen(chanlist_file_path(conn).c_str(), "rb");
    if (!fp)
        return 0;
    std::string line;
    bool first = true;
    int c;
    auto take = [&]() {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kLongText)
            line.resize(kLongText);
        if (first) {
            st.header = line;
            first = false;
            return;
        }
        std::string_view v(line);
        std::size_t a = v.find_first_not_of(' ');
        if (a == std::string_view::npos)
            return;
        v = v.substr(a);
        std::size_t b = v.find(' ');
        if (b == std::string_view::npos)
            return;
        std::string_view channel = v.substr(0, b);
        if (channel.size() > 50 || channel.find('\t') != std::string_view::npos)
            return;
        std::size_t n = v.find_first_not_of(' ', b);
        if (n == std::string_view::npos)
            return;
        std::size_t ne = v.find(' ', n);
        std::string_view count = v.substr(n, ne == std::string_view::npos ? std::string_view::npos : ne - n);
        int users = 0;
        if (!parse_int(count, &users))
            return;
        std::string text = " " + std::string(channel) + "\t" + std::string(count);
        if (ne != std::string_view::npos) {
            std::size_t t = v.find_first_not_of(' ', ne);
            if (t != std::string_view::npos) {
                const std::string_view rest = v.substr(t);
                std::string topic(rest.substr(0, utf8_cut_length(rest, kChanListTopicMax)));
                std::replace(topic.begin(), topic.end(), '\t', ' ');
                text += "\t" + topic;
            }
        }
        keep_line(st, ChannelListLine{text, users > 0 ? users : 1, 0});
    };
    while ((c = std::fgetc(fp)) != EOF) {
        if (c == '\n') {
            take();
            line.clear();
        } else if (line.size() <= kLongText) {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        take();
    std::fclose(fp);
    return 1;
}

int chanlist_refill(int reload, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    ChannelListState& st = chanlist_state(conn);
    copy_defaults_keeping_file(conn);
    if (reload || st.lines.empty())
        chanlist_load_file(conn);
    const ChannelListFilter& f = st.filter;
    st.received = st.shown = 0;
    for (ChannelListLine& l : st.lines) {
        l.shown = 0;
        std::string stored = l.text;
        text_strip_codes(stored, kStripBold | kStripUnderline | kStripReverse | kStripColour);
        std::size_t a = stored.find_first_not_of(' ');
        if (a == std::string::npos || stored.find('\t', a) == std::string::npos)
            continue;
        const std::string channel(channel_of(stored));
        if (irc_join_allowed && !irc_join_allowed(channel, conn))
            continue;
        ++st.received;
        std::string test = f.topic_option ? stored.substr(a) : channel;
        std::replace(test.begin(), test.end(), '\t', ' ');
        const std::size_t tab = stored.find('\t', a);
        const std::string_view after(std::string_view(stored).substr(tab + 1));
        int users = 0;
        std::size_t e = after.find('\t');
        if (!parse_int(after.substr(0, e), &users))
            continue;
        if (users < f.min_users || users > f.max_users)
            continue;
        if (judge(f, test) != 2)
            continue;
        if (f.nameless_option && is_nameless(channel))
            continue;
        l.shown = 1;
        ++st.shown;
    }
    if (st.sort_mode != 3)
        chanlist_sort(st.sort_mode, conn);
    chanlist_changed.fire(conn, kChanListCleared);
    if (conn_is_live(conn))
        chanlist_changed.fire(conn, kChanListEnded);
    return st.shown;
}

int chanlist_save_text(Connection* conn, const std::string& path)
{
    if (!conn_is_live(conn))
        return 0;
    ChannelListState& st = chanlist_state(conn);
    std::string out = st.header + "\n";
    for (int row : chanlist_shown_rows(conn)) {
        std::string_view l(st.lines[static_cast<std::size_t>(row)].text);
        std::size_t a = l.find_first_not_of(' ');
        if (a == std::string_view::npos)
            continue;
        l = l.substr(a);
        std::size_t t1 = l.find('\t');
        if (t1 == std::string_view::npos)
            continue;
        out.append(l.substr(0, t1));
        std::size_t t2 = l.find('\t', t1 + 1);
        std::string_view count = l.substr(t1 + 1, t2 == std::string_view::npos ? std::string_view::npos : t2 - t1 - 1);
        if (!count.empty())
            out.append(" ").append(count);
        if (t2 != std::string_view::npos && t2 + 1 < l.size())
            out.append(" ").append(l.substr(t2 + 1));
        out.append("\n");
    }
    if (!file_safe_save(path, out, 0)) {
        beep_error(0);
        return 0;
    }
    return 1;
}

void chanlist_sort(int mode, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    ChannelListState& st = chanlist_state(conn);
    st.sort_mode = mode;
    // By name or topic as the list shows them (bold, underline, reverse
    // and colour codes left out), with the case of every letter folded
    // (Turkish ones too) and the letters in the order of the alphabet (ç
    // after c, not after z), each line's key made once.
    auto by_text = [&st](bool topic) {
        std::vector<std::pair<std::string, std::size_t>> keys;
        keys.reserve(st.lines.size());
        for (std::size_t i = 0; i < st.lines.size(); ++i) {
            const std::string_view line = st.lines[i].text;
            std::string shown(topic ? topic_of(line) : channel_of(line));
            text_strip_codes(shown, kStripBold | kStripUnderline | kStripReverse | kStripColour);
            keys.emplace_back(text_fold_case(shown, false), i);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return text_sort_compare(a.first, b.first) < 0; });
        std::vector<ChannelListLine> sorted;
        sorted.reserve(st.lines.size());
        for (const auto& key : keys)
            sorted.push_back(std::move(st.lines[key.second]));
        st.lines.swap(sorted);
    };
    switch (mode) {
    case 1:
        std::stable_sort(st.lines.begin(), st.lines.end(),
                         [](const ChannelListLine& a, const ChannelListLine& b) { return a.users > b.users; });
        break;
    case 2:
        by_text(true);
        break;
    case 3:
        break;
    default:
        by_text(false);
        break;
    }
}

std::vector<int> chanlist_shown_rows(Connection* conn)
{
    std::vector<int> rows;
    if (!conn_is_live(conn))
        return rows;
    const ChannelListState& st = chanlist_state(conn);
    for (std::size_t i = 0; i < st.lines.size(); ++i)
        if (st.lines[i].shown)
            rows.push_back(static_cast<int>(i));
    return rows;
}

namespace {

// " [Süzgeç: ...]" naming the user range and the words of a filter that
// keeps channels out; empty when it shows every channel.
std::string filter_note(const ChannelListFilter& f)
{
    std::string parts;
    auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    const bool low = f.min_users > 0, high = f.max_users < 9999;
    if (low && high)
        add(std::to_string(f.min_users) + "-" + std::to_string(f.max_users) + " kullanıcı");
    else if (low)
        add("en az " + std::to_string(f.min_users) + " kullanıcı");
    else if (high)
        add("en çok " + std::to_string(f.max_users) + " kullanıcı");
    if (!f.match_words.empty())
        add("sözcükler: " + f.match_words);
    // The hide words may be locked away from the user: only that they act.
    if (f.hide_option && !f.hide_words.empty())
        add("gizleme açık");
    return parts.empty() ? std::string() : " [Süzgeç: " + parts + "]";
}

} // namespace

std::string chanlist_title(Connection* conn, int ended)
{
    if (!conn_is_live(conn))
        return std::string();
    const ChannelListState& st = chanlist_state(conn);
    std::string title = text_fill_pattern(text_load_string(ended ? 3538 : 3558),
                                          {std::to_string(st.shown), std::to_string(st.received)});
    title += filter_note(st.filter);
    if (ended && !st.header.empty())
        title += std::string(text_load_string(3539)) + st.header;
    return title;
}

namespace {

// Older files keep a value scrambled under a key of its own: it is taken
// when the enciphered key holds nothing, written there enciphered, and the
// older key leaves the file.
void migrate_scrambled(const char* old_key, const char* key)
{
    std::string old;
    ini_read("channelslist", old_key, "", old, kLongTextSize, std::string());
    if (old.empty())
        return;
    std::string current;
    ini_read("channelslist", key, "", current, kLongTextSize, std::string());
    if (current.empty()) {
        pw_unscramble(old);
        if (crypt_encrypt_text(old, kSettingsKey))
            ini_write("channelslist", key, old.c_str(), std::string());
    }
    ini_write("channelslist", old_key, nullptr, std::string());
}

// Reads an enciphered value whole: empty when there is none or when it
// deciphers into no text under either key.
std::string read_enciphered(const char* key)
{
    std::string stored;
    ini_read("channelslist", key, "", stored, kLongTextSize, std::string());
    if (stored.empty())
        return {};
    for (std::string_view cipher_key : {kSettingsKey, kEarlierKey}) {
        std::string v = stored;
        if (crypt_decrypt_text(v, cipher_key) && secret_text_readable(v))
            return v;
    }
    return {};
}

} // namespace

void chanlist_load_settings()
{
    ChannelListFilter& f = chanlist_defaults;
    migrate_scrambled("match", "chans");
    migrate_scrambled("pass", "check");
    f.match_words.clear();
    std::string v;
    ini_read("channelslist", "last", "channels.txt", v, kMediumTextSize, std::string());
    f.list_file = v.empty() ? "channels.txt" : v;
    if (!file_exists(main_settings.chans_dir + f.list_file, 1))
        f.list_file = "channels.txt";
    // The enciphered form is a third longer than the words; it is read
    // whole, so that the longest hide words come back as they were saved.
    f.hide_words = collapse_blanks(read_enciphered("chans"));
    // A password that deciphers into no text was never typed: taken, it
    // would keep the list locked by a password nobody knows.
    chanlist_lock_password = read_enciphered("check").substr(0, kShortText);
    read_history();
    f.min_users = opt(OPT_CHANLIST_MIN_USERS);
    f.max_users = opt(OPT_CHANLIST_MAX_USERS);
    f.topic_option = opt(OPT_CHANLIST_TOPIC);
    f.hide_option = opt(OPT_CHANLIST_HIDE);
    f.nameless_option = opt(OPT_CHANLIST_NAMELESS);
    chanlist_clamp(f);
}

void chanlist_save_settings()
{
    ChannelListFilter& f = chanlist_defaults;
    std::string v = f.hide_words;
    if (v.empty() || !crypt_encrypt_text(v, kSettingsKey))
        v.clear();
    ini_write("channelslist", "chans", v.empty() ? nullptr : v.c_str(), std::string());
    v = chanlist_lock_password;
    if (v.empty() || !crypt_encrypt_text(v, kSettingsKey))
        v.clear();
    ini_write("channelslist", "check", v.empty() ? nullptr : v.c_str(), std::string());
    ini_write("channelslist", "last", f.list_file.empty() ? "channels.txt" : f.list_file.c_str(), std::string());
    fill_history_setting();
    opt_set(OPT_CHANLIST_MIN_USERS, f.min_users);
    opt_set(OPT_CHANLIST_MAX_USERS, f.max_users);
    opt_set(OPT_CHANLIST_TOPIC, f.topic_option);
    opt_set(OPT_CHANLIST_HIDE, f.hide_option);
    opt_set(OPT_CHANLIST_NAMELESS, f.nameless_option);
}

void chanlist_network_from_welcome_text(const std::string& text, Connection* conn)
{
    // A new welcome names the network's file afresh.
    if (conn_is_live(conn))
        chanlist_state(conn).filter.list_file.clear();
    chanlist_network_from_welcome(&text, conn);
}

void chanlist_network_from_info(IrcMessage& msg) { chanlist_network_from_welcome(nullptr, msg.connection); }

namespace {

// A reply shows its lines in batches; a server that stops sending half way
// leaves the last batch unfinished. The connection's second shows it.
void show_stalled_batch(Connection* conn)
{
    if (!conn_is_live(conn) || conn->chanlist_busy != 2)
        return;
    ChannelListState& st = chanlist_state(conn);
    if (st.batch == 0)
        return;
    st.batch = 0;
    st.title_time = time_ticks_ms();
    chanlist_changed.fire(conn, kChanListAdded);
}

}  // namespace

void channels_list_install()
{
    conn_second.add_once(g_second_listener, kSecondChanlist, show_stalled_batch);
    reply_chanlist_stage.add_once(g_stage_listener, kChanlistStageList, [](Connection* conn, int stage) {
        if (stage == 0)
            chanlist_begin_reply(conn);
        else
            chanlist_end_reply(conn);
    });
    // The defaults load with the other parts' settings; the first
    // connection takes its copy at its own step.
    settings_loaded.add_once(g_loaded_listener, kLoadChannelsFilter, [](SettingsLoad& load) {
        chanlist_load_settings();
        if (load.first)
            chanlist_copy_filter(0, load.first);
    });
    settings_saving.add_once(g_saving_listener, kSettingsSaveChanlist, [] { chanlist_save_settings(); });
}

void channels_list_uninstall()
{
    reply_chanlist_stage.remove(g_stage_listener);
    settings_loaded.remove(g_loaded_listener);
    settings_saving.remove(g_saving_listener);
    conn_second.remove(g_second_listener);
    g_stage_listener = g_loaded_listener = g_saving_listener = g_second_listener = 0;
}
