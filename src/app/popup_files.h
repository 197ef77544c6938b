// Loading and saving a popup file for a view, as /load -p and /save -p do
// with the view letter (s status, c channel, q query, n nick list, m menu
// bar) and the script editor does with its files.
#pragma once

#include <string>

// Loads the file for the view's popup kind, replacing the loaded one, and
// writes the list. 1 on success.
int popup_command_load(int view, const std::string& path);
// Saves the view's popup file under the path. 1 on success.
int popup_command_save(int view, const std::string& path);
