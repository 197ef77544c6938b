/*
 * Edits a channel window's editbox2 settings. editbox_options_dlg runs a modal form seeded from
 * the record, cleans the typed mode characters and command, and hands them to
 * editbox_options_store. The store writes the "editbox" section of the main ini under the
 * channel's name or under "default", then reloads and relays out the affected windows so the
 * change shows at once.
 */
#include "app/editbox_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/child_widgets.h"
#include "core/ini.h"
#include "core/text_buffer.h"
#include "display/editbox.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"

namespace {

// Formatting codes, quotes and runs of blanks go.
std::string clean(std::string text, std::string_view remove)
{
    // Codes go first and blanks are collapsed last, so the blanks left beside a removed character
    // merge: "+o , +v" becomes "+o +v".
    text_strip_codes(text, 31);
    text_remove_chars(text, remove);
    text_collapse_char(text, ' ');
    return text;
}

}  // namespace

std::string editbox_clean_mode_chars(std::string text)
{
    // Mode characters lose commas as well as double quotes.
    return clean(std::move(text), ",\"");
}

std::string editbox_clean_command(std::string text)
{
    // A command keeps its commas and loses only double quotes.
    return clean(std::move(text), "\"");
}

void editbox_reload_channels()
{
    // The whole window list is walked, and only channel windows reread their settings and relay
    // out.
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w->type == kWinChannel) {
            editbox_load_settings(w);
            editbox_relayout(w, 0);
        }
}

void editbox_options_store(WindowRecord* rec, const EditboxSettings& s, int mode)
{
    // A closed or non-channel record writes nothing.
    if (!win_is_record(rec) || rec->type != kWinChannel)
        return;
    const std::string value = editbox_settings_text(s);
    // Storing the default writes a null value under the channel's own name before writing
    // "default", then refreshes every channel, not just this one.
    if (mode == kEditboxStoreDefault) {
        ini_write("editbox", rec->name.c_str(), nullptr, main_ini_path);
        ini_write("editbox", "default", value.c_str(), main_ini_path);
        editbox_reload_channels();
        return;
    }
    // Using the default writes null under the channel's name, and storing for the channel writes
    // the value there; either way only this record is reloaded.
    if (mode == kEditboxUseDefault)
        ini_write("editbox", rec->name.c_str(), nullptr, main_ini_path);
    else
        ini_write("editbox", rec->name.c_str(), value.c_str(), main_ini_path);
    editbox_load_settings(rec);
    editbox_relayout(rec, 0);
}

int editbox_options_dlg(WindowRecord* rec)
{
    // Any window other than a live channel beeps and returns 0 without showing the form.
    if (!win_is_record(rec) || rec->type != kWinChannel) {
        beep_error(0);
        return 0;
    }
    // The QPointer leaves the dialog without a parent when the record's widget is already gone.
    QPointer<QWidget> owner = rec->hwnd.get();
    QDialog d(owner ? owner->window() : nullptr);
    d.setObjectName("editbox_options");
    d.setWindowTitle(QString::fromUtf8("Giriş Kutusu"));
    auto* form = new QFormLayout(&d);
    // One size, that of its controls: no resize border along the bottom.
    form->setSizeConstraint(QLayout::SetFixedSize);

    auto* enabled = new QCheckBox(QString::fromUtf8("İkinci giriş k&utusu"), &d);
    enabled->setObjectName("101");
    enabled->setChecked(rec->editbox2_wanted != 0);
    form->addRow(enabled);

    auto* show = new QComboBox(&d);
    show->setObjectName("102");
    show->addItem(QStringLiteral("Always"));
    show->addItem(QStringLiteral("When mode"));
    // Anything but "When mode" shows as "Always".
    show->setCurrentIndex(rec->editbox2_when_mode == 1 ? 1 : 0);
    form->addRow(QString::fromUtf8("&Göster:"), show);

    auto* chars = new QLineEdit(QString::fromStdString(rec->editbox2_prefixes), &d);
    chars->setObjectName("103");
    chars->setMaxLength(256);
    // The characters field is only editable while "When mode" is chosen; the handler below keeps
    // it in step.
    chars->setEnabled(show->currentIndex() == 1);
    form->addRow(QString::fromUtf8("&Mod karakterleri:"), chars);
    // activated fires only on a user choice, so picking "When mode" selects the text and gives the
    // field the focus.
    QObject::connect(show, &QComboBox::activated, chars, [chars](int index) {
        chars->setEnabled(index == 1);
        if (index == 1) {
            chars->selectAll();
            chars->setFocus();
        }
    });

    auto* command = new QLineEdit(QString::fromStdString(rec->editbox2_command), &d);
    command->setObjectName("104");
    command->setMaxLength(256);
    form->addRow(QString::fromUtf8("&Komut:"), command);

    auto* show_command = new QCheckBox(QString::fromUtf8("Komutu gö&ster"), &d);
    show_command->setObjectName("105");
    show_command->setChecked(rec->editbox2_show_command != 0);
    form->addRow(show_command);

    auto* set_default = new QCheckBox(QString::fromUtf8("&Varsayılan yap"), &d);
    set_default->setObjectName("106");
    form->addRow(set_default);
    auto* use_default = new QCheckBox(QString::fromUtf8("Varsayılanı ku&llan"), &d);
    use_default->setObjectName("107");
    form->addRow(use_default);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // The record is checked again because the channel may have closed while exec ran; then 0 is
    // returned and nothing is stored.
    if (d.exec() != QDialog::Accepted || !win_is_record(rec))
        return 0;

    EditboxSettings s;
    s.enabled = enabled->isChecked() ? 1 : 0;
    s.show_mode = show->currentIndex() == 1 ? 1 : 0;
    s.mode_chars = editbox_clean_mode_chars(chars->text().toStdString());
    s.command = editbox_clean_command(command->text().toStdString());
    s.show_command = show_command->isChecked() ? 1 : 0;
    // When both boxes are ticked, "make default" wins over "use default".
    const int mode = set_default->isChecked() ? kEditboxStoreDefault
                     : use_default->isChecked() ? kEditboxUseDefault
                                                : kEditboxStoreChannel;
    editbox_options_store(rec, s, mode);
    return 1;
}
