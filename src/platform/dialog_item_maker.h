// Dialogs that make some of their controls on first use (dlg_item in
// platform_utils.h finds controls by id).
#pragma once

#include <functional>

class QWidget;

// A look-up of the dialog that finds no control with the id asks the maker,
// which makes the controls that id belongs to (if any) and returns true
// when it made something; the look-up then tries once more. The maker may
// look up controls itself. An empty maker ends it.
void dlg_set_item_maker(QWidget* dialog, std::function<bool(int)> maker);
