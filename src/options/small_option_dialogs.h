// The small dialogs that buttons of the option pages open for settings
// that do not fit on a page: the keys, the confirmations, the windows that
// open on the desktop, the DDE server and the finger server. Each edits the
// options dialog's staging copy; the options dialog's OK makes it live, its
// Cancel drops it, and each dialog's own Cancel leaves the copy as it was.
#pragma once

#include "model/tip_events.h"

class QWidget;
struct OptionsEdit;

// Each runs its dialog over the owner; 1 on OK, 0 on Cancel and when the
// options dialog's staging copy is not there.
int keys_options_run(QWidget* owner);
int confirm_options_run(QWidget* owner);
int windows_options_run(QWidget* owner);
int dde_options_run(QWidget* owner);
int finger_options_run(QWidget* owner);

// The tips options: shows the working copy of the 24 tip options and, on
// OK, copies the controls back (the maximum kept within 5 to 50, the
// seconds within 3 to 60). 1 on OK.
int tip_options_dlg(QWidget* owner, int working[TIPOPT_COUNT]);
// Runs it on the options dialog's working copy of the tip options, which
// the options dialog's OK makes live (saved, surplus tips closed, all
// closed when tips are off) and its Cancel drops. Without the options
// dialog's copy, OK makes them live at once.
int tips_options_run(QWidget* owner);
void tips_staging_begin();
void tips_staging_commit();
void tips_staging_drop();

// The page buttons that open them and the dialogs beside them (428 line
// marker, 429 visual style, 430 windows, 431 tray, 432 multi-server, 433
// tips, 446 keys, 447 DDE, 448 finger, 449 confirmations, 248 events): 1
// when the command was one.
int small_option_dialogs_command(OptionsEdit& e, int id);

void small_option_dialogs_install();
void small_option_dialogs_uninstall();
