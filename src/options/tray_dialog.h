// The tray dialog of the options dialog's Display Options page: when the
// tray icon shows, how it behaves, and the picture it shows. It edits the
// options dialog's staging copy; the options dialog's OK makes the values
// live and the icon follows them at once.
#pragma once

#include <string>

class QWidget;

struct TrayStaging {
    std::string icon_file;  // empty: the program's own icon
    int icon_index = 0;
};

// The staging copy while the options dialog is open (null otherwise).
TrayStaging* tray_staging();
void tray_staging_begin();
void tray_staging_commit();
void tray_staging_drop();

// Runs the dialog over the owner; 1 on OK.
int tray_dialog_run(QWidget* owner);

void tray_dialog_install();
void tray_dialog_uninstall();
