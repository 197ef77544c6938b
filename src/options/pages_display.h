// The Display, Display Options, Other and Mouse pages, and the Sounds and
// Requests pages of the options dialog.
#pragma once

void pages_display_install();
void pages_display_uninstall();
void pages_sounds_install();
void pages_sounds_uninstall();

// What OK in the options dialog changed in the windows' look, applied to
// the open windows at once.
enum OptionsRelayout : int {
    kRelayoutEditbox = 1,  // editbox lines: the windows that follow it take the new mode
    kRelayoutSpacing = 2,  // line spacing: windows on the default spacing are laid out again
    kRelayoutShaping = 4,  // text shaping: every window's lines are wrapped again
    kRelayoutFrame = 8,    // every window and the main window repainted
    kRelayoutEditboxes = 16,  // every editbox laid out again
};
void options_relayout_windows(int what);
