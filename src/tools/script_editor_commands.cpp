// The script editor's file commands.
#include "tools/script_editor_commands.h"

#include "app/popup_menubar.h"
#include "app/popup_files.h"
#include "script/events/remote_loading.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/text_buffer.h"
#include "display/fonts.h"
#include "irc/lists/user_lists.h"
#include "model/connection.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "script/stores/variables.h"

#include <algorithm>
#include <cstdio>

namespace {

// Returns everything up to and including the last '/', so "a/b/c.ini" gives "a/b/". A name with no
// slash gives "", and callers read an empty folder as "no folder known".
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The extension with its dot ("" when the name has none).
std::string extension_of(const std::string& path)
{
    // The name is taken after the folder, so a dot inside a folder name, as in "x.d/file", is
    // never read as an extension.
    const std::string name = path.substr(folder_of(path).size());
    const std::size_t dot = name.rfind('.');
    // A dot in first place counts as no extension, so ".ini" gives "" rather than ".ini".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Each path the user gives goes through file_fix_slashes and then file_abs_settings_dir, in that
// order, before it is compared with the loaded lists or stored in them.
std::string absolute(std::string path)
{
    file_fix_slashes(path);
    file_abs_settings_dir(path);
    return path;
}

bool same_path(const std::string& a, const std::string& b)
{
    // A case-insensitive text match settles it at once. Only when the texts differ is
    // file_same_path asked.
    return text_equal_nocase(a, b) || file_same_path(a, b);
}

// Whether any loaded alias, popup or remote file has the path.
bool path_loaded(const std::string& path)
{
    // Four places are searched: the alias list, the popup list, the remote list, and var_file,
    // which may be null.
    for (AliasFile* a = alias_files_head; a; a = a->next)
        if (same_path(a->path, path))
            return true;
    for (PopupFile* p = popup_files_head; p; p = p->next)
        if (same_path(p->path, path))
            return true;
    for (ScriptFile* s = remote_list; s; s = s->next)
        if (same_path(s->path, path))
            return true;
    return var_file && same_path(var_file->path, path);
}

// After a script file came or went: the aliases, the menu bar's script
// entries and the events.
void scripts_changed()
{
    // The alias index is rebuilt before the menu bar, so the menu is built from the new aliases.
    alias_index_rebuild();
    popup_menubar_rebuild(0, 1);
}

// Declared ahead so that editor_new_file can call it. Its body is in the later anonymous
// namespace.
EditorFile load_file(int view, int popup_kind, const std::string& path_in);

EditorFile none(int view)
{
    // A null record marks failure, and callers test file.record for it. The view is kept so the
    // caller still knows which view to show.
    return {view, nullptr, 0};
}

}  // namespace

int editor_view_has_file_list(int view)
{
    // Only aliases and scripts give 1. Popups, users and variables give 0.
    return view == kEditorAliases || view == kEditorScripts ? 1 : 0;
}

std::string editor_new_file_path(int view)
{
    if (!editor_view_has_file_list(view))
        return {};
    // With no current file, the path is "", so the folder is empty and the settings folder with
    // ".ini" is used. A current file without an extension gives names with none, such as
    // "aliases1".
    const std::string current = editor_file_path(editor_view_current(view));
    std::string folder = folder_of(current);
    std::string ext = extension_of(current);
    if (folder.empty()) {
        folder = settings_dir;
        ext = ".ini";
    }
    const char* stem = view == kEditorAliases ? "aliases" : "script";
    // For example, with current file "/x/a.txt" in the aliases view, "/x/aliases1.txt" is tried
    // first, then "/x/aliases2.txt", and so on. If all 99999 numbers are taken, the result is
    // empty.
    for (int n = 1; n < 100000; ++n) {
        const std::string path = folder + stem + std::to_string(n) + ext;
        // A number is taken only when no loaded list holds the path and file_exists reports
        // nothing there.
        if (!path_loaded(path) && !file_exists(path, 3))
            return path;
    }
    return {};
}

// Gives a record-less entry when no free name is found or the empty file cannot be written.
EditorFile editor_new_file(int view)
{
    const std::string path = editor_new_file_path(view);
    if (path.empty())
        return none(view);
    // The file is made at once, so that the list never names a file that
    // is missing on disk.
    if (!file_safe_save(path, std::string(), 0))
        return none(view);
    // This goes through load_file rather than editor_load_file, so New does not write the text and
    // folder settings.
    EditorFile made = load_file(view, 0, path);
    return made;
}

std::string editor_load_start(int view)
{
    const std::string current = editor_file_path(editor_view_current(view));
    const std::string folder = folder_of(current);
    if (folder.empty())
        return settings_dir + "*.ini";
    const std::string ext = extension_of(current);
    return folder + "*" + (ext.empty() ? std::string() : ext);
}

namespace {

EditorFile load_file(int view, int popup_kind, const std::string& path_in)
{
    // An empty path fails before absolute is applied, so it is never resolved against the settings
    // folder.
    if (path_in.empty())
        return none(view);
    const std::string path = absolute(path_in);
    switch (view) {
    case kEditorAliases: {
        // Once an alias file loads, it is made current, the alias file list is saved, and the
        // index is rebuilt, in that order.
        AliasFile* f = alias_file_load(path);
        if (!f)
            return none(view);
        const EditorFile file{view, f, 0};
        editor_set_current(file);
        alias_files_save_list(0);
        alias_index_rebuild();
        return file;
    }
    case kEditorPopups: {
        // The five popup kinds are 0 to 4, the same range editor_view_files walks.
        if (popup_kind < 0 || popup_kind > 4 || !popup_command_load(popup_kind, path))
            return none(view);
        // The record comes from popup_file_of_kind and may be null. The entry is then returned
        // unset as current, and callers treat it as failure.
        const EditorFile file{view, popup_file_of_kind(popup_kind), popup_kind};
        if (file.record)
            editor_set_current(file);
        return file;
    }
    case kEditorScripts: {
        // Any status other than exactly 1 counts as failure.
        if (remote_load(path, kRemoteScript, 0, 0, nullptr) != 1)
            return none(view);
        // remote_load gives only a status, so the record is found again by path and kind.
        ScriptFile* f = remote_file_find(path, kRemoteScript);
        if (!f)
            return none(view);
        scripts_changed();
        const EditorFile file{view, f, 0};
        editor_set_current(file);
        // The LOAD event fires only after the indexes and menu are rebuilt and the file is
        // current, so handlers see it as loaded.
        script_fire_load_start(kEvLoad, conn_current(), 0);
        // A LOAD handler may have unloaded it again.
        if (!remote_file_is_loaded(f))
            return editor_view_current(view);
        return file;
    }
    case kEditorUsers:
    case kEditorVariables: {
        const int kind = view == kEditorUsers ? kRemoteUsers : kRemoteVariables;
        if (remote_load(path, kind, 0, 0, nullptr) != 1)
            return none(view);
        if (kind == kRemoteUsers)
            userlist_recolor();
        // For users and variables, the result is whatever the view shows now. It is not looked up
        // by the loaded path.
        return editor_view_current(view);
    }
    default:
        return none(view);
    }
}

// The text and folder settings go to disk after a file was loaded or saved
// under another name.
void save_text_and_folders()
{
    ini_save_text_settings();
    ini_save_dirs();
}

}  // namespace

EditorFile editor_load_file(int view, int popup_kind, const std::string& path)
{
    const EditorFile file = load_file(view, popup_kind, path);
    // A failed load leaves the text and folder settings unwritten.
    if (file.record)
        save_text_and_folders();
    return file;
}

EditorFile editor_unload_file(const EditorFile& file)
{
    // Views without a file list, and entries whose record is no longer loaded, change nothing and
    // just report the current file.
    if (!editor_view_has_file_list(file.view) || !editor_file_is_live(file))
        return editor_view_current(file.view);
    if (file.view == kEditorAliases) {
        auto* f = static_cast<AliasFile*>(file.record);
        if (f->modified)
            alias_file_save(nullptr, f);
        // The file alias_file_unload returns becomes current only if it is still loaded. Otherwise
        // editor_view_current picks the file.
        AliasFile* next = alias_file_unload(f, 0);
        if (next && alias_file_is_loaded(next))
            editor_set_current({file.view, next, 0});
        alias_files_save_list(0);
        alias_index_rebuild();
        return editor_view_current(file.view);
    }
    // Only aliases and scripts pass the first test, so any other record here is a ScriptFile.
    auto* s = static_cast<ScriptFile*>(file.record);
    ScriptFile* next = nullptr;
    // The next script is found while s is still linked, before remote_unload. Entries of other
    // kinds are passed over. If s is the last script, next stays null and the view falls back to
    // editor_view_current.
    for (ScriptFile* n = s->next; n && !next; n = n->next)
        if (n->kind == kRemoteScript)
            next = n;
    remote_unload(s->path, 0, nullptr);
    scripts_changed();
    if (next && remote_file_is_loaded(next))
        editor_set_current({file.view, next, 0});
    return editor_view_current(file.view);
}

int editor_path_taken(const EditorFile& file, const std::string& path_in)
{
    // Each list skips the file's own record, so saving a file under its present path is not
    // "taken".
    const std::string path = absolute(path_in);
    for (AliasFile* a = alias_files_head; a; a = a->next)
        if (a != file.record && same_path(a->path, path))
            return 1;
    for (PopupFile* p = popup_files_head; p; p = p->next)
        if (p != file.record && same_path(p->path, path))
            return 1;
    for (ScriptFile* s = remote_list; s; s = s->next) {
        // The variables view's record is the variable store's own; its
        // remote list entry is the same file.
        const bool own = s == file.record || (file.view == kEditorVariables && s->kind == kRemoteVariables);
        if (!own && same_path(s->path, path))
            return 1;
    }
    // var_file counts only when no remote variables entry has its path. Such an entry was already
    // checked in the loop above, and the variables view treats it as its own.
    if (var_file && var_file != file.record && file.view != kEditorVariables && same_path(var_file->path, path)) {
        bool listed = false;
        for (ScriptFile* s = remote_list; s; s = s->next)
            listed = listed || (s->kind == kRemoteVariables && same_path(s->path, var_file->path));
        if (!listed)
            return 1;
    }
    return 0;
}

namespace {

void restore_path(const EditorFile& file, const std::string& old_path, ScriptFile* remote_vars,
                  const std::string& old_remote_vars)
{
    // A file unloaded meanwhile is left alone: there is no record to write into.
    if (!editor_file_is_live(file))
        return;
    switch (file.view) {
    case kEditorAliases:
        static_cast<AliasFile*>(file.record)->path = old_path;
        alias_files_save_list(0);
        break;
    case kEditorPopups:
        static_cast<PopupFile*>(file.record)->path = old_path;
        popup_files_save_list(0);
        break;
    case kEditorVariables:
        // For variables, both var_file and the remote variables entry get their old paths back.
        // The entry is restored only if it is still loaded.
        var_file->path = old_path;
        if (remote_vars && remote_file_is_loaded(remote_vars))
            remote_vars->path = old_remote_vars;
        remote_files_save_list(0);
        break;
    default:
        static_cast<ScriptFile*>(file.record)->path = old_path;
        remote_files_save_list(0);
        break;
    }
}

}  // namespace

int editor_save_as(const EditorFile& file, const std::string& path_in)
{
    // An empty path or an unloaded file fails before anything is checked or written.
    if (path_in.empty() || !editor_file_is_live(file))
        return kSaveAsFailed;
    // A taken name returns before any saver runs, so nothing is renamed.
    if (editor_path_taken(file, path_in))
        return kSaveAsTaken;
    const std::string path = absolute(path_in);
    const std::string old_path = editor_file_path(file);
    // The remote variables entry and its path are captured before saving, so that a failed save
    // can restore both.
    ScriptFile* const remote_vars = file.view == kEditorVariables ? remote_file_of_kind(kRemoteVariables) : nullptr;
    const std::string old_remote_vars = remote_vars ? remote_vars->path : std::string();
    int ok = 0;
    switch (file.view) {
    case kEditorAliases:
        ok = alias_file_save(&path, static_cast<AliasFile*>(file.record));
        break;
    case kEditorPopups:
        ok = popup_file_save(&path, file.popup_kind);
        // Only the popup list is saved here. The other savers are given the path directly.
        if (ok)
            popup_files_save_list(0);
        break;
    case kEditorVariables:
        // When the variables are loaded as a remote entry, the save goes through that entry.
        // Otherwise var_file_save writes the store itself.
        if (ScriptFile* s = remote_file_of_kind(kRemoteVariables))
            ok = remote_file_save(&path, s);
        else
            ok = var_file_save(&path);
        break;
    default:
        ok = remote_file_save(&path, static_cast<ScriptFile*>(file.record));
        break;
    }
    if (!ok) {
        // The savers take the new name before they write: a copy that could
        // not be written leaves the file where it was, so that the lists
        // still name the file on disk and a later save goes there.
        restore_path(file, old_path, remote_vars, old_remote_vars);
        return kSaveAsFailed;
    }
    save_text_and_folders();
    return kSaveAsDone;
}

std::vector<EditorFile> editor_order_files(int view)
{
    // In the scripts view, editor_view_files lists only script-kind entries, so the users and
    // variables files never reach the order dialog.
    if (!editor_view_has_file_list(view))
        return {};
    return editor_view_files(view);
}

void editor_order_apply(int view, const std::vector<EditorFile>& order)
{
    if (view == kEditorAliases) {
        // The named files first, in the given order, then those left.
        std::vector<AliasFile*> files;
        // Entries from another view, unloaded entries and repeats are skipped. For example, list
        // A, B, C with order [C, A, C] becomes C, A, B.
        for (const EditorFile& f : order)
            if (f.view == view && editor_file_is_live(f)) {
                auto* a = static_cast<AliasFile*>(f.record);
                if (std::find(files.begin(), files.end(), a) == files.end())
                    files.push_back(a);
            }
        for (AliasFile* a = alias_files_head; a; a = a->next)
            if (std::find(files.begin(), files.end(), a) == files.end())
                files.push_back(a);
        // link always points at the field that takes the next file: first the head, then each
        // file's next. The final null ends the list at the last file placed.
        AliasFile** link = &alias_files_head;
        for (AliasFile* a : files) {
            *link = a;
            link = &a->next;
        }
        *link = nullptr;
        alias_index_rebuild();
        alias_files_save_list(0);
        return;
    }
    if (view != kEditorScripts)
        return;
    // The users and variables files stay first; the scripts follow in the
    // given order, then the scripts not named.
    std::vector<ScriptFile*> files;
    // Users and variables entries go first in their present order, even where scripts stood
    // between them. fixed counts them, so the repeat search looks only at the scripts part. For
    // example, U, S1, V, S2 with order [S2] becomes U, V, S2, S1.
    for (ScriptFile* s = remote_list; s; s = s->next)
        if (s->kind != kRemoteScript)
            files.push_back(s);
    const std::size_t fixed = files.size();
    for (const EditorFile& f : order)
        if (f.view == view && editor_file_is_live(f)) {
            auto* s = static_cast<ScriptFile*>(f.record);
            if (s->kind == kRemoteScript && std::find(files.begin() + fixed, files.end(), s) == files.end())
                files.push_back(s);
        }
    for (ScriptFile* s = remote_list; s; s = s->next)
        if (s->kind == kRemoteScript && std::find(files.begin() + fixed, files.end(), s) == files.end())
            files.push_back(s);
    ScriptFile** link = &remote_list;
    for (ScriptFile* s : files) {
        *link = s;
        link = &s->next;
    }
    *link = nullptr;
    // After relinking, the generation counter goes up by one. Then the events are reindexed, the
    // aliases rebuilt and the list saved.
    ++remote_list_generation;
    remote_index_events();
    alias_index_rebuild();
    remote_files_save_list(0);
}

std::string editor_font_setting()
{
    std::string value;
    // Reads at most 256 characters from the main settings. An empty value, as well as a missing
    // one, falls back to "Courier New,12".
    ini_read("fonts", "fscripts", "Courier New,12", value, 256, main_ini_path);
    return value.empty() ? std::string("Courier New,12") : value;
}

std::string editor_font_setting_text(const std::string& face, int size, int weight, int charset)
{
    char buf[64];
    // The second number is the size plus 700 for weights of 700 and above, else plus 400. For
    // example, "Courier New", size 12, weight 700, charset 0 gives "Courier New,712,0".
    std::snprintf(buf, sizeof buf, ",%d,%d", size + (weight >= 700 ? 700 : 400), charset);
    // The face is cut to 128 characters before the numbers are added.
    return face.substr(0, 128) + buf;
}

void editor_font_save(const std::string& value)
{
    ini_write("fonts", "fscripts", value.c_str(), main_ini_path);
}

int editor_script_file_of_record(std::intptr_t record, int* kind, int* popup_kind, std::string* path)
{
    // The integer is turned back into an address and compared only by identity against each list,
    // never dereferenced first. A null value gives 0 at once.
    const void* r = reinterpret_cast<const void*>(record);
    if (!r)
        return 0;
    // The out-pointers are written only on a match, and then all three must be non-null. On 0 they
    // keep their old values.
    for (AliasFile* a = alias_files_head; a; a = a->next)
        if (a == r) {
            *kind = 0;
            *popup_kind = 0;
            *path = a->path;
            return 1;
        }
    for (PopupFile* p = popup_files_head; p; p = p->next)
        if (p == r) {
            *kind = 1;
            *popup_kind = p->kind;
            *path = p->path;
            return 1;
        }
    for (ScriptFile* s = remote_list; s; s = s->next)
        if (s == r) {
            *kind = 2;
            *popup_kind = 0;
            *path = s->path;
            return 1;
        }
    return 0;
}
