// The online timer, window settings, window order and About box, opened
// through the frame's menu commands as the menu opens them; the test
// clicks their real controls and reads the settings and the settings file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/mdi_client.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "app/dialog_opener.h"
#include "options/tool_dialogs.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace {

// Looks through every top-level widget for a visible QDialog whose object name matches, so a
// dialog is found whether or not it has the focus; returns null when none is open, which is how
// run checks both that the dialog appeared and that it is gone afterwards.
QDialog* open_dialog(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    return nullptr;
}

void click(QDialog* d, int id)
{
    // The id is the dialog item id the page uses, so a wrong id or an item that is not a button
    // gives null here.
    auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, id));
    // ASSERT_TRUE in a void helper returns only from click, not from the test, so the caller goes
    // on and its later checks report the fallout.
    ASSERT_TRUE(b) << id;
    // A real mouse click through QTest, so the button toggles and emits clicked just as it would
    // for a user.
    QTest::mouseClick(b, Qt::LeftButton);
}

class ToolDialogsTest : public ::testing::Test {
    HookGuard hooks_;
    // The template types line up one for one with the listed globals: the ini path, the total
    // counter, the last reset text and the three arrangement ints.
    SavedValues<std::string, OnlineTime, std::string, int, int, int> saved_{
        main_ini_path, online_time_total, main_settings.last_reset, mdi_auto_arrange, mdi_arrange_mode,
        mdi_auto_arrange_icons};

protected:
    // A directory per process id, so two test runs at once never share one kest.ini.
    std::filesystem::path dir;
    int beeps = 0;
    // beep_play_hook is a plain function pointer, so the lambda given to it cannot capture; it
    // reaches the running fixture's beeps counter through this static instead.
    static ToolDialogsTest* self;

    void SetUp() override
    {
        test_app();
        self = this;
        dir = std::filesystem::temp_directory_path() / ("kest-tooldlg-" + std::to_string(::getpid()));
        // Cleared before it is made, so files left by an earlier run with the same process id
        // cannot leak into this one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        main_ini_path = (dir / "kest.ini").string();
        spit(main_ini_path, "");
        options_reset();
        // Every beep the dialogs give is counted here instead of sounding; tests compare beeps
        // with the number of refused actions.
        beep_play_hook = [](int) { ++self->beeps; };
        tool_dialogs_install();
    }
    void TearDown() override
    {
        tool_dialogs_uninstall();
        conn_free_all();
        options_reset();
        std::filesystem::remove_all(dir);
        test_drain_events();
    }

    // Runs the menu command; `act` works on the open dialog; whatever is
    // left open is closed with the close box afterwards.
    void run(int command, const char* name, const std::function<void(QDialog*)>& act, intptr_t lparam = 0)
    {
        bool seen = false;
        // The zero-delay timer is queued before the command runs; a modal dialog's own event loop
        // fires it while the dialog is open, so act sees the live dialog. If nothing of that name
        // is open when it fires, seen stays false and the check below fails.
        QTimer::singleShot(0, [&] {
            QDialog* d = open_dialog(name);
            if (!d)
                return;
            seen = true;
            act(d);
            // Whatever act did not close is rejected here, so the command's modal loop ends and fn
            // returns.
            if (QDialog* left = open_dialog(name))
                left->reject();
        });
        FrameMenuCommandFn fn = frame_menu_command(command);
        // A command number with no handler stops run here without calling anything.
        ASSERT_TRUE(fn) << command;
        fn(command, lparam);
        // Pending events are processed before the checks, so a dialog that closes through queued
        // events is gone by the time open_dialog looks.
        test_drain_events();
        EXPECT_TRUE(seen) << name << " did not open";
        EXPECT_FALSE(open_dialog(name));
    }

    std::string ini(const char* section, const char* key)
    {
        std::string v;
        ini_read(section, key, "<none>", v, 4150, main_ini_path);
        return v;
    }
};
// The one definition of the static pointer; SetUp points it at the running fixture.
ToolDialogsTest* ToolDialogsTest::self = nullptr;

// ---- Online timer ----

TEST(OnlineTimeText, TwoDigitsEachAndMore)
{
    EXPECT_EQ(online_time_text(0, 0, 0), "00:00:00");
    EXPECT_EQ(online_time_text(1, 2, 59), "01:02:59");
    // The hours field is not cut to two digits: 123 hours stays "123".
    EXPECT_EQ(online_time_text(123, 59, 0), "123:59:00");
}

TEST_F(ToolDialogsTest, OnlineTimerShowsTheChosenCounterAndSwitchesAtOnce)
{
    // A live connection gives the dialog a per-connection counter to show when button 221 is
    // chosen.
    Connection* conn = conn_new(nullptr);
    ASSERT_TRUE(conn_is_live(conn));
    conn->online_hours = 1;
    conn->online_minutes = 2;
    conn->online_seconds = 3;
    online_time_total = {40, 5, 6};
    main_settings.last_reset = "Mon Jan 05 10:00:00 2026";
    // Value 1 selects the total, so the dialog opens with 222 checked and the total's time shown.
    opt_set(OPT_ONLINE_TIMER_TOTAL, 1);
    run(157, kOnlineTimerName, [&](QDialog* d) {
        EXPECT_EQ(dlg_text(d, 225), "40:05:06");
        EXPECT_EQ(dlg_text(d, 224), "Mon Jan 05 10:00:00 2026");
        EXPECT_EQ(dlg_checked(d, 222), 1);
        click(d, 221);
        EXPECT_EQ(dlg_text(d, 225), "01:02:03");
        // The connection counter has no reset date, so the date field goes empty when it is shown.
        EXPECT_EQ(dlg_text(d, 224), "");
        click(d, 222);
        EXPECT_EQ(dlg_text(d, 225), "40:05:06");
        // The counter moving while the dialog is open shows at once.
        online_time_total.seconds = 7;
        // The dialog updates on this notification, not by polling, so the new second shows
        // straight away.
        online_time_moved.fire(false);
        EXPECT_EQ(dlg_text(d, 225), "40:05:07");
    });
}

TEST_F(ToolDialogsTest, OnlineTimerResetIsKeptOnOkAndUndoneOnCancel)
{
    struct Case {
        const char* name;
        int ok;
        int total;  // reset the total (222) or the connection's counter (221)
    } cases[] = {
        {"total, OK", 1, 1},
        {"total, cancel", 0, 1},
        {"connection, OK", 1, 0},
        {"connection, cancel", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the previous case's connection so each case starts with a single fresh one.
        conn_free_all();
        Connection* conn = conn_new(nullptr);
        ASSERT_TRUE(conn_is_live(conn));
        conn->online_hours = 2;
        conn->online_minutes = 30;
        online_time_total = {9, 8, 7};
        main_settings.last_reset = "before";
        opt_set(OPT_ONLINE_TIMER_TOTAL, 1);
        run(157, kOnlineTimerName, [&](QDialog* d) {
            // Chooses which counter the reset button 223 acts on; button 1 is OK and 2 is cancel,
            // as the case names say.
            click(d, c.total ? 222 : 221);
            click(d, 223);
            EXPECT_EQ(dlg_text(d, 225), "00:00:00");
            EXPECT_NE(dlg_text(d, 224), "before");
            EXPECT_FALSE(dlg_text(d, 224).empty());
            click(d, c.ok ? 1 : 2);
        });
        // Only OK keeps a reset, and only on the counter that was chosen; the other counter must
        // keep its starting values.
        const bool total_reset = c.ok && c.total;
        const bool conn_reset = c.ok && !c.total;
        EXPECT_EQ(online_time_total.hours, total_reset ? 0 : 9);
        EXPECT_EQ(online_time_total.seconds, total_reset ? 0 : 7);
        EXPECT_EQ(main_settings.last_reset != "before", total_reset);
        EXPECT_EQ(conn->online_hours, conn_reset ? 0 : 2);
        EXPECT_EQ(conn->online_minutes, conn_reset ? 0 : 30);
        // The choice of counter is stored only on OK.
        EXPECT_EQ(opt(OPT_ONLINE_TIMER_TOTAL), c.ok ? c.total : 1);
    }
}

// The counters go on while the dialog is open; cancel undoes a reset made in
// the dialog but keeps every second counted meanwhile, and a cancel without
// a reset leaves the counters as they run.
TEST_F(ToolDialogsTest, OnlineTimerCancelKeepsTheTimeCountedWhileOpen)
{
    struct Case {
        const char* name;
        // Each reset follows 30 more seconds of counting, so the time counted while open is 25, 55
        // or 85 seconds.
        int resets;  // clicks on reset, each after 30 seconds more
        int total;   // the total (222) or the connection's counter (221)
    } cases[] = {
        {"no reset", 0, 1},
        {"total reset once", 1, 1},
        {"total reset twice", 2, 1},
        {"connection reset once", 1, 0},
        {"connection reset twice", 2, 0},
    };
    // The online timer is switched on, so the counters are running during every case.
    opt_set(OPT_ONLINE_TIMER, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn_free_all();
        Connection* conn = conn_new(nullptr);
        ASSERT_TRUE(conn_is_live(conn));
        conn->online_hours = 0;
        conn->online_minutes = 59;
        conn->online_seconds = 50;
        online_time_total = {9, 59, 50};
        main_settings.last_reset = "before";
        opt_set(OPT_ONLINE_TIMER_TOTAL, c.total);
        // Advances the total and the connection counter together, as the running timer does, while
        // the dialog is open.
        auto tick = [&](int seconds) {
            online_time_add(seconds);
            online_time_add_connection(seconds, conn->online_hours, conn->online_minutes, conn->online_seconds);
        };
        run(157, kOnlineTimerName, [&](QDialog* d) {
            for (int i = 0; i < c.resets; ++i) {
                tick(30);
                click(d, 223);
            }
            tick(25);
            // Cancel after the last 25 seconds: any reset made in the dialog is undone, but the
            // seconds counted meanwhile must remain.
            click(d, 2);
        });
        // 9:59:50 and 0:59:50 plus the 25, 55 or 85 seconds that passed.
        const int after = 59 * 60 + 50 + 30 * c.resets + 25;
        // Worked case, total reset twice: after = 3590 + 60 + 25 = 3675, giving 1 hour, 1 minute
        // and 15 seconds, so the total reads 10:01:15 and the connection 1:01:15.
        EXPECT_EQ(online_time_total.hours, 9 + after / 3600);
        EXPECT_EQ(online_time_total.minutes, after / 60 % 60);
        EXPECT_EQ(online_time_total.seconds, after % 60);
        EXPECT_EQ(conn->online_hours, after / 3600);
        EXPECT_EQ(conn->online_minutes, after / 60 % 60);
        EXPECT_EQ(conn->online_seconds, after % 60);
        // Cancel also leaves the reset date as it was, even after several resets.
        EXPECT_EQ(main_settings.last_reset, "before");
    }
}

TEST_F(ToolDialogsTest, OnlineTimerOkStoresTheSwitchAndSavesTheSettings)
{
    opt_set(OPT_ONLINE_TIMER, 1);
    run(157, kOnlineTimerName, [&](QDialog* d) {
        // Button 220 switches the timer off; button 1 is OK.
        click(d, 220);  // off
        click(d, 1);
    });
    EXPECT_EQ(opt(OPT_ONLINE_TIMER), 0);
    // The separate global copy of the switch is updated together with the option.
    EXPECT_EQ(opt_online_timer, 0);
    const std::string n1 = ini("options", "n1");
    ASSERT_NE(n1, "<none>");
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Collects each field that ends in a comma; the last field is not collected, which the check
    // of position 2 does not need.
    for (std::size_t comma; (comma = n1.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(n1.substr(from, comma - from));
    ASSERT_GT(fields.size(), 2u);
    EXPECT_EQ(fields[2], "0");  // position 2: the online timer
}

// ---- Window settings ----

TEST_F(ToolDialogsTest, WindowSettingsTilingsExcludeEachOtherAndTheCascade)
{
    struct Case {
        // The radio and check ids clicked, then the expected auto-arrange flag, mode and icon
        // flag: 105 gives mode 0, 106 mode 1, 107 the cascade (mode 2), and 108 the icons.
        std::vector<int> clicks;
        int auto_arrange;
        int mode;
        int icons;
    } cases[] = {
        {{105}, 1, 0, 0},
        {{105, 106}, 1, 1, 0},      // vertical clears horizontal
        {{106, 107}, 1, 2, 0},      // the cascade clears both
        {{107, 105}, 1, 0, 0},      // a tiling clears the cascade
        {{105, 105}, 0, 0, 0},      // on and off again
        {{108}, 0, 0, 1},
        {{}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The globals are cleared before each case, so a case sees none of the previous one's
        // result.
        mdi_auto_arrange = 0;
        mdi_arrange_mode = 0;
        mdi_auto_arrange_icons = 0;
        run(174, kWindowSettingsName, [&](QDialog* d) {
            for (int id : c.clicks)
                click(d, id);
            // At most one of the two tilings and the cascade may be checked at any moment; {105,
            // 105} shows the second click taking 105 off again, leaving auto-arrange 0.
            const int on = dlg_checked(d, 105) + dlg_checked(d, 106) + dlg_checked(d, 107);
            EXPECT_LE(on, 1);
            click(d, 1);
        });
        EXPECT_EQ(mdi_auto_arrange, c.auto_arrange);
        EXPECT_EQ(mdi_arrange_mode, c.mode);
        EXPECT_EQ(mdi_auto_arrange_icons, c.icons);
    }
}

TEST_F(ToolDialogsTest, WindowSettingsStoreTheGroupingOnlyOnOk)
{
    for (int ok : {0, 1}) {
        // Each pass starts from default options, so the OK pass does not inherit the cancel pass's
        // clicks.
        options_reset();
        run(174, kWindowSettingsName, [&](QDialog* d) {
            EXPECT_EQ(dlg_checked(d, 101), 0);
            click(d, 101);
            click(d, 102);
            click(d, ok ? 1 : 2);
        });
        EXPECT_EQ(opt(OPT_ARRANGE_GROUP_BY_CONNECTION), ok);
        EXPECT_EQ(opt(OPT_ARRANGE_ORDER_BY_CREATION), ok);
        // The options line is written to the file only on OK; after cancel the file stays without
        // it.
        EXPECT_EQ(ini("options", "n1") != "<none>", ok == 1);
    }
    // Opened again, the dialog shows what is stored.
    run(174, kWindowSettingsName, [&](QDialog* d) {
        // The values come from the OK pass; 103 was never clicked and so stays off.
        EXPECT_EQ(dlg_checked(d, 101), 1);
        EXPECT_EQ(dlg_checked(d, 102), 1);
        EXPECT_EQ(dlg_checked(d, 103), 0);
    });
}

// The arrangement chosen in the dialog is saved with the options and is back
// after a restart (a fresh state loading the same file), while the grouping
// options beside it keep their own values.
TEST_F(ToolDialogsTest, WindowSettingsArrangementComesBackAfterARestart)
{
    mdi_client_install();
    struct Case {
        const char* name;
        std::vector<int> clicks;
        int auto_arrange, mode, icons;
        // group, order and front are the states of checks 101, 102 and 103, set up before the
        // dialog opens.
        int group, order, front;  // set before the dialog opens
    } cases[] = {
        {"tile", {105}, 1, 0, 0, 1, 0, 1},
        {"tile the other way", {106}, 1, 1, 0, 0, 1, 0},
        {"cascade", {107}, 1, 2, 0, 1, 1, 1},
        {"cascade and icons", {107, 108}, 1, 2, 1, 0, 0, 0},
        {"icons only", {108}, 0, 0, 1, 1, 0, 0},
        {"nothing", {}, 0, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is emptied per case, so nothing saved by an earlier case can be read back in
        // this one.
        spit(main_ini_path, "");
        options_reset();
        mdi_auto_arrange_set(0, 0, 0);
        opt_set(OPT_ARRANGE_GROUP_BY_CONNECTION, c.group);
        opt_set(OPT_ARRANGE_ORDER_BY_CREATION, c.order);
        // OPT_N2_22 is the option that check 103 shows, as the last check below confirms.
        opt_set(OPT_N2_22, c.front);
        run(174, kWindowSettingsName, [&](QDialog* d) {
            for (int id : c.clicks)
                click(d, id);
            click(d, 1);
        });

        // The restart: everything forgotten, then the settings loaded.
        options_reset();
        // Each global is set to a value different from the expected one (for the cascade, mode 1
        // instead of 2), so the checks only pass if loading really wrote them.
        mdi_auto_arrange = c.auto_arrange ? 0 : 1;
        mdi_arrange_mode = c.mode == 1 ? 2 : 1;
        mdi_auto_arrange_icons = c.icons ? 0 : 1;
        options_load();
        SettingsLoad load;
        // Runs the settings-loaded handlers from the option lines stage through the user lists
        // stage, so the values saved in the file reach the globals.
        settings_loaded.fire_range(kLoadOptionLines, kLoadUserLists, load);
        EXPECT_EQ(mdi_auto_arrange, c.auto_arrange);
        EXPECT_EQ(mdi_arrange_mode, c.mode);
        EXPECT_EQ(mdi_auto_arrange_icons, c.icons);
        EXPECT_EQ(opt(OPT_ARRANGE_GROUP_BY_CONNECTION), c.group);
        EXPECT_EQ(opt(OPT_ARRANGE_ORDER_BY_CREATION), c.order);
        EXPECT_EQ(opt(OPT_N2_22), c.front);

        // Opened again, the dialog shows the arrangement that came back.
        run(174, kWindowSettingsName, [&](QDialog* d) {
            // A tiling or cascade radio is checked only when auto-arrange is on and the mode
            // matches.
            EXPECT_EQ(dlg_checked(d, 105), c.auto_arrange && c.mode == 0 ? 1 : 0);
            EXPECT_EQ(dlg_checked(d, 106), c.auto_arrange && c.mode == 1 ? 1 : 0);
            EXPECT_EQ(dlg_checked(d, 107), c.auto_arrange && c.mode == 2 ? 1 : 0);
            EXPECT_EQ(dlg_checked(d, 108), c.icons);
            EXPECT_EQ(dlg_checked(d, 101), c.group);
            EXPECT_EQ(dlg_checked(d, 102), c.order);
            EXPECT_EQ(dlg_checked(d, 103), c.front);
        });
    }
}

// ---- Window order ----

TEST(WindowOrderKinds, KindNamesCarryTheirTypeAndOtherNamesNone)
{
    struct Case {
        // A kind name with its expected type and subtype; names that are not kinds, such as the
        // singular "Channel Window", a channel or an empty string, give 0 and 0.
        const char* name;
        int type;
        int subtype;
    } cases[] = {
        {"Channel Windows", 1, 0}, {"channel windows", 1, 0}, {"Channels List", 4, 0},
        {"Chat Windows", 2, 3},    {"Custom Windows", 9, 0},  {"Fserve Windows", 2, 4},
        {"Get Windows", 3, 2},     {"Links List", 8, 0},      {"Message Window", 2, 2},
        {"Query Windows", 2, 1},   {"Send Windows", 3, 1},    {"Notify List", 7, 0},
        {"Urls List", 6, 0},       {"#kest", 0, 0},           {"Channel Window", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to -1 first, so the check proves the subtype is written even when the name is no
        // kind at all.
        int subtype = -1;
        EXPECT_EQ(winlist_kind_type(c.name, &subtype), c.type);
        EXPECT_EQ(subtype, c.subtype);
        // Shown translated and back to English; a window name stays as it is.
        EXPECT_TRUE(text_equal_nocase(winlist_kind_english(winlist_kind_shown(c.name)), c.name));
    }
    // In the test's language the shown text differs from the English name, so the round trip above
    // is not trivially true.
    EXPECT_NE(winlist_kind_shown("Channel Windows"), "Channel Windows");
}

TEST_F(ToolDialogsTest, WindowOrderAddsKindsAndNamesAndSavesTheOrderOnOk)
{
    // The stored order holds one kind and one plain window name.
    spit(main_ini_path, "[order]\nn0=Query Windows\nn1=#kest\n");
    winlist_order_load();
    // The shown texts are read from the same function the dialog uses, so the checks hold in any
    // language.
    const std::string query_shown = winlist_kind_shown("Query Windows");
    const std::string channels_shown = winlist_kind_shown("Channel Windows");
    run(175, kWindowOrderName, [&](QDialog* d) {
        auto* combo = qobject_cast<QComboBox*>(dlg_item(d, 101));
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 104));
        ASSERT_TRUE(combo && list);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text().toStdString(), query_shown);
        // The combo offers every kind not in the list, and never one that is.
        EXPECT_EQ(combo->count(), 11);
        EXPECT_EQ(combo->findText(QString::fromStdString(query_shown)), -1);
        combo->setCurrentIndex(combo->findText(QString::fromStdString(channels_shown)));
        click(d, 102);
        EXPECT_EQ(combo->findText(QString::fromStdString(channels_shown)), -1);
        EXPECT_EQ(combo->count(), 10);
        // A kind added twice beeps.
        combo->setEditText(QString::fromStdString(channels_shown));
        click(d, 102);
        EXPECT_EQ(beeps, 1);
        combo->setEditText("#other");
        click(d, 102);
        // The list is now Query, #kest, Channels and #other.
        ASSERT_EQ(list->count(), 4);
        // Move the channels up to the top; one more step up beeps.
        list->setCurrentRow(2);
        click(d, 105);
        click(d, 105);
        click(d, 105);
        EXPECT_EQ(beeps, 2);
        // Delete "#kest".
        list->setCurrentRow(2);
        EXPECT_EQ(list->item(2)->text().toStdString(), "#kest");
        click(d, 103);
        click(d, 1);
    });
    EXPECT_EQ(ini("order", "n0"), "Channel Windows");
    EXPECT_EQ(ini("order", "n1"), "Query Windows");
    EXPECT_EQ(ini("order", "n2"), "#other");
    EXPECT_EQ(ini("order", "n3"), "<none>");
    // The in-memory order follows the saved one: number and serial match the type and subtype from
    // the kind table above (channels 1, query 2 with 1), and a plain window name gets number 0.
    const StringNode* n = winlist_order();
    ASSERT_TRUE(n && n->next && n->next->next);
    EXPECT_EQ(n->number, 1);
    EXPECT_EQ(n->next->number, 2);
    EXPECT_EQ(n->next->serial, 1);
    EXPECT_EQ(n->next->next->number, 0);
}

TEST_F(ToolDialogsTest, WindowOrderCancelKeepsTheOldOrder)
{
    spit(main_ini_path, "[order]\nn0=Send Windows\n");
    winlist_order_load();
    run(175, kWindowOrderName, [&](QDialog* d) {
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 104));
        ASSERT_TRUE(list);
        list->setCurrentRow(0);
        // Deleting the only entry empties the list inside the dialog, but cancel must throw that
        // away.
        click(d, 103);
        EXPECT_EQ(list->count(), 0);
        click(d, 2);
    });
    EXPECT_EQ(ini("order", "n0"), "Send Windows");
    ASSERT_TRUE(winlist_order());
    EXPECT_EQ(winlist_order()->text, "Send Windows");
    // Send Windows is type 3, subtype 1 in the kind table, carried here as number and serial.
    EXPECT_EQ(winlist_order()->number, 3);
    EXPECT_EQ(winlist_order()->serial, 1);
}

TEST_F(ToolDialogsTest, TheOrderListDecidesTheWindowSort)
{
    winlist_order_set({"Query Windows", "Channel Windows"}, 0);
    WindowSortKey chan;
    chan.type = 1;
    chan.name = "#a";
    WindowSortKey query;
    query.type = 2;
    query.subtype = 1;
    query.name = "bob";
    // With Query listed first, a channel window sorts after a query window.
    EXPECT_GT(winlist_compare(chan, query, winlist_order(), 0), 0);
    winlist_order_set({}, 0);
    // With an empty order list the same pair sorts the other way, the channel first.
    EXPECT_LT(winlist_compare(chan, query, winlist_order(), 0), 0);
}

// ---- About ----

TEST_F(ToolDialogsTest, AboutBoxShowsTheVersionAndOpensOnceAtATime)
{
    // Starts at -1, so the check below proves the nested call ran and returned 0.
    int nested = -1;
    run(195, kAboutBoxName, [&](QDialog* d) {
        EXPECT_NE(dlg_text(d, 102).find(kProgramVersionText), std::string::npos);
        // A second About box asked for while one is open is refused and returns 0.
        nested = about_box(nullptr, 0);  // a second one while open: none
        click(d, 1);
    });
    EXPECT_EQ(nested, 0);
}

}  // namespace
