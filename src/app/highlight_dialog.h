// The dialog that adds or edits one highlight entry. It works on an entry
// in list form: the words, a tab, then the settings value of the entry (the
// form the highlight list shows).
#pragma once

#include <string>

#include "core/signal.h"

class QDialog;
class QWidget;
struct Connection;

// The dialog's preview button. A listener that plays sounds stops what it
// plays and answers true; when nothing plays and a file is given, it plays
// the file whatever the sound switch says and answers whether it plays.
// Unanswered, the button gives the beep it shows, or the error sound for a
// file.
extern Signal<bool(Connection* conn, const std::string& file)> highlight_sound_preview;

// Runs the dialog modally over the parent. An empty exchange text adds a
// new entry; otherwise the text fills the controls (a text without a tab or
// without words closes the dialog at once with the error sound). On OK the
// exchange text is the edited entry in list form and 1 is returned; Cancel
// and the close box return 0 and leave it unchanged.
int highlight_edit_dialog(QWidget* parent, std::string& exchange);

