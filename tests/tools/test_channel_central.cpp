// Channel central: /channel asks the server for the ban list and the dialog
// opens when the protocol layer has taken the reply; its buttons remove and
// edit entries and its OK sends the topic and mode changes. The server's
// lines go through the real protocol handling; what the program sends is
// read from the wire.
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "app/frame_proc.h"
#include "commands/member_commands.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "irc/chat_test_support.h"
#include "irc/dispatch/modes.h"
#include "irc/lists/ban_lists.h"
#include "irc/lists/channel_central_request.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "tools/help_capture.h"
#include "tools/channel_central.h"
#include "tools/channel_central_dialog.h"

namespace {

bool pump_until(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class ChannelCentral : public ChatLink {
protected:
    void SetUp() override
    {
        ChatLink::SetUp();
        irc_dispatch_install();
        frame_proc_install();
        app_messages_set_frame(nullptr);
        channel_central_install();
        chat_channel_central_open = chan_central_channel_command;
        chan_central_dialog_hook = chan_central_dialog_object;
        beep_play_hook = [](int) {};
        line(":srv 005 me PREFIX=(ohv)@%+ CHANMODES=beI,k,l,imnpst EXCEPTS INVEX :are supported");
        room = open("#room");
        chat_current = room;
        line(":srv 353 me = #room :@me bob");
        line(":srv 324 me #room +ntk sesame");
        line(":srv 332 me #room :the old topic");
    }
    void TearDown() override
    {
        if (QDialog* d = shown_top_level<QDialog>("channelCentral")) d->reject();
        channel_central_uninstall();
        ChatLink::TearDown();
    }
    void line(const std::string& text) { irc_dispatch_line(text, conn); }

    // /channel in the channel window.
    int channel_command() { return run({"channel"}, cmd_channel); }

    // Acts on the dialog once it is shown; true when it was.
    bool when_shown(std::function<void(QDialog*)> steps, const std::function<void()>& trigger, int ms = 5000)
    {
        bool ran = false;
        std::function<void()> act = [&] {
            QDialog* d = shown_top_level<QDialog>("channelCentral");
            if (!d || !d->isVisible() || QApplication::activeModalWidget() != d) {
                if (!ran) QTimer::singleShot(5, act);
                return;
            }
            ran = true;
            steps(d);
            if (QDialog* still = shown_top_level<QDialog>("channelCentral")) still->reject();
        };
        QTimer::singleShot(0, act);
        trigger();
        pump_until([&] { return ran && !shown_top_level<QDialog>("channelCentral"); }, ms);
        return ran;
    }
    // The ban list reply of `count` masks (mask N set by op at time 1000000000 + N).
    void ban_reply(const std::string& channel, int count)
    {
        for (int i = 1; i <= count; ++i)
            line(":srv 367 me " + channel + " m" + std::to_string(i) + "!*@* op!o@h " +
                 std::to_string(1000000000 + i));
        line(":srv 368 me " + channel + " :End of Channel Ban List");
    }
    static QTreeWidget* list(QDialog* d) { return qobject_cast<QTreeWidget*>(dlg_item(d, kCentralList)); }
    static QPushButton* button(QDialog* d, int id) { return qobject_cast<QPushButton*>(dlg_item(d, id)); }
    static QCheckBox* box(QDialog* d, int id) { return qobject_cast<QCheckBox*>(dlg_item(d, id)); }
    static std::vector<std::string> masks(QDialog* d)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list(d)->topLevelItemCount(); ++i)
            out.push_back(list(d)->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    // A line shown in the status or the channel window.
    bool status_has(const std::string& pattern) const
    {
        for (const std::string& l : chat_status)
            if (std::regex_search(l, std::regex(pattern))) return true;
        for (const ChatShown& l : chat_shown)
            if (std::regex_search(l.text, std::regex(pattern))) return true;
        return false;
    }

    WindowRecord* room = nullptr;
};

TEST_F(ChannelCentral, TheChannelCommandAsksForTheBansAndTheDialogOpensWhenTheReplyEnds)
{
    wire.clear();
    EXPECT_EQ(channel_command(), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room +b\n"}));
    EXPECT_TRUE(status_has("#room Kanalının Bilgisi istendi")) << chat_status.size();
    // Another channel's list ending neither opens the dialog nor is hidden.
    line(":srv 368 me #other :End of Channel Ban List");
    pump_until([] { return false; }, 50);
    EXPECT_EQ(shown_top_level<QDialog>("channelCentral"), nullptr);
    EXPECT_TRUE(status_has("#other"));

    std::vector<std::string> shown;
    std::string label, second_column, topic;
    bool t_checked = false, key_on = false, may_remove = false;
    const bool opened = when_shown(
        [&](QDialog* d) {
            shown = masks(d);
            label = qobject_cast<QLabel*>(dlg_item(d, kCentralLabel))->text().toStdString();
            second_column = list(d)->topLevelItem(0)->text(1).toStdString();
            topic = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->currentText().toStdString();
            t_checked = box(d, kCentralTopicLock)->isChecked();
            key_on = box(d, kCentralKeyOn)->isChecked();
            list(d)->topLevelItem(0)->setSelected(true);
            may_remove = button(d, kCentralRemove)->isEnabled();
        },
        [&] { ban_reply("#room", 3); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, (std::vector<std::string>{"m1!*@*", "m2!*@*", "m3!*@*"}));
    EXPECT_EQ(label, "Yasaklar:");
    // The set time is shown as a date, not as the number the server sent.
    EXPECT_EQ(second_column.find("1000000001"), std::string::npos) << second_column;
    EXPECT_EQ(second_column.rfind("op (o@h) ", 0), 0u) << second_column;
    EXPECT_EQ(topic, "the old topic");
    EXPECT_TRUE(t_checked);
    EXPECT_TRUE(key_on);
    EXPECT_TRUE(may_remove);
    // The request is over: the next /channel asks again.
    EXPECT_EQ(conn->pending_window.data(), nullptr);
    EXPECT_EQ(conn->pending_replies, nullptr);
}

// The entries of the list fetched for the dialog are not shown one by one in
// the status window; another channel's list meanwhile is, and so is the
// next list of the channel once the request is over.
TEST_F(ChannelCentral, TheFetchedListIsTakenInSilently)
{
    EXPECT_EQ(channel_command(), 1);
    chat_status.clear();
    chat_shown.clear();
    line(":srv 367 me #other o1!*@* op!o@h 1000000000");
    EXPECT_TRUE(status_has("#other o1!\\*@\\* set by op!o@h"));
    const bool opened = when_shown([](QDialog*) {}, [&] { ban_reply("#ROOM", 2); });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(status_has("m1!")) << chat_status.size();
    EXPECT_FALSE(status_has("m2!"));
    EXPECT_EQ(strlist_count(room->chan_lists[0]), 2);
    line(":srv 367 me #room m3!*@* op!o@h 1000000003");
    EXPECT_TRUE(status_has("#room m3!\\*@\\* set by op!o@h"));
}

TEST_F(ChannelCentral, AListEndThatNeverComesKeepsOneRequestUntilItsTimeRunsOut)
{
    wire.clear();
    EXPECT_EQ(channel_command(), 1);
    chat_status.clear();
    chat_shown.clear();
    // Asked again while waiting: no second request, the seconds are shown.
    EXPECT_EQ(channel_command(), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room +b\n"}));
    EXPECT_TRUE(status_has("10 saniye bekleniyor"));
    for (int i = 0; i < kChanCentralWait - 1; ++i) conn_pending_release(conn);
    EXPECT_EQ(channel_command(), 1);
    EXPECT_EQ(sent().size(), 1u);
    // Its last second: the request is forgotten and the next /channel asks
    // anew, whose end then opens the dialog.
    conn_pending_release(conn);
    conn_pending_release(conn);
    EXPECT_EQ(conn->pending_window.data(), nullptr);
    EXPECT_EQ(channel_command(), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room +b\n", "MODE #room +b\n"}));
    EXPECT_TRUE(when_shown([](QDialog*) {}, [&] { ban_reply("#room", 1); }));
}

TEST_F(ChannelCentral, ACompleteStoredListOpensAtOnceWithoutAsking)
{
    ban_reply("#room", 2);
    wire.clear();
    std::vector<std::string> shown;
    ASSERT_TRUE(when_shown([&](QDialog* d) { shown = masks(d); }, [&] { channel_command(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"m1!*@*", "m2!*@*"}));
    EXPECT_TRUE(sent().empty()) << wire.all();
    // While it is shown, /channel only brings it forward.
    bool inner_sent = true;
    ASSERT_TRUE(when_shown(
        [&](QDialog*) {
            channel_command();
            inner_sent = !sent().empty();
        },
        [&] { channel_command(); }));
    EXPECT_FALSE(inner_sent);
}

TEST_F(ChannelCentral, RemovingSelectedBansSendsAtMostTheServersCountALine)
{
    struct Case {
        const char* what;
        const char* isupport;  // extra 005 tokens
        std::vector<std::string> lines;
    } cases[] = {
        {"no count sent: three a line", "",
         {"MODE #room -bbb m1!*@* m2!*@* m3!*@*\n", "MODE #room -bbb m4!*@* m5!*@* m6!*@*\n", "MODE #room -b m7!*@*\n",
          "MODE #room +b\n"}},
        {"the server's count", "MODES=4",
         {"MODE #room -bbbb m1!*@* m2!*@* m3!*@* m4!*@*\n", "MODE #room -bbb m5!*@* m6!*@* m7!*@*\n",
          "MODE #room +b\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.isupport) line(std::string(":srv 005 me ") + c.isupport + " :are supported");
        ban_reply("#room", 7);
        wire.clear();
        bool list_buttons_off = false;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                list(d)->selectAll();
                QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
                list_buttons_off = !button(d, kCentralBansButton)->isEnabled();
            },
            [&] { channel_command(); }));
        EXPECT_EQ(sent(), c.lines);
        EXPECT_TRUE(list_buttons_off) << "the list buttons wait for the new reply";
    }
}

// A server that sends a ban's time without its setter (the mask, then the
// number): the mask stands alone in its column, the number in the next, and
// Remove sends the masks themselves. The number was read as the entry's time
// across the tab, so the date joined the mask and two such bans went as
// "-bb m1 Sep", lifting one ban and naming a month as the other.
TEST_F(ChannelCentral, ABanWithATimeButNoSetterKeepsItsMaskApart)
{
    line(":srv 367 me #room m1!*@* 1000000001");
    line(":srv 367 me #room m2!*@* 1000000002");
    line(":srv 367 me #room m3!*@* op!o@h 1000000003");
    line(":srv 368 me #room :End of Channel Ban List");
    wire.clear();
    std::vector<std::string> shown_masks, shown_rest;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            for (int i = 0; i < list(d)->topLevelItemCount(); ++i) {
                shown_masks.push_back(list(d)->topLevelItem(i)->text(0).toStdString());
                shown_rest.push_back(list(d)->topLevelItem(i)->text(1).toStdString());
            }
            list(d)->selectAll();
            QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    ASSERT_EQ(shown_masks.size(), 3u);
    EXPECT_EQ(shown_masks[0], "m1!*@*");
    EXPECT_EQ(shown_masks[1], "m2!*@*");
    EXPECT_EQ(shown_rest[0], "1000000001");
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room -bbb m1!*@* m2!*@* m3!*@*\n", "MODE #room +b\n"}));

    // The entry text alone: a number right after the tab is the setter's
    // place, not a time; a time after the setter is still formatted.
    struct Text {
        const char* entry;
        bool unchanged;
    } texts[] = {
        {"m!*@*\t1000000000", true},
        {"m!*@*\top 1000000000", false},
        {"m!*@*\top (o@h) 1000000000", false},
        {"1000000000", true},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.entry);
        const std::string shown = chan_central_line_text(t.entry, kCentralBans, "#room", conn);
        EXPECT_EQ(shown == t.entry, t.unchanged) << shown;
        EXPECT_EQ(shown.substr(0, shown.find('\t')), std::string(t.entry).substr(0, std::string(t.entry).find('\t')))
            << "the mask stays as it is";
    }
}

// A ban whose mask holds a tab (a server takes a ban on a real name with
// one) shows its whole mask apart from its setter, and Remove lifts it by
// the whole mask. The mask ended at its tab before: the rest went to the
// setter's column and Remove sent a mask the server does not hold, so the
// ban could not be lifted from the dialog.
TEST_F(ChannelCentral, AMaskHoldingATabIsShownAndRemovedWhole)
{
    line(":srv 367 me #room r:a\tb* op!o@h 1000000001");
    line(":srv 367 me #room m!*@* op!o@h 1000000002");
    line(":srv 368 me #room :End of Channel Ban List");
    wire.clear();
    std::vector<std::string> masks, rest, sent_by_edit;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            for (int i = 0; i < list(d)->topLevelItemCount(); ++i) {
                masks.push_back(list(d)->topLevelItem(i)->text(0).toStdString());
                rest.push_back(list(d)->topLevelItem(i)->text(1).toStdString());
            }
            // Only its unban time edited: the mask left as shown is no new
            // mask, and no MODE line goes.
            QTimer::singleShot(0, [] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* e = qobject_cast<QDialog*>(w);
                    if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                    qobject_cast<QCheckBox*>(dlg_item(e, kCentralEditTimed))->setChecked(true);
                    qobject_cast<QComboBox*>(dlg_item(e, kCentralEditMinutes))->setEditText("5");
                    QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
                }
            });
            list(d)->setCurrentItem(list(d)->topLevelItem(0));
            list(d)->topLevelItem(0)->setSelected(true);
            QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
            pump_until([&] { return list(d)->topLevelItemCount() == 2; }, 2000);
            sent_by_edit = sent();
            wire.clear();
            list(d)->selectAll();
            QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0], "r:a\tb*");
    EXPECT_EQ(rest[0].rfind("op (o@h) ", 0), 0u) << rest[0];
    EXPECT_TRUE(sent_by_edit.empty()) << sent_by_edit.front();
    EXPECT_GT(chan_timed_ban_find("#room", "r:a\tb*", conn), 240);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room -bb r:a\tb* m!*@*\n", "MODE #room +b\n"}));
}

// Long masks on a server that takes many a line: the lines are also kept
// within the protocol's 510 bytes, where five masks of 108 bytes made one
// line of 570 that the server cut (or refused, closing the connection).
TEST_F(ChannelCentral, RemovingLongMasksKeepsEachLineWithinTheProtocolsLength)
{
    struct Cut {
        const char* what;
        std::vector<std::size_t> sizes;  // the masks' lengths
        int per_line;
        std::vector<std::size_t> per_sent_line;
    } cuts[] = {
        {"two fill a line to 510 bytes exactly", {248, 249}, 3, {2}},
        {"one byte more ends the line", {248, 250}, 3, {1, 1}},
        {"the server's count still ends a line", {10, 10, 10}, 2, {2, 1}},
        {"a mask too long for any line goes alone", {5, 600, 5}, 3, {1, 1, 1}},
        {"seven masks of 200 bytes", {200, 200, 200, 200, 200, 200, 200}, 6, {2, 2, 2, 1}},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> masks;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            masks.push_back(std::string(c.sizes[i] - 1, static_cast<char>('a' + i)) + "*");
        const std::vector<std::string> lines = chan_central_remove_lines("#c", kCentralBans, masks, c.per_line);
        ASSERT_EQ(lines.size(), c.per_sent_line.size());
        std::size_t next = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            std::string expected = "MODE #c -" + std::string(c.per_sent_line[l], 'b');
            for (std::size_t k = 0; k < c.per_sent_line[l]; ++k) expected += " " + masks[next++];
            EXPECT_EQ(lines[l], expected + "\n");
            if (c.per_sent_line[l] > 1) {
                EXPECT_LE(lines[l].size(), 511u);
            }
        }
    }

    // Through the dialog: five masks of 108 bytes on a server of five a line.
    line(":srv 005 me MODES=5 :are supported");
    std::vector<std::string> masks;
    for (int i = 1; i <= 5; ++i) {
        masks.push_back("uzun" + std::to_string(i) + std::string(97, 'x') + "!*@h.tr");
        line(":srv 367 me #room " + masks.back() + " op!o@h 1000000000");
    }
    line(":srv 368 me #room :End of Channel Ban List");
    wire.clear();
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            list(d)->selectAll();
            QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    std::vector<std::string> removed;
    for (const std::string& l : sent()) {
        if (l == "MODE #room +b\n") continue;
        EXPECT_LE(l.size(), 511u) << l;
        std::istringstream words(l);
        std::string word;
        for (int w = 0; words >> word; ++w)
            if (w >= 3) removed.push_back(word);
    }
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, masks);
}

// Bans set on nicks that are in Latin-5: the list shows each mask as the
// channel's text shows it, and Remove and Edit send the mask's own bytes,
// which the server knows, so such a ban can be lifted from the dialog; an
// edit that leaves the mask as shown changes nothing.
TEST_F(ChannelCentral, LegacyMasksShowAsLettersAndAreRemovedByTheirOwnBytes)
{
    line(":srv 367 me #room \xDEule!*@* op!o@h 1000000001");
    line(":srv 367 me #room \xC3\x87" "a\xC4\x9Fr\xC4\xB1!*@* op!o@h 1000000002");
    line(":srv 368 me #room :End of Channel Ban List");
    wire.clear();
    std::vector<std::string> shown;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            shown = masks(d);
            // The editor left as it came up: the mask stays, nothing is sent.
            QTimer::singleShot(0, [=] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* e = qobject_cast<QDialog*>(w);
                    if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                    QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
                }
            });
            list(d)->clearSelection();
            list(d)->setCurrentItem(list(d)->topLevelItem(0));
            list(d)->topLevelItem(0)->setSelected(true);
            QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
            EXPECT_TRUE(sent().empty()) << wire.all();
            list(d)->selectAll();
            QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"\xC3\x9Eule!*@*", "\xC3\x87" "a\xC4\x9Fr\xC4\xB1!*@*"}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room -bb \xDEule!*@* \xC3\x87" "a\xC4\x9Fr\xC4\xB1!*@*\n",
                                                "MODE #room +b\n"}));
}

TEST_F(ChannelCentral, TheListButtonsAskForTheirListAndShowItWhenItEnds)
{
    ban_reply("#room", 1);
    wire.clear();
    std::vector<std::string> excepts, bans_again;
    std::string label;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            QTest::mouseClick(button(d, kCentralExceptsButton), Qt::LeftButton);
            EXPECT_FALSE(button(d, kCentralInvitesButton)->isEnabled());
            line(":srv 348 me #room ex1!*@* op!o@h 1000000005");
            line(":srv 349 me #room :End of Channel Exception List");
            pump_until([&] { return masks(d).size() == 1 && masks(d)[0] == "ex1!*@*"; }, 2000);
            excepts = masks(d);
            label = qobject_cast<QLabel*>(dlg_item(d, kCentralLabel))->text().toStdString();
            EXPECT_TRUE(button(d, kCentralInvitesButton)->isEnabled());
            // Bans are complete: shown again without asking.
            QTest::mouseClick(button(d, kCentralBansButton), Qt::LeftButton);
            pump_until([&] { return masks(d).size() == 1 && masks(d)[0] == "m1!*@*"; }, 2000);
            bans_again = masks(d);
        },
        [&] { channel_command(); }));
    EXPECT_EQ(excepts, (std::vector<std::string>{"ex1!*@*"}));
    EXPECT_EQ(label, "İstisnalar:");
    EXPECT_EQ(bans_again, (std::vector<std::string>{"m1!*@*"}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room +e\n"}));
}

// The setter column starts 14 pixels past the widest mask of the list shown,
// measured again for every list: the setter never touches a mask, and a
// short list does not keep the width of a long one.
// While another list is being fetched, the entries of the list shown before
// are not offered to Remove or Edit as entries of the list asked for: a ban
// mask is never sent as an exception or an invitation to lift.
TEST_F(ChannelCentral, EntriesOfTheListShownBeforeAreNotRemovedFromTheListAskedFor)
{
    struct Case {
        const char* what;
        int button;
        std::string reply, end, mask, removal;
    } cases[] = {
        {"excepts", kCentralExceptsButton, ":srv 348 me #room ex1!*@* op!o@h 1000000005",
         ":srv 349 me #room :End of Channel Exception List", "ex1!*@*", "MODE #room -e ex1!*@*\n"},
        {"invites", kCentralInvitesButton, ":srv 346 me #room in1!*@* op!o@h 1000000006",
         ":srv 347 me #room :End of Channel Invite List", "in1!*@*", "MODE #room -I in1!*@*\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ban_reply("#room", 2);
        wire.clear();
        struct Seen {
            std::vector<std::string> while_waiting, after;
            bool remove_on = true, edit_on = true;
            std::vector<std::string> sent_while_waiting;
        } seen;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QTest::mouseClick(button(d, c.button), Qt::LeftButton);
                // The reply has not come: what the list shows is no entry
                // of the list asked for.
                seen.while_waiting = masks(d);
                list(d)->selectAll();
                if (list(d)->topLevelItemCount()) list(d)->setCurrentItem(list(d)->topLevelItem(0));
                seen.remove_on = button(d, kCentralRemove)->isEnabled();
                seen.edit_on = button(d, kCentralEdit)->isEnabled();
                QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
                seen.sent_while_waiting = sent();
                line(c.reply);
                line(c.end);
                pump_until([&] { return masks(d) == std::vector<std::string>{c.mask}; }, 2000);
                seen.after = masks(d);
                list(d)->selectAll();
                QTest::mouseClick(button(d, kCentralRemove), Qt::LeftButton);
            },
            [&] { channel_command(); }));
        EXPECT_TRUE(seen.while_waiting.empty()) << ::testing::PrintToString(seen.while_waiting);
        EXPECT_FALSE(seen.remove_on);
        EXPECT_FALSE(seen.edit_on);
        ASSERT_FALSE(seen.sent_while_waiting.empty());
        EXPECT_EQ(seen.sent_while_waiting.size(), 1u) << ::testing::PrintToString(seen.sent_while_waiting);
        EXPECT_EQ(seen.after, std::vector<std::string>{c.mask});
        // Once its reply is shown, the list's own entry is removed from it.
        ASSERT_GE(sent().size(), 2u);
        EXPECT_EQ(sent()[1], c.removal);
    }
}

TEST_F(ChannelCentral, TheDialogIsOfAFixedSizeThatHoldsItsControls)
{
    // Opened twice: each time it keeps the size its controls ask for, so
    // the window frame leaves no resize border along its bottom.
    ban_reply("#room", 3);
    for (int round = 0; round < 2; ++round) {
        QSize min, max, hint;
        EXPECT_TRUE(when_shown([&](QDialog* d) {
            min = d->minimumSize();
            max = d->maximumSize();
            hint = d->sizeHint();
        }, [&] { channel_command(); })) << round;
        EXPECT_EQ(min, max) << round;
        EXPECT_GE(min.height(), hint.height()) << round;
    }
}

TEST_F(ChannelCentral, TheSetterColumnStandsClearOfTheWidestMask)
{
    const std::string wide = "çok.uzun.bir.maske.ğüşiöç!*@*.example.org";
    line(":srv 367 me #room kısa!*@* op!o@h 1000000001");
    line(":srv 367 me #room " + wide + " op!o@h 1000000002");
    line(":srv 367 me #room i!*@* op!o@h 1000000003");
    line(":srv 368 me #room :End of Channel Ban List");
    line(":srv 348 me #room ex!*@* op!o@h 1000000005");
    line(":srv 349 me #room :End of Channel Exception List");
    struct Shown {
        int column = 0;
        int widest = 0;
    } bans, excepts, bans_again;
    auto measure = [](QTreeWidget* l) {
        Shown s;
        s.column = l->columnWidth(0);
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            s.widest = std::max(s.widest, l->fontMetrics().horizontalAdvance(l->topLevelItem(i)->text(0)));
        return s;
    };
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            bans = measure(list(d));
            QTest::mouseClick(button(d, kCentralExceptsButton), Qt::LeftButton);
            pump_until([&] { return masks(d) == std::vector<std::string>{"ex!*@*"}; }, 2000);
            excepts = measure(list(d));
            QTest::mouseClick(button(d, kCentralBansButton), Qt::LeftButton);
            pump_until([&] { return masks(d).size() == 3; }, 2000);
            bans_again = measure(list(d));
        },
        [&] { channel_command(); }));
    for (const Shown* s : {&bans, &excepts, &bans_again}) {
        ASSERT_GT(s->widest, 0);
        EXPECT_EQ(s->column, s->widest + 14);
    }
    EXPECT_LT(excepts.column, bans.column);
    EXPECT_EQ(bans_again.column, bans.column);
}

// The setter, the date and the timed-unban note are read whole: a line wider
// than the list is not cut with an ellipsis but scrolls sideways, and a short
// one still fills the list's width.
TEST_F(ChannelCentral, ALongSetterColumnScrollsInsteadOfBeingCut)
{
    struct Case {
        const char* what;
        std::string user_host;
        bool wider_than_list;
    };
    const Case cases[] = {
        {"a short setter", "o@h", false},
        {"a setter address wider than the list",
         "çok_uzun_kullanıcı@" + std::string(40, 'x') + ".bir.ağ.sunucusu.örnek.ışık.gösterge.example.org", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line(":srv 367 me #room kısa!*@* op!" + c.user_host + " 1000000001");
        line(":srv 367 me #room ikinci!*@* op!o@h 1000000002");
        line(":srv 368 me #room :End of Channel Ban List");
        chan_timed_ban_add("#room", "kısa!*@*", 3600, conn);
        struct Seen {
            int text_width = 0, column_width = 0, first_width = 0, viewport = 0, scroll_max = 0;
            bool note = false;
        } seen;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QTreeWidget* l = list(d);
                QTreeWidgetItem* item = l->topLevelItem(0);
                seen.note = item->text(1).contains("[Auto-unban in ");
                for (int i = 0; i < l->topLevelItemCount(); ++i)
                    seen.text_width =
                        std::max(seen.text_width, l->fontMetrics().horizontalAdvance(l->topLevelItem(i)->text(1)));
                seen.column_width = l->columnWidth(1);
                seen.first_width = l->columnWidth(0);
                seen.viewport = l->viewport()->width();
                seen.scroll_max = l->horizontalScrollBar()->maximum();
            },
            [&] { channel_command(); }));
        EXPECT_TRUE(seen.note);
        // The whole text fits its column (the cell's own margins included).
        EXPECT_GE(seen.column_width, seen.text_width + 8);
        if (c.wider_than_list) {
            EXPECT_GT(seen.first_width + seen.column_width, seen.viewport);
            EXPECT_GT(seen.scroll_max, 0);
        } else {
            // The rows still reach the list's right edge.
            EXPECT_GE(seen.first_width + seen.column_width, seen.viewport);
            EXPECT_EQ(seen.scroll_max, 0);
        }
        chan_timed_ban_remove("#room", "kısa!*@*", conn);
    }
}

TEST_F(ChannelCentral, EditingABanChangesItsMaskOrOnlyItsTimedUnban)
{
    ban_reply("#room", 2);
    wire.clear();
    // The entry editor is answered as it comes up.
    auto edit_with = [&](QDialog* d, int row, const std::string& mask, int minutes) {
        QTimer::singleShot(0, [=] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* e = qobject_cast<QDialog*>(w);
                if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                if (!mask.empty()) qobject_cast<QLineEdit*>(dlg_item(e, kCentralEditMask))->setText(QString::fromStdString(mask));
                qobject_cast<QCheckBox*>(dlg_item(e, kCentralEditTimed))->setChecked(minutes > 0);
                qobject_cast<QComboBox*>(dlg_item(e, kCentralEditMinutes))->setEditText(QString::number(minutes));
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
            }
        });
        list(d)->clearSelection();
        list(d)->setCurrentItem(list(d)->topLevelItem(row));
        list(d)->topLevelItem(row)->setSelected(true);
        QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
    };
    std::string timed_text;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            // Only the minutes: no MODE line; the ban is lifted later.
            edit_with(d, 0, "", 5);
            pump_until([&] { return list(d)->topLevelItemCount() == 2; }, 2000);
            for (int i = 0; i < list(d)->topLevelItemCount(); ++i)
                if (list(d)->topLevelItem(i)->text(0) == "m1!*@*")
                    timed_text = list(d)->topLevelItem(i)->text(1).toStdString();
            EXPECT_TRUE(sent().empty()) << wire.all();
            // A new mask: one line replacing it, then the list asked again.
            edit_with(d, 1, "new!*@*", 0);
        },
        [&] { channel_command(); }));
    EXPECT_GT(chan_timed_ban_find("#room", "m1!*@*", conn), 240);
    EXPECT_NE(timed_text.find("[Auto-unban in "), std::string::npos) << timed_text;
    EXPECT_EQ(sent(), (std::vector<std::string>{"MODE #room -b+b m2!*@* new!*@*\n", "MODE #room +b\n"}));
}

// The editor refuses a new mask no MODE line can carry, as it refuses an
// empty one: it stays open and nothing is sent; one that fits is taken.
TEST_F(ChannelCentral, TheEntryEditorRefusesAMaskTooLongForAnyLine)
{
    ban_reply("#room", 1);
    wire.clear();
    const std::string too_long = "y!*@" + std::string(510 - 14 - 4 + 1, 'x');
    bool stayed_open = false;
    auto answer = [&](const std::string& mask) {
        QTimer::singleShot(0, [&, mask] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* e = qobject_cast<QDialog*>(w);
                if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                qobject_cast<QLineEdit*>(dlg_item(e, kCentralEditMask))->setText(QString::fromStdString(mask));
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
                stayed_open = e->isVisible();
                if (stayed_open) QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 2)), Qt::LeftButton);
            }
        });
    };
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            list(d)->setCurrentItem(list(d)->topLevelItem(0));
            list(d)->topLevelItem(0)->setSelected(true);
            answer(too_long);
            QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
            EXPECT_TRUE(stayed_open);
            EXPECT_TRUE(sent().empty()) << wire.all();
            answer(too_long.substr(0, too_long.size() - 1));
            QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
            EXPECT_FALSE(stayed_open);
        },
        [&] { channel_command(); }));
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[0], "MODE #room -b m1!*@*\n");
}

// A ban with a timed unban whose mask is edited and whose minutes are left
// as the editor shows them keeps its unban, on the new mask and with the
// seconds it had left; minutes set to none drop it, new minutes set it
// afresh; an edit that changes nothing keeps it as it was.
TEST_F(ChannelCentral, EditingATimedBansMaskKeepsItsUnban)
{
    struct Case {
        const char* new_mask;
        int new_minutes;      // the editor's minutes (6 = as it showed them)
        int left_old;         // seconds left on the old mask afterwards
        int left_new_min;     // at least this many on the new mask
        int left_new_max;     // at most this many
        bool sends;
    } cases[] = {
        {"yeni!*@\xc3\xa7" "ay.test", 6, 0, 300, 300, true},
        {"yeni!*@*", 0, 0, 0, 0, true},
        {"yeni!*@*", 2, 0, 120, 120, true},
        {"eski!*@*", 6, 300, 300, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.new_mask) + " " + std::to_string(c.new_minutes));
        chan_timed_ban_remove("#room", "eski!*@*", conn);
        chan_timed_ban_remove("#room", c.new_mask, conn);
        chan_timed_ban_add("#room", "eski!*@*", 300, conn);
        const int shown_minutes = 300 / 60 + 1;
        const std::vector<std::string> lines =
            chan_central_edit_lines("#room", kCentralBans, "eski!*@*", c.new_mask, shown_minutes, c.new_minutes, conn);
        EXPECT_EQ(!lines.empty(), c.sends);
        if (std::string(c.new_mask) != "eski!*@*") {
            EXPECT_EQ(chan_timed_ban_find("#room", "eski!*@*", conn), c.left_old);
        }
        const int left = chan_timed_ban_find("#room", c.new_mask, conn);
        EXPECT_GE(left, c.left_new_min);
        EXPECT_LE(left, c.left_new_max);
    }
}

// An edit goes as one "-b+b old new" line while it fits in 510 bytes; a
// longer one goes as the removal and the addition on two lines, each within
// the length; a new mask no line can carry sends nothing.
TEST_F(ChannelCentral, EditingToALongMaskKeepsEachLineWithinTheLength)
{
    const std::string ch = "#room";
    const std::string old_mask = "eski!*@*";
    // "MODE #room -b+b eski!*@* " is 25 bytes: a new mask of 485 fills 510.
    const std::size_t one_line = 510 - std::string("MODE #room -b+b eski!*@* ").size();
    // "MODE #room +b " is 14 bytes: a mask of 496 fills a line of its own.
    const std::size_t alone = 510 - std::string("MODE #room +b ").size();
    auto mask_of = [](std::size_t n) { return "y!*@" + std::string(n - 4, 'x'); };
    struct Case {
        int kind;
        std::size_t new_size;
        int want_lines;
    } cases[] = {
        {kCentralBans, 12, 1},
        {kCentralBans, one_line, 1},
        {kCentralBans, one_line + 1, 2},
        {kCentralBans, alone, 2},
        {kCentralBans, alone + 1, 0},
        {kCentralExcepts, one_line, 1},
        {kCentralExcepts, one_line + 1, 2},
        {kCentralInvites, alone + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.new_size));
        const std::string new_mask = mask_of(c.new_size);
        const char letter = c.kind == kCentralBans ? 'b' : c.kind == kCentralExcepts ? 'e' : 'I';
        const std::string l(1, letter);
        const std::vector<std::string> lines = chan_central_edit_lines(ch, c.kind, old_mask, new_mask, 0, 0, conn);
        ASSERT_EQ(static_cast<int>(lines.size()), c.want_lines);
        for (const std::string& x : lines) EXPECT_LE(x.size(), 511u) << x.substr(0, 30);
        if (c.want_lines == 1) {
            EXPECT_EQ(lines[0], "MODE #room -" + l + "+" + l + " eski!*@* " + new_mask + "\n");
        }
        if (c.want_lines == 2) {
            EXPECT_EQ(lines[0], "MODE #room -" + l + " eski!*@*\n");
            EXPECT_EQ(lines[1], "MODE #room +" + l + " " + new_mask + "\n");
        }
        EXPECT_EQ(chan_central_mask_fits(ch, new_mask), c.want_lines > 0);
    }
}

// The entry editor shows a whole mask of a usual length without scrolling it,
// and a mask of hundreds of letters scrolls in a box that stays on the screen.
TEST_F(ChannelCentral, TheEntryEditorShowsTheWholeMask)
{
    const std::string usual = "çok.uzun.bir.maske.ğüşiöç!*@*.örnek.example.org";
    const std::string huge = "h" + std::string(400, 'x') + "!*@*";
    line(":srv 367 me #room i!*@* op!o@h 1000000001");
    line(":srv 367 me #room " + usual + " op!o@h 1000000002");
    line(":srv 367 me #room " + huge + " op!o@h 1000000003");
    line(":srv 368 me #room :End of Channel Ban List");
    struct Seen {
        int shown = -1;    // pixels of text the box shows
        int advance = 0;   // the mask's width in the box's font
        int dialog = 0;
    };
    std::map<std::string, Seen> seen;
    auto look = [&](QDialog* d, const std::string& mask) {
        QTimer::singleShot(0, [&, mask] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* e = qobject_cast<QDialog*>(w);
                if (!e || e->objectName() != "channelCentralEdit" || !e->isVisible()) continue;
                auto* edit = qobject_cast<QLineEdit*>(dlg_item(e, kCentralEditMask));
                Seen& s = seen[mask];
                // The text area: the box less its frame and the editor's
                // two pixels a side.
                QStyleOptionFrame frame;
                frame.initFrom(edit);
                frame.rect = edit->rect();
                frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
                s.shown = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit).width() - 4;
                s.advance = edit->fontMetrics().horizontalAdvance(edit->text());
                s.dialog = e->frameGeometry().width();
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 2)), Qt::LeftButton);
            }
        });
        for (int i = 0; i < list(d)->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list(d)->topLevelItem(i);
            if (item->text(0).toStdString() != mask) continue;
            list(d)->clearSelection();
            list(d)->setCurrentItem(item);
            item->setSelected(true);
        }
        QTest::mouseClick(button(d, kCentralEdit), Qt::LeftButton);
    };
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            for (const std::string& m : {std::string("i!*@*"), usual, huge}) look(d, m);
        },
        [&] { channel_command(); }));
    ASSERT_EQ(seen.size(), 3u);
    for (const std::string& m : {std::string("i!*@*"), usual}) {
        SCOPED_TRACE(m);
        EXPECT_GT(seen[m].shown, seen[m].advance);
    }
    EXPECT_LT(seen[huge].shown, seen[huge].advance);
    const int screen = QApplication::primaryScreen()->availableGeometry().width();
    for (const auto& [mask, s] : seen) EXPECT_LE(s.dialog, screen) << mask;
    EXPECT_TRUE(sent().empty()) << wire.all();
}

TEST_F(ChannelCentral, OkSendsTheTopicAndTheModesThatChanged)
{
    struct Case {
        const char* what;
        std::function<void(QDialog*)> change;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing changed", [](QDialog*) {}, {}},
        {"the key box unticked sends the current key", [](QDialog* d) { box(d, kCentralKeyOn)->setChecked(false); },
         {"MODE #room -k sesame\n"}},
        {"a new key takes the old one off first",
         [](QDialog* d) {
             auto* key = qobject_cast<QLineEdit*>(dlg_item(d, kCentralKey));
             key->selectAll();
             QTest::keyClicks(key, "newkey");
         },
         {"MODE #room -k sesame\n", "MODE #room +k newkey\n"}},
        {"plain modes and a limit",
         [](QDialog* d) {
             box(d, kCentralTopicLock)->setChecked(false);
             box(d, kCentralInvite)->setChecked(true);
             box(d, kCentralLimitOn)->setChecked(true);
             qobject_cast<QLineEdit*>(dlg_item(d, kCentralLimit))->setText("25");
         },
         {"MODE #room +i-t\n", "MODE #room +l 25\n"}},
        // The limit box takes digits alone: a thousand typed with the
        // Turkish thousands dot is a thousand, where the dot ended the
        // number and the channel was held to one user.
        {"a limit typed with a thousands dot",
         [](QDialog* d) {
             box(d, kCentralLimitOn)->setChecked(true);
             auto* limit = qobject_cast<QLineEdit*>(dlg_item(d, kCentralLimit));
             limit->selectAll();
             QTest::keyClicks(limit, "1.000");
         },
         {"MODE #room +l 1000\n"}},
        {"a limit typed with letters and a comma",
         [](QDialog* d) {
             box(d, kCentralLimitOn)->setChecked(true);
             auto* limit = qobject_cast<QLineEdit*>(dlg_item(d, kCentralLimit));
             limit->selectAll();
             QTest::keyClicks(limit, "on 2,5");
         },
         {"MODE #room +l 25\n"}},
        {"a typed topic",
         [](QDialog* d) {
             auto* topic = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic));
             topic->lineEdit()->selectAll();
             QTest::keyClicks(topic->lineEdit(), "a new topic");
         },
         {"TOPIC #room :a new topic\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ban_reply("#room", 1);
        wire.clear();
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                c.change(d);
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            },
            [&] { channel_command(); }));
        EXPECT_EQ(sent(), c.lines);
    }
}

// Somebody else changes the channel while the dialog is open: OK sends
// only what the user changed in it, never a box left as it was shown, which
// would undo the other's change (a mode, the limit, the key, the topic).
TEST_F(ChannelCentral, OkLeavesWhatAnotherChangedWhileTheDialogWasOpen)
{
    struct Case {
        const char* what;
        std::vector<std::string> peer;
        std::function<void(QDialog*)> change;
        std::vector<std::string> lines;
        const char* topic_before = "the old topic";
    } cases[] = {
        {"a topic set by another on a channel without one", {":bob!b@h TOPIC #room :onun konusu"},
         [](QDialog*) {}, {}, ""},
        {"a mode set by another", {":bob!b@h MODE #room +m"}, [](QDialog*) {}, {}},
        {"a mode taken off by another", {":bob!b@h MODE #room -t"}, [](QDialog*) {}, {}},
        {"a limit set by another", {":bob!b@h MODE #room +l 50"}, [](QDialog*) {}, {}},
        {"the key taken off by another", {":bob!b@h MODE #room -k sesame"}, [](QDialog*) {}, {}},
        {"the key changed by another", {":bob!b@h MODE #room -k sesame", ":bob!b@h MODE #room +k yeni"},
         [](QDialog*) {}, {}},
        {"the topic cleared by another", {":bob!b@h TOPIC #room :"}, [](QDialog*) {}, {}},
        {"the user's own change still goes", {":bob!b@h MODE #room +m"},
         [](QDialog* d) { box(d, kCentralTopicLock)->setChecked(false); }, {"MODE #room -t\n"}},
        {"a box the other set the same way sends nothing", {":bob!b@h MODE #room +i"},
         [](QDialog* d) { box(d, kCentralInvite)->setChecked(true); }, {}},
        {"a limit the user typed replaces the other's", {":bob!b@h MODE #room +l 50"},
         [](QDialog* d) {
             box(d, kCentralLimitOn)->setChecked(true);
             qobject_cast<QLineEdit*>(dlg_item(d, kCentralLimit))->setText("9");
         },
         {"MODE #room +l 9\n"}},
        {"a typed topic still goes after another cleared it", {":bob!b@h TOPIC #room :"},
         [](QDialog* d) {
             qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->setEditText(QString::fromUtf8("çay saati"));
         },
         {"TOPIC #room :çay saati\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The channel as it was before each case.
        line(":me!u@h MODE #room +ntk-mil sesame");
        line(std::string(":me!u@h TOPIC #room :") + c.topic_before);
        ban_reply("#room", 1);
        wire.clear();
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                for (const std::string& l : c.peer) line(l);
                c.change(d);
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            },
            [&] { channel_command(); }));
        EXPECT_EQ(sent(), c.lines);
    }
}

// The server counts the topic's length in bytes: the box takes no more
// than fit, typed or pasted, cutting only between whole characters, so the
// line sent stays within what the server takes.
TEST_F(ChannelCentral, TheTopicBoxHoldsNoMoreBytesThanTheServerTakes)
{
    line(":srv 005 me TOPICLEN=20 :are supported");
    const struct {
        const char* what;
        const char* typed;
        bool paste;
        const char* kept;
    } cases[] = {
        {"ascii at the limit", "abcdefghijklmnopqrst", false, "abcdefghijklmnopqrst"},
        {"ascii one past it", "abcdefghijklmnopqrstu", false, "abcdefghijklmnopqrst"},
        {"Turkish letters, two bytes each", "şğüçöışğüçöı", false, "şğüçöışğüç"},
        {"a cut that would split a letter", "aşğüçöışğüçö", false, "aşğüçöışğü"},
        {"pasted", "İİİİİİİİİİİİİİİ", true, "İİİİİİİİİİ"},
        {"short enough", "kısa konu", false, "kısa konu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ban_reply("#room", 1);
        wire.clear();
        std::string held;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QLineEdit* edit = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->lineEdit();
                edit->selectAll();
                if (c.paste) {
                    QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
                    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                } else {
                    // Typed letter by letter, as a keyboard sends them.
                    for (QChar ch : QString::fromUtf8(c.typed)) {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                        QApplication::sendEvent(edit, &press);
                    }
                }
                held = edit->text().toStdString();
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            },
            [&] { channel_command(); }));
        EXPECT_EQ(held, c.kept);
        EXPECT_EQ(sent(), std::vector<std::string>{"TOPIC #room :" + std::string(c.kept) + "\n"});
        line(":me!u@h TOPIC #room :the old topic");
    }
}

// Typing or pasting into the middle of a topic that fills the box cuts
// what was typed, never the topic's end: a letter typed into a full topic
// went in and the topic's last letter was silently lost.
TEST_F(ChannelCentral, AnEditInsideAFullTopicCutsWhatWasTypedNotTheTopicsEnd)
{
    line(":srv 005 me TOPICLEN=20 :are supported");
    const struct {
        const char* what;
        const char* topic;  // in the box before the edit
        int caret;
        const char* typed;
        bool paste;
        const char* kept;
        int caret_after;
    } cases[] = {
        {"a letter into a full topic", "abcdefghijklmnopqrst", 5, "X", false, "abcdefghijklmnopqrst", 5},
        {"a Turkish letter with one byte free", "abcdefghijklmnopqrs", 0, "ş", false, "abcdefghijklmnopqrs", 0},
        {"a paste with two bytes free", "abcdefghijklmnopqr", 5, "ÇAY", true, "abcdeÇfghijklmnopqr", 6},
        {"a letter that fits", "abcdefghijklmnopqrs", 3, "Z", false, "abcZdefghijklmnopqrs", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ban_reply("#room", 1);
        wire.clear();
        std::string held;
        int caret = -1;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QLineEdit* edit = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->lineEdit();
                edit->setText(QString::fromUtf8(c.topic));
                edit->setCursorPosition(c.caret);
                if (c.paste) {
                    QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
                    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                } else {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(c.typed));
                    QApplication::sendEvent(edit, &press);
                }
                held = edit->text().toStdString();
                caret = edit->cursorPosition();
            },
            [&] { channel_command(); }));
        EXPECT_EQ(held, c.kept);
        EXPECT_EQ(caret, c.caret_after);
    }
}

// The TOPIC line stays within the protocol's 510 bytes whatever the
// channel's name, also as the server passes it on with the user's address
// before it: a server cuts a longer line or closes the connection ("Request
// too long"), so a long topic on a channel with a long name cut the user
// off. The box holds no more than the line has room for.
TEST_F(ChannelCentral, TheTopicLineFitsTheProtocolWhateverTheChannelsName)
{
    conn->own_address = "ali@makine.example.org";  // 22 bytes
    ASSERT_EQ(conn_own_nick(conn), "me");
    std::string turkish = "x";
    for (int i = 0; i < 700; ++i) turkish += "ş";
    struct Case {
        std::string channel;
        std::size_t topic_bytes;  // kept of "x" and 700 two-byte letters
    } cases[] = {
        {"#room", 469},                     // ":me!" address " TOPIC #room :" leaves 470: a letter would split
        {"#" + std::string(49, 'k'), 425},
        {"#" + std::string(200, 'k'), 273},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        WindowRecord* w = c.channel == "#room" ? room : open(c.channel);
        ASSERT_NE(w, nullptr);
        w->chan_modes = "[+nt]";
        ChanCentralForm form;
        form.n = form.t = true;
        form.topic = turkish;
        form.topic_changed = true;
        const std::vector<std::string> lines = chan_central_ok_lines(w, form, 1, conn);
        ASSERT_EQ(lines.size(), 1u);
        const std::string passed_on = ":me!" + conn->own_address + " " + lines[0];
        EXPECT_LE(passed_on.size(), 511u);
        const std::string topic = lines[0].substr(("TOPIC " + c.channel + " :").size());
        EXPECT_EQ(topic.size(), c.topic_bytes + 1);
        EXPECT_EQ(QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())).toUtf8().toStdString(), topic);
    }

    // Pasted into the box of a server that names no topic length.
    ban_reply("#room", 1);
    wire.clear();
    std::string held;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            QLineEdit* edit = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->lineEdit();
            edit->selectAll();
            QApplication::clipboard()->setText(QString::fromUtf8(turkish.c_str()));
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            held = edit->text().toStdString();
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    EXPECT_EQ(held, turkish.substr(0, 469));
    EXPECT_EQ(sent(), std::vector<std::string>{"TOPIC #room :" + turkish.substr(0, 469) + "\n"});
}

TEST_F(ChannelCentral, WithoutARankNoModeIsSentAndALockedTopicStays)
{
    line(":me!u@h MODE #room -o me");
    ban_reply("#room", 1);
    wire.clear();
    bool remove_enabled = true, box_enabled = true, topic_read_only = false;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            list(d)->selectAll();
            remove_enabled = button(d, kCentralRemove)->isEnabled();
            box_enabled = box(d, kCentralSecret)->isEnabled();
            auto* topic = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic));
            topic_read_only = topic->lineEdit()->isReadOnly();
            topic->setEditText("mine");
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
        },
        [&] { channel_command(); }));
    EXPECT_FALSE(remove_enabled);
    EXPECT_FALSE(box_enabled);
    EXPECT_TRUE(topic_read_only);
    EXPECT_TRUE(sent().empty()) << wire.all();
}

// Deopped by another while the dialog is open: Remove and Edit send
// nothing, give the error sound and stay off; the list stays as it was.
// Before, the refused removal's error was taken for the answer to the list
// asked for after it, and the list's reply filled the status window.
TEST_F(ChannelCentral, ARankLostWhileOpenSendsNoRemovalOrEdit)
{
    for (const int id : {kCentralRemove, kCentralEdit}) {
        SCOPED_TRACE(id);
        line(":me!u@h MODE #room +o me");
        ban_reply("#room", 2);
        wire.clear();
        static int beeps;
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
        bool remove_after = true, edit_after = true;
        int rows = 0;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                list(d)->setCurrentItem(list(d)->topLevelItem(0));
                list(d)->topLevelItem(0)->setSelected(true);
                line(":bob!b@h MODE #room -o me");
                QPushButton* b = button(d, id);
                // The button is still on: the dialog hears of the rank only
                // when it is used.
                if (b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
                else QMetaObject::invokeMethod(b, "click");
                remove_after = button(d, kCentralRemove)->isEnabled();
                edit_after = button(d, kCentralEdit)->isEnabled();
                rows = list(d)->topLevelItemCount();
            },
            [&] { channel_command(); }));
        EXPECT_TRUE(sent().empty()) << wire.all();
        EXPECT_EQ(beeps, 1);
        EXPECT_FALSE(remove_after);
        EXPECT_FALSE(edit_after);
        EXPECT_EQ(rows, 2);
        beep_play_hook = [](int) {};
    }
}

TEST_F(ChannelCentral, AHiddenKeyLeftAloneIsNotChanged)
{
    // The key box shows stars for a key that the mode text does not show.
    room->chan_modes = "[+ntk]";
    wire.clear();
    ChanCentralForm form;
    form.topic = room->topic;
    form.t = form.n = true;
    form.key_on = true;
    form.key = "******";
    EXPECT_TRUE(chan_central_ok_lines(room, form, 1, conn).empty());
    form.key_edited = true;
    form.key = "other";
    EXPECT_EQ(chan_central_ok_lines(room, form, 1, conn),
              (std::vector<std::string>{"MODE #room -k sesame\n", "MODE #room +k other\n"}));
}

// A server that sent the key as a trailing text with blanks in it: OK with
// the key box left alone changes nothing; a key typed there is still cut
// at its first blank.
TEST_F(ChannelCentral, AServersKeyWithBlanksLeftAloneIsNotChanged)
{
    line(":op!o@h MODE #room +k :çok gizli anahtar");
    ASSERT_EQ(room->chan_key, "çok gizli anahtar");
    struct Case {
        const char* what;
        const char* typed;
        std::vector<std::string> lines;
    } cases[] = {
        {"left alone", nullptr, {}},
        {"typed with a blank", "yeni anahtar", {"MODE #room -k çok gizli anahtar\n", "MODE #room +k yeni\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ban_reply("#room", 1);
        wire.clear();
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                if (c.typed) {
                    auto* key = qobject_cast<QLineEdit*>(dlg_item(d, kCentralKey));
                    key->selectAll();
                    QTest::keyClicks(key, QString::fromUtf8(c.typed));
                }
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(d, 1)), Qt::LeftButton);
            },
            [&] { channel_command(); }));
        EXPECT_EQ(sent(), c.lines);
        EXPECT_EQ(room->chan_key, "çok gizli anahtar") << "nothing came back from the server";
    }
}

// The key is cut at 256 bytes and the topic at 1,024, but never inside a
// letter: a long Turkish key or topic reaches the server as whole letters.
TEST_F(ChannelCentral, ALongTurkishKeyOrTopicIsCutBetweenLetters)
{
    room->chan_modes = "[+nt]";
    struct Case {
        std::string key;    // typed into the key box
        std::string topic;  // typed into the topic box
        std::size_t key_bytes, topic_bytes;
    } cases[] = {
        {"a" + std::string(150 * 2, 'x'), "t", 256, 1},            // plain letters: cut at the limit
        {[] { std::string k = "a"; for (int i = 0; i < 150; ++i) k += "ş"; return k; }(), "ğ", 255, 2},
        {"anahtar", [] { std::string t = "xx"; for (int i = 0; i < 600; ++i) t += "ğ"; return t; }(), 7, 416},  // within the line as passed on
    };
    for (const Case& c : cases) {
        ChanCentralForm form;
        form.n = form.t = true;
        form.key_on = true;
        form.key_edited = true;
        form.key = c.key;
        form.topic = c.topic;
        form.topic_changed = true;
        const std::vector<std::string> lines = chan_central_ok_lines(room, form, 1, conn);
        ASSERT_EQ(lines.size(), 2u);
        const std::string topic = lines[0].substr(std::string("TOPIC #room :").size());
        const std::string key = lines[1].substr(std::string("MODE #room +k ").size());
        EXPECT_EQ(topic.size(), c.topic_bytes + 1) << topic;  // and "\n"
        EXPECT_EQ(key.size(), c.key_bytes + 1) << key;
        for (const std::string& text : {topic, key})
            EXPECT_EQ(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString(),
                      text);
    }
}

TEST_F(ChannelCentral, EntryTextAndLinesPerServer)
{
    struct Text {
        const char* entry;
        bool unchanged;
    } texts[] = {
        {"mask!*@*\top (o@h) 1000000000", false},
        {"mask!*@*\top (o@h) 0", true},
        {"mask!*@*\top (o@h) later", true},
        {"mask!*@*", true},
        {"", true},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.entry);
        const std::string shown = chan_central_line_text(t.entry, kCentralBans, "#room", conn);
        EXPECT_EQ(shown == t.entry, t.unchanged) << shown;
    }
    struct Net {
        const char* network;
        int per_line;
    } nets[] = {{"", 3}, {"EFnet", 4}, {"undernet", 6}, {"DALnet", 6}, {"starchat", 6}, {"other", 3}};
    for (const Net& n : nets) {
        conn->network = n.network;
        EXPECT_EQ(chan_central_modes_per_line(conn), n.per_line) << n.network;
    }
    EXPECT_EQ(chan_central_remove_lines("#c", kCentralInvites, {"a", "b"}, 1),
              (std::vector<std::string>{"MODE #c -I a\n", "MODE #c -I b\n"}));
    EXPECT_TRUE(chan_central_remove_lines("#c", kCentralBans, {}, 3).empty());
}

TEST_F(ChannelCentral, AHugeReplyOfLongMasksStaysBoundedAndOpens)
{
    wire.clear();
    channel_command();
    const std::string pad(500, 'x');
    std::size_t rows = 0, longest = 0;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            rows = static_cast<std::size_t>(list(d)->topLevelItemCount());
            for (int i = 0; i < list(d)->topLevelItemCount(); i += 997)
                longest = std::max<std::size_t>(longest, list(d)->topLevelItem(i)->text(0).size());
        },
        [&] {
            for (int i = 0; i < kChanListMaxEntries + 2000; ++i)
                line(":srv 367 me #room " + pad + std::to_string(i) + "!*@* op!o@h 1000000000");
            line(":srv 368 me #room :End of Channel Ban List");
        },
        60000));
    EXPECT_EQ(rows, static_cast<std::size_t>(kChanListMaxEntries));
    EXPECT_GE(longest, 500u);
    EXPECT_LE(longest, 1024u);
}

TEST_F(ChannelCentral, TheChannelWindowClosingClosesTheDialog)
{
    ban_reply("#room", 1);
    WindowRecord* other = open("#other");
    bool stayed = false, closed = false;
    ASSERT_TRUE(when_shown(
        [&](QDialog* d) {
            chan_central_window_closing(other);
            stayed = d->isVisible();
            chan_central_window_closing(room);
            closed = !d->isVisible();
        },
        [&] { channel_command(); }));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(conn->pending_window.data(), nullptr);
}

}  // namespace

// The topic box offers the topics the channel has had, newest first, each
// once; a topic of another channel stays out, and the list keeps only the
// newest ones.
TEST_F(ChannelCentral, TheTopicBoxOffersTheChannelsEarlierTopics)
{
    open("#other");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> items;
        std::string text;
    } cases[] = {
        {"the topic of the join", {}, {"the old topic"}, "the old topic"},
        {"a change comes first",
         {":bob!b@h TOPIC #room :second"},
         {"second", "the old topic"},
         "second"},
        {"an earlier topic again moves up, case ignored",
         {":bob!b@h TOPIC #room :THE OLD TOPIC"},
         {"THE OLD TOPIC", "second"},
         "THE OLD TOPIC"},
        {"a cleared topic and another channel's change add nothing",
         {":bob!b@h TOPIC #room :", ":bob!b@h TOPIC #other :elsewhere", ":srv 332 me #other :elsewhere too"},
         {"THE OLD TOPIC", "second"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& l : c.lines) line(l);
        ban_reply("#room", 1);
        std::vector<std::string> items;
        std::string text;
        int current = -2;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                auto* topic = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic));
                for (int i = 0; i < topic->count(); ++i) items.push_back(topic->itemText(i).toStdString());
                text = topic->currentText().toStdString();
                current = topic->currentIndex();
            },
            [&] { channel_command(); }));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(current, 0);
    }

    // A server that keeps changing the topic: only the newest are kept.
    for (int i = 0; i < kTopicHistoryMax + 10; ++i) line(":bob!b@h TOPIC #room :topic " + std::to_string(i));
    std::vector<std::string> kept;
    for (const StringNode* n = room->topic_history; n; n = n->next) kept.push_back(n->text);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kTopicHistoryMax));
    EXPECT_EQ(kept.front(), "topic " + std::to_string(kTopicHistoryMax + 9));
    EXPECT_EQ(kept.back(), "topic 10");
}

// A long topic, now or among the earlier ones, neither widens the dialog
// nor pushes its buttons off the screen, and the box still holds it whole.
TEST_F(ChannelCentral, ALongTopicKeepsTheDialogAndItsButtonsOnTheScreen)
{
    std::string long_topic;
    for (int i = 0; long_topic.size() < 460; ++i) long_topic += "ığüşöç İĞÜŞÖÇ kelime" + std::to_string(i) + " ";
    struct Seen {
        int width = 0;
        bool on_screen = false;
        std::string text;
    };
    auto look = [&](Seen& seen) {
        return [&seen](QDialog* d) {
            const QRect screen = d->screen()->availableGeometry();
            seen.width = d->width();
            seen.on_screen = d->width() <= screen.width();
            for (int id : {1, 2, 9, static_cast<int>(kCentralRemove), static_cast<int>(kCentralEdit)}) {
                QWidget* b = dlg_item(d, id);
                const QRect r(b->mapTo(d, QPoint(0, 0)), b->size());
                seen.on_screen = seen.on_screen && d->rect().contains(r);
            }
            seen.text = qobject_cast<QComboBox*>(dlg_item(d, kCentralTopic))->currentText().toStdString();
        };
    };
    ban_reply("#room", 1);
    Seen plain;
    ASSERT_TRUE(when_shown(look(plain), [&] { channel_command(); }));
    ASSERT_TRUE(plain.on_screen);
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string text;
    } cases[] = {
        {"the topic now", {":bob!b@h TOPIC #room :" + long_topic}, long_topic},
        {"an earlier topic", {":bob!b@h TOPIC #room :short again"}, "short again"},
        {"the same again", {}, "short again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& l : c.lines) line(l);
        ban_reply("#room", 1);
        Seen seen;
        ASSERT_TRUE(when_shown(look(seen), [&] { channel_command(); }));
        EXPECT_TRUE(seen.on_screen);
        EXPECT_EQ(seen.width, plain.width);
        EXPECT_EQ(seen.text, c.text);
    }
}

// Help (9) opens the help document; with none installed the missing-file
// message says so, and the dialog stays.
TEST_F(ChannelCentral, HelpOpensTheHelpDocument)
{
    bool still_open = false;
    {
        HelpCapture help;
        ban_reply("#room", 1);
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QTest::mouseClick(button(d, 9), Qt::LeftButton);
                still_open = shown_top_level<QDialog>("channelCentral") == d && d->isVisible();
            },
            [&] { channel_command(); }));
    }
    EXPECT_TRUE(still_open);
    EXPECT_EQ(HelpCapture::said(), HelpCapture::expected(120));
    EXPECT_TRUE(HelpCapture::has_topic(120));
}

namespace {

// Escape is the dialog's Cancel, wherever the focus is: nothing is sent and
// the dialog closes.
TEST_F(ChannelCentral, EscapeClosesTheDialogFromAnyOfItsControls)
{
    for (const char* focus : {"topic", "list", "key"}) {
        SCOPED_TRACE(focus);
        ban_reply("#room", 1);
        bool closed = false;
        ASSERT_TRUE(when_shown(
            [&](QDialog* d) {
                QWidget* w = nullptr;
                if (std::string(focus) == "topic") w = dlg_item(d, kCentralTopic);
                else if (std::string(focus) == "list") w = list(d);
                else w = dlg_item(d, kCentralKey);
                ASSERT_NE(w, nullptr);
                w->setFocus();
                if (auto* box = qobject_cast<QComboBox*>(w)) w = box->lineEdit();
                QTest::keyClick(w, Qt::Key_Escape);
                pump_until([&] { return !d->isVisible(); }, 2000);
                closed = !d->isVisible();
            },
            [&] { channel_command(); }));
        EXPECT_TRUE(closed);
    }
}

}  // namespace
