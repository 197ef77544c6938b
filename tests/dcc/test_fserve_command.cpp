// Who /fserve turns away. A script answering peers' requests refuses a nick
// that is already served, and any nick once the set number of file servers
// runs, and tells the peer so; the user who types /fserve is never turned
// away, since he asked for the second window himself.
#include "dcc/dcc_status_fixture.h"

#include <filesystem>
#include <string>

#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "dcc/dcc_chat.h"
#include "script/exec/script_types.h"

namespace {

class FserveCommandTest : public DccStatusTest {
protected:
    std::string served;
    int saved_max_ = 0;

    void SetUp() override
    {
        DccStatusTest::SetUp();
        saved_max_ = opt(OPT_FSERVE_MAX_TRANSFERS);
        served = settings.path() + "paylaşım";
        std::filesystem::create_directories(served);
    }
    void TearDown() override
    {
        opt_set(OPT_FSERVE_MAX_TRANSFERS, saved_max_);
        DccStatusTest::TearDown();
    }
    int live_fserves(const std::string& nick)
    {
        int n = 0;
        dccchat_each([&](DccChat* c) {
            if (c->fserve && c->state != kChatEnded && text_equal_nocase(c->nick, nick))
                ++n;
        });
        return n;
    }
    // mode 0 typed in the status window, 2 run by an event script.
    void fserve(const std::string& nick, int mode)
    {
        const std::string line = "/fserve " + nick + " 3 " + served;
        if (mode == 0)
            type(line);
        else
            script_exec_line(conn->status_window, line.c_str(), nullptr, mode, nullptr, nullptr, conn);
        test_drain_events();
    }
    bool busy_notice_to(const std::string& nick)
    {
        for (const std::string& l : wire.lines())
            if (l.rfind("NOTICE " + nick + " :FileServer Yoğun", 0) == 0)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(FserveCommandTest, ScriptsAreRefusedAServedNickButTheUserIsNot)
{
    opt_set(OPT_FSERVE_MAX_TRANSFERS, 10);
    const std::string refused = text_fill_id(810, {"dave"});
    const struct {
        const char* what;
        int mode;
        int sessions_after;
        bool refused;
    } cases[] = {
        {"first, typed", 0, 1, false},
        {"second, from an event script", 2, 1, true},
        {"second, typed", 0, 2, false},
        {"third, from an event script again", 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        wire.clear();
        fserve("dave", c.mode);
        EXPECT_EQ(live_fserves("dave"), c.sessions_after);
        EXPECT_EQ(was_shown(refused), c.refused);
        EXPECT_EQ(busy_notice_to("dave"), c.refused);
        EXPECT_EQ(offered_port("CHAT") > 0, !c.refused) << "an offer went out, or none did";
    }
}

TEST_F(FserveCommandTest, ScriptsAreRefusedOnceTheSetNumberRuns)
{
    opt_set(OPT_FSERVE_MAX_TRANSFERS, 1);
    fserve("dave", 0);
    ASSERT_EQ(live_fserves("dave"), 1);

    shown.clear();
    wire.clear();
    fserve("erin", 2);
    EXPECT_EQ(live_fserves("erin"), 0);
    EXPECT_TRUE(was_shown(text_fill_id(811, {"erin"})));
    EXPECT_TRUE(busy_notice_to("erin"));

    // The user may go past the number.
    shown.clear();
    wire.clear();
    fserve("erin", 0);
    EXPECT_EQ(live_fserves("erin"), 1);
    EXPECT_FALSE(busy_notice_to("erin"));

    // A session that has ended no longer counts.
    opt_set(OPT_FSERVE_MAX_TRANSFERS, 10);
    DccChat* dave = dccchat_find_by_nick("dave", 1);
    ASSERT_TRUE(dave);
    dccchat_end(dave, "");
    test_drain_events();
    ASSERT_EQ(live_fserves("dave"), 0);
    wire.clear();
    fserve("dave", 2);
    EXPECT_EQ(live_fserves("dave"), 1);
    EXPECT_FALSE(busy_notice_to("dave"));
}
