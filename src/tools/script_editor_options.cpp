// The script editor's options and its variables sort.
#include "tools/script_editor_options.h"

#include "core/ini.h"
#include "core/list_sort.h"
#include "core/options.h"
#include "core/string_list.h"
#include "script/events/event_fire.h"
#include "script/events/users.h"
#include "script/file_watcher.h"

#include <algorithm>
#include <cstdio>

namespace {

struct OptionItem {
    int item;
    const char* caption;
    int option;      // a main option, or -1
    const char* key; // else its key under "editor"
    int def;
};

extern const OptionItem kOptionItems[];
extern const int kOptionItemCount;

const OptionItem* find_item(int item)
{
    for (int i = 0; i < kOptionItemCount; ++i)
        if (kOptionItems[i].item == item)
            return &kOptionItems[i];
    return nullptr;
}

int clamp_level(int value)
{
    return std::clamp(value, 1, 999);
}

}  // namespace

std::vector<int> editor_option_items()
{
    std::vector<int> out;
    for (int i = 0; i < kOptionItemCount; ++i)
        if (kOptionItems[i].item >= kEditorLoadWarning)
            out.push_back(kOptionItems[i].item);
    return out;
}

std::vector<int> editor_listen_items()
{
    std::vector<int> out;
    for (int i = 0; i < kOptionItemCount; ++i)
        if (kOptionItems[i].item < kEditorLoadWarning)
            out.push_back(kOptionItems[i].item);
    return out;
}

int editor_option(int item)
{
    const OptionItem* o = find_item(item);
    if (!o)
        return 0;
    if (o->option >= 0)
        return opt(static_cast<OptionId>(o->option));
    std::string v;
    ini_read("editor", o->key, "", v, 16, main_ini_path);
    if (v.empty())
        return o->def;
    return v[0] == '0' ? 0 : 1;
}

void editor_option_set(int item, int value)
{
    const OptionItem* o = find_item(item);
    if (!o)
        return;
    if (item == kEditorUserLevel)
        value = clamp_level(value);
    else
        value = value ? 1 : 0;
    if (o->option >= 0) {
        opt_set(static_cast<OptionId>(o->option), value);
        if (item == kEditorUserLevel)
            user_default_level = value;
        ini_save_options();
        if (item == kEditorListenCtcps || item == kEditorListenEvents || item == kEditorListenRaws ||
            item == kEditorIdentityWarning)
            event_switches_follow_options();
        return;
    }
    ini_write("editor", o->key, value ? "1" : "0", main_ini_path);
    if (item == kEditorCheckChanges)
        watcher_enabled = value;
}

int editor_option_toggle(int item)
{
    if (item == kEditorUserLevel || !find_item(item))
        return editor_option(item);
    editor_option_set(item, editor_option(item) ? 0 : 1);
    return editor_option(item);
}

std::string editor_option_caption(int item)
{
    const OptionItem* o = find_item(item);
    if (!o)
        return {};
    std::string caption = o->caption;
    if (item == kEditorUserLevel) {
        char buf[24];
        std::snprintf(buf, sizeof buf, ": %d", editor_option(item));
        caption += buf;
    }
    return caption;
}

int editor_next_sort_order(int order)
{
    switch (order) {
    case 2:
        return 21;
    case 21:
        return 22;
    case 22:
        return 23;
    default:
        return 2;
    }
}

std::vector<std::string> editor_sort_variable_lines(const std::vector<std::string>& lines, int order)
{
    StringNode* head = nullptr;
    for (const std::string& line : lines)
        head = strlist_append(head, std::string_view(line), 0);
    for (StringNode* n = head; n; n = n->next) {
        // The value starts after the name and the blanks that follow it.
        const std::size_t blank = n->text.find(' ');
        const std::size_t value = blank == std::string::npos ? std::string::npos
                                                              : n->text.find_first_not_of(' ', blank);
        n->extra[1] = value == std::string::npos ? static_cast<std::intptr_t>(n->text.size())
                                                 : static_cast<std::intptr_t>(value);
    }
    head = strlist_sort(head, order);
    std::vector<std::string> out;
    for (StringNode* n = head; n; n = n->next)
        out.push_back(n->text);
    strlist_free(&head);
    return out;
}

namespace {

// The options and listen menus: item, caption, where the value is kept.
const OptionItem kOptionItems[] = {
    {kEditorListenCtcps, "&Ctcp'ler", OPT_REMOTE_CTCPS, nullptr, 1},
    {kEditorListenEvents, "&Olaylar", OPT_REMOTE_EVENTS, nullptr, 1},
    {kEditorListenRaws, "&Ham Satırlar", OPT_REMOTE_RAW, nullptr, 1},
    {kEditorLoadWarning, "&Yükleme Uyarısı", -1, "loadwarn", 1},
    {kEditorAskSave, "K&aydederken Sor", -1, "asksave", 1},
    {kEditorCheckChanges, "Dosya &Değişikliklerini Denetle", -1, "checkchanges", 1},
    {kEditorIdentityWarning, "&Kimlik Uyarısı", OPT_IDENTIFIER_WARNING, nullptr, 0},
    {kEditorOnDesktop, "&Masaüstünde Göster", OPT_N6_23, nullptr, 1},
    {kEditorOnTop, "&Her Zaman Üstte", -1, "ontop", 0},
    {kEditorUserLevel, "K&ullanıcı Düzeyi", OPT_DEFAULT_USER_LEVEL, nullptr, 1},
    {kEditorSavedPlace, "Kayıtlı Yere Dö&n", -1, "saveplace", 1},
    {kEditorSearchSelection, "&Seçimi Ara", OPT_N6_29, nullptr, 0},
};
const int kOptionItemCount = static_cast<int>(sizeof kOptionItems / sizeof kOptionItems[0]);

}  // namespace
