// Shared set-up of the transfer-window and dialog tests: an offscreen frame
// with its MDI client, every subsystem joined as the program joins them, a
// connection, and transfer windows opened through the window manager with
// their transfer record filled as the transfers fill it.
#pragma once

#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "app/frame_proc.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "platform/app_messages.h"
#include "app/window_open.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "dcc/dcc_transfer.h"
#include "display/edit_control.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "model/window_requests.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"

class DccWindowTest : public ::testing::Test {
protected:
    HookGuard hooks_;
    // Offers are asked about without the file warning first, unless a test
    // turns it on; the setting is put back after each test.
    SavedValues<int> saved_warn_dcc_{main_settings.warn_dcc};
    TempSettingsDir settings{"kest_dccwin_"};
    QPointer<QMainWindow> frame;
    TestWire wire;
    QPointer<QMainWindow> saved_frame;
    Connection* conn = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        test_frame_mdi(frame);
        clear();
        frame_proc_install();
        options_reset();
        app_install_subsystems();
        // The frame takes the posted messages, as the program's does.
        saved_frame = frame_window;
        frame_window = frame.data();
        app_messages_set_frame(frame.data());
        main_settings.warn_dcc = 0;
        new_conn();
        ASSERT_TRUE(conn);
    }
    // A registered connection on an open link (what it sends goes to the
    // wire) with a local address for offers.
    void new_conn()
    {
        conn = conn_new_with_status(conn_list);
        if (!conn)
            return;
        conn->connected = 1;
        wire.attach(conn);
        conn->registered = 1;
        conn->live_identity[2] = "me";
        conn->local_ip = 0x7f000001;
    }
    // Types a line into the status window's input box and presses Enter.
    void type(const std::string& line)
    {
        WindowRecord* status = win_record_of(conn->status_window.data());
        ASSERT_TRUE(status && status->editbox.get());
        QWidget* box = status->editbox.get();
        box->setFocus();
        edit_replace(box, 0, kEditEnd, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        test_drain_events();
    }
    // The port of the last offer of this kind ("SEND" or "CHAT") to dave on
    // the wire, 0 when none.
    int offered_port(const char* kind)
    {
        const std::regex offer(std::string("^PRIVMSG dave :\x01" "DCC ") + kind + " \\S+ \\d+ (\\d+)");
        int port = 0;
        for (const std::string& line : wire.lines()) {
            std::smatch m;
            if (std::regex_search(line, m, offer))
                port = std::stoi(m[1]);
        }
        return port;
    }
    // Runs the program's events (and `each` between rounds) until `done`;
    // false when it is not done within 20 seconds.
    static bool wait_until(const std::function<bool()>& done, const std::function<void()>& each = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            if (each)
                each();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void TearDown() override
    {
        clear();
        app_messages_set_frame(nullptr);
        frame_window = saved_frame;
        delete frame.data();
        test_drain_events();
    }
    static void clear()
    {
        for (Connection* c = conn_list; c; c = c->next)
            c->socket = -1;
        win_close_all();
        conn_free_all();
        while (win_list)
            win_record_free(win_list);
        win_active = nullptr;
        test_drain_events();
    }

    // A transfer window as the transfers open one, with its record.
    DccTransfer* open_transfer(int kind, const std::string& nick, const std::string& file, std::int64_t size)
    {
        WindowOpenRequest req;
        req.name = (kind == kDccSend ? "Send " : "Get ") + nick + " " + file;
        req.type = kWinTransfer;
        req.subtype = kind;
        req.conn = conn;
        QWidget* hwnd = win_open(req);
        WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
        if (!rec)
            return nullptr;
        DccTransfer& t = rec->state_slots.get(dcc_transfer_slot);
        t.kind = kind;
        t.window = rec;
        t.conn = conn;
        t.nick = nick;
        t.file = file;
        t.folder = settings.path();
        t.size = size;
        hwnd->resize(460, 340);
        dcc_transfer_opened.fire(&t);
        test_drain_events();
        return &t;
    }
};
