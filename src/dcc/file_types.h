// Dangerous file types: names that a received file must not be opened by
// without the user's word (programs, scripts, settings, links, pages).
#pragma once

#include <string>

// The fixed list of dangerous types.
extern const char* const kDccDangerousTypes;
// The types this desktop runs when asked to open them (scripts, launchers,
// self-running images, packages).
extern const char* const kDccDangerousLocalTypes;
// 1 when the name matches a type of either fixed list or of the DCC file-type
// filter's ignore list (case ignored, Turkish letters too), or when it has no
// extension and the file at `path` (when given) may be run.
int dcc_file_is_dangerous(const std::string& name, const std::string& path);
