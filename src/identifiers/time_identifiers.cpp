/*
 * Time and date identifiers. Handlers format the current or a given time through
 * time_format_value, durations through time_duration_for_script, and uptimes from the millisecond
 * counter time_ticks_ms. Each connection's connect moment is kept in a record slot that a
 * link-stage listener, added in time_identifiers_register, sets and resets; time_connected_ms
 * reads it back, so server uptime stays 0 until that registration has run and a link has reached
 * stage 1.
 */
#include "identifiers/time_identifiers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "model/connection.h"
#include "app/startup.h"
#include "core/number_text.h"
#include "core/record_slots.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "identifiers/tokens.h"
#include "irc/link/close.h"
#include "platform/platform_utils.h"
#include "script/exec/script_text.h"

namespace {

// The millisecond counter when the connection's link was set up; 0 while it
// is not.
RecordSlot<std::uint64_t> connected_at_slot;
// Listener handle passed by reference to add_once.
int link_stage_listener = 0;

// "time" gives only the clock, "date" only the day; every other word, "gmt" included, gets the
// full form.
const char* default_format(std::string_view word)
{
    if (text_equal_nocase(word, "time"))
        return "HH:nn:ss";
    if (text_equal_nocase(word, "date"))
        return "dd/mm/yy";
    return "ddd mmm dd HH:nn:ss yyyy";
}

int id_asctime(IdentCall& call)
{
    const std::string_view word = ident_word(call);
    // Without parentheses the answer is now, in the word's default form, in local time.
    const bool has_args = call.name.find('(') != std::string_view::npos;
    std::string out;
    if (!has_args) {
        time_format_value(std::time(nullptr), default_format(word), false, out);
        *call.value = out;
        return 2;
    }
    const int r = ident_args_range(call, 1, 2, true);
    if (r >= 0)
        return r;
    const bool gmt = text_equal_nocase(word, "gmt");
    const std::string& a = ident_arg(call, 0);
    // Two arguments: a time number and a format. One numeric argument: that time in the default
    // form. Any other single argument is a format applied to now. Only the word "gmt" formats in
    // GMT.
    if (ident_arg_count(call) == 2) {
        if (!a.empty() && !ident_arg(call, 1).empty())
            time_format_value(static_cast<std::time_t>(std::strtoll(a.c_str(), nullptr, 10)), ident_arg(call, 1),
                              gmt, out);
    } else if (arg_is_number(a)) {
        time_format_value(static_cast<std::time_t>(std::strtoll(a.c_str(), nullptr, 10)), default_format(word), gmt,
                          out);
    } else if (!a.empty()) {
        time_format_value(std::time(nullptr), a, gmt, out);
    }
    return ident_result(call, out);
}

int id_date(IdentCall& call)
{
    const std::string_view word = call.name;
    // Any word not listed, "date" included, gets "dd/mm/yy".
    const char* format = text_equal_nocase(word, "adate")      ? "mm/dd/yy"
                         : text_equal_nocase(word, "fulldate") ? "ddd mmm dd HH:nn:ss yyyy"
                         : text_equal_nocase(word, "day")      ? "dddd"
                                                               : "dd/mm/yy";
    time_format_value(std::time(nullptr), format, false, *call.value);
    return 2;
}

int id_ctime(IdentCall& call)
{
    std::string out;
    if (!ident_arg(call, 0).empty())
        time_parse_date(ident_arg(call, 0), out);
    return ident_result(call, out);
}

int id_duration(IdentCall& call)
{
    std::string out;
    const int mode = ident_arg_count(call) == 2 ? text_to_int_clamped(ident_arg(call, 1)) : 0;
    if (!ident_arg(call, 0).empty())
        time_duration_for_script(ident_arg(call, 0), mode, out);
    return ident_result(call, out);
}

int id_uptime(IdentCall& call)
{
    std::string out;
    // Without parentheses the answer is the server connection's uptime in whole seconds.
    if (call.name.find('(') == std::string_view::npos) {
        const std::uint64_t ms = time_connected_ms(call.conn());
        *call.value = std::to_string(ms / 1000u);
        return 2;
    }
    const int r = ident_args_range(call, 1, 2, true);
    if (r >= 0)
        return r;
    const std::string& kind = ident_arg(call, 0);
    std::uint64_t ms = 0;
    // "kest" counts from app start and "system" gives the raw counter; an unknown kind gives 0.
    if (text_equal_nocase(kind, "kest")) {
        const std::uint64_t now = time_ticks_ms();
        ms = now > app_start_ms ? now - app_start_ms : 0;
    } else if (text_equal_nocase(kind, "server")) {
        ms = time_connected_ms(call.conn());
    } else if (text_equal_nocase(kind, "system")) {
        ms = time_ticks_ms();
    }
    const int mode = ident_arg_count(call) == 2 ? text_to_int_clamped(ident_arg(call, 1)) : 0;
    // Modes 1 and 2 give duration text (2 drops the seconds), 3 whole seconds, and any other mode
    // milliseconds.
    if (mode == 1 || mode == 2)
        time_duration_for_script(std::to_string(ms / 1000u), mode == 2 ? 2 : 0, out);
    else if (mode == 3)
        out = std::to_string(ms / 1000u);
    else
        out = std::to_string(ms);
    return ident_result(call, out);
}

int id_ticks(IdentCall& call)
{
    *call.value = std::to_string(time_ticks_ms());
    return 2;
}

int id_stamp(IdentCall& call)
{
    const std::string_view w = call.name;
    // Any word other than the three listed selects kind 3.
    const int kind = text_equal_nocase(w, "timestampfmt") ? 0
                     : text_equal_nocase(w, "timestamp")  ? 1
                     : text_equal_nocase(w, "logstampfmt") ? 2
                                                           : 3;
    time_stamp_text(*call.value, kind);
    return 2;
}

int id_os(IdentCall& call)
{
    os_detect_version(call.value);
    return 2;
}

} // namespace

void time_format_value(std::time_t t, std::string_view format, bool gmt, std::string& out)
{
    // Times before 1970 are not time numbers: they give nothing, as times
    // past the range of the conversion do.
    if (t < 0) {
        out.clear();
        return;
    }
    out.assign(format);
    // time_format_user rewrites the format text in place; when it fails the result is empty rather
    // than a half-made text.
    if (!time_format_user(t, out, gmt ? 1 : 0))
        out.clear();
}

void time_duration_for_script(std::string_view n, int mode, std::string& out)
{
    out.clear();
    if (arg_is_number(n)) {
        double v = std::floor(number_read(n));
        // Mode 2 drops the seconds once past a minute: 125 becomes 120. The value is then written
        // as a whole number, and only mode 3 reaches the formatter unchanged; text that is no
        // number goes through as it is, with its mode.
        if (mode == 2 && v > 60)
            v = std::floor(v / 60) * 60;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%0.0f", v);
        time_duration_text(buf, out, mode == 3 ? 3 : 0);
        return;
    }
    time_duration_text(n, out, mode);
}

std::uint64_t time_connected_ms(Connection* conn)
{
    // 0 for a connection that is not live or not connected, or whose slot is unset.
    if (!conn_is_live(conn) || !conn_is_connected(conn))
        return 0;
    const std::uint64_t* at = conn->state_slots.find(connected_at_slot);
    if (!at || !*at)
        return 0;
    const std::uint64_t now = time_ticks_ms();
    // A counter that reads at or before the stored moment gives 0 rather than wrapping around.
    return now > *at ? now - *at : 0;
}

void time_identifiers_register()
{
    // The connect time of each link, for $uptime.
    irc_link_stage.add_once(link_stage_listener, kStageOnlineTime, [](int stage, Connection* conn) {
        if (!conn)
            return;
        // Stage 1: the link is connected; 0 a new attempt, 2 torn down.
        if (stage == 1)
            conn->state_slots.get(connected_at_slot) = time_ticks_ms();
        else if (stage == 0 || stage == 2)
            conn->state_slots.get(connected_at_slot) = 0;
    });
    static const struct {
        const char* family;
        IdentHandler handler;
    } kFamilies[] = {
        {"id_asctime", id_asctime}, {"id_date", id_date},           {"id_day", id_date},
        {"id_ctime", id_ctime},     {"id_duration", id_duration},   {"id_uptime", id_uptime},
        {"time_ticks_ms", id_ticks}, {"time_stamp_text", id_stamp}, {"os_detect_version", id_os},
    };
    for (const auto& f : kFamilies)
        ident_register_family(f.family, f.handler);
}
