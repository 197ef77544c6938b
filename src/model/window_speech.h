// The windows whose speech setting is on, counted as the setting is stored,
// so that asking whether any window speaks costs the same however many
// windows are open.
#pragma once

struct WindowRecord;

// Stores the window's speech setting (0 off, 1 on, 2 default) and keeps the
// count of listed windows that have it on.
void win_speech_store(WindowRecord* rec, int value);
// Number of listed windows whose speech setting is on.
int win_speech_on_count();
