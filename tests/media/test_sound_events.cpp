// The event-sound table: each of the program's fourteen events keeps its own
// file, and a number outside them sets nothing.
#include <gtest/gtest.h>

#include <string>

#include "media/sound_events.h"

TEST(SoundEventTable, EachEventKeepsItsOwnFileAndOtherNumbersSetNothing)
{
    for (int e = 0; e < kSoundEventCount; ++e)
        sound_set_event_file(e, "/s/" + std::to_string(e) + ".wav");
    for (int e = 0; e < kSoundEventCount; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(sound_event_file(e), "/s/" + std::to_string(e) + ".wav");
        EXPECT_EQ(sound_event_mode(e), kSoundModeFile);
    }
    for (const int e : {-1, static_cast<int>(kSoundEventCount), kSoundEventCount + 1, 100}) {
        SCOPED_TRACE(e);
        sound_set_event_file(e, "/s/other.wav");
        EXPECT_EQ(sound_event_file(e), "");
        EXPECT_EQ(sound_event_mode(e), kSoundModeNone);
    }
    // The last event is an event like the others; "beep" beeps; empty clears.
    sound_set_event_file(kSoundEventConnect, kSoundBeepValue);
    EXPECT_EQ(sound_event_mode(kSoundEventConnect), kSoundModeBeep);
    std::string copy = "stale";
    sound_set_event_file(kSoundEventQuery, "");
    EXPECT_EQ(sound_event_file(kSoundEventQuery, &copy), "");
    EXPECT_EQ(copy, "");
    EXPECT_EQ(sound_event_file(kSoundEventNotice, &copy), "/s/1.wav");
    EXPECT_EQ(copy, "/s/1.wav");
    for (int e = 0; e < kSoundEventCount; ++e)
        sound_set_event_file(e, "");
}
