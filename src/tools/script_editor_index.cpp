// The script editor's alias index and popup preview lines.
#include "tools/script_editor_index.h"

#include "core/string_list.h"

#include <QString>

#include <algorithm>

namespace {

bool ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name's first letter: its first byte with the bytes that continue a
// character spelled in more than one, so that "ş" or "ğ" stays whole.
std::string first_letter(const std::string& name)
{
    std::size_t n = name.empty() ? 0 : 1;
    while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        ++n;
    return name.substr(0, n);
}

// Whether a line begins with a letter: one of a to z, or a letter spelled
// in more than one byte ("ş", "Ö", "İ"); a sign such as "€" is none.
bool starts_with_letter(const std::string& line)
{
    if (line.empty())
        return false;
    if (ascii_letter(line[0]))
        return true;
    if (static_cast<unsigned char>(line[0]) < 0xC0)
        return false;
    const QString first = QString::fromUtf8(first_letter(line));
    return first.size() == 1 && first.front().isLetter();
}

// A name in lower case, each character by its own mapping ("İ" gives "i").
std::string lower_name(const std::string& name)
{
    QString out = QString::fromUtf8(name);
    for (QChar& c : out)
        c = c == QChar(0x130) ? QChar('i') : c.toLower();  // dotted "İ" has no one-letter mapping of its own
    return out.toStdString();
}

bool starts_rem(const std::string& line)
{
    return line.size() >= 4 && lower(line[0]) == 'r' && lower(line[1]) == 'e' && lower(line[2]) == 'm' &&
           line[3] == ' ';
}

}  // namespace

std::vector<EditorAliasEntry> editor_alias_index(const std::vector<std::string>& lines)
{
    std::vector<EditorAliasEntry> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == ';' || starts_rem(line))
            continue;
        if (line[0] != '/' && !starts_with_letter(line))
            continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::string name = line.substr(line[0] == '/' ? 1 : 0, space - (line[0] == '/' ? 1 : 0));
        if (name.empty())
            continue;
        out.push_back({lower_name(name), static_cast<int>(i) + 1});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const EditorAliasEntry& a, const EditorAliasEntry& b) { return a.name < b.name; });
    return out;
}

std::vector<EditorIndexGroup> editor_alias_index_groups(const std::vector<EditorAliasEntry>& index)
{
    std::vector<EditorIndexGroup> out;
    const int total = static_cast<int>(index.size());
    const int least = std::max(1, total / 7);
    int i = 0;
    while (i < total) {
        EditorIndexGroup g;
        g.first = i;
        while (i < total) {
            // One first letter at a time: its entries never split.
            const std::string letter = first_letter(index[i].name);
            while (i < total && first_letter(index[i].name) == letter)
                ++i;
            if (i - g.first >= least)
                break;
        }
        g.count = i - g.first;
        g.caption = first_letter(index[g.first].name) + "-" + first_letter(index[i - 1].name);
        out.push_back(std::move(g));
    }
    return out;
}

std::unordered_map<int, int> editor_item_lines(const StringNode* lines)
{
    std::unordered_map<int, int> out;
    int n = 1;
    for (const StringNode* l = lines; l; l = l->next, ++n)
        if (l->serial > 0)
            out.emplace(l->serial, n);
    return out;
}
