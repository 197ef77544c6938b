// Ctrl+Break and termination signals against runaway scripts: a loop or a
// backward /goto that never ends is stopped at its next re-test once the
// break is seen, with the break message; without a break, loops run on.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_utils.h"
#include "script/stores/variables.h"
#include "support/time_limit.h"
#include "test_exec_fixture.h"

using namespace interp_test;

namespace {

int g_note_at = 0;   // %w at which the test command notes a signal

// "step": adds one to %w and notes a termination signal once %w reaches
// g_note_at.
int cmd_step(CommandCall& call)
{
    std::string value;
    var_find("w", &value, call.locals ? *call.locals : nullptr);
    int w = std::atoi(value.c_str()) + 1;
    std::string next = std::to_string(w);
    var_set(nullptr, "w", &next, nullptr, 0, 1, 0, 0, nullptr, 0);
    if (w >= g_note_at)
        key_break_note_signal();
    return 1;
}

class KeyBreakTest : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        key_break_signal_clear();
        script_register_command("step", cmd_step);
        run("clearv w");
    }
    void TearDown() override
    {
        key_break_signal_clear();
        InterpTest::TearDown();
    }
    // Read from the store: the evaluator itself stops while a break is seen.
    int w()
    {
        std::string value;
        var_find("w", &value, nullptr);
        return std::atoi(value.c_str());
    }
    // The run ended with a break message: the loop's re-test or /goto gives
    // "Durduruldu"; the evaluator, which looks every 26 visits, may see the
    // break first in a condition and give "Kapatıldı".
    bool broke()
    {
        auto n = std::count(errors.begin(), errors.end(), "* Kesildi: Komut Durduruldu") +
                 std::count(errors.begin(), errors.end(), "* Kesildi: Komut Kapatıldı");
        return n >= 1;
    }
};

TEST_F(KeyBreakTest, RunawayLoopsEndAtTheNextReTestAfterASignal)
{
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"braced while", "while (1) { step }"},
        {"one-line while", "while (1) step | say never"},
        {"goto loop", ":top | step | goto top"},
        {"nested while", "while (1) { while (1) { step } }"},
        {"while inside goto", ":top | while (%w < 1000000) { step } | goto top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_break_signal_clear();
        run("clearv w");
        errors.clear();
        g_note_at = 300;
        EXPECT_EQ(run(c.script), 0);
        EXPECT_TRUE(broke()) << ::testing::PrintToString(errors);
        // It ran up to the signal, and not past the next re-test.
        EXPECT_GE(w(), 300) << ::testing::PrintToString(errors) << ::testing::PrintToString(echoed);
        EXPECT_LE(w(), 301);
        EXPECT_EQ(std::count(echoed.begin(), echoed.end(), "never"), 0);
        // Once the event loop has taken the signal, scripts run again; a
        // second signal breaks the next runaway loop the same way.
        key_break_signal_clear();
        errors.clear();
        run("clearv w");
        g_note_at = 1 << 30;
        EXPECT_EQ(run("while (%w < 50) { step }"), 1);
        EXPECT_EQ(w(), 50);
        EXPECT_FALSE(broke());
        g_note_at = 60;
        EXPECT_EQ(run(c.script), 0);
        EXPECT_TRUE(broke());
        EXPECT_GE(w(), 60);
        EXPECT_LE(w(), 61);
    }
}

// Loops with nothing in them but their test: a termination signal that
// arrives while they spin ends them, like any other loop. A loop that never
// saw it would spin on: the time limit stops the program then.
TEST_F(KeyBreakTest, EmptyLoopsEndWhenASignalArrivesWhileTheySpin)
{
    struct sigaction on_alarm {}, saved {};
    on_alarm.sa_handler = [](int) { key_break_note_signal(); };
    sigemptyset(&on_alarm.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &on_alarm, &saved), 0);
    run("set %forever 1");
    const char* const loops[] = {
        "while (1) { }",
        "while (%forever) { }",
        "while (1 == 1) { }",
        "while (%forever <= 1) { if (0) { } }",
        "while (1) { if (1) { } } | say never",
        "while (1) { while (1) { } }",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        key_break_signal_clear();
        errors.clear();
        echoed.clear();
        itimerval soon{};
        soon.it_value.tv_usec = 20 * 1000;
        ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
        {
            TimeLimit limit(60, std::string("the loop ") + loop);
            EXPECT_EQ(run(loop), 0);
        }
        EXPECT_TRUE(broke()) << ::testing::PrintToString(errors);
        EXPECT_EQ(std::count(echoed.begin(), echoed.end(), "never"), 0);
    }
    sigaction(SIGALRM, &saved, nullptr);
    run("unset %forever");
}

TEST_F(KeyBreakTest, WithoutABreakLoopsRunToTheirEnd)
{
    g_note_at = 1 << 30;
    EXPECT_EQ(key_break_pressed(), 0);   // offscreen: no keyboard to ask
    ASSERT_EQ(run("while (%w < 2000) { step }"), 1);
    EXPECT_EQ(w(), 2000);
    ASSERT_EQ(run("clearv w | :again | step | if (%w < 500) goto again"), 1);
    EXPECT_EQ(w(), 500);
    EXPECT_FALSE(broke());
}

}  // namespace

namespace {

std::vector<int> g_beeps;

// A break stops the run with the error sound; a run that ends by itself is
// silent.
TEST_F(KeyBreakTest, ABreakSoundsTheErrorBeep)
{
    SavedValues saved{beep_play_hook};
    g_beeps.clear();
    beep_play_hook = [](int kind) { g_beeps.push_back(kind); };
    g_note_at = 1 << 30;
    ASSERT_EQ(run("while (%w < 20) { step }"), 1);
    EXPECT_TRUE(g_beeps.empty());
    for (const char* script : {"while (1) { step }", ":top | step | goto top"}) {
        SCOPED_TRACE(script);
        key_break_signal_clear();
        run("clearv w");
        errors.clear();
        g_beeps.clear();
        g_note_at = 10;
        EXPECT_EQ(run(script), 0);
        EXPECT_TRUE(broke());
        EXPECT_FALSE(g_beeps.empty());
    }
}

}  // namespace

namespace {

int g_held = 0;               // the test's keyboard: Ctrl+Break down
std::uint64_t g_now = 0;      // the test's clock, in milliseconds

// Ctrl+Break held on a keyboard the test drives, against a clock it
// drives: the press breaks the run that is going, then for 250 ms the keys
// still held break nothing, so the scripts that run next are left alone.
class HeldBreakTest : public KeyBreakTest {
protected:
    void SetUp() override
    {
        KeyBreakTest::SetUp();
        key_break_keyboard_hook = [] { return g_held; };
        key_break_clock_hook = [] { return g_now; };
        forget();
    }
    void TearDown() override
    {
        forget();
        KeyBreakTest::TearDown();
    }
    // Lets a recorded break from an earlier case run out.
    void forget()
    {
        g_held = 0;
        g_now += 100000;
        EXPECT_EQ(key_break_pressed(), 0);
    }
};

TEST_F(HeldBreakTest, OnePressBreaksOneRunThenIsQuietFor250Ms)
{
    g_note_at = 1 << 30;
    struct Step {
        int held;
        std::uint64_t at;   // milliseconds after the start of the case
        bool breaks;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"held half a second: scripts in the quiet time run on",
         {{1, 0, true}, {1, 0, false}, {1, 100, false}, {1, 249, false}, {1, 250, true}, {1, 499, false}}},
        {"released and pressed again inside the quiet time",
         {{1, 0, true}, {0, 50, false}, {1, 120, false}, {1, 400, true}}},
        {"released, the time runs out, a new press breaks",
         {{1, 0, true}, {0, 300, false}, {1, 301, true}, {1, 302, false}}},
        {"never pressed", {{0, 0, false}, {0, 1000, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        std::uint64_t start = g_now;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.at);
            g_held = 0;
            run("clearv w");
            g_held = s.held;
            g_now = start + s.at;
            errors.clear();
            echoed.clear();
            // A loop that runs to its end when nothing breaks it.
            int rc = run("while (%w < 300) { step } | say done");
            EXPECT_EQ(broke(), s.breaks) << ::testing::PrintToString(errors);
            EXPECT_EQ(rc, s.breaks ? 0 : 1);
            EXPECT_EQ(std::count(echoed.begin(), echoed.end(), "done"), s.breaks ? 0 : 1);
            if (!s.breaks)
                EXPECT_EQ(w(), 300);
        }
    }
}

// The quiet time is the keyboard's: a termination signal breaks at once,
// and a /goto loop is broken by the press like a while loop.
TEST_F(HeldBreakTest, SignalsAndGotoLoopsInTheQuietTime)
{
    g_note_at = 1 << 30;
    g_held = 1;
    EXPECT_EQ(run(":top | step | if (%w < 1000) goto top | say done"), 0);
    EXPECT_TRUE(broke());
    errors.clear();
    g_held = 0;
    run("clearv w");
    g_held = 1;
    EXPECT_EQ(run(":top | step | if (%w < 1000) goto top | say done"), 1);
    EXPECT_EQ(w(), 1000);
    EXPECT_FALSE(broke());
    g_held = 0;
    run("clearv w");
    g_held = 1;
    g_note_at = 40;
    EXPECT_EQ(run("while (1) { step }"), 0);
    EXPECT_TRUE(broke());
    EXPECT_LE(w(), 41);
    key_break_signal_clear();
}

}  // namespace
