#include "tools/notify_window.h"

#include <QApplication>
#include <QFont>
#include <QMdiSubWindow>
#include <QMenu>

#include <vector>

#include "app/frame_menu.h"
#include "app/popup_menus.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/record_slots.h"
#include "display/list_box.h"
#include "display/mouse_clicks.h"
#include "irc/lists/notify_list.h"
#include "core/string_list.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"
#include "tools/address_book_dialog.h"

namespace {

// The toolbar's list shows at most this many lines before "more".
constexpr int kToolbarItems = 20;
int g_toolbar_menu = 0;  // the listener for the notify buttons' list
int g_clicks_listener = 0;  // the listener for a double-clicked line

// The lines the window's list shows, row by row: besides its text, a line
// keeps its kind, its entry and its connection.
RecordSlot<std::vector<NotifyWindowLine>> g_lines_slot;

WindowRecord* window_record()
{
    return win_find_by_type(kWinNotify, nullptr);
}

ListBox* list_of(WindowRecord* rec)
{
    return rec ? rec->listbox.get() : nullptr;
}

void set_title(QWidget* window, const std::string& title)
{
    const QString t = QString::fromUtf8(title.c_str());
    window->setWindowTitle(t);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->setWindowTitle(t);
}

bool same_line(const NotifyWindowLine& a, const NotifyWindowLine& b)
{
    return a.text == b.text && a.kind == b.kind && a.entry_id == b.entry_id && a.conn_id == b.conn_id;
}

void put_line(ListBox* box, int row, const NotifyWindowLine& line, const QString& text)
{
    if (row >= box->count())
        row = box->insertRow(-1, text);
    else
        box->setRowText(row, text);
    box->setRowBold(row, line.kind == 0 || line.kind == 2);
}

// The line a row shows; false when the row is not one the window put there.
bool line_of(WindowRecord* rec, int row, NotifyWindowLine& out)
{
    const std::vector<NotifyWindowLine>* lines = rec->state_slots.find(g_lines_slot);
    ListBox* box = rec->listbox.get();
    if (!lines || !box || row < 0 || static_cast<std::size_t>(row) >= lines->size())
        return false;
    out = (*lines)[static_cast<std::size_t>(row)];
    return out.text == box->rowTextBytes(row);
}

// The selected entry line of the window and its entry; null when the
// selection is a heading or its entry is gone.
NotifyEntry* selected_entry(WindowRecord* rec, Connection** out_conn, std::string* text)
{
    if (out_conn)
        *out_conn = nullptr;
    ListBox* box = list_of(rec);
    const int caret = box ? box->currentRow() : -1;
    NotifyWindowLine line;
    if (caret < 0 || !box->isRowSelected(caret) || !line_of(rec, caret, line))
        return nullptr;
    if (text)
        *text = line.text;
    return notify_item_entry(line, out_conn);
}

std::string first_word(const std::string& text)
{
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    return text.substr(a, text.find(' ', a) - a);
}

// Menu 131: closes the window when it is the active window, else opens and
// activates it; with lparam 1 (the tray's item) it only opens and activates.
int menu_131(int, intptr_t lparam)
{
    WindowRecord* rec = window_record();
    if (lparam != 1 && rec && rec->hwnd && win_active.get() == rec->hwnd.get())
        notify_window_close();
    else
        notify_window_show(1);
    return 1;
}

// $snotify
int id_snotify(IdentCall& call)
{
    *call.value = notify_window_selected_nick(call.conn() ? call.conn() : conn_current());
    return 2;
}

}  // namespace

QWidget* notify_window_widget()
{
    WindowRecord* rec = window_record();
    return rec ? rec->hwnd.get() : nullptr;
}

void notify_window_show(int flags)
{
    WindowRecord* rec = window_record();
    if (!rec) {
        Connection* conn = conn_current();
        if (!conn_is_live(conn))
            return;
        WindowOpenRequest request;
        request.name = "Notify List";
        request.type = kWinNotify;
        request.conn = conn;
        // Opened on connect it stays behind: the user may be typing.
        if (!(flags & 1))
            win_next_open_inactive = 1;
        QWidget* window = win_open(request);
        win_next_open_inactive = 0;
        rec = window ? win_record_of(window) : nullptr;
        if (!rec)
            return;
    }
    notify_window_rebuild();
    if ((flags & 1) && rec->hwnd)
        win_op_activate(rec->hwnd.get(), 1);
}

void notify_window_rebuild()
{
    WindowRecord* rec = window_record();
    ListBox* box = list_of(rec);
    if (!box || !rec->hwnd)
        return;
    std::vector<NotifyWindowLine> lines;
    std::string title;
    notify_window_lines(lines, title);
    // Line by line: a line that stays keeps its row (and its selection).
    std::vector<NotifyWindowLine>& shown = rec->state_slots.get(g_lines_slot);
    const int n = static_cast<int>(lines.size());
    for (int row = 0; row < n; ++row) {
        const NotifyWindowLine& line = lines[static_cast<std::size_t>(row)];
        NotifyWindowLine before;
        if (row < box->count() && line_of(rec, row, before) && same_line(before, line))
            continue;
        put_line(box, row, line, QString::fromUtf8(line.text.data(), static_cast<int>(line.text.size())));
    }
    while (box->count() > n)
        box->removeRow(box->count() - 1);
    shown = lines;
    // The same lines are the window's own text, which $line reads; the
    // window prints nothing, so they are stored as they stand.
    strlist_free(&rec->lines);
    rec->line_count = 0;
    rec->marker_line = nullptr;
    for (const NotifyWindowLine& line : lines)
        line_new(rec, line.text.c_str(), 0, line.kind == 0 || line.kind == 2 ? kColorInfoText : kColorNormalText, 0,
                 0, 1);
    set_title(rec->hwnd.get(), title);
}

void notify_window_close()
{
    // The window goes with its frame, as when the user closes it.
    if (QWidget* window = notify_window_widget())
        win_close_request(window);
}

void notify_window_mark_activity()
{
    WindowRecord* rec = window_record();
    QWidget* window = rec ? rec->hwnd.get() : nullptr;
    if (!window)
        return;
    QWidget* shown = window;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        shown = frame;
    const bool hidden = !shown->isVisible() || shown->isMinimized() || window->window()->isMinimized();
    if (!hidden && win_active.get() == window)
        return;
    if (win_activity_rank(1) > win_activity_rank(rec->activity)) {
        rec->activity = 1;
        win_list_change(kWinListLook, rec);
    }
}

std::string notify_window_selected_nick(Connection* conn)
{
    WindowRecord* rec = window_record();
    Connection* owner = nullptr;
    std::string text;
    if (!selected_entry(rec, &owner, &text) || owner != conn)
        return std::string();
    return text.substr(0, text.find(' '));
}

int notify_window_popup(WindowRecord* rec, const QPoint& point)
{
    if (!rec || rec->type != kWinNotify || !rec->hwnd)
        return 0;
    QWidget* window = rec->hwnd.get();
    Connection* conn = nullptr;
    QMenu* menu = nullptr;
    if (selected_entry(rec, &conn, nullptr) && conn_is_live(conn))
        menu = menu_build_query_popup(window, "notify", nullptr);
    if (!menu)
        menu = menu_popup_begin_fixed(window, "notify", "notify");
    if (!menu)
        return 0;
    if (!menu->isEmpty() && !menu->actions().last()->isSeparator())
        menu->addSeparator();
    QAction* all = menu_popup_add_fixed(menu, 3805, 6996);
    all->setCheckable(true);
    all->setChecked(opt(OPT_NOTIFY_LIST_OFFLINE) != 0);
    menu->addSeparator();
    menu_popup_add_fixed(menu, 3806, 6998);
    menu_popup_add_fixed(menu, 3807, 6999);
    return menu_track_popup(window, kPopupNotify, point);
}

void menu_notify_command(int id, QWidget* window, Connection* conn)
{
    if (id == 6996) {
        opt_set(OPT_NOTIFY_LIST_OFFLINE, opt(OPT_NOTIFY_LIST_OFFLINE) ? 0 : 1);
        ini_save_options();
        notify_window_rebuild();
        return;
    }
    if (id == 6999) {
        // The address book at its notify page, on the selected line's nick.
        abook_dialog_run(kAbookNotify, std::string());
        return;
    }
    // The nick: a notify hotlink's word (looked up in the connection's
    // list), else the selected line's entry.
    std::string nick;
    Connection* target_conn = conn;
    std::string& hotlink = popup_context.saved.hotlink;
    if (!hotlink.empty()) {
        const std::string word = first_word(hotlink.substr(0, hotlink.find('!')));
        hotlink.clear();
        if (NotifyEntry* e = notify_find(word, 1, conn))
            notify_line_text(e, nick, 1);
        else
            nick = word;
    } else {
        NotifyEntry* e = selected_entry(window_record(), &target_conn, nullptr);
        if (e)
            notify_line_text(e, nick, 1);
    }
    if (!conn_is_live(target_conn))
        target_conn = conn;
    if (!conn_is_live(target_conn)) {
        beep_error(0);
        return;
    }
    QWidget* status = target_conn->status_window.data();
    if (id == 6998) {
        script_exec_line(status ? status : window, "/!.notify", nullptr, 0, nullptr, nullptr, target_conn);
        return;
    }
    if (nick.empty()) {
        beep_error(0);
        return;
    }
    menu_run_script_item(status ? status : window, kPopupQuery, id, nick, target_conn);
}

QMenu* notify_toolbar_popup_build(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName("notifyToolbarPopup");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    notify_window_refresh();
    std::vector<NotifyWindowLine> lines;
    std::string title;
    notify_window_lines(lines, title);
    int made = 0;
    for (const NotifyWindowLine& line : lines) {
        // The headings and the on-line entries come first; the off-line
        // group is not offered here.
        if (line.kind != 0 && line.kind != 1)
            break;
        if (made == kToolbarItems) {
            QAction* more = menu->addAction(QString::fromUtf8(text_load_string(3803)));
            more->setData(6999);
            QObject::connect(more, &QAction::triggered, menu, [] {
                QMetaObject::invokeMethod(qApp, [] { menu_notify_toolbar_command(6999, NotifyWindowLine()); },
                                          Qt::QueuedConnection);
            });
            break;
        }
        const int id = 7000 + made++;
        QString caption = QString::fromUtf8(line.text.data(), static_cast<int>(line.text.size()));
        caption.replace('&', "&&");
        if (!notify_item_entry(line, nullptr)) {
            // A connection's heading: greyed, after a separator.
            if (!menu->isEmpty())
                menu->addSeparator();
            QAction* heading = menu->addAction(caption);
            heading->setData(id);
            heading->setEnabled(false);
            continue;
        }
        QAction* a = menu->addAction(caption);
        a->setData(id);
        QObject::connect(a, &QAction::triggered, menu, [id, line] {
            QMetaObject::invokeMethod(qApp, [id, line] { menu_notify_toolbar_command(id, line); },
                                      Qt::QueuedConnection);
        });
    }
    if (menu->isEmpty())
        menu->addAction(QString::fromUtf8(text_load_string(3841)))->setEnabled(false);
    return menu;
}

void menu_notify_toolbar_command(int id, const NotifyWindowLine& line)
{
    if (id == 6999) {
        notify_window_show(1);
        return;
    }
    // The line as it was when the list was shown: its entry and connection
    // may be gone since, and then the choice does nothing.
    Connection* conn = nullptr;
    if (id <= 7000 || !notify_item_entry(line, &conn) || !conn_is_live(conn) || conn->id != line.conn_id)
        return;
    if (click_commands.notify.empty())
        return;
    QWidget* status = conn->status_window.data();
    script_exec_line(status, click_commands.notify.c_str(), line.text.c_str(), 1, nullptr, nullptr, conn);
}

namespace {

// A double-click or Enter on the selected line: the notify double-click
// command with the entry's nick, on the connection the entry belongs to.
bool run_line_command(WindowRecord* rec)
{
    Connection* owner = nullptr;
    std::string text;
    if (!selected_entry(rec, &owner, &text))
        return false;
    if (!conn_is_live(owner))
        owner = rec->conn;
    const std::string nick = text.substr(0, text.find(' '));
    if (nick.empty() || !conn_is_live(owner))
        return false;
    script_exec_line(owner->status_window.data(), click_commands.notify.c_str(), nick.c_str(), 1, nullptr, nullptr,
                     owner);
    return true;
}

}  // namespace

void notify_window_install()
{
    clicks_notify_line.add_once(g_clicks_listener, kNotifyClickWindow, run_line_command);
    toolbar_builtin_menu.add_once(g_toolbar_menu, kToolbarMenuNotify, [](int slot, QMenu** menu) {
        if (slot != 23 && slot != 24)
            return false;
        toolbar_show_notify_state(0);
        *menu = notify_toolbar_popup_build(toolbar_window.data());
        return true;
    });
    popup_window_register(kWinNotify, notify_window_popup);
    popup_kind_register(kPopupNotify, menu_notify_command);
    frame_menu_command_register(131, menu_131);
    ident_register_family("id_snotify", id_snotify);
}
