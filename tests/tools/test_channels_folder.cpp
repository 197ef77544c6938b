// The channels folder's entries as the settings file keeps them: reading
// their fields, their order, the key kept for a channel on a network, and
// the channel names Tab completion offers.
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QPointer>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "model/connection.h"
#include "support/hook_guard.h"
#include "support/modal_wait.h"
#include "support/test_support.h"
#include "tools/channels_folder.h"
#include "tools/channels_folder_dialog.h"
#include "core/options.h"
#include "app/dialog_opener.h"
#include "app/frame_proc.h"
#include "app/locks.h"
#include "platform/platform_utils.h"
#include "irc/lists/servers.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/numerics/isupport.h"
#include "program/subsystems.h"
#include "support/test_locales.h"
#include "support/test_wire.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <functional>

namespace {

TEST(ChannelsFolderFields, EachFieldAsTheEntryWritesIt)
{
    struct Case {
        const char* entry;
        int field;
        const char* value;
    } cases[] = {
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 1, "#kest"},
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 2, "talk, and more"},  // comma inside quotes
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 3, "sesame"},
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 4, "NetA,NetB"},
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 5, "1"},
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 6, "0"},
        {"#kest,\"talk, and more\",sesame,\"NetA,NetB\",1,0,\"Friends\"", 7, "Friends"},
        {"  #two words,,key two", 1, "#two"},           // leading blanks; first word only
        {"  #two words,,key two", 3, "key"},
        {"#a,\"many    blanks\"", 2, "many blanks"},
        {",,,,,,\"Work\\old\"", 7, "Work"},               // a folder is cut at a backslash
        {",,,,,,\"Work\\old\"", 1, ""},
        {"#a", 2, ""},                                   // missing fields
        {"#a", 7, ""},
        {"#a,\"open quote", 2, "open quote"},            // an unclosed quote runs to the end
        {"#a", 0, ""},
        {"#a", 8, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + std::to_string(c.field));
        EXPECT_EQ(chanfolder_entry_field(c.entry, c.field), c.value);
    }
}

class ChannelsFolder : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_chanfolder_"};
    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        saved_file_ = main_settings.chanfolder_file;
        main_settings.chanfolder_file = temp.path() + "folder.ini";
        conn = conn_new(nullptr);
        conn->network = "TestNet";
    }
    void TearDown() override
    {
        conn_free(conn);
        main_settings.chanfolder_file = saved_file_;
    }
    void write(const std::vector<std::string>& entries)
    {
        std::string text = "[chanfolder]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += "n" + std::to_string(i) + "=" + entries[i] + "\n";
        spit(main_settings.chanfolder_file, text);
    }
    std::string saved_file_;
    Connection* conn = nullptr;
};

TEST_F(ChannelsFolder, TheKeyOfTheConnectionsNetworkComesBeforeOneForAnyNetwork)
{
    write({"#locked,,any-net-key", "#locked,\"d\",other-key,\"OtherNet\"", "#LOCKED,,right-key,\"Some,TestNet\"",
           "#open,\"no key\"", "#elsewhere,,far-key,\"OtherNet\""});
    struct Case {
        const char* network;
        const char* group;
        const char* channel;
        const char* key;
    } cases[] = {
        {"TestNet", "", "#locked", "right-key"},
        {"testnet", "", "#Locked", "right-key"},      // case ignored on both
        {"", "TestNet", "#locked", "right-key"},      // the server group names the network
        {"Elsewhere", "", "#locked", "any-net-key"},  // no network matches: the entry for any
        {"OtherNet", "", "#locked", "other-key"},
        {"TestNet", "", "#open", ""},                 // in the folder without a key
        {"TestNet", "", "#elsewhere", ""},            // only for another network
        {"TestNet", "", "#absent", ""},
        {"TestNet", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + c.channel);
        conn->network = c.network;
        conn->live_server[2] = c.group;
        EXPECT_EQ(chanfolder_find_key(conn, c.channel), c.key);
        EXPECT_EQ(chanfolder_find_key(conn, c.channel), c.key) << "asked again";
    }
}

TEST_F(ChannelsFolder, FoldersComeFirstThenLooseChannelsEachSortedAndNumberedInLoadOrder)
{
    write({"#zeta", "#beta,,,,,,\"work\"", "#Alpha", "#alpha2,,,,,,\"Friends\"", "#aa,,,,,,\"Work\"", ",,,,,,\"Empty\""});
    StringNode* list = chanfolder_load();
    std::vector<std::string> order;
    std::vector<int> ids;
    for (StringNode* n = list; n; n = n->next) {
        order.push_back(chanfolder_entry_field(n->text, 1));
        ids.push_back(n->number);
    }
    strlist_free(&list);
    EXPECT_EQ(order, (std::vector<std::string>{"", "#alpha2", "#aa", "#beta", "#Alpha", "#zeta"}));
    EXPECT_EQ(ids, (std::vector<int>{6, 4, 5, 2, 3, 1}));

    // Tab completion gets the channels, the entry without one left out.
    StringNode* names = chanfolder_channels();
    std::vector<std::string> offered;
    for (StringNode* n = names; n; n = n->next)
        offered.push_back(n->text);
    strlist_free(&names);
    EXPECT_EQ(offered, (std::vector<std::string>{"#alpha2", "#aa", "#beta", "#Alpha", "#zeta"}));
}

TEST_F(ChannelsFolder, NoFolderGivesNothing)
{
    write({});
    EXPECT_EQ(chanfolder_load(), nullptr);
    EXPECT_EQ(chanfolder_channels(), nullptr);
    EXPECT_EQ(chanfolder_find_key(conn, "#any"), "");
}

TEST(ChannelsFolderFields, ReplacingAFieldQuotesItAndPadsAShortEntry)
{
    struct Case {
        const char* entry;
        int field;
        const char* value;
        const char* result;
    } cases[] = {
        {"#a,\"d\",k,\"Net1,Net2\",1,,\"Old\"", 7, "New", "#a,\"d\",k,\"Net1,Net2\",1,,\"New\""},
        {"#a,\"d\",k,\"Net1,Net2\",1,,\"Old\"", 2, "x", "#a,\"x\",k,\"Net1,Net2\",1,,\"Old\""},
        {"#a", 7, "Work", "#a,,,,,,\"Work\""},   // padded up to the field
        {"#a,\"one, two\"", 3, "k", "#a,\"one, two\",\"k\""},  // a quoted comma stays in its field
        {"", 1, "#b", "\"#b\""},
        {"#a", 8, "x", "#a"},                     // no such field: unchanged
        // A double quote inside a channel or a key quotes nothing: the
        // folder of such an entry is renamed like any other's.
        {"#a\"b,,k\"y,,1,,\"Old\"", 7, "New", "#a\"b,,k\"y,,1,,\"New\""},
        {"#a,\"d\",k\"y,\"Net\",1,1,\"Old\"", 7, "New", "#a,\"d\",k\"y,\"Net\",1,1,\"New\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " / " + std::to_string(c.field));
        const std::string out = chanfolder_set_field(c.entry, c.field, c.value);
        EXPECT_EQ(out, c.result);
        if (c.field <= 7) {
            EXPECT_EQ(chanfolder_entry_field(out, c.field), c.value) << "read back";
            for (int other = 1; other <= 7; ++other) {
                if (other != c.field && *c.entry) {
                    EXPECT_EQ(chanfolder_entry_field(out, other), chanfolder_entry_field(c.entry, other))
                        << "field " << other << " as it was";
                }
            }
        }
    }
    // Replacing the folder of a folder entry twice gives the second name.
    EXPECT_EQ(chanfolder_entry_field(chanfolder_set_field(chanfolder_set_field("#c,,,,,,\"A\"", 7, "B"), 7, "C"), 7), "C");
}

TEST_F(ChannelsFolder, AnEntryFromACommandTakesTheChannelAndItsDescription)
{
    struct Case {
        const char* text;
        const char* entry;
    } cases[] = {
        {"#room the \"best\" topic", "#room,\"the 'best' topic\""},   // quotes become apostrophes
        {"  #room   spaced    out  ", "#room,\"spaced out\""},        // blanks collapse
        {"\x02#bold\x02 \x03" "4red\x03 words", "#bold,\"red words\""},  // codes removed
        {"#alone", "#alone"},
        {"#alone ", "#alone"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chanfolder_entry_from_text(c.text, conn), c.entry) << "not logged on: no network";
    }
    // Logged on: the network goes into the fourth field.
    conn->connected = 1;
    conn->socket = 1 << 20;   // no such descriptor: nothing is sent here
    conn->registered = 1;
    EXPECT_EQ(chanfolder_entry_from_text("#room topic", conn), "#room,\"topic\",,TestNet");
    EXPECT_EQ(chanfolder_entry_from_text("#room", conn), "#room,,,TestNet");
    conn->connected = 0;
    conn->socket = -1;
    conn->registered = 0;
}

TEST_F(ChannelsFolder, AppendingAndSavingKeepTheKeysContiguous)
{
    write({"#one", "#two"});
    ASSERT_TRUE(chanfolder_append("#three,\"x\""));
    std::string value;
    ini_read("chanfolder", "n2", "", value, 4150, chanfolder_path());
    EXPECT_EQ(value, "#three,\"x\"");
    EXPECT_FALSE(chanfolder_append("")) << "an empty entry is not stored";
    value.clear();
    ini_read("chanfolder", "n3", "", value, 4150, chanfolder_path());
    EXPECT_EQ(value, "");

    // Saving a shorter list deletes the keys after it.
    StringNode* list = nullptr;
    list = strlist_append(list, std::string_view("#only"), 1);
    ASSERT_TRUE(chanfolder_save(list));
    strlist_free(&list);
    StringNode* back = chanfolder_load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text, "#only");
    EXPECT_EQ(back->next, nullptr);
    strlist_free(&back);
}

TEST_F(ChannelsFolder, JoiningAFolderNeedsEntriesOfThatFolder)
{
    write({"#w1,,,,,,\"Work\"", "#w2,,,,,,\"work\"", "#loose"});
    // Not connected: the folder is known (1) though nothing can be joined;
    // a name that is no folder, and an empty one, give 0.
    EXPECT_EQ(chanfolder_join_group("WORK", conn, 0), 1);
    EXPECT_EQ(chanfolder_join_group("Play", conn, 0), 0);
    EXPECT_EQ(chanfolder_join_group("", conn, 0), 0);
    EXPECT_EQ(chanfolder_join_group("#loose", conn, 0), 0) << "a loose channel is no folder";
}

// A folder is named in any case of its letters, Turkish ones too: "çay"
// and "ÇAY" name the folder "Çay", "ışık" the folder "IŞIK" (the capital I
// of the dotless ı); another folder's name does not.
TEST_F(ChannelsFolder, AFolderIsNamedInAnyCaseOfItsTurkishLetters)
{
    write({"#c1,,,,,,\"\xc3\x87" "ay\"", "#c2,,,,,,\"I\xc5\x9eIK\"", "#c3,,,,,,\"\xc3\x87orba\""});
    struct Case {
        const char* typed;
        int found;
    } cases[] = {
        {"\xc3\xa7" "ay", 1},                   // çay
        {"\xc3\x87" "AY", 1},                   // ÇAY
        {"\xc4\xb1\xc5\x9f\xc4\xb1k", 1},   // ışık
        {"I\xc5\x9f\xc4\xb1k", 1},            // Işık
        {"\xc3\xa7" "ayc\xc4\xb1", 0},        // çaycı
        {"cay", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(chanfolder_join_group(c.typed, conn, 0), c.found);
    }
}

// ---- The folder dialog through its controls ----

class ChannelsFolderDialog : public ChannelsFolder {
protected:
    void SetUp() override
    {
        test_app();
        ChannelsFolder::SetUp();
        channels_folder_install();
        saved_show_ = opt(OPT_CHANFOLDER_SHOW_ON_CONNECT);
        saved_join_ = opt(OPT_CHANFOLDER_JOIN_ON_CONNECT);
    }
    void TearDown() override
    {
        if (QDialog* d = shown_top_level<QDialog>("chanfolder"))
            delete d;
        channels_folder_uninstall();
        opt_set(OPT_CHANFOLDER_SHOW_ON_CONNECT, saved_show_);
        opt_set(OPT_CHANFOLDER_JOIN_ON_CONNECT, saved_join_);
        ChannelsFolder::TearDown();
    }
    QDialog* open()
    {
        EXPECT_EQ(chanfolder_open_dialog(0, conn), 1);
        return shown_top_level<QDialog>("chanfolder");
    }
    template <class T>
    static T* item(QWidget* d, int id)
    {
        return d->findChild<T*>(QString("c%1").arg(id));
    }
    static QTreeWidget* tree(QDialog* d) { return item<QTreeWidget>(d, 264); }
    static void click(QDialog* d, int id) { QTest::mouseClick(item<QPushButton>(d, id), Qt::LeftButton); }
    // The tree as text: folders with their children indented.
    static std::vector<std::string> shown(QDialog* d)
    {
        std::vector<std::string> out;
        QTreeWidget* t = tree(d);
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = t->topLevelItem(i);
            out.push_back(top->text(0).toStdString());
            for (int j = 0; j < top->childCount(); ++j)
                out.push_back("  " + top->child(j)->text(0).toStdString());
        }
        return out;
    }
    static QTreeWidgetItem* find(QDialog* d, const std::string& label)
    {
        for (QTreeWidgetItemIterator it(tree(d)); *it; ++it)
            if ((*it)->text(0).toStdString() == label)
                return *it;
        return nullptr;
    }
    static void select(QDialog* d, const std::vector<std::string>& labels)
    {
        tree(d)->clearSelection();
        for (const std::string& l : labels) {
            QTreeWidgetItem* it = find(d, l.substr(l.find_first_not_of(' ')));
            ASSERT_NE(it, nullptr) << l;
            tree(d)->setCurrentItem(it, 0, QItemSelectionModel::Select);
        }
    }
    // Acts on the modal dialog that the next step opens, then lets it go.
    static void on_modal(std::function<void(QWidget*)> act) { when_modal(std::move(act)); }
    // Clicks the entry dialog's networks button and answers the networks
    // chooser it opens: `answer` gets the chooser's list (null when it has
    // none) and the chooser; a chooser still open afterwards is cancelled.
    // False when no chooser opened.
    static bool choose_networks(QWidget* entry, const std::function<void(QListWidget*, QDialog*)>& answer)
    {
        // The step may come after the click when no chooser opened: it
        // then does nothing.
        auto seen = std::make_shared<bool>(false);
        auto over = std::make_shared<bool>(false);
        QTimer::singleShot(0, [seen, over, entry, answer] {
            auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (*over || !chooser || chooser == entry)
                return;
            *seen = true;
            answer(qobject_cast<QListWidget*>(dlg_item(chooser, 101)), chooser);
            if (chooser->isVisible())
                chooser->reject();
        });
        QTest::mouseClick(item<QPushButton>(entry, 107), Qt::LeftButton);
        *over = true;
        return *seen;
    }
    // Picks the named rows of the chooser's list (Control held after the first).
    static void pick(QListWidget* list, const std::vector<std::string>& names)
    {
        list->clearSelection();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto found = list->findItems(QString::fromStdString(names[i]), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << names[i];
            QTest::mouseClick(list->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::KeyboardModifiers{},
                              list->visualItemRect(found[0]).center());
        }
    }
    static std::vector<std::string> combo_items(QComboBox* c)
    {
        std::vector<std::string> out;
        for (int i = 0; i < c->count(); ++i)
            out.push_back(c->itemText(i).toStdString());
        return out;
    }
    std::vector<std::string> stored()
    {
        std::vector<std::string> out;
        StringNode* list = ini_read_numbered_list("chanfolder", "n", nullptr, chanfolder_path(), 0);
        for (StringNode* n = list; n; n = n->next)
            out.push_back(n->text);
        strlist_free(&list);
        return out;
    }
    int saved_show_ = 1, saved_join_ = 1;
};

TEST_F(ChannelsFolderDialog, TheDialogIsOfAFixedSizeThatHoldsItsControls)
{
    // Empty and full, the dialog keeps the size its controls ask for, so
    // the window frame leaves no resize border along its bottom.
    for (const std::vector<std::string>& entries :
         {std::vector<std::string>{}, std::vector<std::string>{"#zeta", "#beta,\"çok uzun bir açıklama ğüşiöç\",,,,,\"İş\""}}) {
        write(entries);
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(d->minimumSize(), d->maximumSize()) << entries.size();
        EXPECT_GE(d->height(), d->sizeHint().height()) << entries.size();
        delete d;
    }
}

TEST_F(ChannelsFolderDialog, TheTreeShowsFoldersFirstAndAClosedDialogWithoutChangesWritesNothing)
{
    write({"#zeta", "#beta,\"about beta\",,,,,\"Work\"", "#alpha,,,,,,\"work\"", ",\"no channel\""});
    const std::string before = slurp(chanfolder_path());
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    // The folder shows the spelling of its first entry.
    EXPECT_EQ(shown(d), (std::vector<std::string>{"work", "  #alpha", "  #beta - about beta", "#zeta"}));
    EXPECT_EQ(chanfolder_open_dialog(0, conn), 0) << "one folder dialog at a time";
    // Buttons: nothing chosen, nothing to join, edit or delete.
    EXPECT_FALSE(item<QPushButton>(d, 263)->isEnabled());
    EXPECT_FALSE(item<QPushButton>(d, 267)->isEnabled());
    select(d, {"#zeta", "  #alpha"});
    select(d, {"#zeta"});
    EXPECT_TRUE(item<QPushButton>(d, 266)->isEnabled());
    EXPECT_TRUE(item<QPushButton>(d, 268)->isEnabled());
    select(d, {"#zeta", "work"});
    EXPECT_FALSE(item<QPushButton>(d, 266)->isEnabled()) << "edit needs exactly one";
    QTest::keyClicks(item<QLineEdit>(d, 262), "#typed");
    EXPECT_TRUE(item<QPushButton>(d, 263)->isEnabled());
    QPointer<QDialog> kept(d);
    click(d, 1);
    EXPECT_EQ(shown_top_level<QDialog>("chanfolder"), nullptr);
    EXPECT_TRUE(kept.isNull() || !kept->isVisible()) << "the close button closes the window";
    EXPECT_EQ(slurp(chanfolder_path()), before) << "nothing changed, nothing written (the entry without a channel stays)";
}

// Inside a folder, as at the top, the channels are in name order without
// regard to case, and the folders by name the same way.
TEST_F(ChannelsFolderDialog, TheTreeSortsFoldersAndChannelsWithoutCase)
{
    write({"#Delta,,,,,,\"work\"", "#charlie,,,,,,\"Work\"", "#Bravo,,,,,,\"Work\"", "#alpha,,,,,,\"work\"",
           "#Zed,,,,,,\"Play\"", "#yak,,,,,,\"play\"", "#Loose", "#attic", "#Bb,,,,,,\"apple\""});
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown(d), (std::vector<std::string>{"apple", "  #Bb", "play", "  #yak", "  #Zed", "work", "  #alpha",
                                                  "  #Bravo", "  #charlie", "  #Delta", "#attic", "#Loose"}));
}

TEST_F(ChannelsFolderDialog, TheTreeAndTheListKeepTheOrderOfTheTurkishAlphabet)
{
    write({"#dere,,,,,,\"Çay\"", "#ölçü,,,,,,\"cam\"", "#Oda,,,,,,\"cam\"", "#İnci", "#ılık", "#Irmak",
           "#şen,,,,,,\"Dal\"", "#sen,,,,,,\"Dal\""});
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown(d), (std::vector<std::string>{"cam", "  #Oda", "  #ölçü", "Çay", "  #dere", "Dal", "  #sen",
                                                  "  #şen", "#ılık", "#İnci", "#Irmak"}));

    StringNode* list = chanfolder_load();
    std::vector<std::string> order;
    for (StringNode* n = list; n; n = n->next)
        order.push_back(chanfolder_entry_field(n->text, 1));
    strlist_free(&list);
    EXPECT_EQ(order, (std::vector<std::string>{"#Oda", "#ölçü", "#dere", "#sen", "#şen", "#ılık", "#İnci", "#Irmak"}));
}

TEST_F(ChannelsFolderDialog, DeletingAFolderTakesAllItsEntriesAndTheListIsWrittenSorted)
{
    write({"#zeta", "#b1,,,,,,\"Work\"", "#keep,,k,,1,,\"Play\"", "#b2,,,,,,\"WORK\""});
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    select(d, {"Work", "#zeta"});
    click(d, 267);
    EXPECT_EQ(shown(d), (std::vector<std::string>{"Play", "  #keep"}));
    // Nothing chosen any more: delete beeps and changes nothing.
    tree(d)->clearSelection();
    click(d, 267);
    EXPECT_EQ(shown(d), (std::vector<std::string>{"Play", "  #keep"}));
    // Escape closes it as the close button does, and the change is written.
    QPointer<QDialog> kept(d);
    QTest::keyClick(tree(d), Qt::Key_Escape);
    EXPECT_TRUE(kept.isNull() || !kept->isVisible());
    EXPECT_EQ(stored(), (std::vector<std::string>{"#keep,,k,,1,,\"Play\""}));
}

TEST_F(ChannelsFolderDialog, AddingAndEditingGoThroughTheEntryDialog)
{
    write({"#old,\"was\",,,,,\"Work\""});
    spit(servers_file(), "[servers]\nn0=aSERVER:irc.a.example:6667GROUP:NetA\nn1=bSERVER:irc.b.example:6667GROUP:NetB\n");
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    // Add inside the chosen folder: the entry dialog starts with its name.
    select(d, {"  #old - was"});
    std::string folder_offered;
    on_modal([&](QWidget* m) {
        folder_offered = item<QComboBox>(m, 109)->currentText().toStdString();
        item<QLineEdit>(m, 101)->setText("new, chan");     // a comma: the first word only
        item<QLineEdit>(m, 102)->setText("say \"hi\"");
        item<QLineEdit>(m, 103)->setText("sesame");
        item<QCheckBox>(m, 105)->setChecked(true);
        EXPECT_TRUE(choose_networks(m, [](QListWidget* list, QDialog* chooser) {
            ASSERT_TRUE(list);
            pick(list, {"NetA", "NetB"});
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(chooser, 1)), Qt::LeftButton);
        }));
        static_cast<QDialog*>(m)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    click(d, 265);
    EXPECT_EQ(folder_offered, "Work");
    EXPECT_EQ(shown(d), (std::vector<std::string>{"Work", "  #new - say hi ", "  #old - was"}));

    // An empty channel keeps the entry dialog open (cancelled here).
    select(d, {"  #old - was"});
    bool kept = false;
    on_modal([&](QWidget* m) {
        item<QLineEdit>(m, 101)->setText("   ");
        auto* box = static_cast<QDialog*>(m)->findChild<QDialogButtonBox*>();
        box->button(QDialogButtonBox::Ok)->click();
        kept = m->isVisible();
        box->button(QDialogButtonBox::Cancel)->click();
    });
    click(d, 266);
    EXPECT_TRUE(kept);
    EXPECT_EQ(shown(d), (std::vector<std::string>{"Work", "  #new - say hi ", "  #old - was"}));

    click(d, 1);
    const std::vector<std::string> s = stored();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "#new,\"say  hi \",sesame,\"NetA,NetB\",1,,\"Work\"");
    EXPECT_EQ(chanfolder_entry_field(s[0], 4), "NetA,NetB");
    EXPECT_EQ(s[1], "#old,\"was\",,,,,\"Work\"");
}

// The networks an entry is for come from the server list through the
// networks chooser: each network once whatever its case, the placeholder
// "any network" only while the list is empty, and nothing from a cancelled
// chooser. The entry keeps the networks in the order they were added.
TEST_F(ChannelsFolderDialog, TheNetworksButtonAddsServerListNetworksThroughTheChooser)
{
    write({"#kanal,,,\"yerel\""});
    spit(servers_file(), "[servers]\n"
                         "n0=YerelSERVER:127.0.0.1:6667GROUP:Yerel\n"
                         "n1=Ağ birSERVER:irc.one.example:6667GROUP:Birinci\n"
                         "n2=ÇaylakSERVER:irc.c.example:6667GROUP:Çaylak\n"
                         "n3=RandomSERVER:irc.r.example:6667GROUP:7\n");
    const std::string any = text_load_string(1918);
    struct Step {
        std::vector<std::string> picked;  // rows chosen in the chooser
        int button;                       // 1 OK, 2 Cancel, 0 a double click on the last picked row
        std::vector<std::string> items;   // the combo afterwards
        std::string current;              // its chosen item
    } steps[] = {
        {{"Çaylak"}, 2, {"yerel"}, "yerel"},                              // cancelled: nothing
        {{"Yerel", "Çaylak"}, 1, {"yerel", "Çaylak"}, "Çaylak"},          // "yerel" is there already
        {{"Birinci"}, 0, {"yerel", "Çaylak", "Birinci"}, "Birinci"},      // a double click takes it
        {{"Birinci", "Yerel"}, 1, {"yerel", "Çaylak", "Birinci"}, "Birinci"},  // all there: nothing new
    };
    for (const char* locale : {"C.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scoped(locale);
        ASSERT_TRUE(scoped.active());
        write({"#kanal,,,\"yerel\""});
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        select(d, {"#kanal"});
        bool opened = false;
        on_modal([&](QWidget* m) {
            QComboBox* nets = item<QComboBox>(m, 104);
            ASSERT_TRUE(nets);
            for (const Step& st : steps) {
                SCOPED_TRACE(st.current + " / " + std::to_string(st.button));
                std::vector<std::string> offered;
                opened = choose_networks(m, [&](QListWidget* list, QDialog* chooser) {
                    ASSERT_TRUE(list);
                    for (int i = 0; i < list->count(); ++i)
                        offered.push_back(list->item(i)->text().toStdString());
                    pick(list, st.picked);
                    if (st.button == 0) {
                        const auto at = list->findItems(QString::fromStdString(st.picked.back()), Qt::MatchExactly);
                        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(at[0]).center());
                    } else {
                        QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(chooser, st.button)), Qt::LeftButton);
                    }
                    EXPECT_FALSE(chooser->isVisible());
                });
                if (!opened) {
                    ADD_FAILURE() << "the networks button opens no chooser";
                    break;
                }
                std::sort(offered.begin(), offered.end());
                EXPECT_EQ(offered, (std::vector<std::string>{"Birinci", "Yerel", "Çaylak"})) << "numeric groups are no networks";
                EXPECT_EQ(combo_items(nets), st.items);
                EXPECT_EQ(nets->currentText().toStdString(), st.current);
            }
            if (!opened) {
                static_cast<QDialog*>(m)->reject();
                return;
            }
            // Deleting every network brings back "any network", and adding
            // one takes it away again.
            for (int i = 0; i < 3; ++i)
                QTest::mouseClick(item<QPushButton>(m, 108), Qt::LeftButton);
            EXPECT_EQ(combo_items(nets), (std::vector<std::string>{any}));
            EXPECT_TRUE(choose_networks(m, [&](QListWidget* list, QDialog* chooser) {
                pick(list, {"Birinci", "Yerel"});
                QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(chooser, 1)), Qt::LeftButton);
            }));
            EXPECT_EQ(combo_items(nets), (std::vector<std::string>{"Birinci", "Yerel"}));
            EXPECT_EQ(nets->currentText().toStdString(), "Birinci") << "the first added is chosen";
            static_cast<QDialog*>(m)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        click(d, 266);
        ASSERT_TRUE(opened);
        click(d, 1);
        EXPECT_EQ(stored(), (std::vector<std::string>{"#kanal,,,\"Birinci,Yerel\""}));
    }
}

TEST_F(ChannelsFolderDialog, RenamingAFolderIntoAnotherAsksAndMerges)
{
    write({"#a,,,,,,\"One\"", "#b,,,,,,\"Two\""});
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "declined");
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        select(d, {"One"});
        on_modal([merge](QWidget* m) {
            item<QLineEdit>(m, 101)->setText("two");
            // The question about the existing folder comes next.
            on_modal([merge, m](QWidget* box) {
                auto* mb = qobject_cast<QMessageBox*>(box);
                if (!mb) return;
                mb->button(merge ? QMessageBox::Yes : QMessageBox::No)->click();
                if (!merge)
                    static_cast<QDialog*>(m)->reject();
            });
            static_cast<QDialog*>(m)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        click(d, 266);
        if (merge)
            EXPECT_EQ(shown(d), (std::vector<std::string>{"two", "  #a", "  #b"}));
        else
            EXPECT_EQ(shown(d), (std::vector<std::string>{"One", "  #a", "Two", "  #b"}));
        click(d, 1);
    }
    EXPECT_EQ(stored(), (std::vector<std::string>{"#a,,,,,,\"two\"", "#b,,,,,,\"Two\""}));
}

// The question that renames a folder keeps one size, that of its
// controls (no resize border along its bottom), wide enough for its caption
// drawn bold beside the frame's icon and buttons; asked twice, it keeps it.
TEST_F(ChannelsFolderDialog, TheRenameQuestionIsOfAFixedSizeThatHoldsItsCaption)
{
    write({"#a,,,,,,\"Çalışma Klasörü\""});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        select(d, {"Çalışma Klasörü"});
        bool seen = false;
        QSize min, max, hint;
        int width = 0, caption = 0, line = 0;
        on_modal([&](QWidget* m) {
            seen = true;
            min = m->minimumSize();
            max = m->maximumSize();
            hint = m->sizeHint();
            width = m->width();
            QFont bold = m->font();
            bold.setBold(true);
            caption = QFontMetrics(bold).horizontalAdvance(m->windowTitle());
            line = m->fontMetrics().height();
            static_cast<QDialog*>(m)->reject();
        });
        click(d, 266);
        EXPECT_TRUE(seen);
        EXPECT_EQ(min, max);
        EXPECT_GE(min.height(), hint.height());
        EXPECT_GE(width, caption + 4 * line);
        click(d, 1);
    }
    EXPECT_EQ(stored(), (std::vector<std::string>{"#a,,,,,,\"Çalışma Klasörü\""}));
}

TEST_F(ChannelsFolderDialog, TheTypedChannelWaitsForTheLogonWhenNotConnectedAndTheOptionsAreKept)
{
    write({});
    opt_set(OPT_CHANFOLDER_SHOW_ON_CONNECT, 1);
    opt_set(OPT_CHANFOLDER_JOIN_ON_CONNECT, 1);
    QDialog* d = open();
    ASSERT_NE(d, nullptr);
    item<QCheckBox>(d, 270)->setChecked(false);
    QTest::keyClicks(item<QLineEdit>(d, 262), "  typed  ");
    QPointer<QDialog> kept(d);
    click(d, 263);
    EXPECT_EQ(shown_top_level<QDialog>("chanfolder"), nullptr) << "joining closes the dialog";
    EXPECT_TRUE(kept.isNull() || !kept->isVisible()) << "and its window";
    ASSERT_NE(conn->autojoin_list, nullptr);
    EXPECT_EQ(conn->autojoin_list->text, "#typed") << "'#' put before a name that is no channel";
    EXPECT_EQ(conn->joins_pending[0], 1);
    EXPECT_EQ(opt(OPT_CHANFOLDER_SHOW_ON_CONNECT), 0);
    EXPECT_EQ(opt(OPT_CHANFOLDER_JOIN_ON_CONNECT), 1);
}

// A typed name that is no channel gets "#"; "#" and "&" names stay.
TEST_F(ChannelsFolderDialog, ATypedNameKeepsItsChannelPrefixOrGetsOne)
{
    struct Case {
        const char* typed;
        const char* joined;
    } cases[] = {
        {"typed", "#typed"}, {"#chan", "#chan"}, {"&local", "&local"}, {"+plus", "#+plus"}, {"x", "#x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        write({});
        strlist_free(&conn->autojoin_list);
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(item<QLineEdit>(d, 262), c.typed);
        click(d, 263);
        ASSERT_NE(conn->autojoin_list, nullptr);
        EXPECT_EQ(conn->autojoin_list->text, c.joined);
    }
    strlist_free(&conn->autojoin_list);
}

// Enter in the typed-channel box acts once, through the dialog's default
// button: a join the channel lock refuses beeps once per Enter and keeps the
// dialog; a channel the lock lists is queued once and the dialog closes.
TEST_F(ChannelsFolderDialog, EnterInTheTypedBoxJoinsOnceEvenWhenTheLockRefuses)
{
    SavedValues saved{lock_options};
    const int saved_sounds = opt(OPT_SOUNDS_ENABLED);
    opt_set(OPT_SOUNDS_ENABLED, 1);
    static int beeps;
    beep_play_hook = [](int) { ++beeps; };
    lock_options.flags |= kLockChannels;
    lock_options.channels = {"#çay"};
    struct Case {
        const char* typed;
        int enters;
        int beeps;
        bool queued;
    } cases[] = {
        {"kapalı", 1, 1, false},
        {"kapalı", 2, 2, false},
        {"ÇAY", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " x" + std::to_string(c.enters));
        write({});
        strlist_free(&conn->autojoin_list);
        beeps = 0;
        QDialog* d = open();
        ASSERT_NE(d, nullptr);
        QPointer<QDialog> kept(d);
        QLineEdit* typed = item<QLineEdit>(d, 262);
        typed->setFocus();
        typed->setText(QString::fromUtf8(c.typed));
        for (int i = 0; i < c.enters && kept && kept->isVisible(); ++i)
            QTest::keyClick(typed, Qt::Key_Return);
        EXPECT_EQ(beeps, c.beeps);
        if (c.queued) {
            ASSERT_NE(conn->autojoin_list, nullptr);
            EXPECT_EQ(conn->autojoin_list->text, "#ÇAY");
            EXPECT_EQ(conn->autojoin_list->next, nullptr) << "queued once";
            EXPECT_TRUE(kept.isNull() || !kept->isVisible());
        } else {
            EXPECT_EQ(conn->autojoin_list, nullptr);
            ASSERT_FALSE(kept.isNull());
            EXPECT_TRUE(kept->isVisible()) << "a refused join keeps the dialog";
            delete kept.data();
        }
    }
    strlist_free(&conn->autojoin_list);
    opt_set(OPT_SOUNDS_ENABLED, saved_sounds);
}

TEST_F(ChannelsFolderDialog, WithoutAConnectionNothingOpens)
{
    EXPECT_EQ(chanfolder_open_dialog(0, nullptr), 0);
    EXPECT_EQ(shown_top_level<QDialog>("chanfolder"), nullptr);
    EXPECT_EQ(chanfolder_add_from_text("#x", nullptr), 0);
}

TEST_F(ChannelsFolderDialog, AddingTheActiveChannelWithTheDialogClosedWritesTheNextKey)
{
    write({"#first"});
    on_modal([](QWidget* m) {
        EXPECT_EQ(item<QLineEdit>(m, 101)->text().toStdString(), "#chan");
        EXPECT_EQ(item<QLineEdit>(m, 102)->text().toStdString(), "its topic");
        static_cast<QDialog*>(m)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(chanfolder_add_from_text("#chan its topic", conn), 1);
    EXPECT_EQ(stored(), (std::vector<std::string>{"#first", "#chan,\"its topic\""}));
    // Cancelled: nothing more is written.
    on_modal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
    EXPECT_EQ(chanfolder_add_from_text("#other", conn), 0);
    EXPECT_EQ(stored().size(), 2u);
}

// ---- Joining on logon ----

// A logged-on connection of the real program: the server's welcome, its
// network and the end of its MOTD reach the dispatcher, and the lines the
// logon sends go to a wire.
class ChannelsFolderLogon : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_chanfolder_logon_"};
    SavedValues<std::string> saved_file_{main_settings.chanfolder_file};
    TestWire wire;
    Connection* conn = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        window_test_reset();
        app_install_subsystems();
        frame_proc_install();
        main_settings.chanfolder_file = temp.path() + "folder.ini";
        opt_set(OPT_CHANFOLDER_JOIN_ON_CONNECT, 1);
        opt_set(OPT_CHANFOLDER_SHOW_ON_CONNECT, 0);
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->server_name = "irc.test";
        conn->live_identity[2] = "me";
        irc_state_new_link(conn);
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
    }
    void TearDown() override
    {
        if (conn_is_live(conn))
            conn->socket = -1;
        window_test_reset();
    }
    void write(const std::vector<std::string>& entries)
    {
        std::string text = "[chanfolder]\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            text += "n" + std::to_string(i) + "=" + entries[i] + "\n";
        spit(main_settings.chanfolder_file, text);
    }
    // The JOIN lines the logon sent or left waiting for their pace, in order.
    std::vector<std::string> logon(const std::string& network)
    {
        irc_dispatch_line(":irc.test 001 me :Welcome", conn);
        irc_dispatch_line(":irc.test 005 me NETWORK=" + network + " :are supported", conn);
        irc_dispatch_line(":irc.test 376 me :End of /MOTD command.", conn);
        window_test_pump();
        std::vector<std::string> joins;
        auto take = [&](std::string line) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (line.rfind("JOIN ", 0) == 0)
                joins.push_back(line);
        };
        for (const std::string& l : wire.lines())
            take(l);
        if (conn_is_live(conn))
            for (const LinkState::WaitingLine& l : link_state(conn).paced_lines)
                take(l.text);
        return joins;
    }
    // The channels of the JOIN lines, each line's first word after JOIN split
    // at its commas.
    static std::vector<std::string> channels(const std::vector<std::string>& joins)
    {
        std::vector<std::string> out;
        for (const std::string& j : joins) {
            std::string list = j.substr(5);
            list = list.substr(0, list.find(' '));
            std::size_t at = 0;
            while (at <= list.size()) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                out.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        }
        return out;
    }
};

TEST_F(ChannelsFolderLogon, TheFlaggedChannelsOfTheNetworkAreJoinedInShortBatchesAndKeyedOnesAlone)
{
    std::vector<std::string> entries;
    std::vector<std::string> batched;
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "#chan%05d", i);  // ten characters
        batched.push_back(name);
        entries.push_back(std::string(name) + ",,,,1");
    }
    entries.push_back("#keyed,\"with, a comma\",sesame,,1");
    entries.push_back("#other,,,\"OtherNet\",1");          // another network only
    entries.push_back("#ours,,,\"OtherNet,TestNet\",1");   // ours among others
    entries.push_back("#manual,,,,0");                     // not for the logon
    entries.push_back("#plain");
    entries.push_back(",,,,1,,\"Empty\"");                 // no channel
    write(entries);

    const std::vector<std::string> joins = logon("TestNet");
    ASSERT_GE(joins.size(), 4u) << "several batches, the keyed one and ours";
    std::vector<std::string> want = batched;
    want.push_back("#keyed");
    want.push_back("#ours");
    EXPECT_EQ(channels(joins), want);
    for (const std::string& j : joins)
        EXPECT_LE(j.size() + 1, 401u) << "as typed, \"/join \" and the list stay within 401: " << j;
    // The batch is sent before the keyed channel, which goes on a line of
    // its own with its key; the next channel starts a new batch.
    EXPECT_EQ(joins[joins.size() - 2], "JOIN #keyed sesame");
    EXPECT_EQ(joins.back(), "JOIN #ours");
    // A batch is cut only when the next channel would take it past 401.
    for (std::size_t i = 0; i + 3 < joins.size(); ++i)
        EXPECT_GE(joins[i].size() + 1 + 10, 401u) << joins[i];
}

// A server that names no network: the channel added from it took the
// server's name as its network (Kanal Ekle on a logged-on connection), and
// that name brings it back there: joined on the next logon, its key found,
// and joined from the folder on this connection (not taken for a network
// to connect to). Another server's name does not.
TEST_F(ChannelsFolderLogon, AnEntryAddedOnAServerWithoutANetworkNameIsJoinedThere)
{
    conn->registered = 1;
    const std::string added = chanfolder_entry_from_text("#here burada", conn);
    EXPECT_EQ(added, "#here,\"burada\",,irc.test");
    conn->registered = 0;
    const std::string keyed = "#keyed,,sesame,\"irc.test\"";
    write({added + ",1", "#far,,,\"far.test\",1", "#any,,,,1", keyed, "#farkey,,uzak,\"far.test\""});
    irc_dispatch_line(":irc.test 001 me :Welcome to the Internet Relay Network me", conn);
    irc_dispatch_line(":irc.test 376 me :End of /MOTD command.", conn);
    window_test_pump();
    auto joins = [this] {
        std::vector<std::string> out;
        auto take = [&out](const std::string& l) {
            if (l.rfind("JOIN ", 0) == 0)
                out.push_back(l.substr(0, l.find_last_not_of("\r\n") + 1));
        };
        for (const std::string& l : wire.lines())
            take(l);
        if (conn_is_live(conn))
            for (const LinkState::WaitingLine& l : link_state(conn).paced_lines)
                take(l.text);
        return out;
    };
    EXPECT_EQ(joins(), (std::vector<std::string>{"JOIN #any,#here"}));
    EXPECT_EQ(chanfolder_find_key(conn, "#keyed"), "sesame");
    EXPECT_EQ(chanfolder_find_key(conn, "#farkey"), "") << "another server's entry";
    ASSERT_EQ(chanfolder_join_entry(keyed, conn, 0), 2) << "this connection is on the entry's network";
    window_test_pump();
    ASSERT_TRUE(conn_is_live(conn));
    EXPECT_EQ(joins(), (std::vector<std::string>{"JOIN #any,#here", "JOIN #keyed sesame"}))
        << "joined here";
}

// An entry names its network in any case of its letters, Turkish ones too:
// "a\u011fiki" is joined on the network that calls itself "A\u011e\u0130K\u0130".
TEST_F(ChannelsFolderLogon, AnEntrysNetworkIsNamedInAnyCaseOfItsTurkishLetters)
{
    write({"#yerel,,,\"a\xc4\x9fiki\",1", "#uzak,,,\"a\xc4\x9fuc\",1", "#her,,,,1"});
    EXPECT_EQ(logon("A\xc4\x9e\xc4\xb0K\xc4\xb0"), (std::vector<std::string>{"JOIN #her,#yerel"}));
}

TEST_F(ChannelsFolderLogon, AnEntryForAnotherNetworkWaitsForThatNetwork)
{
    write({"#any,,,,1", "#other,,,\"OtherNet\",1", "#open,,,,1"});
    WindowRecord* open = window_test_open("#open", kWinChannel, 0, conn);
    ASSERT_TRUE(open);
    EXPECT_EQ(logon("OtherNet"), (std::vector<std::string>{"JOIN #any,#other"}))
        << "a channel with a window is not joined again";
}

}  // namespace
