// The window widget and its MDI frame, and making a window's editboxes.
#include "app/child_widgets.h"
#include "display/child_controls.h"
#include "display/window_queries.h"
#include "app/frame_look.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/mouse_clicks.h"
#include "display/text_area.h"
#include "core/options.h"
#include "core/numbered_texts.h"
#include "model/colors.h"
#include "app/confirm.h"
#include "app/editbox_options_dialog.h"
#include "app/child_window.h"
#include "app/mdi_client.h"
#include "app/mdi_arrange.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "app/child_shared.h"
#include "app/startup.h"
#include "model/connection.h"
#include "app/system_menu.h"
#include "app/window_open.h"
#include "irc/dispatch/modes.h"
#include "model/nick_list.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

Signal<void()> win_active_conn_followed;
Signal<bool()> speech_on_asked;
Signal<bool()> frame_hidden_asked;

namespace {

// Whether our own nick holds one of the prefix characters in the channel
// (the second editbox's "when mode").
bool own_nick_has_prefix(WindowRecord* rec, const std::string& prefixes)
{
    if (!rec->conn)
        return false;
    const NickEntry* me = nicklist_find(rec, conn_own_nick(rec->conn));
    if (!me)
        return false;
    for (char c : prefixes) {
        const int bit = nicklist_prefix_bit(rec->conn, c);
        if (bit && (me->number & bit))
            return true;
    }
    return false;
}

QRgb palette_rgb(int index)
{
    return colour_palette_rgb(index);
}

void destroy_control(QWidget* control)
{
    if (!control)
        return;
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}

}  // namespace

QColor background_of(WindowRecord* rec)
{
    return colour_window_background(rec);
}

void frame_colours(QColor* light, QColor* dark)
{
    frame_style_colours(light, dark);
}

// ---- Widgets ----

ChildWindow::ChildWindow(const QString& class_name, QWidget* parent)
    : QWidget(parent), class_name_(class_name)
{
    setObjectName(class_name);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

WindowRecord* ChildWindow::record() const
{
    return win_record_of(this);
}

bool ChildWindow::event(QEvent* event)
{
    if (event->type() != app_message_event_type())
        return QWidget::event(event);
    AppMessageHandler handler = [this](int message, uintptr_t wparam, intptr_t lparam) -> intptr_t {
        return mdi_child_message(this, message, wparam, lparam);
    };
    if (app_message_event(event, &handler))
        return true;
    return QWidget::event(event);
}

void ChildWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    win_paint_frame(this, painter, event->rect());
}

void ChildWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!record())
        return;
    QWidget* frame = win_container(this);
    int size_type = frame->isMaximized() ? 2 : (frame->isMinimized() ? 1 : 0);
    win_layout(this, size_type);
}

void ChildWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (WindowRecord* rec = record())
        win_make_editboxes_if_seen(rec);
}

void ChildWindow::closeEvent(QCloseEvent* event)
{
    // A status window asks first, as the settings say.
    if (WindowRecord* rec = record(); rec && rec->type == kWinStatus && rec->closing == 0 &&
                                       !win_closing_by_program && !app_exit_under_way() &&
                                       !win_confirm_close_status(this)) {
        event->ignore();
        return;
    }
    if (!win_close(this)) {
        event->ignore();
        return;
    }
    event->accept();
    // The window goes: the MDI children are arranged again and the MDI
    // client repainted.
    mdi_post_arrange_command(this, 0);
    post_app_message(WM_APP_MDI_REFRESH, 0, 0);
}

void ChildWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow() && record())
        win_on_activate(this);
    if (event->type() == QEvent::WindowStateChange && isWindow()) {
        if (WindowRecord* rec = record()) {
            rec->maximised = isMaximized() ? 1 : 0;
            // A desktop window opened minimised makes its boxes when restored.
            win_make_editboxes_if_seen(rec);
        }
    }
}

void ChildWindow::mousePressEvent(QMouseEvent* event)
{
    if (record() && win_active.get() != this) {
        win_bring_to_front(this);
        win_on_activate(this);
    }
    QWidget::mousePressEvent(event);
}

namespace {

// A frame's name for screen readers is the title it holds (the toolkit
// names a frame by its own title, which stays empty).
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(ChildFrame* frame) : QAccessibleWidget(frame, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const ChildFrame*>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* frame_accessible(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("ChildFrame"))
        if (auto* frame = qobject_cast<ChildFrame*>(object))
            return new FrameAccessible(frame);
    return nullptr;
}

}  // namespace

namespace {

// A maximised frame that is hidden or goes gives the program's caption back
// as it was before it was maximised, after the window brought up in its place
// has put its own title there: once that is done, the title of the window
// now maximised goes there again.
void resend_maximised_title_later(QMdiArea* area)
{
    if (!area)
        return;
    QMetaObject::invokeMethod(
        area,
        [area] {
            if (auto* shown = qobject_cast<ChildFrame*>(area->activeSubWindow()))
                shown->resendMaximisedTitle();
        },
        Qt::QueuedConnection);
}

}  // namespace

ChildFrame::ChildFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    static const bool accessible = (QAccessible::installFactory(frame_accessible), true);
    (void)accessible;
    setAttribute(Qt::WA_DeleteOnClose);
    mdi_watch_frame(this);
    // The title bar is drawn by the program's caption style (a caption
    // with formatting codes shows them in their colours).
    if (QStyle* captions = caption_style())
        setStyle(captions);
    // The icons of the frame's own entries and its menu icon come shared
    // from the program's style (app/shared_style.h).
    // Qt makes the menu with the frame; it waits for its first use here.
    // Qt's move and size entries stay, tied to the frame as Qt made them
    // (Qt keeps them enabled as the window's state goes); the others are
    // made again with the menu.
    if (QMenu* sys = systemMenu()) {
        const QList<QAction*> entries = sys->actions();
        if (entries.size() == 8 && entries[6]->isSeparator()) {
            system_entries_ = {entries[1], entries[2]};
        } else {
            system_entries_ = entries;  // a layout not known here: all of them stay
        }
        for (QAction* a : std::as_const(system_entries_))
            a->setParent(this);
        setSystemMenu(nullptr);
    }
}

void ChildFrame::showTitle(const QString& title)
{
    if (title_waiting_) {
        waiting_title_ = title;
        return;
    }
    if (title_ == title)
        return;
    const int left = paint_gap_left_ms(title_shown_ms_);
    if (left == 0) {
        put_title(title);
        title_shown_ms_ = paint_clock_ms();
        return;
    }
    title_waiting_ = true;
    waiting_title_ = title;
    const int round = ++title_round_;
    QTimer::singleShot(left, this, [this, round] {
        if (!title_waiting_ || round != title_round_)
            return;
        title_waiting_ = false;
        const QString newest = std::exchange(waiting_title_, QString());
        if (title_ != newest) {
            put_title(newest);
            title_shown_ms_ = paint_clock_ms();
        }
    });
}

void ChildFrame::put_title(const QString& title)
{
    title_ = title;
    sync_toolkit_title();
    if (isMaximized())
        frame_caption_follow();
    repaint_title_bar();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void ChildFrame::sync_toolkit_title()
{
    const QString wanted = isMaximized() ? title_ : QString();
    if (windowTitle() == wanted)
        return;
    syncing_title_ = true;
    setWindowTitle(wanted);
    syncing_title_ = false;
}

void ChildFrame::repaint_title_bar()
{
    // The title bar is the frame above its window (the toolkit repaints a
    // maximised frame's own title, where it shows it).
    QWidget* inner = widget();
    const int bottom = inner ? inner->geometry().top() : height();
    if (bottom > 0)
        update(QRect(0, 0, width(), bottom));
}

QString ChildFrame::fittedTitle(const QFontMetrics& metrics, int width) const
{
    if (width != fitted_width_ || title_ != fitted_of_ || !fitted_metrics_ || !(*fitted_metrics_ == metrics)) {
        fitted_ = metrics.elidedText(title_, Qt::ElideRight, width);
        fitted_of_ = title_;
        fitted_width_ = width;
        fitted_metrics_.emplace(metrics);
    }
    return fitted_;
}

bool ChildFrame::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange && object == widget()) {
        showTitle(widget()->windowTitle());
        return false;
    }
    // The buttons a maximised frame puts in the program's menu bar answer
    // on release: a minimise from there is the user's, as from the frame's
    // own button.
    if (event->type() == QEvent::MouseButtonRelease && object == menu_bar_controls_ && !user_minimise_) {
        user_minimise_ = true;
        QMetaObject::invokeMethod(this, [this] { user_minimise_ = false; }, Qt::QueuedConnection);
    }
    return QMdiSubWindow::eventFilter(object, event);
}

QString win_shown_title(QWidget* hwnd)
{
    if (!hwnd)
        return QString();
    QWidget* frame = win_container(hwnd);
    if (auto* child = qobject_cast<ChildFrame*>(frame))
        return child->newestTitle();
    return frame->windowTitle();
}

namespace {

enum MadeEntry { kRestoreEntry, kMinimiseEntry, kMaximiseEntry, kCloseEntry };

}  // namespace

QMenu* ChildFrame::system_menu()
{
    if (QMenu* sys = systemMenu())
        return sys;
    auto* menu = new QMenu(this);
    if (system_entries_.size() == 2) {
        // As Qt makes them, in its words and order, but for its "Stay on
        // Top": the window's own on-top entry stands at the top of the menu
        // (greyed inside the main window).
        QStyle* look = style();
        auto add = [&](const char* text, QStyle::StandardPixmap icon) {
            QAction* a = menu->addAction(QCoreApplication::translate("QMdiSubWindow", text));
            a->setIcon(look->standardIcon(icon, nullptr, this));
            return a;
        };
        QAction** made = made_entries_;
        made[kRestoreEntry] = add("&Restore", QStyle::SP_TitleBarNormalButton);
        connect(made[kRestoreEntry], &QAction::triggered, this, &QWidget::showNormal);
        menu->addActions(system_entries_);
        made[kMinimiseEntry] = add("Mi&nimize", QStyle::SP_TitleBarMinButton);
        connect(made[kMinimiseEntry], &QAction::triggered, this, [this] {
            const bool was = user_minimise_;
            user_minimise_ = true;
            showMinimized();
            user_minimise_ = was;
        });
        made[kMaximiseEntry] = add("Ma&ximize", QStyle::SP_TitleBarMaxButton);
        connect(made[kMaximiseEntry], &QAction::triggered, this, &QWidget::showMaximized);
        menu->addSeparator();
        made[kCloseEntry] = add("&Close", QStyle::SP_TitleBarCloseButton);
        // Ctrl+F4 closes the active window (Ctrl+W goes to the next channel).
        made[kCloseEntry]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
        connect(made[kCloseEntry], &QAction::triggered, this, &QWidget::close);
    } else {
        menu->addActions(system_entries_);
    }
    for (QAction* a : std::as_const(system_entries_))
        a->setParent(menu);
    system_entries_.clear();
    system_entries_.squeeze();
    // As Qt has it: a double click on the menu closes, hovering shows on
    // the title bar.
    menu->installEventFilter(this);
    setSystemMenu(menu);
    tick_system_entries();
    connect(menu, &QMenu::aboutToShow, this, [this] {
        tick_system_entries();
        win_sysmenu_prepare(this);
    });
    return menu;
}

// The made entries shown and enabled as Qt has its own for the frame's
// flags and state.
void ChildFrame::tick_system_entries()
{
    QAction** made = made_entries_;
    if (!made[kRestoreEntry])
        return;
    const Qt::WindowFlags flags = windowFlags();
    const bool frameless = flags.testFlag(Qt::FramelessWindowHint);
    const bool min_button = flags.testFlag(Qt::WindowMinimizeButtonHint);
    const bool max_button = flags.testFlag(Qt::WindowMaximizeButtonHint);
    made[kRestoreEntry]->setVisible(!frameless && (min_button || max_button));
    made[kMinimiseEntry]->setVisible(!frameless && min_button);
    made[kMaximiseEntry]->setVisible(!frameless && max_button);
    made[kCloseEntry]->setVisible(!frameless && flags.testFlag(Qt::WindowSystemMenuHint));
    made[kRestoreEntry]->setEnabled(isMinimized() || isMaximized());
    made[kMinimiseEntry]->setEnabled(!isMinimized());
    made[kMaximiseEntry]->setEnabled(!isMaximized());
}

bool ChildFrame::in_title_bar(const QPointF& pos) const
{
    const QWidget* inner = widget();
    const int top = inner && !isMinimized() ? inner->geometry().top() : height();
    return pos.y() < top;
}

bool ChildFrame::right_click_rolls(const QPointF& pos, Qt::KeyboardModifiers keys) const
{
    return opt(OPT_TITLE_RIGHT_CLICK_NEEDS_SHIFT) && !(keys & Qt::ShiftModifier) && !isMinimized() &&
           !isMaximized() && widget() && in_title_bar(pos);
}

void ChildFrame::roll()
{
    WindowRecord* rec = win_record_of(widget());
    if (!rec)
        return;
    QWidget* inner = widget();
    if (rec->rollup_height > 0 && inner->height() <= 0) {
        resize(width(), rec->rollup_height);
        rec->rollup_height = 0;
        return;
    }
    // Down to the title bar and the frame's lower edge.
    const int below = height() - inner->geometry().bottom() - 1;
    rec->rollup_height = height();
    const int rolled = inner->geometry().top() + std::max(below, 0);
    resize(width(), rolled);
}

void ChildFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && right_click_rolls(event->position(), event->modifiers())) {
        event->accept();
        return;
    }
    if (in_title_bar(event->position()))
        system_menu();
    QMdiSubWindow::mousePressEvent(event);
}

void ChildFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && right_click_rolls(event->position(), event->modifiers())) {
        event->accept();
        roll();
        return;
    }
    // The minimise button answers on release.
    const bool was = user_minimise_;
    user_minimise_ = true;
    QMdiSubWindow::mouseReleaseEvent(event);
    user_minimise_ = was;
}

void ChildFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (in_title_bar(event->position()))
        system_menu();
    QMdiSubWindow::mouseDoubleClickEvent(event);
}

void ChildFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The click itself rolls the window; the menu waits for Shift.
    if (event->reason() == QContextMenuEvent::Mouse && right_click_rolls(QPointF(event->pos()), event->modifiers())) {
        event->accept();
        return;
    }
    if (in_title_bar(QPointF(event->pos())))
        system_menu();
    QMdiSubWindow::contextMenuEvent(event);
}

void ChildFrame::paintEvent(QPaintEvent* event)
{
    QMdiSubWindow::paintEvent(event);
    if (!isMinimized())
        return;
    WindowRecord* rec = win_record_of(widget());
    if (!rec)
        return;
    int colour = win_activity_frame_colour(rec->activity);
    if (colour < 0)
        return;
    QPainter painter(this);
    painter.setPen(QColor(palette_rgb(colour)));
    QRect r = rect();
    painter.drawRect(r.adjusted(1, 1, -2, -2));
    painter.drawRect(r.adjusted(2, 2, -3, -3));
}

bool ChildFrame::event(QEvent* event)
{
    if (event->type() == QEvent::ZOrderChange)
        mdi_frame_raised(this);
    return QMdiSubWindow::event(event);
}

void ChildFrame::hideEvent(QHideEvent* event)
{
    mdi_frame_hidden(this);
    QMdiSubWindow::hideEvent(event);
    resend_maximised_title_later(mdiArea());
}

ChildFrame::~ChildFrame()
{
    resend_maximised_title_later(mdi_client());
}

void ChildFrame::resendMaximisedTitle()
{
    if (!isMaximized() || title_.isEmpty() || !isVisible())
        return;
    syncing_title_ = true;
    setWindowTitle(QString());
    setWindowTitle(title_);
    syncing_title_ = false;
}

void ChildFrame::setRestoredRect(const QRect& rect)
{
    restored_rect_ = rect;
    normal_rect_ = rect;
}

void ChildFrame::takeRestoredRect()
{
    if (!restored_rect_.isValid() || isMinimized() || isMaximized())
        return;
    const QRect rect = restored_rect_;
    restored_rect_ = QRect();
    setGeometry(rect);
}

void ChildFrame::keep_normal_rect()
{
    if (!isMinimized() && !isMaximized())
        normal_rect_ = geometry();
}

void ChildFrame::moveEvent(QMoveEvent* event)
{
    QMdiSubWindow::moveEvent(event);
    keep_normal_rect();
}

void ChildFrame::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    keep_normal_rect();
}

void ChildFrame::changeEvent(QEvent* event)
{
    // A title set on the frame itself (not by the frame) is the newest: one
    // waiting is dropped. The frame takes it and the toolkit's goes back to
    // what it holds.
    if (event->type() == QEvent::WindowTitleChange && !syncing_title_) {
        title_waiting_ = false;
        waiting_title_.clear();
        QMdiSubWindow::changeEvent(event);
        put_title(windowTitle());
        return;
    }
    // Events sent from inside the change keep the mark.
    const bool was = minimising_;
    minimising_ = was || (event->type() == QEvent::WindowStateChange && isMinimized());
    QPointer<QWidget> focus_before;
    if (event->type() == QEvent::WindowStateChange)
        focus_before = QApplication::focusWidget();
    QMdiSubWindow::changeEvent(event);
    minimising_ = was;
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Qt puts the frame back where it was before, after this change; a
    // place given meanwhile wins once it has.
    if (restored_rect_.isValid() && !isMinimized() && !isMaximized())
        QMetaObject::invokeMethod(this, &ChildFrame::takeRestoredRect, Qt::QueuedConnection);
    sync_toolkit_title();
    mdi_frame_state_changed(this, static_cast<QWindowStateChangeEvent*>(event)->oldState());
    // Maximised or back: the frame's title takes the caption or drops it.
    frame_caption_follow();
    // Out of the maximised state the toolkit gives the keys to the first
    // control of the window; they stay on the one that had them. Not when
    // the window leaves that state because another is being activated:
    // the keys go with the activation.
    if ((static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
        !isMinimized() && mdi_last_activating() == this && focus_before && isAncestorOf(focus_before) &&
        focus_before->isVisible() && QApplication::focusWidget() != focus_before)
        focus_before->setFocus();
    // Maximised, the menu opens from the icon in the program's menu bar,
    // where the frame's buttons go too.
    if (isMaximized()) {
        system_menu();
        auto* main = qobject_cast<QMainWindow*>(window());
        auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
        QWidget* controls = bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
        if (controls && controls != menu_bar_controls_) {
            if (menu_bar_controls_)
                menu_bar_controls_->removeEventFilter(this);
            menu_bar_controls_ = controls;
            controls->installEventFilter(this);
        }
    }
    tick_system_entries();
    if (WindowRecord* rec = win_record_of(widget())) {
        if (isMaximized())
            rec->maximised = 1;
        else if (!isMinimized())
            rec->maximised = 0;
        // Out of the maximised state, the windows behind may be on screen.
        if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized)
            win_make_uncovered_editboxes();
        if (isMinimized()) {
            win_enable_sysmenu_items(widget());
            post_app_message(WM_APP_MDI_REFRESH, 0, 0);
            if (user_minimise_ && !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
                QMetaObject::invokeMethod(this, &ChildFrame::settleMinimised, Qt::QueuedConnection);
        } else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) {
            // Restored: the sizes seen while minimised laid nothing out
            // (a window opened minimised never was), so lay it out now
            // that the restored size is in place.
            win_post(widget(), WM_APP_DEFERRED_LAYOUT, 0, kLayoutFull);
        }
    }
}

// Minimised by the title bar's button or its menu: with the
// bars shown it goes as the window manager minimises, hidden (reached from
// the bars) and, when it was the active one, with the next window brought up.
void ChildFrame::settleMinimised()
{
    if (!isMinimized())
        return;
    WindowRecord* rec = win_record_of(widget());
    if (!rec || !(opt(OPT_SWITCHBAR_SHOWN) || opt(OPT_TREEBAR_SHOWN)))
        return;
    const bool active = mdiArea() && mdiArea()->activeSubWindow() == this;
    if (active || (isVisible() && !rec->keep_icon))
        win_minimize(widget(), 1);
}

namespace {

// Whether the window is wholly behind the active window, maximised in the
// same MDI area (a frame kept on top stays above it).
bool covered(QWidget* hwnd)
{
    QWidget* active = win_active.get();
    if (!active || active == hwnd || !win_is_mdi_child(hwnd) || !win_is_mdi_child(active))
        return false;
    QWidget* top = win_container(active);
    return top->isVisible() && top->isMaximized() &&
           !(win_container(hwnd)->windowFlags() & Qt::WindowStaysOnTopHint);
}

bool on_screen(QWidget* hwnd)
{
    auto* frame = qobject_cast<ChildFrame*>(win_container(hwnd));
    return hwnd->isVisible() && !win_is_minimised(hwnd) && !(frame && frame->minimising()) &&
           !covered(hwnd);
}

// What a box holds that its remaking keeps.
struct SavedBox {
    std::string text;
    int anchor = 0;
    int position = 0;
    bool present = false;
    bool had_focus = false;
};

SavedBox save_box(QWidget* box, bool whole)
{
    SavedBox s;
    if (!box)
        return s;
    s.present = true;
    s.text = edit_get_text(box);
    if (!whole && s.text.size() > kLongText)
        s.text.resize(kLongText);
    s.anchor = edit_get_anchor(box);
    s.position = edit_get_caret(box);
    // Also while another window is active (a question asked before a
    // paste): the box is the one its window gives the keyboard back to.
    QWidget* top = box->window();
    s.had_focus = box->hasFocus() || (top && top->focusWidget() == box);
    return s;
}

void configure_box(WindowRecord* rec, QWidget* box)
{
    const char* class_name = rec->editbox_kind == 2 ? "RichEdit20A" : "Edit";
    box->setObjectName(QLatin1String(class_name));
    editbox_set_sunken(box, rec->border_style == 3);
    // A line in the frame colour over the box sets it apart from the
    // text above, also while it is empty. Painted by the box itself: a
    // style sheet would give every box a style of its own.
    QColor light, dark;
    if (rec->border_style != 3)
        frame_colours(&light, &dark);
    editbox_set_top_line(box, dark);
    if (rec->font)
        box->setFont(*rec->font);
    int lh = win_line_height(rec);
    box->setMinimumHeight(0);
    box->resize(box->width(), (rec->editbox_mode ? 2 * lh : lh) + rec->editbox_extra);
    box->show();
}

// Makes the window's first or second box anew (or none, when not wanted), of
// the kind the mode and `rows` ask for, with the old box's text, selection
// and focus. A change of kind in a growing window (`swap`) keeps the whole
// text as one undo step, and the old box's place and colours, so that
// nothing moves: the window is laid out again as the new box's lines ask.
void remake_box(WindowRecord* rec, int second, bool wanted, int rows, bool swap, int edited = 0)
{
    QWidget* hwnd = rec->hwnd.get();
    WidgetRef<QWidget>& slot = second ? rec->editbox2 : rec->editbox;
    QWidget* old = slot.get();
    const SavedBox s = save_box(old, swap);
    QWidget* box = nullptr;
    if (wanted) {
        // Made before the old box goes, so that the focus passes straight
        // from one to the other (and no other control hears of it).
        box = editbox_create(hwnd, second, rec->editbox_mode, rows);
        if (swap && old) {
            box->setGeometry(old->geometry());
            box->setPalette(old->palette());
        }
        configure_box(rec, box);
        if (swap && old)
            box->setGeometry(old->geometry());
    }
    if (old && rec->last_focus.get() == old)
        rec->last_focus = swap ? box : nullptr;
    slot = box;
    if (box && s.present) {
        if (swap)
            edit_take_text(box, s.text);
        else
            edit_set_text(box, s.text);
        edit_set_sel(box, s.anchor, s.position);
        // In view what a box that held the text all along would show: the
        // first row (the line edit never scrolled), the caret's after an edit.
        if (swap)
            edit_scroll_home(box, edited);
        if (s.had_focus)
            box->setFocus();
    }
    if (old) {
        if (EditInput* input = edit_input(old))
            input->successor = box;
        destroy_control(old);
    }
}

// The boxes come before the nick list in the window's focus chain, as in a
// window made with them, whenever they are made: a window given the focus
// hands it to its first box.
void order_boxes(WindowRecord* rec)
{
    QWidget* list = rec->listbox.get();
    if (!list)
        return;
    QWidget* first = rec->editbox.get();
    QWidget* second = rec->editbox2.get();
    if (first && second)
        QWidget::setTabOrder(first, second);
    if (QWidget* last = second ? second : first)
        QWidget::setTabOrder(last, list);
}

// A growing window's box wants the other kind.
void box_kind_wanted(QWidget* box, int rows, int edited)
{
    WindowRecord* rec = editbox_record(box);
    if (!rec || rec->editbox_mode != 2 || !rec->hwnd.get())
        return;
    const int index = editbox_index(rec, box);
    if (index < 0 || edit_kind(box) == (rows ? 2 : 1))
        return;
    remake_box(rec, index, true, rows, true, edited);
    order_boxes(rec);
}

int create_editboxes(WindowRecord* rec, int flags, bool now)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    QWidget* hwnd = rec->hwnd.get();
    // An editbox is a good share of a window's memory: a window that has not
    // been on screen yet waits for its first showing to make one.
    const bool later = !now && !on_screen(hwnd);
    rec->editbox_extra = rec->border_style == 3 ? 3 : 1;
    // A growing box that holds text is made multi-line (it goes back to a
    // single line when emptied).
    auto rows_of = [](QWidget* box) { return box && edit_get_length(box) > 0 ? 1 : 0; };

    if ((flags & 1) && later && !rec->editbox.get()) {
        rec->editbox_later |= 1;
    } else if (flags & 1) {
        rec->editbox_later &= ~1;
        remake_box(rec, 0, true, rows_of(rec->editbox.get()), false);
    }

    // The second editbox of a channel.
    if ((flags & 2) || (flags & 1)) {
        bool wanted = rec->type == kWinChannel && rec->editbox2_wanted;
        if (wanted && rec->editbox2_when_mode)
            wanted = own_nick_has_prefix(rec, rec->editbox2_prefixes);
        rec->editbox_later &= ~2;
        if (wanted && later && !rec->editbox2.get()) {
            rec->editbox_later |= 2;
            return 1;
        }
        remake_box(rec, 1, wanted, rows_of(rec->editbox2.get()), false);
    }
    order_boxes(rec);
    return 1;
}

}  // namespace

int win_create_editbox(WindowRecord* rec, int flags)
{
    return create_editboxes(rec, flags, false);
}

int win_make_later_editboxes(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get() || !rec->editbox_later)
        return 0;
    const int flags = rec->editbox_later;
    rec->editbox_later = 0;
    // The window was not on screen: the nick list held the focus only for
    // want of a box, not by the user's choice, and gives it back.
    if (rec->listbox.get() && rec->last_focus.get() == static_cast<QWidget*>(rec->listbox.get()))
        rec->last_focus = nullptr;
    // The second box alone is made without touching the first.
    create_editboxes(rec, (flags & 1) ? 1 : 2, true);
    win_layout(rec->hwnd.get(), kLayoutFull);
    return rec->editbox.get() || rec->editbox2.get() ? 1 : 0;
}

int win_make_editboxes_if_seen(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get() || !rec->editbox_later || !on_screen(rec->hwnd.get()))
        return 0;
    QWidget* hwnd = rec->hwnd.get();
    const int made = win_make_later_editboxes(rec);
    // The boxes of the active window take the keyboard, as they would have
    // had they been there at its activation: also from the nick list, which
    // had it only for want of a box.
    if (made && win_is_record(rec) && win_active.get() == hwnd) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* box = rec->editbox.get();
        if (box && (!focus || focus == hwnd || focus == static_cast<QWidget*>(rec->listbox.get())))
            box->setFocus();
        else
            win_focus_input(hwnd);
    }
    return made;
}

namespace {
// Some window gave up its boxes (they may wait still); a look for windows
// back on screen is due when the event loop runs next.
bool g_boxes_given_up = false;
bool g_uncovered_look_due = false;
}  // namespace

int win_release_unseen_editboxes(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->hwnd.get() || !win_is_mdi_child(rec->hwnd.get()) ||
        on_screen(rec->hwnd.get()))
        return 0;
    // A box gives nothing up: empty, nothing to undo, not where the keys go
    // and not where they went last (the nick list keeps a focus it was given).
    QWidget* last = rec->last_focus.get();
    int released = 0;
    for (int second = 0; second < 2; ++second) {
        WidgetRef<QWidget>& slot = second ? rec->editbox2 : rec->editbox;
        QWidget* box = slot.get();
        if (!box || edit_get_length(box) != 0 || edit_has_undo(box) || edit_is_read_only(box) ||
            box->hasFocus() || (last && last != box))
            continue;
        if (last == box)
            rec->last_focus = nullptr;
        slot = nullptr;
        destroy_control(box);
        rec->editbox_later |= second ? 2 : 1;
        released = 1;
        g_boxes_given_up = true;
    }
    return released;
}

namespace {

void make_uncovered_editboxes()
{
    g_uncovered_look_due = false;
    // Behind a maximised active window nothing came out.
    QWidget* active = win_active.get();
    if (active && win_is_mdi_child(active) && win_container(active)->isMaximized())
        return;
    bool waiting = false;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!rec->editbox_later || !rec->hwnd.get() || !win_is_mdi_child(rec->hwnd.get()))
            continue;
        win_make_editboxes_if_seen(rec);
        if (win_is_record(rec) && rec->editbox_later)
            waiting = true;
    }
    g_boxes_given_up = waiting;
}

}  // namespace

void win_make_uncovered_editboxes()
{
    if (!g_boxes_given_up || g_uncovered_look_due || !qApp)
        return;
    g_uncovered_look_due = true;
    QTimer::singleShot(0, qApp, make_uncovered_editboxes);
}

void editbox_relayout(WindowRecord* rec, int)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return;
    QWidget* focus = QApplication::focusWidget();
    bool focus_here = focus && rec->hwnd->isAncestorOf(focus);
    win_create_editbox(rec, 3);
    win_layout(rec->hwnd.get(), kLayoutFull);
    if (focus_here && rec->editbox.get())
        rec->editbox->setFocus();
}

namespace {
int g_prefix_listener = 0;
int g_kind_listener = 0;
int g_menu_listener = 0;

// A channel's input boxes offer their options dialog at the end of their
// right-click menu.
void box_menu_opening(QWidget* box, QMenu* menu)
{
    const WindowRecord* rec = editbox_record(box);
    if (!rec || rec->type != kWinChannel || !menu)
        return;
    menu->addSeparator();
    QAction* options = menu->addAction(QString::fromUtf8(text_load_string(6121)));
    options->setObjectName(QStringLiteral("editboxOptions"));
    QPointer<QWidget> from(box);
    QObject::connect(options, &QAction::triggered, options, [from] {
        // The box (and its window) may be gone by the time it is picked.
        WindowRecord* now = from ? editbox_record(from) : nullptr;
        if (win_is_record(now))
            editbox_options_dlg(now);
    });
}
}  // namespace

void child_widgets_install()
{
    editbox_kind_wanted.add_once(g_kind_listener, kEditboxKindRemake, box_kind_wanted);
    editbox_menu_opening.add_once(g_menu_listener, kEditboxMenuOptions, box_menu_opening);
    irc_own_prefix_changed.add_once(g_prefix_listener, kOwnPrefixEditbox,
                                    [](WindowRecord* rec) { editbox_relayout(rec, 0); });
}
