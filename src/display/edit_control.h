// The edit-control layer: a window's input box is a single-line control (a
// QLineEdit) in a single-line window and a multi-line one (a QPlainTextEdit)
// otherwise. The rest of the program reaches either kind only through these
// functions, so it never needs to know which one a window has.
//
// Positions count characters of the text (UTF-16 units), a line break
// counting one; texts go in and out as UTF-8 bytes.
#pragma once

#include <string>

class QWidget;
class QString;
class QRect;

// A position that stands for the end of the text.
constexpr int kEditEnd = 512000;

// 1 a single-line control, 2 a multi-line one, 0 neither (or null).
int edit_kind(const QWidget* control);

// The control that stands for this one now: a growing window's box that gave
// way to a box of the other kind hands on to that one (every function here
// reaches it through the old one while the old one is still there).
QWidget* edit_live(QWidget* control);
const QWidget* edit_live(const QWidget* control);

// The text's length in characters (0 for a non-edit control).
int edit_get_length(const QWidget* control);
// The text as UTF-8 bytes; line breaks read as "\n".
std::string edit_get_text(const QWidget* control);
// The same text as a QString.
QString edit_get_qtext(const QWidget* control);
// Where a position in letters falls in the bytes edit_get_text gives, and
// back: the letters that the first bytes of a text show as (bytes of a
// legacy character set the program put in read one letter a byte).
int edit_bytes_before(const QWidget* control, int position);
int edit_letters_in(const QWidget* control, const std::string& bytes);
// Replaces the text with change notifications off; the caret goes to the end
// and the undo history is cleared. "\r\n", "\r" and "\n" all become one line
// break.
void edit_set_text(QWidget* control, const std::string& text);
// Puts the text into an empty control as one undo step (as typing it would
// have), with change notifications off; the caret goes to the end.
void edit_take_text(QWidget* control, const std::string& text);

// The selection, ordered (start == end without one). Returns its length.
int edit_get_sel(const QWidget* control, int* start, int* end);
// The caret, and the other end of the selection (the caret without one).
int edit_get_caret(const QWidget* control);
int edit_get_anchor(const QWidget* control);
// Selects from anchor to caret (the caret may come first); positions are
// held within the text, kEditEnd standing for its end. The caret is
// scrolled into view.
void edit_set_sel(QWidget* control, int anchor, int caret);
void edit_select_all(QWidget* control);

// Inserts text at the caret, over the selection when there is one, as typing
// would (change notifications on, one undo step).
void edit_insert_text(QWidget* control, const QString& text);
// Replaces the characters from start to end with the text, as one undo step.
void edit_replace(QWidget* control, int start, int end, const QString& text);

// Lines the control shows (a multi-line control counts its wrapped lines);
// at least 1.
int edit_line_count(const QWidget* control);
// Lines the text holds: its line breaks and one (wrapping not counted).
int edit_text_lines(const QWidget* control);
// At most that many characters may be typed or pasted (0: no limit).
void edit_limit_text(QWidget* control, int limit);
void edit_clear_undo(QWidget* control);
// 1 when the control has an edit to undo or redo.
int edit_has_undo(const QWidget* control);
int edit_is_read_only(const QWidget* control);
// A multi-line control shows its first row, or the caret's row with
// `caret_in_view` (as after an edit); a single-line one is left as it is.
void edit_scroll_home(QWidget* control, int caret_in_view);
// The caret's rectangle in the control's coordinates.
QRect edit_caret_rect(const QWidget* control);

// Line breaks as a multi-line control takes them in: "\r\n", "\r" and the
// paragraph separator each become one "\n".
QString edit_plain_breaks(const QString& text);
