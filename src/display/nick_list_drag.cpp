/*
 * Lets the user resize a window's side list by dragging the strip beside it. One event filter,
 * installed on the application, sends left-button presses, moves and releases on a window record's
 * own widget to nicklist_splitter_drag. While a drag runs, the filter swallows key events: Escape
 * ends the drag and restores the width, and Enter ends it and keeps the width. Deactivation also
 * ends the drag. A single global Drag holds the window, its starting width and the grab offset.
 * Each move sets side_list_width and asks for a full layout, and nicklist_splitter_end clears that
 * state before it restores or saves the width.
 */
#include "display/nick_list_drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "core/ini.h"
#include "display/child_layout.h"
#include "display/list_box.h"
#include "display/nick_list.h"
#include "display/text_marking.h"
#include "display/window_queries.h"
#include "model/window_record.h"

namespace {

// Room the pointer keeps from the window's far edge while it drags.
constexpr int kEdgeRoom = 5;
// A drag of more moves than this is kept in the settings.
constexpr int kMovesToSave = 3;

// Only one drag runs at a time, and a null window means none is under way. The QPointer turns null
// when the widget is destroyed, so a later end finds no record and only clears the state.
struct Drag {
    QPointer<QWidget> window;  // the window whose list is being dragged
    int start_width = 0;       // the width before the drag
    int offset = 0;            // where the strip was grabbed, from its edge
    // Counts the pointer moves of this drag. Only more than kMovesToSave of them, so at least
    // four, get the width written to the settings, so a plain click saves nothing.
    int moves = 0;
};
Drag g_drag;

bool has_side_list(const WindowRecord* rec)
{
    // Channels and custom windows of subtype 2 are the only kinds with a list beside the text.
    return rec->type == kWinChannel || (rec->type == kWinCustom && rec->subtype == 2);
}

// The side the list stands on: 0 right, 1 left (custom side lists are on
// the right).
int list_side(const WindowRecord* rec)
{
    // Only nicklist_place 1 puts a channel's list on the left; every other value counts as the
    // right here.
    return rec->type == kWinChannel && rec->nicklist_place == 1 ? 1 : 0;
}

// The width the pointer at x asks for.
int width_at(const WindowRecord* rec, int x)
{
    // On the right, the width grows as the pointer moves left. With client 800, a grab at x 600
    // and a start width of 205, the offset is 5; a move to x 500 then gives 800 - 500 + 5 = 305.
    // The width never drops below 2.
    const int client = rec->hwnd.get()->width();
    if (list_side(rec) == 0) {
        x = std::max(x, kEdgeRoom);
        return std::max(2, client - x + g_drag.offset);
    }
    x = std::min(x, client - kEdgeRoom);
    return std::max(2, x + g_drag.offset);
}

// The drag may start: the active window, the program in use, no marking.
bool may_drag(WindowRecord* rec)
{
    // The record must still exist, its widget must be the active window, the application must have
    // focus and no text may be under marking.
    return win_is_record(rec) && rec->hwnd.get() && win_active.get() == rec->hwnd.get() &&
           frame_app_active() && !textsel_marking_window();
}

void set_width(WindowRecord* rec, int width)
{
    // Equal widths skip the layout, so repeated moves at the same x cost nothing.
    if (rec->side_list_width == width)
        return;
    rec->side_list_width = width;
    win_layout_wanted.fire(rec->hwnd.get(), kLayoutFull);
}

// The channel's [nicklist] key after a drag: the side and the width. The
// channel's own flags, when its key holds them, stay with it.
void save_width(WindowRecord* rec)
{
    if (rec->type != kWinChannel || rec->name.empty())
        return;
    static const char* const words[3] = {"right", "left", "off"};
    // A place outside 0..2 is written as "right".
    const int side = rec->nicklist_place >= 0 && rec->nicklist_place <= 2 ? rec->nicklist_place : 0;
    std::string own;
    // Reads the channel's current key only to learn whether it already holds the flag fields.
    ini_read("nicklist", rec->name.c_str(), "", own, 1024, main_ini_path);
    std::string value = std::string(words[side]) + "," + std::to_string(rec->side_list_width);
    // Two or more commas mean the key held at least three fields, so auto-hide and shift-tab are
    // written back. Otherwise only side and width are written, and the flags fall back to the
    // defaults when the key is read.
    if (std::count(own.begin(), own.end(), ',') >= 2)
        value += "," + std::to_string(rec->nicklist_auto_hide) + "," +
                 std::to_string(rec->nicklist_shift_tab);
    ini_write("nicklist", rec->name.c_str(), value.c_str(), main_ini_path);
}

class DragFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // While a drag runs, this filter sees the events of every object in the application before
        // they are delivered.
        if (g_drag.window) {
            switch (type) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape)
                    nicklist_splitter_end(0);
                else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    nicklist_splitter_end(1);
                // Every key press is consumed during the drag, so nothing typed reaches any widget
                // until it ends.
                return true;  // other keys wait for the drag's end
            }
            case QEvent::KeyRelease:
            // Releases and shortcut overrides are swallowed too, so no shortcut fires in the
            // middle of a drag.
            case QEvent::ShortcutOverride:
                return true;
            case QEvent::MouseButtonRelease:
                // Let go over another widget: the drag ends all the same.
                if (watched != g_drag.window.data()) {
                    nicklist_splitter_end(1);
                    return false;
                }
                // A release over the dragged window falls through to the routing below, where kind
                // 2 ends the drag and keeps the width.
                break;
            case QEvent::ApplicationDeactivate:
                nicklist_splitter_end(0);
                return false;
            case QEvent::WindowDeactivate:
                // Only the deactivation of the top-level window that holds the dragged widget
                // cancels the drag.
                if (watched == g_drag.window->window())
                    nicklist_splitter_end(0);
                return false;
            default:
                break;
            }
        }
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
            type != QEvent::MouseButtonRelease)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        WindowRecord* rec = win_record_of(widget);
        // Only events delivered to the record's own widget are handled; events on its child
        // widgets pass on.
        if (!rec || rec->hwnd.get() != widget)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (type == QEvent::MouseButtonPress && mouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonRelease && mouse->button() != Qt::LeftButton)
            return false;
        // Returning true consumes the event, which happens for every step that belongs to a drag
        // or starts one.
        const int kind = type == QEvent::MouseMove ? 0 : type == QEvent::MouseButtonPress ? 1 : 2;
        return nicklist_splitter_drag(rec, kind, at) != 0;
    }
};

QPointer<DragFilter> g_filter;

}  // namespace

QRect nicklist_splitter_zone(WindowRecord* rec)
{
    if (!win_is_record(rec) || !has_side_list(rec) || !rec->hwnd.get())
        return {};
    ListBox* list = rec->listbox.get();
    // A list that is hidden, auto-hidden or not shown offers no strip.
    if (!list || !list->isVisibleTo(rec->hwnd.get()) || rec->side_list_hidden)
        return {};
    // The list's rectangle in the window's coordinates.
    const QRect box(list->mapTo(rec->hwnd.get(), QPoint(0, 0)), list->size());
    if (list_side(rec) == 0)
        return QRect(box.left() - kSplitterWidth, box.top(), kSplitterWidth, box.height());
    return QRect(box.right() + 1, box.top(), kSplitterWidth, box.height());
}

int nicklist_splitter_drag(WindowRecord* rec, int kind, QPoint point)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    QWidget* window = rec->hwnd.get();
    // During this window's drag, moves resize the list and a release ends it keeping the width. A
    // press is consumed and does nothing else.
    if (g_drag.window == window) {
        if (kind == 0) {
            ++g_drag.moves;
            set_width(rec, width_at(rec, point.x()));
        } else if (kind == 2) {
            nicklist_splitter_end(1);
        }
        return 1;
    }
    // A drag in another window leaves this one's pointer alone.
    if (g_drag.window)
        return 0;
    const bool over = may_drag(rec) && nicklist_splitter_zone(rec).contains(point);
    if (kind == 0) {
        // Hover feedback: the resize cursor over the strip. Elsewhere the cursor is unset only
        // when this window had set one.
        if (over)
            window->setCursor(Qt::SizeHorCursor);
        else if (window->testAttribute(Qt::WA_SetCursor))
            window->unsetCursor();
        return 0;
    }
    if (kind != 1 || !over)
        return 0;
    g_drag.window = window;
    g_drag.start_width = rec->side_list_width;
    g_drag.moves = 0;
    const int client = window->width();
    // The offset records where in the strip the pointer grabbed, so the list's edge does not jump
    // to the pointer on the first move.
    g_drag.offset = list_side(rec) == 0 ? g_drag.start_width - (client - point.x())
                                         : g_drag.start_width - point.x();
    window->setCursor(Qt::SizeHorCursor);
    return 1;
}

void nicklist_splitter_end(int keep)
{
    // The state is copied and cleared first, so the drag counts as over whatever the width work
    // below does.
    QWidget* window = g_drag.window.data();
    const Drag drag = g_drag;
    g_drag = Drag();
    WindowRecord* rec = window ? win_record_of(window) : nullptr;
    if (!rec)
        return;
    // A cancel restores the start width. A kept drag of few moves keeps the new width for this
    // window only, without saving it.
    if (!keep)
        set_width(rec, drag.start_width);
    else if (drag.moves > kMovesToSave)
        save_width(rec);
    window->unsetCursor();
}

void nicklist_drag_install()
{
    // Installed once; the filter is parented to the application, so it lives as long as the
    // application does.
    if (!g_filter && QCoreApplication::instance()) {
        g_filter = new DragFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
}
