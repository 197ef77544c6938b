#include "app/modal_guard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Whether the window is a modal one that has no business being minimised.
bool keeps_up(const QWidget* w)
{
    return w->isWindow() && w->isModal() && !w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

void bring_back(QWidget* dialog)
{
    if (!dialog->isVisible() || !dialog->isMinimized() || !keeps_up(dialog))
        return;
    // The windows it belongs to first: the window manager takes them down
    // with their dialog.
    for (QWidget* owner = dialog->parentWidget(); owner; owner = owner->parentWidget()) {
        owner = owner->window();
        if (owner->isMinimized())
            owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
    }
    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    dialog->raise();
    dialog->activateWindow();
}

class ModalGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isMinimized() && keeps_up(w)) {
                // Not inside the state change itself: the window system is
                // still telling its own story.
                QPointer<QWidget> dialog = w;
                QTimer::singleShot(0, this, [dialog] {
                    if (dialog)
                        bring_back(dialog);
                });
            }
        }
        return false;
    }
};

QPointer<ModalGuard> g_guard;

}  // namespace

void modal_guard_install()
{
    if (g_guard || !QCoreApplication::instance())
        return;
    g_guard = new ModalGuard;
    g_guard->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_guard);
}

void modal_guard_uninstall()
{
    if (!g_guard)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(g_guard);
    delete g_guard.data();
    g_guard = nullptr;
}
