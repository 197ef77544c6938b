// The player against a real sound server: a PulseAudio daemon with a null
// sink, started by this program in a runtime folder of its own, so waves,
// songs and MIDI files really play and their end events fire. Without any
// sound server the whole program is run once more and /splay must fail with
// its message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "app/confirm.h"
#include "app/frame_proc.h"
#include "program/subsystems.h"
#include "core/numbered_texts.h"
#include "irc/ctcp/ctcp.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/close.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/logon.h"
#include "irc/printed_lines.h"
#include "model/tip_events.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "support/test_wire.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "dcc/dcc_engine.h"
#include "media/media_files.h"
#include "media/mixer.h"
#include "media/sound_events.h"
#include "media/sound_player.h"
#include "model/connection.h"
#include "platform/platform_test_env.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/time_limit.h"

using namespace media_test;

namespace {

// One sound server for the whole program, with its own runtime folder.
class PulseServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("KEST_MEDIA_NO_SERVER")) {
            // The run without a sound server: nothing answers at this socket.
            ::setenv("PULSE_SERVER", "unix:/nonexistent/kest-no-server", 1);
            return;
        }
        if (!dir_.isValid())
            return;
        const std::string rt = dir_.path().toStdString();
        socket_ = rt + "/native";
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server goes with this program, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", (rt + "/pulse").c_str(), 1);
            ::setenv("HOME", rt.c_str(), 1);
            const std::string proto = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "-L", "module-null-sink sink_name=kestnull", "-L", proto.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 1200 && !std::filesystem::exists(socket_); ++i)
            ::usleep(50 * 1000);
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            // Ten seconds to go, then it is killed.
            ::kill(pid_, SIGTERM);
            int i = 0;
            while (::waitpid(pid_, nullptr, WNOHANG) == 0 && i++ < 200)
                ::usleep(50 * 1000);
            if (i > 200) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
    }
    bool up() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    const std::string& socket() const { return socket_; }

private:
    QTemporaryDir dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

PulseServer* g_pulse = static_cast<PulseServer*>(::testing::AddGlobalTestEnvironment(new PulseServer));

struct Noted {
    std::vector<std::string> events;
};
Noted g_noted;

class SoundPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every wait of a test, in the player and the sound server too:
        // one that never ends stops the program with the test's name.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        limit_ = std::make_unique<TimeLimit>(280, std::string(test->test_suite_name()) + "." + test->name());
        ASSERT_TRUE(g_pulse->up()) << "pulseaudio did not start";
        test_app();
        app_install_subsystems();
        frame_proc_install();
        conn_ = conn_new(nullptr);
        ASSERT_TRUE(conn_);
        event_startup_hold = 0;
        remote_files_free_all();
        g_noted.events.clear();
        script_register_command("noted", [](CommandCall& call) {
            g_noted.events.emplace_back(call.rest());
            return 1;
        });
        const std::string script = settings_.path() + "sounds.kst";
        spit(script, "on *:WAVEEND:noted WAVEEND $nopath($filename)\non *:MIDIEND:noted MIDIEND $nopath($filename)\n"
                     "on *:SONGEND:noted SONGEND $nopath($filename)\non *:MP3END:noted MP3END\n");
        ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
        opt_set(OPT_REMOTE_EVENTS, 1);
        opt_set(OPT_SOUNDS_ENABLED, 1);
        dir_ = settings_.path();
        write_file(dir_ + "short.wav", wave_bytes(22050, 300));
        write_file(dir_ + "other.wav", wave_bytes(22050, 200));
        ASSERT_FALSE(lame(settings_.path(), "song.mp3", dir_ + "short.wav", "-b 32").empty());
        saved_waves_ = main_settings.waves_dir;
        main_settings.waves_dir = dir_ + "waves";
        std::filesystem::create_directories(dir_ + "waves/deep");
        write_file(dir_ + "waves/deep/found.wav", wave_bytes(22050, 200));
    }
    void TearDown() override
    {
        sound_stop(0, 1);
        pump_for(20);
        sound_player_uninstall();
        main_settings.waves_dir = saved_waves_;
        remote_files_free_all();
        frame_proc_reset();
        if (conn_)
            conn_free(conn_);
    }
    int splay(const std::string& args)
    {
        return script_exec_line(nullptr, ("splay " + args).c_str(), nullptr, 1, nullptr, nullptr, conn_);
    }
    std::string ident(const std::string& text)
    {
        std::string out = text;
        ident_eval_text(nullptr, &out, nullptr, nullptr, 0, 0, -1, nullptr, conn_);
        return out;
    }
    bool wait_events(std::size_t n) { return pump_until([n] { return g_noted.events.size() >= n; }, 90000); }

    std::unique_ptr<TimeLimit> limit_;
    HookGuard hooks_;
    Connection* conn_ = nullptr;
    TempSettingsDir settings_{"kest_sounds_"};
    std::string dir_;
    std::string saved_waves_;
};

}  // namespace

TEST_F(SoundPlayer, EachKindPlaysToItsEndAndFiresItsEvents)
{
    struct Case {
        std::string file;
        int playing;
        std::vector<std::string> events;
    };
    write_file(dir_ + "note.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk\0\0\0\x0d", 22) +
                                      std::string("\0\x90\x3c\x64\x83\x60\x80\x3c\0\0\xff\x2f\0", 13));
    const Case cases[] = {
        {"short.wav", kPlayingWave, {"WAVEEND short.wav"}},
        {"song.mp3", kPlayingSong, {"SONGEND song.mp3", "MP3END"}},
        {"note.mid", kPlayingMidi, {"MIDIEND note.mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_noted.events.clear();
        ASSERT_EQ(splay("\"" + dir_ + c.file + "\""), kScriptDone);
        EXPECT_TRUE(sound_device_open(c.playing));
        std::string path;
        EXPECT_TRUE(sound_pending_find(c.playing, &path));
        EXPECT_EQ(path, dir_ + c.file);
        ASSERT_TRUE(wait_events(c.events.size()));
        EXPECT_EQ(g_noted.events, c.events);
        // Closed with its entry gone; nothing fires twice.
        EXPECT_FALSE(sound_device_open(c.playing));
        EXPECT_FALSE(sound_pending_find(c.playing));
        pump_for(200);
        EXPECT_EQ(g_noted.events.size(), c.events.size());
    }
}

// Each device word answers for its own device only: while a wave plays,
// $inwave is true and names it and the song words stay false, and so on for
// MIDI and songs; once the sound ended every word is false again.
TEST_F(SoundPlayer, EachDeviceWordAnswersForItsOwnDevice)
{
    write_file(dir_ + "tune.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk\0\0\0\x0d", 22) +
                                      std::string("\0\x90\x3c\x64\x83\x60\x80\x3c\0\0\xff\x2f\0", 13));
    struct Case {
        std::string file;
        std::string ext;                  // for $insound(
        std::vector<std::string> playing; // the words that must answer for it
    };
    const Case cases[] = {
        {"short.wav", "wav", {"inwave"}},
        {"tune.mid", "mid", {"inmidi"}},
        {"song.mp3", "mp3", {"insong", "inmp3"}},
    };
    const char* const words[] = {"inwave", "inmidi", "insong", "inmp3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_noted.events.clear();
        ASSERT_EQ(splay("\"" + dir_ + c.file + "\""), kScriptDone);
        for (const char* word : words) {
            SCOPED_TRACE(word);
            const bool mine = std::find(c.playing.begin(), c.playing.end(), word) != c.playing.end();
            const std::string w = std::string("$") + word;
            EXPECT_EQ(ident(w), mine ? "$true" : "$false");
            EXPECT_EQ(ident(w + ".fname"), mine ? dir_ + c.file : std::string());
            EXPECT_EQ(ident(w + ".pause"), "$false");
        }
        EXPECT_EQ(ident("$insound(" + c.ext + ")"), "$true");
        EXPECT_EQ(ident("$insound(" + c.ext + ").fname"), dir_ + c.file);
        ASSERT_TRUE(wait_events(1));
        pump_for(50);
        for (const char* word : words) {
            SCOPED_TRACE(word);
            EXPECT_EQ(ident(std::string("$") + word), "$false");
            EXPECT_EQ(ident(std::string("$") + word + ".fname"), "");
        }
    }
}

// No sound is playing or waiting, of any kind.
static bool nothing_pending()
{
    for (int code : {kPendingWave, kPendingMidi, kPendingSong, kPlayingWave, kPlayingMidi, kPlayingSong}) {
        if (sound_pending_find(code))
            return false;
    }
    return true;
}

TEST_F(SoundPlayer, QueueWaitsForTheSongAndPlayNowSupersedesWithoutAnEvent)
{
    ASSERT_EQ(splay("\"" + dir_ + "song.mp3\""), kScriptDone);
    ASSERT_EQ(splay("-q \"" + dir_ + "short.wav\""), kScriptDone);
    EXPECT_TRUE(sound_pending_find(kPlayingSong));
    EXPECT_TRUE(sound_pending_find(kPendingWave));
    EXPECT_FALSE(sound_device_open(kPlayingWave));
    // The wave starts once the song ended, after its two events.
    ASSERT_TRUE(wait_events(3));
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"SONGEND song.mp3", "MP3END", "WAVEEND short.wav"}));

    // Play now on a busy device closes the first sound without its end event.
    g_noted.events.clear();
    ASSERT_EQ(splay("\"" + dir_ + "short.wav\""), kScriptDone);
    ASSERT_EQ(splay("\"" + dir_ + "other.wav\""), kScriptDone);
    ASSERT_TRUE(wait_events(1));
    pump_for(400);
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"WAVEEND other.wav"}));
    // Play type 1 on a busy device does nothing and reports success.
    ASSERT_EQ(sound_play_file(dir_ + "short.wav", 0, nullptr), 1);
    EXPECT_EQ(sound_play_file(dir_ + "other.wav", 1, nullptr), 1);
    std::string path;
    sound_pending_find(kPlayingWave, &path);
    EXPECT_EQ(path, dir_ + "short.wav");
}

// Each sound set while the one before it is still being loaded: setting a
// source never waits on the decoder's own thread, and only the last one
// plays to its end.
TEST_F(SoundPlayer, SoundsStartedOneOverAnotherLeaveOnlyTheLast)
{
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(splay("\"" + dir_ + (i % 2 ? "short.wav" : "other.wav") + "\""), kScriptDone);
        if (i % 3 == 0)
            pump_for(1);
        if (i % 2 == 0)
            sound_stop(0, 1);
    }
    ASSERT_TRUE(wait_events(1));
    pump_for(400);
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"WAVEEND short.wav"}));
}

TEST_F(SoundPlayer, SplayWordsAndSwitches)
{
    // Clear with nothing else empties the queue and leaves what plays.
    ASSERT_EQ(splay("\"" + dir_ + "song.mp3\""), kScriptDone);
    ASSERT_EQ(splay("-q \"" + dir_ + "short.wav\""), kScriptDone);
    ASSERT_EQ(splay("-q \"" + dir_ + "other.wav\""), kScriptDone);
    ASSERT_EQ(splay("-c"), kScriptDone);
    EXPECT_TRUE(sound_pending_find(kPlayingSong));
    EXPECT_FALSE(sound_pending_find(kPendingWave));
    // Pause and resume set and clear the paused flag; seek while paused stays paused.
    ASSERT_EQ(splay("pause"), kScriptDone);
    EXPECT_TRUE(sound_device_paused(kPlayingSong));
    ASSERT_EQ(splay("seek 0"), kScriptDone);
    EXPECT_TRUE(sound_device_paused(kPlayingSong));
    ASSERT_EQ(splay("resume"), kScriptDone);
    EXPECT_FALSE(sound_device_paused(kPlayingSong));
    // Stop closes it without an end event.
    ASSERT_EQ(splay("stop"), kScriptDone);
    EXPECT_FALSE(sound_device_open(kPlayingSong));
    EXPECT_TRUE(nothing_pending());
    pump_for(300);
    EXPECT_TRUE(g_noted.events.empty());

    // With no song playing "pause" is a file name: pause.wav, which is not there.
    EXPECT_EQ(splay("pause"), kScriptFailed);
    // No name, a bad quote, a missing file.
    EXPECT_EQ(splay(""), kScriptFailed);
    EXPECT_EQ(splay("\"unclosed.wav"), kScriptFailed);
    EXPECT_EQ(splay("\"" + dir_ + "missing.wav\""), kScriptFailed);
    // A name without extension is found as a wave in the wave folder, below it too.
    EXPECT_EQ(splay("found"), kScriptDone);
    std::string path;
    EXPECT_TRUE(sound_pending_find(kPlayingWave, &path));
    EXPECT_EQ(path, dir_ + "waves/deep/found.wav");
}

// A song's length and position answer as soon as /splay has returned.
TEST_F(SoundPlayer, ASongsLengthIsKnownWhenItStarts)
{
    ASSERT_EQ(splay("\"" + dir_ + "song.mp3\""), kScriptDone);
    const long length = std::atol(ident("$insong.length").c_str());
    EXPECT_GT(length, 200);
    EXPECT_LT(length, 1000);
    EXPECT_EQ(ident("$insound(" + dir_ + "song.mp3).length"), ident("$insong.length"));
    ASSERT_EQ(splay("stop"), kScriptDone);
    EXPECT_EQ(ident("$insong.length"), "0");
    // Started further on, or moved while paused, the position is there at once.
    ASSERT_EQ(splay("\"" + dir_ + "song.mp3\" 150"), kScriptDone);
    EXPECT_GE(std::atol(ident("$insong.pos").c_str()), 150);
    ASSERT_EQ(splay("pause"), kScriptDone);
    for (int at : {60, 200, 60}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(splay("seek " + std::to_string(at)), kScriptDone);
        const long pos = std::atol(ident("$insong.pos").c_str());
        EXPECT_GE(pos, at);
        EXPECT_LT(pos, at + 40);
    }
}

// The exit question asks about a song while its device is open (paused
// too), with its option on; a wave is no song.
TEST_F(SoundPlayer, APlayingSongIsAReasonToAskBeforeExit)
{
    opt_set(OPT_CONFIRM_EXIT_ALWAYS, 0);
    opt_set(OPT_CONFIRM_EXIT_SONG, 1);
    EXPECT_EQ(frame_exit_reasons() & 32, 0) << "nothing plays";
    ASSERT_EQ(splay("\"" + dir_ + "short.wav\""), kScriptDone);
    ASSERT_TRUE(sound_device_open(kPlayingWave));
    EXPECT_EQ(frame_exit_reasons() & 32, 0) << "a wave plays";
    ASSERT_EQ(splay("stop"), kScriptDone);

    ASSERT_EQ(splay("\"" + dir_ + "song.mp3\""), kScriptDone);
    ASSERT_EQ(splay("pause"), kScriptDone);
    ASSERT_TRUE(sound_device_open(kPlayingSong));
    EXPECT_EQ(frame_exit_reasons() & 32, 32) << "a paused song";
    EXPECT_NE(frame_exit_message(frame_exit_reasons()).find(text_load_string(3907)), std::string::npos);
    opt_set(OPT_CONFIRM_EXIT_SONG, 0);
    EXPECT_EQ(frame_exit_reasons() & 32, 0) << "the option is off";
    opt_set(OPT_CONFIRM_EXIT_SONG, 1);

    ASSERT_EQ(splay("stop"), kScriptDone);
    EXPECT_EQ(frame_exit_reasons() & 32, 0) << "the song stopped";
}

TEST_F(SoundPlayer, SoundSwitchOffPlaysOnlyForcedPreviews)
{
    opt_set(OPT_SOUNDS_ENABLED, 0);
    EXPECT_EQ(splay("\"" + dir_ + "short.wav\""), kScriptDone);
    EXPECT_FALSE(sound_device_open(kPlayingWave));
    EXPECT_EQ(sound_play_file(dir_ + "short.wav", 0, nullptr), 1);
    EXPECT_FALSE(sound_device_open(kPlayingWave));
    EXPECT_EQ(sound_play_file(dir_ + "short.wav", -1, nullptr), 1);
    EXPECT_TRUE(sound_device_open(kPlayingWave));
    // Files of no sound kind and empty paths cannot play.
    opt_set(OPT_SOUNDS_ENABLED, 1);
    EXPECT_EQ(sound_play_file(dir_ + "sounds.kst", 0, nullptr), 0);
    EXPECT_EQ(sound_play_file("", 0, nullptr), 0);
}

TEST_F(SoundPlayer, ResolvingKeepsRequestsInsideTheSoundFolders)
{
    struct Case {
        std::string name;
        int mode;
        std::string want; // relative to the settings folder, empty for none
    };
    const Case cases[] = {
        {"found", 1, "waves/deep/found.wav"},
        {"found.wav", 2, "waves/deep/found.wav"},
        {"short", 2, "short.wav"},                 // the settings folder last
        {"../short.wav", 2, ""},                   // a request never names a path
        {"deep/found.wav", 2, ""},
        {"*.wav", 1, ""},
        {"found.txt", 1, ""},
        {"", 1, ""},
        {"nothing.wav", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        EXPECT_EQ(sound_resolve_file(c.name, path, c.mode, nullptr, nullptr, nullptr), c.want.empty() ? 0 : 1);
        EXPECT_EQ(path, c.want.empty() ? std::string() : dir_ + c.want);
    }
    std::string path;
    EXPECT_EQ(sound_resolve_file(dir_ + "short.wav", path, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(path, dir_ + "short.wav");
}

TEST_F(SoundPlayer, MixerLinesScaleAndClamp)
{
    struct Case {
        std::string command;
        int line;
        long volume;
        long mute;
    };
    const Case cases[] = {
        {"vol -v 70000", kMixerMaster, 65535, 0},
        {"vol -w 1000", kMixerWave, 1000, 0},
        {"vol -w -1", kMixerWave, 1000, 0},     // a negative value changes nothing
        {"vol -pu", kMixerWave, 1000, 1},
        {"vol -pu2 500", kMixerWave, 500, 0},
        {"vol -mu1", kMixerMidi, 65535, 1},
        {"vol -mu7", kMixerMidi, 65535, 1},     // another number leaves the mute
        {"vol 300", kMixerWave, 500, 0},        // no switches: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(script_exec_line(nullptr, c.command.c_str(), nullptr, 1, nullptr, nullptr, conn_), kScriptDone);
        long v = -5, m = -5;
        ASSERT_EQ(mixer_control(v, 0, c.line, 0), 1);
        ASSERT_EQ(mixer_get_mute(m, c.line), 1);
        EXPECT_EQ(v, c.volume);
        EXPECT_EQ(m, c.mute);
    }
    EXPECT_EQ(ident("$vol(midi).mute"), "$true");
    EXPECT_EQ(ident("$vol(wave)"), "500");
    EXPECT_EQ(ident("$vol(master)"), "65535");
    mixer_uninstall();
}

TEST_F(SoundPlayer, EventSoundsRoundTripThroughWaves)
{
    spit(main_ini_path, "[waves]\nquery=short.wav\njoin=" + dir_ + "other.wav\nchat=\n");
    sound_load_event_settings();
    EXPECT_EQ(sound_event_file(kSoundEventQuery), dir_ + "short.wav");
    EXPECT_EQ(sound_event_file(kSoundEventJoin), dir_ + "other.wav");
    // An empty "chat" takes the query file.
    EXPECT_EQ(sound_event_file(kSoundEventChat), dir_ + "short.wav");
    EXPECT_EQ(sound_event_file(kSoundEventKick), "");
    sound_set_event_file(kSoundEventKick, "/elsewhere/kick.wav");
    sound_set_event_file(kSoundEventQuery, "");
    sound_save_event_settings();
    const std::string ini = media_test::read_file(main_ini_path);
    EXPECT_NE(ini.find("join=other.wav"), std::string::npos);
    EXPECT_NE(ini.find("kick=/elsewhere/kick.wav"), std::string::npos);
    EXPECT_EQ(ini.find("query="), std::string::npos);
    sound_load_event_settings();
    EXPECT_EQ(sound_event_file(kSoundEventKick), "/elsewhere/kick.wav");
    EXPECT_EQ(sound_event_file(kSoundEventQuery), "");
}

// A DCC chat set to no sound stays silent after a restart, even though an old
// file without the "chat" key takes the query's sound for it. Each case saves
// the query and chat choices, loads them back and loads them a second time.
TEST_F(SoundPlayer, ChatWithoutSoundSurvivesASaveBesideAQuerySound)
{
    const struct {
        const char* query;
        const char* chat;
        const char* chat_after;
    } cases[] = {
        {"q.wav", "", ""},            // no sound beside a query sound stays none
        {"q.wav", "beep", "beep"},    // the beep is kept
        {"q.wav", "c.wav", "c.wav"},  // its own file is kept
        {"", "", ""},                 // nothing set: nothing comes back
        {"", "c.wav", "c.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.chat);
        spit(main_ini_path, "");
        const auto full = [this](const std::string& v) { return v.empty() || v == "beep" ? v : dir_ + v; };
        sound_set_event_file(kSoundEventQuery, full(c.query));
        sound_set_event_file(kSoundEventChat, full(c.chat));
        sound_save_event_settings();
        for (int load = 0; load < 2; ++load) {
            sound_load_event_settings();
            EXPECT_EQ(sound_event_file(kSoundEventChat), full(c.chat_after));
            EXPECT_EQ(sound_event_file(kSoundEventQuery), full(c.query));
            EXPECT_EQ(sound_event_mode(kSoundEventChat),
                      !*c.chat_after ? kSoundModeNone : std::string(c.chat_after) == "beep" ? kSoundModeBeep
                                                                                            : kSoundModeFile);
        }
        sound_save_event_settings();
        sound_load_event_settings();
        EXPECT_EQ(sound_event_file(kSoundEventChat), full(c.chat_after));
    }
    // A file of an older version without the key still gives the query's file.
    spit(main_ini_path, "[waves]\nquery=q.wav\n");
    sound_load_event_settings();
    EXPECT_EQ(sound_event_file(kSoundEventChat), dir_ + "q.wav");
}

// Without any sound server /splay fails with its message and nothing stays
// pending. The sound server of this program cannot be taken away once the
// media layer saw it, so the test runs itself once more without one.
TEST(SoundNoServer, SplayFailsCleanlyWithItsMessage)
{
    if (!std::getenv("KEST_MEDIA_NO_SERVER")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string cmd = "KEST_MEDIA_NO_SERVER=1 QT_QPA_PLATFORM=offscreen timeout 120 '" + self +
                                "' --gtest_filter=SoundNoServer.* >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return;
    }
    HookGuard hooks;
    test_app();
    app_install_subsystems();
    Connection* conn = conn_new(nullptr);
    ASSERT_TRUE(conn);
    opt_set(OPT_SOUNDS_ENABLED, 1);
    TempSettingsDir settings("kest_nosound_");
    const std::string wave = settings.path() + "quiet.wav";
    write_file(wave, wave_bytes(22050, 200));
    EXPECT_FALSE(sound_output_available());
    WindowRecord* status = buffer_window_open(conn, "Status", kWinStatus);
    ASSERT_TRUE(status);
    // Played now or queued, the command fails and says that the machine has
    // no sound output, not that the device is busy; nothing stays pending.
    for (const char* sw : {"", "-q "}) {
        SCOPED_TRACE(sw);
        script_error_clear();
        PrintedLines printed;
        EXPECT_EQ(script_exec_line(status->hwnd.get(), ("splay " + std::string(sw) + "\"" + wave + "\"").c_str(), nullptr, 1,
                                   nullptr, nullptr, conn),
                  kScriptFailed);
        const std::vector<std::string> shown = printed.in(status);
        EXPECT_TRUE(!shown.empty() && shown.back().rfind(text_fill_id(941, {wave}), 0) == 0)
            << (shown.empty() ? std::string() : shown.back());
        EXPECT_TRUE(nothing_pending());
        EXPECT_FALSE(sound_device_open(kPlayingWave));
    }
    // /sound says the same before it sends anything.
    {
        PrintedLines printed;
        EXPECT_EQ(script_exec_line(status->hwnd.get(), ("sound bob \"" + wave + "\"").c_str(), nullptr, 1, nullptr,
                                   nullptr, conn),
                  kScriptFailed);
        const std::vector<std::string> shown = printed.in(status);
        EXPECT_TRUE(!shown.empty() && shown.back().rfind(text_fill_id(1620, {settings.path(), "quiet.wav"}), 0) == 0)
            << (shown.empty() ? std::string() : shown.back());
        EXPECT_TRUE(nothing_pending());
    }
    // The player itself answers 0 for every way of playing: forced, now,
    // on a free device, queued.
    for (int type : {-1, 0, 1, 2}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sound_play_file(wave, type, conn), 0);
        EXPECT_TRUE(nothing_pending());
    }
    script_error_clear();
    conn_free(conn);
}

// The media player and the sound server's libraries are loaded with the
// first sound, not at start: a program that plays nothing never maps them.
// Runs itself once more so that no earlier test has played a sound.
TEST(SoundModule, LoadsWithTheFirstSound)
{
    if (!std::getenv("KEST_MEDIA_FIRST_USE")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string cmd = "KEST_MEDIA_FIRST_USE=1 KEST_MEDIA_NO_SERVER=1 QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                self + "' --gtest_filter=SoundModule.* >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return;
    }
    auto mapped = [](const char* name) {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(name) != std::string::npos)
                return true;
        return false;
    };
    HookGuard hooks;
    test_app();
    app_install_subsystems();
    Connection* conn = conn_new(nullptr);
    ASSERT_TRUE(conn);
    opt_set(OPT_SOUNDS_ENABLED, 1);
    TempSettingsDir settings("kest_firstsound_");
    EXPECT_FALSE(mapped("libQt6Multimedia"));
    EXPECT_FALSE(mapped("libkest_sound"));
    // Asking for the position or stopping loads nothing either.
    EXPECT_EQ(sound_device_position(kPlayingWave), 0);
    sound_stop(0, 1);
    EXPECT_FALSE(mapped("libQt6Multimedia"));

    const std::string wave = settings.path() + "first.wav";
    write_file(wave, wave_bytes(22050, 200));
    script_exec_line(nullptr, ("splay \"" + wave + "\"").c_str(), nullptr, 1, nullptr, nullptr, conn);
    EXPECT_TRUE(mapped("libkest_sound"));
    EXPECT_TRUE(mapped("libQt6Multimedia"));
    // Asked again, the module is the one already loaded: it answers the same.
    const bool available = sound_output_available();
    EXPECT_EQ(sound_output_available(), available);
    sound_stop(0, 1);
    sound_player_uninstall();
    conn_free(conn);
}

namespace {

// Server lines reach a registered link; each event's sound plays as its
// value says, and an event without a sound of its own plays nothing.
class EventSounds : public SoundPlayer {
protected:
    void SetUp() override
    {
        SoundPlayer::SetUp();
        ASSERT_TRUE(wire_.ok());
        wire_.attach(conn_);
        conn_->server_name = "irc.x";
        conn_->live_identity[2] = "me";
        conn_->live_identity[3] = "me_";
        irc_state_new_link(conn_);
        status_ = buffer_window_open(conn_, "Status", kWinStatus);
        irc_dispatch_line(":srv.x 001 me :Welcome me!u@h", conn_);
        pump_for(50);
        g_beeps = 0;
        beep_play_hook = [](int) { ++g_beeps; };
        for (int e = 0; e < kSoundEventCount; ++e)
            sound_set_event_file(e, std::string());
        write_file(dir_ + "join.wav", wave_bytes(22050, 200));
        write_file(dir_ + "kick.wav", wave_bytes(22050, 200));
        write_file(dir_ + "query.wav", wave_bytes(22050, 200));
        write_file(dir_ + "notice.wav", wave_bytes(22050, 200));
        write_file(dir_ + "invite.wav", wave_bytes(22050, 200));
        write_file(dir_ + "bye.wav", wave_bytes(22050, 200));
        sound_set_event_file(kSoundEventJoin, dir_ + "join.wav");
        sound_set_event_file(kSoundEventPart, "beep");
        sound_set_event_file(kSoundEventKick, dir_ + "kick.wav");
        sound_set_event_file(kSoundEventQuery, dir_ + "query.wav");
        sound_set_event_file(kSoundEventNotice, dir_ + "notice.wav");
        sound_set_event_file(kSoundEventInvite, dir_ + "invite.wav");
        sound_set_event_file(kSoundEventDisconnect, dir_ + "bye.wav");
    }
    void TearDown() override
    {
        for (int e = 0; e < kSoundEventCount; ++e)
            sound_set_event_file(e, std::string());
        if (status_)
            buffer_window_free(status_);
        conn_->socket = -1;
        SoundPlayer::TearDown();
    }
    // The wave that started playing, or "" (stopped again for the next line).
    std::string played()
    {
        std::string path;
        sound_pending_find(kPlayingWave, &path);
        sound_stop(0, 1);
        pump_for(20);
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    static inline int g_beeps = 0;
    TestWire wire_;
    WindowRecord* status_ = nullptr;
};

}  // namespace

TEST_F(EventSounds, ServerLinesPlayTheirEventsSoundsAndNothingElse)
{
    // The tips of these events are off: the sounds do not depend on them.
    ASSERT_FALSE(tip_wanted(TIPOPT_CHAN_JOINPART));
    // Only event sounds beep here.
    const int beep_private = opt(OPT_BEEP_PRIVATE_MESSAGES), beep_channel = opt(OPT_BEEP_CHANNEL_MESSAGES);
    opt_set(OPT_BEEP_PRIVATE_MESSAGES, 0);
    opt_set(OPT_BEEP_CHANNEL_MESSAGES, 0);
    struct Case {
        const char* line;
        const char* wave;  // "" none
        int beeps;
    };
    const Case cases[] = {
        {":me!u@h JOIN #c", "join.wav", 0},
        {":bob!u@h JOIN #c", "join.wav", 0},
        {":bob!u@h PRIVMSG #c :hello all", "", 0},      // a channel message has no sound
        {":bob!u@h PRIVMSG me :hello you", "query.wav", 0},
        {":bob!u@h NOTICE me :psst", "notice.wav", 0},
        {":srv.x NOTICE me :server says", "", 0},       // a server notice is not a notice from someone
        {":bob!u@h INVITE me #d", "invite.wav", 0},
        {":bob!u@h MODE #c +o bob", "", 0},
        {":bob!u@h PART #c :later", "", 1},             // "beep" beeps and plays no file
        {":me!u@h JOIN #e", "join.wav", 0},
        {":op!u@h KICK #e me :out", "kick.wav", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_beeps = 0;
        irc_dispatch_line(c.line, conn_);
        EXPECT_EQ(played(), c.wave);
        EXPECT_EQ(g_beeps, c.beeps);
    }
    // Sounds switched off: the same lines play nothing, twice; an event set
    // to beep is silent too.
    opt_set(OPT_SOUNDS_ENABLED, 0);
    for (int i = 0; i < 2; ++i) {
        g_beeps = 0;
        irc_dispatch_line(":carl!u@h JOIN #c", conn_);
        EXPECT_EQ(played(), "");
        irc_dispatch_line(":carl!u@h PART #c", conn_);
        EXPECT_EQ(played(), "");
        EXPECT_EQ(g_beeps, 0);
    }
    opt_set(OPT_SOUNDS_ENABLED, 1);
    // The event's beep sounds the way the Sounds page chose: the computer's
    // speaker (kind 1), the built-in sound (60) or the plain beep (0).
    const int builtin = opt(OPT_BEEP_BUILTIN_SOUNDS), speaker = opt(OPT_BEEP_SPEAKER);
    static std::vector<int> kinds;
    beep_play_hook = [](int kind) { kinds.push_back(kind); };
    const struct {
        int builtin, speaker, kind;
    } ways[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 60}};
    for (const auto& w : ways) {
        opt_set(OPT_BEEP_BUILTIN_SOUNDS, w.builtin);
        opt_set(OPT_BEEP_SPEAKER, w.speaker);
        kinds.clear();
        irc_dispatch_line(":erin!u@h JOIN #c", conn_);
        EXPECT_EQ(played(), "join.wav");
        irc_dispatch_line(":erin!u@h PART #c", conn_);
        EXPECT_EQ(kinds, std::vector<int>{w.kind});
    }
    opt_set(OPT_BEEP_BUILTIN_SOUNDS, builtin);
    opt_set(OPT_BEEP_SPEAKER, speaker);
    beep_play_hook = [](int) { ++g_beeps; };
    // No sound set for join any more: nothing plays.
    sound_set_event_file(kSoundEventJoin, std::string());
    irc_dispatch_line(":dave!u@h JOIN #c", conn_);
    EXPECT_EQ(played(), "");
    opt_set(OPT_BEEP_PRIVATE_MESSAGES, beep_private);
    opt_set(OPT_BEEP_CHANNEL_MESSAGES, beep_channel);
}

TEST_F(EventSounds, LostLinkPlaysTheDisconnectSoundAndLogonTheConnectSound)
{
    // The protocol's disconnect notice is this part's.
    ASSERT_EQ(irc_disconnect_notice, &sound_disconnect_notice);
    irc_disconnect_notice(conn_);
    EXPECT_EQ(played(), "bye.wav");
    write_file(dir_ + "hello.wav", wave_bytes(22050, 200));
    sound_set_event_file(kSoundEventConnect, dir_ + "hello.wav");
    irc_logged_on.fire(conn_);
    EXPECT_EQ(played(), "hello.wav");
    // Play type 0: the connect sound replaces a wave that plays.
    ASSERT_EQ(splay("\"" + dir_ + "short.wav\""), kScriptDone);
    irc_logged_on.fire(conn_);
    EXPECT_EQ(played(), "hello.wav");
}

// Set to beep, the connect and the lost link sound the series of beeps the
// Sounds page counts and spaces (each tick is driven here, not waited for);
// with sounds switched off neither starts. A join set to beep beeps once
// whatever the count.
TEST_F(EventSounds, ConnectAndDisconnectBeepTheSeriesOfTheSoundsPage)
{
    const int count = opt(OPT_BEEP_COUNT), delay = opt(OPT_BEEP_DELAY);
    opt_set(OPT_BEEP_COUNT, 3);
    opt_set(OPT_BEEP_DELAY, 999);
    sound_set_event_file(kSoundEventConnect, "beep");
    sound_set_event_file(kSoundEventDisconnect, "beep");
    const std::function<void()> events[] = {[this] { irc_logged_on.fire(conn_); },
                                            [this] { irc_disconnect_notice(conn_); }};
    for (int round = 0; round < 2; ++round) {
        for (const auto& fire : events) {
            g_beeps = 0;
            fire();
            EXPECT_EQ(played(), "");
            ASSERT_TRUE(frame_timer_is_running(FRAME_TIMER_BEEP));
            int ticks = 0;
            while (frame_timer_is_running(FRAME_TIMER_BEEP) && ticks < 10) {
                beep_repeat_timer(2);
                ++ticks;
            }
            EXPECT_EQ(g_beeps, 3);
        }
    }
    opt_set(OPT_SOUNDS_ENABLED, 0);
    for (const auto& fire : events) {
        g_beeps = 0;
        fire();
        EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BEEP));
        EXPECT_EQ(g_beeps, 0);
    }
    opt_set(OPT_SOUNDS_ENABLED, 1);
    irc_dispatch_line(":me!u@h JOIN #c", conn_);
    irc_dispatch_line(":bob!u@h JOIN #c", conn_);
    EXPECT_EQ(played(), "join.wav");
    g_beeps = 0;
    irc_dispatch_line(":bob!u@h PART #c", conn_);
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BEEP));
    EXPECT_EQ(g_beeps, 1);
    beep_repeat_timer(3);
    opt_set(OPT_BEEP_COUNT, count);
    opt_set(OPT_BEEP_DELAY, delay);
}

TEST_F(EventSounds, MissingRequestedSoundFiresNoSoundAndAHaltShowsNothing)
{
    opt_set(OPT_SOUND_ACCEPT_REQUESTS, 1);
    opt_set(OPT_SOUND_WARN_MISSING, 1);
    const std::string script = settings_.path() + "nosound.kst";
    spit(script, "on *:NOSOUND:{ noted NOSOUND $nick $filename | if ($filename == quiet.wav) halt }\n");
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    PrintedLines printed;
    irc_dispatch_line(":bob!u@h PRIVMSG me :\x01SOUND absent.wav\x01", conn_);
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"NOSOUND bob absent.wav"}));
    const std::vector<std::string> shown = printed.in();
    EXPECT_NE(std::find(shown.begin(), shown.end(), text_fill_id(1602, {"absent.wav"})), shown.end());

    g_noted.events.clear();
    printed.lines.clear();
    irc_dispatch_line(":bob!u@h PRIVMSG me :\x01SOUND quiet.wav\x01", conn_);
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"NOSOUND bob quiet.wav"}));
    EXPECT_TRUE(printed.in().empty());

    // A file that is there plays and fires no NOSOUND.
    g_noted.events.clear();
    write_file(dir_ + "waves/here.wav", wave_bytes(22050, 200));
    irc_dispatch_line(":bob!u@h PRIVMSG me :\x01SOUND here.wav\x01", conn_);
    EXPECT_TRUE(g_noted.events.empty());
    EXPECT_EQ(played(), "here.wav");
}

// A peer names a file in our sound folders, never a path: a name written
// with either kind of slash, absolute or climbing out of the folder, plays
// nothing and counts as missing, in a DCC chat too. A plain name beside it
// still plays.
TEST_F(EventSounds, RequestedSoundNeverLeavesTheSoundFolders)
{
    opt_set(OPT_SOUND_ACCEPT_REQUESTS, 1);
    const int ignore = opt(OPT_SOUND_IGNORE_WHILE_PLAYING);
    opt_set(OPT_SOUND_IGNORE_WHILE_PLAYING, 0);
    const std::string script = settings_.path() + "nosound.kst";
    spit(script, "on *:NOSOUND:noted NOSOUND $filename\n");
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    std::filesystem::create_directories(dir_ + "secret");
    write_file(dir_ + "secret/hidden.wav", wave_bytes(22050, 200));
    std::string outside = dir_ + "secret/hidden.wav";
    std::replace(outside.begin(), outside.end(), '/', '\\');
    const std::string names[] = {
        outside,                       // \tmp\...\secret\hidden.wav
        "..\\secret\\hidden.wav",      // out of the waves folder
        "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" + outside.substr(1),
        "\"..\\secret\\hidden.wav\"",  // quoted
        dir_ + "secret/hidden.wav",
        "../secret/hidden.wav",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        g_noted.events.clear();
        irc_dispatch_line(":bob!u@h PRIVMSG me :\x01SOUND " + name + "\x01", conn_);
        EXPECT_EQ(played(), "");
        EXPECT_TRUE(nothing_pending());
        // Missing as far as the peer can tell: scripts hear of it.
        const std::string bare = name[0] == '"' ? name.substr(1, name.size() - 2) : name;
        EXPECT_EQ(g_noted.events, (std::vector<std::string>{"NOSOUND " + bare}));
    }
    // A DCC chat line asks through the same door.
    g_noted.events.clear();
    EventSource source;
    std::string rest;
    EXPECT_EQ(ctcp_sound_play_request(conn_, nullptr, names[1] + " hi", nullptr, source, rest), 1);
    EXPECT_EQ(played(), "");
    EXPECT_EQ(rest, "hi");
    EXPECT_TRUE(nothing_pending());
    // The folders themselves still answer, the same request twice.
    for (int i = 0; i < 2; ++i) {
        g_noted.events.clear();
        irc_dispatch_line(":bob!u@h PRIVMSG me :\x01SOUND found.wav\x01", conn_);
        EXPECT_EQ(played(), "found.wav");
        EXPECT_TRUE(g_noted.events.empty());
    }
    opt_set(OPT_SOUND_IGNORE_WHILE_PLAYING, ignore);
}

// A requested sound that is there but cannot be played says so in the
// window, unless it is a wave asked for only while nothing plays.
TEST_F(EventSounds, RequestedSoundThatCannotPlaySaysSo)
{
    opt_set(OPT_SOUND_ACCEPT_REQUESTS, 1);
    const int ignore = opt(OPT_SOUND_IGNORE_WHILE_PLAYING);
    const std::string folder = dir_;
    for (const char* f : {"broken.wav", "broken.mp3"})
        write_file(folder + f, "bu bir ses dosyası değil\n");
    struct Case {
        const char* file;
        int ignore_while_playing;
        bool said;
    };
    const Case cases[] = {
        {"broken.mp3", 1, true}, {"broken.mp3", 0, true}, {"broken.wav", 0, true}, {"broken.wav", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.ignore_while_playing));
        opt_set(OPT_SOUND_IGNORE_WHILE_PLAYING, c.ignore_while_playing);
        PrintedLines printed;
        irc_dispatch_line(std::string(":bob!u@h PRIVMSG me :\x01SOUND ") + c.file + "\x01", conn_);
        const std::vector<std::string> shown = printed.in();
        const bool said =
            std::find(shown.begin(), shown.end(), text_fill_id(1601, {folder, c.file})) != shown.end();
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(nothing_pending());
    }
    opt_set(OPT_SOUND_IGNORE_WHILE_PLAYING, ignore);
}

// /splay's messages, in the status window of its connection.
using SoundMessages = EventSounds;

// A file that no decoder takes fails when it is opened, as /splay runs:
// the command stops with its message and nothing is left pending. Only a
// wave that was to wait in the queue is answered for anyway. The devices
// stay usable, and a queue goes on past such a file.
TEST_F(SoundMessages, AFileThatIsNoSoundFailsAtOnceWithItsMessage)
{
    for (const char* f : {"broken.wav", "broken.mp3", "broken.mid"})
        write_file(dir_ + f, "bu bir ses dosyası değil\n");
    struct Case {
        std::string args;
        std::string name; // in the message; empty: the command succeeds
        int playing;
    };
    const Case cases[] = {
        {"broken.wav", "broken.wav", kPlayingWave},
        {"broken.mp3", "broken.mp3", kPlayingSong},
        {"broken.mid", "broken.mid", kPlayingMidi},
        {"-q broken.wav", "", kPlayingWave},
        {"-q broken.mp3", "broken.mp3", kPlayingSong},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args);
            PrintedLines printed;
            EXPECT_EQ(splay(c.args), c.name.empty() ? kScriptDone : kScriptFailed);
            const std::vector<std::string> shown = printed.in(status_);
            if (c.name.empty())
                EXPECT_TRUE(shown.empty());
            else
                EXPECT_TRUE(!shown.empty() && shown.back().find(text_fill_id(942, {c.name})) == 0)
                    << (shown.empty() ? std::string() : shown.back());
            EXPECT_FALSE(sound_device_open(c.playing));
            EXPECT_TRUE(nothing_pending());
        }
    }
    // Asked to play on a free device only: a wave is answered for, a song not.
    EXPECT_EQ(sound_play_file(dir_ + "broken.wav", 1, conn_), 1);
    EXPECT_EQ(sound_play_file(dir_ + "broken.mp3", 1, conn_), 0);
    EXPECT_TRUE(nothing_pending());

    // A queue whose next file cannot play goes on with the one after it.
    ASSERT_EQ(splay("\"" + dir_ + "other.wav\""), kScriptDone);
    ASSERT_EQ(splay("-q broken.mp3"), kScriptDone);
    ASSERT_EQ(splay("-q \"" + dir_ + "short.wav\""), kScriptDone);
    ASSERT_TRUE(wait_events(2));
    EXPECT_EQ(g_noted.events, (std::vector<std::string>{"WAVEEND other.wav", "WAVEEND short.wav"}));
    EXPECT_TRUE(nothing_pending());
}

// /sound sends its request only for a file that is there and plays: a
// missing file is not found, one that cannot play says so, and neither
// sends anything.
TEST_F(SoundMessages, SoundSendsOnlyAFileThatIsThereAndPlays)
{
    write_file(dir_ + "broken.mp3", "bu bir ses dosyası değil\n");
    conn_->connected = 1;
    struct Case {
        std::string args;
        std::string shown; // the last line in the status window
        std::string sent;  // empty: nothing
    };
    const Case cases[] = {
        {"bob absent.wav", "* /sound: Dosya bulunamadı 'absent.wav'", ""},
        {"bob \"yok böyle.wav\" selam", "* /sound: Dosya bulunamadı 'yok böyle.wav'", ""},
        {"bob broken.mp3", text_fill_id(940, {dir_, "broken.mp3"}), ""},
        {"bob short.wav", "-> [bob] SOUND", "PRIVMSG bob :\x01SOUND short.wav\x01"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args);
            wire_.clear();
            PrintedLines printed;
            const int result =
                script_exec_line(status_->hwnd.get(), ("sound " + c.args).c_str(), nullptr, 1, nullptr, nullptr, conn_);
            EXPECT_EQ(result, c.sent.empty() ? kScriptFailed : kScriptDone);
            const std::vector<std::string> shown = printed.in(status_);
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), c.shown);
            pump_for(50);
            EXPECT_EQ(wire_.all(), c.sent.empty() ? std::string() : c.sent + "\n");
            sound_stop(0, 1);
        }
    }
    conn_->connected = 0;
}

TEST_F(EventSounds, DccEventsPlayTheirSoundsOrTheirOwnDccBeeps)
{
    for (const char* f : {"chat.wav", "offer.wav", "ok.wav"})
        write_file(dir_ + f, wave_bytes(22050, 200));
    sound_set_event_file(kSoundEventChat, dir_ + "chat.wav");
    sound_set_event_file(kSoundEventSend, dir_ + "offer.wav");
    sound_set_event_file(kSoundEventDccOk, dir_ + "ok.wav");
    sound_set_event_file(kSoundEventDccFail, "beep");
    struct Case {
        int kind;
        const char* wave;  // "" none
        int beeps;
    };
    const Case cases[] = {
        {23, "", 0},           // a chat asked for has no sound
        {24, "chat.wav", 0},   // a chat opened
        {25, "", 0},           // a chat that never opened ended
        {26, "", 1},           // a chat closed beeps by its DCC option
        {37, "", 0},           // a chat line
        {27, "offer.wav", 0},  // a file offered
        {28, "", 0},           // a get started
        {31, "", 0},           // a send started
        {30, "ok.wav", 0},
        {33, "ok.wav", 0},
        {29, "", 1},           // the failure's value is "beep"
        {32, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_beeps = 0;
        dcc_announce(c.kind, "bob", c.kind == 37 ? "hi" : "a.txt", conn_, nullptr);
        EXPECT_EQ(played(), c.wave);
        EXPECT_EQ(g_beeps, c.beeps);
    }
    // Sounds switched off: neither the sounds nor the beeps of these events.
    opt_set(OPT_SOUNDS_ENABLED, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_beeps = 0;
        dcc_announce(c.kind, "bob", c.kind == 37 ? "hi" : "a.txt", conn_, nullptr);
        EXPECT_EQ(played(), "");
        EXPECT_EQ(g_beeps, 0);
    }
    opt_set(OPT_SOUNDS_ENABLED, 1);
    // Without a sound of their own, finished transfers beep by their DCC
    // options; each option speaks for its own side only, every time.
    sound_set_event_file(kSoundEventDccOk, std::string());
    const int get_beep = opt(OPT_DCC_BEEP_GET_END), send_beep = opt(OPT_DCC_BEEP_SEND_END),
              chat_beep = opt(OPT_DCC_BEEP_CHAT_END);
    opt_set(OPT_DCC_BEEP_GET_END, 1);
    opt_set(OPT_DCC_BEEP_SEND_END, 0);
    for (int i = 0; i < 2; ++i) {
        g_beeps = 0;
        dcc_announce(30, "bob", "a.txt", conn_, nullptr);
        EXPECT_EQ(played(), "");
        EXPECT_EQ(g_beeps, 1);
        dcc_announce(33, "bob", "a.txt", conn_, nullptr);
        EXPECT_EQ(g_beeps, 1);
    }
    // Nothing set and every DCC beep off: transfers are not worth announcing.
    opt_set(OPT_DCC_BEEP_GET_END, 0);
    opt_set(OPT_DCC_BEEP_CHAT_END, 0);
    sound_set_event_file(kSoundEventSend, std::string());
    sound_set_event_file(kSoundEventDccFail, std::string());
    ASSERT_FALSE(tip_wanted(TIPOPT_SENDGET));
    EXPECT_FALSE(event_announce_wanted(TIPOPT_SENDGET));
    // A sound set for one of the option's events makes them worth it.
    for (const int event : {kSoundEventSend, kSoundEventDccFail}) {
        sound_set_event_file(event, "done.wav");
        EXPECT_TRUE(event_announce_wanted(TIPOPT_SENDGET)) << event;
        sound_set_event_file(event, std::string());
    }
    EXPECT_FALSE(event_announce_wanted(TIPOPT_SENDGET));
    opt_set(OPT_DCC_BEEP_SEND_END, 1);
    EXPECT_TRUE(event_announce_wanted(TIPOPT_SENDGET));
    g_beeps = 0;
    dcc_announce(26, "bob", std::string(), conn_, nullptr);
    dcc_announce(29, "bob", "a.txt", conn_, nullptr);
    EXPECT_EQ(g_beeps, 0);
    // A chat's end beeps by the chat option: with it on, the chat events are
    // worth announcing.
    opt_set(OPT_DCC_BEEP_SEND_END, 0);
    sound_set_event_file(kSoundEventChat, std::string());
    EXPECT_FALSE(event_announce_wanted(TIPOPT_CHAT));
    opt_set(OPT_DCC_BEEP_CHAT_END, 1);
    EXPECT_TRUE(event_announce_wanted(TIPOPT_CHAT));
    opt_set(OPT_DCC_BEEP_GET_END, get_beep);
    opt_set(OPT_DCC_BEEP_SEND_END, send_beep);
    opt_set(OPT_DCC_BEEP_CHAT_END, chat_beep);
}
