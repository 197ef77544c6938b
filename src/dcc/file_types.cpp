/*
 * Decides whether a received file's name marks it as dangerous to open. The name is tested first
 * against two fixed comma-separated mask lists. When it has no extension, the execute bits of the
 * file on disk are checked next. Last come the mask lists in the settings' DCC ignore-type list.
 * One helper splits each list at its commas and matches each piece case-folded.
 */
#include "dcc/file_types.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/wildcard.h"

const char* const kDccDangerousTypes =
    "*.exe,*.com,*.bat,*.dll,*.ini,*.kst,*.vbs,*.js,*.pif,*.scr,*.lnk,*.pl,*.shs,*.htm,*.html,*.wmf";
const char* const kDccDangerousLocalTypes = "*.sh,*.desktop,*.run,*.appimage,*.py,*.jar,*.deb,*.rpm";

namespace {

// Splits masks at each comma and tries each non-empty piece; "*.exe,,*.bat" tries "*.exe" and then
// "*.bat". The loop runs while p <= size so that the piece after the last comma is still tried.
// After it p becomes size + 1 and the loop ends.
bool matches_list(std::string_view masks, const std::string& name)
{
    std::size_t p = 0;
    while (p <= masks.size()) {
        std::size_t e = masks.find(',', p);
        if (e == std::string_view::npos)
            e = masks.size();
        const std::string_view mask = masks.substr(p, e - p);
        if (!mask.empty() && wild_match_folded(mask, name))
            return true;
        p = e + 1;
    }
    return false;
}

// A name without an extension (a leading dot starts none) whose file on disk
// may be run: the desktop's handler would start it.
bool executable_without_extension(const std::string& name, const std::string& path)
{
    // Without a path there is nothing on disk to check.
    if (path.empty())
        return false;
    // A dot at index 0, as in ".profile", starts no extension, so such a name still goes on to the
    // permission test.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        return false;
    // status follows links; any error, or a target that is not a regular file, counts as not
    // executable.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(st))
        return false;
    using std::filesystem::perms;
    // Any one of the three execute bits is enough.
    return (st.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

}  // namespace

int dcc_file_is_dangerous(const std::string& name, const std::string& path)
{
    // An empty name is never dangerous, even when a path is given.
    if (name.empty())
        return 0;
    if (matches_list(kDccDangerousTypes, name) || matches_list(kDccDangerousLocalTypes, name))
        return 1;
    if (executable_without_extension(name, path))
        return 1;
    // The filter's "ignore listed" types count whatever mode it is in now.
    for (const StringNode* p = main_settings.dcc_ignore_types; p; p = p->next)
        if (matches_list(p->text, name))
            return 1;
    return 0;
}
