// The script editor's files: views, text in and out, rebuilds.
#include "tools/script_editor_files.h"

#include "core/encodings.h"
#include "core/string_list.h"
#include "irc/lists/user_lists.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/exec/script_text.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "script/stores/variables.h"

#include <algorithm>
#include <utility>

namespace {

// Defined at the end of the file, with five names in popup kind order 0 to 4.
extern const char* const kPopupKindNames[5];

AliasFile* alias_of(const EditorFile& f)
{
    auto* a = static_cast<AliasFile*>(f.record);
    // An id of 0 skips the id test. A nonzero id must equal the record's id, so the entry resolves
    // only to the record it was made for, and only while that record is still loaded.
    return a && alias_file_is_loaded(a) && (!f.id || a->id == f.id) ? a : nullptr;
}

PopupFile* popup_of(const EditorFile& f)
{
    auto* p = static_cast<PopupFile*>(f.record);
    return p && popup_file_is_loaded(p) && (!f.id || p->id == f.id) ? p : nullptr;
}

ScriptFile* remote_of(const EditorFile& f)
{
    auto* s = static_cast<ScriptFile*>(f.record);
    return s && remote_file_is_loaded(s) && (!f.id || s->id == f.id) ? s : nullptr;
}

VarFile* var_of(const EditorFile& f)
{
    // Only the single var_file matches, and no id is compared.
    return f.record && f.record == var_file ? var_file : nullptr;
}

int remote_kind_of_view(int view)
{
    // Scripts and users map to their own kinds. Every other view maps to the variables kind.
    return view == kEditorScripts ? kRemoteScript : view == kEditorUsers ? kRemoteUsers : kRemoteVariables;
}

// The first store into a file since its last save keeps the lines it
// replaces and whether they held unsaved changes, for a Cancel.
template <typename Record>
void keep_lines_before(Record* r)
{
    // An editor_before_modified of -1 means nothing is kept. Once a snapshot exists, later stores
    // leave it alone, so it holds the text from before the first store.
    if (r->editor_before_modified >= 0)
        return;
    r->editor_before.clear();
    for (const StringNode* n = r->lines; n; n = n->next)
        r->editor_before.push_back(n->text);
    r->editor_before_modified = r->modified;
}

std::string file_part(const std::string& path)
{
    // "a/b.ini" gives "b.ini". A path without a slash is returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<EditorFile> editor_view_files(int view)
{
    std::vector<EditorFile> out;
    switch (view) {
    case kEditorAliases:
        for (AliasFile* a = alias_files_head; a; a = a->next)
            out.push_back({view, a, 0, a->id});
        break;
    case kEditorPopups:
        // The popup view always lists five entries, one per kind. A kind with no file gets a null
        // record and id 0.
        for (int kind = 0; kind < 5; ++kind) {
            PopupFile* p = popup_file_of_kind(kind);
            out.push_back({view, p, kind, p ? p->id : 0});
        }
        break;
    case kEditorVariables:
        // The variables entry carries no id, so var_of only checks that the record is var_file.
        if (var_file)
            out.push_back({view, var_file, 0});
        break;
    default:
        for (ScriptFile* s = remote_list; s; s = s->next)
            if (s->kind == remote_kind_of_view(view))
                out.push_back({view, s, 0, s->id});
        break;
    }
    return out;
}

EditorFile editor_view_current(int view)
{
    // Users and variables keep no current flag, so they always fall to the first file. In the
    // popup view that first file may be record-less.
    const std::vector<EditorFile> files = editor_view_files(view);
    switch (view) {
    case kEditorAliases:
        for (const EditorFile& f : files)
            if (static_cast<AliasFile*>(f.record)->current)
                return f;
        break;
    case kEditorPopups: {
        for (const EditorFile& f : files)
            if (f.record && static_cast<PopupFile*>(f.record)->current)
                return f;
        break;
    }
    case kEditorScripts:
        for (const EditorFile& f : files)
            if (static_cast<ScriptFile*>(f.record)->selected)
                return f;
        break;
    default:
        break;
    }
    if (!files.empty())
        return files.front();
    return {view, nullptr, 0};
}

void editor_set_current(const EditorFile& file)
{
    switch (file.view) {
    case kEditorAliases:
        // Every record's flag is set to whether it is the given one, so a record not in the list
        // clears them all. In the scripts view, only script-kind entries are touched. Users and
        // variables change nothing.
        for (AliasFile* a = alias_files_head; a; a = a->next)
            a->current = a == file.record;
        break;
    case kEditorPopups:
        for (PopupFile* p = popup_files_head; p; p = p->next)
            p->current = p == file.record;
        break;
    case kEditorScripts:
        for (ScriptFile* s = remote_list; s; s = s->next)
            if (s->kind == kRemoteScript)
                s->selected = s == file.record;
        break;
    default:
        break;
    }
}

int editor_file_is_live(const EditorFile& file)
{
    switch (file.view) {
    case kEditorAliases: return alias_of(file) ? 1 : 0;
    case kEditorPopups: return popup_of(file) ? 1 : 0;
    case kEditorVariables: return var_of(file) ? 1 : 0;
    default: return remote_of(file) ? 1 : 0;
    }
}

namespace {
// The record's two place words, or null without a live record.
template <typename Record>
std::pair<int*, int*> place_words(Record* r)
{
    // Points at the record's editor_top and editor_caret fields, so reads and writes go straight
    // to the loaded record.
    return r ? std::pair<int*, int*>{&r->editor_top, &r->editor_caret} : std::pair<int*, int*>{nullptr, nullptr};
}

std::pair<int*, int*> place_words_of(const EditorFile& file)
{
    switch (file.view) {
    case kEditorAliases: return place_words(alias_of(file));
    case kEditorPopups: return place_words(popup_of(file));
    case kEditorVariables: return place_words(var_of(file));
    default: return place_words(remote_of(file));
    }
}
}  // namespace

EditorPlace editor_file_place(const EditorFile& file)
{
    const auto [top, caret] = place_words_of(file);
    // An unloaded file gives a default-built EditorPlace.
    return top ? EditorPlace{*top, *caret} : EditorPlace{};
}

void editor_keep_file_place(const EditorFile& file, EditorPlace place)
{
    const auto [top, caret] = place_words_of(file);
    if (!top)
        return;
    *top = std::max(0, place.top);
    *caret = std::max(0, place.caret);
}

std::string editor_file_path(const EditorFile& file)
{
    switch (file.view) {
    case kEditorAliases: return alias_of(file) ? alias_of(file)->path : std::string();
    case kEditorPopups: return popup_of(file) ? popup_of(file)->path : std::string();
    case kEditorVariables: return var_of(file) ? var_of(file)->path : std::string();
    default: return remote_of(file) ? remote_of(file)->path : std::string();
    }
}

StringNode* editor_file_lines(const EditorFile& file)
{
    switch (file.view) {
    case kEditorAliases: return alias_of(file) ? alias_of(file)->lines : nullptr;
    case kEditorPopups: return popup_of(file) ? popup_of(file)->lines : nullptr;
    case kEditorVariables: return var_of(file) ? var_of(file)->lines : nullptr;
    default: return remote_of(file) ? remote_of(file)->lines : nullptr;
    }
}

std::string editor_file_title(const EditorFile& file)
{
    if (file.view == kEditorPopups)
        return kPopupKindNames[std::clamp(file.popup_kind, 0, 4)];
    return file_part(editor_file_path(file));
}

EditorText editor_text_of_lines(const StringNode* lines, std::size_t limit)
{
    EditorText out;
    bool full = false;
    for (const StringNode* n = lines; n; n = n->next) {
        // Every line is counted in lines_total, even after the text is full. Only lines_loaded
        // stops growing.
        ++out.lines_total;
        if (full)
            continue;
        std::string line = n->text;
        utf8_cut(line, kEditorLineMax);
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](char c) { return c == '\r' || c == '\n' || c == '\f'; }),
                   line.end());
        const std::size_t need = line.size() + (out.lines_loaded ? 1 : 0);
        // Once one line does not fit, no later line is added, even a shorter one. For example,
        // with a limit of 10 and lines "abcd", "efgh", "ij": "abcd" takes 4 characters, "efgh"
        // needs 5 more for 9 in total, and "ij" would need 3 more for 12, so the text stops at 2
        // loaded lines out of 3.
        if (out.text.size() + need > limit) {
            full = true;
            continue;
        }
        if (out.lines_loaded)
            out.text += '\n';
        out.text += line;
        ++out.lines_loaded;
    }
    return out;
}

std::vector<std::string> editor_lines_of_text(std::string_view text, bool popup_view)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    // With <=, empty text still yields one empty piece, and text after the last break is read. The
    // break at end >= size stops the loop.
    while (i <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(i, end - i);
        do {
            // Split between letters: a letter cut in two would leave both
            // lines without UTF-8, and the whole file read a byte a letter.
            std::size_t cut = utf8_cut_length(line, kEditorLineMax);
            if (cut == 0)
                cut = std::min(line.size(), kEditorLineMax);
            std::string piece(line.substr(0, cut));
            line.remove_prefix(piece.size());
            // In the popup view, a piece of only spaces is stored as an empty line.
            if (popup_view && piece.find_first_not_of(' ') == std::string::npos)
                piece.clear();
            out.push_back(std::move(piece));
        } while (!line.empty());
        if (end >= text.size())
            break;
        // CR LF counts as one break, and a lone CR or LF as one each. So "a\r\n\r\nb" gives "a",
        // "", "b".
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    // Trailing empty lines are dropped, so empty text gives an empty vector.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

int editor_store_lines(const EditorFile& file, const std::vector<std::string>& lines)
{
    switch (file.view) {
    case kEditorAliases: {
        AliasFile* a = alias_of(file);
        if (!a)
            return 0;
        keep_lines_before(a);
        strlist_free(&a->lines);
        a->lines = strlist_from_texts(lines);
        a->modified = 1;
        // reload_pending marks text the editor stored. editor_any_file_changed and
        // editor_reload_changed both read it.
        a->reload_pending = 1;
        alias_file_scan(a);
        alias_index_rebuild();
        return 1;
    }
    case kEditorPopups: {
        PopupFile* p = popup_of(file);
        if (!p)
            return 0;
        // Popup stores take no snapshot of the lines they replace.
        strlist_free(&p->lines);
        p->lines = strlist_from_texts(lines);
        p->modified = 1;
        p->reload_pending = 1;
        popup_file_rescan(p);
        return 1;
    }
    case kEditorVariables: {
        VarFile* v = var_of(file);
        if (!v)
            return 0;
        keep_lines_before(v);
        strlist_free(&v->lines);
        v->lines = strlist_from_texts(lines);
        v->modified = 1;
        v->reload = 1;
        var_file_scan(v);
        var_index_rebuild();
        return 1;
    }
    default: {
        ScriptFile* s = remote_of(file);
        if (!s)
            return 0;
        keep_lines_before(s);
        // The event index is cleared before the old lines are freed, and remote_index_events
        // rebuilds it after the new lines are classified.
        remote_index_clear(1);
        strlist_free(&s->lines);
        s->lines = strlist_from_texts(lines);
        s->modified = 1;
        s->reload = 1;
        if (s->kind == kRemoteScript) {
            script_classify(s->lines, s);
        } else {
            script_reindent(s->lines, s, 2);
            // Lines inside a "/*" ... "*/" block name nobody.
            script_line_comment_state(s->lines);
            // Each line of a users or variables file gets the file's address in
            // extra[kLineScript].
            for (StringNode* n = s->lines; n; n = n->next)
                n->extra[kLineScript] = reinterpret_cast<std::intptr_t>(s);
        }
        remote_index_events();
        alias_index_rebuild();
        if (s->kind == kRemoteUsers)
            userlist_recolor();
        return 1;
    }
    }
}

int editor_save_file(const EditorFile& file)
{
    switch (file.view) {
    // A null path makes each saver write under the file's present path. Popups are saved by kind.
    case kEditorAliases: return alias_of(file) ? alias_file_save(nullptr, alias_of(file)) : 0;
    case kEditorPopups: return popup_of(file) ? popup_file_save(nullptr, file.popup_kind) : 0;
    case kEditorVariables: return var_of(file) ? var_file_save(nullptr) : 0;
    default: return remote_of(file) ? remote_file_save(nullptr, remote_of(file)) : 0;
    }
}

namespace {

// Whether a live file of a view holds changes not yet saved.
bool file_modified(int view, const EditorFile& f)
{
    // No record is tested for null, so the file must already be known to be live, as every caller
    // checks with editor_file_is_live first.
    return view == kEditorAliases     ? alias_of(f)->modified
           : view == kEditorPopups    ? popup_of(f)->modified
           : view == kEditorVariables ? var_of(f)->modified
                                      : remote_of(f)->modified;
}

}  // namespace

std::vector<std::string> editor_save_all()
{
    for (int view = 0; view < kEditorViews; ++view)
        for (const EditorFile& f : editor_view_files(view))
            if (editor_file_is_live(f)) {
                if (file_modified(view, f))
                    editor_save_file(f);
            }
    // The lists are saved after the files, whatever the file saves returned.
    alias_files_save_list(0);
    popup_files_save_list(0);
    remote_files_save_list(2);
    // A file written clears its changed flag: what still has it was not.
    std::vector<std::string> failed;
    // An empty result means every changed file was written. Each failed path appears once even
    // when several entries share it.
    for (int view = 0; view < kEditorViews; ++view)
        for (const EditorFile& f : editor_view_files(view))
            if (editor_file_is_live(f) && file_modified(view, f)) {
                const std::string path = editor_file_path(f);
                if (std::find(failed.begin(), failed.end(), path) == failed.end())
                    failed.push_back(path);
            }
    return failed;
}

int editor_file_changed(const EditorFile& file)
{
    return editor_file_is_live(file) && file_modified(file.view, file) ? 1 : 0;
}

int editor_any_file_changed()
{
    for (int view = 0; view < kEditorViews; ++view)
        for (const EditorFile& f : editor_view_files(view)) {
            // Files changed only by scripts are skipped. A file counts only when it is both
            // modified and marked as stored by the editor.
            if (!editor_file_is_live(f) || !file_modified(view, f))
                continue;
            // Marked when the editor stored its text; a write clears it.
            const bool stored = view == kEditorAliases     ? alias_of(f)->reload_pending
                                : view == kEditorPopups    ? popup_of(f)->reload_pending
                                : view == kEditorVariables ? var_of(f)->reload
                                                           : remote_of(f)->reload;
            if (stored)
                return 1;
        }
    return 0;
}

void editor_reload_changed()
{
    // Only the files whose text the editor stored are read back; what
    // scripts changed meanwhile (variables set, aliases added with /alias)
    // is theirs and stays.
    alias_files_reload_pending();
    popup_files_reload_pending();
    remote_files_reload_changed();
    // The variables go back to the lines they held before the editor stored
    // its text, values scripts set during the run included: the file on
    // disk holds only what the last save wrote.
    VarFile* v = var_file;
    // The variables are restored only when the editor stored them and a snapshot exists. The
    // snapshot is then dropped and editor_before_modified set back to -1, so the next store takes
    // a fresh one.
    if (v && v->reload && v->editor_before_modified >= 0) {
        strlist_free(&v->lines);
        v->lines = strlist_from_texts(v->editor_before);
        v->modified = v->editor_before_modified;
        v->reload = 0;
        v->editor_before.clear();
        v->editor_before_modified = -1;
        var_file_scan(v);
        var_index_rebuild();
    }
}

namespace {

// The popup kinds' names in the editor.
const char* const kPopupKindNames[5] = {"Durum", "Kanal", "Özel", "Kişi Listesi", "Menü Çubuğu"};

}  // namespace
