// Shared set-up of the window tests: an offscreen frame with its MDI
// client, a connection, windows opened through the window manager, and a
// pump of pending events.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <optional>
#include <string>

#include "app/child_window.h"
#include "app/frame_layout.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "app/window_open.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/window_kinds.h"
#include "display/window_queries.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "model/window_order.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

// A window kind put in place of the one registered for its key while the
// object lives; the one before (or none) is back afterwards.
class ScopedWindowKind {
public:
    ScopedWindowKind(int type, int subtype, const WindowKind& kind) : type_(type), subtype_(subtype)
    {
        if (const WindowKind* before = win_kind_find(type, subtype))
            before_ = *before;
        win_kind_register(type, subtype, kind);
    }
    ~ScopedWindowKind()
    {
        if (before_)
            win_kind_register(type_, subtype_, *before_);
        else
            win_kind_remove(type_, subtype_);
    }
    ScopedWindowKind(const ScopedWindowKind&) = delete;
    ScopedWindowKind& operator=(const ScopedWindowKind&) = delete;

private:
    int type_;
    int subtype_;
    std::optional<WindowKind> before_;
};

// The frame the window tests share; a reset makes a fresh one.
inline QPointer<QMainWindow> window_test_frame;

inline QMdiArea* window_test_mdi()
{
    test_app();
    // Other tests of the binary may have made their own frame the MDI client's.
    test_frame_mdi(window_test_frame);
    return mdi_client();
}

inline void window_test_pump()
{
    test_drain_events();
}

inline void window_test_reset()
{
    window_test_mdi();
    app_exit_mode = 0;  // other tests of the binary may leave an exit under way
    options_reset();
    option_set_value(1, 17, 0);  // new queries open normally unless a test asks
    beep_play_hook = [](int) {};
    for (Connection* c = conn_list; c; c = c->next)
        c->socket = -1;
    win_close_all();
    conn_free_all();
    while (win_list)
        win_record_free(win_list);
    win_active = nullptr;
    win_last_activated = nullptr;
    // A fresh frame: an MDI client keeps showing new windows maximised once
    // one was, and other tests may have taken the activation away.
    delete window_test_frame.data();
    window_test_pump();
    window_test_mdi();
    win_cascade_reset();  // new windows cascade from the new frame's corner
    window_test_frame->activateWindow();
    win_custom_request = CustomWindowRequest();
    win_next_query_minimised = 0;
    conn_next_status_minimised = 0;
    win_alloc_id_set_last(0);
    window_test_pump();
}

inline bool window_test_click_system_icon(QMdiSubWindow* frame)
{
    if (!frame)
        return false;
    // Where the style puts the icon in a title bar as wide as the frame.
    QStyleOptionTitleBar opt;
    opt.initFrom(frame);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = frame->windowFlags();
    opt.titleBarState = static_cast<int>(frame->windowState());
    opt.icon = frame->windowIcon();
    opt.text = frame->windowTitle();
    QStyle* style = frame->style();
    const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame);
    opt.rect = QRect(0, 0, frame->width(), height);
    const QRect icon = style->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, frame);
    if (icon.isEmpty())
        return false;
    const QPointF at = icon.center();
    const QPointF global = frame->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &release);
    window_test_pump();
    return frame->systemMenu() && frame->systemMenu()->isVisible();
}

inline Connection* window_test_conn()
{
    return conn_new_with_status(conn_list);
}

inline WindowRecord* window_test_open(const std::string& name, int type, int subtype, Connection* conn)
{
    WindowOpenRequest request;
    request.name = name;
    request.type = type;
    request.subtype = subtype;
    request.conn = conn;
    QWidget* hwnd = win_open(request);
    return win_record_of(hwnd);
}
