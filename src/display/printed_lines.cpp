#include "display/printed_lines.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

#include "display/child_layout.h"
#include "display/child_controls.h"
#include "display/window_queries.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "display/nick_list.h"
#include "display/wrap.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"

namespace {

int g_added_id = 0;
int g_sound_id = 0;

// A highlight entry's sound: the program's beep or its sound file.
void play_highlight_sound(const LinePrinted& line)
{
    if (line.event != kPrintHighlighted || !line.match)
        return;
    if (line.match->sound_kind == 1)
        beep_error(0);
    else if (line.match->sound_kind == 2 && print_hooks.play_sound)
        print_hooks.play_sound(line.rec->conn, line.match->sound_file);
}

// 1 when nothing printed into the window now can be seen: it is minimised
// or hidden, its text area is hidden, or another MDI window is maximised
// over it. Lines printed there are cut when they are first painted (or
// searched or marked), not as they come.
bool out_of_sight(WindowRecord* rec)
{
    QWidget* hwnd = rec->hwnd.get();
    QWidget* frame = win_container(hwnd);
    if (!frame || frame->isMinimized() || !frame->isVisible())
        return true;
    if (auto* text = qobject_cast<QWidget*>(rec->text_area.object()); text && !text->isVisible())
        return true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        QMdiArea* area = sub->mdiArea();
        QMdiSubWindow* top = area ? area->currentSubWindow() : nullptr;
        if (top && top != sub && top->isMaximized() && top->isVisible())
            return true;
    }
    return false;
}

}  // namespace

int printed_line_width(WindowRecord* rec)
{
    if (!rec || !rec->hwnd.get())
        return 0;
    // Parts that become lines of their own cannot be cut later: they are
    // cut now, at the width the area has, seen or not.
    if (print_options.wrap_mode < 0)
        return wrap_area_width(rec);
    // A window that follows its newest line paints only the lines in view,
    // at most once per paint gap: a flood's lines that scroll past before
    // the next paint are cut only when the view moves back over them.
    if (out_of_sight(rec) || (rec->scroll_pos >= rec->scroll_end && !line_buffer_held(rec)))
        return 0;
    return wrap_area_width(rec);
}

void printed_line_cut(WindowRecord* rec, std::string_view whole, int prefix, int width,
                      std::vector<WrapPart>& parts)
{
    WrapInput in;
    in.text = whole;
    in.prefix = prefix;
    in.wrap_mode = print_options.wrap_mode;
    in.indent = print_options.indent;
    in.width = width;
    in.rec = rec;
    if (in.wrap_mode <= 0 && width > 0)
        in.measurer = &wrap_measurer_for(rec);
    // A line with no room to be cut (a window not laid out yet, or one that
    // follows its newest line and cuts lines when they come into view) is
    // kept whole: its encoding need not be looked at.
    if (wrap_no_room(in) && whole.size() <= kLongText) {
        wrap_cut_line(in, parts, nullptr);
        return;
    }
    const std::string_view text = whole.substr(static_cast<std::size_t>(prefix));
    const int multibyte = !rec->debug_raw && lang_setting_multibyte;
    const int saved_mbcp = font_mbcp;
    if (multibyte)
        font_set_mbcp(rec->font_charset);
    in.utf8 = draw_line_is_utf8(rec, text);
    in.multibyte = multibyte;
    wrap_cut_line(in, parts, nullptr);
    if (multibyte)
        font_mbcp = saved_mbcp;
}

void printed_lines_follow(const LinesAdded& added)
{
    WindowRecord* rec = added.rec;
    if (!win_is_record(rec))
        return;
    if (added.countdown && !frame_timer_is_running(FRAME_TIMER_COUNTDOWNS))
        frame_timer_start(FRAME_TIMER_COUNTDOWNS, 100);
    // At the end the view follows (and repaints); scrolled back only the
    // scroll bar is brought up to date.
    if (added.follow) {
        draw_buffer(rec, nullptr, WinRect{});
        win_follow_scroll(rec);
    } else {
        win_recalc_scroll(rec, 0);
    }
    // Activity: raised only for windows the user is not looking at.
    if (added.activity)
        win_raise_activity(rec, added.activity);
    QWidget* hwnd = rec->hwnd.get();
    if (added.beep == 2 && opt(OPT_BEEP_BUFFER) && hwnd && !win_is_minimised(hwnd) && win_is_visible(hwnd)) {
        beep_error(0);
    } else if (added.beep) {
        if (display_beep_setting(rec) && !win_is_in_view(hwnd))
            beep_error(0);
    }
}

int display_countdown_step()
{
    int busy = 0;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (nicklist_countdown_step(rec))
            busy = 1;
        if (rec->print_countdown > 0) {
            rec->print_countdown = std::max(0, rec->print_countdown - 100);
            if (rec->print_countdown > 0)
                busy = 1;
        }
    }
    return busy;
}

void printed_lines_install()
{
    lines_added.add_once(g_added_id, kLinesAddedDisplay, printed_lines_follow);
    line_printed.add_once(g_sound_id, kPrintedSound, play_highlight_sound);
}
