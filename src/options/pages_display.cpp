// The Display, Display Options, Other and Mouse pages of the options
// dialog: each page's template, what it shows when the dialog opens and
// what OK does with it.
#include "options/small_option_dialogs.h"
#include "options/pages_display.h"

#include "app/frame_look.h"

#include <QComboBox>
#include <QDialog>

#include <iterator>
#include <string>
#include <vector>

#include "app/child_widgets.h"
#include "app/frame_layout.h"
#include "bars/switchbar.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "display/colour_widgets.h"
#include "display/fonts.h"
#include "display/mouse_clicks.h"
#include "display/window_queries.h"
#include "model/window_record.h"
#include "options/option_bindings.h"
#include "options/options_page.h"
#include "options/page_rules.h"

namespace {

// ---- Display (275) ----

const DlgControl k275[] = {
    {460, kDlgCheck, "Düğmeleri &uzat", 4, 4, 110, 10},
    {461, kDlgCheck, "&DCC pencerelerini göster", 4, 16, 110, 10},
    {462, kDlgCheck, "Düğmeleri &sırala", 4, 28, 110, 10},
    {475, kDlgCheck, "Masaüstü &pencerelerini kat", 4, 40, 110, 10},
    {463, kDlgCheck, "Vurguyu her zaman &göster", 116, 4, 110, 10},
    {464, kDlgCheck, "Simgeleri &yakıp söndür", 116, 16, 110, 10},
    {476, kDlgCheck, "Çok satırlı &araç çubuğu", 116, 28, 110, 10},
    {465, kDlgLabel, "Düğme &boyu:", 4, 56, 60, 8},
    {466, kDlgCombo, "", 66, 54, 60, 60},
    {467, kDlgLabel, "Sa&tırlar:", 4, 72, 60, 8},
    {468, kDlgCombo, "", 66, 70, 60, 80},
    {469, kDlgLabel, "&Olay rengi:", 4, 90, 60, 8},
    {470, kDlgCombo, "", 66, 88, 60, 80},
    {471, kDlgLabel, "&Mesaj rengi:", 4, 106, 60, 8},
    {472, kDlgCombo, "", 66, 104, 60, 80},
    {473, kDlgLabel, "&Vurgu rengi:", 4, 122, 60, 8},
    {474, kDlgCombo, "", 66, 120, 60, 80},
};
// Registered below under 460, the page's first check box, not under its template number 275.
const DlgTemplate kTemplate275 = {275, "", 230, 160, k275, std::size(k275)};

// All seven check boxes of the page are listed here and are filled and applied through
// option_bindings_fill and option_bindings_apply; the four combos are handled by hand in
// fill_display and apply_display.
const OptionBinding kDisplayBindings[] = {
    {463, 4, 21}, {464, 7, 11}, {460, 0, 10, 0, true}, {461, 4, 22}, {475, 8, 5}, {462, 6, 1}, {476, 8, 11},
};

// The colour combos: entry 0 no colour, entry k palette index k-1; a
// stored value outside 0..16 shows as the combo's own default.
const struct {
    int control;
    OptionId option;
    // The entry shown when the stored value lies outside 0..16: for the event colour it is 3,
    // which is palette index 2.
    int fallback;
} kColourCombos[] = {
    {470, OPT_ACTIVITY_COLOUR_EVENT, 3},
    {472, OPT_ACTIVITY_COLOUR_MESSAGE, 5},
    {474, OPT_ACTIVITY_COLOUR_HIGHLIGHT, 4},
};

// The height stored for each entry of the size combo: entry 1 stores 33. fill_display maps any
// stored height other than 33 or 37 back to entry 0.
const int kButtonHeights[] = {29, 33, 37};

// The pointers borrow the strings in texts, so texts must live until dlg_combo_fill returns, which
// it does as the caller's argument.
void fill_combo_texts(QWidget* d, int id, const std::vector<std::string>& texts, int selected)
{
    std::vector<const char*> items;
    for (const std::string& t : texts)
        items.push_back(t.c_str());
    dlg_combo_fill(d, id, items.data(), static_cast<int>(items.size()), selected);
}

// Count numbered texts in a row: strings(4346, 3) gives texts 4346, 4347 and 4348.
std::vector<std::string> strings(int first, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(text_load_string(first + i));
    return out;
}

void fill_display(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    option_bindings_fill(d, kDisplayBindings);
    const int height = opt(OPT_SWITCHBAR_BUTTON_HEIGHT);
    fill_combo_texts(d, 466, strings(4346, 3), height == 33 ? 1 : height == 37 ? 2 : 0);
    std::vector<std::string> rows = {"Auto"};
    for (int i = 1; i <= 10; ++i)
        rows.push_back(std::to_string(i));
    // The rows combo holds "Auto" and then "1" to "10", so a stored row count r shows as entry r +
    // 1: a stored 2 shows "3". With auto rows on, or r outside 0..9, the combo shows Auto.
    int shown = 0;
    if (opt(OPT_SWITCHBAR_AUTO_ROWS) != 1) {
        const int r = opt(OPT_SWITCHBAR_ROWS);
        shown = r < 0 || r > 9 ? 0 : r + 1;
    }
    fill_combo_texts(d, 468, rows, shown);
    // Entry 0 is no colour, entry k the palette's colour k - 1.
    for (const auto& c : kColourCombos) {
        const int v = opt(c.option);
        colour_combo_fill(qobject_cast<QComboBox*>(dlg_item(d, c.control)), 17, 1, v < 0 || v > 16 ? c.fallback : v);
    }
}

// The Display page's values that change the bars' layout.
const OptionId kLayoutOptions[] = {
    OPT_SWITCHBAR_BUTTON_HEIGHT, OPT_SWITCHBAR_AUTO_ROWS, OPT_SWITCHBAR_ROWS,     OPT_SWITCHBAR_LIMIT_BUTTONS,
    OPT_SWITCHBAR_SORT,          OPT_HIGHLIGHT_UNSEEN,    OPT_SWITCHBAR_BLINK,    OPT_SWITCHBAR_DESKTOP_WINDOWS,
    OPT_TOOLBAR_MULTILINE,       OPT_SWITCHBAR_DCC_WINDOWS,
};

// Reads the layout values before and after the page is applied, so that the costly frame_layout
// runs only when one of them changed. The windows are sorted and the bars repainted on every OK.
void apply_display(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    std::vector<int> before;
    for (OptionId id : kLayoutOptions)
        before.push_back(opt(id));
    // Taken before the bindings are applied, so that a switch from blinking to not blinking can be
    // seen afterwards.
    const int blinking = opt(OPT_SWITCHBAR_BLINK);
    option_bindings_apply(d, kDisplayBindings);
    const int size = dlg_combo_index(d, 466);
    // With no entry chosen (index -1), or any other index outside 0..2, the height stored is 29.
    opt_set(OPT_SWITCHBAR_BUTTON_HEIGHT, kButtonHeights[size >= 0 && size < 3 ? size : 0]);
    const int rows = dlg_combo_index(d, 468);
    // Entry 0, or no choice at all, turns auto rows on and leaves the stored row count as it was.
    // Entry k turns them off and stores k - 1: entry 3 ("3") stores 2, the inverse of
    // fill_display.
    opt_set(OPT_SWITCHBAR_AUTO_ROWS, rows <= 0 ? 1 : 0);
    if (rows > 0)
        opt_set(OPT_SWITCHBAR_ROWS, rows - 1);
    for (const auto& c : kColourCombos)
        opt_set(c.option, dlg_combo_index(d, c.control));
    // The bars show the new values at once: blinking icons stop, the main
    // window is laid out again, the windows sorted and the bars repainted.
    if (blinking && !opt(OPT_SWITCHBAR_BLINK))
        switchbar_blink_tick();
    bool changed = false;
    for (std::size_t i = 0; i < std::size(kLayoutOptions); ++i)
        changed = changed || opt(kLayoutOptions[i]) != before[i];
    if (changed)
        frame_layout();
    winlist_sort_windows();
    switchbar_repaint();
}

// ---- Display Options (280) ----

const DlgControl k280[] = {
    {420, kDlgLabel, "Pencere &başlığı:", 4, 6, 60, 8},
    {421, kDlgEdit, "", 66, 4, 160, 12, 0, 1024},
    {422, kDlgLabel, "Satır &aralığı:", 4, 24, 60, 8},
    {423, kDlgCombo, "", 66, 22, 70, 60},
    {424, kDlgLabel, "&Yazı kutusu:", 4, 40, 60, 8},
    {425, kDlgCombo, "", 66, 38, 70, 60},
    {426, kDlgCheck, "Çift &ekran desteği", 4, 58, 110, 10},
    {427, kDlgCheck, "Hızlı &metinleri göster", 116, 58, 110, 10},
    {428, kDlgButton, "Satı&r işareti...", 4, 76, 70, 14},
    {429, kDlgButton, "&Görünüm...", 80, 76, 70, 14},
    {430, kDlgButton, "&Pencereler...", 156, 76, 70, 14},
    {431, kDlgButton, "&Tepsi...", 4, 94, 70, 14},
    {432, kDlgButton, "Çoklu &sunucu...", 80, 94, 70, 14},
    {433, kDlgButton, "Ba&lon ipuçları...", 156, 94, 70, 14},
};
const DlgTemplate kTemplate280 = {280, "", 230, 160, k280, std::size(k280)};

const OptionBinding kDisplayOptionsBindings[] = {{426, 1, 16}, {427, 5, 13}};

// The line spacing and text box settings are stored as combo indices, so each stored value is the
// entry it selects.
void fill_display_options(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    dlg_set_text(d, 421, main_settings.app_title);
    fill_combo_texts(d, 423, strings(4356, 3), opt(OPT_LINE_SPACING));
    fill_combo_texts(d, 425, strings(4387, 3), opt(OPT_EDITBOX_LINES));
    option_bindings_fill(d, kDisplayOptionsBindings);
}

void apply_display_options(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    // Both are taken before OK writes the new values, so that options_relayout_windows is asked
    // only for what changed. With neither changed it gets 0 and returns at once.
    const int spacing = opt(OPT_LINE_SPACING);
    const int lines = opt(OPT_EDITBOX_LINES);
    opt_set(OPT_LINE_SPACING, dlg_combo_index(d, 423));
    opt_set(OPT_EDITBOX_LINES, dlg_combo_index(d, 425));
    option_bindings_apply(d, kDisplayOptionsBindings);
    options_relayout_windows((opt(OPT_LINE_SPACING) != spacing ? kRelayoutSpacing : 0) |
                             (opt(OPT_EDITBOX_LINES) != lines ? kRelayoutEditbox : 0));
    // The title is cut to kPageLongFieldMax, and the frame's caption is redrawn only when the cut
    // text differs from the stored one.
    const std::string title = page_cut(dlg_text(d, 421), kPageLongFieldMax);
    if (title != main_settings.app_title) {
        main_settings.app_title = title;
        frame_update_title();
    }
}

// ---- Other (500) ----

const DlgControl k500[] = {
    {440, kDlgLabel, "&Komut öneki:", 4, 6, 70, 8},
    {441, kDlgEdit, "", 80, 4, 20, 12, 0, 1},
    {442, kDlgLabel, "&Tampon satırları:", 4, 22, 70, 8},
    {443, kDlgNumber, "", 80, 20, 40, 12, 0, 5},
    {444, kDlgLabel, "Satır &ayıracı:", 4, 38, 70, 8},
    {445, kDlgEdit, "", 80, 36, 60, 12, 0, 256},
    {446, kDlgButton, "T&uşlar...", 4, 56, 70, 14},
    {447, kDlgButton, "&DDE...", 80, 56, 70, 14},
    {448, kDlgButton, "&Finger...", 4, 74, 70, 14},
    {449, kDlgButton, "&Onaylar...", 80, 74, 70, 14},
};
const DlgTemplate kTemplate500 = {500, "", 230, 160, k500, std::size(k500)};

const OptionBinding kOtherBindings[] = {{443, 3, 0, 0, false, true, 500, 30000}};

void fill_other(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    dlg_set_text(d, 441, main_settings.command_char);
    dlg_set_text(d, 445, main_settings.line_separator);
    option_bindings_fill(d, kOtherBindings);
}

void apply_other(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    // The prefix is one byte wherever a line is tested for it: a letter of
    // more than one byte would leave half of itself there, and every line
    // starting with a letter of the same first byte would read as a command.
    std::string prefix = dlg_text(d, 441).substr(0, 1);
    main_settings.command_char = prefix.empty() || static_cast<unsigned char>(prefix[0]) >= 0x80 ? "/" : prefix;
    // The separator is cut to kPageFieldMax; unlike the prefix, it is not checked byte by byte.
    main_settings.line_separator = page_cut(dlg_text(d, 445), kPageFieldMax);
    option_bindings_apply(d, kOtherBindings);
}

// ---- Mouse (645) ----

const DlgControl k645[] = {
    {375, kDlgGroupBox, "Çift tıklama", 4, 2, 222, 150},
    {376, kDlgLabel, "&Durum:", 10, 16, 50, 8},
    {377, kDlgLabel, "Ö&zel:", 10, 32, 50, 8},
    {378, kDlgLabel, "&Kanal:", 10, 48, 50, 8},
    {379, kDlgLabel, "&Takma adlar:", 10, 64, 50, 8},
    {380, kDlgLabel, "&Notify:", 10, 80, 50, 8},
    {381, kDlgLabel, "&Mesaj:", 10, 96, 50, 8},
    {382, kDlgLabel, "", 10, 112, 0, 0},
    // Top to bottom, so that Tab goes down the column.
    {383, kDlgEdit, "", 62, 14, 158, 12, 0, 1024},
    {384, kDlgEdit, "", 62, 30, 158, 12, 0, 1024},
    {386, kDlgEdit, "", 62, 46, 158, 12, 0, 1024},
    {387, kDlgEdit, "", 62, 62, 158, 12, 0, 1024},
    {388, kDlgEdit, "", 62, 78, 158, 12, 0, 1024},
    {385, kDlgEdit, "", 62, 94, 158, 12, 0, 1024},
};
const DlgTemplate kTemplate645 = {645, "", 230, 160, k645, std::size(k645)};

// Fill and apply walk this same table, so each edit box and its ClickCommands member stay paired
// whatever order the template lists the controls in.
const struct {
    int control;
    std::string ClickCommands::*field;
} kClickFields[] = {
    {383, &ClickCommands::status},   {384, &ClickCommands::query},  {386, &ClickCommands::channel},
    {387, &ClickCommands::nicklist}, {388, &ClickCommands::notify}, {385, &ClickCommands::message},
};

void fill_mouse(OptionsEdit& e)
{
    for (const auto& f : kClickFields)
        dlg_set_text(e.dialog, f.control, click_commands.*f.field);
}

// Each command is cut to kPageLongFieldMax before it is stored, and clicks_save writes all six of
// them once after the loop.
void apply_mouse(OptionsEdit& e)
{
    for (const auto& f : kClickFields)
        click_commands.*f.field = page_cut(dlg_text(e.dialog, f.control), kPageLongFieldMax);
    clicks_save();
}

}  // namespace

// what is a set of kRelayout flags. Each window in win_list is checked against each flag in one
// pass. For example, kRelayoutSpacing alone relays the fonts of only those windows whose spacing
// is 2, and the frame is not repainted.
void options_relayout_windows(int what)
{
    if (!what)
        return;
    // A stored text box mode outside 0..2 is treated as 0.
    int mode = opt(OPT_EDITBOX_LINES);
    if (mode < 0 || mode > 2)
        mode = 0;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        const bool text_window = rec->type == kWinStatus || rec->type == kWinChannel ||
                                 rec->type == kWinQuery || rec->type == kWinCustom;
        // A window not yet on screen makes its box when first shown: it
        // takes the new mode then.
        const bool has_box = rec->editbox.get() || (rec->editbox_later & 1);
        // kRelayoutEditboxes relays the box of every window that has one, of any type.
        // kRelayoutEditbox touches only status, channel, query and custom windows whose mode
        // differs, and it records the new mode on them first.
        bool editbox = (what & kRelayoutEditboxes) && has_box;
        if ((what & kRelayoutEditbox) && text_window && has_box && rec->editbox_mode != mode) {
            rec->editbox_mode = mode;
            editbox = true;
        }
        if (editbox)
            editbox_relayout(rec, 0);
        // Shaping relays the fonts of every window; a spacing change relays only windows with
        // spacing 2.
        if ((what & kRelayoutShaping) || ((what & kRelayoutSpacing) && rec->spacing == 2))
            font_relayout_window(rec);
        // A caption reads by the UTF-8 display setting as the lines do.
        if (what & kRelayoutShaping)
            caption_reshow(rec);
        else if ((what & kRelayoutFrame) && rec->hwnd.get())
            rec->hwnd->update();
    }
    // The frame itself is repainted once, after all the windows, and only for kRelayoutFrame.
    if (what & kRelayoutFrame)
        if (QWidget* frame = win_frame_handle())
            frame->update();
}

// Each page is keyed by its first control's number. Display Options and Other send their buttons'
// commands to small_option_dialogs_command, while the other two pages have no command handler.
void pages_display_install()
{
    options_page_register({460, &kTemplate275, fill_display, apply_display});
    options_page_register({420, &kTemplate280, fill_display_options, apply_display_options, nullptr,
                           small_option_dialogs_command});
    options_page_register({440, &kTemplate500, fill_other, apply_other, nullptr, small_option_dialogs_command});
    options_page_register({375, &kTemplate645, fill_mouse, apply_mouse});
}

// The keys here must match those used in pages_display_install, or a page would stay registered.
void pages_display_uninstall()
{
    for (int first : {460, 420, 440, 375})
        options_page_unregister(first);
}
