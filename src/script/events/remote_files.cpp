// Remote script files: list, classifier, load, unload, save, LOAD/START.
#include "script/events/remote_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "model/connection.h"
#include "model/window_record.h"

#include "core/text_buffer.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "script/eval/evaluate.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/stores/alias_files.h"
#include "script/stores/timers.h"
#include "script/stores/variables.h"

// Head of the singly linked list of loaded records: insert_at, unlink_record and
// remote_files_free_all are the only code here that relinks it, and remote_files_load_all fills it
// users first, then variables, then scripts.
ScriptFile* remote_list = nullptr;
unsigned remote_list_generation = 0;

namespace {

// The alias files are script files too: script_file_by_id and the liveness
// test know them. Their records have their own type: the answer for one of
// them is only compared or tested, never read.
ScriptFile* alias_file_by_id(int id)
{
    for (AliasFile* a = alias_files_head; a; a = a->next)
        if (a->id == id)
            return reinterpret_cast<ScriptFile*>(a);
    return nullptr;
}

int alias_file_is_live(const ScriptFile* file)
{
    const void* p = file;
    for (AliasFile* a = alias_files_head; a; a = a->next)
        if (static_cast<const void*>(a) == p)
            return 1;
    return 0;
}

// The last id handed out; next_id goes on from it rather than starting again at 1, so a freed id
// is reused only after the counter wraps.
int g_next_id = 0;
// Cleared while remote_files_load_all runs so that each script it loads skips reindex_all; the
// full list is indexed once at the end instead.
int g_loading_complete = 1;
// The index of the selected record as last written by remote_files_save_list; when no record is
// selected it keeps its previous value.
int g_selection_index = 0;
// Set while script_fire_load_start fires handlers, so a /load inside a LOAD or START handler does
// not fire them again from inside itself.
int g_fire_busy = 0;

// Cycles through 1..14999 and skips ids already used by a remote or alias record; 15000 tries
// cover the whole range, so 0 comes back only when every id is taken. For example, after 14999 the
// next candidate is 1.
int next_id()
{
    for (int tries = 0; tries < 15000; ++tries) {
        g_next_id = g_next_id >= 14999 ? 1 : g_next_id + 1;
        if (!script_file_by_id(g_next_id))
            return g_next_id;
    }
    return 0;
}


// Case-insensitive suffix test: "USERS.INI" matches, while "a.in" or a three-character path does
// not.
bool ends_ini(std::string_view path)
{
    return path.size() >= 4 && text_equal_nocase(path.substr(path.size() - 4), ".ini");
}

// Returns the text after the last '/', or the whole path when there is none: "/cfg/scripts/a.ini"
// gives "a.ini".
std::string_view bare_name(std::string_view path)
{
    std::size_t k = path.find_last_of('/');
    return k == std::string_view::npos ? path : path.substr(k + 1);
}

const char* section_of(int kind)
{
    return kind == kRemoteUsers ? "[users]" : kind == kRemoteVariables ? "[variables]" : "[script]";
}

// The first word of a line after blanks, and where it ends.
std::string_view first_word(std::string_view t)
{
    // Stops at the first space only and does not skip leading blanks itself, so callers pass text
    // that skip_blanks has already trimmed.
    std::size_t k = t.find(' ');
    return k == std::string_view::npos ? t : t.substr(0, k);
}

std::string_view skip_blanks(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    return t.substr(i);
}

// Drops any lines already held before reading the file's section again. The damaged check runs
// only for script files, so users files are never marked damaged.
void read_lines(ScriptFile* f)
{
    strlist_free(&f->lines);
    f->lines = ini_load_list_file(f->path, f->section.c_str(), 1, 0);
    f->file_time = file_write_time(f->path);
    f->damaged = f->kind == kRemoteScript ? script_loaded_file_check(f->lines, f->path) : 0;
}

// Users files only lose their leading blanks, get comment states and are tagged with their owning
// record. Their class fields are not set, so the event index finds no definitions in them.
void classify_by_kind(ScriptFile* f)
{
    if (f->kind == kRemoteScript) {
        script_classify(f->lines, f);
    } else {
        script_reindent(f->lines, f, 2);
        script_line_comment_state(f->lines);
        for (StringNode* n = f->lines; n; n = n->next)
            n->extra[kLineScript] = reinterpret_cast<std::intptr_t>(f);
    }
}

// Bumps live_generation before anything else, points this record's timers at no script, and hands
// the record to script_free_file_when_idle rather than deleting it here.
void free_record(ScriptFile* f)
{
    ++live_generation;
    timer_retarget_script(f, nullptr);
    script_free_file_when_idle(f);
}

// Walks with a pointer to each link so that removing the head needs no special case. A record that
// is not in the list leaves the list as it is, but its next is still cleared.
void unlink_record(ScriptFile* f)
{
    ++live_generation;
    ScriptFile** pp = &remote_list;
    while (*pp && *pp != f)
        pp = &(*pp)->next;
    if (*pp)
        *pp = f->next;
    f->next = nullptr;
}

// Out-of-range positions, 9999, or an empty list append the record. Otherwise position 1 puts it
// at the head, and position 2 in a list A,B,C puts it between A and B. A position past the end
// also appends, because the walk stops at the null link.
void insert_at(ScriptFile* f, int position)
{
    if (position < 1 || position >= 9999 || !remote_list) {
        ScriptFile** pp = &remote_list;
        while (*pp)
            pp = &(*pp)->next;
        *pp = f;
        return;
    }
    ScriptFile** pp = &remote_list;
    for (int i = 1; i < position && *pp; ++i)
        pp = &(*pp)->next;
    f->next = *pp;
    *pp = f;
}

int count_scripts()
{
    int n = 0;
    for (ScriptFile* f = remote_list; f; f = f->next)
        n += f->kind == kRemoteScript;
    return n;
}

// Unloads, silently (mode 2), script records that have no lines and no file on disk. It never
// touches `keep` and always leaves at least one script. The scan starts over after each unload
// because the list it was walking has changed.
void drop_empty_scripts(ScriptFile* keep)
{
    bool again = true;
    while (again && count_scripts() > 1) {
        again = false;
        for (ScriptFile* f = remote_list; f; f = f->next) {
            if (f != keep && f->kind == kRemoteScript && !f->lines && !file_exists(f->path, 1)) {
                remote_file_unload(f, 2);
                again = true;
                break;
            }
        }
    }
}

// The event index is rebuilt before the generation is bumped, so a handler walk that notices the
// change finds the new index already in place.
void reindex_all()
{
    remote_index_events();
    ++remote_list_generation;
    alias_index_rebuild();
}

// Strips the settings folder only from a path strictly longer than it: with settings_dir "/cfg/",
// "/cfg/a.ini" becomes "a.ini", while "/cfg/" itself and paths outside it are returned unchanged.
std::string relative_path(const std::string& path)
{
    if (!settings_dir.empty() && path.size() > settings_dir.size() &&
        path.compare(0, settings_dir.size(), settings_dir) == 0)
        return path.substr(settings_dir.size());
    return path;
}

// Resolves the path against the settings folder. A result longer than 1024 characters becomes
// empty, and remote_files_load_all then skips it.
std::string absolute_path(std::string path)
{
    file_fix_slashes(path);
    file_abs_settings_dir(path);
    if (path.size() > 1024)
        path.clear();
    return path;
}

} // namespace

int (*remote_ask_init_warning)() = nullptr;

int remote_events_enabled()
{
    return event_switch_events;
}

// ---------------------------------------------------------------------------

void script_reindent(StringNode* lines, ScriptFile*, int mode)
{
    // Two blanks per level up to 64 levels, as the alias files indent.
    constexpr int kMaxIndent = 128;
    // Mode 2 only strips leading blanks; it computes no comment state or depth.
    if (mode == 2) {
        for (StringNode* n = lines; n; n = n->next) {
            std::size_t i = 0;
            while (i < n->text.size() && n->text[i] == ' ')
                ++i;
            if (i)
                n->text.erase(0, i);
        }
        return;
    }
    // The comment state must be known first, because comment lines must not count their braces
    // toward the depth.
    script_line_comment_state(lines);
    int depth = 0;
    int comment_depth = -1;
    bool continued = false;
    for (StringNode* n = lines; n; n = n->next) {
        std::string_view body = skip_blanks(n->text);
        int indent;
        // Comment states 0 and 1 are treated as code; any other state is inside a comment, and
        // state 3 closes the comment run.
        bool in_comment = n->extra[kLineComment] != 0 && n->extra[kLineComment] != 1;
        if (in_comment) {
            // Every line of one comment run keeps the indent of the depth at which the run began.
            if (comment_depth < 0)
                comment_depth = depth;
            indent = comment_depth * 2;
            if (n->extra[kLineComment] == 3)
                comment_depth = -1;
        } else {
            comment_depth = -1;
            int after = body.empty() ? depth : script_brace_depth(body, depth, 0);
            if (after < 0)
                after = 0;
            // A line sits at the lower of its depth before and after. "on x {" at depth 0 gives
            // indent 0, a body line at depth 1 gives 2, and the closing "}" (1 to 0) gives 0.
            indent = (after < depth ? after : depth) * 2;
            depth = after;
        }
        // A line that follows one ending in "$&" is a continuation and gets one extra level of
        // indent.
        if (continued)
            indent += 2;
        continued = body.size() >= 2 && body.substr(body.size() - 2) == "$&";
        if (body.empty())
            indent = 0;
        // Deep nesting is drawn no deeper than the indent cap, so a line
        // never holds more blanks than that and a file of nothing but "{"
        // costs memory in proportion to its size.
        if (indent > kMaxIndent)
            indent = kMaxIndent;
        // The count of leading blanks the line has now; the line is rebuilt only when that differs
        // from the wanted indent.
        std::size_t have = n->text.size() - body.size();
        if (have != static_cast<std::size_t>(indent)) {
            std::string t;
            // The body is cut so that indent plus body stay within kLongText.
            std::size_t keep = std::min(body.size(), kLongText - static_cast<std::size_t>(indent));
            t.reserve(static_cast<std::size_t>(indent) + keep);
            t.append(static_cast<std::size_t>(indent), ' ');
            t.append(body.substr(0, keep));
            n->text = std::move(t);
        }
    }
}

void script_classify(StringNode* lines, ScriptFile* file)
{
    // Indentation is normalised first, so the depth worked out below comes from the same brace
    // counting.
    script_reindent(lines, file, 0);
    script_line_comment_state(lines);
    int depth = 0;
    bool enabled = true;
    std::string open_group;
    StringNode* prev_def = nullptr;
    StringNode* prev_group = nullptr;
    // Every field is reset on each pass, so classifying a file again leaves nothing over from the
    // last run.
    for (StringNode* n = lines; n; n = n->next) {
        n->extra[kLineClass] = kLineNone;
        n->extra[kLineNumber] = 0;
        // Each line takes the state of the last group line above it, so lines after "#g off" lack
        // kLineFlagEnabled until the next group line.
        n->extra[kLineFlags] = enabled ? kLineFlagEnabled : 0;
        n->extra[kLineScript] = reinterpret_cast<std::intptr_t>(file);
        n->extra[kLineKind] = 0;
        n->extra[kLineNextDef] = 0;
        int before = depth;
        if (n->extra[kLineComment] != 0) {
            n->extra[kLineDepth] = depth;
            continue;
        }
        std::string_view body = skip_blanks(n->text);
        if (body.empty()) {
            n->extra[kLineDepth] = depth;
            continue;
        }
        depth = script_brace_depth(body, depth, 0);
        if (depth < 0)
            depth = 0;
        n->extra[kLineDepth] = depth;
        // Only lines that start at depth 0 can be definitions; lines inside a block keep
        // kLineNone.
        if (before > 0)
            continue;
        std::string_view word = first_word(body);
        int kind = kLineOther;
        if (body[0] == '#') {
            std::string_view rest = skip_blanks(body.substr(word.size()));
            std::string_view second = first_word(rest);
            std::string name(word.substr(0, 256));
            // "#g end" closes the open group only when its name matches the open one,
            // case-insensitively. A mismatched "#h end" inside an open group becomes
            // kLineGroupInside through the next branch.
            if (text_equal_nocase(second, "end") && !open_group.empty() && text_equal_nocase(name, open_group)) {
                kind = kLineGroupEnd;
                open_group.clear();
            } else if (!open_group.empty() && !second.empty()) {
                kind = kLineGroupInside;
            } else if (text_equal_nocase(second, "on")) {
                kind = kLineGroupOn;
                open_group = name;
            } else if (text_equal_nocase(second, "off")) {
                kind = kLineGroupOff;
                open_group = name;
            } else if (text_equal_nocase(second, "end")) {
                kind = kLineGroupEnd;
            }
            if (kind == kLineGroupInside || kind == kLineGroupEnd || kind == kLineGroupOn ||
                kind == kLineGroupOff) {
                enabled = kind != kLineGroupOff;
                // The group line itself is always marked enabled, even "#g off", so the group can
                // still be found and turned.
                n->extra[kLineFlags] = kLineFlagEnabled;
                if (prev_group)
                    prev_group->extra[kLineNumber] = 0;
                prev_group = n;
            }
        } else if (text_equal_nocase(word, "raw")) {
            kind = kLineRaw;
            std::string_view rest = skip_blanks(body.substr(word.size()));
            // Digits are read until a non-digit, and reading stops once the value reaches 100000:
            // "raw 433:*:" gives 433, while "raw 1234567" stops at 123456.
            if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
                int v = 0;
                for (std::size_t i = 0; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && v < 100000; ++i)
                    v = v * 10 + (rest[i] - '0');
                n->extra[kLineNumber] = v;
            }
        } else if (text_equal_nocase(word, "on") || text_equal_nocase(word, "ctcp")) {
            kind = text_equal_nocase(word, "on") ? kLineOn : kLineCtcp;
            std::string_view rest = skip_blanks(body.substr(word.size()));
            // In "on ^1:text:*:#:" the level is "^1", so the caret flag is set, and the number
            // becomes 'T' from the event word "text".
            if (text_starts_with_nocase(rest, "me:"))
                rest = skip_blanks(rest.substr(3));
            std::size_t colon = rest.find(':');
            std::string_view level = rest.substr(0, colon);
            if (level.find('^') != std::string_view::npos)
                n->extra[kLineFlags] |= kLineFlagCaret;
            if (colon != std::string_view::npos) {
                std::string_view ev = skip_blanks(rest.substr(colon + 1));
                if (!ev.empty())
                    n->extra[kLineNumber] = static_cast<unsigned char>(text_upper_char(ev[0]));
            }
        } else if (text_equal_nocase(word, "alias")) {
            kind = kLineAlias;
        } else if (text_equal_nocase(word, "menu")) {
            kind = kLineMenu;
        } else if (text_equal_nocase(word, "dialog")) {
            kind = kLineDialog;
        }
        n->extra[kLineClass] = kind;
        n->extra[kLineKind] = 1;   // a definition starts here: runs stop before it
        // Every definition line points at the next one, so a run can find where its body ends
        // without rescanning.
        if (prev_def)
            prev_def->extra[kLineNextDef] = reinterpret_cast<std::intptr_t>(n);
        prev_def = n;
    }
    // The classes and chain are wiped after the pass, so depths and flags stay for the editor
    // while nothing can be found.
    if (file && file->damaged) {
        // Read damaged: no alias, event or menu of it is found, so none of
        // its lines runs until the file is mended and read again.
        for (StringNode* n = lines; n; n = n->next) {
            n->extra[kLineClass] = kLineNone;
            n->extra[kLineNextDef] = 0;
        }
    }
}

// ---------------------------------------------------------------------------

ScriptFile* remote_file_find(const std::string& path, int kind)
{
    // An exact path match, case-insensitive, wins first. A name with no '/' then matches a
    // record's file name alone, so "remote.ini" finds "/cfg/scripts/remote.ini". A kind below 0
    // accepts every kind.
    std::string p = path;
    file_fix_slashes(p);
    for (ScriptFile* f = remote_list; f; f = f->next)
        if ((kind < 0 || f->kind == kind) && text_equal_nocase(f->path, p))
            return f;
    if (p.find('/') == std::string::npos) {
        for (ScriptFile* f = remote_list; f; f = f->next)
            if ((kind < 0 || f->kind == kind) && text_equal_nocase(bare_name(f->path), p))
                return f;
    }
    return nullptr;
}

ScriptFile* remote_file_of_kind(int kind)
{
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->kind == kind)
            return f;
    return nullptr;
}

// When nothing is selected, this selects the head as a side effect, so later callers see a
// selection.
ScriptFile* remote_file_current()
{
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->selected)
            return f;
    if (remote_list)
        remote_list->selected = 1;
    return remote_list;
}

int remote_file_is_loaded(const ScriptFile* file)
{
    if (!file)
        return 0;
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f == file)
            return 1;
    return 0;
}

// Remote records are searched before alias files, so an id is looked for among the alias files
// only when no remote record has it.
ScriptFile* script_file_by_id(int id)
{
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->id == id)
            return f;
    return alias_file_by_id(id);
}

void remote_files_free_all()
{
    // The index is cleared before the records are freed, because its entries point into their
    // lines.
    remote_index_clear(1);
    while (remote_list) {
        ScriptFile* f = remote_list;
        remote_list = f->next;
        free_record(f);
    }
    ++remote_list_generation;
    alias_index_rebuild();
}

namespace {
// `read_from`: the file the lines were read from, when it was another.
int save_one(ScriptFile* f, const std::string& read_from = std::string());
} // namespace

ScriptFile* remote_file_load(const std::string& in_path, int kind, int position,
                             ScriptFile** replaced)
{
    if (replaced)
        *replaced = nullptr;
    std::string path = in_path;
    file_fix_slashes(path);
    // An empty path or one over 1024 characters loads nothing and returns null.
    if (path.empty() || path.size() > 1024)
        return nullptr;
    ScriptFile* old = nullptr;
    // Users and variables are one of a kind. A non-.ini name that is already loaded as the other
    // kind only selects that record and returns it; otherwise the record of this kind, or the
    // record of that name, is replaced.
    if (kind == kRemoteUsers || kind == kRemoteVariables) {
        ScriptFile* named = remote_file_find(path, -1);
        if (!ends_ini(path) && named) {
            int other = kind == kRemoteUsers ? kRemoteVariables : kRemoteUsers;
            if (named->kind == other) {
                for (ScriptFile* f = remote_list; f; f = f->next)
                    f->selected = f == named;
                return named;
            }
            old = named;
        } else {
            old = remote_file_of_kind(kind);
        }
    } else {
        // For scripts only a record with the same path is replaced, and when several match the
        // last one is taken.
        for (ScriptFile* f = remote_list; f; f = f->next)
            if (f->kind == kRemoteScript && text_equal_nocase(f->path, path))
                old = f;
    }
    auto* f = new (std::nothrow) ScriptFile;
    if (!f) {
        script_error(nullptr, "scripts", {}, 5);
        return nullptr;
    }
    f->path = path;
    f->kind = kind;
    f->section = section_of(kind);
    if (old && old->kind != kRemoteScript && remote_file_find(path, old->kind) != old &&
        (old->kind == kRemoteVariables ? var_file && var_file->modified : old->modified)) {
        // Another users or variables file takes the place of this one: what
        // was changed in it since it was read (users added, variables set)
        // goes to its file first, as an unloaded script's changes do. The
        // same file loaded again is read from the disk as it stands.
        save_one(old);
    }
    if (old) {
        // The 1-based place of the old record; position 0 keeps it there.
        int place = 1;
        for (ScriptFile* g = remote_list; g && g != old; g = g->next)
            ++place;
        if (position == 0)
            position = place;
        f->selected = old->selected;
        f->unload_state = old->unload_state;
        f->hotlink_state = old->hotlink_state;
        f->editor_top = old->editor_top;
        f->editor_caret = old->editor_caret;
        if (replaced)
            *replaced = old;
        // Timers move to the new record before the unload, because freeing the old record would
        // otherwise leave them pointing at no script.
        timer_retarget_script(old, f);
        remote_file_unload(old, 1);
        old = nullptr;
    }
    f->id = next_id();
    // Variables go into the variable store, so this record's lines stay empty.
    if (kind == kRemoteVariables) {
        var_file_load(path);
        f->file_time = file_write_time(path);
    } else {
        read_lines(f);
    }
    classify_by_kind(f);
    insert_at(f, position);
    if (kind == kRemoteScript)
        drop_empty_scripts(f);
    // During the start-up load the index is rebuilt once at the end, so this load only bumps the
    // generation.
    if (kind == kRemoteScript && g_loading_complete)
        reindex_all();
    else
        ++remote_list_generation;
    return f;
}

ScriptFile* remote_file_unload(ScriptFile* file, int mode)
{
    // A pointer that is not in the list is ignored and gives null.
    if (!remote_file_is_loaded(file))
        return nullptr;
    // The unload command refuses the users and variables files and returns them as they are.
    if (mode == 0 && file->kind != kRemoteScript)
        return file;
    ScriptFile* after = file->next;
    std::string old_path = file->path;
    int kind = file->kind;
    // Entries of the index point into the lines: drop them first.
    remote_index_clear(1);
    unlink_record(file);
    free_record(file);
    ++remote_list_generation;
    // When the unload command removes the last script, a new one is made in the same folder with
    // the same extension, named script1, script2 and so on, taking the first name that is neither
    // loaded nor on disk.
    if (mode == 0 && kind == kRemoteScript && count_scripts() == 0) {
        std::string folder(old_path.substr(0, old_path.size() - bare_name(old_path).size()));
        std::string_view name = bare_name(old_path);
        std::size_t dot = name.find_last_of('.');
        std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
        for (int n = 1; n < 100000; ++n) {
            std::string candidate = folder + "script" + std::to_string(n) + ext;
            if (!remote_file_find(candidate, -1) && !file_exists(candidate, 3)) {
                after = remote_file_load(candidate, kRemoteScript, 9999, nullptr);
                drop_empty_scripts(after);
                break;
            }
        }
    }
    // A silent drop skips the reindex; its callers rebuild the index afterwards.
    if (mode == 2)
        return nullptr;
    reindex_all();
    return after;
}


int remote_file_save(const std::string* new_path, ScriptFile* file)
{
    if (!remote_file_is_loaded(file))
        return 0;
    // With a new path, only this file is written, under that name, before the list is saved.
    // Without one, the file is marked modified and the list save writes it along with every other
    // modified file.
    if (new_path && !new_path->empty()) {
        std::string p = *new_path;
        file_fix_slashes(p);
        if (p.size() > 1024)
            return 0;
        // Written under the new name first: a save that fails leaves the
        // file where it was, so the list never names a file without it.
        const std::string old_path = file->path;
        file->path = p;
        if (!save_one(file, old_path)) {
            file->path = old_path;
            // The file is marked modified after a failed save, so a later list save with mode 1
            // tries to write it again.
            file->modified = 1;
            return 0;
        }
        return remote_files_save_list(1);
    }
    file->modified = 1;
    return remote_files_save_list(1);
}

namespace {

int save_one(ScriptFile* f, const std::string& read_from)
{
    // The backup option keeps the file as it stood, as the alias and popup
    // files do: a copy of its bytes, not a new writing of what was read.
    if (opt(OPT_SCRIPT_BACKUP) && file_exists(f->path, 1))
        file_backup(f->path);
    if (f->kind == kRemoteVariables) {
        std::string p = f->path;
        int ok = var_file_save(&p);
        f->modified = 0;
        f->reload = 0;
        f->file_time = file_write_time(f->path);
        return ok;
    }
    int ok = ini_save_list_file(f->path, f->section.c_str(), f->lines, read_from);
    if (ok) {
        f->modified = 0;
        f->reload = 0;
        // Once the lines are on disk, the editor's saved copy of the earlier lines is dropped, so
        // Cancel goes back no further than this save.
        f->editor_before.clear();
        f->editor_before_modified = -1;
        f->file_time = file_write_time(f->path);
    }
    return ok;
}

} // namespace

int remote_file_write(ScriptFile* file)
{
    return remote_file_is_loaded(file) ? save_one(file) : 0;
}

// Mode 0 only writes the list; any other mode first saves every modified file. The result is 0
// when any of those saves failed.
int remote_files_save_list(int mode)
{
    int ok = 1;
    int index = 0;
    for (ScriptFile* f = remote_list; f; f = f->next, ++index)
        if (f->selected)
            g_selection_index = index;
    auto write_key = [](int k, const std::string& path) {
        std::string key = "n" + std::to_string(k);
        ini_write("rfiles", key.c_str(), relative_path(path).c_str(), main_ini_path);
    };
    ScriptFile* users = remote_file_of_kind(kRemoteUsers);
    ScriptFile* vars = remote_file_of_kind(kRemoteVariables);
    // Key n0 always names the users file and n1 the variables file, so the start-up load finds
    // them by key.
    if (users) {
        if (mode && users->modified)
            ok &= save_one(users);
        write_key(0, users->path);
    }
    if (vars) {
        if (mode && vars->modified)
            ok &= save_one(vars);
        write_key(1, vars->path);
    }
    int k = 2;
    for (ScriptFile* f = remote_list; f; f = f->next) {
        if (f->kind != kRemoteScript)
            continue;
        if (mode && f->modified)
            ok &= save_one(f);
        // Scripts take keys from n2 upward, and only scripts whose file exists get a key. Keys
        // from the first unused number onward are then deleted: for three scripts where the second
        // is not on disk, n2 and n3 are written and n4 onward are removed.
        if (file_exists(f->path, 1))
            write_key(k++, f->path);
    }
    ini_delete_numbered_from("rfiles", "n", k, main_ini_path);
    ini_write("rfiles", "selected", std::to_string(g_selection_index).c_str(), main_ini_path);
    return ok;
}

void remote_files_reload_changed()
{
    bool any = false;
    for (ScriptFile* f = remote_list; f; f = f->next) {
        if (!f->reload)
            continue;
        any = true;
        // The index is cleared before each file's lines are replaced, because its entries point
        // into them.
        remote_index_clear(1);
        if (f->kind != kRemoteVariables && f->editor_before_modified >= 0) {
            // Back to the lines the editor replaced: what commands changed
            // before (users added, groups turned) and is not on disk yet
            // stays.
            strlist_free(&f->lines);
            f->lines = strlist_from_texts(f->editor_before);
            f->modified = f->editor_before_modified;
        } else {
            if (f->kind == kRemoteVariables)
                var_file_load(f->path);
            else
                read_lines(f);
            // The lines are the disk's again: nothing is left to save.
            f->modified = 0;
        }
        f->editor_before.clear();
        f->editor_before_modified = -1;
        classify_by_kind(f);
        f->reload = 0;
    }
    if (any)
        reindex_all();
}

int remote_files_load_all()
{
    remote_files_free_all();
    g_loading_complete = 0;
    std::string value;
    // A missing or empty n0 or n1 falls back to "users.ini" and "vars.ini", resolved against the
    // settings folder.
    ini_read("rfiles", "n0", "users.ini", value, 1024, main_ini_path);
    if (value.empty())
        value = "users.ini";
    remote_file_load(absolute_path(value), kRemoteUsers, 9999, nullptr);
    ini_read("rfiles", "n1", "vars.ini", value, 1024, main_ini_path);
    if (value.empty())
        value = "vars.ini";
    remote_file_load(absolute_path(value), kRemoteVariables, 9999, nullptr);
    int loaded = 0;
    // Script keys are read until the first missing one. A path that is empty after resolving, or
    // whose file does not exist, is skipped without ending the read.
    for (int k = 2; k < 100000; ++k) {
        std::string key = "n" + std::to_string(k);
        ini_read("rfiles", key.c_str(), "", value, 1024, main_ini_path);
        if (value.empty())
            break;
        std::string path = absolute_path(value);
        if (path.empty() || !file_exists(path, 1))
            continue;
        if (remote_file_load(path, kRemoteScript, 9999, nullptr))
            ++loaded;
    }
    // When no script could be loaded, "remote.ini" is loaded from the settings folder's "scripts/"
    // folder if that exists, and from the settings folder itself otherwise.
    if (!loaded) {
        std::string folder = settings_dir + "scripts/";
        std::string path = (file_exists(folder, 2) ? folder : settings_dir) + "remote.ini";
        ScriptFile* f = remote_file_load(path, kRemoteScript, 9999, nullptr);
        if (f)
            strlist_free(&f->lines);
    }
    ini_read("rfiles", "selected", "0", value, 32, main_ini_path);
    // A stored index that fits no record leaves nothing selected, and remote_file_current then
    // selects the head.
    int sel = std::atoi(value.c_str());
    int i = 0;
    for (ScriptFile* f = remote_list; f; f = f->next, ++i)
        f->selected = i == sel;
    remote_file_current();
    g_loading_complete = 1;
    reindex_all();
    return 1;
}

void script_fire_load_start(int which, Connection* conn, int quiet)
{
    if (g_fire_busy)
        return;
    // At START, scripts loaded with the settings are marked as having had LOAD. This happens
    // before the switch and connection checks, so it is done even when no handler runs.
    if (which == kEvStart) {
        // The start: the scripts loaded with the settings are not newly
        // loaded, so a later load runs no LOAD handler of theirs.
        for (ScriptFile* f = remote_list; f; f = f->next)
            if (f->kind == kRemoteScript && f->load_state == 1)
                f->load_state = 2;
    }
    if (!remote_events_enabled())
        return;
    if (!conn)
        conn = conn_current();
    if (!conn_is_live(conn))
        return;
    g_fire_busy = 1;
    bool fire = true;
    // The warning is asked only for a load that is not quiet and only while a LOAD or START
    // handler is pending; START itself never asks.
    if (which != kEvStart && !quiet &&
        (event_has_handler(kEvLoad) || event_has_handler(kEvStart)))
        fire = !remote_ask_init_warning || remote_ask_init_warning() != 0;
    // A refusal only skips this firing: the handlers stay pending, so the
    // next load asks again and runs them when the user agrees.
    if (fire) {
        if (which == kEvLoad) {
            // Firing repeats while a handler stays pending and stops after 1000 firings, so the
            // loop always ends.
            for (int guard = 0; guard < 1000 && event_has_handler(kEvLoad); ++guard)
                event_fire(conn, nullptr, nullptr, "LOAD", kEvLoad, 0, nullptr, nullptr);
        }
        for (int guard = 0; guard < 1000 && event_has_handler(kEvStart); ++guard)
            event_fire(conn, nullptr, nullptr, "START", kEvStart, 0, nullptr, nullptr);
    }
    g_fire_busy = 0;
    // Mode 0 writes the list of files without saving any of them.
    remote_files_save_list(0);
}

int remote_script_file_is_live(const ScriptFile* file)
{
    if (!file)
        return 0;
    // The remote list is checked first, and only then the alias files.
    if (remote_file_is_loaded(file))
        return 1;
    // A freed record's address may be reused by another store's record,
    // so only the stores' own lists say what is live.
    return alias_file_is_live(file);
}
