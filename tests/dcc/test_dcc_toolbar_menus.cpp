// The toolbar's DCC buttons right-clicked with the mouse on an offscreen
// frame: send and chat list the recent DCC nicks (choosing one opens the
// send dialog for it or offers it a chat), DCC options lists the DCC
// settings with the current ones ticked, and choosing one changes it.
#include "dcc_window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/bar_docking.h"
#include "display/bar_windows.h"
#include "app/frame_menu.h"
#include "app/popup_menus.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "core/ini.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_server.h"
#include "platform/platform_utils.h"
#include "modal_answer.h"
#include "support/free_port.h"
#include "support/menu_probe.h"

namespace {

// Counts the beeps caught by the hook that SetUp installs; the tests expect it to stay 0. The
// hook's lambda captures nothing, so the count has to live at file scope.
int g_beeps = 0;



// Builds the frame menus and a laid-out toolbar on top of the DCC window fixture. SetUp changes
// the toolbar's side and shown option and TearDown puts them back; the DCC server settings are
// saved and restored the same way.
class DccToolbarMenus : public DccWindowTest {
protected:
    int saved_side = 0, saved_shown = 0;
    // The default member initializer runs when gtest constructs the fixture, before SetUp. So this
    // copy holds the server settings as they stood before the test began.
    DccServerSettings saved_server = dccserver_settings;

    void SetUp() override
    {
        DccWindowTest::SetUp();
        // Read before the two setters below change them, so that TearDown can restore them.
        saved_side = dock_bar_side(BAR_TOOLBAR);
        saved_shown = opt(OPT_TOOLBAR_SHOWN);
        opt_set(OPT_TOOLBAR_SHOWN, 1);
        // Side 1 is the placement under which the first test expects a menu to open just below its
        // button.
        dock_set_bar_side(BAR_TOOLBAR, 1);
        g_beeps = 0;
        beep_play_hook = [](int) { ++g_beeps; };
        // Each builder returns 1 on success. A failed ASSERT in SetUp skips the test body.
        ASSERT_EQ(frame_menu_build(), 1);
        ASSERT_EQ(toolbar_create(), 1);
        // Gives the bar a fixed width, then lays it out, so that every built-in button gets the
        // rect that rclick aims at.
        toolbar_window->setGeometry(0, 0, 980, 40);
        toolbar_window->show();
        toolbar_window->layout();
        test_drain_events();
    }
    void TearDown() override
    {
        // Closing a submenu can leave its parent as the active popup, so the loop runs until no
        // popup is left.
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        menu_popup_reset();
        delete toolbar_window.data();
        frame_menus_destroy();
        // Stops any listener the server test started before its settings are restored.
        dccserver_stop(0);
        dccserver_settings = saved_server;
        dock_set_bar_side(BAR_TOOLBAR, saved_side);
        opt_set(OPT_TOOLBAR_SHOWN, saved_shown);
        DccWindowTest::TearDown();
    }

    // A right click on a built-in button; the menu that opened, or null.
    QMenu* rclick(const std::string& name)
    {
        // Lays the bar out again so that the button's rect is current. An unknown name gives a
        // null button, and so a null menu.
        toolbar_window->layout();
        ToolbarButton* b = toolbar_button_at(toolbar_index_of_name(name));
        if (!b)
            return nullptr;
        QTest::mouseClick(toolbar_window, Qt::RightButton, Qt::NoModifier, b->rect.center());
        test_drain_events();
        // Null when nothing popped up, or when the active popup is not a QMenu.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    void choose(QMenu* menu, QAction* a)
    {
        // A failed ASSERT here returns only from this helper. The test goes on with the failure
        // recorded.
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
        // Clicks the middle of the action's own rectangle in the menu, then drains events so the
        // command runs before the caller checks it.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        test_drain_events();
    }

    // Chooses the item of the submenu of the DCC options button's list.
    void choose_setting(const std::string& sub, const std::string& item)
    {
        QMenu* menu = rclick("dccopts");
        ASSERT_TRUE(menu) << "no DCC settings menu";
        QAction* at = action_named(menu, sub);
        ASSERT_TRUE(at && at->menu()) << sub;
        // The submenu opens as the mouse rests on its entry.
        QTest::mouseMove(menu, menu->actionGeometry(at).center());
        menu->setActiveAction(at);
        at->menu()->popup(menu->mapToGlobal(menu->actionGeometry(at).topRight()));
        test_drain_events();
        choose(at->menu(), action_named(at->menu(), item));
    }

    // The tick of each item of a submenu of the DCC options list.
    std::vector<bool> ticks(const std::string& sub)
    {
        std::vector<bool> out;
        QMenu* menu = rclick("dccopts");
        // A missing menu or submenu yields an empty vector, so the caller's comparison fails
        // instead of dereferencing null.
        QAction* at = menu ? action_named(menu, sub) : nullptr;
        if (at && at->menu())
            for (QAction* a : at->menu()->actions())
                out.push_back(a->isChecked());
        // Closes the list after reading it, so the next rclick starts from no open popup.
        if (menu)
            menu->close();
        test_drain_events();
        return out;
    }

    std::vector<std::string> chats_offered()
    {
        std::vector<std::string> nicks;
        // Scans every line sent on the wire. A line counts when it starts with "PRIVMSG " and
        // carries a DCC CHAT offer.
        for (const std::string& line : wire.lines())
            if (line.find(" :\x01" "DCC CHAT chat ") != std::string::npos && line.rfind("PRIVMSG ", 0) == 0)
                nicks.push_back(line.substr(8, line.find(' ', 8) - 8));
        return nicks;
    }
};

TEST_F(DccToolbarMenus, ChatAndSendListTheRecentNicksNewestFirstUpToTwenty)
{
    for (int i = 0; i < 24; ++i)
        dcc_remember_nick("n" + std::to_string(i));
    // Remembering n0 to n23 puts the newest, n23, first.
    dcc_remember_nick("N3");  // the same nick again, case ignored: moved to the front
    std::vector<std::string> expected{"N3"};
    // Trace: the expected list becomes N3, n23, n22, and so on down to n5. The loop skips n3,
    // already placed as N3, and stops at 20 entries, so n4 and below fall off.
    for (int i = 23; expected.size() < 20; --i)
        if (i != 3)
            expected.push_back("n" + std::to_string(i));
    expected.push_back("-");
    expected.push_back("Geçmişi sil");
    for (const char* button : {"chat", "send"}) {
        SCOPED_TRACE(button);
        QMenu* menu = rclick(button);
        ASSERT_TRUE(menu) << "no recent nicks menu";
        EXPECT_EQ(captions(menu), expected);
        // The popup's kind tells the two lists apart, although they show the same captions.
        EXPECT_EQ(popup_context.kind, std::string(button) == "chat" ? kPopupDccChatNicks : kPopupDccSendNicks);
        // Below the button on a bar at the top.
        ToolbarButton* b = toolbar_button_at(toolbar_index_of_name(button));
        EXPECT_EQ(menu->pos().y(), toolbar_window->mapToGlobal(QPoint(0, b->rect.bottom() + 1)).y());
        // The nick items carry consecutive ids, 7000 for the first and 7019 for the twentieth.
        EXPECT_EQ(menu->actions()[0]->data().toInt(), 7000);
        EXPECT_EQ(menu->actions()[19]->data().toInt(), 7019);
        EXPECT_TRUE(action_named(menu, "Geçmişi sil")->isEnabled());
        menu->close();
        test_drain_events();
    }
    EXPECT_EQ(g_beeps, 0);
}

TEST_F(DccToolbarMenus, ChoosingANickOnTheChatButtonOffersItAChatAndPutsItFirst)
{
    for (const char* n : {"carol", "bob", "alice"})
        dcc_remember_nick(n);
    // Rejects any file dialog that opens and counts how often one was shown. The chat button must
    // never open it.
    Answer no_send("file_dialog", [](QDialog* d) { d->reject(); });
    QMenu* menu = rclick("chat");
    ASSERT_TRUE(menu);
    choose(menu, action_named(menu, "carol"));
    EXPECT_EQ(chats_offered(), std::vector<std::string>{"carol"});
    EXPECT_TRUE(dccchat_find_by_nick("carol", 0)) << "no chat window for carol";
    EXPECT_EQ(dcc_recent_nicks(), (std::vector<std::string>{"carol", "alice", "bob"}));
    EXPECT_EQ(no_send.shown, 0) << "the chat button opened the send dialog";
    EXPECT_EQ(popup_context.kind, kPopupNone) << "the popup stays after its command";

    // The list shows the new order; the next choice is served the same way.
    menu = rclick("chat");
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(menu), (std::vector<std::string>{"carol", "alice", "bob", "-", "Geçmişi sil"}));
    choose(menu, action_named(menu, "bob"));
    // The wire keeps every earlier line, so the second offer is added after the first.
    EXPECT_EQ(chats_offered(), (std::vector<std::string>{"carol", "bob"}));
    EXPECT_EQ(dcc_recent_nicks(), (std::vector<std::string>{"bob", "carol", "alice"}));
}

TEST_F(DccToolbarMenus, ChoosingANickOnTheSendButtonOpensTheSendDialogForIt)
{
    for (const char* n : {"a&b", "dave"})
        dcc_remember_nick(n);
    std::vector<QString> preset;
    // Reads the nick preset in the dialog's combo box, whose object name is "152", then rejects
    // the dialog.
    Answer send("file_dialog", [&](QDialog* d) {
        if (auto* nicks = d->findChild<QComboBox*>("152"))
            preset.push_back(nicks->currentText());
        d->reject();
    });
    struct Case {
        int row;
        QString nick;
        std::vector<std::string> after;
    } cases[] = {
        {1, "a&b", {"a&b", "dave"}},  // an ampersand in a nick is the nick's own
        {1, "dave", {"dave", "a&b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick.toStdString());
        preset.clear();
        const int shown = send.shown;
        QMenu* menu = rclick("send");
        ASSERT_TRUE(menu);
        choose(menu, menu->actions()[c.row]);
        EXPECT_EQ(send.shown, shown + 1);
        EXPECT_EQ(preset, std::vector<QString>{c.nick});
        EXPECT_EQ(dcc_recent_nicks(), c.after);
    }
    EXPECT_TRUE(chats_offered().empty()) << "the send button offered a chat";
}

TEST_F(DccToolbarMenus, ForgettingTheNicksLeavesAGreyedNoneAndNoBeep)
{
    for (const char* n : {"x", "y"})
        dcc_remember_nick(n);
    for (const char* button : {"chat", "send"}) {
        SCOPED_TRACE(button);
        QMenu* menu = rclick(button);
        ASSERT_TRUE(menu);
        choose(menu, action_named(menu, "Geçmişi sil"));
        EXPECT_TRUE(dcc_recent_nicks().empty());
        std::string kept;
        // Reads key n0 of the dccnicks section, with an empty default. After the history is
        // cleared, the file must not keep a first nick.
        ini_read("dccnicks", "n0", "", kept, 256, main_ini_path);
        EXPECT_EQ(kept, "") << "the settings file still lists a nick";

        menu = rclick(button);
        ASSERT_TRUE(menu) << "the empty list shows its none item";
        EXPECT_EQ(captions(menu), (std::vector<std::string>{"HiçBiri", "-", "Geçmişi sil"}));
        for (QAction* a : menu->actions())
            EXPECT_FALSE(a->isEnabled() && !a->isSeparator()) << a->text().toStdString();
        menu->close();
        test_drain_events();
        // Remembers a nick again, so the send button's round has a list to clear.
        dcc_remember_nick("x");
    }
    // Neither clearing the list nor opening it sends anything.
    EXPECT_TRUE(wire.lines().empty());
    EXPECT_EQ(g_beeps, 0);
}

TEST_F(DccToolbarMenus, SettingsListTicksTheAcceptModesAndChoosingOneSetsAndSavesIt)
{
    EXPECT_EQ(captions(rclick("dccopts")), (std::vector<std::string>{"&Gönder", "&Chat", "&Ignore", "Ser&ver"}));
    EXPECT_EQ(popup_context.kind, kPopupDcc);
    const struct {
        const char* sub;
        const char* item;
        OptionId option;
        OptionId other;
        int mode;
    } cases[] = {
        {"&Gönder", "&Otomatik Alım diyalogu", OPT_DCC_SEND_REQUESTS, OPT_DCC_CHAT_REQUESTS, 1},
        {"&Gönder", "&Hepsini Ignore et", OPT_DCC_SEND_REQUESTS, OPT_DCC_CHAT_REQUESTS, 2},
        {"&Gönder", "&Alım diyalogunu Göster", OPT_DCC_SEND_REQUESTS, OPT_DCC_CHAT_REQUESTS, 0},
        {"&Chat", "&Hepsini Ignore et", OPT_DCC_CHAT_REQUESTS, OPT_DCC_SEND_REQUESTS, 2},
        {"&Chat", "&Otomatik Chat kabulü ", OPT_DCC_CHAT_REQUESTS, OPT_DCC_SEND_REQUESTS, 1},
        {"&Chat", "&Chat dialogunu göster", OPT_DCC_CHAT_REQUESTS, OPT_DCC_SEND_REQUESTS, 0},
    };
    // Both modes start at 0, so the first case's choice is a visible change.
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " " + c.item);
        const int other = opt(c.other);
        choose_setting(c.sub, c.item);
        EXPECT_EQ(opt(c.option), c.mode);
        EXPECT_EQ(opt(c.other), other) << "the other accept mode moved";
        std::vector<bool> expected(3, false);
        // In each submenu the item ticked is the one at the index of the mode. For example,
        // "&Hepsini Ignore et" sets mode 2 and gives false, false, true.
        expected[static_cast<std::size_t>(c.mode)] = true;
        EXPECT_EQ(ticks(c.sub), expected);
        // Saved: read back from the settings file.
        options_reset();
        options_load();
        EXPECT_EQ(opt(c.option), c.mode);
    }
}

TEST_F(DccToolbarMenus, IgnoreOffKeepsTheModeAndRestartsItsCountdownOnBringsItBack)
{
    opt_set(OPT_DCC_FILTER_MODE, 2);
    opt_set(OPT_DCC_FILTER_REENABLE, 1);  // left from an older switch: the mode in use wins
    opt_set(OPT_DCC_FILTER_REENABLE_MINUTES, 7);
    opt_set(OPT_DCC_FILTER_COUNTDOWN, 5);
    // While the filter mode is 2, the first of the two items is ticked.
    EXPECT_EQ(ticks("&Ignore"), (std::vector<bool>{true, false}));
    choose_setting("&Ignore", "&Kapalı");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 0);
    // Off sets the mode to 0 and keeps the old mode, 2, here. The countdown restarts from the
    // minutes: 7 × 60 = 420.
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE), 2);
    EXPECT_EQ(opt(OPT_DCC_FILTER_COUNTDOWN), 7 * 60);
    EXPECT_EQ(ticks("&Ignore"), (std::vector<bool>{false, false}));
    // Off again: the kept mode stays, the countdown starts anew.
    opt_set(OPT_DCC_FILTER_COUNTDOWN, 12);
    choose_setting("&Ignore", "&Kapalı");
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE), 2);
    EXPECT_EQ(opt(OPT_DCC_FILTER_COUNTDOWN), 7 * 60);
    choose_setting("&Ignore", "&Açık");
    // On restores the kept mode and clears the kept value to 0.
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE), 0);
    EXPECT_EQ(ticks("&Ignore"), (std::vector<bool>{true, false}));
    // On while on: unchanged.
    choose_setting("&Ignore", "&Açık");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
    options_reset();
    options_load();
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
}

TEST_F(DccToolbarMenus, ServerOnStartsTheListenerAndOffClosesIt)
{
    const int port = free_port();
    ASSERT_GT(port, 0);
    // Starts from default settings, which the test expects to be off with neither item ticked,
    // listening on a free port.
    dccserver_settings = DccServerSettings{};
    dccserver_settings.port = port;
    EXPECT_EQ(ticks("Ser&ver"), (std::vector<bool>{false, false}));
    choose_setting("Ser&ver", "&Açık");
    EXPECT_EQ(dccserver_settings.enabled, 1);
    EXPECT_EQ(dccserver_listening(), 1);
    EXPECT_EQ(ticks("Ser&ver"), (std::vector<bool>{true, false}));
    dccserver_settings = DccServerSettings{};
    // Clears the settings in memory and loads them back, so the checks below see what was saved.
    dccserver_load_settings();
    EXPECT_EQ(dccserver_settings.enabled, 1) << "not saved";
    EXPECT_EQ(dccserver_settings.port, port);

    choose_setting("Ser&ver", "&Kapalı");
    EXPECT_EQ(dccserver_settings.enabled, 0);
    EXPECT_EQ(dccserver_listening(), 0);
    EXPECT_EQ(ticks("Ser&ver"), (std::vector<bool>{false, false}));
    // Loads again without clearing first, so the check relies on the saved value, 0, replacing the
    // 0 already in memory.
    dccserver_load_settings();
    EXPECT_EQ(dccserver_settings.enabled, 0) << "not saved";
}

}  // namespace
