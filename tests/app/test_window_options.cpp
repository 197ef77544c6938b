// The options each window keeps (on top, beep, flash, timestamps, spacing,
// tracking, event display): their keys in the main settings file, the
// system menu that sets them, what a new window reads back, and the
// system-menu commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "app/input_dialog.h"
#include "program/subsystems.h"
#include "app/system_menu.h"
#include "app/window_open.h"
#include "app/window_options.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "model/line_buffer.h"
#include "irc/dispatch/membership.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

namespace {

// Reads a key from the main settings file with "" as the default, so an absent key and an empty
// value both come back as "". Tests compare with "" to check that a key was deleted. At most 256
// characters are read.
std::string stored(const char* section, const std::string& key)
{
    std::string out;
    ini_read(section, key.c_str(), "", out, 256, main_ini_path);
    return out;
}

// Writes straight to the main settings file. Some tests pass nullptr as the value, and the readers
// then behave as if nothing were stored.
void store(const char* section, const std::string& key, const char* value)
{
    ini_write(section, key.c_str(), value, main_ini_path);
}

// The window's system-menu action with the id (in its submenus too).
QAction* sys_item(WindowRecord* rec, int id)
{
    // A window without a system menu yields null, which the callers' assertions turn into a
    // failure.
    QMenu* menu = win_system_menu(rec);
    if (!menu)
        return nullptr;
    // Depth-first walk with an explicit stack. Actions that open a submenu are pushed rather than
    // compared, so only leaf items are matched by id, and the first match found is returned.
    std::vector<QMenu*> todo{menu};
    while (!todo.empty()) {
        QMenu* m = todo.back();
        todo.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu())
                todo.push_back(a->menu());
            else if (win_sysmenu_action_id(a) == id)
                return a;
        }
    }
    // No item with that id anywhere in the menu tree.
    return nullptr;
}

// Answers the next question dialog with its yes or no button.
void answer_next_question(bool yes, std::string* asked)
{
    // Deferred to the event loop so it runs while the modal question opened by the caller's next
    // menu choice is waiting. The caller must arm this before making that choice.
    QTimer::singleShot(0, [yes, asked] {
        auto* box = shown_input_dialog();
        // Not shown yet: re-arm for a later pass. This keeps polling until a dialog appears, so it
        // must be armed only before a choice that really asks.
        if (!box || !box->isVisible()) {
            answer_next_question(yes, asked);
            return;
        }
        // Records "title|prompt" so the test can compare both against the numbered texts. A
        // missing prompt label leaves the part after the bar empty.
        if (asked) {
            auto* prompt = box->findChild<QLabel*>("prompt");
            *asked = box->windowTitle().toStdString() + "|" + (prompt ? prompt->text().toStdString() : "");
        }
        // If no button has the wanted name, the dialog is rejected, which the code under test sees
        // as a no.
        if (auto* button = box->findChild<QPushButton*>(yes ? "yes" : "no"))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            box->reject();
    });
}

// Each test gets a fresh temporary settings directory, reset window state, installed subsystems,
// an MDI area and a connection. Every window the tests open is attached to that connection.
class WindowOptionsTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        // The settings member is built before SetUp runs. Its directory must exist before any
        // option is read from or written to the settings file.
        ASSERT_TRUE(settings.dir.made());
        // Order matters: state is reset first, then subsystems and the MDI area are set up, and
        // only then is the connection fetched, because window_test_open needs it.
        window_test_reset();
        app_install_subsystems();
        window_test_mdi();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
    }
    // Reset again so windows opened by this test don't carry into the next one.
    void TearDown() override { window_test_reset(); }

    // Chooses a system-menu entry with the mouse: the menu shown, the entry's
    // submenu opened, the entry clicked.
    void choose(WindowRecord* rec, int id)
    {
        // Drives the menu with the mouse as a user would, so the menu's own handlers run, not just
        // the command function.
        QMenu* menu = win_system_menu(rec);
        ASSERT_TRUE(menu);
        QAction* item = sys_item(rec, id);
        ASSERT_TRUE(item) << id;
        // Finds the submenu that holds the item. If none does, holder stays the top menu and the
        // item is clicked there directly.
        QMenu* holder = menu;
        for (QMenu* sub : menu->findChildren<QMenu*>())
            if (sub->actions().contains(item))
                holder = sub;
        // Pumped after popping up so the menu is laid out before its action geometry is used.
        menu->popup(QPoint(10, 10));
        window_test_pump();
        if (holder != menu) {
            QAction* entry = holder->menuAction();
            // Clicking the submenu's entry normally opens it. Where the style doesn't, the submenu
            // is opened by hand beside the entry.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
            window_test_pump();
            if (!holder->isVisible())
                holder->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
            window_test_pump();
        }
        // Clicking a hidden menu would silently miss the item.
        ASSERT_TRUE(holder->isVisible());
        QTest::mouseClick(holder, Qt::LeftButton, {}, holder->actionGeometry(item).center());
        window_test_pump();
        // Closes any popups still open, so the next choose starts from a closed menu.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        window_test_pump();
    }

    // Declared after hooks_, so it is built after it. SetUp checks that its directory was created.
    TempSettingsDir settings{"kest_winopts"};
    Connection* conn = nullptr;
};

// ---- Keys ----

TEST_F(WindowOptionsTest, EachKindOfWindowHasItsKeys)
{
    // Expected key of each kind for one window. "" means that kind of window has no key of that
    // sort. Chats and file servers key by the nick after the prefix ("Chat carol" gives "carol").
    // Transfers are told apart by subtype 1 or 2, and "@mine" has no keys at all.
    struct Case {
        const char* name;
        int type;
        int subtype;
        const char* ontop;
        const char* alert;
        const char* stamp;
        const char* spacing;
    } cases[] = {
        {"#chan", kWinChannel, 0, "#chan", "#chan", "#chan", "#chan"},
        {"bob", kWinQuery, kQueryPrivate, "bob", "bob", "bob", "bob"},
        {"Message Window", kWinQuery, kQueryMessages, "omessage", "wmessage", "omessage", "smessage"},
        {"Chat carol", kWinQuery, kQueryDccChat, "carol", "carol", "carol", "carol"},
        {"FServe dave", kWinQuery, kQueryFserve, "dave", "dave", "dave", "dave"},
        {"Send x", kWinTransfer, 1, "odccs", "Send x", "", "sdccs"},
        {"Get x", kWinTransfer, 2, "odccg", "Get x", "", "sdccg"},
        {"Channels List", kWinChanList, 0, "olist", "Channels List", "", "slist"},
        {"Finger Window", kWinFinger, 0, "ofinger", "Finger Window", "", "sfinger"},
        {"Urls List", kWinUrls, 0, "ourl", "Urls List", "", "surl"},
        {"Notify List", kWinNotify, 0, "onotify", "Notify List", "", "snotify"},
        {"Links List", kWinLinks, 0, "olinks", "Links List", "", "slinks"},
        {"@mine", kWinCustom, 0, "", "", "", ""},
    };
    // The records are built on the stack and never opened, so the key functions are exercised on
    // name, type and subtype alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord rec;
        rec.name = c.name;
        rec.type = c.type;
        rec.subtype = c.subtype;
        EXPECT_EQ(win_ontop_key(&rec), c.ontop);
        EXPECT_EQ(win_alert_key(&rec), c.alert);
        EXPECT_EQ(win_timestamp_key(&rec), c.stamp);
        EXPECT_EQ(win_spacing_key(&rec), c.spacing);
    }
    // The status window has its own prefixed keys. Only three of its keys are checked.
    WindowRecord status;
    status.type = kWinStatus;
    status.name = "Status Window";
    EXPECT_EQ(win_ontop_key(&status), "ostatus");
    EXPECT_EQ(win_timestamp_key(&status), "ostatus");
    EXPECT_EQ(win_spacing_key(&status), "sstatus");
}

// Tracking is read when a window opens. "on" matches in any case ("ON" counts), while "off" and an
// absent key both give 0.
TEST_F(WindowOptionsTest, AnOpenedWindowTracksUrlsWhenItsNameIsStoredOn)
{
    // Stored under the bare nick, which both the chat "Chat carol" and the query "carol" resolve
    // to.
    store("tracking", "#on", "on");
    store("tracking", "carol", "ON");
    store("tracking", "#off", "off");
    const struct {
        const char* name;
        int type, subtype, tracks;
    } cases[] = {
        {"#on", kWinChannel, 0, 1},
        {"#off", kWinChannel, 0, 0},
        {"#never", kWinChannel, 0, 0},
        {"Chat carol", kWinQuery, kQueryDccChat, 1},  // a chat by its nick
        {"Chat dave", kWinQuery, kQueryDccChat, 0},
        {"carol", kWinQuery, kQueryPrivate, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a separate window, so one window's tracking key can't leak into
        // another's.
        WindowRecord* rec = window_test_open(c.name, c.type, c.subtype, conn);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->track_urls, c.tracks);
    }
}

// ---- Tri-state options from the system menu ----

TEST_F(WindowOptionsTest, BeepFlashTimestampAndTipsItemsStoreTickAndDeleteTheirKeys)
{
    // Stored before the loop to show that choices made on #opts leave this window's key alone.
    store("beeping", "#other", "on");
    WindowRecord* chan = window_test_open("#opts", kWinChannel, 0, conn);
    WindowRecord* other = window_test_open("#other", kWinChannel, 0, conn);
    ASSERT_TRUE(chan && other);

    // Each option has a group of three items in the order default, on, off. For beep, 297 sets 2
    // and deletes the key, 298 sets 1 and stores "on", and 299 sets 0 and stores "off". The items
    // of a group tick like radio buttons.
    struct Case {
        int id;
        const char* section;
        // A pointer to member, so one loop checks beep, flash, timestamp and tips alike.
        int WindowRecord::*field;
        int value;           // the record's value afterwards
        const char* stored;  // the key's value afterwards
        int ticked;          // the item ticked afterwards
        // The other two items of the same group, which must be unticked.
        int unticked[2];
    } cases[] = {
        {298, "beeping", &WindowRecord::beep, 1, "on", 298, {297, 299}},
        {298, "beeping", &WindowRecord::beep, 1, "on", 298, {297, 299}},  // the same choice again
        {299, "beeping", &WindowRecord::beep, 0, "off", 299, {297, 298}},
        {297, "beeping", &WindowRecord::beep, 2, "", 297, {298, 299}},
        {301, "flashing", &WindowRecord::flash, 1, "on", 301, {300, 302}},
        {302, "flashing", &WindowRecord::flash, 0, "off", 302, {300, 301}},
        {300, "flashing", &WindowRecord::flash, 2, "", 300, {301, 302}},
        {263, "timestamp", &WindowRecord::timestamp, 1, "on", 263, {262, 264}},
        {264, "timestamp", &WindowRecord::timestamp, 0, "off", 264, {262, 263}},
        {262, "timestamp", &WindowRecord::timestamp, 2, "", 262, {263, 264}},
        {305, "tips", &WindowRecord::tips, 1, "on", 305, {304, 306}},
        {306, "tips", &WindowRecord::tips, 0, "off", 306, {304, 305}},
        {306, "tips", &WindowRecord::tips, 0, "off", 306, {304, 305}},
        {304, "tips", &WindowRecord::tips, 2, "", 304, {305, 306}},
    };
    // The cases run in order on the same window, so each starts from the state the previous one
    // left. A repeated choice must give the same result again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        choose(chan, c.id);
        // The record, the stored key and the menu ticks must all agree after every choice.
        EXPECT_EQ(chan->*c.field, c.value);
        EXPECT_EQ(stored(c.section, "#opts"), c.stored);
        EXPECT_TRUE(sys_item(chan, c.ticked)->isChecked());
        for (int id : c.unticked)
            EXPECT_FALSE(sys_item(chan, id)->isChecked());
    }
    // The other channel kept its own.
    EXPECT_EQ(stored("beeping", "#other"), "on");
    // #other was opened with its key set to "on", and its record still holds 1 after all the
    // choices on #opts.
    EXPECT_EQ(other->beep, 1);
}

TEST_F(WindowOptionsTest, ChatAndMessageWindowsStoreUnderTheirOwnKeys)
{
    // A chat writes under the nick, never under its window name. win_beep_stored reads it back
    // through the same key.
    WindowRecord* chat = window_test_open("Chat carol", kWinQuery, kQueryDccChat, conn);
    ASSERT_TRUE(chat);
    win_set_beep(chat->hwnd.get(), 1);
    EXPECT_EQ(stored("beeping", "carol"), "on");
    EXPECT_EQ(stored("beeping", "Chat carol"), "");
    EXPECT_EQ(win_beep_stored(chat), 1);

    // The message window splits its keys: the timestamp goes under "omessage" and the beep under
    // "wmessage", which is its alert key.
    WindowRecord* messages = window_test_open("Message Window", kWinQuery, kQueryMessages, conn);
    ASSERT_TRUE(messages);
    win_set_timestamp(messages->hwnd.get(), 0);
    win_set_beep(messages->hwnd.get(), 0);
    EXPECT_EQ(stored("timestamp", "omessage"), "off");
    EXPECT_EQ(stored("beeping", "wmessage"), "off");
}

// Tri-state values: "on" and "off" in any case give 1 and 0. Anything else, "yes" and "1"
// included, gives 2, the default.
TEST_F(WindowOptionsTest, StoredValuesReadAsTheRulesSay)
{
    WindowRecord rec;
    rec.type = kWinChannel;
    rec.name = "#read";
    struct Tri {
        const char* value;
        int read;
    } tri[] = {{"on", 1}, {"ON", 1}, {"off", 0}, {"Off", 0}, {"yes", 2}, {"", 2}, {"1", 2}};
    for (const Tri& t : tri) {
        SCOPED_TRACE(t.value);
        store("flashing", "#read", t.value);
        EXPECT_EQ(win_flash_stored(&rec), t.read);
    }
    // Spacing accepts 0 to 3. Out-of-range numbers ("5", "10"), non-numbers and empty all read as
    // 2.
    struct Spacing {
        const char* value;
        int read;
    } spacing[] = {{"0", 0}, {"1", 1}, {"3", 3}, {"2", 2}, {"5", 2}, {"x", 2}, {"", 2}, {"10", 2}};
    for (const Spacing& s : spacing) {
        SCOPED_TRACE(s.value);
        store("spacing", "#read", s.value);
        EXPECT_EQ(win_spacing_stored(&rec), s.read);
    }
    // Any value at all keeps a window on top.
    store("ontop", "#read", "yes");
    // On top is not tri-state: any non-empty value gives 1.
    EXPECT_EQ(win_ontop_stored(&rec), 1);
    store("ontop", "#read", nullptr);
    EXPECT_EQ(win_ontop_stored(&rec), 0);
}

TEST_F(WindowOptionsTest, SpacingOutsideTheChoicesIsTheDefaultAndStoresNothing)
{
    // The spacing items 280 to 283 set the values 0 to 3. Choosing 283 stores "3" and ticks it.
    WindowRecord* chan = window_test_open("#space", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    choose(chan, 283);
    EXPECT_EQ(chan->spacing, 3);
    EXPECT_EQ(stored("spacing", "#space"), "3");
    EXPECT_TRUE(sys_item(chan, 283)->isChecked());

    // Setting 5 falls outside the choices. The record takes the default 2, the key is removed, and
    // the default item 282 is ticked.
    win_set_spacing(chan->hwnd.get(), 5);
    EXPECT_EQ(chan->spacing, 2);
    EXPECT_EQ(stored("spacing", "#space"), "");
    EXPECT_TRUE(sys_item(chan, 282)->isChecked());
    for (int id : {280, 281, 283})
        EXPECT_FALSE(sys_item(chan, id)->isChecked());

    // Zero is a real choice: it is stored as "0" rather than treated as the default.
    choose(chan, 280);
    EXPECT_EQ(stored("spacing", "#space"), "0");
    EXPECT_TRUE(sys_item(chan, 280)->isChecked());
    EXPECT_FALSE(sys_item(chan, 282)->isChecked());
}

// The events list is read positionally as joins, parts, quits, kicks, modes, topics, ctcps, nicks.
// In "1,2,3,1,9,9,2,4", parts is 2 and nicks is 4. The 9s fill the modes and topics slots, which
// this test doesn't check.
TEST_F(WindowOptionsTest, ANewWindowTakesItsRememberedOptions)
{
    store("beeping", "#back", "off");
    store("flashing", "#back", "on");
    store("timestamp", "#back", "on");
    store("spacing", "#back", "3");
    store("tracking", "#back", "on");
    store("events", "#back", "1,2,3,1,9,9,2,4");
    WindowRecord* chan = window_test_open("#back", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    EXPECT_EQ(chan->beep, 0);
    EXPECT_EQ(chan->flash, 1);
    EXPECT_EQ(chan->timestamp, 1);
    EXPECT_EQ(chan->spacing, 3);
    EXPECT_EQ(chan->track_urls, 1);
    // Event choices live in the channel's membership data, not on the window record.
    const ChannelMembership* m = chan_membership(chan);
    EXPECT_EQ(m->show_joins_in, 1);
    EXPECT_EQ(m->show_parts_in, 2);
    EXPECT_EQ(m->show_quits_in, 3);
    EXPECT_EQ(m->show_kicks_in, 1);
    EXPECT_EQ(m->show_ctcps_in, 2);
    EXPECT_EQ(m->show_nicks_in, 4);
    // The menu shows them ticked.
    EXPECT_TRUE(sys_item(chan, 299)->isChecked());
    EXPECT_TRUE(sys_item(chan, 301)->isChecked());
    EXPECT_TRUE(sys_item(chan, 263)->isChecked());
    EXPECT_TRUE(sys_item(chan, 283)->isChecked());
    EXPECT_TRUE(sys_item(chan, 279)->isChecked());

    // A window with nothing stored has the defaults.
    WindowRecord* fresh = window_test_open("#fresh", kWinChannel, 0, conn);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->beep, 2);
    EXPECT_EQ(fresh->flash, 2);
    EXPECT_EQ(fresh->timestamp, 2);
    EXPECT_EQ(fresh->spacing, 2);
    EXPECT_EQ(fresh->track_urls, 0);
    EXPECT_EQ(chan_membership(fresh)->show_joins_in, 0);
}

// ---- Effective beep and flash ----

TEST_F(WindowOptionsTest, DefaultBeepFollowsTheOptionOfTheWindowsKind)
{
    // An own value of 0 or 1 wins. A value of 2 falls back to the option for the window's kind:
    // channels use the channel option, private and message queries the private option, and DCC
    // chats the chat option. File servers, status and custom windows give 0 even when their own
    // value is 1.
    struct Case {
        int type;
        int subtype;
        int own;
        int channel_opt, query_opt, chat_opt;
        int want;
    } cases[] = {
        {kWinChannel, 0, 2, 1, 0, 0, 1},
        {kWinChannel, 0, 2, 0, 1, 1, 0},
        {kWinChannel, 0, 0, 1, 1, 1, 0},  // its own "off" wins
        {kWinChannel, 0, 1, 0, 0, 0, 1},
        {kWinQuery, kQueryPrivate, 2, 1, 0, 1, 0},
        {kWinQuery, kQueryMessages, 2, 0, 1, 0, 1},
        {kWinQuery, kQueryDccChat, 2, 1, 1, 0, 0},
        {kWinQuery, kQueryDccChat, 2, 0, 0, 1, 1},
        {kWinQuery, kQueryFserve, 2, 1, 1, 1, 0},
        {kWinStatus, 0, 1, 1, 1, 1, 0},
        {kWinCustom, 0, 1, 1, 1, 1, 0},
    };
    // One opened window is retyped for each case instead of opening one window per kind.
    WindowRecord* rec = window_test_open("#eff", kWinChannel, 0, conn);
    ASSERT_TRUE(rec);
    // Restored afterwards, so the window is again the channel it was opened as when the fixture
    // resets.
    const int saved_type = rec->type, saved_sub = rec->subtype;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype) + "/" + std::to_string(c.own));
        rec->type = c.type;
        rec->subtype = c.subtype;
        rec->beep = c.own;
        rec->flash = c.own;
        // Beep and flash get the same values, so both functions must give the same answer in every
        // case.
        opt_set(OPT_BEEP_CHANNEL_MESSAGES, c.channel_opt);
        opt_set(OPT_BEEP_PRIVATE_MESSAGES, c.query_opt);
        opt_set(OPT_BEEP_CHAT_MESSAGES, c.chat_opt);
        opt_set(OPT_FLASH_CHANNEL_MESSAGES, c.channel_opt);
        opt_set(OPT_FLASH_PRIVATE_MESSAGES, c.query_opt);
        opt_set(OPT_FLASH_CHAT_MESSAGES, c.chat_opt);
        EXPECT_EQ(display_beep_setting(rec), c.want);
        EXPECT_EQ(display_flash_setting(rec), c.want);
    }
    rec->type = saved_type;
    rec->subtype = saved_sub;
}

// ---- Tracking ----

TEST_F(WindowOptionsTest, TrackingAsksBeforeItTurnsOnAndNotBeforeItTurnsOff)
{
    // Turning tracking on asks first. Answering no leaves the value 0, stores nothing and leaves
    // the item unticked.
    WindowRecord* query = window_test_open("erin", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    std::string asked;
    answer_next_question(false, &asked);
    choose(query, 279);
    // The question's title and prompt come from two entries of the numbered texts.
    EXPECT_EQ(asked, std::string(text_load_string(6168)) + "|" + text_load_string(6169));
    EXPECT_EQ(query->track_urls, 0);
    EXPECT_EQ(stored("tracking", "erin"), "");
    EXPECT_FALSE(sys_item(query, 279)->isChecked());

    // Answering yes turns tracking on and stores "on".
    answer_next_question(true, nullptr);
    choose(query, 279);
    EXPECT_EQ(query->track_urls, 1);
    EXPECT_EQ(stored("tracking", "erin"), "on");
    EXPECT_TRUE(sys_item(query, 279)->isChecked());

    // Off again: no question (a question now would hang the test).
    choose(query, 279);
    EXPECT_EQ(query->track_urls, 0);
    EXPECT_EQ(stored("tracking", "erin"), "");
    EXPECT_FALSE(sys_item(query, 279)->isChecked());
}

// ---- Events ----

TEST_F(WindowOptionsTest, EventNumbersParseUpToEightWithOneCharacterBetween)
{
    // Up to kWinEventCount numbers, read with exactly one separator character of any kind between
    // them. Parsing stops where a number is expected but no digit comes, and later slots stay
    // zero: "1,,3" keeps only 1, and "x,1" keeps nothing. Numbers past the eighth are ignored, and
    // a very long number reads as 999999.
    struct Case {
        const char* text;
        int want[kWinEventCount];
    } cases[] = {
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1;2 3", {1, 2, 3, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"4", {4, 0, 0, 0, 0, 0, 0, 0}},
        {"1,,3", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"x,1", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"99999999999999999999,1", {999999, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // got starts uninitialised, so the parser must write all eight slots, zeros included.
        int got[kWinEventCount];
        win_events_parse(c.text, got);
        EXPECT_EQ(std::vector<int>(got, got + kWinEventCount), std::vector<int>(c.want, c.want + kWinEventCount));
    }
}

// Saving writes all eight numbers joined by commas, and saving twice gives the same text. When
// every number is zero, the key is removed rather than written as zeros.
TEST_F(WindowOptionsTest, EventSettingsSaveAllEightNumbersAndDropAllZero)
{
    // Modes and topics stored earlier come back with the window.
    store("events", "#ev", "0,0,0,0,7,8,0,0");
    // Modes and topics sit in positions 5 and 6, so "0,0,0,0,7,8,0,0" gives 7 and 8.
    WindowRecord* chan = window_test_open("#ev", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    EXPECT_EQ(chan_membership(chan)->show_modes_in, 7);
    EXPECT_EQ(chan_membership(chan)->show_topics_in, 8);
    chan_membership(chan)->show_joins_in = 2;
    chan_membership(chan)->show_nicks_in = 4;
    win_events_save(chan);
    EXPECT_EQ(stored("events", "#ev"), "2,0,0,0,7,8,0,4");
    win_events_save(chan);  // saving twice changes nothing
    EXPECT_EQ(stored("events", "#ev"), "2,0,0,0,7,8,0,4");

    // Zeroes joins, nicks and modes through a list of member pointers. Topics stays at 8, so the
    // key is still written.
    for (int ChannelMembership::*field : {&ChannelMembership::show_joins_in, &ChannelMembership::show_nicks_in,
                                          &ChannelMembership::show_modes_in})
        chan_membership(chan)->*field = 0;
    win_events_save(chan);
    EXPECT_EQ(stored("events", "#ev"), "0,0,0,0,0,8,0,0");
    chan_membership(chan)->show_topics_in = 0;
    win_events_save(chan);
    EXPECT_EQ(stored("events", "#ev"), "");

    // The global set: loaded into the membership settings, saved back.
    store("events", "default", "1,1,2,1,1,2,1,3");
    win_events_load_default();
    EXPECT_EQ(membership_settings.joins_in, 1);
    EXPECT_EQ(membership_settings.quits_in, 2);
    EXPECT_EQ(membership_settings.modes_in, 1);
    EXPECT_EQ(membership_settings.topics_in, 2);
    EXPECT_EQ(membership_settings.ctcps_in, 1);
    EXPECT_EQ(membership_settings.nicks_in, 3);
    membership_settings.parts_in = 2;
    membership_settings.topics_in = 0;
    // Null saves the global set: parts becomes 2 and topics becomes 0.
    win_events_save(nullptr);
    EXPECT_EQ(stored("events", "default"), "1,2,2,1,1,0,1,3");
    store("events", "default", nullptr);
    win_events_load_default();
    EXPECT_EQ(membership_settings.joins_in, 0);
    EXPECT_EQ(membership_settings.nicks_in, 0);
}

TEST_F(WindowOptionsTest, EventsChosenInTheChannelsDialogAreRememberedForItsNextWindow)
{
    // Item 285 opens the modal events dialog. OK stores the choice, cancel keeps the previous key,
    // and choosing 0 for everything then OK removes the key.
    WindowRecord* chan = window_test_open("#evd", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    struct Step {
        bool ok;
        int joins;
        const char* stored;
    } steps[] = {{true, 4, "4,0,0,0,0,0,0,0"}, {false, 1, "4,0,0,0,0,0,0,0"}, {true, 0, ""}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.joins);
        bool shown = false;
        // Polls every 10 ms until the events dialog is the active modal widget, because choose
        // blocks inside the dialog's own loop. shown proves the callback ran. Captures by
        // reference are valid because choose returns only after the dialog closes.
        std::function<void()> act;
        act = [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != "events_dialog") {
                QTimer::singleShot(10, act);
                return;
            }
            shown = true;
            auto* joins = d->findChild<QComboBox*>("joins");
            ASSERT_TRUE(joins);
            // Selects by the item's data, so the joins value is chosen whatever order the list
            // has.
            joins->setCurrentIndex(joins->findData(st.joins));
            QTest::mouseClick(d->findChild<QPushButton*>(st.ok ? "ok" : "cancel"), Qt::LeftButton);
        };
        QTimer::singleShot(10, act);
        choose(chan, 285);
        ASSERT_TRUE(shown);
        EXPECT_EQ(stored("events", "#evd"), st.stored);
    }
    // A new window of the channel takes the stored choice.
    store("events", "#evd", "2,0,0,0,0,0,0,0");
    win_close(chan->hwnd.get());
    window_test_pump();
    WindowRecord* again = window_test_open("#evd", kWinChannel, 0, conn);
    ASSERT_TRUE(again);
    EXPECT_EQ(chan_membership(again)->show_joins_in, 2);
}

TEST_F(WindowOptionsTest, TheMdiFramesOwnSystemMenuReachesTheOptions)
{
    WindowRecord* chan = window_test_open("#mdi", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    // The channel opens inside an MDI frame, and that frame's own system menu must also carry the
    // options.
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(chan->hwnd.get()));
    ASSERT_TRUE(frame);
    // Opening the menu a second time must not add a second beep submenu. Round 0 chooses 298 (on),
    // and round 1 chooses 299 (off).
    for (int round = 0; round < 2; ++round) {  // the menu opened twice keeps one set of entries
        SCOPED_TRACE(round);
        ASSERT_TRUE(window_test_click_system_icon(frame));
        QMenu* sys = frame->systemMenu();
        ASSERT_TRUE(sys && sys->isVisible());
        QMenu* beep = nullptr;
        int beep_menus = 0;
        for (QAction* a : sys->actions())
            if (a->menu() && a->menu()->property("titleId").toInt() == 6125) {
                beep = a->menu();
                ++beep_menus;
            }
        ASSERT_TRUE(beep);
        EXPECT_EQ(beep_menus, 1);
        QTest::mouseClick(sys, Qt::LeftButton, {}, sys->actionGeometry(beep->menuAction()).center());
        window_test_pump();
        // Opened by hand when the click didn't open it, as in choose.
        if (!beep->isVisible())
            beep->popup(sys->mapToGlobal(sys->actionGeometry(beep->menuAction()).topRight()));
        window_test_pump();
        QAction* item = nullptr;
        for (QAction* a : beep->actions())
            if (win_sysmenu_action_id(a) == (round == 0 ? 298 : 299))
                item = a;
        ASSERT_TRUE(item);
        QTest::mouseClick(beep, Qt::LeftButton, {}, beep->actionGeometry(item).center());
        window_test_pump();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        window_test_pump();
        EXPECT_EQ(chan->beep, round == 0 ? 1 : 0);
        EXPECT_EQ(stored("beeping", "#mdi"), round == 0 ? "on" : "off");
    }
}

// ---- On top ----

TEST_F(WindowOptionsTest, OnTopItemTogglesTheDesktopWindowAndItsKey)
{
    // After command 265 the window is no longer an MDI child. Its container frame is then a
    // top-level window whose on-top flag can be checked.
    WindowRecord* chan = window_test_open("#top", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    // On the desktop the item is offered.
    ASSERT_EQ(menu_sys_command(chan->hwnd.get(), 265), 1);
    window_test_pump();
    ASSERT_FALSE(win_is_mdi_child(chan->hwnd.get()));
    QWidget* frame = win_container(chan->hwnd.get());
    // Two full on/off rounds show the toggle repeats cleanly. Off removes the key instead of
    // storing "off".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose(chan, 261);
        EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(stored("ontop", "#top"), "on");
        EXPECT_TRUE(sys_item(chan, 261)->isChecked());
        choose(chan, 261);
        EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(stored("ontop", "#top"), "");
        EXPECT_FALSE(sys_item(chan, 261)->isChecked());
    }
}

// ---- System commands ----

TEST_F(WindowOptionsTest, SystemCommandRangeLeavesGapsAndOtherWindowsAlone)
{
    // Ids from 250 to 306 belong to the window except for gaps: 252, 255, 259 and 260 are
    // rejected. Ids outside the range, zero and negatives are rejected too.
    WindowRecord* chan = window_test_open("#sys", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    struct Case {
        int id;
        int ours;
    } cases[] = {{249, 0}, {250, 1}, {251, 1}, {252, 0}, {255, 0}, {259, 0}, {260, 0},
                 {261, 1}, {285, 1}, {306, 1}, {307, 0}, {0, 0},   {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(menu_is_sys_command(chan->hwnd.get(), c.id), c.ours);
    }
    // Running a command returns 0 for a gap id, for a null window, or for a widget that isn't one
    // of the program's windows.
    EXPECT_EQ(menu_sys_command(chan->hwnd.get(), 252), 0);
    EXPECT_EQ(menu_sys_command(nullptr, 261), 0);
    QWidget stranger;
    EXPECT_EQ(menu_is_sys_command(&stranger, 261), 0);
    EXPECT_EQ(menu_sys_command(&stranger, 298), 0);
}

TEST_F(WindowOptionsTest, PositionAndLoggingItemsReachTheirSettings)
{
    // 257 saves the position under the window's name in the windows section, and saving again
    // keeps it. 250 removes it. 292 and 293 set and remove the default for channel windows under
    // "wdchannel".
    WindowRecord* chan = window_test_open("#pos", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    struct Case {
        int id;
        const char* key;
        bool stored_after;
    } cases[] = {
        {257, "#pos", true},        // save the position
        {257, "#pos", true},        // again
        {250, "#pos", false},       // reset: the saved one goes
        {292, "wdchannel", true},   // the default of channel windows
        {293, "wdchannel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        choose(chan, c.id);
        EXPECT_EQ(!stored("windows", c.key).empty(), c.stored_after);
    }
    // Logging on and off from the menu, into this test's own log folder.
    struct LogDirBack {
        std::string saved = main_settings.log_dir;
        ~LogDirBack() { main_settings.log_dir = saved; }
    } log_back;
    // Points logging inside the temporary settings directory so log files are created there. 294
    // turns logging on and 295 off.
    main_settings.log_dir = settings_dir + "logs/";
    std::filesystem::create_directories(main_settings.log_dir);
    choose(chan, 294);
    EXPECT_NE(chan->logging, 0);
    choose(chan, 295);
    EXPECT_EQ(chan->logging, 0);
}

TEST_F(WindowOptionsTest, ClearBufferItemEmptiesOnlyThatWindow)
{
    // Both windows get a line, so the check shows that clearing leaves the other buffer alone.
    WindowRecord* a = window_test_open("#clr", kWinChannel, 0, conn);
    WindowRecord* b = window_test_open("#keep", kWinChannel, 0, conn);
    ASSERT_TRUE(a && b);
    for (WindowRecord* r : {a, b})
        print_line(r->hwnd.get(), std::string_view("some text"), 1u);
    ASSERT_TRUE(a->lines && b->lines);
    // Item 251 clears the buffer: a's line buffer pointer becomes null and b's stays set.
    choose(a, 251);
    EXPECT_FALSE(a->lines);
    EXPECT_TRUE(b->lines);
}

TEST_F(WindowOptionsTest, TimestampCommandGoesThroughTheWindowsOption)
{
    WindowRecord* chan = window_test_open("#ts", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    ASSERT_TRUE(chan->editbox.get());
    // The command runs from the edit box on Return. Its effect must go through the same option
    // path as the menu: the value is set, the key is stored and item 263 is ticked.
    edit_set_text(chan->editbox, "/timestamp -a on");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(chan->editbox.get(), &down);
    window_test_pump();
    EXPECT_EQ(chan->timestamp, 1);
    EXPECT_EQ(stored("timestamp", "#ts"), "on");
    EXPECT_TRUE(sys_item(chan, 263)->isChecked());
    EXPECT_FALSE(sys_item(chan, 262)->isChecked());
}

}  // namespace
