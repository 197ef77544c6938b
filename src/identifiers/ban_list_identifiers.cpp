/*
 * Serves $banlist and $ibl for bans, $iel for exceptions and $iil for invites, each registered
 * with its list kind. chan_list_ident finds the named channel window, then either counts that list
 * or walks to its N-th entry. chan_list_entry_part turns one entry into its mask, its setter, a
 * formatted date or its raw time, as the property asks.
 */
#include "identifiers/ban_list_identifiers.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "model/window_record.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "irc/lists/ban_lists.h"
#include "script/exec/script_types.h"

namespace {

// Reads N; values past the range of int saturate.
long read_n(const std::string& text)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Text that does not begin with a number reads as 0, which makes the caller count the list.
    if (end == text.c_str()) return 0;
    return v;
}

int ident_bans(IdentCall& call)
{
    return chan_list_ident(call, call.variant);
}

}  // namespace

int chan_list_entry_part(const StringNode* entry, std::string& result, int part)
{
    result.clear();
    if (!entry) return 0;
    const std::string_view text = entry->text;
    const std::size_t tab = chan_list_mask_end(text);
    switch (part) {
    case 0:
        result = std::string(tab == std::string_view::npos ? text : text.substr(0, tab));
        break;
    case 1: {
        // Part 1 is the first word after the mask; a following "(...)" is joined to it with '!',
        // so "op (u@h)" gives "op!u@h".
        if (tab == std::string_view::npos) break;
        std::size_t i = tab + 1;
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ') ++end;
        result = std::string(text.substr(i, end - i));
        std::size_t j = end;
        while (j < text.size() && text[j] == ' ') ++j;
        if (!result.empty() && j < text.size() && text[j] == '(') {
            const std::size_t close = text.find(')', j + 1);
            const std::size_t stop = close == std::string_view::npos ? text.size() : close;
            result += '!';
            result += text.substr(j + 1, stop - j - 1);
        }
        break;
    }
    case 2: {
        const long long t = chan_list_entry_time(text);
        // Times below 1 leave parts 2 and 3 empty, and a failed format clears the date.
        if (t < 1) break;
        result = "mmm doo h:nntt";
        if (!time_format_user(static_cast<std::time_t>(t), result, 0)) result.clear();
        break;
    }
    case 3: {
        const long long t = chan_list_entry_time(text);
        if (t >= 1) result = std::to_string(t);
        break;
    }
    default:
        break;
    }
    // Every part is capped at kLongText; the return is 1 only when something was found.
    if (result.size() > kLongText) result.resize(kLongText);
    return result.empty() ? 0 : 1;
}

int chan_list_ident(IdentCall& call, int index)
{
    const int r = ident_args_step(call, 2);
    if (r >= 0) return r;
    call.value->clear();
    WindowRecord* rec = win_find_by_name(ident_arg(call, 0), call.conn());
    // index must be 0, 1 or 2 to pick one of the window's three lists; an unknown channel gives an
    // empty value.
    if (rec && index >= 0 && index <= 2) {
        const long n = read_n(ident_arg(call, 1));
        if (n <= 0) {
            *call.value = std::to_string(strlist_count(rec->chan_lists[index]));
        } else {
            const StringNode* node = rec->chan_lists[index];
            // The walk takes N-1 steps, so an N past the end gives an empty value.
            for (long i = 1; node && i < n; ++i) node = node->next;
            if (node) {
                const std::string_view prop = ident_property(call);
                int part = 0;
                if (text_equal_nocase(prop, "by")) part = 1;
                else if (text_equal_nocase(prop, "date")) part = 2;
                else if (text_equal_nocase(prop, "ctime")) part = 3;
                chan_list_entry_part(node, *call.value, part);
            }
        }
    }
    return ident_finish(call);
}

void ban_list_identifiers_register()
{
    ident_register("banlist(", ident_bans, kChanListBans);
    ident_register("ibl(", ident_bans, kChanListBans);
    ident_register("iel(", ident_bans, kChanListExcepts);
    ident_register("iil(", ident_bans, kChanListInvites);
}
