// PRIVMSG and NOTICE: channel text, private text (query, the Messages
// window or the active channel), server-mask text, notices and server
// notices, and the ACTION form of a CTCP. Every shown line is framed by its
// script event (TEXT, ACTION, NOTICE, SNOTICE, OPEN), fired before the
// default output (a halt there suppresses it) and again after it.
#pragma once

#include <string>

#include "core/signal.h"
#include "model/nick_list.h"

class QWidget;
struct Connection;
struct IrcMessage;
struct WindowRecord;

// The PRIVMSG and NOTICE handlers (in the dispatcher's table).
void irc_on_privmsg_message(IrcMessage& msg);
void irc_on_notice_message(IrcMessage& msg);

// Strips status prefixes ("@#ops" -> "#ops") from word 2 into target_text;
// 1 when a target remains.
int irc_message_target_prefix(IrcMessage& msg);
// 1 when the nick is in the nick list of an open channel window of the
// connection that is not being rejoined.
int irc_nick_on_common_channel(const std::string& nick, Connection* conn);
// Shows a CTCP ACTION (word 3 holds the unframed "ACTION ..." text) into the
// window it arrived in (null: private without a window, or a server mask).
int irc_show_action(IrcMessage& msg, QWidget* window);
// Opens (or finds) the connection's Messages window; 0 when it cannot open.
// With WHOIS on query, a sender not asked about yet (or not for 300
// seconds) is looked up, its replies going to the Messages window; the
// caption names the sender.
int irc_open_message_window(IrcMessage& msg);
// Once a second: the senders asked about age; after 300 seconds a sender
// is asked about again.
void irc_age_asked_senders(Connection* conn);

// A nick spoke in a channel (a message or action of it was shown there);
// member is its node in the channel's nick list, null when it is none.
enum NickSpokeOrder {
    kNickSpokeColours = 10,  // the nick colours: its idle time starts again
};
extern Signal<void(WindowRecord* channel, const std::string& nick, NickEntry* member)> irc_nick_spoke;

// A channel or private text offered as a sound request while requests are
// accepted: a listener that took it (it was addressed to the own nick)
// returns true. A taken private text opens no query.
enum SoundRequestOrder {
    kSoundRequestServe = 10,  // the sound-request server
};
extern Signal<bool(const std::string& nick, const std::string& text, Connection* conn)> irc_sound_request;

// A nick wrote to us: private text or an action (kind 1), or a private
// notice (kind 2). And a nick changed to another (a NICK line). The input
// line's Tab completion keeps the nicks of recent private conversations.
enum PrivateNickOrder {
    kPrivateNickTabLists = 10,  // the conversation lists of Tab completion
    kPrivateNickDccPeers = 20,  // DCC offers waiting for a peer's answer
};
extern Signal<void(const std::string& nick, int kind, Connection* conn)> irc_private_from;

// A sender's line opened a conversation: a query window, or the Messages
// window, was opened for it. The lines that follow in that window are no
// new conversation.
enum ConversationOpenedOrder {
    kConversationOpenedSound = 10,  // the private-message sound
};
extern Signal<void(WindowRecord* window, Connection* conn)> irc_conversation_opened;
extern Signal<void(const std::string& old_nick, const std::string& new_nick, Connection* conn)> irc_nick_changed;

// The lock options' bits the protocol obeys: 1 while the bit is set.
// Absent: nothing is locked.
enum IrcLockBit : int {
    kIrcLockDccGet = 8,    // DCC SEND and TSEND offers are dropped
    kIrcLockPrivate = 32,  // private text and actions, and DCC CHAT offers, are dropped
};
extern int (*irc_lock_bit)(int bit);
// 1 while the lock bit is set.
int irc_locked(int bit);

// Prepares the text in word index of a line from another user (a message,
// notice, reason or wallops text): terminal colour sequences become control
// codes when the ANSI option is on; a sender ignored for "codes" loses every
// code, others sent by anyone but us lose the codes the strip option names
// (the count goes to stripped_count, $stripped).
void irc_prepare_text(IrcMessage& msg, int index);

// Strips the CTCP framing in place; 1 when the text was a CTCP.
int irc_ctcp_unframe(std::string& text);
