// Keys in the colours dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "core/ini.h"
#include "display/colours_dialog.h"
#include "model/colors.h"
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

}  // namespace
