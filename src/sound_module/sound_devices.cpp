// The sound module: the three playback devices, in a library of its own
// that the program loads the first time it plays a sound
// (media/sound_player.cpp), so that the media libraries stay out of memory
// until then. Each device is one GStreamer playbin; the toolkit's media
// devices say whether any sound output is there.
//
// The toolkit's own media player is not used to play: when a source is set
// it seeks its pipeline at once from the program's thread, while the
// decoder's thread may be adding the new output and wait for a lock that
// seek holds, and on a busy machine the program then hangs for good. A
// playbin is seeked only once its source is loaded: when starting it has
// waited for that, or from its own messages, which the program's thread
// reads from the device's bus.
//
// Devices are 0 (wave), 1 (MIDI) and 2 (song). Every call is made on the
// program's thread.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSocketNotifier>

#include <gst/gst.h>

namespace {

// Playbin flags: audio, with the volume applied in the pipeline; no video
// or subtitles (a song's cover picture opens no window).
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;
// How long opening a sound waits for its decoder to take the file.
constexpr GstClockTime kOpenWait = 3 * GST_SECOND;

struct Device {
    GstElement* bin = nullptr;
    GstBus* bus = nullptr;
    QSocketNotifier* messages = nullptr;
    bool loaded = false;   // the current source has been loaded
    long seek_on_load = 0; // a position (ms) asked for before it was
};
Device g_devices[3];
void (*g_status)(int device, int kind) = nullptr;

bool valid(int device)
{
    return device >= 0 && device < 3;
}

void status(int device, int kind)
{
    if (g_status)
        g_status(device, kind);
}

// Moves to the position and waits, bounded, until the sound is there, so
// that the position answers with it at once.
void seek_to(Device& d, long position)
{
    if (gst_element_seek_simple(d.bin, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                static_cast<gint64>(position) * GST_MSECOND))
        gst_element_get_state(d.bin, nullptr, nullptr, kOpenWait);
}

// The first preroll of the current source: a start position asked for
// before it is applied now.
void loaded(int device)
{
    Device& d = g_devices[device];
    if (d.loaded)
        return;
    d.loaded = true;
    if (d.seek_on_load > 0)
        seek_to(d, d.seek_on_load);
    d.seek_on_load = 0;
    status(device, 0);
}

// The device's messages: loaded (the first preroll of a source), its end,
// an error.
void read_messages(int device)
{
    Device& d = g_devices[device];
    while (GstMessage* m = gst_bus_pop(d.bus)) {
        const bool own = GST_MESSAGE_SRC(m) == GST_OBJECT(d.bin);
        switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_ASYNC_DONE:
            if (own)
                loaded(device);
            break;
        case GST_MESSAGE_EOS:
            if (own)
                status(device, 1);
            break;
        case GST_MESSAGE_ERROR:
            status(device, 2);
            break;
        default:
            break;
        }
        gst_message_unref(m);
    }
}

Device* make(int device)
{
    Device& d = g_devices[device];
    if (d.bin)
        return &d;
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return nullptr;
    d.bin = gst_element_factory_make("playbin", nullptr);
    if (!d.bin)
        return nullptr;
    gst_object_ref_sink(d.bin);
    g_object_set(d.bin, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    d.bus = gst_element_get_bus(d.bin);
    GPollFD fd{};
    gst_bus_get_pollfd(d.bus, &fd);
    d.messages = new QSocketNotifier(fd.fd, QSocketNotifier::Read);
    QObject::connect(d.messages, &QSocketNotifier::activated, [device] { read_messages(device); });
    return &d;
}

// Back to nothing playing, with the messages of what played dropped. The
// device stays ready: its link to the sound server is kept for the next
// sound.
void reset(Device& d)
{
    gst_element_set_state(d.bin, GST_STATE_READY);
    gst_bus_set_flushing(d.bus, TRUE);
    gst_bus_set_flushing(d.bus, FALSE);
    d.loaded = false;
    d.seek_on_load = 0;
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

// Sets the file and plays it from the position (ms); 0 when the file
// cannot be played at once.
__attribute__((visibility("default"))) int kest_sound_play(int device, const char* path, long from, double volume)
{
    if (!valid(device) || !path)
        return 0;
    Device* d = make(device);
    if (!d)
        return 0;
    reset(*d);
    gchar* uri = gst_filename_to_uri(path, nullptr);
    if (!uri)
        return 0;
    g_object_set(d->bin, "uri", uri, "volume", volume, nullptr);
    g_free(uri);
    d->seek_on_load = from > 0 ? from : 0;
    // Opening is the answer to the caller: a file that no decoder takes
    // fails here, before the caller reports that it plays. The wait is
    // bounded; a sound still loading after it goes on and reports through
    // its messages.
    GstStateChangeReturn started = gst_element_set_state(d->bin, GST_STATE_PLAYING);
    if (started == GST_STATE_CHANGE_ASYNC)
        started = gst_element_get_state(d->bin, nullptr, nullptr, kOpenWait);
    if (started == GST_STATE_CHANGE_FAILURE) {
        // A failed start leaves the pipeline's parts in their error: they
        // are taken down, to be made afresh by the next sound.
        gst_element_set_state(d->bin, GST_STATE_NULL);
        reset(*d);
        return 0;
    }
    // Started: its length and position answer from now on.
    if (started == GST_STATE_CHANGE_SUCCESS)
        loaded(device);
    return 1;
}

__attribute__((visibility("default"))) void kest_sound_stop(int device)
{
    if (valid(device) && g_devices[device].bin)
        reset(g_devices[device]);
}

__attribute__((visibility("default"))) long kest_sound_position(int device)
{
    gint64 at = 0;
    if (!valid(device) || !g_devices[device].bin || !g_devices[device].loaded ||
        !gst_element_query_position(g_devices[device].bin, GST_FORMAT_TIME, &at) || at < 0)
        return 0;
    return static_cast<long>(at / GST_MSECOND);
}

__attribute__((visibility("default"))) long kest_sound_duration(int device)
{
    gint64 length = 0;
    if (!valid(device) || !g_devices[device].bin || !g_devices[device].loaded ||
        !gst_element_query_duration(g_devices[device].bin, GST_FORMAT_TIME, &length) || length < 0)
        return 0;
    return static_cast<long>(length / GST_MSECOND);
}

__attribute__((visibility("default"))) void kest_sound_volume(int device, double volume)
{
    if (valid(device) && g_devices[device].bin)
        g_object_set(g_devices[device].bin, "volume", volume, nullptr);
}

__attribute__((visibility("default"))) void kest_sound_pause(int device)
{
    if (valid(device) && g_devices[device].bin)
        gst_element_set_state(g_devices[device].bin, GST_STATE_PAUSED);
}

__attribute__((visibility("default"))) void kest_sound_resume(int device)
{
    if (valid(device) && g_devices[device].bin)
        gst_element_set_state(g_devices[device].bin, GST_STATE_PLAYING);
}

__attribute__((visibility("default"))) void kest_sound_seek(int device, long position)
{
    if (!valid(device) || !g_devices[device].bin)
        return;
    Device& d = g_devices[device];
    if (d.loaded)
        seek_to(d, position);
    else
        d.seek_on_load = position;
}

}  // extern "C"
