// The event part of the Sounds page on its real widgets: each event's
// sound stepped through no sound, beep and a file chosen in the file
// dialog, kept per event while another is shown, and written on OK into
// the event-sound table and the settings file.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <fstream>
#include <string>

#include "core/ini.h"
#include "core/options.h"
#include "core/main_settings.h"
#include "media/sound_events.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"
#include "options/pages_display.h"
#include "platform/platform_test_env.h"
#include "platform/platform_utils.h"
#include "support/test_support.h"

namespace {

class SoundEventPage : public ::testing::Test {
protected:
    TempSettingsDir settings{"kest_soundev"};
    QDialog* dialog = nullptr;
    OptionsEdit edit;
    std::string wave;

    void SetUp() override
    {
        platform_test_app();
        options_reset();
        for (int e = 0; e < kSoundEventCount; ++e)
            sound_set_event_file(e, "");
        wave = settings.path() + "ding.wav";
        std::ofstream(wave) << "RIFF";
        pages_sounds_install();
        dialog = new QDialog;
        const OptionsPageDef* def = options_page_find(280);
        ASSERT_TRUE(def && def->page_template);
        dlg_template_register(*def->page_template);
        ASSERT_EQ(dlg_clone_page(*dialog, 770), 0);
        edit.dialog = dialog;
    }
    void TearDown() override
    {
        delete dialog;
        pages_sounds_uninstall();
        for (int e = 0; e < kSoundEventCount; ++e)
            sound_set_event_file(e, "");
        options_reset();
    }
    void fill() { options_page_find(280)->fill(edit); }
    void apply() { options_page_find(280)->apply(edit); }
    void show(int row)
    {
        qobject_cast<QComboBox*>(dlg_item(dialog, 282))->setCurrentIndex(row);
        options_page_find(280)->command(edit, 282);
    }
    std::string button() { return dlg_text(dialog, 283); }
    // Clicks the sound button; a file dialog that opens picks `file`
    // (empty: cancelled). Returns whether a file dialog opened.
    bool step(const std::string& file = {})
    {
        bool opened = false;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            opened = true;
            if (file.empty()) {
                d->reject();
            } else {
                d->selectFile(QString::fromStdString(file));
                static_cast<QDialog*>(d)->accept();
            }
        });
        timer.start();
        options_page_find(280)->command(edit, 283);
        timer.stop();
        return opened;
    }
};

TEST_F(SoundEventPage, ButtonStepsThroughTheModes)
{
    fill();
    EXPECT_EQ(dlg_combo_index(dialog, 282), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg_item(dialog, 282))->currentText().toStdString(), "Bağlanma");
    const struct {
        std::string choose;  // the file picked when the dialog opens
        bool dialog;
        std::string shown;
    } steps[] = {
        {"", false, "Beep"},
        {"", true, "Ses Yok"},       // the dialog cancelled: no sound
        {"", false, "Beep"},
        {"ding.wav", true, "ding.wav"},
        {"", false, "Ses Yok"},      // a file becomes no sound
    };
    for (const auto& s : steps) {
        EXPECT_EQ(step(s.choose.empty() ? std::string() : settings.path() + s.choose), s.dialog) << s.shown;
        EXPECT_EQ(button(), s.shown);
    }
}

TEST_F(SoundEventPage, EachEventKeepsItsSoundAndOkWritesThemAll)
{
    // Join (row 2) has a file and Kick (row 5) beeps before the page opens.
    sound_set_event_file(kSoundEventJoin, wave);
    sound_set_event_file(kSoundEventKick, "beep");
    fill();
    const struct {
        int row;
        const char* shown;
    } before[] = {{0, "Ses Yok"}, {2, "ding.wav"}, {5, "Beep"}, {12, "Ses Yok"}};
    for (const auto& b : before) {
        show(b.row);
        EXPECT_EQ(button(), b.shown) << b.row;
    }
    // Connect (row 0) beeps, Kick gets a file, Join goes silent.
    show(0);
    step();
    show(5);
    EXPECT_TRUE(step(wave));
    show(2);
    step();
    EXPECT_EQ(button(), "Ses Yok");
    show(0);
    EXPECT_EQ(button(), "Beep");
    // Nothing live before OK.
    EXPECT_EQ(sound_event_file(kSoundEventJoin), wave);
    EXPECT_EQ(sound_event_mode(kSoundEventConnect), kSoundModeNone);

    apply();
    EXPECT_EQ(sound_event_mode(kSoundEventConnect), kSoundModeBeep);
    EXPECT_EQ(sound_event_mode(kSoundEventKick), kSoundModeFile);
    EXPECT_EQ(sound_event_file(kSoundEventKick), wave);
    EXPECT_EQ(sound_event_mode(kSoundEventJoin), kSoundModeNone);
    EXPECT_EQ(sound_event_file(kSoundEventJoin), "");
    // The events not touched stay as they were.
    EXPECT_EQ(sound_event_mode(kSoundEventPart), kSoundModeNone);
    EXPECT_EQ(sound_event_mode(kSoundEventFlash), kSoundModeNone);

    // Saved: read back from the settings file.
    std::string value;
    ini_read("waves", "connect", "", value, 256, main_ini_path);
    EXPECT_EQ(value, "beep");
    ini_read("waves", "kick", "", value, 1024, main_ini_path);
    EXPECT_EQ(value, "ding.wav");
    ini_read("waves", "join", "", value, 1024, main_ini_path);
    EXPECT_EQ(value, "");
    sound_load_event_settings();
    fill();
    show(5);
    EXPECT_EQ(button(), "ding.wav");
    show(0);
    EXPECT_EQ(button(), "Beep");
    // A second OK with nothing changed keeps everything.
    apply();
    EXPECT_EQ(sound_event_file(kSoundEventKick), wave);
    EXPECT_EQ(sound_event_mode(kSoundEventConnect), kSoundModeBeep);
}

// A file name longer than the sound button is shortened in its middle so
// that its start and its extension stay in sight inside the button; a name
// that fits is shown whole, and stepping on goes back to the plain texts.
TEST_F(SoundEventPage, LongFileNameFitsTheButton)
{
    const std::string long_name = "çok uzun bir ses dosyasının adı burada duruyor ve daha da uzuyor.wav";
    const std::string long_wave = settings.path() + long_name;
    std::ofstream(long_wave) << "RIFF";
    sound_set_event_file(kSoundEventKick, long_wave);
    sound_set_event_file(kSoundEventJoin, wave);
    fill();
    auto* b = qobject_cast<QAbstractButton*>(dlg_item(dialog, 283));
    ASSERT_TRUE(b);
    for (int round = 0; round < 2; ++round) {
        show(5);
        const QString shown = b->text();
        EXPECT_NE(shown.toStdString(), long_name);
        EXPECT_LE(b->fontMetrics().horizontalAdvance(shown), b->width());
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8("çok"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(".wav")) << shown.toStdString();
        show(2);
        EXPECT_EQ(button(), "ding.wav");
    }
    // OK keeps the whole path, not the shortened text.
    apply();
    EXPECT_EQ(sound_event_file(kSoundEventKick), long_wave);
    EXPECT_EQ(sound_event_file(kSoundEventJoin), wave);
    show(5);
    step();
    EXPECT_EQ(button(), "Ses Yok");
}

// The mode is read from the [waves] value itself, the one place the sound
// player reads when the event happens.
TEST_F(SoundEventPage, StoredValueGivesTheMode)
{
    const struct {
        const char* stored;
        int mode;
    } cases[] = {
        {"beep", kSoundModeBeep},
        {"BEEP", kSoundModeBeep},
        {"beep.wav", kSoundModeFile},
        {"ding.wav", kSoundModeFile},
        {"", kSoundModeNone},
    };
    for (const auto& c : cases) {
        ini_write("waves", "connect", c.stored[0] ? c.stored : nullptr, main_ini_path);
        sound_load_event_settings();
        EXPECT_EQ(sound_event_mode(kSoundEventConnect), c.mode) << c.stored;
        EXPECT_EQ(sound_event_mode(kSoundEventQuery), kSoundModeNone) << c.stored;
    }
    // A beep is saved back as it was read, never made into a path.
    ini_write("waves", "connect", "beep", main_ini_path);
    sound_load_event_settings();
    sound_save_event_settings();
    std::string value;
    ini_read("waves", "connect", "", value, 256, main_ini_path);
    EXPECT_EQ(value, "beep");
}

}  // namespace

namespace {
int g_page_beeps = 0;
}  // namespace

// The play button gives the error beep when the shown event's file cannot
// be played (here it is no real wave, and no sound output is asked for),
// so that a click is never met with silence; an event without a sound
// plays nothing and beeps nothing.
TEST_F(SoundEventPage, PlayingASoundThatCannotPlayBeepsTheError)
{
    opt_set(OPT_SOUNDS_ENABLED, 1);
    opt_set(OPT_BEEP_BUILTIN_SOUNDS, 0);
    void (*const saved)(int) = beep_play_hook;
    beep_play_hook = [](int) { ++g_page_beeps; };
    sound_set_event_file(kSoundEventConnect, wave);
    fill();
    ASSERT_EQ(button(), "ding.wav");
    g_page_beeps = 0;
    options_page_find(280)->command(edit, 284);
    EXPECT_EQ(g_page_beeps, 1);
    // No sound: nothing.
    show(1);
    ASSERT_EQ(button(), "Ses Yok");
    g_page_beeps = 0;
    options_page_find(280)->command(edit, 284);
    EXPECT_EQ(g_page_beeps, 0);
    beep_play_hook = saved;
}
