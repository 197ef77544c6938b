// Keys and the preview in the colours dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "core/ini.h"
#include "display/colours_dialog.h"
#include "model/colors.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_app.h"
#include "support/test_support.h"

namespace {

QDialog* shown_colours_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("colours") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Colour items and palettes are kept and put back: the dialog's OK applies
// and saves them.
class ColoursDialogKeys : public ::testing::Test {
protected:
    HookGuard hooks_;
    TempSettingsDir temp_{"kest_colours_keys_"};
    ColorItem saved_items_[kColorItemCount];
    Palette saved_current_ = color_palette_current;
    void SetUp() override
    {
        ASSERT_TRUE(temp_.made());
        test_app();
        for (int k = 0; k < kColorItemCount; ++k)
            saved_items_[k] = color_items[k];
        saved_current_ = color_palette_current;
    }
    void TearDown() override
    {
        if (QDialog* d = shown_colours_dialog())
            delete d;
        for (int k = 0; k < kColorItemCount; ++k)
            color_items[k] = saved_items_[k];
        color_palette_current = saved_current_;
    }
};

// Enter confirms the dialog wherever the focus rests that is no button, as
// OK does; it never opens the new-scheme question then. A button with the
// focus takes Enter itself. Each case is run twice: a dialog opened again
// behaves alike.
TEST_F(ColoursDialogKeys, EnterPressesOkUnlessAButtonHasTheFocus)
{
    struct Case {
        const char* focus;     // "items", "schemes" or a button's text
        bool confirms;
        const char* opened;    // the title of another dialog Enter opens
    };
    const Case cases[] = {
        {"items", true, ""},
        {"schemes", true, ""},
        {"&Yeni", false, "Tasarı Ekleme"},
    };
    for (const Case& c : cases)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(round));
            ASSERT_EQ(color_dialog_open(nullptr), 1);
            QPointer<QDialog> d = shown_colours_dialog();
            ASSERT_TRUE(d);
            d->activateWindow();
            QApplication::processEvents();
            bool accepted = false;
            QObject::connect(d, &QDialog::accepted, [&accepted] { accepted = true; });
            // Any other dialog that comes up is noted and turned away, so
            // that the test cannot hang on it.
            std::string other;
            QTimer guard;
            guard.setInterval(5);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                QWidget* m = QApplication::activeModalWidget();
                if (m && m != d.data() && m->isVisible()) {
                    other = m->windowTitle().toStdString();
                    if (auto* md = qobject_cast<QDialog*>(m))
                        md->reject();
                }
            });
            guard.start();
            const QList<QComboBox*> combos = d->findChildren<QComboBox*>();
            ASSERT_EQ(combos.size(), 2);
            QWidget* target = nullptr;
            if (std::string(c.focus) == "schemes")
                target = combos[0];
            else if (std::string(c.focus) == "items")
                target = combos[1];
            else
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QString::fromUtf8(c.focus))
                        target = b;
            ASSERT_TRUE(target);
            target->setFocus();
            QApplication::processEvents();
            QTest::keyClick(target, Qt::Key_Return);
            QApplication::processEvents();
            guard.stop();
            EXPECT_EQ(other, c.opened);
            EXPECT_EQ(accepted, c.confirms);
            EXPECT_EQ(d && d->isVisible(), !c.confirms);
            if (d)
                delete d.data();
            QApplication::processEvents();
        }
}

// The selected item's focus frame is drawn in the inverse of the background
// it stands on: a title in the light list of a dark scheme gets a dark
// frame, one in the treebar the inverse of the treebar's colour, one in the
// text area the inverse of the text area's. Every title is red, the text
// area light blue, the editboxes yellow and the list white, so the frame's
// colour shows nowhere else in the preview.
TEST_F(ColoursDialogKeys, PreviewFocusFrameIsTheInverseOfItsOwnBackground)
{
    struct Case {
        int item;          // the item selected
        int background;    // palette index of its region's background
        QRgb frame;        // the frame's colour
    };
    const Case cases[] = {
        {24, 0, qRgb(0, 0, 0)},            // Listbox text on the white list
        {29, 9, qRgb(255, 3, 255)},        // Treebar Text on light green
        {1, 12, qRgb(255, 255, 3)},        // Action text on the light blue area
        {22, 8, qRgb(0, 0, 255)},          // Editbox text on yellow
    };
    ASSERT_EQ(color_dialog_open(nullptr), 1);
    QDialog* d = shown_colours_dialog();
    ASSERT_TRUE(d);
    QWidget* preview = dlg_item(d, 144);
    ASSERT_TRUE(preview);
    color_palette_edited = color_palette_default;
    for (int k = 0; k < kColorItemCount; ++k)
        color_items[k].edited = 4;   // red titles
    color_items[0].edited = 12;      // text area
    color_items[21].edited = 8;      // focused editbox
    color_items[27].edited = 8;      // unfocused editbox
    color_items[23].edited = 0;      // list
    color_items[28].edited = 9;      // treebar
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        color_dialog_select_item(c.item);
        QApplication::processEvents();
        const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        const QRgb under = color_rgb_to_argb(color_palette_edited.rgb[c.background]) | 0xFF000000u;
        int frame = 0, background = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb px = shot.pixel(x, y);
                frame += px == c.frame;
                background += px == under;
            }
        EXPECT_GT(background, 100) << "the region is painted in its background";
        EXPECT_GT(frame, 8) << "no frame of the expected colour";
    }
    delete d;
}

// Dragging over the swatches with the left button held gives the selected
// item each swatch passed; moving without the button, or with the right
// one, changes nothing, and no other item changes.
TEST_F(ColoursDialogKeys, DraggingOverTheSwatchesSetsTheSelectedItem)
{
    ASSERT_EQ(color_dialog_open(nullptr), 1);
    QDialog* d = shown_colours_dialog();
    ASSERT_TRUE(d);
    QWidget* swatches = dlg_item(d, 145);
    ASSERT_TRUE(swatches);
    color_dialog_select_item(11);
    int before[kColorItemCount];
    for (int k = 0; k < kColorItemCount; ++k)
        before[k] = color_items[k].edited;
    // The middle of swatch i: two rows of eight.
    auto centre = [swatches](int i) {
        const int pitch = swatches->width() / 8, h = swatches->height() / 2 - 2;
        const int top = i < 8 ? 0 : swatches->height() / 2 + 2;
        return QPointF((i % 8) * pitch + (pitch - 3) / 2, top + h / 2);
    };
    auto send = [swatches](QEvent::Type type, const QPointF& at, Qt::MouseButton button,
                           Qt::MouseButtons held) {
        QMouseEvent e(type, at, swatches->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(swatches, &e);
    };
    struct Step {
        QEvent::Type type;
        int swatch;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        int expected;   // item 11's edited index afterwards
    };
    const Step steps[] = {
        {QEvent::MouseButtonPress, 2, Qt::LeftButton, Qt::LeftButton, 2},
        {QEvent::MouseMove, 5, Qt::NoButton, Qt::LeftButton, 5},
        {QEvent::MouseMove, 13, Qt::NoButton, Qt::LeftButton, 13},
        {QEvent::MouseButtonRelease, 13, Qt::LeftButton, Qt::NoButton, 13},
        {QEvent::MouseMove, 7, Qt::NoButton, Qt::NoButton, 13},
        {QEvent::MouseMove, 8, Qt::NoButton, Qt::RightButton, 13},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.swatch);
        send(step.type, centre(step.swatch), step.button, step.held);
        EXPECT_EQ(color_items[11].edited, step.expected);
    }
    for (int k = 0; k < kColorItemCount; ++k) {
        if (k != 11) {
            EXPECT_EQ(color_items[k].edited, before[k]) << "item " << k;
        }
    }
    delete d;
}

// Regions of one colour still show apart in the preview: a line parts the
// two editboxes in the bottom row and the list from the treebar in the
// side column, all four white here.
TEST_F(ColoursDialogKeys, PreviewPartsRegionsOfOneColour)
{
    ASSERT_EQ(color_dialog_open(nullptr), 1);
    QDialog* d = shown_colours_dialog();
    ASSERT_TRUE(d);
    QWidget* preview = dlg_item(d, 144);
    ASSERT_TRUE(preview);
    color_palette_edited = color_palette_default;
    for (int k = 0; k < kColorItemCount; ++k)
        color_items[k].edited = 0;   // everything white
    color_items[0].edited = 1;       // but the text area, black
    color_dialog_select_item(0);
    QApplication::processEvents();
    const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    // The side column starts after the text area's last black pixel on
    // the top row; the bottom row lies below its last black pixel.
    int side = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, 5) == black)
            side = x + 1;
    int bottom = 0;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(5, y) == black)
            bottom = y + 1;
    ASSERT_GT(side, 0);
    ASSERT_LT(side, shot.width() - 10);
    ASSERT_GT(bottom, 0);
    ASSERT_LT(bottom, shot.height() - 4);
    // Down the side column, past the middle: a row that is not white.
    int parted_side = 0;
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
        if (shot.pixel(side + 2, y) != white && shot.pixel(shot.width() - 3, y) != white)
            ++parted_side;
    EXPECT_GT(parted_side, 0) << "no line between the list and the treebar";
    // Along the bottom row, past the first few pixels: a column that is
    // not white at its top and its foot.
    const int y = (bottom + shot.height()) / 2;
    int parted_bottom = 0;
    for (int x = side / 4; x < side * 3 / 4; ++x)
        if (shot.pixel(x, y) != white && shot.pixel(x, shot.height() - 2) != white)
            ++parted_bottom;
    EXPECT_GT(parted_bottom, 0) << "no line between the two editboxes";
    delete d;
}

}  // namespace
