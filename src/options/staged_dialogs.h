// The option sub-dialogs that keep staging copies of their own beside the
// options dialog's: perform, tips, tray, visual style and line marker. The
// options dialog's staging takes, commits and drops them with its own.
#pragma once

void options_staged_dialogs_begin();
// Commits the copies in the order the options dialog's OK reads them back.
void options_staged_dialogs_commit();
void options_staged_dialogs_drop();

void options_staged_dialogs_install();
void options_staged_dialogs_uninstall();
