#include "options/connection_help.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>

#include <iterator>
#include <string>

#include "app/startup.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

namespace {

const DlgControl k880[] = {
    {-1, kDlgLabel, "Bağlantı kurulamadı:", 8, 8, 214, 10},
    {130, kDlgLabel, "", 8, 22, 214, 20},
    {132, kDlgCheck, "Bu uyarıyı göstermeye &devam et", 8, 46, 214, 10},
    {1, kDlgButton, "Yard&ım", 62, 64, 50, 14},
    {2, kDlgDefButton, "Tamam", 118, 64, 50, 14},
};
const DlgTemplate kTemplate880 = {880, "Bağlantı Yardımı", 230, 84, k880, std::size(k880)};

// Per kind 1 to 5: the warning text, the help topic and the options page.
const struct {
    int text;
    int topic;
    int page;
} kKinds[kConnHelpKinds] = {
    {6007, 590, kOpenAtLocalInfo},  {6008, 590, kOpenAtLocalInfo}, {6009, 180, kOpenAtConnection},
    {6012, 180, kOpenAtConnection}, {6011, 180, kOpenAtConnection},
};

bool g_showing = false;

intptr_t on_dialog_request(uintptr_t kind, intptr_t)
{
    return kind >= 1 && kind <= kConnHelpKinds ? connection_help_show(static_cast<int>(kind)) : 0;
}

}  // namespace

int connection_help_bit(int kind)
{
    if (kind == 1 || kind == 2)
        return 1;
    if (kind == 3 || kind == 4)
        return 2;
    return kind == 5 ? 4 : 0;
}

int connection_help_show(int kind)
{
    const int bit = connection_help_bit(kind);
    if (!bit || g_showing || (main_settings.wizard_warning & bit))
        return 0;
    const auto& k = kKinds[kind - 1];
    std::string text = text_load_string(k.text);
    if (text.compare(0, 2, "* ") == 0)
        text.erase(0, 2);
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
    if (text.empty())
        return 0;
    beep_error(0);
    // Shown without a loop of its own: the links and their retries go on
    // while it waits, and the answer is taken when it closes.
    g_showing = true;
    auto* d = new QDialog(frame_window.data());
    d->setAttribute(Qt::WA_DeleteOnClose);
    dlg_build(*d, kTemplate880);
    d->setObjectName(kConnectionHelpName);
    dlg_set_text(d, 130, "'" + text + "'");
    dlg_set_checked(d, 132, 1);
    if (auto* help = qobject_cast<QAbstractButton*>(dlg_item(d, 1)))
        QObject::connect(help, &QAbstractButton::clicked, d, [d] { d->done(1); });
    if (auto* ok = qobject_cast<QPushButton*>(dlg_item(d, 2))) {
        QObject::connect(ok, &QAbstractButton::clicked, d, [d] { d->done(2); });
        ok->setDefault(true);
    }
    // It comes up on a failed connect, maybe while the user types a command:
    // the warning itself takes the first keys, so that a blank does not press
    // OK and send the rest of the line to the editbox as a cut command. Enter
    // still answers OK; Tab reaches the buttons.
    d->setFocusPolicy(Qt::StrongFocus);
    d->setFocus();
    // The box counts however the dialog ends.
    QObject::connect(d, &QDialog::finished, d, [d, bit, topic = k.topic, page = k.page](int code) {
        g_showing = false;
        if (!dlg_checked(d, 132)) {
            main_settings.wizard_warning |= bit;
            ini_write("wizard", "warning", std::to_string(main_settings.wizard_warning).c_str(), main_ini_path);
        }
        if (code == 1) {
            help_open(std::string(), std::string(), topic);
            options_dialog_post(page);
        }
    });
    d->open();
    return 1;
}

void connection_help_install()
{
    dlg_template_register(kTemplate880);
    frame_set_handler(WM_APP_DIALOG_REQUEST, on_dialog_request);
}

void connection_help_uninstall()
{
    frame_set_handler(WM_APP_DIALOG_REQUEST, nullptr);
    dlg_template_unregister(880);
}
