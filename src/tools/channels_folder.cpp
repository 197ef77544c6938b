/*
 * Reads, sorts, edits and writes the channels folder entries, and turns them into join lines.
 * Every reader of a field goes through chanfolder_entry_field: loading, key lookup, autojoin and
 * the join functions. raw_fields and chanfolder_set_field rewrite one field and keep the others
 * exactly as written. Network matching runs through network_names and on_network, which compare a
 * comma list against the names of a connection. Joins and connects are sent as script lines in the
 * connection's status window, and the file keeps no state of its own between calls.
 */
#include "tools/channels_folder.h"

#include <algorithm>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/dispatch/outgoing_notes.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "app/locks.h"
#include "script/exec/script_types.h"

#include <QGuiApplication>
#include <QWidget>

namespace {

// Keeps one blank of each run of spaces; leading and trailing blanks stay, so "  a  b" becomes " a
// b".
std::string collapse_blanks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    return out;
}

// Returns the text from the first non-blank up to the next blank, so " x y" gives "x". When no
// blank follows, find returns npos and substr takes the rest; all blanks gives empty.
std::string first_word(const std::string& text)
{
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    return text.substr(a, text.find(' ', a) - a);
}

// The fields of an entry as they are written (quotes kept), split where the
// reader splits them: a field that starts with a double quote runs to the
// next one, commas inside kept; a double quote further in (a channel or a
// key that holds one) quotes nothing.
std::vector<std::string> raw_fields(std::string_view entry)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        // Each field keeps its leading blanks because the text starts at pos; at skips them only
        // to see whether the field opens with a quote.
        std::size_t at = pos;
        while (at < entry.size() && entry[at] == ' ')
            ++at;
        std::size_t from = at;
        // For a quoted field the comma search starts after the closing quote. With no closing
        // quote the rest of the entry is one field, so "#a,"x,y",k" gives #a, "x,y" and k.
        if (at < entry.size() && entry[at] == '"') {
            const std::size_t close = entry.find('"', at + 1);
            from = close == std::string_view::npos ? entry.size() : close + 1;
        }
        const std::size_t comma = entry.find(',', from);
        // The last field is whatever follows the last comma, so a trailing comma yields a final
        // empty field.
        if (comma == std::string_view::npos) {
            out.emplace_back(entry.substr(pos));
            return out;
        }
        out.emplace_back(entry.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

// A connection counts only when it is live, connected and past registration; one still registering
// does not.
bool logged_on(Connection* conn)
{
    return conn_is_live(conn) && conn_is_connected(conn) && conn->registered;
}

// The line runs as if typed in the status window, so /join and /!.server go through the script
// executor; a connection that is no longer live gets nothing.
void run_line(Connection* conn, const std::string& line)
{
    if (conn_is_live(conn))
        script_exec_line(conn->status_window.data(), line.c_str(), nullptr, 0, nullptr, nullptr, conn);
}

// Keeps the first word of each comma piece and drops empty ones, so "Net1, Net2 x,," gives Net1
// and Net2. The loop runs while pos <= size so that an empty last piece is still looked at.
std::vector<std::string> network_names(const std::string& networks)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= networks.size()) {
        std::size_t end = networks.find(',', pos);
        if (end == std::string::npos)
            end = networks.size();
        const std::string name = first_word(networks.substr(pos, end - pos));
        if (!name.empty())
            out.push_back(name);
        pos = end + 1;
    }
    return out;
}

// Compares one name, case-folded, against three names of the connection; an empty name of the
// connection never matches.
bool on_network(Connection* conn, const std::string& name)
{
    // A network is named in any case of its letters, Turkish ones too.
    if ((!conn->network.empty() && text_equal_folded(name, conn->network)) ||
        (!conn->live_server[2].empty() && text_equal_folded(name, conn->live_server[2])))
        return true;
    // The name an entry added from this connection took: on a server that
    // names no network, its group or the server's own name.
    std::string own;
    return conn_get_network(own, conn) && text_equal_folded(name, own);
}

} // namespace

// Returns false for a dead connection or an empty list, and true as soon as any listed name
// matches.
bool chanfolder_names_network(const std::string& networks, Connection* conn)
{
    if (!conn_is_live(conn))
        return false;
    for (const std::string& name : network_names(networks))
        if (on_network(conn, name))
            return true;
    return false;
}

namespace {

bool names_network(const std::string& networks, Connection* conn)
{
    return chanfolder_names_network(networks, conn);
}

} // namespace

bool chanfolder_same_folder(std::string_view a, std::string_view b)
{
    return text_equal_folded(a, b, true);
}

std::string chanfolder_folder_key(std::string_view folder)
{
    return text_fold_case(folder, true);
}

// An empty file setting means the main settings file itself.
std::string chanfolder_path()
{
    return main_settings.chanfolder_file.empty() ? main_ini_path : main_settings.chanfolder_file;
}

std::string chanfolder_entry_field(std::string_view entry, int field)
{
    if (field < 1 || field > 7)
        return std::string();
    std::size_t pos = 0;
    // Walks the fields in order until the wanted index. After the last field pos becomes size + 1,
    // which ends the loop, so a missing field yields empty.
    for (int index = 1; pos <= entry.size(); ++index) {
        while (pos < entry.size() && entry[pos] == ' ')
            ++pos;
        std::string value;
        if (pos < entry.size() && entry[pos] == '"') {
            const std::size_t close = entry.find('"', pos + 1);
            const std::size_t end = close == std::string_view::npos ? entry.size() : close;
            value.assign(entry.substr(pos + 1, end - pos - 1));
            pos = close == std::string_view::npos ? entry.size() : close + 1;
            // Whatever follows the closing quote up to the comma belongs to
            // no field.
            const std::size_t comma = entry.find(',', pos);
            pos = comma == std::string_view::npos ? entry.size() + 1 : comma + 1;
        } else {
            const std::size_t comma = entry.find(',', pos);
            const std::size_t end = comma == std::string_view::npos ? entry.size() : comma;
            value.assign(entry.substr(pos, end - pos));
            pos = comma == std::string_view::npos ? entry.size() + 1 : comma + 1;
        }
        if (index != field)
            continue;
        // Cuts at a double quote left in an unquoted field, so "#a"b" reads as #a.
        value = value.substr(0, value.find('"'));
        if (field == 1 || field == 3)
            value = first_word(value);
        // The folder stops at a backslash, so field 7 of "#a,,,,,,"Work\old"" reads Work.
        if (field == 7)
            value = value.substr(0, value.find('\\'));
        value = collapse_blanks(value);
        if (value.size() > kLongText)
            value.resize(kLongText);
        return value;
    }
    return std::string();
}

StringNode* chanfolder_load()
{
    // Numbers the nodes 1, 2, ... in file order. These numbers travel with the sorted copy and
    // become the dialog's entry ids.
    StringNode* list = ini_read_numbered_list("chanfolder", "n", nullptr, chanfolder_path(), 0);
    int id = 0;
    std::vector<StringNode*> nodes;
    for (StringNode* n = list; n; n = n->next) {
        n->number = ++id;
        nodes.push_back(n);
    }
    // The sort is stable, so entries equal in folder and channel keep their file order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const StringNode* a, const StringNode* b) {
        const std::string fa = chanfolder_entry_field(a->text, 7);
        const std::string fb = chanfolder_entry_field(b->text, 7);
        if (fa.empty() != fb.empty())
            return !fa.empty();
        if (const int c = text_sort_compare(fa, fb); c != 0)
            return c < 0;
        return text_sort_compare(chanfolder_entry_field(a->text, 1), chanfolder_entry_field(b->text, 1)) < 0;
    });
    // Copies the sorted order into a new list with the original numbers and frees the raw list, so
    // the caller owns only the copy.
    StringNode* sorted = nullptr;
    for (StringNode* n : nodes)
        if (StringNode* h = strlist_append(sorted, std::string_view(n->text), n->number))
            sorted = h;
    strlist_free(&list);
    return sorted;
}

std::string chanfolder_find_key(Connection* conn, const std::string& channel)
{
    if (channel.empty() || !conn_is_live(conn))
        return std::string();
    StringNode* list = ini_read_numbered_list("chanfolder", "n", nullptr, chanfolder_path(), 0);
    std::string key;
    bool found = false;
    // Pass 0 takes an entry whose networks name this connection. Pass 1 runs only when pass 0
    // found none and takes an entry with no networks. An entry naming other networks never
    // supplies a key, and within a pass the first match in file order wins.
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (StringNode* n = list; n; n = n->next) {
            if (!text_equal_nocase(chanfolder_entry_field(n->text, 1), channel))
                continue;
            const std::string networks = chanfolder_entry_field(n->text, 4);
            if (pass == 0 ? !names_network(networks, conn) : !networks.empty())
                continue;
            key = chanfolder_entry_field(n->text, 3);
            found = true;
            break;
        }
    strlist_free(&list);
    return key;
}

StringNode* chanfolder_channels()
{
    StringNode* list = chanfolder_load();
    StringNode* names = nullptr;
    for (StringNode* n = list; n; n = n->next) {
        const std::string channel = chanfolder_entry_field(n->text, 1);
        if (!channel.empty())
            if (StringNode* h = strlist_append(names, std::string_view(channel), 0))
                names = h;
    }
    strlist_free(&list);
    return names;
}

std::string chanfolder_set_field(std::string_view entry, int field, const std::string& value)
{
    if (field < 1 || field > 7)
        return std::string(entry);
    // The other fields are taken raw so that they keep their quotes and blanks. For example,
    // "#a,desc" with field 7 set to Work becomes "#a,desc,,,,,"Work"".
    std::vector<std::string> fields = entry.empty() ? std::vector<std::string>() : raw_fields(entry);
    while (static_cast<int>(fields.size()) < field)
        fields.emplace_back();
    fields[static_cast<std::size_t>(field - 1)] = "\"" + value + "\"";
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += fields[i];
    }
    if (out.size() > kLongText)
        out.resize(kLongText);
    return out;
}

// Removes every trailing comma, so "#a,,," becomes "#a".
std::string chanfolder_trim_commas(std::string entry)
{
    while (!entry.empty() && entry.back() == ',')
        entry.pop_back();
    return entry;
}

void chanfolder_autojoin(Connection* conn)
{
    if (!conn_is_live(conn))
        return;
    StringNode* list = chanfolder_load();
    const std::string start = "/join ";
    std::string batch = start;
    // The loop ends once the connection stops being live; the pending batch still goes to
    // run_line, which ignores a dead connection.
    for (StringNode* n = list; n && conn_is_live(conn); n = n->next) {
        // Field 5 must start with 1. An entry with no networks joins on any connection.
        if (chanfolder_entry_field(n->text, 5).rfind('1', 0) != 0)
            continue;
        const std::string networks = chanfolder_entry_field(n->text, 4);
        if (!networks.empty() && !names_network(networks, conn))
            continue;
        const std::string channel = chanfolder_entry_field(n->text, 1);
        if (channel.empty() || win_find_channel(channel, conn))
            continue;
        if (chanfolder_entry_field(n->text, 6) == "1")
            irc_note_joining(channel, 1, conn);
        const std::string key = chanfolder_entry_field(n->text, 3);
        // A keyed channel flushes the batch first and takes its own line, so joins keep entry
        // order and the key is never paired with the batch's channels.
        if (!key.empty()) {
            if (batch != start)
                run_line(conn, batch);
            run_line(conn, "/join " + channel + " " + key);
            batch = start;
            continue;
        }
        // For example, a batch of 390 characters and a 12-character channel total 402, so the
        // batch is flushed before adding; the comma added next is not counted in the test.
        if (batch.size() + channel.size() >= 401) {
            run_line(conn, batch);
            batch = start;
        }
        if (batch != start)
            batch += ',';
        batch += channel;
    }
    if (batch != start)
        run_line(conn, batch);
    strlist_free(&list);
}

int chanfolder_join_entry(const std::string& entry, Connection* conn, int may_connect)
{
    const std::string channel = chanfolder_entry_field(entry, 1);
    if (channel.empty() || !conn_is_live(conn))
        return 1;
    // Returns 3 when the join lock refuses, before any line is sent.
    if (!lock_join_allowed(conn, channel, 1))
        return 3;
    const std::string key = chanfolder_entry_field(entry, 3);
    const std::string target = key.empty() ? channel : channel + " " + key;
    const bool minimised = chanfolder_entry_field(entry, 6) == "1";
    // Modifiers are read at call time: Ctrl joins on this connection whatever the networks, and
    // Shift adds -m to a /!.server line.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const bool shift = mods & Qt::ShiftModifier;

    // Joins there when logged on, or queues the join when it is connecting.
    auto join_on = [&](Connection* c) {
        if (logged_on(c)) {
            run_line(c, (minimised ? "/join -n " : "/join ") + target);
            return true;
        }
        // A connection still connecting, or connected but unregistered, gets the join queued; the
        // queue code differs for a minimised entry.
        if (conn_is_connecting(c) || (conn_is_connected(c) && !c->registered)) {
            conn_queue_autojoin(target, minimised ? 10 : 2, c);
            return true;
        }
        return false;
    };
    const std::string networks = chanfolder_entry_field(entry, 4);
    if (networks.empty() || (mods & Qt::ControlModifier))
        return join_on(conn) ? 2 : 1;

    const std::string jswitch = minimised ? " -jn " : " -j ";
    const std::vector<std::string> names = network_names(networks);
    // Names are tried in list order. For each name, this connection comes first, then every other
    // one by position until conn_by_position returns null.
    for (const std::string& name : names) {
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Connection*> candidates;
            if (pass == 0)
                candidates.push_back(conn);
            else
                for (int i = 1; Connection* c = conn_by_position(i); ++i)
                    if (c != conn)
                        candidates.push_back(c);
            for (Connection* c : candidates) {
                // The first live candidate on the name decides: it joins or queues, or gives 1
                // without may_connect, or is sent to that network with the join attached.
                if (!conn_is_live(c) || !on_network(c, name))
                    continue;
                if (join_on(c))
                    return 2;
                if (!may_connect)
                    return 1;
                run_line(c, std::string("/!.server ") + (shift ? "-m " : "") + name + jswitch + target);
                return 2;
            }
        }
    }
    if (!may_connect || names.empty())
        return 1;
    // No connection is on any of its networks: connect to the first one, in
    // a new connection unless this one is idle.
    const bool idle = !conn_is_connected(conn) && !conn_is_connecting(conn);
    // For example, networks Net1,Net2, key k, not minimised, with this connection busy elsewhere,
    // give "/!.server -m Net1 -j #a k".
    run_line(conn, std::string("/!.server ") + (shift || !idle ? "-m " : "") + names[0] + jswitch + target);
    return 2;
}

int chanfolder_join_group(const std::string& folder, Connection* conn, int may_connect)
{
    if (folder.empty())
        return 0;
    StringNode* list = chanfolder_load();
    int found = 0;
    // Joins matching entries in sorted order and ignores each result, so a refusal by the lock
    // does not stop the rest.
    for (StringNode* n = list; n && conn_is_live(conn); n = n->next)
        if (chanfolder_same_folder(chanfolder_entry_field(n->text, 7), folder)) {
            found = 1;
            chanfolder_join_entry(n->text, conn, may_connect);
        }
    strlist_free(&list);
    return found;
}

int chanfolder_save(StringNode* list)
{
    return ini_write_numbered_list(list, "chanfolder", "n", 0, chanfolder_path());
}

int chanfolder_append(const std::string& entry)
{
    if (entry.empty())
        return 0;
    StringNode* list = ini_read_numbered_list("chanfolder", "n", nullptr, chanfolder_path(), 0);
    const int count = strlist_count(list);
    strlist_free(&list);
    // The list is read only to count it, so with three entries read the new one is written as n3.
    const std::string key = "n" + std::to_string(count);
    return ini_write("chanfolder", key.c_str(), entry.c_str(), chanfolder_path());
}

std::string chanfolder_entry_from_text(const std::string& text, Connection* conn)
{
    std::string clean = text;
    // After codes are stripped, control characters become blanks, so tabs or line breaks split
    // words as blanks do.
    text_strip_codes(clean, 15);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    clean = collapse_blanks(clean);
    const std::size_t a = clean.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    clean.erase(0, a);
    const std::size_t sp = clean.find(' ');
    std::string channel = clean.substr(0, sp);
    std::string description = sp == std::string::npos ? std::string() : clean.substr(sp + 1);
    while (!description.empty() && description.back() == ' ')
        description.pop_back();
    for (char& c : description)
        if (c == '"')
            c = '\'';
    // Commas and quotes in the channel become blanks and only the first word stays, so "#a,#b"
    // gives #a.
    for (char& c : channel)
        if (c == ',' || c == '"')
            c = ' ';
    channel = first_word(channel);
    if (channel.empty())
        return std::string();
    std::string network;
    if (logged_on(conn))
        conn_get_network(network, conn);
    std::string entry;
    // For example, "#chat Talk here" on network Net gives "#chat,"Talk here",,Net", where the
    // network is unquoted. Without a network it gives "#chat,"Talk here"".
    if (!network.empty())
        entry = description.empty() ? channel + ",,," + network : channel + ",\"" + description + "\",," + network;
    else
        entry = description.empty() ? channel : channel + ",\"" + description + "\"";
    if (entry.size() > kLongText)
        entry.resize(kLongText);
    return chanfolder_trim_commas(entry);
}
