/*
 * Builds and runs the small option dialogs. Each DlgTemplate lists a dialog's controls, install
 * registers them all, and a run function shows one modally over its owner. The check-box dialogs
 * go through run_boxes, which fills each box from a BoxSlot table, using the staged value or, if
 * none is staged, the live option. On OK it writes the boxes back into SubdialogStaging's
 * option_values, and extra fill and read callbacks handle the numbers, combos and buttons. The
 * tips dialog works on an int array kept in g_tips_staging between tips_staging_begin and commit
 * or drop. small_option_dialogs_command maps page button ids to the dialogs.
 */
#include "options/small_option_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/events_dialog.h"
#include "app/file_dialogs.h"
#include "app/window_options.h"
#include "bars/tips.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "model/tip_events.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"
#include "options/options_subdialogs.h"
#include "options/marker_dialog.h"
#include "options/page_rules.h"
#include "options/style_dialog.h"
#include "options/tray_dialog.h"
#include "platform/platform_utils.h"

namespace {

// Casts option_id's int result for a line and position to OptionId, the type the BoxSlot tables
// and the staging map are keyed by.
constexpr OptionId option_id_enum(int line, int position)
{
    return static_cast<OptionId>(option_id(line, position));
}

// One box of a small dialog and the option-line position it holds.
struct BoxSlot {
    int control;
    // Option whose value the box shows and writes back; a key of option_values.
    OptionId option;
    bool inverted;  // the position holds 1 when the box is cleared
};

// Value a dialog should show: the staged one if this options session already set it, else the live
// option from opt. An option not touched yet in the session therefore shows its current setting.
int staged(const SubdialogStaging& s, OptionId id)
{
    const auto it = s.option_values.find(id);
    return it != s.option_values.end() ? it->second : opt(id);
}

// An inverted slot shows ticked when the value is 0, so a stored 1 leaves that box clear.
void fill_boxes(QDialog& d, const SubdialogStaging& s, const BoxSlot* boxes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int v = staged(s, boxes[i].option);
        dlg_set_checked(&d, boxes[i].control, boxes[i].inverted ? v == 0 : v != 0);
    }
}

// Every slot is written as 0 or 1, even boxes the user did not touch, and inverted slots store the
// opposite: a cleared inverted box stores 1.
void read_boxes(QDialog& d, SubdialogStaging& s, const BoxSlot* boxes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int on = dlg_checked(&d, boxes[i].control) ? 1 : 0;
        s.option_values[boxes[i].option] = boxes[i].inverted ? !on : on;
    }
}

// Null when the id has no control or the control is not a button, so every caller checks before
// use.
QAbstractButton* button(QWidget* d, int id)
{
    return qobject_cast<QAbstractButton*>(dlg_item(d, id));
}


// A box that, ticked, makes the others of its group meaningless: they are
// disabled while it is ticked.
void wire_always(QDialog& d, int always, std::initializer_list<int> others)
{
    // The ids are copied into a vector because the lambda is kept as a slot after this call
    // returns, and the initializer_list's backing array would not live that long.
    std::vector<int> ids(others);
    auto apply = [&d, always, ids] {
        const bool on = dlg_checked(&d, always);
        for (int id : ids)
            if (QWidget* w = dlg_item(&d, id))
                w->setEnabled(!on);
    };
    // The dialog is the connection's context, so the connection ends with the dialog that apply
    // refers to.
    if (QAbstractButton* b = button(&d, always))
        QObject::connect(b, &QAbstractButton::toggled, &d, apply);
    // Run once now so the enabled state matches boxes already filled. Callers therefore wire after
    // fill_boxes, and disabled boxes are still read and stored on OK.
    apply();
}

// Takes the slot table by array reference so N comes from its size. Returns 0 without showing
// anything when there is no staging copy; otherwise 1 only when dlg_show_modal returns 1.
template <std::size_t N>
int run_boxes(QWidget* owner, int template_id, const BoxSlot (&boxes)[N],
              const std::function<void(QDialog&, SubdialogStaging&)>& more_fill = {},
              const std::function<void(QDialog&, SubdialogStaging&)>& more_read = {})
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    return dlg_show_modal(owner, template_id, [s, &boxes, &more_fill, &more_read](QDialog& d) {
        fill_boxes(d, *s, boxes, N);
        if (more_fill)
            more_fill(d, *s);
        // The OK handler copies more_read, since it is stored apart from this setup lambda.
        // Returning true lets OK close. Staging changes only in this handler, so Cancel leaves
        // option_values as it was.
        subdialog_wire_buttons(d, [s, &d, &boxes, more_read] {
            read_boxes(d, *s, boxes, N);
            if (more_read)
                more_read(d, *s);
            return true;
        });
    }) == 1;
}

// ---- Keys (565) ----

const DlgControl kKeys[] = {
    {101, kDlgCheck, "&Escape pencereyi kapatır", 6, 6, 200, 10},
    {102, kDlgCheck, "Ctrl+K &renk menüsünü açar", 6, 18, 200, 10},
    {103, kDlgCheck, "&Sadece Shift Tuşlarında Hotlinkler Sıkıştırılsın", 6, 30, 200, 10},
    {104, kDlgCheck, "&Nick listesinde sağ tık seçer", 6, 42, 200, 10},
    {105, kDlgCheck, "Başlıkta sağ tık Shift &ister", 6, 54, 200, 10},
    {106, kDlgCheck, "Ctrl+Tab &düğme sırasını izler", 6, 66, 200, 10},
    {107, kDlgCheck, "&Tab yazı kutusunu değiştirir", 6, 78, 200, 10},
    {108, kDlgCheck, "&Alt+Z etkin pencereyi kapatır", 6, 90, 200, 10},
    {1, kDlgDefButton, "Tamam", 60, 108, 50, 14},
    {2, kDlgButton, "İptal", 116, 108, 50, 14},
};
const DlgTemplate kKeysTemplate = {565, "Tuşlar", 214, 128, kKeys, std::size(kKeys)};

// Control 103 is inverted: its option position holds 1 when the box is clear.
const BoxSlot kKeySlots[] = {
    {101, option_id_enum(3, 1), false}, {102, option_id_enum(4, 0), false}, {103, option_id_enum(6, 24), true},
    {104, option_id_enum(6, 28), false}, {105, option_id_enum(1, 30), false}, {106, option_id_enum(2, 31), false},
    {107, option_id_enum(2, 32), false}, {108, option_id_enum(2, 34), false},
};

// ---- Confirmations (185) ----

const DlgControl kConfirm[] = {
    {-1, kDlgGroupBox, "Durum penceresi kapanırken", 4, 4, 206, 60},
    {102, kDlgCheck, "&Kanaldayken", 10, 16, 95, 10},
    {104, kDlgCheck, "&Bağlıyken", 10, 28, 95, 10},
    {103, kDlgCheck, "Özel &mesaj açıkken", 10, 40, 95, 10},
    {105, kDlgCheck, "&Her zaman", 110, 16, 95, 10},
    {-1, kDlgGroupBox, "Programdan çıkarken", 4, 68, 206, 72},
    {106, kDlgCheck, "Kanal&dayken", 10, 80, 95, 10},
    {108, kDlgCheck, "Ba&ğlıyken", 10, 92, 95, 10},
    {111, kDlgCheck, "DCC &aktarımı varken", 10, 104, 95, 10},
    {112, kDlgCheck, "Şarkı &çalarken", 10, 116, 95, 10},
    {107, kDlgCheck, "&Özel mesaj açıkken", 110, 80, 95, 10},
    {110, kDlgCheck, "&Sohbet açıkken", 110, 92, 95, 10},
    {109, kDlgCheck, "Her &zaman", 110, 104, 95, 10},
    {101, kDlgCheck, "Bağlı değilken bağlan düğmesine ikinci &tık", 6, 146, 200, 10},
    {113, kDlgCheck, "Yapıştırmayı &onayla, satır sayısı:", 6, 160, 140, 10},
    {114, kDlgNumber, "", 150, 158, 30, 12, 0, 5},
    {1, kDlgDefButton, "Tamam", 60, 178, 50, 14},
    {2, kDlgButton, "İptal", 116, 178, 50, 14},
};
const DlgTemplate kConfirmTemplate = {185, "Onaylar", 214, 198, kConfirm, std::size(kConfirm)};

// Number control 114 has no slot; confirm_options_run reads and writes it as a line count.
const BoxSlot kConfirmSlots[] = {
    {101, option_id_enum(0, 34), false}, {102, option_id_enum(7, 22), false}, {103, option_id_enum(7, 23), false},
    {104, option_id_enum(7, 24), false}, {105, option_id_enum(7, 25), false}, {106, option_id_enum(7, 0), false},
    {107, option_id_enum(7, 1), false},  {108, option_id_enum(7, 2), false},  {109, option_id_enum(7, 3), false},
    {110, option_id_enum(7, 8), false},  {111, option_id_enum(7, 7), false},  {112, option_id_enum(7, 15), false},
    {113, option_id_enum(1, 34), false},
};

// ---- Windows (850) ----

const DlgControl kWindows[] = {
    {101, kDlgLabel, "Masaüstünde açılan pencereler:", 6, 4, 200, 8},
    {102, kDlgCheck, "&Durum", 10, 16, 95, 10},
    {103, kDlgCheck, "Özel &mesaj", 10, 28, 95, 10},
    {104, kDlgCheck, "&Sohbet", 10, 40, 95, 10},
    {105, kDlgCheck, "&Kanal", 10, 52, 95, 10},
    {106, kDlgCheck, "&Gönder ve al", 10, 64, 95, 10},
    {107, kDlgCheck, "D&osya sunucusu", 10, 76, 95, 10},
    {108, kDlgCheck, "&Finger", 110, 16, 95, 10},
    {109, kDlgCheck, "&Bağlantı listesi", 110, 28, 95, 10},
    {110, kDlgCheck, "Ka&nal listesi", 110, 40, 95, 10},
    {111, kDlgCheck, "&Adres listesi", 110, 52, 95, 10},
    {112, kDlgCheck, "Bi&ldirim listesi", 110, 64, 95, 10},
    {113, kDlgCheck, "Masaüs&tü pencereleri görev çubuğunda", 6, 92, 200, 10},
    {114, kDlgCheck, "Ana pencereyi &üstte tut", 6, 104, 200, 10},
    {115, kDlgCheck, "Yeni pencereleri &etkinleştirme", 6, 116, 200, 10},
    {116, kDlgCheck, "Pencere yerlerini &hatırla", 6, 128, 200, 10},
    {117, kDlgLabel, "Sa&ydamlık:", 6, 144, 60, 8},
    {118, kDlgCombo, "", 70, 142, 50, 120},
    {1, kDlgDefButton, "Tamam", 60, 162, 50, 14},
    {2, kDlgButton, "İptal", 116, 162, 50, 14},
};
const DlgTemplate kWindowsTemplate = {850, "Pencereler", 214, 182, kWindows, std::size(kWindows)};

// Boxes 102 to 112 are all inverted, so a ticked box stores 0 at its position; 113 to 116 are
// stored as they are. Combo 118 is handled by windows_options_run.
const BoxSlot kWindowSlots[] = {
    {102, option_id_enum(5, 0), true},  {105, option_id_enum(5, 1), true},  {103, option_id_enum(5, 2), true},
    {106, option_id_enum(5, 3), true},  {108, option_id_enum(5, 4), true},  {112, option_id_enum(5, 5), true},
    {111, option_id_enum(5, 6), true},  {110, option_id_enum(5, 7), true},  {109, option_id_enum(5, 8), true},
    {107, option_id_enum(5, 9), true},  {104, option_id_enum(5, 16), true}, {113, option_id_enum(2, 33), false},
    {115, option_id_enum(6, 19), false}, {114, option_id_enum(6, 20), false}, {116, option_id_enum(8, 8), false},
};

// ---- DDE server (270) ----

const DlgControl kDde[] = {
    {101, kDlgCheck, "DDE sunucusu &açık", 6, 6, 200, 10},
    {-1, kDlgLabel, "&Servis adı:", 6, 22, 66, 8},
    {102, kDlgEdit, "", 76, 20, 100, 12, 0, 256},
    {104, kDlgCheck, "Açılışta servis adını &denetle", 6, 38, 200, 10},
    {-1, kDlgLabel, "&Gecikme (dakika):", 6, 54, 66, 8},
    {103, kDlgNumber, "", 76, 52, 40, 12, 0, 6},
    {1, kDlgDefButton, "Tamam", 60, 72, 50, 14},
    {2, kDlgButton, "İptal", 116, 72, 50, 14},
};
// Has no BoxSlot table: dde_options_run reads and writes the staging struct's own DDE fields and
// one option directly.
const DlgTemplate kDdeTemplate = {270, "DDE", 214, 92, kDde, std::size(kDde)};

// ---- Finger server (445) ----

const DlgControl kFinger[] = {
    {101, kDlgCheck, "Finger sunucusu &açık", 6, 6, 200, 10},
    {102, kDlgCheck, "Finger isteklerini &göster", 6, 18, 200, 10},
    {-1, kDlgLabel, "Yanıt dosyası:", 6, 34, 60, 8},
    {104, kDlgButton, "", 70, 32, 100, 14},
    {103, kDlgButton, "Dü&zenle", 174, 32, 34, 14},
    {1, kDlgDefButton, "Tamam", 60, 54, 50, 14},
    {2, kDlgButton, "İptal", 116, 54, 50, 14},
};
const DlgTemplate kFingerTemplate = {445, "Finger Sunucusu", 214, 74, kFinger, std::size(kFinger)};

// Button 104 is not a slot; it shows the reply file and keeps its path in a property.
const BoxSlot kFingerSlots[] = {{101, option_id_enum(3, 28), false}, {102, option_id_enum(2, 17), false}};

// Shown on button 104 when no path is set. The path lives in the button's "path" property, so this
// text is never read back as a path.
const char* const kNoFile = "(yok)";

void show_finger_file(QDialog& d, const std::string& path)
{
    if (QAbstractButton* b = button(&d, 104)) {
        b->setProperty("path", QString::fromStdString(path));
        b->setText(path.empty() ? QString::fromUtf8(kNoFile) : QString::fromStdString(path));
    }
}

// Reads the property rather than the button text, so the placeholder reads as empty; also empty
// when the button is missing.
std::string finger_file_of(QDialog& d)
{
    QAbstractButton* b = button(&d, 104);
    return b ? b->property("path").toString().toStdString() : std::string();
}


// ---- Tips (790) ----

const DlgControl kTips[] = {
    {100, kDlgCheck, "İ&puçlarını göster", 6, 6, 200, 10},
    {130, kDlgGroupBox, "Kanal", 6, 20, 98, 120},
    {101, kDlgCheck, "&Mesaj", 12, 32, 88, 10},
    {102, kDlgCheck, "&Bildiri", 12, 44, 88, 10},
    {103, kDlgCheck, "&CTCP", 12, 56, 88, 10},
    {104, kDlgCheck, "&Giriş/çıkış", 12, 68, 88, 10},
    {105, kDlgCheck, "&Atılma", 12, 80, 88, 10},
    {106, kDlgCheck, "M&od", 12, 92, 88, 10},
    {107, kDlgCheck, "&Konu", 12, 104, 88, 10},
    {108, kDlgCheck, "&Nick", 12, 116, 88, 10},
    {109, kDlgCheck, "Çıkı&ş", 12, 128, 88, 10},
    {131, kDlgGroupBox, "Özel", 110, 20, 98, 60},
    {110, kDlgCheck, "Mesaj", 116, 32, 88, 10},
    {111, kDlgCheck, "Bildiri", 116, 44, 88, 10},
    {112, kDlgCheck, "CTCP", 116, 56, 88, 10},
    {113, kDlgCheck, "Nick", 116, 68, 88, 10},
    {114, kDlgCheck, "Bağlan/kop", 116, 86, 88, 10},
    {115, kDlgCheck, "Bildiri", 116, 98, 88, 10},
    {116, kDlgCheck, "Bildirim listesi", 116, 110, 88, 10},
    {117, kDlgCheck, "Gönder/al", 116, 122, 88, 10},
    {118, kDlgCheck, "Sohbet", 116, 134, 88, 10},
    {119, kDlgCheck, "Davet", 6, 146, 98, 10},
    {120, kDlgCheck, "Uzakta", 116, 146, 88, 10},
    {132, kDlgLabel, "En &çok:", 6, 162, 40, 8},
    {121, kDlgComboEdit, "", 48, 160, 40, 60, 0, 3},
    {133, kDlgLabel, "&Saniye:", 110, 162, 40, 8},
    {122, kDlgComboEdit, "", 152, 160, 40, 60, 0, 3},
    {123, kDlgCheck, "&Tam ekranda gizle", 6, 178, 200, 10},
    {1, kDlgDefButton, "Tamam", 100, 194, 50, 14},
    {2, kDlgButton, "İptal", 156, 194, 50, 14},
};
const DlgTemplate kTipsTemplate = {790, "İpuçları", 214, 212, kTips, std::size(kTips)};

// Install registers and uninstall unregisters every template here, the tips and DDE ones included.
const DlgTemplate* const kTemplates[] = {&kKeysTemplate, &kConfirmTemplate, &kWindowsTemplate, &kDdeTemplate,
                                         &kFingerTemplate, &kTipsTemplate};

}  // namespace

int keys_options_run(QWidget* owner)
{
    // The keys dialog has only check boxes, so the slot table is all it needs.
    return run_boxes(owner, 565, kKeySlots);
}

int confirm_options_run(QWidget* owner)
{
    return run_boxes(
        owner, 185, kConfirmSlots,
        [](QDialog& d, SubdialogStaging& s) {
            // The paste line count shows the staged or live value of its option as decimal text.
            dlg_set_text(&d, 114, std::to_string(staged(s, option_id_enum(1, 35))));
            // Ticking 105 disables 102 to 104, and ticking 109 disables the other six boxes of its
            // group.
            wire_always(d, 105, {102, 103, 104});
            wire_always(d, 109, {106, 107, 108, 110, 111, 112});
        },
        [](QDialog& d, SubdialogStaging& s) {
            // The parsed number is clamped before narrowing to int: a result of -3 stores 0, and
            // 123456 stores 99999.
            long long lines = page_number(dlg_text(&d, 114));
            s.option_values[option_id_enum(1, 35)] = static_cast<int>(lines < 0 ? 0 : lines > 99999 ? 99999 : lines);
        });
}

int windows_options_run(QWidget* owner)
{
    return run_boxes(
        owner, 850, kWindowSlots,
        [](QDialog& d, SubdialogStaging& s) {
            auto* combo = qobject_cast<QComboBox*>(dlg_item(&d, 118));
            // Without the combo nothing is filled.
            if (!combo)
                return;
            // Sixteen items, 0% to 75% in steps of 5, so an item's index times 5 is its
            // percentage.
            for (int p = 0; p <= 75; p += 5)
                combo->addItem(QString::asprintf("%d%%", p));
            const int now = staged(s, OPT_TRANSPARENCY);
            // A staged 40 selects index 8, and 42 also selects index 8 (40%) by integer division.
            // Values outside 0 to 75 select 0%.
            combo->setCurrentIndex(now < 0 || now > 75 ? 0 : now / 5);
        },
        [](QDialog& d, SubdialogStaging& s) {
            const int index = dlg_combo_index(&d, 118);
            // No selection (-1) stores 0.
            s.option_values[OPT_TRANSPARENCY] = index < 0 ? 0 : index * 5;
        });
}

int dde_options_run(QWidget* owner)
{
    // Only the delay goes through option_values; the on switch, service name and check box use the
    // staging struct's own fields.
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    return dlg_show_modal(owner, 270, [s](QDialog& d) {
        dlg_set_checked(&d, 101, s->dde_on);
        dlg_set_text(&d, 102, s->dde_service);
        dlg_set_checked(&d, 104, s->dde_check);
        dlg_set_text(&d, 103, std::to_string(staged(*s, OPT_DDE_DELAY)));
        subdialog_wire_buttons(d, [s, &d] {
            s->dde_on = dlg_checked(&d, 101);
            std::string name = dlg_text(&d, 102);
            // An empty name is stored as a fixed default service name rather than left empty.
            utf8_cut(name, 256);
            s->dde_service = name.empty() ? "Kest" : name;
            s->dde_check = dlg_checked(&d, 104);
            // The delay is clamped to 0 to 999999, the same way as the paste line count.
            const long long delay = page_number(dlg_text(&d, 103));
            s->option_values[OPT_DDE_DELAY] = static_cast<int>(delay < 0 ? 0 : delay > 999999 ? 999999 : delay);
            return true;
        });
    }) == 1;
}

int finger_options_run(QWidget* owner)
{
    SubdialogStaging* s = subdialog_staging();
    if (!s)
        return 0;
    return run_boxes(
        owner, 445, kFingerSlots,
        [](QDialog& d, SubdialogStaging& st) {
            // Shows the staged reply file. Clicks only change the button's property, and staging
            // takes the path on OK.
            show_finger_file(d, st.finger_file);
            if (QAbstractButton* b = button(&d, 104))
                QObject::connect(b, &QAbstractButton::clicked, &d, [&d] {
                    // A set path is cleared; with none a text file is chosen.
                    if (!finger_file_of(d).empty()) {
                        show_finger_file(d, std::string());
                        return;
                    }
                    // The open dialog starts in the program folder with a *.txt pattern set in
                    // remembered_folder. When it returns 1, the chosen path is the remembered
                    // folder joined with chosen_name.
                    std::string dir;
                    file_abs_exe_dir(dir);
                    file_add_trailing_slash(dir);
                    filedlg_state().remembered_folder = dir + "*.txt";
                    if (filedlg_open(&d, 1, text_load_string(5101), nullptr, 4) == 1)
                        show_finger_file(d, filedlg_state().remembered_folder + filedlg_state().chosen_name);
                });
            if (QAbstractButton* b = button(&d, 103))
                QObject::connect(b, &QAbstractButton::clicked, &d, [&d] {
                    // Beeps when no file is set or the shell cannot show it.
                    const std::string path = finger_file_of(d);
                    if (path.empty() || !shell_show_file(path, 1))
                        beep_error(0);
                });
        },
        [](QDialog& d, SubdialogStaging& st) { st.finger_file = finger_file_of(d); });
}

// Works directly on the caller's array. Entries 0 to 20 belong to boxes 100 to 120, and the
// TIPOPT_ constants count from one, hence the -1. The array changes only on OK, so Cancel leaves
// it as it was.
int tip_options_dlg(QWidget* owner, int working[TIPOPT_COUNT])
{
    return dlg_show_modal(owner, 790, [working](QDialog& d) {
        for (int n = 1; n <= 21; ++n)
            dlg_set_checked(&d, 99 + n, working[n - 1] != 0);
        // The combos list only the two ends of each range. The edit text then shows the current
        // value, which can be anything the array holds.
        static const char* const kMax[] = {"5", "50"};
        static const char* const kSeconds[] = {"3", "60"};
        dlg_combo_fill(&d, 121, kMax, 2, -1);
        dlg_combo_fill(&d, 122, kSeconds, 2, -1);
        dlg_set_text(&d, 121, std::to_string(working[TIPOPT_MAX_TIPS - 1]));
        dlg_set_text(&d, 122, std::to_string(working[TIPOPT_SECONDS - 1]));
        dlg_set_checked(&d, 123, working[TIPOPT_HIDE_FULLSCREEN - 1] != 0);
        subdialog_wire_buttons(d, [&d, working] {
            for (int n = 1; n <= 21; ++n)
                working[n - 1] = dlg_checked(&d, 99 + n) ? 1 : 0;
            // Clamps a parsed number into low to high: a maximum of 80 becomes 50, and 1 second
            // becomes 3.
            auto within = [](const std::string& text, int low, int high) {
                const long long v = page_number(text);
                return static_cast<int>(v < low ? low : v > high ? high : v);
            };
            working[TIPOPT_MAX_TIPS - 1] = within(dlg_text(&d, 121), 5, 50);
            working[TIPOPT_SECONDS - 1] = within(dlg_text(&d, 122), 3, 60);
            working[TIPOPT_HIDE_FULLSCREEN - 1] = dlg_checked(&d, 123) ? 1 : 0;
            return true;
        });
    }) == 1;
}

namespace {
// The options dialog's working copy of the tip options, while it is open.
std::optional<std::array<int, TIPOPT_COUNT>> g_tips_staging;
}  // namespace

// A fresh copy is filled from the live tip options with mode 0, as tips_options_run does when no
// session is open.
void tips_staging_begin()
{
    g_tips_staging.emplace();
    tip_options_apply(g_tips_staging->data(), 0);
}

// Makes the copy live with mode 1, and does nothing when no session was begun. The copy stays
// until drop.
void tips_staging_commit()
{
    if (g_tips_staging)
        tip_options_apply(g_tips_staging->data(), 1);
}

void tips_staging_drop()
{
    g_tips_staging.reset();
}

// Starts from the session copy when the options dialog holds one, else from the live options. On
// OK it writes back to the same place, so outside a session the change is live at once; on Cancel
// nothing is touched.
int tips_options_run(QWidget* owner)
{
    std::array<int, TIPOPT_COUNT> working{};
    if (g_tips_staging)
        working = *g_tips_staging;
    else
        tip_options_apply(working.data(), 0);
    if (!tip_options_dlg(owner, working.data()))
        return 0;
    if (g_tips_staging)
        *g_tips_staging = working;
    else
        tip_options_apply(working.data(), 1);
    return 1;
}

// Returns 1 for every id it knows, whether its dialog was confirmed or cancelled, so the caller
// treats the command as handled. Other ids give 0 and are passed on.
int small_option_dialogs_command(OptionsEdit& e, int id)
{
    switch (id) {
    case 248:
        // The global choices are stored at once, as a channel's own are.
        if (events_display_dialog(e.dialog, nullptr))
            win_events_save(nullptr);
        return 1;
    case 428:
        marker_dialog_run(e.dialog);
        return 1;
    case 429:
        style_dialog_run(e.dialog);
        return 1;
    case 430:
        windows_options_run(e.dialog);
        return 1;
    case 431:
        tray_dialog_run(e.dialog);
        return 1;
    case 432:
        subdialog_multiserver_run(e.dialog);
        return 1;
    case 433:
        tips_options_run(e.dialog);
        return 1;
    case 446:
        keys_options_run(e.dialog);
        return 1;
    case 447:
        dde_options_run(e.dialog);
        return 1;
    case 448:
        finger_options_run(e.dialog);
        return 1;
    case 449:
        confirm_options_run(e.dialog);
        return 1;
    default:
        return 0;
    }
}

void small_option_dialogs_install()
{
    for (const DlgTemplate* t : kTemplates)
        dlg_template_register(*t);
}

void small_option_dialogs_uninstall()
{
    for (const DlgTemplate* t : kTemplates)
        dlg_template_unregister(t->id);
}
