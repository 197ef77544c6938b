/*
 * Plays sound files through a separately loaded library that drives three devices (wave, MIDI,
 * song), keeps one list of playing and queued entries, and implements /splay. sound_play_file
 * decides by its type whether to play at once, replace, skip or queue; device_open_play starts the
 * library, whose status callback posts end or failure handling onto the Qt event loop. That
 * handling closes the device, removes its entries and restarts the queue's front entry with type
 * 3. A per-device generation makes status reports from a sound that was already closed or replaced
 * be ignored. /splay sets g_start_position just before calling sound_play_file, which reads and
 * clears it.
 */
#include "media/sound_player.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/confirm.h"
#include "app/frame_proc.h"
#include <unistd.h>
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "model/connection.h"
#include "platform/dynlib.h"
#include "script/exec/script_types.h"
#include "core/text_buffer.h"
#include "media/mp3_tags.h"

namespace {

// Holds both playing entries (codes kPlayingWave..kPlayingSong) and queued ones
// (kPendingWave..kPendingSong); the front entry is the one the queue restarts with type 3.
std::list<SoundPlayEntry> g_pending;
// A start offset meant for the next sound_play_file alone: that call clears it once it gets past
// the sound switch, and only song kinds use it.
int g_start_position = 0;

// The sound module (src/sound_module): the media player in a library of
// its own, loaded the first time a sound plays, so that the player and the
// sound server's libraries are not loaded at start. Its
// devices are 0 (wave), 1 (MIDI) and 2 (song).
struct SoundModule {
    // Set after the first load attempt, so a failed load is never retried.
    bool tried = false;
    void* library = nullptr;
    void (*listen)(void (*status)(int device, int kind)) = nullptr;
    int (*outputs)() = nullptr;
    int (*play)(int device, const char* path, long from, double volume) = nullptr;
    void (*stop)(int device) = nullptr;
    long (*position)(int device) = nullptr;
    long (*duration)(int device) = nullptr;
    void (*volume)(int device, double volume) = nullptr;
    void (*pause)(int device) = nullptr;
    void (*resume)(int device) = nullptr;
    void (*seek)(int device, long position) = nullptr;
};
SoundModule g_module;

// One playback device: what the program knows as the "kestwave",
// "kestmidi" and "kestsong" aliases.
struct Device {
    // Set when play starts and cleared by device_close; on_module_status ignores any device that
    // is not open.
    bool open = false;
    int generation = 0;      // bumped by every close: a late end of a closed sound is ignored
    long seek_on_load = 0;   // a start position to apply once the media is loaded
    double volume = 1.0;
};
// Indexed by device_index, in the order wave, MIDI, song, matching the library's device numbers.
Device g_devices[3];

int device_index(int playing_code)
{
    // Gives -1 for any code outside kPlayingWave..kPlayingSong; callers that index g_devices
    // without checking pass only codes that come from codes_of.
    return playing_code >= kPlayingWave && playing_code <= kPlayingSong ? playing_code - kPlayingWave : -1;
}

void on_module_status(int device, int kind);

template <typename F>
bool resolve(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dynlib_symbol(g_module.library, name));
    return slot != nullptr;
}

// The module beside the program, else in the build folder; null when it
// cannot be loaded (then nothing plays, as without a sound server).
SoundModule* sound_module()
{
    // Later calls return the cached outcome of the first attempt.
    if (g_module.tried)
        return g_module.library ? &g_module : nullptr;
    g_module.tried = true;
    std::vector<std::string> places;
    std::error_code ec;
    // The executable's path comes from /proc/self/exe; when it cannot be read, only the build
    // folder is tried.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        places.push_back((self.parent_path() / "libkest_sound.so").string());
#ifdef KEST_SOUND_MODULE_DIR
    places.push_back(std::string(KEST_SOUND_MODULE_DIR) + "/libkest_sound.so");
#endif
    for (const std::string& place : places) {
        // A candidate that is not a regular file is skipped, and the first one that opens is used.
        if (!std::filesystem::is_regular_file(place, ec))
            continue;
        g_module.library = dynlib_open(place);
        if (g_module.library)
            break;
    }
    if (!g_module.library)
        return nullptr;
    // The && chain stops at the first missing symbol; any missing symbol drops the whole module.
    const bool ok = resolve(g_module.listen, "kest_sound_listen") && resolve(g_module.outputs, "kest_sound_outputs") &&
                    resolve(g_module.play, "kest_sound_play") && resolve(g_module.stop, "kest_sound_stop") &&
                    resolve(g_module.position, "kest_sound_position") &&
                    resolve(g_module.duration, "kest_sound_duration") && resolve(g_module.volume, "kest_sound_volume") &&
                    resolve(g_module.pause, "kest_sound_pause") && resolve(g_module.resume, "kest_sound_resume") &&
                    resolve(g_module.seek, "kest_sound_seek");
    if (!ok) {
        dynlib_close(g_module.library);
        // All pointers are reset so that loaded_module sees no library; tried is set again so that
        // no reload is attempted.
        g_module = SoundModule{};
        g_module.tried = true;
        return nullptr;
    }
    // The status callback is registered once for each successful load.
    g_module.listen(on_module_status);
    return &g_module;
}

// The module when it was loaded already: nothing is loaded to stop or ask.
SoundModule* loaded_module()
{
    // Unlike sound_module, this never loads the library, so stopping or querying a device never
    // pulls it in.
    return g_module.library ? &g_module : nullptr;
}

void device_close(int playing_code)
{
    const int i = device_index(playing_code);
    if (i < 0)
        return;
    Device& d = g_devices[i];
    // Bumping the generation makes any end or failure already posted for the old sound mismatch
    // and be dropped.
    ++d.generation;
    d.open = false;
    d.seek_on_load = 0;
    if (SoundModule* m = loaded_module())
        m->stop(i);
}

void remove_code(int code)
{
    // Removes every entry with that code, whether it is playing or queued.
    g_pending.remove_if([code](const SoundPlayEntry& e) { return e.code == code; });
}

// The end of a device's sound, after the player's own signal has returned:
// the device closes, the end events fire, and the queue goes on.
void device_ended(int playing_code, int generation)
{
    const int i = device_index(playing_code);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [playing_code, generation, i] {
            // Checked when the posted call runs, not when it was posted, so a device closed or
            // reopened in between is left alone.
            if (!g_devices[i].open || g_devices[i].generation != generation)
                return;
            std::string file;
            Connection* conn = sound_end_close(playing_code, file);
            frame_media_notify(1, playing_code, file, conn);
            // sound_end_step starts the next queued entry only once no entry with this code
            // remains.
            sound_end_step(playing_code);
        },
        Qt::QueuedConnection);
}

// A sound the decoder could not play after all: its device closes and the
// queue goes on, without an end event.
void device_failed(int playing_code, int generation)
{
    const int i = device_index(playing_code);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [playing_code, generation, i] {
            if (!g_devices[i].open || g_devices[i].generation != generation)
                return;
            // Unlike the end path, a failure removes its entries without sending a media
            // notification.
            device_close(playing_code);
            remove_code(playing_code);
            if (!g_pending.empty() && g_pending.front().code <= 5)
                sound_play_file(g_pending.front().path, 3, g_pending.front().conn);
        },
        Qt::QueuedConnection);
}

// The module's word on a device: 0 the media is loaded, 1 it played to its
// end, 2 it cannot play.
void on_module_status(int device, int kind)
{
    if (device < 0 || device > 2)
        return;
    Device& d = g_devices[device];
    if (!d.open)
        return;
    const int playing_code = kPlayingWave + device;
    // The start offset is applied on the first load report and then cleared, so a later load
    // report does not seek again.
    if (kind == 0 && d.seek_on_load > 0) {
        g_module.seek(device, d.seek_on_load);
        d.seek_on_load = 0;
    } else if (kind == 1) {
        // The current generation goes with the posted call so the handler can tell whether the
        // report is stale.
        device_ended(playing_code, d.generation);
    } else if (kind == 2) {
        device_failed(playing_code, d.generation);
    }
}

// Opens and plays a file on its device; false when it cannot play.
bool device_open_play(int playing_code, const std::string& path, long from)
{
    // Asking whether output is available loads the library on first use.
    if (!sound_output_available())
        return false;
    std::error_code ec;
    // The file must be a regular file that this process can read; otherwise the device is never
    // opened.
    if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0)
        return false;
    SoundModule* m = sound_module();
    const int i = device_index(playing_code);
    if (!m || i < 0)
        return false;
    Device& d = g_devices[i];
    // Each open takes a new generation, so late reports from the previous sound on this device are
    // ignored.
    ++d.generation;
    d.open = true;
    // A negative start offset becomes 0.
    d.seek_on_load = from > 0 ? from : 0;
    // When the library refuses to play, device_close undoes the open and bumps the generation
    // again.
    if (!m->play(i, path.c_str(), from > 0 ? from : 0, d.volume)) {
        device_close(playing_code);
        return false;
    }
    return true;
}

std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // "a/" with "b" gives "a/b", "a" with "b" gives "a/b", and an empty folder gives just the
    // name.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool exists_file(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The first file of that name in the folder or below it.
std::string search_tree(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return std::string();
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    // Any iteration error ends the walk, because the loop condition checks ec.
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Entries deeper than 64 levels are neither matched nor descended into, which bounds the
        // walk.
        if (it.depth() > 64) {
            it.disable_recursion_pending();
            continue;
        }
        // The first match in directory order wins; that order is unspecified, so with duplicate
        // names the chosen file is not fixed.
        if (it->path().filename() == name && it->is_regular_file(ec))
            return it->path().string();
    }
    return std::string();
}

// A play of one kind: the codes and the device of the kind.
struct KindCodes {
    int queued;
    int playing;
};

KindCodes codes_of(int kind)
{
    // Every kind other than wave and MIDI, kSoundNone included, maps to the song codes;
    // sound_play_file rejects kSoundNone before calling this.
    if (kind == kSoundWave)
        return {kPendingWave, kPlayingWave};
    if (kind == kSoundMidi)
        return {kPendingMidi, kPlayingMidi};
    return {kPendingSong, kPlayingSong};
}

}  // namespace

const std::string& sound_folder_of_kind(int kind)
{
    // MIDI, MP3, WMA and OGG each have a folder setting; every other kind uses the wave folder.
    switch (kind) {
    case kSoundMidi:
        return main_settings.midis_dir;
    case kSoundMp3:
        return main_settings.mp3s_dir;
    case kSoundWma:
        return main_settings.wmas_dir;
    case kSoundOgg:
        return main_settings.oggs_dir;
    default:
        return main_settings.waves_dir;
    }
}

Connection* sound_end_close(int code, std::string& file)
{
    std::string path;
    // The path is read before sound_pending_take removes the entries; it stays empty when the code
    // has none.
    sound_pending_find(code, &path);
    file = path;
    device_close(code);
    return sound_pending_take(code);
}

void sound_end_step(int code)
{
    sound_queue_advance(code);
}

bool sound_output_available()
{
    SoundModule* m = sound_module();
    return m && m->outputs() != 0;
}

int sound_file_kind(const std::string& name)
{
    // The extension counts only after the last slash and is compared in lowercase: "A.MP3" gives
    // kSoundMp3, "dir.wav/x" gives kSoundNone.
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return kSoundNone;
    const std::string ext = text_lower_copy(name.substr(dot));
    if (ext == ".wav")
        return kSoundWave;
    if (ext == ".mid")
        return kSoundMidi;
    if (ext == ".mp3")
        return kSoundMp3;
    if (ext == ".wma")
        return kSoundWma;
    if (ext == ".ogg")
        return kSoundOgg;
    return kSoundNone;
}

// Type -1 plays even with sounds switched off and then acts as 0; 0 replaces a sound of the same
// kind; 1 plays only on a free device; 2 queues; 3 plays the queue's front entry. The result is 1
// when the sound played, was queued, or was deliberately declined.
int sound_play_file(const std::string& path, int type, Connection* conn)
{
    // With sounds off, every type except -1 returns 1 at once and leaves g_start_position
    // untouched.
    if (!opt(OPT_SOUNDS_ENABLED)) {
        if (type != -1)
            return 1;
    }
    if (type == -1)
        type = 0;
    const int from = g_start_position;
    g_start_position = 0;
    // An empty path or an unknown extension returns 0 after the start offset has already been
    // cleared.
    if (path.empty())
        return 0;
    const int kind = sound_file_kind(path);
    if (kind == kSoundNone)
        return 0;
    const KindCodes c = codes_of(kind);
    // Once anything is listed, type 2 always appends, even when the device is free, so queued
    // sounds keep their order.
    if (type == 2 && !g_pending.empty()) {
        g_pending.push_back({path, c.queued, false, conn});
        return 1;
    }
    // On a busy device, type 1 gives up quietly, type 2 queues, and every other type stops the
    // current sound of that kind and removes its entries.
    if (g_devices[device_index(c.playing)].open) {
        if (type == 1)
            return 1;
        if (type == 2) {
            g_pending.push_back({path, c.queued, false, conn});
            return 1;
        }
        remove_code(c.playing);
        device_close(c.playing);
    }
    // Type 3 turns the front entry into the playing one instead of adding a new entry; callers
    // pass the front entry's own path.
    if (type == 3 && !g_pending.empty()) {
        g_pending.front().code = c.playing;
    } else {
        g_pending.push_back({path, c.playing, false, conn});
    }
    // Only song kinds take the start offset; wave and MIDI always start at 0.
    if (device_open_play(c.playing, path, kind >= kSoundMp3 ? from : 0))
        return 1;
    // Removing by the playing code also drops a front entry that type 3 had just converted.
    remove_code(c.playing);
    // The queue does not stop at a file that cannot play: the next one in
    // it starts.
    if (type == 3 && !g_pending.empty() && g_pending.front().code <= 5)
        sound_play_file(g_pending.front().path, 3, g_pending.front().conn);
    // A wave that cannot be opened is still answered for when it was only
    // to play on a free device or to wait in the queue; not on a machine
    // with no sound output, where nothing would ever play.
    return kind == kSoundWave && (type == 1 || type == 2) && sound_output_available() ? 1 : 0;
}

int sound_resolve_file(const std::string& name_in, std::string& path, int mode, std::string* base_out,
                       std::string* ext_out, Connection*)
{
    // Outputs are cleared first, so every early return leaves them empty or partly filled.
    path.clear();
    if (base_out)
        base_out->clear();
    if (ext_out)
        ext_out->clear();
    if (name_in.empty() || file_is_device(name_in))
        return 0;
    std::string name = name_in;
    // Backslashes become slashes, so "sub\a.wav" splits into folder "sub/" and file "a.wav".
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    // The base and extension are reported as written, before the wildcard check and before any
    // default extension is added; ext_out is updated again below.
    if (base_out)
        *base_out = base;
    if (ext_out)
        *ext_out = ext;
    // A name with * or ? is never resolved.
    if (name.find_first_of("*?") != std::string::npos)
        return 0;
    // A name without an extension is taken as a wave: "ding" becomes "ding.wav".
    if (!base.empty() && ext.empty())
        ext = ".wav";
    // A name such as "dir/" with no file part is refused; ".wav" alone continues, with ".wav" as
    // its file.
    if (base.empty() && ext.empty())
        return 0;
    const int kind = sound_file_kind(ext);
    if (kind == kSoundNone)
        return 0;
    // A request names a file in the sound folders, never a path.
    if (mode == 2 && (!folder.empty() || base == ".." || base == "."))
        return 0;
    if (ext_out)
        *ext_out = ext;
    const std::string leaf = base + ext;
    // In mode 1, an absolute folder is checked only at that exact place and never searched
    // elsewhere.
    if (mode == 1 && !folder.empty() && folder[0] == '/') {
        if (exists_file(folder + leaf)) {
            path = folder + leaf;
            return 1;
        }
        return 0;
    }
    const std::string& kind_folder = sound_folder_of_kind(kind);
    // Mode 1 keeps a relative folder under the kind's folder: "sub/a.mid" is looked for at
    // midis_dir joined with "sub/a.mid". Other modes look only for the file name there.
    std::string where = mode == 1 ? join(kind_folder, folder + leaf) : join(kind_folder, leaf);
    // An empty kind folder is skipped, since joining would give a path relative to the working
    // folder.
    if (!kind_folder.empty() && exists_file(where)) {
        path = where;
        return 1;
    }
    // The tree below the kind's folder is searched only when the name had no folder part.
    if (folder.empty()) {
        where = search_tree(kind_folder, leaf);
        if (!where.empty()) {
            path = where;
            return 1;
        }
    }
    where = join(settings_dir, mode == 1 ? folder + leaf : leaf);
    if (exists_file(where)) {
        path = where;
        return 1;
    }
    return 0;
}

// kinds is a mask (1 wave, 2 MIDI, 4 song; 0 means all), and entries with any other code always
// match. Mode 1 removes every matching entry; any other mode removes only the first.
void sound_stop(int kinds, int mode)
{
    bool close[3] = {false, false, false};
    bool again = true;
    while (again) {
        again = false;
        // After each erase the scan starts over from the beginning, because the erased iterator
        // cannot be advanced.
        for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
            const int code = it->code;
            bool match;
            if (code == kPendingWave || code == kPlayingWave)
                match = kinds == 0 || (kinds & 1);
            else if (code == kPendingMidi || code == kPlayingMidi)
                match = kinds == 0 || (kinds & 2);
            else if (code == kPendingSong || code == kPlayingSong)
                match = kinds == 0 || (kinds & 4);
            else
                match = true;
            if (!match)
                continue;
            // Removing a playing entry marks its device so that it is closed once the scan ends.
            if (code >= kPlayingWave && code <= kPlayingSong)
                close[code - kPlayingWave] = true;
            g_pending.erase(it);
            again = mode == 1;
            break;
        }
        // Only mode 1 sets again, so every other mode ends after one removal; mode 2 also leaves
        // here explicitly.
        if (mode == 2)
            break;
    }
    for (int i = 0; i < 3; ++i)
        if (close[i])
            device_close(kPlayingWave + i);
    // Whatever remains at the front is started next, so "/splay skip" on a playing song moves on
    // to the next queued sound.
    if (!g_pending.empty() && g_pending.front().code <= 5)
        sound_play_file(g_pending.front().path, 3, g_pending.front().conn);
}

// Removes every entry with the code and returns the connection of the last one removed while it is
// still live; otherwise, including when nothing matched, it returns the current connection.
Connection* sound_pending_take(int code)
{
    Connection* last = nullptr;
    bool any = false;
    for (auto it = g_pending.begin(); it != g_pending.end();) {
        if (it->code == code) {
            last = it->conn;
            any = true;
            it = g_pending.erase(it);
        } else {
            ++it;
        }
    }
    return any && conn_is_live(last) ? last : conn_current();
}

// Only the first entry with the code counts; path is written only when one is found.
bool sound_pending_find(int code, std::string* path)
{
    for (const SoundPlayEntry& e : g_pending)
        if (e.code == code) {
            if (path)
                *path = e.path;
            return true;
        }
    return false;
}

void sound_queue_advance(int code)
{
    // While an entry with this code is still listed, the queue does not advance.
    if (sound_pending_find(code))
        return;
    if (!g_pending.empty() && g_pending.front().code <= 5)
        sound_play_file(g_pending.front().path, 3, g_pending.front().conn);
}

bool sound_device_open(int playing_code)
{
    const int i = device_index(playing_code);
    return i >= 0 && g_devices[i].open;
}

long sound_device_position(int playing_code)
{
    const int i = device_index(playing_code);
    SoundModule* m = loaded_module();
    // A closed device or an unloaded module reports 0 without loading anything.
    if (i < 0 || !g_devices[i].open || !m)
        return 0;
    return m->position(i);
}

long sound_device_length(int playing_code)
{
    const int i = device_index(playing_code);
    SoundModule* m = loaded_module();
    if (i < 0 || !g_devices[i].open || !m)
        return 0;
    const long length = m->duration(i);
    // Only the song device falls back to the file's headers; the other devices return the
    // library's value even when it is 0 or negative.
    if (length > 0 || playing_code != kPlayingSong)
        return length;
    // Just after a song started its decoder may not have its length yet:
    // an MP3's own headers give it.
    std::string path, from_headers;
    if (sound_pending_find(kPlayingSong, &path) && sound_file_kind(path) == kSoundMp3)
        mp3_property(path, ".length", from_headers, std::string());
    // A property that cannot be read leaves the text empty, which atol turns into 0; a negative
    // value is raised to 0.
    return std::max(0L, std::atol(from_headers.c_str()));
}

bool sound_device_paused(int playing_code)
{
    // The pause flag lives on the playing entry, not in the library, and is false when there is no
    // entry.
    for (const SoundPlayEntry& e : g_pending)
        if (e.code == playing_code)
            return e.paused;
    return false;
}

void sound_device_set_volume(int playing_code, double volume)
{
    const int i = device_index(playing_code);
    if (i < 0)
        return;
    // The clamped volume is kept even when the module is not loaded, and device_open_play passes
    // it on the next play.
    g_devices[i].volume = std::clamp(volume, 0.0, 1.0);
    if (SoundModule* m = loaded_module())
        m->volume(i, g_devices[i].volume);
}

// /splay [-cqwmp] [file [position]] | stop | skip | pause | resume | seek position
int cmd_splay(CommandCall& call)
{
    // The first token, the command itself, is dropped.
    std::vector<std::string> words(call.tokens.begin() + (call.tokens.empty() ? 0 : 1), call.tokens.end());
    std::string flags;
    // Only the first word can carry flags; they are lowercased, so "-Q" also queues.
    if (!words.empty() && words[0].size() > 0 && words[0][0] == '-') {
        flags = text_lower_copy(words[0].substr(1));
        words.erase(words.begin());
    }
    const bool queue = flags.find('q') != std::string::npos;
    int kinds = 0;
    if (flags.find('w') != std::string::npos)
        kinds |= 1;
    if (flags.find('m') != std::string::npos)
        kinds |= 2;
    if (flags.find('p') != std::string::npos)
        kinds |= 4;
    // -c clears only queued entries of the selected kinds (all kinds when none is given) and
    // leaves playing sounds alone; with no words left, clearing is all the command does.
    if (flags.find('c') != std::string::npos) {
        g_pending.remove_if([kinds](const SoundPlayEntry& e) {
            if (e.code < kPendingWave || e.code > kPendingSong)
                return false;
            return kinds == 0 || (kinds & (1 << (e.code - 1)));
        });
        if (words.empty())
            return kScriptDone;
    }
    // Cleared before parsing, so that an error return never leaves an offset waiting for the next
    // play.
    g_start_position = 0;
    int position = 0;
    bool have_position = false;
    if (!words.empty()) {
        const std::string& last = words.back();
        // The last word is a position when it is one to nine digits after an optional sign: "a.mp3
        // 5000" gives 5000, and "-20" becomes 0. Nine digits keep atoi within int range.
        std::size_t k = (last[0] == '-' || last[0] == '+') ? 1 : 0;
        if (k < last.size() && last.size() - k <= 9 &&
            std::all_of(last.begin() + static_cast<long>(k), last.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            position = std::max(0, std::atoi(last.c_str()));
            have_position = true;
            words.pop_back();
        }
    }
    if (words.empty())
        return script_error(nullptr, "splay", {}, 3);
    const std::string word = text_lower_copy(words[0]);
    // "stop" removes every matching entry, while "skip" (mode 2) removes only the first.
    if (words.size() == 1 && (word == "stop" || word == "skip")) {
        sound_stop(kinds, word == "stop" ? 1 : 2);
        return kScriptDone;
    }
    // These act only on a song that is listed, open and loaded; otherwise the word falls through
    // as a file name, so "pause" resolves as "pause.wav".
    if (words.size() == 1 && (word == "pause" || word == "resume" || word == "seek")) {
        auto song = std::find_if(g_pending.begin(), g_pending.end(),
                                 [](const SoundPlayEntry& e) { return e.code == kPlayingSong; });
        const int i = device_index(kPlayingSong);
        SoundModule* m = loaded_module();
        if (song != g_pending.end() && g_devices[i].open && m) {
            if (word == "pause") {
                m->pause(i);
                song->paused = true;
            } else if (word == "resume") {
                m->resume(i);
                song->paused = false;
            } else {
                // A seek without a position goes to 0, and a paused song stays paused after
                // seeking.
                m->seek(i, have_position ? position : 0);
                if (!song->paused)
                    m->resume(i);
            }
            return kScriptDone;
        }
    }
    // The file name: the rest of the words, or the quoted value.
    std::string name;
    // The words are rejoined with single spaces to form the name.
    for (const std::string& w : words)
        name += (name.empty() ? "" : " ") + w;
    // A quoted name ends at the next quote and anything after it is ignored; a missing closing
    // quote or empty quotes are an error.
    if (!name.empty() && name[0] == '"') {
        const std::size_t close = name.find('"', 1);
        if (close == std::string::npos || close == 1 || close - 1 > 1024)
            return script_error(nullptr, "splay", {}, 3);
        name = name.substr(1, close - 1);
    }
    if (name.size() > 1024)
        return script_error(nullptr, "splay", {}, 3);
    std::string path;
    // The sound folders are searched first (mode 1); otherwise the name is taken as a path. An
    // unresolvable path gives error 3, and a missing file gives error 1 with the name.
    if (!sound_resolve_file(name, path, 1, nullptr, nullptr, call.conn)) {
        if (!file_resolve_file_path(name, path))
            return script_error(nullptr, "splay", {}, 3);
        if (!exists_file(path))
            return script_error(nullptr, "splay", name, 1);
    }
    // The offset is set only now, right before the play that consumes it.
    g_start_position = have_position ? position : 0;
    if (!sound_play_file(path, queue ? 2 : 0, call.conn)) {
        // No sound output at all is said as such, not as a busy device.
        script_error(nullptr, text_fill_id(sound_output_available() ? 942 : 941, {name}), {}, 6);
        return kScriptFailed;
    }
    return kScriptDone;
}

namespace {

int g_exit_listener = 0;

}  // namespace

void sound_player_install()
{
    script_register_command_family("cmd_splay", cmd_splay);
    // The exit question: a song plays while its device is open.
    frame_exit_question.add_once(g_exit_listener, kExitAnswerMedia, [](ExitQuestion question) {
        // Only the song-playing question is answered, and only while the song device is open.
        return question == kExitSongPlaying && sound_device_open(kPlayingSong);
    });
}

void sound_player_uninstall()
{
    // Each device is closed and the list is emptied, but the library stays loaded and its pointers
    // remain set.
    frame_exit_question.drop(g_exit_listener);
    for (int code = kPlayingWave; code <= kPlayingSong; ++code)
        device_close(code);
    g_pending.clear();
    g_start_position = 0;
}
