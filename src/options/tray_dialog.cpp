/*
 * Runs the tray subdialog over a staged copy of the tray icon's file and index, which g_staging
 * holds from tray_staging_begin until it is dropped or uninstalled. The five checkboxes read and
 * write the shared subdialog option map, showing live options for any the session has not changed.
 * tray_dialog_run edits a working copy of the icon choice and copies it, along with the boxes,
 * into staging only when subdialog_wire_buttons accepts. tray_staging_commit then writes the
 * staged icon into the live settings and updates the tray icon.
 */
#include "options/tray_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>

#include <iterator>
#include <optional>

#include "app/file_dialogs.h"
#include "bars/tray_icon.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "app/dialog_opener.h"
#include "options/options_subdialogs.h"
#include "platform/platform_utils.h"

namespace {

// Empty outside an options session. tray_staging then returns null, and tray_dialog_run returns 0
// without showing anything.
std::optional<TrayStaging> g_staging;

struct TrayBox {
    int control;
    OptionId option;
};
// Pairs each checkbox with its option; the same table fills the boxes and stores them.
const TrayBox kBoxes[] = {
    {101, OPT_MINIMISE_TO_TRAY},
    {102, OPT_TRAY_ICON_ALWAYS},
    {103, OPT_START_IN_TRAY},
    {107, OPT_TRAY_ANIMATE_ACTIVITY},
    {108, OPT_TRAY_SINGLE_CLICK},
};

const DlgControl kTray[] = {
    {101, kDlgCheck, "&Küçültünce simgeye gönder", 6, 6, 170, 10},
    {102, kDlgCheck, "Simgeyi &her zaman göster", 6, 18, 170, 10},
    {103, kDlgCheck, "Açılışta &simge olarak başla", 6, 30, 170, 10},
    {107, kDlgCheck, "Bağlantı &etkinliğini simgede göster", 6, 42, 170, 10},
    {108, kDlgCheck, "&Tek tıkla aç", 6, 54, 170, 10},
    {-1, kDlgGroupBox, "Simge", 182, 2, 62, 64},
    {106, kDlgLabel, "", 204, 14, 16, 16},
    {105, kDlgButton, "Se&ç...", 188, 32, 50, 14},
    {109, kDlgButton, "Ö&ntanımlı", 188, 48, 50, 14},
    {1, kDlgDefButton, "Tamam", 138, 74, 50, 14},
    {2, kDlgButton, "İptal", 194, 74, 50, 14},
};
const DlgTemplate kTrayTemplate = {785, "Sistem Tepsisi", 250, 94, kTray, std::size(kTray)};

int staged(const SubdialogStaging& s, OptionId id)
{
    const auto it = s.option_values.find(id);
    // Options the session has not changed show their live value.
    return it != s.option_values.end() ? it->second : opt(id);
}

// The icon the dialog shows for a file and index (the program's own icon
// without a file); null when the file gives none.
QIcon icon_for(const std::string& file, int index)
{
    if (file.empty()) {
        // An empty path asks img_load_icon for the program's own icon. A tray frame image stands
        // in when that comes back null.
        QIcon own = img_load_icon(std::string(), 1, 1);
        if (own.isNull())
            own = QIcon(QPixmap::fromImage(tray_frame_image(37, 1)));
        return own;
    }
    std::string path = file;
    // A relative path is taken from the settings folder.
    file_abs_settings_dir(path);
    return img_load_icon(path, index, 1);
}

void show_preview(QDialog& d, const QIcon& icon)
{
    if (auto* label = qobject_cast<QLabel*>(dlg_item(&d, 106))) {
        const int size = img_icon_size(1);
        // A null icon clears the preview.
        label->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(size, size));
    }
}

}  // namespace

TrayStaging* tray_staging()
{
    return g_staging ? &*g_staging : nullptr;
}

void tray_staging_begin()
{
    // Starts the session from the live icon file and index.
    g_staging = TrayStaging{main_settings.trayicon_file, opt(OPT_TRAY_ICON_INDEX)};
}

void tray_staging_commit()
{
    if (!g_staging)
        return;
    main_settings.trayicon_file = g_staging->icon_file;
    // A negative index is stored as 0.
    opt_set(OPT_TRAY_ICON_INDEX, g_staging->icon_index < 0 ? 0 : g_staging->icon_index);
    // The icon follows at once: shown when it is to show always, gone when
    // it is not and the main window is not hidden in it.
    if (opt(OPT_TRAY_ICON_ALWAYS))
        tray_icon_update(TRAY_ADD);
    else if (!tray_frame_hidden())
        tray_icon_update(TRAY_DELETE);
    tray_icon_update(TRAY_REFRESH);
}

void tray_staging_drop()
{
    g_staging.reset();
}

int tray_dialog_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    TrayStaging* t = tray_staging();
    if (!s || !t)
        return 0;
    // Choose and Default change only this copy. Staging receives it on accept, so Cancel leaves
    // staging as it was.
    TrayStaging working = *t;
    const int code = dlg_show_modal(owner, 785, [&](QDialog& d) {
        for (const TrayBox& b : kBoxes)
            dlg_set_checked(&d, b.control, staged(*s, b.option) != 0);
        QIcon icon = icon_for(working.icon_file, working.icon_index);
        // A staged icon that no longer loads is replaced by the default before the dialog shows,
        // and OK keeps that default.
        if (icon.isNull()) {
            working = TrayStaging{};
            icon = icon_for(working.icon_file, working.icon_index);
        }
        show_preview(d, icon);
        if (auto* choose = qobject_cast<QAbstractButton*>(dlg_item(&d, 105)))
            QObject::connect(choose, &QAbstractButton::clicked, &d, [&d, &working] {
                std::string dir;
                // The file dialog starts in the current icon's folder. It uses the program's
                // folder when there is no icon file or that folder is gone. remembered_folder gets
                // the folder plus *.ico.
                if (!working.icon_file.empty()) {
                    std::string path = working.icon_file;
                    file_abs_settings_dir(path);
                    dir = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
                }
                if (dir.empty() || !QFileInfo(QString::fromStdString(dir)).isDir())
                    file_abs_exe_dir(dir);
                file_add_trailing_slash(dir);
                filedlg_state().remembered_folder = dir + "*.ico";
                // Any result other than 1 leaves the choice unchanged.
                if (filedlg_open(&d, 1, text_load_string(5101), nullptr, 4) != 1)
                    return;
                std::string chosen;
                filedlg_selected_file(1, chosen);
                const QIcon picked = icon_for(chosen, 0);
                if (picked.isNull()) {
                    // No icon in that file: the program's own again.
                    beep_error(0);
                    working = TrayStaging{};
                    show_preview(d, icon_for(std::string(), 0));
                    return;
                }
                // A picked file always uses its first icon, index 0.
                working = TrayStaging{chosen, 0};
                show_preview(d, picked);
            });
        if (auto* reset = qobject_cast<QAbstractButton*>(dlg_item(&d, 109)))
            QObject::connect(reset, &QAbstractButton::clicked, &d, [&d, &working] {
                working = TrayStaging{};
                show_preview(d, icon_for(std::string(), 0));
            });
        // On accept the boxes go into the shared option map and the working icon into staging;
        // returning true lets the dialog close.
        subdialog_wire_buttons(d, [&d, s, t, &working] {
            for (const TrayBox& b : kBoxes)
                s->option_values[b.option] = dlg_checked(&d, b.control) ? 1 : 0;
            *t = working;
            return true;
        });
    });
    return code == 1 ? 1 : 0;
}

void tray_dialog_install()
{
    dlg_template_register(kTrayTemplate);
}

void tray_dialog_uninstall()
{
    dlg_template_unregister(kTrayTemplate.id);
    // Also drops any staging left open.
    g_staging.reset();
}
