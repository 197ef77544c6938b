#pragma once
// Waits, on the event loop, for the modal dialog the next step opens and
// acts on it once. The waiting timers hold the step; the step holds itself
// only weakly, so nothing is left behind once it has acted.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

inline void when_modal(std::function<void(QWidget*)> act)
{
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = step;
    *step = [act = std::move(act), weak] {
        auto self = weak.lock();
        QWidget* m = QApplication::activeModalWidget();
        if (!m) {
            QTimer::singleShot(10, [self] { (*self)(); });
            return;
        }
        act(m);
    };
    QTimer::singleShot(0, [step] { (*step)(); });
}
