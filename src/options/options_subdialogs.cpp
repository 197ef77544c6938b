/*
 * Runs the small modal dialogs opened from options pages (retry on failure, port range,
 * multi-server labels, SSL files) and the server entry editor, all working on one shared staging
 * copy of their settings. subdialog_staging_begin copies the live options, port, SSL, DDE and
 * finger settings into a SubdialogStaging. Each run function fills its dialog from that copy and
 * writes the controls back into it only on OK. subdialog_staging_commit writes the copy into the
 * live settings, saves them, applies their visible effects and starts a fresh copy;
 * subdialog_staging_drop discards it. The run functions return 0 while no copy exists, so begin
 * must come before them.
 */
#include "options/options_subdialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>

#include <iterator>
#include <memory>

#include "app/file_dialogs.h"
#include "app/frame_dde.h"
#include "core/encodings.h"
#include "app/frame_layout.h"
#include "app/frame_menu.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "dcc/dcc_engine.h"
#include "irc/dispatch/captions.h"
#include "irc/services/finger.h"
#include "irc/ssl/ssl_checks.h"
#include "app/dialog_opener.h"
#include "options/page_rules.h"
#include "options/staged_dialogs.h"
#include "options/server_list_edit.h"
#include "platform/app_messages.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

namespace {

// Null before the first begin and after a drop or an uninstall; every run function then refuses
// with 0.
std::unique_ptr<SubdialogStaging> g_staging;

// ---- Templates ----

const DlgControl kServerEditor[] = {
    {-1, kDlgLabel, "&Açıklama:", 6, 8, 50, 8},
    {130, kDlgEdit, "", 58, 6, 150, 12, 0, kPageFieldMax},
    {-1, kDlgLabel, "&Sunucu:", 6, 24, 50, 8},
    {131, kDlgEdit, "", 58, 22, 150, 12, 0, kPageFieldMax},
    {-1, kDlgLabel, "&Portlar:", 6, 40, 50, 8},
    {132, kDlgEdit, "", 58, 38, 150, 12, 0, kPageFieldMax},
    {-1, kDlgLabel, "&Grup:", 6, 56, 50, 8},
    {133, kDlgEdit, "", 58, 54, 150, 12, 0, kPageFieldMax},
    {-1, kDlgLabel, "Şif&re:", 6, 72, 50, 8},
    {134, kDlgEdit, "", 58, 70, 150, 12, kDlgPassword, kPageFieldMax},
    {1, kDlgDefButton, "&Ekle", 40, 90, 50, 14},
    {2, kDlgButton, "İptal", 96, 90, 50, 14},
    {9, kDlgButton, "Yard&ım", 152, 90, 50, 14},
};
// Template 60 is the one server_editor_run opens. Its OK button reads Ekle for a new entry and is
// renamed for an edit. Ids 130 to 134 are consecutive because a blank required field is focused as
// 130 plus its index.
const DlgTemplate kServerEditorTemplate = {60, "Sunucu Ekle", 214, 110, kServerEditor, std::size(kServerEditor)};

const DlgControl kReconnect[] = {
    {101, kDlgCheck, "Bağlanamazsa &yeniden dene", 6, 6, 200, 10},
    {-1, kDlgLabel, "&Vazgeçme süresi (saniye):", 6, 22, 120, 8},
    {102, kDlgNumber, "", 130, 20, 40, 12, 0, 6},
    {-1, kDlgLabel, "&Deneme sayısı:", 6, 38, 120, 8},
    {103, kDlgNumber, "", 130, 36, 40, 12, 0, 6},
    {-1, kDlgLabel, "Denemeler &arası (saniye):", 6, 54, 120, 8},
    {104, kDlgNumber, "", 130, 52, 40, 12, 0, 6},
    {105, kDlgCheck, "Grubun &sonraki sunucusunu dene", 6, 70, 200, 10},
    {1, kDlgDefButton, "Tamam", 60, 90, 50, 14},
    {2, kDlgButton, "İptal", 116, 90, 50, 14},
};
const DlgTemplate kReconnectTemplate = {201, "Yeniden Bağlan", 214, 110, kReconnect, std::size(kReconnect)};

const DlgControl kPorts[] = {
    {110, kDlgCheck, "Port aralığını &DCC için kullan", 6, 6, 200, 10},
    {111, kDlgCheck, "&Port aralığını diğer bağlantılar için kullan", 6, 18, 200, 10},
    {-1, kDlgLabel, "İ&lk port:", 6, 34, 50, 8},
    {112, kDlgNumber, "", 60, 32, 40, 12, 0, 5},
    {-1, kDlgLabel, "&Son port:", 110, 34, 50, 8},
    {113, kDlgNumber, "", 160, 32, 40, 12, 0, 5},
    {114, kDlgCheck, "Portları &rastgele seç", 6, 50, 200, 10},
    {115, kDlgCheck, "Soketleri bir &adrese bağla:", 6, 64, 120, 10},
    {116, kDlgEdit, "", 130, 62, 76, 12, 0, kPageFieldMax},
    {1, kDlgDefButton, "Tamam", 60, 84, 50, 14},
    {2, kDlgButton, "İptal", 116, 84, 50, 14},
};
const DlgTemplate kPortsTemplate = {202, "Port Sırası", 214, 104, kPorts, std::size(kPorts)};

// The ids run from 108 down to 105. The first pair sets the status-window button label and the
// second pair the channel and query captions, as subdialog_multiserver_run reads them.
const DlgControl kMultiserver[] = {
    {-1, kDlgGroupBox, "Durum penceresi düğmesinde", 6, 4, 202, 36},
    {108, kDlgCheck, "&Ağ adı", 12, 16, 90, 10},
    {107, kDlgCheck, "&Takma ad", 12, 28, 90, 10},
    {-1, kDlgGroupBox, "Kanal ve sohbet başlıklarında", 6, 44, 202, 36},
    {106, kDlgCheck, "A&ğ adı", 12, 56, 90, 10},
    {105, kDlgCheck, "Takma a&d", 12, 68, 90, 10},
    {1, kDlgDefButton, "Tamam", 60, 88, 50, 14},
    {2, kDlgButton, "İptal", 116, 88, 50, 14},
};
const DlgTemplate kMultiserverTemplate = {203, "Çoklu Sunucu", 214, 108, kMultiserver, std::size(kMultiserver)};

// The buttons 102 to 104 hold file paths rather than commands: their text is the shortened path or
// the empty mark, and a click toggles between clearing and choosing a file.
const DlgControl kSsl[] = {
    {-1, kDlgLabel, "&Geçersiz sertifikalar:", 6, 8, 92, 8},
    {101, kDlgCombo, "", 100, 6, 108, 50},
    {-1, kDlgLabel, "Sertifika:", 6, 26, 92, 8},
    {102, kDlgButton, "", 100, 24, 108, 14},
    {-1, kDlgLabel, "Özel anahtar:", 6, 44, 92, 8},
    {103, kDlgButton, "", 100, 42, 108, 14},
    {-1, kDlgLabel, "Kabul edilenler:", 6, 62, 92, 8},
    {104, kDlgButton, "", 100, 60, 108, 14},
    {105, kDlgButton, "&Kabul geçmişini sil", 100, 78, 108, 14},
    {1, kDlgDefButton, "Tamam", 60, 100, 50, 14},
    {2, kDlgButton, "İptal", 116, 100, 50, 14},
};
const DlgTemplate kSslTemplate = {204, "SSL", 214, 120, kSsl, std::size(kSsl)};

// Indexed by the stored show value, so the order of these three texts must match the values 0, 1
// and 2.
const char* const kSslShow[] = {"Reddet", "Sor", "Kabul et"};
// Shown on a file button whose path is empty. The path itself is kept in a property, so this mark
// is never read back as a path.
const char* const kEmptyPath = "(yok)";

// Each template here is registered at install and unregistered by its id at uninstall.
const DlgTemplate* const kTemplates[] = {
    &kServerEditorTemplate, &kReconnectTemplate, &kPortsTemplate, &kMultiserverTemplate, &kSslTemplate,
};

// Null when the id has no control or the control is not a button, so every caller checks the
// result.
QAbstractButton* button(QWidget* d, int id)
{
    return qobject_cast<QAbstractButton*>(dlg_item(d, id));
}


std::string num(int v)
{
    return std::to_string(v);
}

// The parsed value is clamped to plus or minus one billion before narrowing to int. For example,
// 99999999999 becomes 1000000000 instead of wrapping.
int read_int(QWidget* d, int id)
{
    const long long v = page_number(dlg_text(d, id));
    return v > 1000000000LL ? 1000000000 : v < -1000000000LL ? -1000000000 : static_cast<int>(v);
}

// A file button shows its path shortened to fit, or the empty mark.
void show_file_path(QDialog& d, int id, QAbstractButton* b, const QString& path)
{
    // The real path lives in the "path" property, not in the text, because the text may be
    // shortened or be the empty mark. file_button_path reads the path back from there.
    b->setProperty("path", path);
    if (path.isEmpty())
        b->setText(QString::fromUtf8(kEmptyPath));
    else
        dlg_set_path_label(&d, id, path.toStdString());
    // The tooltip carries the full path, and it is empty when no path is set.
    b->setToolTip(path);
}

// Clicking a path clears it, clicking the empty mark asks for a file.
void wire_file_button(QDialog& d, int id, const std::string& path, const QString& start)
{
    QAbstractButton* b = button(&d, id);
    if (!b)
        return;
    show_file_path(d, id, b, QString::fromStdString(path));
    // The dialog is the connection's context object, so the handler lives no longer than the
    // dialog whose reference it captures.
    QObject::connect(b, &QAbstractButton::clicked, &d, [b, &d, id, start] {
        QString p = b->property("path").toString();
        // A click on a set path clears it without asking. The next click, on the empty mark, opens
        // the chooser.
        if (!p.isEmpty()) {
            p.clear();
        } else {
            // Seeds the shared file-dialog state with the start folder and a certificate pattern.
            // On result 1, the path is the remembered folder joined with the chosen name, as
            // filedlg_open leaves them. Any other result leaves p empty, so a cancelled choice
            // shows the empty mark.
            filedlg_state().remembered_folder = start.toStdString() + "/*.pem;*.cer";
            if (filedlg_open(&d, 1, text_load_string(5101), nullptr, 4) == 1)
                p = QString::fromStdString(filedlg_state().remembered_folder + filedlg_state().chosen_name);
        }
        show_file_path(d, id, b, p);
    });
}

// Empty when the button is missing or its path was cleared.
std::string file_button_path(QWidget* d, int id)
{
    QAbstractButton* b = button(d, id);
    return b ? b->property("path").toString().toStdString() : std::string();
}

} // namespace

SubdialogStaging* subdialog_staging()
{
    return g_staging.get();
}

// Replaces any earlier copy, so edits that were staged but not committed are lost. The staged
// dialogs start their own copy at the same time, at the end.
void subdialog_staging_begin()
{
    g_staging = std::make_unique<SubdialogStaging>();
    SubdialogStaging& s = *g_staging;
    s.retry_on_fail = opt(OPT_RETRY_ON_FAIL);
    s.give_up_seconds = opt(OPT_CONNECT_TIMEOUT);
    s.retries = opt(OPT_RETRY_LIMIT);
    s.retry_delay = opt(OPT_RETRY_DELAY);
    s.next_server = opt(OPT_RETRY_NEXT_SERVER);
    s.ports_dcc = dcc_ports.dcc != 0;
    s.ports_other = dcc_ports.other != 0;
    s.first_port = opt(OPT_DCC_FIRST_PORT);
    s.last_port = opt(OPT_DCC_LAST_PORT);
    s.ports_random = dcc_ports.random != 0;
    s.ports_bind = dcc_ports.bind != 0;
    s.bind_address = dcc_ports.address;
    // An out-of-range show value, for example 5 or -1, is staged as 1, the middle entry of the
    // combo.
    s.ssl_show = ssl_settings.show < 0 || ssl_settings.show > 2 ? 1 : ssl_settings.show;
    s.ssl_cert = ssl_settings.cert;
    s.ssl_key = ssl_settings.key;
    s.ssl_ca = ssl_settings.ca;
    s.label_network = opt(OPT_STATUS_LABEL_NETWORK);
    s.label_nick = opt(OPT_STATUS_LABEL_NICK);
    s.caption_network = opt(OPT_CAPTION_NETWORK);
    s.caption_nick = opt(OPT_CAPTION_NICK);
    s.dde_on = dde_settings.server_on;
    s.dde_service = dde_settings.service;
    s.dde_check = dde_settings.check_name;
    s.finger_file = main_settings.finger_file;
    options_staged_dialogs_begin();
}

void subdialog_staging_commit()
{
    if (!g_staging)
        return;
    SubdialogStaging& s = *g_staging;
    opt_set(OPT_RETRY_ON_FAIL, s.retry_on_fail ? 1 : 0);
    // Each number passes page_at_least with its floor: 10 for the give-up seconds, 1 for the retry
    // count and 1 for the delay.
    opt_set(OPT_CONNECT_TIMEOUT, page_at_least(s.give_up_seconds, 10));
    opt_set(OPT_RETRY_LIMIT, page_at_least(s.retries, 1));
    opt_set(OPT_RETRY_DELAY, page_at_least(s.retry_delay, 1));
    opt_set(OPT_RETRY_NEXT_SERVER, s.next_server ? 1 : 0);

    // A first port of 0 becomes 1. A range that ends before it starts is replaced whole: for
    // example, 6000 to 5000 becomes 1024 to 5000, and 0 to 0 becomes 1 to 0 and then 1024 to 5000.
    int first = s.first_port == 0 ? 1 : s.first_port;
    int last = s.last_port;
    if (last < first) {
        first = 1024;
        last = 5000;
    }
    opt_set(OPT_DCC_FIRST_PORT, first);
    opt_set(OPT_DCC_LAST_PORT, last);
    // A bind address that page_parse_ipv4 rejects is stored as empty, while the bind switch is
    // still written as staged.
    bool ok = false;
    page_parse_ipv4(s.bind_address, &ok);
    const std::string address = ok ? s.bind_address : std::string();
    // The sockets made from now on take the new range and address; a
    // switch left alone keeps the value it had.
    if ((s.ports_dcc != 0) != (dcc_ports.dcc != 0))
        dcc_ports.dcc = s.ports_dcc ? 1 : 0;
    if ((s.ports_other != 0) != (dcc_ports.other != 0))
        dcc_ports.other = s.ports_other ? 1 : 0;
    // The random switch, the bind switch and the address are written every time, and all the port
    // settings are saved together.
    dcc_ports.random = s.ports_random ? 1 : 0;
    dcc_ports.bind = s.ports_bind ? 1 : 0;
    dcc_ports.address = address;
    dcc_ports_save();

    // The same 0 to 2 clamp as in begin, because the SSL dialog writes the combo index straight
    // into the copy.
    ssl_settings.show = s.ssl_show < 0 || s.ssl_show > 2 ? 1 : s.ssl_show;
    ssl_settings.cert = s.ssl_cert;
    ssl_settings.key = s.ssl_key;
    ssl_settings.ca = s.ssl_ca;
    ssl_settings_save();

    opt_set(OPT_STATUS_LABEL_NETWORK, s.label_network ? 1 : 0);
    opt_set(OPT_STATUS_LABEL_NICK, s.label_nick ? 1 : 0);
    // The old caption values are read before the writes, so the window titles are refreshed only
    // when one of them actually changed.
    const int caption_network = opt(OPT_CAPTION_NETWORK);
    const int caption_nick = opt(OPT_CAPTION_NICK);
    opt_set(OPT_CAPTION_NETWORK, s.caption_network ? 1 : 0);
    opt_set(OPT_CAPTION_NICK, s.caption_nick ? 1 : 0);
    // The channel and query captions show the network and the nick, or no
    // more, at once.
    if (opt(OPT_CAPTION_NETWORK) != caption_network || opt(OPT_CAPTION_NICK) != caption_nick)
        conn_update_window_titles(nullptr);
    // Both values are read before the staged option values are applied, since those may change
    // them. The comparisons below then show whether they did.
    const int on_top = opt(OPT_DESKTOP_WINDOWS_ON_TOP);
    const int transparency = opt(OPT_TRANSPARENCY);
    // Each staged value goes to the line and position that its option id encodes.
    for (const auto& [id, value] : s.option_values)
        option_set_value(option_id_line(id), option_id_position(id), value);
    // A new transparency shows on the main window and the desktop windows at once.
    if (opt(OPT_TRANSPARENCY) != transparency)
        layer_apply(nullptr, 1);
    // The main window's always-on-top state and its system-menu tick follow
    // at once.
    if (opt(OPT_DESKTOP_WINDOWS_ON_TOP) != on_top)
        frame_set_on_top(opt(OPT_DESKTOP_WINDOWS_ON_TOP));
    // The DDE settings are rewritten and saved, and the server restarted, only when one of the
    // three staged values differs from the live one.
    if (s.dde_on != dde_settings.server_on || s.dde_service != dde_settings.service ||
        s.dde_check != dde_settings.check_name) {
        dde_settings.server_on = s.dde_on ? 1 : 0;
        // An empty service name falls back to a fixed default, and the name is then cut to 256
        // bytes.
        std::string name = s.dde_service.empty() ? std::string("Kest") : s.dde_service;
        utf8_cut(name, 256);  // never inside a letter
        dde_settings.service = name;
        dde_settings.check_name = s.dde_check ? 1 : 0;
        dde_save_settings();
        // The service follows at once: served under the new name, or no more.
        dde_stop();
        if (dde_settings.server_on)
            dde_start_server();
    }
    // The finger file is copied every time. The server start is only posted, so it happens after
    // the commit returns.
    main_settings.finger_file = s.finger_file;
    // The finger server follows its switch at once: started (a running one
    // stays as it is) or stopped.
    if (opt(OPT_FINGER_SERVER))
        post_app_message(WM_APP_FINGERD_START, 0, 0);
    else
        finger_server_close_client(0);
    // The staged dialogs commit after this file's settings are live and saved.
    options_staged_dialogs_commit();
    // A dialog still open after this goes on from the values now live.
    subdialog_staging_begin();
}

// Nothing is written. After this, every run function returns 0 until the next begin.
void subdialog_staging_drop()
{
    g_staging.reset();
    options_staged_dialogs_drop();
}

// Returns 1 only when the dialog ends with code 1, which is also the only path that copies the
// controls into the staging copy. Cancel leaves the copy unchanged, and nothing goes live before
// commit.
int subdialog_reconnect_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    return dlg_show_modal(owner, 201, [s](QDialog& d) {
        dlg_set_checked(&d, 101, s->retry_on_fail);
        dlg_set_text(&d, 102, num(s->give_up_seconds));
        dlg_set_text(&d, 103, num(s->retries));
        dlg_set_text(&d, 104, num(s->retry_delay));
        dlg_set_checked(&d, 105, s->next_server);
        subdialog_wire_buttons(d, [s, &d] {
            s->retry_on_fail = dlg_checked(&d, 101);
            s->give_up_seconds = read_int(&d, 102);
            s->retries = read_int(&d, 103);
            s->retry_delay = read_int(&d, 104);
            s->next_server = dlg_checked(&d, 105);
            return true;
        });
    }) == 1;
}

int subdialog_ports_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    // The ports and the address are stored here as typed, apart from the integer clamp. The range
    // and address rules are applied only at commit.
    return dlg_show_modal(owner, 202, [s](QDialog& d) {
        dlg_set_checked(&d, 110, s->ports_dcc);
        dlg_set_checked(&d, 111, s->ports_other);
        dlg_set_text(&d, 112, num(s->first_port));
        dlg_set_text(&d, 113, num(s->last_port));
        dlg_set_checked(&d, 114, s->ports_random);
        dlg_set_checked(&d, 115, s->ports_bind);
        dlg_set_text(&d, 116, s->bind_address);
        subdialog_wire_buttons(d, [s, &d] {
            s->ports_dcc = dlg_checked(&d, 110);
            s->ports_other = dlg_checked(&d, 111);
            s->first_port = read_int(&d, 112);
            s->last_port = read_int(&d, 113);
            s->ports_random = dlg_checked(&d, 114);
            s->ports_bind = dlg_checked(&d, 115);
            // Only the first word of the address field is kept.
            s->bind_address = page_first_word(dlg_text(&d, 116));
            return true;
        });
    }) == 1;
}

int subdialog_multiserver_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    // Each check box maps to one staged flag; the ids follow the template's order.
    return dlg_show_modal(owner, 203, [s](QDialog& d) {
        dlg_set_checked(&d, 108, s->label_network);
        dlg_set_checked(&d, 107, s->label_nick);
        dlg_set_checked(&d, 106, s->caption_network);
        dlg_set_checked(&d, 105, s->caption_nick);
        subdialog_wire_buttons(d, [s, &d] {
            s->label_network = dlg_checked(&d, 108);
            s->label_nick = dlg_checked(&d, 107);
            s->caption_network = dlg_checked(&d, 106);
            s->caption_nick = dlg_checked(&d, 105);
            return true;
        });
    }) == 1;
}

int subdialog_ssl_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    return dlg_show_modal(owner, 204, [s](QDialog& d) {
        if (auto* c = qobject_cast<QComboBox*>(dlg_item(&d, 101))) {
            for (const char* t : kSslShow)
                c->addItem(QString::fromUtf8(t));
            // An out-of-range stored value is corrected in the copy itself before it is selected.
            if (s->ssl_show < 0 || s->ssl_show > 2)
                s->ssl_show = 1;
            c->setCurrentIndex(s->ssl_show);
        }
        // File choices start in the folder of the first path that has one,
        // else in the program's folder.
        QString start = QCoreApplication::applicationDirPath();
        // A path counts only when it holds a slash and its folder exists, so a bare file name is
        // skipped. The first that qualifies, in the order certificate, key, accepted, wins.
        for (const std::string* p : {&s->ssl_cert, &s->ssl_key, &s->ssl_ca}) {
            const QString dir = QFileInfo(QString::fromStdString(*p)).absolutePath();
            if (!p->empty() && p->find('/') != std::string::npos && QFileInfo(dir).isDir()) {
                start = dir;
                break;
            }
        }
        wire_file_button(d, 102, s->ssl_cert, start);
        wire_file_button(d, 103, s->ssl_key, start);
        wire_file_button(d, 104, s->ssl_ca, start);
        // Clearing acts on the acceptance cache at once, outside the staging copy, so Cancel does
        // not bring the cleared entries back. The button is disabled while the cache is empty and
        // after a clear.
        if (QAbstractButton* clear = button(&d, 105)) {
            clear->setEnabled(ssl_cache_any() != 0);
            QObject::connect(clear, &QAbstractButton::clicked, &d, [clear] {
                ssl_cache_clear();
                clear->setEnabled(false);
            });
        }
        subdialog_wire_buttons(d, [s, &d] {
            // The combo index is stored unchecked; commit clamps it.
            if (auto* c = qobject_cast<QComboBox*>(dlg_item(&d, 101)))
                s->ssl_show = c->currentIndex();
            s->ssl_cert = file_button_path(&d, 102);
            s->ssl_key = file_button_path(&d, 103);
            s->ssl_ca = file_button_path(&d, 104);
            return true;
        });
    }) == 1;
}

// out is cleared first, so it is empty on every 0 return. An entry that server_editor_fields
// cannot split beeps and returns 0 without showing a dialog.
int server_editor_run(QWidget* owner, const std::string& entry, std::string* out)
{
    out->clear();
    ServerEditorFields fields;
    if (!server_editor_fields(entry, &fields)) {
        beep_error(0);
        return 0;
    }
    std::string result;
    const int code = dlg_show_modal(owner, 60, [&](QDialog& d) {
        // An empty entry keeps the template's add title and Ekle button; any other entry is being
        // edited.
        if (!entry.empty()) {
            d.setWindowTitle(QStringLiteral("Sunucuyu Düzenle"));
            if (QAbstractButton* b = button(&d, 1))
                b->setText(QStringLiteral("&Kaydet"));
        }
        dlg_set_text(&d, 130, fields.description);
        dlg_set_text(&d, 131, fields.server);
        dlg_set_text(&d, 132, fields.ports);
        dlg_set_text(&d, 133, fields.group);
        dlg_set_text(&d, 134, fields.password);
        subdialog_wire_buttons(d, [&d, &result] {
            ServerEditorFields f;
            f.description = dlg_text(&d, 130);
            f.server = dlg_text(&d, 131);
            f.ports = dlg_text(&d, 132);
            f.group = dlg_text(&d, 133);
            f.password = dlg_text(&d, 134);
            // server_editor_entry reports through empty the index of a blank required field,
            // counted from the description. The focus goes to control 130 plus that index (for
            // example, 1 is the server field), and returning false keeps the dialog open.
            int empty = -1;
            result = server_editor_entry(f, &empty);
            if (empty >= 0) {
                if (QWidget* w = dlg_item(&d, 130 + empty))
                    w->setFocus();
                beep_error(0);
                return false;
            }
            return true;
        });
    });
    // The built entry reaches out only when the dialog ended with OK.
    if (code != 1)
        return 0;
    *out = result;
    return 1;
}

void options_subdialogs_install()
{
    for (const DlgTemplate* t : kTemplates)
        dlg_template_register(*t);
}

// Also drops the staging copy, so no run function works after uninstall.
void options_subdialogs_uninstall()
{
    for (const DlgTemplate* t : kTemplates)
        dlg_template_unregister(t->id);
    g_staging.reset();
}

// OK ends the dialog with 1 only when the callback returns true, so a check can keep it open;
// Cancel ends it with 0. Any of the three buttons missing from a template is skipped.
void subdialog_wire_buttons(QDialog& d, std::function<bool()> ok)
{
    if (QAbstractButton* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 1)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [&d, ok] {
            if (ok())
                d.done(1);
        });
    if (QAbstractButton* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 2)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [&d] { d.done(0); });
    // The server settings' help, where the dialog has a Help button.
    help_topic_mark(&d, 170);
    if (QAbstractButton* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 9)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [] { help_open(std::string(), std::string(), 170); });
}
