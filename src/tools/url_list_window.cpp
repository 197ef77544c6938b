/*
 * Shows the URL list in a window and gives it its menus. The window's list box is filled from the
 * main settings' URL list, one line per entry that passes the find filter, and is kept in step as
 * the catcher inserts or removes entries. Popup, key and menu commands all go through
 * menu_urls_command. It edits, copies, deletes, opens, sends, loads or saves the selected entries,
 * finding each line's entry again by the address after its "\tURL:". g_filter is shared state: the
 * refill, the insert hook and the find test all read it. The toolbar's caught-address menu, an
 * address's popup, the entry editor and the link warning are built here too, and
 * url_list_window_install registers them all, the catcher included.
 */
#include "tools/url_list_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

#include "app/file_dialogs.h"
#include "app/frame_menu.h"
#include "app/input_dialog.h"
#include "app/popup_menus.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "display/child_controls.h"
#include "display/list_box.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/window_queries.h"
#include "irc/dispatch/captions.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "tools/url_catcher.h"
#include "core/text_buffer.h"

namespace {

// The numbered text, read as UTF-8.
QString numbered(int id)
{
    return QString::fromUtf8(text_load_string(id));
}

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

std::string utf8(const QString& s)
{
    return to_utf8(s);
}

// Null for a null or stale record, so callers may pass url_list_window()'s result straight in.
ListBox* list_of(WindowRecord* rec)
{
    return rec && win_is_record(rec) ? rec->listbox.get() : nullptr;
}

std::string g_filter;   // the find dialog's text the window was last filled with
int g_toolbar_menu = 0;  // the listener for the URL buttons' list
// The most caught addresses the toolbar's list shows.
constexpr int kCaughtItems = 20;

// The entry of a list line (its address after the tab and "URL:"; an
// address may hold "URL:" but no tab).
StringNode* entry_of_line(const QString& line)
{
    const std::string text = utf8(line);
    const std::size_t at = text.find("\tURL:");
    return at == std::string::npos ? nullptr : url_find(text.substr(at + 5), 1);
}

// The selected lines, in list order.
std::vector<int> selected_rows(ListBox* list)
{
    return list ? list->selectedRows() : std::vector<int>();
}

std::vector<StringNode*> selected_entries(ListBox* list)
{
    // Lines whose address no longer matches an entry are skipped, so the result may be shorter
    // than the selection.
    std::vector<StringNode*> out;
    for (int row : selected_rows(list))
        if (StringNode* e = entry_of_line(list->rowText(row)))
            out.push_back(e);
    return out;
}

void open_entry(const StringNode* entry)
{
    std::string address = url_entry_address(entry->text);
    // Blanks inside an address are collapsed away.
    address.erase(std::remove(address.begin(), address.end(), ' '), address.end());
    // An entry still in the "?" state is opened with the link warning; an entry of any other state
    // opens without it.
    url_open(address, 0, url_entry_state(entry->text) == '?' ? 1 : 0);
}

void on_double_click(ListBox* list, int row)
{
    // A row outside the box, as from a stale signal, is ignored.
    if (!list || row < 0 || row >= list->count())
        return;
    if (StringNode* e = entry_of_line(list->rowText(row)))
        open_entry(e);
}

// Id 7001 edits the selection: mode 1 for one line, 2 for several, and a beep for none. Any other
// id, such as 7000, adds an entry in mode 0 with the dialog's own starting texts.
void edit_entries(WindowRecord* rec, int id)
{
    ListBox* list = list_of(rec);
    std::vector<StringNode*> chosen = selected_entries(list);
    int mode = 0;
    char state = '?';
    std::string description, address;
    if (id == 7001) {
        if (chosen.empty()) {
            beep_error(0);
            return;
        }
        mode = chosen.size() > 1 ? 2 : 1;
        if (mode == 1) {
            state = url_entry_state(chosen.front()->text);
            description = url_entry_description(chosen.front()->text);
            address = url_entry_address(chosen.front()->text);
        }
    }
    // An edited address replaces its former entry, because url_set_entry also removes the entry of
    // old_address.
    const std::string old_address = address;
    // The addresses are copied before the modal dialog runs, and the nodes are found again by
    // address afterwards.
    std::vector<std::string> several;
    for (StringNode* e : chosen)
        several.push_back(url_entry_address(e->text));
    QDialog* dialog = url_entry_dialog_create(rec ? rec->hwnd.get() : nullptr, mode, state, description, address);
    // The fields are read before the dialog is deleted. url_entry_dialog_result changes only the
    // values of enabled fields.
    const int answer = dialog->exec();
    if (answer == QDialog::Accepted)
        url_entry_dialog_result(dialog, &state, &description, &address);
    delete dialog;
    if (answer != QDialog::Accepted)
        return;
    if (mode == 2) {
        // Several lines: only their state characters change.
        for (const std::string& a : several)
            if (StringNode* e = url_find(a, 1); e && !e->text.empty())
                e->text[0] = state;
        // Writing the state byte in place goes around url_set_entry, so the list is marked
        // changed, sorted and shown again here.
        url_list_touch();
        url_list_sort();
        url_list_refill(g_filter);
        return;
    }
    // url_set_entry updates the window's lines itself. The loop after it selects the line of the
    // stored entry, when that line is shown.
    url_set_entry(state, description, address, mode == 1 ? old_address : std::string());
    if (ListBox* l = list_of(url_list_window()))
        for (int i = 0; i < l->count(); ++i)
            if (entry_of_line(l->rowText(i)) == url_find(address, 1)) {
                l->selectOnly(i);
                break;
            }
}

void delete_entries(WindowRecord* rec)
{
    ListBox* list = list_of(rec);
    std::vector<StringNode*> chosen = selected_entries(list);
    if (chosen.empty()) {
        beep_error(0);
        return;
    }
    // The removal needs a Yes; No is the default button.
    if (QMessageBox::question(rec->hwnd.get(), numbered(1920), numbered(1906),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Addresses are taken first and looked up one at a time, since each url_remove changes the
    // list the other nodes sit in.
    std::vector<std::string> addresses;
    for (StringNode* e : chosen)
        addresses.push_back(url_entry_address(e->text));
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it)
        if (StringNode* e = url_find(*it, 1))
            url_remove(e);
}

void copy_entries(WindowRecord* rec)
{
    std::string text;
    for (StringNode* e : selected_entries(list_of(rec))) {
        // Addresses are joined with CRLF. The first one that would take the text past kLongText
        // ends the copy, so a first address longer than that leaves nothing and beeps.
        const std::string part = (text.empty() ? "" : "\r\n") + url_entry_address(e->text);
        if (text.size() + part.size() > kLongText)
            break;
        text += part;
    }
    if (text.empty() || !clip_set_text(rec, text, 0))
        beep_error(0);
}

void send_entries(WindowRecord* rec, int target)
{
    // target is a window record number, taken from the chosen send action.
    WindowRecord* to = win_record_by_id(target);
    std::vector<StringNode*> chosen = selected_entries(list_of(rec));
    // A missing or windowless target, an empty selection or a connection that is not live only
    // beeps.
    if (!to || !to->hwnd.get() || chosen.empty() || !conn_is_live(to->conn)) {
        beep_error(0);
        return;
    }
    std::vector<std::string> lines;
    for (StringNode* e : chosen) {
        const std::string address = url_entry_address(e->text);
        const std::string description = url_entry_description(e->text);
        if (address.empty())
            continue;
        lines.push_back(opt(OPT_URL_SEND_DESCRIPTION) && description != address ? description + " " + address
                                                                                : address);
    }
    if (lines.empty()) {
        beep_error(0);
        return;
    }
    // The sent addresses are not caught again.
    const int catching = opt(OPT_CATCH_URLS);
    opt_set(OPT_CATCH_URLS, 0);
    for (const std::string& line : lines) {
        // Each line may change what is open, so the target is checked again before each one. The
        // first line it cannot take ends the sending, and catching is restored afterwards.
        if (!win_is_record(to) || !to->hwnd.get() || !conn_is_live(to->conn))
            break;
        editbox_run_typed_line(to->hwnd.get(), line, 3, to->conn);
    }
    opt_set(OPT_CATCH_URLS, catching);
}

void load_file(WindowRecord* rec)
{
    std::vector<std::string> chosen;
    if (file_dialog_run(rec ? rec->hwnd.get() : nullptr, kFileDialogFile, url_list_file(), text_load_string(5101),
                        "", chosen) != 1 ||
        chosen.empty())
        return;
    // The list in use is written before another takes its place; one that
    // cannot be written stays, with what was caught into it.
    if (!url_save_list(0)) {
        beep_error(0);
        return;
    }
    // url_list_load replaces the list and refills the window with an empty find.
    url_list_load(chosen.front());
}

void save_file_as(WindowRecord* rec)
{
    std::vector<std::string> chosen;
    if (file_dialog_run(rec ? rec->hwnd.get() : nullptr, kFileDialogSaveName, url_list_file(), text_load_string(5103),
                        "", chosen) != 1 ||
        chosen.empty())
        return;
    // On failure the former list file is kept, and so is the title.
    if (!url_save_list_as(chosen.front())) {
        beep_error(0);
        return;
    }
    // The title names the new file.
    if (WindowRecord* w = url_list_window())
        win_op_set_title(w->hwnd.get(), url_list_title());
}

void find_in_list(WindowRecord* rec)
{
    // The program's own question: one size that holds its caption whole.
    std::string text = g_filter;
    // The caption loses its '&' accelerator mark. The last find text is offered for editing, and
    // the answer is cut to kMediumText bytes before it filters.
    if (input_dialog_run(rec ? rec->hwnd.get() : nullptr, utf8(numbered(3827).remove('&')), std::string(), &text, 0,
                         0, 0, 0, 0, 0) == 1)
        url_list_refill(text.substr(0, kMediumText));
}

// The Insert and Delete keys of the list.
void on_list_key(int id, WindowRecord* rec)
{
    // The key's command id goes to menu_urls_command as it is, and only for the Urls List window.
    if (rec && rec->type == kWinUrls)
        menu_urls_command(id, rec);
}

int on_popup(WindowRecord* rec, const QPoint& point)
{
    if (!rec || rec->type != kWinUrls || !rec->hwnd.get())
        return 0;
    QMenu* menu = url_popup_build(rec);
    QWidget* window = rec->hwnd.get();
    // A null point, as from the keyboard, opens the menu at the window's centre.
    const QPoint at = point.isNull() ? window->mapToGlobal(window->rect().center()) : point;
    QAction* chosen = menu->exec(at);
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    // Only send actions carry this property; for the others the target is 0.
    const int target = chosen ? chosen->property("kestTarget").toInt() : 0;
    delete menu;
    // The command runs after the menu is gone, and only while rec is still a window record, since
    // the menu's loop may have closed the window.
    if (id && win_is_record(rec))
        menu_urls_command(id, rec, target);
    return 1;
}

// The popup of an address in a window's text: open, open in a new browser
// window, copy.
int on_address_popup(QWidget* window, const std::string& address, const QPoint& point)
{
    if (address.empty())
        return 0;
    QMenu* menu = url_address_popup_build(window);
    QAction* chosen = menu->exec(point);
    const int id = chosen && chosen->data().isValid() ? chosen->data().toInt() : 0;
    delete menu;
    // A command runs only for an action that carries an id.
    if (id)
        menu_url_hotlink_command(id, address);
    return 1;
}

// Menu 132: the Urls List on or off; with lparam 1 (the tray's item) it
// only opens and activates.
int menu_urls(int, intptr_t lparam)
{
    // Any other lparam toggles the window.
    if (lparam == 1)
        url_list_open();
    else
        url_list_toggle();
    return 1;
}

int menu_stored_page(int id, intptr_t)
{
    // Command 192 opens stored page 2; any other id opens page 3.
    url_open_stored_page(id == 192 ? 2 : 3);
    return 1;
}

int marked_first()
{
    // Used as the list sort's hook: 1 while new entries go first.
    return opt(OPT_URL_NEW_AT_TOP) ? 1 : 0;
}

}  // namespace

WindowRecord* url_list_window()
{
    return win_find_by_type(kWinUrls, nullptr);
}

std::string url_list_title()
{
    const QFileInfo info(qs(url_list_file()));
    // Only the file name is shown: "/cfg/urls.ini" gives "Urls List [urls.ini]".
    return "Urls List [" + utf8(info.fileName()) + "]";
}

void url_list_show_catching()
{
    // The empty list's note explains that catching is off; with catching on, the note is cleared.
    if (ListBox* list = list_of(url_list_window()))
        list->setEmptyNote(opt(OPT_CATCH_URLS) ? QString()
                                               : QString::fromUtf8("URL yakalama kapalı: pencerelerde geçen adresler bu "
                                                                   "listeye eklenmiyor. Açmak için Seçenekler → IRC → "
                                                                   "Yakalayıcı sayfasında \"URL'leri\" kutusunu "
                                                                   "işaretleyin ya da /url on yazın."));
}

namespace {

// Whether the find's text lets the entry into the window: its description
// holds the text with the case of every letter ignored, Turkish ones too
// ("İSTANBUL" finds "istanbul", "ILIK" finds "ılık").
bool shown_by_find(const std::string& entry)
{
    // An empty find lets every entry in. Otherwise both sides are folded the same way before the
    // substring test.
    return g_filter.empty() ||
           text_fold_case(url_entry_description(entry), true).find(text_fold_case(g_filter, true)) !=
               std::string::npos;
}

}  // namespace

void url_list_refill(const std::string& filter)
{
    // The filter is stored before shown_by_find reads it. The sort comes first so that the box's
    // order matches the list's order and url_entry_at.
    g_filter = filter;
    url_list_sort();
    WindowRecord* rec = url_list_window();
    ListBox* list = list_of(rec);
    if (!list)
        return;
    // Drawing is held back until all rows are in, so the box redraws once.
    list->setUpdatesEnabled(false);
    list->clear();
    for (StringNode* p = main_settings.url_list; p; p = p->next)
        if (shown_by_find(p->text))
            list->insertRow(-1, qs(url_entry_line(p->text)));
    list->setUpdatesEnabled(true);
    url_list_show_catching();
    // The title is set again, since a load may have changed the file.
    win_op_set_title(rec->hwnd.get(), url_list_title());
}

void url_list_window_inserted(int n, const std::string& entry)
{
    ListBox* list = list_of(url_list_window());
    if (!list)
        return;
    if (!shown_by_find(entry))
        return;
    const QString line = qs(url_entry_line(entry));
    // n counts from 1 over the whole list. With a find in force the box's rows no longer line up
    // with it, so the line goes to the end, as it does for n out of range. Unfiltered, n=3 in a
    // box of five rows inserts at row 2.
    if (!g_filter.empty() || n < 1 || n > list->count())
        list->insertRow(-1, line);
    else
        list->insertRow(n - 1, line);
}

void url_list_window_removed(int n)
{
    ListBox* list = list_of(url_list_window());
    // url_remove calls this before unlinking, so url_entry_at(n) still gives the leaving entry.
    StringNode* entry = url_entry_at(n);
    if (!list || !entry)
        return;
    const QString line = qs(url_entry_line(entry->text));
    // The row is matched by its text, not by n, because a find may hide earlier entries. Only the
    // first equal line is removed.
    for (int i = 0; i < list->count(); ++i)
        if (list->rowText(i) == line) {
            list->removeRow(i);
            break;
        }
}

int url_list_window_in_view()
{
    WindowRecord* rec = url_list_window();
    // 1 only when the window exists and is the active shown window; url_add lights the toolbar's
    // mark otherwise.
    return rec && rec->hwnd.get() && rec->hwnd.get() == win_active_if_shown() ? 1 : 0;
}

QWidget* url_list_open()
{
    Connection* conn = conn_current();
    // The window belongs to the current connection, so it needs a live one.
    if (!conn_is_live(conn)) {
        beep_error(0);
        return nullptr;
    }
    // Opening the window clears the toolbar's mark of new addresses.
    toolbar_show_urls_state(0);
    WindowRecord* rec = url_list_window();
    if (!rec) {
        WindowOpenRequest request;
        request.name = "Urls List";
        request.type = kWinUrls;
        request.conn = conn;
        rec = win_record_of(win_open(request));
        if (!rec)
            return nullptr;
        if (ListBox* list = list_of(rec))
            QObject::connect(list, &ListBox::rowDoubleClicked, list, [list](int row) { on_double_click(list, row); });
        url_list_refill(std::string());
    }
    win_op_activate(rec->hwnd.get(), 1);
    return rec->hwnd.get();
}

void url_list_toggle()
{
    WindowRecord* rec = url_list_window();
    // Only an active window is closed; one behind others is brought forward instead.
    if (rec && rec->hwnd.get() && rec->hwnd.get() == win_active_if_shown())
        win_op_close(rec->hwnd.get());
    else
        url_list_open();
}

QMenu* url_popup_build(WindowRecord* rec)
{
    auto* menu = new QMenu(rec ? rec->hwnd.get() : nullptr);
    const int selected = static_cast<int>(selected_rows(list_of(rec)).size());
    auto add = [menu](int text, int id) {
        QAction* a = menu->addAction(numbered(text));
        a->setData(id);
        return a;
    };
    add(3823, 7000);
    // Edit, copy and delete need a selection; open (7005) needs exactly one line.
    add(3824, 7001)->setEnabled(selected > 0);
    add(3825, 7002)->setEnabled(selected > 0);
    add(3826, 7003)->setEnabled(selected > 0);
    menu->addSeparator();
    add(3827, 7004);
    menu->addSeparator();
    add(3828, 7005)->setEnabled(selected == 1);
    QMenu* send = menu->addMenu(numbered(3829));
    // Send ids count up from 7009 across all targets. The target window's number goes in
    // "kestTarget" for on_popup.
    int id = 7009;
    for (Connection* c = conn_list; c; c = c->next) {
        std::vector<WindowRecord*> targets;
        // Two passes put each connection's channels before its queries of subtype 1 or 3.
        for (int pass = 0; pass < 2; ++pass)
            for (WindowRecord* w = win_list; w; w = w->next) {
                if (w->conn != c || !w->hwnd.get())
                    continue;
                const bool chan = w->type == kWinChannel;
                const bool query = w->type == kWinQuery && (w->subtype == 1 || w->subtype == 3);
                if ((pass == 0 && chan) || (pass == 1 && query))
                    targets.push_back(w);
            }
        if (targets.empty())
            continue;
        if (!send->isEmpty())
            send->addSeparator();
        std::string label;
        // A disabled heading, the connection's status label, groups its windows.
        irc_status_label(win_record_of(c->status_window.data()), label, 3);
        QAction* heading = send->addAction(qs(label));
        heading->setEnabled(false);
        for (WindowRecord* w : targets) {
            QAction* a = send->addAction(qs(w->name));
            a->setData(id++);
            a->setProperty("kestTarget", w->number);
            a->setEnabled(selected > 0);
        }
    }
    // Send is disabled with nothing selected or no target.
    send->setEnabled(selected > 0 && !send->isEmpty());
    menu->addSeparator();
    add(3830, 7006);
    add(3831, 7007);
    menu->addSeparator();
    add(3832, 7008);
    return menu;
}

void menu_urls_command(int id, WindowRecord* rec, int target)
{
    // A stale record only beeps.
    if (!rec || !win_is_record(rec)) {
        beep_error(0);
        return;
    }
    switch (id) {
    case 7000:
    case 7001:
        edit_entries(rec, id);
        break;
    case 7002:
        copy_entries(rec);
        break;
    case 7003:
        delete_entries(rec);
        break;
    case 7004:
        find_in_list(rec);
        break;
    case 7005: {
        std::vector<StringNode*> chosen = selected_entries(list_of(rec));
        if (chosen.empty())
            beep_error(0);
        else
            open_entry(chosen.front());
        break;
    }
    case 7006:
        load_file(rec);
        break;
    case 7007:
        save_file_as(rec);
        break;
    case 7008:
        frame_options_at(4, 0);  // the options at the Catcher page
        break;
    default:
        // Every id from 7009 up sends, to the window in target.
        if (id >= 7009)
            send_entries(rec, target);
        else
            beep_error(0);
        break;
    }
}

QMenu* url_caught_popup_build(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName("caughtUrlsPopup");
    // The menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Sorting first makes the first kCaughtItems entries those the list shows first.
    url_list_sort();
    const int count = url_count();
    for (int n = 1; n <= count && n <= kCaughtItems; ++n) {
        const StringNode* entry = url_entry_at(n);
        if (!entry)
            break;
        QString caption = qs(url_entry_description(entry->text));
        // Doubling '&' shows it literally instead of as an accelerator.
        caption.replace('&', "&&");
        QAction* a = menu->addAction(caption);
        const int id = 7000 + n - 1;
        const std::string text = entry->text;
        a->setData(id);
        QObject::connect(a, &QAction::triggered, menu, [id, text] {
            // The entry's text is copied into the action, and the command is queued to run after
            // the menu has closed.
            QMetaObject::invokeMethod(qApp, [id, text] { menu_urls_caught_command(id, text); },
                                      Qt::QueuedConnection);
        });
    }
    // Past kCaughtItems entries, item 6999 opens the whole window.
    if (count > kCaughtItems) {
        QAction* more = menu->addAction(numbered(3803));
        more->setData(6999);
        QObject::connect(more, &QAction::triggered, menu, [] {
            QMetaObject::invokeMethod(qApp, [] { menu_urls_caught_command(6999, std::string()); },
                                      Qt::QueuedConnection);
        });
    }
    if (menu->isEmpty())
        menu->addAction(numbered(3841))->setEnabled(false);
    return menu;
}

void menu_urls_caught_command(int id, const std::string& entry)
{
    if (id == 6999) {
        url_list_open();
        return;
    }
    // The entry as it was when the list was shown; it may be gone since.
    for (int n = 1; n <= url_count(); ++n) {
        const StringNode* e = url_entry_at(n);
        // Entries are matched by their whole text, so one edited or removed since the menu was
        // built only beeps.
        if (e && e->text == entry) {
            open_entry(e);
            return;
        }
    }
    beep_error(0);
}

QMenu* url_address_popup_build(QWidget* window)
{
    auto* menu = new QMenu(window);
    auto add = [menu](int text, int id) { menu->addAction(numbered(text))->setData(id); };
    add(3860, 7000);
    add(3861, 7001);
    menu->addSeparator();
    add(3862, 7002);
    return menu;
}

void menu_url_hotlink_command(int id, const std::string& address)
{
    switch (id) {
    case 7000:
    case 7001:
        // The desktop has no browser windows to choose: both open alike.
        url_open(address, 0, 1);
        break;
    case 7002:
        // At most kLongText bytes of the address are copied.
        if (!clip_set_text(nullptr, address.substr(0, kLongText), 0))
            beep_error(0);
        break;
    default:
        beep_error(0);
        break;
    }
}

// ---- The entry editor ----

QDialog* url_entry_dialog_create(QWidget* owner, int mode, char state, const std::string& description,
                                 const std::string& address)
{
    auto* dialog = new QDialog(owner);
    dialog->setObjectName("urlEntryDialog");
    // Mode 0 adds an entry, 1 edits one, 2 edits several. The caller owns the returned dialog and
    // deletes it.
    dialog->setWindowTitle(numbered(mode == 0 ? 5702 : 5703));
    auto* form = new QFormLayout(dialog);
    // One size, that of its controls: no resize border along the bottom.
    form->setSizeConstraint(QLayout::SetFixedSize);
    auto* addr = new QLineEdit(dialog);
    addr->setObjectName("urlAddress");
    auto* desc = new QLineEdit(dialog);
    desc->setObjectName("urlDescription");
    auto* mark = new QLineEdit(dialog);
    mark->setObjectName("urlState");
    mark->setMaxLength(1);
    // One visible ASCII character: the state is one byte of the entry.
    mark->setValidator(new QRegularExpressionValidator(QRegularExpression("[!-~]"), mark));
    addr->setMaxLength(kMediumText);
    desc->setMaxLength(kMediumText);
    // Wide enough for a usual address and description to show whole.
    for (QLineEdit* field : {addr, desc})
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 64);
    if (mode == 0) {
        addr->setText(numbered(5701));
        desc->setText(numbered(5701));
    } else {
        addr->setText(qs(address));
        desc->setText(qs(description));
    }
    // In mode 2 the state starts as "?".
    mark->setText(QString(QChar::fromLatin1(mode == 2 ? '?' : state)));
    // Several entries at once: only their state changes.
    addr->setEnabled(mode != 2);
    desc->setEnabled(mode != 2);
    form->addRow("URL:", addr);
    form->addRow(numbered(5704), desc);
    form->addRow(numbered(5705), mark);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // OK accepts only when every enabled field holds more than blanks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, addr, desc, mark] {
        // Every field must be filled: the first empty one takes the focus.
        for (QLineEdit* e : {addr, desc, mark}) {
            if (e->isEnabled() && e->text().trimmed().isEmpty()) {
                beep_error(0);
                e->setFocus();
                return;
            }
        }
        dialog->accept();
    });
    return dialog;
}

void url_entry_dialog_result(QDialog* dialog, char* state, std::string* description, std::string* address)
{
    auto* addr = dialog->findChild<QLineEdit*>("urlAddress");
    auto* desc = dialog->findChild<QLineEdit*>("urlDescription");
    auto* mark = dialog->findChild<QLineEdit*>("urlState");
    // The state is taken only when it is one ASCII character that url_state_fits allows; otherwise
    // the caller's state stays.
    if (mark && mark->text().size() == 1 && mark->text().at(0).unicode() < 0x80 &&
        url_state_fits(static_cast<char>(mark->text().at(0).unicode())))
        *state = static_cast<char>(mark->text().at(0).unicode());
    // Disabled fields, as in mode 2, leave the caller's values unchanged.
    if (addr && addr->isEnabled())
        *address = utf8(addr->text().trimmed());
    if (desc && desc->isEnabled())
        *description = utf8(desc->text().trimmed());
}

// ---- The link warning ----

int url_link_warning_ask(std::string& address)
{
    // The address can be edited before it is opened, and the box can turn the warning off.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("linkWarning");
    dialog.setWindowTitle(numbered(5706));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(numbered(5707), &dialog));
    auto* edit = new QLineEdit(qs(address), &dialog);
    edit->setObjectName("linkAddress");
    edit->setMaxLength(kLongText);
    layout->addWidget(edit);
    auto* keep = new QCheckBox(numbered(5708), &dialog);
    keep->setObjectName("linkKeepWarning");
    keep->setChecked(main_settings.warn_link != 0);
    layout->addWidget(keep);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Help, &dialog);
    layout->addWidget(buttons);
    // A question of a fixed size: no resize border along its bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Help opens its topic and leaves the question open.
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                     [] { help_open(std::string(), std::string(), 370); });
    // No is the default button and has the focus, so Enter declines.
    buttons->button(QDialogButtonBox::No)->setDefault(true);
    buttons->button(QDialogButtonBox::No)->setFocus();
    const int answer = dialog.exec();
    // A change of the checkbox is saved to the main settings' "warn" section whatever the answer.
    if (keep->isChecked() != (main_settings.warn_link != 0)) {
        main_settings.warn_link = keep->isChecked() ? 1 : 0;
        ini_write("warn", "link", main_settings.warn_link ? "on" : "off", main_ini_path);
    }
    if (answer != QDialog::Accepted)
        return 0;
    // The edited address replaces the caller's; a blank one counts as a refusal.
    address = utf8(edit->text().trimmed());
    return address.empty() ? 0 : 1;
}

void url_list_window_install()
{
    // Installs the catcher, the window's popups, menu commands 132, 192 and 193, the key and sort
    // hooks, and the toolbar menu.
    url_catcher_install();
    popup_window_register(kWinUrls, on_popup);
    popup_address_register(on_address_popup);
    frame_menu_command_register(132, menu_urls);
    frame_menu_command_register(192, menu_stored_page);
    frame_menu_command_register(193, menu_stored_page);
    input_frame_command_hook = on_list_key;
    sort_url_marked_first_hook = marked_first;
    toolbar_builtin_menu.add_once(g_toolbar_menu, kToolbarMenuUrls, [](int slot, QMenu** menu) {
        // Toolbar slots 25 and 26 get the caught-address menu; any other slot is left to other
        // handlers.
        if (slot != 25 && slot != 26)
            return false;
        toolbar_show_urls_state(0);
        *menu = url_caught_popup_build(toolbar_window.data());
        return true;
    });
}
