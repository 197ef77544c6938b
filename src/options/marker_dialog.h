// The line-marker dialog of the options dialog's Display Options page: the
// marker line's show flag, colour, size and picture and how a second jump
// behaves. It edits the options dialog's staging copy; the options dialog's
// OK makes the values live, saves section "marker" and repaints the
// windows.
#pragma once

class QWidget;
struct MarkerSettings;

MarkerSettings* marker_staging();
void marker_staging_begin();
void marker_staging_commit();
void marker_staging_drop();

// Runs the dialog over the owner; 1 on OK.
int marker_dialog_run(QWidget* owner);

void marker_dialog_install();
void marker_dialog_uninstall();
