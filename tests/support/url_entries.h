// The URL catcher's list as texts, in list order.
#pragma once

#include <string>
#include <vector>

#include "core/main_settings.h"
#include "core/string_list.h"

inline std::vector<std::string> url_list_entries()
{
    std::vector<std::string> out;
    for (const StringNode* p = main_settings.url_list; p; p = p->next)
        out.push_back(p->text);
    return out;
}
