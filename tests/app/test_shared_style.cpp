// The program's style copies scroll bars from pictures of the base style's
// drawing: what reaches the screen must be exactly the base style's pixels,
// for every look, and a picture must never outlive the look it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <functional>
#include <string>
#include <vector>

#include "app/shared_style.h"
#include "support/test_app.h"

namespace {

// A scroll bar painted as its own paint event paints it, with the hovered
// or pressed part (which come from the mouse) and the painter's set-up
// given by the test.
class LookScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QStyle::SubControl active = QStyle::SC_None;
    bool sunken = false;
    QRect inner;  // a bar drawn in part of the widget when valid
    std::function<void(QPainter&)> prepare;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionSlider o;
        initStyleOption(&o);
        o.subControls = QStyle::SC_All;
        o.activeSubControls = active;
        if (active != QStyle::SC_None)
            o.state |= QStyle::State_MouseOver;  // the mouse is on the part
        if (sunken)
            o.state |= QStyle::State_Sunken;
        if (inner.isValid())
            o.rect = inner;
        if (prepare)
            prepare(painter);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &painter, this);
    }
};

// The bar's look: everything a test changes between two drawings.
struct BarLook {
    Qt::Orientation orientation = Qt::Vertical;
    QSize size{16, 300};
    int minimum = 0, maximum = 0, page = 10, value = 0;
    bool enabled = true;
    QStyle::SubControl active = QStyle::SC_None;
    bool sunken = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QColor button = QColor();  // a changed palette when valid
    int ratio = 1;
};

// Paint the area behind a bar in a colour no style uses, so that a copy that
// blends differently from the drawing shows.
const QColor kBehind(255, 0, 255);

// Pixel for pixel, naming the first pixel apart.
::testing::AssertionResult samePixels(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.width() << "x" << got.height() << " and "
                                             << want.width() << "x" << want.height();
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* row_a = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* row_b = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (row_a[x] != row_b[x])
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << row_a[x]
                                                     << ", not " << row_b[x];
    }
    return ::testing::AssertionSuccess();
}

class SharedStyleScrollBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        earlier_ = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        style_ = app_share_style_icons();
        ASSERT_NE(style_, nullptr);
        auto* proxy = qobject_cast<QProxyStyle*>(style_);
        ASSERT_NE(proxy, nullptr);
        base_ = proxy->baseStyle();
        ASSERT_NE(base_, nullptr);
    }

    void TearDown() override
    {
        QApplication::setStyle(QStyleFactory::create(earlier_));
    }

    // A bar set up in the look.
    static void setUp(LookScrollBar& bar, const BarLook& look)
    {
        bar.setOrientation(look.orientation);
        bar.resize(look.size);
        bar.setRange(look.minimum, look.maximum);
        bar.setPageStep(look.page);
        bar.setValue(look.value);
        bar.setEnabled(look.enabled);
        bar.setLayoutDirection(look.direction);
        bar.setPalette(QPalette());  // back to the inherited one
        if (look.button.isValid()) {
            QPalette palette = bar.palette();
            palette.setColor(QPalette::Button, look.button);
            palette.setColor(QPalette::Window, look.button.darker(130));
            bar.setPalette(palette);
        }
        bar.active = look.active;
        bar.sunken = look.sunken;
    }

    // The widget painted onto the marked background at a place in a large
    // picture, at a pixel ratio; what lies round it is kept (the style may
    // draw a little past a bar).
    static QImage shot(QWidget& widget, int ratio, QPoint at = QPoint(4, 4))
    {
        QImage image((widget.size() + QSize(at.x(), at.y()) + QSize(4, 4)) * ratio,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(kBehind);
        widget.render(&image, at, QRegion(), QWidget::DrawChildren);
        return image.copy(QRect((at - QPoint(4, 4)) * ratio, (widget.size() + QSize(8, 8)) * ratio));
    }

    // Through the program's style (copied from a picture where it can).
    QImage cached(LookScrollBar& bar, const BarLook& look, QPoint at = QPoint(4, 4))
    {
        bar.setStyle(style_);
        return shot(bar, look.ratio, at);
    }
    // The base style's own drawing of the same bar.
    QImage direct(LookScrollBar& bar, const BarLook& look, QPoint at = QPoint(4, 4))
    {
        bar.setStyle(base_);
        QImage image = shot(bar, look.ratio, at);
        bar.setStyle(style_);
        return image;
    }

    QString earlier_;
    QStyle* style_ = nullptr;
    QStyle* base_ = nullptr;
};

struct LookCase {
    const char* name;
    BarLook look;
};

std::vector<LookCase> scroll_bar_looks()
{
    const QSize sideways(300, 16);
    return {
        {"vertical, empty range", {}},
        {"horizontal, empty range", {.orientation = Qt::Horizontal, .size = sideways}},
        {"slider at the top", {.maximum = 500}},
        {"slider in the middle", {.maximum = 500, .value = 250}},
        {"slider at the bottom", {.maximum = 500, .value = 500}},
        {"a larger page", {.maximum = 500, .page = 400, .value = 250}},
        {"a one-step range", {.maximum = 1, .page = 1, .value = 1}},
        {"disabled", {.maximum = 500, .value = 100, .enabled = false}},
        {"hovered slider", {.maximum = 500, .value = 100, .active = QStyle::SC_ScrollBarSlider}},
        {"pressed slider", {.maximum = 500, .value = 100, .active = QStyle::SC_ScrollBarSlider, .sunken = true}},
        {"hovered down arrow", {.maximum = 500, .active = QStyle::SC_ScrollBarAddLine}},
        {"pressed up arrow", {.maximum = 500, .value = 30, .active = QStyle::SC_ScrollBarSubLine, .sunken = true}},
        {"pressed page below the slider", {.maximum = 500, .active = QStyle::SC_ScrollBarAddPage, .sunken = true}},
        {"another palette", {.maximum = 500, .value = 250, .button = QColor(40, 120, 200)}},
        {"right to left, upright", {.maximum = 500, .value = 100, .direction = Qt::RightToLeft}},
        {"right to left, horizontal",
         {.orientation = Qt::Horizontal, .size = sideways, .maximum = 500, .value = 100, .direction = Qt::RightToLeft}},
        {"a short bar", {.size = {16, 40}, .maximum = 500, .value = 250}},
        {"a wide, tall bar", {.size = {24, 900}, .maximum = 500, .value = 250}},
        {"pixel ratio 2", {.maximum = 500, .value = 250, .ratio = 2}},
        {"pixel ratio 2, hovered arrow",
         {.orientation = Qt::Horizontal, .size = {200, 16}, .active = QStyle::SC_ScrollBarSubLine, .ratio = 2}},
    };
}

TEST_F(SharedStyleScrollBars, EveryLookIsTheBaseStylesDrawingDrawnOrCopied)
{
    for (const LookCase& c : scroll_bar_looks()) {
        SCOPED_TRACE(c.name);
        LookScrollBar bar;
        setUp(bar, c.look);
        const QImage want = direct(bar, c.look);
        EXPECT_TRUE(samePixels(cached(bar, c.look), want)) << "first drawing";
        EXPECT_TRUE(samePixels(cached(bar, c.look), want)) << "copied from the picture";
    }
}

TEST_F(SharedStyleScrollBars, APictureServesTheBarAnywhereInItsWindow)
{
    // Pictures made at one place and copied at others, far along and far
    // down a large window (the style's shading of a sideways bar drifts by
    // a shade with the height in the window).
    const std::vector<QPoint> places = {{4, 4}, {1237, 3}, {2, 1031}, {3, 2411}, {7001, 5}, {9, 6007}};
    for (const LookCase& c : scroll_bar_looks()) {
        if (c.look.ratio != 1)
            continue;
        SCOPED_TRACE(c.name);
        LookScrollBar bar;
        setUp(bar, c.look);
        for (const QPoint at : places) {
            SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
            const QImage want = direct(bar, c.look, at);
            EXPECT_TRUE(samePixels(cached(bar, c.look, at), want));
        }
    }
}

TEST_F(SharedStyleScrollBars, RangesWhoseSliderLandsOnTheSamePixelsShareAPicture)
{
    // A busy window's range grows a line at a time while its slider stays
    // on the same pixels: the copy must still be that range's drawing.
    struct Pair {
        const char* name;
        BarLook first, second;
    };
    const std::vector<Pair> pairs = {
        {"a line more, slider at the end", {.maximum = 4000, .page = 20, .value = 4000},
         {.maximum = 4001, .page = 20, .value = 4001}},
        {"a line more, slider in the middle", {.maximum = 500, .value = 250}, {.maximum = 501, .value = 250}},
        {"one step from the end", {.maximum = 4000, .page = 20, .value = 4000},
         {.maximum = 4000, .page = 20, .value = 3999}},
        {"one step from the start", {.maximum = 4000, .page = 20}, {.maximum = 4000, .page = 20, .value = 1}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        LookScrollBar bar;
        setUp(bar, p.first);
        const QImage first = cached(bar, p.first);
        ASSERT_TRUE(samePixels(first, direct(bar, p.first)));
        setUp(bar, p.second);
        EXPECT_TRUE(samePixels(cached(bar, p.second), direct(bar, p.second)));
        EXPECT_TRUE(samePixels(cached(bar, p.second), direct(bar, p.second)));
    }
}

TEST_F(SharedStyleScrollBars, AScrollBarOnScreenShowsTheBaseStylesPixels)
{
    // The toolkit's own bar and paint event, grabbed as the screen gets it.
    for (const LookCase& c : scroll_bar_looks()) {
        if (c.look.active != QStyle::SC_None || c.look.ratio != 1)
            continue;  // hover and press come from the mouse; the grab is at ratio 1
        SCOPED_TRACE(c.name);
        LookScrollBar look_bar;
        setUp(look_bar, c.look);
        QScrollBar bar(c.look.orientation);
        bar.resize(c.look.size);
        bar.setRange(c.look.minimum, c.look.maximum);
        bar.setPageStep(c.look.page);
        bar.setValue(c.look.value);
        bar.setEnabled(c.look.enabled);
        bar.setLayoutDirection(c.look.direction);
        bar.setPalette(look_bar.palette());
        ASSERT_EQ(bar.style(), style_);
        const QImage through = bar.grab().toImage();
        const QImage again = bar.grab().toImage();
        bar.setStyle(base_);
        const QImage want = bar.grab().toImage();
        bar.setStyle(nullptr);
        EXPECT_TRUE(samePixels(through, want));
        EXPECT_TRUE(samePixels(again, want));
    }
}

TEST_F(SharedStyleScrollBars, ABarInAScrollAreaFollowsTheAreasColours)
{
    // The style shades a scroll area's bar by the area's base colour, not
    // the bar's own: a change of the area's colours alone must show.
    QListWidget list;
    list.resize(120, 200);
    for (int i = 0; i < 100; ++i)
        list.addItem(QString::number(i));
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    auto shot_with = [&](QStyle* style) {
        bar->setStyle(style);
        QCoreApplication::processEvents();
        QImage image = shot(*bar, 1);
        bar->setStyle(style_);
        QCoreApplication::processEvents();
        return image;
    };
    const QImage first = shot_with(style_);
    ASSERT_GT(bar->height(), 100);
    ASSERT_TRUE(samePixels(first, shot_with(base_)));
    for (const QColor base : {QColor(20, 20, 20), QColor(250, 250, 250), QColor(20, 20, 20)}) {
        SCOPED_TRACE(base.name().toStdString());
        QPalette palette = list.palette();
        palette.setColor(QPalette::Base, base);
        list.setPalette(palette);
        bar->setPalette(QPalette());  // the bar keeps the colours it had
        const QImage want = shot_with(base_);
        EXPECT_TRUE(samePixels(shot_with(style_), want));
    }
}

TEST_F(SharedStyleScrollBars, AChangedLookIsDrawnAnewAfterACopy)
{
    struct Change {
        const char* name;
        std::function<void(BarLook&)> apply;
        std::function<void(BarLook&)> from = [](BarLook&) {};
    };
    const std::vector<Change> changes = {
        {"slider moved", [](BarLook& l) { l.value = 300; }},
        {"slider moved by one", [](BarLook& l) { l.value = 101; }},
        {"range grown", [](BarLook& l) { l.maximum = 900; }},
        {"page step", [](BarLook& l) { l.page = 300; }},
        {"enabled to disabled", [](BarLook& l) { l.enabled = false; }},
        {"palette", [](BarLook& l) { l.button = QColor(200, 40, 40); }},
        {"hovered", [](BarLook& l) { l.active = QStyle::SC_ScrollBarSlider; }},
        {"hovered then pressed",
         [](BarLook& l) {
             l.active = QStyle::SC_ScrollBarSlider;
             l.sunken = true;
         }},
        {"hovered slider to hovered down arrow", [](BarLook& l) { l.active = QStyle::SC_ScrollBarAddLine; },
         [](BarLook& l) { l.active = QStyle::SC_ScrollBarSlider; }},
        {"pressed up arrow to pressed down arrow",
         [](BarLook& l) {
             l.active = QStyle::SC_ScrollBarAddLine;
             l.sunken = true;
         },
         [](BarLook& l) {
             l.active = QStyle::SC_ScrollBarSubLine;
             l.sunken = true;
         }},
        {"taller", [](BarLook& l) { l.size = QSize(16, 301); }},
        {"pixel ratio", [](BarLook& l) { l.ratio = 2; }},
        {"laid out right to left",
         [](BarLook& l) {
             l.orientation = Qt::Horizontal;
             l.size = QSize(300, 16);
             l.direction = Qt::RightToLeft;
         }},
    };
    BarLook first;
    first.maximum = 500;
    first.value = 100;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        BarLook before = first;
        change.from(before);
        BarLook after = before;
        change.apply(after);
        if (after.orientation == Qt::Horizontal) {
            before.orientation = Qt::Horizontal;
            before.size = after.size;
        }
        LookScrollBar bar;
        setUp(bar, before);
        const QImage old_look = cached(bar, before);
        ASSERT_TRUE(samePixels(old_look, direct(bar, before)));
        setUp(bar, after);
        const QImage want = direct(bar, after);
        if (after.ratio == before.ratio) {
            ASSERT_FALSE(samePixels(want, old_look)) << "the change must show";
        }
        EXPECT_TRUE(samePixels(cached(bar, after), want));
        // and back: the first look's picture still serves it
        setUp(bar, before);
        EXPECT_TRUE(samePixels(cached(bar, before), old_look));
    }
}

TEST_F(SharedStyleScrollBars, TwoBarsInOneLookShareTheirPictureButNotAcrossPalettes)
{
    BarLook look;
    look.maximum = 500;
    look.value = 250;
    LookScrollBar one, two;
    setUp(one, look);
    setUp(two, look);
    const QImage want = direct(one, look);
    EXPECT_TRUE(samePixels(cached(one, look), want));
    EXPECT_TRUE(samePixels(cached(two, look), want));
    // A palette of the same colours set anew: the same look.
    two.setPalette(QPalette(two.palette()));
    EXPECT_TRUE(samePixels(cached(two, look), want));
    // One colour apart: its own picture.
    BarLook other = look;
    other.button = QColor(10, 200, 10);
    setUp(two, other);
    const QImage other_want = direct(two, other);
    ASSERT_FALSE(samePixels(other_want, want));
    EXPECT_TRUE(samePixels(cached(two, other), other_want));
    EXPECT_TRUE(samePixels(cached(one, look), want));
}

TEST_F(SharedStyleScrollBars, MoreLooksThanAreKeptAreAllDrawnRight)
{
    // A slider dragged through more places than pictures are kept, and
    // back: the first places' pictures have gone and are made again.
    LookScrollBar bar;
    std::vector<QImage> seen;
    for (int pass = 0; pass < 2; ++pass) {
        for (int value = 0; value <= 480; value += 8) {
            SCOPED_TRACE(std::to_string(pass) + ": " + std::to_string(value));
            const BarLook look{.size = {16, 600}, .maximum = 480, .value = value};
            setUp(bar, look);
            const QImage got = cached(bar, look);
            EXPECT_TRUE(samePixels(got, direct(bar, look)));
            if (pass == 0)
                seen.push_back(got);
            else
                EXPECT_TRUE(samePixels(got, seen[static_cast<size_t>(value / 8)]));
        }
    }
}

TEST_F(SharedStyleScrollBars, APainterACopyCannotServeDrawsDirectly)
{
    // A copy would be scaled, turned, clipped or blended as one picture, or
    // cut where the style draws past the bar, and differ from the drawing;
    // each of these must still be the base style's.
    struct Prepared {
        const char* name;
        std::function<void(QPainter&)> prepare;
        QRect inner;
    };
    const std::vector<Prepared> painters = {
        {"scaled", [](QPainter& p) { p.scale(1.5, 1.5); }, {}},
        {"rotated",
         [](QPainter& p) {
             p.rotate(90);
             p.translate(0, -20);
         },
         {}},
        {"half-pixel offset", [](QPainter& p) { p.translate(0.5, 0.5); }, {}},
        {"moved by whole pixels", [](QPainter& p) { p.translate(3, 7); }, {}},
        {"clipped by a round path",
         [](QPainter& p) {
             QPainterPath path;
             path.addEllipse(QRectF(0, 0, 16, 200));
             p.setClipPath(path);
         },
         {}},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }, {}},
        {"multiplied", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, {}},
        {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, {}},
        {"a bar in part of its widget", {}, QRect(2, 10, 10, 250)},
    };
    BarLook look;
    look.maximum = 500;
    look.value = 250;
    for (const Prepared& p : painters) {
        SCOPED_TRACE(p.name);
        LookScrollBar bar;
        setUp(bar, look);
        // A picture of the plain look is made first, so a painter that
        // wrongly takes the copy finds one.
        ASSERT_TRUE(samePixels(cached(bar, look), direct(bar, look)));
        bar.prepare = p.prepare;
        bar.inner = p.inner;
        const QImage want = direct(bar, look);
        EXPECT_TRUE(samePixels(cached(bar, look), want));
        EXPECT_TRUE(samePixels(cached(bar, look), want));
    }
}

TEST_F(SharedStyleScrollBars, TinyAndHugeBarsAreTheBaseStylesDrawing)
{
    // A pixel long, the smallest copied, and either side of the largest
    // picture kept (16 by 4096).
    const QSize sizes[] = {{1, 1}, {16, 1}, {2, 2}, {16, 4096}, {16, 4097}, {16, 9000}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        BarLook look;
        look.size = size;
        look.maximum = 500;
        look.value = 250;
        LookScrollBar bar;
        setUp(bar, look);
        const QImage want = direct(bar, look);
        EXPECT_TRUE(samePixels(cached(bar, look), want));
        EXPECT_TRUE(samePixels(cached(bar, look), want));
    }
}

}  // namespace
