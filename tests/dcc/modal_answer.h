// Answers a modal dialog from the event loop it runs: `act` runs once for
// each new modal dialog with the given object name; `shown` counts them.
#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

class Answer {
public:
    Answer(const char* name, std::function<void(QDialog*)> act) : name_(name), act_(std::move(act))
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != name_ || d == last_)
                return;
            last_ = d;
            ++shown;
            act_(d);
        });
        timer_.start();
    }
    int shown = 0;

private:
    QString name_;
    std::function<void(QDialog*)> act_;
    QTimer timer_;
    QPointer<QDialog> last_;
};
