/*
 * Builds the right-click popup for the switchbar, treebar and toolbar, and carries out the chosen
 * command. Each action stores its command id, and when triggered it calls bar_popup_command with
 * its bar. That function first handles the commands shared by the bars: background, the toolbar
 * buttons' picture, side, lock and the options page. Treebar-only commands come next. Any other
 * id, or a command meant for another bar, ends in a beep and a 0.
 */
#include "bars/bar_popups.h"

#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "app/bar_docking.h"
#include "app/file_dialogs.h"
#include "app/frame_layout.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "bars/switchbar.h"
#include "bars/treebar.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "display/backgrounds.h"
#include "display/bar_windows.h"
#include "display/window_queries.h"

namespace {

// The label comes from the numbered texts. Only a ticked choice is made checkable, so an unticked
// one shows no check box at all.
QAction* add_choice(QMenu* menu, int bar, int text_id, int command, bool ticked = false)
{
    QAction* a = menu->addAction(QString::fromUtf8(text_load_string(text_id)));
    a->setData(command);
    if (ticked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    QObject::connect(a, &QAction::triggered, [bar, command] { bar_popup_command(bar, command); });
    return a;
}

// The side a position command asks for: 7012 top, 7013 left, 7014 bottom,
// 7015 right.
int side_of_command(int id)
{
    // The id must be in 7012..7015 because it indexes the table directly; for example 7013 gives
    // index 1, which is side 2.
    static const int sides[4] = {1, 2, 0, 3};
    return sides[id - 7012];
}

// The dialog opens at the bar's current picture file, or at "*.bmp" when it has none. The picture
// is set only when the dialog returns 1 with at least one file, and the first file is used.
void choose_background(int bar)
{
    std::vector<std::string> chosen;
    std::string start = bar_bg_file(bar);
    if (start.empty())
        start = "*.bmp";
    if (file_dialog_run(win_frame_handle(), kFileDialogFile, start, "Dosya Seç", std::string(), chosen) == 1 &&
        !chosen.empty())
        bar_bg_set(bar, chosen.front(), 1);
}

}  // namespace

QMenu* bar_popup_build(int bar, QWidget* parent)
{
    // Any other bar gets no popup, so callers must check for null.
    if (bar != BAR_SWITCHBAR && bar != BAR_TREEBAR && bar != BAR_TOOLBAR)
        return nullptr;
    auto* menu = new QMenu(parent);
    // The menu deletes itself once closed, so callers can show it and drop the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (bar == BAR_TREEBAR) {
        add_choice(menu, bar, 3882, 7056);
        add_choice(menu, bar, 3883, 7057);
        menu->addSeparator();
    }
    QMenu* back = menu->addMenu(QString::fromUtf8(text_load_string(6119)));
    add_choice(back, bar, 6109, 7000);
    add_choice(back, bar, 6110, 7001);
    if (bar == BAR_TOOLBAR) {
        // The picture behind the toolbar's buttons.
        QMenu* buttons = menu->addMenu(QString::fromUtf8(text_load_string(6154)));
        add_choice(buttons, bar, 6109, 7010);
        add_choice(buttons, bar, 6110, 7011);
    }
    QMenu* place = menu->addMenu(QString::fromUtf8(text_load_string(3871)));
    const int side = dock_bar_side(bar);
    // Text ids 3872..3875 run alongside commands 7012..7015. The tick goes to the side the bar is
    // docked on; for example side 0 ticks 7014, because sides[2] is 0.
    for (int id = 7012; id <= 7015; ++id)
        add_choice(place, bar, 3872 + (id - 7012), id, side_of_command(id) == side);
    if (bar == BAR_TREEBAR) {
        menu->addSeparator();
        QMenu* dcc = menu->addMenu(QString::fromUtf8(text_load_string(3878)));
        // The ticks follow the option values that bar_popup_command sets: 7053 sets 1, 7054 sets 0
        // and 7055 sets 2.
        const int grouping = opt(OPT_N8_7);
        add_choice(dcc, bar, 3879, 7053, grouping == 1);
        add_choice(dcc, bar, 3880, 7054, grouping == 0);
        add_choice(dcc, bar, 3881, 7055, grouping == 2);
        QMenu* notify = menu->addMenu(QString::fromUtf8(text_load_string(3885)));
        const int notify_mode = opt(OPT_N8_23);
        add_choice(notify, bar, 3886, 7058, notify_mode == 2);
        add_choice(notify, bar, 3887, 7059, notify_mode == 1);
        add_choice(notify, bar, 3888, 7060, notify_mode == 0);
        QMenu* kind = menu->addMenu(QString::fromUtf8(text_load_string(3889)));
        add_choice(kind, bar, 3890, 7061, opt(OPT_N8_24) == 0);
        add_choice(kind, bar, 3891, 7062, opt(OPT_N8_24) == 1);
        menu->addSeparator();
        add_choice(menu, bar, 3876, 7050, opt(OPT_N8_4) != 0);
        add_choice(menu, bar, 3877, 7051, opt(OPT_N8_6) != 0);
        add_choice(menu, bar, 3884, 7016, dock_bars_locked() != 0);
    } else {
        menu->addSeparator();
        add_choice(menu, bar, 3884, 7016, dock_bars_locked() != 0);
    }
    menu->addSeparator();
    add_choice(menu, bar, 3836, 7020);
    return menu;
}

int bar_popup_command(int bar, int id)
{
    // Each treebar option change sets the value, rebuilds the treebar in mode 1 and saves the
    // options, then reports the command as handled.
    auto tree_option = [](OptionId option, int value) {
        opt_set(option, value);
        treebar_refresh(nullptr, 1);
        ini_save_options();
        return 1;
    };
    switch (id) {
    case 7000:
        choose_background(bar);
        return 1;
    case 7001:
        bar_bg_clear(bar, 1);
        return 1;
    case 7010:
    case 7011:
        // On the switchbar or treebar these ids break out and end in the beep below.
        if (bar != BAR_TOOLBAR)
            break;
        if (id == 7010)
            choose_background(kBarBgToolbuttons);
        else
            bar_bg_clear(kBarBgToolbuttons, 1);
        return 1;
    case 7012:
    case 7013:
    case 7014:
    case 7015:
        // The frame is laid out again only when the side really changes, but the options are saved
        // either way.
        if (dock_bar_side(bar) != side_of_command(id)) {
            dock_set_bar_side(bar, side_of_command(id));
            frame_layout();
            switchbar_repaint();
        }
        ini_save_options();
        return 1;
    case 7016:
        // The switchbar keeps grip space only while the bars are unlocked, so toggling the lock
        // lays out the frame and repaints the switchbar.
        dock_set_bars_locked(dock_bars_locked() ? 0 : 1);
        frame_layout();
        switchbar_repaint();
        ini_save_options();
        return 1;
    case 7020:
        frame_options_at(6, 2);  // the options at the display page
        return 1;
    default:
        break;
    }
    // Reached only when the shared switch broke out, that is for treebar-specific ids or unknown
    // ones.
    if (bar == BAR_TREEBAR) {
        switch (id) {
        case 7050:
            return tree_option(OPT_N8_4, opt(OPT_N8_4) ? 0 : 1);
        case 7051:
            return tree_option(OPT_N8_6, opt(OPT_N8_6) ? 0 : 1);
        case 7053:
            return tree_option(OPT_N8_7, 1);
        case 7054:
            return tree_option(OPT_N8_7, 0);
        case 7055:
            return tree_option(OPT_N8_7, 2);
        case 7058:
            return tree_option(OPT_N8_23, 2);
        case 7059:
            return tree_option(OPT_N8_23, 1);
        case 7060:
            // If the option is already 0, the command counts as handled without setting,
            // refreshing or saving.
            return opt(OPT_N8_23) == 0 ? 1 : tree_option(OPT_N8_23, 0);
        case 7061:
            return tree_option(OPT_N8_24, 0);
        case 7062:
            return tree_option(OPT_N8_24, 1);
        case 7056:
            treebar_refresh(nullptr, 3);
            return 1;
        case 7057:
            treebar_refresh(nullptr, 4);
            return 1;
        default:
            break;
        }
    }
    // Reached for an unknown id, or for a command that does not belong to this bar.
    QApplication::beep();
    return 0;
}
