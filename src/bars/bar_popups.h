// The popups of the bars' empty space (switchbar, treebar, toolbar).
#pragma once

class QWidget;
class QMenu;

// Builds the popup of a bar (BAR_SWITCHBAR, BAR_TREEBAR or BAR_TOOLBAR):
// background (and the toolbar buttons' picture), position, the treebar's
// grouping choices, lock and options. Its actions
// carry their command ids and run bar_popup_command when chosen.
QMenu* bar_popup_build(int bar, QWidget* parent);
// Runs a choice of a bar's popup; 1 when handled, else a beep and 0.
int bar_popup_command(int bar, int id);
