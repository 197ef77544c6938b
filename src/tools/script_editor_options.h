// The script editor's options menu and listen menu, and the sort that the
// variables view offers in place of the bracket check.
#pragma once

#include <string>
#include <vector>

// The items of the options menu.
enum EditorOption : int {
    kEditorLoadWarning = 440,
    kEditorAskSave = 441,
    kEditorCheckChanges = 442,
    kEditorIdentityWarning = 443,
    kEditorOnDesktop = 444,
    kEditorOnTop = 445,
    kEditorUserLevel = 446,
    kEditorSavedPlace = 447,
    kEditorSearchSelection = 448,
};
// The items of the listen menu: the remote switches.
enum EditorListen : int {
    kEditorListenCtcps = 430,
    kEditorListenEvents = 431,
    kEditorListenRaws = 432,
};

// The items in menu order.
std::vector<int> editor_option_items();
std::vector<int> editor_listen_items();

// The value of an item (0 or 1; the user level is the number). Items that
// are neither give 0.
int editor_option(int item);
// Sets an item's value and saves it at once: the switches kept among the
// main option lines are saved with them, the others under "editor" in the
// main settings file. The user level is limited to 1..999. The check for
// file changes is the script-file watcher's switch.
void editor_option_set(int item, int value);
// Turns a switch over; returns its new value.
int editor_option_toggle(int item);
// The item's menu text (the user level shows ": %d").
std::string editor_option_caption(int item);

// The variables file's sort orders, taken in turn: 2, 21, 22, 23, then 2.
int editor_next_sort_order(int order);
// The lines of a variables file sorted by a list order: 2 by the whole line,
// 21 by the whole line in reverse, 22 by the value (the text after the
// name), 23 by the value in reverse. Equal keys keep their order.
std::vector<std::string> editor_sort_variable_lines(const std::vector<std::string>& lines, int order);
