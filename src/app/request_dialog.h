// The request dialog: a fixed-size dialog built from a template of
// controls placed in dialog units, that asks the user about a request come
// from outside (an offered file, a link handed to the program). Each asker
// keeps its own template, texts, buttons and answers; a timed request ends
// as cancelled when its countdown of the one-second tick runs out.
#pragma once

#include <cstddef>
#include <string>

#include <QDialog>
#include <QString>

struct TickDialog;

// One control of a template: id (-1 for a plain label), kind, text, and its
// place in dialog units (a quarter of the average character width across,
// an eighth of the line height down). Kinds: 'S' label (wrapped when taller
// than one line), 'L' link text, 'E' read-only field, 'C' editable combo,
// 'D' drop-down list, 'X' check box, 'B' button. A control of width 0 is
// made hidden.
struct RequestControl {
    int id;
    char kind;
    const char* text;
    int x, y, w, h;
};

struct RequestTemplate {
    int id;
    const char* title;
    int width, height;
    const RequestControl* controls;
    std::size_t count;
};

// Builds the template into the dialog: its object name `name`, the
// property "template" (the template's id), the title, and every control
// named by its id. No button is the default: a stray Enter answers nothing.
void request_dialog_build(QDialog& dialog, const RequestTemplate& t, const char* name);

// The control of the dialog with that id, or null.
template <class T>
T* request_dialog_item(QDialog& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// Puts the text into the read-only field with that id.
void request_dialog_set_field(QDialog& dialog, int id, const std::string& text);

// The dialog's owner: the one given, else the frame while it is shown and
// not minimised, else none.
QWidget* request_dialog_owner(QWidget* owner);

// Runs the dialog modal under the tick's countdown `slot` of `seconds`; the
// time-out's listener cancels it (0) when the count runs out. The slot is
// freed afterwards unless a later dialog took it.
int request_dialog_exec_timed(QDialog& dialog, TickDialog& slot, int seconds);
