/*
 * Converts between server entries in the form "description
 * SERVER:host:ports[:password]GROUP:network" and the editor's separate fields, refusing fields
 * that would not read back the same. ServerListEdit holds an editable copy of the servers list:
 * load copies it in, put, remove_entry, remove_group and sort edit the copy and mark it changed,
 * tree groups it by network for display, and save writes it back only when changed.
 */
#include "options/server_list_edit.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/lists/servers.h"
#include "options/page_rules.h"

namespace {

std::string trim_right(std::string t)
{
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

// Whether text past the first word (outer blanks aside) would be lost by
// keeping only that word.
bool is_blank_char(char c)
{
    return c == ' ' || c == '\t';
}

// "  Yerel  " holds one word and "Yerel Ağ" holds two.
bool holds_two_words(const std::string& t)
{
    const std::size_t a = t.find_first_not_of(" \t");
    if (a == std::string::npos)
        return false;
    const std::size_t b = t.find_first_of(" \t", a);
    return b != std::string::npos && t.find_first_not_of(" \t", b) != std::string::npos;
}

// 0 "Random Server", 1 "Random" and "server", 2 the rest.
int random_rank(const std::string& description)
{
    if (text_find_nocase(description, "Random Server") != std::string::npos)
        return 0;
    if (text_find_nocase(description, "Random") != std::string::npos &&
        text_find_nocase(description, "server") != std::string::npos)
        return 1;
    return 2;
}

// The ports as the entry keeps them: blanks beside a comma or a range's
// hyphen go ("6660-6669, 7000" is two items); a blank left between two
// ports makes the text unreadable as a list, which `ok` tells.
std::string ports_without_blanks(const std::string& typed, bool* ok)
{
    // "6660 - 6669 , 7000" becomes "6660-6669,7000" with ok set; "6667 7000" has a blank between
    // two ports, so it gives empty text with ok false.
    std::string t = typed;
    while (!t.empty() && is_blank_char(t.back()))
        t.pop_back();
    std::size_t a = 0;
    while (a < t.size() && is_blank_char(t[a]))
        ++a;
    t.erase(0, a);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!is_blank_char(t[i])) {
            out += t[i];
            continue;
        }
        std::size_t next = i;
        while (next < t.size() && is_blank_char(t[next]))
            ++next;
        const char before = out.empty() ? '\0' : out.back();
        const char after = next < t.size() ? t[next] : '\0';
        if (before != ',' && before != '-' && after != ',' && after != '-') {
            *ok = false;
            return std::string();
        }
        // Skips the rest of the run of blanks; the loop's ++i lands on the character after it.
        i = next - 1;
    }
    *ok = true;
    return out;
}

} // namespace

// An empty entry gives empty fields with port 6667 and returns 1; an entry with no "SERVER:", or
// nothing after it, returns 0.
int server_editor_fields(const std::string& entry, ServerEditorFields* out)
{
    *out = ServerEditorFields{};
    if (!entry.empty()) {
        std::string rest = entry;
        // "GROUP:" is cut off first because the password takes everything after the second colon;
        // "x SERVER:h:6667:pGROUP:N" gives description "x", server "h", ports "6667", password "p"
        // and network "N".
        std::size_t g = rest.find("GROUP:");
        if (g != std::string::npos) {
            out->group = rest.substr(g + 6);
            rest.erase(g);
        }
        std::size_t s = rest.find("SERVER:");
        if (s == std::string::npos || s + 7 >= rest.size())
            return 0;
        out->description = trim_right(rest.substr(0, s));
        rest.erase(0, s + 7);
        std::size_t c1 = rest.find(':');
        out->server = rest.substr(0, c1);
        if (c1 != std::string::npos) {
            std::size_t c2 = rest.find(':', c1 + 1);
            out->ports = rest.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
            if (c2 != std::string::npos)
                out->password = rest.substr(c2 + 1);
        }
    }
    auto cut = [](std::string& t) { t = page_cut(t, kPageFieldMax); };
    cut(out->description);
    cut(out->server);
    cut(out->ports);
    cut(out->group);
    cut(out->password);
    if (out->ports.empty())
        out->ports = "6667";
    return 1;
}

// On a bad field it returns empty text and sets first_empty to that field's index (0 description,
// 1 server, 2 ports, 3 network, 4 password); otherwise first_empty is -1 and the entry text is
// returned.
std::string server_editor_entry(const ServerEditorFields& f, int* first_empty)
{
    const std::string description = trim_right(f.description);
    const std::string server = page_first_word(f.server);
    bool ports_read = false;
    const std::string ports = ports_without_blanks(f.ports, &ports_read);
    // A field that is empty, or that holds a mark the entry is read back
    // by, cannot be stored: the entry would come back split elsewhere.
    auto holds = [](const std::string& t, std::initializer_list<const char*> marks) {
        for (const char* m : marks)
            if (t.find(m) != std::string::npos)
                return true;
        return false;
    };
    *first_empty = -1;
    if (description.empty() || holds(description, {"SERVER:", "GROUP:"}))
        *first_empty = 0;
    else if (server.empty() || holds(server, {":", "GROUP:"}))
        *first_empty = 1;
    else if (!ports_read || ports.empty() || holds(ports, {":", "GROUP:"}))
        *first_empty = 2;
    // The network is one word: a blank inside it (Yerel Ağ) is refused
    // rather than saved as its first word, which is another network.
    else if (holds(f.group, {"GROUP:"}) || holds_two_words(f.group))
        *first_empty = 3;
    else if (holds(f.password, {"GROUP:"}))
        *first_empty = 4;
    if (*first_empty >= 0)
        return std::string();
    // The password part is added only when it is set, and the network's first word only when
    // present; the whole entry is cut to kPageLongFieldMax.
    std::string text = description + "SERVER:" + server + ":" + ports;
    if (!f.password.empty())
        text += ":" + f.password;
    const std::string group = page_first_word(f.group);
    if (!group.empty())
        text += "GROUP:" + group;
    return page_cut(text, kPageLongFieldMax);
}

void ServerListEdit::load()
{
    entries.clear();
    for (StringNode* n = servers_list(); n; n = n->next)
        entries.push_back(n->text);
    // A fresh copy counts as unchanged, so save does nothing until an edit.
    changed = false;
    loaded = true;
}

void ServerListEdit::save()
{
    // With no edit, the stored list and file are not touched.
    if (!changed)
        return;
    StringNode*& list = servers_list();
    strlist_free(&list);
    for (const std::string& t : entries)
        list = strlist_append(list, std::string_view(t), 0);
    servers_save();
    changed = false;
}

// Entries with no network become top-level rows with their index; the rest are gathered under one
// row per network, in the order first met, found among rows with a negative entry.
std::vector<ServerTreeRow> ServerListEdit::tree() const
{
    std::vector<ServerTreeRow> rows;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const ServerEntry e = servers_parse_entry(entries[i]);
        if (e.group.empty()) {
            ServerTreeRow r;
            // An entry with no description is labelled by its host.
            r.label = e.description.empty() ? e.host : e.description;
            r.entry = i;
            rows.push_back(r);
            continue;
        }
        auto it = std::find_if(rows.begin(), rows.end(), [&](const ServerTreeRow& r) {
            return r.entry < 0 && servers_same_group(r.label, e.group);
        });
        if (it == rows.end()) {
            ServerTreeRow r;
            r.label = e.group;
            rows.push_back(r);
            it = rows.end() - 1;
        }
        it->children.push_back(i);
    }
    return rows;
}

// An index out of range, such as -1, appends; the result is the index where the text now is.
int ServerListEdit::put(int index, const std::string& text)
{
    changed = true;
    if (index >= 0 && index < static_cast<int>(entries.size())) {
        entries[index] = text;
        return index;
    }
    entries.push_back(text);
    return static_cast<int>(entries.size()) - 1;
}

void ServerListEdit::remove_entry(int index)
{
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    entries.erase(entries.begin() + index);
    changed = true;
}

void ServerListEdit::remove_group(const std::string& group)
{
    const auto before = entries.size();
    std::erase_if(entries, [&](const std::string& t) {
        return servers_same_group(servers_parse_entry(t).group, group);
    });
    // changed is set only when an entry was actually removed.
    if (entries.size() != before)
        changed = true;
}

// Entries with a network come first, sorted by network, then by random rank, then by full text;
// entries with no network follow, by full text. The stable sort keeps equal entries in their
// order, and the list is marked changed even when nothing moved.
void ServerListEdit::sort()
{
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        const ServerEntry ea = servers_parse_entry(a);
        const ServerEntry eb = servers_parse_entry(b);
        const bool ga = !ea.group.empty(), gb = !eb.group.empty();
        if (ga != gb)
            return ga;
        if (ga) {
            // Networks in the alphabet's order (Çukurova after Ceviz, ıstanbul
            // before İzmir); one network's entries stay together whatever the
            // case of its letters.
            const std::string fa = text_fold_case(ea.group, false), fb = text_fold_case(eb.group, false);
            if (int c = text_sort_compare(fa, fb))
                return c < 0;
            // When the sort comparison ties, the byte comparison of the folded names keeps two
            // different networks apart.
            if (int c = fa.compare(fb))
                return c < 0;
            const int ra = random_rank(ea.description), rb = random_rank(eb.description);
            if (ra != rb)
                return ra < rb;
        }
        return text_sort_compare(a, b) < 0;
    });
    changed = true;
}
