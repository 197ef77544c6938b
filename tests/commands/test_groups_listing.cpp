// /groups typed into the real status window: the listing stands between one
// separator line before it and one after it, the scripts' headers and their
// group lines one under the other, as in any other window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "program/subsystems.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "script/events/remote_files.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

namespace {

class GroupsListing : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_groups_listing_"};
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
    // The status window's lines, separators included; an empty marker line
    // the window may keep above new lines is not part of what was printed.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const StringNode* n = status->lines; n; n = n->next)
            if (!n->text.empty())
                out.push_back(n->text);
        return out;
    }
};

TEST_F(GroupsListing, TheListingStandsBetweenTwoSeparatorLines)
{
    std::ofstream(temp.path() + "grup ş.kst") << "#away off\nalias back echo b\n#away end\n#auto on\n";
    std::ofstream(temp.path() + "boş.kst") << "alias x echo x\n";
    type("/load -rs \"" + temp.path() + "grup ş.kst\"");
    type("/load -rs \"" + temp.path() + "boş.kst\"");
    const struct {
        const char* line;
        std::vector<std::string> listing;
    } cases[] = {
        {"/groups", {"* grup ş.kst Gruplar:", " #away off", " #auto on", "* boş.kst Gruplar:", " [Yok]"}},
        {"/groups -e", {"* grup ş.kst Gruplar:", " #auto on", "* boş.kst Gruplar:", " [Yok]"}},
        {"/groups -d", {"* grup ş.kst Gruplar:", " #away off", "* boş.kst Gruplar:", " [Yok]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        type("/clear");
        type("/echo -s önce");  // a line before the listing
        std::vector<std::string> want{"önce", "-"};
        want.insert(want.end(), c.listing.begin(), c.listing.end());
        want.push_back("-");
        type(c.line);
        EXPECT_EQ(lines(), want);
        // Listed again at once: the two listings share the separator
        // between them.
        type(c.line);
        want.insert(want.end(), c.listing.begin(), c.listing.end());
        want.push_back("-");
        EXPECT_EQ(lines(), want);
    }
}

}  // namespace
