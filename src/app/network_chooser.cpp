/*
 * Shows the networks chooser and returns the network names the user selected that the caller does
 * not already have. The template is registered on first use if it cannot be found. The names come
 * either from the caller's edited entries or from a freshly reloaded server list. The setup
 * callback fills the list and wires OK, Cancel and double click; both accepting paths run the same
 * take lambda before closing with code 1.
 */
#include "app/network_chooser.h"

#include <QAbstractButton>
#include <QDialog>
#include <QListWidget>

#include <iterator>

#include "app/dialog_opener.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "irc/lists/servers.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

namespace {

constexpr int kNetworksTemplateId = 647;

// The ids 101, 1 and 2 are what the setup callback looks up with dlg_item, so changing one here
// without changing it there leaves that control unwired.
const DlgControl kNetworks[] = {
    {-1, kDlgLabel, "&Ağlar:", 6, 4, 100, 8},
    {101, kDlgList, "", 6, 14, 140, 100},
    {1, kDlgDefButton, "Tamam", 40, 120, 50, 14},
    {2, kDlgButton, "İptal", 96, 120, 50, 14},
};
const DlgTemplate kNetworksTemplate = {kNetworksTemplateId, "Ağlar", 152, 140, kNetworks, std::size(kNetworks)};

// With entries given, the groups come straight from them and the server list is not reloaded;
// otherwise the list is reloaded first so the names match what is stored now.
std::vector<std::string> offered_networks(const std::vector<std::string>* entries)
{
    if (entries)
        return servers_group_names(*entries);
    servers_reload();
    std::vector<std::string> all;
    for (StringNode* n = servers_list(); n; n = n->next)
        all.push_back(n->text);
    return servers_group_names(all);
}

}  // namespace

int networks_dialog_run(QWidget* owner, const std::vector<std::string>& have, std::vector<std::string>* added,
                        const std::vector<std::string>* entries)
{
    added->clear();
    if (!dlg_template_find(kNetworksTemplateId))
        network_chooser_install();
    // Built before the dialog opens and captured by reference in the setup callback.
    const std::vector<std::string> names = offered_networks(entries);
    const int code = dlg_show_modal(owner, kNetworksTemplateId, [&](QDialog& d) {
        help_topic_mark(&d, 510);
        auto* list = qobject_cast<QListWidget*>(dlg_item(&d, 101));
        if (!list)
            return;
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const std::string& n : names)
            list->addItem(QString::fromStdString(n));
        // A selected name is added only if it is in neither have nor added, compared without case;
        // for example, have {"Alpha"} with "alpha", "Beta" and "BETA" selected gives added
        // {"Beta"}.
        auto take = [list, &have, added] {
            added->clear();
            for (int i = 0; i < list->count(); ++i) {
                if (!list->item(i)->isSelected())
                    continue;
                const std::string name = list->item(i)->text().toStdString();
                bool there = false;
                for (const std::string& h : have)
                    there = there || text_equal_nocase(h, name);
                for (const std::string& a : *added)
                    there = there || text_equal_nocase(a, name);
                if (!there)
                    added->push_back(name);
            }
        };
        // OK fills added while the list still exists, then closes with 1.
        if (auto* ok = qobject_cast<QAbstractButton*>(dlg_item(&d, 1)))
            QObject::connect(ok, &QAbstractButton::clicked, &d, [&d, take] {
                take();
                d.done(1);
            });
        if (auto* cancel = qobject_cast<QAbstractButton*>(dlg_item(&d, 2)))
            QObject::connect(cancel, &QAbstractButton::clicked, &d, [&d] { d.done(0); });
        // A double click accepts exactly as OK does, taking the selection as it stands.
        QObject::connect(list, &QListWidget::itemDoubleClicked, &d, [&d, take] {
            take();
            d.done(1);
        });
    });
    // Only an accepted run with at least one new name returns 1; accepting when every selected
    // name is already in have returns 0 with added empty.
    if (code != 1)
        added->clear();
    return code == 1 && !added->empty() ? 1 : 0;
}

// Optional to call, since networks_dialog_run registers the template itself when it cannot find
// it.
void network_chooser_install()
{
    dlg_template_register(kNetworksTemplate);
}
