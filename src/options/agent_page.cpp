/*
 * Builds the speech page of the options dialog and its three modal sub-dialogs (events, lexicon,
 * speech) from control tables that are registered as templates. fill_page copies the stored
 * agent_settings into the file-wide working copy g_work. The sub-dialogs read g_work when they
 * open and write into it when their OK is pressed. apply_page writes the page's own controls into
 * g_work, then copies all of g_work, sub-dialog edits included, back to agent_settings and saves.
 * So a sub-dialog's edits are kept only once the page is applied, and they are lost if fill_page
 * runs again first.
 */
#include "options/agent_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/agent_settings.h"
#include "media/event_speech.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"

namespace {

// The working copy the page and its sub-dialogs edit.
AgentSettings g_work;

// ---- The page (80) ----

const DlgControl k80[] = {
    {623, kDlgCheck, "Konuşmayı &etkinleştir", 4, 4, 150, 10},
    {624, kDlgLabel, "&Ses:", 4, 22, 40, 8},
    {625, kDlgCombo, "", 50, 20, 120, 80},
    {626, kDlgLabel, "&Boyut:", 4, 40, 40, 8},
    {627, kDlgCombo, "", 50, 38, 50, 80},
    {628, kDlgGroupBox, "Seçenekler", 4, 56, 222, 64},
    {629, kDlgCheck, "B&alonlar", 10, 68, 100, 10},
    {630, kDlgCheck, "Bo&şta efektleri", 10, 80, 100, 10},
    {631, kDlgCheck, "Ses e&fektleri", 10, 92, 100, 10},
    {632, kDlgCheck, "&Otomatik gizle", 10, 104, 100, 10},
    {633, kDlgButton, "O&laylar...", 4, 126, 70, 14},
    {634, kDlgButton, "S&özlük...", 80, 126, 70, 14},
    {635, kDlgButton, "&Konuşma...", 156, 126, 70, 14},
};
// The control count comes from std::size, so a row added to k80 needs no other change here.
const DlgTemplate kTemplate80 = {80, "", 230, 160, k80, std::size(k80)};

// Entry i stands for (i + 1) * 10 percent; fill_page and apply_page convert between the index and
// the stored percentage.
const char* const kSizes[] = {"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"};

void fill_page(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    // Reloading here drops any sub-dialog edits made since the last apply.
    g_work = agent_settings;
    dlg_set_checked(d, 623, g_work.enable);
    // No character files here: the one voice is the synthesizer's own.
    const char* const names[] = {"default"};
    dlg_combo_fill(d, 625, names, 1, 0);
    // options[3] holds the size percentage; anything outside 10..100 shows as 100%. In-range
    // values round down to a tenth, so 45 gives 45 / 10 - 1 = 3, which is "40%".
    int size = g_work.options[3];
    if (size < 10 || size > 100)
        size = 100;
    dlg_combo_fill(d, 627, kSizes, 10, size / 10 - 1);
    // The four checkboxes 629..632 map to options 0, 1, 2 and 4, skipping slot 3 because it holds
    // the size.
    for (int i = 0; i < 4; ++i)
        dlg_set_checked(d, 629 + i, g_work.options[i == 3 ? 4 : i]);
}

// Returns 1 when the id is one of the three sub-dialog buttons and 0 otherwise. The sub-dialog's
// own result is not passed on.
int command_page(OptionsEdit& e, int id)
{
    if (id == 633)
        agent_events_dialog(e.dialog);
    else if (id == 634)
        agent_lexicon_dialog(e.dialog);
    else if (id == 635)
        agent_speech_dialog(e.dialog);
    else
        return 0;
    return 1;
}

void apply_page(OptionsEdit& e)
{
    QDialog* d = e.dialog;
    g_work.enable = dlg_checked(d, 623) ? 1 : 0;
    g_work.character = "default";
    const int size = dlg_combo_index(d, 627);
    // Reverses the index mapping: index 3 stores 40, and -1 (no selection) stores 100.
    g_work.options[3] = size >= 0 && size < 10 ? (size + 1) * 10 : 100;
    for (int i = 0; i < 4; ++i)
        g_work.options[i == 3 ? 4 : i] = dlg_checked(d, 629 + i) ? 1 : 0;
    agent_settings = g_work;
    agent_save_settings();
}

// ---- Events (82): the channel, private and first six other switches, then away ----

const DlgControl k82[] = {
    {110, kDlgCheck, "Kanal mesajı", 6, 6, 100, 10},
    {111, kDlgCheck, "Kanal notice", 6, 18, 100, 10},
    {112, kDlgCheck, "Kanal CTCP", 6, 30, 100, 10},
    {113, kDlgCheck, "Giriş/çıkış", 6, 42, 100, 10},
    {114, kDlgCheck, "Atılma", 6, 54, 100, 10},
    {115, kDlgCheck, "Mod", 6, 66, 100, 10},
    {116, kDlgCheck, "Konu", 6, 78, 100, 10},
    {117, kDlgCheck, "Nick", 6, 90, 100, 10},
    {118, kDlgCheck, "Çıkış", 6, 102, 100, 10},
    {119, kDlgCheck, "Özel mesaj", 116, 6, 100, 10},
    {120, kDlgCheck, "Özel notice", 116, 18, 100, 10},
    {121, kDlgCheck, "Özel CTCP", 116, 30, 100, 10},
    {122, kDlgCheck, "Özel nick", 116, 42, 100, 10},
    {123, kDlgCheck, "Bağlantı", 116, 62, 100, 10},
    {124, kDlgCheck, "Notice", 116, 74, 100, 10},
    {125, kDlgCheck, "Notify", 116, 86, 100, 10},
    {126, kDlgCheck, "DCC gönder/al", 116, 98, 100, 10},
    {127, kDlgCheck, "DCC sohbet", 116, 110, 100, 10},
    {128, kDlgCheck, "Davet", 116, 122, 100, 10},
    {129, kDlgCheck, "Uzakta", 6, 140, 100, 10},
    {1, kDlgDefButton, "Tamam", 60, 170, 50, 14},
    {2, kDlgButton, "İptal", 120, 170, 50, 14},
};
const DlgTemplate kTemplate82 = {82, "Konuşma olayları", 230, 190, k82, std::size(k82)};

// Maps a control id to its switch. 110..118 go to channel[0..8], 119..122 to priv[0..3], and
// 123..129 to other[0..6]; for example 125 gives i = 15, which is other[2]. Callers pass only
// 110..129.
int* event_switch(AgentSettings& s, int id)
{
    const int i = id - 110;
    if (i < 9)
        return &s.channel[i];
    if (i < 13)
        return &s.priv[i - 9];
    return &s.other[i - 13];  // 123..128 the first six, 129 away (the seventh)
}

// OK (id 1) runs ok and then closes with 1, while Cancel (id 2) closes with 0 and leaves g_work
// untouched. The dialog is the connection context, so these handlers go away with it.
void wire_buttons(QDialog& d, const std::function<void()>& ok)
{
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 1)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [&d, ok] {
            ok();
            d.done(1);
        });
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 2)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [&d] { d.done(0); });
}

// ---- Speech (81) ----

const DlgControl k81[] = {
    {-1, kDlgLabel, "&Hız:", 6, 6, 50, 8},
    {101, kDlgCombo, "", 60, 4, 50, 100},
    {-1, kDlgLabel, "&Dil:", 118, 6, 20, 8},
    {114, kDlgCombo, "", 140, 4, 84, 100},
    {-1, kDlgLabel, "&Perde:", 6, 22, 50, 8},
    {102, kDlgCombo, "", 60, 20, 50, 100},
    {-1, kDlgLabel, "Ses dü&zeyi:", 6, 38, 50, 8},
    {103, kDlgCombo, "", 60, 36, 50, 100},
    {107, kDlgCheck, "Satırlar birikince hızlan", 6, 54, 110, 10},
    {108, kDlgCombo, "", 120, 52, 50, 100},
    {-1, kDlgLabel, "&Kaç satırda:", 6, 70, 52, 8},
    {109, kDlgNumber, "", 60, 68, 30, 12, 0, 3},
    {-1, kDlgLabel, "En &çok satır:", 96, 70, 52, 8},
    {110, kDlgNumber, "", 150, 68, 30, 12, 0, 3},
    {104, kDlgCheck, "Nickler küçük harfle", 6, 90, 110, 10},
    {105, kDlgCheck, "Kanallar küçük harfle", 6, 102, 110, 10},
    {106, kDlgCheck, "Mesajlar küçük harfle", 6, 114, 110, 10},
    {111, kDlgCheck, "Çoğu simge olan metinleri atla", 6, 128, 130, 10},
    {112, kDlgCombo, "", 140, 126, 40, 100},
    {113, kDlgCheck, "Kanal adını yalnız değişince söyle", 6, 140, 160, 10},
    {1, kDlgDefButton, "Tamam", 60, 170, 50, 14},
    {2, kDlgButton, "İptal", 120, 170, 50, 14},
};
const DlgTemplate kTemplate81 = {81, "Konuşma", 230, 190, k81, std::size(k81)};

// A combo of numbers from..to by step; a value not in it selects `fallback`.
void fill_numbers(QDialog& d, int id, int from, int to, int step, int value, int fallback, const char* form)
{
    // fallback is an index into the list, not a value. For 50..250 by 10 there are 21 entries, and
    // index 15 is 200.
    std::vector<std::string> texts;
    int selected = fallback;
    for (int v = from; v <= to; v += step) {
        if (v == value)
            selected = static_cast<int>(texts.size());
        char buf[16];
        std::snprintf(buf, sizeof buf, form, v);
        texts.emplace_back(buf);
    }
    // The pointers are collected only after texts stops growing, because an emplace_back could
    // reallocate and move the strings, which would invalidate earlier c_str pointers.
    std::vector<const char*> items;
    for (const std::string& t : texts)
        items.push_back(t.c_str());
    dlg_combo_fill(&d, id, items.data(), static_cast<int>(items.size()), selected);
}

// Turns a combo index back into a value as from + index * step, so index 15 on 50 by 10 gives 200.
// No selection (-1) gives from.
int number_at(QDialog& d, int id, int from, int step)
{
    const int i = dlg_combo_index(&d, id);
    return from + (i < 0 ? 0 : i) * step;
}

// The whole text must parse as a decimal number; an empty text or trailing characters such as
// "12a" give fallback. A parsed number is clamped, so "300" with 5..250 gives 250.
int clamp_text(const std::string& text, int low, int high, int fallback)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || (end && *end))
        return fallback;
    return v < low ? low : v > high ? high : static_cast<int>(v);
}

// ---- Lexicon (83) ----

const DlgControl k83[] = {
    {-1, kDlgLabel, "Sö&zcük:", 6, 4, 80, 8},
    {110, kDlgEdit, "", 6, 14, 80, 12},
    {-1, kDlgLabel, "&Okunuş:", 92, 4, 90, 8},
    {111, kDlgEdit, "", 92, 14, 90, 12},
    {112, kDlgButton, "&Ekle", 186, 13, 40, 14},
    {113, kDlgList, "", 6, 30, 176, 84},
    {114, kDlgButton, "&Sil", 186, 30, 40, 14},
    {-1, kDlgLabel, "Denenecek &metin:", 6, 118, 176, 8},
    {116, kDlgEdit, "", 6, 128, 176, 12},
    {115, kDlgButton, "&Dene", 186, 127, 40, 14},
    {117, kDlgCheck, "Yalnız &tam sözcükler", 6, 146, 150, 10},
    {1, kDlgDefButton, "Tamam", 60, 170, 50, 14},
    {2, kDlgButton, "İptal", 120, 170, 50, 14},
};
const DlgTemplate kTemplate83 = {83, "Sözlük", 230, 190, k83, std::size(k83)};

// A text up to its first comma.
std::string before_comma(const std::string& text)
{
    // With no comma, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find(','));
}

// Rows are rebuilt in list order, so a row number equals the vector index; the delete button and
// the double-click handler rely on this.
void show_lexicon(QDialog& d, const Lexicon& list)
{
    auto* box = qobject_cast<QListWidget*>(dlg_item(&d, 113));
    if (!box)
        return;
    box->clear();
    for (const auto& [word, said] : list)
        box->addItem(QString::fromStdString(word + "\t" + said));
}

struct Lang {
    int id;
    const char* name;
};
// Only declared here so the dialogs above the definition can use the table; both are defined at
// the end of the file.
extern const Lang kLangs[];
extern const std::size_t kLangCount;

}  // namespace

// The template is registered on every call. Opening loads checkboxes 110..129 from g_work, and OK
// writes each one back as 0 or 1.
int agent_events_dialog(QDialog* owner)
{
    dlg_template_register(kTemplate82);
    return dlg_show_modal(owner, 82, [](QDialog& d) {
        for (int id = 110; id <= 129; ++id)
            dlg_set_checked(&d, id, *event_switch(g_work, id));
        wire_buttons(d, [&d] {
            for (int id = 110; id <= 129; ++id)
                *event_switch(g_work, id) = dlg_checked(&d, id) ? 1 : 0;
        });
    });
}

int agent_lexicon_dialog(QDialog* owner)
{
    dlg_template_register(kTemplate83);
    // Add and delete edit this shared copy, which outlives the setup lambda and is held by every
    // handler. g_work's lexicon changes only on OK, so Cancel discards the edits.
    auto list = std::make_shared<Lexicon>(g_work.lexicon);
    return dlg_show_modal(owner, 83, [list](QDialog& d) {
        show_lexicon(d, *list);
        // other[7], the slot after the seven event switches, holds the whole-words flag.
        dlg_set_checked(&d, 117, g_work.other[7]);
        auto* box = qobject_cast<QListWidget*>(dlg_item(&d, 113));
        auto click = [&d](int id, std::function<void()> fn) {
            if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, id)))
                QObject::connect(b, &QAbstractButton::clicked, &d, fn);
        };
        // Word and pronunciation are each cut at the first comma, and an empty word is ignored.
        // Every entry with the same word gets the new pronunciation; only when none matches is a
        // new entry appended.
        click(112, [&d, list] {
            const std::string word = before_comma(dlg_text(&d, 110));
            const std::string said = before_comma(dlg_text(&d, 111));
            if (word.empty())
                return;
            bool replaced = false;
            for (auto& entry : *list)
                if (entry.first == word) {
                    entry.second = said;
                    replaced = true;
                }
            if (!replaced)
                list->emplace_back(word, said);
            show_lexicon(d, *list);
        });
        // Deletes the entry at the selected row. Nothing happens when no row is selected or the
        // row is out of range.
        click(114, [&d, list, box] {
            const int row = box ? box->currentRow() : -1;
            if (row < 0 || row >= static_cast<int>(list->size()))
                return;
            list->erase(list->begin() + row);
            show_lexicon(d, *list);
        });
        // The test speaks with the unsaved list and the current state of the whole-words box.
        click(115, [&d, list] { agent_speak_text(dlg_text(&d, 116), dlg_checked(&d, 117) != 0, *list); });
        if (box)
            QObject::connect(box, &QListWidget::itemDoubleClicked, &d, [&d, list, box] {
                const int row = box->currentRow();
                if (row < 0 || row >= static_cast<int>(list->size()))
                    return;
                dlg_set_text(&d, 110, (*list)[row].first);
                dlg_set_text(&d, 111, (*list)[row].second);
            });
        wire_buttons(d, [&d, list] {
            g_work.lexicon = *list;
            g_work.other[7] = dlg_checked(&d, 117) ? 1 : 0;
        });
    });
}

int agent_speech_dialog(QDialog* owner)
{
    dlg_template_register(kTemplate81);
    return dlg_show_modal(owner, 81, [](QDialog& d) {
        int* s = g_work.speech;
        // The fallbacks are indices: 15 is 200 for speed and fast speed, 15 is 160 for pitch (10 +
        // 15 * 10), and 9 is 100% for volume, 4 is 50% for symbol share. "%%" prints a literal
        // percent sign.
        fill_numbers(d, 101, 50, 250, 10, s[kSpeechSpeed], 15, "%d");
        fill_numbers(d, 108, 50, 250, 10, s[kSpeechFastSpeed], 15, "%d");
        fill_numbers(d, 102, 10, 250, 10, s[kSpeechPitch], 15, "%d");
        fill_numbers(d, 103, 10, 100, 10, s[kSpeechVolume], 9, "%d%%");
        fill_numbers(d, 112, 10, 100, 10, s[kSpeechSymbolShare], 4, "%d%%");
        dlg_set_checked(&d, 107, s[kSpeechIncrease]);
        dlg_set_text(&d, 109, std::to_string(s[kSpeechFastLines]));
        dlg_set_text(&d, 110, std::to_string(s[kSpeechMostLines]));
        dlg_set_checked(&d, 104, s[kSpeechLowerNicks]);
        dlg_set_checked(&d, 105, s[kSpeechLowerChannels]);
        dlg_set_checked(&d, 106, s[kSpeechLowerMessages]);
        dlg_set_checked(&d, 111, s[kSpeechDropSymbols]);
        dlg_set_checked(&d, 113, s[kSpeechChannelOnce]);
        std::vector<const char*> names;
        int selected = -1, english = -1;
        // Selects the entry for g_work.lang. Otherwise it takes the first table entry with id 1033
        // or 2057, which is 1033 in the table's order, and otherwise entry 0.
        for (std::size_t i = 0; i < kLangCount; ++i) {
            names.push_back(kLangs[i].name);
            if (kLangs[i].id == g_work.lang)
                selected = static_cast<int>(i);
            if (english < 0 && (kLangs[i].id == 1033 || kLangs[i].id == 2057))
                english = static_cast<int>(i);
        }
        dlg_combo_fill(&d, 114, names.data(), static_cast<int>(names.size()),
                       selected >= 0 ? selected : english >= 0 ? english : 0);
        wire_buttons(d, [&d] {
            int* s = g_work.speech;
            s[kSpeechSpeed] = number_at(d, 101, 50, 10);
            s[kSpeechFastSpeed] = number_at(d, 108, 50, 10);
            s[kSpeechPitch] = number_at(d, 102, 10, 10);
            s[kSpeechVolume] = number_at(d, 103, 10, 10);
            s[kSpeechSymbolShare] = number_at(d, 112, 10, 10);
            s[kSpeechIncrease] = dlg_checked(&d, 107) ? 1 : 0;
            // Typed line counts are clamped, so "3" stores 5 and "abc" stores 10 for fast lines.
            // For most lines the range is 5..250 and the fallback 50.
            s[kSpeechFastLines] = clamp_text(dlg_text(&d, 109), 5, 25, 10);
            s[kSpeechMostLines] = clamp_text(dlg_text(&d, 110), 5, 250, 50);
            s[kSpeechLowerNicks] = dlg_checked(&d, 104) ? 1 : 0;
            s[kSpeechLowerChannels] = dlg_checked(&d, 105) ? 1 : 0;
            s[kSpeechLowerMessages] = dlg_checked(&d, 106) ? 1 : 0;
            s[kSpeechDropSymbols] = dlg_checked(&d, 111) ? 1 : 0;
            s[kSpeechChannelOnce] = dlg_checked(&d, 113) ? 1 : 0;
            const int lang = dlg_combo_index(&d, 114);
            // Only a valid index changes the language, so an empty selection keeps the old one.
            if (lang >= 0 && static_cast<std::size_t>(lang) < kLangCount)
                g_work.lang = kLangs[lang].id;
        });
    });
}

void agent_page_install()
{
    // The page is keyed by 623, the id of its enable checkbox, and uninstall uses the same key.
    options_page_register({623, &kTemplate80, fill_page, apply_page, nullptr, command_page});
}

void agent_page_uninstall()
{
    options_page_unregister(623);
}

namespace {

// The speech languages, named as the Turkish system names them and sorted
// in Turkish alphabetical order.
const Lang kLangs[] = {
    {1031, "Almanca"}, {1025, "Arapça"}, {1069, "Baskça"}, {1029, "Çekçe"}, {2052, "Çince (Basitleştirilmiş)"},
    {1028, "Çince (Geleneksel)"}, {1030, "Danca"}, {1043, "Felemenkçe"}, {1035, "Fince"}, {1036, "Fransızca"},
    {1050, "Hırvatça"}, {1037, "İbranice"}, {1033, "İngilizce (ABD)"}, {2057, "İngilizce (Birleşik Krallık)"},
    {3082, "İspanyolca"}, {1053, "İsveççe"}, {1040, "İtalyanca"}, {1041, "Japonca"}, {1042, "Korece"},
    {1045, "Lehçe"}, {1038, "Macarca"}, {1044, "Norveççe"}, {1046, "Portekizce (Brezilya)"},
    {2070, "Portekizce (Portekiz)"}, {1048, "Rumence"}, {1049, "Rusça"}, {1051, "Slovakça"}, {1060, "Slovence"},
    {1054, "Tayca"}, {1055, "Türkçe"}, {1032, "Yunanca"},
};
// The count follows the table, so the combo and the index check in the speech dialog adjust when
// languages are added.
const std::size_t kLangCount = std::size(kLangs);

}  // namespace
