/*
 * Stores each chat or file-server window record's session pointer in a record slot, and finds the
 * window that a script names with "=nick". chat_session_of answers only for listed query records
 * of the DCC chat or file-server subtype, so a slot filled in any other record is never read.
 */
#include "model/chat_session.h"

#include "core/text_buffer.h"
#include "model/window_record.h"

RecordSlot<ChatSession*> chat_session_slot;

void chat_session_attach(WindowRecord* rec, ChatSession* peer)
{
    if (rec)
        rec->state_slots.get(chat_session_slot) = peer;
}

const ChatSession* chat_session_of(const WindowRecord* rec)
{
    if (!rec || !win_is_record(rec) || rec->type != kWinQuery ||
        (rec->subtype != kQueryDccChat && rec->subtype != kQueryFserve))
        return nullptr;
    ChatSession* const* held = rec->state_slots.find(chat_session_slot);
    return held ? *held : nullptr;
}

WindowRecord* win_find_chat(std::string_view nick, const WindowRecord* event_window)
{
    if (nick.empty())
        return nullptr;
    // The event window wins even while its session is in a state other than open, as long as it
    // has not ended (0) and still has a window; the search through the list takes only open
    // sessions.
    if (const ChatSession* p = chat_session_of(event_window))
        if (p->state != 0 && event_window->hwnd && text_equal_nocase(p->nick, nick))
            return const_cast<WindowRecord*>(event_window);
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        const ChatSession* p = chat_session_of(rec);
        if (p && rec->hwnd && p->state == kChatSessionOpen && text_equal_nocase(p->nick, nick))
            return rec;
    }
    return nullptr;
}
