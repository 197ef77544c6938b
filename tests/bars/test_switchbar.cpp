// The switchbar on the real frame: buttons for the windows that server lines
// open, clicks with the mouse that switch, minimise and close windows,
// activity colours that reach only the window that got the message, the
// layout's rows, /switchbar, blinking, and the colour operations.
#define KEST_TEST_WIDGETS
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWindow>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/frame_layout.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/window_ops.h"
#include "app/dispatch.h"
#include "app/child_widgets.h"
#include "app/mdi_client.h"
#include "irc/dispatch/dispatcher.h"
#include "app/startup.h"
#include "bars/treebar.h"
#include "display/window_queries.h"
#include "model/window_record.h"
#include "bar_fixture.h"
#include "display/bar_windows.h"
#include "bars/bar_popups.h"
#include "bars/switchbar.h"
#include "core/options.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "platform/frame_timers.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "support/cpu_time.h"
#include "support/test_locales.h"

namespace {

// Minimised: with the bars on an MDI child is hidden as well.
bool minimised(WindowRecord* rec)
{
    const int state = win_op_state(rec->hwnd.get());
    return state == 1 || state == -1;
}

using SwitchbarTest = BarTest;

// The buttons in bar order: their labels.
std::vector<std::string> button_labels()
{
    std::vector<std::pair<int, std::string>> placed;
    for (WindowRecord* r = win_list; r; r = r->next) {
        SwitchbarButton* b = switchbar_button_of(r);
        if (b && b->place > 0)
            placed.emplace_back(b->place, switchbar_button_label(r));
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> out;
    for (auto& p : placed)
        out.push_back(p.second);
    return out;
}

// Whether the bar's picture holds a pixel of exactly that colour inside the
// window's button.
TEST_F(SwitchbarTest, JoinedChannelsGetButtonsInListOrderAndAClosedOneLosesItsButton)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    feed(":peer!u@h PRIVMSG me :hi");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(bar_window(BAR_SWITCHBAR), bar);
    EXPECT_EQ(bar->objectName(), "Kest_SwitchBar");
    // The status first, then the channels, then the query.
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me", "#a", "#b", "peer"}));

    const int a_number = a->number;
    leave("#a");
    pump();
    EXPECT_EQ(win_record_by_id(a_number), nullptr);
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me", "#b", "peer"}));
    // The remaining buttons close up: #b takes the place #a had.
    SwitchbarButton* bb = switchbar_button_of(b);
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->place, 2);
}

// The option to sort the buttons ("n6" position 1) orders the channels by
// name; while it is off they keep the order they were joined in.
TEST_F(SwitchbarTest, TheSortOptionOrdersTheChannelsByName)
{
    const int saved = opt(OPT_SWITCHBAR_SORT);
    ASSERT_EQ(saved, 0);
    join("#zeta");
    join("#alpha");
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me", "#zeta", "#alpha"}));
    option_set_value(6, 1, 1);
    join("#mid");
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me", "#alpha", "#mid", "#zeta"}));
    option_set_value(6, 1, 0);
    join("#beta");
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me", "#zeta", "#alpha", "#mid", "#beta"}));
    opt_set(OPT_SWITCHBAR_SORT, saved);
}

// Sorted by name, the channels keep one order in every locale (the Turkish
// locale folds "I" to the dotless i): the order of the Turkish alphabet with
// case ignored, both capital i's standing for "i" and the dotless i just
// before it.
TEST_F(SwitchbarTest, TheSortedOrderIsTheSameInEveryLocale)
{
    const int saved = opt(OPT_SWITCHBAR_SORT);
    for (const char* c : {"#iz", "#\xC4\xB1rmak", "#Ik", "#\xC4\xB0zmir", "#ia", "#IB"})
        join(c);
    const std::vector<std::string> sorted = {"irc.test me", "#\xC4\xB1rmak", "#ia", "#IB", "#Ik", "#iz",
                                             "#\xC4\xB0zmir"};
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        // Back to the order they were joined in, then sorted again.
        option_set_value(6, 1, 0);
        winlist_sort_windows();
        switchbar_layout();
        ASSERT_NE(button_labels(), sorted);
        option_set_value(6, 1, 1);
        winlist_sort_windows();
        switchbar_layout();
        EXPECT_EQ(button_labels(), sorted);
    }
    opt_set(OPT_SWITCHBAR_SORT, saved);
}

// A NICK and a QUIT print into the channels holding the nick in the window
// list's order as it stands: sorted by name while the option is on, in the
// order they were joined once it is off again and the list sorted anew.
TEST_F(SwitchbarTest, NickAndQuitLinesFollowTheWindowListOrder)
{
    const int saved = opt(OPT_SWITCHBAR_SORT);
    std::vector<std::string> where;
    int listener = 0;
    line_printed.add_once(listener, 0, [&](const LinePrinted& l) {
        if (l.event == kPrintStored && l.first_part && !l.separator && l.rec && l.rec->type == kWinChannel)
            where.push_back(l.rec->name);
    });
    option_set_value(6, 1, 1);
    for (const char* c : {"#zeta", "#alpha", "#mid"})
        join(c);
    for (const char* c : {"#zeta", "#mid", "#alpha"})
        feed(std::string(":bob!b@h JOIN :") + c);
    struct Step {
        int sort;
        const char* join;  // a channel joined first (by us and by the nick)
        const char* line;
        std::vector<std::string> expect;
    };
    const Step steps[] = {
        {1, nullptr, ":bob!b@h NICK :rob", {"#alpha", "#mid", "#zeta"}},
        {0, "#beta", ":rob!b@h NICK :Rob", {"#zeta", "#alpha", "#mid", "#beta"}},
        {1, nullptr, ":Rob!b@h QUIT :bye", {"#alpha", "#beta", "#mid", "#zeta"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        option_set_value(6, 1, st.sort);
        winlist_sort_windows();
        if (st.join) {
            join(st.join);
            feed(std::string(":rob!b@h JOIN :") + st.join);
        }
        where.clear();
        feed(st.line);
        EXPECT_EQ(where, st.expect);
    }
    line_printed.drop(listener);
    opt_set(OPT_SWITCHBAR_SORT, saved);
}

TEST_F(SwitchbarTest, ClickingAButtonActivatesThatWindowAndAgainMinimisesIt)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(a->hwnd.get(), 0);
    pump();
    ASSERT_EQ(win_active.get(), a->hwnd.get());

    click_button(b);
    EXPECT_EQ(win_active.get(), b->hwnd.get()) << "the clicked window comes up";
    EXPECT_EQ(win_op_state(b->hwnd.get()), 0);

    click_button(b);
    EXPECT_TRUE(minimised(b)) << "a click on the active window's button minimises it";
    EXPECT_EQ(win_op_state(a->hwnd.get()), 0) << "the other window is left as it was";

    click_button(b);
    EXPECT_EQ(win_active.get(), b->hwnd.get()) << "a third click brings it back";
    EXPECT_EQ(win_op_state(b->hwnd.get()), 0);
}

// The bars' clock stands still where a test sets it.
qint64 g_still_ms = 0;
qint64 still_ms() { return g_still_ms; }

TEST_F(SwitchbarTest, ClickRightAfterTheFrameCameForwardActivatesInsteadOfMinimising)
{
    qint64 (*saved_clock)() = switchbar_clock_ms;
    switchbar_clock_ms = still_ms;
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    struct Case {
        qint64 after;    // ms from the frame's click activation to the button click
        bool keeps_up;   // the click counts as the one that brought the frame forward
    } const cases[] = {{0, true}, {249, true}, {250, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        win_activate(a->hwnd.get(), 0);
        pump();
        g_still_ms = 100000;
        switchbar_note_click_activation();
        g_still_ms += c.after;
        click_button(a);
        if (c.keeps_up) {
            EXPECT_EQ(win_op_state(a->hwnd.get()), 0) << "the click that brought the program forward keeps it up";
            // The record is cleared by that click: the next one minimises.
            click_button(a);
        }
        EXPECT_TRUE(minimised(a));
    }
    switchbar_clock_ms = saved_clock;
}

TEST_F(SwitchbarTest, ShiftClickClosesCtrlClickMinimisesAltClickOnAChannelDoesNothing)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(a->hwnd.get(), 0);
    pump();

    click_button(b, Qt::AltModifier);
    EXPECT_EQ(win_active.get(), a->hwnd.get()) << "Alt on a channel button neither activates";
    EXPECT_EQ(win_op_state(b->hwnd.get()), 0) << "nor minimises";

    click_button(b, Qt::ControlModifier);
    EXPECT_TRUE(minimised(b));
    click_button(b, Qt::ControlModifier);
    EXPECT_TRUE(minimised(b)) << "a minimised window is left alone";

    const int b_number = b->number;
    click_button(a, Qt::ShiftModifier);
    pump();
    EXPECT_EQ(win_find_channel("#a", conn), nullptr) << "Shift+click closes";
    EXPECT_NE(win_record_by_id(b_number), nullptr);
}

QAction* frame_entry(QMenu* menu, const char* text);

// Presses the minimise button on the frame's title bar.
void press_title_bar_minimise(QMdiSubWindow* sub)
{
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    option.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub));
    const QRect button = sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMinButton, sub);
    ASSERT_TRUE(button.isValid());
    // The frame learns which of its buttons is under the pointer as it moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(button.center()), sub->mapToGlobal(QPointF(button.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &move);
    QTest::mousePress(sub, Qt::LeftButton, Qt::NoModifier, button.center());
    QTest::mouseRelease(sub, Qt::LeftButton, Qt::NoModifier, button.center());
}

void choose_minimise_entry(QMdiSubWindow* sub)
{
    auto* frame = qobject_cast<ChildFrame*>(sub);
    ASSERT_TRUE(frame);
    QMenu* menu = frame->system_menu();
    ASSERT_TRUE(menu);
    QAction* entry = frame_entry(menu, "Mi&nimize");
    ASSERT_TRUE(entry);
    entry->trigger();
}

// Minimised by the user from its title bar (the button or the menu's entry):
// with the bars on the window leaves no icon and the next window comes up;
// with both bars off it keeps its icon, as does a window a script opens
// minimised.
TEST_F(SwitchbarTest, MinimisedFromItsTitleBarTheWindowIsHiddenWhileTheBarsAreOn)
{
    struct Case {
        const char* how;
        void (*minimise)(QMdiSubWindow*);
        bool bars;
        bool icon_shown;
    };
    const Case cases[] = {
        {"button, bars on", press_title_bar_minimise, true, false},
        {"menu entry, bars on", choose_minimise_entry, true, false},
        {"button, bars off", press_title_bar_minimise, false, true},
        {"menu entry, bars off", choose_minimise_entry, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        type(c.bars ? "/switchbar on" : "/switchbar off");
        type(c.bars ? "/treebar on" : "/treebar off");
        WindowRecord* a = join("#a");
        WindowRecord* b = join("#b");
        ASSERT_TRUE(a && b);
        win_activate(a->hwnd.get(), 0);
        win_activate(b->hwnd.get(), 0);
        pump();
        ASSERT_EQ(win_active.get(), b->hwnd.get());
        auto* sub = qobject_cast<QMdiSubWindow*>(win_container(b->hwnd.get()));
        ASSERT_TRUE(sub);
        // Minimised, brought back from its button, and minimised again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            c.minimise(sub);
            pump();
            EXPECT_TRUE(minimised(b));
            EXPECT_EQ(sub->isVisible(), c.icon_shown);
            if (!c.bars)
                break;
            EXPECT_EQ(win_active.get(), a->hwnd.get()) << "the next window comes up";
            EXPECT_EQ(win_op_state(a->hwnd.get()), 0);
            EXPECT_TRUE(a->hwnd->isVisible());
            SwitchbarButton* button = switchbar_button_of(b);
            ASSERT_TRUE(button);
            EXPECT_GT(button->place, 0) << "the bar keeps its button";
            click_button(b);
            EXPECT_EQ(win_active.get(), b->hwnd.get()) << "and its button brings it back";
            EXPECT_EQ(win_op_state(b->hwnd.get()), 0);
            EXPECT_TRUE(sub->isVisible());
        }
        leave("#a");
        leave("#b");
        pump();
    }
    // Opened minimised by a script: it waits on the bars as every minimised
    // window does, with no icon over the windows; with both bars off it
    // shows its icon.
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "script window, bars on" : "script window, bars off");
        type(bars ? "/switchbar on" : "/switchbar off");
        type(bars ? "/treebar on" : "/treebar off");
        const std::string name = bars ? "@kutu" : "@kutu2";
        type("/window -n " + name);
        pump();
        WindowRecord* script_window = win_list;
        while (script_window && script_window->name != name)
            script_window = script_window->next;
        ASSERT_TRUE(script_window);
        EXPECT_EQ(win_op_state(script_window->hwnd.get()), 1);
        EXPECT_EQ(win_container(script_window->hwnd.get())->isVisible(), !bars);
    }
    type("/switchbar on");
    type("/treebar on");
}

// Escape minimises the window as the window manager does: with the bars on
// it leaves no icon and the next window comes up; a second Escape, now in
// that window, minimises it as well.
TEST_F(SwitchbarTest, EscapeMinimisesTheWindowOutOfTheWayOfTheNextOne)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    ASSERT_TRUE(a && b && c);
    for (WindowRecord* r : {a, b, c})
        win_activate(r->hwnd.get(), 0);
    pump();
    ASSERT_EQ(win_active.get(), c->hwnd.get());

    win_post(c->hwnd.get(), WM_APP_WINDOW_KEY, 27, 0);
    pump();
    EXPECT_TRUE(minimised(c));
    EXPECT_FALSE(win_container(c->hwnd.get())->isVisible()) << "no icon while the bars are on";
    ASSERT_NE(win_active.get(), c->hwnd.get()) << "another window comes up";
    WindowRecord* next = win_record_of(win_active.get());
    ASSERT_TRUE(next == a || next == b);
    EXPECT_EQ(win_op_state(next->hwnd.get()), 0);

    win_post(next->hwnd.get(), WM_APP_WINDOW_KEY, 27, 0);
    pump();
    EXPECT_TRUE(minimised(next));
    EXPECT_FALSE(win_container(next->hwnd.get())->isVisible());
    WindowRecord* last = next == a ? b : a;
    EXPECT_EQ(win_active.get(), last->hwnd.get());
    EXPECT_EQ(win_op_state(last->hwnd.get()), 0);
}

TEST_F(SwitchbarTest, MessageColoursOnlyTheInactiveChannelThatGotIt)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    ASSERT_TRUE(a && b && c);
    win_activate(a->hwnd.get(), 0);
    pump();
    QColor message;
    ASSERT_TRUE(switchbar_activity_colour(1, &message));
    const QColor plain = bar->palette().color(QPalette::ButtonText);
    ASSERT_NE(message, plain);
    EXPECT_FALSE(button_shows_colour(b, message));

    feed(":peer!u@h PRIVMSG #b :hello there");
    EXPECT_EQ(b->activity, kActivityMessage);
    EXPECT_TRUE(button_shows_colour(b, message));
    EXPECT_FALSE(button_shows_colour(c, message)) << "another channel's button stays as it was";

    // The same message again changes nothing more; activating clears it.
    feed(":peer!u@h PRIVMSG #b :hello again");
    EXPECT_TRUE(button_shows_colour(b, message));
    click_button(b);
    EXPECT_EQ(b->activity, kActivityNone);
    EXPECT_FALSE(button_shows_colour(b, message));
}

TEST_F(SwitchbarTest, ActivityColourOptionsOutOfRangeReadAsTheirDefaultsAndZeroMeansNone)
{
    struct Case {
        int stored;
        bool has_colour;
        int palette_index;
    } cases[] = {
        {0, false, 0}, {1, true, 0}, {16, true, 15}, {17, true, 4}, {-1, true, 4}, {5, true, 4},
    };
    for (const Case& c : cases) {
        opt_set(OPT_ACTIVITY_COLOUR_MESSAGE, c.stored);
        QColor got;
        EXPECT_EQ(switchbar_activity_colour(1, &got), c.has_colour) << c.stored;
        if (c.has_colour) {
            EXPECT_EQ(got, QColor::fromRgb(colour_palette_rgb(c.palette_index))) << c.stored;
        }
    }
    EXPECT_FALSE(switchbar_activity_colour(0, nullptr));
    EXPECT_FALSE(switchbar_activity_colour(4, nullptr));
}

TEST_F(SwitchbarTest, CollapsedStatusHidesItsChannelsAndShowsTheirStrongestLevel)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(status->hwnd.get(), 0);
    pump();
    click_button(status, Qt::AltModifier);
    EXPECT_EQ(status->status_expanded, 0);
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me"}));
    EXPECT_EQ(switchbar_button_shown(a), 0);

    a->activity = kActivityText;
    b->activity = kActivityMessage;
    EXPECT_EQ(switchbar_button_level(status), kActivityMessage) << "message beats other text";
    a->activity = kActivityHighlight;
    EXPECT_EQ(switchbar_button_level(status), kActivityHighlight) << "highlight beats message";

    // The group popup lists the grouped windows with a tick for activity.
    QWidget* popup = switchbar_group_popup(status);
    ASSERT_TRUE(popup);
    const auto actions = popup->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isChecked());
    actions[1]->trigger();
    pump();
    EXPECT_EQ(win_active.get(), b->hwnd.get());
    delete popup;

    click_button(status, Qt::AltModifier);
    EXPECT_EQ(status->status_expanded, 1);
    EXPECT_EQ(button_labels().size(), 3u);
}

TEST_F(SwitchbarTest, GroupPopupOfAStatusWithoutChannelsIsDiscarded)
{
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    switchbar_toggle_group(status);
    leave("#a");
    pump();
    EXPECT_EQ(switchbar_group_popup(status), nullptr);
    EXPECT_EQ(switchbar_toggle_group(nullptr), 0);
}

TEST_F(SwitchbarTest, LabelsByWindowKind)
{
    struct Case {
        int type;
        int subtype;
        const char* name;
        const char* label;  // null: no button
    } cases[] = {
        {kWinChannel, 0, "#kest", "#kest"},
        {kWinQuery, kQueryPrivate, "Nick", "Nick"},
        {kWinQuery, kQueryMessages, "Message Window", "Messages"},
        {kWinQuery, kQueryDccChat, "=Bob Bob", "Bob"},
        {kWinQuery, kQueryFserve, "Bob", "Bob"},      // no blank: the whole name
        {kWinQuery, kQueryFserve, "Bob ", "Bob "},    // nothing after the blank
        {kWinTransfer, 1, "file.txt", "file.txt"},
        {kWinChanList, 0, "x", "Channels List"},
        {kWinFinger, 0, "x", "Finger"},
        {kWinUrls, 0, "x", "Urls List"},
        {kWinNotify, 0, "x", "Notify List"},
        {kWinLinks, 0, "x", "Links List"},
        {kWinCustom, 0, "@pic", "@pic"},
        {42, 0, "x", nullptr},
    };
    for (const Case& c : cases) {
        WindowRecord* r = win_record_new(1);
        ASSERT_TRUE(r);
        r->type = c.type;
        r->subtype = c.subtype;
        r->name = c.name;
        r->conn = conn;
        const char* got = switchbar_button_label(r);
        if (c.label) {
            EXPECT_STREQ(got, c.label) << c.name;
        } else {
            EXPECT_EQ(got, nullptr) << c.type;
        }
        win_record_free(r);
    }
    WindowRecord loose;
    EXPECT_EQ(switchbar_button_label(&loose), nullptr) << "a record that is not listed is refused";
    // A long name is cut at the buffer's size.
    WindowRecord* r = win_record_new(1);
    r->type = kWinChannel;
    r->name = std::string(5000, 'x');
    EXPECT_EQ(std::string(switchbar_button_label(r)).size(), 4200u);
    win_record_free(r);
}

// Windows of one group (the status and its channels) without windows of
// their own: only the layout reads them.
std::vector<WindowRecord*> add_channels(Connection* conn, int n)
{
    std::vector<WindowRecord*> out;
    for (int i = 0; i < n; ++i) {
        WindowRecord* r = win_record_new(1);
        r->type = kWinChannel;
        r->name = "#c" + std::to_string(i);
        r->conn = conn;
        out.push_back(r);
    }
    return out;
}

TEST_F(SwitchbarTest, RowSearchSettlesOnTheFewestRowsWithButtonsWiderThan57)
{
    struct Case {
        int buttons;     // with the status button
        int limit;
        int rows;        // extra rows found
        int text_width;
        int reported;
    } cases[] = {
        {30, 1, 1, 58, 1},    // one row gives 25; two rows give 58
        {200, 0, 0, 16, 0},   // one and two rows both give 16: step back to one
        {10, 1, 0, 91, 0},    // (990 - 70) / 10 - 1 on one row, no change
        {2, 1, 0, 115, 0},    // capped by the button size limit
        {2, 0, 0, 487, 0},    // not capped without it
    };
    for (const Case& c : cases) {
        add_channels(conn, c.buttons - 1);
        switchbar_set_extra_rows(0);
        opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, c.limit);
        EXPECT_EQ(switchbar_layout(), c.reported) << c.buttons;
        EXPECT_EQ(switchbar_extra_rows(), c.rows) << c.buttons;
        const SwitchbarButton* first = switchbar_button_of(status);
        EXPECT_EQ(first->rect.right - first->rect.left, c.text_width + 4) << c.buttons;
        // Laid out again from the rows found, nothing changes.
        EXPECT_EQ(switchbar_layout(), 0) << c.buttons;
        EXPECT_EQ(switchbar_extra_rows(), c.rows) << c.buttons;
        for (WindowRecord* r = win_list; r;) {
            WindowRecord* next = r->next;
            if (r->type == kWinChannel)
                win_record_free(r);
            r = next;
        }
    }
}

TEST_F(SwitchbarTest, ButtonsStayInsideTheirRowAndOverflowBelowTheBar)
{
    opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, 0);
    auto chans = add_channels(conn, 199);
    switchbar_layout();
    const int rh = 29;
    int last_bottom = 0;
    for (WindowRecord* r = win_list; r; r = r->next) {
        SwitchbarButton* b = switchbar_button_of(r);
        ASSERT_GT(b->place, 0);
        EXPECT_TRUE(b->rect.right < bar->width() - 3 || b->rect.left == 9) << b->place;
        EXPECT_EQ(b->rect.right - b->rect.left, 16 + 4);
        last_bottom = std::max(last_bottom, b->rect.bottom);
    }
    EXPECT_GT(last_bottom, bar->height()) << "buttons that do not fit lie below the bar";
    // The first row starts at the top side's offset.
    SwitchbarButton* first = switchbar_button_of(status);
    EXPECT_EQ(first->rect.top, 2);
    EXPECT_EQ(first->rect.bottom, rh - 6);
    EXPECT_EQ(first->rect.left, 9) << "after the grip";
}

// The pointer finds the button under it on every row of a bar with many
// rows, nothing in the gap between two buttons, and nothing where a window
// freed since the layout had its button.
TEST_F(SwitchbarTest, ThePointerFindsTheButtonUnderItOnEveryRow)
{
    opt_set(OPT_SWITCHBAR_LIMIT_BUTTONS, 0);
    auto chans = add_channels(conn, 199);
    // Tall enough for several rows, above the frame's other children.
    bar->setGeometry(0, 0, 1000, 300);
    bar->raise();
    switchbar_layout();
    auto hot = [] {
        std::vector<WindowRecord*> found;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (switchbar_button_of(r)->hot)
                found.push_back(r);
        return found;
    };
    // The move goes straight to the bar: on a display with no real cursor a
    // status tip that comes up between moves (a slow run lets its timer
    // fire) lies under the pointer and takes a window-system move.
    auto move_to = [this](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };
    auto centre = [](WindowRecord* r) {
        const WinRect& b = switchbar_button_of(r)->rect;
        return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    // The first and last button of each row inside the bar, and the last
    // one there.
    std::vector<WindowRecord*> probes;
    WindowRecord* prev = nullptr;
    for (WindowRecord* r = win_list; r && switchbar_button_of(r)->rect.bottom < bar->height(); r = r->next) {
        if (prev && switchbar_button_of(r)->rect.top != switchbar_button_of(prev)->rect.top) {
            probes.push_back(prev);
            probes.push_back(r);
        }
        prev = r;
    }
    probes.push_back(prev);
    ASSERT_GT(probes.size(), 4u) << "several rows";
    for (WindowRecord* r : probes) {
        SCOPED_TRACE(switchbar_button_of(r)->place);
        move_to(centre(r));
        EXPECT_EQ(hot(), std::vector<WindowRecord*>{r});
        // Between this button and the next one of its row: none.
        const WinRect& b = switchbar_button_of(r)->rect;
        move_to(QPoint(b.right + 2, (b.top + b.bottom) / 2));
        EXPECT_TRUE(hot().empty());
    }
    WindowRecord* gone = chans[150];
    const QPoint where = centre(gone);
    win_record_free(gone);
    move_to(where);
    EXPECT_TRUE(hot().empty());
    move_to(centre(chans[151]));
    EXPECT_EQ(hot(), std::vector<WindowRecord*>{chans[151]});
}

TEST_F(SwitchbarTest, AGroupGapSeparatesConnectionsAndApartWindows)
{
    Connection* other = conn_new_with_status(conn_list);
    ASSERT_TRUE(other);
    WindowRecord* urls = win_record_new(1);
    urls->type = kWinUrls;
    urls->conn = conn;
    switchbar_layout();
    WindowRecord* status2 = win_find_by_type(kWinStatus, other);
    ASSERT_TRUE(status2);
    SwitchbarButton* s1 = switchbar_button_of(status);
    SwitchbarButton* s2 = switchbar_button_of(status2);
    SwitchbarButton* u = switchbar_button_of(urls);
    EXPECT_EQ(s1->group_start, 0);
    EXPECT_EQ(s2->group_start + u->group_start, 2) << "each new group starts with a separator";
    // The two buttons of different groups lie 4 + 9 pixels apart.
    EXPECT_EQ(s2->rect.left - s1->rect.right, 13);
}

TEST_F(SwitchbarTest, WindowsThatWantNoButtonLeaveAnEmptyBar)
{
    status->bar_flags = 2;  // a treebar item only
    EXPECT_EQ(switchbar_layout(), 0);
    EXPECT_TRUE(button_labels().empty());
    EXPECT_TRUE(bar->findChildren<QToolButton*>().isEmpty()) << "no scroll buttons";
    status->bar_flags = 3;
    WindowRecord* r = add_channels(conn, 1)[0];
    r->conn = nullptr;
    EXPECT_EQ(switchbar_button_shown(r), 0) << "a window without a status window gives no button";
    r->conn = conn;
    EXPECT_EQ(switchbar_button_shown(r), 1);
    opt_set(OPT_SWITCHBAR_DCC_WINDOWS, 0);
    r->type = kWinTransfer;
    EXPECT_EQ(switchbar_button_shown(r), 0) << "DCC transfer windows are not shown";
    // With the bar off nothing is laid out.
    r->type = kWinChannel;
    opt_set(OPT_SWITCHBAR_SHOWN, 0);
    switchbar_layout();
    EXPECT_TRUE(button_labels().empty());
}

TEST_F(SwitchbarTest, SideBarStacksButtonsAndScrollsWithTheWheel)
{
    opt_set(OPT_SWITCHBAR_SIDE, 2);
    bar->setGeometry(0, 0, 115, 200);
    add_channels(conn, 19);
    switchbar_layout();
    SwitchbarButton* first = switchbar_button_of(status);
    EXPECT_EQ(first->rect.top, 5 + 4);
    EXPECT_EQ(first->rect.right - first->rect.left, 113);
    EXPECT_EQ(first->rect.bottom - first->rect.top, 29 - 3);
    ASSERT_EQ(bar->findChildren<QToolButton*>().size(), 1) << "the down button appears";

    QWheelEvent down(QPointF(50, 50), bar->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // The buttons in list order, and the first one shown at the top.
    std::vector<WindowRecord*> order;
    for (WindowRecord* r = win_list; r; r = r->next)
        order.push_back(r);
    auto first_shown = [&] {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (switchbar_button_of(order[i])->place > 0)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_EQ(order.size(), 20u);
    QApplication::sendEvent(bar, &down);
    EXPECT_EQ(first_shown(), 2);
    EXPECT_EQ(switchbar_button_of(status)->place, 0) << "scrolled out of view";
    EXPECT_EQ(switchbar_button_of(order[2])->rect.top, 5 + 4);
    for (int i = 0; i < 40; ++i) {
        QApplication::sendEvent(bar, &down);
    }
    // Six buttons fit in 200 pixels: at most 20 - 6 are skipped.
    EXPECT_EQ(first_shown(), 14) << "never past the last button";
    EXPECT_GT(switchbar_button_of(order.back())->place, 0);
    EXPECT_TRUE(bar->findChildren<QToolButton*>().size() == 1) << "only the up button is left";
    switchbar_set_scroll_offset(-5);
    switchbar_layout();
    EXPECT_EQ(first_shown(), 0);
}

TEST_F(SwitchbarTest, SwitchbarCommandHidesAndShowsTheBarOnceAndEchoes)
{
    ASSERT_TRUE(bar->isVisible());
    EXPECT_NE(type("/switchbar").find("* Switchbar gösterimi açık"), std::string::npos);
    EXPECT_NE(type("/switchbar off").find("* Switchbar gösterimi kapalı"), std::string::npos);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(opt(OPT_SWITCHBAR_SHOWN), 0);
    // Given twice, the toggle is sent only once: the bar stays off.
    type("/switchbar off");
    EXPECT_EQ(opt(OPT_SWITCHBAR_SHOWN), 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(type("/switchbar maybe"), "") << "another word does nothing";
    EXPECT_EQ(type("/.switchbar on"), "") << "no echo with the quiet prefix";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(opt(OPT_SWITCHBAR_SHOWN), 1);
    // The setting is saved.
    EXPECT_NE(slurp(settings.path() + "kest.ini").find("n5="), std::string::npos);
}

TEST_F(SwitchbarTest, BlinkingRunsWhileAWindowWantsItAndStops)
{
    WindowRecord* a = join("#a");
    WindowRecord* q = win_record_new(1);
    q->type = kWinQuery;
    q->subtype = kQueryPrivate;
    q->conn = conn;
    ASSERT_TRUE(a && q);
    struct Case {
        WindowRecord* rec;
        int type, subtype, level, wanted;
    } cases[] = {
        {a, kWinChannel, 0, 1, 0},  {a, kWinChannel, 0, 2, 1},  {a, kWinChannel, 0, 3, 0},
        {q, kWinQuery, 1, 1, 1},    {q, kWinQuery, 1, 0, 0},    {q, kWinQuery, 2, 1, 0},
        {q, kWinQuery, 2, 2, 1},    {q, kWinQuery, 4, 2, 0},    {q, kWinQuery, 3, 1, 1},
        {q, kWinCustom, 0, 2, 0},
    };
    for (const Case& c : cases) {
        c.rec->type = c.type;
        c.rec->subtype = c.subtype;
        c.rec->activity = c.level;
        EXPECT_EQ(switchbar_blink_wanted(c.rec), c.wanted) << c.type << "/" << c.subtype << " at " << c.level;
    }
    q->type = kWinQuery;
    q->subtype = kQueryPrivate;
    q->activity = 1;
    opt_set(OPT_SWITCHBAR_BLINK, 0);
    EXPECT_EQ(switchbar_blink_wanted(q), 0) << "blinking is off";
    opt_set(OPT_SWITCHBAR_BLINK, 1);

    switchbar_blink_start();
    EXPECT_TRUE(frame_timer_is_running(FRAME_TIMER_BLINK));
    EXPECT_EQ(frame_timer_interval(FRAME_TIMER_BLINK), 500);
    frame_on_timer(FRAME_TIMER_BLINK);
    EXPECT_EQ(switchbar_blink_phase(), 1);
    frame_on_timer(FRAME_TIMER_BLINK);
    EXPECT_EQ(switchbar_blink_phase(), 0);
    frame_on_timer(FRAME_TIMER_BLINK);
    q->activity = 0;
    a->activity = 0;
    frame_on_timer(FRAME_TIMER_BLINK);
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BLINK)) << "nothing wants to blink any more";
    EXPECT_EQ(switchbar_blink_phase(), 0);
    switchbar_blink_start();
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BLINK)) << "not started without a blinking window";
    EXPECT_EQ(switchbar_blink_wanted(nullptr), 0);
}

TEST(SwitchbarColours, ShiftAndOffsetKeepEveryChannelInRange)
{
    struct Shift {
        int in, amount, out;
    } shifts[] = {
        {250, 17, 233}, {10, 17, 27}, {238, 17, 255}, {239, 17, 222}, {0, -10, 10}, {10, -10, 0}, {128, 0, 128},
    };
    for (const Shift& s : shifts) {
        const QRgb got = color_shift_channels(qRgb(s.in, s.in, s.in), s.amount);
        EXPECT_EQ(qRed(got), s.out) << s.in << " by " << s.amount;
        EXPECT_EQ(qGreen(got), s.out);
        EXPECT_EQ(qBlue(got), s.out);
    }
    // Red gets amount + 5, green the amount, blue amount - 5; out of range
    // reflects back.
    QRgb o = color_offset_channels(qRgb(2, 100, 100), -10);
    EXPECT_EQ(qRed(o), 7);
    EXPECT_EQ(qGreen(o), 90);
    EXPECT_EQ(qBlue(o), 85);
    o = color_offset_channels(qRgb(255, 255, 3), 10);
    EXPECT_EQ(qRed(o), 240);
    EXPECT_EQ(qGreen(o), 245);
    EXPECT_EQ(qBlue(o), 8);
}

// Each repaint walks the window list a fixed number of times: a thousand
// windows with a message each cost about four times what 250 do, not
// sixteen times.
TEST_F(SwitchbarTest, RepaintsGrowLinearlyWithTheWindows)
{
    auto run = [&](int n) {
        bar_test_clear_windows();
        Connection* c = conn_new_with_status(conn_list);
        auto chans = add_channels(c, n);
        switchbar_repaint();
        // Processor time: the work, not what else the machine runs.
        double best = -1;
        for (int round = 0; round < 3; ++round) {
            const double start = thread_cpu_ms();
            for (int i = 0; i < 40; ++i) {
                chans[static_cast<std::size_t>(i * 7 % n)]->activity = 1 + i % 3;
                switchbar_repaint();
                bar->repaint();
            }
            const double ms = thread_cpu_ms() - start;
            best = best < 0 ? ms : std::min(best, ms);
        }
        return best;
    };
    run(50);  // warm up
    const double small = run(250);
    const double large = run(1000);
    EXPECT_LT(large, small * 10) << small << " ms for 250, " << large << " ms for 1000";
}

}  // namespace

namespace {

QMenu* open_popup()
{
    BarTest::pump();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* action_with_id(QMenu* menu, int id)
{
    for (QAction* a : menu->actions()) {
        if (a->data().toInt() == id && !a->menu())
            return a;
        if (a->menu())
            if (QAction* found = action_with_id(a->menu(), id))
                return found;
    }
    return nullptr;
}

TEST_F(SwitchbarTest, RightClickBesideTheButtonsOpensTheBarPopupThatMovesTheBar)
{
    switchbar_repaint();
    QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, QPoint(bar->width() - 20, 10));
    QMenu* menu = open_popup();
    ASSERT_TRUE(menu);
    QAction* top = action_with_id(menu, 7012);
    QAction* left = action_with_id(menu, 7013);
    ASSERT_TRUE(top && left);
    EXPECT_TRUE(top->isChecked()) << "the current side is ticked";
    EXPECT_FALSE(left->isChecked());
    EXPECT_EQ(action_with_id(menu, 7050), nullptr) << "the treebar's entries are not offered";
    ASSERT_TRUE(action_with_id(menu, 7016));
    left->trigger();
    menu->close();
    pump();
    EXPECT_EQ(opt(OPT_SWITCHBAR_SIDE), 2);
    EXPECT_NE(slurp(settings.path() + "kest.ini").find("n4="), std::string::npos);
    // The same side again changes nothing.
    EXPECT_EQ(bar_popup_command(BAR_SWITCHBAR, 7013), 1);
    EXPECT_EQ(opt(OPT_SWITCHBAR_SIDE), 2);
    EXPECT_EQ(bar_popup_command(BAR_SWITCHBAR, 7050), 0) << "a treebar choice is not the switchbar's";
}

// The entry of a window's menu that the toolkit's frame gives, by its text.
QAction* frame_entry(QMenu* menu, const char* text)
{
    const QString wanted = QCoreApplication::translate("QMdiSubWindow", text);
    for (QAction* a : menu->actions())
        if (a->text() == wanted)
            return a;
    return nullptr;
}

QMenu* right_click_button(QWidget* bar, WindowRecord* rec)
{
    SwitchbarButton* b = switchbar_button_of(rec);
    if (!b || b->place <= 0)
        return nullptr;
    const QPoint centre((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2);
    QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, centre);
    return open_popup();
}

// A right click on a button gives the window's whole menu: its own entries
// and those that restore, minimise and close it, so that a window hidden
// while minimised can be brought back or closed from the bar.
TEST_F(SwitchbarTest, RightClickOnAButtonOffersRestoreMinimiseAndCloseOfThatWindow)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(a->hwnd.get(), 0);
    pump();
    click_button(b, Qt::ControlModifier);
    ASSERT_TRUE(minimised(b));
    ASSERT_FALSE(b->hwnd->isVisible());

    struct Case {
        WindowRecord* rec;
        bool restore_enabled;
        bool minimise_enabled;
    };
    // Asked twice for each: the menu is made once and stays whole.
    for (const Case& c : {Case{a, false, true}, Case{b, true, false}, Case{a, false, true}, Case{b, true, false}}) {
        QMenu* menu = right_click_button(bar, c.rec);
        ASSERT_TRUE(menu) << c.rec->name;
        QAction* restore = frame_entry(menu, "&Restore");
        QAction* minimise = frame_entry(menu, "Mi&nimize");
        QAction* close = frame_entry(menu, "&Close");
        ASSERT_TRUE(restore && minimise && close) << c.rec->name;
        EXPECT_EQ(restore->isEnabled(), c.restore_enabled) << c.rec->name;
        EXPECT_EQ(minimise->isEnabled(), c.minimise_enabled) << c.rec->name;
        EXPECT_TRUE(close->isEnabled());
        EXPECT_NE(action_with_id(menu, 257), nullptr) << "the window's own entries stay";
        const QList<QAction*> entries = menu->actions();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), close), 1);
        menu->close();
        pump();
    }

    QMenu* menu = right_click_button(bar, b);
    ASSERT_TRUE(menu);
    frame_entry(menu, "&Restore")->trigger();
    menu->close();
    pump();
    EXPECT_EQ(win_op_state(b->hwnd.get()), 0) << "the hidden window comes back";
    EXPECT_TRUE(b->hwnd->isVisible());

    const int a_number = a->number;
    menu = right_click_button(bar, b);
    ASSERT_TRUE(menu);
    frame_entry(menu, "&Close")->trigger();
    menu->close();
    pump();
    EXPECT_EQ(win_find_channel("#b", conn), nullptr) << "Close closes the window the button stands for";
    EXPECT_NE(win_record_by_id(a_number), nullptr) << "and no other";
}

TEST_F(SwitchbarTest, TheFramesLayoutGivesTheBarItsRowsAndHidesItWhenOff)
{
    frame_layout();
    pump();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), switchbar_wanted_thickness());
    EXPECT_EQ(bar->y(), 0) << "at the top";
    type("/switchbar off");
    EXPECT_FALSE(bar->isVisible());
    type("/switchbar on");
    EXPECT_TRUE(bar->isVisible());
}

// Alt and a digit bring up that window of the window list, counting the
// windows the bars show; pressed again on the active window they minimise it.
TEST_F(SwitchbarTest, AltAndADigitBringUpThatWindowOfTheListAndAgainMinimiseIt)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    ASSERT_TRUE(a && b && c);
    dispatch_install();  // as the start-up does
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    QWindow* top = bar->window()->windowHandle();
    ASSERT_TRUE(top);
    auto alt = [&](Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier) {
        QTest::keyClick(top, key, Qt::AltModifier | more);
        pump();
    };
    auto active_is = [](WindowRecord* rec) { return win_active.get() == rec->hwnd.get(); };
    // Whether the key is taken before the shortcuts see it.
    auto taken = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::AltModifier) {
        QKeyEvent ask(QEvent::ShortcutOverride, key, mods);
        ask.ignore();
        QApplication::sendEvent(c->editbox.get(), &ask);
        return ask.isAccepted();
    };

    // The list: status, #a, #b, #c.
    alt(Qt::Key_3);
    EXPECT_TRUE(active_is(b));
    alt(Qt::Key_1);
    EXPECT_TRUE(active_is(status));
    alt(Qt::Key_1);
    EXPECT_TRUE(minimised(status)) << "the active window's own digit minimises it";
    EXPECT_EQ(win_op_state(b->hwnd.get()), 0) << "and leaves the others";
    alt(Qt::Key_1);
    EXPECT_TRUE(active_is(status)) << "a third press brings it back";
    EXPECT_EQ(win_op_state(status->hwnd.get()), 0);
    alt(Qt::Key_4);
    EXPECT_TRUE(active_is(c));

    // A window without a switchbar button is not counted while the bar is on.
    a->bar_flags &= ~1;
    switchbar_repaint();
    pump();
    alt(Qt::Key_2);
    EXPECT_TRUE(active_is(b));
    // With the switchbar off the treebar's items count, #a among them.
    opt_set(OPT_SWITCHBAR_SHOWN, 0);
    b->bar_flags &= ~2;
    switchbar_repaint();
    treebar_refresh(nullptr, 0);
    pump();
    ASSERT_TRUE(treebar_is_on());
    EXPECT_TRUE(treebar_has_window(a));
    EXPECT_FALSE(treebar_has_window(b));
    alt(Qt::Key_3);
    EXPECT_TRUE(active_is(c)) << "#b has no treebar item";
    alt(Qt::Key_2);
    EXPECT_TRUE(active_is(a));
    // With neither bar on every window counts.
    opt_set(OPT_TREEBAR_SHOWN, 0);
    alt(Qt::Key_3);
    EXPECT_TRUE(active_is(b));

    // Keys that pass on: a digit past the list, Ctrl or Shift with Alt, a
    // held key, and any digit while a modal dialog holds the program.
    EXPECT_TRUE(taken(Qt::Key_4));
    EXPECT_FALSE(taken(Qt::Key_5)) << "four windows";
    EXPECT_FALSE(taken(Qt::Key_2, Qt::AltModifier | Qt::ControlModifier));
    EXPECT_FALSE(taken(Qt::Key_2, Qt::ControlModifier));
    EXPECT_FALSE(taken(Qt::Key_2, Qt::AltModifier | Qt::ShiftModifier));
    alt(Qt::Key_9);
    alt(Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(active_is(b)) << "nothing changed";
    QTest::simulateEvent(top, true, Qt::Key_2, Qt::AltModifier, QString(), true);
    QTest::simulateEvent(top, false, Qt::Key_2, Qt::AltModifier, QString(), false);
    pump();
    EXPECT_TRUE(active_is(b)) << "a held key";
    {
        QDialog modal(bar->window());
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        pump();
        ASSERT_EQ(QApplication::activeModalWidget(), &modal);
        QTest::keyClick(modal.windowHandle(), Qt::Key_2, Qt::AltModifier);
        pump();
        EXPECT_TRUE(active_is(b)) << "under a modal dialog";
    }
    pump();

    // Alt and "-" opens the system menu of the window that has the focus.
    c->editbox.get()->setFocus();
    pump();
    alt(Qt::Key_Minus);
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(c->hwnd.get()));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->systemMenu());
    EXPECT_EQ(QApplication::activePopupWidget(), frame->systemMenu());
    frame->systemMenu()->close();
    pump();

    // Alt and 0 brings the main window back.
    struct Frame {
        QPointer<QMainWindow> was = frame_window;
        ~Frame() { frame_window = was; }
    } frame_kept;
    frame_window = qobject_cast<QMainWindow*>(bar->window());
    ASSERT_TRUE(frame_window);
    bar->window()->showMinimized();
    pump();
    ASSERT_TRUE(bar->window()->isMinimized());
    alt(Qt::Key_0);
    EXPECT_FALSE(bar->window()->isMinimized());
}

// Alt+F1 folds the focused window's connection on the bars; Alt+Q in a
// channel's input box shows or takes away its second box.
TEST_F(SwitchbarTest, AltF1FoldsTheFocusedConnectionAndAltQTogglesTheSecondBox)
{
    WindowRecord* a = join("#a");
    Connection* other = add_connection("irc.other");
    ASSERT_TRUE(a && other);
    irc_dispatch_line(":me!u@h JOIN :#x", other);
    pump();
    WindowRecord* x = win_find_channel("#x", other);
    WindowRecord* other_status = win_find_by_type(kWinStatus, other);
    ASSERT_TRUE(x && other_status);
    dispatch_install();  // as the start-up does
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    auto alt = [&](QWidget* focus, Qt::Key key) {
        ASSERT_TRUE(focus);
        focus->setFocus();
        pump();
        QTest::keyClick(focus->window()->windowHandle(), key, Qt::AltModifier);
        pump();
    };

    alt(a->editbox.get(), Qt::Key_F1);
    EXPECT_EQ(status->status_expanded, 0) << "its own connection folds";
    EXPECT_EQ(switchbar_button_shown(a), 0);
    EXPECT_NE(other_status->status_expanded, 0) << "the other connection stays";
    EXPECT_EQ(switchbar_button_shown(x), 1);
    alt(status->editbox.get(), Qt::Key_F1);
    EXPECT_NE(status->status_expanded, 0) << "from the status window itself it unfolds again";
    EXPECT_EQ(switchbar_button_shown(a), 1);
    // With the focus in the treebar the active window stands for the window.
    win_activate(x->hwnd.get(), 0);
    pump();
    alt(tree, Qt::Key_F1);
    EXPECT_EQ(other_status->status_expanded, 0);
    EXPECT_NE(status->status_expanded, 0);
    // So does it with the focus on the window area.
    dispatch_set_mdi_area(mdi_client());
    alt(mdi_client(), Qt::Key_F1);
    EXPECT_NE(other_status->status_expanded, 0);
    EXPECT_NE(status->status_expanded, 0);

    ASSERT_FALSE(a->editbox2.get());
    alt(a->editbox.get(), Qt::Key_Q);
    ASSERT_TRUE(a->editbox2.get()) << "a second box";
    EXPECT_EQ(QApplication::focusWidget(), a->editbox2.get()) << "which takes the focus";
    EXPECT_TRUE(a->editbox.get());
    alt(a->editbox2.get(), Qt::Key_Q);
    EXPECT_FALSE(a->editbox2.get()) << "from the second box it goes again";
    EXPECT_EQ(QApplication::focusWidget(), a->editbox.get());
    // Only a channel's input boxes take the key.
    alt(status->editbox.get(), Qt::Key_Q);
    EXPECT_FALSE(status->editbox2.get());
    EXPECT_FALSE(x->editbox2.get()) << "nor does another channel get a box";
}

// Ctrl+N and Ctrl+W go to the next channel window, Ctrl+Q to the next query
// or DCC chat, each wrapping and beeping when there is no other; Ctrl+T
// moves the focus into the treebar and back.
TEST_F(SwitchbarTest, CtrlKeysGoToTheNextChannelOrQueryAndCtrlTToTheTreebar)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    type("/query bob");
    WindowRecord* bob = win_find_by_name("bob", conn);
    ASSERT_TRUE(a && b && bob);
    dispatch_install();  // as the start-up does
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    static int beeps;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    opt_set(OPT_SOUNDS_ENABLED, 1);
    auto ctrl = [&](WindowRecord* in, Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier) {
        win_activate(in->hwnd.get(), 0);
        in->editbox.get()->setFocus();
        pump();
        QTest::keyClick(in->editbox.get()->window()->windowHandle(), key, Qt::ControlModifier | more);
        pump();
    };
    auto active_is = [](WindowRecord* rec) { return win_active.get() == rec->hwnd.get(); };

    const struct {
        const char* what;
        WindowRecord* from;
        Qt::Key key;
        WindowRecord* to;
        int beeps;
    } cases[] = {
        {"Ctrl+N from #a", a, Qt::Key_N, b, 0},
        {"Ctrl+W wraps past the query and the status window", b, Qt::Key_W, a, 0},
        {"Ctrl+N from the status window", status, Qt::Key_N, a, 0},
        {"Ctrl+Q from a channel", a, Qt::Key_Q, bob, 0},
        {"Ctrl+Q with no other query beeps", bob, Qt::Key_Q, bob, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        beeps = 0;
        ctrl(c.from, c.key);
        EXPECT_TRUE(active_is(c.to));
        EXPECT_EQ(beeps, c.beeps);
    }
    // Shift with them is not theirs.
    ctrl(a, Qt::Key_N, Qt::ShiftModifier);
    EXPECT_TRUE(active_is(a));

    // Ctrl+T: into the treebar, and back to the active window's box.
    ctrl(b, Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree->window()->windowHandle(), Qt::Key_Up);  // the row moves, no window comes up
    pump();
    ASSERT_NE(tree->currentItem(), tree_item_of(b));
    QTest::keyClick(tree->window()->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    pump();
    EXPECT_TRUE(active_is(b));
    EXPECT_EQ(QApplication::focusWidget(), b->editbox.get());
    EXPECT_EQ(tree->currentItem(), tree_item_of(b)) << "the tree shows the active window again";
    // With the treebar off the key is not taken.
    opt_set(OPT_TREEBAR_SHOWN, 0);
    ctrl(b, Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), b->editbox.get());
}

}  // namespace
