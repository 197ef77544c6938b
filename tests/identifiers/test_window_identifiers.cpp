// Window identifiers typed into a channel's real editbox: the active window
// and its numbers, $window( of records and of the reserved windows, $fline(
// over the lines the window shows, and $cb over the real clipboard.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMdiArea>
#include <QGuiApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "core/options.h"
#include "display/edit_control.h"
#include "model/connection.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "bars/picture_files.h"
#include "bars/switchbar.h"
#include "display/pictures.h"
#include "display/editbox.h"
#include "display/fonts.h"
#include "display/window_lines.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

namespace {

std::string last_line(const WindowRecord* rec)
{
    const StringNode* last = nullptr;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        last = n;
    return last ? last->text : std::string();
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class WindowIdentifiersTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        window_test_reset();
        app_install_subsystems();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        other = window_test_open("#other", kWinChannel, 0, conn);
        channel = window_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel && other);
        window_test_pump();
    }
    void TearDown() override { window_test_reset(); }

    std::string type(const std::string& text)
    {
        QWidget* box = channel->editbox.get();
        edit_set_text(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        return last_line(channel);
    }
    void expect_typed(const std::string& expression, const std::string& value)
    {
        SCOPED_TRACE(expression);
        const std::string line = type("//echo -a v " + expression);
        EXPECT_TRUE(ends_with(line, "v " + value)) << line;
    }

    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
    WindowRecord* other = nullptr;
};

TEST_F(WindowIdentifiersTest, ActiveWindowAndWindowProperties)
{
    win_active = channel->hwnd.get();
    expect_typed("$active", "#kest");
    expect_typed("$activewid", std::to_string(channel->number));
    expect_typed("$activecid", std::to_string(conn->id));
    expect_typed("$leftwin $leftwinwid", "#kest " + std::to_string(channel->number));
    expect_typed("$window(#other)", "#other");
    expect_typed("$window(#OTHER).type", "channel");
    expect_typed("$window(#other).wid", std::to_string(other->number));
    expect_typed("$window(@" + std::to_string(other->number) + ")", "#other");
    expect_typed("$len($window(#nowhere))", "0");
    expect_typed("$window(0)", "0");
    expect_typed("$window(#*,0)", "2");
    expect_typed("$window(#*,2)", "#kest");
    expect_typed("$window(@mdi).type", "mdi");
    expect_typed("$window(-3).type", "mdi");
    expect_typed("$window(#kest).fontsize", std::to_string(channel->font_size));
    expect_typed("$window(#kest).mdi", "$true");
    const std::string state = type("//echo -a v $window(#kest).state");
    EXPECT_TRUE(ends_with(state, "v normal") || ends_with(state, "v maximized")) << state;
}

// .sbtext and .tbtext give the texts the bars show: a custom window made
// with -k without its "@", the status window its connection's label, a
// channel its name.
TEST_F(WindowIdentifiersTest, BarTextsAreTheTextsTheBarsShow)
{
    type("/window -k @gizliad");
    type("/window @acik");
    ASSERT_TRUE(win_find_by_name("@gizliad", conn) && win_find_by_name("@acik", conn));
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    window_test_pump();
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    const std::string label = switchbar_button_label(status);
    ASSERT_FALSE(label.empty());
    ASSERT_NE(label, "Status Window");
    const struct {
        const char* call;
        std::string value;
    } cases[] = {
        {"$window(@gizliad).sbtext", "gizliad"}, {"$window(@gizliad).tbtext", "gizliad"},
        {"$window(@acik).sbtext", "@acik"},      {"$window(@acik).tbtext", "@acik"},
        {"$window(#kest).sbtext", "#kest"},      {"$window(#kest).tbtext", "#kest"},
        {"$window(Status Window).sbtext", label},
        {"$window(@gizliad)", "@gizliad"},
    };
    for (const auto& c : cases)
        expect_typed(c.call, c.value);
    // -k1 brings the "@" back to the bars.
    type("/window -k1 @gizliad");
    expect_typed("$window(@gizliad).sbtext", "@gizliad");
    expect_typed("$window(@gizliad).tbtext", "@gizliad");
}

// A hidden custom window that keeps a button on a shown switchbar (or an
// item in a shown treebar) reads as normal; without either it is hidden.
TEST_F(WindowIdentifiersTest, StateOfAHiddenCustomWindowFollowsItsBarEntries)
{
    const int switchbar = opt(OPT_SWITCHBAR_SHOWN), treebar = opt(OPT_TREEBAR_SHOWN);
    type("/window -h @w");
    WindowRecord* w = win_find_by_name("@w", conn);
    ASSERT_TRUE(w);
    struct Case {
        int switchbar_shown;
        int treebar_shown;
        int bar_flags;   // 1 a switchbar button, 2 a treebar item
        const char* state;
    } cases[] = {
        {1, 0, 3, "normal"},
        {1, 0, 2, "hidden"},
        {0, 1, 2, "normal"},
        {0, 1, 1, "hidden"},
        {0, 0, 3, "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.switchbar_shown) + std::to_string(c.treebar_shown) + std::to_string(c.bar_flags));
        opt_set(OPT_SWITCHBAR_SHOWN, c.switchbar_shown);
        opt_set(OPT_TREEBAR_SHOWN, c.treebar_shown);
        w->bar_flags = c.bar_flags;
        expect_typed("$window(@w).state", c.state);
    }
    opt_set(OPT_SWITCHBAR_SHOWN, switchbar);
    opt_set(OPT_TREEBAR_SHOWN, treebar);
}

// .sbstate, .tbstate and .icon tell whether the bars show the window as the
// user sees them: a channel of a connection folded on the switchbar (Alt+F1)
// has no button there while it keeps its treebar item; unfolded it has its
// button again. A transfer window while the bars leave transfers out has
// neither. And a window hidden in a folded group with the treebar off is
// hidden.
TEST_F(WindowIdentifiersTest, BarStatesFollowWhatTheBarsShow)
{
    const int switchbar = opt(OPT_SWITCHBAR_SHOWN), treebar = opt(OPT_TREEBAR_SHOWN);
    const int transfers = opt(OPT_SWITCHBAR_DCC_WINDOWS);
    opt_set(OPT_SWITCHBAR_SHOWN, 1);
    opt_set(OPT_TREEBAR_SHOWN, 1);
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->status_expanded);
    type("/window -h @gizli");
    ASSERT_TRUE(win_find_by_name("@gizli", conn));
    const char* unfolded[][2] = {
        {"$window(#other).sbstate", "1"}, {"$window(#other).tbstate", "1"},
        {"$window(#other).icon", "on"},   {"$window(Status Window).sbstate", "1"},
    };
    for (const auto& c : unfolded)
        expect_typed(c[0], c[1]);

    switchbar_toggle_group(status);   // folded, as Alt+F1 or Alt+click does
    ASSERT_FALSE(status->status_expanded);
    const char* folded[][2] = {
        {"$window(#other).sbstate", "0"},  {"$window(#other).tbstate", "1"},
        {"$window(#other).icon", "off"},   {"$window(Status Window).sbstate", "1"},
        {"$window(Status Window).icon", "on"},
    };
    for (const auto& c : folded)
        expect_typed(c[0], c[1]);
    opt_set(OPT_TREEBAR_SHOWN, 0);
    type("/window -w3 @gizli");   // wants both again, but stays hidden
    expect_typed("$window(@gizli).sbstate $window(@gizli).state", "0 hidden");
    opt_set(OPT_TREEBAR_SHOWN, 1);
    expect_typed("$window(@gizli).tbstate $window(@gizli).state", "1 normal");

    switchbar_toggle_group(status);
    expect_typed("$window(#other).sbstate $window(#other).icon", "1 on");
    expect_typed("$window(@gizli).sbstate", "1");

    opt_set(OPT_SWITCHBAR_DCC_WINDOWS, 0);
    QWidget* send = win_open({"send.txt", kWinTransfer, 1, 0, conn, nullptr});
    ASSERT_TRUE(send);
    window_test_pump();
    win_activate(channel->hwnd.get(), 0);   // the echoes go to the channel
    window_test_pump();
    expect_typed("$window(send.txt).type", "send");
    expect_typed("$window(send.txt).sbstate $window(send.txt).tbstate", "0 0");
    opt_set(OPT_SWITCHBAR_DCC_WINDOWS, transfers);
    opt_set(OPT_SWITCHBAR_SHOWN, switchbar);
    opt_set(OPT_TREEBAR_SHOWN, treebar);
}

// The MDI client is where the child windows lie: the bars the frame keeps
// in the MDI area's margins are not part of it, so a window opened at its
// corner with its size fills what the user sees.
TEST_F(WindowIdentifiersTest, TheMdiClientIsTheAreaOfTheChildWindows)
{
    struct Margins : QMdiArea {
        using QAbstractScrollArea::setViewportMargins;
    };
    QMdiArea* mdi = window_test_mdi();
    ASSERT_TRUE(mdi);
    void (QAbstractScrollArea::*set_margins)(int, int, int, int) = &Margins::setViewportMargins;
    (mdi->*set_margins)(120, 25, 0, 0);
    window_test_pump();
    const QWidget* view = mdi->viewport();
    const QPoint corner = view->mapToGlobal(QPoint(0, 0));
    ASSERT_NE(corner, mdi->mapToGlobal(QPoint(0, 0)));
    const struct {
        const char* call;
        int value;
    } cases[] = {
        {"$window(@mdi).x", corner.x()},       {"$window(-3).y", corner.y()},
        {"$window(@mdi).w", view->width()},    {"$window(@mdi).h", view->height()},
        {"$window(@mdi).dw", view->width()},   {"$window(-3).dh", view->height()},
    };
    for (const auto& c : cases)
        expect_typed(c.call, std::to_string(c.value));
    (mdi->*set_margins)(0, 0, 0, 0);
    window_test_pump();
}

TEST_F(WindowIdentifiersTest, FindLinesInTheWindow)
{
    type("//echo -a first ABC line");
    type("//echo -a second line");
    type("//echo -a \x02" "third\x02 abc");
    // The mask matches without case; the line's codes go unless the mask
    // has codes of its own.
    expect_typed("$fline(#kest,*abc*,0)", "2");
    const std::string first = type("//echo -a v $fline(#kest,*abc*,1).text");
    EXPECT_TRUE(ends_with(first, "first ABC line")) << first;
    expect_typed("$fline(#kest,*third abc*,0)", "1");
    expect_typed("$fline(#kest,*zzz*,0)", "0");
    expect_typed("$len($fline(#kest,*zzz*,1))", "0");
    // Asked again, the count also holds the answer line that showed the
    // first match's text.
    expect_typed("$fline(#kest,*abc*,0)", "3");
}

// Turkish letters are lower-cased on both sides too, so a mask finds its
// line whichever case either is written in; the text comes back as written.
TEST_F(WindowIdentifiersTest, FindLinesIgnoresTheCaseOfTurkishLetters)
{
    ASSERT_TRUE(window_test_open("@meyve", kWinCustom, 0, conn));
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    window_test_pump();
    type("/aline @meyve Çilek tatlı");
    type("/aline @meyve ŞEFTALİ olgun");
    type("/aline @meyve üzüm");
    const struct {
        const char* mask;
        const char* count;
    } cases[] = {
        {"*çilek*", "1"}, {"*ÇİLEK*", "1"}, {"*şeftali*", "1"}, {"*ÜZÜM*", "1"},
        {"*ü*", "1"},     {"*ğ*", "0"},     {"*i*", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        expect_typed(std::string("$fline(@meyve,") + c.mask + ",0)", c.count);
    }
    expect_typed("$fline(@meyve,*ÇİLEK*,1)", "1");
    const std::string text = type("//echo -a v $fline(@meyve,*şeftali*,1).text");
    EXPECT_TRUE(ends_with(text, "ŞEFTALİ olgun")) << text;
}

// A list-box window is searched in its list; a side list, or a channel's
// nick list, only with flag 1; flag 2 reads the mask as a regular
// expression. The text window beside the side list keeps its own lines.
TEST_F(WindowIdentifiersTest, FindLinesInListBoxesAndByRegularExpression)
{
    type("/window -l @liste");
    type("/window -l12 @yan");
    ASSERT_TRUE(win_find_by_name("@liste", conn) && win_find_by_name("@yan", conn));
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    window_test_pump();
    type("/aline @liste ali veli");
    type("/aline @liste Çağla");
    type("/aline @liste \x03" "4ayşe\x03 kırmızı");
    type("/aline @liste berk");
    type("/aline -l @yan yan ali");
    type("/aline @yan metin satırı");
    const struct {
        const char* call;
        const char* value;
    } cases[] = {
        {"$fline(@liste,*a*,0)", "3"},
        {"$fline(@liste,*ÇAĞ*,1)", "2"},
        {"$fline(@liste,*ayşe*,1)", "3"},
        {"$fline(@liste,*ayşe*,1).text", "\x03" "4ayşe\x03 kırmızı"},
        {"$fline(@liste,*a*,3)", "3"},
        {"$fline(@liste,*a*,4)", ""},
        {"$fline(@liste,berk,1,1)", "4"},
        {"$fline(@liste,/^[bÇ]/,0,2)", "2"},
        {"$fline(@liste,/^[bÇ]/,2,3)", "4"},
        {"$fline(@liste,/^B/,0,2)", "0"},
        {"$fline(@liste,*ayşe*,0,2)", "0"},
        {"$fline(@yan,*ali*,0)", "0"},
        {"$fline(@yan,*ali*,1,1)", "1"},
        {"$fline(@yan,*satır*,0)", "1"},
        {"$fline(@yan,*satır*,0,1)", "0"},
        {"$fline(#kest,/kest/,0,3)", "1"},
        {"$fline(#kest,kest,1,1).text", "kest"},
    };
    ASSERT_TRUE(channel->listbox);
    wl_list_insert(channel, 0, "@kest", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string line = type(std::string("//echo -a v ") + c.call + " z");
        EXPECT_TRUE(ends_with(line, std::string("v ") + c.value + (*c.value ? " z" : "z"))) << line;
    }
}

// A script walks every match of a long list one by one, and the list or
// the search changes between two steps: each answer is the list's as it
// stands (a row added or taken above a match, a text replaced, another
// mask, a step back, the count).
TEST_F(WindowIdentifiersTest, FindLinesStepByStepInAChangingList)
{
    type("/window -l @bul");
    WindowRecord* rec = win_find_by_name("@bul", conn);
    ASSERT_TRUE(rec && rec->listbox);
    for (int i = 1; i <= 2000; ++i)
        wl_list_insert(rec, 0, (i % 100 == 0 ? "Çilek " : "elma ") + std::to_string(i), 1);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    window_test_pump();
    auto fline = [this](const std::string& args) {
        const std::string line = type("//echo -a v $fline(@bul," + args + ") z");
        if (ends_with(line, "v z"))
            return std::string();
        const std::size_t at = line.rfind("v ");
        return at == std::string::npos || line.size() < at + 4 ? line : line.substr(at + 2, line.size() - at - 4);
    };
    EXPECT_EQ(fline("*çilek*,0"), "20");
    for (int k = 1; k <= 20; ++k)
        EXPECT_EQ(fline("*çilek*," + std::to_string(k)), std::to_string(k * 100)) << k;
    EXPECT_EQ(fline("*çilek*,21"), "");
    struct Step {
        const char* what;
        const char* command;   // run before the search, or null
        const char* args;
        const char* value;
    } steps[] = {
        {"first", nullptr, "*çilek*,1", "100"},
        {"second", nullptr, "*çilek*,2", "200"},
        {"a matching row above the next match", "/iline @bul 250 Çilek yeni", "*çilek*,3", "250"},
        {"a row added before the first", "/iline @bul 1 başa", "*çilek*,4", "302"},
        {"its text replaced", "/rline @bul 302 armut", "*çilek*,4", "402"},
        {"a match taken away", "/dline @bul 101", "*çilek*,2", "250"},
        {"the next after that", nullptr, "*çilek*,3", "401"},
        {"another mask", nullptr, "*elma 1*,3", "12"},
        {"a step back", nullptr, "*çilek*,1", "200"},
        {"regular expression", nullptr, "/^Çilek \\d+00$/,2,2", "401"},
        {"the text of a later one", nullptr, "*çilek*,5", "601"},
        {"the count", nullptr, "*çilek*,0", "19"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.command)
            type(st.command);
        EXPECT_EQ(fline(st.args), st.value);
    }
    EXPECT_EQ(type("//echo -a v $fline(@bul,*çilek*,6).text z"), "v Çilek 700 z");
}

TEST_F(WindowIdentifiersTest, ClipboardLines)
{
    QGuiApplication::clipboard()->setText("one\r\ntwo\nthree");
    expect_typed("$cb", "one");
    expect_typed("$cb(0)", "3");
    expect_typed("$cb(2)", "two");
    expect_typed("$cb(3).len", "5");
    expect_typed("$cb(0).len", std::to_string(std::string("one\r\ntwo\nthree").size()));
    expect_typed("$len($cb(4))", "0");
    expect_typed("$len($cb(-1))", "0");
}

} // namespace

namespace {

TEST_F(WindowIdentifiersTest, EditboxTextAndSelection)
{
    edit_set_text(other->editbox.get(), "waiting text");
    expect_typed("$editbox(#other)", "waiting text");
    expect_typed("$editbox(#other).selstart $editbox(#other).selend", "13 13");
    expect_typed("$len($editbox(#nowhere))", "0");
    // The box the line was typed in is empty again once it ran.
    expect_typed("$len($editbox(#kest))", "0");
}

} // namespace

namespace {

TEST_F(WindowIdentifiersTest, TextMeasuredInAFont)
{
    const auto number = [this](const std::string& expression) {
        const std::string line = type("//echo -a v " + expression);
        const std::size_t at = line.rfind("v ");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 2);
    };
    const int short_width = number("$width(abc,Sans,14)");
    const int long_width = number("$width(abcabc,Sans,14)");
    EXPECT_GT(short_width, 0);
    EXPECT_GT(long_width, short_width);
    EXPECT_GE(number("$width(abcabc,Sans,14,1)"), long_width);
    // With codes on, a bold code takes no room of its own.
    EXPECT_EQ(number("$width(\x02" "abc\x02,Sans,14,0,1)"), number("$width(abc,Sans,14,1)"));
    EXPECT_GT(number("$height(abc,Sans,14)"), 0);
    // A text twice as wide as the width takes at least two lines.
    const std::string text = "word word word word word word word word";
    const int full = number("$width(" + text + ",Sans,14)");
    const int lines = number("$wrap(" + text + ",Sans,14," + std::to_string(full / 2) + ",0)");
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, 4);
    expect_typed("$wrap(" + text + ",Sans,14," + std::to_string(full / 2) + ",1)", "word word word word");
    expect_typed("$len($wrap(abc,Sans,14,100,5))", "0");
    // A negative size is points, turned into whole pixels as /drawtext
    // and the window fonts turn it, so a script can measure what it draws.
    const std::string pixels = std::to_string(20 * font_logpixelsy() / 72);
    for (const char* word : {"width", "height"}) {
        SCOPED_TRACE(word);
        const std::string shown = "Merhaba dünya ığüşöç İĞÜŞÖÇ";
        EXPECT_EQ(number("$" + std::string(word) + "(" + shown + ",Sans,-20)"),
                  number("$" + std::string(word) + "(" + shown + ",Sans," + pixels + ")"));
        EXPECT_GT(number("$" + std::string(word) + "(" + shown + ",Sans,-20)"),
                  number("$" + std::string(word) + "(" + shown + ",Sans,14)"));
    }
}

// A peer's Latin-5 text (a nick, a line) is measured by the letters the
// window shows, as a script aligning such text needs: each byte was measured
// as a broken character's mark, wider than the letter.
TEST_F(WindowIdentifiersTest, LegacyTextIsMeasuredByTheLettersTheWindowShows)
{
    const auto number = [this](const std::string& expression) {
        const std::string line = type("//echo -a v " + expression);
        const std::size_t at = line.rfind("v ");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 2);
    };
    const struct {
        const char* what;
        int charset;
        const char* bytes;    // as a script makes them
        const char* letters;  // as the window shows them
    } cases[] = {
        {"the default set", 1, "$chr(254) $+ eker $+ $chr(231)", "\xc3\xbe" "eker\xc3\xa7"},
        {"a Turkish window", 162, "$chr(254) $+ eker $+ $chr(253)", "\xc5\x9f" "eker\xc4\xb1"},
        {"UTF-8 among the bytes", 162, "$chr(254) $+ \xc4\xb0", "\xc5\x9f\xc4\xb0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        channel->font_charset = c.charset;
        const std::string legacy = std::string("$+(") + c.bytes + ")";
        for (const char* args : {",Sans,14)", ",Sans,14,1)", ",Sans,14,0,1)"}) {
            SCOPED_TRACE(args);
            EXPECT_EQ(number("$width(" + legacy + args), number(std::string("$width(") + c.letters + args));
        }
        const std::string twice = legacy + " " + legacy;
        const std::string shown = std::string(c.letters) + " " + c.letters;
        const int one = number(std::string("$width(") + c.letters + ",Sans,14)");
        EXPECT_EQ(number("$wrap($+(" + twice + "),Sans,14," + std::to_string(one + 4) + ",0)"),
                  number("$wrap(" + shown + ",Sans,14," + std::to_string(one + 4) + ",0)"));
    }
}

} // namespace

#include <QImage>
#include <QListWidget>

#include "app/child_widgets.h"
#include "model/nick_list.h"

namespace {

TEST_F(WindowIdentifiersTest, SelectedNicksOfTheNickList)
{
    const int op = nicklist_prefix_bit(conn, '@');
    nicklist_update("alpha", channel, kNickAddOrChange, op);
    nicklist_update("beta", channel, kNickAddOrChange, 1);
    nicklist_update("gamma", channel, kNickAddOrChange, 1);
    window_test_pump();
    ListBox* list = channel->listbox.get();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    expect_typed("$len($snicks)", "0");
    expect_typed("$snick(#kest,0)", "0");
    // The user picks the operator and the last nick with Ctrl held.
    for (int row : {0, 2}) {
        const QRect r = list->rowRect(row);
        QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, r.center());
    }
    expect_typed("$snicks", "alpha,gamma");
    expect_typed("$snick(#kest)", "alpha,gamma");
    expect_typed("$snick(#kest,0)", "2");
    expect_typed("$snick(#kest,2)", "gamma");
    expect_typed("$sline(#kest,1)", "alpha");
    expect_typed("$sline(#kest,2).ln", "3");
    expect_typed("$len($sline(#kest,3))", "0");
    // Another channel has its own (empty) selection.
    expect_typed("$snick(#other,0)", "0");
}

// $sline walks the selection of a long list: the N-th selected item and its
// line, whatever lies between, each text as it was added (Turkish letters,
// a colour code); past the last, nothing; a changed selection is read anew.
TEST_F(WindowIdentifiersTest, SelectedLinesOfALongList)
{
    type("/window -l @uzun");
    WindowRecord* rec = win_find_by_name("@uzun", conn);
    ASSERT_TRUE(rec && rec->listbox);
    for (int i = 1; i <= 3000; ++i)
        wl_list_insert(rec, 0, (i % 1000 == 7 ? "\x03" "4çğış " : "öğe ") + std::to_string(i), 1);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    window_test_pump();
    expect_typed("$sline(@uzun,0)", "0");
    expect_typed("$len($sline(@uzun,1))", "0");
    for (const char* line : {"/sline @uzun 2", "/sline -a @uzun 1007", "/sline -a @uzun 2999", "/sline -a @uzun 3000"})
        type(line);
    const struct {
        const char* call;
        const char* value;
    } cases[] = {
        {"$sline(@uzun,0)", "4"},
        {"$sline(@uzun,1)", "öğe 2"},
        {"$sline(@uzun,1).ln", "2"},
        {"$sline(@uzun,2)", "\x03" "4çğış 1007"},
        {"$sline(@uzun,2).ln", "1007"},
        {"$sline(@uzun,4)", "öğe 3000"},
        {"$sline(@uzun,4).ln", "3000"},
        {"$sline(@uzun,-1)", "4"},
    };
    for (const auto& c : cases)
        expect_typed(c.call, c.value);
    expect_typed("$len($sline(@uzun,5))", "0");
    type("/sline -r @uzun 1007");
    expect_typed("$sline(@uzun,0)", "3");
    expect_typed("$sline(@uzun,2).ln", "2999");
    type("/sline -r @uzun");
    expect_typed("$sline(@uzun,0)", "0");
}

TEST_F(WindowIdentifiersTest, PictureSizes)
{
    char path[] = "/tmp/kest_pic_XXXXXX.png";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    ::close(fd);
    QImage image(21, 13, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromUtf8(path), "PNG"));
    const std::string p = path;
    expect_typed("$pic(" + p + ").width $pic(" + p + ").height", "21 13");
    const std::string size = type("//echo -a v $pic(" + p + ")");
    EXPECT_GT(std::atoi(size.c_str() + size.rfind("v ") + 2), 0) << size;
    std::remove(path);
    expect_typed("$pic(" + p + ")", "0");
}

TEST_F(WindowIdentifiersTest, PictureSizesOfEveryKindFromTheirHeaders)
{
    using namespace picture_files;
    TempDir dir("kest_pic_kinds_");
    const std::string gif = dir.path + "a.GIF", jpg = dir.path + "b.jpeg", bmp = dir.path + "c.bmp";
    const std::string fake = dir.path + "d.bmp", text = dir.path + "e.txt", big = dir.path + "f.gif";
    ASSERT_TRUE(write_gif(gif, 7, 5, {qRgb(0, 0, 0), qRgb(255, 0, 0)}, 0, {gif_solid(0, 0, 7, 5, 1)}));
    ASSERT_TRUE(write_jpeg(jpg, 9, 4, JCS_RGB, qRgb(10, 20, 30)));
    QImage image(3, 11, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(picture_files::write_bmp(bmp, image));
    spit(fake, "XM and nothing that makes a bitmap file");
    std::filesystem::copy_file(gif, text);
    std::filesystem::copy_file(gif, big);
    gif_set_screen(big, 65535, 65535);
    struct Case {
        std::string file;
        const char* size;  // width and height
        bool has_bytes;
    };
    const Case cases[] = {
        {gif, "7 5", true}, {jpg, "9 4", true}, {bmp, "3 11", true},
        {fake, "0 0", false}, {text, "0 0", false}, {big, "0 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        expect_typed("$pic(" + c.file + ").width $pic(" + c.file + ").height", c.size);
        const std::string bytes = type("//echo -a v $pic(" + c.file + ").size");
        const long long n = std::atoll(bytes.c_str() + bytes.rfind("v ") + 2);
        if (c.has_bytes) {
            EXPECT_EQ(n, static_cast<long long>(std::filesystem::file_size(c.file)));
        } else {
            EXPECT_EQ(n, 0);
        }
    }
}

} // namespace

#include <QCursor>

namespace {

TEST_F(WindowIdentifiersTest, MousePositionOverAWindow)
{
    QWidget* text = channel->text_area.get() ? static_cast<QWidget*>(channel->text_area.get()) : channel->hwnd.get();
    ASSERT_TRUE(text);
    const QPoint inside = text->mapToGlobal(QPoint(5, 7));
    QCursor::setPos(inside);
    if (QCursor::pos() != inside)
        GTEST_SKIP() << "this platform does not move the cursor";
    expect_typed("$mouse.win", "#kest");
    expect_typed("$mouse.lb", "$false");
    expect_typed("$mouse.key", "0");
}

} // namespace
