/*
 * Turns a list of "server,uplink,rest" entries into indented tree lines, and turns a shown line
 * back into a server command. links_layout picks as root the first entry whose server equals its
 * uplink, ignoring case. lay_out then walks down from it by recursion, taking each entry out of
 * the list as it places it. Entries still left afterwards each start a new tree at depth 0, so the
 * list always ends empty. A line's colour cycles through five colours by depth.
 * links_dblclick_command removes the leading tabs, then prefers a dotted name in brackets over the
 * first word.
 */
#include "irc/services/links.h"

#include <cctype>

#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/wildcard.h"
#include "model/colors.h"

namespace {

// Indexed by depth modulo 5, so depth 7 takes the third colour.
constexpr std::uint32_t kDepthColours[5] = {kColorNormalText, kColorInfoText, kColorInfo2Text, kColorCtcpText,
                                            kColorOtherText};

struct Entry {
    std::string server, uplink, rest;
    bool has_comma = false;
};

// Splits at the first two commas: "a,b,3 info" gives server "a", uplink "b", rest "3 info"; "a,b"
// leaves rest empty; any later commas stay in rest. Without any comma every field stays empty.
Entry split(const std::string& text)
{
    Entry e;
    std::size_t c1 = text.find(',');
    if (c1 == std::string::npos)
        return e;
    e.has_comma = true;
    e.server = text.substr(0, c1);
    std::size_t c2 = text.find(',', c1 + 1);
    e.uplink = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    if (c2 != std::string::npos)
        e.rest = text.substr(c2 + 1);
    return e;
}

// With depth 2 and rest "1 Some info" the line is two TABs then "srv (1) Some info"; rest "1"
// gives two TABs then "srv (1)".
std::string line_of(const Entry& e, int depth, bool has_third)
{
    std::string line(static_cast<std::size_t>(depth), '\t');
    // A reply without hop count and info leaves the third field empty:
    // the server alone, as without one.
    if (!has_third || e.rest.empty())
        return line + e.server;
    std::size_t blank = e.rest.find(' ');
    std::string hops = e.rest.substr(0, blank);
    std::string info = blank == std::string::npos ? std::string() : e.rest.substr(blank + 1);
    line += e.server + " (" + hops + ")";
    if (!info.empty())
        line += " " + info;
    return line;
}

// The text is copied because the node leaves the list at once, so it can never be found again as a
// child; an entry without a comma leaves no line.
void lay_out(StringNode*& list, StringNode* node, int depth, std::vector<LinkLine>& out)
{
    const std::string text = node->text;
    list = strlist_remove(list, node);
    Entry e = split(text);
    if (!e.has_comma)
        return;
    // True whenever a second comma exists, even with nothing after it.
    const bool has_third = text.find(',', text.find(',') + 1) != std::string::npos;
    out.push_back(LinkLine{line_of(e, depth, has_third), depth, kDepthColours[depth % 5]});
    // Below depth 63 the children stay in the list and later start their own trees at depth 0 in
    // links_layout.
    if (depth + 1 >= kLinksMaxDepth)
        return;
    // Children: every remaining entry whose uplink the server matches; the
    // walk starts over after each.
    for (;;) {
        StringNode* child = nullptr;
        for (StringNode* n = list; n; n = n->next) {
            Entry c = split(n->text);
            // The search stops at the first entry without a comma, so entries after it are not
            // taken as children here.
            if (!c.has_comma)
                break;
            if (wild_match(e.server, c.uplink, 0, 1)) {
                child = n;
                break;
            }
        }
        if (!child)
            return;
        // The child leaves the list inside this call, so the next pass from the head cannot pick
        // it again; the loop ends when no match is left.
        lay_out(list, child, depth + 1, out);
    }
}

std::string after_tabs(const std::string& line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == '\t')
        ++i;
    return line.substr(i);
}

} // namespace

std::vector<LinkLine> links_layout(StringNode*& list)
{
    std::vector<LinkLine> out;
    StringNode* root = nullptr;
    for (StringNode* n = list; n && !root; n = n->next) {
        Entry e = split(n->text);
        if (e.has_comma && text_equal_nocase(e.server, e.uplink))
            root = n;
    }
    if (root)
        lay_out(list, root, 0, out);
    // Each pass removes at least the head node, so this loop ends.
    while (list)
        lay_out(list, list, 0, out);
    return out;
}

// For example, two TABs then "irc.a.net (1) info" gives "/!.server irc.a.net". A dotted name in
// brackets is used when it starts with a digit 1 to 9, or when the line starts with '*'. A '*'
// line with no such name sets masked and returns empty.
std::string links_dblclick_command(const std::string& line, bool shift, bool* masked)
{
    if (masked)
        *masked = false;
    const std::string body = after_tabs(line);
    if (body.empty())
        return std::string();
    const std::string prefix = shift ? "/!.server -m " : "/!.server ";
    std::size_t a = body.find('[');
    std::size_t b = a == std::string::npos ? std::string::npos : body.find(']', a + 1);
    if (b != std::string::npos) {
        std::string inside = body.substr(a + 1, b - a - 1);
        if (!inside.empty() && inside.find('.') != std::string::npos) {
            if (std::isdigit(static_cast<unsigned char>(inside[0])) && inside[0] != '0')
                return prefix + inside;
            if (body[0] == '*')
                return prefix + inside;
        }
    }
    if (body[0] == '*') {
        if (masked)
            *masked = true;
        return std::string();
    }
    return prefix + body.substr(0, body.find(' '));
}
