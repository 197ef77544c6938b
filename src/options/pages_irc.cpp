// The pages of the IRC group of the options dialog: IRC, Options,
// Messages, Catcher, Logging and Flood. Each page's template, what it shows
// when the dialog opens and what OK does with it.
#include "options/small_option_dialogs.h"
#include "options/pages_irc.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>

#include <iterator>

#include "app/file_dialogs.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "irc/link/flood.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/modes.h"
#include "app/command_line.h"
#include "app/input_dialog.h"
#include "app/irc_link_association.h"
#include "display/font_fallback.h"
#include "display/logging.h"
#include "options/option_bindings.h"
#include "options/pages_display.h"
#include "options/options_page.h"
#include "platform/platform_utils.h"
#include "options/page_rules.h"
#include "tools/url_list_window.h"

namespace {

// ---- IRC (550) ----

const DlgControl kIrc[] = {
    {230, kDlgCheck, "Kendi mesajlarıma &önek koy", 4, 4, 132, 10},
    {231, kDlgCheck, "Öneki &göster", 4, 16, 132, 10},
    {232, kDlgCheck, "Özel pencereleri &küçült", 4, 28, 132, 10},
    {233, kDlgCheck, "&Tek mesaj penceresi", 4, 40, 132, 10},
    {234, kDlgCheck, "Özelde &notify listesine bak", 4, 52, 132, 10},
    {235, kDlgCheck, "&Mesajları özele kopyala", 4, 64, 132, 10},
    {236, kDlgCheck, "Özelde &whois", 4, 76, 132, 10},
    {237, kDlgCheck, "Da&vette kanala gir", 4, 88, 132, 10},
    {238, kDlgCheck, "Bağlanınca kanallara &dön", 4, 100, 132, 10},
    {239, kDlgCheck, "Atı&lınca kanala geri gir", 4, 112, 132, 10},
    {240, kDlgCheck, "Kanalları &açık tut", 4, 124, 132, 10},
    {241, kDlgCheck, "Kanal &şifresini gizle", 4, 136, 132, 10},
    {246, kDlgGroupBox, "Etkin pencerede göster", 136, 2, 94, 104},
    {245, kDlgCheck, "Davetle&r", 142, 28, 84, 10},
    {244, kDlgCheck, "Ö&zel mesajlar", 142, 40, 84, 10},
    {243, kDlgCheck, "Notic&e'ler", 142, 52, 84, 10},
    {242, kDlgCheck, "W&hois yanıtları", 142, 64, 84, 10},
    {247, kDlgCheck, "&CTCP'ler", 142, 76, 84, 10},
    {249, kDlgCheck, "&Uzakta yanıtları", 142, 88, 84, 10},
    {248, kDlgButton, "&Olaylar...", 142, 124, 60, 14},
};
// The template carries the control table together with its length taken by std::size, so adding or
// removing a control above needs no count kept by hand.
const DlgTemplate kIrcTemplate = {550, "", 230, 160, kIrc, std::size(kIrc)};

// Each row ties one control id of the page to a stored option; option_bindings_fill and
// option_bindings_apply walk the same table, so a control listed here is both shown and saved
// without code of its own.
const OptionBinding kIrcBindings[] = {
    {230, 0, 22}, {231, 2, 29}, {232, 1, 17}, {233, 0, 21}, {234, 7, 10}, {235, 4, 26},
    {236, 1, 18}, {237, 3, 10}, {238, 2, 26}, {239, 0, 7},  {240, 3, 22}, {241, 7, 6},
    {245, 3, 25}, {244, 4, 4},  {243, 5, 12}, {242, 2, 25}, {247, 4, 18}, {249, 4, 31},
};

// ---- IRC Options (551) ----

const DlgControl kIrcOptions[] = {
    {266, kDlgCheck, "Kısa &giriş ve çıkış satırları", 4, 4, 220, 10},
    {267, kDlgCheck, "&Adresleri göster", 4, 16, 220, 10},
    {268, kDlgCheck, "&Takma ad değişikliklerini göster", 4, 28, 220, 10},
    {264, kDlgCheck, "Bağlanınca &MOTD'yi atla", 4, 44, 220, 10},
    {265, kDlgCheck, "&Ping-pong olaylarını gizle", 4, 56, 220, 10},
    {263, kDlgCheck, "Mesaj gönderince &uzakta modunu kapat", 4, 68, 220, 10},
    {260, kDlgGroupBox, "Pencere yanıp sönsün", 4, 84, 222, 46},
    {261, kDlgCheck, "&Kanal mesajlarında", 10, 96, 120, 10},
    {262, kDlgCheck, "Ö&zel mesajlarda", 10, 108, 120, 10},
    {271, kDlgCheck, "Soh&bet mesajlarında", 10, 120, 120, 10},
    {269, kDlgLabel, "", 4, 4, 0, 0},
    {270, kDlgLabel, "", 4, 4, 0, 0},
};
const DlgTemplate kIrcOptionsTemplate = {551, "", 230, 160, kIrcOptions, std::size(kIrcOptions)};

// One sentence a line: the warning stays as narrow as its longest sentence.
const char* const kMotdWarning =
    "Günün mesajı (MOTD) sunucunun kurallarını içerir.\n"
    "Bazı sunucular onu istemeyen kullanıcıları yasaklayabilir.\n"
    "Kutu işaretliyken de /motd ile okuyabilirsiniz.";

// Controls 269 and 270 have no row here, so the bindings never touch them.
const OptionBinding kIrcOptionsBindings[] = {
    {266, 2, 18}, {267, 0, 1}, {268, 3, 34}, {261, 7, 4}, {262, 7, 5},
    {271, 8, 14}, {264, 1, 10}, {265, 0, 30}, {263, 0, 8},
};

// ---- Messages (630) ----

const DlgControl kMessages[] = {
    {480, kDlgCheck, "Olaylara &zaman damgası", 4, 4, 120, 10},
    {481, kDlgEdit, "", 126, 2, 80, 12, 0, kPageFieldMax},
    {482, kDlgGroupBox, "Gelen mesajlardan ayıkla", 4, 20, 222, 52},
    {483, kDlgCheck, "&Kalın", 10, 32, 50, 10},
    {484, kDlgCheck, "&Altı çizili", 62, 32, 50, 10},
    {486, kDlgCheck, "&Ters", 114, 32, 50, 10},
    {485, kDlgCheck, "&Renk", 166, 32, 50, 10},
    {487, kDlgCheck, "Yalnızca &şundan çok kod varsa:", 10, 46, 140, 10},
    {488, kDlgNumber, "", 152, 44, 30, 12, 0, 4},
    {489, kDlgCheck, "A&NSI renk kodlarını çevir", 10, 58, 140, 10},
    {490, kDlgLabel, "&Finger yanıtı:", 4, 80, 60, 8},
    {491, kDlgEdit, "", 66, 78, 160, 12, 0, kPageLongFieldMax},
    {492, kDlgLabel, "&Çıkış mesajı:", 4, 96, 60, 8},
    {493, kDlgEdit, "", 66, 94, 160, 12, 0, kPageLongFieldMax},
    {494, kDlgCheck, "SJIS/JIS &dönüştür", 4, 114, 110, 10},
    {495, kDlgCheck, "Çok baytlı gö&sterim", 4, 126, 110, 10},
    {496, kDlgCheck, "Çok baytlı &yazı kutusu", 116, 114, 110, 10},
    {497, kDlgCheck, "&UTF-8 gösterim", 116, 126, 110, 10},
    {498, kDlgCheck, "Yazı tipi &bağlama", 4, 138, 110, 10},
};
const DlgTemplate kMessagesTemplate = {630, "", 230, 160, kMessages, std::size(kMessages)};

// Controls 483, 484, 486 and 485 share one setting and differ only in the fourth field, 1, 2, 4
// and 8, one distinct bit each, so the four boxes together make up that one value.
const OptionBinding kMessagesBindings[] = {
    {480, 4, 11}, {483, 5, 24, 1}, {484, 5, 24, 2}, {486, 5, 24, 4}, {485, 5, 24, 8},
    {487, 0, 28}, {488, 0, 29, 0, false, true, 1}, {489, 6, 18},
};

// ---- Catcher (90) ----

const DlgControl kCatcher[] = {
    {350, kDlgGroupBox, "Yakala", 4, 2, 108, 40},
    {351, kDlgCheck, "&URL'leri", 10, 14, 96, 10},
    {352, kDlgCheck, "&E-posta adreslerini", 10, 26, 96, 10},
    {353, kDlgGroupBox, "Tarayıcı", 116, 2, 110, 40},
    {354, kDlgGroupBox, "URL listesi", 4, 48, 222, 52},
    {355, kDlgGroupBox, "Sohbet bağlantıları", 4, 104, 222, 52},
    {356, kDlgLabel, "", 4, 4, 0, 0},
    {357, kDlgCheck, "&Yeni pencerede aç", 122, 14, 100, 10},
    {358, kDlgCheck, "E&tkin pencerede aç", 122, 26, 100, 10},
    {360, kDlgCheck, "Yeni kayıtları &başa koy", 10, 60, 200, 10},
    {361, kDlgCheck, "Çıkışta kayıtları &sil", 10, 72, 200, 10},
    {359, kDlgCheck, "URL ile &açıklama gönder", 10, 84, 200, 10},
    {362, kDlgCheck, "So&hbet bağlantılarını etkinleştir", 10, 116, 200, 10},
    {363, kDlgCheck, "Bağlantı isteklerini &onayla", 10, 128, 200, 10},
    {364, kDlgCheck, "Ba&ğlantı açılınca uyar", 10, 140, 200, 10},
};
const DlgTemplate kCatcherTemplate = {90, "", 230, 160, kCatcher, std::size(kCatcher)};

const OptionBinding kCatcherBindings[] = {
    {351, 3, 13}, {352, 3, 12}, {362, 4, 32}, {363, 4, 33}, {357, 3, 14},
    {358, 3, 15}, {360, 3, 2},  {361, 3, 17}, {359, 3, 16},
};

// ---- Logging (610) ----

const DlgControl kLogging[] = {
    {395, kDlgLabel, "&Otomatik kayıt:", 4, 6, 70, 8},
    {396, kDlgCombo, "", 76, 4, 70, 60},
    {397, kDlgCheck, "&Kodları ayıkla", 4, 22, 100, 10},
    {402, kDlgCheck, "Satırları &renklendir", 120, 22, 100, 10},
    {398, kDlgCheck, "Kayıt&ları kilitle", 4, 34, 100, 10},
    {399, kDlgCheck, "&Boyutu sınırla (KB):", 4, 46, 100, 10},
    {400, kDlgNumber, "", 108, 44, 40, 12, 0, 9},
    {403, kDlgCheck, "&Zaman damgası:", 4, 60, 100, 10},
    {411, kDlgEdit, "", 108, 58, 80, 12, 0, kPageFieldMax},
    {404, kDlgCheck, "&Ağa göre kaydet", 4, 76, 100, 10},
    {410, kDlgCheck, "Kla&sör oluştur", 16, 88, 100, 10},
    {405, kDlgCheck, "Dosya adına &tarih koy", 4, 102, 100, 10},
    {406, kDlgCombo, "", 108, 100, 60, 60},
    {409, kDlgCheck, "&Durum kayıtlarını ayır", 16, 116, 120, 10},
    {401, kDlgLabel, "Kayıtları &yeniden yükle:", 4, 134, 110, 8},
    {412, kDlgCombo, "", 116, 132, 70, 60},
    {408, kDlgButton, "", 4, 148, 222, 14},
    {407, kDlgLabel, "", 4, 4, 0, 0},
};
const DlgTemplate kLoggingTemplate = {610, "", 230, 160, kLogging, std::size(kLogging)};

// Controls 396, 406, 411 and 412 are not in this table; fill_logging and apply_logging read and
// write them by hand.
const OptionBinding kLoggingBindings[] = {
    {398, 5, 15, 0, true}, {399, 6, 21}, {400, 6, 22, 0, false, true, 100},
    {403, 6, 26}, {397, 5, 25}, {402, 3, 35}, {404, 6, 31}, {410, 7, 20}, {405, 3, 3}, {409, 5, 28},
};

// The order matches the bits apply_logging reads from the index: 0 none, 1 channels, 2 chats, 3
// both.
const char* const kLogWhat[] = {"Hiçbiri", "Kanallar", "Sohbetler", "İkisi de"};
const char* const kLogPeriod[] = {"Gün", "Hafta", "Ay"};

// ---- Flood (460) ----

const DlgControl kFlood[] = {
    {310, kDlgCheck, "Flood korumasını &etkinleştir", 4, 4, 200, 10},
    {311, kDlgLabel, "Şu kadar bayttan sonra &başla:", 4, 20, 130, 8},
    {312, kDlgNumber, "", 140, 18, 40, 12, 0, 4},
    {313, kDlgLabel, "", 4, 4, 0, 0},
    {314, kDlgLabel, "Kuyrukta en çok &satır:", 4, 36, 130, 8},
    {315, kDlgNumber, "", 140, 34, 40, 12, 0, 6},
    {316, kDlgLabel, "", 4, 4, 0, 0},
    {317, kDlgLabel, "Kullanıcı başına en çok s&atır:", 4, 52, 130, 8},
    {318, kDlgNumber, "", 140, 50, 40, 12, 0, 6},
    {319, kDlgLabel, "", 4, 4, 0, 0},
    {320, kDlgLabel, "Kullanıcıyı &yoksay (saniye):", 4, 68, 130, 8},
    {321, kDlgNumber, "", 140, 66, 40, 12, 0, 6},
    {322, kDlgLabel, "", 4, 4, 0, 0},
    {323, kDlgCheck, "Korumada &CTCP'leri yanıtla", 4, 84, 200, 10},
    {324, kDlgCheck, "Korumada özelde &whois", 4, 96, 200, 10},
    {325, kDlgCheck, "&Operatör komutlarını kuyruğa al", 4, 108, 200, 10},
    {326, kDlgLabel, "", 4, 4, 0, 0},
    {327, kDlgLabel, "", 4, 4, 0, 0},
    {328, kDlgCheck, "&Mesajları kuyruğa al", 4, 120, 200, 10},
    {329, kDlgLabel, "", 4, 4, 0, 0},
    {330, kDlgCheck, "Durumu yeni etkin &pencerede göster", 4, 132, 200, 10},
};
const DlgTemplate kFloodTemplate = {460, "", 230, 160, kFlood, std::size(kFlood)};

// Only the first row is a plain switch; the four number rows carry extra fields and the first of
// them one more than the others.
const OptionBinding kFloodBindings[] = {
    {310, 5, 17},
    {312, 5, 18, 0, false, true, 100, 999},
    {315, 5, 19, 0, false, true, 10},
    {318, 5, 20, 0, false, true, 3},
    {321, 5, 21, 0, false, true, 0},
    {323, 7, 9}, {324, 7, 13}, {325, 7, 14}, {328, 7, 26}, {330, 7, 27},
};

// Looks the control up by id and changes nothing when the page has no such control, so callers
// need no check of their own.
void enable(QWidget* d, int id, bool on)
{
    if (QWidget* w = dlg_item(d, id))
        w->setEnabled(on);
}

// ---- IRC ----

void fill_irc(OptionsEdit& e)
{
    option_bindings_fill(e.dialog, kIrcBindings);
}

void apply_irc(OptionsEdit& e)
{
    // Read before the bindings are applied, so the old and new value can be compared afterwards.
    const int hide_key = opt(OPT_HIDE_CHANNEL_KEY);
    // This changes the stored options; everything below only reacts to the difference.
    option_bindings_apply(e.dialog, kIrcBindings);
    // The channel key shows in the channels' mode texts and captions: both
    // are made again from the letters and the key the channel holds.
    if (opt(OPT_HIDE_CHANNEL_KEY) != hide_key)
        for (WindowRecord* w = win_list; w; w = w->next)
            if (w->type == kWinChannel && win_is_open(w)) {
                // A channel with no mode letters has no mode text to rebuild, but its title is
                // still redrawn.
                if (!w->chan_modes.empty())
                    chan_mode_text(w, w->chan_modes);
                win_update_title(w, nullptr);
            }
}

// ---- IRC Options ----

void fill_irc_options(OptionsEdit& e)
{
    option_bindings_fill(e.dialog, kIrcOptionsBindings);
}

void apply_irc_options(OptionsEdit& e)
{
    option_bindings_apply(e.dialog, kIrcOptionsBindings);
}

// Ticking "skip the message of the day" warns at once what it costs.
int command_irc_options(OptionsEdit& e, int id)
{
    // Returns 0 for ids this page does not handle, so they reach whatever handles them next; 1
    // means handled.
    if (id != 264)
        return 0;
    // A message with OK alone: nothing to type.
    if (dlg_checked(e.dialog, 264))
        input_dialog_run(e.dialog, "Kest", kMotdWarning, nullptr, 3, 3, 0, 0, 0, 0);
    // Handled also when the box was just cleared: clearing it shows nothing.
    return 1;
}

// ---- Messages ----

void fill_messages(OptionsEdit& e)
{
    // The three strip settings live in their own variables; they are copied into the options
    // first, so the bound controls show the current values. apply_messages copies them back.
    opt_set(OPT_STRIP_INCOMING, strip_setting_flags);
    opt_set(OPT_STRIP_ONLY_OVER_COUNT, strip_setting_over_only);
    opt_set(OPT_STRIP_OVER_COUNT, strip_setting_over_count);
    // The timestamp format, the language boxes and the two text fields are not in the bindings and
    // are filled one by one below.
    option_bindings_fill(e.dialog, kMessagesBindings);
    // The edit control holds at most kPageFieldMax characters.
    dlg_set_text(e.dialog, 481, time_stamp_format);
    dlg_set_checked(e.dialog, 494, main_settings.lang_sjis);
    dlg_set_checked(e.dialog, 495, lang_setting_multibyte);
    dlg_set_checked(e.dialog, 496, main_settings.lang_mbed);
    dlg_set_checked(e.dialog, 497, lang_setting_utf);
    dlg_set_checked(e.dialog, 498, fontlink_option());
    // Both long texts are limited to kPageLongFieldMax, the same limit apply_messages cuts them
    // to.
    dlg_set_text(e.dialog, 491, main_settings.finger_text);
    dlg_set_text(e.dialog, 493, main_settings.quit_message);
}

// Works in two halves: the bound options and texts first, then the language switches, whose old
// values are kept so the open windows are only laid out again for what actually changed.
void apply_messages(OptionsEdit& e)
{
    // Must run before the copies below, which read the options the bindings just wrote.
    option_bindings_apply(e.dialog, kMessagesBindings);
    strip_setting_flags = opt(OPT_STRIP_INCOMING);
    strip_setting_over_only = opt(OPT_STRIP_ONLY_OVER_COUNT);
    strip_setting_over_count = opt(OPT_STRIP_OVER_COUNT);
    // The text is passed through page_timestamp_format, not stored as typed.
    time_stamp_format = page_timestamp_format(dlg_text(e.dialog, 481));
    // Cut to kPageLongFieldMax, the same limit the edit control has.
    main_settings.finger_text = page_cut(dlg_text(e.dialog, 491), kPageLongFieldMax);
    main_settings.quit_message = page_cut(dlg_text(e.dialog, 493), kPageLongFieldMax);
    // A change in how text is shaped shows in the open windows at once.
    const int multibyte = lang_setting_multibyte, mbed = main_settings.lang_mbed, utf = lang_setting_utf;
    // Taken before fontlink_set_option changes it below.
    const int linking = fontlink_option() ? 1 : 0;
    main_settings.lang_sjis = dlg_checked(e.dialog, 494);
    lang_setting_multibyte = dlg_checked(e.dialog, 495);
    main_settings.lang_mbed = dlg_checked(e.dialog, 496);
    lang_setting_utf = dlg_checked(e.dialog, 497);
    fontlink_set_option(dlg_checked(e.dialog, 498));
    // Runs after all five switches are set, since it writes each of them out to the settings file.
    lang_options_save();
    int relayout = 0;
    // Each side is turned into 0 or 1 first, so two different nonzero values count as no change.
    // Turning UTF-8 off adds shaping and frame, 4 | 8 = 12.
    if ((utf ? 1 : 0) != (lang_setting_utf ? 1 : 0) || linking != (fontlink_option() ? 1 : 0))
        relayout |= kRelayoutShaping | kRelayoutFrame;
    // Multibyte display alone only wraps the lines again: 4.
    if ((multibyte ? 1 : 0) != (lang_setting_multibyte ? 1 : 0))
        relayout |= kRelayoutShaping;
    // The multibyte editbox touches only the editboxes: 16.
    if ((mbed ? 1 : 0) != (main_settings.lang_mbed ? 1 : 0))
        relayout |= kRelayoutEditboxes;
    // Called even when nothing changed; the value is then 0.
    options_relayout_windows(relayout);
}

// Converting JIS needs the multibyte display and editbox.
int command_messages(OptionsEdit& e, int id)
{
    // Ticking JIS conversion also ticks the multibyte display and editbox; clearing it leaves them
    // as they are.
    if (id != 494)
        return 0;
    if (dlg_checked(e.dialog, 494)) {
        dlg_set_checked(e.dialog, 495, 1);
        dlg_set_checked(e.dialog, 496, 1);
    }
    // Returns 1 for 494 whether the box was ticked or cleared.
    return 1;
}

// ---- Catcher ----

void fill_catcher(OptionsEdit& e)
{
    option_bindings_fill(e.dialog, kCatcherBindings);
    // Link warnings are not in the bindings and are read back by hand in apply_catcher.
    dlg_set_checked(e.dialog, 364, main_settings.warn_link);
    // Without the registry (the desktop's link handlers) chat links cannot
    // be handled.
    if (cmdline_no_registry) {
        // The chat links box is cleared as well as disabled, so OK stores it as off.
        dlg_set_checked(e.dialog, 362, 0);
        // The confirm box depends on chat links, so it goes grey with it.
        enable(e.dialog, 362, false);
        enable(e.dialog, 363, false);
    }
}

void apply_catcher(OptionsEdit& e)
{
    // Both values are read before the bindings are applied, so the changes can be seen afterwards.
    const int links = opt(OPT_CHAT_LINKS);
    const int new_first = opt(OPT_URL_NEW_AT_TOP);
    option_bindings_apply(e.dialog, kCatcherBindings);
    main_settings.warn_link = dlg_checked(e.dialog, 364);
    // The open Urls List follows the new order and the catching switch.
    if (opt(OPT_URL_NEW_AT_TOP) != new_first)
        url_list_refill(std::string());
    // Called on every OK, whether or not the catching boxes changed.
    url_list_show_catching();
    // Nothing is registered or removed when the registry is not in use or the box did not change,
    // so an unchanged OK makes no shell calls.
    if (!cmdline_no_registry && opt(OPT_CHAT_LINKS) != links) {
        if (opt(OPT_CHAT_LINKS))
            shell_register_irc_protocol();
        else
            shell_unregister_links();
    }
}

// ---- Logging ----

// The log folder button shows the folder itself.
void show_log_folder(QWidget* d)
{
    // Shows a placeholder when no folder is set; the tooltip then stays empty.
    const std::string& dir = main_settings.log_dir;
    dlg_set_text(d, 408, "Kayıt klasörü: " + (dir.empty() ? std::string("(öntanımlı)") : dir));
    if (QWidget* b = dlg_item(d, 408))
        b->setToolTip(QString::fromStdString(dir));
}

// Each dependent control follows its checkbox; both the period combo and the separate status logs
// box follow the dated names box. Runs when the page fills and again on each of those boxes'
// clicks.
void logging_enable(QWidget* d)
{
    enable(d, 400, dlg_checked(d, 399));
    enable(d, 411, dlg_checked(d, 403));
    enable(d, 410, dlg_checked(d, 404));
    enable(d, 406, dlg_checked(d, 405));
    enable(d, 409, dlg_checked(d, 405));
}

void fill_logging(OptionsEdit& e)
{
    option_bindings_fill(e.dialog, kLoggingBindings);
    // The combo index is built from two flags, channels 1 and chats 2: both on gives 3, the last
    // label.
    dlg_combo_fill(e.dialog, 396, kLogWhat, 4, (opt(OPT_LOG_CHANNELS) ? 1 : 0) + (opt(OPT_LOG_CHATS) ? 2 : 0));
    // Reload uses the same labels; only its low two bits pick the entry.
    dlg_combo_fill(e.dialog, 412, kLogWhat, 4, opt(OPT_LOG_RELOAD) & 3);
    dlg_combo_fill(e.dialog, 406, kLogPeriod, 3, opt(OPT_LOG_DATE_PERIOD));
    dlg_set_text(e.dialog, 411, time_log_stamp_format);
    show_log_folder(e.dialog);
    // Must come after the boxes are filled, since it reads their checked state.
    logging_enable(e.dialog);
}

void apply_logging(OptionsEdit& e)
{
    // Kept so the loop below only touches windows whose kind of logging changed.
    const int channels = opt(OPT_LOG_CHANNELS), chats = opt(OPT_LOG_CHATS);
    option_bindings_apply(e.dialog, kLoggingBindings);
    // The index is split back into the two flags: 3 sets both, 2 sets only chats.
    const int what = dlg_combo_index(e.dialog, 396);
    opt_set(OPT_LOG_CHANNELS, (what & 1) ? 1 : 0);
    opt_set(OPT_LOG_CHATS, (what & 2) ? 1 : 0);
    const int reload = dlg_combo_index(e.dialog, 412);
    // With no entry chosen, the combo gives a negative index, which is stored as 0.
    opt_set(OPT_LOG_RELOAD, reload < 0 ? 0 : reload & 3);
    const int period = dlg_combo_index(e.dialog, 406);
    // A negative index is stored as 0 here too.
    opt_set(OPT_LOG_DATE_PERIOD, period < 0 ? 0 : period);
    // Like the message timestamp, the format passes through page_timestamp_format.
    time_log_stamp_format = page_timestamp_format(dlg_text(e.dialog, 411));
    // The open logs follow the new options at once: a file whose name now
    // reads otherwise (network, dated names, period) moves to that name,
    // and a changed choice of what is logged starts or stops the windows
    // that log by that choice.
    log_reopen_all(nullptr, nullptr, 2);
    // Only channels or only queries are touched, by which choice changed: turning channel logging
    // on while chats stay the same reaches only channel windows.
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        const bool follows = (rec->type == kWinChannel && opt(OPT_LOG_CHANNELS) != channels) ||
                             (rec->type == kWinQuery && opt(OPT_LOG_CHATS) != chats);
        if (follows)
            log_set_window_mode(rec, 0, 0, 0, std::string(), 6, 0);
    }
}

int command_logging(OptionsEdit& e, int id)
{
    switch (id) {
    // Each of these boxes governs other controls, so the enabling is worked out again.
    case 399:
    case 403:
    case 404:
    case 405:
        logging_enable(e.dialog);
        return 1;
    case 408: {
        // Seeding the remembered folder makes the folder picker open at the current log folder.
        filedlg_state().remembered_folder = main_settings.log_dir;
        // Any result other than 1 leaves the folder as it was; the click still counts as handled.
        if (filedlg_open(e.dialog, 0, "Kayıt Klasörü", nullptr, 4) != 1)
            return 1;
        // The picker leaves its choice in the same remembered folder it was seeded with.
        const std::string path = filedlg_state().remembered_folder;
        main_settings.log_dir = path;
        show_log_folder(e.dialog);
        // Saved at once, not on OK, so Cancel on the options dialog keeps the new folder.
        ini_save_text_settings();
        ini_save_dirs();
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Flood ----

void fill_flood(OptionsEdit& e)
{
    option_bindings_fill(e.dialog, kFloodBindings);
}

void apply_flood(OptionsEdit& e)
{
    // Read before the bindings are applied, so the switch from on to off can be seen.
    const int was_on = opt(OPT_FLOOD_PROTECTION);
    option_bindings_apply(e.dialog, kFloodBindings);
    const int on = opt(OPT_FLOOD_PROTECTION);
    // These two options are read after the bindings are applied, so the queues are trimmed by the
    // new choices.
    const int answer_ctcps = opt(OPT_FLOOD_ANSWER_CTCPS);
    const int whois_queries = opt(OPT_FLOOD_WHOIS_QUERIES);
    // Connection positions run from 1 to conn_count() inclusive.
    for (int i = 1; i <= conn_count(); ++i) {
        Connection* conn = conn_by_position(i);
        if (!conn)
            continue;
        // The connection's protection is cleared only on the change from on to off, not when it
        // stays off.
        if (was_on && !on)
            flood_clear(conn, 1);
        // Replies held back by the protection: CTCP answers (kinds 1 to 4)
        // and whois requests (kind 5) go when their box is cleared.
        FloodState* state = flood_state(conn);
        // A connection without flood state has nothing queued and is skipped.
        if (!state)
            continue;
        // The queue is trimmed even when protection stays on; only the kinds whose box is cleared
        // leave.
        StringNode* n = state->queue;
        while (n) {
            // Taken before removal, so the walk goes on after n leaves the list.
            StringNode* next = n->next;
            const int kind = n->number;
            if ((kind >= 1 && kind <= 4 && !answer_ctcps) || (kind == 5 && !whois_queries)) {
                state->queue = strlist_remove(state->queue, n);
                // The count follows the queue, one down for each node removed.
                --state->size;
            }
            n = next;
        }
    }
}

// Each row gives the page's lowest control id, its template, and its fill, apply, cancel and
// command functions; none of these pages has a cancel step, and uninstall passes the first field
// to options_page_unregister.
const OptionsPageDef kPages[] = {
    {230, &kIrcTemplate, fill_irc, apply_irc, nullptr, small_option_dialogs_command},
    {260, &kIrcOptionsTemplate, fill_irc_options, apply_irc_options, nullptr, command_irc_options},
    {480, &kMessagesTemplate, fill_messages, apply_messages, nullptr, command_messages},
    {350, &kCatcherTemplate, fill_catcher, apply_catcher, nullptr, nullptr},
    {395, &kLoggingTemplate, fill_logging, apply_logging, nullptr, command_logging},
    {310, &kFloodTemplate, fill_flood, apply_flood, nullptr, nullptr},
};

} // namespace

// Writes the five language switches to the language section of the main settings file.
void lang_options_save()
{
    // Any nonzero value is written as 1, so the file holds only 0 or 1.
    auto put = [](const char* key, int v) { ini_write("language", key, std::to_string(v ? 1 : 0).c_str(), main_ini_path); };
    put("sjis", main_settings.lang_sjis);
    put("multibyte", lang_setting_multibyte);
    put("mbed", main_settings.lang_mbed);
    put("utf", lang_setting_utf);
    put("linking", fontlink_option());
}

// Registers every page in kPages; pages_irc_uninstall removes them by the same first control ids.
void pages_irc_install()
{
    for (const OptionsPageDef& p : kPages)
        options_page_register(p);
}

void pages_irc_uninstall()
{
    for (const OptionsPageDef& p : kPages)
        options_page_unregister(p.first_control);
}
