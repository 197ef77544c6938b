// The per-window options and the system-menu commands of the windows.
#include "app/editbox_options_dialog.h"
#include "app/nicklist_options_dialog.h"
#include "app/window_options.h"
#include "model/window_speech.h"

#include "app/child_window.h"
#include "app/confirm.h"
#include "app/desktop_switch.h"
#include "app/events_dialog.h"
#include "app/file_dialogs.h"
#include "app/font_dialog.h"
#include "app/frame_layout.h"
#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/window_ops.h"
#include "bars/tips.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "display/backgrounds.h"
#include "display/fonts.h"
#include "model/line_buffer.h"
#include "display/logging.h"
#include "display/window_buffer.h"
#include "display/window_lines.h"
#include "irc/dispatch/membership.h"
#include "platform/platform_utils.h"
#include "script/exec/executor.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

// The eight default event numbers, in the order of kGlobalEvents; win_events_load_default fills
// them from the "events" key "default", and win_events_save with no record writes them back there.
int win_events_default[kWinEventCount] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// DCC chat and file-server windows are queries whose name-keyed options use the nick, not the
// whole window name.
bool is_chat(const WindowRecord* rec)
{
    return rec->type == kWinQuery && (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve);
}

// The message window is a query of its own subtype; its options are stored under a fixed word,
// whatever its name.
bool is_message_window(const WindowRecord* rec)
{
    return rec->type == kWinQuery && rec->subtype == kQueryMessages;
}

// A chat window's name is "Chat nick" (or the file server's form): the key
// is the text after the first blank.
std::string chat_nick(const WindowRecord* rec)
{
    const std::size_t blank = rec->name.find(' ');
    // Worked example: "Chat bob" gives "bob". A name with no blank is used whole.
    return blank == std::string::npos ? std::string(rec->name) : rec->name.substr(blank + 1);
}

// The per-window key of the name-keyed options: the name, the chat's nick,
// or the message window's own word.
std::string named_key(const WindowRecord* rec, const char* message_key)
{
    // The message window is tested first, so it always gets the fixed word even though it is also
    // a query.
    if (is_message_window(rec))
        return message_key;
    if (is_chat(rec))
        return chat_nick(rec);
    return rec->name;
}

// Reads a key of a section of the main settings file, up to 256 characters. An empty key reads
// nothing and gives an empty string, so a window kind without a key reads every option as unset.
std::string read_main(const char* section, const std::string& key)
{
    std::string out;
    if (!key.empty())
        ini_read(section, key.c_str(), "", out, 256, main_ini_path);
    return out;
}

void write_main(const char* section, const std::string& key, const char* value)
{
    // An empty key writes nothing, so windows without a key (custom windows) keep none of these
    // options.
    if (!key.empty())
        ini_write(section, key.c_str(), value, main_ini_path);
}

// Case-insensitive. "OFF" gives 0, "On" gives 1, and anything else (a missing key, "yes") gives 2,
// the default.
int tristate_of(const std::string& value)
{
    if (text_equal_nocase(value, "off"))
        return 0;
    if (text_equal_nocase(value, "on"))
        return 1;
    return 2;
}

// The actions of the window's system menu with these ids (in its submenus too).
void collect(QMenu* menu, std::vector<QAction*>& out)
{
    if (!menu)
        return;
    // Only leaf actions are collected; an action that opens a submenu is walked into, never
    // returned itself.
    for (QAction* a : menu->actions()) {
        if (a->menu())
            collect(a->menu(), out);
        else
            out.push_back(a);
    }
}

// Finds the first item whose data is an int equal to the id. Gives null for a window without a
// system menu or without such an item, so every tick below is then a no-op.
QAction* sys_action(WindowRecord* rec, int id)
{
    if (!rec->system_menu)
        return nullptr;
    std::vector<QAction*> all;
    collect(rec->system_menu.get(), all);
    for (QAction* a : all)
        if (a->data().typeId() == QMetaType::Int && a->data().toInt() == id)
            return a;
    return nullptr;
}

void tick(WindowRecord* rec, int id, bool on)
{
    if (QAction* a = sys_action(rec, id)) {
        a->setCheckable(true);
        a->setChecked(on);
    }
}

// The three items of a tri-state choice: default, on, off.
void tick_tristate(WindowRecord* rec, const int (&ids)[3], int value)
{
    for (int id : ids)
        tick(rec, id, false);
    // Worked example: value 1 ticks ids[1] (on), 0 ticks ids[2] (off), and anything else ticks
    // ids[0] (default). Clearing all three first leaves exactly one ticked.
    tick(rec, ids[value == 1 ? 1 : value == 0 ? 2 : 0], true);
}

// Stores a tri-state value: 1 "on", 0 "off", anything else the default
// (the key goes). Returns the value kept.
int set_tristate(WindowRecord* rec, const char* section, const std::string& key, const int (&ids)[3],
                 int value)
{
    // For example, -5 or 7 becomes 2.
    if (value != 0 && value != 1)
        value = 2;
    tick_tristate(rec, ids, value);
    // The default passes a null value, the "key goes" case of the rule above.
    write_main(section, key, value == 1 ? "on" : value == 0 ? "off" : nullptr);
    return value;
}

// Each triple is ordered default, on, off, matching the menu commands below: 297 sets 2, 298 sets
// 1, 299 sets 0.
constexpr int kBeepIds[3] = {297, 298, 299};
constexpr int kFlashIds[3] = {300, 301, 302};
constexpr int kStampIds[3] = {262, 263, 264};
constexpr int kSpeechIds[3] = {286, 287, 288};
constexpr int kTipsIds[3] = {304, 305, 306};

// The eight event numbers in their stored order, where they live in the
// membership settings.
int MembershipSettings::* const kGlobalEvents[kWinEventCount] = {
    &MembershipSettings::joins_in, &MembershipSettings::parts_in,  &MembershipSettings::quits_in,
    &MembershipSettings::kicks_in, &MembershipSettings::modes_in,  &MembershipSettings::topics_in,
    &MembershipSettings::ctcps_in, &MembershipSettings::nicks_in,
};
// Same order as kGlobalEvents, so index i names the same event in the global and the per-channel
// settings.
int ChannelMembership::* const kChannelEvents[kWinEventCount] = {
    &ChannelMembership::show_joins_in, &ChannelMembership::show_parts_in,  &ChannelMembership::show_quits_in,
    &ChannelMembership::show_kicks_in, &ChannelMembership::show_modes_in,  &ChannelMembership::show_topics_in,
    &ChannelMembership::show_ctcps_in, &ChannelMembership::show_nicks_in,
};

// Gives the comma-joined form that win_events_parse reads back. For example, {1,0,2,0,0,0,0,0}
// gives "1,0,2,0,0,0,0,0".
std::string events_text(const int (&v)[kWinEventCount])
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    return buf;
}

void place_at_default(QWidget* hwnd)
{
    // Place and size both unset: the cascade gives what a new window gets.
    int l = kUnsetCoord, t = kUnsetCoord, w = kUnsetCoord, h = kUnsetCoord;
    // Fills the unset values as a new window would get them, depending on whether the window is an
    // MDI child.
    win_default_position(&l, &t, &w, &h, win_is_mdi_child(hwnd));
    win_op_place(hwnd, l, t, w, h, 0);
}

void reset_position(QWidget* hwnd)
{
    // Drops the kept position first, then moves the window to the default place.
    win_clear_position(hwnd, 0);
    place_at_default(hwnd);
}

void choose_background(WindowRecord* rec)
{
    // The dialog title is numbered text 6109 with its '&' accelerator marks removed.
    std::string title = text_load_string(6109);
    std::erase(title, '&');
    // The picture dialog with its preview; it starts where the last choice
    // was left, else in the settings folder.
    if (filedlg_state().remembered_folder.empty())
        filedlg_state().remembered_folder = settings_dir;
    // Stops unless the dialog returned 1. The record is rechecked because the window may have
    // closed while the dialog was open.
    if (filedlg_open(rec->hwnd.get(), 6, title, nullptr, 4) != 1 || !win_is_record(rec))
        return;
    std::string chosen;
    filedlg_selected_file(1, chosen);
    // A picture that bg_set_picture refuses gives an error beep.
    if (!bg_set_picture(rec, chosen))
        beep_error(0);
}

// 276: a picture window's picture into a file of the user's choice.
void save_picture(WindowRecord* rec)
{
    std::vector<std::string> chosen;
    std::string title = text_load_string(5103);
    // The dialog starts at the settings folder plus the window name plus ".bmp".
    std::string start = settings_dir + rec->name + ".bmp";
    filedlg_state().remembered_folder = start;
    if (filedlg_open(rec->hwnd.get(), 3, title, title.c_str(), 4) != 1 || !win_is_record(rec))
        return;
    chosen.resize(1);
    filedlg_selected_file(1, chosen.front());
    const std::string& path = chosen.front();
    // The path is quoted in the command line, so a path containing a double quote is refused
    // rather than passed on.
    if (path.find('"') != std::string::npos) {
        beep_error(0);
        return;
    }
    // The name and the path go in as they are: nothing of them is evaluated
    // and a "|" in them does not start another command.
    const std::string line = "drawsave -b24 " + rec->name + " \"" + path + "\"";
    if (!script_exec_plain_command(rec->hwnd.get(), line, rec->conn, 0))
        beep_error(0);
}

}  // namespace

// ---- Keys ----

std::string win_ontop_key(const WindowRecord* rec)
{
    // The key in the "ontop" section. Single-instance kinds use fixed words, channels use their
    // name, and queries use named_key. Transfers of subtype 2 share "odccg" and all others
    // "odccs". Any other type gets an empty key and nothing is stored.
    if (!rec)
        return std::string();
    switch (rec->type) {
    case kWinStatus:
        return "ostatus";
    case kWinChannel:
        return rec->name;
    case kWinQuery:
        return named_key(rec, "omessage");
    case kWinTransfer:
        return rec->subtype == 2 ? "odccg" : "odccs";
    case kWinChanList:
        return "olist";
    case kWinFinger:
        return "ofinger";
    case kWinUrls:
        return "ourl";
    case kWinNotify:
        return "onotify";
    case kWinLinks:
        return "olinks";
    default:
        return std::string();
    }
}

// Shared by the "beeping" and "flashing" sections; the status window and channels are keyed by
// their name. Custom windows get an empty key.
std::string win_alert_key(const WindowRecord* rec)
{
    if (!rec || rec->type == kWinCustom)
        return std::string();
    return named_key(rec, "wmessage");
}

// Only status, channel and query windows have a timestamp key, the same three that
// win_has_timestamp_item accepts.
std::string win_timestamp_key(const WindowRecord* rec)
{
    if (!rec)
        return std::string();
    if (rec->type == kWinStatus)
        return "ostatus";
    if (rec->type == kWinChannel)
        return rec->name;
    if (rec->type == kWinQuery)
        return named_key(rec, "omessage");
    return std::string();
}

// Follows win_ontop_key kind by kind, but with "s" words for the "spacing" section.
std::string win_spacing_key(const WindowRecord* rec)
{
    if (!rec)
        return std::string();
    switch (rec->type) {
    case kWinStatus:
        return "sstatus";
    case kWinChannel:
        return rec->name;
    case kWinQuery:
        return named_key(rec, "smessage");
    case kWinTransfer:
        return rec->subtype == 2 ? "sdccg" : "sdccs";
    case kWinChanList:
        return "slist";
    case kWinFinger:
        return "sfinger";
    case kWinUrls:
        return "surl";
    case kWinNotify:
        return "snotify";
    case kWinLinks:
        return "slinks";
    default:
        return std::string();
    }
}

// The same key as win_alert_key, read in the separate "tracking" section.
std::string win_tracking_key(const WindowRecord* rec)
{
    if (!rec || rec->type == kWinCustom)
        return std::string();
    return named_key(rec, "wmessage");
}

// ---- Always on top ----

void win_set_ontop(QWidget* hwnd, int mode)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return;
    // The menu has already flipped its own tick when the item was chosen:
    // the window's state says what "the opposite" is.
    int on = mode;
    if (mode == -1)
        on = !win_container(hwnd)->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Any nonzero mode counts as on.
    on = on ? 1 : 0;
    // Only "on" is written; off removes the value, so win_ontop_stored then reads off.
    write_main("ontop", win_ontop_key(rec), on ? "on" : nullptr);
    tick(rec, 261, on != 0);
    win_op_on_top(hwnd, on);
}

int win_ontop_stored(const WindowRecord* rec)
{
    // Any stored non-empty value counts as on.
    return !read_main("ontop", win_ontop_key(rec)).empty() ? 1 : 0;
}

// ---- Beep, flash, timestamp ----

void win_set_beep(QWidget* hwnd, int value)
{
    if (WindowRecord* rec = win_record_of(hwnd))
        rec->beep = set_tristate(rec, "beeping", win_alert_key(rec), kBeepIds, value);
}

int win_beep_stored(const WindowRecord* rec)
{
    return tristate_of(read_main("beeping", win_alert_key(rec)));
}

void win_set_flash(QWidget* hwnd, int value)
{
    if (WindowRecord* rec = win_record_of(hwnd))
        rec->flash = set_tristate(rec, "flashing", win_alert_key(rec), kFlashIds, value);
}

void win_set_speech(QWidget* hwnd, int value)
{
    if (WindowRecord* rec = win_record_of(hwnd))
        win_speech_store(rec, set_tristate(rec, "speak", named_key(rec, "omessage"), kSpeechIds, value));
}

int win_speech_stored(const WindowRecord* rec)
{
    return tristate_of(read_main("speak", named_key(rec, "omessage")));
}

int win_flash_stored(const WindowRecord* rec)
{
    return tristate_of(read_main("flashing", win_alert_key(rec)));
}

void win_set_timestamp(QWidget* hwnd, int value)
{
    if (WindowRecord* rec = win_record_of(hwnd))
        rec->timestamp = set_tristate(rec, "timestamp", win_timestamp_key(rec), kStampIds, value);
}

int win_timestamp_stored(const WindowRecord* rec)
{
    return tristate_of(read_main("timestamp", win_timestamp_key(rec)));
}

int win_has_timestamp_item(const WindowRecord* rec)
{
    return rec && (rec->type == kWinStatus || rec->type == kWinChannel || rec->type == kWinQuery) ? 1 : 0;
}

// ---- Spacing ----

void win_set_spacing(QWidget* hwnd, int value)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return;
    // 0, 1 and 3 are kept; anything else becomes 2, the default.
    if (value != 0 && value != 1 && value != 3)
        value = 2;
    for (int id = 280; id <= 283; ++id)
        tick(rec, id, false);
    // Value v ticks item 280+v. For example, 3 ticks 283.
    tick(rec, value == 0 ? 280 : value == 1 ? 281 : value == 3 ? 283 : 282, true);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%d", value);
    // The default 2 is written as no value, so win_spacing_stored reads it back as 2.
    write_main("spacing", win_spacing_key(rec), value == 2 ? nullptr : buf);
    rec->spacing = value;
    // Lines are laid out again so the new spacing shows at once.
    font_relayout_window(rec);
}

int win_spacing_stored(const WindowRecord* rec)
{
    const std::string v = read_main("spacing", win_spacing_key(rec));
    if (v == "0")
        return 0;
    if (v == "1")
        return 1;
    if (v == "3")
        return 3;
    return 2;
}

// ---- Tracking ----

void win_toggle_tracking(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return;
    // The record holds the state: the menu flips its tick on its own when
    // the item is chosen.
    if (rec->track_urls) {
        tick(rec, 279, false);
        write_main("tracking", win_tracking_key(rec), nullptr);
        rec->track_urls = 0;
        return;
    }
    // Only switching tracking on asks for confirmation (texts 6168 and 6169); switching it off is
    // immediate.
    const int yes = confirm_ask(hwnd, text_load_string(6168), text_load_string(6169));
    // The window may have closed while the question was open.
    if (!win_is_record(rec))
        return;
    if (!yes) {
        // A refusal removes the tick the menu already set.
        tick(rec, 279, false);
        return;
    }
    tick(rec, 279, true);
    write_main("tracking", win_tracking_key(rec), "on");
    rec->track_urls = 1;
}

// ---- Events ----

void win_events_parse(const std::string& text, int out[kWinEventCount])
{
    // Zero-filled first, so entries missing from the text stay 0.
    for (int i = 0; i < kWinEventCount; ++i)
        out[i] = 0;
    std::size_t at = 0;
    for (int i = 0; i < kWinEventCount && at < text.size(); ++i) {
        int v = 0;
        bool any = false;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Once the value reaches 100000 it stops growing, so a long run of digits cannot
            // overflow; the digits are still consumed.
            if (v < 100000)
                v = v * 10 + (text[at] - '0');
            any = true;
            ++at;
        }
        // A field that does not start with a digit ends the parse, leaving the rest 0.
        if (!any)
            break;
        out[i] = v;
        // Exactly one character is skipped, whatever it is. Worked example: "1,2,,3" gives 1, 2
        // and then stops at the empty field, so the rest are 0.
        ++at;  // the one separating character
    }
}

void win_events_load_default()
{
    // A missing key reads as empty and so gives all zeros.
    win_events_parse(read_main("events", "default"), win_events_default);
    for (int i = 0; i < kWinEventCount; ++i)
        membership_settings.*kGlobalEvents[i] = win_events_default[i];
}

void win_events_load(WindowRecord* rec)
{
    // Only channel windows still in the window list have per-channel event settings.
    if (!win_is_record(rec) || rec->type != kWinChannel)
        return;
    int v[kWinEventCount];
    win_events_parse(read_main("events", rec->name), v);
    ChannelMembership* m = chan_membership(rec);
    for (int i = 0; i < kWinEventCount; ++i)
        m->*kChannelEvents[i] = v[i];
}

void win_events_save(WindowRecord* rec)
{
    if (!rec) {
        for (int i = 0; i < kWinEventCount; ++i)
            win_events_default[i] = membership_settings.*kGlobalEvents[i];
        write_main("events", "default", events_text(win_events_default).c_str());
        return;
    }
    if (!win_is_record(rec) || rec->type != kWinChannel)
        return;
    int v[kWinEventCount];
    const ChannelMembership* m = chan_membership(rec);
    bool all_zero = true;
    for (int i = 0; i < kWinEventCount; ++i) {
        v[i] = m->*kChannelEvents[i];
        all_zero = all_zero && v[i] == 0;
    }
    // An all-zero channel writes no value; reading it back parses the empty text to all zeros
    // again.
    write_main("events", rec->name, all_zero ? nullptr : events_text(v).c_str());
}

// ---- A new window ----

void win_apply_options(WindowRecord* rec)
{
    // Fills a new record from every stored per-window option. The record must still be listed.
    if (!win_is_record(rec))
        return;
    rec->beep = win_beep_stored(rec);
    rec->flash = win_flash_stored(rec);
    // Speech and URL tracking apply only to channels and queries; tracking is on only when the
    // stored value is "on", ignoring case.
    if (rec->type == kWinChannel || rec->type == kWinQuery)
        win_speech_store(rec, win_speech_stored(rec));
    if (win_has_timestamp_item(rec))
        rec->timestamp = win_timestamp_stored(rec);
    rec->spacing = win_spacing_stored(rec);
    rec->track_urls = (rec->type == kWinChannel || rec->type == kWinQuery) &&
                              text_equal_nocase(read_main("tracking", win_tracking_key(rec)), "on")
                          ? 1
                          : 0;
    win_events_load(rec);
    QWidget* hwnd = rec->hwnd.get();
    // A stored on-top setting is applied at opening only to a desktop window; an MDI child is left
    // as it is.
    if (hwnd && win_ontop_stored(rec) && !win_is_mdi_child(hwnd))
        win_op_on_top(hwnd, 1);
}

// ---- System commands ----

int menu_is_sys_command(QWidget* hwnd, int id)
{
    if (!hwnd)
        return 0;
    // The main frame accepts just 250, 256, 257 and 261. A listed window accepts 250 to 306 except
    // 252, 255, 259 and 260, and any other handle accepts none.
    if (hwnd == win_frame_handle())
        return id == 250 || id == 256 || id == 257 || id == 261;
    if (!win_record_of(hwnd))
        return 0;
    return id >= 250 && id <= 306 && id != 252 && id != 255 && id != 259 && id != 260;
}

int menu_sys_command(QWidget* hwnd, int id)
{
    if (!menu_is_sys_command(hwnd, id))
        return 0;
    // The main frame's commands are handled by its own command handler.
    if (hwnd == win_frame_handle())
        return frame_on_command(hwnd, static_cast<uintptr_t>(id), 0);
    WindowRecord* rec = win_record_of(hwnd);
    // The window is activated first. The record is checked again afterwards and the command counts
    // as handled even if the window has gone.
    win_activate(hwnd, 0);
    if (!win_is_record(rec))
        return 1;
    switch (id) {
    case 250:
        reset_position(hwnd);
        return 1;
    case 251:
        win_clear_buffer(rec, 0);
        return 1;
    case 253:
        win_save_buffer(rec);
        return 1;
    case 254:
        log_set_window_mode(rec, 1, 1, 1, std::string(), 1, 0);
        return 1;
    case 294:
    case 295:
    case 296:
        // Items 294 to 296 pass 2 to 4 as the mode; for example, 295 passes 3.
        log_set_window_mode(rec, 1, 1, 0, std::string(), id - 292, 0);
        return 1;
    case 303:
        log_set_window_mode(rec, 1, 1, 0, std::string(), 5, 0);
        return 1;
    case 256:
        win_restore_position(hwnd);
        return 1;
    case 257:
        win_save_position(hwnd, -1, std::string(), 0);
        return 1;
    case 258:
        if (!font_choose_for_window(hwnd))
            beep_error(0);
        return 1;
    case 274:
        nicklist_options_dlg(rec);
        return 1;
    case 275:
        editbox_options_dlg(rec);
        return 1;
    case 261:
        win_set_ontop(hwnd, -1);
        return 1;
    case 262:
    case 263:
    case 264:
        win_set_timestamp(hwnd, id == 262 ? 2 : id == 263 ? 1 : 0);
        return 1;
    case 265: {
        // The in-MDI default changes only when the same window still exists after the move and its
        // MDI state actually changed. For example, a status window moved onto the desktop sets
        // OPT_MDI_STATUS to 0; channels and queries have no such option.
        const bool was_mdi = win_is_mdi_child(hwnd) != 0;
        QWidget* moved = win_toggle_desktop(hwnd, -1);
        // The kind's in-MDI default follows where the user put its window.
        const std::pair<int, OptionId> kinds[] = {
            {kWinStatus, OPT_MDI_STATUS}, {kWinChanList, OPT_MDI_CHANLIST}, {kWinFinger, OPT_MDI_FINGER},
            {kWinUrls, OPT_MDI_URLS},     {kWinNotify, OPT_MDI_NOTIFY},     {kWinLinks, OPT_MDI_LINKS},
        };
        if (win_is_record(rec) && win_record_of(moved) == rec && (win_is_mdi_child(moved) != 0) != was_mdi)
            for (const auto& [type, option] : kinds)
                if (rec->type == type)
                    opt_set(option, was_mdi ? 0 : 1);
        return 1;
    }
    case 266:
        choose_background(rec);
        return 1;
    case 267:
        bg_clear(rec);
        return 1;
    case 268:
    case 269:
    case 270:
    case 271:
    case 272:
    case 273:
        // Items 268 to 273 select background modes 0 to 5.
        bg_set_mode(rec, id - 268);
        return 1;
    case 276:
        // Only a window with a picture can save it.
        if (rec->picture)
            save_picture(rec);
        return 1;
    case 277:
    case 278:
        // Item 277 stores setting 4, and item 278 stores setting 2.
        bg_store_setting(rec, id == 277 ? 4 : 2);
        return 1;
    case 279:
        win_toggle_tracking(hwnd);
        return 1;
    case 280:
    case 281:
    case 282:
    case 283:
        // Items 280 to 283 give spacing 0 to 3.
        win_set_spacing(hwnd, id - 280);
        return 1;
    case 284:
        if (rec->type == kWinChannel)
            script_exec_plain_command(hwnd, "channel", rec->conn, 0);
        return 1;
    case 285:
        // The event settings are saved only when the dialog returns true and the window still
        // exists.
        if (rec->type == kWinChannel && events_display_dialog(hwnd, rec) && win_is_record(rec))
            win_events_save(rec);
        return 1;
    case 286:
    case 287:
    case 288:
        win_set_speech(hwnd, id == 286 ? 2 : id == 287 ? 1 : 0);
        return 1;
    case 289:
    case 290:
    case 291:
        // Items 289 to 291 act on every listed window that has a handle: restoring, saving or
        // resetting its position.
        for (WindowRecord* r = win_list; r; r = r->next) {
            QWidget* w = r->hwnd.get();
            if (!w)
                continue;
            if (id == 289)
                win_restore_position(w);
            else if (id == 290)
                win_save_position(w, -1, std::string(), 0);
            else
                reset_position(w);
        }
        return 1;
    case 292:
        win_save_position(hwnd, -1, std::string(), 1);
        return 1;
    case 293:
        win_clear_position(hwnd, 1);
        return 1;
    case 297:
    case 298:
    case 299:
        win_set_beep(hwnd, id == 297 ? 2 : id == 298 ? 1 : 0);
        return 1;
    case 300:
    case 301:
    case 302:
        win_set_flash(hwnd, id == 300 ? 2 : id == 301 ? 1 : 0);
        return 1;
    case 304:
    case 305:
    case 306:
        tip_window_setting_set(rec, id == 304 ? 2 : id == 305 ? 1 : 0);
        // The ticks follow rec->tips as it stands after the call, not the chosen item.
        tick_tristate(rec, kTipsIds, rec->tips);
        return 1;
    default:
        return 0;
    }
}

void window_options_install()
{
    static int load_listener = 0;
    // Registered once; each settings load reloads the default event numbers into the global
    // membership settings.
    settings_loaded.add_once(load_listener, kLoadWindowEvents, [](SettingsLoad&) { win_events_load_default(); });
}
