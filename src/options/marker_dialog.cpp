/*
 * Edits the line-marker settings through a staged copy. marker_staging_begin copies
 * marker_settings, marker_dialog_run fills the dialog from the copy and writes it back on OK,
 * marker_staging_commit clamps and applies it, and marker_staging_drop discards it. The dialog
 * opens only while both subdialog_staging() and this copy exist. Commit passes a changed show flag
 * to status, channel and query windows, and saves and repaints everything only when some field
 * changed.
 */
#include "options/marker_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "app/file_dialogs.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "display/colour_widgets.h"
#include "display/line_marker.h"
#include "model/colors.h"
#include "model/window_record.h"
#include "app/dialog_opener.h"
#include "options/options_subdialogs.h"
#include "platform/platform_utils.h"

namespace {

// Empty while no edit is in progress.
std::optional<MarkerSettings> g_staging;

const DlgControl kMarker[] = {
    {101, kDlgCheck, "Satır işaretini &göster", 6, 6, 160, 10},
    {-1, kDlgLabel, "&Renk:", 6, 22, 50, 8},
    {102, kDlgCombo, "", 60, 20, 80, 120},
    {-1, kDlgLabel, "&Kalınlık:", 6, 38, 50, 8},
    {103, kDlgCombo, "", 60, 36, 40, 120},
    {-1, kDlgLabel, "R&esim:", 6, 54, 50, 8},
    {104, kDlgButton, "", 60, 52, 120, 14},
    {105, kDlgCheck, "İkinci atlayışta &yerine dön", 6, 72, 160, 10},
    {1, kDlgDefButton, "Tamam", 74, 90, 50, 14},
    {2, kDlgButton, "İptal", 130, 90, 50, 14},
};
const DlgTemplate kMarkerTemplate = {615, "Satır İşareti", 186, 110, kMarker, std::size(kMarker)};

const char* const kNoPicture = "(yok)";

// The path is kept in a "path" property because the button text shows a placeholder when there is
// none; picture_of reads the property back.
void show_picture(QDialog& d, const std::string& path)
{
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 104))) {
        b->setProperty("path", QString::fromStdString(path));
        b->setText(path.empty() ? QString::fromUtf8(kNoPicture) : QString::fromStdString(path));
    }
}

std::string picture_of(QDialog& d)
{
    auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 104));
    return b ? b->property("path").toString().toStdString() : std::string();
}

// The folder of a path, ending in "/"; empty when it names none.
std::string folder_of(const std::string& path)
{
    if (path.find('/') == std::string::npos)
        return std::string();
    std::string full = path;
    file_abs_settings_dir(full);
    std::string dir = QFileInfo(QString::fromStdString(full)).absolutePath().toStdString();
    if (dir.empty() || !QFileInfo(QString::fromStdString(dir)).isDir())
        return std::string();
    file_add_trailing_slash(dir);
    return dir;
}

// Every window and all of its descendant widgets are repainted.
void repaint_windows()
{
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        QWidget* w = rec->hwnd.get();
        if (!w)
            continue;
        w->update();
        for (QWidget* child : w->findChildren<QWidget*>())
            child->update();
    }
}

}  // namespace

MarkerSettings* marker_staging()
{
    return g_staging ? &*g_staging : nullptr;
}

void marker_staging_begin()
{
    g_staging = marker_settings;
}

void marker_staging_commit()
{
    // Out-of-range values fall back to 4: colour 17 becomes 4, and size 0 or 21 becomes 4; the
    // flags are made 0 or 1.
    if (!g_staging)
        return;
    MarkerSettings m = *g_staging;
    if (m.colour < 0 || m.colour > 15)
        m.colour = 4;
    if (m.size < 1 || m.size > 20)
        m.size = 4;
    m.show = m.show ? 1 : 0;
    m.method = m.method ? 1 : 0;
    // Compared before marker_settings is overwritten; the assignment happens even when nothing
    // changed.
    const bool changed = m.show != marker_settings.show || m.size != marker_settings.size ||
                         m.colour != marker_settings.colour || m.method != marker_settings.method ||
                         m.picture != marker_settings.picture;
    const bool show_changed = m.show != marker_settings.show;
    marker_settings = m;
    if (!changed)
        return;
    // The windows that show a marker take the new show flag at once.
    if (show_changed) {
        for (WindowRecord* rec = win_list; rec; rec = rec->next)
            if (rec->type == kWinStatus || rec->type == kWinChannel || rec->type == kWinQuery)
                marker_set_show_flag(rec, m.show);
    }
    marker_save();
    repaint_windows();
}

void marker_staging_drop()
{
    g_staging.reset();
}

int marker_dialog_run(QWidget* owner)
{
    MarkerSettings* staged = marker_staging();
    if (!subdialog_staging() || !staged)
        return 0;
    // Returns 0 without staging, else 1 only when the dialog ends with code 1.
    const int code = dlg_show_modal(owner, 615, [staged](QDialog& d) {
        dlg_set_checked(&d, 101, staged->show);
        colour_combo_fill(qobject_cast<QComboBox*>(dlg_item(&d, 102)), 16, 0,
                          staged->colour < 0 || staged->colour > 15 ? 4 : staged->colour);
        if (auto* sizes = qobject_cast<QComboBox*>(dlg_item(&d, 103))) {
            for (int i = 1; i <= 20; ++i)
                sizes->addItem(QString::number(i));
            // The sizes list holds 1 to 20, so size n is index n-1.
            sizes->setCurrentIndex(staged->size < 1 || staged->size > 20 ? 2 : staged->size - 1);
        }
        dlg_set_checked(&d, 105, staged->method);
        show_picture(d, staged->picture);
        // The picture's folder is where the next picture is looked for.
        if (const std::string dir = folder_of(staged->picture); !dir.empty())
            main_settings.pics_dir = dir;
        if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 104)))
            QObject::connect(b, &QAbstractButton::clicked, &d, [&d] {
                if (!picture_of(d).empty()) {
                    show_picture(d, std::string());
                    return;
                }
                std::string dir = main_settings.pics_dir;
                if (dir.empty() || !QFileInfo(QString::fromStdString(dir)).isDir())
                    file_abs_exe_dir(dir);
                file_add_trailing_slash(dir);
                // The folder plus the image patterns is stored as the remembered folder before the
                // dialog opens.
                filedlg_state().remembered_folder = dir + "*.bmp;*.jpg;*.png;*.gif";
                if (filedlg_open(&d, 1, text_load_string(5101), nullptr, 4) != 1)
                    return;
                std::string chosen;
                filedlg_selected_file(1, chosen);
                if (const std::string folder = folder_of(chosen); !folder.empty())
                    main_settings.pics_dir = folder;
                show_picture(d, chosen);
            });
        // OK writes only into the staged copy; commit applies it later. Size index 4 becomes size
        // 5, and an index outside 0 to 19 becomes 4.
        subdialog_wire_buttons(d, [&d, staged] {
            staged->show = dlg_checked(&d, 101) ? 1 : 0;
            staged->method = dlg_checked(&d, 105) ? 1 : 0;
            staged->picture = picture_of(d);
            const int colour = dlg_combo_index(&d, 102);
            staged->colour = colour < 0 || colour > 15 ? 4 : colour;
            const int size = dlg_combo_index(&d, 103);
            staged->size = size < 0 || size > 19 ? 4 : size + 1;
            return true;
        });
    });
    return code == 1 ? 1 : 0;
}

void marker_dialog_install()
{
    dlg_template_register(kMarkerTemplate);
}

void marker_dialog_uninstall()
{
    // Any staged copy is dropped too.
    dlg_template_unregister(kMarkerTemplate.id);
    g_staging.reset();
}
