/*
 * Edits the visual style's thin, size, color, font and buttons fields through a staging copy.
 * style_staging_begin copies visual_style, and style_dialog_run changes only that copy, and only
 * on OK. style_staging_commit range-checks the copy, makes it live, saves it and repaints the
 * switchbar. The colour button keeps its value in a property and shows it as a swatch, with -1
 * standing for the default. Install registers the template and a settings-save listener that
 * writes the live style.
 */
#include "options/style_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QPainter>
#include <QPixmap>

#include <iterator>
#include <optional>

#include "app/child_window.h"
#include "app/frame_look.h"
#include "bars/switchbar.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "model/colors.h"
#include "app/dialog_opener.h"
#include "options/options_subdialogs.h"
#include "platform/platform_utils.h"

namespace {

std::optional<VisualStyleSettings> g_staging;
// Listener handle filled by add_once at install and passed to drop at uninstall.
int g_save_listener = 0;

const DlgControl kStyle[] = {
    {-1, kDlgLabel, "&Çerçeve:", 6, 8, 50, 8},
    {102, kDlgCombo, "", 60, 6, 80, 60},
    {-1, kDlgLabel, "&Kalınlık:", 6, 24, 50, 8},
    {103, kDlgCombo, "", 60, 22, 40, 60},
    {-1, kDlgLabel, "&Renk:", 6, 40, 50, 8},
    {104, kDlgButton, "", 60, 38, 40, 14},
    {101, kDlgCheck, "Görev düğmelerinde &parlak yazı", 6, 58, 160, 10},
    {105, kDlgCheck, "Görev &düğmeleri kabarık", 6, 70, 160, 10},
    {1, kDlgDefButton, "Tamam", 62, 88, 50, 14},
    {2, kDlgButton, "İptal", 118, 88, 50, 14},
};
const DlgTemplate kStyleTemplate = {775, "Görünüm", 174, 108, kStyle, std::size(kStyle)};

// The palette's button colour, used as the swatch for the default value.
QColor button_face()
{
    return QApplication::palette().color(QPalette::Button);
}

// A negative value means the default and gives the button face; any other value is taken as a
// ColorRgb and split into red, green and blue.
QColor colour_of(long value)
{
    if (value < 0)
        return button_face();
    const auto rgb = static_cast<ColorRgb>(value);
    return QColor(color_rgb_red(rgb), color_rgb_green(rgb), color_rgb_blue(rgb));
}

// The swatch of the colour button: the colour framed, the face colour for
// "default".
void show_swatch(QAbstractButton* b, long value)
{
    // The swatch is 12 narrower and 8 lower than the button, at least 8 by 6; a 40 by 14 pixel
    // button gives 28 by 6.
    const QSize size(qMax(8, b->width() - 12), qMax(6, b->height() - 8));
    QPixmap pix(size);
    pix.fill(colour_of(value));
    QPainter p(&pix);
    p.setPen(b->palette().color(QPalette::Shadow));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.end();
    b->setIcon(QIcon(pix));
    b->setIconSize(size);
    // The click handler and OK read the value back from this property, not from the icon.
    b->setProperty("colour", static_cast<qlonglong>(value));
}

}  // namespace

VisualStyleSettings* style_staging()
{
    // Null when no session was begun or after it was dropped.
    return g_staging ? &*g_staging : nullptr;
}

void style_staging_begin()
{
    g_staging = visual_style;
}

// Writes the live style, not the staged one, to the styles section of main_ini_path. A negative
// colour is saved as the word default.
void visual_style_save()
{
    const VisualStyleSettings& s = visual_style;
    ini_write("styles", "thin", std::to_string(s.thin).c_str(), main_ini_path);
    ini_write("styles", "font", std::to_string(s.font).c_str(), main_ini_path);
    const std::string colour = s.color < 0 ? std::string("default") : std::to_string(static_cast<unsigned long>(s.color));
    ini_write("styles", "color", colour.c_str(), main_ini_path);
    ini_write("styles", "size", std::to_string(s.size).c_str(), main_ini_path);
    ini_write("styles", "buttons", std::to_string(s.buttons).c_str(), main_ini_path);
}

void style_staging_commit()
{
    if (!g_staging)
        return;
    VisualStyleSettings s = *g_staging;
    // Out-of-range values fall back to thin 1 and size 2 before going live, the same defaults the
    // dialog uses when reading back.
    if (s.thin < 0 || s.thin > 3)
        s.thin = 1;
    if (s.size < 1 || s.size > 5)
        s.size = 2;
    // visual_style is set first because visual_style_save reads the live value, not the copy.
    visual_style = s;
    win_border_option = s.thin;
    visual_style_save();
    switchbar_repaint();
}

void style_staging_drop()
{
    g_staging.reset();
}

int style_dialog_run(QWidget* owner)
{
    // Returns 0 without a dialog unless both the options staging and the style staging exist.
    VisualStyleSettings* staged = style_staging();
    if (!subdialog_staging() || !staged)
        return 0;
    const int code = dlg_show_modal(owner, 775, [staged](QDialog& d) {
        const std::string frames[] = {text_load_string(1913), text_load_string(1914), text_load_string(1915),
                                      text_load_string(1916)};
        const char* frame_items[] = {frames[0].c_str(), frames[1].c_str(), frames[2].c_str(), frames[3].c_str()};
        // An out-of-range thin selects item 1. A size outside 1 to 5 selects index 1, which is
        // size 2; otherwise size n selects index n-1.
        dlg_combo_fill(&d, 102, frame_items, 4, staged->thin < 0 || staged->thin > 3 ? 1 : staged->thin);
        static const char* const kSizes[] = {"1", "2", "3", "4", "5"};
        dlg_combo_fill(&d, 103, kSizes, 5, staged->size < 1 || staged->size > 5 ? 1 : staged->size - 1);
        dlg_set_checked(&d, 101, staged->font != 0);
        dlg_set_checked(&d, 105, staged->buttons != 0);
        auto* colour = qobject_cast<QAbstractButton*>(dlg_item(&d, 104));
        if (colour) {
            show_swatch(colour, staged->color);
            QObject::connect(colour, &QAbstractButton::clicked, &d, [&d, colour] {
                // Starts from the button's current value, so a second pick in the same showing
                // begins from the first.
                QColorDialog chooser(colour_of(colour->property("colour").toLongLong()), &d);
                chooser.setOption(QColorDialog::DontUseNativeDialog);
                chooser.setWindowTitle(QStringLiteral("Renk"));
                const QRect over = d.frameGeometry();
                chooser.move(over.topLeft());
                if (chooser.exec() != QDialog::Accepted)
                    return;
                const QColor c = chooser.selectedColor().toRgb();
                // The face colour stands for the style's own colours.
                const long value = c.rgb() == button_face().rgb()
                                       ? -1
                                       : static_cast<long>(color_rgb_make(c.red(), c.green(), c.blue()));
                // Only the button changes here; the staged colour is set on OK.
                show_swatch(colour, value);
            });
        }
        subdialog_wire_buttons(d, [&d, staged, colour] {
            const int frame = dlg_combo_index(&d, 102);
            // Reads back with the same fallbacks as commit: frame index 2 stores thin 2, and size
            // index 2 stores size 3.
            staged->thin = frame < 0 || frame > 3 ? 1 : frame;
            const int size = dlg_combo_index(&d, 103);
            staged->size = size < 0 || size > 4 ? 2 : size + 1;
            staged->font = dlg_checked(&d, 101) ? 1 : 0;
            staged->buttons = dlg_checked(&d, 105) ? 1 : 0;
            // Without the button, the staged colour is kept as it was.
            if (colour)
                staged->color = static_cast<long>(colour->property("colour").toLongLong());
            return true;
        });
    });
    return code == 1 ? 1 : 0;
}

void style_dialog_install()
{
    dlg_template_register(kStyleTemplate);
    // The listener, registered under kSettingsSaveStyles, runs visual_style_save on the live
    // style.
    settings_saving.add_once(g_save_listener, kSettingsSaveStyles, visual_style_save);
}

void style_dialog_uninstall()
{
    dlg_template_unregister(kStyleTemplate.id);
    settings_saving.drop(g_save_listener);
    // Also drops any staging copy, so none outlives the uninstall.
    g_staging.reset();
}
