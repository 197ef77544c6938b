/*
 * Holds the built-in definitions for the status, channel, query, nick list and menu-bar popups and
 * writes them once as a fresh popups.ini in the settings folder. popup_files_write_defaults does
 * so only when the main ini's "pfiles" section names no popup file and no popups.ini exists yet;
 * popups.ini is the name popup_files_load_all falls back to for an empty key. Each kind's lines go
 * into the section popup_kind_section gives for that kind. The tables are static vectors, so
 * popup_default_lines hands out references valid for the program's whole run.
 */
#include "script/popup_defaults.h"

#include "core/files.h"
#include "core/ini.h"
#include "core/string_list.h"
#include "script/popups.h"

namespace {

// Lines in the popup grammar: leading dots give the submenu level, "-" a
// separator, "caption:commands" an item. In the query popup $1 is the
// nick; in the nick list $1- are the selected nicks, and the rank, kick
// and ban items walk them all; "#" is the window's channel.
const std::vector<std::string> kStatus = {
    "Kanala Gir...:/join $$?=\"Kanal adı:\"",
    "Nick Değiştir...:/nick $$?=\"Yeni nick:\"",
    "Uzakta",
    ".Uzaktayım...:/away $$?=\"Sebep:\"",
    ".Geri Döndüm:/away",
    "-",
    "Sunucu Bilgisi",
    ".Günün Mesajı (MOTD):/motd",
    ".Kullanıcı Sayıları (LUSERS):/lusers",
    ".Sunucu Saati:/time",
    "-",
    "Kanal Listesi:/list",
};

const std::vector<std::string> kChannel = {
    "Topic Göster:/topic #",
    "Topic Değiştir...:/topic # $$?=\"Yeni topic:\"",
    "-",
    "Kanal Merkezi...:/channel #",
    "Kanal Modları:/mode #",
    "Ban Listesi:/mode # +b",
    "Kullanıcı Listesi:/names #",
    "-",
    "Yeniden Gir:/hop",
    "Kanaldan Çık:/part #",
};

const std::vector<std::string> kQuery = {
    "Bilgi (Whois):/whois $$1",
    "Kanala Davet Et...:/invite $$1 $$?=\"Kanal adı:\"",
    "-",
    "CTCP",
    ".Version:/ctcp $$1 VERSION",
    ".Ping:/ctcp $$1 PING",
    ".Saat:/ctcp $$1 TIME",
    "DCC",
    ".Sohbet (Chat):/dcc chat $$1",
    ".Dosya Gönder...:/dcc send $$1",
    "-",
    "Ignore:/ignore $$1",
};

// Each rank, kick and ban item runs a block that steps %i through the tokens of $1- until $gettok
// yields $null, acting on $v1 each time, so one click covers every selected nick.
const std::vector<std::string> kNicklist = {
    "Bilgi (Whois):/whois $$1",
    "Özel Sohbet (Query):/query $$1",
    "-",
    "Yetki",
    ".Op Ver:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { mode # +o $v1 | inc %i } }",
    ".Op Al:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { mode # -o $v1 | inc %i } }",
    ".Voice Ver:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { mode # +v $v1 | inc %i } }",
    ".Voice Al:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { mode # -v $v1 | inc %i } }",
    "At ve Yasakla",
    ".Kick:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { kick # $v1 | inc %i } }",
    ".Sebepli Kick...:{ var %r = $$?=\"Sebep:\" | var %i = 1 | while ($gettok($1-,%i,32) != $null) { kick # $v1 %r | inc %i } }",
    ".Ban:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { ban # $v1 2 | inc %i } }",
    ".Kick ve Ban:{ var %i = 1 | while ($gettok($1-,%i,32) != $null) { ban -k # $v1 2 | inc %i } }",
    "-",
    "CTCP",
    ".Version:/ctcp $$1 VERSION",
    ".Ping:/ctcp $$1 PING",
    ".Saat:/ctcp $$1 TIME",
    "DCC",
    ".Sohbet (Chat):/dcc chat $$1",
    ".Dosya Gönder...:/dcc send $$1",
    "-",
    "Ignore:/ignore $$1",
};

// The first line, without commands and with nothing under it, is the
// menu's title.
const std::vector<std::string> kMenubar = {
    "Komutlar",
    "Kanala Gir...:/join $$?=\"Kanal adı:\"",
    "Özel Sohbet Aç...:/query $$?=\"Nick:\"",
    "Bilgi (Whois)...:/whois $$?=\"Nick:\"",
    "-",
    "Nick Değiştir...:/nick $$?=\"Yeni nick:\"",
    "Uzaktayım...:/away $$?=\"Sebep:\"",
    "Geri Döndüm:/away",
};

// Returned for any other kind, so popup_default_lines yields a valid reference in every case and
// writing it adds no lines.
const std::vector<std::string> kNone;

// Whether section "pfiles" names a popup file for any fixed kind.
bool any_listed()
{
    // Keys "n0" to "n4", the same keys popup_files_save_list writes and popup_files_load_all
    // reads.
    for (int kind = 0; kind <= 4; ++kind) {
        std::string key = "n" + std::to_string(kind);
        std::string value;
        ini_read("pfiles", key.c_str(), "", value, 1074, main_ini_path);
        if (!value.empty())
            return true;
    }
    return false;
}

}  // namespace

const std::vector<std::string>& popup_default_lines(int kind)
{
    switch (kind) {
    case kPopupFileStatus: return kStatus;
    case kPopupFileChannel: return kChannel;
    case kPopupFileQuery: return kQuery;
    case kPopupFileNicklist: return kNicklist;
    case kPopupFileMenubar: return kMenubar;
    default: return kNone;
    }
}

int popup_files_write_defaults()
{
    // Every early exit returns 0 without touching the disk.
    if (settings_dir.empty() || any_listed())
        return 0;
    const std::string path = settings_dir + "popups.ini";
    if (file_exists(path, 1 | 2))
        return 0;
    int ok = 1;
    // `ok` stops the loop at the first section that fails to save; sections already written stay
    // in the file.
    for (int kind = 0; kind <= 4 && ok; ++kind) {
        StringNode* lines = nullptr;
        for (const std::string& line : popup_default_lines(kind)) {
            // strlist_append returns the list's new head, or null on failure; the partial list is
            // then freed and nothing more is written.
            StringNode* head = strlist_append(lines, std::string_view(line), 0);
            if (!head) {
                strlist_free(&lines);
                return 0;
            }
            lines = head;
        }
        ok = ini_save_list_file(path, popup_kind_section(kind), lines);
        // The list is freed after each save, whether or not it succeeded.
        strlist_free(&lines);
    }
    // 1 only when all five sections were saved.
    return ok;
}
