// The sound module: the three playback devices on the toolkit's media
// player, in a library of its own that the program loads the first time it
// plays a sound (media/sound_player.cpp). The media player and the sound
// server's client libraries stay out of memory until then.
//
// Devices are 0 (wave), 1 (MIDI) and 2 (song). Every call is made on the
// program's thread.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

struct Device {
    QMediaPlayer* player = nullptr;
    QAudioOutput* output = nullptr;
};
Device g_devices[3];
void (*g_status)(int device, int kind) = nullptr;

bool valid(int device)
{
    return device >= 0 && device < 3;
}

Device& make(int device)
{
    Device& d = g_devices[device];
    if (!d.player) {
        d.player = new QMediaPlayer();
        d.output = new QAudioOutput(d.player);
        d.player->setAudioOutput(d.output);
        QObject::connect(d.player, &QMediaPlayer::mediaStatusChanged, [device](QMediaPlayer::MediaStatus s) {
            if (!g_status)
                return;
            if (s == QMediaPlayer::LoadedMedia)
                g_status(device, 0);
            else if (s == QMediaPlayer::EndOfMedia)
                g_status(device, 1);
            else if (s == QMediaPlayer::InvalidMedia)
                g_status(device, 2);
        });
        QObject::connect(d.player, &QMediaPlayer::errorOccurred, [device](QMediaPlayer::Error e, const QString&) {
            if (g_status && e != QMediaPlayer::NoError)
                g_status(device, 2);
        });
    }
    return d;
}

}  // namespace

extern "C" {

// Kinds: 0 the media is loaded, 1 it played to its end, 2 it cannot play.
__attribute__((visibility("default"))) void kest_sound_listen(void (*status)(int device, int kind))
{
    g_status = status;
}

__attribute__((visibility("default"))) int kest_sound_outputs()
{
    return QMediaDevices::audioOutputs().isEmpty() ? 0 : 1;
}

// Sets the file and plays it from the position (ms); 0 when the player
// refuses the file at once.
__attribute__((visibility("default"))) int kest_sound_play(int device, const char* path, long from, double volume)
{
    if (!valid(device) || !path)
        return 0;
    Device& d = make(device);
    d.output->setVolume(static_cast<float>(volume));
    d.player->setSource(QUrl::fromLocalFile(QString::fromUtf8(path)));
    if (d.player->error() != QMediaPlayer::NoError)
        return 0;
    if (from > 0)
        d.player->setPosition(from);
    d.player->play();
    return 1;
}

__attribute__((visibility("default"))) void kest_sound_stop(int device)
{
    if (valid(device) && g_devices[device].player) {
        g_devices[device].player->stop();
        g_devices[device].player->setSource(QUrl());
    }
}

__attribute__((visibility("default"))) long kest_sound_position(int device)
{
    return valid(device) && g_devices[device].player ? static_cast<long>(g_devices[device].player->position()) : 0;
}

__attribute__((visibility("default"))) long kest_sound_duration(int device)
{
    return valid(device) && g_devices[device].player ? static_cast<long>(g_devices[device].player->duration()) : 0;
}

__attribute__((visibility("default"))) void kest_sound_volume(int device, double volume)
{
    if (valid(device) && g_devices[device].output)
        g_devices[device].output->setVolume(static_cast<float>(volume));
}

__attribute__((visibility("default"))) void kest_sound_pause(int device)
{
    if (valid(device) && g_devices[device].player)
        g_devices[device].player->pause();
}

__attribute__((visibility("default"))) void kest_sound_resume(int device)
{
    if (valid(device) && g_devices[device].player)
        g_devices[device].player->play();
}

__attribute__((visibility("default"))) void kest_sound_seek(int device, long position)
{
    if (valid(device) && g_devices[device].player)
        g_devices[device].player->setPosition(position);
}

}  // extern "C"
