/*
 * Script identifiers for network resources and lists: id_portfree tests whether a port can be
 * bound, id_link reads the links window, and id_server and id_url_of read the server and URL
 * lists. id_url always yields an empty value. The list identifiers cap N at 9998, return the entry
 * count for N of 0 or less, and otherwise return one property of the N-th entry; an N past the end
 * gives an empty value. server_entry_part and link_line_part select that property from one entry's
 * text. network_identifiers_register installs each handler by its family name.
 */
#include "identifiers/network_identifiers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "commands/window_commands.h"
#include "tools/url_catcher.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "identifiers/tokens.h"
#include "irc/lists/servers.h"
#include "script/exec/script_text.h"

namespace {

// A socket of the type bound to the port on the address (a stream socket
// listening too); true when it could be made.
bool can_bind(int type, int port, std::uint32_t address)
{
    // Only IPv4 is tried; failing to create the socket counts as not bindable.
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Port and address are stored in network byte order; port_is_free has already kept the port
    // within 1..65535.
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(address);
    // A stream socket must also be able to listen. The socket is closed in every case, so the test
    // holds no port afterwards.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                    (type != SOCK_STREAM || ::listen(fd, 1) == 0);
    ::close(fd);
    return ok;
}

int id_portfree(IdentCall& call)
{
    std::string out;
    // An empty argument gives an empty value. Text that is not a number reads as 0, which
    // port_is_free rejects, giving "$false".
    if (!ident_arg(call, 0).empty())
        out = port_is_free(static_cast<int>(std::strtol(ident_arg(call, 0).c_str(), nullptr, 10))) ? "$true" : "$false";
    return ident_result(call, out);
}

int id_link(IdentCall& call)
{
    std::string out;
    Connection* conn = call.conn();
    const std::string& a = ident_arg(call, 0);
    // A live connection, a non-empty argument and a links window are all required; otherwise the
    // value is empty.
    WindowRecord* rec = conn_is_live(conn) && !a.empty() ? win_find_by_type(kWinLinks, conn) : nullptr;
    if (!rec)
        return ident_result(call, out);
    long n = std::strtol(a.c_str(), nullptr, 10);
    if (n > 9998)
        n = 9998;
    long seen = 0;
    // Counts every line until the N-th. N of 0 or less walks the whole chain, and the total
    // becomes the value.
    for (const StringNode* line = rec->lines; line; line = line->next) {
        if (++seen == n && n >= 1) {
            link_line_part(line->text, ident_property(call), out);
            return ident_result(call, out);
        }
    }
    if (n <= 0)
        out = std::to_string(seen);
    return ident_result(call, out);
}

// An integer argument (an optional sign, then digits) selects by position.
bool is_index(std::string_view text)
{
    // "+3" and "-1" select by position, while a host name is matched by text.
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text_is_digits(text);
}

// $server(N|address): the entries of the server list.
int id_server(IdentCall& call)
{
    const std::string& a = ident_arg(call, 0);
    std::string out;
    if (a.empty())
        return ident_result(call, out);
    const bool by_index = is_index(a);
    long n = by_index ? std::strtol(a.c_str(), nullptr, 10) : 0;
    if (n > 9998)
        n = 9998;
    long seen = 0;
    for (const StringNode* e = servers_list(); e; e = e->next) {
        ++seen;
        // By index, the N-th entry is used. By name, the first entry whose host equals the
        // argument, ignoring case, is used.
        if (by_index ? seen != n : !text_equal_nocase(servers_parse_entry(e->text).host, a))
            continue;
        server_entry_part(e->text, ident_property(call), out);
        return ident_result(call, out);
    }
    // Only a numeric argument of 0 or less gives the count; an unmatched host gives an empty
    // value.
    if (by_index && n <= 0)
        out = std::to_string(seen);
    return ident_result(call, out);
}

// $url(N): the entries of the URL list ("?:descriptionURL:address").
int id_url_of(IdentCall& call)
{
    std::string out;
    const std::string& a = ident_arg(call, 0);
    if (a.empty())
        return ident_result(call, out);
    long n = std::strtol(a.c_str(), nullptr, 10);
    if (n > 9998)
        n = 9998;
    // N of 0 or less gives the number of URL entries.
    if (n <= 0) {
        out = std::to_string(url_count());
        return ident_result(call, out);
    }
    const StringNode* entry = url_entry_at(static_cast<int>(n));
    if (!entry)
        return ident_result(call, out);
    const std::string& e = entry->text;
    const std::string_view prop = ident_property(call);
    // No property or "addr" gives the address; "group" and "marker" both give the entry's first
    // character; "desc" gives the description. Any other property gives an empty value.
    if (prop.empty() || text_equal_nocase(prop, "addr"))
        out = url_entry_address(e);
    else if (text_equal_nocase(prop, "group") || text_equal_nocase(prop, "marker"))
        out = e.substr(0, 1);
    else if (text_equal_nocase(prop, "desc"))
        out = url_entry_description(e);
    return ident_result(call, out);
}

// $url: the address the user's web browser shows. No browser here answers a
// request for its page, so the answer is always empty.
int id_url(IdentCall& call)
{
    // Returns 2 with an empty value.
    call.value->clear();
    return 2;
}

} // namespace

void server_entry_part(const std::string& entry, std::string_view prop, std::string& out)
{
    const ServerEntry e = servers_parse_entry(entry);
    out.clear();
    // No property means the address; an unknown property leaves out empty.
    if (prop.empty() || text_equal_nocase(prop, "addr"))
        out = e.host;
    else if (text_equal_nocase(prop, "desc"))
        out = e.description;
    else if (text_equal_nocase(prop, "port"))
        out = e.ports;
    else if (text_equal_nocase(prop, "pass"))
        out = e.password;
    else if (text_equal_nocase(prop, "group"))
        out = e.group;
}

bool port_is_free(int port)
{
    // A port outside 1..65535 is never free.
    if (port <= 0 || port > 65535)
        return false;
    // A port is free only if TCP binds on every address and on loopback and UDP binds on every
    // address; the tests stop at the first failure.
    return can_bind(SOCK_STREAM, port, INADDR_ANY) && can_bind(SOCK_STREAM, port, INADDR_LOOPBACK) &&
           can_bind(SOCK_DGRAM, port, INADDR_ANY);
}

void link_line_part(std::string_view line, std::string_view prop, std::string& out)
{
    out.clear();
    // The address is the first word after leading blanks and tabs. A line with no blank after that
    // word gives an empty value.
    if (prop.empty() || text_equal_nocase(prop, "addr")) {
        std::size_t a = 0;
        while (a < line.size() && (line[a] == ' ' || line[a] == '\t'))
            ++a;
        const std::size_t blank = line.find(' ', a);
        if (blank != std::string_view::npos)
            out = std::string(line.substr(a, blank - a));
    } else if (text_equal_nocase(prop, "ip")) {
        // The IP is the text between the first '[' and ']'. It counts only if it contains a dot
        // and number_read gives more than 0.
        const std::size_t open = line.find('['), close = line.find(']');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            const std::string inner(line.substr(open + 1, close - open - 1));
            if (inner.find('.') != std::string::npos && number_read(inner) > 0)
                out = inner;
        }
    } else if (text_equal_nocase(prop, "level")) {
        // The level is the text in parentheses, and only if it starts with a digit: "(2)" gives
        // "2".
        const std::size_t open = line.find('('), close = line.find(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1 &&
            line[open + 1] >= '0' && line[open + 1] <= '9')
            out = std::string(line.substr(open + 1, close - open - 1));
    } else if (text_equal_nocase(prop, "info")) {
        // The info is everything after the first ']', or after the first ')' when there is no ']'.
        std::size_t at = line.find(']');
        if (at == std::string_view::npos)
            at = line.find(')');
        if (at != std::string_view::npos)
            out = std::string(line.substr(at + 1));
    }
}

void network_identifiers_register()
{
    // Each handler is registered under its family name.
    ident_register_family("id_portfree", id_portfree);
    ident_register_family("id_link", id_link);
    ident_register_family("id_server", id_server);
    ident_register_family("id_url_of", id_url_of);
    ident_register_family("id_url", id_url);
}
