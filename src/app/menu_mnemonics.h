#pragma once

#include <QChar>
#include <QString>

class QMenu;
class QWidget;

// The letter after the single "&" of a menu text, or a null character.
QChar menu_mnemonic_letter(const QString& text);

// The control a group box's access key gives the focus to: the next one
// after the box in its window's focus chain that takes the focus by tab and
// is shown and enabled (a tab strip is passed over), or null.
QWidget* access_key_next_control(QWidget* box);

// Keys of the dotted and dotless i in open menus: "i" and "İ" choose the
// item whose letter is "İ" (or "i"), "ı" and "I" the one whose letter is
// "I" (or "ı"); with no such item, any of the four letters serves. Other
// keys are left to the menu. The same rules hold for Alt with an i letter
// in a dialog: its buttons, texts with a buddy, tabs and menu-bar menus
// whose access letter is an i letter are reached by them. Letters typed in
// a list or a closed combo go to the item that begins with them, the
// Turkish letters by Turkish case rules. Installed once on the application.
void menu_mnemonics_install();

// The property that a list with a type-ahead of its own sets to true, so
// that the letters typed in it are left to it.
inline constexpr char kOwnTypeAheadProperty[] = "own_typeahead";
