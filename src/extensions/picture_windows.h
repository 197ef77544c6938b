// Picture windows: custom windows opened with /window -p that keep a back
// buffer (a bitmap at least the size of their text area) which scripts draw
// into with the /draw* commands. Painting the window copies the buffer to
// the screen; the buffer grows with the window and keeps what was drawn.
// $getdot reads a pixel of it and $click the window's recorded presses.
#pragma once

#include <QImage>
#include <QRect>

#include <string>

class QPainter;
struct WindowRecord;

// The largest back buffer a window gets: no screen needs more, and a script
// must not take the memory with a window of absurd size. A window larger
// than this shows its picture in the top-left part of its text area.
constexpr int kPictureMaxSide = 8192;
constexpr long long kPictureMaxPixels = 25'000'000;

// A picture window's own state, kept in a slot of its record and destroyed
// with it.
struct PictureState {
    QImage buffer;       // the back buffer (32-bit, no alpha)
    int extent_x = 0;    // the largest right edge drawn since the last clear
    int extent_y = 0;    // the largest bottom edge drawn since the last clear
    // The part of the window asked to be shown since it was last painted,
    // as one rectangle around every change.
    QRect pending;
};

// The state of a picture window, or null for any other window.
PictureState* picture_of(WindowRecord* rec);

// The buffer size a text area of that size gets: each side at least 1 and
// at most kPictureMaxSide, and in all at most kPictureMaxPixels (the height
// gives way first). Sets `cut` when the size had to be lowered.
QSize picture_bounded_size(long long width, long long height, bool* cut);

// The seams of the window code: a new picture window's buffer (the text
// area's size, cleared), its painting and its growing after a layout.
void picture_create(WindowRecord* rec);
void picture_paint(WindowRecord* rec, QPainter& painter, const QRect& area);
void picture_grow(WindowRecord* rec);

// Lays the window out now when its size changed since its last layout
// (the buffer then grows with it).
void picture_sync_layout(WindowRecord* rec);

// The back buffer's size of a picture window, once laid out at its current
// size; false for any other window.
bool picture_buffer_size(WindowRecord* rec, int* width, int* height);

// Clear: the drawn extent becomes 0, 0 and the buffer takes the Background
// colour; with `show` the window is repainted.
void picture_clear(WindowRecord* rec, bool show);

// The changed part of the buffer is shown on the screen (the whole window
// for an empty rectangle). The parts asked for until the window is painted
// are shown as one rectangle around them: thousands of scattered dots
// drawn in one go cost one rectangle to keep, not a region of thousands.
void picture_show(WindowRecord* rec, const QRect& area);

// Grows the drawn extent to the right and bottom edges given.
void picture_note_extent(PictureState* st, long long right, long long bottom);

// The Background colour item's RGB as the toolkit's colour.
QRgb picture_background();

// The draw commands, the picture commands and the identifiers.
void picture_draw_register();
void picture_files_register();
// Where a picture window hears that its buffer is cleared.
enum PictureWindowsOrder {
    kPictureClearWindows = 50,
};
void picture_windows_install();
// Takes out the picture windows' kind and listener (the commands and
// identifiers stay registered).
void picture_windows_uninstall();
