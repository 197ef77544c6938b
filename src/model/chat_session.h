// What a DCC chat or file-server window's session shows to lookups by
// "=nick" from any layer: the peer's nick and the session's state. The
// session lives in the window's record; its owner points the record at it
// when it places it there, so the pointer goes with the record.
#pragma once

#include <string>
#include <string_view>

#include "core/record_slots.h"

struct WindowRecord;

struct ChatSession {
    std::string nick;
    int state = 0;   // 0 ended (the window stays), 3 open; see the chat states
};

constexpr int kChatSessionOpen = 3;

extern RecordSlot<ChatSession*> chat_session_slot;

// Points a chat or file-server window's record at the session it holds.
void chat_session_attach(WindowRecord* rec, ChatSession* peer);
// The session of a listed chat or file-server window, or null.
const ChatSession* chat_session_of(const WindowRecord* rec);

// The window a script names with "=nick": `event_window` (the window of the
// event being handled) when it is a chat with that nick (case ignored)
// whose session has not ended, else the first open chat with that nick in
// window order; null when none.
WindowRecord* win_find_chat(std::string_view nick, const WindowRecord* event_window);
