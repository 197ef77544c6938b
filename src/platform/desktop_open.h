// The URL handed to the desktop for a target of desktop_open_hook.
#pragma once

#include <string>

// An address that begins with a scheme ("http:", "mailto:", "callto:" ...)
// as it stands, anything else as a local file; empty for an empty target.
std::string desktop_open_url(const std::string& target);
