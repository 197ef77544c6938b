// The request dialog built from a template: every kind of control where the
// template puts it, named by its id, no default button for a stray Enter,
// and the tick's countdown slot held while it runs and freed after it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>

#include "app/request_dialog.h"
#include "display/dialog_units.h"
#include "app/tick.h"
#include "support/test_app.h"

namespace {

const RequestControl kControls[] = {
    {-1, 'S', "Gönderen:", 5, 9, 48, 8},
    {11, 'S', "İki satırlık bir soru metni", 5, 20, 100, 16},
    {12, 'L', "Ayarlar <değiştir>", 5, 40, 100, 8},
    {13, 'E', "hazır", 5, 50, 100, 12},
    {14, 'C', "", 5, 64, 100, 13},
    {15, 'D', "", 5, 80, 100, 13},
    {16, 'X', "&Gösterme", 5, 96, 100, 10},
    {17, 'B', "&Kabul Et", 5, 110, 50, 14},
    {18, 'B', "", 0, 0, 0, 0},
};
const RequestTemplate kTemplate{777, "Deneme İsteği", 120, 130, kControls, std::size(kControls)};

// Runs `step` once the dialog's modal loop is running.
void when_open(QDialog& dialog, std::function<void()> step)
{
    QTimer::singleShot(0, &dialog, std::move(step));
}

TEST(RequestDialog, TheTemplateMakesEachControlNamedByItsId)
{
    test_app();
    QDialog dialog;
    request_dialog_build(dialog, kTemplate, "deneme");
    EXPECT_EQ(dialog.objectName(), "deneme");
    EXPECT_EQ(dialog.property("template").toInt(), 777);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Deneme İsteği"));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_GT(dialog.width(), 0);

    struct Case {
        int id;
        const char* class_name;
    } cases[] = {{11, "QLabel"}, {12, "QLabel"}, {13, "QLineEdit"}, {14, "QComboBox"},
                 {15, "QComboBox"}, {16, "QCheckBox"}, {17, "QPushButton"}, {18, "QPushButton"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* w = request_dialog_item<QWidget>(dialog, c.id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->inherits(c.class_name));
        EXPECT_EQ(w->property("controlId").toInt(), c.id);
        EXPECT_EQ(w->isHidden(), c.id == 18) << "only the control of width 0 is hidden";
    }
    // The plain label has no id to be found by.
    EXPECT_EQ(request_dialog_item<QWidget>(dialog, -1), nullptr);
    // A label taller than one line wraps; a link shows its text escaped.
    EXPECT_TRUE(request_dialog_item<QLabel>(dialog, 11)->wordWrap());
    EXPECT_FALSE(dialog.findChildren<QLabel*>().first()->wordWrap());
    EXPECT_TRUE(request_dialog_item<QLabel>(dialog, 12)->text().contains("&lt;değiştir&gt;"));
    auto* edit = request_dialog_item<QLineEdit>(dialog, 13);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text(), QString::fromUtf8("hazır"));
    request_dialog_set_field(dialog, 13, "bob (127.0.0.1)");
    EXPECT_EQ(edit->text(), "bob (127.0.0.1)");
    request_dialog_set_field(dialog, 99, "no such field");  // nothing to fill, nothing happens
    EXPECT_TRUE(request_dialog_item<QComboBox>(dialog, 14)->isEditable());
    EXPECT_FALSE(request_dialog_item<QComboBox>(dialog, 15)->isEditable());
}

// Enter and a held Return answer nothing: no button is the default; the
// button still answers by click.
TEST(RequestDialog, AStrayEnterAnswersNothing)
{
    test_app();
    QDialog dialog;
    request_dialog_build(dialog, kTemplate, "deneme");
    auto* accept = request_dialog_item<QPushButton>(dialog, 17);
    ASSERT_TRUE(accept);
    EXPECT_FALSE(accept->isDefault());
    EXPECT_FALSE(accept->autoDefault());
    QObject::connect(accept, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(5); });
    bool open_after_enter = false;
    when_open(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Enter);
        open_after_enter = dialog.isVisible();
        QTest::mouseClick(accept, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 5);
    EXPECT_TRUE(open_after_enter);
}

// The countdown slot names the dialog while it runs and is free after it,
// whatever answered; a later dialog that took the slot keeps it.
TEST(RequestDialog, TheCountdownSlotIsHeldWhileItRuns)
{
    test_app();
    TickDialog slot;
    for (int answer : {0, 1, 2}) {
        SCOPED_TRACE(answer);
        QDialog dialog;
        request_dialog_build(dialog, kTemplate, "deneme");
        QDialog* held = nullptr;
        int count = -1;
        when_open(dialog, [&] {
            held = qobject_cast<QDialog*>(slot.window.data());
            count = slot.countdown;
            dialog.done(answer);
        });
        EXPECT_EQ(request_dialog_exec_timed(dialog, slot, 30), answer);
        EXPECT_EQ(held, &dialog);
        EXPECT_EQ(count, 30);
        EXPECT_EQ(slot.window, nullptr);
        EXPECT_EQ(slot.countdown, 0);
    }
    QDialog later;
    QDialog dialog;
    request_dialog_build(dialog, kTemplate, "deneme");
    when_open(dialog, [&] {
        slot.window = &later;
        slot.countdown = 7;
        dialog.done(3);
    });
    EXPECT_EQ(request_dialog_exec_timed(dialog, slot, 30), 3);
    EXPECT_EQ(slot.window.data(), &later);
    EXPECT_EQ(slot.countdown, 7);
}

// A button is never narrower than its text: a row whose last button's text
// does not fit keeps its right edge and gaps and grows to the left; a row
// with no room left widens the dialog; buttons that fit stay where the
// template puts them, and so does everything that is not a button.
TEST(RequestDialog, ButtonsAreWideEnoughForTheirText)
{
    test_app();
    const RequestControl fits[] = {
        {-1, 'S', "Bu dosya zaten var. Ne yapılsın?", 7, 7, 243, 8},
        {1, 'B', "Tamam", 119, 22, 62, 14},
        {2, 'B', "İptal", 188, 22, 62, 14},
    };
    const RequestControl row_grows[] = {
        {-1, 'S', "Bu dosya zaten var. Ne yapılsın?", 7, 7, 243, 8},
        {161, 'B', "&Devam Et", 50, 22, 62, 14},
        {1, 'B', "Ü&zerine Yaz", 119, 22, 62, 14},
        {2, 'B', "&Yeniden Adlandır", 210, 22, 40, 14},
    };
    const RequestControl dialog_grows[] = {
        {-1, 'S', "Soru", 7, 7, 100, 8},
        {1, 'B', "Ü&zerine Yaz Üzerine Yaz", 7, 22, 40, 14},
        {2, 'B', "&Yeniden Adlandır Yeniden Adlandır", 54, 22, 40, 14},
    };
    struct Case {
        const char* name;
        RequestTemplate t;
        bool moved;
        bool wider;
    } cases[] = {
        {"fits", {1, "a", 257, 40, fits, std::size(fits)}, false, false},
        {"row grows left", {2, "b", 257, 40, row_grows, std::size(row_grows)}, true, false},
        {"dialog grows", {3, "c", 101, 40, dialog_grows, std::size(dialog_grows)}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        request_dialog_build(dialog, c.t, "deneme");
        QDialog again;  // built a second time: the same result
        request_dialog_build(again, c.t, "deneme");
        QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        ASSERT_GE(buttons.size(), 2);
        const QLabel* label = dialog.findChild<QLabel*>();
        int right_before = 0;
        bool moved = false;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            QPushButton* b = buttons[i];
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(b->width(), b->sizeHint().width()) << "text clipped";
            EXPECT_GE(b->x(), label->x()) << "crosses the left margin";
            EXPECT_LE(b->geometry().right(), dialog.width() - label->x()) << "crosses the right margin";
            if (i > 0) {
                EXPECT_GT(b->x(), right_before) << "overlaps its neighbour";
            }
            right_before = b->geometry().right();
            const int id = b->objectName().toInt();
            const RequestControl* tc = nullptr;
            for (std::size_t k = 0; k < c.t.count; ++k)
                if (c.t.controls[k].id == id)
                    tc = &c.t.controls[k];
            ASSERT_TRUE(tc);
            EXPECT_EQ(b->y(), dialog_units_rect(tc->x, tc->y, tc->w, tc->h, dialog_base_units(dialog.font())).y());
            if (b->geometry() != dialog_units_rect(tc->x, tc->y, tc->w, tc->h, dialog_base_units(dialog.font())))
                moved = true;
            auto* twin = again.findChild<QPushButton*>(b->objectName());
            ASSERT_TRUE(twin);
            EXPECT_EQ(twin->geometry(), b->geometry());
        }
        EXPECT_EQ(moved, c.moved);
        const DialogBaseUnits base = dialog_base_units(dialog.font());
        const QSize template_size = dialog_units_rect(0, 0, c.t.width, c.t.height, base).size();
        EXPECT_EQ(dialog.height(), template_size.height());
        EXPECT_EQ(dialog.width() > template_size.width(), c.wider);
        EXPECT_EQ(again.size(), dialog.size());
        EXPECT_EQ(label->geometry(), dialog_units_rect(c.t.controls[0].x, c.t.controls[0].y, c.t.controls[0].w,
                                                       c.t.controls[0].h, base));
        if (!c.wider) {  // the row keeps its right edge
            EXPECT_EQ(buttons.back()->geometry().right(),
                      dialog_units_rect(7, 22, 243, 14, base).right());
        }
    }
}

}  // namespace
