#include "display/window_splitters.h"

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

// Room the pointer keeps from the window's far edge while the list drags.
constexpr int kEdgeRoom = 5;
// A list drag of more moves than this is kept in the settings.
constexpr int kMovesToSave = 3;

enum DragKind { kDragList, kDragEditbox };

struct Drag {
    QPointer<QWidget> window;  // the window whose splitter is being dragged
    DragKind kind = kDragList;
    int start = 0;             // the width or share before the drag
    int offset = 0;            // where the list's strip was grabbed, from its edge
    int moves = 0;
};
Drag g_drag;

bool has_side_list(const WindowRecord* rec)
{
    return rec->type == kWinChannel || (rec->type == kWinCustom && rec->subtype == 2);
}

// The side the list stands on: 0 right, 1 left (custom side lists are on
// the right).
int list_side(const WindowRecord* rec)
{
    return rec->type == kWinChannel && rec->nicklist_place == 1 ? 1 : 0;
}

// The list width the pointer at x asks for.
int width_at(const WindowRecord* rec, int x)
{
    const int client = rec->hwnd.get()->width();
    if (list_side(rec) == 0) {
        x = std::max(x, kEdgeRoom);
        return std::max(2, client - x + g_drag.offset);
    }
    x = std::min(x, client - kEdgeRoom);
    return std::max(2, x + g_drag.offset);
}

// The first box's share of the row the pointer at x asks for.
int share_at(const WindowRecord* rec, int x)
{
    QWidget* window = rec->hwnd.get();
    QWidget* first = rec->editbox.get();
    QWidget* second = rec->editbox2.get();
    if (!first || !second)
        return rec->editbox_split;
    const int left = first->mapTo(window, QPoint(0, 0)).x();
    const int right = second->mapTo(window, QPoint(0, 0)).x() + second->width();
    if (right - left <= 2 * kSplitterWidth)
        return rec->editbox_split;
    x = std::clamp(x, left + kSplitterWidth, right - kSplitterWidth);
    return std::clamp((x - left) * 100 / (right - left), 0, 100);
}

// A drag may start: the active window, the program in use, no marking.
bool may_drag(WindowRecord* rec)
{
    return win_is_record(rec) && rec->hwnd.get() && win_active.get() == rec->hwnd.get() &&
           frame_app_active() && !textsel_marking_window();
}

void set_width(WindowRecord* rec, int width)
{
    if (rec->side_list_width == width)
        return;
    rec->side_list_width = width;
    win_layout_wanted.fire(rec->hwnd.get(), kLayoutFull);
}

void set_share(WindowRecord* rec, int share)
{
    if (rec->editbox_split == share)
        return;
    rec->editbox_split = share;
    win_layout_wanted.fire(rec->hwnd.get(), kLayoutFull);
}

// The channel's [nicklist] key after a drag: the side and the width. The
// channel's own flags, when its key holds them, stay with it.
void save_width(WindowRecord* rec)
{
    if (rec->type != kWinChannel || rec->name.empty())
        return;
    static const char* const words[3] = {"right", "left", "off"};
    const int side = rec->nicklist_place >= 0 && rec->nicklist_place <= 2 ? rec->nicklist_place : 0;
    std::string own;
    ini_read("nicklist", rec->name.c_str(), "", own, 1024, main_ini_path);
    std::string value = std::string(words[side]) + "," + std::to_string(rec->side_list_width);
    if (std::count(own.begin(), own.end(), ',') >= 2)
        value += "," + std::to_string(rec->nicklist_auto_hide) + "," +
                 std::to_string(rec->nicklist_shift_tab);
    ini_write("nicklist", rec->name.c_str(), value.c_str(), main_ini_path);
}

// The pointer shape over the window: the sizing one over a zone.
void show_cursor(QWidget* window, bool over)
{
    if (over)
        window->setCursor(Qt::SizeHorCursor);
    else if (window->testAttribute(Qt::WA_SetCursor))
        window->unsetCursor();
}

// A step of the drag under way in the window; 1 when there is one.
int drag_step(WindowRecord* rec, int kind, QPoint point)
{
    if (g_drag.window != rec->hwnd.get())
        return 0;
    if (kind == 0) {
        ++g_drag.moves;
        if (g_drag.kind == kDragList)
            set_width(rec, width_at(rec, point.x()));
        else
            set_share(rec, share_at(rec, point.x()));
    } else if (kind == 2) {
        splitter_drag_end(1);
    }
    return 1;
}

void drag_start(WindowRecord* rec, DragKind kind, int start, int offset)
{
    g_drag.window = rec->hwnd.get();
    g_drag.kind = kind;
    g_drag.start = start;
    g_drag.offset = offset;
    g_drag.moves = 0;
    rec->hwnd.get()->setCursor(Qt::SizeHorCursor);
}

}  // namespace

QRect nicklist_splitter_zone(WindowRecord* rec)
{
    if (!win_is_record(rec) || !has_side_list(rec) || !rec->hwnd.get())
        return {};
    ListBox* list = rec->listbox.get();
    if (!list || !list->isVisibleTo(rec->hwnd.get()) || rec->side_list_hidden)
        return {};
    const QRect box(list->mapTo(rec->hwnd.get(), QPoint(0, 0)), list->size());
    if (list_side(rec) == 0)
        return QRect(box.left() - kSplitterWidth, box.top(), kSplitterWidth, box.height());
    return QRect(box.right() + 1, box.top(), kSplitterWidth, box.height());
}

QRect editbox_split_zone(WindowRecord* rec)
{
    if (!win_is_record(rec) || rec->type != kWinChannel || !rec->hwnd.get() || !rec->editbox2_wanted)
        return {};
    QWidget* window = rec->hwnd.get();
    QWidget* first = rec->editbox.get();
    QWidget* second = rec->editbox2.get();
    if (!first || !second || !second->isVisibleTo(window))
        return {};
    const QRect a(first->mapTo(window, QPoint(0, 0)), first->size());
    const QRect b(second->mapTo(window, QPoint(0, 0)), second->size());
    if (b.left() <= a.right() + 1)
        return {};
    return QRect(QPoint(a.right() + 1, std::min(a.top(), b.top())),
                 QPoint(b.left() - 1, std::max(a.bottom(), b.bottom())));
}

int nicklist_splitter_drag(WindowRecord* rec, int kind, QPoint point)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    if (g_drag.window)
        return drag_step(rec, kind, point);
    const bool over = may_drag(rec) && nicklist_splitter_zone(rec).contains(point);
    if (kind == 0) {
        // The input boxes' gap has its say about the shape too.
        if (over || !editbox_split_zone(rec).contains(point))
            show_cursor(rec->hwnd.get(), over);
        return 0;
    }
    if (kind != 1 || !over)
        return 0;
    const int client = rec->hwnd.get()->width();
    // From the width shown: a window too narrow for the whole list shows
    // less of it than its own width.
    const int start = rec->listbox.get() ? rec->listbox->width() : rec->side_list_width;
    drag_start(rec, kDragList, start,
               list_side(rec) == 0 ? start - (client - point.x()) : start - point.x());
    return 1;
}

int editbox_split_drag(WindowRecord* rec, int kind, QPoint point)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    if (g_drag.window)
        return drag_step(rec, kind, point);
    const bool over = may_drag(rec) && editbox_split_zone(rec).contains(point);
    if (kind == 0) {
        if (over || !nicklist_splitter_zone(rec).contains(point))
            show_cursor(rec->hwnd.get(), over);
        return 0;
    }
    if (kind != 1 || !over)
        return 0;
    drag_start(rec, kDragEditbox, rec->editbox_split, 0);
    return 1;
}

void splitter_drag_end(int keep)
{
    QWidget* window = g_drag.window.data();
    const Drag drag = g_drag;
    g_drag = Drag();
    WindowRecord* rec = window ? win_record_of(window) : nullptr;
    if (!rec)
        return;
    if (drag.kind == kDragList) {
        if (!keep)
            set_width(rec, drag.start);
        else if (drag.moves > kMovesToSave)
            save_width(rec);
    } else if (!keep) {
        set_share(rec, drag.start);
    }
    window->unsetCursor();
}

bool window_splitters_event(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (g_drag.window) {
        switch (type) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape)
                splitter_drag_end(0);
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                splitter_drag_end(1);
            return true;  // other keys wait for the drag's end
        }
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return true;
        case QEvent::MouseButtonRelease:
            // Let go over another widget: the drag ends all the same.
            if (watched != g_drag.window.data()) {
                splitter_drag_end(1);
                return false;
            }
            break;
        case QEvent::ApplicationDeactivate:
            splitter_drag_end(g_drag.kind == kDragEditbox ? 1 : 0);
            return false;
        case QEvent::WindowDeactivate:
            if (watched == g_drag.window->window())
                splitter_drag_end(g_drag.kind == kDragEditbox ? 1 : 0);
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
    if (!rec || rec->hwnd.get() != widget)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type != QEvent::MouseMove && mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const int kind = type == QEvent::MouseMove ? 0 : type == QEvent::MouseButtonPress ? 1 : 2;
    if (drag_step(rec, kind, at))
        return true;
    if (g_drag.window)
        return false;
    // Nothing under way: the pointer over a zone, or a press starting a drag.
    return (nicklist_splitter_drag(rec, kind, at) || editbox_split_drag(rec, kind, at)) != 0;
}
