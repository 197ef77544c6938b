// The line buffer and the output path: print_line, echo_line,
// print_separator, line_append, line_new and trimming.
#include <gtest/gtest.h>
#include "app/window_wiring.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/startup.h"
#include "app/mdi_arrange.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "bars/tips.h"
#include "display/flashing.h"
#include "display/line_marker.h"
#include "display/logging.h"
#include "display/text_area.h"
#include "display/wrap.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"
#include "support/lines_fixture.h"

namespace {

// A listener of the printed lines for one test, removed when it goes.
struct PrintListener {
    // Adds fn to line_printed at the given priority and keeps the id, so the destructor removes
    // exactly that listener; copies are deleted so it is never removed twice.
    PrintListener(int priority, std::function<void(const LinePrinted&)> fn)
        : id(line_printed.add(priority, std::move(fn)))
    {
    }
    ~PrintListener() { line_printed.remove(id); }
    PrintListener(const PrintListener&) = delete;
    PrintListener& operator=(const PrintListener&) = delete;
    int id;
};

class LineBufferTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    // Each test starts from a reset, with the status window of the fixture's connection emptied.
    void SetUp() override
    {
        lines_test_reset();
        conn = lines_test_conn();
        ASSERT_NE(conn, nullptr);
        status = lines_test_status(conn);
        ASSERT_NE(status, nullptr);
        lines_test_clear(status);
    }
    // The measurer override is cleared both before and after the reset, so none set by a test is
    // in place while the reset runs or after it.
    void TearDown() override
    {
        wrap_measurer_override = nullptr;
        lines_test_reset();
        wrap_measurer_override = nullptr;
    }

    // Opens a window on the fixture's connection and empties it, so each test counts only its own
    // lines; returns null when opening failed.
    WindowRecord* open(const std::string& name, int type, int subtype = 0)
    {
        WindowRecord* rec = lines_test_open(name, type, subtype, conn);
        if (rec)
            lines_test_clear(rec);
        return rec;
    }

    static void print(WindowRecord* rec, const std::string& text,
                      std::uint32_t colour = kColorNormalText)
    {
        print_line(rec->hwnd.get(), text, colour);
    }

    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
};

// The values print_options holds between prints: every field is zero or empty except
// raise_activity, which rests at 1.
bool options_at_rest()
{
    const PrintOptions& o = print_options;
    return o.wrap_mode == 0 && o.indent == 0 && o.beep == 0 && o.highlight_test == 0 &&
           o.timestamp == 0 && o.flash == 0 && o.no_log == 0 && o.message == 0 &&
           o.sender_nick.empty() && o.raise_activity == 1;
}

// Moves every field away from its rest value, so options_at_rest passes afterwards only if
// print_line reset all of them.
void set_all_options()
{
    print_options.wrap_mode = 7;
    print_options.indent = 3;
    print_options.beep = 1;
    print_options.highlight_test = 1;
    print_options.timestamp = 1;
    print_options.flash = 1;
    print_options.no_log = 1;
    print_options.message = 1;
    print_options.sender_nick = "nick";
    print_options.raise_activity = 0;
}

// ---- Options ----

TEST_F(LineBufferTest, OptionsAreClearedAfterEveryPrintWhetherItPrintedOrNot)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    struct Case {
        const char* what;
        std::function<QWidget*()> window;
        std::string text;
        bool prints;
    };
    // Only the first case stores a line. The others print nothing: an empty text, a null window, a
    // widget that is no window, and a record whose connection is not the live one. The options
    // must be back at rest after each.
    const Case cases[] = {
        {"a line that prints", [&] { return chan->hwnd.get(); }, "hello", true},
        {"an empty text", [&] { return chan->hwnd.get(); }, "", false},
        {"no window", [] { return static_cast<QWidget*>(nullptr); }, "hello", false},
        {"a widget that is no window", [] { return static_cast<QWidget*>(lines_test_frame()); },
         "hello", false},
        {"a dead connection",
         [&] {
             // With a connection pointer other than the fixture's, print_line is expected to store
             // nothing.
             chan->conn = reinterpret_cast<Connection*>(0x1);
             return chan->hwnd.get();
         },
         "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines_test_clear(chan);
        // The connection is put back before each case, since the last case changes it inside its
        // window function.
        chan->conn = conn;
        QWidget* w = c.window();
        set_all_options();
        print_line(w, c.text, kColorNormalText);
        // It is put back again before the checks, so later cases and TearDown see the live
        // connection.
        chan->conn = conn;
        EXPECT_TRUE(options_at_rest());
        EXPECT_EQ(chan->lines != nullptr, c.prints);
    }
}

TEST_F(LineBufferTest, NestedPrintIsDroppedAndLeavesTheOuterOptions)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    chan->logging = 1;
    // Static, so the listener's lambda, which captures nothing, can reach them.
    static QWidget* target;
    static int wrap_seen;
    target = chan->hwnd.get();
    wrap_seen = -1;
    // At the outer line's kPrintStored event the listener prints again into the same window. That
    // nested print stores nothing and resets no options: wrap_mode still reads 200 after it.
    PrintListener nesting(kPrintedLog, [](const LinePrinted& line) {
        if (line.event != kPrintStored)
            return;
        print_line(target, "nested", kColorNormalText);
        wrap_seen = print_options.wrap_mode;
    });
    print_options.wrap_mode = 200;
    print(chan, "outer");
    EXPECT_EQ(wrap_seen, 200);
    EXPECT_EQ(lines_texts(chan), std::vector<std::string>{"outer"});
    // Only the outer print puts the options back to rest when it ends.
    EXPECT_TRUE(options_at_rest());
}

// ---- Cutting into parts ----

TEST_F(LineBufferTest, LongTextIsCutBeforeAnythingElseAndLoggedCut)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    chan->logging = 1;
    // The 5000 bytes are cut to 4150 before wrapping, and the log gets the cut text with no_stamp
    // 0.
    std::string text(5000, 'x');
    print_options.wrap_mode = 5000;
    print_line(chan->hwnd.get(), text, kColorNormalText);
    // print_line shortens the very string it was given.
    EXPECT_EQ(text.size(), 4150u);  // the caller's buffer too
    ASSERT_NE(chan->lines, nullptr);
    EXPECT_EQ(chan->lines->text.size(), 4150u);
    ASSERT_EQ(lines_test_log.size(), 1u);
    EXPECT_EQ(lines_test_log[0].text.size(), 4150u);
    EXPECT_EQ(lines_test_log[0].no_stamp, 0);
}

TEST_F(LineBufferTest, WrapModeGivesPartsOfOneSerialOrOfTheirOwn)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    struct Case {
        int wrap_mode;
        std::string text;
        std::vector<std::size_t> sizes;
        bool one_serial;
    };
    // At width 20, 50 letters with no blank break as 19 + 19 + 12, and the 29 bytes with blanks as
    // 20 + 9. Both stay one printed line with one serial, so joining the parts gives the text
    // back. A wrap_mode of -1 makes each part a line of its own with its own serial, stored with
    // wrapMode 0.
    const Case cases[] = {
        {20, std::string(50, 'a'), {19, 19, 12}, true},
        {20, "aaaa bbbb cccc dddd eeee ffff", {20, 9}, true},
        {-1, std::string(300, 'b'), {}, false},
    };
    // Parts that become lines of their own are cut as they are printed,
    // whether the window is in view or minimised.
    QWidget* frame = win_container(chan->hwnd.get());
    for (const bool minimised : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrap_mode);
        SCOPED_TRACE(minimised ? "minimised" : "in view");
        if (minimised)
            frame->showMinimized();
        else
            frame->showNormal();
        lines_test_clear(chan);
        print_options.wrap_mode = c.wrap_mode;
        print(chan, c.text);
        std::vector<std::size_t> sizes;
        std::vector<int> serials;
        for (const StringNode* n = chan->lines; n; n = n->next) {
            sizes.push_back(n->text.size());
            serials.push_back(n->serial);
            EXPECT_EQ(n->wrapMode, c.wrap_mode < 0 ? 0 : c.wrap_mode);
        }
        if (!c.sizes.empty()) {
            EXPECT_EQ(sizes, c.sizes);
        }
        // Every case makes at least two parts, so the serial checks always compare something.
        ASSERT_GE(serials.size(), 2u);
        for (std::size_t i = 1; i < serials.size(); ++i) {
            if (c.one_serial) {
                EXPECT_EQ(serials[i], serials[0]);
            } else {
                EXPECT_NE(serials[i], serials[i - 1]);
            }
        }
        std::string joined;
        // Joins the parts of the first printed line in the buffer.
        line_join_wrapped(chan->lines, &joined);
        if (c.one_serial) {
            EXPECT_EQ(joined, c.text);
        }
    }
}

TEST_F(LineBufferTest, ContinuationIndentIsCappedAndShrinksWhenNothingFits)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);

    // Words of four letters: a blank near every cut.
    std::string words;
    for (int i = 0; i < 600; ++i)
        words += "abc ";
    // With wrap 1100, the indent asked for, 2000, is cut to 1024: the second part starts with 1024
    // blanks and records indent 1024.
    print_options.wrap_mode = 1100;
    print_options.indent = 2000;
    print(chan, words);
    ASSERT_NE(chan->lines, nullptr);
    ASSERT_NE(chan->lines->next, nullptr);
    const StringNode* second = chan->lines->next;
    EXPECT_EQ(second->text.find_first_not_of(' '), 1024u);
    EXPECT_EQ(second->indent, 1024);

    // No blanks: not one letter fits after a long indent, so it shrinks to
    // the widest that leaves a letter.
    lines_test_clear(chan);
    print_options.wrap_mode = 10;
    print_options.indent = 2000;
    // The 30 letters go 9 into the first part, one into each of 19 continuation parts and two into
    // the last: 9 + 19 + 2 = 30, over 20 parts, each with 8 blanks before its letters.
    print(chan, std::string(30, 'z'));
    ASSERT_NE(chan->lines, nullptr);
    EXPECT_EQ(chan->lines->text, std::string(9, 'z'));
    // One letter a part; the last two fit whole.
    int parts = 0;
    for (const StringNode* n = chan->lines->next; n; n = n->next, ++parts) {
        EXPECT_EQ(n->text, std::string(8, ' ') + (n->next ? "z" : "zz"));
        EXPECT_EQ(n->indent, 8);
    }
    EXPECT_EQ(parts, 20);
    std::string joined;
    line_join_wrapped(chan->lines, &joined);
    // The joined text carries none of the indents, so it gives the 30 letters back.
    EXPECT_EQ(joined, std::string(30, 'z'));
}

// ---- Timestamps ----

TEST_F(LineBufferTest, TimestampByTheOptionAndTheWindowSetting)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    struct Case {
        int option;
        int window;
        int events;
        bool stamped;
    };
    // A window setting of 1 always stamps, 2 stamps only while OPT_TIMESTAMP_EVENTS is on, and 0
    // never stamps. Without print_options.timestamp nothing is stamped, whatever the window says.
    const Case cases[] = {
        {1, 1, 0, true}, {1, 2, 1, true}, {1, 2, 0, false},
        {1, 0, 1, false}, {0, 1, 1, false},
    };
    const std::regex stamp(R"(^\[\d\d:\d\d\] line$)");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + "/" + std::to_string(c.window) + "/" +
                     std::to_string(c.events));
        lines_test_clear(chan);
        chan->timestamp = c.window;
        opt_set(OPT_TIMESTAMP_EVENTS, c.events);
        print_options.timestamp = c.option;
        print(chan, "line");
        ASSERT_NE(chan->lines, nullptr);
        if (c.stamped) {
            EXPECT_TRUE(std::regex_match(chan->lines->text, stamp)) << chan->lines->text;
            // line_prefix reports the 8 bytes of the "[hh:mm] " stamp.
            EXPECT_EQ(line_prefix(chan->lines), 8);
        } else {
            EXPECT_EQ(chan->lines->text, "line");
            EXPECT_EQ(line_prefix(chan->lines), 0);
        }
    }
}

TEST_F(LineBufferTest, TheLogGetsTheLineWithoutItsTimestamp)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    chan->logging = 1;
    chan->timestamp = 1;
    print_options.timestamp = 1;
    print_options.wrap_mode = 12;
    // The stored line is stamped and cut into parts at width 12, yet the log gets one entry with
    // the whole unstamped text and the colour 4 it was printed in.
    print(chan, "one two three four five", 4);
    ASSERT_GE(strlist_count(chan->lines), 2);
    ASSERT_EQ(lines_test_log.size(), 1u);
    EXPECT_EQ(lines_test_log[0].text, "one two three four five");
    EXPECT_EQ(lines_test_log[0].colour, 4u);
}

// ---- Trimming ----

TEST_F(LineBufferTest, TrimmingRemovesWholePrintedLinesAtTheLimit)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    opt_set(OPT_BUFFER_LINES, 100);  // below the least: counts as 500
    // Each text is longer than 20 bytes, so at wrap 20 every print stores two parts: 400 prints
    // would make 800 lines, and trimming keeps at most 500.
    for (int i = 0; i < 400; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "L%04d-xxxxxxxxxxxxxxxxxxxxxxxx", i);
        print_options.wrap_mode = 20;
        print(chan, text);
    }
    EXPECT_EQ(opt(OPT_BUFFER_LINES), 500);
    EXPECT_LE(chan->line_count, 500);
    EXPECT_GT(chan->line_count, 490);
    EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
    // The oldest line left is a first part, and every printed line kept has
    // both of its parts.
    ASSERT_NE(chan->lines, nullptr);
    // Trimming removes whole printed lines: the oldest left starts with 'L' and the count stays
    // even.
    EXPECT_EQ(chan->lines->text[0], 'L');
    EXPECT_EQ(chan->line_count % 2, 0);
    // lines->prev is the newest part, so two back is the first part of the last printed line.
    EXPECT_EQ(chan->lines->prev->prev->text.substr(0, 5), "L0399");
}

TEST_F(LineBufferTest, TrimmingKeepsAMarkerLineAtTheTopAndMovesAMarkerOnALine)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    opt_set(OPT_BUFFER_LINES, 500);
    for (int i = 0; i < 500; ++i)
        print(chan, "line " + std::to_string(i));
    ASSERT_EQ(chan->line_count, 500);

    // A marker line put first.
    StringNode* marker = strlist_prepend(chan->lines, std::string_view(), 0, kColorBackground);
    marker->serial = 9999;
    line_set_prefix(marker, 2);
    chan->lines = marker;
    chan->line_count += 1;
    chan->marker_line = marker;
    print(chan, "newest");
    EXPECT_EQ(chan->lines, marker);
    EXPECT_EQ(chan->marker_line, marker);
    EXPECT_EQ(chan->line_count, 500);
    EXPECT_EQ(chan->lines->next->text, "line 2");

    // A marker that points at an ordinary first line moves to the new first.
    chan->lines = strlist_remove(chan->lines, marker);
    chan->line_count -= 1;
    chan->marker_line = chan->lines;
    print(chan, "newer");
    print(chan, "newest again");
    EXPECT_EQ(chan->marker_line, chan->lines);
    EXPECT_EQ(chan->lines->text, "line 3");
}

TEST_F(LineBufferTest, ScrolledBackTheViewStaysAndTheBufferIsTrimmedOnlyPastTwiceTheLimit)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    opt_set(OPT_BUFFER_LINES, 500);
    for (int i = 0; i < 500; ++i)
        print(chan, "line " + std::to_string(i));
    // All 500 lines fit, and the view is at the end.
    ASSERT_EQ(chan->scroll_pos, chan->scroll_end);
    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    ASSERT_EQ(chan->scroll_end - chan->scroll_pos, 2);
    const std::string in_view = line_from_end(chan, 2)->text;
    EXPECT_EQ(in_view, "line 497");

    // Not trimmed, the view stays on its line, the buffer beep sounds.
    opt_set(OPT_BEEP_BUFFER, 1);
    for (int i = 0; i < 300; ++i)
        print(chan, "more " + std::to_string(i));
    EXPECT_EQ(chan->line_count, 800);
    EXPECT_EQ(line_from_end(chan, chan->scroll_end - chan->scroll_pos)->text, in_view);
    EXPECT_EQ(lines_test_beeps, 300);

    // Past twice the limit it is trimmed all the same, keeping the view.
    win_on_vscroll(chan, kScrollBottom, 0, 0);
    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    const std::string newer_view = line_from_end(chan, 2)->text;
    // The 800 lines end at more 299, so two from the end is more 297.
    EXPECT_EQ(newer_view, "more 297");
    // 200 more make 1000, exactly twice the limit, and nothing is trimmed yet.
    for (int i = 0; i < 200; ++i)
        print(chan, "flood " + std::to_string(i));
    EXPECT_EQ(chan->line_count, 1000);
    // The 1001st line passes twice the limit: the buffer drops to 500, and the view stays on the
    // same line, away from the end.
    print(chan, "flood 200");
    EXPECT_EQ(chan->line_count, 500);
    EXPECT_NE(chan->scroll_pos, chan->scroll_end);
    EXPECT_EQ(line_from_end(chan, chan->scroll_end - chan->scroll_pos)->text, newer_view);

    // Back at the end, the next line trims as usual.
    win_on_vscroll(chan, kScrollBottom, 0, 0);
    print(chan, "back");
    EXPECT_EQ(chan->scroll_pos, chan->scroll_end);
    EXPECT_EQ(chan->lines->prev->text, "back");
    EXPECT_LE(chan->line_count, 500);
}

// ---- Separators and echo ----

TEST_F(LineBufferTest, EchoInAStatusWindowIsFramedWithoutDoubleSeparators)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> status_lines;
    };
    // The steps run in order on one status buffer. An echo there puts a separator before and after
    // its line, but none at the start of an empty buffer and none right after another separator.
    const Step steps[] = {
        {"no separator into an empty buffer", [&] { echo_line(status->hwnd.get(), "one", 2); },
         {"one", "-"}},
        {"the leading separator is not doubled", [&] { echo_line(status->hwnd.get(), "two", 2); },
         {"one", "-", "two", "-"}},
        {"a printed separator text after a separator is dropped",
         [&] { print_line(status->hwnd.get(), std::string("-"), 2); },
         {"one", "-", "two", "-"}},
        {"print_separator after a separator adds nothing",
         [&] { print_separator(status->hwnd.get(), kColorInfoText); },
         {"one", "-", "two", "-"}},
        {"a plain print", [&] { print_line(status->hwnd.get(), std::string("three"), 2); },
         {"one", "-", "two", "-", "three"}},
        {"a channel's echo has no separators", [&] { echo_line(chan->hwnd.get(), "c", 2); },
         {"one", "-", "two", "-", "three"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(lines_texts(status), s.status_lines);
    }
    EXPECT_EQ(lines_texts(chan), std::vector<std::string>{"c"});
    // Every separator takes kColorInfoText, whatever colour the echo was given.
    for (const StringNode* n = status->lines; n; n = n->next) {
        if (n->text == "-") {
            EXPECT_EQ(line_colour(n), kColorInfoText);
        }
    }
    // With no window, echo_line stores nothing and returns 0.
    EXPECT_EQ(echo_line(nullptr, "x", 2), 0);
}

TEST_F(LineBufferTest, SeparatorSettingNoneOrSpace)
{
    struct Case {
        const char* setting;
        std::vector<std::string> lines;
    };
    // An empty setting leaves the separators out; any other setting, a single blank included,
    // becomes the separator's text.
    const Case cases[] = {
        {"", {"a", "b"}},
        {" ", {"a", " ", "b", " "}},
        {"==", {"a", "==", "b", "=="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        lines_test_clear(status);
        main_settings.line_separator = c.setting;
        // The second echo adds no leading separator, since the line before it already is one.
        echo_line(status->hwnd.get(), "a", 2);
        echo_line(status->hwnd.get(), "b", 2);
        EXPECT_EQ(lines_texts(status), c.lines);
    }
}

TEST_F(LineBufferTest, EchoKeepsTheCallersNoLogForTheLineAndItsSeparators)
{
    status->logging = 1;
    // The two echoes log four entries: first, its separator, logged, and its separator. The
    // separator is logged with no_stamp set and in the normal text colour.
    echo_line(status->hwnd.get(), "first", 2);
    echo_line(status->hwnd.get(), "logged", 2);
    ASSERT_EQ(lines_test_log.size(), 4u);
    EXPECT_EQ(lines_test_log[1].text, "-");
    EXPECT_EQ(lines_test_log[1].no_stamp, 1);
    EXPECT_EQ(lines_test_log[1].colour, kColorNormalText);
    EXPECT_EQ(lines_test_log[2].text, "logged");

    lines_test_log.clear();
    // With no_log set, the echoed line and its separator stay out of the log but still show, and
    // the flag is back at rest afterwards.
    print_options.no_log = 1;
    echo_line(status->hwnd.get(), "private", 2);
    EXPECT_TRUE(lines_test_log.empty());
    EXPECT_EQ(lines_texts(status).back(), "-");
    EXPECT_TRUE(options_at_rest());
}

// ---- Redirection ----

TEST_F(LineBufferTest, WindowsWithoutTextOfTheirOwnPrintIntoTheStatusWindow)
{
    // A transfer record keeps no lines of its own, so its print lands in the status window.
    WindowRecord* send = open("Send nick file.txt", kWinTransfer, 1);
    ASSERT_NE(send, nullptr);
    print(send, "transfer line");
    EXPECT_EQ(lines_texts(status), std::vector<std::string>{"transfer line"});
    EXPECT_EQ(send->lines, nullptr);
}

// ---- Activity, beeps, flashes ----

TEST_F(LineBufferTest, ActivityIsRaisedOnlyForWindowsNotInView)
{
    WindowRecord* chan = open("#a", kWinChannel);
    WindowRecord* other = open("#other", kWinChannel);
    ASSERT_NE(chan, nullptr);
    ASSERT_NE(other, nullptr);
    opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    opt_set(OPT_HIGHLIGHT_UNSEEN, 1);
    // Any text holding "HL" counts as a highlight.
    print_hooks.highlight_match = [](WindowRecord*, const std::string& text, int,
                                     const std::string&, HighlightMatch*) {
        return text.find("HL") != std::string::npos ? 1 : 0;
    };
    enum Kind { kText, kMessage, kHighlight };
    struct Case {
        int start;
        Kind kind;
        int in_view;
        int raise;
        int expected;
    };
    // A plain line raises activity to 3, a message to 1 and a highlight to 2, and the level only
    // rises along 3, 1, 2: from 1 a text leaves 1, and from 2 a message leaves 2. A window in
    // view, or a print with raise_activity 0, keeps its level.
    const Case cases[] = {
        {0, kText, 0, 1, 3},      {0, kText, 1, 1, 0},      {0, kMessage, 0, 1, 1},
        {3, kText, 0, 1, 3},      {3, kMessage, 0, 1, 1},   {3, kHighlight, 0, 1, 2},
        {1, kText, 0, 1, 1},      {1, kMessage, 0, 1, 1},   {1, kHighlight, 0, 1, 2},
        {2, kText, 0, 1, 2},      {2, kMessage, 0, 1, 2},   {0, kHighlight, 1, 1, 0},
        {0, kMessage, 0, 0, 0},   {3, kHighlight, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " kind " + std::to_string(c.kind) + " view " +
                     std::to_string(c.in_view) + " raise " + std::to_string(c.raise));
        // In view: the window in front; out of view: another window over it.
        win_activate((c.in_view ? chan : other)->hwnd.get(), kActivateForeground);
        lines_test_pump();
        // Out of view, the window needs its highlight; in front, it does not.
        ASSERT_EQ(win_needs_highlight(chan->hwnd.get()), c.in_view ? 0 : 1);
        chan->activity = c.start;
        print_options.raise_activity = c.raise;
        print_options.message = c.kind == kMessage ? 1 : 0;
        // Every case asks for the highlight test; only the text holding HL matches.
        print_options.highlight_test = 1;
        print(chan, c.kind == kHighlight ? "an HL line" : "a line");
        EXPECT_EQ(chan->activity, c.expected);
    }
}

TEST_F(LineBufferTest, BeepByTheWindowSettingOnlyWhenNotInView)
{
    WindowRecord* chan = open("#a", kWinChannel);
    WindowRecord* fserve = open("Fserve nick", kWinQuery, kQueryFserve);
    ASSERT_NE(chan, nullptr);
    ASSERT_NE(fserve, nullptr);
    WindowRecord* other = open("#other", kWinChannel);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        WindowRecord* rec;
        int beep_option;
        int window_setting;
        int channel_default;
        int seen;
        int beeps;
    };
    // A window setting of 1 beeps, 0 never beeps, and 2 follows OPT_BEEP_CHANNEL_MESSAGES. The
    // beep sounds only when print_options.beep asks, the window is out of view and it is no
    // file-server chat.
    const Case cases[] = {
        {"on, not in view", chan, 1, 1, 0, 0, 1},
        {"on, in view", chan, 1, 1, 0, 1, 0},
        {"off", chan, 1, 0, 1, 0, 0},
        {"default follows the channel option", chan, 1, 2, 1, 0, 1},
        {"default, option off", chan, 1, 2, 0, 0, 0},
        {"not asked", chan, 0, 1, 1, 0, 0},
        {"file-server chats never beep", fserve, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is reset so each case counts only its own beep.
        lines_test_beeps = 0;
        c.rec->beep = c.window_setting;
        opt_set(OPT_BEEP_CHANNEL_MESSAGES, c.channel_default);
        // In view: the window in front; out of view: another window over it.
        win_activate((c.seen ? c.rec : other)->hwnd.get(), kActivateForeground);
        lines_test_pump();
        ASSERT_EQ(win_is_in_view(c.rec->hwnd.get()), c.seen);
        print_options.beep = c.beep_option;
        print(c.rec, "a line");
        EXPECT_EQ(lines_test_beeps, c.beeps);
    }
}

TEST_F(LineBufferTest, HighlightReactionColoursTheLineAndStopsTheBeep)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    chan->beep = 1;
    WindowRecord* other = open("#other", kWinChannel);
    ASSERT_NE(other, nullptr);
    win_activate(other->hwnd.get(), kActivateForeground);
    lines_test_pump();
    ASSERT_EQ(win_is_in_view(chan->hwnd.get()), 0);
    static std::string tested, nick;
    static int mode, flashes, tips;
    flashes = tips = 0;
    // The hook records what it was given and disturbs wrap_mode; the stored line's wrapMode of 0
    // shows the print kept the value it had before the test.
    print_hooks.highlight_match = [](WindowRecord*, const std::string& text, int m,
                                     const std::string& sender, HighlightMatch* out) {
        tested = text;
        mode = m;
        nick = sender;
        print_options.wrap_mode = 99;  // the test may disturb the options
        out->colour = 5;
        out->flash = 1;
        out->tip = 1;
        out->text = "entry";
        return 1;
    };
    // Counts the flash and the tip of the match carried by the kPrintHighlighted event, the tip
    // only when it comes with the line's own text.
    PrintListener highlighted(kPrintedFlash, [](const LinePrinted& line) {
        if (line.event != kPrintHighlighted || !line.match || line.match->text != "entry")
            return;
        if (line.match->flash)
            ++flashes;
        if (line.match->tip && line.text == "<bob> hi kest")
            ++tips;
    });
    print_options.highlight_test = 2;
    print_options.sender_nick = "bob";
    print_options.beep = 1;
    print(chan, "<bob> hi kest", kColorNormalText);
    EXPECT_EQ(tested, "<bob> hi kest");
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(nick, "bob");
    ASSERT_NE(chan->lines, nullptr);
    // The stored colour is 4 with the match's colour 5, the flash and the tip each come once, and
    // the match holds back the out-of-view window's beep.
    EXPECT_EQ(line_colour(chan->lines), 4u);
    EXPECT_EQ(chan->lines->wrapMode, 0);
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(tips, 1);
    EXPECT_EQ(lines_test_beeps, 0);

    // Highlighting switched off: no test at all.
    tested.clear();
    // With highlighting off the hook is never called, even though the print asks for the test.
    opt_set(OPT_HIGHLIGHT_ENABLED, 0);
    print_options.highlight_test = 1;
    print(chan, "again");
    EXPECT_TRUE(tested.empty());
}

TEST_F(LineBufferTest, AUserMessageInAQueryStartsItsCloseGuard)
{
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(chan, nullptr);
    struct Case {
        WindowRecord* rec;
        int message;
        int guard;
    };
    // Only a message of kind 1 in a private query starts the guard, at 1000. Kind 3, no message,
    // or a channel leave it at 0.
    const Case cases[] = {{query, 1, 1000}, {query, 3, 0}, {query, 0, 0}, {chan, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rec->name + " " + std::to_string(c.message));
        c.rec->print_countdown = 0;
        print_options.message = c.message;
        print(c.rec, "hi");
        EXPECT_EQ(c.rec->print_countdown, c.guard);
    }
}

// ---- line_new ----

TEST_F(LineBufferTest, LineNewAddsLinesOfTheirOwnSortedOrAtTheEnd)
{
    WindowRecord* chan = open("#a", kWinChannel);
    ASSERT_NE(chan, nullptr);
    // A null text adds nothing and returns null.
    EXPECT_EQ(line_new(chan, nullptr, 0, 1, 0, 0, 0), nullptr);
    const char* words[] = {"delta", "Bravo", "alpha", "bravo", "Charlie", "bravo"};
    // Sorted insertion ignores case, so Bravo and both bravo sit together between alpha and
    // Charlie, in the order they came.
    for (const char* w : words)
        line_new(chan, w, 1, kColorNormalText, 0, 0, 0);
    EXPECT_EQ(lines_texts(chan),
              (std::vector<std::string>{"alpha", "Bravo", "bravo", "bravo", "Charlie", "delta"}));
    EXPECT_EQ(chan->line_count, 6);
    // Equal lines keep their order: the second "bravo" came last.
    std::vector<int> serials;
    for (StringNode* n = chan->lines; n; n = n->next)
        serials.push_back(n->serial);
    // The bravo added later has the greater serial, and all six serials differ.
    EXPECT_LT(serials[2], serials[3]);
    for (std::size_t i = 0; i < serials.size(); ++i)
        for (std::size_t j = i + 1; j < serials.size(); ++j)
            EXPECT_NE(serials[i], serials[j]);

    // Unsorted at the end; never cut, or to be cut by the next re-wrap.
    const std::string long_line(600, 'x');
    // With the third argument 0 the line goes to the end: its 600 bytes are stored whole with
    // wrapMode 4150 and indent 4, and the call returns the list's head.
    StringNode* head = line_new(chan, long_line.c_str(), 0, 3, 0, 4, 0);
    EXPECT_EQ(head, chan->lines);
    StringNode* last = chan->lines->prev;
    EXPECT_EQ(last->text, long_line);
    EXPECT_EQ(last->wrapMode, 4150);
    EXPECT_EQ(last->indent, 4);
    EXPECT_EQ(line_colour(last), 3u);
    // A fifth argument of 1 stores wrapMode and wrapWidth 0, leaving any cut to the next re-wrap;
    // this short line needs none.
    line_new(chan, "cut later", 0, 3, 1, 0, 0);
    EXPECT_EQ(chan->lines->prev->wrapMode, 0);
    EXPECT_EQ(chan->lines->prev->wrapWidth, 0);
    EXPECT_EQ(chan->line_count, 8);
    // A re-wrap at any width leaves the first whole and cuts nothing else
    // that was never cut.
    win_rewrap_lines(chan, 200);
    EXPECT_EQ(chan->line_count, 8);
    EXPECT_EQ(chan->lines->prev->prev->text, long_line);
    EXPECT_EQ(chan->lines->prev->text, "cut later");
}

// The serial comes round after 9,000 printed lines: a line printed in a
// window after exactly that many lines elsewhere (a peer can send them) must
// not take the serial of the window's last line, or the two count as one
// printed line: a re-wrap joins them, trimming drops them together.
TEST_F(LineBufferTest, ALineNeverSharesTheSerialOfItsNeighbourWhenTheCountComesRound)
{
    WindowRecord* chan = open("#a", kWinChannel);
    WindowRecord* other = open("#b", kWinChannel);
    ASSERT_NE(chan, nullptr);
    ASSERT_NE(other, nullptr);
    const std::string first = "<bob> first line as sent";
    const std::string second = "<eve> second line as sent";
    for (int rounds : {1, 2}) {
        SCOPED_TRACE(rounds);
        lines_test_clear(chan);
        print(chan, first);
        // The first line takes serial s. The 9000 × rounds − 1 lines in the other window bring the
        // count round so the next advance gives s again, and the second line must take another.
        for (int i = 0; i < 9000 * rounds - 1; ++i)
            print(other, "flood " + std::to_string(i));
        print(chan, second);
        ASSERT_EQ(chan->line_count, 2);
        EXPECT_NE(chan->lines->serial, chan->lines->next->serial);
        // At a narrow and a wide width alike, the re-wrap leaves the first line whole and apart
        // from the second.
        for (int width : {120, 2000}) {
            win_rewrap_lines(chan, width);
            std::string joined;
            line_join_wrapped(chan->lines, &joined);
            EXPECT_EQ(joined, first) << width;
        }
        // A line of /aline's kind after the count came round to the last
        // line's serial, and one put before a line of the serial it takes.
        line_serial = chan->lines->prev->serial - 1;
        line_new(chan, "added", 0, kColorNormalText, 0, 0, 0);
        line_serial = chan->lines->prev->serial - 1;
        // The sorted "aaa" goes just before "added", whose serial the advance would hand it.
        line_new(chan, "aaa", 1, kColorNormalText, 0, 0, 0);
        ASSERT_EQ(lines_texts(chan), (std::vector<std::string>{first, second, "aaa", "added"}));
        // The separators of an echo in the status window.
        lines_test_clear(status);
        print(status, "before the echo");
        // The same holds for an echo: the advance would give the last status line's serial to the
        // separator placed right after it.
        line_serial = status->lines->prev->serial - 1;
        echo_line(status->hwnd.get(), "echoed", kColorNormalText);
        ASSERT_EQ(status->line_count, 4);
        for (WindowRecord* rec : {chan, status})
            for (StringNode* n = rec->lines; n && n->next; n = n->next)
                EXPECT_NE(n->serial, n->next->serial) << n->text << " / " << n->next->text;
    }
    // The marker line stands above a line with that line's serial plus 100:
    // when the line before has that serial, the marker takes another.
    lines_test_clear(chan);
    // From 499 the first line takes 500. The 8899 other lines end at 399, so the second line takes
    // 400, and a marker above it would take 400 + 100 = 500, the first line's serial.
    line_serial = 499;
    print(chan, first);
    for (int i = 0; i < 9000 - 101; ++i)
        print(other, "flood " + std::to_string(i));
    print(chan, second);
    ASSERT_EQ(chan->lines->serial, chan->lines->next->serial + 100);
    chan->marker_line = chan->lines->next;
    // Showing the marker puts a marker line above marker_line, making three lines with the marker
    // in the middle.
    marker_set_show_flag(chan, 1);
    ASSERT_EQ(chan->line_count, 3);
    ASSERT_TRUE(line_is_marker(chan->lines->next));
    EXPECT_NE(chan->lines->next->serial, chan->lines->serial);
    // The re-wrap must keep the first line on its own and the marker where it stood.
    win_rewrap_lines(chan, 2000);
    EXPECT_EQ(chan->line_count, 3);
    EXPECT_EQ(chan->lines->text, first);
    EXPECT_TRUE(line_is_marker(chan->lines->next));
    marker_set_show_flag(chan, 0);
}

TEST_F(LineBufferTest, SerialsRunFromOneToNineThousandAndWrap)
{
    // From 8999 the count reaches 9000 and then comes round to 1; from 0 it gives 1 as well.
    line_serial = 8999;
    EXPECT_EQ(line_serial_advance(), 9000);
    EXPECT_EQ(line_serial_advance(), 1);
    EXPECT_EQ(line_serial_advance(), 2);
    line_serial = 0;
    EXPECT_EQ(line_serial_advance(), 1);
}

}  // namespace
