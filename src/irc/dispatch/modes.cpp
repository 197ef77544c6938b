/*
 * Applies MODE lines to the client's state and shows them. irc_on_mode_message sorts by target: a
 * channel with an open window goes to apply_channel, and the own nick with a change word goes to
 * apply_user. apply_channel walks the letters with the current sign and consumes parameters
 * according to the connection's mode groups. Prefix letters update the nick list, and list letters
 * go to the channel's ban/except/invite lists. Other letters are collected and handed to
 * chan_mode_text, which rebuilds the window's mode text. Prefix and list changes are recorded in
 * msg.line.mode_changes, which is valid only between the two event firings of the same line.
 */
#include "irc/dispatch/captions.h"
#include "irc/dispatch/modes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/tip_events.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/membership.h"
#include "irc/dispatch/messages.h"
#include "irc/dispatch/server_commands.h"
#include "irc/numerics/isupport.h"
#include "irc/lists/ban_lists.h"
#include "irc/lists/user_lists.h"
#include "irc/numerics/numerics.h"
#include "irc/link/send_queue.h"
#include "script/events/event_index.h"

// Fired by apply_channel at most once per MODE line, after the whole walk, when any prefix change
// named the own nick and the window is still open.
Signal<void(WindowRecord*)> irc_own_prefix_changed;
namespace {

// A channel window's user limit, kept on its record.
RecordSlot<int> g_limit_slot;

// The parameter is cut to kShortText. irc_on_mode_message empties this list before and after each
// line, so scripts see only the current line's changes.
void add_change(IrcMessage& msg, char sign, char letter, const std::string& param)
{
    EventModeChange c;
    c.sign = sign;
    c.letter = letter;
    c.param = param.substr(0, kShortText);
    msg.line.mode_changes.push_back(std::move(c));
}

// The channel part of a MODE line. Returns 0 when there is nothing to show.
int apply_channel(IrcMessage& msg, WindowRecord* rec, int& event_id, const char*& event_word)
{
    // Returns 0 (nothing shown, no event) when the window closes or the connection dies during the
    // walk. Otherwise it sets the event id and word from whether the sender has an address.
    Connection* conn = msg.connection;
    const std::string sender = irc_word(msg, 0);
    // The nick we are on now: the alternative or third nick when the main one
    // was taken at logon.
    const std::string me = conn_own_nick(conn);
    const std::string channel = irc_word(msg, 2);

    // The whole change as one trailing parameter: split it.
    if (irc_has_word(msg, 3) && !irc_has_word(msg, 4)) {
        // Only a change word with no word after it is split. For example, word 3 "+ov a b" becomes
        // words 3 "+ov", 4 "a" and 5 "b", and the split stops at kIrcMaxWords - 1.
        std::string all = msg.words[3];
        int index = 3;
        std::size_t pos = 0;
        while (pos < all.size() && index < kIrcMaxWords - 1) {
            std::size_t start = all.find_first_not_of(' ', pos);
            if (start == std::string::npos) break;
            std::size_t end = all.find(' ', start);
            irc_message_set_word(msg, index++, all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            // When no blank follows, end is npos, so pos becomes npos and the loop ends.
            pos = end;
        }
        // A word of blanks alone yields no words, so word 3 is set empty rather than left holding
        // the blanks.
        if (index == 3) irc_message_set_word(msg, 3, std::string());
    }
    // The sender's address is recorded only for a nick that is in this channel's nick list.
    if (msg.has_address && nicklist_find(rec, sender)) membership_note_sender(conn, sender, msg.address);

    // The walk starts from the stored mode text up to its first blank, e.g. "[+ntl 50]" gives
    // "[+ntl". The brackets and '+' are later dropped as non-letters. "[+]" (size 3) yields
    // nothing.
    std::string letters = rec->chan_modes.size() > 3 ? rec->chan_modes.substr(0, rec->chan_modes.find(' ')) : std::string();
    const std::string modes = irc_word(msg, 3);
    int param = 4;
    int sign = 0;
    bool asked = false;
    bool prefix_changed = false;
    const bool events = event_switch_events != 0;
    // Takes the next parameter word and advances param. It returns false when the line has no more
    // words.
    auto next_param = [&](std::string& out) {
        if (!irc_has_word(msg, param)) return false;
        out = msg.words[param++];
        return true;
    };
    for (char letter : modes) {
        // Rechecked for every letter, since the nick list updates and sends made for earlier
        // letters happen while the window and connection may go away.
        if (!win_is_open(rec) || !conn_is_live(conn)) return 0;
        if (letter == '+') { sign = 1; continue; }
        if (letter == '-') { sign = -1; continue; }
        const char text[2] = {letter, 0};
        // A nonzero bit marks a nick-prefix letter. Its parameter is a nick.
        const int bit = isupport_mode_bit(text, conn);
        std::string arg;
        if (bit) {
            // A missing parameter ends the whole walk, because later parameters could no longer be
            // matched to their letters.
            if (!next_param(arg)) break;
            // Letters that come before any '+' or '-' consume their parameter but change nothing.
            if (!sign) continue;
            // A change for a nick not in the list is neither applied nor recorded.
            if (nicklist_find(rec, arg)) {
                nicklist_update(arg, rec, kNickAddOrChange, sign > 0 ? bit : -bit);
                if (events) add_change(msg, sign > 0 ? '+' : '-', letter, arg);
                const bool own = text_equal_nocase(arg, me);
                if (own) prefix_changed = true;
                // When we are given op and the mode text is still unknown, or a key mode is set
                // without a known key, the modes are asked for. This happens at most once per
                // line.
                if (own && letter == 'o' && sign > 0 && !asked) {
                    const bool has_k = rec->chan_modes.find('k') != std::string::npos;
                    if (rec->chan_modes.empty() || (rec->chan_key.empty() && has_k)) {
                        asked = true;
                        // Counted as the join's request is, so that the
                        // reply goes into the caption without a word.
                        chan_membership(rec)->pending_modes++;
                        irc_send_line("MODE " + channel.substr(0, kShortText) + "\n", 0, conn);
                    }
                }
                // We avenge a deop as an operator or any rank above it.
                if (letter == 'o' && sign < 0 && !own && !text_equal_nocase(sender, me) && !text_equal_nocase(sender, arg) &&
                    chan_nick_has_rank(me, rec, 0) &&
                    userlist_protects_sender(conn, arg, std::string(), channel))
                    irc_send_line("MODE " + channel.substr(0, kShortText) + " -o " + sender.substr(0, kShortText) + "\n",
                                  0, conn);
            }
            // The letters list does not take prefix letters, so mode_flag stays untouched by them.
            continue;
        }
        // Group-0 letters take a parameter both when set and when removed.
        if (isupport_chanmode_in_group(text, 0, conn)) {
            if (!next_param(arg)) break;
            if (!sign) continue;
            if (letter == 'b' || letter == 'e' || letter == 'I')
                chan_list_on_mode(rec, letter, sign > 0, arg, sender, msg.address);
            // A list letter that other servers give a rank (the quiet list
            // "q") changes no member's rank here: it raises no OWNER, OP,
            // HELP or VOICE with a mask for a nick.
            if (events && std::string_view("qohv").find(letter) == std::string_view::npos)
                add_change(msg, sign > 0 ? '+' : '-', letter, arg);
            continue;
        }
        // A group-1 letter takes a parameter when set and when removed; a group-2 letter takes one
        // only when set.
        const bool class1 = isupport_chanmode_in_group(text, 1, conn) != 0;
        const bool class2 = isupport_chanmode_in_group(text, 2, conn) != 0;
        if (sign > 0) {
            // Duplicates are allowed here; chan_mode_text keeps one of each.
            if (letters.size() < kShortText) letters += letter;
            if (class1) {
                bool got = next_param(arg);
                // A key shown as "*", or a missing key, is stored as empty, so the mode text shows
                // "k" without a key.
                if (letter == 'k') rec->chan_key = got && arg != "*" ? arg.substr(0, kShortText) : std::string();
            } else if (class2) {
                bool got = next_param(arg);
                // A missing limit passes 0, which clears the stored limit.
                if (letter == 'l') chan_mode_set_limit(rec, got ? chan_mode_parse_limit(arg) : 0);
            }
        } else if (sign < 0) {
            // A removed letter becomes '*', which chan_mode_text drops. For example, "[+ntl" with
            // "-t" becomes "[+n*l".
            std::replace(letters.begin(), letters.end(), letter, '*');
            // A class-1 mode takes its parameter when removed as well.
            if (class1) next_param(arg);
            if (letter == 'k') rec->chan_key.clear();
        } else {
            // Unsigned parameter letters still consume a parameter, so that the later parameters
            // stay aligned.
            if (class1 || class2) next_param(arg);
            continue;
        }
        // Set only by signed letters outside the prefix and list groups; it tells the caller the
        // mode text was rebuilt.
        msg.mode_flag = 1;
    }
    if (prefix_changed && win_is_open(rec)) irc_own_prefix_changed.fire(rec);
    if (msg.mode_flag && win_is_open(rec)) {
        chan_mode_text(rec, letters);
        if (win_is_open(rec)) win_update_title(rec, nullptr);
    }
    // A sender with an address is a user (MODE); one without an address is a server (SERVERMODE).
    event_id = msg.has_address ? kEvMode : kEvServerMode;
    event_word = msg.has_address ? "MODE" : "SERVERMODE";
    return 1;
}

void apply_user(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    // The stored modes look like "[+iw]". Their brackets and '+' are filtered out below.
    std::string modes = conn->user_modes;
    std::string change = irc_word(msg, 3);
    if (!change.empty() && change[0] == ':') change.erase(0, 1);
    // The sign starts at '+', so a bare "i" adds i.
    int sign = 1;
    for (char c : change) {
        if (c == '+') { sign = 1; continue; }
        if (c == '-') { sign = -1; continue; }
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        if (sign > 0) {
            if (modes.size() < kShortText) modes += c;
        } else {
            std::replace(modes.begin(), modes.end(), c, '*');
        }
    }
    // The letters are rebuilt once each, in first-seen order. For example, "[+iw]" with "-w+x"
    // becomes "[+i*]x" and then "[+ix]". The search from index 2 skips the "[+" already in out.
    modes = modes.substr(0, kShortText);
    std::string out = "[+";
    for (char c : modes)
        if (std::isalpha(static_cast<unsigned char>(c)) && out.find(c, 2) == std::string::npos) out += c;
    out += "]";
    conn->user_modes = out;
    // The status caption shows the modes only while there are some.
    irc_state(conn)->user_modes_text = out.size() > 3 ? out : std::string();
    irc_update_title(conn);
}

}  // namespace

// Parsing stops at the first non-digit: "50abc" gives 50, "-3" gives -3, and "" or "abc" gives 0.
// The clamp is applied before negating, so the most negative result is -2147483647.
int chan_mode_parse_limit(const std::string& s)
{
    long v = 0;
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647L) { v = 2147483647L; break; }
    }
    return static_cast<int>(neg ? -v : v);
}

int chan_mode_limit(const WindowRecord* rec)
{
    // A null record has no limit.
    if (!rec) return 0;
    const int* limit = rec->state_slots.find(g_limit_slot);
    return limit ? *limit : 0;
}

void chan_mode_set_limit(WindowRecord* rec, int limit)
{
    if (!rec) return;
    // Zero drops the slot rather than storing 0; chan_mode_limit reads a missing slot as 0.
    if (limit == 0) {
        rec->state_slots.reset(g_limit_slot);
        return;
    }
    rec->state_slots.get(g_limit_slot) = limit;
}

void chan_mode_text(WindowRecord* rec, const std::string& letters_in)
{
    if (!rec) return;
    // Parameters after the first blank are ignored; the limit and key come from the record.
    std::string letters = letters_in.substr(0, letters_in.find(' '));
    bool has_l = false, has_k = false;
    std::string distinct;
    for (char c : letters) {
        // 'l' and 'k' are kept out of the sorted letters and placed at the end.
        if (c == 'l') { has_l = true; continue; }
        if (c == 'k') { has_k = true; continue; }
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        if (distinct.find(c) == std::string::npos && distinct.size() < kShortText) distinct += c;
    }
    // Letters are sorted ignoring case, and the stable sort keeps upper and lower forms of a
    // letter in their input order.
    std::stable_sort(distinct.begin(), distinct.end(), [](char a, char b) {
        return text_lower_char(a) < text_lower_char(b);
    });
    std::string text = "[+" + distinct;
    // "l" appears only with a nonzero stored limit. A letter set without an 'l' clears the limit,
    // and a set without a 'k' clears the key.
    if (has_l && chan_mode_limit(rec) != 0) text += 'l';
    else chan_mode_set_limit(rec, 0);
    if (has_k) text += 'k';
    else rec->chan_key.clear();
    // For example, letters "tnlk" with limit 50 and key "abc" give "[+ntlk 50 abc]", or "[+ntlk
    // 50]" while keys are hidden.
    if (has_l && chan_mode_limit(rec) != 0) text += " " + std::to_string(chan_mode_limit(rec));
    if (has_k && !rec->chan_key.empty() && !opt(OPT_HIDE_CHANNEL_KEY)) text += " " + rec->chan_key;
    // The text is capped before the closing bracket, so the mode text is at most 305 characters.
    if (text.size() > 304) text.resize(304);
    rec->chan_modes = text + "]";
}

// :nick!user@host MODE #channel +modes-modes [parameter ...]
// :nick MODE nick :+modes
void irc_on_mode_message(IrcMessage& msg)
{
    Connection* conn = msg.connection;
    // Clears any change state left from an earlier line.
    msg.line.mode_changes.clear();
    msg.line.mode_flag = 0;
    msg.mode_flag = 0;
    const std::string target = msg.words[2];
    const std::string sender = irc_word(msg, 0);
    msg.line.target = target;
    int event_id = -1;
    const char* event_word = nullptr;
    WindowRecord* rec = nullptr;

    if (isupport_is_chantype(target.c_str(), conn)) {
        rec = win_find_channel(target, conn);
        // A channel without a window is neither shown nor fired as an event.
        if (!rec) return;
        if (!apply_channel(msg, rec, event_id, event_word)) return;
        msg.line.mode_flag = msg.mode_flag;
    } else if (text_equal_nocase(target, conn_own_nick(conn)) && irc_has_word(msg, 3)) {
        apply_user(msg);
        event_id = kEvUserMode;
        event_word = "USERMODE";
    } else {
        // Any other target fires no event but is still echoed in the status window below.
        event_id = -1;
    }
    // The parameters the event engine shows are the words as now split.
    msg.line.params.assign(msg.words.begin() + std::min<std::size_t>(2, msg.words.size()), msg.words.end());
    int go = 1;
    // The first firing comes before the output; a zero return suppresses the default display.
    if (event_word) go = irc_fire_event(msg, event_word, event_id, 1);
    // Scripts run by the event may have ended the connection.
    if (!conn_is_live(conn)) return;
    if (go) {
        std::string words = irc_words_from(msg, 3);
        if (rec && win_is_open(rec)) {
            // The channel's own choice of where its mode changes show, or
            // the global one.
            const int where = membership_where(chan_membership(rec)->show_modes_in, membership_settings.modes_in);
            // 0 shows the line in the channel with a timestamp and 1 echoes it to the status
            // window. Any other value shows nothing, though the tip may still fire.
            if (where == 0) {
                std::string line = (text_fill_id(3517, {sender}) + words).substr(0, kLongText);
                print_options.timestamp = 1;
                print_line(rec->hwnd.get(), line, kColorModeText);
            } else if (where == 1) {
                irc_status_echo(conn, static_cast<int>(kColorModeText),
                                (text_fill_id(3518, {sender, rec->name}) + words).substr(0, kLongText));
            }
            if (event_announce_wanted(TIPOPT_CHAN_MODE))
                tip_event.fire(TIPOPT_CHAN_MODE, {sender, target, words}, 34, conn, rec);
        } else if (!rec) {
            // With no channel record, a tip fires only for user modes, not for targets that
            // matched nothing.
            irc_status_echo(conn, static_cast<int>(kColorModeText), (text_fill_id(3517, {sender}) + words).substr(0, kLongText));
            if (event_word)
                if (event_announce_wanted(TIPOPT_CHAN_MODE))
                    tip_event.fire(TIPOPT_CHAN_MODE, {sender, target, words}, 35, conn, nullptr);
        }
    }
    // The second firing comes after the output, whether or not the first halted it.
    if (event_word && conn_is_live(conn)) irc_fire_event(msg, event_word, event_id, 0);
    msg.line.mode_changes.clear();
    msg.line.mode_flag = 0;
    msg.mode_flag = 0;
}
