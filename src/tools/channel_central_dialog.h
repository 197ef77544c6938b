// The channel central dialog over one channel window: its topic, its modes
// with the key and the limit, and its ban, except or invite list, from which
// entries are removed or edited (a ban with a timed unban). Opened by
// /channel (also the channel window's menu and double click) when the
// requested list has ended; everything it changes is sent as TOPIC and MODE
// lines.
#pragma once

class QDialog;
class QObject;
struct Connection;
struct WindowRecord;

// Control ids of the dialog and of its entry editor.
enum ChanCentralControl : int {
    kCentralTopic = 121,
    kCentralTopicLock = 122,   // +t
    kCentralNoExternal = 123,  // +n
    kCentralKeyOn = 124,
    kCentralKey = 125,
    kCentralLimitOn = 126,
    kCentralLimit = 127,
    kCentralInvite = 129,      // +i
    kCentralModerated = 130,   // +m
    kCentralPrivate = 131,     // +p
    kCentralSecret = 132,      // +s
    kCentralList = 133,
    kCentralBansButton = 134,
    kCentralExceptsButton = 135,
    kCentralInvitesButton = 136,
    kCentralRemove = 137,
    kCentralLabel = 139,
    kCentralEdit = 140,
    kCentralEditMask = 102,
    kCentralEditTimed = 103,
    kCentralEditMinutes = 104,
};

// Runs channel central for the connection's stored channel window when none
// is open; afterwards the connection's request is forgotten. Nothing while
// one is shown.
void chan_central_open(Connection* conn);
QObject* chan_central_dialog_object();
// Brings an open dialog to the front; 0 when none is open.
int chan_central_raise();
// The channel window closes: an open dialog on it closes with the error
// sound.
void chan_central_window_closing(WindowRecord* rec);
