// The channels folder: the user's favourite channels, grouped in folders,
// kept in section "chanfolder" ("n0", "n1", ...) of the main settings file
// (or the file named for it). An entry is one line of comma-separated
// fields: channel, "description", key, "networks", join on connect,
// join minimised, "folder".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Connection;
struct StringNode;

// Reads field 1..7 of an entry: fields split at commas with leading blanks
// skipped; a field that starts with a double quote runs to the next one
// (commas inside kept); fields 1 and 3 keep their first word, field 7 is cut
// at a backslash; runs of blanks collapse to one. Missing: empty.
std::string chanfolder_entry_field(std::string_view entry, int field);

// The entries of the folder file, numbered from 1 in load order, sorted:
// entries with a folder first (by folder, then channel; case ignored), then
// the others by channel. The caller frees the list.
StringNode* chanfolder_load();

// The stored key of a channel for the connection: first an entry of that
// channel whose networks name the connection's network (or its server
// group), else one with no networks; empty when none.
std::string chanfolder_find_key(Connection* conn, const std::string& channel);

// The channel names of the entries (for Tab completion). The caller frees
// the list.
StringNode* chanfolder_channels();

// Whether two folder names are one folder: case ignored, Turkish letters
// too, either i for the other ("ışık" names "IŞIK").
bool chanfolder_same_folder(std::string_view a, std::string_view b);
// The folder name as chanfolder_same_folder compares it.
std::string chanfolder_folder_key(std::string_view folder);

// The file that holds the folder.
std::string chanfolder_path();

// Replaces field 1..7 of an entry by the value in double quotes; an entry
// with fewer fields is padded with commas up to it.
std::string chanfolder_set_field(std::string_view entry, int field, const std::string& value);

// Whether a comma list of networks names the connection's network or its
// server group.
bool chanfolder_names_network(const std::string& networks, Connection* conn);

// The logon join of the entries marked for it on the connection's network:
// keyless channels batched into "/join a,b,..." lines (each within 401
// characters), a channel with a key on a line of its own; channels that
// already have a window are skipped.
void chanfolder_autojoin(Connection* conn);

// Joins one entry: 1 nothing done, 2 a join was started, 3 the join lock
// refused it. With `may_connect` an entry of a network no connection is on
// connects to that network first.
int chanfolder_join_entry(const std::string& entry, Connection* conn, int may_connect);

// Joins every entry of a folder (name compared case ignored): 1 when the
// folder has entries, 0 otherwise (also for an empty name).
int chanfolder_join_group(const std::string& folder, Connection* conn, int may_connect);

// Writes the entries back as "n0", "n1", ... (deleting the keys after them);
// 1 when the file is as wanted.
int chanfolder_save(StringNode* list);

// Appends one entry as the next free key; 1 on success.
int chanfolder_append(const std::string& entry);

// The entry for "channel [description]" added from a command: codes
// removed, blanks collapsed, double quotes of the description turned into
// apostrophes; with the network when the connection is logged on. Empty
// without a channel.
std::string chanfolder_entry_from_text(const std::string& text, Connection* conn);

// Trailing commas removed.
std::string chanfolder_trim_commas(std::string entry);
