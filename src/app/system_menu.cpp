// The system menu of the child windows.
#include "app/system_menu.h"
#include "display/window_queries.h"
#include "app/child_window.h"
#include "app/child_widgets.h"
#include "app/events_dialog.h"
#include "app/window_options.h"

#include <QAction>
#include <QMenu>


#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "display/backgrounds.h"
#include "display/logging.h"

namespace {

// Each caption comes from the numbered texts, read as UTF-8, not from literals in this file.
QString numbered(int id)
{
    return QString::fromUtf8(text_load_string(id));
}

}  // namespace

namespace {

// One row of a three-way submenu: the numbered text of its caption and the command id its action
// carries as data.
struct MenuEntry {
    int text_id;
    int command;
};

// The command id goes into the action's data, where win_sysmenu_action_id reads it back to route
// the choice. Passing checked true makes the action checkable even when checkable is false, so a
// ticked entry can always show its tick. An entry that is neither stays a plain command.
QAction* add_command(QMenu* menu, int text_id, int command, bool checked = false,
                     bool checkable = false)
{
    QAction* a = menu->addAction(numbered(text_id));
    a->setData(command);
    if (checkable || checked) {
        a->setCheckable(true);
        a->setChecked(checked);
    }
    return a;
}

// A three-way submenu (default, on, off) that ticks the current choice.
void add_tristate(QMenu* parent, int title_id, const MenuEntry (&items)[3], int value)
{
    QMenu* sub = parent->addMenu(numbered(title_id));
    sub->setProperty("titleId", title_id);
    // The choice maps to a row: value 1 ticks the second row (on), 0 ticks the third (off), and
    // any other value, such as -1 or 2, ticks the first (default).
    int tick = value == 1 ? 1 : (value == 0 ? 2 : 0);
    for (int i = 0; i < 3; ++i)
        add_command(sub, items[i].text_id, items[i].command, i == tick, true);
}

}  // namespace

// Adds the checkable entry with command 265 at most once: if the menu already holds an action with
// that id, it returns. A null menu or an invalid record does nothing. The tick is set when the
// window is not an MDI child.
void win_sysmenu_add_desktop_item(QMenu* menu, int position, WindowRecord* rec, int in_mdi)
{
    if (!menu || !win_is_record(rec))
        return;
    for (QAction* a : menu->actions()) {
        if (win_sysmenu_action_id(a) == 265)
            return;
    }
    auto* action = new QAction(numbered(6132), menu);
    action->setData(265);
    action->setCheckable(true);
    action->setChecked(!in_mdi);
    // For a custom window whose request has style bit 512 and the desktop flag, the entry is shown
    // but disabled.
    if (rec->type == kWinCustom && (rec->custom_request.style_bits & 512) != 0 &&
        rec->custom_request.desktop)
        action->setEnabled(false);
    // A position outside 0..size-1, such as the -1 the builder passes, appends the entry. Any
    // other position inserts it before the action now at that index.
    QList<QAction*> actions = menu->actions();
    if (position >= 0 && position < actions.size())
        menu->insertAction(actions[position], action);
    else
        menu->addAction(action);
}

// Builds a new menu and stores it in the record, replacing any earlier one. Which entries appear
// depends on the window type, its subtype and whether it shows a picture. Checkable entries take
// their ticks from the record's fields as they are now; afterwards only bg_tick_system_menu and
// win_enable_sysmenu_items touch them. An invalid record, or one without a widget, is left alone.
void win_build_system_menu(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return;
    QWidget* hwnd = rec->hwnd.get();
    // The menu has no parent widget; the shared pointer stored in the record keeps it alive.
    auto menu = std::shared_ptr<QMenu>(new QMenu());
    menu->setObjectName("systemMenu");
    const int t = rec->type;
    const int st = rec->subtype;
    const bool chan = t == kWinChannel;
    const bool type2 = t == kWinQuery;
    const bool chan_or_2 = chan || type2;
    const bool custom = t == kWinCustom;
    const bool pic = rec->picture != 0;
    const bool in_mdi = win_is_mdi_child(hwnd) != 0;

    // When frame_hidden_asked has an answer, the 265 entry is never added, and
    // win_enable_sysmenu_items then finds nothing with that id in this menu.
    bool frame_hidden = frame_hidden_asked.any();
    if (!frame_hidden)
        win_sysmenu_add_desktop_item(menu.get(), -1, rec, in_mdi);
    // The tick reads the container's stays-on-top flag, and the entry is disabled while the window
    // is an MDI child.
    bool on_top = win_container(hwnd)->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    QAction* top = add_command(menu.get(), 6131, 261, on_top, true);
    top->setEnabled(!in_mdi);
    menu->addSeparator();

    if (chan_or_2 && speech_on_asked.any()) {
        static const MenuEntry speech[3] = {{6143, 286}, {6144, 287}, {6145, 288}};
        add_tristate(menu.get(), 6142, speech, rec->speech);
    }
    // The background submenu appears for status, channel, query and finger windows, and for custom
    // windows of any subtype but 1. With a picture it holds only the 276 entry. Without one it
    // holds the rest, except that a query window of subtype kQueryMessages gets no 278 entry.
    bool background = t == kWinStatus || chan_or_2 || t == kWinFinger || (custom && st != 1);
    if (background) {
        QMenu* sub = menu->addMenu(numbered(6119));
        sub->setProperty("titleId", 6119);
        if (pic) {
            add_command(sub, 6123, 276);
        } else {
            add_command(sub, 6111, 277);
            if (chan_or_2 && !(type2 && st == kQueryMessages))
                add_command(sub, 6112, 278);
            sub->addSeparator();
            add_command(sub, 6109, 266);
            add_command(sub, 6110, 267);
            sub->addSeparator();
            add_command(sub, 6113, 268);
            add_command(sub, 6114, 269);
            add_command(sub, 6115, 270);
            add_command(sub, 6116, 271);
            add_command(sub, 6117, 272);
            add_command(sub, 6118, 273);
        }
    }
    if (chan_or_2) {
        static const MenuEntry beep[3] = {{6157, 297}, {6158, 298}, {6159, 299}};
        add_tristate(menu.get(), 6125, beep, rec->beep);
    }
    // A links window gets the 253 entry alone at top level. The other listed types get a
    // three-entry submenu only when they show no picture.
    if (t == kWinLinks) {
        add_command(menu.get(), 6106, 253);
    } else if ((t == kWinStatus || chan_or_2 || t == kWinFinger || custom) && !pic) {
        QMenu* sub = menu->addMenu(numbered(6108));
        sub->setProperty("titleId", 6108);
        add_command(sub, 6106, 253);
        add_command(sub, 6107, 254);
        add_command(sub, 6105, 251);
    }
    if (chan_or_2) {
        static const MenuEntry flash[3] = {{6160, 300}, {6161, 301}, {6162, 302}};
        add_tristate(menu.get(), 6126, flash, rec->flash);
    }
    // Only channel and query windows get the 303 entry. The 296 entry is a plain command that
    // never carries a tick.
    if ((t == kWinStatus || chan_or_2 || custom) && !pic) {
        QMenu* sub = menu->addMenu(numbered(6124));
        sub->setProperty("titleId", 6124);
        // The tick shows the window's logging mode: the default, on or off.
        const int mode_entry = log_menu_entry(rec);
        if (chan_or_2)
            add_command(sub, 6163, 303, mode_entry == 303, true);
        add_command(sub, 6151, 294, mode_entry == 294, true);
        add_command(sub, 6152, 295, mode_entry == 295, true);
        add_command(sub, 6153, 296);
    }
    {
        // This submenu is added for every window type. Channel and query windows get two extra
        // entries above a separator.
        QMenu* sub = menu->addMenu(numbered(6104));
        sub->setProperty("titleId", 6104);
        if (chan_or_2) {
            add_command(sub, 6150, 293);
            add_command(sub, 6149, 292);
            sub->addSeparator();
        }
        add_command(sub, 6101, 256);
        add_command(sub, 6102, 257);
        add_command(sub, 6103, 250);
        sub->addSeparator();
        add_command(sub, 6146, 289);
        add_command(sub, 6147, 290);
        add_command(sub, 6148, 291);
    }
    if (t != kWinTransfer && !custom) {
        QMenu* sub = menu->addMenu(numbered(6135));
        sub->setProperty("titleId", 6135);
        // The 282 entry is ticked for spacing 2 and for any value outside 0..3. So an out-of-range
        // value such as -1 or 7 still leaves exactly one entry ticked, while 0, 1 and 3 tick their
        // own entries.
        add_command(sub, 6138, 282, rec->spacing == 2 || rec->spacing < 0 || rec->spacing > 3, true);
        add_command(sub, 6136, 280, rec->spacing == 0, true);
        add_command(sub, 6137, 281, rec->spacing == 1, true);
        add_command(sub, 6139, 283, rec->spacing == 3, true);
    }
    if (t == kWinStatus || chan_or_2) {
        static const MenuEntry stamp[3] = {{6128, 262}, {6129, 263}, {6130, 264}};
        add_tristate(menu.get(), 6127, stamp, rec->timestamp);
    }
    if (chan_or_2) {
        static const MenuEntry tips[3] = {{6165, 304}, {6166, 305}, {6167, 306}};
        add_tristate(menu.get(), 6164, tips, rec->tips);
    }
    if (chan) {
        add_command(menu.get(), 6121, 275);
        add_command(menu.get(), 6141, 285);
    }
    add_command(menu.get(), 6122, 258);
    if (chan)
        add_command(menu.get(), 6120, 274);
    if (chan_or_2)
        add_command(menu.get(), 6134, 279, rec->track_urls != 0, true);
    menu->addSeparator();

    // Every entry reaches the system-menu command handler, from whichever
    // menu it is chosen.
    // One connection per menu, not one per entry: a window that is never
    // asked for its menu stays cheap.
    QPointer<QWidget> owner = hwnd;
    // The widget is captured through a QPointer, so a choice made after the window is gone reaches
    // nothing. Command 285 opens the events dialog, and the events are saved only when the dialog
    // returns true and the record is still valid. Any other non-zero id goes to menu_sys_command.
    auto route = [owner](QAction* a) {
        int id = win_sysmenu_action_id(a);
        // The channel's events dialog.
        if (id == 285 && owner) {
            WindowRecord* rec = win_record_of(owner.data());
            if (events_display_dialog(owner.data(), rec) && win_is_record(rec))
                win_events_save(rec);
            return;
        }
        if (id && owner)
            menu_sys_command(owner.data(), id);
    };
    QObject::connect(menu.get(), &QMenu::triggered, menu.get(), route);
    // Submenus found at any depth get their own connection. Each menu is both sender and context,
    // so a connection ends with its menu.
    for (QMenu* sub : menu->findChildren<QMenu*>())
        QObject::connect(sub, &QMenu::triggered, sub, route);

    // An MDI child shows them at the top of its frame's system menu.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(win_container(hwnd))) {
        // The entries are inserted in order before the subwindow menu's first action, or appended
        // when that menu is empty. The actions still belong to this menu.
        if (QMenu* sys = frame->systemMenu()) {
            QAction* first = sys->actions().isEmpty() ? nullptr : sys->actions().first();
            for (QAction* a : menu->actions())
                sys->insertAction(first, a);
        }
    }
    // Storing the menu lets win_system_menu return it without rebuilding. The background ticks and
    // the 261 and 265 entries are then brought to the window's current state.
    rec->system_menu = menu;
    bg_tick_system_menu(rec);
    win_enable_sysmenu_items(hwnd);
}

// Null for an invalid record or one without a widget. Otherwise the menu is built on first call,
// and later calls return the stored menu without refreshing any ticks.
QMenu* win_system_menu(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return nullptr;
    if (!rec->system_menu)
        win_build_system_menu(rec);
    return rec->system_menu.get();
}

// When the container is a ChildFrame with a system menu, that whole menu opens, after
// win_sysmenu_prepare has put the window's entries on top. Otherwise only the window's own menu
// opens. popup does not block, so the returned menu is still open.
QMenu* win_popup_system_menu(WindowRecord* rec, const QPoint& at)
{
    QMenu* menu = win_system_menu(rec);
    if (!menu)
        return nullptr;
    // A window inside the frame shows its frame's whole menu: the window's
    // entries above restore, minimise and close, which a window hidden while
    // minimised is reached by from the bars alone.
    if (auto* frame = qobject_cast<ChildFrame*>(win_container(rec->hwnd.get()))) {
        if (QMenu* sys = frame->system_menu()) {
            win_sysmenu_prepare(frame);
            menu = sys;
        }
    }
    menu->popup(at);
    return menu;
}

// Returns at once when there is no frame or no record. With no menu yet, it builds one, and
// building inserts the entries itself. Otherwise it inserts them again only when the frame's menu
// lacks the first of them, and only then refreshes the 261 and 265 entries.
void win_sysmenu_prepare(QMdiSubWindow* frame)
{
    WindowRecord* rec = frame ? win_record_of(frame->widget()) : nullptr;
    if (!rec)
        return;
    if (!rec->system_menu) {
        win_build_system_menu(rec);
        return;
    }
    QMenu* sys = frame->systemMenu();
    const QList<QAction*> ours = rec->system_menu->actions();
    if (!sys || ours.isEmpty() || sys->actions().contains(ours.first()))
        return;
    QAction* first = sys->actions().isEmpty() ? nullptr : sys->actions().first();
    for (QAction* a : ours)
        sys->insertAction(first, a);
    win_enable_sysmenu_items(rec->hwnd.get());
}

// Only top-level actions are visited. The 261 entry is disabled and unticked inside the MDI area;
// outside it, the entry is ticked from the container's stays-on-top flag. The 265 entry is ticked
// outside the MDI area and hidden in compact mode.
void win_enable_sysmenu_items(QWidget* hwnd)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec || !rec->system_menu)
        return;
    bool in_mdi = win_is_mdi_child(hwnd) != 0;
    for (QAction* a : rec->system_menu->actions()) {
        if (win_sysmenu_action_id(a) == 261) {
            // The tick follows the window: one kept on top is on top again
            // when it moves out of the main window.
            a->setEnabled(!in_mdi);
            a->setChecked(!in_mdi && win_container(hwnd)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        }
        else if (win_sysmenu_action_id(a) == 265) {
            a->setChecked(!in_mdi);
            a->setVisible(!main_settings.compact_mode);
        }
    }
}
