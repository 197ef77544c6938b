/*
 * Installs every media part in one call, calling each part's install function in the fixed order
 * below, from the sound player to event speech.
 */
#include "media/media_install.h"

#include "media/agent_settings.h"
#include "media/agent_words.h"
#include "media/event_speech.h"
#include "media/mixer.h"
#include "media/sound_events.h"
#include "media/sound_identifiers.h"
#include "media/sound_player.h"
#include "media/sound_requests.h"

void media_install()
{
    sound_player_install();
    sound_events_install();
    sound_requests_install();
    sound_identifiers_install();
    mixer_install();
    agent_words_install();
    agent_settings_install();
    event_speech_install();
}
