// Channel ban, except and invite lists (+b, +e, +I) kept per channel window,
// filled from the server's list replies and kept up to date from MODE lines,
// and the per-connection list of timed bans that are lifted when their time
// runs out.
//
// An entry is a StringNode of the window's chan_lists[index] (0 bans,
// 1 excepts, 2 invites) whose text is the mask, then, when a setter is known,
// a tab, the setter's nick, " (user@host)" when the address is known and
// " <seconds>" with the set time. Masks compare without regard to case, up
// to the entry's last tab (chan_list_mask_end): a mask may hold a tab.
//
// A timed ban is a StringNode of Connection::timed_bans with the text
// "channel mask" and the seconds left in its number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Connection;
struct IrcMessage;
struct StringNode;
struct WindowRecord;

// List indexes.
enum ChanListIndex : int { kChanListBans = 0, kChanListExcepts = 1, kChanListInvites = 2 };

// A list holds at most this many entries (a server cannot grow it without
// end); entries past it are dropped.
constexpr int kChanListMaxEntries = 10000;
// The timed-ban list of a connection holds at most this many entries.
constexpr int kTimedBanMaxEntries = 10000;

// ---- Channel lists ----

// Removes the mask's entry from list `index` of the window; when adding with
// a non-empty setter nick, puts a new entry first ("mask\tnick (address) time"
// or "mask\tnick time" without an address, the time being now). Returns 0
// when not adding, for an empty mask, a bad window or index, or when the new
// entry could not be made; else 1.
int chan_list_set(WindowRecord* rec, const std::string& nick, const std::string& address,
                  const std::string& mask, int add, int index);

// The list index of a list numeric: 367 and 368 bans, 348, 349 and 380
// excepts, 346 and 347 invites; -1 for any other.
int chan_list_index_of(int numeric);

// One line of a list reply (367, 348, 346): word 3 the channel, 4 the mask,
// 5 the setter, 6 the set time. Stores the entry in the channel window's
// list (the first line of a reply clears it) and shows the line.
void chan_list_reply(IrcMessage& msg, int index);
// The end of a list reply (368, 349/380, 347): the list is complete (an
// empty reply empties it); shown from word 3 unless Channel Central's
// pending request takes it.
void chan_list_end(IrcMessage& msg, int index);

// Per list: 0 not fetched, 1 a reply is being received, 2 complete.
int chan_list_state(const WindowRecord* rec, int index);
// The server refused a command on the channel (482, 485). A server that
// hides a list from members below a rank answers its request with the
// refusal and then the list's end: the end that follows with no reply line
// before it leaves the list as it was instead of emptying it as complete.
void chan_list_refused(WindowRecord* rec);
// Empties the three lists of the window and marks them not fetched: on our
// join into it again, what changed while we were off the channel is unknown.
void chan_lists_forget(WindowRecord* rec);

// ---- Timed bans ----

// Removes every entry for the channel and mask (case ignored); returns how
// many were removed.
int chan_timed_ban_remove(const std::string& channel, const std::string& mask, Connection* conn);
// Seconds left of the timed ban for the channel and mask; 0 when none.
int chan_timed_ban_find(const std::string& channel, const std::string& mask, Connection* conn);
// Removes equal entries, then appends a new one counting down from seconds.
void chan_timed_ban_add(const std::string& channel, const std::string& mask, int seconds,
                        Connection* conn);
// One second of the connection: counts every entry down; an entry that had
// less than 2 seconds left is removed, and its ban lifted ("MODE channel -b
// mask") when the channel window exists and we hold voice or a higher rank.
void chan_timed_ban_tick(Connection* conn);

// ---- Identifiers ----

// A part of an entry: 0 the mask, 1 the setter as nick or nick!user@host,
// 2 the set time formatted "mmm doo h:nntt", 3 the set time as a number.
// Returns 1 with the part in result, 0 with an empty result.
int chan_list_entry_part(const StringNode* entry, std::string& result, int part);
// The set time of an entry's text: its last word when that is a whole
// number after the setter (0 otherwise), with where that word begins.
long long chan_list_entry_time(std::string_view entry, std::size_t* word_at = nullptr);

// A list mode (+b, +e, +I or their removal) seen in a channel: the list
// follows it. Wired as the mode handler's list hook.
void chan_list_on_mode(WindowRecord* rec, char letter, int adding, const std::string& mask,
                       const std::string& setter, const std::string& address);
