/*
 * Script identifiers that report on loaded alias files, alias definitions, remote script files,
 * the groups inside scripts, positions in settings files, the sound folders and the DCC filter.
 * Most handlers read their arguments through ident_arg, build a local string and hand it back
 * through ident_result; the words used without parentheses ($script, $wavedir and the like) write
 * straight into call.value and return 2. Numeric arguments follow one rule: N from 1 picks the Nth
 * entry, 0 or below gives the count, and a number past the end gives nothing. ini_position and
 * script_running_line_number are exported. script_identifiers_register binds the handlers to their
 * family names and registers the three sound words with kIdentPrefix.
 */
#include "identifiers/script_identifiers.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "identifiers/tokens.h"
#include "irc/lists/ignore_list.h"
#include "script/events/remote_files.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/script_text.h"
#include "script/exec/script_errors.h"
#include "script/stores/alias_files.h"

namespace {

// Upper bound for any written index: index_of clamps to it, so "100000" asks for entry 9998 rather
// than a larger number.
constexpr long kMaxIndex = 9998;

long index_of(const std::string& text)
{
    // strtol reads only the leading digits, so text without them gives 0, which callers take as
    // "give the count"; negative numbers pass through unchanged.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n > kMaxIndex ? kMaxIndex : n;
}

// Skips leading spaces and tabs and returns the run up to the next blank; blank or empty text
// gives an empty string.
std::string first_word(std::string_view text)
{
    std::size_t a = 0;
    while (a < text.size() && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    std::size_t b = a;
    while (b < text.size() && text[b] != ' ' && text[b] != '\t')
        ++b;
    return std::string(text.substr(a, b - a));
}

// With an integer, walks the alias-file list by position; otherwise the argument, stripped of
// quotes, is looked up as a file name. Empty input and no match both give an empty result.
int id_alias(IdentCall& call)
{
    std::string out;
    std::string a = ident_arg(call, 0);
    if (a.empty())
        return ident_result(call, out);
    if (arg_is_integer(a)) {
        const long n = index_of(a);
        long seen = 0;
        // seen is counted for every file, so when no entry is returned it holds the total: with
        // three files "0" gives "3" and "5" gives nothing.
        for (AliasFile* f = alias_files_head; f; f = f->next)
            if (++seen == n && n >= 1) {
                out = f->path;
                return ident_result(call, out);
            }
        if (n <= 0)
            out = std::to_string(seen);
    } else {
        text_strip_quotes(a);
        if (AliasFile* f = alias_file_find(a))
            out = f->path;
    }
    return ident_result(call, out);
}

int id_isalias(IdentCall& call)
{
    std::string out;
    const std::string& name = ident_arg(call, 0);
    std::string found_name;
    // The running script, if any, goes to the lookup with the name; found_name receives the name
    // as stored, which keys the index walk for "fname".
    StringNode* def = name.empty() ? nullptr : alias_find(name, &found_name, call.args ? call.args->script : nullptr);
    const std::string_view prop = ident_property(call);
    if (prop.empty()) {
        out = ident_truth(def != nullptr);
    } else if (def && text_equal_nocase(prop, "alias")) {
        // The definition without its name ("alias" and "-l" of script-file
        // lines go with it).
        std::string_view t = def->text;
        // Drops the first word of t and the spaces after it; with no word left t becomes empty.
        // For " alias -l greet echo hi" it leaves "-l greet echo hi".
        auto skip_word = [&t]() {
            std::size_t a = t.find_first_not_of(' ');
            a = a == std::string_view::npos ? t.size() : t.find(' ', a);
            t.remove_prefix(a == std::string_view::npos ? t.size() : a);
            const std::size_t b = t.find_first_not_of(' ');
            t.remove_prefix(b == std::string_view::npos ? t.size() : b);
        };
        if (text_equal_nocase(first_word(t), "alias")) {
            skip_word();
            if (text_equal_nocase(first_word(t), "-l"))
                skip_word();
        }
        // Drops the alias name itself, so both "alias -l greet echo hi" and "greet echo hi" give
        // "echo hi".
        skip_word();
        const std::size_t a = 0;
        out = std::string(t.substr(a));
    } else if (def && text_equal_nocase(prop, "fname")) {
        // The first index entry with an owner whose definition is this very node names the file;
        // entries numbered kAliasEntryFile belong to alias files, every other one to a script
        // file.
        for (const AliasIndexEntry& e : alias_index_head(alias_index_head_of(found_name))) {
            if (e.definition != def || !e.owner)
                continue;
            if (e.number == kAliasEntryFile)
                out = static_cast<const AliasFile*>(e.owner)->path;
            else
                out = static_cast<const ScriptFile*>(e.owner)->path;
            break;
        }
    }
    return ident_result(call, out);
}

// Same positional and count rule as id_alias, over the remote list, counting only entries of kind
// kRemoteScript. Quotes are stripped before the empty test, so a quoted empty argument gives
// nothing.
int id_script_of(IdentCall& call)
{
    std::string out;
    std::string a = ident_arg(call, 0);
    text_strip_quotes(a);
    if (a.empty())
        return ident_result(call, out);
    if (arg_is_integer(a)) {
        const long n = index_of(a);
        long seen = 0;
        for (ScriptFile* f = remote_list; f; f = f->next) {
            if (f->kind != kRemoteScript)
                continue;
            if (++seen == n && n >= 1) {
                out = f->path;
                return ident_result(call, out);
            }
        }
        if (n <= 0)
            out = std::to_string(seen);
    } else if (ScriptFile* f = remote_file_find(a, kRemoteScript)) {
        out = f->path;
    }
    return ident_result(call, out);
}

// Keeps the path up to and including its last '/': "/a/b.ini" gives "/a/", and a path without a
// slash gives "".
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "script", "scriptdir...", "scriptline" and "script..." without "(".
int id_script(IdentCall& call)
{
    std::string_view word = call.token->text;
    const std::size_t at = text_find_nocase(word, "script");
    // rest is whatever follows "script" in the word; without "script" it is empty and only the
    // file branch can answer.
    std::string_view rest = at == std::string_view::npos ? std::string_view() : word.substr(at + 6);
    const ScriptFile* file = call.args ? call.args->script : nullptr;
    // A script that is no longer live counts as no script at all.
    if (file && !remote_script_file_is_live(file))
        file = nullptr;
    std::string& out = *call.value;
    // Only the exact word "scriptline" gives the line number; "scriptlinex" falls through to the
    // file branch and gives the path followed by "linex".
    if (rest.size() >= 4 && text_equal_nocase(rest.substr(0, 4), "line") && rest.size() == 4) {
        out = std::to_string(script_running_line_number(call));
    } else if (rest.size() >= 3 && text_equal_nocase(rest.substr(0, 3), "dir")) {
        // Without a live script the folder comes from the main settings file, and any text after
        // "dir" is appended to the folder.
        out = folder_of(file ? file->path : main_ini_path);
        out += rest.substr(3);
    } else if (file) {
        out = file->path;
        out += rest;
    }
    return 2;
}

// Counts group-on and group-off lines over all remote scripts in list order, so an index runs
// across files. A leading digit selects by index; any other argument, "#name" included, is matched
// against the first word of the group line without case.
int id_group(IdentCall& call)
{
    std::string out;
    const std::string& a = ident_arg(call, 0);
    if (a.empty())
        return ident_result(call, out);
    const bool by_index = a[0] >= '0' && a[0] <= '9';
    const long n = by_index ? index_of(a) : 0;
    long seen = 0;
    const StringNode* found = nullptr;
    const ScriptFile* found_file = nullptr;
    // The !found test stops the outer walk once the inner loop has taken a match.
    for (ScriptFile* f = remote_list; f && !found; f = f->next) {
        if (f->kind != kRemoteScript)
            continue;
        for (StringNode* line = f->lines; line; line = line->next) {
            const int kind = static_cast<int>(line->extra[kLineClass]);
            if (kind != kLineGroupOn && kind != kLineGroupOff)
                continue;
            ++seen;
            if ((by_index && n >= 1 && seen == n) || (!by_index && text_equal_nocase(first_word(line->text), a))) {
                found = line;
                found_file = f;
                break;
            }
        }
    }
    if (!found) {
        // Not found: an index of 0 or below gives the number of groups seen, anything else gives
        // nothing.
        if (by_index && n <= 0)
            out = std::to_string(seen);
        return ident_result(call, out);
    }
    const std::string_view prop = ident_property(call);
    const char* status = found->extra[kLineClass] == kLineGroupOn ? "on" : "off";
    if (text_equal_nocase(prop, "status"))
        out = status;
    else if (text_equal_nocase(prop, "name"))
        out = first_word(found->text);
    else if (text_equal_nocase(prop, "fname"))
        out = found_file->path;
    else if (prop.empty())
        out = a[0] == '#' ? std::string(status) : first_word(found->text);
    return ident_result(call, out);
}

int id_ini(IdentCall& call)
{
    std::string name = ident_arg(call, 0);
    text_strip_quotes(name);
    std::string path, out;
    // An empty name or one that cannot be resolved to a file is error 6; three arguments mean an
    // item is asked for as well as a section.
    if (name.empty() || !file_resolve_file_path(name, path))
        return ident_error(call.token, call.work, 6);
    const bool has_item = ident_arg_count(call) == 3;
    ini_position(path, ident_arg(call, 1), has_item, ident_arg(call, 2), out);
    return ident_result(call, out);
}

// $wavedir, $mididir and $mp3dir: the folder and whatever follows the word.
int id_sound_dir(IdentCall& call)
{
    // Leading '$' characters are dropped and the rest is matched by prefix, so "wavedirx" gives
    // the wave folder followed by "x"; a word matching none of the three leaves call.value
    // unchanged.
    std::string_view word = call.token->text;
    const std::size_t at = word.find_first_not_of('$');
    word.remove_prefix(at == std::string_view::npos ? word.size() : at);
    const std::string* folder = nullptr;
    std::size_t len = 0;
    if (word.size() >= 7 && text_equal_nocase(word.substr(0, 7), "wavedir")) {
        folder = &main_settings.waves_dir;
        len = 7;
    } else if (word.size() >= 7 && text_equal_nocase(word.substr(0, 7), "mididir")) {
        folder = &main_settings.midis_dir;
        len = 7;
    } else if (word.size() >= 6 && text_equal_nocase(word.substr(0, 6), "mp3dir")) {
        folder = &main_settings.mp3s_dir;
        len = 6;
    }
    if (folder) {
        *call.value = *folder;
        *call.value += word.substr(len);
    }
    return 2;
}

int id_dccignore(IdentCall& call)
{
    // The filter's own test answers, so that a name is judged as the offers
    // of it are (Turkish letters in either case).
    std::string out;
    const std::string& a = ident_arg(call, 0);
    if (a.empty())
        return ident_result(call, out);
    // An integer of 0 or below asks the filter test, in mode 2, for a count; one from 1 has mode 1
    // write into out for that index.
    if (arg_is_integer(a)) {
        const long n = index_of(a);
        std::string unused;
        if (n <= 0)
            out = std::to_string(dcc_ignore_test(unused, 2, 0));
        else if (n <= 0x7fffffff)
            dcc_ignore_test(out, 1, static_cast<int>(n));
        return ident_result(call, out);
    }
    std::string name = a;
    // Only the part after the last '/' or '\' is judged, so "C:\dl\x.exe" is tested as "x.exe".
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Passes: the filter is on and does not refuse the name.
    out = ident_truth(opt(OPT_DCC_FILTER_MODE) != 0 && dcc_ignore_test(name, 0, 0) == 0);
    return ident_result(call, out);
}

} // namespace

// Returns 0 when there are no evaluation arguments, none of the three running fields is set, or
// script_line_place fails; the file name it fills is not used.
int script_running_line_number(const IdentCall& call)
{
    const EvalArgs* a = call.args;
    if (!a || (!a->running_line && !a->running_first && !a->running_definition))
        return 0;
    int number = 0;
    std::string file;
    if (!script_line_place(a->running_line, a->running_first, a->running_definition, &number, &file))
        return 0;
    return number;
}

namespace {

// A section line: "[" first, and only blanks after its last "]".
bool section_line(std::string_view line, std::string* name)
{
    if (line.empty() || line[0] != '[')
        return false;
    const std::size_t close = line.rfind(']');
    // The name is everything between the first and the last bracket, so "[a]b]" is the section
    // "a]b".
    if (close == std::string_view::npos || close == 0)
        return false;
    for (std::size_t i = close + 1; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t')
            return false;
    if (name)
        *name = std::string(line.substr(1, close - 1));
    return true;
}

// Names compare as the settings reader compares them ($readini, /writeini):
// the case of Turkish letters ignored too, the dotless ı apart from i.
bool same_section(const std::string& in_file, const std::string& asked)
{
    if (text_equal_folded(in_file, asked))
        return true;
    // Without a '~' on either side the folded comparison above is final; otherwise '~' in both
    // names is read as ']', so an asked "a~b" matches a section written "a]b".
    if (in_file.find('~') == std::string::npos && asked.find('~') == std::string::npos)
        return false;
    std::string a = in_file, b = asked;
    for (char& c : a)
        if (c == '~')
            c = ']';
    for (char& c : b)
        if (c == '~')
            c = ']';
    return text_equal_folded(a, b);
}

} // namespace

// Without an item: an index gives the Nth section's name, or the section count for 0; a name gives
// its 1-based number, or "0". With an item the same rule applies to the keys of the matched
// section, and a missing section gives nothing. out is cleared first, so every early return leaves
// either the answer or an empty string.
void ini_position(const std::string& path, const std::string& section, bool has_item, const std::string& item,
                  std::string& out)
{
    out.clear();
    const bool section_index = arg_is_integer(section);
    long sn = section_index ? index_of(section) : 0;
    if (sn < 0)
        sn = 0;
    // Device paths are opened as an empty path, which fails, so they answer as a missing file
    // does.
    std::ifstream in(file_is_device(path) ? std::string() : path, std::ios::binary);
    if (!in) {
        // An unreadable file still answers a count request (section index 0) with "0"; every other
        // request gets nothing.
        if (section_index && sn == 0)
            out = "0";
        return;
    }
    const bool item_index = has_item && arg_is_integer(item);
    long in_ = item_index ? index_of(item) : 0;
    if (in_ < 0)
        in_ = 0;
    std::string line, name;
    long sections = 0, items = 0;
    bool inside = false;
    bool first = true;
    while (std::getline(in, line)) {
        // The byte-order mark some editors put before the first line is no
        // text of it, as the settings reader takes it.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        // Overlong lines are cut to kLongText before the line-end characters are trimmed.
        if (line.size() > kLongText)
            line.resize(kLongText);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (section_line(line, &name)) {
            // A section header met after the match ends that section's items.
            if (inside)
                break;   // the section found ended
            ++sections;
            const bool match = section_index ? (sn >= 1 && sections == sn) : same_section(name, section);
            if (match) {
                if (!has_item) {
                    out = section_index ? name : std::to_string(sections);
                    return;
                }
                inside = true;
            }
            continue;
        }
        if (!inside)
            continue;
        const std::size_t eq = line.find('=');
        // Lines without '=' are not items and take no number.
        if (eq == std::string::npos)
            continue;
        ++items;
        if (item_index) {
            if (in_ >= 1 && items == in_) {
                out = line.substr(0, eq);
                return;
            }
        } else if (text_equal_folded(std::string_view(line).substr(0, eq), item)) {
            out = std::to_string(items);
            return;
        }
    }
    if (!has_item) {
        // End of file without an item: index 0 gives the section total, an index past the end
        // gives nothing, and a name never met gives "0".
        out = section_index ? (sn == 0 ? std::to_string(sections) : std::string()) : "0";
        return;
    }
    if (!inside)
        return;   // no such section
    // Inside the matched section: item index 0 gives the number of keys, an index past the end
    // gives nothing, and a key never met gives "0".
    out = item_index ? (in_ == 0 ? std::to_string(items) : std::string()) : "0";
}

// Binds each handler to its family name; the sound words are registered one at a time with
// kIdentPrefix, and id_sound_dir appends whatever text follows the word.
void script_identifiers_register()
{
    ident_register_family("id_alias", id_alias);
    ident_register_family("id_isalias", id_isalias);
    ident_register_family("id_script_of", id_script_of);
    ident_register_family("id_script", id_script);
    ident_register_family("id_group", id_group);
    ident_register_family("id_ini", id_ini);
    ident_register_family("id_dccignore", id_dccignore);
    // The sound folders; the devices of the same family wait for the media
    // part.
    for (const char* name : {"wavedir", "mididir", "mp3dir"})
        ident_register(name, id_sound_dir, 0, kIdentPrefix);
}
