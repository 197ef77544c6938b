// The events display dialog, driven offscreen with the mouse: opened from a
// channel's system menu it stores that channel's choices (a CTCP request to
// the channel then shows where the choice says); opened without a channel
// it stores the global choices; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/events_dialog.h"
#include "program/subsystems.h"
#include "app/system_menu.h"
#include "model/window_record.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/membership.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

namespace {

class EventsDialogTest : public ::testing::Test {
protected:
    HookGuard hooks_;
    SavedValues<MembershipSettings> saved_{membership_settings};
    // The channels' stored choices go to a settings file of the test's own.
    TempSettingsDir settings_{"kest_events_dialog_"};

    void SetUp() override
    {
        ASSERT_TRUE(settings_.made());
        window_test_reset();
        app_install_subsystems();
        membership_settings = MembershipSettings();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        chan = window_test_open("#kest", kWinChannel, 0, conn);
        other = window_test_open("#other", kWinChannel, 0, conn);
        ASSERT_TRUE(chan && other);
        window_test_pump();
    }
    void TearDown() override { window_test_reset(); }

    // Acts on the events dialog once it is shown; a dialog the action leaves
    // open is cancelled, so a fault shows as a wrong value, not a hang.
    static void when_shown(std::function<void(QDialog*)> act)
    {
        QTimer::singleShot(10, [act] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d->objectName() != "events_dialog") {
                when_shown(act);
                return;
            }
            act(d);
            if (d->isVisible())
                d->reject();
        });
    }
    static void choose(QDialog* d, const char* combo, int value)
    {
        auto* c = d->findChild<QComboBox*>(combo);
        ASSERT_TRUE(c) << combo;
        const int at = c->findData(value);
        ASSERT_GE(at, 0) << combo << " " << value;
        c->setCurrentIndex(at);
    }
    static std::vector<std::string> entries(QDialog* d, const char* combo)
    {
        std::vector<std::string> out;
        if (auto* c = d->findChild<QComboBox*>(combo))
            for (int i = 0; i < c->count(); ++i)
                out.push_back(c->itemText(i).toStdString());
        return out;
    }
    static int current(QDialog* d, const char* combo)
    {
        auto* c = d->findChild<QComboBox*>(combo);
        return c ? c->currentData().toInt() : -1;
    }
    static void click(QDialog* d, const char* button)
    {
        auto* b = d->findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Chooses the channel's "events" entry of its system menu.
    void open_from_menu(WindowRecord* rec)
    {
        win_build_system_menu(rec);
        ASSERT_TRUE(rec->system_menu);
        QAction* entry = nullptr;
        for (QAction* a : rec->system_menu->actions())
            if (win_sysmenu_action_id(a) == 285)
                entry = a;
        ASSERT_TRUE(entry);
        entry->trigger();
        window_test_pump();
    }
    static std::vector<std::string> texts(const WindowRecord* rec)
    {
        std::vector<std::string> out;
        for (const StringNode* n = rec->lines; n; n = n->next)
            if (!n->text.empty() && n->text != "-")
                out.push_back(n->text);
        return out;
    }

    Connection* conn = nullptr;
    WindowRecord* chan = nullptr;
    WindowRecord* other = nullptr;
};

TEST_F(EventsDialogTest, TheChannelsChoicesAreEditedFromItsSystemMenu)
{
    bool shown = false;
    when_shown([&shown](QDialog* d) {
        shown = true;
        EXPECT_EQ(entries(d, "ctcps"), (std::vector<std::string>{"Varsayılan", "Kanalda", "Durum penceresinde"}));
        EXPECT_EQ(entries(d, "quits"),
                  (std::vector<std::string>{"Varsayılan", "Kanalda", "Durum penceresinde", "İkisinde de", "Gizli"}));
        EXPECT_EQ(entries(d, "nicks"), (std::vector<std::string>{"Varsayılan", "Kanalda", "Gizli"}));
        EXPECT_EQ(current(d, "ctcps"), 0);
        choose(d, "ctcps", 2);
        choose(d, "joins", 4);
        click(d, "ok");
    });
    open_from_menu(chan);
    ASSERT_TRUE(shown);
    EXPECT_EQ(chan_membership(chan)->show_ctcps_in, 2);
    EXPECT_EQ(chan_membership(chan)->show_joins_in, 4);
    EXPECT_EQ(chan_membership(chan)->show_parts_in, 0);
    // Another channel and the global choices stay as they were.
    EXPECT_EQ(chan_membership(other)->show_ctcps_in, 0);
    EXPECT_EQ(membership_settings.ctcps_in, 0);

    // A CTCP request to the channel now shows in the status window.
    conn->connected = 1;
    strlist_free(&chan->lines);
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    strlist_free(&status->lines);
    irc_dispatch_line(":peer!u@h PRIVMSG #kest :\x01PING 42\x01", conn);
    irc_dispatch_line(":peer!u@h PRIVMSG #other :\x01VERSION\x01", conn);
    window_test_pump();
    conn->connected = 0;
    const std::vector<std::string> in_status = texts(status);
    EXPECT_NE(std::find(in_status.begin(), in_status.end(), "[peer:#kest PING]"), in_status.end());
    EXPECT_TRUE(texts(chan).empty());
    const std::vector<std::string> in_other = texts(other);
    EXPECT_NE(std::find(in_other.begin(), in_other.end(), "[peer:#other VERSION]"), in_other.end());

    // Opened again it shows the stored choices; Cancel keeps them.
    when_shown([](QDialog* d) {
        EXPECT_EQ(current(d, "ctcps"), 2);
        EXPECT_EQ(current(d, "joins"), 4);
        choose(d, "ctcps", 1);
        click(d, "cancel");
    });
    open_from_menu(chan);
    EXPECT_EQ(chan_membership(chan)->show_ctcps_in, 2);
}

TEST_F(EventsDialogTest, WithoutAChannelTheGlobalChoicesAreEdited)
{
    when_shown([](QDialog* d) {
        // No "default" entry for the global choices.
        EXPECT_EQ(entries(d, "ctcps"), (std::vector<std::string>{"Kanalda", "Durum penceresinde"}));
        EXPECT_EQ(entries(d, "nicks"), (std::vector<std::string>{"Kanalda", "Gizli"}));
        choose(d, "ctcps", 1);
        choose(d, "quits", 3);
        choose(d, "nicks", 2);
        click(d, "ok");
    });
    EXPECT_EQ(events_display_dialog(nullptr, nullptr), 1);
    EXPECT_EQ(membership_settings.ctcps_in, 1);
    EXPECT_EQ(membership_settings.quits_in, 3);
    EXPECT_EQ(membership_settings.nicks_in, 2);
    EXPECT_EQ(membership_settings.joins_in, 0);
    EXPECT_EQ(chan_membership(chan)->show_ctcps_in, 0);

    when_shown([](QDialog* d) {
        EXPECT_EQ(current(d, "quits"), 3);
        choose(d, "quits", 0);
        d->close();
    });
    EXPECT_EQ(events_display_dialog(nullptr, nullptr), 0);
    EXPECT_EQ(membership_settings.quits_in, 3);
}

// Each row is named with the program's own word for its event, the word that
// names the event's colour: a part is "Ayrılış", a quit "Çıkış", so a user
// hiding quits does not hide parts.
TEST_F(EventsDialogTest, EachRowIsNamedForItsOwnEvent)
{
    const struct {
        const char* combo;
        int colour_title;  // the numbered text naming the event's colour
    } rows[] = {
        {"joins", 1360},
        {"parts", 1369},
        {"quits", 1370},
    };
    std::map<std::string, std::string> labels;
    when_shown([&labels, &rows](QDialog* d) {
        auto* form = d->findChild<QFormLayout*>();
        ASSERT_TRUE(form);
        for (const auto& r : rows) {
            auto* combo = d->findChild<QComboBox*>(r.combo);
            ASSERT_TRUE(combo) << r.combo;
            auto* label = qobject_cast<QLabel*>(form->labelForField(combo));
            ASSERT_TRUE(label) << r.combo;
            labels[r.combo] = label->text().toStdString();
        }
    });
    events_display_dialog(nullptr, nullptr);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.combo);
        // The stem of the colour's title: its first word less its last
        // letters ("Ayrılış" -> "Ayrı", "Çıkış" -> "Çıkı").
        const QString title = QString::fromUtf8(text_load_string(r.colour_title));
        const QString stem = title.section(QLatin1Char(' '), 0, 0).left(4);
        ASSERT_EQ(stem.size(), 4);
        EXPECT_TRUE(QString::fromStdString(labels[r.combo]).startsWith(stem))
            << labels[r.combo] << " / " << title.toStdString();
    }
}

// Mode and topic changes of a channel (and the topic reply of a join) show
// where its own choice says, or the global choice when it has none: in the
// channel, in the status window (a mode change naming the channel there), or
// nowhere; another channel keeps the global choice.
TEST_F(EventsDialogTest, ModeAndTopicChangesShowWhereTheChoicesSay)
{
    // Both rows are offered, for a channel and globally.
    when_shown([](QDialog* d) {
        EXPECT_EQ(entries(d, "modes"), (std::vector<std::string>{"Kanalda", "Durum penceresinde", "Gizli"}));
        EXPECT_EQ(entries(d, "topics"), (std::vector<std::string>{"Kanalda", "Durum penceresinde", "Gizli"}));
        choose(d, "modes", 1);
        choose(d, "topics", 2);
        click(d, "ok");
    });
    EXPECT_EQ(events_display_dialog(nullptr, nullptr), 1);
    EXPECT_EQ(membership_settings.modes_in, 1);
    EXPECT_EQ(membership_settings.topics_in, 2);
    when_shown([](QDialog* d) {
        EXPECT_EQ(entries(d, "modes"),
                  (std::vector<std::string>{"Varsayılan", "Kanalda", "Durum penceresinde", "Gizli"}));
        choose(d, "modes", 1);
        choose(d, "topics", 2);
        click(d, "ok");
    });
    open_from_menu(chan);
    EXPECT_EQ(chan_membership(chan)->show_modes_in, 1);
    EXPECT_EQ(chan_membership(chan)->show_topics_in, 2);

    struct Case {
        int global;    // 0 the channel, 1 the status window, 2 hidden
        int own;       // 0 default, 1 the channel, 2 the status window, 4 hidden
        int expected;  // 0 the channel, 1 the status window, 2 nowhere
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {1, 1, 0}, {0, 2, 1}, {0, 4, 2}, {2, 1, 0},
    };
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    conn->connected = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.global << "/" << c.own);
        membership_settings.modes_in = c.global;
        membership_settings.topics_in = c.global;
        chan_membership(chan)->show_modes_in = c.own;
        chan_membership(chan)->show_topics_in = c.own;
        strlist_free(&chan->lines);
        strlist_free(&other->lines);
        strlist_free(&status->lines);
        irc_dispatch_line(":op!u@h MODE #kest +m", conn);
        irc_dispatch_line(":op!u@h TOPIC #kest :yeni konu", conn);
        irc_dispatch_line(":irc.test 332 me #kest :eski konu", conn);
        irc_dispatch_line(":op!u@h MODE #other +n", conn);
        window_test_pump();
        // The mode words follow the text without a blank.
        const std::string topic = "* op Topici Değişerek 'yeni konu Yaptı\x0F'";
        std::vector<std::string> want_chan, want_status, want_other;
        // The topic reply of a join goes the same way.
        const std::string reply = "* Topic 'eski konu\x0F'";
        if (c.expected == 0)
            want_chan = {"* op mod değiştirdi:+m", topic, reply};
        if (c.expected == 1)
            want_status = {"* op #kest mod değiştirdi:+m", topic, reply};
        // The other channel has no choice of its own: the global one.
        if (c.global == 0)
            want_other = {"* op mod değiştirdi:+n"};
        if (c.global == 1)
            want_status.push_back("* op #other mod değiştirdi:+n");
        EXPECT_EQ(texts(chan), want_chan);
        EXPECT_EQ(texts(status), want_status);
        EXPECT_EQ(texts(other), want_other);
        // The topic is kept wherever its line goes.
        EXPECT_EQ(chan->topic, "eski konu");
    }
    conn->connected = 0;
}

} // namespace
