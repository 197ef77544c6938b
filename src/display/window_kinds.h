// The kinds of window the features register: how a window of the kind is
// made, laid out, painted and freed. The window manager and the painting ask
// the kind of a window at each step and run what it registered; a window
// whose kind registered nothing for a step gets the plain behaviour of its
// type (a text window's layout and painting; nothing made or freed).
//
// A kind is keyed by the window's type and subtype; a custom window that
// draws (its picture flag) is keyed as (kWinKindPicture, 0) whatever its
// subtype.
#pragma once

#include <functional>

class QPainter;
class QRect;
struct WindowRecord;

// The key of picture windows.
constexpr int kWinKindPicture = -1;

struct WindowKind {
    // Before the frame is made: the record takes the kind's state.
    std::function<void(WindowRecord* rec)> opening;
    // The frame and the type's own controls are made, the window is not shown
    // yet: the kind makes what it draws with. 0 fails the window.
    std::function<int(WindowRecord* rec)> make;
    // Lays the window out in place of the text layout.
    std::function<void(WindowRecord* rec)> lay_out;
    // After the text layout of a window that repaints: the kind follows the
    // new size.
    std::function<void(WindowRecord* rec)> resized;
    // Paints the window's area in place of the text.
    std::function<void(WindowRecord* rec, QPainter& painter, const QRect& area)> paint;
    // The window closes (its close events have run while it stays listed):
    // the kind lets go of what it holds.
    std::function<void(WindowRecord* rec)> free;
    // Whether what the window holds survived a close event (a script may end
    // it there); unset: it did.
    std::function<int(WindowRecord* rec)> still_live;
};

// Registers the kind of a window type and subtype; a later registration of
// the same key replaces the earlier one (an install run twice registers
// once).
void win_kind_register(int type, int subtype, const WindowKind& kind);

// Removes the kind of a type and subtype (a feature's uninstall takes out
// what its install registered); its windows get the plain behaviour of their
// type from then on. A key with no kind is left as it is.
void win_kind_remove(int type, int subtype);

// The kind registered for a type and subtype; null when none is.
const WindowKind* win_kind_find(int type, int subtype);

// The kind of a window; null when its key has none.
const WindowKind* win_kind_of(const WindowRecord* rec);
