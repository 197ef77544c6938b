/*
 * Caches the servers file's server list and network names, reloading them when the file path or
 * its modification time changes. It parses entry text of the form
 * "descriptionSERVER:host:ports:passwordGROUP:group", picks ports, and sets up a connection's
 * server choice. A connection keeps its choice in stored_identity slots 5 to 9, which are copied
 * to live_server only while it is not connected. A group's entries form the connection's rotation
 * list, ordered by the "success" section; the node whose number is 1 is the current server, and
 * conn_next_server moves that mark on. The "recent" and "success" sections are capped lists
 * rewritten whole on every change.
 */
#include "irc/lists/servers.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/connection.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/link/connect.h"

namespace {

// The cached "servers" section; g_path and g_time record which file it came from and that file's
// time at the last read or write, and g_loaded whether it has been read at all.
StringNode* g_list = nullptr;
std::vector<std::string> g_networks;
std::string g_path;
std::filesystem::file_time_type g_time{};
bool g_loaded = false;

// Used when the servers file has no "networks" section.
const char* const kBuiltInNetworks[] = {"DALnet", "EFnet", "IRCnet", "Quakenet", "Undernet"};

// One generator, seeded once per run, shared by port picking and the random start.
std::mt19937& rng()
{
    static std::mt19937 r{std::random_device{}()};
    return r;
}

// A field as a connection keeps it: cut between letters, so a long Turkish
// description or network never ends in half a letter.
std::string field(const std::string& text)
{
    return text.substr(0, utf8_cut_length(text, kShortText));
}

std::string trim(const std::string& text)
{
    std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    std::size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

std::filesystem::file_time_type write_time(const std::string& path)
{
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    // A failed query gives the default time, which then compares like any other time.
    return ec ? std::filesystem::file_time_type{} : t;
}

std::string default_port()
{
    return main_settings.default_port.empty() ? std::string(kDefaultPort) : main_settings.default_port;
}

long number_of(const std::string& text)
{
    // Only one to six digits are accepted, so atol cannot overflow; empty text, signs and spaces
    // give -1. For example, "6667" gives 6667 and "+6697" gives -1, which is why callers strip the
    // "+" first.
    if (text.empty() || text.size() > 6 || !text_is_digits(text))
        return -1;
    return std::atol(text.c_str());
}

// Splits on commas and trims each item; the result is never empty, because an empty text yields
// one empty item, and "6667,,7000" yields an empty middle item.
std::vector<std::string> split_items(const std::string& ports)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = ports.find(',', start);
        items.push_back(trim(ports.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

std::vector<std::string> read_section(const char* section, int limit)
{
    std::vector<std::string> out;
    // Reads keys n0, n1, ... of a section in the servers file and keeps at most limit of them.
    StringNode* list = ini_read_numbered_list(section, "n", nullptr, servers_file(), 0);
    for (StringNode* n = list; n && static_cast<int>(out.size()) < limit; n = n->next)
        out.push_back(n->text);
    strlist_free(&list);
    return out;
}

void write_section(const char* section, const std::vector<std::string>& items)
{
    StringNode* list = nullptr;
    for (const std::string& t : items)
        list = strlist_append(list, std::string_view(t), 0);
    if (!list)
        ini_write(section, nullptr, nullptr, servers_file());
    else
        ini_write_numbered_list(list, section, "n", 0, servers_file());
    strlist_free(&list);
    // Records the new time after writing, so the next servers_reload does not re-read the file it
    // just wrote.
    if (g_path == servers_file())
        g_time = write_time(g_path);
}

int success_count(const std::string& item)
{
    // Success items are "name,count"; for example, "irc.foo.net,12" gives 12, while a missing
    // comma or a non-numeric count gives -1.
    std::size_t comma = item.rfind(',');
    if (comma == std::string::npos)
        return -1;
    long v = number_of(item.substr(comma + 1));
    return v < 0 ? -1 : static_cast<int>(v);
}

std::string success_name(const std::string& item)
{
    // Without a comma, rfind gives npos and the whole text is the name.
    return item.substr(0, item.rfind(','));
}

// Whether an entry is this server: its host, and a port among its ports (an
// entry without ports gives the default port). An empty port asks only for
// the host.
bool entry_serves(const ServerEntry& e, const std::string& host, const std::string& port)
{
    if (host.empty() || !text_equal_nocase(e.host, host))
        return false;
    if (port.empty())
        return true;
    return e.ports.empty() ? port == default_port() : servers_ports_contain(e.ports, port) != 0;
}

} // namespace

// ---- Entries ----

ServerEntry servers_parse_entry(const std::string& text)
{
    // GROUP: is cut off first and SERVER: second; what is left splits at its first two colons into
    // host, ports and a password that keeps any further colons. For example,
    // "FooSERVER:irc.foo.net:6667,+6697:pwGROUP:Foo" gives description "Foo", host "irc.foo.net",
    // ports "6667,+6697", password "pw" and group "Foo". Text without SERVER: is all host and
    // ports.
    ServerEntry e;
    std::string rest = text;
    std::size_t g = rest.find("GROUP:");
    if (g != std::string::npos) {
        e.group = trim(rest.substr(g + 6));
        rest.erase(g);
    }
    std::size_t s = rest.find("SERVER:");
    if (s != std::string::npos) {
        e.description = rest.substr(0, s);
        while (!e.description.empty() && e.description.back() == ' ')
            e.description.pop_back();
        rest.erase(0, s + 7);
    }
    std::size_t c1 = rest.find(':');
    e.host = trim(rest.substr(0, c1));
    if (c1 != std::string::npos) {
        std::size_t c2 = rest.find(':', c1 + 1);
        e.ports = trim(rest.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
        if (c2 != std::string::npos)
            e.password = rest.substr(c2 + 1);
    }
    return e;
}

std::string servers_entry_text(const ServerEntry& e)
{
    // The colon after the host is always written, even when ports is empty, so servers_parse_entry
    // reads the same fields back.
    std::string text = e.description + "SERVER:" + e.host + ":" + e.ports;
    if (!e.password.empty())
        text += ":" + e.password;
    if (!e.group.empty())
        text += "GROUP:" + e.group;
    return text;
}

// ---- The file ----

std::string servers_file()
{
    if (!main_settings.servers_file.empty())
        return main_settings.servers_file;
    return settings_dir + "servers.ini";
}

void servers_reload()
{
    const std::string path = servers_file();
    auto t = write_time(path);
    // The same file with the same time keeps the cache.
    if (g_loaded && path == g_path && t == g_time)
        return;
    g_list = ini_read_numbered_list("servers", "n", g_list, path, 1);
    g_networks = read_section("networks", 1000);
    if (g_networks.empty())
        g_networks.assign(std::begin(kBuiltInNetworks), std::end(kBuiltInNetworks));
    g_path = path;
    g_time = t;
    g_loaded = true;
}

// Returns what the numbered-list write returned; the time is recorded so the cache counts as
// current.
int servers_save()
{
    const std::string path = servers_file();
    const int saved = ini_write_numbered_list(g_list, "servers", "n", 0, path);
    g_path = path;
    g_time = write_time(path);
    g_loaded = true;
    return saved;
}

// Returned by reference so callers can reorder the list and then save it, as
// servers_note_connected does.
StringNode*& servers_list()
{
    servers_reload();
    return g_list;
}

std::vector<std::string> servers_networks()
{
    servers_reload();
    return g_networks;
}

bool servers_same_group(std::string_view a, std::string_view b)
{
    return text_equal_folded(a, b);
}

std::vector<std::string> servers_group_names(const std::vector<std::string>& entries)
{
    std::vector<std::string> out;
    for (const std::string& text : entries) {
        // Blanks are collapsed; empty, all-digit and "Random" groups, and groups containing a
        // comma, are not offered as names.
        std::string group = text_collapse_blanks(servers_parse_entry(text).group);
        if (group.empty() || text_is_digits(group) || text_equal_nocase(group, "Random") ||
            group.find(',') != std::string::npos)
            continue;
        // The first letter is upper-cased, and of groups that fold equal only the first is kept.
        group[0] = text_upper_char(group[0]);
        if (std::none_of(out.begin(), out.end(), [&](const std::string& o) { return servers_same_group(o, group); }))
            out.push_back(group);
    }
    // In the alphabet's order: ızmir before İzmir, Ödev after both.
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        if (int c = text_sort_compare(a, b))
            return c < 0;
        // Ties under the alphabetic compare fall back to byte order, so the order is fixed.
        return a < b;
    });
    return out;
}

std::vector<std::string> servers_group_entries(const std::string& group)
{
    std::vector<std::string> out;
    // A blank group name matches nothing, not the entries without a group.
    if (trim(group).empty())
        return out;
    for (StringNode* n = servers_list(); n; n = n->next)
        if (servers_same_group(servers_parse_entry(n->text).group, trim(group)))
            out.push_back(n->text);
    return out;
}

std::string servers_group_of_host(const std::string& host, const std::string& port)
{
    if (host.empty())
        return std::string();
    // The first pass needs both host and port; the second accepts the host alone, so a host with a
    // group is still found when the connection uses a port its entry does not list.
    if (!port.empty()) {
        for (StringNode* n = servers_list(); n; n = n->next) {
            ServerEntry e = servers_parse_entry(n->text);
            if (!e.group.empty() && entry_serves(e, host, port))
                return field(e.group);
        }
    }
    for (StringNode* n = servers_list(); n; n = n->next) {
        ServerEntry e = servers_parse_entry(n->text);
        if (!e.group.empty() && text_equal_nocase(e.host, host))
            return field(e.group);
    }
    return std::string();
}

// ---- Ports ----

std::string servers_pick_port(const std::string& ports, const std::string& avoid,
                              const std::string& default_port, std::mt19937& r)
{
    std::vector<std::string> items = split_items(ports);
    std::string port = default_port;
    // Up to ten random picks are tried to get a port other than avoid; if all ten hit it, the last
    // pick is returned anyway.
    for (int pick = 0; pick < 10; ++pick) {
        // Cannot divide by zero, because split_items always returns at least one item.
        const std::string& item = items[r() % items.size()];
        // The item's own "+": an SSL port stays one, a plain one stays plain.
        const bool ssl = !item.empty() && item[0] == '+';
        const std::string body = ssl ? item.substr(1) : item;
        long value = -1;
        std::size_t dash = body.find('-');
        if (dash != std::string::npos) {
            long low = number_of(trim(body.substr(0, dash)));
            long high = number_of(trim(body.substr(dash + 1)));
            // A range of one port is that port; one that runs past the last
            // port stops there, so the pick stays inside what was typed.
            if (high > 65535 && low <= 65535)
                high = 65535;
            if (low >= 0 && high >= low)
                value = low + static_cast<long>(r() % static_cast<unsigned long>(high - low + 1));
        } else {
            value = number_of(body);
        }
        // A malformed item, a reversed range or a value outside 1 to 65535 falls back to
        // default_port.
        port = value > 0 && value < 65536 ? (ssl ? "+" : "") + std::to_string(value) : default_port;
        if (port != avoid)
            break;
    }
    return port;
}

int servers_ports_contain(const std::string& ports, const std::string& port)
{
    // The "+" must match on both sides: "+6697" is contained in "6667,+6697", but "6697" is not.
    const bool ssl = !port.empty() && port[0] == '+';
    long value = number_of(ssl ? port.substr(1) : port);
    if (value <= 0)
        return 0;
    for (const std::string& item : split_items(ports)) {
        const bool item_ssl = !item.empty() && item[0] == '+';
        if (item_ssl != ssl)
            continue;
        const std::string body = item_ssl ? item.substr(1) : item;
        std::size_t dash = body.find('-');
        if (dash == std::string::npos) {
            if (number_of(body) == value)
                return 1;
            continue;
        }
        long low = number_of(trim(body.substr(0, dash)));
        long high = number_of(trim(body.substr(dash + 1)));
        // A malformed high end is -1 and so matches nothing; ranges include both ends.
        if (low >= 0 && value >= low && value <= high)
            return 1;
    }
    return 0;
}

// ---- Applying entries ----

void conn_apply_server_entry(const std::string& entry, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    std::string* chosen = conn->stored_identity;  // 5 host, 6 description, 7 group, 8 password, 9 port
    const std::string prev_host = chosen[5];
    const std::string prev_group = chosen[7];
    const std::string prev_port = chosen[9];
    ServerEntry e = servers_parse_entry(entry);
    // An entry without a description is described by its host.
    if (e.description.empty())
        e.description = e.host;
    chosen[5] = field(e.host);
    chosen[6] = field(e.description);
    chosen[7] = field(e.group);
    chosen[8] = field(e.password);
    // The same server or network again: avoid the port last used.
    const bool same = (!e.host.empty() && text_equal_nocase(e.host, prev_host)) ||
                      (!e.group.empty() && servers_same_group(e.group, prev_group));
    // Otherwise the default port is the one avoided.
    const std::string avoid = same ? prev_port : default_port();
    chosen[9] = e.ports.empty() ? default_port() : servers_pick_port(e.ports, avoid, default_port(), rng());
    // A connected link keeps showing the server it is on; the new choice takes effect on the next
    // connect. A leading "+" on the port turns SSL on.
    if (!conn->connected) {
        conn->live_server[0] = chosen[5];
        conn->live_server[1] = chosen[6];
        conn->live_server[2] = chosen[7];
        conn->live_server[3] = chosen[8];
        conn->live_server[4] = chosen[9];
        conn->ssl = !chosen[9].empty() && chosen[9][0] == '+' ? 1 : 0;
        conn->server_name = chosen[5];
    }
}

void conn_choose_entry(const std::string& entry, Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    // Choosing a single entry drops the rotation; conn_next_server then rebuilds it from the
    // group.
    strlist_free(&conn->rotation_list);
    conn_apply_server_entry(entry, conn);
}

void conn_rotation_build(Connection* conn, const std::string& group)
{
    if (!conn_is_live(conn))
        return;
    strlist_free(&conn->rotation_list);
    std::vector<std::string> entries = servers_group_entries(group);
    const std::vector<std::string> success = read_section("success", kServersSuccessMax);
    // The rank is the host's position in the success section; hosts not in it share the last rank
    // and, because the sort is stable, keep their file order.
    auto rank = [&success](const std::string& text) {
        const std::string host = servers_parse_entry(text).host;
        for (std::size_t i = 0; i < success.size(); ++i)
            if (text_equal_nocase(success_name(success[i]), host))
                return static_cast<int>(i);
        return static_cast<int>(success.size());
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    for (const std::string& t : entries)
        conn->rotation_list = strlist_append(conn->rotation_list, std::string_view(t), 0);
}

void conn_rotation_start(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    std::string group = conn->stored_identity[7];
    if (group.empty())
        group = servers_group_of_host(conn->stored_identity[5], conn->stored_identity[9]);
    conn_rotation_build(conn, group);
    for (StringNode* n = conn->rotation_list; n; n = n->next) {
        // Marks the entry serving the current host and port as current. If none serves them,
        // nothing is marked, and conn_next_server returns 0.
        if (entry_serves(servers_parse_entry(n->text), conn->stored_identity[5], conn->stored_identity[9])) {
            n->number = 1;
            return;
        }
    }
}

int conn_next_server(Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    if (!conn->rotation_list)
        conn_rotation_start(conn);
    StringNode* current = nullptr;
    // If several nodes carry the mark, the last one is taken as current.
    for (StringNode* n = conn->rotation_list; n; n = n->next)
        if (n->number == 1)
            current = n;
    // A server that is not one of the group's entries (a host and port the
    // user named) is where every retry goes: the group is not the user's.
    if (!current)
        return 0;
    // Wraps around at the end: with entries A, B and C, and C current, A comes next.
    StringNode* next = current->next ? current->next : conn->rotation_list;
    current->number = 0;
    next->number = 1;
    conn_apply_server_entry(next->text, conn);
    return 1;
}

std::string servers_entry_for(const std::string& host, const std::string& port)
{
    if (host.empty())
        return std::string();
    for (StringNode* n = servers_list(); n; n = n->next)
        if (entry_serves(servers_parse_entry(n->text), host, port))
            return n->text;
    return std::string();
}

void conn_choose_server(Connection* conn, const std::string& host, const std::string& port)
{
    if (!conn_is_live(conn))
        return;
    strlist_free(&conn->rotation_list);
    std::string* chosen = conn->stored_identity;  // 5 host, 6 description, 7 group, 8 password, 9 port
    const std::string entry = servers_entry_for(host, port);
    // A known entry is applied whole; a different unknown host clears the group and password, and
    // the same host keeps them.
    if (!entry.empty()) {
        conn_apply_server_entry(entry, conn);
    } else if (!text_equal_nocase(host, chosen[5])) {
        // Another server: nothing of the one chosen before stays, neither its
        // network nor its password.
        chosen[5] = field(host);
        chosen[6] = chosen[5];
        chosen[7].clear();
        chosen[8].clear();
    }
    // A given port always wins, cut to kShortText bytes; without a port, the default port is used
    // only when no entry was found.
    if (!port.empty())
        chosen[9] = port.substr(0, kShortText);
    else if (entry.empty())
        chosen[9] = default_port();
}

int servers_select_group(const std::string& name, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    std::vector<std::string> entries = servers_group_entries(name);
    // An unknown or empty group returns 0 and changes nothing.
    if (entries.empty())
        return 0;
    conn->stored_identity[7] = field(trim(name));
    conn_rotation_build(conn, name);
    // A group's rotation starts at its first server.
    if (conn->rotation_list) {
        conn->rotation_list->number = 1;
        conn_apply_server_entry(conn->rotation_list->text, conn);
    }
    return 1;
}

// ---- Recent servers and success counts ----

void servers_record_success(const std::string& name, int add)
{
    if (name.empty())
        return;
    std::vector<std::string> items = read_section("success", 1000);
    int count = 0;
    // Every spelling of the name, compared with case ignored, is merged into one item carrying the
    // highest count found.
    for (auto it = items.begin(); it != items.end();) {
        if (text_equal_nocase(success_name(*it), name)) {
            count = std::max(count, std::max(success_count(*it), 0));
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    // A total of zero or less removes the name; for example, "a,3" and "A,5" with add 1 become one
    // item "a,6" when name is "a".
    if (count + add > 0)
        items.insert(items.begin(), field(name) + "," + std::to_string(count + add));
    if (items.size() > static_cast<std::size_t>(kServersSuccessMax))
        items.resize(kServersSuccessMax);
    // Most successful first; equal counts keep their order, so the name just recorded leads its
    // equals.
    std::stable_sort(items.begin(), items.end(),
                     [](const std::string& a, const std::string& b) { return success_count(a) > success_count(b); });
    write_section("success", items);
}

void servers_add_recent(const std::string& text)
{
    if (text.empty())
        return;
    std::vector<std::string> items = read_section("recent", 1000);
    // A repeated text, compared with case ignored, moves to the front instead of appearing twice.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&text](const std::string& t) { return text_equal_nocase(t, text); }),
                items.end());
    items.insert(items.begin(), text);
    if (items.size() > static_cast<std::size_t>(kServersRecentMax))
        items.resize(kServersRecentMax);
    write_section("recent", items);
}

void servers_note_connected(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    StringNode*& list = servers_list();
    StringNode* found = nullptr;
    // The first pass needs description, host and group to match; the second takes the first entry
    // with the host.
    for (StringNode* n = list; n && !found; n = n->next) {
        ServerEntry e = servers_parse_entry(n->text);
        if (text_equal_nocase(e.description, conn->live_server[1]) && text_equal_nocase(e.host, conn->live_server[0]) &&
            servers_same_group(e.group, conn->live_server[2]))
            found = n;
    }
    for (StringNode* n = list; n && !found; n = n->next)
        if (text_equal_nocase(servers_parse_entry(n->text).host, conn->live_server[0]))
            found = n;
    // When the found entry's ports include the live port, it moves to the front of the servers
    // file, which is saved only if it moved, and its own text is recorded as recent.
    if (found && servers_ports_contain(servers_parse_entry(found->text).ports, conn->live_server[4])) {
        const std::string text = found->text;
        if (found != list) {
            list = strlist_move_to_front(list, found);
            servers_save();
        }
        servers_add_recent(text);
        return;
    }
    // Otherwise an entry is built from the live server fields and recorded as recent, but not
    // added to the servers file.
    ServerEntry e{conn->live_server[1], conn->live_server[0], conn->live_server[4], conn->live_server[3],
                  conn->live_server[2]};
    servers_add_recent(servers_entry_text(e));
}

void servers_random_start()
{
    Connection* first = conn_list;
    // Runs only for a live first connection that has no host chosen yet.
    if (!conn_is_live(first) || !first->stored_identity[5].empty())
        return;
    StringNode* list = servers_list();
    if (!list)
        return;
    std::vector<std::string> networks = servers_networks();
    // Networks are tried in random order, each once.
    while (!networks.empty()) {
        std::size_t i = rng()() % networks.size();
        const std::string net = networks[i];
        networks.erase(networks.begin() + static_cast<long>(i));
        std::string pick;
        for (StringNode* n = list; n && pick.empty(); n = n->next) {
            ServerEntry e = servers_parse_entry(n->text);
            // The first choice is an entry with a numeric group whose description contains both
            // "Random" and the network name, with case ignored; the second is the first entry in
            // the group named after the network.
            if (number_of(e.group) >= 0 && text_find_nocase(std::string_view(e.description), std::string_view("Random")) != std::string::npos &&
                text_find_nocase(std::string_view(e.description), std::string_view(net)) != std::string::npos)
                pick = n->text;
        }
        for (StringNode* n = list; n && pick.empty(); n = n->next)
            if (servers_same_group(servers_parse_entry(n->text).group, net))
                pick = n->text;
        if (!pick.empty()) {
            conn_apply_server_entry(pick, first);
            return;
        }
    }
    // If no network has an entry, the file's first entry is used.
    conn_apply_server_entry(list->text, first);
}

void servers_install()
{
    static int load_listener = 0;
    // After settings load, a server is picked at random first, so that the rotation is then built
    // around that choice.
    settings_loaded.add_once(load_listener, kLoadServerGroup, [](SettingsLoad&) {
        servers_random_start();
        if (conn_list)
            conn_rotation_start(conn_list);
    });
}
