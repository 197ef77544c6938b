// A modal dialog does not stay minimised: the window manager may offer the
// button and take the main window down with the dialog, which leaves the
// program with nothing to click. A window that asked for a minimise box, or
// one that is not modal, minimises as asked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <iterator>

#include "app/dialog_opener.h"
#include "app/modal_guard.h"
#include "support/test_app.h"

namespace {

const DlgControl kControls[] = {
    {1, kDlgDefButton, "Tamam", 5, 5, 50, 14},
};
// kTemplate.id names the template both when dlg_show_modal opens it and when the test unregisters
// it at the end.
const DlgTemplate kTemplate{9791, "Küçültme Denemesi", 80, 40, kControls, std::size(kControls)};

void minimise(QWidget* w)
{
    // The minimised bit is added to the window's current state instead of replacing it, so any
    // flags already set stay set.
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

class ModalGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        // Installed before each test and removed in TearDown, so the guard is active only for
        // these tests.
        modal_guard_install();
    }
    void TearDown() override { modal_guard_uninstall(); }
};

TEST_F(ModalGuardTest, AProgramDialogMinimisedComesBackWithTheMainWindowEachTime)
{
    dlg_template_register(kTemplate);
    QWidget main_window;
    main_window.show();
    int rounds = 0;
    bool main_back = false;
    QDialog* dialog = nullptr;
    // Twice over: the second minimise is refused as the first.
    std::function<void()> step = [&] {
        minimise(&main_window);
        minimise(dialog);
        // The check is queued with a zero timeout, so the guard handles the state changes first;
        // with the dialog as context, the check is dropped if the dialog is destroyed.
        QTimer::singleShot(0, dialog, [&] {
            EXPECT_FALSE(dialog->isMinimized()) << "round " << rounds;
            EXPECT_TRUE(dialog->isVisible());
            main_back = !main_window.isMinimized();
            EXPECT_TRUE(main_back) << "round " << rounds;
            if (++rounds < 2)
                QTimer::singleShot(0, dialog, step);
            else
                dialog->done(7);
        });
    };
    // Queuing step instead of calling it defers the first minimise to a later pass of the event
    // loop.
    std::function<void(QDialog&)> init = [&](QDialog& d) {
        dialog = &d;
        QTimer::singleShot(0, &d, step);
    };
    EXPECT_EQ(dlg_show_modal(&main_window, kTemplate.id, init), 7);
    EXPECT_EQ(rounds, 2);
    EXPECT_TRUE(main_back);
    dlg_template_unregister(kTemplate.id);
}

TEST_F(ModalGuardTest, OnlyModalWindowsWithoutAMinimiseBoxAreKeptUp)
{
    struct Case {
        const char* what;
        Qt::WindowModality modality;
        bool minimise_box;
        bool stays_minimised;
    } cases[] = {
        {"modal dialog", Qt::ApplicationModal, false, false},
        {"dialog modal to its window", Qt::WindowModal, false, false},
        {"modal dialog with a minimise box", Qt::ApplicationModal, true, true},
        {"modeless dialog", Qt::NonModal, false, true},
        {"modeless dialog with a minimise box", Qt::NonModal, true, true},
    };
    QWidget owner;
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog dialog(&owner);
        if (c.minimise_box)
            dialog.setWindowFlag(Qt::WindowMinimizeButtonHint, true);
        dialog.setWindowModality(c.modality);
        dialog.show();
        minimise(&dialog);
        // Posted events are flushed and then the loop runs once, so the minimise and whatever the
        // guard queues in reply are both handled before the check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // For the application-modal dialog without a minimise box, stays_minimised is false, so
        // the guard must have undone the minimise.
        EXPECT_EQ(dialog.isMinimized(), c.stays_minimised);
        EXPECT_FALSE(owner.isMinimized());
        dialog.hide();
    }
}

TEST_F(ModalGuardTest, AHiddenOrGoneDialogIsLeftAlone)
{
    QWidget owner;
    owner.show();
    {
        auto* dialog = new QDialog(&owner);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        minimise(dialog);
        delete dialog;  // gone before the guard's turn
    }
    QDialog hidden(&owner);
    hidden.setWindowModality(Qt::ApplicationModal);
    hidden.show();
    minimise(&hidden);
    // Hidden after minimising but before events run, so the guard's later turn must not show it
    // again.
    hidden.hide();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(hidden.isVisible()) << "a dialog hidden meanwhile is not shown again";
}

}  // namespace
