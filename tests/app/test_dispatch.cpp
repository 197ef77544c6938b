#include "app/dispatch.h"
#include "platform/platform_test_env.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line edit that counts the keys it gets.
class KeyCounter : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        ++keys;
        QLineEdit::keyPressEvent(e);
    }
};

class Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform_test_app();
        frame = std::make_unique<QMainWindow>();
        mdi = new QMdiArea;
        frame->setCentralWidget(mdi);
        for (int i = 0; i < 3; ++i) {
            auto *edit = new KeyCounter;
            edits.push_back(edit);
            QMdiSubWindow *sub = mdi->addSubWindow(edit);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
        }
        frame->resize(600, 400);
        frame->show();
        mdi->setActiveSubWindow(mdi->subWindowList().first());

        dialog = std::make_unique<QDialog>();
        auto *layout = new QVBoxLayout(dialog.get());
        first = new KeyCounter;
        second = new KeyCounter;
        layout->addWidget(first);
        layout->addWidget(second);
        dialog->setModal(false);

        dispatch_set_mdi_area(mdi);
        dispatch_install();
    }
    void TearDown() override
    {
        dispatch_uninstall();
        dispatch_unregister_modeless(dialog.get());
        dialog.reset();
        frame.reset();
        pump_for(5);
    }

    void activate(QWidget *w)
    {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        pump_until([w] { return QApplication::activeWindow() == w; }, 2000);
    }

    // Sends a key press the way the event loop delivers it (filters included).
    bool press(QWidget *target, int key, Qt::KeyboardModifiers mods, const QString &text = QString())
    {
        QKeyEvent ev(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &ev);
        return ev.isAccepted();
    }

    std::unique_ptr<QMainWindow> frame;
    QMdiArea *mdi = nullptr;
    std::vector<KeyCounter *> edits;
    std::unique_ptr<QDialog> dialog;
    KeyCounter *first = nullptr;
    KeyCounter *second = nullptr;
};

TEST_F(Dispatch, MdiAcceleratorsActOnChildrenWhileNoModelessDialogIsActive)
{
    activate(frame.get());
    ASSERT_EQ(QApplication::activeWindow(), frame.get());
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int result;
        int children_after;
        bool active_changes;
    } cases[] = {
        {Qt::Key_F6, Qt::ControlModifier, DISPATCH_MDI_ACCEL, 3, true},
        {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, DISPATCH_MDI_ACCEL, 3, true},
        {Qt::Key_Tab, Qt::ControlModifier, DISPATCH_MDI_ACCEL, 3, true},
        {Qt::Key_F6, Qt::NoModifier, DISPATCH_NORMAL, 3, false},
        {Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier, DISPATCH_NORMAL, 3, false},
        {Qt::Key_A, Qt::ControlModifier, DISPATCH_NORMAL, 3, false},
        {Qt::Key_F4, Qt::ControlModifier, DISPATCH_MDI_ACCEL, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(int(c.mods)));
        QMdiSubWindow *before = mdi->activeSubWindow();
        ASSERT_NE(before, nullptr);
        QKeyEvent ev(QEvent::KeyPress, c.key, c.mods);
        EXPECT_EQ(frame_dispatch_message(before->widget(), &ev), c.result);
        pump_for(10);
        EXPECT_EQ(mdi->subWindowList().size(), c.children_after);
        EXPECT_EQ(mdi->activeSubWindow() != before, c.active_changes);
    }
}

// Ctrl+F6 goes by the stacking of the windows, not by the order they were
// made in: it brings up the window right behind the active one and puts the
// one left at the back, so pressing it again and again visits every window;
// Shift brings up the window at the back. Hidden and disabled windows are
// passed over.
TEST_F(Dispatch, CtrlF6GoesToTheWindowBehindAndShiftToTheOneAtTheBack)
{
    activate(frame.get());
    const QList<QMdiSubWindow *> made = mdi->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(made.size(), 3);
    QMdiSubWindow *a = made[0], *b = made[1], *c = made[2];
    auto stack = [this] { return mdi->subWindowList(QMdiArea::StackingOrder); };
    // Front to back: B, A, C.
    auto put_in_front = [&](std::initializer_list<QMdiSubWindow *> back_to_front) {
        for (QMdiSubWindow *w : back_to_front) {
            mdi->setActiveSubWindow(w);
            pump_for(5);
        }
        ASSERT_EQ(stack(), (QList<QMdiSubWindow *>(back_to_front)));
        ASSERT_EQ(mdi->activeSubWindow(), *(back_to_front.end() - 1));
    };
    struct Step {
        const char *what;
        Qt::KeyboardModifiers mods;
        QMdiSubWindow *active;
        QList<QMdiSubWindow *> back_to_front;
    };
    auto run = [&](const std::vector<Step> &steps) {
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_F6, s.mods);
            EXPECT_EQ(frame_dispatch_message(mdi->activeSubWindow()->widget(), &ev), DISPATCH_MDI_ACCEL);
            pump_for(5);
            EXPECT_EQ(mdi->activeSubWindow(), s.active);
            EXPECT_EQ(stack(), s.back_to_front);
        }
    };
    put_in_front({c, a, b});
    run({
        {"the window right behind", Qt::ControlModifier, a, {b, c, a}},
        {"the next one behind", Qt::ControlModifier, c, {a, b, c}},
        {"round to the first", Qt::ControlModifier, b, {c, a, b}},
    });
    run({
        {"Shift: the window at the back", Qt::ControlModifier | Qt::ShiftModifier, c, {a, b, c}},
        {"Shift again", Qt::ControlModifier | Qt::ShiftModifier, a, {b, c, a}},
        {"and round", Qt::ControlModifier | Qt::ShiftModifier, b, {c, a, b}},
    });
    // A hidden window and a disabled one are not reached; with no other
    // window the active one stays.
    a->hide();
    pump_for(5);
    run({
        {"over the hidden window", Qt::ControlModifier, c, {b, a, c}},
        {"back, over it again", Qt::ControlModifier | Qt::ShiftModifier, b, {a, c, b}},
    });
    c->setEnabled(false);
    run({
        {"no other window to go to", Qt::ControlModifier, b, {a, c, b}},
        {"nor with Shift", Qt::ControlModifier | Qt::ShiftModifier, b, {a, c, b}},
    });
}

// A modal dialog (the options dialog, the address book) is no MDI child:
// Ctrl+Tab in it turns the pages of its page list (control 101), Shift going
// back, both wrapping; neither it nor Ctrl+F4 or Ctrl+F6 switch or close the
// windows of the frame behind it. A dialog without a page list leaves those
// keys to itself.
TEST_F(Dispatch, CtrlTabInADialogTurnsItsPagesNotTheWindowsBehind)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *pages = new QListWidget;
    dlg_set_item_id(pages, 101);
    pages->addItems({"bir", "iki", "üç"});
    pages->setCurrentRow(0);
    dialog->layout()->addWidget(pages);
    activate(dialog.get());
    ASSERT_EQ(QApplication::activeWindow(), dialog.get());
    QMdiSubWindow *before = mdi->activeSubWindow();
    struct Step {
        const char *what;
        int key;
        Qt::KeyboardModifiers mods;
        int row;
    } steps[] = {
        {"next", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"next again", Qt::Key_Tab, Qt::ControlModifier, 2},
        {"wraps to the first", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Shift goes back and wraps", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Shift back again", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        QKeyEvent ev(QEvent::KeyPress, s.key, s.mods);
        EXPECT_EQ(frame_dispatch_message(first, &ev), DISPATCH_MDI_ACCEL);
        pump_for(10);
        EXPECT_EQ(pages->currentRow(), s.row);
        EXPECT_EQ(mdi->activeSubWindow(), before);
    }
    // The frame's window keys stay out of the dialog, with or without pages.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "without a page list" : "with a page list");
        if (round)
            delete pages;
        for (int key : {Qt::Key_F4, Qt::Key_F6, Qt::Key_Tab}) {
            if (!round && key == Qt::Key_Tab)
                continue;
            QKeyEvent ev(QEvent::KeyPress, key, Qt::ControlModifier);
            EXPECT_EQ(frame_dispatch_message(first, &ev), DISPATCH_NORMAL) << key;
            pump_for(10);
            EXPECT_EQ(mdi->subWindowList().size(), 3);
            EXPECT_EQ(mdi->activeSubWindow(), before);
        }
    }
}

TEST_F(Dispatch, AnActiveModelessDialogGetsTheKeyBeforeTheMdiAccelerators)
{
    dispatch_register_modeless(dialog.get(), MODELESS_SCRIPT_DIALOG);
    activate(dialog.get());
    ASSERT_EQ(QApplication::activeWindow(), dialog.get());
    EXPECT_EQ(dispatch_active_modeless(), dialog.get());
    first->setFocus();

    // Ctrl+F4 is the dialog's: no MDI child closes.
    QMdiSubWindow *before = mdi->activeSubWindow();
    press(first, Qt::Key_F4, Qt::ControlModifier);
    pump_for(10);
    EXPECT_EQ(mdi->subWindowList().size(), 3);
    EXPECT_EQ(mdi->activeSubWindow(), before);
    EXPECT_EQ(first->keys, 1);

    // A key aimed at a frame widget while the dialog is active goes to the dialog.
    int frame_keys = edits[0]->keys;
    press(edits[0], Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(edits[0]->keys, frame_keys);
    EXPECT_EQ(first->keys, 2);
    EXPECT_EQ(first->text(), "b");
    EXPECT_EQ(mdi->subWindowList().size(), 3);
}

// A menu opened from an active dialog (its menu bar, a context menu) takes
// its own keys: Escape shuts the menu, not the dialog, and a letter picks
// the menu's item instead of landing in the dialog's text. Each kind of
// dialog that sits in the list, and twice over.
TEST_F(Dispatch, AMenuOpenOverAnActiveDialogKeepsItsKeys)
{
    for (int kind : {MODELESS_SCRIPT_EDITOR, MODELESS_SCRIPT_DIALOG}) {
        SCOPED_TRACE(kind);
        dispatch_register_modeless(dialog.get(), kind);
        activate(dialog.get());
        ASSERT_EQ(dispatch_active_modeless(), dialog.get());
        first->setFocus();
        auto *menu = new QMenu(dialog.get());
        int picked = 0;
        QObject::connect(menu->addAction("&Tümünü Seç"), &QAction::triggered, [&picked] { ++picked; });
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            menu->popup(dialog->mapToGlobal(QPoint(0, 0)));
            ASSERT_TRUE(pump_until([menu] { return QApplication::activePopupWidget() == menu; }, 2000));
            press(menu, Qt::Key_Escape, Qt::NoModifier);
            pump_for(10);
            EXPECT_FALSE(menu->isVisible());
            EXPECT_TRUE(dialog->isVisible()) << "Escape closed the dialog under the menu";
            EXPECT_EQ(dialog->result(), 0);

            menu->popup(dialog->mapToGlobal(QPoint(0, 0)));
            ASSERT_TRUE(pump_until([menu] { return QApplication::activePopupWidget() == menu; }, 2000));
            press(menu, Qt::Key_T, Qt::NoModifier, "t");
            pump_for(10);
            EXPECT_EQ(picked, round + 1);
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(first->keys, 0);
            EXPECT_EQ(first->text(), "");
        }
        delete menu;
        dispatch_unregister_modeless(dialog.get());
    }
    // With the menu gone the dialog has its keys again.
    dispatch_register_modeless(dialog.get(), MODELESS_SCRIPT_EDITOR);
    activate(dialog.get());
    first->setFocus();
    press(frame.get(), Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(first->text(), "b");
}

TEST_F(Dispatch, AnInactiveOrUnregisteredDialogTakesNothing)
{
    // Registered but not active.
    dispatch_register_modeless(dialog.get(), MODELESS_SCRIPT_EDITOR);
    dialog->show();
    activate(frame.get());
    EXPECT_EQ(dispatch_active_modeless(), nullptr);
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(frame_dispatch_message(edits[0], &ev), DISPATCH_MDI_ACCEL);

    // Active but unregistered.
    dispatch_unregister_modeless(dialog.get());
    activate(dialog.get());
    EXPECT_EQ(dispatch_active_modeless(), nullptr);
    QKeyEvent ev2(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(frame_dispatch_message(first, &ev2), DISPATCH_MDI_ACCEL);
}

TEST_F(Dispatch, DialogsAreTriedInOrderAndDestroyedOnesDropOut)
{
    auto editor = std::make_unique<QDialog>();
    dispatch_register_modeless(editor.get(), MODELESS_SCRIPT_EDITOR);
    dispatch_register_modeless(dialog.get(), MODELESS_PLAY_CENTRE);
    activate(editor.get());
    EXPECT_EQ(dispatch_active_modeless(), editor.get());
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(frame_dispatch_message(editor.get(), &ev), DISPATCH_DIALOG);
    editor.reset(); // destroyed while registered
    activate(frame.get());
    EXPECT_EQ(dispatch_active_modeless(), nullptr);
    QKeyEvent ev2(QEvent::KeyPress, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(frame_dispatch_message(edits[0], &ev2), DISPATCH_MDI_ACCEL);
}

// F1 in a dialog with a help topic opens the help at that topic (Shift+F1
// at the contents) and goes no further; a dialog becoming active makes its
// topic the one F1 opens later from a window. A dialog without a topic, or
// Ctrl+F1, leaves the key to the dialog.
TEST_F(Dispatch, F1OpensTheActiveDialogsHelpTopic)
{
    static std::vector<std::string> opened;
    opened.clear();
    auto saved_open = desktop_open_hook;
    auto saved_message = message_dialog_hook;
    desktop_open_hook = [](const std::string& target) {
        opened.push_back(target);
        return 1;
    };
    message_dialog_hook = [](const std::string&, const std::string&) { opened.push_back("missing"); };
    // What help_open gives for a topic on this machine.
    auto help_for = [](int topic) {
        opened.clear();
        help_open(std::string(), std::string(), topic);
        const std::vector<std::string> got = opened;
        opened.clear();
        return got;
    };
    help_topic_current = 0;
    help_topic_mark(dialog.get(), 610);
    activate(dialog.get());
    EXPECT_EQ(help_topic_current, 610);
    const struct {
        const char* what;
        Qt::KeyboardModifiers mods;
        int topic;  // -1: the key is the dialog's
    } cases[] = {
        {"F1", Qt::NoModifier, 610},
        {"Shift+F1", Qt::ShiftModifier, 0},
        {"Ctrl+F1", Qt::ControlModifier, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> want = c.topic >= 0 ? help_for(c.topic) : std::vector<std::string>{};
        const int keys = first->keys;
        press(first, Qt::Key_F1, c.mods);
        EXPECT_EQ(opened, want);
        EXPECT_EQ(first->keys, keys + (c.topic >= 0 ? 0 : 1));
        opened.clear();
    }
    // Another window active: the last dialog's topic stays the current one.
    activate(frame.get());
    EXPECT_EQ(help_topic_current, 610);
    // A dialog without a topic takes F1 itself and leaves the topic alone.
    QDialog plain;
    auto* edit = new KeyCounter(&plain);
    activate(&plain);
    press(edit, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(edit->keys, 1);
    EXPECT_EQ(help_topic_current, 610);
    desktop_open_hook = saved_open;
    message_dialog_hook = saved_message;
}

// A key held with Alt that nothing takes (a digit past the window list, a
// letter that is no accelerator and no menu's) types nothing into the box
// that has the focus; its menu letter still opens the menu, and a letter
// typed with Ctrl+Alt (the AltGr of some layouts) or without Alt still
// lands in the box. Each key twice.
TEST_F(Dispatch, AltWithAKeyNothingTakesTypesNothing)
{
    QMenu *help = frame->menuBar()->addMenu(QString::fromUtf8("&Yardım"));
    help->addAction(QStringLiteral("&Hakkında"));
    activate(frame.get());
    mdi->setActiveSubWindow(mdi->subWindowList().first());
    KeyCounter *box = edits[0];
    box->setFocus();
    ASSERT_TRUE(pump_until([box] { return box->hasFocus(); }, 2000));
    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *text;  // what the key types
        const char *typed; // what the box holds after the key, twice
    } cases[] = {
        {"Alt+4", Qt::Key_4, Qt::AltModifier, "4", ""},
        {"Alt+9", Qt::Key_9, Qt::AltModifier, "9", ""},
        {"Alt+W", Qt::Key_W, Qt::AltModifier, "w", ""},
        {"Alt+Shift+4", Qt::Key_Dollar, Qt::AltModifier | Qt::ShiftModifier, "$", ""},
        {"Ctrl+Alt+Q", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", "@@"},
        {"ş", Qt::Key_unknown, Qt::NoModifier, "ş", "şş"},
        {"4", Qt::Key_4, Qt::NoModifier, "4", "44"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        box->clear();
        const QString text = QString::fromUtf8(c.text);
        for (int round = 0; round < 2; ++round) {
            QTest::simulateEvent(frame->windowHandle(), true, c.key, c.mods, text, false);
            QTest::simulateEvent(frame->windowHandle(), false, c.key, c.mods, text, false);
            pump_for(5);
        }
        EXPECT_EQ(box->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    // The menu's letter is the menu's.
    box->clear();
    QTest::simulateEvent(frame->windowHandle(), true, Qt::Key_Y, Qt::AltModifier, QStringLiteral("y"), false);
    QTest::simulateEvent(frame->windowHandle(), false, Qt::Key_Y, Qt::AltModifier, QStringLiteral("y"), false);
    ASSERT_TRUE(pump_until([help] { return QApplication::activePopupWidget() == help; }, 2000));
    EXPECT_EQ(box->text(), QString());
    help->close();
    pump_for(5);
}

TEST_F(Dispatch, NonKeyEventsPassUntouched)
{
    dispatch_register_modeless(dialog.get(), MODELESS_SCRIPT_DIALOG);
    activate(dialog.get());
    QEvent paint(QEvent::Paint);
    EXPECT_EQ(frame_dispatch_message(edits[0], &paint), DISPATCH_NORMAL);
    QObject plain;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(frame_dispatch_message(&plain, &key), DISPATCH_NORMAL);
    EXPECT_EQ(frame_dispatch_message(nullptr, &key), DISPATCH_NORMAL);
}

} // namespace
