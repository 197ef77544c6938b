// A file chosen with Alt held on a file dialog's OK is played as a sound
// on the current connection, and the dialog stays open.
#pragma once

void file_dialog_sound_install();
void file_dialog_sound_uninstall();
