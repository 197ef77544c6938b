// A fixture for commands typed into the real status window of a test
// connection, with the subsystems installed and a settings folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/edit_control.h"
#include "display/editbox.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "program/subsystems.h"
#include "script/events/remote_files.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

class StatusTyping : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_status_typing_"};
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        window_test_reset();
        app_install_subsystems();
        remote_files_free_all();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
    }
    void TearDown() override
    {
        remote_files_free_all();
        window_test_reset();
    }
    void type(const std::string& text)
    {
        edit_set_text(status->editbox, text);
        editbox_submit(status, status->editbox.get(), kSubmitNormal | kSubmitAlways, 0);
        window_test_pump();
    }
    // The status window's lines, with or without the separator lines; an
    // empty marker line the window may keep above new lines is not part of
    // what was printed.
    std::vector<std::string> status_lines(bool separators) const
    {
        std::vector<std::string> out;
        for (const StringNode* n = status->lines; n; n = n->next)
            if (!n->text.empty() && (separators || n->text != "-"))
                out.push_back(n->text);
        return out;
    }
};
