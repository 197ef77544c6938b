/*
 * Plays the path a file dialog asks to sound through sound_play_file on the current connection,
 * while installed.
 */
#include "options/file_dialog_sound.h"

#include "app/file_dialogs.h"
#include "media/sound_player.h"
#include "model/connection.h"

namespace {

int g_listener = 0;

}  // namespace

void file_dialog_sound_install()
{
    filedlg_sound_asked.add_once(g_listener, kFileDialogSoundPlay, [](const std::string& path) {
        sound_play_file(path, 0, conn_current());
    });
}

void file_dialog_sound_uninstall()
{
    filedlg_sound_asked.drop(g_listener);
}
