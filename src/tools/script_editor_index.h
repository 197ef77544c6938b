// The script editor's fourth menu, without its widgets: the index of the
// aliases an alias file defines, grouped by first letter, and the lines a
// popup file's preview menu leads back to.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct StringNode;

// One alias definition: its name (lower case, without "/") and its line
// (1-based) in the text it came from.
struct EditorAliasEntry {
    std::string name;
    int line = 0;
};
// The definitions among the lines: a line that does not start with ";" or
// "rem ", begins with "/" or a letter and holds a space defines the alias
// named by its first word. Sorted by name (a name defined twice keeps its
// lines in order).
std::vector<EditorAliasEntry> editor_alias_index(const std::vector<std::string>& lines);

// One submenu of the index: entries [first, first + count) of the sorted
// index, captioned with the first letters of its first and last entries
// joined by "-". Entries of one first letter stay together; a group is
// closed once it holds a seventh of all entries (at least one).
struct EditorIndexGroup {
    std::string caption;
    int first = 0;
    int count = 0;
};
std::vector<EditorIndexGroup> editor_alias_index_groups(const std::vector<EditorAliasEntry>& index);

// The 1-based line of each build id the lines carry (ids above 0).
std::unordered_map<int, int> editor_item_lines(const StringNode* lines);
