// The dispatch step as an application event filter.
#include "app/dispatch.h"

#include "app/child_widgets.h"
#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "app/system_menu.h"
#include "app/window_ops.h"
#include "bars/switchbar.h"
#include "bars/tray_icon.h"
#include "bars/treebar.h"
#include "model/window_record.h"
#include "display/bar_windows.h"
#include "display/function_keys.h"
#include "display/window_queries.h"
#include "core/options.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

struct Modeless {
    QPointer<QWidget> dialog;
    int kind;
};

std::vector<Modeless> g_modeless; // registration order
QPointer<QMdiArea> g_mdi;

class DispatchFilter : public QObject
{
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        int r = frame_dispatch_message(receiver, event);
        return r == DISPATCH_MDI_ACCEL || r == DISPATCH_HANDED_TO_DIALOG;
    }
};

bool g_in_redirect = false;
QPointer<DispatchFilter> g_filter; // owned by the application object

void prune()
{
    std::erase_if(g_modeless, [](const Modeless &m) { return m.dialog.isNull(); });
}

bool is_key_event(const QEvent *e)
{
    return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride;
}

// Whether the receiver is the widget or one of its children.
bool inside(const QObject *widget, const QObject *receiver)
{
    for (const QObject *o = receiver; o && widget; o = o->parent())
        if (o == widget)
            return true;
    return false;
}

// The window record whose control receives a key, or null.
QWidget *window_of_control(QObject *receiver)
{
    for (QObject *o = receiver; o; o = o->parent())
        if (o->isWidgetType() && win_record_of(static_cast<QWidget *>(o)))
            return static_cast<QWidget *>(o);
    return nullptr;
}

// The most pages of a page list that Ctrl+Tab turns through.
constexpr int kPageListMax = 50;

// Ctrl+Tab in a dialog with a page list (control 101: the options dialog,
// the address book): the next page, with Shift the previous one, wrapping;
// the list takes the focus as a click on it would. A dialog without one
// keeps the key.
int dialog_page_key(QWidget *dialog, bool back)
{
    auto *pages = qobject_cast<QListWidget *>(dlg_item(dialog, 101));
    const int count = pages ? std::min(pages->count(), kPageListMax) : 0;
    if (count <= 0)
        return DISPATCH_NORMAL;
    const int row = pages->currentRow() < 0 || pages->currentRow() >= count ? 0 : pages->currentRow();
    pages->setFocus(Qt::TabFocusReason);
    pages->setCurrentRow((row + (back ? count - 1 : 1)) % count);
    return DISPATCH_MDI_ACCEL;
}

int mdi_accelerator(QObject *receiver, QKeyEvent *key)
{
    if (key->type() != QEvent::KeyPress)
        return DISPATCH_NORMAL;
    Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
        return DISPATCH_NORMAL;
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const bool back = (mods & Qt::ShiftModifier) || key->key() == Qt::Key_Backtab;
    // In a dialog of its own Ctrl+Tab turns its pages; while a modal dialog
    // runs, the frame's window keys are out of reach.
    if (QWidget *top = static_cast<QWidget *>(receiver)->window();
        top && (!g_mdi || top != g_mdi->window()) && !window_of_control(receiver)) {
        if (tab)
            if (int r = dialog_page_key(top, back))
                return r;
        if (QApplication::activeModalWidget())
            return DISPATCH_NORMAL;
    }
    // Ctrl+Tab in a window follows the window list while the option is on,
    // desktop windows included.
    if (tab && opt(OPT_CTRL_TAB_SWITCHBAR_ORDER)) {
        if (QWidget *window = window_of_control(receiver)) {
            win_activate_next_in_list(window, back ? 1 : 0);
            return DISPATCH_MDI_ACCEL;
        }
    }
    // Ctrl+F4 in a window on the desktop closes that window, not the active
    // window of the frame behind it; in a window of the frame, its
    // function-key alias (cF4, or sF4 with Shift) takes it when there is one,
    // as the alias of Ctrl+F6 (cF6, sF6) takes that key before the frame's
    // next window.
    if (key->key() == Qt::Key_F4 || key->key() == Qt::Key_F6) {
        QWidget *window = window_of_control(receiver);
        const bool f4 = key->key() == Qt::Key_F4;
        const bool shift = (mods & Qt::ShiftModifier) != 0;
        if (f4 && window && !win_is_mdi_child(window) && !shift) {
            win_op_close(window);
            return DISPATCH_MDI_ACCEL;
        }
        const char *alias = f4 ? (shift ? "sF4 " : "cF4 ") : (shift ? "sF6 " : "cF6 ");
        if (window && fkey_has_alias(alias))
            return DISPATCH_NORMAL;
    }
    if (!g_mdi)
        return DISPATCH_NORMAL;
    QMdiSubWindow *active = g_mdi->activeSubWindow();
    if (!active || !active->isEnabled())
        return DISPATCH_NORMAL;
    const bool shift = mods & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_F4:
        active->close();
        return DISPATCH_MDI_ACCEL;
    case Qt::Key_F6:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        mdi_activate_next(shift || key->key() == Qt::Key_Backtab ? 1 : 0, g_mdi);
        return DISPATCH_MDI_ACCEL;
    default:
        return DISPATCH_NORMAL;
    }
}

// The main window's accelerators with Alt (Alt+K the colours, Alt+O the
// options, ...) win over the menu bar's letters while a window or the
// treebar has the focus. The shortcut question that comes before the key
// is answered "mine", so that the key itself arrives here and is taken.
int main_accelerator(QObject *receiver, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return DISPATCH_NORMAL;
    const int k = key->key();
    if (k < Qt::Key_A || k > Qt::Key_Z)
        return DISPATCH_NORMAL;
    if (!window_of_control(receiver) && !inside(bar_window(BAR_TREEBAR), receiver))
        return DISPATCH_NORMAL;
    const int command = app_accelerator_command(90, kAccelAlt, 'A' + (k - Qt::Key_A));
    if (!command || (command == 176 && !opt(OPT_ALT_Z_CLOSES_WINDOW)))
        return DISPATCH_NORMAL;
    // A held key runs its command once; its repeats open no menu either.
    key->accept();
    if (key->type() == QEvent::KeyPress && !key->isAutoRepeat())
        accel_dispatch('A' + (k - Qt::Key_A), 1, 0);
    return DISPATCH_MDI_ACCEL;
}

// The n-th window of the window list (from 0) that Alt and a digit reach:
// only windows with a switchbar button while the switchbar is on, else only
// windows in the treebar while it is on, else every window.
WindowRecord *window_for_digit(int n)
{
    const bool by_switchbar = switchbar_is_on() != 0;
    const bool by_treebar = !by_switchbar && treebar_is_on() != 0;
    for (WindowRecord *r = win_list; r; r = r->next) {
        if (by_switchbar ? !switchbar_button_shown(r) : by_treebar && !treebar_has_window(r))
            continue;
        if (n-- == 0)
            return r;
    }
    return nullptr;
}

// The window a key stands for: the window of the focused control, or the
// active window when the treebar or the window area has the focus.
QWidget *window_of_key(QObject *receiver)
{
    if (QWidget *window = window_of_control(receiver))
        return window;
    if (inside(bar_window(BAR_TREEBAR), receiver) || inside(g_mdi.data(), receiver))
        return win_active.get();
    return nullptr;
}

// Alt with a window key, wherever the focus is (the script editor keeps Alt
// and a digit for its own files):
//   F1     collapses or expands the switchbar group of the connection of the
//          window that has the focus (of the active window when the treebar
//          has it);
//   -      opens the system menu of the window that has the focus;
//   0      brings the main window back from the tray;
//   1 to 9 activates that window of the window list, or minimises it when
//          it is already the active, visible, unminimised window;
//   Q      in a channel's input box: shows or takes away its second input
//          box, and puts the focus in the second box when there is one.
// Held keys, Ctrl and AltGr (which the toolkit does not report as Alt) pass
// on. The shortcut question that comes before a key is answered "mine" for
// a key that is taken, so that the key itself arrives here.
int alt_window_key(QObject *receiver, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)))
        return DISPATCH_NORMAL;
    const int k = key->key();
    if (!(k >= Qt::Key_0 && k <= Qt::Key_9) && k != Qt::Key_Minus && k != Qt::Key_F1 && k != Qt::Key_Q)
        return DISPATCH_NORMAL;
    if (key->isAutoRepeat())
        return DISPATCH_NORMAL;
    if (QWidget *dialog = dispatch_active_modeless())
        for (const Modeless &m : g_modeless)
            if (m.dialog == dialog && m.kind == MODELESS_SCRIPT_EDITOR)
                return DISPATCH_NORMAL;
    const bool press = key->type() == QEvent::KeyPress;
    if (k == Qt::Key_0) {
        key->accept();
        if (press)
            tray_restore_main(0);
        return DISPATCH_MDI_ACCEL;
    }
    if (k == Qt::Key_F1) {
        QWidget *window = window_of_key(receiver);
        WindowRecord *rec = window ? win_record_of(window) : nullptr;
        WindowRecord *status = rec && rec->type != kWinStatus ? win_find_by_type(kWinStatus, rec->conn) : rec;
        if (!status)
            return DISPATCH_NORMAL;
        key->accept();
        if (press)
            switchbar_toggle_group(status);
        return DISPATCH_MDI_ACCEL;
    }
    if (k == Qt::Key_Q) {
        QWidget *window = window_of_control(receiver);
        WindowRecord *rec = window ? win_record_of(window) : nullptr;
        if (!rec || rec->type != kWinChannel || (!inside(rec->editbox.get(), receiver) && !inside(rec->editbox2.get(), receiver)))
            return DISPATCH_NORMAL;
        key->accept();
        if (press) {
            rec->editbox2_wanted = rec->editbox2_wanted ? 0 : 1;
            editbox_relayout(rec, 0);
            if (QWidget *box = rec->editbox2.get() ? rec->editbox2.get() : rec->editbox.get())
                box->setFocus();
        }
        return DISPATCH_MDI_ACCEL;
    }
    if (k == Qt::Key_Minus) {
        QWidget *window = window_of_control(receiver);
        if (!window)
            return DISPATCH_NORMAL;
        key->accept();
        if (press) {
            // A window on the desktop has the window manager's title bar:
            // its own menu opens at its top left corner.
            if (auto *frame = qobject_cast<ChildFrame *>(win_container(window))) {
                frame->system_menu();
                frame->showSystemMenu();
            } else {
                win_popup_system_menu(win_record_of(window), win_container(window)->mapToGlobal(QPoint(0, 0)));
            }
        }
        return DISPATCH_MDI_ACCEL;
    }
    WindowRecord *rec = window_for_digit(k - Qt::Key_1);
    QWidget *hwnd = rec ? rec->hwnd.get() : nullptr;
    // A disabled window, or any window while a modal dialog holds the
    // program, is passed on.
    if (!hwnd || !win_container(hwnd)->isEnabled() || QApplication::activeModalWidget())
        return DISPATCH_NORMAL;
    key->accept();
    if (press) {
        if (win_active.get() == hwnd && win_op_state(hwnd) == 0)
            win_minimize(hwnd, 1);
        else
            win_activate(hwnd, kActivateForeground);
    }
    return DISPATCH_MDI_ACCEL;
}

// Ctrl with a window key, in a window, the treebar or the window area:
//   N, W   the next channel window after this one in the window list;
//   Q      the next query or DCC chat window likewise (both wrap, and beep
//          when there is no other);
//   T      with the treebar on: the focus into the treebar, or from it back
//          to the active window.
int ctrl_window_key(QObject *receiver, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier)))
        return DISPATCH_NORMAL;
    const int k = key->key();
    if (k != Qt::Key_N && k != Qt::Key_W && k != Qt::Key_Q && k != Qt::Key_T)
        return DISPATCH_NORMAL;
    QWidget *window = window_of_key(receiver);
    if (!window)
        return DISPATCH_NORMAL;
    const bool press = key->type() == QEvent::KeyPress;
    if (k == Qt::Key_T) {
        QWidget *panel = bar_window(BAR_TREEBAR);
        if (!panel || !treebar_is_on())
            return DISPATCH_NORMAL;
        key->accept();
        if (press) {
            if (inside(panel, receiver)) {
                win_activate(window, 0);
                treebar_refresh(nullptr, 0);  // its row shows the active window again
            } else if (QWidget *tree = panel->findChild<QTreeWidget *>()) {
                tree->setFocus(Qt::ShortcutFocusReason);
            }
        }
        return DISPATCH_MDI_ACCEL;
    }
    key->accept();
    if (press) {
        const bool queries = k == Qt::Key_Q;
        WindowRecord *next = win_list_next(win_record_of(window), 0, [queries](const WindowRecord *r) {
            if (!r->hwnd.get())
                return false;
            return queries ? r->type == kWinQuery && (r->subtype == kQueryPrivate || r->subtype == kQueryDccChat)
                           : r->type == kWinChannel;
        });
        if (next)
            win_activate(next->hwnd.get(), 0);
        else
            beep_error(0);
    }
    return DISPATCH_MDI_ACCEL;
}

// A key pressed with Alt that nothing above took types nothing: with Alt a
// key is a command, never text, whatever has the focus (the menu letters
// and the other shortcuts have had their turn before the key comes here).
// Ctrl with Alt, which some layouts use for their third letters, types as
// usual, and keys that type nothing (arrows, Backspace) go their way.
int alt_types_nothing(QKeyEvent *key)
{
    if (key->type() != QEvent::KeyPress)
        return DISPATCH_NORMAL;
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return DISPATCH_NORMAL;
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return DISPATCH_NORMAL;
    key->accept();
    return DISPATCH_MDI_ACCEL;
}

// Alt pressed with nothing else since, or false.
bool g_alt_alone = false;

// While the menu bar is hidden its menus sit in the main window's own
// menu, and the window manager keeps Alt+Space and the title bar: Alt
// pressed and let go by itself in the main window opens that menu, as it
// goes to a shown menu bar. Another key or a click in between ends it.
int alt_alone_key(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        g_alt_alone = false;
        return DISPATCH_NORMAL;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return DISPATCH_NORMAL;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool alt = key->key() == Qt::Key_Alt && !(key->modifiers() & ~Qt::KeyboardModifiers(Qt::AltModifier));
    if (type == QEvent::KeyPress) {
        if (!alt)
            g_alt_alone = false;
        else if (!key->isAutoRepeat())
            g_alt_alone = true;
        return DISPATCH_NORMAL;
    }
    if (!alt || !g_alt_alone)
        return DISPATCH_NORMAL;
    g_alt_alone = false;
    if (win_op_menubar_shown() || !g_mdi || static_cast<QWidget *>(receiver)->window() != g_mdi->window() ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return DISPATCH_NORMAL;
    if (!frame_system_menu_popup())
        return DISPATCH_NORMAL;
    key->accept();
    return DISPATCH_MDI_ACCEL;
}

} // namespace

int accel_dispatch(int key, int alt, int ctrl)
{
    const int command = app_accelerator_command(90, (alt ? kAccelAlt : 0) | (ctrl ? kAccelCtrl : 0), key);
    if (!command || (command == 176 && !opt(OPT_ALT_Z_CLOSES_WINDOW)))
        return 0;
    QMetaObject::invokeMethod(
        qApp, [command] { frame_on_command(nullptr, static_cast<uintptr_t>(command), 8); }, Qt::QueuedConnection);
    return 1;
}

void dispatch_register_modeless(QWidget *dialog, int kind)
{
    if (!dialog)
        return;
    prune();
    for (Modeless &m : g_modeless)
        if (m.dialog == dialog) {
            m.kind = kind;
            return;
        }
    g_modeless.push_back({dialog, kind});
}

void dispatch_unregister_modeless(QWidget *dialog)
{
    std::erase_if(g_modeless, [dialog](const Modeless &m) { return m.dialog.isNull() || m.dialog == dialog; });
}

QWidget *dispatch_active_modeless()
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    for (int kind : {MODELESS_SCRIPT_DIALOG, MODELESS_SCRIPT_EDITOR, MODELESS_ADD_PLAY, MODELESS_PLAY_CENTRE})
        for (const Modeless &m : g_modeless)
            if (m.kind == kind && m.dialog && m.dialog == active && m.dialog->isVisible())
                return m.dialog;
    return nullptr;
}

QWidget *dispatch_modeless_of_kind(int kind)
{
    for (const Modeless &m : g_modeless)
        if (m.kind == kind && m.dialog)
            return m.dialog;
    return nullptr;
}

int dispatch_modeless_kind(const QWidget *dialog)
{
    if (dialog)
        for (const Modeless &m : g_modeless)
            if (m.dialog == dialog)
                return m.kind;
    return -1;
}

void dispatch_set_mdi_area(QMdiArea *area)
{
    g_mdi = area;
}

int frame_dispatch_message(QObject *receiver, QEvent *event)
{
    if (!event || !receiver)
        return DISPATCH_NORMAL;
    // A dialog with a help topic makes it the one F1 opens.
    if (event->type() == QEvent::WindowActivate) {
        if (receiver->isWidgetType())
            if (const int topic = help_topic_of(static_cast<QWidget *>(receiver)); topic >= 0)
                help_topic_current = topic;
        return DISPATCH_NORMAL;
    }
    if (!receiver->isWidgetType())
        return DISPATCH_NORMAL;
    if (int r = alt_alone_key(receiver, event))
        return r;
    if (!is_key_event(event))
        return DISPATCH_NORMAL;
    // F1 in such a dialog opens its topic, Shift+F1 the contents.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int topic = key->key() == Qt::Key_F1 && !(key->modifiers() & Qt::ControlModifier)
                              ? help_topic_of(static_cast<QWidget *>(receiver)->window())
                              : -1;
        if (topic >= 0) {
            key->accept();
            if (!key->isAutoRepeat())
                help_open(std::string(), std::string(), (key->modifiers() & Qt::ShiftModifier) ? 0 : topic);
            return DISPATCH_MDI_ACCEL;
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (int r = alt_window_key(receiver, static_cast<QKeyEvent *>(event)))
            return r;
        if (int r = ctrl_window_key(receiver, static_cast<QKeyEvent *>(event)))
            return r;
    }
    // An open menu runs its own keys (Escape shuts it, a letter picks its
    // item): neither the dialog under it nor the window keys see them.
    if (QWidget *menu = QApplication::activePopupWidget();
        menu && static_cast<QWidget *>(receiver)->window() == menu)
        return DISPATCH_NORMAL;
    // So does a combo box's list that the key itself has just shut (Return
    // picks the item, Escape drops the list): its key is not the dialog's
    // Enter or Escape.
    if (static_cast<QWidget *>(receiver)->window()->windowType() == Qt::Popup)
        return DISPATCH_NORMAL;
    if (QWidget *dialog = dispatch_active_modeless()) {
        auto *target = static_cast<QWidget *>(receiver);
        if (target->window() == dialog || g_in_redirect)
            return DISPATCH_DIALOG;
        // A key aimed elsewhere while the dialog is active belongs to the dialog.
        QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        g_in_redirect = true;
        QCoreApplication::sendEvent(focus, event);
        g_in_redirect = false;
        event->accept(); // taken: it goes no further on its first way
        return DISPATCH_HANDED_TO_DIALOG;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        if (int r = main_accelerator(receiver, static_cast<QKeyEvent *>(event)))
            return r;
    }
    if (int r = mdi_accelerator(receiver, static_cast<QKeyEvent *>(event)))
        return r;
    return alt_types_nothing(static_cast<QKeyEvent *>(event));
}

void dispatch_install()
{
    if (g_filter || !QCoreApplication::instance())
        return;
    g_filter = new DispatchFilter;
    g_filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_filter);
}

void dispatch_uninstall()
{
    if (!g_filter)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(g_filter);
    delete g_filter.data();
    g_filter = nullptr;
}
