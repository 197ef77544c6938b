// The main menu's lists: recent servers, recent channels and the channels
// folder, the open windows and the help files.
#include "app/menu_lists.h"
#include "app/child_widgets.h"

#include "app/child_window.h"
#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/file_type_rules.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "irc/dispatch/captions.h"
#include "irc/lists/servers.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/executor.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "core/text_limits.h"
#include "display/draw.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// What the items of the lists stand for, by id: kept from one build of a
// menu to the next choice from it.
std::vector<std::string> g_server_entries;    // 7000 + i: a server entry text
// Filled in menu order by menu_build_help_menu and cleared at each build, so an id minus 5000
// indexes the file chosen from the menu as last built.
std::vector<std::string> g_help_files;        // 5000 + i: a file name
// Set when the Channels menu is built. The recent-channel ids 3000 to 3020 and the clear item 140
// act on this connection even if another connection has become current since.
Connection* g_channels_conn = nullptr;        // the Channels menu's connection

// Marks the items this file creates. menu_build_help_menu removes only the marked items, so the
// fixed items of the Help menu survive each rebuild.
constexpr char kDynamic[] = "menuListItem";

// Loads numbered text id through text_load_string and reads its bytes as UTF-8.
QString numbered(int id)
{
    return QString::fromUtf8(text_load_string(id));
}

// A text shown as it is: "&" is not taken for an accelerator.
QString plain(const std::string& text)
{
    // Each "&" is doubled so the menu shows it literally. For example, "R&D" becomes "R&&D" and
    // displays as "R&D".
    return QString::fromUtf8(text.c_str()).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A name as the connection's windows show it: a legacy name (Latin-5 from
// an old client) reads as its letters, not as broken marks. "&" is shown.
QString shown_name(Connection* conn, const std::string& name)
{
    // The status window's record is passed only while the connection is live; otherwise
    // display_name_text gets null. The "&" doubling matches plain().
    WindowRecord* status = conn_is_live(conn) ? win_record_of(conn->status_window.data()) : nullptr;
    return display_name_text(status, name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The text an item of a list stands for, as the list holds it: the shown
// caption may read its bytes otherwise.
constexpr char kListText[] = "menuListText";

// Stores the raw bytes on the action so list_text_of returns exactly the text the list holds,
// regardless of how the caption decoded it or doubled its "&".
void set_list_text(QAction* a, const std::string& text)
{
    a->setProperty(kListText, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// For an action without the property, the QVariant converts to an empty byte array, so this
// returns an empty string.
std::string list_text_of(const QAction* a)
{
    const QByteArray bytes = a->property(kListText).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The id goes in the action's data, where action_id and position_of find it. Triggering passes the
// id to frame_on_command on the frame window. Because the connection's context is the menu, it
// ends when the menu is destroyed. A null `before` appends the item.
QAction* make_item(QMenu* menu, int id, const QString& text, QAction* before = nullptr)
{
    auto* a = new QAction(text, menu);
    a->setData(id);
    a->setProperty(kDynamic, true);
    QObject::connect(a, &QAction::triggered, menu, [id] {
        frame_on_command(frame_window.data(), static_cast<uintptr_t>(id), 0);
    });
    menu->insertAction(before, a);
    return a;
}

QAction* make_separator(QMenu* menu, QAction* before = nullptr)
{
    auto* a = new QAction(menu);
    a->setSeparator(true);
    a->setProperty(kDynamic, true);
    menu->insertAction(before, a);
    return a;
}

// Returns 0 for null, for separators, and for actions whose data is not an int, such as submenu
// actions. None of the lists here uses 0 as an id.
int action_id(const QAction* a)
{
    return a && !a->isSeparator() && a->data().typeId() == QMetaType::Int ? a->data().toInt() : 0;
}

// The position of the item with this id directly in the menu, -1 when none.
int position_of(QMenu* menu, int id)
{
    // The index counts every action, separators included, so it can be used directly with
    // menu->actions().
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (!actions[i]->menu() && action_id(actions[i]) == id)
            return i;
    return -1;
}

// The first submenu of the menu.
QMenu* first_submenu(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->menu())
            return a->menu();
    return nullptr;
}

// Deletion is deferred, so callers can keep iterating over their copy of the action list while
// removing. A submenu goes with its action.
void remove_action(QMenu* menu, QAction* a)
{
    menu->removeAction(a);
    if (QMenu* sub = a->menu())
        sub->deleteLater();
    a->deleteLater();
}

// Deletes every item after the one at `position`.
void delete_after(QMenu* menu, int position)
{
    // Works from a copy of the list and removes from the end down to position + 1. With 5 actions
    // and position 2, indexes 4 and 3 go. With position -1, every action goes.
    QList<QAction*> actions = menu->actions();
    for (int i = static_cast<int>(actions.size()) - 1; i > position; --i)
        remove_action(menu, actions[i]);
}

// Copies the texts of the section's numbered "n" keys in list order, then frees the list that
// ini_read_numbered_list returned.
std::vector<std::string> read_numbered(const char* section, const std::string& file)
{
    std::vector<std::string> out;
    StringNode* list = ini_read_numbered_list(section, "n", nullptr, file, 0);
    for (StringNode* n = list; n; n = n->next)
        out.push_back(n->text);
    strlist_free(&list);
    return out;
}

// The channel of a menu choice, handed to /join as its one argument (with
// the key, and -n for a window opened minimised): no evaluation, no "|"
// splitting, and a name or key with a blank (which /join would read as one
// more argument) is refused.
void join_channel(Connection* conn, const std::string& name, const std::string& key = std::string(),
                  bool minimised = false)
{
    // A blank inside the name or key would split into extra /join arguments, so such input beeps
    // instead. For example, "#a b" is refused.
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos ||
        key.find_first_of(" \t\r\n") != std::string::npos) {
        beep_error(0);
        return;
    }
    QWidget* status = conn->status_window.data();
    // Builds the command line. Name "#x", key "k" and minimised give "join -n #x k"; with no key
    // and not minimised it is just "join #x".
    script_exec_plain_command(status, std::string("join ") + (minimised ? "-n " : "") + name +
                                          (key.empty() ? std::string() : " " + key),
                              conn, 0);
}

std::string chanfolder_file()
{
    // Uses the main ini file unless the settings name a separate channels-folder file.
    return main_settings.chanfolder_file.empty() ? main_ini_path : main_settings.chanfolder_file;
}

bool ends_with_nocase(const std::string& text, const char* tail)
{
    // Compares only the last n characters, ignoring case, so "Guide.CHM" ends with ".chm". A text
    // shorter than the tail is false.
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text_equal_nocase(std::string_view(text).substr(text.size() - n), tail);
}

bool is_listed(const WindowRecord* rec)
{
    // A record counts as listed only while it still holds a window. The build and the command both
    // use this test, so their numbering agrees.
    return rec->hwnd.get() != nullptr;
}

}  // namespace

// ---- Connect items ----

void menu_update_connect_items()
{
    // Items 101 and 102 are the frame menu's connect and disconnect actions. Either may be
    // missing, and each is checked for null.
    QAction* connect = frame_menu_action(101);
    QAction* disconnect = frame_menu_action(102);
    Connection* conn = conn_current();
    // Connecting includes a link waiting for its next attempt.
    const bool busy = conn_is_live(conn) && (conn_is_connected(conn) || conn_is_connecting(conn));
    // Each setEnabled call is made only when the state must change. Connect is enabled exactly
    // when the link is neither connected nor connecting, and disconnect is the opposite.
    if (connect && connect->isEnabled() == busy)
        connect->setEnabled(!busy);
    if (disconnect && disconnect->isEnabled() != busy)
        disconnect->setEnabled(busy);
}

// ---- Recent servers ----

void menu_build_recent_servers_menu(QMenu* menu)
{
    // Works only on the menu that holds item 101. Its first submenu is the recent-servers list,
    // and a missing submenu beeps.
    if (!menu || position_of(menu, 101) < 0)
        return;
    QMenu* sub = first_submenu(menu);
    if (!sub) {
        beep_error(0);
        return;
    }
    menu_popup_reset_for_active_window();
    // Clears the old items and entries together, so the new ids start again at 7000 and match
    // their indexes in g_server_entries.
    for (QAction* a : sub->actions())
        remove_action(sub, a);
    g_server_entries.clear();
    // The recent entries come first and then the server list, so recent servers take the first of
    // the ten top-level places.
    servers_reload();
    const std::string file = servers_file();
    std::vector<std::string> all = read_numbered("recent", file);
    for (const std::string& s : read_numbered("servers", file))
        all.push_back(s);

    std::vector<QString> captions;
    // Compares captions ignoring case, so an entry showing the same caption as an earlier one is
    // left out.
    auto taken = [](const std::vector<QString>& list, const QString& c) {
        return std::any_of(list.begin(), list.end(),
                           [&c](const QString& x) { return x.compare(c, Qt::CaseInsensitive) == 0; });
    };
    const int next_id_base = 7000;
    // All entries are scanned, but at most ten are kept at the top level.
    for (std::size_t i = 0; i < all.size() && g_server_entries.size() < 10; ++i) {
        const ServerEntry e = servers_parse_entry(all[i]);
        std::string caption = e.description.empty() ? e.host : e.description;
        // A grouped caption gets a "group: " prefix unless it already starts with the group
        // followed by ':'. With group "Net", "Main" becomes "Net: Main", while "Net:Main" stays as
        // it is.
        if (!e.group.empty() && !(caption.size() > e.group.size() && caption[e.group.size()] == ':' &&
                                  text_equal_nocase(caption.substr(0, e.group.size()), e.group)))
            caption = e.group + ": " + caption;
        const QString shown = plain(caption);
        // Empty or duplicate captions are skipped before an id is used, so ids stay contiguous.
        if (caption.empty() || taken(captions, shown))
            continue;
        captions.push_back(shown);
        // The id is 7000 plus the entry's index, which menu_recent_servers_command subtracts to
        // find the entry text.
        make_item(sub, next_id_base + static_cast<int>(g_server_entries.size()), shown);
        g_server_entries.push_back(all[i]);
    }

    // A submenu per group (at most five) with every entry of that group.
    std::vector<QMenu*> groups;
    // Walks every entry again, so a top-level server also appears in its group's submenu. Entries
    // of a sixth and later group are skipped, and no more items are added once there are 500
    // entries, which keeps ids within 7000 to 7499.
    for (const std::string& text : all) {
        const ServerEntry e = servers_parse_entry(text);
        if (e.group.empty())
            continue;
        QMenu* group = nullptr;
        // A group submenu is created only when no existing title matches, so at most one title
        // ever matches here.
        for (QMenu* g : groups)
            if (g->title().compare(plain(e.group), Qt::CaseInsensitive) == 0)
                group = g;
        if (!group) {
            if (groups.size() >= 5)
                continue;
            group = sub->addMenu(plain(e.group));
            group->menuAction()->setProperty(kDynamic, true);
            groups.push_back(group);
        }
        const QString shown = plain(e.description.empty() ? e.host : e.description);
        bool present = false;
        // A description already in this group, ignoring case, is not added twice.
        for (QAction* a : group->actions())
            present = present || a->text().compare(shown, Qt::CaseInsensitive) == 0;
        if (present || shown.isEmpty() || g_server_entries.size() >= 500)
            continue;
        make_item(group, next_id_base + static_cast<int>(g_server_entries.size()), shown);
        g_server_entries.push_back(text);
    }

    // When there are entries, item 6999 and a separator are inserted above the first server.
    // Otherwise a disabled placeholder takes id 7000; an empty g_server_entries makes the
    // command's range check refuse that id.
    const bool any = !g_server_entries.empty();
    QAction* first = sub->actions().value(0);
    if (any) {
        QAction* sep = make_separator(sub, first);
        make_item(sub, 6999, numbered(3808), sep);
    } else {
        QAction* none = make_item(sub, 7000, numbered(3841));
        none->setEnabled(false);
    }
    make_separator(sub);
    // The item with id 100 sits at the bottom and is enabled only when the menu lists at least one
    // server.
    make_item(sub, 100, numbered(3869))->setEnabled(any);
    menu_update_connect_items();
}

int menu_recent_servers_command(int id)
{
    // Passes ini_write null for the host key of the main ini and for the recent and success
    // sections of the servers file, then forgets the menu's entries.
    if (id == 100) {
        servers_reload();
        ini_write("kest", "host", nullptr, main_ini_path);
        ini_write("recent", nullptr, nullptr, servers_file());
        ini_write("success", nullptr, nullptr, servers_file());
        g_server_entries.clear();
        return 1;
    }
    if (id == 6999) {
        // Runs only while item 6999 exists in the frame menu. A new connection with a status
        // window is created from the current one, and a failure beeps.
        if (!frame_menu_action(id))
            return 0;
        if (!conn_new_with_status(conn_current()))
            beep_error(0);
        return 1;
    }
    // Only an item of the menu as it stands now: a stale id of another
    // popup is not taken for a server.
    if (id < 7000 || id - 7000 >= static_cast<int>(g_server_entries.size()) || !frame_menu_action(id))
        return 0;
    const std::string entry = g_server_entries[static_cast<std::size_t>(id - 7000)];
    Connection* conn = conn_current();
    // With Shift held, the server opens on a new connection and the current one keeps its link.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
        conn = conn_new_with_status(conn);
    if (!conn_is_live(conn)) {
        beep_error(0);
        return 1;
    }
    // The entry is applied to the connection first, and then a plain "server" command runs from
    // its status window.
    conn_apply_server_entry(entry, conn);
    script_exec_plain_command(conn->status_window.data(), "server", conn, 0);
    return 1;
}

// ---- Channels ----

void menu_build_channels_menu(QMenu* menu)
{
    // The Channels menu is recognised by item 142. Everything after it belongs to the channels
    // folder.
    const int anchor = menu ? position_of(menu, 142) : -1;
    if (anchor < 0)
        return;
    menu_popup_reset_for_active_window();
    // File's recent servers are made again when File opens.
    if (QMenu* file = frame_menu_find_item(101, nullptr))
        if (QMenu* servers = first_submenu(file))
            for (QAction* a : servers->actions())
                remove_action(servers, a);

    // The recent-channels submenu holds at most 21 names with ids 3000 to 3020, the range
    // menu_channels_command accepts.
    QMenu* recent = first_submenu(menu);
    if (recent) {
        for (QAction* a : recent->actions())
            remove_action(recent, a);
        g_channels_conn = conn_current();
        std::vector<std::string> names;
        if (conn_is_live(g_channels_conn))
            for (const RecentChannel& e : g_channels_conn->recent_channels) {
                if (names.size() >= 21)
                    break;
                // An entry whose first word is empty is skipped, so ids stay contiguous.
                const std::string name = text_first_word_of(e.text);
                if (!name.empty())
                    names.push_back(name);
            }
        for (std::size_t i = 0; i < names.size(); ++i)
            set_list_text(make_item(recent, 3000 + static_cast<int>(i), shown_name(g_channels_conn, names[i])),
                          names[i]);
        if (names.empty())
            make_item(recent, 3000, numbered(3841))->setEnabled(false);
        make_separator(recent);
        make_item(recent, 140, numbered(3869))->setEnabled(!names.empty());
    }

    // Removes the previous build's folder items after item 142, so the folder list is rebuilt
    // whole each time.
    delete_after(menu, position_of(menu, 142));

    // The channels folder: top-level entries and the group submenus, at
    // most twenty places, then "more".
    const std::vector<std::string> entries = read_numbered("chanfolder", chanfolder_file());
    int top_level = 0;
    bool more = false;
    std::vector<QMenu*> groups;
    // At most 500 entries are read, giving ids 4001 to 4500. A skipped entry still uses its index,
    // so id - 4001 stays the entry's position in the file, which the command relies on.
    for (std::size_t i = 0; i < entries.size() && i <= 499; ++i) {
        std::string channel, group;
        if (!sort_chanfolder_entry_field(entries[i], 1, channel))
            continue;
        sort_chanfolder_entry_field(entries[i], 7, group);
        const int id = 4001 + static_cast<int>(i);
        QMenu* holder = nullptr;
        if (!group.empty()) {
            // Searches the groups from the most recent. An entry of an existing group goes into
            // that submenu without using one of the twenty places.
            for (auto it = groups.rbegin(); it != groups.rend() && !holder; ++it)
                if ((*it)->title() == plain(group))
                    holder = *it;
        }
        if (!holder) {
            // Each new group or ungrouped entry takes one of twenty places. Once all twenty are
            // taken, new places are dropped and "more" is flagged, but entries of groups already
            // shown are still added.
            if (top_level >= 20) {
                more = true;
                continue;
            }
            // The separator goes in only before the first top-level place, so an empty folder adds
            // nothing.
            if (top_level == 0)
                make_separator(menu);
            ++top_level;
            if (!group.empty()) {
                holder = menu->addMenu(plain(group));
                holder->menuAction()->setProperty(kDynamic, true);
                groups.push_back(holder);
            } else {
                holder = menu;
            }
        }
        set_list_text(make_item(holder, id, shown_name(conn_current(), channel)), channel);
    }
    // The "more" item uses id 4000 and goes last.
    if (more)
        make_item(menu, 4000, numbered(3803));
}

int menu_channels_command(int id)
{
    if (id == 140) {
        // The network's list: its other connections hold it too.
        conn_recent_reset(g_channels_conn, 0);
        return 1;
    }
    if (id == 4000) {
        // Id 4000 posts WM_APP_CHANNELS_FOLDER with parameters 0 and 2.
        post_app_message(WM_APP_CHANNELS_FOLDER, 0, 2);
        return 1;
    }
    // Uses the connection captured at build time. When it is dead or the item is gone, nothing
    // happens, but 1 is still returned so that no other list takes the id.
    if (id >= 3000 && id <= 3020) {
        Connection* conn = g_channels_conn;
        QAction* item = frame_menu_action(id);
        if (!conn_is_live(conn) || !item)
            return 1;
        // The name as the list holds it, not as the menu shows it.
        if (const RecentChannel* e = conn_recent_find(list_text_of(item), conn))
            join_channel(conn, text_first_word_of(e->text));
        return 1;
    }
    // The folder file is read again, and the entry is joined only if the entry at the same index
    // still names the channel shown, ignoring case. A file edited since the build therefore cannot
    // join a different channel.
    if (id >= 4001 && id <= 4500) {
        Connection* conn = conn_current();
        QAction* item = frame_menu_action(id);
        if (!conn_is_live(conn) || !item)
            return 1;
        const std::string caption = list_text_of(item);
        const std::vector<std::string> entries = read_numbered("chanfolder", chanfolder_file());
        const std::size_t index = static_cast<std::size_t>(id - 4001);
        std::string channel;
        if (index < entries.size() && sort_chanfolder_entry_field(entries[index], 1, channel) &&
            text_equal_nocase(channel, caption)) {
            // The entry joins as the channels folder joins it: with its key
            // (field 3), minimised when its field 6 says so.
            std::string key, minimised;
            sort_chanfolder_entry_field(entries[index], 3, key);
            sort_chanfolder_entry_field(entries[index], 6, minimised);
            // The key and the minimised flag are trimmed, and only the text "1" opens the window
            // minimised.
            join_channel(conn, channel, text_trim_blanks(key), text_trim_blanks(minimised) == "1");
        }
        return 1;
    }
    // Returning 0 leaves the id to the other lists in menu_list_command.
    return 0;
}

// ---- Window list ----

void menu_build_window_list(QMenu* menu)
{
    // The window list follows item 176, and everything after that item is rebuilt.
    const int anchor = menu ? position_of(menu, 176) : -1;
    if (anchor < 0)
        return;
    menu_popup_reset_for_active_window();
    delete_after(menu, anchor);
    if (!win_list)
        return;
    QMdiArea* mdi = qobject_cast<QMdiArea*>(win_mdi_handle());
    QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
    bool first = true;
    int number = 0;
    // Stops at 501 windows, so the ids 5999 + number run from 6000 to 6500, the range
    // menu_window_command accepts.
    for (WindowRecord* rec = win_list; rec && number < 501; rec = rec->next) {
        if (!is_listed(rec))
            continue;
        if (first)
            make_separator(menu);
        first = false;
        ++number;
        std::string caption;
        // A status window gets its label from irc_status_label. Other windows use their shown
        // title, or the record name when that is empty.
        if (rec->type == kWinStatus) {
            irc_status_label(rec, caption, 4);
        } else {
            caption = win_shown_title(rec->hwnd.get()).toStdString();
            if (caption.empty())
                caption = rec->name;
            QString t = QString::fromUtf8(caption.c_str());
            // Cuts to 60 UTF-16 units, or to 59 when unit 59 starts a surrogate pair, so a
            // character is never split in half.
            if (t.size() > 60)
                caption = t.left(t[59].isHighSurrogate() ? 59 : 60).toStdString();
        }
        QString shown = QString::fromUtf8(caption.c_str());
        // Any caption over 256 units is cut the same way and given "...". A 300-unit caption shows
        // 256 units plus "...".
        if (shown.size() > 256)
            shown = shown.left(shown[255].isHighSurrogate() ? 255 : 256) + QStringLiteral("...");
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Windows 1 to 9 get accelerators "&1" to "&9", the tenth gets "&0", and the rest are
        // indented by three spaces to line up.
        QString text = number <= 9   ? QStringLiteral("&") + QString::number(number) + QLatin1Char(' ') + shown
                       : number == 10 ? QStringLiteral("&0 ") + shown
                                      : QStringLiteral("   ") + shown;
        QAction* a = make_item(menu, 5999 + number, text);
        QWidget* frame = win_container(rec->hwnd.get());
        // Only the active frame is checked, and not while it is minimised.
        if (active && frame == active && !active->isMinimized()) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
}

// Counts the listed records again and picks the one at position id - 6000, matching the numbering
// of menu_build_window_list. An id past the end still returns 1.
int menu_window_command(int id)
{
    if (id < 6000 || id > 6500)
        return 0;
    int position = 0;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!is_listed(rec))
            continue;
        if (position++ == id - 6000) {
            win_activate(rec->hwnd.get(), kActivateRestore);
            return 1;
        }
    }
    return 1;
}

// ---- Help files ----

void menu_build_help_menu(QMenu* menu)
{
    // The help files go between items 190 and 194, and both must be present.
    if (!menu || position_of(menu, 190) < 0 || position_of(menu, 194) < 0)
        return;
    menu_popup_reset_for_active_window();
    // Removes every marked item, including submenus (marked on their menuAction) and separators,
    // so the build starts from the fixed items.
    for (QAction* a : menu->actions())
        if (a->property(kDynamic).toBool())
            remove_action(menu, a);
    g_help_files.clear();

    // Three kinds, each with up to two extensions and the numbered title of its submenu. The null
    // pads the text kind's second extension.
    static const char* const kPatterns[3][2] = {{".hlp", ".chm"}, {".htm", ".html"}, {".txt", nullptr}};
    static const int kTitles[3] = {3842, 3859, 3843};
    // The settings folder comes first, and the program's folder is added when it is non-empty and
    // different.
    std::vector<std::string> folders{settings_dir};
    const std::string own = file_program_dir();
    if (!own.empty() && own != settings_dir)
        folders.push_back(own);

    QAction* anchor = menu->actions().value(position_of(menu, 194));
    bool inserted = false;
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::string> names;
        for (const std::string& folder : folders) {
            std::vector<std::string> found;
            if (!file_list_dir(folder, found))
                continue;
            for (const std::string& n : found) {
                bool match = false;
                for (const char* ext : kPatterns[kind])
                    match = match || (ext && ends_with_nocase(n, ext) && n.size() > std::char_traits<char>::length(ext));
                if (match && file_exists(folder + n, 1))
                    names.push_back(n);
            }
        }
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return text_sort_compare(a, b) < 0; });
        QMenu* sub = nullptr;
        std::string last;
        for (const std::string& n : names) {
            if (sub && text_equal_nocase(n, last))
                continue;  // the same name in both folders
            // At most 501 help files in all, ids 5000 to 5500. The break ends this kind, and the
            // later kinds break at once.
            if (5000 + static_cast<int>(g_help_files.size()) > 5500)
                break;
            // A kind's submenu is created only on its first file, before item 194, so a kind with
            // no files shows nothing.
            if (!sub) {
                sub = new QMenu(numbered(kTitles[kind]), menu);
                sub->menuAction()->setProperty(kDynamic, true);
                menu->insertMenu(anchor, sub);
                inserted = true;
            }
            make_item(sub, 5000 + static_cast<int>(g_help_files.size()), plain(n));
            g_help_files.push_back(n);
            last = n;
        }
    }
    // A single separator goes before item 194 once any submenu was inserted.
    if (inserted)
        make_separator(menu, anchor);
}

int menu_help_file_command(int id)
{
    if (id < 5000 || id > 5500)
        return 0;
    const std::size_t index = static_cast<std::size_t>(id - 5000);
    // An index past the current list is ignored, but the id is still taken.
    if (index < g_help_files.size())
        help_file_open(g_help_files[index], std::string());
    return 1;
}

int help_file_open(const std::string& name, const std::string& topic)
{
    // A bare name of one of the two folders: a path would reach elsewhere.
    if (name.empty() || name.find_first_of("*/\\") != std::string::npos || name == "." || name == "..")
        return 0;
    std::string path = name;
    // The settings folder is tried first, then the program's folder.
    file_abs_settings_dir(path);
    if (!file_exists(path, 1)) {
        // Only a bare name is looked for beside the program.
        std::string other = name;
        file_abs_exe_dir(other);
        if (!file_exists(other, 1))
            return 0;
        path = other;
    }
    // .chm and .hlp files go to help_open with the topic. Any other file is shown through the
    // shell, and the topic is not used.
    if (!ends_with_nocase(path, ".chm") && !ends_with_nocase(path, ".hlp"))
        return shell_show_file(path, 2);
    return help_open(path, topic, 0);
}

// ---- Folders ----

int folder_open(Connection* /*conn*/, const std::string& path)
{
    // An empty path asks dcc_folder_for_file for the folder. Otherwise the path is cut after its
    // last slash, so "/home/u/dl/a.txt" gives "/home/u/dl/".
    std::string folder;
    if (path.empty()) {
        dcc_folder_for_file(std::string(), folder, 0, nullptr);
    } else {
        const std::size_t slash = path.rfind('/');
        folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    // A path without a slash, or a folder that no longer exists, falls back to the settings
    // folder.
    if (folder.empty() || !file_exists(folder, 2))
        folder = settings_dir;
    // A failure beeps and reports the folder through frame_cannot_open.
    if (!shell_show_file(folder, 2)) {
        beep_error(0);
        frame_cannot_open(folder, 1);
        return 0;
    }
    return 1;
}

int menu_list_command(int id)
{
    // The id ranges do not overlap: servers use 100, 6999 and 7000 up; channels 140, 3000 to 3020
    // and 4000 to 4500; windows 6000 to 6500; help 5000 to 5500. The first handler that takes the
    // id ends the chain.
    return menu_recent_servers_command(id) || menu_channels_command(id) || menu_window_command(id) ||
           menu_help_file_command(id);
}

// ---- Recent script files ----

namespace {

// Most recent first, and kept from one popup to the next. Each record's type is fixed by its tag.
std::vector<RecentScript> g_recent_scripts;
// At most ten files per group are listed.
constexpr std::size_t kRecentPerGroup = 10;

// The group of a remote file: 2 scripts, 3 the users and variables files.
int remote_tag(const ScriptFile* f)
{
    return f->kind == kRemoteScript ? 2 : 3;
}

// A record counts only while its store still has it loaded. A remote file must also still be of
// the kind its tag says.
bool recent_live(const RecentScript& r)
{
    switch (r.tag) {
    case 0:
        return alias_file_is_loaded(static_cast<const AliasFile*>(r.record)) != 0;
    case 1:
        return popup_file_is_loaded(static_cast<const PopupFile*>(r.record)) != 0;
    case 2:
    case 3: {
        const auto* f = static_cast<const ScriptFile*>(r.record);
        return remote_file_is_loaded(f) && remote_tag(f) == r.tag;
    }
    default:
        return false;
    }
}

// A live record's sort key: its group, its popup kind, its path.
std::string recent_path(const RecentScript& r, int* popup_kind)
{
    *popup_kind = 0;
    if (r.tag == 0)
        return static_cast<const AliasFile*>(r.record)->path;
    if (r.tag == 1) {
        const auto* f = static_cast<const PopupFile*>(r.record);
        *popup_kind = f->kind;
        return f->path;
    }
    return static_cast<const ScriptFile*>(r.record)->path;
}

std::string file_part(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool in_recent(const void* record)
{
    return std::any_of(g_recent_scripts.begin(), g_recent_scripts.end(),
                       [record](const RecentScript& r) { return r.record == record; });
}

}  // namespace

// Collects the first ten alias files, the first ten popup files of the listed kinds, the first ten
// remote scripts and every other remote file.
void scripts_recent_build()
{
    std::vector<RecentScript> found;
    std::size_t n = 0;
    for (AliasFile* f = alias_files_head; f && n < kRecentPerGroup; f = f->next, ++n)
        found.push_back({f, 0});
    n = 0;
    for (PopupFile* f = popup_files_head; f && n < kRecentPerGroup; f = f->next)
        if (f->kind >= kPopupFileStatus && f->kind <= kPopupFileMenubar) {
            found.push_back({f, 1});
            ++n;
        }
    n = 0;
    for (ScriptFile* f = remote_list; f && n < kRecentPerGroup; f = f->next)
        if (f->kind == kRemoteScript) {
            found.push_back({f, 2});
            ++n;
        }
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->kind != kRemoteScript)
            found.push_back({f, 3});
    // Files the list holds already keep their place in it.
    for (const RecentScript& r : found)
        if (!in_recent(r.record))
            g_recent_scripts.insert(g_recent_scripts.begin(), r);
    // Sorted as script-file entries: the live ones by store, popup kind and
    // path, the others after them in their order.
    StringNode* list = nullptr;
    StringNode* last = nullptr;
    // Each node carries its index in number and the record pointer in extra[3]. If an append
    // fails, the loop stops early.
    for (std::size_t i = 0; i < g_recent_scripts.size(); ++i) {
        StringNode* grown = strlist_append(list, std::string_view(), static_cast<int>(i));
        if (!grown)
            break;
        list = grown;
        // last follows the tail: the head on the first pass, then the node after the previous
        // tail.
        last = last ? last->next : list;
        last->extra[3] = reinterpret_cast<std::intptr_t>(g_recent_scripts[i].record);
    }
    list = strlist_sort(list, 8);
    std::vector<RecentScript> sorted;
    for (StringNode* n = list; n; n = n->next)
        sorted.push_back(g_recent_scripts[static_cast<std::size_t>(n->number)]);
    strlist_free(&list);
    // Only a complete result replaces the list. When an append failed, the list keeps its unsorted
    // order.
    if (sorted.size() == g_recent_scripts.size())
        g_recent_scripts.swap(sorted);
}

void scripts_recent_tidy()
{
    // An empty list is filled first, so tidying never starts from nothing.
    if (g_recent_scripts.empty())
        scripts_recent_build();
    std::vector<RecentScript> kept;
    std::size_t per_tag[4] = {0, 0, 0, 0};
    // Drops dead records and repeats, keeping the earliest and so most recent copy, and keeps at
    // most ten per group. For example, an eleventh live alias file is dropped.
    for (const RecentScript& r : g_recent_scripts) {
        if (!recent_live(r) || r.tag < 0 || r.tag > 3)
            continue;
        if (std::any_of(kept.begin(), kept.end(), [&r](const RecentScript& k) { return k.record == r.record; }))
            continue;
        if (per_tag[r.tag] >= kRecentPerGroup)
            continue;
        ++per_tag[r.tag];
        kept.push_back(r);
    }
    g_recent_scripts.swap(kept);
}

// The tags are tried in order until one finds the record loaded. Null or unloaded records are
// ignored. Tidying then removes the record's older copy, since the new one comes first.
void scripts_recent_add(const void* record)
{
    // The file joins in its own group (an alias file in 0, a popup file in
    // 1, ...), so that choosing it later opens the view that shows it.
    for (int tag = 0; tag <= 3; ++tag) {
        const RecentScript r{record, tag};
        if (record && recent_live(r)) {
            g_recent_scripts.insert(g_recent_scripts.begin(), r);
            scripts_recent_tidy();
            return;
        }
    }
}

namespace {

// The item captions of the script files: alias files and scripts by file
// name, popup files by their kind, the users and variables files by name.
QString script_caption(const RecentScript& r)
{
    // Popup kinds 0 to 4 map to their five texts, and any other kind uses the last text.
    if (r.tag == 1) {
        static const int texts[5] = {3865, 3866, 3867, 3868, 3838};
        const int kind = static_cast<const PopupFile*>(r.record)->kind;
        return numbered(kind >= 0 && kind <= 4 ? texts[kind] : 3838);
    }
    if (r.tag == 3)
        return numbered(static_cast<const ScriptFile*>(r.record)->kind == kRemoteUsers ? 3839 : 3840);
    int unused = 0;
    return plain(file_part(recent_path(r, &unused)));
}

// A script file chosen: it becomes its store's current file and the script
// editor opens on its view (0 aliases, 1 popups, 2 remote files).
void script_file_chosen(RecentScript chosen)
{
    // A file unloaded since the popup was built only beeps.
    if (!recent_live(chosen)) {
        beep_error(0);
        return;
    }
    int view = 0;
    // Only the chosen file of its store gets the current (or selected) flag, and every other
    // file's flag is cleared. Then command 201, 202 or 203 opens view 0, 1 or 2.
    if (chosen.tag == 0) {
        for (AliasFile* f = alias_files_head; f; f = f->next)
            f->current = f == chosen.record ? 1 : 0;
    } else if (chosen.tag == 1) {
        for (PopupFile* f = popup_files_head; f; f = f->next)
            f->current = f == chosen.record ? 1 : 0;
        view = 1;
    } else {
        for (ScriptFile* f = remote_list; f; f = f->next)
            f->selected = f == chosen.record ? 1 : 0;
        view = 2;
    }
    frame_on_command(frame_window.data(), static_cast<uintptr_t>(201 + view), 0);
}

QMenu* new_list_popup()
{
    // Parented to the frame and deleted when it closes.
    auto* menu = new QMenu(frame_window.data());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

}  // namespace

// Rebuilds and tidies before showing. An empty list beeps and returns null.
QMenu* menu_build_scripts_popup()
{
    scripts_recent_build();
    scripts_recent_tidy();
    if (g_recent_scripts.empty()) {
        beep_error(0);
        return nullptr;
    }
    QMenu* menu = new_list_popup();
    menu->setObjectName(QStringLiteral("scriptFilesPopup"));
    int id = 7000;
    // Groups in tag order, with a separator before each group after the first. The ids are data
    // only; each action runs through its own connection.
    for (int tag = 0; tag <= 3; ++tag) {
        bool first = true;
        for (const RecentScript& r : g_recent_scripts) {
            if (r.tag != tag)
                continue;
            if (first && !menu->isEmpty())
                menu->addSeparator();
            first = false;
            QAction* a = menu->addAction(script_caption(r));
            a->setData(id++);
            QObject::connect(a, &QAction::triggered, menu, [r] {
                // Queued, so the chosen file is handled after the triggered signal returns. The
                // record is captured by value.
                QMetaObject::invokeMethod(qApp, [r] { script_file_chosen(r); }, Qt::QueuedConnection);
            });
        }
    }
    return menu;
}

// ---- Recent folders ----

namespace {

// Tag 0 marks the default and rule folders from folders_recent_build, and tag 1 marks folders
// added by use.
std::vector<RecentFolder> g_recent_folders;
constexpr std::size_t kRecentFolders = 20;

// The folder part of a path, ending in "/"; empty when there is none.
std::string folder_part(std::string path)
{
    // A path already ending in "/" is kept whole; otherwise it is cut after its last slash, so
    // "dl/a.zip" gives "dl/" and "a.zip" gives nothing.
    file_fix_slashes(path);
    if (!path.empty() && path.back() != '/') {
        const std::size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return path;
}

bool has_folder(const std::string& folder)
{
    return std::any_of(g_recent_folders.begin(), g_recent_folders.end(),
                       [&folder](const RecentFolder& f) { return text_equal_nocase(f.path, folder); });
}

}  // namespace

void folders_recent_build()
{
    // The tag-0 folders are rebuilt each time: first the default DCC folder, then each rule folder
    // whose part 1 is non-empty. A folder already held, such as one added by use, keeps its place.
    std::erase_if(g_recent_folders, [](const RecentFolder& f) { return f.tag == 0; });
    std::vector<std::string> folders;
    std::string def;
    dcc_folder_for_file(std::string(), def, 2, nullptr);
    folders.push_back(def);
    for (const std::string& rule : file_type_rules_read())
        if (!dcc_ext_rule_part(rule, 1).empty())
            folders.push_back(file_type_rule_folder(rule));
    for (const std::string& f : folders)
        if (!f.empty() && !has_folder(f))
            g_recent_folders.push_back({f, 0});
}

void folders_recent_tidy()
{
    // Drops repeats, ignoring case and keeping the first, drops folders that no longer exist, and
    // keeps at most twenty.
    if (g_recent_folders.empty())
        folders_recent_build();
    std::vector<RecentFolder> kept;
    for (const RecentFolder& f : g_recent_folders) {
        if (std::any_of(kept.begin(), kept.end(),
                        [&f](const RecentFolder& k) { return text_equal_nocase(k.path, f.path); }))
            continue;
        if (!file_exists(f.path, 2))
            continue;
        kept.push_back(f);
    }
    if (kept.size() > kRecentFolders)
        kept.resize(kRecentFolders);
    g_recent_folders.swap(kept);
}

void folders_recent_add(const std::string& path)
{
    const std::string folder = folder_part(path);
    if (folder.empty())
        return;
    // Removes any earlier copy, ignoring case, so the folder moves to the front as tag 1.
    std::erase_if(g_recent_folders,
                  [&folder](const RecentFolder& f) { return text_equal_nocase(f.path, folder); });
    g_recent_folders.insert(g_recent_folders.begin(), RecentFolder{folder, 1});
    folders_recent_tidy();
}

QMenu* menu_build_folders_popup()
{
    // The list is rebuilt and tidied for each popup. An empty list beeps and returns null.
    folders_recent_build();
    folders_recent_tidy();
    if (g_recent_folders.empty()) {
        beep_error(0);
        return nullptr;
    }
    QMenu* menu = new_list_popup();
    menu->setObjectName(QStringLiteral("foldersPopup"));
    int id = 7000;
    for (const RecentFolder& f : g_recent_folders) {
        QAction* a = menu->addAction(plain(f.path));
        a->setData(id++);
        const std::string path = f.path;
        QObject::connect(a, &QAction::triggered, menu, [path] {
            // Queued, and the current connection is taken when the folder opens, not when the
            // popup was built.
            QMetaObject::invokeMethod(qApp, [path] { folder_open(conn_current(), path); },
                                      Qt::QueuedConnection);
        });
    }
    return menu;
}

// ---- The main menu's lists shown from the toolbar ----

QMenu* menu_build_servers_popup()
{
    // Rebuilds File's recent servers and returns that submenu. It is null when File lacks item 101
    // or has no submenu.
    QMenu* file = frame_menu_find_item(101, nullptr);
    if (!file)
        return nullptr;
    menu_build_recent_servers_menu(file);
    return first_submenu(file);
}

QMenu* menu_channels_menu()
{
    // Returns what frame_menu_find_item gives for item 142. The menu is not rebuilt here.
    return frame_menu_find_item(142, nullptr);
}
