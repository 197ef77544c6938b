// Channel central's request and the lines its changes make. The connection
// keeps the request: the channel window it works on, the countdown while the
// server's list reply is awaited, the list shown (entries as the protocol
// layer stores them: mask, tab, setter, blank, set time), the list kind
// (kept in the connection's pending state word) and the channel name of the
// last request. The dialog (channel_central_dialog.h) shows and edits it.
#pragma once

#include <string>
#include <vector>

struct Connection;
struct StringNode;
struct WindowRecord;

// The kinds of list channel central shows.
enum ChanCentralKind : int { kCentralBans = 0, kCentralExcepts = 1, kCentralInvites = 2 };

// Seconds a request made by the channel command waits for its reply before
// the connection forgets it.
constexpr int kChanCentralWait = 10;

// The stored channel window of the connection when it is still a listed
// channel window; else null.
WindowRecord* chan_central_window(Connection* conn);
// The list kind of the request (0 bans, 1 excepts, 2 invites).
int chan_central_kind(Connection* conn);
void chan_central_set_kind(Connection* conn, int kind);
// Replaces the connection's list with a copy of the window's list of the
// kind.
void chan_central_take_list(Connection* conn, WindowRecord* rec, int kind);
// Forgets the request: the stored window, the list, the countdown and kind.
void chan_central_clear(Connection* conn);

// Sends the list request of the current kind for the stored window
// ("MODE %s +b", "+e" or "+I") and stores the channel name; 0 (nothing
// sent) when the connection or its window is not live.
int chan_central_send_request(Connection* conn);

// /channel for a channel window: shows an open channel central; with a
// request pending, keeps it waiting (2: text 717 with the seconds left);
// else binds the window and either opens channel central at once from a
// complete stored ban list (1) or sends the request (3: text 718).
int chan_central_channel_command(WindowRecord* rec, Connection* conn);

// The modes a MODE line may carry: the server's count when it sent one,
// else 3, 4 on "efnet", 6 on "undernet", "dalnet" and "starchat".
int chan_central_modes_per_line(Connection* conn);

// The shown text of a list entry: its last word, a set time, replaced by
// the time in the user format "mmm doo h:nntt"; for a ban with a timed ban
// on the mask, " [Auto-unban in %s]" after it. An entry whose last word is
// no number of 1 or more is shown as it is.
std::string chan_central_line_text(const std::string& entry, int kind, const std::string& channel,
                                   Connection* conn);

// The bytes of topic that a "TOPIC %s :%s" line for the channel holds
// within the protocol's 510 bytes, also when the server passes it on with
// the user's address before it, and at most 1,024: a longer line is cut by
// the server or refused with the connection closed.
std::size_t chan_central_topic_room(const std::string& channel, Connection* conn);

// The lines removing masks from a list: "MODE %s -bbb m1 m2 m3\n", at most
// `per_line` masks a line, and no line longer than the protocol allows
// (510 bytes before its line end); a mask too long for any line goes alone.
std::vector<std::string> chan_central_remove_lines(const std::string& channel, int kind,
                                                   const std::vector<std::string>& masks, int per_line);

// What the dialog's topic and mode controls hold when OK is pressed.
struct ChanCentralForm {
    std::string topic;        // the topic box's text
    bool topic_changed = false;
    bool t = false, n = false, i = false, m = false, p = false, s = false;
    bool key_on = false;
    std::string key;          // the key box's text
    bool key_edited = false;  // the key box was typed in (a hidden key shows stars)
    bool limit_on = false;
    std::string limit;        // the limit box's text
    // What the boxes showed when the dialog opened. With it, a box the user
    // left as it was shown is no change of theirs: a mode, key, limit or
    // topic that somebody else set while the dialog was open stays.
    bool shown = false;
    std::string shown_letters;  // the channel's mode letters then
    std::string shown_limit;    // the limit box's text then
    bool shown_topic = false;   // the channel had a topic then
};

// The channel's mode letters from its mode text ("[+ntk key]" gives "ntk").
std::string chan_central_mode_letters(const WindowRecord* rec);
// Whether the user may change the channel: an IRC operator, or half-op or
// a higher rank in it.
int chan_central_may_set(WindowRecord* rec, Connection* conn);

// The TOPIC and MODE lines that make the channel what the form holds, in
// sending order.
std::vector<std::string> chan_central_ok_lines(WindowRecord* rec, const ChanCentralForm& form, int may_set,
                                               Connection* conn);

// Whether a line adding `mask` to a list of `channel` stays within the
// protocol's length (510 bytes before its line end).
bool chan_central_mask_fits(const std::string& channel, const std::string& mask);

// The lines an edited list entry sends: for excepts and invites
// "MODE %s -e+e old new"; for bans "MODE %s -b+b old new" when the mask
// changed, and the timed ban replaced when the minutes changed (0: none
// after). A swap too long for one line goes as "-b old" and "+b new"; a new
// mask that fits no line sends nothing. Empty when nothing changes on the
// server.
std::vector<std::string> chan_central_edit_lines(const std::string& channel, int kind, const std::string& old_mask,
                                                 const std::string& new_mask, int old_minutes, int new_minutes,
                                                 Connection* conn);

// Where Channel Central hears a window closing: before the /debug copy.
enum ChannelCentralOrder {
    kClosingChannelCentral = 40,
};
void channel_central_install();
void channel_central_uninstall();
