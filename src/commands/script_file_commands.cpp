/*
 * Runs the script-file commands: /alias edits definitions inside loaded alias files, /load,
 * /reload, /unload and /save move alias, popup and remote files between disk and the stores, and
 * /remote, /enable, /disable and /groups switch remote options and script groups. /saveini,
 * /flushini and /flush finish the set. After the lines of a file change, the handlers rescan the
 * file, mark it modified and rebuild the alias or event index, then fire script_files_changed for
 * the store involved. Confirmations go through info(), which prints only when the call is shown,
 * while failures go through script_error.
 */
#include "commands/script_file_commands.h"
#include "script/events/remote_loading.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/popup_menubar.h"
#include "app/popup_files.h"
#include "irc/lists/user_lists.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/ini_failures.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "display/print_requests.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/events/users.h"
#include "script/file_watcher.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/executor.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"

namespace {

// The level words of a users-file entry (before its first ":").
std::vector<std::string> level_words(std::string_view list)
{
    // Splits at commas and trims blanks around each piece, dropping empty ones: " op , friend,,x"
    // gives {"op","friend","x"}. Looping while i <= size also takes the piece after the last
    // comma.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= list.size()) {
        std::size_t k = list.find(',', i);
        if (k == std::string_view::npos)
            k = list.size();
        std::string_view w = list.substr(i, k - i);
        while (!w.empty() && w.front() == ' ')
            w.remove_prefix(1);
        while (!w.empty() && w.back() == ' ')
            w.remove_suffix(1);
        if (!w.empty())
            out.emplace_back(w);
        i = k + 1;
    }
    return out;
}

// The nicks (lower-cased) of every channel window of the connection.
std::unordered_set<std::string> channel_nicks(Connection* conn)
{
    std::unordered_set<std::string> nicks;
    // A null connection, or one that is not live, gives an empty set, so /flush then finds every
    // listed nick absent.
    if (!conn || !conn_is_live(conn))
        return nicks;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (rec->type != kWinChannel || rec->conn != conn)
            continue;
        for (StringNode* n = rec->nick_list; n; n = n->next)
            nicks.insert(text_lower_copy(n->text));
    }
    return nicks;
}

// The nick of a users-file line that /flush may remove, or "" for a line
// it leaves alone (no ":", an empty address, a mask with "!", or levels
// given and none of them on the line).
std::string flushable_nick(std::string_view line, const std::vector<std::string>& wanted)
{
    // A leading "=" is dropped before parsing. For example "=op,friend:alice some info" gives
    // "alice", while "op:alice!*@*" and "op:" give "".
    if (!line.empty() && line.front() == '=')
        line.remove_prefix(1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view address = line.substr(colon + 1);
    while (!address.empty() && address.front() == ' ')
        address.remove_prefix(1);
    // The mask ends at the first blank; an info text may follow it.
    address = address.substr(0, address.find(' '));
    if (address.empty() || address.find('!') != std::string_view::npos)
        return {};
    // When levels are asked for, the line must carry at least one of them; the comparison is
    // case-folded.
    if (!wanted.empty()) {
        bool any = false;
        for (const std::string& have : level_words(line.substr(0, colon)))
            for (const std::string& w : wanted)
                // Level names are often Turkish words: their case is ignored
                // for the Turkish letters too.
                any = any || text_equal_folded(have, w, true);
        if (!any)
            return {};
    }
    return std::string(address);
}

} // namespace

namespace {

// Saves the users or variables file under the path; 1 on success.
int remote_save(int kind, const std::string& path)
{
    // Only the users and variables files can be saved this way; any other kind, a missing file or
    // an empty path gives 0.
    if (kind != kRemoteUsers && kind != kRemoteVariables)
        return 0;
    ScriptFile* f = remote_file_of_kind(kind);
    if (!f || path.empty())
        return 0;
    return remote_file_save(&path, f);
}

// /flush: prunes nick entries of the users file whose nick is on none of
// the connection's channels; returns the number of entries flushed.
int users_flush(CommandCall& call, const std::string& levels, int keep_levels)
{
    ScriptFile* users = remote_file_of_kind(kRemoteUsers);
    if (!users)
        return 0;
    const std::vector<std::string> wanted = level_words(levels);
    // The call's connection is used, or else the current one; nicks are compared lower-cased.
    const std::unordered_set<std::string> present = channel_nicks(call.conn ? call.conn : conn_current());
    int flushed = 0;
    // With -l and levels, each entry is handed to /ruser, which removes only those levels. Because
    // the command can rebuild the users list, the walk restarts from the head after each call, and
    // the file is looked up again.
    if (keep_levels && !wanted.empty()) {
        // Each nick is handed to /ruser once; the walk starts again after
        // every change, skipping the nicks already done.
        std::unordered_set<std::string> done;
        for (bool again = true; again;) {
            again = false;
            for (StringNode* n = users->lines; n; n = n->next) {
                if (!users_line_enabled(n))
                    continue;
                std::string nick = flushable_nick(n->text, wanted);
                // The done set keeps a nick whose line survives /ruser (it had other levels) from
                // being handed over again and looping forever.
                if (nick.empty() || present.count(text_lower_copy(nick)) || !done.insert(text_lower_copy(nick)).second)
                    continue;
                std::string command = "/!.ruser " + levels + " " + nick;
                script_exec_line(call.window, command.c_str(), nullptr, 1, nullptr, call.script,
                                 call.conn);
                ++flushed;
                users = remote_file_of_kind(kRemoteUsers);
                again = users != nullptr;
                break;
            }
        }
    } else {
        // Without -l, whole lines are unlinked directly; next is taken first because the removed
        // node is no longer valid afterwards.
        for (StringNode* n = users->lines; n;) {
            StringNode* next = n->next;
            // A line the user turned off inside a "/*" ... "*/" block is
            // not an entry: it stays as written.
            std::string nick = users_line_enabled(n) ? flushable_nick(n->text, wanted) : std::string();
            if (!nick.empty() && !present.count(text_lower_copy(nick))) {
                users->lines = strlist_remove(users->lines, n);
                ++flushed;
            }
            n = next;
        }
    }
    // The file is re-fetched because /ruser may have replaced it, and nick colours are recomputed
    // only when something was flushed.
    if (flushed && (users = remote_file_of_kind(kRemoteUsers))) {
        users->modified = 1;
        userlist_recolor();
    }
    return flushed;
}

// The group lines of a script changed (/enable, /disable): the enabled
// flags of the file's lines are worked out again and the file is marked changed.
void groups_changed(ScriptFile* file)
{
    // Only loaded remote script files are reclassified; alias files and unloaded entries are
    // ignored.
    if (!remote_file_is_loaded(file) || file->kind != kRemoteScript)
        return;
    script_classify(file->lines, file);
    file->modified = 1;
}

// The event index after group changes.
void event_index_rebuild()
{
    remote_index_events();
    // The generation counter increases by one with each rebuild.
    ++remote_list_generation;
}

// After /load -rs or /reload -rs confirmed a script: LOAD and START for
// the scripts whose flags are still pending.
void fire_pending(CommandCall& call)
{
    // Fires the load event for the call's connection, passing 0.
    script_fire_load_start(kEvLoad, call.conn, 0);
}

// /saveini: the changed popup and remote files.
void saveini_stores()
{
    // Both savers are passed 1.
    popup_files_save_list(1);
    remote_files_save_list(1);
}

std::string_view skip_blanks(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    return t.substr(i);
}

// Prints in the info colour only when the call is shown.
void info(CommandCall& call, const std::string& text)
{
    if (call.show)
        script_echo_line(call.window, text, kColourInfo);
}

// Reports a complete message as error kind 6, with no extra argument.
int whole_error(const std::string& text)
{
    return script_error(nullptr, text, {}, 6);
}

bool typed(const CommandCall& call)
{
    // True only for a call whose run is in mode 0; calls without a run count as not typed.
    return call.run && call.run->mode == 0;
}

// The file argument from token index on (quotes allowed), resolved against
// the settings folder. 1 resolved, 0 unreadable or not a file name.
int file_argument(const CommandCall& call, std::size_t index, std::string& raw, std::string& path)
{
    // Quoted names may span tokens. Slashes are normalised before the name is resolved, and an
    // empty or badly quoted name gives 0.
    if (arg_get_quoted(call.tokens, index, raw, kMediumText, 0) < 0 || raw.empty())
        return 0;
    file_fix_slashes(raw);
    return file_resolve_file_path(raw, path);
}

// Index position of a definition line in its file (1-based), 0 when absent.
int line_number_of(const AliasFile* file, const StringNode* line)
{
    // Counts from 1 while walking the list; the third line gives 3.
    int n = 1;
    for (const StringNode* l = file->lines; l; l = l->next, ++n)
        if (l == line)
            return n;
    return 0;
}

// The first alias-file definition of the name in the index.
const AliasIndexEntry* first_file_definition(std::string_view name)
{
    // Scans the index bucket for the name and takes the first entry that comes from a file and
    // carries that exact name.
    for (const AliasIndexEntry& e : alias_index_head(alias_index_head_of(name)))
        if (e.number == kAliasEntryFile && alias_entry_named(e, name))
            return &e;
    return nullptr;
}

// Whether a definition line opens a block that stays open on that line.
bool opens_block(const StringNode* def)
{
    // The prefix is skipped and the first word is the name. The line opens a block when the text
    // after the name starts with "{" and the brace depth is still positive at the end of that
    // text.
    std::string_view t = def->text;
    std::string_view rest = t.substr(script_line_skip_prefix(t, nullptr, nullptr));
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::string_view after = skip_blanks(rest.substr(blank));
    return !after.empty() && after[0] == '{' && script_brace_depth(after, 0, 0) > 0;
}

StringNode* unlink_node(AliasFile* file, StringNode* node)
{
    // next is read before removal, because the node cannot be used once it is unlinked.
    StringNode* next = node->next;
    file->lines = strlist_remove(file->lines, node);
    return next;
}

bool is_blank_line(const StringNode* n)
{
    return skip_blanks(n->text).empty();
}

// The view letters of -p switches; a letter's position is its view number, so "-pc" selects view 1
// and "-pm" view 4.
const char* const kPopupViews = "scqnm";

int popup_view(char c)
{
    for (int i = 0; kPopupViews[i]; ++i)
        if (kPopupViews[i] == c)
            return i;
    return -1;
}

} // namespace


// ---------------------------------------------------------------------------
// /alias [file] name [commands]

int cmd_alias(CommandCall& call)
{
    // The word is kept for error reports, since the same handler can run under another command
    // word.
    const std::string word = call.tokens.empty() ? "alias" : call.tokens[0];
    if (call.argc() < 1)
        return script_error(nullptr, word, {}, 0);

    AliasFile* target = nullptr;
    std::size_t name_index = 1;
    const std::string& t1 = call.arg(1);
    // A quoted first token must resolve to a path, or error 3 follows. An unquoted one is taken as
    // a file only if it names a loaded alias file; otherwise it is the alias name.
    if (!t1.empty() && t1[0] == '"') {
        std::string raw;
        std::string path;
        int last = arg_get_quoted(call.tokens, 1, raw, kMediumText, 0);
        if (last < 0 || raw.empty())
            return script_error(nullptr, word, {}, 3);
        file_fix_slashes(raw);
        if (!file_resolve_file_path(raw, path))
            return script_error(nullptr, word, {}, 3);
        target = alias_file_find(path);
        // A bare name without "/" is also tried as written, so a file loaded by its short name is
        // found.
        if (!target && raw.find('/') == std::string::npos)
            target = alias_file_find(raw);
        name_index = static_cast<std::size_t>(last) + 1;
    } else {
        std::string raw = t1;
        file_fix_slashes(raw);
        std::string path;
        if (!file_resolve_path(raw, path))
            return script_error(nullptr, word, {}, 3);
        AliasFile* f = alias_file_find(path);
        if (!f && raw.find('/') == std::string::npos)
            f = alias_file_find(raw);
        if (f) {
            target = f;
            name_index = 2;
        }
    }
    if (name_index >= call.tokens.size() || call.tokens[name_index].empty())
        return script_error(nullptr, word, {}, 0);

    const std::string& written = call.tokens[name_index];
    // The line prefix is skipped and the name is cut at the first blank; the rest of the tokens
    // are the commands.
    std::string name = written.substr(script_line_skip_prefix(written, nullptr, nullptr));
    name = name.substr(0, name.find(' '));
    if (name.empty())
        return script_error(nullptr, word, {}, 0);
    std::string commands;
    arg_join_from(name_index + 1, commands, call.tokens);
    const bool adding = !skip_blanks(commands).empty();

    bool removed = false;
    bool block = false;
    int line_no = 0;
    std::string block_file;
    AliasFile* insert_file = nullptr;
    StringNode* insert_before = nullptr;
    bool insert_at_place = false;
    // Removing (no commands) deletes every file definition of the name, while adding replaces only
    // the first one in place. The index is rebuilt after each removal because
    // first_file_definition reads it. The guard bounds the loop.
    for (int guard = 0; guard < 100000; ++guard) {
        const AliasIndexEntry* e = first_file_definition(name);
        if (!e)
            break;
        auto* f = static_cast<AliasFile*>(const_cast<void*>(e->owner));
        StringNode* def = e->definition;
        // Without a file argument, the first file that holds a definition becomes the target.
        if (!target)
            target = f;
        line_no = line_number_of(f, def);
        // A definition that opens a multi-line block cannot be edited on one line: the loop stops,
        // and its line number and file name go into the error.
        if (opens_block(def)) {
            block = true;
            block_file = alias_file_name_part(f->path);
            break;
        }
        StringNode* next = unlink_node(f, def);
        // Blank lines that followed the removed definition are removed too, and the new line is
        // inserted before the first line kept.
        while (next && is_blank_line(next))
            next = unlink_node(f, next);
        insert_file = f;
        insert_before = next;
        insert_at_place = true;
        removed = true;
        alias_file_scan(f);
        f->modified = 1;
        alias_index_rebuild();
        if (adding)
            break;
    }

    if (adding) {
        if (block) {
            if (line_no > 0)
                return whole_error(script_text(773, name, std::to_string(line_no), block_file));
            return whole_error(script_text(704, name));
        }
        // A found definition is replaced in its own file, wherever it was. A new name goes to the
        // named file, or else to the first alias file in the list, which must be loaded.
        AliasFile* f = insert_at_place ? insert_file : (target ? target : alias_files_head);
        if (!f || !alias_file_is_loaded(f))
            return whole_error(script_text(706, name));
        std::string text = name + " " + std::string(skip_blanks(commands));
        // "name commands" is cut to kLongText before it becomes a line.
        if (text.size() > kLongText)
            text.resize(kLongText);
        StringNode* node = strlist_append(nullptr, std::string_view(text), 0);
        if (!node)
            return whole_error(script_text(706, name));
        f->lines = strlist_splice(f->lines, insert_at_place ? insert_before : nullptr, node);
        alias_file_scan(f);
        f->modified = 1;
        alias_index_rebuild();
        // Confirmation appears only for a typed, shown call; the message id shows whether an old
        // definition was replaced.
        if (typed(call) && call.show)
            script_echo_line(call.window, script_text(removed ? 707 : 708, name), kColourInfo);
        return 1;
    }

    // Removal results are reported through whole_error only for typed, shown calls; script runs
    // get 1 silently.
    if (!(typed(call) && call.show))
        return 1;
    if (block)
        return whole_error(line_no > 0 ? script_text(773, name, std::to_string(line_no), block_file)
                                       : script_text(704, name));
    if (removed)
        return whole_error(script_text(703, name));
    return whole_error(script_text(705, name));
}

// ---------------------------------------------------------------------------
// /load and /reload

int cmd_load(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "load" : call.tokens[0];
    const bool reload = text_equal_nocase(word, "reload");
    const std::string& sw = call.arg(1);
    // The command needs a switch with at least one letter and a file name that resolves, exists
    // and can be read, each failure with its own error kind.
    if (sw.empty() || sw[0] != '-' || call.argc() < 2)
        return script_error(nullptr, word, {}, 0);
    if (sw.size() == 1)
        return script_error(nullptr, word, {}, 3);
    std::string raw;
    std::string path;
    if (!file_argument(call, 2, raw, path))
        return script_error(nullptr, word, {}, 3);
    if (!file_exists(path, 1))
        return script_error(nullptr, word, raw, 1);
    // A file that is there but cannot be read (no permission, too large)
    // would load as an empty file over the copy in use: the load fails and
    // the loaded copy stays.
    if (!ini_list_file_readable(path))
        return script_error(nullptr, word, {}, 2);

    // Only the first letter chooses the store: a for aliases, p plus a view letter for popups, rs
    // for scripts, ru or rv for users or variables.
    const std::string letters = text_lower_copy(sw.substr(1));
    const char k = letters[0];
    // A file read damaged (a line the reader had to cut) is in the store for
    // the editor to mend, but none of it runs: the warning its reading
    // printed says why, and no confirmation says it was loaded.
    if (k == 'a') {
        AliasFile* f = alias_file_load(path);
        if (!f)
            return script_error(nullptr, word, {}, 2);
        alias_files_save_list(0);
        if (!f->damaged)
            info(call, script_text(826, raw));
        script_files_changed.fire(kStoreAliasFiles);
        return f->damaged ? 0 : 1;
    }
    if (k == 'p') {
        // "-pc" loads the popups of view 1; a missing or unknown view letter fails with message
        // 832.
        int view = letters.size() > 1 ? popup_view(letters[1]) : -1;
        if (view < 0)
            return whole_error(script_text(832));
        if (!popup_command_load(view, path))
            return script_error(nullptr, word, {}, 2);
        const PopupFile* f = popup_file_of_kind(view);
        const bool damaged = f && f->damaged;
        if (!damaged)
            info(call, script_text(827, raw));
        script_files_changed.fire(kStorePopupFiles);
        return damaged ? 0 : 1;
    }
    if (k == 'r' && letters.size() > 1) {
        const char r = letters[1];
        if (r == 's') {
            int position = 0;
            // Digits after -rs give the load position, capped at 100000: "-rs3" gives 3 and "-rs"
            // gives 0.
            for (std::size_t i = 2; i < letters.size() && letters[i] >= '0' && letters[i] <= '9'; ++i) {
                position = position * 10 + (letters[i] - '0');
                if (position > 100000)
                    position = 100000;
            }
            int res = remote_load(path, kRemoteScript, position, reload ? 1 : 0, call.halt);
            // A result of 2 ends the command with success, no message and no events.
            if (res == 2)
                return 1;
            if (res != 1)
                return script_error(nullptr, word, {}, 2);
            // After a script loads, the alias index and menu bar are rebuilt before the pending
            // LOAD/START events fire.
            alias_index_rebuild();
            popup_menubar_rebuild(0, 1);
            const ScriptFile* f = remote_file_find(path, kRemoteScript);
            const bool damaged = f && f->damaged;
            if (!damaged)
                info(call, script_text(reload ? 830 : 831, raw));
            script_files_changed.fire(kStoreRemoteFiles);
            fire_pending(call);
            return damaged ? 0 : 1;
        }
        if (r == 'u' || r == 'v') {
            const int kind = r == 'u' ? kRemoteUsers : kRemoteVariables;
            // Users and variables files have no damaged check: any successful load is confirmed.
            if (remote_load(path, kind, 0, reload ? 1 : 0, call.halt) != 1)
                return script_error(nullptr, word, {}, 2);
            info(call, script_text(r == 'u' ? 828 : 829, raw));
            script_files_changed.fire(kStoreRemoteFiles);
            return 1;
        }
    }
    return whole_error(script_text(832));
}

// ---------------------------------------------------------------------------
// /unload -a|-rs [-n] file

int cmd_unload(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "unload" : call.tokens[0];
    const std::string& sw = call.arg(1);
    if (sw.empty() || sw[0] != '-' || call.argc() < 2)
        return script_error(nullptr, word, {}, 0);
    if (sw.size() == 1)
        return script_error(nullptr, word, {}, 3);
    std::string raw;
    if (arg_get_quoted(call.tokens, 2, raw, kMediumText, 0) < 0 || raw.empty())
        return script_error(nullptr, word, {}, 3);
    file_fix_slashes(raw);
    std::string name = raw;
    // A plain name is looked up as given; only a name containing "/" is resolved to a full path
    // first.
    if (raw.find('/') != std::string::npos && !file_resolve_file_path(raw, name))
        return script_error(nullptr, word, {}, 3);

    std::string letters = text_lower_copy(sw.substr(1));
    // An n anywhere suppresses the unload events, and a leading n is dropped so "-na" and "-nrs"
    // reach their letters.
    const bool no_event = letters.find('n') != std::string::npos;
    if (!letters.empty() && letters[0] == 'n')
        letters.erase(0, 1);
    if (!letters.empty() && letters[0] == 'a') {
        AliasFile* f = alias_file_find(name);
        if (!f)
            return script_error(nullptr, word, raw, 1);
        // A modified alias file is saved before it is unloaded, so edits made with /alias are
        // kept.
        if (f->modified)
            alias_file_save(nullptr, f);
        alias_file_unload(f, 0);
        alias_files_save_list(0);
        info(call, script_text(958, raw));
        script_files_changed.fire(kStoreAliasFiles);
        return 1;
    }
    if (letters.size() >= 2 && letters[0] == 'r' && letters[1] == 's') {
        // 0 means no such script, and 2 ends quietly; any other result counts as unloaded.
        int res = remote_unload(name, no_event ? 1 : 0, call.halt);
        if (res == 0)
            return script_error(nullptr, word, raw, 1);
        if (res == 2)
            return 1;
        alias_index_rebuild();
        popup_menubar_rebuild(0, 1);
        info(call, script_text(959, raw));
        script_files_changed.fire(kStoreRemoteFiles);
        return 1;
    }
    return whole_error(script_text(960));
}

// ---------------------------------------------------------------------------
// /save -p?|-ru|-rv file

int cmd_save(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "save" : call.tokens[0];
    const std::string& sw = call.arg(1);
    if (sw.empty() || sw[0] != '-' || call.argc() < 2)
        return script_error(nullptr, word, {}, 0);
    std::string raw;
    std::string path;
    // The whole path is tested: a pipe or a device anywhere (not only a
    // device name) is refused before it is opened, as opening a pipe for
    // writing waits for a reader.
    if (sw.size() == 1 || !file_argument(call, 2, raw, path) || file_is_device(path))
        return script_error(nullptr, word, {}, 3);
    // The file must be writable: open it for appending (made when missing).
    {
        // Opening for appending tests that the file can be written without clearing it; a missing
        // file is created.
        FILE* fp = std::fopen(path.c_str(), "ab");
        if (!fp)
            return script_error(nullptr, word, raw, 4);
        std::fclose(fp);
    }
    const std::string letters = text_lower_copy(sw.substr(1));
    // letters has at least one character, because a bare "-" was refused above.
    if (letters[0] == 'p') {
        int view = letters.size() > 1 ? popup_view(letters[1]) : -1;
        if (view < 0)
            return whole_error(script_text(925));
        if (!popup_command_save(view, path))
            return script_error(nullptr, word, raw, 4);
        info(call, script_text(922, raw));
        return 1;
    }
    if (letters[0] == 'r') {
        const char r = letters.size() > 1 ? letters[1] : 0;
        if (r == 'u' || r == 'v') {
            if (!remote_save(r == 'u' ? kRemoteUsers : kRemoteVariables, path))
                return script_error(nullptr, word, raw, 4);
            info(call, script_text(r == 'u' ? 923 : 924, raw));
            return 1;
        }
        // -r with a letter other than u or v prints message 925 as plain info and still returns 1,
        // while other switches fail through whole_error.
        script_echo_line(call.window, script_text(925), kColourInfo);
        return 1;
    }
    return whole_error(script_text(925));
}

// ---------------------------------------------------------------------------
// /remote [on|off]

int cmd_remote(CommandCall& call)
{
    const std::string& w = call.arg(1);
    // on or off sets the ctcp, event and raw switches together; any other word only reports.
    if (text_equal_nocase(w, "on") || text_equal_nocase(w, "off")) {
        const int v = text_equal_nocase(w, "on") ? 1 : 0;
        opt_set(OPT_REMOTE_CTCPS, v);
        opt_set(OPT_REMOTE_EVENTS, v);
        opt_set(OPT_REMOTE_RAW, v);
    }
    // The event switches are refreshed from the options on every call.
    event_switches_follow_options();
    if (call.show) {
        std::string names;
        auto add = [&](OptionId id, const char* n) {
            if (opt(id)) {
                if (!names.empty())
                    names += ",";
                names += n;
            }
        };
        // The report lists the enabled switches in this fixed order, joined with commas.
        add(OPT_REMOTE_CTCPS, "Ctcps");
        add(OPT_REMOTE_EVENTS, "Events");
        add(OPT_REMOTE_RAW, "Raw");
        if (names.empty())
            script_echo_line(call.window, script_text(912), kColourInfo);
        else
            script_echo_line(call.window, script_text(913) + " (" + names + ")", kColourInfo);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// /enable and /disable #group ...

namespace {

// The group line's name ("#name") and state word, or false when the line
// is no group line.
bool group_line(std::string_view text, std::string_view* name, std::string_view* state)
{
    // "  #away off extra" gives the name "#away" and the state "off". A line without a blank, or
    // whose second word is neither on nor off, is not a group line.
    std::string_view body = skip_blanks(text);
    if (body.size() < 2 || body[0] != '#')
        return false;
    std::size_t blank = body.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::string_view w = skip_blanks(body.substr(blank));
    w = w.substr(0, w.find(' '));
    if (!text_equal_nocase(w, "on") && !text_equal_nocase(w, "off"))
        return false;
    *name = body.substr(0, blank);
    *state = w;
    return true;
}

} // namespace

int cmd_enable(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "enable" : call.tokens[0];
    if (call.argc() < 1)
        return script_error(nullptr, word, {}, 0);
    // Any command word except "disable" enables.
    const bool enable = !text_equal_nocase(word, "disable");
    bool matched = false;
    bool changed = false;
    std::vector<AliasScriptRef> scripts = alias_script_files();
    for (const AliasScriptRef& ref : scripts) {
        bool file_changed = false;
        for (StringNode* n = ref.lines; n; n = n->next) {
            std::string_view name;
            std::string_view state;
            if (!group_line(n->text, &name, &state))
                continue;
            bool hit = false;
            // Every token after the word is a wildcard pattern matched against the name with its
            // "#", so "/enable #aw*" matches "#away".
            for (std::size_t i = 1; i < call.tokens.size() && !hit; ++i)
                if (!call.tokens[i].empty() && wild_match(call.tokens[i], name, 0, 1))
                    hit = true;
            if (!hit)
                continue;
            matched = true;
            const bool is_on = text_equal_nocase(state, "on");
            if (is_on == enable)
                continue;
            // The line is rewritten as "name state", which drops its leading blanks and anything
            // after the state word.
            std::string text(name);
            text += enable ? " on" : " off";
            n->text = text;
            file_changed = true;
        }
        if (file_changed) {
            changed = true;
            groups_changed(ref.file);
        }
    }
    // Three outcomes are reported: something changed, groups matched but were already in that
    // state, or no group matched.
    if (changed) {
        alias_index_rebuild();
        event_index_rebuild();
        info(call, script_text(enable ? 749 : 750));
    } else if (matched) {
        info(call, script_text(751));
    } else {
        info(call, script_text(752, word));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// /groups [-e|-d]

int cmd_groups(CommandCall& call)
{
    const std::string sel = text_lower_copy(call.arg(1));
    // e wins over d when both are given; 1 lists enabled groups only, 2 disabled ones only, 0 all.
    const int only = sel.find('e') != std::string::npos ? 1 : (sel.find('d') != std::string::npos ? 2 : 0);
    // One separator line before the listing and one after it; the headers
    // and group lines between are plain lines, not framed confirmations.
    auto line = [&call](const std::string& text, std::uint32_t colour, int kind) {
        output_print(call.window, static_cast<int>(colour), text, EchoPrintOptions{}, kind);
    };
    line({}, kColorInfo2Text, kOutputSeparator);
    for (const AliasScriptRef& ref : alias_script_files()) {
        // Each script file gets a header line; if no group of it passes the filter, message 815
        // follows instead.
        line(script_text(814, alias_file_name_part(ref.path)), kColorInfoText, kOutputPrint);
        int shown = 0;
        for (StringNode* n = ref.lines; n; n = n->next) {
            std::string_view name;
            std::string_view state;
            if (!group_line(n->text, &name, &state))
                continue;
            const bool on = text_equal_nocase(state, "on");
            if ((only == 1 && !on) || (only == 2 && on))
                continue;
            line(" " + std::string(skip_blanks(n->text)), kColorInfo2Text, kOutputPrint);
            ++shown;
        }
        if (!shown)
            line(script_text(815), kColorInfo2Text, kOutputPrint);
    }
    line({}, kColorInfo2Text, kOutputSeparator);
    return 1;
}

// ---------------------------------------------------------------------------
// /saveini, /flushini, /flush

int cmd_saveini(CommandCall& call)
{
    // New write failures are detected by comparing the failure counter before and after the saves.
    // The failing file's name goes into the error.
    const unsigned long failed_before = ini_write_failures();
    settings_save_all();
    alias_files_save_list(1);
    saveini_stores();
    std::string file;
    if (ini_write_failures(&file) != failed_before)
        return script_error(nullptr, call.tokens.empty() ? "saveini" : call.tokens[0], file, 4);
    return 1;
}

int cmd_flushini(CommandCall& call)
{
    const std::string word = call.tokens.empty() ? "flushini" : call.tokens[0];
    if (call.argc() < 1)
        return script_error(nullptr, word, {}, 0);
    std::string raw;
    std::string path;
    // Only the file argument is checked; a valid one succeeds without writing.
    if (!file_argument(call, 1, raw, path))
        return script_error(nullptr, word, {}, 3);
    // The settings layer writes through at once and caches nothing: there is
    // nothing left to write.
    return 1;
}

int cmd_flush(CommandCall& call)
{
    std::size_t i = 1;
    int keep_levels = 0;
    const std::string& a1 = call.arg(1);
    if (!a1.empty() && a1[0] == '-') {
        // -l keeps levels, but only when levels are also given; without them whole entries are
        // flushed.
        keep_levels = text_lower_copy(a1).find('l') != std::string::npos ? 1 : 0;
        i = 2;
    }
    std::string levels;
    // Every token after the optional switch, joined, is the level list passed to /ruser and to the
    // level filter.
    arg_join_from(i, levels, call.tokens);
    int removed = users_flush(call, levels, keep_levels && !levels.empty());
    if (removed > 0)
        info(call, script_text(806, std::to_string(removed)));
    else
        info(call, script_text(807));
    return 1;
}

void script_file_commands_register()
{
    // The alias file store is installed before the handlers that use it are registered.
    alias_files_install();
    script_register_command_family("cmd_alias", cmd_alias);
    script_register_command_family("cmd_load", cmd_load);
    script_register_command_family("cmd_unload", cmd_unload);
    script_register_command_family("cmd_save", cmd_save);
    script_register_command_family("cmd_remote", cmd_remote);
    script_register_command_family("cmd_enable", cmd_enable);
    script_register_command_family("cmd_groups", cmd_groups);
    script_register_command_family("cmd_saveini", cmd_saveini);
    script_register_command_family("cmd_flushini", cmd_flushini);
    script_register_command_family("cmd_flush", cmd_flush);
}
