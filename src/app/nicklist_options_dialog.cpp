/*
 * Edits a channel window's nick-list settings. The dialog preselects the side and check boxes from
 * the channel's current settings, turns the answer into flag bits and passes them to
 * nicklist_options_apply. That function either writes the channel's own ini entry or changes the
 * shared defaults, then saves the options and reloads every channel window so the change shows at
 * once. It can also be called directly with flags.
 */
#include "app/nicklist_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "display/nick_list.h"
#include "model/window_record.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

namespace {

// Adds the box to the dialog's layout, so it must be called only after the layout has been set on
// d.
QCheckBox* box(QDialog& d, const char* id, const char* text, bool on)
{
    auto* b = new QCheckBox(QString::fromUtf8(text), &d);
    b->setObjectName(id);
    b->setChecked(on);
    d.layout()->addWidget(b);
    return b;
}

}  // namespace

void nicklist_options_apply(WindowRecord* rec, int flags)
{
    if (!win_is_record(rec) || rec->type != kWinChannel)
        return;
    // Reset takes precedence over using the defaults, which takes precedence over saving
    // per-channel values; reset replaces the shared defaults with a default-constructed set and
    // does not touch the channel's key.
    if (flags & kNickResetDefaults) {
        nicklist_set_defaults(NicklistDefaults());
    } else if (flags & kNickUseDefaults) {
        ini_write("nicklist", rec->name.c_str(), nullptr, main_ini_path);
    } else {
        // Starts from all four of the channel's current settings, so setting 1, which this dialog
        // does not edit, keeps its value.
        NicklistDefaults mine{nicklist_setting(rec, 0), nicklist_setting(rec, 1), nicklist_setting(rec, 2),
                              nicklist_setting(rec, 3)};
        // Side flags are tested in the order right, left, hidden and stored as 0, 1, 2; with none
        // of them set, the shared default's side is used.
        if (flags & kNickSideRight)
            mine.side = 0;
        else if (flags & kNickSideLeft)
            mine.side = 1;
        else if (flags & kNickSideHidden)
            mine.side = 2;
        else
            mine.side = nicklist_defaults().side;
        mine.auto_hide = (flags & kNickAutoHide) ? 1 : 0;
        mine.shift_tab = (flags & kNickShiftTab) ? 1 : 0;
        // Before these values become the shared defaults, the channel's own key is written with no
        // value.
        if (flags & kNickApplyAll) {
            ini_write("nicklist", rec->name.c_str(), nullptr, main_ini_path);
            nicklist_set_defaults(mine);
        } else {
            ini_write("nicklist", rec->name.c_str(), nicklist_setting_text(mine).c_str(), main_ini_path);
        }
    }
    ini_save_options();
    // Every channel reloads, not only rec, because a change to the defaults affects the others as
    // well.
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w->type == kWinChannel) {
            nicklist_load_settings(w);
            nicklist_auto(w, 0);
        }
}

int nicklist_options_dlg(WindowRecord* rec)
{
    if (!win_is_record(rec) || rec->type != kWinChannel) {
        beep_error(0);
        return 0;
    }
    // If the window is already gone, the guard yields null and the dialog opens without an owner.
    QPointer<QWidget> owner = rec->hwnd.get();
    QDialog d(owner ? owner->window() : nullptr);
    d.setObjectName("nicklist_options");
    d.setWindowTitle(QString::fromUtf8("Nick Listesi"));
    help_topic_mark(&d, 1270);
    auto* layout = new QVBoxLayout(&d);
    // One size, that of its controls: no resize border along the bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* side = new QComboBox(&d);
    side->setObjectName("110");
    // Four entries: entry 0 is the default choice and entries 1 to 3 are right, left and hidden,
    // in the order of kSides.
    for (int id = 1921; id <= 1924; ++id)
        side->addItem(QString::fromUtf8(text_load_string(id)));
    // The stored side preselects its entry: 0 right, 1 left, 2 hidden.
    const int now = nicklist_setting(rec, 0);
    // For example, a stored 1 (left) selects entry 2; any value outside 0..2 selects entry 0.
    side->setCurrentIndex(now >= 0 && now <= 2 ? now + 1 : 0);
    layout->addWidget(side);
    QCheckBox* auto_hide = box(d, "111", "&Otomatik gizle", nicklist_setting(rec, 2) != 0);
    QCheckBox* shift_tab = box(d, "115", "&Shift+Tab ile göster", nicklist_setting(rec, 3) != 0);
    QCheckBox* reset = box(d, "112", "Varsayılanları sı&fırla", false);
    QCheckBox* use = box(d, "113", "&Varsayılanları kullan", false);
    QCheckBox* all = box(d, "114", "&Bütün kanallara uygula", false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The record is checked again because the channel can close while exec runs its event loop.
    if (d.exec() != QDialog::Accepted || !win_is_record(rec))
        return 0;
    static const int kSides[4] = {kNickSideDefault, kNickSideRight, kNickSideLeft, kNickSideHidden};
    const int index = side->currentIndex();
    // An index outside 0..3 falls back to the default side.
    int flags = kSides[index >= 0 && index < 4 ? index : 0];
    if (auto_hide->isChecked())
        flags |= kNickAutoHide;
    if (shift_tab->isChecked())
        flags |= kNickShiftTab;
    if (reset->isChecked())
        flags |= kNickResetDefaults;
    if (use->isChecked())
        flags |= kNickUseDefaults;
    if (all->isChecked())
        flags |= kNickApplyAll;
    nicklist_options_apply(rec, flags);
    // Returns 1 whenever the dialog was accepted over a live channel.
    return 1;
}
