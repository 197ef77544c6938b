// The Notify List window as the user meets it: opened and closed from the
// frame's menu command and /notify, filled from the connection's list as the
// server's ISON answers come, lines that stay keeping their items (and the
// selection), activity when it changes behind the user's back, its
// right-click menu (the query popup's items for the selected nick, the
// show-all switch) and $snotify.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QPushButton>
#include <QDialog>

#include <fstream>
#include <string>
#include <vector>

#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/frame_proc.h"
#include "app/popup_menus.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "display/mouse_clicks.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/membership.h"
#include "irc/link/connect.h"
#include "irc/lists/address_list.h"
#include "irc/lists/notify_list.h"
#include "irc/numerics/isupport.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#include "script/popups.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/window_fixture.h"
#include "tools/notify_window.h"
#include "tools/address_book_dialog.h"
#include "support/modal_wait.h"
#include "support/menu_probe.h"

namespace {

std::vector<std::string> texts(ListBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->rowTextBytes(i));
    return out;
}

QMenu* open_popup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* action_with_id(QMenu* menu, int id)
{
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    return nullptr;
}

void close_popups()
{
    while (QWidget* w = QApplication::activePopupWidget())
        w->close();
    window_test_pump();
}

class NotifyWindow : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_notifywin_"};

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        window_test_reset();
        app_install_subsystems();
        app_messages_set_frame(nullptr);
        frame_proc_install();
        beep_play_hook = [](int) {};
        remote_files_free_all();
        opt_set(OPT_NOTIFY_ENABLED, 1);
        opt_set(OPT_NOTIFY_LIST_OFFLINE, 1);
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->live_identity[2] = "me";
        conn->server_name = "irc.test";
        irc_state_new_link(conn);
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        conn->registered = 1;
        irc_state(conn)->logon_pending = 0;
        conn_set_isupport_defaults(conn);
        ial_init(conn);
        notify_free_all(conn);
        for (const char* nick : {"alice", "bob!*@good.host", "carol"})
            ASSERT_EQ(notify_add(nick, std::string(nick) == "alice" ? "friend" : "", "", "", 0, "", conn), 1);
    }
    void TearDown() override
    {
        close_popups();
        menu_popup_reset();
        remote_files_free_all();
        popup_files_free();
        if (conn_is_live(conn)) {
            notify_free_all(conn);
            conn->socket = -1;
        }
        window_test_reset();
    }

    void feed(const std::string& line) { irc_dispatch_line(line, conn); }
    // The link is up and logged on; the first poll's answer names the nicks.
    void logon(const std::string& online)
    {
        notify_conn_stage(1, conn);
        notify_conn_stage(2, conn);
        answer_poll(online);
    }
    // A later poll of the tick and its answer.
    void poll(const std::string& online)
    {
        notify_poll(0, conn);
        answer_poll(online);
    }
    // A long list is asked in several lines: the first answer names the
    // nicks on line, the others none.
    void answer_poll(const std::string& online)
    {
        feed(":irc.test 303 me :" + online);
        for (int line = 0; line < 50 && notify_state(conn) && notify_state(conn)->pending; ++line)
            feed(":irc.test 303 me :");
    }
    WindowRecord* window() { return win_find_by_type(kWinNotify, nullptr); }
    ListBox* box()
    {
        WindowRecord* rec = window();
        return rec ? rec->listbox.get() : nullptr;
    }
    std::string title()
    {
        WindowRecord* rec = window();
        return rec && rec->hwnd ? rec->hwnd->windowTitle().toStdString() : std::string();
    }
    std::string eval(const std::string& text)
    {
        std::string value = text;
        ident_eval_text(nullptr, &value, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return value;
    }
    // Frames of the window area left showing no window of the program.
    static int empty_frames()
    {
        int n = 0;
        for (QMdiSubWindow* sub : window_test_mdi()->subWindowList())
            n += win_record_of(sub->widget()) ? 0 : 1;
        return n;
    }
    void menu_command(int id)
    {
        frame_on_command(nullptr, static_cast<uintptr_t>(id), 0);
        window_test_pump();
    }
    QMenu* rclick_list()
    {
        ListBox* list = box();
        if (!list)
            return nullptr;
        win_activate(window()->hwnd, 0);
        window_test_pump();
        const QRect r = list->rowRect(list->currentRow());
        QTest::mouseClick(list, Qt::RightButton, {}, r.center());
        window_test_pump();
        return open_popup();
    }
    void select_row(int row)
    {
        box()->setCurrentRow(row);
        box()->setRowSelected(row, true);
    }

    TestWire wire;
    Connection* conn = nullptr;
};

TEST_F(NotifyWindow, TheWindowFollowsTheAnswersAndKeepsTheLinesThatStay)
{
    logon("alice");
    EXPECT_FALSE(window()) << "the window opens only when asked (auto-open is off)";
    menu_command(131);
    ASSERT_TRUE(box()) << "menu 131 did not open the Notify List";
    EXPECT_EQ(window()->name, "Notify List");
    EXPECT_EQ(texts(box()), (std::vector<std::string>{"irc.test", "alice (friend)", "Online Değil",
                                                      "bob *@good.host", "carol"}));
    EXPECT_EQ(title(), "Notify List (1/3)");
    // $line reads the same lines as the window's text.
    EXPECT_EQ(eval("$line(Notify List,0)"), "5");
    EXPECT_EQ(eval("$line(Notify List,2)"), "alice (friend)");

    select_row(4);

    // bob comes; then the same answer again changes nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        poll("alice bob");
        EXPECT_EQ(texts(box()), (std::vector<std::string>{"irc.test", "alice (friend)", "bob", "Online Değil",
                                                          "carol"}));
        EXPECT_EQ(title(), "Notify List (2/3)");
        EXPECT_TRUE(box()->isRowSelected(4)) << "a line that stays keeps its row and its selection";
        EXPECT_EQ(box()->selectedRows(), std::vector<int>{4}) << "the lines that changed took no selection";
        EXPECT_TRUE(box()->rowBold(0)) << "the heading stays bold";
        EXPECT_FALSE(box()->rowBold(4));
    }
    // Everybody leaves: the connection's heading stays alone above the
    // off-line entries.
    poll("");
    EXPECT_EQ(texts(box()), (std::vector<std::string>{"irc.test", "Online Değil", "alice (friend)",
                                                      "bob *@good.host", "carol"}));
    EXPECT_EQ(title(), "Notify List (0/3)");
    EXPECT_EQ(eval("$line(Notify List,0)"), "5");
}

// Opened on connect by its option, the window comes up behind the window
// the user is in; the next logon leaves it there too. Asked for, it comes to
// the front.
TEST_F(NotifyWindow, OpenedOnConnectItStaysBehindTheActiveWindow)
{
    opt_set(OPT_NOTIFY_AUTO_OPEN, 1);
    QWidget* before = win_active.get();
    ASSERT_TRUE(before) << "no window is active to begin with";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        logon("alice");
        window_test_pump();
        ASSERT_TRUE(window()) << "auto-open did not open the Notify List";
        EXPECT_TRUE(win_container(window()->hwnd.get())->isVisible());
        EXPECT_EQ(win_active.get(), before) << "the Notify List took the activation";
    }
    menu_command(131);
    EXPECT_EQ(win_active.get(), window()->hwnd.get());
    opt_set(OPT_NOTIFY_AUTO_OPEN, 0);
}

// Menu 131 (Alt+N, the toolbar's button, the tray's item) closes the window
// when it is the active window and opens (or activates) it otherwise; /notify
// -s and -h show and hide it.
TEST_F(NotifyWindow, MenuCommandOpensAndClosesAndNotifyShowsAndHides)
{
    logon("alice");
    menu_command(131);
    ASSERT_TRUE(window());
    EXPECT_EQ(win_active.get(), window()->hwnd.get());
    menu_command(131);
    EXPECT_FALSE(window()) << "the active Notify List closes";
    EXPECT_EQ(empty_frames(), 0) << "its frame goes with it";
    menu_command(131);
    ASSERT_TRUE(window());
    // Another window in front: the command brings the list back instead.
    win_activate(conn->status_window, 0);
    window_test_pump();
    ASSERT_NE(win_active.get(), window()->hwnd.get());
    menu_command(131);
    ASSERT_TRUE(window());
    EXPECT_EQ(win_active.get(), window()->hwnd.get());
    // The tray's item (lparam 1) only opens and activates: the active list stays.
    ASSERT_EQ(frame_on_command(nullptr, 131, 1), 1);
    window_test_pump();
    ASSERT_TRUE(window());
    EXPECT_EQ(win_active.get(), window()->hwnd.get());

    QWidget* status = conn->status_window;
    script_exec_line(status, "/notify -h", nullptr, 0, nullptr, nullptr, conn);
    window_test_pump();
    EXPECT_FALSE(window());
    EXPECT_EQ(empty_frames(), 0);
    script_exec_line(status, "/notify -s", nullptr, 0, nullptr, nullptr, conn);
    window_test_pump();
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->count(), 5);
}

// A nick seen coming while the window is behind another marks it with
// activity level 1, as does the first answer after logon that finds
// somebody; in front it stays unmarked; and nothing but a change marks it.
TEST_F(NotifyWindow, AChangeBehindTheUsersBackMarksTheWindow)
{
    menu_command(131);
    ASSERT_TRUE(window());
    win_activate(conn->status_window, 0);
    window_test_pump();
    window()->activity = 0;
    logon("carol");
    EXPECT_EQ(window()->activity, 1) << "the first answer found somebody";
    struct Case {
        const char* what;
        bool in_front;
        const char* seen;  // an ISON answer the user asked for
        int activity;
    } cases[] = {
        {"in front, alice comes", true, "alice", 0},
        {"behind, bob comes", false, "bob", 1},
        {"behind, bob again", false, "bob", 0},
        {"behind, nobody new", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_activate(c.in_front ? window()->hwnd.get() : conn->status_window.data(), 0);
        window_test_pump();
        window()->activity = 0;
        feed(":irc.test 303 me :" + std::string(c.seen));
        EXPECT_EQ(window()->activity, c.activity);
    }
}

TEST_F(NotifyWindow, ThePopupOffersTheQueryItemsForTheSelectedNickAndTheShowAllSwitch)
{
    std::ofstream(temp.path() + "popups.ini") << "[qpopup]\nn0=Greet:/msg $1 hello\n";
    popup_files_load_all();
    logon("alice");
    menu_command(131);
    ASSERT_TRUE(box());

    // A heading selected: only the window's own items.
    select_row(0);
    QMenu* menu = rclick_list();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(action_named(menu, "Greet"));
    ASSERT_TRUE(action_with_id(menu, 6996));
    EXPECT_TRUE(action_with_id(menu, 6996)->isChecked());
    // The window's own rows read as their texts: none is blank.
    const struct {
        int id;
        const char* text;
    } own[] = {{6996, "&Hepsini Göster"}, {6998, "&Yükle"}, {6999, "&Ayarlar"}};
    for (const auto& row : own) {
        QAction* a = action_with_id(menu, row.id);
        ASSERT_TRUE(a) << row.id;
        EXPECT_EQ(a->text().toStdString(), row.text);
    }
    for (QAction* a : menu->actions())
        EXPECT_TRUE(a->isSeparator() || !a->text().isEmpty()) << "a blank row, id " << a->data().toInt();
    close_popups();
    menu_popup_reset();

    // alice's line: the query popup's item runs with her nick.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        select_row(1);
        menu = rclick_list();
        ASSERT_TRUE(menu);
        QAction* greet = action_named(menu, "Greet");
        ASSERT_TRUE(greet);
        wire.clear();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(greet).center());
        window_test_pump();
        EXPECT_EQ(wire.lines(), std::vector<std::string>{"PRIVMSG alice :hello\n"});
        EXPECT_EQ(popup_context.kind, kPopupNone);
    }

    // Show-all off hides the off-line section; on again brings it back.
    for (int expected_on : {0, 1}) {
        SCOPED_TRACE(expected_on);
        select_row(0);
        menu = rclick_list();
        ASSERT_TRUE(menu);
        QAction* all = action_with_id(menu, 6996);
        ASSERT_TRUE(all);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(all).center());
        window_test_pump();
        EXPECT_EQ(opt(OPT_NOTIFY_LIST_OFFLINE), expected_on);
        EXPECT_EQ(box()->count(), expected_on ? 5 : 2);
        EXPECT_EQ(title(), expected_on ? "Notify List (1/3)" : "Notify List (3/3)");
    }
}

TEST_F(NotifyWindow, SnotifyIsTheSelectedEntrysNickOnItsOwnConnection)
{
    logon("alice");
    menu_command(131);
    ASSERT_TRUE(box());
    struct Case {
        int row;
        const char* nick;
    } cases[] = {
        {1, "alice"},   // on line
        {3, "bob"},     // off line: the nick without its mask
        {0, ""},        // the connection's heading
        {2, ""},        // the off-line heading
        {4, "carol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        select_row(c.row);
        EXPECT_EQ(eval("$snotify"), c.nick);
    }
    // Nothing selected.
    box()->clearSelection();
    EXPECT_EQ(eval("$snotify"), "");
    // The entry is gone from the list: the line is stale until the window
    // is rebuilt.
    select_row(4);
    const int carol_id = notify_find("carol", 0, conn)->id;
    notify_remove_nick("carol", conn);
    EXPECT_FALSE(notify_find_by_id(carol_id, nullptr));
    EXPECT_EQ(eval("$snotify"), "");
}

// A double click (or Enter) on a line runs the "notify" double-click
// command for that line's entry, on the connection the entry belongs to; a
// heading (a network's, or the off-line one) is no nick and runs nothing.
TEST_F(NotifyWindow, ADoubleClickRunsTheCommandForTheEntryOnItsOwnConnection)
{
    const std::string saved_click = click_commands.notify;
    click_commands.notify = "/msg $1 seen";
    static int beeps;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };

    // A second network, logged on, where dave is on line.
    TestWire wire2;
    ASSERT_TRUE(wire2.ok());
    Connection* two = window_test_conn();
    ASSERT_TRUE(two);
    two->live_identity[2] = "me";
    two->server_name = "two.test";
    irc_state_new_link(two);
    two->connected = 1;
    wire2.attach(two);
    two->registered = 1;
    irc_state(two)->logon_pending = 0;
    conn_set_isupport_defaults(two);
    ial_init(two);
    notify_free_all(two);
    ASSERT_EQ(notify_add("dave", "", "", "", 0, "", two), 1);
    notify_conn_stage(1, two);
    notify_conn_stage(2, two);
    irc_dispatch_line(":two.test 303 me :dave", two);

    logon("alice");
    // Opened from the first network's status window, the window is its.
    win_activate(conn->status_window.data(), 0);
    window_test_pump();
    menu_command(131);
    ASSERT_TRUE(box());
    ASSERT_EQ(window()->conn, conn) << "the window belongs to the first connection";
    ASSERT_EQ(texts(box()), (std::vector<std::string>{"irc.test", "alice (friend)", "two.test", "dave",
                                                      "Online Değil", "bob *@good.host", "carol"}));
    struct Case {
        int row;
        std::vector<std::string> one, two;
        int beeps;
    } cases[] = {
        {0, {}, {}, 1},                         // a network's heading
        {1, {"PRIVMSG alice :seen\n"}, {}, 0},  // on line here
        {2, {}, {}, 1},                         // the other network's heading
        {3, {}, {"PRIVMSG dave :seen\n"}, 0},   // on line on the other network
        {4, {}, {}, 1},                         // the off-line heading
        {5, {"PRIVMSG bob :seen\n"}, {}, 0},    // off line: the nick without its mask
        {3, {}, {"PRIVMSG dave :seen\n"}, 0},   // the same line again sends again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        wire.clear();
        wire2.clear();
        beeps = 0;
        select_row(c.row);
        QTest::mouseDClick(box(), Qt::LeftButton, {}, box()->rowRect(c.row).center());
        window_test_pump();
        EXPECT_EQ(wire.lines(), c.one);
        EXPECT_EQ(wire2.lines(), c.two);
        EXPECT_EQ(beeps, c.beeps);
    }
    // Enter on the selected line does the same.
    wire.clear();
    wire2.clear();
    select_row(3);
    clicks_list_enter(window());
    window_test_pump();
    EXPECT_TRUE(wire.lines().empty());
    EXPECT_EQ(wire2.lines(), std::vector<std::string>{"PRIVMSG dave :seen\n"});

    click_commands.notify = saved_click;
    notify_free_all(two);
    two->socket = -1;
}

// The window's "Ayarlar" item opens the address book at its notify page, on
// the selected line's nick, whichever page the address book showed last.
TEST_F(NotifyWindow, TheSettingsItemOpensTheAddressBooksNotifyPage)
{
    address_book_dialog_install();
    logon("alice");
    menu_command(131);
    ASSERT_TRUE(box());
    win_active = conn->status_window.data();
    for (int row : {4, 1, 1}) {
        SCOPED_TRACE(row);
        select_row(row);
        QMenu* menu = rclick_list();
        ASSERT_TRUE(menu);
        QAction* settings = action_with_id(menu, 6999);
        ASSERT_TRUE(settings);
        std::string page, chosen;
        when_modal([&](QWidget* m) {
            auto* pages = qobject_cast<QListWidget*>(dlg_item(m, 101));
            auto* list = m->findChild<QTreeWidget*>("c181");
            page = pages && pages->currentItem() ? pages->currentItem()->text().toStdString() : std::string();
            chosen = list && list->currentItem() ? list->currentItem()->text(0).toStdString() : std::string();
            // The next opening of the address book remembers another page.
            pages->setCurrentRow(0);
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(m, 1)), Qt::LeftButton);
        });
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(settings).center());
        window_test_pump();
        EXPECT_EQ(page, "Bildirim");
        EXPECT_EQ(chosen, row == 4 ? "carol" : "alice");
        close_popups();
        menu_popup_reset();
    }
    address_book_dialog_uninstall();
}

// The frame's address book command with the notify page's lparam (the
// treebar's notify folder asks so) opens that page whatever page was shown
// last; the toolbar's lparam keeps the last page.
TEST_F(NotifyWindow, TheAddressBookCommandOpensTheNotifyPageWhenAskedFor)
{
    address_book_dialog_install();
    FrameMenuCommandFn book = frame_menu_command(156);
    ASSERT_TRUE(book);
    struct Case {
        intptr_t lparam;
        const char* page;
    };
    // Each opening leaves the first page chosen for the next one.
    for (const Case& c : {Case{2, "Bildirim"}, Case{2, "Bildirim"}, Case{3, ""}}) {
        SCOPED_TRACE(c.lparam);
        std::string page, first;
        when_modal([&](QWidget* m) {
            auto* pages = qobject_cast<QListWidget*>(dlg_item(m, 101));
            ASSERT_TRUE(pages);
            page = pages->currentItem() ? pages->currentItem()->text().toStdString() : std::string();
            pages->setCurrentRow(0);
            first = pages->currentItem()->text().toStdString();
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(m, 1)), Qt::LeftButton);
        });
        book(156, c.lparam);
        window_test_pump();
        EXPECT_EQ(page, *c.page ? std::string(c.page) : first);
        EXPECT_NE(first, "Bildirim");
    }
    address_book_dialog_uninstall();
}

// The address book's notify settings decide whether the window shows the
// addresses: switched there and applied with OK, the open window shows the
// lines anew at once, not at the next check of who is on line. Cancel, or
// OK without a change, leaves the lines as they are.
TEST_F(NotifyWindow, TheAddressSettingShowsInTheWindowAtOnce)
{
    address_book_dialog_install();
    opt_set(OPT_NOTIFY_SHOW_ADDRESS, 1);
    logon("alice");
    feed(":alice!a@alice.host PRIVMSG me :merhaba");
    menu_command(131);
    ASSERT_TRUE(box());
    win_active = conn->status_window.data();
    const std::string with = "alice a@alice.host (friend)", without = "alice (friend)";
    ASSERT_EQ(texts(box()).at(1), with);
    struct Case {
        const char* what;
        bool untick;    // the address box is switched in the settings
        bool press_ok;  // the address book's OK, else Cancel
        const char* line;
    } cases[] = {
        {"switched off, Cancel", true, false, "alice a@alice.host (friend)"},
        {"switched off, OK", true, true, "alice (friend)"},
        {"nothing switched, OK", false, true, "alice (friend)"},
        {"switched on, OK", true, true, "alice a@alice.host (friend)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ran = false;
        when_modal([&](QWidget* book) {
            auto* pages = qobject_cast<QListWidget*>(dlg_item(book, 101));
            ASSERT_TRUE(pages);
            pages->setCurrentRow(2);
            auto* settings = book->findChild<QPushButton*>("c185");
            ASSERT_TRUE(settings);
            when_modal([&](QWidget* d) {
                auto* address = d->findChild<QCheckBox*>("c104");
                ASSERT_TRUE(address);
                if (c.untick) address->setChecked(!address->isChecked());
                d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            QTest::mouseClick(settings, Qt::LeftButton);
            ran = true;
            if (c.press_ok)
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(book, 1)), Qt::LeftButton);
            else
                qobject_cast<QDialog*>(book)->reject();
        });
        abook_dialog_run(kAbookNotify, "");
        window_test_pump();
        ASSERT_TRUE(ran);
        ASSERT_TRUE(box());
        EXPECT_EQ(texts(box()).at(1), c.line);
    }
    address_book_dialog_uninstall();
}

// The address book's notify page opens on the nick chosen in the window: an
// on-line or off-line entry's line, an entry written with its address by its
// nick; a heading or no choice leaves the first row.
TEST_F(NotifyWindow, TheAddressBookOpensOnTheNickChosenInTheWindow)
{
    address_book_dialog_install();
    logon("alice");
    menu_command(131);
    ASSERT_TRUE(box());
    win_active = conn->status_window.data();
    ASSERT_EQ(conn_current(), conn);
    const struct {
        int row;        // -1: nothing chosen
        const char* shown;
    } cases[] = {
        {1, "alice"},
        {3, "bob!*@good.host"},
        {4, "carol"},
        {0, "alice"},   // the connection's heading
        {-1, "alice"},
        {4, "carol"},   // again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        box()->clearSelection();
        if (c.row >= 0) select_row(c.row);
        std::string chosen = "?";
        when_modal([&](QWidget* m) {
            auto* list = m->findChild<QTreeWidget*>("c181");
            chosen = list && list->currentItem() ? list->currentItem()->text(0).toStdString() : std::string();
            EXPECT_TRUE(list && list->isVisible()) << "the notify page is shown";
            qobject_cast<QDialog*>(m)->reject();
        });
        ASSERT_EQ(abook_dialog_run(kAbookNotify, ""), 1);
        EXPECT_EQ(chosen, c.shown);
    }
    address_book_dialog_uninstall();
}

}  // namespace

// The notify buttons of the toolbar: a right click lists who is on line,
// under their connection's greyed heading, and a choice runs the Notify
// List's double-click command for that nick.
class NotifyToolbarList : public NotifyWindow {
protected:
    int saved_shown = opt(OPT_TOOLBAR_SHOWN);
    std::string saved_click = click_commands.notify;

    void SetUp() override
    {
        NotifyWindow::SetUp();
        opt_set(OPT_TOOLBAR_SHOWN, 1);
        ASSERT_EQ(toolbar_create(), 1);
        toolbar_window->setGeometry(0, 0, 980, 40);
        toolbar_window->show();
        toolbar_window->layout();
        window_test_pump();
    }
    void TearDown() override
    {
        close_popups();
        delete toolbar_window.data();
        click_commands.notify = saved_click;
        opt_set(OPT_TOOLBAR_SHOWN, saved_shown);
        NotifyWindow::TearDown();
    }
    static bool shown(int id) { return toolbar_message(TBM_IS_HIDDEN, id, 0) == 0; }
    // A right click on the named button; the menu that opened, or null.
    static QMenu* rclick(const std::string& name)
    {
        toolbar_window->layout();
        ToolbarButton* b = toolbar_button_at(toolbar_index_of_name(name));
        if (!b)
            return nullptr;
        QTest::mouseClick(toolbar_window, Qt::RightButton, Qt::NoModifier, b->rect.center());
        window_test_pump();
        return open_popup();
    }
    // A right click on whichever notify button is shown (lit or not).
    static QMenu* rclick_notify() { return rclick(shown(1024) ? "notify2" : "notify"); }
    struct Item {
        std::string caption;
        int id;
        bool enabled;
        bool operator==(const Item&) const = default;
        friend void PrintTo(const Item& i, std::ostream* os)
        {
            *os << '"' << i.caption << "\" " << i.id << (i.enabled ? "" : " greyed");
        }
    };
    static std::vector<Item> items(QMenu* menu)
    {
        std::vector<Item> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out.push_back({a->text().toStdString(), a->data().toInt(), a->isEnabled()});
        return out;
    }
    void choose(QMenu* menu, int id)
    {
        QAction* a = action_with_id(menu, id);
        ASSERT_TRUE(a) << id;
        wire.clear();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        window_test_pump();
    }
};

TEST_F(NotifyToolbarList, NobodyLoggedOnShowsNoneGreyed)
{
    // The link is up but the server has not let us in yet.
    conn->registered = 0;
    QMenu* menu = rclick_notify();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName().toStdString(), "notifyToolbarPopup");
    EXPECT_EQ(items(menu), (std::vector<Item>{{text_load_string(3841), 0, false}}));
}

TEST_F(NotifyToolbarList, TheLitButtonListsWhoIsOnLineAndAChoiceRunsTheDoubleClickCommand)
{
    notify_add("d&d", "", "", "", 0, "", conn);
    logon("alice bob d&d");
    toolbar_show_notify_state(1);
    ASSERT_TRUE(shown(1024)) << "the lit notify button";
    QMenu* menu = rclick("notify2");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(shown(1023)) << "the lit state goes off";
    EXPECT_FALSE(shown(1024));
    // The heading greyed, the on-line entries as the window shows them;
    // carol (off line) is not offered.
    EXPECT_EQ(items(menu), (std::vector<Item>{{"irc.test", 7000, false},
                                              {"alice (friend)", 7001, true},
                                              {"bob", 7002, true},
                                              {"d&&d", 7003, true}}));
    EXPECT_TRUE(menu->actions()[0]->text() == "irc.test") << "no separator above the first heading";

    // The command runs on the entry's connection with the caption as $1-;
    // the same choice again sends again.
    click_commands.notify = "/msg $1 seen: $1-";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose(menu, 7001);
        EXPECT_EQ(wire.lines(), std::vector<std::string>{"PRIVMSG alice :seen: alice (friend)\n"});
        menu = rclick_notify();
        ASSERT_TRUE(menu);
    }
    // No double-click command: the choice sends nothing.
    click_commands.notify.clear();
    choose(menu, 7002);
    EXPECT_TRUE(wire.lines().empty());
    close_popups();

    // The list as shown, bob gone from the notify list before the choice:
    // nothing runs for a stale line.
    click_commands.notify = "/msg $1 seen";
    menu = rclick_notify();
    ASSERT_TRUE(menu);
    QAction* bob = action_with_id(menu, 7002);
    ASSERT_TRUE(bob);
    ASSERT_EQ(notify_remove_nick("bob", conn), 1);
    wire.clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(bob).center());
    window_test_pump();
    EXPECT_TRUE(wire.lines().empty());
}

TEST_F(NotifyToolbarList, TwentyLinesThenMoreOpensTheWindow)
{
    // The heading and nineteen on-line entries fill the list; one more
    // entry brings "more".
    struct Case {
        int online;
        bool more;
    } cases[] = {{19, false}, {20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        notify_free_all(conn);
        std::string seen;
        for (int i = 0; i < c.online; ++i) {
            const std::string nick = "n" + std::to_string(10 + i);
            ASSERT_EQ(notify_add(nick, "", "", "", 0, "", conn), 1);
            seen += nick + " ";
        }
        logon(seen);
        QMenu* menu = rclick_notify();
        ASSERT_TRUE(menu);
        std::vector<Item> got = items(menu);
        ASSERT_EQ(got.size(), c.more ? 21u : 20u);
        EXPECT_EQ(got[19].id, 7019);
        EXPECT_EQ(got.back().caption == text_load_string(3803), c.more);
        if (c.more) {
            EXPECT_EQ(got.back().id, 6999);
            EXPECT_FALSE(window());
            choose(menu, 6999);
            EXPECT_TRUE(window()) << "more opens the Notify List";
            EXPECT_TRUE(wire.lines().empty());
        }
        close_popups();
    }
}

TEST_F(NotifyToolbarList, OtherButtonsDoNotShowIt)
{
    logon("alice");
    for (const char* name : {"urls", "about", "timer"}) {
        SCOPED_TRACE(name);
        QMenu* menu = rclick(name);
        EXPECT_TRUE(!menu || menu->objectName() != "notifyToolbarPopup");
        close_popups();
    }
}
