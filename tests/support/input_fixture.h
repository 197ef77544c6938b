// Shared set-up of the input tests (support/input_fixture.cpp): a frame, a
// connection, windows opened through the window manager, the beeps and what
// the tests' handlers and the wire were given; the fixtures of the tab
// completion and key tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QString>

#include <initializer_list>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "display/input_procs.h"
#include "display/nick_list.h"
#include "display/tab_complete.h"
#include "display/window_queries.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/window_record.h"
#include "script/exec/script_types.h"
#include "support/display_probes.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"

// No windows, no connections, the default options, the input and the nick
// list installed, a settings folder of this run emptied.
void input_test_reset();
void input_test_pump();
Connection* input_test_conn();
WindowRecord* input_test_open(const std::string& name, int type, int subtype, Connection* conn);
// The beeps asked for since the last reset.
extern int input_test_beeps;
// What the tests' handlers were given, and the lines sent (input_test_take_wire).
extern std::vector<std::string> input_test_recorded;
// The wire of the tests' connection, when one is attached: the lines sent to
// the server join input_test_recorded in the order they went out.
extern TestWire* input_test_wire;
void input_test_take_wire();

// The longest run of the pattern a growing box keeps in a line edit at its
// present size.
QString longest_kept(QWidget* box, const QString& pattern);

class TabCompleteTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        input_test_reset();
        conn = input_test_conn();
        ASSERT_TRUE(conn);
        channel = input_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
    }
    void TearDown() override { input_test_reset(); }

    // Types the text with the caret at the end (or at `caret`) and presses Tab.
    std::string tab(WindowRecord* rec, const std::string& text, int caret = -1)
    {
        tabcomp_set_text(rec, 0, text, caret < 0 ? static_cast<int>(text.size()) : caret);
        tabcomp_edit_reset(rec->conn);
        return tab_again(rec);
    }
    std::string tab_again(WindowRecord* rec)
    {
        tabcomp_complete(rec, 0);
        return edit_get_text(rec->editbox);
    }
    // Presses in turn: a fresh one types its text first, the others press
    // Tab again; each leaves the box as expected.
    struct TabStep {
        const char* what;
        bool fresh;
        const char* typed;
        const char* expect;
    };
    void tab_steps(WindowRecord* rec, std::initializer_list<TabStep> steps)
    {
        for (const TabStep& s : steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(s.fresh ? tab(rec, s.typed) : tab_again(rec), s.expect);
        }
    }

    // Runs a command line in the channel as the interpreter runs typed ones.
    void run(const std::string& line)
    {
        script_exec_line(channel->hwnd.get(), line.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }

    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
};

class InputProcsTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        input_test_reset();
        conn = input_test_conn();
        ASSERT_TRUE(conn);
        channel = input_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
    }
    void TearDown() override
    {
        QApplication::setWheelScrollLines(saved_wheel_lines_);
        input_test_reset();
    }

    void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
               const QString& text = QString())
    {
        // The press may remake or close the box: the release then has no
        // box to go to.
        QPointer<QWidget> alive(target);
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        if (alive)
            QCoreApplication::sendEvent(target, &up);
        input_test_pump();
    }

    // The channel's text and its nick list, both long enough to scroll
    // either way from the middle.
    void fill_for_scrolling()
    {
        for (int i = 0; i < 300; ++i) {
            print_line(channel->hwnd.get(), "line " + std::to_string(i), kColorNormalText);
            nicklist_update("n" + std::to_string(i), channel, kNickAddOrChange, 1);
        }
        input_test_pump();
        ASSERT_GT(channel->scroll_end, 200);
        ASSERT_GT(list_bar()->maximum(), 40) << "the nick list scrolls";
    }
    QScrollBar* list_bar() { return list_box_bar(channel->listbox.get(), Qt::Vertical); }
    // Both held in the middle.
    void hold_in_the_middle()
    {
        win_on_vscroll(channel, kScrollThumbPosition, 100, 1);
        ASSERT_EQ(channel->scroll_pos, 100);
        list_bar()->setValue(20);
    }
    // The lines one page of the text area scrolls.
    int text_page()
    {
        hold_in_the_middle();
        win_on_vscroll(channel, kScrollPageUp, 0, 1);
        return 100 - channel->scroll_pos;
    }

    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
    int saved_wheel_lines_ = QApplication::wheelScrollLines();
};
