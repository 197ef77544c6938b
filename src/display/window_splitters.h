// The splitters of a window dragged with the mouse: the width of a channel's
// nick list, or of a custom window's side list, at the strip between the
// text and the list; and the share of the input row between a channel's two
// input boxes, at the gap between them.
#pragma once

#include <QPoint>
#include <QRect>

class QEvent;
class QObject;
struct WindowRecord;

// The strip (in the window's coordinates) on the list's inner side where the
// width is dragged; empty when the window has no list shown beside its text.
QRect nicklist_splitter_zone(WindowRecord* rec);

// The gap between a channel's two input boxes, as high as the boxes; empty
// without a second box.
QRect editbox_split_zone(WindowRecord* rec);

// One pointer step of a drag: kind 0 the pointer moved, 1 the left button
// was pressed, 2 it was released. 1 when the step was the drag's (the
// pointer is taken from the window for it).
int nicklist_splitter_drag(WindowRecord* rec, int kind, QPoint point);
int editbox_split_drag(WindowRecord* rec, int kind, QPoint point);

// Ends a drag under way: keep 1 keeps the value (Enter, release), 0 puts it
// back as it was before the drag (Esc; for the list also the focus or the
// window lost).
void splitter_drag_end(int keep);

// The pointer and keys of the windows for the drags, as the input filter
// sees every event of the program; true when the event was the drag's.
bool window_splitters_event(QObject* watched, QEvent* event);
