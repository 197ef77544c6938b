// Script dialogs at run time, driven as a user drives them (clicks, keys,
// focus, menus, tabs) and as scripts drive them (/dialog and its switches,
// $dialog): the "DIALOG" event fired into the script with what happened.
#include "extensions/dialog_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cstdlib>

#include "app/child_window.h"
#include "app/dispatch.h"
#include "app/mdi_arrange.h"
#include "app/mdi_client.h"
#include "support/window_fixture.h"
#include "core/options.h"
#include "display/colours_dialog.h"
#include "display/dialog_units.h"
#include "display/window_queries.h"
#include "platform/platform_utils.h"
#include "script/events/event_index.h"

namespace {

const std::vector<std::string> kTable = {
    "dialog ev {",
    "  title \"Events\"",
    "  size -1 -1 320 260",
    "  button \"Ok\", 1, 10 10 60 24, ok",
    "  button \"Cancel\", 2, 80 10 60 24, cancel",
    "  check \"Tick\", 3, 10 40 100 20",
    "  radio \"R1\", 4, 10 65 100 20, group",
    "  radio \"R2\", 5, 10 90 100 20",
    "  edit \"\", 6, 10 115 100 22, result %typed",
    "  list 7, 150 40 100 80",
    "  scroll \"\", 8, 280 40 20 100, range 0 10",
    "  combo 9, 150 130 100 80, drop",
    "  link \"Visit\", 10, 10 150 60 20",
    "  text \"Label\", 11, 10 180 60 20",
    "  menu \"File\", 50",
    "  item \"Go\", 51",
    "}",
    "on *:dialog:*:sclick,dclick,edit,scroll,init,close,menu,uclick,rclick,drop:*:rec $devent $did $dname",
};

// A dialog without ok and cancel controls.
const std::vector<std::string> kBare = {
    "dialog bare {",
    "  size -1 -1 100 60",
    "  edit \"\", 1, 5 5 80 20",
    "}",
};

class DialogRuntimeTest : public DialogTest {
protected:
    ScriptDialogWindow* open(const std::string& name, const std::string& table)
    {
        EXPECT_EQ(run("/dialog -m " + name + " " + table), 1) << error;
        ScriptDialogWindow* w = window(name);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        test_drain_events();
        return w;
    }
};

TEST_F(DialogRuntimeTest, InitFiresOnceWhenShownAndCloseWhenClosed)
{
    load(kTable);
    ASSERT_TRUE(open("a", "ev"));
    EXPECT_EQ(take(), (std::vector<std::string>{"init 0 a"}));
    window("a")->hide();
    window("a")->show();
    test_drain_events();
    EXPECT_TRUE(take().empty()) << "a second show is no first show";
    ASSERT_EQ(run("/dialog -c a"), 1) << error;
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 2 a", "close 0 a"}));
    EXPECT_FALSE(dialog_find("a"));
}

// While a script dialog is the active window, the frame's window keys leave
// the windows behind it alone: Ctrl+F4 and Ctrl+Tab in the dialog close and
// switch nothing.
TEST_F(DialogRuntimeTest, TheFramesWindowKeysLeaveTheWindowsBehindAnActiveDialogAlone)
{
    load(kBare);
    WindowRecord* other = window_test_open("#other", kWinChannel, 0, conn);
    ASSERT_TRUE(other && status);
    dispatch_set_mdi_area(mdi_client());
    dispatch_install();  // as the start-up does
    struct Uninstall {
        ~Uninstall()
        {
            dispatch_uninstall();
            dispatch_set_mdi_area(nullptr);
        }
    } uninstall;
    win_activate(other->hwnd.get(), 0);
    test_drain_events();
    QPointer<QWidget> behind = other->hwnd.get();
    ScriptDialogWindow* w = open("a", "bare");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* edit = w->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->setFocus();
    for (const Qt::Key key : {Qt::Key_F4, Qt::Key_Tab, Qt::Key_F6}) {
        SCOPED_TRACE(key);
        QTest::keyClick(w->windowHandle(), key, Qt::ControlModifier);
        test_drain_events();
        EXPECT_TRUE(behind && win_record_of(behind.data())) << "the window behind stays";
        EXPECT_EQ(win_active.get(), behind.data()) << "and stays the active one";
    }
    EXPECT_TRUE(dialog_find("a"));
}

TEST_F(DialogRuntimeTest, ClicksAndKeysRaiseTheirSubEvents)
{
    load(kTable);
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    take();
    // On the box or the round: where the button takes the click.
    const QPoint mark(6, 10);
    QTest::mouseClick(control("a", 3), Qt::LeftButton, {}, mark);
    QTest::mouseClick(control("a", 4), Qt::LeftButton, {}, mark);
    QTest::mouseClick(control("a", 5), Qt::LeftButton, {}, mark);
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 3 a", "sclick 4 a", "sclick 5 a"}));
    EXPECT_EQ(eval("$did(a, 3).state"), "1");
    EXPECT_EQ(eval("$did(a, 4).state"), "0") << "the radios of one group exclude each other";
    EXPECT_EQ(eval("$did(a, 5).state"), "1");

    auto* edit = control<QLineEdit>("a", 6);
    edit->setFocus();
    QTest::keyClicks(edit, "hi");
    EXPECT_EQ(take(), (std::vector<std::string>{"edit 6 a", "edit 6 a"}));
    EXPECT_EQ(eval("$did(a, 6)"), "hi");
    EXPECT_EQ(eval("$did(a, 6).edited"), "$true");

    ASSERT_EQ(run("/did -a a 7 first"), 1) << error;
    ASSERT_EQ(run("/did -a a 7 second"), 1) << error;
    EXPECT_TRUE(take().empty()) << "the script's own changes raise nothing";
    auto* list = control<QListWidget>("a", 7);
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 7 a"}));
    EXPECT_EQ(eval("$did(a, 7).sel"), "2");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 7 a"})) << "the same item again: one click, one event";
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    std::vector<std::string> got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "dclick 7 a"), got.end());

    // The scroll bar: at its maximum a page down moves nothing and raises nothing.
    ASSERT_EQ(run("/did -c a 8 10"), 1) << error;
    auto* bar = control<QScrollBar>("a", 8);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(take().empty());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(take(), (std::vector<std::string>{"scroll 8 a"}));
    EXPECT_EQ(eval("$did(a, 8).sel"), "5");

    // The combo's choice.
    ASSERT_EQ(run("/didtok a 9 44 red,green"), 1) << error;
    auto* combo = control<QComboBox>("a", 9);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "sclick 9 a"), got.end());

    // The menu item.
    ScriptDialog* d = dialog_find("a");
    dialog_menu_entry(d, 51)->action->trigger();
    EXPECT_EQ(take(), (std::vector<std::string>{"menu 51 a"}));
}

// A combo without "drop" shows its list under its edit line all the time,
// in the whole rectangle of its line; a drop-down combo is one line high
// and keeps its list folded.
TEST_F(DialogRuntimeTest, ASimpleComboShowsItsListInItsRectangle)
{
    load({"dialog cmb {",
          "  size -1 -1 300 200",
          "  combo 1, 10 10 120 150",
          "  combo 2, 150 10 120 150, drop edit",
          "  combo 3, 150 60 120 150, drop",
          "}",
          "on *:dialog:c:*:*:rec $devent $did $did(c, $did) $did(c, $did).sel"});
    ScriptDialogWindow* w = open("c", "cmb");
    ASSERT_TRUE(w);
    for (int id : {1, 2, 3})
        ASSERT_EQ(run("/didtok c " + std::to_string(id) + " 44 elma,ılık,İnci"), 1) << error;
    take();
    struct Case {
        int id;
        bool list_shown;   // a list in the rectangle, without a drop-down
    } cases[] = {{1, true}, {2, false}, {3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        auto* combo = control<QComboBox>("c", k.id);
        ASSERT_TRUE(combo);
        auto* list = combo->findChild<QListView*>("dlgsimplelist", Qt::FindDirectChildrenOnly);
        EXPECT_EQ(list != nullptr, k.list_shown);
        EXPECT_EQ(combo->height() == 150, k.list_shown) << combo->height();
        if (!list)
            continue;
        EXPECT_TRUE(list->isVisibleTo(w));
        EXPECT_EQ(list->model()->rowCount(), 3);
        EXPECT_TRUE(combo->lineEdit()->isVisibleTo(w));
        EXPECT_LT(combo->lineEdit()->geometry().bottom(), list->geometry().top()) << "the edit line is above the list";
        // What the user sees: the items lie in the rectangle, under the line.
        const QRect second = list->visualRect(list->model()->index(1, 0));
        EXPECT_TRUE(QRect(QPoint(0, 0), combo->size()).contains(list->mapTo(combo, second.center())));

        // A click on an item chooses it, and twice the same click again.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
            EXPECT_EQ(take(), (std::vector<std::string>{"sclick 1 ılık 2"})) << round;
            EXPECT_FALSE(combo->view()->isVisible()) << "no list drops down";
        }
        const QPoint third = list->visualRect(list->model()->index(2, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third);
        std::vector<std::string> got = take();
        EXPECT_NE(std::find(got.begin(), got.end(), "dclick 1 İnci 3"), got.end()) << ::testing::PrintToString(got);

        // The script's choice shows in the list, and raises nothing.
        ASSERT_EQ(run("/did -c c 1 1"), 1) << error;
        EXPECT_EQ(list->currentIndex().row(), 0);
        EXPECT_EQ(eval("$did(c, 1)"), "elma");
        EXPECT_TRUE(take().empty());
        // Typing in the edit line is an edit, and leaves the items alone.
        combo->lineEdit()->setFocus();
        combo->lineEdit()->selectAll();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ş"));
        QApplication::sendEvent(combo->lineEdit(), &typed);
        got = take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("edit 1 ş ", 0), 0u) << got[0];
        EXPECT_EQ(list->model()->rowCount(), 3);
        // Hidden and shown with its combo.
        ASSERT_EQ(run("/did -h c 1"), 1) << error;
        EXPECT_FALSE(list->isVisibleTo(w));
        ASSERT_EQ(run("/did -v c 1"), 1) << error;
        EXPECT_TRUE(list->isVisibleTo(w));
        ASSERT_EQ(run("/did -r c 1"), 1) << error;
        EXPECT_EQ(list->model()->rowCount(), 0);
    }
}

// A text's "&" is its access key: the key gives the focus to the next
// control that takes the focus, "&&" is one "&", and the text the script
// reads keeps its marks. A link's "&" is only a character, and a text on a
// page behind has no key.
TEST_F(DialogRuntimeTest, TextAccessKeysFocusTheNextControl)
{
    load({"dialog önek {",
          "  size -1 -1 300 220",
          "  text \"&Adınız:\", 1, 10 10 80 20",
          "  edit \"\", 2, 100 10 120 22",
          "  text \"Tom && Jerry\", 3, 10 40 100 20",
          "  text \"&Soyad:\", 4, 10 70 80 20",
          "  link \"&Bağ\", 5, 10 95 80 20",
          "  edit \"\", 6, 100 70 120 22",
          "  tab \"Bir\", 20, 5 120 290 90",
          "  tab \"İki\", 21",
          "  text \"&Gizli:\", 7, 10 170 60 20, tab 21",
          "  edit \"\", 8, 100 170 120 22, tab 21",
          "  edit \"\", 9, 100 170 120 22, tab 20",
          "}"});
    ScriptDialogWindow* w = open("o", "önek");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("o", 9)->setFocus();
    struct Key {
        Qt::Key key;
        int focus;   // the control with the focus afterwards
    } keys[] = {
        {Qt::Key_S, 6}, {Qt::Key_A, 2}, {Qt::Key_A, 2}, {Qt::Key_S, 6},
        {Qt::Key_B, 6},   // the link's letter: nothing
        {Qt::Key_G, 6},   // the text of the page behind: nothing
    };
    for (const Key& k : keys) {
        QTest::keyClick(QApplication::focusWidget(), k.key, Qt::AltModifier);
        EXPECT_EQ(eval("$dialog(o).focus"), std::to_string(k.focus)) << char(k.key);
    }
    EXPECT_EQ(eval("$did(o, 1)"), "&Adınız:");
    EXPECT_EQ(eval("$did(o, 3)"), "Tom && Jerry");
    // On its own page the hidden text's key works.
    ASSERT_EQ(run("/did -c o 21"), 1) << error;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(eval("$dialog(o).focus"), "8");
    // What the user reads: "&&" shows as one "&".
    QLabel shown(QString::fromUtf8("Tom & Jerry"));
    QWidget* tom = control("o", 3);
    shown.setFont(tom->font());
    shown.setPalette(tom->palette());
    shown.setAlignment(static_cast<QLabel*>(tom)->alignment());
    shown.setWordWrap(static_cast<QLabel*>(tom)->wordWrap());
    shown.resize(tom->size());
    EXPECT_EQ(tom->grab().toImage().convertToFormat(QImage::Format_RGB32),
              shown.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(DialogRuntimeTest, MouseOnTheDialogAndItsLink)
{
    load(kTable);
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    take();
    QWidget* client = w->client();
    // The link: pressed and released over it, one sclick with its id.
    const QPoint link = control("a", 10)->geometry().center();
    QTest::mousePress(client, Qt::LeftButton, {}, link);
    QTest::mouseRelease(client, Qt::LeftButton, {}, link);
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 10 a"}));
    // Empty ground: sclick and uclick with id 0; a drag raises drop.
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(200, 240));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(200, 240));
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 0 a", "uclick 0 a"}));
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(200, 240));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(210, 245));
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 0 a", "uclick 0 a", "drop 0 a"}));
    QTest::mouseClick(client, Qt::RightButton, {}, QPoint(200, 240));
    EXPECT_EQ(take(), (std::vector<std::string>{"rclick 0 a"}));
    // A text control lets the mouse through to the dialog.
    load({"on *:dialog:a:mouse:*:rec mouse $did"});
    QMouseEvent move(QEvent::MouseMove, control("a", 11)->geometry().center(), client->mapToGlobal(control("a", 11)->geometry().center()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(client, &move);
    test_drain_events();
    std::vector<std::string> got_mouse_ = take();
    ASSERT_FALSE(got_mouse_.empty());
    EXPECT_EQ(got_mouse_.back(), "mouse 11");
}

TEST_F(DialogRuntimeTest, TheMouseIsReadInTheDialogsClientArea)
{
    load(kTable);
    load({"on *:dialog:m:sclick,uclick,rclick,mouse:*:rec M $devent $did $mouse.win $mouse.x $mouse.y $mouse.lb $mouse.key"});
    ScriptDialogWindow* w = open("m", "ev");
    ASSERT_TRUE(w);
    ScriptDialogWindow* other = open("o", "ev");
    ASSERT_TRUE(other);
    take();
    QWidget* client = w->client();
    // Presses on the ground and over a control: the point in the client
    // area of the dialog whose event runs, and its name.
    QTest::mousePress(client, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 240));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(200, 240));
    QTest::mouseClick(client, Qt::RightButton, {}, QPoint(37, 215));
    const QPoint on_edit(5, 7);
    QWidget* edit = control("m", 6);
    QMouseEvent move(QEvent::MouseMove, on_edit, edit->mapToGlobal(on_edit), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    test_drain_events();
    const QPoint e = edit->geometry().topLeft() + on_edit;
    std::vector<std::string> got;
    for (const std::string& line : take())
        if (line.rfind("M ", 0) == 0)
            got.push_back(line.substr(2));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "sclick 0 m 200 240 $false 3",
                       "uclick 0 m 200 240 $false 0",
                       "rclick 0 m 37 215 $false 16",
                       "mouse 6 m " + std::to_string(e.x()) + " " + std::to_string(e.y()) + " $false 0",
                   }));
    // Once the event is over, $mouse no longer names the dialog.
    EXPECT_NE(eval("$mouse.win"), "m");
}

TEST_F(DialogRuntimeTest, TabClicksSwitchPagesAndRaiseTheTabsId)
{
    load({"dialog tabs {",
          "  size -1 -1 300 250",
          "  tab \"One\", 10, 5 5 250 200",
          "  tab \"Two\", 11",
          "  button \"p1\", 1, 20 60 80 20, tab 10",
          "  button \"p2\", 2, 20 60 80 20, tab 11",
          "}",
          "on *:dialog:t:sclick:*:rec $did $dialog(t).tab"});
    ScriptDialogWindow* w = open("t", "tabs");
    ASSERT_TRUE(w);
    QTabBar* bar = dialog_find("t")->tabs;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(take(), (std::vector<std::string>{"11 11"}));
    EXPECT_TRUE(control("t", 2)->isVisible());
    EXPECT_FALSE(control("t", 1)->isVisible());
    // Again on the same tab: no change, no event.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_TRUE(take().empty());
    // The tab strip is no control of its own: a move over either tab is the
    // dialog's mouse event, never the first tab's; a button under it is its own.
    load({"on *:dialog:t:mouse:*:rec mouse $did"});
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        const QPoint at = bar->tabRect(tab).center() + QPoint(tab, 1);
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        test_drain_events();
        EXPECT_EQ(take(), (std::vector<std::string>{"mouse 0"}));
    }
    QWidget* p2 = control("t", 2);
    const QPoint on_button = p2->rect().center();
    QMouseEvent over(QEvent::MouseMove, on_button, p2->mapToGlobal(on_button), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(p2, &over);
    test_drain_events();
    EXPECT_EQ(take(), (std::vector<std::string>{"mouse 2"}));
}

TEST_F(DialogRuntimeTest, EnterAndEscapeActAsOkAndCancel)
{
    load(kTable);
    load(kBare);
    // Without an ok control Enter does nothing; without a cancel control
    // Escape closes at once.
    ScriptDialogWindow* b = open("b", "bare");
    ASSERT_TRUE(b);
    take();
    QTest::keyClick(control("b", 1), Qt::Key_Return);
    EXPECT_TRUE(dialog_find("b"));
    EXPECT_TRUE(take().empty());
    QTest::keyClick(control("b", 1), Qt::Key_Escape);
    EXPECT_FALSE(dialog_find("b"));
    EXPECT_EQ(take(), (std::vector<std::string>{"close 0 b"}));

    // With them: Enter presses ok, Escape presses cancel, each then closes.
    const struct {
        Qt::Key key;
        const char* click;
    } cases[] = {{Qt::Key_Return, "sclick 1 a"}, {Qt::Key_Escape, "sclick 2 a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        ASSERT_TRUE(open("a", "ev"));
        take();
        QTest::keyClick(control("a", 6), c.key);
        EXPECT_EQ(take(), (std::vector<std::string>{c.click, "close 0 a"}));
        EXPECT_FALSE(dialog_find("a"));
    }
}

TEST_F(DialogRuntimeTest, EnterPressesThePushButtonThatHasTheFocus)
{
    load({
        "dialog ent {",
        "  size -1 -1 320 110",
        "  edit \"\", 4, 10 10 300 22",
        "  check \"Kutu\", 5, 10 40 100 20",
        "  button \"Tamam\", 1, 10 70 90 26, ok default",
        "  button \"Uygula\", 2, 110 70 90 26",
        "  button \"Vazgeç\", 3, 210 70 90 26, cancel",
        "}",
        "on *:dialog:e:sclick,close:*:rec $devent $did",
    });
    // Enter presses the push button the user has moved to; from any other
    // control it presses the default button.
    const struct {
        int focus;
        std::vector<std::string> events;
        bool stays;
    } cases[] = {
        {4, {"sclick 1", "close 0"}, false},
        {5, {"sclick 1", "close 0"}, false},
        {1, {"sclick 1", "close 0"}, false},
        {2, {"sclick 2"}, true},
        {3, {"sclick 3", "close 0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        ScriptDialogWindow* w = open("e", "ent");
        ASSERT_TRUE(w);
        QWidget* f = control("e", c.focus);
        ASSERT_TRUE(f);
        f->setFocus(Qt::TabFocusReason);
        take();
        QTest::keyClick(f, Qt::Key_Return);
        test_drain_events();
        EXPECT_EQ(take(), c.events);
        EXPECT_EQ(dialog_find("e") != nullptr, c.stays);
        if (dialog_find("e"))
            run("/dialog -x e");
    }
}

TEST_F(DialogRuntimeTest, CloseSwitchesPressOkCancelOrCloseQuietly)
{
    load(kTable);
    const struct {
        const char* sw;
        std::vector<std::string> events;
    } cases[] = {
        {"-k", {"sclick 1 a", "close 0 a"}},
        {"-c", {"sclick 2 a", "close 0 a"}},
        {"-x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        ASSERT_TRUE(open("a", "ev"));
        ASSERT_EQ(run("/did -a a 6 kept"), 1);
        take();
        ASSERT_EQ(run(std::string("/dialog ") + c.sw + " a"), 1) << error;
        EXPECT_EQ(take(), c.events);
        EXPECT_FALSE(dialog_find("a"));
        // Each close, even the quiet one, gives the bound variable its value.
        EXPECT_EQ(var("%typed"), "kept");
        run("/unset %typed");
    }
}

TEST_F(DialogRuntimeTest, ModalDialogReturnsTheResultOnOkOnly)
{
    load(kTable);
    load({"alias ask set %answer $dialog(q, ev) | rec returned"});
    const struct {
        int press;   // the control clicked
        const char* answer;
    } cases[] = {{1, "typed text"}, {2, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        run("/set %answer none");
        bool acted = false;
        QTimer::singleShot(0, [&]() {
            auto* edit = control<QLineEdit>("q", 6);
            ASSERT_TRUE(edit);
            EXPECT_EQ(eval("$dialog(q).modal"), "$true");
            QTest::keyClicks(edit, "typed text");
            QTest::mouseClick(control("q", c.press), Qt::LeftButton);
            acted = true;
        });
        ASSERT_EQ(run("/ask"), 1) << error;
        EXPECT_TRUE(acted);
        EXPECT_EQ(var("%answer"), c.answer);
        EXPECT_FALSE(dialog_find("q")) << "the modal dialog's record is freed after it";
        std::vector<std::string> got = take();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "returned");
    }
}

// Putting a modal dialog on top (or off it) with /dialog -o or -n, from its
// own "init" or while it waits, keeps it open and waiting: the window is not
// taken down and shown again, which ended the wait as a cancel and freed it.
TEST_F(DialogRuntimeTest, OnTopAndOffItKeepAModalDialogWaiting)
{
    load(kTable);
    load({"alias ask set %answer $dialog(q, ev) | rec returned"});
    const struct {
        const char* init;      // what its init runs
        const char* waiting;   // commands run while it waits, "|" between
    } cases[] = {
        {"dialog -o $dname", ""},
        {"noop", "/dialog -o q"},
        {"dialog -o $dname", "/dialog -n q|/dialog -o q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.init) + " / " + c.waiting);
        remote_files_free_all();
        load(kTable);
        load({"alias ask set %answer $dialog(q, ev) | rec returned"});
        load({std::string("on *:dialog:q:init:0:") + c.init});
        run("/set %answer none");
        bool acted = false;
        // The commands in one turn of the wait, the answer in the next.
        QTimer::singleShot(0, [&]() {
            std::string rest = c.waiting;
            while (!rest.empty()) {
                const std::size_t p = rest.find('|');
                EXPECT_EQ(run(rest.substr(0, p)), 1) << error;
                rest = p == std::string::npos ? std::string() : rest.substr(p + 1);
            }
            QTimer::singleShot(0, [&]() {
                ScriptDialogWindow* w = window("q");
                ASSERT_TRUE(w);
                EXPECT_TRUE(w->isVisible());
                EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
                EXPECT_EQ(eval("$dialog(q).modal"), "$true");
                QTest::keyClicks(control<QLineEdit>("q", 6), "typed text");
                QTest::mouseClick(control("q", 1), Qt::LeftButton);
                acted = true;
            });
        });
        ASSERT_EQ(run("/ask"), 1) << error;
        EXPECT_TRUE(acted);
        EXPECT_EQ(var("%answer"), "typed text");
        EXPECT_FALSE(dialog_find("q"));
    }
}

// A multi-line edit as the result control gives $dialog its whole text, its
// lines joined by CR LF as the edit's text holds them; only its first line
// came back. The variable bound to it still takes the $did value, the first
// line, and a one-line result is its text as before.
TEST_F(DialogRuntimeTest, AMultiLineResultGivesEveryLine)
{
    load({"dialog uzun {",
          "  size -1 -1 220 160",
          "  button \"Ok\", 1, 5 5 60 24, ok",
          "  edit \"\", 2, 5 35 200 80, multi return result %first",
          "}",
          "dialog tek {",
          "  size -1 -1 220 100",
          "  button \"Ok\", 1, 5 5 60 24, ok",
          "  edit \"\", 2, 5 35 200 22, result",
          "}",
          "alias ask set %answer $dialog($1, $1)"});
    const struct {
        const char* table;
        const char* text;  // put into the edit, lines split by \n
        const char* answer;
        const char* first;
    } cases[] = {{"uzun", "bir\niki ğ\n\nüç", "bir\r\niki ğ\r\n\r\nüç", "bir"},
                 {"uzun", "tek satır", "tek satır", "tek satır"},
                 {"uzun", "\nikinci", "\r\nikinci", ""},
                 {"tek", "bir satır", "bir satır", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        run("/set %answer none");
        run("/set %first none");
        QTimer::singleShot(0, [&]() {
            QWidget* edit = control(c.table, 2);
            if (auto* multi = qobject_cast<QPlainTextEdit*>(edit))
                multi->setPlainText(QString::fromUtf8(c.text));
            else if (auto* line = qobject_cast<QLineEdit*>(edit))
                line->setText(QString::fromUtf8(c.text));
            else
                ADD_FAILURE() << "no edit";
            QTest::mouseClick(control(c.table, 1), Qt::LeftButton);
        });
        ASSERT_EQ(run(std::string("/ask ") + c.table), 1) << error;
        EXPECT_EQ(var("%answer"), c.answer);
        if (c.first) {
            EXPECT_EQ(var("%first"), c.first);
        }
    }
    run("/unset %answer %first");
}

TEST_F(DialogRuntimeTest, ModalDialogIsRefusedInsideAnEvent)
{
    load(kTable);
    load({"on *:dialog:a:init:*:set %inner $dialog(q, ev)"});
    ASSERT_TRUE(open("a", "ev"));
    EXPECT_FALSE(dialog_find("q"));
    bool refused = false;
    for (const std::string& l : status_lines())
        refused |= l.rfind("* $dialog: Olay kullanılamıyor", 0) == 0;
    EXPECT_TRUE(refused);
}

TEST_F(DialogRuntimeTest, OpeningErrors)
{
    load(kTable);
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"/dialog -m", "* /dialog: Yetersiz veya eksik parametre"},
        {"/dialog -m onlyname", "* /dialog: Yetersiz veya eksik parametre"},
        {"/dialog -m 123 ev", "* /dialog: '123' Geçersiz isim"},
        {"/dialog -m a ev", "* /dialog: 'a' Bu isim kullanılıyor"},
        {"/dialog -m z nosuch", "* /dialog: 'nosuch' Tablo yok"},
        {"/dialog -t nosuch title", "* /dialog: Geçersiz parametre"},
        {"/dialog -g a b", ""},
        {"/dialog -g b b", ""},
        {"/dialog -m c ev", ""},
        {"/dialog -g c b", "* /dialog: 'b' Bu isim kullanılıyor"},
    };
    ASSERT_TRUE(open("a", "ev"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int r = run(c.line);
        if (*c.message) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        } else {
            EXPECT_EQ(r, 1) << error;
        }
    }
    EXPECT_FALSE(dialog_find("a"));
    EXPECT_TRUE(dialog_find("B"));
    EXPECT_EQ(eval("$dialog(0)"), "2");
    EXPECT_EQ(eval("$dialog(1)"), "b");
    EXPECT_EQ(eval("$dialog(2)"), "c");
    EXPECT_EQ(eval("$dialog(3)"), "");
    EXPECT_EQ(eval("$dialog(99999)"), "");
}

TEST_F(DialogRuntimeTest, PlaceSizeAndTitleSwitches)
{
    load(kTable);
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    const QPoint place = w->pos();
    ASSERT_EQ(run("/dialog -s a -1 -1 200 100"), 1) << error;
    EXPECT_EQ(eval("$dialog(a).cw") + "x" + eval("$dialog(a).ch"), "200x100");
    EXPECT_EQ(w->pos(), place) << "-1 keeps the place";
    const DialogBaseUnits b = dialog_base_units();
    ASSERT_EQ(run("/dialog -sb a -1 -1 40 16"), 1) << error;
    EXPECT_EQ(w->client()->size(), QSize(40 * b.width / 4, 16 * b.height / 8));
    ASSERT_EQ(run("/dialog -sbp a -1 -1 40 16"), 1) << error;
    EXPECT_EQ(w->client()->size(), QSize(40, 16)) << "p wins over b";
    ASSERT_EQ(run("/dialog -st a 30 40 150 90 New title here"), 1) << error;
    EXPECT_EQ(w->pos(), QPoint(30, 40));
    EXPECT_EQ(eval("$dialog(a).title"), "New title here");
    ASSERT_EQ(run("/dialog -t a"), 1) << error;
    EXPECT_EQ(eval("$dialog(a).title"), "Kest");
    EXPECT_EQ(run("/dialog -s a 1 2"), 0);
    EXPECT_EQ(error.rfind("* /dialog: Yetersiz veya eksik parametre", 0), 0u) << error;
    // Numbers past any screen are refused, the dialog unchanged.
    EXPECT_EQ(run("/dialog -s a -1 -1 99999999 10"), 0);
    EXPECT_EQ(w->client()->width(), 150);
    ASSERT_EQ(run("/dialog -o a"), 1);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_EQ(run("/dialog -n a"), 1);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DialogRuntimeTest, AFollowingDialogTakesTheActiveConnection)
{
    load({"dialog f {", "  size -1 -1 100 60", "  button \"b\", 1, 5 5 50 20", "}",
          "on *:dialog:*:sclick:1:rec $dname $cid"});
    Connection* other = conn_new_with_status(conn_list);
    ASSERT_TRUE(other);
    ASSERT_TRUE(open("follows", "f"));
    ASSERT_TRUE(open("stays", "f"));
    run("/dialog -x follows");
    ASSERT_EQ(run("/dialog -mh follows f"), 1) << error;
    win_on_activate(conn_status_window(other));
    QTest::mouseClick(control("follows", 1), Qt::LeftButton);
    QTest::mouseClick(control("stays", 1), Qt::LeftButton);
    EXPECT_EQ(take(), (std::vector<std::string>{"follows " + std::to_string(other->id),
                                                "stays " + std::to_string(conn->id)}));
    // A freed connection hands its dialogs to the next one.
    conn_free(other);
    QTest::mouseClick(control("follows", 1), Qt::LeftButton);
    EXPECT_EQ(take(), (std::vector<std::string>{"follows " + std::to_string(conn->id)}));
}

TEST_F(DialogRuntimeTest, NoEventFiresWhileEventsAreOff)
{
    load(kTable);
    ASSERT_TRUE(open("a", "ev"));
    take();
    event_switch_events = 0;
    QTest::mouseClick(control("a", 3), Qt::LeftButton);
    QTest::mouseClick(control("a", 1), Qt::LeftButton);
    event_switch_events = 1;
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(dialog_find("a")) << "the ok control still closes";
}

TEST_F(DialogRuntimeTest, OnlyAPressOfTheOkControlCloses)
{
    load(kTable);
    load({"on *:dialog:a:mouse:1:rec over ok"});
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    take();
    // The mouse over the ok button is an event about it, not a press.
    QWidget* ok = control("a", 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), ok->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(ok, &move);
    EXPECT_EQ(take(), (std::vector<std::string>{"over ok"}));
    EXPECT_TRUE(dialog_find("a"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog_find("a"));
}

TEST_F(DialogRuntimeTest, ParentsAndMinimising)
{
    load(kTable);
    // The main window is the parent unless the desktop is asked for; only a
    // desktop dialog can be minimised and restored.
    ScriptDialogWindow* main_child = open("a", "ev");
    ASSERT_TRUE(main_child);
    EXPECT_EQ(main_child->parentWidget(), frame_.data());
    EXPECT_FALSE(main_child->windowFlags() & Qt::WindowMinimizeButtonHint);
    ASSERT_EQ(run("/dialog -i a"), 1) << error;
    EXPECT_FALSE(main_child->isMinimized());
    // Window managers that keep a minimise button on every window minimise
    // the dialog (and the main window with it) from its title bar: the
    // dialog refuses and comes back, each time it is asked.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        main_child->setWindowState(main_child->windowState() | Qt::WindowMinimized);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main_child->isMinimized(); }, 10000));
        EXPECT_TRUE(main_child->isVisible());
    }

    ASSERT_EQ(run("/dialog -md desk ev"), 1) << error;
    ScriptDialogWindow* desk = window("desk");
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->parentWidget(), nullptr);
    ASSERT_EQ(run("/dialog -i desk"), 1) << error;
    EXPECT_TRUE(desk->windowState() & Qt::WindowMinimized);
    ASSERT_EQ(run("/dialog -ie desk"), 1) << error;
    EXPECT_FALSE(desk->windowState() & Qt::WindowMinimized) << "e wins";
    // A desktop dialog stays minimised when its title bar asks for it.
    desk->setWindowState(desk->windowState() | Qt::WindowMinimized);
    test_drain_events();
    EXPECT_TRUE(desk->windowState() & Qt::WindowMinimized);

    // $dialog's third argument: -1 the desktop, a window's name that window.
    const struct {
        const char* parent;
        QWidget* expected;
    } cases[] = {{"-1", nullptr}, {"-2", frame_.data()}, {"Status Window", status}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        QWidget* seen = reinterpret_cast<QWidget*>(1);
        QTimer::singleShot(0, [&]() {
            ScriptDialogWindow* w = window("m");
            ASSERT_TRUE(w);
            seen = w->parentWidget();
            run("/dialog -x m");
        });
        ASSERT_EQ(run(std::string("/echo -s x $dialog(m, ev, ") + c.parent + ")"), 1) << error;
        EXPECT_EQ(seen, c.expected);
    }
}

// A dialog without a place of its own is centred over its parent on the
// screen: over the main window, or over a window inside the MDI client
// (wherever the main window and that window stand), both when it opens and
// after "/dialog -r".
TEST_F(DialogRuntimeTest, ADialogWithoutAPlaceIsCentredOverItsParentOnTheScreen)
{
    load(kTable);
    frame_->move(120, 90);
    QWidget* status_frame = win_container(status);
    ASSERT_TRUE(status_frame && !status_frame->isWindow()) << "the status window lies in the MDI client";
    status_frame->setGeometry(260, 140, 400, 300);
    test_drain_events();
    const auto screen_rect = [](QWidget* w) {
        return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    };
    const auto centred_over = [&](QWidget* dialog, QWidget* over) {
        const QPoint off = dialog->frameGeometry().center() - screen_rect(over).center();
        // A frame's few pixels aside.
        return std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3;
    };
    ASSERT_FALSE(centred_over(frame_, status_frame)) << "the two centres differ, so the test tells them apart";

    const struct {
        const char* parent;
        QWidget* over;
    } cases[] = {{"-2", frame_.data()}, {"Status Window", status_frame}, {"", status_frame}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("parent ") + c.parent);
        bool seen = false;
        QTimer::singleShot(0, [&]() {
            ScriptDialogWindow* w = window("m");
            ASSERT_TRUE(w);
            EXPECT_TRUE(centred_over(w, c.over)) << "opened at " << w->frameGeometry().x() << ","
                                                 << w->frameGeometry().y();
            w->move(5, 5);
            ASSERT_EQ(run("/dialog -r m"), 1) << error;
            EXPECT_TRUE(centred_over(w, c.over)) << "centred again at " << w->frameGeometry().x() << ","
                                                 << w->frameGeometry().y();
            seen = true;
            run("/dialog -x m");
        });
        const std::string args = *c.parent ? std::string(", ") + c.parent : std::string();
        ASSERT_EQ(run("/echo -s x $dialog(m, ev" + args + ")"), 1) << error;
        EXPECT_TRUE(seen);
    }
}

// Centring keeps the dialog in the screen's work area, 2 pixels in from its
// edges: a parent near a corner, or a dialog taller than the screen (on a
// small one), leaves the caption and the left edge on screen, both when the
// dialog opens and after "/dialog -r".
TEST_F(DialogRuntimeTest, ADialogIsNoLargerThanTheDesktop)
{
    const QSize desk = frame_->screen()->virtualSize();
    load({"dialog huge {", "  size -1 -1 30000 30000", "  button \"Ok\", 1, 10 10 60 24, ok", "  menu \"Dosya\", 5",
          "  item \"Aç\", 6", "}",
          "dialog fits {", "  size -1 -1 300 200", "}"});
    ScriptDialogWindow* w = open("h", "huge");
    ASSERT_TRUE(w);
    EXPECT_LE(w->width(), desk.width());
    EXPECT_LE(w->height(), desk.height());
    EXPECT_EQ(eval("$dialog(h).cw"), std::to_string(desk.width()));
    run("/dialog -x h");
    // Placed by a script as well; a size that fits is kept as asked.
    ScriptDialogWindow* f = open("f", "fits");
    ASSERT_TRUE(f);
    EXPECT_EQ(eval("$dialog(f).cw $dialog(f).ch"), "300 200");
    ASSERT_EQ(run("/dialog -s f -1 -1 20000 25000"), 1) << error;
    EXPECT_LE(f->width(), desk.width());
    EXPECT_LE(f->height(), desk.height());
    ASSERT_EQ(run("/dialog -s f -1 -1 320 210"), 1) << error;
    EXPECT_EQ(eval("$dialog(f).cw $dialog(f).ch"), "320 210");
}

TEST_F(DialogRuntimeTest, ACentredDialogStaysInsideTheWorkArea)
{
    const QRect work = frame_->screen()->availableGeometry();
    const int tall = work.height() + 200;
    load({"dialog big {", "  size -1 -1 300 " + std::to_string(tall), "  button \"Ok\", 1, 10 " +
          std::to_string(tall - 30) + " 60 24, ok", "}",
          "dialog small {", "  size -1 -1 300 200", "}"});
    const struct {
        const char* table;
        QPoint frame_at;   // the parent's place
    } cases[] = {{"big", work.topLeft() + QPoint(100, 60)},
                 {"small", work.bottomRight() - QPoint(150, 100)},
                 {"small", work.topLeft() - QPoint(300, 250)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " over a frame at " << c.frame_at.x() << "," << c.frame_at.y());
        frame_->move(c.frame_at);
        test_drain_events();
        ScriptDialogWindow* w = open("p", c.table);
        ASSERT_TRUE(w);
        for (int round = 0; round < 2; ++round) {
            const QRect at = w->frameGeometry();
            EXPECT_GE(at.left(), work.left() + 2) << round;
            EXPECT_GE(at.top(), work.top() + 2) << round;
            if (at.height() <= work.height() - 4) {
                EXPECT_LE(at.bottom(), work.bottom() - 2) << round;
            }
            EXPECT_LE(at.right(), work.right() - 2) << round;
            w->move(work.bottomRight());
            ASSERT_EQ(run("/dialog -r p"), 1) << error;
        }
        run("/dialog -x p");
    }
}

// A dialog shows the program's dialog icon, whichever window it opens over,
// never the icon of its parent's kind; the table's icon line replaces it.
TEST_F(DialogRuntimeTest, TheDialogIconIsTheProgramsUnlessTheTableGivesOne)
{
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage dialog_icon = picture(img_load_icon(std::string(), 2, 1));
    ASSERT_FALSE(dialog_icon.isNull());
    status->setWindowIcon(img_load_icon(std::string(), 5, 1));
    win_container(status)->setWindowIcon(status->windowIcon());
    ASSERT_NE(picture(status->windowIcon()), dialog_icon) << "the test tells the two icons apart";
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(settings_.path() + "red.png")));
    load(kTable);
    load({"dialog own {", "  size -1 -1 100 60", "  icon red.png", "}"});
    const struct {
        const char* open;
        const char* name;
        bool own;
    } cases[] = {{"/dialog -m a ev", "a", false},
                 {"/dialog -md b ev", "b", false},
                 {"/echo -s x $dialog(c, ev, Status Window)", "c", false},
                 {"/dialog -m d own", "d", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        QImage seen;
        QTimer::singleShot(0, [&]() {
            if (ScriptDialogWindow* w = window(c.name)) {
                seen = picture(w->windowIcon());
                run(std::string("/dialog -x ") + c.name);
            }
        });
        ASSERT_EQ(run(c.open), 1) << error;
        if (ScriptDialogWindow* w = window(c.name)) {
            seen = picture(w->windowIcon());
            run(std::string("/dialog -x ") + c.name);
        }
        ASSERT_FALSE(seen.isNull());
        if (c.own)
            EXPECT_EQ(QColor(seen.pixel(8, 8)), QColor(Qt::red));
        else
            EXPECT_EQ(seen, dialog_icon);
    }
}

TEST_F(DialogRuntimeTest, PropertiesOfAnOpenDialog)
{
    load(kTable);
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    run("/dialog -s a 40 50 300 200");
    const QRect frame = w->frameGeometry();
    EXPECT_EQ(eval("$dialog(a).x $dialog(a).y $dialog(a).w $dialog(a).h"),
              std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " + std::to_string(frame.width()) + " " +
                  std::to_string(frame.height()));
    EXPECT_EQ(eval("$dialog(a).cw $dialog(a).ch"), "300 200");
    EXPECT_EQ(eval("$dialog(a).title $dialog(a).result $dialog(a).cancel"), "Events 6 2");
    EXPECT_EQ(eval("$dialog(A)"), "a") << "names are found without regard to case";
    EXPECT_EQ(eval("$dialog(nosuch)"), "");
    EXPECT_EQ(eval("$dialog(a).hwnd"), std::to_string(static_cast<unsigned long long>(w->winId())));
    run("/did -f a 3");
    EXPECT_EQ(eval("$dialog(a).focus"), "3");
    EXPECT_EQ(eval("$did(a, 3).next $did(a, 3).prev"), "4 2");
}

TEST_F(DialogRuntimeTest, LongNamesAndTitlesAreCutBetweenLetters)
{
    load(kTable);
    // Names past 256 bytes are kept cut, between letters, and the whole
    // name a script opened the dialog with still finds it.
    std::string name = "a";
    for (int i = 0; i < 200; ++i)
        name += "\xc4\x9f";  // ğ
    ASSERT_EQ(run("/dialog -m " + name + " ev"), 1) << error;
    ASSERT_EQ(script_dialogs.size(), 1u);
    const std::string kept = script_dialogs.front()->name;
    EXPECT_EQ(kept.size(), 255u);
    EXPECT_EQ(kept, name.substr(0, 255));
    EXPECT_EQ(eval("$dialog(1)"), kept);
    EXPECT_EQ(run("/did -a " + name + " 6 yazı"), 1) << error;
    EXPECT_EQ(eval("$did(" + name + ", 6)"), "yazı");
    EXPECT_EQ(eval("$dialog(" + name + ").table"), "ev");
    EXPECT_EQ(run("/dialog -m " + name + " ev"), 0) << "the name is in use";
    // A title is read back up to 1,024 bytes, again between letters.
    std::string title = "b";
    for (int i = 0; i < 600; ++i)
        title += "\xc3\xbc";  // ü
    ASSERT_EQ(run("/dialog -t " + name + " " + title), 1) << error;
    EXPECT_EQ(eval("$dialog(" + name + ").title"), title.substr(0, 1023));
    run("/dialog -x " + name);
    EXPECT_TRUE(script_dialogs.empty());
}

TEST_F(DialogRuntimeTest, NamesWithTurkishLettersAreFoundWhateverTheirCase)
{
    load(kTable);
    load({"dialog Şölen {", "  size -1 -1 100 60", "  edit \"\", 1, 5 5 80 20", "}"});
    ASSERT_EQ(run("/dialog -m Büyük ev"), 1) << error;
    EXPECT_EQ(eval("$dialog(BÜYÜK) $dialog(büyük).table"), "Büyük ev");
    EXPECT_EQ(run("/did -a BÜYÜK 6 yazı"), 1) << error;
    EXPECT_EQ(eval("$did(büyüK, 6)"), "yazı");
    EXPECT_EQ(run("/dialog -m BÜYÜK ev"), 0) << "the name is in use";
    EXPECT_NE(error.find("Bu isim kullanılıyor"), std::string::npos) << error;
    // Renaming to the same name in other letters' case is no clash.
    EXPECT_EQ(run("/dialog -g büyük BÜYÜK"), 1) << error;
    EXPECT_EQ(eval("$dialog(1)"), "BÜYÜK");
    // A table is found by its name in either case too.
    EXPECT_EQ(run("/dialog -m ş ŞÖLEN"), 1) << error;
    EXPECT_TRUE(window("ş"));
    EXPECT_EQ(eval("$dialog(Ş).table"), "ŞÖLEN");
    // Other names stay apart.
    EXPECT_EQ(eval("$dialog(BUYUK)"), "");
}

// The "DIALOG" event names its dialog as /did and $dialog do: in any case
// of its letters, Turkish ones too, whole or by a mask; the dotless ı stays
// apart from I, as in the names of the open dialogs.
TEST_F(DialogRuntimeTest, TheDialogEventNamesItsDialogInAnyCaseOfItsTurkishLetters)
{
    load(kBare);
    const struct {
        const char* mask;   // the name field of the event line
        const char* dialog; // the dialog opened
        bool fires;
    } cases[] = {
        {"şeker", "şeker", true},    {"ŞEKER", "şeker", true},    {"şeker", "ŞEKER", true},
        {"Şek*", "şekerci", true},   {"*ÇAY", "demliçay", true}, {"ÇİLEK", "çilek", true},
        {"çilek", "ÇİLEK", true},    {"ÖZGÜR", "özgür", true},    {"ığdır", "IĞDIR", false},
        {"şeker", "seker", false},   {"ŞEKER", "şekerci", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.dialog);
        remote_files_free_all();
        load(kBare);
        load({std::string("on *:dialog:") + c.mask + ":init:0:rec init $dname"});
        take();
        open(c.dialog, "bare");
        ScriptDialog* d = dialog_find(c.dialog);
        ASSERT_TRUE(d);
        EXPECT_EQ(take(), c.fires ? std::vector<std::string>{std::string("init ") + c.dialog}
                                  : std::vector<std::string>{});
        d->close_mode = 2;
        dialog_free(d);
        test_drain_events();
    }
}

TEST_F(DialogRuntimeTest, ModalOpeningErrors)
{
    load(kTable);
    load({"dialog broken {", "  size -1 -1 10 10", "  button \"x\", 0, 1 1 5 5", "}"});
    ASSERT_TRUE(open("a", "ev"));
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"$dialog(123, ev)", "* $dialog: '123' Geçersiz isim"},
        {"$dialog(a, ev)", "* $dialog: 'a' Bu isim Kullanılıyor"},
        {"$dialog(q, nosuch)", "* Geçersiz parametre: $dialog"},
        {"$dialog(q, broken)", "* $dialog: 'broken' Geçersiz id '0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(run(std::string("/echo -s x ") + c.expression), 0);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_FALSE(dialog_find("q"));
    }
}

TEST_F(DialogRuntimeTest, EnterInAMultiLineEditThatWantsIt)
{
    load({"dialog multi {",
          "  size -1 -1 200 150",
          "  edit \"\", 1, 5 5 150 50, multi return",
          "  edit \"\", 2, 5 60 150 50, multi",
          "  button \"Ok\", 3, 5 115 50 24, ok",
          "}",
          "on *:dialog:m:sclick:*:rec sclick $did"});
    ASSERT_EQ(run("/dialog -m m multi"), 1) << error;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("m")));
    auto* wants = control<QPlainTextEdit>("m", 1);
    wants->setFocus();
    QTest::keyClicks(wants, "a");
    QTest::keyClick(wants, Qt::Key_Return);
    QTest::keyClicks(wants, "b");
    EXPECT_EQ(eval("$did(m, 1).lines $did(m, 1, 2)"), "2 b");
    EXPECT_TRUE(take().empty());
    auto* plain = control<QPlainTextEdit>("m", 2);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 3"}));
    EXPECT_FALSE(dialog_find("m")) << "Enter pressed ok";
}

TEST_F(DialogRuntimeTest, DoubleClickOnTheGroundAndActivation)
{
    load(kTable);
    load({"on *:dialog:a:active:*:rec active $dialog(a).active"});
    ScriptDialogWindow* w = open("a", "ev");
    ASSERT_TRUE(w);
    take();
    QTest::mouseDClick(w->client(), Qt::LeftButton, {}, QPoint(200, 240));
    std::vector<std::string> got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "dclick 0 a"), got.end());
    // Activation and deactivation both raise "active".
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        GTEST_SKIP() << "this platform gives no activation";
    test_drain_events();
    take();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.data()));
    test_drain_events();
    got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "active $false");
}

// When the dialog first shows, the keys go to its first control that takes
// the focus: the tab strip is no such control (keys typed at once land in
// the first page's edit), nor is a control on a page that is not shown.
TEST_F(DialogRuntimeTest, TheFirstControlThatTakesTheFocusHasItWhenShown)
{
    struct Case {
        const char* table;
        std::vector<std::string> lines;
        const char* focus;
    } cases[] = {
        {"plain",
         {"  text \"Ad\", 1, 10 10 60 20", "  edit \"\", 2, 10 35 100 22", "  edit \"\", 3, 10 60 100 22"},
         "2"},
        {"pages",
         {"  tab \"Birinci Ğ\", 20, 5 5 250 180", "  tab \"İkinci Ş\", 21",
          "  edit \"sonuç\", 1, 20 60 150 22, tab 20", "  edit \"\", 2, 20 60 150 22, tab 21"},
         "1"},
        {"second",
         {"  tab \"Bir\", 20, 5 5 250 180", "  tab \"İki\", 21", "  text \"yalnız\", 1, 20 60 150 20, tab 20",
          "  edit \"\", 2, 20 60 150 22, tab 21", "  button \"Tamam\", 3, 20 200 80 24, ok"},
         "3"},
        {"disabled",
         {"  tab \"Bir\", 20, 5 5 250 180", "  button \"Kapalı\", 1, 20 60 80 24, tab 20 disable",
          "  check \"Seç\", 2, 20 90 80 20, tab 20"},
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<std::string> t = {std::string("dialog ") + c.table + " {", "  size -1 -1 300 250"};
        t.insert(t.end(), c.lines.begin(), c.lines.end());
        t.push_back("}");
        t.push_back(std::string("on *:dialog:") + c.table + ":init:0:rec $dialog(" + c.table + ").focus");
        load(t);
        ASSERT_TRUE(open(c.table, c.table));
        EXPECT_EQ(take(), (std::vector<std::string>{c.focus}));
        EXPECT_EQ(eval(std::string("$dialog(") + c.table + ").focus"), c.focus);
        run(std::string("/dialog -x ") + c.table);
    }
}

TEST_F(DialogRuntimeTest, AModalDialogClosedByItsOwnInitEndsTheWait)
{
    load(kTable);
    load({"on *:dialog:q:init:0:dialog -k q",
          "alias ask set %answer $dialog(q, ev) | rec returned %answer"});
    ASSERT_EQ(run("/ask"), 1) << error;
    std::vector<std::string> got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "returned");
    EXPECT_NE(std::find(got.begin(), got.end(), "sclick 1 q"), got.end());
    EXPECT_FALSE(dialog_find("q"));
}

}  // namespace

// Return or Escape in the open list of a drop-down combo closes that list
// (Return takes the item); the dialog's ok and cancel controls stay
// unpressed and the dialog open.
TEST_F(DialogRuntimeTest, KeysInAnOpenComboListStayInTheList)
{
    load({"dialog dd {",
          "  size -1 -1 300 200",
          "  combo 1, 10 10 120 150, drop",
          "  combo 2, 150 10 120 150, drop edit",
          "  button \"Ok\", 3, 10 160 60 24, ok default",
          "  button \"Cancel\", 4, 80 160 60 24, cancel",
          "}",
          "on *:dialog:dd:sclick,close:*:rec $devent $did $did($dname, $did).text"});
    dispatch_install();  // as the start-up does: an active dialog's keys are its own
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    for (int id : {1, 2}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::to_string(id) + " " + std::to_string(key));
            ScriptDialogWindow* w = open("dd", "dd");
            ASSERT_TRUE(w);
            ASSERT_EQ(run("/didtok dd " + std::to_string(id) + " 44 bir,iki,üç"), 1) << error;
            auto* combo = control<QComboBox>("dd", id);
            ASSERT_TRUE(combo);
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            combo->setFocus();
            take();
            combo->showPopup();
            QWidget* popup = combo->view()->window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
            combo->view()->setCurrentIndex(combo->model()->index(1, 0));
            QTest::keyClick(popup->windowHandle(), key);
            test_drain_events();
            EXPECT_FALSE(popup->isVisible());
            ASSERT_TRUE(dialog_find("dd")) << "the key closed the dialog";
            if (key == Qt::Key_Escape)
                EXPECT_TRUE(take().empty());
            else
                EXPECT_EQ(take(), (std::vector<std::string>{"sclick " + std::to_string(id) + " iki"}));
            // The next Return is the dialog's again.
            QTest::keyClick(w->windowHandle(), Qt::Key_Return);
            test_drain_events();
            EXPECT_FALSE(dialog_find("dd"));
            std::vector<std::string> got = take();
            EXPECT_NE(std::find(got.begin(), got.end(), "sclick 3 Ok"), got.end());
        }
    }
}

// The edit part of a combo keeps what is typed (no item is filled in), and
// Return there presses the default button, as from any edit line, also
// when its text was all selected on the way in.
TEST_F(DialogRuntimeTest, ACombosEditPartKeepsTheTypedTextAndPassesReturn)
{
    load({"dialog ce {",
          "  size -1 -1 300 200",
          "  combo 1, 10 10 120 150, drop edit",
          "  combo 2, 150 10 120 150",
          "  button \"Ok\", 3, 10 160 60 24, ok default",
          "}",
          "on *:dialog:ce:edit,sclick:*:rec $devent $did $did($dname, $did)",
          "on *:dialog:ce:close:*:rec close"});
    dispatch_install();
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        ScriptDialogWindow* w = open("ce", "ce");
        ASSERT_TRUE(w);
        ASSERT_EQ(run("/didtok ce " + std::to_string(id) + " 44 bir,iki"), 1) << error;
        auto* combo = control<QComboBox>("ce", id);
        ASSERT_TRUE(combo && combo->lineEdit());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        combo->setFocus();
        take();
        QTest::keyClick(w->windowHandle(), Qt::Key_B);
        test_drain_events();
        EXPECT_EQ(eval("$did(ce, " + std::to_string(id) + ")"), "b");
        EXPECT_EQ(take(), (std::vector<std::string>{"edit " + std::to_string(id) + " b"}));
        // All of it selected, as the Tab key leaves it.
        combo->lineEdit()->selectAll();
        QTest::keyClick(w->windowHandle(), Qt::Key_Return);
        test_drain_events();
        EXPECT_FALSE(dialog_find("ce")) << "Return did not press the default button";
        EXPECT_EQ(take(), (std::vector<std::string>{"sclick 3 Ok", "close"}));
        if (dialog_find("ce"))
            run("/dialog -x ce");
    }
}

// A dialog over a window of the program goes when that window is closed:
// its variables take their values, "close" fires once, and the name is free
// again. A modal one ends its wait with an empty value.
TEST_F(DialogRuntimeTest, ADialogGoesWithTheWindowItIsOpenOver)
{
    load({"dialog own {",
          "  size -1 -1 200 100",
          "  edit \"yazı ğ\", 1, 5 5 150 22, %own_kept result",
          "  button \"Ok\", 2, 5 40 60 24, ok",
          "}",
          "on *:dialog:*:close:*:rec close $dname $did($dname, 1)"});
    ASSERT_EQ(run("/window -a @sahip"), 1) << error;
    WindowRecord* owner = win_find_by_name("@sahip", conn);
    ASSERT_TRUE(owner && owner->hwnd);
    ASSERT_EQ(run("/dialog -m own own"), 1) << error;
    ScriptDialog* d = dialog_find("own");
    ASSERT_TRUE(d && d->window);
    // Over the custom window, as "-a" or $dialog's window argument gives it.
    d->parent = owner->hwnd.get();
    d->window->setParent(owner->hwnd.get(), d->window->windowFlags());
    d->window->show();
    test_drain_events();
    take();
    ASSERT_EQ(run("/window -c @sahip"), 1) << error;
    test_drain_events();
    EXPECT_FALSE(dialog_find("own"));
    EXPECT_EQ(take(), (std::vector<std::string>{"close own yazı ğ"}));
    EXPECT_EQ(var("%own_kept"), "yazı ğ");
    EXPECT_EQ(run("/dialog -m own own"), 1) << "the name is free again: " << error;
    run("/dialog -x own");
    test_drain_events();
    take();

    // Modal, over a window that a timer closes while it waits.
    ASSERT_EQ(run("/window -a @sahip"), 1) << error;
    QTimer::singleShot(0, [this]() {
        ScriptDialogWindow* w = window("m");
        WindowRecord* o = win_find_by_name("@sahip", conn);
        EXPECT_TRUE(w && o && w->parentWidget() == o->hwnd.get());
        run("/window -c @sahip");
    });
    ASSERT_EQ(run("/set %own_answer x $+ $dialog(m, own, @sahip) $+ y"), 1) << error;
    EXPECT_EQ(var("%own_answer"), "xy");
    EXPECT_FALSE(dialog_find("m"));
    EXPECT_EQ(take(), (std::vector<std::string>{"close m yazı ğ"}));
    run("/unset %own_kept %own_answer");
}

// The place of the table's "size" line and of "-s" is the window's outer
// corner, title bar included, as $dialog().x and .y report it: a dialog
// reopened where the last one was stays there instead of creeping up by a
// title bar each time.
TEST_F(DialogRuntimeTest, APlaceIsTheCornerOfTheWholeWindow)
{
    load({"dialog yer {",
          "  size %dx %dy 200 80",
          "  button \"Ok\", 1, 5 40 60 24, ok",
          "}"});
    {
        // Whether this platform puts a frame round a window at all is seen
        // on a window of its own: the dialog's frame not being known is
        // the fault looked for.
        QWidget probe;
        probe.setGeometry(10, 10, 50, 50);
        probe.show();
        if (!QTest::qWaitFor([&probe] { return probe.frameGeometry() != probe.geometry(); }, 3000))
            GTEST_SKIP() << "this platform puts no frame round a window";
    }
    run("/set %dx 300");
    run("/set %dy 200");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ScriptDialogWindow* w = open("yer", "yer");
        ASSERT_TRUE(w);
        // The window manager frames the window with the corner of its
        // frame at the place, however soon or late it tells its frame.
        EXPECT_TRUE(QTest::qWaitFor(
            [w] { return w->frameGeometry() != w->geometry() && w->frameGeometry().topLeft() == QPoint(300, 200); },
            3000))
            << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << ", window " << w->x() << ","
            << w->y();
        test_drain_events();
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(300, 200));
        EXPECT_EQ(eval("$dialog(yer).x $dialog(yer).y"), "300 200");
        // Saved and given back: the same place.
        run("/set %dx $dialog(yer).x");
        run("/set %dy $dialog(yer).y");
        run("/dialog -x yer");
        test_drain_events();
    }
    // "-s" on a dialog that shows already: the same corner.
    ScriptDialogWindow* w = open("yer", "yer");
    ASSERT_TRUE(w);
    ASSERT_EQ(run("/dialog -s yer 250 150 -1 -1"), 1) << error;
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->frameGeometry().topLeft() == QPoint(250, 150); }, 3000))
        << w->frameGeometry().x() << "," << w->frameGeometry().y();
}

// An arrow key in a group of radio buttons moves to the next one and checks
// it, also when none was checked yet; the move raises that button's click.
TEST_F(DialogRuntimeTest, ArrowKeysInARadioGroupCheckTheNextButton)
{
    load({"dialog rg {",
          "  size -1 -1 200 140",
          "  radio \"Bir\", 1, 5 5 80 20, group",
          "  radio \"İki\", 2, 5 30 80 20",
          "  radio \"Üç\", 3, 5 55 80 20",
          "  radio \"Öbür\", 4, 100 5 80 20, group",
          "  button \"Ok\", 5, 5 100 60 24, ok",
          "}",
          "on *:dialog:rg:sclick:*:rec sclick $did"});
    ScriptDialogWindow* w = open("rg", "rg");
    ASSERT_TRUE(w);
    auto* first = control<QRadioButton>("rg", 1);
    ASSERT_TRUE(first);
    first->setFocus();
    take();
    const struct {
        Qt::Key key;
        int focus;             // the button with the focus after it
        const char* checked;   // $did().state of 1 2 3 4
        std::vector<std::string> events;
    } cases[] = {
        {Qt::Key_Down, 2, "0 1 0 0", {"sclick 2"}},
        {Qt::Key_Right, 3, "0 0 1 0", {"sclick 3"}},
        {Qt::Key_Up, 2, "0 1 0 0", {"sclick 2"}},
        {Qt::Key_Left, 1, "1 0 0 0", {"sclick 1"}},
        // Round the group, never into the next one.
        {Qt::Key_Up, 3, "0 0 1 0", {"sclick 3"}},
        {Qt::Key_Down, 1, "1 0 0 0", {"sclick 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        QWidget* from = w->focusWidget();
        ASSERT_TRUE(from);
        QTest::keyClick(from, c.key);
        test_drain_events();
        EXPECT_EQ(w->focusWidget(), control("rg", c.focus));
        EXPECT_EQ(eval("$did(rg,1).state $did(rg,2).state $did(rg,3).state $did(rg,4).state"), c.checked);
        EXPECT_EQ(take(), c.events);
    }
}

// Ctrl+Tab turns the pages of a dialog with tabs (Ctrl+Shift+Tab back),
// round from the last to the first, each turn raising the new tab's click.
TEST_F(DialogRuntimeTest, CtrlTabTurnsThePages)
{
    load({"dialog ct {",
          "  size -1 -1 300 250",
          "  tab \"Bir\", 10, 5 5 250 200",
          "  tab \"İki\", 11",
          "  tab \"Üç\", 12",
          "  edit \"\", 1, 20 60 80 22, tab 10",
          "  edit \"\", 2, 20 60 80 22, tab 11",
          "  edit \"\", 3, 20 60 80 22, tab 12",
          "}",
          "on *:dialog:ct:sclick:*:rec $did $dialog(ct).tab"});
    dispatch_install();  // the keys go their way as at run time
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    ScriptDialogWindow* w = open("ct", "ct");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("ct", 1)->setFocus();
    take();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* seen;
    } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, "11 11"},
        {Qt::Key_Tab, Qt::ControlModifier, "12 12"},
        {Qt::Key_Tab, Qt::ControlModifier, "10 10"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "12 12"},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "11 11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen);
        QTest::keyClick(w->windowHandle(), c.key, c.mods);
        test_drain_events();
        EXPECT_EQ(take(), (std::vector<std::string>{c.seen}));
    }
    EXPECT_TRUE(control("ct", 2)->isVisible());
    EXPECT_TRUE(dialog_find("ct"));
    // A greyed tab is passed over.
    ASSERT_EQ(run("/did -b ct 11"), 1) << error;
    EXPECT_EQ(eval("$dialog(ct).tab"), "12");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    take();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* seen;
    } greyed[] = {
        {Qt::Key_Tab, Qt::ControlModifier, "10 10"},
        {Qt::Key_Tab, Qt::ControlModifier, "12 12"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "10 10"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "12 12"},
    };
    for (const auto& c : greyed) {
        SCOPED_TRACE(std::string("greyed ") + c.seen);
        QTest::keyClick(w->windowHandle(), c.key, c.mods);
        test_drain_events();
        EXPECT_EQ(take(), (std::vector<std::string>{c.seen}));
    }
    EXPECT_FALSE(control("ct", 2)->isVisible());
}

namespace {

// Whether every button of the dialog is up (none pressed by a key yet).
bool no_button_down(QWidget* dialog)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isDown())
            return false;
    return true;
}

}  // namespace

// Alt with the dotted or dotless i reaches the dialog's access keys by
// Turkish rules, as a Turkish keyboard types them: "i" and "İ" the "&İ"
// controls (a button, a text's next control, a tab, a menu), "ı" and "I"
// the "&I" and "&ı" ones; with none of its own kind any i letter serves;
// two of one kind take the focus in turn and press nothing.
TEST_F(DialogRuntimeTest, AltWithTheDottedAndDotlessIReachesItsOwnControls)
{
    load({"dialog ii {",
          "  size -1 -1 300 200",
          "  button \"&İptal\", 1, 10 10 60 24",
          "  button \"&Işık\", 2, 80 10 60 24",
          "  edit \"\", 3, 10 40 100 22",
          "}",
          "dialog yalniz {",
          "  size -1 -1 300 200",
          "  button \"&Tamam\", 1, 10 10 60 24",
          "  button \"&İptal\", 2, 80 10 60 24",
          "  edit \"\", 3, 10 40 100 22",
          "}",
          "dialog etiket {",
          "  size -1 -1 300 200",
          "  edit \"\", 3, 10 40 100 22",
          "  text \"Ş&ifre:\", 4, 10 70 80 20",
          "  edit \"\", 5, 100 70 100 22",
          "}",
          "dialog sekme {",
          "  size -1 -1 300 200",
          "  edit \"\", 3, 10 10 100 22",
          "  tab \"&Genel\", 10, 5 100 290 90",
          "  tab \"&İleri\", 11",
          "}",
          "dialog iki {",
          "  size -1 -1 300 200",
          "  edit \"\", 3, 10 40 100 22",
          "  button \"&İleri\", 6, 10 10 60 24",
          "  button \"&İptal\", 7, 80 10 60 24",
          "}",
          "dialog menulu {",
          "  size -1 -1 300 200",
          "  menu \"&Dosya\", 50",
          "  item \"Aç\", 51",
          "  menu \"&İşlem\", 52",
          "  item \"Başlat\", 53",
          "  edit \"\", 3, 10 40 100 22",
          "}",
          "on *:dialog:*:sclick:*:rec $devent $did"});
    const struct {
        const char* table;
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> seen;  // recorded after the key
        const char* focus;              // $dialog().focus afterwards (a
                                        // pressed button leaves it)
    } cases[] = {
        {"ii", Qt::Key_I, "i", Qt::AltModifier, {"sclick 1"}, "3"},
        {"ii", Qt::Key(0x130), "İ", Qt::AltModifier | Qt::ShiftModifier, {"sclick 1"}, "3"},
        {"ii", Qt::Key_I, "ı", Qt::AltModifier, {"sclick 2"}, "3"},
        {"ii", Qt::Key_I, "I", Qt::AltModifier | Qt::ShiftModifier, {"sclick 2"}, "3"},
        {"ii", Qt::Key_I, "i", Qt::ControlModifier, {}, "3"},
        {"yalniz", Qt::Key_I, "ı", Qt::AltModifier, {"sclick 2"}, "3"},
        {"yalniz", Qt::Key_I, "i", Qt::AltModifier, {"sclick 2"}, "3"},
        {"etiket", Qt::Key_I, "i", Qt::AltModifier, {}, "5"},
        {"iki", Qt::Key_I, "i", Qt::AltModifier, {}, "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.table << " " << c.text << " " << c.mods);
        ScriptDialogWindow* w = open("d", c.table);
        ASSERT_TRUE(w);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        control("d", 3)->setFocus();
        take();
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), c.key, QString::fromUtf8(c.text), c.mods);
        // A pressed button lets go after a moment, then clicks.
        QTRY_VERIFY_WITH_TIMEOUT(no_button_down(w), 10000);
        test_drain_events();
        EXPECT_EQ(take(), c.seen);
        EXPECT_EQ(eval("$dialog(d).focus"), c.focus);
        ASSERT_EQ(run("/dialog -x d"), 1) << error;
        test_drain_events();
    }
    // A tab of its letter turns to its page.
    ScriptDialogWindow* w = open("d", "sekme");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("d", 3)->setFocus();
    take();
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_I, QString::fromUtf8("İ"),
                        Qt::AltModifier | Qt::ShiftModifier);
    test_drain_events();
    EXPECT_EQ(eval("$dialog(d).tab"), "11");
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 11"}));
    ASSERT_EQ(run("/dialog -x d"), 1) << error;
    // Two controls of one letter: the focus goes round them.
    w = open("d", "iki");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("d", 3)->setFocus();
    for (const char* focus : {"6", "7", "6"}) {
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_I, QString::fromUtf8("i"), Qt::AltModifier);
        test_drain_events();
        EXPECT_EQ(eval("$dialog(d).focus"), focus);
    }
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(run("/dialog -x d"), 1) << error;
    // A dialog opened over this one keeps its own keys: the key goes to
    // the active dialog's "&İptal" alone.
    w = open("d", "yalniz");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_EQ(run("/dialog -ma over ii"), 1) << error;
    ASSERT_TRUE(window("over"));
    EXPECT_EQ(window("over")->parentWidget(), w);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window("over")));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("d", 3)->setFocus();
    take();
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_I, QString::fromUtf8("i"), Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(no_button_down(w), 10000);
    test_drain_events();
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 2"}));
    ASSERT_EQ(run("/dialog -x over"), 1) << error;
    ASSERT_EQ(run("/dialog -x d"), 1) << error;
    // The menu of the menu bar opens.
    w = open("d", "menulu");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("d", 3)->setFocus();
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_I, QString::fromUtf8("i"), Qt::AltModifier);
    test_drain_events();
    auto* open_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(open_menu);
    EXPECT_EQ(open_menu->title().toStdString(), "&İşlem");
    open_menu->close();
}

// A box's "&" marks its access key as a text's does: the focus goes to the
// next control of the table that takes it by tab; a box on a page behind
// has no key, and the dotted i reaches a box by its own letter.
TEST_F(DialogRuntimeTest, BoxAccessKeysFocusTheNextControl)
{
    load({"dialog kutu {",
          "  size -1 -1 300 260",
          "  edit \"\", 1, 10 10 100 22",
          "  box \"&Kanal türü\", 2, 10 40 200 50",
          "  radio \"Açık\", 3, 20 60 60 20, group",
          "  radio \"Gizli\", 4, 90 60 60 20",
          "  box \"&Zaman\", 5, 10 95 200 40",
          "  edit \"\", 6, 20 110 100 22",
          "  box \"&İzin\", 7, 10 140 200 40",
          "  check \"Ver\", 8, 20 155 60 20",
          "  tab \"Bir\", 20, 5 185 290 70",
          "  tab \"İki\", 21",
          "  box \"&Gizli kutu\", 9, 10 215 200 35, tab 21",
          "  edit \"\", 10, 20 225 100 22, tab 21",
          "  edit \"\", 11, 20 225 100 22, tab 20",
          "}",
          "on *:dialog:kutu:sclick:*:rec $devent $did"});
    ScriptDialogWindow* w = open("k", "kutu");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("k", 1)->setFocus();
    take();
    const struct {
        Qt::Key key;
        const char* text;
        const char* focus;
    } keys[] = {
        {Qt::Key_K, "k", "3"}, {Qt::Key_Z, "z", "6"}, {Qt::Key_I, "i", "8"},
        {Qt::Key_K, "k", "3"},
        {Qt::Key_G, "g", "3"},  // the box of the page behind: nothing
    };
    for (const auto& k : keys) {
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), k.key, QString::fromUtf8(k.text), Qt::AltModifier);
        test_drain_events();
        EXPECT_EQ(eval("$dialog(k).focus"), k.focus) << k.text;
    }
    // A box's key clicks nothing.
    EXPECT_EQ(eval("$did(k, 3).state $did(k, 8).state"), "0 0");
    EXPECT_TRUE(take().empty());
    // On its own page the box's key works.
    ASSERT_EQ(run("/did -c k 21"), 1) << error;
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_G, QString::fromUtf8("g"), Qt::AltModifier);
    test_drain_events();
    EXPECT_EQ(eval("$dialog(k).focus"), "10");
}

// The formatting keys put their codes into a dialog's edit controls as into
// an input box (Ctrl+B bold, Ctrl+K colour, Ctrl+O plain, Ctrl+R reverse,
// Ctrl+U underline; with Shift twice; around a selection): the line edit's
// own Ctrl+K and Ctrl+U deleted the text after or before the caret instead.
// A read-only edit keeps its text; a held key puts its code in once; the
// colour numbers that Ctrl+K shows stay for digits and go with a letter.
TEST_F(DialogRuntimeTest, FormattingKeysPutTheirCodesIntoEditControls)
{
    load({"dialog fk {",
          "  size -1 -1 300 200",
          "  edit \"\", 1, 5 5 200 22",
          "  edit \"\", 2, 5 30 200 50, multi",
          "  combo 3, 5 85 200 80, drop edit",
          "  edit \"sabit\", 4, 5 115 200 22, read",
          "  button \"Ok\", 5, 5 150 50 24, ok",
          "}"});
    dispatch_install();  // the keys go their way as at run time
    struct Uninstall {
        ~Uninstall() { dispatch_uninstall(); }
    } uninstall;
    ScriptDialogWindow* w = open("fk", "fk");
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto text_of = [&](int id) {
        QWidget* c = control("fk", id);
        if (auto* e = qobject_cast<QLineEdit*>(c))
            return e->text();
        if (auto* p = qobject_cast<QPlainTextEdit*>(c))
            return p->toPlainText();
        if (auto* cb = qobject_cast<QComboBox*>(c))
            return cb->currentText();
        return QString();
    };
    auto set_text = [&](int id, const QString& t, int from, int to) {
        QWidget* c = control("fk", id);
        if (auto* cb = qobject_cast<QComboBox*>(c))
            c = cb->lineEdit();
        if (auto* e = qobject_cast<QLineEdit*>(c)) {
            if (!e->isReadOnly())
                e->setText(t);
            e->setSelection(from, to - from);
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) {
            p->setPlainText(t);
            QTextCursor cur = p->textCursor();
            cur.setPosition(from);
            cur.setPosition(to, QTextCursor::KeepAnchor);
            p->setTextCursor(cur);
        }
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        const char* what;
        int id;
        const char* text;
        int from, to;  // the selection (equal: the caret)
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* expect;
    } cases[] = {
        {"bold at the end", 1, "başla", 5, 5, Qt::Key_B, ctrl, "başla\x02"},
        {"colour at the start keeps the rest", 1, "başla", 0, 0, Qt::Key_K, ctrl, "\x03" "başla"},
        {"underline at the end keeps the start", 1, "başla", 5, 5, Qt::Key_U, ctrl, "başla\x1f"},
        {"underline around a selection", 1, "başla sonu", 0, 5, Qt::Key_U, ctrl, "\x1f" "başla\x1f sonu"},
        {"bold twice with Shift", 1, "ab", 1, 1, Qt::Key_B, ctrl | Qt::ShiftModifier, "a\x02\x02" "b"},
        {"reverse in a multi-line edit", 2, "iki\nsatır", 9, 9, Qt::Key_R, ctrl, "iki\nsatır\x16"},
        {"plain in a combo's edit", 3, "bir", 3, 3, Qt::Key_O, ctrl, "bir\x0f"},
        {"a read-only edit keeps its text", 4, "sabit", 0, 0, Qt::Key_K, ctrl, "sabit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* target = control("fk", c.id);
        ASSERT_TRUE(target);
        target->setFocus();
        set_text(c.id, QString::fromUtf8(c.text), c.from, c.to);
        QTest::keyClick(w->windowHandle(), c.key, c.mods);
        test_drain_events();
        EXPECT_EQ(text_of(c.id), QString::fromUtf8(c.expect));
        color_subdlg_close();
        test_drain_events();
    }

    // A held key: its repeats put nothing more in.
    QWidget* edit = control("fk", 1);
    edit->setFocus();
    set_text(1, QStringLiteral("x"), 1, 1);
    QTest::keyPress(w->windowHandle(), Qt::Key_B, ctrl);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, ctrl, QString(QChar(2)), true);
        QApplication::sendEvent(edit, &repeat);
    }
    QTest::keyRelease(w->windowHandle(), Qt::Key_B, ctrl);
    EXPECT_EQ(text_of(1), QStringLiteral("x\x02"));

    // The colour numbers: a digit and a comma keep them, a letter ends them.
    const int menu = opt(OPT_CTRL_K_COLOUR_MENU);
    opt_set(OPT_CTRL_K_COLOUR_MENU, 1);
    set_text(1, QString(), 0, 0);
    QTest::keyClick(w->windowHandle(), Qt::Key_K, ctrl);
    EXPECT_TRUE(color_subdlg());
    for (Qt::Key k : {Qt::Key_4, Qt::Key_Comma, Qt::Key_1})
        QTest::keyClick(w->windowHandle(), k);
    EXPECT_TRUE(color_subdlg());
    QTest::keyClick(w->windowHandle(), Qt::Key_A);
    test_drain_events();
    EXPECT_FALSE(color_subdlg());
    EXPECT_EQ(text_of(1), QStringLiteral("\x03" "4,1a"));
    opt_set(OPT_CTRL_K_COLOUR_MENU, menu);
}

// Letters typed in a list or a closed combo go to the item that begins with
// them, the Turkish letters by Turkish case rules: "i" and "İ" find "İzmir",
// "ı" and "I" find "ılgın"; typed together they make one text, one letter
// typed again goes round its items. A list of other languages still finds
// "Info" by "i"; a letter no item begins with leaves the item where it was.
TEST_F(DialogRuntimeTest, TypedLettersFindTheItemByTurkishCaseRules)
{
    load({"dialog ara {",
          "  size -1 -1 300 200",
          "  list 1, 10 10 120 150",
          "  combo 2, 150 10 120 150, drop",
          "  combo 3, 150 80 120 150, drop edit",
          "  button \"Ok\", 4, 10 170 60 24, ok",
          "}",
          "on *:dialog:ara:sclick:*:rec $devent $did $did($dname, $did).seltext"});
    const std::string turkish = "elma,ılgın,İzmir,Irmak,iğne,şeker,Şule,çay,Zeytin";
    const std::string ascii = "apple,Info,Ignore,Ident,zoo";
    // "|" before a letter: the keyboard interval has passed.
    const struct {
        const std::string* items;
        std::vector<const char*> keys;
        const char* found;  // the current item afterwards (it was the first)
    } cases[] = {
        {&turkish, {"i"}, "İzmir"},
        {&turkish, {"İ"}, "İzmir"},
        {&turkish, {"ı"}, "ılgın"},
        {&turkish, {"I"}, "ılgın"},
        {&turkish, {"i", "i"}, "iğne"},
        {&turkish, {"i", "i", "i"}, "İzmir"},
        {&turkish, {"ı", "I"}, "Irmak"},
        {&turkish, {"i", "ğ"}, "iğne"},
        {&turkish, {"İ", "Z"}, "İzmir"},
        {&turkish, {"Ş"}, "şeker"},
        {&turkish, {"ş", "U"}, "Şule"},
        {&turkish, {"Ç"}, "çay"},
        {&turkish, {"i", "|i"}, "iğne"},
        {&turkish, {"ş", "|ç"}, "çay"},
        {&turkish, {"z"}, "Zeytin"},
        {&turkish, {"x"}, "elma"},
        {&turkish, {"i", "x"}, "İzmir"},
        {&ascii, {"i"}, "Info"},
        {&ascii, {"I"}, "Info"},
        {&ascii, {"i", "g"}, "Ignore"},
        {&ascii, {"I", "D"}, "Ident"},
        {&ascii, {"z"}, "zoo"},
        {&ascii, {"q"}, "apple"},
    };
    const int interval = QApplication::keyboardInputInterval();
    struct Restore {
        int interval;
        ~Restore() { QApplication::setKeyboardInputInterval(interval); }
    } restore{interval};
    for (int id : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << id << " " << *c.items << " " << ::testing::PrintToString(c.keys));
            ScriptDialogWindow* w = open("ara", "ara");
            ASSERT_TRUE(w);
            ASSERT_EQ(run("/didtok ara " + std::to_string(id) + " 44 " + *c.items), 1) << error;
            ASSERT_EQ(run("/did -c ara " + std::to_string(id) + " 1"), 1) << error;
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            control("ara", id)->setFocus();
            test_drain_events();
            take();
            for (const char* k : c.keys) {
                QString text = QString::fromUtf8(k);
                // No time is waited: the interval is made to have passed,
                // or made long enough for any machine.
                const bool lapsed = text.startsWith(u'|');
                QApplication::setKeyboardInputInterval(lapsed ? 0 : 600000);
                if (lapsed)
                    text.remove(0, 1);
                const bool capital = text != text.toLower() || text == QString::fromUtf8("İ");
                const Qt::Key key = text[0].toUpper() == u'I' || text[0] == QChar(0x130) || text[0] == QChar(0x131)
                                        ? Qt::Key_I
                                        : Qt::Key(text[0].toUpper().unicode());
                QTest::sendKeyEvent(QTest::Click, w->windowHandle(), key, text,
                                    capital ? Qt::ShiftModifier : Qt::NoModifier);
            }
            test_drain_events();
            EXPECT_EQ(eval("$did(ara, " + std::to_string(id) + ").seltext"), c.found);
            std::vector<std::string> got = take();
            if (id == 2) {
                // A closed combo that moves tells the script so.
                if (c.found == c.items->substr(0, c.items->find(',')))
                    EXPECT_TRUE(got.empty()) << ::testing::PrintToString(got);
                else
                    EXPECT_FALSE(got.empty());
            }
            ASSERT_EQ(run("/dialog -x ara"), 1) << error;
            test_drain_events();
        }
    }
    // A combo with an edit part takes the letters as its text.
    ScriptDialogWindow* w = open("ara", "ara");
    ASSERT_TRUE(w);
    ASSERT_EQ(run("/didtok ara 3 44 " + turkish), 1) << error;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control("ara", 3)->setFocus();
    QApplication::setKeyboardInputInterval(600000);
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_I, QStringLiteral("i"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, w->windowHandle(), Qt::Key_Z, QStringLiteral("z"), Qt::NoModifier);
    test_drain_events();
    EXPECT_EQ(eval("$did(ara, 3)"), "iz");
    EXPECT_EQ(control<QComboBox>("ara", 3)->currentIndex(), -1);
    ASSERT_EQ(run("/dialog -x ara"), 1) << error;
}
