// The URL catcher: addresses caught from printed lines, the list kept in
// its file, the opener's completion of an address, and the "Urls List"
// window with its popup commands, driven through the frame's commands,
// typed lines, keys and the real dialogs. Nothing leaves the machine: the
// desktop's opener is replaced by a recorder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dcc/modal_answer.h"
#include "display/edit_control.h"
#include "app/dialog_opener.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "platform/app_messages.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "bars/tray_icon.h"
#include "core/numbered_texts.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "display/editbox.h"
#include "display/window_queries.h"
#include "model/connection.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/url_entries.h"
#include "tools/url_catcher.h"
#include "tools/url_list_window.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_opened;

std::string read_text(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers the next modal dialog with the action once it shows.
void answer_modal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

void click_button(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        box->button(static_cast<QMessageBox::StandardButton>(which))->click();
        return;
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!buttons) {
        // The program's own question names its buttons.
        const char* name = which == QDialogButtonBox::Ok    ? "ok"
                           : which == QDialogButtonBox::Yes ? "yes"
                           : which == QDialogButtonBox::No  ? "no"
                                                            : "cancel";
        auto* button = dialog->findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        button->click();
        return;
    }
    buttons->button(which)->click();
}

class UrlCatcher : public ::testing::Test {
protected:
    HookGuard hooks_;
    fs::path dir;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
    std::string saved_settings = settings_dir, saved_ini = main_ini_path;

    void SetUp() override
    {
        window_test_reset();
        dir = fs::temp_directory_path() / ("kest-urlcat-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings_dir = dir.string() + "/";
        main_ini_path = (dir / "kest.ini").string();
        app_install_subsystems();
        g_opened.clear();
        desktop_open_hook = [](const std::string& url) {
            g_opened.push_back(url);
            return 1;
        };
        url_list_load((dir / "urls.ini").string());
        opt_set(OPT_CATCH_URLS, 1);
        opt_set(OPT_CATCH_EMAIL, 0);
        opt_set(OPT_URL_NEW_AT_TOP, 0);
        main_settings.warn_link = 0;
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
    }

    void TearDown() override
    {
        window_test_reset();
        // The catcher hears the lines of the program's later tests no more.
        url_catcher_uninstall();
        strlist_free(&main_settings.url_list);
        settings_dir = saved_settings;
        main_ini_path = saved_ini;
        fs::remove_all(dir);
    }

    void type(const std::string& line)
    {
        QWidget* box = status->editbox.get();
        edit_set_text(box, "");
        QTest::keyClicks(box, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }

    static std::vector<std::string> addresses()
    {
        std::vector<std::string> out;
        for (const std::string& e : url_list_entries())
            out.push_back(url_entry_address(e));
        return out;
    }

    static ListBox* list()
    {
        WindowRecord* rec = url_list_window();
        return rec ? rec->listbox.get() : nullptr;
    }
    static std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        if (ListBox* l = list())
            for (int i = 0; i < l->count(); ++i)
                out.push_back(l->rowTextBytes(i));
        return out;
    }
    static void select_rows(const std::vector<int>& rows)
    {
        ListBox* l = list();
        l->clearSelection();
        for (int r : rows)
            l->setRowSelected(r, true);
        if (!rows.empty())
            l->setCaret(rows.front());
    }
};

// ---- Catching ----

TEST_F(UrlCatcher, AddressesInALineAreCaughtAsThePrefixTableSays)
{
    const std::string long_tail(193, 'a');  // "http://" + 193 = 200 characters
    struct Case {
        std::string line;
        std::vector<std::string> caught;
    } cases[] = {
        {"see www.example.com.", {"www.example.com"}},
        {"(at http://a.example.org/x) here", {"http://a.example.org/x"}},
        {"<https://b.example.org/p>, [ftp://c.example.org]", {"https://b.example.org/p", "ftp://c.example.org"}},
        {"go to ftp.example.org, now", {"ftp.example.org"}},
        // However many stops and commas end the sentence after it.
        {"bak http://a.example.org/yol... tamam", {"http://a.example.org/yol"}},
        {"www.örnek.com.tr.., sonra", {"www.örnek.com.tr"}},
        {"http://b.example.org/a.b,c.d. son", {"http://b.example.org/a.b,c.d"}},
        {"www.abcd.... is long enough", {"www.abcd"}},
        {"www.abc.... is too short", {}},
        {"www.abc is too short", {}},
        {"www.abcd is long enough", {"www.abcd"}},
        {"http://" + long_tail, {"http://" + long_tail}},
        {"http://" + long_tail + "b is one too many", {}},
        // A refused address gives up no part of itself to a later row.
        {"http://www." + std::string(190, 'w') + " is 201 long", {}},
        {"\x02http://bold.example.org\x02 and \x03" "4irc://net.example.org/chan", {"http://bold.example.org", "irc://net.example.org/chan"}},
        {"HTTP://Upper.Example.org/Keep", {"HTTP://Upper.Example.org/Keep"}},
        {"http://www.example.net has one address", {"http://www.example.net"}},
        // Letters of any alphabet belong to the address; another non-ASCII
        // character or a broken byte ends it.
        {"http://ex.org/\xc3\xa9t\xc3\xa9 keeps its letters", {"http://ex.org/\xc3\xa9t\xc3\xa9"}},
        {"bak: http://örnek.tr/ışık.", {"http://örnek.tr/ışık"}},
        {"https://İSTANBUL.örnek.tr/Çağrı?ş=ğ&ü=1#ö, dedi", {"https://İSTANBUL.örnek.tr/Çağrı?ş=ğ&ü=1#ö"}},
        {"www.örnekşirket.com.tr açık", {"www.örnekşirket.com.tr"}},
        {"«http://a.example.org/yol» tırnakta", {"http://a.example.org/yol"}},
        {"http://b.example.org/x\xc2\xa0sonra", {"http://b.example.org/x"}},
        {"http://c.example.org/x\xc3 broken", {"http://c.example.org/x"}},
        {"http://xn--rnek-zoa.tr/yol punycode", {"http://xn--rnek-zoa.tr/yol"}},
        {"http://ö is too short", {}},  // 8 letters in 9 bytes
        {"http://" + std::string(192, 'a') + "ş", {"http://" + std::string(192, 'a') + "ş"}},  // 200 letters, 201 bytes
        {"http://" + std::string(192, 'a') + "şş", {}},
        // Quotes around an address are not part of it; a lone one is.
        {"dedi ki \"http://a.example.org/x\", sonra", {"http://a.example.org/x"}},
        {"'www.örnek.com.tr'. bak", {"www.örnek.com.tr"}},
        {"\"http://b.example.org/y' karışık", {"http://b.example.org/y'"}},
        {"http://c.example.org/z\" tek", {"http://c.example.org/z\""}},
        {"www.örnek.com.tr'ye gir", {"www.örnek.com.tr'ye"}},
        // So are braces; a brace pair inside the address stays.
        {"bak {www.curly.example.com} sonra", {"www.curly.example.com"}},
        {"{https://örnek.com.tr/ışık}, dedi", {"https://örnek.com.tr/ışık"}},
        {"http://e.example.org/{id}/x açık", {"http://e.example.org/{id}/x"}},
        {"http://f.example.org/a} tek", {"http://f.example.org/a}"}},
        // A bracket or parenthesis that the address itself opens is its own.
        {"sunucu http://[::1]:8080/durum açık", {"http://[::1]:8080/durum"}},
        {"(bkz. http://[2001:db8::7]/)", {"http://[2001:db8::7]/"}},
        {"[http://viki.example.org/Kale_(yapı)]", {"http://viki.example.org/Kale_(yapı)"}},
        {"(http://viki.example.org/a)) ve", {"http://viki.example.org/a"}},
        {"http://d.example.org/?a[0]=1&b=2]] son", {"http://d.example.org/?a[0]=1&b=2"}},
        {"no address here: bob@example.org and mail", {}},
    };
    for (const Case& c : cases) {
        strlist_free(&main_settings.url_list);
        const int found = url_catch(c.line, 1);
        EXPECT_EQ(found, c.caught.empty() ? 0 : 1) << c.line;
        std::vector<std::string> got = addresses();
        std::vector<std::string> want = c.caught;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.line;
        for (const std::string& e : url_list_entries())
            EXPECT_EQ(e, "?:" + url_entry_address(e) + "URL:" + url_entry_address(e));
    }
}

TEST_F(UrlCatcher, EmailAddressesOnlyInMessageLinesThatMentionMail)
{
    opt_set(OPT_CATCH_URLS, 0);
    opt_set(OPT_CATCH_EMAIL, 1);
    struct Case {
        std::string line;
        int message;
        std::vector<std::string> caught;
    } cases[] = {
        {"mail me at bob@example.org please", 1, {"bob@example.org"}},
        {"Mail: ab@c.de", 1, {"ab@c.de"}},
        {"mail a@b.cd", 1, {"a@b.cd"}},          // six characters
        {"mail a@b.c", 1, {}},                   // five
        {"write to bob@example.org", 1, {}},     // no "mail" in the line
        {"mail me at bob@example.org", 0, {}},   // not a message
        {"@example.org mail", 1, {}},            // "@" starts the line
        {"mail www.example.org", 1, {}},         // only e-mail is caught
        {"mail first_last@my-host.example.org", 1, {"first_last@my-host.example.org"}},
        {"mail (bob@example.org)!", 1, {"bob@example.org"}},
        {"mail " + std::string(88, 'a') + "@example.org", 1, {std::string(88, 'a') + "@example.org"}},  // 100
        {"mail " + std::string(89, 'a') + "@example.org", 1, {}},                                      // 101
    };
    for (const Case& c : cases) {
        strlist_free(&main_settings.url_list);
        url_catch(c.line, 1, c.message);
        EXPECT_EQ(addresses(), c.caught) << c.line << " message " << c.message;
    }
}

// The letters of an e-mail address are letters of any language: a Turkish
// one inside it is part of the address, not its end, so that no other
// mailbox's address is caught from the middle of a name.
TEST_F(UrlCatcher, EmailAddressesKeepTheirTurkishLetters)
{
    opt_set(OPT_CATCH_URLS, 0);
    opt_set(OPT_CATCH_EMAIL, 1);
    struct Case {
        std::string line;
        std::vector<std::string> caught;
    } cases[] = {
        {"mail: ayşe_k@example.com.tr yaz", {"ayşe_k@example.com.tr"}},
        {"mail: ali.veli@örnek.com.tr yaz", {"ali.veli@örnek.com.tr"}},
        {"mail: İpek.Işık@example.org", {"İpek.Işık@example.org"}},
        {"mail: çağrı@ğüşiöç.com", {"çağrı@ğüşiöç.com"}},
        // Marks and signs around an address are not letters.
        {"mail: «veli@example.org» – sor", {"veli@example.org"}},
        {"mail: ‹veli@example.org›", {"veli@example.org"}},
        // A broken sequence is no letter.
        {"mail: \xC5" "veli@example.org", {"veli@example.org"}},
    };
    for (const Case& c : cases) {
        strlist_free(&main_settings.url_list);
        url_catch(c.line, 1, 1);
        EXPECT_EQ(addresses(), c.caught) << c.line;
    }
}

TEST_F(UrlCatcher, AnAddressIsKeptOnceWithOrWithoutATrailingSlash)
{
    url_catch("http://one.example.org/ first", 1);
    url_catch("http://one.example.org again", 1);
    url_catch("HTTP://ONE.EXAMPLE.ORG/ shouted", 1);
    url_catch("one.example.org without a scheme is no address", 1);
    EXPECT_EQ(addresses(), (std::vector<std::string>{"http://one.example.org/"}));
    // The address after "://" is the same entry too.
    EXPECT_EQ(url_find("one.example.org", 0), url_entry_at(1));
    EXPECT_EQ(url_find("one.example.org", 1), nullptr);
}

// An address that holds the entry's own mark "URL:" is kept whole: caught
// once however often it is printed, read back as itself, and copied from the
// list as itself. A description holding the mark keeps its address too.
TEST_F(UrlCatcher, AnAddressHoldingTheEntryMarkIsKeptWhole)
{
    for (const char* address : {"http://a.example.org/go?URL:http://b.example.org", "www.c.example.org/URL:",
                                "http://d.example.org/URL:URL:x", "http://e.example.org/?u=URL:"}) {
        SCOPED_TRACE(address);
        url_catch(std::string("see ") + address + " now", 1);
        url_catch(std::string("again ") + address, 1);
        ASSERT_EQ(url_count(), 1);
        const std::string entry = url_entry_at(1)->text;
        EXPECT_EQ(url_entry_address(entry), address);
        EXPECT_EQ(url_entry_description(entry), address);
        EXPECT_EQ(url_find(address, 1), url_entry_at(1));
        url_list_open();
        window_test_pump();
        select_rows({0});
        menu_urls_command(7002, url_list_window());
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), address);
        url_remove(url_entry_at(1));
    }
    url_set_entry('!', "see URL: here", "http://f.example.org");
    ASSERT_EQ(url_count(), 1);
    EXPECT_EQ(url_entry_address(url_entry_at(1)->text), "http://f.example.org");
    EXPECT_EQ(url_entry_description(url_entry_at(1)->text), "see URL: here");
}

TEST_F(UrlCatcher, AFloodOfAddressesStopsAtTheListsLimit)
{
    for (int i = 0; i < kUrlListMax + 40; ++i)
        url_catch("spam http://flood" + std::to_string(i) + ".example.org/ more", 1);
    EXPECT_EQ(url_count(), kUrlListMax);
    EXPECT_EQ(url_catch("http://late.example.org/", 1), 1) << "found, though not kept";
    EXPECT_EQ(url_find("http://late.example.org/", 1), nullptr);
    // A line holding many addresses stops at the first one refused.
    strlist_free(&main_settings.url_list);
    std::string line;
    for (int i = 0; i < 400; ++i)
        line += "www.w" + std::to_string(i) + ".org ";
    url_catch(line, 1);
    EXPECT_EQ(url_count(), 400);
}

// An entry set by hand replaces any entry of the same address, case and
// trailing slashes ignored, with or without its scheme; a new address finds
// no room in a full list, a changed one does.
TEST_F(UrlCatcher, AnEntrySetByHandReplacesItsAddressAndStopsAtTheLimit)
{
    struct Case {
        const char* address;
        std::vector<std::string> after;
    } cases[] = {
        {"http://one.example.org", {"http://one.example.org"}},
        {"HTTP://ONE.EXAMPLE.ORG/", {"HTTP://ONE.EXAMPLE.ORG/"}},
        {"one.example.org", {"one.example.org"}},
        {"http://one.example.org/x", {"http://one.example.org/x", "one.example.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(url_set_entry('!', "Page", c.address), 1);
        std::vector<std::string> got = addresses();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.after);
    }
    EXPECT_EQ(url_set_entry('!', "Page", ""), 0);
    // The entry being edited goes even when its new address is another.
    EXPECT_EQ(url_set_entry('a', "Moved", "http://two.example.org", "ONE.example.org/"), 1);
    std::vector<std::string> got = addresses();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"http://one.example.org/x", "http://two.example.org"}));

    strlist_free(&main_settings.url_list);
    for (int i = 0; i < kUrlListMax - 1; ++i)
        ASSERT_EQ(url_add("http://n" + std::to_string(i) + ".example.org"), 1);
    EXPECT_EQ(url_set_entry('!', "Last", "http://last.example.org"), 1) << "the last place";
    EXPECT_EQ(url_count(), kUrlListMax);
    EXPECT_EQ(url_set_entry('!', "More", "http://more.example.org"), 0);
    EXPECT_EQ(url_add("http://more.example.org"), 0);
    EXPECT_EQ(url_count(), kUrlListMax);
    EXPECT_EQ(url_set_entry('!', "Again", "HTTP://LAST.example.org/"), 1) << "a replacement needs no room";
    EXPECT_EQ(url_count(), kUrlListMax);
}

// A list file holding more than the list may keep gives its first entries.
TEST_F(UrlCatcher, ALoadedFileKeepsTheListsLimit)
{
    for (const int extra : {0, 1, 30}) {
        SCOPED_TRACE(extra);
        std::string text = "[urls]\n";
        for (int i = 0; i < kUrlListMax + extra; ++i)
            text += "n" + std::to_string(i) + "=?:pURL:http://f" + std::to_string(i) + ".example.org\n";
        std::ofstream(dir / "big.ini") << text;
        url_list_load((dir / "big.ini").string());
        EXPECT_EQ(url_count(), kUrlListMax);
        EXPECT_TRUE(url_find("http://f0.example.org", 1));
        EXPECT_EQ(url_find("http://f" + std::to_string(kUrlListMax) + ".example.org", 1) != nullptr, false);
    }
}

TEST_F(UrlCatcher, PrintedLinesAreCaughtAndTrackedWindowsPassAddressesOn)
{
    type("/echo -s look at https://printed.example.org/a");
    EXPECT_NE(url_find("https://printed.example.org/a", 1), nullptr);
    opt_set(OPT_CATCH_URLS, 0);
    type("/echo -s and https://missed.example.org/");
    EXPECT_EQ(url_find("https://missed.example.org/", 1), nullptr);
    opt_set(OPT_CATCH_EMAIL, 1);
    type("/echo -sm mail to someone@example.org");
    EXPECT_NE(url_find("someone@example.org", 1), nullptr) << "a message line with mail";
    type("/echo -s mail to other@example.org");
    EXPECT_EQ(url_find("other@example.org", 1), nullptr) << "not a message line";

    // A window that tracks addresses hands web addresses of message lines on
    // to the frame, which opens them from its message queue.
    app_messages_set_frame(nullptr);
    frame_proc_install();
    opt_set(OPT_CATCH_URLS, 1);
    status->track_urls = 1;
    type("/echo -sm open www.tracked.example.org now");
    type("/echo -s but not www.plain.example.org");
    // The frame opens passed-on addresses from its message queue.
    for (int i = 0; i < 100 && g_opened.empty(); ++i) {
        window_test_pump();
        QTest::qWait(10);
    }
    window_test_pump();
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.tracked.example.org"}));
}

// A line with a peer's legacy letters is caught as its window shows it:
// Latin-5 in a window set to Turkish, Windows-1252 in one with the usual
// setting. The bytes themselves, which are no UTF-8, ended the address at
// its first such letter, so nothing was caught.
TEST_F(UrlCatcher, AnAddressWithLegacyLettersIsCaughtAsTheWindowShowsIt)
{
    const struct {
        int charset;
        const char* caught;
    } cases[] = {
        {162, "http://\xC3\xB6rnek.com.tr/\xC3\xA7" "ay?b=\xC5\x9F"},   // örnek, çay, ş
        {1, "http://\xC3\xB6rnek.com.tr/\xC3\xA7" "ay?b=\xC3\xBE"},     // þ
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        strlist_free(&main_settings.url_list);
        status->font_charset = c.charset;
        print_line(status->hwnd.get(), "<ay\xFEe> bak http://\xF6rnek.com.tr/\xE7" "ay?b=\xFE ve", kColorNormalText);
        window_test_pump();
        EXPECT_EQ(addresses(), std::vector<std::string>{c.caught});
    }
    status->font_charset = 1;
    // Caught once: the same address again adds nothing.
    print_line(status->hwnd.get(), "yine http://\xF6rnek.com.tr/\xE7" "ay?b=\xFE", kColorNormalText);
    window_test_pump();
    EXPECT_EQ(addresses().size(), 1u);
}

// With catching off (as a first start has it) the window says why it stays
// empty and how to turn catching on; turned on with /url on, the note goes
// and addresses printed from then on fill the list. An empty list with
// catching on says nothing, and a list with entries shows them, not the note.
TEST_F(UrlCatcher, AnEmptyListSaysWhenCatchingIsOffAndHowToTurnItOn)
{
    const QString off_note = QString::fromUtf8("URL yakalama kapalı");
    opt_set(OPT_CATCH_URLS, 0);
    url_list_open();
    ASSERT_TRUE(list());
    type("/echo -s see https://first.example.org/");
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(list()->emptyNote().startsWith(off_note)) << list()->emptyNote().toStdString();
    EXPECT_TRUE(list()->emptyNote().contains("/url on"));
    // What the user sees: the note painted in the empty list.
    const QImage off = list()->grab().toImage();

    const struct {
        const char* what;
        const char* command;
        bool note;
    } steps[] = {
        {"turned on", "/url on", false},
        {"on again: still none", "/url on", false},
        {"off", "/url off", true},
        {"on", "/url on", false},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        type(st.command);
        EXPECT_EQ(!list()->emptyNote().isEmpty(), st.note);
    }
    EXPECT_NE(list()->grab().toImage(), off) << "the note is no longer painted";
    type("/echo -s see https://second.example.org/");
    EXPECT_EQ(addresses(), std::vector<std::string>{"https://second.example.org/"});
    EXPECT_EQ(lines().size(), 1u);
    // Reopened with catching off: the note is set again but rows show.
    type("/url off");
    win_op_close(url_list_window()->hwnd.get());
    window_test_pump();
    url_list_open();
    ASSERT_TRUE(list());
    EXPECT_FALSE(list()->emptyNote().isEmpty());
    EXPECT_EQ(lines().size(), 1u);
}

// ---- Opening ----

TEST(UrlOpenForm, TheFirstFittingPrefixRowCompletesTheAddress)
{
    struct Case {
        std::string address, opened;
    } cases[] = {
        {"www.example.org", "http://www.example.org"},
        {"WWW.Example.org", "http://WWW.Example.org"},
        {"ftp.example.org", "ftp://ftp.example.org"},
        {"bob@example.org", "mailto:bob@example.org"},
        {"mailto://bob@example.org", "mailto:bob@example.org"},
        {"callto:\\\\someone", "callto:someone"},
        {"http:example.org", "http://example.org"},
        {"https:/example.org", "https://example.org"},
        {"http://example.org/%41b", "http://example.org/%41b"},
        {"irc://net.example.org", "irc://net.example.org"},
        {"www", "www"},
        {"wwwexample", "wwwexample"},
        {"www.", "www."},               // no "." after the host prefix: no row fits
        {"", ""},
        {"http://example.org/%zz", ""},
        {"http://example.org/%4", ""},
        {"http://example.org/%", ""},
        {"http://example.org/%00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(url_open_form(c.address), c.opened) << c.address;
}

TEST_F(UrlCatcher, TheLinkWarningIsAskedForUnconfirmedEntriesButNotForMail)
{
    main_settings.warn_link = 1;
    // Refused: nothing opens.
    answer_modal([](QWidget* d) { click_button(d, QDialogButtonBox::No); });
    EXPECT_EQ(url_open("www.example.org", 0, 1), 0);
    EXPECT_TRUE(g_opened.empty());
    // The address may be changed before it opens.
    answer_modal([](QWidget* d) {
        d->findChild<QLineEdit*>("linkAddress")->setText("www.changed.example.org");
        click_button(d, QDialogButtonBox::Yes);
    });
    EXPECT_EQ(url_open("www.example.org", 0, 1), 1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.changed.example.org"}));
    // Help opens the help file and leaves the question open: No still
    // opens nothing.
    g_opened.clear();
    {
        std::ofstream help(dir / "kest.chm");
        help << "help";
    }
    answer_modal([](QWidget* d) {
        click_button(d, QDialogButtonBox::Help);
        EXPECT_TRUE(d->isVisible());
        click_button(d, QDialogButtonBox::No);
    });
    EXPECT_EQ(url_open("www.example.org", 0, 1), 0);
    EXPECT_EQ(g_opened, (std::vector<std::string>{(dir / "kest.chm").string()}));
    // Mail addresses and calls without warn go straight on.
    g_opened.clear();
    EXPECT_EQ(url_open("bob@example.org", 0, 1), 1);
    EXPECT_EQ(url_open("www.example.org", 0, 0), 1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"mailto:bob@example.org", "http://www.example.org"}));
    // Clearing "keep warning" stops the questions and is remembered.
    answer_modal([](QWidget* d) {
        d->findChild<QCheckBox*>("linkKeepWarning")->setChecked(false);
        click_button(d, QDialogButtonBox::Yes);
    });
    EXPECT_EQ(url_open("www.once.example.org", 0, 1), 1);
    EXPECT_EQ(main_settings.warn_link, 0);
    std::string stored;
    ini_read("warn", "link", "", stored, 16, main_ini_path);
    EXPECT_EQ(stored, "off");
    g_opened.clear();
    EXPECT_EQ(url_open("www.twice.example.org", 0, 1), 1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.twice.example.org"}));
}

// The list's find question keeps one size, that of its controls, and
// shows its caption; the text typed last stands in it and filters the list.
TEST_F(UrlCatcher, TheFindQuestionIsOfAFixedSizeAndFiltersTheList)
{
    url_set_entry('a', "Birinci", "http://a.example.org");
    url_set_entry('b', "İkinci ğüş", "http://b.example.org");
    url_list_open();
    window_test_pump();
    for (const char* typed : {"ğüş", ""}) {
        SCOPED_TRACE(typed);
        QSize min, max, hint;
        int width = 0, caption = 0;
        answer_modal([&](QWidget* d) {
            min = d->minimumSize();
            max = d->maximumSize();
            hint = d->sizeHint();
            width = d->width();
            caption = d->fontMetrics().horizontalAdvance(d->windowTitle());
            auto* edit = d->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(QString::fromUtf8(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        menu_urls_command(7004, url_list_window());
        EXPECT_EQ(min, max);
        EXPECT_GE(min.height(), hint.height());
        EXPECT_GT(width, caption);
        EXPECT_EQ(lines().size(), *typed ? 1u : 2u);
    }
}

TEST_F(UrlCatcher, TheLinkWarningIsOfAFixedSize)
{
    // A question the user cannot resize: its frame has no resize border
    // left along its bottom, and it holds all its controls.
    main_settings.warn_link = 1;
    for (const char* address : {"www.example.org", "www.çok-uzun-bir-adres.example.org/yol/ğüşiöç?x=1"}) {
        QSize min, max, hint;
        answer_modal([&](QWidget* d) {
            min = d->minimumSize();
            max = d->maximumSize();
            hint = d->sizeHint();
            click_button(d, QDialogButtonBox::No);
        });
        EXPECT_EQ(url_open(address, 0, 1), 0);
        EXPECT_EQ(min, max) << address;
        EXPECT_GE(min.width(), hint.width()) << address;
        EXPECT_GE(min.height(), hint.height()) << address;
    }
}

TEST_F(UrlCatcher, StoredPagesOpenTheirAddressFromTheSettings)
{
    ini_write("update", "url2", "www.news.example.org", main_ini_path);
    ini_write("update", "url3", "https://board.example.org/", main_ini_path);
    ASSERT_EQ(frame_on_command(nullptr, 192, 0), 1);
    ASSERT_EQ(frame_on_command(nullptr, 193, 0), 1);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.news.example.org", "https://board.example.org/"}));
    g_opened.clear();
    ini_write("update", "url3", "", main_ini_path);
    frame_on_command(nullptr, 193, 0);
    EXPECT_TRUE(g_opened.empty()) << "no address stored: nothing opens";
}

TEST_F(UrlCatcher, TheAddressPopupOpensWithTheWarningAndCopies)
{
    QMenu* menu = url_address_popup_build(status->hwnd.get());
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            ids.push_back(a->data().toInt());
    delete menu;
    EXPECT_EQ(ids, (std::vector<int>{7000, 7001, 7002}));

    main_settings.warn_link = 1;
    int asked = 0;
    answer_modal([&asked](QWidget* d) {
        ++asked;
        click_button(d, QDialogButtonBox::Yes);
    });
    menu_url_hotlink_command(7000, "www.hot.example.org");
    answer_modal([&asked](QWidget* d) {
        ++asked;
        click_button(d, QDialogButtonBox::No);
    });
    menu_url_hotlink_command(7001, "www.refused.example.org");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.hot.example.org"}));
    menu_url_hotlink_command(7002, "www.copied.example.org");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "www.copied.example.org");
    EXPECT_EQ(g_opened.size(), 1u) << "copying opens nothing";
}

// ---- The list file ----

TEST_F(UrlCatcher, SavingWritesWhenChangedAndForgettingDropsUnconfirmedEntries)
{
    url_catch("http://caught.example.org/", 1);
    url_set_entry('!', "Kept page", "http://kept.example.org/");
    url_save_list(0);
    const std::string first = read_text(dir / "urls.ini");
    EXPECT_NE(first.find("URL:http://caught.example.org/"), std::string::npos) << first;
    EXPECT_NE(first.find("!:Kept pageURL:http://kept.example.org/"), std::string::npos) << first;
    // Unchanged: a second save leaves the file alone.
    fs::remove(dir / "urls.ini");
    url_save_list(0);
    EXPECT_FALSE(fs::exists(dir / "urls.ini"));
    // Delete on exit: the unconfirmed entries go, the confirmed one stays.
    opt_set(OPT_URL_DELETE_ON_EXIT, 1);
    url_save_list(1);
    const std::string second = read_text(dir / "urls.ini");
    EXPECT_EQ(second.find("caught.example.org"), std::string::npos) << second;
    EXPECT_NE(second.find("kept.example.org"), std::string::npos) << second;
    url_list_load((dir / "urls.ini").string());
    EXPECT_EQ(addresses(), (std::vector<std::string>{"http://kept.example.org/"}));
}

// A save that cannot write (here a folder stands where the file goes) keeps
// the list marked as changed: the next save writes what the failed one could
// not, for a list that grew and for one that was emptied.
TEST_F(UrlCatcher, AFailedSaveIsWrittenByTheNextSave)
{
    const fs::path file = dir / "urls.ini";
    struct Case {
        const char* what;
        bool empty_the_list;
    };
    for (const Case& c : {Case{"an entry added", false}, Case{"the last entry deleted", true}}) {
        SCOPED_TRACE(c.what);
        strlist_free(&main_settings.url_list);
        url_set_entry('!', "Eski", "http://old.example.org/");
        url_save_list(0);
        ASSERT_NE(read_text(file).find("old.example.org"), std::string::npos);

        if (c.empty_the_list)
            url_remove(url_entry_at(1));
        else
            url_set_entry('!', "Çay evi", "http://cay.example.org/yeni");
        const std::string before = read_text(file);
        fs::rename(file, dir / "kept.ini");
        fs::create_directory(file);
        url_save_list(0);
        EXPECT_TRUE(fs::is_directory(file));

        fs::remove(file);
        fs::rename(dir / "kept.ini", file);
        url_save_list(0);
        const std::string after = read_text(file);
        EXPECT_NE(after, before);
        EXPECT_EQ(after.find("old.example.org") == std::string::npos, c.empty_the_list) << after;
        EXPECT_EQ(after.find("Çay eviURL:http://cay.example.org/yeni") != std::string::npos, !c.empty_the_list)
            << after;
        // Written once: a further save without a change leaves the file alone.
        fs::remove(file);
        url_save_list(0);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(UrlCatcher, NewEntriesGoFirstWhileTheOptionIsOn)
{
    url_set_entry('a', "Alpha", "http://alpha.example.org");
    url_catch("http://zulu.example.org", 1);
    EXPECT_EQ(addresses(), (std::vector<std::string>{"http://zulu.example.org", "http://alpha.example.org"}))
        << "'?' sorts before 'a' by text";
    url_set_entry('!', "Bang", "http://bang.example.org");
    EXPECT_EQ(url_entry_address(url_entry_at(1)->text), "http://bang.example.org");
    opt_set(OPT_URL_NEW_AT_TOP, 1);
    url_list_sort();
    EXPECT_EQ(url_entry_address(url_entry_at(1)->text), "http://zulu.example.org") << "unconfirmed first";
}

// While new entries go first, each caught address comes in at the top, of
// the list, of the open window and of its file, and stays there when the
// window is filled again: the newest went below every earlier catch.
// Without the option it comes in after them.
TEST_F(UrlCatcher, ACaughtAddressComesInAtTheTopWhileNewEntriesGoFirst)
{
    url_set_entry('a', "Alpha", "http://alpha.example.org");
    const std::vector<std::string> caught = {"http://bir.example.org/ş", "http://iki.example.org",
                                             "www.uc.example.org"};
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        opt_set(OPT_URL_NEW_AT_TOP, on);
        url_list_sort();
        url_list_open();
        window_test_pump();
        for (const std::string& a : caught)
            url_catch("bak " + a + " dedi", 1);
        std::vector<std::string> want(caught);
        if (on)
            std::reverse(want.begin(), want.end());
        want.push_back("http://alpha.example.org");
        EXPECT_EQ(addresses(), want);
        std::vector<std::string> shown;
        for (const std::string& l : lines())
            shown.push_back(l.substr(l.rfind("URL:") + 4));
        EXPECT_EQ(shown, want) << "the open window";
        url_list_refill(std::string());
        shown.clear();
        for (const std::string& l : lines())
            shown.push_back(l.substr(l.rfind("URL:") + 4));
        EXPECT_EQ(shown, want) << "the window filled again";
        for (const std::string& a : caught)
            url_remove(url_find(a, 1));
    }
}

// The list's Load item puts the chosen file in the list's place only once
// the list in use is written: while its file cannot be written (a folder of
// that name) the caught addresses stay, where they were dropped unsaved.
TEST_F(UrlCatcher, LoadingAnotherFileFromTheWindowKeepsAListThatCannotBeWritten)
{
    const fs::path other = dir / "baska.ini";
    {
        std::ofstream out(other);
        out << "[urls]\nn0=h:Ba\xC5\x9FkaURL:http://baska.example.org\n";
    }
    url_catch("bak http://yakalanan.example.org/\xC5\x9F", 1);
    const std::string own = url_list_file();
    fs::remove(own);
    fs::create_directories(own);
    url_list_open();
    window_test_pump();
    // Chooses the other file in the file dialog the load opens, for as long
    // as the load runs: the dialog is looked for among the shown windows (no
    // window a shuffled run left open stands in its place) and answered
    // again until it has closed.
    const QString path = QString::fromStdString(other.string());
    auto load_other = [&path] {
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&path] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* fd = qobject_cast<QFileDialog*>(w);
                if (!fd || !fd->isVisible())
                    continue;
                fd->selectFile(path);
                if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(path);
                static_cast<QDialog*>(fd)->accept();
                return;
            }
        });
        answer.start();
        menu_urls_command(7006, url_list_window());
        answer.stop();
        window_test_pump();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        load_other();
        EXPECT_EQ(addresses(), std::vector<std::string>{"http://yakalanan.example.org/\xC5\x9F"});
        EXPECT_EQ(url_list_file(), own);
        EXPECT_EQ(lines().size(), 1u);
    }
    // Once it can be written, it is, and the chosen file takes its place.
    fs::remove(own);
    load_other();
    EXPECT_EQ(addresses(), std::vector<std::string>{"http://baska.example.org"});
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_NE(read_text(own).find("URL:http://yakalanan.example.org/\xC5\x9F"), std::string::npos);
}

// ---- The window ----

TEST_F(UrlCatcher, TheFrameCommandAndTheTrayOpenAndCloseTheWindow)
{
    url_catch("http://one.example.org/", 1);
    ASSERT_EQ(frame_on_command(nullptr, 132, 0), 1);
    window_test_pump();
    WindowRecord* rec = url_list_window();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->hwnd.get()->windowTitle().toStdString(), "Urls List [urls.ini]");
    EXPECT_EQ(lines(), (std::vector<std::string>{" ?\thttp://one.example.org/\tURL:http://one.example.org/"}));
    // New catches show at once.
    url_catch("http://two.example.org/", 1);
    EXPECT_EQ(lines().size(), 2u);
    // Active: the command closes it.
    ASSERT_EQ(rec->hwnd.get(), win_active_if_shown());
    frame_on_command(nullptr, 132, 0);
    window_test_pump();
    EXPECT_EQ(url_list_window(), nullptr);
    // The tray's item opens it again, and chosen again while the list is
    // the active window it leaves it open and active.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QMenu* tray = tray_popup();
        ASSERT_TRUE(tray);
        for (QAction* a : tray->actions())
            if (a->data().toInt() == 2008)
                a->trigger();
        window_test_pump();
        ASSERT_NE(url_list_window(), nullptr);
        EXPECT_EQ(url_list_window()->hwnd.get(), win_active_if_shown());
    }
}

TEST_F(UrlCatcher, ThePopupGreysWhatTheSelectionDoesNotAllow)
{
    for (const char* a : {"http://a.example.org", "http://b.example.org", "http://c.example.org"})
        url_catch(a, 1);
    url_list_open();
    window_test_pump();
    ASSERT_EQ(lines().size(), 3u);
    auto enabled = [](QMenu* m, int id) {
        for (QAction* a : m->actions())
            if (a->data().toInt() == id)
                return a->isEnabled();
        ADD_FAILURE() << "no item " << id;
        return false;
    };
    struct Case {
        std::vector<int> rows;
        bool edit, copy, del, show;
    } cases[] = {
        {{}, false, false, false, false},
        {{1}, true, true, true, true},
        {{0, 1, 2}, true, true, true, false},
    };
    for (const Case& c : cases) {
        select_rows(c.rows);
        QMenu* m = url_popup_build(url_list_window());
        EXPECT_TRUE(enabled(m, 7000));
        EXPECT_EQ(enabled(m, 7001), c.edit) << c.rows.size();
        EXPECT_EQ(enabled(m, 7002), c.copy) << c.rows.size();
        EXPECT_EQ(enabled(m, 7003), c.del) << c.rows.size();
        EXPECT_EQ(enabled(m, 7005), c.show) << c.rows.size();
        delete m;
    }
}

// The send-to submenu heads each connection's windows with the status
// window's short label (network, else server, and the nick), not with the
// status window's whole caption, whatever the switchbar's label options say.
TEST_F(UrlCatcher, TheSendMenuHeadsEachConnectionWithItsStatusLabel)
{
    url_catch("http://a.example.org", 1);
    conn->network = "DenemeNet";
    conn->live_identity[2] = "tester";
    Connection* other = window_test_conn();
    ASSERT_TRUE(other);
    other->server_name = "irc.example.org";
    other->live_identity[2] = "ikinci";
    ASSERT_TRUE(window_test_open("#kanal", kWinChannel, 0, conn));
    ASSERT_TRUE(window_test_open("esra", kWinQuery, 1, conn));
    ASSERT_TRUE(window_test_open("#iki", kWinChannel, 0, other));
    url_list_open();
    window_test_pump();
    select_rows({0});
    for (int label_options : {1, 0}) {
        SCOPED_TRACE(label_options);
        opt_set(OPT_STATUS_LABEL_NETWORK, label_options);
        opt_set(OPT_STATUS_LABEL_NICK, label_options);
        QMenu* m = url_popup_build(url_list_window());
        QMenu* send = nullptr;
        for (QAction* a : m->actions())
            if (a->menu() && a->text() == QString::fromUtf8(text_load_string(3829)))
                send = a->menu();
        ASSERT_TRUE(send);
        std::vector<std::string> items, headings;
        for (QAction* a : send->actions()) {
            if (a->isSeparator())
                continue;
            items.push_back(a->text().toStdString());
            if (!a->isEnabled())
                headings.push_back(items.back());
        }
        EXPECT_EQ(items, (std::vector<std::string>{"DenemeNet tester", "#kanal", "esra", "irc.example.org ikinci",
                                                   "#iki"}));
        EXPECT_EQ(headings, (std::vector<std::string>{"DenemeNet tester", "irc.example.org ikinci"}));
        delete m;
    }
}

TEST_F(UrlCatcher, EditingSeveralLinesChangesOnlyTheirStates)
{
    url_set_entry('a', "First", "http://a.example.org");
    url_set_entry('b', "Second", "http://b.example.org");
    url_set_entry('c', "Third", "http://c.example.org");
    url_set_entry('d', "Fourth", "http://d.example.org");
    url_list_open();
    window_test_pump();
    select_rows({0, 1, 2});
    answer_modal([](QWidget* d) {
        EXPECT_FALSE(d->findChild<QLineEdit*>("urlAddress")->isEnabled());
        d->findChild<QLineEdit*>("urlState")->setText("!");
        click_button(d, QDialogButtonBox::Ok);
    });
    menu_urls_command(7001, url_list_window());
    EXPECT_EQ(url_list_entries(), (std::vector<std::string>{"!:FirstURL:http://a.example.org",
                                                            "!:SecondURL:http://b.example.org",
                                                            "!:ThirdURL:http://c.example.org",
                                                            "d:FourthURL:http://d.example.org"}));
    EXPECT_EQ(lines().at(0), " !\tFirst\tURL:http://a.example.org");
}

TEST_F(UrlCatcher, AddingAndEditingOneEntryThroughItsDialog)
{
    url_list_open();
    window_test_pump();
    // Insert in the list opens the new-entry dialog; an empty field refuses OK.
    answer_modal([](QWidget* d) {
        auto* desc = d->findChild<QLineEdit*>("urlDescription");
        d->findChild<QLineEdit*>("urlAddress")->setText("http://new.example.org/");
        desc->setText("");
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d->isVisible()) << "an empty description keeps the dialog open";
        desc->setText("New page");
        d->findChild<QLineEdit*>("urlState")->setText("n");
        click_button(d, QDialogButtonBox::Ok);
    });
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Insert);
    window_test_pump();
    EXPECT_EQ(url_list_entries(), (std::vector<std::string>{"n:New pageURL:http://new.example.org/"}));
    ASSERT_EQ(lines().size(), 1u);
    // Editing the address replaces the entry; no copy of the old one stays.
    select_rows({0});
    answer_modal([](QWidget* d) {
        d->findChild<QLineEdit*>("urlAddress")->setText("http://moved.example.org/");
        click_button(d, QDialogButtonBox::Ok);
    });
    menu_urls_command(7001, url_list_window());
    EXPECT_EQ(url_list_entries(), (std::vector<std::string>{"n:New pageURL:http://moved.example.org/"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{" n\tNew page\tURL:http://moved.example.org/"}));
    // Cancel changes nothing.
    answer_modal([](QWidget* d) { click_button(d, QDialogButtonBox::Cancel); });
    menu_urls_command(7000, url_list_window());
    EXPECT_EQ(url_count(), 1);
}

// The entry editor shows a usual address and description whole when it
// opens: their start is not scrolled out of the fields.
TEST_F(UrlCatcher, TheEntryEditorShowsAUsualAddressWhole)
{
    const std::string address = "https://www.example.org/belgeler/2026/aralik/sayfa.html";
    const std::string description = "Aralık belgeleri: örnek sayfa ve açıklaması";
    url_set_entry('?', description, address);
    url_list_open();
    window_test_pump();
    select_rows({0});
    std::vector<std::string> cut;
    answer_modal([&cut](QWidget* d) {
        for (const char* name : {"urlAddress", "urlDescription"}) {
            auto* field = d->findChild<QLineEdit*>(name);
            ASSERT_TRUE(field);
            // The caret stands after the text: the text's start is at the
            // field's left only when the caret is at least the text's
            // width in.
            if (field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() <
                field->fontMetrics().horizontalAdvance(field->text()))
                cut.push_back(name);
        }
        click_button(d, QDialogButtonBox::Cancel);
    });
    menu_urls_command(7001, url_list_window());
    EXPECT_TRUE(cut.empty()) << cut.front();
    EXPECT_EQ(url_list_entries(), (std::vector<std::string>{"?:" + description + "URL:" + address}));
}

TEST_F(UrlCatcher, DeleteAsksFirstAndCopyJoinsTheAddresses)
{
    for (const char* a : {"http://a.example.org", "http://b.example.org", "http://c.example.org"})
        url_catch(a, 1);
    url_list_open();
    window_test_pump();
    select_rows({0, 2});
    menu_urls_command(7002, url_list_window());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "http://a.example.org\r\nhttp://c.example.org");

    // "No" keeps them; Delete in the list asks the same.
    answer_modal([](QWidget* d) { click_button(d, QDialogButtonBox::No); });
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete);
    window_test_pump();
    EXPECT_EQ(url_count(), 3);
    select_rows({0, 2});
    answer_modal([](QWidget* d) { click_button(d, QDialogButtonBox::Yes); });
    menu_urls_command(7003, url_list_window());
    EXPECT_EQ(addresses(), (std::vector<std::string>{"http://b.example.org"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{" ?\thttp://b.example.org\tURL:http://b.example.org"}));
}

TEST_F(UrlCatcher, ShowAndDoubleClickOpenTheEntryAskingForUnconfirmedOnes)
{
    main_settings.warn_link = 1;
    url_catch("www.caught.example.org", 1);
    url_set_entry('!', "Known", "www.known.example.org");
    url_list_open();
    window_test_pump();
    ASSERT_EQ(lines().size(), 2u);
    // The confirmed entry ("!") opens without a question.
    select_rows({0});
    ASSERT_EQ(lines().at(0).substr(0, 2), " !");
    menu_urls_command(7005, url_list_window());
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.known.example.org"}));
    // The caught one ("?") asks; a refusal opens nothing.
    g_opened.clear();
    int asked = 0;
    answer_modal([&asked](QWidget* d) {
        ++asked;
        click_button(d, QDialogButtonBox::No);
    });
    select_rows({1});
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    window_test_pump();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(g_opened.empty());
    answer_modal([&asked](QWidget* d) {
        ++asked;
        click_button(d, QDialogButtonBox::Yes);
    });
    emit list()->rowDoubleClicked(1);
    window_test_pump();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.caught.example.org"}));
}

TEST_F(UrlCatcher, FindShowsOnlyEntriesWhoseDescriptionHoldsTheText)
{
    url_set_entry('!', "Weather report", "http://w.example.org");
    url_set_entry('!', "News", "http://n.example.org");
    url_set_entry('!', "weather map", "http://m.example.org");
    url_list_open();
    window_test_pump();
    answer_modal([](QWidget* d) {
        d->findChild<QLineEdit*>()->setText("WEATHER");
        click_button(d, QDialogButtonBox::Ok);
    });
    menu_urls_command(7004, url_list_window());
    // In the list's order: case is ignored, "map" before "report".
    EXPECT_EQ(lines(), (std::vector<std::string>{" !\tweather map\tURL:http://m.example.org",
                                                 " !\tWeather report\tURL:http://w.example.org"}));
    // A new entry that does not match stays out of the filtered window.
    url_set_entry('!', "Sports", "http://s.example.org");
    EXPECT_EQ(lines().size(), 2u);
    url_list_refill("");
    EXPECT_EQ(lines().size(), 4u);
}

// The find ignores the case of Turkish letters too, as the text search of
// a window does: "İSTANBUL" finds "istanbul", "ILIK" finds "ılık"; "ş" is
// not "s". A new entry is held to the same test.
TEST_F(UrlCatcher, FindIgnoresTheCaseOfTurkishLetters)
{
    url_set_entry('!', "istanbul haberleri", "http://i.example.org");
    url_set_entry('!', "ılık hava", "http://h.example.org");
    url_set_entry('!', "Şeker tarifleri", "http://s.example.org");
    url_set_entry('!', "seker oyunu", "http://o.example.org");
    url_list_open();
    window_test_pump();
    struct Case {
        const char* find;
        std::vector<std::string> shown;
    } cases[] = {
        {"İSTANBUL", {" !\tistanbul haberleri\tURL:http://i.example.org"}},
        {"ILIK", {" !\tılık hava\tURL:http://h.example.org"}},
        {"şEKER", {" !\tŞeker tarifleri\tURL:http://s.example.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        url_list_refill(c.find);
        EXPECT_EQ(lines(), c.shown);
    }
    url_set_entry('!', "İSTANBUL trafiği", "http://t.example.org");
    url_set_entry('!', "ŞEKERLEME", "http://e.example.org");
    EXPECT_EQ(lines(), (std::vector<std::string>{" !\tŞeker tarifleri\tURL:http://s.example.org",
                                                 " !\tŞEKERLEME\tURL:http://e.example.org"}));
}

// "Ayarlar..." of the list's popup opens the options at the Catcher row,
// whichever row was shown last; the next Options command opens at the row
// shown last, the preset being used once.
TEST_F(UrlCatcher, TheListsSettingsItemOpensTheOptionsAtTheCatcherRow)
{
    url_list_open();
    window_test_pump();
    ASSERT_TRUE(url_list_window());
    opt_set(OPT_OPTIONS_CATEGORY, 0);  // shown last: the first row
    std::vector<std::string> pages;
    Answer options("optionsDialog", [&](QDialog* d) {
        auto* rows = qobject_cast<QListWidget*>(dlg_item(d, 101));
        pages.push_back(rows && rows->currentItem() ? rows->currentItem()->text().toStdString() : std::string());
        d->reject();
    });
    menu_urls_command(7008, url_list_window());
    test_drain_events();
    opt_set(OPT_OPTIONS_CATEGORY, 0);
    frame_on_command(nullptr, 159, 0);
    test_drain_events();
    EXPECT_EQ(pages, (std::vector<std::string>{"Yakalayıcı", "Bağlantı"}));
}

}  // namespace

// ---- The toolbar's list of caught addresses ----

class UrlToolbarList : public UrlCatcher {
protected:
    int saved_shown = opt(OPT_TOOLBAR_SHOWN);
    int saved_sounds = opt(OPT_SOUNDS_ENABLED);
    void (*saved_beep)(int) = beep_play_hook;
    static inline int beeps = 0;

    void SetUp() override
    {
        UrlCatcher::SetUp();
        opt_set(OPT_TOOLBAR_SHOWN, 1);
        opt_set(OPT_SOUNDS_ENABLED, 1);
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
        ASSERT_EQ(toolbar_create(), 1);
        toolbar_window->setGeometry(0, 0, 980, 40);
        toolbar_window->show();
        toolbar_window->layout();
        window_test_pump();
    }
    void TearDown() override
    {
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        delete toolbar_window.data();
        beep_play_hook = saved_beep;
        opt_set(OPT_SOUNDS_ENABLED, saved_sounds);
        opt_set(OPT_TOOLBAR_SHOWN, saved_shown);
        UrlCatcher::TearDown();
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
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static std::vector<std::string> captions(QMenu* menu)
    {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out.push_back(a->text().toStdString());
        return out;
    }
    static void choose(QMenu* menu, const std::string& caption)
    {
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == caption) {
                a->trigger();
                menu->close();
                window_test_pump();
                return;
            }
        ADD_FAILURE() << "no item " << caption;
    }
};

TEST_F(UrlToolbarList, AnEmptyListShowsNoneGreyed)
{
    QMenu* menu = rclick("urls");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName().toStdString(), "caughtUrlsPopup");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), text_load_string(3841));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

TEST_F(UrlToolbarList, TheLitButtonListsTheCaughtAddressesAndOpensTheChosenOne)
{
    main_settings.warn_link = 1;
    url_catch("see www.caught.example.org now", 1);
    url_set_entry('!', "Known & sure", "www.known.example.org");
    ASSERT_TRUE(shown(1026)) << "the button is lit by a catch";
    QMenu* menu = rclick("urls2");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(shown(1025)) << "the lit state goes off";
    EXPECT_FALSE(shown(1026));
    // One item per entry in list order, captioned with its description.
    std::vector<std::string> expected;
    for (const std::string& e : url_list_entries()) {
        std::string d = url_entry_description(e);
        if (d == "Known & sure")
            d = "Known && sure";
        expected.push_back(d);
    }
    EXPECT_EQ(captions(menu), expected);
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 7000);
    EXPECT_EQ(menu->actions()[1]->data().toInt(), 7001);
    // The confirmed entry opens without a question.
    choose(menu, "Known && sure");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://www.known.example.org"}));
    // The caught one asks first; "no" opens nothing.
    g_opened.clear();
    int asked = 0;
    answer_modal([&asked](QWidget* d) {
        ++asked;
        click_button(d, QDialogButtonBox::No);
    });
    menu = rclick("urls");
    ASSERT_TRUE(menu);
    choose(menu, "www.caught.example.org");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(g_opened.empty());
    // An entry removed while the list was up: a beep, nothing opened.
    menu_urls_caught_command(7000, "?:goneURL:www.gone.example.org");
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(UrlToolbarList, TwentyItemsThenMoreOpensTheWindow)
{
    for (int i = 0; i < 21; ++i)
        url_set_entry('!', "site" + std::to_string(100 + i), "www.s" + std::to_string(100 + i) + ".example.org");
    QMenu* menu = rclick("urls");
    ASSERT_TRUE(menu);
    std::vector<std::string> items = captions(menu);
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(items.back(), text_load_string(3803));
    EXPECT_EQ(menu->actions().back()->data().toInt(), 6999);
    EXPECT_EQ(url_list_window(), nullptr);
    choose(menu, text_load_string(3803));
    EXPECT_NE(url_list_window(), nullptr);
    EXPECT_TRUE(g_opened.empty());

    // Twenty entries exactly: no "more" item.
    url_remove(url_entry_at(1));
    menu = rclick("urls");
    ASSERT_TRUE(menu);
    items = captions(menu);
    EXPECT_EQ(items.size(), 20u);
    EXPECT_NE(items.back(), text_load_string(3803));
}

TEST_F(UrlToolbarList, OtherButtonsDoNotShowIt)
{
    url_set_entry('!', "Known", "www.known.example.org");
    for (const char* name : {"notify", "about", "timer"}) {
        SCOPED_TRACE(name);
        QMenu* menu = rclick(name);
        EXPECT_TRUE(!menu || menu->objectName() != "caughtUrlsPopup");
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
    }
}

// /url add cuts the address and the description at 1,024 bytes between
// whole letters: a Turkish letter across the cut was kept half, and the
// list and its file got a broken character.
TEST_F(UrlCatcher, AddCutsALongAddressAndDescriptionBetweenLetters)
{
    auto repeat = [](const char* letter, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += letter;
        return out;
    };
    const std::string ascii = "http://a.example.org/";  // 21 bytes
    struct Case {
        std::string address, description;
        std::size_t address_bytes, description_bytes;
    } cases[] = {
        {"http://örnek.test/" + repeat("ş", 600), "a" + repeat("ç", 600), 1023, 1023},  // 1,024 would split
        {ascii + std::string(1003, 'x'), "kısa", 1024, 5},                              // exactly 1,024 stays
        {ascii + std::string(1004, 'y'), std::string(1025, 'd'), 1024, 1024},
    };
    for (const Case& c : cases) {
        QWidget* box = status->editbox.get();
        edit_set_text(box, "/url add h " + c.address + " " + c.description);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        const StringNode* entry = url_find(c.address.substr(0, c.address_bytes), 1);
        ASSERT_NE(entry, nullptr) << c.address.size();
        EXPECT_EQ(entry->text, "h:" + c.description.substr(0, c.description_bytes) + "URL:" +
                                   c.address.substr(0, c.address_bytes));
    }
    url_save_list(0);
    std::ifstream in(url_list_file(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())).toUtf8().toStdString() == file);
    EXPECT_EQ(url_count(), 3);
}

// An entry's state is one byte before its ":": a letter that takes more
// (a Turkish one, typed in the editor or given to /url add) is refused, so
// that no broken text reaches the list, its window or its file.
TEST_F(UrlCatcher, AStateCharacterOutsideAsciiIsRefused)
{
    struct Case {
        const char* line;
        const char* address;
        bool listed;  // the address is in the list after the line
    };
    const Case cases[] = {
        {"/url add ğ http://g.example.org/ Türkçe tür", "http://g.example.org/", false},
        {"/url add ü http://u.example.org/", "http://u.example.org/", false},
        {"/url -i ş http://s.example.org/", "http://s.example.org/", false},
        {"/url add h http://h.example.org/ Türkçe açıklama", "http://h.example.org/", true},
        {"/url add ğ http://h.example.org/", "http://h.example.org/", true},  // the kept entry stays
    };
    for (const Case& c : cases) {
        // Set whole: the test keyboard types ASCII only.
        QWidget* box = status->editbox.get();
        edit_set_text(box, c.line);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        EXPECT_EQ(url_find(c.address, 1) != nullptr, c.listed) << c.line;
    }
    EXPECT_EQ(url_list_entries(),
              (std::vector<std::string>{"h:Türkçe açıklamaURL:http://h.example.org/"}));

    url_list_open();
    window_test_pump();
    select_rows({0});
    // Typed into the editor, a Turkish letter does not enter the state
    // field; OK waits for a character that fits.
    answer_modal([](QWidget* d) {
        auto* mark = d->findChild<QLineEdit*>("urlState");
        mark->clear();
        mark->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("ü"));
        QApplication::sendEvent(mark, &press);
        EXPECT_TRUE(mark->text().isEmpty()) << mark->text().toStdString();
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d->isVisible());
        QTest::keyClicks(mark, "k");
        click_button(d, QDialogButtonBox::Ok);
    });
    menu_urls_command(7001, url_list_window());
    EXPECT_EQ(url_list_entries(),
              (std::vector<std::string>{"k:Türkçe açıklamaURL:http://h.example.org/"}));
    // Set by hand or from a script with a byte that is no character.
    EXPECT_EQ(url_set_entry(static_cast<char>(0xFC), "x", "http://x.example.org/"), 0);
    EXPECT_EQ(url_set_entry('\x02', "x", "http://x.example.org/"), 0);
    url_save_list(0);
    std::ifstream in(url_list_file(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())).toUtf8().toStdString() == file)
        << file;
    EXPECT_EQ(url_count(), 1);
}
