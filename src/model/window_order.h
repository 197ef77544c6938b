// Where a record stands in the window list, without walking the list: a
// place number that rises along the list, given as records are listed and
// given again (in list order) when the list is sorted.
#pragma once

#include <cstdint>

struct WindowRecord;

// The record's place: a later record in the list has a larger place; 0 for
// a record that is not listed.
std::uint64_t win_list_place(const WindowRecord* rec);
// Gives every listed record its place again, in list order: after the list
// was sorted. A record listed later is placed after every other.
void win_list_renumber();
