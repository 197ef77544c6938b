// The script data stores reached from the editbox: lines typed into the
// active window run the store commands and identifiers, and their
// confirmations and values land in the window. A binary variable belongs to
// the typed line that made it and is gone with it; a hash table stays.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/connection.h"
#include "model/nick_list.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "display/edit_control.h"
#include "display/editbox.h"
#include "model/line_buffer.h"
#include "irc/link/close.h"
#include "script/stores/hash_tables.h"
#include "extensions/sockets.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/test_support.h"
#include "support/test_wire.h"

namespace {

std::vector<std::string> lines_of(const WindowRecord* rec)
{
    std::vector<std::string> out;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        out.push_back(n->text);
    return out;
}

class DataStoreInputTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        window_test_reset();
        app_install_subsystems();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);  // what is sent goes to the wire, unread
        channel = window_test_open("#stores", kWinChannel, 0, conn);
        ASSERT_TRUE(channel && channel->editbox.get());
        window_test_pump();
    }
    void TearDown() override
    {
        htable_free_all();
        window_test_reset();
    }

    // Types the line into the active window and returns what it added there.
    std::vector<std::string> type(const std::string& text)
    {
        WindowRecord* active = win_record_of(win_active);
        EXPECT_TRUE(active && active->editbox.get());
        if (!active || !active->editbox.get())
            return {};
        const std::size_t before = lines_of(active).size();
        QTest::keyClicks(active->editbox.get(), QString::fromStdString(text));
        QTest::keyClick(active->editbox.get(), Qt::Key_Return);
        window_test_pump();
        const std::vector<std::string> all = lines_of(active);
        return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
    }

    // The same with the line set into the box whole, for letters the key
    // simulation cannot type.
    void type_whole(const std::string& text)
    {
        WindowRecord* active = win_record_of(win_active);
        ASSERT_TRUE(active && active->editbox.get());
        edit_set_text(active->editbox.get(), text);
        QTest::keyClick(active->editbox.get(), Qt::Key_Return);
        window_test_pump();
    }

    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
};

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(DataStoreInputTest, TypedStoreCommandsAndIdentifiers)
{
    const struct {
        const char* typed;
        const char* shown;   // the end of the one line it adds; null: no line
    } cases[] = {
        {"/hmake -s typed 5", "* Uyan Hash Tablo 'typed' (5)"},
        {"/hadd -s typed a 1", "* 'a' İtemi 'typed' Hash Tablosuna eklendi"},
        {"/hinc typed a 2", nullptr},
        {"//echo -a $hget(typed,a) $hget(typed).size $hget(0)", "3 5 1"},
        {"//bset &x 1 65 66 | echo -a $bvar(&x,0) $bvar(&x,1-).text", "2 AB"},
        // The variable went with the line that made it.
        {"//echo -a $bvar(&x,0)", "0"},
        {"/hmake typed", "* /hmake: 'typed' Tablosu zaten var"},
        {"/hfree -s typed", "* Kurtulanan Hash Tablo 'typed' (5)"},
        {"//echo -a $hget(0) $+ .", "0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<std::string> added = type(c.typed);
        if (!c.shown) {
            EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
            continue;
        }
        bool found = false;
        for (const std::string& l : added)
            found = found || ends_with(l, c.shown);
        EXPECT_TRUE(found) << ::testing::PrintToString(added);
    }
}

TEST_F(DataStoreInputTest, ADotSilencesTheConfirmation)
{
    EXPECT_TRUE(type("/.hmake -s quiet 3").empty());
    EXPECT_TRUE(type("/.hadd -s quiet k v").empty());
    const std::vector<std::string> shown = type("//echo -a $hget(quiet,k)");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(ends_with(shown.back(), "v")) << shown.back();
}

// /filter typed into the editbox fills a custom window from a file: the
// kept lines, numbered by their source line, after what the window held;
// with -c the window is cleared first; a window that is not a custom
// window is refused.
TEST_F(DataStoreInputTest, FilterFillsACustomWindow)
{
    WindowRecord* custom = window_test_open("@picked", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_filter_window");
    ASSERT_TRUE(tmp.made());
    const std::string dir = tmp.path;
    {
        std::ofstream(dir + "src.txt") << "red apple\ngreen pear\nred cherry\n";
    }
    line_new(custom, "held before", 0, 0, 0, 0, 1);
    type("/filter -fwn " + dir + "src.txt @picked red*");
    EXPECT_EQ(lines_of(custom), (std::vector<std::string>{"held before", "1 red apple", "3 red cherry"}));
    type("/filter -fwcx " + dir + "src.txt @picked red*");
    EXPECT_EQ(lines_of(custom), (std::vector<std::string>{"green pear"}));
    const std::vector<std::string> refused = type("/filter -fw " + dir + "src.txt #stores");
    bool said = false;
    for (const std::string& l : refused)
        said = said || ends_with(l, "* /filter: Geçersiz pencere");
    EXPECT_TRUE(said) << ::testing::PrintToString(refused);
}

// /filter -c empties a window's text the way /clear does, also when no line
// is kept: the count and the scroll range go with the lines, and the view
// ends at the newest line written.
TEST_F(DataStoreInputTest, FilterClearingAWindowResetsItsCountAndView)
{
    WindowRecord* custom = window_test_open("@cleared", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_filter_clear");
    ASSERT_TRUE(tmp.made());
    const std::string dir = tmp.path;
    {
        std::ofstream(dir + "src.txt") << "red apple\ngreen pear\nred cherry\n";
    }
    type("//var %i = 1 | while (%i <= 30) { aline @cleared held %i | inc %i }");
    ASSERT_EQ(custom->line_count, 30);
    ASSERT_EQ(custom->scroll_end, 29);
    const struct {
        const char* match;
        int lines;
    } cases[] = {{"blue*", 0}, {"red*", 2}, {"nothing*", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        type("/filter -fwc " + dir + "src.txt @cleared " + c.match);
        EXPECT_EQ(static_cast<int>(lines_of(custom).size()), c.lines);
        EXPECT_EQ(custom->line_count, c.lines);
        EXPECT_EQ(custom->scroll_end, std::max(0, c.lines - 1));
        EXPECT_EQ(custom->scroll_pos, custom->scroll_end) << "the view is at the newest line";
    }
}

// The match text of /filter ignores the case of Turkish letters as of any
// other: a wildcard in capitals finds the lines written in small letters and
// the other way round; -x keeps just the others.
TEST_F(DataStoreInputTest, FilterMatchesTurkishLettersInEitherCase)
{
    WindowRecord* custom = window_test_open("@meyve", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_filter_turkish");
    ASSERT_TRUE(tmp.made());
    const std::string dir = tmp.path;
    {
        std::ofstream(dir + "src.txt") << "Çilek tatlı\nŞEFTALİ olgun\nüzüm\nelma\n";
    }
    const struct {
        const char* command;
        std::vector<std::string> kept;
    } cases[] = {
        {"/filter -fwc SRC @meyve *ÇİLEK*", {"Çilek tatlı"}},
        {"/filter -fwc SRC @meyve şeftali*", {"ŞEFTALİ olgun"}},
        {"/filter -fwc SRC @meyve *Ü*", {"üzüm"}},
        {"/filter -fwcx SRC @meyve *Ü*", {"Çilek tatlı", "ŞEFTALİ olgun", "elma"}},
        {"/filter -fwc SRC @meyve *ğ*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string command = c.command;
        command.replace(command.find("SRC"), 3, dir + "src.txt");
        type_whole(command);
        EXPECT_EQ(lines_of(custom), c.kept);
    }
}

// /filter -l reads a channel's nick list as the list shows it: each nick
// with its mode prefix, so a match text can pick the operators or the
// voiced members out; the list's other windows ($line) keep the bare nick.
TEST_F(DataStoreInputTest, FilterReadsTheNickListWithItsPrefixes)
{
    WindowRecord* custom = window_test_open("@uyeler", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    const int op = nicklist_prefix_bit(conn, '@');
    const int voice = nicklist_prefix_bit(conn, '+');
    ASSERT_TRUE(op && voice);
    nicklist_update("şebnem", channel, kNickAddOrChange, op);
    nicklist_update("sesli", channel, kNickAddOrChange, voice);
    nicklist_update("düz", channel, kNickAddOrChange, 1);
    nicklist_update("ali", channel, kNickAddOrChange, op | voice);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    const struct {
        const char* command;
        std::vector<std::string> kept;
    } cases[] = {
        {"/filter -wwlc #stores @uyeler", {"@ali", "@şebnem", "+sesli", "düz"}},
        {"/filter -wwlc #stores @uyeler @*", {"@ali", "@şebnem"}},
        {"/filter -wwlc #stores @uyeler +*", {"+sesli"}},
        {"/filter -wwlcx #stores @uyeler @*", {"+sesli", "düz"}},
        {"/filter -wwlc #stores @uyeler *e*", {"@şebnem", "+sesli"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        type_whole(c.command);
        EXPECT_EQ(lines_of(custom), c.kept);
    }
    type_whole("/aline @uyeler $line(#stores,1,1)");
    EXPECT_EQ(lines_of(custom).back(), "$line(#stores,1,1)");
    type_whole("//aline @uyeler $line(#stores,1,1)");
    EXPECT_EQ(lines_of(custom).back(), "ali");
}

// The words /filter reads after its switches, each missing or wrong in
// turn: the error it gives, and the target window left as it was.
TEST_F(DataStoreInputTest, FilterRefusesEachMissingOrWrongWord)
{
    WindowRecord* custom = window_test_open("@picked", kWinCustom, 0, conn);
    ASSERT_TRUE(custom);
    channel->hwnd->activateWindow();
    win_active = channel->hwnd.get();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_filter_words");
    ASSERT_TRUE(tmp.made());
    const std::string dir = tmp.path;
    {
        std::ofstream(dir + "src.txt") << "red apple\ngreen pear\n";
    }
    const std::string src = dir + "src.txt";
    const char* bad = "* /filter: Geçersiz parametre";
    const char* no_window = "* /filter: Geçersiz pencere";
    struct Case {
        std::string typed;
        const char* error;
    } cases[] = {
        {"/filter -fwr", bad},
        {"/filter -fwt 1 " + src + " @picked", bad},
        {"/filter -fwt 1 0 " + src + " @picked", bad},
        {"/filter -fwt 1 256 " + src + " @picked", bad},
        {"/filter -fw", bad},
        {"/filter -fw " + dir + "nosuch.txt @picked", bad},
        {"/filter -fw " + src, bad},
        {"/filter -fw " + src + " @nowhere", no_window},
        {"/filter -fwk " + src, bad},
        {"/filter -fwa " + src + " @picked", bad},
        {"/filter -fs " + src, bad},
        {"/filter -io " + src, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<std::string> shown = type(c.typed);
        bool said = false;
        for (const std::string& l : shown)
            said = said || ends_with(l, c.error);
        EXPECT_TRUE(said) << ::testing::PrintToString(shown);
        EXPECT_TRUE(lines_of(custom).empty()) << ::testing::PrintToString(lines_of(custom));
    }
    // The separator's edges: 1 and 255 are taken.
    type("/filter -fwt 1 255 " + src + " @picked red*");
    EXPECT_EQ(lines_of(custom), (std::vector<std::string>{"red apple"}));
    type("/filter -fwct 1 1 " + src + " @picked green*");
    EXPECT_EQ(lines_of(custom), (std::vector<std::string>{"green pear"}));
}

// The lists of open sockets and open file handles typed in the status
// window: the header stands between separator lines, the entries follow it
// one under the other, and one separator line ends the list. Typed twice,
// the second list looks the same as the first.
TEST_F(DataStoreInputTest, ListsInTheStatusWindowKeepTheirEntriesTogether)
{
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status && status->editbox.get());
    status->hwnd->activateWindow();
    win_active = status->hwnd.get();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_store_lists");
    ASSERT_TRUE(tmp.made());
    const std::string dir = tmp.path;
    {
        std::ofstream(dir + "a.txt") << "a\n";
        std::ofstream(dir + "b.txt") << "b\n";
    }
    type("/socklisten -d 127.0.0.1 dinle1");
    type("/socklisten -d 127.0.0.1 dinle2");
    type("/sockudp -kd 127.0.0.1 alici");
    type("/.fopen h1 " + dir + "a.txt");
    type("/.fopen h2 " + dir + "b.txt");
    type("/.timerab 0 100 echo x");
    type("/.timercd 0 100 echo y");
    const std::string port1 = std::to_string(sock_find_by_name("dinle1")->port);
    const std::string port2 = std::to_string(sock_find_by_name("dinle2")->port);
    const ScriptSocket* udp = sock_find_by_name("alici");
    ASSERT_TRUE(udp);
    // The connection knows no local address here, so the entry names the
    // port alone, then where it is bound.
    ASSERT_TRUE(udp->address.empty() && udp->ip.empty());
    const std::string udp_line = "alici " + std::to_string(udp->port) + " udp active (on: 127.0.0.1 " +
                                 std::to_string(udp->bind_port) + ")";
    const std::string sep = display_separator_text();
    ASSERT_FALSE(sep.empty());
    struct Case {
        std::string typed;
        std::vector<std::string> entries;
        const char* header;
    } cases[] = {
        {"/socklist",
         {"dinle1 127.0.0.1:" + port1 + " tcp listening", "dinle2 127.0.0.1:" + port2 + " tcp listening",
          udp_line},
         "* Soketler Açık:"},
        {"/socklist -u", {udp_line}, "* Soketler Açık:"},
        {"/socklist -l dinle2", {"dinle2 127.0.0.1:" + port2 + " tcp listening"}, "* Soketler Açık:"},
        {"/flist", {"h1 " + dir + "a.txt", "h2 " + dir + "b.txt"}, "* Dosya Listesi: Dosyalar Açıldı"},
        {"/flist h2", {"h2 " + dir + "b.txt"}, "* Dosya Listesi: Dosyalar Açıldı"},
        {"/timers", {"* Zaman ab 100s gecikme echo x", "* Zaman cd 100s gecikme echo y"}, "* Aktif zamanlıyıcılar:"},
        {"/timerc*", {"* Zaman cd 100s gecikme echo y"}, "* Aktif zamanlıyıcılar:"},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(c.typed + (round ? " (again)" : ""));
            std::vector<std::string> shown = type(c.typed);
            // The separator before the header is there only when the line
            // before it is not one already.
            if (!shown.empty() && shown.front() == sep)
                shown.erase(shown.begin());
            std::vector<std::string> want{c.header, sep};
            want.insert(want.end(), c.entries.begin(), c.entries.end());
            want.push_back(sep);
            EXPECT_EQ(shown, want);
        }
    }
    type("/.timers off");
    type("/.fclose *");
    type("/sockclose *");
}

}  // namespace
