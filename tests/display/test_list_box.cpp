// The window list box on its own: rows kept through inserts and removals,
// extended and single selection by the mouse and the keys, the row at a
// point, scrolling, the scroll bars made only when needed (the horizontal one
// from the rows' widths, wherever they are measured), painting, and a list of
// thousands of rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/list_box.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/display_probes.h"

namespace {

// Whether the screen shows a widget as a whole paint of it draws it, so that
// a partial repaint left nothing behind and missed nothing.
bool screen_shows_whole(QWidget* host, QWidget* w)
{
    const QImage shown = host->screen()->grabWindow(host->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32)
                             .copy(QRect(w->mapTo(host, QPoint(0, 0)), w->size()));
    const QImage whole = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown.size() == whole.size() && shown == whole;
}

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        host = std::make_unique<QWidget>();
        host->resize(240, 200);
        list = new ListBox(host.get());
        list->setGeometry(0, 0, 160, 10 * 16);
        list->setExtendedSelection(true);
        host->show();
        QApplication::processEvents();
    }
    void fill(int rows)
    {
        for (int i = 0; i < rows; ++i)
            list->insertRow(-1, QStringLiteral("row%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->rowTextBytes(i));
        return out;
    }
    QPoint centre(int row) const { return list->rowRect(row).center(); }
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(list, Qt::LeftButton, mods, centre(row));
    }

    std::unique_ptr<QWidget> host;
    ListBox* list = nullptr;
};

// Rows come and go around the caret and the selection: both stay on their
// rows; a caret on a removed row stays at its place, or on the new last row.
TEST_F(ListBoxTest, InsertAndRemoveKeepCaretAndSelectionOnTheirRows)
{
    struct Case {
        const char* what;
        bool insert;
        int at;
        int caret_after;          // -1: none
        std::vector<int> selected_after;
    };
    // Before each case: rows 0..5, caret on 3, rows 1 and 3 selected.
    const Case cases[] = {
        {"insert above", true, 0, 4, {2, 4}},
        {"insert at the caret", true, 3, 4, {1, 4}},
        {"insert below", true, 4, 3, {1, 3}},
        {"insert past the end", true, 99, 3, {1, 3}},
        {"remove above", false, 0, 2, {0, 2}},
        {"remove the caret's row", false, 3, 3, {1}},
        {"remove below", false, 5, 3, {1, 3}},
        {"remove a selected row", false, 1, 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->clear();
        fill(6);
        list->setRowSelected(1, true);
        list->setRowSelected(3, true);
        list->setCaret(3);
        const QString caret_text = list->rowText(3);
        if (c.insert)
            list->insertRow(c.at, QStringLiteral("new"));
        else
            list->removeRow(c.at);
        EXPECT_EQ(list->currentRow(), c.caret_after);
        EXPECT_EQ(list->selectedRows(), c.selected_after);
        if (c.at != 3 || c.insert) {
            EXPECT_EQ(list->rowText(list->currentRow()), caret_text);
        }
    }
    // The last row with the caret goes: the caret takes the new last row;
    // the only row goes: no caret, nothing selected, and the same again is
    // refused quietly.
    list->clear();
    fill(3);
    list->setCurrentRow(2);
    list->removeRow(2);
    EXPECT_EQ(list->currentRow(), 1);
    list->removeRow(0);
    list->removeRow(0);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_TRUE(list->selectedRows().empty());
    list->removeRow(0);
    list->removeRow(-1);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->rowText(0), QString());
    EXPECT_FALSE(list->rowHasData(0));
    // Into an empty list, and a row's data, colour and second text.
    EXPECT_EQ(list->insertRow(5, QStringLiteral("only"), 4, QColor(Qt::red)), 0);
    EXPECT_EQ(list->rowData(0), 4u);
    EXPECT_EQ(list->rowColour(0), QColor(Qt::red));
    EXPECT_EQ(list->insertRow(0, QStringLiteral("first")), 0);
    EXPECT_FALSE(list->rowHasData(0));
    EXPECT_FALSE(list->rowColour(0).isValid());
    list->setRowAside(1, QStringLiteral("kept"));
    list->insertRow(0, QStringLiteral("zero"));
    EXPECT_EQ(list->rowAside(2), QStringLiteral("kept"));
    EXPECT_EQ(list->rowAside(0), QString());
    list->removeRow(0);
    EXPECT_EQ(list->rowAside(1), QStringLiteral("kept"));
}

// The selection read once and then changed is read anew: every change of
// rows or of the selection (by script, mouse range or sort) shows in the
// N-th selected row; past the last there is none.
TEST_F(ListBoxTest, SelectedRowsFollowEveryChangeAfterBeingRead)
{
    struct Case {
        const char* what;
        std::function<void(ListBox*)> change;
        std::vector<int> selected_after;
    };
    // Before each case: rows 00..05 in order, rows 1 and 3 selected.
    const Case cases[] = {
        {"insert above", [](ListBox* l) { l->insertRow(0, QStringLiteral("new")); }, {2, 4}},
        {"remove above", [](ListBox* l) { l->removeRow(0); }, {0, 2}},
        {"remove a selected row", [](ListBox* l) { l->removeRow(1); }, {2}},
        {"select one more", [](ListBox* l) { l->setRowSelected(5, true); }, {1, 3, 5}},
        {"deselect one", [](ListBox* l) { l->setRowSelected(3, false); }, {1}},
        {"clear the selection", [](ListBox* l) { l->clearSelection(); }, {}},
        {"select all", [](ListBox* l) { l->selectAll(); }, {0, 1, 2, 3, 4, 5}},
        {"a mouse range", [this](ListBox*) {
             click(4, Qt::ControlModifier);
             click(5, Qt::ControlModifier | Qt::ShiftModifier);
         }, {1, 3, 4, 5}},
        {"sorted in reverse of the text", [](ListBox* l) {
             for (int i = 0; i < 6; ++i)
                 l->setRowText(i, QStringLiteral("z%1").arg(5 - i));
             l->setSorted(true);
         }, {2, 4}},
        {"emptied", [](ListBox* l) { l->clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->setSorted(false);
        list->clear();
        fill(6);
        list->setRowSelected(1, true);
        list->setRowSelected(3, true);
        ASSERT_EQ(list->selectedRows(), (std::vector<int>{1, 3}));
        ASSERT_EQ(list->selectedRowAt(1), 3);
        c.change(list);
        EXPECT_EQ(list->selectedRows(), c.selected_after);
        EXPECT_EQ(list->selectedCount(), static_cast<int>(c.selected_after.size()));
        for (std::size_t k = 0; k < c.selected_after.size(); ++k)
            EXPECT_EQ(list->selectedRowAt(static_cast<int>(k)), c.selected_after[k]);
        EXPECT_EQ(list->selectedRowAt(static_cast<int>(c.selected_after.size())), -1);
        EXPECT_EQ(list->selectedRowAt(-1), -1);
    }
}

// The mouse selects as an extended list does: a click alone, Ctrl adds and
// takes away, Shift reaches from the last click, a click past the rows
// clears; a single-selection list keeps one row.
TEST_F(ListBoxTest, MouseSelectsByClickCtrlAndShift)
{
    fill(8);
    QSignalSpy clicked(list, &ListBox::rowClicked);
    click(1);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{1});
    EXPECT_EQ(list->currentRow(), 1);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 3}));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{3});
    // Shift reaches from the row clicked last, keeping what Ctrl picked; a
    // second Shift+click replaces the first one's range.
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(list->currentRow(), 6);
    click(0, Qt::ShiftModifier);  // from the same anchor the other way
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{0, 1, 3}));
    click(7, Qt::ControlModifier);
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{0, 1, 3, 5, 6, 7}));
    click(5);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{5});
    click(5);  // the same again
    EXPECT_EQ(list->selectedRows(), std::vector<int>{5});
    EXPECT_EQ(clicked.count(), 9);
    EXPECT_EQ(clicked.last().at(0).toInt(), 5);
    // Below the last row: nothing is clicked, the selection goes.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, list->rowRect(7).bottom() + 5));
    EXPECT_TRUE(list->selectedRows().empty());
    EXPECT_EQ(clicked.count(), 9);
    // A double-click selects its row and says so.
    QSignalSpy doubled(list, &ListBox::rowDoubleClicked);
    QTest::mouseDClick(list, Qt::LeftButton, {}, centre(4));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.first().at(0).toInt(), 4);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{4});

    list->setExtendedSelection(false);
    click(2);
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{4});
    click(4, Qt::ControlModifier);
    EXPECT_TRUE(list->selectedRows().empty());
    click(1);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, list->rowRect(7).bottom() + 5));
    EXPECT_EQ(list->selectedRows(), std::vector<int>{1}) << "a single list keeps its row";
    list->setRowSelected(3, true);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{3});
}

// A drag with the button down selects from the pressed row to the row under
// the pointer, and past the bottom it scrolls a row at a time.
TEST_F(ListBoxTest, DragSelectsARangeAndScrollsPastTheEdge)
{
    fill(30);
    ASSERT_TRUE(list_box_bar(list, Qt::Vertical));
    QTest::mousePress(list, Qt::LeftButton, {}, centre(1));
    QTest::mouseMove(list, centre(4));
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 2, 3, 4}));
    QTest::mouseMove(list, centre(2));
    EXPECT_EQ(list->selectedRows(), (std::vector<int>{1, 2}));
    const int top = list->topRow();
    const int visible = list->visibleRows();
    QTest::mouseMove(list, QPoint(10, list->rowArea().bottom() + 10));
    EXPECT_EQ(list->topRow(), top + 1);
    EXPECT_EQ(list->currentRow(), top + visible);
    EXPECT_EQ(list->selectedRows().front(), 1);
    EXPECT_EQ(list->selectedRows().back(), top + visible);
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(10, list->rowArea().bottom() + 10));
    EXPECT_EQ(list->selectedRows().size(), static_cast<std::size_t>(top + visible));
}

// The keys move the caret: alone they select the new row, with Shift they
// reach from the anchor, with Ctrl they move the caret only; they stop at
// the first and the last row.
TEST_F(ListBoxTest, KeysMoveTheCaretAndSelect)
{
    fill(40);
    list->setFocus();
    const int page = list->visibleRows();
    ASSERT_GT(page, 3);
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int caret;
        std::vector<int> selected;  // empty: checked by first and last only
        int first, last;
    };
    const Case cases[] = {
        {Qt::Key_Down, {}, 11, {11}, 11, 11},
        {Qt::Key_Down, Qt::ShiftModifier, 12, {11, 12}, 11, 12},
        {Qt::Key_Up, Qt::ShiftModifier, 11, {11}, 11, 11},
        {Qt::Key_Up, Qt::ShiftModifier, 10, {10, 11}, 10, 11},
        {Qt::Key_Down, Qt::ControlModifier, 11, {10, 11}, 10, 11},
        {Qt::Key_Space, Qt::ControlModifier, 11, {10}, 10, 10},
        {Qt::Key_Space, Qt::ControlModifier, 11, {10, 11}, 10, 11},
        {Qt::Key_PageDown, {}, 11 + page - 1, {11 + page - 1}, 11 + page - 1, 11 + page - 1},
        {Qt::Key_PageUp, {}, 11, {11}, 11, 11},
        {Qt::Key_End, Qt::ShiftModifier, 39, {}, 11, 39},
        {Qt::Key_End, {}, 39, {39}, 39, 39},
        {Qt::Key_Down, {}, 39, {39}, 39, 39},  // the last row stays
        {Qt::Key_Home, {}, 0, {0}, 0, 0},
        {Qt::Key_Up, {}, 0, {0}, 0, 0},        // the first row stays
        {Qt::Key_PageUp, {}, 0, {0}, 0, 0},
    };
    list->selectOnly(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " mods " << c.mods);
        QTest::keyClick(list, static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(list->currentRow(), c.caret);
        const std::vector<int> got = list->selectedRows();
        if (!c.selected.empty()) {
            EXPECT_EQ(got, c.selected);
        }
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), c.first);
        EXPECT_EQ(got.back(), c.last);
        // The caret is always in view.
        EXPECT_GE(c.caret, list->topRow());
        EXPECT_LT(c.caret, list->topRow() + list->visibleRows());
    }
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedRows().size(), 40u);
    list->setExtendedSelection(false);
    list->selectOnly(5);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{5}) << "a single list selects one row";
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list->selectedRows(), std::vector<int>{6});

    list->clear();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), -1) << "keys on an empty list do nothing";
    EXPECT_TRUE(list->selectedRows().empty());
}

// The row at a point and a row's rectangle agree; scrolling a row into view
// moves the top row only as far as needed, and the top row stays within the
// rows.
TEST_F(ListBoxTest, RowAtPointAndScrollingIntoView)
{
    fill(50);
    const int visible = list->visibleRows();
    ASSERT_GT(visible, 2);
    for (int row = 0; row < visible; ++row)
        EXPECT_EQ(list->rowAt(centre(row)), row);
    EXPECT_EQ(list->rowAt(QPoint(-1, 5)), -1);
    EXPECT_EQ(list->rowAt(QPoint(list->width() + 2, 5)), -1);
    struct Case {
        int row;
        int top_before;
        int top_after;
    };
    const Case cases[] = {
        {0, 0, 0},                        // in view already
        {visible - 1, 0, 0},              // the last row in view
        {visible, 0, 1},                  // one past: one row down
        {49, 0, 50 - visible},            // the last row
        {0, 50 - visible, 0},             // back to the first
        {20, 25, 20},                     // above the top: it becomes the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        list->setTopRow(c.top_before);
        ASSERT_EQ(list->topRow(), c.top_before);
        list->scrollToRow(c.row);
        EXPECT_EQ(list->topRow(), c.top_after);
        EXPECT_EQ(list_box_bar(list, Qt::Vertical)->value(), c.top_after);
        EXPECT_EQ(list->rowAt(centre(c.row)), c.row);
    }
    list->setTopRow(1000);
    EXPECT_EQ(list->topRow(), 50 - visible);
    list->setTopRow(-5);
    EXPECT_EQ(list->topRow(), 0);
    // The bar moves the rows.
    list_box_bar(list, Qt::Vertical)->setValue(7);
    EXPECT_EQ(list->topRow(), 7);
    EXPECT_EQ(list->rowAt(list->rowArea().topLeft() + QPoint(2, 1)), 7);
    // Rows that go keep the top row within the rows.
    for (int i = 0; i < 45; ++i)
        list->removeRow(list->count() - 1);
    EXPECT_EQ(list->topRow(), 0);
    EXPECT_EQ(list->rowAt(QPoint(10, list->rowRect(4).bottom() + 3)), -1);
}

// An empty or short list owns no scroll bar; a long list makes its vertical
// bar, a row wider than the list its horizontal one, and the bars hide when
// the rows fit again.
TEST_F(ListBoxTest, ScrollBarsComeOnlyWhenNeeded)
{
    EXPECT_EQ(list_box_bar(list, Qt::Vertical), nullptr);
    EXPECT_EQ(list_box_bar(list, Qt::Horizontal), nullptr);
    const int visible = list->visibleRows();
    fill(visible);
    EXPECT_EQ(list_box_bar(list, Qt::Vertical), nullptr) << "rows that fit need no bar";
    EXPECT_EQ(list->findChildren<QScrollBar*>().size(), 0);
    list->insertRow(-1, QStringLiteral("one more"));
    ASSERT_TRUE(list_box_bar(list, Qt::Vertical));
    EXPECT_TRUE(list_box_bar(list, Qt::Vertical)->isVisibleTo(list));
    EXPECT_EQ(list_box_bar(list, Qt::Vertical)->maximum(), list->count() - list->visibleRows());
    EXPECT_LT(list->rowArea().width(), list->contentsRect().width());
    list->removeRow(0);
    list->removeRow(0);
    EXPECT_FALSE(list_box_bar(list, Qt::Vertical)->isVisibleTo(list));
    EXPECT_EQ(list->rowArea(), list->contentsRect());

    // A long nick (256 characters) makes the list scroll sideways.
    const QString wide(256, QLatin1Char('W'));
    list->insertRow(1, wide);
    ASSERT_TRUE(list_box_bar(list, Qt::Horizontal));
    EXPECT_TRUE(list_box_bar(list, Qt::Horizontal)->isVisibleTo(list));
    EXPECT_GT(list_box_bar(list, Qt::Horizontal)->maximum(), 0);
    EXPECT_GE(list->rowRect(1).width(), list->fontMetrics().horizontalAdvance(wide));
    list_box_bar(list, Qt::Horizontal)->setValue(list_box_bar(list, Qt::Horizontal)->maximum());
    EXPECT_LT(list->rowRect(0).left(), list->rowArea().left());
    list->setHorizontalBarAllowed(false);
    EXPECT_FALSE(list_box_bar(list, Qt::Horizontal)->isVisibleTo(list));
    EXPECT_EQ(list->rowRect(0).left(), list->rowArea().left());
    list->setHorizontalBarAllowed(true);
    EXPECT_TRUE(list_box_bar(list, Qt::Horizontal)->isVisibleTo(list));
    list->setRowText(1, QStringLiteral("short"));
    EXPECT_FALSE(list_box_bar(list, Qt::Horizontal)->isVisibleTo(list));
    list->clear();
    EXPECT_FALSE(list_box_bar(list, Qt::Vertical)->isVisibleTo(list));
}

// Only the rows in view are painted, in their own colour, the selected ones
// in the selection's colours.
TEST_F(ListBoxTest, PaintsRowsInTheirColoursAndTheSelection)
{
    list->setRowHeight(16);
    fill(30);
    list->setRowColour(2, QColor(255, 0, 0));
    list->insertRow(3, QStringLiteral("WWWWWWWW"), 0, QColor(0, 0, 255));
    list->setRowSelected(5, true);
    const QImage image = list->grab().toImage();
    auto count_in = [&](int row, const QColor& colour) {
        const QRect r = list->rowRect(row).intersected(list->rowArea());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(image.pixel(x, y)) == colour)
                    ++n;
        return n;
    };
    EXPECT_GT(count_in(3, QColor(0, 0, 255)), 10) << "a row in its colour";
    EXPECT_EQ(count_in(4, QColor(0, 0, 255)), 0);
    const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_GT(count_in(5, highlight), list->rowArea().width() * 8) << "a selected row across the list";
    EXPECT_EQ(count_in(6, highlight), 0);
    const QColor base = list->palette().color(QPalette::Base);
    EXPECT_GT(count_in(0, base), 0);
    // The row height set is the rows' pitch.
    EXPECT_EQ(list->rowRect(1).top() - list->rowRect(0).top(), 16);
    EXPECT_EQ(list->visibleRows(), list->rowArea().height() / 16);
}

// Every row looks as the style draws an item view's item: plain rows (one
// colour or another, bold, cut short with an ellipsis, empty, a one-letter
// nick) as well as the selected row, the caret's row and a row of two lines,
// in a list with and without the keyboard focus and in a disabled one,
// written left to right and right to left, in fonts of several sizes, in rows
// of the style's height and in rows lower and higher than the font.
TEST_F(ListBoxTest, RowsLookAsTheStyleDrawsAnItemViewsItems)
{
    list->setHorizontalBarAllowed(false);
    list->setGeometry(0, 0, 120, 10 * 16);
    struct Row {
        QString text;
        QColor colour;
        bool bold;
        bool selected;
    };
    const Row rows[] = {
        {QStringLiteral("@op"), QColor(), false, false},
        {QStringLiteral("+voice"), QColor(200, 0, 0), false, false},
        {QStringLiteral("boldnick"), QColor(), true, false},
        {QStringLiteral("averyveryverylongnicknamethatcannotfit"), QColor(0, 0, 200), false, false},
        {QStringLiteral("averyveryverylongboldnickthatcannotfit"), QColor(), true, false},
        {QString(), QColor(), false, false},
        {QStringLiteral("x"), QColor(), false, false},
        {QStringLiteral("picked"), QColor(0, 120, 0), false, true},
        {QStringLiteral("two\nlines"), QColor(), false, false},
        {QStringLiteral("caret"), QColor(), false, false},
    };
    for (const Row& r : rows) {
        const int at = list->insertRow(-1, r.text, 0, r.colour);
        list->setRowBold(at, r.bold);
        list->setRowSelected(at, r.selected);
    }
    const int caret = list->count() - 1;
    list->setCaret(caret);

    // The style's row height, rows set lower than the font and rows higher
    // than it by an odd and an even count of pixels.
    const QFont own_font = list->font();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
    for (const qreal points : {0.0, 6.0, 7.5, 11.0, 12.0, 16.0})
    for (const int height : {0, 9, 13, 14, 15, 17, 22, 23})
    for (const int state : {0, 1, 2}) {
        const bool focused = state == 1;
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        list->setLayoutDirection(direction);
        SCOPED_TRACE(testing::Message() << "font of " << points << " points");
        QFont font = own_font;
        if (points > 0)
            font.setPointSizeF(points);
        list->setFont(font);
        SCOPED_TRACE(state == 2 ? "disabled" : focused ? "focused" : "without focus");
        list->setEnabled(state != 2);
        SCOPED_TRACE(testing::Message() << "rows " << height << " high");
        list->setRowHeight(height);
        host->activateWindow();
        if (focused)
            list->setFocus();
        else
            list->clearFocus();
        QApplication::processEvents();
        if (list->hasFocus() != focused)
            continue;  // a platform that moves no focus offscreen
        const QImage shown = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = list->rowArea();
        QImage drawn(shown.size(), QImage::Format_RGB32);
        drawn.fill(list->palette().color(QPalette::Base));
        {
            QPainter painter(&drawn);
            painter.setClipRect(area);
            QStyleOptionViewItem base;
            base.initFrom(list);
            base.state &= ~QStyle::State_MouseOver;
            base.font = list->font();
            if (!list->hasFocus())
                base.state &= ~QStyle::State_Active;
            base.state &= ~QStyle::State_HasFocus;
            const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
            base.decorationSize = QSize(icon, icon);
            base.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            base.textElideMode = Qt::ElideRight;
            base.showDecorationSelected =
                list->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, list);
            base.widget = list;
            base.features = QStyleOptionViewItem::HasDisplay;
            for (int i = 0; i < list->count(); ++i) {
                QStyleOptionViewItem opt = base;
                opt.rect = list->rowRect(i);
                if (list->isRowSelected(i))
                    opt.state |= QStyle::State_Selected;
                if (list->hasFocus() && i == caret)
                    opt.state |= QStyle::State_HasFocus;
                if (list->rowColour(i).isValid())
                    opt.palette.setBrush(QPalette::Text, list->rowColour(i));
                if (list->rowBold(i)) {
                    opt.font.setBold(true);
                    opt.fontMetrics = QFontMetrics(opt.font);
                }
                opt.text = list->rowText(i).replace(QLatin1Char('\n'), QChar::LineSeparator);
                list->style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, list);
            }
        }
        for (int i = 0; i < list->count(); ++i) {
            const QRect r = list->rowRect(i).intersected(area);
            int differ = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    differ += shown.pixel(x, y) != drawn.pixel(x, y);
            EXPECT_EQ(differ, 0) << "row " << i << " \"" << list->rowTextBytes(i) << "\"";
        }
    }
}

// Thousands of rows put in and taken out at places all over the list stay
// in the order a plain array keeps, with their data and selection.
// A paint of part of the list (rows that came in view, a scroll bar whose
// range moved) draws that part as a whole paint does: rows in bands apart,
// a band starting within a row, the bars alone.
TEST_F(ListBoxTest, APartOfTheListIsDrawnAsInAWholePaint)
{
    list->setGeometry(0, 0, 60, 10 * 16);
    for (int i = 0; i < 40; ++i)
        list->insertRow(-1, QStringLiteral("member_with_a_long_name_%1").arg(i), 0,
                        i % 3 ? QColor() : QColor(0, 0, 200));
    list->setRowSelected(4, true);
    list->scrollToRow(12);
    QApplication::processEvents();
    ASSERT_TRUE(list_box_bar(list, Qt::Vertical) && list_box_bar(list, Qt::Vertical)->isVisible());
    ASSERT_TRUE(list_box_bar(list, Qt::Horizontal) && list_box_bar(list, Qt::Horizontal)->isVisible());
    const QImage whole = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int top = list->topRow();
    const QRect first = list->rowRect(top + 1);
    const QRect later = list->rowRect(top + 5).united(list->rowRect(top + 6));
    const QRect vbar = list_box_bar(list, Qt::Vertical)->geometry();
    const QRect hbar = list_box_bar(list, Qt::Horizontal)->geometry();
    struct Case {
        const char* name;
        QRegion region;
    };
    const Case cases[] = {
        {"one row", QRegion(first)},
        {"bands apart", QRegion(first) + QRegion(later)},
        {"a band starting within a row", QRegion(later.adjusted(0, later.height() / 3, 0, 0))},
        {"the bars alone", QRegion(vbar) + QRegion(hbar)},
        {"a row and a bar", QRegion(later) + QRegion(vbar)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage part(whole.size(), QImage::Format_RGB32);
        part.fill(QColor(255, 0, 255));
        // (Qt puts the region's corner at the offset given.)
        list->render(&part, c.region.boundingRect().topLeft(), c.region,
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Every pixel asked for is the whole paint's (one left unpainted
        // stays magenta).
        int differ = 0;
        for (const QRect& r : c.region) {
            const QRect in = r.intersected(whole.rect());
            for (int y = in.top(); y <= in.bottom(); ++y)
                for (int x = in.left(); x <= in.right(); ++x)
                    differ += part.pixel(x, y) != whole.pixel(x, y);
        }
        EXPECT_EQ(differ, 0);
    }
}

// A row whose text changes, or which is selected, is shown as a whole paint
// draws it, also where the letters of its neighbours or its old text reach
// past the row's own band (the marks over Turkish capitals in a row as high
// as its font).
TEST_F(ListBoxTest, AChangedRowLeavesNothingOfItsOldTextAndKeepsItsNeighboursMarks)
{
    const QString marked = QString::fromUtf8("esin (İŞ ĞÜÖÇ ĞĞĞĞ ÜÜÜÜ İİİİ)");
    const struct {
        const char* name;
        int row;              // the row changed
        const char* text;     // its new text, none: selected instead
    } cases[] = {
        {"marks replaced by plain text", 1, "esin ~root@127.0.0.1 plain"},
        {"the same again", 1, "esin ~root@127.0.0.1 other"},
        {"the row above marked capitals", 0, "top row"},
        {"a row selected under marked capitals", 2, nullptr},
        {"a marked row selected", 1, nullptr},
    };
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans"}) {
        for (int size : {8, 9, 10, 12}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(family) + " " + std::to_string(size) + ": " + c.name);
                list->clear();
                QFont f(QString::fromUtf8(family));
                f.setPixelSize(size + 3);
                list->setFont(f);
                list->setGeometry(0, 0, 230, 10 * 16);
                for (int i = 0; i < 4; ++i) list->insertRow(-1, marked);
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                if (c.text)
                    list->setRowText(c.row, QString::fromUtf8(c.text));
                else
                    list->setRowSelected(c.row, true);
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                EXPECT_TRUE(screen_shows_whole(host.get(), list))
                    << "the screen keeps pixels a whole paint does not draw";
            }
        }
    }
}

// Rows that change while the list holds its paints are shown by one repaint
// when the hold is let go: nothing is painted while it holds; then the rows
// are, and the vertical bar, whose range grew; the horizontal bar, whose
// range and place stayed, is not painted again. What the screen shows then
// is what a whole paint draws.
TEST_F(ListBoxTest, HeldPaintsComeInOneRepaintThatLeavesAStillBarAlone)
{
    list->setGeometry(0, 0, 60, 10 * 16);
    for (int i = 0; i < 40; ++i)
        list->insertRow(-1, QStringLiteral("member_with_a_long_name_%1").arg(i));
    QScrollBar* vbar = list_box_bar(list, Qt::Vertical);
    QScrollBar* hbar = list_box_bar(list, Qt::Horizontal);
    ASSERT_TRUE(vbar && vbar->isVisible() && hbar && hbar->isVisible());
    const int vmax = vbar->maximum();
    const int hmax = hbar->maximum();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    PaintsSeen seen;
    seen.held = [&] { return list->paintsHeld(); };
    seen.watch({list, vbar, hbar});

    list->holdPaints();
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 5; ++i)
            list->insertRow(0, QStringLiteral("new%1%2").arg(batch).arg(i));
        QApplication::processEvents();
    }
    EXPECT_EQ(list->rowTextBytes(0), "new24");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((list->paintsHeld() || seen.seen[list] == 0) && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();

    EXPECT_EQ(seen.while_held, 0);
    EXPECT_GE(seen.seen[list], 1);
    EXPECT_EQ(vbar->maximum(), vmax + 15);
    EXPECT_GE(seen.seen[vbar], 1) << "the bar whose range grew";
    EXPECT_EQ(hbar->maximum(), hmax);
    EXPECT_EQ(seen.seen[hbar], 0) << "the still bar was painted again";

    EXPECT_TRUE(screen_shows_whole(host.get(), list)) << "the screen does not show the rows that came";
}

// A list out of sight (hidden, or inside a widget whose updates are off,
// as in a window held behind a maximised one) whose rows change is shown as
// a whole paint draws it once it is seen again; the same again a second
// time.
TEST_F(ListBoxTest, AListOutOfSightShowsItsRowsOnceSeenAgain)
{
    auto* holder = new QWidget(host.get());
    holder->setGeometry(120, 0, 110, 190);
    auto* out = new ListBox(holder);
    out->setGeometry(0, 0, 110, 190);
    holder->show();
    out->show();
    for (int i = 0; i < 30; ++i)
        out->insertRow(-1, QStringLiteral("uye%1").arg(i));
    auto settle = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out->paintsHeld() && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    settle();
    struct Way {
        const char* what;
        std::function<void(bool)> away;
    };
    const Way ways[] = {
        {"updates off above it", [&](bool away) { holder->setUpdatesEnabled(!away); }},
        {"hidden", [&](bool away) { out->setVisible(!away); }},
    };
    int round = 0;
    for (const Way& way : ways) {
        for (int again = 0; again < 2; ++again, ++round) {
            SCOPED_TRACE(std::string(way.what) + (again ? ", again" : ""));
            way.away(true);
            settle();
            out->holdPaints();
            out->setRowText(0, QStringLiteral("yeni_ad_%1").arg(round));
            out->setRowText(4, QStringLiteral("x"));
            out->setRowColour(2, QColor(200, 0, 0 + round * 40));
            out->setRowBold(3, round % 2 == 0);
            out->insertRow(1, QStringLiteral("gelen%1").arg(round));
            out->removeRow(6);
            // The bars change too: the vertical one grows, goes and comes
            // back; a long row brings the horizontal one and takes it away.
            if (round == 0)
                for (int i = 0; i < 8; ++i)
                    out->insertRow(-1, QStringLiteral("ek%1").arg(i));
            if (round == 1) {
                while (out->count() > 5)
                    out->removeRow(out->count() - 1);
                out->insertRow(2, QStringLiteral("cok_uzun_bir_takma_ad_ile_gelen_biri_%1").arg(round));
            }
            if (round == 2)
                for (int i = 0; i < 30; ++i)
                    out->insertRow(-1, QStringLiteral("geri%1").arg(i));
            if (round == 3)
                for (int i = out->count() - 1; i >= 0; --i)
                    if (out->rowText(i).startsWith(QStringLiteral("cok_uzun")))
                        out->removeRow(i);
            settle();
            way.away(false);
            settle();
            EXPECT_TRUE(screen_shows_whole(host.get(), out)) << "the screen does not show the rows that changed out of sight";
            QScrollBar* vbar = list_box_bar(out, Qt::Vertical);
            EXPECT_EQ(vbar && vbar->isVisible(), out->count() > out->visibleRows()) << out->count();
            if (vbar && vbar->isVisible()) {
                EXPECT_EQ(vbar->maximum(), out->count() - out->visibleRows());
            }
            QScrollBar* hbar = list_box_bar(out, Qt::Horizontal);
            EXPECT_EQ(hbar && hbar->isVisible(), round == 1 || round == 2);
            // In sight again, a change is painted as it comes.
            out->holdPaints();
            out->setRowText(1, QStringLiteral("goruldu%1").arg(round));
            out->setRowColour(0, QColor(0, 120, round * 40));
            settle();
            EXPECT_TRUE(screen_shows_whole(host.get(), out)) << "the screen does not show the rows that changed in sight";
        }
    }
}

// Lists held one after another are let go together; a list that goes
// while held is passed over; a list let go holds again with a round of its
// own.
TEST_F(ListBoxTest, HeldListsAreLetGoTogether)
{
    auto* second = new ListBox(host.get());
    auto* gone = new ListBox(host.get());
    second->setGeometry(160, 0, 80, 100);
    gone->setGeometry(160, 100, 80, 100);
    second->show();
    gone->show();
    QApplication::processEvents();
    auto wait_free = [&](ListBox* l) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (l->paintsHeld() && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !l->paintsHeld();
    };
    list->holdPaints();
    second->holdPaints();
    gone->holdPaints();
    list->holdPaints();  // held already: nothing more
    EXPECT_TRUE(list->paintsHeld() && second->paintsHeld());
    delete gone;
    ASSERT_TRUE(wait_free(list));
    EXPECT_FALSE(second->paintsHeld());
    // Held again after being let go: only that list.
    list->holdPaints();
    EXPECT_TRUE(list->paintsHeld());
    EXPECT_FALSE(second->paintsHeld());
    ASSERT_TRUE(wait_free(list));
    delete second;
}

TEST_F(ListBoxTest, FiveThousandRowsStayInOrder)
{
    std::vector<std::pair<std::string, bool>> model;
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        const int at = static_cast<int>(random() % (model.size() + 1));
        const std::string text = "nick" + std::to_string(i);
        list->insertRow(at, QString::fromStdString(text), static_cast<std::uint32_t>(i), QColor());
        const bool selected = i % 7 == 0;
        if (selected)
            list->setRowSelected(at, true);
        model.insert(model.begin() + at, {text, selected});
    }
    for (int i = 0; i < 2500; ++i) {
        const int at = static_cast<int>(random() % model.size());
        list->removeRow(at);
        model.erase(model.begin() + at);
    }
    ASSERT_EQ(list->count(), static_cast<int>(model.size()));
    std::vector<int> selected;
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(list->rowTextBytes(static_cast<int>(i)), model[i].first) << i;
        EXPECT_EQ(list->rowData(static_cast<int>(i)), std::stoul(model[i].first.substr(4)));
        if (model[i].second)
            selected.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(list->selectedRows(), selected);
    list->scrollToRow(list->count() - 1);
    EXPECT_EQ(list->topRow(), list->count() - list->visibleRows());
    EXPECT_EQ(list_box_bar(list, Qt::Vertical)->maximum(), list->topRow());
}

// A sorted list puts each row at its place in text order (case ignored, an
// equal text before its twin), whatever row is asked.
TEST_F(ListBoxTest, SortedListPlacesRowsInTextOrder)
{
    list->insertRow(-1, QStringLiteral("delta"));
    list->insertRow(-1, QStringLiteral("alpha"));
    list->setSorted(true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"alpha", "delta"}));
    EXPECT_EQ(list->insertRow(0, QStringLiteral("charlie")), 1);
    EXPECT_EQ(list->insertRow(0, QStringLiteral("Zulu")), 3);
    EXPECT_EQ(list->insertRow(-1, QStringLiteral("echo")), 3);
    list->setRowAside(1, QStringLiteral("twin"));
    EXPECT_EQ(list->insertRow(9, QStringLiteral("Charlie")), 1);
    EXPECT_EQ(list->rowAside(2), QStringLiteral("twin"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"alpha", "Charlie", "charlie", "delta", "echo", "Zulu"}));
    list->setCaret(0);
    list->setRowText(0, QStringLiteral("foxtrot"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Charlie", "charlie", "delta", "echo", "foxtrot", "Zulu"}));
    EXPECT_EQ(list->currentRow(), 4) << "the caret goes with its row";
}

// A text that fits the list in its font, with room for a vertical bar and
// the margins, and does not fit in the bold face: the list is made as wide as
// that needs. Empty when the bold face is not wide enough for it.
QString bold_only_text(ListBox* list)
{
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics plain(list->font());
    const QFontMetrics heavy(bold);
    for (int n = 1; n < 400; ++n) {
        const QString t(n, QLatin1Char('m'));
        if (heavy.horizontalAdvance(t) - plain.horizontalAdvance(t) >= 60) {
            const int frame = list->width() - list->contentsRect().width();
            list->resize(frame + plain.horizontalAdvance(t) + 45, list->height());
            return t;
        }
    }
    return QString();
}

// A text wider than the list.
QString wider_than(const ListBox* list)
{
    QString wide;
    while (list->fontMetrics().horizontalAdvance(wide) < list->width() + 20)
        wide += QLatin1Char('W');
    return wide;
}

// Whether the horizontal bar shows, as a caller sees it right after a change.
bool scrolls_sideways(const ListBox* list)
{
    return list_box_bar(list, Qt::Horizontal) && list_box_bar(list, Qt::Horizontal)->isVisibleTo(list) &&
           list_box_bar(list, Qt::Horizontal)->maximum() > 0;
}

// The widest row follows rows that come, go and change, and the horizontal
// bar shows exactly when a row is wider than the list: the widest row
// leaving, one of two equally wide rows leaving, a row renamed either way, a
// row made bold, in a short list and in one of 5,000 rows.
TEST_F(ListBoxTest, HorizontalBarFollowsTheWidestRow)
{
    const QString bold_only = bold_only_text(list);
    ASSERT_FALSE(bold_only.isEmpty()) << "the bold face is no wider than the plain one";
    // Wider than the list, and a second row exactly as wide.
    const QString wide = wider_than(list);
    const QString twin = wide;
    const QString nick256(256, QLatin1Char('n'));

    using Step = std::function<void(ListBox*)>;
    auto insert = [](QString t) { return Step([t](ListBox* l) { l->insertRow(-1, t); }); };
    auto insert_at = [](int row, QString t) { return Step([row, t](ListBox* l) { l->insertRow(row, t); }); };
    auto remove = [](int row) { return Step([row](ListBox* l) { l->removeRow(row); }); };
    auto rename = [](int row, QString t) { return Step([row, t](ListBox* l) { l->setRowText(row, t); }); };
    auto bold = [](int row, bool on) { return Step([row, on](ListBox* l) { l->setRowBold(row, on); }); };
    auto many = [](int n) {
        return Step([n](ListBox* l) {
            for (int i = 0; i < n; ++i)
                l->insertRow(-1, QStringLiteral("nick%1").arg(i));
        });
    };
    // Several changes before the list is asked or painted again.
    auto together = [](std::vector<Step> steps) {
        return Step([steps](ListBox* l) {
            for (const Step& s : steps)
                s(l);
        });
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> bar;  // after each step
    };
    const std::vector<Case> cases = {
        {"a wide row comes and goes", {insert("a"), insert(wide), insert("b"), remove(1)}, {false, true, true, false}},
        {"the widest of two wide rows leaves",
         {insert(wide), insert(wide + wide), remove(1), remove(0)},
         {true, true, true, false}},
        {"one of two equally wide rows leaves, then the other",
         {insert(wide), insert("a"), insert(twin), remove(0), remove(1)},
         {true, true, true, true, false}},
        {"a row renamed wide and back", {insert("a"), rename(0, wide), rename(0, "b"), rename(0, wide)}, {false, true, false, true}},
        {"the only row renamed shorter but still wide",
         {insert(wide + wide), rename(0, wide)},
         {true, true}},
        {"a row made bold and plain again",
         {insert("a"), insert(bold_only), bold(1, true), bold(1, false), bold(1, true), remove(0)},
         {false, false, true, false, true, true}},
        {"a bold row renamed to a short text", {insert(bold_only), bold(0, true), rename(0, "a")}, {false, true, false}},
        {"a 256-character nick in 5,000 rows", {many(5000), insert_at(2500, nick256), remove(2500)}, {false, true, false}},
        {"a wide row removed, then another comes", {insert(wide), remove(0), insert(twin)}, {true, false, true}},
        {"a wide row comes and goes before the list measures",
         {insert("a"), together({insert(wide), insert("b"), remove(1)}), together({insert_at(0, wide), rename(0, "c")})},
         {false, false, false}},
        {"a wide row made bold and removed before the list measures",
         {insert(bold_only), together({bold(0, true), insert("a"), remove(0)})},
         {false, false}},
        {"a wide row among hundreds that come at once, then leaves with others",
         {together({many(300), insert_at(150, wide), many(300)}),
          together({remove(0), remove(149), remove(0), insert("z")})},
         {true, false}},
        {"a wide row among a few that come at once stays after the rest leave",
         {together({many(3), insert_at(1, wide), remove(0), remove(1)}), remove(1)},
         {true, true}},
        {"a wide row removed, the list cleared and filled again", {insert(wide), Step([](ListBox* l) { l->clear(); }), insert("a")}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->clear();
        ASSERT_EQ(c.steps.size(), c.bar.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i](list);
            EXPECT_EQ(scrolls_sideways(list), c.bar[i]) << "after step " << i;
            // The widest row is the one a fresh measure finds.
            int widest = 0;
            for (int row = 0; row < list->count(); ++row) {
                QFont f = list->font();
                f.setBold(list->rowBold(row));
                widest = std::max(widest, QFontMetrics(f).horizontalAdvance(list->rowText(row)));
            }
            EXPECT_EQ(list->widestRow(), widest) << "after step " << i;
            if (c.bar[i] && list->count() > 0) {
                EXPECT_GT(list->rowRect(0).width(), list->rowArea().width());
                EXPECT_EQ(list_box_bar(list, Qt::Horizontal)->maximum(), list->rowRect(0).width() - list->rowArea().width());
            } else if (list->count() > 0) {
                EXPECT_EQ(list->rowRect(0).width(), list->rowArea().width());
            }
        }
    }
}

// The bar shows from one pixel past the list's width, not at it, with the
// rows measured only when the bar is asked for.
TEST_F(ListBoxTest, HorizontalBarComesOnePixelPastTheListsWidth)
{
    list->insertRow(-1, QStringLiteral("a"));
    list->insertRow(-1, QString(30, QLatin1Char('W')));
    ASSERT_TRUE(scrolls_sideways(list));
    const int needed = list->rowRect(1).width();  // the widest text and its margins
    const int frame = list->width() - list->contentsRect().width();
    struct Case {
        int inside;
        bool bar;
    };
    for (const Case c : {Case{needed, false}, Case{needed - 1, true}, Case{needed + 1, false}, Case{needed - 1, true}}) {
        SCOPED_TRACE(c.inside);
        list->resize(c.inside + frame, list->height());
        EXPECT_EQ(scrolls_sideways(list), c.bar);
        EXPECT_EQ(list->rowRect(1).width(), std::max(needed, list->rowArea().width()));
        // The same answer for a row that comes in after the resize.
        list->insertRow(0, QStringLiteral("b"));
        EXPECT_EQ(scrolls_sideways(list), c.bar);
        list->removeRow(0);
    }
}

// Each row is measured as the list draws it: kerning pairs, dotted and
// dotless letters, combining marks, emoji, right-to-left text, a long nick,
// an empty row, and each in the bold face when the row is bold.
TEST_F(ListBoxTest, RowsAreMeasuredAsTheirTextIsLaidOut)
{
    const std::vector<QString> texts = {
        QStringLiteral("AV"),
        QStringLiteral("To"),
        QStringLiteral("Wa"),
        QStringLiteral("AVAVAVAVAVAVAVAVAVAV"),
        QString::fromUtf8("\xC4\xB0stanbul \xC4\xB1\xC5\x9F\xC4\x9F\xC3\xBC\xC3\xB6\xC3\xA7"),
        QString::fromUtf8("e\xCC\x81\xCC\x81\xCC\x81 a\xCC\x8A"),
        QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
        QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc"),
        QString(256, QLatin1Char('W')),
        QString(),
        QStringLiteral("tab\tand\nnewline"),
    };
    QFont bold = list->font();
    bold.setBold(true);
    for (const bool is_bold : {false, true}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString() + (is_bold ? " (bold)" : ""));
            list->clear();
            list->insertRow(-1, text);
            if (is_bold)
                list->setRowBold(0, true);
            const int expected = QFontMetrics(is_bold ? bold : list->font()).horizontalAdvance(text);
            EXPECT_EQ(list->widestRow(), expected);
            // Behind a narrow row, the row decides the same.
            list->insertRow(0, QStringLiteral("i"));
            EXPECT_EQ(list->widestRow(), std::max(expected, QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("i"))));
        }
    }
}

// A list with tab stops lays its columns out at them: the text after a TAB
// starts at the first stop past the text before it, whatever that text's
// length, so rows line up (plain, selected and bold alike); past the last
// stop a TAB moves on by eight units. A list without stops keeps the font's
// own TAB. The unit is the font's: half its widest and average characters.
TEST_F(ListBoxTest, TabStopsLineTheColumnsUp)
{
    list->setGeometry(0, 0, 400, 10 * 16);
    list->setHorizontalBarAllowed(false);
    const QFontMetrics fm(list->font());
    const int unit = std::max(5, (fm.maxWidth() + fm.averageCharWidth()) / 2);
    std::array<int, 50> stops{};
    stops[0] = 8;
    stops[1] = 16;
    const QString tail = QStringLiteral("x");
    const int tail_width = QFontMetricsF(list->font()).horizontalAdvance(tail);
    struct Case {
        QString text;
        int want;  // the row's width
    } cases[] = {
        {QStringLiteral("#a\tx"), 8 * unit + tail_width},
        {QStringLiteral("\tx"), 8 * unit + tail_width},                          // an empty first column
        {QString(6, QLatin1Char('i')) + QStringLiteral("\tx"), 8 * unit + tail_width},
        {QStringLiteral("#a\t\tx"), 16 * unit + tail_width},                    // two TABs, two stops
        {QStringLiteral("#a\t\t\tx"), 24 * unit + tail_width},                 // past the last stop: 8 units on
        {QStringLiteral("x"), tail_width},                                       // no TAB at all
    };
    list->setTabStops(stops);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        list->clear();
        list->insertRow(-1, c.text);
        EXPECT_NEAR(list->widestRow(), c.want, 1);
    }
    // A first column wider than the first stop goes on to the next one.
    list->clear();
    const QString wide = QString(12, QLatin1Char('W'));
    ASSERT_GT(fm.horizontalAdvance(wide), 8 * unit);
    ASSERT_LT(fm.horizontalAdvance(wide), 16 * unit);
    list->insertRow(-1, wide + QStringLiteral("\tx"));
    EXPECT_NEAR(list->widestRow(), 16 * unit + tail_width, 1);

    // Painted: the second column's ink starts at the same place in rows
    // whose first columns differ, selected or not, bold or not.
    list->clear();
    list->setRowHeight(16);
    list->insertRow(-1, QStringLiteral("#a\tWWW"));
    ASSERT_LT(fm.horizontalAdvance(QStringLiteral("#uzunkanal")), 8 * unit);
    list->insertRow(-1, QStringLiteral("#uzunkanal\tWWW"));
    list->insertRow(-1, QStringLiteral("#b\tWWW"));
    list->setRowBold(2, true);
    list->setRowSelected(1, true);
    const QImage image = list->grab().toImage();
    const QColor base = list->palette().color(QPalette::Base);
    const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
    // The first inked column at or past the stop (the column's start).
    auto ink_from = [&](int row, int x0) {
        const QRect r = list->rowRect(row).intersected(list->rowArea());
        for (int x = x0; x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const QColor c(image.pixel(x, y));
                if (c != base && c != highlight)
                    return x;
            }
        return -1;
    };
    const int stop_x = list->rowRect(0).left() + 8 * unit - 2;
    const int first = ink_from(0, stop_x);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(ink_from(1, stop_x), first, 1) << "the selected row";
    EXPECT_NEAR(ink_from(2, stop_x), first, 1) << "the bold row";

    // No stops: the font's own TAB, as before.
    list->setTabStops({});
    list->clear();
    list->insertRow(-1, QStringLiteral("#a\tx"));
    EXPECT_EQ(list->widestRow(), fm.horizontalAdvance(QStringLiteral("#a\tx")));
    // Stops set twice over are the same stops.
    list->setTabStops(stops);
    list->setTabStops(stops);
    EXPECT_NEAR(list->widestRow(), 8 * unit + tail_width, 1);
}

// A new font measures every row again: a row that fitted may need the bar
// and the other way round, and the row height follows.
TEST_F(ListBoxTest, FontChangeMeasuresTheRowsAgain)
{
    QFont small = list->font();
    small.setPixelSize(8);
    QFont large = list->font();
    large.setPixelSize(30);
    list->setFont(small);
    list->insertRow(-1, QStringLiteral("a"));
    list->insertRow(-1, QStringLiteral("WWWWWWWWWW"));
    EXPECT_FALSE(scrolls_sideways(list));
    const int small_height = list->rowHeight();
    list->setFont(large);
    EXPECT_EQ(list->widestRow(), QFontMetrics(large).horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    EXPECT_TRUE(scrolls_sideways(list));
    EXPECT_GT(list->rowHeight(), small_height);
    list->setFont(small);
    EXPECT_EQ(list->widestRow(), QFontMetrics(small).horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    EXPECT_FALSE(scrolls_sideways(list));
    EXPECT_EQ(list->rowHeight(), small_height);
}

// A list scrolled to its end keeps its top row in range when the bar goes:
// the row that fits again is shown at once, by a remove, a rename or a bold
// row made plain.
TEST_F(ListBoxTest, TopRowStaysInRangeWhenTheBarGoes)
{
    const QString bold_only = bold_only_text(list);
    ASSERT_FALSE(bold_only.isEmpty()) << "the bold face is no wider than the plain one";
    const QString wide = wider_than(list);
    using Step = std::function<void(ListBox*, int)>;
    struct Case {
        const char* name;
        Step make_wide;
        Step make_fit;
    };
    const std::vector<Case> cases = {
        {"removed", [wide](ListBox* l, int row) { l->setRowText(row, wide); },
         [](ListBox* l, int row) { l->removeRow(row); }},
        {"renamed", [wide](ListBox* l, int row) { l->setRowText(row, wide); },
         [](ListBox* l, int row) { l->setRowText(row, QStringLiteral("x")); }},
        {"made plain", [bold_only](ListBox* l, int row) {
             l->setRowText(row, bold_only);
             l->setRowBold(row, true);
         },
         [](ListBox* l, int row) { l->setRowBold(row, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->clear();
        fill(30);
        c.make_wide(list, 29);
        ASSERT_TRUE(scrolls_sideways(list));
        list->setTopRow(list->count());
        const int with_bar = list->topRow();
        EXPECT_EQ(with_bar, list->count() - list->visibleRows());
        c.make_fit(list, 29);
        const int top = list->topRow();  // read first: nothing else asked yet
        EXPECT_EQ(top, std::max(0, list->count() - list->visibleRows()));
        EXPECT_LT(top, with_bar);
        EXPECT_FALSE(scrolls_sideways(list));
        EXPECT_EQ(list_box_bar(list, Qt::Vertical)->value(), list->topRow());
    }
}

// Rows that come into a hidden list are measured when it is shown or asked:
// the bars are right either way.
TEST_F(ListBoxTest, HiddenListSettlesItsBarsWhenShownOrAsked)
{
    list->hide();
    list->insertRow(-1, QStringLiteral("a"));
    list->insertRow(-1, QString(256, QLatin1Char('W')));
    EXPECT_TRUE(scrolls_sideways(list)) << "asked while hidden";
    list->removeRow(1);
    list->insertRow(-1, QStringLiteral("b"));
    list->show();
    QApplication::processEvents();
    const QList<QScrollBar*> bars = list->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_FALSE(bars.front()->isVisibleTo(list)) << "settled as it was shown";
    list->insertRow(-1, QString(256, QLatin1Char('W')));
    QApplication::processEvents();
    EXPECT_TRUE(bars.front()->isVisibleTo(list)) << "settled before the next paint";
}

// The style's scroll bar extent and focus frame margin are taken again when
// the style changes: the bars and the rows' widths follow.
class WideStyle : public QProxyStyle {
public:
    WideStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return 31;
        if (metric == PM_FocusFrameHMargin)
            return 9;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TEST_F(ListBoxTest, StyleChangeTakesTheStylesSizesAgain)
{
    fill(20);
    list->insertRow(-1, QString(40, QLatin1Char('W')));
    const int widest = list->widestRow();
    ASSERT_TRUE(list_box_bar(list, Qt::Vertical) && list_box_bar(list, Qt::Vertical)->isVisibleTo(list));
    const int old_extent = list_box_bar(list, Qt::Vertical)->width();
    const int old_width = list->rowRect(0).width();
    WideStyle wide;
    list->setStyle(&wide);
    EXPECT_EQ(list_box_bar(list, Qt::Vertical)->width(), 31);
    EXPECT_EQ(list_box_bar(list, Qt::Horizontal)->height(), 31);
    EXPECT_EQ(list->rowArea().width(), list->contentsRect().width() - 31);
    EXPECT_EQ(list->rowRect(0).width(), widest + 2 * (9 + 1));
    list->setStyle(nullptr);
    EXPECT_EQ(list_box_bar(list, Qt::Vertical)->width(), old_extent);
    EXPECT_EQ(list->rowRect(0).width(), old_width);
}

}  // namespace
