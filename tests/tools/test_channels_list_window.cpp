// The Channels List window as the user meets it: topics with colour and
// bold codes shown formatted; its right-click menu: the
// items it offers for the selected line, "Ayarları Listele..." greyed while
// a list comes in, and the two items that open dialogs: the channels-folder
// entry filled from the line, and the list options.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_proc.h"
#include "app/window_ops.h"
#include "display/list_box.h"
#include "irc/link/conn_tick.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "model/window_requests.h"
#include "platform/app_messages.h"
#include "program/subsystems.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/window_fixture.h"
#include "core/main_settings.h"
#include "platform/platform_utils.h"
#include "tools/channels_list.h"
#include "tools/channels_list_window.h"
#include "tools/channels_list_options.h"
#include "tools/url_catcher.h"

namespace {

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

// What a modal dialog showed when it came up: its title and the texts of
// its one-line fields.
struct Seen {
    std::string title;
    std::string button;  // a file dialog's accept button
    std::vector<std::string> fields;
};

class ChannelsListWindow : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir temp{"kest_chanlistwin_"};

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        window_test_reset();
        app_install_subsystems();
        app_messages_set_frame(nullptr);
        frame_proc_install();
        beep_play_hook = [](int) {};
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->connected = 1;
        conn->registered = 1;
        // A reply of two channels, not written to a file.
        chanlist_state(conn).save_flag = 0;
        conn->chanlist_busy = 1;
        chanlist_add_reply_line("#kedi", "3", "Kediler hakkında konuşma", conn);
        chanlist_add_reply_line("#bos", "1", "", conn);
        window_test_pump();
    }
    void TearDown() override
    {
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        if (conn_is_live(conn))
            conn->chanlist_busy = 0;
        window_test_reset();
    }
    void end_reply()
    {
        chanlist_end_reply(conn);
        window_test_pump();
    }
    ListBox* box()
    {
        WindowRecord* rec = conn->chanlist_window ? win_record_of(conn->chanlist_window.data()) : nullptr;
        return rec ? rec->listbox.get() : nullptr;
    }
    void select(const std::string& channel)
    {
        ListBox* list = box();
        ASSERT_TRUE(list);
        for (int i = 0; i < list->count(); ++i)
            if (list->rowTextBytes(i).find(" " + channel + "\t") == 0) {
                list->setCurrentRow(i);
                list->setRowSelected(i, true);
                return;
            }
        FAIL() << "no line of " << channel;
    }
    // Right-clicks the selected line; `act` runs on the menu once it shows.
    void rclick(const std::function<void(QMenu*)>& act)
    {
        ListBox* list = box();
        ASSERT_TRUE(list);
        bool ran = false;
        std::function<void()> probe;
        probe = [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) {
                QTimer::singleShot(10, probe);
                return;
            }
            ran = true;
            act(menu);
        };
        QTimer::singleShot(0, probe);
        QTest::mouseClick(list, Qt::RightButton, {}, list->rowRect(list->currentRow()).center());
        window_test_pump();
        EXPECT_TRUE(ran) << "no menu";
    }
    static std::vector<Item> items(QMenu* menu)
    {
        std::vector<Item> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out.push_back({a->text().toStdString(), a->data().toInt(), a->isEnabled()});
        return out;
    }
    // Picks the item of `id` of the menu of the selected line.
    void choose(int id)
    {
        rclick([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->data().toInt() == id) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            ADD_FAILURE() << "no item " << id;
            menu->close();
        });
        window_test_pump();
    }
    // Picks the item of `id`; the modal dialog it opens is read and closed.
    Seen choose_and_read_dialog(int id)
    {
        Seen seen;
        bool done = false;
        std::function<void()> watch;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        watch = [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d) {
                if (std::chrono::steady_clock::now() < end)
                    QTimer::singleShot(10, watch);
                else
                    done = true;
                return;
            }
            seen.title = d->windowTitle().toStdString();
            if (auto* fd = qobject_cast<QFileDialog*>(d))
                seen.button = fd->labelText(QFileDialog::Accept).toStdString();
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                seen.fields.push_back(e->text().toStdString());
            d->close();
            done = true;
        };
        rclick([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && a->data().toInt() == id) {
                    QTimer::singleShot(0, watch);
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            ADD_FAILURE() << "no item " << id;
            menu->close();
            done = true;
        });
        for (int i = 0; !done && std::chrono::steady_clock::now() < end; ++i)
            window_test_pump();
        EXPECT_TRUE(done);
        return seen;
    }

    Connection* conn = nullptr;
};

} // namespace

// A script reads the lines the list shows: $line counts them and gives the
// N-th, $fline finds them by a mask or an expression (Turkish letters
// whatever their case); past the last, nothing.
TEST_F(ChannelsListWindow, ScriptsReadTheLinesTheListShows)
{
    end_reply();
    ListBox* list = box();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    auto eval = [this](const std::string& text) {
        std::string value = text;
        ident_eval_text(nullptr, &value, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return value;
    };
    const struct {
        const char* expression;
        std::string value;
    } cases[] = {
        {"$line(Channels List,0)", "2"},
        {"$line(Channels List,1)", list->rowTextBytes(0)},
        {"$line(Channels List,2)", list->rowTextBytes(1)},
        {"$line(Channels List,3)", ""},
        {"$fline(Channels List,*KEDİLER*,0)", "1"},
        {"$fline(Channels List,*#bos*,1)", list->rowTextBytes(0).find("#bos") != std::string::npos ? "1" : "2"},
        {"$fline(Channels List,/^ #kedi\t3\t/,1,2).text", " #kedi\t3\tKediler hakkında konuşma"},
        {"$fline(Channels List,*yok*,0)", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(ChannelsListWindow, TheMenuOffersEveryItemAndGreysTheOptionsWhileAListComes)
{
    ASSERT_TRUE(box()) << "the window did not open with the reply";
    select("#kedi");
    const std::vector<Item> receiving = {
        {"Kanala Gir", 7000, true},         {"Kullanıcıları Göster", 7001, true},
        {"Kanalları Ekle", 7004, true},     {"Sınıflandır ", 0, true},
        {"Ayarları Listele...", 7006, false}, {"Websitesini Ziyaret et", 7002, false},
        {"URL Kaydet", 7003, false},        {"Listeyi Kaydet...", 7005, true},
        {"&Listelemeyi durdur", 7010, true},
    };
    rclick([&](QMenu* menu) {
        EXPECT_EQ(items(menu), receiving);
        menu->close();
    });
    end_reply();
    select("#kedi");
    std::vector<Item> ended(receiving.begin(), receiving.end() - 1);
    ended[4].enabled = true;
    // Asked twice: the same menu each time.
    for (int round = 0; round < 2; ++round)
        rclick([&](QMenu* menu) {
            EXPECT_EQ(items(menu), ended) << round;
            menu->close();
        });
}

TEST_F(ChannelsListWindow, AddingToTheFolderTakesTheChannelAndItsTopic)
{
    end_reply();
    struct Case {
        const char* channel;
        const char* want;   // the entry's text as the dialog shows it
    } cases[] = {
        {"#kedi", "Kediler hakkında konuşma"},
        {"#bos", nullptr},   // no topic: the channel alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        select(c.channel);
        const Seen seen = choose_and_read_dialog(7004);
        ASSERT_FALSE(seen.title.empty()) << "no dialog opened";
        bool has_channel = false, has_topic = false;
        for (const std::string& f : seen.fields) {
            has_channel = has_channel || f == c.channel;
            has_topic = has_topic || (c.want && f.find(c.want) != std::string::npos);
        }
        EXPECT_TRUE(has_channel) << seen.title;
        if (c.want) {
            EXPECT_TRUE(has_topic) << seen.title;
        }
    }
}

TEST_F(ChannelsListWindow, TheOptionsItemOpensTheListOptions)
{
    end_reply();
    select("#bos");
    const Seen seen = choose_and_read_dialog(7006);
    EXPECT_EQ(seen.title, "Kanal Listesi Seçenekleri");
}

TEST_F(ChannelsListWindow, SavingTheListAsksWhereWithANewListInTheSettingsFolder)
{
    end_reply();
    select("#kedi");
    const Seen seen = choose_and_read_dialog(7005);
    EXPECT_EQ(seen.title, "Farklı Kaydet");
    EXPECT_EQ(seen.button, "&Kaydet") << "a save names its button so";
    bool named = false;
    for (const std::string& f : seen.fields)
        named = named || f.find("newlist.txt") != std::string::npos;
    EXPECT_TRUE(named) << "fields: " << seen.fields.size();
}

// A line whose topic holds an address offers it: "Websitesini Ziyaret et"
// opens it, "URL Kaydet" keeps it in the Urls List (once, asked twice); a
// line without one greys both.
TEST_F(ChannelsListWindow, TheAddressInTheSelectedLineIsOpenedOrKept)
{
    chanlist_add_reply_line("#web", "2", "Sayfamız \x02http://kedi.example.org/yeni\x02 burada", conn);
    end_reply();
    SavedValues saved{main_settings.warn_link};
    main_settings.warn_link = 0;
    static std::vector<std::string> opened;
    opened.clear();
    desktop_open_hook = [](const std::string& url) {
        opened.push_back(url);
        return 1;
    };
    const std::string address = "http://kedi.example.org/yeni";
    const auto enabled = [&](const std::string& channel) {
        select(channel);
        std::vector<bool> out;
        rclick([&](QMenu* menu) {
            for (const Item& i : items(menu))
                if (i.id == 7002 || i.id == 7003)
                    out.push_back(i.enabled);
            menu->close();
        });
        return out;
    };
    EXPECT_EQ(enabled("#kedi"), (std::vector<bool>{false, false}));
    EXPECT_EQ(enabled("#web"), (std::vector<bool>{true, true}));

    select("#web");
    choose(7002);
    EXPECT_EQ(opened, std::vector<std::string>{address});
    EXPECT_EQ(url_find(address, 1), nullptr) << "opening kept the address";
    const int before = url_count();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        select("#web");
        choose(7003);
        EXPECT_NE(url_find(address, 1), nullptr);
        EXPECT_EQ(url_count(), before + 1);
    }
    EXPECT_EQ(opened.size(), 1u) << "keeping opened the address";
}


// A topic with colour and bold codes shows formatted, as a channel window
// shows it: the colour code paints its words in that colour and is not
// drawn itself; a line without codes keeps the list's colour, and the line
// keeps its codes for joining, saving and the menu.
// The user counts stand in one column and the topics in the next, whatever
// the length of the channel names up to 22 characters: a line of a short
// name is as wide as a line of a long one with the same count and topic.
TEST_F(ChannelsListWindow, CountsAndTopicsStandInColumnsWhateverTheNameLength)
{
    end_reply();
    ListBox* list = box();
    ASSERT_TRUE(list);
    const auto width_of = [&](const std::string& channel) {
        list->clear();
        list->insertRow(-1, QString::fromStdString(" " + channel + "\t5\tkonu"));
        return list->widestRow();
    };
    const int reference = width_of("#a");
    const std::string names[] = {"#ab", "#oda10", "#oda100", "#oda1000", "#abcdefghijklmn",
                                 "#" + std::string(21, 'a')};
    for (const std::string& channel : names) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(width_of(channel), reference);
    }
}

TEST_F(ChannelsListWindow, TopicsWithCodesShowFormattedNotAsCodes)
{
    chanlist_add_reply_line("#renkli_kanal_adi", "7", "\x03" "4KIRMIZI \x02kal\xc4\xb1n\x02 konu", conn);
    chanlist_add_reply_line("#duzzz_kanal_adi_", "2", "D\xc3\xbcz konu", conn);
    end_reply();
    ListBox* list = box();
    ASSERT_TRUE(list);
    list->show();
    window_test_pump();
    const auto row_of = [&](const std::string& channel) {
        for (int i = 0; i < list->count(); ++i)
            if (list->rowTextBytes(i).find(" " + channel + "\t") == 0)
                return i;
        return -1;
    };
    const int coloured = row_of("#renkli_kanal_adi");
    const int plain = row_of("#duzzz_kanal_adi_");
    ASSERT_GE(coloured, 0);
    ASSERT_GE(plain, 0);
    // Neither row is the selected one, whose colours are the selection's.
    list->setCurrentRow(row_of("#bos"));
    list->setRowSelected(row_of("#bos"), true);
    window_test_pump();
    const QImage shot = list->grab().toImage();
    const auto red_pixels = [&](int row) {
        int count = 0;
        const QRect r = list->rowRect(row).intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                count += c.red() > 175 && c.green() < 80 && c.blue() < 80;
            }
        return count;
    };
    EXPECT_GT(red_pixels(coloured), 10) << "the colour code paints the topic red";
    EXPECT_EQ(red_pixels(plain), 0) << "a topic without codes keeps the list's colour";
    EXPECT_NE(list->rowTextBytes(coloured).find("\x03" "4KIRMIZI"), std::string::npos) << "the line keeps its codes";

    // The columns stand where a plain row's do. Each row is read selected,
    // in the selection's colours: its runs of ink (columns of pixels apart
    // from the row's background, split at wide gaps) are the channel, the
    // user count and the topic, and both rows' columns begin at the same
    // places.
    const auto columns = [&](int row) {
        list->setCurrentRow(row);
        list->setRowSelected(row, true);
        window_test_pump();
        const QImage selected = list->grab().toImage();
        std::vector<int> starts;
        const QRect r = list->rowRect(row).intersected(selected.rect());
        const QColor back(selected.pixel(r.left(), r.top()));
        int gap = 1000;
        for (int x = r.left(); x <= r.right(); ++x) {
            bool ink = false;
            for (int y = r.top(); y <= r.bottom() && !ink; ++y) {
                const QColor c(selected.pixel(x, y));
                ink = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                          std::abs(c.blue() - back.blue()) > 150;
            }
            if (ink && gap >= 12)
                starts.push_back(x);
            gap = ink ? 0 : gap + 1;
        }
        return starts;
    };
    const std::vector<int> with_codes = columns(coloured);
    const std::vector<int> without = columns(plain);
    ASSERT_GE(without.size(), 3u) << "channel, users and topic stand apart";
    ASSERT_GE(with_codes.size(), 3u) << "channel, users and topic stand apart";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(with_codes[i], without[i], 2) << "column " << i;
}

// The line the user selects while a list comes in stays selected when the
// end of the list sorts it into its place (by name here: #ara, #bos,
// #kedi); with no line selected, or only the first line to arrive that the
// list selected itself (#kedi), the list starts at its first line: a list
// of thousands opened in its middle, at wherever that line was sorted.
TEST_F(ChannelsListWindow, TheLineSelectedWhileAListComesStaysSelectedAtItsEnd)
{
    struct Case {
        const char* user_selects;   // null: the user leaves the list alone
        bool keep_selection;
        const char* selected_at_end;
    } cases[] = {
        {"#bos", true, "#bos"},
        {"#bos", false, "#ara"},
        {nullptr, true, "#ara"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user_selects ? c.user_selects : "nothing") + (c.keep_selection ? " kept" : " unselected"));
        if (!first) {
            // A fresh reply, as the fixture makes it.
            TearDown();
            SetUp();
        }
        first = false;
        ListBox* list = box();
        ASSERT_TRUE(list);
        conn_second.fire(conn);   // the batch shows
        window_test_pump();
        EXPECT_EQ(list->currentRow(), 0) << "the first line to arrive is selected";
        if (c.user_selects)
            select(c.user_selects);
        if (!c.keep_selection)
            list->setRowSelected(list->currentRow(), false);
        chanlist_add_reply_line("#ara", "5", "\xc4\xb0stanbul", conn);
        end_reply();
        ASSERT_EQ(list->count(), 3);
        const int row = list->currentRow();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(list->isRowSelected(row));
        EXPECT_EQ(list->rowTextBytes(row).find(std::string(" ") + c.selected_at_end + "\t"), 0u)
            << list->rowTextBytes(row);
    }
}

// A server that stops answering half way through its list (no end reply,
// no further lines) leaves no received line unseen: the connection's next
// second shows what came since the last batch and counts it in the title.
// A second with nothing new, or on a connection that lists nothing, leaves
// the window as it is.
TEST_F(ChannelsListWindow, LinesOfAReplyThatStopsHalfWayShowWithinASecond)
{
    ListBox* list = box();
    ASSERT_TRUE(list);
    // A batch of lines that ends before it fills.
    for (const char* channel : {"#ara", "#\xc3\xa7" "ay", "#\xc4\xb0zmir"})
        chanlist_add_reply_line(channel, "4", "konu", conn);
    window_test_pump();
    conn_second.fire(conn);
    window_test_pump();
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(list->rowTextBytes(i).substr(0, list->rowTextBytes(i).find('\t')));
    EXPECT_EQ(rows, (std::vector<std::string>{" #kedi", " #bos", " #ara", " #\xc3\xa7" "ay", " #\xc4\xb0zmir"}));
    const std::string title = conn->chanlist_window->windowTitle().toStdString();
    // While the reply goes on the caption reads "shown/received Kanallar".
    EXPECT_EQ(title.rfind("5/5 Kanallar", 0), 0u) << title;
    EXPECT_EQ(conn->chanlist_busy, 2) << "the listing goes on";

    // A second again, with nothing new: the same lines, once each.
    conn_second.fire(conn);
    window_test_pump();
    EXPECT_EQ(list->count(), 5);

    // Once the listing is over a second adds nothing either.
    end_reply();
    list->clear();
    conn_second.fire(conn);
    window_test_pump();
    EXPECT_EQ(list->count(), 0);
}

// "Kanala Gir" and "Kullanıcıları Göster" take the channel of the selected
// line from its first channel-type character on; a line whose name holds
// none (a server's "*" for a hidden channel) beeps and sends nothing, as
// does "Kanalları Ekle" on it.
TEST_F(ChannelsListWindow, TheMenuTakesOnlyANameWithAChannelTypeCharacter)
{
    TestWire wire;
    wire.attach(conn);
    conn->chan_types = "#&";
    static int beeps = 0;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    chanlist_add_reply_line("*", "7", "gizli kanal", conn);
    chanlist_add_reply_line("#\xc3\xa7" "ay", "2", "", conn);
    chanlist_add_reply_line("#\xfe" "eker", "3", "\xe7" "ay", conn);
    end_reply();
    // Shown as letters, not as broken characters.
    bool shown = false;
    for (int i = 0; i < box()->count(); ++i)
        shown = shown || box()->rowText(i).contains(QString::fromUtf8("#\xc3\xbe" "eker"));
    EXPECT_TRUE(shown);
    struct Case {
        const char* line;
        int id;
        const char* sent;   // nullptr: a beep, nothing sent
    } cases[] = {
        {"*", 7000, nullptr},
        {"*", 7001, nullptr},
        {"*", 7004, nullptr},
        {"#\xc3\xa7" "ay", 7000, "JOIN #\xc3\xa7" "ay\n"},
        // A channel named in Latin-5 is joined by its own bytes.
        {"#\xfe" "eker", 7000, "JOIN #\xfe" "eker\n"},
        {"#kedi", 7001, "NAMES #kedi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.id));
        select(c.line);
        const int before_beeps = beeps;
        const std::size_t before = wire.lines().size();
        // A dialog that opens is noted and closed.
        bool dialog = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&dialog] {
            if (QWidget* d = QApplication::activeModalWidget()) {
                dialog = true;
                d->close();
            }
        });
        closer.start(10);
        menu_chanlist_command(c.id, conn->chanlist_window.data(), conn);
        window_test_pump();
        closer.stop();
        EXPECT_FALSE(dialog);
        const std::vector<std::string> lines = wire.lines();
        const std::vector<std::string> now(lines.begin() + static_cast<long>(before), lines.end());
        if (c.sent) {
            EXPECT_EQ(now, std::vector<std::string>{c.sent});
            EXPECT_EQ(beeps, before_beeps);
        } else {
            EXPECT_TRUE(now.empty()) << now.front();
            EXPECT_EQ(beeps, before_beeps + 1);
        }
    }
}

// The window opens when a reply begins, which can be any time after the
// request: the user goes on typing in the window they were in. The list
// comes into view without the keyboard, so a line typed meanwhile, with its
// Enter, goes where it was typed and does not join the channel the list
// happens to select. A second reply into the open window keeps it so too.
TEST_F(ChannelsListWindow, AListThatOpensLeavesTheKeyboardWhereTheUserTypes)
{
    // The list window of the fixture goes; the user sits in a channel.
    ASSERT_TRUE(conn->chanlist_window);
    end_reply();
    win_request_close(conn->chanlist_window.data());
    window_test_pump();
    ASSERT_FALSE(conn->chanlist_window);
    WindowRecord* channel = window_test_open("#oda", kWinChannel, 0, conn);
    ASSERT_TRUE(channel);
    window_test_frame->show();
    window_test_frame->activateWindow();
    QApplication::setActiveWindow(window_test_frame);
    win_op_activate(channel->hwnd.get(), 1);
    window_test_pump();
    QWidget* editbox = channel->editbox.get();
    ASSERT_TRUE(editbox);
    editbox->setFocus();
    window_test_pump();
    ASSERT_EQ(QApplication::focusWidget(), editbox);
    QMdiSubWindow* typed_in = window_test_mdi()->activeSubWindow();
    ASSERT_TRUE(typed_in);

    for (int reply = 0; reply < 2; ++reply) {
        SCOPED_TRACE(reply);
        chanlist_state(conn).save_flag = 0;
        conn->chanlist_busy = 1;
        chanlist_add_reply_line("#kedi", "3", "Kediler", conn);
        chanlist_add_reply_line("#bos", "1", "", conn);
        window_test_pump();
        ASSERT_TRUE(conn->chanlist_window);
        EXPECT_TRUE(conn->chanlist_window->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editbox);
        EXPECT_EQ(window_test_mdi()->activeSubWindow(), typed_in);
        end_reply();
        EXPECT_EQ(QApplication::focusWidget(), editbox);
    }
}

// Apply in the list options is the user's own request to see the list: the
// window it opens (or refills) comes forward with the keyboard, unlike one
// a server's reply opens.
TEST_F(ChannelsListWindow, ApplyInTheOptionsBringsTheListForwardWithTheKeyboard)
{
    end_reply();
    win_request_close(conn->chanlist_window.data());
    window_test_pump();
    ASSERT_FALSE(conn->chanlist_window);
    WindowRecord* channel = window_test_open("#oda", kWinChannel, 0, conn);
    ASSERT_TRUE(channel);
    window_test_frame->show();
    window_test_frame->activateWindow();
    QApplication::setActiveWindow(window_test_frame);
    win_op_activate(channel->hwnd.get(), 1);
    window_test_pump();
    channel->editbox->setFocus();
    window_test_pump();
    ASSERT_EQ(QApplication::focusWidget(), channel->editbox.get());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);   // the window opened, then the window already open
        std::unique_ptr<QDialog> d(chanlist_options_create(conn));
        ASSERT_TRUE(d);
        auto* apply = d->findChild<QPushButton*>("c142");
        ASSERT_TRUE(apply);
        d->show();
        window_test_pump();
        apply->setEnabled(true);
        QTest::mouseClick(apply, Qt::LeftButton);
        window_test_pump();
        ASSERT_TRUE(conn->chanlist_window);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && conn->chanlist_window->isAncestorOf(focus));
        channel->editbox->setFocus();
        win_op_activate(channel->hwnd.get(), 1);
        window_test_pump();
    }
}
