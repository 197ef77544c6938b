// Dragging the width of a channel's nick list, or of a custom window's side
// list, at the strip between the text and the list.
#pragma once

#include <QPoint>
#include <QRect>

struct WindowRecord;

// The strip (in the window's coordinates) on the list's inner side where the
// width is dragged; empty when the window has no list shown beside its text.
QRect nicklist_splitter_zone(WindowRecord* rec);

// One pointer step of the drag: kind 0 the pointer moved, 1 the left button
// was pressed, 2 it was released. 1 when the step was the drag's (the
// pointer is taken from the window for it).
int nicklist_splitter_drag(WindowRecord* rec, int kind, QPoint point);

// Ends a drag under way: keep 1 keeps the width (Enter, release), 0 puts the
// width back as it was before the drag (Esc, the focus or the window lost).
void nicklist_splitter_end(int keep);

// Watches the pointer and keys of the windows for the drag.
void nicklist_drag_install();
