/*
 * Flashes windows and the main window to draw the user's eye. Each flashed window has at most one
 * entry in a shared list, and a single 500 ms frame timer steps every entry through four phases:
 * alerts on phases 0 and 2, the flash title on the main window on phases 1 and 3, and the sound on
 * phase 0. An entry ends when its window goes, when it is seen after having been out of view, or
 * when its repeat count runs out. When the list empties, the timer is stopped. Printed lines start
 * flashes through the line-printed signal that flash_install hooks.
 */
#include "display/flashing.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>

#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "platform/app_messages.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "display/highlight.h"
#include "display/print_requests.h"
#include "model/line_buffer.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

Signal<void(int op)> flash_tray_update;

namespace {

struct Flashing {
    QPointer<QWidget> window;
    FlashEntry entry;
    // Set on the first tick the window is out of view, so that a window already in view when the
    // flash starts does not end it at once.
    bool was_unseen = false;   // out of the user's view at some tick
};
std::vector<Flashing> g_flash;
// Lets flash_stop restore the frame's title only when a flash has actually replaced it.
bool g_title_changed = false;   // a flash put its own title on the main window

QWidget* main_window()
{
    QWidget* mdi = win_mdi_handle();
    return mdi ? mdi->window() : nullptr;
}

bool app_active()
{
    return frame_app_active() != 0;
}

std::string program_title()
{
    return frame_title();
}

Flashing* find(QWidget* window)
{
    for (Flashing& f : g_flash)
        if (f.window && f.window.data() == window)
            return &f;
    return nullptr;
}

void set_main_title(const QString& title)
{
    if (QWidget* frame = main_window()) {
        g_title_changed = true;
        frame->setWindowTitle(title);
    }
}

std::string flash_sound_file()
{
    return print_hooks.flash_sound_file ? print_hooks.flash_sound_file() : std::string();
}

// The flash event's sound as the Sounds page sets it: none (0), the beep
// (1, kept as "beep") or a file (2).
int flash_sound_mode(const std::string& value)
{
    return value.empty() ? 0 : text_equal_nocase(value, "beep") ? 1 : 2;
}

// A new entry (an older one of the window is replaced).
FlashEntry& add(QWidget* window)
{
    // Stopping first keeps the list at one entry per window; the new entry starts at phase 0 with
    // no countdowns.
    flash_stop(window);
    g_flash.push_back({window, FlashEntry(), false});
    FlashEntry& e = g_flash.back().entry;
    e.window = window;
    e.sound_file = flash_sound_file();
    e.sound = flash_sound_mode(e.sound_file);
    std::string pattern;
    text_load_string(4601, &pattern);
    const std::size_t at = pattern.find("%s");
    // The loaded pattern's first "%s" becomes the program title; a pattern without one is used as
    // it is.
    e.title = at == std::string::npos ? pattern : pattern.replace(at, 2, program_title());
    return e;
}

void ensure_timer()
{
    // Setting the handler and starting the timer again on every start is harmless, so callers need
    // not know whether a flash is running.
    frame_set_timer_handler(FRAME_TIMER_FLASH, [](int) { flash_tick(); });
    frame_timer_start(FRAME_TIMER_FLASH, 500);
}

}  // namespace

FlashEntry* flash_find(QWidget* window)
{
    Flashing* f = find(window);
    return f ? &f->entry : nullptr;
}

void flash_start(QWidget* window, const HighlightEntry* entry)
{
    QWidget* frame = main_window();
    if (!window)
        window = frame;
    if (!window)
        return;
    if (window == frame) {
        // The main window is never flashed while the application is active.
        if (app_active())
            return;
    } else {
        if (!win_needs_highlight(window))
            return;
        WindowRecord* rec = win_record_of(window);
        if (!rec && window->isWindow())
            return;
        // A child window that is hidden is replaced by the main window as the flash target.
        if (!window->isWindow() || !window->isVisible())
            window = frame;
        if (!window)
            return;
    }
    // A plain repeat request does not restart a window already flashing; one with a highlight
    // entry replaces it.
    if (find(window) && !entry)
        return;
    FlashEntry& e = add(window);
    if (entry) {
        if (!entry->message.empty())
            e.title = program_title() + " " + entry->message;
        e.sound = entry->sound;
        e.sound_file = entry->sound_file;
        if (entry->flash_count > 0)
            e.sound_countdown = entry->flash_count + 1;
    }
    if (app_active())
        e.sound_countdown = 2;
    ensure_timer();
}

void flash_stop(QWidget* window)
{
    for (auto it = g_flash.begin(); it != g_flash.end(); ++it) {
        if (it->window.data() != window)
            continue;
        g_flash.erase(it);
        // The frame's own title comes back, not the one it showed when the
        // flash began: that one may hold the caption of a window maximised
        // then, which the next maximised window's caption would follow.
        if (g_title_changed) {
            g_title_changed = false;
            frame_update_title();
        }
        // After the title is back: the icon's tip takes it.
        if (window && window == main_window())
            flash_tray_update.fire(4);
        return;
    }
}

void flash_stop_main()
{
    if (QWidget* frame = main_window())
        flash_stop(frame);
}

void flash_tick()
{
    if (g_flash.empty()) {
        frame_timer_stop(FRAME_TIMER_FLASH);
        return;
    }
    QWidget* frame = main_window();
    std::vector<QWidget*> finished;
    for (std::size_t i = 0; i < g_flash.size(); ++i) {
        Flashing& f = g_flash[i];
        FlashEntry& e = f.entry;
        // Gone, or seen again after it was out of view: the entry ends.
        QWidget* w = f.window.data();
        // For the main window, seen means the application is active; for any other window, it
        // means the window no longer needs highlighting.
        const bool seen = w && (w == frame ? app_active() : !win_needs_highlight(w));
        if (!w || (seen && f.was_unseen))
            e.stop_countdown = -1;
        if (!seen)
            f.was_unseen = true;
        if (e.stop_countdown == -1) {
            finished.push_back(w);
            continue;
        }
        if (e.phase == 3) {
            // For example, a stop_countdown of 3 becomes 2 after the first cycle and 1 after the
            // second, which turns into -1, so the entry ends on the next tick. At 0, the flash has
            // no count limit.
            if (e.stop_countdown > 0 && --e.stop_countdown == 1)
                e.stop_countdown = -1;
            if (e.sound_countdown > 1 && --e.sound_countdown == 1)
                e.sound = 0;
        }
        if (e.phase == 0 || e.phase == 2) {
            QApplication::alert(w, 500);
            if (w == frame)
                flash_tray_update.fire(4);
        } else if (w == frame) {
            std::string title = e.title;
            // The title is evaluated again on each title phase, so identifiers in it show current
            // values.
            ident_eval_text(nullptr, &title, nullptr, nullptr, 0, -1, -1, nullptr, conn_current());
            set_main_title(QString::fromStdString(title));
            flash_tray_update.fire(3);
        }
        if (e.phase == 0) {
            if (e.sound == 1)
                beep_error(0);
            else if (e.sound == 2 && print_hooks.play_sound) {
                WindowRecord* rec = win_record_of(w);
                print_hooks.play_sound(rec ? rec->conn : conn_current(), e.sound_file);
            }
        }
        // The phase wraps from 3 back to 0.
        e.phase = (e.phase + 1) & 3;
    }
    // Stopped only after the loop, because flash_stop erases from the list being walked.
    for (QWidget* w : finished)
        flash_stop(w);
    // Entries of windows that went.
    for (auto it = g_flash.begin(); it != g_flash.end();)
        it = it->window ? it + 1 : g_flash.erase(it);
    if (g_flash.empty())
        frame_timer_stop(FRAME_TIMER_FLASH);
}

void flash_free_all()
{
    while (!g_flash.empty())
        flash_stop(g_flash.front().window.data());
    g_flash.clear();
    frame_timer_stop(FRAME_TIMER_FLASH);
}

void flash_start_for_print(WindowRecord* rec, const HighlightMatch* match)
{
    if (!win_is_record(rec))
        return;
    const HighlightEntry* entry = nullptr;
    // Only an entry still in the current highlight list is used, found by its address.
    if (match && match->entry)
        for (const HighlightEntry& e : highlight_entries)
            if (&e == match->entry)
                entry = &e;
    flash_start(rec->hwnd.get(), entry);
}

void flash_request(const FlashRequest& request)
{
    QWidget* window = request.window;
    QWidget* frame = main_window();
    if (!window)
        window = frame;
    if (!window)
        return;
    HighlightEntry entry;
    entry.sound_file = flash_sound_file();   // -w gives the flash event's sound
    // Mode 2 takes the flash event's sound setting; modes 0 and 1 are used as given.
    entry.sound = request.sound_mode == 2 ? flash_sound_mode(entry.sound_file) : request.sound_mode;
    // For example, a beep_count of 3 gives a flash_count of 2.
    entry.flash_count = request.beep_count > 0 ? request.beep_count - 1 : 0;
    flash_start(window, &entry);
    QWidget* target = window;
    // flash_start may have moved the flash to the main window, so the title and repeat count go to
    // whichever entry exists.
    if (!find(target))
        target = frame;
    if (Flashing* f = find(target)) {
        if (request.has_title)
            f->entry.title = request.title;
        if (request.repeat_count > 0)
            f->entry.stop_countdown = request.repeat_count;
    }
}

namespace {

int g_printed_id = 0;

void flash_after_print(const LinePrinted& line)
{
    if (line.event == kPrintHighlighted && line.match && line.match->flash)
        flash_start_for_print(line.rec, line.match);
    else if (line.event == kPrintFlash)
        flash_start_for_print(line.rec, nullptr);
}

}  // namespace

void flash_install()
{
    // add_once with the stored id avoids a second hook when flash_install is called again.
    line_printed.add_once(g_printed_id, kPrintedFlash, flash_after_print);
}

void flash_uninstall()
{
    line_printed.drop(g_printed_id);
}
