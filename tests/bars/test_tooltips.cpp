#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <string>

#include "app/bar_docking.h"
#include "display/bar_windows.h"
#include "app/bar_tooltips.h"
#include "core/options.h"
#include "model/colors.h"
#include "support/test_support.h"

namespace {

// The tip window while it lives (a window the tip takes down is deleted
// later: those waiting are deleted first).
QWidget* tip_window()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Kest_ToolTip")) return w;
    return nullptr;
}

bool tip_visible()
{
    QWidget* w = tip_window();
    return w && w->isVisible();
}

// A shown, active window holding a stand-in switchbar, and the tip's
// history cleared.
class TipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        options_reset();
        tooltip_show("", 0, 99);  // no owner kind: clears the history
        top = new QWidget;
        top->resize(600, 300);
        bar = new QWidget(top);
        bar->setGeometry(0, 0, 600, 40);
        other = new QWidget(top);
        other->setGeometry(0, 100, 600, 100);
        bar_set_window(BAR_SWITCHBAR, bar);
        top->show();
        top->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    void TearDown() override
    {
        tooltip_destroy();
        bar_set_window(BAR_SWITCHBAR, nullptr);
        delete top;
        options_reset();
        test_drain_events();
    }
    // Waits until the tip shows; the bound only stops a stuck test.
    bool wait_shown(int ms = 30000) { return QTest::qWaitFor([] { return tip_visible(); }, ms); }

    QPointer<QWidget> top;
    QWidget* bar = nullptr;
    QWidget* other = nullptr;
};

}  // namespace

TEST(TooltipText, LongTextsAreCutAndPlainCodesTidied)
{
    const std::string a255(255, 'a'), a256(256, 'a');
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"short", "Connect", "Connect"},
        {"one character", "x", "x"},
        {"exactly 256", a256, a256},
        {"257", a256 + "b", a256 + "..."},
        {"300", std::string(300, 'z'), std::string(256, 'z') + "..."},
        {"past the request limit", std::string(9000, 'q'), std::string(256, 'q') + "..."},
        {"no half character at the cut", a255 + "\xC3\xA9" + "tail", a255 + "..."},
        {"plain runs at the ends and inside", "\x0f\x0f" "ab\x0f\x0f\x0f" "cd\x0f", "ab\x0f" "cd"},
        {"only plain codes", "\x0f\x0f\x0f", ""},
        {"other codes kept", "\x02" "bold\x02 \x03" "4red", "\x02" "bold\x02 \x03" "4red"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tooltip_prepare_text(c.in), c.out) << c.what;
}

TEST(TooltipPlace, TheTipOpensAwayFromTheOwnersSideAndStaysOnTheWorkArea)
{
    // Cursor (500, 400), tip 80 x 20, work area 0..1000.
    const struct {
        int side, x, y;
    } cases[] = {
        {DOCK_RIGHT, 500 - 80 - 10, 405},
        {DOCK_LEFT, 515, 405},
        {DOCK_TOP, 510, 400 + 20 + 5},
        {DOCK_BOTTOM, 510, 400 - 20 - 5},
        {-1, 510, 425},  // not a bar: as at the top
    };
    for (const auto& c : cases) {
        int x = 0, y = 0;
        tooltip_place(c.side, 500, 400, 80, 20, 0, 1000, &x, &y);
        EXPECT_EQ(x, c.x) << c.side;
        EXPECT_EQ(y, c.y) << c.side;
    }
    int x = 0, y = 0;
    tooltip_place(DOCK_TOP, 990, 10, 80, 20, 0, 1000, &x, &y);
    EXPECT_EQ(x, 1000 - 80);
    tooltip_place(DOCK_RIGHT, 30, 10, 80, 20, 0, 1000, &x, &y);
    EXPECT_EQ(x, 0);
}

TEST_F(TipFixture, TheFirstTipWaitsLongerThanTheNextOnesAndARepeatChangesNothing)
{
    EXPECT_EQ(tooltip_show("first button", 1, TOOLTIP_OWNER_SWITCHBAR), 500);
    ASSERT_NE(tip_window(), nullptr);
    EXPECT_FALSE(tip_visible());
    // The same request again while it is pending: nothing moves.
    EXPECT_EQ(tooltip_show("first button", 1, TOOLTIP_OWNER_SWITCHBAR), 0);
    EXPECT_FALSE(tip_visible());
    // The next button soon after: 100 milliseconds; the tip is now that
    // button's, so asking for it again changes nothing.
    EXPECT_EQ(tooltip_show("second button", 2, TOOLTIP_OWNER_SWITCHBAR), 100);
    EXPECT_EQ(tooltip_show("second button", 2, TOOLTIP_OWNER_SWITCHBAR), 0);
    // A window owner keeps the history; coming back to the bar from another
    // owner starts it again.
    EXPECT_EQ(tooltip_show("a tree item", 7, TOOLTIP_OWNER_WINDOW, other), 100);
    EXPECT_EQ(tooltip_show("a tree item", 7, TOOLTIP_OWNER_WINDOW, other), 0);
    EXPECT_EQ(tooltip_show("second button", 2, TOOLTIP_OWNER_SWITCHBAR), 500);
    EXPECT_EQ(tooltip_show("second button", 2, TOOLTIP_OWNER_SWITCHBAR), 0);
}

TEST_F(TipFixture, AfterAPauseOfMoreThanASecondTheDelayIsLongAgain)
{
    EXPECT_EQ(tooltip_show("one", 1, TOOLTIP_OWNER_SWITCHBAR), 500);
    tooltip_destroy();
    QTest::qWait(1100);
    EXPECT_EQ(tooltip_show("two", 2, TOOLTIP_OWNER_SWITCHBAR), 500);
}

TEST_F(TipFixture, EmptyTextsOtherKindsAndMissingOwnersLeaveNoTip)
{
    const struct {
        const char* what;
        std::string text;
        int kind;
        QWidget* window;
    } cases[] = {
        {"empty text", "", TOOLTIP_OWNER_SWITCHBAR, nullptr},
        {"only plain codes", "\x0f\x0f", TOOLTIP_OWNER_SWITCHBAR, nullptr},
        {"unknown kind", "text", 3, nullptr},
        {"negative kind", "text", -1, nullptr},
        {"toolbar not made", "text", TOOLTIP_OWNER_TOOLBAR, nullptr},
        {"no window for kind 2", "text", TOOLTIP_OWNER_WINDOW, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_GT(tooltip_show("ready", 1, TOOLTIP_OWNER_SWITCHBAR), 0) << c.what;
        ASSERT_NE(tip_window(), nullptr);
        EXPECT_EQ(tooltip_show(c.text, 5, c.kind, c.window), 0) << c.what;
        EXPECT_EQ(tip_window(), nullptr) << c.what;
        // A new tip can follow at once.
        EXPECT_GT(tooltip_show("ready", 1, TOOLTIP_OWNER_SWITCHBAR), 0) << c.what;
        tooltip_destroy();
    }
}

TEST_F(TipFixture, TheTipShowsBesideTheRestingMouseAndOpensLeftForARightSideBar)
{
    const QPoint at = bar->mapToGlobal(QPoint(300, 20));
    QCursor::setPos(at);
    QTest::mouseMove(top->windowHandle(), top->mapFromGlobal(at));
    if (QCursor::pos() != at)
        GTEST_SKIP() << "the platform does not move the cursor";

    dock_set_bar_side(BAR_SWITCHBAR, DOCK_TOP);
    ASSERT_EQ(tooltip_show("\x02" "#kest\x02 12 users", 1, TOOLTIP_OWNER_SWITCHBAR), 500);
    ASSERT_TRUE(wait_shown());
    QWidget* tip = tip_window();
    EXPECT_EQ(tip->pos(), QPoint(at.x() + 10, at.y() + tip->height() + 5));
    EXPECT_GT(tip->width(), 6);

    // A tip for the same item and text while it shows changes nothing.
    EXPECT_EQ(tooltip_show("\x02" "#kest\x02 12 users", 1, TOOLTIP_OWNER_SWITCHBAR), 0);
    EXPECT_TRUE(tip_visible());

    dock_set_bar_side(BAR_SWITCHBAR, DOCK_RIGHT);
    ASSERT_EQ(tooltip_show("#other", 2, TOOLTIP_OWNER_SWITCHBAR), 100);
    tooltip_hide();
    ASSERT_TRUE(wait_shown());
    tip = tip_window();
    EXPECT_EQ(tip->pos(), QPoint(at.x() - tip->width() - 10, at.y() + 5));
}

TEST_F(TipFixture, APressedButtonOrAMouseOutsideTheOwnerRemovesTheTipAtTheNextTick)
{
    const QPoint at = bar->mapToGlobal(QPoint(100, 20));
    QCursor::setPos(at);
    QTest::mouseMove(top->windowHandle(), top->mapFromGlobal(at));
    if (QCursor::pos() != at)
        GTEST_SKIP() << "the platform does not move the cursor";

    ASSERT_GT(tooltip_show("tip", 1, TOOLTIP_OWNER_SWITCHBAR), 0);
    ASSERT_TRUE(wait_shown());
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(at));
    EXPECT_TRUE(QTest::qWaitFor([] { return tip_window() == nullptr; }, 30000));
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, top->mapFromGlobal(at));

    // Over another widget than the owner: gone, and not shown first.
    const QPoint away = other->mapToGlobal(QPoint(50, 50));
    QCursor::setPos(away);
    QTest::mouseMove(top->windowHandle(), top->mapFromGlobal(away));
    ASSERT_GT(tooltip_show("tip", 1, TOOLTIP_OWNER_SWITCHBAR), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return tip_window() == nullptr; }, 30000));
    EXPECT_FALSE(tip_visible());
}

TEST_F(TipFixture, ColourNumbersOver15PaintInTheTipsOwnColours)
{
    // A colour of 16 to 99 is no palette colour: the text, or the
    // background, keeps the tip's own colour, as in the windows. Only a
    // number of 0 to 15 paints in the palette's colour (4 is red here).
    const ColorRgb v = color_rgb(4);
    const QColor red(color_rgb_red(v), color_rgb_green(v), color_rgb_blue(v));
    const struct {
        const char* what;
        std::string text;
        bool red_shown;
    } cases[] = {
        {"text colour 4", "\x03" "04MMMMMMMM", true},
        {"background 4", "\x03" "01,04MMMMMMMM", true},
        {"text colour 20", "\x03" "20MMMMMMMM", false},
        {"text colour 99", "\x03" "99MMMMMMMM", false},
        {"background 20", "\x03" "01,20MMMMMMMM", false},
        {"background 36", "\x03" "01,36MMMMMMMM", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tooltip_destroy();
        ASSERT_GT(tooltip_show(c.text, 1, TOOLTIP_OWNER_SWITCHBAR), 0);
        QWidget* tip = tip_window();
        ASSERT_NE(tip, nullptr);
        const QImage shot = tip->grab().toImage();
        int reds = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)) == red)
                    ++reds;
        EXPECT_EQ(reds > 0, c.red_shown) << reds;
    }
}

TEST_F(TipFixture, AMovingMouseHoldsTheTipBackUntilItRests)
{
    QPoint at = bar->mapToGlobal(QPoint(100, 20));
    QCursor::setPos(at);
    if (QCursor::pos() != at)
        GTEST_SKIP() << "the platform does not move the cursor";
    ASSERT_EQ(tooltip_show("tip", 1, TOOLTIP_OWNER_SWITCHBAR), 500);
    // The tip's ticks are run by hand, with no event loop between them, so a
    // slow machine cannot fit two ticks between two moves. Moving along the
    // bar for twice the delay:
    for (int i = 0; i < 10; ++i) {
        at += QPoint(10, 0);
        QCursor::setPos(at);
        tooltip_tick();
        EXPECT_FALSE(tip_visible()) << i;
    }
    // At rest: the next tick finds the mouse where the last one saw it and
    // shows the tip.
    tooltip_tick();
    EXPECT_TRUE(tip_visible()) << "buttons " << int(QGuiApplication::mouseButtons()) << ", active "
                                   << (QApplication::activeWindow() == top.data()) << ", under the mouse "
                                   << (QApplication::widgetAt(QCursor::pos()) == bar);
}
