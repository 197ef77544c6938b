#include "app/window_ops.h"
#include "app/child_widgets.h"
#include "app/frame_menu.h"

#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

#include <algorithm>
#include <memory>
#include <QMdiSubWindow>
#include <QWidget>

#include "app/child_window.h"
#include "app/frame_layout.h"
#include "app/frame_look.h"
#include "app/mdi_arrange.h"
#include "app/window_open.h"
#include "core/files.h"
#include "model/window_record.h"
#include "display/edit_control.h"
#include "display/window_queries.h"
#include "display/editbox.h"
#include "display/pictures.h"
#include "platform/platform_utils.h"
#include "irc/link/connect.h"
#include "irc/numerics/numerics.h"

namespace {

bool unset(int v)
{
    return v == kUnsetCoord || v == -1;
}

} // namespace

void win_op_place(QWidget* hwnd, int x, int y, int width, int height, int client_size)
{
    if (!hwnd)
        return;
    QWidget* frame = win_container(hwnd);
    if (client_size && !unset(width) && !unset(height)) {
        // The frame grows by what its decorations take around the client.
        const QSize extra = win_frame_extra(hwnd);
        width += extra.width();
        height += extra.height();
    }
    const bool special = frame->isMinimized() || frame->isMaximized();
    auto* child_frame = qobject_cast<ChildFrame*>(frame);
    // A move places the outer corner (on the desktop, that of the window
    // manager's frame), so the place kept is taken from there as well.
    QRect r = !special ? QRect(frame->pos(), frame->size())
              : child_frame ? child_frame->normalRect()
                            : QRect(frame->normalGeometry());
    if (!r.isValid())
        r = QRect(frame->pos(), frame->size());
    if (!unset(x))
        r.moveLeft(x);
    if (!unset(y))
        r.moveTop(y);
    if (!unset(width) && width > 0)
        r.setWidth(width);
    if (!unset(height) && height > 0)
        r.setHeight(height);
    if (special) {
        // The restored placement: an MDI frame keeps it until it leaves
        // the state; a desktop window takes it as its normal geometry.
        if (child_frame)
            child_frame->setRestoredRect(r);
        else
            frame->setGeometry(r);
        return;
    }
    frame->move(r.topLeft());
    frame->resize(r.size());
}

void win_op_show(QWidget* hwnd, int state)
{
    if (!hwnd)
        return;
    QWidget* frame = win_container(hwnd);
    switch (state) {
    case kWinOpHide:
        frame->hide();
        break;
    case kWinOpMinimise:
        frame->showMinimized();
        break;
    case kWinOpMaximise:
        frame->showMaximized();
        break;
    case kWinOpRestore:
        frame->showNormal();
        if (auto* child_frame = qobject_cast<ChildFrame*>(frame))
            child_frame->takeRestoredRect();
        break;
    default:
        frame->show();
        break;
    }
    // A window made hidden shows its inside with the first state that shows
    // it; showing it would show the frame around it as well, so a hidden
    // window is left as it is.
    if (state != kWinOpHide)
        hwnd->show();
}

int win_op_state(QWidget* hwnd)
{
    if (!hwnd)
        return -1;
    QWidget* frame = win_container(hwnd);
    // A minimised child that the bars list is hidden as well: still minimised.
    if (frame->isMinimized())
        return 1;
    if (frame->isHidden())
        return -1;
    if (frame->isMaximized())
        return 2;
    return 0;
}

void win_op_on_top(QWidget* hwnd, int on)
{
    if (!hwnd)
        return;
    QWidget* frame = win_container(hwnd);
    if (frame != hwnd) {
        // An MDI child stays above its siblings by being raised.
        if (on)
            frame->raise();
        return;
    }
    const bool visible = frame->isVisible();
    frame->setWindowFlag(Qt::WindowStaysOnTopHint, on != 0);
    if (visible)
        frame->show();
}

void win_op_activate(QWidget* hwnd, int focus)
{
    if (!hwnd)
        return;
    QWidget* frame = win_container(hwnd);
    if (focus && win_record_of(hwnd)) {
        // Brought up for the user: a minimised or hidden window comes back
        // on screen with its input box focused, so what is typed next lands
        // in it; a maximised one stays so.
        const bool maximised = frame->isMaximized() && !frame->isMinimized() && !frame->isHidden();
        win_activate(hwnd, maximised ? kActivateMaximised : 0);
        return;
    }
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        frame->raise();
        if (focus)
            frame->activateWindow();
    }
    if (focus)
        win_focus_input(hwnd);
}

std::string win_op_title(QWidget* hwnd)
{
    if (!hwnd)
        return {};
    if (WindowRecord* rec = win_record_of(hwnd))
        return caption_get(rec);
    return win_shown_title(hwnd).toStdString();
}

// A window of the window list keeps its caption's bytes and shows them as
// captions are shown (codes in their colours on an MDI frame's title bar).
void win_op_set_title(QWidget* hwnd, const std::string& title)
{
    if (WindowRecord* rec = win_record_of(hwnd))
        caption_set(rec, title);
    else
        win_set_text_if_changed(hwnd, title);
}

void win_op_set_alpha(QWidget* hwnd, int alpha)
{
    layer_set_alpha(hwnd, alpha, 0);
}

void win_op_set_editbox(QWidget* hwnd, const std::string& text)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (rec)
        win_make_later_editboxes(rec);
    if (rec && rec->editbox.get())
        edit_set_text(rec->editbox.get(), text);
}

void win_op_close(QWidget* hwnd)
{
    if (hwnd)
        win_close_request(hwnd);
}

void win_op_frame_command(int id)
{
    frame_on_command(nullptr, static_cast<uintptr_t>(id), 0);
}

namespace {

QWidget* box_of(QWidget* hwnd, int second)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return nullptr;
    // A window not shown yet makes the box it is waiting for.
    win_make_later_editboxes(rec);
    return second ? rec->editbox2.get() : rec->editbox.get();
}

QMainWindow* main_frame()
{
    return qobject_cast<QMainWindow*>(win_frame_handle());
}

} // namespace

int win_op_has_editbox(QWidget* hwnd, int second)
{
    return box_of(hwnd, second) ? 1 : 0;
}

std::string win_op_editbox_text(QWidget* hwnd, int second)
{
    QWidget* box = box_of(hwnd, second);
    return box ? edit_get_text(box) : std::string();
}

void win_op_editbox_set_text(QWidget* hwnd, int second, const std::string& text)
{
    QWidget* box = box_of(hwnd, second);
    if (box && edit_get_text(box) != text)
        edit_set_text(box, text);
}

void win_op_editbox_select(QWidget* hwnd, int second, int start, int end)
{
    QWidget* box = box_of(hwnd, second);
    if (!box)
        return;
    const int length = edit_get_length(box);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    int now_start = 0;
    int now_end = 0;
    edit_get_sel(box, &now_start, &now_end);
    if (now_start == start && now_end == end)
        return;
    edit_set_sel(box, start, end);
}

void win_op_editbox_focus(QWidget* hwnd, int second)
{
    QWidget* box = box_of(hwnd, second);
    if (!box)
        return;
    win_op_activate(hwnd, 0);
    box->setFocus();
}

void win_op_editbox_submit(QWidget* hwnd, int second)
{
    WindowRecord* rec = win_record_of(hwnd);
    QWidget* box = box_of(hwnd, second);
    if (rec && box)
        editbox_submit(rec, box, kSubmitNormal | kSubmitAlways, kKeyFlagTyped);
}

int win_op_menubar_shown()
{
    QMainWindow* frame = main_frame();
    return frame && frame->menuBar() && !frame->menuBar()->isHidden() ? 1 : 0;
}

void win_op_menubar_show(int show)
{
    if (win_op_menubar_shown() == (show ? 1 : 0))
        return;
    frame_on_command(nullptr, 110, 0);
}

int win_op_set_icon(QWidget* hwnd, const std::string& file, int index)
{
    WindowRecord* rec = win_record_of(hwnd);
    if (!rec)
        return 0;
    // An icon file of the settings folder by a bare name, read as any other
    // picture is (a cut or broken file refused).
    std::string path = file;
    file_abs_settings_dir(path);
    const QImage image = img_read_icon(path, index);
    if (image.isNull())
        return 0;
    const int side = img_icon_size(0);
    const QIcon icon(QPixmap::fromImage(image).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    rec->icon = std::make_shared<QIcon>(icon);
    win_container(hwnd)->setWindowIcon(icon);
    hwnd->setWindowIcon(icon);
    return 1;
}

namespace {
int g_nick_prompt_listener = 0;
}  // namespace

void window_ops_install()
{
    irc_nick_prompt.add_once(g_nick_prompt_listener, kNickPromptEditbox, [](Connection* conn) {
        win_op_set_editbox(link_status_window(conn), "/nick ");
    });
}
