/*
 * Keeps the loaded alias files as a linked list in load order, each read from its "[aliases]"
 * section, plus a name index over their definitions and over the aliases of loaded, undamaged
 * script files. alias_file_scan tags each line with its depth, kind, owner and a link to the next
 * definition. alias_index_rebuild then refills 27 buckets, file definitions before script ones,
 * and alias_store_find searches the bucket of a name's first letter. Load, reload and mode 0/1
 * unloads rebuild the index afterwards, and freeing clears it first, because index entries point
 * at lines that those calls replace or free. The list is written to section "afiles" of the main
 * settings file as keys n0, n1, ..., and the current file's position is stored in an option.
 */
#include "script/stores/alias_files.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/text_buffer.h"
#include "core/files.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "platform/platform_utils.h"
#include "script/eval/evaluate.h"
#include "script/events/remote_files.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

// Loaded alias files in list order. The order sets which file definition wins a lookup and is the
// position stored for the current file.
AliasFile* alias_files_head = nullptr;
// Set to 1 after each load, unload and list save.
int script_watch_recheck = 0;
// Raised on every index clear, entry add and file scan. It starts at 1.
unsigned long alias_generation = 1;

namespace {

// Buckets of index entries: 0..25 for names whose first character is a letter A..Z in either case,
// 26 for every other first character and for the empty name.
std::array<std::vector<AliasIndexEntry>, 27> alias_heads;



// Case-insensitive prefix test; false when t is shorter than p.
bool starts_nocase(std::string_view t, std::string_view p)
{
    return t.size() >= p.size() && text_equal_nocase(t.substr(0, p.size()), p);
}

std::string_view skip_blanks(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    return t.substr(i);
}

// True when the last non-blank characters are "$&", as in "echo a $&  ". A lone "&" or a
// blank-only line gives false.
bool ends_in_dollar_amp(std::string_view t)
{
    std::size_t e = t.find_last_not_of(' ');
    return e != std::string_view::npos && e >= 1 && t[e] == '&' && t[e - 1] == '$';
}

// Two blanks per enclosing block level (a line that begins with "}" stands
// at the level of its opening line), two more after a line ending in "$&".
// Lines inside a "/*" ... "*/" block are left as they are.
void reindent_lines(StringNode* first)
{
    // counter carries script_line_comment_kind's state from line to line, so the lines must be
    // visited in order from the first.
    int counter = 0;
    int depth = 0;
    bool continued = false;
    for (StringNode* n = first; n; n = n->next) {
        int state = script_line_comment_kind(n->text, &counter);
        if (state == 4 || state == 3)
            continue;
        std::string_view body = skip_blanks(n->text);
        // A closing line drops one level, never below 0, and depth itself changes only after the
        // line: "alias x {" at level 0 puts the next line at 2 blanks and its "}" back at 0.
        int level = depth;
        if (!body.empty() && body[0] == '}' && level > 0)
            --level;
        if (continued)
            ++level;
        // At most 64 levels, which is at most 128 leading blanks.
        if (level > 64)
            level = 64;
        std::string text(static_cast<std::size_t>(level) * 2, ' ');
        text.append(body);
        // Indenting can push a line past the limit, so it is cut back to kLongText.
        utf8_cut(text, kLongText);
        n->text = std::move(text);
        // Measured on the unindented body, so only the next line gets the extra level, and a run
        // of continued lines does not stack levels.
        continued = ends_in_dollar_amp(body);
        // Only lines of state 0 count braces, so braces in lines of other states leave the depth
        // alone. An unmatched "}" is clamped at 0.
        if (state == 0) {
            depth = script_brace_depth(body, depth, 0);
            if (depth < 0)
                depth = 0;
        }
    }
}

// Each free raises live_generation and then hands the record to script_free_file_when_idle instead
// of deleting it here.
void free_file(AliasFile* f)
{
    ++live_generation;
    script_free_file_when_idle(f);
}

// Walks a pointer to the link, so the head needs no special case. A record not in the list only
// has its next pointer cleared.
void unlink_file(AliasFile* f)
{
    ++live_generation;
    AliasFile** pp = &alias_files_head;
    while (*pp && *pp != f)
        pp = &(*pp)->next;
    if (*pp)
        *pp = f->next;
    f->next = nullptr;
}

// The name of the definition on an alias-file line (empty when none).
std::string_view file_def_name(const StringNode* n)
{
    // Uses the same prefix skip and first-blank cut as alias_file_scan, so the indexed name is the
    // word that scan found on the definition line.
    std::string_view t = n->text;
    std::string_view rest = t.substr(script_line_skip_prefix(t, nullptr, nullptr));
    return rest.substr(0, rest.find(' '));
}

void index_add(std::string_view name, int number, StringNode* def, const void* owner)
{
    // The generation rises even when the empty name is then refused.
    ++alias_generation;
    if (name.empty())
        return;
    AliasIndexEntry e;
    // The stored name is cut to kShortText. ascii is cached so that alias_store_find can compare
    // two ASCII names without folding.
    e.name.assign(name.substr(0, kShortText));
    e.number = number;
    e.definition = def;
    e.owner = owner;
    e.ascii = text_is_ascii(e.name);
    alias_heads[static_cast<std::size_t>(alias_index_head_of(name))].push_back(std::move(e));
}

// The alias lines of a script file: "alias " at the top level, an optional
// "-l " (local), then the name. Lines of a group that is off are skipped.
void index_script(const AliasScriptRef& ref)
{
    int counter = 0;
    int depth = 0;
    std::string group_off;   // name of the group that is switched off, or empty
    for (StringNode* n = ref.lines; n; n = n->next) {
        int state = script_line_comment_kind(n->text, &counter);
        if (state != 0)
            continue;
        std::string_view body = skip_blanks(n->text);
        if (body.empty())
            continue;
        // Inside a block only the depth is followed, so an "alias" line within another block's
        // braces is not indexed.
        if (depth > 0) {
            depth = script_brace_depth(body, depth, 0);
            if (depth < 0)
                depth = 0;
            continue;
        }
        // "#name off" stops indexing until any "#... on" or a "#name end" of that same group. For
        // example, "#tools off", "alias a ...", "#tools end" leaves a out. Only the last group
        // switched off is remembered.
        if (body[0] == '#') {
            std::size_t blank = body.find(' ');
            std::string_view group = body.substr(0, blank);
            std::string_view word = blank == std::string_view::npos ? std::string_view()
                                                                    : skip_blanks(body.substr(blank));
            word = word.substr(0, word.find(' '));
            if (text_equal_nocase(word, "off"))
                group_off.assign(group);
            else if (text_equal_nocase(word, "on") ||
                     (text_equal_nocase(word, "end") && text_equal_nocase(group, group_off)))
                group_off.clear();
            continue;
        }
        std::string_view rest;
        // Default kind for a script alias. "-l" makes it local, and alias_store_find offers a
        // local alias only to its own script.
        int number = kAliasEntryScript;
        if (starts_nocase(body, "alias ")) {
            rest = skip_blanks(body.substr(6));
            if (starts_nocase(rest, "-l ")) {
                number = kAliasEntryLocal;
                rest = rest.substr(3);
            }
            std::size_t blank = rest.find(' ');
            std::string_view name = rest.substr(0, blank);
            std::string_view after = blank == std::string_view::npos ? std::string_view()
                                                                     : skip_blanks(rest.substr(blank));
            if (group_off.empty() && !name.empty())
                index_add(name, number, n, ref.file);
            // Braces are counted from the text after the name, so "alias x {" opens a block whose
            // lines the depth branch then skips.
            depth = script_brace_depth(after, 0, 0);
        } else {
            // Other top-level lines can open blocks too; counting them keeps their inner lines
            // from being read as top-level aliases.
            depth = script_brace_depth(body, 0, 0);
        }
        if (depth < 0)
            depth = 0;
    }
}

// A candidate for a fresh name must be absent both on disk and from the loaded list, since a
// loaded file may not exist on disk yet.
bool path_exists_or_loaded(const std::string& p)
{
    if (file_exists(p, 1))
        return true;
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (text_equal_nocase(f->path, p))
            return true;
    return false;
}

} // namespace

std::vector<AliasScriptRef> alias_script_files()
{
    std::vector<AliasScriptRef> out;
    // Damaged scripts are left out, so none of their aliases reaches the index.
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->kind == kRemoteScript && !f->damaged)
            out.push_back(AliasScriptRef{f, f->lines, f->path});
    return out;
}

int alias_index_head_of(std::string_view name)
{
    // Examples: "echo" and "Echo" both map through 'E' to 4. "_x", "9a" and the empty name fall
    // outside A..Z and give 26.
    if (name.empty())
        return 26;
    char c = name[0];
    // For a multibyte first character, only that one UTF-8 sequence is case-folded and its first
    // byte used. An ASCII letter there picks its bucket; any other byte lands in 26.
    if (static_cast<unsigned char>(c) >= 0x80) {
        const int n = utf8_sequence_at(name, 0);
        const std::string first = text_fold_case(name.substr(0, n > 0 ? static_cast<std::size_t>(n) : 1), false);
        c = first.empty() ? '\0' : first[0];
    }
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    int h = c - 'A';
    return (h >= 0 && h <= 25) ? h : 26;
}

const std::vector<AliasIndexEntry>& alias_index_head(int head)
{
    // An out-of-range head reads bucket 26.
    if (head < 0 || head > 26)
        head = 26;
    return alias_heads[static_cast<std::size_t>(head)];
}

void alias_index_clear(int)
{
    ++alias_generation;
    for (auto& h : alias_heads)
        h.clear();
}

void alias_index_rebuild()
{
    // File definitions go in before script aliases, in list order. In each bucket, a file
    // definition therefore precedes a script alias of the same name, and an earlier file's
    // definition precedes a later one's.
    alias_index_clear(1);
    for (AliasFile* f = alias_files_head; f; f = f->next)
        for (StringNode* n = f->lines; n; n = n->next)
            if (n->extra[kLineKind] == 1)
                index_add(file_def_name(n), kAliasEntryFile, n, f);
    for (const AliasScriptRef& ref : alias_script_files())
        index_script(ref);
}

bool alias_entry_named(const AliasIndexEntry& e, std::string_view name)
{
    return text_equal_folded(e.name, name);
}

StringNode* alias_store_find(std::string_view line, std::string* name_out, ScriptFile* script)
{
    // The name is the first word after the line's prefix, cut to kLongText. name_out receives it
    // even when it is empty, and then the lookup returns null.
    std::string_view rest = line.substr(script_line_skip_prefix(line, nullptr, nullptr));
    std::string_view name = rest.substr(0, rest.find(' '));
    if (name.size() > kLongText)
        name = name.substr(0, kLongText);
    if (name_out)
        name_out->assign(name);
    if (name.empty())
        return nullptr;
    const std::vector<AliasIndexEntry>& head = alias_heads[static_cast<std::size_t>(alias_index_head_of(name))];
    // Names of ASCII alone (nearly all) compare in place; any other takes
    // the folding of every letter.
    const bool ascii = text_is_ascii(name);
    auto named = [ascii, name](const AliasIndexEntry& e) {
        return ascii && e.ascii ? text_equal_nocase(e.name, name) : alias_entry_named(e, name);
    };
    // With a script, that script's own entries, local or not, are searched first. This is the only
    // pass that can return a local alias.
    if (script) {
        for (const AliasIndexEntry& e : head)
            if (e.number != kAliasEntryFile && e.owner == script && named(e))
                return e.definition;
    }
    // Otherwise the first non-local entry in bucket order wins, so an alias-file definition comes
    // before any script's alias of the same name.
    for (const AliasIndexEntry& e : head)
        if (e.number != kAliasEntryLocal && named(e))
            return e.definition;
    return nullptr;
}

void alias_file_scan(AliasFile* file)
{
    // The generation rises even for a null file.
    ++alias_generation;
    if (!file)
        return;
    // The lines are re-indented and their comment states tagged before the walk below reads
    // kLineComment.
    reindent_lines(file->lines);
    script_line_comment_state(file->lines);
    int depth = 0;
    // prev_def starts at the first line, so the first line links to the first definition even when
    // it is not one itself. After that, each definition links to the next one through
    // kAliasLineNextDef.
    StringNode* prev_def = file->lines;
    for (StringNode* n = file->lines; n; n = n->next) {
        // Every field is reset and the owner set on every line, comments and block lines included,
        // before any line is skipped.
        n->extra[kLineDepth] = depth;
        n->extra[kLineKind] = 0;
        n->extra[kLineScript] = 0;
        n->extra[kAliasLineLetter] = 0;
        n->extra[kAliasLineNameLen] = 0;
        n->extra[kAliasLineNextDef] = 0;
        n->extra[kAliasLineOwner] = reinterpret_cast<std::intptr_t>(file);
        if (n->extra[kLineComment] != 0)
            continue;
        std::string_view t = n->text;
        std::string_view rest = t.substr(script_line_skip_prefix(t, nullptr, nullptr));
        if (rest.empty())
            continue;
        // Block lines only move the depth. Here the full text t is counted, while top-level lines
        // are counted from rest.
        if (depth > 0) {
            depth = script_brace_depth(t, depth, 0);
            if (depth < 0)
                depth = 0;
            continue;
        }
        // An "alias " line is no alias-file definition; only its braces are followed.
        if (starts_nocase(rest, "alias ")) {
            depth = script_brace_depth(rest, depth, 0);
            if (depth < 0)
                depth = 0;
            continue;
        }
        std::size_t blank = rest.find(' ');
        // A one-word line gets letter mark 1 but kind 0, so it is not indexed.
        if (blank == std::string_view::npos) {
            n->extra[kAliasLineLetter] = 1;
            continue;
        }
        std::string_view name = rest.substr(0, blank);
        // Example: "Greet echo hi" gives letter 'g', name length 5 and kind 1.
        n->extra[kAliasLineLetter] = static_cast<unsigned char>(text_lower_char(name[0]));
        n->extra[kAliasLineNameLen] = static_cast<std::intptr_t>(name.size());
        n->extra[kLineKind] = 1;
        if (prev_def && prev_def != n)
            prev_def->extra[kAliasLineNextDef] = reinterpret_cast<std::intptr_t>(n);
        prev_def = n;
        std::string_view after = skip_blanks(rest.substr(blank));
        // Only a "{" right after the blanks that follow the name opens a block.
        if (!after.empty() && after[0] == '{') {
            depth = script_brace_depth(after, 0, 0);
            if (depth < 0)
                depth = 0;
        }
    }
    if (file->damaged) {
        // Read damaged: none of its aliases is indexed, so none of its lines
        // runs until the file is mended and read again.
        for (StringNode* n = file->lines; n; n = n->next)
            n->extra[kLineKind] = 0;
    }
}

std::string alias_file_name_part(const std::string& path)
{
    // Expects "/" separators; a path without "/" is returned whole.
    std::size_t s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

AliasFile* alias_file_find(const std::string& path_in)
{
    if (path_in.empty())
        return nullptr;
    std::string path = path_in;
    file_fix_slashes(path);
    std::string full = path;
    file_abs_settings_dir(full);
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (text_equal_nocase(f->path, full) || file_same_path(f->path, full))
            return f;
    // A bare name with no "/" that did not match as a settings-folder path matches the first
    // loaded file of that file name in any folder.
    if (path.find('/') == std::string::npos) {
        for (AliasFile* f = alias_files_head; f; f = f->next)
            if (text_equal_nocase(alias_file_name_part(f->path), path))
                return f;
    }
    return nullptr;
}

int alias_file_is_loaded(const AliasFile* file)
{
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (f == file)
            return 1;
    return 0;
}

int alias_files_count()
{
    int n = 0;
    for (AliasFile* f = alias_files_head; f; f = f->next)
        ++n;
    return n;
}

AliasFile* alias_file_current()
{
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (f->current)
            return f;
    if (alias_files_head)
        alias_files_head->current = 1;
    return alias_files_head;
}

void alias_files_free()
{
    // The index is cleared first, because its entries point into the lines of the files freed
    // below.
    alias_index_clear(1);
    while (alias_files_head) {
        AliasFile* f = alias_files_head;
        alias_files_head = f->next;
        free_file(f);
    }
}

AliasFile* alias_file_load(const std::string& path_in)
{
    if (path_in.empty())
        return nullptr;
    std::string path = path_in;
    file_fix_slashes(path);
    file_abs_settings_dir(path);
    // A path longer than kMediumText is cut to that length before it is compared and loaded.
    if (path.size() > kMediumText)
        path.resize(kMediumText);

    AliasFile* successor = nullptr;
    bool had_old = false;
    int current = 0;
    int top = 0;
    int caret = 0;
    // A file with the same path is replaced: its current flag, its editor position and its slot in
    // the list (before its old successor) carry over to the new record.
    for (AliasFile* f = alias_files_head; f; f = f->next) {
        if (text_equal_nocase(f->path, path) || file_same_path(f->path, path)) {
            successor = f->next;
            current = f->current;
            top = f->editor_top;
            caret = f->editor_caret;
            had_old = true;
            unlink_file(f);
            free_file(f);
            break;
        }
    }

    auto* file = new AliasFile;
    file->path = path;
    file->id = win_alloc_id();
    file->current = current;
    file->editor_top = top;
    file->editor_caret = caret;
    file->lines = ini_load_list_file(path, "[aliases]", 1, 0);
    file->damaged = script_loaded_file_check(file->lines, path);
    file->file_time = file_write_time(path);
    alias_file_scan(file);

    AliasFile** pp = &alias_files_head;
    // With no old record, or when the old one was last, the walk reaches the end and the new file
    // is appended.
    while (*pp && (!had_old || *pp != successor))
        pp = &(*pp)->next;
    file->next = *pp;
    *pp = file;

    // The new file is kept even when it has no lines and no file on disk. The index is rebuilt
    // because the old record's lines are gone.
    alias_files_prune(file);
    alias_index_rebuild();
    script_watch_recheck = 1;
    return file;
}

AliasFile* alias_file_unload(AliasFile* file, int mode)
{
    // A pointer that is not in the list changes nothing and returns the head.
    if (!alias_file_is_loaded(file))
        return alias_files_head;
    // prev is found before unlinking, so the result is the record that followed the unloaded one.
    AliasFile* prev = nullptr;
    for (AliasFile* f = alias_files_head; f && f != file; f = f->next)
        prev = f;
    std::string old_path = file->path;
    unlink_file(file);
    free_file(file);
    script_watch_recheck = 1;
    // Mode 2 skips the replacement file, the pruning and the index rebuild. alias_files_prune uses
    // this mode, and its callers in this file rebuild the index after it.
    if (mode == 2)
        return prev ? prev->next : alias_files_head;
    // Mode 0 never leaves the list empty. For example, unloading "/s/my.ini" as the last file
    // loads the first of "/s/aliases1.ini", "/s/aliases2.ini", ... that is neither on disk nor
    // loaded.
    if (mode == 0 && !alias_files_head) {
        std::string folder;
        std::string ext;
        std::size_t slash = old_path.find_last_of('/');
        folder = slash == std::string::npos ? settings_dir : old_path.substr(0, slash + 1);
        std::string name = alias_file_name_part(old_path);
        std::size_t dot = name.find_last_of('.');
        if (dot != std::string::npos)
            ext = name.substr(dot);
        for (unsigned n = 1; n < 100000; ++n) {
            std::string p = folder + "aliases" + std::to_string(n) + ext;
            if (!path_exists_or_loaded(p)) {
                alias_file_load(p);
                break;
            }
        }
    }
    if (mode == 0)
        alias_files_prune(nullptr);
    alias_index_rebuild();
    return prev ? prev->next : alias_files_head;
}

void alias_files_prune(AliasFile* keep)
{
    // The scan restarts after each unload because the list it walks has changed. It stops once a
    // single file remains, so pruning never empties the list.
    bool again = true;
    while (again) {
        again = false;
        if (alias_files_count() <= 1)
            return;
        for (AliasFile* f = alias_files_head; f; f = f->next) {
            // Only records with no lines whose path is missing on disk are dropped, and never
            // keep.
            if (f != keep && !f->lines && !file_exists(f->path, 1)) {
                alias_file_unload(f, 2);
                again = true;
                break;
            }
        }
    }
}

int alias_file_save(const std::string* new_path, AliasFile* file)
{
    if (!alias_file_is_loaded(file))
        return 0;
    // read_from keeps the path the lines were read from for ini_save_list_file when the file is
    // saved under a new path.
    const std::string read_from = file->path;
    if (new_path && !new_path->empty()) {
        std::string p = *new_path;
        file_fix_slashes(p);
        file_abs_settings_dir(p);
        // A new path longer than kMediumText fails with nothing written and the path left
        // unchanged.
        if (p.size() > kMediumText)
            return 0;
        file->path = p;
    }
    if (opt(OPT_SCRIPT_BACKUP) && file_exists(file->path, 1))
        file_backup(file->path);
    int ok = ini_save_list_file(file->path, "[aliases]", file->lines, read_from);
    // An empty list leaves no file behind when there was none; make sure a
    // saved file exists so that the list keeps it.
    if (ok && !file->lines && !file_exists(file->path, 1))
        file_safe_save(file->path, std::string(), 0);
    // The write time is read back whether or not the save worked, and it is copied to other
    // records with the same path.
    file->file_time = file_write_time(file->path);
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (f != file && text_equal_nocase(f->path, file->path))
            f->file_time = file->file_time;
    if (ok) {
        file->modified = 0;
        file->reload_pending = 0;
        file->editor_before.clear();
        // -1 marks that no editor-replaced lines are held; alias_files_reload_pending checks for
        // this value.
        file->editor_before_modified = -1;
    }
    // The list is rewritten even after a failed save, so a changed path is still recorded.
    alias_files_save_list(0);
    return ok;
}

int alias_files_save_list(int mode)
{
    int index = 0;
    int position = 0;
    int ok = 1;
    // Example: three files with the second current write n0..n2, store index 1 and delete keys
    // from n3 on, which drops keys left over from a longer list.
    for (AliasFile* f = alias_files_head; f; f = f->next, ++position) {
        if (f->current)
            index = position;
        // A failed file save or key write makes the result 0, but the loop goes on.
        if ((mode == 1 || mode == 2) && f->modified) {
            if (opt(OPT_SCRIPT_BACKUP) && file_exists(f->path, 1))
                file_backup(f->path);
            if (ini_save_list_file(f->path, "[aliases]", f->lines)) {
                f->modified = 0;
                f->reload_pending = 0;
                f->file_time = file_write_time(f->path);
            } else {
                ok = 0;
            }
        }
        std::string key = "n" + std::to_string(position);
        std::string rel = file_relative_to_settings_dir(f->path);
        if (!ini_write("afiles", key.c_str(), rel.c_str(), main_ini_path))
            ok = 0;
    }
    if (!ini_delete_numbered_from("afiles", "n", position, main_ini_path))
        ok = 0;
    script_watch_recheck = 1;
    // Mode 2 leaves the current-file option and the options file untouched.
    if (mode == 0 || mode == 1) {
        opt_set(OPT_ALIAS_FILE_INDEX, index);
        ini_save_options();
    }
    return ok;
}

void alias_files_reload_pending()
{
    for (AliasFile* f = alias_files_head; f; f = f->next) {
        if (!f->reload_pending)
            continue;
        strlist_free(&f->lines);
        if (f->editor_before_modified >= 0) {
            // Back to the lines the editor replaced: what /alias changed
            // before and is not on disk yet stays.
            f->lines = strlist_from_texts(f->editor_before);
            f->modified = f->editor_before_modified;
        } else {
            f->lines = ini_load_list_file(f->path, "[aliases]", 1, 0);
            f->damaged = script_loaded_file_check(f->lines, f->path);
            f->file_time = file_write_time(f->path);
            // The lines are the disk's again: nothing is left to save.
            f->modified = 0;
        }
        f->editor_before.clear();
        f->editor_before_modified = -1;
        alias_file_scan(f);
        f->reload_pending = 0;
    }
    // One rebuild after all files, since each rescan replaced lines that the index pointed to.
    alias_index_rebuild();
}

int alias_files_load_all()
{
    alias_files_free();
    int loaded = 0;
    // Keys are read from n0 upward, and the first empty value ends the list, so keys after a gap
    // are never read. Listed paths that are missing on disk are skipped.
    for (int i = 0; i < 100000; ++i) {
        std::string key = "n" + std::to_string(i);
        std::string value;
        ini_read("afiles", key.c_str(), "", value, kMediumTextSize, main_ini_path);
        if (value.empty())
            break;
        file_fix_slashes(value);
        file_abs_settings_dir(value);
        if (file_exists(value, 1) && alias_file_load(value))
            ++loaded;
    }
    // When nothing loaded, "aliases.ini" in the settings folder is loaded, even if it is absent,
    // and the list is rewritten to name it.
    if (loaded == 0) {
        alias_file_load(settings_dir + "aliases.ini");
        alias_files_save_list(0);
    }
    // An index past the end leaves no file flagged; alias_file_current then makes the head
    // current.
    int index = opt(OPT_ALIAS_FILE_INDEX);
    int position = 0;
    for (AliasFile* f = alias_files_head; f; f = f->next, ++position)
        f->current = (position == index) ? 1 : 0;
    alias_file_current();
    return 1;
}

void alias_files_install()
{
    // The listener slot is static, so repeated calls pass add_once the same slot.
    static int load_listener = 0;
    settings_loaded.add_once(load_listener, kLoadAliasFiles, [](SettingsLoad&) { alias_files_load_all(); });
}
