// The transfer fixture with a status window on the connection and the
// lines printed anywhere kept in order; the lock options and the file-server
// warning switch are put back after each test.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dcc_window_fixture.h"
#include "core/main_settings.h"
#include "irc/dispatch/dispatcher.h"
#include "model/line_buffer.h"
#include "app/locks.h"

class DccStatusTest : public DccWindowTest {
protected:
    int saved_flags_ = 0;
    int saved_warn_ = 0;
    int printed_ = -1;
    std::vector<std::string> shown;  // the lines printed in any window

    void SetUp() override
    {
        DccWindowTest::SetUp();
        saved_flags_ = lock_options.flags;
        saved_warn_ = main_settings.warn_fserve;
        main_settings.warn_fserve = 0;
        WindowOpenRequest req;
        req.name = "Status";
        req.type = kWinStatus;
        req.conn = conn;
        conn->status_window = win_open(req);
        ASSERT_TRUE(conn->status_window);
        line_printed.add_once(printed_, 0, [this](const LinePrinted& l) {
            if (l.event == kPrintStored && l.first_part && !l.separator)
                shown.emplace_back(l.text);
        });
    }
    void TearDown() override
    {
        line_printed.drop(printed_);
        lock_options.flags = saved_flags_;
        main_settings.warn_fserve = saved_warn_;
        DccWindowTest::TearDown();
    }
    bool window_named(const std::string& name) const
    {
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->name == name)
                return true;
        return false;
    }
    bool was_shown(const std::string& text) const
    {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
    // A fresh connection with its status window, in place of the last.
    void fresh_conn()
    {
        clear();
        new_conn();
        ASSERT_TRUE(conn);
        WindowOpenRequest req;
        req.name = "Status";
        req.type = kWinStatus;
        req.conn = conn;
        conn->status_window = win_open(req);
        ASSERT_TRUE(conn->status_window);
        irc_dispatch_line(":srv 005 me CHANTYPES=# :are supported", conn);
    }
};
