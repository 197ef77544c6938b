// The Servers page of the options dialog: the server list as a tree of
// networks and servers, with Add, Edit, Delete, Sort and Select. The page
// edits a copy of the list; OK writes it to the servers file, Cancel drops
// it.
#include "options/pages_servers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

#include "irc/lists/servers.h"
#include "model/connection.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "platform/platform_utils.h"
#include "options/options_subdialogs.h"
#include "options/pages_connection.h"
#include "options/server_list_edit.h"
#include "core/text_buffer.h"

namespace {

// The tree and its five buttons; the buttons act on the page's working copy of the list.
const DlgControl kServers[] = {
    {140, kDlgLabel, "I&RC Ağları ve Sunucular:", 4, 2, 160, 8},
    {141, kDlgTree, "", 4, 12, 160, 144},
    {142, kDlgButton, "&Seç", 170, 12, 56, 14},
    {143, kDlgButton, "&Ekle...", 170, 34, 56, 14},
    {144, kDlgButton, "&Düzenle...", 170, 52, 56, 14},
    {145, kDlgButton, "Si&l", 170, 70, 56, 14},
    {146, kDlgButton, "Sır&ala", 170, 92, 56, 14},
};
// The count comes from std::size, so adding a control needs no count kept by hand.
const DlgTemplate kServersTemplate = {760, "", 230, 160, kServers, std::size(kServers)};

// Each tree item keeps its entry index in this role; a group row keeps a negative value.
constexpr int kEntryRole = Qt::UserRole;

// The working copy shared by fill, apply, cancel, the buttons and servers_page_entries; its loaded
// flag tells whether an edit is in progress.
ServerListEdit g_edit;

QTreeWidget* tree(QWidget* d)
{
    // Null when the control is missing or is not a tree; callers check before use.
    return qobject_cast<QTreeWidget*>(dlg_item(d, 141));
}

// The entry index of the selected item: an entry, -1 for a group, -2 for
// nothing selected.
int selected_entry(QWidget* d)
{
    QTreeWidget* t = tree(d);
    // The current item can exist without being selected, so both are checked.
    QTreeWidgetItem* item = t ? t->currentItem() : nullptr;
    if (!item || !item->isSelected())
        return -2;
    return item->data(0, kEntryRole).toInt();
}

void enable_buttons(QWidget* d)
{
    // Select and Edit need a server entry; Delete also accepts a group.
    const int sel = selected_entry(d);
    for (int id : {142, 144})
        if (QWidget* w = dlg_item(d, id))
            w->setEnabled(sel >= 0);
    if (QWidget* w = dlg_item(d, 145))
        w->setEnabled(sel != -2);
}

// Builds the whole tree again from the working copy and selects the item whose entry equals
// select_entry; -1 selects nothing.
void refill(QWidget* d, int select_entry)
{
    QTreeWidget* t = tree(d);
    if (!t)
        return;
    t->clear();
    QTreeWidgetItem* to_select = nullptr;
    for (const ServerTreeRow& row : g_edit.tree()) {
        auto* top = new QTreeWidgetItem(t, QStringList(QString::fromStdString(row.label)));
        top->setData(0, kEntryRole, row.entry);
        // The entry >= 0 test keeps a group row, which has no entry, from matching a select_entry
        // of -1.
        if (row.entry >= 0 && row.entry == select_entry)
            to_select = top;
        for (int child : row.children) {
            // A server shows its description, or its host when it has none.
            const ServerEntry e = servers_parse_entry(g_edit.entries[child]);
            auto* item = new QTreeWidgetItem(top, QStringList(QString::fromStdString(
                                                      e.description.empty() ? e.host : e.description)));
            item->setData(0, kEntryRole, child);
            if (child == select_entry)
                to_select = item;
        }
    }
    if (to_select) {
        t->setCurrentItem(to_select);
        to_select->setSelected(true);
        t->scrollToItem(to_select);
    }
    // Runs after the selection is set, so the buttons match it.
    enable_buttons(d);
}

// Finds the working copy's entry for the server a connection uses; -1 when none matches or there
// is no connection.
int entry_matching(const Connection* conn)
{
    if (!conn)
        return -1;
    const std::string& host = conn->stored_identity[5];
    const std::string& description = conn->stored_identity[6];
    for (int i = 0; i < static_cast<int>(g_edit.entries.size()); ++i) {
        const ServerEntry e = servers_parse_entry(g_edit.entries[i]);
        // The host must match ignoring case; the description is compared only when the connection
        // has one. The first match wins.
        if (text_equal_nocase(e.host, host) && (description.empty() || text_equal_nocase(e.description, description)))
            return i;
    }
    return -1;
}

void fill_servers(OptionsEdit& e)
{
    // Loads a fresh working copy each time the page fills.
    g_edit.load();
    QTreeWidget* t = tree(e.dialog);
    if (t) {
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        QDialog* d = e.dialog;
        // The dialog is the context object, so both connections go away with it.
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, d, [d] { enable_buttons(d); });
        // Double-clicking a server acts like Select; double-clicking a group does nothing.
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, d, [d](QTreeWidgetItem* item, int) {
            if (item && item->data(0, kEntryRole).toInt() >= 0)
                if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, 142)))
                    b->click();
        });
    }
    // The live connection's server, if it is in the list, starts selected.
    refill(e.dialog, entry_matching(conn_is_live(e.conn) ? e.conn : nullptr));
}

void apply_servers(OptionsEdit& e)
{
    // The file is written only when the copy changed.
    if (g_edit.changed) {
        e.server_list_changed = 1;
        g_edit.save();
    }
    // Saved: the list is the file's again for everyone else.
    g_edit.loaded = false;
}

void cancel_servers(OptionsEdit&)
{
    // Resetting to a fresh copy drops every edit made on the page.
    g_edit = ServerListEdit{};
}

int command_servers(OptionsEdit& e, int id)
{
    QWidget* d = e.dialog;
    const int sel = selected_entry(d);
    switch (id) {
    case 142: {
        // Select needs a server; on a group or nothing it does nothing.
        if (sel < 0)
            return 1;
        const std::string& text = g_edit.entries[sel];
        options_choose_server(e, text);
        const ServerEntry s = servers_parse_entry(text);
        // Control 129 is shown on another page of the same dialog; it is updated at once with the
        // chosen server.
        dlg_set_text(d, 129, page_server_label(s.host, s.description, s.group));
        // Back to the Connection page, where Connect uses it.
        if (auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101)); list && options_category_row_of(120) >= 0)
            list->setCurrentRow(options_category_row_of(120));
        return 1;
    }
    case 143:
    case 144: {
        // Edit needs a server; Add passes empty text, and put receives -1 for it.
        if (id == 144 && sel < 0)
            return 1;
        std::string out;
        // A cancelled editor or an empty result changes nothing.
        if (server_editor_run(d, id == 144 ? g_edit.entries[sel] : std::string(), &out) && !out.empty()) {
            // put returns the entry's index, used to select it after the refill.
            const int at = g_edit.put(id == 144 ? sel : -1, out);
            e.server_list_changed = 1;
            refill(d, at);
        }
        return 1;
    }
    case 145:
        if (sel >= 0) {
            g_edit.remove_entry(sel);
        } else if (sel == -1) {
            // sel is -1 only when a group row is selected, so the tree and its current item exist
            // here.
            QTreeWidgetItem* item = tree(d)->currentItem();
            g_edit.remove_group(item->text(0).toStdString());
        } else {
            return 1;
        }
        e.server_list_changed = 1;
        refill(d, -1);
        return 1;
    case 146: {
        // The selected server stays selected in its new place.
        const std::string chosen = sel >= 0 ? g_edit.entries[sel] : std::string();
        g_edit.sort();
        e.server_list_changed = 1;
        const auto at = std::find(g_edit.entries.begin(), g_edit.entries.end(), chosen);
        refill(d, sel >= 0 && at != g_edit.entries.end() ? static_cast<int>(at - g_edit.entries.begin()) : -1);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

const std::vector<std::string>* servers_page_entries()
{
    // Null when no edit is in progress, so callers read the list from the file.
    return g_edit.loaded ? &g_edit.entries : nullptr;
}

void pages_servers_install()
{
    // The first field, 140, is the lowest control id of the page and the key
    // pages_servers_uninstall removes it by.
    options_page_register({140, &kServersTemplate, fill_servers, apply_servers, cancel_servers, command_servers});
}

void pages_servers_uninstall()
{
    options_page_unregister(140);
    // Also drops any working copy left behind, so servers_page_entries then returns null.
    g_edit = ServerListEdit{};
}
