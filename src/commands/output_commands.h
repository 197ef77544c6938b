// The output commands: /echo prints a line into a chosen window with a
// colour and one-shot print options, /linesep prints the separator line,
// /beep and /flash alert the user, and /ebeeps, /events, /timestamp and
// /strip switch display settings and report their state.
//
// The printing itself belongs to the display: every line goes through the
// settable output_print (display/print_requests.h).
#pragma once

#include <string>
#include <vector>

#include "display/print_requests.h"

class QWidget;
struct CommandCall;
struct Connection;
struct WindowRecord;

// ---------------------------------------------------------------------------
// Settings that these commands change and report.

// All-beeps switch: the sounds option (option line 5, position 14).
// Remote-events switch: option line 7, position 12.
// Global timestamp switch: option line 4, position 11.
// Timestamp formats: time_stamp_format and time_log_stamp_format.
// Strip flags: strip_setting_flags.

// ---------------------------------------------------------------------------
// /beep's repeated beep on frame timer 121.

// Beeps still to come (0 when none runs).
extern int output_beep_remaining;
// One expiry of timer 121 while /beep's own count runs: one beep, one less.
void output_beep_tick(int id);

// ---------------------------------------------------------------------------
// Flashing: the display's flash entries take a FlashRequest
// (display/print_requests.h).

// ---------------------------------------------------------------------------
// Calls into other parts of the program. A null entry means that part is
// absent; the default behaviour is given beside each.

struct OutputHooks {
    // The window of the DCC chat with the nick (the chat of the event being
    // handled first). Absent: no chats, null.
    QWidget* (*dcc_chat_window)(const std::string& nick, CommandCall& call) = nullptr;
    // flash_start and the entry's fields. Absent: no flashing.
    void (*flash)(const FlashRequest& request) = nullptr;
};
extern OutputHooks output_hooks;


// ---------------------------------------------------------------------------
// The handlers.

int cmd_echo(CommandCall& call);
int cmd_linesep(CommandCall& call);
int cmd_beep(CommandCall& call);
int cmd_flash(CommandCall& call);
int cmd_ebeeps(CommandCall& call);
int cmd_events(CommandCall& call);
int cmd_strip(CommandCall& call);
int cmd_timestamp(CommandCall& call);

// Whether a window can take printed lines: a status, channel, query or
// custom window that is neither a picture window nor a list-box window.
int output_window_printable(QWidget* window);

// Registers the handlers with the interpreter.
void output_commands_register();
