// An Xvfb server of a test's own on a display it picks itself, for a test
// that runs itself again as a child on a real X display. The server is
// stopped when the object goes.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <string>

class XvfbDisplay {
public:
    // Starts the server; display() is empty when Xvfb is missing or gave no
    // display within ten seconds.
    XvfbDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        // -displayfd makes Xvfb pick a free display and write its number.
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000))
            return;
        std::string number;
        QElapsedTimer t;
        t.start();
        while (number.find('\n') == std::string::npos && t.elapsed() < 10000 &&
               server_.state() == QProcess::Running) {
            server_.waitForReadyRead(200);
            number += server_.readAllStandardOutput().toStdString();
        }
        if (number.find('\n') != std::string::npos)
            display_ = ":" + QString::fromStdString(number.substr(0, number.find('\n')));
    }

    ~XvfbDisplay()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const QString& display() const { return display_; }

    static bool installed() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

private:
    QProcess server_;
    QString display_;
};
