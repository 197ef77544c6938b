/*
 * Delays channel +o and +v modes per connection. automode_queue stores "channel nick" entries with
 * a randomised life in the connection's slot, creating the slot on first use. Each automode_tick
 * call counts every life down by one. For each entry that reaches zero it sends the mode, but only
 * if the nick is still listed in the channel and our own nick has the needed rank. automode_forget
 * and automode_rename expire or rewrite the entries of a nick. automode_entries reads the queue
 * without creating it.
 */
#include "irc/dispatch/automode.h"

#include <cctype>
#include <cstdlib>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/nick_list.h"
#include "irc/dispatch/server_commands.h"
#include "irc/numerics/isupport.h"
#include "irc/link/send_queue.h"

RecordSlot<AutomodeQueue> automode_slot;

namespace {

// A queue holds at most this many entries; older ones are kept.
constexpr std::size_t kMaxEntries = 1000;

// The channel and nick of an entry; false when it has no blank.
bool split(const std::string& text, std::string& channel, std::string& nick)
{
    const std::size_t blank = text.find(' ');
    // A blank at 0 or at the end leaves an empty channel or nick, so the entry is refused; the
    // nick is everything after the first blank.
    if (blank == std::string::npos || blank == 0 || blank + 1 >= text.size()) return false;
    channel = text.substr(0, blank);
    nick = text.substr(blank + 1);
    return true;
}


void give_mode(const AutomodeEntry& e, Connection* conn)
{
    std::string channel, nick;
    if (!split(e.text, channel, nick)) return;
    WindowRecord* rec = win_find_channel(channel, conn);
    if (!rec) return;
    // Zero bits means the nick is not in the channel's list, so nothing is sent.
    const int bits = nicklist_update(nick, rec, kNickTest, 0);
    if (!bits) return;
    const int own = nicklist_update(conn_own_nick(conn), rec, kNickTest, 0);
    if (e.voice) {
        if (chan_bits_have_rank(own, 2, conn) && bits <= 1)
            irc_send_line("MODE " + channel + " +v " + nick + "\n", 0, conn);
    } else if (chan_bits_have_rank(own, 0, conn) && !chan_bits_have_rank(bits, 0, conn)) {
        irc_send_line("MODE " + channel + " +o " + nick + "\n", 0, conn);
    }
}

}  // namespace

int automode_life(int delay, int change, int add)
{
    int life = add ? delay + change : delay - change;
    // Worked examples: delay 5 with change 3 and add 1 gives 8; delay 3, change 3, add 0 gives 0,
    // which becomes 2; any life above 15 becomes 8.
    if (life <= 1) return 2;
    if (life > 15) return 8;
    return life;
}

void automode_queue(int delay, const std::string& channel, const std::string& nick, int voice, Connection* conn)
{
    if (!conn_is_live(conn) || channel.empty() || nick.empty()) return;
    // A zero or negative delay sends the mode at once without queueing.
    if (delay <= 0) {
        irc_send_line("MODE " + channel + (voice ? " +v " : " +o ") + nick + "\n", 0, conn);
        return;
    }
    AutomodeQueue& q = conn->state_slots.get(automode_slot);
    // When the queue is full, the new entry is dropped.
    if (q.size() >= kMaxEntries) return;
    AutomodeEntry e;
    e.text = (channel + " " + nick).substr(0, kShortText * 2);
    e.life = automode_life(delay, std::rand() % 4, std::rand() % 2);
    e.voice = voice ? 1 : 0;
    q.push_back(std::move(e));
}

void automode_tick(Connection* conn)
{
    if (!conn_is_live(conn)) return;
    AutomodeQueue* queue = conn->state_slots.find(automode_slot);
    if (!queue) return;
    // Take the due entries out first: sending may re-enter the queue.
    std::vector<AutomodeEntry> due;
    AutomodeQueue& q = *queue;
    std::size_t keep = 0;
    // Not-due entries are compacted in place and keep their order.
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (--q[i].life <= 0) due.push_back(std::move(q[i]));
        else if (keep != i) q[keep++] = std::move(q[i]);
        else ++keep;
    }
    q.resize(keep);
    for (const AutomodeEntry& e : due) {
        // give_mode may end the connection, so the live check comes before each send.
        if (!conn_is_live(conn)) return;
        give_mode(e, conn);
    }
}

void automode_forget(const std::string& nick, Connection* conn)
{
    if (!conn_is_live(conn)) return;
    AutomodeQueue* q = conn->state_slots.find(automode_slot);
    if (!q) return;
    for (AutomodeEntry& e : *q) {
        std::string channel, entry_nick;
        // A life of 0 makes the entry due on the next tick, where give_mode still sends only if
        // the nick is listed in the channel. Malformed entries are expired the same way.
        if (!split(e.text, channel, entry_nick) || text_equal_nocase(entry_nick, nick)) e.life = 0;
    }
}

void automode_rename(const std::string& old_nick, const std::string& new_nick, Connection* conn)
{
    if (!conn_is_live(conn) || new_nick.empty()) return;
    AutomodeQueue* q = conn->state_slots.find(automode_slot);
    if (!q) return;
    for (AutomodeEntry& e : *q) {
        std::string channel, entry_nick;
        if (split(e.text, channel, entry_nick) && text_equal_nocase(entry_nick, old_nick))
            e.text = (channel + " " + new_nick).substr(0, kShortText * 2);
    }
}

const std::vector<AutomodeEntry>& automode_entries(Connection* conn)
{
    // Returned when there is no connection or no queue yet, so the caller always gets a valid
    // reference.
    static const std::vector<AutomodeEntry> none;
    if (!conn) return none;
    const AutomodeQueue* q = conn->state_slots.find(automode_slot);
    return q ? *q : none;
}
