// Keys, wheel and focus of the child controls: Tab completes or moves the
// focus, Enter submits, the list box selects by typed character, custom
// windows raise KEYDOWN, and the wheel scrolls by the system's setting.
#include <gtest/gtest.h>
#include "display/edit_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "display/child_layout.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "core/options.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/nick_list.h"
#include "display/tab_complete.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"
#include "support/display_probes.h"
#include "support/input_fixture.h"

namespace {

TEST_F(InputProcsTest, WheelDistanceLinesAndTarget)
{
    // Each case starts from the positions hold_in_the_middle leaves, 100 in the text and 20 on the
    // list's bar, and checks the notch count mouse_wheel_scroll returns and that only its target
    // moved.
    fill_for_scrolling();
    const int page = text_page();
    ASSERT_GT(page, 1);
    struct Case {
        const char* what;
        int distance;
        int system_lines;
        int over_list;
        int notches;
        int requests;
        int code;
        int to_list;
    };
    // A notch is 120: -240 is two notches down, and at three lines each that makes 6 line-down
    // requests. A system setting of 0 still gives three lines, 101 gives one page a notch, 60
    // rounds to no notch, and 5000 or -5000 count as a single notch.
    const Case cases[] = {
        {"one notch up, three lines", 120, 3, 0, 1, 3, kScrollLineUp, 0},
        {"two notches down", -240, 3, 0, -2, 6, kScrollLineDown, 0},
        {"system says 0: three lines", 120, 0, 0, 1, 3, kScrollLineUp, 0},
        {"page scrolling", -120, 101, 0, -1, 1, kScrollPageDown, 0},
        {"5000 counts as one notch", 5000, 3, 0, 1, 3, kScrollLineUp, 0},
        {"-5000 counts as one notch", -5000, 1, 0, -1, 1, kScrollLineDown, 0},
        {"less than a notch", 60, 3, 0, 0, 0, 0, 0},
        {"over the list", 120, 2, 1, 1, 2, kScrollLineUp, 1},
        {"pages over the list", -120, 101, 1, -1, 1, kScrollPageDown, 1},
        {"nothing", 0, 3, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold_in_the_middle();
        QApplication::setWheelScrollLines(c.system_lines);
        EXPECT_EQ(mouse_wheel_scroll(channel, c.distance, c.over_list), c.notches);
        // Up codes move back, so they take the sign -1; a page request moves the text by a whole
        // page, so one page-down request from 100 lands on 100 + page.
        const bool pages = c.code == kScrollPageUp || c.code == kScrollPageDown;
        const int sign = c.code == kScrollLineUp || c.code == kScrollPageUp ? -1 : 1;
        const int text_moved = channel->scroll_pos - 100;
        const int list_moved = list_bar()->value() - 20;
        const int list_step = pages ? list_bar()->pageStep() : list_bar()->singleStep();
        EXPECT_EQ(text_moved, c.to_list ? 0 : sign * c.requests * (pages ? page : 1));
        // Over the list the move is in the list bar's own steps, not text lines: two line requests
        // move it by 2 × singleStep.
        EXPECT_EQ(list_moved, c.to_list ? sign * c.requests * list_step : 0);
    }
}

TEST_F(InputProcsTest, WheelEventsOnTheControlsScrollTheirTarget)
{
    fill_for_scrolling();
    QApplication::setWheelScrollLines(1);
    struct Case {
        const char* what;
        QWidget* target;
        int to_list;
    };
    const Case cases[] = {
        {"text area", channel->text_area.get(), 0},
        {"list box", channel->listbox.get(), 1},
        {"editbox", channel->editbox.get(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold_in_the_middle();
        // An angle delta of (0, -120) is one notch down. With one line a notch, the text goes from
        // 100 to 101 unless the event reaches the list box, which scrolls its own bar instead.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c.target, &wheel);
        EXPECT_EQ(channel->scroll_pos, c.to_list ? 100 : 101) << "one line down in the text";
        EXPECT_EQ(list_bar()->value(), c.to_list ? 20 + list_bar()->singleStep() : 20)
            << "one step down in the list";
    }
}

TEST_F(InputProcsTest, TypedCharacterSelectsTheNextNickAfterItsPrefix)
{
    for (const char* n : {"bob", "carl", "Bart", "anna"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    nicklist_update("bob", channel, kNickAddOrChange, 8);
    nicklist_update("carl", channel, kNickAddOrChange, 2);
    // @bob, +carl, anna, Bart
    struct Case {
        int caret;
        const char* typed;
        int expect;
    };
    // In the ranked order, 'b' with no caret finds @bob at 0, from 0 it finds Bart at 3, and from
    // 3 it wraps back to 0. 'C' finds +carl past its mark and in the other case, and 'z' matches
    // nothing, giving -1.
    const Case cases[] = {
        {-1, "b", 0}, {0, "b", 3}, {3, "b", 0}, {0, "C", 1}, {1, "a", 2}, {0, "z", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.caret << " " << c.typed);
        EXPECT_EQ(list_find_by_char(channel, c.caret, c.typed), c.expect);
    }

    // Through the key: the list's caret moves.
    ListBox* list = channel->listbox.get();
    list->setCurrentRow(0);
    // Pressing the key on the list gives what list_find_by_char gave from row 0.
    press(list, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(list->currentRow(), 3);
}

// Turkish letters are typed as one character of several bytes: the key finds
// the nick that begins with that letter in either case, and "i" finds the
// nicks of all four i letters, as the Tab key does.
TEST_F(InputProcsTest, TypedTurkishLetterSelectsTheNickItBegins)
{
    for (const char* n : {"şahin", "Şükrü1", "alice", "Özgür", "ırmak", "İsmail", "Ümit"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    ListBox* list = channel->listbox.get();
    ASSERT_EQ(list->count(), 7);
    // Finds a row by its bytes, since these nicks hold letters of several bytes; -1 when no row
    // holds them.
    auto row_of = [&](const char* nick) {
        for (int row = 0; row < list->count(); ++row)
            if (list->rowTextBytes(row) == nick)
                return row;
        return -1;
    };
    struct Case {
        const char* from;
        const char* typed;
        const char* expect;  // null: the caret stays
    };
    // A typed letter finds the next nick after the caret that begins with it. 'ğ' and 'ç' begin
    // none of the seven, so the caret stays where it was.
    const Case cases[] = {
        {"alice", "ş", "şahin"},   {"Şükrü1", "ş", "şahin"}, {"şahin", "Ş", "Şükrü1"},
        {"alice", "ö", "Özgür"},   {"alice", "Ü", "Ümit"},   {"alice", "i", "ırmak"},
        {"İsmail", "ı", "ırmak"},  {"ırmak", "İ", "İsmail"}, {"Özgür", "a", "alice"},
        {"alice", "ğ", nullptr},   {"Ümit", "ç", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.typed);
        list->clearSelection();
        list->setCurrentRow(row_of(c.from));
        // With Key_unknown, the event's text is the only way to tell which letter was typed.
        press(list, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(c.typed));
        EXPECT_EQ(list->currentRow(), row_of(c.expect ? c.expect : c.from));
    }
}

TEST_F(InputProcsTest, SignificantCharacterByListKind)
{
    WindowRecord* urls = input_test_open("URL List", kWinUrls, 0, conn);
    WindowRecord* chanlist = input_test_open("Channels List", kWinChanList, 0, conn);
    ASSERT_TRUE(urls && chanlist);
    struct Case {
        WindowRecord* rec;
        const char* item;
        const char* expect;
    };
    // A channel item drops its '@' and '%' marks, a URL list item its leading blanks, and a
    // channel list item its blanks and the '#'. An item made only of marks gives an empty string,
    // and a first letter of two bytes comes back as both bytes.
    const Case cases[] = {
        {channel, "@%x", "x"},      {channel, "plain", "p"}, {urls, "  http", "h"},
        {chanlist, "  #chan", "c"}, {chanlist, "chan", "c"}, {channel, "@", ""},
        {channel, "@\xC5\x9E" "ahin", "\xC5\x9E"}, {chanlist, " #\xC3\xA7" "ay", "\xC3\xA7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(list_significant_char(c.rec, c.item), c.expect);
    }
}

TEST_F(InputProcsTest, TabCompletesOrMovesTheFocus)
{
    struct Case {
        const char* what;
        int option_on;
        const char* text;
        int shift;
        int completes;
    };
    // With the option off, Tab always completes and Shift+Tab moves the focus. With it on the two
    // swap roles, except that Tab still completes right after a word.
    const Case cases[] = {
        {"option off: Tab completes", 0, "ab", 0, 1},
        {"option off: Shift+Tab moves", 0, "ab", 1, 0},
        {"option on: a word wants the Tab", 1, "ab", 0, 1},
        {"option on: after a blank it moves", 1, "ab ", 0, 0},
        {"option on: empty box moves", 1, "", 0, 0},
        {"option on: Shift+Tab completes", 1, "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_TAB_CHANGES_EDITBOX, c.option_on);
        tabcomp_set_text(channel, 0, c.text, static_cast<int>(std::string(c.text).size()));
        EXPECT_EQ(input_tab_completes(channel, 0, c.shift), c.completes);
    }
}

TEST_F(InputProcsTest, TabKeyReachesCompletionThroughTheDeferredKey)
{
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    QWidget* box = channel->editbox.get();
    tabcomp_set_text(channel, 0, "hi al", 5);
    // Tab on the editbox takes the deferred key path and completes "al" from the one nick in the
    // list.
    press(box, Qt::Key_Tab);
    EXPECT_EQ(edit_get_text(box), "hi alice");
}

TEST_F(InputProcsTest, UpRecallsHistoryBySingleLineOrCtrl)
{
    struct Case {
        const char* what;
        int mode;
        const char* typed;
        Qt::KeyboardModifiers mods;
        const char* expect;
    };
    // A growing box is single-line until it holds a second line.
    const Case cases[] = {
        {"single-line box: Up recalls", 0, "typed", Qt::NoModifier, "older"},
        {"growing box with one line: Up recalls", 2, "typed", Qt::NoModifier, "older"},
        {"growing box with two lines: Up moves the caret", 2, "typed\nmore", Qt::NoModifier, "typed\nmore"},
        {"growing box with two lines: Ctrl+Up recalls", 2, "typed\nmore", Qt::ControlModifier, "older"},
        {"two-line box: Up moves the caret", 1, "typed", Qt::NoModifier, "typed"},
        {"two-line box: Ctrl+Up recalls", 1, "typed", Qt::ControlModifier, "older"},
        {"Shift+Up never recalls", 0, "typed", Qt::ShiftModifier, "typed"},
    };
    // Mode 0 makes a single-line box (kind 1) and modes 1 and 2 a multi-line one (kind 2). Up
    // recalls in a box of one line, Ctrl+Up in any box, and Shift+Up in none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the history holding only "older", so a recall shows exactly that
        // text.
        strlist_free(&channel->history[0]);
        edit_history_add(channel, 0, "older");
        channel->editbox_mode = c.mode;
        ASSERT_EQ(win_create_editbox(channel, 1), 1);  // the box of the mode's kind
        QWidget* box = channel->editbox.get();
        ASSERT_EQ(edit_kind(box), c.mode == 0 ? 1 : 2);
        edit_set_text(box, c.typed);
        // The caret goes to the end; from there Up in a box of two lines moves it within the box
        // and leaves the text unchanged.
        edit_set_sel(box, kEditEnd, kEditEnd);
        press(box, Qt::Key_Up, c.mods);
        EXPECT_EQ(edit_get_text(box), c.expect);
    }
}

TEST_F(InputProcsTest, InstallRunTwiceAddsItsListenersOnce)
{
    // Even after installing twice, the nick list clean-up must run once when the record is
    // released. Reopening #kest then finds an empty list with no zed in it.
    display_input_install();
    display_input_install();
    // The nick list clean-up runs with the record's release.
    nicklist_update("zed", channel, kNickAddOrChange, 1);
    QWidget* hwnd = channel->hwnd.get();
    win_close(hwnd);
    // Pumps the events so the close and the record's release finish before the same name is opened
    // again.
    input_test_pump();
    WindowRecord* again = input_test_open("#kest", kWinChannel, 0, conn);
    ASSERT_TRUE(again);
    EXPECT_EQ(nicklist_count(again), 0);
    EXPECT_EQ(nicklist_update("zed", again, kNickTest, 0), 0);
}

}  // namespace
