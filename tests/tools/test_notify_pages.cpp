// The notify page: the entries' text form, the rules that store a row, and
// the page through its controls down to the running notify list and the
// settings file.
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/numbered_texts.h"
#include "media/sound_player.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "irc/lists/notify_list.h"
#include "model/connection.h"
#include "support/hook_guard.h"
#include "support/modal_wait.h"
#include "support/test_support.h"
#include "tools/notify_pages.h"

namespace {

TEST(NotifyEntryText, PartsAreReadFromTheEndAndWrittenBackInOrder)
{
    struct Case {
        const char* text;
        bool whois;
        const char* nick;
        const char* note;
        const char* on;
        const char* off;
        int defaults;
        const char* networks;
    } cases[] = {
        {"+bobNOTE:old friendWAVE:beepWAVE2:sounds/bye.wavDEFSNDS:1NETWORK:NetA,NetB", true, "bob", "old friend",
         "beep", "sounds/bye.wav", 1, "NetA,NetB"},
        {"alice", false, "alice", "", "", "", 0, ""},
        {"carol!*@example.org", false, "carol!*@example.org", "", "", "", 0, ""},
        {"daveDEFSNDS:0", false, "dave", "", "", "", 0, ""},      // only "1" counts
        {"eveNOTE:", false, "eve", "", "", "", 0, ""},            // an empty part is absent
        {"fredNOTE:a NOTE: insideNETWORK:X", false, "fred", "a NOTE: inside", "", "", 0, "X"},
        {"+", true, "", "", "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NotifyEntryParts p = notify_entry_parse(c.text);
        EXPECT_EQ(p.whois, c.whois);
        EXPECT_EQ(p.nick, c.nick);
        EXPECT_EQ(p.note, c.note);
        EXPECT_EQ(p.on_sound, c.on);
        EXPECT_EQ(p.off_sound, c.off);
        EXPECT_EQ(p.default_sounds, c.defaults);
        EXPECT_EQ(p.networks, c.networks);
        // Written again and read again, nothing changes.
        const NotifyEntryParts again = notify_entry_parse(notify_entry_text(p));
        EXPECT_EQ(notify_entry_text(again), notify_entry_text(p));
    }
    EXPECT_EQ(notify_entry_text(notify_entry_parse(cases[0].text)), cases[0].text);
}

TEST(NotifyEntryText, TypedNetworksAreJoinedBySingleCommas)
{
    struct Case {
        const char* typed;
        const char* clean;
    } cases[] = {
        {"   NetA  NetB,,NetC , ", "NetA,NetB,NetC"},
        {",,,NetA", "NetA"},
        {"NetA", "NetA"},
        {"N", "N"},
        {"", ""},
        {"  ,, ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(notify_networks_clean(c.typed), c.clean);
    }
}

// A long Turkish note or networks text typed in the entry dialog is cut at
// 256 bytes between letters, never inside one.
TEST(NotifyEntryText, LongTextsAreCutBetweenLetters)
{
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string typed, kept;
    } cases[] = {
        {"a" + repeat("ğ", 140), "a" + repeat("ğ", 127)},
        {repeat("ğ", 140), repeat("ğ", 128)},
        {repeat("x", 300), repeat("x", 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.size());
        NotifyEntryParts p;
        p.nick = "bob";
        p.note = c.typed;
        EXPECT_EQ(notify_entry_text(p), "bobNOTE:" + c.kept);
        EXPECT_EQ(notify_networks_clean(c.typed), c.kept);
    }
}

TEST(NotifyEntryRows, AStoredRowReplacesItsNickOrTheBareNickAndTheRowsStaySorted)
{
    std::vector<std::string> rows = {"aliceNOTE:a", "bob", "zed"};
    // The same nick, case ignored, is replaced.
    EXPECT_EQ(notify_rows_store(rows, "BOBNOTE:new", -1), 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"aliceNOTE:a", "BOBNOTE:new", "zed"}));
    // A nick with an address replaces the row of the bare nick.
    EXPECT_EQ(notify_rows_store(rows, "zed!*@host", -1), 2);
    EXPECT_EQ(rows, (std::vector<std::string>{"aliceNOTE:a", "BOBNOTE:new", "zed!*@host"}));
    // Edit: the edited row goes first, also when the nick changes.
    EXPECT_EQ(notify_rows_store(rows, "+carol", 0), 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"BOBNOTE:new", "+carol", "zed!*@host"}));
    // A new nick is added in its place; storing it again keeps one row.
    EXPECT_EQ(notify_rows_store(rows, "amy", -1), 0);
    EXPECT_EQ(notify_rows_store(rows, "amy", -1), 0);
    EXPECT_EQ(rows.size(), 4u);
    // No nick: nothing stored.
    EXPECT_EQ(notify_rows_store(rows, "NOTE:nobody", -1), -1);
    EXPECT_EQ(rows.size(), 4u);
}

// The rows stay in the order of the alphabet with case ignored: each
// Turkish letter after the letter it is written on, ı before i.
TEST(NotifyEntryRows, RowsKeepTheOrderOfTheTurkishAlphabet)
{
    struct Case {
        std::vector<std::string> rows;
        const char* stored;
        int place;
        std::vector<std::string> after;
    } cases[] = {
        {{"cem", "deniz"}, "Çağrı", 1, {"cem", "Çağrı", "deniz"}},
        {{"oya", "pelin"}, "ömer", 1, {"oya", "ömer", "pelin"}},
        {{"hakan", "ipek"}, "ılgın", 1, {"hakan", "ılgın", "ipek"}},
        {{"ılgın", "ipek", "Irmak"}, "İrem", 2, {"ılgın", "ipek", "İrem", "Irmak"}},
        {{"sema", "tarık"}, "+şule", 1, {"sema", "+şule", "tarık"}},
        {{"a", "b"}, "_x", 0, {"_x", "a", "b"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(notify_rows_store(c.rows, c.stored, -1), c.place);
        EXPECT_EQ(c.rows, c.after);
    }
}

class NotifyPageTest : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_notify_page_"};
    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        test_app();
        options_reset();
        opt_set(OPT_NOTIFY_ENABLED, 1);
        notify_hooks = NotifyHooks();
        one = conn_new(nullptr);
        two = conn_new(nullptr);
        for (Connection* c : {one, two}) {
            ASSERT_EQ(notify_add("bob", "note", "", "", 0, "", c), 1);
            ASSERT_EQ(notify_add("+alice", "", "beep", "", 0, "NetA", c), 1);
        }
    }
    void TearDown() override
    {
        conn_free(one);
        conn_free(two);
        options_reset();
    }
    static void on_modal(std::function<void(QDialog*)> act)
    {
        when_modal([act = std::move(act)](QWidget* m) { act(qobject_cast<QDialog*>(m)); });
    }
    template <class T>
    static T* item(QWidget* w, int id)
    {
        return w->findChild<T*>(QString("c%1").arg(id));
    }
    // A sound button shows the path whole, or its start and end around
    // the ellipsis that stands for the middle left out.
    static bool shows_path(const QPushButton* b, const std::string& path)
    {
        return shows_path(b->text().toStdString(), path);
    }
    static bool shows_path(const std::string& shown, const std::string& path)
    {
        const QString text = QString::fromStdString(shown), full = QString::fromStdString(path);
        const qsizetype cut = text.indexOf(QChar(0x2026));
        if (cut < 0)
            return text == full;
        const QString head = text.left(cut), tail = text.mid(cut + 1);
        return !head.isEmpty() && !tail.isEmpty() && full.startsWith(head) && full.endsWith(tail) &&
               head.size() + tail.size() < full.size();
    }
    static void ok(QDialog* d) { d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
    static std::vector<std::string> nicks(Connection* c)
    {
        std::vector<std::string> out;
        for (NotifyEntry* e = notify_head(c); e; e = e->next)
            out.push_back((e->whois ? "+" : "") + e->nick + "/" + e->note + "/" + e->network);
        return out;
    }
    Connection* one = nullptr;
    Connection* two = nullptr;
};

TEST_F(NotifyPageTest, AddingAndDeletingRowsChangesEveryConnectionsListOnApplyAndSavesIt)
{
    NotifyPage page;
    page.fill(one, "bob");
    ASSERT_EQ(page.rows(), (std::vector<std::string>{"+aliceWAVE:beepNETWORK:NetA", "bobNOTE:note"}));
    EXPECT_EQ(page.list->currentItem()->text(0).toStdString(), "bob") << "the chosen nick's row is selected";
    EXPECT_TRUE(item<QPushButton>(&page, 184)->isEnabled());

    // Add through the entry dialog.
    on_modal([](QDialog* d) {
        item<QLineEdit>(d, 101)->setText("carol extra words");
        item<QLineEdit>(d, 102)->setText("from work");
        item<QLineEdit>(d, 109)->setText("  NetB  NetC,,");
        item<QCheckBox>(d, 107)->setChecked(true);
        QTest::mouseClick(item<QPushButton>(d, 103), Qt::LeftButton);   // no sound -> beep
        ok(d);
    });
    QTest::mouseClick(item<QPushButton>(&page, 182), Qt::LeftButton);
    EXPECT_TRUE(page.changed());
    EXPECT_EQ(page.rows()[2], "+carolNOTE:from workWAVE:beepNETWORK:NetB,NetC");
    EXPECT_EQ(page.list->currentItem()->text(0).toStdString(), "+carol");
    // Nothing runs before OK.
    EXPECT_EQ(nicks(one).size(), 2u);

    // Delete bob.
    page.list->setCurrentItem(page.list->topLevelItem(1));
    QTest::mouseClick(item<QPushButton>(&page, 184), Qt::LeftButton);
    EXPECT_EQ(page.rows().size(), 2u);

    page.apply();
    const std::vector<std::string> want = {"+alice//NetA", "+carol/from work/NetB,NetC"};
    EXPECT_EQ(nicks(one), want);
    EXPECT_EQ(nicks(two), want) << "every connection's list is rebuilt";
    StringNode* saved = ini_read_numbered_list("notify", "n", nullptr, main_ini_path, 0);
    std::vector<std::string> lines;
    for (StringNode* n = saved; n; n = n->next)
        lines.push_back(n->text);
    strlist_free(&saved);
    EXPECT_EQ(lines, (std::vector<std::string>{"+aliceWAVE:beepNETWORK:NetA",
                                               "+carolNOTE:from workWAVE:beepNETWORK:NetB,NetC"}));
}

// A sound button steps from no sound to the beep, then to a file chosen in
// the sounds folder; a cancelled choice, and a press on a chosen file, are
// no sound again.
TEST_F(NotifyPageTest, SoundButtonsStepThroughNoneBeepAndAFile)
{
    SavedValues<std::string> saved_waves{main_settings.waves_dir};
    main_settings.waves_dir = temp.path() + "waves/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(main_settings.waves_dir)));
    const std::string wave = main_settings.waves_dir + "ding.wav";
    spit(wave, "RIFF");
    const std::string none = text_load_string(2982), beep = text_load_string(2983);
    struct Step {
        int button;
        std::string choose;  // the file dialog's choice; empty: cancelled
        bool asks;           // a file dialog opens
        std::string shown;
    };
    const Step steps[] = {
        {103, "", false, beep}, {103, "", true, none},   {103, "", false, beep},
        {103, wave, true, wave}, {103, "", false, none}, {103, "", false, beep},
        {105, "", false, beep}, {105, wave, true, wave},
    };
    std::vector<std::string> folders;
    on_modal([&](QDialog* d) {
        item<QLineEdit>(d, 101)->setText("dora");
        for (const Step& s : steps) {
            SCOPED_TRACE(std::to_string(s.button) + " " + s.shown);
            bool asked = false;
            QTimer answer;
            answer.setInterval(0);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (asked || !fd || !fd->isVisible())
                    return;
                asked = true;
                EXPECT_EQ(fd->objectName(), "file_dialog") << "the program's own file dialog";
                folders.push_back(fd->directory().absolutePath().toStdString() + "/");
                if (s.choose.empty()) {
                    fd->reject();
                } else {
                    fd->selectFile(QString::fromStdString(s.choose));
                    static_cast<QDialog*>(fd)->accept();
                }
            });
            answer.start();
            QTest::mouseClick(item<QPushButton>(d, s.button), Qt::LeftButton);
            answer.stop();
            EXPECT_EQ(asked, s.asks);
            EXPECT_TRUE(shows_path(item<QPushButton>(d, s.button), s.shown))
                << item<QPushButton>(d, s.button)->text().toStdString();
        }
        ok(d);
    });
    NotifyPage page;
    page.fill(one);
    QTest::mouseClick(item<QPushButton>(&page, 182), Qt::LeftButton);
    EXPECT_EQ(folders, (std::vector<std::string>(3, main_settings.waves_dir))) << "asked in the sounds folder";
    EXPECT_EQ(page.rows()[2], "doraWAVE:beepWAVE2:waves/ding.wav") << "the file kept relative to the settings folder";
}

// A sound file deep in folders with long Turkish names is shown shortened on
// its button: the entry dialog and the settings dialog keep their width, so
// their OK buttons stay on the screen, and the whole path is what is kept.
TEST_F(NotifyPageTest, ALongSoundPathIsShownShortenedAndKeptWhole)
{
    SavedValues<std::string> saved_waves{main_settings.waves_dir};
    main_settings.waves_dir = temp.path() + "waves/";
    const std::string deep = main_settings.waves_dir + "çok uzun bir klasör adı ile ses dosyaları/" +
                             "ve daha da uzun bir alt klasör adı/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    const std::string wave = deep + "gerçekten çok uzun bir ses dosyası adı.wav";
    spit(wave, "RIFF");
    const struct {
        int page_button;  // 182 the entry dialog, 185 the settings dialog
        int sound;
    } cases[] = {{182, 105}, {185, 108}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_button);
        int before = 0, after = 0, ok_right = 0;
        std::string shown;
        on_modal([&](QDialog* d) {
            if (c.page_button == 182)
                item<QLineEdit>(d, 101)->setText("dora");
            d->layout()->activate();
            before = d->width();
            QPushButton* sound = item<QPushButton>(d, c.sound);
            QTest::mouseClick(sound, Qt::LeftButton);  // no sound -> beep
            QTimer answer;
            answer.setInterval(0);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!fd || !fd->isVisible())
                    return;
                answer.stop();
                fd->selectFile(QString::fromStdString(wave));
                static_cast<QDialog*>(fd)->accept();
            });
            answer.start();
            QTest::mouseClick(sound, Qt::LeftButton);  // beep -> the file
            answer.stop();
            d->layout()->activate();
            after = d->width();
            shown = sound->text().toStdString();
            QPushButton* accept = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            ok_right = accept->mapTo(d, QPoint(accept->width(), 0)).x();
            ok(d);
        });
        NotifyPage page;
        page.fill(one);
        QTest::mouseClick(item<QPushButton>(&page, c.page_button), Qt::LeftButton);
        EXPECT_EQ(after, before) << "the dialog kept its width";
        EXPECT_LE(ok_right, after) << "OK stays inside the dialog";
        EXPECT_TRUE(shows_path(shown, wave)) << shown;
        EXPECT_NE(shown, wave) << "the path is shortened";
        if (c.page_button == 182) {
            EXPECT_EQ(page.rows()[2], "doraWAVE2:" + wave.substr(temp.path().size())) << "kept whole";
        } else {
            page.apply();
            EXPECT_EQ(notify_default_off_sound, wave) << "kept whole";
        }
    }
    notify_default_off_sound.clear();
}

// Tab walks both notify dialogs in the order their boxes are shown: each
// sound button is followed by its preview button, then the next row.
TEST_F(NotifyPageTest, TabWalksTheDialogsInTheOrderTheyAreShown)
{
    const struct {
        int button;   // the page's button that opens the dialog
        std::vector<std::string> order;
    } cases[] = {
        {182, {"c101", "c102", "c103", "c104", "c105", "c106", "c107", "c108", "c109"}},
        {183, {"c101", "c102", "c103", "c104", "c105", "c106", "c107", "c108", "c109"}},
        {185, {"c101", "c102", "c103", "c104", "c105", "c106", "c107", "c108", "c109"}},
    };
    NotifyPage page;
    page.fill(one, "bob");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<std::string> order;
        on_modal([&](QDialog* d) {
            QWidget* first = d->findChild<QWidget*>(QString::fromStdString(c.order.front()));
            ASSERT_TRUE(first);
            first->setFocus();
            order.push_back(d->focusWidget() ? d->focusWidget()->objectName().toStdString() : std::string());
            for (std::size_t i = 1; i < c.order.size(); ++i) {
                QWidget* at = d->focusWidget();
                ASSERT_TRUE(at);
                QTest::keyClick(at, Qt::Key_Tab);
                order.push_back(d->focusWidget() ? d->focusWidget()->objectName().toStdString() : std::string());
            }
            d->reject();
        });
        QTest::mouseClick(item<QPushButton>(&page, c.button), Qt::LeftButton);
        EXPECT_EQ(order, c.order);
    }
    EXPECT_FALSE(page.changed()) << "nothing was stored";
}

TEST_F(NotifyPageTest, AnEmptyNickKeepsTheDialogAndCancelChangesNothing)
{
    NotifyPage page;
    page.fill(one);
    bool kept = false;
    on_modal([&kept](QDialog* d) {
        item<QLineEdit>(d, 101)->setText("   ");
        ok(d);
        kept = d->isVisible();
        d->reject();
    });
    QTest::mouseClick(item<QPushButton>(&page, 182), Qt::LeftButton);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(page.changed());
    EXPECT_EQ(page.rows().size(), 2u);
    // Nothing changed: apply leaves the lists as they were.
    page.apply();
    EXPECT_EQ(nicks(one).size(), 2u);
}

TEST_F(NotifyPageTest, EditingARowFillsTheDialogFromItAndTheSwitchAndOptionsApply)
{
    NotifyPage page;
    page.fill(one, "alice");
    std::string nick, networks, sound;
    bool whois = false;
    on_modal([&](QDialog* d) {
        nick = item<QLineEdit>(d, 101)->text().toStdString();
        networks = item<QLineEdit>(d, 109)->text().toStdString();
        sound = item<QPushButton>(d, 103)->text().toStdString();
        whois = item<QCheckBox>(d, 107)->isChecked();
        // Pressing the sound button from the beep would ask for a file:
        // pressing it on the beep twice is not done here. Back to none:
        item<QLineEdit>(d, 101)->setText("alicia");
        ok(d);
    });
    QTest::mouseClick(item<QPushButton>(&page, 183), Qt::LeftButton);
    EXPECT_EQ(nick, "alice");
    EXPECT_EQ(networks, "NetA");
    EXPECT_EQ(sound, "Beep");
    EXPECT_TRUE(whois);
    EXPECT_EQ(page.rows(), (std::vector<std::string>{"+aliciaWAVE:beepNETWORK:NetA", "bobNOTE:note"}));

    // The settings dialog works on a copy until the page applies.
    const int address_before = opt(OPT_NOTIFY_SHOW_ADDRESS);
    on_modal([address_before](QDialog* d) {
        EXPECT_EQ(item<QCheckBox>(d, 104)->isChecked(), address_before != 0);
        item<QCheckBox>(d, 104)->setChecked(address_before == 0);
        item<QCheckBox>(d, 101)->setChecked(true);
        QTest::mouseClick(item<QPushButton>(d, 106), Qt::LeftButton);   // the default online sound: beep
        ok(d);
    });
    QTest::mouseClick(item<QPushButton>(&page, 185), Qt::LeftButton);
    EXPECT_EQ(opt(OPT_NOTIFY_SHOW_ADDRESS), address_before) << "not before the page applies";
    page.on->setChecked(false);
    page.apply();
    EXPECT_EQ(opt(OPT_NOTIFY_SHOW_ADDRESS), address_before == 0 ? 1 : 0);
    EXPECT_EQ(opt(OPT_NOTIFY_AUTO_OPEN), 1);
    EXPECT_EQ(notify_default_on_sound, "beep");
    EXPECT_EQ(opt(OPT_NOTIFY_ENABLED), 0);
    EXPECT_EQ(nicks(one).front(), "+alicia//NetA");
    notify_default_on_sound.clear();
}

// Applying the page checks every connection's list again (who is on line
// is asked anew) only when something changed: the rows, or the switch.
TEST_F(NotifyPageTest, ApplyChecksTheListsAgainOnlyWhenSomethingChanged)
{
    struct Case {
        const char* what;
        bool on_before;
        bool on_after;
        bool checked_again;
    } cases[] = {
        {"nothing changed, on", true, true, false},
        {"nothing changed, off", false, false, false},
        {"switched off", true, false, true},
        {"switched on", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_NOTIFY_ENABLED, c.on_before ? 1 : 0);
        NotifyPage page;
        page.fill(one);
        for (Connection* conn : {one, two})
            notify_head(conn)->online = 1;
        page.on->setChecked(c.on_after);
        page.apply();
        EXPECT_EQ(opt(OPT_NOTIFY_ENABLED), c.on_after ? 1 : 0);
        for (Connection* conn : {one, two})
            EXPECT_EQ(notify_head(conn)->online, c.checked_again ? 0 : 1);
    }
}

// The preview buttons beside the sound buttons play what the neighbour
// shows: nothing for no sound, the repeating beep for the beep, the file
// through the player; a file that cannot be played (gone, or no sound
// server here) gives the error sound instead of a silent success.
TEST_F(NotifyPageTest, PreviewPlaysTheNeighbouringSoundOrSaysItCannot)
{
    static int beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    opt_set(OPT_SOUNDS_ENABLED, 1);
    opt_set(OPT_BEEP_COUNT, 2);
    opt_set(OPT_BEEP_DELAY, 500);
    // A playable wave file inside the settings folder, and an entry whose
    // sound file has been deleted since.
    const std::string wave = temp.path() + "ding.wav";
    {
        std::ofstream f(wave, std::ios::binary);
        const unsigned char header[44] = {'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0,
                                          1, 0, 8, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0};
        f.write(reinterpret_cast<const char*>(header), sizeof header);
        f.write("\x80\x80\x80\x80\x80\x80\x80\x80", 8);
    }
    ASSERT_EQ(notify_add("dora", "", "gone.wav", "ding.wav", 0, "", one), 1);
    notify_default_on_sound = "beep";
    notify_default_off_sound.clear();
    const bool can_play = sound_output_available();

    struct Result {
        std::string shown;
        int beeps;
        bool repeating;
        bool playing;
    };
    auto press = [](QDialog* d, int sound, int preview) {
        beeps = 0;
        frame_timer_stop(FRAME_TIMER_BEEP);
        QTest::mouseClick(item<QPushButton>(d, preview), Qt::LeftButton);
        Result r{item<QPushButton>(d, sound)->text().toStdString(), beeps,
                 frame_timer_is_running(FRAME_TIMER_BEEP) != 0, sound_device_open(kPlayingWave)};
        frame_timer_stop(FRAME_TIMER_BEEP);
        sound_stop(0, 1);
        return r;
    };
    struct Case {
        const char* what;
        int page_button;  // 183 edit dora's row, 185 the settings dialog
        int sound;
        int preview;
        Result want;
    } cases[] = {
        {"a deleted file: its full path, the error sound", 183, 103, 104,
         {temp.path() + "gone.wav", 1, false, false}},
        {"a wave file: played, or the error sound without a sound server", 183, 105, 106,
         {temp.path() + "ding.wav", can_play ? 0 : 1, false, can_play}},
        {"the default beep repeats", 185, 106, 107, {text_load_string(2983), 0, true, false}},
        {"no sound: nothing at all", 185, 108, 109, {text_load_string(2982), 0, false, false}},
    };
    NotifyPage page;
    page.fill(one, "dora");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result got{};
        on_modal([&](QDialog* d) {
            got = press(d, c.sound, c.preview);
            d->reject();
        });
        QTest::mouseClick(item<QPushButton>(&page, c.page_button), Qt::LeftButton);
        EXPECT_TRUE(shows_path(got.shown, c.want.shown)) << got.shown;
        EXPECT_EQ(got.beeps, c.want.beeps);
        EXPECT_EQ(got.repeating, c.want.repeating);
        EXPECT_EQ(got.playing, c.want.playing);
    }
    EXPECT_FALSE(page.changed()) << "previews change nothing";
    notify_default_on_sound.clear();
}

}  // namespace
