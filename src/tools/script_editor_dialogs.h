// The script editor's small dialogs: the file order (Up and Down move the
// selected file and the order takes effect at once), the jump to a line,
// and the list of the view's files.
#pragma once

#include "tools/script_editor_files.h"

#include <string>
#include <vector>

class QWidget;

// The order dialog for the view's files (aliases or scripts). 1 on OK, 0 on
// Cancel or the close box; every move is applied at once either way.
int editor_order_dialog(QWidget* owner, int view);
// One move of the order dialog: the item at `row` goes one place up
// (delta -1) or down (+1). The new row, or -1 when it cannot move.
int editor_order_move(std::vector<EditorFile>& items, int row, int delta);

// The line dialog: the number typed (at least 1), or 0 on cancel.
int editor_line_dialog(QWidget* owner);
// The number a typed text gives: at least 1 (text and 0 give 1).
int editor_line_of_text(const std::string& text);

// The file-list dialog: the 1-based place of the chosen file among the
// view's files, 0 on cancel. No choice beeps and takes the first.
int editor_files_dialog(QWidget* owner, int view);
