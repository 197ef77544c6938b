/*
 * Carries out a command picked from a popup menu. menu_popup_command reads the shared
 * popup_context, requires a live connection and a window to run in (except for the MDI popup),
 * marks the context busy and dispatches by popup kind. Script popups go through
 * menu_run_script_item, which finds the item's commands and parameters and hands them to the
 * script executor. The MDI background and channel hotlink popups use the handlers here, finger and
 * links popups use their own, and any other kind goes to a function registered with
 * popup_kind_register. The context is reset only after a kind was handled.
 */
#include "app/popup_commands.h"

#include <QWidget>

#include <string>
#include <vector>

#include "model/connection.h"
#include "app/file_dialogs.h"
#include "app/finger_dialog.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/links_window.h"
#include "app/popup_menus.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "display/backgrounds.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "script/exec/executor.h"
#include "script/popups.h"

namespace {

// Targets longer than 305 bytes are cut to 305.
constexpr std::size_t kShortBuffer = 305;

std::string cut(std::string text, std::size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

std::string numbered(int id)
{
    std::string out;
    text_load_string(id, &out);
    return out;
}

// Where a popup's command runs: the popup's window when it is still a
// window, else the active window of that connection, else its status
// window.
QWidget* command_window(Connection* conn)
{
    // The popup's own window wins only while it is still a window record; after that, the active
    // window is used if it belongs to the same connection, then the connection's status window,
    // else null.
    QWidget* w = popup_context.window.data();
    if (w && win_record_of(w))
        return w;
    if (QWidget* active = win_active.get(); active && win_record_of(active) &&
                                            conn_of_window(active) == conn)
        return active;
    if (conn && conn->status_window && win_record_of(conn->status_window))
        return conn->status_window;
    return nullptr;
}

// The MDI background popup's commands.
int mdi_command(int id)
{
    // The file dialog starts at the current picture, or at the settings folder when none is set; a
    // cancelled dialog stays silent, and the beep comes only when a chosen file could not be set.
    if (id == 7000) {
        std::vector<std::string> chosen;
        std::string start = bg_mdi_file();
        if (start.empty())
            start = settings_dir;
        if (file_dialog_run(win_frame_handle(), kFileDialogFile, start, numbered(5101), "",
                            chosen) == 1 &&
            !chosen.empty() && !bg_mdi_set_picture(chosen.front()))
            beep_error(0);
        return 1;
    }
    if (id == 7001) {
        bg_mdi_clear();
        if (QWidget* mdi = win_mdi_handle())
            mdi->update();
        return 1;
    }
    // The five ids map onto modes 0..4; for example, 7004 sets mode 2.
    if (id >= 7002 && id <= 7006) {
        bg_mdi_set_mode(id - 7002);
        if (QWidget* mdi = win_mdi_handle())
            mdi->update();
        return 1;
    }
    if (id == 7020) {
        frame_options_at(6, 2);  // the options at the display page
        return 1;
    }
    beep_error(0);
    return 1;
}

// The channel-name hotlink popup's commands.
int channel_hotlink_command(int id, QWidget* window, Connection* conn)
{
    std::string channel = popup_context.saved.hotlink;
    // An empty hotlink or one holding a space is dropped, so the command always receives exactly
    // one word.
    if (channel.empty() || channel.find(' ') != std::string::npos)
        return 1;
    // Only 7000, 7001 and 7002 have a command; any other id does nothing.
    const char* word = id == 7000 ? "join" : id == 7001 ? "names" : id == 7002 ? "topic" : nullptr;
    if (!word)
        return 1;
    // Run exactly as it stands: the channel name is text a server sent.
    script_exec_plain_command(window, std::string(word) + " " + channel, conn, 0);
    return 1;
}

}  // namespace

int menu_run_script_item(QWidget* window, int file_kind, int id, const std::string& target_in,
                         Connection* conn)
{
    std::string target = cut(target_in, kShortBuffer);
    // For query and nick-list popups, a hotlink under the popup replaces the target (also cut),
    // and failing that the saved second word does (not cut).
    if ((file_kind == kPopupFileQuery || file_kind == kPopupFileNicklist)) {
        if (!popup_context.saved.hotlink.empty())
            target = cut(popup_context.saved.hotlink, kShortBuffer);
        else if (!popup_context.saved.second.empty())
            target = popup_context.saved.second;
    }
    StringNode* line = nullptr;
    std::string commands;
    ScriptFile* script = nullptr;
    StringNode* lines = popup_lines_of_kind(file_kind);
    // An id with no command beeps and returns 0 without running anything.
    if (!popup_command_of_id(id, lines, &line, &commands, &script)) {
        beep_error(0);
        return 0;
    }
    WindowRecord* rec = win_record_of(window);
    const int type = rec ? rec->type : -1;
    std::string params;
    bool has_params = false;
    // Query popups, and the menu bar over a query or notify window, always pass parameters, even
    // empty ones: the target, or else the window's selected text. The channel-like cases below
    // pass the list selection only when it is non-empty, and null otherwise.
    if (file_kind == kPopupFileQuery ||
        (file_kind == kPopupFileMenubar && (type == kWinQuery || type == kWinNotify))) {
        params = target;
        if (params.empty())
            params = popup_window_selection_text(window);
        has_params = true;
    } else if (file_kind == kPopupFileChannel || file_kind == kPopupFileNicklist ||
               ((file_kind == kPopupFileMenubar || file_kind == kPopupFileCustom) &&
                (type == kWinChannel || (type == kWinCustom && rec->listbox.get())))) {
        params = popup_list_selection(rec);
        has_params = !params.empty();
    }
    // A "{" block runs from a copy of its lines, so that the run ends with
    // the block and never goes on into the items after it.
    StringNode* block = commands[0] == '{' ? popup_block_copy(line, commands) : nullptr;
    int r = script_exec_command(window, block, commands.c_str(), has_params ? params.c_str() : nullptr,
                                1, script, conn);
    strlist_free(&block);
    // A custom popup file is unloaded after every run, so each use loads it again.
    if (file_kind == kPopupFileCustom)
        popup_file_unload_kind(kPopupFileCustom);
    if (!r)
        beep_error(0);
    return r ? 1 : 0;
}

namespace {
// Kinds outside 0..32 are ignored by popup_kind_register and count as unhandled at dispatch.
constexpr int kPopupKindSlots = 33;
PopupKindCommandFn g_kind_commands[kPopupKindSlots] = {};
}  // namespace

void popup_kind_register(int kind, PopupKindCommandFn fn)
{
    if (kind >= 0 && kind < kPopupKindSlots)
        g_kind_commands[kind] = fn;
}

int menu_popup_command(int id)
{
    PopupContext& pc = popup_context;
    // A pick that arrives while a command is still running, or with no popup open, is refused with
    // 0.
    if (pc.busy || pc.kind == kPopupNone)
        return 0;
    // Stops the popup timer that aboutToHide starts, so the context is not dropped while the
    // command runs.
    frame_timer_stop(FRAME_TIMER_POPUP);
    const int kind = pc.kind;
    Connection* conn = pc.conn;
    // Only the MDI popup runs without a connection and a window.
    if (kind != kPopupMdi) {
        if (!conn_is_live(conn))
            return 0;
    }
    QWidget* window = kind == kPopupMdi ? nullptr : command_window(conn);
    if (kind != kPopupMdi && !window)
        return 0;
    pc.busy = 1;
    int handled = 1;
    switch (kind) {
    case kPopupStatus:
    case kPopupChannel:
    case kPopupQuery:
    case kPopupNicklist:
        menu_run_script_item(window, kind, id, std::string(), conn);
        break;
    case kPopupCustom:
    case kPopupCustomToolbar:
        menu_run_script_item(window, kPopupFileCustom, id, std::string(), conn);
        break;
    case kPopupMenubar:
        menu_run_script_item(window, kPopupFileMenubar, id, std::string(), conn);
        break;
    case kPopupMdi:
        mdi_command(id);
        break;
    case kPopupChannelHotlink:
        channel_hotlink_command(id, window, conn);
        break;
    case kPopupFinger:
        menu_finger_command(id, window, conn);
        break;
    case kPopupLinks:
        menu_links_command(id, window, conn);
        break;
    default:
        if (kind >= 0 && kind < kPopupKindSlots && g_kind_commands[kind])
            g_kind_commands[kind](id, window, conn);
        else
            handled = 0;
        break;
    }
    // Busy is cleared whether or not the kind was handled; an unhandled kind returns 0 and leaves
    // the context as it was.
    pc.busy = 0;
    if (handled)
        menu_popup_reset();
    return handled;
}

