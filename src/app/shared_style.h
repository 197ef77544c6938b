// The program's widget style: the toolkit's own, with the standard icons
// (the title-bar and system-menu icons every window frame asks for) made
// once and shared by every window, and upright scroll bars copied from a
// picture of the toolkit's drawing made once per look; and how its painting
// runs.
#pragma once

class QStyle;

// Makes the shared-icon style the application's style, once; the style
// chosen on the command line (-style) or by the desktop stays underneath.
// Call before the first window is made. Returns the application style.
QStyle* app_share_style_icons();

// The toolkit's painter hands every fill taller than about 96 rows to its
// global worker pool, in bands of 64 rows, and waits for them. This
// program's fills are narrow and frequent (scroll bars, nick lists, the
// text of windows a busy channel fills), and waking a worker per band costs
// several times the fill itself, the more so the more workers the machine
// allows: a tall scroll bar took four times the processor time with eight
// workers as with one. Keeps the pool to one worker. Call once, before the
// first window is painted.
void app_limit_paint_workers();
