// The send and get words of /dcc, /fsend, and the identifiers that read
// transfers: $send(, $get( and $dccport.
#include <algorithm>
#include <string>

#include "core/files.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "dcc/dcc_dialogs_trusted.h"
#include "bars/switchbar.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "irc/lists/ignore_list.h"
#include "script/events/event_fire.h"
#include "dcc/dcc_server.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/send_queue.h"
#include "model/colors.h"
#include "model/connection.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

namespace {

// Prints only when call.show is set, in the CTCP colour, to the status window of the call's
// connection; a quiet call prints nothing.
void info(CommandCall& call, const std::string& text)
{
    if (call.show)
        irc_status_echo(call.conn, static_cast<int>(kColorCtcpText), text);
}

// Options of /dcc send: "-c", "-l[N]", "-n", "-m[N]".
struct SendSwitches {
    // -1 means "-c" was not given, so the close-on-end option decides; the switch can only set it
    // to 1.
    int close = -1;
    // -1 means unset; "-l" gives 1, while "-l0" or "-n" gives 0.
    int limit = -1;
    // -1 means unset; "-m" gives 1 and "-m0" gives 0.
    int minimise = -1;
};

// Reads the letters after the leading dash, each at most once. A '0' right after any letter is
// consumed, but it only changes l and m. For example, "-cl0" gives close 1 and limit 0. "-cc" or
// an unknown letter returns false, and fields set so far are left as they are.
bool read_switches(const std::string& word, SendSwitches& s)
{
    std::string seen;
    for (std::size_t i = 1; i < word.size(); ++i) {
        char c = word[i];
        if (seen.find(c) != std::string::npos)
            return false;
        seen += c;
        bool zero = i + 1 < word.size() && word[i + 1] == '0';
        switch (c) {
        case 'c':
            s.close = 1;
            break;
        case 'l':
            s.limit = zero ? 0 : 1;
            break;
        case 'n':
            s.limit = 0;
            break;
        case 'm':
            s.minimise = zero ? 0 : 1;
            break;
        default:
            return false;
        }
        if (zero)
            ++i;
    }
    return true;
}

int dcc_send_word(CommandCall& call)
{
    std::size_t i = 2;
    SendSwitches sw;
    if (!call.arg(i).empty() && call.arg(i)[0] == '-') {
        // A bad switch word clears every switch back to unset, but the word is still skipped as
        // the switch position.
        if (!read_switches(call.arg(i), sw))
            sw = SendSwitches{};
        ++i;
    }
    const std::string nick = call.arg(i);
    // Complete only when there is a nick and at least one token after it for the file.
    const bool whole = !nick.empty() && i + 1 < call.tokens.size();
    // A script must name both; typed, what is missing is asked for.
    if (!whole && call.origin != 0)
        return script_error(call.window, "dcc", "", 0);
    // Error 12 is given only to a complete request while the connection is down.
    if (whole && !conn_is_connected(call.conn))
        return script_error(call.window, "dcc", "", 12);
    // A script's send waits while the sends made without the user are at
    // their limit: the nick is told to come back later.
    if (whole && call.origin != 0 && dccsend_limit_reached()) {
        // The user sees text 730 and the nick gets text 731 as an auto-reply line; the call still
        // counts as done.
        if (call.show)
            irc_status_echo(call.conn, static_cast<int>(kColorCtcpText), text_fill_id(730, {nick}));
        irc_send_line(text_fill_id(731, {nick}), kLineAutoReply, call.conn);
        return kScriptDone;
    }
    DccSendRequest r;
    r.conn = call.conn;
    r.window = call.window;
    r.nick = nick;
    r.close_when_done = sw.close >= 0 ? sw.close == 1 : opt(OPT_DCC_CLOSE_SEND_ON_END) != 0;
    // Without a switch, script sends are speed-limited and typed sends are not.
    r.speed_limited = sw.limit >= 0 ? sw.limit == 1 : call.origin != 0;
    r.minimised = sw.minimise >= 0 ? sw.minimise : 0;
    r.passive = opt(OPT_DCC_PASSIVE) != 0;
    // An incomplete typed request starts with no path set; the comma returns kScriptDone whatever
    // dccsend_start gives.
    if (!whole)
        return dccsend_start(r), kScriptDone;
    std::vector<std::string> paths;
    std::string joined;
    // Rejoins every token after the nick, so a name with spaces comes back whole.
    arg_join_from(i + 1, joined, call.tokens);
    // A whole text in quotes that names an existing file is that one file,
    // also when its name holds quotes itself (a dropped file arrives so):
    // read name by name, its own quotes would end the name early.
    std::string whole_file;
    // Holds only when the text is wrapped in quotes, has another quote inside, and the unquoted
    // text resolves to an existing file. For example, `"my "best" song.mp3"` becomes one path.
    const bool one_quoted_file = joined.size() > 2 && joined.front() == '"' && joined.back() == '"' &&
                                 joined.find('"', 1) != joined.size() - 1 &&
                                 file_resolve_file_path(joined.substr(1, joined.size() - 2), whole_file) &&
                                 file_exists(whole_file, 1);
    // An unquoted first token makes the whole remaining text a single path.
    if (call.arg(i + 1)[0] != '"') {
        paths.push_back(joined);
    } else if (one_quoted_file) {
        paths.push_back(joined.substr(1, joined.size() - 2));
    } else {
        // Reads one quoted name at a time; arg_get_quoted returns the index of the last token it
        // used, and the loop goes on after it. A negative result gives error 3. For example, `"a
        // b.txt" "c.txt"` yields two paths.
        for (std::size_t k = i + 1; k < call.tokens.size(); ++k) {
            std::string one;
            int last = arg_get_quoted(call.tokens, k, one, 1024, 0);
            if (last < 0)
                return script_error(call.window, "dcc", "", 3);
            paths.push_back(one);
            k = static_cast<std::size_t>(last);
        }
    }
    int started = 0;
    for (const std::string& p : paths) {
        std::string full;
        // Each path must resolve to an existing file. The first that fails stops with error 3, and
        // sends already started for earlier paths go on.
        if (!file_resolve_file_path(p, full) || !file_exists(full, 1))
            return script_error(call.window, "dcc", "", 3);
        r.path = full;
        started = dccsend_start(r);
    }
    // The result reflects only the last dccsend_start call.
    return started ? kScriptDone : kScriptFailed;
}

// /dcc trust [-r] [on|off|mask]: the switch, or a mask added (once, case
// ignored) or removed; the switch and the number of entries are shown.
int dcc_trust_word(CommandCall& call)
{
    std::size_t i = 2;
    // "-r" is recognised only as the first word after "trust".
    const bool remove = text_equal_nocase(call.arg(i), "-r");
    if (remove)
        ++i;
    const std::string& what = call.arg(i);
    // With "-r", the words on and off are taken as masks to remove, not as the switch.
    if (!remove && text_equal_nocase(what, "on")) {
        opt_set(OPT_DCC_TRUST, 1);
    } else if (!remove && text_equal_nocase(what, "off")) {
        opt_set(OPT_DCC_TRUST, 0);
    } else if (!what.empty()) {
        StringNode* found = nullptr;
        // The match ignores case and stops at the first hit, so removing a mask that is not
        // listed, or adding one that already is, changes nothing.
        for (StringNode* n = dcc_trusted_list; n && !found; n = n->next)
            if (text_equal_nocase(n->text, what))
                found = n;
        if (remove && found)
            dcc_trusted_list = strlist_remove(dcc_trusted_list, found);
        else if (!remove && !found)
            dcc_trusted_list = strlist_append(dcc_trusted_list, std::string_view(what), 0);
    }
    // Reports text 774 or 775, chosen by the switch, with the entry count, even when nothing
    // changed.
    info(call, text_fill_id(opt(OPT_DCC_TRUST) ? 774 : 775, {std::to_string(strlist_count(dcc_trusted_list))}));
    return kScriptDone;
}

// /dcc ignore [-uN] [on|off|accept|except|ignore|only]: the file-type
// filter's mode and the minutes after which "off" turns itself back on.
int dcc_ignore_word(CommandCall& call)
{
    std::size_t i = 2;
    const std::string& first = call.arg(i);
    // The minutes follow "-u" or "-U" directly. A bare "-u" or a zero turns the timer off. Any
    // other value outside 1 to 360 becomes 3: for example, "-u500" or "-u-5" gives 3 minutes.
    if (first.size() >= 2 && first[0] == '-' && (first[1] == 'u' || first[1] == 'U')) {
        const long minutes = std::atol(first.c_str() + 2);
        if (minutes == 0) {
            opt_set(OPT_DCC_FILTER_TIMER, 0);
        } else {
            opt_set(OPT_DCC_FILTER_TIMER, 1);
            opt_set(OPT_DCC_FILTER_REENABLE_MINUTES, minutes < 1 || minutes > 360 ? 3 : static_cast<int>(minutes));
            dcc_ignore_restart_countdown();
        }
        ++i;
    }
    const std::string& what = call.arg(i);
    if (text_equal_nocase(what, "on")) {
        // "on" acts only while the filter is off. It restores the mode saved in
        // OPT_DCC_FILTER_REENABLE when that is 1 or 2, and otherwise uses 1.
        if (opt(OPT_DCC_FILTER_MODE) == 0) {
            const int before = opt(OPT_DCC_FILTER_REENABLE);
            dcc_ignore_set_mode(before == 1 || before == 2 ? before : 1);
        }
    } else if (text_equal_nocase(what, "off")) {
        dcc_ignore_set_mode(0);
    } else if (text_equal_nocase(what, "accept") || text_equal_nocase(what, "except")) {
        dcc_ignore_set_mode(1);
    } else if (text_equal_nocase(what, "ignore") || text_equal_nocase(what, "only")) {
        dcc_ignore_set_mode(2);
    }
    // An unknown word changes nothing and just reports. For example, mode 2 with a 3-minute timer
    // prints text 764 followed by " (ignore) (3)".
    const int mode = opt(OPT_DCC_FILTER_MODE);
    if (mode == 0) {
        info(call, text_load_string(765));
        return kScriptDone;
    }
    std::string text = std::string(text_load_string(764)) + (mode == 1 ? " (accept)" : " (ignore)");
    if (opt(OPT_DCC_FILTER_TIMER))
        text += " (" + std::to_string(opt(OPT_DCC_FILTER_REENABLE_MINUTES)) + ")";
    info(call, text);
    return kScriptDone;
}

// /dcc get folder and /dcc reject, inside the ctcp event of a file offer:
// the folder the file is received into, or the offer refused. Elsewhere
// they do nothing.
int dcc_offer_word(CommandCall& call, bool get)
{
    const EventFireContext* ctx = event_current_context();
    const EventSource* source = ctx ? ctx->source : nullptr;
    // Without a file offer in the current event's source, both words return done silently.
    if (!source || !source->offer_file)
        return kScriptDone;
    if (!get) {
        if (source->offer_rejected)
            *source->offer_rejected = 1;
        return kScriptDone;
    }
    std::string given;
    arg_join_from(2, given, call.tokens);
    // Strips one pair of surrounding quotes.
    if (given.size() >= 2 && given.front() == '"' && given.back() == '"')
        given = given.substr(1, given.size() - 2);
    std::string folder;
    // The folder must resolve and exist as a folder; otherwise error 3.
    if (given.empty() || !file_resolve_path(given, folder) || !file_exists(folder, 2))
        return script_error(call.window, "dcc", "", 3);
    file_add_trailing_slash(folder);
    std::string& target = *source->offer_file;
    // Keeps the offered name after the last '/', or the whole name if there is none (npos + 1 is
    // 0). For example, "/dl/a.txt" with folder "/tmp" becomes "/tmp/a.txt".
    target = folder + target.substr(target.rfind('/') + 1);
    return kScriptDone;
}

}  // namespace

namespace {

// /dcc passive [on|off]
int dcc_passive_word(CommandCall& call)
{
    // Any word other than on or off, including none, only reports the current setting.
    const std::string& v = call.arg(2);
    if (text_equal_nocase(v, "on"))
        opt_set(OPT_DCC_PASSIVE, 1);
    else if (text_equal_nocase(v, "off"))
        opt_set(OPT_DCC_PASSIVE, 0);
    info(call, text_load_string(opt(OPT_DCC_PASSIVE) ? 782 : 783));
    return kScriptDone;
}

// /dcc packetsize [N]
int dcc_packetsize_word(CommandCall& call)
{
    if (!call.arg(2).empty())
        opt_set(OPT_DCC_PACKET_SIZE, dccsend_block_size(std::atoi(call.arg(2).c_str())));
    info(call, text_fill_id(729, {std::to_string(opt(OPT_DCC_PACKET_SIZE))}));
    return kScriptDone;
}

// /dcc maxcps [N]: at least 512; zero or less removes the limit.
int dcc_maxcps_word(CommandCall& call)
{
    if (!call.arg(2).empty()) {
        long v = std::atol(call.arg(2).c_str());
        // For example, 100 becomes 512. A value of 0, a negative, or non-numeric text stores 0,
        // which means no limit. The upper clamp keeps the cast within int.
        opt_set(OPT_DCC_MAX_SEND_RATE, v <= 0 ? 0 : static_cast<int>(std::clamp(v, 512L, 2147483647L)));
    }
    info(call, text_fill_id(760, {std::to_string(opt(OPT_DCC_MAX_SEND_RATE))}));
    return kScriptDone;
}

// /dcc nick [-sg] oldnick newnick: the nick of the sends and gets with oldnick.
int dcc_nick_word(CommandCall& call)
{
    std::size_t i = 2;
    // By default, sends (s), gets (g), chats (c) and fserves (f) are all renamed; a switch word
    // such as "-sg" limits this to its letters.
    std::string kinds = "sgcf";
    if (!call.arg(i).empty() && call.arg(i)[0] == '-')
        kinds = call.arg(i++).substr(1);
    const std::string oldnick = call.arg(i), newnick = call.arg(i + 1);
    // With a switch word present, the table's minimum of two words does not ensure both nicks, so
    // they are checked here.
    if (oldnick.empty() || newnick.empty())
        return script_error(call.window, "dcc", "", 0);
    dcc_each_transfer([&](DccTransfer* t) {
        // Any transfer that is not a send counts under 'g'.
        const char letter = t->kind == kDccSend ? 's' : 'g';
        if (kinds.find(letter) == std::string::npos || !text_equal_nocase(t->nick, oldnick))
            return;
        // The new nick is cut to kShortText, and the window name is rebuilt to match. Firing
        // progress lets the views redraw.
        t->nick = newnick.substr(0, kShortText);
        t->window->name = (t->kind == kDccSend ? "Send " : "Get ") + t->nick + " " + t->file;
        dcc_transfer_progress.fire(t);
    });
    dccchat_each([&](DccChat* c) {
        const char letter = c->fserve ? 'f' : 'c';
        if (kinds.find(letter) == std::string::npos || !text_equal_nocase(c->nick, oldnick))
            return;
        c->nick = newnick.substr(0, kShortText);
        // Only a chat whose window is a record gets a new name, but its title is refreshed either
        // way.
        if (win_is_record(c->window))
            c->window->name = (c->fserve ? "Serve " : "Chat ") + c->nick;
        dccchat_show_title(c);
    });
    // Names changed, so the window list is re-sorted and the switchbar repainted.
    winlist_sort_windows();
    switchbar_repaint();
    return kScriptDone;
}

int dcc_get_word(CommandCall& call)
{
    return dcc_offer_word(call, true);
}

int dcc_reject_word(CommandCall& call)
{
    return dcc_offer_word(call, false);
}

// The sub-words of /dcc; the minimum counts the words after the sub-word.
struct DccWord {
    const char* name;
    CommandHandler handler;
    // cmd_dcc requires argc() to be at least 1 + min_args before it calls the handler.
    std::size_t min_args;
};

// Searched in order with case ignored; chat and fserve share one handler.
const DccWord kDccWords[] = {
    {"send", dcc_send_word, 0},
    {"passive", dcc_passive_word, 0},
    {"packetsize", dcc_packetsize_word, 0},
    {"maxcps", dcc_maxcps_word, 0},
    {"nick", dcc_nick_word, 2},
    {"trust", dcc_trust_word, 0},
    {"ignore", dcc_ignore_word, 0},
    {"get", dcc_get_word, 0},
    {"reject", dcc_reject_word, 0},
    {"chat", dcc_chat_word, 1},
    {"fserve", dcc_chat_word, 1},
    {"server", dcc_server_word, 0},
};

}  // namespace

int cmd_dcc(CommandCall& call)
{
    // Every command word starting with "dcc" comes here; only "dcc" itself is
    // ours, the rest (a server's DCCALLOW, say) goes on as an unknown word.
    if (call.tokens.empty() || call.tokens[0] != "dcc")
        return kScriptPass;
    // An empty sub-word gives error 0, an unknown one error 3, and too few words error 0.
    const std::string& word = call.arg(1);
    if (word.empty())
        return script_error(call.window, "dcc", "", 0);
    for (const DccWord& w : kDccWords) {
        if (!text_equal_nocase(word, w.name))
            continue;
        if (call.argc() < 1 + w.min_args)
            return script_error(call.window, "dcc", "", 0);
        return w.handler(call);
    }
    return script_error(call.window, "dcc", "", 3);
}

int cmd_fsend(CommandCall& call)
{
    // On and off set the option; any other word only reports, in the info colour and only when
    // show is set.
    const std::string& v = call.arg(1);
    if (text_equal_nocase(v, "on"))
        opt_set(OPT_DCC_FAST_SEND, 1);
    else if (text_equal_nocase(v, "off"))
        opt_set(OPT_DCC_FAST_SEND, 0);
    if (call.show)
        irc_status_echo(call.conn, static_cast<int>(kColorInfoText),
                        text_load_string(opt(OPT_DCC_FAST_SEND) ? 808 : 809));
    return kScriptDone;
}

namespace {

long index_of(const std::string& text)
{
    // Reads leading digits in base 10, so "3x" gives 3, and text with no number gives 0, which
    // callers treat as "count".
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string transfer_property(DccTransfer* t, std::string_view prop)
{
    const bool get = t->kind == kDccGet;
    // A property is named in either case.
    auto is = [&](std::string_view name) { return text_equal_nocase(prop, name); };
    // An empty property gives the nick; an unknown one, or one that does not fit the direction
    // (rcvd on a send, sent or lra on a get), gives empty text.
    if (prop.empty())
        return t->nick;
    if (is("file"))
        return t->file;
    if (is("path"))
        return t->folder;
    if (is("size"))
        return std::to_string(dcc_transfer_size(t));
    if (is("ip"))
        return t->address;
    if ((get && is("rcvd")) || (!get && is("sent")))
        return std::to_string(t->position);
    if (is("cps")) {
        // Rate from the oldest and newest speed samples: for example, ticks 1000 and 3000 ms with
        // bytes 0 and 4096 give 4096*1000/2000 = 2048. With no time span, or a first tick of 0,
        // the stored average is used.
        const auto& a = t->speed.front();
        const auto& b = t->speed.back();
        if (b.tick_ms > a.tick_ms && a.tick_ms > 0)
            return std::to_string((b.bytes - a.bytes) * 1000 / (b.tick_ms - a.tick_ms));
        return std::to_string(t->average_speed);
    }
    if (is("pc"))
        return std::to_string(static_cast<long long>(t->percent));
    if (is("done"))
        return ident_truth(t->done);
    if (is("status")) {
        // Checked in order, so done wins over failed, and failed wins over closed.
        if (t->done)
            return get ? "received" : "sent";
        if (t->failed)
            return "failed";
        if (t->state == kDccClosed)
            return "inactive";
        if (t->state == (get ? kDccReceiving : kDccSending))
            return "active";
        return "waiting";
    }
    if (is("secs")) {
        // A finished transfer counts up to its last time; otherwise the stored seconds are used.
        // The result is at least 1, so a fresh transfer shows 1.
        std::int64_t end = t->ended ? t->last_time : t->start_time + t->seconds;
        return std::to_string(std::max<std::int64_t>(1, end - t->start_time));
    }
    if (is("resume"))
        return std::to_string(t->resume);
    if (!get && is("lra"))
        return std::to_string(t->acked);
    // The window's own values, as channels and queries give them.
    const WindowRecord* rec = t->window && t->window->hwnd ? t->window : nullptr;
    if (is("hwnd"))
        return std::to_string(
            rec ? static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rec->hwnd.get()) & 0x7fffffffu) : 0u);
    if (is("wid"))
        return std::to_string(rec ? rec->number : 0);
    if (is("cid"))
        return std::to_string(conn_is_live(t->conn) ? t->conn->id : 0);
    if (is("idle"))
        return std::to_string(t->idle);
    return std::string();
}

// $send( and $get(: N or nick; or nick, N (0 counts).
int id_transfer(IdentCall& call)
{
    // A result of zero or more from the range check ends the call at once; one or two arguments
    // are allowed.
    const int r = ident_args_range(call, 1, 2);
    if (r >= 0)
        return r;
    // Identifiers whose word starts with "get" read gets; all others read sends.
    const int kind = ident_word(call).substr(0, 3) == "get" ? kDccGet : kDccSend;
    std::string nick;
    long n = 0;
    // Two arguments mean nick and N. A single integer is N. A single other word is a nick, with N
    // set to 1.
    if (ident_arg_count(call) == 2) {
        nick = ident_arg(call, 0);
        n = index_of(ident_arg(call, 1));
    } else if (arg_is_integer(ident_arg(call, 0))) {
        n = index_of(ident_arg(call, 0));
    } else {
        nick = ident_arg(call, 0);
        n = 1;
    }
    std::string out;
    if (n < 0) {
        // The transfer of the DCC event being handled, while it still exists.
        const EventFireContext* ctx = event_current_context();
        // A negative N selects the event's own transfer, which is used only while it is still
        // listed and of the identifier's kind.
        const void* own = ctx && ctx->source ? (kind == kDccGet ? ctx->source->dcc_get : ctx->source->dcc_send)
                                             : nullptr;
        DccTransfer* found = nullptr;
        if (own)
            dcc_each_transfer([&](DccTransfer* t) {
                if (t == own && t->kind == kind)
                    found = t;
            });
        if (found)
            out = transfer_property(found, ident_property(call));
        return ident_result(call, out);
    }
    long count = 0;
    DccTransfer* found = nullptr;
    // Counts matching transfers in list order, comparing nicks without case. For example,
    // $send(bob,2) is the second send to bob. N = 0 gives the count, and an N beyond it gives
    // empty text.
    dcc_each_transfer([&](DccTransfer* t) {
        if (t->kind != kind || (!nick.empty() && !text_equal_nocase(t->nick, nick)))
            return;
        if (++count == n && !found)
            found = t;
    });
    if (n == 0)
        out = std::to_string(count);
    else if (found)
        out = transfer_property(found, ident_property(call));
    return ident_result(call, out);
}

// $trust(N): the N-th entry of the trusted list; 0 (or nothing) counts them;
// a negative N gives nothing.
int id_trust(IdentCall& call)
{
    // Non-numeric text reads as 0 and so gives the count.
    const long n = index_of(ident_arg(call, 0));
    std::string out;
    if (n == 0) {
        out = std::to_string(strlist_count(dcc_trusted_list));
    } else if (n > 0) {
        long i = 0;
        for (const StringNode* e = dcc_trusted_list; e; e = e->next)
            if (++i == n) {
                out = e->text;
                break;
            }
    }
    return ident_result(call, out);
}

// Writes the value itself and returns 2 directly rather than going through ident_result.
int id_dccport(IdentCall& call)
{
    *call.value = std::to_string(opt(OPT_DCC_FIRST_PORT));
    return 2;
}

}  // namespace

void dcc_commands_register()
{
    script_register_command_family("cmd_dcc", cmd_dcc);
    script_register_command_family("cmd_fsend", cmd_fsend);
    script_register_command_family("cmd_bindip", cmd_bindip);
    ident_register_family("id_send", id_transfer);
    ident_register_family("id_get", id_transfer);
    ident_register_family("id_trust", id_trust);
    ident_register("dccport", id_dccport);
}
