// The script editor: one modeless window in which the user edits the loaded
// alias, popup, script, users and variables files. Five views (tabs) share
// one edit control; switching stores the text of the file being left and
// shows the next. OK saves everything; Cancel reads back what was changed.
// A file too large for the edit control opens read-only, so that the part
// shown can never be saved in place of the whole file.
#pragma once

#include "tools/script_editor_files.h"

#include <QRect>
#include <QRgb>

#include <string>

class QPlainTextEdit;
class QString;
class QWidget;

// Opens the editor at a view (a number outside 0..4 is 0), or brings it up
// and shows that view. Returns the editor window.
QWidget* editor_open(int view);
// The open editor, or null.
QWidget* editor_window();
// 1 when the focus is in the editor or the editor is the active window.
int editor_has_focus();
// The view shown (-1 when closed).
int editor_view();
// The file shown in the open editor.
EditorFile editor_shown_file();
// The edit control of the open editor (null when closed).
QPlainTextEdit* editor_edit();
// Stores the shown text into its file (when changed and not read-only).
void editor_store_shown();
// A file's bytes as the editor's text: UTF-8 when the bytes are UTF-8
// throughout, else one character a byte (`bytewise` tells which), so that
// storing the text back gives the bytes the file had.
QString editor_text_of_bytes(const std::string& bytes, bool& bytewise);
std::string editor_bytes_of_text(const QString& text, bool bytewise);
// The edit control's characters, its lines joined by line feeds (a
// non-breaking space stays one).
QString editor_text(const QPlainTextEdit* edit);
// Shows a file of the current view (the edit control's text is stored first).
void editor_show_file(const EditorFile& file);
// OK: store, save every changed file and the lists, close. A file that
// could not be written is reported, and the editor stays open with it.
void editor_ok();
// Cancel: read the changed files back from disk, close.
void editor_cancel();
// The file commands of the menus, on the shown view: New, Load (the file
// dialog), Unload (asked first), Save As (the file dialog; a name another
// loaded file has is refused, an existing file not ending in ".ini" is
// replaced only after a question), the file order dialog, the font dialog,
// the jump to a line and the other-files dialog.
void editor_new();
void editor_load();
void editor_unload();
void editor_save_as_dialog();
void editor_order();
void editor_font();
void editor_jump();
void editor_other_files();
// Moves the caret to the start of the 1-based line (clamped to the text's
// lines) and scrolls it to the top.
void editor_jump_to_line(int line);
// The line-number margin for the width of the line count's text: the
// margin's width (text + 8), the right edge of the numbers (4 inside it) and
// where the text area starts (text + 13).
struct EditorMargin {
    int width = 0;
    int number_right = 0;
    int text_left = 0;
};
EditorMargin editor_margin(int text_width);
// Its colours from the window colour: the numbers 96 darker per channel (96
// lighter where darker would leave 0..255), the separator likewise by 32,
// the background offset by -10.
struct EditorMarginColors {
    QRgb numbers = 0;
    QRgb separator = 0;
    QRgb background = 0;
};
EditorMarginColors editor_margin_colors(QRgb window);

// Whether the bracket check applies to the view (aliases, popups, scripts).
int editor_view_checks_brackets(int view);
// Checks the braces of the shown file (its text stored first): the first
// line where they go wrong is selected, scrolled to four lines below the
// top and reported; when they match the caret's line is selected. Returns
// the 1-based line found, 0 when none (or the view has no check).
int editor_check_brackets();
// The variables view's sort: the variables file is sorted by the next of
// the list orders 2, 21, 22 and 23 (cycling) and shown again. Returns the
// order used, 0 when the variables view is not shown.
int editor_sort_variables();
// A command of the options or listen menu: a switch is turned over and
// saved (the listen switches refresh the toolbar; always-on-top applies at
// once); the user level asks for its number.
void editor_option_command(int item);
// The window's placement as kept under "windows" "scripts" of the main
// settings file: "left,width,top,height,state,0,0" (state 2 maximised).
std::string editor_position_text();
// The rectangle a stored placement gives inside the work area `bounds`
// (a left or top edge off the area moves to it; the size is cut to fit and
// is at least the editor's 400 by 250); *maximised from its state. An
// empty rectangle when nothing (or nothing usable) is stored.
QRect editor_position_rect(const std::string& value, const QRect& bounds, int* maximised);
// The window the editor belongs to: none with the show-on-desktop option
// (its own window on the desktop), else the main window.
QWidget* editor_owner();

// The status line texts: the path (control 301) and the caret (302).
std::string editor_status_path();
std::string editor_status_caret();

// The smart Home key's target column in a line, from the caret's column.
int editor_home_column(const std::string& line, int column);
// The leading spaces a new line takes from the line at the caret (empty
// when the caret lies within them).
std::string editor_enter_indent(const std::string& line, int column);

// What the stores ask of the editor: whether the variables view is shown.
int script_editor_shows_variables();

// Where the editor listens: the frame's close (asks about its changes, or
// takes them on a forced close), the shutdown's first save step (closes
// with OK), and the question whether a window counts as the application.
enum ScriptEditorOrder {
    kCloseAskedScriptEditor = 50,
    kSaveScriptEditor = 10,
    kApartScriptEditor = 50,
};
void script_editor_install();
void script_editor_uninstall();
