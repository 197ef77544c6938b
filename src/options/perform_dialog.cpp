/*
 * Edits the commands run after logon for each network, kept as "network,command" entries.
 * perform_staging_begin copies the perform list into a staging copy. perform_dialog_run copies
 * that into a working list, lets the user switch networks, add and delete them, and on OK writes
 * the working list back to the staging copy and puts the enabled switch into the subdialog
 * staging. perform_staging_commit replaces and saves the perform list only when the copy differs,
 * and perform_staging_drop discards the copy. The dialog refuses to run unless begin has been
 * called and a subdialog staging exists.
 */
#include "options/perform_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>

#include <iterator>
#include <optional>

#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "irc/numerics/logon.h"
#include "app/dialog_opener.h"
#include "app/network_chooser.h"
#include "options/options_subdialogs.h"
#include "options/pages_servers.h"
#include "platform/platform_utils.h"

namespace {

// Empty outside an options session; perform_staging then returns null.
std::optional<std::vector<std::string>> g_staging;
// The network chosen when the dialog last closed with OK.
std::string g_last_network;

// The longest command line the dialog keeps for one entry.
constexpr std::size_t kPerformLineMax = 4150;

std::string trim(const std::string& s)
{
    // "  /join #a \r" becomes "/join #a"; a line of blanks only becomes empty.
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string key_of(const std::string& entry)
{
    // An entry with no comma is all key; "Yerel,/join #a" gives "Yerel".
    return text_collapse_blanks(entry.substr(0, entry.find(',')));
}

bool is_fixed_key(const std::string& key)
{
    // The two fixed combo entries: text 1918, listed first, and text 1919, listed last.
    return text_equal_nocase(key, perform_key_internal(text_load_string(1918))) ||
           text_equal_nocase(key, perform_key_internal(text_load_string(1919)));
}

QComboBox* combo_of(QDialog& d)
{
    return qobject_cast<QComboBox*>(dlg_item(&d, 102));
}

QPlainTextEdit* edit_of(QDialog& d)
{
    return qobject_cast<QPlainTextEdit*>(dlg_item(&d, 105));
}

// ---- Templates ----

const DlgControl kPerform[] = {
    {101, kDlgCheck, "Bağlanınca &yaptır", 6, 6, 200, 10},
    {-1, kDlgLabel, "&Ağ:", 6, 22, 30, 8},
    {102, kDlgCombo, "", 38, 20, 112, 120},
    {103, kDlgButton, "&Ekle...", 154, 19, 30, 14},
    {104, kDlgButton, "&Sil", 188, 19, 30, 14},
    {-1, kDlgLabel, "&Komutlar:", 6, 38, 100, 8},
    {105, kDlgMultiEdit, "", 6, 48, 212, 92, 0, 30000},
    {1, kDlgDefButton, "Tamam", 112, 146, 50, 14},
    {2, kDlgButton, "İptal", 168, 146, 50, 14},
};
const DlgTemplate kPerformTemplate = {700, "Yaptırım", 224, 166, kPerform, std::size(kPerform)};

}  // namespace

std::vector<std::string>* perform_staging()
{
    return g_staging ? &*g_staging : nullptr;
}

void perform_staging_begin()
{
    g_staging = perform_list;
}

void perform_staging_commit()
{
    if (!g_staging)
        return;
    // An unchanged copy is not saved again. The copy stays in place until perform_staging_drop.
    if (*g_staging != perform_list) {
        perform_list = *g_staging;
        perform_save();
    }
}

void perform_staging_drop()
{
    g_staging.reset();
}

std::vector<std::string> perform_networks_shown(const std::vector<std::string>& entries)
{
    // For entries "Yerel,a", "yerel,b" and "Kuzey," the list is text 1918, "Yerel", "Kuzey", text
    // 1919; the comparison ignores case, so "yerel" adds nothing.
    std::vector<std::string> out = {text_load_string(1918)};
    for (const std::string& e : entries) {
        const std::string key = key_of(e);
        if (key.empty() || is_fixed_key(perform_key_internal(key)))
            continue;
        bool seen = false;
        for (const std::string& o : out)
            seen = seen || text_equal_nocase(o, key);
        if (!seen)
            out.push_back(key);
    }
    out.push_back(text_load_string(1919));
    return out;
}

void perform_store_network(std::vector<std::string>& entries, const std::string& shown, const std::string& text)
{
    const std::string key = perform_key_internal(text_collapse_blanks(shown));
    if (key.empty())
        return;
    // Every old entry of the network goes first, so storing replaces its commands instead of
    // adding to them.
    std::erase_if(entries, [&](const std::string& e) { return text_equal_nocase(key_of(e), key); });
    std::size_t added = 0;
    std::size_t start = 0;
    // Using <= also reads a last line with no newline; after a trailing newline, start passes the
    // size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trim(text.substr(start, end - start));
        if (!line.empty()) {
            if (line.size() > kPerformLineMax)
                line.resize(kPerformLineMax);
            entries.push_back(key + "," + line);
            ++added;
        }
        start = end + 1;
    }
    // The bare "key," keeps a network with no commands in the combo; perform_network_text skips
    // its empty line. The fixed entries are always listed, so they need none.
    if (!added && !is_fixed_key(key))
        entries.push_back(key + ",");
}

std::string perform_network_text(const std::vector<std::string>& entries, const std::string& shown)
{
    const std::string key = perform_key_internal(text_collapse_blanks(shown));
    std::string out;
    for (const std::string& e : entries) {
        const std::size_t comma = e.find(',');
        if (comma == std::string::npos || !text_equal_nocase(key_of(e), key))
            continue;
        const std::string line = trim(e.substr(comma + 1));
        if (line.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

int perform_dialog_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    std::vector<std::string>* staged = perform_staging();
    if (!s || !staged)
        return 0;
    // Edits go to a copy, so Cancel leaves the staged entries untouched.
    std::vector<std::string> working = *staged;
    std::string current;  // the network whose commands the edit box holds
    const int code = dlg_show_modal(owner, 700, [&](QDialog& d) {
        QComboBox* combo = combo_of(d);
        QPlainTextEdit* edit = edit_of(d);
        if (!combo || !edit)
            return;
        const auto on = s->option_values.find(OPT_PERFORM_ENABLED);
        // Shows the pending value from an earlier OK in this session, if any, otherwise the saved
        // option.
        dlg_set_checked(&d, 101, on != s->option_values.end() ? on->second : opt(OPT_PERFORM_ENABLED));
        int selected = 0;
        const std::vector<std::string> shown = perform_networks_shown(working);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            combo->addItem(QString::fromStdString(shown[i]));
            if (!g_last_network.empty() && text_equal_nocase(shown[i], g_last_network))
                selected = static_cast<int>(i);
        }
        combo->setCurrentIndex(selected);
        // current is set before the change handler is connected, so the first switch stores the
        // text under the right network.
        current = combo->currentText().toStdString();
        dlg_set_text(&d, 105, perform_network_text(working, current));

        // A change of network keeps what was typed for the one before.
        QObject::connect(combo, &QComboBox::currentIndexChanged, &d, [&, combo](int) {
            // current is empty just after a delete, so the deleted network's text is not stored
            // back.
            if (!current.empty())
                perform_store_network(working, current, dlg_text(&d, 105));
            current = combo->currentText().toStdString();
            dlg_set_text(&d, 105, perform_network_text(working, current));
        });
        if (auto* add = qobject_cast<QAbstractButton*>(dlg_item(&d, 103)))
            QObject::connect(add, &QAbstractButton::clicked, &d, [&d, combo] {
                std::vector<std::string> have;
                for (int i = 0; i < combo->count(); ++i)
                    have.push_back(combo->itemText(i).toStdString());
                std::vector<std::string> added;
                if (!networks_dialog_run(&d, have, &added, servers_page_entries()))
                    return;
                // New networks go in before the last, fixed entry; the first added one is
                // selected.
                const int at = combo->count() - 1;  // before the entry for other networks
                for (std::size_t i = 0; i < added.size(); ++i)
                    combo->insertItem(at + static_cast<int>(i), QString::fromStdString(added[i]));
                combo->setCurrentIndex(at);
            });
        if (auto* del = qobject_cast<QAbstractButton*>(dlg_item(&d, 104)))
            QObject::connect(del, &QAbstractButton::clicked, &d, [&, combo] {
                const int at = combo->currentIndex();
                // The two fixed entries cannot be deleted; the first has index 0 and the other is
                // last.
                if (at <= 0 || at >= combo->count() - 1) {
                    beep_error(0);
                    return;
                }
                const std::string key = perform_key_internal(text_collapse_blanks(current));
                std::erase_if(working, [&](const std::string& e) { return text_equal_nocase(key_of(e), key); });
                current.clear();  // nothing to keep for a deleted network
                combo->removeItem(at);
                combo->setCurrentIndex(at - 1);
            });
        // On OK the edit box's text is stored for the shown network, the working list becomes the
        // staged copy, and the switch and network are kept for the next run.
        subdialog_wire_buttons(d, [&, s, staged] {
            perform_store_network(working, current, dlg_text(&d, 105));
            *staged = working;
            s->option_values[OPT_PERFORM_ENABLED] = dlg_checked(&d, 101) ? 1 : 0;
            g_last_network = current;
            return true;
        });
    });
    return code == 1 ? 1 : 0;
}

void perform_dialog_install()
{
    dlg_template_register(kPerformTemplate);
}

void perform_dialog_uninstall()
{
    dlg_template_unregister(kPerformTemplate.id);
    // Clears the session state so a later install starts with no staging copy and no remembered
    // network.
    g_staging.reset();
    g_last_network.clear();
}
