#include "app/popup_menubar.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <string>

#include "model/connection.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "platform/frame_timers.h"
#include "script/popups.h"

namespace {

constexpr std::size_t kTitleLimit = 256;

QPointer<QMenu> g_menu;

QString qtext(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The popup record of the menu: kind 11, for the active window.
void set_context()
{
    menu_popup_reset_for_active_window();
    popup_context.kind_name = "menubar";
    popup_context.kind = kPopupMenubar;
}

// A picked item: the frame serves it once the menu has closed.
void pick(int id)
{
    if (popup_context.kind != kPopupMenubar)
        set_context();
    QMetaObject::invokeMethod(
        qApp, [id] { frame_on_command(nullptr, static_cast<uintptr_t>(id), 0); },
        Qt::QueuedConnection);
}

void fill(QMenu* target, const PopupMenu& model)
{
    for (const PopupItem& it : model.items) {
        if (it.type == PopupItem::kSeparator) {
            target->addSeparator();
        } else if (it.type == PopupItem::kSubmenu) {
            QMenu* sub = target->addMenu(popup_caption_shown(it.caption));
            if (it.sub)
                fill(sub, *it.sub);
            sub->menuAction()->setEnabled(!(it.flags & (kMenuGrayed | kMenuDisabled)));
        } else {
            QAction* a = target->addAction(popup_caption_shown(it.caption));
            a->setData(it.id);
            if (it.flags & kMenuChecked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            a->setEnabled(!(it.flags & (kMenuGrayed | kMenuDisabled)));
            const int id = it.id;
            QObject::connect(a, &QAction::triggered, a, [id] { pick(id); });
        }
    }
}

// Where the script menu goes: before the menu that holds "close window"
// (176), on the bar or, while the bar is hidden, in the system menu.
QWidget* container_of(QAction* entry)
{
    QMainWindow* f = frame_window.data();
    if (f && f->menuBar()->actions().contains(entry))
        return f->menuBar();
    QMenu* sys = frame_system_menu();
    if (sys && sys->actions().contains(entry))
        return sys;
    return nullptr;
}

void take_off()
{
    if (!g_menu)
        return;
    QAction* entry = g_menu->menuAction();
    if (QMainWindow* f = frame_window.data())
        f->menuBar()->removeAction(entry);
    if (QMenu* sys = frame_system_menu())
        sys->removeAction(entry);
    g_menu->deleteLater();
    g_menu = nullptr;
}

}  // namespace

int popup_menubar_rebuild(int rebuild, int redraw)
{
    std::string title;
    QMenu* window_menu = frame_menu_find_item(176, nullptr);
    QAction* before = window_menu ? window_menu->menuAction() : nullptr;
    QWidget* holder = before ? container_of(before) : nullptr;
    if (!holder || !popup_menubar_sources(&title)) {
        take_off();
        return 0;
    }
    if (!g_menu) {
        g_menu = new QMenu(frame_window.data());
        g_menu->setObjectName(QStringLiteral("scriptMenu"));
        QObject::connect(g_menu.data(), &QMenu::aboutToShow, g_menu.data(),
                         [] { popup_menubar_rebuild(1, 0); });
        // The end of its menu loop: without a command the popup goes a
        // second later, as a window's popup does.
        QObject::connect(g_menu.data(), &QMenu::aboutToHide, g_menu.data(), [] {
            if (popup_context.kind == kPopupMenubar)
                frame_start_timer(FRAME_TIMER_POPUP);
        });
    }
    if (rebuild) {
        g_menu->clear();
        set_context();
        PopupMenu model = popup_build_menubar(popup_context.window.data(), popup_context.conn, &title);
        // A caption's script may have loaded another menu-bar file, unloaded
        // a script or made the menus again: the menu, its title and its place
        // are taken from what is there now.
        if (!g_menu)
            return 0;
        window_menu = frame_menu_find_item(176, nullptr);
        before = window_menu ? window_menu->menuAction() : nullptr;
        holder = before ? container_of(before) : nullptr;
        if (!holder || !popup_menubar_sources(&title)) {
            take_off();
            return 0;
        }
        fill(g_menu, model);
    } else if (g_menu->isEmpty()) {
        QAction* none = g_menu->addAction(QString::fromUtf8(text_load_string(3841)));
        none->setData(kPopupPlaceholderId);
        none->setEnabled(false);
    }
    if (title.empty())
        title = kProgramVersionText;
    if (title.size() > kTitleLimit)
        title = title.substr(0, utf8_cut_length(title, kTitleLimit)) + "...";  // whole characters only
    const QString shown = qtext(title);
    QAction* entry = g_menu->menuAction();
    const QList<QAction*> actions = holder->actions();
    const int at = static_cast<int>(actions.indexOf(before));
    if (at > 0 && actions[at - 1] == entry) {
        if (g_menu->title() != shown)
            g_menu->setTitle(shown);
    } else {
        if (QMainWindow* f = frame_window.data())
            f->menuBar()->removeAction(entry);
        if (QMenu* sys = frame_system_menu())
            sys->removeAction(entry);
        g_menu->setTitle(shown);
        holder->insertAction(before, entry);
    }
    if (redraw)
        holder->update();
    return 1;
}
