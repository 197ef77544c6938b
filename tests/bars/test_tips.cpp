#define KEST_TEST_WIDGETS
#include "irc/messages_fixture.h"

#include <QApplication>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "app/window_wiring.h"
#include "app/child_widgets.h"
#include "app/startup.h"
#include "app/system_menu.h"
#include "app/window_ops.h"
#include "app/mdi_arrange.h"
#include "display/window_queries.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "display/highlight.h"
#include "model/line_buffer.h"
#include "support/hook_guard.h"
#include <QScreen>
#include "bars/tips.h"
#include "bars/tray_icon.h"
#include "commands/output_commands.h"
#include "core/numbered_texts.h"
#include "dcc/dcc_engine.h"
#include "app/desktop_switch.h"
#include "app/frame_proc.h"
#include "app/dialog_opener.h"
#include "app/locks.h"
#include "irc/lists/notify_list.h"
#include "media/event_speech.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

using namespace chat_test;

namespace {

// A double click on a tip as the window system delivers it: press, release,
// press and release on the tip's window. The program must see the button
// come up again: a tip taken away before its release left the button held
// for good, and no tooltip showed after that.
void double_click(QWidget* tip, QPoint at)
{
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->windowHandle(), nullptr);
    QTest::mouseDClick(tip->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
}

// Picks a window's tips item of its system menu: 0 off, 1 on, 2 default.
void choose_tips(WindowRecord* rec, int setting)
{
    const int id = setting == 2 ? 304 : setting == 1 ? 305 : 306;
    QMenu* menu = win_system_menu(rec);
    ASSERT_TRUE(menu);
    std::vector<QMenu*> todo{menu};
    while (!todo.empty()) {
        QMenu* m = todo.back();
        todo.pop_back();
        for (QAction* a : m->actions()) {
            if (a->menu()) {
                todo.push_back(a->menu());
            } else if (win_sysmenu_action_id(a) == id) {
                a->trigger();
                return;
            }
        }
    }
    ADD_FAILURE() << "no tips item " << id;
}

struct Printed {
    static inline std::vector<std::string> lines;
    static inline std::vector<std::string> errors;
    static void error(QWidget*, const std::string& text, int) { errors.push_back(text); }
    static void print(QWidget*, int, const std::string& text, const EchoPrintOptions&, int)
    {
        lines.push_back(text);
    }
};

// The message fixture with the program's frame, tips wired, the tip options
// at their defaults, and no tips before or after.
class TipsTest : public ChatTest {
protected:
    void SetUp() override
    {
        app_wire_windows();
        ChatTest::SetUp();
        frame_window = frame;
        app_wire_tips();
        output_print = Printed::print;
        script_echo_line = Printed::error;
        Printed::lines.clear();
        Printed::errors.clear();
        tipopts_load();
        tip_free_all();
        tray_free();
    }
    void TearDown() override
    {
        tip_free_all();
        tray_free();
        pump();
        frame_window = nullptr;
        ChatTest::TearDown();
    }
    // The foreground elsewhere (another program has it).
    static void foreground_elsewhere() { QApplication::setActiveWindow(nullptr); }
    static void foreground_frame()
    {
        frame->show();
        frame->showNormal();
        QApplication::setActiveWindow(frame);
    }
    // Runs every tip's timer once, as the 100 ms ticks do.
    static void tick_all()
    {
        std::vector<Tip*> tips;
        for (Tip* t = tip_list; t; t = t->next)
            tips.push_back(t);
        for (Tip* t : tips)
            tip_timer(t);
    }
    std::string run(const std::string& line)
    {
        said.clear();
        Printed::errors.clear();
        script_error_clear();
        script_exec_line(status()->hwnd.get(), line.c_str(), nullptr, 1, nullptr, nullptr, conn);
        return said.empty() ? std::string("<nothing>") : said.back();
    }
    int make(const std::string& name, const std::string& title, const std::string& text, int seconds = 0)
    {
        return tip_show(status(), name, title, text, seconds, std::string(), 0, std::string(), 0, nullptr);
    }
};

// ---- Event tips from server lines ----

TEST_F(TipsTest, PrivateMessageWhileForegroundIsElsewhereShowsItsTip)
{
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    ASSERT_EQ(app_foreground_kind(), 0);
    feed(":bob!u@h PRIVMSG me :hello there");
    ASSERT_EQ(tip_count(), 1);
    const Tip* t = tip_list;
    EXPECT_EQ(t->name, "message");
    EXPECT_EQ(t->title, text_load_string(6303));
    EXPECT_EQ(t->title2, "srv");  // no network name: the server's
    EXPECT_EQ(t->text, text_fill_id(323, {"bob"}) + "hello there");
    EXPECT_EQ(t->kind, 3);
    WindowRecord* query = win_find_by_name("bob", conn);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(t->window, query);
    EXPECT_EQ(t->total_ms, (10 + static_cast<int>(t->text.size()) / 50) * 1000);
}

TEST_F(TipsTest, EventTipsStaySilentWhereTheyAreNotWanted)
{
    struct Case {
        const char* what;
        int priv_option;
        int enabled;
        const char* query_setting;  // ini "tips" value for bob, "" none
        bool frame_active;
        const char* line;
    } cases[] = {
        {"option of private messages off", 0, 1, "", false, ":bob!u@h PRIVMSG me :hi"},
        {"tips off", 1, 0, "", false, ":bob!u@h PRIVMSG me :hi"},
        {"the query's tips off", 1, 1, "off", false, ":bob!u@h PRIVMSG me :hi"},
        {"the frame in the foreground", 1, 1, "", true, ":bob!u@h PRIVMSG me :hi"},
        {"channel text with channel tips off", 1, 1, "", false, ":a!u@h PRIVMSG #c :hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tip_free_all();
        tipopt_set(TIPOPT_PRIV_MESSAGE, c.priv_option);
        tipopt_set(TIPOPT_ENABLED, c.enabled);
        ini_write("tips", "bob", *c.query_setting ? c.query_setting : nullptr, std::string());
        if (c.frame_active)
            foreground_frame();
        else
            foreground_elsewhere();
        feed(c.line);
        EXPECT_EQ(tip_count(), 0);
    }
    // The query's own "on" wins over tips switched off.
    tipopt_set(TIPOPT_ENABLED, 0);
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    ini_write("tips", "bob", "on", std::string());
    foreground_elsewhere();
    EXPECT_EQ(tip_enabled_for_window(win_find_by_name("bob", conn)), 1);
    EXPECT_EQ(tip_enabled_for_window(nullptr), 0);
}

TEST_F(TipsTest, MessagesOfOneSenderMergeIntoOneTipOthersStackBelow)
{
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    feed(":bob!u@h PRIVMSG me :one");
    feed(":bob!u@h PRIVMSG me :two");
    feed(":bob!u@h PRIVMSG me :three");
    ASSERT_EQ(tip_count(), 1);
    const std::string head = text_fill_id(323, {"bob"});
    EXPECT_EQ(tip_list->text, head + "one\r\n\x0f\x0f" + head + "two\r\n\x0f\x0f" + head + "three");
    EXPECT_EQ(tip_list->lines.size(), 3u);
    feed(":amy!u@h PRIVMSG me :other");
    ASSERT_EQ(tip_count(), 2);
    EXPECT_EQ(tip_list->next->text, text_fill_id(323, {"amy"}) + "other");
}

// What a tip shows holds no control code: neither the two plain codes that
// join a follow-up to its tip (a reconnect's "connecting" tips merge the
// same way) nor the codes of the message itself, whether or not the user
// strips codes from incoming messages.
TEST_F(TipsTest, MergedAndCodedTextShowsNoControlCodes)
{
    SavedValues saved{strip_setting_flags};
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    const std::string head = text_fill_id(323, {"bob"});
    for (int strip : {0, 15}) {
        SCOPED_TRACE(strip);
        strip_setting_flags = strip;
        tip_free_all();
        feed(":bob!u@h PRIVMSG me :one");
        feed(":bob!u@h PRIVMSG me :\x02kal\x02\x1f\xc4\xb1n\x1f \x03" "04,01renk\x03 \x16ters\x16\x0f son");
        ASSERT_EQ(tip_count(), 1);
        std::vector<std::string> shown;
        for (const TipLine& l : tip_list->lines)
            shown.push_back(l.text);
        EXPECT_EQ(shown, (std::vector<std::string>{head + "one", head + "kal\xc4\xb1n renk ters son"}));
    }
}

// A private message from a peer who writes Latin-5: the tip shows the nick
// and the text as letters, as the query's lines read them, not as broken
// characters; a UTF-8 message beside it is shown as it is.
TEST_F(TipsTest, LegacyTextShowsAsLettersNotBrokenCharacters)
{
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    feed(":\xDEule!u@h PRIVMSG me :\xFE" "eker \xE7" "ay");
    feed(":\xDEule!u@h PRIVMSG me :\xC5\x9F" "eker");
    ASSERT_EQ(tip_count(), 1);
    std::vector<std::string> shown;
    for (const TipLine& l : tip_list->lines)
        shown.push_back(l.text);
    const std::string head = text_fill_id(323, {"\xC3\x9Eule"});
    EXPECT_EQ(shown, (std::vector<std::string>{head + "\xC3\xBE" "eker \xC3\xA7" "ay", head + "\xC5\x9F" "eker"}));
}

TEST_F(TipsTest, EachEventKindShowsItsTipOnlyWithItsOption)
{
    struct Case {
        int option;
        const char* line;  // "$" stands for the member who acts
        int type;
        int title;
        std::string (*text)(const std::string& n);
    } cases[] = {
        {TIPOPT_CHAN_MESSAGE, ":$!u@h PRIVMSG #c :hello", 1, 6301,
         [](const std::string& n) { return text_fill_id(321, {n, "#c"}) + "hello"; }},
        {TIPOPT_CHAN_MESSAGE, ":$!u@h PRIVMSG #c :\x01" "ACTION waves\x01", 2, 6302,
         [](const std::string& n) { return text_fill_id(322, {n, "#c"}) + "waves"; }},
        {TIPOPT_CHAN_NOTICE, ":$!u@h NOTICE #c :hey", 5, 6305,
         [](const std::string& n) { return text_fill_id(325, {n, "#c"}) + "hey"; }},
        {TIPOPT_PRIV_NOTICE, ":$!u@h NOTICE me :hey", 6, 6306,
         [](const std::string& n) { return text_fill_id(326, {n}) + "hey"; }},
        {TIPOPT_CHAN_JOINPART, ":$!u@h PART #c :bye", 13, 6311,
         [](const std::string& n) { return text_fill_id(334, {n, "#c"}); }},
        {TIPOPT_CHAN_KICK, ":a!u@h KICK #c $ :out", 15, 6312,
         [](const std::string& n) { return text_fill_id(336, {n, "#c", "a"}); }},
        {TIPOPT_CHAN_TOPIC, ":$!u@h TOPIC #c :new topic", 40, 6325,
         [](const std::string& n) { return text_fill_id(366, {n, "#c", "new topic"}); }},
        {TIPOPT_CHAN_MODE, ":$!u@h MODE #c +m", 34, 6322,
         [](const std::string& n) { return text_fill_id(357, {n, "#c", "+m"}); }},
        {TIPOPT_CHAN_QUIT, ":$!u@h QUIT :gone", 39, 6324,
         [](const std::string& n) { return text_fill_id(365, {n, "gone"}); }},
        {TIPOPT_CHAN_NICK, ":$!u@h NICK $2", 17, 6313,
         [](const std::string& n) { return text_fill_id(338, {n, n + "2"}); }},
        {TIPOPT_INVITE, ":$!u@h INVITE me :#x", 18, 6314,
         [](const std::string& n) { return text_fill_id(339, {n, "#x"}); }},
    };
    foreground_elsewhere();
    for (int n = TIPOPT_CHAN_MESSAGE; n <= TIPOPT_AWAY; ++n)
        tipopt_set(n, 0);
    int k = 0;
    for (const Case& c : cases) {
        for (int on : {0, 1}) {
            const std::string nick = "m" + std::to_string(++k);
            nicklist_update(nick, chan, kNickAddOrChange, 1);
            std::string line = c.line;
            for (std::size_t at; (at = line.find('$')) != std::string::npos;)
                line.replace(at, 1, nick);
            SCOPED_TRACE(line + (on ? " (option on)" : " (option off)"));
            tip_free_all();
            tipopt_set(c.option, on);
            feed(line);
            tipopt_set(c.option, 0);
            if (!on) {
                EXPECT_EQ(tip_count(), 0);
                continue;
            }
            ASSERT_EQ(tip_count(), 1);
            EXPECT_EQ(tip_list->kind, c.type);
            EXPECT_EQ(tip_list->title, text_load_string(c.title));
            EXPECT_EQ(tip_list->name, c.type <= 4 ? "message" : "event");
            EXPECT_EQ(tip_list->text, c.text(nick));
        }
    }
}

// A nick of the notify list coming on line is told "is on IRC" and one
// leaving "left IRC", as the status window and the speech tell it.
TEST_F(TipsTest, NotifyTipSaysWhetherTheNickCameOrWent)
{
    HookGuard hooks;
    notify_hooks.speech_tips = agent_notify_event;  // as the program wires the notify list
    foreground_elsewhere();
    tipopt_set(TIPOPT_NOTIFY, 1);
    NotifyEntry entry;
    entry.nick = "ayşe";
    struct Case {
        int online;
        int text;
    } cases[] = {{1, 344}, {0, 345}, {1, 344}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online ? "came" : "went");
        tip_free_all();
        entry.online = c.online;
        notify_hooks.speech_tips(21, &entry, conn);
        ASSERT_EQ(tip_count(), 1);
        EXPECT_EQ(tip_list->kind, 21);
        EXPECT_EQ(tip_list->title, text_load_string(6317));
        EXPECT_EQ(tip_list->text, text_fill_id(c.text, {"ayşe"}));
    }
}

TEST_F(TipsTest, DccEventsShowTheirTipsOnlyWithTheirGroupsOption)
{
    // Chats tell the line for their text events and nothing for the others;
    // gets and sends tell the file.
    struct Case {
        int kind;
        const char* what;
        const char* title;
        const char* text;
    } cases[] = {
        {23, "", "DCC Sohbet", "ann sizinle DCC sohbeti istiyor"},
        {24, "", "DCC Sohbet", "ann ile DCC sohbeti başladı"},
        {25, "", "DCC Sohbet", "ann ile DCC sohbeti kurulamadı"},
        {26, "", "DCC Sohbet", "ann ile DCC sohbeti kapandı"},
        {37, "hello there", "DCC Sohbet", "ann: hello there"},
        {38, "waves", "DCC Sohbet", "ann waves"},
        {37, "x", "DCC Sohbet", "ann: x"},
        {27, "song.mp3", "DCC Alma", "ann size song.mp3 dosyasını gönderiyor"},
        {28, "song.mp3", "DCC Alma", "ann kişisinden song.mp3 dosyası alınıyor"},
        {29, "song.mp3", "DCC Alma", "ann kişisinden song.mp3 dosyası alınamadı"},
        {30, "song.mp3", "DCC Alma", "ann kişisinden song.mp3 dosyası alındı"},
        {31, "a b.txt", "DCC Gönderme", "ann kişisine a b.txt dosyası gönderiliyor"},
        {32, "a b.txt", "DCC Gönderme", "ann kişisine a b.txt dosyası gönderilemedi"},
        {33, "a b.txt", "DCC Gönderme", "ann kişisine a b.txt dosyası gönderildi"},
    };
    foreground_elsewhere();
    for (const Case& c : cases) {
        const bool chat = (c.kind >= 23 && c.kind <= 26) || c.kind >= 37;
        const int own = chat ? TIPOPT_CHAT : TIPOPT_SENDGET;
        const int other = chat ? TIPOPT_SENDGET : TIPOPT_CHAT;
        SCOPED_TRACE(c.kind);
        // Only the other group's option on: nothing.
        tip_free_all();
        tipopt_set(own, 0);
        tipopt_set(other, 1);
        dcc_announce(c.kind, "ann", c.what, conn, nullptr);
        EXPECT_EQ(tip_count(), 0);
        // Its own option on: the tip, in the status window.
        tipopt_set(own, 1);
        tipopt_set(other, 0);
        dcc_announce(c.kind, "ann", c.what, conn, nullptr);
        ASSERT_EQ(tip_count(), 1);
        EXPECT_EQ(tip_list->kind, c.kind);
        EXPECT_EQ(tip_list->name, "event");
        EXPECT_EQ(tip_list->title, c.title);
        EXPECT_EQ(tip_list->text, c.text);
        EXPECT_EQ(tip_list->window, status());
        tipopt_set(own, 0);
    }
    // The program in the foreground shows none.
    tipopt_set(TIPOPT_CHAT, 1);
    tip_free_all();
    foreground_frame();
    dcc_announce(24, "ann", std::string(), conn, nullptr);
    EXPECT_EQ(tip_count(), 0);
    tipopt_set(TIPOPT_CHAT, 0);
}

TEST_F(TipsTest, ActivatingTheProgramClosesEventTipsButNotScriptTips)
{
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    feed(":bob!u@h PRIVMSG me :hi");
    ASSERT_EQ(make("mine", "Title", "text"), 2);
    // Activation while the foreground is elsewhere changes nothing.
    tips_close_on_activate(frame);
    EXPECT_EQ(tip_count(), 2);
    foreground_frame();
    tips_close_on_activate(frame);
    ASSERT_EQ(tip_count(), 1);
    EXPECT_EQ(tip_list->name, "mine");
    // Again: the script tip stays.
    tips_close_on_activate(frame);
    EXPECT_EQ(tip_count(), 1);
}

TEST_F(TipsTest, ScriptTipsShowWhileTheFrameIsInTheForeground)
{
    foreground_frame();
    EXPECT_EQ(make("mine", "Title", "text"), 1);
}

TEST_F(TipsTest, HighlightedLineShowsTheHighlightTipWithTheEntrysTime)
{
    SavedValues saved{highlight_entries};
    print_hooks.highlight_match = highlight_print_match;
    opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    HighlightEntry plain_entry;
    plain_entry.words.push_back({"kestword", kHighlightPlain});
    plain_entry.tip = 1;
    plain_entry.tip_seconds = 7;
    HighlightEntry message_entry = plain_entry;
    message_entry.words[0].text = "otherword";
    message_entry.message = "look here";
    HighlightEntry silent_entry = plain_entry;
    silent_entry.words[0].text = "quietword";
    silent_entry.tip = 0;
    highlight_entries = {plain_entry, message_entry, silent_entry};
    foreground_elsewhere();

    feed(":a!u@h PRIVMSG #c :say kestword now");
    ASSERT_EQ(tip_count(), 1);
    EXPECT_EQ(tip_list->kind, 50);
    EXPECT_EQ(tip_list->title, text_load_string(6327));
    EXPECT_EQ(tip_list->text, "#c: matched 'kestword'");
    EXPECT_EQ(tip_list->total_ms, 7000);
    tip_free_all();
    feed(":a!u@h PRIVMSG #c :otherword");
    ASSERT_EQ(tip_count(), 1);
    EXPECT_EQ(tip_list->text, "#c: look here");
    tip_free_all();
    // An entry without a tip, and a channel whose tips are off: none.
    feed(":a!u@h PRIVMSG #c :quietword");
    EXPECT_EQ(tip_count(), 0);
    choose_tips(chan, 0);
    feed(":a!u@h PRIVMSG #c :kestword");
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(TipsTest, RemainingTimeBarShrinksAsTimePasses)
{
    ASSERT_EQ(make("a", "Title", "text", 10), 1);
    for (int i = 0; i < 10; ++i)
        tick_all();
    ASSERT_TRUE(tip_list->shown);
    auto red_pixels = [] {
        const QImage img = tip_list->hwnd->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == QColor(255, 0, 0);
        return n;
    };
    const int full = red_pixels();
    EXPECT_GT(full, 0);
    for (int i = 0; i < 50; ++i)
        tick_all();
    const int half = red_pixels();
    EXPECT_GT(half, 0);
    EXPECT_LT(half, full);
}

// ---- Making tips ----

TEST_F(TipsTest, TimeFollowsSecondsAndTextLengthWithinThreeToSixty)
{
    struct Case {
        int seconds;
        std::size_t text_length;
        int expected_seconds;
    } cases[] = {
        {0, 10, 10},   // default time
        {10, 600, 22},
        {100, 10, 60},
        {1, 10, 3},
        {-5, 49, 10},
        {3, 1, 3},
        {59, 50, 60},
        {58, 50, 59},
    };
    for (const Case& c : cases) {
        tip_free_all();
        ASSERT_EQ(make("t", "Title", std::string(c.text_length, 'x'), c.seconds), 1);
        EXPECT_EQ(tip_list->total_ms, c.expected_seconds * 1000) << c.seconds << " s, " << c.text_length;
        EXPECT_EQ(tip_list->remaining_ms, tip_list->total_ms);
    }
}

TEST_F(TipsTest, MissingPartsAndBadIconsGiveTheirCodes)
{
    struct Case {
        const char* what;
        std::string name, title, text, icon, alias;
        int expected;
    } cases[] = {
        {"no name", "", "T", "x", "", "", -1},
        {"no title", "n", "", "x", "", "", -1},
        {"title of breaks only", "n", "\r\n \r\n", "x", "", "", -1},
        {"no text", "n", "T", "", "", "", -1},
        {"too long an alias", "n", "T", "x", "", std::string(4151, 'a'), -1},
        {"an icon that does not load", "n", "T", "x", "/nonexistent/icon.ico", "", -2},
        {"alias exactly at the limit", "n", "T", "x", "", std::string(4150, 'a'), 1},
    };
    for (const Case& c : cases) {
        tip_free_all();
        EXPECT_EQ(tip_show(status(), c.name, c.title, c.text, 0, c.icon, 0, c.alias, 0, nullptr), c.expected)
            << c.what;
    }
    tip_free_all();
    EXPECT_EQ(tip_show(nullptr, "n", "T", "x", 0, "", 0, "", 0, nullptr), 0);
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(TipsTest, TitleSplitsAtItsFirstBreakAndLosesOtherBreaks)
{
    ASSERT_EQ(make("n", "\r\n  First\rA\r\n\r\n  Second\nB", "x"), 1);
    EXPECT_EQ(tip_list->title, "FirstA");
    EXPECT_EQ(tip_list->title2, "SecondB");
    tip_free_all();
    // Event tips put the network in the second line, whatever the title holds.
    conn->network = "Net";
    foreground_elsewhere();
    ASSERT_EQ(tip_show(status(), "event", "A\r\nB", "x", 0, "", 0, "", 19, nullptr), 1);
    EXPECT_EQ(tip_list->title, "AB");
    EXPECT_EQ(tip_list->title2, "Net");
}

// The title lines are painted bold from 21 pixels past the content's left
// edge to 5 pixels before the time bar; a tip as wide as its title asks
// must show the title whole, not cut with dots.
TEST_F(TipsTest, ATitleThatSetsTheWidthIsPaintedWhole)
{
    const char* titles[][2] = {
        {"Notify", "irc80.test"},
        {"Deneme", "Libera.Chat"},
        {"Özel Mesaj", "ağ.örneği.çğış"},
        {"Kanal Mesajı", ""},
        {"Highlight", "WWWWWWWW"},
    };
    for (const auto& t : titles) {
        tip_free_all();
        const std::string title = std::string(t[0]) + (t[1][0] ? std::string("\r\n") + t[1] : std::string());
        ASSERT_EQ(make("n", title, "x"), 1);
        Tip* tip = tip_list;
        QFont bold = tip->font;
        bold.setWeight(QFont::Bold);
        const QFontMetrics fm(bold);
        const int room = tip->bar_rect.left() - 5 - (8 + 21);
        for (const char* line : t) {
            const QString s = QString::fromUtf8(line);
            EXPECT_EQ(fm.elidedText(s, Qt::ElideRight, room).toStdString(), line) << room << " pixels";
        }
    }
}

TEST_F(TipsTest, HostileTextIsBoundedAndATruncatedTipTakesNoMerge)
{
    std::string hostile(20000, 'w');
    for (std::size_t i = 7; i < hostile.size(); i += 8)
        hostile[i] = ' ';
    hostile += std::string(50, '\x0f');
    ASSERT_EQ(make("n", std::string(5000, 'T'), hostile), 1);
    Tip* t = tip_list;
    EXPECT_LE(t->text.size(), 4150u);
    EXPECT_LE(t->title.size(), 1024u);
    EXPECT_EQ(t->truncated, 1);
    ASSERT_FALSE(t->lines.empty());
    const std::string& last = t->lines.back().text;
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    const int half = frame->screen()->availableGeometry().height() / 2;
    EXPECT_LE(t->height, half);
    // The same source again: a tip of its own.
    ASSERT_EQ(make("n", std::string(5000, 'T'), "more"), 2);
    EXPECT_EQ(tip_count(), 2);
    // Doubled reset codes collapse into one.
    tip_free_all();
    ASSERT_EQ(make("n", "T", "a\x0f\x0f\x0f" "b"), 1);
    EXPECT_EQ(tip_list->text, "a\x0f" "b");
}

TEST_F(TipsTest, WrappingAndCuttingKeepCharactersBeyondTheBasicPlaneWhole)
{
    // Letters outside the basic plane (pictographs a peer sends) are two
    // units in the painter's strings: a line break or the cut before the
    // dots must not fall between them and paint a broken sign.
    std::string smileys;
    for (int i = 0; i < 60; ++i)
        smileys += "\xF0\x9F\x98\x80";
    std::string spaced;
    for (int i = 0; i < 60; ++i)
        spaced += "\xC5\x9F\xF0\x9F\x98\x83 ";
    std::string odd = "x";
    for (int i = 0; i < 900; ++i)
        odd += "\xF0\x9F\x8E\x89";
    const struct {
        const char* what;
        std::string text;
        bool truncated;
    } cases[] = {
        {"one long run", smileys, false},
        {"words of a letter and a pictograph", spaced, false},
        {"cut short with dots", odd, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tip_free_all();
        ASSERT_EQ(make("n", "Başlık", c.text), 1);
        const Tip* t = tip_list;
        EXPECT_EQ(t->truncated, c.truncated ? 1 : 0);
        ASSERT_GE(t->lines.size(), 2u);
        std::string joined;
        for (const TipLine& l : t->lines) {
            // A half letter comes out as a replacement sign or a question mark.
            EXPECT_EQ(l.text.find("\xEF\xBF\xBD"), std::string::npos) << l.text;
            EXPECT_EQ(l.text.find('?'), std::string::npos) << l.text;
            EXPECT_TRUE(QString::fromStdString(l.text).isValidUtf16()) << l.text;
            EXPECT_LE(l.width, t->width - 16);
            joined += l.text;
        }
        if (!c.truncated) {
            std::string expected = c.text;
            std::erase(expected, ' ');
            std::erase(joined, ' ');
            EXPECT_EQ(joined, expected);
        } else {
            EXPECT_EQ(joined.substr(joined.size() - 3), "...");
        }
    }
}

TEST_F(TipsTest, TheMaximumClosesTheOldestTips)
{
    for (int i = 1; i <= 30; ++i)
        ASSERT_EQ(make("t" + std::to_string(i), "Title " + std::to_string(i), "x"), i);
    EXPECT_EQ(tip_count(), 30);
    EXPECT_EQ(tip_list->name, "t1");
    EXPECT_EQ(make("t31", "Title 31", "x"), 30);
    EXPECT_EQ(tip_count(), 30);
    EXPECT_EQ(tip_list->name, "t2");
    EXPECT_EQ(tip_find_by_name("t1"), nullptr);
    // A lower maximum applied closes the oldest at once.
    int working[TIPOPT_COUNT];
    tip_options_apply(working, 0);
    working[TIPOPT_MAX_TIPS - 1] = 5;
    tip_options_apply(working, 1);
    EXPECT_EQ(tip_count(), 5);
    EXPECT_EQ(tip_list->name, "t27");
    // Switching tips off closes the rest.
    working[TIPOPT_ENABLED - 1] = 0;
    tip_options_apply(working, 1);
    EXPECT_EQ(tip_count(), 0);
}

// ---- Time and place ----

TEST_F(TipsTest, TipsCountDownByPositionAndCloseAfterTheirTime)
{
    ASSERT_EQ(make("a", "Title A", "x", 3), 1);
    ASSERT_EQ(make("b", "Title B", "x", 3), 2);
    QPointer<QWidget> first = tip_list->hwnd;
    // Until they are in place on screen, nothing counts.
    int ticks = 0;
    while (!(tip_list->shown && tip_list->next->shown) && ticks < 50) {
        tick_all();
        ++ticks;
    }
    ASSERT_TRUE(tip_list->shown && tip_list->next->shown);
    EXPECT_TRUE(first->isVisible());
    const int a0 = tip_list->remaining_ms, b0 = tip_list->next->remaining_ms;
    for (int i = 0; i < 10; ++i)
        tick_all();
    EXPECT_EQ(a0 - tip_list->remaining_ms, 1000);         // the oldest in real time
    EXPECT_EQ(b0 - tip_list->next->remaining_ms, 500);    // the second at half speed
    // The oldest runs out, shrinks away and goes; the other is left.
    for (int i = 0; i < 60 && tip_find_by_name("a"); ++i)
        tick_all();
    EXPECT_EQ(tip_find_by_name("a"), nullptr);
    ASSERT_EQ(tip_count(), 1);
    EXPECT_EQ(tip_list->name, "b");
    EXPECT_GT(tip_list->remaining_ms, 0);
    pump();
    EXPECT_TRUE(first.isNull());
    // Now the oldest, it counts in real time.
    const int b1 = tip_list->remaining_ms;
    tick_all();
    EXPECT_EQ(b1 - tip_list->remaining_ms, 100);
}

// The right button held down over any tip stops every tip's countdown; the
// same button held elsewhere, or the left one over a tip, stops nothing.
TEST_F(TipsTest, HoldingTheRightButtonOverATipPausesEveryCountdown)
{
    ASSERT_EQ(make("a", "Title A", "x", 20), 1);
    ASSERT_EQ(make("b", "Title B", "x", 20), 2);
    // Both shown and come to rest: full size, and still from one tick to
    // the next.
    auto at_rest = [] {
        for (Tip* t = tip_list; t; t = t->next)
            if (!t->shown || !t->hwnd || t->hwnd->size() != QSize(t->width, t->height))
                return false;
        return true;
    };
    QRect before;
    for (int ticks = 0; ticks < 100; ++ticks) {
        const QRect now = tip_list->next->hwnd ? tip_list->next->hwnd->geometry() : QRect();
        if (at_rest() && now == before)
            break;
        before = now;
        tick_all();
    }
    ASSERT_TRUE(at_rest());
    QWidget* second = tip_list->next->hwnd.data();
    ASSERT_TRUE(second && second->isVisible());
    const QPoint inside = second->rect().center();
    QCursor::setPos(second->mapToGlobal(inside));
    struct Case {
        const char* what;
        Qt::MouseButton button;
        bool over_tip;
        bool paused;
    };
    const Case cases[] = {
        {"right button over the second tip", Qt::RightButton, true, true},
        {"left button over the tip", Qt::LeftButton, true, false},
        {"right button over the frame", Qt::RightButton, false, false},
        {"right button over the tip again", Qt::RightButton, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* target = c.over_tip ? second : static_cast<QWidget*>(frame);
        const QPoint at = c.over_tip ? inside : QPoint(5, 5);
        QCursor::setPos(target->mapToGlobal(at));
        QTest::mousePress(target, c.button, {}, at);
        ASSERT_TRUE(QGuiApplication::mouseButtons() & c.button);
        const int a0 = tip_list->remaining_ms, b0 = tip_list->next->remaining_ms;
        for (int i = 0; i < 5; ++i)
            tick_all();
        EXPECT_EQ(a0 == tip_list->remaining_ms, c.paused) << "the oldest tip, not under the mouse";
        EXPECT_EQ(b0 == tip_list->next->remaining_ms, c.paused) << "the tip under the mouse";
        QTest::mouseRelease(target, c.button, {}, at);
        ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
        // Let go, the countdowns run on.
        const int a1 = tip_list->remaining_ms;
        tick_all();
        EXPECT_EQ(a1 - tip_list->remaining_ms, 100);
    }
    EXPECT_EQ(tip_count(), 2);
}

TEST_F(TipsTest, TipsStackWithoutOverlapInsideTheWorkArea)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(make("t" + std::to_string(i), "Title " + std::to_string(i), std::string(30 * i, 'x')), i);
    for (int i = 0; i < 40; ++i)
        tick_all();
    const QRect area = frame->screen()->availableGeometry();
    std::vector<QRect> rects;
    for (Tip* t = tip_list; t; t = t->next) {
        ASSERT_TRUE(t->hwnd);
        const QRect r = t->hwnd->geometry();
        EXPECT_EQ(r.size(), QSize(t->width, t->height)) << t->name;
        EXPECT_TRUE(area.contains(r)) << t->name;
        for (const QRect& other : rects)
            EXPECT_FALSE(r.intersects(other)) << t->name;
        rects.push_back(r);
    }
}

// ---- Mouse ----

TEST_F(TipsTest, DoubleClickActivatesTheTipsWindowAndClosesIt)
{
    WindowRecord* query = open("amy", kWinQuery, kQueryPrivate);
    ASSERT_NE(query, nullptr);
    win_op_activate(chan->hwnd.get(), 1);
    ASSERT_EQ(tip_show(query, "n", "Title", "text", 0, "", 0, "", 0, nullptr), 1);
    for (int i = 0; i < 20; ++i)
        tick_all();
    QPointer<QWidget> w = tip_list->hwnd;
    ASSERT_TRUE(w);
    // A single click away from the close box closes nothing.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, w->height() - 8));
    EXPECT_EQ(tip_count(), 1);
    double_click(w, QPoint(20, w->height() - 8));
    EXPECT_EQ(tip_count(), 0);
    EXPECT_EQ(win_active.get(), query->hwnd.get());
    pump();
    EXPECT_TRUE(w.isNull());
}

// A tip of a minimised window (a query that opened minimised, a channel the
// user put away) brings the window up where the user can read it, each time.
TEST_F(TipsTest, DoubleClickBringsUpAMinimisedWindow)
{
    WindowRecord* query = open("amy", kWinQuery, kQueryPrivate);
    ASSERT_NE(query, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        win_minimize(query->hwnd.get(), 0);
        pump();
        ASSERT_NE(win_op_state(query->hwnd.get()), 0);  // minimised, or hidden behind its bar button
        ASSERT_EQ(tip_show(query, "n", "Title", "text", 0, "", 0, "", 0, nullptr), 1);
        for (int i = 0; i < 20; ++i)
            tick_all();
        double_click(tip_list->hwnd, QPoint(20, tip_list->hwnd->height() - 8));
        pump();
        EXPECT_EQ(tip_count(), 0);
        EXPECT_EQ(win_op_state(query->hwnd.get()), 0);
        EXPECT_TRUE(query->hwnd->isVisible());
        EXPECT_EQ(win_active.get(), query->hwnd.get());
    }
    // A window that is up already stays as it is: not minimised, not moved.
    const QRect before = win_container(query->hwnd.get())->geometry();
    ASSERT_EQ(tip_show(query, "n", "Title", "text", 0, "", 0, "", 0, nullptr), 1);
    for (int i = 0; i < 20; ++i)
        tick_all();
    double_click(tip_list->hwnd, QPoint(20, tip_list->hwnd->height() - 8));
    pump();
    EXPECT_EQ(win_op_state(query->hwnd.get()), 0);
    EXPECT_EQ(win_container(query->hwnd.get())->geometry(), before);
}

// The main window put away maximised (minimised, or hidden in the tray)
// comes back maximised when a tip is double-clicked, as the tray icon
// brings it back.
TEST_F(TipsTest, DoubleClickBringsTheMainWindowBackAsItWas)
{
    struct Case {
        const char* what;
        bool maximised;
        bool hidden;  // in the tray; else minimised on the taskbar
    } cases[] = {
        {"maximised, minimised", true, false},
        {"maximised, in the tray", true, true},
        {"normal, in the tray", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        foreground_frame();
        if (c.maximised)
            frame->showMaximized();
        pump();
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
        if (c.hidden)
            frame->hide();
        pump();
        foreground_elsewhere();
        ASSERT_EQ(tip_show(status(), "n", "Title", "text", 0, "", 0, "", 0, nullptr), 1);
        for (int i = 0; i < 20; ++i)
            tick_all();
        double_click(tip_list->hwnd, QPoint(20, tip_list->hwnd->height() - 8));
        pump();
        EXPECT_EQ(tip_count(), 0);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_EQ(frame->isMaximized(), c.maximised);
        frame->showNormal();
        pump();
    }
}

TEST_F(TipsTest, CloseBoxAndShiftClickCloseTheTip)
{
    ASSERT_EQ(make("a", "Title A", "text"), 1);
    ASSERT_EQ(make("b", "Title B", "text"), 2);
    for (int i = 0; i < 20; ++i)
        tick_all();
    QWidget* a = tip_list->hwnd;
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, tip_list->close_rect.center());
    ASSERT_EQ(tip_count(), 1);
    EXPECT_EQ(tip_list->name, "b");
    QTest::mouseClick(tip_list->hwnd, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(TipsTest, DoubleClickRunsTheAliasWithTheTipsPosition)
{
    ASSERT_EQ(tip_show(status(), "n", "Title", "text", 0, "", 0, "say clicked $1", 0, nullptr), 1);
    for (int i = 0; i < 20; ++i)
        tick_all();
    said.clear();
    double_click(tip_list->hwnd, QPoint(20, 30));
    EXPECT_EQ(tip_count(), 0);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "clicked 1");
}

TEST_F(TipsTest, ADoubleClickedTipWaitsForItsButtonToComeUp)
{
    // The second press of a double click leaves the tip, its window and its
    // alias alone until the button is released over it; a release that
    // follows no double click runs nothing.
    for (const char* alias : {"", "say clicked $1"}) {
        SCOPED_TRACE(alias);
        tip_free_all();
        ASSERT_EQ(tip_show(status(), "n", "Title", "text", 0, "", 0, alias, 0, nullptr), 1);
        for (int i = 0; i < 20; ++i)
            tick_all();
        QPointer<QWidget> w = tip_list->hwnd;
        ASSERT_TRUE(w);
        said.clear();
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        pump();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(tip_count(), 1);
        EXPECT_TRUE(said.empty());
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        EXPECT_EQ(tip_count(), 0);
        EXPECT_EQ(said.size(), alias[0] ? 1u : 0u);
        pump();
        EXPECT_TRUE(w.isNull());
    }
    // A plain click's release after the last double click closes nothing.
    ASSERT_EQ(make("a", "Title", "text"), 1);
    for (int i = 0; i < 20; ++i)
        tick_all();
    QTest::mouseClick(tip_list->hwnd, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    EXPECT_EQ(tip_count(), 1);
}

TEST_F(TipsTest, TheAliasOfADoubleClickedTipSeesItsOwnTipAndMayCloseIt)
{
    // The alias runs while its tip is still there: $1 names that tip, not
    // the one that would slide into its place, and closing it by its
    // position from inside the alias leaves the other tips alone.
    const struct {
        const char* what;
        const char* alias;
        int clicked;  // 1-based position of the tip double-clicked
        std::vector<std::string> said;
        std::vector<std::string> left;
    } cases[] = {
        {"reads its own name", "say $tip($1) $tip($1).title", 1, {"a Title A"}, {"b", "c"}},
        {"closes itself by position", "tip -c $1 | say $tip(0)", 1, {"2"}, {"b", "c"}},
        {"closes itself in the middle", "tip -c $1 | say $tip(1) $tip(2)", 2, {"a c"}, {"a", "c"}},
        {"closes every tip", "tip -c 3 | tip -c 2 | tip -c 1 | say $tip(0)", 2, {"0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tip_free_all();
        for (const char* n : {"a", "b", "c"}) {
            const std::string title = std::string("Title ") + static_cast<char>(std::toupper(n[0]));
            ASSERT_GE(tip_show(status(), n, title, "text", 0, "", 0, c.alias, 0, nullptr), 1);
        }
        for (int i = 0; i < 20; ++i)
            tick_all();
        Tip* clicked = tip_at(c.clicked);
        ASSERT_NE(clicked, nullptr);
        said.clear();
        double_click(clicked->hwnd, QPoint(20, 30));
        EXPECT_EQ(said, c.said);
        std::vector<std::string> left;
        for (Tip* t = tip_list; t; t = t->next)
            left.push_back(t->name);
        EXPECT_EQ(left, c.left);
    }
}

// ---- Script interface ----

TEST_F(TipsTest, ScriptMakesReadsEditsAndClosesATip)
{
    const std::string wid = std::to_string(chan->number);
    EXPECT_EQ(run("say $tip(first,Hello,some text,5,,,,0)"), "1");
    EXPECT_EQ(run("say $tip(second,Hi,in the channel,5,,,,"  + wid + ")"), "2");
    EXPECT_EQ(run("say $tip(0)"), "2");
    EXPECT_EQ(run("say $tip(2)"), "second");
    EXPECT_EQ(run("say $tip(SECOND)"), "2");
    EXPECT_EQ(run("say $tip(first).title"), "Hello");
    EXPECT_EQ(run("say $tip(first).delay"), "5");
    EXPECT_EQ(run("say $tip(2).wid"), wid);
    EXPECT_EQ(run("say $tip(1).cid"), std::to_string(conn->id));
    EXPECT_EQ(run("say $tip(3)"), "");

    run("tip -t first   new    words  here  ");
    EXPECT_EQ(run("say $tip(first).text"), "new words here");
    // An empty text leaves the tip as it was.
    run("tip -t 1    ");
    EXPECT_EQ(run("say $tip(first).text"), "new words here");

    run("tip -c first");
    EXPECT_EQ(run("say $tip(0)"), "1");
    EXPECT_EQ(run("say $tip(1)"), "second");
    run("tip -c 1");
    EXPECT_EQ(run("say $tip(0)"), "0");
    // Closing again: an unknown tip.
    run("tip -c 1");
    EXPECT_TRUE(!Printed::errors.empty());
}

TEST_F(TipsTest, ScriptErrorsOfTip)
{
    struct Case {
        const char* line;
        const char* word;
        const char* kind;  // the error's own words
    } cases[] = {
        {"say $tip(,Title,text)", "$tip", "Geçersiz parametre"},
        {"say $tip(n,Title,text,5,/nonexistent.ico,0)", "$tip", "Icon"},
        {"say $tip(n,Title,text,5,,,,999999)", "$tip", "Hafıza"},
        {"tip -c", "/tip", "Yetersiz"},
        {"tip -c nosuch", "/tip", "Geçersiz parametre"},
    };
    for (const Case& c : cases) {
        run(c.line);
        ASSERT_EQ(Printed::errors.size(), 1u) << c.line;
        EXPECT_NE(Printed::errors[0].find(c.word), std::string::npos) << c.line;
        EXPECT_NE(Printed::errors[0].find(c.kind), std::string::npos) << c.line;
        EXPECT_TRUE(said.empty()) << c.line;
    }
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(TipsTest, TipsCommandSwitchesSavesAndReports)
{
    ASSERT_EQ(make("a", "Title", "text"), 1);
    EXPECT_EQ(run("say $tips"), "$true");
    run("tips off");
    EXPECT_EQ(tip_count(), 0);
    EXPECT_EQ(run("say $tips"), "$false");
    ASSERT_FALSE(Printed::lines.empty());
    EXPECT_EQ(Printed::lines.back(), text_load_string(6329));
    std::string saved;
    ini_read("options", "tipopts", "", saved, 1024, std::string());
    EXPECT_EQ(saved.substr(0, 2), "0,");
    run("tips on");
    EXPECT_EQ(Printed::lines.back(), text_load_string(6328));
    Printed::lines.clear();
    run(".tips");
    EXPECT_TRUE(Printed::lines.empty());
    run("tips");
    ASSERT_EQ(Printed::lines.size(), 1u);
    EXPECT_EQ(Printed::lines.back(), text_load_string(6328));
}

TEST_F(TipsTest, OptionsLoadWithinTheirRanges)
{
    struct Case {
        const char* stored;
        int max_tips, seconds, enabled, priv;
    } cases[] = {
        {"", 30, 10, 1, 0},
        {"1,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,1,0,0,0,0,100,1,1", 50, 3, 1, 1},
        {"0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1,0,0,0,0,4,61,1", 5, 60, 0, 0},
        {"1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1,0,0,0,0,5,3,1", 5, 3, 1, 0},
        {"garbage", 30, 10, 1, 0},
        {"1,0,0", 30, 10, 1, 0},
    };
    for (const Case& c : cases) {
        ini_write("options", "tipopts", *c.stored ? c.stored : nullptr, std::string());
        tipopts_load();
        EXPECT_EQ(tipopt(TIPOPT_MAX_TIPS), c.max_tips) << c.stored;
        EXPECT_EQ(tipopt(TIPOPT_SECONDS), c.seconds) << c.stored;
        EXPECT_EQ(tipopt(TIPOPT_ENABLED), c.enabled) << c.stored;
        EXPECT_EQ(tipopt(TIPOPT_PRIV_MESSAGE), c.priv) << c.stored;
    }
    // Saved and loaded again: the same values.
    tipopt_set(TIPOPT_SECONDS, 42);
    tipopts_save();
    tipopt_set(TIPOPT_SECONDS, 7);
    tipopts_load();
    EXPECT_EQ(tipopt(TIPOPT_SECONDS), 42);
}

TEST_F(TipsTest, PerWindowSettingIsKeptUnderTheWindowsKey)
{
    WindowRecord* query = open("amy", kWinQuery, kQueryPrivate);
    ASSERT_NE(query, nullptr);
    struct Case {
        WindowRecord* rec;
        const char* key;
    } cases[] = {{chan, "#c"}, {query, "amy"}};
    for (const Case& c : cases) {
        std::string v;
        choose_tips(c.rec, 0);
        ini_read("tips", c.key, "", v, 256, std::string());
        EXPECT_EQ(v, "off") << c.key;
        EXPECT_EQ(tip_enabled_for_window(c.rec), 0);
        choose_tips(c.rec, 1);
        ini_read("tips", c.key, "", v, 256, std::string());
        EXPECT_EQ(v, "on") << c.key;
        choose_tips(c.rec, 2);
        ini_read("tips", c.key, "none", v, 256, std::string());
        EXPECT_EQ(v, "none") << c.key;
        EXPECT_EQ(tip_window_setting_get(c.rec), 2);
    }
    // Other windows have no setting of their own: off.
    EXPECT_EQ(tip_window_setting_get(status()), 0);
}

// ---- Tray ----

TEST_F(TipsTest, WithoutATrayMinimisingNeverHidesTheFrame)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    opt_set(OPT_MINIMISE_TO_TRAY, 1);
    foreground_frame();
    tray_follow_frame_state();
    EXPECT_EQ(tray_icon_update(TRAY_ADD), 0);
    EXPECT_EQ(tray_icon_update(TRAY_TIP), 0) << "no icon shown to take a tip";
    // The minimise command: the caller minimises normally.
    EXPECT_EQ(tray_minimise(0, 0), 0);
    EXPECT_EQ(tray_minimise(1, 0), 0);
    // The frame minimised by the user: it stays reachable.
    frame->showMinimized();
    pump();
    tray_follow_frame_state();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(tray_frame_hidden(), 0);
    // Asked by the windows, the tray says the same.
    tray_activity_install();
    EXPECT_FALSE(frame_hidden_asked.any());
    // A second minimise changes nothing.
    tray_on_minimise(1);
    EXPECT_FALSE(frame->isHidden());
    // Brought back.
    tray_restore_main(0);
    pump();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(TipsTest, ClicksOnTheIconToggleTheFrameWithTheClickOption)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    struct Case {
        int single_click;
        int message;  // 1 left button up, 2 double click, 3 right button up
        bool toggles;
    } cases[] = {
        {0, 2, true}, {0, 1, false}, {1, 1, true}, {1, 2, false}, {0, 3, false}, {1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.single_click) + "/" + std::to_string(c.message));
        opt_set(OPT_TRAY_SINGLE_CLICK, c.single_click);
        foreground_frame();
        pump();
        ASSERT_FALSE(frame->isMinimized());
        tray_callback(c.message);
        pump();
        EXPECT_EQ(frame->isMinimized(), c.toggles);
        EXPECT_FALSE(frame->isHidden());  // never lost without an icon
        if (!c.toggles)
            continue;
        // Out of view: the same click brings it back.
        QApplication::setActiveWindow(nullptr);
        tray_callback(c.message);
        pump();
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_TRUE(frame->isVisible());
    }
    // The popup lists the connection's windows and ends with exit.
    QMenu* menu = tray_popup();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_TRUE(texts.contains("#c"));
    EXPECT_EQ(texts.last(), QString::fromUtf8(text_load_string(5611)));
}

TEST(TrayTip, TitleIsCutTo54CharactersAndDots)
{
    struct Case {
        std::size_t length;
        std::size_t expected;
        bool dots;
    } cases[] = {{1, 1, false}, {53, 53, false}, {54, 54, false}, {55, 57, true}, {70, 57, true}, {500, 57, true}};
    for (const Case& c : cases) {
        const std::string title(c.length, 'k');
        const std::string tip = tray_tip_text(title);
        EXPECT_EQ(tip.size(), c.expected) << c.length;
        EXPECT_EQ(tip.size() >= 3 && tip.substr(tip.size() - 3) == "...", c.dots) << c.length;
        EXPECT_EQ(tip.substr(0, std::min<std::size_t>(54, c.length)), title.substr(0, std::min<std::size_t>(54, c.length)));
    }
    EXPECT_EQ(tray_tip_text(""), "Kest");
}

// ---- The program's lock ----

// The tips fixture with the lock options wired as the program wires them,
// unlocked and without flags at the start.
class LockedBarsTest : public TipsTest {
protected:
    SavedValues<LockOptions, RunningLock> saved{lock_options, lock_running};
    void SetUp() override
    {
        TipsTest::SetUp();
        frame_proc_install();
        app_wire_locks();
        lock_options = LockOptions();
        lock_running = RunningLock();
    }
    void TearDown() override
    {
        QTest::keyRelease(frame, Qt::Key_Control);
        locks_uninstall();
        TipsTest::TearDown();
    }
    static void lock(int flags)
    {
        lock_options.flags = flags;
        lock_running.digest = lock_password_digest("parola");
    }
    // The texts of the tray menu's items.
    static QStringList tray_items()
    {
        QStringList texts;
        if (QMenu* menu = tray_popup())
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
        return texts;
    }
    // Answers the lock's password dialog, when it comes up, with a text.
    static bool answering_password(const std::string& password, const std::function<void()>& run)
    {
        bool seen = false;
        QObject guard;
        std::function<void()> poll = [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d) {
                QTimer::singleShot(5, &guard, poll);
                return;
            }
            seen = true;
            if (auto* e = qobject_cast<QLineEdit*>(dlg_item(d, 131)))
                e->setText(QString::fromStdString(password));
            if (auto* ok = qobject_cast<QAbstractButton*>(dlg_item(d, 1)))
                ok->click();
            if (d->isVisible())
                d->reject();
        };
        QTimer::singleShot(0, &guard, poll);
        run();
        return seen;
    }
};

TEST_F(LockedBarsTest, TipsAreNotMadeWhileLockedWithTheTipsFlag)
{
    struct Case {
        const char* what;
        int flags;
        bool locked;
        bool made;
    } cases[] = {
        {"locked, tips hidden", kLockHideTips, true, false},
        {"locked, tips flag off", 0, true, true},
        {"locked, every other flag", ~kLockHideTips, true, true},
        {"unlocked, tips hidden", kLockHideTips, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tip_free_all();
        lock_running = RunningLock();
        if (c.locked)
            lock(c.flags);
        else
            lock_options.flags = c.flags;
        EXPECT_EQ(make("n", "Title", "some text") > 0, c.made);
        EXPECT_EQ(tip_count(), c.made ? 1 : 0);
    }
    // A script's tip fails as one that cannot be made; an event's tip stays away.
    tip_free_all();
    lock(kLockHideTips);
    EXPECT_EQ(run("say $tip(n,Title,text)"), "<nothing>");
    ASSERT_FALSE(Printed::errors.empty());
    EXPECT_NE(Printed::errors.back().find("Hafıza"), std::string::npos) << Printed::errors.back();
    tipopt_set(TIPOPT_PRIV_MESSAGE, 1);
    foreground_elsewhere();
    feed(":bob!u@h PRIVMSG me :hello there");
    EXPECT_EQ(tip_count(), 0);
    EXPECT_NE(win_find_by_name("bob", conn), nullptr);  // the message itself still shows
}

TEST_F(LockedBarsTest, AShownTipRunsOutAtItsNextTickOnceLocked)
{
    ASSERT_GT(make("a", "Title", "first"), 0);
    ASSERT_GT(make("b", "Other", "second"), 0);
    tick_all();
    for (Tip* t = tip_list; t; t = t->next)
        t->shown = 1;
    tick_all();
    for (const Tip* t = tip_list; t; t = t->next)
        EXPECT_GT(t->remaining_ms, 0);
    // The lock without the tips flag leaves them their time.
    lock(0);
    tick_all();
    for (const Tip* t = tip_list; t; t = t->next) {
        EXPECT_GT(t->remaining_ms, 0);
        EXPECT_EQ(t->closing, 0);
    }
    lock(kLockHideTips);
    tick_all();
    for (const Tip* t = tip_list; t; t = t->next) {
        EXPECT_EQ(t->remaining_ms, 0);
        EXPECT_EQ(t->closing, 1);
    }
}

TEST_F(LockedBarsTest, TrayMenuLeavesOutChannelsAndQueriesWhileLockedWithItsFlag)
{
    ASSERT_TRUE(open("bob", kWinQuery, kQueryPrivate));
    struct Case {
        const char* what;
        int flags;
        bool locked;
        bool windows_listed;
    } cases[] = {
        {"locked, windows hidden", kLockHideTray, true, false},
        {"unlocked, windows hidden", kLockHideTray, false, true},
        {"locked, flag off", 0, true, true},
        {"locked, every other flag", ~kLockHideTray, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lock_running = RunningLock();
        if (c.locked)
            lock(c.flags);
        else
            lock_options.flags = c.flags;
        const QStringList texts = tray_items();
        EXPECT_TRUE(texts.contains("srv"));  // the connection itself stays
        EXPECT_EQ(texts.contains("#c"), c.windows_listed);
        EXPECT_EQ(texts.contains("bob"), c.windows_listed);
        EXPECT_EQ(texts.last(), QString::fromUtf8(text_load_string(5611)));
    }
}

TEST_F(LockedBarsTest, CtrlMinimiseLocksAndTakesTheDesktopWindowsAlong)
{
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(query);
    QWidget* desk = win_toggle_desktop(query->hwnd.get(), 0);
    ASSERT_TRUE(desk);
    desk->show();
    pump();
    ASSERT_TRUE(desk->isWindow());
    struct Case {
        const char* what;
        bool ctrl;
        bool stored;    // a lock password is stored; else the assistant asks for one
        bool locks;
    } cases[] = {
        {"plain minimise", false, true, false},
        {"Ctrl+minimise", true, true, true},
        {"Ctrl+minimise, no password given", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lock_running = RunningLock();
        lock_options.digest = c.stored ? lock_password_digest("parola") : 0;
        foreground_frame();
        desk->showNormal();
        pump();
        tray_follow_frame_state();
        ASSERT_FALSE(frame->isMinimized());
        // The assistant's password without its confirmation is no password.
        // It may be asked as soon as the frame goes down: the desktop window
        // taking the activation then sees the frame minimised with Ctrl held.
        const bool asked = answering_password("parola", [&] {
            if (c.ctrl)
                QTest::keyPress(frame, Qt::Key_Control, Qt::ControlModifier);
            frame->showMinimized();
            pump();
            tray_follow_frame_state();
            QTest::keyRelease(frame, Qt::Key_Control);
            pump();
        });
        EXPECT_EQ(asked, c.ctrl && !c.stored);
        pump();
        EXPECT_EQ(lock_program_locked(), c.locks ? 1 : 0);
        // A refused lock brings the main window back.
        EXPECT_EQ(frame->isMinimized(), !(c.ctrl && !c.locks));
        EXPECT_EQ(desk->isMinimized(), c.locks);
        lock_running = RunningLock();
        frame->showNormal();
        pump();
    }
}

TEST_F(LockedBarsTest, RestoringFromTheTrayAsksTheLocksPassword)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    opt_set(OPT_TRAY_SINGLE_CLICK, 0);
    lock_options.digest = lock_password_digest("parola");
    foreground_frame();
    pump();
    tray_follow_frame_state();
    ASSERT_EQ(send_app_message(WM_APP_LOCK_PASSWORD, 0, 1), 1);
    frame->showMinimized();
    pump();
    tray_follow_frame_state();
    QApplication::setActiveWindow(nullptr);
    // A wrong password keeps it down and locked.
    EXPECT_TRUE(answering_password("yanlış", [] { tray_callback(2); }));
    pump();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_EQ(lock_program_locked(), 1);
    // The right one lifts the lock and brings it back.
    EXPECT_TRUE(answering_password("parola", [] { tray_callback(2); }));
    pump();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_EQ(lock_program_locked(), 0);
    // Unlocked, a click restores without asking.
    frame->showMinimized();
    pump();
    tray_follow_frame_state();
    EXPECT_FALSE(answering_password("parola", [] { tray_callback(2); }));
    pump();
    EXPECT_FALSE(frame->isMinimized());
}

}  // namespace
