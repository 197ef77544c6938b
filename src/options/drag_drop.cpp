/*
 * Turns local files dropped on a channel, query or notify-list window into commands chosen by file
 * name. A DropTarget, a child object of the window, filters drag events on the window and on its
 * list box's row area. It reads the local files on enter, calls run with no files on each move
 * (hover feedback) and with the files on drop. Both calls go through dragdrop_handle, which picks
 * a target by window kind, finds a rule with dragdrop_find_rule and runs it through
 * script_exec_line. The two rule lists and the last-hover state are file-wide globals. The install
 * hooks keep them loaded, saved and attached to windows.
 */
#include "options/drag_drop.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "app/popup_menus.h"
#include "app/window_open.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "display/child_controls.h"
#include "display/list_box.h"
#include "display/child_layout.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

namespace {

// Heads of the plain and Shift rule lists, owned here; dragdrop_set_rules and drag_drop_uninstall
// free them with strlist_free.
StringNode* g_plain = nullptr;
StringNode* g_shift = nullptr;

// What the last hover saw: the list row and the point, so that feedback
// is given only when they change.
int g_hover_row = -1;
int g_hover_y = -1;
// Compared by address only; dragdrop_revoke_flag clears it when that window's target is removed.
const void* g_hover_window = nullptr;

// Listener handles filled by add_once and handed back to drop in drag_drop_uninstall.
int g_load_listener = 0;
int g_save_listener = 0;
int g_target_listener = 0;
int g_freeing_listener = 0;

// Object name given to each DropTarget, so target_of can find it among the window's direct
// children.
constexpr const char* kDropTargetName = "kest_drop_target";

// The plain list puts the .wav rule before the catch-all because the first match wins: "a.wav"
// dropped plainly runs /sound, while with Shift it falls to the only Shift rule, /dcc send.
StringNode* defaults(int shift)
{
    StringNode* list = nullptr;
    if (!shift)
        list = strlist_append(list, "*.wav:/sound $1 $2-", 0);
    return strlist_append(list, "*.*:/dcc send $1 $2-", 0);
}

// Returns a reference so callers can free or replace a list head in place.
StringNode*& list_of(int shift)
{
    return shift ? g_shift : g_plain;
}

// The local files of the dragged data; empty when it offers none.
std::vector<std::string> local_files(const QMimeData* data)
{
    std::vector<std::string> out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string path = to_utf8(url.toLocalFile());
        // Empty paths and paths longer than kLongText are skipped, not cut.
        if (path.empty() || path.size() > kLongText)
            continue;
        out.push_back(std::move(path));
    }
    return out;
}

// A dropped file is only read where it lies: the drop is a copy whenever the
// source allows one, with or without Ctrl or Shift, so that no file manager
// takes it for a move and deletes the file the rule is still sending. A
// source that allows no copy gets a move, else nothing.
Qt::DropAction drop_effect(Qt::DropActions allowed)
{
    if (allowed & Qt::CopyAction)
        return Qt::CopyAction;
    if (allowed & Qt::MoveAction)
        return Qt::MoveAction;
    return Qt::IgnoreAction;
}

// The drop target of one window: watches the window, and the list box's
// item area, for the drag events.
class DropTarget : public QObject {
public:
    // As a child of the window, the target is deleted along with it. list_area_ is a QPointer, so
    // the destructor skips a list box that is already gone.
    DropTarget(QWidget* window, QWidget* list_area) : QObject(window), list_area_(list_area)
    {
        setObjectName(QString::fromLatin1(kDropTargetName));
        window->setAcceptDrops(true);
        window->installEventFilter(this);
        if (list_area) {
            list_area->setAcceptDrops(true);
            list_area->installEventFilter(this);
        }
    }
    ~DropTarget() override
    {
        if (QWidget* w = qobject_cast<QWidget*>(parent())) {
            w->removeEventFilter(this);
            w->setAcceptDrops(false);
        }
        if (list_area_) {
            list_area_->removeEventFilter(this);
            list_area_->setAcceptDrops(false);
        }
    }

protected:
    // Returns true for all four drag events, so neither watched widget handles them itself; other
    // events pass on. accept_ is set only on enter, and it decides whether later moves and the
    // drop are taken.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            // The hover memory is reset so the previous drag's last row and point do not suppress
            // feedback for this one.
            accept_ = !local_files(e->mimeData()).empty();
            g_hover_row = -1;
            g_hover_y = -1;
            if (!accept_) {
                e->setDropAction(Qt::IgnoreAction);
                e->ignore();
                return true;
            }
            e->setDropAction(drop_effect(e->possibleActions()));
            e->accept();
            if (QWidget* w = qobject_cast<QWidget*>(parent()))
                w->setFocus(Qt::OtherFocusReason);
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (!accept_) {
                e->setDropAction(Qt::IgnoreAction);
                e->ignore();
                return true;
            }
            e->setDropAction(drop_effect(e->possibleActions()));
            e->accept();
            // A null file list marks a hover: dragdrop_handle only selects and scrolls, and runs
            // nothing.
            run(watched, nullptr, e->position().toPoint(), e->modifiers());
            return true;
        }
        case QEvent::DragLeave:
            accept_ = false;
            return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!accept_) {
                e->setDropAction(Qt::IgnoreAction);
                e->ignore();
                return true;
            }
            // Cleared so that a second drop without a new enter is refused.
            accept_ = false;
            const std::vector<std::string> files = local_files(e->mimeData());
            e->setDropAction(drop_effect(e->possibleActions()));
            e->accept();
            run(watched, &files, e->position().toPoint(), e->modifiers());
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The point is in the watched widget's coordinates. Over the list it is shifted so 0 is the
    // top of the rows: with rowArea().top() 4, a point at y 30 becomes 26. Shift held picks the
    // Shift list.
    void run(QObject* watched, const std::vector<std::string>* files, QPoint at, Qt::KeyboardModifiers keys)
    {
        // The window this target was built on; nothing happens if it has no record.
        WindowRecord* rec = win_record_of(qobject_cast<QWidget*>(parent()));
        if (!rec)
            return;
        const int over_list = list_area_ && watched == list_area_.data();
        int y = at.y();
        if (auto* list = over_list ? qobject_cast<ListBox*>(list_area_.data()) : nullptr)
            y -= list->rowArea().top();  // from the top of the rows
        dragdrop_handle(rec, files, over_list, y, (keys & Qt::ShiftModifier) ? 1 : 0);
    }

    QPointer<QWidget> list_area_;
    bool accept_ = false;
};

// Null for a null record, a record without a widget, or a window without a target.
DropTarget* target_of(WindowRecord* rec)
{
    QWidget* w = rec ? rec->hwnd.get() : nullptr;
    return w ? w->findChild<DropTarget*>(QString::fromLatin1(kDropTargetName), Qt::FindDirectChildrenOnly)
             : nullptr;
}

// The list box row under y (pixels from the top of its rows' area), after
// scrolling by one line near the edges while hovering; -1 when none. A row
// reaching below the rows' area does not count.
int row_at(ListBox* list, int y, bool hover)
{
    const QRect area = list->rowArea();
    // An empty list gives height 0, which turns off the edge scrolling.
    const int h = list->count() > 0 ? list->rowHeight() : 0;
    if (hover && h > 0) {
        const int before = list->topRow();
        if (y < h / 2) {
            list->scrollBy(kScrollLineUp);
            if (list->topRow() != before)
                y += h;
        } else if (y > area.height() - h / 2) {
            list->scrollBy(kScrollLineDown);
            if (list->topRow() != before)
                y -= h;
        }
    }
    const int row = list->rowAt(QPoint(area.left() + 1, area.top() + y));
    // A row cut off at the bottom is refused: with an area 100 high, a row whose bottom lies 104
    // below the area's top gives -1.
    if (row < 0 || list->rowRect(row).bottom() - area.top() >= area.height())
        return -1;
    return row;
}

}  // namespace

StringNode* dragdrop_rules(int shift)
{
    return list_of(shift);
}

// The old list is freed first, and each text is cut to kLongText. An empty vector leaves the list
// empty, with no defaults.
void dragdrop_set_rules(int shift, const std::vector<std::string>& rules)
{
    StringNode*& list = list_of(shift);
    strlist_free(&list);
    for (const std::string& r : rules)
        list = strlist_append(list, std::string_view(r).substr(0, kLongText), 0);
}

void dragdrop_load()
{
    for (int shift = 0; shift < 2; ++shift) {
        StringNode*& list = list_of(shift);
        // A read that yields no list falls back to the defaults, so an absent section restores the
        // two built-in rules.
        list = ini_read_numbered_list("dragdrop", shift ? "s" : "n", list, main_ini_path, 0);
        if (!list)
            list = defaults(shift);
    }
}

void dragdrop_save()
{
    ini_write_numbered_list(g_plain, "dragdrop", "n", 0, main_ini_path);
    ini_write_numbered_list(g_shift, "dragdrop", "s", 0, main_ini_path);
}

int dragdrop_find_rule(const std::string& file_name, std::string& out, int shift)
{
    // Cleared first, so out is empty whenever 0 is returned.
    out.clear();
    for (const StringNode* n = list_of(shift); n; n = n->next) {
        const std::string& rule = n->text;
        const std::size_t colon = rule.find(':');
        // Rules with no colon, or with the colon first (empty mask), are skipped.
        if (colon == std::string::npos || colon == 0)
            continue;
        // Blanks after the colon are skipped. A command that is only blanks skips the rule:
        // "*.wav: /sound $1 $2-" gives "/sound $1 $2-".
        std::size_t start = rule.find_first_not_of(' ', colon + 1);
        if (start == std::string::npos)
            continue;
        if (!wild_match(std::string_view(rule).substr(0, colon), file_name, 0, 1))
            continue;
        out = rule.substr(start);
        return 1;
    }
    return 0;
}

// Only a blank triggers the quotes: target "#c" and path "/tmp/my file.wav" give #c "/tmp/my
// file.wav".
std::string dragdrop_param_text(const std::string& target, const std::string& path)
{
    if (path.find(' ') != std::string::npos)
        return target + " \"" + path + "\"";
    return target + " " + path;
}

// Serves both hover (files null, returns 0 after feedback) and drop (returns the number of
// commands started).
int dragdrop_handle(WindowRecord* rec, const std::vector<std::string>* files, int over_list, int y, int shift)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    Connection* conn = rec->conn;
    if (!conn_is_live(conn))
        return 0;
    const bool hover = files == nullptr;
    ListBox* list = rec->listbox.get();
    // A missing or hidden list box counts as the rest of the window.
    if (!list || !list->isVisible())
        over_list = 0;

    int row = -1;
    if (over_list) {
        row = row_at(list, y, hover);
        // A repeated hover is skipped. Over the list that means the same window and row; elsewhere
        // it means the same window and y while the last hover was on no row.
        if (hover && g_hover_window == rec->hwnd.get() && row == g_hover_row)
            return 0;
        g_hover_row = row;
    } else {
        if (hover && g_hover_window == rec->hwnd.get() && y == g_hover_y && g_hover_row < 0)
            return 0;
        g_hover_row = -1;
        g_hover_y = y;
    }
    g_hover_window = rec->hwnd.get();

    std::string target;
    bool have_target = false;
    // The target by window kind: on a channel, the list's selection over a row or the channel name
    // elsewhere; in a private query, the window's selection text; on a notify list, the selection
    // over a row. Other windows get no target, so their drops only beep.
    switch (rec->type) {
    case kWinChannel:
        if (over_list) {
            if (row >= 0) {
                // Selecting on hover too highlights the row under the pointer while dragging.
                list->selectOnly(row);
                if (!hover) {
                    target = popup_list_selection(rec);
                    have_target = !target.empty();
                }
            }
        } else {
            target = rec->name;
            have_target = true;
        }
        break;
    case kWinQuery:
        if (!hover && rec->subtype == kQueryPrivate) {
            target = popup_window_selection_text(rec->hwnd.get());
            have_target = !target.empty();
        }
        break;
    case kWinNotify:
        if (over_list && row >= 0) {
            list->selectOnly(row);
            if (!hover) {
                target = popup_window_selection_text(rec->hwnd.get());
                have_target = !target.empty();
            }
        }
        break;
    default:
        break;
    }
    if (hover)
        return 0;

    int ran = 0;
    bool matched = false;
    if (have_target) {
        // The window is held in a QPointer and the connection id is copied, so both can be
        // rechecked after each command.
        QPointer<QWidget> window = rec->hwnd.get();
        const int conn_id = conn->id;
        for (const std::string& path : *files) {
            // Only the name after the last '/' is matched against the masks; the whole path goes
            // to the command.
            const std::size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            std::string command;
            if (!dragdrop_find_rule(name, command, shift))
                continue;
            matched = true;
            const std::string param = dragdrop_param_text(target, path).substr(0, kLongText);
            ++ran;
            const int ok = script_exec_line(window.data(), command.c_str(), param.c_str(), 1, nullptr,
                                            nullptr, conn);
            // The command may have closed the window or freed the connection.
            if (!ok || !window || !conn_is_live(conn) || conn->id != conn_id)
                break;
        }
    }
    // The beep sounds when no file matched a rule, including when there was no target; one match
    // is enough to silence it.
    if (!matched)
        beep_error(0);
    // The record is rechecked with win_is_record before its text area is touched, since commands
    // ran in between.
    if (win_is_record(rec) && rec->text_area.get()) {
        rec->text_area.get()->update();
        rec->text_area.get()->setFocus(Qt::OtherFocusReason);
    }
    return ran;
}

void dragdrop_register(WindowRecord* rec)
{
    // At most one target per window; a window without a list box gets a target that watches only
    // the window.
    if (!win_is_record(rec) || !rec->hwnd.get() || target_of(rec))
        return;
    ListBox* list = rec->listbox.get();
    new DropTarget(rec->hwnd.get(), list);
}

// With on set this only registers. Otherwise it deletes the target, whose destructor removes the
// filters and drop acceptance, and forgets the hover if it names this window.
void dragdrop_revoke_flag(WindowRecord* rec, int on)
{
    if (!win_is_record(rec))
        return;
    if (on) {
        dragdrop_register(rec);
        return;
    }
    if (DropTarget* t = target_of(rec)) {
        if (g_hover_window == rec->hwnd.get()) {
            g_hover_window = nullptr;
            g_hover_row = -1;
        }
        delete t;
    }
}

void dragdrop_revoke(WindowRecord* rec)
{
    dragdrop_revoke_flag(rec, 0);
}

// The defaults are set only when both lists are empty, so an install made after rules exist keeps
// them.
void drag_drop_install()
{
    settings_loaded.add_once(g_load_listener, kLoadDragDrop, [](SettingsLoad&) { dragdrop_load(); });
    settings_saving.add_once(g_save_listener, kSettingsSaveDragDrop, [] { dragdrop_save(); });
    win_drop_target_wanted.add_once(g_target_listener, kDropTargetRules, dragdrop_register);
    win_record_freeing.add_once(g_freeing_listener, kRecordFreeingDropTarget, dragdrop_revoke);
    // The defaults until the settings are read.
    if (!g_plain && !g_shift) {
        g_plain = defaults(0);
        g_shift = defaults(1);
    }
}

void drag_drop_uninstall()
{
    settings_loaded.drop(g_load_listener);
    settings_saving.drop(g_save_listener);
    win_drop_target_wanted.drop(g_target_listener);
    win_record_freeing.drop(g_freeing_listener);
    strlist_free(&g_plain);
    strlist_free(&g_shift);
}
