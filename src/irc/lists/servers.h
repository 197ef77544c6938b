// The server list file (servers.ini): entries grouped by network, the
// choice of a server and of a port from an entry's port list, the rotation
// through a network's servers after a failed attempt, and the lists of
// recent servers and of servers that accepted a logon.
//
// An entry: description "SERVER:" host ":" ports [":" password] ["GROUP:"
// group]. Ports are comma-separated items, each a port or a range "a-b"; an
// item beginning with "+" is an SSL port.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

struct Connection;
struct StringNode;

struct ServerEntry {
    std::string description;
    std::string host;
    std::string ports;
    std::string password;
    std::string group;
};

ServerEntry servers_parse_entry(const std::string& text);
// "%sSERVER:%s:%s:%sGROUP:%s", the password and group parts only when given.
std::string servers_entry_text(const ServerEntry& e);

// The file's path (main settings [files] servers, else servers.ini).
std::string servers_file();
// Reads [servers] and [networks] again when the file changed.
void servers_reload();
// Writes [servers]; 1 when the file holds the list, 0 when the write failed
// (the list in memory stays as it is).
int servers_save();
// The loaded entries (servers_reload first).
StringNode*& servers_list();
std::vector<std::string> servers_networks();

// Whether two group (network) names are one group: the case of every letter
// is ignored, Turkish letters as well as A to Z ("Çaylak" is "ÇAYLAK" and
// "çaylak"; the dotted capital İ is the plain i).
bool servers_same_group(std::string_view a, std::string_view b);
// The networks of a list of entries as the networks chooser offers them:
// each group once (case ignored) with its first letter upper-cased, sorted
// with case ignored; numeric groups, "Random" and groups holding a comma
// (which would end a perform entry's key) are left out.
std::vector<std::string> servers_group_names(const std::vector<std::string>& entries);
// Entry texts of a group (case ignored), in list order.
std::vector<std::string> servers_group_entries(const std::string& group);
// The group of the first entry with this host that has a group; empty when
// none. With a port, an entry of that host whose ports hold it comes first:
// one host may serve several networks on their own ports.
std::string servers_group_of_host(const std::string& host, const std::string& port = std::string());

// Picks a port from a ports text: a random item, a random port of a range;
// the item's own "+" is kept. Repeats (at most 10 picks) while the result
// equals `avoid`. An empty, inverted or zero choice gives `default_port`.
std::string servers_pick_port(const std::string& ports, const std::string& avoid,
                              const std::string& default_port, std::mt19937& rng);
// Whether a port text is among an entry's ports (its "+" agreeing).
int servers_ports_contain(const std::string& ports, const std::string& port);

// Fills the connection's chosen server from an entry (and, while not
// connected, the server in use).
void conn_apply_server_entry(const std::string& entry, Connection* conn);
// The user chose the entry: its server is applied and the walk through the
// network chosen before is dropped, so a retry goes on from this entry in
// its own network.
void conn_choose_entry(const std::string& entry, Connection* conn);
// Builds the rotation of a group, ordered by the success list.
void conn_rotation_build(Connection* conn, const std::string& group);
// Builds the rotation of the current server's group and flags its entry.
void conn_rotation_start(Connection* conn);
// Moves to the next server of the rotation and applies it; 0 when the
// server in use is none of the rotation's (it stays).
int conn_next_server(Connection* conn);
// A network or group name for the connect: its first server is chosen and
// the retries walk the group. 0, with nothing changed, when no entry has
// that group.
int servers_select_group(const std::string& name, Connection* conn);
// The first entry whose host is `host` (case ignored) and whose ports hold
// `port` (any port when empty); empty when none.
std::string servers_entry_for(const std::string& host, const std::string& port);
// A server the user named by host and port (empty: the entry's own, else the
// default). When it is an entry of the list, that entry is taken, with its
// description, group and password, and the retries walk its group; any other
// server stands on its own, without a group or password, and every retry
// goes back to it.
void conn_choose_server(Connection* conn, const std::string& host, const std::string& port);

// [success]: the server name's count moves by `add`; at most 30, by count.
void servers_record_success(const std::string& name, int add);
// [recent]: newest first, no duplicates, at most 10.
void servers_add_recent(const std::string& text);
// The link is made: the entry in use moves to the head and goes to [recent].
void servers_note_connected(Connection* conn);
// First run: a random network's server for the first connection.
void servers_random_start();

// The server group step of the main settings' load: the first run's random
// server, then the first connection's rotation.
void servers_install();

constexpr int kServersRecentMax = 10;
constexpr int kServersSuccessMax = 30;
