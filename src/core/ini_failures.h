// Failed writes of the settings layer (core/ini.h).
#pragma once

#include <string>

// How many writes of the settings layer (keys, sections, numbered lists and
// list files) have failed since start-up, and (into last_file, when given)
// the file of the latest one. A caller that runs many savers compares the
// count before and after to tell the user.
unsigned long ini_write_failures(std::string* last_file = nullptr);

// The line that tells the user the settings could not be written to the
// file: the same words wherever a save is reported as failed.
std::string ini_write_failure_text(const std::string& file);
