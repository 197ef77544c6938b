// The mouse on windows, with every subsystem installed as the program
// installs them: double-clicks on the real text area and nick list run the
// configured commands, hotlinks in shown text open addresses and join
// channels (chat text never becomes command text), the pointer follows
// hotlinks, and a press on a member's nick selects it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QFontMetricsF>

#include <cmath>
#include <memory>

#include <cstdio>
#include <fstream>

#include <string>
#include <vector>

#include "app/child_window.h"
#include "display/child_layout.h"
#include "app/child_widgets.h"
#include "model/connection.h"
#include "app/popup_menus.h"
#include "script/exec/script_types.h"
#include "app/window_open.h"
#include "program/subsystems.h"
#include "core/string_list.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "model/colors.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "display/hotlinks.h"
#include "model/line_buffer.h"
#include "display/mouse_clicks.h"
#include "display/tab_complete.h"
#include "model/nick_list.h"
#include "display/wrap.h"
#include "irc/lists/notify_list.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/popups.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"
#include "support/lines_fixture.h"
#include "support/modal_wait.h"

namespace {

std::vector<std::string> g_opened;

class MouseClicks : public ::testing::Test {
protected:
    HookGuard hooks;
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
    ClickCommands saved_commands = click_commands;
    SavedValues<int> saved_warning{main_settings.warn_link};
    // The line set-up measures text its own way; the tests after these find
    // the painter's own fonts again.
    TextMeasurer* saved_measurer = wrap_measurer_override;

    void SetUp() override
    {
        lines_test_reset();
        app_install_subsystems();
        wrap_measurer_override = nullptr;  // the painter's own fonts
        g_opened.clear();
        desktop_open_hook = [](const std::string& url) {
            g_opened.push_back(url);
            return 1;
        };
        // The link warning has a test of its own.
        main_settings.warn_link = 0;
        conn = lines_test_conn();
        ASSERT_NE(conn, nullptr);
        conn->chan_types = "#&";
        conn->connected = 1;
        conn->registered = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        channel = lines_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->text_area.get(), nullptr);
        QWidget* top = channel->hwnd.get()->window();
        top->resize(700, 500);
        top->show();
        lines_test_pump();
        win_layout(channel->hwnd.get(), 32879);
        lines_test_pump();
        win_active = channel->hwnd.get();
        clicks_load();
    }
    void TearDown() override
    {
        click_commands = saved_commands;
        for (Connection* c = conn_list; c; c = c->next)
            c->socket = -1;
        hotlink_clear();
        lines_test_reset();
        wrap_measurer_override = saved_measurer;
    }

    void print(const std::string& text)
    {
        print_line(channel->hwnd.get(), text, kColorNormalText);
        lines_test_pump();
        // Painted, as the user sees it before pointing at it.
        channel->text_area->grab();
    }

    QRect area()
    {
        WinRect r;
        win_text_rect(channel->hwnd.get(), r, 0);
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    // The middle of the first character of the word in the newest line.
    QPoint at_word(const std::string& word)
    {
        std::vector<ShownLine> s;
        draw_lines_in_view(channel, area(), s);
        EXPECT_FALSE(s.empty());
        if (s.empty())
            return {};
        const ShownLine& row = s.back();
        const std::size_t at = row.line->text.find(word);
        EXPECT_NE(at, std::string::npos) << word;
        std::vector<CharBox> boxes;
        draw_line_char_boxes(channel, row.line, area().left() + 2, boxes);
        for (const CharBox& b : boxes)
            if (b.from <= static_cast<int>(at) && static_cast<int>(at) < b.to)
                return QPoint((b.left + b.right) / 2, row.top + 3);
        ADD_FAILURE() << "no box for " << word;
        return {};
    }

    void dclick(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseDClick(channel->text_area.get(), Qt::LeftButton, mods, p);
        lines_test_pump();
    }

    void move(QPoint p)
    {
        QWidget* w = channel->text_area.get();
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // One mouse event of the left button at a time of its own.
    static void send_left(QWidget* to, QEvent::Type type, QPoint p, quint64 at,
                          Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), to->mapToGlobal(QPointF(p)), Qt::LeftButton, held, mods);
        e.setTimestamp(at);
        QApplication::sendEvent(to, &e);
    }

    std::vector<std::string> sent_starting(const std::string& word)
    {
        std::vector<std::string> out;
        for (const std::string& s : wire.lines())
            if (s.rfind(word, 0) == 0)
                out.push_back(s);
        return out;
    }
};

// With no web browser on the system the double-click says what is missing
// instead of doing nothing; with one, nothing is said.
TEST_F(MouseClicks, AnAddressWithNoBrowserToOpenItSaysSo)
{
    const std::string said = "* http://example.com/page açılamıyor: web tarayıcısı ayarlı değil";
    auto count_said = [&] {
        // In the active window (the channel), else the status window.
        int n = 0;
        // A line the window wrapped is read back whole.
        for (const WindowRecord* rec : {channel, win_record_of(conn->status_window.data())})
            for (StringNode* l = rec ? rec->lines : nullptr; l; l = l->next) {
                std::string whole;
                l = line_join_wrapped(l, &whole);
                n += whole == said ? 1 : 0;
            }
        return n;
    };
    desktop_open_hook = [](const std::string& url) {
        g_opened.push_back(url);
        return 0;
    };
    print("<alice> see http://example.com/page now");
    dclick(at_word("http://"));
    EXPECT_EQ(g_opened, std::vector<std::string>{"http://example.com/page"});
    EXPECT_EQ(count_said(), 1);
    desktop_open_hook = [](const std::string& url) {
        g_opened.push_back(url);
        return 1;
    };
    print("<alice> see http://example.com/page again");
    dclick(at_word("http://"));
    EXPECT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(count_said(), 1) << "a browser opened it: nothing to say";
}

TEST_F(MouseClicks, AddressInChannelTextOpensThroughTheDesktopOnDoubleClick)
{
    const struct {
        const char* line;
        const char* word;
        const char* opened;
    } cases[] = {
        {"<alice> see http://example.com/page. now", "http://", "http://example.com/page"},
        {"<alice> (www.example.org/a) ok", "(www.", "http://www.example.org/a"},
        {"<alice> files at FTP.example.org/pub ok", "FTP.", "ftp://FTP.example.org/pub"},
        {"<alice> http:example.com/x", "http:", "http://example.com/x"},
        {"<alice> at <https://example.net/x>", "<https", "https://example.net/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        g_opened.clear();
        print(c.line);
        dclick(at_word(c.word));
        EXPECT_EQ(g_opened, std::vector<std::string>{c.opened});
        EXPECT_EQ(hotlink_window(), channel->hwnd.get());
        EXPECT_TRUE(sent_starting("CHAN").empty()) << "a hotlink is not a double-click on text";
    }
    // The only line of the window, and an address on the wrapped part of a
    // long line.
    lines_test_clear(channel);
    g_opened.clear();
    print("http://only.example/a");
    dclick(at_word("http://only"));
    std::string long_line = "<alice>";
    for (int i = 0; i < 80; ++i)
        long_line += " word" + std::to_string(i);
    print(long_line + " http://wrap.example/z");
    std::vector<ShownLine> rows;
    draw_lines_in_view(channel, area(), rows);
    ASSERT_GE(rows.size(), 3u);
    ASSERT_EQ(rows[rows.size() - 2].line->serial, rows.back().line->serial) << "the line wrapped";
    dclick(at_word("http://wrap"));
    EXPECT_EQ(g_opened, (std::vector<std::string>{"http://only.example/a", "http://wrap.example/z"}));
    print("<alice> at <https://example.net/x>");

    // Twice on the same address: opened twice, nothing else.
    g_opened.clear();
    const QPoint p = at_word("<https");
    dclick(p);
    dclick(p);
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.net/x", "https://example.net/x"}));
}

// A peer's legacy letters in an address open as the window shows them: with
// the window set to Turkish, Latin-5 "\xFE" is "ş"; with the usual setting
// it is what Windows-1252 makes of it, "þ". Never the bytes, which a browser
// cannot read.
TEST_F(MouseClicks, AnAddressWithLegacyLettersOpensAsTheWindowShowsIt)
{
    const struct {
        int charset;
        const char* opened;
    } cases[] = {
        {162, "http://\xC3\xB6rnek.com.tr/\xC3\xA7" "ay?b=\xC5\x9F"},   // örnek, çay, ş
        {1, "http://\xC3\xB6rnek.com.tr/\xC3\xA7" "ay?b=\xC3\xBE"},     // þ
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        channel->font_charset = c.charset;
        g_opened.clear();
        print("<alice> bak http://\xF6rnek.com.tr/\xE7" "ay?b=\xFE ve");
        dclick(at_word("http://"));
        EXPECT_EQ(g_opened, std::vector<std::string>{c.opened});
    }
    channel->font_charset = 1;
    // A UTF-8 address opens as it stands.
    g_opened.clear();
    print("<alice> bak http://\xC3\xB6rnek.tr/\xC4\xB1\xC5\x9F\xC4\xB1k ve");
    dclick(at_word("http://"));
    EXPECT_EQ(g_opened, std::vector<std::string>{"http://\xC3\xB6rnek.tr/\xC4\xB1\xC5\x9F\xC4\xB1k"});
}

// With the link warning on, a double-clicked address is asked about first:
// refused, nothing opens; accepted, the completed address opens; asked
// again for the next double-click.
TEST_F(MouseClicks, AddressDoubleClickAsksTheLinkWarningFirst)
{
    main_settings.warn_link = 1;
    print("<alice> see www.example.org/a now");
    const QPoint p = at_word("www.");
    std::vector<std::string> shown;
    const auto answer = [&shown](QDialogButtonBox::StandardButton which) {
        when_modal([&shown, which](QWidget* d) {
            auto* address = d->findChild<QLineEdit*>("linkAddress");
            shown.push_back(address ? address->text().toStdString() : std::string("(no link warning)"));
            auto* buttons = d->findChild<QDialogButtonBox*>();
            if (buttons && buttons->button(which))
                buttons->button(which)->click();
            else
                d->close();
        });
    };
    answer(QDialogButtonBox::No);
    dclick(p);
    EXPECT_TRUE(g_opened.empty()) << "refused: nothing opens";
    answer(QDialogButtonBox::Yes);
    dclick(p);
    EXPECT_EQ(g_opened, std::vector<std::string>{"http://www.example.org/a"});
    EXPECT_EQ(shown, (std::vector<std::string>{"http://www.example.org/a", "http://www.example.org/a"}));
}

TEST_F(MouseClicks, ChannelNameInTextJoinsWithoutEvaluatingOrSplitting)
{
    const struct {
        const char* word;
        const char* join;
    } cases[] = {
        {"#a|/quit", "JOIN #a|/quit"},
        {"#$me", "JOIN #$me"},
        {"#x;/raw", "JOIN #x;/raw"},
        {"@#ops,", "JOIN #ops"},
        {"#other.", "JOIN #other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        wire.clear();
        print(std::string("<mallory> come to ") + c.word + " now");
        dclick(at_word(c.word));
        EXPECT_EQ(sent_starting("JOIN"), std::vector<std::string>{std::string(c.join) + "\n"});
        EXPECT_TRUE(sent_starting("QUIT").empty());
        EXPECT_TRUE(sent_starting("RAW").empty());
        EXPECT_TRUE(conn_is_live(conn));
    }
}

TEST_F(MouseClicks, ChannelTextDoubleClickRunsTheChannelCommandOnlyOffHotlinks)
{
    click_commands.channel = "/chanclick";
    print("<alice> plain words here");
    dclick(at_word("words"));
    EXPECT_EQ(sent_starting("CHANCLICK"), std::vector<std::string>{"CHANCLICK\n"});
    EXPECT_TRUE(g_opened.empty());

    // An empty command beeps and runs nothing.
    wire.clear();
    click_commands.channel.clear();
    dclick(at_word("words"));
    EXPECT_TRUE(wire.lines().empty());
}

TEST_F(MouseClicks, NickHotlinkRunsNicklistCommandAndPressSelectsTheMember)
{
    nicklist_update("bob", channel, 1, nicklist_prefix_bit(conn, '@'));
    nicklist_update("carol", channel, 1, 1);
    click_commands.nicklist = "/picked $$1";
    const struct {
        const char* line;
        const char* word;
        const char* sent;
    } cases[] = {
        {"<alice> hi bob: there", "bob:", "PICKED bob\n"},
        {"<alice> hi [carol] there", "[carol]", "PICKED carol\n"},
        {"<alice> hi @Bob there", "@Bob", "PICKED bob\n"},
        {"<alice> \u201ccarol\u201d dedi", "\u201ccarol\u201d", "PICKED carol\n"},
        {"<alice> bob\u2026 nerde", "bob\u2026", "PICKED bob\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        wire.clear();
        print(c.line);
        dclick(at_word(c.word));
        EXPECT_EQ(sent_starting("PICKED"), std::vector<std::string>{c.sent});
    }
    // A word that is nobody's nick is no hotlink: the channel command runs.
    wire.clear();
    click_commands.channel = "/chanclick";
    print("<alice> hi dave there");
    dclick(at_word("dave"));
    EXPECT_TRUE(sent_starting("PICKED").empty());
    EXPECT_EQ(sent_starting("CHANCLICK").size(), 1u);

    // A left press on a member's nick selects it in the nick list.
    print("<alice> ask carol now");
    ListBox* list = channel->listbox.get();
    list->setCurrentRow(0);
    QTest::mousePress(channel->text_area.get(), Qt::LeftButton, Qt::NoModifier, at_word("carol"));
    QTest::mouseRelease(channel->text_area.get(), Qt::LeftButton, Qt::NoModifier, at_word("carol"));
    ASSERT_GE(list->currentRow(), 0);
    EXPECT_EQ(list->rowTextBytes(list->currentRow()), "carol");
}

// In a font whose letters are not a whole number of pixels wide, a word far
// along the line is found where the painter drew it: the run is drawn as one
// text, so its letters stand at the run's own advances, not at the sum of
// whole-pixel letter widths.
TEST_F(MouseClicks, NickFarAlongALineIsFoundWhereItIsDrawn)
{
    // A size whose letter width is well off a whole pixel.
    QFont font("DejaVu Sans Mono");
    double drift = 0;
    for (int px = 10; px <= 20 && drift < 0.25; ++px) {
        font.setPixelSize(px);
        const double w = QFontMetricsF(draw_font_variant(font, 0, 0)).horizontalAdvance(QLatin1Char('a'));
        drift = std::abs(w - std::round(w));
    }
    ASSERT_GE(drift, 0.25) << "no font size with fractional letter widths";
    channel->font = std::make_shared<QFont>(font);
    font_relayout_window(channel);
    nicklist_update("carol", channel, 1, 1);
    click_commands.nicklist = "/picked $$1";
    click_commands.channel = "/chanclick";
    std::string before = "<alice> ";
    for (int i = 0; i < 16; ++i)
        before += "ab ";
    print(before + "carol son");
    std::vector<ShownLine> shown;
    draw_lines_in_view(channel, area(), shown);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back().line->text, before + "carol son")
        << "the line fits on one row of " << area().width() << " pixels";
    const QFontMetrics fm(draw_font_variant(font, 0, 0));
    const int x0 = area().left() + 2;
    struct Case {
        const char* name;
        int x;
        const char* sent;
    };
    // The painter's place of each letter: the advance of the text before it.
    const auto drawn_x = [&](const std::string& prefix) {
        return x0 + fm.horizontalAdvance(QString::fromStdString(prefix));
    };
    const int cell = fm.horizontalAdvance(QLatin1Char('c'));
    const Case cases[] = {
        {"first letter", drawn_x(before) + cell / 2, "PICKED carol\n"},
        {"last letter", drawn_x(before + "caro") + cell / 2, "PICKED carol\n"},
        {"blank after it", drawn_x(before + "carol") + cell / 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire.clear();
        dclick(QPoint(c.x, shown.back().top + 3));
        if (c.sent) {
            EXPECT_EQ(sent_starting("PICKED"), std::vector<std::string>{c.sent});
            EXPECT_TRUE(sent_starting("CHANCLICK").empty());
        } else {
            EXPECT_TRUE(sent_starting("PICKED").empty());
            EXPECT_EQ(sent_starting("CHANCLICK").size(), 1u);
        }
    }
}

TEST_F(MouseClicks, DoubleClickOnNickListRunsTheCommandWithTheBareNick)
{
    nicklist_update("bob", channel, 1, nicklist_prefix_bit(conn, '@'));
    nicklist_update("carol", channel, 1, nicklist_prefix_bit(conn, '+'));
    nicklist_update("dave", channel, 1, 1);
    lines_test_pump();
    click_commands.nicklist = "/picked $$1";
    ListBox* list = channel->listbox.get();
    ASSERT_EQ(list->count(), 3);
    const char* expect[] = {"PICKED bob\n", "PICKED carol\n", "PICKED dave\n"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        wire.clear();
        const QPoint p = list->rowRect(row).center();
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, p);
        lines_test_pump();
        EXPECT_EQ(sent_starting("PICKED"), std::vector<std::string>{expect[row]});
    }
    // A peer's nick in Latin-5: the command gets the nick the server knows,
    // not the letters it is shown as.
    nicklist_update("\xDEule", channel, 1, 1);
    lines_test_pump();
    const int row = nicklist_row_of(channel, nicklist_find(channel, "\xDEule"));
    ASSERT_GE(row, 0);
    wire.clear();
    const QPoint p = list->rowRect(row).center();
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, p);
    lines_test_pump();
    EXPECT_EQ(sent_starting("PICKED"), std::vector<std::string>{"PICKED \xDEule\n"});
}

TEST_F(MouseClicks, EnterInTheNickListActsAsADoubleClickOnTheCaretOnly)
{
    nicklist_update("bob", channel, 1, nicklist_prefix_bit(conn, '@'));
    nicklist_update("carol", channel, 1, 1);
    lines_test_pump();
    click_commands.nicklist = "/picked $$1";
    ListBox* list = channel->listbox.get();
    ASSERT_EQ(list->count(), 2);
    list->setFocus();
    for (int row : {1, 0, 0}) {  // the same item twice: each Enter acts once
        SCOPED_TRACE(row);
        list->clearSelection();
        list->setCurrentRow(row);
        wire.clear();
        QTest::keyClick(list, Qt::Key_Return);
        lines_test_pump();
        EXPECT_EQ(sent_starting("PICKED"),
                  std::vector<std::string>{row == 0 ? "PICKED bob\n" : "PICKED carol\n"});
    }
    // Nothing selected: Enter runs nothing.
    list->clearSelection();
    wire.clear();
    QTest::keyClick(list, Qt::Key_Return);
    lines_test_pump();
    EXPECT_TRUE(sent_starting("PICKED").empty());
}

TEST_F(MouseClicks, PointerTurnsToAHandOverHotlinksOnly)
{
    nicklist_update("bob", channel, 1, 1);
    print("<alice> bob see http://example.com/x plain");
    TextArea* area = channel->text_area.get();
    move(at_word("http://"));
    EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
    move(at_word("plain"));
    EXPECT_NE(area->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(hotlink_window(), nullptr);
    move(at_word("bob"));
    EXPECT_EQ(area->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(hotlink_word(), "bob");
    // Only mail addresses need Shift: a move without it finds none.
    print("<alice> mail me@example.com");
    move(at_word("me@"));
    EXPECT_NE(area->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(g_opened.empty()) << "hovering opens nothing";
}

TEST_F(MouseClicks, NotifyNickInStatusTextRunsTheNotifyCommand)
{
    ASSERT_EQ(notify_add("Zoe!*@*.example", "", "", "", 0, "", conn), 1);
    click_commands.notify = "/ncl $$1";
    click_commands.status = "/stclick";
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_NE(status, nullptr);
    WindowRecord* saved = channel;
    channel = status;  // the helpers work on the status window now
    win_active = status->hwnd.get();
    const struct {
        const char* word;
        const char* sent;
    } cases[] = {
        {"zoe", "NCL Zoe\n"},
        {"<Zoe>", "NCL Zoe\n"},
        {"zoey", "STCLICK\n"},  // no entry: the status command
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        wire.clear();
        print(std::string("* ") + c.word + " is here");
        dclick(at_word(c.word));
        std::vector<std::string> got = sent_starting("NCL");
        for (const std::string& x : sent_starting("STCLICK"))
            got.push_back(x);
        EXPECT_EQ(got, std::vector<std::string>{c.sent});
    }
    channel = saved;
}

TEST_F(MouseClicks, ScriptClaimsItsWordsFirstThroughTheHotlinkEvent)
{
    SavedValues<int> hold{event_startup_hold};
    event_startup_hold = 0;  // the program has started: events run
    const std::string path = settings_dir + "hot.kst";
    {
        std::ofstream out(path);
        out << "on ^1:HOTLINK:*zap*:*:return\n";
        out << "on 1:HOTLINK:*zap*:*:zapped $hotlinepos\n";
    }
    ASSERT_NE(remote_file_load(path, kRemoteScript, 9999, nullptr), nullptr);
    lines_test_clear(channel);
    print("<alice> one two zap.example.com http://x.example/y");
    dclick(at_word("zap"));
    EXPECT_EQ(sent_starting("ZAPPED"), std::vector<std::string>{"ZAPPED 1 4\n"})
        << "the word's line and word numbers";
    EXPECT_TRUE(g_opened.empty()) << "a claimed address is the script's";
    dclick(at_word("http://"));
    EXPECT_EQ(g_opened, std::vector<std::string>{"http://x.example/y"});
    EXPECT_EQ(sent_starting("ZAPPED").size(), 1u);
    // Hovering over a claimed word runs only the test, never the handler.
    wire.clear();
    move(at_word("zap"));
    EXPECT_EQ(channel->text_area.get()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(sent_starting("ZAPPED").empty());
    remote_files_free_all();
}

TEST_F(MouseClicks, RightClickOnAHotlinkOpensItsOwnPopup)
{
    {
        std::ofstream out(settings_dir + "popups.ini");
        out << "[lpopup]\nn0=Whois $1:/whois $1\n";
    }
    popup_files_load_all();
    nicklist_update("bob", channel, 1, 1);
    nicklist_update("carol", channel, 1, 1);
    print("<alice> carol and bob meet on #other, not here");
    const struct {
        const char* word;
        const char* context;
        const char* saved;
        int kind;
    } cases[] = {
        {"#other", "channel hotlink", "#other", kPopupChannelHotlink},
        {"bob", "nicklist hotlink", "bob", kPopupNicklist},
        {"carol", "nicklist hotlink", "carol", kPopupNicklist},
    };
    ListBox* list = channel->listbox.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        menu_popup_reset();
        QTest::mouseClick(channel->text_area.get(), Qt::RightButton, Qt::NoModifier, at_word(c.word));
        lines_test_pump();
        EXPECT_EQ(popup_context.context, c.context);
        EXPECT_EQ(popup_context.saved.hotlink, c.saved);
        EXPECT_EQ(popup_context.kind, c.kind);
        ASSERT_NE(popup_context.menu.data(), nullptr);
        EXPECT_FALSE(popup_context.menu->isEmpty());
        if (c.kind == kPopupNicklist) {
            ASSERT_GE(list->currentRow(), 0);
            EXPECT_EQ(list->rowTextBytes(list->currentRow()), c.word) << "the member is selected";
            // The item runs for the nick under the pointer.
            wire.clear();
            QAction* whois = nullptr;
            for (QAction* a : popup_context.menu->actions())
                if (a->text().startsWith("Whois"))
                    whois = a;
            ASSERT_NE(whois, nullptr);
            whois->trigger();
            lines_test_pump();
            EXPECT_EQ(sent_starting("WHOIS"), std::vector<std::string>{"WHOIS " + std::string(c.word) + "\n"});
        }
        if (popup_context.menu)
            popup_context.menu->close();
        lines_test_pump();
    }
    // A plain word offers no hotlink popup; nothing runs.
    menu_popup_reset();
    wire.clear();
    QTest::mouseClick(channel->text_area.get(), Qt::RightButton, Qt::NoModifier, at_word("meet"));
    lines_test_pump();
    EXPECT_EQ(popup_context.context.find("hotlink"), std::string::npos);
    EXPECT_TRUE(wire.lines().empty());
    menu_popup_reset();
    std::remove((settings_dir + "popups.ini").c_str());
    popup_files_load_all();
}

// Closes the window named, as a script's HOTLINK handler may while the
// right-click asks it about the word under the pointer.
int cmd_hotshut(CommandCall& call)
{
    if (call.tokens.size() > 1)
        if (WindowRecord* rec = win_find_by_name(call.tokens[1], call.conn))
            win_close_request(rec->hwnd.get());
    return 1;
}

// A HOTLINK handler that closes the window under the right-click, and
// halts so that the word is no hotlink, leaves nothing to open a menu for:
// no popup shows and the window's record is not touched again once it is
// gone. Without the close, the window's own popup shows.
TEST_F(MouseClicks, AHotlinkHandlerThatClosesTheWindowOpensNoMenu)
{
    SavedValues<int> hold{event_startup_hold};
    event_startup_hold = 0;  // the program has started: events run
    script_register_command("hotshut", cmd_hotshut);
    {
        std::ofstream out(settings_dir + "popups.ini");
        out << "[cpopup]\nn0=Kanal:/echo -s kanal\n[mpopup]\nn0=Durum:/echo -s durum\n";
    }
    popup_files_load_all();
    const std::string path = settings_dir + "shut.kst";
    {
        std::ofstream out(path);
        out << "on ^1:HOTLINK:*gone*:*:{ hotshut #kest | halt }\n";
        out << "on ^1:HOTLINK:*stay*:*:halt\n";
    }
    ASSERT_NE(remote_file_load(path, kRemoteScript, 9999, nullptr), nullptr);
    print("<alice> one stay two gone three");
    const QPoint stay_word = at_word("stay");
    const QPoint gone_word = at_word("gone");

    // Halted, the word is no hotlink: the channel's own popup.
    menu_popup_reset();
    QTest::mouseClick(channel->text_area.get(), Qt::RightButton, Qt::NoModifier, stay_word);
    lines_test_pump();
    ASSERT_NE(popup_context.menu.data(), nullptr);
    EXPECT_EQ(popup_context.kind, kPopupChannel);
    popup_context.menu->close();
    lines_test_pump();

    menu_popup_reset();
    QPointer<QWidget> hwnd(channel->hwnd.get());
    QTest::mouseClick(channel->text_area.get(), Qt::RightButton, Qt::NoModifier, gone_word);
    lines_test_pump();
    channel = nullptr;  // gone with its window
    EXPECT_FALSE(hwnd && win_record_of(hwnd.data()));
    EXPECT_EQ(popup_context.menu.data(), nullptr);
    EXPECT_EQ(popup_context.kind, kPopupNone);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    while (QWidget* w = QApplication::activePopupWidget())
        w->close();
    menu_popup_reset();
    remote_files_free_all();
    std::remove((settings_dir + "popups.ini").c_str());
    popup_files_load_all();
}

// A double-click whose first click closes its window (a HOTLINK handler
// does) lands its second click in the window now under the pointer: there
// it is a click, and that window's double-click command does not run. A
// double-click of its own there runs it.
TEST_F(MouseClicks, ASecondClickAfterTheFirstClosedItsWindowIsNoDoubleClick)
{
    SavedValues<int> hold{event_startup_hold};
    event_startup_hold = 0;  // the program has started: events run
    script_register_command("hotshut", cmd_hotshut);
    const std::string path = settings_dir + "shut2.kst";
    {
        std::ofstream out(path);
        out << "on ^1:HOTLINK:*gone*:*:{ hotshut #kest | halt }\n";
    }
    ASSERT_NE(remote_file_load(path, kRemoteScript, 9999, nullptr), nullptr);
    click_commands.status = "/stclick";
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_NE(status, nullptr);
    ASSERT_NE(status->text_area.get(), nullptr);
    print("<alice> one gone two");
    const QPoint gone_word = at_word("gone");
    auto send = [](QWidget* area, QEvent::Type type, QPoint p, quint64 at) {
        send_left(area, type, p, at, Qt::ShiftModifier);
    };
    QPointer<QWidget> hwnd(channel->hwnd.get());
    send(channel->text_area.get(), QEvent::MouseButtonPress, gone_word, 1000);
    lines_test_pump();
    channel = nullptr;  // gone with its window
    ASSERT_FALSE(hwnd && win_record_of(hwnd.data()));
    // The rest of the double-click, as the desktop hands it on.
    QWidget* area = status->text_area.get();
    send(area, QEvent::MouseButtonRelease, QPoint(5, 5), 1010);
    send(area, QEvent::MouseButtonPress, QPoint(5, 5), 1100);
    send(area, QEvent::MouseButtonDblClick, QPoint(5, 5), 1100);
    send(area, QEvent::MouseButtonRelease, QPoint(5, 5), 1110);
    lines_test_pump();
    EXPECT_TRUE(sent_starting("STCLICK").empty());
    // A double-click of its own, once more at the same times.
    for (int twice = 0; twice < 2; ++twice) {
        SCOPED_TRACE(twice);
        wire.clear();
        send(area, QEvent::MouseButtonPress, QPoint(5, 5), 1000);
        send(area, QEvent::MouseButtonRelease, QPoint(5, 5), 1010);
        send(area, QEvent::MouseButtonPress, QPoint(5, 5), 1100);
        send(area, QEvent::MouseButtonDblClick, QPoint(5, 5), 1100);
        send(area, QEvent::MouseButtonRelease, QPoint(5, 5), 1110);
        lines_test_pump();
        EXPECT_EQ(sent_starting("STCLICK"), std::vector<std::string>{"STCLICK\n"});
    }
    remote_files_free_all();
}

// The same when a list window's "lbclick" handler closes it: the second
// click lands in what lies beneath (the status text, a channel's nick list)
// as a click, and their double-click command does not run; a double-click
// of their own there runs it, each time.
TEST_F(MouseClicks, ASecondClickAfterAListWindowClosedIsNoDoubleClick)
{
    SavedValues<int> hold{event_startup_hold};
    event_startup_hold = 0;  // the program has started: events run
    script_register_command("hotshut", cmd_hotshut);
    const std::string path = settings_dir + "shut3.kst";
    {
        std::ofstream out(path);
        out << "menu @shut {\nlbclick:hotshut @shut\n}\n";
    }
    ASSERT_NE(remote_file_load(path, kRemoteScript, 9999, nullptr), nullptr);
    click_commands.status = "/stclick";
    click_commands.nicklist = "/nlclick $$1";
    nicklist_update("bob", channel, 1, 1);
    lines_test_pump();
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status && status->text_area.get());
    ListBox* nicks = channel->listbox.get();
    ASSERT_EQ(nicks->count(), 1);
    struct Beneath {
        const char* name;
        QWidget* widget;
        QPoint at;
        const char* word;
        const char* line;
    };
    const Beneath cases[] = {
        {"status text", status->text_area.get(), QPoint(5, 5), "STCLICK", "STCLICK\n"},
        {"nick list", nicks, nicks->rowRect(0).center(), "NLCLICK", "NLCLICK bob\n"},
    };
    for (const Beneath& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord* shut = lines_test_open("@shut", kWinCustom, 2, conn);
        ASSERT_TRUE(shut && shut->listbox.get());
        ListBox* list = shut->listbox.get();
        for (const char* row : {"one", "two"})
            list->insertRow(-1, row);
        lines_test_pump();
        QPointer<QWidget> hwnd(shut->hwnd.get());
        wire.clear();
        send_left(list, QEvent::MouseButtonPress, list->rowRect(1).center(), 1000);
        lines_test_pump();
        ASSERT_FALSE(hwnd && win_record_of(hwnd.data()));
        // The rest of the double-click, as the desktop hands it on.
        send_left(c.widget, QEvent::MouseButtonRelease, c.at, 1010);
        send_left(c.widget, QEvent::MouseButtonPress, c.at, 1100);
        send_left(c.widget, QEvent::MouseButtonDblClick, c.at, 1100);
        send_left(c.widget, QEvent::MouseButtonRelease, c.at, 1110);
        lines_test_pump();
        EXPECT_TRUE(sent_starting(c.word).empty());
        for (int twice = 0; twice < 2; ++twice) {
            SCOPED_TRACE(twice);
            wire.clear();
            send_left(c.widget, QEvent::MouseButtonPress, c.at, 1000);
            send_left(c.widget, QEvent::MouseButtonRelease, c.at, 1010);
            send_left(c.widget, QEvent::MouseButtonPress, c.at, 1100);
            send_left(c.widget, QEvent::MouseButtonDblClick, c.at, 1100);
            send_left(c.widget, QEvent::MouseButtonRelease, c.at, 1110);
            lines_test_pump();
            EXPECT_EQ(sent_starting(c.word), std::vector<std::string>{c.line});
        }
    }
    remote_files_free_all();
}

TEST_F(MouseClicks, StatusAndQueryDoubleClicksRunTheirCommands)
{
    click_commands.status = "/stclick";
    click_commands.query = "/qclick $$1";
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(clicks_text_dblclick(status->hwnd.get(), QPoint(5, 5), 0), 1);
    WindowRecord* query = lines_test_open("Zed", kWinQuery, kQueryPrivate, conn);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(clicks_text_dblclick(query->hwnd.get(), QPoint(5, 5), 0), 1);
    EXPECT_EQ(sent_starting("STCLICK"), std::vector<std::string>{"STCLICK\n"});
    EXPECT_EQ(sent_starting("QCLICK"), std::vector<std::string>{"QCLICK Zed\n"});
    // A window without a live connection does nothing.
    wire.clear();
    EXPECT_EQ(clicks_text_dblclick(nullptr, QPoint(5, 5), 0), 0);
    EXPECT_TRUE(wire.lines().empty());
}

TEST_F(MouseClicks, PrivateMessagePartnersAreHotlinksAndTheMessageWindowsNick)
{
    click_commands.query = "/qclick $$1";
    click_commands.message = "/mclick $$1";
    click_commands.status = "/stclick";
    WindowRecord* status = win_record_of(conn->status_window.data());
    WindowRecord* messages = lines_test_open("Message Window", kWinQuery, kQueryMessages, conn);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(messages, nullptr);

    // The message window's own double-click: nothing runs while no one
    // wrote, then the newest partner is its parameter.
    wire.clear();
    EXPECT_EQ(clicks_text_dblclick(messages->hwnd.get(), QPoint(5, 5), 0), 1);
    EXPECT_TRUE(sent_starting("QCLICK").empty());
    tab_nicks_add("Ann", 1, conn);
    tab_nicks_add("Bob", 1, conn);
    EXPECT_EQ(clicks_text_dblclick(messages->hwnd.get(), QPoint(5, 5), 0), 1);
    tab_nicks_add("Ann", 1, conn);  // wrote again: the newest now
    EXPECT_EQ(clicks_text_dblclick(messages->hwnd.get(), QPoint(5, 5), 0), 1);
    EXPECT_EQ(sent_starting("QCLICK"), (std::vector<std::string>{"QCLICK Bob\n", "QCLICK Ann\n"}));

    // A partner's nick in shown text: the query command, in the message
    // window its own command; a word that is no partner is no hotlink.
    WindowRecord* saved = channel;
    const struct {
        WindowRecord* window;
        const char* word;
        const char* sent;
    } cases[] = {
        {status, "ann", "QCLICK Ann\n"},
        {status, "<BOB>", "QCLICK Bob\n"},
        {status, "bob:", "QCLICK Bob\n"},
        {status, "annie", "STCLICK\n"},
        {messages, "ann", "MCLICK Ann\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        channel = c.window;  // the helpers work on this window now
        win_active = c.window->hwnd.get();
        wire.clear();
        print(std::string("* ") + c.word + " wrote");
        dclick(at_word(c.word));
        std::vector<std::string> got;
        for (const char* w : {"QCLICK", "MCLICK", "STCLICK"})
            for (const std::string& x : sent_starting(w))
                got.push_back(x);
        EXPECT_EQ(got, std::vector<std::string>{c.sent});
    }

    // A right-click on a partner's nick opens the query popup for it.
    {
        std::ofstream out(settings_dir + "popups.ini");
        out << "[qpopup]\nn0=Whois $1:/whois $1\n";
    }
    popup_files_load_all();
    channel = status;
    win_active = status->hwnd.get();
    print("* bob wrote");
    menu_popup_reset();
    QTest::mouseClick(status->text_area.get(), Qt::RightButton, Qt::NoModifier, at_word("bob"));
    lines_test_pump();
    EXPECT_EQ(popup_context.context, "query hotlink");
    EXPECT_EQ(popup_context.saved.hotlink, "Bob");
    EXPECT_EQ(popup_context.kind, kPopupQuery);
    if (popup_context.menu)
        popup_context.menu->close();
    lines_test_pump();
    menu_popup_reset();
    std::remove((settings_dir + "popups.ini").c_str());
    popup_files_load_all();
    channel = saved;
}

TEST_F(MouseClicks, LoadFillsEmptyKeysFromTheLoadedQueryCommand)
{
    const struct {
        const char* query;
        const char* notify;
        const char* expect_query;
        const char* expect_notify;
        const char* expect_message;
    } cases[] = {
        {"", "", "/whois $$1", "/whois $$1", "/whois $$1"},
        {"/q $$1", "", "/q $$1", "/q $$1", "/q $$1"},
        {"/q $$1", "/n $$1", "/q $$1", "/n $$1", "/q $$1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ini_write("clicks", nullptr, nullptr, main_ini_path);
        ini_write("clicks", "query", c.query, main_ini_path);
        ini_write("clicks", "notify", c.notify, main_ini_path);
        click_commands = ClickCommands();
        clicks_load();
        EXPECT_EQ(click_commands.status, "/lusers");
        EXPECT_EQ(click_commands.channel, "/channel");
        EXPECT_EQ(click_commands.nicklist, "/query $$1");
        EXPECT_EQ(click_commands.query, c.expect_query);
        EXPECT_EQ(click_commands.notify, c.expect_notify);
        EXPECT_EQ(click_commands.message, c.expect_message);
        // Saved and loaded again: the same six.
        const ClickCommands before = click_commands;
        clicks_save();
        click_commands = ClickCommands();
        clicks_load();
        EXPECT_EQ(click_commands.notify, before.notify);
        EXPECT_EQ(click_commands.message, before.message);
    }
}

}  // namespace
