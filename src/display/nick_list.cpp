/*
 * Keeps a channel window's nick-list pane in step with its members, and handles the pane's
 * settings, width and auto-hide. The handlers that nicklist_install registers copy each removal,
 * insertion and rename of a member row into the ListBox, keeping the top row and caret on the same
 * items. When the box's row count differs from the member count, the box is first rebuilt from
 * rec->nick_list. Settings are read as "side,width,auto_hide,shift_tab", from a per-channel value
 * in the ini section "nicklist" or else from the global options. Auto-hide runs through
 * nicklist_auto events, and event 2 is stepped by nicklist_countdown_step while
 * rec->nicklist_ticking is set.
 */
#include "display/nick_list.h"
#include "model/colors.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "display/child_controls.h"
#include "display/draw.h"
#include "display/list_box.h"
#include "display/window_queries.h"
#include "irc/numerics/replies.h"
#include "model/connection.h"
#include "display/child_layout.h"
#include "platform/app_messages.h"
#include "model/window_record.h"
#include "model/nick_renames.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"

// Global defaults come from the options, in the struct's order: side, width, auto-hide, shift-tab.
NicklistDefaults nicklist_defaults()
{
    return {opt(OPT_NICKLIST_DEFAULT_SIDE), opt(OPT_NICKLIST_DEFAULT_WIDTH), opt(OPT_NICKLIST_DEFAULT_AUTO_HIDE),
            opt(OPT_NICKLIST_DEFAULT_SHIFT_TAB)};
}

// Writes all four fields back to the options that nicklist_defaults reads.
void nicklist_set_defaults(const NicklistDefaults& values)
{
    opt_set(OPT_NICKLIST_DEFAULT_SIDE, values.side);
    opt_set(OPT_NICKLIST_DEFAULT_WIDTH, values.width);
    opt_set(OPT_NICKLIST_DEFAULT_AUTO_HIDE, values.auto_hide);
    opt_set(OPT_NICKLIST_DEFAULT_SHIFT_TAB, values.shift_tab);
}


namespace {

// The index is masked to the 16-entry palette, so 17 gives entry 1.
QColor palette_colour(int index)
{
    return QColor(colour_palette_rgb(index & 15));
}

// A member's colour word: a palette index paints its row in that colour,
// any other value in the list's own.
QColor row_colour(int colour)
{
    // Colour 99 (none) gives a default QColor.
    return colour >= 0 && colour <= 15 ? palette_colour(colour) : QColor();
}

// A member's row: its top prefix and its nick, shown as the window's lines
// show the nick. A nick that its shown text does not give back (one in a
// legacy character set) keeps its bytes with the row, so that a click, a
// key or a popup acts on the nick the server knows.
struct ItemText {
    QString shown;
    // Left empty when the shown text converts back to the same bytes.
    std::string bytes;
};

// The bytes are the top prefix (if any) plus the nick, and the shown text is built from them. The
// bytes are then dropped when they are ASCII or when the UTF-8 of the shown text equals them. For
// example, "@bob" keeps no bytes.
ItemText item_text(WindowRecord* rec, const NickEntry* node)
{
    ItemText item;
    if (char p = nicklist_top_prefix(rec->conn, node->number))
        item.bytes += p;
    item.bytes += node->text;
    item.shown = display_name_text(rec, item.bytes);
    if (text_is_ascii(item.bytes) || to_utf8(item.shown) == item.bytes)
        item.bytes.clear();
    return item;
}

// The colour word is stored twice: as the row's data and, through row_colour, as its paint colour.
// Returns the index that insertRow reports.
int insert_member_row(ListBox* list, int row, WindowRecord* rec, const NickEntry* node)
{
    const int colour = static_cast<int>(node->extra[kNickColour]);
    ItemText item = item_text(rec, node);
    const int at = list->insertRow(row, item.shown, static_cast<std::uint32_t>(colour), row_colour(colour));
    if (!item.bytes.empty())
        list->setRowBytes(at, std::move(item.bytes));
    return at;
}

// The list box when it holds one item per member; null otherwise.
ListBox* synced_list(WindowRecord* rec, int members)
{
    // After a refill the box is returned anyway, so the caller's row index applies to the rebuilt
    // rows.
    ListBox* list = rec->listbox.get();
    if (!list)
        return nullptr;
    if (list->count() != members)
        nicklist_refill(rec);
    return list;
}

// The pane's side of a member leaving its row: the row goes, the top index
// and caret stay on their items. Answers whether the row was selected.
bool take_row(WindowRecord* rec, int row, int members)
{
    ListBox* list = synced_list(rec, members);
    if (!list)
        return false;
    // Paints are held while the row, caret and top row change together.
    list->holdPaints();
    // A drag selecting members ends before the rows move under it; else
    // its range would take in members the pointer never passed over.
    list->endSelectionDrag();
    int top = list->topRow();
    int caret = list->currentRow();
    const bool was_selected = list->isRowSelected(row);
    list->removeRow(row);
    // Caret and top row step back when they were at or below the removed row. For example,
    // removing row 3 with the caret on 5 and the top on 4 gives caret 4 and top 3. Both stay at 0.
    if (caret >= row && caret > 0)
        caret -= 1;
    if (top >= row && top > 0)
        top -= 1;
    // The caret is set only while it is still inside the shorter list, for instance not when the
    // last row went.
    if (caret >= 0 && caret < list->count())
        list->setCaret(caret);
    list->setTopRow(top);
    return was_selected;
}

// The pane's side of a member taking its row.
void put_row(WindowRecord* rec, int row, int members, const NickEntry* node, bool selected)
{
    ListBox* list = synced_list(rec, members);
    if (!list)
        return;
    list->holdPaints();
    list->endSelectionDrag();
    int top = list->topRow();
    int caret = list->currentRow();
    // The new row's colour and bytes are set the same way as for a fresh fill.
    insert_member_row(list, row, rec, node);
    if (selected)
        list->setRowSelected(row, true);
    // Inserting at row 2 with the caret on 2 moves the caret to 3. The top row moves only when
    // members is positive.
    if (caret >= row)
        caret += 1;
    if (top >= row && members > 0)
        top += 1;
    if (caret >= 0 && caret < list->count())
        list->setCaret(caret);
    list->setTopRow(top);
}

// The pane's side of a member renamed in its row: the row's text and colour
// change where it stands.
void rename_row(WindowRecord* rec, int row, int members, const NickEntry* node)
{
    ListBox* list = synced_list(rec, members);
    // Rows outside the box are ignored.
    if (!list || row < 0 || row >= list->count())
        return;
    list->holdPaints();
    const int colour = static_cast<int>(node->extra[kNickColour]);
    ItemText item = item_text(rec, node);
    list->setRowText(row, item.shown);
    // Bytes are always set, even when empty, so a row does not keep the bytes of its earlier nick.
    list->setRowBytes(row, std::move(item.bytes));
    list->setRowData(row, static_cast<std::uint32_t>(colour));
    list->setRowColour(row, row_colour(colour));
}

// A names reply filled the list it emptied: the caret goes to the first
// row and the list shows it, whatever the order the names came in.
void names_filled(WindowRecord* rec)
{
    // A record that is no longer a window, or has no list, is left alone.
    ListBox* list = win_is_record(rec) ? rec->listbox.get() : nullptr;
    if (!list || list->count() == 0)
        return;
    list->setCaret(0);
    list->setTopRow(0);
}

// Ids from add_once, kept so nicklist_uninstall can drop each handler.
int g_removing_id = 0;
int g_adding_id = 0;
int g_renamed_id = 0;
int g_filled_id = 0;

}  // namespace

void nicklist_install()
{
    nick_row_removing.add_once(g_removing_id, kNickRowRemovingPane, take_row);
    nick_row_adding.add_once(g_adding_id, kNickRowAddingPane, put_row);
    nick_row_renamed.add_once(g_renamed_id, kNickRowRenamedPane, rename_row);
    names_rows_filled.add_once(g_filled_id, kNamesRowsFilledPane, names_filled);
}

void nicklist_uninstall()
{
    nick_row_removing.drop(g_removing_id);
    nick_row_adding.drop(g_adding_id);
    nick_row_renamed.drop(g_renamed_id);
    names_rows_filled.drop(g_filled_id);
}

// Updates stay off while the box is cleared and refilled, one row per member in nick_list order.
void nicklist_refill(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return;
    ListBox* list = rec->listbox.get();
    if (!list)
        return;
    list->setUpdatesEnabled(false);
    list->clear();
    for (NickEntry* n = rec->nick_list; n; n = n->next)
        insert_member_row(list, -1, rec, n);
    list->setUpdatesEnabled(true);
}

// Only text and bytes are rewritten, not colours. The walk stops at whichever runs out first, the
// rows or the members.
void nicklist_reread(WindowRecord* rec)
{
    if (!win_is_record(rec) || rec->type != kWinChannel)
        return;
    ListBox* list = rec->listbox.get();
    if (!list)
        return;
    int row = 0;
    for (NickEntry* n = rec->nick_list; n && row < list->count(); n = n->next, ++row) {
        ItemText item = item_text(rec, n);
        list->setRowText(row, item.shown);
        list->setRowBytes(row, std::move(item.bytes));
    }
}

// ---- Settings and width ----

NicklistDefaults nicklist_parse_setting(const std::string& value)
{
    // The side word is trimmed and compared without case, and any other word keeps the default
    // side. The numbers after the first comma are read as CSV, with the defaults passed as
    // fallbacks. For example, " Left ,120" gives side 1 and width 120.
    const NicklistDefaults defaults = nicklist_defaults();
    NicklistDefaults out = defaults;
    std::size_t comma = value.find(',');
    std::string side = value.substr(0, comma);
    while (!side.empty() && side.front() == ' ')
        side.erase(side.begin());
    while (!side.empty() && side.back() == ' ')
        side.pop_back();
    std::string lower = text_lower_copy(side);
    if (lower == "right")
        out.side = 0;
    else if (lower == "left")
        out.side = 1;
    else if (lower == "off")
        out.side = 2;
    // Without a comma, only the side is taken from the value.
    if (comma == std::string::npos)
        return out;
    ini_csv_begin(value.substr(comma + 1));
    out.width = ini_next_csv_int(defaults.width);
    out.auto_hide = ini_next_csv_int(defaults.auto_hide);
    out.shift_tab = ini_next_csv_int(defaults.shift_tab);
    return out;
}

std::string nicklist_setting_text(const NicklistDefaults& values)
{
    static const char* const words[3] = {"right", "left", "off"};
    // A side outside 0..2 is written as "right".
    int side = (values.side >= 0 && values.side <= 2) ? values.side : 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s,%d,%d,%d", words[side], values.width, values.auto_hide,
                  values.shift_tab);
    return buf;
}

namespace {

NicklistDefaults settings_of(WindowRecord* rec)
{
    // Non-channel or unnamed windows use the global defaults. A channel's own value is keyed by
    // its name.
    if (!win_is_record(rec) || rec->type != kWinChannel || rec->name.empty())
        return nicklist_defaults();
    std::string value;
    ini_read("nicklist", rec->name.c_str(), "", value, kLongTextSize, "");
    if (value.empty())
        return nicklist_defaults();
    return nicklist_parse_setting(value);
}

}  // namespace

// Field 0 is side, 1 width, 2 auto-hide and 3 shift-tab; any other field answers 0.
int nicklist_setting(WindowRecord* rec, int field)
{
    NicklistDefaults s = settings_of(rec);
    switch (field) {
    case 0:
        return s.side;
    case 1:
        return s.width;
    case 2:
        return s.auto_hide;
    case 3:
        return s.shift_tab;
    default:
        return 0;
    }
}

void nicklist_load_settings(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return;
    NicklistDefaults s = settings_of(rec);
    rec->nicklist_place = s.side;
    rec->nicklist_auto_hide = s.auto_hide;
    rec->nicklist_shift_tab = s.shift_tab;
    // The pane width is replaced only by a positive width.
    int width = nicklist_width(rec);
    if (width > 0)
        rec->side_list_width = width;
}

int nicklist_width(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return 0;
    // A record with no width in characters keeps its pixel width.
    if (rec->side_list_chars <= 0)
        return rec->side_list_width;
    if (rec->type == kWinChannel) {
        int saved = nicklist_setting(rec, 1);
        if (saved > 0)
            return saved;
    }
    // The order of preference is the channel's saved width, then the global default width, then a
    // measured one.
    if (const int width = nicklist_defaults().width; width > 0)
        return width;
    // The sample alternates W and I, for example "WIWI" for 4 characters, capped at 1023
    // characters. Its advance in the window's font plus 3 pixels is the width.
    int chars = rec->side_list_chars > 1023 ? 1023 : rec->side_list_chars;
    QString sample;
    for (int i = 0; i < chars; ++i)
        sample += (i % 2) ? QLatin1Char('I') : QLatin1Char('W');
    QFont font = rec->font ? *rec->font : (rec->hwnd.get() ? rec->hwnd->font() : QFont());
    return QFontMetrics(font).horizontalAdvance(sample) + 3;
}

// ---- Auto-hide ----

int nicklist_reveal_zone_at(int window_width, int list_width, int list_height, int side,
                            QPoint point)
{
    // Only the top third of the list's height counts. The reach is three quarters of the list
    // width. With a window width of 800 and a list of 120, side 0 (right) reveals for x of 710 or
    // more. Side 2 never reveals.
    if (point.y() < 0 || point.y() > list_height / 3)
        return 0;
    int reach = list_width * 3 / 4;
    if (side == 0)
        return point.x() >= window_width - reach ? 1 : 0;
    if (side == 1)
        return point.x() >= 0 && point.x() <= reach ? 1 : 0;
    return 0;
}

namespace {

int window_watched(WindowRecord* rec)
{
    return win_is_watched(rec);
}

bool has_side_list(WindowRecord* rec)
{
    // Only channels and custom windows of subtype 2 have the side list.
    return rec->listbox.get() &&
           (rec->type == kWinChannel || (rec->type == kWinCustom && rec->subtype == 2));
}

void show_list(WindowRecord* rec, bool shown)
{
    ListBox* list = rec->listbox.get();
    if (!list)
        return;
    list->setEnabled(shown);
    list->setVisible(shown);
    // side_list_hidden mirrors the box's state for the other auto-hide events.
    rec->side_list_hidden = shown ? 0 : 1;
}

// The record is flagged, and the shared countdown timer is started at its configured period if it
// is not already running.
void start_ticks(WindowRecord* rec)
{
    rec->nicklist_ticking = 1;
    if (!frame_timer_is_running(FRAME_TIMER_COUNTDOWNS))
        if (const FrameTimerRow* row = frame_timer_row(FRAME_TIMER_COUNTDOWNS))
            frame_timer_start(FRAME_TIMER_COUNTDOWNS, row->period_ms);
}

}  // namespace

int nicklist_reveal_zone(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get() || !rec->listbox.get())
        return 0;
    QWidget* w = rec->hwnd.get();
    QPoint p = w->mapFromGlobal(sys_pointer_pos());
    if (!w->rect().contains(p))
        return 0;
    int width = rec->side_list_width > 0 ? rec->side_list_width : rec->listbox->width();
    return nicklist_reveal_zone_at(w->width(), width, w->height(), rec->nicklist_place, p);
}

// The return value 1 asks for more countdown ticks. Event 0 reapplies the width and side and shows
// the list unless auto-hide is set or the side is off. Event 1 reveals the list when the pointer
// is in the zone.
int nicklist_auto(WindowRecord* rec, int event)
{
    if (!win_is_record(rec) || !has_side_list(rec))
        return 0;
    QWidget* w = rec->hwnd.get();
    switch (event) {
    case 0: {
        int width = nicklist_width(rec);
        if (width > 0)
            rec->side_list_width = width;
        if (rec->type == kWinChannel)
            rec->nicklist_place = nicklist_setting(rec, 0);
        show_list(rec, !rec->nicklist_auto_hide && rec->nicklist_place != 2);
        if (w)
            win_layout_wanted.fire(w, kLayoutFull);
        return 0;
    }
    case 1:
        if (rec->nicklist_auto_hide && rec->nicklist_place != 2 && nicklist_reveal_zone(rec)) {
            rec->nicklist_hide_countdown = 0;
            if (rec->side_list_hidden) {
                show_list(rec, true);
                if (w)
                    win_layout_wanted.fire(w, kLayoutFull);
            }
            start_ticks(rec);
            return 1;
        }
        return 0;
    case 2: {
        // A zero countdown is armed to 100 when the pointer is outside the window, over either
        // edit box, or over the text area. A disabled list stops the ticks. A window that is not
        // watched keeps ticking without hiding.
        if (rec->nicklist_hide_countdown == 0) {
            if (!rec->listbox->isEnabled())
                return 0;
            if (!window_watched(rec) || !w)
                return 1;
            QPoint p = w->mapFromGlobal(sys_pointer_pos());
            QWidget* under = w->rect().contains(p) ? w->childAt(p) : nullptr;
            bool outside = !w->rect().contains(p);
            bool over_input =
                under && ((rec->editbox.get() && (under == rec->editbox.get() ||
                                                  rec->editbox->isAncestorOf(under))) ||
                          (rec->editbox2.get() && (under == rec->editbox2.get() ||
                                                   rec->editbox2->isAncestorOf(under))));
            bool over_text = under && rec->text_area.get() && under == rec->text_area.get();
            if (outside || over_input || over_text)
                rec->nicklist_hide_countdown = 100;
            return 1;
        }
        // Each step subtracts 100, so an armed countdown hides the list on the next step and
        // returns 0.
        rec->nicklist_hide_countdown -= 100;
        if (rec->nicklist_hide_countdown <= 0) {
            rec->nicklist_hide_countdown = 0;
            show_list(rec, false);
            if (w)
                win_layout_wanted.fire(w, kLayoutFull);
            return 0;
        }
        return 1;
    }
    case 3:
        // The list is shown only when its shift-tab setting is on and it is hidden.
        if (rec->nicklist_shift_tab && rec->side_list_hidden) {
            show_list(rec, true);
            if (w)
                win_layout_wanted.fire(w, kLayoutFull);
        }
        return 0;
    case 4:
        // In the zone, the countdown is reset and ticks start. Outside it, an enabled list hides
        // at once.
        if (nicklist_reveal_zone(rec)) {
            rec->nicklist_hide_countdown = 0;
            start_ticks(rec);
            return 1;
        }
        if (rec->listbox->isEnabled()) {
            show_list(rec, false);
            if (w)
                win_layout_wanted.fire(w, kLayoutFull);
        }
        return 0;
    default:
        return 0;
    }
}

// When event 2 answers 0, the ticking flag is cleared so later steps do nothing.
int nicklist_countdown_step(WindowRecord* rec)
{
    if (!rec->nicklist_ticking)
        return 0;
    if (!nicklist_auto(rec, 2)) {
        rec->nicklist_ticking = 0;
        return 0;
    }
    return 1;
}

