// The windows' own wiring, below the composition: what the records, the
// protocol and the interpreter ask of the windows, and the display's work on
// window text. The composition calls each in its start-up order; a test
// program of the windows calls them without the features above.
#pragma once

// Status windows for connections, the windows of a freed connection, what
// the records ask of the windows, printed lines cut to the windows' width.
void app_wire_windows();

// The font of a target without a window, for the charset of lines sent to it.
void app_wire_fonts();

// Text areas: the logged lines, the scripts' echo and output.
void app_wire_text_area();

// Working with window text: marking and copying, highlight and flashing, the
// line marker, nick colours, ANSI and $highlight, the colours a NAMES reply
// keeps. The commands that reach window text (/flash, the buffer commands)
// are wired above, with the commands.
void app_wire_text_work();
