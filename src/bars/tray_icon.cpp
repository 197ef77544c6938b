/*
 * Keeps the program's notification-area icon and its popup menu, and moves the main window between
 * the desktop and that icon. tray_icon_update is the one switch through which the icon is added,
 * hidden, flashed, refreshed and retitled; the minimise, restore and click paths all go through it
 * and share the file-local TrayState. The picture comes from tray_icon_frame: the user's icon
 * file, a ring of eleven dots while the current link is busy, or a face whose two lamps follow
 * link activity, drawn by tray_frame_image. tray_activity_install ties all of this to the frame's
 * and links' signals, and tray_activity_uninstall drops those listeners again.
 */
#include "bars/tray_icon.h"
#include "app/frame_menu.h"
#include "app/menu_lists.h"
#include "app/popup_menus.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cmath>
#include <memory>

#include "app/child_widgets.h"
#include "model/connection.h"
#include "app/startup.h"
#include "app/window_ops.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/random.h"
#include "display/flashing.h"
#include "display/window_queries.h"
#include "irc/link/close.h"
#include "app/frame_proc.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"

// Filled in elsewhere; every hook is checked before it is called, so an empty hook counts as "not
// locked", "no dialog" or "windows not hidden".
TrayLockHooks tray_lock_hooks;

namespace {

// shown is 1 while the icon is visible; flash is 1 from TRAY_FLASH_ON to TRAY_FLASH_OFF and holds
// back TRAY_ADD and TRAY_REFRESH; reentry guards tray_callback; activity holds value 1 (set by
// kind 1) and value 2 (set by kind 2); last_minimised stays -1 until tray_follow_frame_state first
// looks.
struct TrayState {
    int shown = 0;
    int flash = 0;
    int reentry = 0;
    int activity = 0;                 // two bits
    int anim_frame = 1;               // connecting animation, 1..11
    int last_minimised = -1;          // the frame's state as last seen
    QPointer<QSystemTrayIcon> icon;
    std::unique_ptr<QTimer> restore_timer;  // frame timer 128
    QPointer<QMenu> popup;
};
TrayState tray;

QMainWindow* frame()
{
    return frame_window.data();
}

// True only when the application object is a QApplication, so a run without widgets makes no icon
// and no menu.
bool gui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The user's icon file at its configured index wins when it loads; a file that fails falls through
// to the drawn frame, and a frame with no drawing (strip 0) falls back to the program's icon 1.
QIcon tray_icon_image()
{
    if (!main_settings.trayicon_file.empty()) {
        QIcon custom = img_load_icon(main_settings.trayicon_file, opt(OPT_TRAY_ICON_INDEX), 1);
        if (!custom.isNull())
            return custom;
    }
    const TrayFrame f = tray_icon_frame();
    const QImage image = tray_frame_image(f.strip, f.frame);
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    return img_load_icon(std::string(), 1, 1);
}

// A link that is connecting, or connected and not yet registered.
bool link_busy(const Connection* c)
{
    return conn_is_connecting(c) || (conn_is_connected(c) && !c->registered);
}

void stop_restore_timer()
{
    if (tray.restore_timer)
        tray.restore_timer->stop();
}

// Made on first need and parented to qApp; the QPointer goes null when tray_free deletes it.
// Trigger, DoubleClick and Context map to messages 1, 2 and 3 of tray_callback, other reasons are
// ignored; the icon is the connection's context, so the lambda goes with it.
QSystemTrayIcon* ensure_icon()
{
    if (!tray.icon && gui()) {
        tray.icon = new QSystemTrayIcon(qApp);
        QObject::connect(tray.icon.data(), &QSystemTrayIcon::activated, tray.icon.data(),
                         [](QSystemTrayIcon::ActivationReason r) {
                             if (r == QSystemTrayIcon::Trigger)
                                 tray_callback(1);
                             else if (r == QSystemTrayIcon::DoubleClick)
                                 tray_callback(2);
                             else if (r == QSystemTrayIcon::Context)
                                 tray_callback(3);
                         });
    }
    return tray.icon.data();
}

// Clears only the minimised bit, so a maximised frame comes back maximised; the show() undoes the
// hide() of a minimise to the tray.
void frame_show_restored()
{
    QMainWindow* f = frame();
    if (!f)
        return;
    if (f->isMinimized())
        f->setWindowState((f->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (f->isHidden())
        f->show();
}

// 1 only when the hook exists and reports a lock.
int program_locked()
{
    return tray_lock_hooks.locked && tray_lock_hooks.locked() ? 1 : 0;
}

// The lock's password dialog, when it is up, comes to the front: 1 then.
int lock_dialog_to_front()
{
    QWidget* d = tray_lock_hooks.dialog ? tray_lock_hooks.dialog() : nullptr;
    if (!d)
        return 0;
    d->raise();
    d->activateWindow();
    return 1;
}

// Ctrl with a minimise locks the program first (the frame's lock request
// with the stored password, else the one the user sets now): 1 when locked.
int lock_for_minimise()
{
    // An open password dialog also returns 0, so the caller treats the minimise as refused rather
    // than asking twice.
    if (lock_dialog_to_front())
        return 0;
    return send_app_message(WM_APP_LOCK_PASSWORD, 0, 1) ? 1 : 0;
}

// A locked program is restored only with the password: 1 when it may go
// on (given right, or not locked).
int unlock_for_restore()
{
    if (lock_dialog_to_front())
        return 0;
    if (!program_locked())
        return 1;
    return send_app_message(WM_APP_LOCK_PASSWORD, 0, 2) ? 1 : 0;
}

// While the program is locked, its windows on the desktop go down with
// the main window.
void minimise_desktop_windows()
{
    if (!program_locked())
        return;
    // Walks every window record and minimises only visible top-level windows other than the frame
    // that are not minimised already.
    for (WindowRecord* r = win_list; r; r = r->next) {
        QWidget* w = r->hwnd.get();
        if (w && w->isWindow() && w != frame() && w->isVisible() && !w->isMinimized())
            w->showMinimized();
    }
}

// A connection's entry: its network, else its server, else its window's name.
std::string label_of(const Connection* c, const WindowRecord* status)
{
    if (!c->network.empty())
        return c->network;
    if (!c->server_name.empty())
        return c->server_name;
    return status->name;
}

}  // namespace

// The title is first cut to 63 bytes, and anything over 54 bytes is cut back to whole UTF-8
// characters within 54 bytes plus "...", at most 57 bytes. Example: a 60-byte title becomes at
// most 54 bytes and "..."; an empty title gives the fixed default name.
std::string tray_tip_text(const std::string& title)
{
    std::string tip = title.empty() ? std::string("Kest") : title;
    if (tip.size() > 63)
        tip.resize(63);
    if (tip.size() > 54)
        tip = tip.substr(0, utf8_cut_length(tip, 54)) + "...";  // whole characters only
    return tip;
}

std::string tray_current_tip()
{
    QMainWindow* f = frame();
    return tray_tip_text(f ? f->windowTitle().toStdString() : std::string("Kest"));
}

// Returns 1 when the operation took effect. TRAY_ADD reports the current shown flag without doing
// anything while shown or flashing; TRAY_DELETE hides the icon only when it is not kept always and
// then falls into TRAY_REMOVE; TRAY_MESSAGE just reports whether the icon is shown.
int tray_icon_update(int op)
{
    QSystemTrayIcon* icon = nullptr;
    switch (op) {
    case TRAY_ADD:
        if (tray.shown || tray.flash)
            return tray.shown;
        if (!gui() || !QSystemTrayIcon::isSystemTrayAvailable())
            return 0;
        icon = ensure_icon();
        if (!icon)
            return 0;
        icon->setIcon(tray_icon_image());
        icon->setToolTip(QString::fromStdString(tray_current_tip()));
        icon->show();
        // shown follows isVisible rather than the call, since a tray may refuse the icon.
        tray.shown = icon->isVisible() ? 1 : 0;
        return tray.shown;
    case TRAY_DELETE:
        if (!tray.shown || opt(OPT_TRAY_ICON_ALWAYS))
            return 0;
        [[fallthrough]];
    case TRAY_REMOVE:
        if (!tray.shown)
            return 0;
        if (tray.icon)
            tray.icon->hide();
        tray.shown = 0;
        return 1;
    case TRAY_FLASH_ON:
        if (!tray.shown || !tray.icon)
            return 0;
        tray.icon->setIcon(tray_flash_image());
        tray.icon->setToolTip(QString::fromStdString(tray_current_tip()));
        tray.flash = 1;
        return 1;
    case TRAY_FLASH_OFF:
        // Cleared before the checks, so a flash that ends while the icon is gone cannot keep
        // blocking a later TRAY_ADD.
        tray.flash = 0;
        if (!tray.shown || !tray.icon)
            return 0;
        tray.icon->setIcon(tray_icon_image());
        tray.icon->setToolTip(QString::fromStdString(tray_current_tip()));
        return 1;
    case TRAY_REFRESH:
        // Skipped while flashing so the flash picture stays until TRAY_FLASH_OFF.
        if (!tray.shown || tray.flash || !tray.icon)
            return 0;
        tray.icon->setIcon(tray_icon_image());
        tray.icon->setToolTip(QString::fromStdString(tray_current_tip()));
        return 1;
    case TRAY_TIP:
        if (!tray.shown || !tray.icon)
            return 0;
        tray.icon->setToolTip(QString::fromStdString(tray_current_tip()));
        return 1;
    case TRAY_MESSAGE:
        return tray.shown;
    default:
        return 0;
    }
}

// With delayed_removal the icon is hidden by a single-shot 100 ms timer, made once and reused;
// tray_callback reads its active state as "restore pending", so a click in that window restores
// again instead of minimising. last_minimised is set to 0 first so tray_follow_frame_state sees
// the coming un-minimise as handled.
void tray_restore_main(int delayed_removal)
{
    stop_restore_timer();
    if (tray.shown) {
        if (!delayed_removal) {
            tray_icon_update(TRAY_DELETE);
        } else {
            if (!tray.restore_timer) {
                tray.restore_timer = std::make_unique<QTimer>();
                tray.restore_timer->setSingleShot(true);
                QObject::connect(tray.restore_timer.get(), &QTimer::timeout, [] { tray_icon_update(TRAY_DELETE); });
            }
            tray.restore_timer->start(100);
        }
    }
    QMainWindow* f = frame();
    if (!f)
        return;
    tray.last_minimised = 0;
    frame_show_restored();
    // With a modal dialog up, the frame is shown but not raised, and the active child is not
    // activated.
    if (!QApplication::activeModalWidget()) {
        f->raise();
        f->activateWindow();
        if (QWidget* top = win_active.get())
            win_op_activate(top, 1);
    }
}

// Returns 1 when it handled the minimise (or a Ctrl lock was refused), 0 when the caller should
// minimise the usual way. Shift inverts the option: with minimise-to-tray on and Shift held,
// to_tray is 0, and unless the icon is kept always the caller minimises normally.
int tray_minimise(int shift, int ctrl)
{
    stop_restore_timer();
    if (ctrl && !lock_for_minimise())
        return 1;  // handled: a refused lock leaves the window up
    int to_tray = opt(OPT_MINIMISE_TO_TRAY) ? 1 : 0;
    if (shift)
        to_tray = !to_tray;
    if (!to_tray && !opt(OPT_TRAY_ICON_ALWAYS))
        return 0;
    if (!tray_icon_update(TRAY_ADD))
        return 0;
    QMainWindow* f = frame();
    if (!f)
        return 0;
    // Set before the state change so tray_follow_frame_state does not act on it a second time.
    tray.last_minimised = 1;
    f->setWindowState(f->windowState() | Qt::WindowMinimized);
    if (to_tray)
        f->hide();
    minimise_desktop_windows();
    return 1;
}

// Reacts to a minimise or restore already made by the window system; with minimise-to-tray on, a
// restore removes the icon (unless kept always) and brings the frame forward.
void tray_on_minimise(int minimised)
{
    QMainWindow* f = frame();
    if (!f)
        return;
    if (minimised)
        minimise_desktop_windows();
    const int always = opt(OPT_TRAY_ICON_ALWAYS);
    if (always) {
        if (!tray.shown)
            tray_icon_update(TRAY_ADD);
        else
            tray_icon_update(TRAY_REFRESH);
    }
    if (opt(OPT_MINIMISE_TO_TRAY)) {
        if (!minimised) {
            tray_icon_update(TRAY_DELETE);
            tray_restore_main(0);
        } else {
            // Hidden only when the icon is there to bring it back.
            if (tray.shown || tray_icon_update(TRAY_ADD))
                f->hide();
        }
    } else if (tray.shown && !(always && !minimised)) {
        tray_icon_update(TRAY_REMOVE);
    }
}

// Runs on each activation change and acts only when the frame's minimised flag differs from the
// last one seen; the first call just records it.
void tray_follow_frame_state()
{
    QMainWindow* f = frame();
    if (!f)
        return;
    const int minimised = f->isMinimized() ? 1 : 0;
    if (tray.last_minimised == -1) {
        tray.last_minimised = minimised;
        return;
    }
    if (minimised == tray.last_minimised)
        return;
    tray.last_minimised = minimised;
    if (minimised && gui() && (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) {
        // Ctrl+minimise: the lock is asked once the state change is over;
        // a refused lock brings the main window back.
        QTimer::singleShot(0, qApp, [] {
            QMainWindow* w = frame();
            if (!w || !w->isMinimized())
                return;
            if (lock_for_minimise()) {
                tray_on_minimise(1);
                return;
            }
            tray.last_minimised = 0;
            frame_show_restored();
        });
        return;
    }
    tray_on_minimise(minimised);
}

// Message 1 is a single click, 2 a double click and 3 the context request; the single-click option
// picks which click toggles the window. Ignored while a modal dialog is up or while a call is
// still running, for instance inside the lock's dialog.
void tray_callback(int message)
{
    if (tray.reentry || QApplication::activeModalWidget())
        return;
    tray.reentry = 1;
    const int single = opt(OPT_TRAY_SINGLE_CLICK);
    if (message == 3) {
        if (QMenu* m = tray_popup())
            m->popup(QCursor::pos());
    } else if ((message == 1 && single) || (message == 2 && !single)) {
        QMainWindow* f = frame();
        const bool pending = tray.restore_timer && tray.restore_timer->isActive();
        const bool in_view = f && f->isVisible() && !f->isMinimized() && f->isActiveWindow();
        // The frame counts as in view only when visible, not minimised, active and no delayed
        // restore is pending; then the click minimises it (to the tray when tray_minimise takes
        // it), otherwise it restores after an unlock.
        if (!pending && in_view) {
            if (!tray_minimise(0, 0))
                f->showMinimized();
        } else if (unlock_for_restore()) {
            tray_restore_main(1);
        }
    }
    tray.reentry = 0;
}

// Built anew on each call; the old menu is deleted later because it may still be closing. Returns
// null without widgets. Every item asks for the password again before it acts.
QMenu* tray_popup()
{
    menu_popup_reset();
    if (tray.popup)
        tray.popup->deleteLater();
    if (!gui())
        return nullptr;
    auto* m = new QMenu;
    tray.popup = m;
    m->setObjectName("trayPopup");
    auto command = [](int id) {
        return [id] {
            if (!unlock_for_restore())
                return;
            if (id == 2009) {
                frame_close(0);
                return;
            }
            // The fixed items stand for main-menu commands.
            static const int kMainCommands[][2] = {{104, 7}, {102, 0}, {159, 0}, {142, 0}, {150, 0},
                                                   {151, 0}, {152, 0}, {131, 1}, {132, 1}};
            // Items 2000..2008 index the table by id - 2000: id 2003 picks row 3, so
            // frame_on_command gets 142 and argument 0.
            if (id >= 2000 && id <= 2008) {
                const int* c = kMainCommands[id - 2000];
                frame_on_command(nullptr, static_cast<uintptr_t>(c[0]), c[1]);
                return;
            }
            frame_on_command(nullptr, static_cast<uintptr_t>(id), 0);
        };
    };
    auto add = [&](int text_id, int id) {
        QAction* a = m->addAction(QString::fromUtf8(text_load_string(text_id)));
        a->setData(id);
        QObject::connect(a, &QAction::triggered, m, command(id));
        return a;
    };
    // Connect: the recent servers when there are any, as the main menu
    // lists them (their items run the main menu's commands).
    QMenu* servers = menu_build_servers_popup();
    // The servers submenu is used only when some enabled action carries data 7000 or more;
    // otherwise one plain item with id 2000 stands in.
    bool listed = false;
    for (QAction* a : servers ? servers->actions() : QList<QAction*>())
        listed = listed || (a->data().toInt() >= 7000 && a->isEnabled());
    if (listed)
        m->addMenu(QString::fromUtf8(text_load_string(5601)))->addActions(servers->actions());
    else
        add(5602, 2000);
    bool live = false;
    for (Connection* c = conn_list; c; c = c->next)
        live = live || conn_is_live(c);
    // Enabled only when at least one connection is live.
    add(5603, 2001)->setEnabled(live);
    m->addSeparator();
    add(5604, 2002);
    m->addSeparator();
    add(5605, 2003);
    add(5606, 2004);
    m->addSeparator();
    add(5607, 2005);
    add(5608, 2006);
    m->addSeparator();
    add(5609, 2007);
    add(5610, 2008);
    m->addSeparator();
    // Window items are numbered from 2010 in their data only; their own handlers restore the frame
    // and activate the window held by a QPointer, so a window closed meanwhile is just skipped.
    int id = 2010;
    const bool hide_windows = tray_lock_hooks.hides_windows && tray_lock_hooks.hides_windows();
    for (Connection* c = conn_list; c; c = c->next) {
        WindowRecord* status = win_find_by_type(kWinStatus, c);
        if (!status)
            continue;
        // Per connection with a status window: the status entry first, then its channels, then its
        // private queries; the lock hook can hide all but the status entries. A check mark shows
        // activity above zero.
        std::vector<WindowRecord*> items{status};
        for (int type : {int(kWinChannel), int(kWinQuery)})
            for (WindowRecord* r = win_list; r && !hide_windows; r = r->next)
                if (r->conn == c && r->type == type && (type != kWinQuery || r->subtype == kQueryPrivate))
                    items.push_back(r);
        for (WindowRecord* r : items) {
            QAction* a = m->addAction(QString::fromStdString(r == status ? label_of(c, status) : std::string(r->name)));
            a->setData(id++);
            a->setCheckable(true);
            a->setChecked(r->activity > 0);
            QPointer<QWidget> target = r->hwnd.get();
            QObject::connect(a, &QAction::triggered, m, [target] {
                if (!unlock_for_restore())
                    return;
                tray_restore_main(1);
                if (target)
                    win_op_activate(target.data(), 1);
            });
        }
        m->addSeparator();
    }
    add(5611, 2009);
    return m;
}

// Bit 0 clears value 1 and bit 1 clears value 2; any other bit clears nothing but still refreshes
// when animation is on.
void tray_activity_clear(int bit)
{
    if (bit == 0 || bit == 1)
        tray.activity &= ~(1 << bit);
    if (opt(OPT_TRAY_ANIMATE_ACTIVITY))
        tray_icon_update(TRAY_REFRESH);
}

// 1 only when the frame is hidden while the icon is shown, that is, minimised to the tray.
int tray_frame_hidden()
{
    QMainWindow* f = frame();
    return f && tray.shown && f->isHidden() ? 1 : 0;
}

// Deletes the popup and the icon (their QPointers go null) and resets the flags, so a later
// tray_follow_frame_state records the frame's state afresh.
void tray_free()
{
    stop_restore_timer();
    tray.restore_timer.reset();
    if (tray.popup)
        delete tray.popup.data();
    if (tray.icon) {
        tray.icon->hide();
        delete tray.icon.data();
    }
    tray.shown = 0;
    tray.flash = 0;
    tray.last_minimised = -1;
}

// ---- The activity icon ----

TrayFrame tray_icon_frame()
{
    // Returns {0, 0} when the user's file loads, {37, 1} with animation off, {36, anim_frame}
    // while the current link is busy and the refresh timer runs, else {37, phase + 1} or {37,
    // phase + 5} once registered. Example: registered with only value 1 in activity gives phase 1
    // and frame 6.
    if (!main_settings.trayicon_file.empty() &&
        !img_load_icon(main_settings.trayicon_file, opt(OPT_TRAY_ICON_INDEX), 1).isNull())
        return {0, 0};
    if (!opt(OPT_TRAY_ANIMATE_ACTIVITY))
        return {37, 1};
    Connection* c = conn_current();
    if (conn_is_live(c) && link_busy(c) && frame_timer_is_running(FRAME_TIMER_TRAY_REFRESH)) {
        if (tray.anim_frame < 1 || tray.anim_frame > 11)
            tray.anim_frame = 1;
        return {36, tray.anim_frame};
    }
    const int phase = tray.activity & 3;
    const bool registered = conn_is_live(c) && conn_is_connected(c) && c->registered;
    return {37, phase + (registered ? 5 : 1)};
}

QIcon tray_flash_image()
{
    // Where the program has no icon 16, its own icon 1 stands in: it still
    // differs from the activity faces, so the blink shows.
    QIcon icon = img_load_icon(std::string(), 16, 1);
    if (icon.isNull())
        icon = img_load_icon(std::string(), 1, 1);
    return icon;
}

QImage tray_frame_image(int strip, int frame)
{
    // Only strip 36 frames 1..11 and strip 37 frames 1..8 are drawn; anything else returns a null
    // image, which tray_icon_image takes as "use the program's icon".
    if (!((strip == 36 && frame >= 1 && frame <= 11) || (strip == 37 && frame >= 1 && frame <= 8)))
        return QImage();
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (strip == 36) {
        // Eleven dots round the face, the frame's one lit.
        for (int i = 0; i < 11; ++i) {
            // Dot i sits i/11 of a turn clockwise from the top, 5.5 pixels from the centre (8, 8);
            // frame N lights dot N - 1 larger.
            const double a = 2 * 3.14159265358979 * i / 11.0;
            const QPointF at(8 + 5.5 * std::sin(a), 8 - 5.5 * std::cos(a));
            p.setPen(Qt::NoPen);
            p.setBrush(i + 1 == frame ? QColor(255, 200, 0) : QColor(90, 90, 110));
            p.drawEllipse(at, i + 1 == frame ? 2.0 : 1.2, i + 1 == frame ? 2.0 : 1.2);
        }
        return img;
    }
    // A face, grey before registration and green after, with two lamps:
    // the left one lit by a line sent, the right one by data received.
    const int phase = (frame - 1) % 4;
    const bool registered = frame >= 5;
    p.setPen(QColor(40, 40, 40));
    p.setBrush(registered ? QColor(60, 170, 80) : QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush((phase & 1) ? QColor(255, 80, 60) : QColor(60, 60, 60));
    p.drawEllipse(QPointF(5, 11), 2.2, 2.2);
    p.setBrush((phase & 2) ? QColor(80, 160, 255) : QColor(60, 60, 60));
    p.drawEllipse(QPointF(11, 11), 2.2, 2.2);
    return img;
}

// kind 1 and 2 report activity and kind 0 a change in a link's state. The ring animation starts at
// frame 1 when any live link is busy and stops when none is.
void conn_arm_tray_activity_timers(int kind)
{
    bool busy = false;
    for (Connection* c = conn_list; c && !busy; c = c->next)
        busy = conn_is_live(c) && link_busy(c);
    // Called on every read and write: the icon is drawn again only when
    // what it shows changes.
    bool changed = false;
    const bool animating = frame_timer_is_running(FRAME_TIMER_TRAY_REFRESH);
    if (!busy && animating) {
        frame_timer_stop(FRAME_TIMER_TRAY_REFRESH);
        changed = true;
    } else if (busy && !animating) {
        tray.anim_frame = 1;
        frame_start_timer(FRAME_TIMER_TRAY_REFRESH);
    }
    if (kind == 1 || kind == 2) {
        const int bit = kind == 1 ? 1 : 2;
        // A value set once stays set until its activity timer runs out; the timer gets 300 ms plus
        // rng_next() modulo 150.
        if (!(tray.activity & bit)) {
            tray.activity |= bit;
            const int delay = 300 + static_cast<int>(std::fmod(rng_next(), 150.0));
            frame_timer_start(kind == 1 ? FRAME_TIMER_TRAY_ACTIVITY0 : FRAME_TIMER_TRAY_ACTIVITY1, delay);
            changed = true;
        }
    }
    if (kind == 0)
        changed = true;  // a link started, closed or registered: its face changes
    // While the animation timer runs its ticks redraw the icon, so no extra refresh is made.
    if (changed && tray.shown && !frame_timer_is_running(FRAME_TIMER_TRAY_REFRESH))
        tray_icon_update(TRAY_REFRESH);
}

// Steps the frame 1..11 and wraps 11 back to 1; the refresh does nothing while the icon is
// flashing.
void tray_animation_step()
{
    if (!opt(OPT_TRAY_ANIMATE_ACTIVITY))
        return;
    tray.anim_frame = tray.anim_frame >= 11 ? 1 : tray.anim_frame + 1;
    tray_icon_update(TRAY_REFRESH);
}

namespace {

// Handles filled by the add_once calls in tray_activity_install and given back to drop by
// tray_activity_uninstall.
int g_activity_listener = 0;
int g_over_listener = 0;
int g_adding_listener = 0;
int g_remove_listener = 0;
int g_activation_listener = 0;
int g_changed_listener = 0;
int g_hidden_listener = 0;
int g_flash_listener = 0;
int g_title_listener = 0;

}  // namespace

// frame_tray_adding answers whether the icon could be added and frame_hidden_asked whether the
// frame sits in the tray; at shutdown the icon is removed and all tray objects freed.
void tray_activity_install()
{
    frame_tray_adding.add_once(g_adding_listener, kTrayAddingIcon, [] { return tray_icon_update(TRAY_ADD) != 0; });
    shutdown_save.add_once(g_remove_listener, kSaveTrayIcon, [] {
        tray_icon_update(TRAY_REMOVE);
        tray_free();
    });
    irc_link_activity.add_once(g_activity_listener, kActivityTray, conn_arm_tray_activity_timers);
    // Timers 130/131 ran out; the icon follows the frame's state and the
    // application's activation.
    frame_tray_activity_over.add_once(g_over_listener, kTrayActivityIcon, tray_activity_clear);
    frame_activation.add_once(g_activation_listener, kActivationTray, [](QWidget*, bool) { tray_follow_frame_state(); });
    frame_activity_changed.add_once(g_changed_listener, kActivityChangedTray, [](bool) { tray_icon_update(TRAY_REFRESH); });
    frame_hidden_asked.add_once(g_hidden_listener, kFrameHiddenTray, [] { return tray_frame_hidden() != 0; });
    frame_set_timer_handler(FRAME_TIMER_TRAY_REFRESH, [](int) { tray_animation_step(); });
    // The icon blinks with a flashing main window; its tip follows the
    // main window's title.
    flash_tray_update.add_once(g_flash_listener, kFlashTrayIcon, [](int op) { tray_icon_update(op); });
    frame_title_changed.add_once(g_title_listener, kFrameTitleTray, [] { tray_icon_update(TRAY_TIP); });
}

// Drops the same nine listeners that tray_activity_install adds, by their stored handles.
void tray_activity_uninstall()
{
    frame_tray_adding.drop(g_adding_listener);
    shutdown_save.drop(g_remove_listener);
    irc_link_activity.drop(g_activity_listener);
    frame_tray_activity_over.drop(g_over_listener);
    frame_activation.drop(g_activation_listener);
    frame_activity_changed.drop(g_changed_listener);
    frame_hidden_asked.drop(g_hidden_listener);
    flash_tray_update.drop(g_flash_listener);
    frame_title_changed.drop(g_title_listener);
}
