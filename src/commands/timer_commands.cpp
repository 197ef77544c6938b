/*
 * Implements the /timer and /signal commands. cmd_timer first reads the call into a TimerRequest,
 * which holds the name or pattern, the switches and the words after them. It then dispatches in a
 * fixed order: stop all, stop matching, run matching, run one, stop one, pause or list, and
 * finally create. Timers are reached as a list that starts at timer_first() and follows next, and
 * entries marked dropped are skipped. cmd_signal joins its words into one text and either fires it
 * at once or queues it, and timer_commands_register hooks both handlers into the script engine.
 */
#include "commands/timer_commands.h"

class QWidget;

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "commands/switches.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#include "script/stores/timers.h"

namespace {

void say(QWidget* window, const std::string& text) { script_echo_line(window, text, kColourInfo); }

struct TimerSwitches {
    bool o = false, m = false, h = false, c = false, e = false, p = false, r = false, i = false,
         d = false;
};

// A dash followed by a digit is a negative number, not switches, so "-1" as a word is left in the
// words. A lone "-" is not a switch word either.
bool is_switch_word(const std::string& w)
{
    return w.size() > 1 && w[0] == '-' && !std::isdigit(static_cast<unsigned char>(w[1]));
}

TimerSwitches parse_switches(const std::string& w)
{
    TimerSwitches s;
    SwitchReader r(w);
    while (const char c = r.next()) {
        switch (text_lower_char(c)) {
        case 'o': s.o = true; break;
        case 'm': s.m = true; break;
        // -h also sets -m, because the multimedia clock is only started for millisecond timers.
        case 'h': s.h = true; s.m = true; break;
        case 'c': s.c = true; break;
        case 'e': s.e = true; break;
        case 'p': s.p = true; break;
        case 'r': s.r = true; break;
        case 'i': s.i = true; break;
        case 'd': s.d = true; break;
        default: break;
        }
    }
    return s;
}

// A number with an optional sign and at most one point (a script's $calc
// gives 1.5 for half of 3), taken as its whole part toward zero; false for
// anything else.
bool parse_number(const std::string& w, long long& out)
{
    // Example: "-1.5" sets neg, n becomes 1 and digits becomes 2, so out is -1. A lone "." has no
    // digits and is refused. Digits after the point count toward digits but never toward n.
    std::size_t k = 0;
    bool neg = false;
    if (k < w.size() && (w[k] == '-' || w[k] == '+')) {
        neg = w[k] == '-';
        ++k;
    }
    long long n = 0;
    int digits = 0;
    bool point = false;
    for (; k < w.size(); ++k) {
        if (w[k] == '.' && !point) {
            point = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(w[k])))
            return false;
        ++digits;
        // Once n reaches 10^13, further digits are no longer added, so n cannot overflow. Such a
        // value is still above INT_MAX, which start_timer refuses for the interval and clamps for
        // the repetitions.
        if (!point && n < 10000000000000LL)
            n = n * 10 + (w[k] - '0');
    }
    if (digits == 0)
        return false;
    out = neg ? -n : n;
    return true;
}

// "HH:MM" with both parts present and in range.
bool parse_time_of_day(const std::string& w, int& hour, int& minute)
{
    // The colon must sit at index 1 or 2, with one or two characters after it. For example, "9:05"
    // gives 9 and 5, while "24:00" passes the format but fails the range check.
    std::size_t colon = w.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= w.size() || colon > 2 ||
        w.size() - colon - 1 > 2)
        return false;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (k != colon && !std::isdigit(static_cast<unsigned char>(w[k])))
            return false;
    hour = std::atoi(w.substr(0, colon).c_str());
    minute = std::atoi(w.substr(colon + 1).c_str());
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// The name after "timer" in the command word as it was written (case kept).
std::string written_name(const CommandCall& call)
{
    // Example: the written word "TimerAbc" with tokens[0] "timerabc" gives the tail "Abc". It
    // matches "abc" when lowered, so the original case is returned; on a mismatch the lowered tail
    // is returned instead.
    std::string_view line = call.line;
    std::size_t k = 0;
    while (k < line.size() && line[k] == ' ')
        ++k;
    std::size_t end = line.find(' ', k);
    std::string_view word = line.substr(k, end == std::string_view::npos ? line.npos : end - k);
    const std::string& low = call.tokens.empty() ? std::string() : call.tokens[0];
    // The lower-cased word is a copy of the written one: take the same tail.
    if (word.size() >= low.size() && low.size() >= 5) {
        std::string_view tail = word.substr(word.size() - (low.size() - 5));
        bool same = true;
        for (std::size_t j = 0; j < tail.size() && same; ++j)
            same = text_lower_char(tail[j]) == low[5 + j];
        if (same)
            return std::string(tail);
    }
    return low.size() > 5 ? low.substr(5) : std::string();
}

bool is_wildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

std::string describe_with_network(const Timer* t)
{
    std::string line = timer_describe(t);
    if (conn_is_live(t->conn)) {
        std::string network;
        if (conn_get_network(network, t->conn) && !network.empty())
            line += " (" + network + ")";
    }
    return line;
}

void list_timers(QWidget* window, const std::string* pattern)
{
    std::vector<std::string> lines;
    for (Timer* t = timer_first(); t; t = t->next)
        if (!t->dropped && (!pattern || timer_name_matches(*pattern, t->name)))
            lines.push_back(describe_with_network(t));
    if (lines.empty()) {
        // With no match, only this message is printed, with no separators.
        say(window, script_text(5506));
        return;
    }
    // The header is framed like any confirmation; the timers follow one
    // under the other, and one separator line ends the list.
    print_separator(window, kColorInfoText);
    say(window, script_text(5507));
    for (const std::string& l : lines)
        print_line(window, l, kColorInfoText);
    print_separator(window, kColorInfoText);
}

std::vector<std::string> matching_names(const std::string& pattern)
{
    std::vector<std::string> names;
    for (Timer* t = timer_first(); t; t = t->next)
        if (!t->dropped && timer_name_matches(pattern, t->name))
            names.push_back(t->name);
    return names;
}

} // namespace

std::string timer_describe(const Timer* t)
{
    std::string line = script_text(5508, t->name);
    if (t->start_hour >= 0 && t->start_minute >= 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d ", t->start_hour, t->start_minute);
        line += buf;
    }
    if (t->repetitions > 0)
        line += script_text(5512, std::to_string(t->repetitions));
    // The millis flag picks which text frames the interval and the command.
    line += script_text(t->millis ? 5513 : 5514, std::to_string(t->interval), t->command);
    // The line is cut to kLongText at a UTF-8 boundary.
    line.resize(utf8_cut_length(line, kLongText));
    return line;
}

namespace {

// What one /timer line asks: the timer (or the timers a wildcard names), its
// switches and the words after them.
struct TimerRequest {
    QWidget* window = nullptr;
    Connection* conn = nullptr;
    std::string name;
    bool all = false;   // "/timers": every timer
    bool bare = false;  // "/timer": a free name
    bool wild = false;
    bool off = false;   // the one word "off"
    // When false, confirmations are not echoed; error and not-found messages are still printed.
    bool show = true;
    TimerSwitches sw;
    std::vector<std::string> words;
};

// False when no name can be had.
bool read_request(const CommandCall& call, TimerRequest& r)
{
    // Empty tokens are treated as a bare "/timer", which takes a free name.
    const std::string word = call.tokens.empty() ? std::string("timer") : call.tokens[0];
    r.window = call.window;
    r.show = call.show != 0;
    // If the call's connection is not live, the current connection is used instead.
    r.conn = conn_is_live(call.conn) ? call.conn : conn_current();
    r.all = word == "timers";
    r.bare = word == "timer";
    std::string name;
    if (r.all)
        name = "*";
    else if (r.bare)
        name = timer_free_name();
    else {
        name = written_name(call);
        name.resize(utf8_cut_length(name, kShortText));
    }
    r.name = std::move(name);
    // An empty name, such as when no free name is available, makes the caller print message 5503.
    if (r.name.empty())
        return false;
    r.wild = r.all || is_wildcard(r.name);
    std::size_t idx = 1;
    // Only the token right after the command word is read as switches.
    if (call.tokens.size() > 1 && is_switch_word(call.tokens[1])) {
        r.sw = parse_switches(call.tokens[1]);
        idx = 2;
    }
    // The std::min keeps begin() + idx in range when there are fewer than two tokens.
    r.words.assign(call.tokens.begin() + std::min(idx, call.tokens.size()), call.tokens.end());
    // "off" counts only as the single word; "off" followed by more words goes on to start_timer.
    r.off = r.words.size() == 1 && r.words[0] == "off";
    return true;
}

// The named timer, or null after saying there is none.
Timer* find_named(const TimerRequest& r)
{
    Timer* t = timer_find(r.name);
    if (!t)
        say(r.window, script_text(5509, r.name));
    return t;
}

// /timers off
int stop_all(const TimerRequest& r)
{
    timer_remove_matching(1, r.conn, nullptr);
    if (r.show)
        say(r.window, script_text(5502));
    return 1;
}

// /timer<wildcard> off
int stop_matching(const TimerRequest& r)
{
    // The walk only marks each match, clearing report, setting interval to 0 and repetitions to
    // -1. The list is changed by timer_remove_matching only after t->next has been followed to the
    // end.
    int count = 0;
    for (Timer* t = timer_first(); t; t = t->next)
        if (!t->dropped && timer_name_matches(r.name, t->name)) {
            t->report = 0;
            t->interval = 0;
            t->repetitions = -1;
            ++count;
        }
    if (r.show)
        say(r.window, script_text(5504, std::to_string(count), r.name));
    timer_remove_matching(2, nullptr, nullptr);
    return 1;
}

// /timer<wildcard> -e
int run_matching(const TimerRequest& r)
{
    // Names are collected before any command runs, and each timer is looked up again by name when
    // its turn comes.
    std::vector<std::string> names = matching_names(r.name);
    for (const std::string& n : names)
        timer_run_now(timer_find(n));
    if (r.show)
        say(r.window, script_text(5505, std::to_string(names.size()), r.name));
    return 1;
}

// /timer<name> -e
int run_one(const TimerRequest& r)
{
    Timer* t = find_named(r);
    if (!t)
        return 0;
    timer_run_now(t);
    return 1;
}

// /timer<name> off: a running timer ends after this run.
int stop_one(const TimerRequest& r)
{
    Timer* t = find_named(r);
    if (!t)
        return 0;
    // A running timer is only marked to end, and no confirmation is printed. A timer that is not
    // running is removed at once.
    if (t->running) {
        t->repetitions = -1;
    } else {
        timer_remove(t);
        if (r.show)
            say(r.window, script_text(5501, r.name));
    }
    return 1;
}

// /timer<name> -p or -r with nothing after: paused or resumed; otherwise the
// timers are listed.
int pause_or_list(const TimerRequest& r)
{
    // Pausing or resuming applies only to a single named timer; a wildcard or bare name falls
    // through to listing. If both -p and -r are given, -p wins.
    if (!r.wild && !r.bare && (r.sw.p || r.sw.r)) {
        Timer* t = find_named(r);
        if (!t)
            return 0;
        t->paused = r.sw.p ? 1 : 0;
        if (r.show)
            say(r.window, script_text(r.sw.p ? 5516 : 5517, t->name));
        return 1;
    }
    // A bare /timer and /timers list everything; otherwise the name filters the list as a pattern.
    list_timers(r.window, r.bare || r.all ? nullptr : &r.name);
    return 1;
}

// The words after the numbers, joined and cut at the line limit.
std::string joined_command(const std::vector<std::string>& words, std::size_t from)
{
    std::string command;
    for (std::size_t k = from; k < words.size(); ++k) {
        if (!command.empty())
            command += ' ';
        command += words[k];
        // Joining stops once the limit is reached, and the resize cuts the excess bytes.
        if (command.size() >= kLongText)
            break;
    }
    command.resize(std::min(command.size(), kLongText));
    return command;
}

// -d: the first run counts from a fresh millisecond; bounded so a stopped
// clock can't hang.
std::uint64_t fresh_millisecond(std::uint64_t now)
{
    // Waits until the clock ticks past now, giving up after a million reads and returning now
    // unchanged.
    for (int spin = 0; spin < 1000000; ++spin) {
        std::uint64_t n = timer_clock_ms();
        if (n != now)
            return n;
    }
    return now;
}

// A millisecond timer's clock: the multimedia one under -h, else a frame
// timer. False when neither can be had (the timer is then removed).
bool start_millisecond_clock(Timer* t, const TimerSwitches& sw)
{
    // If -h does not produce an mm_id, the code falls back to a frame timer, just as it does
    // without -h.
    if (sw.h)
        timer_mm_start(t);
    if (t->mm_id)
        return true;
    int id = timer_alloc_id();
    if (!frame_timer_start(id, t->interval, false)) {
        // The timer was already appended, so a failed clock removes it again and no half-started
        // timer stays listed.
        timer_remove(t);
        return false;
    }
    timer_set_frame_timer(t, id);
    return true;
}

// /timer<name> [switches] [HH:MM] repetitions interval command...: a new
// timer, or with too few words the one of that name shown.
int start_timer(const CommandCall& call, const TimerRequest& r)
{
    const std::vector<std::string>& words = r.words;
    int hour = -1, minute = -1;
    std::size_t w = 0;
    // An optional HH:MM may come first; it moves the repetitions, interval and command one word to
    // the right.
    if (words[0].find(':') != std::string::npos) {
        if (!parse_time_of_day(words[0], hour, minute)) {
            say(r.window, script_text(5510));
            return 0;
        }
        w = 1;
        if (words.size() < w + 3)
            return script_error(nullptr, "timer", {}, 0);
    }
    // Too few words shows the timer instead; for example, "/timerx 5" prints timer x, or message
    // 5509 if there is none.
    if (words.size() < w + 3) {
        Timer* t = r.wild ? nullptr : timer_find(r.name);
        if (t) {
            say(r.window, describe_with_network(t));
            return 1;
        }
        say(r.window, script_text(5509, r.name));
        return 0;
    }
    // A wildcard can be shown or listed but never created.
    if (r.wild) {
        say(r.window, script_text(5503));
        return 0;
    }
    long long reps = 0, interval = 0;
    if (!parse_number(words[w], reps) || !parse_number(words[w + 1], interval) ||
        interval > INT_MAX || interval < INT_MIN)
        return script_error(nullptr, "timer", {}, 3);
    // Negative repetitions are clamped; "-3" becomes 0.
    reps = std::clamp<long long>(reps, 0, INT_MAX);
    bool millis = r.sw.m;
    // An interval of zero or less becomes a 1 ms millisecond timer, so "/timerx 0 0 cmd" runs
    // every millisecond.
    if (interval <= 0) {
        interval = 1;
        millis = true;
    }

    Timer* old = timer_find(r.name);
    // The kMaxTimers limit applies only to a new name; replacing an existing timer needs no extra
    // room.
    if (!old && timer_count() >= kMaxTimers) {
        say(r.window, script_text(5515));
        return 0;
    }
    if (old)
        timer_remove(old);

    // Using nothrow turns an allocation failure into script error 2 instead of an exception.
    Timer* t = new (std::nothrow) Timer;
    if (!t)
        return script_error(nullptr, "timer", {}, 2);
    t->name = r.name;
    t->repetitions = static_cast<int>(reps);
    t->interval = static_cast<int>(interval);
    t->millis = millis ? 1 : 0;
    t->report = r.show ? 1 : 0;
    // The timer is marked offline when -o is given or the connection is not connected.
    t->offline = (r.sw.o || !conn_is_connected(r.conn)) ? 1 : 0;
    t->paused = r.sw.p ? 1 : 0;
    t->catch_up = r.sw.c ? 1 : 0;
    t->run_mode = 1;
    t->start_hour = hour;
    t->start_minute = minute;
    t->script = call.script;
    t->conn = r.conn;
    t->follow = r.sw.i ? 1 : 0;
    // With -i and a live connection, output goes to that connection's status window instead of the
    // calling window.
    timer_set_window(t, (t->follow && conn_is_live(r.conn)) ? timer_status_window(r.conn) : r.window);
    t->command = joined_command(words, w + 2);
    const std::uint64_t now = timer_clock_ms();
    // last_run is the baseline the first run is counted from; -d moves it to the next clock tick.
    t->last_run = r.sw.d ? fresh_millisecond(now) : now;
    // The timer must be in the list before its clock starts, because a failed start removes it
    // from there.
    timer_append(t);
    if (millis && !start_millisecond_clock(t, r.sw)) {
        say(r.window, script_text(5515));
        return 0;
    }
    // The last name is recorded only after the timer is fully started.
    timer_set_last_name(r.name);
    if (r.show)
        say(r.window, script_text(5511, r.name));
    return 1;
}

}  // namespace

int cmd_timer(CommandCall& call)
{
    TimerRequest r;
    if (!read_request(call, r)) {
        say(call.window, script_text(5503));
        return 0;
    }
    // The order matters. /timers is always wild, so its "off" must be caught before stop_matching.
    // The -e switch is checked before "off", so "-e off" runs the timer instead of stopping it.
    if (r.all && r.off)
        return stop_all(r);
    if (r.wild && r.off)
        return stop_matching(r);
    if (r.wild && r.sw.e)
        return run_matching(r);
    if (r.sw.e)
        return run_one(r);
    if (r.off)
        return stop_one(r);
    if (r.words.empty())
        return pause_or_list(r);
    return start_timer(call, r);
}

int cmd_signal(CommandCall& call)
{
    std::size_t idx = 1;
    bool now = false;
    // Any switch word containing an 'n' fires the signal now; other letters are ignored.
    if (call.tokens.size() > 1 && call.tokens[1].size() > 1 && call.tokens[1][0] == '-') {
        now = call.tokens[1].find('n') != std::string::npos;
        idx = 2;
    }
    if (call.tokens.size() <= idx)
        return script_error(nullptr, "signal", {}, 0);
    std::string text;
    std::string params;
    // The text holds every word, and params holds the words after the signal name. For example,
    // "/signal -n ping a b" gives text "ping a b" and params "a b".
    for (std::size_t k = idx; k < call.tokens.size(); ++k) {
        if (!text.empty())
            text += ' ';
        text += call.tokens[k];
        if (k > idx) {
            if (!params.empty())
                params += ' ';
            params += call.tokens[k];
        }
        if (text.size() >= kLongText)
            break;
    }
    // A single word longer than kLongText is cut to the limit here.
    text.resize(std::min(text.size(), kLongText));
    if (call.show) {
        std::string line = "* signal '" + call.tokens[idx] + "'";
        if (!params.empty())
            line += " (" + params + ")";
        line.resize(utf8_cut_length(line, kLongText));
        say(call.window, line);
    }
    // The echo is printed even when events are disabled, and the command still succeeds.
    if (!timer_events_enabled())
        return 1;
    // Firing now reports 0 if nothing fired, while a failure to queue is raised as script error 2.
    if (now)
        return signal_fire_now(text, call.conn, call.script) ? 1 : 0;
    if (!signal_queue(text, call.conn, call.script))
        return script_error(nullptr, "signal", {}, 2);
    return 1;
}

void timer_commands_register()
{
    script_register_command_family("cmd_timer", cmd_timer);
    script_register_command_family("cmd_signal", cmd_signal);
}
