#include "display/hotlinks.h"

#include <QPointer>
#include <QRect>

#include <algorithm>
#include <vector>

#include "display/child_layout.h"
#include "display/child_controls.h"
#include "display/list_box.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/draw.h"
#include "model/line_buffer.h"
#include "display/mouse_clicks.h"
#include "display/tab_complete.h"
#include "model/nick_list.h"
#include "irc/lists/notify_list.h"
#include "irc/numerics/isupport.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/exec/executor.h"

Signal<void(const std::string&)> hotlink_address_open;

namespace {

struct HotlinkState {
    std::string word;           // at most 4,200 characters
    QPointer<QWidget> window;   // the window whose text holds the hotlink
    int popup_kind = -1;        // the popup that belongs to the word
    int busy = 0;
};
HotlinkState g_hot;

constexpr std::size_t kWordLimit = 4200;
constexpr std::size_t kNickLimit = 256;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The length of the first character of the text: one for a byte that
// starts no UTF-8 character.
std::size_t first_length(std::string_view text)
{
    const int n = utf8_sequence_at(text, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// Where the last character of the text starts: its last byte when the text
// ends in no whole UTF-8 character.
std::size_t last_start(std::string_view text)
{
    for (std::size_t k = 1; k <= 4 && k <= text.size(); ++k)
        if (utf8_sequence_at(text, text.size() - k) == static_cast<int>(k))
            return text.size() - k;
    return text.empty() ? 0 : text.size() - 1;
}

// A letter (of any alphabet) or a digit starts at the place.
bool alnum_at(std::string_view text, std::size_t pos)
{
    return utf8_letter_or_digit_at(text, pos) > 0;
}

// The opener of a closing bracket or quote (the quote itself), 0 for none.
char opener_of(char closer)
{
    switch (closer) {
    case ')': return '(';
    case '>': return '<';
    case ']': return '[';
    case '}': return '{';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
    }
}

char closer_of(char opener)
{
    switch (opener) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '{': return '}';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
    }
}

// The brackets and quotes an address may stand in, whole characters: the
// ASCII ones and the quotes of written text (typographic quotes and
// guillemets, which word processors and phones put in).
struct MarkPair {
    std::string_view open;
    std::string_view close;
};
constexpr MarkPair kMarkPairs[] = {
    {"\"", "\""}, {"'", "'"}, {"(", ")"}, {"<", ">"}, {"[", "]"}, {"{", "}"},
    {"\xE2\x80\x9C", "\xE2\x80\x9D"},  // double quotes
    {"\xE2\x80\x98", "\xE2\x80\x99"},  // single quotes
    {"\xC2\xAB", "\xC2\xBB"},          // guillemets
    {"\xE2\x80\xB9", "\xE2\x80\xBA"},  // single guillemets
};

// The closer of an opening mark; empty for a character that opens none.
std::string_view mark_closer(std::string_view opener)
{
    for (const MarkPair& p : kMarkPairs)
        if (p.open == opener)
            return p.close;
    return {};
}

// The opener of a closing mark (the quote itself for the ASCII quotes);
// empty for a character that closes none.
std::string_view mark_opener(std::string_view closer)
{
    for (const MarkPair& p : kMarkPairs)
        if (p.close == closer)
            return p.open;
    return {};
}

int count_of(std::string_view text, std::string_view mark)
{
    int n = 0;
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + mark.size()))
        ++n;
    return n;
}

std::size_t skip_prefixes(const std::string& text, const std::string& prefixes)
{
    std::size_t i = 0;
    while (i < text.size() && prefixes.find(text[i]) != std::string::npos)
        ++i;
    return i;
}

// Clears the state and the busy flag whatever way the search ends.
struct BusyScope {
    BusyScope() { g_hot.busy = 1; }
    ~BusyScope() { g_hot.busy = 0; }
};

// The printed line a shown part belongs to: its parts joined (continuation
// indents skipped, an all-blank part as one blank), and where the part's
// byte index lands in the joined text.
struct JoinedLine {
    std::string text;
    int index = -1;
    const StringNode* first = nullptr;
};

JoinedLine join_printed_line(const WindowRecord* rec, const StringNode* part, int index)
{
    JoinedLine out;
    // The head's prev is the last line: the walk back stops at the head.
    const StringNode* first = part;
    while (first != rec->lines && first->prev && first->prev->serial == part->serial &&
           !line_is_marker(first->prev))
        first = first->prev;
    out.first = first;
    for (const StringNode* p = first; p && p->serial == part->serial && !line_is_marker(p);
         p = p->next) {
        if (out.text.size() >= kLongText)
            break;
        const std::string& t = p->text;
        std::size_t skip = 0;
        if (p != first) {
            while (skip < t.size() && skip < static_cast<std::size_t>(std::max(0, p->indent)) &&
                   t[skip] == ' ')
                ++skip;
        }
        const bool all_blank = t.find_first_not_of(' ') == std::string::npos;
        if (p == part) {
            const int at = static_cast<int>(out.text.size()) + index - static_cast<int>(skip);
            out.index = std::max(static_cast<int>(out.text.size()), at);
        }
        if (all_blank && p != first)
            out.text += ' ';
        else
            out.text.append(t, skip, std::string::npos);
        if (out.text.size() > kLongText)
            out.text.resize(kLongText);
    }
    if (out.index >= static_cast<int>(out.text.size()))
        out.index = -1;
    return out;
}

// The number (1-based) of the printed line that starts at the part.
int printed_line_number(const WindowRecord* rec, const StringNode* first)
{
    int number = 0;
    int serial = -1;
    for (const StringNode* p = rec->lines; p; p = p->next) {
        if (line_is_marker(p))
            continue;
        if (p->serial != serial) {
            ++number;
            serial = p->serial;
        }
        if (p == first)
            break;
    }
    return number;
}

void run_with_param(QWidget* window, const std::string& command, const std::string& param,
                    Connection* conn)
{
    if (command.empty())
        return;
    script_exec_line(window, command.c_str(), param.c_str(), 1, nullptr, nullptr, conn);
}

void select_member_row(WindowRecord* rec, int row)
{
    ListBox* list = rec->listbox.get();
    if (!list || row < 0 || row >= list->count())
        return;
    list->selectOnly(row);
}

}  // namespace

const std::string& hotlink_word()
{
    return g_hot.word;
}

QWidget* hotlink_window()
{
    return g_hot.window.data();
}

void hotlink_clear()
{
    g_hot.word.clear();
    g_hot.window = nullptr;
    g_hot.popup_kind = -1;
}

int hotlink_popup_kind()
{
    return g_hot.window ? g_hot.popup_kind : -1;
}

int hotlink_char_at(WindowRecord* rec, const StringNode* line, int x)
{
    if (!win_is_record(rec) || !line)
        return -1;
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    std::vector<CharBox> boxes;
    draw_line_char_boxes(rec, line, r.left + 2, boxes);
    for (const CharBox& b : boxes)
        if (x >= b.left && x < b.right)
            return b.from;
    return -1;
}

HotlinkNicks hotlink_nick_candidates(const std::string& input, const std::string& prefixes)
{
    HotlinkNicks out;
    std::string word = input.substr(0, input.find(':'));
    if (!input.empty() && input[0] == ':')
        return out;
    if (word.size() > kNickLimit)
        word.resize(kNickLimit);
    const std::size_t start = skip_prefixes(word, prefixes);
    out.nick[0] = word.substr(start);
    std::string s = word.substr(start);
    // At least two characters; the marks at either end come off whole.
    const std::size_t first = first_length(s);
    if (s.size() > first) {
        const std::size_t last = last_start(s);
        const std::string_view a(s.data(), first);
        const std::string_view z(s.data() + last, s.size() - last);
        const bool a_alnum = alnum_at(s, 0);
        const bool z_alnum = alnum_at(s, last);
        const bool brackets = a.size() == 1 && z.size() == 1 && closer_of(a[0]) == z[0];
        const bool pair = !a_alnum && !z_alnum && (a == z || brackets);
        if (pair) {
            s.erase(last);
            out.nick[1] = s.substr(first);
            if (!out.nick[1].empty() && prefixes.find(out.nick[1][0]) != std::string::npos)
                out.nick[2] = out.nick[1].substr(skip_prefixes(out.nick[1], prefixes));
        } else {
            out.nick[2] = s;
            if (!a_alnum) {
                std::size_t i = first;
                while (i < s.size() && prefixes.find(s[i]) != std::string::npos)
                    ++i;
                out.nick[1] = s.substr(i);
                out.nick[3] = out.nick[1];
            }
            if (!z_alnum) {
                out.nick[2].erase(last);
                if (!out.nick[3].empty()) {
                    const std::size_t end = last_start(out.nick[3]);
                    if (!alnum_at(out.nick[3], end))
                        out.nick[3].erase(end);
                }
            }
        }
    }
    for (std::string& n : out.nick)
        text_lower(n);
    if (!out.nick[2].empty() && out.nick[2] == out.nick[0])
        out.nick[2].clear();
    if (!out.nick[3].empty() && out.nick[3] == out.nick[1])
        out.nick[3].clear();
    return out;
}

std::string hotlink_channel_name(const std::string& input, const std::string& before,
                                 const std::string& prefixes, Connection* conn)
{
    const std::size_t start = skip_prefixes(input, prefixes);
    if (start >= input.size() || !isupport_is_chantype(input.c_str() + start, conn))
        return {};
    std::string name = input.substr(start);
    name = name.substr(0, name.find(','));
    if (name.size() < 2)
        return {};
    const char last = name.back();
    if (const char open = opener_of(last)) {
        int count = 0;
        for (char c : before) {
            if (c == open)
                ++count;
            else if (c == last)
                --count;
        }
        if (open == last)
            count = count % 2;
        if (count > 0) {
            while (count-- > 0 && !name.empty() && name.back() == last)
                name.pop_back();
        } else if (count < 0) {
            name.pop_back();
        }
    }
    if (!name.empty() && (name.back() == ',' || name.back() == '.' || name.back() == ':' ||
                          name.back() == ';'))
        name.pop_back();
    // The name still starts with its channel-type character; one alone is
    // no channel.
    if (name.size() < 2)
        return {};
    return name;
}

namespace {

// Where the address in the word ends: at the first character outside
// ASCII that is neither a letter or digit of some alphabet nor one of the
// brackets and quotes above (those come off by their pairs); a legacy
// letter's byte stays. An ellipsis, a dash or an emoji after an address is
// the sentence's, as the URL catcher takes it: "http://a.example/yol…" is
// http://a.example/yol.
std::size_t address_text_end(std::string_view word)
{
    std::size_t at = 0;
    while (at < word.size()) {
        if (static_cast<unsigned char>(word[at]) < 0x80) {
            ++at;
            continue;
        }
        if (const int n = utf8_letter_or_digit_at(word, at); n > 0) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        // A byte that starts no UTF-8 character is a peer's legacy letter,
        // read as the window shows it once the address is taken.
        if (utf8_sequence_at(word, at) <= 0) {
            ++at;
            continue;
        }
        const std::size_t n = first_length(word.substr(at));
        const std::string_view mark = word.substr(at, n);
        if (mark_closer(mark).empty() && mark_opener(mark).empty())
            return at;
        at += n;
    }
    return at;
}

}  // namespace

std::string hotlink_address(const std::string& input, const std::string& before_text, int shift)
{
    std::string word = input;
    std::string before = before_text;
    // The closer of the opener the word began with: it may only come to
    // the end once the punctuation after it is gone, as in "(www.a.b/c),".
    std::string remembered;
    for (;;) {
        const std::string previous = word;
        word.resize(address_text_end(word));
        if (word.size() < 2 || word.find('.', 1) == std::string::npos)
            return {};
        const std::size_t first_len = first_length(word);
        const std::string first = word.substr(0, first_len);
        if (const std::string_view close = mark_closer(first); !close.empty()) {
            word.erase(0, first_len);
            remembered = std::string(close);
            if (word.ends_with(close)) {
                word.resize(word.size() - close.size());
                remembered.clear();
            }
            if (first == "<")
                word = word.substr(0, word.find('>'));
        } else if (!remembered.empty() && word.ends_with(remembered)) {
            word.resize(word.size() - remembered.size());
            remembered.clear();
        } else {
            const std::size_t last_at = last_start(word);
            const std::string last = word.substr(last_at);
            if (const std::string_view open = mark_opener(last); !open.empty()) {
                int opens = count_of(before, open);
                int closes = count_of(before, last);
                if (open == last)
                    closes = 0, opens = opens % 2;
                if (opens > closes) {
                    word.resize(last_at);
                    before.replace(before.find(open), open.size(), std::string(open.size(), ' '));
                }
            }
            if (!word.empty() && (word.back() == ',' || word.back() == '.'))
                word.pop_back();
        }
        if (word == previous)
            break;
    }
    struct Scheme {
        const char* text;
        int kind;
    };
    static const Scheme schemes[] = {
        {"aim:", 1},   {"callto:", 1}, {"ftp:", 1},     {"ftps:", 1},  {"gopher:", 1},
        {"http:", 1},  {"https:", 1},  {"goim:", 1},    {"irc:", 1},   {"mailto:", 1},
        {"msnim:", 1}, {"news:", 1},   {"skype:", 1},   {"telnet:", 1}, {"ymsgr:", 1},
        {"www.", 2},   {"ftp.", 2},    {"@", 4},        {nullptr, 0},
    };
    std::size_t minimum = 0;
    bool matched = false;
    for (const Scheme* s = schemes; s->kind; ++s) {
        const std::size_t n = std::char_traits<char>::length(s->text);
        const bool prefixed = word.size() >= n && text_equal_nocase(std::string_view(word).substr(0, n), s->text);
        if (s->kind == 1 && prefixed) {
            minimum = n + 4;
            matched = true;
            break;
        }
        if (s->kind == 2 && prefixed) {
            if (word.find('.', n) == std::string::npos)
                return {};
            minimum = 8;
            matched = true;
        } else if (s->kind == 4 && word.find('@') != std::string::npos) {
            if (!shift)
                return {};
            minimum = 6;
            matched = true;
        }
    }
    if (!matched || word.size() < minimum)
        return {};
    return word;
}

int hotlink_at_point(QWidget* window, QPoint point, int kind, int shift)
{
    if (g_hot.busy)
        return 0;
    BusyScope busy;
    if (!opt(OPT_HOTLINKS_WITHOUT_SHIFT) && !shift)
        return 0;
    hotlink_clear();
    WindowRecord* rec = win_record_of(window);
    if (!win_is_record(rec) || !rec->text_area.get() || !rec->lines || !conn_is_live(rec->conn))
        return 0;
    Connection* conn = rec->conn;
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (point.x() <= 1 || point.y() < area.top() || point.y() >= area.bottom())
        return 0;

    // The shown line under the point, as the painter lays the rows out:
    // lines that came since the last paint are cut as it will cut them.
    draw_recut_in_view(rec, area);
    std::vector<ShownLine> shown;
    draw_lines_in_view(rec, area, shown);
    const StringNode* line = nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int bottom = i + 1 < shown.size() ? shown[i + 1].top : area.bottom();
        if (point.y() >= shown[i].top && point.y() < bottom) {
            line = shown[i].line;
            break;
        }
    }
    if (!line || line_is_marker(line))
        return 0;
    const int at = hotlink_char_at(rec, line, point.x());
    if (at < 0 || at >= static_cast<int>(line->text.size()) || is_blank(line->text[at]))
        return 0;

    const JoinedLine joined = join_printed_line(rec, line, at);
    if (joined.index < 0 || is_blank(joined.text[joined.index]))
        return 0;
    const std::string& text = joined.text;
    std::size_t start = static_cast<std::size_t>(joined.index);
    while (start > 0 && !is_blank(text[start - 1]))
        --start;
    std::size_t end = static_cast<std::size_t>(joined.index);
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    int word_number = 1;
    for (std::size_t i = 0; i < start; ++i)
        if (!is_blank(text[i]) && (i == 0 || is_blank(text[i - 1])))
            ++word_number;
    const std::string before = text.substr(0, start);
    std::string word = text.substr(start, std::min(end - start, kWordLimit));
    text_strip_codes(word, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    if (word.empty())
        return 0;
    g_hot.word = word;
    QPointer<QWidget> hwnd(rec->hwnd.get());

    // A script may claim the word.
    if (event_switch_events && !event_startup_hold && event_index.head[kEvHotlink]) {
        EventSource source;
        source.text1 = text;
        source.text2 = word;
        source.hotline_pos[0] = printed_line_number(rec, joined.first);
        source.hotline_pos[1] = word_number;
        if (event_fire(conn, hwnd.data(), nullptr, "HOTLINK", kEvHotlink, 1, nullptr, &source)) {
            if (kind == kHotlinkDouble && hwnd && conn_is_live(conn))
                event_fire(conn, hwnd.data(), nullptr, "HOTLINK", kEvHotlink, 0, nullptr, &source);
            g_hot.window = hwnd;
            g_hot.popup_kind = kHotlinkPopupScript;
            return 1;
        }
        rec = win_record_of(hwnd.data());
        if (!win_is_record(rec) || !conn_is_live(conn))
            return 0;
    }

    const std::string prefixes = nicklist_prefix_chars(conn);
    // A channel name.
    const std::size_t after_prefix = skip_prefixes(word, prefixes);
    if (after_prefix < word.size() && isupport_is_chantype(word.c_str() + after_prefix, conn)) {
        const std::string name = hotlink_channel_name(word, before, prefixes, conn);
        if (name.empty())
            return 0;
        g_hot.window = hwnd;
        if (kind == kHotlinkDouble) {
            // The name is chat text: it goes to /join as it stands, never
            // evaluated and never split into further commands.
            script_exec_plain_command(hwnd.data(), "join " + name, conn, 0);
        } else if (kind == kHotlinkPopup) {
            g_hot.word = name;
        }
        g_hot.popup_kind = kHotlinkPopupChannel;
        return 1;
    }

    // An address, opened, copied or listed as the window shows it: a peer's
    // legacy letters (Latin-5 in a window set to Turkish) as those letters.
    std::string address = hotlink_address(word, before, shift);
    if (!address.empty()) {
        address = display_text_utf8(rec, std::move(address));
        g_hot.window = hwnd;
        g_hot.popup_kind = kHotlinkPopupAddress;
        if (kind == kHotlinkDouble)
            hotlink_address_open.fire(address);
        else if (kind == kHotlinkPopup)
            g_hot.word = address;
        return 1;
    }

    // Nicks: members of a channel, notify entries, private-message partners.
    if (rec->type != kWinStatus && rec->type != kWinChannel && rec->type != kWinQuery)
        return 0;
    const HotlinkNicks nicks = hotlink_nick_candidates(word, prefixes);
    const bool message_window = rec->type == kWinQuery && rec->subtype == kQueryMessages;
    if (rec->type == kWinChannel) {
        for (const std::string& n : nicks.nick) {
            if (n.empty())
                continue;
            NickEntry* entry = nicklist_find(rec, n);
            if (!entry)
                continue;
            g_hot.window = hwnd;
            const int row = nicklist_row_of(rec, entry);
            const std::string nick = entry->text;
            g_hot.popup_kind = kHotlinkPopupNick;
            if (kind == kHotlinkDouble) {
                run_with_param(hwnd.data(), click_commands.nicklist, nick, conn);
            } else if (kind == kHotlinkPress || kind == kHotlinkPopup) {
                select_member_row(rec, row);
                if (kind == kHotlinkPopup)
                    g_hot.word = nick;
            }
            return 1;
        }
    }
    for (const std::string& n : nicks.nick) {
        if (n.empty())
            continue;
        const NotifyEntry* entry = notify_find(n, 1, conn);
        if (!entry)
            continue;
        const std::string nick = entry->nick.substr(0, entry->nick.find('!'));
        g_hot.window = hwnd;
        g_hot.popup_kind = kHotlinkPopupNotify;
        if (kind == kHotlinkDouble)
            run_with_param(hwnd.data(),
                           message_window ? click_commands.message : click_commands.notify, nick,
                           conn);
        else if (kind == kHotlinkPopup)
            g_hot.word = nick;
        return 1;
    }
    // The partners of the connection's private messages, newest first.
    const TabState* tab = tabcomp_state(conn);
    for (const std::string& n : nicks.nick) {
        if (n.empty() || !tab)
            continue;
        for (const StringNode* p = tab->list1 ? tab->list1->prev : nullptr; p;
             p = p == tab->list1 ? nullptr : p->prev) {
            if (!text_equal_nocase(p->text, n))
                continue;
            const std::string nick = p->text;
            g_hot.window = hwnd;
            g_hot.popup_kind = kHotlinkPopupQuery;
            if (kind == kHotlinkDouble)
                run_with_param(hwnd.data(),
                               message_window ? click_commands.message : click_commands.query,
                               nick, conn);
            else if (kind == kHotlinkPopup)
                g_hot.word = nick;
            return 1;
        }
    }
    return 0;
}

