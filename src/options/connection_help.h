// The warning the main window shows when a connection fails for one of
// five reasons (local host name missing or not resolved, server not
// resolved, no connection, link closed before the logon): the reason in
// quotes, a box to keep showing it, Help (the reason's help topic and the
// options page where it is mended) and OK.
#pragma once

// The kinds, as the connection's failure code gives them.
constexpr int kConnHelpKinds = 5;

// The bit of section "wizard", key "warning", that silences the kind: 1
// for kinds 1 and 2, 2 for kinds 3 and 4, 4 for kind 5; 0 for another.
int connection_help_bit(int kind);

// Shows the warning of the kind (with the error beep first) unless its bit
// is set, one is open already, or its text is empty. 1 when it was shown.
int connection_help_show(int kind);

// The dialog's object name, for finding it.
constexpr const char* kConnectionHelpName = "connection_help";

// Serves the main window's dialog request with it.
void connection_help_install();
void connection_help_uninstall();
