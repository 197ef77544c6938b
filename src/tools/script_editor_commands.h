// The script editor's file commands without their dialogs: a new file, a
// file loaded into the running script lists (as /load does), unloading,
// saving under another name, the order of the alias and script files, the
// editor's font setting, and the answer the list sorter asks about a
// script-file record.
#pragma once

#include "tools/script_editor_files.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether New, Unload and Order apply to the view (aliases and scripts).
int editor_view_has_file_list(int view);

// The path New makes: "aliases%d" (scripts: "script%d") with the current
// file's extension in its folder, else in the settings folder with ".ini",
// the number the first from 1 that is neither loaded nor on disk. Empty
// for a view without New.
std::string editor_new_file_path(int view);
// New: the file is made on disk (empty), loaded, made current and the list
// saved. A record-less entry on failure.
EditorFile editor_new_file(int view);

// Where the Load dialog starts: the current file's folder with "*" and its
// extension, else the settings folder with "*.ini".
std::string editor_load_start(int view);
// Load: the file is loaded as the view's kind (the popup view: in place of
// the kind's file), made current, and the list saved; a loaded script gets
// its LOAD and START events; the text and folder settings are saved. A
// record-less entry on failure (nothing saved).
EditorFile editor_load_file(int view, int popup_kind, const std::string& path);

// Unload: a changed file is written first, a script raises UNLOAD (with the
// events switch on), the file is unloaded and the list saved. Returns the
// file its view shows next. Nothing happens in views without a file list.
EditorFile editor_unload_file(const EditorFile& file);

// Save As results.
enum EditorSaveAs : int {
    kSaveAsFailed = 0,
    kSaveAsDone = 1,
    kSaveAsTaken = -1,  // another loaded file has that name
};
// 1 when another loaded store file than this one has the path.
int editor_path_taken(const EditorFile& file, const std::string& path);
// Saves the file under the path (the file takes that path) and the list,
// then the text and folder settings.
int editor_save_as(const EditorFile& file, const std::string& path);

// The files the order dialog lists for the view (aliases: every alias file;
// scripts: the script files only), in list order.
std::vector<EditorFile> editor_order_files(int view);
// Puts the view's files in this order: listed files not named keep their
// place after the named ones (the users and variables files stay before
// the scripts); the indexes are rebuilt at once.
void editor_order_apply(int view, const std::vector<EditorFile>& order);

// The editor's font: main settings "fonts" "fscripts", "Courier New,12" by
// default; written as "%s,%d,%d" (face, weight + size, character set).
std::string editor_font_setting();
std::string editor_font_setting_text(const std::string& face, int size, int weight, int charset);
void editor_font_save(const std::string& value);

// Whether the record is a loaded script file: kind 0 alias, 1 popup (with
// its popup kind), 2 remote; its path. 1 when it is.
int editor_script_file_of_record(std::intptr_t record, int* kind, int* popup_kind, std::string* path);
